/*
 * Stores a line's points and turns them into a flat ribbon mesh on request. BakedMesh rebuilds the
 * geometry from the current points and settings at each call, so the setters don't have to mark
 * anything as changed. Width, colour and texture coordinates follow the distance along the line,
 * not the point index. Each segment of usable length gets its own quad, with no joining piece at
 * corners.
 */
#include "vorn/gfx/line_renderer.h"

#include <algorithm>
#include <cmath>

namespace vorn {

void LineRenderer::SetPositionCount(int count) { positions_.resize(static_cast<size_t>(std::max(0, count))); }

void LineRenderer::SetPosition(int index, Vector3 position) {
    // An index out of range is ignored and never grows the list, so the count has to be set first.
    if (index >= 0 && index < positionCount()) positions_[static_cast<size_t>(index)] = position;
}

Vector3 LineRenderer::GetPosition(int index) const {
    return index >= 0 && index < positionCount() ? positions_[static_cast<size_t>(index)] : Vector3{};
}

void LineRenderer::SetPositions(const std::vector<Vector3>& positions) { positions_ = positions; }

const Mesh& LineRenderer::BakedMesh() {
    verts_.clear();
    uv_.clear();
    colors_.clear();
    tris_.clear();
    const size_t n = positions_.size();
    // Points in local space; the length along the line in world units.
    std::vector<Vector3> local(n);
    for (size_t i = 0; i < n; ++i)
        local[i] = useWorldSpace ? transform()->InverseTransformPoint(positions_[i]) : positions_[i];
    std::vector<float> along(n, 0);
    for (size_t i = 1; i < n; ++i) {
        Vector3 a = useWorldSpace ? positions_[i - 1] : transform()->TransformPoint(positions_[i - 1]);
        Vector3 b = useWorldSpace ? positions_[i] : transform()->TransformPoint(positions_[i]);
        along[i] = along[i - 1] + (b - a).Magnitude();
    }
    const float total = n > 0 ? along[n - 1] : 0;
    // When all points coincide the total is 0, and the start values apply throughout.
    auto at = [&](size_t i) { return total > 0 ? along[i] / total : 0.0f; };
    auto width = [&](float t) { return startWidth + (endWidth - startWidth) * t; };
    auto colour = [&](float t) {
        Color c{startColor.r + (endColor.r - startColor.r) * t, startColor.g + (endColor.g - startColor.g) * t,
                startColor.b + (endColor.b - startColor.b) * t, startColor.a + (endColor.a - startColor.a) * t};
        return Color32::From(c);
    };
    for (size_t i = 0; i + 1 < n; ++i) {
        Vector3 a = local[i], b = local[i + 1];
        float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
        // Skips repeated points and segments running purely along z, which have no direction in
        // the xy plane to widen across. The negated test catches NaN too.
        if (!(len > 0)) continue;
        Vector3 side{-dy / len, dx / len, 0};
        float ta = at(i), tb = at(i + 1);
        // Half the width goes to either side: widths 2 to 4 at t = 0.5 give 3, so 1.5 each way.
        float ha = width(ta) * 0.5f, hb = width(tb) * 0.5f;
        float ua = textureMode == LineTextureMode::Tile ? along[i] : ta;
        float ub = textureMode == LineTextureMode::Tile ? along[i + 1] : tb;
        int base = static_cast<int>(verts_.size());
        verts_.push_back(a - side * ha);
        verts_.push_back(a + side * ha);
        verts_.push_back(b + side * hb);
        verts_.push_back(b - side * hb);
        uv_.insert(uv_.end(), {{ua, 0}, {ua, 1}, {ub, 1}, {ub, 0}});
        Color32 ca = colour(ta), cb = colour(tb);
        colors_.insert(colors_.end(), {ca, ca, cb, cb});
        tris_.insert(tris_.end(), {base, base + 1, base + 2, base + 2, base + 3, base});
    }
    mesh_.SetVertices(verts_);
    mesh_.SetUVs(uv_);
    mesh_.SetColors32(colors_);
    mesh_.SetTriangles(tris_);
    return mesh_;
}

}  // namespace vorn
