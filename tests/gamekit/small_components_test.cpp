/*
 * Checks a child-by-child animator, a timed self-destroy and pointer relays against an engine with
 * a virtual clock, so timings repeat exactly. For the animator, the fixture builds an inactive
 * object with numbered children; a test sets the style and then activates it, which starts
 * playback if there is something to play. Sampling runs the engine on to given game times and
 * turns the children's active flags into strings such as "010". Those times are absolute and must
 * ascend, since the clock only moves forward. The relay test feeds pointer input through the event
 * system and compares the order of the callbacks.
 */
#include "vorn/gamekit/small_components.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/gamekit/pointer_relay.h"
#include "vorn/ui/canvas.h"
#include "vorn/ui/event_system.h"
#include "vorn/ui/image.h"

using namespace vorn;

namespace {

struct SmallTest : ::testing::Test {
    Engine engine;  // virtual clock, 60 frames a second
    void SetUp() override { Log::SetConsoleEnabled(false); }

    // An animator over `n` children, made inactive so the style can be set first.
    AnimFrame_Vorn* Animator(int n, int style) {
        GameObject* go = engine.CreateObject("anim", nullptr, true);
        go->SetActive(false);
        for (int i = 0; i < n; ++i) engine.CreateObject("c" + std::to_string(i), go->transform(), true);
        auto* a = go->AddComponent<AnimFrame_Vorn>();
        a->type_Vorn = style;
        return a;
    }
    // Which children are active, as a string of 0/1.
    static std::string Shown(AnimFrame_Vorn* a) {
        std::string s;
        for (Transform* c : a->transform()->children()) s += c->gameObject()->activeSelf() ? '1' : '0';
        return s;
    }
    // Samples the shown children at the given game times.
    std::vector<std::string> Sample(AnimFrame_Vorn* a, std::vector<double> at) {
        std::vector<std::string> out;
        for (double t : at) {
            engine.RunUntil([&] { return engine.time() >= t; }, 100);
            out.push_back(Shown(a));
        }
        return out;
    }
};

using Strings = std::vector<std::string>;

}  // namespace

TEST_F(SmallTest, FlipBookShowsEachChildForOneStepAndOneChildDoesNotStart) {
    auto* a = Animator(3, 1);
    a->gameObject()->SetActive(true);
    EXPECT_TRUE(a->isPlaying_Vorn);
    // Samples fall mid-step: the child changes near 0.2, 0.4 and 0.6 s, so frame rounding can't
    // alter a result, and by 0.7 the sequence has wrapped to child 0.
    EXPECT_EQ(Sample(a, {0.1, 0.3, 0.5, 0.7}), (Strings{"100", "010", "001", "100"}));

    a->Stop();
    EXPECT_FALSE(a->isPlaying_Vorn);
    EXPECT_EQ(Shown(a), "100");
    EXPECT_EQ(a->index_Vorn, 1);  // kept: a restart continues

    // With a single child, activation alone doesn't start playback, but an explicit Play() does.
    auto* one = Animator(1, 1);
    one->gameObject()->SetActive(true);
    EXPECT_FALSE(one->isPlaying_Vorn);
    one->Play();
    EXPECT_TRUE(one->isPlaying_Vorn);
}

TEST_F(SmallTest, BuildUpAndMirrorTimings) {
    auto* a = Animator(3, 4);
    a->time_Vorn = 0.2f;
    // Hide all children first, so that every '1' sampled below was set by the animator.
    for (Transform* c : a->transform()->children()) c->gameObject()->SetActive(false);
    double start = engine.time();
    a->gameObject()->SetActive(true);
    // 0, 1, 2 appear 0.2 s apart; all go 1.0 s after child 2; 0.2 s later child 0 again
    // (each wait ends on the first frame at or past its deadline).
    EXPECT_EQ(Sample(a, {start + 0.1, start + 0.3, start + 0.5, start + 1.35, start + 1.45, start + 1.75}),
              (Strings{"100", "110", "111", "111", "000", "100"}));

    // Mirroring needs no children: it sets the object's own x scale to 1 or -1, and the initial
    // 0.5 is not kept.
    auto* m = Animator(0, 3);
    m->transform()->SetLocalScale({0.5f, 1, 1});
    start = engine.time();
    m->gameObject()->SetActive(true);
    std::vector<float> xs;
    for (double t : {0.25, 0.45, 0.65}) {
        engine.RunUntil([&] { return engine.time() >= start + t; }, 100);
        xs.push_back(m->transform()->localScale().x);
    }
    EXPECT_EQ(xs, (std::vector<float>{1, -1, 1}));
}

TEST_F(SmallTest, CrossFadeTurnsTheImagesAlpha) {
    auto* a = Animator(2, 2);
    // 0.5 lies between both end values, so each image must really fade to pass.
    for (Transform* c : a->transform()->children()) c->gameObject()->AddComponent<Image>()->color.a = 0.5f;
    a->gameObject()->SetActive(true);
    engine.RunFor(0.15);  // the fades take 0.1 s
    EXPECT_FLOAT_EQ(a->transform()->GetChild(0)->gameObject()->GetComponent<Image>()->color.a, 1);
    EXPECT_FLOAT_EQ(a->transform()->GetChild(1)->gameObject()->GetComponent<Image>()->color.a, 0);
    EXPECT_EQ(a->index_Vorn, 0);  // advanced only after the 0.4 s wait
    engine.RunFor(0.3);
    EXPECT_EQ(a->index_Vorn, 1);
}

TEST_F(SmallTest, AutoDestroyAfterItsDelayAndRelaysForwardToTheirObject) {
    GameObject* go = engine.CreateObject("temp");
    go->AddComponent<AutoDestroyObj>()->_time_Vorn = 0.5f;
    // The reference turns false once the object is destroyed, whereas the raw pointer would
    // dangle.
    Ref<GameObject> temp(go);
    engine.RunFor(0.4);
    EXPECT_TRUE(temp);
    engine.RunFor(0.2);
    EXPECT_FALSE(temp);

    GameObject* canvas = engine.CreateObject("Canvas", nullptr, true);
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<GraphicRaycaster>();
    GameObject* button = engine.CreateObject("button", canvas->transform(), true);
    button->AddComponent<Image>();
    auto* relay = EventTriggerListener_Vorn::Get(button);
    EXPECT_EQ(EventTriggerListener_Vorn::Get(button), relay);
    EXPECT_EQ(button->GetComponents<EventTriggerListener_Vorn>().size(), 1u);
    std::vector<std::string> seen;
    auto note = [&](const char* what) {
        return [&seen, what, button](GameObject* g, PointerEventData&) {
            EXPECT_EQ(g, button);
            seen.push_back(what);
        };
    };
    relay->OnDown += note("down");
    relay->OnUp += note("up");
    relay->OnClick += note("click");
    relay->OnDragging += note("drag");
    IPointerListener::Get(button)->OnEnter += note("enter");
    auto* es = EventSystem::current();
    es->PointerDown({0, 0});
    es->PointerMove({20, 0});
    es->PointerMove({30, 0});
    es->PointerUp({30, 0});
    engine.Step();
    // The moves made this a drag, so the release gives "up" but no "click".
    EXPECT_EQ(seen, (Strings{"enter", "down", "drag", "drag", "up"}));
}
