// A scripted play-through of the demo main page, checked by its pictures: the
// scribble reveals the picture where the stroke went and moves the progress
// bar, the star lands on its outline and the score counts it.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"
#include "screen_picture.h"

using namespace vorn;
using namespace vorn::test;

TEST(DemoScript, AScribbleRevealsThePictureAndAPieceLandsOnItsTarget) {
    TempDir dir;
    const std::string before = dir / "before.png", after = dir / "after.png";
    // Screen 1080 x 1920; the picture spans x 240..840, y 280..880; the star starts at
    // (240, 1290) and its outline is at (840, 1580).
    ASSERT_TRUE(fs::WriteAtomic(dir / "play.script", "0.1 screenshot " + before +
                                                         "\n"
                                                         "0.5 scribble 1.0 300 580 540 580 780 580\n"
                                                         "2.0 drag 240 1290 840 1580 0.5\n"
                                                         "3.5 screenshot " +
                                                         after + "\n"));
    ProgramResult r =
        Host("run --demo --clock virtual --offline --data " + (dir / "data") + " --script " + (dir / "play.script"));
    ASSERT_EQ(r.status, 0) << r.all();
    Picture a = LoadPicture(before), b = LoadPicture(after);
    ASSERT_EQ(a.img.width, 1080);
    ASSERT_EQ(b.img.width, 1080);

    // Along the stroke the picture shows (its sky, not the frame's pale cover); beside it, not.
    EXPECT_FALSE(Near(b.At(540, 580), a.At(540, 580), 12)) << "nothing revealed on the stroke";
    EXPECT_TRUE(Near(b.At(540, 800), a.At(540, 800), 4)) << "revealed away from the stroke";
    // The progress bar's left end filled green.
    EXPECT_TRUE(Near(b.At(250, 990), {89, 204, 89}, 40));
    // The star (yellow) on its outline, and gone from where it started.
    EXPECT_TRUE(Near(b.At(840, 1580), {255, 200, 30}, 30));
    EXPECT_FALSE(Near(b.At(240, 1290), {255, 200, 30}, 30));
}
