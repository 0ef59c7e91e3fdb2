#pragma once
// Pointer event relays: let code that is not a UI component listen to the
// pointer events of a scene object. `Get` fetches (or adds) the relay of an
// object; each of the six events calls its callbacks with the relay's object
// and the pointer event. The start and end of a drag are not relayed.
#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/ui/event_system.h"

namespace vorn {

template <class Self>
class PointerRelay : public Component,
                     public IPointerClickHandler,
                     public IPointerDownHandler,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IPointerUpHandler,
                     public IDragHandler {
public:
    using Callback = Multicast<GameObject*, PointerEventData&>;
    Callback OnClick, OnDown, OnEnter, OnExit, OnUp, OnDragging;

    // The relay on `go`, added when it has none.
    static Self* Get(GameObject* go) {
        if (!go) return nullptr;
        if (Self* r = go->GetComponent<Self>()) return r;
        return go->AddComponent<Self>();
    }

    void OnPointerClick(PointerEventData& e) override { OnClick.Invoke(gameObject(), e); }
    void OnPointerDown(PointerEventData& e) override { OnDown.Invoke(gameObject(), e); }
    void OnPointerEnter(PointerEventData& e) override { OnEnter.Invoke(gameObject(), e); }
    void OnPointerExit(PointerEventData& e) override { OnExit.Invoke(gameObject(), e); }
    void OnPointerUp(PointerEventData& e) override { OnUp.Invoke(gameObject(), e); }
    void OnDrag(PointerEventData& e) override { OnDragging.Invoke(gameObject(), e); }
};

// The toolkit's relay.
class VORN_API IPointerListener : public PointerRelay<IPointerListener> {
public:
    using DelegateCallback = Callback;
};

// The utility library's relay (same behaviour).
class VORN_API EventTriggerListener_Vorn : public PointerRelay<EventTriggerListener_Vorn> {
public:
    using VoidDelegate_Vorn = Callback;
};

}  // namespace vorn
