#pragma once
// Records of the promotion configuration file ("sdkconfig.json"), the promotion
// download queue, the ad units and the remote configuration values.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn/core/export.h"

namespace vorn {

class Sprite;

enum class AdsType { INTERSTITIAL = 0, REWARDED = 1, BANNER = 2 };
enum class AdsStatus { Wait = 0, Ready = 1, Fail = 2 };
enum class DownloadType { Config = 0, Moregame = 1, Ads = 2, ScrollingBanner = 3 };

// "remote_config": ad unit lists and timers. Unit lists are "tag-unit,tag-unit".
struct VORN_API RemoteStruct {
    std::string ADS_APP_ID;
    std::string APP_IDS;
    std::string PHONE_BANNER_IDS;
    std::string PHONE_REWARDED_IDS;
    std::string PHONE_INTERSTITIAL_CROSS_IDS;
    std::string PAD_REWARDED_IDS;
    std::string PAD_INTERSTITIAL_CROSS_IDS;
    std::string PAD_BANNER_IDS;
    int32_t BANNER_TIMER = 10;
    int32_t INTERSTITIAL_REWARDED_TIMER = 5;
    // Derived by InitRemote from the device class's lists.
    std::vector<std::string> interstitialId, rewardId, bannerId;

    // The record with the built-in units (settings "ads_app_id",
    // "ads_default_rewarded", "ads_default_interstitial").
    static RemoteStruct Defaults();
};

struct VORN_API MoregameStruct {
    std::string app_type, store_id, pt, bundle_app_install_num, icon_name, deeplink, icon;
    std::shared_ptr<Sprite> sprite;  // the loaded icon
    bool isInstall = false;
};

struct VORN_API VitialStruct {
    std::string video_click_url, image_click_url, store_id, format, icon_download_url, gif_download_url;
    int32_t rank = 0;
    std::string gif_click_url;
    int32_t frequency = 0;
    std::string image_download_url, type, deeplink, video_download_url, pre_order, app_name;
    std::string image_name, video_name;
    bool image_exist = false, video_exist = false, isInstall = false;
    int32_t leftFrequency = 0;
};

struct VORN_API ScrollingBannerStruct {
    std::string store_id, icon_download_url, gif_download_url, app_name, gif_click_url;
    int32_t rank = 0, frequency = 0;
    std::string type;
    std::string icon_name, gif_name;
    bool icon_exist = false, gif_exist = false, isInstall = false;
    int32_t leftFrequency = 0;
};

// One queued promotion file.
struct VORN_API DownloadStruct {
    std::string path, url;
    DownloadType type = DownloadType::Moregame;
    bool failFlag = false;
};

// One ad unit of the ads manager.
struct VORN_API AdsStruct {
    std::string id, platform;
    AdsType type = AdsType::INTERSTITIAL;
    AdsStatus status = AdsStatus::Wait;
    double revenue = -1;
    int32_t tryCount = 0;
};

// Remote configuration records ("common_key", "newest_version").
struct VORN_API CloseBtnsStruct {
    std::string closeBtnColor, closeBtnScale;
};
struct VORN_API CommonKey {
    std::optional<std::vector<CloseBtnsStruct>> CloseBtns;
};
struct VORN_API Newest_version {
    std::string newest_version = "true";
};

// The promotion configuration file, parsed. A member missing from the file
// keeps the record's default; members not named in the records are ignored.
struct VORN_API PromotionConfig {
    RemoteStruct remote_config = RemoteStruct::Defaults();
    std::vector<MoregameStruct> more_games;
    std::vector<VitialStruct> vitial_phone, vitial_tablet;
    std::vector<ScrollingBannerStruct> scrolling_banner;

    // False, with the reason, when the text is not a JSON object of this shape.
    static std::optional<PromotionConfig> Parse(const std::string& text, std::string* error = nullptr);
};

// True when the two files differ in a field the change check compares, in the
// order: remote_config, more_games, the device class's promotion list,
// scrolling_banner. Absent and empty texts differ. A text that does not parse
// counts as different.
VORN_API bool PromotionConfigDiffers(const std::string& a, const std::string& b, bool tablet);

// Parsers of the remote records; they throw std::runtime_error on a text that is
// not JSON or has members of the wrong type, and return nullopt for JSON null.
VORN_API std::optional<CommonKey> ParseCommonKey(const std::string& text);
VORN_API std::optional<Newest_version> ParseNewestVersion(const std::string& text);

// The text after the last "/" of a URL.
VORN_API std::string FileNameOfUrl(const std::string& url);
// A plain file name: not empty, ".", "..", and without "/" or "\".
VORN_API bool IsPlainFileName(const std::string& name);
// A promotion's name in events: the file name up to its first ".", "-rank", the rank.
VORN_API std::string PromotionEventName(const std::string& fileName, int32_t rank);
// Stable sort by ascending rank (equal ranks keep their order).
VORN_API void SortByRank(std::vector<VitialStruct>& list);
// Splits at "," keeping empty pieces ("" gives one empty entry).
VORN_API std::vector<std::string> SplitUnits(const std::string& list);

}  // namespace vorn
