#pragma once
// The SDK manager ("DUREzurIvazere"): downloads, keeps, compares and applies the
// promotion configuration, refreshes the promotion budgets once a day, queues
// and downloads the promotion assets, starts the ads manager and the remote
// configuration, and builds the advertising and promotion events.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/gfx/sprite.h"
#include "vorn/sdk/applovin_ads_manager.h"
#include "vorn/sdk/diagnostics.h"
#include "vorn/sdk/remote_config_manager.h"
#include "vorn/sdk/sdk_records.h"

namespace vorn {

class VORN_API SDKManager_Vorn : public Component, public Singleton<SDKManager_Vorn> {
public:
    // Folder addresses set at creation: packaged folder + "/", "file://" +
    // persistent folder + "/", "file://" + cache folder + "/".
    static inline std::string streamingAssetsPath, persistentDataPath, temporaryCachePath;

    std::optional<RemoteStruct> remoteAds;
    std::optional<std::vector<MoregameStruct>> moregameList;
    std::optional<std::vector<VitialStruct>> vitialList;  // the device class's list, sorted by rank
    std::optional<std::vector<ScrollingBannerStruct>> scrollingBannerList;
    ApplovinAdsManager applovin{this};
    RemoteConfigManager remoteConfig;
    ExceptionManager exception;
    bool remoteInit = false;  // the remote configuration fetch has been requested
    bool thirdAdsOpen = true;

    // Promotion downloads.
    bool canDownloadKelo = true;
    int32_t downloadNum = 0;
    std::vector<DownloadStruct> DownloadList, DownloadList_Banner;
    float failDelay = 0.1f;
    float wait_time = 0;
    bool isWait = false;
    std::vector<std::string> appInstallList;

    std::string bundleId, version, downloadurl;
    std::string kelo_ads_id = "VORN001", kelo_ads_id_banner = "VORN001", kelo_ads_id_scrollingbanner;
    bool isInit = false, isConfigChange = false, isShowBanner = false;
    std::string fileDir, srcFilePath, desFilePath;
    std::function<void(bool)> OnUpgradeAction;

    // Analytics state of the event builder.
    int64_t startTime = 0, viewStartTime = 0, configDownloadStartTime = 0;
    int32_t interstitial_number = 0, reward_number = 0, interstitial_show_times = 0, reward_show_times = 0;
    std::string showReason;
    AdsType adsType = AdsType::INTERSTITIAL;

    void Awake() override;
    void Update() override;

    void Init();
    // Runs the event builder (parameters, counters, derived events) at once.
    void SendEvent(const std::string& eventName, const std::string& id = "", const std::string& reason = "");
    void SendEventAnalytics(const std::string& eventName, const std::string& id, const std::string& reason);
    void ShowAds(AdsType type, const std::string& reason, std::function<void(bool)> callback);
    void LoadRewardAds();
    void StartDownLoadGPBanner();
    void CheckVersion(std::function<void(bool)> callback);
    void OnNeedUpgradeVersion(const std::string& message);
    bool needUpgradeVersion() const { return needUpgradeVersion_; }
    void ShowBanner() {}
    void HideBanner() {}
    void SendBannerRequest() {}
    // The store's numeric application id (settings "apple_id_debug" / "apple_id").
    std::string appleId() const;
    // The studio label used in host names (setting "studio").
    static std::string studio();
    bool isTablet() const { return isTablet_; }

    // Promotion assets.
    void AddMoregameIconAndVitial();
    // Starts a chain over the queue unless one runs already.
    void DownloadFile(int attempts);
    void DownloadBannerFile(int attempts);
    bool downloadChainRunning(bool banner) const { return banner ? bannerChain_ : mainChain_; }
    static std::shared_ptr<Sprite> LoadSprite(const std::string& path, bool readOnly, TextureWrapMode wrapMode);
    bool IsAppInstall(const std::string& appName) const;

    // Configuration steps (public for the host's tools and tests).
    void InitRemote(const std::string* text);
    void InitData();
    void CheckDataUpdate();

private:
    Task DownloadConfig(std::string url, int attempts);
    Task DownloadChain(bool banner, int attempts);
    void StartChain(bool banner, int attempts);
    std::string TimeInterval() const;
    int64_t NowMs() const;

    bool isTablet_ = false;
    bool needUpgradeVersion_ = false;
    bool mainChain_ = false, bannerChain_ = false;
    bool appliedOnce_ = false;
};

}  // namespace vorn
