// The launch with the real downloader: packaged content, an update from the
// HTTPS test server under the time-out, and the hand-over's report.
#include <gtest/gtest.h>

#include "support/bundle_fixture.h"
#include "support/content_fixture.h"
#include "vorn/launch/launch_scene.h"

using namespace vorn;
using namespace vorn::test;

namespace {

struct LaunchWithServer : ::testing::Test, ContentFixture {
    bool mainPage = false;
    // Packaged files are written before Start, and both scenes are registered before the launch
    // scene is loaded. The ASSERT leaves only this helper, so a test carries on with its own
    // checks even when the main page never came.
    void Launch() {
        packaged.Write("config.json", R"({"testLocalUrl": true, "wrapVersion": 1, "timeOut": 30})");
        WriteLaunchBundles(packaged.path());
        Start();
        engine->RegisterScene("MainApp_MainPage", [](Engine& e) { e.CreateObject("MainPage"); });
        // Latches once the main page has loaded, so the load of another scene cannot clear the
        // flag again.
        engine->sceneLoaded.Add([this](const std::string& n) { mainPage = mainPage || n == "MainApp_MainPage"; });
        RegisterLaunchScene(*engine);
        engine->LoadScene(kLaunchSceneName);
        ASSERT_TRUE(RunUntil([&] { return mainPage; }, 60));
    }
    // Dereferences the recorded event directly, so call it only after a launch that has reported
    // its finish.
    StringMap Finish() { return events->Find("resource_loading_finish")->params; }
};

}  // namespace

TEST_F(LaunchWithServer, UpdateReplacesFilesThenHandsOver) {
    Files old = {{"mainapp/a.txt", "old a"}, {"mainapp/b.txt", "b"}};
    // Covers the three kinds of entry against the installed list: a.txt changed, b.txt the same
    // and c.txt new.
    Files next = {{"mainapp/a.txt", "new a"}, {"mainapp/b.txt", "b"}, {"mainapp/c.txt", "c"}};
    Install("mainapp", old);
    PublishPack("mainapp", next);
    Launch();
    for (auto& [p, c] : next) EXPECT_EQ(Read(p), c) << p;
    StringMap p = Finish();
    EXPECT_EQ(p.Get("unzip"), "success");
    EXPECT_EQ(p.Get("api_network_status"), "available");
    EXPECT_EQ(p.Get("mainapptxt"), "success");
    EXPECT_EQ(p.Get("need_update"), "yes");
    EXPECT_EQ(p.Get("update_status"), "success");
    EXPECT_EQ(events->Count("update_completed"), 1);
}

TEST_F(LaunchWithServer, ServerDownMeansTheInstalledContentIsUsed) {
    Install("mainapp", {{"mainapp/a.txt", "installed"}});
    // The server goes down before the launch begins, so even the first request fails and the
    // launch must still reach the main page.
    server.Stop();
    Launch();
    EXPECT_EQ(Read("mainapp/a.txt"), "installed");
    StringMap p = Finish();
    EXPECT_EQ(p.Get("mainapptxt"), "failed");
    EXPECT_FALSE(p.Contains("update_status"));  // the list never arrived
}

// An empty file and a list in upper case settle in one update: the launch
// hands over without waiting out its time-out, and the next launch downloads
// nothing.
TEST_F(LaunchWithServer, EmptyFilesAndUpperCaseListsSettleInOneUpdate) {
    Files old = {{"mainapp/a.txt", "old a"}};
    Files next = {{"mainapp/a.txt", "new a"}, {"mainapp/empty.txt", ""}};
    Install("mainapp", old);
    PublishPack("mainapp", next, 1, /*upperCase=*/true);
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch);
        mainPage = false;
        LogCapture logs;
        Launch();
        EXPECT_FALSE(logs.Contains("^^timer up"));
        EXPECT_LT(engine->time(), 30.0);
        for (auto& [p, c] : next) EXPECT_EQ(Read(p), c) << p;
        EXPECT_EQ(server.RequestCount("/" + Root() + "mainapp/empty.txt"), 1);
        EXPECT_EQ(server.RequestCount("/" + Root() + "mainapp/a.txt"), 1);
        EXPECT_EQ(Finish().Get("need_update"), launch == 0 ? "yes" : "no");
    }
}
