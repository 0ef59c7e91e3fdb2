// Bundle reader: any bytes give a bundle or none, never a crash or an
// out-of-bounds read; the scenes and object templates of a bundle that loads
// are built into a fresh engine (as a launch that loads the bundle would).
#include <cstddef>
#include <cstdint>

#include "vorn/bundle/asset_bundle.h"
#include "vorn/core/engine.h"
#include "vorn/core/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (vorn::Log::SetConsoleEnabled(false), vorn::RegisterBuiltinComponentsForData(), true);
    (void)ready;
    vorn::Engine engine;
    auto b = vorn::AssetBundle::LoadFromMemory(data, size, "fuzz");
    if (b) {
        for (auto& n : b->GetAllAssetNames()) {
            if (auto* scene = b->LoadAsset<vorn::SceneAsset>(n))
                scene->Build(engine);
            else if (auto* t = b->LoadAsset<vorn::ObjectTemplate>(n))
                (void)t->Instantiate(engine, nullptr);
            else
                (void)b->LoadAsset<vorn::Object>(n);
        }
        if (auto* m = b->LoadAsset<vorn::AssetBundleManifest>("AssetBundleManifest"))
            for (auto& n : m->GetAllAssetBundles()) (void)m->GetAllDependencies(n);
        engine.RunFrames(2);  // first-frame calls of the built components, then their clean-up
        b->Unload(true);
    }
    return 0;
}
