/*
 * Gives an object its transform when it is built, takes ownership of its components, and keeps a
 * cached active flag in step with the object's own switch and its ancestors. SetActive and a
 * change of parent both end in RefreshActive, which walks down the transform tree and passes
 * changes on to components. Components that are no longer alive may still sit in the list, so
 * readers filter by IsAlive.
 */
#include "vorn/core/game_object.h"

#include "platform/core/engine_core.h"
#include "vorn/core/component.h"
#include "vorn/core/engine.h"

namespace vorn {

GameObject::GameObject(Engine& engine, std::string name, bool rect)
    : engine_(&engine),
      name_(std::move(name)),
      transform_(rect ? std::make_unique<RectTransform>(this) : std::make_unique<Transform>(this)) {}

GameObject::~GameObject() = default;

bool GameObject::IsLive(const Component* c) { return c->IsAlive(); }

GameObject* GameObject::Create(const std::string& name, Transform* parent, bool rect) {
    return Engine::Current().CreateObject(name, parent, rect);
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    // The back pointer is set before registration, so the engine core is handed a component that
    // already knows its object.
    raw->gameObject_ = this;
    components_.push_back(std::move(c));
    EngineCore::Of(*engine_).RegisterComponent(raw);
}

std::vector<Component*> GameObject::Components() const {
    std::vector<Component*> out;
    for (auto& c : components_)
        if (c->IsAlive()) out.push_back(c.get());
    return out;
}

void GameObject::SetActive(bool active) {
    if (active == activeSelf_) return;
    bool was = activeInHierarchy_;
    activeSelf_ = active;
    OnHierarchyActiveChanged(was);
}

void GameObject::OnHierarchyActiveChanged(bool wasActive) {
    RefreshActive();
    (void)wasActive;
}

// Recomputes the cached hierarchy flag here and below, making the enable and
// disable calls of the components whose state changes.
void GameObject::RefreshActive() {
    Transform* p = transform_->parent();
    // An object counts as active only if its parent's cached flag is set too: switched on under an
    // inactive parent, it still gets false here.
    bool now = activeSelf_ && (!p || p->gameObject()->activeInHierarchy_);
    if (now != activeInHierarchy_) {
        // Stored before the component calls, so code run by them sees the new state; the children
        // below compute theirs from it as well.
        activeInHierarchy_ = now;
        // Snapshot: calls may add components.
        std::vector<Component*> comps;
        for (auto& c : components_)
            if (c->IsAlive()) comps.push_back(c.get());
        for (Component* c : comps) {
            // Checked again because an earlier call in this loop may have ended a component of the
            // snapshot.
            if (!c->IsAlive()) continue;
            if (now) {
                EngineCore::Of(*engine_).ActivateComponent(c);
            } else {
                // A component that never awoke or is disabled gets no OnDisable, but its tasks are
                // stopped in either case.
                if (c->enabled_ && c->awoken_) c->OnDisable();
                c->StopAllTasks();
            }
        }
    }
    // A copy, since component calls further down may change the child list during the walk.
    std::vector<Transform*> kids = transform_->children();
    for (Transform* t : kids) t->gameObject()->RefreshActive();
}

// Offers the message to each living component without stopping at the first that handles it; the
// result tells whether at least one did.
bool GameObject::SendMessage(const std::string& message, const std::any& arg) {
    bool handled = false;
    for (Component* c : Components())
        if (c->HandleMessage(message, arg)) handled = true;
    return handled;
}

}  // namespace vorn
