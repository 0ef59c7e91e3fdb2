/*
 * Plays the launch from its scene to the main page, with temporary folders as storage and a
 * downloader whose answers the test gives by hand. Launch builds the engine and the page, Extract
 * reports the unpacking, the test then answers the update check or lets it time out, and
 * RunToMainPage steps the engine until the hand-over. The outcome is read from recorded events,
 * the key-value store and the downloader's call counters. The last test checks the configuration
 * record by itself.
 */
#include <gtest/gtest.h>

#include "support/bundle_fixture.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"
#include "vorn/common/sqlite.h"
#include "vorn/core/log.h"
#include "vorn/delivery/app_update_and_downloader_vorn.h"
#include "vorn/launch/app_const.h"
#include "vorn/launch/launch_page_manager.h"
#include "vorn/launch/launch_scene.h"
#include "vorn/launch/load_dll.h"

using namespace vorn;
using vorn::test::EventRecorder;
using vorn::test::TempDir;

namespace {

// The folders are declared before the engine, so they are destroyed after it. The raw pointers are
// fetched again by each Launch and must not be used once the engine is reset.
struct LaunchTest : ::testing::Test {
    TempDir packaged, data;
    std::unique_ptr<Engine> engine;
    std::shared_ptr<EventRecorder> events;
    LaunchPageManager* page = nullptr;
    AppUpdateAndDownloader_Vorn* dl = nullptr;
    bool mainPage = false;

    void SetUp() override { Log::SetConsoleEnabled(false); }

    // Starts the launch with the given "config.json" (none when empty), the
    // downloader answering only when the test makes it.
    void Launch(const std::string& config, bool online = true) {
        if (!config.empty()) packaged.Write("config.json", config);
        vorn::test::WriteLaunchBundles(packaged.path());
        engine = std::make_unique<Engine>();
        engine->app().streamingAssetsPath = packaged.path();
        engine->app().persistentDataPath = data.path();
        engine->app().temporaryCachePath = data.path();
        if (!online) engine->app().internetReachability = NetworkReachability::NotReachable;
        events = EventRecorder::Install(*engine);
        dl = AppUpdateAndDownloader_Vorn::Instance();
        dl->manualReports = true;
        engine->RegisterScene("MainApp_MainPage", [](Engine& e) { e.CreateObject("MainPage"); });
        // A latch: once the main page has loaded, later scenes do not clear it, so a test that
        // launches again has to reset it.
        engine->sceneLoaded.Add([this](const std::string& n) { mainPage = mainPage || n == "MainApp_MainPage"; });
        RegisterLaunchScene(*engine);
        engine->LoadScene(kLaunchSceneName);
        engine->Step();  // builds the page; its first frame reads the configuration
        page = engine->Find("LaunchPage")->GetComponent<LaunchPageManager>();
        // A failed ASSERT leaves Launch but not the calling test, which goes on to its next line.
        ASSERT_EQ(dl->initGameCalls, 1);
    }
    // Milliseconds on the engine's clock since the start time that the launch stored.
    int64_t SinceStart() {
        return engine->NowMs() -
               SQLiteExtension::SQLite::Instance().GetValue("mainapp", "home_loading_start_time", int64_t{0});
    }
    // Packaged extraction: mainapp at once, then the sub-apps after `seconds` more.
    void Extract(double seconds) {
        // The sub-apps are requested after mainapp is reported, so their answer has to wait for
        // that call. The second wait counts from the stored start time, not from here: Extract(2)
        // answers once SinceStart() reaches 2000, and time already spent is included.
        dl->OnComplete_Vorn("mainapp");
        engine->RunUntil([&] { return dl->initSubAppCalls == 1; }, 1);
        ASSERT_EQ(dl->initSubAppCalls, 1);
        engine->RunUntil([&] { return SinceStart() >= static_cast<int64_t>(seconds * 1000); }, seconds + 1);
        dl->OnComplete_Vorn("AllSubApp");
    }
    bool RunToMainPage(double maxSeconds = 30) {
        return engine->RunUntil([&] { return mainPage; }, maxSeconds);
    }
    // Without the event the map is empty, so a comparison fails instead of following a null
    // pointer.
    StringMap Finish() {
        const auto* e = events->Find("resource_loading_finish");
        return e ? e->params : StringMap{};
    }
};

const char* kConfig5 = R"({"timeOut": 5, "wrapVersion": 3})";

}  // namespace

TEST_F(LaunchTest, MissingConfigurationMeansNoUpdateCheck) {
    LogCapture logs;
    Launch("");
    EXPECT_TRUE(logs.Contains("config.json error"));
    Extract(0);
    ASSERT_TRUE(RunToMainPage());
    EXPECT_EQ(dl->updateGameCalls, 0);
    EXPECT_FALSE(logs.Contains("^^^Start Timer"));
    EXPECT_EQ(
        Finish(),
        (StringMap{
            {"unzip", "success"}, {"time_spent", "0"}, {"api_network_status", "available"}, {"mainapptxt", "failed"}}));
    EXPECT_EQ(events->Count("resource_loading_finish"), 1);
    EXPECT_EQ(events->Count("home_loading_finish"), 1);
}

// 2 seconds are over the limit of 0, hence "timeout". The whole map is compared, so the network
// and update keys must be absent.
TEST_F(LaunchTest, SlowExtractionWithTimeOutZeroReportsTimeout) {
    Launch(R"({"timeOut": 0})");
    Extract(2);
    ASSERT_TRUE(RunToMainPage());
    EXPECT_EQ(Finish(), (StringMap{{"unzip", "timeout"}, {"time_spent", "2"}}));
    EXPECT_EQ(events->Find("unzip_finish")->params, (StringMap{{"time_spent", "2"}}));
}

// The boundary: 3 seconds against a limit of 3 is not yet a time-out, so unzip is "success", but
// the update check is skipped and "need_update" is not reported.
TEST_F(LaunchTest, ExtractionTakingExactlyTimeOutSkipsUpdateButReportsSuccess) {
    Launch(R"({"timeOut": 3})");
    Extract(3);
    ASSERT_TRUE(RunToMainPage());
    EXPECT_EQ(dl->updateGameCalls, 0);
    StringMap p = Finish();
    EXPECT_EQ(p.Get("unzip"), "success");
    EXPECT_EQ(p.Get("api_network_status"), "available");
    EXPECT_EQ(p.Get("mainapptxt"), "failed");
    EXPECT_FALSE(p.Contains("need_update"));
}

// The parameters of "resource_loading_finish" in each outcome of the update check.
TEST_F(LaunchTest, HandOverEventInEachBranch) {
    // A null outcome means the downloader gives no answer: the run is offline, or the 5-second
    // limit has to end the wait.
    struct Case {
        const char* name;
        bool online;
        std::string mainapptxt;  // what the update wrote ("" = nothing)
        std::function<void(LaunchTest&)> outcome;
        StringMap expect;  // beyond unzip and time_spent
    };
    auto noUpdate = [](LaunchTest& t) { t.dl->OnNoUpdate_Vorn(); };
    std::vector<Case> cases = {
        {"offline", false, "", nullptr, {{"api_network_status", "unavailable"}}},
        {"nothing to update",
         true,
         "success",
         noUpdate,
         {{"api_network_status", "available"}, {"mainapptxt", "success"}, {"need_update", "no"}}},
        {"updated then nothing more",
         true,
         "success",
         [](LaunchTest& t) {
             // Completing the update does not end the launch: it starts a second check, and
             // "nothing more" as its answer leads to the hand-over. "need_update" still says
             // "yes".
             t.dl->OnComplete_Vorn("mainapp");
             EXPECT_EQ(t.dl->updateGameCalls, 2);  // the check repeats
             t.dl->OnNoUpdate_Vorn();
         },
         {{"api_network_status", "available"},
          {"mainapptxt", "success"},
          {"need_update", "yes"},
          {"update_status", "success"}}},
        {"failed",
         true,
         "success",
         [](LaunchTest& t) {
             t.dl->OnFail_Vorn("mainapp");
             EXPECT_EQ(t.dl->cancelCalls, 1);
         },
         {{"api_network_status", "available"},
          {"mainapptxt", "success"},
          {"need_update", "yes"},
          {"update_status", "failed"}}},
        {"list failed", true, "failed", noUpdate, {{"api_network_status", "available"}, {"mainapptxt", "failed"}}},
        {"time-out after the list",
         true,
         "success",
         nullptr,
         {{"api_network_status", "available"},
          {"mainapptxt", "success"},
          {"need_update", "yes"},
          {"update_status", "timeout"}}},
        {"time-out before the list",
         true,
         "",
         nullptr,
         {{"api_network_status", "available"}, {"mainapptxt", "timeout"}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        mainPage = false;
        Launch(kConfig5, c.online);
        Extract(0);
        if (c.online) {
            ASSERT_EQ(dl->updateGameCalls, 1);
        }
        // Written after Launch, because the launch clears this key at its start. An empty value
        // leaves it unset, which is reported as "timeout".
        if (!c.mainapptxt.empty()) SQLiteExtension::SQLite::Instance().SetValue("mainapp", "mainapptxt", c.mainapptxt);
        if (c.outcome) c.outcome(*this);
        ASSERT_TRUE(RunToMainPage());
        StringMap p = Finish();
        EXPECT_EQ(p.Get("unzip"), "success");
        EXPECT_TRUE(p.Contains("time_spent"));
        // These two are checked above, and the time spent only for its presence; with them gone
        // the rest must equal the expected map exactly, so a surplus key fails too.
        p.Remove("unzip");
        p.Remove("time_spent");
        EXPECT_EQ(p, c.expect);
        EXPECT_EQ(events->Count("resource_loading_finish"), 1);
        // Launch constructs the new engine before the assignment frees the old one, so without
        // this reset two engines would exist at the same time.
        engine.reset();
        std::filesystem::remove(packaged / "config.json");
    }
}

TEST_F(LaunchTest, TimeOutRacingUpdateResultGivesOneHandOver) {
    LogCapture logs;
    Launch(kConfig5);
    Extract(0);
    // The time-out fires while the update is still running...
    engine->RunUntil([&] { return page->isTimeUp_Vorn; }, 6);
    ASSERT_TRUE(page->isTimeUp_Vorn);
    // ...and the update answers during the time-out's bar animation.
    dl->OnNoUpdate_Vorn();
    ASSERT_TRUE(RunToMainPage());
    // Leaves time for a second hand-over to show up before the events are counted.
    engine->RunFor(3);
    EXPECT_EQ(events->Count("resource_loading_finish"), 1);
    EXPECT_EQ(events->Count("home_loading_finish"), 1);
    EXPECT_EQ(engine->Find("LaunchPage"), nullptr);
    EXPECT_EQ(logs.Count("^^^Stop Timer"), 1);
}

TEST_F(LaunchTest, ProgressNeverMovesBack) {
    Launch(kConfig5);
    Image* bar = page->progress_Vorn.get();
    engine->RunFor(1);
    float before = bar->fillAmount;
    EXPECT_GT(before, 0);
    bool called = false;
    page->SetProgress(0.3f, 0.1f, [&] { called = true; });  // lower than the 0.4 target
    EXPECT_TRUE(called);                                    // at once
    EXPECT_FLOAT_EQ(page->pst_Vorn, 0.4f);
    float last = bar->fillAmount;
    // The refused call must not disturb the running animation either: over 120 frames the bar may
    // stand still or grow.
    for (int i = 0; i < 120; ++i) {
        engine->Step();
        EXPECT_GE(bar->fillAmount, last);
        last = bar->fillAmount;
    }
    page->SetProgress(0.5f, 0.2f);  // replaces the 8-second animation
    // Longer than the 0.2-second animation, so the bar is at its target and the text shows 0.5 as
    // "50%".
    engine->RunFor(0.3);
    EXPECT_FLOAT_EQ(bar->fillAmount, 0.5f);
    EXPECT_EQ(page->loadingProgressText_Vorn->text, "50%");
}

TEST_F(LaunchTest, ConsentGateHoldsTheHandOverInTwoSecondSteps) {
    Launch(R"({"timeOut": 0})");
    // A bare object with the gate's name is enough to hold the launch; no gate component is
    // needed.
    GameObject* gate = engine->CreateObject("PolicyGate(Clone)");
    Extract(0);
    ASSERT_FALSE(RunToMainPage(20));
    EXPECT_TRUE(page->loading_Vorn->activeSelf());  // still waiting, before the decoration is hidden
    EXPECT_EQ(page->loadDll_Vorn->GetComponent<LoadDll>()->activations, 1);
    engine->Destroy(gate);
    double removedAt = engine->time();
    ASSERT_TRUE(RunToMainPage());
    // seen at the next 2-second look, then 0.5 + 1.5 + 1 s of the remaining waits
    double took = engine->time() - removedAt;
    // The remaining waits add up to 3 seconds and the next look is at most 2 seconds away, so the
    // total lies between 3 and 5, with 0.1 allowed for frame steps.
    EXPECT_GT(took, 3.0);
    EXPECT_LE(took, 2.0 + 3.0 + 0.1);
}

TEST_F(LaunchTest, KeysWrittenAndDeletedAtStart) {
    // Refers to the Instance function, not to the object, so each kv() asks for the store again,
    // after Launch has built the engine.
    auto& kv = SQLiteExtension::SQLite::Instance;
    Launch(kConfig5);
    for (const char* k : {"need_update", "nextApp", "BannerIDLoad", "LaunchLoad", "mainapptxt"})
        EXPECT_FALSE(kv().ContainKey("mainapp", k)) << k;
    EXPECT_EQ(kv().GetValue("mainapp", "subapp_click", std::string()), "0");
    EXPECT_EQ(kv().GetValue("mainapp", "isShowNoInterNet", std::string()), "0");
    // The default of -1 tells a stored 0 from a missing entry.
    EXPECT_EQ(engine->preferences().GetInt("subapp_click_times", -1), 0);
    kv().SetValue("mainapp", "wrapVersion", int32_t{3});
    Extract(0);
    dl->OnNoUpdate_Vorn();
    ASSERT_TRUE(RunToMainPage());
    EXPECT_EQ(kv().GetValue("mainapp", "need_update", std::string()), "none");
    EXPECT_TRUE(kv().GetValue("mainapp", "LaunchLoad", false));
    EXPECT_TRUE(kv().GetValue("mainapp", "NoNextLoad", false));
    EXPECT_EQ(events->Count("map"), 1);  // stored wrapVersion equals the configured one
}

TEST(AppConstTest, DefaultsPartialAndBrokenFiles) {
    Log::SetConsoleEnabled(false);
    Engine e;
    EXPECT_TRUE(AppConst::DebugMode());
    EXPECT_TRUE(AppConst::UpdateMode());
    EXPECT_EQ(AppConst::timeOut(), 0);
    EXPECT_TRUE(AppConst::getAllSubAppName().empty());

    LogCapture logs;
    ASSERT_TRUE(AppConst::SetConfig(R"({"timeOut": 7, "DebugMode": false, "unknown": 1,
        "subappName": ["a", "b", "a"], "subappVersion": [1, 2, 3], "androidLocalPro": "a,b"})"));
    EXPECT_EQ(AppConst::timeOut(), 7);
    EXPECT_FALSE(AppConst::DebugMode());
    EXPECT_TRUE(AppConst::UpdateMode());  // missing key keeps its default
    EXPECT_EQ(AppConst::getAndroidLocalPro(), "a,b");
    // Names and versions are paired by index: "a" stands at 0 and 2 with versions 1 and 3, and the
    // lookup gives 1. An unknown name gives -1.
    EXPECT_EQ(AppConst::getSubAppVersion("a"), 1);  // the first of two entries
    EXPECT_EQ(AppConst::getSubAppVersion("b"), 2);
    EXPECT_EQ(AppConst::getSubAppVersion("c"), -1);
    EXPECT_TRUE(
        logs.Contains("wrapVersion:0     resVersion:0     timeOut:7     eventLevel:0   testLocalUrl:False"
                      "  iosLocalPro:  androidLocalPro:a,b  subappName:[a, b, a]"));

    // No text, no JSON, a root that is not an object, a string or a fraction for a whole number, a
    // string among the versions, and a number too large for 32 bits. One bad value rejects the
    // whole text.
    for (const char* broken : {"", "not json", "[1,2]", R"({"timeOut": "5"})", R"({"timeOut": 1.5})",
                               R"({"subappVersion": ["x"]})", R"({"wrapVersion": 99999999999})"}) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(AppConst::SetConfig(broken));
        EXPECT_EQ(AppConst::timeOut(), 7);  // the record in force stays
    }
}
