#pragma once
// Device facts for the shell: network reachability and the tablet test.
#include "platform/core/engine.h"

namespace vorn {

class ExtraToolManager_Vorn : public Component, public Singleton<ExtraToolManager_Vorn> {
public:
    void Awake() override { ClaimSingleton(this, "[ExtraToolManager]"); }
    void Init() {}
    // The device has some network reachability (carrier data or local network).
    static bool netAvailable() {
        return Engine::Current().app().internetReachability != NetworkReachability::NotReachable;
    }
    static bool isWifi() {
        return Engine::Current().app().internetReachability == NetworkReachability::ReachableViaLocalAreaNetwork;
    }
};

}  // namespace vorn
