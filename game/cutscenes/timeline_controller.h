#pragma once
// The entry point the rest of the game uses to start a story moment: write
// its value into `Cutscene`, then call Play. Sits on the action button's object.
#include <memory>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/timeline/timeline.h"
#include "engine/ui/ui.h"
#include "game/cutscenes/cutscene.h"

namespace game {

class TimelineController : public engine::Component {
public:
    // Qualified: the member shares its name with the enum type.
    game::Cutscene Cutscene = game::Cutscene::Granny1;
    std::shared_ptr<const engine::TimelineAsset> OverideThisTimeline;
    engine::Ref<engine::Button> SkipButton;

    void Play();
    void PlayThisTimeline(engine::TimelinePlayer* playable);
    void SkipCutscene();

private:
    engine::Ref<engine::TimelinePlayer> playableDirector;
};

// Turns the enabling and disabling of its object into two content-bound events.
class TimelineEvents : public engine::Component {
public:
    engine::Event OnTimelineStart;
    engine::Event OnTimelineEnd;

    void onEnable() override;
    void onDisable() override;
};

void registerCutsceneTypes();

}  // namespace game
