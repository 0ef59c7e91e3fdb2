#pragma once
// 2D overlap queries against the colliders of the current engine.
//
// Every query takes a layer mask (bit n admits objects of layer n) and a depth
// range (the collider object's world z, both ends included). Results come
// nearest first: by the distance from the query's centre to the centre of the
// collider's world bounding box, then in creation order. The single forms
// return the first of that order, or null.
#include <limits>
#include <vector>

#include "vorn/core/export.h"
#include "vorn/core/math.h"

namespace vorn {

class Collider2D;

struct VORN_API Physics2D {
    static constexpr int kAllLayers = -1;
    static constexpr float kNoDepthLimit = std::numeric_limits<float>::infinity();

    static Collider2D* OverlapPoint(Vector2 point, int layerMask = kAllLayers, float minDepth = -kNoDepthLimit,
                                    float maxDepth = kNoDepthLimit);
    static std::vector<Collider2D*> OverlapPointAll(Vector2 point, int layerMask = kAllLayers,
                                                    float minDepth = -kNoDepthLimit, float maxDepth = kNoDepthLimit);

    static Collider2D* OverlapCircle(Vector2 point, float radius, int layerMask = kAllLayers,
                                     float minDepth = -kNoDepthLimit, float maxDepth = kNoDepthLimit);
    static std::vector<Collider2D*> OverlapCircleAll(Vector2 point, float radius, int layerMask = kAllLayers,
                                                     float minDepth = -kNoDepthLimit, float maxDepth = kNoDepthLimit);

    // A box of `size` centred at `point`, turned by `angle` degrees.
    static Collider2D* OverlapBox(Vector2 point, Vector2 size, float angle, int layerMask = kAllLayers,
                                  float minDepth = -kNoDepthLimit, float maxDepth = kNoDepthLimit);
    static std::vector<Collider2D*> OverlapBoxAll(Vector2 point, Vector2 size, float angle, int layerMask = kAllLayers,
                                                  float minDepth = -kNoDepthLimit, float maxDepth = kNoDepthLimit);

    // Brings every collider in step with its object now. Queries do this
    // themselves when anything moved since the last time.
    static void SyncTransforms();
};

}  // namespace vorn
