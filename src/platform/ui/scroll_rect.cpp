/*
 * Scrolls a content rectangle by moving its local position away from a rest position captured on
 * first use. Dragging, auto-scroll and normalized positions each produce an offset from that rest
 * and pass it to MoveTo, which applies the limits and the axis switches. Offsets run from -range
 * to 0 on x and from 0 to range on y.
 */
#include "vorn/ui/scroll_rect.h"

#include <algorithm>
#include <cmath>

namespace vorn {

// Content 500 wide in a view 300 wide can travel 200; content that fits gives 0.
Vector2 ScrollRect::Range() const {
    RectTransform* view = rectTransform();
    RectTransform* c = content.get();
    if (!view || !c) return {0, 0};
    return {std::max(0.0f, c->sizeDelta.x - view->sizeDelta.x), std::max(0.0f, c->sizeDelta.y - view->sizeDelta.y)};
}

Vector2 ScrollRect::Offset() {
    RectTransform* c = content.get();
    if (!c) return {0, 0};
    // Wherever the content stands at this first call becomes offset zero, so it must happen before
    // the content is moved.
    if (!hasRest_) {
        rest_ = c->localPosition();
        hasRest_ = true;
    }
    Vector3 p = c->localPosition();
    return {p.x - rest_.x, p.y - rest_.y};
}

Vector2 ScrollRect::normalizedPosition() const {
    RectTransform* c = content.get();
    if (!c) return {0, 0};
    Vector2 r = Range();
    Vector3 p = c->localPosition();
    Vector2 o = hasRest_ ? Vector2{p.x - rest_.x, p.y - rest_.y} : Vector2{0, 0};
    // An x offset of -50 in a range of 200 reads 0.25; an axis without range reads 0 instead of
    // dividing by zero.
    return {r.x > 0 ? -o.x / r.x : 0, r.y > 0 ? o.y / r.y : 0};
}

void ScrollRect::SetNormalizedPosition(Vector2 p) {
    Offset();  // the rest position, taken on first use
    Vector2 r = Range();
    MoveTo({-p.x * r.x, p.y * r.y}, true);
}

void ScrollRect::MoveTo(Vector2 offset, bool clamp) {
    RectTransform* c = content.get();
    if (!c) return;
    Vector2 now = Offset();
    Vector2 r = Range();
    if (clamp) {
        offset.x = std::clamp(offset.x, -r.x, 0.0f);
        offset.y = std::clamp(offset.y, 0.0f, r.y);
    }
    // A locked axis keeps its present offset, whatever was asked or clamped.
    if (!horizontal) offset.x = now.x;
    if (!vertical) offset.y = now.y;
    c->SetLocalPosition({rest_.x + offset.x, rest_.y + offset.y, rest_.z});
}

void ScrollRect::OnBeginDrag(PointerEventData&) { dragging_ = true; }

void ScrollRect::OnDrag(PointerEventData& data) {
    if (content) MoveTo(Offset() + data.delta, true);
}

void ScrollRect::OnEndDrag(PointerEventData&) { dragging_ = false; }

void ScrollRect::Update() {
    RectTransform* c = content.get();
    if (!c || dragging_ || (autoScrollSpeed.x == 0 && autoScrollSpeed.y == 0)) return;
    const float dt = static_cast<float>(engine().deltaTime());
    Vector2 p = Offset() + autoScrollSpeed * dt;
    if (loop) {
        // Wrap into (-length, 0] on x and [0, length) on y.
        auto wrap = [](float v, float length, float sign) {
            if (length <= 0) return v;
            // With length 200 and sign -1, -250 becomes 250, leaves 50 and returns as -50.
            float t = std::fmod(v * sign, length);
            if (t < 0) t += length;
            return t * sign;
        };
        const float lx = loopLength > 0 ? loopLength : c->sizeDelta.x / 2;
        const float ly = loopLength > 0 ? loopLength : c->sizeDelta.y / 2;
        if (horizontal) p.x = wrap(p.x, lx, -1);
        if (vertical) p.y = wrap(p.y, ly, 1);
        // Not clamped, because the loop length may exceed the range: content 400 in a view of 300
        // has range 100 but wraps at 200.
        MoveTo(p, false);
    } else {
        MoveTo(p, true);
    }
}

}  // namespace vorn
