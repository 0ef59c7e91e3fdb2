// Events accepted per second by the analytics pipeline: the durable queue (one
// commit per event, and the flush of already-queued events in one
// transaction) against the JSON-lines sink writing to /dev/null.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/sdk/analytics_manager.h"
#include "vorn/services/analytics_upload.h"

namespace {

// Compares ways of handing the same five-parameter event to an analytics service, each timed in
// its own benchmark. The durable variants declare a Folder, then an Engine, then the queue, and
// C++ destroys locals in reverse, so the database's folder is removed last. Queue() builds the
// service for them, while the JSON-lines variant needs neither folder nor engine. Set-up stays
// outside the timed loops, and every benchmark reports events as items, which makes the rates
// comparable.
struct Folder {
    std::string path;
    Folder() {
        // mkdtemp overwrites the six trailing X characters in place, so the template has to be a
        // writable string.
        std::string tmpl = (std::filesystem::temp_directory_path() / "vorn-analyticsbench-XXXXXX").string();
        path = ::mkdtemp(tmpl.data()) ? tmpl : std::string(".");
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const vorn::AnalyticsService::Params kParams = {{"ads_id", "VORN001GP-Phone-Vitial-v2.0.1"},
                                                {"ads_number", "3"},
                                                {"time_interval", "125"},
                                                {"ad_placement", "subapp_click"},
                                                {"sub_app_id", "level3"}};

std::unique_ptr<vorn::DurableAnalyticsService> Queue(vorn::Engine& engine, const Folder& f) {
    vorn::DurableAnalyticsService::Options o;
    o.databasePath = f.path + "/analytics_queue.db";
    // A two-second run would have to queue about 50 million events a second to reach this number.
    o.capacity = 100'000'000;
    auto s = std::make_unique<vorn::DurableAnalyticsService>(engine, o);
    s->SetAnalyticsCollectionEnabled(true);
    return s;
}

void BM_DurableQueuePerEvent(benchmark::State& state) {
    vorn::Log::SetConsoleEnabled(false);
    Folder f;
    vorn::Engine engine;
    auto s = Queue(engine, f);
    for (auto _ : state) s->LogEvent("interstitial_ads_showed", kParams);
    state.SetItemsProcessed(state.iterations());
}
// Wall time is used because waiting for the disk during a commit would not show up as CPU time.
BENCHMARK(BM_DurableQueuePerEvent)->MinTime(2.0)->UseRealTime();

void BM_DurableQueueFlushOf1000(benchmark::State& state) {
    vorn::Log::SetConsoleEnabled(false);
    Folder f;
    vorn::Engine engine;
    auto s = Queue(engine, f);
    for (auto _ : state) {
        // Both batch calls are inside the timed loop, so their cost is spread over the 1,000
        // events between them.
        s->BeginBatch();
        for (int i = 0; i < 1000; ++i) s->LogEvent("interstitial_ads_showed", kParams);
        s->EndBatch();
    }
    // One iteration is 1,000 events: 50 iterations count as 50,000 items.
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_DurableQueueFlushOf1000)->MinTime(2.0)->UseRealTime();

// The whole pipeline once the service is ready: AnalyticsManager::SendEvent with
// a five-entry map into the durable queue.
void BM_PipelineSendEventDurable(benchmark::State& state) {
    vorn::Log::SetConsoleEnabled(false);
    Folder f;
    vorn::Engine engine;
    // The unique_ptr becomes a shared_ptr here because the service is also passed to
    // SetAnalyticsService.
    std::shared_ptr<vorn::DurableAnalyticsService> s = Queue(engine, f);
    vorn::SetAnalyticsService(engine, s);
    vorn::AnalyticsManager::Instance();
    // Frames run until the manager reports itself initialized, with a limit of 5, before timing
    // starts.
    engine.RunUntil([] { return vorn::AnalyticsManager::analyticsInitialized(); }, 5);
    vorn::StringMap params;
    // Converted once up front, so building the map is not part of the measured cost.
    for (auto& [k, v] : kParams) params.Set(k, v);
    for (auto _ : state) vorn::AnalyticsManager::SendEvent("interstitial_ads_showed", params);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PipelineSendEventDurable)->MinTime(2.0)->UseRealTime();

void BM_JsonLinesToDevNull(benchmark::State& state) {
    auto sink = std::make_shared<vorn::JsonLinesFileSink>("/dev/null");
    vorn::JsonLinesAnalyticsService s(sink);
    s.SetAnalyticsCollectionEnabled(true);
    for (auto _ : state) s.LogEvent("interstitial_ads_showed", kParams);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JsonLinesToDevNull)->MinTime(1.0)->UseRealTime();

}  // namespace
