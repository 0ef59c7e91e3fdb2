// Render device: blend codes, the pixel projection, render textures,
// read-back, uploads, shaders by name and the null device.
#include "render_fixture.h"
#include "vorn/core/log.h"
#include "vorn/gfx/shader.h"

using namespace vorn;
using namespace vorn::test;

namespace {

// Fills a render texture with `bg`, then draws a solid `src` over all of it with the given codes.
Rgba BlendOnce(Rgba bg, Rgba src, int codeSrc, int codeDst) {
    auto rt = RenderTexture::Create(4, 4);
    RenderTexture::SetActive(rt.get());
    GL::Clear(true, true, {bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, bg.a / 255.0f});
    Material mat("UI/Default");
    mat.SetFloat("_BlendSrc", static_cast<float>(codeSrc));
    mat.SetFloat("_BlendDst", static_cast<float>(codeDst));
    GL::PushMatrix();
    GL::LoadPixelMatrix();
    auto tex = Solid(1, 1, src);
    Graphics::DrawTexture({0, 0, 4, 4}, tex.get(), &mat);
    GL::PopMatrix();
    RenderTexture::SetActive(nullptr);
    return PixelAt(*ReadBack(rt.get()), 2, 2);
}

}  // namespace

TEST_F(RenderTest, BlendCodesUsedByThePainters) {
    // Background (0.2, 0.4, 0.6, 0.8); source (1, 0.5, 0, 0.5).
    const Rgba bg{51, 102, 153, 204}, src{255, 128, 0, 128};
    struct Case {
        int s, d;
        Rgba want;
    } cases[] = {
        {5, 10, {153, 115, 76, 166}},  // alpha blending: src*a + dst*(1-a)
        {5, 1, {179, 166, 153, 255}},  // scribble: dst + src*a (alpha clamps at 1)
        {0, 10, {25, 51, 76, 102}},    // erase: dst*(1-a)
        {1, 0, {255, 128, 0, 128}},    // copy
        {5, 5, {153, 115, 76, 166}},   // "None" draw: src*a + dst*a
        {2, 0, {51, 51, 0, 102}},      // destination colour
        {7, 8, {214, 122, 31, 143}},   // dst alpha / one minus dst alpha
    };
    for (const Case& c : cases) {
        Rgba got = BlendOnce(bg, src, c.s, c.d);
        EXPECT_TRUE(Near(got, c.want, 2)) << "codes " << c.s << "," << c.d;
    }
}

TEST_F(RenderTest, TextureCoversExactlyItsPixelRectangleUnderThePixelProjection) {
    auto rt = RenderTexture::Create(16, 16);
    RenderTexture::SetActive(rt.get());
    GL::Clear(true, true, Color::Clear());
    GL::PushMatrix();
    GL::LoadPixelMatrix();
    // Top half red, bottom half blue: the top of the picture lands at the top of the rectangle.
    auto tex = Texture2D::Create(1, 2);
    tex->filterMode = FilterMode::Point;
    tex->SetPixels32({0, 0, 255, 255, 255, 0, 0, 255});  // row 0 (bottom) blue, row 1 red
    Graphics::DrawTexture({3, 4, 5, 6}, tex.get());      // x 3..8, y 4..10 from the top
    GL::PopMatrix();
    RenderTexture::SetActive(nullptr);
    auto px = ReadBack(rt.get());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            int fromTop = 15 - y;
            bool inside = x >= 3 && x < 8 && fromTop >= 4 && fromTop < 10;
            Rgba want = !inside ? Rgba{0, 0, 0, 0} : fromTop < 7 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
            ASSERT_TRUE(Near(PixelAt(*px, x, y), want, 0)) << "pixel " << x << "," << fromTop << " from the top";
        }
}

TEST_F(RenderTest, RenderTextureRoundTripAndScaledBlit) {
    auto small = RenderTexture::Create(8, 8);
    auto big = RenderTexture::Create(32, 16);
    auto picture = Solid(2, 2, {10, 200, 30, 255});
    Graphics::Blit(picture.get(), small.get());
    Graphics::Blit(small.get(), big.get());
    auto px = ReadBack(big.get());
    EXPECT_TRUE(Near(PixelAt(*px, 0, 0), {10, 200, 30, 255}));
    EXPECT_TRUE(Near(PixelAt(*px, 31, 15), {10, 200, 30, 255}));
    // A partial read lands at the destination offset; the rest of the texture is untouched.
    RenderTexture::SetActive(small.get());
    auto part = Solid(4, 4, {1, 2, 3, 4});
    ASSERT_TRUE(part->ReadPixels({0, 0, 2, 2}, 1, 1));
    RenderTexture::SetActive(nullptr);
    EXPECT_TRUE(Near(PixelAt(*part, 1, 1), {10, 200, 30, 255}));
    EXPECT_TRUE(Near(PixelAt(*part, 0, 0), {1, 2, 3, 4}, 0));
    EXPECT_TRUE(Near(PixelAt(*part, 3, 3), {1, 2, 3, 4}, 0));
    // A resized target starts again, transparent, at its new size.
    small->SetSize(4, 4);
    auto again = ReadBack(small.get());
    EXPECT_EQ(again->width(), 4);
    EXPECT_TRUE(Near(PixelAt(*again, 2, 2), {0, 0, 0, 0}, 0));
}

TEST_F(RenderTest, UploadFollowsChangesAndNonReadableTexturesFreeTheirPixels) {
    auto rt = RenderTexture::Create(4, 4);
    auto tex = Solid(2, 2, {255, 0, 0, 255});
    Graphics::Blit(tex.get(), rt.get());
    EXPECT_TRUE(Near(PixelAt(*ReadBack(rt.get()), 1, 1), {255, 0, 0, 255}));
    tex->Fill(0, 255, 0, 255);  // a change is uploaded before the next draw
    Graphics::Blit(tex.get(), rt.get());
    EXPECT_TRUE(Near(PixelAt(*ReadBack(rt.get()), 1, 1), {0, 255, 0, 255}));

    tex->Fill(0, 0, 255, 255);
    tex->Apply(true);
    Graphics::Blit(tex.get(), rt.get());
    EXPECT_TRUE(tex->RenderPixels().empty());
    EXPECT_FALSE(tex->isReadable());
    Graphics::Blit(tex.get(), rt.get());  // still drawn from the device's copy
    EXPECT_TRUE(Near(PixelAt(*ReadBack(rt.get()), 1, 1), {0, 0, 255, 255}));
}

TEST_F(RenderTest, ShaderUniformsAndSamplersByName) {
    Shader::Register("Test/Mix", Shader::Find("UI/Default")->vertex,
                     R"(#version 300 es
precision mediump float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D _MainTex;
uniform sampler2D _SecondTex;
uniform float _Mix;
uniform vec4 _Tint;
out vec4 fragColor;
void main() { fragColor = mix(texture(_MainTex, v_uv), texture(_SecondTex, v_uv), _Mix) * _Tint; }
)");
    auto rt = RenderTexture::Create(4, 4);
    Material mat("Test/Mix");
    mat.SetTexture("_SecondTex", Solid(1, 1, {0, 0, 255, 255}));
    mat.SetFloat("_Mix", 0.5f);
    mat.SetColor("_Tint", {1, 1, 1, 1});
    mat.SetFloat("_BlendSrc", 1);
    mat.SetFloat("_BlendDst", 0);
    auto red = Solid(1, 1, {255, 0, 0, 255});
    Graphics::Blit(red.get(), rt.get(), &mat);
    EXPECT_TRUE(Near(PixelAt(*ReadBack(rt.get()), 1, 1), {128, 0, 128, 255}));
    // An empty sampler slot reads white.
    Material noSecond("Test/Mix");
    noSecond.SetFloat("_Mix", 1);
    noSecond.SetColor("_Tint", {0.5f, 1, 1, 1});
    noSecond.SetFloat("_BlendSrc", 1);
    noSecond.SetFloat("_BlendDst", 0);
    Graphics::Blit(red.get(), rt.get(), &noSecond);
    EXPECT_TRUE(Near(PixelAt(*ReadBack(rt.get()), 1, 1), {128, 255, 255, 255}));
}

TEST_F(RenderTest, ABrokenShaderLogsTheCompilerTextAndDrawsNothing) {
    Shader::Register("Test/Broken", Shader::Find("UI/Default")->vertex, "#version 300 es\nvoid main() { nonsense; }\n");
    auto rt = RenderTexture::Create(4, 4);
    Material mat("Test/Broken");
    LogCapture log;
    auto red = Solid(1, 1, {255, 0, 0, 255});
    Graphics::Blit(red.get(), rt.get(), &mat);
    EXPECT_TRUE(log.Contains("shader 'Test/Broken' does not compile"));
    EXPECT_TRUE(log.Contains("nonsense"));
    EXPECT_TRUE(Near(PixelAt(*ReadBack(rt.get()), 1, 1), {0, 0, 0, 0}, 0));
}

TEST_F(RenderTest, ImmediateStripsAndQuadsCarryVertexColours) {
    auto rt = RenderTexture::Create(8, 8);
    RenderTexture::SetActive(rt.get());
    GL::Clear(true, true, Color::Clear());
    GL::PushMatrix();
    GL::LoadPixelMatrix();
    Material vc("Unlit/VertexColor");
    GL::SetPass(&vc);
    GL::Begin(GL::TRIANGLE_STRIP);  // left half green
    GL::Color({0, 1, 0, 1});
    GL::Vertex3(0, 0, 0);
    GL::Vertex3(0, 8, 0);
    GL::Vertex3(4, 0, 0);
    GL::Vertex3(4, 8, 0);
    GL::End();
    GL::Begin(GL::QUADS);  // top right quarter red
    GL::Color({1, 0, 0, 1});
    GL::Vertex3(4, 0, 0);
    GL::Vertex3(4, 4, 0);
    GL::Vertex3(8, 4, 0);
    GL::Vertex3(8, 0, 0);
    GL::End();
    GL::PopMatrix();
    RenderTexture::SetActive(nullptr);
    auto px = ReadBack(rt.get());
    EXPECT_TRUE(Near(PixelAt(*px, 1, 1), {0, 255, 0, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*px, 6, 6), {255, 0, 0, 255}, 0));  // y from the bottom: the top quarter
    EXPECT_TRUE(Near(PixelAt(*px, 6, 1), {0, 0, 0, 0}, 0));
}

TEST(NullDevice, DrawsNothingAndReadsBackTransparentPixels) {
    Engine engine;
    auto rt = RenderTexture::Create(4, 4);
    auto tex = Solid(1, 1, {255, 255, 255, 255});
    Graphics::Blit(tex.get(), rt.get());
    auto out = Solid(4, 4, {9, 9, 9, 9});
    RenderTexture::SetActive(rt.get());
    EXPECT_TRUE(out->ReadPixels({0, 0, 4, 4}, 0, 0));
    RenderTexture::SetActive(nullptr);
    EXPECT_TRUE(Near(PixelAt(*out, 3, 3), {0, 0, 0, 0}, 0));
    EXPECT_STREQ(ActiveRenderDevice(engine).name(), "null");
}

TEST(RenderBackends, UnknownBackendNamesTheWord) {
    std::string error;
    EXPECT_FALSE(CreateRenderDevice("vulkan", {}, &error));
    EXPECT_EQ(error, "unknown render backend 'vulkan'");
}

TEST_F(RenderTest, ViewportLimitsImmediateDrawingUntilTheTargetChanges) {
    auto rt = RenderTexture::Create(8, 8);
    RenderTexture::SetActive(rt.get());
    GL::Clear(true, true, Color::Clear());
    GL::Viewport({0, 0, 4, 4});  // the bottom-left quarter
    GL::PushMatrix();
    GL::LoadOrtho();
    auto white = Solid(1, 1, {255, 255, 255, 255});
    Graphics::DrawTexture({0, 0, 1, 1}, white.get());
    GL::PopMatrix();
    RenderTexture::SetActive(nullptr);
    auto px = ReadBack(rt.get());
    EXPECT_TRUE(Near(PixelAt(*px, 1, 1), {255, 255, 255, 255}, 0));
    EXPECT_TRUE(Near(PixelAt(*px, 6, 6), {0, 0, 0, 0}, 0));
    // A destroyed target falls back to the screen without touching freed memory.
    RenderTexture::SetActive(rt.get());
    rt.reset();
    Graphics::DrawTexture({0, 0, 1, 1}, white.get());
    RenderTexture::SetActive(nullptr);
}
