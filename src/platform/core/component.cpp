#include "vorn/core/component.h"

#include "platform/core/engine_core.h"
#include "vorn/core/engine.h"
#include "vorn/core/log.h"

namespace vorn {

Component::~Component() = default;

Transform* Component::transform() const { return gameObject_->transform(); }
RectTransform* Component::rectTransform() const { return gameObject_->rectTransform(); }
Engine& Component::engine() const { return gameObject_->engine(); }
const std::string& Component::name() const { return gameObject_->name(); }

bool Component::isActiveAndEnabled() const { return IsAlive() && enabled_ && gameObject_->activeInHierarchy(); }

void Component::SetEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    if (!gameObject_->activeInHierarchy() || !awoken_ || destroying_) return;
    if (on)
        OnEnable();
    else
        OnDisable();
}

TaskHandle Component::StartTask(Task task) {
    if (!IsAlive() || destroying_ || !gameObject_->activeInHierarchy()) {
        Log::Warning("Task couldn't be started because the object '" + gameObject_->name() + "' is inactive");
        return {};
    }
    return engine().StartTask(std::move(task), this);
}

void Component::StopTask(const TaskHandle& handle) { engine().StopTask(handle); }

void Component::StopAllTasks() {
    auto tasks = std::move(tasks_);
    tasks_.clear();
    for (auto& w : tasks)
        if (auto s = w.lock()) EngineCore::Of(engine()).StopTaskState(s, false);
}

size_t Component::RunningTaskCount() const {
    size_t n = 0;
    // An entry may outlive its task's run, so the state's flags decide, not the length of the
    // list.
    for (auto& w : tasks_)
        if (auto s = w.lock())
            if (!s->done && !s->stopped) ++n;
    return n;
}

bool Component::HandleMessage(const std::string& name, const std::any& arg) {
    auto it = messages_.find(name);
    if (it == messages_.end()) return false;
    auto fn = it->second;  // the handler may replace itself
    fn(arg);
    return true;
}

}  // namespace vorn
