// Bundle reader: any bytes give a bundle or none, never a crash or an out-of-bounds read.
#include <cstddef>
#include <cstdint>

#include "vorn/bundle/asset_bundle.h"
#include "vorn/core/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (vorn::Log::SetConsoleEnabled(false), true);
    (void)quiet;
    auto b = vorn::AssetBundle::LoadFromMemory(data, size, "fuzz");
    if (b) {
        for (auto& n : b->GetAllAssetNames()) (void)b->LoadAsset<vorn::Object>(n);
        if (auto* m = b->LoadAsset<vorn::AssetBundleManifest>("AssetBundleManifest"))
            for (auto& n : m->GetAllAssetBundles()) (void)m->GetAllDependencies(n);
        b->Unload(false);
    }
    return 0;
}
