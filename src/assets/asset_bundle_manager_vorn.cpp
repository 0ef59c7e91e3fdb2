#include "assets/asset_bundle_manager_vorn.h"

#include <algorithm>
#include <cctype>

namespace vorn {

void AssetBundleManager_Vorn::LoadAsset(const std::string& url, SuccessCallback onSuccess, FailCallback onFail) {
    std::string key = url;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto& b = bundles_[key];
    if (!b) b = std::make_unique<AssetBundle>(key);
    if (onSuccess) onSuccess(b.get());
}

}  // namespace vorn
