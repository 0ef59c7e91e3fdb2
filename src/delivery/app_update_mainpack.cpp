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
#include <map>
#include <optional>

#include "vorn/assets/path_util.h"
#include "vorn/common/sqlite.h"
#include "vorn/common/util_vorn.h"
#include "vorn/delivery/app_update_and_downloader_vorn.h"
#include "vorn/delivery/download_one_file.h"
#include "vorn/delivery/streaming_web_request.h"
#include "vorn/launch/app_const.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "platform/io/digest.h"
#include "vorn/sdk/analytics_manager.h"

namespace vorn {

namespace sfs = std::filesystem;

namespace {
bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// MD5s of many files on several threads; a file that cannot be hashed gets ""
// (logged), which never equals a checksum.
void HashAll(const std::vector<std::string>& paths, std::map<std::string, std::string>& out) {
    auto sums = Md5FilesHex(paths);
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!sums[i]) Log::Warning("md5file() fail, error:" + paths[i]);
        out[paths[i]] = sums[i] ? *sums[i] : std::string();
    }
}

}  // namespace

// Moves every temporary file of the replace list into place, then writes the
// server's list as the installed one (last, atomically).
void AppUpdateAndDownloader_Vorn::SwapIn(const std::vector<std::string>& replace, const ChecksumList& server,
                                         const std::string& listPath) {
    for (const std::string& L : replace) {
        if (!fs::Exists(L + "_")) continue;
        std::error_code ec;
        sfs::rename(L + "_", L, ec);  // atomic replace of the old file
        if (ec) Log::Error("AppUpdateAndDownload>> cannot move " + L + "_: " + ec.message());
        Log::Info("替换临时文件..." + L);
    }
    // The files reach the disk before the list that records them.
    fs::SyncFileSystem(PathUtil::persistentFolder());
    std::string listText;
    for (const std::string& line : server.lines) listText += line + "\n";
    std::string err;
    if (!fs::WriteAtomic(listPath, listText, &err)) Log::Error("AppUpdateAndDownload>> " + err);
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
    if (sharedSlot) _request_Vorn = own;
    own->Send(&engine());
    co_await own;
    if (auto req = sharedSlot ? _request_Vorn : own) {  // the slot is empty when a cancel released it meanwhile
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
    if (DownloadOneFile::IsInited()) {
        DownloadOneFile* d = DownloadOneFile::Instance();
        d->DisposeAll();
        engine().DestroyImmediate(d->gameObject());
    }
}

std::string AppUpdateAndDownloader_Vorn::ListAddress(const std::string& id, int32_t version) {
    return _currUrls_Vorn.url + EncodeURL(GetResRootPath(version) + id + ".txt?" + TimeStamp());
}

Task AppUpdateAndDownloader_Vorn::UpdateTask(std::string app) {
    if (!AppConst::UpdateMode()) {
        co_await EndOfFrame{};
        if (auto cb = OnComplete_Vorn) cb(app);
        co_return;
    }
    co_await CheckURL("", -1);

    const std::string data = PathUtil::persistentFolder();
    std::map<std::string, std::string> installed;
    if (auto text = fs::ReadText(data + "/" + app + ".txt"))
        for (auto& [k, v] : ParseInstalledMap(*text)) installed.emplace(k, v);

    std::string address = ListAddress(app, _currentVersion_Vorn);
    auto fetched = std::make_shared<Fetched>();
    Task fetch = FetchText(address, fetched);
    co_await std::move(fetch);
    auto& kv = SQLiteExtension::SQLite::Instance();
    if (!fetched->ok) {
        Log::Error("AppUpdateAndDownload>> 更新失败:" + address);
        NoteFailure(fetched->error.empty() ? address + ": cancelled" : fetched->error);
        kv.SetValue("mainapp", "mainapptxt", std::string("failed"));
        if (auto cb = OnFail_Vorn) cb(app);
        if (auto cb = OnComplete_Vorn) cb(app);
        co_return;
    }
    kv.SetValue("mainapp", "mainapptxt", std::string("success"));
    const std::string& text = fetched->text;
    Log::Info("Download..." + address);
    Log::Info("downloadHandler..." + text);
    ChecksumList server = ChecksumList::Parse(text);

    struct Planned {
        std::string url, target, local, checksum;
    };
    std::vector<Planned> queue;
    std::vector<std::string> replace;
    std::map<std::string, std::string> expected;  // local path -> checksum its temporary file must have
    for (const ChecksumEntry& e : server.entries) {
        if (!IsSafeRelativePath(TrimText(e.path))) {
            Log::Error("AppUpdateAndDownload>> refused path in list: " + e.path);
            NoteFailure(address + ": refused path in the list: " + e.path);
            if (auto cb = OnFail_Vorn) cb(app);
            if (auto cb = OnComplete_Vorn) cb(app);
            co_return;
        }
    }
    // The files the decisions below hash, hashed first on several threads.
    std::map<std::string, std::string> hashes;
    {
        std::vector<std::string> toHash;
        for (const ChecksumEntry& e : server.entries) {
            std::string L = TrimText(data + "/" + e.path);
            if (!fs::Exists(L) || !installed.count(e.path)) continue;
            toHash.push_back(fs::Exists(L + "_") ? L + "_" : L);
        }
        HashAll(toHash, hashes);
    }
    auto hashOf = [&hashes](const std::string& path) {
        auto it = hashes.find(path);
        return it != hashes.end() ? it->second : Util_Vorn::md5file(path);
    };
    for (const ChecksumEntry& e : server.entries) {
        const std::string& M = e.checksum;
        std::string L = TrimText(data + "/" + e.path);
        bool download = false;
        if (!fs::Exists(L)) {
            Log::Info("如果本地没有，则表示需要更新..." + L);
            download = true;
        } else if (!installed.count(e.path)) {
            Log::Error("localfile ---" + L);
            Log::Info("如果老的md5没有，也表示需要更新...");
            download = true;
        } else if (fs::Exists(L + "_")) {
            if (hashOf(L + "_") == M) {
                replace.push_back(L);
                expected[L] = M;
            } else {
                RemovePath(L + "_");
                Log::Info("如果不相等那么就删除这个文件..." + L);
                download = true;
            }
        } else {
            std::string local = hashOf(L);
            if (local != M) {
                Log::Info(e.path);
                Log::Error("localfile ---" + L);
                Log::Info("如果新的md5和老的md5不等，则表示需要更新..." + local + "..." + M);
                download = true;
            }
        }
        if (download) {
            queue.push_back({_currUrls_Vorn.url + EncodeURL(GetResRootPath(_currentVersion_Vorn) + e.path + "?" + M),
                             L + "_", L, M});
            replace.push_back(L);
            expected[L] = M;
        }
    }

    if (app != MAINAPP_Vorn && queue.size() > 30) {
        DownloadSonApp(app, _currentVersion_Vorn);
        co_return;
    }
    Log::Info("updateFiles.Count--" + std::to_string(queue.size()));
    if (queue.empty() && !replace.empty()) {
        // Nothing to download, but an interrupted run left complete temporary
        // files: they are moved into place now, as a finished run would have.
        SwapIn(replace, server, data + "/" + app + ".txt");
        Log::Info("OnComplete " + app);
        if (auto cb = OnComplete_Vorn) cb(app);
        co_return;
    }
    if (queue.empty()) {
        if (auto cb = OnNoUpdate_Vorn) cb();
        co_return;
    }

    StringMap params{{"sub_app_id", ReplaceLevel(app, "subapp")}};
    AnalyticsManager::SendEvent("update_start", params, false);
    std::reverse(queue.begin(), queue.end());
    std::vector<std::shared_ptr<DownloadOneFile::Asset>> assets;
    for (auto& q : queue) assets.push_back(std::make_shared<DownloadOneFile::Asset>(q.url, q.target));

    enum class Outcome { Running, Done, Failed };
    auto state = std::make_shared<Outcome>(Outcome::Running);  // outlives this task if it is stopped
    Ref<AppUpdateAndDownloader_Vorn> self(this);
    DownloadOneFile::Instance()->LoadGroup(
        assets, [state](const auto&) { *state = Outcome::Done; },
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
    Outcome outcome = *state;

    if (outcome == Outcome::Done) {
        // Every file is checked against the list before anything is moved into place.
        std::vector<std::string> temps;
        for (const std::string& L : replace)
            if (fs::Exists(L + "_")) temps.push_back(L + "_");
        std::map<std::string, std::string> got;
        HashAll(temps, got);
        for (const std::string& L : replace) {
            if (!got.count(L + "_")) continue;
            const std::string& actual = got[L + "_"];
            if (!EqualsIgnoreCase(actual, expected[L])) {
                Log::Error("AppUpdateAndDownload>> checksum mismatch for " + L + ": " + actual + " != " + expected[L]);
                NoteFailure(L + ": the downloaded file does not match its checksum in the list (" + actual +
                            " != " + expected[L] + ")");
                RemovePath(L + "_");
                outcome = Outcome::Failed;
            }
        }
    }
    if (outcome == Outcome::Failed) {
        NoteFailure("a file of the update could not be downloaded");
        if (DownloadOneFile::IsInited()) DownloadOneFile::Instance()->DisposeAll();
        AnalyticsManager::SendEvent("update_fail", params, false);
        if (auto cb = OnFail_Vorn) cb(app);
        if (auto cb = OnComplete_Vorn) cb(app);
        co_return;
    }

    AnalyticsManager::SendEvent("update_completed", params, false);
    SwapIn(replace, server, data + "/" + app + ".txt");
    Log::Info("OnComplete " + app);
    if (auto cb = OnComplete_Vorn) cb(app);
}

}  // namespace vorn
