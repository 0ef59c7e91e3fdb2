/*
 * Instantiates the policy gate and the age gate by template name and checks their texts, their
 * opening and closing, and what an answer leaves behind. The engine is stepped before texts are
 * read or a removal is looked up, and the scale animations get 0.6 seconds. Answers go to flags
 * under "mainapp" in a shared key-value store. Agreeing stores a flag and removes the gate;
 * refusing requests a quit and leaves the gate inactive.
 */
#include "vorn/launch/consent_gates.h"

#include <gtest/gtest.h>

#include "vorn/common/sqlite.h"
#include "vorn/core/log.h"
#include "vorn/ui/button.h"
#include "vorn/ui/text.h"

using namespace vorn;

namespace {

struct GateTest : ::testing::Test {
    Engine engine;
    SQLiteExtension::SQLite& kv = SQLiteExtension::SQLite::Instance();
    void SetUp() override {
        Log::SetConsoleEnabled(false);
        // The store is a singleton that outlives a test's engine, so flags left by an earlier test
        // would otherwise leak into the next one's checks.
        kv.Delete("mainapp", "Agreed");
        kv.Delete("mainapp", "NoAdultAgreed");
        RegisterConsentGateTemplates(engine);
    }
    // A path that is not there gives "<missing>", so the comparison fails with a readable value;
    // SizeAt and Active go straight through Find and need a path that exists.
    std::string TextAt(GameObject* gate, const char* path) {
        Transform* t = gate->transform()->Find(std::string("container/") + path);
        return t ? t->gameObject()->GetComponent<Text>()->text : "<missing>";
    }
    int SizeAt(GameObject* gate, const char* path) {
        return gate->transform()->Find(std::string("container/") + path)->gameObject()->GetComponent<Text>()->fontSize;
    }
    bool Active(GameObject* gate, const char* path) {
        return gate->transform()->Find(std::string("container/") + path)->gameObject()->activeSelf();
    }
};

}  // namespace

TEST_F(GateTest, PolicyGateTextsFollowTheLanguage) {
    engine.app().systemLanguage = "English";
    GameObject* gate = engine.Instantiate("PolicyGate");
    ASSERT_EQ(gate->name(), "PolicyGate(Clone)");
    engine.Step();
    EXPECT_EQ(TextAt(gate, "Title"), "User Personal Information Protection Policy");
    EXPECT_EQ(TextAt(gate, "YButton/Text"), "Agree");
    EXPECT_EQ(TextAt(gate, "NButton/Text"), "Cancel");
    EXPECT_EQ(SizeAt(gate, "NButton/Text"), 22);
    EXPECT_EQ(SizeAt(gate, "Text"), 23);
    std::string text = TextAt(gate, "Text");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    // With start position 0, rfind can match at index 0 alone, so this is a prefix test.
    EXPECT_EQ(text.rfind("During use,WLAN traffic", 0), 0u);
    EXPECT_NE(text.find("Please read our <color=#0076FF>'User Personal Privacy Policy''Terms of Service'</color> "
                        "carefully.If you agree"),
              std::string::npos);
    EXPECT_FALSE(Active(gate, "Link"));
    EXPECT_TRUE(Active(gate, "Link_1"));
    EXPECT_FALSE(gate->transform()->Find("block")->gameObject()->activeSelf());

    // Gates of earlier rounds are not removed here, so the checks use the pointer that Instantiate
    // returned, not a lookup by name.
    for (const char* lang : {"ChineseSimplified", "ChineseTraditional", "Chinese"}) {
        SCOPED_TRACE(lang);
        engine.app().systemLanguage = lang;
        GameObject* cn = engine.Instantiate("PolicyGate");
        engine.Step();
        EXPECT_EQ(TextAt(cn, "Title"), "用户个人信息保护政策");
        EXPECT_EQ(TextAt(cn, "YButton/Text"), "同意");
        EXPECT_TRUE(Active(cn, "Link"));
        EXPECT_FALSE(Active(cn, "Link_1"));
    }
}

TEST_F(GateTest, AgeGateTextsAndOpeningScale) {
    engine.app().screenWidth = 2400;
    engine.app().screenHeight = 1080;  // height / width < 0.5
    GameObject* gate = engine.Instantiate("NoAdult");
    ASSERT_EQ(gate->name(), "NoAdult(Clone)");
    engine.Step();
    EXPECT_EQ(TextAt(gate, "Title"), "Teen Protection");
    EXPECT_EQ(TextAt(gate, "YButton/Text"), "Yes");
    EXPECT_EQ(TextAt(gate, "NButton/Text"), "No");
    EXPECT_NE(TextAt(gate, "Text").find("Please confirm if you are over 16 years old."), std::string::npos);
    GameObject* block = gate->transform()->Find("block")->gameObject();
    EXPECT_TRUE(block->activeSelf());
    engine.RunFor(0.6);
    // 1080 / 2400 is 0.45, and on a screen this wide the container settles at 0.8. The block is
    // active while the gate opens and off once it has settled.
    EXPECT_FLOAT_EQ(gate->transform()->Find("container")->localScale().x, 0.8f);
    EXPECT_FALSE(block->activeSelf());
}

TEST_F(GateTest, AgreeingStoresTheFlagAndRemovesTheGateAcrossScenes) {
    engine.RegisterScene("other", [](Engine&) {});
    GameObject* gate = engine.Instantiate("PolicyGate");
    engine.Step();
    engine.LoadScene("other");
    engine.Step();
    ASSERT_NE(engine.Find("PolicyGate(Clone)"), nullptr);  // kept across scene changes
    // Goes through the button's onClick, which covers its wiring to the handler; the age gate
    // below is answered by calling the handler itself.
    gate->transform()->Find("container/YButton")->gameObject()->GetComponent<Button>()->onClick.Invoke();
    engine.Step();
    EXPECT_EQ(engine.Find("PolicyGate(Clone)"), nullptr);
    EXPECT_EQ(engine.Find("NoAdult(Clone)"), nullptr);  // outside mainland China no age gate
    EXPECT_TRUE(kv.GetValue("mainapp", "Agreed", false));

    GameObject* age = engine.Instantiate("NoAdult");
    engine.Step();
    age->GetComponent<NoAdult_Vorn>()->ClickedYesBtn();
    engine.Step();
    EXPECT_EQ(engine.Find("NoAdult(Clone)"), nullptr);
    EXPECT_TRUE(kv.GetValue("mainapp", "NoAdultAgreed", false));
}

TEST_F(GateTest, RefusingQuitsClosesAndWritesNothing) {
    for (const char* name : {"PolicyGate", "NoAdult"}) {
        SCOPED_TRACE(name);
        GameObject* gate = engine.Instantiate(name);
        engine.RunFor(0.6);
        int closed = 0;
        // The component found tells the two gates apart. The callback writes to a local of this
        // round, so closing has to finish within the round, which the second 0.6 seconds allow.
        if (auto* p = gate->GetComponent<PolicyGate>()) {
            p->onClose_Vorn = [&] { ++closed; };
            p->ClickedNoBtn();
        } else {
            auto* a = gate->GetComponent<NoAdult_Vorn>();
            a->onClose_Vorn = [&] { ++closed; };
            a->ClickedNoBtn();
        }
        EXPECT_TRUE(QuitRequested(engine));
        EXPECT_TRUE(gate->transform()->Find("block")->gameObject()->activeSelf());
        engine.RunFor(0.6);
        // A refused gate is switched off but still exists, so its container can be read below.
        EXPECT_FALSE(gate->activeSelf());
        EXPECT_EQ(closed, 1);
        EXPECT_FLOAT_EQ(gate->transform()->Find("container")->localScale().x, 0.0f);
    }
    // Looks for the key itself: GetValue with a false default could not tell a stored false from
    // no entry.
    EXPECT_FALSE(kv.ContainKey("mainapp", "Agreed"));
    EXPECT_FALSE(kv.ContainKey("mainapp", "NoAdultAgreed"));
}
