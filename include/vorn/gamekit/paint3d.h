/*
 * Couples freely editable brush, canvas and material settings with private stroke and texture
 * state that is reached through methods. Drawing takes successive pointer positions and EndDraw
 * closes the stroke, while ClickDraw can be called with a position alone. The two render textures
 * are held by shared ownership, so a caller may supply them or keep them beyond the component's
 * life.
 */
#pragma once
// Paint3D: paints on a 3D mesh. Pointer positions become texture coordinates
// through a ray cast against the painter's mesh collider, and strokes go into
// the render texture that the canvas material shows as "_RenderTex". A second
// canvas material selects the overlay mode.
#include <memory>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/core/math.h"
#include "vorn/gfx/material.h"
#include "vorn/gfx/render_texture.h"

namespace vorn {

class Camera;
class MeshCollider;

class VORN_API Paint3D : public Component {
public:
    enum class PaintType : int32_t { Scribble = 0, DrawLine = 1, DrawColorfulLine = 2, None = 100 };

    PaintType paintType = PaintType::Scribble;
    bool useVectorGraphic = true;
    bool m_renderTexMipmap = false;
    std::shared_ptr<Texture> m_sourceTex;
    // Assigning these runs no code, so a texture already held in m_rt keeps its size.
    int32_t m_renderTexWidth = 256, m_renderTexHeight = 256;
    Color m_penColor{1, 1, 1, 1};
    float brushScale = 1;
    float drawLerpDamp = 0.02f;
    std::vector<Color> paintColorful;
    float colorChangeRate = 1;
    bool isAutoInit = false;
    bool isShowSource = false;
    std::shared_ptr<Material> penMat, canvasMat, canvasMat2;
    Ref<MeshCollider> m_Collider;

    void SetSourceTex(std::shared_ptr<Texture> tex);
    // Returns a reference to the member itself; copy the pointer to keep this texture alive after
    // m_rt is replaced.
    const std::shared_ptr<RenderTexture>& renderTexture() const { return m_rt; }
    void SetRenderTexture(std::shared_ptr<RenderTexture> rt);
    const std::shared_ptr<RenderTexture>& renderTexture2() const { return m_rt2; }
    void SetRenderTexture2(std::shared_ptr<RenderTexture> rt);
    bool isErase() const { return m_isEraser; }
    void SetIsErase(bool erase);
    bool isInited() const { return m_inited; }
    bool isDrawing() const { return m_isDrawing; }

    void Init();
    void Drawing(Vector3 screenPos, Camera* camera, Material* canvasMaterial = nullptr);
    void ClickDraw(Vector3 screenPos, Camera* camera = nullptr, Texture* pen = nullptr, float penScale = 1,
                   const Material* drawMat = nullptr, RenderTexture* rt = nullptr);
    void DrawRT2OtherRT(RenderTexture* rt, RenderTexture* otherRt, const Material* drawMat = nullptr);
    // Clears only the flag: the previous pointer position, colour index and colour time keep their
    // values, so isDrawing() is what tells a finished stroke from a running one.
    void EndDraw() { m_isDrawing = false; }
    void ResetCanvas(RenderTexture* rt = nullptr);
    void ClearCanvas(RenderTexture* rt = nullptr);
    void ShowTexture(Texture* texture);

protected:
    void Start() override;

private:
    void ApplyPenBlend();

    std::shared_ptr<RenderTexture> m_rt, m_rt2;
    bool m_inited = false;
    bool m_isEraser = false;
    bool m_isDrawing = false;
    Vector3 m_prevMousePosition;
    // Starts at 1 while paintColorful starts empty, so it is a valid index there only once the
    // list holds two colours.
    int32_t m_colorfulIndex = 1;
    float m_colorfulTime = 0;
};

}  // namespace vorn
