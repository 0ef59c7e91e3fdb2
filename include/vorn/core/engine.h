#pragma once
// The engine: scene graph, frame loop, clocks, task scheduler and the
// per-engine state of every subsystem.
//
// One frame runs, in this order: the physics steps owed by the fixed time step
// (each: per-step calls, then tasks waiting for a physics step); pointer events;
// first-frame calls of new components; main-thread work posted from other
// threads and expired timers; per-frame calls; tasks waiting for the next frame,
// for seconds, for a condition or a waitable; after-frame calls; drawing; tasks
// waiting for the end of the frame; deferred destruction and scene loading.
//
// The scheduler's records, the object tables and the queues are the engine's
// private side (`EngineCore`, in the library's sources); this header carries
// only what a game module or a host calls.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "vorn/core/app_info.h"
#include "vorn/core/component.h"
#include "vorn/core/export.h"
#include "vorn/core/fwd.h"
#include "vorn/core/game_object.h"
#include "vorn/core/multicast.h"
#include "vorn/core/preferences.h"
#include "vorn/core/task.h"

namespace vorn {

enum class ClockMode { Real, Virtual };

struct VORN_API EngineOptions {
    ClockMode clock = ClockMode::Virtual;
    double frameStep = 1.0 / 60.0;  // virtual clock: game seconds per frame; real clock: pacing
    double fixedStep = 0.02;        // physics step
    int64_t calendarStartMs = -1;   // calendar reading at start; -1 = the real time now
};

// Frame phases (also the order of a frame).
enum class FramePhase { Idle, Physics, Pointer, Start, Posted, Update, Tasks, LateUpdate, Draw, EndOfFrame, Destroy };

using TemplateFactory = std::function<GameObject*(Engine&, Transform* parent)>;
using SceneBuilder = std::function<void(Engine&)>;

class EngineCore;

// Wakes a frame loop that waits for news from other threads (a transfer's
// bytes, posted work). A notice sent while nobody waits is kept for the next wait.
class VORN_API ActivitySignal {
public:
    void Notify();
    // Returns at the first notice, or after `maxSeconds` of real time.
    void WaitFor(double maxSeconds);

private:
    struct State;
    std::shared_ptr<State> state_ = MakeState();
    static std::shared_ptr<State> MakeState();
};

class VORN_API Engine {
public:
    explicit Engine(EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine that objects and managers belong to (the newest live one).
    static Engine& Current();
    static Engine* CurrentOrNull();

    // ---- clocks -----------------------------------------------------------
    ClockMode clock() const { return options_.clock; }
    double time() const { return time_; }        // game seconds since start
    double deltaTime() const { return delta_; }  // of the current frame
    double unscaledTime() const { return time_; }
    double fixedDeltaTime() const { return options_.fixedStep; }
    int64_t frameCount() const { return frame_; }
    int64_t physicsStepCount() const { return physicsSteps_; }
    FramePhase phase() const { return phase_; }
    // Calendar: milliseconds since 1970 UTC. On the virtual clock it starts at
    // the run's start and advances with game time.
    int64_t NowMs() const;
    void SetCalendarNowMs(int64_t ms);
    // Local time of day for the calendar reading.
    std::tm LocalTime() const;
    // Thread-safe reading of the game clock (for delayed work queued by workers).
    double TimeThreadSafe() const { return timeAtomic_.load(std::memory_order_acquire); }

    // Real operations in flight (transfers, worker actions). While any is, each
    // virtual frame advances the game clock by the real time since the last frame.
    class RealOperation {
    public:
        explicit RealOperation(std::shared_ptr<std::atomic<int>> counter,
                               std::shared_ptr<std::atomic<int>> announced = {})
            : counter_(std::move(counter)), announced_(std::move(announced)) {
            ++*counter_;
            if (announced_) ++*announced_;
        }
        ~RealOperation() {
            if (announced_) --*announced_;
            --*counter_;
        }
        RealOperation(const RealOperation&) = delete;
        RealOperation& operator=(const RealOperation&) = delete;

    private:
        std::shared_ptr<std::atomic<int>> counter_, announced_;
    };
    // `announced`: the operation notifies activity() whenever it has news (the
    // network backend's transfers do).
    std::unique_ptr<RealOperation> BeginRealOperation(bool announced = false) {
        return std::make_unique<RealOperation>(realOps_, announced ? announcedOps_ : nullptr);
    }
    int RealOperationsInFlight() const { return realOps_->load(); }
    // Notified by posted work and by the network backend. On the virtual clock,
    // while every real operation in flight is an announced one, RunUntil waits
    // on it after a frame that resumed no task (at most kIdleWaitSeconds)
    // instead of stepping frames that would find nothing new.
    const std::shared_ptr<ActivitySignal>& activity() const { return activity_; }
    static constexpr double kIdleWaitSeconds = 0.005;

    // ---- frames -----------------------------------------------------------
    void Step();
    // Steps frames until `done` is true (checked after each frame) or game time
    // has advanced by `maxGameSeconds`. On the real clock frames are paced.
    bool RunUntil(const std::function<bool()>& done, double maxGameSeconds);
    void RunFrames(int n);
    void RunFor(double gameSeconds);

    // ---- objects ----------------------------------------------------------
    GameObject* CreateObject(const std::string& name, Transform* parent = nullptr, bool rect = false);
    // Deferred to the end of the frame (or `delay` game seconds later).
    void Destroy(Object* obj, double delay = 0);
    void DestroyImmediate(Object* obj);
    void DontDestroyOnLoad(GameObject* go);
    // Active object by name, or by path "root/child/…".
    GameObject* Find(const std::string& name) const;
    std::vector<GameObject*> RootObjects() const;
    size_t ObjectCount() const;
    void SetFocus(bool focused);

    // ---- scenes and templates ---------------------------------------------
    void RegisterScene(const std::string& name, SceneBuilder builder);
    bool HasScene(const std::string& name) const;
    // Loads at the next frame boundary: every object not kept is destroyed,
    // then the scene is built. False (and a log line) for an unknown scene.
    bool LoadScene(const std::string& name);
    const std::string& activeScene() const;
    Multicast<const std::string&> sceneLoaded;

    void RegisterTemplate(const std::string& name, TemplateFactory factory);
    bool HasTemplate(const std::string& name) const;
    // An instance is named template name + "(Clone)"; null for an unknown name.
    GameObject* Instantiate(const std::string& name, Transform* parent = nullptr);
    GameObject* Instantiate(const std::string& name, const TemplateFactory& factory, Transform* parent = nullptr);

    // ---- tasks ------------------------------------------------------------
    TaskHandle StartTask(Task task, Component* owner = nullptr);
    void StopTask(const TaskHandle& handle);
    size_t TaskCount() const;

    // ---- threads and timers -----------------------------------------------
    // Runs `fn` on the main thread in the next frame's posted phase. Thread-safe.
    void Post(std::function<void()> fn);
    bool IsMainThread() const;
    // One-shot timers on the game clock, fired in the posted phase.
    int AddTimer(double delaySeconds, std::function<void()> fn);
    void CancelTimer(int id);

    // Bumped by every change of a transform's placement or parent, so caches of
    // world placement (the 2D colliders) can skip their work when nothing moved.
    uint64_t transformStamp() const { return transformStamp_; }
    uint64_t TouchTransforms() { return ++transformStamp_; }

    // ---- hooks ------------------------------------------------------------
    Multicast<> pointerPhase;  // input systems deliver pointer events here
    Multicast<> drawPhase;     // renderers draw here

    // ---- services ---------------------------------------------------------
    AppInfo& app() { return app_; }
    Preferences& preferences() { return preferences_; }
    Settings& settings();                                             // the class is in "vorn/core/settings.h"
    void AddRequestBackend(std::shared_ptr<RequestBackend> backend);  // newest first
    const std::vector<std::shared_ptr<RequestBackend>>& requestBackends() const;
    void SetEventSink(std::shared_ptr<EventSink> sink);
    EventSink* eventSink() const;

    // Per-engine state of a subsystem (its "statics"): created on first use,
    // destroyed with the engine, newest first, after every object.
    template <class T>
    VORN_HIDDEN T& State() {
        auto key = std::type_index(typeid(T));
        auto it = stateIndex_.find(key);
        if (it != stateIndex_.end()) return *static_cast<T*>(states_[it->second].ptr);
        T* p = new T();
        states_.push_back({p, &DeleteState<T>});
        stateIndex_[key] = states_.size() - 1;
        return *p;
    }

    // Used by GameObject and Transform.
    int RootIndexOf(const GameObject* go) const;
    void SetRootIndex(GameObject* go, int index);

private:
    friend class EngineCore;  // the private side reads and advances the clocks

    struct StateSlot {
        void* ptr;
        void (*destroy)(void*);
    };
    template <class T>
    VORN_HIDDEN static void DeleteState(void* p) {
        delete static_cast<T*>(p);
    }

    std::unique_ptr<EngineCore> core_;
    EngineOptions options_;
    double time_ = 0, delta_ = 0;
    std::atomic<double> timeAtomic_{0};
    int64_t frame_ = 0, physicsSteps_ = 0;
    FramePhase phase_ = FramePhase::Idle;
    std::shared_ptr<std::atomic<int>> realOps_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> announcedOps_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<ActivitySignal> activity_ = std::make_shared<ActivitySignal>();

    AppInfo app_;
    Preferences preferences_;

    uint64_t transformStamp_ = 0;
    std::vector<StateSlot> states_;
    std::unordered_map<std::type_index, size_t> stateIndex_;
};

// The shape the managers share: a static Instance that creates a hidden object
// carrying the component on first use. The component claims the slot in Awake;
// a second instance destroys its own object there.
template <class T>
class Singleton {
public:
    static T* Instance() {
        if (T* t = Existing()) return t;
        Engine& e = Engine::Current();
        GameObject* go = e.CreateObject(typeid(T).name());
        go->AddComponent<T>();
        return Existing();
    }
    static T* Existing() {
        Engine* e = Engine::CurrentOrNull();
        return e ? e->State<Slot>().ref.get() : nullptr;
    }
    static bool IsInited() { return Existing() != nullptr; }

protected:
    // Call from Awake. Names the object and keeps it across scene changes;
    // false when another instance exists (this object is then destroyed).
    static bool ClaimSingleton(T* self, const std::string& objectName, bool keepAcrossScenes = true) {
        Engine& e = self->engine();
        Slot& slot = e.State<Slot>();
        if (slot.ref && slot.ref.get() != self) {
            e.Destroy(self->gameObject());
            return false;
        }
        slot.ref = Ref<T>(self);
        self->gameObject()->SetName(objectName);
        if (keepAcrossScenes) e.DontDestroyOnLoad(self->gameObject());
        return true;
    }

private:
    struct Slot {
        Ref<T> ref;
    };
};

}  // namespace vorn
