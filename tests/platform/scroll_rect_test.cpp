/*
 * Drives a ScrollRect through its drag handlers and through game time and checks where its content
 * ends up. The fixture puts content 300 wide into a view 100 wide, which leaves 200 pixels of
 * travel, from the starting x of -50 down to -250. Drags go straight to the component as deltas,
 * without an event system, while automatic scrolling advances as the engine runs.
 */
#include "vorn/ui/scroll_rect.h"

#include <gtest/gtest.h>

#include "vorn/core/log.h"

using namespace vorn;

namespace {

struct ScrollRectTest : ::testing::Test {
    Engine engine;
    ScrollRect* view = nullptr;
    RectTransform* content = nullptr;
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        GameObject* v = engine.CreateObject("view", nullptr, true);
        v->rectTransform()->sizeDelta = {100, 50};
        GameObject* c = engine.CreateObject("content", v->transform(), true);
        c->rectTransform()->sizeDelta = {300, 50};
        c->transform()->SetLocalPosition({-50, 0, 0});
        content = c->rectTransform();
        view = v->AddComponent<ScrollRect>();
        view->content = content;
    }
};

}  // namespace

TEST_F(ScrollRectTest, DraggingMovesTheContentAndStopsAtItsEdges) {
    PointerEventData d;
    view->OnBeginDrag(d);
    d.delta = {-120, 30};  // vertical scrolling is off
    view->OnDrag(d);
    EXPECT_EQ(content->localPosition(), (Vector3{-170, 0, 0}));
    // The position is the share of the travel used up: (-50 + 170) / 200 = 0.6.
    EXPECT_FLOAT_EQ(view->normalizedPosition().x, 0.6f);
    d.delta = {-500, 0};
    view->OnDrag(d);
    EXPECT_EQ(content->localPosition().x, -250);  // 200 beyond the viewport at most
    d.delta = {900, 0};
    view->OnDrag(d);
    EXPECT_EQ(content->localPosition().x, -50);
    view->OnEndDrag(d);
    view->SetNormalizedPosition({0.5f, 0});
    // Half of the 200 pixels from -50.
    EXPECT_EQ(content->localPosition().x, -150);
}

TEST_F(ScrollRectTest, AutomaticScrollingWrapsByTheLoopLengthOnTheGameClock) {
    view->autoScrollSpeed = {-60, 0};
    view->loop = true;   // half the content: 150
    engine.RunFor(2.0);  // 120 pixels
    EXPECT_NEAR(content->localPosition().x, -170, 3);
    // 180 - 150 = 30, so the content is back near -80 and not at -230.
    engine.RunFor(1.0);  // 180 pixels: wrapped to 30
    EXPECT_NEAR(content->localPosition().x, -80, 3);
    view->loop = false;
    // 600 more pixels, far beyond the travel left.
    engine.RunFor(10.0);
    EXPECT_EQ(content->localPosition().x, -250);  // stops at the edge
}
