/*
 * Paints strokes into a render texture and shows it on a quad. Init makes the texture, the canvas
 * material, the quad and the pen material; Drawing and ClickDraw then turn a screen point into
 * canvas pixels and draw there with the pen. The paint type and the eraser flag decide how the pen
 * blends and what an empty canvas looks like. The setters store their value and also pass it to
 * whatever already exists, so they work before Init and after it. Dispose undoes Init, which may
 * then run again.
 */
#include "vorn/gamekit/render_texture_painter.h"

#include "gamekit/paint_strokes.h"
#include "vorn/gamekit/painter.h"
#include "vorn/gfx/camera.h"
#include "vorn/gfx/graphics.h"
#include "vorn/gfx/mesh.h"

namespace vorn {

// ---- properties ---------------------------------------------------------------------

void RenderTexturePainter::SetSortingLayerName(const std::string& name) {
    // Kept as well as applied, because BuildQuad reads it when it sets up the renderer.
    m_SortingLayerName = name;
    if (auto* r = GetComponent<MeshRenderer>()) r->sortingLayerName = name;
}

void RenderTexturePainter::SetSortingOrder(int32_t order) {
    m_SortingOrder = order;
    if (auto* r = GetComponent<MeshRenderer>()) r->sortingOrder = order;
}

void RenderTexturePainter::SetCanvasColor(Color c) {
    m_canvasColor = c;
    if (m_canvasMat) m_canvasMat->SetMainColor(c);
}

void RenderTexturePainter::SetCanvasAlpha(float a) {
    // Goes to the material's "_Alpha" and leaves its main colour as it was.
    m_canvasColor.a = a;
    if (m_canvasMat) m_canvasMat->SetFloat("_Alpha", a);
}

void RenderTexturePainter::SetSourceTexture(std::shared_ptr<Texture> tex) {
    m_sourceTex = std::move(tex);
    if (m_canvasMat) m_canvasMat->SetTexture("_SourceTex", m_sourceTex);
}

void RenderTexturePainter::SetMaskTexture(std::shared_ptr<Texture> tex) {
    m_maskTex = std::move(tex);
    if (m_canvasMat) m_canvasMat->SetTexture("_MaskTex", m_maskTex);
}

void RenderTexturePainter::SetCanvasWidth(int32_t w) {
    // Sizes below 2 are ignored and the old one stays. The width is also a divisor in ToCanvas, so
    // it must not be 0.
    if (w < 2) return;
    m_canvasWidth = w;
    if (m_rt) m_rt->SetWidth(w);
}

void RenderTexturePainter::SetCanvasHeight(int32_t h) {
    if (h < 2) return;
    m_canvasHeight = h;
    if (m_rt) m_rt->SetHeight(h);
}

void RenderTexturePainter::SetIsErase(bool erase) {
    if (erase == m_isEraser) return;
    m_isEraser = erase;
    // Before Init only the flag is stored; Init then builds the pen material to suit it.
    if (!m_inited || !m_penMat) return;
    // The same split into lines, none and scribble that Init makes for the pen.
    const paint::PenKind kind = Lines()                        ? paint::PenKind::Lines
                                : paintType == PaintType::None ? paint::PenKind::None
                                                               : paint::PenKind::Scribble;
    paint::ApplyEraseBlend(*m_penMat, m_isEraser, kind, true);
}

std::shared_ptr<Material> RenderTexturePainter::CreateMat(const std::string& shader, Color c, float src, float dst,
                                                          float alpha, float cutoff) const {
    // Blending is set through shader properties, so one paint shader can serve as canvas, pen and
    // eraser.
    auto m = std::make_shared<Material>(shader);
    m->SetFloat("_BlendSrc", src);
    m->SetFloat("_BlendDst", dst);
    m->SetColor("_Color", c);
    m->SetFloat("_Cutoff", cutoff);
    m->SetFloat("_Alpha", alpha);
    m->SetFloat("_CullMode", static_cast<float>(m_cullMode));
    return m;
}

// ---- life ------------------------------------------------------------------------------

void RenderTexturePainter::Start() {
    if (isAutoInit) Init();
}

void RenderTexturePainter::OnDestroy() {
    if (isAutoDestroy) Dispose();
}

void RenderTexturePainter::Init() {
    // A repeated call does nothing until Dispose has cleared the flag.
    if (m_inited) return;
    RegisterPaintShaders();
    m_inited = true;
    // The size must be settled first: m_uv, the texture and the quad are all built from it.
    if (useSourceTexSize && m_sourceTex) {
        m_canvasWidth = m_sourceTex->width();
        m_canvasHeight = m_sourceTex->height();
    }
    // The whole canvas in pixels, not in 0..1: a 512 by 256 canvas gives {0, 0, 512, 256}. Drawing
    // clips to it and ClickDraw tests against it.
    m_uv = {0, 0, static_cast<float>(m_canvasWidth), static_cast<float>(m_canvasHeight)};
    m_rt = RenderTexture::Create(m_canvasWidth, m_canvasHeight, 0);
    m_rt->filterMode = FilterMode::Trilinear;
    m_rt->SetUseMipMap(false);

    if (Lines()) {
        m_canvasColor = {1, 1, 1, 1};
        m_canvasMat = CreateMat(m_paintShader, Color::White(), 1, 10, 1, 0);
        m_canvasMat->SetTexture("_MainTex", m_rt);
    } else if (paintType == PaintType::Scribble) {
        // This canvas takes two textures, the source picture and the painted one; the other kinds
        // show the painted one as "_MainTex".
        m_canvasMat = CreateMat(m_scribbleShader, m_canvasColor, 5, 10, 1, 0.02f);
        m_canvasMat->SetTexture("_SourceTex", m_sourceTex);
        m_canvasMat->SetTexture("_RenderTex", m_rt);
    } else {
        m_canvasMat = CreateMat(m_paintShader, m_canvasColor, 5, 10, 1, 0.02f);
        m_canvasMat->SetTexture("_MainTex", m_rt);
    }
    // Needs m_canvasMat, which it gives to the renderer.
    BuildQuad();
    // A mask set before Init had no material to go to, so it is applied here.
    if (m_maskTex) m_canvasMat->SetTexture("_MaskTex", m_maskTex);

    if (m_isEraser) {
        // The canvas material already has its colour, so this changes only the stored one.
        m_canvasColor.a = 1;
        m_penMat = CreateMat(m_paintShader, m_penColor, 0, 10, 1, 0.01f);
    } else if (Lines()) {
        // Lines take their opacity from the pen colour; the other pens use 1.
        m_penMat = CreateMat(m_paintShader, m_penColor, 5, 10, m_penColor.a, 0);
    } else if (paintType == PaintType::None) {
        m_penMat = CreateMat(m_paintShader, m_penColor, 5, 10, 1, 0.01f);
    } else {
        m_canvasColor.a = 0;
        m_penMat = CreateMat(m_paintShader, m_penColor, 5, 1, 1, 0.01f);
    }
    if (isShowSource) {
        if (m_sourceTex) Graphics::Blit(m_sourceTex.get(), m_rt.get());
        RenderTexture::SetActive(nullptr);
    } else {
        ResetCanvas();
    }
}

void RenderTexturePainter::BuildQuad() {
    // Half the size at 100 pixels to a unit: 512 pixels give w = 2.56, a quad from -2.56 to 2.56.
    // ToCanvas multiplies by the matching 100, so change both together.
    const float w = static_cast<float>(m_canvasWidth) * 0.005f, h = static_cast<float>(m_canvasHeight) * 0.005f;
    quad_ = std::make_shared<Mesh>();
    quad_->SetVertices({{w, h, 0}, {w, -h, 0}, {-w, -h, 0}, {-w, h, 0}});
    quad_->SetUVs({{1, 1}, {1, 0}, {0, 0}, {0, 1}});
    // The corners run clockwise from the top right, and both triangles keep that direction and
    // share the diagonal 0 to 2.
    quad_->SetTriangles({0, 1, 2, 2, 3, 0});
    quad_->RecalculateBounds();
    quad_->RecalculateNormals();
    auto* filter = GetComponent<MeshFilter>();
    if (!filter) filter = gameObject()->AddComponent<MeshFilter>();
    filter->mesh = quad_;
    auto* renderer = GetComponent<MeshRenderer>();
    if (!renderer) renderer = gameObject()->AddComponent<MeshRenderer>();
    renderer->SetSharedMaterial(m_canvasMat);
    renderer->sortingLayerName = m_SortingLayerName;
    renderer->sortingOrder = m_SortingOrder;
}

void RenderTexturePainter::Dispose() {
    m_inited = false;
    if (m_rt) {
        // Must come before the release, as it draws into the texture.
        ResetCanvas();
        m_rt->Release();
        m_rt.reset();
    }
    // Also removes a filter or renderer that was on the object before Init, since BuildQuad reuses
    // those.
    if (auto* f = GetComponent<MeshFilter>()) engine().Destroy(f);
    if (auto* r = GetComponent<MeshRenderer>()) engine().Destroy(r);
    m_canvasMat.reset();
    m_penMat.reset();
    quad_.reset();
}

// ---- canvas states --------------------------------------------------------------------

void RenderTexturePainter::Clear(Color c) { paint::ClearTarget(m_rt.get(), c); }

void RenderTexturePainter::ResetCanvas() {
    // An eraser starts from an opaque canvas, so that there is something to rub out; the other
    // kinds start fully transparent.
    if (m_isEraser)
        Clear({m_canvasColor.r, m_canvasColor.g, m_canvasColor.b, 1});
    else if (Lines())
        Clear({0, 0, 0, 0});
    else
        Clear({m_canvasColor.r, m_canvasColor.g, m_canvasColor.b, 0});
}

void RenderTexturePainter::ClearCanvas() { Clear({0, 0, 0, 0}); }

void RenderTexturePainter::ShowScribbleComplete() {
    if (paintType != PaintType::Scribble && paintType != PaintType::None) return;
    if (m_isEraser) {
        // Complete means all rubbed out for an eraser: alpha 0, where ResetCanvas gives 1.
        Clear({m_canvasColor.r, m_canvasColor.g, m_canvasColor.b, 0});
    } else if (m_sourceTex && m_rt) {
        Graphics::Blit(m_sourceTex.get(), m_rt.get());
        RenderTexture::SetActive(nullptr);
    }
}

// ---- strokes ------------------------------------------------------------------------------

bool RenderTexturePainter::ToCanvas(Vector3 screenPos, Camera* camera, Vector2& uv) const {
    // Falls back to the main camera; with none at all it returns false and leaves uv alone.
    if (!camera) camera = Camera::main();
    if (!camera) return false;
    // Going through local space lets the canvas be moved, turned or scaled.
    Vector3 l = transform()->InverseTransformPoint(camera->ScreenToWorldPoint(screenPos));
    const float w = static_cast<float>(m_canvasWidth), h = static_cast<float>(m_canvasHeight);
    // The quad's centre is the local origin, hence the added half: on a 512 wide canvas l.x = 1.28
    // gives (128 + 256) / 512 = 0.75. Points off the canvas fall outside 0..1 and are not clamped.
    uv = {(l.x * 100 + w / 2) / w, (l.y * 100 + h / 2) / h};
    return true;
}

void RenderTexturePainter::Drawing(Vector3 screenPos, Camera* camera, bool drawOutside) {
    if (!m_inited || !m_rt || !m_penMat) return;
    Vector2 uv;
    if (!ToCanvas(screenPos, camera, uv)) return;
    const float w = static_cast<float>(m_canvasWidth), h = static_cast<float>(m_canvasHeight);
    // uv counts from the bottom and canvas pixels from the top: with h = 256, a uv.y of 0.75
    // becomes 64.
    const Vector3 c{uv.x * w, h - uv.y * h, 0};
    // A stroke's first point is its own predecessor; otherwise a line would run from where the
    // last stroke ended.
    if (!m_isDrawing) {
        m_isDrawing = true;
        m_prevMousePosition = c;
    }
    // Each call advances the cycle by a full frame's time, so two calls in one frame run it twice
    // as fast. It comes before the pen colour is set, so this segment already shows the new
    // colour.
    if (paintType == PaintType::DrawColorfulLine)
        paint::AdvanceColourCycle(paintColorful, colorChangeRate, static_cast<float>(engine().deltaTime()), m_penColor,
                                  m_colorfulIndex, m_colorfulTime);
    if (Lines()) m_penMat->SetMainColor(m_penColor);
    {
        paint::PixelTarget target(m_rt.get(), w, h);
        const Rect* clip = drawOutside ? nullptr : &m_uv;
        if (useVectorGraphic) {
            // The radius is half the scaled pen width: 32 pixels at scale 0.5 give 8. Without a
            // pen texture brushScale is itself the radius.
            const float r = penTex ? brushScale * static_cast<float>(penTex->width()) * 0.5f : brushScale;
            paint::VectorSegment(m_penMat.get(), r, m_penColor, m_prevMousePosition, c, clip);
        } else {
            m_penMat->SetMainTexture(penTex);
            paint::StampedSegment(m_penMat.get(), penTex.get(), brushScale, drawLerpDamp, m_prevMousePosition, c, clip);
        }
    }
    // The next call continues from here, which joins the segments into one stroke.
    m_prevMousePosition = c;
}

void RenderTexturePainter::ClickDraw(Vector3 screenPos, Camera* camera, Texture* pen, float penScale,
                                     const Material* drawMat, RenderTexture* rt) {
    // Null arguments mean the painter's own pen, material and canvas. If one is still missing
    // after that, as before Init, nothing is drawn.
    if (!pen) pen = penTex.get();
    if (!drawMat) drawMat = m_penMat.get();
    if (!rt) rt = m_rt.get();
    if (!pen || !rt || !drawMat) return;
    Vector2 uv;
    if (!ToCanvas(screenPos, camera, uv)) return;
    // Written as a negated test so that NaN is refused too. Only the centre must lie on the
    // canvas; the stamp may hang over the edge.
    if (!(uv.x >= 0 && uv.x < 1 && uv.y >= 0 && uv.y < 1)) return;
    const float w = static_cast<float>(m_canvasWidth), h = static_cast<float>(m_canvasHeight);
    const float pw = static_cast<float>(pen->width()) * penScale, ph = static_cast<float>(pen->height()) * penScale;
    // Centres the stamp on the point: on a 512 by 256 canvas, uv (0.5, 0.75) and a 32 pixel square
    // pen give x = 240 and y = 48.
    const Rect r{uv.x * w - pw / 2, h - uv.y * h - ph / 2, pw, ph};
    if (!paint::Overlaps(r, m_uv)) return;
    // Colours the painter's own pen only; another material passed as drawMat keeps its colour.
    if (m_penMat) m_penMat->SetMainColor(m_penColor);
    paint::PixelTarget target(rt, w, h);
    Graphics::DrawTexture(r, pen, drawMat);
}

}  // namespace vorn
