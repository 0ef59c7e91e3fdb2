/*
 * Checks the static calls through which the game talks to its device. On desktop they give fixed
 * answers and, apart from quitting, leave the host alone. On Android and iPhone they are passed by
 * name to the current HostActivity; the desktop one answers from the "host." settings and records
 * what it was asked. The tests switch the platform field before calling, since the same functions
 * take both paths.
 */
#include <gtest/gtest.h>

#include "vorn/core/log.h"
#include "vorn/core/settings.h"
#include "vorn/sdk/extra_tool_manager_vorn.h"
#include "vorn/sdk/interface_manager_vorn.h"
#include "vorn/sdk/sdk_manager_vorn.h"
#include "vorn/services/host_activity.h"

using namespace vorn;
using IM = InterfaceManager_Vorn;

namespace {
struct BridgeTest : ::testing::Test {
    Engine engine;
    void SetUp() override { Log::SetConsoleEnabled(false); }
    // The cast holds only while the engine keeps its default host, so a test that installs its own
    // through SetHostActivity() must not call this.
    DesktopHostActivity& host() { return static_cast<DesktopHostActivity&>(*CurrentHostActivity(engine)); }
};
}  // namespace

TEST_F(BridgeTest, DesktopAnswersAreFixedAndNothingReachesTheHost) {
    // The app is listed as installed, yet the desktop answer below is still no: the settings are
    // not consulted on this path.
    engine.settings().Set("host.installed_apps", nlohmann::json::array({"com.a"}));
    EXPECT_TRUE(IM::isTablet());
    EXPECT_EQ(IM::GetFreeDiskSpace(), 100);
    EXPECT_FALSE(IM::IsAppInstall("com.a"));
    std::vector<std::string> apps;
    IM::GetAllAppInstall(apps);
    EXPECT_TRUE(apps.empty());
    EXPECT_FALSE(IM::isSysNotificationEnabled());
    EXPECT_FALSE(IM::getUpdateStatus());
    EXPECT_EQ(IM::getAppStoreName(), "");
    LogCapture log;
    IM::openApplicationMarket("market://details?id=x");
    IM::goToAppStore();
    IM::openUrlInAPP("http://127.0.0.1/");
    IM::popAlertDialog("hi");
    IM::checkVersion();
    EXPECT_TRUE(log.Contains("openApplicationMarket:market://details?id=x"));
    EXPECT_TRUE(host().calls().empty());
    // Kept after the check for an empty call list, because this request does reach the host.
    IM::QuitGame();  // on every platform
    EXPECT_TRUE(host().quitRequested());
}

TEST_F(BridgeTest, MobileCallsTheHostByNameWithTypedAnswers) {
    engine.app().platform = RuntimePlatform::Android;
    engine.settings().Set("host.tablet", false);
    engine.settings().Set("host.installed_apps", nlohmann::json::array({"com.a", "com.b", "com.c"}));
    engine.settings().Set("host.free_disk", 42);
    engine.settings().Set("host.notifications", true);
    EXPECT_FALSE(IM::isTablet());
    EXPECT_EQ(IM::GetFreeDiskSpace(), 42);
    EXPECT_TRUE(IM::isSysNotificationEnabled());
    EXPECT_EQ(IM::getAppStoreName(), "gp");
    // The entry put in beforehand survives, so the function appends to the caller's vector and
    // doesn't clear it.
    std::vector<std::string> apps{"keep"};
    IM::GetAllAppInstall(apps);
    EXPECT_EQ(apps, (std::vector<std::string>{"keep", "com.a", "com.b", "com.c"}));
    EXPECT_TRUE(IM::IsAppInstall("com.b"));
    EXPECT_FALSE(IM::IsAppInstall("com.z"));
    IM::openApplicationMarket("market://details?id=x");
    IM::goToNotificationSettings();
    EXPECT_EQ(host().calls().back(), "jumpToNoti()");
    // The caller passes just the link; the store's package name is added on the way to the host.
    EXPECT_EQ(host().calls()[host().calls().size() - 2],
              "openApplicationMarket(market://details?id=x,com.android.vending)");
}

TEST_F(BridgeTest, UpdateAnswerReachesTheSdkManagerObject) {
    engine.app().platform = RuntimePlatform::Android;
    engine.settings().Set("host.update_available", true);
    // The manager is created before the question is asked, so that the answer finds its object in
    // the next step.
    SDKManager_Vorn* sdk = SDKManager_Vorn::Instance();
    IM::checkVersion();
    EXPECT_FALSE(sdk->needUpgradeVersion());  // the answer comes later
    engine.Step();
    EXPECT_TRUE(sdk->needUpgradeVersion());
}

TEST_F(BridgeTest, MissingHostMethodIsLoggedAndGivesTheDefault) {
    struct Empty : HostActivity {
        // Returning false tells the caller that the host has no such method.
        bool Call(const std::string&, const std::vector<HostValue>&, HostValue&) override { return false; }
    };
    SetHostActivity(engine, std::make_shared<Empty>());
    // A mobile platform is needed here, as desktop would answer true and 100 without asking the
    // host.
    engine.app().platform = RuntimePlatform::IPhonePlayer;
    LogCapture log;
    EXPECT_FALSE(IM::isTablet());
    EXPECT_EQ(IM::GetFreeDiskSpace(), 0);
    EXPECT_FALSE(IM::IsAppInstall("x"));
    EXPECT_TRUE(log.Contains("no method isTablet()"));
}

TEST_F(BridgeTest, AndroidTabletScreens) {
    // Width and height are not interchangeable: 1200x1920 counts as a tablet while 1920x1200 does
    // not. 1080x1920 is too narrow, and the desktop case fails with a size that passes on Android.
    struct Case {
        RuntimePlatform p;
        int w, h;
        bool tablet;
    } cases[] = {{RuntimePlatform::Android, 1200, 1920, true},  {RuntimePlatform::Android, 1920, 1200, false},
                 {RuntimePlatform::Android, 1600, 2560, true},  {RuntimePlatform::Android, 1200, 2000, true},
                 {RuntimePlatform::Android, 1080, 1920, false}, {RuntimePlatform::Desktop, 1200, 1920, false}};
    for (auto& c : cases) {
        engine.app().platform = c.p;
        engine.app().screenWidth = c.w;
        engine.app().screenHeight = c.h;
        EXPECT_EQ(ExtraToolManager_Vorn::IsAndroidTablet(), c.tablet) << c.w << "x" << c.h;
    }
    // A carrier connection counts as being online but not as Wi-Fi.
    engine.app().internetReachability = NetworkReachability::ReachableViaCarrierDataNetwork;
    EXPECT_TRUE(ExtraToolManager_Vorn::netAvailable());
    EXPECT_FALSE(ExtraToolManager_Vorn::isWifi());
    EXPECT_EQ(ExtraToolManager_Vorn::Instance()->gameObject()->name(), "[ExtraToolManager]");
}
