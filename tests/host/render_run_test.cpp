// vorn-host run with rendering: the demo main page screenshot, the render
// modes and the error line of a machine without EGL.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/temp_dir.h"
#include "vorn/core/fs.h"
#include "vorn/gfx/texture.h"

namespace {

struct Result {
    int status;
    std::string output;
};

Result RunHostWith(const std::string& env, const std::string& args) {
    std::string cmd = env + " " + std::string(VORN_TEST_BINARY_DIR) + "/host/vorn-host " + args + " 2>&1";
    Result r{-1, {}};
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

vorn::DecodedImage Load(const std::string& path) {
    vorn::DecodedImage img;
    auto bytes = vorn::fs::ReadBytes(path);
    if (bytes) vorn::image::Decode(bytes->data(), bytes->size(), img);
    return img;
}

}  // namespace

TEST(HostRender, DemoMainPageScreenshotMatchesTheReference) {
    vorn::test::TempDir dir;
    std::string shot = dir / "main.png";
    Result r = RunHostWith("", "run --demo --clock virtual --data " + (dir / "data") + " --screenshot " + shot);
    ASSERT_EQ(r.status, 0) << r.output;
    vorn::DecodedImage got = Load(shot),
                       want = Load(std::string(VORN_SOURCE_DIR) + "/tests/host/data/demo_main_page.png");
    ASSERT_GT(got.width, 0);
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    // Not blank: more than one colour; and within a small tolerance of the stored picture.
    size_t differing = 0, distinct = 0;
    for (size_t i = 0; i < got.rgba.size(); i += 4) {
        if (got.rgba[i] != got.rgba[0] || got.rgba[i + 1] != got.rgba[1] || got.rgba[i + 2] != got.rgba[2]) ++distinct;
        for (size_t c = 0; c < 4; ++c)
            if (std::abs(int{got.rgba[i + c]} - int{want.rgba[i + c]}) > 8) {
                ++differing;
                break;
            }
    }
    EXPECT_GT(distinct, got.rgba.size() / 4 / 20);
    EXPECT_LT(differing, got.rgba.size() / 4 / 200) << "more than 0.5% of the pixels differ from the reference";
}

TEST(HostRender, WithoutEglOneClearLineAndExitOne) {
    vorn::test::TempDir dir;
    // No EGL vendor library: what a machine without Mesa's EGL looks like to the program.
    Result r = RunHostWith("__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json",
                           "run --demo --clock virtual --data " + (dir / "data") + " --screenshot " + (dir / "x.png"));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("rendering unavailable: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("; run with --render none\n"), std::string::npos) << r.output;
    EXPECT_FALSE(vorn::fs::Exists(dir / "x.png"));
    // The same machine runs with --render none (the screenshot is the null device's transparent frame).
    r = RunHostWith(
        "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json",
        "run --demo --clock virtual --render none --data " + (dir / "data2") + " --screenshot " + (dir / "y.png"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(vorn::fs::Exists(dir / "y.png"));
}

TEST(HostRender, BadRenderOptionsAreUsageErrorsNamingTheWord) {
    Result r = RunHostWith("", "run --demo --render sometimes");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("'sometimes'"), std::string::npos) << r.output;
    r = RunHostWith("", "run --demo --window 640by480");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("'640by480'"), std::string::npos) << r.output;
}

// While the content is brought up to date the launch page is drawn: its background and the bar,
// filled as far as the launch has come. A run that gives up still writes its last frame.
TEST(HostRender, TheLaunchPageIsDrawnWhileTheUpdateWaits) {
    vorn::test::TempDir dir;
    std::string shot = dir / "launch.png";
    // Port 9 on loopback refuses: the update waits out its retries and the launch stays on its page.
    Result r = RunHostWith("", "run --demo --clock virtual --server https://127.0.0.1:9/ --max-seconds 3 --data " +
                                   (dir / "data") + " --screenshot " + shot);
    ASSERT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("not reached within 3 s"), std::string::npos) << r.output;
    vorn::DecodedImage img = Load(shot);
    ASSERT_EQ(img.width, 1080) << r.output;
    ASSERT_EQ(img.height, 1920);
    auto at = [&](int x, int y) {  // y from the top
        size_t i = (static_cast<size_t>(y) * img.width + x) * 4;
        return std::array<int, 3>{img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]};
    };
    const std::array<int, 3> sky = at(540, 100);
    EXPECT_GT(sky[2], 200) << "the page's background is not drawn";
    EXPECT_GT(sky[2], sky[0] + 40);
    // The bar's track (y 1920 - 0.18 * 1920 + 30 from the top): left end filled green, right end not.
    const int barY = 1920 - static_cast<int>(1920 * 0.18f) + 30;
    std::array<int, 3> filled = at(240, barY), empty = at(840, barY);
    EXPECT_GT(filled[1], filled[0] + 60) << "no progress drawn at the bar's start";
    EXPECT_NE(empty, sky) << "the bar's track is not drawn";
    EXPECT_LT(empty[1], filled[1]);
}
