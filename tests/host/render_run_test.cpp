// vorn-host run with rendering: the demo main page screenshot, the render
// modes and the error line of a machine without EGL.
#include <gtest/gtest.h>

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
