/*
 * Builds the launch page in code and registers it as a scene. Loading that scene runs
 * BuildLaunchPage, which lays out the background, the progress bar and the helper objects under
 * one inactive root, then adds the LaunchPageManager and gives it its references. Activating the
 * root comes last and sets the manager going. Positions are worked out from the screen size at
 * build time.
 */
#include "vorn/launch/launch_scene.h"

#include "vorn/launch/consent_gates.h"
#include "vorn/launch/launch_page_manager.h"
#include "vorn/launch/load_dll.h"
#include "vorn/launch/main_app_loading_page_vorn.h"
#include "vorn/ui/canvas.h"
#include "vorn/ui/canvas_group.h"
#include "vorn/ui/image.h"
#include "vorn/ui/text.h"

namespace vorn {

namespace {
// A laid-out UI object: position from the canvas centre (y up), size in screen points.
GameObject* Ui(Engine& e, const char* name, Transform* parent, Vector2 pos, Vector2 size) {
    GameObject* go = e.CreateObject(name, parent, true);
    go->transform()->SetLocalPosition({pos.x, pos.y, 0});
    go->rectTransform()->sizeDelta = size;
    return go;
}

// Raycasts are turned off, so these pictures do not take touches.
Image* Picture(GameObject* go, Color colour) {
    auto* img = go->AddComponent<Image>();
    img->color = colour;
    img->raycastTarget = false;
    return img;
}
}  // namespace

// Object names here are part of a contract: LaunchPageManager finds "bg/deco", "bg/room",
// "bg/deco/1", "bg/deco/2", "Loadingbg/bg" and "Loadingbg/process" by path. Its lookups skip
// missing objects, so a renamed one would just stop being moved or given its picture.
LaunchPageManager* BuildLaunchPage(Engine& e) {
    // Built inactive so that every reference is set before the manager's creation call.
    GameObject* page = e.CreateObject("LaunchPage", nullptr, true);
    page->SetActive(false);
    page->AddComponent<Canvas>();  // drawn over the whole screen while the content is brought up to date
    Transform* root = page->transform();
    const Vector2 screen{static_cast<float>(e.app().screenWidth), static_cast<float>(e.app().screenHeight)};
    // The y axis starts at the centre, so a height of 1920 puts the bottom at -960 and the loading
    // bar at about -614.
    const float bottom = -screen.y / 2;
    GameObject* bg = Ui(e, "bg", root, {0, 0}, screen);
    Picture(bg, {0.55f, 0.78f, 0.95f, 1});
    // Centred a sixth of the height up and a third high, it reaches from the middle of the screen
    // upwards: 0 to 640 on a height of 1920.
    GameObject* deco = Ui(e, "deco", bg->transform(), {0, screen.y / 6}, {screen.x, screen.y / 3});
    // The pictures come from the loading page's bundle (or the language's own); until then they are clear.
    Picture(Ui(e, "1", deco->transform(), {-screen.x / 4, 0}, {screen.x / 3, screen.x / 3}), {1, 1, 1, 0});
    Picture(Ui(e, "2", deco->transform(), {screen.x / 4, 0}, {screen.x / 3, screen.x / 3}), {1, 1, 1, 0});
    Picture(Ui(e, "room", bg->transform(), {0, -screen.y / 8}, {screen.x * 0.6f, screen.y / 5}), {1, 1, 1, 0});

    GameObject* bar = Ui(e, "LoadingBar", root, {0, bottom + screen.y * 0.18f}, {screen.x * 0.7f, 120});
    // The manager fades the bar, its track and its text together through this group's alpha.
    auto* group = bar->AddComponent<CanvasGroup>();
    const Vector2 track{screen.x * 0.6f, 36};
    GameObject* loadingBg = Ui(e, "Loadingbg", bar->transform(), {0, -30}, track);
    Picture(Ui(e, "bg", loadingBg->transform(), {0, 0}, track), {0.15f, 0.2f, 0.4f, 0.35f});
    Image* process = Picture(Ui(e, "process", loadingBg->transform(), {0, 0}, track), {0.35f, 0.8f, 0.35f, 1});
    // As a filled image, the bar shows its progress through fillAmount alone; the manager's tweens
    // change that value and its Update turns it into the percentage text.
    process->type = Image::Type::Filled;
    process->fillMethod = Image::FillMethod::Horizontal;
    process->fillAmount = 0;
    auto* text = Ui(e, "ProgressText", bar->transform(), {0, 30}, {300, 60})->AddComponent<Text>();
    text->text = "0%";
    text->fontSize = 44;
    text->alignment = TextAnchor::MiddleCenter;
    text->color = {0.15f, 0.2f, 0.45f, 1};
    text->raycastTarget = false;
    GameObject* loading = Ui(e, "loading", root, {0, bottom + screen.y * 0.28f}, {72, 72});
    Picture(loading, {1, 1, 1, 0.6f});

    e.CreateObject("StartUpServices", root)->AddComponent<StartUpServices_Vorn>();

    GameObject* loadDll = e.CreateObject("LoadDll", root);
    // Inactive in its own right, so that activating the page below does not enable LoadDll as
    // well; StartLaunchTask does that later.
    loadDll->SetActive(false);
    loadDll->AddComponent<LoadDll>();

    auto* mgr = page->AddComponent<LaunchPageManager>();
    mgr->loadDll_Vorn = loadDll;
    mgr->loadingBarGroup_Vorn = group;
    mgr->loadingProgressText_Vorn = text;
    mgr->progress_Vorn = process;
    mgr->loading_Vorn = loading;
    // Must stay after the assignments above, since Awake already uses the bar through SetProgress.
    page->SetActive(true);
    return mgr;
}

void RegisterLaunchScene(Engine& engine) {
    RegisterConsentGateTemplates(engine);
    engine.RegisterScene(kLaunchSceneName, [](Engine& e) { BuildLaunchPage(e); });
}

}  // namespace vorn
