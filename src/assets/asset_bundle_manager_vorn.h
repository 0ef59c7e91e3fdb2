#pragma once
// Loads bundle files with their dependencies and keeps them until disposed.
// (First form: hands over an empty bundle of the requested name at once.)
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/bundle/asset_bundle.h"
#include "platform/core/engine.h"

namespace vorn {

class AssetBundleManager_Vorn : public Component, public Singleton<AssetBundleManager_Vorn> {
public:
    using SuccessCallback = std::function<void(AssetBundle*)>;
    using FailCallback = std::function<void(const std::string&)>;

    void Awake() override { ClaimSingleton(this, "[AssetBundleManager]"); }
    // Calls `onSuccess` with the bundle (cached, or once loaded); `onFail` with the URL on failure.
    void LoadAsset(const std::string& url, SuccessCallback onSuccess = nullptr, FailCallback onFail = nullptr);

private:
    std::map<std::string, std::unique_ptr<AssetBundle>> bundles_;
};

}  // namespace vorn
