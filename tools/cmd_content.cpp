// vorn-pack list / subapp / packaged / publish: checksum lists, sub-app
// archives with their meta texts, the packaged folder and a server tree.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/core/format.h"
#include "platform/io/digest.h"
#include "platform/io/zip_writer.h"
#include "tools/pack.h"
#include "vorn/core/fs.h"

namespace vorn::pack {
namespace {

namespace sfs = std::filesystem;

// Files below `dir`, as paths relative to `base` with "/" separators, sorted.
std::vector<std::string> FilesBelow(const sfs::path& dir, const sfs::path& base) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!sfs::is_directory(dir, ec)) return out;
    for (auto it = sfs::recursive_directory_iterator(dir, ec); it != sfs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file(ec)) out.push_back(sfs::relative(it->path(), base).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// "path|md5" lines for files given relative to `base`.
bool ChecksumText(const sfs::path& base, const std::vector<std::string>& files, std::string& out, std::string& error) {
    // Lines are appended in the order of files, so the caller decides the order. An empty list
    // succeeds and adds nothing.
    for (size_t i = 0; i < files.size(); ++i) {
        auto h = Md5FileHex((base / files[i]).string(), &error);
        if (!h) return false;
        out += files[i] + "|" + *h + "\n";
        ShowProgress("hashing", static_cast<float>(i + 1) / static_cast<float>(files.size()));
    }
    EndProgress();
    return true;
}

bool WriteText(const sfs::path& path, const std::string& text, std::string& error) {
    std::error_code ec;
    // Its result is not checked here; if the folder is missing, the write below reports the error.
    sfs::create_directories(path.parent_path(), ec);
    return fs::WriteAtomic(path.string(), text, &error);
}

// Archive of every file below base/folder, entries named "folder/…".
bool ZipFolder(const sfs::path& base, const std::string& folder, const sfs::path& archive, std::string& error) {
    std::vector<ZipWriteEntry> entries;
    // Each entry pairs the path on disk with the name inside the archive.
    for (auto& rel : FilesBelow(base / folder, base)) entries.push_back({(base / rel).string(), rel});
    return WriteZip(archive.string(), entries, &error);
}

// "md5|size" of an archive: its meta text.
bool WriteMeta(const sfs::path& archive, std::string& error) {
    // Hashes the finished archive, so it must run after ZipFolder. The text goes beside it with
    // ".txt" added to the whole name: "7.zip" gets "7.zip.txt", which stays apart from the
    // sub-app's list "7.txt".
    auto h = Md5FileHex(archive.string(), &error);
    if (!h) return false;
    std::error_code ec;
    auto size = sfs::file_size(archive, ec);
    return WriteText(archive.string() + ".txt", *h + "|" + std::to_string(size), error);
}

// ID.zip (+ meta), IDraw.zip (+ meta, when SRC/IDraw exists) and ID.txt of a sub-app.
bool BuildSubApp(const std::string& id, const sfs::path& src, const sfs::path& out, std::string& error) {
    // For the id "7", src must hold the folder "7" and may hold "7raw". The results are 7.zip,
    // 7.zip.txt and 7.txt, plus 7raw.zip and 7raw.zip.txt when the raw folder exists.
    std::error_code ec;
    if (!sfs::is_directory(src / id, ec)) {
        error = "no folder '" + (src / id).string() + "'";
        return false;
    }
    sfs::create_directories(out, ec);
    std::vector<std::string> files = FilesBelow(src / id, src);
    if (!ZipFolder(src, id, out / (id + ".zip"), error) || !WriteMeta(out / (id + ".zip"), error)) return false;
    if (sfs::is_directory(src / (id + "raw"), ec)) {
        auto raw = FilesBelow(src / (id + "raw"), src);
        // One list covers both folders, with the raw files after the others; each part is sorted
        // on its own.
        files.insert(files.end(), raw.begin(), raw.end());
        if (!ZipFolder(src, id + "raw", out / (id + "raw.zip"), error) || !WriteMeta(out / (id + "raw.zip"), error))
            return false;
    }
    std::string list;
    // The list comes last, so it is written only once the archives and their meta texts are.
    return ChecksumText(src, files, list, error) && WriteText(out / (id + ".txt"), list, error);
}

std::vector<std::string> SubAppIds(const sfs::path& subapps) {
    std::vector<std::string> ids;
    std::error_code ec;
    // A source tree without sub-apps is valid and gives no ids. Plain files beside the sub-app
    // folders are ignored.
    if (!sfs::is_directory(subapps, ec)) return ids;
    for (auto& e : sfs::directory_iterator(subapps, ec))
        if (e.is_directory(ec)) ids.push_back(e.path().filename().string());
    std::sort(ids.begin(), ids.end());
    return ids;
}

// This order is also the order of the parts in mainapp.txt. Packaged and Publish share it, so the
// same source tree gives the same list in both.
const char* kMainFolders[] = {"bytes", "mainapp", "mainappraw"};

// A build folder holds at least the main pack with its manifest bundle (what
// `vorn-pack bundle PACK_SOURCES BUILD/mainapp` writes); anything else would
// make an empty or broken package. Returns the reason, empty when it is one.
std::string NotABuildFolder(const sfs::path& src) {
    std::error_code ec;
    if (!sfs::is_directory(src, ec)) return "no folder '" + src.string() + "'";
    if (!sfs::is_directory(src / "mainapp", ec))
        return "'" + src.string() + "' is not a build folder: it has no mainapp pack (mainapp/; make it with " +
               "'vorn-pack bundle SOURCES " + (src / "mainapp").string() + "')";
    if (!sfs::is_regular_file(src / "mainapp" / "mainapp", ec))
        return "'" + src.string() + "' is not a build folder: the mainapp pack has no manifest bundle '" +
               (src / "mainapp" / "mainapp").string() + "' (vorn-pack bundle writes it)";
    return {};
}

// Exactly `n` positional arguments, else the usage error naming what is wrong.
bool Positional(const Args& a, size_t n, const char* what) {
    if (a.positional.size() == n) return true;
    if (a.positional.size() < n)
        UsageError(std::string("missing arguments: give ") + what);
    else
        UsageError("unexpected argument '" + a.positional[n] + "'");
    return false;
}

int List(int argc, char** argv) {
    Args a;
    if (!ParseArgs(argc, argv, {"out"}, {}, a) || !Positional(a, 1, "ROOT")) return kExitUsage;
    std::string root = a.positional[0], outFile = a.Get("out");
    std::string text, error;
    if (!sfs::is_directory(root)) return Fail("no folder '" + root + "'");
    if (!ChecksumText(root, FilesBelow(root, root), text, error)) return Fail(error);
    if (outFile.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return kExitOk;
    }
    return WriteText(outFile, text, error) ? kExitOk : Fail(error);
}

int SubApp(int argc, char** argv) {
    Args a;
    if (!ParseArgs(argc, argv, {}, {}, a) || !Positional(a, 3, "ID SRC_DIR OUT_DIR")) return kExitUsage;
    if (!IsSafeRelativePath(a.positional[0]) || a.positional[0].find('/') != std::string::npos)
        return UsageError("'" + a.positional[0] + "' is not a sub-app id (a plain folder name)");
    std::string error;
    return BuildSubApp(a.positional[0], a.positional[1], a.positional[2], error) ? kExitOk : Fail(error);
}

// The packaged folder from a source tree: config.json, shell_settings.json,
// bytes/, mainapp/, mainappraw/ and subapps/ID/{ID,IDraw}/.
int Packaged(int argc, char** argv) {
    Args a;
    if (!ParseArgs(argc, argv, {}, {}, a) || !Positional(a, 2, "SRC_DIR OUT_DIR")) return kExitUsage;
    sfs::path src = a.positional[0], out = a.positional[1];
    std::error_code ec;
    if (std::string why = NotABuildFolder(src); !why.empty()) return Fail(why);
    if (!sfs::is_regular_file(src / "config.json", ec))
        return Fail("'" + src.string() +
                    "' has no config.json: the packaged folder needs one (see docs/configuration.md)");
    sfs::create_directories(out, ec);
    if (ec) return Fail("cannot make '" + out.string() + "': " + ec.message());
    std::string error;
    for (const char* f : {"config.json", "shell_settings.json"})
        if (sfs::exists(src / f, ec)) {
            sfs::copy_file(src / f, out / f, sfs::copy_options::overwrite_existing, ec);
            if (ec) return Fail("cannot copy '" + (src / f).string() + "': " + ec.message());
        }
    std::vector<std::string> files;
    for (const char* folder : kMainFolders) {
        auto part = FilesBelow(src / folder, src);
        files.insert(files.end(), part.begin(), part.end());
        if (!ZipFolder(src, folder, out / (std::string(folder) + ".zip"), error)) return Fail(error);
    }
    std::string list;
    if (!ChecksumText(src, files, list, error) || !WriteText(out / "mainapp.txt", list, error)) return Fail(error);
    for (auto& id : SubAppIds(src / "subapps"))
        if (!BuildSubApp(id, src / "subapps" / id, out, error)) return Fail(error);
    return kExitOk;
}

// A server tree: PLATFORM/ENV/VERSION/ with mainapp.txt, every main pack file
// at its path, and the sub-apps' archives, meta texts and lists.
int Publish(int argc, char** argv) {
    Args a;
    if (!ParseArgs(argc, argv, {"platform", "env", "version"}, {}, a) || !Positional(a, 2, "BUILD_DIR SERVER_ROOT"))
        return kExitUsage;
    std::string platform = a.Get("platform"), env = a.Get("env"), versionText = a.Get("version");
    if (platform != "android" && platform != "ios")
        return UsageError(platform.empty() ? "give --platform android|ios"
                                           : "--platform takes android or ios, not '" + platform + "'");
    if (env != "test" && env != "production")
        return UsageError(env.empty() ? "give --env test|production"
                                      : "--env takes test or production, not '" + env + "'");
    int32_t version = 0;
    if (versionText.empty()) return UsageError("give --version N (the wrapVersion the app asks for)");
    if (!ParseInt32(versionText, version) || version < 1)
        return UsageError("--version takes a whole number from 1 to 2147483647, not '" + versionText + "'");
    sfs::path src = a.positional[0], root = sfs::path(a.positional[1]) / platform / env / std::to_string(version);
    std::error_code ec;
    if (std::string why = NotABuildFolder(src); !why.empty()) return Fail(why);
    sfs::create_directories(root, ec);
    if (ec) return Fail("cannot make '" + root.string() + "': " + ec.message());
    std::string error;
    std::vector<std::string> files;
    for (const char* folder : kMainFolders) {
        auto part = FilesBelow(src / folder, src);
        files.insert(files.end(), part.begin(), part.end());
    }
    for (size_t i = 0; i < files.size(); ++i) {
        sfs::create_directories((root / files[i]).parent_path(), ec);
        sfs::copy_file(src / files[i], root / files[i], sfs::copy_options::overwrite_existing, ec);
        if (ec) return Fail("cannot copy '" + files[i] + "': " + ec.message());
        ShowProgress("publish", static_cast<float>(i + 1) / static_cast<float>(files.size()));
    }
    EndProgress();
    std::string list;
    if (!ChecksumText(src, files, list, error) || !WriteText(root / "mainapp.txt", list, error)) return Fail(error);
    for (auto& id : SubAppIds(src / "subapps"))
        if (!BuildSubApp(id, src / "subapps" / id, root, error)) return Fail(error);
    std::printf("%s\n", root.string().c_str());
    return kExitOk;
}

Registrar regList({"list", "list ROOT [--out FILE]", "checksum list \"path|md5\" of a tree", List,
                   "Prints (or writes to FILE) one \"path|md5\" line per file below ROOT, sorted.\n"});
Registrar regSub({"subapp", "subapp ID SRC_DIR OUT_DIR", "ID.zip, IDraw.zip, their meta texts, ID.txt", SubApp,
                  "Archives SRC_DIR/ID (and SRC_DIR/IDraw when present) into OUT_DIR with their meta texts\n"
                  "\"md5|size\" and the sub-app's checksum list ID.txt.\n"});
Registrar regPackaged({"packaged", "packaged SRC_DIR OUT_DIR", "the packaged folder", Packaged,
                       "Makes the packaged folder from a build folder: config.json, shell_settings.json,\n"
                       "bytes.zip, mainapp.zip, mainappraw.zip, mainapp.txt and the archives of every\n"
                       "SRC_DIR/subapps/ID. SRC_DIR must hold mainapp/ with its manifest and config.json.\n"});
Registrar regPublish({"publish",
                      "publish BUILD_DIR SERVER_ROOT --platform android|ios --env test|production --version N",
                      "a server tree", Publish,
                      "Lays out SERVER_ROOT/PLATFORM/ENV/VERSION/ with mainapp.txt, every main pack file at its\n"
                      "path and the sub-apps' archives, meta texts and lists. Prints the folder it wrote.\n"});

}  // namespace
}  // namespace vorn::pack
