#pragma once
// The demo build's one component: shows the runtime's moving parts working
// together — a button press, a call scheduled by name, a routine counting in
// game seconds, a timeline whose closing event calls back, and the save store.
#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {
class Text;
class TimelinePlayer;
class Object;
}  // namespace engine

namespace game {

class DemoController : public engine::Component {
public:
    engine::Ref<engine::Text> status;
    engine::Ref<engine::Text> counter;
    engine::Ref<engine::Object> panel;
    engine::Ref<engine::TimelinePlayer> intro;
    float panelDelay = 2;
    int countTo = 3;

    void awake() override;
    void start() override;

    void ShowPanel();
    void StartPressed();
    void IntroFinished();
    engine::Routine CountUp();
};

void registerDemoTypes();

}  // namespace game
