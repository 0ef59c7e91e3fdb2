#include "platform/tween/tween.h"

#include <algorithm>

namespace vorn {

float Evaluate(Ease ease, float t) {
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return t * (2 - t);
        case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
    }
    return t;
}

namespace {
Task RunTween(float seconds, std::function<void(float)> apply, std::function<void()> onComplete, Ease ease) {
    Engine& e = Engine::Current();
    double elapsed = 0;
    while (true) {
        co_await NextFrame{};
        elapsed += e.deltaTime();
        float t = seconds <= 0 ? 1.0f : static_cast<float>(std::min(1.0, elapsed / seconds));
        if (apply) apply(Evaluate(ease, t));
        if (t >= 1.0f) break;
    }
    if (onComplete) onComplete();
}
}  // namespace

TaskHandle Tween::Run(Component* owner, float seconds, std::function<void(float)> apply,
                      std::function<void()> onComplete, Ease ease) {
    return owner->StartTask(RunTween(seconds, std::move(apply), std::move(onComplete), ease));
}

TaskHandle Tween::Float(Component* owner, float from, float to, float seconds, std::function<void(float)> set,
                        std::function<void()> onComplete, Ease ease) {
    return Run(
        owner, seconds, [from, to, set = std::move(set)](float t) { set(from + (to - from) * t); },
        std::move(onComplete), ease);
}

void Tween::Kill(Component* owner, TaskHandle& handle) {
    if (handle.IsRunning()) owner->StopTask(handle);
    handle = {};
}

}  // namespace vorn
