// The SDK manager: promotion ids, the configuration download with its retries,
// the kept copy, the change check, the daily budget refresh and the sort.
#include <filesystem>
#include <nlohmann/json.hpp>

#include "sdk/sdk_fixture.h"
#include "vorn/core/fs.h"

using namespace vorn;
using namespace vorn::test;
using nlohmann::json;

namespace {

// One promotion entry in the shape of the configuration file. Its addresses point at a local port
// where nothing listens, so the asset downloads started by the manager cannot succeed or touch the
// server's request counts.
json Vitial(const std::string& name, int rank, int frequency) {
    return {{"rank", rank},
            {"frequency", frequency},
            {"store_id", "com.x." + name},
            {"image_download_url", "https://127.0.0.1:1/" + name + ".png"},
            {"video_download_url", "https://127.0.0.1:1/" + name + ".mp4"}};
}

// Each Run is a new start of the app on the same folders, so the kept configuration and the saved
// preferences carry over from one to the next.
struct SdkManager : SdkFixture {
    const int64_t day0 = 1'800'000'000'000;  // a fixed calendar reading
    // The phone entries are out of rank order and two share a rank, so both the sort and its
    // stability can be seen. The tablet list has another length, which tells which list was
    // applied.
    json config = {{"remote_config", {{"PHONE_INTERSTITIAL_CROSS_IDS", "T-i1,T-i2"}, {"PHONE_REWARDED_IDS", "T-r1"}}},
                   {"vitial_phone", {{"apps", {Vitial("a", 2, 3), Vitial("b", 1, 9999), Vitial("c", 2, 1)}}}},
                   {"vitial_tablet", {{"apps", {Vitial("t", 1, 5)}}}},
                   {"scrolling_banner", {{"apps", json::array()}}}};
    // Publishes the current state of config; after editing it, call this again or the server keeps
    // answering with the old text.
    void Serve() { server.WriteFile(ConfigPath(), config.dump()); }
    // The calendar is set after Start, which builds a new engine, and before Init, whose work
    // reads it. The wait also ends on remoteAds because a first run without network gets built-in
    // ad units but no vitialList. Pointers from an earlier Run are dead afterwards.
    SDKManager_Vorn* Run(int64_t now, bool tablet = false) {
        SDKManager_Vorn* sdk = Start(tablet);
        engine->SetCalendarNowMs(now);
        sdk->thirdAdsOpen = false;
        sdk->Init();
        RunUntil([&] { return sdk->vitialList.has_value() || sdk->remoteAds.has_value(); }, 20);
        return sdk;
    }
    // Budgets in sorted order, not file order. The list must be present, as the optional is not
    // checked here.
    std::vector<int> Left(SDKManager_Vorn* sdk) {
        std::vector<int> out;
        for (auto& v : *sdk->vitialList) out.push_back(v.leftFrequency);
        return out;
    }
};

}  // namespace

// The version goes into the phone, tablet and scrolling banner ids but not into the plain banner
// id. On iOS the "-iOS" suffix is added to the identifier within the address, while the version
// stays the file name.
TEST_F(SdkManager, PromotionIdsAndAddresses) {
    SDKManager_Vorn* sdk = Start();
    EXPECT_EQ(sdk->gameObject()->name(), "DUREzurIvazere");
    EXPECT_EQ(sdk->kelo_ads_id, "VORN001GP-Phone-Vitial-v2.0.1");
    EXPECT_EQ(sdk->kelo_ads_id_scrollingbanner, "VORN001GP-Banner-v2.0.1");
    EXPECT_EQ(sdk->kelo_ads_id_banner, "VORN001GP");
    EXPECT_EQ(sdk->downloadurl, server.Url("/promo/com.vorn.demo/2.0.1.json"));
    EXPECT_EQ(SDKManager_Vorn::persistentDataPath, "file://" + data.path() + "/");
    sdk = Start(true, RuntimePlatform::IPhonePlayer);
    EXPECT_EQ(sdk->downloadurl, server.Url("/promo/com.vorn.demo-iOS/2.0.1.json"));
    EXPECT_EQ(sdk->kelo_ads_id_banner, "VORN001iOS");
}

// One history over four runs: budgets are refreshed on the first run, after a day, or when the
// configuration changes; otherwise the saved values are read back.
TEST_F(SdkManager, FirstRunThenNextDayThenTenMinutesLaterThenAChangedRank) {
    Serve();
    SDKManager_Vorn* sdk = Run(day0);
    ASSERT_TRUE(sdk->vitialList);
    EXPECT_TRUE(fs::Exists(sdk->desFilePath));
    // The kept copy is at desFilePath, and nothing may remain at srcFilePath once the download has
    // been taken over.
    EXPECT_FALSE(fs::Exists(sdk->srcFilePath));
    // There was no earlier copy to compare with, so a first download does not count as a change.
    EXPECT_FALSE(sdk->isConfigChange);
    // The calendar is in milliseconds, the saved time in seconds.
    EXPECT_EQ(engine->preferences().GetInt("ConfigTime"), day0 / 1000);
    EXPECT_EQ(engine->preferences().GetInt("moregameicon"), -1);
    // Sorted by rank, equal ranks in file order: b(1), a(2), c(2).
    std::vector<std::string> order;
    for (auto& v : *sdk->vitialList) order.push_back(v.store_id);
    EXPECT_EQ(order, (std::vector<std::string>{"com.x.b", "com.x.a", "com.x.c"}));
    EXPECT_EQ(Left(sdk), (std::vector<int>{9999, 3, 1}));
    EXPECT_EQ(events->Count("rc_complete"), 1);
    EXPECT_EQ(server.RequestCount("/" + ConfigPath()), 1);
    sdk->Init();  // a second Init starts nothing
    engine->RunFrames(5);
    EXPECT_EQ(server.RequestCount("/" + ConfigPath()), 1);

    // Budgets used up during the day.
    engine->preferences().SetInt("vitialLeftFrequency1", 0);
    engine->preferences().Save();
    // The same file the next day: refreshed.
    sdk = Run(day0 + 86400 * 1000LL);
    EXPECT_EQ(Left(sdk), (std::vector<int>{9999, 3, 1}));
    EXPECT_EQ(engine->preferences().GetInt("ConfigTime"), day0 / 1000 + 86400);
    // Ten minutes later: read back from the preferences.
    engine->preferences().SetInt("vitialLeftFrequency1", 2);
    engine->preferences().Save();
    // 600 s after the last refresh is too soon for the daily one, so the 2 saved above must
    // survive.
    sdk = Run(day0 + (86400 + 600) * 1000LL);
    EXPECT_FALSE(sdk->isConfigChange);
    EXPECT_EQ(Left(sdk), (std::vector<int>{9999, 2, 1}));
    // A changed rank refreshes every budget at once.
    config["vitial_phone"]["apps"][2]["rank"] = 3;
    Serve();
    engine->preferences().SetInt("vitialLeftFrequency0", 0);
    engine->preferences().Save();
    // Only 1200 s after the last refresh, so the refresh comes from the change alone: the saved 0
    // and 2 go back to 9999 and 3.
    sdk = Run(day0 + (86400 + 1200) * 1000LL);
    EXPECT_TRUE(sdk->isConfigChange);
    EXPECT_EQ(Left(sdk), (std::vector<int>{9999, 3, 1}));
}

// Three failed attempts come before the built-in units are applied. After that the manager goes on
// trying in the background, one request per round.
TEST_F(SdkManager, NoNetworkFirstRunUsesTheBuiltInUnitsAndRetriesEverySixSeconds) {
    server.SetFault("/" + ConfigPath(), {.status = 503});
    SDKManager_Vorn* sdk = Run(day0);
    EXPECT_FALSE(sdk->vitialList);
    ASSERT_TRUE(sdk->remoteAds);
    EXPECT_EQ(sdk->remoteAds->interstitialId, (std::vector<std::string>{"VORNTEST-interstitial-default"}));
    EXPECT_EQ(events->Count("rc_timeout"), 3);
    EXPECT_EQ(server.RequestCount("/" + ConfigPath()), 3);
    // Just short of the six seconds, so a request here would mean that the pause is too short.
    engine->RunFor(5.5);
    EXPECT_EQ(server.RequestCount("/" + ConfigPath()), 3);
    // Then one attempt at a time until one succeeds.
    server.ClearFaults();
    Serve();
    ASSERT_TRUE(RunUntil([&] { return sdk->vitialList.has_value(); }, 10));
    EXPECT_EQ(server.RequestCount("/" + ConfigPath()), 4);
    // The unit lists stay those of the first apply.
    EXPECT_EQ(sdk->remoteAds->interstitialId, (std::vector<std::string>{"VORNTEST-interstitial-default"}));
}

// Run 1 stores a good copy, run 2 gets a server error and run 3 gets text that does not parse. In
// both later runs the list must come from the stored copy.
TEST_F(SdkManager, KeptCopyWhenOfflineAndABrokenDownloadLeavesItInForce) {
    Serve();
    Run(day0);
    server.SetFault("/" + ConfigPath(), {.status = 500});
    SDKManager_Vorn* sdk = Run(day0 + 1000);
    ASSERT_TRUE(sdk->vitialList);
    EXPECT_EQ(sdk->vitialList->size(), 3u);
    EXPECT_EQ(sdk->remoteAds->interstitialId, (std::vector<std::string>{"T-i1", "T-i2"}));

    server.ClearFaults();
    server.WriteFile(ConfigPath(), "{not json");
    LogCapture log;
    sdk = Run(day0 + 2000);
    EXPECT_TRUE(log.Contains("is not used"));
    ASSERT_TRUE(sdk->vitialList);  // the last good copy
    EXPECT_EQ(sdk->vitialList->size(), 3u);
    // The stored file still equals the served text of run 1, so a download is checked before it
    // replaces the copy.
    EXPECT_EQ(fs::ReadText(sdk->desFilePath), config.dump());
}

// The last argument of PromotionConfigDiffers selects the tablet list. A rank changed among the
// phone entries must therefore go unnoticed on a tablet, or its budgets would be refreshed without
// reason.
TEST_F(SdkManager, TabletListAndChangeCheckOfTheDeviceClassOnly) {
    Serve();
    SDKManager_Vorn* sdk = Run(day0, true);
    ASSERT_EQ(sdk->vitialList->size(), 1u);
    EXPECT_EQ(sdk->kelo_ads_id, "VORN001GP-Tablet-Vitial-v2.0.1");
    std::string a = config.dump();
    config["vitial_phone"]["apps"][0]["rank"] = 7;
    EXPECT_FALSE(PromotionConfigDiffers(a, config.dump(), true));
    EXPECT_TRUE(PromotionConfigDiffers(a, config.dump(), false));
    // Absent and empty texts differ.
    json b = json::parse(a);
    b["vitial_tablet"]["apps"][0]["deeplink"] = "";
    EXPECT_TRUE(PromotionConfigDiffers(a, b.dump(), true));
}

// The callback stays registered after its first answer, and each message gives one answer. The
// comparison is case-sensitive: "True" counts as no.
TEST_F(SdkManager, UpgradeAnswerIsTrueOnlyForExactlyTrue) {
    SDKManager_Vorn* sdk = Start();
    std::vector<bool> answers;
    sdk->CheckVersion([&](bool b) { answers.push_back(b); });
    for (const char* m : {"True", "true", "", "yes"}) sdk->OnNeedUpgradeVersion(m);
    EXPECT_EQ(answers, (std::vector<bool>{false, true, false, false}));
}
