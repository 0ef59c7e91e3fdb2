#pragma once
// The shell's bridge to the host: on Android and iOS it forwards to the host
// activity through AndroidHelper; elsewhere each operation has a fixed answer.
#include <cstdint>
#include <string>
#include <vector>

#include "vorn/core/export.h"

namespace vorn {

class VORN_API InterfaceManager_Vorn {
public:
    static constexpr const char* kStorePackage = "com.android.vending";

    static void openApplicationMarket(const std::string& url);
    static void goToAppStore();
    static void openUrlInAPP(const std::string& url);
    static void popAlertDialog(const std::string& message);
    static bool isTablet();
    // Appends the package name of every installed app, in the host's order.
    static void GetAllAppInstall(std::vector<std::string>& list);
    static bool IsAppInstall(const std::string& packagename);
    static int64_t GetFreeDiskSpace();
    static void goToNotificationSettings();
    static bool isSysNotificationEnabled();
    static void goNetworkSetting();
    // Starts the store's update check; the answer reaches "DUREzurIvazere" as OnNeedUpgradeVersion.
    static void checkVersion();
    static bool getUpdateStatus();
    static std::string getAppStoreName();
    static void QuitGame();
    static bool netAvailable();
    static bool isInCN() { return false; }
    // Tracking-consent status to report; 0 when there is none.
    static int isPopAtt() { return 0; }
    static bool isUserNotificationEnabled() { return true; }
    // Hooks of store overlays, app clips, rating and notification registration.
    static void autoRateUs() {}
    static void switchNotificationStatus(bool enabled) {}
    static void registerNotification() {}
    static void showAppClip(const std::string& url) {}
    static void closeAppClip() {}
    static void showAppOverlay(const std::string& url);

private:
    static bool IsMobile();
};

}  // namespace vorn
