#include "engine/tween/tween.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/core/world.h"
#include "engine/ui/ui.h"

namespace engine {

Tweens::Tweens(World& world) : world_(world) {
    // The world destroys its services only after its last frame, so the
    // frame system never outlives this object while it can still run.
    world_.addFrameSystem([this] { tick(); });
}

TweenId Tweens::fillAmount(Image& image, float to, float duration, TimeMode mode) {
    std::erase_if(tweens_, [&](const Tween& t) { return t.image.get() == &image; });
    Tween t;
    t.id = nextId_++;
    t.image = &image;
    t.from = image.fillAmount();
    t.to = std::clamp(to, 0.0f, 1.0f);
    t.duration = std::max(duration, 0.0f);
    t.mode = mode;
    t.createdFrame = world_.time().frameCount;
    tweens_.push_back(std::move(t));
    return tweens_.back().id;
}

Tweens::Tween* Tweens::find(TweenId id) {
    for (auto& t : tweens_)
        if (t.id == id) return &t;
    return nullptr;
}

void Tweens::kill(TweenId id) {
    std::erase_if(tweens_, [id](const Tween& t) { return t.id == id; });
}

bool Tweens::isActive(TweenId id) const {
    return std::any_of(tweens_.begin(), tweens_.end(), [id](const Tween& t) { return t.id == id; });
}

void Tweens::onComplete(TweenId id, std::function<void()> fn) {
    if (Tween* t = find(id)) t->onComplete = std::move(fn);
}

void Tweens::tick() {
    const Time& time = world_.time();
    std::vector<std::function<void()>> finished;
    // Callbacks run after the pass: they may start, replace or kill tweens.
    for (auto it = tweens_.begin(); it != tweens_.end();) {
        Image* image = it->image.get();
        if (!image) {
            it = tweens_.erase(it);
            continue;
        }
        // A tween made during this frame starts counting from the next one,
        // so that it ends `duration` after it was asked for.
        if (it->createdFrame != time.frameCount)
            it->elapsed += it->mode == TimeMode::Game ? time.deltaTime : time.unscaledDeltaTime;
        if (it->elapsed >= it->duration) {
            image->setFillAmount(it->to);
            if (it->onComplete) finished.push_back(std::move(it->onComplete));
            it = tweens_.erase(it);
            continue;
        }
        const float k = static_cast<float>(it->elapsed / it->duration);
        image->setFillAmount(it->from + (it->to - it->from) * k);
        ++it;
    }
    for (auto& fn : finished) {
        try {
            fn();
        } catch (const std::exception& e) {
            world_.log().error(fmt::format("Tween completion callback stopped: {}", e.what()));
        }
    }
}

void registerTweenTypes() {
    // Tweens are a world service made on first use; no component types yet.
}

}  // namespace engine
