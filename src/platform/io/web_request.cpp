/*
 * Carries a web request from Send to its end and serves local files itself. Send picks the first
 * backend that handles the URL and starts a transfer there. The file backend reports through
 * SetExpectedLength, AppendBody and Complete, and has finished before its Start returns. The
 * getters poll the transfer first, so asking for the state is also what moves a request on. Once
 * Complete has set `done_`, later body data and completions are ignored.
 */
#include "vorn/io/web_request.h"

#include <cstdio>

#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/core/settings.h"

namespace vorn {

const char* RequestResultName(RequestResult r) {
    switch (r) {
        case RequestResult::InProgress:
            return "InProgress";
        case RequestResult::Success:
            return "Success";
        case RequestResult::ConnectionError:
            return "ConnectionError";
        case RequestResult::ProtocolError:
            return "ProtocolError";
        case RequestResult::DataProcessingError:
            return "DataProcessingError";
    }
    return "?";
}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) { return std::make_shared<WebRequest>(std::move(url)); }

WebRequest::~WebRequest() {
    if (transfer_ && !done_) transfer_->Abort();
}

void WebRequest::Send(Engine* engine) {
    if (sent_) return;
    sent_ = true;
    Engine* e = engine ? engine : Engine::CurrentOrNull();
    std::shared_ptr<RequestBackend> backend;
    if (e)
        for (auto& b : e->requestBackends())
            if (b->Handles(url_)) {
                backend = b;
                break;
            }
    // Bodies from outside are bounded; local files (the packaged folder) only when asked.
    bodyLimit_ = maxBodyBytes;
    // `local` is also true without a backend. The next line can therefore use `e`: a backend that
    // is not local can only have come from an engine. The limit has to be fixed before Start,
    // since a file's body is read in there.
    bool local = !backend || dynamic_cast<FileRequestBackend*>(backend.get());
    if (bodyLimit_ == 0 && !sink_ && !local) bodyLimit_ = e->settings().Limits().maxFileBytes;
    if (!backend) {
        static FileRequestBackend fileBackend;  // the packaged folder is always readable
        if (fileBackend.Handles(url_)) {
            transfer_ = fileBackend.Start(*this);
            return;
        }
        Complete(RequestResult::ConnectionError, 0, "No backend can serve '" + url_ + "'");
        return;
    }
    transfer_ = backend->Start(*this);
}

void WebRequest::Poll() {
    if (!done_ && transfer_) transfer_->Poll(*this);
}

bool WebRequest::isDone() {
    Poll();
    return done_;
}

RequestResult WebRequest::result() {
    Poll();
    return result_;
}

long WebRequest::responseCode() {
    Poll();
    return responseCode_;
}

std::string WebRequest::error() {
    Poll();
    return error_;
}

float WebRequest::downloadProgress() {
    Poll();
    if (done_) return 1.0f;
    // Without an announced length the progress is one half as soon as bytes have arrived; 300 of
    // 1200 bytes give 0.25. A finished request gives 1, even a failed one.
    if (expectedLength_ == 0) return downloaded_ > 0 ? 0.5f : 0.0f;
    return static_cast<float>(static_cast<double>(downloaded_) / static_cast<double>(expectedLength_));
}

uint64_t WebRequest::downloadedBytes() {
    Poll();
    return downloaded_;
}

// The reference is to the live buffer: later polls can append to it and Dispose empties it. With a
// sink it stays empty.
const std::vector<uint8_t>& WebRequest::data() {
    Poll();
    return body_;
}

std::string WebRequest::text() {
    Poll();
    return std::string(body_.begin(), body_.end());
}

void WebRequest::Abort() {
    if (done_) return;
    if (transfer_) transfer_->Abort();
    Complete(RequestResult::ConnectionError, responseCode_, "Request aborted");
}

void WebRequest::Dispose() {
    if (disposed_) return;
    disposed_ = true;
    // Abort goes first because it needs the transfer. It leaves the request completed, so result()
    // and error() still answer afterwards.
    if (!done_) Abort();
    transfer_.reset();
    body_.clear();
    body_.shrink_to_fit();
}

namespace {
std::string OverLimit(uint64_t limit) { return "over the limit of " + std::to_string(limit) + " bytes"; }
}  // namespace

void WebRequest::SetExpectedLength(uint64_t length) {
    expectedLength_ = length;
    if (bodyLimit_ > 0 && length > bodyLimit_)
        Complete(RequestResult::DataProcessingError, responseCode_,
                 "Body of " + std::to_string(length) + " bytes announced, " + OverLimit(bodyLimit_));
}

void WebRequest::AppendBody(const uint8_t* data, size_t size) {
    if (done_) return;
    // A block that would cross the limit is dropped whole: at 900 bytes with a limit of 1000, a
    // block of 200 ends the request and the count stays at 900. Reaching 1000 exactly is allowed.
    if (bodyLimit_ > 0 && downloaded_ + size > bodyLimit_) {
        Complete(RequestResult::DataProcessingError, responseCode_, "Body grew " + OverLimit(bodyLimit_));
        return;
    }
    downloaded_ += size;
    if (sink_) {
        if (!sink_->ReceiveData(data, size))
            Complete(RequestResult::DataProcessingError, responseCode_, "The download sink refused the data");
        return;
    }
    body_.insert(body_.end(), data, data + size);
}

void WebRequest::Complete(RequestResult result, long code, std::string error) {
    if (done_) return;
    // A success with too few bytes becomes an error: 700 of 1000 announced bytes count as a broken
    // connection. The sink's CompleteContent is then not called.
    if (result == RequestResult::Success && expectedLength_ > 0 && downloaded_ < expectedLength_) {
        result = RequestResult::ConnectionError;
        error = "The body ended after " + std::to_string(downloaded_) + " of " + std::to_string(expectedLength_) +
                " announced bytes";
    }
    done_ = true;
    result_ = result;
    responseCode_ = code;
    error_ = std::move(error);
    if (sink_ && result == RequestResult::Success) sink_->CompleteContent();
    realOp_.reset();
}

// ---------------------------------------------------------------------------

namespace {
bool HasScheme(const std::string& url) {
    auto p = url.find("://");
    return p != std::string::npos && p > 0 && url.find('/') > p;
}

class FileTransfer : public RequestTransfer {
public:
    void Poll(WebRequest&) override {}
    void Abort() override {}
};
}  // namespace

bool FileRequestBackend::Handles(const std::string& url) const {
    return url.rfind("file://", 0) == 0 || !HasScheme(url);
}

std::unique_ptr<RequestTransfer> FileRequestBackend::Start(WebRequest& r) {
    std::string path = r.url().rfind("file://", 0) == 0 ? r.url().substr(7) : r.url();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        r.Complete(RequestResult::ConnectionError, 0, "Cannot read file '" + path + "'");
        return std::make_unique<FileTransfer>();
    }
    // If the length cannot be found, it stays unannounced and the file is still read.
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long len = std::ftell(f);
        if (len >= 0) {
            r.SetExpectedLength(static_cast<uint64_t>(len));
            if (r.downloadSink() && !r.completed()) r.downloadSink()->ReceiveContentLength(static_cast<uint64_t>(len));
        }
        std::fseek(f, 0, SEEK_SET);
    }
    if (r.completed()) {  // larger than the body limit
        std::fclose(f);
        return std::make_unique<FileTransfer>();
    }
    r.SetResponseCode(200);
    std::vector<uint8_t> buf(256 * 1024);
    bool ok = true;
    while (true) {
        size_t n = std::fread(buf.data(), 1, buf.size(), f);
        if (n > 0) r.AppendBody(buf.data(), n);
        if (r.completed()) {  // the sink refused
            ok = false;
            break;
        }
        // A short block is the end or a read error, and ferror tells which. A file of exactly 256
        // KiB takes a second read of 0 bytes.
        if (n < buf.size()) {
            if (std::ferror(f)) {
                r.Complete(RequestResult::ConnectionError, 0, "Cannot read file '" + path + "'");
                ok = false;
            }
            break;
        }
    }
    std::fclose(f);
    // Complete can still turn this into an error when the file shrank after it was measured.
    if (ok) r.Complete(RequestResult::Success, 200, "");
    return std::make_unique<FileTransfer>();
}

}  // namespace vorn
