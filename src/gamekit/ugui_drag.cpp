/*
 * Lets a UI element be picked up, follow the pointer with damping, report the 2D colliders beneath
 * it, and settle or return on release. Pointer handlers feed three steps: BeginDrag caches the
 * pose and parent, DragStep only computes a goal position, and Update moves the target towards it
 * each frame. Release then restores or hands over to BackPosition, which applies one of several
 * return effects. m_isDown marks a drag in progress and guards against double starts and double
 * releases, while m_canDrag gates the steps after the start. The cached pose is relative to the
 * original parent, so that parent must be set again before the pose is applied.
 */
#include "vorn/gamekit/ugui_drag.h"

#include <algorithm>
#include <any>
#include <cmath>

#include "vorn/physics/physics2d.h"
#include "vorn/ui/canvas.h"
#include "vorn/ui/canvas_group.h"
#include "vorn/ui/graphic.h"
#include "vorn/ui/screen_point.h"

namespace vorn {

namespace {

// Turns the local x axis into world space and measures its angle in the xy plane, from -180 to
// 180. A quarter turn about z gives (0, 1, 0), and atan2(1, 0) yields 90.
float ZAngleDegrees(const Transform* t) {
    Vector3 x = t->rotation() * Vector3{1, 0, 0};
    return std::atan2(x.y, x.x) * kRad2Deg;
}

}  // namespace

// ---- lifecycle ----------------------------------------------------------------

void UGUIDrag::Start() {
    if (!dragTarget) dragTarget = rectTransform();
    // This pose is taken once and serves the SetDefault methods. It is separate from the m_cache
    // fields, which BeginDrag refreshes for every drag.
    if (RectTransform* t = dragTarget.get()) {
        m_defaultScale = t->localScale();
        m_defaultRotation = t->localEulerAngles();
        m_defaultPosition = t->localPosition();
        m_defaultIndex = t->GetSiblingIndex();
    }
    // Must follow the dragTarget fallback above, because it copies whatever target was settled
    // there.
    if (!triggerPos) triggerPos = Ref<Transform>(dragTarget.get());
    if (!rayCastCamera) rayCastCamera = MainCamera();
}

void UGUIDrag::OnEnable() { m_isDown = m_isDragging = false; }
void UGUIDrag::OnDisable() { m_isDown = m_isDragging = false; }

void UGUIDrag::SetCanDrag(bool value) {
    m_canDrag = value;
    if (!value && m_isDown) {
        // A cancelled drag raises no event, but the piece must stay hittable:
        // the release that would turn its graphic back on never comes.
        m_isDown = m_isDragging = false;
        SetRaycastTarget(true);
    }
    if (!value) m_isDown = m_isDragging = false;
}

// World-space vector from the trigger point to the drag target. A missing reference counts as the
// zero vector.
Vector3 UGUIDrag::orginToTriggerOffset() const {
    Vector3 a = dragTarget ? dragTarget->position() : Vector3{};
    Vector3 b = triggerPos ? triggerPos->position() : Vector3{};
    return a - b;
}

void UGUIDrag::SetDefaultPosition() {
    if (dragTarget) dragTarget->SetLocalPosition(m_defaultPosition);
}
void UGUIDrag::SetDefaultRotation() {
    if (dragTarget) dragTarget->SetLocalEulerAngles(m_defaultRotation);
}
void UGUIDrag::SetDefaultScale() {
    if (dragTarget) dragTarget->SetLocalScale(m_defaultScale);
}
void UGUIDrag::SetDefaultIndex() {
    if (dragTarget) dragTarget->SetSiblingIndex(m_defaultIndex);
}

// ---- pointer handlers -----------------------------------------------------------

void UGUIDrag::OnPointerDown(PointerEventData& e) {
    // Starts the drag on the press itself, without waiting for OnBeginDrag. If OnBeginDrag
    // follows, BeginDrag finds m_isDown set and returns.
    if (!dragOnPointerDown) return;
    if (DragValidCheckEvent && !DragValidCheckEvent(&e)) return;
    BeginDrag(&e);
    // DragStep moves the goal only for an event marked as dragging, so the mark must be set before
    // the call.
    e.dragging = true;
    DragStep(&e);
}

void UGUIDrag::OnPointerUp(PointerEventData& e) {
    // Reported only for a press that did not become a drag. Otherwise Release ends the drag here,
    // and a later OnEndDrag does nothing because m_isDown is already false.
    if (!m_isDown) OnPointerUpAction.Invoke(this, &e);
    Release(&e);
}

void UGUIDrag::OnBeginDrag(PointerEventData& e) { BeginDrag(&e); }
void UGUIDrag::OnDrag(PointerEventData& e) { DragStep(&e); }
void UGUIDrag::OnEndDrag(PointerEventData& e) { Release(&e); }

void UGUIDrag::OnApplicationFocus(bool focused) {
    // The pointer's release may never reach an unfocused application, so the drag ends here. The
    // event is null, and subscribers to the release actions must cope with that.
    if (!focused && m_canDrag && m_isDragging) Release(nullptr);
}

// ---- drag start, step, following --------------------------------------------------

Vector3 UGUIDrag::FingerOnPlane(const PointerEventData* e) const {
    // Without an event the target's own position is the answer, which makes the touch offset in
    // BeginDrag zero.
    Vector3 world = dragTarget ? dragTarget->position() : Vector3{};
    if (e && dragTarget) ScreenPointToWorldPointInRectangle(dragTarget.get(), e->position, rayCastCamera.get(), world);
    return world;
}

// Acts on the Graphic of this component's object, which need not be dragTarget. It is off during a
// drag so that the piece does not hide what lies beneath it from pointer raycasts.
void UGUIDrag::SetRaycastTarget(bool on) {
    if (Graphic* g = GetComponent<Graphic>()) g->raycastTarget = on;
}

void UGUIDrag::BeginDrag(PointerEventData* e) {
    // The m_isDown test keeps a second start from overwriting the cached pose with one taken in
    // mid-drag.
    if (!isActiveAndEnabled() || m_isDown) return;
    // A refusal clears m_canDrag, so the drag steps and the release that follow this press are
    // ignored too.
    if (DragValidCheckEvent && !DragValidCheckEvent(e)) {
        m_canDrag = false;
        return;
    }
    OnPrevBeginDragAction.Invoke(this, e);
    RectTransform* t = dragTarget.get();
    // The follow factor starts low and Update raises it by 0.01 a frame, so the piece lags at
    // first and later sticks to the pointer.
    m_dragMoveDamp = 0.3f;
    m_isDown = true;
    m_canDrag = true;
    // A return or scale tween still running would go on writing the pose while the drag moves it.
    if (t) Tween::KillAll(t, false);
    m_isDragging = true;
    SetRaycastTarget(false);
    // With no target the drag still counts as started, so its step and end actions fire as well.
    if (!t) {
        OnBeginDragAction.Invoke(this, e);
        return;
    }
    // Cached before the z offset, the scale and rotation tweens and the change of parent, so that
    // a return restores the untouched pose.
    m_cachePosition = t->localPosition();
    m_cacheScale = t->localScale();
    m_cacheRotation = t->localEulerAngles();
    m_cacheIndex = t->GetSiblingIndex();
    if (dragChangeScale != 0) Tween::Scale(t, m_cacheScale * dragChangeScale, 0.4f);
    if (dragChangeRotate != 0)
        Tween::LocalRotate(t, {m_cacheRotation.x, m_cacheRotation.y, m_cacheRotation.z + dragChangeRotate}, 0.4f);
    Vector3 p = t->position();
    p.z += dragOffsetZ;
    t->SetPosition(p);
    // Taken after the z offset is applied, so the pointer is projected onto the plane where the
    // piece will move.
    Vector3 finger = FingerOnPlane(e);
    // Keeps the grabbed spot under the pointer. With the piece at x 5 and the finger at 3 the
    // offset is 2, so a finger at 4 puts the goal at 6. With isDragOriginPoint the offset is left
    // out and the piece's origin goes to the finger.
    m_touchDownTargetOffset = p - finger;
    Vector3 goal = finger;
    if (!isDragOriginPoint) goal = goal + m_touchDownTargetOffset;
    // dragOffset counts in hundredths of a world unit: 50 shifts the goal by 0.5.
    goal.x += dragOffset.x * 0.01f;
    goal.y += dragOffset.y * 0.01f;
    m_worldPos = goal;
    // Remembered before the piece moves under the dragging parent; release and the return effects
    // attach it here again.
    m_parent = Ref<Transform>(t->parent());
    if (dragingParentNode) {
        t->SetParent(dragingParentNode.get(), true);
    } else if (!dragingParent.empty()) {
        if (GameObject* go = engine().Find(dragingParent)) t->SetParent(go->transform(), true);
    }
    OnBeginDragAction.Invoke(this, e);
}

// Runs at each drag step and puts the piece back if something else changed its parent. A direct
// reference wins over the name, and the lookup by name is made only when the current parent's name
// differs.
void UGUIDrag::KeepDraggingParent() {
    RectTransform* t = dragTarget.get();
    if (!t) return;
    if (dragingParentNode) {
        if (t->parent() != dragingParentNode.get()) t->SetParent(dragingParentNode.get(), true);
    } else if (!dragingParent.empty()) {
        Transform* p = t->parent();
        if (!p || p->gameObject()->name() != dragingParent)
            if (GameObject* go = engine().Find(dragingParent)) t->SetParent(go->transform(), true);
    }
}

// The payload differs by receiver: each found object gets the piece as a GameObject*, possibly
// null, while this object gets the whole std::vector<Collider2D*>. Handlers must unpack the
// std::any with exactly that type. An object with two colliders in the list is told twice.
void UGUIDrag::SendToTargets(const std::string& method, const std::vector<Collider2D*>& found) {
    GameObject* piece = dragTarget ? dragTarget->gameObject() : nullptr;
    for (Collider2D* c : found)
        if (c->gameObject() != gameObject()) c->gameObject()->SendMessage(method, std::any(piece));
    gameObject()->SendMessage(method, std::any(found));
}

void UGUIDrag::DragStep(PointerEventData* e) {
    if (!isActiveAndEnabled() || !m_canDrag || !m_isDown) return;
    KeepDraggingParent();
    bool dragging = e && e->dragging;
    // Without a dragging event the goal stays as it was, but OnDragAction below still fires.
    if (dragging) {
        m_isDragging = true;
        Vector3 goal = FingerOnPlane(e);
        if (!isDragOriginPoint) goal = goal + m_touchDownTargetOffset;
        goal.x += dragOffset.x * 0.01f;
        goal.y += dragOffset.y * 0.01f;
        m_worldPos = goal;
    }
    // A registered action replaces the message rather than adding to it. The "out" branch runs at
    // every step that finds nothing, not just on leaving a collider, so its handlers must bear
    // repeated calls.
    if (sendHoverEvent && dragging) {
        std::vector<Collider2D*> found = GetRangeColliders();
        if (!found.empty()) {
            if (!OnHoverColliderAction.Empty())
                OnHoverColliderAction.Invoke(this, found);
            else
                SendToTargets(onHoverMethodName, found);
        } else {
            if (!OnHoverColliderOutAction.Empty())
                OnHoverColliderOutAction.Invoke(this);
            else
                gameObject()->SendMessage(onHoverOutMethodName);
        }
    }
    OnDragAction.Invoke(this, e);
}

void UGUIDrag::Update() {
    if (!m_canDrag || !m_isDragging || isStopMove) return;
    RectTransform* t = dragTarget.get();
    if (!t) return;
    // Grows per frame, not per second: from 0.3 it takes about 70 frames to reach 1, however long
    // they last.
    if (m_dragMoveDamp < 1) m_dragMoveDamp += 0.01f;
    float k = std::clamp(m_dragMoveDamp, 0.0f, 1.0f);
    Vector3 old = t->position();
    // Covers the fraction k of the remaining way. On the first frame k is 0.31, so a gap of 10
    // shrinks to 6.9.
    Vector3 now = old + (m_worldPos - old) * k;
    t->SetPosition(now);
    float dx = m_worldPos.x - now.x, dy = m_worldPos.y - now.y;
    // Measures what is left in x and y only. Once the piece is within 0.001 of the goal, the move
    // action goes quiet.
    if (std::sqrt(dx * dx + dy * dy) > 0.001f) OnDragTargetMoveAction.Invoke(this);
}

// ---- release ---------------------------------------------------------------------

void UGUIDrag::Release(PointerEventData* e) {
    if (!isActiveAndEnabled() || !m_canDrag || !m_isDown) return;
    // Cleared before any callback runs, so a subscriber that triggers another release gets an
    // early return.
    m_isDown = m_isDragging = false;
    OnPrevEndDragAction.Invoke(this, e);
    RectTransform* t = dragTarget.get();
    if (t) {
        // The pick-up tweens last 0.4 s and may still be running on a quick release; they would
        // work against the restoring ones.
        Tween::KillAll(t, false);
        if (dragChangeScale != 0) Tween::Scale(t, m_cacheScale, 0.25f);
        if (dragChangeRotate != 0) Tween::LocalRotate(t, m_cacheRotation, 0.25f);
    }
    if (sendHoverEvent) {
        // Queried before the piece moves back, so it reflects the place of the drop. Unlike
        // hovering, an empty result is reported as well.
        std::vector<Collider2D*> found = GetRangeColliders();
        if (!OnDropColliderAction.Empty())
            OnDropColliderAction.Invoke(this, found);
        else
            SendToTargets(onDropMethodName, found);
    }
    if (releaseAutoBack) {
        BackPosition();
    } else if (t) {
        // Without auto-return the piece stays where it was dropped: only the z offset, parent and
        // sibling order are undone. The parent comes before the index because the index counts
        // among the original siblings.
        Vector3 p = t->position();
        p.z -= dragOffsetZ;
        t->SetPosition(p);
        if (m_parent) t->SetParent(m_parent.get(), true);
        t->SetSiblingIndex(m_cacheIndex);
        m_canDrag = true;
    } else {
        m_canDrag = true;
    }
    // With a tweened return this fires while the piece is still travelling; OnTweenOverAction
    // marks the arrival.
    OnEndDragAction.Invoke(this, e);
    SetRaycastTarget(true);
}

// ---- drop targets -------------------------------------------------------------------

std::vector<Collider2D*> UGUIDrag::GetRangeColliders() const {
    Transform* at = triggerPos.get();
    if (!at) at = dragTarget.get();
    if (!at) return {};
    Vector3 p = at->position();
    Vector2 c{p.x, p.y};
    // The depth band lies around world z 0, not around the piece: a raycastDepth of 5 searches
    // from -5 to 5.
    float lo = -raycastDepth, hi = raycastDepth;
    switch (triggerType) {
        case TriggerType::Point:
            return Physics2D::OverlapPointAll(c, rayCastMask, lo, hi);
        case TriggerType::Circle:
            return Physics2D::OverlapCircleAll(c, triggerRadius, rayCastMask, lo, hi);
        case TriggerType::Range:
            // triggerRange is doubled, so (1, 0.5) asks for a box of 2 by 1, turned with the
            // trigger's z rotation.
            return Physics2D::OverlapBoxAll(c, triggerRange * 2.0f, ZAngleDegrees(at), rayCastMask, lo, hi);
    }
    return {};
}

// Runs a fresh query on each call, with the trigger's present position and shape.
bool UGUIDrag::IsInRange(Collider2D* collider) const {
    if (!collider) return false;
    auto found = GetRangeColliders();
    return std::find(found.begin(), found.end(), collider) != found.end();
}

// ---- release effects -------------------------------------------------------------------

void UGUIDrag::RemoveCanvasUnlessRaycaster(Canvas* canvas) {
    // A GraphicRaycaster on the same object relies on its Canvas, so the canvas stays when there
    // is one.
    if (!canvas || !dragTarget) return;
    if (!dragTarget->gameObject()->GetComponent<GraphicRaycaster>()) engine().Destroy(canvas);
}

// Gives the target its own sorting, one step above the root canvas (100 becomes 101), so it is
// drawn over its siblings on the way back. The result is null when the option is off;
// FinishBackTween accepts that.
Canvas* UGUIDrag::BackKeepTop() {
    if (!backKeepTop || !dragTarget) return nullptr;
    GameObject* go = dragTarget->gameObject();
    Canvas* canvas = go->GetComponent<Canvas>();
    if (!canvas) canvas = go->AddComponent<Canvas>();
    canvas->overrideSorting = true;
    if (Canvas* root = canvas->rootCanvas()) {
        canvas->sortingLayerName = root->sortingLayerName;
        canvas->sortingOrder = root->sortingOrder + 1;
    }
    return canvas;
}

// Undoes the SetEnabled(false) and the cleared m_canDrag with which the returning tweens began.
// Without this call the piece could not be picked up again.
void UGUIDrag::FinishBackTween(Canvas* top) {
    if (top) RemoveCanvasUnlessRaycaster(top);
    SetEnabled(true);
    m_canDrag = true;
    if (dragTarget) dragTarget->SetSiblingIndex(m_cacheIndex);
    OnTweenOverAction.Invoke(this);
}

// Swaps the effect for a single call. Restoring it right away is enough, since the tween callbacks
// never read backEffect.
void UGUIDrag::BackPosition(DragBackEffect effect) {
    DragBackEffect kept = backEffect;
    backEffect = effect;
    BackPosition();
    backEffect = kept;
}

void UGUIDrag::BackPosition() {
    // Keep leaves before OnTweenStartAction, so the piece stays under its current parent and no
    // tween action fires.
    if (backEffect == DragBackEffect::Keep) return;
    OnTweenStartAction.Invoke(this);
    RectTransform* t = dragTarget.get();
    if (!t) return;
    // The object may be gone before a tween ends, so the callbacks hold references and test them
    // instead of capturing this.
    Ref<UGUIDrag> self(this);
    switch (backEffect) {
        case DragBackEffect::None:
        case DragBackEffect::Immediately: {
            if (m_parent) t->SetParent(m_parent.get(), true);
            // Release may just have started 0.25 s restoring tweens; left alive, they would
            // overwrite the values set below.
            Tween::KillAll(t, false);
            t->SetLocalPosition(m_cachePosition);
            t->SetLocalScale(m_cacheScale);
            t->SetLocalEulerAngles(m_cacheRotation);
            t->SetSiblingIndex(m_cacheIndex);
            m_canDrag = true;
            m_isDown = m_isDragging = false;
            GameObject* go = t->gameObject();
            if (Canvas* c = go->GetComponent<Canvas>()) RemoveCanvasUnlessRaycaster(c);
            break;
        }
        case DragBackEffect::TweenPosition: {
            // Disabling the component makes BeginDrag refuse a new drag until FinishBackTween
            // enables it again.
            SetEnabled(false);
            m_canDrag = false;
            if (m_parent) t->SetParent(m_parent.get(), true);
            Tween::LocalRotate(t, m_cacheRotation, backDuring).SetEase(tweenEase);
            Tween::Scale(t, m_cacheScale, backDuring).SetEase(tweenEase);
            Canvas* top = BackKeepTop();
            Ref<Canvas> topRef(top);
            // Rotation, scale and movement share one duration, and only the movement carries the
            // completion callback, so finishing runs once.
            Tween::LocalMove(t, m_cachePosition, backDuring).SetEase(tweenEase).OnComplete([self, topRef] {
                if (UGUIDrag* d = self.get()) d->FinishBackTween(topRef.get());
            });
            break;
        }
        case DragBackEffect::TweenScale: {
            SetEnabled(false);
            m_canDrag = false;
            if (m_parent) t->SetParent(m_parent.get(), true);
            t->SetLocalPosition(m_cachePosition);
            // The piece jumps home at zero size and grows there, instead of travelling across the
            // screen.
            t->SetLocalScale({0, 0, 0});
            t->SetLocalEulerAngles(m_cacheRotation);
            Canvas* top = BackKeepTop();
            Ref<Canvas> topRef(top);
            Tween::Scale(t, m_cacheScale, backDuring).SetEase(tweenEase).OnComplete([self, topRef] {
                if (UGUIDrag* d = self.get()) d->FinishBackTween(topRef.get());
            });
            break;
        }
        case DragBackEffect::ScaleDestroy: {
            SetEnabled(false);
            m_canDrag = false;
            // Held apart from self because dragTarget can be a different object. OnTweenOverAction
            // fires only if this component still exists after the Destroy call.
            Ref<GameObject> target(t->gameObject());
            Tween::Scale(t, Vector3{0, 0, 0}, backDuring).SetEase(tweenEase).OnComplete([self, target] {
                if (GameObject* go = target.get()) go->engine().Destroy(go);
                if (UGUIDrag* d = self.get()) d->OnTweenOverAction.Invoke(d);
            });
            break;
        }
        case DragBackEffect::FadeOutDestroy: {
            SetEnabled(false);
            m_canDrag = false;
            CanvasGroup* group = t->gameObject()->AddComponent<CanvasGroup>();
            // The fading piece must not catch pointer input meant for what is behind it.
            group->blocksRaycasts = false;
            Ref<GameObject> target(t->gameObject());
            Tween::Fade(group, 0, backDuring).SetEase(tweenEase).OnComplete([self, target] {
                if (GameObject* go = target.get()) go->engine().Destroy(go);
                if (UGUIDrag* d = self.get()) d->OnTweenOverAction.Invoke(d);
            });
            break;
        }
        case DragBackEffect::Destroy:
            engine().Destroy(t->gameObject());
            break;
        case DragBackEffect::Contact:
            // The piece stays where it is. m_canDrag remains true, but no drag starts until the
            // component is enabled again.
            SetEnabled(false);
            m_canDrag = true;
            m_isDown = m_isDragging = false;
            break;
        case DragBackEffect::Keep:
            break;
    }
}

}  // namespace vorn
