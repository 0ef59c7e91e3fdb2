#pragma once
// The SDK manager: promotion configuration, ads, analytics and remote
// configuration start here. (First form: Init and the banner hook do nothing.)
#include <any>
#include <string>

#include "platform/core/engine.h"

namespace vorn {

class SDKManager_Vorn : public Component, public Singleton<SDKManager_Vorn> {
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
    // The studio label used in server host names (a setting: "studio").
    static std::string studio();

private:
    bool needUpgradeVersion_ = false;
};

}  // namespace vorn
