// Asset measurements:
//  - BM_BundleManager200: 200 bundles of one pack (each with two dependencies)
//    requested last-first through AssetBundleManager_Vorn on the virtual clock, until every
//    callback came (game_s: game seconds that took).
//  - BM_Cat200: the same 200 files read with `cat` (one process), for the wall-time ratio.
//  - BM_ResManagerCacheHit: one ResManager_Vorn.LoadAsset answered from the cache.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "vorn/assets/asset_bundle_manager_vorn.h"
#include "vorn/assets/res_manager_vorn.h"
#include "vorn/bundle/asset_bundle.h"
#include "vorn/core/log.h"

using namespace vorn;
namespace sfs = std::filesystem;

namespace {

constexpr int kBundles = 200;

struct Pack {
    std::string root;
    Pack() {
        root = (sfs::temp_directory_path() / ("vorn-assets-bench-" + std::to_string(::getpid()))).string();
        sfs::create_directories(root + "/bench");
        AssetBundleManifest m;
        std::vector<uint8_t> blob(16 * 1024, 7);
        for (int i = 0; i < kBundles; ++i) {
            std::string name = "b" + std::to_string(i) + ".bndl";
            AssetBundleWriter w;
            w.AddBytes("data", blob);
            w.AddText("name", name);
            w.WriteFile(root + "/bench/" + name);
            std::vector<std::string> deps;
            if (i > 0) deps.push_back("b" + std::to_string(i - 1) + ".bndl");
            if (i > 1) deps.push_back("b" + std::to_string(i - 2) + ".bndl");
            m.SetDirectDependencies(name, deps);
        }
        AssetBundleWriter mw;
        mw.AddManifest(m);
        mw.WriteFile(root + "/bench/bench");
    }
    ~Pack() {
        std::error_code ec;
        sfs::remove_all(root, ec);
    }
};

Pack& ThePack() {
    static Pack p;
    return p;
}

void BM_BundleManager200(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    Pack& p = ThePack();
    for (auto _ : state) {
        Engine engine;
        engine.app().streamingAssetsPath = p.root;
        engine.app().persistentDataPath = p.root + "/none";
        engine.app().temporaryCachePath = p.root + "/none";
        auto* mgr = AssetBundleManager_Vorn::Instance();
        mgr->debug_Vorn = false;
        int done = 0;
        // Newest first, so that the dependency step really loads (one dependency per frame).
        for (int i = kBundles - 1; i >= 0; --i)
            mgr->LoadAsset(
                "bench/b" + std::to_string(i) + ".bndl", [&](AssetBundle*) { ++done; },
                [&](const std::string&) { ++done; });
        engine.RunUntil([&] { return done == kBundles; }, 600);
        if (done != kBundles) state.SkipWithError("not every bundle arrived");
        state.counters["game_s"] = engine.time();
    }
}
BENCHMARK(BM_BundleManager200)->Unit(benchmark::kMillisecond);

void BM_Cat200(benchmark::State& state) {
    Pack& p = ThePack();
    std::string cmd = "cd '" + p.root + "/bench' && cat";
    for (int i = 0; i < kBundles; ++i) cmd += " b" + std::to_string(i) + ".bndl";
    cmd += " > /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("cat failed");
}
BENCHMARK(BM_Cat200)->Unit(benchmark::kMillisecond);

void BM_ResManagerCacheHit(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    Pack& p = ThePack();
    Engine engine;
    engine.app().streamingAssetsPath = p.root;
    engine.app().persistentDataPath = p.root + "/none";
    auto* mgr = ResManager_Vorn::Instance();
    mgr->debug = false;
    auto asset = Asset::Make("bench/b0.bndl", AssetType::Bytes);
    bool loaded = false;
    mgr->LoadAsset(asset, [&](AssetPtr) { loaded = true; });
    engine.RunUntil([&] { return loaded; }, 2);
    if (!loaded) state.SkipWithError("the asset did not load");
    int hits = 0;
    auto cb = [&](AssetPtr) { ++hits; };
    ResManager_Vorn::AssetCallback callback = cb;
    for (auto _ : state) {
        mgr->LoadAsset(asset, callback);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_ResManagerCacheHit);

}  // namespace
