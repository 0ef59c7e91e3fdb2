/*
 * Holds CPU-side mesh data: vertex arrays plus one triangle index list per submesh. Edits to
 * colours, triangles and normals bump revision_, a counter that tells whether the data has
 * changed. Bounds and normals are derived on request, so they must be recalculated after the
 * vertices change.
 */
#include "vorn/gfx/mesh.h"

#include <algorithm>
#include <cmath>

namespace vorn {

// Clamps before scaling so the cast stays within a byte, then rounds: 0.5 becomes 127.5 and is
// stored as 128.
Color32 Color32::From(Color c) {
    auto ch = [](float v) {
        v = v < 0 ? 0 : v > 1 ? 1 : v;
        return static_cast<uint8_t>(std::nearbyint(v * 255.0f));
    };
    return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

void Mesh::SetColors(const std::vector<Color>& c) {
    colors_.resize(c.size());
    for (size_t i = 0; i < c.size(); ++i) colors_[i] = Color32::From(c[i]);
    ++revision_;
}

// Grows the submesh list as needed, leaving empty lists in any gap; a negative submesh is ignored.
void Mesh::SetTriangles(const std::vector<int>& triangles, int submesh) {
    if (submesh < 0) return;
    if (static_cast<size_t>(submesh) >= submeshes_.size()) submeshes_.resize(static_cast<size_t>(submesh) + 1);
    submeshes_[static_cast<size_t>(submesh)].assign(triangles.begin(), triangles.end());
    ++revision_;
}

const std::vector<int>& Mesh::GetTriangles(int submesh) const {
    // Static, so the reference returned for an out-of-range submesh stays valid.
    static const std::vector<int> kEmpty;
    return submesh >= 0 && static_cast<size_t>(submesh) < submeshes_.size() ? submeshes_[static_cast<size_t>(submesh)]
                                                                            : kEmpty;
}

std::vector<int> Mesh::triangles() const {
    std::vector<int> all;
    for (auto& s : submeshes_) all.insert(all.end(), s.begin(), s.end());
    return all;
}

void Mesh::SetSubMeshCount(int n) {
    submeshes_.resize(static_cast<size_t>(std::max(n, 1)));
    ++revision_;
}

// Extents are half sizes: x from 2 to 6 gives centre 4 and extent 2.
void Mesh::RecalculateBounds() {
    if (vertices_.empty()) {
        bounds_ = {};
        return;
    }
    Vector3 lo = vertices_[0], hi = vertices_[0];
    for (const Vector3& v : vertices_) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    bounds_.center = (lo + hi) * 0.5f;
    bounds_.extents = (hi - lo) * 0.5f;
}

void Mesh::RecalculateNormals() {
    normals_.assign(vertices_.size(), Vector3{});
    for (auto& tris : submeshes_)
        for (size_t i = 0; i + 2 < tris.size(); i += 3) {
            int a = tris[i], b = tris[i + 1], c = tris[i + 2];
            int n = static_cast<int>(vertices_.size());
            if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
            Vector3 e1 = vertices_[b] - vertices_[a], e2 = vertices_[c] - vertices_[a];
            // The unnormalised cross product is twice the triangle's area in length, so larger
            // faces weigh more in the shared vertex sums.
            Vector3 f{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
            for (int k : {a, b, c}) normals_[k] = normals_[k] + f;
        }
    for (Vector3& v : normals_) {
        float m = v.Magnitude();
        // Vertices with no usable face keep a zero normal instead of dividing by zero.
        if (m > 0) v = v * (1.0f / m);
    }
    ++revision_;
}

void Mesh::Clear() {
    vertices_.clear();
    normals_.clear();
    uv_.clear();
    colors_.clear();
    // Leaves one empty submesh, the same minimum SetSubMeshCount keeps.
    submeshes_.assign(1, {});
    bounds_ = {};
    ++revision_;
}

}  // namespace vorn
