#pragma once
// The in-level menu of the story day: pause, resume, next level, restart and
// home. Every button but resume asks for a full-screen ad; pause, next and
// restart are reported to analytics. The scene switches at the end of the
// frame, so the steps after a load request still run.
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class Object;
}

namespace game {

class UIManager : public engine::Component {
public:
    engine::Ref<engine::Object> pausePanel;
    engine::Ref<engine::Object> Loading;  // shown while the next scene loads

    // A locked cursor is freed for the menu's buttons.
    void start() override;

    void onClickPauseBtn();
    void OnClIckResume();
    void onClickNext();
    void onClickRestart();
    void onClickHome();
};

void registerInGameMenuTypes();

}  // namespace game
