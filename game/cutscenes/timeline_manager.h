#pragma once
// The scene-wide cutscene director: owns the shared timeline player, the list
// of story-moment timelines, the skip button, the cutscene camera and the
// objects that belong to the cutscene view or to the gameplay view.
#include <memory>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/render/render.h"
#include "engine/timeline/timeline.h"
#include "engine/ui/ui.h"
#include "game/cutscenes/cutscene.h"

namespace game {

class TimelineManager : public engine::Component {
public:
    engine::Ref<engine::Camera> CutsceneCamera;
    engine::Ref<engine::CanvasGroup> Fade;
    engine::Ref<engine::Button> SkipButton;
    engine::Ref<engine::TimelinePlayer> playableDirector;
    std::vector<std::shared_ptr<const engine::TimelineAsset>> Custscens;
    Cutscene CurrentCutscene = Cutscene::Granny1;
    engine::Ref<engine::Object> AllCutscenesAssets;
    std::vector<engine::Ref<engine::Object>> CutscenesShowObject;
    std::vector<engine::Ref<engine::Object>> CutscenesHideObjects;
    engine::Ref<engine::Animator> Player;

    // The registered director; none when it has been destroyed.
    static TimelineManager* Instance();

    void awake() override;

    void Init();
    void isTimeLine(bool status);
    void PlayFromTimelines(Cutscene cutscene);
    void PlayFromTimelines(int index);
    void SkipCutscene();

private:
    friend void registerCutsceneTypes();
    void SetAllTimeLineAssets();
    static engine::Ref<TimelineManager> _Instance;
};

}  // namespace game
