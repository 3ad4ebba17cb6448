/*
 * Drives fill-amount tweens on an Image by stepping a World through quarter-second frames and
 * reading the fill back between steps. Starting a tween through the Tweens service hands back an
 * id, which then serves to attach a completion callback, to ask whether the tween is still active,
 * or to kill it. The fill moves when the world steps, not when a tween is started, so expected
 * values come from counting frames: a one-second tween takes four.
 */
#include "engine/tween/tween.h"

#include <gtest/gtest.h>

#include "engine/core/registry.h"
#include "engine/core/world.h"
#include "engine/engine.h"
#include "engine/ui/ui.h"

namespace {

using engine::Image;
using engine::TimeMode;
using engine::Tweens;

// Quarter-second frames: fill amounts land on exact binary fractions.
constexpr float kStep = 0.25f;

class TweenTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::registerEngineTypes();
        image = world.createObject("Bar")->addComponent<Image>();
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) world.step(kStep);
    }
    engine::World world;
    // Must stay below world: members are built in declaration order, and this initialiser calls
    // into it.
    Tweens& tweens = world.service<Tweens>();
    Image* image = nullptr;
};

TEST_F(TweenTest, MovesLinearlyAndEndsExactlyOnTarget) {
    image->setFillAmount(0.0f);
    int completed = 0;
    const auto id = tweens.fillAmount(*image, 1.0f, 1.0f);
    tweens.onComplete(id, [&] { ++completed; });
    // From 0 to 1 in one second, each 0.25 s frame adds 0.25; the fourth lands on the target and
    // ends the tween.
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (float e : expected) {
        steps(1);
        EXPECT_FLOAT_EQ(image->fillAmount(), e);
    }
    EXPECT_FALSE(tweens.isActive(id));
    EXPECT_EQ(completed, 1);
    steps(2);
    EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, GameTimeHoldsDuringAPauseRealTimeDoesNot) {
    struct Case {
        TimeMode mode;
        float afterTwoPausedFrames;
    };
    const Case cases[] = {{TimeMode::Game, 1.0f}, {TimeMode::Real, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode == TimeMode::Game ? "game" : "real");
        // The previous case leaves the fill at 0, so start from 1 again. Two paused frames are
        // half a second: real time gives 1 - 0.5 = 0.5, game time stays at 1.
        image->setFillAmount(1.0f);
        world.setTimeScale(0);
        const auto id = tweens.fillAmount(*image, 0.0f, 1.0f, c.mode);
        steps(2);
        EXPECT_FLOAT_EQ(image->fillAmount(), c.afterTwoPausedFrames);
        world.setTimeScale(1);
        // Four frames are the full second the game-time tween still needs; the real-time one is
        // done after two.
        steps(4);
        EXPECT_FALSE(tweens.isActive(id));
        EXPECT_FLOAT_EQ(image->fillAmount(), 0.0f);
    }
}

TEST_F(TweenTest, ASecondTweenOnTheSameImageReplacesTheFirst) {
    bool firstCompleted = false;
    const auto first = tweens.fillAmount(*image, 0.0f, 1.0f);
    tweens.onComplete(first, [&] { firstCompleted = true; });
    steps(2);  // at 0.5
    const auto second = tweens.fillAmount(*image, 1.0f, 0.5f);
    EXPECT_FALSE(tweens.isActive(first));
    EXPECT_TRUE(tweens.isActive(second));
    steps(1);
    EXPECT_FLOAT_EQ(image->fillAmount(), 0.75f);  // from the value when it began
    // One more frame finishes the second tween; the rest run past the first one's original end,
    // where its callback would fire had it survived.
    steps(4);
    EXPECT_FLOAT_EQ(image->fillAmount(), 1.0f);
    EXPECT_FALSE(firstCompleted);

    // Another image's tween is left alone.
    Image* other = world.createObject("Other")->addComponent<Image>();
    const auto a = tweens.fillAmount(*image, 0.0f, 1.0f);
    const auto b = tweens.fillAmount(*other, 0.0f, 1.0f);
    EXPECT_TRUE(tweens.isActive(a));
    EXPECT_TRUE(tweens.isActive(b));
}

TEST_F(TweenTest, KilledTweenStopsWhereItIs) {
    bool completed = false;
    const auto id = tweens.fillAmount(*image, 0.0f, 1.0f);
    tweens.onComplete(id, [&] { completed = true; });
    steps(1);
    tweens.kill(id);
    // Long enough to reach 0 if the kill had not taken; the fill must stay at 1 - 0.25.
    steps(4);
    EXPECT_FLOAT_EQ(image->fillAmount(), 0.75f);
    EXPECT_FALSE(tweens.isActive(id));
    EXPECT_FALSE(completed);
    tweens.kill(id);  // twice is harmless
}

TEST_F(TweenTest, DestroyedImageJustEndsTheTween) {
    bool completed = false;
    const auto id = tweens.fillAmount(*image, 0.0f, 1.0f);
    tweens.onComplete(id, [&] { completed = true; });
    steps(1);
    world.destroy(&image->object());
    // Runs past the tween's full second, and reads only the service, since the image is gone.
    steps(5);
    EXPECT_FALSE(tweens.isActive(id));
    EXPECT_FALSE(completed);
    EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST_F(TweenTest, ZeroDurationSetsOnTheNextPass) {
    const auto id = tweens.fillAmount(*image, 0.2f, 0.0f);
    EXPECT_FLOAT_EQ(image->fillAmount(), 1.0f);
    world.setTimeScale(0);  // even with no game time passing
    steps(1);
    EXPECT_FLOAT_EQ(image->fillAmount(), 0.2f);
    EXPECT_FALSE(tweens.isActive(id));
}

// Starts a one-second fill tween from its first update.
class FillOnStart : public engine::Component {
public:
    void update() override {
        // Without this guard each update would replace the running tween with a new one-second
        // one.
        if (started_) return;
        started_ = true;
        world().service<Tweens>().fillAmount(*getComponent<Image>(), 0.0f, 1.0f);
    }

private:
    bool started_ = false;
};

TEST_F(TweenTest, TweenStartedDuringAFrameLastsItsFullDuration) {
    engine::Registry::get().add<FillOnStart>("TweenTest.FillOnStart");
    image->object().addComponent<FillOnStart>();
    steps(1);  // the tween begins in this frame's update
    EXPECT_FLOAT_EQ(image->fillAmount(), 1.0f);
    // Three of the tween's own four frames: 1 - 3 * 0.25 = 0.25. Had the starting frame counted,
    // the fill would already be 0.
    steps(3);
    EXPECT_FLOAT_EQ(image->fillAmount(), 0.25f);
    steps(1);
    EXPECT_FLOAT_EQ(image->fillAmount(), 0.0f);
    EXPECT_EQ(tweens.activeCount(), 0u);
}

}  // namespace
