// The durable analytics queue and its HTTPS upload against the test server,
// including a process killed between accepting events and uploading them.
#include "vorn/services/analytics_upload.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "sdk/sdk_fixture.h"
#include "vorn/core/settings.h"

using namespace vorn;
using namespace vorn::test;
using nlohmann::json;

namespace {

// Sends events through a queue on disk to a test HTTPS server and checks that they are removed
// once an upload succeeds. Start builds a new engine and service over the same data directory, so
// a second Start acts as a restart that finds what the first run left. Uploaded joins the posted
// batches into one list. The tests steer reachability, faults and held answers on one side and
// read pending, dropped and the backoff on the other.
struct AnalyticsUpload : ::testing::Test {
    TempDir data;
    TestHttpsServer server;
    std::unique_ptr<Engine> engine;
    std::shared_ptr<DurableAnalyticsService> service;

    void SetUp() override { Log::SetConsoleEnabled(false); }
    DurableAnalyticsService& Start(int batch = 100, int64_t cap = 100000, bool withUrl = true) {
        // The service was built on the old engine, so it has to go before that engine is replaced.
        service.reset();
        engine = std::make_unique<Engine>();
        engine->app().persistentDataPath = data.path();
        server.InstallOn(*engine);
        auto o = DurableAnalyticsService::OptionsFromSettings(*engine);
        // Without this the url stays as the settings gave it; the test of the cap uses that to
        // fill the queue before naming a server.
        if (withUrl) o.url = server.Url("/collect");
        o.batchSize = batch;
        o.capacity = cap;
        service = std::make_shared<DurableAnalyticsService>(*engine, o);
        service->SetAnalyticsCollectionEnabled(true);
        // The reference is valid until the next Start or reset of service, so tests go through
        // service after a restart.
        return *service;
    }
    // Every uploaded event, in upload order.
    std::vector<json> Uploaded() {
        std::vector<json> out;
        for (auto& body : server.PostedBodies("/collect")) {
            json j = json::parse(body);
            // A body without "batch" yields null here, which loops zero times; a body that is not
            // JSON throws.
            for (auto& e : j["batch"]) out.push_back(e);
        }
        return out;
    }
};

}  // namespace

TEST_F(AnalyticsUpload, BatchesInOrderDeletedAfterTheAnswer) {
    auto& s = Start(3);
    // Switched off so that all eight events are queued before the first upload.
    engine->app().internetReachability = NetworkReachability::NotReachable;
    for (int i = 0; i < 7; ++i) s.LogEvent("e" + std::to_string(i), {{"i", std::to_string(i)}, {"k", "v"}});
    s.LogEvent("one", "p", "x");
    s.SetUserProperty("level", "3");
    engine->RunFor(5);
    EXPECT_EQ(server.RequestCount("/collect"), 0);  // not reachable
    EXPECT_EQ(s.pending(), 8);
    engine->app().internetReachability = NetworkReachability::ReachableViaCarrierDataNetwork;
    ASSERT_TRUE(engine->RunUntil([&] { return s.pending() == 0; }, 10));
    // Eight events in batches of three go out as 3 + 3 + 2.
    EXPECT_EQ(server.RequestCount("/collect"), 3);
    auto events = Uploaded();
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[0]["name"], "e0");
    EXPECT_EQ(events[0]["params"].dump(), R"({"i":"0","k":"v"})");
    EXPECT_EQ(events[7]["params"].dump(), R"({"p":"x"})");
    // The sequence numbers rise strictly, across the borders between batches too.
    for (size_t i = 1; i < events.size(); ++i) EXPECT_LT(events[i - 1]["seq"], events[i]["seq"]);
    EXPECT_EQ(json::parse(server.PostedBodies("/collect")[0])["user_properties"]["level"], "3");
    EXPECT_EQ(server.LastRequestHeader("/collect", "Content-Type"), "application/json");
    // Nothing is left for the next run.
    Start(3);
    EXPECT_EQ(service->pending(), 0);
}

TEST_F(AnalyticsUpload, FailedUploadsBackOffAndKeepTheEvents) {
    auto& s = Start();
    server.SetFault("/collect", {.status = 500});
    s.LogEvent("a");
    ASSERT_TRUE(engine->RunUntil([&] { return s.failedUploads() == 1; }, 5));
    // Retries after 2, 4, 8 seconds of game time.
    for (int backoff : {2, 4, 8}) {
        EXPECT_EQ(s.currentBackoff(), backoff);
        // Each request so far has failed, so this is also the number of failures: 1 before the
        // first retry, and the wait below looks for 2.
        int before = server.RequestCount("/collect");
        // Stops half a second short of the retry to show that nothing is sent early.
        engine->RunFor(backoff - 0.5);
        EXPECT_EQ(server.RequestCount("/collect"), before) << backoff;
        ASSERT_TRUE(engine->RunUntil([&] { return s.failedUploads() == before + 1; }, 2)) << backoff;
    }
    EXPECT_EQ(s.pending(), 1);
    server.ClearFaults();
    ASSERT_TRUE(engine->RunUntil([&] { return s.batchesUploaded() == 1; }, 20));
    EXPECT_EQ(s.pending(), 0);
    EXPECT_EQ(Uploaded().size(), 1u);
    // A successful upload sets the wait back to zero.
    EXPECT_EQ(s.currentBackoff(), 0);
}

TEST_F(AnalyticsUpload, CapDropsTheOldestAndReportsTheCount) {
    auto& s = Start(100, 5, false);
    LogCapture log;
    for (int i = 0; i < 8; ++i) s.LogEvent("e" + std::to_string(i));
    // Eight events against a capacity of five: e0, e1 and e2 are dropped, so the first one
    // uploaded below is e3.
    EXPECT_EQ(s.pending(), 5);
    EXPECT_EQ(s.dropped(), 3);
    EXPECT_TRUE(log.Contains("Analytics queue full"));
    // The count survives a restart and goes out with the next batch.
    Start(100, 5);
    EXPECT_EQ(service->dropped(), 3);
    ASSERT_TRUE(engine->RunUntil([&] { return service->pending() == 0; }, 10));
    auto body = json::parse(server.PostedBodies("/collect").at(0));
    EXPECT_EQ(body["dropped"], 3);
    EXPECT_EQ(body["batch"][0]["name"], "e3");
    // Once the count has been delivered it starts again at zero.
    EXPECT_EQ(service->dropped(), 0);
}

TEST_F(AnalyticsUpload, ChosenBySettingAndFedByTheManagersFlush) {
    // Start is not used, because the service has to be picked by the engine from the url setting.
    engine = std::make_unique<Engine>();
    engine->app().persistentDataPath = data.path();
    server.InstallOn(*engine);
    engine->settings().Set("analytics_upload_url", server.Url("/collect"));
    // Sent before the manager is ready, so all fifty wait in its queue and reach the service
    // through the flush.
    for (int i = 0; i < 50; ++i) AnalyticsManager::SendEvent("queued", {{"i", std::to_string(i)}});
    auto* s = dynamic_cast<DurableAnalyticsService*>(CurrentAnalyticsService(*engine).get());
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(engine->RunUntil([] { return AnalyticsManager::analyticsInitialized(); }, 5));
    ASSERT_TRUE(engine->RunUntil([&] { return Uploaded().size() == 50; }, 10));
    EXPECT_EQ(Uploaded()[49]["params"]["i"], "49");
}

// Runs in a child process (see below): accepts events one by one and says so
// on stdout after each, until it is killed.
TEST_F(AnalyticsUpload, ChildAcceptsEventsUntilKilled) {
    const char* db = std::getenv("VORN_ANALYTICS_CHILD_DB");
    // An ordinary run has no such variable and skips; without this the endless loop below would
    // hang it.
    if (!db) GTEST_SKIP() << "runs as the child of EventsSurviveSigkillBetweenAcceptanceAndUpload";
    Engine e;
    DurableAnalyticsService::Options o;
    o.databasePath = db;
    DurableAnalyticsService s(e, o);
    s.SetAnalyticsCollectionEnabled(true);
    for (int i = 0;; ++i) {
        s.LogEvent("e" + std::to_string(i), "i", std::to_string(i));
        // Printed after LogEvent returns, so a number read by the parent stands for events already
        // accepted: "accepted 1" follows e0.
        std::printf("accepted %d\n", i + 1);
        // Output to a pipe is buffered in blocks, so without the flush the parent would see the
        // lines much later.
        std::fflush(stdout);
    }
}

TEST_F(AnalyticsUpload, EventsSurviveSigkillBetweenAcceptanceAndUpload) {
    // The path must be the one the service uses under the data directory, since Start below is
    // expected to open the same queue.
    std::string db = data / "analytics_queue.db";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string self = "/proc/self/exe", filter = "--gtest_filter=AnalyticsUpload.ChildAcceptsEventsUntilKilled";
    std::string env = "VORN_ANALYTICS_CHILD_DB=" + db;
    // The strings behind these pointers are made before the fork, so the child can go straight to
    // execve.
    char* argv[] = {self.data(), filter.data(), nullptr};
    // This is the child's whole environment; nothing else is inherited.
    char* envp[] = {env.data(), nullptr};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::execve("/proc/self/exe", argv, envp);
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent has closed its write end, so fgets reports the end if the child dies early
    // instead of blocking.
    FILE* out = ::fdopen(fds[0], "r");
    // Kill it right after it reports the 731st accepted event.
    int accepted = 0;
    // Lines that do not match the pattern, such as the test framework's own output, leave accepted
    // unchanged.
    char line[128];
    while (accepted < 731 && std::fgets(line, sizeof line, out)) std::sscanf(line, "accepted %d", &accepted);
    ::kill(pid, SIGKILL);
    // Waiting for the child makes sure it is gone before its database is opened again.
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::fclose(out);
    ASSERT_EQ(accepted, 731);
    // Confirms that the kill ended the child and not an exit of its own.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // The next start uploads every accepted event, in order.
    auto& s = Start(500);
    // At least, not exactly: the child may have accepted more between its 731st line and the
    // signal.
    EXPECT_GE(s.pending(), accepted);
    ASSERT_TRUE(engine->RunUntil([&] { return s.pending() == 0; }, 20));
    auto events = Uploaded();
    ASSERT_GE(events.size(), static_cast<size_t>(accepted));
    for (int i = 0; i < accepted; ++i) ASSERT_EQ(events[static_cast<size_t>(i)]["name"], "e" + std::to_string(i));
}

TEST_F(AnalyticsUpload, StoppingDuringAnUploadKeepsTheBatch) {
    auto& s = Start();
    server.Hold("/collect");
    s.LogEvent("kept");
    // The request has reached the server but has no answer, which is the moment the service is
    // taken away.
    ASSERT_TRUE(engine->RunUntil([&] { return server.Waiting("/collect") == 1; }, 5));
    service.reset();  // ends the transfer instead of waiting for its answer
    server.Release("/collect");
    Start();
    // A batch is removed when its answer arrives, so the interrupted one is still there after the
    // restart.
    EXPECT_EQ(service->pending(), 1);
    ASSERT_TRUE(engine->RunUntil([&] { return service->pending() == 0; }, 10));
    EXPECT_EQ(Uploaded().back()["name"], "kept");
}
