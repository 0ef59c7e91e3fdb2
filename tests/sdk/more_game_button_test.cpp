/*
 * Exercises the button that advertises other games by rotating through their icons. Showing it
 * starts a cycle that picks the next entry with a loaded sprite, stores its index in the
 * preferences, spins and fades for 0.4 seconds, then rests for 5. The stored index lets a new
 * button carry on where the last one stopped. A click reports the entry, opens its store link and
 * starts the cycle over. The tests set the list before showing the button.
 */
#include "vorn/sdk/more_game_button.h"

#include "promotion_fixture.h"
#include "vorn/services/host_activity.h"
#include "vorn/ui/button.h"

using namespace vorn;

namespace {

struct MoreGameTest : test::PromotionFixture {
    // Entries whose icons are loaded where `loaded` says so.
    void SetList(const std::vector<bool>& loaded) {
        std::vector<MoregameStruct> list;
        for (size_t i = 0; i < loaded.size(); ++i) {
            MoregameStruct e;
            // Names carry the entry's position, so a reported id or icon can be traced back to its
            // index.
            e.store_id = "com.vorn.game" + std::to_string(i);
            e.icon_name = "moregame_icon" + std::to_string(i) + ".png";
            if (loaded[i])
                e.sprite = Sprite::Create(Texture2D::Create(4, 4), {0, 0, 4, 4}, {0.5f, 0.5f}, 100, 0,
                                          SpriteMeshType::FullRect);
            list.push_back(e);
        }
        // Gives the optional a value even when no icon is loaded, which is a different case from
        // having no list at all.
        sdk->moregameList = list;
    }
    // The index shown by each of the next `n` rotations.
    std::vector<int> Rotations(MoreGameButton* b, int n) {
        std::vector<int> out;
        for (int i = 0; i < n; ++i) {
            // The first sample falls 0.2 s into the first cycle. Since a cycle lasts 5.4 s, later
            // samples at 5.6 and 11.0 s hit the same point of the following ones.
            engine.RunFor(i == 0 ? 0.2 : 5.4);  // a pick, 0.4 s of spin and fade, 5 s of show
            // -9 is no possible index, so a missing entry can't pass for a pick.
            out.push_back(engine.preferences().GetInt("moregameicon", -9));
            EXPECT_EQ(b->m_iconIndex, out.back());
        }
        return out;
    }
};

}  // namespace

TEST_F(MoreGameTest, ShowReportsTheMoregameIdAndTheFirstIconWrapsAroundFromTheStoredIndex) {
    SetList({true, true, true});
    // The pick starts after the stored index: 2 + 1 runs past the three entries and wraps to 0.
    engine.preferences().SetInt("moregameicon", 2);
    MoreGameButton* b = MoreGameButton::ShowMoreGameBtn();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->gameObject()->name(), "[MoreGameButton]");
    EXPECT_EQ(b->ads_id, "VORN001GP-Tablet-Moregame-v1.0.0");
    EXPECT_FALSE(b->m_childImage->raycastTarget);  // not tappable before the first icon
    EXPECT_EQ(b->m_bgImage->color.a, 0);
    // Longer than the 0.4 s of spin and fade, so the first icon is fully in place.
    engine.RunFor(0.5);
    EXPECT_EQ(engine.preferences().GetInt("moregameicon", -9), 0);
    EXPECT_EQ(b->m_childImage->sprite.get(), (*sdk->moregameList)[0].sprite.get());
    EXPECT_TRUE(b->m_childImage->raycastTarget);
    EXPECT_EQ(b->m_bgImage->color, Color::White());
    Flush();
    const auto* show = events->Find("moregame_show");
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->params.Get("ads_id"), "VORN001GP-Tablet-Moregame-v1.0.0");
}

TEST_F(MoreGameTest, RotationAlternatesAroundAnUnloadedIcon) {
    SetList({true, false, true});
    MoreGameButton* b = MoreGameButton::ShowMoreGameBtn();
    // Entry 1 has no sprite and is passed over: from 0 the next loaded one is 2, and from there
    // the search wraps to 0.
    EXPECT_EQ(Rotations(b, 4), (std::vector<int>{0, 2, 0, 2}));
}

TEST_F(MoreGameTest, NoLoadedIconKeepsTheRingsInvisibleAndRetries) {
    SetList({false, false});
    MoreGameButton* b = MoreGameButton::ShowMoreGameBtn();
    // Longer than a full cycle, so the button has had time to try again and still stays blank.
    engine.RunFor(6);
    EXPECT_EQ(b->m_bgImage->color.a, 0);
    EXPECT_FALSE(b->m_childImage->raycastTarget);
    (*sdk->moregameList)[1].sprite =
        Sprite::Create(Texture2D::Create(2, 2), {0, 0, 2, 2}, {0.5f, 0.5f}, 100, 0, SpriteMeshType::FullRect);
    // Enough time for another retry, which finds entry 1 as the only loaded icon.
    engine.RunFor(5);
    EXPECT_EQ(b->m_iconIndex, 1);
    EXPECT_TRUE(b->m_childImage->raycastTarget);
}

TEST_F(MoreGameTest, WithoutAListTheButtonHidesItself) {
    MoreGameButton* b = MoreGameButton::ShowMoreGameBtn();
    ASSERT_NE(b, nullptr);
    // Already hidden when the call returns, without an engine step. The object itself still
    // exists.
    EXPECT_FALSE(b->gameObject()->activeSelf());
    Flush();
    EXPECT_EQ(events->Count("moregame_show"), 0);
}

TEST_F(MoreGameTest, StoreLinkNamesTheIconInTheReferrer) {
    struct Case {
        const char *store, *icon, *link;
    };
    // The campaign is the icon name cut at its first dot, with "moregame" shortened to "mg":
    // "moregame_moregame.v2.png" becomes "mg_mg", while "plain" stays as it is. The referrer is
    // one parameter of the link, so its own = and & are written as %3D and %26.
    const Case cases[] = {
        {"com.vorn.castle", "moregame_castle.png",
         "market://"
         "details?id=com.vorn.castle&referrer=utm_source%3Dmoregame%26utm_medium%3Dmoregame%26utm_campaign%3Dmg_"
         "castle"},
        {"com.a", "moregame_moregame.v2.png",
         "market://details?id=com.a&referrer=utm_source%3Dmoregame%26utm_medium%3Dmoregame%26utm_campaign%3Dmg_mg"},
        {"com.a", "plain",
         "market://details?id=com.a&referrer=utm_source%3Dmoregame%26utm_medium%3Dmoregame%26utm_campaign%3Dplain"},
        // Text from the configuration cannot add parameters of its own.
        {"com.a&referrer=x", "a&b.png",
         "market://"
         "details?id=com.a%26referrer%3Dx&referrer=utm_source%3Dmoregame%26utm_medium%3Dmoregame%26utm_campaign%3Da%"
         "26b"},
    };
    for (const Case& c : cases) EXPECT_EQ(MoreGameButton::StoreLink(c.store, c.icon), c.link) << c.icon;
}

TEST_F(MoreGameTest, ClickReportsOpensTheStoreAndShowsTheNextIconAtOnce) {
    // On desktop the store call would only be logged; on Android it reaches the host, which
    // records it.
    engine.app().platform = RuntimePlatform::Android;
    SetList({true, true});
    (*sdk->moregameList)[0].icon_name = "moregame_castle.png";
    MoreGameButton* b = MoreGameButton::ShowMoreGameBtn();
    engine.RunFor(0.5);
    // The expected icon and store id below belong to entry 0, so the test stops here if another
    // one is showing.
    ASSERT_EQ(b->m_iconIndex, 0);
    auto& host = static_cast<DesktopHostActivity&>(*CurrentHostActivity(engine));
    b->m_childImage->GetComponent<Button>()->onClick.Invoke();
    Flush();
    const auto* click = events->Find("moregame_clicked");
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->params.Get("icon"), "moregame_castle.png");
    EXPECT_EQ(click->params.Get("store_id"), "com.vorn.game0");
    EXPECT_EQ(click->params.Get("ads_id"), b->ads_id);
    ASSERT_FALSE(host.calls().empty());
    // Shows the whole path of a click: the link from StoreLink() arrives at the host together with
    // the store's package name.
    EXPECT_EQ(host.calls().back(),
              "openApplicationMarket(market://details?id=com.vorn.game0&referrer=utm_source%3Dmoregame%26utm_medium%3D"
              "moregame%26utm_campaign%3Dmg_castle,com.android.vending)");
    engine.RunFor(0.5);  // the rotation started over: the next icon without the 5-second wait
    EXPECT_EQ(b->m_iconIndex, 1);
}
