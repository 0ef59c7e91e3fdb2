// vorn-bench-queue BASE_URL COUNT OUT_DIR CA_FILE: fetches BASE_URL/f<i>.bin
// for i < COUNT through DownloadOneFile into OUT_DIR, on the virtual clock,
// stepping a frame whenever the network has news. Exit 0 when all arrived.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/io/backends.h"
#include "platform/io/curl_backend.h"
#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/core/settings.h"
#include "vorn/delivery/download_one_file.h"

using namespace vorn;

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: vorn-bench-queue BASE_URL COUNT OUT_DIR CA_FILE\n");
        return 2;
    }
    std::string base = argv[1], outDir = argv[3];
    int count = std::atoi(argv[2]);
    Log::SetMinimumLevel(LogLevel::Warning);
    Engine e;
    e.settings().Set("ca_file", std::string(argv[4]));
    InstallDefaultBackends(e);
    DownloadOneFile* m = DownloadOneFile::Instance();
    DownloadOneFile::AssetArray assets;
    for (int i = 0; i < count; ++i)
        assets.push_back(DownloadOneFile::Asset::Make(base + "/f" + std::to_string(i) + ".bin",
                                                      outDir + "/f" + std::to_string(i) + ".bin"));
    bool done = false, failed = false;
    m->LoadGroup(
        assets, [&](const DownloadOneFile::AssetArray&) { done = true; },
        [&](const DownloadOneFile::AssetArray&) { failed = true; });
    auto t0 = std::chrono::steady_clock::now();
    // The engine's own loop: on the virtual clock it waits for the network after a frame that found nothing new.
    e.RunUntil([&] { return done || failed; }, 3600);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%d files in %.3f s, %lld frames\n", count, s, static_cast<long long>(e.frameCount()));
    return failed ? 1 : 0;
}
