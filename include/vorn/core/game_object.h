/*
 * Holds a scene node that owns its transform and its components and points back to the engine it
 * belongs to. AddComponent builds a component and passes ownership to Attach, while the typed
 * lookups walk the component list, skip entries that IsLive rejects and return plain pointers that
 * own nothing. The search through children goes from transform to transform and back to each one's
 * object.
 */
#pragma once
// A scene object: name, active flag, a transform and components by type.
#include <any>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "vorn/core/export.h"
#include "vorn/core/object.h"
#include "vorn/core/transform.h"

namespace vorn {

// Only declared here, so code that instantiates the templates below needs the full definition for
// the casts.
class Component;
class Engine;

class VORN_API GameObject : public Object {
public:
    GameObject(Engine& engine, std::string name, bool rect);
    ~GameObject() override;

    // Creates an object in the current engine (see Engine::CreateObject).
    static GameObject* Create(const std::string& name, Transform* parent = nullptr, bool rect = false);

    Engine& engine() const { return *engine_; }
    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    // The object layer (0..31); cameras draw the layers of their culling mask.
    int layer = 0;

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    Transform* transform() const { return transform_.get(); }
    RectTransform* rectTransform() const {
        return transform_->IsRect() ? static_cast<RectTransform*>(transform_.get()) : nullptr;
    }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        // Read before the move, which leaves c empty.
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        // Goes in list order and matches by dynamic_cast, so asking for a base type finds the
        // first live component derived from it.
        for (auto& c : components_)
            if (IsLive(c.get()))
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (IsLive(c.get()))
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    std::vector<Component*> Components() const;

    // Calls the handlers named `message` on every component; true if any handled it.
    bool SendMessage(const std::string& message, const std::any& arg = {});

private:
    static bool IsLive(const Component* c);
    friend class EngineCore;
    friend class Transform;
    friend class Component;
    void Attach(std::unique_ptr<Component> c);
    void OnHierarchyActiveChanged(bool wasActive);
    void RefreshActive();

    Engine* engine_;
    std::string name_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool keepAcrossScenes_ = false;
    bool destroying_ = false;
    size_t index_ = 0;  // slot in the engine's object table
    std::unique_ptr<Transform> transform_;
    // Declared after transform_, so components still held when the destructor body ends are
    // destroyed before the transform.
    std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    // An inactive object ends its whole branch: its children are not visited either. Otherwise the
    // search is depth first, with the object's own components before its children, so a grandchild
    // under the first child wins over the second child.
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* c : transform_->children())
        if (T* t = c->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

}  // namespace vorn
