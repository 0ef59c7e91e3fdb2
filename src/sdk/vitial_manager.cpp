#include "vorn/sdk/vitial_manager.h"

#include "vorn/sdk/sdk_manager_vorn.h"

namespace vorn {

void VitialManager::CreateVitialAd(AdsType type, std::function<void(bool)> callBack) {
    SDKManager_Vorn* sdk = SDKManager_Vorn::Instance();
    if (type == AdsType::REWARDED) sdk->SendEvent("reward_ads_show_failed", sdk->kelo_ads_id, "loaded_failed");
    else if (type == AdsType::INTERSTITIAL) sdk->SendEvent("interstitial_ads_show_failed", sdk->kelo_ads_id, "loaded_failed");
    if (callBack) callBack(false);
}

}  // namespace vorn
