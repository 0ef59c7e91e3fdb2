#pragma once
// The remote configuration service: defaults, a fetch of remote values, their
// activation and reading a value by key as text. Completions are delivered on
// the main thread.
//
// Reference backend: one GET of a JSON object of key → text from the address in
// the setting "remote_config_url" (time-out "remote_config_timeout" seconds,
// default 10). An activated copy is kept in the data folder
// ("remote_config.json") and is in force from the next start, so an offline
// start reads the last values. Without an address nothing is fetched or read
// back, and every key reads its default.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "vorn/core/export.h"

namespace vorn {

class Engine;

enum class LastFetchStatus { Success, Failure, Pending };
VORN_API const char* LastFetchStatusName(LastFetchStatus s);

struct VORN_API FetchInfo {
    LastFetchStatus status = LastFetchStatus::Pending;
    int64_t fetchTimeMs = 0;  // of the last successful fetch
};

class VORN_API RemoteConfigService {
public:
    virtual ~RemoteConfigService() = default;
    virtual void SetDefaults(const std::map<std::string, std::string>& defaults, std::function<void()> done) = 0;
    // `done(completed)`: false when the fetch did not come to an end.
    virtual void Fetch(double cacheExpirationSeconds, std::function<void(bool completed)> done) = 0;
    virtual FetchInfo Info() const = 0;
    // `done(changed)`: whether fetched values were made active.
    virtual void Activate(std::function<void(bool changed)> done) = 0;
    // The active value, else the default, else "".
    virtual std::string GetValue(const std::string& key) const = 0;
};

VORN_API std::shared_ptr<RemoteConfigService> CurrentRemoteConfigService(Engine& engine);
VORN_API void SetRemoteConfigService(Engine& engine, std::shared_ptr<RemoteConfigService> service);

class VORN_API HttpsRemoteConfigService : public RemoteConfigService,
                                          public std::enable_shared_from_this<HttpsRemoteConfigService> {
public:
    // Reads the address and the kept copy (from the engine's data folder).
    explicit HttpsRemoteConfigService(Engine& engine);
    void SetDefaults(const std::map<std::string, std::string>& defaults, std::function<void()> done) override;
    void Fetch(double cacheExpirationSeconds, std::function<void(bool)> done) override;
    FetchInfo Info() const override { return info_; }
    void Activate(std::function<void(bool)> done) override;
    std::string GetValue(const std::string& key) const override;

    const std::string& url() const { return url_; }
    const std::string& keptCopyPath() const { return keptPath_; }
    // Parses a JSON object of key → value; values that are not texts are kept
    // in their JSON form. False, with the reason, for anything else.
    static bool ParseValues(const std::string& text, std::map<std::string, std::string>& out, std::string* error);

private:
    Engine& engine_;
    std::string url_, keptPath_;
    int timeoutSeconds_ = 10;
    std::map<std::string, std::string> defaults_, active_, fetched_;
    bool hasFetched_ = false;
    FetchInfo info_;
};

}  // namespace vorn
