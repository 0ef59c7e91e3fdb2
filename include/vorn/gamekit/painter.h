#pragma once
// Painter: a canvas render texture that the player paints into with a pen
// texture along the path of a finger. Four paint types: revealing a picture by
// scribbling (directly or through a second overlay canvas), plain lines in the
// pen colour, and lines whose colour drifts through a palette; each can erase.
// The game calls Drawing once per frame while the finger is down, EndDraw when
// it lifts, ClickDraw for one stamp. ResizePainterQuad builds the world quad
// that matches the canvas (100 canvas pixels per world unit).
#include <memory>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/core/math.h"
#include "vorn/gfx/material.h"
#include "vorn/gfx/render_texture.h"

namespace vorn {

class Camera;
class Mesh;
class MeshCollider;

enum class PaintType : int32_t { Scribble = 0, ScribbleOverlay = 1, DrawLine = 2, DrawColorfulLine = 3, None = 100 };

// Registers the pen and canvas shaders of the painters with the current engine
// ("Vorn/Pen", "Vorn/ScribbleCanvas", "Vorn/Canvas"; see docs/rendering.md).
VORN_API void RegisterPaintShaders();

class VORN_API Painter : public Component {
public:
    PaintType paintType = PaintType::Scribble;
    bool useVectorGraphic = true;
    bool m_renderTexMipmap = false;
    std::shared_ptr<Texture> m_sourceTex;
    int m_renderTexWidth = 256, m_renderTexHeight = 256;
    Color m_penColor{1, 1, 1, 1};
    float brushScale = 1;
    float drawLerpDamp = 0.02f;
    bool m_isUGUI = false;
    std::vector<Color> paintColorful;
    float colorChangeRate = 1;
    bool isAutoInit = false;
    bool isShowSource = false;
    std::shared_ptr<Material> penMat;
    std::shared_ptr<Material> canvasMat;
    std::shared_ptr<Material> canvasMat2;
    std::vector<Ref<MeshCollider>> m_colliders;

    // ---- properties ----
    const std::shared_ptr<Texture>& sourceTex() const { return m_sourceTex; }
    void SetSourceTex(std::shared_ptr<Texture> tex);
    const std::shared_ptr<RenderTexture>& renderTexture() const { return m_rt; }
    void SetRenderTexture(std::shared_ptr<RenderTexture> rt);
    const std::shared_ptr<RenderTexture>& renderTexture2() const { return m_rt2; }
    void SetRenderTexture2(std::shared_ptr<RenderTexture> rt);
    Color penColor() const { return m_penColor; }
    void SetPenColor(Color c) { m_penColor = c; }
    bool isErase() const { return m_isEraser; }
    void SetIsErase(bool erase);
    int renderTexWidth() const { return m_renderTexWidth; }
    int renderTexHeight() const { return m_renderTexHeight; }
    bool isInited() const { return m_inited; }
    bool isDrawing() const { return m_isDrawing; }

    // ---- operations ----
    void Init();
    void Drawing(Vector3 screenPosOrUV, Camera* camera, RenderTexture* rt, bool drawOutside = false,
                 bool posIsUV = false);
    void EndDraw() { m_isDrawing = false; }
    void ClickDraw(Vector3 screenPosOrUV, Camera* camera = nullptr, Texture* pen = nullptr, float penScale = 1,
                   const Material* drawMat = nullptr, RenderTexture* rt = nullptr, bool posIsUV = false);
    void DrawRT2OtherRT(RenderTexture* rt, RenderTexture* otherRt, const Material* drawMat = nullptr);
    void ResetCanvas() { ResetCanvas(m_rt.get()); }
    void ResetCanvas(RenderTexture* rt);
    void ClearCanvas(RenderTexture* rt = nullptr);
    void ShowTexture(Texture* texture);
    void ShowScribbleComplete();

    // Stamps drawn since the painter was made (stamped segments and ClickDraw).
    int64_t stampCount() const { return stamps_; }

protected:
    void Start() override;

private:
    bool Resolve(Vector3 screenPosOrUV, Camera* camera, bool posIsUV, Vector2& uv);
    void ApplyPenBlend();
    void AdvanceColour();

    std::shared_ptr<RenderTexture> m_rt, m_rt2;
    bool m_inited = false;
    bool m_isEraser = false;
    bool m_isDrawing = false;
    Vector3 m_prevMousePosition;
    int32_t m_colorfulIndex = 1;
    float m_colorfulTime = 0;
    Color m_canvasColor{1, 1, 1, 0};
    Rect m_uv;
    int64_t stamps_ = 0;
};

// Builds the quad of a Painter's canvas on its object's MeshFilter (and mesh
// collider) on the first frame: W / 100 by H / 100 world units, centred.
class VORN_API ResizePainterQuad : public Component {
public:
    void ReiszeMesh();

protected:
    void Start() override { ReiszeMesh(); }

private:
    std::shared_ptr<Mesh> quad_;
};

}  // namespace vorn
