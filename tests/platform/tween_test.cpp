/*
 * Runs tweens on a real engine and checks their targets after stretches of game time. A Tween call
 * starts the animation and returns a handle on which options are chained; the values then move
 * while the engine runs. Tests that check an end value run a little past the duration, such as 0.5
 * + 0.6 for one second, so that frame rounding cannot leave the tween unfinished.
 */
#include "vorn/tween/tween.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vorn/core/log.h"
#include "vorn/ui/canvas_group.h"
#include "vorn/ui/image.h"

using namespace vorn;

namespace {
struct TweenTest : ::testing::Test {
    Engine engine;
    void SetUp() override { Log::SetConsoleEnabled(false); }
};
}  // namespace

TEST_F(TweenTest, MovesLinearlyByDefaultAndCompletesOnce) {
    GameObject* go = engine.CreateObject("a");
    int done = 0;
    Tween::LocalMove(go->transform(), {60, 0, 0}, 1.0f).OnComplete([&] { ++done; });
    engine.RunFor(0.5);
    // One frame moves the object 60 / 60 = 1 unit, so the tolerance allows being one frame off.
    EXPECT_NEAR(go->transform()->localPosition().x, 30, 1.1);
    engine.RunFor(0.6);
    EXPECT_FLOAT_EQ(go->transform()->localPosition().x, 60);
    // Further frames would raise the count if a finished tween called back again.
    engine.RunFrames(3);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Tween::ActiveCount(), 0);
}

TEST_F(TweenTest, EaseChangesTheCurveNotTheEnds) {
    GameObject* go = engine.CreateObject("a");
    Tween::Scale(go->transform(), 2.0f, 1.0f).SetEase(Ease::InQuad);
    engine.RunFor(0.5);
    // The quadratic start gives 0.5 x 0.5 = 0.25 of the way, a scale of about 1.25.
    EXPECT_LT(go->transform()->localScale().x, 1.4f);  // linear would be 1.5
    engine.RunFor(0.6);
    EXPECT_FLOAT_EQ(go->transform()->localScale().x, 2.0f);
    // Just the ends are compared, since a curve such as OutBack goes beyond 1 on its way.
    for (Ease e : {Ease::OutQuad, Ease::InOutCubic, Ease::OutBack, Ease::OutBounce, Ease::InOutSine}) {
        EXPECT_NEAR(Evaluate(e, 0), 0, 1e-5);
        EXPECT_NEAR(Evaluate(e, 1), 1, 1e-5);
    }
}

TEST_F(TweenTest, KillStopsWithoutCompletingUnlessAsked) {
    auto* img = engine.CreateObject("i", nullptr, true)->AddComponent<Image>();
    img->fillAmount = 0;
    int done = 0;
    Tweener t = Tween::Fill(img, 1.0f, 1.0f).OnComplete([&] { ++done; });
    engine.RunFor(0.25);
    t.Kill();
    float at = img->fillAmount;
    engine.RunFor(1);
    EXPECT_FLOAT_EQ(img->fillAmount, at);
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(t.IsActive());

    auto* group = img->gameObject()->AddComponent<CanvasGroup>();
    Tween::Fade(group, 0.0f, 1.0f).OnComplete([&] { ++done; });
    Tween::Fade(img, 0.0f, 1.0f);
    // Both fades sit on one game object but have different targets, so one is killed. The true
    // finishes it at once: alpha is 0 and the callback has run without a frame passing.
    EXPECT_EQ(Tween::KillAll(group, true), 1);
    EXPECT_FLOAT_EQ(group->alpha, 0.0f);
    EXPECT_EQ(done, 1);
    engine.RunFor(1.1);
    EXPECT_FLOAT_EQ(img->color.a, 0.0f);
}

TEST_F(TweenTest, RotationTakesTheShortWayAndEulerGoesAllTheWay) {
    GameObject* a = engine.CreateObject("a");
    a->transform()->SetLocalEulerAngles({0, 0, 350});
    Tween::LocalRotate(a->transform(), {0, 0, 10}, 1.0f);
    engine.RunFor(0.5);
    float z = a->transform()->localRotation().EulerAngles().z;
    // The short way is 20 degrees, with its middle at 0, where the angle may read as just below
    // 360 or just above 0.
    EXPECT_TRUE(z > 355 || z < 5) << z;  // through 0, not through 180

    GameObject* b = engine.CreateObject("b");
    // The angles are blended as numbers. As a rotation, 360 equals 0 and the object would not
    // turn.
    Tween::LocalEulerAngles(b->transform(), {0, 0, 360}, 1.0f);
    engine.RunFor(0.5);
    EXPECT_NEAR(b->transform()->localEulerAngles().z, 180, 4);
}

TEST_F(TweenTest, UnscaledTimeIgnoresTheTimeScaleAndDestroyedTargetsStop) {
    GameObject* a = engine.CreateObject("a");
    GameObject* b = engine.CreateObject("b");
    Tween::SetTimeScale(0);
    Tween::LocalMove(a->transform(), {10, 0, 0}, 0.5f);
    Tween::LocalMove(b->transform(), {10, 0, 0}, 0.5f).SetUpdate(true);
    engine.RunFor(0.6);
    EXPECT_FLOAT_EQ(a->transform()->localPosition().x, 0);
    EXPECT_FLOAT_EQ(b->transform()->localPosition().x, 10);

    // The scale is static and would carry over to later tests. At 0 the next tween would also
    // never finish, and the check on done would prove nothing.
    Tween::SetTimeScale(1);
    int done = 0;
    Tween::LocalMove(b->transform(), {20, 0, 0}, 0.5f).OnComplete([&] { ++done; });
    engine.Destroy(b);
    engine.RunFor(1);
    EXPECT_EQ(done, 0);
}
