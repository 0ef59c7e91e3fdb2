#pragma once
// A scroll view: moves a content rectangle inside its own (the viewport), by
// dragging and, when `autoScrollSpeed` is set, by itself. Dragging stops at
// the content's edges; automatic scrolling with `loop` wraps the content by
// `loopLength` (default: half the content's width or height), so a picture
// strip whose second half repeats its first scrolls without end. Clipping to
// the viewport is the job of a mask on the same object (RectMask2D).
//
// The scroll offset is the content's local position relative to where it was
// placed when the scroll view first ran (its rest position); scrolling moves
// the content left (negative x) and up (positive y) from there.
#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/core/math.h"
#include "vorn/ui/event_system.h"

namespace vorn {

class VORN_API ScrollRect : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
public:
    Ref<RectTransform> content;
    bool horizontal = true;
    bool vertical = false;
    // Pixels per second of game time along the scrolling axes (0: still).
    Vector2 autoScrollSpeed{0, 0};
    bool loop = false;
    float loopLength = 0;  // pixels; 0: half the content's size along the axis

    // The content's offset as a fraction of its scrollable range (0 at the
    // start edge, 1 at the end edge), per axis.
    Vector2 normalizedPosition() const;
    void SetNormalizedPosition(Vector2 p);
    bool dragging() const { return dragging_; }

    void OnBeginDrag(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;
    void OnEndDrag(PointerEventData& data) override;

protected:
    void Update() override;

private:
    Vector2 Range() const;  // content size beyond the viewport, per axis (>= 0)
    Vector2 Offset();
    void MoveTo(Vector2 offset, bool clamp);

    bool dragging_ = false;
    bool hasRest_ = false;
    Vector3 rest_{};
};

}  // namespace vorn
