#pragma once
// 2D colliders: shapes on a scene object that the 2D overlap queries find
// (Physics2D). A collider follows its object: position and z rotation of the
// object's world placement, its world scale in x and y, and the collider's
// offset. Colliders take part while enabled on an active object; the layer of
// their object and its world z (the depth) filter the queries.
#include <cstdint>
#include <vector>

#include "vorn/core/component.h"
#include "vorn/core/export.h"
#include "vorn/core/math.h"

namespace vorn {

class PhysicsWorld2D;

// One convex piece of a collider, in its object's local space (offset applied,
// before the object's scale).
struct VORN_API ColliderShape2D {
    enum class Kind { Circle, Polygon };
    Kind kind = Kind::Polygon;
    Vector2 center;               // circle
    float radius = 0;             // circle
    std::vector<Vector2> points;  // polygon: 3 to 8 points of a convex outline
};

class VORN_API Collider2D : public Component {
public:
    ~Collider2D() override;

    Vector2 offset() const { return offset_; }
    void SetOffset(Vector2 offset);
    // Triggers and solid colliders are both found by the overlap queries.
    bool isTrigger = false;

    // Whether a world point lies inside this collider (false while it takes no part).
    bool OverlapPoint(Vector2 worldPoint);
    // World-space bounding box (x, y are the minimum corner); empty while it takes no part.
    Rect bounds();
    // Order of creation among colliders: the tie-break of query results.
    uint64_t creationOrder() const { return order_; }

protected:
    Collider2D();
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    // The convex pieces of the shape (at least one; an empty list takes no part).
    virtual void BuildShapes(std::vector<ColliderShape2D>& out) const = 0;
    // Call after a change of the shape's fields: the world rebuilds it before the next query.
    void MarkShapeChanged();

private:
    friend class PhysicsWorld2D;
    Vector2 offset_{0, 0};
    uint64_t order_ = 0;
    int slot_ = -1;  // index in the world's table while registered
};

class VORN_API BoxCollider2D : public Collider2D {
public:
    Vector2 size() const { return size_; }
    void SetSize(Vector2 size);

protected:
    void BuildShapes(std::vector<ColliderShape2D>& out) const override;

private:
    Vector2 size_{1, 1};
};

class VORN_API CircleCollider2D : public Collider2D {
public:
    // The radius grows with the larger of the object's x and y scale.
    float radius() const { return radius_; }
    void SetRadius(float radius);

protected:
    void BuildShapes(std::vector<ColliderShape2D>& out) const override;

private:
    float radius_ = 0.5f;
};

class VORN_API PolygonCollider2D : public Collider2D {
public:
    // One closed outline in local space; concave outlines are cut into triangles.
    // Fewer than three points, or an outline without area, takes no part.
    const std::vector<Vector2>& points() const { return points_; }
    void SetPoints(std::vector<Vector2> points);

protected:
    void BuildShapes(std::vector<ColliderShape2D>& out) const override;

private:
    std::vector<Vector2> points_{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
};

}  // namespace vorn
