/*
 * Supplies configuration values as strings, fetched from one address as a JSON object and backed
 * by defaults. Values move through stages: Fetch stores a good answer aside, Activate makes it
 * current and writes a copy to disk, and GetValue reads the current values first and the defaults
 * second. A fetched value is therefore not visible until Activate runs. At construction the copy
 * on disk becomes current, provided an address is set, so values survive a restart.
 */
#include "vorn/services/remote_config_service.h"

#include <nlohmann/json.hpp>

#include "vorn/core/engine.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/core/settings.h"
#include "vorn/io/json.h"
#include "vorn/io/web_request.h"

namespace vorn {

namespace {
struct RemoteConfigSlot {
    std::shared_ptr<RemoteConfigService> service;
};

// One GET of the values; the answer goes to the service if it still exists.
Task FetchTask(std::weak_ptr<HttpsRemoteConfigService> weak, std::string url, int timeout,
               std::function<void(bool ok, std::string body, std::string error)> done) {
    auto request = WebRequest::Get(url);
    request->timeout = timeout;
    request->Send();
    co_await request;
    // Integer division accepts the whole 2xx range: 204 / 100 is 2, while 304 / 100 is 3 and
    // counts as a failure.
    bool ok = request->result() == RequestResult::Success && request->responseCode() / 100 == 2;
    std::string error = ok ? ""
                           : request->error() + " (" + RequestResultName(request->result()) + ", HTTP " +
                                 std::to_string(request->responseCode()) + ")";
    // Body and error are taken out before Dispose ends the use of the request.
    std::string body = ok ? request->text() : "";
    request->Dispose();
    // done works on the service through a raw pointer, so it runs only while keep holds the
    // service alive. If the service is gone, the answer is dropped and the caller's callback is
    // not run.
    if (auto keep = weak.lock()) done(ok, std::move(body), std::move(error));
}
}  // namespace

const char* LastFetchStatusName(LastFetchStatus s) {
    switch (s) {
        case LastFetchStatus::Success:
            return "Success";
        case LastFetchStatus::Failure:
            return "Failure";
        case LastFetchStatus::Pending:
            return "Pending";
    }
    return "Failure";
}

std::shared_ptr<RemoteConfigService> CurrentRemoteConfigService(Engine& engine) {
    auto& slot = engine.State<RemoteConfigSlot>();
    if (!slot.service) slot.service = std::make_shared<HttpsRemoteConfigService>(engine);
    return slot.service;
}

void SetRemoteConfigService(Engine& engine, std::shared_ptr<RemoteConfigService> service) {
    engine.State<RemoteConfigSlot>().service = std::move(service);
}

// Fills out only on success; on failure it keeps its earlier content.
bool HttpsRemoteConfigService::ParseValues(const std::string& text, std::map<std::string, std::string>& out,
                                           std::string* error) {
    if (!JsonDepthWithin(text)) {  // refused before a document is built
        if (error) *error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return false;
    }
    // With exceptions switched off, bad input yields a discarded value, which is tested next.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        if (error) *error = j.is_discarded() ? "not valid JSON" : "not a JSON object";
        return false;
    }
    out.clear();
    // Strings are stored without quotes and other values as their JSON text, so 5 becomes "5" and
    // {"a":1} becomes "{"a":1}".
    for (auto& [k, v] : j.items()) out[k] = v.is_string() ? v.get<std::string>() : v.dump();
    return true;
}

HttpsRemoteConfigService::HttpsRemoteConfigService(Engine& engine) : engine_(engine) {
    url_ = engine.settings().GetString("remote_config_url", "");
    timeoutSeconds_ = engine.settings().Get<int>("remote_config_timeout", 10);
    const std::string& data = engine.app().persistentDataPath;
    if (!data.empty()) keptPath_ = data + "/remote_config.json";
    // Without an address the copy on disk is ignored and only defaults apply.
    if (url_.empty() || keptPath_.empty() || !fs::Exists(keptPath_)) return;
    std::string error;
    auto text = fs::ReadText(keptPath_, &error);
    if (!text || !ParseValues(*text, active_, &error)) {
        active_.clear();
        Log::Warning("RemoteConfig: the kept copy " + keptPath_ + " is not used: " + error);
    }
}

void HttpsRemoteConfigService::SetDefaults(const std::map<std::string, std::string>& defaults,
                                           std::function<void()> done) {
    // Replaces the whole set, so keys from an earlier call do not linger.
    defaults_ = defaults;
    if (done) engine_.Post(std::move(done));
}

// The first argument is ignored, so each call with an address starts a request. The callback gets
// true on failure too; the outcome is in info_.status.
void HttpsRemoteConfigService::Fetch(double, std::function<void(bool)> done) {
    if (url_.empty()) {
        info_.status = LastFetchStatus::Failure;
        Log::Info("RemoteConfig: no address (setting remote_config_url); the defaults stay in force");
        if (done) engine_.Post([done] { done(true); });
        return;
    }
    info_.status = LastFetchStatus::Pending;
    // Needs the service to be owned by a shared_ptr; otherwise the weak pointer is empty and
    // finish never runs.
    std::weak_ptr<HttpsRemoteConfigService> weak = weak_from_this();
    auto finish = [this, done](bool ok, std::string body, std::string error) {
        std::map<std::string, std::string> values;
        // A 2xx answer that does not parse is turned into a failure here, and values fetched
        // earlier stay as they were.
        if (ok && !ParseValues(body, values, &error)) ok = false;
        if (ok) {
            fetched_ = std::move(values);
            hasFetched_ = true;
            info_ = {LastFetchStatus::Success, engine_.NowMs()};
        } else {
            info_.status = LastFetchStatus::Failure;
            Log::Warning("RemoteConfig: fetch of " + url_ + " failed: " + error);
        }
        if (done) done(true);
    };
    engine_.StartTask(FetchTask(weak, url_, timeoutSeconds_, finish));
}

void HttpsRemoteConfigService::Activate(std::function<void(bool)> done) {
    // Read before the flag is cleared: true means a fetch was waiting, even if its values equal
    // the current ones. A second Activate without a new fetch reports false.
    bool changed = hasFetched_;
    if (hasFetched_) {
        active_ = fetched_;
        hasFetched_ = false;
        if (!keptPath_.empty()) {
            nlohmann::json j = nlohmann::json::object();
            // Each value is written as a JSON string, so reading the copy back through ParseValues
            // gives the same text.
            for (auto& [k, v] : active_) j[k] = v;
            std::string error;
            if (!fs::WriteAtomic(keptPath_, j.dump(), &error))
                Log::Warning("RemoteConfig: cannot keep a copy in " + keptPath_ + ": " + error);
        }
    }
    if (done) engine_.Post([done, changed] { done(changed); });
}

std::string HttpsRemoteConfigService::GetValue(const std::string& key) const {
    // A key that is present with an empty value still wins over its default; an empty result can
    // also mean that the key is unknown.
    if (auto it = active_.find(key); it != active_.end()) return it->second;
    if (auto it = defaults_.find(key); it != defaults_.end()) return it->second;
    return {};
}

}  // namespace vorn
