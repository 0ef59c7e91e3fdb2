/*
 * Draws brush strokes and sets up canvases for the painter components. A PixelTarget makes a
 * render texture active under a pixel projection with y downwards; during its lifetime a segment
 * is drawn in immediate mode, as spaced stamps or as a solid band. The other functions change
 * material settings, the pen colour or the contents of a target. Nothing is remembered here
 * between calls, so the caller passes in what has to last, such as the palette index and timer.
 */
#include "gamekit/paint_strokes.h"

#include <algorithm>
#include <cmath>

#include "vorn/gfx/graphics.h"
#include "vorn/gfx/material.h"
#include "vorn/gfx/render_texture.h"

namespace vorn::paint {

bool Overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

int64_t StampedSegment(const Material* pen, const Texture* stamp, float brushScale, float drawLerpDamp, Vector3 p,
                       Vector3 c, const Rect* clip) {
    const float dx = c.x - p.x, dy = c.y - p.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (!(d > 0) || !stamp || !(drawLerpDamp > 0)) return 0;
    const float sw = brushScale * static_cast<float>(stamp->width());
    const float sh = brushScale * static_cast<float>(stamp->height());
    // A 64 x 32 stamp at brushScale 0.5 is 32 x 16; with drawLerpDamp 0.25 the step is 4, and a
    // segment of length 10 gets stamps at 0, 4 and 8.
    const float s = drawLerpDamp * std::min(sw, sh);
    if (!(s > 0) || !GL::SetPass(pen)) return 0;
    int64_t drawn = 0;
    GL::Begin(GL::QUADS);
    GL::Color(Color::White());
    for (int64_t k = 0;; ++k) {
        const float a = static_cast<float>(k) * s;
        // The end is left to the next segment, which starts on it, so a joint isn't stamped twice.
        if (!(a < d)) break;
        const float qx = p.x + dx * a / d, qy = p.y + dy * a / d;
        const Rect r{qx - sw / 2, qy - sh / 2, sw, sh};
        // A later stamp may still reach the clip rectangle, so the walk goes on.
        if (clip && !Overlaps(r, *clip)) continue;
        ++drawn;
        // The whole pen texture, its top row at the rectangle's upper edge.
        GL::TexCoord2(0, 1);
        GL::Vertex3(r.x, r.y, 0);
        GL::TexCoord2(1, 1);
        GL::Vertex3(r.x + r.width, r.y, 0);
        GL::TexCoord2(1, 0);
        GL::Vertex3(r.x + r.width, r.y + r.height, 0);
        GL::TexCoord2(0, 0);
        GL::Vertex3(r.x, r.y + r.height, 0);
    }
    GL::End();
    return drawn;
}

void VectorSegment(const Material* pen, float r, Color colour, Vector3 p, Vector3 c, const Rect* clip) {
    const float dx = c.x - p.x, dy = c.y - p.y, dz = c.z - p.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(d > 0)) return;
    if (clip && !Overlaps({c.x - r, c.y - r, r, r}, *clip)) return;
    if (!GL::SetPass(pen)) return;
    GL::Begin(GL::TRIANGLE_STRIP);
    // One texture coordinate serves the whole shape, so the middle of the pen texture tints it
    // evenly.
    GL::TexCoord2(0.5f, 0.5f);
    GL::Color(colour);
    // Angles run from -0.2 to 6.4 in steps of 0.2, a little over a full turn, so the round caps
    // close.
    float a = -0.2f;
    do {
        const float a2 = a + 0.2f;
        // The strip also joins the two caps by triangles between their corners. These stay inside
        // the band, which is convex, so they add no stray pixels.
        GL::Vertex3(p.x, p.y, 0);
        GL::Vertex3(p.x + r * std::sin(a), p.y + r * std::cos(a), 0);
        GL::Vertex3(p.x + r * std::sin(a2), p.y + r * std::cos(a2), 0);
        GL::Vertex3(c.x, c.y, 0);
        GL::Vertex3(c.x + r * std::sin(a), c.y + r * std::cos(a), 0);
        GL::Vertex3(c.x + r * std::sin(a2), c.y + r * std::cos(a2), 0);
        a = a2;
    } while (a < 6.28318f);
    GL::End();
    GL::Begin(GL::QUADS);
    GL::TexCoord2(0.5f, 0.5f);
    GL::Color(colour);
    const Vector3 e = d > 0.00001f ? Vector3{dx / d, dy / d, dz / d} : Vector3{};
    // The direction turned by a quarter and stretched to r: for a stroke along x it is (0, r), and
    // the quad reaches r to both sides.
    const Vector3 n{-e.y * r, e.x * r, 0};
    GL::Vertex(p + n);
    GL::Vertex(p - n);
    GL::Vertex(c - n);
    GL::Vertex(c + n);
    GL::End();
}

void AdvanceColourCycle(const std::vector<Color>& palette, float rate, float deltaTime, Color& pen, int32_t& index,
                        float& time) {
    if (palette.size() < 2) return;
    if (index < 0 || static_cast<size_t>(index) >= palette.size()) index = 0;
    const Color target = palette[static_cast<size_t>(index)];
    // With rate 2 and a frame of 0.1 s the pen covers 0.2 of what still separates it from the
    // target. The clamp keeps a long frame from overshooting.
    const float t = std::clamp(deltaTime * rate, 0.0f, 1.0f);
    pen = {pen.r + (target.r - pen.r) * t, pen.g + (target.g - pen.g) * t, pen.b + (target.b - pen.b) * t,
           pen.a + (target.a - pen.a) * t};
    time += deltaTime * rate;
    if (time > 1) {
        time = 0;
        index = static_cast<int32_t>((static_cast<size_t>(index) + 1) % palette.size());
    }
}

void ApplyEraseBlend(Material& pen, bool erase, PenKind kind, bool setFactorA) {
    pen.SetFloat("_Cutoff", 0);
    // A line pen and an eraser share "_BlendDst" 10 and differ in "_BlendSrc" (5 or 0); for the
    // other kinds both values change.
    if (erase) {
        pen.SetFloat("_BlendSrc", 0);
        pen.SetFloat("_BlendDst", 10);
        if (setFactorA && kind == PenKind::Lines) pen.SetFloat("_FactorA", 0);
        return;
    }
    pen.SetFloat("_BlendSrc", 5);
    switch (kind) {
        case PenKind::Lines:
            pen.SetFloat("_BlendDst", 10);
            if (setFactorA) pen.SetFloat("_FactorA", 1);
            break;
        case PenKind::None:
            pen.SetFloat("_BlendDst", 5);
            break;
        case PenKind::Scribble:
            pen.SetFloat("_BlendDst", 1);
            break;
    }
}

std::shared_ptr<RenderTexture> NewCanvas(int width, int height, bool mipmap) {
    auto rt = RenderTexture::Create(width, height, 0);
    rt->filterMode = FilterMode::Bilinear;
    rt->SetUseMipMap(mipmap);
    return rt;
}

void BindSource(Material* canvas, Material* canvas2, const std::shared_ptr<Texture>& source) {
    if (canvas2)
        canvas2->SetTexture("_SourceTex", source);
    else if (canvas)
        canvas->SetTexture("_SourceTex", source);
}

void SetUpOverlay(Material& pen, Material& canvas, Material& canvas2, const std::shared_ptr<Texture>& source,
                  std::shared_ptr<RenderTexture>& rt, std::shared_ptr<RenderTexture>& rt2, int width, int height,
                  bool mipmap) {
    if (!rt) rt = NewCanvas(width, height, mipmap);
    canvas.SetTexture("_MainTex", rt);
    // A new rt2 is cleared here because the Init methods that call this fill or clear just rt
    // afterwards.
    if (!rt2) {
        rt2 = NewCanvas(width, height, mipmap);
        ClearTarget(rt2.get(), {0, 0, 0, 0});
    }
    canvas2.SetTexture("_SourceTex", source);
    canvas2.SetTexture("_RenderTex", rt2);
    pen.SetFloat("_BlendSrc", 5);
    pen.SetFloat("_BlendDst", 10);
    canvas2.SetFloat("_BlendSrc", 1);
    canvas2.SetFloat("_BlendDst", 0);
}

void ClearTarget(RenderTexture* rt, Color c) {
    if (!rt) return;
    RenderTexture::SetActive(rt);
    GL::Clear(true, true, c);
    RenderTexture::SetActive(nullptr);
}

void CopyOver(RenderTexture* rt, RenderTexture* other, const Material* mat) {
    if (!rt || !other) return;
    const float w = static_cast<float>(rt->width()), h = static_cast<float>(rt->height());
    // The projection has the source's size, so a 256 x 256 source fills a 512 x 512 target.
    PixelTarget pixels(other, w, h);
    Graphics::DrawTexture({0, 0, w, h}, rt, mat);
}

PixelTarget::PixelTarget(RenderTexture* rt, float width, float height) {
    GL::PushMatrix();
    RenderTexture::SetActive(rt);
    GL::LoadPixelMatrix(0, width, height, 0);
}

PixelTarget::~PixelTarget() {
    // No target is active afterwards, not even an earlier one, so a scope inside another would
    // take away the outer one's target.
    RenderTexture::SetActive(nullptr);
    GL::PopMatrix();
}

}  // namespace vorn::paint
