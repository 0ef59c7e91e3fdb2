// vorn-pack bundle SRC_DIR OUT_DIR: builds the bundles of one pack folder and
// its manifest bundle. Every "NAME.bndl" folder of SRC_DIR becomes the bundle
// OUT_DIR/NAME.bndl; its files become assets by extension, and an optional
// "bundle.json" names its dependencies. The manifest bundle is OUT_DIR/<last
// folder name of OUT_DIR>. The layout is written down in docs/content-format.md.
#include <algorithm>
#include <cstdio>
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

int Bundle(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorn-pack bundle SRC_DIR OUT_DIR\n");
        return kExitUsage;
    }
    const sfs::path src = argv[0], out = argv[1];
    std::error_code ec;
    if (!sfs::is_directory(src, ec)) {
        std::fprintf(stderr, "vorn-pack bundle: %s is not a folder\n", argv[0]);
        return kExitFailure;
    }
    std::vector<sfs::path> bundles;
    for (auto& e : sfs::directory_iterator(src, ec))
        if (e.is_directory() && EndsWith(Lower(e.path().filename().string()), ".bndl")) bundles.push_back(e.path());
    std::sort(bundles.begin(), bundles.end());
    if (bundles.empty()) {
        std::fprintf(stderr, "vorn-pack bundle: no NAME.bndl folders in %s\n", argv[0]);
        return kExitFailure;
    }
    sfs::create_directories(out, ec);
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
        if (!w.WriteFile((out / name).string(), &error)) {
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
    if (!mw.WriteFile((out / packName).string(), &error)) {
        EndProgress();
        std::fprintf(stderr, "vorn-pack bundle: cannot write the manifest: %s\n", error.c_str());
        return kExitFailure;
    }
    ShowProgress("bundle", 1.0f);
    EndProgress();
    std::printf("%zu bundles and the manifest %s written to %s\n", bundles.size(), packName.c_str(), argv[1]);
    return kExitOk;
}

Registrar reg({"bundle", "bundle SRC_DIR OUT_DIR   build the bundles of one pack folder and its manifest", Bundle});

}  // namespace
}  // namespace vorn::pack
