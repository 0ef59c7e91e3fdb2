#pragma once
// Frame-stepped tasks on C++20 coroutines.
//
//   Task Blink(Image* img) {
//       while (true) { img->enabled = !img->enabled; co_await WaitSeconds{0.5}; }
//   }
//   component->StartTask(Blink(img));
//
// A task runs at once until its first wait. Waits: NextFrame, EndOfFrame,
// NextPhysicsStep, WaitSeconds (game time), WaitUntil / WaitWhile (a condition
// checked once per frame), any Waitable (polled once per frame) and another
// Task (the caller resumes when it ends). Stopping a task stops what it waits
// on, down to the innermost. A task that throws ends alone; the error is logged.
//
// With GCC 12, a lambda written inside a co_await expression (for example
// `co_await WaitUntil{[p] { … }}` or a callback argument of an awaited task) is
// destroyed twice. Give such lambdas a name first:
//   WaitUntil ready{[p] { return p->done; }};
//   co_await ready;
#include <coroutine>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "vorn/core/export.h"

namespace vorn {

class Engine;
class Component;
struct TaskState;  // the scheduler's record of a started task (private to the library)

// Something a task can wait for: polled once per frame until KeepWaiting() is false.
class VORN_API Waitable {
public:
    virtual ~Waitable() = default;
    virtual bool KeepWaiting() = 0;
};

enum class WaitKind { None, NextFrame, EndOfFrame, PhysicsStep, Seconds, Condition, Waitable, Child };

class VORN_API Task {
public:
    struct VORN_API promise_type {
        TaskState* state = nullptr;
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        // Where the waits below hand the suspended task to its engine's scheduler.
        void SuspendOn(WaitKind kind);
        void SuspendSeconds(double seconds);
        void SuspendCondition(std::function<bool()> pred);
        void SuspendWaitable(Waitable* w, std::shared_ptr<Waitable> keep);
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : handle_(h) {}
    Task(Task&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = o.handle_;
            o.handle_ = {};
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (handle_) handle_.destroy();
    }
    bool Valid() const { return static_cast<bool>(handle_); }
    Handle Release() {
        Handle h = handle_;
        handle_ = {};
        return h;
    }

    // Awaiting a task from another task runs it as a child: the caller resumes when it ends.
    struct ChildAwaiter;
    inline ChildAwaiter operator co_await() &&;

private:
    Handle handle_;
};

struct VORN_API Task::ChildAwaiter {
    Task child;
    bool await_ready() const noexcept { return !child.Valid(); }
    bool await_suspend(Handle parent);
    void await_resume() const noexcept {}
};
inline Task::ChildAwaiter Task::operator co_await() && { return ChildAwaiter{std::move(*this)}; }

// A weak handle to a started task.
class VORN_API TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::weak_ptr<TaskState> s) : state_(std::move(s)) {}
    // True while the task has neither ended nor been stopped.
    bool IsRunning() const;
    void Stop() const;
    std::shared_ptr<TaskState> Lock() const { return state_.lock(); }
    bool operator==(const TaskHandle& o) const {
        return !state_.owner_before(o.state_) && !o.state_.owner_before(state_);
    }
    explicit operator bool() const { return IsRunning(); }

private:
    std::weak_ptr<TaskState> state_;
};

struct VORN_API NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const { h.promise().SuspendOn(WaitKind::NextFrame); }
    void await_resume() const noexcept {}
};

struct VORN_API EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const { h.promise().SuspendOn(WaitKind::EndOfFrame); }
    void await_resume() const noexcept {}
};

struct VORN_API NextPhysicsStep {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const { h.promise().SuspendOn(WaitKind::PhysicsStep); }
    void await_resume() const noexcept {}
};

// Seconds of game time; resumes on the first frame at or past the deadline.
struct VORN_API WaitSeconds {
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const { h.promise().SuspendSeconds(seconds); }
    void await_resume() const noexcept {}
};

// Resumes on the first later frame where the condition holds.
struct VORN_API WaitUntil {
    std::function<bool()> pred;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) { h.promise().SuspendCondition(std::move(pred)); }
    void await_resume() const noexcept {}
};

struct VORN_API WaitWhile {
    std::function<bool()> pred;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) {
        auto p = std::move(pred);
        h.promise().SuspendCondition([p = std::move(p)] { return !p(); });
    }
    void await_resume() const noexcept {}
};

// co_await on a Waitable reference (the caller keeps it alive) or shared pointer.
struct VORN_API WaitFor {
    Waitable* target;
    std::shared_ptr<Waitable> keep;
    explicit WaitFor(Waitable& w) : target(&w) {}
    explicit WaitFor(std::shared_ptr<Waitable> w) : target(w.get()), keep(std::move(w)) {}
    bool await_ready() const { return !target || !target->KeepWaiting(); }
    void await_suspend(Task::Handle h) { h.promise().SuspendWaitable(target, std::move(keep)); }
    void await_resume() const noexcept {}
};

inline WaitFor operator co_await(Waitable& w) { return WaitFor(w); }
template <class T>
requires std::is_base_of_v<Waitable, T> WaitFor operator co_await(const std::shared_ptr<T>& w) {
    return WaitFor(std::static_pointer_cast<Waitable>(w));
}

}  // namespace vorn
