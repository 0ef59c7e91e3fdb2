#pragma once
// The engine's private side: object tables, component lists, scenes and
// templates, the task scheduler with its queues, posted work and timers, and
// the services the engine holds. Only the library's own sources include this;
// it may change at any time and promises nothing to game modules.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/settings.h"

namespace vorn {

// The scheduler's record of a started task.
struct TaskState {
    Engine* engine = nullptr;
    Task::Handle handle;
    Component* owner = nullptr;
    std::weak_ptr<TaskState> parent;
    std::shared_ptr<TaskState> child;
    size_t slot = 0;  // index in EngineCore::live_
    WaitKind wait = WaitKind::None;
    uint64_t waitSeq = 0;
    int64_t suspendFrame = 0;
    std::function<bool()> pred;
    Waitable* waitable = nullptr;
    std::shared_ptr<Waitable> keepWaitable;
    bool running = false, done = false, stopped = false;
};

class EngineCore {
public:
    explicit EngineCore(Engine& engine) : e(engine) {}

    static EngineCore& Of(Engine& engine) { return *engine.core_; }
    static const EngineCore& Of(const Engine& engine) { return *engine.core_; }

    struct QueueEntry {
        std::shared_ptr<TaskState> task;
        uint64_t seq;
    };
    struct TimedEntry {
        double deadline;
        uint64_t order;
        std::shared_ptr<TaskState> task;
        uint64_t seq;
        bool operator>(const TimedEntry& o) const {
            return deadline != o.deadline ? deadline > o.deadline : order > o.order;
        }
    };
    struct PendingDestroy {
        std::shared_ptr<detail::ObjectToken> token;
        Object* obj;
        double due;
    };
    struct Timer {
        int id;
        double due;
        std::function<void()> fn;
    };

    // frames (engine.cpp)
    void Step();
    double AdvanceClock();
    void RunPosted();

    // objects (engine.cpp)
    GameObject* CreateObject(const std::string& name, Transform* parent, bool rect);
    void RegisterComponent(Component* c);
    void ActivateComponent(Component* c);  // awake/enable when it becomes active
    void DestroyImmediate(Object* obj);
    void DestroyObjectNow(GameObject* go);
    void DestroyComponentNow(Component* c);
    void ProcessDestroyQueue(bool all);
    void ProcessSceneLoad();
    void CompactLists();
    void SetFocus(bool focused);
    static void KeepAcrossScenes(GameObject* root) { root->keepAcrossScenes_ = true; }
    void Teardown();

    // tasks (scheduler.cpp)
    std::shared_ptr<TaskState> NewTask(Task::Handle h, Component* owner);
    void ResumeTask(const std::shared_ptr<TaskState>& s);
    uint64_t resumed_ = 0;  // task resumptions so far (a frame that resumed none found nothing new)
    void FinishTask(const std::shared_ptr<TaskState>& s);
    void StopTaskState(const std::shared_ptr<TaskState>& s, bool resumeParent);
    void ReleaseTask(const std::shared_ptr<TaskState>& s);
    void Enqueue(TaskState* s, WaitKind kind);
    void EnqueueTimed(TaskState* s, double seconds);
    std::shared_ptr<TaskState> LiveState(TaskState* raw);
    bool StartChild(Task child, TaskState* parent);
    void RunFrameQueue();
    void RunTimedQueue();
    void RunQueue(std::vector<QueueEntry>& q);

    Engine& e;
    Engine* previous_ = nullptr;  // the current engine before this one
    std::thread::id mainThread_;

    double physicsAccum_ = 0;
    bool inFrame_ = false;
    int64_t calendarStartMs_ = 0;
    int64_t realCalendarOffsetMs_ = 0;
    std::chrono::steady_clock::time_point lastFrameReal_;

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> roots_;
    std::vector<std::unique_ptr<Object>> graveyard_;
    std::vector<Component*> pendingStart_, updateList_, fixedList_, lateList_;
    std::vector<PendingDestroy> destroyQueue_;
    bool listsDirty_ = false;

    std::map<std::string, SceneBuilder> scenes_;
    std::map<std::string, TemplateFactory> templates_;
    std::string activeScene_, pendingScene_;

    std::vector<std::shared_ptr<TaskState>> live_;
    std::vector<QueueEntry> frameQueue_, endQueue_, physicsQueue_;
    std::vector<TimedEntry> timed_;  // min-heap on deadline
    uint64_t timedOrder_ = 0;

    std::mutex postMutex_;
    std::vector<std::function<void()>> posted_;
    bool postClosed_ = false;  // the engine is going: posts are kept but wake nobody
    std::vector<Timer> timers_;
    int nextTimerId_ = 1;

    Settings settings_;
    std::vector<std::shared_ptr<RequestBackend>> requestBackends_;
    std::shared_ptr<EventSink> eventSink_;
};

}  // namespace vorn
