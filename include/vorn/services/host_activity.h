#pragma once
// The host application around the engine: device facts and actions that only
// it can provide, reached by calling its methods by name. Answers are typed
// values; list answers are objects with methods of their own.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "vorn/core/export.h"

namespace vorn {

class Engine;
class HostObject;

using HostValue = std::variant<std::monostate, bool, int32_t, int64_t, std::string, std::shared_ptr<HostObject>>;

class VORN_API HostObject {
public:
    virtual ~HostObject() = default;
    // Calls a method by name; false when the object has no such method.
    virtual bool Call(const std::string& method, const std::vector<HostValue>& args, HostValue& result) = 0;
    // Reads a field by name; false when there is none.
    virtual bool Get(const std::string& field, HostValue& result) const { return false; }
};

class VORN_API HostActivity : public HostObject {};

// The engine's host activity: the one a host installed, else the desktop one.
VORN_API std::shared_ptr<HostActivity> CurrentHostActivity(Engine& engine);
VORN_API void SetHostActivity(Engine& engine, std::shared_ptr<HostActivity> activity);

// A host for desktops and servers. Its answers come from the settings (keys
// "host.tablet", "host.installed_apps", "host.free_disk", "host.update_available",
// "host.update_status", "host.notifications"; vorn-host sets them with
// --host NAME=VALUE); actions are recorded and logged. The answer of
// "checkUpdate" reaches the object "DUREzurIvazere" on the next frame as the
// message "OnNeedUpgradeVersion" with "true" or "false".
class VORN_API DesktopHostActivity : public HostActivity {
public:
    explicit DesktopHostActivity(Engine& engine) : engine_(engine) {}
    bool Call(const std::string& method, const std::vector<HostValue>& args, HostValue& result) override;
    // Each call as "method(arg,…)", oldest first.
    const std::vector<std::string>& calls() const { return calls_; }
    bool quitRequested() const { return quit_; }

private:
    Engine& engine_;
    std::vector<std::string> calls_;
    bool quit_ = false;
};

}  // namespace vorn
