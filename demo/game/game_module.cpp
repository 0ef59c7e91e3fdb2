// The demo game's code module: its main page and its transition scene.
#include "vorn/launch/main_app_loading_page_vorn.h"
#include "vorn/code/code_module.h"
#include "vorn/core/component_registry.h"
#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/tween/tween.h"
#include "vorn/ui/canvas.h"
#include "vorn/ui/text.h"

namespace {

class DemoMainPage : public vorn::Component {
protected:
    void Start() override {
        vorn::Log::Info("[GameLogic] main page started");
        if (auto* t = transform()->Find("Title"))
            vorn::Tween::Scale(t, 1.0f, 0.5f).SetEase(vorn::Ease::OutBack);
    }
};

void BuildMainPage(vorn::Engine& e) {
    vorn::GameObject* root = e.CreateObject("MainPage", nullptr, true);
    root->AddComponent<vorn::Canvas>();
    root->AddComponent<vorn::GraphicRaycaster>();
    vorn::GameObject* title = e.CreateObject("Title", root->transform(), true);
    title->transform()->SetLocalScale(vorn::Vector3::Zero());
    auto* text = title->AddComponent<vorn::Text>();
    text->text = "Vorn demo";
    text->fontSize = 48;
    root->AddComponent<DemoMainPage>();
}

}  // namespace

VORN_MODULE_ENTRY {
    if (!ctx || ctx->apiVersion != vorn::kModuleApiVersion || !ctx->engine) return 1;
    vorn::Engine& e = *ctx->engine;
    // The main page scene comes with its bundle; its behaviour is this module's component.
    vorn::ComponentRegistry::Register<DemoMainPage>("DemoMainPage", {});
    e.RegisterScene("MainApp_MainPage", BuildMainPage);
    e.RegisterScene("MainApp_LoadingPage", [](vorn::Engine& en) {
        en.CreateObject("LoadingPage")->AddComponent<vorn::MainAppLoadingPage_Vorn>();
    });
    e.RegisterTemplate("LoadingPage", [](vorn::Engine& en, vorn::Transform* parent) {
        vorn::GameObject* go = en.CreateObject("LoadingPage", parent, true);
        go->AddComponent<vorn::Canvas>()->sortingOrder = 50;
        go->AddComponent<vorn::Text>()->text = "Loading…";
        return go;
    });
    vorn::Log::Info("[GameLogic] registered MainApp_MainPage and MainApp_LoadingPage");
    return 0;
}
