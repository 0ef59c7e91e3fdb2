// Remote configuration: the readers' fall-backs, the start task against the
// HTTPS fixture, the kept copy for offline starts.
#include <nlohmann/json.hpp>

#include "sdk/sdk_fixture.h"
#include "support/content_fixture.h"
#include "vorn/core/settings.h"
#include "vorn/services/remote_config_service.h"

using namespace vorn;
using namespace vorn::test;

namespace {
struct RemoteConfig : SdkFixture {};
}  // namespace

TEST_F(RemoteConfig, Readers) {
    SDKManager_Vorn* sdk = Start();
    RemoteConfigManager& rc = sdk->remoteConfig;
    LogCapture log;
    // Before anything: no promotion file, no values.
    EXPECT_FALSE(rc.GetCommonValue().has_value());
    EXPECT_TRUE(rc.IsNewestVersion());
    struct Case {
        const char* value;
        bool newest;
    } versions[] = {{R"({"newest_version":"false"})", false},
                    {R"({"newest_version":"False"})", true},
                    {R"({"newest_version":"no"})", true},
                    {R"({})", true},
                    {"null", true},
                    {"{broken", true}};
    for (auto& c : versions) {
        rc.SetRemoteValue("newest_version", c.value);
        EXPECT_EQ(rc.IsNewestVersion(), c.newest) << c.value;
    }
    EXPECT_EQ(log.Count("============RemoteConfig Error=============="), 2);  // the broken one

    rc.SetRemoteValue("k", R"({"a": 5, "url": "x", "b": "y"})");
    EXPECT_EQ(rc.GetRemoteValue("k", std::string("url")), "x");
    EXPECT_EQ(rc.GetRemoteValue("k", std::string("a")), "url");  // a number: the next quoted text
    EXPECT_EQ(rc.GetRemoteValue("k", std::string("nope")), "");
    EXPECT_EQ(rc.GetRemoteValue("k", std::nullopt), R"({"a": 5, "url": "x", "b": "y"})");

    // The promotion file's "common_key" is the fall-back of a missing or broken remote value.
    rc.SetDefaultValue(R"({"common_key": {"CloseBtns": [{"closeBtnColor": "1,0,0", "closeBtnScale": "1.2"}]}})");
    auto k = rc.GetCommonValue();
    ASSERT_TRUE(k && k->CloseBtns);
    EXPECT_EQ((*k->CloseBtns)[0].closeBtnColor, "1,0,0");
    rc.SetRemoteValue("common_key", R"({"CloseBtns": [{"closeBtnColor": "0,1,0"}]})");
    EXPECT_EQ((*rc.GetCommonValue()->CloseBtns)[0].closeBtnColor, "0,1,0");
    rc.SetRemoteValue("common_key", R"({"CloseBtns": 3})");
    EXPECT_EQ((*rc.GetCommonValue()->CloseBtns)[0].closeBtnColor, "1,0,0");
}

TEST_F(RemoteConfig, FetchActivatesAndAnOfflineStartReadsTheKeptCopy) {
    server.WriteFile("rc.json",
                     R"({"newest_version": "{\"newest_version\":\"false\"}", "main_app_urls": {"urls": []}})");
    auto start = [&](const std::string& url) {
        SDKManager_Vorn* sdk = Start();
        engine->settings().Set("remote_config_url", url);
        return sdk;
    };
    SDKManager_Vorn* sdk = start(server.Url("/rc.json"));
    LogCapture log;
    sdk->Init();
    EXPECT_FALSE(sdk->remoteInit);
    ASSERT_TRUE(RunUntil([&] { return sdk->remoteInit; }, 5));
    ASSERT_TRUE(RunUntil([&] { return log.Contains("Remote data loaded and ready for use. Last fetch time"); }, 10));
    EXPECT_FALSE(sdk->remoteConfig.IsNewestVersion());
    EXPECT_EQ(sdk->remoteConfig.GetRemoteValue("main_app_urls"), R"({"urls":[]})");

    // Next start without network: the kept copy is in force from the first frame.
    server.SetFault("/rc.json", {.status = 503});
    sdk = start(server.Url("/rc.json"));
    EXPECT_FALSE(sdk->remoteConfig.IsNewestVersion());
    sdk->Init();
    ASSERT_TRUE(RunUntil([&] { return log.Contains("LastFetchStatus: Failure"); }, 10)) << [&] {
        std::string all;
        for (auto& l : log.Texts()) all += l + "\n";
        return all;
    }();
    EXPECT_FALSE(sdk->remoteConfig.IsNewestVersion());

    // Without an address every key reads its default.
    sdk = start("");
    EXPECT_TRUE(sdk->remoteConfig.IsNewestVersion());
    EXPECT_EQ(sdk->remoteConfig.GetRemoteValue("main_app_urls"), "");
}

namespace {
struct RemoteServerList : ::testing::Test, ContentFixture {
    Reports r;
};
}  // namespace

// The downloader's server list comes from the remote configuration: fetched
// and activated in one run, in force from the start of the next.
TEST_F(RemoteServerList, MainAppUrlsOfTheLastActivationChooseTheContentServer) {
    config = R"({"testLocalUrl": false, "wrapVersion": 1})";
    PublishPack("mainapp", {{"mainapp/a.bndl", "a"}});
    nlohmann::json urls = {{"test_urls", {{{"url", server.Url("/")}, {"slash", "/"}, {"suffix", ""}}}}};
    server.WriteFile("rc.json", nlohmann::json{{"main_app_urls", urls.dump()}}.dump());
    LogCapture log;
    auto run = [&] {
        auto* dl = Start();
        engine->settings().Set("remote_config_url", server.Url("/rc.json"));
        dl->_currRemote_Vorn.test_urls = {{"https://127.0.0.1:1/", "/", ""}};  // nothing listens there
        SDKManager_Vorn::Instance()->Init();
        return dl;
    };
    run();
    ASSERT_TRUE(RunUntil([&] { return log.Contains("Remote data loaded and ready for use."); }, 10));
    auto* dl = run();
    r.Attach(dl);
    dl->UpdateGame("mainapp", -1);
    ASSERT_TRUE(RunUntil([&] { return r.ended; }, 20));
    EXPECT_EQ(r.log, (std::vector<std::string>{"complete:mainapp"}));
    EXPECT_TRUE(log.Contains("GetCheckURL: _currRemote"));
    EXPECT_EQ(Read("mainapp/a.bndl"), "a");
}
