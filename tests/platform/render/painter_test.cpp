// The canvas painter on llvmpipe: stamps, vector strokes, canvas states, copies.
#include "vorn/gamekit/painter.h"

#include "render_fixture.h"
#include "vorn/core/log.h"
#include "vorn/gamekit/paint3d.h"
#include "vorn/gamekit/render_texture_painter.h"
#include "vorn/gfx/camera.h"
#include "vorn/gfx/mesh.h"
#include "vorn/physics/mesh_collider.h"

using namespace vorn;
using namespace vorn::test;

namespace {

struct PainterTest : RenderTest {
    Painter* painter = nullptr;
    std::shared_ptr<Texture2D> pen;

    void SetUp() override {
        RenderTest::SetUp();
        Log::SetConsoleEnabled(false);
        GameObject* go = engine->CreateObject("canvas");
        painter = go->AddComponent<Painter>();
        painter->paintType = PaintType::DrawLine;
        painter->useVectorGraphic = false;
        painter->m_penColor = {1, 0, 0, 1};
        pen = Solid(32, 32, {255, 255, 255, 255});
        painter->penMat = std::make_shared<Material>("Vorn/Pen");
        painter->penMat->SetMainTexture(pen);
        painter->canvasMat = std::make_shared<Material>("Vorn/Canvas");
    }
    // The local point that maps to canvas pixel (px, py), py from the top.
    Vector3 At(float px, float py) const {
        float w = static_cast<float>(painter->renderTexWidth()), h = static_cast<float>(painter->renderTexHeight());
        return {(px - w / 2) / 100, (h / 2 - py) / 100, 0};
    }
    // Canvas pixel (px, py from the top).
    Rgba Canvas(int px, int py) {
        auto shot = ReadBack(painter->renderTexture().get());
        return PixelAt(*shot, px, shot->height() - 1 - py);
    }
    void Stroke(std::initializer_list<Vector3> points, bool outside = false) {
        for (Vector3 p : points) painter->Drawing(p, nullptr, painter->renderTexture().get(), outside, true);
        painter->EndDraw();
    }
};

}  // namespace

TEST_F(PainterTest, ATapDrawsNothingButAClickStampsOnce) {
    painter->Init();
    Stroke({At(100, 100)});
    EXPECT_TRUE(Near(Canvas(100, 100), {0, 0, 0, 0}, 0));
    EXPECT_EQ(painter->stampCount(), 0);
    painter->ClickDraw(At(100, 100), nullptr, nullptr, 1, nullptr, nullptr, true);
    EXPECT_EQ(painter->stampCount(), 1);
    EXPECT_TRUE(Near(Canvas(100, 100), {255, 0, 0, 255}, 1));
    EXPECT_TRUE(Near(Canvas(100 + 14, 100 - 14), {255, 0, 0, 255}, 1));  // inside the 32 x 32 stamp
    EXPECT_TRUE(Near(Canvas(100 + 18, 100), {0, 0, 0, 0}, 0));           // outside it

    // A texture coordinate of 1.0 is off the canvas: nothing is stamped.
    painter->ClickDraw({1.28f, 0, 0}, nullptr, nullptr, 1, nullptr, nullptr, true);  // u = 1.0
    EXPECT_EQ(painter->stampCount(), 1);
}

TEST_F(PainterTest, StampsAlongASegmentAndTheStrictOverlapRule) {
    painter->Init();
    Stroke({At(50, 50), At(60, 50)});  // step 0.02 x 32 = 0.64: stamps at 0, 0.64, ..., 9.6
    EXPECT_EQ(painter->stampCount(), 16);
    EXPECT_TRUE(Near(Canvas(55, 50), {255, 0, 0, 255}, 1));

    // A stroke entirely outside: stamps whose rectangle only touches the edge are dropped.
    int64_t before = painter->stampCount();
    Stroke({At(-16, 100), At(-16, 120)});  // rectangles x -32..0: touching x = 0 is no overlap
    EXPECT_EQ(painter->stampCount(), before);
    Stroke({At(-16, 100), At(-16, 120)}, true);  // drawOutside
    EXPECT_GT(painter->stampCount(), before);
}

TEST_F(PainterTest, VectorStrokesTestOnlyTheCurrentPointsSquare) {
    painter->useVectorGraphic = true;  // radius 16
    painter->Init();
    // From far outside to a point whose square (c - r, side r) overlaps the canvas.
    Stroke({At(-500, 100), At(10, 100)});
    EXPECT_TRUE(Near(Canvas(5, 100), {255, 0, 0, 255}, 1));
    EXPECT_TRUE(Near(Canvas(10, 100 + 10), {255, 0, 0, 255}, 1));  // the round cap
    // Ending where the square (x - 16 .. x) lies beyond the right edge: nothing.
    painter->ResetCanvas();
    Stroke({At(100, 30), At(256 + 16, 30)});
    EXPECT_TRUE(Near(Canvas(200, 30), {0, 0, 0, 0}, 0));
}

TEST_F(PainterTest, EraseStateResetColoursAndTheColourCycle) {
    painter->SetIsErase(true);
    EXPECT_FALSE(painter->penMat->HasFloat("_BlendSrc"));  // before Init only the flag is kept
    painter->Init();
    EXPECT_EQ(painter->penMat->GetFloat("_BlendSrc"), 0);
    EXPECT_EQ(painter->penMat->GetFloat("_BlendDst"), 10);
    EXPECT_EQ(painter->penMat->GetFloat("_FactorA"), 0);
    EXPECT_TRUE(Near(Canvas(10, 10), {255, 255, 255, 255}, 0));  // erase: the opaque canvas colour
    painter->SetIsErase(false);
    EXPECT_EQ(painter->penMat->GetFloat("_BlendSrc"), 5);
    EXPECT_EQ(painter->penMat->GetFloat("_FactorA"), 1);
    painter->ResetCanvas();
    EXPECT_TRUE(Near(Canvas(10, 10), {0, 0, 0, 0}, 0));  // lines: transparent black

    painter->paintType = PaintType::DrawColorfulLine;
    painter->paintColorful = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    painter->m_penColor = {1, 0, 0, 1};
    engine->Step();  // a frame, so deltaTime is one step
    Stroke({At(10, 10), At(20, 10)});
    EXPECT_GT(painter->penColor().g, 0);  // towards green first
    EXPECT_EQ(painter->penColor().b, 0);

    // Fewer than two colours: the pen keeps its colour.
    painter->paintColorful = {{0, 0, 1, 1}};
    Color kept = painter->penColor();
    Stroke({At(10, 10), At(20, 10)});
    EXPECT_EQ(painter->penColor(), kept);
}

TEST_F(PainterTest, CopyBetweenCanvasesCoversTheWholeTarget) {
    painter->Init();
    auto small = RenderTexture::Create(256, 256);
    auto big = RenderTexture::Create(512, 512);
    RenderTexture::SetActive(small.get());
    GL::Clear(true, true, {0, 1, 0, 1});
    RenderTexture::SetActive(nullptr);
    auto copy = std::make_shared<Material>("Unlit/Texture");
    copy->SetFloat("_BlendSrc", 1);
    copy->SetFloat("_BlendDst", 0);
    painter->DrawRT2OtherRT(small.get(), big.get(), copy.get());
    auto shot = ReadBack(big.get());
    for (auto [x, y] : {std::pair{0, 0}, {511, 511}, {300, 400}, {511, 0}})
        EXPECT_TRUE(Near(PixelAt(*shot, x, y), {0, 255, 0, 255}, 0)) << x << "," << y;
}

TEST_F(PainterTest, RayCastsThroughMeshCollidersGiveTextureCoordinatesAndSkipUnlistedOnes) {
    GameObject* camGo = engine->CreateObject("Main Camera");
    camGo->transform()->SetLocalPosition({0, 0, -10});
    auto* cam = camGo->AddComponent<Camera>();
    cam->orthographicSize = 2.4f;  // 64 x 48 screen: ten pixels a unit
    // The painter's quad (2.56 x 2.56 units) with a collider, and a second collider in front.
    painter->gameObject()->AddComponent<MeshFilter>();
    auto* col = painter->gameObject()->AddComponent<MeshCollider>();
    painter->gameObject()->AddComponent<ResizePainterQuad>();
    engine->Step();
    ASSERT_TRUE(col->sharedMesh);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(cam->ScreenPointToRay({32, 24, 0}), hit));
    EXPECT_EQ(hit.collider, col);
    EXPECT_NEAR(hit.textureCoord.x, 0.5f, 0.02f);
    EXPECT_NEAR(hit.textureCoord.y, 0.5f, 0.02f);

    painter->m_colliders = {Ref<MeshCollider>(col)};
    painter->Init();
    GameObject* blocker = engine->CreateObject("blocker");
    blocker->transform()->SetLocalPosition({1, 0, -1});
    auto* other = blocker->AddComponent<MeshCollider>();
    other->sharedMesh = col->sharedMesh;
    // First sample on the painter, then one over the blocker (skipped), then on the painter again.
    painter->Drawing({22, 24, 0}, cam, painter->renderTexture().get());
    EXPECT_TRUE(painter->isDrawing());
    painter->Drawing({40, 24, 0}, cam, painter->renderTexture().get());
    EXPECT_TRUE(painter->isDrawing());  // skipped, the stroke goes on
    // A ray that hits nothing ends the stroke.
    painter->Drawing({0, 0, 0}, cam, painter->renderTexture().get());
    EXPECT_FALSE(painter->isDrawing());
}

TEST_F(PainterTest, MaskedPainterSizesItselfFromTheSourceAndOwnsItsQuad) {
    GameObject* go = engine->CreateObject("masked");
    auto* p = go->AddComponent<RenderTexturePainter>();
    p->m_sourceTex = Solid(300, 200, {0, 0, 255, 255});
    p->m_paintShader = "Vorn/Pen";
    p->m_scribbleShader = "Vorn/ScribbleCanvas";
    p->SetCanvasWidth(1);  // below 2: ignored
    EXPECT_EQ(p->canvasWidth(), 512);
    p->Init();
    EXPECT_EQ(p->renderTexture()->width(), 300);
    EXPECT_EQ(p->renderTexture()->height(), 200);
    const Bounds b = go->GetComponent<MeshFilter>()->mesh->bounds();
    EXPECT_FLOAT_EQ(b.size().x, 3);
    EXPECT_FLOAT_EQ(b.size().y, 2);
    EXPECT_EQ(p->penMat()->GetFloat("_BlendDst"), 1);  // scribble: the pen adds
    EXPECT_EQ(p->canvasAlpha(), 0);
    auto shot = ReadBack(p->renderTexture().get());
    EXPECT_EQ(PixelAt(*shot, 10, 10).a, 0);  // starts fully transparent
    p->SetCanvasAlpha(0.5f);
    EXPECT_EQ(p->canvasMat()->GetFloat("_Alpha"), 0.5f);
    p->Dispose();
    EXPECT_FALSE(p->isInited());
    EXPECT_EQ(p->renderTexture(), nullptr);

    auto* eraser = engine->CreateObject("eraser")->AddComponent<RenderTexturePainter>();
    eraser->useSourceTexSize = false;
    eraser->SetIsErase(true);
    eraser->Init();
    shot = ReadBack(eraser->renderTexture().get());
    EXPECT_TRUE(Near(PixelAt(*shot, 10, 10), {255, 255, 255, 255}, 0));  // erase: opaque canvas colour
}

TEST_F(PainterTest, MeshPainterOverlayBlendAndTargetsThatAreNotRenderTextures) {
    GameObject* go = engine->CreateObject("mesh painter");
    go->AddComponent<MeshCollider>();
    auto* p = go->AddComponent<Paint3D>();
    p->paintType = Paint3D::PaintType::Scribble;
    p->m_sourceTex = Solid(8, 8, {255, 255, 255, 255});
    p->penMat = std::make_shared<Material>("Vorn/Pen");
    p->canvasMat = std::make_shared<Material>("Vorn/Canvas");
    p->canvasMat2 = std::make_shared<Material>("Vorn/ScribbleCanvas");
    p->Init();
    EXPECT_EQ(p->penMat->GetFloat("_BlendSrc"), 5);  // overlay: alpha blending whatever the type
    EXPECT_EQ(p->penMat->GetFloat("_BlendDst"), 10);
    EXPECT_FALSE(p->penMat->HasFloat("_FactorA"));

    auto plain = std::make_shared<Material>("Vorn/Canvas");
    plain->SetTexture("_RenderTex", Solid(4, 4, {0, 0, 0, 255}));
    Camera* cam = engine->CreateObject("Main Camera")->AddComponent<Camera>();
    p->Drawing({32, 24, 0}, cam, plain.get());  // an ordinary texture: nothing happens
    EXPECT_FALSE(p->isDrawing());
}
