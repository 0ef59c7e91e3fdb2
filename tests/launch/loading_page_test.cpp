#include <gtest/gtest.h>

#include "vorn/gamekit/messenger_vorn.h"
#include "vorn/launch/app_const.h"
#include "vorn/launch/main_app_loading_page_vorn.h"
#include "vorn/core/log.h"
#include "support/bundle_fixture.h"
#include "support/temp_dir.h"

using namespace vorn;

namespace {
void Handler() {}
}  // namespace

TEST(LoadingPage, ReadsConfigCleansTheBusAndShowsTheOverlay) {
    Log::SetConsoleEnabled(false);
    vorn::test::TempDir packaged;
    packaged.Write("config.json", R"({"timeOut": 7})");
    vorn::test::WriteLaunchBundles(packaged.path());
    Engine engine;
    engine.app().streamingAssetsPath = packaged.path();
    engine.RegisterTemplate("LoadingPage", [](Engine& e, Transform* p) { return e.CreateObject("LoadingPage", p); });
    engine.RegisterScene("MainApp_LoadingPage",
                         [](Engine& e) { e.CreateObject("page")->AddComponent<MainAppLoadingPage_Vorn>(); });
    engine.RegisterScene("next", [](Engine&) {});
    Messenger_Vorn::MarkAsPermanent("kept");
    Messenger_Vorn::AddListener("kept", &Handler);
    Messenger_Vorn::AddListener("gone", &Handler);
    engine.LoadScene("MainApp_LoadingPage");
    engine.RunUntil([&] { return engine.Find("[LoadingPage]") != nullptr; }, 2);
    EXPECT_TRUE(Messenger_Vorn::HasEventListener("kept"));
    EXPECT_FALSE(Messenger_Vorn::HasEventListener("gone"));
    EXPECT_EQ(AppConst::timeOut(), 7);
    ASSERT_NE(engine.Find("[LoadingPage]"), nullptr);
    engine.LoadScene("next");
    engine.Step();
    EXPECT_NE(engine.Find("[LoadingPage]"), nullptr);  // kept across scene changes
}

TEST(LoadingPage, UnreadableConfigurationIsLogged) {
    Log::SetConsoleEnabled(false);
    vorn::test::TempDir packaged;
    vorn::test::WriteLaunchBundles(packaged.path());
    Engine engine;
    engine.app().streamingAssetsPath = packaged.path();
    LogCapture logs;
    engine.CreateObject("page")->AddComponent<MainAppLoadingPage_Vorn>();
    engine.RunUntil([&] { return logs.Contains("no LoadingPage template"); }, 2);
    EXPECT_TRUE(logs.Contains("config.json error _Vorn"));
    EXPECT_TRUE(logs.Contains("no LoadingPage template"));
}
