/*
 * Runs timed animations in two ways: as tasks started on a component, and as shared records
 * stepped by one persistent runner component. Tween::To builds a record and lists it with the
 * runner, whose Update adds frame time, eases the progress, calls apply and finally onComplete. A
 * Tweener handle shares that record, so settings changed after the start still take effect. The
 * named helpers read the start value when they are called and interpolate from it. Killing a tween
 * only clears its active flag, and the record leaves the list at the end of the next Update.
 */
#include "vorn/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vorn/ui/canvas_group.h"
#include "vorn/ui/image.h"

namespace vorn {

// Turns linear progress into eased progress. Apart from rounding, each curve gives 0 at 0 and 1 at
// 1, but the Back curves leave that range in between, so apply must accept values below 0 or above
// 1. t is not clamped here; callers pass 0..1.
float Evaluate(Ease ease, float t) {
    constexpr float kPi = 3.14159265358979323846f;
    constexpr float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return t * (2 - t);
        case Ease::InOutQuad:
            return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic: {
            float u = t - 1;
            return u * u * u + 1;
        }
        case Ease::InOutCubic:
            return t < 0.5f ? 4 * t * t * t : 1 + 4 * (t - 1) * (t - 1) * (t - 1);
        case Ease::InSine:
            return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine:
            return std::sin(t * kPi / 2);
        case Ease::InOutSine:
            return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InBack:
            return c3 * t * t * t - c1 * t * t;
        case Ease::OutBack: {
            float u = t - 1;
            return 1 + c3 * u * u * u + c1 * u * u;
        }
        case Ease::InOutBack:
            return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c2 + 1) * 2 * t - c2)) / 2
                            : (std::pow(2 * t - 2, 2.0f) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
        case Ease::OutBounce: {
            // n equals d squared, so the first parabola reaches 1 at t = 1/d. The later ones are
            // the same parabola moved and raised so that neighbours meet at 1: at t = 2/d the
            // second gives 0.25 + 0.75.
            constexpr float n = 7.5625f, d = 2.75f;
            if (t < 1 / d) return n * t * t;
            if (t < 2 / d) {
                t -= 1.5f / d;
                return n * t * t + 0.75f;
            }
            if (t < 2.5f / d) {
                t -= 2.25f / d;
                return n * t * t + 0.9375f;
            }
            t -= 2.625f / d;
            return n * t * t + 0.984375f;
        }
    }
    // An Ease value without a case behaves as linear.
    return t;
}

Quaternion Slerp(Quaternion a, Quaternion b, float t) {
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (dot < 0) {  // the other hemisphere: the same rotation the short way
        b = {-b.x, -b.y, -b.z, -b.w};
        dot = -dot;
    }
    float wa, wb;
    // Nearly equal rotations make sin(theta) approach 0, and dividing by it would lose precision.
    // Plain linear weights are close enough there, and the normalising step below restores unit
    // length.
    if (dot > 0.9995f) {
        wa = 1 - t;
        wb = t;
    } else {
        float theta = std::acos(std::clamp(dot, -1.0f, 1.0f));
        float s = std::sin(theta);
        // For rotations 90 degrees apart, dot is 0.707 and theta 45 degrees, so at t = 0.5 both
        // weights are 0.383 / 0.707 = 0.541.
        wa = std::sin((1 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    Quaternion q{wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
    float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return n > 0 ? Quaternion{q.x / n, q.y / n, q.z / n, q.w / n} : b;
}

// ---------------------------------------------------------------------------
// component-owned tweens

namespace {
// The callbacks are taken by value because the coroutine outlives the call that started it.
Task RunTween(float seconds, std::function<void(float)> apply, std::function<void()> onComplete, Ease ease) {
    Engine& e = Engine::Current();
    double elapsed = 0;
    while (true) {
        // The wait comes before the first apply, so even a tween of zero length calls back only
        // after a frame has passed.
        co_await NextFrame{};
        elapsed += e.deltaTime();
        // The cap makes the last apply receive the curve's end value: 0.3 s elapsed of 0.25 s
        // gives 1, not 1.2. Testing seconds first avoids a division by zero.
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

// The handle is cleared even if the tween had already ended, so the caller can reuse it at once.
void Tween::Kill(Component* owner, TaskHandle& handle) {
    if (handle.IsRunning()) owner->StopTask(handle);
    handle = {};
}

// ---------------------------------------------------------------------------
// target tweens

namespace tween_detail {
// Shared by the runner's list and by Tweener handles, so a handle can still be queried after the
// runner has dropped the record.
struct Record {
    Ref<Object> target;
    // Serves only as an address to compare in KillAll and is not dereferenced.
    Object* targetRaw = nullptr;
    float seconds = 0;
    double elapsed = 0;
    Ease ease = Ease::Linear;
    bool unscaled = false;
    bool active = true;
    // Frame in which the tween was made, or -1 if it was made while the engine was idle.
    int64_t madeInFrame = 0;
    std::function<void(float)> apply;
    std::function<void()> onComplete;
};

class TweenRunner : public Component {
public:
    std::vector<std::shared_ptr<Record>> tweens;
    float timeScale = 1;

    void Update() override {
        // Iterating over a copy also keeps the loop valid when a callback adds to tweens, and
        // keeps each record alive while its callback runs.
        auto list = tweens;  // tweens made by a completion call start next frame
        double dt = engine().deltaTime();
        int64_t frame = engine().frameCount();
        for (auto& r : list) {
            if (!r->active || r->madeInFrame == frame) continue;
            // A tween whose target is gone ends silently: neither apply nor onComplete is called.
            if (!r->target) {
                r->active = false;
                continue;
            }
            // With dt 0.02 and timeScale 0.5, a scaled tween advances by 0.01 and an unscaled one
            // by 0.02.
            r->elapsed += r->unscaled ? dt : dt * timeScale;
            float t = r->seconds <= 0 ? 1.0f : static_cast<float>(std::min(1.0, r->elapsed / r->seconds));
            r->apply(Evaluate(r->ease, t));
            if (t >= 1.0f) {
                // Cleared before the callback, so a Kill from inside onComplete returns at once
                // and cannot complete the tween twice.
                r->active = false;
                if (r->onComplete) r->onComplete();
            }
        }
        std::erase_if(tweens, [](const std::shared_ptr<Record>& r) { return !r->active; });
    }
};

struct RunnerSlot {
    Ref<TweenRunner> ref;
};

// Creates the runner on first use and again if the earlier one is gone. The slot lives in the
// engine's state, so each engine has its own runner, and the object is kept across scene loads.
TweenRunner* Runner() {
    Engine& e = Engine::Current();
    RunnerSlot& slot = e.State<RunnerSlot>();
    if (!slot.ref) {
        GameObject* go = e.CreateObject("[Tweens]");
        e.DontDestroyOnLoad(go);
        slot.ref = go->AddComponent<TweenRunner>();
    }
    return slot.ref.get();
}
}  // namespace tween_detail

using tween_detail::Record;

Tweener& Tweener::SetEase(Ease ease) {
    if (r_) r_->ease = ease;
    return *this;
}
Tweener& Tweener::OnComplete(std::function<void()> fn) {
    if (r_) r_->onComplete = std::move(fn);
    return *this;
}
Tweener& Tweener::SetUpdate(bool unscaledTime) {
    if (r_) r_->unscaled = unscaledTime;
    return *this;
}
// With complete set, the target jumps to the end value and onComplete runs, unless the target is
// gone. The flag is cleared first so that a callback which kills the same tween does nothing.
void Tweener::Kill(bool complete) {
    if (!r_ || !r_->active) return;
    r_->active = false;
    if (complete && r_->target) {
        r_->apply(Evaluate(r_->ease, 1.0f));
        if (r_->onComplete) r_->onComplete();
    }
}
bool Tweener::IsActive() const { return r_ && r_->active; }
// Not capped at the duration: the last step may carry it past seconds.
float Tweener::Elapsed() const { return r_ ? static_cast<float>(r_->elapsed) : 0; }

// apply must not be empty, since Update calls it without a check. A null target gives an inactive
// record that is never listed, so the returned handle can still be chained.
Tweener Tween::To(Object* target, float seconds, std::function<void(float)> apply) {
    auto* runner = tween_detail::Runner();
    auto r = std::make_shared<Record>();
    r->target = target;
    r->targetRaw = target;
    r->seconds = seconds;
    r->apply = std::move(apply);
    // A tween made during a frame waits for the next one, while -1 matches no running frame and
    // lets the next Update advance it.
    r->madeInFrame = runner->engine().phase() == FramePhase::Idle ? -1 : runner->engine().frameCount();
    if (!target)
        r->active = false;
    else
        runner->tweens.push_back(r);
    return Tweener(r);
}

namespace {
Vector3 Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
}  // namespace

// The lambda keeps a raw pointer. Update and Kill test the record's target before they call apply,
// and the other helpers below rely on the same check.
Tweener Tween::Move(Transform* t, Vector3 to, float seconds) {
    if (!t) return {};
    Vector3 from = t->position();
    return To(t, seconds, [t, from, to](float k) { t->SetPosition(Lerp(from, to, k)); });
}
Tweener Tween::LocalMove(Transform* t, Vector3 to, float seconds) {
    if (!t) return {};
    Vector3 from = t->localPosition();
    return To(t, seconds, [t, from, to](float k) { t->SetLocalPosition(Lerp(from, to, k)); });
}
Tweener Tween::AnchorPos(RectTransform* t, Vector2 to, float seconds) {
    if (!t) return {};
    Vector2 from = t->anchoredPosition;
    return To(t, seconds, [t, from, to](float k) { t->anchoredPosition = from + (to - from) * k; });
}
Tweener Tween::Scale(Transform* t, Vector3 to, float seconds) {
    if (!t) return {};
    Vector3 from = t->localScale();
    return To(t, seconds, [t, from, to](float k) { t->SetLocalScale(Lerp(from, to, k)); });
}
// Slerp takes the short way round, so turning from 0 to 270 degrees about one axis moves 90
// degrees backwards.
Tweener Tween::Rotate(Transform* t, Vector3 toEuler, float seconds) {
    if (!t) return {};
    Quaternion from = t->rotation(), to = Quaternion::Euler(toEuler);
    return To(t, seconds, [t, from, to](float k) { t->SetRotation(Slerp(from, to, k)); });
}
Tweener Tween::LocalRotate(Transform* t, Vector3 toEuler, float seconds) {
    if (!t) return {};
    Quaternion from = t->localRotation(), to = Quaternion::Euler(toEuler);
    return To(t, seconds, [t, from, to](float k) { t->SetLocalRotation(Slerp(from, to, k)); });
}
// Each angle is interpolated as a plain number, so 0 to 360 makes a full turn, which the
// quaternion versions cannot do.
Tweener Tween::LocalEulerAngles(Transform* t, Vector3 toEuler, float seconds) {
    if (!t) return {};
    Vector3 from = t->localEulerAngles();
    return To(t, seconds, [t, from, toEuler](float k) { t->SetLocalEulerAngles(Lerp(from, toEuler, k)); });
}
Tweener Tween::Fade(Image* image, float toAlpha, float seconds) {
    if (!image) return {};
    float from = image->color.a;
    return To(image, seconds, [image, from, toAlpha](float k) { image->color.a = from + (toAlpha - from) * k; });
}
Tweener Tween::Fade(CanvasGroup* group, float toAlpha, float seconds) {
    if (!group) return {};
    float from = group->alpha;
    return To(group, seconds, [group, from, toAlpha](float k) { group->alpha = from + (toAlpha - from) * k; });
}
Tweener Tween::Fill(Image* image, float toAmount, float seconds) {
    if (!image) return {};
    float from = image->fillAmount;
    return To(image, seconds, [image, from, toAmount](float k) { image->fillAmount = from + (toAmount - from) * k; });
}

int Tween::KillAll(Object* target, bool complete) {
    auto* runner = tween_detail::Runner();
    int n = 0;
    // Completion callbacks may start new tweens, so a copy is walked; tweens added that way are
    // not killed.
    auto list = runner->tweens;
    for (auto& r : list)
        if (r->active && r->targetRaw == target) {
            Tweener(r).Kill(complete);
            ++n;
        }
    return n;
}

int Tween::ActiveCount() {
    int n = 0;
    // Killed records stay listed until the next Update, so the flag is counted rather than the
    // list size.
    for (auto& r : tween_detail::Runner()->tweens) n += r->active ? 1 : 0;
    return n;
}

// Negative scales become 0, which freezes scaled tweens instead of running them backwards.
void Tween::SetTimeScale(float scale) { tween_detail::Runner()->timeScale = std::max(0.0f, scale); }
float Tween::TimeScale() { return tween_detail::Runner()->timeScale; }

}  // namespace vorn
