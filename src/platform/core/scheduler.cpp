// The task scheduler of the engine: starting, waiting, resuming and stopping
// frame-stepped tasks.
#include <algorithm>

#include "platform/core/engine_core.h"
#include "vorn/core/log.h"

namespace vorn {

// Rethrows the current exception to learn its type and logs it. When this returns, the coroutine
// goes on to its final suspend point, so the exception does not reach the code that resumed the
// task.
void Task::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("Task ended by an exception: ") + e.what());
    } catch (...) {
        Log::Error("Task ended by an unknown exception");
    }
}

// The handle does not keep the state alive; a state that is already gone counts as not running.
bool TaskHandle::IsRunning() const {
    auto s = state_.lock();
    return s && !s->done && !s->stopped;
}

void TaskHandle::Stop() const {
    if (auto s = state_.lock())
        if (s->engine) EngineCore::Of(*s->engine).StopTaskState(s, true);
}

// Wraps a coroutine in a state that live_ keeps alive, and records its index there as `slot` so
// that ReleaseTask can remove it without a search. The promise gets a raw pointer back to the
// state; the owner's list holds weak references only.
std::shared_ptr<TaskState> EngineCore::NewTask(Task::Handle h, Component* owner) {
    auto s = std::make_shared<TaskState>();
    s->engine = &e;
    s->handle = h;
    s->owner = owner;
    h.promise().state = s.get();
    s->slot = live_.size();
    live_.push_back(s);
    if (owner) {
        auto& list = owner->tasks_;
        // With 32 entries at capacity 32, dropping 20 expired ones leaves 12, and the push needs
        // no new memory.
        if (list.size() > 16 && list.size() == list.capacity())  // drop finished entries before growing
            list.erase(std::remove_if(list.begin(), list.end(), [](auto& w) { return w.expired(); }), list.end());
        list.push_back(s);
    }
    return s;
}

// Runs the task at once up to its first wait, before returning, so the handle may already belong
// to a finished task. An invalid task gives an empty handle.
TaskHandle Engine::StartTask(Task task, Component* owner) {
    if (!task.Valid()) return {};
    auto s = core_->NewTask(task.Release(), owner);
    TaskHandle handle(s);
    core_->ResumeTask(s);
    return handle;
}

void Engine::StopTask(const TaskHandle& handle) {
    if (auto s = handle.Lock()) core_->StopTaskState(s, true);
}

size_t Engine::TaskCount() const { return core_->live_.size(); }

void EngineCore::ResumeTask(const std::shared_ptr<TaskState>& s) {
    if (s->done || s->stopped || !s->handle) return;
    ++resumed_;
    s->wait = WaitKind::None;
    // Makes queue entries from earlier waits stale: an entry that recorded 4 is skipped once the
    // counter is 5.
    ++s->waitSeq;
    // While this is set, ReleaseTask leaves the coroutine frame alone, because destroying a frame
    // that is executing is not allowed.
    s->running = true;
    s->handle.resume();
    s->running = false;
    // The task was stopped during its own step; now that it is suspended, this second release can
    // destroy the frame.
    if (s->stopped) {
        ReleaseTask(s);
        return;
    }
    if (s->handle.done()) FinishTask(s);
}

// May run twice for one task: during its step it only leaves live_ and drops what it waits on, and
// after the step the frame goes too.
void EngineCore::ReleaseTask(const std::shared_ptr<TaskState>& s) {
    if (s->handle && !s->running) {
        auto h = s->handle;
        // Cleared before destroy(), so a destructor that leads back here finds no handle to
        // destroy again.
        s->handle = {};
        h.destroy();  // runs the destructors of the task's locals
    }
    // Fills the gap with the last entry: removing slot 1 of 4 moves the entry of slot 3 there and
    // updates its index. Comparing the pointer as well guards against a slot left over from an
    // earlier removal.
    if (s->slot < live_.size() && live_[s->slot] == s) {
        if (s->slot + 1 != live_.size()) {
            live_[s->slot] = std::move(live_.back());
            live_[s->slot]->slot = s->slot;
        }
        live_.pop_back();
    }
    s->keepWaitable.reset();
    s->pred = nullptr;
}

void EngineCore::FinishTask(const std::shared_ptr<TaskState>& s) {
    // Set before the release, so code run by the destructors of the task's locals already sees the
    // task as finished.
    s->done = true;
    std::shared_ptr<TaskState> parent = s->parent.lock();
    ReleaseTask(s);
    if (parent && !parent->stopped && !parent->done && parent->child == s) {
        parent->child.reset();
        // A running parent is still inside StartChild, which sees that the child is done and lets
        // it go on; resuming it here would re-enter a coroutine that has not finished suspending.
        if (!parent->running) ResumeTask(parent);
    }
}

// Stops a task together with the chain of children it waits on. With resumeParent, a parent
// waiting on it goes on as if the child had finished; without it, that parent stays suspended.
void EngineCore::StopTaskState(const std::shared_ptr<TaskState>& s, bool resumeParent) {
    if (s->done || s->stopped) return;
    // stop the chain it waits on, innermost last
    std::shared_ptr<TaskState> cur = s;
    while (cur) {
        cur->stopped = true;
        // Taken out before the release, so the next link of the chain is held while this one is
        // torn down.
        std::shared_ptr<TaskState> next = std::move(cur->child);
        cur->child.reset();
        ReleaseTask(cur);
        cur = next;
        if (cur && (cur->done || cur->stopped)) break;
    }
    if (!resumeParent) return;
    std::shared_ptr<TaskState> parent = s->parent.lock();
    if (parent && !parent->stopped && !parent->done && parent->wait == WaitKind::Child) {
        parent->child.reset();
        if (!parent->running) ResumeTask(parent);
    }
}

// The result is that of await_suspend: true leaves the parent suspended, false lets it go on at
// once. The child takes over the parent's owner.
bool EngineCore::StartChild(Task child, TaskState* parentRaw) {
    std::shared_ptr<TaskState> parent = LiveState(parentRaw);
    if (!parent) return true;  // stopped: it will be released when it suspends
    auto c = NewTask(child.Release(), parent->owner);
    c->parent = parent;
    // The link and the wait kind are set before the child first runs, so stopping the parent
    // during that step reaches the child too.
    parent->child = c;
    parent->wait = WaitKind::Child;
    ++parent->waitSeq;
    ResumeTask(c);
    if (parent->stopped) return true;  // stopped meanwhile: it ends at this wait
    // A child that ended in its first step costs no frame: the parent continues in the same call.
    if (c->done || c->stopped) {
        parent->child.reset();
        parent->wait = WaitKind::None;
        return false;  // the caller goes on at once
    }
    return true;
}

bool Task::ChildAwaiter::await_suspend(Handle parent) {
    TaskState* s = parent.promise().state;
    return EngineCore::Of(*s->engine).StartChild(std::move(child), s);
}

// A task stopped while it ran is no longer among the live ones: it waits for
// nothing and is released as soon as its resume returns.
std::shared_ptr<TaskState> EngineCore::LiveState(TaskState* raw) {
    // `slot` may be out of date after a removal and now name another task, so the pointer itself
    // is compared.
    if (raw->stopped || raw->slot >= live_.size() || live_[raw->slot].get() != raw) return nullptr;
    return live_[raw->slot];
}

void EngineCore::Enqueue(TaskState* raw, WaitKind kind) {
    std::shared_ptr<TaskState> s = LiveState(raw);
    if (!s) return;
    s->wait = kind;
    // The entry below copies this new number and is therefore valid for this one wait only.
    ++s->waitSeq;
    // Lets RunFrameQueue hold the task back until a later frame.
    s->suspendFrame = e.frame_;
    QueueEntry entry{s, s->waitSeq};
    switch (kind) {
        case WaitKind::EndOfFrame:
            endQueue_.push_back(std::move(entry));
            break;
        case WaitKind::PhysicsStep:
            physicsQueue_.push_back(std::move(entry));
            break;
        default:
            frameQueue_.push_back(std::move(entry));
            break;
    }
}

void EngineCore::EnqueueTimed(TaskState* raw, double seconds) {
    std::shared_ptr<TaskState> s = LiveState(raw);
    if (!s) return;
    s->wait = WaitKind::Seconds;
    ++s->waitSeq;
    s->suspendFrame = e.frame_;
    // The deadline is absolute: waiting 0.5 at time 2.0 stores 2.5. The heap keeps the earliest
    // deadline in front.
    timed_.push_back({e.time_ + seconds, timedOrder_++, s, s->waitSeq});
    std::push_heap(timed_.begin(), timed_.end(), std::greater<>());
}

void Task::promise_type::SuspendOn(WaitKind kind) { EngineCore::Of(*state->engine).Enqueue(state, kind); }

void Task::promise_type::SuspendSeconds(double seconds) { EngineCore::Of(*state->engine).EnqueueTimed(state, seconds); }

void Task::promise_type::SuspendCondition(std::function<bool()> pred) {
    if (state->stopped) return;
    // Stored before queueing, since RunFrameQueue calls it to decide whether the task may go on.
    state->pred = std::move(pred);
    EngineCore::Of(*state->engine).Enqueue(state, WaitKind::Condition);
}

void Task::promise_type::SuspendWaitable(Waitable* w, std::shared_ptr<Waitable> keep) {
    if (state->stopped) return;
    state->waitable = w;
    // Shares ownership of the waitable until the wait ends or the task is released.
    state->keepWaitable = std::move(keep);
    EngineCore::Of(*state->engine).Enqueue(state, WaitKind::Waitable);
}

// Resumes every valid entry of a queue that was there when the pass began.
void EngineCore::RunQueue(std::vector<QueueEntry>& q) {
    if (q.empty()) return;
    // Taken out first, so tasks that queue themselves again while resumed land in the emptied q
    // and wait for the next pass.
    std::vector<QueueEntry> batch = std::move(q);
    q.clear();
    for (auto& entry : batch) {
        auto& s = entry.task;
        if (s->stopped || s->done || s->waitSeq != entry.seq) continue;
        ResumeTask(s);
    }
}

// Next-frame, condition and waitable waits: each is looked at once per frame,
// from the frame after the one in which it began.
void EngineCore::RunFrameQueue() {
    if (frameQueue_.empty()) return;
    std::vector<QueueEntry> batch = std::move(frameQueue_);
    frameQueue_.clear();
    std::vector<QueueEntry> keep;
    for (auto& entry : batch) {
        auto s = entry.task;
        if (s->stopped || s->done || s->waitSeq != entry.seq) continue;
        // A wait begun in frame 7 is first looked at when the frame counter reaches 8.
        if (s->suspendFrame >= e.frame_) {
            keep.push_back(std::move(entry));
            continue;
        }
        bool ready = true;
        try {
            if (s->wait == WaitKind::Condition)
                ready = s->pred();
            else if (s->wait == WaitKind::Waitable)
                ready = !s->waitable || !s->waitable->KeepWaiting();
        } catch (const std::exception& ex) {
            Log::Error(std::string("Task ended by an exception: ") + ex.what());
            // An exception from the condition or waitable ends this task, and a parent waiting on
            // it goes on.
            StopTaskState(s, true);
            continue;
        }
        if (!ready) {
            keep.push_back(std::move(entry));
            continue;
        }
        // Cleared before the resume, because the task may set up its next wait during it and
        // clearing afterwards would wipe that one.
        s->pred = nullptr;
        s->keepWaitable.reset();
        s->waitable = nullptr;
        ResumeTask(s);
    }
    // entries that keep waiting go before the ones queued during this pass
    keep.insert(keep.end(), std::make_move_iterator(frameQueue_.begin()), std::make_move_iterator(frameQueue_.end()));
    frameQueue_ = std::move(keep);
}

void EngineCore::RunTimedQueue() {
    std::vector<TimedEntry> notYet;
    // The small tolerance keeps rounding in the summed times from delaying a task by a frame.
    while (!timed_.empty() && timed_.front().deadline <= e.time_ + 1e-9) {
        std::pop_heap(timed_.begin(), timed_.end(), std::greater<>());
        TimedEntry entry = std::move(timed_.back());
        timed_.pop_back();
        auto& s = entry.task;
        if (s->stopped || s->done || s->waitSeq != entry.seq) continue;
        if (s->suspendFrame >= e.frame_) {  // began this frame: not before the next
            // Set aside until the loop ends: a zero-second wait pushed back now would come to the
            // front again and the loop would not finish.
            notYet.push_back(std::move(entry));
            continue;
        }
        ResumeTask(s);
    }
    for (auto& entry : notYet) {
        timed_.push_back(std::move(entry));
        std::push_heap(timed_.begin(), timed_.end(), std::greater<>());
    }
}

}  // namespace vorn
