/*
 * Drives a draggable UI piece through whole pointer gestures and checks its events, position,
 * parent and drop targets. The fixture places the piece between two siblings on a board inside a
 * canvas, and one shared log collects both the drag's callbacks and the messages sent to objects,
 * so their relative order can be compared. The pointer helpers send one input and then run one
 * frame, because the piece follows its goal frame by frame and lags behind the pointer. Tests that
 * need it to arrive run about 80 more frames before they release or check.
 */
#include "vorn/gamekit/ugui_drag.h"

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/physics/collider2d.h"
#include "vorn/ui/canvas.h"
#include "vorn/ui/canvas_group.h"
#include "vorn/ui/event_system.h"
#include "vorn/ui/image.h"

using namespace vorn;

namespace {

constexpr int kTargetLayer = 8;

// Notes the drop-target messages its object receives.
class MessageLog : public Component {
public:
    std::vector<std::string>* out = nullptr;
    void Listen(std::vector<std::string>* log) {
        out = log;
        for (const char* m : {"OnHover", "OnHoverOut", "OnDrop"}) {
            std::string name = m;
            OnMessage(name, [this, name](const std::any& arg) {
                std::string what = gameObject()->name() + "." + name;
                // The pointer form of any_cast gives null on a type mismatch, so the payload picks
                // the suffix: a collider list gives "piece.OnHover[1]", an object gives
                // "target.OnHover(piece)", and other payloads leave the bare name.
                if (auto* v = std::any_cast<std::vector<Collider2D*>>(&arg))
                    what += "[" + std::to_string(v->size()) + "]";
                if (auto* g = std::any_cast<GameObject*>(&arg)) what += "(" + (*g)->name() + ")";
                out->push_back(what);
            });
        }
    }
};

struct DragTest : ::testing::Test {
    Engine engine;
    GameObject* canvas = nullptr;
    GameObject* board = nullptr;
    GameObject* piece = nullptr;
    UGUIDrag* drag = nullptr;
    std::vector<std::string> log;

    void SetUp() override {
        Log::SetConsoleEnabled(false);
        canvas = engine.CreateObject("Canvas", nullptr, true);
        canvas->AddComponent<Canvas>()->sortingOrder = 3;
        canvas->AddComponent<GraphicRaycaster>();
        board = engine.CreateObject("board", canvas->transform(), true);
        // Siblings on both sides make the piece's index 1 telling: if it were merely appended on
        // its return, it would get 2.
        engine.CreateObject("first", board->transform(), true);
        piece = engine.CreateObject("piece", board->transform(), true);
        engine.CreateObject("last", board->transform(), true);
        piece->transform()->SetLocalPosition({100, 100, 0});
        piece->AddComponent<Image>();
        piece->AddComponent<MessageLog>()->Listen(&log);
        drag = piece->AddComponent<UGUIDrag>();
        // One bit per layer: 1 << 8 is 256, so range queries see only objects on layer 8.
        drag->rayCastMask = 1 << kTargetLayer;
        drag->OnPrevBeginDragAction += [this](UGUIDrag*, PointerEventData*) { log.push_back("prevBegin"); };
        drag->OnBeginDragAction += [this](UGUIDrag*, PointerEventData*) { log.push_back("begin"); };
        drag->OnDragAction += [this](UGUIDrag*, PointerEventData*) { log.push_back("drag"); };
        // The event is null when something other than the pointer ends the drag, such as loss of
        // focus.
        drag->OnPrevEndDragAction +=
            [this](UGUIDrag*, PointerEventData* e) { log.push_back(e ? "prevEnd" : "prevEnd(no event)"); };
        drag->OnEndDragAction += [this](UGUIDrag*, PointerEventData*) { log.push_back("end"); };
        drag->OnPointerUpAction += [this](UGUIDrag*, PointerEventData*) { log.push_back("pointerUp"); };
        drag->OnTweenStartAction += [this](UGUIDrag*) { log.push_back("tweenStart"); };
        drag->OnTweenOverAction += [this](UGUIDrag*) { log.push_back("tweenOver"); };
        // Parent, index and position must be set before this frame, as the piece later tweens back
        // to them.
        engine.Step();  // first frame: defaults recorded
    }

    // A drop target: a 40 x 40 trigger box that notes the messages it gets.
    GameObject* Target(const std::string& name, Vector3 pos) {
        GameObject* t = engine.CreateObject(name, nullptr, true);
        t->transform()->SetLocalPosition(pos);
        t->layer = kTargetLayer;
        auto* box = t->AddComponent<BoxCollider2D>();
        // Reaches 20 to each side of `pos`: a target at x 300 covers 280 to 320.
        box->SetSize({40, 40});
        box->isTrigger = true;
        t->AddComponent<MessageLog>()->Listen(&log);
        return t;
    }

    EventSystem* es() { return EventSystem::current(); }
    void Down(Vector2 p) {
        es()->PointerDown(p);
        engine.Step();
    }
    void Move(Vector2 p) {
        es()->PointerMove(p);
        engine.Step();
    }
    void Up(Vector2 p) {
        es()->PointerUp(p);
        engine.Step();
    }
    // World position, so values stay comparable while the piece changes parents.
    Vector3 Pos() const { return piece->transform()->position(); }
    // Empties the log as it returns it, so each check covers only the events since the previous
    // one.
    std::vector<std::string> Take() { return std::exchange(log, {}); }
};

using Events = std::vector<std::string>;

}  // namespace

TEST_F(DragTest, TapStartsAndEndsADragAtOnceUnlessDragOnPointerDownIsOff) {
    int checks = 0;
    drag->DragValidCheckEvent = [&](PointerEventData*) { return ++checks, true; };
    Down({100, 100});
    EXPECT_EQ(Take(), (Events{"prevBegin", "begin", "drag"}));
    EXPECT_EQ(checks, 2);  // at pointer down and again at the drag start
    EXPECT_TRUE(drag->isDragging());
    Up({100, 100});
    EXPECT_EQ(Take(), (Events{"prevEnd", "end"}));
    EXPECT_FALSE(drag->isDragging());

    // Without a drag on press, a press and release on the same spot reports just the pointer up,
    // with no begin or end events.
    drag->dragOnPointerDown = false;
    Down({100, 100});
    Up({100, 100});
    EXPECT_EQ(Take(), (Events{"pointerUp"}));

    // A refused drag start leaves canDrag false: the gesture's steps are ignored.
    drag->DragValidCheckEvent = [](PointerEventData*) { return false; };
    drag->dragOnPointerDown = true;
    Down({100, 100});
    Move({150, 100});
    Up({150, 100});
    EXPECT_EQ(Take(), (Events{"pointerUp"}));
    EXPECT_FALSE(drag->canDrag());
}

TEST_F(DragTest, GrabOffsetOrOriginSnapAndThePerFrameDamping) {
    Down({110, 100});  // grabbed 10 to the left of the finger
    Move({210, 100});
    // Checks the goal, not the piece, which is still catching up: the grab offset of -10 is kept,
    // so 210 - 10 = 200.
    EXPECT_FLOAT_EQ(drag->dragTargetWorldPos().x, 200);
    Up({210, 100});

    drag->isDragOriginPoint = true;
    drag->dragOffset = {500, 0};  // hundredths: +5
    Down({110, 100});
    // In origin mode the grab offset is dropped and just dragOffset counts: 110 + 5 = 115, then
    // 210 + 5 = 215.
    EXPECT_FLOAT_EQ(drag->dragTargetWorldPos().x, 115);
    Move({210, 100});
    EXPECT_FLOAT_EQ(drag->dragTargetWorldPos().x, 215);
    Up({210, 100});

    // Damping: 0.31 on the first frame of a drag, rising by 0.01 a frame to 1.
    drag->isDragOriginPoint = false;
    drag->dragOffset = {0, 0};
    piece->transform()->SetPosition({0, 0, 0});
    int moves = 0;
    drag->OnDragTargetMoveAction += [&](UGUIDrag*) { ++moves; };
    Down({0, 0});  // the frame of the press already follows once (goal = start)
    es()->PointerMove({100, 0});
    engine.Step();  // drag step, then one follow at 0.32
    // The press frame had no distance to cover at 0.31; this frame covers 0.32 of 100, which is
    // 32.
    EXPECT_NEAR(Pos().x, 32, 1e-3);
    EXPECT_EQ(moves, 1);
    // 68 frames at 0.01 each raise 0.32 to 1.00; the tolerance absorbs the rounding of repeated
    // additions. At 1 a follow covers the whole remaining distance, so the piece lands exactly on
    // 100.
    for (int i = 0; i < 68; ++i) engine.Step();
    EXPECT_NEAR(drag->dragMoveDamp(), 1.0f, 1e-4);
    engine.Step();
    EXPECT_FLOAT_EQ(Pos().x, 100);
}

TEST_F(DragTest, HoverOnEveryStepAndDropWithThePossiblyEmptyArray) {
    drag->sendHoverEvent = true;
    GameObject* target = Target("target", {300, 100, 0});
    (void)target;
    Down({100, 100});
    EXPECT_EQ(Take(), (Events{"prevBegin", "begin", "piece.OnHoverOut", "drag"}));
    // The step is handled before the frame's follow, so the range is tested with the piece still
    // at 100, and this move doesn't hover.
    Move({300, 100});
    engine.RunFrames(80);  // follow until the piece is over the target
    Move({301, 100});
    Move({302, 100});
    Events hovered = Take();
    // each step before the piece arrives is out of range; once there, each step hovers again
    EXPECT_EQ(std::count(hovered.begin(), hovered.end(), "target.OnHover(piece)"), 2);
    EXPECT_EQ(std::count(hovered.begin(), hovered.end(), "piece.OnHover[1]"), 2);
    Up({302, 100});
    EXPECT_EQ(Take(), (Events{"prevEnd", "target.OnDrop(piece)", "piece.OnDrop[1]", "end"}));

    // Nothing in range at release: the own object still gets the drop with an empty array.
    piece->transform()->SetPosition({100, 100, 0});
    Down({100, 100});
    Take();
    Up({100, 100});
    EXPECT_EQ(Take(), (Events{"prevEnd", "piece.OnDrop[0]", "end"}));

    // The game's own events replace the messages.
    std::vector<size_t> drops;
    // With a subscriber here, the collider list goes to the callback, even when empty, and the
    // piece gets no OnDrop message.
    drag->OnDropColliderAction += [&](UGUIDrag*, const std::vector<Collider2D*>& v) { drops.push_back(v.size()); };
    Down({100, 100});
    Up({100, 100});
    EXPECT_EQ(drops, (std::vector<size_t>{0}));
    EXPECT_EQ(std::count(log.begin(), log.end(), "piece.OnDrop[0]"), 0);
}

TEST_F(DragTest, ReleaseWithoutAutoBackStaysButReturnsToItsParentAndIndex) {
    drag->dragOffsetZ = -5;
    Down({100, 100});
    EXPECT_EQ(piece->transform()->parent(), canvas->transform());  // the dragging parent "Canvas"
    EXPECT_FLOAT_EQ(Pos().z, -5);
    Move({150, 120});
    // Lets the damping reach 1, so that the piece is at the pointer when released and the expected
    // x is exactly 150.
    for (int i = 0; i < 80; ++i) engine.Step();
    Up({150, 120});
    EXPECT_EQ(piece->transform()->parent(), board->transform());
    EXPECT_EQ(piece->transform()->GetSiblingIndex(), 1);
    EXPECT_FLOAT_EQ(Pos().x, 150);
    EXPECT_FLOAT_EQ(Pos().z, 0);
    EXPECT_TRUE(drag->canDrag());

    // Keep: stays in the dragging parent, z offset still applied, no tween events.
    drag->releaseAutoBack = true;
    drag->backEffect = DragBackEffect::Keep;
    Down({150, 120});
    Take();
    Up({150, 120});
    EXPECT_EQ(Take(), (Events{"prevEnd", "end"}));
    EXPECT_EQ(piece->transform()->parent(), canvas->transform());
    EXPECT_FLOAT_EQ(Pos().z, -5);
}

TEST_F(DragTest, TweenBackOnTopThenHomeAndDestroyWithoutTweenOver) {
    drag->releaseAutoBack = true;
    drag->backEffect = DragBackEffect::TweenPosition;
    drag->backDuring = 0.5f;
    Down({100, 100});
    Move({200, 100});
    for (int i = 0; i < 80; ++i) engine.Step();
    Take();
    Up({200, 100});
    // The release runs one frame of a 0.5 s tween, so "end" arrives while the piece is still on
    // its way and "tweenOver" is yet to come.
    EXPECT_EQ(Take(), (Events{"prevEnd", "tweenStart", "end"}));
    EXPECT_FALSE(drag->enabled());
    // While it flies back, the piece carries its own canvas, sorted one above the root's 3, so it
    // draws on top.
    auto* top = piece->GetComponent<Canvas>();
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->overrideSorting);
    EXPECT_EQ(top->sortingOrder, 4);  // the root canvas's order + 1
    engine.RunFor(0.6);
    EXPECT_EQ(Take(), (Events{"tweenOver"}));
    EXPECT_EQ(piece->GetComponent<Canvas>(), nullptr);  // removed: the piece has no ray caster
    EXPECT_TRUE(drag->enabled());
    EXPECT_EQ(piece->transform()->parent(), board->transform());
    EXPECT_NEAR(piece->transform()->localPosition().x, 100, 1e-3);
    EXPECT_EQ(piece->transform()->GetSiblingIndex(), 1);

    drag->backEffect = DragBackEffect::Destroy;
    // Needed because `piece` must not be used after the destruction; the reference can still be
    // tested.
    Ref<GameObject> pieceRef(piece);
    Down({100, 100});
    Up({100, 100});
    engine.RunFor(1);
    EXPECT_EQ(Take(), (Events{"prevBegin", "begin", "drag", "prevEnd", "tweenStart", "end"}));
    EXPECT_FALSE(pieceRef);
}

TEST_F(DragTest, CanDragFalseAndFocusLossEndTheDrag) {
    Down({100, 100});
    Move({200, 100});
    // Cancelled after one follow, with the piece near 132 and its goal at 200, so any further
    // following would show in x.
    drag->SetCanDrag(false);
    Vector3 at = Pos();
    engine.RunFrames(5);
    EXPECT_EQ(Pos().x, at.x);  // following stops at once
    Up({200, 100});
    // "drag" appears twice, from the press and from the move; after the cancel, the release counts
    // as a plain pointer up without end events.
    EXPECT_EQ(Take(), (Events{"prevBegin", "begin", "drag", "drag", "pointerUp"}));

    // The cancelled drag left the piece hittable: it can be picked up again.
    drag->SetCanDrag(true);
    Down({100, 100});
    EXPECT_EQ(Take(), (Events{"prevBegin", "begin", "drag"}));
    engine.SetFocus(false);
    engine.Step();
    EXPECT_EQ(Take(), (Events{"prevEnd(no event)", "end"}));
    EXPECT_FALSE(drag->isDragging());
}

TEST_F(DragTest, RangeQueriesUseTheTriggerShapeLayersAndDepth) {
    // Three boxes, each missing one condition of the first query: "near" starts at x 110, beyond
    // the point at 100; "deep" is too far in z; "other" is on a layer outside the mask.
    GameObject* near = Target("near", {130, 100, 0});
    GameObject* deep = Target("deep", {100, 100, 500});
    GameObject* other = Target("other", {100, 100, 0});
    other->layer = 1;
    (void)deep;
    EXPECT_TRUE(drag->GetRangeColliders().empty());  // point at (100, 100): only "other", wrong layer
    drag->triggerType = TriggerType::Circle;
    // The circle reaches x 115 and so overlaps "near", whose box begins at 110.
    drag->triggerRadius = 15;
    ASSERT_EQ(drag->GetRangeColliders().size(), 1u);
    EXPECT_EQ(drag->GetRangeColliders()[0]->gameObject(), near);
    EXPECT_EQ(drag->FindInRangeComponents<MessageLog>().size(), 1u);
    drag->raycastDepth = 1000;
    EXPECT_EQ(drag->GetRangeColliders().size(), 2u);  // "deep" at z 500 now inside the depth range
    drag->triggerType = TriggerType::Range;
    // A range of 5 around x 100 stops short of "near" at 110, while "deep" shares the piece's x
    // and y and passes thanks to the larger depth.
    drag->triggerRange = {5, 5};
    EXPECT_TRUE(drag->IsInRange(deep->GetComponent<BoxCollider2D>()));
    EXPECT_FALSE(drag->IsInRange(near->GetComponent<BoxCollider2D>()));
    EXPECT_EQ(drag->orginToTriggerOffset(), (Vector3{0, 0, 0}));
}
