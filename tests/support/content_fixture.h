#pragma once
// A content server and a device for delivery tests: the HTTPS test server
// serving a server tree (platform/environment/version roots), a packaged
// folder, a persistent folder, and an engine wired to all three.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/io/digest.h"
#include "platform/io/zip_writer.h"
#include "support/event_recorder.h"
#include "support/https_server.h"
#include "support/temp_dir.h"
#include "vorn/core/engine.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/core/settings.h"
#include "vorn/delivery/app_update_and_downloader_vorn.h"
#include "vorn/launch/app_const.h"
#include "vorn/sdk/analytics_manager.h"

namespace vorn::test {

using Files = std::map<std::string, std::string>;  // relative path -> content

inline std::string ChecksumListOf(const Files& files, bool upperCase = false) {
    std::string out;
    for (auto& [path, content] : files) {
        std::string sum = Md5Hex(content);
        if (upperCase)
            for (char& c : sum) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out += path + "|" + sum + "\n";
    }
    return out;
}

class ContentFixture {
public:
    TestHttpsServer server;
    TempDir packaged, data, scratch;
    std::unique_ptr<Engine> engine;
    std::shared_ptr<EventRecorder> events;

    // Configuration as the packaged "config.json" would give it.
    std::string config = R"({"testLocalUrl": true, "wrapVersion": 1, "resVersion": 1, "timeOut": 5})";
    // The content server the engine is given; the test server when empty.
    std::string serverUrl;

    ContentFixture() { Log::SetConsoleEnabled(std::getenv("VORN_TEST_LOG") != nullptr); }

    // The root of a pack version on the server ("android/test/<v>/").
    std::string Root(int version = 1) const { return "android/test/" + std::to_string(version) + "/"; }

    // Publishes the main pack (or any pack) as files plus its list.
    void PublishPack(const std::string& id, const Files& files, int version = 1, bool upperCase = false) {
        for (auto& [path, content] : files) server.WriteFile(Root(version) + path, content);
        server.WriteFile(Root(version) + id + ".txt", ChecksumListOf(files, upperCase));
    }

    // Builds a ZIP archive from files (entry name -> content) at `path`.
    void MakeZip(const std::string& path, const Files& entries) {
        std::vector<ZipWriteEntry> list;
        int n = 0;
        for (auto& [name, content] : entries) {
            std::string src = scratch.Write("zipsrc/" + std::to_string(n++), content);
            list.push_back({src, name});
        }
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::string err;
        if (!WriteZip(path, list, &err)) throw std::runtime_error(err);
    }

    // Publishes a sub-app: ID.zip (entries under ID/), optionally IDraw.zip, meta texts and ID.txt.
    void PublishSubApp(const std::string& id, const Files& bundle, const Files& raw, int version = 1,
                       bool withMeta = true) {
        Files all;
        Files bundleEntries, rawEntries;
        for (auto& [p, c] : bundle) bundleEntries[id + "/" + p] = c, all[id + "/" + p] = c;
        for (auto& [p, c] : raw) rawEntries[id + "raw/" + p] = c, all[id + "raw/" + p] = c;
        std::string root = server.root() + "/" + Root(version);
        MakeZip(root + id + ".zip", bundleEntries);
        if (withMeta) WriteMeta(Root(version) + id + ".zip");
        if (!raw.empty()) {
            MakeZip(root + id + "raw.zip", rawEntries);
            if (withMeta) WriteMeta(Root(version) + id + "raw.zip");
        }
        server.WriteFile(Root(version) + id + ".txt", ChecksumListOf(all));
    }

    void WriteMeta(const std::string& rel) {
        std::string full = server.root() + "/" + rel;
        auto sum = Md5FileHex(full);
        server.WriteFile(rel + ".txt", *sum + "|" + std::to_string(std::filesystem::file_size(full)));
    }

    // Installs files into the persistent folder with their list (as a previous run would have).
    void Install(const std::string& id, const Files& files) {
        for (auto& [path, content] : files) data.Write(path, content);
        data.Write(id + ".txt", ChecksumListOf(files));
    }

    // A fresh engine on the folders, trusting the server, with the downloader created.
    AppUpdateAndDownloader_Vorn* Start(RuntimePlatform platform = RuntimePlatform::Android) {
        engine.reset();
        engine = std::make_unique<Engine>();
        engine->app().platform = platform;
        engine->app().streamingAssetsPath = packaged.path();
        engine->app().persistentDataPath = data.path();
        engine->app().temporaryCachePath = data.path();
        engine->settings().Set("servers", std::vector<std::string>{serverUrl.empty() ? server.Url("/") : serverUrl});
        server.InstallOn(*engine);
        engine->preferences().Open(data / "prefs.json");
        events = EventRecorder::Install(*engine);
        AppConst::SetConfig(config);
        // Events are queued until the analytics service has answered (from its own
        // thread): wait for it once, so that later events arrive as they are sent.
        AnalyticsManager::SendEvent("fixture_started");
        engine->RunUntil([] { return AnalyticsManager::analyticsInitialized(); }, 5);
        return AppUpdateAndDownloader_Vorn::Instance();
    }

    bool RunUntil(const std::function<bool()>& done, double seconds = 60) { return engine->RunUntil(done, seconds); }

    std::string Read(const std::string& rel) const {
        auto t = fs::ReadText(data / rel);
        return t ? *t : std::string("<missing>");
    }
    bool Exists(const std::string& rel) const { return std::filesystem::exists(data / rel); }
};

// Collects the reports of the downloader.
struct Reports {
    std::vector<std::string> log;  // "progress:0.4", "complete:mainapp", "fail:x", "noupdate"
    std::vector<float> progress;
    bool ended = false;

    void Attach(AppUpdateAndDownloader_Vorn* dl, bool foreground = true) {
        if (foreground) {
            dl->OnProgress_Vorn = [this](float p) { progress.push_back(p); };
            dl->OnComplete_Vorn = [this](const std::string& a) { log.push_back("complete:" + a), ended = true; };
            dl->OnFail_Vorn = [this](const std::string& a) { log.push_back("fail:" + a), ended = true; };
            dl->OnNoUpdate_Vorn = [this] { log.push_back("noupdate"), ended = true; };
        } else {
            dl->OnBackProgress_Vorn = [this](float p) { progress.push_back(p); };
            dl->OnBackComplete_Vorn = [this](const std::string& a) { log.push_back("backcomplete:" + a); };
            dl->OnBackFail_Vorn = [this](const std::string& a) { log.push_back("backfail:" + a), ended = true; };
        }
    }
};

}  // namespace vorn::test
