// The emitter without any drawing: pool and mesh layout, births with their
// random draws, both emitters' steps, the emission accumulator, completion and
// the two simulation spaces, checked on the mesh arrays.
#include "vorn/gamekit/particle2d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "gamekit/particles/particle_math.h"
#include "vorn/core/engine.h"
#include "vorn/core/log.h"

using namespace vorn;

namespace {

// Exposes the overridable steps.
struct Probe : Particle2D {
    using Particle2D::AdvanceParticle;
    using Particle2D::InitParticle;
};

// An effect whose particles all live `life` seconds, move right at `speed`
// and are born at the emitter: positions are predictable.
std::shared_ptr<Particle2DConfig> Steady(int maxParticles, float life, float speed = 0) {
    // The record's defaults spread lifespan, size, angle and speed at random, so these variances
    // are zeroed; otherwise the counts and positions worked out by hand in the tests would depend
    // on the draws. With angle 0 the velocity is (speed * cos 0, speed * sin 0) = (speed, 0), so a
    // particle aged t seconds stands at x = speed * t.
    auto c = std::make_shared<Particle2DConfig>();
    c->maxParticles = maxParticles;
    c->lifespan = life;
    c->lifespanVariance = 0;
    c->startSizeVariance = c->endSizeVariance = 0;
    c->emitAngle = c->emitAngleVariance = 0;
    c->speed = speed;
    c->speedVariance = 0;
    return c;
}

// gtest builds a new fixture object for each test, so an engine never carries objects from one
// test into the next.
struct Particle2DTest : ::testing::Test {
    Engine engine;
    void SetUp() override { Log::SetConsoleEnabled(false); }
};

}  // namespace

TEST_F(Particle2DTest, CapacityIsClampedAndLaysOutEverySlot) {
    Particle2D e;
    // A request above the limit is cut to 16383 slots. Each slot owns four vertices and six
    // indices, which gives 65532 vertices and 98298 indices.
    e.set_capacity(20000);
    EXPECT_EQ(e.capacity(), 16383);
    EXPECT_EQ(e.vertices().size(), 4u * 16383);
    EXPECT_EQ(e.triangles().size(), 6u * 16383);
    e.set_capacity(-5);
    EXPECT_EQ(e.capacity(), 0);
    EXPECT_TRUE(e.vertices().empty());

    auto config = Steady(20000, 2);
    e.SetParticle2DConfigVO(config);
    EXPECT_EQ(e.capacity(), Particle2D::MAX_NUM_PARTICLES);
    // The rate is worked out from the clamped capacity, not from the 20000 asked for: 16383 / 2 s
    // = 8191.5 births a second, where the raw number would give 10000.
    EXPECT_FLOAT_EQ(e.emissionRate, 16383 / 2.0f);  // capacity / lifespan

    e.set_capacity(3);
    ASSERT_EQ(e.vertices().size(), 12u);
    ASSERT_EQ(e.uvs().size(), 12u);
    ASSERT_EQ(e.colors().size(), 12u);
    // Slot i repeats the pattern 2, 1, 0, 0, 3, 2 with 4 * i added. Slot 2 therefore reads 10, 9,
    // 8, 8, 11, 10.
    EXPECT_EQ(e.triangles(), (std::vector<int32_t>{2, 1, 0, 0, 3, 2, 6, 5, 4, 4, 7, 6, 10, 9, 8, 8, 11, 10}));
    // The corner order is top-left, bottom-left, bottom-right, top-right. Positions and texture
    // coordinates share it, so changing it in one array alone would twist or mirror the picture.
    const Vector2 corners[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (size_t v = 0; v < 12; ++v) {
        EXPECT_EQ(e.vertices()[v].x, 0);
        EXPECT_EQ(e.vertices()[v].y, 0);
        // The integer division v / 4 gives the slot, so all four corners of a quad share one
        // depth. Slot 1 lies at -0.00004 and slot 2 at -0.00008.
        EXPECT_FLOAT_EQ(e.vertices()[v].z, -4.0f * static_cast<float>(v / 4) * 0.00001f);
        EXPECT_EQ(e.uvs()[v], corners[v % 4]);
        EXPECT_EQ(e.colors()[v], (Color32{255, 255, 255, 255}));
    }
}

TEST_F(Particle2DTest, SpriteCornersComeFromItsRectangle) {
    auto tex = Texture2D::Create(200, 100);
    auto sprite = Sprite::Create(tex, {50, 20, 100, 40}, {0.5f, 0.5f});
    auto config = Steady(2, 1);
    config->sprite = sprite;
    Particle2D e;
    e.SetParticle2DConfigVO(config);
    // The rectangle spans 50 to 150 of 200 pixels across and 20 to 60 of 100 pixels up, which
    // gives 0.25 to 0.75 and 0.2 to 0.6.
    const Vector2 want[4] = {{0.25f, 0.6f}, {0.25f, 0.2f}, {0.75f, 0.2f}, {0.75f, 0.6f}};
    for (size_t v = 0; v < 8; ++v) {
        EXPECT_FLOAT_EQ(e.uvs()[v].x, want[v % 4].x);
        EXPECT_FLOAT_EQ(e.uvs()[v].y, want[v % 4].y);
    }
    // With a sprite the size is that of its rectangle, not of the 200 x 100 texture behind it.
    EXPECT_EQ(e.TextureSize(), (Vector2{100, 40}));
    // UpdateUV follows a change of picture.
    config->sprite = nullptr;
    // The sprite was removed through the test's own pointer, so this passes only if the emitter
    // shares the record instead of keeping a copy from configuration time.
    e.UpdateUV();
    // Vertices 4 and 6 are the top-left and bottom-right corners of the second slot, which shows
    // that slots without a live particle are rewritten too.
    EXPECT_EQ(e.uvs()[4], (Vector2{0, 1}));
    EXPECT_EQ(e.uvs()[6], (Vector2{1, 0}));
}

TEST_F(Particle2DTest, QuarterSecondFramesEmitThreeThenTwoOrThree) {
    Particle2D e;
    e.Init(nullptr);
    e.SetParticle2DConfigVO(Steady(1000, 100));  // 10 per second
    ASSERT_FLOAT_EQ(e.emissionRate, 10);
    e.AdvanceTime(0.25f);
    EXPECT_EQ(e.numParticles(), 3);  // accumulator 0.25 -> 0.15 -> 0.05 -> -0.05
    EXPECT_NEAR(e.frameTime(), -0.05f, 1e-6);
    int before = 3;
    for (int frame = 2; frame <= 40; ++frame) {
        e.AdvanceTime(0.25f);
        // The difference of two live counts equals the births only because nobody dies: the
        // particles live 100 seconds and the test runs for 10.
        const int born = e.numParticles() - before;
        // Frame 2 starts at -0.05 and reaches 0.20, then goes to 0.10 and to about 0. Whether a
        // third birth follows depends on the rounding of that last value, so both counts are
        // accepted.
        EXPECT_TRUE(born == 2 || born == 3) << "frame " << frame << " emitted " << born;
        before = e.numParticles();
    }
    EXPECT_NEAR(e.numParticles(), 100, 1);  // 10 seconds at 10 per second
}

TEST_F(Particle2DTest, BirthsOfOneFrameAreSpreadByTheAccumulator) {
    Particle2D e;
    e.Init(nullptr);
    e.SetParticle2DConfigVO(Steady(1000, 100, /*speed*/ 100));
    e.AdvanceTime(0.25f);
    ASSERT_EQ(e.numParticles(), 3);
    // A newborn is advanced at once by the time the accumulator holds at its birth. That is 0.25,
    // then 0.15, then 0.05 with an interval of 0.1, so the second particle already stands at x =
    // 15. Without this step all three would sit on top of each other.
    const float ages[3] = {0.25f, 0.15f, 0.05f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(e.particle(i).currentTime, ages[i], 1e-6) << i;
        EXPECT_NEAR(e.particle(i).x, 100 * ages[i], 1e-4) << i;
        EXPECT_NEAR(e.particle(i).y, 0, 1e-4) << i;
    }
}

TEST_F(Particle2DTest, FullPoolStillConsumesTheAccumulator) {
    Particle2D e;
    e.Init(nullptr);
    e.SetParticle2DConfigVO(Steady(2, 100));
    // Configuring sets the rate to capacity / lifespan = 2 / 100, so the test's own rate has to be
    // written afterwards.
    e.emissionRate = 10;
    // One second at an interval of 0.1 asks for about ten births and the pool holds two. The
    // refused births must still be paid for, or the accumulator would grow frame after frame while
    // the pool is full.
    e.AdvanceTime(1.0f);
    EXPECT_EQ(e.numParticles(), 2);
    EXPECT_LE(e.frameTime(), 0);
    EXPECT_GT(e.frameTime(), -0.1f - 1e-6f);
    e.AdvanceTime(0.25f);  // no debt carried over: the next births come as soon as slots free
    EXPECT_EQ(e.numParticles(), 2);
    EXPECT_LE(e.frameTime(), 0);
    EXPECT_GT(e.frameTime(), -0.1f);
    // A very long frame is used up at once, not step by step.
    e.AdvanceTime(1e6f);
    // Stepping through a million seconds at 0.1 each would take ten million rounds. The shortcut
    // has to end in the same range as the loop: at or below zero, by less than one interval.
    EXPECT_LE(e.frameTime(), 0);
    EXPECT_GT(e.frameTime(), -0.1f);
}

TEST_F(Particle2DTest, RatesThatWouldNeverUseUpTheAccumulatorDoNotHang) {
    Particle2D e;
    e.Init(nullptr);
    e.SetParticle2DConfigVO(Steady(4, 100));
    e.emissionRate = -10;  // would grow the accumulator forever
    e.AdvanceTime(0.25f);
    EXPECT_EQ(e.numParticles(), 0);
    e.emissionRate = 0;  // emits nothing, and emission resumes with a rate again
    e.AdvanceTime(0.25f);
    e.emissionRate = 10;
    e.AdvanceTime(0.25f);
    // Three births mean the accumulator started this frame at 0. Had the two frames without a
    // usable rate saved up their 0.5 seconds, 0.75 seconds would have filled all four slots.
    EXPECT_EQ(e.numParticles(), 3);
    // Subtracting an interval of 1 / infinity = 0 never lowers the accumulator, so the emitter has
    // to fill the one free slot and then set the accumulator to 0 itself.
    e.emissionRate = std::numeric_limits<float>::infinity();  // a zero interval
    e.AdvanceTime(0.25f);
    EXPECT_EQ(e.numParticles(), 4);
    EXPECT_EQ(e.frameTime(), 0);
}

TEST_F(Particle2DTest, StopLetsParticlesFinishAndCompletesOnce) {
    Particle2D e;
    e.Init(nullptr);
    e.SetParticle2DConfigVO(Steady(100, 1));
    int completed = 0;
    e.OnComplete += [&] { ++completed; };
    e.AdvanceTime(0.25f);
    e.AdvanceTime(0.25f);
    const int live = e.numParticles();
    ASSERT_GT(live, 0);
    e.Stop();
    EXPECT_FALSE(e.isEmitting());
    e.AdvanceTime(0.25f);
    // The oldest particle is at most 0.75 seconds old here and lives for 1 second, so the count
    // may not move in either direction.
    EXPECT_EQ(e.numParticles(), live);  // no births, nobody dead yet
    int frames = 0;
    // The limit of 20 frames keeps a failure from becoming an endless loop. About three frames are
    // needed, since the youngest particles were born near 0.5 and die near 1.5 seconds.
    while (e.numParticles() > 0 && frames < 20) {
        EXPECT_EQ(completed, 0);
        e.AdvanceTime(0.25f);
        ++frames;
    }
    EXPECT_EQ(e.numParticles(), 0);
    EXPECT_EQ(completed, 1);  // in the frame in which the last one died
    EXPECT_TRUE(e.isOver());
    // Two more seconds with an empty pool and no emission: the condition for completing still
    // holds, so the event must remember that it has been raised.
    for (int i = 0; i < 8; ++i) e.AdvanceTime(0.25f);
    EXPECT_EQ(completed, 1);
    // Dead particles leave no trace in the mesh because their four corners are collapsed onto one
    // point, which has no area to draw.
    for (const Vector3& v : e.vertices()) EXPECT_TRUE(v.x == 0 && v.y == 0);
}

TEST_F(Particle2DTest, StopWithClearEmptiesAtOnceWithoutCompleting) {
    Particle2D e;
    e.Init(nullptr);
    e.SetParticle2DConfigVO(Steady(100, 1, 50));
    int completed = 0;
    e.OnComplete += [&] { ++completed; };
    e.AdvanceTime(0.25f);
    ASSERT_GT(e.numParticles(), 0);
    // Without this check the test could pass on a mesh that had never been filled, since free
    // slots are at 0 as well. The first particle is 0.25 seconds old and has moved 12.5 units.
    ASSERT_NE(e.vertices()[0].x, 0);
    e.Stop(true);
    EXPECT_EQ(e.numParticles(), 0);
    for (size_t v = 0; v < e.vertices().size(); ++v) {
        EXPECT_TRUE(e.vertices()[v].x == 0 && e.vertices()[v].y == 0);
        EXPECT_FLOAT_EQ(e.vertices()[v].z, -4.0f * static_cast<float>(v / 4) * 0.00001f);  // z kept
    }
    // The 2.5 seconds that follow show that completion is not merely put off to a later frame
    // after a clearing stop.
    for (int i = 0; i < 10; ++i) e.AdvanceTime(0.25f);
    EXPECT_EQ(completed, 0);
}

TEST_F(Particle2DTest, LoopingEffectNeverCompletes) {
    auto config = Steady(5, 0.3f);
    // Lives run from 0.1 to 0.5 seconds, so during the 600 frames (10 seconds) particles die again
    // and again. None of these deaths may count as completion while emission goes on.
    config->lifespanVariance = 0.2f;
    Particle2D e;
    e.Init(nullptr);
    e.SetParticle2DConfigVO(config);
    int completed = 0;
    e.OnComplete += [&] { ++completed; };
    for (int i = 0; i < 600; ++i) e.AdvanceTime(1.0f / 60);
    EXPECT_EQ(completed, 0);
    EXPECT_TRUE(e.isEmitting());
    EXPECT_GT(e.numParticles(), 0);
}

TEST_F(Particle2DTest, NonLoopingEffectEmitsForItsDurationThenCompletes) {
    auto config = Steady(100, 0.5f);  // 200 per second
    config->isLooop = false;
    // 0.25 seconds at 200 a second make about 50 births. Both frames of 0.125 are exact in binary,
    // so the remaining emission time lands on 0 and can be compared without a tolerance.
    config->defaultDuration = 0.25f;
    Particle2D e;
    e.Init(nullptr);
    e.SetParticle2DConfigVO(config);
    int completed = 0;
    e.OnComplete += [&] { ++completed; };
    e.AdvanceTime(0.125f);
    e.AdvanceTime(0.125f);
    EXPECT_EQ(e.emissionTime, 0);
    const int born = e.numParticles();
    EXPECT_NEAR(born, 50, 1);
    // The last births come near 0.25 seconds and live for 0.5, so the pool is empty after about
    // four of these eight frames.
    for (int i = 0; i < 8 && e.numParticles() > 0; ++i) e.AdvanceTime(0.125f);
    EXPECT_EQ(e.numParticles(), 0);
    EXPECT_EQ(completed, 1);
}

TEST_F(Particle2DTest, PlayForAGivenTimeOnALoopingEffect) {
    Particle2D e;
    e.Init(nullptr, /*isPlayOnAwake*/ false);
    e.SetParticle2DConfigVO(Steady(1000, 100));
    EXPECT_FALSE(e.isPlaying());
    // The given time wins over the looping setting: 2.5 seconds at 1000 / 100 = 10 a second make
    // 25 births, and then emission ends by itself.
    e.Play(2.5f);
    EXPECT_TRUE(e.isPlaying());
    for (int i = 0; i < 5; ++i) e.AdvanceTime(0.5f);
    EXPECT_EQ(e.emissionTime, 0);
    const int born = e.numParticles();
    EXPECT_NEAR(born, 25, 1);
    for (int i = 0; i < 5; ++i) e.AdvanceTime(0.5f);
    EXPECT_EQ(e.numParticles(), born);
    e.Play();  // the configuration's own duration: without end
    EXPECT_EQ(e.emissionTime, Particle2D::kForever);
    e.emissionRate = 0;
    // Stopping first brings the emission time down from kForever to 0. Otherwise the last check
    // could not tell a refused start from one that was already running.
    e.Stop();
    e.Play();  // nothing happens without a rate
    EXPECT_EQ(e.emissionTime, 0);
}

// This pins the order of the draws as well as the formulas. A second generator with the same seed
// replays them, so a draw that is added, dropped or moved shifts all the expected values after it
// and changes what a given seed looks like.
TEST_F(Particle2DTest, BirthDrawsRandomNumbersInOrder) {
    auto c = std::make_shared<Particle2DConfig>();
    c->emitterXVariance = 3;
    c->emitterYVariance = 4;
    c->startColorVariance = {0, 0.1f, 0, 0.2f};  // only green and alpha draw
    c->endColorVariance = {0.3f, 0, 0, 0};
    c->maxRadiusVariance = 10;
    c->minRadius = 5;
    c->minRadiusVariance = 1;
    c->rotatePerSecond = 1;
    c->rotatePerSecondVariance = 0.5f;
    c->radialAcceleration = 7;
    c->radialAccelerationVariance = 2;
    c->tangentialAcceleration = -3;
    c->tangentialAccelerationVariance = 1;
    c->startRotation = 0.5f;
    c->startRotationVariance = 0.25f;
    c->endRotation = 2;
    c->endRotationVariance = 1;
    auto tex = Texture2D::Create(32, 16);
    c->texture = tex;
    Probe e;
    e.SetParticle2DConfigVO(c);
    e.emitterX = 10;
    e.emitterY = 20;
    // Seeding comes after configuring, directly before the birth, so that both generators stand at
    // the same point whatever was drawn earlier.
    e.random.Seed(1234);
    PDParticle p;
    e.InitParticle(p);

    ParticleRandom r(1234);
    // A draw of 0 gives base - var, 0.5 gives base and 1 gives base + var.
    auto vary = [&](float base, float var) { return base + var * (r.Value() * 2.0f - 1.0f); };
    // The life comes first because the per-second changes below are divided by it.
    const float life = vary(c->lifespan, c->lifespanVariance);
    ASSERT_GT(life, 0);
    EXPECT_FLOAT_EQ(p.totalTime, life);
    EXPECT_EQ(p.currentTime, 0);
    EXPECT_FLOAT_EQ(p.x, vary(10, 3));
    EXPECT_FLOAT_EQ(p.y, vary(20, 4));
    // The start point is the emitter itself, without the random offset; the gravity emitter
    // measures its radial direction from there.
    EXPECT_EQ(p.startX, 10);
    EXPECT_EQ(p.startY, 20);
    // Declarators in one statement are evaluated from left to right, so the angle is drawn before
    // the speed. As two arguments of one call the order would be unspecified.
    const float a = vary(c->emitAngle, c->emitAngleVariance), s = vary(c->speed, c->speedVariance);
    EXPECT_FLOAT_EQ(p.velocityX, s * std::cos(a));
    EXPECT_FLOAT_EQ(p.velocityY, s * std::sin(a));
    const float radius = vary(c->maxRadius, c->maxRadiusVariance);
    EXPECT_FLOAT_EQ(p.emitRadius, radius);
    // The radius runs from its maximum to its minimum over the life, so the change per second is
    // (minimum - maximum) / life.
    EXPECT_FLOAT_EQ(p.emitRadiusDelta, (vary(5, 1) - radius) / life);
    // The angle is drawn a second time here. Reusing the value behind the velocity would save a
    // draw and shift everything after it.
    EXPECT_FLOAT_EQ(p.emitRotation, vary(c->emitAngle, c->emitAngleVariance));
    EXPECT_FLOAT_EQ(p.emitRotationDelta, vary(1, 0.5f));
    EXPECT_FLOAT_EQ(p.radialAcceleration, vary(7, 2));
    EXPECT_FLOAT_EQ(p.tangentialAcceleration, vary(-3, 1));
    const float s0 = vary(c->startSize, c->startSizeVariance), s1 = vary(c->endSize, c->endSizeVariance);
    // Sizes below 0.1 are raised to 0.1, then divided by the texture width of 32 to give a scale.
    // A size of 64 would become 2.
    EXPECT_FLOAT_EQ(p.scale, std::max(s0, 0.1f) / 32);
    EXPECT_FLOAT_EQ(p.scaleDelta, ((std::max(s1, 0.1f) - std::max(s0, 0.1f)) / life) / 32);
    // A colour channel with zero variance draws nothing, so green, alpha and then the end colour's
    // red are three successive draws.
    const float g0 = vary(c->startColor.g, 0.1f), a0 = vary(c->startColor.a, 0.2f);
    const float r1 = vary(c->endColor.r, 0.3f);
    EXPECT_FLOAT_EQ(p.colorArgb.r, c->startColor.r);
    EXPECT_FLOAT_EQ(p.colorArgb.g, g0);
    EXPECT_FLOAT_EQ(p.colorArgb.a, a0);
    EXPECT_FLOAT_EQ(p.colorArgbDelta.r, (r1 - c->startColor.r) / life);
    EXPECT_FLOAT_EQ(p.colorArgbDelta.g, (c->endColor.g - g0) / life);
    const float rot = vary(0.5f, 0.25f), endRot = vary(2, 1);
    EXPECT_FLOAT_EQ(p.rotation, rot);
    EXPECT_FLOAT_EQ(p.rotationDelta, (endRot - rot) / life);
    // Nothing further was drawn.
    EXPECT_EQ(e.random.Value(), r.Value());

    // Without a texture the scale is fixed; without end rotation it does not turn.
    c->texture = nullptr;
    c->enableEndRotation = false;
    e.InitParticle(p);
    EXPECT_EQ(p.scale, 1);
    EXPECT_EQ(p.scaleDelta, 0);
    EXPECT_EQ(p.rotationDelta, 0);
}

TEST_F(Particle2DTest, ParticleWithoutLifeIsNotBorn) {
    auto c = Steady(10, -1);
    Probe e;
    e.SetParticle2DConfigVO(c);
    PDParticle p;
    // 42 is a marker: it survives only if the birth returns before it writes the position.
    p.x = 42;
    e.InitParticle(p);
    EXPECT_EQ(p.totalTime, 0);
    EXPECT_EQ(p.x, 42);  // stopped after the life
    e.Init(nullptr);
    // The rate is set by hand because 10 / -1 is negative and would emit nothing anyway. Now about
    // ten births are tried and each has to be refused for its lack of life.
    e.emissionRate = 10;
    e.AdvanceTime(1);
    EXPECT_EQ(e.numParticles(), 0);
}

TEST_F(Particle2DTest, GravityParticleAtItsBirthPointHasNoDirectionYet) {
    auto c = Steady(10, 10);
    c->radialAcceleration = 50;
    c->tangentialAcceleration = 30;
    c->gravityY = -10;
    Probe e;
    e.SetParticle2DConfigVO(c);
    PDParticle p;
    e.InitParticle(p);
    ASSERT_EQ(p.x, p.startX);
    e.AdvanceParticle(p, 0.5f);  // distance 0 counts as 0.01: no radial or tangential part
    EXPECT_FLOAT_EQ(p.velocityX, 0);
    EXPECT_FLOAT_EQ(p.velocityY, -5);
    // The velocity is updated before the position: -10 * 0.5 = -5, then -5 * 0.5 = -2.5. The other
    // order would leave y at 0 in this step.
    EXPECT_FLOAT_EQ(p.y, -2.5f);
    // Once away from the birth point both accelerations act along it.
    e.AdvanceParticle(p, 0.5f);
    // The particle now lies straight below its birth point. Gravity adds -5 and the radial part 50
    // * 0.5 = 25 outwards, which is down.
    EXPECT_FLOAT_EQ(p.velocityY, -5 - 5 - 25);
    EXPECT_FLOAT_EQ(p.velocityX, 15);  // tangential, perpendicular to the downward direction
}

TEST_F(Particle2DTest, RadialParticlesCircleTheEmitter) {
    auto c = Steady(10, 2);
    c->emitterType = EmitterType::RADIAL;
    c->maxRadius = 100;
    c->minRadius = 0;
    c->emitAngle = 0;
    c->rotatePerSecond = 3.14159265f / 2;  // a quarter turn a second
    Probe e;
    e.SetParticle2DConfigVO(c);
    e.emitterX = 5;
    PDParticle p;
    e.InitParticle(p);
    e.AdvanceParticle(p, 1);
    // The radius shrinks from 100 to 0 in 2 seconds, by 50 a second. The offset is subtracted from
    // the emitter, so a particle at rotation 0 stands to its left.
    EXPECT_NEAR(p.emitRadius, 50, 1e-4);
    EXPECT_NEAR(p.x, 5, 1e-3);    // 5 - cos(pi/2) * 50
    EXPECT_NEAR(p.y, -50, 1e-3);  // 0 - sin(pi/2) * 50
    e.AdvanceParticle(p, 5);      // never beyond the end of its life
    // Only 1 of the 5 seconds is left to live. Without the cut the radius would run on to -200 and
    // throw the particle to the opposite side.
    EXPECT_FLOAT_EQ(p.currentTime, 2);
    EXPECT_NEAR(p.emitRadius, 0, 1e-4);
}

TEST_F(Particle2DTest, QuadsCarryPositionSizeRotationAndRoundedColours) {
    auto c = Steady(4, 100);
    c->startSize = c->endSize = 20;
    auto tex = Texture2D::Create(10, 10);
    c->texture = tex;
    // Channels exactly halfway between two 8-bit values round to the even one.
    const float half2 = 2.5f / 255.0f, half3 = 3.5f / 255.0f;
    // These two checks guard the test itself: if the division did not give exact halves back, the
    // colours below would no longer test rounding to even.
    ASSERT_EQ(half2 * 255.0f, 2.5f);
    ASSERT_EQ(half3 * 255.0f, 3.5f);
    c->startColor = c->endColor = {half2, half3, 1.5f, -0.5f};  // the last two clamp
    Particle2D e;
    e.Init(nullptr);
    e.SetParticle2DConfigVO(c);
    // One birth a second: the half-second frame makes one particle and leaves the accumulator at
    // 0.5 - 1 = -0.5, which the second part of the test relies on.
    e.emissionRate = 1;
    e.AdvanceTime(0.5f);
    ASSERT_EQ(e.numParticles(), 1);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(e.colors()[k], (Color32{2, 4, 255, 0}));
    // 20 units wide from a 10-unit texture, centred on the particle.
    const Vector3* v = e.vertices().data();
    EXPECT_FLOAT_EQ(v[0].x, -10);
    EXPECT_FLOAT_EQ(v[0].y, 10);
    EXPECT_FLOAT_EQ(v[1].x, -10);
    EXPECT_FLOAT_EQ(v[1].y, -10);
    EXPECT_FLOAT_EQ(v[2].x, 10);
    EXPECT_FLOAT_EQ(v[2].y, -10);
    EXPECT_FLOAT_EQ(v[3].x, 10);
    EXPECT_FLOAT_EQ(v[3].y, 10);
    EXPECT_EQ(v[4].x, 0);  // the free slot stays collapsed

    // The tint and the life gradient multiply in; a rotated quad turns its corners.
    c->startColor = c->endColor = {1, 1, 1, 1};
    c->startRotation = c->endRotation = 3.14159265f / 2;
    c->enableLifeColor = true;
    Gradient g;
    // The colour stays at 0.5 while alpha falls from 1 to 0.2, so at 0.0025 of the life it is 1 -
    // 0.8 * 0.0025 = 0.998.
    g.SetKeys({{{0.5f, 0.5f, 0.5f, 1}, 0}, {{0.5f, 0.5f, 0.5f, 1}, 1}}, {{1, 0}, {0.2f, 1}});
    c->lifeColors = g;
    // The old particle took its colour and rotation at birth, so it has to go before the changed
    // record can show in slot 0.
    e.Stop(true);
    e.color = {1, 0.5f, 1, 1};
    e.Play();
    e.AdvanceTime(0.75f);  // the accumulator stood at -0.5
    ASSERT_EQ(e.numParticles(), 1);
    // 0.5 -> 127.5 -> 128, 0.25 -> 63.75 -> 64; alpha at life 0.25 / 100: 0.998 -> 254
    EXPECT_EQ(e.colors()[0], (Color32{128, 64, 128, 254}));
    // Turned a quarter anticlockwise: top-left goes to bottom-left, and so on.
    EXPECT_NEAR(v[0].x, -10, 1e-4);
    // The pointer taken before the stop is still used here, which holds as long as stopping and
    // playing refill the vertex array in place without reallocating it.
    EXPECT_NEAR(v[0].y, -10, 1e-4);
    EXPECT_NEAR(v[1].x, 10, 1e-4);
    EXPECT_NEAR(v[1].y, -10, 1e-4);
    EXPECT_NEAR(v[2].x, 10, 1e-4);
    EXPECT_NEAR(v[2].y, 10, 1e-4);
    EXPECT_NEAR(v[3].x, -10, 1e-4);
    EXPECT_NEAR(v[3].y, 10, 1e-4);
}

TEST_F(Particle2DTest, WorldSpaceLeavesParticlesBehindLocalSpaceTakesThemAlong) {
    for (auto space : {ParticleSimulationSpace::World, ParticleSimulationSpace::Local}) {
        SCOPED_TRACE(space == ParticleSimulationSpace::World ? "world" : "local");
        GameObject* go = engine.CreateObject("fx");
        go->transform()->SetPosition({30, 40, 0});
        Particle2D e;
        e.simulationSpace = space;
        e.Init(go->transform());
        EXPECT_EQ(e.bounds().center, (Vector3{30, 40, 0}));
        EXPECT_EQ(e.bounds().extents, (Vector3{5000, 5000, 0.05f}));
        e.SetParticle2DConfigVO(Steady(100, 100));  // particles stand still
        e.AdvanceTime(0.1f);
        ASSERT_EQ(e.numParticles(), 1);
        EXPECT_NEAR(e.vertices()[0].x, -1, 1e-4);  // born at the emitter: drawn around local 0
        go->transform()->SetPosition({130, 40, 0});
        e.AdvanceTime(0.01f);
        // The mesh is drawn relative to the emitter's transform, so a particle left behind in the
        // world has to move by -100 in local terms when the object moves by +100: -1 becomes -101.
        const float want = space == ParticleSimulationSpace::World ? -101 : -1;
        EXPECT_NEAR(e.vertices()[0].x, want, 1e-3);
        EXPECT_EQ(e.bounds().center, (Vector3{130, 40, 0}));
        engine.DestroyImmediate(go);
    }
}

TEST_F(Particle2DTest, RadialEmitterAlwaysSimulatesLocally) {
    GameObject* go = engine.CreateObject("fx");
    auto c = Steady(100, 100);
    c->emitterType = EmitterType::RADIAL;
    // With a radius of 0 the particle sits on the emitter itself, and its left edge stays at -1.
    // World simulation would show -101 after the move.
    c->maxRadius = 0;
    Particle2D e;
    e.Init(go->transform());
    e.SetParticle2DConfigVO(c);
    e.AdvanceTime(0.1f);
    go->transform()->SetPosition({100, 0, 0});
    e.AdvanceTime(0.01f);
    EXPECT_NEAR(e.vertices()[0].x, -1, 1e-4);
}

TEST_F(Particle2DTest, WorldSpaceBirthHonoursTheEmitterOffset) {
    // The emitter point is a local offset in both spaces.
    GameObject* go = engine.CreateObject("fx");
    go->transform()->SetPosition({30, 0, 0});
    for (auto space : {ParticleSimulationSpace::World, ParticleSimulationSpace::Local}) {
        Particle2D e;
        e.simulationSpace = space;
        e.Init(go->transform());
        e.SetParticle2DConfigVO(Steady(100, 100));
        // The offset is set after configuring because it belongs to the emitter, not the record.
        // If it were taken as a world position, the world case would give 8 - 30 - 1 = -23 instead
        // of 7.
        e.emitterX = 8;
        e.AdvanceTime(0.1f);
        EXPECT_NEAR(e.vertices()[0].x, 8 - 1, 1e-4);
    }
}

TEST_F(Particle2DTest, CompletionMayConfigureASmallerEffect) {
    Particle2D e;
    e.Init(nullptr);
    e.SetParticle2DConfigVO(Steady(100, 0.1f));
    auto small = Steady(2, 100);
    // The callback runs inside AdvanceTime and shrinks the arrays from 100 slots to 2. Whatever
    // the frame still does afterwards must use the new sizes, not a count or pointer taken before
    // the call.
    e.OnComplete += [&] {  // emits again at once, from a pool of two
        e.SetParticle2DConfigVO(small);
        // The small effect alone would give 2 / 100 births a second, too few to show in three
        // frames.
        e.emissionRate = 1000;
    };
    e.AdvanceTime(0.1f);
    e.Stop();
    for (int i = 0; i < 3; ++i) e.AdvanceTime(0.1f);
    EXPECT_EQ(e.capacity(), 2);
    EXPECT_GT(e.numParticles(), 0);
    EXPECT_LE(e.numParticles(), 2);
}

TEST_F(Particle2DTest, PopulateAndPrewarm) {
    Particle2D e;
    e.Init(nullptr);
    e.SetParticle2DConfigVO(Steady(10, 4, 10));
    e.Populate(6);
    EXPECT_EQ(e.numParticles(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_GE(e.particle(i).currentTime, 0);
        EXPECT_LE(e.particle(i).currentTime, 4);
        // A populated particle gets an age within its life and is moved to match it: at age 3 it
        // stands at x = 30.
        EXPECT_NEAR(e.particle(i).x, 10 * e.particle(i).currentTime, 1e-3);
    }
    e.Populate(100);  // only what fits
    EXPECT_EQ(e.numParticles(), 10);
    e.Populate(-3);  // never takes particles away
    EXPECT_EQ(e.numParticles(), 10);

    Particle2D warm;
    warm.Init(nullptr);
    warm.SetParticle2DConfigVO(Steady(100, 2), /*prewarm*/ true);
    EXPECT_NEAR(warm.numParticles(), 100, 1);  // two seconds' worth at 50 per second
    EXPECT_FALSE(warm.isOver());
}

TEST_F(Particle2DTest, SameSeedSameFrames) {
    auto run = [](uint64_t seed) {
        Particle2D e;
        // The seed is set before the emitter is configured, so draws made at any later stage are
        // repeatable too.
        e.random.Seed(seed);
        e.Init(nullptr);
        // The default record is used for its variances; with the steady effect, different seeds
        // would give equal frames.
        e.SetParticle2DConfigVO(std::make_shared<Particle2DConfig>());
        for (int i = 0; i < 30; ++i) e.AdvanceTime(1.0f / 30);
        std::vector<float> xs;
        for (const Vector3& v : e.vertices()) xs.push_back(v.x);
        return xs;
    };
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
    // Emitters made on an engine follow its seed.
    auto first = [&] {
        Particle2D e;
        return e.random.Value();
    };
    ParticleRandom::SetEngineSeed(99);
    float a = first();
    // Making an emitter uses up part of the engine-wide sequence, so the seed is set again before
    // the second one.
    ParticleRandom::SetEngineSeed(99);
    EXPECT_EQ(first(), a);
}

TEST_F(Particle2DTest, DestroyFromCompletionEndsTheFrameSafely) {
    Particle2D e;
    e.Init(nullptr);
    e.SetParticle2DConfigVO(Steady(4, 0.1f));
    // The emitter loses its record and arrays in the middle of its own AdvanceTime, so the rest of
    // that frame has to notice this before touching them.
    e.OnComplete += [&] { e.Destroy(); };
    e.AdvanceTime(0.1f);
    e.Stop();
    for (int i = 0; i < 5; ++i) e.AdvanceTime(0.1f);
    EXPECT_EQ(e.config(), nullptr);
    EXPECT_TRUE(e.vertices().empty());
    e.AdvanceTime(0.1f);  // a destroyed emitter does nothing
    e.Populate(3);
    EXPECT_EQ(e.numParticles(), 0);
}

TEST(GradientTest, BlendsKeysAndHoldsTheEnds) {
    Gradient g;
    EXPECT_EQ(g.Evaluate(0.3f), Color::White());
    // The colour keys are given out of order on purpose. Alpha comes from the alpha keys alone:
    // the single key holds 0 everywhere, although both colour keys carry 1.
    g.SetKeys({{{1, 0, 0, 1}, 0.8f}, {{0, 0, 1, 1}, 0.2f}}, {{0, 0.5f}});
    EXPECT_EQ(g.Evaluate(0), (Color{0, 0, 1, 0}));
    EXPECT_EQ(g.Evaluate(1), (Color{1, 0, 0, 0}));
    // 0.5 lies halfway between the keys at 0.2 and 0.8, so red and blue mix equally.
    Color mid = g.Evaluate(0.5f);
    EXPECT_FLOAT_EQ(mid.r, 0.5f);
    EXPECT_FLOAT_EQ(mid.b, 0.5f);
    g.mode = GradientMode::Fixed;
    // In fixed mode nothing is blended: between two keys the later one counts, here the red one at
    // 0.8.
    EXPECT_EQ(g.Evaluate(0.5f), (Color{1, 0, 0, 0}));
}

TEST(ParticleMathTest, SineCosineAndColourRoundingMatchTheLibrary) {
    // Within one unit in the last place of the library's value.
    auto near = [](float mine, float lib) {
        // Sines and cosines stay within -1 and 1, so 2 and -2 merely name the directions in which
        // the neighbouring float is taken.
        return mine == lib || mine == std::nextafter(lib, 2.0f) || mine == std::nextafter(lib, -2.0f);
    };
    for (float a = -2000; a < 2000; a += 0.0137f) {
        float s, c;
        particle_math::SinCos(a, s, c);
        ASSERT_TRUE(near(s, std::sin(a))) << a;
        ASSERT_TRUE(near(c, std::cos(a))) << a;
    }
    // For angles this large the test asks for exact equality, not for a neighbouring value.
    for (float a : {1e6f, -3e7f, 1e30f}) {
        float s, c;
        particle_math::SinCos(a, s, c);
        EXPECT_EQ(s, std::sin(a));
        EXPECT_EQ(c, std::cos(a));
    }
    // The range runs from -0.1 to 1.1 so that values clamped at both ends are covered as well.
    for (int i = -100; i <= 1100; ++i) {
        const float c = static_cast<float>(i) / 1000.0f;
        const float clamped = std::clamp(c, 0.0f, 1.0f);
        // lrint follows the current rounding mode, by default to nearest with halves to even,
        // which a cast after adding 0.5 would not match.
        const uint8_t want = static_cast<uint8_t>(std::lrint(clamped * 255.0f));
        ASSERT_EQ(particle_math::To8Bit(c), want) << c;
        // The four-channel version has to agree with the single one in each channel; 0.5 is the
        // halfway case 127.5, which goes to 128.
        const particle_math::Float4 four = {c, 1 - c, 0.5f, c * 0.5f};
        const Color32 got = particle_math::To8Bit(four);
        ASSERT_EQ(got.r, want) << c;
        ASSERT_EQ(got.g, particle_math::To8Bit(1 - c)) << c;
        ASSERT_EQ(got.b, 128);
        ASSERT_EQ(got.a, particle_math::To8Bit(c * 0.5f)) << c;
    }
    // NaN has to become 0. It fails every ordered comparison, so the order in which the clamp
    // compares its operands decides the result.
    const particle_math::Float4 odd = {std::nanf(""), -1e30f, 1e30f, 2.5f / 255.0f};
    EXPECT_EQ(particle_math::To8Bit(odd), (Color32{0, 0, 255, 2}));
    EXPECT_EQ(particle_math::To8Bit(std::nanf("")), 0);
}
