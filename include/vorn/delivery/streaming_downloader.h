#pragma once
// The streaming body sink: writes each received chunk to an open file through
// a preallocated buffer and counts the bytes against the expected length.
#include <cstdint>
#include <vector>

#include "vorn/core/export.h"
#include "vorn/io/web_request.h"

namespace vorn {

class VORN_API StreamingDownloader : public DownloadSink {
public:
    // `fd` stays owned by the caller. `buffer` sets the write block size.
    StreamingDownloader(int fd, std::vector<uint8_t> buffer, int64_t totalSize = 0);

    float Progress() const;
    bool IsComplete() const { return _totalLen > 0 && _receivedLen >= _totalLen; }
    int64_t totalLength() const { return _totalLen; }
    int64_t receivedLength() const { return _receivedLen; }
    // A write to the file failed (the request is then refused data).
    bool writeFailed() const { return writeFailed_; }
    // Stops all writing (the file is about to be closed).
    void Detach();

    void ReceiveContentLength(uint64_t length) override;
    bool ReceiveData(const uint8_t* data, size_t size) override;
    void CompleteContent() override;

private:
    bool Flush();

    int _fileStream;
    std::vector<uint8_t> buffer_;
    size_t used_ = 0;
    int64_t _totalLen = 0;
    int64_t _receivedLen = 0;
    bool writeFailed_ = false;
};

}  // namespace vorn
