#pragma once
// Paint progress: a set of check points (the opaque pixels of a picture on a
// coarse grid, in the painter's local units: 100 picture pixels a unit, origin
// at the picture's centre) from which every point that a stroke passes close
// to is removed. Progress is the fraction removed; the pixels themselves are
// never read back. An empty point set counts as fully painted (progress 1).
#include <memory>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/core/math.h"

namespace vorn {

class Camera;
class Painter;
class RenderTexturePainter;
class Texture;
class Texture2D;

// The point set of a picture: the grid spacing used and the points.
struct VORN_API PaintCheckData {
    Vector2 gridSize;
    std::vector<Vector2> checkPoints;
};
struct VORN_API PainterCheckData : PaintCheckData {};
struct VORN_API ScribbleCheckData : PaintCheckData {};

// What both checkers share; they differ in the painter they sit beside.
class VORN_API PaintProgressBase : public Component {
public:
    std::shared_ptr<PaintCheckData> checkData;
    bool canResetData = true;

    float Progress() const;

    void Reset();
    // Points from the pixels of `texture` whose alpha is above `minAlpha`, on a
    // grid of a quarter of the pen's size.
    void SetDataByTexture(const Texture2D& texture, const Texture& penTexture, float brushScale, uint8_t minAlpha = 10);
    void Drawing(Vector3 screenPos, Camera* camera = nullptr);
    // The same with a point already in the checker's local plane (UI pictures,
    // where the caller maps the finger itself).
    void DrawingLocal(Vector2 local);
    void EndDraw() { m_isDown = false; }
    void ClickDraw(Vector3 screenPos, Camera* camera = nullptr, bool isReverse = false);
    bool CheckPosValid(Vector3 screenPos, Camera* camera = nullptr, bool isReverse = false);

    size_t remaining() const { return m_checkPoints ? m_checkPoints->size() : 0; }
    int totalCount() const { return m_totalCount; }

protected:
    // The pen texture and brush scale of the painter beside the checker.
    virtual const Texture* PenTexture() const = 0;
    virtual float BrushScale() const = 0;
    virtual std::shared_ptr<PaintCheckData> NewData() const = 0;

private:
    bool Local(Vector3 screenPos, Camera* camera, Vector2& out) const;
    float Radius() const { return 0.75f * std::min(m_lerpSize.x, m_lerpSize.y); }
    void RemoveNear(Vector2 q);

    std::shared_ptr<std::vector<Vector2>> m_checkPoints;  // own copy, or the check data's list
    std::vector<Vector2> m_removePoints;
    int m_totalCount = 0;
    Vector2 m_lerpSize;
    bool m_isDown = false;
    Vector3 m_prevMousePosition;
};

class VORN_API PainterProgressChecker : public PaintProgressBase {
public:
    Painter* painter() const { return m_painter.get(); }

protected:
    void Start() override;
    const Texture* PenTexture() const override;
    float BrushScale() const override;
    std::shared_ptr<PaintCheckData> NewData() const override { return std::make_shared<PainterCheckData>(); }

private:
    Ref<Painter> m_painter;
};

class VORN_API PaintCompleteChecker : public PaintProgressBase {
public:
    PaintCompleteChecker() { canResetData = false; }
    RenderTexturePainter* painter() const { return m_painter.get(); }

protected:
    void Start() override;
    const Texture* PenTexture() const override;
    float BrushScale() const override;
    std::shared_ptr<PaintCheckData> NewData() const override { return std::make_shared<ScribbleCheckData>(); }

private:
    Ref<RenderTexturePainter> m_painter;
};

}  // namespace vorn
