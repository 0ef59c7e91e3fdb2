/*
 * Fetches remote configuration and answers lookups from it, with local overrides ahead of the
 * service's values. Start is a timed sequence that sets defaults, fetches, and activates the
 * result when the fetch succeeds. The typed getters parse the text anew on every call and keep no
 * result. Text that fails to parse is logged as an error block and replaced by a fallback.
 */
#include "vorn/sdk/remote_config_manager.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "vorn/core/log.h"
#include "vorn/io/json.h"
#include "vorn/sdk/sdk_manager_vorn.h"
#include "vorn/services/remote_config_service.h"

namespace vorn {

namespace {
std::string UtcText(int64_t ms) {
    // Whole seconds only: 1500 ms becomes 1 and prints as 1970-01-01 00:00:01.
    std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}
}  // namespace

void RemoteConfigManager::LogErrorBlock(const std::string& text) {
    Log::Error("============RemoteConfig Error==============");
    Log::Error(text);
    Log::Error("============RemoteConfig Error==============");
}

// `sdk` is used again after both waits, so it must outlive this task.
Task RemoteConfigManager::Start(SDKManager_Vorn* sdk) {
    Engine& engine = sdk->engine();
    std::shared_ptr<RemoteConfigService> service = CurrentRemoteConfigService(engine);
    co_await WaitSeconds{1};
    Log::Info("RemoteConfigManager Init...");
    service->SetDefaults({}, nullptr);
    co_await WaitSeconds{0.5};
    Log::Info("Fetching data...");
    // The callback is handed to the service itself; a strong pointer in it could keep the service
    // alive through its own callback.
    std::weak_ptr<RemoteConfigService> weak = service;
    service->Fetch(0, [weak](bool completed) {
        auto s = weak.lock();
        if (!s) return;
        if (!completed) {
            Log::Warning("Retrieval hasn't finished.");
            return;
        }
        FetchInfo info = s->Info();
        if (info.status != LastFetchStatus::Success) {
            Log::Warning(std::string("FetchComplete was unsuccessful\nLastFetchStatus: ") +
                         LastFetchStatusName(info.status));
            return;
        }
        s->Activate([info](bool) {
            Log::Info("Remote data loaded and ready for use. Last fetch time " + UtcText(info.fetchTimeMs) + ".");
        });
    });
    // Set as soon as the fetch has been issued; the values may still be on their way, so this flag
    // does not mean they have arrived.
    sdk->remoteInit = true;
}

void RemoteConfigManager::SetDefaultValue(const std::string& configTxt) {
    try {
        // Checked before parsing because dump() below recurses once per nesting level.
        if (!JsonDepthWithin(configTxt))
            throw std::runtime_error("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        nlohmann::json j = nlohmann::json::parse(configTxt);
        auto it = j.find("common_key");
        // A text without "common_key" clears the default, as a failed parse does; the earlier
        // default is not kept in either case.
        defaultCommonKey = it == j.end() ? std::nullopt : ParseCommonKey(it->dump());
    } catch (const std::exception& e) {
        LogErrorBlock(e.what());
        defaultCommonKey.reset();
    }
}

std::string RemoteConfigManager::GetRemoteValue(const std::string& key) const {
    // An override wins even when its text is empty.
    if (auto it = overrides_.find(key); it != overrides_.end()) return it->second;
    Engine* e = Engine::CurrentOrNull();
    return e ? CurrentRemoteConfigService(*e)->GetValue(key) : std::string();
}

std::string RemoteConfigManager::GetRemoteValue(const std::string& key,
                                                const std::optional<std::string>& member) const {
    std::string t = GetRemoteValue(key);
    if (!member) return t;
    // Scans the text without parsing it. In {"level":"7"} the member level is found at 2, the
    // colon at 8 and the quotes at 9 and 11, which yields 7. If one of these is missing the result
    // is empty.
    size_t at = t.find(*member);
    if (at == std::string::npos) return {};
    size_t colon = t.find(':', at + member->size());
    if (colon == std::string::npos) return {};
    size_t open = t.find('"', colon + 1);
    if (open == std::string::npos) return {};
    size_t close = t.find('"', open + 1);
    if (close == std::string::npos) return {};
    return t.substr(open + 1, close - open - 1);
}

// An empty text, a parse without a result and a thrown error all end in the default, which may
// itself be unset.
std::optional<CommonKey> RemoteConfigManager::GetCommonValue() const {
    std::string t = GetRemoteValue("common_key");
    Log::Info("Remote CommonValue " + t);
    if (t.empty()) return defaultCommonKey;
    try {
        if (auto k = ParseCommonKey(t)) return k;
    } catch (const std::exception& e) {
        LogErrorBlock(e.what());
    }
    return defaultCommonKey;
}

bool RemoteConfigManager::IsNewestVersion() const {
    std::string t = GetRemoteValue("newest_version");
    Log::Info("Remote newest_version " + t);
    if (t.empty()) return true;
    try {
        auto v = ParseNewestVersion(t);
        // Only the text "false" counts as outdated; a missing value, another text or a parse error
        // all count as newest.
        return !(v && v->newest_version == "false");
    } catch (const std::exception& e) {
        LogErrorBlock(e.what());
        return true;
    }
}

}  // namespace vorn
