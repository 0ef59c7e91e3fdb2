/*
 * Builds and runs two consent panels, one for the privacy policy and one confirming the user's
 * age. The registered templates create the objects in code, fill the gate's fields and wire the
 * buttons while the panel is inactive, then activate it. Start swaps the built-in Chinese texts
 * for English ones where needed. A yes is stored in the local database and destroys the panel,
 * while a no only raises a quit flag and plays the closing animation. The gates find their labels
 * by object name, so the names in the builders and in Start must agree.
 */
#include "vorn/launch/consent_gates.h"

#include "vorn/common/sqlite.h"
#include "vorn/core/log.h"
#include "vorn/core/settings.h"
#include "vorn/gamekit/audio_manager_vorn.h"
#include "vorn/sdk/interface_manager_vorn.h"
#include "vorn/tween/tween.h"
#include "vorn/ui/button.h"
#include "vorn/ui/canvas.h"
#include "vorn/ui/text.h"

namespace vorn {

namespace {
constexpr const char* kTable = "mainapp";

// Kept per engine. A refusal sets it and QuitRequested reads it; nothing here stops the
// application directly.
struct QuitState {
    bool requested = false;
};

void Click(const Ref<AudioClip>& clip) { AudioManager_Vorn::Instance()->PlaySoundEffect(clip.get(), 1, 0); }

// Opens an address in the in-app browser of the platform bridge, once the bridge offers it.
template <class Bridge>
void OpenInApp(const std::string& url) {
    // Decided at compile time. Bridge has to be a template parameter: outside a template, a
    // missing openUrlInAPP would be a compile error instead of selecting the log branch.
    if constexpr (requires { Bridge::openUrlInAPP(url); })
        Bridge::openUrlInAPP(url);
    else
        Log::Info("[PolicyGate] open " + url);
}

// Does nothing when the container, the path or the Text is missing, so a renamed child shows up as
// an unchanged label, not as an error. A fontSize of 0 keeps the present size.
void SetText(Transform* container, const char* path, const std::string& text, int fontSize = 0) {
    Transform* t = container ? container->Find(path) : nullptr;
    Text* label = t ? t->gameObject()->GetComponent<Text>() : nullptr;
    if (!label) return;
    label->text = text;
    if (fontSize > 0) label->fontSize = fontSize;
}

void SetActive(Transform* container, const char* path, bool on) {
    if (Transform* t = container ? container->Find(path) : nullptr) t->gameObject()->SetActive(on);
}

// Closing: the input blocker shows, the panel scales to 0, then the object goes inactive.
template <class Gate>
void CloseAnimation(Gate* gate) {
    // Covers the buttons so that they cannot be pressed again during the half second of shrinking.
    if (gate->block_Vorn) gate->block_Vorn->SetActive(true);
    // The gate may be destroyed before the tween ends, so the callback tests this reference first.
    Ref<Gate> self(gate);
    auto done = [self] {
        if (!self) return;
        self->gameObject()->SetActive(false);
        if (self->onClose_Vorn) self->onClose_Vorn();
    };
    // With nothing to shrink, the closing steps run at once; otherwise the panel would stay open
    // and onClose_Vorn would not be called.
    if (!gate->container_Vorn) {
        done();
        return;
    }
    Tween::Scale(gate->container_Vorn.get(), 0.0f, 0.5f).OnComplete(done);
}

const char* kPolicyText =
    "During use,WLAN traffic or mobile network traffic may be generated. When you start using our software, we may "
    "collect, use and share some of your personal information in accordance with applicable laws:\n"
    "1.To help you with registration and verification, use some functions within the application, and optimize user "
    "experience, we will collect some necessary information.\n"
    "2.To provide the above services, we may collect sensitive information such as mobile phone number, email "
    "account.device information, and travel trajectory. You have the right to refuse or withdraw authorization.\n"
    "Please read our <color=#0076FF>'User Personal Privacy Policy''Terms of Service'</color> carefully.If you agree to "
    "the content of these policies, please click 'Agree' to start using our products and services. We will do our "
    "best to protect your personal information security.";

const char* kTeenText =
    "We attaches great importance to the protection of minors' personal information. The platform will encrypt and "
    "protect personal information of minors based on the personal information protection policy.Please confirm if "
    "you are over 16 years old.";
}  // namespace

// Exact, case-sensitive match. Every other value, an empty one included, leads to the English
// texts.
bool IsChineseLanguage(const std::string& l) {
    return l == "ChineseSimplified" || l == "ChineseTraditional" || l == "Chinese";
}

// Only records the wish to quit and returns, so callers go on running, as the closing animation
// after a refusal does.
void QuitApplication(Engine& engine) {
    Log::Info("Application quit requested");
    engine.State<QuitState>().requested = true;
}
bool QuitRequested(Engine& engine) { return engine.State<QuitState>().requested; }

// ---------------------------------------------------------------------------
// policy gate

void PolicyGate::Start() {
    if (!IsChineseLanguage(engine().app().systemLanguage)) {
        Transform* c = container_Vorn.get();
        // The template builds both link rows with only "Link" active; outside Chinese the other
        // row takes its place.
        SetActive(c, "Link", false);
        SetActive(c, "Link_1", true);
        SetText(c, "Title", "User Personal Information Protection Policy");
        SetText(c, "Text", kPolicyText, 23);
        SetText(c, "YButton/Text", "Agree");
        SetText(c, "NButton/Text", "Cancel", 22);
    }
    // The panel must outlive a scene change until the user has answered.
    engine().DontDestroyOnLoad(gameObject());
    // This gate has no opening animation, so its buttons become usable at once.
    if (block_Vorn) block_Vorn->SetActive(false);
}

void PolicyGate::ClickedYesBtn() {
    Click(playVoice_Vorn);
    // The answer is stored before the next gate appears and before this object is destroyed.
    SQLiteExtension::SQLite::Instance().SetValue(kTable, "Agreed", true);
    // Where isInCN() holds, the age question follows the policy; elsewhere this yes is the last
    // step.
    if (InterfaceManager_Vorn::isInCN()) engine().Instantiate(noadult_Vorn);
    engine().Destroy(gameObject());
}

// The refusal is not written to the database. The panel shrinks and goes inactive but is not
// destroyed.
void PolicyGate::ClickedNoBtn() {
    Click(playVoice_Vorn);
    QuitApplication(engine());
    CloseAni();
}

void PolicyGate::OnClickedPrivacy() {
    Click(playVoice_Vorn);
    OpenInApp<InterfaceManager_Vorn>(PrivacyURL_Vorn);
}

void PolicyGate::OnClickedService() {
    Click(playVoice_Vorn);
    OpenInApp<InterfaceManager_Vorn>(TermsURL_Vorn);
}

void PolicyGate::CloseAni() { CloseAnimation(this); }

// ---------------------------------------------------------------------------
// age gate

void NoAdult_Vorn::Start() {
    if (!IsChineseLanguage(engine().app().systemLanguage)) {
        Transform* c = container_Vorn.get();
        SetText(c, "Title", "Teen Protection");
        SetText(c, "Text", kTeenText);
        SetText(c, "YButton/Text", "Yes");
        SetText(c, "NButton/Text", "No");
    }
    engine().DontDestroyOnLoad(gameObject());
    const AppInfo& app = engine().app();
    // Height over width, converted to float because integer division would cut 1080 / 2400 to 0.
    // That screen gives 0.45 and a panel scale of 0.8; 1080 / 1920 gives 0.56 and full size. An
    // unknown width counts as 1.
    float r = app.screenWidth > 0 ? static_cast<float>(app.screenHeight) / static_cast<float>(app.screenWidth) : 1;
    float to = r < 0.5f ? 0.8f : 1.0f;
    // The callback holds the block itself, not the gate, so it needs nothing from this component
    // when the tween ends.
    Ref<GameObject> block = block_Vorn;
    auto done = [block] {
        if (block) block->SetActive(false);
    };
    // Grows from the zero scale set in the template. The blocker stays on until the panel has its
    // full size, so a half-open panel takes no clicks.
    if (container_Vorn)
        Tween::Scale(container_Vorn.get(), to, 0.5f).OnComplete(done);
    else
        done();
}

// Stored under its own key, apart from the policy answer, and no further gate follows.
void NoAdult_Vorn::ClickedYesBtn() {
    Click(playVoice_Vorn);
    SQLiteExtension::SQLite::Instance().SetValue(kTable, "NoAdultAgreed", true);
    engine().Destroy(gameObject());
}

void NoAdult_Vorn::ClickedNoBtn() {
    Click(playVoice_Vorn);
    QuitApplication(engine());
    CloseAni();
}

void NoAdult_Vorn::CloseAni() { CloseAnimation(this); }

// ---------------------------------------------------------------------------
// templates

namespace {
// Hands the parts that the gates keep in their fields from BuildPanel to the templates.
struct Panel {
    GameObject* root;
    Image* mask;
    RectTransform* container;
    GameObject* block;
};

// Creates the layout common to both gates. The child names are a contract: Start looks up "Title",
// "Text", "YButton/Text" and "NButton/Text", and the templates look up the two buttons.
Panel BuildPanel(Engine& e, const std::string& name, Transform* parent, const char* title, const char* text,
                 const char* yes, const char* no) {
    GameObject* root = e.CreateObject(name, parent, true);
    root->AddComponent<Canvas>()->sortingOrder = 100;
    root->AddComponent<GraphicRaycaster>();
    auto* mask = e.CreateObject("mask", root->transform(), true)->AddComponent<Image>();
    mask->color = {0, 0, 0, 0.6f};
    // Far larger than the 800 by 600 panel, so that the dark layer covers the screen around it.
    mask->gameObject()->rectTransform()->sizeDelta = {4000, 4000};
    GameObject* container = e.CreateObject("container", root->transform(), true);
    container->rectTransform()->sizeDelta = {800, 600};
    container->AddComponent<Image>();
    auto label = [&](const char* path, Transform* under, const char* s, int size) {
        auto* t = e.CreateObject(path, under, true)->AddComponent<Text>();
        t->text = s;
        t->fontSize = size;
        // Labels let the pointer through, so a click on a caption reaches the button under it.
        t->raycastTarget = false;
        return t;
    };
    label("Title", container->transform(), title, 30);
    label("Text", container->transform(), text, 24);
    for (auto [btn, s] : {std::pair{"YButton", yes}, std::pair{"NButton", no}}) {
        GameObject* b = e.CreateObject(btn, container->transform(), true);
        b->rectTransform()->sizeDelta = {200, 80};
        // The first letter of the name picks the side: "YButton" goes to x 150, "NButton" to -150.
        b->transform()->SetLocalPosition({btn[0] == 'Y' ? 150.0f : -150.0f, -220, 0});
        b->AddComponent<Image>();
        b->AddComponent<Button>();
        label("Text", b->transform(), s, 26);
    }
    // Invisible but still a target for clicks, and created last so that it lies over the buttons.
    // It starts out active; each gate's Start decides when it goes away.
    GameObject* block = e.CreateObject("block", root->transform(), true);
    block->rectTransform()->sizeDelta = {4000, 4000};
    block->AddComponent<Image>()->color = Color::Clear();
    return {root, mask, container->rectTransform(), block};
}

// Null when the path or the Button is missing, which the templates test before adding a listener.
// The container itself must exist.
Button* ButtonAt(RectTransform* container, const char* path) {
    Transform* t = container->Find(path);
    return t ? t->gameObject()->GetComponent<Button>() : nullptr;
}

// Builds two transparent click areas side by side, "Privacy" at x -160 and "Service" at 160. Their
// listeners hold a reference and do nothing once the gate is gone.
GameObject* LinkRow(Engine& e, Transform* container, const char* name, PolicyGate* gate) {
    GameObject* row = e.CreateObject(name, container, true);
    row->transform()->SetLocalPosition({0, -140, 0});
    for (const char* which : {"Privacy", "Service"}) {
        GameObject* b = e.CreateObject(which, row->transform(), true);
        b->rectTransform()->sizeDelta = {300, 40};
        b->transform()->SetLocalPosition({which[0] == 'P' ? -160.0f : 160.0f, 0, 0});
        b->AddComponent<Image>()->color = Color::Clear();
        Ref<PolicyGate> g(gate);
        bool privacy = which[0] == 'P';
        b->AddComponent<Button>()->onClick.AddListener([g, privacy] {
            if (!g) return;
            if (privacy)
                g->OnClickedPrivacy();
            else
                g->OnClickedService();
        });
    }
    return row;
}
}  // namespace

// Has to run before anything asks the engine for "PolicyGate" or "NoAdult" by name.
void RegisterConsentGateTemplates(Engine& engine) {
    engine.RegisterTemplate("PolicyGate", [](Engine& e, Transform* parent) {
        Panel p = BuildPanel(e, "PolicyGate", parent, "用户个人信息保护政策",
                             "欢迎使用本应用。请您仔细阅读<color=#0076FF>《隐私政策》《服务协议》</color>，"
                             "点击“同意”即表示您已阅读并同意上述内容。",
                             "同意", "取消");
        p.root->SetActive(false);  // references first, then the component's calls
        auto* gate = p.root->AddComponent<PolicyGate>();
        // The addresses are read from the settings when a panel is built, so a later change
        // affects only panels created after it.
        gate->PrivacyURL_Vorn = e.settings().GetString("privacy_url");
        gate->TermsURL_Vorn = e.settings().GetString("terms_url");
        gate->mask_Vorn = p.mask;
        gate->container_Vorn = p.container;
        gate->block_Vorn = p.block;
        LinkRow(e, p.container, "Link", gate);
        // Both rows sit at the same place, so only one may be active; Start swaps them for
        // languages other than Chinese.
        LinkRow(e, p.container, "Link_1", gate)->SetActive(false);
        Ref<PolicyGate> g(gate);
        if (Button* y = ButtonAt(p.container, "YButton")) {
            gate->yesBtn_Vorn = y->gameObject();
            y->onClick.AddListener([g] {
                if (g) g->ClickedYesBtn();
            });
        }
        if (Button* n = ButtonAt(p.container, "NButton"))
            n->onClick.AddListener([g] {
                if (g) g->ClickedNoBtn();
            });
        // The result of Find is used without a test because LinkRow has just created this path;
        // renaming the row or its child would break it.
        gate->privacyBtn_Vorn = p.container->Find("Link/Privacy")->gameObject();
        // Comes last, so that the gate's fields and listeners are in place once the panel is live.
        p.root->SetActive(true);
        return p.root;
    });
    engine.RegisterTemplate("NoAdult", [](Engine& e, Transform* parent) {
        Panel p = BuildPanel(e, "NoAdult", parent, "青少年保护",
                             "我们非常重视未成年人个人信息的保护。请确认您是否已年满16周岁。", "是", "否");
        p.container->SetLocalScale(Vector3::Zero());  // scales open
        // Inactive while it is being wired, because Start needs container_Vorn and block_Vorn for
        // the opening animation.
        p.root->SetActive(false);
        auto* gate = p.root->AddComponent<NoAdult_Vorn>();
        gate->mask_Vorn = p.mask;
        gate->container_Vorn = p.container;
        gate->block_Vorn = p.block;
        Ref<NoAdult_Vorn> g(gate);
        if (Button* y = ButtonAt(p.container, "YButton"))
            y->onClick.AddListener([g] {
                if (g) g->ClickedYesBtn();
            });
        if (Button* n = ButtonAt(p.container, "NButton"))
            n->onClick.AddListener([g] {
                if (g) g->ClickedNoBtn();
            });
        p.root->SetActive(true);
        return p.root;
    });
}

}  // namespace vorn
