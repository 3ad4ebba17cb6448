#include "game/cutscenes/timeline_manager.h"

#include <fmt/format.h>

#include "engine/core/object.h"
#include "engine/core/world.h"

namespace game {

engine::Ref<TimelineManager> TimelineManager::_Instance;

TimelineManager* TimelineManager::Instance() {
    return _Instance.get();
}

void TimelineManager::awake() {
    // A director left over from a previous scene reads as none here, so the
    // new scene's director takes the slot; a second one in the same scene
    // stays out of it (and stays alive: content may still reference it).
    if (!_Instance) _Instance = this;
}

void TimelineManager::Init() {
    isTimeLine(false);
}

void TimelineManager::isTimeLine(bool status) {
    Player->object().setActive(!status);
    CutsceneCamera->object().setActive(status);
    for (const auto& o : CutscenesHideObjects) o->setActive(!status);
    // Applied last on purpose: an object in both lists follows the show list.
    for (const auto& o : CutscenesShowObject) o->setActive(status);
}

void TimelineManager::PlayFromTimelines(Cutscene cutscene) {
    PlayFromTimelines(static_cast<int>(cutscene));
}

void TimelineManager::PlayFromTimelines(int index) {
    const int count = static_cast<int>(Custscens.size());
    if (count == 0 || index < 0) {
        world().log().warning(fmt::format("{}: no timeline for story moment {} ({} in the list)",
                                          describe(), index, count));
        return;
    }
    // Moments past the end of a short list play its last timeline.
    if (index >= count) index = count - 1;
    playableDirector->play(Custscens[static_cast<std::size_t>(index)]);

    if (!SkipButton) return;
    // Rebinding on every play keeps the button on the moment started last;
    // handlers bound in content are left alone.
    engine::Event& click = SkipButton->onClick();
    click.removeAllListeners();
    click.addListener(*this, [this] { SkipCutscene(); });
}

void TimelineManager::SkipCutscene() {
    playableDirector->setTime(playableDirector->duration() - 1.0);
}

void TimelineManager::SetAllTimeLineAssets() {
    // The count is read again each step: switching a cutscene object off may
    // run content that changes the children.
    for (int i = 0; i < AllCutscenesAssets->childCount(); ++i)
        AllCutscenesAssets->child(i)->setActive(false);
}

}  // namespace game
