// vorn-host update / subapp / precache: one update pass, a foreground sub-app
// download, a background pre-caching chain.
#include <cstdio>
#include <cstdlib>

#include "host/host.h"
#include "platform/core/format.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/delivery/app_update_and_downloader_vorn.h"
#include "vorn/launch/app_const.h"

namespace vorn::host {
namespace {

// The packaged configuration, as the launch reads it.
void ReadConfig(Engine& e) {
    // Without a packaged folder there is no configuration to read, and the command goes on without
    // one.
    if (e.app().streamingAssetsPath.empty()) return;
    // Shared with the task, because the wait below can give up while the task is still running.
    auto applied = std::make_shared<bool>(false);
    e.StartTask(AppConst::ReadPackaged(applied));
    // Waits until the engine has no task at all, so this has to run before the downloader starts
    // any of its own.
    e.RunUntil([&] { return e.TaskCount() == 0; }, 10);  // a packaged file: answered at once
    if (!*applied) Log::Info("config.json error");
}

// The downloader's first cause, with a hint at the option that usually fixes it.
std::string Reason(const AppUpdateAndDownloader_Vorn& dl) {
    std::string why = dl.failureReason();
    if (why.empty()) return "no reason was recorded (run with -v or --log FILE for the log)";
    auto has = [&](const char* s) { return why.find(s) != std::string::npos; };
    if (has("SSL") || has("certificate")) return why + " (is --ca-file right?)";
    if (has("Could not connect") || has("Couldn't connect") || has("Connection refused"))
        return why + " (is the server running?)";
    if (has("Could not resolve") || has("resolve host")) return why + " (is the --server address right?)";
    return why;
}

// Written by the downloader's callbacks and polled by the waiting loop; ok means something only
// once done is set.
struct Outcome {
    bool done = false, ok = false;
};

int Finish(Engine& e, Outcome& out, ProgressBar& bar, double maxSeconds, const std::string& what) {
    bool finished = RunUntil(
        e, [&] { return out.done; }, maxSeconds);
    bar.Finish();
    if (!finished) return Failure(what + " not finished within " + FormatSeconds(maxSeconds) + " of game time");
    e.RunFrames(3);  // let the component finish its last steps (list writes, clean-up)
    return out.ok ? kExitOk : kExitFailure;
}

bool ParseVersion(const Options& o, int32_t& version) {
    version = -1;
    const std::string* v = Extra(o, "version");
    if (!v) return true;
    if (!ParseInt32(*v, version) || version <= 0) {
        UsageError("--version takes a positive whole number, not '" + *v + "'");
        return false;
    }
    return true;
}

// One foreground operation of the downloader: parse "ID [--version N]", start
// it, report its outcome and wait for it.
struct Foreground {
    const char* done;    // printed with the id on completion
    const char* failed;  // printed with the id on failure
    // Both operations have this signature, so one runner serves both. The second argument is the
    // version.
    void (AppUpdateAndDownloader_Vorn::*start)(const std::string&, int32_t);
};

int RunForeground(const Foreground& f, int argc, char** argv) {
    auto o = ParseOptions(argc, argv, {"version"});
    if (!o) return kExitUsage;
    if (o->positional.size() != 1)
        return UsageError(o->positional.empty() ? "which pack? give its id"
                                                : "one id only ('" + o->positional[1] + "' is one too many)");
    int32_t version = -1;
    if (!ParseVersion(*o, version)) return kExitUsage;
    Session s;
    if (int rc = StartSession(*o, s)) return rc;
    Engine& e = *s.engine;
    ReadConfig(e);
    auto* dl = AppUpdateAndDownloader_Vorn::Instance();
    const std::string id = o->positional[0];
    Outcome out;
    ProgressBar bar(id);
    dl->OnProgress_Vorn = [&](float p) { bar.Show(p); };
    dl->OnNoUpdate_Vorn = [&] {
        if (out.done) return;
        bar.Finish();
        Say("no update");
        out = {true, true};
    };
    dl->OnComplete_Vorn = [&](const std::string& done) {
        if (out.done) return;  // the completion that follows a failure
        bar.Finish();
        Say(std::string(f.done) + " " + done);
        out = {true, true};
    };
    dl->OnFail_Vorn = [&, dl](const std::string& failed) {
        if (out.done) return;  // one report per failure
        bar.Finish();
        Failure(std::string(f.failed) + " of " + failed + " failed: " + Reason(*dl));
        out = {true, false};
    };
    (dl->*f.start)(id, version);
    return Finish(e, out, bar, o->maxSeconds, std::string(f.failed) + " of " + id);
}

int Update(int argc, char** argv) {
    return RunForeground({"updated", "update", &AppUpdateAndDownloader_Vorn::UpdateGame}, argc, argv);
}

int SubApp(int argc, char** argv) {
    return RunForeground({"installed", "download", &AppUpdateAndDownloader_Vorn::DownloadSonApp}, argc, argv);
}

// "ID:VER[,ID:VER...]" into the chain's entries; false (after the usage error) on a bad item.
bool ParseQueue(const std::string& queue, std::vector<SubAppConfig>& list) {
    size_t start = 0;
    while (start <= queue.size()) {
        size_t comma = queue.find(',', start);
        std::string item = queue.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t colon = item.find(':');
        int32_t v = 0;
        if (colon == std::string::npos || colon == 0 || !ParseInt32(item.substr(colon + 1), v) || v <= 0) {
            UsageError("'" + item + "' is not ID:VERSION (a sub-app id and a positive version)");
            return false;
        }
        list.push_back({item.substr(0, colon), v});
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

int Precache(int argc, char** argv) {
    auto o = ParseOptions(argc, argv, {"file-type"});
    if (!o) return kExitUsage;
    if (o->positional.size() != 1)
        return UsageError(o->positional.empty() ? "which sub-apps? give ID:VER[,ID:VER...]"
                                                : "one queue only ('" + o->positional[1] + "' is one too many)");
    std::vector<SubAppConfig> list;
    if (!ParseQueue(o->positional[0], list)) return kExitUsage;
    int32_t bits = 0;
    if (const std::string* b = Extra(*o, "file-type"))
        if (!ParseInt32(*b, bits) || bits < 0)
            return UsageError("--file-type takes bits (2, 4 or 6), not '" + *b + "'");
    Session s;
    if (int rc = StartSession(*o, s)) return rc;
    Engine& e = *s.engine;
    ReadConfig(e);
    auto* dl = AppUpdateAndDownloader_Vorn::Instance();
    Outcome out;
    ProgressBar bar("precache");
    int installed = 0;
    dl->OnBackProgress_Vorn = [&](float p) { bar.Show(p); };
    dl->OnBackComplete_Vorn = [&](const std::string& id) {
        bar.Finish();
        Say("installed " + id);
        ++installed;
    };
    dl->OnBackFail_Vorn = [&, dl](const std::string& id) {
        if (out.done) return;
        bar.Finish();
        Failure("pre-caching of " + id + " failed: " + Reason(*dl));
        out = {true, false};
    };
    dl->BackDownloadSonApp(list, bits, "", "");
    bool finished = RunUntil(
        e, [&] { return out.done || !dl->_BackdownloadTask_Vorn.IsRunning(); }, o->maxSeconds);
    bar.Finish();
    if (!finished) return Failure("pre-caching not finished within " + FormatSeconds(o->maxSeconds) + " of game time");
    e.RunFrames(3);
    if (!out.done && installed == 0) Say("nothing to pre-cache: every sub-app of the queue is installed");
    return out.done ? kExitFailure : kExitOk;
}

const char* kUpdateHelp =
    "Brings one pack (mainapp or a sub-app) up to date against the content servers by its\n"
    "checksum list. Prints \"updated APP\" or \"no update\"; on failure the first cause (URL and\n"
    "status, the HTTP client's error, or a path).\n\n"
    "options:\n"
    "      --version N                the server folder's version (default: wrapVersion)\n";
const char* kSubAppHelp =
    "Downloads and installs a sub-app in the foreground (ID.zip, IDraw.zip and ID.txt).\n"
    "Prints \"installed ID\"; on failure the first cause.\n\n"
    "options:\n"
    "      --version N                the server folder's version (default: wrapVersion)\n";
const char* kPrecacheHelp =
    "Runs the background pre-caching chain over the queue. Prints \"installed ID\" per sub-app;\n"
    "stops at the first failure and prints its cause.\n\n"
    "options:\n"
    "      --file-type BITS           2: the bundle folder, 4: the raw folder must exist to\n"
    "                                 count as installed (default 0: the list alone)\n";

Registrar regUpdate({"update", "update APP [--version N]", "one main-pack / sub-app list update", Update, kUpdateHelp});
Registrar regSubApp({"subapp", "subapp ID [--version N]", "foreground sub-app download", SubApp, kSubAppHelp});
Registrar regPrecache({"precache", "precache ID:VER[,ID:VER...] [--file-type BITS]", "background pre-caching chain",
                       Precache, kPrecacheHelp});

}  // namespace
}  // namespace vorn::host
