#pragma once
// The few things the per-level scripts do to the scene objects assigned to
// them, named once so that each script reads as its list of steps. Every
// helper goes through the reference, so a missing object stops the step
// that needs it (the engine logs which script and step) and leaves the
// steps before it done.
#include <string_view>

#include "engine/core/ref.h"

namespace engine {
class Object;
class Canvas;
class Image;
class Animator;
class Collider;
}  // namespace engine

namespace game {

void switchOn(const engine::Ref<engine::Object>& o);
void switchOff(const engine::Ref<engine::Object>& o);

// `what` takes the world position of `at`, then its world rotation.
void placeAt(const engine::Ref<engine::Object>& what, const engine::Ref<engine::Object>& at);

// A canvas shows or hides everything below it by its enabled flag.
void enableCanvas(const engine::Ref<engine::Canvas>& canvas);
void disableCanvas(const engine::Ref<engine::Canvas>& canvas);
void disableImage(const engine::Ref<engine::Image>& image);

// Hides a button's picture while its object stays on: a person can no
// longer press it, whatever switches the object off and on again later.
void disableImageOn(const engine::Ref<engine::Object>& o);

void setAnimatorBool(const engine::Ref<engine::Animator>& animator, const char* name, bool value);

// Trigger handling compares the tag of the collider's own object.
bool isTagged(const engine::Collider& other, std::string_view tag);

// A step's button is up while the player character is in its volume: called
// on entering (or on every step inside, so that a button its task hid while
// the player stays comes back) with true, and on leaving with false.
void showWhilePlayerInside(const engine::Ref<engine::Object>& button, const engine::Collider& other,
                           bool inside);

// Animator bools and tags the level scripts share with the scene.
inline constexpr const char* kCarrying = "Carrying";
inline constexpr std::string_view kPlayerTag = "Player";
inline constexpr std::string_view kCarTag = "Car";

}  // namespace game
