/*
 * Checks that audio bytes decode into clips with the right shape and samples, and that an audio
 * source keeps its position in game time. The decoding tests let libsndfile write a computed ramp
 * into a temporary folder, then decode the bytes and compare them with the same formula. The
 * playback tests share an engine, a 1.5 s clip and one source, and step the engine by whole frames
 * of 1/60 s, so the frame on which a pass ends can be asserted exactly.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "vorn/audio/audio_clip.h"
#include "vorn/audio/audio_source.h"
#include "vorn/core/engine.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"

using namespace vorn;
namespace stdfs = std::filesystem;

namespace {

// The process id keeps test processes running side by side apart, and the counter keeps folders
// within one process apart. The folder goes with everything in it at the end of the scope.
struct TempDir {
    stdfs::path path;
    TempDir() {
        static int n = 0;
        path = stdfs::temp_directory_path() / ("vorn_audio_" + std::to_string(::getpid()) + "_" + std::to_string(++n));
        stdfs::create_directories(path);
    }
    ~TempDir() { stdfs::remove_all(path); }
};

// Writes a ramp of `frames` frames with libsndfile and returns the file's bytes.
std::vector<uint8_t> MakeAudio(const stdfs::path& file, int format, int channels, int rate, int frames) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    // In write mode libsndfile takes the channels, rate and format from info, so they have to be
    // filled in before this call.
    SNDFILE* snd = sf_open(file.c_str(), SFM_WRITE, &info);
    EXPECT_NE(snd, nullptr) << sf_strerror(nullptr);
    // EXPECT_NE only records the failure and goes on, so this return keeps a null handle out of
    // the write calls.
    if (!snd) return {};
    std::vector<short> data(static_cast<size_t>(frames) * channels);
    // The index counts samples, not frames, so the two channels of a stereo frame get different
    // values: sample 0 is -10000, sample 1 is -9963. The subtraction wraps in unsigned arithmetic
    // and the cast to short brings it back into -10000 to 9999.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<short>((i * 37) % 20000 - 10000);
    sf_writef_short(snd, data.data(), frames);
    // Closing completes the header and flushes the data, so it must come before the file is read
    // back.
    sf_close(snd);
    return *fs::ReadBytes(file.string());
}

}  // namespace

TEST(AudioClipTest, DecodesWavFlacAndOggFromBytes) {
    TempDir dir;
    // Samples are compared only where lossless is set; the Vorbis and float files are checked for
    // name, shape and length alone.
    struct Case {
        const char* file;
        int format, channels, rate, frames;
        bool lossless;
    } cases[] = {
        {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 22050, true},
        {"b.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 22050, 33075, true},
        {"c.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, 44100, false},
        {"d.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 8000, 4000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> bytes = MakeAudio(dir.path / c.file, c.format, c.channels, c.rate, c.frames);
        std::string error;
        auto clip = AudioClip::FromBytes("sfx/click", bytes, &error);
        ASSERT_NE(clip, nullptr) << error;
        EXPECT_EQ(clip->name, "sfx/click");
        EXPECT_EQ(clip->channels, c.channels);
        EXPECT_EQ(clip->frequency, c.rate);
        EXPECT_EQ(clip->samples, c.frames);
        // For example, 33075 frames at 22050 Hz make 1.5 s; the channel count plays no part in the
        // length.
        EXPECT_NEAR(clip->length, static_cast<double>(c.frames) / c.rate, 1e-9);
        // Samples are interleaved, so 22050 stereo frames give 44100 values. This has to be an
        // ASSERT because the size is used for indexing below.
        ASSERT_EQ(clip->pcm.size(), static_cast<size_t>(c.frames) * c.channels);
        if (c.lossless) {
            // In a stereo clip samples 0 and 1 are the two channels of the first frame, so swapped
            // channels would show here.
            for (size_t i : {size_t{0}, size_t{1}, clip->pcm.size() / 2, clip->pcm.size() - 1})
                EXPECT_EQ(clip->pcm[i], static_cast<int16_t>((i * 37) % 20000 - 10000)) << i;
        }
    }
}

TEST(AudioClipTest, FromFileNamesTheClipAfterTheFile) {
    TempDir dir;
    MakeAudio(dir.path / "theme.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 16000, 24000);
    auto clip = AudioClip::FromFile((dir.path / "theme.flac").string());
    ASSERT_NE(clip, nullptr);
    // The folder and the extension are both dropped from the name.
    EXPECT_EQ(clip->name, "theme");
    EXPECT_DOUBLE_EQ(clip->length, 1.5);

    std::string error;
    EXPECT_EQ(AudioClip::FromFile((dir.path / "missing.wav").string(), &error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(AudioClipTest, BytesThatAreNotAudioGiveNoClip) {
    TempDir dir;
    std::vector<uint8_t> wav = MakeAudio(dir.path / "w.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 800);
    std::vector<uint8_t> ogg = MakeAudio(dir.path / "o.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 44100, 4410);
    std::string text = "<html>404 Not Found</html>";

    // A well-formed header with zero frames after it: there is nothing to play, so it has to be
    // refused like broken data.
    std::vector<uint8_t> noSamples = MakeAudio(dir.path / "e.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 0);
    std::vector<uint8_t> zeroChannels = wav;
    zeroChannels[22] = 0;  // fmt chunk: channel count
    zeroChannels[23] = 0;
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<uint8_t> noise(4096);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> noisyRiff = noise;  // a RIFF/WAVE header over garbage
    // The first 12 bytes are the RIFF tag, the size and the WAVE tag, so the file type looks right
    // and decoding has to fail on the chunks that follow.
    std::copy(wav.begin(), wav.begin() + 12, noisyRiff.begin());

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"text", std::vector<uint8_t>(text.begin(), text.end())},
        {"truncated wav header", std::vector<uint8_t>(wav.begin(), wav.begin() + 30)},
        {"truncated ogg", std::vector<uint8_t>(ogg.begin(), ogg.begin() + 40)},
        {"wav without samples", noSamples},
        {"wav with zero channels", zeroChannels},
        {"noise", noise},
        {"riff header over noise", noisyRiff},
    };
    // Each case must give both a null clip and a message, since callers have only the message to
    // tell them why.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(AudioClip::FromBytes("x", c.bytes, &error), nullptr) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }

    // A file cut inside its sample data keeps the samples that are there.
    std::vector<uint8_t> cut(wav.begin(), wav.begin() + 44 + 400 * 2);
    auto clip = AudioClip::FromBytes("cut", cut);
    ASSERT_NE(clip, nullptr);
    // The header still announces 800 frames, but only 400 frames of 2 bytes follow it. The clip
    // must report what was decoded: 400 / 8000 Hz = 0.05 s.
    EXPECT_EQ(clip->samples, 400);
    EXPECT_DOUBLE_EQ(clip->length, 0.05);
}

// The clip is made from a name and a length without any samples, which is enough here because the
// position follows game time.
struct AudioSourceTest : ::testing::Test {
    Engine engine;
    std::shared_ptr<AudioClip> clip = std::make_shared<AudioClip>("c", 1.5);
    AudioSource* source = nullptr;
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        source = engine.CreateObject("s")->AddComponent<AudioSource>();
        source->set_clip(clip);
    }
};

TEST_F(AudioSourceTest, OnePassEndsAfterTheClipLengthOfGameTime) {
    // Time passes before Play so that a position measured from the engine's start instead of from
    // Play would be caught.
    engine.RunFrames(7);
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    engine.RunFrames(89);  // 1.5 s = 90 frames of 1/60 s
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(source->time(), 89.0 / 60, 1e-9);
    engine.RunFrames(1);
    EXPECT_FALSE(source->isPlaying());
    // A pass that has run out puts the position back to the start.
    EXPECT_EQ(source->time(), 0);

    source->Play();  // plays again from the start
    engine.RunFor(1.0);
    EXPECT_TRUE(source->isPlaying());
    source->Play();  // restarts
    // Had the second Play not restarted the clip, this second would bring the position to 2.0 s,
    // past the 1.5 s end, and the source would have stopped.
    engine.RunFor(1.0);
    EXPECT_TRUE(source->isPlaying());
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, LoopingPlaysOnAndTurningLoopOffFinishesThePass) {
    source->set_loop(true);
    source->Play();
    engine.RunFrames(192);  // 3.2 s
    EXPECT_TRUE(source->isPlaying());
    // Two whole passes take 3.0 s, so 3.2 s of play leave the position 0.2 s into the third.
    EXPECT_NEAR(source->time(), 0.2, 1e-9);
    source->set_loop(false);
    engine.RunFrames(77);  // 4.483 s: the third pass ends at 4.5 s
    EXPECT_TRUE(source->isPlaying());
    // This is frame 270 since Play, 4.5 s, where the third pass ends and no fourth begins.
    engine.RunFrames(1);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, PauseKeepsThePositionAndDisablingStops) {
    source->Play();
    engine.RunFrames(30);
    source->Pause();
    EXPECT_FALSE(source->isPlaying());
    // The pause is longer than the whole clip, so paused time that counted as played would end the
    // pass.
    engine.RunFor(5);
    EXPECT_NEAR(source->time(), 0.5, 1e-9);
    source->UnPause();
    // 30 frames before the pause and 59 after it make 89, one short of the 90 that the clip lasts.
    engine.RunFrames(59);
    EXPECT_TRUE(source->isPlaying());
    engine.RunFrames(1);
    EXPECT_FALSE(source->isPlaying());

    source->Play();
    source->gameObject()->SetActive(false);
    EXPECT_FALSE(source->isPlaying());

    // Without a clip (or when the clip is gone) nothing plays.
    auto* bare = engine.CreateObject("b")->AddComponent<AudioSource>();
    bare->Play();
    EXPECT_FALSE(bare->isPlaying());
    {
        auto temp = std::make_shared<AudioClip>("t", 2.0);
        // The source gets a plain pointer and does not keep the clip alive. When temp goes at the
        // closing brace, clip() reads null and playing ends.
        bare->set_clip(temp.get());
        bare->Play();
        EXPECT_TRUE(bare->isPlaying());
    }
    EXPECT_EQ(bare->clip(), nullptr);
    EXPECT_FALSE(bare->isPlaying());
}

TEST_F(AudioSourceTest, ListenerVolumeIsPerEngineAndClamped) {
    source->set_volume(0.5f);
    AudioListener::set_volume(0.5f);
    // The effective volume is the product of both: 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(source->effectiveVolume(), 0.25f);
    AudioListener::set_volume(3);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 1);
    source->set_volume(-1);
    EXPECT_FLOAT_EQ(source->volume(), 0);
    AudioListener::set_volume(0.2f);
    {
        // The listener volume is reached through a static but belongs to the current engine. A new
        // engine starts at 1, and once it is gone the first engine's 0.2 is read again.
        Engine other;
        EXPECT_FLOAT_EQ(AudioListener::volume(), 1);
    }
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.2f);
}
