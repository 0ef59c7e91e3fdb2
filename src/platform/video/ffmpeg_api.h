#pragma once
// FFmpeg loaded at the first video (private to src/platform/video/).
//
// The programs do not link FFmpeg: its libraries and theirs are more than
// a hundred shared objects, which every start of vorn-host would otherwise
// map and relocate. The first video or sound track opened
// dlopen()s the sonames of the major versions the headers declare and
// resolves the functions the decoders use into one table; the libraries stay
// loaded for the rest of the process.
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace vorn::video {

// Each function: the library it comes from (an index in FFmpegSonames()) and its name.
#define VORN_FFMPEG_FUNCTIONS(X)               \
    X(kAvUtil, av_strerror)                    \
    X(kAvUtil, av_frame_alloc)                 \
    X(kAvUtil, av_frame_free)                  \
    X(kAvUtil, av_frame_unref)                 \
    X(kAvUtil, av_channel_layout_default)      \
    X(kAvCodec, av_packet_alloc)               \
    X(kAvCodec, av_packet_free)                \
    X(kAvCodec, av_packet_unref)               \
    X(kAvCodec, avcodec_alloc_context3)        \
    X(kAvCodec, avcodec_free_context)          \
    X(kAvCodec, avcodec_parameters_to_context) \
    X(kAvCodec, avcodec_open2)                 \
    X(kAvCodec, avcodec_send_packet)           \
    X(kAvCodec, avcodec_receive_frame)         \
    X(kAvCodec, avcodec_flush_buffers)         \
    X(kAvFormat, avformat_open_input)          \
    X(kAvFormat, avformat_find_stream_info)    \
    X(kAvFormat, avformat_close_input)         \
    X(kAvFormat, av_find_best_stream)          \
    X(kAvFormat, av_guess_frame_rate)          \
    X(kAvFormat, av_read_frame)                \
    X(kAvFormat, av_seek_frame)                \
    X(kSwScale, sws_getCachedContext)          \
    X(kSwScale, sws_scale)                     \
    X(kSwScale, sws_freeContext)               \
    X(kSwResample, swr_alloc_set_opts2)        \
    X(kSwResample, swr_init)                   \
    X(kSwResample, swr_get_out_samples)        \
    X(kSwResample, swr_convert)                \
    X(kSwResample, swr_free)

enum FFmpegLibrary { kAvUtil, kAvCodec, kAvFormat, kSwScale, kSwResample, kFFmpegLibraryCount };

struct FFmpegApi {
#define VORN_FFMPEG_POINTER(lib, name) decltype(&::name) name = nullptr;
    VORN_FFMPEG_FUNCTIONS(VORN_FFMPEG_POINTER)
#undef VORN_FFMPEG_POINTER
};

// The sonames of the headers' major versions, in FFmpegLibrary order ("libavformat.so.59", ...).
std::vector<std::string> FFmpegSonames();

// Opens `sonames` (one per FFmpegLibrary) and fills `api`. On a failure, false with
// the library or function and dlerror()'s text in `error`.
bool LoadFFmpegApi(const std::vector<std::string>& sonames, FFmpegApi& api, std::string& error);

// The process's table, loaded at the first call (any thread); null with the reason in `error`
// when FFmpeg cannot be loaded. Every later call gives the same answer.
const FFmpegApi* FFmpeg(std::string* error);

}  // namespace vorn::video
