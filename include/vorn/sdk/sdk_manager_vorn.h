#pragma once
// The SDK manager: promotion configuration, ads, analytics and remote
// configuration start here. (First form: Init and the banner hook do nothing.)
#include <map>
#include <any>
#include <string>

#include "vorn/core/export.h"
#include "vorn/core/engine.h"

namespace vorn {

// Remote configuration values by key. (First form: values are set by the host or tests.)
class VORN_API RemoteConfigManager {
public:
    std::string GetRemoteValue(const std::string& key) const {
        auto it = values_.find(key);
        return it == values_.end() ? std::string() : it->second;
    }
    void SetRemoteValue(const std::string& key, std::string value) { values_[key] = std::move(value); }

private:
    std::map<std::string, std::string> values_;
};

class VORN_API SDKManager_Vorn : public Component, public Singleton<SDKManager_Vorn> {
public:
    void Awake() override {
        ClaimSingleton(this, "DUREzurIvazere");
        // The host's answer to the store update check: "true" when a newer version exists.
        OnMessage("OnNeedUpgradeVersion", [this](const std::any& arg) {
            const std::string* text = std::any_cast<std::string>(&arg);
            needUpgradeVersion_ = text && *text == "true";
        });
    }
    bool needUpgradeVersion() const { return needUpgradeVersion_; }
    void Init() {}
    void SendBannerRequest() {}
    // The remote configuration fetch has been requested (server selection waits for it).
    bool remoteInit = false;
    RemoteConfigManager remoteConfig;
    // The studio label used in server host names (a setting: "studio").
    static std::string studio();

private:
    bool needUpgradeVersion_ = false;
};

}  // namespace vorn
