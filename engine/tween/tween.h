#pragma once
// Value animations driven by the frame loop rather than by a component, so
// that a tween outlives nothing it animates: targets are weak references and
// a destroyed target simply ends its tween.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/ref.h"

namespace engine {

class World;
class Image;

enum class TimeMode {
    Game,  // scaled: holds while the game is paused
    Real,  // unscaled: runs through a pause (menus, fades)
};

using TweenId = uint64_t;  // 0 is never a tween

class Tweens {
public:
    explicit Tweens(World& world);
    Tweens(const Tweens&) = delete;
    Tweens& operator=(const Tweens&) = delete;

    // Moves the image's fill amount linearly from its value now to `to`
    // over `duration` seconds. Replaces a fill tween already on that image.
    TweenId fillAmount(Image& image, float to, float duration, TimeMode mode = TimeMode::Game);
    // Stops where it is; its completion callback does not run.
    void kill(TweenId id);
    bool isActive(TweenId id) const;
    // Runs once, after the final value is set. Not run for killed tweens or
    // for tweens whose target was destroyed.
    void onComplete(TweenId id, std::function<void()> fn);
    std::size_t activeCount() const { return tweens_.size(); }

private:
    struct Tween {
        TweenId id = 0;
        Ref<Image> image;
        float from = 0, to = 0;
        float duration = 0;
        double elapsed = 0;
        TimeMode mode = TimeMode::Game;
        int64_t createdFrame = 0;
        std::function<void()> onComplete;
    };
    void tick();
    Tween* find(TweenId id);

    World& world_;
    std::vector<Tween> tweens_;
    TweenId nextId_ = 1;
};

void registerTweenTypes();

}  // namespace engine
