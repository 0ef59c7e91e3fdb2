#include "vorn/core/engine.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <locale>
#include <mutex>

#include "platform/core/engine_core.h"
#include "vorn/core/log.h"

namespace vorn {

namespace {
Engine* g_current = nullptr;

int64_t RealNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
}  // namespace

// ---------------------------------------------------------------------------
// construction

Engine::Engine(EngineOptions options) : core_(std::make_unique<EngineCore>(*this)), options_(options) {
    // Numbers the shell formats use "." and no grouping whatever the user's locale.
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());
    core_->previous_ = g_current;
    g_current = this;
    core_->mainThread_ = std::this_thread::get_id();
    core_->calendarStartMs_ = options_.calendarStartMs >= 0 ? options_.calendarStartMs : RealNowMs();
    core_->lastFrameReal_ = std::chrono::steady_clock::now();
}

Engine::~Engine() {
    // Other threads may still post (a service's thread until its owner joins
    // it): from here on a post wakes nobody, so the activity signal can go.
    {
        std::lock_guard<std::mutex> lock(core_->postMutex_);
        core_->postClosed_ = true;
    }
    // Objects and tasks first (their destruction calls may still use subsystem
    // state), then the states, newest first.
    core_->Teardown();
    for (auto it = states_.rbegin(); it != states_.rend(); ++it) it->destroy(it->ptr);
    states_.clear();
    // Posted work that never ran is released here, outside the lock: releasing it
    // may stop a thread (the last reference to its owner), which may post again.
    for (;;) {
        std::vector<std::function<void()>> work;
        {
            std::lock_guard<std::mutex> lock(core_->postMutex_);
            work.swap(core_->posted_);
        }
        if (work.empty()) break;
    }
    if (g_current == this) g_current = core_->previous_;
}

void EngineCore::Teardown() {
    std::vector<GameObject*> roots = roots_;
    for (GameObject* go : roots)
        if (go->IsAlive()) DestroyObjectNow(go);
    for (auto& s : live_) {
        s->stopped = true;
        if (s->handle && !s->running) {
            s->handle.destroy();
            s->handle = {};
        }
    }
    live_.clear();
    frameQueue_.clear();
    endQueue_.clear();
    physicsQueue_.clear();
    timed_.clear();
    graveyard_.clear();
    objects_.clear();
}

// Returns a reference and so has no way to report absence; callers that can do without an engine
// use CurrentOrNull.
Engine& Engine::Current() {
    if (!g_current) {
        Log::Error("No engine is running");
        std::abort();
    }
    return *g_current;
}

Engine* Engine::CurrentOrNull() { return g_current; }

// ---------------------------------------------------------------------------
// clocks

int64_t Engine::NowMs() const {
    if (options_.clock == ClockMode::Virtual) return core_->calendarStartMs_ + static_cast<int64_t>(time_ * 1000.0);
    return RealNowMs() + core_->realCalendarOffsetMs_;
}

void Engine::SetCalendarNowMs(int64_t ms) {
    if (options_.clock == ClockMode::Virtual)
        core_->calendarStartMs_ = ms - static_cast<int64_t>(time_ * 1000.0);
    else
        core_->realCalendarOffsetMs_ = ms - RealNowMs();
}

std::tm Engine::LocalTime() const {
    std::time_t secs = static_cast<std::time_t>(NowMs() / 1000);
    std::tm out{};
    localtime_r(&secs, &out);
    return out;
}

double EngineCore::AdvanceClock() {
    auto now = std::chrono::steady_clock::now();
    double real = std::chrono::duration<double>(now - lastFrameReal_).count();
    lastFrameReal_ = now;
    if (e.options_.clock == ClockMode::Real) return e.frame_ == 1 ? e.options_.frameStep : real;
    return e.realOps_->load() > 0 ? real : e.options_.frameStep;
}

// ---------------------------------------------------------------------------
// frame loop

void Engine::Step() { core_->Step(); }

void EngineCore::Step() {
    if (inFrame_) return;  // no nested frames
    inFrame_ = true;
    Engine* saved = g_current;
    g_current = &e;
    ++e.frame_;
    e.delta_ = AdvanceClock();
    e.time_ += e.delta_;
    e.timeAtomic_.store(e.time_, std::memory_order_release);

    if (!pendingScene_.empty()) ProcessSceneLoad();

    // physics steps owed by the fixed step
    e.phase_ = FramePhase::Physics;
    physicsAccum_ += e.delta_;
    while (physicsAccum_ + 1e-9 >= e.options_.fixedStep) {
        physicsAccum_ -= e.options_.fixedStep;
        ++e.physicsSteps_;
        for (size_t i = 0, n = fixedList_.size(); i < n; ++i) {
            Component* c = fixedList_[i];
            if (!c->IsAlive() || !(c->wants_ & Component::kWantsFixed) || !c->isActiveAndEnabled()) continue;
            c->FixedUpdate();
            if (!(c->wants_ & Component::kWantsFixed)) listsDirty_ = true;
        }
        RunQueue(physicsQueue_);
    }

    e.phase_ = FramePhase::Pointer;
    e.pointerPhase.Invoke();

    e.phase_ = FramePhase::Start;
    if (!pendingStart_.empty()) {
        std::vector<Component*> pending = std::move(pendingStart_);
        pendingStart_.clear();
        for (Component* c : pending) {
            if (!c->IsAlive()) continue;
            if (!c->isActiveAndEnabled() || !c->awoken_) {
                pendingStart_.push_back(c);  // starts once it is active
                continue;
            }
            c->started_ = true;
            c->Start();
            if (!c->IsAlive()) continue;
            updateList_.push_back(c);
            fixedList_.push_back(c);
            lateList_.push_back(c);
        }
    }

    e.phase_ = FramePhase::Posted;
    RunPosted();

    e.phase_ = FramePhase::Update;
    for (size_t i = 0, n = updateList_.size(); i < n; ++i) {
        Component* c = updateList_[i];
        if (!c->IsAlive() || !(c->wants_ & Component::kWantsUpdate) || !c->isActiveAndEnabled()) continue;
        c->Update();
        if (!(c->wants_ & Component::kWantsUpdate)) listsDirty_ = true;
    }

    e.phase_ = FramePhase::Tasks;
    RunFrameQueue();
    RunTimedQueue();

    e.phase_ = FramePhase::LateUpdate;
    for (size_t i = 0, n = lateList_.size(); i < n; ++i) {
        Component* c = lateList_[i];
        if (!c->IsAlive() || !(c->wants_ & Component::kWantsLate) || !c->isActiveAndEnabled()) continue;
        c->LateUpdate();
        if (!(c->wants_ & Component::kWantsLate)) listsDirty_ = true;
    }

    e.phase_ = FramePhase::Draw;
    e.drawPhase.Invoke();

    e.phase_ = FramePhase::EndOfFrame;
    RunQueue(endQueue_);

    e.phase_ = FramePhase::Destroy;
    ProcessDestroyQueue(false);
    if (!pendingScene_.empty()) ProcessSceneLoad();
    CompactLists();
    e.phase_ = FramePhase::Idle;
    inFrame_ = false;
    g_current = saved;
}

bool Engine::RunUntil(const std::function<bool()>& done, double maxGameSeconds) {
    double end = time_ + maxGameSeconds;
    auto frameReal = std::chrono::duration<double>(options_.frameStep);
    bool idle = false;
    while (true) {
        if (done()) return true;
        if (time_ >= end) return false;
        // After a frame that resumed no task, while only transfers that announce
        // their news are in flight, the next frame would find nothing new either:
        // wait for the news (or a short while, for work nobody announces).
        if (idle && options_.clock == ClockMode::Virtual && realOps_->load() > 0 &&
            announcedOps_->load() == realOps_->load())
            activity_->WaitFor(kIdleWaitSeconds);
        auto start = std::chrono::steady_clock::now();
        uint64_t resumedBefore = core_->resumed_;
        Step();
        idle = core_->resumed_ == resumedBefore;
        if (options_.clock == ClockMode::Real) {
            auto spent = std::chrono::steady_clock::now() - start;
            if (spent < frameReal) std::this_thread::sleep_for(frameReal - spent);
        }
    }
}

void Engine::RunFrames(int n) {
    for (int i = 0; i < n; ++i) Step();
}

void Engine::RunFor(double gameSeconds) {
    RunUntil([] { return false; }, gameSeconds);
}

void EngineCore::RunPosted() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        work.swap(posted_);
    }
    for (auto& fn : work) {
        try {
            fn();
        } catch (const std::exception& e) {
            Log::Error(std::string("Posted action failed: ") + e.what());
        }
    }
    if (timers_.empty()) return;
    std::vector<Timer> due;
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->due <= e.time_ + 1e-9) {
            due.push_back(std::move(*it));
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
    std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) { return a.due < b.due; });
    for (auto& t : due) t.fn();
}

void Engine::Post(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(core_->postMutex_);
    core_->posted_.push_back(std::move(fn));
    // Under the lock, which the destructor takes to close posting: the signal is
    // never notified while it is being destroyed.
    if (!core_->postClosed_) activity_->Notify();
}

struct ActivitySignal::State {
    std::mutex m;
    std::condition_variable cv;
    bool pending = false;
};

std::shared_ptr<ActivitySignal::State> ActivitySignal::MakeState() { return std::make_shared<State>(); }

void ActivitySignal::Notify() {
    {
        std::lock_guard<std::mutex> lock(state_->m);
        state_->pending = true;
    }
    state_->cv.notify_all();
}

void ActivitySignal::WaitFor(double maxSeconds) {
    std::unique_lock<std::mutex> lock(state_->m);
    state_->cv.wait_for(lock, std::chrono::duration<double>(maxSeconds), [this] { return state_->pending; });
    state_->pending = false;
}

int Engine::AddTimer(double delaySeconds, std::function<void()> fn) {
    int id = core_->nextTimerId_++;
    core_->timers_.push_back({id, time_ + delaySeconds, std::move(fn)});
    return id;
}

void Engine::CancelTimer(int id) {
    auto& timers = core_->timers_;
    timers.erase(std::remove_if(timers.begin(), timers.end(), [id](const EngineCore::Timer& t) { return t.id == id; }),
                 timers.end());
}

void Engine::AddRequestBackend(std::shared_ptr<RequestBackend> backend) {
    core_->requestBackends_.insert(core_->requestBackends_.begin(), std::move(backend));
}

const std::vector<std::shared_ptr<RequestBackend>>& Engine::requestBackends() const { return core_->requestBackends_; }
void Engine::SetEventSink(std::shared_ptr<EventSink> sink) { core_->eventSink_ = std::move(sink); }
EventSink* Engine::eventSink() const { return core_->eventSink_.get(); }
Settings& Engine::settings() { return core_->settings_; }
bool Engine::IsMainThread() const { return std::this_thread::get_id() == core_->mainThread_; }

// ---------------------------------------------------------------------------
// objects

GameObject* Engine::CreateObject(const std::string& name, Transform* parent, bool rect) {
    return core_->CreateObject(name, parent, rect);
}

GameObject* EngineCore::CreateObject(const std::string& name, Transform* parent, bool rect) {
    auto go = std::make_unique<GameObject>(e, name, rect);
    GameObject* raw = go.get();
    raw->index_ = objects_.size();
    objects_.push_back(std::move(go));
    if (parent) {
        raw->transform_->parent_ = parent;
        parent->children_.push_back(raw->transform_.get());
        raw->activeInHierarchy_ = parent->gameObject()->activeInHierarchy();
    } else {
        roots_.push_back(raw);
    }
    return raw;
}

void EngineCore::RegisterComponent(Component* c) {
    pendingStart_.push_back(c);
    if (c->gameObject_->activeInHierarchy()) ActivateComponent(c);
}

void EngineCore::ActivateComponent(Component* c) {
    if (!c->awoken_) {
        c->awoken_ = true;
        c->Awake();
        if (!c->IsAlive() || c->destroying_) return;
    }
    if (c->enabled_ && c->gameObject_->activeInHierarchy()) c->OnEnable();
}

void Engine::Destroy(Object* obj, double delay) {
    if (!obj || !obj->IsAlive()) return;
    core_->destroyQueue_.push_back({obj->Token(), obj, time_ + delay});
}

void Engine::DestroyImmediate(Object* obj) { core_->DestroyImmediate(obj); }

void EngineCore::DestroyImmediate(Object* obj) {
    if (!obj || !obj->IsAlive()) return;
    if (auto* go = dynamic_cast<GameObject*>(obj))
        DestroyObjectNow(go);
    else if (auto* c = dynamic_cast<Component*>(obj))
        DestroyComponentNow(c);
    else
        obj->MarkDestroyed();  // an asset: its owner frees the memory
}

void EngineCore::ProcessDestroyQueue(bool all) {
    if (destroyQueue_.empty()) return;
    std::vector<PendingDestroy> queue = std::move(destroyQueue_);
    destroyQueue_.clear();
    for (auto& p : queue) {
        if (!p.token->alive) continue;
        if (!all && p.due > e.time_ + 1e-9) {
            destroyQueue_.push_back(p);
            continue;
        }
        DestroyImmediate(p.obj);
    }
}

void EngineCore::DestroyComponentNow(Component* c) {
    if (c->destroying_) return;
    c->destroying_ = true;
    if (c->awoken_ && c->enabled_ && c->gameObject_->activeInHierarchy()) c->OnDisable();
    c->StopAllTasks();
    if (c->awoken_) c->OnDestroy();
    c->StopAllTasks();  // tasks that OnDestroy started
    c->MarkDestroyed();
    GameObject* go = c->gameObject_;
    for (auto& up : go->components_)
        if (up.get() == c) {
            graveyard_.push_back(std::move(up));
            break;
        }
    go->components_.erase(std::remove(go->components_.begin(), go->components_.end(), nullptr), go->components_.end());
    listsDirty_ = true;
}

void EngineCore::DestroyObjectNow(GameObject* go) {
    if (go->destroying_) return;
    go->destroying_ = true;
    std::vector<Transform*> kids = go->transform_->children();
    for (Transform* t : kids) DestroyObjectNow(t->gameObject());
    std::vector<Component*> comps;
    for (auto& c : go->components_) comps.push_back(c.get());
    for (Component* c : comps)
        if (c->awoken_ && c->enabled_ && go->activeInHierarchy() && !c->destroying_) c->OnDisable();
    for (Component* c : comps) {
        if (c->destroying_) continue;
        c->destroying_ = true;
        c->StopAllTasks();
        if (c->awoken_) c->OnDestroy();
        c->StopAllTasks();
        c->MarkDestroyed();
    }
    for (auto& c : go->components_) graveyard_.push_back(std::move(c));
    go->components_.clear();
    Transform* tr = go->transform_.get();
    if (tr->parent_)
        tr->DetachFromParent();
    else
        roots_.erase(std::remove(roots_.begin(), roots_.end(), go), roots_.end());
    tr->MarkDestroyed();
    go->MarkDestroyed();
    // swap-remove from the object table; the memory waits for the end of the frame
    size_t idx = go->index_;
    std::unique_ptr<GameObject> owned = std::move(objects_[idx]);
    if (idx + 1 != objects_.size()) {
        objects_[idx] = std::move(objects_.back());
        objects_[idx]->index_ = idx;
    }
    objects_.pop_back();
    graveyard_.push_back(std::move(owned));
    listsDirty_ = true;
}

void EngineCore::CompactLists() {
    if (listsDirty_) {
        auto compact = [](std::vector<Component*>& v, unsigned flag) {
            v.erase(std::remove_if(v.begin(), v.end(),
                                   [flag](Component* c) { return !c->IsAlive() || !(c->wants_ & flag); }),
                    v.end());
        };
        compact(updateList_, Component::kWantsUpdate);
        compact(fixedList_, Component::kWantsFixed);
        compact(lateList_, Component::kWantsLate);
        pendingStart_.erase(
            std::remove_if(pendingStart_.begin(), pendingStart_.end(), [](Component* c) { return !c->IsAlive(); }),
            pendingStart_.end());
        listsDirty_ = false;
    }
    graveyard_.clear();
}

void Engine::DontDestroyOnLoad(GameObject* go) {
    if (!go) return;
    EngineCore::KeepAcrossScenes(go->transform()->root()->gameObject());
}

GameObject* Engine::Find(const std::string& name) const {
    size_t slash = name.find('/');
    if (slash != std::string::npos) {
        std::string first = name.substr(0, slash);
        for (GameObject* r : core_->roots_) {
            if (r->name() != first || !r->IsAlive()) continue;
            Transform* t = r->transform()->Find(name.substr(slash + 1));
            if (t && t->gameObject()->activeInHierarchy()) return t->gameObject();
        }
        return nullptr;
    }
    std::function<GameObject*(GameObject*)> walk = [&](GameObject* g) -> GameObject* {
        if (!g->activeInHierarchy()) return nullptr;
        if (g->name() == name) return g;
        for (Transform* c : g->transform()->children())
            if (GameObject* f = walk(c->gameObject())) return f;
        return nullptr;
    };
    for (GameObject* r : core_->roots_)
        if (r->IsAlive())
            if (GameObject* f = walk(r)) return f;
    return nullptr;
}

std::vector<GameObject*> Engine::RootObjects() const { return core_->roots_; }
size_t Engine::ObjectCount() const { return core_->objects_.size(); }

int Engine::RootIndexOf(const GameObject* go) const {
    const auto& roots = core_->roots_;
    auto it = std::find(roots.begin(), roots.end(), go);
    return it == roots.end() ? -1 : static_cast<int>(it - roots.begin());
}

void Engine::SetRootIndex(GameObject* go, int index) {
    auto& roots_ = core_->roots_;
    roots_.erase(std::remove(roots_.begin(), roots_.end(), go), roots_.end());
    index = std::clamp(index, 0, static_cast<int>(roots_.size()));
    roots_.insert(roots_.begin() + index, go);
}

void Engine::SetFocus(bool focused) { core_->SetFocus(focused); }

void EngineCore::SetFocus(bool focused) {
    std::vector<Ref<Component>> comps;
    for (auto& go : objects_)
        for (Component* c : go->Components()) comps.emplace_back(c);
    for (auto& c : comps)
        if (c && c->awoken_) c->OnApplicationFocus(focused);
}

// ---------------------------------------------------------------------------
// scenes and templates

void Engine::RegisterScene(const std::string& name, SceneBuilder builder) { core_->scenes_[name] = std::move(builder); }
bool Engine::HasScene(const std::string& name) const { return core_->scenes_.count(name) != 0; }
const std::string& Engine::activeScene() const { return core_->activeScene_; }

bool Engine::LoadScene(const std::string& name) {
    if (!core_->scenes_.count(name)) {
        Log::Error("Scene '" + name + "' couldn't be loaded because it has not been registered");
        return false;
    }
    core_->pendingScene_ = name;
    return true;
}

void EngineCore::ProcessSceneLoad() {
    std::string name = std::move(pendingScene_);
    pendingScene_.clear();
    std::vector<GameObject*> roots = roots_;
    for (GameObject* go : roots)
        if (go->IsAlive() && !go->keepAcrossScenes_) DestroyObjectNow(go);
    activeScene_ = name;
    auto it = scenes_.find(name);
    if (it != scenes_.end()) {
        SceneBuilder builder = it->second;
        builder(e);
    }
    e.sceneLoaded.Invoke(name);
}

void Engine::RegisterTemplate(const std::string& name, TemplateFactory factory) {
    core_->templates_[name] = std::move(factory);
}
bool Engine::HasTemplate(const std::string& name) const { return core_->templates_.count(name) != 0; }

GameObject* Engine::Instantiate(const std::string& name, Transform* parent) {
    auto it = core_->templates_.find(name);
    if (it == core_->templates_.end()) {
        Log::Error("Template '" + name + "' is not registered");
        return nullptr;
    }
    TemplateFactory f = it->second;
    return Instantiate(name, f, parent);
}

GameObject* Engine::Instantiate(const std::string& name, const TemplateFactory& factory, Transform* parent) {
    GameObject* go = factory(*this, parent);
    // A factory may return null, which is passed on to the caller.
    if (go) go->SetName(name + "(Clone)");
    return go;
}

}  // namespace vorn
