// Long silences: a request backend placed in front of the network backend
// records each transfer, and the host's run loop prints "waiting for URL" for
// one that has had no answer (no status, no byte) for a few seconds.
#include <chrono>
#include <memory>
#include <set>

#include "host/host.h"
#include "platform/io/curl_backend.h"
#include "vorn/io/web_request.h"

namespace vorn::host {

namespace {

constexpr double kSilenceSeconds = 3.0;

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

class WatchedTransfer;
std::set<WatchedTransfer*>& Live() {
    static std::set<WatchedTransfer*> live;  // main thread only, as polls are
    return live;
}

class WatchedTransfer : public RequestTransfer {
public:
    WatchedTransfer(std::unique_ptr<RequestTransfer> inner, std::string url)
        : inner_(std::move(inner)), url_(std::move(url)), started_(SteadySeconds()) {
        Live().insert(this);
    }
    ~WatchedTransfer() override { Live().erase(this); }

    void Poll(WebRequest& r) override {
        if (polling_) return;  // reading the request below polls it again
        polling_ = true;
        inner_->Poll(r);
        if (!answered_ && (r.completed() || r.responseCode() != 0 || r.downloadedBytes() != 0)) answered_ = true;
        polling_ = false;
    }
    void Abort() override {
        answered_ = true;
        inner_->Abort();
    }

    // True once, when the transfer has been silent for long enough.
    bool DueForReport(double now) {
        if (answered_ || reported_ || now - started_ < kSilenceSeconds) return false;
        reported_ = true;
        return true;
    }
    const std::string& url() const { return url_; }

private:
    std::unique_ptr<RequestTransfer> inner_;
    std::string url_;
    double started_;
    bool polling_ = false, answered_ = false, reported_ = false;
};

class WatchBackend : public RequestBackend {
public:
    explicit WatchBackend(CurlRequestBackend* inner) : inner_(inner) {}
    bool Handles(const std::string& url) const override { return inner_->Handles(url); }
    std::unique_ptr<RequestTransfer> Start(WebRequest& request) override {
        return std::make_unique<WatchedTransfer>(inner_->Start(request), request.url());
    }

private:
    CurlRequestBackend* inner_;  // owned by the engine, which owns this backend too
};

}  // namespace

void InstallRequestWatch(Engine& e) {
    if (CurlRequestBackend* net = FindCurlBackend(e)) e.AddRequestBackend(std::make_shared<WatchBackend>(net));
}

void ReportSilentRequests() {
    double now = SteadySeconds();
    for (WatchedTransfer* t : Live())
        if (t->DueForReport(now))
            Note("waiting for " + t->url() + " (no answer for " + FormatSeconds(kSilenceSeconds) + ")");
}

}  // namespace vorn::host
