/*
 * Supplies what dispatchers need away from the main thread: a growing pool of worker threads,
 * calls into an engine that may already be gone, and a registry for finding a dispatcher's queues.
 * Queues are registered per class and engine from the engine's main thread. A worker finds them
 * again through the engine noted in its thread-local slot, and PostToMain then hands work back.
 * The registry has its own mutex, and the engine pointer is read under engineLock.
 */
#include "vorn/common/dispatcher.h"

#include <condition_variable>
#include <deque>

namespace vorn::detail {

namespace {

// Threads are detached and never exit, and their number has no upper limit. Work must not throw,
// since an exception leaving a thread ends the process.
class WorkerPool {
public:
    void Run(std::function<void()> work) {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(work));
        // idle_ drops only once a woken thread holds the lock again, so the queue length is
        // compared with it instead of testing for zero. With one idle thread, a first job notifies
        // it (1 > 1 is false); a second job queued before it wakes starts a new thread (2 > 1).
        if (queue_.size() > idle_)
            std::thread([this] { Loop(); }).detach();
        else
            ready_.notify_one();
    }

private:
    void Loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            while (queue_.empty()) {
                ++idle_;
                ready_.wait(lock);
                --idle_;
            }
            std::function<void()> work = std::move(queue_.front());
            queue_.pop_front();
            // Work runs unlocked so that it can call Run itself without deadlocking.
            lock.unlock();
            work();
            // Captured objects are destroyed here, before relocking, because their destructors may
            // queue work too.
            work = nullptr;
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    size_t idle_ = 0;
};

struct Entry {
    const void* cls;
    const Engine* engine;
    std::thread::id mainThread;
    // Weak, so the registry does not keep queues alive after their owner drops them.
    std::weak_ptr<DispatcherQueues> queues;
};

std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}
std::vector<Entry>& Registry() {
    static std::vector<Entry> entries;
    return entries;
}

}  // namespace

void RunOnWorkerPool(std::function<void()> work) {
    // Never destroyed: its threads outlive every engine and wait on it until the process ends.
    static WorkerPool* pool = new WorkerPool();
    pool->Run(std::move(work));
}

// Returns a reference so the slot can be set. Pool threads are reused, so a value left here is
// still present for the next job on that thread.
const Engine*& WorkerEngine() {
    thread_local const Engine* engine = nullptr;
    return engine;
}

bool DispatcherQueues::PostToMain(std::function<void()> fn) {
    // Held across the call, so the engine cannot vanish between the test and Post as long as
    // whoever clears the pointer takes this lock too.
    std::lock_guard<std::mutex> lock(engineLock);
    if (!engine) return false;
    engine->Post(std::move(fn));
    return true;
}

bool DispatcherQueues::ClockNow(double& out) {
    std::lock_guard<std::mutex> lock(engineLock);
    if (!engine) return false;
    out = engine->TimeThreadSafe();
    return true;
}

std::unique_ptr<Engine::RealOperation> DispatcherQueues::BeginRealOperation() {
    std::lock_guard<std::mutex> lock(engineLock);
    return engine ? engine->BeginRealOperation() : nullptr;
}

// The two locks are taken in turn, never together, so the answer is not one atomic view of both
// queues.
bool DispatcherQueues::HasQueuedWork() {
    {
        std::lock_guard<std::mutex> lock(actionsLock);
        if (!pending.empty()) return true;
    }
    std::lock_guard<std::mutex> lock(delayedLock);
    return !pendingDelayed.empty();
}

void RegisterQueues(const void* cls, const Engine* engine, const std::shared_ptr<DispatcherQueues>& q) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    // Records the calling thread as the engine's main thread, so this must run there.
    Registry().push_back({cls, engine, std::this_thread::get_id(), q});
}

void UnregisterQueues(const void* cls, const Engine* engine) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto& r = Registry();
    for (auto it = r.begin(); it != r.end(); ++it)
        if (it->cls == cls && it->engine == engine) {
            r.erase(it);
            return;
        }
}

// A worker with a noted engine gets only that engine's queues. A main thread gets null with isMain
// set, whichever class its entry belongs to. Other threads get the newest registration of cls,
// which is null if those queues have expired.
std::shared_ptr<DispatcherQueues> FindQueuesOffMain(const void* cls, bool& isMain) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto& r = Registry();
    const Engine* worker = WorkerEngine();
    isMain = false;
    if (worker) {
        for (auto& e : r)
            if (e.cls == cls && e.engine == worker) return e.queues.lock();
        return nullptr;
    }
    // Before any registration the caller is taken to be a main thread: the first
    // use of a dispatcher happens there.
    isMain = r.empty();
    for (auto& e : r)
        if (e.mainThread == std::this_thread::get_id()) isMain = true;
    if (isMain) return nullptr;
    for (auto it = r.rbegin(); it != r.rend(); ++it)
        if (it->cls == cls) return it->queues.lock();
    return nullptr;
}

}  // namespace vorn::detail
