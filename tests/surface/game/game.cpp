// A small game module: its main page scene with a component of its own, and
// a message through the shell's messenger.
#include "vorn/vorn.h"

namespace {

class OutsideMainPage : public vorn::Component {
protected:
    void Start() override {
        vorn::Messenger_Vorn::Callback<int> onScore(
            [](const int& score) { vorn::Log::Info("[OutsideGame] score " + std::to_string(score)); });
        vorn::Messenger_Vorn::AddListener("outside.score", onScore);
        vorn::Messenger_Vorn::DispatchEvent("outside.score", 42);
    }
};

}  // namespace

VORN_MODULE_ENTRY {
    if (!ctx || !ctx->engine) return 1;
    // Registered for scenes and templates as data: the shell's registry must see it.
    vorn::ComponentRegistry::Register<OutsideMainPage>("OutsideMainPage", {});
    ctx->engine->RegisterScene("MainApp_MainPage", [](vorn::Engine& e) {
        e.CreateObject("OutsideMainPage")->AddComponent<OutsideMainPage>();
        vorn::Log::Info("[OutsideGame] main page built by the module");
    });
    vorn::Log::Info("[OutsideGame] module API version " + std::to_string(vorn::kModuleApiVersion));
    return 0;
}
