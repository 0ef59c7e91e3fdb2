#include "vorn/delivery/streaming_web_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "vorn/core/log.h"

namespace vorn {

StreamingWebRequest::StreamingWebRequest(const std::string& webUrl, const std::string& localFile, int64_t totalSize) {
    if (::unlink(localFile.c_str()) != 0 && errno != ENOENT)
        Log::Warning("SingleStreamingWebRequest: cannot delete '" + localFile + "': " + std::strerror(errno));
    _fs = ::open(localFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (_fs < 0) {
        std::string why = "cannot create '" + localFile + "': " + std::strerror(errno);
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
    if (_errorText.empty()) _errorText = std::move(reason);
}

bool StreamingWebRequest::KeepWaiting() {
    if (OnProgress) OnProgress(Progress());
    if (!_request) return false;  // the file could not be created
    RequestResult result = _request->result();
    long code = _request->responseCode();
    if (result != RequestResult::ProtocolError && (code < 1 || code == 200)) {
        if (!_request->isDone()) return true;
        result = _request->result();
        code = _request->responseCode();
        if (result != RequestResult::Success || sink_->writeFailed()) {
            std::string why = sink_->writeFailed() ? std::string("cannot write the file") : _request->error();
            Fail("SingleStreamingWebRequest:" + std::to_string(code) + " " + why, why);
        }
        return false;
    }
    Fail("SingleStreamingWebRequest:" + std::to_string(code), "HTTP " + std::to_string(code));
    return false;
}

void StreamingWebRequest::Dispose() {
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
