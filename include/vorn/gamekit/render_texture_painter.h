#pragma once
// RenderTexturePainter: a self-contained canvas painter for world-space
// pictures. It makes its own pen and canvas materials from two shader names,
// its own quad and renderer, sizes the canvas from the source picture and can
// mask the canvas. Strokes work as in Painter (pointer always through the
// camera onto the world quad, 100 canvas pixels a unit).
#include <memory>
#include <string>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/core/math.h"
#include "vorn/gfx/material.h"
#include "vorn/gfx/render_texture.h"

namespace vorn {

class Camera;

class VORN_API RenderTexturePainter : public Component {
public:
    enum class PaintType : int32_t { Scribble = 0, DrawLine = 1, DrawColorfulLine = 2, None = 100 };

    std::string m_SortingLayerName = "Default";
    int32_t m_SortingOrder = 0;
    bool useSourceTexSize = true;
    int32_t m_canvasWidth = 512, m_canvasHeight = 512;
    Color m_canvasColor{1, 1, 1, 0};
    PaintType paintType = PaintType::Scribble;
    bool useVectorGraphic = true;
    std::shared_ptr<Texture> penTex;
    std::shared_ptr<Texture> m_sourceTex;
    std::shared_ptr<Texture> m_maskTex;
    std::string m_paintShader;     // shader of the pen and of the line canvases
    std::string m_scribbleShader;  // shader of the scribble canvas
    int m_cullMode = 2;            // 0 off, 1 front, 2 back
    Color m_penColor{1, 0, 0, 1};
    float brushScale = 1;
    float drawLerpDamp = 0.02f;
    std::vector<Color> paintColorful;
    float colorChangeRate = 1;
    bool isAutoInit = false;
    bool isAutoDestroy = true;
    bool isShowSource = false;

    // ---- properties ----
    const std::string& sortingLayerName() const { return m_SortingLayerName; }
    void SetSortingLayerName(const std::string& name);
    int32_t sortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int32_t order);
    Color canvasColor() const { return m_canvasColor; }
    void SetCanvasColor(Color c);
    float canvasAlpha() const { return m_canvasColor.a; }
    void SetCanvasAlpha(float a);
    void SetSourceTexture(std::shared_ptr<Texture> tex);
    void SetMaskTexture(std::shared_ptr<Texture> tex);
    int32_t canvasWidth() const { return m_canvasWidth; }
    void SetCanvasWidth(int32_t w);
    int32_t canvasHeight() const { return m_canvasHeight; }
    void SetCanvasHeight(int32_t h);
    bool isErase() const { return m_isEraser; }
    void SetIsErase(bool erase);
    Color penColor() const { return m_penColor; }
    void SetPenColor(Color c) { m_penColor = c; }
    const std::shared_ptr<RenderTexture>& renderTexture() const { return m_rt; }
    bool isInited() const { return m_inited; }
    const std::shared_ptr<Material>& penMat() const { return m_penMat; }
    const std::shared_ptr<Material>& canvasMat() const { return m_canvasMat; }

    // ---- operations ----
    void Init();
    void Drawing(Vector3 screenPos, Camera* camera = nullptr, bool drawOutside = false);
    void ClickDraw(Vector3 screenPos, Camera* camera = nullptr, Texture* pen = nullptr, float penScale = 1,
                   const Material* drawMat = nullptr, RenderTexture* rt = nullptr);
    void EndDraw() { m_isDrawing = false; }
    void ResetCanvas();
    void ClearCanvas();
    void ShowScribbleComplete();
    void Dispose();
    std::shared_ptr<Material> CreateMat(const std::string& shader, Color c, float src, float dst, float alpha = 1,
                                        float cutoff = 0) const;

protected:
    void Start() override;
    void OnDestroy() override;

private:
    bool ToCanvas(Vector3 screenPos, Camera* camera, Vector2& uv) const;
    bool Lines() const { return paintType == PaintType::DrawLine || paintType == PaintType::DrawColorfulLine; }
    void BuildQuad();
    void Clear(Color c);

    std::shared_ptr<RenderTexture> m_rt;
    std::shared_ptr<Material> m_penMat, m_canvasMat;
    std::shared_ptr<class Mesh> quad_;
    bool m_inited = false;
    bool m_isEraser = false;
    bool m_isDrawing = false;
    Vector3 m_prevMousePosition;
    int32_t m_colorfulIndex = 1;
    float m_colorfulTime = 0;
    Rect m_uv;
};

}  // namespace vorn
