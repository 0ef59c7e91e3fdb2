// The ads manager against the test advertising SDK, which answers on a thread
// of its own.
#include "sdk/sdk_fixture.h"

using namespace vorn;
using namespace vorn::test;

namespace {

// Checks which ad units are requested and when, and which events and callbacks follow a load, a
// show or a close. Begin places the holds, initialises the SDK, waits for it and then applies the
// unit lists as remote configuration. Units are written there as "T-A" and requested as "A".
// Answers come from another thread, so the tests run the engine until a count changes; ads shows
// what was asked of the SDK, events what the manager reported.
struct AdsManager : SdkFixture {
    SDKManager_Vorn* sdk = nullptr;
    // The SDK initialised and the unit lists applied from a configuration text.
    void Begin(const std::string& interstitials, const std::string& rewarded, int timer = 5,
               TestAdSdk::Options options = {}, std::vector<std::string> holds = {}) {
        sdk = Start(false, RuntimePlatform::Android, options);
        // Holds go in before the lists are applied, so the first load of a held unit cannot be
        // answered too early.
        for (auto& h : holds) ads->Hold(h);
        sdk->applovin.Init();
        // On a timeout this returns from Begin without applying the lists, and the calling test
        // goes on.
        ASSERT_TRUE(RunUntil([&] { return sdk->applovin.isInit; }, 5));
        // With "T-i1", "" and 5 the inner object ends as "PHONE_INTERSTITIAL_CROSS_IDS": "T-i1",
        // "PHONE_REWARDED_IDS": "", "INTERSTITIAL_REWARDED_TIMER": 5. The arguments are pasted in
        // unescaped, so they must not hold quotes or backslashes.
        std::string text = R"({"remote_config": {"PHONE_INTERSTITIAL_CROSS_IDS": ")" + interstitials +
                           R"(", "PHONE_REWARDED_IDS": ")" + rewarded + R"(", "INTERSTITIAL_REWARDED_TIMER": )" +
                           std::to_string(timer) + "}}";
        sdk->InitRemote(&text);
    }
    int Count(const std::string& name, const std::string& id) {
        int n = 0;
        for (auto& e : events->events) n += e.name == name && e.params.Get("ads_id") == id;
        return n;
    }
};

}  // namespace

TEST_F(AdsManager, TwoInterstitialUnitsAndTheHeldAd) {
    TestAdSdk::Options o;
    o.autoClose = false;
    Begin("T-A,T-B,bad", "", 5, o, {"A"});
    double t = engine->time();
    // No frame has run since the lists were applied: the first unit is requested at once, the
    // second about a second later.
    EXPECT_EQ(ads->Waiting("A"), 1);
    EXPECT_EQ(sdk->applovin.adsList.size(), 2u);  // "bad" has no unit id
    ASSERT_TRUE(RunUntil([&] { return ads->loads().size() == 2; }, 3));
    EXPECT_NEAR(engine->time() - t, 1.0, 0.1);
    // B's load finishes first, A's last: A's ad is the one held.
    ASSERT_TRUE(RunUntil([&] { return events->Count("interstitial_ads_loaded") == 1; }, 5));
    ads->Release("A");
    ASSERT_TRUE(RunUntil([&] { return events->Count("interstitial_ads_loaded") == 2; }, 5));
    ASSERT_TRUE(sdk->applovin._interstitialAd);
    EXPECT_EQ(sdk->applovin._interstitialAd->unitId(), "A");
    EXPECT_EQ(ads->destroyed(), 0);  // nothing was held when B was requested
    // Two flags, because a false answer would look the same as no answer if result stood alone.
    bool done = false, result = false;
    sdk->ShowAds(AdsType::INTERSTITIAL, "home", [&](bool r) { done = true, result = r; });
    EXPECT_EQ(events->Count("interstitial_ads_placement"), 1);
    ASSERT_TRUE(RunUntil([&] { return events->Count("interstitial_ads_showed") == 1; }, 5));
    // With autoClose off the ad stays on show until this call, and the callback is awaited after
    // it.
    ads->CloseShowing();
    ASSERT_TRUE(RunUntil([&] { return done; }, 5));
    EXPECT_TRUE(result);
    EXPECT_EQ(ads->loads().back(), "B");  // the reload is of the last requested unit
    EXPECT_EQ(ads->destroyed(), 1);       // and it destroyed the shown ad
}

TEST_F(AdsManager, FailListRuleAndRetriesEveryPeriod) {
    TestAdSdk::Options o;
    o.failingUnits = {"f1", "f2", "f3"};
    Begin("T-f1,T-f2,T-f3", "", 5, o);
    ASSERT_TRUE(RunUntil([&] { return events->Count("interstitial_ads_loaded_failed") == 3; }, 10));
    EXPECT_EQ(sdk->applovin.failList, (std::vector<std::string>{"f1", "f2", "f3"}));
    EXPECT_EQ(sdk->applovin.FindAdsById("f2")->status, AdsStatus::Fail);
    EXPECT_EQ(events->Find("interstitial_ads_loaded_failed")->params.Get("failed_reason"), "No fill");
    // Each unit is retried once per round of three periods.
    auto loadsOf = [&](const std::string& id) {
        // Adds 1 for each load whose unit matches, since the comparison is evaluated before +=.
        int n = 0;
        for (auto& l : ads->loads()) n += l == id;
        return n;
    };
    // With a period of 5 s a round of three units takes 15 s, so 31 s hold two rounds: 3 first
    // loads + 6 retries = 9 failures, and 3 loads for each unit.
    engine->RunFor(31);
    RunUntil([&] { return events->Count("interstitial_ads_loaded_failed") >= 9; }, 5);
    EXPECT_EQ(loadsOf("f1"), 3);
    EXPECT_EQ(loadsOf("f3"), 3);
    EXPECT_EQ(sdk->applovin.FindAdsById("f1")->tryCount, 1);  // retries do not count
    // A unit failing while it is first in the list is not added twice.
    sdk->applovin.failList = {"f1"};
    sdk->applovin.LoadInterstitialAd("f1");
    // The nine failures so far and the one just asked for make ten.
    ASSERT_TRUE(RunUntil([&] { return events->Count("interstitial_ads_loaded_failed") >= 10; }, 5));
    EXPECT_EQ(sdk->applovin.failList, (std::vector<std::string>{"f1"}));
}

TEST_F(AdsManager, RewardedFallbackWithoutPlacementAndTheRewardFlag) {
    TestAdSdk::Options o;
    o.paidMicros = -1;  // no paid event: no reward
    Begin("", "T-r1", 5, o);
    // Starts as true so that the false answer is visible. It is checked without running a frame,
    // so the refusal must come inside ShowAds.
    bool result = true;
    sdk->ShowAds(AdsType::REWARDED, "subapp_click", [&](bool r) { result = r; });  // nothing loaded yet
    EXPECT_FALSE(result);
    EXPECT_EQ(events->Count("reward_ads_placement"), 0);
    EXPECT_EQ(events->Find("reward_ads_show_failed")->params.Get("failed_reason"), "loaded_failed");
    ASSERT_TRUE(RunUntil([&] { return events->Count("reward_ads_loaded") == 1; }, 5));
    bool closed = false;
    // closed takes the callback's value, so the wait below ends on a true answer; a false one
    // would run into the limit.
    sdk->ShowAds(AdsType::REWARDED, "home", [&](bool r) { closed = r; });
    ASSERT_TRUE(RunUntil([&] { return closed; }, 5));
    ASSERT_NE(events->Find("ads_closed"), nullptr);
    // The callback said true even without a reward; the difference shows in this event parameter.
    EXPECT_EQ(events->Find("ads_closed")->params.Get("ad_rewarded"), "no");
    // With the paid event the close reports the reward.
    o.paidMicros = 5000;
    ads->SetOptions(o);
    // The second show needs a fresh ad, loaded after the first was closed.
    ASSERT_TRUE(RunUntil([&] { return sdk->applovin._rewardedAd && sdk->applovin._rewardedAd->CanShowAd(); }, 5));
    // Cleared so that Find and Count below see the second show and not the first.
    events->events.clear();
    closed = false;
    sdk->ShowAds(AdsType::REWARDED, "home", [&](bool r) { closed = r; });
    ASSERT_TRUE(RunUntil([&] { return closed; }, 5));
    EXPECT_EQ(events->Find("ads_closed")->params.Get("ad_rewarded"), "yes");
    // The flag is down again after the close, so this reward is not credited to the next ad.
    EXPECT_FALSE(sdk->applovin.receiveReward);
    EXPECT_EQ(events->Count("reward_ads_showed"), 1);
}

TEST_F(AdsManager, ShowFailureReloadsAndStillCallsBackTrue) {
    TestAdSdk::Options o;
    o.showError = "renderer lost";
    Begin("T-i1", "", 5, o);
    ASSERT_TRUE(RunUntil([&] { return events->Count("interstitial_ads_loaded") == 1; }, 5));
    bool result = false;
    sdk->ShowAds(AdsType::INTERSTITIAL, "home", [&](bool r) { result = r; });
    // A failed show still answers true, which lets the caller carry on with what the ad had
    // interrupted.
    ASSERT_TRUE(RunUntil([&] { return result; }, 5));
    EXPECT_EQ(events->Find("interstitial_ads_show_failed")->params.Get("failed_reason"), "renderer lost");
    // The first load and the reload after the failed show make two.
    ASSERT_TRUE(RunUntil([&] { return events->Count("interstitial_ads_loaded") == 2; }, 5));
    EXPECT_EQ(events->Count("interstitial_ads_request"), 1);  // the reload sends no request event
    // Starts as true, so the immediate false for a banner can be seen.
    bool banner = true;
    sdk->ShowAds(AdsType::BANNER, "home", [&](bool r) { banner = r; });
    EXPECT_FALSE(banner);
}

TEST_F(AdsManager, RegistrationWaitsForTheSdkAndLoadRewardAdsReloadsTheRewardedUnits) {
    // Begin is not used here because it waits for the initialisation that this test holds back.
    sdk = Start();
    ads->Hold("");  // the initialisation
    sdk->applovin.Init();
    std::string text =
        R"({"remote_config": {"PHONE_INTERSTITIAL_CROSS_IDS": "T-i1", "PHONE_REWARDED_IDS": "T-r1,T-r2"}})";
    sdk->InitRemote(&text);
    // Three seconds would be enough for loads to start, so the empty lists show that registration
    // is waiting.
    engine->RunFor(3);
    EXPECT_TRUE(sdk->applovin.adsList.empty());
    EXPECT_TRUE(ads->loads().empty());
    ads->Release("");
    ASSERT_TRUE(RunUntil([&] { return ads->loads().size() == 3; }, 5));
    // Interstitial units come first, then the rewarded ones in the order of their list.
    EXPECT_EQ(ads->loads(), (std::vector<std::string>{"i1", "r1", "r2"}));
    sdk->LoadRewardAds();
    double t = engine->time();
    ASSERT_TRUE(RunUntil([&] { return ads->loads().size() == 4; }, 5));
    EXPECT_NEAR(engine->time() - t, 2.0, 0.1);  // after 2 s, then one a second
    ASSERT_TRUE(RunUntil([&] { return ads->loads().size() == 5; }, 5));
    EXPECT_EQ(ads->loads().back(), "r2");
    // The first load and this reload both count as tries, unlike the retries of failed units.
    EXPECT_EQ(sdk->applovin.FindAdsById("r1")->tryCount, 2);
}

TEST_F(AdsManager, TestSdkFromTheSettingsWithHalfFill) {
    Engine e;
    // The settings are written before CurrentAdSdk is called, and the SDK it returns carries them
    // in its options.
    e.settings().Set("test_ads.fill", 0.5);
    e.settings().Set("test_ads.load_error", "nothing today");
    e.settings().Set("test_ads.paid_micros", -1);
    e.settings().Set("test_ads.failing_units", std::vector<std::string>{"x"});
    auto sdk = std::dynamic_pointer_cast<TestAdSdk>(CurrentAdSdk(e));
    ASSERT_TRUE(sdk);
    EXPECT_EQ(sdk->options().paidMicros, -1);
    EXPECT_EQ(sdk->options().failingUnits, (std::vector<std::string>{"x"}));
    // Every second load of a unit gets an ad; the others fail with the configured text.
    std::mutex m;
    std::vector<std::string> answers;
    for (int i = 0; i < 4; ++i)
        sdk->Load(AdFormat::Interstitial, "u", [&](std::shared_ptr<SdkAd> ad, const std::string& error) {
            // The answers arrive on the SDK's thread while the main thread polls the size, so both
            // sides take the lock.
            std::lock_guard<std::mutex> lock(m);
            answers.push_back(ad ? "ad" : error);
        });
    ASSERT_TRUE(e.RunUntil(
        [&] {
            std::lock_guard<std::mutex> lock(m);
            return answers.size() == 4;
        },
        5));
    // Read without the lock because all four answers are in by now.
    EXPECT_EQ(answers, (std::vector<std::string>{"nothing today", "ad", "nothing today", "ad"}));
}
