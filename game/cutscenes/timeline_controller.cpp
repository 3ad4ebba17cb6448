/*
 * Starts and skips cutscenes along two separate paths. Play passes the chosen moment to the
 * scene's director, which runs it on its own player and binds its own skip button.
 * PlayThisTimeline bypasses the director: it runs the override timeline on the player it is given
 * and remembers that player, the only one SkipCutscene here acts on. TimelineEvents just forwards
 * its enabling and disabling, and the registration at the end covers the director's type too.
 */
#include "game/cutscenes/timeline_controller.h"

#include <string>
#include <vector>

#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "game/cutscenes/timeline_manager.h"

namespace game {

void TimelineController::Play() {
    TimelineManager* director = TimelineManager::Instance();
    if (!director) {
        world().log().warning(describe() + ": no cutscene director in the scene to play " +
                              cutsceneName(Cutscene));
        return;
    }
    // The director clamps to its list: with 5 timelines, Water_Plant1 (8) plays the one at index
    // 4.
    director->PlayFromTimelines(Cutscene);
}

void TimelineController::PlayThisTimeline(engine::TimelinePlayer* playable) {
    // Through a Ref so that a missing player stops this call like any other
    // missing scene object instead of crashing.
    engine::Ref<engine::TimelinePlayer> player(playable);
    player->play(OverideThisTimeline);
    // Stored after play, so a call stopped by a missing player keeps the earlier one for
    // SkipCutscene.
    playableDirector = player;
    // The timeline is already running here; without a button it plays on and just gets no click to
    // skip it.
    if (!SkipButton) {
        world().log().error("NoSkipButtton");
        return;
    }
    engine::Event& click = SkipButton->onClick();
    // Cleared first so that repeated plays don't stack handlers; a button shared with the director
    // obeys whichever bound it last.
    click.removeAllListeners();
    click.addListener(*this, [this] { SkipCutscene(); });
}

void TimelineController::SkipCutscene() {
    if (!playableDirector) return;  // nothing was played through this controller yet
    // Jumps near the end rather than stopping: a 12 second timeline goes to 11.8 and its last 0.2
    // seconds remain to play.
    playableDirector->setTime(playableDirector->duration() - 0.2);
}

void TimelineEvents::onEnable() {
    OnTimelineStart.invoke();
}

void TimelineEvents::onDisable() {
    OnTimelineEnd.invoke();
}

void registerCutsceneTypes() {
    auto& registry = engine::Registry::get();

    std::vector<std::string> names;
    // Names go in by value, 0 for Granny1 up to 20 for GranySleep, so a name's position is its
    // enum integer.
    for (int i = 0; i < kCutsceneCount; ++i)
        names.emplace_back(cutsceneName(static_cast<game::Cutscene>(i)));
    registry.addEnum<game::Cutscene>("Cutscene", std::move(names));

    registry.add<TimelineManager>("TimelineManager")
        .field("CutsceneCamera", &TimelineManager::CutsceneCamera)
        .field("Fade", &TimelineManager::Fade)
        .field("SkipButton", &TimelineManager::SkipButton)
        .field("playableDirector", &TimelineManager::playableDirector)
        .field("Custscens", &TimelineManager::Custscens)
        .field("CurrentCutscene", &TimelineManager::CurrentCutscene)
        .field("AllCutscenesAssets", &TimelineManager::AllCutscenesAssets)
        .field("CutscenesShowObject", &TimelineManager::CutscenesShowObject)
        .field("CutscenesHideObjects", &TimelineManager::CutscenesHideObjects)
        .field("Player", &TimelineManager::Player)
        .op("Init", &TimelineManager::Init)
        .op("isTimeLine", &TimelineManager::isTimeLine)
        // Content calls the index form; the enum form is the same call.
        .op("PlayFromTimelines",
            static_cast<void (TimelineManager::*)(int)>(&TimelineManager::PlayFromTimelines))
        .op("SkipCutscene", &TimelineManager::SkipCutscene)
        .op("SetAllTimeLineAssets", &TimelineManager::SetAllTimeLineAssets);

    // playableDirector is left out because it is set only at run time, by PlayThisTimeline.
    registry.add<TimelineController>("TimelineController")
        .field("Cutscene", &TimelineController::Cutscene)
        .field("OverideThisTimeline", &TimelineController::OverideThisTimeline)
        .field("SkipButton", &TimelineController::SkipButton)
        .op("Play", &TimelineController::Play)
        .op("PlayThisTimeline", &TimelineController::PlayThisTimeline)
        .op("SkipCutscene", &TimelineController::SkipCutscene);

    registry.add<TimelineEvents>("TimelineEvents")
        .field("OnTimelineStart", &TimelineEvents::OnTimelineStart)
        .field("OnTimelineEnd", &TimelineEvents::OnTimelineEnd);
}

}  // namespace game
