#pragma once
// Starts the tracking-consent step a while after start-up, or leaves it to
// whoever starts ShowTracking by hand. This build asks nothing: the step
// only lets a moment pass, so its timing is all there is to see (traced as
// "tracking-consent" {"state": "started" | "finished"}).
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"

namespace game {

class AppTracking : public engine::Component {
public:
    float DelayInTracking = 9;  // game seconds after the first frame
    bool Manual = false;        // true: nothing starts the step automatically

    static engine::Ref<AppTracking> Instance();

    void awake() override;
    void start() override;

    // The consent step. A platform that needs a consent prompt asks here.
    engine::Routine ShowTracking();

private:
    engine::Routine Start();
    static engine::Ref<AppTracking> _Instance;
};

}  // namespace game
