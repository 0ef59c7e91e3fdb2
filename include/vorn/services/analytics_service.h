#pragma once
// The analytics service client the shell reports events to, and its reference
// backend: events as JSON lines {"name":…, "params":{…}} (parameters in order).
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "vorn/core/export.h"
#include "vorn/core/ordered_map.h"
#include "vorn/services/event_sink.h"

namespace vorn {

class Engine;

enum class DependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavailableMissing,
    UnavailablePermission,
    UnavailableUpdating,
    UnavailableUpdaterequired,
    UnavailableOther
};
VORN_API const char* DependencyStatusName(DependencyStatus s);

class VORN_API AnalyticsService {
public:
    using Params = std::vector<std::pair<std::string, std::string>>;
    virtual ~AnalyticsService() = default;
    // Checks (and fixes) what the service needs; `done` is called later, on a
    // thread of the service.
    virtual void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) = 0;
    virtual void SetAnalyticsCollectionEnabled(bool enabled) = 0;
    virtual void LogEvent(const std::string& name) = 0;
    virtual void LogEvent(const std::string& name, const std::string& parameter, const std::string& value) = 0;
    virtual void LogEvent(const std::string& name, const Params& parameters) = 0;
    virtual void SetUserProperty(const std::string& name, const std::string& property) = 0;
    // The crash reporter's switch: uncaught exceptions reported as fatal.
    virtual void SetReportUncaughtExceptionsAsFatal(bool fatal) {}
    // Around a run of events that were already waiting in memory (the flush of
    // the manager's queue): a backend may write them together.
    virtual void BeginBatch() {}
    virtual void EndBatch() {}
};

// The engine's service: the one a host installed, else the durable upload
// backend when the setting "analytics_upload_url" is set, else the reference
// backend writing to the engine's event sink (nothing when it has none).
VORN_API std::shared_ptr<AnalyticsService> CurrentAnalyticsService(Engine& engine);
VORN_API void SetAnalyticsService(Engine& engine, std::shared_ptr<AnalyticsService> service);

// Writes each event as a line through an event sink; readiness is reported
// from a thread of its own with the status given at construction.
class VORN_API JsonLinesAnalyticsService : public AnalyticsService {
public:
    explicit JsonLinesAnalyticsService(std::shared_ptr<EventSink> sink,
                                       DependencyStatus status = DependencyStatus::Available)
        : sink_(std::move(sink)), status_(status) {}
    ~JsonLinesAnalyticsService() override;

    void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) override;
    void SetAnalyticsCollectionEnabled(bool enabled) override { enabled_ = enabled; }
    void LogEvent(const std::string& name) override { Write(name, {}); }
    void LogEvent(const std::string& name, const std::string& parameter, const std::string& value) override;
    void LogEvent(const std::string& name, const Params& parameters) override;
    void SetUserProperty(const std::string& name, const std::string& property) override;
    const StringMap& userProperties() const { return userProperties_; }

private:
    void Write(const std::string& name, const StringMap& params);
    std::shared_ptr<EventSink> sink_;
    DependencyStatus status_;
    bool enabled_ = false;
    StringMap userProperties_;
    std::mutex threadMutex_;
    std::vector<std::thread> checkers_;
};

// The file form of the sink: one JSON object a line, appended and flushed.
class VORN_API JsonLinesFileSink : public EventSink {
public:
    explicit JsonLinesFileSink(const std::string& path);
    ~JsonLinesFileSink() override;
    bool ok() const { return file_ != nullptr; }
    void Write(const std::string& name, const StringMap& params) override;

private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
};

}  // namespace vorn
