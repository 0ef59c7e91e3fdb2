// The SDK manager: creation, Init, the promotion configuration download with
// its retries, the change check and the apply with the daily budget refresh.
#include "vorn/sdk/sdk_manager_vorn.h"

#include <filesystem>

#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/core/settings.h"
#include "vorn/io/web_request.h"
#include "vorn/launch/app_const.h"
#include "vorn/sdk/interface_manager_vorn.h"
#include "vorn/sdk/promotion_templates.h"

namespace vorn {

// Being static, this has no component to ask for its engine, so it goes through Engine::Current().
// Awake uses the result to fill the studio label into the promotion server root.
std::string SDKManager_Vorn::studio() { return Engine::Current().settings().GetString("studio", "vornstudio"); }

int64_t SDKManager_Vorn::NowMs() const { return engine().NowMs(); }

void SDKManager_Vorn::Awake() {
    // When the claim fails, Awake leaves before anything is registered, so this instance adds no
    // layouts and no message handler and sets none of its paths.
    if (!ClaimSingleton(this, "DUREzurIvazere")) return;
    RegisterPromotionTemplates(engine());  // the views' built-in layouts
    // The host's answer to the store update check.
    OnMessage("OnNeedUpgradeVersion", [this](const std::any& arg) {
        // The pointer form of any_cast gives null instead of throwing when the message holds
        // something other than a string. That case is passed on as an empty text, which
        // OnNeedUpgradeVersion reads as no upgrade.
        const std::string* text = std::any_cast<std::string>(&arg);
        OnNeedUpgradeVersion(text ? *text : std::string());
    });
    const AppInfo& app = engine().app();
    // Step 1: folder addresses and the promotion folder.
    streamingAssetsPath = app.streamingAssetsPath + "/";
    persistentDataPath = "file://" + app.persistentDataPath + "/";
    temporaryCachePath = "file://" + app.temporaryCachePath + "/";
    fileDir = app.persistentDataPath + "/sdk";
    bundleId = app.identifier;
    version = app.version;
    Log::Info("SDKManage Application:" + bundleId + ":" + version);
    // Steps 3 to 6: promotion ids and the configuration address.
    std::string separator = "/";
    if (app.platform == RuntimePlatform::IPhonePlayer) {
        kelo_ads_id += "iOS";
        separator = "-iOS/";
    } else {
        kelo_ads_id += "GP";
    }
    // The promotion server root: setting "promotion_server_root", "{studio}" standing for the studio label.
    std::string root = engine().settings().GetString("promotion_server_root", "");
    // The 8 is the length of "{studio}". The search starts again after each replacement, so a root
    // that names the label twice gets both filled in.
    for (size_t at; (at = root.find("{studio}")) != std::string::npos;) root.replace(at, 8, studio());
    if (!root.empty() && root.back() != '/') root += '/';
    // The platform separator goes between bundle id and version. With bundle "com.a.b" and version
    // "1.2" the tail is "com.a.b/1.2.json", or "com.a.b-iOS/1.2.json" on iPhone. An empty root
    // leaves downloadurl as it was.
    if (!root.empty()) downloadurl = root + bundleId + separator + version + ".json";
    // The copies are taken here because kelo_ads_id so far holds only the platform suffix. On a
    // phone outside iOS with version 1.2, kelo_ads_id then ends in "GP-Phone-Vitial-v1.2", the
    // scrolling banner id in "GP-Banner-v1.2", and kelo_ads_id_banner stays at "GP".
    kelo_ads_id_banner = kelo_ads_id_scrollingbanner = kelo_ads_id;
    isTablet_ = InterfaceManager_Vorn::isTablet();
    Log::Info(isTablet_ ? "SDKManage is Tablet" : "SDKManage is Phone");
    kelo_ads_id += isTablet_ ? "-Tablet" : "-Phone";
    kelo_ads_id += "-Vitial-v" + version;
    kelo_ads_id_scrollingbanner += "-Banner-v" + version;
    startTime = NowMs();
}

// Runs once; later calls return at the flag. It relies on Awake having set fileDir, bundleId,
// version and downloadurl. The folders and both file paths must be ready before DownloadConfig
// starts, since that task writes and reads them through the members.
void SDKManager_Vorn::Init() {
    if (isInit) return;
    isInit = true;
    for (const char* sub : {"", "/moregame", "/vitial", "/scrollingBanner"}) fs::CreateDirectories(fileDir + sub);
    srcFilePath = fileDir + "/" + bundleId + "." + version + ".json";
    desFilePath = fileDir + "/sdkconfig.json";
    StartTask(DownloadConfig(downloadurl, 3));
    InterfaceManager_Vorn::GetAllAppInstall(appInstallList);
    if (thirdAdsOpen) applovin.Init();
    StartTask(remoteConfig.Start(this));
}

// The url is taken by value so that the coroutine owns its copy across the waits. Failed attempts
// follow each other without a pause. After the last one the kept copy or the defaults are applied,
// and a new task with a single attempt starts six seconds later, and so on until a download
// succeeds.
Task SDKManager_Vorn::DownloadConfig(std::string url, int attempts) {
    // Without a promotion server the kept copy (or the built-in units) is all there is.
    if (url.empty()) {
        Log::Warning("SDKManage no promotion server (setting promotion_server_root); using " +
                     std::string(fs::Exists(desFilePath) ? "the kept copy" : "the built-in ad units"));
        if (fs::Exists(desFilePath))
            InitData();
        else
            InitRemote(nullptr);
        co_return;
    }
    for (int i = 0; i < attempts; ++i) {
        configDownloadStartTime = NowMs();
        auto request = WebRequest::Get(url);
        request->timeout = 6;
        request->Send(&engine());
        co_await request;
        // Integer division accepts the whole 2xx range: 204 / 100 is 2, while 304 / 100 is 3 and
        // counts as a failure.
        bool ok = request->result() == RequestResult::Success && request->responseCode() / 100 == 2;
        if (!ok) {
            Log::Warning("SDKManage Download Config fail:" + url);
            Log::Warning("SDKManage " + url + ": " + request->error());
            request->Dispose();
            // Sent for each failed attempt whatever the cause, so three failures in a row send it
            // three times.
            SendEvent("rc_timeout", "", "");
            // With three attempts, i = 0 and i = 1 go round again and i = 2 falls through to the
            // fallback. In the later single-attempt rounds i = 0 is already the last, so each
            // failed round applies the fallback again.
            if (i < attempts - 1) continue;
            if (fs::Exists(desFilePath)) {
                Log::Info("SDKManage Download Config fail, using the kept copy " + desFilePath);
                InitData();
            } else {
                Log::Warning("SDKManage Download Config fail - DownloadConfig");
                InitRemote(nullptr);
            }
            co_await WaitSeconds{6};
            StartTask(DownloadConfig(url, 1));
            co_return;
        }
        Log::Info("SDKManage Download Config success--url:" + url + "--srcFilePath:" + srcFilePath);
        // The body is copied out before Dispose releases the request.
        std::string body = request->text();
        request->Dispose();
        std::string error;
        if (!fs::WriteAtomic(srcFilePath, body, &error)) {
            Log::Error("SDKManage cannot write " + srcFilePath + ": " + error);
            co_return;
        }
        SendEvent("rc_complete", "", "");
        CheckDataUpdate();
        co_return;
    }
}

// Decides what happens to a freshly downloaded file: reject it, or compare it with the kept copy,
// move it into place and apply it. The comparison has to come before the rename, which overwrites
// the old text.
void SDKManager_Vorn::CheckDataUpdate() {
    auto fresh = fs::ReadText(srcFilePath);
    std::string error;
    // A file that is not a configuration is not kept: the last good copy stays in force.
    if (!fresh || !PromotionConfig::Parse(*fresh, &error)) {
        Log::Error("SDKManage Config " + srcFilePath + " is not used: " + (fresh ? error : "cannot be read"));
        std::error_code ec;
        std::filesystem::remove(srcFilePath, ec);
        // The kept copy is applied here only if no configuration has been applied in this run;
        // otherwise the lists in memory already stand.
        if (!appliedOnce_ && fs::Exists(desFilePath)) InitData();
        return;
    }
    if (fs::Exists(desFilePath) && !isConfigChange) {
        auto kept = fs::ReadText(desFilePath);
        // A kept copy that cannot be read counts as a change, which makes InitData refill the
        // budgets.
        if (!kept || PromotionConfigDiffers(*kept, *fresh, isTablet_)) isConfigChange = true;
    }
    // The fresh file replaces the kept copy in one rename.
    std::error_code ec;
    std::filesystem::rename(srcFilePath, desFilePath, ec);
    if (ec) {
        Log::Error("SDKManage cannot move " + srcFilePath + " to " + desFilePath + ": " + ec.message());
        return;
    }
    InitData();
}

// Applies the kept copy: ad units first, then the promotion lists, then the budgets, and last the
// asset queue. If the file is there but unusable, only the default ad units are set and the lists
// stay as they were.
void SDKManager_Vorn::InitData() {
    if (!fs::Exists(desFilePath)) return;
    std::string error;
    auto text = fs::ReadText(desFilePath, &error);
    std::optional<PromotionConfig> config;
    if (text) config = PromotionConfig::Parse(*text, &error);
    if (!config) {
        Log::Error("SDKManage Config " + desFilePath + " is not used: " + error);
        InitRemote(nullptr);
        return;
    }
    appliedOnce_ = true;
    InitRemote(&*text);
    moregameList = std::move(config->more_games);
    vitialList = std::move(isTablet_ ? config->vitial_tablet : config->vitial_phone);
    // Sorting must come before the budgets below, because they are stored by position:
    // "vitialLeftFrequency0" belongs to the entry with the lowest rank.
    SortByRank(*vitialList);
    scrollingBannerList = std::move(config->scrolling_banner);

    Preferences& prefs = engine().preferences();
    int64_t now = NowMs() / 1000;
    int32_t c = prefs.GetInt("ConfigTime", 0);
    Log::Info("SDKManage time:" + std::to_string(now) + ":" + std::to_string(c));
    Log::Info(std::string("SDKManage Config Change ") + (isConfigChange ? "True" : "False"));
    // The budgets are refilled on a change, on the first run, or once a full day has passed. With
    // c = 1000, now = 87399 gives 86399 and keeps the old counts; now = 87400 gives 86400 and
    // refills.
    if (isConfigChange || c == 0 || now - c > 86399) {
        for (size_t i = 0; i < vitialList->size(); ++i) {
            auto& v = (*vitialList)[i];
            v.leftFrequency = v.frequency;
            prefs.SetInt("vitialLeftFrequency" + std::to_string(i), v.frequency);
        }
        for (size_t i = 0; i < scrollingBannerList->size(); ++i) {
            auto& b = (*scrollingBannerList)[i];
            b.leftFrequency = b.frequency;
            prefs.SetInt("scrollingBannerLeftFrequency" + std::to_string(i), b.frequency);
        }
        prefs.SetInt("ConfigTime", static_cast<int32_t>(now));
        prefs.SetInt("moregameicon", -1);
        prefs.Save();
        Log::Info("SDKManage Config refresh");
    } else {
        // Within the same day the remaining counts are read back, so a restart does not refill
        // them. A position with no stored value gets 0.
        for (size_t i = 0; i < vitialList->size(); ++i)
            (*vitialList)[i].leftFrequency = prefs.GetInt("vitialLeftFrequency" + std::to_string(i), 0);
        for (size_t i = 0; i < scrollingBannerList->size(); ++i)
            (*scrollingBannerList)[i].leftFrequency =
                prefs.GetInt("scrollingBannerLeftFrequency" + std::to_string(i), 0);
        Log::Info("SDKManage Config not refresh");
    }
    remoteConfig.SetDefaultValue(*text);
    // This fills the queues and so has to run before DownloadFile. DownloadFile drains only the
    // main queue; the banner queue is started by StartDownLoadGPBanner.
    AddMoregameIconAndVitial();
    DownloadFile(4);
}

// The first call wins: once remoteAds is set, later calls return, so ad units from a configuration
// that arrives after the defaults were taken are not used in this run. A null or unparsable text
// gives the defaults.
void SDKManager_Vorn::InitRemote(const std::string* text) {
    if (remoteAds) return;
    std::optional<PromotionConfig> config;
    if (text) config = PromotionConfig::Parse(*text);
    remoteAds = config ? config->remote_config : RemoteStruct::Defaults();
    RemoteStruct& r = *remoteAds;
    // The comma-separated lists are split once here, with the tablet or phone variant picked by
    // isTablet_, and before RegistrationTask starts.
    r.interstitialId = SplitUnits(isTablet_ ? r.PAD_INTERSTITIAL_CROSS_IDS : r.PHONE_INTERSTITIAL_CROSS_IDS);
    r.rewardId = SplitUnits(isTablet_ ? r.PAD_REWARDED_IDS : r.PHONE_REWARDED_IDS);
    r.bannerId = SplitUnits(isTablet_ ? r.PAD_BANNER_IDS : r.PHONE_BANNER_IDS);
    if (thirdAdsOpen) StartTask(applovin.RegistrationTask());
}

// The reason and type of the latest request are stored before the call, so they are already
// current if the callback runs at once.
void SDKManager_Vorn::ShowAds(AdsType type, const std::string& reason, std::function<void(bool)> callback) {
    showReason = reason;
    adsType = type;
    applovin.ShowAds(type, std::move(callback));
}

void SDKManager_Vorn::LoadRewardAds() {
    if (thirdAdsOpen) StartTask(applovin.RewardedLoadingTask());
}

void SDKManager_Vorn::StartDownLoadGPBanner() { DownloadBannerFile(2); }

// The callback is stored before the check is started so that an early answer finds it. There is
// one slot: a second call replaces the callback of the first.
void SDKManager_Vorn::CheckVersion(std::function<void(bool)> callback) {
    OnUpgradeAction = std::move(callback);
    InterfaceManager_Vorn::checkVersion();
}

// Only the exact text "true" means an upgrade; "True" or "1" does not. The callback stays stored,
// so it runs again if the host answers again.
void SDKManager_Vorn::OnNeedUpgradeVersion(const std::string& message) {
    needUpgradeVersion_ = !message.empty() && message == "true";
    if (OnUpgradeAction) OnUpgradeAction(needUpgradeVersion_);
}

std::string SDKManager_Vorn::appleId() const {
    const Settings& s = engine().settings();
    return AppConst::DebugMode() ? s.GetString("apple_id_debug", "1000000001") : s.GetString("apple_id", "1000000000");
}

}  // namespace vorn
