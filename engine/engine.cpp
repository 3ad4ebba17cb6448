/*
 * Fans one call out to the registration function of each engine module and registers nothing
 * itself, so a module that is not in the list stays unregistered by this call.
 */
#include "engine/engine.h"

#include "engine/analytics/analytics.h"
#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/headless/physics_commands.h"
#include "engine/physics/collider.h"
#include "engine/render/render.h"
#include "engine/timeline/timeline.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"

namespace engine {

void registerEngineTypes() {
    // Each module registers its own types; one line per module.
    registerUiTypes();
    registerAnimTypes();
    registerAudioTypes();
    registerRenderTypes();
    registerTimelineTypes();
    registerTweenTypes();
    registerPhysicsTypes();
    registerPhysicsScriptCommands();
    registerAnalyticsTypes();
}

}  // namespace engine
