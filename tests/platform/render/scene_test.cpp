// Scene drawing in the draw phase: cameras, meshes, sprites, layers, sorting, batching.
#include "render_fixture.h"
#include "vorn/gfx/camera.h"
#include "vorn/gfx/mesh.h"
#include "vorn/gfx/sprite_renderer.h"

using namespace vorn;
using namespace vorn::test;

namespace {

// A 64 x 48 screen; an orthographic camera of size 2.4 at z = -10 shows
// x -3.2..3.2 and y -2.4..2.4: ten pixels per world unit.
Camera* MakeCamera(Engine& e, Color background = {0, 0, 0, 1}) {
    GameObject* go = e.CreateObject("Main Camera");
    go->transform()->SetLocalPosition({0, 0, -10});
    auto* cam = go->AddComponent<Camera>();
    cam->orthographicSize = 2.4f;
    cam->backgroundColor = background;
    return cam;
}

std::shared_ptr<Mesh> Quad(float x0, float y0, float x1, float y1, Color32 c) {
    auto m = std::make_shared<Mesh>();
    m->SetVertices({{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}});
    m->SetColors32({c, c, c, c});
    m->SetTriangles({0, 1, 2, 2, 3, 0});
    return m;
}

std::shared_ptr<Sprite> SolidSprite(Rgba c, float ppu = 10) {
    return Sprite::Create(Solid(10, 10, c), {0, 0, 10, 10}, {0.5f, 0.5f}, ppu);
}

}  // namespace

TEST_F(RenderTest, MeshWithSubMeshesDrawsThroughTheCameraInTheDrawPhase) {
    MakeCamera(*engine, {0, 0, 1, 1});
    GameObject* go = engine->CreateObject("mesh");
    auto mesh = Quad(-1, -1, 1, 1, {255, 255, 255, 255});
    // A second sub-mesh: the right half again, drawn with the second material.
    const Color32 r{255, 0, 0, 255}, g{0, 255, 0, 255};
    mesh->SetVertices({{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {0, -1, 0}, {0, 1, 0}, {1, 1, 0}, {1, -1, 0}});
    mesh->SetColors32({r, r, r, r, g, g, g, g});
    mesh->SetTriangles({4, 5, 6, 6, 7, 4}, 1);
    go->AddComponent<MeshFilter>()->mesh = mesh;
    auto* mr = go->AddComponent<MeshRenderer>();
    mr->sharedMaterials = {std::make_shared<Material>("Unlit/VertexColor"),
                           std::make_shared<Material>("Unlit/VertexColor")};
    engine->Step();
    auto shot = CaptureScreen(*engine);
    EXPECT_TRUE(Near(PixelAt(*shot, 27, 24), {255, 0, 0, 255}, 0));  // left half: sub-mesh 0
    EXPECT_TRUE(Near(PixelAt(*shot, 37, 24), {0, 255, 0, 255}, 0));  // right half: sub-mesh 1 on top
    EXPECT_TRUE(Near(PixelAt(*shot, 5, 5), {0, 0, 255, 255}, 0));    // background
    // Edges at pixel centres: x -1..1 is pixels 22..41.
    EXPECT_TRUE(Near(PixelAt(*shot, 21, 24), {0, 0, 255, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 22, 24), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 41, 24), {0, 255, 0, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 42, 24), {0, 0, 255, 255}, 0));

    // Refilled with the same sizes, the arrays keep their storage.
    const Vector3* before = mesh->vertices().data();
    mesh->SetVertices({{-3, -1, 0}, {-3, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    EXPECT_EQ(mesh->vertices().data(), before);
    engine->Step();
    shot = CaptureScreen(*engine);
    EXPECT_TRUE(Near(PixelAt(*shot, 5, 24), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 37, 24), {0, 0, 255, 255}, 0));
}

TEST_F(RenderTest, SpritesSortByOrderAndCamerasSkipLayersOutsideTheirMask) {
    Camera* cam = MakeCamera(*engine);
    auto red = SolidSprite({255, 0, 0, 255}), green = SolidSprite({0, 255, 0, 255});
    GameObject* a = engine->CreateObject("a");
    auto* ra = a->AddComponent<SpriteRenderer>();
    ra->sprite = red.get();
    ra->sortingOrder = 5;
    GameObject* b = engine->CreateObject("b");  // later in the hierarchy, lower order
    b->transform()->SetLocalPosition({0.5f, 0, 0});
    auto* rb = b->AddComponent<SpriteRenderer>();
    rb->sprite = green.get();
    engine->Step();
    auto shot = CaptureScreen(*engine);
    EXPECT_TRUE(Near(PixelAt(*shot, 34, 24), {255, 0, 0, 255}, 0));  // overlap: order 5 on top
    EXPECT_TRUE(Near(PixelAt(*shot, 38, 24), {0, 255, 0, 255}, 0));

    a->layer = 3;
    cam->cullingMask = ~(1u << 3);
    engine->Step();
    shot = CaptureScreen(*engine);
    EXPECT_TRUE(Near(PixelAt(*shot, 34, 24), {0, 255, 0, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 28, 24), {0, 0, 0, 255}, 0));
}

TEST_F(RenderTest, SpriteColourFlipAndPivot) {
    MakeCamera(*engine);
    auto tex = Texture2D::Create(2, 1);
    tex->filterMode = FilterMode::Point;
    tex->SetPixels32({255, 255, 255, 255, 0, 0, 0, 255});        // left white, right black
    auto sprite = Sprite::Create(tex, {0, 0, 2, 1}, {0, 0}, 1);  // 2 x 1 units, pivot at the bottom-left
    GameObject* go = engine->CreateObject("s");
    auto* sr = go->AddComponent<SpriteRenderer>();
    sr->sprite = sprite.get();
    sr->color = {1, 0, 0, 1};
    engine->Step();
    auto shot = CaptureScreen(*engine);
    EXPECT_TRUE(Near(PixelAt(*shot, 36, 28), {255, 0, 0, 255}, 0));  // x 0..1, y 0..1: white x red
    EXPECT_TRUE(Near(PixelAt(*shot, 46, 28), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 36, 20), {0, 0, 0, 255}, 0));  // below the pivot: nothing
    sr->flipX = true;
    engine->Step();
    shot = CaptureScreen(*engine);
    EXPECT_TRUE(Near(PixelAt(*shot, 46, 28), {255, 0, 0, 255}, 0));
}

TEST_F(RenderTest, SpritesSharingATextureAndMaterialGoInOneCall) {
    MakeCamera(*engine);
    auto tex = Solid(4, 4, {255, 255, 255, 255});
    auto s = Sprite::Create(tex, {0, 0, 4, 4}, {0.5f, 0.5f}, 10);
    auto other = SolidSprite({1, 2, 3, 255});
    for (int i = 0; i < 100; ++i) {
        auto* sr = engine->CreateObject("s")->AddComponent<SpriteRenderer>();
        sr->sprite = (i < 50 || i >= 60) ? s.get() : other.get();
    }
    engine->Step();
    // Three runs: 50 sprites, 10 of the other texture, 40 again.
    EXPECT_EQ(LastFrameDrawCalls(*engine), 3u);
}

TEST(CameraMath, ProjectionsAndScreenRays) {
    Engine engine;
    engine.app().screenWidth = 200;
    engine.app().screenHeight = 100;
    GameObject* go = engine.CreateObject("cam");
    go->transform()->SetLocalPosition({1, 2, -10});
    auto* cam = go->AddComponent<Camera>();
    cam->orthographicSize = 5;  // 10 pixels per unit
    Vector3 s = cam->WorldToScreenPoint({2, 3, 0});
    EXPECT_NEAR(s.x, 110, 1e-3);
    EXPECT_NEAR(s.y, 60, 1e-3);
    EXPECT_NEAR(s.z, 10, 1e-3);
    Vector3 w = cam->ScreenToWorldPoint({110, 60, 10});
    EXPECT_NEAR(w.x, 2, 1e-4);
    EXPECT_NEAR(w.y, 3, 1e-4);
    EXPECT_NEAR(w.z, 0, 1e-4);
    Ray r = cam->ScreenPointToRay({0, 0, 0});
    EXPECT_NEAR(r.direction.z, 1, 1e-5);
    EXPECT_NEAR(r.origin.x, -9, 1e-4);
    EXPECT_NEAR(r.origin.y, -3, 1e-4);

    cam->orthographic = false;
    cam->fieldOfView = 90;                             // at distance 10 the view is 20 units high
    go->transform()->SetLocalEulerAngles({0, 90, 0});  // now looking along +x
    Vector3 p = cam->WorldToScreenPoint({11, 7, -10});
    EXPECT_NEAR(p.x, 100, 1e-2);
    EXPECT_NEAR(p.y, 75, 1e-2);
    EXPECT_NEAR(p.z, 10, 1e-3);
    Vector3 back = cam->ScreenToWorldPoint(p);
    EXPECT_NEAR(back.x, 11, 1e-3);
    EXPECT_NEAR(back.y, 7, 1e-3);
    EXPECT_NEAR(back.z, -10, 1e-3);
    Ray centre = cam->ScreenPointToRay({100, 50, 0});
    EXPECT_NEAR(centre.direction.x, 1, 1e-4);
    Ray corner = cam->ScreenPointToRay({200, 100, 0});
    Vector3 hit = corner.GetPoint((10 - corner.origin.x + 1) / corner.direction.x);  // the plane x = 11
    EXPECT_NEAR(hit.y, 2 + 10, 1e-2);
    EXPECT_NEAR(hit.z, -10 - 20, 1e-2);
}

TEST_F(RenderTest, CameraDrawsIntoItsViewportOfItsTargetTexture) {
    Camera* cam = MakeCamera(*engine, {0, 1, 0, 1});
    auto target = RenderTexture::Create(16, 8);
    cam->targetTexture = target;
    cam->rect = {0.5f, 0, 0.5f, 1};  // the right half
    cam->orthographicSize = 4;       // 8 x 8 pixels show 8 x 8 units
    auto* sr = engine->CreateObject("s")->AddComponent<SpriteRenderer>();
    auto red = SolidSprite({255, 0, 0, 255}, 5);  // 2 x 2 units at the view's centre: pixels 11..12, 3..4
    sr->sprite = red.get();
    engine->Step();
    auto px = ReadBack(target.get());
    EXPECT_TRUE(Near(PixelAt(*px, 2, 4), {0, 0, 0, 0}, 0));       // left half untouched
    EXPECT_TRUE(Near(PixelAt(*px, 9, 1), {0, 255, 0, 255}, 0));   // the camera's background
    EXPECT_TRUE(Near(PixelAt(*px, 12, 4), {255, 0, 0, 255}, 0));  // the sprite at the view's centre
    EXPECT_TRUE(Near(PixelAt(*px, 13, 4), {0, 255, 0, 255}, 0));
    // The screen only got the frame's clear.
    EXPECT_TRUE(Near(PixelAt(*CaptureScreen(*engine), 32, 24), {0, 0, 0, 255}, 0));
}

TEST_F(RenderTest, TemporaryTargetsAreReusedBySizeAndFormat) {
    auto a = RenderTexture::GetTemporary(8, 8);
    auto b = RenderTexture::GetTemporary(8, 8);
    EXPECT_NE(a, b);
    RenderTexture::ReleaseTemporary(a);
    EXPECT_EQ(RenderTexture::GetTemporary(8, 8), a);
    EXPECT_NE(RenderTexture::GetTemporary(8, 8, 24), a);
    // A mipmapped target is sampled from its regenerated levels when drawn small.
    auto big = RenderTexture::Create(64, 64);
    big->SetUseMipMap(true);
    big->filterMode = FilterMode::Trilinear;
    Graphics::Blit(Solid(1, 1, {200, 100, 50, 255}).get(), big.get());
    auto tiny = RenderTexture::Create(2, 2);
    Graphics::Blit(big.get(), tiny.get());
    EXPECT_TRUE(Near(PixelAt(*ReadBack(tiny.get()), 1, 1), {200, 100, 50, 255}));
}
