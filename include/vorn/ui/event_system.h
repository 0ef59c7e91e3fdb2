#pragma once
// Pointer events for UI objects. Pointer input is queued on the EventSystem
// (from a window, a host or a test) and delivered in the engine's pointer
// phase: down, up, click, enter, exit, begin drag, drag, end drag, drop and scroll.
//
// The object under the pointer is the topmost graphic with raycastTarget set,
// active, under a canvas that has a GraphicRaycaster and not inside a
// CanvasGroup that blocks no ray casts; "topmost" is the highest sorting order,
// then the later one in hierarchy order. An event goes to the first object from
// the hit upwards that has a component handling it, and to every such
// component of that object.
#include <deque>
#include <functional>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/core/math.h"

namespace vorn {

struct VORN_API PointerEventData {
    int pointerId = 0;
    Vector2 position;                       // screen position, pixels
    Vector2 delta;                          // since the previous pointer event
    Vector2 pressPosition;                  // where the press began
    Vector2 scrollDelta;                    // of a scroll event (wheel steps; y up)
    Ref<GameObject> pointerCurrentRaycast;  // the hit object
    Ref<GameObject> pointerEnter;           // object that received enter
    Ref<GameObject> pointerPress;           // object that received down
    Ref<GameObject> pointerClick;           // object that will receive the click
    Ref<GameObject> pointerDrag;            // object that handles dragging
    bool pressed = false;
    bool dragging = false;
    bool eligibleForClick = false;
    int clickCount = 0;
};

struct VORN_API IPointerDownHandler {
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData&) = 0;
};
struct VORN_API IPointerUpHandler {
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData&) = 0;
};
struct VORN_API IPointerClickHandler {
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData&) = 0;
};
struct VORN_API IPointerEnterHandler {
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData&) = 0;
};
struct VORN_API IPointerExitHandler {
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData&) = 0;
};
struct VORN_API IBeginDragHandler {
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData&) = 0;
};
struct VORN_API IDragHandler {
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData&) = 0;
};
struct VORN_API IEndDragHandler {
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData&) = 0;
};
struct VORN_API IScrollHandler {
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(PointerEventData&) = 0;
};
struct VORN_API IDropHandler {
    virtual ~IDropHandler() = default;
    virtual void OnDrop(PointerEventData&) = 0;
};

class VORN_API EventSystem : public Component {
public:
    // The event system of the current engine, made on first use ("EventSystem",
    // kept across scene changes).
    static EventSystem* current();

    int pixelDragThreshold = 10;

    // Queued pointer input, delivered in the next pointer phase in order.
    void PointerDown(Vector2 position, int pointerId = 0);
    void PointerMove(Vector2 position, int pointerId = 0);
    void PointerUp(Vector2 position, int pointerId = 0);
    // A wheel or two-finger scroll over a point: goes to the scroll handler above the hit.
    void PointerScroll(Vector2 position, Vector2 delta, int pointerId = 0);

    // The topmost hit at a screen position (null when nothing is hit).
    GameObject* RaycastTop(Vector2 position) const;
    // Every hit, topmost first.
    std::vector<GameObject*> RaycastAll(Vector2 position) const;
    bool IsPointerOverGameObject() const;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    enum class Kind { Down, Move, Up, Scroll };
    struct Input {
        Kind kind;
        Vector2 position;
        int pointerId;
        Vector2 delta;
    };
    void Deliver();
    void Process(const Input& in);
    PointerEventData& DataFor(int pointerId);
    void UpdateHover(PointerEventData& d, GameObject* hit);

    int hookId_ = 0;
    std::deque<Input> queue_;
    std::vector<PointerEventData> pointers_;
};

// Runs `call` on every component of the first object from `start` upwards
// that has a component of interface T; returns that object (or null).
template <class T>
GameObject* ExecuteHierarchy(GameObject* start, const std::function<void(T*)>& call) {
    for (Transform* t = start ? start->transform() : nullptr; t; t = t->parent()) {
        GameObject* go = t->gameObject();
        if (!go->activeInHierarchy()) continue;
        auto handlers = go->GetComponents<T>();
        bool any = false;
        for (T* h : handlers) {
            auto* c = dynamic_cast<Component*>(h);
            if (c && !c->isActiveAndEnabled()) continue;
            any = true;
            call(h);
        }
        if (any) return go;
    }
    return nullptr;
}

// The object that would handle T for a hit, without calling it.
template <class T>
GameObject* GetEventHandler(GameObject* start) {
    for (Transform* t = start ? start->transform() : nullptr; t; t = t->parent())
        for (T* h : t->gameObject()->GetComponents<T>()) {
            auto* c = dynamic_cast<Component*>(h);
            if (!c || c->isActiveAndEnabled()) return t->gameObject();
        }
    return nullptr;
}

}  // namespace vorn
