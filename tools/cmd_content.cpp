// vorn-pack list / subapp / packaged / publish: checksum lists, sub-app
// archives with their meta texts, the packaged folder and a server tree.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "vorn/core/fs.h"
#include "platform/io/digest.h"
#include "platform/io/zip_writer.h"
#include "tools/pack.h"

namespace vorn::pack {
namespace {

namespace sfs = std::filesystem;

int Fail(const std::string& msg) {
    std::fprintf(stderr, "vorn-pack: %s\n", msg.c_str());
    return kExitFailure;
}

// Files below `dir`, as paths relative to `base` with "/" separators, sorted.
std::vector<std::string> FilesBelow(const sfs::path& dir, const sfs::path& base) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!sfs::is_directory(dir, ec)) return out;
    for (auto it = sfs::recursive_directory_iterator(dir, ec); it != sfs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file(ec)) out.push_back(sfs::relative(it->path(), base).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// "path|md5" lines for files given relative to `base`.
bool ChecksumText(const sfs::path& base, const std::vector<std::string>& files, std::string& out, std::string& error) {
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
    sfs::create_directories(path.parent_path(), ec);
    return fs::WriteAtomic(path.string(), text, &error);
}

// Archive of every file below base/folder, entries named "folder/…".
bool ZipFolder(const sfs::path& base, const std::string& folder, const sfs::path& archive, std::string& error) {
    std::vector<ZipWriteEntry> entries;
    for (auto& rel : FilesBelow(base / folder, base)) entries.push_back({(base / rel).string(), rel});
    return WriteZip(archive.string(), entries, &error);
}

// "md5|size" of an archive: its meta text.
bool WriteMeta(const sfs::path& archive, std::string& error) {
    auto h = Md5FileHex(archive.string(), &error);
    if (!h) return false;
    std::error_code ec;
    auto size = sfs::file_size(archive, ec);
    return WriteText(archive.string() + ".txt", *h + "|" + std::to_string(size), error);
}

// ID.zip (+ meta), IDraw.zip (+ meta, when SRC/IDraw exists) and ID.txt of a sub-app.
bool BuildSubApp(const std::string& id, const sfs::path& src, const sfs::path& out, std::string& error) {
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
        files.insert(files.end(), raw.begin(), raw.end());
        if (!ZipFolder(src, id + "raw", out / (id + "raw.zip"), error) || !WriteMeta(out / (id + "raw.zip"), error))
            return false;
    }
    std::string list;
    return ChecksumText(src, files, list, error) && WriteText(out / (id + ".txt"), list, error);
}

std::vector<std::string> SubAppIds(const sfs::path& subapps) {
    std::vector<std::string> ids;
    std::error_code ec;
    if (!sfs::is_directory(subapps, ec)) return ids;
    for (auto& e : sfs::directory_iterator(subapps, ec))
        if (e.is_directory(ec)) ids.push_back(e.path().filename().string());
    std::sort(ids.begin(), ids.end());
    return ids;
}

const char* kMainFolders[] = {"bytes", "mainapp", "mainappraw"};

int List(int argc, char** argv) {
    std::string root, outFile;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) outFile = argv[++i];
        else if (root.empty() && a.rfind("--", 0) != 0) root = a;
        else return kExitUsage;
    }
    if (root.empty()) return kExitUsage;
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
    if (argc != 3) return kExitUsage;
    std::string error;
    return BuildSubApp(argv[0], argv[1], argv[2], error) ? kExitOk : Fail(error);
}

// The packaged folder from a source tree: config.json, shell_settings.json,
// bytes/, mainapp/, mainappraw/ and subapps/ID/{ID,IDraw}/.
int Packaged(int argc, char** argv) {
    if (argc != 2) return kExitUsage;
    sfs::path src = argv[0], out = argv[1];
    std::error_code ec;
    if (!sfs::is_directory(src, ec)) return Fail("no folder '" + src.string() + "'");
    sfs::create_directories(out, ec);
    std::string error;
    for (const char* f : {"config.json", "shell_settings.json"})
        if (sfs::exists(src / f, ec)) sfs::copy_file(src / f, out / f, sfs::copy_options::overwrite_existing, ec);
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
    std::string platform, env, version;
    std::vector<std::string> pos;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        if (a == "--platform") {
            if (!value(platform)) return kExitUsage;
        } else if (a == "--env") {
            if (!value(env)) return kExitUsage;
        } else if (a == "--version") {
            if (!value(version)) return kExitUsage;
        } else pos.push_back(a);
    }
    if (pos.size() != 2 || (platform != "android" && platform != "ios") || (env != "test" && env != "production") ||
        version.empty() || version.find_first_not_of("0123456789") != std::string::npos)
        return kExitUsage;
    sfs::path src = pos[0], root = sfs::path(pos[1]) / platform / env / version;
    std::error_code ec;
    if (!sfs::is_directory(src, ec)) return Fail("no folder '" + src.string() + "'");
    sfs::create_directories(root, ec);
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

Registrar regList({"list", "list ROOT [--out FILE]            checksum list \"path|md5\" of a tree", List});
Registrar regSub({"subapp", "subapp ID SRC_DIR OUT_DIR          ID.zip, IDraw.zip, their meta texts, ID.txt", SubApp});
Registrar regPackaged({"packaged", "packaged SRC_DIR OUT_DIR          the packaged folder", Packaged});
Registrar regPublish({"publish",
                      "publish BUILD_DIR SERVER_ROOT --platform android|ios --env test|production --version N",
                      Publish});

}  // namespace
}  // namespace vorn::pack
