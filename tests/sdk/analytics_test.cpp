/*
 * Follows events from AnalyticsManager to a service: queued until the service reports that it is
 * available, flushed in order during an engine step, and passed straight on after that.
 * FakeService writes each call down as text so that a test can compare whole sequences, and it
 * leaves the moment and result of the readiness check to the test. The last two tests use a
 * service that writes JSON lines to a file, and the engine's own event sink.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "vorn/core/log.h"
#include "vorn/sdk/analytics_manager.h"
#include "vorn/services/analytics_service.h"

using namespace vorn;

namespace {

// Records the service calls; readiness is answered from a thread of its own when the test says.
class FakeService : public AnalyticsService {
public:
    // The text tells the overloads apart: "e3" has no parameters, "e4 one k=v" a single pair, "e2
    // array a=1 b=2" a list.
    std::vector<std::string> calls;
    std::function<void(DependencyStatus)> done;
    // Called from inside LogEvent once the call is recorded, so a test can send more events in the
    // middle of a flush.
    std::function<void(const std::string&)> onEvent;
    bool collecting = false, fatal = false;

    // Keeps the callback and answers nothing; the service stays unready until Answer is called.
    void CheckAndFixDependencies(std::function<void(DependencyStatus)> d) override { done = std::move(d); }
    void Answer(DependencyStatus s) {
        // The join means the callback has returned when Answer does. The manager must have asked
        // first, since calling an empty done would throw on this thread and end the process.
        std::thread t([this, s] { done(s); });
        t.join();
    }
    void SetAnalyticsCollectionEnabled(bool on) override { collecting = on; }
    void LogEvent(const std::string& name) override { Note(name); }
    void LogEvent(const std::string& name, const std::string& p, const std::string& v) override {
        Note(name + " one " + p + "=" + v);
    }
    void LogEvent(const std::string& name, const Params& ps) override {
        std::string s = name + " array";
        for (auto& [k, v] : ps) s += " " + k + "=" + v;
        Note(s);
    }
    void SetUserProperty(const std::string& n, const std::string& p) override {
        // Properties bypass Note, so they do not trigger onEvent.
        calls.push_back("property " + n + "=" + p);
    }
    void SetReportUncaughtExceptionsAsFatal(bool f) override { fatal = f; }

private:
    void Note(const std::string& s) {
        calls.push_back(s);
        if (onEvent) onEvent(s);
    }
};

struct AnalyticsTest : ::testing::Test {
    Engine engine;
    std::shared_ptr<FakeService> service = std::make_shared<FakeService>();
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        SetAnalyticsService(engine, service);
    }
};

}  // namespace

TEST_F(AnalyticsTest, QueuedEventsFlushInOrderWithTheSameMapsAndNewOnesQueueBehind) {
    // The "Event:" lines are expected at this level. It outlives the test's objects, so the last
    // line sets it back to Info.
    Log::SetMinimumLevel(LogLevel::Debug);
    LogCapture log;
    auto shared = std::make_shared<StringMap>(StringMap{{"a", "1"}});
    AnalyticsManager::SendEvent("e1", shared);
    AnalyticsManager::SendEvent("e2", {{"a", "1"}, {"b", "2"}});
    AnalyticsManager::SendEvent("e3");
    shared->Set("late", "x");  // the sender changes its map after sending
    EXPECT_EQ(AnalyticsManager::eventList().size(), 3u);
    ASSERT_NE(engine.Find("[AnalyticsManager]"), nullptr);

    engine.Step();  // first frame of the manager: the service is asked
    EXPECT_TRUE(log.Contains("AnalyticsManager Start"));
    ASSERT_TRUE(service->done);
    service->Answer(DependencyStatus::Available);  // from the service's thread
    // Answer has returned, yet the manager is not ready: the result is taken over in the next
    // engine step.
    EXPECT_FALSE(AnalyticsManager::analyticsInitialized());
    AnalyticsManager::SendEvent("e4", {{"k", "v"}});  // before the hand-over reaches the main thread
    // An event sent while the flush runs goes behind everything queued before it.
    service->onEvent = [](const std::string& s) {
        // A prefix test: it matches "e1 array a=1 late=x" but not "inner", so the event sent here
        // does not send another.
        if (s.rfind("e1", 0) == 0) AnalyticsManager::SendEvent("inner");
    };
    EXPECT_TRUE(service->calls.empty());
    // This one step takes over the answer and flushes the whole queue, including the event added
    // on the way.
    engine.Step();
    service->onEvent = nullptr;
    AnalyticsManager::SendEvent("e5");
    EXPECT_TRUE(AnalyticsManager::analyticsInitialized());
    EXPECT_TRUE(service->collecting);
    EXPECT_TRUE(service->fatal);
    // e1 arrives as an array because the late entry made its map two pairs long; a copy taken at
    // sending would give "e1 one a=1". No step runs after e5 is sent, so it went straight through.
    EXPECT_EQ(service->calls,
              (std::vector<std::string>{"e1 array a=1 late=x", "e2 array a=1 b=2", "e3", "e4 one k=v", "inner", "e5"}));
    EXPECT_TRUE(AnalyticsManager::eventList().empty());
    EXPECT_TRUE(log.Contains("Event:e2 (a:1) (b:2)"));
    EXPECT_TRUE(log.Contains("Event:e4 (k:v)"));
    Log::SetMinimumLevel(LogLevel::Info);
}

TEST_F(AnalyticsTest, FailedCheckKeepsEventsQueuedAndDropsProperties) {
    LogCapture log;
    AnalyticsManager::SendEvent("a");
    AnalyticsManager::SetUserProperty("p", "before");
    engine.Step();
    service->Answer(DependencyStatus::UnavailableMissing);
    engine.RunFrames(2);
    EXPECT_TRUE(log.Contains("UnavailableMissing"));
    EXPECT_FALSE(AnalyticsManager::analyticsInitialized());
    // Events are still accepted after the failed check and wait beside "a"; the property set
    // earlier is not kept anywhere in the calls.
    AnalyticsManager::SendEvent("b");
    EXPECT_EQ(AnalyticsManager::eventList().size(), 2u);
    EXPECT_TRUE(service->calls.empty());
}

TEST_F(AnalyticsTest, UserPropertiesReachTheServiceOnlyOnceReady) {
    // Sent too early and lost: unlike events, properties are not queued, so "kept" is the sole
    // entry below.
    AnalyticsManager::SetUserProperty("p", "lost");
    AnalyticsManager::Instance();
    engine.Step();
    service->Answer(DependencyStatus::Available);
    engine.Step();
    AnalyticsManager::SetUserProperty("p", "kept");
    EXPECT_EQ(service->calls, (std::vector<std::string>{"property p=kept"}));
}

TEST(AnalyticsReference, WritesJsonLinesOnceReadyFromItsOwnThread) {
    Log::SetConsoleEnabled(false);
    // The process id keeps test runs that share the temporary directory from using the same file.
    std::string path =
        (std::filesystem::temp_directory_path() / ("vorn-events-" + std::to_string(::getpid()))).string();
    std::filesystem::remove(path);
    {
        // Engine, service and sink live in this inner scope, so they are gone before the file is
        // read.
        Engine engine;
        auto sink = std::make_shared<JsonLinesFileSink>(path);
        ASSERT_TRUE(sink->ok());
        SetAnalyticsService(engine, std::make_shared<JsonLinesAnalyticsService>(sink));
        AnalyticsManager::SendEvent("first", {{"z", "1"}, {"a", "2"}});
        ASSERT_TRUE(engine.RunUntil([] { return AnalyticsManager::analyticsInitialized(); }, 1.0));
        AnalyticsManager::SendEvent("second");
    }
    std::ifstream in(path);
    std::string l1, l2;
    std::getline(in, l1);
    std::getline(in, l2);
    // The parameters keep the order in which they were sent, z before a, and are not sorted.
    EXPECT_EQ(l1, R"({"name":"first","params":{"z":"1","a":"2"}})");
    EXPECT_EQ(l2, R"({"name":"second","params":{}})");
    std::filesystem::remove(path);
}

TEST(AnalyticsReference, WithoutAServiceEventsReachTheEngineSink) {
    struct Capture : EventSink {
        std::vector<std::string> names;
        void Write(const std::string& name, const StringMap&) override { names.push_back(name); }
    };
    Engine engine;
    auto sink = std::make_shared<Capture>();
    engine.SetEventSink(sink);
    // No service was set here, so the event has to come out at the sink given to the engine.
    AnalyticsManager::SendEvent("x");
    ASSERT_TRUE(engine.RunUntil([&] { return !sink->names.empty(); }, 1.0));
    EXPECT_EQ(sink->names, std::vector<std::string>{"x"});
}
