/*
 * Casts rays against the triangles of the enabled mesh colliders and reports the nearest hit.
 * Colliders enter a per-engine list when enabled and leave it when disabled or destroyed.
 * `Physics::Raycast` walks that list in the current engine, moves each mesh into world space and
 * tests its triangles one by one.
 */
#include "vorn/physics/mesh_collider.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vorn/gfx/mesh.h"

namespace vorn {

namespace {

// The mesh colliders of one engine, in the order they were enabled.
struct MeshColliders {
    // The pointers are not owned, so a collider must be taken out before it goes away; `OnDestroy`
    // sees to that.
    std::vector<MeshCollider*> list;
};

Vector3 Cross(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Ray against one triangle (both faces): distance and barycentric u, v.
bool HitTriangle(const Ray& ray, Vector3 a, Vector3 b, Vector3 c, float& t, float& u, float& v) {
    Vector3 e1 = b - a, e2 = c - a;
    Vector3 p = Cross(ray.direction, e2);
    float det = Dot(e1, p);
    // A determinant near 0 means that the ray runs parallel to the triangle or that the triangle
    // has no area.
    if (std::fabs(det) < 1e-12f) return false;
    float inv = 1.0f / det;
    Vector3 s = ray.origin - a;
    // `u` is the weight of `b` and `v` that of `c`. Both may be set even on a miss, so they count
    // only when the result is true.
    u = Dot(s, p) * inv;
    if (u < 0 || u > 1) return false;
    Vector3 q = Cross(s, e1);
    v = Dot(ray.direction, q) * inv;
    if (v < 0 || u + v > 1) return false;
    // `t` is measured in lengths of `ray.direction`. A negative value lies behind the origin.
    t = Dot(e2, q) * inv;
    return t >= 0;
}

}  // namespace

void MeshCollider::OnEnable() {
    auto& l = engine().State<MeshColliders>().list;
    // The search keeps a collider from being listed twice.
    if (std::find(l.begin(), l.end(), this) == l.end()) l.push_back(this);
}

void MeshCollider::OnDisable() {
    auto& l = engine().State<MeshColliders>().list;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

void MeshCollider::OnDestroy() { OnDisable(); }

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask) {
    Engine& e = Engine::Current();
    bool any = false;
    // `best` shrinks with each hit, so later triangles must be nearer. `hit` is left untouched if
    // nothing is struck.
    float best = maxDistance;
    std::vector<Vector3> world;
    for (MeshCollider* c : e.State<MeshColliders>().list) {
        GameObject* go = c->gameObject();
        if (!c->isActiveAndEnabled() || !c->sharedMesh) continue;
        // The layer picks one bit of the mask: layer 5 needs the bit of value 32.
        if (((static_cast<uint32_t>(layerMask) >> (static_cast<unsigned>(go->layer) & 31u)) & 1u) == 0) continue;
        const Mesh& mesh = *c->sharedMesh;
        const auto& verts = mesh.vertices();
        const auto& uv = mesh.uv();
        world.resize(verts.size());
        for (size_t i = 0; i < verts.size(); ++i) world[i] = c->transform()->TransformPoint(verts[i]);
        // Numbers triangles across submeshes: if the first has 12, the second starts at 12.
        // Skipped triangles keep their numbers.
        int triangleBase = 0;
        for (int sub = 0; sub < mesh.subMeshCount(); ++sub) {
            const auto& tris = mesh.GetTriangles(sub);
            for (size_t i = 0; i + 2 < tris.size(); i += 3) {
                int ia = tris[i], ib = tris[i + 1], ic = tris[i + 2];
                int n = static_cast<int>(world.size());
                // Triangles that point outside the vertex list are passed over.
                if (ia < 0 || ib < 0 || ic < 0 || ia >= n || ib >= n || ic >= n) continue;
                float t, u, v;
                // A first hit at exactly `maxDistance` still counts.
                if (!HitTriangle(ray, world[ia], world[ib], world[ic], t, u, v) || t > best) continue;
                if (any && t == best) continue;  // the first of equal hits stays
                best = t;
                any = true;
                hit.collider = c;
                hit.distance = t;
                hit.point = ray.GetPoint(t);
                hit.triangleIndex = triangleBase + static_cast<int>(i / 3);
                // Vertices without a texture coordinate use a default `Vector2`.
                auto at = [&](int k) { return static_cast<size_t>(k) < uv.size() ? uv[k] : Vector2{}; };
                Vector2 ta = at(ia), tb = at(ib), tc = at(ic);
                // The three weights add up to 1, so `a` gets what `u` and `v` leave.
                float w = 1 - u - v;
                hit.textureCoord = {ta.x * w + tb.x * u + tc.x * v, ta.y * w + tb.y * u + tc.y * v};
            }
            triangleBase += static_cast<int>(tris.size() / 3);
        }
    }
    return any;
}

}  // namespace vorn
