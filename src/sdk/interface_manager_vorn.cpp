/*
 * Passes the shell's requests on to named methods of the host through AndroidHelper. Apart from
 * QuitGame, host calls are made only when IsMobile() holds; elsewhere commands do nothing and
 * queries give a fixed answer. The installed-app queries share one visitor that walks the host's
 * list object item by item.
 */
#include "vorn/sdk/interface_manager_vorn.h"

#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/sdk/android_helper.h"
#include "vorn/sdk/extra_tool_manager_vorn.h"

namespace vorn {

namespace {
// Visits the package names of host "getAllApp"() until `visit` returns false.
template <class F>
void ForEachInstalledApp(F&& visit) {
    auto list = AndroidHelper::Call<std::shared_ptr<HostObject>>("getAllApp");
    // Without a list nothing is visited, so callers see no apps rather than an error.
    if (!list) return;
    int32_t n = AndroidHelper::As<int32_t>(AndroidHelper::CallOn(*list, "size"), "size");
    for (int32_t i = 0; i < n; ++i) {
        auto item = AndroidHelper::As<std::shared_ptr<HostObject>>(AndroidHelper::CallOn(*list, "get", {i}), "get");
        // An empty item is skipped and the walk goes on.
        if (!item) continue;
        if (!visit(AndroidHelper::GetText(*item, "packageName"))) return;
    }
}
}  // namespace

// Also answers false when no engine is current, which makes the calls guarded by it usable before
// one exists.
bool InterfaceManager_Vorn::IsMobile() {
    Engine* e = Engine::CurrentOrNull();
    if (!e) return false;
    RuntimePlatform p = e->app().platform;
    return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}

void InterfaceManager_Vorn::openApplicationMarket(const std::string& url) {
    Log::Info("openApplicationMarket:" + url);
    if (IsMobile()) AndroidHelper::Call("openApplicationMarket", {url, std::string(kStorePackage)});
}

void InterfaceManager_Vorn::goToAppStore() {
    if (IsMobile()) AndroidHelper::Call("goToAppStore", {std::string(kStorePackage)});
}

void InterfaceManager_Vorn::openUrlInAPP(const std::string& url) {
    if (IsMobile()) AndroidHelper::Call("openUrlInAPP", {url});
}

void InterfaceManager_Vorn::popAlertDialog(const std::string& message) {
    if (IsMobile()) AndroidHelper::Call("popAlertDialog", {message});
}

// Off mobile the answer is true, unlike the other yes/no queries here that ask the host.
bool InterfaceManager_Vorn::isTablet() { return IsMobile() ? AndroidHelper::Call<bool>("isTablet") : true; }

// Appends to `list` without clearing it, so names already there stay.
void InterfaceManager_Vorn::GetAllAppInstall(std::vector<std::string>& list) {
    if (!IsMobile()) return;
    ForEachInstalledApp([&](const std::string& name) {
        list.push_back(name);
        return true;
    });
}

bool InterfaceManager_Vorn::IsAppInstall(const std::string& packagename) {
    if (!IsMobile()) return false;
    bool found = false;
    ForEachInstalledApp([&](const std::string& name) {
        // `found` holds the latest comparison only; stopping the walk at the match keeps a later
        // name from overwriting it.
        found = name == packagename;
        return !found;
    });
    return found;
}

int64_t InterfaceManager_Vorn::GetFreeDiskSpace() {
    // Off mobile the result is the constant 100, not a measurement.
    return IsMobile() ? AndroidHelper::Call<int64_t>("GetFreeDiskSpace") : 100;
}

void InterfaceManager_Vorn::goToNotificationSettings() {
    if (IsMobile()) AndroidHelper::Call("jumpToNoti");
}

bool InterfaceManager_Vorn::isSysNotificationEnabled() {
    return IsMobile() ? AndroidHelper::Call<bool>("getNoti") : false;
}

void InterfaceManager_Vorn::goNetworkSetting() {
    if (IsMobile()) AndroidHelper::Call("goNetworkSetting");
}

void InterfaceManager_Vorn::checkVersion() {
    if (IsMobile()) AndroidHelper::Call("checkUpdate");
}

bool InterfaceManager_Vorn::getUpdateStatus() {
    return IsMobile() ? AndroidHelper::Call<bool>("getUpdateStatus") : false;
}

std::string InterfaceManager_Vorn::getAppStoreName() { return IsMobile() ? "gp" : ""; }

// Has no platform check, so the request goes to AndroidHelper on every platform.
void InterfaceManager_Vorn::QuitGame() { AndroidHelper::Call("quitGame"); }

bool InterfaceManager_Vorn::netAvailable() { return ExtraToolManager_Vorn::netAvailable(); }

void InterfaceManager_Vorn::showAppOverlay(const std::string& url) { Log::Info("openApplicationMarket:" + url); }

}  // namespace vorn
