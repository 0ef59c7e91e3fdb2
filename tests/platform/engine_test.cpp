/*
 * Checks the order of callbacks in a frame, coroutine tasks, object and scene lifetimes,
 * singletons, clocks and posting from other threads. Tests step an engine whose frames last 1/60 s
 * of simulated time and compare what components and tasks wrote into lists of strings. The
 * recording components reach the current test's list through a global pointer, which the fixture
 * sets and clears. Creating objects and starting tasks take effect at once, whereas scene changes
 * and destruction wait for the next Step.
 */
#include "vorn/core/engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "vorn/core/log.h"
#include "vorn/core/timer.h"

using namespace vorn;

namespace {

std::vector<std::string>* g_trace = nullptr;
// Without a list the text is dropped. The fixture clears the pointer in TearDown, before its
// engine is destroyed, so callbacks run by that destruction write nothing.
void Trace(const std::string& s) {
    if (g_trace) g_trace->push_back(s);
}

class Recorder : public Component {
public:
    // AddComponent runs Awake and OnEnable before it returns, so these two are traced with the
    // default tag even if the caller sets another one afterwards.
    std::string tag = "r";
    void Awake() override { Trace(tag + ".awake"); }
    void OnEnable() override { Trace(tag + ".enable"); }
    void Start() override { Trace(tag + ".start"); }
    void Update() override { Trace(tag + ".update"); }
    void FixedUpdate() override { Trace(tag + ".fixed"); }
    void LateUpdate() override { Trace(tag + ".late"); }
    void OnDisable() override { Trace(tag + ".disable"); }
    void OnDestroy() override { Trace(tag + ".destroy"); }
};

// Has no callbacks of its own and serves only as an owner for tasks.
class Plain : public Component {};

struct EngineTest : ::testing::Test {
    std::vector<std::string> trace;
    Engine engine;
    void SetUp() override {
        g_trace = &trace;
        Log::SetConsoleEnabled(false);
    }
    void TearDown() override { g_trace = nullptr; }
};

// Each string is written right after a wait ends, so the length of the list tells which wait the
// task is in.
Task WaitsEach(std::vector<std::string>* out) {
    out->push_back("begin");
    co_await NextFrame{};
    out->push_back("next-frame");
    co_await EndOfFrame{};
    out->push_back("end-of-frame");
    co_await NextPhysicsStep{};
    out->push_back("physics");
    co_await WaitSeconds{0.5};
    out->push_back("seconds");
}

}  // namespace

TEST_F(EngineTest, FrameOrderAndLifecycle) {
    GameObject* go = engine.CreateObject("a");
    go->AddComponent<Recorder>();
    // Both callbacks ran inside AddComponent, before any frame; Start is left for the first Step.
    EXPECT_EQ(trace, (std::vector<std::string>{"r.awake", "r.enable"}));
    trace.clear();
    engine.Step();  // 1/60 s: no physics step owed yet
    EXPECT_EQ(trace, (std::vector<std::string>{"r.start", "r.update", "r.late"}));
    trace.clear();
    engine.Step();  // 2/60 s > 0.02: one physics step
    EXPECT_EQ(trace, (std::vector<std::string>{"r.fixed", "r.update", "r.late"}));
    trace.clear();
    go->SetActive(false);
    engine.Step();
    // The disable callback comes once, and an inactive object gets no update in that frame.
    EXPECT_EQ(trace, (std::vector<std::string>{"r.disable"}));
    trace.clear();
    go->SetActive(true);
    engine.Destroy(go);
    EXPECT_TRUE(go->IsAlive());  // deferred to the end of the frame
    engine.Step();
    // Enabling ran at once in SetActive, while the destruction came last, at the end of the Step.
    EXPECT_EQ(trace.front(), "r.enable");
    EXPECT_EQ(trace.back(), "r.destroy");
}

TEST_F(EngineTest, EachWaitResumesAtItsPoint) {
    GameObject* go = engine.CreateObject("t");
    auto* c = go->AddComponent<Plain>();
    std::vector<std::string> out;
    c->StartTask(WaitsEach(&out));
    EXPECT_EQ(out, (std::vector<std::string>{"begin"}));  // runs at once to its first wait
    engine.Step();
    // next frame, then the end of that same frame
    EXPECT_EQ(out, (std::vector<std::string>{"begin", "next-frame", "end-of-frame"}));
    engine.Step();  // 2/60 s: the first physics step
    EXPECT_EQ(out.back(), "physics");
    // The task began its half second in the frame just finished, so the wait is measured from
    // here.
    double started = engine.time();
    engine.RunUntil([&] { return out.back() == "seconds"; }, 2.0);
    EXPECT_GE(engine.time() - started, 0.5 - 1e-9);
    // A wait ends on a frame, so it may last up to one frame longer than asked. The 1e-9 allows
    // for rounding.
    EXPECT_LT(engine.time() - started, 0.5 + 1.0 / 60 + 1e-9);
}

TEST_F(EngineTest, ConditionAndWaitablePolledOncePerFrame) {
    struct Flag : Waitable {
        int polls = 0;
        bool ready = false;
        bool KeepWaiting() override {
            ++polls;
            return !ready;
        }
    } flag;
    bool cond = false, afterCond = false, afterFlag = false;
    auto* c = engine.CreateObject("t")->AddComponent<Plain>();
    // The pointers are passed as parameters because a coroutine copies those into its own frame.
    // Captures would stay in the lambda object, a temporary that is gone by the time the task
    // resumes.
    c->StartTask([](bool* cond, bool* done) -> Task {
        WaitUntil until{[cond] { return *cond; }};
        co_await until;
        *done = true;
    }(&cond, &afterCond));
    c->StartTask([](Flag* f, bool* done) -> Task {
        co_await *f;
        *done = true;
    }(&flag, &afterFlag));
    engine.RunFrames(3);
    EXPECT_FALSE(afterCond);
    EXPECT_EQ(flag.polls, 4);  // once when awaited, once per frame
    cond = true;
    flag.ready = true;
    engine.Step();
    EXPECT_TRUE(afterCond);
    EXPECT_TRUE(afterFlag);
}

namespace {
// The innermost of three nested tasks, and the only one with a wait of its own; the other two wait
// for their child.
Task Inner(std::vector<std::string>* out) {
    out->push_back("inner.begin");
    co_await WaitSeconds{10};
    out->push_back("inner.end");
}
Task Middle(std::vector<std::string>* out) {
    out->push_back("middle.begin");
    co_await Inner(out);
    out->push_back("middle.end");
}
Task Outer(std::vector<std::string>* out) {
    co_await Middle(out);
    out->push_back("outer.end");
}
// co_return makes this a coroutine although it contains no wait, so it is finished as soon as it
// has run.
Task Quick(std::vector<std::string>* out) {
    out->push_back("quick");
    co_return;
}
Task CallsQuick(std::vector<std::string>* out) {
    co_await Quick(out);
    out->push_back("after-quick");
    co_await NextFrame{};
}
}  // namespace

TEST_F(EngineTest, ChildTasksAndStopDownToTheInnermost) {
    auto* c = engine.CreateObject("t")->AddComponent<Plain>();
    std::vector<std::string> out;
    TaskHandle h = c->StartTask(Outer(&out));
    EXPECT_EQ(out, (std::vector<std::string>{"middle.begin", "inner.begin"}));
    // Each level of the chain counts as a task: Outer, Middle and Inner.
    EXPECT_EQ(engine.TaskCount(), 3u);
    // The handle belongs to the outermost task, and stopping it must take the two children along.
    c->StopTask(h);
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(engine.TaskCount(), 0u);
    // Inner waits 10 s, so a child still alive after the stop would have added "inner.end" by now.
    engine.RunFor(11);
    EXPECT_EQ(out.size(), 2u);

    out.clear();
    c->StartTask(Outer(&out));
    engine.RunFor(11);
    EXPECT_EQ(out, (std::vector<std::string>{"middle.begin", "inner.begin", "inner.end", "middle.end", "outer.end"}));

    out.clear();
    c->StartTask(CallsQuick(&out));  // a child that ends at once does not cost a frame
    EXPECT_EQ(out, (std::vector<std::string>{"quick", "after-quick"}));
}

TEST_F(EngineTest, StopAllAndDestructionStopTasksAndHandlesReadEmpty) {
    GameObject* go = engine.CreateObject("t");
    auto* c = go->AddComponent<Plain>();
    std::vector<std::string> out;
    c->StartTask(Outer(&out));
    c->StartTask(Outer(&out));
    c->StopAllTasks();
    EXPECT_EQ(engine.TaskCount(), 0u);
    // Starting a chain again shows that StopAllTasks ends the running tasks without barring the
    // component from new ones.
    c->StartTask(Outer(&out));
    Ref<Plain> ref(c);
    Ref<GameObject> goRef(go);
    engine.Destroy(go);
    // Destroy only marks the object. In this Step the object and its component go, their tasks are
    // stopped and the references turn empty; c and go must not be used afterwards.
    engine.Step();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(goRef);
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_EQ(engine.TaskCount(), 0u);
}

TEST_F(EngineTest, ThrowingTaskEndsAloneAndIsLogged) {
    LogCapture logs;
    auto* c = engine.CreateObject("t")->AddComponent<Plain>();
    std::vector<std::string> out;
    // The exception is thrown after a wait, so it leaves the task inside Step, which has to log it
    // and carry on with the other tasks.
    c->StartTask([]() -> Task {
        co_await NextFrame{};
        throw std::runtime_error("boom");
    }());
    c->StartTask(Outer(&out));
    engine.Step();
    EXPECT_TRUE(logs.Contains("boom"));
    EXPECT_EQ(engine.TaskCount(), 3u);  // the other chain lives on
}

TEST_F(EngineTest, TaskStoppingItselfRunsToItsNextWait) {
    auto* c = engine.CreateObject("t")->AddComponent<Plain>();
    std::vector<std::string> out;
    c->StartTask([](Plain* self, std::vector<std::string>* out) -> Task {
        co_await NextFrame{};
        // A coroutine cannot be ended in the middle of running, so this only marks it. The next
        // line still runs, and the task ends at the wait after that.
        self->StopAllTasks();
        out->push_back("still here");
        co_await NextFrame{};
        out->push_back("never");
    }(c, &out));
    engine.RunFrames(3);
    EXPECT_EQ(out, (std::vector<std::string>{"still here"}));
    EXPECT_EQ(engine.TaskCount(), 0u);
}

TEST_F(EngineTest, SceneChangeKeepsOnlyKeptObjects) {
    engine.RegisterScene("Next", [](Engine& e) { e.CreateObject("fromNext"); });
    GameObject* kept = engine.CreateObject("kept");
    GameObject* child = engine.CreateObject("child", kept->transform());
    engine.DontDestroyOnLoad(child);  // keeps its root
    Ref<GameObject> gone(engine.CreateObject("gone"));
    // A name that is not registered is refused and leaves no change pending.
    EXPECT_FALSE(engine.LoadScene("Missing"));
    ASSERT_TRUE(engine.LoadScene("Next"));
    std::string loaded;
    // The listener is added after LoadScene and is still called, because the change itself happens
    // during the following Step.
    engine.sceneLoaded.Add([&](const std::string& n) { loaded = n; });
    engine.Step();
    EXPECT_EQ(loaded, "Next");
    EXPECT_EQ(engine.activeScene(), "Next");
    EXPECT_FALSE(gone);
    EXPECT_TRUE(kept->IsAlive());
    EXPECT_NE(engine.Find("fromNext"), nullptr);
    // The whole tree under the kept root survives, with the child still in its place.
    EXPECT_EQ(engine.Find("kept/child"), child);
}

TEST_F(EngineTest, FindAndTemplates) {
    GameObject* root = engine.CreateObject("root");
    GameObject* a = engine.CreateObject("a", root->transform());
    engine.CreateObject("b", a->transform());
    EXPECT_EQ(engine.Find("b")->name(), "b");
    EXPECT_EQ(root->transform()->Find("a/b")->gameObject()->name(), "b");
    // Switching off the parent hides b as well, although b itself was not touched. The search
    // through the transform ignores whether objects are active.
    a->SetActive(false);
    EXPECT_EQ(engine.Find("b"), nullptr);  // only active objects are found
    EXPECT_NE(root->transform()->Find("a/b"), nullptr);

    engine.RegisterTemplate("Gate", [](Engine& e, Transform* parent) { return e.CreateObject("Gate", parent); });
    GameObject* inst = engine.Instantiate("Gate");
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->name(), "Gate(Clone)");
    EXPECT_EQ(engine.Find("Gate(Clone)"), inst);
    // An unknown template name gives null instead of an empty object.
    EXPECT_EQ(engine.Instantiate("Nope"), nullptr);
}

namespace {
class Manager : public Component, public Singleton<Manager> {
public:
    // The first instance to claim stays the singleton; a later one finds the place taken and has
    // its object destroyed.
    void Awake() override { ClaimSingleton(this, "[Manager]"); }
};
}  // namespace

TEST_F(EngineTest, SingletonShape) {
    EXPECT_FALSE(Manager::IsInited());
    // Instance creates the manager on demand, together with an object of the claimed name.
    Manager* m = Manager::Instance();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->gameObject()->name(), "[Manager]");
    EXPECT_EQ(Manager::Instance(), m);
    GameObject* second = engine.CreateObject("second");
    second->AddComponent<Manager>();
    Ref<GameObject> secondRef(second);
    // The duplicate's object is destroyed only at the end of a frame, so the reference is checked
    // after this Step.
    engine.Step();
    EXPECT_FALSE(secondRef);  // the second instance destroyed its own object
    EXPECT_EQ(Manager::Instance(), m);
    engine.RegisterScene("S", [](Engine&) {});
    engine.LoadScene("S");
    engine.Step();
    EXPECT_EQ(Manager::Instance(), m);  // kept across scene changes
    {
        // Singletons belong to the current engine. While this second one lives no manager exists,
        // and when it goes the first engine's manager is found again.
        Engine fresh;  // a new engine is a fresh world
        EXPECT_FALSE(Manager::IsInited());
    }
    EXPECT_EQ(Manager::Instance(), m);
}

TEST_F(EngineTest, VirtualClockAndTimer) {
    EngineOptions o;
    o.calendarStartMs = 1'000'000;
    Engine e(o);
    EXPECT_EQ(e.NowMs(), 1'000'000);
    OneShotTimer timer(e, 250);
    int fired = 0;
    double firedAt = 0;
    timer.SetElapsed([&] {
        ++fired;
        firedAt = e.time();
        EXPECT_TRUE(e.IsMainThread());
    });
    timer.Start();
    e.RunFor(1.0);
    EXPECT_EQ(fired, 1);
    // The timer fires on a frame, so it may be up to 1/60 s off the 250 ms asked for.
    EXPECT_NEAR(firedAt, 0.25, 1.0 / 60 + 1e-9);
    // The calendar clock moves along with engine time from its start value; it counts whole
    // milliseconds, hence the tolerance of 1.
    EXPECT_NEAR(static_cast<double>(e.NowMs() - 1'000'000), e.time() * 1000, 1.0);
    OneShotTimer stopped(e, 100);
    stopped.SetElapsed([&] { ++fired; });
    stopped.Start();
    stopped.Stop();
    e.RunFor(0.5);
    // The count is still 1, so the stopped timer did not fire and the first one did not fire a
    // second time.
    EXPECT_EQ(fired, 1);
    e.SetCalendarNowMs(5'000);
    EXPECT_EQ(e.NowMs(), 5'000);
}

TEST_F(EngineTest, PostFromAnotherThreadRunsOnMainThread) {
    bool ran = false;
    std::thread t([&] { engine.Post([&] { ran = engine.IsMainThread(); }); });
    // Joining first makes sure that the work is queued before the Step. It also means ran is
    // written and read on the main thread alone.
    t.join();
    engine.Step();
    EXPECT_TRUE(ran);
}

// A service whose thread posts until the service goes, and whose last reference
// is a piece of posted work: the engine's destruction releases that work, which
// joins the thread, while the thread is still posting.
TEST(EnginePost, AThreadPostingWhileTheEngineGoesIsStoppedByItsOwner) {
    struct Poster {
        explicit Poster(Engine& e) : engine(e) {
            thread = std::thread([this] {
                engine.Post([] {});
                posting.set_value();
                while (!stop) engine.Post([] {});
            });
            // Waits until the thread has posted once, so that it is known to be running when the
            // engine is destroyed.
            posting.get_future().wait();
        }
        ~Poster() {
            // The flag must be set before the join, since the thread posts in a loop until it sees
            // it.
            stop = true;
            thread.join();
        }
        Engine& engine;
        std::atomic<bool> stop{false};
        std::promise<void> posting;
        std::thread thread;
    };
    // How the two threads interleave differs from run to run, so the destruction is repeated to
    // meet more of the possible orders.
    for (int i = 0; i < 20; ++i) {
        auto engine = std::make_unique<Engine>();
        auto poster = std::make_shared<Poster>(*engine);
        // After poster.reset() this queued lambda holds the last reference. No Step runs it, so
        // ~Poster runs within the engine's destructor. If the engine kept a lock that Post needs
        // while dropping the work, the thread could not finish and the join would wait forever.
        engine->Post([poster] {});
        poster.reset();
        engine.reset();
    }
}

TEST_F(EngineTest, ComponentsAddedDuringUpdateStartNextFrame) {
    struct Spawner : Component {
        void Update() override {
            // The flag limits this to one new component; otherwise each frame would add another.
            if (!done) {
                done = true;
                gameObject()->AddComponent<Recorder>()->tag = "late";
            }
        }
        bool done = false;
    };
    engine.CreateObject("s")->AddComponent<Spawner>();
    engine.Step();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "r.start"), 0);
    trace.clear();
    engine.Step();
    // The trace was cleared before this frame, so the component added in the previous Update
    // started only now, ahead of its first update.
    EXPECT_EQ(trace.front(), "late.start");
}

namespace {
Task StopsEverything(Plain* c) {
    c->StopAllTasks();  // also stops the caller, which is waiting on this task
    co_return;
}
Task CallsAStopper(Plain* c, bool* after) {
    // The child ends without a wait, which would normally let the caller go on at once, as
    // CallsQuick does. Here the caller was stopped in the meantime, so it must not be resumed.
    co_await StopsEverything(c);
    *after = true;  // never: the caller was stopped at this wait
    co_await NextFrame{};
}
Task StopsThenWaits(Plain* c, int* steps) {
    // The wait puts the stop inside a frame, while the engine is going through its waiting tasks.
    co_await NextFrame{};
    c->StopAllTasks();
    ++*steps;
    co_await WaitSeconds{1};  // a stopped task waits for nothing
    ++*steps;
}
}  // namespace

TEST_F(EngineTest, StoppedWhileRunningEndsAtItsNextWait) {
    auto* c = engine.CreateObject("t")->AddComponent<Plain>();
    bool after = false;
    c->StartTask(CallsAStopper(c, &after));
    engine.RunFrames(2);
    EXPECT_FALSE(after);
    int steps = 0;
    c->StartTask(StopsThenWaits(c, &steps));
    for (int i = 0; i < 5; ++i) c->StartTask(StopsThenWaits(c, &steps));  // others in the live list
    // Two seconds are more than the 1 s wait, so a task that was still waiting would have counted
    // a second step.
    engine.RunFor(2);
    // All six tasks wait for the same frame. The first to resume stops the other five before their
    // turn, counts one step and ends at its own next wait.
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(engine.TaskCount(), 0u);
}
