/*
 * Checks how the update client picks its download addresses, with the fixture's local server at
 * the other end. Start gives a client built from the current config; a download test then replaces
 * the list of server entries, directly or through the remote config, attaches the reports and
 * calls UpdateGame. Running the engine until the reports have ended carries the run through, and
 * the report log shows whether a usable entry was found.
 */
#include <gtest/gtest.h>

#include "support/content_fixture.h"
#include "vorn/sdk/sdk_manager_vorn.h"

using namespace vorn;
using namespace vorn::test;

namespace {
struct ServerSelection : ::testing::Test, ContentFixture {
    Reports r;
};
}  // namespace

TEST_F(ServerSelection, RootPathsEncodingAndTimeStamp) {
    auto* dl = Start();
    EXPECT_EQ(dl->GetResRootPath(12), "android/test/12/");
    config = R"({"DebugMode": false})";
    dl = Start(RuntimePlatform::IPhonePlayer);
    EXPECT_EQ(dl->GetResRootPath(3), "ios/production/3/");
    // Doubled slashes collapse first, then each slash left is written as the current slash text.
    EXPECT_EQ(dl->EncodeURL("a//b/c"), "a/b/c");
    dl->_currUrls_Vorn.slash = "%2F";
    EXPECT_EQ(dl->EncodeURL("a//b/c"), "a%2Fb%2Fc");
    // "yyyymmddhhmmss": year, minute, day, 12-hour hour, minute, second
    std::tm t{};
    // Month 11 is December, yet "07" follows the year because the minute stands there; 15 o'clock
    // becomes 03. With tm_isdst at -1, mktime works out daylight saving itself.
    t.tm_year = 2026 - 1900, t.tm_mon = 11, t.tm_mday = 5, t.tm_hour = 15, t.tm_min = 7, t.tm_sec = 9, t.tm_isdst = -1;
    engine->SetCalendarNowMs(static_cast<int64_t>(std::mktime(&t)) * 1000);
    EXPECT_EQ(dl->TimeStamp(), "20260705030709");
}

TEST_F(ServerSelection, ProbeSkipsNonTlsAndEmptyEntriesAndFailsWithoutTraffic) {
    auto* dl = Start();
    r.Attach(dl);
    dl->_currRemote_Vorn.test_urls = {{"", "/", ""}, {"http://127.0.0.1:1/", "/", ""}};
    dl->UpdateGame("mainapp", -1);
    ASSERT_TRUE(RunUntil([&] { return r.ended; }, 1));  // no waits: nothing was tried
    EXPECT_EQ(r.log, (std::vector<std::string>{"fail:mainapp"}));
    EXPECT_EQ(server.RequestCount("/" + Root() + "mainapp.txt"), 0);
}

TEST_F(ServerSelection, SlashTextStandsForEverySlashOfThePath) {
    // A server that keeps every file at its root, "/" spelled "__" in the names.
    Files files = {{"mainapp/a.bndl", "a"}};
    // The root "android/test/1/" is respelled along with the pack's own path.
    server.WriteFile("android__test__1__mainapp.txt", ChecksumListOf(files));
    server.WriteFile("android__test__1__mainapp__a.bndl", "a");
    auto* dl = Start();
    r.Attach(dl);
    dl->_currRemote_Vorn.test_urls = {{server.Url("/"), "__", ""}};
    dl->UpdateGame("mainapp", -1);
    ASSERT_TRUE(RunUntil([&] { return r.ended; }));
    EXPECT_EQ(r.log, (std::vector<std::string>{"complete:mainapp"}));
    EXPECT_EQ(Read("mainapp/a.bndl"), "a");
}

TEST_F(ServerSelection, RemoteListReplacesTheBuiltInOneAndABrokenOneIsIgnored) {
    config = R"({"testLocalUrl": false, "wrapVersion": 1})";
    PublishPack("mainapp", {{"mainapp/a.bndl", "a"}});
    auto* dl = Start();
    dl->_currRemote_Vorn.test_urls = {{"https://127.0.0.1:1/", "/", ""}};  // nothing listens there
    auto* sdk = SDKManager_Vorn::Instance();
    // The built-in entry points at a closed port, so the completed run below proves that this list
    // was used instead.
    sdk->remoteConfig.SetRemoteValue(
        "main_app_urls", R"({"test_urls": [{"url": ")" + server.Url("/") + R"(", "slash": "/", "suffix": ""}]})");
    sdk->remoteInit = true;
    LogCapture logs;
    r.Attach(dl);
    dl->UpdateGame("mainapp", -1);
    ASSERT_TRUE(RunUntil([&] { return r.ended; }));
    EXPECT_EQ(r.log, (std::vector<std::string>{"complete:mainapp"}));
    EXPECT_TRUE(logs.Contains("GetCheckURL: _currRemote"));

    sdk->remoteConfig.SetRemoteValue("main_app_urls", "{not json");
    // Without the reset, ended would still be true and RunUntil would return at once.
    r = {};
    r.Attach(dl);
    dl->UpdateGame("mainapp", -1);
    ASSERT_TRUE(RunUntil([&] { return r.ended; }));
    EXPECT_EQ(r.log, (std::vector<std::string>{"noupdate"}));  // the lists in force stay
    EXPECT_EQ(logs.Count("============RemoteConfig Error=============="), 2);
}
