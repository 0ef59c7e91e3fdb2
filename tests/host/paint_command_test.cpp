// vorn-host paint: usage errors, and a stroke that reveals a picture.
#include <gtest/gtest.h>

#include <array>

#include "run_program.h"
#include "vorn/core/engine.h"
#include "vorn/gfx/texture.h"

using namespace vorn;
using namespace vorn::test;

TEST(PaintCommand, UsageErrorsNameTheWordAndAStrokeRevealsThePicture) {
    TempDir dir;
    {
        // The inner block ends this Engine before the second one is made further down, so the two
        // never exist together.
        Engine e;  // a 64 x 64 picture, opaque blue
        auto pic = Texture2D::Create(64, 64);
        pic->Fill(0, 0, 255, 255);
        std::vector<uint8_t> png = EncodeToPNG(*pic);
        ASSERT_TRUE(fs::WriteAtomic(dir / "pic.png", png.data(), png.size()));
    }
    const std::string pic = dir / "pic.png", out = dir / "canvas.png";
    struct Case {
        std::string args;
        int status;
        const char* words;
    } cases[] = {
        {"paint " + pic + " --out " + out, 2, "--stroke"},
        {"paint " + pic + " --stroke 1,2,3 --out " + out, 2, "pairs of numbers"},
        {"paint " + pic + " --stroke 1,2 --mode paint --out " + out, 2, "'paint'"},
        {"paint " + (dir / "none.png") + " --stroke 1,2 --out " + out, 1, "none.png"},
    };
    for (const Case& c : cases) {
        ProgramResult r = Host(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.all();
        EXPECT_NE(r.err.find(c.words), std::string::npos) << c.args << "\n" << r.err;
    }

    // A level stroke through the middle row, from x 8 to x 56 of 64, which leaves the top and
    // bottom of the picture uncovered.
    ProgramResult r = Host("paint " + pic + " --stroke 8,32,56,32 --out " + out);
    ASSERT_EQ(r.status, 0) << r.all();
    // The "0." demands a fraction below one: a single stroke must not count as the whole picture
    // revealed.
    EXPECT_NE(r.out.find("progress 0."), std::string::npos) << r.out;
    Engine e;
    // The 1 x 1 size is only a start; the lookup below relies on LoadImage having made the canvas
    // 64 x 64.
    auto canvas = Texture2D::Create(1, 1);
    auto bytes = fs::ReadBytes(out);
    ASSERT_TRUE(bytes && canvas->LoadImage(*bytes));
    auto at = [&](int x, int yFromTop) {
        const auto& p = canvas->GetPixels32();
        // GetPixels32 holds the bottom row first, so y is flipped: for (32, 2) the row is 63 - 2 =
        // 61 and the index (61 * 64 + 32) * 4 = 15744.
        size_t i = (static_cast<size_t>(63 - yFromTop) * 64 + x) * 4;
        return std::array<int, 3>{p[i], p[i + 1], p[i + 2]};
    };
    EXPECT_EQ(at(32, 32), (std::array<int, 3>{0, 0, 255}));     // revealed along the stroke
    EXPECT_EQ(at(32, 2), (std::array<int, 3>{255, 255, 255}));  // untouched: the white background
}
