// Scroll events through the event system and keys held for one frame.
#include <gtest/gtest.h>

#include "vorn/ui/canvas.h"
#include "vorn/ui/event_system.h"
#include "vorn/ui/image.h"
#include "vorn/ui/input.h"

using namespace vorn;

namespace {
// Sends two scrolls and two key changes through a running engine and checks what arrives in which
// frame. The component below sums the deltas and counts the calls, so a lost delivery and a
// doubled one both show. Results are read after a frame step, because queued input takes effect
// there.
struct Scroller : Component, IScrollHandler {
    Vector2 total;
    int calls = 0;
    void OnScroll(PointerEventData& d) override {
        total = total + d.scrollDelta;
        ++calls;
    }
};
}  // namespace

TEST(ScrollAndKeys, ScrollGoesToTheHandlerAboveTheHitAndKeysLastOneFrame) {
    Engine engine;
    GameObject* canvas = engine.CreateObject("Canvas", nullptr, true);
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<GraphicRaycaster>();
    auto* list = canvas->AddComponent<Scroller>();
    GameObject* item = engine.CreateObject("item", canvas->transform(), true);
    item->AddComponent<Image>();  // 100 x 100 around the origin
    // {10, 10} lies inside the image, which spans -50 to 50 on each axis. The item has no scroll
    // handler, so the event must climb to the parent's.
    EventSystem::current()->PointerScroll({10, 10}, {0, -2});
    EventSystem::current()->PointerScroll({500, 500}, {0, -1});  // over nothing
    engine.Step();
    EXPECT_EQ(list->calls, 1);
    EXPECT_EQ(list->total, (Vector2{0, -2}));

    Input::QueueKey(KeyCode::Escape, true);
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));  // from the next frame on
    engine.Step();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
    Input::QueueKey(KeyCode::Escape, false);
    engine.Step();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
    EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
}
