// vorn-pack bundle SRC_DIR OUT_DIR: builds the bundles of one pack folder and
// its manifest bundle. Every "NAME.bndl" folder of SRC_DIR becomes the bundle
// OUT_DIR/NAME.bndl; its files become assets by extension, and an optional
// "bundle.json" names its dependencies. The manifest bundle is OUT_DIR/<last
// folder name of OUT_DIR>. The layout is written down in docs/content-format.md.
//
// Everything is written into a staging folder beside OUT_DIR first and moved
// into OUT_DIR only when every bundle and the manifest were written, so a
// failed run leaves the previous output whole.
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorn/bundle/asset_bundle.h"
#include "vorn/core/fs.h"
#include "vorn/gfx/texture.h"
#include "tools/pack.h"

namespace vorn::pack {
namespace {

namespace sfs = std::filesystem;

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Adds one source file; false (with a message) when it cannot be read or parsed.
bool AddFile(AssetBundleWriter& w, const sfs::path& file, std::string& error) {
    const std::string fname = file.filename().string();
    const std::string lower = Lower(fname);
    auto bytes = fs::ReadBytes(file.string());
    if (!bytes) {
        error = "cannot read " + file.string();
        return false;
    }
    auto json = [&](const std::string& suffix, auto add) {
        auto j = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
        if (!j.is_object()) {
            error = file.string() + ": not a JSON object";
            return false;
        }
        add(fname.substr(0, fname.size() - suffix.size()), j);
        return true;
    };
    if (EndsWith(lower, ".prefab.json"))
        return json(".prefab.json", [&](const std::string& n, const nlohmann::json& j) { w.AddObjectTemplate(n, j); });
    if (EndsWith(lower, ".scene.json"))
        return json(".scene.json", [&](const std::string& n, const nlohmann::json& j) { w.AddScene(n, j); });
    if (EndsWith(lower, ".mat.json"))
        return json(".mat.json", [&](const std::string& n, const nlohmann::json& j) { w.AddMaterial(n, j); });
    const std::string ext = Lower(file.extension().string());
    const std::string stem = file.stem().string();
    if (ext == ".png" || ext == ".jpg" || ext == ".jpeg") {
        DecodedImage img;
        if (!image::Decode(bytes->data(), bytes->size(), img)) {
            error = file.string() + ": not a PNG or JPEG image";
            return false;
        }
        w.AddTexture(stem, *bytes);
        w.AddSprite(stem + "_sprite", stem, 0, 0, static_cast<float>(img.width), static_cast<float>(img.height));
        return true;
    }
    if (ext == ".wav" || ext == ".ogg" || ext == ".mp3") {
        w.AddAudioClip(stem, std::move(*bytes));
        return true;
    }
    if (ext == ".ttf" || ext == ".otf") {
        w.AddFont(stem, std::move(*bytes));
        return true;
    }
    if (ext == ".txt" || ext == ".json" || ext == ".xml" || ext == ".csv") {
        w.AddText(stem, std::string(bytes->begin(), bytes->end()));
        return true;
    }
    w.AddBytes(fname, std::move(*bytes));
    return true;
}

// A fresh folder beside `out` (same file system, so its files can be renamed
// into `out`), removed when the guard goes unless it was handed over.
struct Staging {
    sfs::path path;
    bool Make(const sfs::path& out, std::string& error) {
        sfs::path abs = sfs::absolute(out).lexically_normal();
        if (abs.filename().empty()) abs = abs.parent_path();
        std::string tmpl = (abs.parent_path() / ("." + abs.filename().string() + ".partial-XXXXXX")).string();
        if (!::mkdtemp(tmpl.data())) {
            error = "cannot make a staging folder beside '" + out.string() + "': " + std::strerror(errno);
            return false;
        }
        path = tmpl;
        return true;
    }
    ~Staging() {
        std::error_code ec;
        if (!path.empty()) sfs::remove_all(path, ec);
    }
};

// Moves the staged files into `out`: the whole folder when `out` is new or
// empty, else file by file (other files in `out` stay).
bool SwapIn(Staging& stage, const sfs::path& out, std::string& error) {
    std::error_code ec;
    if (sfs::exists(out, ec) && sfs::is_empty(out, ec)) sfs::remove(out, ec);
    if (!sfs::exists(out, ec)) {
        sfs::rename(stage.path, out, ec);
        if (!ec) {
            stage.path.clear();
            return true;
        }
        error = "cannot move the bundles into '" + out.string() + "': " + ec.message();
        return false;
    }
    for (auto& f : sfs::directory_iterator(stage.path, ec)) {
        sfs::rename(f.path(), out / f.path().filename(), ec);
        if (ec) {
            error = "cannot move " + f.path().filename().string() + " into '" + out.string() + "': " + ec.message();
            return false;
        }
    }
    return true;
}

int Bundle(int argc, char** argv) {
    Args args;
    if (!ParseArgs(argc, argv, {}, {}, args)) return kExitUsage;
    if (args.positional.size() != 2)
        return UsageError(args.positional.size() < 2 ? "missing arguments: give SRC_DIR OUT_DIR"
                                                     : "unexpected argument '" + args.positional[2] + "'");
    const sfs::path src = args.positional[0], out = args.positional[1];
    std::error_code ec;
    if (!sfs::is_directory(src, ec)) return Fail("no folder '" + src.string() + "'");
    if (sfs::exists(out, ec) && !sfs::is_directory(out, ec)) return Fail("'" + out.string() + "' is not a folder");
    std::vector<sfs::path> bundles;
    for (auto& e : sfs::directory_iterator(src, ec))
        if (e.is_directory() && EndsWith(Lower(e.path().filename().string()), ".bndl")) bundles.push_back(e.path());
    std::sort(bundles.begin(), bundles.end());
    if (bundles.empty()) return Fail("no NAME.bndl folders in '" + src.string() + "'");
    sfs::path outAbs = sfs::absolute(out).lexically_normal();
    if (outAbs.filename().empty()) outAbs = outAbs.parent_path();
    sfs::create_directories(outAbs.parent_path(), ec);
    if (ec) return Fail("cannot make '" + outAbs.parent_path().string() + "': " + ec.message());
    Staging stage;
    std::string stageError;
    if (!stage.Make(out, stageError)) return Fail(stageError);
    const sfs::path& staged = stage.path;
    std::string packName = sfs::absolute(out).lexically_normal().filename().string();
    if (packName.empty()) packName = sfs::absolute(out).lexically_normal().parent_path().filename().string();

    AssetBundleManifest manifest;
    size_t done = 0;
    for (auto& b : bundles) {
        const std::string name = Lower(b.filename().string());
        AssetBundleWriter w;
        std::vector<sfs::path> files;
        for (auto& f : sfs::recursive_directory_iterator(b, ec))
            if (f.is_regular_file() && f.path().filename() != "bundle.json") files.push_back(f.path());
        std::sort(files.begin(), files.end());
        std::string error;
        for (auto& f : files)
            if (!AddFile(w, f, error)) {
                EndProgress();
                std::fprintf(stderr, "vorn-pack bundle: %s\n", error.c_str());
                return kExitFailure;
            }
        std::vector<std::string> deps;
        const sfs::path desc = b / "bundle.json";
        if (sfs::exists(desc)) {
            auto text = fs::ReadText(desc.string());
            auto j = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
            if (!j.is_object() || (j.contains("dependencies") && !j["dependencies"].is_array())) {
                EndProgress();
                std::fprintf(stderr, "vorn-pack bundle: %s: expected {\"dependencies\": [...]}\n", desc.string().c_str());
                return kExitFailure;
            }
            if (j.contains("dependencies"))
                for (auto& d : j["dependencies"]) {
                    if (!d.is_string()) {
                        EndProgress();
                        std::fprintf(stderr, "vorn-pack bundle: %s: dependencies are bundle names\n",
                                     desc.string().c_str());
                        return kExitFailure;
                    }
                    deps.push_back(Lower(d.get<std::string>()));
                }
        }
        manifest.SetDirectDependencies(name, deps);
        if (!w.WriteFile((staged / name).string(), &error)) {
            EndProgress();
            std::fprintf(stderr, "vorn-pack bundle: cannot write %s: %s\n", (out / name).string().c_str(), error.c_str());
            return kExitFailure;
        }
        ShowProgress("bundle", static_cast<float>(++done) / static_cast<float>(bundles.size() + 1));
    }
    for (auto& [b, deps] : manifest.table())
        for (auto& d : deps)
            if (!manifest.table().count(d)) {
                EndProgress();
                std::fprintf(stderr, "vorn-pack bundle: %s depends on %s, which is not in %s\n", b.c_str(), d.c_str(),
                             argv[0]);
                return kExitFailure;
            }
    AssetBundleWriter mw;
    mw.AddManifest(manifest);
    std::string error;
    if (!mw.WriteFile((staged / packName).string(), &error)) {
        EndProgress();
        std::fprintf(stderr, "vorn-pack bundle: cannot write the manifest: %s\n", error.c_str());
        return kExitFailure;
    }
    if (!SwapIn(stage, out, error)) return Fail(error);
    ShowProgress("bundle", 1.0f);
    EndProgress();
    std::printf("%zu bundles and the manifest %s written to %s\n", bundles.size(), packName.c_str(),
                out.string().c_str());
    return kExitOk;
}

Registrar reg({"bundle", "bundle SRC_DIR OUT_DIR", "build the bundles of one pack folder and its manifest", Bundle,
               "Every NAME.bndl folder of SRC_DIR becomes the bundle OUT_DIR/NAME.bndl (pictures, sounds,\n"
               "fonts, texts, *.prefab.json, *.scene.json, *.mat.json; bundle.json names dependencies);\n"
               "the manifest bundle is OUT_DIR/<name of OUT_DIR>. A failed run leaves OUT_DIR as it was.\n"});

}  // namespace
}  // namespace vorn::pack
