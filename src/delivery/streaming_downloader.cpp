/*
 * Gathers the chunks of a response body in a fixed buffer and writes them to a file descriptor
 * each time the buffer fills, counting bytes for a progress fraction. Whoever owns the descriptor
 * must call Detach before closing it: that writes out the remainder and makes ReceiveData refuse
 * later chunks.
 */
#include "vorn/delivery/streaming_downloader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vorn/core/log.h"

namespace vorn {

StreamingDownloader::StreamingDownloader(int fd, std::vector<uint8_t> buffer, int64_t totalSize)
    : _fileStream(fd), buffer_(std::move(buffer)), _totalLen(totalSize) {
    if (buffer_.empty()) buffer_.resize(64 * 1024);
}

float StreamingDownloader::Progress() const {
    if (_totalLen <= 0) return 0.0f;
    if (_receivedLen >= _totalLen) return 1.0f;
    return static_cast<float>(static_cast<double>(_receivedLen) / static_cast<double>(_totalLen));
}

void StreamingDownloader::Detach() {
    Flush();
    _fileStream = -1;
}

void StreamingDownloader::ReceiveContentLength(uint64_t length) { _totalLen = static_cast<int64_t>(length); }

bool StreamingDownloader::Flush() {
    const uint8_t* p = buffer_.data();
    size_t n = used_;
    // Emptied before the write, so bytes of a failed write are dropped and a later Flush does not
    // send them again.
    used_ = 0;
    if (_fileStream < 0) return n == 0;
    while (n > 0) {
        ssize_t w = ::write(_fileStream, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (!writeFailed_)
                Log::Error(std::string("StreamingDownloader: cannot write the file: ") + std::strerror(errno));
            writeFailed_ = true;
            return false;
        }
        // write may take only part of the bytes: if 60 of 100 are accepted, the loop goes on with
        // the last 40.
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool StreamingDownloader::ReceiveData(const uint8_t* data, size_t size) {
    if (!data || size == 0) return false;  // an empty chunk ends the request
    if (_fileStream < 0 || writeFailed_) return false;
    size_t left = size;
    while (left > 0) {
        // With a 64 KiB buffer holding 60 KiB, a 10 KiB chunk is split: 4 KiB fill the buffer, it
        // is flushed, and 6 KiB stay for later.
        size_t room = buffer_.size() - used_;
        size_t n = left < room ? left : room;
        std::memcpy(buffer_.data() + used_, data, n);
        used_ += n;
        data += n;
        left -= n;
        if (used_ == buffer_.size() && !Flush()) return false;
    }
    _receivedLen += static_cast<int64_t>(size);
    return true;
}

void StreamingDownloader::CompleteContent() {
    Flush();
    // Without an announced or given length, the whole body is the length.
    if (_totalLen <= 0) _totalLen = _receivedLen;
    _receivedLen = _totalLen;
}

}  // namespace vorn
