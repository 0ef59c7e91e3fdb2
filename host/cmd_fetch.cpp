// vorn-host fetch: one GET through the HTTP client, buffered or streamed to OUT.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "vorn/delivery/streaming_web_request.h"
#include "host/host.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "platform/io/curl_backend.h"
#include "vorn/io/web_request.h"

namespace vorn::host {
namespace {

// Steps frames until `done`, waking when the network has news (not paced:
// each frame runs as soon as there is something to hand over).
bool Drive(Engine& e, double maxSeconds, const std::function<bool()>& done) {
    CurlRequestBackend* net = FindCurlBackend(e);
    double end = e.time() + maxSeconds;
    while (!done()) {
        if (e.time() >= end) return false;
        if (net) net->WaitForActivity(0.05);
        e.Step();
    }
    return true;
}

int Fetch(int argc, char** argv) {
    auto opts = ParseOptions(argc, argv, {"size"}, {"stream"});
    if (!opts) return kExitUsage;
    if (opts->positional.size() != 2) {
        std::fprintf(stderr, "usage: vorn-host fetch URL OUT [--stream] [--size N]\n");
        return kExitUsage;
    }
    const std::string url = opts->positional[0], out = opts->positional[1];
    bool stream = Extra(*opts, "stream") != nullptr;
    int64_t size = 0;
    if (const std::string* s = Extra(*opts, "size")) {
        char* end = nullptr;
        long long v = std::strtoll(s->c_str(), &end, 10);
        if (!end || *end || v < 0) {
            std::fprintf(stderr, "vorn-host fetch: --size takes a byte count\n");
            return kExitUsage;
        }
        size = v;
    }
    Session s;
    if (!StartSession(*opts, s)) return kExitFailure;
    Engine& e = *s.engine;
    ProgressBar bar("fetch");

    if (stream) {
        StreamingWebRequest r(url, out, size);
        bool ended = Drive(e, opts->maxSeconds, [&] {
            bool waiting = r.KeepWaiting();
            bar.Show(r.Progress());
            return !waiting;
        });
        long code = r.request() ? r.request()->responseCode() : 0;
        int64_t bytes = r.downloader() ? r.downloader()->receivedLength() : 0;
        r.Dispose();
        bar.Finish();
        if (!ended || r.IsError()) {
            if (!ended) Log::Error("vorn-host fetch: no answer within " + std::to_string(opts->maxSeconds) + " s");
            std::remove(out.c_str());
            return kExitFailure;
        }
        std::printf("%s: %lld bytes (HTTP %ld)\n", out.c_str(), static_cast<long long>(bytes), code);
        return kExitOk;
    }

    auto r = WebRequest::Get(url);
    r->Send(&e);
    bool ended = Drive(e, opts->maxSeconds, [&] {
        bar.Show(r->downloadProgress());
        return r->isDone();
    });
    bar.Finish();
    if (!ended) {
        Log::Error("vorn-host fetch: no answer within " + std::to_string(opts->maxSeconds) + " s");
        return kExitFailure;
    }
    if (r->result() != RequestResult::Success || r->responseCode() != 200) {
        Log::Error("vorn-host fetch: " + url + ": " + std::string(RequestResultName(r->result())) + " " +
                   std::to_string(r->responseCode()) + " " + r->error());
        return kExitFailure;
    }
    std::string why;
    if (!fs::WriteAtomic(out, r->data().data(), r->data().size(), &why)) {
        Log::Error("vorn-host fetch: " + why);
        return kExitFailure;
    }
    std::printf("%s: %zu bytes (HTTP %ld)\n", out.c_str(), r->data().size(), r->responseCode());
    return kExitOk;
}

Registrar reg({"fetch", "fetch URL OUT [--stream] [--size N]        one request through the HTTP client", Fetch});

}  // namespace
}  // namespace vorn::host
