#pragma once
// The request facility: one GET of a URL or a file path, with headers, a
// time-out, a result kind, a response code and a buffered or streaming body.
// Backends do the transfer; the main thread polls. A request is a Waitable,
// so a task can `co_await request`.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vorn/core/export.h"
#include "vorn/core/task.h"

namespace vorn {

class Engine;

enum class RequestResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };
VORN_API const char* RequestResultName(RequestResult r);

// Receives a streaming body. Return false from ReceiveData to fail the request.
class VORN_API DownloadSink {
public:
    virtual ~DownloadSink() = default;
    virtual void ReceiveContentLength(uint64_t length) {}
    virtual bool ReceiveData(const uint8_t* data, size_t size) = 0;
    virtual void CompleteContent() {}
};

class WebRequest;

// One transfer in flight, owned by its request. Poll is called on the main thread.
class VORN_API RequestTransfer {
public:
    virtual ~RequestTransfer() = default;
    virtual void Poll(WebRequest& request) = 0;
    virtual void Abort() = 0;
};

class VORN_API RequestBackend {
public:
    virtual ~RequestBackend() = default;
    virtual bool Handles(const std::string& url) const = 0;
    virtual std::unique_ptr<RequestTransfer> Start(WebRequest& request) = 0;
};

class VORN_API WebRequest : public Waitable, public std::enable_shared_from_this<WebRequest> {
public:
    static std::shared_ptr<WebRequest> Get(std::string url);
    explicit WebRequest(std::string url) : url_(std::move(url)) {}
    ~WebRequest() override;

    const std::string& url() const { return url_; }
    void SetRequestHeader(const std::string& name, const std::string& value) { headers_[name] = value; }
    const std::map<std::string, std::string>& requestHeaders() const { return headers_; }
    int timeout = 0;  // seconds; 0 = none
    // Largest body accepted, in bytes. A body announced or growing beyond it
    // fails the request at once (DataProcessingError). 0: the engine's
    // "max_file_bytes" for a buffered body from the network, no limit for a
    // streamed body or a local file.
    uint64_t maxBodyBytes = 0;
    // Streaming body: bytes go to the sink instead of the buffer.
    void SetDownloadSink(std::shared_ptr<DownloadSink> sink) { sink_ = std::move(sink); }
    DownloadSink* downloadSink() const { return sink_.get(); }

    // Starts the transfer (on the engine's request backends). Returns *this's state.
    void Send(Engine* engine = nullptr);
    bool isDone();
    RequestResult result();
    long responseCode();
    std::string error();
    float downloadProgress();  // 0..1; 0.5 while the length is unknown
    uint64_t downloadedBytes();
    const std::vector<uint8_t>& data();
    std::string text();
    void Abort();
    void Dispose();
    bool KeepWaiting() override { return !isDone(); }
    // Done, without polling the transfer (for backends).
    bool completed() const { return done_; }

    // ---- backend side -------------------------------------------------------
    // The announced length; one beyond the body limit ends the request.
    void SetExpectedLength(uint64_t length);
    uint64_t expectedLength() const { return expectedLength_; }
    void SetResponseCode(long code) { responseCode_ = code; }
    void AppendBody(const uint8_t* data, size_t size);
    void AddDownloaded(uint64_t n) { downloaded_ += n; }
    // Ends the request. A success whose body is shorter than its announced
    // length becomes a connection error.
    void Complete(RequestResult result, long code, std::string error);
    void SetRealOperation(std::shared_ptr<void> op) { realOp_ = std::move(op); }
    // The body limit in force (0 = none), known once the request is sent.
    uint64_t bodyLimit() const { return bodyLimit_; }

private:
    void Poll();

    std::string url_;
    std::map<std::string, std::string> headers_;
    std::shared_ptr<DownloadSink> sink_;
    std::unique_ptr<RequestTransfer> transfer_;
    std::shared_ptr<void> realOp_;
    bool sent_ = false, done_ = false, disposed_ = false;
    RequestResult result_ = RequestResult::InProgress;
    long responseCode_ = 0;
    std::string error_;
    std::vector<uint8_t> body_;
    uint64_t expectedLength_ = 0, downloaded_ = 0;
    uint64_t bodyLimit_ = 0;  // resolved at Send; 0 = none
};

// Serves plain paths and "file://" addresses from the local file system.
class VORN_API FileRequestBackend : public RequestBackend {
public:
    bool Handles(const std::string& url) const override;
    std::unique_ptr<RequestTransfer> Start(WebRequest& request) override;
};

}  // namespace vorn
