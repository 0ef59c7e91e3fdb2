/*
 * Holds analytics events back until the service says its dependencies are available, then replays
 * them in order and from there on passes new ones straight through. An early event is queued and
 * asks for the manager's instance; Start sends the dependency check, whose answer is posted from
 * the service's thread to OnDependencies on the main thread. The queue and the flags live in the
 * engine's state, so each engine has its own. If the dependencies fail, events go on being queued
 * and are not delivered.
 */
#include "vorn/sdk/analytics_manager.h"

#include "vorn/core/log.h"
#include "vorn/services/crash_reporter.h"

namespace vorn {

// The statics of the manager, per engine. `handle` lets the service's thread
// hand its answer to the main thread while the engine lives.
struct AnalyticsManager::Statics {
    // The mutex guards `engine`, which is null before Start and again once the statics are
    // destroyed.
    struct Handle {
        std::mutex mutex;
        Engine* engine = nullptr;
    };
    std::vector<eventStruct> eventList;
    bool analyticsInitialized = false;
    bool started = false, flushing = false;
    std::shared_ptr<AnalyticsService> service;
    std::shared_ptr<Handle> handle = std::make_shared<Handle>();
    // Held while the service's answer is awaited, so the virtual clock follows real time.
    std::unique_ptr<Engine::RealOperation> waiting;
    ~Statics() {
        // Waits for a hand-over in progress on the service's thread; one that comes later finds no
        // engine and drops its answer.
        std::lock_guard<std::mutex> lock(handle->mutex);
        handle->engine = nullptr;
    }
};

AnalyticsManager::Statics* AnalyticsManager::StaticsOrNull() {
    Engine* e = Engine::CurrentOrNull();
    return e ? &e->State<Statics>() : nullptr;
}

bool AnalyticsManager::analyticsInitialized() {
    Statics* st = StaticsOrNull();
    return st && st->analyticsInitialized;
}

const std::vector<AnalyticsManager::eventStruct>& AnalyticsManager::eventList() {
    // Gives callers a valid reference to return even when there is no engine.
    static const std::vector<eventStruct> none;
    Statics* st = StaticsOrNull();
    return st ? st->eventList : none;
}

void AnalyticsManager::SendEvent(const std::string& eventName, const StringMap& param, bool isSDK) {
    // Copies the map, so the caller may change or drop its own while the event is queued.
    SendShared(eventName, std::make_shared<StringMap>(param), isSDK);
}

// The map is shared and not copied: a change made to it before the flush shows up in the delivered
// event.
void AnalyticsManager::SendShared(const std::string& eventName, std::shared_ptr<StringMap> param, bool isSDK) {
    Statics* st = StaticsOrNull();
    if (!st) return;
    // While the flush runs, a new event goes behind the queued ones.
    if (!st->analyticsInitialized || st->flushing) {
        st->eventList.push_back({eventName, std::move(param), isSDK});
        // Needed only until Start has run, which sets `started` for good, whatever the service
        // answers.
        if (!st->started) Instance();
        return;
    }
    Deliver(*st, eventName, param.get());
}

// Picks the service call by the number of parameters: the name alone for none, a single pair for
// one, a list for more. The log line gets them all: "win" with level 3 and mode hard gives
// "Event:win (level:3) (mode:hard)".
void AnalyticsManager::Deliver(Statics& st, const std::string& eventName, const StringMap* param) {
    std::string line = "Event:" + eventName;
    AnalyticsService& service = *st.service;
    if (param && !param->empty()) {
        if (param->size() == 1) {
            auto& [k, v] = *param->begin();
            service.LogEvent(eventName, k, v);
            line += " (" + k + ":" + v + ")";
        } else {
            AnalyticsService::Params pairs;
            for (auto& [k, v] : *param) {
                pairs.emplace_back(k, v);
                line += " (" + k + ":" + v + ")";
            }
            service.LogEvent(eventName, pairs);
        }
    } else {
        service.LogEvent(eventName);
    }
    Log::Debug("[AnalyticsManager] " + line);
}

// Unlike events, properties are not queued: before initialisation the call is only logged.
void AnalyticsManager::SetUserProperty(const std::string& name, const std::string& property) {
    Statics* st = StaticsOrNull();
    if (st && st->analyticsInitialized) st->service->SetUserProperty(name, property);
    Log::Debug("[AnalyticsManager] SetUserProperty " + name + " = " + property);
}

void AnalyticsManager::Start() {
    Statics& st = engine().State<Statics>();
    if (st.started) return;
    st.started = true;
    Log::Info("AnalyticsManager Start");
    st.service = CurrentAnalyticsService(engine());
    {
        std::lock_guard<std::mutex> lock(st.handle->mutex);
        // Set before the check is sent, as the answer may come at once and is dropped when no
        // engine is set.
        st.handle->engine = &engine();
    }
    st.waiting = engine().BeginRealOperation();
    std::weak_ptr<Statics::Handle> weak = st.handle;
    // The answer comes on the service's thread: only the hand-over happens there.
    st.service->CheckAndFixDependencies([weak](DependencyStatus status) {
        auto h = weak.lock();
        if (!h) return;
        std::lock_guard<std::mutex> lock(h->mutex);
        if (!h->engine) return;
        Engine* e = h->engine;
        // Posted with the lock still held, so the statics' destructor cannot finish between the
        // test and the post.
        e->Post([e, status] { OnDependencies(*e, status); });
    });
}

void AnalyticsManager::OnDependencies(Engine& engine, DependencyStatus status) {
    Statics& st = engine.State<Statics>();
    // Released first, so a failed check also ends the wait.
    st.waiting.reset();
    if (status != DependencyStatus::Available) {
        Log::Error(std::string("AnalyticsManager: could not resolve all analytics dependencies: ") +
                   DependencyStatusName(status));
        return;
    }
    Log::Info("AnalyticsManager: analytics dependencies resolved");
    st.service->SetAnalyticsCollectionEnabled(true);
    st.analyticsInitialized = true;
    st.service->SetReportUncaughtExceptionsAsFatal(true);
    CurrentCrashReporter(engine)->SetReportUncaughtExceptionsAsFatal(true);
    // From here SendShared queues again, which keeps an event sent during the replay behind the
    // older ones.
    st.flushing = true;
    st.service->BeginBatch();
    size_t next = 0;
    while (next < st.eventList.size()) {  // events sent during the flush are appended behind
        // Moved out before delivery: an event sent meanwhile may make the vector reallocate, which
        // would leave a reference into it dangling. The index stays valid for the same reason.
        eventStruct ev = std::move(st.eventList[next++]);
        Deliver(st, ev.eventName, ev.param.get());
    }
    st.eventList.clear();
    st.service->EndBatch();
    st.flushing = false;
}

}  // namespace vorn
