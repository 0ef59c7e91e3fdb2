// vorn-host run: the launch, from the launch page to the main page scene.
#include <cstdio>

#include "host/host.h"
#include "host/render_host.h"
#include "vorn/launch/consent_gates.h"
#include "vorn/launch/launch_page_manager.h"
#include "vorn/launch/launch_scene.h"
#include "vorn/core/log.h"

namespace vorn::host {
namespace {

constexpr const char* kMainPage = "MainApp_MainPage";

int Run(int argc, char** argv) {
    auto opts = ParseOptions(argc, argv);
    if (!opts) return kExitUsage;
    if (!opts->positional.empty()) {
        std::fprintf(stderr, "vorn-host run: unexpected argument '%s'\n", opts->positional[0].c_str());
        return kExitUsage;
    }
    if (!opts->demo && opts->packaged.empty()) {
        std::fprintf(stderr, "vorn-host run: give --packaged DIR or --demo\n");
        return kExitUsage;
    }
    {
        std::string mode;
        int w = 0, h = 0;
        if (!ParseRenderOptions(*opts, mode, w, h)) return kExitUsage;
    }
    Session s;
    if (!StartSession(*opts, s)) return kExitFailure;
    Engine& e = *s.engine;
    RenderHost render;
    if (!render.Start(*opts, e)) return kExitFailure;
    bool closed = false;
    Log::Info("vorn-host: packaged folder " + e.app().streamingAssetsPath + ", data folder " +
              e.app().persistentDataPath);

    // Until the game module is loaded by the code loader, the host provides the main page.
    if (!e.HasScene(kMainPage))
        e.RegisterScene(kMainPage, [](Engine& en) {
            en.CreateObject("MainPage");
            Log::Info("Main page started");
        });
    bool reached = false;
    e.sceneLoaded.Add([&](const std::string& name) {
        if (name == kMainPage) reached = true;
    });
    RegisterLaunchScene(e);
    e.LoadScene(kLaunchSceneName);

    ProgressBar bar("launch");
    bool quit = false;
    bool ok = e.RunUntil(
        [&] {
            if (QuitRequested(e)) return quit = true;
            if (!render.Pump(e)) return closed = true;
            if (GameObject* page = e.Find("LaunchPage"))
                if (auto* m = page->GetComponent<LaunchPageManager>())
                    if (m->progress_Vorn) bar.Show(m->progress_Vorn->fillAmount);
            return reached;
        },
        opts->maxSeconds);
    if (ok) bar.Show(1.0f);
    bar.Finish();
    if (closed) {
        std::printf("window closed before the main page\n");
        return kExitOk;
    }
    if (quit) {
        Log::Error("vorn-host run: the app quit before the main page");
        return kExitFailure;
    }
    if (!ok) {
        Log::Error("vorn-host run: the main page was not reached within " + std::to_string(opts->maxSeconds) +
                   " s of game time");
        return kExitFailure;
    }
    e.Step();  // the main page's first frame
    std::printf("reached %s after %.2f s of game time\n", kMainPage, e.time());
    std::fflush(stdout);
    // A screenshot shows the page once its entry animations have run (one second).
    if (!opts->screenshot.empty() && !render.windowed()) e.RunFor(1.0);
    // In a window the game goes on until the window is closed.
    if (render.windowed())
        e.RunUntil([&] { return !render.Pump(e) || QuitRequested(e); }, 1e12);
    return render.Finish(e) ? kExitOk : kExitFailure;
}

Registrar reg({"run", "run --packaged DIR|--demo [common options]   launch to the main page scene", Run});

}  // namespace
}  // namespace vorn::host
