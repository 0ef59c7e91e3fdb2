// vorn-host fetch: one GET through the HTTP client, buffered or streamed to OUT.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/host.h"
#include "platform/core/format.h"
#include "platform/io/curl_backend.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/delivery/delivery_records.h"
#include "vorn/delivery/streaming_web_request.h"
#include "vorn/io/web_request.h"

namespace vorn::host {
namespace {

// Steps frames until `done`, waking when the network has news (not paced:
// each frame runs as soon as there is something to hand over).
bool Drive(Engine& e, double maxSeconds, const std::function<bool()>& done) {
    // May be null; the loop then steps frames without waiting.
    CurlRequestBackend* net = FindCurlBackend(e);
    double end = e.time() + maxSeconds;
    while (!done()) {
        // Checked after done(), so a request that finished in the last step counts as finished
        // even if the time is up.
        if (e.time() >= end) return false;
        // The short limit keeps the loop turning on a quiet network, so the progress and the
        // deadline are still looked at.
        if (net) net->WaitForActivity(0.05);
        ReportSilentRequests();
        e.Step();
    }
    return true;
}

// Arguments are checked before the session starts. Streaming fills OUT as the body arrives, so a
// failure has to remove it; buffering touches OUT only after a whole 200 answer.
int Fetch(int argc, char** argv) {
    auto opts = ParseOptions(argc, argv, {"size"}, {"stream"});
    if (!opts) return kExitUsage;
    if (opts->positional.size() != 2)
        return UsageError(opts->positional.size() < 2 ? "give the URL and the OUT file"
                                                      : "unexpected argument '" + opts->positional[2] + "'");
    const std::string url = opts->positional[0], out = opts->positional[1];
    bool stream = Extra(*opts, "stream") != nullptr;
    int64_t size = 0;
    if (const std::string* s = Extra(*opts, "size")) {
        // Zero is allowed and equals leaving the option out; -5 is a number but is refused.
        if (!ParseInt64(*s, size) || size < 0) return UsageError("--size takes a byte count, not '" + *s + "'");
    }
    Session s;
    if (int rc = StartSession(*opts, s)) return rc;
    Engine& e = *s.engine;
    ProgressBar bar("fetch");

    if (stream) {
        StreamingWebRequest r(url, out, size);
        bool ended = Drive(e, opts->maxSeconds, [&] {
            // Asked before the bar is drawn, so the final progress is shown on the last round too.
            bool waiting = r.KeepWaiting();
            bar.Show(r.Progress());
            return !waiting;
        });
        // The code, the byte count and the error text are copied out before Dispose. The request
        // or the downloader may be null, which gives 0.
        long code = r.request() ? r.request()->responseCode() : 0;
        int64_t bytes = r.downloader() ? r.downloader()->receivedLength() : 0;
        std::string why = r.errorText();
        r.Dispose();
        bar.Finish();
        if (!ended || r.IsError()) {
            // Whatever part of the body has arrived must not pass for a finished download.
            std::remove(out.c_str());
            if (!ended) return Failure(url + ": no answer within " + FormatSeconds(opts->maxSeconds));
            return Failure(url + ": " + (why.empty() ? std::string("failed") : why));
        }
        Say(out + ": " + std::to_string(bytes) + " bytes (HTTP " + std::to_string(code) + ")");
        return kExitOk;
    }

    auto r = WebRequest::Get(url);
    r->Send(&e);
    bool ended = Drive(e, opts->maxSeconds, [&] {
        bar.Show(r->downloadProgress());
        return r->isDone();
    });
    bar.Finish();
    if (!ended) return Failure(url + ": no answer within " + FormatSeconds(opts->maxSeconds));
    // Another status, even a successful one such as 204, counts as a failure, and OUT is not
    // written.
    if (r->result() != RequestResult::Success || r->responseCode() != 200)
        return Failure(url + ": " + DescribeRequestFailure(*r));
    std::string why;
    if (!fs::WriteAtomic(out, r->data().data(), r->data().size(), &why)) return Failure(why);
    Say(out + ": " + std::to_string(r->data().size()) + " bytes (HTTP " + std::to_string(r->responseCode()) + ")");
    return kExitOk;
}

const char* kFetchHelp =
    "One GET through the HTTP client (TLS verified; --ca-file names the CA to trust). Prints\n"
    "\"OUT: BYTES bytes (HTTP CODE)\"; exit 1 unless the answer is a whole 200.\n\n"
    "options:\n"
    "      --stream                   stream the body to OUT instead of buffering it\n"
    "      --size N                   total bytes assumed while the server announces none\n";

// A static object, so the command is registered when the program loads, without a call from
// elsewhere.
Registrar reg({"fetch", "fetch URL OUT [--stream] [--size N]", "one request through the HTTP client", Fetch,
               kFetchHelp});

}  // namespace
}  // namespace vorn::host
