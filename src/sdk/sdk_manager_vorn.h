#pragma once
// The SDK manager: promotion configuration, ads, analytics and remote
// configuration start here. (First form: Init and the banner hook do nothing.)
#include <string>

#include "platform/core/engine.h"

namespace vorn {

class SDKManager_Vorn : public Component, public Singleton<SDKManager_Vorn> {
public:
    void Awake() override { ClaimSingleton(this, "DUREzurIvazere"); }
    void Init() {}
    void SendBannerRequest() {}
    // The studio label used in server host names (a setting: "studio").
    static std::string studio();
};

}  // namespace vorn
