#pragma once
// Base class of everything attached to a GameObject, with the lifecycle calls
// that the engine makes and the tasks that the component owns.
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vorn/core/export.h"
#include "vorn/core/object.h"
#include "vorn/core/task.h"

namespace vorn {

class Engine;
class GameObject;
class Transform;
class RectTransform;

class VORN_API Component : public Object {
public:
    Component() = default;
    ~Component() override;

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    RectTransform* rectTransform() const;
    Engine& engine() const;
    const std::string& name() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    // Enabled, on an object that is active in the hierarchy.
    bool isActiveAndEnabled() const;

    template <class T>
    T* GetComponent() const;

    // Starts a task owned by this component. It runs at once until its first wait.
    // On an inactive object nothing starts (a warning is logged).
    TaskHandle StartTask(Task task);
    void StopTask(const TaskHandle& handle);
    void StopAllTasks();
    size_t RunningTaskCount() const;

    // Named messages (SendMessage): a handler receives the optional argument.
    using MessageHandler = std::function<void(const std::any&)>;
    void OnMessage(const std::string& name, MessageHandler handler) { messages_[name] = std::move(handler); }
    bool HandleMessage(const std::string& name, const std::any& arg);

protected:
    // Lifecycle calls, in the order the engine makes them.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The base forms tell the engine that the component has no such call, so it
    // is dropped from that list: only overriders cost anything per frame.
    virtual void Update() { wants_ &= ~kWantsUpdate; }
    virtual void FixedUpdate() { wants_ &= ~kWantsFixed; }
    virtual void LateUpdate() { wants_ &= ~kWantsLate; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationFocus(bool focused) {}

private:
    friend class EngineCore;
    friend class GameObject;
    static constexpr unsigned kWantsUpdate = 1, kWantsFixed = 2, kWantsLate = 4;

    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool destroying_ = false;
    unsigned wants_ = kWantsUpdate | kWantsFixed | kWantsLate;
    std::vector<std::weak_ptr<TaskState>> tasks_;
    std::unordered_map<std::string, MessageHandler> messages_;
};

}  // namespace vorn

#include "vorn/core/game_object.h"

namespace vorn {
template <class T>
T* Component::GetComponent() const {
    return gameObject_->template GetComponent<T>();
}
}  // namespace vorn
