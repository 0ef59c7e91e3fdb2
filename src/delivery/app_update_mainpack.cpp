// The main pack update: a pack is brought up to date file by file against the
// server's checksum list; files are swapped in only when every download
// succeeded and matched its checksum.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <utility>

#include "delivery/update_plan.h"
#include "platform/core/parallel.h"
#include "platform/io/digest.h"
#include "vorn/assets/path_util.h"
#include "vorn/common/sqlite.h"
#include "vorn/common/util_vorn.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/core/settings.h"
#include "vorn/delivery/app_update_and_downloader_vorn.h"
#include "vorn/delivery/download_one_file.h"
#include "vorn/delivery/streaming_web_request.h"
#include "vorn/launch/app_const.h"
#include "vorn/sdk/analytics_manager.h"

namespace vorn {

namespace sfs = std::filesystem;

// One update run: the server's list (the entries point into its text) and the
// plan made from it, kept alive across the task's waits.
struct AppUpdateAndDownloader_Vorn::UpdateRun {
    std::string app;
    std::string data;      // the persistent folder
    std::string listText;  // the server's list as received
    ChecksumListView server;
    UpdatePlan plan;

    std::string Local(uint32_t index) const { return UpdateLocalPath(data, server.entries[index]); }
};

namespace {

// Temporary files checked at once after the downloads (bounds the memory of a long list).
constexpr size_t kVerifyBatch = 2048;
// Threads that move the checked files into place.
constexpr unsigned kSwapThreads = 8;

// Identifies the set of files a run downloads (paths and checksums, in order).
uint64_t Fingerprint(const ChecksumListView& server, const std::vector<uint32_t>& indices) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::string_view s) {
        for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0xff) * 1099511628211ull;
    };
    for (uint32_t i : indices) {
        mix(server.entries[i].path);
        mix(server.entries[i].checksum);
    }
    return h;
}

// A list for the log: its line count and the first few lines, never the whole text.
std::string ListSummary(std::string_view text) {
    size_t lines = 1 + static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    std::string out = std::to_string(lines) + " lines";
    size_t start = 0;
    for (size_t i = 0; i < lines && i < 5; ++i) {
        size_t nl = text.find('\n', start);
        out += (i ? ", " : ": ");
        out += text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        start = nl + 1;
    }
    return lines > 5 ? out + ", ..." : out;
}

}  // namespace

void AppUpdateAndDownloader_Vorn::FailUpdate(const std::string& app) {
    if (auto cb = OnFail_Vorn) cb(app);
    if (auto cb = OnComplete_Vorn) cb(app);
}

// Moves every temporary file of the replace list into place, then writes the
// server's list as the installed one (last, atomically).
void AppUpdateAndDownloader_Vorn::SwapIn(UpdateRun& run) {
    // Each rename replaces one file atomically (through the no-follow walk);
    // they run on several threads because freeing a replaced file waits on the
    // disk. The log follows in list order.
    const std::vector<uint32_t>& replace = run.plan.replace;
    const std::string root = PathUtil::persistentFolder();
    std::vector<std::string> locals(replace.size()), errors(replace.size());
    std::vector<char> moved(replace.size(), 0), failed(replace.size(), 0);
    ParallelFor(replace.size(), kSwapThreads, [&](size_t k) {
        locals[k] = run.Local(replace[k]);
        if (!fs::Exists(locals[k] + "_")) return;
        moved[k] = 1;
        failed[k] = !fs::RenameBeneath(root, locals[k] + "_", locals[k], &errors[k]);
    });
    for (size_t k = 0; k < replace.size(); ++k) {
        if (!moved[k]) continue;
        if (failed[k]) Log::Error("AppUpdateAndDownload>> cannot move " + locals[k] + "_: " + errors[k]);
        Log::Info("替换临时文件..." + locals[k]);
    }
    // The files reach the disk before the list that records them.
    fs::SyncFileSystem(PathUtil::persistentFolder());
    // The server lines, each followed by a line feed: the text and one more.
    // The entries point into the text, so they go before it grows.
    run.server.entries = {};
    run.listText += '\n';
    std::string err;
    if (!fs::WriteAtomicBeneath(run.data, run.data + "/" + run.app + ".txt", run.listText, &err))
        Log::Error("AppUpdateAndDownload>> " + err);
}

void AppUpdateAndDownloader_Vorn::UpdateGame(const std::string& app, int32_t version) {
    ++updateGameCalls;
    if (manualReports) return;
    if (version <= 0) version = AppConst::wrapVersion();
    CancelDownload();
    _currentVersion_Vorn = version;
    _currentSonApp_Vorn = app;
    failureReason_.clear();
    StartTask(UpdateTask(app));
}

// Ends the two request slots that foreground and background share.
void AppUpdateAndDownloader_Vorn::ReleaseSharedRequests() {
    // Each slot is emptied after its request is disposed of, so a second release finds nothing to
    // do.
    if (_customReq_Vorn) {
        _customReq_Vorn->Dispose();
        _customReq_Vorn.reset();
    }
    if (_request_Vorn) {
        _request_Vorn->Abort();
        _request_Vorn->Dispose();
        _request_Vorn.reset();
    }
}

Task AppUpdateAndDownloader_Vorn::FetchText(std::string address, std::shared_ptr<Fetched> out, bool sharedSlot) {
    auto own = WebRequest::Get(address);
    own->maxBodyBytes = engine().settings().Limits().maxListBytes;  // lists and meta texts
    if (sharedSlot) _request_Vorn = own;
    own->Send(&engine());
    co_await own;
    if (auto req = sharedSlot ? _request_Vorn : own) {  // the slot is empty when a cancel released it meanwhile
        out->code = req->responseCode();
        if (req->result() == RequestResult::Success && req->responseCode() == 200) {
            out->ok = true;
            out->text = req->text();
        } else {
            out->error = address + ": " + DescribeRequestFailure(*req);
        }
        req->Dispose();
    }
    if (sharedSlot) _request_Vorn.reset();
}

void AppUpdateAndDownloader_Vorn::CancelDownload() {
    ++cancelCalls;
    if (manualReports) return;
    StopAllTasks();
    ReleaseSharedRequests();
    // Instance() creates a downloader when there is none, so IsInited() is asked first; otherwise
    // a cancel would build one just to destroy it.
    if (DownloadOneFile::IsInited()) {
        DownloadOneFile* d = DownloadOneFile::Instance();
        d->DisposeAll();
        engine().DestroyImmediate(d->gameObject());
    }
}

// The time stamp after the question mark changes the address from one request to the next, so that
// a cache does not answer with an older list.
std::string AppUpdateAndDownloader_Vorn::ListAddress(const std::string& id, int32_t version) {
    return _currUrls_Vorn.url + EncodeURL(GetResRootPath(version) + id + ".txt?" + TimeStamp());
}

Task AppUpdateAndDownloader_Vorn::UpdateTask(std::string app) {
    // 1. Updating switched off: completion after one frame.
    if (!AppConst::UpdateMode()) {
        co_await EndOfFrame{};
        if (auto cb = OnComplete_Vorn) cb(app);
        co_return;
    }
    // The id names the installed list: it must stay inside the data folder.
    if (!IsSafeRelativePath(app)) {
        Log::Error("AppUpdateAndDownload>> refused pack id '" + app + "'");
        NoteFailure("refused pack id '" + app + "'");
        co_await EndOfFrame{};
        FailUpdate(app);
        co_return;
    }
    // Only the pass right after a completed one is compared with it.
    Settled previous = std::exchange(lastCompleted_, Settled{});

    // 2. The server that answers.
    co_await CheckURL("", -1);

    // 3-6. The server's list.
    auto run = std::make_shared<UpdateRun>();
    run->app = app;
    run->data = PathUtil::persistentFolder();
    std::string address = ListAddress(app, _currentVersion_Vorn);
    auto fetched = std::make_shared<Fetched>();
    Task fetch = FetchText(address, fetched);
    co_await std::move(fetch);
    auto& kv = SQLiteExtension::SQLite::Instance();
    if (!fetched->ok) {
        Log::Error("AppUpdateAndDownload>> 更新失败:" + address);
        NoteFailure(fetched->error.empty() ? address + ": cancelled" : fetched->error);
        kv.SetValue("mainapp", "mainapptxt", std::string("failed"));
        FailUpdate(app);
        co_return;
    }
    kv.SetValue("mainapp", "mainapptxt", std::string("success"));
    run->listText = std::move(fetched->text);
    fetched.reset();
    Log::Info("Download..." + address);
    Log::Debug("downloadHandler..." + ListSummary(run->listText));
    run->server = ChecksumListView::Parse(run->listText);

    // 7. What to download, reuse and replace.
    {
        std::string installed = fs::ReadText(run->data + "/" + app + ".txt").value_or(std::string());
        RealUpdateDisk disk;
        run->plan = PlanUpdate(run->server, installed, run->data, disk);
    }
    const UpdatePlan& plan = run->plan;
    if (!plan.refusal.empty()) {
        Log::Error("AppUpdateAndDownload>> " + plan.refusal);
        NoteFailure(address + ": " + plan.refusal);
        FailUpdate(app);
        co_return;
    }
    for (const std::string& stale : plan.staleTemps) RemovePath(stale);

    // 8. A sub-app with many changes is installed again from its archives.
    if (app != MAINAPP_Vorn && plan.download.size() > 30) {
        DownloadSonApp(app, _currentVersion_Vorn);
        co_return;
    }
    // 9. Nothing to download.
    Log::Info("updateFiles.Count--" + std::to_string(plan.download.size()));
    if (plan.download.empty() && !plan.replace.empty()) {
        // An interrupted run left complete temporary files: they are moved
        // into place now, as a finished run would have.
        SwapIn(*run);
        Log::Info("OnComplete " + app);
        if (auto cb = OnComplete_Vorn) cb(app);
        co_return;
    }
    if (plan.download.empty()) {
        if (auto cb = OnNoUpdate_Vorn) cb();
        co_return;
    }
    // A pass right after a completed one that would download the same files
    // again would do so forever: those files do not settle.
    Settled now{app, _currentVersion_Vorn, Fingerprint(run->server, plan.download), plan.download.size()};
    if (previous == now) {
        Log::Error("AppUpdateAndDownload>> " + std::to_string(plan.download.size()) +
                   " files did not settle after the last update; the update ends");
        size_t shown = 0;
        for (uint32_t index : plan.download) {
            if (++shown > 20) {
                Log::Error("AppUpdateAndDownload>> ... and " + std::to_string(plan.download.size() - 20) + " more");
                break;
            }
            Log::Error("AppUpdateAndDownload>> did not settle: " + std::string(run->server.entries[index].path));
        }
        NoteFailure(std::to_string(plan.download.size()) +
                    " files did not settle after the last update (first: " + run->Local(plan.download.front()) + ")");
        FailUpdate(app);
        co_return;
    }

    // 10-12. Download, check, swap in.
    StringMap params{{"sub_app_id", ReplaceLevel(app, "subapp")}};
    AnalyticsManager::SendEvent("update_start", params, false);
    auto ok = std::make_shared<bool>(false);
    Task download = DownloadPlanned(run, ok);
    co_await std::move(download);
    if (!*ok) {
        NoteFailure("a file of the update could not be downloaded");
        if (DownloadOneFile::IsInited()) DownloadOneFile::Instance()->DisposeAll();
        AnalyticsManager::SendEvent("update_fail", params, false);
        FailUpdate(app);
        co_return;
    }
    AnalyticsManager::SendEvent("update_completed", params, false);
    SwapIn(*run);
    lastCompleted_ = now;
    Log::Info("OnComplete " + app);
    if (auto cb = OnComplete_Vorn) cb(app);
}

// Downloads the planned files into their temporary names through the download
// queue (the queue is the list order reversed), then checks every temporary
// file against the list. `ok` is set when all of them are there and match.
Task AppUpdateAndDownloader_Vorn::DownloadPlanned(std::shared_ptr<UpdateRun> run, std::shared_ptr<bool> ok) {
    const UpdatePlan& plan = run->plan;
    const std::string root = GetResRootPath(_currentVersion_Vorn);
    std::vector<std::shared_ptr<DownloadOneFile::Asset>> assets;
    assets.reserve(plan.download.size());
    for (auto it = plan.download.rbegin(); it != plan.download.rend(); ++it) {
        const auto& e = run->server.entries[*it];
        std::string url = _currUrls_Vorn.url + EncodeURL(root + std::string(e.path) + "?" + std::string(e.checksum));
        assets.push_back(std::make_shared<DownloadOneFile::Asset>(std::move(url), run->Local(*it) + "_"));
    }

    enum class Outcome { Running, Done, Failed };
    auto state = std::make_shared<Outcome>(Outcome::Running);  // outlives this task if it is stopped
    Ref<AppUpdateAndDownloader_Vorn> self(this);
    DownloadOneFile::Instance()->LoadGroup(
        // The group also reports success once every file has ended, failed ones
        // included: a failure already seen stays the outcome.
        assets,
        [state](const auto&) {
            if (*state == Outcome::Running) *state = Outcome::Done;
        },
        [state, self](const DownloadOneFile::AssetArray& group) {
            *state = Outcome::Failed;
            for (const auto& a : group)
                if (self && a && !a->error.empty()) {
                    self->NoteFailure(a->error);
                    break;
                }
        },
        [self](const auto&, float fraction) {
            if (self)
                if (auto p = self->OnProgress_Vorn) p(fraction);
        });
    WaitUntil groupDone{[state] { return *state != Outcome::Running; }};
    co_await groupDone;
    if (*state != Outcome::Done) co_return;

    // The MD5 each download computed of the bytes it wrote, by entry; a file
    // the queue found already there (or a reused temporary file) is read again.
    std::vector<std::string> written(run->server.entries.size());
    {
        size_t k = assets.size();
        for (uint32_t index : plan.download) written[index] = std::move(assets[--k]->md5);
    }
    assets.clear();

    // Every file is checked against the list before anything is moved into
    // place; a download that reported success must have left its file.
    std::vector<bool> downloaded(run->server.entries.size(), false);
    for (uint32_t index : plan.download) downloaded[index] = true;
    bool good = true;
    RealUpdateDisk disk;
    for (size_t start = 0; start < plan.replace.size(); start += kVerifyBatch) {
        size_t end = std::min(plan.replace.size(), start + kVerifyBatch);
        std::vector<uint32_t> indices;
        std::vector<std::string> temps, unread;
        for (size_t k = start; k < end; ++k) {
            uint32_t index = plan.replace[k];
            std::string temp = run->Local(index) + "_";
            if (fs::Exists(temp)) {
                indices.push_back(index);
                if (written[index].empty()) unread.push_back(temp);
                temps.push_back(std::move(temp));
            } else if (downloaded[index]) {
                Log::Error("AppUpdateAndDownload>> nothing was written for " + run->Local(index));
                NoteFailure(run->Local(index) + ": the download reported success but left no file");
                good = false;
            }
        }
        std::vector<std::string> read = unread.empty() ? std::vector<std::string>{} : disk.Hash(unread);
        std::vector<std::string> sums(temps.size());
        for (size_t k = 0, r = 0; k < temps.size(); ++k)
            sums[k] = written[indices[k]].empty() ? std::move(read[r++]) : std::move(written[indices[k]]);
        for (size_t k = 0; k < temps.size(); ++k) {
            std::string_view expected = run->server.entries[indices[k]].checksum;
            if (!SameChecksum(sums[k], expected)) {
                Log::Error("AppUpdateAndDownload>> checksum mismatch for " + run->Local(indices[k]) + ": " + sums[k] +
                           " != " + std::string(expected));
                NoteFailure(run->Local(indices[k]) + ": the downloaded file does not match its checksum in the list (" +
                            sums[k] + " != " + std::string(expected) + ")");
                RemovePath(temps[k]);
                good = false;
            }
        }
    }
    *ok = good;
}

}  // namespace vorn
