// The SDK event builder against its catalogue: parameters in order, counter
// changes, derived events first.
#include "sdk/sdk_fixture.h"

using namespace vorn;
using namespace vorn::test;

namespace {

using Sent = std::vector<std::pair<std::string, StringMap>>;

// One call of SendEvent() and what it must produce. The first three fields are its arguments; the
// third serves as failure reason or, for icon_banner_clicked, as the icon.
struct Case {
    const char* event;
    const char* id;
    const char* reason;
    // Runs after the common reset, so a case states only where it differs from the shared state.
    std::function<void(SDKManager_Vorn&, Preferences&)> before;
    // Compared as a whole: a missing, extra or reordered event fails the case. Derived events such
    // as "ads_showed" stand before the event that caused them.
    Sent sent;
};

struct EventBuilder : SdkFixture {};

}  // namespace

TEST_F(EventBuilder, Catalogue) {
    SDKManager_Vorn* sdk = Start();
    // An arbitrary start in milliseconds. The expected times depend on differences from it, not on
    // its value.
    const int64_t t0 = 1'000'000'000;
    // The ids that the kelo_ events report, one for full-screen promotions and one for banners.
    // For these events the id argument carries the promotion's name instead, which comes out as
    // "name".
    const std::string I = "VORN001GP-Phone-Vitial-v2.0.1", B = "VORN001GP-Banner-v2.0.1";
    auto none = [](SDKManager_Vorn&, Preferences&) {};
    const Case cases[] = {
        {"interstitial_ads_request",
         "u1",
         "",
         none,
         {{"interstitial_ads_request", {{"ads_id", "u1"}, {"ads_number", "2"}, {"time_interval", "7"}}}}},
        {"interstitial_ads_loaded",
         "u1",
         "",
         none,
         {{"interstitial_ads_loaded", {{"ads_id", "u1"}, {"ads_number", "2"}}}}},
        // An id the ads manager does not know reports 0 loads.
        {"interstitial_ads_loaded_failed",
         "zz",
         "No fill",
         none,
         {{"interstitial_ads_loaded_failed", {{"ads_id", "zz"}, {"ads_number", "0"}, {"failed_reason", "No fill"}}}}},
        {"interstitial_ads_placement",
         "",
         "",
         none,
         {{"interstitial_ads_placement", {{"ads_number", "4"}, {"time_interval", "7"}}}}},
        {"interstitial_ads_showed",
         "u1",
         "",
         none,
         {{"ads_showed",
           {{"ads_id", "u1"},
            {"ads_number", "3"},
            {"time_interval", "7"},
            {"ad_placement", "home"},
            {"ads_showed_times", "6"},
            {"sub_app_id", "level3"}}},
          {"interstitial_ads_showed",
           {{"ads_id", "u1"}, {"ads_number", "3"}, {"time_interval", "7"}, {"ad_placement", "home"}}}}},
        {"interstitial_ads_show_failed",
         "u1",
         "boom",
         none,
         {{"ads_show_failed",
           {{"ads_number", "3"},
            {"time_interval", "7"},
            {"failed_reason", "boom"},
            {"ad_placement", "home"},
            {"sub_app_id", "level3"}}},
          {"interstitial_ads_show_failed",
           {{"ads_id", "u1"}, {"ads_number", "3"}, {"time_interval", "7"}, {"failed_reason", "boom"}}}}},
        {"interstitial_ads_clicked",
         "u1",
         "",
         none,
         {{"interstitial_ads_clicked", {{"ads_id", "u1"}, {"ads_number", "3"}}}}},
        // The interstitial close never carries "ad_rewarded", even with the reward flag set.
        {"interstitial_ads_closed",
         "u1",
         "",
         [](SDKManager_Vorn& s, Preferences&) { s.applovin.receiveReward = true; },
         {{"ads_closed",
           {{"ads_id", "u1"},
            {"ads_number", "3"},
            {"time_interval", "7"},
            {"ad_placement", "home"},
            {"ads_showed_times", "5"},
            {"sub_app_id", "level3"}}},
          {"interstitial_ads_closed", {{"ads_id", "u1"}, {"ads_number", "3"}}}}},
        {"reward_ads_request",
         "r1",
         "",
         none,
         {{"reward_ads_request", {{"ads_id", "r1"}, {"ads_number", "1"}, {"time_interval", "7"}}}}},
        {"reward_ads_loaded_failed",
         "r1",
         "x",
         none,
         {{"reward_ads_loaded_failed", {{"ads_id", "r1"}, {"ads_number", "1"}, {"failed_reason", "x"}}}}},
        {"reward_ads_placement",
         "",
         "",
         [](SDKManager_Vorn& s, Preferences&) { s.showReason = "subapp_click"; },
         {{"reward_ads_placement", {{"ads_number", "2"}, {"time_interval", "7"}}}}},
        {"reward_ads_showed",
         "r1",
         "",
         none,
         {{"ads_showed",
           {{"ads_id", "r1"},
            {"ads_number", "1"},
            {"time_interval", "7"},
            {"ad_placement", "home"},
            {"ads_showed_times", "3"},
            {"sub_app_id", "level3"}}},
          {"reward_ads_showed", {{"ads_id", "r1"}, {"ads_number", "1"}, {"time_interval", "7"}}}}},
        {"reward_ads_show_failed",
         "r1",
         "boom",
         none,
         {{"ads_show_failed",
           {{"ads_number", "1"},
            {"time_interval", "7"},
            {"failed_reason", "boom"},
            {"ad_placement", "home"},
            {"sub_app_id", "level3"}}},
          {"reward_ads_show_failed",
           {{"ads_id", "r1"}, {"ads_number", "1"}, {"time_interval", "7"}, {"failed_reason", "boom"}}}}},
        {"reward_ads_closed",
         "r1",
         "",
         [](SDKManager_Vorn& s, Preferences&) {
             // The flag turns "ad_rewarded" into "yes"; the next case leaves it unset and expects
             // "no".
             s.applovin.receiveReward = true;
             // This placement also adds "times", taken from the stored click count of 9. With
             // "home" the parameter is left out.
             s.showReason = "unlock_subapp";
         },
         {{"ads_closed",
           {{"ads_id", "r1"},
            {"ads_number", "1"},
            {"time_interval", "7"},
            {"ad_placement", "unlock_subapp"},
            {"ads_showed_times", "2"},
            {"sub_app_id", "level3"},
            {"times", "9"},
            {"ad_rewarded", "yes"}}},
          {"reward_ads_closed", {{"ads_id", "r1"}, {"ads_number", "1"}}}}},
        {"reward_ads_closed",
         "r1",
         "",
         none,
         {{"ads_closed",
           {{"ads_id", "r1"},
            {"ads_number", "1"},
            {"time_interval", "7"},
            {"ad_placement", "home"},
            {"ads_showed_times", "2"},
            {"sub_app_id", "level3"},
            {"ad_rewarded", "no"}}},
          {"reward_ads_closed", {{"ads_id", "r1"}, {"ads_number", "1"}}}}},
        {"banner_ads_loaded_failed",
         "b",
         "r",
         none,
         {{"banner_ads_loaded_failed", {{"ads_id", "b"}, {"failed_reason", "r"}}}}},
        {"icon_banner_clicked", "b", "ic", none, {{"icon_banner_clicked", {{"ads_id", "b"}, {"icon", "ic"}}}}},
        {"kelo_banner_gif_download_start",
         "castle-rank2",
         "",
         none,
         {{"kelo_banner_gif_download_start", {{"ads_id", B}, {"name", "castle-rank2"}}}}},
        {"kelo_vitial_video_download_success",
         "castle-rank2",
         "",
         none,
         {{"kelo_vitial_video_download_success", {{"ads_id", I}, {"name", "castle-rank2"}}}}},
        // 3500 ms after the promotion was shown.
        {"kelo_vitial_video_clicked",
         "castle-rank2",
         "",
         [&](SDKManager_Vorn& s, Preferences&) {
             // The view began at 4000 and the clock stands at 7500, so 3500 ms are reported as a
             // view_time of 3. The time_interval stays 7 because it runs from startTime.
             s.viewStartTime = t0 + 4000;
             // The type of the last ad selects the counters for the derived event: here the reward
             // pair, 1 and 2, not the interstitial pair, 3 and 5.
             s.adsType = AdsType::REWARDED;
         },
         {{"back_to_game_after_ads_out_app",
           {{"ads_id", I},
            {"time_interval", "7"},
            {"ad_placement", "home"},
            {"sub_app_id", "level3"},
            {"ads_number", "1"},
            {"ads_showed_times", "2"}}},
          {"kelo_vitial_video_clicked", {{"ads_id", I}, {"name", "castle-rank2"}, {"view_time", "3"}}}}},
        {"kelo_vitial_image_clicked",
         "pic-rank1",
         "",
         [&](SDKManager_Vorn& s, Preferences&) {
             // A banner has no such counters, so "ads_number" and "ads_showed_times" are absent
             // from the derived event.
             s.adsType = AdsType::BANNER;
             // Like "unlock_subapp", this reason brings in the click count as "times".
             s.showReason = "subapp_click";
         },
         {{"back_to_game_after_ads_out_app",
           {{"ads_id", I},
            {"time_interval", "7"},
            {"ad_placement", "subapp_click"},
            {"sub_app_id", "level3"},
            {"times", "9"}}},
          {"kelo_vitial_image_clicked", {{"ads_id", I}, {"name", "pic-rank1"}, {"view_time", "7"}}}}},
        {"kelo_vitial_image_closed",
         "pic-rank1",
         "",
         none,
         {{"kelo_vitial_image_closed", {{"ads_id", I}, {"name", "pic-rank1"}, {"view_time", "7"}}}}},
        {"rc_timeout",
         "",
         "",
         [&](SDKManager_Vorn& s, Preferences&) { s.configDownloadStartTime = t0 + 2500; },
         {{"rc_timeout", {{"start_time", "2"}, {"end_time", "7"}}}}},
        {"no_such_event", "x", "y", none, {{"no_such_event", {}}}},
    };
    // The cases share one SDK object, and sending an event can change its counters. Without a full
    // reset, a result would depend on the cases that ran before it.
    for (const Case& c : cases) {
        // The same state before each case.
        sdk->startTime = t0;
        // Cases that leave this alone expect a view_time of 7, counted from t0.
        sdk->viewStartTime = t0;
        // The rc_timeout case moves this to t0 + 2500 and expects a start_time of 2 and an
        // end_time of 7, both in whole seconds since startTime.
        sdk->configDownloadStartTime = t0;
        // 7500 ms after the start gives the 7 found in most expectations: seconds are cut off, not
        // rounded to 8.
        engine->SetCalendarNowMs(t0 + 7500);
        // A placement raises the first number before reporting, so it sends 4; a show raises the
        // second and sends 6. The closed event sends 5, as closing doesn't count.
        sdk->interstitial_number = 3, sdk->interstitial_show_times = 5;
        // The reward counters follow the same pattern: placement sends 2, a show sends 3 and a
        // close sends 2.
        sdk->reward_number = 1, sdk->reward_show_times = 2;
        sdk->showReason = "home";
        sdk->adsType = AdsType::INTERSTITIAL;
        sdk->applovin.receiveReward = false;
        // The last value of an entry is its load count. Interstitial request and load events
        // report it, hence 2 for "u1". Reward events report reward_number instead, so the 7 of
        // "r1" must not turn up as an ads_number.
        sdk->applovin.adsList = {{"u1", "T", AdsType::INTERSTITIAL, AdsStatus::Ready, -1, 2},
                                 {"r1", "T", AdsType::REWARDED, AdsStatus::Ready, -1, 7}};
        engine->preferences().SetString("sub_app_id", "level3");
        // Rewritten for each case because a reward placement with reason "subapp_click" adds one
        // to it.
        engine->preferences().SetInt("subapp_click_times", 9);
        // Has to come after the reset, which would otherwise undo the case's own changes.
        c.before(*sdk, engine->preferences());
        // Cleared last, so that the comparison covers nothing but what this one SendEvent() call
        // produces.
        events->events.clear();
        sdk->SendEvent(c.event, c.id, c.reason);
        Sent got;
        for (auto& e : events->events) got.emplace_back(e.name, e.params);
        // A failed case doesn't stop the loop, and the event name in the message tells which one
        // it was.
        EXPECT_EQ(got, c.sent) << c.event;
    }
}

TEST_F(EventBuilder, PlacementCountersAndClickTimes) {
    SDKManager_Vorn* sdk = Start();
    // Starts from a known 0, so one counted placement reads as 1.
    engine->preferences().SetInt("subapp_click_times", 0);
    sdk->showReason = "subapp_click";
    sdk->SendEvent("reward_ads_placement", "", "");
    EXPECT_EQ(engine->preferences().GetInt("subapp_click_times"), 1);
    sdk->showReason = "home";
    sdk->SendEvent("reward_ads_placement", "", "");  // another placement reason: no count
    EXPECT_EQ(engine->preferences().GetInt("subapp_click_times"), 1);
    // The show count is raised before the event is built, so the first show reports 1 and not 0.
    sdk->SendEvent("interstitial_ads_showed", "a", "");
    sdk->SendEvent("interstitial_ads_showed", "a", "");
    std::vector<std::string> times;
    for (auto& e : events->events)
        if (e.name == "ads_showed") times.push_back(e.params.Get("ads_showed_times"));
    EXPECT_EQ(times, (std::vector<std::string>{"1", "2"}));
    // Both placements raise the reward number whatever their reason, while the click count above
    // moved for just one of them.
    EXPECT_EQ(sdk->reward_number, 2);
}
