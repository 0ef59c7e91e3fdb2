#pragma once
// Tweening on the game clock. A tween belongs to a component (it dies with it)
// and calls `apply` with the eased progress 0..1 each frame, then `onComplete`.
#include <functional>

#include "platform/core/engine.h"

namespace vorn {

enum class Ease { Linear, InQuad, OutQuad, InOutQuad };
float Evaluate(Ease ease, float t);

class Tween {
public:
    // Runs on `owner`; `seconds` <= 0 completes on the next frame.
    static TaskHandle Run(Component* owner, float seconds, std::function<void(float)> apply,
                          std::function<void()> onComplete = nullptr, Ease ease = Ease::Linear);
    // Linear float tween from `from` to `to`.
    static TaskHandle Float(Component* owner, float from, float to, float seconds, std::function<void(float)> set,
                            std::function<void()> onComplete = nullptr, Ease ease = Ease::Linear);
    // Stops a tween where it is, without its completion call.
    static void Kill(Component* owner, TaskHandle& handle);
};

}  // namespace vorn
