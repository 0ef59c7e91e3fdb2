// The UI particle graphic: set-up on the first frame, the graphic's colour as
// tint, the mesh handed to the canvas and taken away while the effect is over.
#include <gtest/gtest.h>

#include <memory>

#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/gamekit/particle2d_ugui.h"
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
