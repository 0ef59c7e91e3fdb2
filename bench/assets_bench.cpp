// Asset measurements:
//  - BM_BundleManager200/T: 200 bundles of one pack (each with two dependencies)
//    requested last-first through AssetBundleManager_Vorn on the virtual clock, until every
//    callback came (game_s: game seconds that took), read ahead on the worker threads (T 1) or
//    each file read at its load (T 0).
//  - BM_BundleManager200Pictures/T: the same with a 256 x 256 picture (PNG) in every bundle,
//    whose decoding the workers take off the main thread.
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
#include "vorn/gfx/texture.h"

using namespace vorn;
namespace sfs = std::filesystem;

namespace {

// Compares loading bundles through the managers with a bare read of the same bytes. The benchmarks
// share one pack on disk, which the first of them to run builds before its timed loop and which is
// deleted at process exit. The two manager benchmarks point an engine at the pack as its packaged
// folder and at a persistent folder that the pack never creates, then step game time until the
// callbacks have come.
constexpr int kBundles = 200;

// A picture of noise, so that it neither compresses nor decodes quickly.
std::vector<uint8_t> NoisePng(int size, uint32_t seed) {
    std::vector<uint8_t> px(static_cast<size_t>(size) * size * 4);
    for (auto& b : px) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return image::EncodePng(size, size, px);
}

struct Pack {
    std::string root;
    explicit Pack(bool pictures) {
        root = (sfs::temp_directory_path() /
                ("vorn-assets-bench-" + std::to_string(::getpid()) + (pictures ? "-pictures" : "")))
                   .string();
        sfs::create_directories(root + "/bench");
        AssetBundleManifest m;
        std::vector<uint8_t> blob(16 * 1024, 7);
        for (int i = 0; i < kBundles; ++i) {
            std::string name = "b" + std::to_string(i) + ".bndl";
            AssetBundleWriter w;
            w.AddBytes("data", blob);
            w.AddText("name", name);
            if (pictures) w.AddTexture("picture", NoisePng(256, static_cast<uint32_t>(i)));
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

Pack& ThePack(bool pictures = false) {
    static Pack plain(false);
    if (!pictures) return plain;
    static Pack withPictures(true);
    return withPictures;
}

void Load200(benchmark::State& state, bool pictures) {
    Log::SetConsoleEnabled(false);
    Pack& p = ThePack(pictures);
    for (auto _ : state) {
        Engine engine;
        engine.app().streamingAssetsPath = p.root;
        engine.app().persistentDataPath = p.root + "/none";
        engine.app().temporaryCachePath = p.root + "/none";
        auto* mgr = AssetBundleManager_Vorn::Instance();
        mgr->debug_Vorn = false;
        mgr->readAhead = state.range(0) != 0;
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
void BM_BundleManager200(benchmark::State& state) { Load200(state, false); }
void BM_BundleManager200Pictures(benchmark::State& state) { Load200(state, true); }
BENCHMARK(BM_BundleManager200)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BundleManager200Pictures)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Cat200(benchmark::State& state) {
    Pack& p = ThePack();
    // The command is put together outside the loop, but each timed pass still pays for the shell
    // that std::system starts.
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
    // This first load fills the cache before timing starts, so the loop below measures repeat
    // requests only.
    mgr->LoadAsset(asset, [&](AssetPtr) { loaded = true; });
    engine.RunUntil([&] { return loaded; }, 2);
    if (!loaded) state.SkipWithError("the asset did not load");
    int hits = 0;
    auto cb = [&](AssetPtr) { ++hits; };
    // Converted to the callback type once here, so the loop does not pay for that conversion on
    // each call.
    ResManager_Vorn::AssetCallback callback = cb;
    for (auto _ : state) {
        mgr->LoadAsset(asset, callback);
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_ResManagerCacheHit);

}  // namespace
