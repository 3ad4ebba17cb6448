#pragma once
// The level's single win entry point as the hand-back components reach it.
// The level's clock (TimeRequiredScript, in the mission library above this
// one) is the LevelWinner on the object tagged "Win"; the cutscenes library
// needs nothing of it but this.
namespace engine {
class Object;
class World;
}  // namespace engine

namespace game {

class LevelWinner {
public:
    virtual void WinLevel() = 0;

protected:
    ~LevelWinner() = default;
};

// Performs WinLevel on the winner of the active object tagged "Win" and
// returns that object. A missing object or winner throws
// engine::NullReference, which stops only the caller's step.
engine::Object& winThroughWinObject(engine::World& world);

}  // namespace game
