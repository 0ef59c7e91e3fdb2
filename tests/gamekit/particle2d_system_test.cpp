// The world particle component on the virtual clock: set-up on the first
// frame, the after-frame step, delayed play, automatic removal, enabling and
// destruction; and one drawn frame on the headless device.
#include "vorn/gamekit/particle2d_system.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/render/render_fixture.h"
#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/gfx/camera.h"

using namespace vorn;

namespace {

// Builds an effect with countable births: no variance and no speed, and maxParticles divided by
// lifespan as the rate. A life of 10 s gives 40 / 10 = 4 births per second, one in each 0.25 s
// frame. A life of 0.5 s with loop off gives an effect that is over soon after its 0.5 s duration.
std::shared_ptr<Particle2DConfig> Effect(float life, bool loop = true) {
    auto c = std::make_shared<Particle2DConfig>();
    c->maxParticles = 40;
    c->lifespan = life;
    c->lifespanVariance = 0;
    c->speed = c->speedVariance = 0;
    c->isLooop = loop;
    c->defaultDuration = 0.5f;
    return c;
}

// The virtual clock moves 0.25 s per frame, a value that floating point holds exactly, so summed
// frame times do not drift.
struct Particle2DSystemTest : ::testing::Test {
    Engine engine{EngineOptions{ClockMode::Virtual, 0.25}};
    std::shared_ptr<Texture2D> picture = Texture2D::Create(4, 4);
    std::shared_ptr<Material> material = std::make_shared<Material>("Sprites/Default");
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        material->SetMainTexture(picture);
    }
    // The component sets itself up only on the next engine step, so a test can still change its
    // fields after this returns. The engine's object carries the component; the pointer returned
    // does not own it.
    Particle2DSystem* Make(std::shared_ptr<Particle2DConfig> config, bool withMaterial = true) {
        GameObject* go = engine.CreateObject("fx");
        auto* fx = go->AddComponent<Particle2DSystem>();
        fx->configValues = std::move(config);
        if (withMaterial) fx->set_material(material);
        return fx;
    }
};

}  // namespace

TEST_F(Particle2DSystemTest, FirstFrameSetsUpTheEmitterAndItsRenderer) {
    Particle2DSystem* fx = Make(Effect(10));
    // Both values are given before the first step and must have reached the renderer after it.
    fx->set_sortingLayerName("Effects");
    fx->set_sortingOrder(7);
    EXPECT_EQ(fx->Emitter(), nullptr);  // nothing before the first frame
    engine.Step();
    Particle2D* e = fx->Emitter();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->isPlaying());
    EXPECT_EQ(fx->configValues->texture, picture);  // the material's picture, for the particle sizes
    EXPECT_EQ(fx->mainTexture(), picture.get());
    MeshRenderer* r = fx->meshRenderer();
    EXPECT_EQ(fx->meshFilter()->mesh, e->mesh());
    EXPECT_EQ(r->sharedMaterial(), material.get());
    // The picture is handed over in the renderer's property block as well, next to the shared
    // material.
    EXPECT_EQ(r->propertyBlock.GetTexture("_MainTex"), picture.get());
    EXPECT_EQ(r->sortingLayerName, "Effects");
    EXPECT_EQ(r->sortingOrder, 7);
    // Each later frame advances the effect by the frame's time: 40 / 10 s = 4 per second.
    const int before = e->numParticles();
    engine.Step();
    EXPECT_EQ(e->numParticles(), before + 1);
    // The mesh has room for all 40 particles at four corners each, 160 vertices, however few are
    // alive.
    EXPECT_EQ(e->mesh()->vertices().size(), 160u);
    // The particle does not move, so a corner away from 0 shows that it was given a size.
    EXPECT_NE(e->mesh()->vertices()[0].x, 0);
}

TEST_F(Particle2DSystemTest, WithoutMaterialOrPictureNothingHappens) {
    Particle2DSystem* bare = Make(Effect(10), /*withMaterial*/ false);
    auto noPicture = std::make_shared<Material>("Sprites/Default");
    Particle2DSystem* blank = Make(Effect(10));
    // Replaces the good material from Make by one without a picture, which also keeps the emitter
    // from being made.
    blank->set_material(noPicture);
    engine.RunFrames(3);
    EXPECT_EQ(bare->Emitter(), nullptr);
    EXPECT_EQ(blank->Emitter(), nullptr);
    // There is no emitter behind these three calls, so they must simply return.
    bare->Play();
    bare->Stop(true);
    bare->UpdateParticles();
    // A material found on the renderer is adopted.
    GameObject* go = engine.CreateObject("adopted");
    // The renderer gets its material before the particle component is added, and the component is
    // given none of its own.
    go->AddComponent<MeshRenderer>()->SetSharedMaterial(material);
    auto* fx = go->AddComponent<Particle2DSystem>();
    engine.Step();
    EXPECT_EQ(fx->material(), material);
    EXPECT_NE(fx->Emitter(), nullptr);
}

TEST_F(Particle2DSystemTest, SpeedScaleAndTint) {
    Particle2DSystem* fx = Make(Effect(10));
    fx->speedScale = 2;
    fx->color = {1, 0, 0, 1};
    engine.RunFrames(2);  // two frames of 0.25 s at double speed (the first one advances too): 4 births
    ASSERT_NE(fx->Emitter(), nullptr);
    EXPECT_EQ(fx->Emitter()->numParticles(), 4);
    // The colours are stored as bytes: a tint of 1 ends up as 255 and a tint of 0 as 0.
    EXPECT_EQ(fx->Emitter()->colors()[0].g, 0);
    EXPECT_EQ(fx->Emitter()->colors()[0].r, 255);
}

TEST_F(Particle2DSystemTest, DelayedPlayStartsAfterItsSeconds) {
    Particle2DSystem* fx = Make(Effect(10));
    fx->delayPlay = 0.6f;
    // The first frame makes the emitter even though the delay is still running; it just does not
    // play yet.
    engine.Step();
    ASSERT_NE(fx->Emitter(), nullptr);
    EXPECT_FALSE(fx->Emitter()->isPlaying());
    engine.RunFrames(2);  // 0.5 s
    EXPECT_FALSE(fx->Emitter()->isPlaying());
    EXPECT_EQ(fx->Emitter()->numParticles(), 0);
    // The 0.6 s delay ends between two frames: after 0.5 s it is still waiting, 0.75 s is past it,
    // and the second frame leaves some room.
    engine.RunFrames(2);
    EXPECT_TRUE(fx->Emitter()->isPlaying());
    // One more frame, so that the effect has played for a while and particles are born.
    engine.Step();
    EXPECT_GT(fx->Emitter()->numParticles(), 0);
}

TEST_F(Particle2DSystemTest, AutoRemoveTakesAFinishedEffectAwayButNeverALoopingOne) {
    Particle2DSystem* once = Make(Effect(0.5f, /*loop*/ false));
    once->autoRemove = true;
    Particle2DSystem* looping = Make(Effect(0.5f));
    looping->autoRemove = true;
    Ref<GameObject> onceObject = once->gameObject();
    int completed = 0;
    // The emitter does not exist before this step, so the completion handler can be attached only
    // afterwards.
    engine.Step();
    once->Emitter()->OnComplete += [&] { ++completed; };
    MeshRenderer* r = once->meshRenderer();
    bool hidden = false;
    // An effect of 0.5 s whose particles live 0.5 s is done after about 1 s, or 4 frames; the
    // limit of 12 ends the loop if it is never removed. The renderer goes away together with its
    // object, so it is read only while the Ref still holds.
    for (int i = 0; i < 12 && onceObject; ++i) {
        engine.Step();
        if (onceObject && !r->enabled()) hidden = true;
    }
    EXPECT_FALSE(onceObject);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(hidden);  // removed in the frame it became over, before it was ever hidden
    // 20 frames are 5 s, ten times the duration of the looping effect.
    engine.RunFrames(20);
    EXPECT_TRUE(looping->IsAlive());
    EXPECT_GT(looping->Emitter()->numParticles(), 0);
}

TEST_F(Particle2DSystemTest, OverEffectHidesItsRendererUntilParticlesLiveAgain) {
    Particle2DSystem* fx = Make(Effect(0.5f, /*loop*/ false));
    // 8 frames are 2 s, well past the 0.5 s of emission and the 0.5 s that the last particles
    // live.
    engine.RunFrames(8);
    MeshRenderer* r = fx->meshRenderer();
    EXPECT_TRUE(fx->Emitter()->isOver());
    EXPECT_FALSE(r->enabled());
    fx->Play();
    engine.RunFrames(2);
    EXPECT_TRUE(r->enabled());
    // Disabling the component hides the renderer; enabling shows it again.
    fx->SetEnabled(false);
    EXPECT_FALSE(r->enabled());
    fx->SetEnabled(true);
    EXPECT_TRUE(r->enabled());
}

TEST_F(Particle2DSystemTest, StopResetAndDestroy) {
    Particle2DSystem* fx = Make(Effect(10));
    engine.RunFrames(3);
    Particle2D* e = fx->Emitter();
    ASSERT_GT(e->numParticles(), 0);
    // With true, the living particles are removed at once instead of living out their time.
    fx->Stop(true);
    EXPECT_EQ(e->numParticles(), 0);
    fx->ResetParticle();
    // The emitter is reused, not replaced, so a pointer taken earlier stays valid over a reset.
    EXPECT_EQ(fx->Emitter(), e);  // the same emitter, set up again
    EXPECT_TRUE(e->isEmitting());
    engine.Step();
    EXPECT_GT(e->numParticles(), 0);
    MeshRenderer* r = fx->meshRenderer();
    // Destroys the component alone and not its game object, so the renderer is still there to be
    // looked at.
    engine.DestroyImmediate(fx);
    EXPECT_TRUE(r->sharedMaterials.empty());
    // The one remaining owner is the fixture's own pointer; a higher count would mean that the
    // renderer or the emitter still holds the material.
    EXPECT_EQ(material.use_count(), 1);  // nothing of the effect holds it any more
}

using ParticleRenderTest = vorn::test::RenderTest;

TEST_F(ParticleRenderTest, ParticlesAreDrawnWhereTheyLive) {
    Log::SetConsoleEnabled(false);
    // 64 x 48 screen, ten pixels per world unit.
    GameObject* cam = engine->CreateObject("Main Camera");
    cam->transform()->SetLocalPosition({0, 0, -10});
    auto* camera = cam->AddComponent<Camera>();
    // This is half the visible height: 4.8 world units on 48 pixels make ten pixels per unit.
    camera->orthographicSize = 2.4f;
    camera->backgroundColor = {0, 0, 0, 1};

    auto material = std::make_shared<Material>("Sprites/Default");
    // A plain white picture, so the green on the screen can only come from the particle colour.
    material->SetMainTexture(vorn::test::Solid(2, 2, {255, 255, 255, 255}));
    auto c = std::make_shared<Particle2DConfig>();
    c->maxParticles = 4;
    c->lifespan = 100;
    c->lifespanVariance = 0;
    // Without speed the particles stay on the emitter, which makes their pixels predictable.
    c->speed = c->speedVariance = 0;
    c->startSize = c->endSize = 1;  // one world unit: ten pixels
    c->startSizeVariance = c->endSizeVariance = 0;
    c->startColor = c->endColor = {0, 1, 0, 1};
    GameObject* go = engine->CreateObject("fx");
    // The screen centre is pixel (32, 24), so this lands at 32 + 15 = 47 across and 24 + 10 = 34
    // up.
    go->transform()->SetLocalPosition({1.5f, 1, 0});
    auto* fx = go->AddComponent<Particle2DSystem>();
    fx->configValues = c;
    fx->set_material(material);
    fx->simulationSpace = ParticleSimulationSpace::Local;
    engine->RunFrames(3);
    ASSERT_NE(fx->Emitter(), nullptr);
    ASSERT_GT(fx->Emitter()->numParticles(), 0);
    auto shot = CaptureScreen(*engine);
    ASSERT_TRUE(shot);
    // The emitter at (1.5, 1) is pixel (47, 34); its particles cover 42..51 x 29..38.
    EXPECT_TRUE(vorn::test::Near(vorn::test::PixelAt(*shot, 47, 34), {0, 255, 0, 255}));
    // Close to a corner of the square, so the particle's size is checked and not only its centre.
    EXPECT_TRUE(vorn::test::Near(vorn::test::PixelAt(*shot, 43, 30), {0, 255, 0, 255}));
    EXPECT_TRUE(vorn::test::Near(vorn::test::PixelAt(*shot, 55, 34), {0, 0, 0, 255}));
    // The world origin, which would be green if the object's position were ignored. The points
    // before and after it lie just outside the square, 4 pixels to the right and 3 below.
    EXPECT_TRUE(vorn::test::Near(vorn::test::PixelAt(*shot, 32, 24), {0, 0, 0, 255}));
    EXPECT_TRUE(vorn::test::Near(vorn::test::PixelAt(*shot, 47, 26), {0, 0, 0, 255}));
}
