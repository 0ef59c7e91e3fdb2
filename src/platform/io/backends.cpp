#include "platform/io/backends.h"

#include <memory>
#include <string>

#include "platform/io/curl_backend.h"
#include "vorn/core/engine.h"
#include "vorn/core/settings.h"

namespace vorn {

void InstallDefaultBackends(Engine& engine) {
    // Plain paths and "file://" addresses are always served by the built-in file backend.
    if (FindCurlBackend(engine)) return;
    CurlOptions o;
    o.caFile = engine.settings().GetString("ca_file");
    o.proxy = engine.settings().GetString("proxy");
    // Out-of-range values fall back to the default rather than stalling transfers.
    int streams = engine.settings().Get<int>("http2_streams", o.maxStreams);
    if (streams >= 1 && streams <= 1000) o.maxStreams = streams;
    engine.AddRequestBackend(std::make_shared<CurlRequestBackend>(engine, std::move(o)));
}

}  // namespace vorn
