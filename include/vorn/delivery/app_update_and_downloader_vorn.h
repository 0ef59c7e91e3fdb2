#pragma once
// The single component that moves content onto the device: packaged content
// extraction, the main pack update by checksum list, sub-app downloads in the
// foreground and pre-caching in the background, over the content server that
// answered the probe.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/delivery/delivery_records.h"
#include "vorn/io/web_request.h"

namespace vorn {

class StreamingWebRequest;

class VORN_API AppUpdateAndDownloader_Vorn : public Component, public Singleton<AppUpdateAndDownloader_Vorn> {
public:
    // ---- fields ----------------------------------------------------------
    std::function<void(float)> OnProgress_Vorn;
    std::function<void(const std::string&)> OnComplete_Vorn;
    std::function<void(const std::string&)> OnFail_Vorn;
    std::function<void()> OnNoUpdate_Vorn;
    std::string WebURL_Vorn;
    RemoteConfig_Vorn _currRemote_Vorn;
    ConfigUrls_Vorn _currUrls_Vorn;
    static constexpr const char* MAINAPP_Vorn = "mainapp";
    std::string _currentSonApp_Vorn;
    int32_t _currentVersion_Vorn = 1;
    std::shared_ptr<WebRequest> _request_Vorn;
    std::shared_ptr<StreamingWebRequest> _customReq_Vorn;
    int32_t _totalSize_Vorn = 0;
    std::string _zipMeta_Vorn;
    std::function<void(float)> OnBackProgress_Vorn;
    std::function<void(const std::string&)> OnBackComplete_Vorn;
    std::function<void(const std::string&)> OnBackFail_Vorn;
    TaskHandle _BackdownloadTask_Vorn;
    std::vector<SubAppConfig> _BacksubAppList_Vorn;
    int32_t _BackNowDownloadIndex_Vorn = -1;
    int32_t _BackdownloadFileType_Vorn = 0;
    std::string _BackfileExPathAB_Vorn;
    std::string _BackfileExPathRaw_Vorn;

    static bool IsInited() { return Singleton::IsInited(); }

    // ---- servers (content roots and selection) ---------------------------
    std::string GetResRootPath(int32_t version);
    std::string EncodeURL(const std::string& url);
    // Probes the servers; a foreground call when `version` is -1.
    Task CheckURL(std::string app, int32_t version);
    // Local time as "yyyy" + minute + day + 12-hour hour + minute + second.
    std::string TimeStamp();

    // ---- packaged extraction ---------------------------------------------
    void InitGame();
    void InitSubApp();
    static void CopyDirectory(const std::string& source, const std::string& destination, bool copySubDirs);
    Task CopyFile(std::string source, std::string destination);

    // ---- main pack update ------------------------------------------------
    void UpdateGame(const std::string& app, int32_t version);
    void CancelDownload();

    // ---- sub-apps ----------------------------------------------------------
    void DownloadSonApp(const std::string& sonAppName, int32_t version);
    static bool IsAppIsInstalled(const std::string& app);
    static void DeleteApp(const std::string& app);
    Task DownloadZip(std::string fileUrl, std::string localUrl, int step, int total, bool must);
    Task DownLoad(std::string fileUrl, std::string localUrl, std::function<void(float)> loadProgress,
                  std::function<void()> loadComplete, std::function<void()> loadFail, bool isZip, bool autoMoveFile);
    Task CheckZipFileMeta(std::string zipUrl);
    // `entryRoot`, when set, is the one folder the archive's entries may lie in
    // (a sub-app's "ID" or "IDraw"); an entry elsewhere fails the unpack.
    Task UnZip(std::string localfile, std::string dataPath, std::string entryRoot = {});
    // A single file of a pack, fetched from the current server into the
    // persistent folder; `fileUrl` is the path under the pack's root.
    void DownloadAFile(const std::string& app, const std::string& fileUrl, const std::string& localUrl,
                       std::function<void(float)> onProgress, std::function<void()> onComplete,
                       std::function<void()> onFail, bool isZip);

    // ---- background pre-caching ------------------------------------------
    void BackDownloadSonApp(const std::vector<SubAppConfig>& subAppList, int32_t downloadFileType,
                            const std::string& fileExPathAB, const std::string& fileExPathRaw);
    void CheckStartNewDownload();
    void BackCancelDownload();
    std::string getNowDownloadingApp() const;
    static bool BackCheckSubAppInstalled(const std::string& app, int32_t downloadFileType,
                                         const std::string& fileExPathAB, const std::string& fileExPathRaw);
    Task BackDownloadZip(std::string fileUrl, std::string localUrl, int step, int total);

    // The first cause of the failure of the running foreground operation or
    // background chain: a URL with the status or the HTTP client's error
    // text, or a path with what went wrong. Empty while nothing failed; cleared
    // when an operation starts. Hosts print it with the failure.
    const std::string& failureReason() const { return failureReason_; }

    // Test seam for callers' tests (the launch sequence): when true, InitGame,
    // InitSubApp, UpdateGame and CancelDownload only count their calls and the
    // test fires the callbacks itself, at the moments it chooses.
    bool manualReports = false;
    int initGameCalls = 0, initSubAppCalls = 0, updateGameCalls = 0, cancelCalls = 0;

protected:
    void Awake() override;

private:
    void BuildBuiltInServers();
    void ReleaseSharedRequests();
    // One GET (in the shared request slot unless `sharedSlot` is false, as for
    // packaged files); `out` gets the text of a 200 answer.
    struct Fetched {
        bool ok = false;
        long code = 0;  // the response code (0 without an answer)
        std::string text;
        std::string error;  // URL and why, when not ok
    };
    Task FetchText(std::string address, std::shared_ptr<Fetched> out, bool sharedSlot = true);
    Task InitGameTask();
    Task InitSubAppTask();
    Task UpdateTask(std::string app);
    Task DownloadSonAppTask();
    Task BackChain(size_t index);
    void BackFail(const std::string& id);
    void FailForeground(const std::string& id);
    std::string ListAddress(const std::string& id, int32_t version);
    // The main pack update: its run state, the download-and-check step, the
    // swap, and the rule that a failed run reports failure, then completion
    // when that callback is still set.
    struct UpdateRun;
    Task DownloadPlanned(std::shared_ptr<UpdateRun> run, std::shared_ptr<bool> ok);
    void SwapIn(UpdateRun& run);
    void FailUpdate(const std::string& app);
    // The files the last completed update downloaded (pack, version, which files).
    struct Settled {
        std::string app;
        int32_t version = 0;
        uint64_t fingerprint = 0;
        size_t count = 0;
        bool operator==(const Settled&) const = default;
    };
    Settled lastCompleted_;
    // Runs work off the main thread (the dispatcher's worker pool).
    static void RunOnWorker(std::function<void()> fn);
    bool lastUnzipOk_ = false;
    // The last DownLoad of an archive found neither it nor its meta text on the
    // server (404 for both): the pack has no such archive.
    bool lastArchiveNotOnServer_ = false;
    long lastMetaCode_ = 0;
    // Keeps `why` unless a cause is already recorded.
    void NoteFailure(const std::string& why);
    std::string failureReason_;
};

}  // namespace vorn
