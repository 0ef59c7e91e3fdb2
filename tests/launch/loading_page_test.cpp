/*
 * Runs the loading page component in small engines over temporary launch bundles. The page reads
 * the configuration, drops listeners that are not permanent, frees unused assets, and then loads
 * its bundle and shows a "LoadingPage" template under the name "[LoadingPage]". That takes several
 * frames, so the tests step the engine until the overlay or a log line appears. The template comes
 * from code in the first test, is absent in the second and lies in the bundle in the third.
 */
#include <gtest/gtest.h>

#include "support/bundle_fixture.h"
#include "support/temp_dir.h"
#include "vorn/assets/res_manager_vorn.h"
#include "vorn/common/util_vorn.h"
#include "vorn/core/log.h"
#include "vorn/gamekit/messenger_vorn.h"
#include "vorn/launch/app_const.h"
#include "vorn/launch/main_app_loading_page_vorn.h"

using namespace vorn;

namespace {
// Does nothing: the tests ask whether it is registered, not whether it is called.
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
    // Both listeners are added before the scene loads, so the page's cleaning meets one event
    // marked permanent and one that is not.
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

// Neither a configuration nor a template is provided. The run waits for the template message,
// which shows that a failed read does not stop the page from going on.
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

namespace {
// The main pack's launch bundles, with a "LoadingPage" template inside the loading-page bundle.
void WriteBundlesWithTemplate(const std::string& root) {
    // The standard set comes first, so that the loading-page bundle written below is the one left
    // in the pack.
    vorn::test::WriteLaunchBundles(root);
    AssetBundleWriter w;
    w.AddObjectTemplate("LoadingPage", {{"name", "LoadingPage"}, {"children", {{{"name", "Spinner"}}}}});
    vorn::test::PackWriter p{root, "mainapp", {}};
    p.Bundle("mainapp_loadingpage_assets.bndl", {"comm.bndl"}, w);
}
}  // namespace

// Content built as data: the template comes from the bundle that was asked for, not from
// code; the page also frees unused assets before it asks for its bundle.
TEST(LoadingPage, InstantiatesTheTemplateOfItsBundleAndClearsMemory) {
    Log::SetConsoleEnabled(false);
    vorn::test::TempDir packaged;
    packaged.Write("config.json", "{}");
    packaged.Write("ui/unused.txt", "x");
    WriteBundlesWithTemplate(packaged.path());
    Engine engine;
    engine.app().streamingAssetsPath = packaged.path();
    bool loaded = false;
    // The callback does not keep the pointer it gets, so nothing in the test holds the asset and
    // it counts as unused.
    ResManager_Vorn::Instance()->LoadAsset(Asset::Make("ui/unused.txt", AssetType::Text),
                                           [&](AssetPtr) { loaded = true; });
    engine.RunUntil([&] { return loaded; }, 1);
    // Proves that the asset was cached; without this, its absence after the page has run would
    // show nothing.
    ASSERT_TRUE(ResManager_Vorn::Instance()->GetAsset("ui/unused.txt"));
    engine.CreateObject("page")->AddComponent<MainAppLoadingPage_Vorn>();
    engine.RunUntil([&] { return engine.Find("[LoadingPage]") != nullptr; }, 2);
    GameObject* page = engine.Find("[LoadingPage]");
    ASSERT_NE(page, nullptr);
    // No template is registered in code here, so the "Spinner" child can come from the bundle
    // alone.
    EXPECT_NE(page->transform()->Find("Spinner"), nullptr);
    EXPECT_FALSE(ResManager_Vorn::Instance()->GetAsset("ui/unused.txt"));

    bool called = false;
    Util_Vorn::LoadScene([&] { called = true; });
    EXPECT_TRUE(called);  // the bundle is cached: the callback comes at once
    // LoadScene leaves the usual clone name, so this is a second object beside the page's own
    // "[LoadingPage]".
    EXPECT_NE(engine.Find("LoadingPage(Clone)"), nullptr);
}
