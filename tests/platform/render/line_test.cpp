// The line renderer: a closed outline from a polygon collider, and its pixels.
#include "render_fixture.h"
#include "vorn/core/log.h"
#include "vorn/gamekit/line_drawer.h"
#include "vorn/gfx/camera.h"
#include "vorn/gfx/line_renderer.h"
#include "vorn/physics/collider2d.h"

using namespace vorn;
using namespace vorn::test;

// Two parts share one camera. The first checks the outline's points, the second renders a separate
// line and reads pixels on both sides of its edges.
TEST_F(RenderTest, LineDrawerClosesTheOutlineAndTheLineDrawsItsWidth) {
    Log::SetConsoleEnabled(false);
    GameObject* camGo = engine->CreateObject("Main Camera");
    camGo->transform()->SetLocalPosition({0, 0, -10});
    auto* cam = camGo->AddComponent<Camera>();
    cam->orthographicSize = 2.4f;  // ten pixels per world unit on the 64 x 48 screen
    cam->backgroundColor = {0, 0, 0, 1};

    GameObject* square = engine->CreateObject("square");
    auto* poly = square->AddComponent<PolygonCollider2D>();
    poly->SetPoints({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
    poly->SetOffset({5, 5});  // not applied to the outline
    LineRenderer* outline = LineDrawer::DrawPolygonCollider(poly, square);
    ASSERT_NE(outline, nullptr);
    // Four corners plus the first one repeated to close the loop. This is an ASSERT because the
    // next check reads index 4.
    ASSERT_EQ(outline->positionCount(), 5);
    EXPECT_EQ(outline->GetPosition(4), outline->GetPosition(0));
    // With the collider's offset added, this corner would be (6, 6, 0).
    EXPECT_EQ(outline->GetPosition(2), (Vector3{1, 1, 0}));
    EXPECT_FALSE(outline->useWorldSpace);
    EXPECT_EQ(outline->sortingOrder, 20);
    // Removes the square before the frame that is captured below.
    engine->DestroyImmediate(square);

    GameObject* go = engine->CreateObject("line");
    auto* line = go->AddComponent<LineRenderer>();
    line->startWidth = line->endWidth = 0.4f;  // four pixels
    line->SetPositions({{-2, 0, 0}, {2, 0, 0}});
    engine->Step();
    auto shot = CaptureScreen(*engine);
    // World y 0 is row 24, so a width of 0.4 spans rows 22 to 25: 23 and 25 are white, 27 is not.
    // The ends at x -2 and 2 fall at columns 12 and 52.
    EXPECT_TRUE(Near(PixelAt(*shot, 32, 23), {255, 255, 255, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 32, 25), {255, 255, 255, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 32, 27), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 5, 24), {0, 0, 0, 255}, 0));  // beyond the end
}
