// The SDK event builder: attaches the parameters of each advertising and
// promotion event, keeps the counters and sends the derived summary events
// before the events that cause them.
#include <set>

#include "vorn/sdk/analytics_manager.h"
#include "vorn/sdk/sdk_manager_vorn.h"

namespace vorn {

namespace {
// For these events `id` carries the name of the promotion, while ads_id comes from the scrolling
// banner's own member.
const std::set<std::string> kGifEvents = {"kelo_banner_gif_showed", "kelo_banner_gif_clicked",
                                          "kelo_banner_gif_download_start", "kelo_banner_gif_download_success"};
const std::set<std::string> kVitialDownloadEvents = {
    "kelo_vitial_image_download_start", "kelo_vitial_image_download_success", "kelo_vitial_video_download_start",
    "kelo_vitial_video_download_success"};
}  // namespace

void SDKManager_Vorn::SendEvent(const std::string& eventName, const std::string& id, const std::string& reason) {
    SendEventAnalytics(eventName, id, reason);
}

// The meaning of `id` and `reason` depends on the event: `id` is an ad id or, for the kelo_
// events, a name; `reason` is a failure text or, for icon_banner_clicked, the icon. A name that
// matches no branch is still sent, with no parameters.
void SDKManager_Vorn::SendEventAnalytics(const std::string& eventName, const std::string& id,
                                         const std::string& reason) {
    // Read once, so the event and its summary carry the same time.
    const int64_t now = NowMs();
    // Whole seconds since startTime: 4999 ms gives "4".
    const std::string T = std::to_string((now - startTime) / 1000);
    Preferences& prefs = engine().preferences();
    // Placements opened from a sub-app also report how often that happened; see addTimes.
    const bool subappPlacement = showReason == "subapp_click" || showReason == "unlock_subapp";
    auto tryCount = [&] {
        // An id that matches no unit reports "0" tries.
        AdsStruct* unit = applovin.FindAdsById(id);
        return std::to_string(unit ? unit->tryCount : 0);
    };
    // Counts from the last kelo_vitial showed event: shown at 10000 ms and closed at 17900 ms
    // gives "7".
    auto viewTime = [&] { return std::to_string((now - viewStartTime) / 1000); };
    auto addTimes = [&](StringMap& d) {
        if (subappPlacement) d.Set("times", std::to_string(prefs.GetInt("subapp_click_times", 0)));
    };
    // The derived summaries; `rewarded` picks the (R) counters, else (I).
    auto derivedShowed = [&](bool rewarded) {
        // The counters are read when the summary is built, so a branch must raise them before it
        // calls this.
        StringMap d{{"ads_id", id},
                    {"ads_number", std::to_string(rewarded ? reward_number : interstitial_number)},
                    {"time_interval", T},
                    {"ad_placement", showReason},
                    {"ads_showed_times", std::to_string(rewarded ? reward_show_times : interstitial_show_times)},
                    {"sub_app_id", prefs.GetString("sub_app_id", "")}};
        addTimes(d);
        AnalyticsManager::SendEvent("ads_showed", d, true);
    };
    auto derivedShowFailed = [&](bool rewarded) {
        // A failed show leaves the show counters as they are; the summary gives the reason instead
        // of a show count.
        StringMap d{{"ads_number", std::to_string(rewarded ? reward_number : interstitial_number)},
                    {"time_interval", T},
                    {"failed_reason", reason},
                    {"ad_placement", showReason},
                    {"sub_app_id", prefs.GetString("sub_app_id", "")}};
        addTimes(d);
        AnalyticsManager::SendEvent("ads_show_failed", d, true);
    };
    auto derivedClosed = [&](bool rewarded) {
        StringMap d{{"ads_id", id},
                    {"ads_number", std::to_string(rewarded ? reward_number : interstitial_number)},
                    {"time_interval", T},
                    {"ad_placement", showReason},
                    {"ads_showed_times", std::to_string(rewarded ? reward_show_times : interstitial_show_times)},
                    {"sub_app_id", prefs.GetString("sub_app_id", "")}};
        addTimes(d);
        // Reads the reward flag as it stands now, so the reward has to be recorded before the
        // close event is sent.
        if (rewarded) d.Set("ad_rewarded", applovin.receiveReward ? "yes" : "no");
        AnalyticsManager::SendEvent("ads_closed", d, true);
    };
    auto derivedBackToGame = [&] {
        StringMap d{{"ads_id", kelo_ads_id},
                    {"time_interval", T},
                    {"ad_placement", showReason},
                    {"sub_app_id", prefs.GetString("sub_app_id", "")}};
        // The counters follow the kind of ad last in progress; for another kind both fields are
        // left out.
        if (adsType == AdsType::REWARDED) {
            d.Set("ads_number", std::to_string(reward_number));
            d.Set("ads_showed_times", std::to_string(reward_show_times));
        } else if (adsType == AdsType::INTERSTITIAL) {
            d.Set("ads_number", std::to_string(interstitial_number));
            d.Set("ads_showed_times", std::to_string(interstitial_show_times));
        }
        addTimes(d);
        AnalyticsManager::SendEvent("back_to_game_after_ads_out_app", d, true);
    };

    const std::string& e = eventName;
    // Taken before the branches run, so it does not see an increase made below. With the number at
    // 2, a placement event reports 3 from the member itself, and later events find 3 here.
    const std::string inum = std::to_string(interstitial_number);
    StringMap p;
    if (e == "interstitial_ads_request") {
        // Interstitial requests and loads are numbered by the unit's tries, whereas the reward
        // events below use reward_number throughout.
        p = {{"ads_id", id}, {"ads_number", tryCount()}, {"time_interval", T}};
    } else if (e == "interstitial_ads_loaded") {
        p = {{"ads_id", id}, {"ads_number", tryCount()}};
    } else if (e == "interstitial_ads_loaded_failed") {
        p = {{"ads_id", id}, {"ads_number", tryCount()}, {"failed_reason", reason}};
    } else if (e == "interstitial_ads_placement") {
        // Raised first, so the first placement after a count of 0 is reported as 1, and the
        // showed, clicked and closed events that follow share that number.
        ++interstitial_number;
        p = {{"ads_number", std::to_string(interstitial_number)}, {"time_interval", T}};
    } else if (e == "interstitial_ads_showed") {
        // Must precede derivedShowed, which reports this counter as ads_showed_times.
        ++interstitial_show_times;
        p = {{"ads_id", id}, {"ads_number", inum}, {"time_interval", T}, {"ad_placement", showReason}};
        derivedShowed(false);
    } else if (e == "interstitial_ads_show_failed") {
        p = {{"ads_id", id}, {"ads_number", inum}, {"time_interval", T}, {"failed_reason", reason}};
        derivedShowFailed(false);
    } else if (e == "interstitial_ads_clicked") {
        p = {{"ads_id", id}, {"ads_number", inum}};
    } else if (e == "interstitial_ads_closed") {
        p = {{"ads_id", id}, {"ads_number", inum}};
        derivedClosed(false);
    } else if (e == "reward_ads_request") {
        p = {{"ads_id", id}, {"ads_number", std::to_string(reward_number)}, {"time_interval", T}};
    } else if (e == "reward_ads_loaded") {
        p = {{"ads_id", id}, {"ads_number", std::to_string(reward_number)}};
    } else if (e == "reward_ads_loaded_failed") {
        p = {{"ads_id", id}, {"ads_number", std::to_string(reward_number)}, {"failed_reason", reason}};
    } else if (e == "reward_ads_placement") {
        ++reward_number;
        // Kept in the preferences, not in a member. It goes up at the placement, so the showed and
        // closed summaries of the same ad already carry the new total.
        if (subappPlacement) prefs.SetInt("subapp_click_times", prefs.GetInt("subapp_click_times", 0) + 1);
        p = {{"ads_number", std::to_string(reward_number)}, {"time_interval", T}};
    } else if (e == "reward_ads_showed") {
        // Raised before the summary, as for interstitials.
        ++reward_show_times;
        p = {{"ads_id", id}, {"ads_number", std::to_string(reward_number)}, {"time_interval", T}};
        derivedShowed(true);
    } else if (e == "reward_ads_show_failed") {
        p = {{"ads_id", id},
             {"ads_number", std::to_string(reward_number)},
             {"time_interval", T},
             {"failed_reason", reason}};
        derivedShowFailed(true);
    } else if (e == "reward_ads_clicked") {
        p = {{"ads_id", id}, {"ads_number", std::to_string(reward_number)}};
    } else if (e == "reward_ads_closed") {
        p = {{"ads_id", id}, {"ads_number", std::to_string(reward_number)}};
        derivedClosed(true);
    } else if (e == "banner_ads_request" || e == "banner_ads_loaded" || e == "banner_ads_showed" ||
               e == "banner_ads_clicked") {
        p = {{"ads_id", id}};
    } else if (e == "banner_ads_loaded_failed") {
        p = {{"ads_id", id}, {"failed_reason", reason}};
    } else if (e == "icon_banner_clicked") {
        p = {{"ads_id", id}, {"icon", reason}};
    } else if (kGifEvents.count(e)) {
        p = {{"ads_id", kelo_ads_id_scrollingbanner}, {"name", id}};
    } else if (e == "kelo_vitial_image_showed" || e == "kelo_vitial_video_showed") {
        // Starts the view clock that the clicked and closed events read; a new showed event
        // restarts it.
        viewStartTime = now;
        p = {{"ads_id", kelo_ads_id}, {"name", id}};
    } else if (e == "kelo_vitial_image_clicked" || e == "kelo_vitial_video_clicked") {
        p = {{"ads_id", kelo_ads_id}, {"name", id}, {"view_time", viewTime()}};
        // Only a click takes the player out to the store, so the closed branch below sends no such
        // summary.
        derivedBackToGame();
    } else if (e == "kelo_vitial_image_closed" || e == "kelo_vitial_video_closed") {
        p = {{"ads_id", kelo_ads_id}, {"name", id}, {"view_time", viewTime()}};
    } else if (kVitialDownloadEvents.count(e)) {
        p = {{"ads_id", kelo_ads_id}, {"name", id}};
    } else if (e == "rc_complete" || e == "rc_timeout") {
        // Both values count from startTime: a download begun at 2500 ms and finished at 6000 ms
        // gives "2" and "6", so their difference is the duration in rounded seconds.
        p = {{"start_time", std::to_string((configDownloadStartTime - startTime) / 1000)}, {"end_time", T}};
    }
    // Sent last, after any summary built above, and also when `p` is empty.
    AnalyticsManager::SendEvent(eventName, p, true);
}

}  // namespace vorn
