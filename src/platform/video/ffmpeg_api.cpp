#include "platform/video/ffmpeg_api.h"

#include <dlfcn.h>

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

namespace vorn::video {

std::vector<std::string> FFmpegSonames() {
    auto so = [](const char* name, int major) { return std::string(name) + ".so." + std::to_string(major); };
    return {so("libavutil", LIBAVUTIL_VERSION_MAJOR), so("libavcodec", LIBAVCODEC_VERSION_MAJOR),
            so("libavformat", LIBAVFORMAT_VERSION_MAJOR), so("libswscale", LIBSWSCALE_VERSION_MAJOR),
            so("libswresample", LIBSWRESAMPLE_VERSION_MAJOR)};
}

bool LoadFFmpegApi(const std::vector<std::string>& sonames, FFmpegApi& api, std::string& error) {
    if (sonames.size() != kFFmpegLibraryCount) {
        error = "FFmpeg needs " + std::to_string(int(kFFmpegLibraryCount)) + " libraries, " +
                std::to_string(sonames.size()) + " given";
        return false;
    }
    void* handles[kFFmpegLibraryCount] = {};
    for (size_t i = 0; i < sonames.size(); ++i) {
        // Never closed: decoders on other threads may hold the table until the process ends.
        handles[i] = dlopen(sonames[i].c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            const char* why = dlerror();
            error = "cannot load FFmpeg library " + sonames[i] + ": " + (why ? why : "unknown error");
            return false;
        }
    }
    FFmpegApi loaded;
#define VORN_FFMPEG_RESOLVE(lib, name)                                                                  \
    dlerror();                                                                                          \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(dlsym(handles[lib], #name));                  \
    if (!loaded.name) {                                                                                 \
        const char* why = dlerror();                                                                    \
        error = "cannot find " #name " in " + sonames[lib] + ": " + (why ? why : "the symbol is null"); \
        return false;                                                                                   \
    }
    VORN_FFMPEG_FUNCTIONS(VORN_FFMPEG_RESOLVE)
#undef VORN_FFMPEG_RESOLVE
    api = loaded;
    return true;
}

const FFmpegApi* FFmpeg(std::string* error) {
    struct Loaded {
        FFmpegApi api;
        std::string error;
        bool ok = false;
    };
    static const Loaded loaded = [] {
        Loaded l;
        l.ok = LoadFFmpegApi(FFmpegSonames(), l.api, l.error);
        return l;
    }();
    if (!loaded.ok && error) *error = loaded.error;
    return loaded.ok ? &loaded.api : nullptr;
}

}  // namespace vorn::video
