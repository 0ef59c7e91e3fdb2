#pragma once
// The ads manager: registers the configured interstitial and rewarded units,
// loads them one after another holding one ad per format, retries failed
// units on a timer, shows an ad on request (else the own full-screen
// promotion) and reports each step through the SDK event builder. Every answer
// of the advertising SDK is handed to the main thread before it is handled.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vorn/core/export.h"
#include "vorn/core/task.h"
#include "vorn/sdk/sdk_records.h"

namespace vorn {

class AdSdk;
class Engine;
class SdkAd;
class SDKManager_Vorn;

class VORN_API ApplovinAdsManager {
public:
    explicit ApplovinAdsManager(SDKManager_Vorn* owner) : sdkManager_(owner) {}
    ~ApplovinAdsManager();

    std::vector<AdsStruct> adsList;
    std::vector<std::string> failList;
    std::function<void(bool)> onHide;
    bool isInit = false;
    bool receiveReward = false;
    std::optional<std::string> _interstitialId, _rewardedId;
    std::shared_ptr<SdkAd> _interstitialAd, _rewardedAd;

    void Init();
    // Appends a unit: network tag before the first "-", unit id after it. An
    // entry without "-" has no unit id and is skipped with a warning.
    void AddAdsItem(const std::string& entry, AdsType type, AdsStatus status);
    void LoadAds(int index);
    void LoadInterstitialAd(const std::string& adUnitId);
    void LoadRewardedAd(const std::string& adUnitId);
    void LoadFailAds();
    AdsStruct* FindAdsById(const std::string& id);
    void ShowAds(AdsType type, std::function<void(bool)> callback);

    // Tasks run by the SDK manager.
    Task RegistrationTask();
    Task RewardedLoadingTask();
    Task RetryTask();

private:
    void Load(bool rewarded, const std::string& adUnitId);
    void OnLoaded(bool rewarded, const std::string& adUnitId, std::shared_ptr<SdkAd> ad, const std::string& error);
    void AttachHandlers(bool rewarded, const std::shared_ptr<SdkAd>& ad);
    void OnClosedOrFailed(bool rewarded, bool failed, const std::string& error);
    struct MainHandle {
        std::mutex mutex;
        Engine* engine = nullptr;  // cleared when the manager goes
    };
    // Runs `fn` on the main thread if the manager still lives then.
    static void ToMain(std::weak_ptr<MainHandle> handle, std::function<void()> fn);
    AdSdk& sdk();

    SDKManager_Vorn* sdkManager_;
    std::shared_ptr<AdSdk> sdk_;
    std::shared_ptr<MainHandle> main_ = std::make_shared<MainHandle>();
};

}  // namespace vorn
