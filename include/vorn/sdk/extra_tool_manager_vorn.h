#pragma once
// Device facts for the shell: network reachability and the tablet test.
#include <memory>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/services/host_activity.h"

namespace vorn {

class VORN_API ExtraToolManager_Vorn : public Component, public Singleton<ExtraToolManager_Vorn> {
public:
    void Awake() override { ClaimSingleton(this, "[ExtraToolManager]"); }
    void Start() override { activity_ = CurrentHostActivity(engine()); }
    void Init() {}
    // The device has some network reachability (carrier data or local network).
    static bool netAvailable() {
        return Engine::Current().app().internetReachability != NetworkReachability::NotReachable;
    }
    static bool isWifi() {
        return Engine::Current().app().internetReachability == NetworkReachability::ReachableViaLocalAreaNetwork;
    }
    // An Android screen of exactly 1600 × 2560, 1200 × 1920 or 1200 × 2000 (width × height).
    static bool IsAndroidTablet() {
        const AppInfo& a = Engine::Current().app();
        if (a.platform != RuntimePlatform::Android) return false;
        int w = a.screenWidth, h = a.screenHeight;
        return (w == 1600 && h == 2560) || (w == 1200 && h == 1920) || (w == 1200 && h == 2000);
    }
    // The host activity looked up on the first frame.
    const std::shared_ptr<HostActivity>& activity() const { return activity_; }

private:
    std::shared_ptr<HostActivity> activity_;
};

}  // namespace vorn
