#pragma once
// Typed readers of the shell's remote configuration keys ("common_key",
// "newest_version", "main_app_urls") over the remote configuration service,
// with fall-backs taken from the promotion configuration file.
#include <map>
#include <optional>
#include <string>

#include "vorn/core/export.h"
#include "vorn/core/task.h"
#include "vorn/sdk/sdk_records.h"

namespace vorn {

class SDKManager_Vorn;

class VORN_API RemoteConfigManager {
public:
    std::optional<CommonKey> defaultCommonKey;

    // The start task of the SDK manager: defaults, one fetch, activation; sets
    // `sdk->remoteInit` once the fetch has been requested.
    Task Start(SDKManager_Vorn* sdk);
    // `defaultCommonKey` = the file's "common_key" member.
    void SetDefaultValue(const std::string& configTxt);
    // The current value of a key as text ("" without one).
    std::string GetRemoteValue(const std::string& key) const;
    // The quoted text after the first occurrence of `member` and its ":" ("" when a step finds nothing).
    std::string GetRemoteValue(const std::string& key, const std::optional<std::string>& member) const;
    std::optional<CommonKey> GetCommonValue() const;
    bool IsNewestVersion() const;

    // A value that wins over the service's (hosts and tests).
    void SetRemoteValue(const std::string& key, std::string value) { overrides_[key] = std::move(value); }

    static void LogErrorBlock(const std::string& text);

private:
    std::map<std::string, std::string> overrides_;
};

}  // namespace vorn
