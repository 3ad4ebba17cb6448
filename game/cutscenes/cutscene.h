#pragma once
// The story moments of the day, in order. The integer of a value is also its
// index into the director's list of timelines, and content names each
// timeline exactly after its value.
namespace game {

enum class Cutscene {
    Granny1,
    ChildWakeUp,
    Maid1stTalk,
    SchoolBusArrived,
    ChildrenByeBye,
    KidsReturn,
    Lunch,
    Clothes_Machine,
    Water_Plant1,
    Water_Plant2,
    KidsWaiting_Car,
    ParkEnter,
    MomDadReturn,
    Kids_Return,
    FamilyBored,
    FamilyTvOn,
    HomeWorkTime,
    DinnerOne,
    dinnerTwo,
    KidsSleepingNight,
    GranySleep,
};

constexpr int kCutsceneCount = 21;
const char* cutsceneName(Cutscene c);

}  // namespace game
