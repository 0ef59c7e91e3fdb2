/*
 * Turns queued pointer input into UI events. The Pointer methods only append to a queue, which the
 * engine's pointer phase drains in order through Deliver and Process. Process finds the top
 * graphic under the point, updates hover, then sends the events for that kind of input. Press,
 * drag and hover state is kept per pointer id between inputs, so clicks and drags are judged from
 * what the same pointer did before. One instance per engine is registered in the engine's state.
 */
#include "vorn/ui/event_system.h"

#include <algorithm>

#include "vorn/ui/canvas.h"
#include "vorn/ui/canvas_group.h"
#include "vorn/ui/graphic.h"

namespace vorn {

namespace {
struct SystemSlot {
    Ref<EventSystem> ref;
};

// index is the object's place in the depth-first walk, so a larger one means later in the
// hierarchy.
struct Hit {
    GameObject* go;
    int order;
    size_t index;
};

// A graphic needs a canvas above it and a raycaster on either its nearest or its root canvas. The
// group check goes up to the topmost parent, so one group that does not block raycasts excludes
// everything beneath it.
bool Reachable(const Graphic* g) {
    Canvas* canvas = Canvas::Of(g->transform());
    if (!canvas) return false;
    Canvas* root = canvas->rootCanvas();
    if (!root->gameObject()->GetComponent<GraphicRaycaster>() &&
        !canvas->gameObject()->GetComponent<GraphicRaycaster>())
        return false;
    for (Transform* t = g->transform(); t; t = t->parent())
        if (auto* group = t->gameObject()->GetComponent<CanvasGroup>())
            if (!group->blocksRaycasts) return false;
    return true;
}

bool Contains(const Graphic* g, Vector2 screen) {
    RectTransform* rt = g->rectTransform();
    if (!rt) return false;
    Vector3 local = rt->InverseTransformPoint(Vector3(screen.x, screen.y, 0));
    return rt->rect().Contains({local.x, local.y});
}

void Collect(Transform* t, Vector2 p, std::vector<Hit>& out, size_t& index) {
    GameObject* go = t->gameObject();
    // An inactive object ends the walk here, so its children are not visited either.
    if (!go->activeInHierarchy()) return;
    // Counting before the children gives a child a higher index than its parent, and a later
    // sibling a higher one than an earlier branch.
    ++index;
    for (Graphic* g : go->GetComponents<Graphic>())
        if (g->enabled() && g->raycastTarget && Reachable(g) && Contains(g, p)) {
            Canvas* c = Canvas::Of(t);
            out.push_back({go, c ? c->EffectiveSortingOrder() : 0, index});
            // One hit per object is enough, even if it carries several graphics.
            break;
        }
    for (Transform* child : t->children()) Collect(child, p, out, index);
}
}  // namespace

EventSystem* EventSystem::current() {
    Engine& e = Engine::Current();
    SystemSlot& slot = e.State<SystemSlot>();
    if (!slot.ref) {
        GameObject* go = e.CreateObject("EventSystem");
        // Awake fills the slot, which is why the new component is not stored here.
        go->AddComponent<EventSystem>();
    }
    return slot.ref.get();
}

void EventSystem::Awake() {
    SystemSlot& slot = engine().State<SystemSlot>();
    // A second instance removes its own object and returns before adding a hook, leaving the first
    // in charge.
    if (slot.ref && slot.ref.get() != this) {
        engine().Destroy(gameObject());
        return;
    }
    slot.ref = this;
    engine().DontDestroyOnLoad(gameObject());
    // The hook holds a Ref instead of this, so it does nothing once the component is gone. While
    // the component is disabled the input stays queued and is delivered after it is enabled again.
    Ref<EventSystem> self(this);
    hookId_ = engine().pointerPhase.Add([self] {
        if (self && self->isActiveAndEnabled()) self->Deliver();
    });
}

void EventSystem::OnDestroy() {
    if (hookId_) engine().pointerPhase.Remove(hookId_);
    hookId_ = 0;
}

void EventSystem::PointerDown(Vector2 position, int pointerId) {
    queue_.push_back({Kind::Down, position, pointerId, {}});
}
void EventSystem::PointerMove(Vector2 position, int pointerId) {
    queue_.push_back({Kind::Move, position, pointerId, {}});
}
void EventSystem::PointerUp(Vector2 position, int pointerId) { queue_.push_back({Kind::Up, position, pointerId, {}}); }
void EventSystem::PointerScroll(Vector2 position, Vector2 delta, int pointerId) {
    queue_.push_back({Kind::Scroll, position, pointerId, delta});
}

std::vector<GameObject*> EventSystem::RaycastAll(Vector2 position) const {
    std::vector<Hit> hits;
    size_t index = 0;
    for (GameObject* root : engine().RootObjects()) Collect(root->transform(), position, hits, index);
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        // Sorting order decides first, then the later object wins: order 1 at index 2 comes before
        // order 0 at index 9.
        return a.order != b.order ? a.order > b.order : a.index > b.index;
    });
    std::vector<GameObject*> out;
    for (auto& h : hits) out.push_back(h.go);
    return out;
}

GameObject* EventSystem::RaycastTop(Vector2 position) const {
    auto all = RaycastAll(position);
    return all.empty() ? nullptr : all.front();
}

// Answers from the last processed input of each pointer, without a new hit test.
bool EventSystem::IsPointerOverGameObject() const {
    for (auto& d : pointers_)
        if (d.pointerCurrentRaycast) return true;
    return false;
}

PointerEventData& EventSystem::DataFor(int pointerId) {
    for (auto& d : pointers_)
        if (d.pointerId == pointerId) return d;
    pointers_.push_back({});
    pointers_.back().pointerId = pointerId;
    return pointers_.back();
}

void EventSystem::Deliver() {
    while (!queue_.empty()) {
        Input in = queue_.front();
        // Removed before processing, so input queued by a handler is appended behind the rest and
        // handled in this same loop.
        queue_.pop_front();
        Process(in);
    }
}

// Compares the enter handlers found for the hits, not the hits themselves, so moving between two
// graphics that share a handler sends nothing.
void EventSystem::UpdateHover(PointerEventData& d, GameObject* hit) {
    GameObject* enterTarget = GetEventHandler<IPointerEnterHandler>(hit);
    GameObject* old = d.pointerEnter.get();
    if (old == enterTarget && old) return;
    if (old) {
        GameObject* exitTarget = GetEventHandler<IPointerExitHandler>(old);
        if (!exitTarget) exitTarget = old;
        ExecuteHierarchy<IPointerExitHandler>(exitTarget, [&](IPointerExitHandler* h) { h->OnPointerExit(d); });
    }
    // Changed between the two calls: exit handlers still see the old object, enter handlers the
    // new one.
    d.pointerEnter = enterTarget;
    if (enterTarget)
        ExecuteHierarchy<IPointerEnterHandler>(enterTarget, [&](IPointerEnterHandler* h) { h->OnPointerEnter(d); });
}

void EventSystem::Process(const Input& in) {
    PointerEventData& d = DataFor(in.pointerId);
    // Must come before position is overwritten: from (100, 50) to (103, 54) the delta is (3, 4).
    d.delta = in.position - d.position;
    d.position = in.position;
    GameObject* hit = RaycastTop(in.position);
    d.pointerCurrentRaycast = hit;
    // Hover comes before the switch, so a touch that lands on an object sends enter before down.
    UpdateHover(d, hit);

    switch (in.kind) {
        case Kind::Scroll: {
            d.scrollDelta = in.delta;
            ExecuteHierarchy<IScrollHandler>(hit, [&](IScrollHandler* h) { h->OnScroll(d); });
            // Reset so that later events of this pointer do not carry an old scroll.
            d.scrollDelta = {0, 0};
            break;
        }
        case Kind::Down: {
            d.pressed = true;
            d.dragging = false;
            d.eligibleForClick = true;
            // The jump from the pointer's previous position is not movement within this press.
            d.delta = {0, 0};
            d.pressPosition = in.position;
            d.pointerClick = GetEventHandler<IPointerClickHandler>(hit);
            GameObject* press =
                ExecuteHierarchy<IPointerDownHandler>(hit, [&](IPointerDownHandler* h) { h->OnPointerDown(d); });
            // If nothing handles the down event, the click handler counts as pressed and is the
            // one offered the up event.
            d.pointerPress = press ? press : d.pointerClick.get();
            // Fixed at the press, so drag events keep going to this object after the pointer has
            // left it.
            d.pointerDrag = GetEventHandler<IDragHandler>(hit);
            break;
        }
        case Kind::Move: {
            if (!d.pressed || !d.pointerDrag) break;
            if (!d.dragging) {
                // With a threshold of 10, a press at (100, 100) moved to (106, 108) has travelled
                // exactly 10 and starts the drag. That same move then also sends OnDrag.
                if ((in.position - d.pressPosition).Magnitude() < static_cast<float>(pixelDragThreshold)) break;
                d.dragging = true;
                d.eligibleForClick = false;  // a drag is not a click
                ExecuteHierarchy<IBeginDragHandler>(d.pointerDrag.get(),
                                                    [&](IBeginDragHandler* h) { h->OnBeginDrag(d); });
            }
            // Tested again because the begin handler may have destroyed the dragged object.
            if (d.pointerDrag)
                ExecuteHierarchy<IDragHandler>(d.pointerDrag.get(), [&](IDragHandler* h) { h->OnDrag(d); });
            break;
        }
        case Kind::Up: {
            if (!d.pressed) break;
            if (GameObject* press = d.pointerPress.get())
                ExecuteHierarchy<IPointerUpHandler>(press, [&](IPointerUpHandler* h) { h->OnPointerUp(d); });
            GameObject* clickNow = GetEventHandler<IPointerClickHandler>(hit);
            // A click needs the same handler at press and release, with no drag in between.
            if (d.eligibleForClick && d.pointerClick && clickNow == d.pointerClick.get()) {
                ++d.clickCount;
                ExecuteHierarchy<IPointerClickHandler>(clickNow,
                                                       [&](IPointerClickHandler* h) { h->OnPointerClick(d); });
            }
            if (d.dragging) {
                // The drop goes to the object under the pointer before the dragged object hears
                // that its drag ended.
                if (hit) ExecuteHierarchy<IDropHandler>(hit, [&](IDropHandler* h) { h->OnDrop(d); });
                if (d.pointerDrag)
                    ExecuteHierarchy<IEndDragHandler>(d.pointerDrag.get(),
                                                      [&](IEndDragHandler* h) { h->OnEndDrag(d); });
            }
            // Cleared only after all handlers have run, since they receive d and may read the
            // press state.
            d.pressed = d.dragging = d.eligibleForClick = false;
            d.pointerPress = nullptr;
            d.pointerClick = nullptr;
            d.pointerDrag = nullptr;
            break;
        }
    }
}

}  // namespace vorn
