#pragma once
// Tweening on the game clock.
//
// Two forms:
// - `Tween::Run` / `Tween::Float` / `Tween::Kill`: a tween that is a task of
//   the owning component (it dies with it) and calls `apply` with the eased
//   progress 0..1 each frame, then `onComplete`.
// - Target tweens (`Tween::Move`, `Scale`, `Rotate`, `Fade`, `Fill`, …) run on
//   the per-engine tween runner and return a `Tweener` handle: ease (linear by
//   default), completion callback, unscaled time, kill with or without
//   completing. A target tween stops by itself when its target is destroyed.
// Every tween first moves on the frame after the one it was made in.
#include <functional>
#include <memory>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/core/math.h"

namespace vorn {

class Image;
class CanvasGroup;

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine,
    InBack,
    OutBack,
    InOutBack,
    OutBounce
};
VORN_API float Evaluate(Ease ease, float t);

namespace tween_detail {
struct Record;
}

class VORN_API Tweener {
public:
    Tweener() = default;
    explicit Tweener(std::shared_ptr<tween_detail::Record> r) : r_(std::move(r)) {}
    Tweener& SetEase(Ease ease);
    Tweener& OnComplete(std::function<void()> fn);
    // True: advances by unscaled time (ignores Tween::SetTimeScale).
    Tweener& SetUpdate(bool unscaledTime);
    // Stops the tween; with `complete` it jumps to its end value and runs its completion call.
    void Kill(bool complete = false);
    bool IsActive() const;
    float Elapsed() const;

private:
    std::shared_ptr<tween_detail::Record> r_;
};

class VORN_API Tween {
public:
    // ---- component-owned tweens ----
    // Runs on `owner`; `seconds` <= 0 completes on the next frame.
    static TaskHandle Run(Component* owner, float seconds, std::function<void(float)> apply,
                          std::function<void()> onComplete = nullptr, Ease ease = Ease::Linear);
    // Float tween from `from` to `to`.
    static TaskHandle Float(Component* owner, float from, float to, float seconds, std::function<void(float)> set,
                            std::function<void()> onComplete = nullptr, Ease ease = Ease::Linear);
    // Stops a tween where it is, without its completion call.
    static void Kill(Component* owner, TaskHandle& handle);

    // ---- target tweens ----
    static Tweener Move(Transform* t, Vector3 to, float seconds);
    static Tweener LocalMove(Transform* t, Vector3 to, float seconds);
    static Tweener AnchorPos(RectTransform* t, Vector2 to, float seconds);
    static Tweener Scale(Transform* t, Vector3 to, float seconds);
    static Tweener Scale(Transform* t, float to, float seconds) { return Scale(t, Vector3(to, to, to), seconds); }
    // Rotation the shortest way to the target (world or local).
    static Tweener Rotate(Transform* t, Vector3 toEuler, float seconds);
    static Tweener LocalRotate(Transform* t, Vector3 toEuler, float seconds);
    // Local Euler angles component by component (a turn of 360 stays a full turn).
    static Tweener LocalEulerAngles(Transform* t, Vector3 toEuler, float seconds);
    static Tweener Fade(Image* image, float toAlpha, float seconds);
    static Tweener Fade(CanvasGroup* group, float toAlpha, float seconds);
    static Tweener Fill(Image* image, float toAmount, float seconds);
    // Any value on any engine object (stops when `target` is destroyed).
    static Tweener To(Object* target, float seconds, std::function<void(float)> apply);

    // Kills every target tween of `target`; returns how many.
    static int KillAll(Object* target, bool complete = false);
    static int ActiveCount();
    // Scale of game time for target tweens that do not run on unscaled time.
    static void SetTimeScale(float scale);
    static float TimeScale();
};

// Spherical interpolation of unit quaternions, the shortest way.
VORN_API Quaternion Slerp(Quaternion a, Quaternion b, float t);

}  // namespace vorn
