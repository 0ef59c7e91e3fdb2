/*
 * Picks the engine's analytics service and implements the simple one, which passes events to a
 * sink. CurrentAnalyticsService creates the service on first use and keeps it in the engine's
 * state until SetAnalyticsService replaces it. In the simple service the LogEvent calls shown here
 * build a StringMap and hand it to Write, which forwards to the sink: either EngineSink, which
 * asks the engine for its current sink on every write, or JsonLinesFileSink, which appends one
 * JSON object per line to a file.
 */
#include "vorn/services/analytics_service.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "vorn/core/engine.h"
#include "vorn/core/settings.h"
#include "vorn/services/analytics_upload.h"

namespace vorn {

namespace {
struct ServiceSlot {
    std::shared_ptr<AnalyticsService> service;
};

// Forwards to whatever sink the engine has at the time of writing (main thread).
class EngineSink : public EventSink {
public:
    explicit EngineSink(Engine& e) : engine_(e) {}
    void Write(const std::string& name, const StringMap& params) override {
        // With no sink set at this moment the event is dropped.
        if (EventSink* s = engine_.eventSink()) s->Write(name, params);
    }

private:
    Engine& engine_;
};
}  // namespace

const char* DependencyStatusName(DependencyStatus s) {
    switch (s) {
        case DependencyStatus::Available:
            return "Available";
        case DependencyStatus::UnavailableDisabled:
            return "UnavailableDisabled";
        case DependencyStatus::UnavailableInvalid:
            return "UnavailableInvalid";
        case DependencyStatus::UnavailableMissing:
            return "UnavailableMissing";
        case DependencyStatus::UnavailablePermission:
            return "UnavailablePermission";
        case DependencyStatus::UnavailableUpdating:
            return "UnavailableUpdating";
        case DependencyStatus::UnavailableUpdaterequired:
            return "UnavailableUpdaterequired";
        case DependencyStatus::UnavailableOther:
            return "UnavailableOther";
    }
    // Reached only by a value outside the enum, for example one cast from an integer.
    return "UnavailableOther";
}

std::shared_ptr<AnalyticsService> CurrentAnalyticsService(Engine& engine) {
    auto& slot = engine.State<ServiceSlot>();
    // A configured upload address selects the durable queue. The choice is made once, so changing
    // the setting later has no effect on a service that exists.
    if (!slot.service && !engine.settings().GetString("analytics_upload_url", "").empty())
        slot.service =
            std::make_shared<DurableAnalyticsService>(engine, DurableAnalyticsService::OptionsFromSettings(engine));
    if (!slot.service) slot.service = std::make_shared<JsonLinesAnalyticsService>(std::make_shared<EngineSink>(engine));
    return slot.service;
}

void SetAnalyticsService(Engine& engine, std::shared_ptr<AnalyticsService> service) {
    engine.State<ServiceSlot>().service = std::move(service);
}

JsonLinesAnalyticsService::~JsonLinesAnalyticsService() {
    // A std::thread destroyed while still joinable ends the process, so each checker is joined
    // first.
    std::lock_guard<std::mutex> lock(threadMutex_);
    for (auto& t : checkers_)
        if (t.joinable()) t.join();
}

void JsonLinesAnalyticsService::CheckAndFixDependencies(std::function<void(DependencyStatus)> done) {
    std::lock_guard<std::mutex> lock(threadMutex_);
    // Read on the calling thread, so the answer is the status at the time of the call. The
    // callback runs on the new thread.
    DependencyStatus status = status_;
    checkers_.emplace_back([done = std::move(done), status] {
        if (done) done(status);
    });
}

void JsonLinesAnalyticsService::LogEvent(const std::string& name, const std::string& parameter,
                                         const std::string& value) {
    StringMap p;
    p.Set(parameter, value);
    Write(name, p);
}

void JsonLinesAnalyticsService::LogEvent(const std::string& name, const Params& parameters) {
    StringMap p;
    for (auto& [k, v] : parameters) p.Set(k, v);
    Write(name, p);
}

void JsonLinesAnalyticsService::SetUserProperty(const std::string& name, const std::string& property) {
    // Kept in memory only; Write does not add these to events.
    userProperties_.Set(name, property);
}

void JsonLinesAnalyticsService::Write(const std::string& name, const StringMap& params) {
    if (enabled_ && sink_) sink_->Write(name, params);
}

// Opens for appending, so earlier lines stay. If opening fails, file_ is null and Write drops
// events.
JsonLinesFileSink::JsonLinesFileSink(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {}

JsonLinesFileSink::~JsonLinesFileSink() {
    if (file_) std::fclose(file_);
}

void JsonLinesFileSink::Write(const std::string& name, const StringMap& params) {
    nlohmann::ordered_json line;
    line["name"] = name;
    line["params"] = nlohmann::ordered_json::object();
    for (auto& [k, v] : params) line["params"][k] = v;
    // Invalid UTF-8 is replaced instead of making dump throw. The compact form has no line breaks,
    // which keeps one event to a line.
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::lock_guard<std::mutex> lock(mutex_);
    if (!file_) return;
    std::fwrite(text.data(), 1, text.size(), file_);
    // Flushed per event, so a line already written is not lost in the process's buffer if it is
    // killed.
    std::fflush(file_);
}

}  // namespace vorn
