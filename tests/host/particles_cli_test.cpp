// vorn-host particles through the real program: the picture it writes and
// the way it refuses what it cannot use.
#include <gtest/gtest.h>

#include <string>

#include "host/run_program.h"
#include "support/temp_dir.h"
#include "vorn/core/fs.h"
#include "vorn/gfx/texture.h"

using namespace vorn;
using namespace vorn::test;

namespace {

// Still green squares of 20 pixels at the centre, born at once and living long.
const char* kEffect = R"(<particleEmitterConfig>
  <maxParticles value="10"/><particleLifeSpan value="50"/><particleLifespanVariance value="0"/>
  <speed value="0"/><speedVariance value="0"/>
  <startParticleSize value="20"/><startParticleSizeVariance value="0"/>
  <finishParticleSize value="20"/><finishParticleSizeVariance value="0"/>
  <startColor red="0" green="1" blue="0" alpha="1"/><finishColor red="0" green="1" blue="0" alpha="1"/>
</particleEmitterConfig>)";

}  // namespace

TEST(HostParticles, WritesTheLastFrameWithTheParticlesInTheMiddle) {
    TempDir dir;
    ASSERT_TRUE(fs::WriteAtomic(dir / "fx.pex", std::string(kEffect)));
    // The centre of a 64 x 48 frame is (32, 24), so a still square of 20 pixels covers about x 22
    // to 42 and y 14 to 34. The points checked below lie well inside or well outside it.
    ProgramResult r =
        Host("particles " + dir / "fx.pex" + " --frames 5 --out " + dir / "frame.png" + " --size 64x48 --seed 3");
    ASSERT_EQ(r.status, 0) << r.all();
    EXPECT_NE(r.out.find("particles"), std::string::npos) << r.out;
    auto png = fs::ReadBytes(dir / "frame.png");
    ASSERT_TRUE(png);
    DecodedImage img;
    ASSERT_TRUE(image::Decode(png->data(), png->size(), img));
    // The size must stop the test when wrong, because the pixel lookup below has the width 64
    // built in and checks no bounds.
    ASSERT_EQ(img.width, 64);
    ASSERT_EQ(img.height, 48);
    auto at = [&](int x, int y) { return &img.rgba[(static_cast<size_t>(y) * 64 + x) * 4]; };  // top row first
    EXPECT_EQ(at(32, 24)[1], 255);                                                             // a particle
    EXPECT_EQ(at(32, 24)[0], 0);
    EXPECT_EQ(at(2, 2)[1], 0);  // the background
    // Near the corner opposite to the previous point, so a square that is too large or off centre
    // towards either one is noticed.
    EXPECT_EQ(at(60, 44)[1], 0);
}

TEST(HostParticles, RefusalsNameTheirCause) {
    TempDir dir;
    ASSERT_TRUE(fs::WriteAtomic(dir / "fx.pex", std::string(kEffect)));
    // Well-formed XML whose key is not followed by a value, so the refusal has to come from
    // reading the plist structure.
    ASSERT_TRUE(fs::WriteAtomic(dir / "bad.plist", std::string("<plist><dict><key>speed</key></dict></plist>")));
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    const std::string out = " --out " + dir / "x.png";
    // Status 1 stands for a file that is missing or unusable, 2 for a wrong command line. The
    // effect file doubles as a texture that exists but is no image. fx.txt is never written and
    // still gives 2, so its name is refused before the missing file matters.
    const Case cases[] = {
        {dir / "bad.plist --frames 2" + out, 1, "bad.plist: plist: key \"speed\" has no value element after it"},
        {dir / "missing.pex --frames 2" + out, 1, "missing.pex"},
        {dir / "fx.pex --frames 2 --texture " + dir / "fx.pex" + out, 1, "fx.pex: not a PNG or JPEG image"},
        {dir / "fx.pex" + out, 2, "--frames N is required"},
        {dir / "fx.pex --frames 2", 2, "--out FRAME.png is required"},
        {dir / "fx.pex --frames 0" + out, 2, "not '0'"},
        {dir / "fx.pex --frames 2 --size 64" + out, 2, "--size takes WxH"},
        {dir / "fx.pex --frames 2 --seed x" + out, 2, "--seed takes an integer"},
        {dir / "fx.txt --frames 2" + out, 2, "must be a .pex or .plist file"},
        {"--frames 2" + out, 2, "give the EFFECT file"},
    };
    for (const Case& c : cases) {
        ProgramResult r = Host("particles " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.all();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    }
    // Checked once after the loop, since every case that gives --out names this same file: no
    // refusal, early or late, may leave a picture.
    EXPECT_FALSE(fs::Exists(dir / "x.png"));
    // Help that was asked for is a success and goes to standard output, unlike the refusals above,
    // which are looked for in standard error.
    ProgramResult help = Host("particles --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--texture FILE"), std::string::npos);
}
