/*
 * Paints onto a flat canvas from pointer positions, as lines or as a mask that reveals a source
 * picture, and supplies the shaders and the quad for it. Init registers the shaders, makes a
 * missing canvas, binds it to the materials by paint type and sets its first content. Drawing and
 * ClickDraw then turn a position into canvas coordinates through Resolve and draw under a
 * PixelTarget. Drawing keeps the previous position between calls, so a stroke is a chain of
 * segments. The eraser flag changes both the pen's blend and the alpha the canvas is reset to.
 */
#include "vorn/gamekit/painter.h"

#include <algorithm>
#include <cmath>

#include "gamekit/paint_strokes.h"
#include "vorn/core/log.h"
#include "vorn/gfx/camera.h"
#include "vorn/gfx/graphics.h"
#include "vorn/gfx/mesh.h"
#include "vorn/gfx/shader.h"
#include "vorn/physics/mesh_collider.h"
#include "vorn/ui/image.h"

namespace vorn {

namespace {

// The pen: its texture times the vertex colour; "_FactorA" weighs in the main
// colour (1 for lines, 0 for the scribble masks); "_Cutoff" drops faint texels.
const char* kPenFragment = R"(#version 300 es
precision mediump float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform float _Cutoff;
uniform float _FactorA;
out vec4 fragColor;
void main() {
    vec4 t = texture(_MainTex, v_uv) * v_color;
    vec4 c = mix(t, t * _Color, _FactorA);
    if (c.a < _Cutoff) discard;
    fragColor = c;
}
)";

// Scribble reveal: the source picture where the canvas mask has alpha.
const char* kScribbleFragment = R"(#version 300 es
precision mediump float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D _SourceTex;
uniform sampler2D _RenderTex;
uniform vec4 _Color;
uniform float _Alpha;
out vec4 fragColor;
void main() {
    vec4 s = texture(_SourceTex, v_uv);
    float m = texture(_RenderTex, v_uv).a;
    fragColor = vec4(s.rgb, s.a * m) * v_color * vec4(1.0, 1.0, 1.0, _Color.a);
}
)";

// A painted canvas shown as it is (lines), times the main colour.
const char* kCanvasFragment = R"(#version 300 es
precision mediump float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D _MainTex;
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, v_uv) * v_color * _Color; }
)";

}  // namespace

// Init of both painters calls this, so a shader that is already registered is kept. "UI/Default"
// has to exist beforehand.
void RegisterPaintShaders() {
    // The engine's own vertex program (position, texture coordinate, colour, vorn_MVP).
    const std::string vertex = Shader::Find("UI/Default")->vertex;
    if (!Shader::Find("Vorn/Pen")) Shader::Register("Vorn/Pen", vertex, kPenFragment);
    if (!Shader::Find("Vorn/ScribbleCanvas")) Shader::Register("Vorn/ScribbleCanvas", vertex, kScribbleFragment);
    if (!Shader::Find("Vorn/Canvas")) Shader::Register("Vorn/Canvas", vertex, kCanvasFragment);
}

// ---- properties ---------------------------------------------------------------

void Painter::SetSourceTex(std::shared_ptr<Texture> tex) {
    m_sourceTex = std::move(tex);
    paint::BindSource(canvasMat.get(), canvasMat2.get(), m_sourceTex);
}

void Painter::SetRenderTexture(std::shared_ptr<RenderTexture> rt) {
    m_rt = std::move(rt);
    if (canvasMat) canvasMat->SetTexture("_RenderTex", m_rt);
}

void Painter::SetRenderTexture2(std::shared_ptr<RenderTexture> rt) {
    m_rt2 = std::move(rt);
    if (canvasMat2) canvasMat2->SetTexture("_RenderTex", m_rt2);
}

void Painter::SetIsErase(bool erase) {
    if (erase == m_isEraser) return;
    m_isEraser = erase;
    if (m_inited) ApplyPenBlend();
}

// Unlike Paint3D, this also sets "_FactorA" for lines, so they take the main colour when drawing
// and ignore it when erasing.
void Painter::ApplyPenBlend() {
    if (!penMat) return;
    const paint::PenKind kind = paintType == PaintType::DrawLine || paintType == PaintType::DrawColorfulLine
                                    ? paint::PenKind::Lines
                                : paintType == PaintType::None ? paint::PenKind::None
                                                               : paint::PenKind::Scribble;
    paint::ApplyEraseBlend(*penMat, m_isEraser, kind, true);
}

// ---- initialisation -------------------------------------------------------------

void Painter::Start() {
    if (isAutoInit) Init();
}

void Painter::Init() {
    if (m_inited) return;
    if (!penMat || !canvasMat) {
        Log::Error("Pen And CanvasMat is Null.");
        return;
    }
    RegisterPaintShaders();
    m_inited = true;
    m_uv = {0, 0, static_cast<float>(m_renderTexWidth), static_cast<float>(m_renderTexHeight)};
    // Read from the material once, as the colour ResetCanvas writes for masks and erasers.
    if (canvasMat->HasColor("_Color")) m_canvasColor = canvasMat->GetColor("_Color");
    if (paintType == PaintType::ScribbleOverlay) {
        if (!canvasMat2) {
            Log::Error("canvasMat2 is Null.");
            return;
        }
        paint::SetUpOverlay(*penMat, *canvasMat, *canvasMat2, m_sourceTex, m_rt, m_rt2, m_renderTexWidth,
                            m_renderTexHeight, m_renderTexMipmap);
    } else {
        if (!m_rt) m_rt = paint::NewCanvas(m_renderTexWidth, m_renderTexHeight, m_renderTexMipmap);
        // The scribble shader reads the canvas as a mask over the source; for the other types in
        // this branch the canvas is itself the picture.
        if (paintType == PaintType::Scribble) {
            canvasMat->SetTexture("_SourceTex", m_sourceTex);
            canvasMat->SetTexture("_RenderTex", m_rt);
        } else {
            canvasMat->SetTexture("_MainTex", m_rt);
        }
        ApplyPenBlend();
    }
    if (m_isUGUI)
        if (auto* raw = GetComponent<RawImage>()) raw->texture = Ref<Object>(m_rt.get());
    if (isShowSource)
        ShowTexture(m_sourceTex.get());
    else
        ResetCanvas();
}

// ---- canvas states ----------------------------------------------------------------

void Painter::ResetCanvas(RenderTexture* rt) {
    if (!rt) rt = m_rt.get();
    if (!rt) return;
    Color c;
    // An eraser needs an opaque canvas to work on, hence alpha 1. Lines start from transparent
    // black, and masks from the canvas colour with alpha 0, which hides the source.
    if (m_isEraser)
        c = {m_canvasColor.r, m_canvasColor.g, m_canvasColor.b, 1};
    else if (paintType == PaintType::DrawLine || paintType == PaintType::DrawColorfulLine)
        c = {0, 0, 0, 0};
    else
        c = {m_canvasColor.r, m_canvasColor.g, m_canvasColor.b, 0};
    paint::ClearTarget(rt, c);
}

void Painter::ClearCanvas(RenderTexture* rt) { paint::ClearTarget(rt ? rt : m_rt.get(), {0, 0, 0, 0}); }

void Painter::ShowTexture(Texture* texture) {
    if (!m_rt || !texture) return;
    Graphics::Blit(texture, m_rt.get());
    RenderTexture::SetActive(nullptr);
}

void Painter::ShowScribbleComplete() {
    if (paintType != PaintType::Scribble && paintType != PaintType::ScribbleOverlay && paintType != PaintType::None)
        return;
    // Complete means a canvas at alpha 0 for the eraser and a copy of the source for the pen.
    if (m_isEraser) {
        paint::ClearTarget(m_rt.get(), {m_canvasColor.r, m_canvasColor.g, m_canvasColor.b, 0});
    } else if (m_sourceTex) {
        ShowTexture(m_sourceTex.get());
    }
}

// ---- pointer to canvas ------------------------------------------------------------

bool Painter::Resolve(Vector3 screenPosOrUV, Camera* camera, bool posIsUV, Vector2& uv) {
    bool anyCollider =
        std::any_of(m_colliders.begin(), m_colliders.end(), [](const Ref<MeshCollider>& c) { return bool(c); });
    // A list that isn't empty selects the ray cast, even if its references are dead; no hit can
    // then count as listed and the position is refused.
    if (!m_colliders.empty()) {
        if (!camera) return false;
        RaycastHit hit;
        if (!Physics::Raycast(camera->ScreenPointToRay(screenPosOrUV), hit)) {
            // A ray that hits nothing ends the stroke, so coming back starts a new one.
            m_isDrawing = false;
            return false;
        }
        bool listed = anyCollider && std::any_of(m_colliders.begin(), m_colliders.end(),
                                                 [&](const Ref<MeshCollider>& c) { return c.get() == hit.collider; });
        if (!listed) return false;
        uv = hit.textureCoord;
        return true;
    }
    Vector3 local = screenPosOrUV;
    if (!posIsUV) {
        if (!camera) return false;
        local = transform()->InverseTransformPoint(camera->ScreenToWorldPoint(screenPosOrUV));
    }
    const float w = static_cast<float>(m_renderTexWidth), h = static_cast<float>(m_renderTexHeight);
    if (!m_isUGUI) {
        // The origin is the canvas centre and 100 pixels make one unit: with w 512, local x 1.28
        // gives (128 + 256) / 512 = 0.75.
        uv = {(local.x * 100 + w / 2) / w, (local.y * 100 + h / 2) / h};
    } else {
        Vector2 pivot{0.5f, 0.5f};
        if (RectTransform* rt = rectTransform()) pivot = rt->pivot;
        // Here a local unit is one pixel, counted from the pivot: with w 512, pivot 0 and x 128
        // the result is 0.25.
        uv = {(local.x + pivot.x * w) / w, (local.y + pivot.y * h) / h};
    }
    return true;
}

// ---- strokes ----------------------------------------------------------------------

void Painter::AdvanceColour() {
    paint::AdvanceColourCycle(paintColorful, colorChangeRate, static_cast<float>(engine().deltaTime()), m_penColor,
                              m_colorfulIndex, m_colorfulTime);
}

void Painter::Drawing(Vector3 screenPosOrUV, Camera* camera, RenderTexture* rt, bool drawOutside, bool posIsUV) {
    if (!m_inited || !rt) return;
    Vector2 uv;
    if (!Resolve(screenPosOrUV, camera, posIsUV, uv)) return;
    const float w = static_cast<float>(m_renderTexWidth), h = static_cast<float>(m_renderTexHeight);
    // The result isn't limited to the canvas: a pointer outside can give pixels outside, and the
    // clip below decides whether they are drawn.
    Vector3 c{uv.x * w, h - uv.y * h, 0};
    if (!m_isDrawing) {
        m_isDrawing = true;
        m_prevMousePosition = c;
    }
    if (paintType == PaintType::DrawColorfulLine) AdvanceColour();
    // Stamps are drawn with white vertices, so the pen colour reaches them through the material's
    // main colour.
    if (paintType == PaintType::DrawLine || paintType == PaintType::DrawColorfulLine) penMat->SetMainColor(m_penColor);
    {
        paint::PixelTarget target(rt, static_cast<float>(rt->width()), static_cast<float>(rt->height()));
        const Rect* clip = drawOutside ? nullptr : &m_uv;
        Texture* pen = penMat->mainTexture();
        if (useVectorGraphic) {
            // Half the scaled pen width: a 64 pixel pen at brushScale 0.5 gives radius 16. Without
            // a pen texture brushScale is the radius itself.
            const float r = pen ? brushScale * static_cast<float>(pen->width()) * 0.5f : brushScale;
            paint::VectorSegment(penMat.get(), r, m_penColor, m_prevMousePosition, c, clip);
        } else {
            // Counts the stamps drawn, not those clipped away; vector segments add nothing.
            stamps_ += paint::StampedSegment(penMat.get(), pen, brushScale, drawLerpDamp, m_prevMousePosition, c, clip);
        }
    }
    m_prevMousePosition = c;
}

// ---- single stamps and copies -------------------------------------------------------

void Painter::ClickDraw(Vector3 screenPosOrUV, Camera* camera, Texture* pen, float penScale, const Material* drawMat,
                        RenderTexture* rt, bool posIsUV) {
    if (!camera) camera = Camera::main();
    if (!pen && penMat) pen = penMat->mainTexture();
    if (!drawMat) drawMat = penMat.get();
    if (!rt) rt = m_rt.get();
    if (!pen || !rt) return;
    Vector2 uv;
    if (!Resolve(screenPosOrUV, camera, posIsUV, uv)) return;
    // The centre of the stamp must lie on the canvas, while its edges may reach over. Exactly 1 is
    // outside, as is NaN.
    if (!(uv.x >= 0 && uv.x < 1 && uv.y >= 0 && uv.y < 1)) return;
    if (penMat) penMat->SetMainColor(m_penColor);
    const float pw = static_cast<float>(pen->width()) * penScale, ph = static_cast<float>(pen->height()) * penScale;
    const float rw = static_cast<float>(rt->width()), rh = static_cast<float>(rt->height());
    paint::PixelTarget target(rt, rw, rh);
    ++stamps_;
    // The rectangle is centred on the point with y flipped: a 64 pixel pen at scale 1 and uv (0.5,
    // 0.5) on a 512 x 512 canvas has its corner at (224, 224).
    Graphics::DrawTexture({uv.x * rw - pw / 2, rh - uv.y * rh - ph / 2, pw, ph}, pen, drawMat);
}

void Painter::DrawRT2OtherRT(RenderTexture* rt, RenderTexture* otherRt, const Material* drawMat) {
    paint::CopyOver(rt, otherRt, drawMat ? drawMat : penMat.get());
}

// ---- the canvas quad ------------------------------------------------------------------

void ResizePainterQuad::ReiszeMesh() {
    auto* painter = GetComponent<Painter>();
    auto* filter = GetComponent<MeshFilter>();
    if (!painter || !filter) return;
    // The quad is built once, with the canvas size of the first call, and later calls just assign
    // it again. The factor is half of the 0.01 units per pixel that Resolve uses: 512 pixels span
    // -2.56 to 2.56.
    if (!quad_) {
        const float w = static_cast<float>(painter->renderTexWidth()) * 0.005f;
        const float h = static_cast<float>(painter->renderTexHeight()) * 0.005f;
        quad_ = std::make_shared<Mesh>();
        quad_->SetVertices({{w, h, 0}, {w, -h, 0}, {-w, -h, 0}, {-w, h, 0}});
        // Same corner order as the vertices, clockwise from the upper right, so a ray hit on this
        // mesh yields canvas coordinates directly.
        quad_->SetUVs({{1, 1}, {1, 0}, {0, 0}, {0, 1}});
        quad_->SetTriangles({0, 1, 2, 2, 3, 0});
        quad_->RecalculateBounds();
        quad_->RecalculateNormals();
    }
    filter->mesh = quad_;
    if (auto* collider = GetComponent<MeshCollider>()) collider->sharedMesh = quad_;
}

}  // namespace vorn
