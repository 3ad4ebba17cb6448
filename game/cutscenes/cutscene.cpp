#include "game/cutscenes/cutscene.h"

namespace game {

namespace {

// Content names of the story moments, indexed by their integer; the enum
// registration reads them through cutsceneName so the two cannot drift apart.
constexpr const char* kNames[kCutsceneCount] = {
    "Granny1",         "ChildWakeUp",  "Maid1stTalk",     "SchoolBusArrived", "ChildrenByeBye",
    "KidsReturn",      "Lunch",        "Clothes_Machine", "Water_Plant1",     "Water_Plant2",
    "KidsWaiting_Car", "ParkEnter",    "MomDadReturn",    "Kids_Return",      "FamilyBored",
    "FamilyTvOn",      "HomeWorkTime", "DinnerOne",       "dinnerTwo",        "KidsSleepingNight",
    "GranySleep",
};

static_assert(static_cast<int>(Cutscene::GranySleep) == kCutsceneCount - 1,
              "every story moment needs its content name");

}  // namespace

const char* cutsceneName(Cutscene c) {
    const int i = static_cast<int>(c);
    if (i < 0 || i >= kCutsceneCount) return "?";
    return kNames[i];
}

}  // namespace game
