#include "vorn/delivery/simple_download.h"

#include "vorn/core/log.h"

namespace vorn {

SimpleDownload::SimpleDownload(const std::string& url, std::function<void(float)>) {
    _isLoading = true;
    _request = WebRequest::Get(url);
    _request->SetRequestHeader("Accept-Encoding", "");
    _request->Send();
}

SimpleDownload::~SimpleDownload() { Dispose(); }

bool SimpleDownload::KeepWaiting() {
    if (!_request) {
        _isLoading = false;
        return false;
    }
    bool done = _request->isDone();
    bool httpError = _request->result() == RequestResult::ProtocolError;
    if (!done && !httpError) return _isLoading;
    if (httpError) _isError = true;
    // A request that ended without a whole answer (refused, reset, timed out,
    // cut short) is a failure too, never an empty success.
    if (done && _request->result() != RequestResult::Success) {
        if (!_isError) Log::Warning("SimpleDownload: " + _request->url() + ": " + _request->error());
        _isError = true;
    }
    _isLoading = false;
    return false;
}

const std::vector<uint8_t>& SimpleDownload::Data() const {
    static const std::vector<uint8_t> empty;
    return _request ? _request->data() : empty;
}

void SimpleDownload::Dispose() {
    if (!_request) return;
    // Released before its end: whoever still waits gets a failure, not an empty body.
    if (!_request->completed()) _isError = true;
    _request->Dispose();
    _request.reset();
}

}  // namespace vorn
