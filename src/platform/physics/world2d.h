#pragma once
// The 2D collision world of one engine, on Box2D: one static body per
// registered collider, placed at its object's world position and z angle, with
// one fixture per convex piece (scaled by the object's world scale). Only the
// broad phase and the exact shape tests are used; nothing is simulated.
// Box2D stays inside this folder.
#include <cstdint>
#include <memory>
#include <vector>

#include "vorn/core/math.h"

class b2World;
class b2Body;
class b2Shape;
struct b2Transform;

namespace vorn {

class Collider2D;
class Engine;

class PhysicsWorld2D {
public:
    PhysicsWorld2D();
    ~PhysicsWorld2D();

    static PhysicsWorld2D& Of(Engine& engine);

    void Add(Collider2D* c);
    void Remove(Collider2D* c);
    void MarkShapeChanged(Collider2D* c);
    uint64_t NextOrder() { return ++order_; }

    // Brings bodies in step with their objects when anything moved or changed.
    void Sync(Engine& engine, bool force = false);

    enum class QueryKind { Point, Circle, Box };
    struct Query {
        QueryKind kind = QueryKind::Point;
        Vector2 center;
        float radius = 0;  // circle
        Vector2 size;      // box
        float angle = 0;   // box, degrees
        int layerMask = -1;
        float minDepth = 0, maxDepth = 0;
    };
    // Matching colliders, nearest first then by creation order; with `firstOnly`
    // at most one.
    std::vector<Collider2D*> Run(Engine& engine, const Query& q, bool firstOnly);
    bool Contains(Engine& engine, Collider2D* c, Vector2 point);
    Rect Bounds(Engine& engine, Collider2D* c);

    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        Collider2D* collider = nullptr;
        b2Body* body = nullptr;
        Vector3 position;
        float angle = 0;
        Vector2 scale{1, 1};
        uint64_t placedAt = 0;  // the engine's transform stamp when last placed
        bool shapeDirty = true;
    };
    void Place(Entry& e, bool force, uint64_t stamp);
    void RebuildFixtures(Entry& e);
    bool Accepts(const Entry& e, const Query& q) const;

    std::unique_ptr<b2World> world_;
    std::vector<Entry> entries_;
    uint64_t order_ = 0;
    uint64_t syncedStamp_ = ~uint64_t{0};
    bool anyDirty_ = false;
};

}  // namespace vorn
