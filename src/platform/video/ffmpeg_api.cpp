/*
 * Opens the FFmpeg shared libraries at run time and collects their functions in a table. FFmpeg()
 * does this once through LoadOnce, running LoadFFmpegApi on the names from FFmpegSonames. One
 * library or function that cannot be found fails the whole load.
 */
#include "platform/video/ffmpeg_api.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

#include "platform/core/loaded_library.h"

namespace vorn::video {

std::vector<std::string> FFmpegSonames() {
    auto so = [](const char* name, int major) { return std::string(name) + ".so." + std::to_string(major); };
    // The order has to match FFmpegLibrary, whose values index both these names and the handles.
    return {so("libavutil", LIBAVUTIL_VERSION_MAJOR), so("libavcodec", LIBAVCODEC_VERSION_MAJOR),
            so("libavformat", LIBAVFORMAT_VERSION_MAJOR), so("libswscale", LIBSWSCALE_VERSION_MAJOR),
            so("libswresample", LIBSWRESAMPLE_VERSION_MAJOR)};
}

bool LoadFFmpegApi(const std::vector<std::string>& sonames, FFmpegApi& api, std::string& error) {
    // The handles array has a fixed size, so a longer list would write past its end.
    if (sonames.size() != kFFmpegLibraryCount) {
        error = "FFmpeg needs " + std::to_string(int(kFFmpegLibraryCount)) + " libraries, " +
                std::to_string(sonames.size()) + " given";
        return false;
    }
    void* handles[kFFmpegLibraryCount] = {};
    for (size_t i = 0; i < sonames.size(); ++i) {
        // Never closed: decoders on other threads may hold the table until the process ends.
        handles[i] = OpenLibrary(sonames[i], "FFmpeg", error);
        if (!handles[i]) return false;
    }
    // Filled separately, so api stays as it was if a function is not found.
    FFmpegApi loaded;
#define VORN_FFMPEG_RESOLVE(lib, name) \
    if (!ResolveFunction(handles[lib], sonames[lib], #name, loaded.name, error)) return false;
    VORN_FFMPEG_FUNCTIONS(VORN_FFMPEG_RESOLVE)
#undef VORN_FFMPEG_RESOLVE
    api = loaded;
    return true;
}

const FFmpegApi* FFmpeg(std::string* error) {
    return LoadOnce<FFmpegApi>(
        [](FFmpegApi& api, std::string& err) { return LoadFFmpegApi(FFmpegSonames(), api, err); }, error);
}

}  // namespace vorn::video
