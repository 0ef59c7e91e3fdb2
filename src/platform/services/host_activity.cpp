/*
 * Answers calls that the game makes to its host by method name, using settings, the data folder's
 * free space and fixed replies in place of a real device. The engine's state holds one activity,
 * created on first request unless another was set. Each call is recorded as text, then matched by
 * name; answers come back through the result argument as a variant, and lists as objects that are
 * queried by name in turn. The update check is the exception: its answer is sent later as a
 * message to a game object.
 */
#include "vorn/services/host_activity.h"

#include <filesystem>

#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/core/settings.h"

namespace vorn {

namespace {

struct ActivitySlot {
    std::shared_ptr<HostActivity> activity;
};

// Renders an argument for the call record. Values of other kinds, such as objects, become an empty
// string, so their place between the commas stays visible.
std::string Text(const HostValue& v) {
    if (auto s = std::get_if<std::string>(&v)) return *s;
    if (auto b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    if (auto i = std::get_if<int32_t>(&v)) return std::to_string(*i);
    if (auto l = std::get_if<int64_t>(&v)) return std::to_string(*l);
    return {};
}

class InstalledApp : public HostObject {
public:
    explicit InstalledApp(std::string name) : name_(std::move(name)) {}
    bool Call(const std::string&, const std::vector<HostValue>&, HostValue&) override { return false; }
    // The package name is the one readable field; for another field result is left alone and false
    // is returned.
    bool Get(const std::string& field, HostValue& result) const override {
        if (field != "packageName") return false;
        result = name_;
        return true;
    }

private:
    std::string name_;
};

class AppList : public HostObject {
public:
    explicit AppList(std::vector<std::string> names) : names_(std::move(names)) {}
    bool Call(const std::string& method, const std::vector<HostValue>& args, HostValue& result) override {
        if (method == "size") {
            result = static_cast<int32_t>(names_.size());
            return true;
        }
        // The index must arrive as an int32_t; an int64_t falls through to the false at the end,
        // as does a wrong number of arguments. Valid indices run from 0 to size - 1.
        if (method == "get" && args.size() == 1 && std::holds_alternative<int32_t>(args[0])) {
            int32_t i = std::get<int32_t>(args[0]);
            if (i < 0 || static_cast<size_t>(i) >= names_.size()) return false;
            result = std::make_shared<InstalledApp>(names_[static_cast<size_t>(i)]);
            return true;
        }
        return false;
    }

private:
    std::vector<std::string> names_;
};

// Free space of the data folder in megabytes (the figure the promotion downloads compare with 50).
int64_t FreeDiskMegabytes(const std::string& folder) {
    std::error_code ec;
    auto info = std::filesystem::space(folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder), ec);
    // When the space cannot be read, 1024 is reported, which is above the 50 the downloads compare
    // with, so they are not held back.
    if (ec) return 1024;
    return static_cast<int64_t>(info.available / (1024 * 1024));
}

}  // namespace

std::shared_ptr<HostActivity> CurrentHostActivity(Engine& engine) {
    auto& slot = engine.State<ActivitySlot>();
    if (!slot.activity) slot.activity = std::make_shared<DesktopHostActivity>(engine);
    return slot.activity;
}

void SetHostActivity(Engine& engine, std::shared_ptr<HostActivity> activity) {
    engine.State<ActivitySlot>().activity = std::move(activity);
}

bool DesktopHostActivity::Call(const std::string& method, const std::vector<HostValue>& args, HostValue& result) {
    // Builds the record, for example name(a,true) for the arguments "a" and true.
    std::string call = method + "(";
    for (size_t i = 0; i < args.size(); ++i) call += (i ? "," : "") + Text(args[i]);
    call += ")";
    calls_.push_back(call);
    const Settings& s = engine_.settings();
    // Cleared first, so a method without an answer leaves it empty; the log line at the end relies
    // on that to pick out such calls.
    result = std::monostate{};
    if (method == "isTablet")
        result = s.Get<bool>("host.tablet", false);
    else if (method == "getAllApp")
        result = std::make_shared<AppList>(s.Get<std::vector<std::string>>("host.installed_apps", {}));
    else if (method == "GetFreeDiskSpace")
        result = s.Has("host.free_disk") ? s.Get<int64_t>("host.free_disk", 0)
                                         : FreeDiskMegabytes(engine_.app().persistentDataPath);
    else if (method == "getUpdateStatus")
        result = s.Get<bool>("host.update_status", false);
    else if (method == "getNoti")
        result = s.Get<bool>("host.notifications", true);
    else if (method == "checkUpdate") {
        std::string answer = s.Get<bool>("host.update_available", false) ? "true" : "false";
        Engine* e = &engine_;
        // The object is looked up when the posted function runs, not when the call is made. The
        // answer is captured by value because this call's locals are gone by then.
        engine_.Post([e, answer] {
            GameObject* go = e->Find("DUREzurIvazere");
            if (go)
                go->SendMessage("OnNeedUpgradeVersion", std::string(answer));
            else
                Log::Warning("[Host] no DUREzurIvazere object for the update answer " + answer);
        });
    } else if (method == "quitGame")
        quit_ = true;
    else if (method != "openApplicationMarket" && method != "goToAppStore" && method != "openUrlInAPP" &&
             method != "popAlertDialog" && method != "jumpToNoti" && method != "goNetworkSetting") {
        // An unknown method is taken off the record again, so calls_ holds only calls that were
        // accepted.
        calls_.pop_back();
        return false;
    }
    if (std::holds_alternative<std::monostate>(result)) Log::Info("[Host] " + call);
    return true;
}

}  // namespace vorn
