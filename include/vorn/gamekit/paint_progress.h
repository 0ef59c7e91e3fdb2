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
class Texture;
class Texture2D;

struct PainterCheckData {
    Vector2 gridSize;
    std::vector<Vector2> checkPoints;
};

class VORN_API PainterProgressChecker : public Component {
public:
    std::shared_ptr<PainterCheckData> checkData;
    bool canResetData = true;

    float Progress() const;
    Painter* painter() const { return m_painter.get(); }

    void Reset();
    // Points from the pixels of `texture` whose alpha is above `minAlpha`, on a
    // grid of a quarter of the pen's size.
    void SetDataByTexture(const Texture2D& texture, const Texture& penTexture, float brushScale, uint8_t minAlpha = 10);
    void Drawing(Vector3 screenPos, Camera* camera = nullptr);
    void EndDraw() { m_isDown = false; }
    void ClickDraw(Vector3 screenPos, Camera* camera = nullptr, bool isReverse = false);
    bool CheckPosValid(Vector3 screenPos, Camera* camera = nullptr, bool isReverse = false);

    size_t remaining() const { return m_checkPoints ? m_checkPoints->size() : 0; }
    int totalCount() const { return m_totalCount; }

protected:
    void Start() override;

private:
    bool Local(Vector3 screenPos, Camera* camera, Vector2& out) const;
    float Radius() const { return 0.75f * std::min(m_lerpSize.x, m_lerpSize.y); }
    void RemoveNear(Vector2 q);

    Ref<Painter> m_painter;
    std::shared_ptr<std::vector<Vector2>> m_checkPoints;  // own copy, or the check data's list
    std::vector<Vector2> m_removePoints;
    int m_totalCount = 0;
    Vector2 m_lerpSize;
    bool m_isDown = false;
    Vector3 m_prevMousePosition;
};

}  // namespace vorn
