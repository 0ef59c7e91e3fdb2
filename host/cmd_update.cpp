// vorn-host update / subapp / precache: one update pass, a foreground sub-app
// download, a background pre-caching chain.
#include <cstdio>
#include <cstdlib>

#include "vorn/delivery/app_update_and_downloader_vorn.h"
#include "host/host.h"
#include "vorn/launch/app_const.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"

namespace vorn::host {
namespace {

// The packaged configuration, as the launch reads it.
void ReadConfig(Engine& e) {
    if (e.app().streamingAssetsPath.empty()) return;
    auto applied = std::make_shared<bool>(false);
    e.StartTask(AppConst::ReadPackaged(applied));
    e.RunUntil([&] { return e.TaskCount() == 0; }, 10);  // a packaged file: answered at once
    if (!*applied) Log::Info("config.json error");
}

bool ParseVersion(const Options& o, int32_t& version) {
    version = -1;
    if (const std::string* v = Extra(o, "version")) {
        char* end = nullptr;
        long n = std::strtol(v->c_str(), &end, 10);
        if (!end || *end || v->empty()) return false;
        version = static_cast<int32_t>(n);
    }
    return true;
}

struct Outcome {
    bool done = false, ok = false;
};

int Finish(Engine& e, Outcome& out, ProgressBar& bar, double maxSeconds, const char* what) {
    bool finished = e.RunUntil([&] { return out.done; }, maxSeconds);
    bar.Finish();
    if (!finished) {
        std::fprintf(stderr, "vorn-host %s: not finished within %.0f s of game time\n", what, maxSeconds);
        return kExitFailure;
    }
    e.RunFrames(3);  // let the component finish its last steps (list writes, clean-up)
    return out.ok ? kExitOk : kExitFailure;
}

// One foreground operation of the downloader: parse "ID [--version N]", start
// it, report its outcome and wait for it.
struct Foreground {
    const char* command;  // "update" or "subapp"
    const char* usage;
    const char* done;     // printed with the id on completion
    const char* failed;   // printed with the id on failure
    void (AppUpdateAndDownloader_Vorn::*start)(const std::string&, int32_t);
};

int RunForeground(const Foreground& f, int argc, char** argv) {
    auto o = ParseOptions(argc, argv, {"version"});
    int32_t version = -1;
    if (!o || o->positional.size() != 1 || !ParseVersion(*o, version)) {
        std::fprintf(stderr, "usage: vorn-host %s [common options]\n", f.usage);
        return kExitUsage;
    }
    Session s;
    if (!StartSession(*o, s)) return kExitFailure;
    Engine& e = *s.engine;
    ReadConfig(e);
    auto* dl = AppUpdateAndDownloader_Vorn::Instance();
    Outcome out;
    ProgressBar bar(o->positional[0]);
    dl->OnProgress_Vorn = [&](float p) { bar.Show(p); };
    dl->OnNoUpdate_Vorn = [&] {
        std::printf("no update\n");
        out = {true, true};
    };
    dl->OnComplete_Vorn = [&](const std::string& id) {
        if (out.done) return;  // the completion that follows a failure
        std::printf("%s %s\n", f.done, id.c_str());
        out = {true, true};
    };
    dl->OnFail_Vorn = [&](const std::string& id) {
        std::fprintf(stderr, "%s of %s failed\n", f.failed, id.c_str());
        out = {true, false};
    };
    (dl->*f.start)(o->positional[0], version);
    return Finish(e, out, bar, o->maxSeconds, f.command);
}

int Update(int argc, char** argv) {
    return RunForeground({"update", "update APP [--version N]", "updated", "update",
                          &AppUpdateAndDownloader_Vorn::UpdateGame},
                         argc, argv);
}

int SubApp(int argc, char** argv) {
    return RunForeground({"subapp", "subapp ID [--version N]", "installed", "download",
                          &AppUpdateAndDownloader_Vorn::DownloadSonApp},
                         argc, argv);
}

int Precache(int argc, char** argv) {
    auto o = ParseOptions(argc, argv, {"file-type"});
    if (!o || o->positional.size() != 1) {
        std::fprintf(stderr, "usage: vorn-host precache ID:VER[,ID:VER...] [--file-type BITS] [common options]\n");
        return kExitUsage;
    }
    std::vector<SubAppConfig> list;
    std::string queue = o->positional[0];
    size_t start = 0;
    while (start <= queue.size()) {
        size_t comma = queue.find(',', start);
        std::string item = queue.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t colon = item.find(':');
        char* end = nullptr;
        long v = colon == std::string::npos ? 0 : std::strtol(item.c_str() + colon + 1, &end, 10);
        if (colon == std::string::npos || colon == 0 || !end || *end) {
            std::fprintf(stderr, "vorn-host precache: '%s' is not ID:VERSION\n", item.c_str());
            return kExitUsage;
        }
        list.push_back({item.substr(0, colon), static_cast<int32_t>(v)});
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    int32_t bits = 0;
    if (const std::string* b = Extra(*o, "file-type")) {
        char* end = nullptr;
        bits = static_cast<int32_t>(std::strtol(b->c_str(), &end, 10));
        if (!end || *end) return kExitUsage;
    }
    Session s;
    if (!StartSession(*o, s)) return kExitFailure;
    Engine& e = *s.engine;
    ReadConfig(e);
    auto* dl = AppUpdateAndDownloader_Vorn::Instance();
    Outcome out;
    ProgressBar bar("precache");
    dl->OnBackProgress_Vorn = [&](float p) { bar.Show(p); };
    dl->OnBackComplete_Vorn = [&](const std::string& id) { std::printf("\ninstalled %s\n", id.c_str()); };
    dl->OnBackFail_Vorn = [&](const std::string& id) {
        std::fprintf(stderr, "pre-caching of %s failed\n", id.c_str());
        out = {true, false};
    };
    dl->BackDownloadSonApp(list, bits, "", "");
    bool finished = e.RunUntil([&] { return out.done || !dl->_BackdownloadTask_Vorn.IsRunning(); }, o->maxSeconds);
    bar.Finish();
    if (!finished) return kExitFailure;
    e.RunFrames(3);
    return out.done ? kExitFailure : kExitOk;
}

Registrar regUpdate({"update", "update APP [--version N]              one main-pack / sub-app list update", Update});
Registrar regSubApp({"subapp", "subapp ID [--version N]               foreground sub-app download", SubApp});
Registrar regPrecache({"precache", "precache ID:VER[,ID:VER...] [--file-type BITS]   background pre-caching chain",
                       Precache});

}  // namespace
}  // namespace vorn::host
