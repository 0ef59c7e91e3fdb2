/*
 * Turns 2D colliders into shapes for the physics world and passes overlap queries on to it. A
 * collider joins the world of its own engine when enabled and leaves it when disabled or
 * destroyed, and its setters report shape changes in between. Each `BuildShapes` appends circles
 * or counter-clockwise polygons with the collider's offset already added. The static `Physics2D`
 * queries use the current engine instead.
 */
#include <algorithm>
#include <cmath>

#include "platform/physics/world2d.h"
#include "vorn/core/engine.h"
#include "vorn/physics/collider2d.h"
#include "vorn/physics/physics2d.h"

namespace vorn {

namespace {

// Twice the signed area, summed edge by edge: positive for counter-clockwise outlines, negative
// for clockwise ones. The unit square (0,0), (1,0), (1,1), (0,1) gives 2.
double Area2(const std::vector<Vector2>& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Vector2& u = p[i];
        const Vector2& v = p[(i + 1) % p.size()];
        a += double(u.x) * v.y - double(v.x) * u.y;
    }
    return a;
}

// Positive when the path from `o` through `a` to `b` turns left, zero when the three are in line.
// (0,0), (1,0), (0,1) gives 1.
double Cross(Vector2 o, Vector2 a, Vector2 b) {
    return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}

// Corners in line with their neighbours give 0 and are accepted.
bool IsConvexCcw(const std::vector<Vector2>& p) {
    for (size_t i = 0; i < p.size(); ++i)
        if (Cross(p[i], p[(i + 1) % p.size()], p[(i + 2) % p.size()]) < 0) return false;
    return true;
}

// Needs a counter-clockwise triangle. Points on an edge count as inside.
bool InTriangle(Vector2 q, Vector2 a, Vector2 b, Vector2 c) {
    return Cross(a, b, q) >= 0 && Cross(b, c, q) >= 0 && Cross(c, a, q) >= 0;
}

// Cuts a simple counter-clockwise outline into triangles (ear clipping).
void Triangulate(std::vector<Vector2> p, std::vector<ColliderShape2D>& out) {
    // Each round removes one corner or returns, so this is only an upper bound on the rounds.
    size_t guard = p.size() * p.size() + 8;
    while (p.size() > 3 && guard-- > 0) {
        bool cut = false;
        for (size_t i = 0; i < p.size(); ++i) {
            // Adding `p.size()` before subtracting 1 keeps the unsigned index from wrapping at
            // corner 0.
            size_t ia = (i + p.size() - 1) % p.size(), ib = (i + 1) % p.size();
            Vector2 a = p[ia], v = p[i], b = p[ib];
            if (Cross(a, v, b) <= 0) continue;  // reflex or flat corner
            bool empty = true;
            // A corner may be cut only if no other corner lies in or on its triangle, or the cut
            // would cross the outline.
            for (size_t j = 0; j < p.size() && empty; ++j)
                if (j != ia && j != i && j != ib && InTriangle(p[j], a, v, b)) empty = false;
            if (!empty) continue;
            out.push_back({ColliderShape2D::Kind::Polygon, {}, 0, {a, v, b}});
            // Dropping the tip leaves a smaller outline in the same direction, and the search
            // starts again from its first corner.
            p.erase(p.begin() + static_cast<long>(i));
            cut = true;
            break;
        }
        if (!cut) return;  // not a simple outline: keep what was cut
    }
    // The last three corners form the final triangle, unless they are flat.
    if (p.size() == 3 && Cross(p[0], p[1], p[2]) > 0) out.push_back({ColliderShape2D::Kind::Polygon, {}, 0, p});
}

}  // namespace

// ---- Collider2D -----------------------------------------------------------

Collider2D::Collider2D() = default;
Collider2D::~Collider2D() = default;

void Collider2D::SetOffset(Vector2 offset) {
    offset_ = offset;
    MarkShapeChanged();
}

void Collider2D::OnEnable() {
    PhysicsWorld2D& w = PhysicsWorld2D::Of(engine());
    // An `order_` of 0 means none has been given yet. Once assigned, it is kept when the collider
    // is disabled and enabled again.
    if (order_ == 0) order_ = w.NextOrder();
    w.Add(this);
}

void Collider2D::OnDisable() { PhysicsWorld2D::Of(engine()).Remove(this); }
void Collider2D::OnDestroy() { PhysicsWorld2D::Of(engine()).Remove(this); }

void Collider2D::MarkShapeChanged() {
    // With a negative `slot_` the setters still store their values, but the world is not told.
    if (slot_ >= 0) PhysicsWorld2D::Of(engine()).MarkShapeChanged(this);
}

bool Collider2D::OverlapPoint(Vector2 worldPoint) {
    return PhysicsWorld2D::Of(engine()).Contains(engine(), this, worldPoint);
}

Rect Collider2D::bounds() { return PhysicsWorld2D::Of(engine()).Bounds(engine(), this); }

// ---- shapes ---------------------------------------------------------------

void BoxCollider2D::SetSize(Vector2 size) {
    size_ = size;
    MarkShapeChanged();
}

void BoxCollider2D::BuildShapes(std::vector<ColliderShape2D>& out) const {
    // Absolute values keep the corners counter-clockwise for negative sizes as well. A size of
    // (-2, 4) without offset spans (-1, -2) to (1, 2).
    float hx = std::fabs(size_.x) * 0.5f, hy = std::fabs(size_.y) * 0.5f;
    Vector2 o = offset();
    out.push_back({ColliderShape2D::Kind::Polygon,
                   {},
                   0,
                   {{o.x - hx, o.y - hy}, {o.x + hx, o.y - hy}, {o.x + hx, o.y + hy}, {o.x - hx, o.y + hy}}});
}

void CircleCollider2D::SetRadius(float radius) {
    radius_ = radius;
    MarkShapeChanged();
}

void CircleCollider2D::BuildShapes(std::vector<ColliderShape2D>& out) const {
    out.push_back({ColliderShape2D::Kind::Circle, offset(), std::fabs(radius_), {}});
}

void PolygonCollider2D::SetPoints(std::vector<Vector2> points) {
    points_ = std::move(points);
    MarkShapeChanged();
}

// Cleans the outline, makes it counter-clockwise and then emits it whole, as a fan or as clipped
// triangles. `points_` itself stays unchanged.
void PolygonCollider2D::BuildShapes(std::vector<ColliderShape2D>& out) const {
    std::vector<Vector2> p;
    p.reserve(points_.size());
    Vector2 o = offset();
    for (Vector2 q : points_) {
        Vector2 v{q.x + o.x, q.y + o.y};
        // Repeated neighbours would form edges of no length, so only the first is kept. The loop
        // below does the same where the end meets the start.
        if (p.empty() || !(p.back() == v)) p.push_back(v);
    }
    while (p.size() > 1 && p.front() == p.back()) p.pop_back();
    // Fewer than three distinct corners or no net area gives no shape at all.
    if (p.size() < 3 || Area2(p) == 0) return;
    // The convexity test and the ear clipping both expect counter-clockwise order.
    if (Area2(p) < 0) std::reverse(p.begin(), p.end());
    if (IsConvexCcw(p)) {
        if (p.size() <= 8) {
            out.push_back({ColliderShape2D::Kind::Polygon, {}, 0, p});
        } else {
            // A convex outline of more than 8 corners is split into triangles that all share
            // `p[0]`: 10 corners give 8 triangles.
            for (size_t i = 1; i + 1 < p.size(); ++i)
                out.push_back({ColliderShape2D::Kind::Polygon, {}, 0, {p[0], p[i], p[i + 1]}});
        }
        return;
    }
    Triangulate(std::move(p), out);
}

// ---- queries --------------------------------------------------------------

namespace {

std::vector<Collider2D*> RunQuery(PhysicsWorld2D::Query q, bool firstOnly) {
    Engine& e = Engine::Current();
    return PhysicsWorld2D::Of(e).Run(e, q, firstOnly);
}

// Fills in what all query kinds share. The callers add `radius`, or `size` and `angle`,
// afterwards.
PhysicsWorld2D::Query Make(PhysicsWorld2D::QueryKind kind, Vector2 c, int mask, float minD, float maxD) {
    PhysicsWorld2D::Query q;
    q.kind = kind;
    q.center = c;
    q.layerMask = mask;
    q.minDepth = minD;
    q.maxDepth = maxD;
    return q;
}

// Turns an empty result into null for the queries that return a single collider.
Collider2D* First(std::vector<Collider2D*> v) { return v.empty() ? nullptr : v.front(); }

}  // namespace

Collider2D* Physics2D::OverlapPoint(Vector2 point, int mask, float minD, float maxD) {
    // The single-result queries pass `firstOnly` as true and take the front of the list; the `All`
    // forms pass false and return the whole list.
    return First(RunQuery(Make(PhysicsWorld2D::QueryKind::Point, point, mask, minD, maxD), true));
}
std::vector<Collider2D*> Physics2D::OverlapPointAll(Vector2 point, int mask, float minD, float maxD) {
    return RunQuery(Make(PhysicsWorld2D::QueryKind::Point, point, mask, minD, maxD), false);
}

Collider2D* Physics2D::OverlapCircle(Vector2 point, float radius, int mask, float minD, float maxD) {
    auto q = Make(PhysicsWorld2D::QueryKind::Circle, point, mask, minD, maxD);
    q.radius = radius;
    return First(RunQuery(q, true));
}
std::vector<Collider2D*> Physics2D::OverlapCircleAll(Vector2 point, float radius, int mask, float minD, float maxD) {
    auto q = Make(PhysicsWorld2D::QueryKind::Circle, point, mask, minD, maxD);
    q.radius = radius;
    return RunQuery(q, false);
}

Collider2D* Physics2D::OverlapBox(Vector2 point, Vector2 size, float angle, int mask, float minD, float maxD) {
    auto q = Make(PhysicsWorld2D::QueryKind::Box, point, mask, minD, maxD);
    q.size = size;
    q.angle = angle;
    return First(RunQuery(q, true));
}
std::vector<Collider2D*> Physics2D::OverlapBoxAll(Vector2 point, Vector2 size, float angle, int mask, float minD,
                                                  float maxD) {
    auto q = Make(PhysicsWorld2D::QueryKind::Box, point, mask, minD, maxD);
    q.size = size;
    q.angle = angle;
    return RunQuery(q, false);
}

void Physics2D::SyncTransforms() {
    Engine& e = Engine::Current();
    PhysicsWorld2D::Of(e).Sync(e);
}

}  // namespace vorn
