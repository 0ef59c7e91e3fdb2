// The demo's scripted play-through in a window under Xvfb: the pointer goes
// through the X server (XTEST) and the window's event queue, and the window's
// frame matches the headless run of the same script.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "run_program.h"
#include "screen_picture.h"
#include "support/xvfb.h"

using namespace vorn;
using namespace vorn::test;

namespace {

// The mean absolute difference per channel between `small` and `large`
// averaged down to its size (a whole factor), or -1 when the sizes do not fit.
double MeanDifference(const Picture& small, const Picture& large) {
    const int w = small.img.width, h = small.img.height;
    if (w <= 0 || h <= 0 || large.img.width % w || large.img.height % h) return -1;
    const int f = large.img.width / w;
    if (large.img.height / h != f) return -1;
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::array<int, 3> block{};
            for (int dy = 0; dy < f; ++dy)
                for (int dx = 0; dx < f; ++dx) {
                    auto p = large.At(x * f + dx, y * f + dy);
                    for (int c = 0; c < 3; ++c) block[c] += p[c];
                }
            auto s = small.At(x, y);
            for (int c = 0; c < 3; ++c) sum += std::abs(s[c] - static_cast<double>(block[c]) / (f * f));
        }
    return sum / (3.0 * w * h);
}

// Colours at 4 bits a channel, and the share of the commonest: a blank frame
// has a handful, one of them nearly everywhere.
struct Spread {
    size_t colours = 0;
    double commonest = 1;
};

Spread ColourSpread(const Picture& p) {
    std::map<int, size_t> count;
    for (int y = 0; y < p.img.height; ++y)
        for (int x = 0; x < p.img.width; ++x) {
            auto c = p.At(x, y);
            ++count[(c[0] >> 4) << 8 | (c[1] >> 4) << 4 | (c[2] >> 4)];
        }
    size_t most = 0;
    for (auto& [colour, n] : count) most = std::max(most, n);
    const double pixels = static_cast<double>(p.img.width) * p.img.height;
    return {count.size(), pixels > 0 ? static_cast<double>(most) / pixels : 1};
}

// The centre of the star's yellow in a picture drawn at `scale` pixels per
// design pixel, in design pixels; {-1, -1} when there is none. Only the rows
// of the shapes count (the face below is yellow too).
std::array<double, 2> StarCentre(const Picture& p, double scale) {
    double sx = 0, sy = 0, n = 0;
    for (int y = static_cast<int>(1150 * scale); y < static_cast<int>(1700 * scale); ++y)
        for (int x = 0; x < p.img.width; ++x)
            if (Near(p.At(x, y), {255, 200, 30}, 30)) sx += x, sy += y, ++n;
    if (n == 0) return {-1, -1};
    return {(sx / n + 0.5) / scale, (sy / n + 0.5) / scale};
}

std::string Script(const std::string& dir, const std::string& name) {
    // Design-screen points (1080 x 1920): the picture spans x 240..840, y 280..880; the
    // star starts at (240, 1290) and its outline is at (840, 1580). The middle
    // screenshot catches the star half-way, where it is on the frame the pointer reached.
    return "0.1 screenshot " + dir + "/" + name +
           "0.png\n"
           "0.5 scribble 1.0 300 580 540 580 780 580\n"
           "2.0 drag 240 1290 840 1580 0.5\n"
           "2.25 screenshot " +
           dir + "/" + name +
           "-mid.png\n"
           "3.5 screenshot " +
           dir + "/" + name + "1.png\n";
}

}  // namespace

TEST(DemoScriptInWindow, PointerThroughTheXServerPlaysAsHeadless) {
    if (!Xvfb::Installed()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    Xvfb x;
    std::string why;
    ASSERT_TRUE(x.Start(&why, "1280x1024x24")) << why;
    TempDir dir;
    ASSERT_TRUE(fs::WriteAtomic(dir / "headless.script", Script(dir.path(), "h")));
    ASSERT_TRUE(fs::WriteAtomic(dir / "window.script", Script(dir.path(), "w")));
    const std::string common = " run --demo --clock virtual --offline --script ";
    ProgramResult headless = Host(common + (dir / "headless.script") + " --data " + (dir / "hdata"));
    ASSERT_EQ(headless.status, 0) << headless.all();
    // The window's own X server and no desktop bus or sound device: the run stays within the test.
    ProgramResult windowed =
        RunProgram("env DISPLAY=" + x.display() + " DBUS_SESSION_BUS_ADDRESS=disabled: SDL_AUDIODRIVER=dummy " +
                   kHostProgram + common + (dir / "window.script") + " --window 540x960 --data " + (dir / "wdata"));
    ASSERT_EQ(windowed.status, 0) << windowed.all();

    Picture h1 = LoadPicture(dir / "h1.png"), w0 = LoadPicture(dir / "w0.png"), w1 = LoadPicture(dir / "w1.png");
    ASSERT_EQ(h1.img.width, 1080);
    ASSERT_EQ(w1.img.width, 540) << "the window's frame is the window's size";
    ASSERT_EQ(w1.img.height, 960);

    const Spread spread = ColourSpread(w1);
    EXPECT_GT(spread.colours, 64u) << "the window's frame is blank";
    EXPECT_LT(spread.commonest, 0.9) << "the window's frame is nearly one colour";
    const double diff = MeanDifference(w1, h1);
    EXPECT_GE(diff, 0);
    EXPECT_LT(diff, 2.0) << "the window's frame differs from the headless one";
    // The input arrived: the stroke revealed the picture and the star sits on its outline.
    EXPECT_FALSE(Near(w1.At(270, 290), w0.At(270, 290), 12)) << "nothing revealed on the stroke";
    EXPECT_TRUE(Near(w1.At(420, 790), {255, 200, 30}, 30)) << "the star is not on its outline";
    EXPECT_FALSE(Near(w1.At(120, 645), {255, 200, 30}, 30)) << "the star did not leave its place";
    // Half-way through the drag the star is where the headless run has it: the
    // window's input landed on the same frames (a frame late is 22 design pixels off).
    auto hm = StarCentre(LoadPicture(dir / "h-mid.png"), 1.0), wm = StarCentre(LoadPicture(dir / "w-mid.png"), 0.5);
    EXPECT_GT(hm[0], 400) << "the star is not half-way in the headless run";
    EXPECT_LT(hm[0], 700) << "the star is not half-way in the headless run";
    EXPECT_NEAR(wm[0], hm[0], 4);
    EXPECT_NEAR(wm[1], hm[1], 4);
}

// A window that is not on an X server (SDL's off-screen video) cannot take
// synthesized input: the run says so before the launch.
TEST(DemoScriptInWindow, AWindowWithoutXCannotPlayAScript) {
    TempDir dir;
    ASSERT_TRUE(fs::WriteAtomic(dir / "tap.script", "0.5 tap 540 960\n"));
    ProgramResult r = RunProgram("env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " + kHostProgram +
                                 " run --demo --window --clock virtual --offline --script " + (dir / "tap.script") +
                                 " --data " + (dir / "data"));
    EXPECT_EQ(r.status, 1) << r.all();
    EXPECT_NE(r.err.find("vorn-host: --script in a window: synthesized pointer input needs an X11 window"),
              std::string::npos)
        << r.all();
    EXPECT_EQ(r.out.find("reached"), std::string::npos) << "the launch ran first";
}
