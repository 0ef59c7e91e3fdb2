#pragma once
// Anchored placement for the promotion views: the UI draws by local position
// (relative to the parent's pivot), so setting an anchored position also puts
// the local position where the anchor and the offset say.
#include "vorn/core/transform.h"

namespace vorn {

inline void PlaceAnchored(RectTransform* rt, Vector2 anchored) {
    if (!rt) return;
    rt->anchoredPosition = anchored;
    Vector2 at = anchored;
    if (auto* parent = rt->parent() && rt->parent()->IsRect() ? static_cast<RectTransform*>(rt->parent()) : nullptr) {
        at.x += (rt->anchorMin.x - parent->pivot.x) * parent->sizeDelta.x;
        at.y += (rt->anchorMin.y - parent->pivot.y) * parent->sizeDelta.y;
    }
    rt->SetLocalPosition({at.x, at.y, rt->localPosition().z});
}

}  // namespace vorn
