// A small game code module: a scene, a template and a component of its own.
#include "vorn/code/code_module.h"
#include "vorn/core/engine.h"
#include "vorn/core/log.h"

namespace {

class ModuleComponent : public vorn::Component {
protected:
    void Start() override { vorn::Log::Info("module component started on " + name()); }
};

}  // namespace

// The version and engine checks come before any registration, so a refused call returns 1 and
// leaves the engine without the scene or template.
VORN_MODULE_ENTRY {
    if (!ctx || ctx->apiVersion != vorn::kModuleApiVersion || !ctx->engine) return 1;
    vorn::Engine& e = *ctx->engine;
    e.RegisterScene("ModuleScene",
                    [](vorn::Engine& en) { en.CreateObject("ModuleRoot")->AddComponent<ModuleComponent>(); });
    e.RegisterTemplate("ModuleThing", [](vorn::Engine& en, vorn::Transform* parent) {
        // The object is created under its plain name; Engine::Instantiate adds the suffix, giving
        // "ModuleThing(Clone)".
        vorn::GameObject* go = en.CreateObject("ModuleThing", parent);
        go->AddComponent<ModuleComponent>();
        return go;
    });
    vorn::Log::Info("test module registered");
    return 0;
}
