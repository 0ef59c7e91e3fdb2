#pragma once
// One GET streamed straight to a local file in 256 KiB blocks, with progress.
// The file is created anew (exclusively) at construction and owned until
// Dispose; the caller decides what to do with it afterwards.
//
// Done when the request has finished; `IsError` on an error status, on any
// code but 200, and when the transfer ended without a whole answer (refused,
// reset, timed out, cut short) or the file could not be written, and when it
// was disposed or aborted before its end.
#include <cstdint>
#include <memory>
#include <string>

#include "vorn/core/export.h"
#include "vorn/delivery/base_web_request.h"
#include "vorn/delivery/streaming_downloader.h"
#include "vorn/io/web_request.h"

namespace vorn {

class VORN_API StreamingWebRequest : public BaseWebRequest {
public:
    static constexpr size_t kChunkBufferBytes = 262144;

    StreamingWebRequest(const std::string& webUrl, const std::string& localFile, int64_t totalSize = 0);
    ~StreamingWebRequest() override;

    float Progress() const;
    bool KeepWaiting() override;
    // Closes the file (errors ignored), then releases the request.
    void Dispose() override;

    WebRequest* request() const { return _request.get(); }
    StreamingDownloader* downloader() const { return sink_.get(); }
    // Why it failed ("HTTP 404", the HTTP client's error, the file problem); empty otherwise.
    const std::string& errorText() const { return _errorText; }

private:
    void Fail(const std::string& line, std::string reason);
    std::string _errorText;

    int _fs = -1;
    std::shared_ptr<StreamingDownloader> sink_;
    std::shared_ptr<WebRequest> _request;
};

}  // namespace vorn
