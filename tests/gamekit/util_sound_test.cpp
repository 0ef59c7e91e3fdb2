#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "assets/asset_bundle_manager_vorn.h"
#include "common/util_vorn.h"
#include "gamekit/audio_manager_vorn.h"
#include "platform/core/log.h"

using namespace vorn;

namespace {

struct UtilSoundTest : ::testing::Test {
    Engine engine;
    LogCapture log;
    AudioManager_Vorn* am = nullptr;

    void SetUp() override {
        Log::SetConsoleEnabled(false);
        am = AudioManager_Vorn::Instance();
    }
    // Puts a clip into the bundle of that URL (the bundle manager keeps it).
    std::shared_ptr<AudioClip> Add(const std::string& url, const std::string& name, double length = 1.0) {
        auto clip = std::make_shared<AudioClip>(name, length);
        AssetBundleManager_Vorn::Instance()->LoadAsset(url, [&](AssetBundle* b) { b->AddAsset(name, clip); });
        return clip;
    }
    std::vector<AudioSource*> Effects(const std::string& name) const {
        std::vector<AudioSource*> out;
        for (Transform* t : am->transform()->children())
            if (t->gameObject()->name() == name) out.push_back(t->gameObject()->GetComponent<AudioSource>());
        return out;
    }
};

}  // namespace

TEST_F(UtilSoundTest, PlaySoundGoesThroughTheClipCache) {
    auto first = Add("mainapp/mainapp_comm.bndl", "pop");
    Util_Vorn::PlaySound("mainapp/mainapp_comm.bndl", "pop", 0.5f, 0.25f);
    Util_Vorn::PlaySound("mainapp/mainapp_comm.bndl", "pop");
    auto played = Effects("pop");
    ASSERT_EQ(played.size(), 2u);  // both calls play
    EXPECT_FLOAT_EQ(played[0]->volume(), 0.5f);
    EXPECT_FALSE(played[0]->isPlaying());  // delayed by 0.25 s
    EXPECT_TRUE(played[1]->isPlaying());
    engine.RunFrames(15);
    EXPECT_TRUE(played[0]->isPlaying());
    ASSERT_EQ(Util_Vorn::audioTab_Vorn().count("mainapp/mainapp_comm.bndlpop"), 1u);

    // The cached clip keeps playing even when the bundle now holds another of that name.
    auto second = Add("mainapp/mainapp_comm.bndl", "pop");
    Util_Vorn::PlaySound("mainapp/mainapp_comm.bndl", "pop");
    EXPECT_EQ(Effects("pop").back()->clip(), first.get());

    // A cached clip that has been freed (its bundle no longer holds it) is loaded again.
    first.reset();
    Util_Vorn::PlaySound("mainapp/mainapp_comm.bndl", "pop");
    EXPECT_EQ(Effects("pop").back()->clip(), second.get());
    EXPECT_EQ(Util_Vorn::audioTab_Vorn()["mainapp/mainapp_comm.bndlpop"].get(), second.get());
}

TEST_F(UtilSoundTest, LevelBundlesAndMissingClips) {
    Add("level3/mainapp_level3_sound.bndl", "drum");
    Add("mainapp/mainapp_comm.bndl", "bell");
    Util_Vorn::PlaySoundName("drum", 3);
    Util_Vorn::PlaySoundName("bell");
    EXPECT_EQ(Effects("drum").size(), 1u);
    EXPECT_EQ(Effects("bell").size(), 1u);

    Util_Vorn::PlaySoundName("drum");  // not in the common bundle
    Util_Vorn::PlayBGM("theme");
    EXPECT_TRUE(log.Contains("音效不存在mainapp/mainapp_comm.bndl   drum"));
    EXPECT_TRUE(log.Contains("BGM不存在mainapp/mainapp_bgm.bndl   theme"));
    EXPECT_EQ(Effects("drum").size(), 1u);

    Util_Vorn::soundBundleUrl_Vorn() = "custom/comm.bndl";
    Add("custom/comm.bndl", "drum");
    Util_Vorn::PlaySoundName("drum", 0);
    EXPECT_EQ(Effects("drum").size(), 2u);
}

TEST_F(UtilSoundTest, MusicAlwaysLoopsAndReportsItsId) {
    Add("level2/mainapp_level2_sound.bndl", "rain", 0.5);
    std::string id;
    Util_Vorn::PlayMusic("rain", [&](const std::string& s) { id = s; }, 2, 0.3f, false);
    ASSERT_FALSE(id.empty());
    AudioSource* src = am->GetMusicByGUID(id);
    ASSERT_NE(src, nullptr);
    EXPECT_TRUE(src->loop());
    EXPECT_FLOAT_EQ(src->volume(), 0.3f);
    Util_Vorn::PlayMusic("rain", nullptr, 2);  // no callback: still plays
    engine.RunFor(2);
    EXPECT_EQ(am->GetMusicByGUID(id), src);
    EXPECT_EQ(am->transform()->childCount(), 2);
}

TEST_F(UtilSoundTest, BackgroundMusicContinuesTheSameClip) {
    auto theme = Add("mainapp/mainapp_bgm.bndl", "theme", 10);
    Util_Vorn::PlayBGM("theme");
    AudioSource* bg = am->BgmAudioSource_Vorn();
    EXPECT_EQ(bg->clip(), theme.get());
    engine.RunFor(1);
    Util_Vorn::PlayBGM("theme");
    EXPECT_NEAR(bg->time(), 1.0, 0.02);
}

TEST_F(UtilSoundTest, RandomVoicesComeFromTheirLists) {
    const auto& vo = Util_Vorn::randomVO_Vorn();
    ASSERT_EQ(vo.size(), 25u);
    EXPECT_EQ(vo.front(), "Amazing");
    EXPECT_EQ(vo[12], "It\xE2\x80\x99s so cute");
    EXPECT_EQ(vo.back(), "Yummy");
    for (const std::string& n : vo) Add("mainapp/mainapp_comm.bndl", n);
    for (int i = 1; i <= 3; ++i) Add("mainapp/mainapp_comm.bndl", "loading_" + std::to_string(i));

    std::set<std::string> names;
    for (int i = 0; i < 60; ++i) {
        Util_Vorn::PlayRandomVO();
        Util_Vorn::PlayRandomLoading();
    }
    for (Transform* t : am->transform()->children()) names.insert(t->gameObject()->name());
    EXPECT_EQ(am->transform()->childCount(), 120);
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
