/*
 * Measures how much of a picture has been painted by holding a list of check points and removing
 * those the brush passes. SetDataByTexture makes the points from the texels above an alpha limit,
 * Reset loads them and records their count, and Progress compares the remaining number with it.
 * Drawing sweeps the brush between successive positions and drops the points it meets, while
 * ClickDraw moves points between the remaining and the removed list. Positions are compared in the
 * object's local space.
 */
#include "vorn/gamekit/paint_progress.h"

#include <algorithm>
#include <cmath>

#include "vorn/gamekit/painter.h"
#include "vorn/gamekit/render_texture_painter.h"
#include "vorn/gfx/camera.h"
#include "vorn/gfx/texture.h"

namespace vorn {

namespace {

float Dist2(Vector2 a, Vector2 b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

// Moves the points closer than r to q from `from` to `to` (or drops them).
void MoveNear(std::vector<Vector2>& from, std::vector<Vector2>* to, Vector2 q, float r) {
    const float r2 = r * r;
    // The points to keep stay in front in their old order; the hit ones form the tail that is
    // appended to the other list and then cut off. The comparison is strict, so a point exactly r
    // away is kept.
    auto keep = std::stable_partition(from.begin(), from.end(), [&](Vector2 p) { return !(Dist2(p, q) < r2); });
    if (to) to->insert(to->end(), keep, from.end());
    from.erase(keep, from.end());
}

}  // namespace

void PainterProgressChecker::Start() {
    m_painter = GetComponent<Painter>();
    Reset();
}

const Texture* PainterProgressChecker::PenTexture() const {
    Painter* p = m_painter.get();
    return p && p->penMat ? p->penMat->mainTexture() : nullptr;
}

float PainterProgressChecker::BrushScale() const { return m_painter ? m_painter->brushScale : 1; }

void PaintCompleteChecker::Start() {
    m_painter = GetComponent<RenderTexturePainter>();
    Reset();
}

const Texture* PaintCompleteChecker::PenTexture() const { return m_painter ? m_painter->penTex.get() : nullptr; }

float PaintCompleteChecker::BrushScale() const { return m_painter ? m_painter->brushScale : 1; }

float PaintProgressBase::Progress() const {
    if (m_totalCount <= 0) return 1;  // nothing to paint: done
    // With 200 points counted and 50 left this gives 0.75.
    return 1 - static_cast<float>(remaining()) / static_cast<float>(m_totalCount);
}

void PaintProgressBase::Reset() {
    if (checkData) {
        // The count is taken from the data as it is now: if an earlier run shared and shortened
        // that list, progress starts anew from what is left.
        m_totalCount = static_cast<int>(checkData->checkPoints.size());
        if (canResetData) {
            m_checkPoints = std::make_shared<std::vector<Vector2>>(checkData->checkPoints);
        } else {
            // The data's own list: removals change the data itself.
            m_checkPoints = std::shared_ptr<std::vector<Vector2>>(checkData, &checkData->checkPoints);
        }
        m_removePoints.clear();
    }
    // Half the scaled pen size at 100 pixels per unit: a 64 pixel pen at scale 1 gives 0.32.
    if (const Texture* pen = PenTexture())
        m_lerpSize = {BrushScale() * static_cast<float>(pen->width()) * 0.005f,
                      BrushScale() * static_cast<float>(pen->height()) * 0.005f};
}

void PaintProgressBase::SetDataByTexture(const Texture2D& texture, const Texture& penTexture, float brushScale,
                                         uint8_t minAlpha) {
    // Points lie a quarter of the scaled pen apart, so 64 pixels at scale 1 give a step of 16. A
    // scaled pen under 4 pixels gives step 0, with which the loops below would not end; the test
    // before them then leaves the list empty.
    const int gx = static_cast<int>(static_cast<float>(penTexture.width()) * brushScale * 0.25f);
    const int gy = static_cast<int>(static_cast<float>(penTexture.height()) * brushScale * 0.25f);
    std::shared_ptr<PaintCheckData> data = NewData();
    data->gridSize = {static_cast<float>(gx), static_cast<float>(gy)};
    const int w = texture.width(), h = texture.height();
    const auto& px = texture.GetPixels32();
    if (gx > 0 && gy > 0 && px.size() >= static_cast<size_t>(w) * h * 4)
        for (int y = 0; y < h; y += gy)
            for (int x = 0; x < w; x += gx)
                if (px[(static_cast<size_t>(y) * w + x) * 4 + 3] > minAlpha)
                    data->checkPoints.push_back({(x - w / 2) * 0.01f, (y - h / 2) * 0.01f});
    checkData = data;
    Reset();
}

bool PaintProgressBase::Local(Vector3 screenPos, Camera* camera, Vector2& out) const {
    if (!camera) camera = Camera::main();
    if (!camera) return false;
    Vector3 l = transform()->InverseTransformPoint(camera->ScreenToWorldPoint(screenPos));
    out = {l.x, l.y};
    return true;
}

void PaintProgressBase::RemoveNear(Vector2 q) {
    if (m_checkPoints) MoveNear(*m_checkPoints, nullptr, q, Radius());
}

void PaintProgressBase::Drawing(Vector3 screenPos, Camera* camera) {
    Vector2 c;
    if (Local(screenPos, camera, c)) DrawingLocal(c);
}

void PaintProgressBase::DrawingLocal(Vector2 c) {
    Vector3 cur{c.x, c.y, 0};
    if (!m_isDown) {
        m_isDown = true;
        m_prevMousePosition = cur;
    }
    const Vector3 p = m_prevMousePosition;
    const float dx = cur.x - p.x, dy = cur.y - p.y, d = std::sqrt(dx * dx + dy * dy);
    const float s = std::min(m_lerpSize.x, m_lerpSize.y);
    // Positions are computed from k, so rounding doesn't build up. The end is left out, as the
    // next segment starts on it: length 1 with step 0.32 tests 0, 0.32, 0.64 and 0.96.
    if (d > 0 && s > 0)
        for (int64_t k = 0;; ++k) {
            const float a = static_cast<float>(k) * s;
            if (!(a < d)) break;
            RemoveNear({p.x + dx * a / d, p.y + dy * a / d});
        }
    m_prevMousePosition = cur;
}

// A reverse click gives back points that earlier clicks removed. Points dropped by Drawing are not
// in that list and don't return this way.
void PaintProgressBase::ClickDraw(Vector3 screenPos, Camera* camera, bool isReverse) {
    Vector2 q;
    if (!Local(screenPos, camera, q) || !m_checkPoints) return;
    if (isReverse)
        MoveNear(m_removePoints, m_checkPoints.get(), q, Radius());
    else
        MoveNear(*m_checkPoints, &m_removePoints, q, Radius());
}

// Tells whether ClickDraw with the same arguments would move a point, without moving it.
bool PaintProgressBase::CheckPosValid(Vector3 screenPos, Camera* camera, bool isReverse) {
    Vector2 q;
    if (!Local(screenPos, camera, q) || !m_checkPoints) return false;
    const auto& set = isReverse ? m_removePoints : *m_checkPoints;
    const float r2 = Radius() * Radius();
    return std::any_of(set.begin(), set.end(), [&](Vector2 p) { return Dist2(p, q) < r2; });
}

}  // namespace vorn
