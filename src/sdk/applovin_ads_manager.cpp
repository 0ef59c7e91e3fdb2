/*
 * Loads, shows and reloads interstitial and rewarded ads, and reports each stage as an event
 * through the SDK manager. RegistrationTask fills the unit list once the SDK is initialised and
 * loads the units one by one; RetryTask works through those that failed. Load leads to OnLoaded,
 * which stores the ad and attaches handlers; when a shown ad closes or fails to open, the next
 * load starts and the waiting callback runs. The SDK answers on its own thread, so every answer
 * passes through ToMain before it touches the manager's state.
 */
#include "vorn/sdk/applovin_ads_manager.h"

#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/sdk/sdk_manager_vorn.h"
#include "vorn/sdk/vitial_manager.h"
#include "vorn/services/ad_sdk.h"

namespace vorn {

ApplovinAdsManager::~ApplovinAdsManager() {
    // Actions already posted but not yet run find the engine cleared and do nothing, so none of
    // them reaches the destroyed manager.
    std::lock_guard<std::mutex> lock(main_->mutex);
    main_->engine = nullptr;
}

// Sets up on first use. The engine is recorded before the SDK is handed out, because ToMain drops
// an answer while the handle has no engine. `sdkManager_` must be set by then.
AdSdk& ApplovinAdsManager::sdk() {
    if (!main_->engine) {
        std::lock_guard<std::mutex> lock(main_->mutex);
        main_->engine = &sdkManager_->engine();
    }
    if (!sdk_) sdk_ = CurrentAdSdk(sdkManager_->engine());
    return *sdk_;
}

// SDK answers come on the SDK's thread: they are handled on the main thread.
// Posts to the engine's main thread while the manager lives; the action runs
// only if it still lives then (both checked under the handle's lock).
void ApplovinAdsManager::ToMain(std::weak_ptr<MainHandle> handle, std::function<void()> fn) {
    auto h = handle.lock();
    if (!h) return;
    std::lock_guard<std::mutex> lock(h->mutex);
    if (!h->engine) return;
    h->engine->Post([handle, fn = std::move(fn)] {
        auto h2 = handle.lock();
        if (h2 && h2->engine) fn();
    });
}

void ApplovinAdsManager::Init() {
    sdk().Initialize([this, w = std::weak_ptr<MainHandle>(main_)] {
        // On the SDK's thread the manager may already be gone, so `this` is followed only inside
        // the posted action, after the handle has shown that it lives.
        ToMain(w, [this] {
            isInit = true;
            Log::Info("SDKManage InitializeSdk complete");
        });
    });
}

void ApplovinAdsManager::AddAdsItem(const std::string& entry, AdsType type, AdsStatus status) {
    // Splits at the first dash only, so the id may contain dashes itself: "net-12-34" gives
    // platform "net" and id "12-34".
    size_t dash = entry.find('-');
    if (dash == std::string::npos) {
        Log::Warning("SDKManage ad unit entry '" + entry + "' has no network tag and unit id; skipped");
        return;
    }
    AdsStruct unit;
    unit.platform = entry.substr(0, dash);
    unit.id = entry.substr(dash + 1);
    unit.type = type;
    unit.status = status;
    adsList.push_back(unit);
}

// Returns the first match when an id is listed twice. The pointer is good only until AddAdsItem
// adds a unit, which may move the whole list.
AdsStruct* ApplovinAdsManager::FindAdsById(const std::string& id) {
    for (auto& a : adsList)
        if (a.id == id) return &a;
    return nullptr;
}

Task ApplovinAdsManager::RegistrationTask() {
    while (!isInit) co_await WaitSeconds{0.1};
    // Dereferenced without a test: the remote settings must have arrived by the time the SDK is
    // initialised.
    const RemoteStruct& r = *sdkManager_->remoteAds;
    for (auto& entry : r.interstitialId) AddAdsItem(entry, AdsType::INTERSTITIAL, AdsStatus::Wait);
    for (auto& entry : r.rewardId) AddAdsItem(entry, AdsType::REWARDED, AdsStatus::Wait);
    // Started only now because its loop runs while `isInit` is true; before that it would end at
    // once.
    sdkManager_->StartTask(RetryTask());
    // Walks by index, not by reference, since the list may change during the one-second waits that
    // space out the requests.
    for (size_t i = 0; i < adsList.size(); ++i) {
        if (adsList[i].type == AdsType::BANNER) continue;
        LoadAds(static_cast<int>(i));
        co_await WaitSeconds{1};
    }
}

Task ApplovinAdsManager::RewardedLoadingTask() {
    while (adsList.empty()) co_await WaitSeconds{0.1};
    co_await WaitSeconds{2};
    for (size_t i = 0; i < adsList.size(); ++i) {
        if (adsList[i].type != AdsType::REWARDED) continue;
        LoadAds(static_cast<int>(i));
        co_await WaitSeconds{1};
    }
}

Task ApplovinAdsManager::RetryTask() {
    while (isInit) {
        // Read anew each round, so a changed remote value applies from the next wait; without
        // remote settings the period is 5 seconds.
        double period = sdkManager_->remoteAds ? sdkManager_->remoteAds->INTERSTITIAL_REWARDED_TIMER : 5;
        co_await WaitSeconds{period};
        LoadFailAds();
    }
}

// Retries the oldest failed unit; one that fails again goes to the end of the list.
void ApplovinAdsManager::LoadFailAds() {
    if (failList.empty()) return;
    AdsStruct* unit = FindAdsById(failList.front());
    if (!unit) return;
    // Copied, so the rest of the method does not depend on the unit staying where it is in the
    // list.
    std::string id = unit->id;
    bool rewarded = unit->type == AdsType::REWARDED;
    sdkManager_->SendEvent(rewarded ? "reward_ads_request" : "interstitial_ads_request", id, "");
    Load(rewarded, id);
    Log::Info("SDKManage Load Fail Ads " + id);
    // The answer is posted and not handled inside Load, so the front is still this unit. With A
    // and B failed, A is retried and removed, leaving B; if A fails again the list becomes B, A.
    failList.erase(failList.begin());
}

// An index out of range is logged and otherwise ignored, and a banner unit loads nothing. The id
// is remembered per format, as OnClosedOrFailed reloads by it.
void ApplovinAdsManager::LoadAds(int index) {
    Log::Info("SDKManage init LoadAds " + std::to_string(index));
    if (index < 0 || static_cast<size_t>(index) >= adsList.size()) return;
    AdsStruct& unit = adsList[static_cast<size_t>(index)];
    std::string id = unit.id;
    if (unit.type == AdsType::INTERSTITIAL) {
        unit.tryCount += 1;
        sdkManager_->SendEvent("interstitial_ads_request", id, "");
        _interstitialId = id;
        LoadInterstitialAd(id);
    } else if (unit.type == AdsType::REWARDED) {
        unit.tryCount += 1;
        sdkManager_->SendEvent("reward_ads_request", id, "");
        _rewardedId = id;
        LoadRewardedAd(id);
    }
}

void ApplovinAdsManager::LoadInterstitialAd(const std::string& adUnitId) { Load(false, adUnitId); }
void ApplovinAdsManager::LoadRewardedAd(const std::string& adUnitId) { Load(true, adUnitId); }

void ApplovinAdsManager::Load(bool rewarded, const std::string& adUnitId) {
    // One ad is held per format. The reference selects its slot, and the old ad is destroyed
    // before a new one is asked for, so the slot is empty until OnLoaded fills it.
    std::shared_ptr<SdkAd>& held = rewarded ? _rewardedAd : _interstitialAd;
    if (held) {
        held->Destroy();
        held.reset();
    }
    Log::Info(rewarded ? "Loading the rewarded ad." : "Loading the interstitial ad.");
    sdk().Load(rewarded ? AdFormat::Rewarded : AdFormat::Interstitial, adUnitId,
               [this, w = std::weak_ptr<MainHandle>(main_), rewarded, adUnitId](std::shared_ptr<SdkAd> ad,
                                                                                const std::string& error) {
                   ToMain(w, [this, rewarded, adUnitId, ad, error] { OnLoaded(rewarded, adUnitId, ad, error); });
               });
}

void ApplovinAdsManager::OnLoaded(bool rewarded, const std::string& adUnitId, std::shared_ptr<SdkAd> ad,
                                  const std::string& error) {
    // Null when the id is not in the list; the status is skipped then, but the event is still
    // sent.
    AdsStruct* unit = FindAdsById(adUnitId);
    // Either a missing ad or an error text counts as failure.
    if (!ad || !error.empty()) {
        Log::Error(std::string(rewarded ? "Rewarded ad failed to load an ad with error : "
                                        : "interstitial ad failed to load an ad with error : ") +
                   error);
        if (unit) {
            unit->status = AdsStatus::Fail;
            if (failList.empty() || failList.front() != adUnitId) failList.push_back(adUnitId);
        }
        sdkManager_->SendEvent(rewarded ? "reward_ads_loaded_failed" : "interstitial_ads_loaded_failed", adUnitId,
                               error);
        return;
    }
    Log::Info(
        std::string(rewarded ? "Rewarded ad loaded with response : " : "Interstitial ad loaded with response : ") +
        ad->ResponseInfo());
    (rewarded ? _rewardedAd : _interstitialAd) = ad;
    if (unit) unit->status = AdsStatus::Ready;
    sdkManager_->SendEvent(rewarded ? "reward_ads_loaded" : "interstitial_ads_loaded", adUnitId, "");
    AttachHandlers(rewarded, ad);
}

// The handlers capture the weak handle and not the ad: an ad holding a shared pointer to itself
// through its own callbacks would not be freed.
void ApplovinAdsManager::AttachHandlers(bool rewarded, const std::shared_ptr<SdkAd>& ad) {
    const std::string kind = rewarded ? "Rewarded" : "Interstitial";
    std::weak_ptr<MainHandle> w = main_;
    ad->OnAdPaid = [this, w, rewarded, kind](int64_t value, const std::string& currency) {
        ToMain(w, [this, rewarded, kind, value, currency] {
            Log::Info(kind + " ad paid " + std::to_string(value) + " " + currency + ".");
            if (rewarded) {
                sdkManager_->SendEvent("reward_ads_showed", _rewardedId.value_or(""), "");
                receiveReward = true;
            } else {
                sdkManager_->SendEvent("interstitial_ads_showed", _interstitialId.value_or(""), "");
            }
        });
    };
    ad->OnAdImpressionRecorded = [w, kind] { ToMain(w, [kind] { Log::Info(kind + " ad recorded an impression."); }); };
    ad->OnAdClicked = [this, w, rewarded, kind] {
        ToMain(w, [this, rewarded, kind] {
            Log::Info(kind + " ad was clicked.");
            sdkManager_->SendEvent(rewarded ? "reward_ads_clicked" : "interstitial_ads_clicked", "", "");
        });
    };
    ad->OnAdFullScreenContentOpened = [w, kind] {
        ToMain(w, [kind] { Log::Info(kind + " ad full screen content opened."); });
    };
    ad->OnAdFullScreenContentClosed = [this, w, rewarded, kind] {
        ToMain(w, [this, rewarded, kind] {
            Log::Info(kind + " ad full screen content closed.");
            OnClosedOrFailed(rewarded, false, "");
        });
    };
    ad->OnAdFullScreenContentFailed = [this, w, rewarded, kind](const std::string& error) {
        ToMain(w, [this, rewarded, kind, error] {
            Log::Error(kind + " ad failed to open full screen content with error : " + error);
            OnClosedOrFailed(rewarded, true, error);
        });
    };
}

// Common end of a showing, whether it closed or did not open: report, reload, then tell whoever
// asked for the ad.
void ApplovinAdsManager::OnClosedOrFailed(bool rewarded, bool failed, const std::string& error) {
    if (failed)
        sdkManager_->SendEvent(rewarded ? "reward_ads_show_failed" : "interstitial_ads_show_failed", "",
                               rewarded ? "" : error);
    else
        sdkManager_->SendEvent(rewarded ? "reward_ads_closed" : "interstitial_ads_closed", "", "");
    // The same unit loads again (no request event for it).
    const std::optional<std::string>& unit = rewarded ? _rewardedId : _interstitialId;
    // Destroys the ad just shown. The slot is therefore empty when the callback below runs, and a
    // ShowAds of the same format from there takes the fallback until the load is answered.
    if (unit) Load(rewarded, *unit);
    if (rewarded) receiveReward = false;
    if (onHide) {
        // Emptied before the call, so that a callback which shows another ad can store a new one
        // without having it cleared afterwards.
        auto cb = std::move(onHide);
        onHide = nullptr;
        cb(true);
    }
}

// Shows the held ad if it can be shown now; otherwise the callback goes on to VitialManager, and
// `onHide` is left as it was.
void ApplovinAdsManager::ShowAds(AdsType type, std::function<void(bool)> callback) {
    if (type == AdsType::REWARDED && _rewardedAd && _rewardedAd->CanShowAd()) {
        sdkManager_->SendEvent("reward_ads_placement", "", "");
        Log::Info("Showing Rewarded ad.");
        onHide = std::move(callback);
        _rewardedAd->Show([] {});
        return;
    }
    if (type == AdsType::INTERSTITIAL && _interstitialAd && _interstitialAd->CanShowAd()) {
        sdkManager_->SendEvent("interstitial_ads_placement", "", "");
        Log::Info("Showing interstitial ad.");
        // Stored before Show, so it is in place whenever the ad reports its end.
        onHide = std::move(callback);
        _interstitialAd->Show();
        return;
    }
    if (type == AdsType::REWARDED)
        Log::Error("Rewarded ad is not ready yet.");
    else if (type == AdsType::INTERSTITIAL)
        Log::Error("Interstitial ad is not ready yet.");
    VitialManager::CreateVitialAd(type, std::move(callback));
}

}  // namespace vorn
