#pragma once
// One GET with the body buffered in memory, for the download queue.
// Done once the request has finished; `isError` when it did not end in a
// whole 2xx/3xx answer (an error status, no answer at all, a short body, or
// released before its end).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vorn/core/export.h"
#include "vorn/delivery/base_downloader.h"
#include "vorn/io/web_request.h"

namespace vorn {

class VORN_API SimpleDownload : public BaseDownloader {
public:
    // Sends the request at once. The progress callback is accepted and not used.
    explicit SimpleDownload(const std::string& url, std::function<void(float)> progress = nullptr);
    ~SimpleDownload() override;

    bool KeepWaiting() override;
    // The buffered response body (empty once released).
    const std::vector<uint8_t>& Data() const;
    void Dispose() override;
    WebRequest* request() const { return _request.get(); }

private:
    std::shared_ptr<WebRequest> _request;
    bool _isLoading = false;
};

}  // namespace vorn
