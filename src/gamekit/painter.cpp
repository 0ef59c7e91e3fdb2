#include "vorn/gamekit/painter.h"

#include <algorithm>
#include <cmath>

#include "vorn/core/log.h"
#include "vorn/gfx/camera.h"
#include "vorn/gfx/graphics.h"
#include "vorn/gfx/mesh.h"
#include "vorn/gfx/shader.h"
#include "vorn/physics/mesh_collider.h"
#include "vorn/ui/image.h"

namespace vorn {

namespace {

const char* kPaintVertex = R"(#version 300 es
in vec3 a_position;
in vec2 a_texcoord;
in vec4 a_color;
uniform mat4 vorn_MVP;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_texcoord;
    v_color = a_color;
    gl_Position = vorn_MVP * vec4(a_position, 1.0);
}
)";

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

bool Overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Saves the matrices, makes `rt` the target under its pixel projection, and
// undoes both when it goes.
struct PixelTarget {
    explicit PixelTarget(RenderTexture* rt) {
        GL::PushMatrix();
        RenderTexture::SetActive(rt);
        GL::LoadPixelMatrix();
    }
    ~PixelTarget() {
        RenderTexture::SetActive(nullptr);
        GL::PopMatrix();
    }
};

}  // namespace

void RegisterPaintShaders() {
    if (!Shader::Find("Vorn/Pen")) Shader::Register("Vorn/Pen", kPaintVertex, kPenFragment);
    if (!Shader::Find("Vorn/ScribbleCanvas")) Shader::Register("Vorn/ScribbleCanvas", kPaintVertex, kScribbleFragment);
    if (!Shader::Find("Vorn/Canvas")) Shader::Register("Vorn/Canvas", kPaintVertex, kCanvasFragment);
}

// ---- properties ---------------------------------------------------------------

void Painter::SetSourceTex(std::shared_ptr<Texture> tex) {
    m_sourceTex = std::move(tex);
    if (canvasMat2) canvasMat2->SetTexture("_SourceTex", m_sourceTex);
    else if (canvasMat) canvasMat->SetTexture("_SourceTex", m_sourceTex);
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

void Painter::ApplyPenBlend() {
    if (!penMat) return;
    penMat->SetFloat("_Cutoff", 0);
    const bool lines = paintType == PaintType::DrawLine || paintType == PaintType::DrawColorfulLine;
    if (m_isEraser) {
        penMat->SetFloat("_BlendSrc", 0);
        penMat->SetFloat("_BlendDst", 10);
        if (lines) penMat->SetFloat("_FactorA", 0);
    } else if (lines) {
        penMat->SetFloat("_BlendSrc", 5);
        penMat->SetFloat("_BlendDst", 10);
        penMat->SetFloat("_FactorA", 1);
    } else if (paintType == PaintType::None) {
        penMat->SetFloat("_BlendSrc", 5);
        penMat->SetFloat("_BlendDst", 5);
    } else {
        penMat->SetFloat("_BlendSrc", 5);
        penMat->SetFloat("_BlendDst", 1);
    }
}

// ---- initialisation -------------------------------------------------------------

void Painter::Start() {
    if (isAutoInit) Init();
}

std::shared_ptr<RenderTexture> Painter::NewCanvas() const {
    auto rt = RenderTexture::Create(m_renderTexWidth, m_renderTexHeight, 0);
    rt->SetUseMipMap(m_renderTexMipmap);
    rt->filterMode = FilterMode::Bilinear;
    return rt;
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
    if (canvasMat->HasColor("_Color")) m_canvasColor = canvasMat->GetColor("_Color");
    if (paintType == PaintType::ScribbleOverlay) {
        if (!canvasMat2) {
            Log::Error("canvasMat2 is Null.");
            return;
        }
        if (!m_rt) m_rt = NewCanvas();
        canvasMat->SetTexture("_MainTex", m_rt);
        if (!m_rt2) {
            m_rt2 = NewCanvas();
            ClearCanvas(m_rt2.get());
        }
        canvasMat2->SetTexture("_SourceTex", m_sourceTex);
        canvasMat2->SetTexture("_RenderTex", m_rt2);
        penMat->SetFloat("_BlendSrc", 5);
        penMat->SetFloat("_BlendDst", 10);
        canvasMat2->SetFloat("_BlendSrc", 1);
        canvasMat2->SetFloat("_BlendDst", 0);
    } else {
        if (!m_rt) m_rt = NewCanvas();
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
    if (isShowSource) ShowTexture(m_sourceTex.get());
    else ResetCanvas();
}

// ---- canvas states ----------------------------------------------------------------

void Painter::ResetCanvas(RenderTexture* rt) {
    if (!rt) rt = m_rt.get();
    if (!rt) return;
    Color c;
    if (m_isEraser) c = {m_canvasColor.r, m_canvasColor.g, m_canvasColor.b, 1};
    else if (paintType == PaintType::DrawLine || paintType == PaintType::DrawColorfulLine) c = {0, 0, 0, 0};
    else c = {m_canvasColor.r, m_canvasColor.g, m_canvasColor.b, 0};
    RenderTexture::SetActive(rt);
    GL::Clear(true, true, c);
    RenderTexture::SetActive(nullptr);
}

void Painter::ClearCanvas(RenderTexture* rt) {
    if (!rt) rt = m_rt.get();
    if (!rt) return;
    RenderTexture::SetActive(rt);
    GL::Clear(true, true, {0, 0, 0, 0});
    RenderTexture::SetActive(nullptr);
}

void Painter::ShowTexture(Texture* texture) {
    if (!m_rt || !texture) return;
    Graphics::Blit(texture, m_rt.get());
    RenderTexture::SetActive(nullptr);
}

void Painter::ShowScribbleComplete() {
    if (paintType != PaintType::Scribble && paintType != PaintType::ScribbleOverlay && paintType != PaintType::None)
        return;
    if (m_isEraser) {
        if (!m_rt) return;
        RenderTexture::SetActive(m_rt.get());
        GL::Clear(true, true, {m_canvasColor.r, m_canvasColor.g, m_canvasColor.b, 0});
        RenderTexture::SetActive(nullptr);
    } else if (m_sourceTex) {
        ShowTexture(m_sourceTex.get());
    }
}

// ---- pointer to canvas ------------------------------------------------------------

bool Painter::Resolve(Vector3 screenPosOrUV, Camera* camera, bool posIsUV, Vector2& uv) {
    bool anyCollider = std::any_of(m_colliders.begin(), m_colliders.end(), [](const Ref<MeshCollider>& c) { return bool(c); });
    if (!m_colliders.empty()) {
        if (!camera) return false;
        RaycastHit hit;
        if (!Physics::Raycast(camera->ScreenPointToRay(screenPosOrUV), hit)) {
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
        uv = {(local.x * 100 + w / 2) / w, (local.y * 100 + h / 2) / h};
    } else {
        Vector2 pivot{0.5f, 0.5f};
        if (RectTransform* rt = rectTransform()) pivot = rt->pivot;
        uv = {(local.x + pivot.x * w) / w, (local.y + pivot.y * h) / h};
    }
    return true;
}

// ---- strokes ----------------------------------------------------------------------

void Painter::AdvanceColour() {
    if (paintColorful.size() < 2) return;  // a palette needs two colours: the pen keeps its colour
    if (m_colorfulIndex < 0 || static_cast<size_t>(m_colorfulIndex) >= paintColorful.size()) m_colorfulIndex = 0;
    const Color target = paintColorful[static_cast<size_t>(m_colorfulIndex)];
    const float dt = static_cast<float>(engine().deltaTime());
    const float t = std::clamp(dt * colorChangeRate, 0.0f, 1.0f);
    m_penColor = {m_penColor.r + (target.r - m_penColor.r) * t, m_penColor.g + (target.g - m_penColor.g) * t,
                  m_penColor.b + (target.b - m_penColor.b) * t, m_penColor.a + (target.a - m_penColor.a) * t};
    m_colorfulTime += dt * colorChangeRate;
    if (m_colorfulTime > 1) {
        m_colorfulTime = 0;
        m_colorfulIndex = static_cast<int32_t>((static_cast<size_t>(m_colorfulIndex) + 1) % paintColorful.size());
    }
}

void Painter::Drawing(Vector3 screenPosOrUV, Camera* camera, RenderTexture* rt, bool drawOutside, bool posIsUV) {
    if (!m_inited || !rt) return;
    Vector2 uv;
    if (!Resolve(screenPosOrUV, camera, posIsUV, uv)) return;
    const float w = static_cast<float>(m_renderTexWidth), h = static_cast<float>(m_renderTexHeight);
    Vector3 c{uv.x * w, h - uv.y * h, 0};
    if (!m_isDrawing) {
        m_isDrawing = true;
        m_prevMousePosition = c;
    }
    if (paintType == PaintType::DrawColorfulLine) AdvanceColour();
    if (paintType == PaintType::DrawLine || paintType == PaintType::DrawColorfulLine) penMat->SetMainColor(m_penColor);
    {
        PixelTarget target(rt);
        if (useVectorGraphic) VectorSegment(m_prevMousePosition, c, drawOutside);
        else StampedSegment(m_prevMousePosition, c, drawOutside);
    }
    m_prevMousePosition = c;
}

void Painter::StampedSegment(Vector3 p, Vector3 c, bool drawOutside) {
    const float dx = c.x - p.x, dy = c.y - p.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (!(d > 0)) return;
    Texture* pen = penMat->mainTexture();
    if (!pen || !(drawLerpDamp > 0)) return;
    const float sw = brushScale * static_cast<float>(pen->width());
    const float sh = brushScale * static_cast<float>(pen->height());
    const float s = drawLerpDamp * std::min(sw, sh);
    if (!(s > 0)) return;
    // Every stamp of the segment in one batch: quads of the whole pen texture.
    if (!GL::SetPass(penMat.get())) return;
    GL::Begin(GL::QUADS);
    GL::Color(Color::White());
    for (int64_t k = 0;; ++k) {
        const float a = static_cast<float>(k) * s;
        if (!(a < d)) break;
        const float qx = p.x + dx * a / d, qy = p.y + dy * a / d;
        Rect r{qx - sw / 2, qy - sh / 2, sw, sh};
        if (!drawOutside && !Overlaps(r, m_uv)) continue;
        ++stamps_;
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
}

void Painter::VectorSegment(Vector3 p, Vector3 c, bool drawOutside) {
    const float dx = c.x - p.x, dy = c.y - p.y, dz = c.z - p.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(d > 0)) return;
    Texture* pen = penMat->mainTexture();
    const float r = pen ? brushScale * static_cast<float>(pen->width()) * 0.5f : brushScale;
    if (!drawOutside && !Overlaps({c.x - r, c.y - r, r, r}, m_uv)) return;
    if (!GL::SetPass(penMat.get())) return;
    GL::Begin(GL::TRIANGLE_STRIP);
    GL::TexCoord2(0.5f, 0.5f);
    GL::Color(m_penColor);
    float a = -0.2f;
    do {
        const float a2 = a + 0.2f;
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
    GL::Color(m_penColor);
    float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    Vector3 e = len > 0.00001f ? Vector3{dx / len, dy / len, dz / len} : Vector3{};
    Vector3 n{-e.y * r, e.x * r, 0};
    GL::Vertex(p + n);
    GL::Vertex(p - n);
    GL::Vertex(c - n);
    GL::Vertex(c + n);
    GL::End();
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
    if (!(uv.x >= 0 && uv.x < 1 && uv.y >= 0 && uv.y < 1)) return;
    if (penMat) penMat->SetMainColor(m_penColor);
    const float pw = static_cast<float>(pen->width()) * penScale, ph = static_cast<float>(pen->height()) * penScale;
    const float rw = static_cast<float>(rt->width()), rh = static_cast<float>(rt->height());
    PixelTarget target(rt);
    ++stamps_;
    Graphics::DrawTexture({uv.x * rw - pw / 2, rh - uv.y * rh - ph / 2, pw, ph}, pen, drawMat);
}

void Painter::DrawRT2OtherRT(RenderTexture* rt, RenderTexture* otherRt, const Material* drawMat) {
    if (!drawMat) drawMat = penMat.get();
    if (!rt || !otherRt) return;
    const float w = static_cast<float>(rt->width()), h = static_cast<float>(rt->height());
    GL::PushMatrix();
    RenderTexture::SetActive(otherRt);
    GL::LoadPixelMatrix(0, w, h, 0);
    Graphics::DrawTexture({0, 0, w, h}, rt, drawMat);
    RenderTexture::SetActive(nullptr);
    GL::PopMatrix();
}

// ---- the canvas quad ------------------------------------------------------------------

void ResizePainterQuad::ReiszeMesh() {
    auto* painter = GetComponent<Painter>();
    auto* filter = GetComponent<MeshFilter>();
    if (!painter || !filter) return;
    if (!quad_) {
        const float w = static_cast<float>(painter->renderTexWidth()) * 0.005f;
        const float h = static_cast<float>(painter->renderTexHeight()) * 0.005f;
        quad_ = std::make_shared<Mesh>();
        quad_->SetVertices({{w, h, 0}, {w, -h, 0}, {-w, -h, 0}, {-w, h, 0}});
        quad_->SetUVs({{1, 1}, {1, 0}, {0, 0}, {0, 1}});
        quad_->SetTriangles({0, 1, 2, 2, 3, 0});
        quad_->RecalculateBounds();
        quad_->RecalculateNormals();
    }
    filter->mesh = quad_;
    if (auto* collider = GetComponent<MeshCollider>()) collider->sharedMesh = quad_;
}

}  // namespace vorn
