/*
 * Drives a scrolling promotion banner through its life: creation, choice of an entry, timed
 * rotation, click and removal. The tests fill the SDK's list before they create the banner,
 * because the first choice falls in the first engine step. Later choices come 15 seconds apart and
 * take the lowest rank that still has budget and both pictures. Spent budgets go to the
 * preferences under a key ending in the entry's index. Events are read after Flush().
 */
#include "vorn/sdk/banner_manager.h"

#include "promotion_fixture.h"
#include "vorn/ui/button.h"

using namespace vorn;

namespace {

struct BannerTest : test::PromotionFixture {
    // Entries with both pictures on disk, as the asset download leaves them.
    void SetList(const std::vector<std::pair<int, int>>& rankAndBudget) {
        std::vector<ScrollingBannerStruct> list;
        int i = 0;
        for (auto [rank, budget] : rankAndBudget) {
            ScrollingBannerStruct e;
            e.rank = rank;
            // Total and remaining budget start equal, so an entry begins unspent. The tests pass
            // 9999 for an entry whose budget is never used up.
            e.frequency = e.leftFrequency = budget;
            e.app_name = "App " + std::to_string(i);
            e.icon_name = "icon" + std::to_string(i) + ".png";
            // The event name is built from this: "strip0.banner.png" with rank 1 is reported as
            // "strip0-rank1", without the ".banner.png" ending.
            e.gif_name = "strip" + std::to_string(i) + ".banner.png";
            e.gif_click_url = "https://apps.example/app" + std::to_string(i);
            WritePng(sdk->fileDir + "/scrollingBanner/" + e.icon_name);
            WritePng(sdk->fileDir + "/scrollingBanner/" + e.gif_name, 32, 8);
            e.icon_exist = e.gif_exist = true;
            list.push_back(e);
            ++i;
        }
        // Assigning also gives the optional a value, which tells these tests apart from the case
        // where no list exists.
        sdk->scrollingBannerList = list;
    }
    BannerManager* Create() {
        GameObject* go = engine.Instantiate("ScrollingBanner");
        return go ? go->GetComponent<BannerManager>() : nullptr;
    }
};

}  // namespace

TEST_F(BannerTest, CreationWithDataShowsTheFaceAndReportsTheBannerShown) {
    SetList({{1, 9999}});
    BannerManager* b = Create();
    ASSERT_NE(b, nullptr);
    engine.Step();
    EXPECT_EQ(b->gameObject()->name(), "[Banner]");
    EXPECT_EQ(b->ads_id, "CUSTOM_ICON_BANNER-VORN001GP");
    EXPECT_FALSE(b->transform()->Find("ios")->gameObject()->activeSelf());
    EXPECT_TRUE(b->transform()->Find("gp")->gameObject()->activeSelf());
    ASSERT_TRUE(b->icon && b->gif && b->text);
    EXPECT_EQ(b->text->text, "App 0");
    ASSERT_TRUE(b->gif->sprite);
    // Repeat lets the strip's texture coordinates run past its edge, so it can scroll without a
    // gap; Clamp keeps the icon's opposite edges from bleeding into each other.
    EXPECT_EQ(b->gif->sprite->texture()->wrapMode, TextureWrapMode::Repeat);
    EXPECT_EQ(b->icon->sprite->texture()->wrapMode, TextureWrapMode::Clamp);
    Flush();
    const auto* shown = events->Find("banner_ads_showed");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->params.Get("ads_id"), "CUSTOM_ICON_BANNER-VORN001GP");
    const auto* gif = events->Find("kelo_banner_gif_showed");
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(gif->params.Get("name"), "strip0-rank1");
    // Two ids are in play: the banner event carries the banner's own ads_id, the gif event the
    // SDK's id for scrolling banners.
    EXPECT_EQ(gif->params.Get("ads_id"), sdk->kelo_ads_id_scrollingbanner);
}

TEST_F(BannerTest, WithoutAListOrWithAnEmptyOneTheBannerReportsAndRemovesItself) {
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty list" : "no list");
        // The recorder outlives one pass, so events of the first pass would otherwise satisfy the
        // checks of the second.
        events->events.clear();
        if (empty) sdk->scrollingBannerList.emplace();
        // A Ref turns false once the object is destroyed, where a raw pointer would dangle after
        // the step.
        Ref<BannerManager> b = Create();
        ASSERT_TRUE(b);
        engine.Step();
        EXPECT_FALSE(b);
        Flush();
        const auto* failed = events->Find("banner_ads_show_failed");
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->params.Get("failed_reason"), "Data is null.");
        EXPECT_EQ(events->Count("banner_ads_showed"), 0);
    }
}

TEST_F(BannerTest, OnlyTheLowestRankIsChosenEachAboutHalfOfTheTime) {
    SetList({{2, 9999}, {2, 9999}, {5, 9999}});
    BannerManager* b = Create();
    engine.Step();
    int counts[3] = {};
    // With an even chance, 2000 draws give about 1000 per entry with a standard deviation near 22,
    // so a bound of 900 lies more than four deviations away and chance failures are very rare.
    for (int i = 0; i < 2000; ++i) {
        b->ShowScrollingBanner();
        ++counts[BannerManager::nowIndex()];
    }
    EXPECT_EQ(counts[2], 0);
    EXPECT_GT(counts[0], 900);
    EXPECT_GT(counts[1], 900);
    // Unlimited budgets are never spent, so nothing was stored for them.
    EXPECT_EQ((*sdk->scrollingBannerList)[0].leftFrequency, 9999);
    // The default -7 can't be a stored budget, so getting it back proves that the key was never
    // written.
    EXPECT_EQ(engine.preferences().GetInt("scrollingBannerLeftFrequency0", -7), -7);
}

TEST_F(BannerTest, SpentBudgetsAreSkippedUntilOnlyTheNextRankIsLeft) {
    // Rank 2 has 2 + 1 = 3 shows in total, so the fourth choice has to fall to rank 5.
    SetList({{2, 2}, {2, 1}, {5, 9999}});
    BannerManager* b = Create();
    engine.Step();  // the first choice
    std::vector<int> shown{BannerManager::nowIndex()};
    for (int i = 0; i < 3; ++i) {
        engine.RunFor(15.0);
        shown.push_back(BannerManager::nowIndex());
    }
    std::vector<int> firstThree(shown.begin(), shown.begin() + 3);
    // The order within a rank is random; sorting leaves only how often each entry was shown.
    std::sort(firstThree.begin(), firstThree.end());
    EXPECT_EQ(firstThree, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(shown[3], 2);
    EXPECT_EQ(engine.preferences().GetInt("scrollingBannerLeftFrequency0", -1), 0);
    EXPECT_EQ(engine.preferences().GetInt("scrollingBannerLeftFrequency1", -1), 0);
    EXPECT_EQ((*sdk->scrollingBannerList)[2].leftFrequency, 9999);
    (void)b;
}

TEST_F(BannerTest, EntriesWithoutBothPicturesWaitForALaterTick) {
    SetList({{1, 9999}, {3, 9999}});
    (*sdk->scrollingBannerList)[0].gif_exist = false;  // still downloading
    (*sdk->scrollingBannerList)[1].icon_exist = false;
    BannerManager* b = Create();
    // Neither entry is complete, so this tick shows nothing, yet the rotation goes on.
    engine.Step();
    EXPECT_FALSE(b->gif->sprite);
    (*sdk->scrollingBannerList)[0].gif_exist = true;
    engine.RunFor(15.0);
    EXPECT_EQ(b->text->text, "App 0");
}

TEST_F(BannerTest, ClickReportsBothEventsInOrderAndListenersAreReplacedAtEachShow) {
    SetList({{1, 9999}, {1, 9999}});
    BannerManager* b = Create();
    engine.Step();
    // One show in the step above, then one at 15 and one at 30 seconds.
    engine.RunFor(31.0);  // three shows
    auto* button = b->transform()->Find("gp")->gameObject()->GetComponent<Button>();
    // If old listeners stayed, one tap after three shows would report three clicks.
    EXPECT_EQ(button->onClick.Count(), 1u);
    // Both entries share a rank, so the one on screen has to be looked up.
    const auto& e = (*sdk->scrollingBannerList)[static_cast<size_t>(BannerManager::nowIndex())];
    Flush();
    events->events.clear();
    LogCapture log;
    button->onClick.Invoke();
    Flush();
    EXPECT_EQ(Names(), (std::vector<std::string>{"banner_ads_clicked", "kelo_banner_gif_clicked"}));
    EXPECT_EQ(events->events[0].params.Get("ads_id"), "CUSTOM_ICON_BANNER-VORN001GP");
    EXPECT_EQ(events->events[1].params.Get("name"), PromotionEventName(e.gif_name, e.rank));
    EXPECT_TRUE(log.Contains("openApplicationMarket:" + e.gif_click_url));
}

TEST_F(BannerTest, DisablingStopsTheRotationAndShowStartsItAgain) {
    SetList({{1, 9999}});
    BannerManager* b = Create();
    engine.Step();
    b->gameObject()->SetActive(false);
    b->gameObject()->SetActive(true);  // enabling does not restart it
    // A running rotation would have added two shows in this time; the count stays at 1.
    engine.RunFor(31.0);
    Flush();
    EXPECT_EQ(events->Count("kelo_banner_gif_showed"), 1);
    b->Show();
    // Show() displays the banner at once and again after 15 seconds, which makes 1 + 2 = 3.
    engine.RunFor(16.0);
    Flush();
    EXPECT_EQ(events->Count("kelo_banner_gif_showed"), 3);
}
