/*
 * Checks the two main-thread dispatchers, Loom and OtherThread, with one shared set of typed
 * tests, then Loom's worker limit on its own. Actions queued from the main thread or a worker wait
 * until the engine runs a frame, and the tests step that engine by hand to see what ran, when and
 * on which thread. Workers started with RunAsync run in real time, so those tests wait on atomics
 * with a time limit instead of counting frames. A gate holds workers in place where a test needs
 * them to be busy.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "vorn/common/loom.h"
#include "vorn/common/other_thread.h"
#include "vorn/core/engine.h"
#include "vorn/core/log.h"

using namespace vorn;

namespace {

// A gate that worker actions wait at until the test opens it.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    // The predicate covers a gate opened before the wait begins as well as spurious wake-ups.
    void Wait() {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return open; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m);
        // Set under the lock so that a worker cannot test the flag and then go to sleep after the
        // notification has passed.
        open = true;
        cv.notify_all();
    }
};

// The body does not use D; the parameter makes each typed test run once for Loom and once for
// OtherThread. The trace has no lock, so it must be written on the main thread alone.
template <class D>
struct DispatcherTest : ::testing::Test {
    Engine engine;
    std::vector<std::string> trace;
    void SetUp() override { Log::SetConsoleEnabled(false); }
    // The text is copied into the action, but the fixture is held by pointer, so the action must
    // not run after the test has ended.
    std::function<void()> Note(std::string s) {
        return [this, s] { trace.push_back(s); };
    }
};
using Dispatchers = ::testing::Types<Loom, OtherThread>;
TYPED_TEST_SUITE(DispatcherTest, Dispatchers);

}  // namespace

TYPED_TEST(DispatcherTest, ActionsRunOnTheNextFrameInQueueOrder) {
    using D = TypeParam;
    D::QueueOnMainThread(this->Note("a"));
    ASSERT_NE(this->engine.Find(D::kObjectName), nullptr);
    // A delay of zero counts as no delay: "b" stays between "a" and "c" in the same batch.
    D::QueueOnMainThread(this->Note("b"), 0.0f);
    D::QueueOnMainThread([this] {
        this->trace.push_back("c");
        D::QueueOnMainThread(this->Note("queued-inside"));  // waits for the next frame
    });
    EXPECT_TRUE(this->trace.empty());
    this->engine.Step();
    EXPECT_EQ(this->trace, (std::vector<std::string>{"a", "b", "c"}));
    this->engine.Step();
    EXPECT_EQ(this->trace.back(), "queued-inside");
    EXPECT_TRUE(D::Initialized());
}

TYPED_TEST(DispatcherTest, DelayedItemsRunInTheFirstFrameThatReachesTheirTime) {
    using D = TypeParam;
    Engine& e = this->engine;
    e.RunFor(10.0);
    double queuedAt = e.time();
    double ranAt = -1, negativeRanAt = -1;
    D::QueueOnMainThread([&] { ranAt = e.time(); }, 0.5f);
    // A negative delay is already due, so it runs in the next frame.
    D::QueueOnMainThread([&] { negativeRanAt = e.time(); }, -1.0f);
    int64_t frame = e.frameCount();
    e.Step();
    EXPECT_EQ(negativeRanAt, e.time());
    EXPECT_EQ(ranAt, -1);
    e.RunUntil([&] { return ranAt >= 0; }, 2.0);
    EXPECT_GE(ranAt, queuedAt + 0.5);
    // The time of the frame before must still be short of the due time, which proves that no frame
    // was skipped.
    EXPECT_LT(ranAt - e.deltaTime(), queuedAt + 0.5);
    EXPECT_GT(e.frameCount(), frame + 25);

    // Two identical items (one action, one due time) both run once.
    int count = 0;
    std::function<void()> same = [&] { ++count; };
    D::QueueOnMainThread(same, 0.1f);
    D::QueueOnMainThread(same, 0.1f);
    e.RunFor(0.5);
    EXPECT_EQ(count, 2);
}

TYPED_TEST(DispatcherTest, AThrowCutsTheBatchAndDelaysTheDelayedItems) {
    using D = TypeParam;
    LogCapture log;
    // Queued first, yet it runs last: delayed items come after the immediate batch. The throw ends
    // frame one after "a", so "delayed" waits for frame two, and "dropped" never runs.
    D::QueueOnMainThread(this->Note("delayed"), -1.0f);
    D::QueueOnMainThread(this->Note("a"));
    D::QueueOnMainThread([] { throw std::runtime_error("boom"); });
    D::QueueOnMainThread(this->Note("dropped"));
    this->engine.Step();
    EXPECT_EQ(this->trace, (std::vector<std::string>{"a"}));
    EXPECT_TRUE(log.Contains("boom"));
    this->engine.Step();
    EXPECT_EQ(this->trace, (std::vector<std::string>{"a", "delayed"}));
    this->engine.RunFrames(3);
    EXPECT_EQ(this->trace.size(), 2u);

    // A throw among the delayed items drops the rest of that batch only.
    D::QueueOnMainThread([] { throw std::runtime_error("late"); }, -1.0f);
    D::QueueOnMainThread(this->Note("late-dropped"), -1.0f);
    // "next" belongs to the immediate batch, which has finished by the time the delayed item
    // throws.
    D::QueueOnMainThread(this->Note("next"));
    this->engine.Step();
    this->engine.Step();
    EXPECT_EQ(this->trace.back(), "next");
    EXPECT_EQ(std::count(this->trace.begin(), this->trace.end(), "late-dropped"), 0);
}

TYPED_TEST(DispatcherTest, QueuingKeepsWorkingAfterTheObjectIsGone) {
    using D = TypeParam;
    Engine& e = this->engine;
    e.RegisterScene("next", [](Engine&) {});
    ASSERT_NE(D::Instance(), nullptr);
    e.LoadScene("next");
    e.Step();
    e.Step();
    EXPECT_EQ(D::Instance(), nullptr);
    // Initialized stays true although the object is gone, so it does not tell whether an instance
    // exists.
    EXPECT_TRUE(D::Initialized());

    std::thread::id mainId = std::this_thread::get_id(), ranOn;
    D::QueueOnMainThread(this->Note("main"));
    std::atomic<bool> queued{false};
    D::RunAsync([&] {
        D::QueueOnMainThread([&] {
            ranOn = std::this_thread::get_id();
            this->trace.push_back("worker");
        });
        D::QueueOnMainThread(this->Note("worker-delayed"), 0.05f);
        queued = true;
    });
    EXPECT_TRUE(e.RunUntil([&] { return this->trace.size() >= 3; }, 10.0));
    EXPECT_EQ(this->trace[0], "main");
    EXPECT_EQ(ranOn, mainId);
    EXPECT_EQ(this->trace.back(), "worker-delayed");

    // Work still pending when the object goes is kept and runs on a new object.
    D::QueueOnMainThread(this->Note("pending"), 100.0f);
    e.LoadScene("next");
    // Runs past the 100 second delay, so the item queued before the scene change comes due.
    e.RunFor(101);
    EXPECT_EQ(this->trace.back(), "pending");
}

TYPED_TEST(DispatcherTest, WorkerQueuesRunOnTheMainThreadNotInsideTheCall) {
    using D = TypeParam;
    Engine& e = this->engine;
    D::Initialize();
    std::atomic<bool> done{false};
    std::atomic<bool> ran{false};
    std::thread::id mainId = std::this_thread::get_id(), ranOn, queuedOn;
    D::RunAsync([&] {
        queuedOn = std::this_thread::get_id();
        D::QueueOnMainThread([&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
        done = true;
    });
    // Waits for both flags because both actions use locals by reference, and because each flag is
    // set after the thread id it announces.
    ASSERT_TRUE(e.RunUntil([&] { return ran.load() && done.load(); }, 10.0));
    // Queued from a worker, run by the main thread's frame: never inside the call
    // (the main thread may well pick it up before the worker's call returns).
    EXPECT_NE(queuedOn, mainId);
    EXPECT_EQ(ranOn, mainId);
}

TEST(LoomWorkers, NinthCallWaitsForASlotAndThrowsFreeTheirSlots) {
    Log::SetConsoleEnabled(false);
    Engine engine;
    Gate gate;
    std::atomic<int> started{0};
    for (int i = 0; i < 8; ++i)
        Loom::RunAsync([&] {
            ++started;
            gate.Wait();
        });
    // The count is already 8 here, before the workers are known to have started, so a slot is
    // taken inside RunAsync itself.
    EXPECT_EQ(Loom::numThreads_Vorn(), 8);
    EXPECT_EQ(Loom::maxThreads_Vorn(), 8);

    std::mutex orderMutex;
    std::vector<std::string> order;
    auto note = [&](const std::string& s) {
        std::lock_guard<std::mutex> lock(orderMutex);
        order.push_back(s);
    };
    std::atomic<bool> ninthRan{false};
    // The ninth call blocks, so it needs its own thread; on the main thread it would keep the gate
    // from ever being opened.
    std::thread caller([&] {
        Loom::RunAsync([&] { ninthRan = true; });
        note("ninth returned");
    });
    // The ninth call cannot return while eight actions are admitted.
    while (started.load() < 8) std::this_thread::yield();
    // Noted before the gate opens, because afterwards the caller could get its own note in first.
    note("opening");
    gate.Open();
    caller.join();
    EXPECT_EQ(order, (std::vector<std::string>{"opening", "ninth returned"}));
    ASSERT_TRUE(engine.RunUntil([&] { return Loom::numThreads_Vorn() == 0; }, 10.0));
    EXPECT_TRUE(ninthRan);

    // Throwing workers are swallowed and free their slots.
    for (int i = 0; i < 20; ++i) Loom::RunAsync([] { throw std::runtime_error("worker"); });
    // (a worker frees its slot just before it lets go of its real-operation hold)
    EXPECT_TRUE(
        engine.RunUntil([&] { return Loom::numThreads_Vorn() == 0 && engine.RealOperationsInFlight() == 0; }, 10.0));
}

TEST(LoomWorkers, VirtualClockFollowsRealTimeWhileWorkersRun) {
    Engine engine;
    Gate gate;
    Loom::RunAsync([&] { gate.Wait(); });
    // The hold is counted as soon as RunAsync returns, while the worker is still at the gate.
    EXPECT_EQ(engine.RealOperationsInFlight(), 1);
    gate.Open();
    // The worker uses the gate by reference, so the test must not end before the action has
    // finished.
    EXPECT_TRUE(engine.RunUntil([&] { return engine.RealOperationsInFlight() == 0; }, 10.0));
}
