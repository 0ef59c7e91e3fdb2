#pragma once
// The analytics service's upload backend. Every event is committed to a
// durable queue (an SQLite file in the data folder) before LogEvent returns;
// an uploader sends the oldest events in batches as JSON over HTTPS whenever
// the network is reachable, and deletes them only after a 2xx answer. Failed
// uploads are retried with a doubling back-off. The queue has a cap: beyond
// it the oldest events are dropped, counted, logged and reported with the next
// batch.
//
// Batch body (POST, application/json):
//   {"batch": [{"seq": 12, "name": "…", "time_ms": …, "params": {…}}, …],
//    "dropped": 0, "user_properties": {…}}
// Settings: "analytics_upload_url" (https address; without it nothing is
// uploaded), "analytics_batch_size" (200), "analytics_queue_cap" (100000),
// "analytics_retry_base" (2 s), "analytics_retry_max" (300 s),
// "analytics_upload_interval" (1 s between looks at an idle queue),
// "analytics_timeout" (30 s), and the network's "ca_file" and "proxy".
// Times are game seconds, so on the virtual clock back-off is deterministic.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "vorn/core/export.h"
#include "vorn/services/analytics_service.h"

namespace vorn {

class Engine;

class VORN_API DurableAnalyticsService : public AnalyticsService {
public:
    struct Options {
        std::string databasePath;  // empty: data folder + "/analytics_queue.db"
        std::string url;
        int batchSize = 200;
        int64_t capacity = 100000;
        double retryBaseSeconds = 2, retryMaxSeconds = 300, idleSeconds = 1;
        int timeoutSeconds = 30;
        std::string caFile, proxy;
    };
    static Options OptionsFromSettings(Engine& engine);

    DurableAnalyticsService(Engine& engine, Options options);
    ~DurableAnalyticsService() override;

    void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) override;
    void SetAnalyticsCollectionEnabled(bool enabled) override { enabled_ = enabled; }
    void LogEvent(const std::string& name) override;
    void LogEvent(const std::string& name, const std::string& parameter, const std::string& value) override;
    void LogEvent(const std::string& name, const Params& parameters) override;
    void SetUserProperty(const std::string& name, const std::string& property) override;
    void BeginBatch() override;
    void EndBatch() override;

    // False (with the reason) when the queue file could not be opened.
    bool ok() const;
    const std::string& error() const;
    // Events waiting in the queue; events dropped by the cap and not yet reported.
    int64_t pending() const;
    int64_t dropped() const;
    // Batches answered with 2xx, and failed attempts, in this run.
    int64_t batchesUploaded() const;
    int64_t failedUploads() const;
    // Game seconds until the next upload attempt after the last failure.
    double currentBackoff() const;

    struct Core;

private:
    void Append(const std::string& name, const std::string& paramsJson);
    std::shared_ptr<Core> core_;
    bool enabled_ = false;
};

}  // namespace vorn
