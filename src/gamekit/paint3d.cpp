/*
 * Paints on a mesh through its collider: a screen position is cast as a ray, the texture
 * coordinate of the hit becomes a pixel of the canvas texture, and a stroke segment is drawn
 * there. Init must succeed before Drawing has an effect; it binds the textures to the materials
 * and sets the first canvas content. Drawing keeps the previous position, so a stroke goes on from
 * where the last call ended until the ray misses the mesh. The eraser state changes the pen's
 * blend and the alpha that ResetCanvas writes.
 */
#include "vorn/gamekit/paint3d.h"

#include "gamekit/paint_strokes.h"
#include "vorn/core/log.h"
#include "vorn/gamekit/painter.h"
#include "vorn/gfx/camera.h"
#include "vorn/gfx/graphics.h"
#include "vorn/physics/mesh_collider.h"

namespace vorn {

void Paint3D::SetSourceTex(std::shared_ptr<Texture> tex) {
    m_sourceTex = std::move(tex);
    paint::BindSource(canvasMat.get(), canvasMat2.get(), m_sourceTex);
}

void Paint3D::SetRenderTexture(std::shared_ptr<RenderTexture> rt) {
    m_rt = std::move(rt);
    if (canvasMat) canvasMat->SetTexture("_RenderTex", m_rt);
}

void Paint3D::SetRenderTexture2(std::shared_ptr<RenderTexture> rt) {
    m_rt2 = std::move(rt);
    if (canvasMat2) canvasMat2->SetTexture("_RenderTex", m_rt2);
}

void Paint3D::ApplyPenBlend() {
    if (!penMat) return;
    const paint::PenKind kind = paintType == PaintType::DrawLine || paintType == PaintType::DrawColorfulLine
                                    ? paint::PenKind::Lines
                                : paintType == PaintType::None ? paint::PenKind::None
                                                               : paint::PenKind::Scribble;
    // The last argument leaves "_FactorA" alone, unlike the same step in Painter.
    paint::ApplyEraseBlend(*penMat, m_isEraser, kind, false);
}

// Before Init the new state is just stored; afterwards the pen's blend follows at once, while what
// is already on the canvas stays.
void Paint3D::SetIsErase(bool erase) {
    if (erase == m_isEraser) return;
    m_isEraser = erase;
    if (m_inited) ApplyPenBlend();
}

void Paint3D::Start() {
    if (!m_Collider) m_Collider = GetComponent<MeshCollider>();
    if (!m_Collider) {
        Log::Error("MeshCollider 不能为null!");
        return;
    }
    if (isAutoInit) Init();
}

// The checks come before the initialised flag is set, so a call that fails here can be repeated
// once the source and materials are in place.
void Paint3D::Init() {
    if (m_inited) return;
    if (!m_sourceTex) {
        Log::Error("m_sourceTex 不能为null!");
        return;
    }
    if (!penMat || !canvasMat) {
        Log::Error("Paint3D: the pen and canvas materials are required");
        return;
    }
    RegisterPaintShaders();
    m_inited = true;
    if (canvasMat2) {
        paint::SetUpOverlay(*penMat, *canvasMat, *canvasMat2, m_sourceTex, m_rt, m_rt2, m_renderTexWidth,
                            m_renderTexHeight, m_renderTexMipmap);
    } else {
        if (!m_rt) m_rt = paint::NewCanvas(m_renderTexWidth, m_renderTexHeight, m_renderTexMipmap);
        canvasMat->SetTexture("_SourceTex", m_sourceTex);
        canvasMat->SetTexture("_RenderTex", m_rt);
        ApplyPenBlend();
    }
    if (isShowSource)
        ShowTexture(m_sourceTex.get());
    else
        ResetCanvas();
}

void Paint3D::ResetCanvas(RenderTexture* rt) {
    // An eraser starts from a full mask (alpha 1) to take away from, a pen from an empty one
    // (alpha 0).
    paint::ClearTarget(rt ? rt : m_rt.get(), {0, 0, 0, m_isEraser ? 1.0f : 0.0f});
}

void Paint3D::ClearCanvas(RenderTexture* rt) { paint::ClearTarget(rt ? rt : m_rt.get(), {0, 0, 0, 0}); }

void Paint3D::ShowTexture(Texture* texture) {
    if (!m_rt || !texture) return;
    Graphics::Blit(texture, m_rt.get());
    RenderTexture::SetActive(nullptr);
}

void Paint3D::Drawing(Vector3 screenPos, Camera* camera, Material* canvasMaterial) {
    if (!m_inited || !camera) return;
    if (!canvasMaterial) canvasMaterial = canvasMat.get();
    if (!canvasMaterial) return;
    // The canvas comes from the material, not from m_rt, so passing another canvas material paints
    // on that material's texture.
    auto* target = dynamic_cast<RenderTexture*>(canvasMaterial->GetTexture("_RenderTex"));
    if (!target) return;
    RaycastHit hit;
    // A miss, or another collider in front, ends the stroke; the next hit then starts a new one
    // instead of drawing across the gap.
    if (!Physics::Raycast(camera->ScreenPointToRay(screenPos), hit) || hit.collider != m_Collider.get()) {
        m_isDrawing = false;
        return;
    }
    const float tw = static_cast<float>(target->width()), th = static_cast<float>(target->height());
    // Texture coordinates run upwards and the pixel target downwards, so y is flipped: (0.25,
    // 0.75) on a 512 x 512 canvas gives (128, 128).
    const Vector3 c{hit.textureCoord.x * tw, th - hit.textureCoord.y * th, 0};
    // The first sample is its own start. A segment of zero length draws nothing, so the first mark
    // comes with the next movement.
    if (!m_isDrawing) {
        m_isDrawing = true;
        m_prevMousePosition = c;
    }
    if (paintType == PaintType::DrawColorfulLine)
        paint::AdvanceColourCycle(paintColorful, colorChangeRate, static_cast<float>(engine().deltaTime()), m_penColor,
                                  m_colorfulIndex, m_colorfulTime);
    if (paintType == PaintType::DrawLine || paintType == PaintType::DrawColorfulLine) penMat->SetMainColor(m_penColor);
    {
        paint::PixelTarget pixels(target, tw, th);
        Texture* pen = penMat->mainTexture();
        if (useVectorGraphic) {
            const float r = pen ? brushScale * static_cast<float>(pen->width()) * 0.5f : brushScale;
            paint::VectorSegment(penMat.get(), r, m_penColor, m_prevMousePosition, c, nullptr);
        } else {
            paint::StampedSegment(penMat.get(), pen, brushScale, drawLerpDamp, m_prevMousePosition, c, nullptr);
        }
    }
    m_prevMousePosition = c;
}

void Paint3D::ClickDraw(Vector3 screenPos, Camera* camera, Texture* pen, float penScale, const Material* drawMat,
                        RenderTexture* rt) {
    // Arguments left null fall back to the main camera, the pen material with its texture, and
    // this object's canvas.
    if (!camera) camera = Camera::main();
    if (!pen && penMat) pen = penMat->mainTexture();
    if (!drawMat) drawMat = penMat.get();
    if (!rt) rt = m_rt.get();
    if (!camera || !pen || !rt) return;
    RaycastHit hit;
    if (!Physics::Raycast(camera->ScreenPointToRay(screenPos), hit)) return;
    const float w = static_cast<float>(rt->width()), h = static_cast<float>(rt->height());
    const float pw = static_cast<float>(pen->width()) * penScale, ph = static_cast<float>(pen->height()) * penScale;
    paint::PixelTarget pixels(rt, w, h);
    Graphics::DrawTexture({hit.textureCoord.x * w - pw / 2, h - hit.textureCoord.y * h - ph / 2, pw, ph}, pen, drawMat);
}

void Paint3D::DrawRT2OtherRT(RenderTexture* rt, RenderTexture* otherRt, const Material* drawMat) {
    paint::CopyOver(rt, otherRt, drawMat ? drawMat : penMat.get());
}

}  // namespace vorn
