// Canvas drawing on the 64 x 48 headless screen: images, text, group alpha,
// mask clipping and sorting.
#include "render_fixture.h"
#include "vorn/core/log.h"
#include "vorn/gfx/camera.h"
#include "vorn/ui/canvas.h"
#include "vorn/ui/canvas_group.h"
#include "vorn/ui/image.h"
#include "vorn/ui/text.h"

using namespace vorn;
using namespace vorn::test;

namespace {

// Shared set-up: one canvas that fills the 64 x 48 screen, to which the tests add graphics through
// Add and whose picture they take through Frame. Pixel rows count upwards, so y 0 is the bottom
// row. Ranges in the comments, such as x 12..52, leave out the upper end.
struct UiRender : RenderTest {
    GameObject* canvas = nullptr;
    void SetUp() override {
        // The base set-up has to run first: the engine used on the next line is not made here.
        RenderTest::SetUp();
        canvas = engine->CreateObject("Canvas", nullptr, true);
        canvas->AddComponent<Canvas>();
    }
    // A child rectangle: centre offset from the screen centre (32, 24) and size, in pixels.
    template <class G>
    G* Add(const char* name, Vector2 offset, Vector2 size, Transform* parent = nullptr) {
        // With a parent given, the offset counts from that parent instead of the canvas. The group
        // and the mask below stay at the centre, so offsets under them still count from (32, 24).
        GameObject* go = engine->CreateObject(name, parent ? parent : canvas->transform(), true);
        go->rectTransform()->SetLocalPosition({offset.x, offset.y, 0});
        go->rectTransform()->sizeDelta = size;
        return go->AddComponent<G>();
    }
    std::shared_ptr<Texture2D> Frame() {
        // A captured texture is a picture of one moment. After changing a property a test has to
        // call Frame() again and replace its old shot, or it would check the previous picture.
        engine->Step();
        return CaptureScreen(*engine);
    }
    // Counts the screen pixels that differ from black.
    static int Lit(const Texture2D& t, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                Rgba p = PixelAt(t, x, y);
                // The threshold on the sum skips nearly black pixels: {10, 10, 10} adds up to 30
                // and is not counted, {11, 10, 10} is. The upper bounds x1 and y1 are exclusive,
                // so neighbouring regions share no pixel.
                if (p.r + p.g + p.b > 30) ++n;
            }
        return n;
    }
};

}  // namespace

TEST_F(UiRender, FilledImagesShowTheirPart) {
    // The images get a bare pointer from get(), so this local has to keep the sprite alive until
    // the last Frame() of the test.
    auto sprite = Sprite::Create(Solid(8, 8, {255, 255, 255, 255}), {0, 0, 8, 8}, {0.5f, 0.5f});
    auto* bar = Add<Image>("bar", {0, 12}, {40, 8});  // x 12..52, y 32..40
    bar->sprite = sprite.get();
    bar->type = Image::Type::Filled;
    bar->fillMethod = Image::FillMethod::Horizontal;
    bar->fillAmount = 0.25f;                              // x 12..22
    auto* dial = Add<Image>("dial", {0, -10}, {20, 20});  // x 22..42, y 4..24, centre (32, 14)
    dial->sprite = sprite.get();
    // The fill method is left at its default here, which the checks below expect to be the radial
    // one, starting at the bottom.
    dial->type = Image::Type::Filled;
    dial->fillAmount = 0.25f;  // clockwise from the bottom: the bottom-left quarter
    auto shot = Frame();
    // A quarter of 40 is 10 pixels, so 12 and 21 are the first and last white columns and 11 and
    // 22 are their black neighbours. The tolerance of 0 works because the edges fall on whole
    // pixels.
    EXPECT_TRUE(Near(PixelAt(*shot, 12, 36), {255, 255, 255, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 21, 36), {255, 255, 255, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 22, 36), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 11, 36), {0, 0, 0, 255}, 0));
    // The dial samples lie 6 or 7 pixels from the centre (32, 14) on both axes, well away from the
    // lines that divide the quarters.
    EXPECT_TRUE(Near(PixelAt(*shot, 25, 7), {255, 255, 255, 255}, 0));  // bottom-left quarter
    EXPECT_TRUE(Near(PixelAt(*shot, 38, 7), {0, 0, 0, 255}, 0));        // bottom-right
    EXPECT_TRUE(Near(PixelAt(*shot, 25, 20), {0, 0, 0, 255}, 0));       // top-left
    dial->fillClockwise = false;                                        // now the bottom-right quarter
    shot = Frame();
    EXPECT_TRUE(Near(PixelAt(*shot, 38, 7), {255, 255, 255, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 25, 7), {0, 0, 0, 255}, 0));
    // Counter-clockwise from the bottom the quarters fill in the order bottom-right, top-right,
    // top-left, so at 0.75 the bottom-left one is left over.
    dial->fillAmount = 0.75f;
    shot = Frame();
    EXPECT_TRUE(Near(PixelAt(*shot, 38, 20), {255, 255, 255, 255}, 0));  // top-right: filled
    EXPECT_TRUE(Near(PixelAt(*shot, 25, 7), {0, 0, 0, 255}, 0));         // the last quarter stays empty
}

TEST_F(UiRender, SlicedImageKeepsItsBorderAtPixelSize) {
    // A 6 x 6 picture: a 2-pixel red frame around a green centre.
    auto tex = Texture2D::Create(6, 6);
    // Point filtering gives each pixel the colour of one texel. Linear filtering would mix red and
    // green where they meet and break the exact comparisons.
    tex->filterMode = FilterMode::Point;
    std::vector<uint8_t> px;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            // Columns and rows 0, 1, 4 and 5 are frame; the centre is the 2 x 2 block at 2 and 3.
            bool edge = x < 2 || y < 2 || x > 3 || y > 3;
            px.insert(px.end(), {static_cast<uint8_t>(edge ? 255 : 0), static_cast<uint8_t>(edge ? 0 : 255), 0, 255});
        }
    tex->SetPixels32(px);
    auto sprite = Sprite::Create(tex, {0, 0, 6, 6}, {0.5f, 0.5f});
    // Left, right, top and bottom borders match the painted frame. Without them the whole picture
    // would stretch: 2 of 6 columns over 40 pixels is about 13, and x 14 would be red instead of
    // green.
    sprite->SetBorder({2, 2, 2, 2});
    auto* img = Add<Image>("panel", {0, 0}, {40, 20});  // x 12..52, y 14..34
    img->sprite = sprite.get();
    img->type = Image::Type::Sliced;
    auto shot = Frame();
    // Columns 12, 13 and 50, 51 are the two unstretched borders. Columns 14 and 49 are the
    // outermost ones of the centre, which grows from 2 to 36 pixels.
    for (int x : {12, 13, 50, 51}) EXPECT_TRUE(Near(PixelAt(*shot, x, 24), {255, 0, 0, 255}, 0)) << x;
    for (int x : {14, 32, 49}) EXPECT_TRUE(Near(PixelAt(*shot, x, 24), {0, 255, 0, 255}, 0)) << x;
    // The same holds upwards: rows 14 and 15 are the lower border, 16 starts the centre, and 34 is
    // the first row above the rectangle.
    EXPECT_TRUE(Near(PixelAt(*shot, 32, 15), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 32, 16), {0, 255, 0, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 32, 34), {0, 0, 0, 255}, 0));
}

TEST_F(UiRender, TextGlyphsStayInsideTheirRectangle) {
    auto* t = Add<Text>("label", {0, 0}, {40, 20});  // x 12..52, y 14..34
    t->text = "Hi 1";
    t->fontSize = 14;
    t->alignment = TextAnchor::MiddleCenter;
    auto shot = Frame();
    int inside = Lit(*shot, 12, 14, 52, 34), all = Lit(*shot, 0, 0, 64, 48);
    // The lower bound rules out an empty picture, in which both counts would be 0 and the equality
    // below would hold for nothing. Equal counts then mean that no lit pixel lies outside the
    // rectangle.
    EXPECT_GT(inside, 20);
    EXPECT_EQ(all, inside);
    // Left alignment moves the glyphs to the left part.
    t->alignment = TextAnchor::MiddleLeft;
    shot = Frame();
    // The two halves of the rectangle are compared with each other, so the check does not depend
    // on the exact shapes of the glyphs.
    EXPECT_GT(Lit(*shot, 12, 14, 32, 34), Lit(*shot, 32, 14, 52, 34));
    // A code point that no font has is drawn as a box; rich-text colour tags colour the glyphs.
    t->text = "<color=#FF0000>\xEE\x80\x80</color>";
    t->alignment = TextAnchor::MiddleCenter;
    shot = Frame();
    int red = 0;
    for (int y = 14; y < 34; ++y)
        for (int x = 12; x < 52; ++x) {
            Rgba p = PixelAt(*shot, x, y);
            // Asking for little green keeps white glyphs out of the count, so the check needs both
            // the box to be drawn and the colour tag to be applied.
            if (p.r > 200 && p.g < 30) ++red;
        }
    EXPECT_GT(red, 10);
    // Wrapping breaks at the space so both words fit the width.
    t->text = "wide wide";
    // Around the centre this gives x 15..49 and y 4..44, the bounds used in the checks below.
    t->rectTransform()->sizeDelta = {34, 40};
    t->alignment = TextAnchor::UpperLeft;
    shot = Frame();
    EXPECT_EQ(Lit(*shot, 0, 0, 64, 48), Lit(*shot, 15, 4, 49, 44));
    // Text aligned to the top starts at y 44, and one line of size 14 stays in the upper half. Lit
    // pixels below 24 therefore come from a wrapped line.
    EXPECT_GT(Lit(*shot, 15, 4, 49, 24), 10);  // the second line
}

TEST_F(UiRender, GroupAlphaMaskClippingAndSorting) {
    auto white = Sprite::Create(Solid(2, 2, {255, 255, 255, 255}), {0, 0, 2, 2}, {0.5f, 0.5f});
    GameObject* group = engine->CreateObject("group", canvas->transform(), true);
    // The alpha is set on the parent and the image keeps its own opaque white, so any fading must
    // come down from the group.
    group->AddComponent<CanvasGroup>()->alpha = 0.5f;
    auto* faded = Add<Image>("faded", {-20, 0}, {10, 10}, group->transform());
    faded->sprite = white.get();
    // A mask of 10 x 10 at the centre clips a 30 x 30 child.
    GameObject* mask = engine->CreateObject("mask", canvas->transform(), true);
    // The mask covers x 27..37 and y 19..29, while its child would reach over x 17..47 and y
    // 9..39.
    mask->rectTransform()->sizeDelta = {10, 10};
    mask->AddComponent<RectMask2D>();
    auto* clipped = Add<Image>("clipped", {0, 0}, {30, 30}, mask->transform());
    clipped->sprite = white.get();
    auto shot = Frame();
    // White at half alpha over black is 127.5, so a tolerance of 1 allows rounding either way.
    EXPECT_TRUE(Near(PixelAt(*shot, 12, 24), {128, 128, 128, 255}, 1));
    // 27 and 36 are the outermost columns inside the mask. 26 and 37 lie within the child but
    // outside the mask, so black there shows the clipping.
    EXPECT_TRUE(Near(PixelAt(*shot, 27, 24), {255, 255, 255, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 36, 28), {255, 255, 255, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 26, 24), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 37, 24), {0, 0, 0, 255}, 0));

    // A second canvas of higher order draws over the first, whatever the hierarchy order.
    GameObject* top = engine->CreateObject("top", nullptr, true);
    // This canvas is made before the other one, so drawing in creation order would leave blue on
    // top. The higher sorting order has to win.
    top->AddComponent<Canvas>()->sortingOrder = 1;
    GameObject* under = engine->CreateObject("under", nullptr, true);
    under->AddComponent<Canvas>()->sortingOrder = 0;
    auto red = Sprite::Create(Solid(2, 2, {255, 0, 0, 255}), {0, 0, 2, 2}, {0.5f, 0.5f});
    auto blue = Sprite::Create(Solid(2, 2, {0, 0, 255, 255}), {0, 0, 2, 2}, {0.5f, 0.5f});
    auto* r = Add<Image>("r", {20, 0}, {8, 8}, top->transform());
    r->sprite = red.get();
    auto* b = Add<Image>("b", {20, 0}, {8, 8}, under->transform());
    b->sprite = blue.get();
    // Both images cover x 48..56 and y 20..28, so the pixel at (52, 24) shows which canvas was
    // drawn last.
    shot = Frame();
    EXPECT_TRUE(Near(PixelAt(*shot, 52, 24), {255, 0, 0, 255}, 0));
}

TEST_F(UiRender, RawImageShowsItsTextureRectangleAndScalerScales) {
    auto tex = Texture2D::Create(2, 1);
    tex->filterMode = FilterMode::Point;
    tex->SetPixels32({255, 0, 0, 255, 0, 0, 255, 255});
    auto* raw = Add<RawImage>("raw", {0, 0}, {10, 10});  // x 27..37
    raw->texture = tex.get();
    // In x this covers 0.5 to 1 of the texture, which is the second of its two texels. Were the
    // rectangle ignored, the sample at x 28 would be red.
    raw->uvRect = {0.5f, 0, 0.5f, 1};  // the right (blue) half only
    auto shot = Frame();
    EXPECT_TRUE(Near(PixelAt(*shot, 28, 24), {0, 0, 255, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 36, 24), {0, 0, 255, 255}, 0));
    // A scaler doubling the canvas makes the 10 x 10 image 20 x 20 at the centre.
    auto* scaler = canvas->AddComponent<CanvasScaler>();
    scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    // Width and height give the same factor, 64 / 32 = 2 and 48 / 24 = 2, so the result does not
    // depend on how the scaler weighs them.
    scaler->referenceResolution = {32, 24};
    shot = Frame();
    // The doubled image covers x 22..42. Column 23 was outside the unscaled one at 27..37, and 21
    // is still outside.
    EXPECT_TRUE(Near(PixelAt(*shot, 23, 24), {0, 0, 255, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 21, 24), {0, 0, 0, 255}, 0));
    EXPECT_NEAR(canvas->GetComponent<Canvas>()->scaleFactor, 2.0f, 1e-5);
}

TEST_F(UiRender, WorldSpaceCanvasDrawsThroughTheCamera) {
    canvas->GetComponent<Canvas>()->renderMode = RenderMode::WorldSpace;
    GameObject* camGo = engine->CreateObject("Main Camera");
    // The panel lies at z 0, so the camera has to stand back from it to see it.
    camGo->transform()->SetLocalPosition({0, 0, -10});
    auto* cam = camGo->AddComponent<Camera>();
    // The size is half the visible height: 2 x 2.4 = 4.8 units over 48 pixels.
    cam->orthographicSize = 2.4f;  // ten pixels per unit on the 64 x 48 screen
    cam->backgroundColor = {0, 0, 1, 1};
    auto* img = Add<Image>("panel", {1, 0}, {2, 2});  // world x 0..2, y -1..1
    // No sprite is set, so the rectangle is drawn in its plain colour.
    img->color = {1, 1, 0, 1};
    auto shot = Frame();
    // World (0, 0) is at pixel (32, 24), so the panel covers x 32..52 and y 14..34. The samples
    // sit on both sides of its left and lower edges.
    EXPECT_TRUE(Near(PixelAt(*shot, 33, 24), {255, 255, 0, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 51, 24), {255, 255, 0, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 31, 24), {0, 0, 255, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 33, 14), {255, 255, 0, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 33, 13), {0, 0, 255, 255}, 0));
    // Not an overlay: the canvas is not laid over the screen.
    EXPECT_EQ(canvas->transform()->localPosition(), (Vector3{0, 0, 0}));
}

TEST_F(UiRender, AFullGlyphAtlasStartsAgainAndTextStillDraws) {
    auto* t = Add<Text>("label", {0, 0}, {60, 40});
    t->alignment = TextAnchor::MiddleCenter;
    t->text = "W";
    // The capture starts before the loop, since the loop ends when the message appears in it.
    LogCapture log;
    // Large sizes fill the 1024 x 1024 atlas after a few dozen glyphs.
    for (int size = 200; size < 260 && !log.Contains("atlas is full"); size += 2) {
        t->fontSize = size;
        // Each new size needs its glyphs drawn afresh, and the changing letter adds a second one.
        // Size 200 gives 100 % 26 = 22, a 'W' beside the fixed 'W'; size 202 gives 'X' and brings
        // two glyphs.
        t->text = std::string(1, static_cast<char>('A' + (size / 2) % 26)) + "W";
        Frame();
    }
    // The loop also ends after size 258 without the message, so this check tells the two endings
    // apart.
    EXPECT_TRUE(log.Contains("text glyph atlas is full; starting it again"));
    t->fontSize = 20;
    t->text = "ok";
    // This picture is dropped and the next one is judged, so the text has a whole frame to settle
    // after the atlas was emptied.
    Frame();
    auto shot = Frame();
    EXPECT_GT(Lit(*shot, 2, 4, 62, 44), 10);
}

TEST_F(UiRender, PreserveAspectFitsTheSpriteInsideItsRectangle) {
    auto wide = Sprite::Create(Solid(4, 2, {255, 255, 255, 255}), {0, 0, 4, 2}, {0.5f, 0.5f});
    auto* img = Add<Image>("wide", {0, 0}, {20, 20});  // x 22..42, y 14..34
    img->sprite = wide.get();
    img->preserveAspect = true;  // 20 x 10, centred: y 19..29
    auto shot = Frame();
    // These are opposite corners of the fitted 20 x 10 picture. Rows 18 and 29 below are inside
    // the 20 x 20 rectangle but just outside the picture.
    EXPECT_TRUE(Near(PixelAt(*shot, 22, 19), {255, 255, 255, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 41, 28), {255, 255, 255, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 32, 18), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 32, 29), {0, 0, 0, 255}, 0));
}

TEST_F(UiRender, RawImageShowsARenderTexture) {
    auto canvasRt = RenderTexture::Create(8, 8);
    // The 1 x 1 source is a temporary that is gone after this statement; its colour stays in the
    // target, stretched over all 8 x 8 pixels.
    Graphics::Blit(Solid(1, 1, {0, 200, 100, 255}).get(), canvasRt.get());
    auto* raw = Add<RawImage>("painted", {0, 0}, {10, 10});
    raw->texture = canvasRt.get();
    auto shot = Frame();
    EXPECT_TRUE(Near(PixelAt(*shot, 32, 24), {0, 200, 100, 255}));
    // Drawing into the target later shows in the next frame.
    Graphics::Blit(Solid(1, 1, {250, 10, 10, 255}).get(), canvasRt.get());
    // The image's texture is not assigned again, so the new colour can appear only if the target
    // itself is sampled in every frame and not a copy of it.
    shot = Frame();
    EXPECT_TRUE(Near(PixelAt(*shot, 32, 24), {250, 10, 10, 255}));
}

TEST_F(UiRender, CameraCanvasDrawsOverItsCameraIntoTheCameraTarget) {
    GameObject* camGo = engine->CreateObject("Main Camera");
    auto* cam = camGo->AddComponent<Camera>();
    cam->backgroundColor = {0, 0, 1, 1};
    auto target = RenderTexture::Create(20, 10);
    cam->targetTexture = target;
    cam->rect = {0.5f, 0, 0.5f, 1};  // pixels x 10..20
    auto* c = canvas->GetComponent<Canvas>();
    c->renderMode = RenderMode::ScreenSpaceCamera;
    c->worldCamera = cam;
    auto* img = Add<Image>("dot", {0, 0}, {4, 4});  // the centre of the camera's viewport: x 13..17, y 3..7
    img->color = {1, 0, 0, 1};
    // The step inside Frame() draws the camera, so the target may be read back only after it.
    auto shot = Frame();
    auto px = ReadBack(target.get());
    // Three areas are told apart: the image, the camera's background beside it, and the left half
    // outside the viewport, which stays at zero alpha because the camera clears only its own
    // rectangle.
    EXPECT_TRUE(Near(PixelAt(*px, 15, 5), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*px, 11, 5), {0, 0, 255, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*px, 5, 5), {0, 0, 0, 0}, 0));
    EXPECT_TRUE(Near(PixelAt(*shot, 32, 24), {0, 0, 0, 255}, 0));  // nothing on the screen
}

TEST_F(UiRender, TiledImageRepeatsTheSpriteAtItsPixelSize) {
    auto tex = Texture2D::Create(4, 1);  // red, red, blue, blue
    tex->filterMode = FilterMode::Point;
    tex->SetPixels32({255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255});
    auto sprite = Sprite::Create(tex, {0, 0, 4, 1}, {0.5f, 0.5f});
    auto* img = Add<Image>("strip", {0, 0}, {10, 2});  // x 27..37: tiles at 27, 31, 35 (cut to 2)
    img->sprite = sprite.get();
    img->type = Image::Type::Tiled;
    auto shot = Frame();
    // The colour follows (x - 27) % 4, red for 0 and 1: x 33 gives 2 and is blue, x 35 gives 0 and
    // is red again. Stretching the sprite would give one red and one blue half instead.
    const int xs[] = {27, 28, 29, 30, 31, 32, 33, 34, 35, 36};
    const bool red[] = {true, true, false, false, true, true, false, false, true, true};
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(Near(PixelAt(*shot, xs[i], 24), red[i] ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255}, 0)) << xs[i];
    // An uncut third tile would put blue here, at its third texel.
    EXPECT_TRUE(Near(PixelAt(*shot, 37, 24), {0, 0, 0, 255}, 0));
}
