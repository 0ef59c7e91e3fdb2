// Packaged content extraction: the main pack and the packaged sub-apps are
// copied out of the packaged folder and unpacked into the persistent folder.
#include <filesystem>

#include "platform/io/zip_extract.h"
#include "vorn/assets/path_util.h"
#include "vorn/common/sqlite.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/core/settings.h"
#include "vorn/delivery/app_update_and_downloader_vorn.h"
#include "vorn/launch/app_const.h"

namespace vorn {

namespace sfs = std::filesystem;

namespace {
// The length test comes first because s.size() - tail.size() is unsigned and would wrap for a
// shorter s. For "a.meta" and ".meta" the compare starts at 6 - 5 = 1 and matches.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

// Copies one folder level and calls itself for each subfolder when copySubDirs is set. The
// destination has to lie beneath the persistent folder, since every write is made relative to that
// root. A source that is not a directory ends the call with nothing created.
void AppUpdateAndDownloader_Vorn::CopyDirectory(const std::string& source, const std::string& destination,
                                                bool copySubDirs) {
    std::error_code ec;
    if (!sfs::is_directory(source, ec)) return;
    const std::string& root = PathUtil::persistentFolder();  // written through the no-follow walk
    fs::CreateDirectoriesBeneath(root, destination);
    for (const auto& entry : sfs::directory_iterator(source, ec)) {
        std::string full = entry.path().string();
        if (entry.is_regular_file(ec)) {
            // Two kinds of file are left out by suffix. In a folder named ui, button.meta is
            // skipped, and so is button.manifest, while ui.manifest is copied.
            std::string name = entry.path().filename().string();
            if (EndsWith(name, ".meta")) continue;
            // each folder keeps only its own manifest
            if (EndsWith(full, ".manifest") &&
                !EndsWith(full, entry.path().parent_path().filename().string() + ".manifest"))
                continue;
            // A failed copy is only logged and the loop goes on, so the caller gets no sign of it.
            std::string why;
            if (!fs::CopyFileBeneath(root, full, (sfs::path(destination) / name).string(), &why))
                Log::Warning("CopyDirectory: " + full + ": " + why);
        } else if (copySubDirs && entry.is_directory(ec)) {
            CopyDirectory(full, (sfs::path(destination) / entry.path().filename()).string(), true);
        }
    }
}

// Reports no result: callers learn the outcome by testing whether the destination exists
// afterwards. The paths are taken by value because the coroutine goes on using them after it has
// been suspended.
Task AppUpdateAndDownloader_Vorn::CopyFile(std::string source, std::string destination) {
    Log::Info("CopyFile: " + source);
    std::error_code ec;
    const std::string& root = PathUtil::persistentFolder();  // written through the no-follow walk
    fs::CreateDirectoriesBeneath(root, sfs::path(destination).parent_path().string());
    // Packaged files on Android sit inside the application package, so they are read with a web
    // request instead of the file system. The whole body is held in memory until it is written,
    // and an empty body writes nothing.
    if (engine().app().platform == RuntimePlatform::Android) {
        auto req = WebRequest::Get(source);
        req->Send(&engine());
        co_await req;
        if (req->isDone() && !req->data().empty()) {
            std::string err;
            if (!fs::WriteAtomicBeneath(root, destination, req->data().data(), req->data().size(), &err))
                Log::Error("CopyFile: " + err);
        }
        // Dispose comes after the write because the bytes written belong to the request.
        req->Dispose();
        co_await NextFrame{};
    } else if (sfs::is_regular_file(source, ec)) {
        // copied through a temporary name so that a crash never leaves half an archive under the real name
        std::string why;
        if (!fs::CopyFileBeneath(root, source, destination, &why)) Log::Error("CopyFile: " + source + ": " + why);
    }
    co_await EndOfFrame{};
}

// With manualReports set, only the call counter moves and no task is started, so no report comes
// from here.
void AppUpdateAndDownloader_Vorn::InitGame() {
    ++initGameCalls;
    if (!manualReports) StartTask(InitGameTask());
}

Task AppUpdateAndDownloader_Vorn::InitGameTask() {
    const std::string& data = PathUtil::persistentFolder();
    Preferences& prefs = engine().preferences();
    if (fs::Exists(data + "/mainapp.txt") && AppConst::resVersion() == prefs.GetInt("MiniVersion", 0)) {
        if (auto cb = OnComplete_Vorn) cb(MAINAPP_Vorn);
        co_return;
    }
    // This branch copies the packaged folder as a plain tree, so it needs no archives and no
    // separate write of the list.
    if (engine().app().platform == RuntimePlatform::IPhonePlayer) {
        if (sfs::is_directory(PathUtil::packagedFolder())) CopyDirectory(PathUtil::packagedFolder(), data, true);
    } else {
        auto packagedList = std::make_shared<Fetched>();
        // The last argument keeps this request out of the slot that foreground and background
        // share, so releasing that slot does not touch it.
        Task read = FetchText(PathUtil::streamingAssetPath() + "mainapp.txt", packagedList, false);
        co_await std::move(read);
        const std::string& list = packagedList->text;
        if (!packagedList->ok) {
            // Nothing can be extracted without the list: go on with what is installed
            // rather than leaving the launch waiting for a report that never comes.
            Log::Error("Packaged mainapp.txt cannot be read; continuing with the installed content");
            if (auto cb = OnComplete_Vorn) cb(MAINAPP_Vorn);
            co_return;
        }
        bool unpacked = true;
        for (const char* name : {"bytes.zip", "mainapp.zip", "mainappraw.zip"}) {
            std::string local = data + "/" + name;
            // A leftover archive must go first: CopyFile may write nothing, and the existence test
            // below would then take the old file for the new one.
            RemovePath(local);
            co_await CopyFile(PathUtil::streamingAssetPath() + name, local);
            co_await EndOfFrame{};
            std::string err;
            // An absent archive leaves unpacked true, so a package may carry fewer than the three
            // names. Only a failed extraction clears the flag, and the remaining archives are
            // still processed.
            if (!fs::Exists(local)) {
                Log::Warning("InitGame: no packaged " + std::string(name));
            } else if (!ExtractZip(local, data, &err, ZipExtractOptions::From(engine().settings().Limits(), data))) {
                Log::Error("Unzip " + local + " failed: " + err);
                unpacked = false;
            }
            co_await EndOfFrame{};
            RemovePath(local);
            co_await EndOfFrame{};
        }
        if (!unpacked) {
            // Without the marker the next start extracts again; the launch goes
            // on with what is installed.
            Log::Error("InitGame: a packaged archive could not be unpacked; extraction is repeated on the next start");
            co_await WaitSeconds{0.1};
            if (auto cb = OnComplete_Vorn) cb(MAINAPP_Vorn);
            co_return;
        }
        // The list is written after all archives because its presence marks the pack as installed,
        // and UpdateTask later reads it as the installed state to plan from.
        std::string err;
        if (!fs::WriteAtomicBeneath(data, data + "/mainapp.txt", list, &err)) Log::Error("InitGame: " + err);
    }
    // Reached only when no extraction failed. The early exits above leave the old number in place,
    // so an older mainapp.txt still on disk cannot make the next start skip the work.
    prefs.SetInt("MiniVersion", AppConst::resVersion());
    prefs.Save();
    co_await WaitSeconds{0.1};
    if (auto cb = OnComplete_Vorn) cb(MAINAPP_Vorn);
}

void AppUpdateAndDownloader_Vorn::InitSubApp() {
    ++initSubAppCalls;
    if (!manualReports) StartTask(InitSubAppTask());
}

// Extracts each packaged sub-app in turn. A refused, installed, missing or broken one is skipped
// with continue, so it never stops those after it.
Task AppUpdateAndDownloader_Vorn::InitSubAppTask() {
    const std::string& data = PathUtil::persistentFolder();
    bool android = engine().app().platform == RuntimePlatform::Android;
    std::vector<std::string> ids =
        SplitText(android ? AppConst::getAndroidLocalPro() : AppConst::getIosLocalPro(), ',');
    Log::Info("####Extract: OnExtractSubAppResource");
    co_await EndOfFrame{};
    const size_t n = ids.size();
    for (size_t i = 0; i < n; ++i) {
        const std::string id = ids[i];
        Log::Info("####Extract: localAppTemp --- " + id);
        // The id becomes part of file names in the data folder, so it is checked before any path
        // is built from it. An empty id is let through and ends at the list request below.
        if (!id.empty() && !IsSafeRelativePath(id + ".txt")) {
            Log::Error("####Extract: refused sub-app id " + id);
            continue;
        }
        // The list alone decides here: unlike the main pack, no version is compared, so an
        // installed sub-app is left as it is.
        if (fs::Exists(data + "/" + id + ".txt")) {
            Log::Info("####Extract: Exists continue -- " + id);
            continue;
        }
        auto packagedList = std::make_shared<Fetched>();
        Task read = FetchText(PathUtil::streamingAssetPath() + id + ".txt", packagedList, false);
        co_await std::move(read);
        const std::string& list = packagedList->text;
        if (!packagedList->ok) {
            // The empty id of an empty packaged-sub-app list is expected, not a fault.
            Log::Write(id.empty() ? LogLevel::Info : LogLevel::Warning, "####Extract: no packaged list for " + id);
            continue;
        }
        const std::string archives[2] = {id + ".zip", id + "raw.zip"};
        bool unpacked = true;
        for (int j = 0; j < 2; ++j) {
            const std::string& name = archives[j];
            Log::Info("start copy sub app");
            std::string local = data + "/" + name;
            RemovePath(local);
            if (android) Log::Info("start copy sub app" + PathUtil::streamingAssetPath() + name);
            co_await CopyFile(PathUtil::streamingAssetPath() + name, local);
            co_await EndOfFrame{};
            if (fs::Exists(local)) {
                std::string err;
                if (!ExtractZip(local, data, &err, ZipExtractOptions::From(engine().settings().Limits(), data))) {
                    Log::Error("Unzip " + local + " failed: " + err);
                    unpacked = false;
                }
                co_await EndOfFrame{};
                RemovePath(local);
                co_await EndOfFrame{};
            }
            // Each sub-app counts for 1/n and each of its two archives for half of that. With n =
            // 2, the second sub-app (i = 1) reports 0.5 + 0.25 = 0.75, then 1.0. Skipped sub-apps
            // report nothing, so the value can jump.
            if (auto p = OnProgress_Vorn)
                p(static_cast<float>(static_cast<double>(i) / n + static_cast<double>(j + 1) / 2.0 / n));
        }
        if (!unpacked) {
            // No list, so the sub-app is extracted again on the next start.
            Log::Error("####Extract: " + id + " could not be unpacked; extraction is repeated on the next start");
            continue;
        }
        // Written only after both archives are done, since this file makes later starts skip the
        // sub-app.
        std::string err;
        if (!fs::WriteAtomicBeneath(data, data + "/" + id + ".txt", list, &err)) Log::Error("InitSubApp: " + err);
        // Only ids found in getAllSubAppName get an install_app_ record, and the break keeps a
        // repeated name from writing it twice.
        for (const auto& name : AppConst::getAllSubAppName())
            if (name == id) {
                SQLiteExtension::SQLite::Instance().SetValue("mainapp", "install_app_" + id, AppConst::wrapVersion());
                break;
            }
    }
    // Saved even when some sub-apps failed; their retry depends on the missing list file, not on
    // this number.
    engine().preferences().SetInt("SubAppMiniVersion", AppConst::resVersion());
    engine().preferences().Save();
    co_await WaitSeconds{0.1};
    // One report covers the whole run, under a fixed name instead of a sub-app id, and it is sent
    // even if every id was skipped.
    if (auto cb = OnComplete_Vorn) cb("AllSubApp");
}

}  // namespace vorn
