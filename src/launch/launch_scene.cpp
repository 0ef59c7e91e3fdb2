#include "vorn/launch/launch_scene.h"

#include "vorn/launch/consent_gates.h"
#include "vorn/launch/launch_page_manager.h"
#include "vorn/launch/load_dll.h"
#include "vorn/launch/main_app_loading_page_vorn.h"

namespace vorn {

LaunchPageManager* BuildLaunchPage(Engine& e) {
    // Built inactive so that every reference is set before the manager's creation call.
    GameObject* page = e.CreateObject("LaunchPage", nullptr, true);
    page->SetActive(false);
    Transform* root = page->transform();
    GameObject* bg = e.CreateObject("bg", root, true);
    GameObject* deco = e.CreateObject("deco", bg->transform(), true);
    e.CreateObject("1", deco->transform(), true)->AddComponent<Image>();
    e.CreateObject("2", deco->transform(), true)->AddComponent<Image>();
    e.CreateObject("room", bg->transform(), true)->AddComponent<Image>();

    GameObject* bar = e.CreateObject("LoadingBar", root, true);
    auto* group = bar->AddComponent<CanvasGroup>();
    GameObject* loadingBg = e.CreateObject("Loadingbg", bar->transform(), true);
    e.CreateObject("bg", loadingBg->transform(), true)->AddComponent<Image>();
    auto* process = e.CreateObject("process", loadingBg->transform(), true)->AddComponent<Image>();
    process->fillAmount = 0;
    auto* text = e.CreateObject("ProgressText", bar->transform(), true)->AddComponent<Text>();
    text->text = "0%";
    GameObject* loading = e.CreateObject("loading", root, true);
    loading->AddComponent<Image>();

    e.CreateObject("StartUpServices", root)->AddComponent<StartUpServices_Vorn>();

    GameObject* loadDll = e.CreateObject("LoadDll", root);
    loadDll->SetActive(false);
    loadDll->AddComponent<LoadDll>();

    auto* mgr = page->AddComponent<LaunchPageManager>();
    mgr->loadDll_Vorn = loadDll;
    mgr->loadingBarGroup_Vorn = group;
    mgr->loadingProgressText_Vorn = text;
    mgr->progress_Vorn = process;
    mgr->loading_Vorn = loading;
    page->SetActive(true);
    return mgr;
}

void RegisterLaunchScene(Engine& engine) {
    RegisterConsentGateTemplates(engine);
    engine.RegisterScene(kLaunchSceneName, [](Engine& e) { BuildLaunchPage(e); });
}

}  // namespace vorn
