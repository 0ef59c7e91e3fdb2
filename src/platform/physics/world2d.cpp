/*
 * Answers overlap, containment and bounds queries for colliders by mirroring each registered one
 * as a static Box2D body. Add and Remove keep entries_ dense, and the collider's slot_ is its
 * index there, so the two must change together. Run, Contains and Bounds call Sync first, which
 * re-places entries whose transforms or shapes changed since they were placed. Run then takes
 * candidates from the broad phase, filters them by layer and depth, tests the exact shapes and
 * orders what is left by distance.
 */
#include "platform/physics/world2d.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "vorn/core/engine.h"
#include "vorn/physics/collider2d.h"

namespace vorn {

namespace {

b2Vec2 V(Vector2 v) { return {v.x, v.y}; }

// z angle of a world rotation in radians: the direction of the turned x axis.
float ZAngle(const Quaternion& q) {
    // A quarter turn about z carries (1, 0, 0) to (0, 1, 0), so atan2(1, 0) gives pi/2; a turn
    // about x leaves the axis in place and gives 0.
    Vector3 x = q * Vector3{1, 0, 0};
    return std::atan2(x.y, x.x);
}

// A convex polygon shape from points already known to be convex, without
// Box2D's welding and hull step (which replaces degenerate input with a unit
// box). Returns false for fewer than three points or no area.
bool MakePolygon(std::vector<Vector2> pts, b2PolygonShape& out) {
    // The upper limit is the size of Box2D's fixed vertex array, which the loop below fills
    // without further checks.
    if (pts.size() < 3 || pts.size() > b2_maxPolygonVertices) return false;
    double area = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const Vector2& a = pts[i];
        const Vector2& b = pts[(i + 1) % pts.size()];
        // Shoelace sum: twice the signed area, positive for counter-clockwise points. A unit
        // square in that order gives 2.
        area += double(a.x) * b.y - double(b.x) * a.y;
    }
    // Written as a negated comparison so that a NaN area is rejected as well.
    if (!(std::fabs(area) > 1e-12)) return false;
    // Box2D needs counter-clockwise order, and the normals below point outwards only then. A
    // mirroring scale such as (-1, 1) turns the winding round, so it is restored here.
    if (area < 0) std::reverse(pts.begin(), pts.end());
    out.m_count = static_cast<int32>(pts.size());
    b2Vec2 centroid(0, 0);
    for (size_t i = 0; i < pts.size(); ++i) {
        out.m_vertices[i] = V(pts[i]);
        centroid += out.m_vertices[i];
    }
    for (int32 i = 0; i < out.m_count; ++i) {
        b2Vec2 edge = out.m_vertices[(i + 1) % out.m_count] - out.m_vertices[i];
        // Turns the edge a quarter clockwise: the bottom edge (1, 0) gets the normal (0, -1), away
        // from the interior.
        b2Vec2 n = b2Cross(edge, 1.0f);
        // Normalize returns 0 for an edge of almost no length, so repeated neighbouring points
        // reject the polygon.
        if (n.Normalize() == 0) return false;
        out.m_normals[i] = n;
    }
    out.m_centroid = (1.0f / float(out.m_count)) * centroid;
    out.m_radius = 0;  // exact edges: no skin
    return true;
}

struct Collect : b2QueryCallback {
    std::vector<b2Fixture*> found;
    bool ReportFixture(b2Fixture* f) override {
        // A body with several fixtures can appear several times here; Run removes the repeats.
        // Returning true keeps the query going.
        found.push_back(f);
        return true;
    }
};

Collider2D* ColliderOf(b2Body* body) { return reinterpret_cast<Collider2D*>(body->GetUserData().pointer); }

}  // namespace

PhysicsWorld2D::PhysicsWorld2D() : world_(std::make_unique<b2World>(b2Vec2(0, 0))) {
    world_->SetAutoClearForces(false);  // nothing is simulated: no forces to clear
}
PhysicsWorld2D::~PhysicsWorld2D() = default;

PhysicsWorld2D& PhysicsWorld2D::Of(Engine& engine) { return engine.State<PhysicsWorld2D>(); }

void PhysicsWorld2D::Add(Collider2D* c) {
    // A slot of 0 or more means already registered, so a second Add changes nothing.
    if (c->slot_ >= 0) return;
    b2BodyDef def;
    def.type = b2_staticBody;
    def.userData.pointer = reinterpret_cast<uintptr_t>(c);
    Entry e;
    e.collider = c;
    e.body = world_->CreateBody(&def);
    c->slot_ = static_cast<int>(entries_.size());
    entries_.push_back(e);
    // Forced, because the new body has no fixtures yet and the entry's default values could happen
    // to equal the real transform.
    Place(entries_.back(), true, c->engine().transformStamp());
}

void PhysicsWorld2D::Remove(Collider2D* c) {
    if (c->slot_ < 0) return;
    size_t i = static_cast<size_t>(c->slot_);
    world_->DestroyBody(entries_[i].body);
    // The last entry fills the gap: removing slot 1 of 4 moves the entry of slot 3 to 1 and
    // rewrites its collider's slot_. Indices and references into entries_ therefore do not survive
    // a Remove.
    if (i + 1 != entries_.size()) {
        entries_[i] = entries_.back();
        entries_[i].collider->slot_ = static_cast<int>(i);
    }
    entries_.pop_back();
    c->slot_ = -1;
}

void PhysicsWorld2D::MarkShapeChanged(Collider2D* c) {
    if (c->slot_ < 0) return;
    entries_[static_cast<size_t>(c->slot_)].shapeDirty = true;
    // The rebuild waits for the next Sync. This flag gets it past the stamp shortcut, since a
    // shape can change without any transform changing.
    anyDirty_ = true;
}

void PhysicsWorld2D::Place(Entry& e, bool force, uint64_t stamp) {
    e.placedAt = stamp;
    Transform* t = e.collider->transform();
    Vector3 pos = t->position();
    float angle = ZAngle(t->rotation());
    Vector3 s3 = t->lossyScale();
    Vector2 scale{s3.x, s3.y};
    // Box2D bodies have no scale, so it is baked into the fixtures and a new scale means
    // rebuilding them. Position and angle only need SetTransform.
    if (force || !(scale == e.scale) || e.shapeDirty) {
        e.scale = scale;
        RebuildFixtures(e);
        e.shapeDirty = false;
        force = true;
    }
    if (force || !(pos == e.position) || angle != e.angle) {
        // The z kept here is what Accepts compares with the depth range; Box2D gets only x and y.
        e.position = pos;
        e.angle = angle;
        e.body->SetTransform(b2Vec2(pos.x, pos.y), angle);
    }
}

void PhysicsWorld2D::RebuildFixtures(Entry& e) {
    for (b2Fixture* f = e.body->GetFixtureList(); f;) {
        // Read before the destroy call, which frees the fixture and its link to the next one.
        b2Fixture* next = f->GetNext();
        e.body->DestroyFixture(f);
        f = next;
    }
    std::vector<ColliderShape2D> shapes;
    e.collider->BuildShapes(shapes);
    const Vector2 s = e.scale;
    for (const ColliderShape2D& shape : shapes) {
        b2FixtureDef fd;
        fd.isSensor = true;
        if (shape.kind == ColliderShape2D::Kind::Circle) {
            b2CircleShape circle;
            circle.m_p = b2Vec2(shape.center.x * s.x, shape.center.y * s.y);
            // A circle cannot become an ellipse, so the larger axis decides: radius 0.5 under
            // scale (2, -3) becomes 1.5.
            circle.m_radius = shape.radius * std::max(std::fabs(s.x), std::fabs(s.y));
            if (!(circle.m_radius > 0)) continue;
            // CreateFixture clones the shape, so a local one is enough.
            fd.shape = &circle;
            e.body->CreateFixture(&fd);
        } else {
            std::vector<Vector2> pts;
            pts.reserve(shape.points.size());
            for (Vector2 p : shape.points) pts.push_back({p.x * s.x, p.y * s.y});
            b2PolygonShape poly;
            if (!MakePolygon(std::move(pts), poly)) continue;
            fd.shape = &poly;
            e.body->CreateFixture(&fd);
        }
    }
}

void PhysicsWorld2D::Sync(Engine& engine, bool force) {
    uint64_t stamp = engine.transformStamp();
    if (!force && stamp == syncedStamp_ && !anyDirty_) return;
    for (Entry& e : entries_) {
        // Only entries whose object or an ancestor changed since they were placed.
        bool moved = force || e.shapeDirty;
        // A moved parent moves its children, so the walk goes up to the root or to the first newer
        // stamp. An entry placed at stamp 10 is placed again if an ancestor changed at 12.
        for (const Transform* t = e.collider->transform(); t && !moved; t = t->parent())
            moved = t->changeStamp() > e.placedAt;
        if (moved) Place(e, false, stamp);
    }
    // Box2D keeps every moved proxy in a buffer that only a step empties; with
    // no dynamic bodies a zero step finds no pairs and just clears it.
    world_->Step(0, 1, 1);
    syncedStamp_ = stamp;
    anyDirty_ = false;
}

bool PhysicsWorld2D::Accepts(const Entry& e, const Query& q) const {
    int layer = e.collider->gameObject()->layer;
    // The range check comes first because shifting by a negative count or by 32 and more is
    // undefined. Mask 5 (binary 101) lets layers 0 and 2 through, and the default -1 lets all 32
    // through.
    if (layer < 0 || layer > 31 || ((static_cast<uint32_t>(q.layerMask) >> layer) & 1u) == 0) return false;
    float z = e.position.z;
    return z >= q.minDepth && z <= q.maxDepth;
}

std::vector<Collider2D*> PhysicsWorld2D::Run(Engine& engine, const Query& q, bool firstOnly) {
    Sync(engine);
    std::vector<Collider2D*> out;
    b2CircleShape circle;
    b2PolygonShape box;
    const b2Shape* shape = nullptr;
    b2Transform xf;
    xf.SetIdentity();
    b2AABB aabb;
    switch (q.kind) {
        case QueryKind::Point:
            aabb.lowerBound = aabb.upperBound = V(q.center);
            break;
        case QueryKind::Circle:
            // Rejects negative and NaN radii; a zero radius still runs.
            if (!(q.radius >= 0)) return out;
            circle.m_p.SetZero();
            circle.m_radius = q.radius;
            xf.Set(V(q.center), 0);
            shape = &circle;
            break;
        case QueryKind::Box: {
            float hx = std::fabs(q.size.x) * 0.5f, hy = std::fabs(q.size.y) * 0.5f;
            // A size of (2, 1) gives corners at +-1 and +-0.5. A box with no width or height has
            // no area and matches nothing.
            if (!MakePolygon({{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}}, box)) return out;
            xf.Set(V(q.center), q.angle * kDeg2Rad);
            shape = &box;
            break;
        }
    }
    if (shape) shape->ComputeAABB(&aabb, xf, 0);

    Collect collect;
    // The broad phase works with enlarged boxes, so a candidate may lie outside the area; the
    // exact test below decides.
    world_->QueryAABB(&collect, aabb);

    struct Hit {
        Collider2D* c;
        float dist;
    };
    std::vector<Hit> hits;
    for (b2Fixture* f : collect.found) {
        Collider2D* c = ColliderOf(f->GetBody());
        const Entry& e = entries_[static_cast<size_t>(c->slot_)];
        if (!Accepts(e, q)) continue;
        bool overlaps = shape ? b2TestOverlap(shape, 0, f->GetShape(), 0, xf, f->GetBody()->GetTransform())
                              : f->TestPoint(V(q.center));
        if (!overlaps) continue;
        // One collider can match through several convex pieces but is listed once.
        if (std::any_of(hits.begin(), hits.end(), [c](const Hit& h) { return h.c == c; })) continue;
        Rect b = Bounds(engine, c);
        // Squared distance to the centre of the collider's bounds, not to its nearest edge: bounds
        // from (1, -1) to (3, 1) seen from the origin give 2 * 2 + 0 = 4.
        float dx = b.x + b.width * 0.5f - q.center.x, dy = b.y + b.height * 0.5f - q.center.y;
        hits.push_back({c, dx * dx + dy * dy});
    }
    auto nearer = [](const Hit& a, const Hit& b) {
        // Creation order settles equal distances, so the result does not depend on the order in
        // which Box2D reports fixtures.
        return a.dist != b.dist ? a.dist < b.dist : a.c->creationOrder() < b.c->creationOrder();
    };
    if (hits.empty()) return out;
    if (firstOnly) {
        out.push_back(std::min_element(hits.begin(), hits.end(), nearer)->c);
        return out;
    }
    std::sort(hits.begin(), hits.end(), nearer);
    out.reserve(hits.size());
    for (const Hit& h : hits) out.push_back(h.c);
    return out;
}

bool PhysicsWorld2D::Contains(Engine& engine, Collider2D* c, Vector2 point) {
    Sync(engine);
    if (c->slot_ < 0) return false;
    for (b2Fixture* f = entries_[static_cast<size_t>(c->slot_)].body->GetFixtureList(); f; f = f->GetNext())
        if (f->TestPoint(V(point))) return true;
    return false;
}

Rect PhysicsWorld2D::Bounds(Engine& engine, Collider2D* c) {
    Sync(engine);
    if (c->slot_ < 0) return {};
    bool any = false;
    b2AABB all;
    for (b2Fixture* f = entries_[static_cast<size_t>(c->slot_)].body->GetFixtureList(); f; f = f->GetNext()) {
        // Child 0 is the whole fixture, as circles and polygons have one child. The first box
        // seeds the union because a default b2AABB holds no usable values.
        const b2AABB& a = f->GetAABB(0);
        if (!any)
            all = a;
        else
            all.Combine(a);
        any = true;
    }
    if (!any) return {};
    return {all.lowerBound.x, all.lowerBound.y, all.upperBound.x - all.lowerBound.x,
            all.upperBound.y - all.lowerBound.y};
}

}  // namespace vorn
