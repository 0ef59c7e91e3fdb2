// FFmpeg loaded at run time: the sonames of the headers' versions load with every
// function, and each way a load can fail names the library (or function) and the reason.
#include "platform/video/ffmpeg_api.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

using namespace vorn;
using namespace vorn::video;

TEST(FFmpegApiTest, TheHeadersVersionsLoadWithEveryFunction) {
    std::vector<std::string> names = FFmpegSonames();
    ASSERT_EQ(names.size(), size_t(kFFmpegLibraryCount));
    EXPECT_EQ(names[kAvFormat], "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR));
    std::string error;
    const FFmpegApi* ff = FFmpeg(&error);
    ASSERT_NE(ff, nullptr) << error;
#define VORN_EXPECT_RESOLVED(lib, name) EXPECT_NE(ff->name, nullptr) << #name;
    VORN_FFMPEG_FUNCTIONS(VORN_EXPECT_RESOLVED)
#undef VORN_EXPECT_RESOLVED
    EXPECT_EQ(FFmpeg(nullptr), ff);  // loaded once
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    EXPECT_EQ(ff->av_strerror(AVERROR_EOF, buf, sizeof buf), 0);
    EXPECT_STRNE(buf, "");
}

TEST(FFmpegApiTest, AFailedLoadNamesTheLibraryOrFunctionAndTheLoadersReason) {
    test::TempDir dir;
    const std::string notElf = dir / "not-a-library.so";
    std::ofstream(notElf) << std::string(4096, 'x');  // long enough for the loader to read a header
    const std::vector<std::string> good = FFmpegSonames();
    struct Case {
        const char* name;
        FFmpegLibrary slot;
        std::string soname;
        std::vector<std::string> words;  // each must appear in the error
    };
    const Case cases[] = {
        {"missing",
         kAvFormat,
         "libvorn-no-such-avformat.so.1",
         {"cannot load FFmpeg (libvorn-no-such-avformat.so.1)", "No such file"}},
        {"not a library", kSwScale, notElf, {"cannot load FFmpeg (" + notElf + ")", "invalid ELF header"}},
        {"function missing",
         kSwResample,
         good[kAvUtil],
         {"cannot find swr_alloc_set_opts2 in " + good[kAvUtil], "undefined symbol"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> names = good;
        names[c.slot] = c.soname;
        FFmpegApi api;
        std::string error;
        EXPECT_FALSE(LoadFFmpegApi(names, api, error));
        for (const std::string& w : c.words) EXPECT_NE(error.find(w), std::string::npos) << w << " in: " << error;
        EXPECT_EQ(api.avformat_open_input, nullptr);  // nothing half-filled
    }
}
