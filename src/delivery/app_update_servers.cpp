// The downloader component itself and the choice of content server.
#include <cstdio>

#include "vorn/common/loom.h"
#include "vorn/core/log.h"
#include "vorn/core/settings.h"
#include "vorn/delivery/app_update_and_downloader_vorn.h"
#include "vorn/launch/app_const.h"
#include "vorn/sdk/interface_manager_vorn.h"
#include "vorn/sdk/sdk_manager_vorn.h"

namespace vorn {

namespace {
// The search resumes after the inserted text, so a replacement that itself contains the searched
// text cannot make the loop run forever.
void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    // An empty pattern matches at every position, so without this test the loop below would never
    // end.
    if (from.empty()) return;
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
}

// An empty address stays empty instead of becoming "/", which lets CheckURL recognise and skip it.
std::string WithSlash(std::string url) {
    if (!url.empty() && url.back() != '/') url += '/';
    return url;
}
}  // namespace

void AppUpdateAndDownloader_Vorn::Awake() {
    if (!ClaimSingleton(this, "[AppUpdateAndDownloader]")) return;
    _currentVersion_Vorn = 1;
    BuildBuiltInServers();
}

// Built-in list: host = prefix + studio label + domain, from the settings. A
// "servers" setting (vorn-host --server) replaces it.
void AppUpdateAndDownloader_Vorn::BuildBuiltInServers() {
    const Settings& s = engine().settings();
    std::vector<ConfigUrls_Vorn> list;
    auto servers = s.Get<std::vector<std::string>>("servers", {});
    if (!servers.empty()) {
        for (auto& u : servers) list.push_back({WithSlash(u), "/", ""});
    } else {
        std::string studio = SDKManager_Vorn::studio();
        auto host = [&](const std::string& prefixKey, const char* prefixDef, const std::string& domainKey,
                        const char* domainDef) {
            return "https://" + s.GetString(prefixKey, prefixDef) + studio + s.GetString(domainKey, domainDef) + "/";
        };
        if (InterfaceManager_Vorn::isInCN()) {
            list.push_back({host("server_cdn_prefix", "cdn.", "server_domain_cn", ".content.invalid"), "/", ""});
        } else {
            // Order matters: CheckURL probes from the front and keeps the first server that
            // answers, so the cdn host is tried only after the storage host has failed.
            list.push_back({host("server_storage_prefix", "storage.", "server_domain", ".content.invalid"), "/", ""});
            list.push_back({host("server_cdn_prefix", "cdn.", "server_domain", ".content.invalid"), "/", ""});
        }
    }
    // Both lists start out equal, so debug mode changes the server choice only once a remote
    // configuration has replaced them.
    _currRemote_Vorn.urls = list;
    _currRemote_Vorn.test_urls = list;
    // Gives downloads that start without a CheckURL run, such as DownloadAFile, a server to use.
    if (!list.empty()) _currUrls_Vorn = list.front();
}

// Builds the folder part shared by the content addresses, for example "android/production/7/" for
// version 7. Any platform other than IPhonePlayer gets the android folder. The member is rebuilt
// on each call, while the caller receives its own copy.
std::string AppUpdateAndDownloader_Vorn::GetResRootPath(int32_t version) {
    WebURL_Vorn.clear();
    WebURL_Vorn += engine().app().platform == RuntimePlatform::IPhonePlayer ? "ios/" : "android/";
    WebURL_Vorn += AppConst::DebugMode() ? "test/" : "production/";
    WebURL_Vorn += std::to_string(version);
    WebURL_Vorn += "/";
    return WebURL_Vorn;
}

std::string AppUpdateAndDownloader_Vorn::EncodeURL(const std::string& url) {
    std::string out = url;
    ReplaceAll(out, "//", "/");
    const std::string& slash = _currUrls_Vorn.slash;
    if (slash.empty() || slash == "/") return out;
    ReplaceAll(out, "/", slash);
    return out;
}

std::string AppUpdateAndDownloader_Vorn::TimeStamp() {
    std::tm t = engine().LocalTime();
    int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_min, t.tm_mday, hour12, t.tm_min,
                  t.tm_sec);
    return buf;
}

// A version of -1 selects the foreground download, whose id and version come from the members; any
// other value is a background check that uses the arguments. Success leaves the answering server
// in _currUrls_Vorn, which the later downloads read.
Task AppUpdateAndDownloader_Vorn::CheckURL(std::string app, int32_t version) {
    bool foreground = version == -1;
    std::string pack = foreground ? _currentSonApp_Vorn : app;
    int32_t v = foreground ? _currentVersion_Vorn : version;
    std::string root = GetResRootPath(pack == MAINAPP_Vorn ? AppConst::wrapVersion() : v);

    if (!AppConst::config().testLocalUrl && !InterfaceManager_Vorn::isInCN()) {
        co_await WaitSeconds{0.2};
        SDKManager_Vorn* sdk = SDKManager_Vorn::Instance();
        // Waits at most 14 times 0.2 s, 2.8 s in all, then goes on with whatever value the remote
        // configuration has.
        for (int waits = 0; !sdk->remoteInit && waits < 14; ++waits) co_await WaitSeconds{0.2};
        std::string value = sdk->remoteConfig.GetRemoteValue("main_app_urls");
        if (!value.empty()) {
            std::string error;
            // The server list is replaced only when the whole text parses; an empty or malformed
            // value leaves the earlier list in force.
            if (auto parsed = RemoteConfig_Vorn::Parse(value, &error)) {
                _currRemote_Vorn = std::move(*parsed);
                Log::Info("GetCheckURL: _currRemote");
            } else {
                Log::Warning("============RemoteConfig Error==============");
                Log::Warning(value);
                Log::Warning(error);
                Log::Warning("============RemoteConfig Error==============");
            }
        }
    }

    const std::vector<ConfigUrls_Vorn>& list =
        AppConst::DebugMode() ? _currRemote_Vorn.test_urls : _currRemote_Vorn.urls;
    if (!_currRemote_Vorn.test_urls.empty()) Log::Info("GetCheckURL test_urls:" + _currRemote_Vorn.test_urls[0].url);
    if (!_currRemote_Vorn.urls.empty()) Log::Info("GetCheckURL urls:" + _currRemote_Vorn.urls[0].url);

    std::vector<ConfigUrls_Vorn> servers = list;  // the list may be replaced while we wait
    std::string firstProbeFailure;                // reported only when no server answers
    for (const ConfigUrls_Vorn& entry : servers) {
        if (entry.url.empty() || entry.url.rfind("https://", 0) != 0) continue;  // content only over TLS
        std::string path = root;
        // Does the work of EncodeURL with the separator of the entry being probed, since
        // _currUrls_Vorn still names the earlier choice.
        if (!entry.slash.empty()) {
            ReplaceAll(path, "//", "/");
            ReplaceAll(path, "/", entry.slash);
        }
        std::string address = entry.url + path + _currentSonApp_Vorn + ".txt";
        if (!entry.suffix.empty()) address += "?" + entry.suffix;
        Log::Info("CheckURL:" + address);
        for (int attempt = 0; attempt < 3; ++attempt) {
            auto probe = WebRequest::Get(address);
            probe->timeout = 5;
            probe->maxBodyBytes = engine().settings().Limits().maxListBytes;
            probe->Send(&engine());
            co_await probe;
            long code = probe->responseCode();
            bool ok = probe->result() == RequestResult::Success && code == 200;
            // The description has to be taken before Dispose, and only the first failure is kept
            // for the final report.
            if (!ok && firstProbeFailure.empty()) firstProbeFailure = address + ": " + DescribeRequestFailure(*probe);
            probe->Dispose();
            if (ok) {
                _currUrls_Vorn = entry;
                Log::Info("Download From:" + entry.url);
                co_return;
            }
            co_await WaitSeconds{1};
        }
    }
    NoteFailure(firstProbeFailure.empty() ? std::string("no https:// content server in the server list")
                                          : firstProbeFailure);
    if (foreground) {
        // Copied before the cancel, so the callback gets the id this check was started for.
        std::string id = _currentSonApp_Vorn;
        CancelDownload();
        if (auto cb = OnFail_Vorn) cb(id);
    } else {
        BackFail(app);
    }
}

void AppUpdateAndDownloader_Vorn::NoteFailure(const std::string& why) {
    // The first reason is kept, so a general message added later cannot hide the specific cause.
    // DownloadSonApp clears it for each new download.
    if (failureReason_.empty()) failureReason_ = why;
}

void AppUpdateAndDownloader_Vorn::RunOnWorker(std::function<void()> fn) { Loom::RunAsync(std::move(fn)); }

}  // namespace vorn
