// vorn-host run: the launch, from the launch page to the main page scene.
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "host/host.h"
#include "host/render_host.h"
#include "host/script_player.h"
#include "platform/window/sdl_window.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/delivery/app_update_and_downloader_vorn.h"
#include "vorn/launch/app_const.h"
#include "vorn/launch/consent_gates.h"
#include "vorn/launch/launch_page_manager.h"
#include "vorn/launch/launch_scene.h"

namespace vorn::host {
namespace {

// Drives the launch scene frame by frame until the main page scene has loaded, the app asks to
// quit or the game-time limit runs out. A scene listener sets a flag, and the condition given to
// RunUntil reads it, also copying the launch page's progress to the bar. The fallback scene and
// the listener are set up before the launch scene is loaded, so that neither can come too late.
constexpr const char* kMainPage = "MainApp_MainPage";

// What the code loader reported, read from its log lines (it keeps no record
// of its own): whether the game code module loaded, the first reason it did
// not, and the first ABI description that did not match.
class LoaderWatch {
public:
    LoaderWatch() {
        sink_ = Log::AddSink([this](LogLevel level, const std::string& text) { See(level, text); });
    }
    ~LoaderWatch() { Log::RemoveSink(sink_); }

    // Empty when the module loaded and every description matched.
    std::string Problem() const {
        std::lock_guard<std::mutex> lock(m_);
        if (!loaded_)
            return "main page reached without the game code: " +
                   (failure_.empty() ? "the code loader did not run" : failure_);
        if (!abi_.empty()) return "main page reached with game code built against another shell: " + abi_;
        return {};
    }

private:
    void See(LogLevel level, const std::string& text) {
        static const std::string loader = "[LoadDll] ", meta = "LoadMetadataForAOTAssembly:";
        std::lock_guard<std::mutex> lock(m_);
        if (text == "[LoadDll] game code module loaded") {
            loaded_ = true;
        } else if (level == LogLevel::Error && text.rfind(loader, 0) == 0 && failure_.empty()) {
            // "[LoadDll] GameLogic.dll.bytes not loaded: why" reads "GameLogic.dll.bytes: why"
            failure_ = text.substr(loader.size());
            size_t cut = failure_.find(" not loaded: ");
            if (cut != std::string::npos) failure_.replace(cut, 13, ": ");
        } else if (text.rfind(meta, 0) == 0 && abi_.empty()) {
            // "LoadMetadataForAOTAssembly:NAME. mode:MODE ret:CODE"
            size_t ret = text.rfind(" ret:");
            size_t dot = text.find(". mode:");
            if (ret == std::string::npos || dot == std::string::npos || text.substr(ret + 5) == "0") return;
            std::string code = text.substr(ret + 5);
            const char* what = code == "1"   ? "not an ABI description"
                               : code == "2" ? "a module this shell does not describe"
                                             : "built against another form of the module";
            abi_ = text.substr(meta.size(), dot - meta.size()) + ".bytes: " + what + " (result " + code + ")";
        }
    }

    mutable std::mutex m_;
    int sink_ = 0;
    bool loaded_ = false;
    std::string failure_, abi_;
};

// Milestones of the launch for the terminal, from its analytics events
// (queued from any thread, reported on the main thread).
class Milestones {
public:
    explicit Milestones(Engine& e) : e_(e) {
        hadList_ = fs::Exists(e.app().persistentDataPath + "/mainapp.txt");
        versionBefore_ = e.preferences().GetInt("MiniVersion", 0);
        observer_ = AddEventObserver([this](const std::string& name) {
            std::lock_guard<std::mutex> lock(m_);
            events_.push_back(name);
        });
        // The download queue's own line for each file it stored.
        sink_ = Log::AddSink([this](LogLevel, const std::string& text) {
            if (text.rfind("DownloadOneFile>> success:", 0) != 0) return;
            std::lock_guard<std::mutex> lock(m_);
            ++downloaded_;
        });
    }
    ~Milestones() {
        RemoveEventObserver(observer_);
        Log::RemoveSink(sink_);
    }

    // Each frame: prints what happened.
    void Poll() {
        std::vector<std::string> events;
        int downloaded = 0;
        {
            std::lock_guard<std::mutex> lock(m_);
            events.swap(events_);
            downloaded = downloaded_;
        }
        for (const std::string& name : events) {
            if (name == "unzip_finish") {
                int version = e_.preferences().GetInt("MiniVersion", 0);
                if (!fs::Exists(e_.app().persistentDataPath + "/mainapp.txt")) continue;  // nothing could be unpacked
                if (!hadList_ || version != versionBefore_)
                    Say("unpacked the packaged content (version " + std::to_string(version) + ")");
                else
                    Say("packaged content version " + std::to_string(version) + " is installed");
            } else if (name == "update_start") {
                // No reset of the count here: events can reach the host after
                // the files they announce (the analytics queue waits for its service).
                updating_ = true;
                std::string from = AppUpdateAndDownloader_Vorn::IsInited()
                                       ? AppUpdateAndDownloader_Vorn::Instance()->_currUrls_Vorn.url
                                       : std::string();
                Say("updating mainapp from " + from);
            } else if (name == "update_completed") {
                updating_ = false;
                Say("mainapp updated: " + std::to_string(downloaded) + (downloaded == 1 ? " file" : " files") +
                    " downloaded");
                std::lock_guard<std::mutex> lock(m_);
                downloaded_ -= downloaded;
            } else if (name == "update_fail") {
                updating_ = false;
            }
        }
    }

    // At the main page: the update's problems, if any (the launch went on without it).
    void ReportUpdate() {
        Poll();
        std::string why;
        if (AppUpdateAndDownloader_Vorn::IsInited()) why = AppUpdateAndDownloader_Vorn::Instance()->failureReason();
        if (!why.empty())
            Warn("the update of mainapp failed, the launch went on with the installed content: " + why);
        else if (updating_)
            Warn("the update of mainapp did not finish within the launch's time-out (\"timeOut\": " +
                 std::to_string(AppConst::timeOut()) + " s), the launch went on with the installed content");
    }

private:
    Engine& e_;
    std::mutex m_;
    std::vector<std::string> events_;
    int downloaded_ = 0, sink_ = 0;
    bool hadList_ = false, updating_ = false;
    int versionBefore_ = 0, observer_ = 0;
};

int Run(int argc, char** argv) {
    auto opts = ParseOptions(argc, argv, {"script"});
    if (!opts) return kExitUsage;
    if (!opts->positional.empty()) return UsageError("unexpected argument '" + opts->positional[0] + "'");
    if (!opts->demo && opts->packaged.empty()) return UsageError("give --packaged DIR or --demo");
    std::vector<ScriptStep> script;
    if (const std::string* file = Extra(*opts, "script")) {
        std::string error;
        if (!fs::Exists(*file)) return UsageError("--script: no such file '" + *file + "'");
        if (!LoadScript(*file, script, &error)) return UsageError(error);
    }
    {
        std::string mode;
        int w = 0, h = 0;
        if (!ParseRenderOptions(*opts, mode, w, h)) return kExitUsage;
    }
    Session s;
    if (int rc = StartSession(*opts, s)) return rc;
    Engine& e = *s.engine;
    RenderHost render;
    if (!render.Start(*opts, e)) return kExitFailure;
    if (Window* window = render.window(); window && !script.empty()) {
        std::string error;  // before the launch: a script that cannot play in this window fails at once
        if (!window->StartSyntheticPointer(&error)) return Failure("--script in a window: " + error);
    }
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
    LoaderWatch loader;
    Milestones milestones(e);
    RegisterLaunchScene(e);
    e.LoadScene(kLaunchSceneName);

    ProgressBar bar("launch");
    bool quit = false;
    bool ok = RunUntil(
        e,
        [&] {
            milestones.Poll();
            if (QuitRequested(e)) return quit = true;
            if (!render.Pump(e)) return closed = true;
            if (GameObject* page = e.Find("LaunchPage"))
                if (auto* m = page->GetComponent<LaunchPageManager>())
                    if (m->progress_Vorn) bar.Show(m->progress_Vorn->fillAmount);
            return reached;
        },
        opts->maxSeconds);
    if (ok && !quit) bar.Show(1.0f);
    bar.Finish();
    if (closed) {
        Say("window closed before the main page");
        return kExitOk;
    }
    if (quit) return Failure("the app quit before the main page");
    if (!ok) {
        render.Finish(e);  // the last frame shows where the launch stood
        return Failure("the main page was not reached within " + FormatSeconds(opts->maxSeconds) + " of game time");
    }
    e.Step();  // the main page's first frame
    milestones.ReportUpdate();
    Say(std::string("reached ") + kMainPage + " after " + FormatSeconds(e.time()) + " of game time");
    if (std::string problem = loader.Problem(); !problem.empty()) return Failure(problem);
    if (!script.empty()) {
        std::string error;
        if (!PlayScript(e, script, render.window(), &error)) return Failure(error);
    }
    // A screenshot shows the page once its entry animations have run (one second).
    if (!opts->screenshot.empty() && !render.windowed()) e.RunFor(1.0);
    // In a window the game goes on until the window is closed (a script's run ends with it).
    if (render.windowed() && script.empty()) e.RunUntil([&] { return !render.Pump(e) || QuitRequested(e); }, 1e12);
    return render.Finish(e) ? kExitOk : kExitFailure;
}

const char* kRunHelp =
    "Builds the \"Launch\" scene and runs frames until the scene \"MainApp_MainPage\" is loaded:\n"
    "configuration, packaged content, the update check under \"timeOut\", the code loader, the\n"
    "hand-over. Exit 0 when the main page runs on the game code; 1 when it was not reached within\n"
    "--max-seconds, the app quit, or the game code module did not load (the reason is printed).\n"
    "--script FILE then plays pointer input at game times and writes screenshots, one step a line:\n"
    "  TIME tap X Y | TIME drag X1 Y1 X2 Y2 [SECONDS] | TIME scribble SECONDS X1 Y1 ... |\n"
    "  TIME screenshot FILE   (TIME: game seconds after the main page; points: pixels from the top left\n"
    "  of the 1080x1920 design screen). With --window the pointer goes through the X server (XTEST)\n"
    "  and the window's events, and the run ends with the script.\n";

Registrar reg({"run", "run --packaged DIR|--demo [--script FILE]", "launch to the main page scene", Run, kRunHelp});

}  // namespace
}  // namespace vorn::host
