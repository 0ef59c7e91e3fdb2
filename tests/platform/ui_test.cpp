/*
 * Feeds pointer input to the EventSystem and checks which object is hit and which handlers run, in
 * what order. PointerDown, PointerMove and PointerUp queue their input and engine.Step() delivers
 * it, so events are checked after a step, while RaycastTop answers at once. Recorder components
 * write "name:event" entries into a list owned by the fixture, reached through a global pointer
 * that is set and cleared around each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn/core/log.h"
#include "vorn/ui/button.h"
#include "vorn/ui/canvas.h"
#include "vorn/ui/canvas_group.h"
#include "vorn/ui/event_system.h"
#include "vorn/ui/image.h"

using namespace vorn;

namespace {

// Global because AddComponent creates a Recorder without arguments. Note does not check it for
// null, so events may reach a Recorder only between SetUp and TearDown.
std::vector<std::string>* g_events = nullptr;

// Handles all the pointer and drag events at once, so an unexpected one shows as an extra entry in
// the compared list.
class Recorder : public Component,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IPointerEnterHandler,
                 public IPointerExitHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler {
public:
    void Note(const char* what) { g_events->push_back(name() + ":" + what); }
    void OnPointerDown(PointerEventData&) override { Note("down"); }
    void OnPointerUp(PointerEventData&) override { Note("up"); }
    void OnPointerClick(PointerEventData&) override { Note("click"); }
    void OnPointerEnter(PointerEventData&) override { Note("enter"); }
    void OnPointerExit(PointerEventData&) override { Note("exit"); }
    void OnBeginDrag(PointerEventData&) override { Note("begin"); }
    void OnDrag(PointerEventData&) override { Note("drag"); }
    void OnEndDrag(PointerEventData&) override { Note("end"); }
};

struct UiTest : ::testing::Test {
    // Declared before the engine and so destroyed after it; the list outlives the components that
    // write to it.
    std::vector<std::string> events;
    Engine engine;
    GameObject* canvas = nullptr;
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        g_events = &events;
        canvas = engine.CreateObject("Canvas", nullptr, true);
        canvas->AddComponent<Canvas>();
        // Without this component nothing on the canvas can be hit, as the first test shows with
        // its "Other" canvas.
        canvas->AddComponent<GraphicRaycaster>();
    }
    void TearDown() override { g_events = nullptr; }
    // A 100 x 100 image centred at (x, y).
    GameObject* Box(const std::string& name, float x, float y, Transform* parent = nullptr) {
        GameObject* go = engine.CreateObject(name, parent ? parent : canvas->transform(), true);
        go->transform()->SetLocalPosition({x, y, 0});
        go->AddComponent<Image>();
        return go;
    }
};

}  // namespace

TEST_F(UiTest, TopmostHitFollowsSortingThenHierarchyAndSkipsUnreachable) {
    GameObject* a = Box("a", 0, 0);
    GameObject* b = Box("b", 20, 0);
    auto* es = EventSystem::current();
    // The boxes cover x -50..50 and -30..70, so x 10 lies in both and -45 in the first alone.
    EXPECT_EQ(es->RaycastTop({10, 0}), b);  // later sibling is on top
    EXPECT_EQ(es->RaycastTop({-45, 0}), a);
    EXPECT_EQ(es->RaycastTop({200, 0}), nullptr);

    b->GetComponent<Image>()->raycastTarget = false;
    EXPECT_EQ(es->RaycastTop({10, 0}), a);
    // Switched back on so that the group added next is the only reason for missing b. It stays
    // that way, which leaves a and c as the candidates at (0, 0) further down.
    b->GetComponent<Image>()->raycastTarget = true;
    b->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    EXPECT_EQ(es->RaycastTop({10, 0}), a);

    // A nested canvas counts its own order only when it overrides sorting.
    GameObject* nested = engine.CreateObject("nested", canvas->transform(), true);
    auto* nc = nested->AddComponent<Canvas>();
    nc->sortingOrder = -5;
    GameObject* c = Box("c", 0, 0, nested->transform());
    // The order of -5 is ignored here and c wins as the later one in the hierarchy. Once sorting
    // is overridden, -5 is below the root canvas and a wins.
    EXPECT_EQ(es->RaycastTop({0, 0}), c);
    nc->overrideSorting = true;
    EXPECT_EQ(es->RaycastTop({0, 0}), a);
    EXPECT_FALSE(nc->isRootCanvas());
    EXPECT_EQ(nc->rootCanvas(), canvas->GetComponent<Canvas>());

    // Without a ray caster nothing of that canvas is hit; scale counts.
    GameObject* other = engine.CreateObject("Other", nullptr, true);
    other->AddComponent<Canvas>();
    GameObject* d = Box("d", 1000, 0, other->transform());
    EXPECT_EQ(es->RaycastTop({1000, 0}), nullptr);
    other->AddComponent<GraphicRaycaster>();
    // Scaled by 2, the box covers x 900..1100. Unscaled it would end at 1050 and the point at 1090
    // would miss it.
    d->transform()->SetLocalScale({2, 2, 1});
    EXPECT_EQ(es->RaycastTop({1090, 0}), d);
}

TEST_F(UiTest, PressAndReleaseDeliverDownUpClickToTheHandlingAncestor) {
    GameObject* panel = Box("panel", 0, 0);
    panel->AddComponent<Recorder>();
    // The label covers the panel and takes the hit, so the events must climb to the parent to be
    // recorded under the panel's name.
    Box("label", 0, 0, panel->transform());  // hit object without handlers
    auto* es = EventSystem::current();
    es->PointerDown({5, 5});
    es->PointerUp({5, 5});
    EXPECT_TRUE(events.empty());  // delivered in the pointer phase
    engine.Step();
    EXPECT_EQ(events, (std::vector<std::string>{"panel:enter", "panel:down", "panel:up", "panel:click"}));
    events.clear();
    // Outside the panel, which ends at 50 on both axes.
    es->PointerMove({300, 300});
    engine.Step();
    EXPECT_EQ(events, (std::vector<std::string>{"panel:exit"}));
}

TEST_F(UiTest, ReleasingElsewhereOrDraggingIsNoClick) {
    GameObject* a = Box("a", 0, 0);
    a->AddComponent<Recorder>();
    auto* es = EventSystem::current();
    es->PointerDown({0, 0});
    es->PointerMove({5, 0});  // below the threshold of 10
    // 15 pixels from the press is past the threshold, so this move gives both "begin" and the
    // first "drag"; the next one gives the second. The release is still over the box, yet the drag
    // rules out a click, and "up" comes before "end".
    es->PointerMove({15, 0});
    es->PointerMove({20, 0});
    es->PointerUp({20, 0});
    engine.Step();
    EXPECT_EQ(events, (std::vector<std::string>{"a:enter", "a:down", "a:begin", "a:drag", "a:drag", "a:up", "a:end"}));
    events.clear();
    es->PointerDown({0, 0});
    // No move comes between press and release, so no drag begins although the distance is 300.
    // There is no new "enter" either, as the pointer was left over the box at (20, 0).
    es->PointerUp({300, 0});
    engine.Step();
    EXPECT_EQ(events, (std::vector<std::string>{"a:down", "a:exit", "a:up"}));
}

TEST_F(UiTest, ButtonListenersRunInOrderAndCanBeReplaced) {
    GameObject* go = Box("btn", 0, 0);
    auto* button = go->AddComponent<Button>();
    std::vector<int> hits;
    button->onClick.AddListener([&] { hits.push_back(1); });
    // The returned id is the handle for removing this one listener later.
    int id = button->onClick.AddListener([&] { hits.push_back(2); });
    auto* es = EventSystem::current();
    es->PointerDown({0, 0});
    es->PointerUp({0, 0});
    engine.Step();
    EXPECT_EQ(hits, (std::vector<int>{1, 2}));
    button->onClick.RemoveListener(id);
    // Assigning an empty event drops the first listener, which is still there after the removal
    // above. The next click therefore adds 3 alone.
    button->onClick = ButtonClickedEvent{};
    button->onClick.AddListener([&] { hits.push_back(3); });
    button->interactable = true;
    es->PointerDown({0, 0});
    es->PointerUp({0, 0});
    engine.Step();
    EXPECT_EQ(hits, (std::vector<int>{1, 2, 3}));
    // The listener stays attached, so an unchanged count shows that the button itself ignores the
    // click.
    button->interactable = false;
    es->PointerDown({0, 0});
    es->PointerUp({0, 0});
    engine.Step();
    EXPECT_EQ(hits.size(), 3u);
}
