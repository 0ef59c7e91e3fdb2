/*
 * Runs a promotion from choice to close against a real video player: an entry is picked from the
 * manager's sorted list, its video plays, the end card follows and the callback gets one answer.
 * Each test fills the list with SetList, opens the canvas through Create and then drives the
 * VitialManager found on it. The list, the saved budgets and the audio volumes are shared state
 * that outlives a canvas, so their values are checked around each show. Closed canvases leave the
 * scene on the next engine step, and events need a Flush before they are read.
 */
#include "vorn/sdk/vitial_manager.h"

#include "promotion_fixture.h"
#include "vorn/common/sqlite.h"
#include "vorn/gamekit/audio_manager_vorn.h"
#include "vorn/services/host_activity.h"

using namespace vorn;

namespace {

// Keeps the callback answers of all shows of a test in order, so a missing or doubled answer shows
// up as a wrong vector. The pointer shown is valid until its canvas is closed and the engine
// stepped.
struct VitialTest : test::PromotionFixture {
    std::vector<int> results;  // callback answers, 1 true, 0 false
    VitialManager* shown = nullptr;

    // Entries with both files on disk ("castle.mp4" is the test clip); ranks as given.
    void SetList(const std::vector<std::pair<int, int>>& rankAndBudget) {
        std::vector<VitialStruct> list;
        int i = 0;
        for (auto [rank, budget] : rankAndBudget) {
            VitialStruct e;
            e.rank = rank;
            e.frequency = e.leftFrequency = budget;
            e.store_id = "com.vorn.app" + std::to_string(i);
            e.video_name = i == 0 ? "castle.mp4" : "video" + std::to_string(i) + ".mp4";
            // The double extension checks how the event name is formed: card0.jpg.png is reported
            // as card0, cut at the first dot.
            e.image_name = "card" + std::to_string(i) + ".jpg.png";
            e.video_click_url = "market://details?id=video" + std::to_string(i);
            e.image_click_url = "market://details?id=image" + std::to_string(i);
            // The exist flags are set by hand below, bypassing the download, so the files really
            // have to be there.
            CopyClip(sdk->fileDir + "/vitial/" + e.video_name);
            WritePng(sdk->fileDir + "/vitial/" + e.image_name, 40, 20);
            e.video_exist = e.image_exist = true;
            list.push_back(e);
            ++i;
        }
        // Sorting is part of the setup because the list is assigned directly and does not pass
        // through the manager's own loading.
        SortByRank(list);
        sdk->vitialList = list;
    }
    // Finds the canvas by name because CreateVitialAd hands nothing back here. The result is null
    // when no canvas was made; the callback may already have answered by then.
    VitialManager* Create(AdsType type) {
        VitialManager::CreateVitialAd(type, [this](bool ok) { results.push_back(ok ? 1 : 0); });
        GameObject* go = engine.Find("vitialCanvas(Clone)");
        return shown = go ? go->GetComponent<VitialManager>() : nullptr;
    }
    // Needs a shown canvas. The player itself may not exist yet in the first frames, hence the
    // null test before isPlaying.
    bool WaitPlaying() {
        return engine.RunUntil([&] { return shown->videoPlayer && shown->videoPlayer->isPlaying(); }, 10);
    }
    // Closes the promotion on show and lets it go.
    void Dismiss() {
        shown->Close(true);
        engine.Step();
    }
};

}  // namespace

// Entries of a higher rank number must wait as long as a lower one is eligible; among equals the
// choice is random.
TEST_F(VitialTest, OnlyTheLowestRankIsChosenEachAboutHalfOfTheTime) {
    SetList({{3, 9999}, {1, 9999}, {1, 9999}});  // sorted: the two rank-1 entries first
    int counts[3] = {};
    for (int i = 0; i < 200; ++i) {
        ASSERT_NE(Create(AdsType::INTERSTITIAL), nullptr);
        ++counts[shown->selectIndex];
        Dismiss();
    }
    EXPECT_EQ(counts[2], 0);
    // With an even chance the mean is 100 of 200 and the standard deviation about 7, so 75 lies
    // some 3.5 deviations below. The fixture seeds the generator, which keeps the outcome
    // repeatable.
    EXPECT_GT(counts[0], 75);
    EXPECT_GT(counts[1], 75);
    EXPECT_EQ(results, std::vector<int>(200, 1));
}

// Choosing an entry costs nothing; the budget drops once the video is ready. At 0 the entry is out
// of the choice even though its rank is the lowest.
TEST_F(VitialTest, BudgetsAreSpentWhenTheVideoIsPreparedAndUnlimitedOnesNever) {
    SetList({{1, 1}, {2, 9999}});
    ASSERT_NE(Create(AdsType::INTERSTITIAL), nullptr);
    EXPECT_EQ(shown->selectIndex, 0);
    EXPECT_EQ((*sdk->vitialList)[0].leftFrequency, 1);  // not before the video is prepared
    ASSERT_TRUE(WaitPlaying());
    EXPECT_EQ((*sdk->vitialList)[0].leftFrequency, 0);
    // The count is written to the preferences too, so it lasts into the next run. The default of
    // -1 tells a stored 0 from a missing key.
    EXPECT_EQ(engine.preferences().GetInt("vitialLeftFrequency0", -1), 0);
    Dismiss();
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(Create(AdsType::INTERSTITIAL), nullptr);
        EXPECT_EQ(shown->selectIndex, 1);  // the spent entry is skipped until the next refresh
        // Either outcome ends the wait, so a second video that fails to open does not stall the
        // loop.
        ASSERT_TRUE(engine.RunUntil(
            [&] { return shown->videoPlayer->isPlaying() || !shown->videoPlayer->error().empty(); }, 10));
        Dismiss();
    }
    EXPECT_EQ((*sdk->vitialList)[1].leftFrequency, 9999);
    // Getting the default back shows that the key was not written: 9999 means unlimited and is not
    // counted down.
    EXPECT_EQ(engine.preferences().GetInt("vitialLeftFrequency1", -7), -7);
}

// Follows a rewarded show through both halves, the video and the end card, and checks which events
// each step sends.
TEST_F(VitialTest, RewardedClosedFromTheEndCardReportsTheRewardInOrder) {
    SetList({{2, 9999}});
    ASSERT_NE(Create(AdsType::REWARDED), nullptr);
    ASSERT_TRUE(WaitPlaying());
    Flush();
    EXPECT_EQ(Names({"reward_ads_showed", "kelo_vitial_video_showed"}),
              (std::vector<std::string>{"reward_ads_showed", "kelo_vitial_video_showed"}));
    EXPECT_EQ(events->Find("kelo_vitial_video_showed")->params.Get("name"), "castle-rank2");
    EXPECT_EQ(events->Find("reward_ads_showed")->params.Get("ads_id"), sdk->kelo_ads_id);
    // The close button stays hidden at first and appears five seconds into the video, which the
    // 5.1 s run just passes.
    EXPECT_FALSE(shown->closeleft->gameObject()->activeSelf());
    engine.RunFor(5.1);  // the video repeats meanwhile
    EXPECT_TRUE(shown->closeleft->gameObject()->activeSelf());
    EXPECT_TRUE(shown->videoPlayer->isPlaying());

    // Drops the opening events, so the lists below hold what the click and the close add.
    events->events.clear();
    LogCapture log;
    shown->GotoStore();  // from the video: the store, then the end card
    EXPECT_TRUE(log.Contains("openApplicationMarket:market://details?id=video0"));
    EXPECT_TRUE(shown->btnClose->gameObject()->activeSelf());
    // The close button is moved under the end card and placed relative to it, so its position
    // follows the card.
    EXPECT_EQ(shown->btnClose->parent(), shown->adImage->transform());
    EXPECT_EQ(shown->btnClose->anchoredPosition, (Vector2{-60, -60}));
    EXPECT_FALSE(shown->videoPlayer->gameObject()->activeSelf());
    EXPECT_EQ(shown->adImage->color, Color::White());
    shown->OnClose();
    // The canvas goes away in this step; the search at the end relies on it.
    engine.Step();
    Flush();
    // Names filters by this set but returns events in recorded order, so the order of the wanted
    // names has no effect. ads_closed comes ahead of reward_ads_closed although it is listed after
    // it here.
    EXPECT_EQ(Names({"kelo_vitial_video_clicked", "kelo_vitial_video_closed", "kelo_vitial_image_showed",
                     "reward_ads_clicked", "kelo_vitial_image_closed", "reward_ads_closed", "ads_closed"}),
              (std::vector<std::string>{"kelo_vitial_video_clicked", "kelo_vitial_video_closed",
                                        "kelo_vitial_image_showed", "reward_ads_clicked", "kelo_vitial_image_closed",
                                        "ads_closed", "reward_ads_closed"}));
    EXPECT_EQ(events->Find("kelo_vitial_image_closed")->params.Get("name"), "card0-rank2");
    EXPECT_EQ(events->Find("ads_closed")->params.Get("ad_rewarded"), "yes");
    EXPECT_EQ(results, std::vector<int>{1});
    EXPECT_EQ(engine.Find("vitialCanvas(Clone)"), nullptr);
}

// GotoStore acts by state: during the video it opens the video link and goes to the end card, on
// the end card it opens the image link and closes the promotion. No OnClose call is needed for the
// callback to answer.
TEST_F(VitialTest, StoreClickOnTheEndCardOpensTheImageLinkAndCloses) {
    SetList({{1, 9999}});
    ASSERT_NE(Create(AdsType::INTERSTITIAL), nullptr);
    ASSERT_TRUE(WaitPlaying());
    shown->GotoStore();
    events->events.clear();
    LogCapture log;
    shown->GotoStore();
    engine.Step();
    Flush();
    EXPECT_TRUE(log.Contains("openApplicationMarket:market://details?id=image0"));
    // (The event builder sends a derived event just before the event it comes from.)
    EXPECT_EQ(Names(), (std::vector<std::string>{"back_to_game_after_ads_out_app", "kelo_vitial_image_clicked",
                                                 "ads_closed", "interstitial_ads_closed"}));
    EXPECT_EQ(results, std::vector<int>{1});
}

// The stored audioToggle decides what closing does: on brings both volumes back to 1, off leaves
// them at 0.
TEST_F(VitialTest, SoundIsMutedWhileTheVideoPlaysAndRestoredOnlyWithAudioToggleOn) {
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "audioToggle on" : "audioToggle off");
        SQLiteExtension::SQLite::Instance().SetValue("mainapp", "audioToggle", on);
        AudioManager_Vorn* audio = AudioManager_Vorn::Instance_Vorn();
        audio->set_volume_Vorn(1);
        audio->set_bgMusicVolume(1);
        SetList({{1, 9999}});
        ASSERT_NE(Create(AdsType::INTERSTITIAL), nullptr);
        EXPECT_EQ(audio->volume_Vorn(), 1);  // not before the video plays
        ASSERT_TRUE(WaitPlaying());
        EXPECT_EQ(audio->volume_Vorn(), 0);
        EXPECT_EQ(audio->bgMusicVolume(), 0);
        shown->GotoStore();
        shown->OnClose();
        // Read before the step, so the volumes must be back when OnClose returns, not when the
        // canvas is destroyed.
        EXPECT_EQ(audio->volume_Vorn(), on ? 1 : 0);
        EXPECT_EQ(audio->bgMusicVolume(), on ? 1 : 0);
        // Removes the canvas before the second pass looks for its own by name.
        engine.Step();
    }
}

// A player that cannot open the file must not trap the user: the end card takes over by itself,
// and closing it still answers the callback with true.
TEST_F(VitialTest, AVideoThatCannotBePreparedLeavesTheEndCardClosable) {
    SetList({{1, 5}});
    // Has to follow SetList, which would otherwise copy the good clip over it.
    std::ofstream(sdk->fileDir + "/vitial/castle.mp4", std::ios::binary) << "not a video";
    AudioManager_Vorn::Instance_Vorn()->set_volume_Vorn(1);
    ASSERT_NE(Create(AdsType::REWARDED), nullptr);
    ASSERT_TRUE(engine.RunUntil([&] { return shown->btnClose->gameObject()->activeSelf(); }, 10));
    EXPECT_FALSE(shown->videoPlayer->gameObject()->activeSelf());
    EXPECT_EQ(shown->adImage->color, Color::White());
    EXPECT_EQ((*sdk->vitialList)[0].leftFrequency, 5);  // nothing was shown of the budget's kind
    // Muting is tied to playback, so a video that does not start leaves the volume alone.
    EXPECT_EQ(AudioManager_Vorn::Instance_Vorn()->volume_Vorn(), 1);
    shown->OnClose();
    engine.Step();
    Flush();
    EXPECT_EQ(Names({"reward_ads_showed", "kelo_vitial_video_showed", "kelo_vitial_image_showed",
                     "kelo_vitial_image_closed", "reward_ads_closed"}),
              (std::vector<std::string>{"reward_ads_showed", "kelo_vitial_video_showed", "kelo_vitial_image_showed",
                                        "kelo_vitial_image_closed", "reward_ads_closed"}));
    EXPECT_EQ(results, std::vector<int>{1});
}

// A list is present but its one entry has no budget left. The user gets an alert, a failure event
// is sent and the callback gets false.
TEST_F(VitialTest, NothingEligibleShowsTheAlertInTheUsersLanguageAndFails) {
    engine.app().platform = RuntimePlatform::Android;
    auto& host = static_cast<DesktopHostActivity&>(*CurrentHostActivity(engine));
    for (const char* language : {"English", "ChineseTraditional"}) {
        engine.app().systemLanguage = language;
        SetList({{1, 0}});  // budget spent
        events->events.clear();
        // The canvas exists for the rest of this frame and is gone after the step, so a non-null
        // result does not mean that something is on show.
        EXPECT_NE(Create(AdsType::INTERSTITIAL), nullptr);
        engine.Step();
        Flush();
        ASSERT_FALSE(host.calls().empty());
        // Compares the last call the host recorded, because its call list keeps growing over both
        // languages.
        EXPECT_EQ(host.calls().back(), std::string("popAlertDialog(") +
                                           (language[0] == 'E' ? "Ad failed to load, please try again later."
                                                               : "广告加载失败，请稍后再试。") +
                                           ")");
        ASSERT_NE(events->Find("interstitial_ads_show_failed"), nullptr);
        EXPECT_EQ(events->Find("interstitial_ads_show_failed")->params.Get("failed_reason", "none"), "");
        EXPECT_EQ(engine.Find("vitialCanvas(Clone)"), nullptr);
    }
    EXPECT_EQ(results, (std::vector<int>{0, 0}));
}

// Unlike a spent list, a missing one makes no canvas at all, so Create gives null. The callback
// still answers false for each type.
TEST_F(VitialTest, WithoutAListTheShowFailsAsNotLoaded) {
    for (AdsType type : {AdsType::REWARDED, AdsType::INTERSTITIAL, AdsType::BANNER}) {
        events->events.clear();
        EXPECT_EQ(Create(type), nullptr);
        Flush();
        const char* name = type == AdsType::REWARDED ? "reward_ads_show_failed" : "interstitial_ads_show_failed";
        // A banner request sends neither of the two failure events, though its callback is
        // answered like the others.
        if (type == AdsType::BANNER) {
            EXPECT_EQ(events->Count("reward_ads_show_failed") + events->Count("interstitial_ads_show_failed"), 0);
        } else {
            ASSERT_NE(events->Find(name), nullptr);
            EXPECT_EQ(events->Find(name)->params.Get("ads_id"), sdk->kelo_ads_id);
        }
    }
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0}));
}

// The canvas is instantiated directly, with no promotion chosen, and the scale must be set when
// Instantiate returns. Width over height is about 0.56, 1.78 and 2.22 for the three cases, so the
// scale does not simply grow with the ratio.
TEST_F(VitialTest, ScreenFitScalesTheVideoByTheScreensShape) {
    struct Case {
        int w, h;
        float scale;
    };
    for (Case c : {Case{1080, 1920, 1.35f}, Case{1920, 1080, 1.1f}, Case{2400, 1080, 1.3f}}) {
        // The screen size has to be set before the canvas is made, because the test does not step
        // the engine afterwards.
        engine.app().screenWidth = c.w;
        engine.app().screenHeight = c.h;
        GameObject* go = engine.Instantiate("vitialCanvas");
        EXPECT_FLOAT_EQ(go->GetComponent<VitialManager>()->videoImage->transform()->localScale().x, c.scale)
            << c.w << "x" << c.h;
        engine.DestroyImmediate(go);
    }
}

// On this platform the end card comes without a click. 4.9 s is just before the change and the
// further 0.2 s carries the clock to 5.1, past it.
TEST_F(VitialTest, OnIosTheStoreOverlayFollowsFiveSecondsIntoTheVideo) {
    engine.app().platform = RuntimePlatform::IPhonePlayer;
    SetList({{1, 9999}});
    (*sdk->vitialList)[0].pre_order = "0";
    ASSERT_NE(Create(AdsType::INTERSTITIAL), nullptr);
    ASSERT_TRUE(WaitPlaying());
    LogCapture log;
    engine.RunFor(4.9);
    EXPECT_FALSE(shown->btnClose->gameObject()->activeSelf());
    engine.RunFor(0.2);
    EXPECT_TRUE(shown->closeleft->gameObject()->activeSelf());
    EXPECT_TRUE(shown->btnClose->gameObject()->activeSelf());                       // the end card, by itself
    EXPECT_TRUE(log.Contains("openApplicationMarket:market://details?id=video0"));  // the app overlay's log line
    engine.RunFor(1.0);
    // One more second shows that the end card stays up and does not give way to the video again.
    EXPECT_TRUE(shown->btnClose->gameObject()->activeSelf());
}
