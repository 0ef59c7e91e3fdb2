// The demo's sub-app "balloons", delivered apart from the main pack: the main
// page downloads it from the content server (two archives and its list, see
// AppUpdateAndDownloader_Vorn::DownloadSonApp) and enters it through the
// hand-over of Util_Vorn::gEnterApp, which stores the app's id, bundle and
// scene and loads the transition scene; the step added here to that scene
// loads the bundle and opens the scene. The sub-app's page pops balloons, shows
// a hint from its raw files and goes back to the main page the same way.
#include "demo_subapp.h"

#include <array>
#include <string>

#include "demo_ui.h"
#include "vorn/assets/asset_bundle_manager_vorn.h"
#include "vorn/assets/path_util.h"
#include "vorn/common/sqlite.h"
#include "vorn/common/util_vorn.h"
#include "vorn/core/component_registry.h"
#include "vorn/core/log.h"
#include "vorn/delivery/app_update_and_downloader_vorn.h"
#include "vorn/launch/app_const.h"
#include "vorn/tween/tween.h"
#include "vorn/ui/button.h"
#include "vorn/ui/image.h"
#include "vorn/ui/text.h"

using namespace vorn;

namespace demo {
namespace {

constexpr const char* kSubApp = "balloons";
constexpr const char* kSubAppBundle = "balloons/balloons_main.bndl";
constexpr const char* kSubAppScene = "Balloons_Main";
constexpr const char* kMainApp = "mainapp";
constexpr const char* kMainPageBundle = "mainapp/mainapp_mainpage.bndl";
constexpr const char* kMainPageScene = "MainApp_MainPage";

// Enters an app through the shell's hand-over (the transition scene opens it).
void EnterApp(const char* app, const char* bundle, const char* scene) {
    Util_Vorn::gEnterApp(app, bundle, scene, std::to_string(AppConst::wrapVersion()));
}

// The transition scene's overlay stays across scenes until the page it led to is up.
void RemoveLoadingOverlay(Engine& e) {
    if (GameObject* overlay = e.Find("[LoadingPage]")) e.Destroy(overlay);
}

// A UI graphic of type G on a new child object, tinted `colour`.
template <class G>
G* AddGraphic(Engine& e, Transform* parent, const std::string& name, Vector2 pos, Vector2 size, Color colour) {
    auto* g = demo::Ui(e, name, parent, pos, size)->AddComponent<G>();
    g->color = colour;
    return g;
}

// The main page's button: "Download" until the sub-app is installed, then
// "Play"; while it downloads, a bar and the percentage in its lower half.
class DemoSubAppButton : public Component {
public:
    static constexpr Color kIdle{0.95f, 0.45f, 0.15f, 1};
    static constexpr Color kBusy{0.55f, 0.35f, 0.75f, 1};
    static constexpr Color kFailed{0.8f, 0.2f, 0.2f, 1};

    Image* face = nullptr;
    Text* status = nullptr;
    GameObject* bar = nullptr;
    Image* fill = nullptr;

protected:
    void Start() override {
        GetComponent<Button>()->onClick.AddListener([this] { Click(); });
        if (AppUpdateAndDownloader_Vorn::IsAppIsInstalled(kSubApp))
            ShowInstalled();
        else
            Show(kIdle, "Download");
    }

    void OnDestroy() override {
        if (!downloading_ || !AppUpdateAndDownloader_Vorn::IsInited()) return;
        // Leaving the page mid-download: the download goes on, nobody shows it.
        auto* up = AppUpdateAndDownloader_Vorn::Instance();
        up->OnProgress_Vorn = nullptr;
        up->OnComplete_Vorn = nullptr;
        up->OnFail_Vorn = nullptr;
    }

private:
    void Click() {
        if (downloading_) return;
        if (AppUpdateAndDownloader_Vorn::IsAppIsInstalled(kSubApp)) {
            EnterApp(kSubApp, kSubAppBundle, kSubAppScene);
            return;
        }
        auto* up = AppUpdateAndDownloader_Vorn::Instance();
        Ref<DemoSubAppButton> self(this);
        up->OnProgress_Vorn = [self](float p) {
            if (self) self->Progress(p);
        };
        up->OnComplete_Vorn = [self](const std::string& id) {
            if (self && id == kSubApp) self->Installed();
        };
        // A failed archive reports twice (the archive, then the install): showing it is idempotent.
        up->OnFail_Vorn = [self](const std::string& id) {
            if (self && id == kSubApp) self->Failed();
        };
        downloading_ = true;
        Show(kBusy, "0%");
        bar->SetActive(true);
        fill->fillAmount = 0;
        Log::Info("[GameLogic] downloading the sub-app " + std::string(kSubApp));
        up->DownloadSonApp(kSubApp, 0);
    }

    void Progress(float p) {
        if (!downloading_) return;
        fill->fillAmount = p;
        status->text = std::to_string(static_cast<int>(p * 100 + 0.5f)) + "%";
    }

    void Installed() {
        Release();
        Log::Info("[GameLogic] the sub-app " + std::string(kSubApp) + " is installed");
        ShowInstalled();
        EnterApp(kSubApp, kSubAppBundle, kSubAppScene);
    }

    void Failed() {
        if (!downloading_) return;
        Release();
        Log::Warning("[GameLogic] the sub-app " + std::string(kSubApp) +
                     " did not install: " + AppUpdateAndDownloader_Vorn::Instance()->failureReason());
        Show(kFailed, "Retry");
    }

    void Release() {
        downloading_ = false;
        auto* up = AppUpdateAndDownloader_Vorn::Instance();
        up->OnProgress_Vorn = nullptr;
        up->OnComplete_Vorn = nullptr;
        up->OnFail_Vorn = nullptr;
    }

    void ShowInstalled() { Show({0.3f, 0.7f, 0.3f, 1}, "Play"); }

    void Show(Color colour, const std::string& text) {
        face->color = colour;
        status->text = text;
        bar->SetActive(downloading_);
    }

    bool downloading_ = false;
};

// The transition scene's step: the bundle of the app named by the hand-over,
// then its scene.
class DemoNextApp : public Component {
protected:
    void Start() override {
        auto& kv = SQLiteExtension::SQLite::Instance();
        const std::string app = kv.GetValue(kMainApp, "nextApp", "");
        const std::string bundle = kv.GetValue(kMainApp, "nextAppBundleName", "");
        const std::string scene = kv.GetValue(kMainApp, "nextAppSceneName", "");
        if (bundle.empty() || scene.empty()) {
            Log::Warning("[GameLogic] the transition scene has no app to enter");
            return;
        }
        Log::Info("[GameLogic] entering " + app + ": " + scene + " of " + bundle);
        AssetBundleManager_Vorn::Instance()->LoadAsset(
            bundle,
            [scene](AssetBundle* b) {
                if (b) Engine::Current().LoadScene(scene);
            },
            [scene](const std::string& url) {
                Log::Error("[GameLogic] cannot load " + url + " for " + scene);
                if (scene != kMainPageScene) Engine::Current().LoadScene(kMainPageScene);
            });
    }
};

// The sub-app's page: tapping a balloon pops it and counts it; once all are
// popped they come back. The back button returns to the main page.
class DemoBalloons : public Component {
protected:
    void Start() override {
        RemoveLoadingOverlay(engine());
        Log::Info("[GameLogic] balloons page started");
        if (Transform* t = transform()->Find("Popped")) popped_ = t->gameObject()->GetComponent<Text>();
        // The hint is a raw file of the sub-app (its second archive), read as installed.
        if (Transform* t = transform()->Find("Hint"))
            if (auto* hint = t->gameObject()->GetComponent<Text>()) {
                std::string text =
                    Util_Vorn::GetFileText(PathUtil::persistentFolder() + "/" + kSubApp + "raw/hint.txt");
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
                hint->text = text;
            }
        for (const char* name : kBalloons)
            if (Transform* t = transform()->Find(name)) {
                Ref<GameObject> balloon(t->gameObject());
                if (auto* b = balloon->GetComponent<Button>())
                    b->onClick.AddListener([this, balloon] { Pop(balloon); });
            }
        if (Transform* t = transform()->Find("BackButton"))
            if (auto* b = t->gameObject()->GetComponent<Button>())
                b->onClick.AddListener([] { EnterApp(kMainApp, kMainPageBundle, kMainPageScene); });
    }

private:
    static constexpr std::array<const char*, 3> kBalloons{"Balloon_red", "Balloon_yellow", "Balloon_blue"};

    void Pop(const Ref<GameObject>& balloon) {
        auto* button = balloon ? balloon->GetComponent<Button>() : nullptr;
        if (!button || !button->interactable) return;
        button->interactable = false;
        ++count_;
        if (popped_) popped_->text = std::to_string(count_) + " popped";
        Tween::Scale(balloon->transform(), 0.0f, 0.2f).OnComplete([balloon] {
            if (balloon) balloon->SetActive(false);
        });
        if (++down_ == static_cast<int>(kBalloons.size())) StartTask(Refill());
    }

    Task Refill() {
        co_await WaitSeconds{1};
        down_ = 0;
        for (const char* name : kBalloons)
            if (Transform* t = transform()->Find(name)) {
                t->gameObject()->SetActive(true);
                t->gameObject()->GetComponent<Button>()->interactable = true;
                Tween::Scale(t, 1.0f, 0.3f).SetEase(Ease::OutBack);
            }
    }

    Text* popped_ = nullptr;
    int count_ = 0, down_ = 0;
};

}  // namespace

void AddSubAppButton(Component& page) {
    Engine& e = page.engine();
    RemoveLoadingOverlay(e);
    // Screen points x 760..1040, y 1780..1900 (from the top left of 1080 x 1920).
    auto* face =
        AddGraphic<Image>(e, page.transform(), "SubAppButton", {360, -880}, {280, 120}, DemoSubAppButton::kIdle);
    GameObject* go = face->gameObject();
    go->AddComponent<Button>();
    Transform* t = go->transform();
    demo::Label(e, "Title", t, {0, 24}, {260, 60}, "Balloons", 44, {1, 1, 1, 1});
    auto* track = AddGraphic<Image>(e, t, "Bar", {0, -28}, {240, 30}, {0.15f, 0.12f, 0.3f, 1});
    track->raycastTarget = false;
    auto* fill = AddGraphic<Image>(e, track->transform(), "Fill", {0, 0}, {240, 30}, {0.35f, 0.85f, 0.35f, 1});
    fill->type = Image::Type::Filled;
    fill->fillMethod = Image::FillMethod::Horizontal;
    fill->raycastTarget = false;
    auto* status = demo::Label(e, "Status", t, {0, -28}, {260, 40}, "", 30, {1, 1, 1, 1});
    auto* button = go->AddComponent<DemoSubAppButton>();
    button->face = face;
    button->status = status;
    button->bar = track->gameObject();
    button->fill = fill;
    track->gameObject()->SetActive(false);
}

void AddNextAppEntry(GameObject& loadingPage) { loadingPage.AddComponent<DemoNextApp>(); }

void RegisterSubAppComponents() { ComponentRegistry::Register<DemoBalloons>("DemoBalloons", {}); }

}  // namespace demo
