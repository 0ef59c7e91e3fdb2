#pragma once
// UGUIDrag: a UI piece the player picks up, moves and drops onto 2D trigger
// colliders. While held it follows the finger with a per-frame damping, can
// grow, tilt, rise (z offset) and move to a dragging parent; drop targets
// near its trigger point get hover and drop messages (or the game's events);
// on release it goes home with one of several effects, stays, or is destroyed.
//
// The object must carry a UI graphic: its ray-cast switch is off while the
// piece is held so that targets under it can be hit.
#include <functional>
#include <string>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/core/math.h"
#include "vorn/physics/collider2d.h"
#include "vorn/tween/tween.h"
#include "vorn/ui/event_system.h"

namespace vorn {

class Camera;
class Canvas;

enum class DragBackEffect : int32_t {
    None = 0,
    Immediately = 1,
    TweenPosition = 2,
    TweenScale = 3,
    ScaleDestroy = 4,
    FadeOutDestroy = 5,
    Destroy = 6,
    Keep = 7,
    Contact = 8,
};

enum class TriggerType : int32_t { Point = 0, Circle = 1, Range = 2 };

class UGUIDrag;
// Pointer arguments are null where the release comes from a focus loss.
using DragValidCheck = std::function<bool(PointerEventData*)>;

class VORN_API UGUIDrag : public Component,
                          public IPointerDownHandler,
                          public IPointerUpHandler,
                          public IBeginDragHandler,
                          public IDragHandler,
                          public IEndDragHandler {
public:
    // ---- fields (authored or set by the game) ----
    bool isStopMove = false;
    Ref<RectTransform> dragTarget;  // default: this object's rectangle
    Ref<Camera> rayCastCamera;      // default: the main camera; none: screen pixels are world units
    int rayCastMask = 0;            // layers searched for drop targets (none by default)
    float raycastDepth = 100;
    bool isDragOriginPoint = false;
    Vector2 dragOffset{0, 0};  // hundredths of a world unit
    float dragOffsetZ = 0;
    float dragChangeScale = 1;
    float dragChangeRotate = 0;
    Ref<Transform> dragingParentNode;
    std::string dragingParent = "Canvas";
    bool dragOnPointerDown = true;
    Ref<Transform> triggerPos;  // default: dragTarget
    TriggerType triggerType = TriggerType::Point;
    float triggerRadius = 1;
    Vector2 triggerRange{1, 1};
    bool sendHoverEvent = false;
    std::string onHoverMethodName = "OnHover";
    std::string onHoverOutMethodName = "OnHoverOut";
    std::string onDropMethodName = "OnDrop";
    bool releaseAutoBack = false;
    DragBackEffect backEffect = DragBackEffect::None;
    float backDuring = 0.5f;
    Ease tweenEase = Ease::Linear;
    bool backKeepTop = true;

    // ---- events ----
    Multicast<UGUIDrag*, PointerEventData*> OnPrevBeginDragAction;
    Multicast<UGUIDrag*, PointerEventData*> OnBeginDragAction;
    Multicast<UGUIDrag*, PointerEventData*> OnDragAction;
    Multicast<UGUIDrag*> OnDragTargetMoveAction;
    Multicast<UGUIDrag*, PointerEventData*> OnPrevEndDragAction;
    Multicast<UGUIDrag*, PointerEventData*> OnEndDragAction;
    Multicast<UGUIDrag*, PointerEventData*> OnPointerUpAction;
    Multicast<UGUIDrag*> OnTweenStartAction;
    Multicast<UGUIDrag*> OnTweenOverAction;
    DragValidCheck DragValidCheckEvent;
    Multicast<UGUIDrag*, const std::vector<Collider2D*>&> OnHoverColliderAction;
    Multicast<UGUIDrag*> OnHoverColliderOutAction;
    Multicast<UGUIDrag*, const std::vector<Collider2D*>&> OnDropColliderAction;

    // ---- properties ----
    Transform* prevParent() const { return m_parent.get(); }
    bool isDragging() const { return m_isDragging && m_isDown; }
    bool canDrag() const { return m_canDrag; }
    // False also cancels a drag in progress, without any event.
    void SetCanDrag(bool value);
    Vector3 dragTargetWorldPos() const { return m_worldPos; }
    void SetDragTargetWorldPos(Vector3 p) { m_worldPos = p; }
    // World position of dragTarget minus that of triggerPos.
    Vector3 orginToTriggerOffset() const;

    // ---- operations ----
    void SetDefaultPosition();
    void SetDefaultRotation();
    void SetDefaultScale();
    void SetDefaultIndex();
    // 2D colliders in range of the trigger point (never absent).
    std::vector<Collider2D*> GetRangeColliders() const;
    template <class M>
    std::vector<M*> FindInRangeComponents() const;
    bool IsInRange(Collider2D* collider) const;
    void BackPosition();
    void BackPosition(DragBackEffect effect);
    // The piece's own sorting canvas above everything else, or null when backKeepTop is off.
    Canvas* BackKeepTop();

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;

    // State, readable by tests and tools.
    float dragMoveDamp() const { return m_dragMoveDamp; }

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnApplicationFocus(bool focused) override;

private:
    void BeginDrag(PointerEventData* e);
    void DragStep(PointerEventData* e);
    void Release(PointerEventData* e);
    Vector3 FingerOnPlane(const PointerEventData* e) const;
    void SetRaycastTarget(bool on);
    void KeepDraggingParent();
    void SendToTargets(const std::string& method, const std::vector<Collider2D*>& found);
    void FinishBackTween(Canvas* top);
    void RemoveCanvasUnlessRaycaster(Canvas* canvas);

    Vector3 m_cachePosition, m_cacheScale{1, 1, 1}, m_cacheRotation;
    int m_cacheIndex = 0;
    Vector3 m_defaultPosition, m_defaultScale{1, 1, 1}, m_defaultRotation;
    int m_defaultIndex = 0;
    float m_dragMoveDamp = 0.3f;
    Vector3 m_worldPos;
    Vector3 m_touchDownTargetOffset;
    Ref<Transform> m_parent;
    bool m_isDown = false;
    bool m_isDragging = false;
    bool m_canDrag = true;
};

template <class M>
std::vector<M*> UGUIDrag::FindInRangeComponents() const {
    std::vector<M*> out;
    out.reserve(1);
    for (Collider2D* c : GetRangeColliders())
        if (M* m = c->gameObject()->template GetComponent<M>()) out.push_back(m);
    return out;
}

}  // namespace vorn
