#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/bundle_fixture.h"
#include "support/temp_dir.h"
#include "vorn/assets/asset_bundle_manager_vorn.h"
#include "vorn/common/util_vorn.h"
#include "vorn/core/log.h"
#include "vorn/gamekit/audio_manager_vorn.h"

using namespace vorn;
using vorn::test::PackWriter;
using vorn::test::TempDir;

namespace {

// The bytes of a silent mono 16-bit WAV file of the given length.
std::vector<uint8_t> SilentWav(double seconds, uint32_t rate = 8000) {
    const uint32_t frames = static_cast<uint32_t>(seconds * rate + 0.5);
    const uint32_t dataSize = frames * 2;
    std::vector<uint8_t> out;
    auto text = [&](const char* s) { out.insert(out.end(), s, s + 4); };
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    text("RIFF");
    u32(36 + dataSize);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(rate * 2);  // bytes per second
    u16(2);         // bytes per frame
    u16(16);        // bits per sample
    text("data");
    u32(dataSize);
    out.resize(out.size() + dataSize, 0);
    return out;
}

using Clips = std::vector<std::pair<std::string, double>>;  // clip name, length in seconds

struct UtilSoundTest : ::testing::Test {
    TempDir packaged, data;  // outlive the engine
    Engine engine;
    LogCapture log;
    AudioManager_Vorn* am = nullptr;
    std::map<std::string, PackWriter> packs;  // by root + pack folder

    void SetUp() override {
        Log::SetConsoleEnabled(false);
        engine.app().streamingAssetsPath = packaged.path();
        engine.app().persistentDataPath = data.path();
        engine.app().temporaryCachePath = data.path();
        am = AudioManager_Vorn::Instance();
    }
    AssetBundleManager_Vorn* Bundles() const { return AssetBundleManager_Vorn::Instance(); }

    // Writes bundle file `url` ("pack/file.bndl") below `root` with silent clips,
    // and the pack's manifest. As in the shipped packs, a sound bundle depends on
    // the pack's "comm.bndl", so the first load of a run takes a frame.
    void WriteSounds(const std::string& url, const Clips& clips, const std::string& root = "") {
        const std::string folder = root.empty() ? packaged.path() : root;
        const size_t slash = url.find('/');
        const std::string pack = url.substr(0, slash), file = url.substr(slash + 1);
        PackWriter& p = packs.try_emplace(folder + "|" + pack, PackWriter{folder, pack, {}}).first->second;
        AssetBundleWriter w;
        for (const auto& [name, length] : clips) w.AddAudioClip(name, SilentWav(length));
        if (file != "comm.bndl" && !p.deps.count("comm.bndl")) p.Bundle("comm.bndl");
        p.Bundle(file, file == "comm.bndl" ? std::vector<std::string>{} : std::vector<std::string>{"comm.bndl"}, w);
        p.Manifest();
    }
    // The clip as the bundle manager holds it (null when the bundle is not loaded).
    AudioClip* HeldClip(const std::string& url, const std::string& name) const {
        AssetBundle* b = Bundles()->GetAssetBundle(url);
        return b ? b->LoadAsset<AudioClip>(name) : nullptr;
    }
    std::vector<AudioSource*> Effects(const std::string& name) const {
        std::vector<AudioSource*> out;
        for (Transform* t : am->transform()->children())
            if (t->gameObject()->name() == name) out.push_back(t->gameObject()->GetComponent<AudioSource>());
        return out;
    }
    // Runs frames until `n` effects named `name` exist (at most half a game second).
    bool AwaitEffects(const std::string& name, size_t n) {
        return engine.RunUntil([&] { return Effects(name).size() >= n; }, 0.5);
    }
};

const char* const kComm = "mainapp/mainapp_comm.bndl";

}  // namespace

TEST_F(UtilSoundTest, PlaySoundGoesThroughTheClipCache) {
    WriteSounds(kComm, {{"pop", 1.0}});
    // Two requests before the bundle has arrived: both play once it does.
    Util_Vorn::PlaySound(kComm, "pop", 0.5f, 0.25f);
    ASSERT_TRUE(Effects("pop").empty());  // the bundle is still on its way
    Util_Vorn::PlaySound(kComm, "pop");
    ASSERT_TRUE(AwaitEffects("pop", 2));
    auto played = Effects("pop");
    ASSERT_EQ(played.size(), 2u);
    // The bundle manager answers the newest request first, so tell them apart by volume.
    if (played[0]->volume() != 0.5f) std::swap(played[0], played[1]);
    EXPECT_FLOAT_EQ(played[0]->volume(), 0.5f);
    EXPECT_FLOAT_EQ(played[1]->volume(), 1.0f);
    EXPECT_FALSE(played[0]->isPlaying());  // delayed by 0.25 s
    EXPECT_TRUE(played[1]->isPlaying());
    engine.RunFor(0.3);
    EXPECT_TRUE(played[0]->isPlaying());
    AudioClip* first = HeldClip(kComm, "pop");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(played[0]->clip(), first);
    EXPECT_EQ(played[1]->clip(), first);
    ASSERT_EQ(Util_Vorn::audioTab_Vorn().count("mainapp/mainapp_comm.bndlpop"), 1u);
    EXPECT_EQ(Util_Vorn::audioTab_Vorn()["mainapp/mainapp_comm.bndlpop"].get(), first);

    // The bundle is released without destroying what was taken from it (someone
    // still holds the clip) and a newer copy with another "pop" lands in the
    // persistent folder: the cached clip still plays, at once.
    std::shared_ptr<AudioClip> keep = Bundles()->GetAssetBundle(kComm)->LoadAssetShared<AudioClip>("pop");
    Bundles()->GetAssetBundle(kComm)->Unload(false);
    Bundles()->DisposeAsset(kComm);
    WriteSounds(kComm, {{"pop", 2.0}}, data.path());
    Util_Vorn::PlaySound(kComm, "pop");
    ASSERT_EQ(Effects("pop").size(), 3u);
    EXPECT_EQ(Effects("pop").back()->clip(), first);

    // Once that clip is freed, the next request loads it again from the newer bundle.
    keep.reset();
    EXPECT_FALSE(Util_Vorn::audioTab_Vorn()["mainapp/mainapp_comm.bndlpop"]);
    Util_Vorn::PlaySound(kComm, "pop");
    ASSERT_TRUE(engine.RunUntil([&] { return HeldClip(kComm, "pop") && Effects("pop").back()->clip(); }, 0.5));
    AudioClip* second = HeldClip(kComm, "pop");
    EXPECT_DOUBLE_EQ(second->length, 2.0);
    EXPECT_EQ(Effects("pop").back()->clip(), second);
    EXPECT_EQ(Util_Vorn::audioTab_Vorn()["mainapp/mainapp_comm.bndlpop"].get(), second);

    // Disposing the bundle destroys its clips: the cache entry empties and the clip reloads.
    Bundles()->DisposeAsset(kComm);
    EXPECT_FALSE(Util_Vorn::audioTab_Vorn()["mainapp/mainapp_comm.bndlpop"]);
    const size_t before = am->transform()->childCount();
    Util_Vorn::PlaySound(kComm, "pop");
    ASSERT_TRUE(engine.RunUntil([&] { return HeldClip(kComm, "pop") != nullptr; }, 0.5));
    EXPECT_EQ(Util_Vorn::audioTab_Vorn()["mainapp/mainapp_comm.bndlpop"].get(), HeldClip(kComm, "pop"));
    EXPECT_EQ(static_cast<size_t>(am->transform()->childCount()), before + 1);
}

TEST_F(UtilSoundTest, LevelBundlesAndMissingClips) {
    WriteSounds("level3/mainapp_level3_sound.bndl", {{"drum", 1.0}});
    WriteSounds(kComm, {{"bell", 1.0}});
    WriteSounds("mainapp/mainapp_bgm.bndl", {{"other", 1.0}});
    Util_Vorn::PlaySoundName("drum", 3);
    Util_Vorn::PlaySoundName("bell");
    ASSERT_TRUE(AwaitEffects("drum", 1));
    ASSERT_TRUE(AwaitEffects("bell", 1));
    EXPECT_EQ(Effects("drum")[0]->clip(), HeldClip("level3/mainapp_level3_sound.bndl", "drum"));
    EXPECT_EQ(Effects("bell")[0]->clip(), HeldClip(kComm, "bell"));

    Util_Vorn::PlaySoundName("drum");  // not in the common bundle
    Util_Vorn::PlayBGM("theme");       // not in the music bundle
    engine.RunFrames(3);
    EXPECT_TRUE(log.Contains("音效不存在mainapp/mainapp_comm.bndl   drum"));
    EXPECT_TRUE(log.Contains("BGM不存在mainapp/mainapp_bgm.bndl   theme"));
    EXPECT_EQ(Effects("drum").size(), 1u);
    EXPECT_EQ(am->BgmAudioSource_Vorn()->clip(), nullptr);

    // A level without a sound bundle: nothing plays and no clip is reported missing.
    Util_Vorn::PlaySoundName("drum", 7);
    engine.RunFrames(3);
    EXPECT_EQ(Effects("drum").size(), 1u);
    EXPECT_FALSE(log.Contains("音效不存在level7"));

    Util_Vorn::soundBundleUrl_Vorn() = "custom/comm.bndl";
    WriteSounds("custom/comm.bndl", {{"drum", 1.0}});
    Util_Vorn::PlaySoundName("drum", 0);
    ASSERT_TRUE(AwaitEffects("drum", 2));
    EXPECT_EQ(Effects("drum").back()->clip(), HeldClip("custom/comm.bndl", "drum"));
}

TEST_F(UtilSoundTest, MusicAlwaysLoopsAndReportsItsId) {
    WriteSounds("level2/mainapp_level2_sound.bndl", {{"rain", 0.5}});
    std::string id;
    Util_Vorn::PlayMusic(
        "rain", [&](const std::string& s) { id = s; }, 2, 0.3f, false);
    ASSERT_TRUE(engine.RunUntil([&] { return !id.empty(); }, 0.5));
    AudioSource* src = am->GetMusicByGUID(id);
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(src->clip(), HeldClip("level2/mainapp_level2_sound.bndl", "rain"));
    EXPECT_TRUE(src->loop());
    EXPECT_FLOAT_EQ(src->volume(), 0.3f);
    Util_Vorn::PlayMusic("rain", nullptr, 2);  // no callback: still plays
    engine.RunFor(2);
    EXPECT_EQ(am->GetMusicByGUID(id), src);
    EXPECT_TRUE(src->isPlaying());  // looped past its 0.5 s
    EXPECT_EQ(am->transform()->childCount(), 2);
}

TEST_F(UtilSoundTest, BackgroundMusicContinuesTheSameClip) {
    WriteSounds("mainapp/mainapp_bgm.bndl", {{"theme", 10}});
    Util_Vorn::PlayBGM("theme");
    AudioSource* bg = am->BgmAudioSource_Vorn();
    ASSERT_TRUE(engine.RunUntil([&] { return bg->clip() != nullptr; }, 0.5));
    EXPECT_EQ(bg->clip(), HeldClip("mainapp/mainapp_bgm.bndl", "theme"));
    EXPECT_DOUBLE_EQ(bg->clip()->length, 10.0);
    const double start = bg->time();
    engine.RunFor(1);
    Util_Vorn::PlayBGM("theme");
    EXPECT_NEAR(bg->time() - start, 1.0, 0.02);
}

TEST_F(UtilSoundTest, RandomVoicesComeFromTheirLists) {
    const auto& vo = Util_Vorn::randomVO_Vorn();
    ASSERT_EQ(vo.size(), 25u);
    EXPECT_EQ(vo.front(), "Amazing");
    EXPECT_EQ(vo[12], "It\xE2\x80\x99s so cute");
    EXPECT_EQ(vo.back(), "Yummy");
    Clips clips;
    for (const std::string& n : vo) clips.push_back({n, 1.0});
    for (int i = 1; i <= 3; ++i) clips.push_back({"loading_" + std::to_string(i), 1.0});
    WriteSounds(kComm, clips);

    for (int i = 0; i < 60; ++i) {
        Util_Vorn::PlayRandomVO();
        Util_Vorn::PlayRandomLoading();
    }
    ASSERT_TRUE(engine.RunUntil([&] { return am->transform()->childCount() >= 120; }, 0.5));
    EXPECT_EQ(am->transform()->childCount(), 120);
    std::set<std::string> names;
    for (Transform* t : am->transform()->children()) names.insert(t->gameObject()->name());
    int loading = 0;
    for (const std::string& n : names) {
        if (n.rfind("loading_", 0) == 0) {
            ++loading;
            EXPECT_TRUE(n == "loading_1" || n == "loading_2" || n == "loading_3") << n;
        } else {
            EXPECT_NE(std::find(vo.begin(), vo.end(), n), vo.end()) << n;
        }
    }
    EXPECT_EQ(loading, 3);  // 60 draws of three values
    EXPECT_GT(names.size() - loading, 10u);
    EXPECT_FALSE(log.Contains("音效不存在"));
}
