#pragma once
// A clickable control: click listeners run in the order added; the event as a
// whole can be replaced (`onClick = ButtonClickedEvent{}`).
#include <functional>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/core/multicast.h"
#include "vorn/ui/event_system.h"

namespace vorn {

class VORN_API ButtonClickedEvent {
public:
    int AddListener(std::function<void()> fn) { return list_.Add(std::move(fn)); }
    void RemoveListener(int id) { list_.Remove(id); }
    void RemoveAllListeners() { list_.Clear(); }
    size_t Count() const { return list_.Count(); }
    void Invoke() const { list_.Invoke(); }

private:
    Multicast<> list_;
};

class VORN_API Button : public Component, public IPointerClickHandler {
public:
    ButtonClickedEvent onClick;
    bool interactable = true;
    void OnPointerClick(PointerEventData& data) override {
        if (interactable && isActiveAndEnabled()) onClick.Invoke();
    }
};

}  // namespace vorn
