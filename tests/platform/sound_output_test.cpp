// Sound output: the per-frame mix of the playing sources.
#include "vorn/audio/sound_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "vorn/audio/audio_source.h"
#include "vorn/core/engine.h"

using namespace vorn;

namespace {

// Builds a clip that repeats one frame. frameValues needs one value per channel, and samples
// counts frames, not values: 0.05 s at 44100 Hz is 2205 frames, or 4410 stereo values.
std::shared_ptr<AudioClip> Constant(int channels, int rate, double seconds, std::vector<int16_t> frameValues) {
    auto clip = std::make_shared<AudioClip>("tone", seconds);
    clip->channels = channels;
    clip->frequency = rate;
    clip->samples = static_cast<int64_t>(seconds * rate);
    for (int64_t i = 0; i < clip->samples; ++i)
        clip->pcm.insert(clip->pcm.end(), frameValues.begin(), frameValues.end());
    return clip;
}

}  // namespace

TEST(SoundOutput, MixesPlayingSourcesWithTheirVolumesAtTheOutputRate) {
    Engine engine;
    auto* a = engine.CreateObject("a")->AddComponent<AudioSource>();
    a->set_clip(Constant(1, 8000, 1.0, {16384}));  // mono 0.5 at 8 kHz
    a->set_volume(0.5f);
    a->Play();
    auto* b = engine.CreateObject("b")->AddComponent<AudioSource>();
    b->set_clip(Constant(2, 44100, 0.05, {8192, -8192}));  // stereo 0.25 / -0.25, 50 ms
    b->Play();
    // The listener's volume is shared by all sources and outlives this engine, so the last line of
    // the test sets it back to 1.
    AudioListener::set_volume(0.5f);
    engine.RunFrames(2);
    std::vector<float> out;
    // 800 frames at 48000 Hz are one sixtieth of a second, written as interleaved left and right
    // values, hence 1600.
    SoundOutput::Mix(engine, 48000, 800, out);
    ASSERT_EQ(out.size(), 1600u);
    // The first source gives 0.5 x 0.5 x 0.5 = 0.125 on both sides, the second 0.25 x 0.5 = 0.125
    // on the left and its negative on the right.
    EXPECT_NEAR(out[400 * 2], 0.125f + 0.125f, 1e-3);      // left: both sources
    EXPECT_NEAR(out[400 * 2 + 1], 0.125f - 0.125f, 1e-3);  // right: the second's right channel

    SoundOutput::SetPaused(engine, true);
    SoundOutput::Mix(engine, 48000, 800, out);
    // Index 800 is the left value of frame 400, the one that was 0.25 before the pause.
    EXPECT_EQ(out[800], 0.0f);
    SoundOutput::SetPaused(engine, false);

    engine.RunFrames(6);  // 133 ms: the 50 ms clip has ended, the first plays on
    SoundOutput::Mix(engine, 22050, 100, out);
    EXPECT_NEAR(out[50 * 2], 0.125f, 1e-3);
    EXPECT_NEAR(out[50 * 2 + 1], 0.125f, 1e-3);
    a->Pause();
    SoundOutput::Mix(engine, 22050, 100, out);
    EXPECT_EQ(out[100], 0.0f);
    AudioListener::set_volume(1);
}

TEST(SoundOutput, ADeviceWithoutSpeakersKeepsTheTiming) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    Engine engine;
    std::string error;
    // SDL reads the driver name when its audio starts, so the variable has to be set before this
    // call.
    ASSERT_TRUE(SoundOutput::Install(engine, &error)) << error;
    auto* a = engine.CreateObject("a")->AddComponent<AudioSource>();
    a->set_clip(Constant(1, 8000, 0.5, {1000}));
    a->Play();
    engine.RunFor(0.25);
    EXPECT_TRUE(a->isPlaying());
    // The clock moves in frames, so the time may be off by one sixtieth of a second.
    EXPECT_NEAR(a->time(), 0.25, 1.0 / 60 + 1e-6);
    // 0.55 s in all, past the clip's 0.5 s.
    engine.RunFor(0.3);
    EXPECT_FALSE(a->isPlaying());
    SoundOutput::Uninstall(engine);
}
