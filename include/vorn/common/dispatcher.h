#pragma once
// The main-thread dispatcher shared by `Loom` and `OtherThread`: any thread
// hands actions to the engine's main thread (next frame, or after a delay on
// the game clock) and worker actions run on a small pool, at most
// `maxThreads` (8) admitted at once.
//
// Each frame the dispatcher's component runs, in queue order, the actions
// queued before the frame began, then the delayed items that are due. An
// action that throws ends that frame's run: the rest of its batch is dropped
// (and when it was an immediate action, the delayed items wait for the next
// frame).
//
// The queues belong to the class's per-engine state rather than to the scene
// object, so work queued while the object is gone (its scene was unloaded) is
// kept, and the next queuing call brings up a new object that runs it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/log.h"

namespace vorn {

// An action that becomes due at `time` (game-clock seconds).
struct DelayedQueueItem {
    double time = 0;
    std::function<void()> action;
};

namespace detail {

// Runs work items on a process-wide pool of threads (a thread is added
// whenever every thread is busy; admission is the dispatcher's business).
void RunOnWorkerPool(std::function<void()> work);

// The queues and counters of one dispatcher class in one engine, shared with
// the threads that queue work.
struct DispatcherQueues {
    std::mutex actionsLock;                                        // guards `pending`
    std::vector<std::function<void()>> pending, current;           // _actions / _currentActions
    std::mutex delayedLock;                                        // guards `pendingDelayed`
    std::vector<DelayedQueueItem> pendingDelayed, currentDelayed;  // _delayed / _currentDelayed
    std::atomic<int32_t> numThreads{0};
    std::atomic<int32_t> maxThreads{8};
    std::atomic<bool> hasInstance{false};

    // Thread-safe access to the engine (null once it is gone).
    bool PostToMain(std::function<void()> fn);
    bool ClockNow(double& out);
    std::unique_ptr<Engine::RealOperation> BeginRealOperation();
    bool HasQueuedWork();

    std::mutex engineLock;
    Engine* engine = nullptr;
};

// Where a queuing call made on this thread goes.
struct DispatchContext {
    std::shared_ptr<DispatcherQueues> queues;
    Engine* mainEngine = nullptr;  // set when the caller is the engine's main thread
};

// Registry of live queues by class and engine, readable from any thread.
void RegisterQueues(const void* cls, const Engine* engine, const std::shared_ptr<DispatcherQueues>& q);
void UnregisterQueues(const void* cls, const Engine* engine);
// For a caller that is not on a main thread: the queues of the engine whose
// worker it is, else those of the newest engine. `isMain` tells whether this
// thread is (or may be, before any registration) a main thread.
std::shared_ptr<DispatcherQueues> FindQueuesOffMain(const void* cls, bool& isMain);
// The engine of the dispatcher worker running on this thread, if any.
const Engine*& WorkerEngine();

template <class D>
class MainThreadDispatcher : public Component {
public:
    // Creates the scene object on first use, on the main thread of a running engine.
    static void Initialize() {
        Engine* e = Engine::CurrentOrNull();
        if (!e || !OnMainThread()) return;
        Statics& st = StaticsOf(*e);
        if (st.initialized) return;
        st.initialized = true;
        GameObject* go = e->CreateObject(D::kObjectName);
        go->template AddComponent<D>();
    }

    static void QueueOnMainThread(std::function<void()> action) { QueueOnMainThread(std::move(action), 0.0f); }

    // Delay 0 runs on the next frame; any other delay on the first frame whose
    // game clock has reached now + delay (a negative one: the next frame).
    static void QueueOnMainThread(std::function<void()> action, float delay) {
        if (!action) return;
        DispatchContext ctx = Resolve();
        if (!ctx.queues) {
            Log::Error(std::string(D::kObjectName) + ": no running engine; the action is dropped");
            return;
        }
        DispatcherQueues& q = *ctx.queues;
        if (delay != 0) {
            double now = 0;
            if (ctx.mainEngine)
                now = ctx.mainEngine->time();
            else if (!q.ClockNow(now))
                return;  // the engine is gone
            std::lock_guard<std::mutex> lock(q.delayedLock);
            q.pendingDelayed.push_back({now + delay, std::move(action)});
        } else {
            std::lock_guard<std::mutex> lock(q.actionsLock);
            q.pending.push_back(std::move(action));
        }
        if (ctx.mainEngine)
            EnsureInstance(*ctx.mainEngine);
        else if (!q.hasInstance.load())
            PostRevive(ctx.queues);
    }

    // Runs `action` on a worker; blocks the caller while `maxThreads` actions
    // are admitted. The returned thread handle is always empty.
    static std::thread* RunAsync(std::function<void()> action) {
        Initialize();
        DispatchContext ctx = Resolve();
        if (!ctx.queues) {
            Log::Error(std::string(D::kObjectName) + ": no running engine; the worker action is dropped");
            return nullptr;
        }
        std::shared_ptr<DispatcherQueues> q = ctx.queues;
        while (q->numThreads.load() >= q->maxThreads.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        q->numThreads.fetch_add(1);
        std::shared_ptr<Engine::RealOperation> op =
            ctx.mainEngine ? std::shared_ptr<Engine::RealOperation>(ctx.mainEngine->BeginRealOperation())
                           : std::shared_ptr<Engine::RealOperation>(q->BeginRealOperation());
        const Engine* key = ctx.mainEngine ? ctx.mainEngine : WorkerEngine();
        RunOnWorkerPool([q, op, key, action = std::move(action)]() mutable {
            WorkerEngine() = key;
            RunAction(*q, std::move(action), std::move(op));
            WorkerEngine() = nullptr;
        });
        return nullptr;
    }

    // The stored instance (after Initialize); null once its object is gone.
    static D* Instance() {
        Initialize();
        Engine* e = Engine::CurrentOrNull();
        if (!e || !OnMainThread()) return nullptr;
        return StaticsOf(*e).instance.get();
    }
    static bool Initialized() {
        Engine* e = Engine::CurrentOrNull();
        return e && StaticsOf(*e).initialized;
    }
    static int32_t MaxThreads() { return QueuesOfCurrent()->maxThreads.load(); }
    static void SetMaxThreads(int32_t n) { QueuesOfCurrent()->maxThreads.store(n); }
    static int32_t NumThreads() { return QueuesOfCurrent()->numThreads.load(); }

protected:
    void Awake() override {
        Statics& st = StaticsOf(engine());
        st.instance = Ref<D>(static_cast<D*>(this));
        st.initialized = true;
        st.queues->hasInstance.store(true);
    }

    void OnDisable() override {
        Statics& st = StaticsOf(engine());
        if (st.instance.get() != this) return;
        st.instance.reset();
        st.queues->hasInstance.store(false);
        // Work queued by now (or by a worker that saw the instance a moment ago) is not lost.
        if (st.queues->HasQueuedWork()) PostRevive(st.queues);
    }

    void Update() override {
        Statics& st = StaticsOf(engine());
        if (st.instance.get() != this) return;
        DispatcherQueues& q = *st.queues;
        {
            std::lock_guard<std::mutex> lock(q.actionsLock);
            q.current.clear();
            q.current.swap(q.pending);
        }
        if (!RunBatch(q.current)) return;
        double now = engine().time();
        {
            std::lock_guard<std::mutex> lock(q.delayedLock);
            q.currentDelayed.clear();
            // Due items leave the pending list in queue order; equal items (same
            // action, same time) are due together, so both run once.
            size_t keep = 0;
            for (size_t i = 0; i < q.pendingDelayed.size(); ++i) {
                if (q.pendingDelayed[i].time <= now)
                    q.currentDelayed.push_back(std::move(q.pendingDelayed[i]));
                else {
                    if (keep != i) q.pendingDelayed[keep] = std::move(q.pendingDelayed[i]);
                    ++keep;
                }
            }
            q.pendingDelayed.resize(keep);
        }
        std::vector<std::function<void()>> actions;
        actions.reserve(q.currentDelayed.size());
        for (auto& item : q.currentDelayed) actions.push_back(std::move(item.action));
        RunBatch(actions);
    }

private:
    struct Statics {
        Ref<D> instance;
        bool initialized = false;
        std::shared_ptr<DispatcherQueues> queues = std::make_shared<DispatcherQueues>();
        const Engine* bound = nullptr;
        ~Statics() {
            {
                std::lock_guard<std::mutex> lock(queues->engineLock);
                queues->engine = nullptr;
            }
            if (bound) UnregisterQueues(ClassKey(), bound);
        }
    };

    static const void* ClassKey() {
        static const char key = 0;
        return &key;
    }

    static Statics& StaticsOf(Engine& e) {
        Statics& st = e.State<Statics>();
        if (!st.bound) {
            st.bound = &e;
            {
                std::lock_guard<std::mutex> lock(st.queues->engineLock);
                st.queues->engine = &e;
            }
            RegisterQueues(ClassKey(), &e, st.queues);
        }
        return st;
    }

    static bool OnMainThread() {
        bool isMain = false;
        FindQueuesOffMain(ClassKey(), isMain);
        return isMain;
    }

    static DispatchContext Resolve() {
        DispatchContext ctx;
        bool isMain = false;
        ctx.queues = FindQueuesOffMain(ClassKey(), isMain);
        if (!isMain) return ctx;
        Engine* e = Engine::CurrentOrNull();
        if (!e) return ctx;
        ctx.queues = StaticsOf(*e).queues;
        ctx.mainEngine = e;
        return ctx;
    }

    static std::shared_ptr<DispatcherQueues> QueuesOfCurrent() {
        DispatchContext ctx = Resolve();
        if (ctx.queues) return ctx.queues;
        static auto none = std::make_shared<DispatcherQueues>();
        return none;
    }

    // Main thread: a live instance for the queues of `e` (a new object once the old one is gone).
    static void EnsureInstance(Engine& e) {
        Statics& st = StaticsOf(e);
        if (st.instance) return;
        if (!st.initialized) {
            Initialize();
            if (st.instance) return;
        }
        st.initialized = true;
        GameObject* go = e.CreateObject(D::kObjectName);
        go->template AddComponent<D>();
    }

    static void PostRevive(const std::shared_ptr<DispatcherQueues>& q) {
        std::weak_ptr<DispatcherQueues> weak = q;
        q->PostToMain([weak] {
            auto queues = weak.lock();
            if (!queues) return;
            Engine* e = nullptr;
            {
                std::lock_guard<std::mutex> lock(queues->engineLock);
                e = queues->engine;
            }
            if (e) EnsureInstance(*e);
        });
    }

    // Runs the actions in order; false when one threw (the rest are dropped).
    bool RunBatch(std::vector<std::function<void()>>& batch) {
        for (auto& a : batch) {
            try {
                a();
            } catch (const std::exception& ex) {
                Log::Error(std::string(D::kObjectName) + ": action failed: " + ex.what());
                batch.clear();
                return false;
            } catch (...) {
                Log::Error(std::string(D::kObjectName) + ": action failed");
                batch.clear();
                return false;
            }
        }
        batch.clear();
        return true;
    }

    // Worker side: exceptions are swallowed; the slot is freed either way.
    static void RunAction(DispatcherQueues& q, std::function<void()> action,
                          std::shared_ptr<Engine::RealOperation> op) {
        try {
            action();
        } catch (...) {
        }
        action = nullptr;
        q.numThreads.fetch_sub(1);
        op.reset();  // after the slot: while a slot is taken the game clock follows real time
    }
};

}  // namespace detail
}  // namespace vorn
