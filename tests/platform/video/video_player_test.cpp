/*
 * Drives a VideoPlayer through an Engine that the tests step themselves, and compares its state,
 * pixels and sound with a known clip. The fixture adds one player and ties its callbacks to
 * counters and an error list. A test sets the url, calls Prepare or Play and runs frames until a
 * condition holds, because opening the clip is answered later. The expected numbers follow from
 * the clip: 20 frames at 10 a second, red below blue at first and green by 1.55 s.
 */
#include "vorn/video/video_player.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/temp_dir.h"
#include "vorn/core/log.h"

using namespace vorn;

namespace {

struct Rgb {
    int r, g, b;
};

// The pixel at (x, y) from the bottom-left of the frame on show.
Rgb PixelAt(const VideoPlayer& vp, int x, int y) {
    const auto& px = vp.frameTexture()->GetPixels32();
    // Four bytes a pixel, rows counted from the bottom: in the 160 wide clip (80, 10) starts at
    // byte (10 * 160 + 80) * 4 = 6720.
    size_t i = (size_t(y) * vp.width() + x) * 4;
    return {px[i], px[i + 1], px[i + 2]};
}

// Within the tolerance of the YUV 4:2:0 round trip.
bool Near(Rgb got, Rgb want) {
    // The bound is exclusive for each channel: a red of 232 still matches 255 (off by 23), 231
    // does not.
    return std::abs(got.r - want.r) < 24 && std::abs(got.g - want.g) < 24 && std::abs(got.b - want.b) < 24;
}

constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0};

struct VideoPlayerTest : ::testing::Test {
    Engine engine;
    VideoPlayer* vp = nullptr;
    int prepared = 0, ended = 0;
    std::vector<std::string> errors;

    void SetUp() override {
        Log::SetConsoleEnabled(false);
        vp = engine.CreateObject("video")->AddComponent<VideoPlayer>();
        vp->prepareCompleted.Add([this](VideoPlayer*) { ++prepared; });
        vp->loopPointReached.Add([this](VideoPlayer*) { ++ended; });
        vp->errorReceived.Add([this](VideoPlayer*, const std::string& e) { errors.push_back(e); });
    }
    // True means that an answer came, good or bad, so the caller still has to look at errors;
    // false means 30 seconds passed without one.
    bool PrepareOrFail() {
        vp->Prepare();
        return engine.RunUntil([&] { return vp->isPrepared() || !errors.empty(); }, 30);
    }
    // The wait also ends when playback stops, so a clip that ends before t does not use up the
    // limit. A failed ASSERT leaves just this helper and the test goes on, which is why callers
    // check the frame afterwards.
    void PlayTo(double t) {
        ASSERT_TRUE(engine.RunUntil([&] { return vp->isPrepared() && (vp->time() >= t || !vp->isPlaying()); }, 60));
    }
};

}  // namespace

TEST_F(VideoPlayerTest, PreparesWithTheClipsFacts) {
    vp->url = std::string("file://") + VORN_VIDEO_FIXTURE;
    ASSERT_TRUE(PrepareOrFail());
    // The message is built on failure alone, so errors[0] is not read while the list is empty.
    EXPECT_TRUE(errors.empty()) << errors[0];
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(vp->width(), 160);
    EXPECT_EQ(vp->height(), 120);
    EXPECT_DOUBLE_EQ(vp->frameRate(), 10);
    EXPECT_NEAR(vp->length(), 2.0, 0.1);
    EXPECT_EQ(vp->frameCount(), 20u);
    EXPECT_TRUE(vp->hasAudioTrack());
    EXPECT_FALSE(vp->isPlaying());
    EXPECT_EQ(vp->frame(), -1);
}

TEST_F(VideoPlayerTest, FramesAtKnownTimesHaveTheClipsColoursTheRightWayUp) {
    vp->url = VORN_VIDEO_FIXTURE;
    vp->Play();  // prepares first
    PlayTo(0.55);
    ASSERT_TRUE(vp->isPlaying());
    // Frame 5 covers 0.5 to 0.6 s; aiming at its middle leaves 0.05 s for the step that
    // overshoots.
    EXPECT_EQ(vp->frame(), 5);
    EXPECT_TRUE(Near(PixelAt(*vp, 80, 10), kRed));    // lower half
    EXPECT_TRUE(Near(PixelAt(*vp, 80, 110), kBlue));  // upper half

    vp->Pause();
    engine.RunFrames(30);  // half a second of game time: the video holds
    EXPECT_TRUE(vp->isPaused());
    EXPECT_EQ(vp->frame(), 5);
    vp->Play();
    PlayTo(1.55);
    EXPECT_EQ(vp->frame(), 15);
    EXPECT_TRUE(Near(PixelAt(*vp, 80, 10), kGreen));
    EXPECT_TRUE(Near(PixelAt(*vp, 80, 110), kGreen));
}

TEST_F(VideoPlayerTest, EndReachedOnceThenPlayStartsAgainFromTheFirstFrame) {
    vp->url = VORN_VIDEO_FIXTURE;
    vp->Play();
    ASSERT_TRUE(engine.RunUntil([&] { return ended > 0; }, 10));
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(vp->isPlaying());
    EXPECT_EQ(vp->frame(), 19);
    // Time rests at the clip's length, 20 frames / 10 = 2.0 s, while the last frame's index is 19.
    EXPECT_NEAR(vp->time(), 2.0, 1e-6);
    engine.RunFrames(10);
    EXPECT_EQ(ended, 1);

    vp->Play();
    PlayTo(0.25);
    EXPECT_EQ(vp->frame(), 2);
    EXPECT_TRUE(Near(PixelAt(*vp, 80, 110), kBlue));
}

TEST_F(VideoPlayerTest, LoopingStartsOverAndReportsEachEnd) {
    vp->url = VORN_VIDEO_FIXTURE;
    vp->isLooping = true;
    vp->Play();
    ASSERT_TRUE(engine.RunUntil([&] { return ended == 2; }, 10));
    EXPECT_TRUE(vp->isPlaying());
    // Time starts over with each pass, so this waits for 0.35 s of the third one.
    PlayTo(0.35);
    EXPECT_EQ(vp->frame(), 3);
    EXPECT_TRUE(Near(PixelAt(*vp, 80, 10), kRed));
}

TEST_F(VideoPlayerTest, StopReturnsToTheStart) {
    vp->url = VORN_VIDEO_FIXTURE;
    vp->Play();
    PlayTo(1.2);
    vp->Stop();
    EXPECT_FALSE(vp->isPlaying());
    EXPECT_TRUE(vp->isPrepared());
    EXPECT_EQ(vp->time(), 0);
    vp->Play();
    PlayTo(0.15);
    EXPECT_EQ(vp->frame(), 1);
    EXPECT_TRUE(Near(PixelAt(*vp, 80, 10), kRed));
}

TEST_F(VideoPlayerTest, FilesThatCannotBeOpenedOrDecodedFailToPrepareWithAReason) {
    test::TempDir dir;
    std::ifstream in(VORN_VIDEO_FIXTURE, std::ios::binary);
    std::string clip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case {
        const char* name;
        std::string bytes;  // written to the file; none: the file is missing
        bool write;
    };
    // The last case keeps the first 600 bytes of the real clip, so it begins like a video but
    // lacks the rest.
    const Case cases[] = {
        {"missing.mp4", "", false},
        {"text.mp4", "this is not a video\n", true},
        {"empty.mp4", "", true},
        {"cut.mp4", clip.substr(0, 600), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        prepared = 0;
        std::string path = dir.path() + "/" + c.name;
        if (c.write) std::ofstream(path, std::ios::binary) << c.bytes;
        // Each case gets a player of its own, and errors was cleared above, so the single entry
        // expected below belongs to this case.
        auto* p = engine.CreateObject(c.name)->AddComponent<VideoPlayer>();
        p->errorReceived.Add([this](VideoPlayer*, const std::string& e) { errors.push_back(e); });
        p->url = path;
        p->Play();
        ASSERT_TRUE(engine.RunUntil([&] { return !errors.empty() || p->isPrepared(); }, 30));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(path), std::string::npos) << errors[0];
        EXPECT_EQ(p->error(), errors[0]);
        EXPECT_FALSE(p->isPrepared());
        EXPECT_FALSE(p->isPlaying());
        engine.RunFrames(3);
        EXPECT_EQ(p->frame(), -1);
    }
}

TEST_F(VideoPlayerTest, DestroyedWhilePreparingOrPlayingLeavesNothingRunning) {
    vp->url = VORN_VIDEO_FIXTURE;
    vp->Play();
    engine.DestroyImmediate(vp->gameObject());  // the open's answer arrives after the player is gone
    engine.RunFrames(5);
    auto* p = engine.CreateObject("again")->AddComponent<VideoPlayer>();
    p->url = VORN_VIDEO_FIXTURE;
    p->isLooping = true;
    p->Play();
    ASSERT_TRUE(engine.RunUntil([&] { return p->frame() >= 3; }, 10));
    engine.Destroy(p->gameObject());
    engine.RunFrames(2);
    // The counter is tied to the first player alone, which was destroyed before its answer could
    // be delivered.
    EXPECT_EQ(prepared, 0);
}

TEST_F(VideoPlayerTest, TheSoundTrackPlaysInStepWithThePictures) {
    vp->url = VORN_VIDEO_FIXTURE;
    vp->Play();
    ASSERT_TRUE(engine.RunUntil([&] { return vp->audioSource() != nullptr; }, 30));
    AudioSource* a = vp->audioSource();
    ASSERT_NE(a->clip(), nullptr);
    EXPECT_NEAR(a->clip()->length, 2.0, 0.1);
    EXPECT_GT(a->clip()->frequency, 0);
    PlayTo(0.8);
    EXPECT_TRUE(a->isPlaying());
    // 0.09 s is less than one picture of this clip (0.1 s), so sound and picture stay within a
    // frame.
    EXPECT_NEAR(a->time(), vp->time(), 0.09);
    vp->Pause();
    EXPECT_FALSE(a->isPlaying());
    vp->Play();
    engine.Step();
    EXPECT_TRUE(a->isPlaying());
    EXPECT_NEAR(a->time(), vp->time(), 0.09);
}
