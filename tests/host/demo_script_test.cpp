// A scripted play-through of the demo main page, checked by its pictures: the
// scribble reveals the picture where the stroke went and moves the progress
// bar, the star lands on its outline and the score counts it. With the demo
// server running, the page shows the promotion it serves: the scrolling
// banner, the more-games button and the full-screen promotion's video.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <string>

#include "run_program.h"
#include "screen_picture.h"
#include "support/https_server.h"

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

// The demo server's tree (a copy, its promotion configuration naming this
// server's address, as ./dev demo does) served over HTTPS on 127.0.0.1.
TEST(DemoScript, TheServedPromotionShowsTheBannerTheMoreGamesButtonAndTheVideo) {
    TempDir dir;
    const std::string tree = dir / "server";
    std::error_code ec;
    std::filesystem::copy(std::string(VORN_TEST_BINARY_DIR) + "/demo/server", tree,
                          std::filesystem::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    TestHttpsServer server(tree);
    const std::string configPath = tree + "/promotion/com.vorn.demo/1.0.0.json";
    std::string config = fs::ReadText(configPath).value_or("");
    const std::string origin = "https://127.0.0.1:8443/";
    ASSERT_NE(config.find(origin), std::string::npos) << configPath;
    for (size_t at; (at = config.find(origin)) != std::string::npos;)
        config.replace(at, origin.size(), server.Url("/"));
    ASSERT_TRUE(fs::WriteAtomic(configPath, config));
    ASSERT_TRUE(fs::WriteAtomic(dir / "settings.json",
                                "{\"remote_config_url\": \"" + server.Url("/remote_config.json") +
                                    "\", \"promotion_server_root\": \"" + server.Url("/promotion/") + "\"}"));
    const std::string main = dir / "main.png", page = dir / "page.png", video = dir / "video.png";
    // A scribble and a drop as in the offline play-through, then the video button at (965, 110);
    // the promotion's video plays from its preparation on.
    ASSERT_TRUE(fs::WriteAtomic(dir / "play.script", "1 screenshot " + main +
                                                         "\n"
                                                         "1.5 scribble 1.0 300 580 540 580 780 580\n"
                                                         "2.8 drag 240 1290 840 1580 0.5\n"
                                                         "4 screenshot " +
                                                         page +
                                                         "\n"
                                                         "4.5 tap 965 110\n"
                                                         "6 screenshot " +
                                                         video + "\n"));
    ProgramResult r = Host("run --demo --clock virtual --server " + server.Url("/") + " --ca-file " +
                           TestHttpsServer::CaFile() + " --settings " + (dir / "settings.json") + " --data " +
                           (dir / "data") + " --script " + (dir / "play.script") + " --log " + (dir / "log.txt"));
    ASSERT_EQ(r.status, 0) << r.all();
    Picture m = LoadPicture(main), a = LoadPicture(page), b = LoadPicture(video);
    ASSERT_EQ(a.img.width, 1080);
    ASSERT_EQ(b.img.width, 1080);
    KeepForDocs(m, "demo_main_page.png");
    KeepForDocs(a, "demo_play.png");
    const std::string log = fs::ReadText(dir / "log.txt").value_or("");

    // The banner (544 x 109 around (540, 1718)) shows one of the three games: its
    // strip's plain upper band (demo/tools/make_promotion.py) scrolls past x 420..620.
    const std::array<std::array<int, 3>, 3> strips = {{{255, 226, 120}, {150, 225, 240}, {40, 40, 90}}};
    for (int x : {420, 520, 620}) {
        auto at = a.At(x, 1676);
        EXPECT_TRUE(Near(at, strips[0], 12) || Near(at, strips[1], 12) || Near(at, strips[2], 12))
            << "no banner strip at (" << x << ", 1676): " << at[0] << "," << at[1] << "," << at[2] << "\n"
            << log;
    }
    // The star landed on its outline beside the banner, as offline.
    EXPECT_TRUE(Near(a.At(840, 1580), {255, 200, 30}, 30)) << "the star did not land";
    // The more-games button (around (110, 110)) shows the first game's icon (purple).
    EXPECT_TRUE(Near(a.At(70, 110), {150, 90, 200}, 12)) << log;

    // The promotion covers the page in black and plays its video in the middle
    // (480 x 270 scaled by 1.35: x 216..864, y 778..1142): the test pattern's
    // colour bars, which the end card shown before the video is prepared has none of.
    EXPECT_TRUE(Near(b.At(540, 400), {0, 0, 0}, 4));
    EXPECT_TRUE(Near(b.At(520, 1676), {0, 0, 0}, 4)) << "the banner is not covered";
    const std::array<std::array<int, 3>, 6> bars = {
        {{255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}}};
    std::set<size_t> seen;
    for (int y = 800; y < 1120; y += 8)
        for (int x = 240; x < 840; x += 8)
            for (size_t i = 0; i < bars.size(); ++i)
                if (Near(b.At(x, y), bars[i], 40)) seen.insert(i);
    EXPECT_GE(seen.size(), 4u) << "no video drawn";
    EXPECT_NE(log.find("SDKManage Video Play: "), std::string::npos);
}
