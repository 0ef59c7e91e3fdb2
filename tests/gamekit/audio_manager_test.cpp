/*
 * Exercises the audio manager on an engine that is stepped by hand, so clip lengths and delays
 * turn into exact frame counts. The fixture gives each test its own folders, engine, manager and
 * log capture, and finds sounds through the manager's child objects, which carry the clip's name
 * or "Music_" plus an id. A test starts sounds by clip or by path, steps the engine, then checks
 * sources, lookups and log lines. Lookups by id or path change as soon as music is stopped, while
 * the child objects are counted only after a further step.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/core/resources.h"
#include "vorn/gamekit/audio_manager_vorn.h"
#include "vorn/io/web_request.h"

using namespace vorn;
namespace stdfs = std::filesystem;

namespace {

// Writes a silent mono WAV of the given length.
void WriteWav(const stdfs::path& file, double seconds) {
    // sf_open does not create folders, so the parents must exist first.
    stdfs::create_directories(file.parent_path());
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 8000;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* snd = sf_open(file.c_str(), SFM_WRITE, &info);
    // A failed ASSERT returns from this helper only; the calling test goes on without the file.
    ASSERT_NE(snd, nullptr);
    // Mono, so one short is one frame and size() serves as the frame count: 0.25 s gives 2000 zero
    // samples.
    std::vector<short> data(static_cast<size_t>(seconds * 8000), 0);
    sf_writef_short(snd, data.data(), static_cast<sf_count_t>(data.size()));
    sf_close(snd);
}

// Serves files like the file backend, but a frame or more later (as a network transfer would).
class LateFileBackend : public RequestBackend {
public:
    bool Handles(const std::string&) const override { return true; }
    std::unique_ptr<RequestTransfer> Start(WebRequest&) override { return std::make_unique<Later>(); }

private:
    // The first two polls do nothing and the third starts the real file transfer, so the answer
    // can never be there in the call that made the request. The transfer is kept in inner but not
    // polled from here, so its Start has to bring the request to its end.
    struct Later : RequestTransfer {
        int polls = 0;
        std::unique_ptr<RequestTransfer> inner;
        void Poll(WebRequest& r) override {
            if (++polls == 3) inner = FileRequestBackend().Start(r);
        }
        void Abort() override {}
    };
};

// The clips are held here because the tests pass them on as raw pointers; this keeps them alive
// for the whole test. The click lasts 0.3 s and the song 2 s, lengths that the frame counts below
// rely on.
struct AudioManagerTest : ::testing::Test {
    stdfs::path root;
    Engine engine;
    LogCapture log;
    AudioManager_Vorn* am = nullptr;
    std::shared_ptr<AudioClip> click = std::make_shared<AudioClip>("ui/click", 0.3);
    std::shared_ptr<AudioClip> song = std::make_shared<AudioClip>("song", 2.0);

    void SetUp() override {
        Log::SetConsoleEnabled(false);
        // The process id separates test runs going on side by side, the counter separates the
        // tests within one process.
        static int n = 0;
        root = stdfs::temp_directory_path() / ("vorn_am_" + std::to_string(::getpid()) + "_" + std::to_string(++n));
        stdfs::create_directories(root / "data");
        stdfs::create_directories(root / "pkg");
        engine.app().persistentDataPath = (root / "data").string();
        engine.app().streamingAssetsPath = (root / "pkg").string();
        am = AudioManager_Vorn::Instance_Vorn();
    }
    void TearDown() override { stdfs::remove_all(root); }

    // Returns the first live child of that name, or null. Inactive children are found too, which
    // the tests with hidden effects need; a destroyed object still hanging in the list is passed
    // over.
    GameObject* Child(const std::string& name) const {
        for (Transform* t : am->transform()->children())
            if (t->gameObject()->name() == name && t->gameObject()->IsAlive()) return t->gameObject();
        return nullptr;
    }
    // Counts the plain child list without the liveness check in Child, so after a stop the tests
    // step the engine before they expect a lower number.
    int ChildCount() const { return am->transform()->childCount(); }
};

}  // namespace

TEST_F(AudioManagerTest, OneManagerWithItsLoopingBackgroundSource) {
    EXPECT_EQ(am->gameObject()->name(), "[AudioManager]");
    EXPECT_EQ(AudioManager_Vorn::Instance(), am);
    AudioSource* bg = am->BgmAudioSource_Vorn();
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->gameObject(), am->gameObject());
    EXPECT_TRUE(bg->loop());
    EXPECT_FALSE(bg->playOnAwake());

    // A second manager does not replace the first: by the end of the next step its whole game
    // object is gone, which the Ref shows by turning false.
    Ref<GameObject> other(engine.CreateObject("other"));
    other->AddComponent<AudioManager_Vorn>();
    engine.Step();
    EXPECT_FALSE(other);
    EXPECT_EQ(AudioManager_Vorn::Instance(), am);
    EXPECT_TRUE(am->IsAlive());

    // The manager's own volume goes to the static listener, while the background volume goes only
    // to the background source.
    am->set_volume_Vorn(0.0f);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.0f);
    am->set_bgMusicVolume(0.4f);
    EXPECT_FLOAT_EQ(bg->volume(), 0.4f);
    EXPECT_FLOAT_EQ(am->bgMusicVolume(), 0.4f);
}

TEST_F(AudioManagerTest, SoundEffectsLiveForTheirDelayPlusLength) {
    // A null clip is accepted and makes no child object.
    am->PlaySoundEffect(nullptr);
    EXPECT_EQ(ChildCount(), 0);

    am->PlaySoundEffect(click.get(), 0.7f);
    Ref<GameObject> now(Child("ui/click"));
    ASSERT_TRUE(now);
    AudioSource* s = now->GetComponent<AudioSource>();
    EXPECT_TRUE(s->isPlaying());
    EXPECT_FALSE(s->loop());
    EXPECT_FLOAT_EQ(s->volume(), 0.7f);
    // A frame is 1/60 s, so 17 frames fall just short of the 0.3 s clip and the 18th reaches its
    // end.
    engine.RunFrames(17);  // 0.283 s
    EXPECT_TRUE(now);
    engine.RunFrames(1);  // 0.3 s
    EXPECT_FALSE(now);

    auto one = std::make_shared<AudioClip>("voice", 1.0);
    double t0 = engine.time();
    // The object exists from the call on, but its source stays silent for 0.5 s. Its life is delay
    // plus length, 0.5 + 1.0 = 1.5 s, or 90 frames: 29 + 1 until it plays, then 59 + 1 until it is
    // gone.
    am->PlaySoundEffect(one.get(), 1, 0.5f);
    Ref<GameObject> delayed(Child("voice"));
    ASSERT_TRUE(delayed);
    AudioSource* ds = delayed->GetComponent<AudioSource>();
    EXPECT_FALSE(ds->isPlaying());
    engine.RunFrames(29);
    EXPECT_FALSE(ds->isPlaying());
    engine.RunFrames(1);  // 0.5 s after the call
    EXPECT_TRUE(ds->isPlaying());
    EXPECT_NEAR(engine.time() - t0, 0.5, 1e-9);
    engine.RunFrames(59);
    EXPECT_TRUE(delayed);
    engine.RunFrames(1);  // 1.5 s after the call
    EXPECT_FALSE(delayed);
    EXPECT_NEAR(engine.time() - t0, 1.5, 1e-9);
}

TEST_F(AudioManagerTest, StopSoundEffectStopsOnlyTheFirstActiveMatch) {
    // The clips last 5 s, so none of them can end by itself during the test and be mistaken for a
    // stopped one.
    auto hidden = std::make_shared<AudioClip>("ui/click_hidden", 5);
    auto a = std::make_shared<AudioClip>("ui/click_a", 5);
    auto b = std::make_shared<AudioClip>("ui/click_b", 5);
    am->PlaySoundEffect(hidden.get());
    Child("ui/click_hidden")->SetActive(false);
    am->PlaySoundEffect(a.get());
    am->PlaySoundEffect(b.get());
    std::string id = *am->PlayMusic(song.get());
    Ref<GameObject> music(Child("Music_" + id));

    // The argument need only match part of the name. The hidden effect was made first but is
    // inactive, so the search passes over it, takes ui/click_a and leaves ui/click_b alone.
    am->StopSoundEffect("ui/click");
    engine.Step();
    EXPECT_NE(Child("ui/click_hidden"), nullptr);
    EXPECT_EQ(Child("ui/click_a"), nullptr);
    EXPECT_NE(Child("ui/click_b"), nullptr);

    am->StopSoundEffect("Music_");  // looping music is never a sound effect
    am->StopSoundEffect("");        // the background source on the manager itself neither
    engine.Step();
    EXPECT_TRUE(music);
    EXPECT_TRUE(am->GetMusicByGUID(id)->isPlaying());
    EXPECT_EQ(Child("ui/click_b"), nullptr);  // "" matches the first remaining effect
    EXPECT_NE(Child("ui/click_hidden"), nullptr);
}

TEST_F(AudioManagerTest, MusicByPathIsOneSourceAndOneId) {
    // The resource key is searchPath_Vorn followed by the path: "Music/" + "theme". The lookups by
    // path further down use the short form without the prefix.
    Resources::Register("Music/theme", song);
    am->searchPath_Vorn = "Music/";
    std::optional<std::string> id = am->PlayMusic("theme", 0.5f);
    ASSERT_TRUE(id);
    EXPECT_TRUE(std::regex_match(*id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    GameObject* go = Child("Music_" + *id);
    ASSERT_NE(go, nullptr);
    AudioSource* src = am->GetMusicByGUID(*id);
    EXPECT_EQ(src, go->GetComponent<AudioSource>());
    EXPECT_EQ(am->GetMusicByPath("theme"), src);
    EXPECT_TRUE(src->loop());
    EXPECT_FLOAT_EQ(src->volume(), 0.5f);

    engine.RunFor(0.5);
    // A path that is already playing gives back its existing id. The new volume is not applied, so
    // 0.5 stays.
    EXPECT_EQ(am->PlayMusic("theme", 1.0f), id);
    EXPECT_EQ(ChildCount(), 1);
    EXPECT_NEAR(src->time(), 0.5, 0.02);  // not restarted
    EXPECT_FLOAT_EQ(src->volume(), 0.5f);

    // A stopped source for the path plays again with the new looping flag.
    src->Stop();
    EXPECT_EQ(am->PlayMusic("theme", 1.0f, false), id);
    EXPECT_TRUE(src->isPlaying());
    EXPECT_FALSE(src->loop());

    // Both failures return an empty optional, but only the empty path is logged; a resource that
    // does not exist stays silent.
    EXPECT_FALSE(am->PlayMusic("absent"));
    EXPECT_FALSE(am->PlayMusic(""));
    EXPECT_TRUE(log.Contains("PlayMusic got Null or empty resourcePath"));
    EXPECT_EQ(log.Count("absent"), 0);

    am->StopMusicByPath("theme");
    // Both lookups forget the music at once, before the step that removes its object.
    EXPECT_EQ(am->GetMusicByGUID(*id), nullptr);
    EXPECT_EQ(am->GetMusicByPath("theme"), nullptr);
    engine.Step();
    EXPECT_EQ(ChildCount(), 0);
}

TEST_F(AudioManagerTest, FinishedMusicLeavesTheMapsAtTheNextPhysicsStep) {
    auto half = std::make_shared<AudioClip>("half", 0.5);
    Resources::Register("half", half);
    // Two pieces share one clip: this one is started by path and does not loop, the next is
    // started from the clip and loops.
    std::string once = *am->PlayMusic("half", 1, false, false, false);
    std::string looped = *am->PlayMusic(half.get(), 1, true);
    // 29 frames are 0.483 s, just before the end of the 0.5 s clip.
    engine.RunFrames(29);
    ASSERT_NE(am->GetMusicByGUID(once), nullptr);
    EXPECT_TRUE(am->GetMusicByGUID(once)->isPlaying());
    engine.RunFrames(1);  // the clip ends at 0.5 s; this frame's physics step drops it
    EXPECT_EQ(am->GetMusicByGUID(once), nullptr);
    // The looping piece still plays the same clip, but it was started from the clip itself and so
    // is not found under the path.
    EXPECT_EQ(am->GetMusicByPath("half"), nullptr);
    EXPECT_EQ(Child("Music_" + once), nullptr);
    EXPECT_NE(am->GetMusicByGUID(looped), nullptr);

    // A music object destroyed from outside is dropped too.
    engine.Destroy(Child("Music_" + looped));
    engine.RunFrames(3);
    EXPECT_EQ(am->GetMusicByGUID(looped), nullptr);
    am->StopMusicByGUID(looped);  // unknown now: nothing
}

TEST_F(AudioManagerTest, BackgroundMusicContinuesOrRestarts) {
    AudioSource* bg = am->BgmAudioSource_Vorn();
    am->PlayBgMusic(nullptr);
    EXPECT_FALSE(bg->isPlaying());
    am->PlayBgMusic(song.get());
    engine.RunFor(1.0);
    // With the flag true, the same clip that is still playing keeps its position at 1.0 s; with
    // false it starts again from 0.
    am->PlayBgMusic(song.get(), true);
    EXPECT_NEAR(bg->time(), 1.0, 0.02);
    am->PlayBgMusic(song.get(), false);
    EXPECT_EQ(bg->time(), 0);
    EXPECT_TRUE(bg->isPlaying());
    // 3 s is longer than the 2 s song, so only a looping source can still be playing.
    engine.RunFor(3.0);  // loops
    EXPECT_TRUE(bg->isPlaying());

    auto other = std::make_shared<AudioClip>("other", 4);
    // The flag matters only for the same clip; a different one replaces it and starts at 0.
    am->PlayBgMusic(other.get(), true);
    EXPECT_EQ(bg->clip(), other.get());
    EXPECT_EQ(bg->time(), 0);
    am->StopBgMusic();
    am->PlayBgMusic(other.get(), true);  // stopped: plays again
    EXPECT_TRUE(bg->isPlaying());

    Resources::Register("Bgm/x", song);
    am->PlayBgMusic("Bgm/x", true, false);
    EXPECT_EQ(bg->clip(), song.get());
    am->PlayBgMusic("Bgm/missing");  // silent
    EXPECT_EQ(bg->clip(), song.get());
}

TEST_F(AudioManagerTest, StopAllKeepsOrStopsTheBackgroundMusic) {
    am->PlayBgMusic(song.get());
    // The order matters: the background music is started once, before the loop, so the pass that
    // keeps it must come before the pass that stops it.
    for (bool stopBg : {false, true}) {
        SCOPED_TRACE(stopBg);
        std::string id = *am->PlayMusic(song.get());
        Resources::Register("m", song);
        ASSERT_TRUE(am->PlayMusic("m"));
        am->PlaySoundEffect(click.get());
        auto later = std::make_shared<AudioClip>("later", 1);
        am->PlaySoundEffect(later.get(), 1, 2);
        // StopAll must take inactive children as well, unlike StopSoundEffect, which passes over
        // them.
        Child("later")->SetActive(false);
        // Music by clip, music by path, the click and the delayed effect.
        EXPECT_EQ(ChildCount(), 4);
        AudioSource* effect = Child("ui/click")->GetComponent<AudioSource>();

        am->StopAll(stopBg);
        // The source falls silent within the call; its object stays readable until the step below.
        EXPECT_FALSE(effect->isPlaying());
        EXPECT_EQ(am->GetMusicByGUID(id), nullptr);
        EXPECT_EQ(am->GetMusicByPath("m"), nullptr);
        engine.Step();
        EXPECT_EQ(ChildCount(), 0);
        EXPECT_EQ(am->BgmAudioSource_Vorn()->isPlaying(), !stopBg);
        EXPECT_TRUE(am->IsAlive());
        // 3 s outlasts the 2 s delay, so the pending start comes due after its object is gone.
        engine.RunFor(3);  // the delayed effect's task finds nothing to play
        EXPECT_EQ(ChildCount(), 0);
    }
}

TEST_F(AudioManagerTest, SoundEffectByPathFromResources) {
    auto clip = std::make_shared<AudioClip>("raw", 0.2);
    Resources::Register("Sounds/ui/tap", clip);
    am->searchPath_Vorn = "Sounds/";
    am->PlaySoundEffect_Vorn("ui/tap");
    ASSERT_NE(Child("ui/tap"), nullptr);
    // Playing by path renames the shared clip itself to the requested path, without the search
    // prefix, and the child object takes that name.
    EXPECT_EQ(clip->name, "ui/tap");
    // The last argument switches the search prefix off.
    am->PlaySoundEffect_Vorn("ui/tap", 1, 0, false);  // "ui/tap" itself is not a resource
    EXPECT_TRUE(log.Contains("Sound not found: ui/tap"));
    EXPECT_EQ(ChildCount(), 1);
}

TEST_F(AudioManagerTest, ContentFolderClipsPreferThePersistentCopy) {
    // The two theme files differ in length, so the clip's length tells which copy was loaded: 0.5
    // s from the data folder, 1.0 s from the package.
    WriteWav(root / "pkg/snd/theme.wav", 1.0);
    WriteWav(root / "data/snd/theme.wav", 0.5);
    WriteWav(root / "pkg/snd/tap.wav", 0.25);
    engine.AddRequestBackend(std::make_shared<LateFileBackend>());
    am->loadPath_Vorn = LoadPath_Vorn::StreamingAssets;
    am->searchPath_Vorn = "snd/";

    EXPECT_FALSE(am->PlayMusic("theme.wav"));  // arrives frames later
    EXPECT_FALSE(am->PlayMusic("theme.wav"));  // a second request in flight joins the first
    ASSERT_TRUE(engine.RunUntil([&] { return am->GetMusicByPath("theme.wav") != nullptr; }, 1));
    // Leaves time for a second source to turn up, in case the two requests did not share one
    // result.
    engine.RunFrames(2);
    AudioSource* src = am->GetMusicByPath("theme.wav");
    ASSERT_NE(src, nullptr);
    EXPECT_DOUBLE_EQ(src->clip()->length, 0.5);
    EXPECT_EQ(src->clip()->name, "theme.wav");
    EXPECT_EQ(ChildCount(), 1);
    ASSERT_TRUE(am->PlayMusic("theme.wav"));

    am->StopMusicByPath("theme.wav");
    // With the data copy gone, the next request must look at the folders again and fall back to
    // the package file of 1.0 s.
    stdfs::remove(root / "data/snd/theme.wav");
    am->PlayBgMusic("theme.wav");
    ASSERT_TRUE(engine.RunUntil([&] { return am->BgmAudioSource_Vorn()->isPlaying(); }, 1));
    EXPECT_DOUBLE_EQ(am->BgmAudioSource_Vorn()->clip()->length, 1.0);

    am->PlaySoundEffect_Vorn("tap.wav", 1, 0);
    ASSERT_TRUE(engine.RunUntil([&] { return Child("tap.wav") != nullptr; }, 1));
    EXPECT_TRUE(Child("tap.wav")->GetComponent<AudioSource>()->isPlaying());
}

TEST_F(AudioManagerTest, ContentFolderFailuresOnlyWarn) {
    stdfs::create_directories(root / "pkg/snd");
    // The file exists, so finding it succeeds and only decoding fails, which gives a different
    // message from a missing file.
    fs::WriteAtomic((root / "pkg/snd/junk.wav").string(), std::string("not audio at all"));
    am->loadPath_Vorn = LoadPath_Vorn::StreamingAssets;
    am->searchPath_Vorn = "snd/";
    am->PlaySoundEffect_Vorn("missing.wav");
    am->PlayMusic("junk.wav");
    am->PlayBgMusic("../../etc/passwd", true, false);
    am->PlaySoundEffect_Vorn("/abs.wav", 1, 0, false);
    engine.RunFor(0.5);
    EXPECT_EQ(ChildCount(), 0);
    EXPECT_FALSE(am->BgmAudioSource_Vorn()->isPlaying());
    // The missing file, the path that climbs out of the folder and the absolute path make three;
    // the junk file is reported as not decoded instead.
    EXPECT_EQ(log.Count("Sound not found: "), 3);
    EXPECT_TRUE(log.Contains("Sound not found: ../../etc/passwd"));
    EXPECT_TRUE(log.Contains("Sound not decoded: "));
}
