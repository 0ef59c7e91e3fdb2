#pragma once
// The network request backend: http and https on libcurl's multi interface.
//
// One network thread runs every transfer of the backend; the main thread never
// waits on the network. Each frame, polling a request hands it what arrived
// since the last poll (response code, announced length, body bytes, the end).
// A transfer holds back at most kMaxQueuedBytes that the main thread has not
// taken yet: beyond that it pauses until the next poll, so a streamed body
// never piles up in memory.
//
// TLS peer and host verification are always on. Settings read at creation:
// "ca_file" (a PEM bundle to trust instead of the system's) and "proxy" (no
// proxy when absent; the environment's proxy variables are not used) and
// "http2_streams" (requests in flight on one HTTP/2 connection, default 100).
//
// Connections are kept for reuse, so the probe, the list and the files of an
// update share one TLS connection; a server that offers HTTP/2 gets all the
// transfers multiplexed over one connection, one that does not gets parallel
// HTTP/1.1 connections.
#include <memory>
#include <string>

#include "vorn/io/web_request.h"

namespace vorn {

class Engine;

struct CurlOptions {
    std::string caFile;
    std::string proxy;
    long connectTimeoutSeconds = 30;
    // Requests in flight at once on one HTTP/2 connection (setting "http2_streams").
    int maxStreams = 100;
};

class CurlRequestBackend : public RequestBackend {
public:
    static constexpr size_t kMaxQueuedBytes = 4u << 20;

    CurlRequestBackend(Engine& engine, CurlOptions options);
    ~CurlRequestBackend() override;

    bool Handles(const std::string& url) const override;
    std::unique_ptr<RequestTransfer> Start(WebRequest& request) override;

    // Blocks the calling thread until the network thread has news for some
    // transfer or `maxSeconds` pass. For hosts and benchmarks that run the
    // virtual clock and want to step a frame only when there is work.
    void WaitForActivity(double maxSeconds);
    int ActiveTransfers() const;

    struct Core;

private:
    Engine* engine_;
    std::shared_ptr<Core> core_;
};

// The engine's network backend, or null when none is installed.
CurlRequestBackend* FindCurlBackend(Engine& engine);

}  // namespace vorn
