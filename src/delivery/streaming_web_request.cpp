/*
 * Downloads one URL into a newly created file while a waiting caller polls it. The constructor
 * opens the file and starts the request with a StreamingDownloader as its sink, KeepWaiting
 * reports progress and turns the outcome into an error state, and Dispose flushes, closes and
 * releases. The descriptor is owned here and only borrowed by the sink.
 */
#include "vorn/delivery/streaming_web_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "vorn/assets/path_util.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/delivery/delivery_records.h"

namespace vorn {

StreamingWebRequest::StreamingWebRequest(const std::string& webUrl, const std::string& localFile, int64_t totalSize) {
    // Reached through the no-follow walk from the data folder: a planted link is an error.
    const std::string& root = PathUtil::persistentFolder();
    std::string why;
    if (!fs::RemoveBeneath(root, localFile, &why)) Log::Warning("SingleStreamingWebRequest: cannot delete: " + why);
    // O_EXCL makes the open fail when the name is already taken, which is why the old file is
    // removed first. release() hands the descriptor to _fs, and Dispose closes it.
    _fs = fs::OpenFileBeneath(root, localFile, O_WRONLY | O_CREAT | O_EXCL, 0644, &why).release();
    if (_fs < 0) {
        // After this return there is neither request nor sink: Progress stays 0 and KeepWaiting
        // ends at its first call.
        Fail("SingleStreamingWebRequest: " + why, why);
        return;
    }
    _request = WebRequest::Get(webUrl);
    _request->SetRequestHeader("Accept-Encoding", "");
    sink_ = std::make_shared<StreamingDownloader>(_fs, std::vector<uint8_t>(kChunkBufferBytes), totalSize);
    _request->SetDownloadSink(sink_);
    _request->Send();
}

StreamingWebRequest::~StreamingWebRequest() { Dispose(); }

float StreamingWebRequest::Progress() const { return sink_ ? sink_->Progress() : 0.0f; }

void StreamingWebRequest::Fail(const std::string& line, std::string reason) {
    Log::Error(line);
    _isError = true;
    // The first reason is kept; later failures are logged but do not replace it.
    if (_errorText.empty()) _errorText = std::move(reason);
}

bool StreamingWebRequest::KeepWaiting() {
    if (OnProgress) OnProgress(Progress());
    if (!_request) return false;  // the file could not be created
    RequestResult result = _request->result();
    long code = _request->responseCode();
    // A code below 1 counts as no status yet. Another status than 200 ends the wait at once, so a
    // 404 fails without waiting for its body.
    if (result != RequestResult::ProtocolError && (code < 1 || code == 200)) {
        if (!_request->isDone()) return true;
        result = _request->result();
        code = _request->responseCode();
        // The answer may have arrived whole within this one poll.
        if (result == RequestResult::ProtocolError || (code >= 1 && code != 200)) {
            Fail("SingleStreamingWebRequest:" + std::to_string(code), "HTTP " + std::to_string(code));
            return false;
        }
        // A whole answer still counts as failed when the sink could not store it.
        if (result != RequestResult::Success || sink_->writeFailed()) {
            Fail("SingleStreamingWebRequest:" + std::to_string(code) + " " +
                     (sink_->writeFailed() ? std::string("cannot write the file") : _request->error()),
                 sink_->writeFailed() ? std::string("cannot write the file") : DescribeRequestFailure(*_request));
        }
        return false;
    }
    Fail("SingleStreamingWebRequest:" + std::to_string(code), "HTTP " + std::to_string(code));
    return false;
}

void StreamingWebRequest::Dispose() {
    // Released before its end (a cancel, the other chain taking the slot):
    // whoever still waits gets a failure, not a half-written file.
    if (_request && !_request->completed() && !_isError) {
        Log::Warning("SingleStreamingWebRequest: " + _request->url() + ": released before the download ended");
        _isError = true;
        if (_errorText.empty()) _errorText = "released before the download ended";
    }
    // Detach must come before the close because it writes the buffered rest. Afterwards the sink,
    // which the request still shares, refuses chunks instead of writing to a closed or reused
    // descriptor number.
    if (sink_) sink_->Detach();
    if (_fs >= 0) {
        ::close(_fs);
        _fs = -1;
    }
    if (_request) {
        _request->Dispose();
        _request.reset();
    }
}

}  // namespace vorn
