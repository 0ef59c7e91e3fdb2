// The UI particle graphic: set-up on the first frame, the graphic's colour as
// tint, the mesh handed to the canvas and taken away while the effect is over.
#include "vorn/gamekit/particle2d_ugui.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/render/render_fixture.h"
#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/ui/canvas.h"

using namespace vorn;

namespace {

struct Particle2DUGUITest : ::testing::Test {
    Engine engine{EngineOptions{ClockMode::Virtual, 0.25}};
    std::shared_ptr<Material> material = std::make_shared<Material>("UI/Default");
    GameObject* canvas = nullptr;
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        material->SetMainTexture(Texture2D::Create(8, 8));
        canvas = engine.CreateObject("Canvas", nullptr, true);
        canvas->AddComponent<Canvas>();
    }
    Particle2DUGUI* Make(bool loop, bool withMaterial = true) {
        GameObject* go = engine.CreateObject("fx", canvas->transform(), true);
        auto* fx = go->AddComponent<Particle2DUGUI>();
        auto c = fx->configValues;
        c->maxParticles = 20;
        c->lifespan = 0.5f;
        c->lifespanVariance = 0;
        c->isLooop = loop;
        c->defaultDuration = 0.5f;
        if (withMaterial) fx->material = material;
        return fx;
    }
};

}  // namespace

TEST_F(Particle2DUGUITest, HandsTheEmitterMeshToTheCanvasWhileParticlesLive) {
    Particle2DUGUI* fx = Make(/*loop*/ false);
    fx->color = {0, 0, 1, 1};
    fx->configValues->startColor = fx->configValues->endColor = {1, 1, 1, 1};
    EXPECT_TRUE(fx->raycastTarget);
    engine.Step();
    EXPECT_FALSE(fx->raycastTarget);
    ASSERT_NE(fx->Emitter(), nullptr);
    EXPECT_EQ(fx->configValues->texture.get(), material->mainTexture());
    EXPECT_EQ(fx->canvasMesh(), fx->Emitter()->mesh());
    ASSERT_GT(fx->Emitter()->numParticles(), 0);
    EXPECT_EQ(fx->Emitter()->colors()[0].r, 0);  // the graphic's colour tints
    EXPECT_EQ(fx->Emitter()->colors()[0].b, 255);
    const int live = fx->Emitter()->numParticles();
    fx->Rebuild();  // the canvas's rebuild does not advance the effect again
    EXPECT_EQ(fx->Emitter()->numParticles(), live);
    engine.RunFrames(6);
    EXPECT_TRUE(fx->Emitter()->isOver());
    EXPECT_EQ(fx->canvasMesh(), nullptr);
    fx->Play();
    engine.Step();
    EXPECT_EQ(fx->canvasMesh(), fx->Emitter()->mesh());
    fx->Stop(true);  // the emptied mesh goes to the canvas at once
    EXPECT_EQ(fx->canvasMesh(), fx->Emitter()->mesh());
    EXPECT_EQ(fx->Emitter()->numParticles(), 0);
}

TEST_F(Particle2DUGUITest, WithoutMaterialNothingAndAutoRemoveOfAFinishedEffect) {
    Particle2DUGUI* bare = Make(false, /*withMaterial*/ false);
    Particle2DUGUI* once = Make(false);
    once->autoRemove = true;
    Particle2DUGUI* looping = Make(true);
    looping->autoRemove = true;
    Ref<GameObject> onceObject = once->gameObject();
    engine.RunFrames(10);
    EXPECT_EQ(bare->Emitter(), nullptr);
    bare->Rebuild();
    EXPECT_EQ(bare->canvasMesh(), nullptr);
    EXPECT_FALSE(onceObject);
    EXPECT_TRUE(looping->IsAlive());
    EXPECT_NE(looping->canvasMesh(), nullptr);
    engine.DestroyImmediate(looping);
    EXPECT_EQ(material.use_count(), 1);
}

using UiParticleRenderTest = vorn::test::RenderTest;

TEST_F(UiParticleRenderTest, ParticlesAreDrawnOnTheCanvas) {
    Log::SetConsoleEnabled(false);
    GameObject* canvas = engine->CreateObject("Canvas", nullptr, true);
    canvas->AddComponent<Canvas>();
    // An overlay canvas over the 64 x 48 screen: the graphic at (-12, 8) from the centre is pixel (20, 32).
    GameObject* go = engine->CreateObject("fx", canvas->transform(), true);
    go->rectTransform()->SetLocalPosition({-12, 8, 0});
    auto* fx = go->AddComponent<Particle2DUGUI>();
    fx->material = std::make_shared<Material>("UI/Default");
    fx->material->SetMainTexture(vorn::test::Solid(2, 2, {255, 255, 255, 255}));
    fx->color = {1, 0, 1, 1};
    // Local: the overlay canvas is laid out over the screen after the first births.
    fx->simulationSpace = ParticleSimulationSpace::Local;
    auto c = fx->configValues;
    c->maxParticles = 4;
    c->lifespan = 100;
    c->lifespanVariance = 0;
    c->speed = c->speedVariance = 0;
    c->startSize = c->endSize = 10;  // pixels
    c->startSizeVariance = c->endSizeVariance = 0;
    c->startColor = c->endColor = {1, 1, 1, 1};
    engine->RunFrames(3);
    ASSERT_NE(fx->Emitter(), nullptr);
    ASSERT_GT(fx->Emitter()->numParticles(), 0);
    auto shot = CaptureScreen(*engine);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(vorn::test::Near(vorn::test::PixelAt(*shot, 20, 32), {255, 0, 255, 255}));  // tinted magenta
    EXPECT_TRUE(vorn::test::Near(vorn::test::PixelAt(*shot, 17, 29), {255, 0, 255, 255}));
    EXPECT_TRUE(vorn::test::Near(vorn::test::PixelAt(*shot, 28, 32), {0, 0, 0, 255}));
    EXPECT_TRUE(vorn::test::Near(vorn::test::PixelAt(*shot, 44, 16), {0, 0, 0, 255}));
    // Once the effect is cleared and over, nothing is drawn.
    fx->Stop(true);
    engine->RunFrames(2);
    shot = CaptureScreen(*engine);
    EXPECT_TRUE(vorn::test::Near(vorn::test::PixelAt(*shot, 20, 32), {0, 0, 0, 255}));
}
