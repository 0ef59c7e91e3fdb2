// Upload of queued events to the loopback HTTPS test server: N events (default
// 10,000) are committed to a fresh durable queue while unreachable, then the
// network comes up and the time until the queue is empty is measured.
//   vorn-bench-analytics-upload [EVENTS] [BATCH]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/https_server.h"
#include "support/temp_dir.h"
#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/services/analytics_upload.h"

// Times two phases of one run: committing events while the engine reports no network, then
// draining them to the local server once it reports one. The server and options are set up before
// the service is built, and frames are only stepped in the second phase. Returns 0 when everything
// was uploaded, 1 when the wait ran out and 2 for bad arguments.
int main(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    // atoi gives 0 for text that is not a number, so such input ends in the usage message below.
    int events = argc > 1 ? std::atoi(argv[1]) : 10000;
    int batch = argc > 2 ? std::atoi(argv[2]) : 200;
    if (events <= 0 || batch <= 0) {
        std::fprintf(stderr, "usage: vorn-bench-analytics-upload [EVENTS] [BATCH]\n");
        return 2;
    }
    vorn::Log::SetConsoleEnabled(false);
    vorn::test::TempDir data;
    vorn::TestHttpsServer server;
    vorn::Engine engine;
    engine.app().persistentDataPath = data.path();
    // Must be set before the first event is logged, so that the first phase measures queueing
    // alone.
    engine.app().internetReachability = vorn::NetworkReachability::NotReachable;
    server.InstallOn(engine);
    auto o = vorn::DurableAnalyticsService::OptionsFromSettings(engine);
    o.url = server.Url("/collect");
    o.batchSize = batch;
    vorn::DurableAnalyticsService s(engine, o);
    s.SetAnalyticsCollectionEnabled(true);
    auto t0 = Clock::now();
    for (int i = 0; i < events; ++i)
        s.LogEvent(
            "interstitial_ads_showed",
            {{"ads_id", "VORN001GP-Phone-Vitial-v2.0.1"}, {"ads_number", std::to_string(i)}, {"time_interval", "125"}});
    // Ends the accept phase and starts the upload phase, just before the network is switched on.
    auto t1 = Clock::now();
    engine.app().internetReachability = vorn::NetworkReachability::ReachableViaLocalAreaNetwork;
    // Rounds up: 10,000 events in batches of 200 give 50, and 10,001 give 51.
    const int64_t batches = (events + batch - 1) / batch;
    // Both an empty queue and the full batch count are required; RunUntil's result tells whether
    // that came within the limit of 600.
    bool done = engine.RunUntil([&] { return s.pending() == 0 && s.batchesUploaded() >= batches; }, 600);
    auto t2 = Clock::now();
    double accept = std::chrono::duration<double>(t1 - t0).count();
    double upload = std::chrono::duration<double>(t2 - t1).count();
    if (!done) {
        std::fprintf(stderr, "vorn-bench-analytics-upload: %lld events still queued\n",
                     static_cast<long long>(s.pending()));
        return 1;
    }
    std::printf("accepted %d events in %.3f s (%.0f per second, one commit each)\n", events, accept, events / accept);
    std::printf("uploaded %d events in %lld batches of up to %d in %.3f s (%.0f events per second)\n", events,
                static_cast<long long>(s.batchesUploaded()), batch, upload, events / upload);
    return 0;
}
