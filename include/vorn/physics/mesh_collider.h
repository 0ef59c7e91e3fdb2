#pragma once
// Mesh colliders and ray casts against them: the nearest triangle a ray meets,
// with the point, the distance, the triangle's index and the texture
// coordinate interpolated at the hit (both faces of a triangle count).
#include <limits>
#include <memory>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/core/math.h"

namespace vorn {

class Mesh;

class VORN_API MeshCollider : public Component {
public:
    std::shared_ptr<Mesh> sharedMesh;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
};

struct VORN_API RaycastHit {
    MeshCollider* collider = nullptr;
    Vector3 point;
    float distance = 0;
    int triangleIndex = -1;
    Vector2 textureCoord;
};

struct VORN_API Physics {
    // Every layer but 2 ("Ignore Raycast").
    static constexpr int kDefaultRaycastLayers = ~(1 << 2);
    // The nearest hit among enabled mesh colliders on active objects of the mask.
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = std::numeric_limits<float>::infinity(),
                        int layerMask = kDefaultRaycastLayers);
};

}  // namespace vorn
