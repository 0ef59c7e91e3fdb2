// Background pre-caching: a queue of sub-apps fetched one after another with
// the archive and unpack steps of the foreground download, yielding to it.
#include <filesystem>

#include "platform/core/format.h"
#include "vorn/assets/path_util.h"
#include "vorn/common/util_vorn.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/delivery/app_update_and_downloader_vorn.h"
#include "vorn/delivery/streaming_web_request.h"
#include "vorn/launch/app_const.h"
#include "vorn/sdk/analytics_manager.h"

namespace vorn {

namespace sfs = std::filesystem;

namespace {
// Compares project names in order; a changed version alone still counts as the same list.
bool SameIds(const std::vector<SubAppConfig>& a, const std::vector<SubAppConfig>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i]._ProjectName != b[i]._ProjectName) return false;
    return true;
}
}  // namespace

// Counts a sub-app as installed when its id.txt exists and the folders asked for by the type bits
// do: bit 2 the AB folder, bit 4 the raw folder. Type 6 needs both, type 1 only the text file. The
// installed version is not compared.
bool AppUpdateAndDownloader_Vorn::BackCheckSubAppInstalled(const std::string& app, int32_t downloadFileType,
                                                           const std::string& fileExPathAB,
                                                           const std::string& fileExPathRaw) {
    const std::string& data = PathUtil::persistentFolder();
    std::error_code ec;
    if (!IsSafeRelativePath(app) || !sfs::is_regular_file(data + "/" + app + ".txt", ec)) return false;
    if ((downloadFileType & 2) && !sfs::is_directory(data + "/" + fileExPathAB + app, ec)) return false;
    if ((downloadFileType & 4) && !sfs::is_directory(data + "/" + fileExPathRaw + app, ec)) return false;
    return true;
}

// Returns an empty string when the queue is idle, which is index -1 with an empty list.
std::string AppUpdateAndDownloader_Vorn::getNowDownloadingApp() const {
    if (_BacksubAppList_Vorn.empty() || _BackNowDownloadIndex_Vorn < 0 ||
        static_cast<size_t>(_BackNowDownloadIndex_Vorn) >= _BacksubAppList_Vorn.size())
        return "";
    return _BacksubAppList_Vorn[static_cast<size_t>(_BackNowDownloadIndex_Vorn)]._ProjectName;
}

void AppUpdateAndDownloader_Vorn::BackDownloadSonApp(const std::vector<SubAppConfig>& subAppList,
                                                     int32_t downloadFileType, const std::string& fileExPathAB,
                                                     const std::string& fileExPathRaw) {
    // A running queue with the same names is left alone, even if the file type or the folders
    // differ from the earlier call.
    if (_BackdownloadTask_Vorn.IsRunning() && SameIds(_BacksubAppList_Vorn, subAppList)) return;
    // Cancelling clears the list and the settings, so it has to come before the new ones are
    // stored.
    BackCancelDownload();
    failureReason_.clear();
    _BacksubAppList_Vorn = subAppList;
    // Starts only the first sub-app that is not installed; CheckStartNewDownload reaches the rest,
    // one at a time.
    for (size_t i = 0; i < _BacksubAppList_Vorn.size(); ++i) {
        if (BackCheckSubAppInstalled(_BacksubAppList_Vorn[i]._ProjectName, downloadFileType, fileExPathAB,
                                     fileExPathRaw))
            continue;
        // These members are set before the task starts, because the chain and the later installed
        // checks read them.
        _BackNowDownloadIndex_Vorn = static_cast<int32_t>(i);
        _BackdownloadFileType_Vorn = downloadFileType;
        _BackfileExPathAB_Vorn = fileExPathAB;
        _BackfileExPathRaw_Vorn = fileExPathRaw;
        _BackdownloadTask_Vorn = StartTask(BackChain(i));
        return;
    }
    BackCancelDownload();
    Log::Info("nothing to download");
}

// Moves on to the next sub-app that is not installed. With A, B and C queued, A just finished and
// B already present, next goes from 1 to 2 and C is started. When none is left the queue returns
// to idle.
void AppUpdateAndDownloader_Vorn::CheckStartNewDownload() {
    size_t next = static_cast<size_t>(_BackNowDownloadIndex_Vorn + 1);
    if (next >= _BacksubAppList_Vorn.size()) {
        BackCancelDownload();
        return;
    }
    // next is in range here: it is tested before the loop and again after each step.
    while (BackCheckSubAppInstalled(_BacksubAppList_Vorn[next]._ProjectName, _BackdownloadFileType_Vorn,
                                    _BackfileExPathAB_Vorn, _BackfileExPathRaw_Vorn)) {
        if (++next >= _BacksubAppList_Vorn.size()) {
            BackCancelDownload();
            Log::Info("All Download, nothing to download");
            return;
        }
    }
    _BackNowDownloadIndex_Vorn = static_cast<int32_t>(next);
    _BackdownloadTask_Vorn = StartTask(BackChain(next));
}

// Returns the queue to idle and may be called when nothing is running. The handle is replaced
// after the stop, since stopping needs it.
void AppUpdateAndDownloader_Vorn::BackCancelDownload() {
    Log::Info("BackCancelDownload");
    if (_BackdownloadTask_Vorn.IsRunning()) StopTask(_BackdownloadTask_Vorn);  // with every nested wait
    _BackdownloadTask_Vorn = {};
    _BackNowDownloadIndex_Vorn = -1;
    _BacksubAppList_Vorn.clear();
    _BackdownloadFileType_Vorn = 0;
    _BackfileExPathAB_Vorn.clear();
    _BackfileExPathRaw_Vorn.clear();
    ReleaseSharedRequests();
}

// One failure drops the rest of the queue. The reset comes before the callback, so a handler finds
// the queue idle and can start a new one. The callback is copied first, so the handler may also
// replace OnBackFail_Vorn while it runs.
void AppUpdateAndDownloader_Vorn::BackFail(const std::string& id) {
    BackCancelDownload();
    if (auto cb = OnBackFail_Vorn) cb(id);
}

Task AppUpdateAndDownloader_Vorn::BackDownloadZip(std::string fileUrl, std::string localUrl, int step, int total) {
    // Maps one file's progress onto its share of the whole. With a total of 2, step 1 covers 0 to
    // 0.7 and step 2 covers 0.7 to 1, so half of step 2 reports 0.85. With a total of 3 the steps
    // end at 0.9.
    float base = 0, span = 0;
    if (total == 1)
        base = 0, span = 1;
    else if (total == 3) {
        if (step == 1)
            base = 0, span = 0.1f;
        else if (step == 2)
            base = 0.1f, span = 0.4f;
        else if (step == 3)
            base = 0.5f, span = 0.4f;
    } else {
        if (step == 1)
            base = 0, span = 0.7f;
        else if (step == 2 || step == 3)
            base = 0.7f, span = 0.3f;
    }
    // The callbacks test this Ref before use, so one that fires after the component is gone does
    // nothing.
    Ref<AppUpdateAndDownloader_Vorn> self(this);
    // Named callbacks: GCC 12 destroys a lambda written inside the awaited expression twice.
    std::function<void(float)> progress = [self, base, span](float p) {
        if (self)
            if (auto cb = self->OnBackProgress_Vorn) cb(base + span * p);
    };
    std::function<void()> failed = [self] {
        if (self) self->BackFail(self->_currentSonApp_Vorn);
    };
    Task download = DownLoad(fileUrl, localUrl, progress, nullptr, failed, true, false);
    co_await std::move(download);
    // Reports the end of this step's share, even if the last progress call fell short of it.
    if (auto cb = OnBackProgress_Vorn) cb(base + span);
    co_await EndOfFrame{};
}

Task AppUpdateAndDownloader_Vorn::BackChain(size_t index) {
    // Copied, because a cancel clears the list while this chain may be waiting.
    SubAppConfig entry = _BacksubAppList_Vorn[index];
    std::string id = entry._ProjectName;
    // As everywhere, a version of 0 or less means the configured one (and -1
    // must not reach the probe, where it marks a foreground call).
    int32_t v = entry._Version > 0 ? entry._Version : AppConst::wrapVersion();
    if (!AppConst::UpdateMode()) {
        NoteFailure("updates are off (\"UpdateMode\" is false in config.json)");
        co_await EndOfFrame{};
        BackFail(id);
        co_return;
    }
    _currentSonApp_Vorn = id;
    _currentVersion_Vorn = v;
    if (id.empty()) co_return;
    if (!IsSafeRelativePath(id)) {
        Log::Error("BackDownloadSonApp: refused id " + id);
        NoteFailure("refused sub-app id '" + id + "'");
        BackFail(id);
        co_return;
    }
    // Awaited before anything below, which builds its parameters and addresses from
    // _currUrls_Vorn.
    co_await CheckURL(id, v);

    std::string dataPath = PathUtil::persistentFolder() + "/";
    StringMap params{
        {"sub_app_id", ReplaceLevel(id, "subapp", false)}, {"download_from", _currUrls_Vorn.url}, {"pre_cache", "yes"}};
    std::string start = Util_Vorn::GetTimeString();
    AnalyticsManager::SendEvent("download_start", params, false);
    co_await EndOfFrame{};

    // Sends the event and then resets the queue through BackFail, so each use is followed by
    // co_return. It uses the local id, which the reset does not touch.
    auto fail = [&] {
        AnalyticsManager::SendEvent("download_fail", params, false);
        BackFail(id);
    };
    std::string archive = dataPath + id + ".zip";
    co_await BackDownloadZip(id + ".zip", archive, 1, 2);
    // BackDownloadZip returns no result, so the archive on disk is the test of success.
    if (!fs::Exists(archive)) {
        fail();
        co_return;
    }
    co_await UnZip(archive, dataPath + _BackfileExPathAB_Vorn, id);
    // lastUnzipOk_ is a shared member that the next unpacking overwrites, so it is read straight
    // after the wait.
    if (!lastUnzipOk_) {
        fail();
        co_return;
    }
    co_await EndOfFrame{};
    std::string raw = dataPath + id + "raw.zip";
    co_await BackDownloadZip(id + "raw.zip", raw, 2, 2);
    if (!fs::Exists(raw)) {
        fail();
        co_return;
    }
    co_await UnZip(raw, dataPath + _BackfileExPathRaw_Vorn, id + "raw");
    if (!lastUnzipOk_) {
        fail();
        co_return;
    }

    // The text file is fetched last, because its presence is what marks the sub-app as installed;
    // a stop before this point leaves it to be fetched again. The changing "ran" value keeps
    // caches from answering with an old copy. A suffix "s=1" gives "id.txt?s=1&ran=...", an empty
    // one "id.txt?ran=...".
    std::string query =
        id + ".txt?" + (_currUrls_Vorn.suffix.empty() ? "" : _currUrls_Vorn.suffix + "&") + "ran=" + TimeStamp();
    std::string address = _currUrls_Vorn.url + EncodeURL(GetResRootPath(v) + query);
    Log::Info("Download..." + address);
    // Shared with the fetch task, so the result stays alive for whichever side finishes later.
    auto fetched = std::make_shared<Fetched>();
    Task fetch = FetchText(address, fetched);
    co_await std::move(fetch);
    if (!fetched->ok) {
        NoteFailure(fetched->error.empty() ? address + ": cancelled" : fetched->error);
        fail();
        co_return;
    }
    std::string err;
    if (!fs::WriteAtomicBeneath(dataPath, dataPath + id + ".txt", fetched->text, &err)) {
        Log::Error("BackDownloadSonApp: " + err);
        NoteFailure(err);
        fail();
        co_return;
    }
    // Archives are removed only once the marker is written. The frame waits spread the deletions
    // out.
    RemovePath(dataPath + id + "bytes.zip");
    co_await EndOfFrame{};
    RemovePath(archive);
    co_await EndOfFrame{};
    co_await EndOfFrame{};
    RemovePath(raw);
    co_await EndOfFrame{};
    co_await EndOfFrame{};

    int64_t startMs = 0, nowMs = 0;
    ParseInt64(start, startMs);
    ParseInt64(Util_Vorn::GetTimeString(), nowMs);
    // Milliseconds become whole seconds by integer division: 12900 gives 12.
    StringMap done{{"sub_app_id", ReplaceLevel(id, "room", false)},
                   {"pre_cache", "yes"},
                   {"download_from", _currUrls_Vorn.url},
                   {"download_time", std::to_string((nowMs - startMs) / 1000)}};
    AnalyticsManager::SendEvent("download_completed", done, false);
    // The version is recorded before the callbacks run, so a completion handler can already read
    // it.
    engine().preferences().SetInt("install_app_" + id, v);
    if (auto cb = OnBackProgress_Vorn) cb(1.0f);
    if (auto cb = OnBackComplete_Vorn) cb(id);
    // Kept as the last step: it resets the handle this chain was started with or stores the next
    // chain in it.
    CheckStartNewDownload();
}

}  // namespace vorn
