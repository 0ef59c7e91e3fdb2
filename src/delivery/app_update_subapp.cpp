// Sub-app download and install: two archives streamed to disk, checked
// against their meta texts, unpacked on a worker, then the list that marks
// the sub-app installed.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <thread>

#include "platform/core/format.h"
#include "platform/io/digest.h"
#include "platform/io/zip_extract.h"
#include "vorn/assets/path_util.h"
#include "vorn/common/util_vorn.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/core/settings.h"
#include "vorn/delivery/app_update_and_downloader_vorn.h"
#include "vorn/delivery/streaming_web_request.h"
#include "vorn/launch/app_const.h"
#include "vorn/sdk/analytics_manager.h"

namespace vorn {

namespace sfs = std::filesystem;

namespace {
std::string Lower(std::string s) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values
    // other than EOF, which a plain char may hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Compares normalised text and does not resolve links. The slash added to the root keeps
// "/data2/x" from passing as inside "/data", and the size test rejects the folder itself.
// "/data/a/../../x" normalises to "/x" and is rejected too.
bool InsideFolder(const std::string& path, const std::string& folder) {
    std::string norm = sfs::path(path).lexically_normal().string();
    std::string root = sfs::path(folder).lexically_normal().string();
    if (!root.empty() && root.back() != '/') root += '/';
    return norm.rfind(root, 0) == 0 && norm.size() > root.size();
}
}  // namespace

// Both the list file and the folder must exist. DownloadSonAppTask writes the list only after
// unpacking, so a folder left by an interrupted install does not count as installed.
bool AppUpdateAndDownloader_Vorn::IsAppIsInstalled(const std::string& app) {
    if (!IsSafeRelativePath(app)) return false;
    const std::string& data = PathUtil::persistentFolder();
    std::error_code ec;
    return sfs::is_regular_file(data + "/" + app + ".txt", ec) && sfs::is_directory(data + "/" + app, ec);
}

void AppUpdateAndDownloader_Vorn::DeleteApp(const std::string& appIn) {
    std::string app = Lower(appIn);
    // The id is joined to the data folder below, so this check must come before any removal.
    if (!IsSafeRelativePath(app)) {
        Log::Error("DeleteApp: refused id " + appIn);
        return;
    }
    const std::string& data = PathUtil::persistentFolder();
    // The list file goes first: if the deletion stops halfway, IsAppIsInstalled already reports
    // the sub-app as absent.
    for (const std::string& rel : {app + ".txt", app, app + "raw", app + ".zip", app + "raw.zip"})
        RemovePath(data + "/" + rel);
}

// Restarts the download even when the same sub-app is already in progress; the comparison affects
// only the log. The members are set before StartTask because the task takes its id and version
// from them, and the old failure reason is cleared because NoteFailure would otherwise keep it.
void AppUpdateAndDownloader_Vorn::DownloadSonApp(const std::string& sonAppName, int32_t version) {
    if (version <= 0) version = AppConst::wrapVersion();
    bool same = getNowDownloadingApp() == sonAppName && !sonAppName.empty();
    if (same) Log::Info("DownloadSonApp is same app");
    BackCancelDownload();
    CancelDownload();
    _currentSonApp_Vorn = sonAppName;
    _currentVersion_Vorn = version;
    failureReason_.clear();
    StartTask(DownloadSonAppTask());
    Log::Info(same ? "Download==" : "Download!=");
}

void AppUpdateAndDownloader_Vorn::FailForeground(const std::string& id) {
    // Calls a copy, so the handler may replace OnFail_Vorn while it is running.
    if (auto cb = OnFail_Vorn) cb(id);
}

// Runs the install in a fixed order: choose a server, fetch and unpack the main archive, do the
// same for the raw archive, then store the list file. Each step must succeed before the next,
// except that the raw archive may be absent from the server. The list comes last because its
// presence marks the sub-app as installed.
Task AppUpdateAndDownloader_Vorn::DownloadSonAppTask() {
    // Kept locally because the member can change while this task is suspended.
    std::string id = _currentSonApp_Vorn;
    if (!AppConst::UpdateMode()) {
        NoteFailure("updates are off (\"UpdateMode\" is false in config.json)");
        // Delays the callback to the end of the frame, so the caller of DownloadSonApp is not
        // called back from inside its own call.
        co_await EndOfFrame{};
        FailForeground(id);
        co_return;
    }
    if (id.empty()) co_return;
    if (!IsSafeRelativePath(id)) {
        Log::Error("DownloadSonApp: refused id " + id);
        NoteFailure("refused sub-app id '" + id + "'");
        co_await EndOfFrame{};
        FailForeground(id);
        co_return;
    }
    co_await CheckURL("", -1);

    std::string dataPath = PathUtil::persistentFolder() + "/";
    std::tm startTime = engine().LocalTime();
    // Built after CheckURL so that download_from names the server that was chosen.
    StringMap params{
        {"sub_app_id", ReplaceLevel(id, "subapp")}, {"download_from", _currUrls_Vorn.url}, {"pre_cache", "no"}};
    AnalyticsManager::SendEvent("download_start", params, false);
    co_await EndOfFrame{};

    std::string archive = dataPath + id + ".zip";
    co_await DownloadZip(id + ".zip", archive, 1, 2, true);
    // The file's presence is the success test: DownLoad returns no result, but it removes the
    // target on failure and leaves a matching local archive in place.
    if (!fs::Exists(archive)) {
        AnalyticsManager::SendEvent("download_fail", params, false);
        FailForeground(id);
        co_return;
    }
    co_await UnZip(archive, dataPath, id);
    if (!lastUnzipOk_) {
        // A bundle archive that cannot be unpacked must not be recorded as installed.
        AnalyticsManager::SendEvent("download_fail", params, false);
        FailForeground(id);
        co_return;
    }
    co_await EndOfFrame{};

    std::string raw = dataPath + id + "raw.zip";
    // Step 3 with a total of 2 covers progress 0.5 to 0.9. With must false a failure does not
    // reach OnFail_Vorn from DownloadZip; the result is judged below.
    co_await DownloadZip(id + "raw.zip", raw, 3, 2, false);
    // A sub-app without a raw part has neither the archive nor its meta on the
    // server; any other failure of the raw archive fails the install.
    bool rawOk = !fs::Exists(raw) && lastArchiveNotOnServer_;
    if (fs::Exists(raw)) {
        co_await UnZip(raw, dataPath, id + "raw");
        rawOk = lastUnzipOk_;
    }
    if (!rawOk) {
        Log::Error("DownloadSonApp: the raw archive of " + id + " could not be installed");
        NoteFailure(raw + ": the raw archive could not be installed");
        AnalyticsManager::SendEvent("download_fail", params, false);
        FailForeground(id);
        co_return;
    }

    // With a suffix of "k=1" the query reads "k=1&ran=" followed by the time stamp; without one it
    // starts at "ran=".
    std::string query =
        id + ".txt?" + (_currUrls_Vorn.suffix.empty() ? "" : _currUrls_Vorn.suffix + "&") + "ran=" + TimeStamp();
    std::string address = _currUrls_Vorn.url + EncodeURL(GetResRootPath(_currentVersion_Vorn) + query);
    Log::Info("Download..." + address);
    auto fetched = std::make_shared<Fetched>();
    Task fetch = FetchText(address, fetched);
    co_await std::move(fetch);
    if (!fetched->ok) {
        NoteFailure(fetched->error.empty() ? address + ": cancelled" : fetched->error);
        AnalyticsManager::SendEvent("download_fail", params, false);
        FailForeground(id);
        co_return;
    }
    const std::string& list = fetched->text;
    std::string err;
    // This write completes the install, so a failure here has to be reported as a failed download
    // even though both archives were handled.
    if (!fs::WriteAtomicBeneath(dataPath, dataPath + id + ".txt", list, &err)) {
        Log::Error("DownloadSonApp: " + err);
        NoteFailure(err);
        AnalyticsManager::SendEvent("download_fail", params, false);
        FailForeground(id);
        co_return;
    }
    co_await EndOfFrame{};
    // The archives are removed only after the list is stored. An interruption before that point
    // leaves them on disk, where DownLoad can reuse them if their MD5 still matches.
    RemovePath(archive);
    co_await EndOfFrame{};
    co_await EndOfFrame{};
    RemovePath(raw);
    co_await EndOfFrame{};
    co_await EndOfFrame{};

    std::tm now = engine().LocalTime();
    // Only minutes and seconds are compared, and adding 3600 handles a change of hour: from
    // 10:59:50 to 11:00:20 gives (-3540 - 30 + 3600) % 3600 = 30. The result lies between 0 and
    // 3599.
    int seconds = ((now.tm_min - startTime.tm_min) * 60 + now.tm_sec - startTime.tm_sec + 3600) % 3600;
    params.Set("download_time", std::to_string(seconds));
    AnalyticsManager::SendEvent("download_completed", params, false);
    // DownloadZip stops at 0.9, so the full value is sent here, before the completion callback.
    if (auto p = OnProgress_Vorn) p(1.0f);
    if (auto cb = OnComplete_Vorn) cb(id);
}

// Maps the progress of one archive onto a part of the whole bar. With a total of 2, step 1 covers
// 0 to 0.4 and steps 2 and 3 cover 0.5 to 0.9, so half of step 3 reports 0.5 + 0.4 * 0.5 = 0.7.
Task AppUpdateAndDownloader_Vorn::DownloadZip(std::string fileUrl, std::string localUrl, int step, int total,
                                              bool must) {
    float base = 0, span = 0;
    if (total == 3) {
        if (step == 1)
            base = 0, span = 0.1f;
        else if (step == 2)
            base = 0.1f, span = 0.4f;
        else if (step == 3)
            base = 0.5f, span = 0.4f;
    } else {
        if (step == 1)
            base = 0, span = 0.4f;
        else if (step == 2 || step == 3)
            base = 0.5f, span = 0.4f;
    }
    // The callbacks hold this reference and test it before use, because the component may be gone
    // when they run.
    Ref<AppUpdateAndDownloader_Vorn> self(this);
    // Named callbacks: GCC 12 destroys a lambda written inside the awaited expression twice.
    std::function<void(float)> progress = [self, base, span](float p) {
        if (self)
            if (auto cb = self->OnProgress_Vorn) cb(base + span * p);
    };
    std::function<void()> failed = [self, must] {
        if (self && must)
            if (auto cb = self->OnFail_Vorn) cb(self->_currentSonApp_Vorn);
    };
    Task download = DownLoad(fileUrl, localUrl, progress, nullptr, failed, true, false);
    co_await std::move(download);
    // Sent whatever the outcome, since a download skipped for a matching local file reports no
    // progress of its own.
    if (auto cb = OnProgress_Vorn) cb(base + span);
    co_await EndOfFrame{};
}

// Fetches one file into the data folder and reports through the callbacks. With isZip the meta
// text is read first and can make the download unnecessary; with autoMoveFile the body is written
// under a temporary name ending in "_".
Task AppUpdateAndDownloader_Vorn::DownLoad(std::string fileUrl, std::string localUrl,
                                           std::function<void(float)> loadProgress, std::function<void()> loadComplete,
                                           std::function<void()> loadFail, bool isZip, bool autoMoveFile) {
    Log::Info("Download..." + fileUrl + "   " + localUrl);
    const std::string& data = PathUtil::persistentFolder();
    if (localUrl.find(data) == std::string::npos) localUrl = data + "/" + localUrl;
    // Both names are checked before any request or write: the remote one must be a plain relative
    // path, and the local one must stay below the data folder.
    if (!IsSafeRelativePath(fileUrl) || !InsideFolder(localUrl, data)) {
        Log::Error("Download refused: " + fileUrl + "   " + localUrl);
        NoteFailure("refused download of '" + fileUrl + "' to '" + localUrl + "'");
        if (loadFail) loadFail();
        co_return;
    }
    // The suffix is left off until later because CheckZipFileMeta has to put ".txt" before the
    // question mark.
    std::string address = _currUrls_Vorn.url + EncodeURL(GetResRootPath(_currentVersion_Vorn) + fileUrl);
    _totalSize_Vorn = 0;
    lastArchiveNotOnServer_ = false;
    std::string md5, sizeText;
    long metaCode = 0;
    if (isZip) {
        co_await CheckZipFileMeta(address);
        metaCode = lastMetaCode_;
        std::vector<std::string> meta = SplitText(_zipMeta_Vorn, '|');
        // The expected form is "md5|size". With any other number of parts md5 stays empty, so
        // neither the local comparison nor the check after the download takes place.
        if (meta.size() == 2) {
            md5 = meta[0];
            if (fs::Exists(localUrl) && Util_Vorn::md5file(localUrl) == meta[0]) {
                Log::Info("Download...和本地相同:" + localUrl);
                if (loadComplete) loadComplete();
                co_return;
            }
            int64_t size = 0;
            // The member has 32 bits, so a larger size leaves it at 0. The text is kept in
            // sizeText, and the later check still compares a size such as 3000000000 in 64 bits.
            if (ParseInt64(meta[1], size) && size >= 0 && size <= INT32_MAX)
                _totalSize_Vorn = static_cast<int32_t>(size);
            sizeText = meta[1];
        }
    }
    if (!_currUrls_Vorn.suffix.empty()) address += "?" + _currUrls_Vorn.suffix;
    Log::Info("Download..." + address);
    std::error_code ec;
    std::string why;
    if (!fs::CreateDirectoriesBeneath(data, sfs::path(localUrl).parent_path().string(), &why))
        Log::Error("Download: " + why);
    std::string target = autoMoveFile ? localUrl + "_" : localUrl;

    auto stream = std::make_shared<StreamingWebRequest>(address, target, _totalSize_Vorn);
    _customReq_Vorn = stream;
    stream->OnProgress = loadProgress;
    co_await stream;
    bool failed = stream->IsError();
    long archiveCode = stream->request() ? stream->request()->responseCode() : 0;
    // Both the meta text and the archive must answer 404. A timeout or a server error on either
    // does not count as absence, so DownloadSonAppTask will not mistake it for a sub-app without a
    // raw part.
    lastArchiveNotOnServer_ = failed && isZip && metaCode == 404 && archiveCode == 404;
    if (failed) NoteFailure(address + ": " + (stream->errorText().empty() ? "cancelled" : stream->errorText()));
    stream->Dispose();
    // Another download may have stored its own request here during the wait, and that one must not
    // be dropped.
    if (_customReq_Vorn == stream) _customReq_Vorn.reset();

    if (!failed && isZip && !md5.empty()) {
        // The archive must be the one its meta text describes.
        std::string err;
        auto got = Md5FileHex(target, &err);
        int64_t size = 0;
        // A size that is not a number is ignored and the MD5 alone decides. If the file cannot be
        // measured, file_size returns -1 after the cast, which matches no valid size.
        bool sizeOk = !ParseInt64(sizeText, size) || static_cast<int64_t>(sfs::file_size(target, ec)) == size;
        if (!got || *got != md5 || !sizeOk) {
            Log::Error("Download " + address + ": archive does not match its meta (" + (got ? *got : err) + ")");
            NoteFailure(address + ": the archive does not match its meta text \"" + TrimText(_zipMeta_Vorn) +
                        "\" (MD5 " + (got ? *got : err) + ", " + std::to_string(sfs::file_size(target, ec)) +
                        " bytes)");
            failed = true;
        }
    }
    if (failed) {
        // Removing the partial or mismatched file matters because DownloadSonAppTask takes an
        // existing archive as a successful download.
        fs::RemoveBeneath(data, target);
        if (loadFail) loadFail();
        co_return;
    }
    if (autoMoveFile && !isZip && fs::Exists(target)) {
        if (!fs::RenameBeneath(data, target, localUrl, &why))
            Log::Error("Download: cannot move " + target + ": " + why);
    }
    if (loadComplete) loadComplete();
}

// For "a.zip" this requests "a.zip.txt", plus the server's suffix. The old text is cleared first,
// so a failed request cannot leave the meta of another archive behind, and the response code is
// stored in either case for the 404 test in DownLoad.
Task AppUpdateAndDownloader_Vorn::CheckZipFileMeta(std::string zipUrl) {
    _zipMeta_Vorn.clear();
    std::string url = zipUrl + ".txt" + (_currUrls_Vorn.suffix.empty() ? "" : "?" + _currUrls_Vorn.suffix);
    auto fetched = std::make_shared<Fetched>();
    Task fetch = FetchText(url, fetched);
    co_await std::move(fetch);
    lastMetaCode_ = fetched->code;
    if (fetched->ok) _zipMeta_Vorn = fetched->text;
}

// Unpacks on a worker while this task checks once per frame for the end. The result goes to
// lastUnzipOk_, and the reason for a failure to NoteFailure.
Task AppUpdateAndDownloader_Vorn::UnZip(std::string localfile, std::string dataPath, std::string entryRoot) {
    struct Shared {
        std::atomic<bool> running{true};
        std::atomic<bool> ok{false};
        std::string error;  // written by the worker before `running` drops
    };
    // The worker holds its own share of this state, so it can finish even if the waiting task has
    // been stopped.
    auto shared = std::make_shared<Shared>();
    auto op = std::shared_ptr<Engine::RealOperation>(engine().BeginRealOperation());
    ZipExtractOptions options = ZipExtractOptions::From(engine().settings().Limits(), PathUtil::persistentFolder());
    options.entryRoot = entryRoot;
    RunOnWorker([shared, op, localfile, dataPath, options] {
        std::string err;
        bool ok = ExtractZip(localfile, dataPath, &err, options);
        if (!ok) {
            Log::Error("UnZip " + localfile + " failed: " + err);
            shared->error = localfile + ": cannot unpack: " + err;
            std::error_code ec;
            // A broken archive whose MD5 matches its meta would otherwise be accepted as already
            // downloaded on the next try and fail again.
            if (sfs::exists(localfile, ec)) sfs::remove(localfile, ec);
        }
        shared->ok = ok;
        // Must be the last store: once the waiting task sees false, it reads ok and the plain
        // string error without a lock.
        shared->running = false;
    });
    while (shared->running) co_await EndOfFrame{};
    lastUnzipOk_ = shared->ok;
    if (!lastUnzipOk_) NoteFailure(shared->error);
}

// Starts a single download from the current server without probing for one first. DownLoad takes
// its strings by value, so the caller's arguments need not outlive this call.
void AppUpdateAndDownloader_Vorn::DownloadAFile(const std::string& app, const std::string& fileUrl,
                                                const std::string& localUrl, std::function<void(float)> onProgress,
                                                std::function<void()> onComplete, std::function<void()> onFail,
                                                bool isZip) {
    _currentSonApp_Vorn = app;
    StartTask(
        DownLoad(fileUrl, localUrl, std::move(onProgress), std::move(onComplete), std::move(onFail), isZip, true));
}

}  // namespace vorn
