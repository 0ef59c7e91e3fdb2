// Paint progress: check points from a picture, sweeps, stamps and their undo.
#include "vorn/gamekit/paint_progress.h"

#include "render_fixture.h"
#include "vorn/core/log.h"
#include "vorn/gamekit/painter.h"
#include "vorn/gfx/camera.h"

using namespace vorn;
using namespace vorn::test;

namespace {

struct ProgressTest : RenderTest {
    Camera* cam = nullptr;
    Painter* painter = nullptr;
    PainterProgressChecker* checker = nullptr;
    std::shared_ptr<Texture2D> pen = Solid(32, 32, {255, 255, 255, 255});

    void SetUp() override {
        RenderTest::SetUp();
        Log::SetConsoleEnabled(false);
        GameObject* camGo = engine->CreateObject("Main Camera");
        camGo->transform()->SetLocalPosition({0, 0, -10});
        cam = camGo->AddComponent<Camera>();
        cam->orthographicSize = 2.4f;  // 64 x 48 screen: ten pixels a world unit, (32, 24) at the origin
        GameObject* go = engine->CreateObject("picture");
        painter = go->AddComponent<Painter>();
        painter->penMat = std::make_shared<Material>("Vorn/Pen");
        painter->penMat->SetMainTexture(pen);
        checker = go->AddComponent<PainterProgressChecker>();
        engine->Step();
    }
    // The screen point over local point (x, y).
    static Vector3 Screen(float x, float y) { return {32 + x * 10, 24 + y * 10, 10}; }
};

}  // namespace

TEST_F(ProgressTest, CheckPointsOnAGridOfTheOpaquePixels) {
    auto picture = Solid(100, 100, {0, 0, 0, 255});
    checker->SetDataByTexture(*picture, *pen, 1);
    ASSERT_EQ(checker->totalCount(), 169);  // columns and rows 0, 8, ..., 96
    EXPECT_EQ(checker->checkData->gridSize, (Vector2{8, 8}));
    EXPECT_EQ(checker->checkData->checkPoints.front(), (Vector2{-0.5f, -0.5f}));
    EXPECT_FLOAT_EQ(checker->Progress(), 0);

    auto faint = Solid(100, 100, {0, 0, 0, 10});  // alpha 10 is not above minAlpha 10
    checker->SetDataByTexture(*faint, *pen, 1);
    EXPECT_EQ(checker->totalCount(), 0);
    EXPECT_FLOAT_EQ(checker->Progress(), 1);  // nothing to paint counts as done
}

TEST_F(ProgressTest, SweepsCoverAlongTheStrokeAndStampsCanBeUndone) {
    checker->SetDataByTexture(*Solid(100, 100, {0, 0, 0, 255}), *pen, 1);
    // r = 0.75 x 0.16 = 0.12 local units.
    checker->Drawing(Screen(0, 0), cam);
    EXPECT_FLOAT_EQ(checker->Progress(), 0);  // a tap alone covers nothing
    checker->ClickDraw(Screen(0, 0), cam);
    float stamped = checker->Progress();
    EXPECT_GT(stamped, 0);
    EXPECT_TRUE(checker->CheckPosValid(Screen(0, 0), cam, true));
    checker->ClickDraw(Screen(0, 0), cam, true);
    EXPECT_FLOAT_EQ(checker->Progress(), 0);  // the undo puts the points back

    checker->Drawing(Screen(-0.5f, 0), cam);
    checker->EndDraw();
    checker->Drawing(Screen(-0.5f, 0), cam);
    checker->Drawing(Screen(0.5f, 0), cam);  // a sweep across the middle row
    float swept = checker->Progress();
    EXPECT_GT(swept, stamped);
    EXPECT_FALSE(checker->CheckPosValid(Screen(0, 0), cam));
    checker->ClickDraw(Screen(0, 0), cam, true);
    EXPECT_FLOAT_EQ(checker->Progress(), swept);  // a stroke cannot be undone by a reverse stamp
}

TEST_F(ProgressTest, SharedCheckDataWithoutResetCarriesOver) {
    checker->SetDataByTexture(*Solid(100, 100, {0, 0, 0, 255}), *pen, 1);
    checker->canResetData = false;
    checker->Reset();
    checker->ClickDraw(Screen(0, 0), cam);
    size_t left = checker->remaining();
    ASSERT_LT(left, 169u);
    auto* second = engine->CreateObject("second")->AddComponent<PainterProgressChecker>();
    second->canResetData = false;
    second->checkData = checker->checkData;
    engine->Step();  // its first frame resets from the shared data
    EXPECT_EQ(second->remaining(), left);
}
