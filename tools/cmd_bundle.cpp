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
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/pack.h"
#include "vorn/bundle/asset_bundle.h"
#include "vorn/core/fs.h"
#include "vorn/gfx/texture.h"

namespace vorn::pack {
namespace {

namespace sfs = std::filesystem;

// Turns each ".bndl" folder of a source tree into one bundle file, then records how the bundles
// depend on each other in a manifest bundle. Bundle() drives it: it sorts the folders, feeds each
// folder's files through AddFile into a fresh writer, and enters the dependencies in one manifest
// shared by the whole run. That manifest is checked and written only after the last bundle,
// because a dependency may name a bundle that comes later in the order. The first error ends the
// run, and bundles already written stay in the output folder.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Goes through unsigned char because std::tolower is undefined for negative values, which bytes
// above 127 would give where char is signed.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A JSON entry whose asset names may be rewritten into references once every bundle is read.
struct JsonEntry {
    BundleAssetKind kind;
    std::string name;
    nlohmann::json data;
};

// One bundle of the pack being built.
struct SourceBundle {
    std::string name;  // "page.bndl"
    AssetBundleWriter writer;
    std::vector<JsonEntry> json;
};

// Adds one source file; false (with a message) when it cannot be read or parsed.
bool AddFile(AssetBundleWriter& w, std::vector<JsonEntry>& jsonEntries, const sfs::path& file, std::string& error) {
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
        return json(".prefab.json", [&](const std::string& n, const nlohmann::json& j) {
            w.AddObjectTemplate(n, j);
            jsonEntries.push_back({BundleAssetKind::ObjectTemplate, n, j});
        });
    if (EndsWith(lower, ".scene.json"))
        return json(".scene.json", [&](const std::string& n, const nlohmann::json& j) {
            w.AddScene(n, j);
            jsonEntries.push_back({BundleAssetKind::Scene, n, j});
        });
    if (EndsWith(lower, ".mat.json"))
        return json(".mat.json", [&](const std::string& n, const nlohmann::json& j) {
            w.AddMaterial(n, j);
            jsonEntries.push_back({BundleAssetKind::Material, n, j});
        });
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

// An asset name that the bundle does not hold itself but one of its dependencies does
// becomes the reference "dependency:asset"; names of its own and references stay.
void RewriteName(nlohmann::json& value, const SourceBundle& self, const std::vector<const SourceBundle*>& deps) {
    if (!value.is_string()) return;
    const std::string n = value.get<std::string>();
    if (n.empty() || self.writer.Has(n)) return;
    for (const SourceBundle* d : deps)
        if (d->writer.Has(n)) {
            value = d->name + ":" + n;
            return;
        }
}

// The asset fields of an object description and its children: every text value of a
// component's fields except a Text's own text.
void RewriteObject(nlohmann::json& obj, const SourceBundle& self, const std::vector<const SourceBundle*>& deps,
                   int depth) {
    if (!obj.is_object() || depth > kMaxObjectDepth) return;
    if (obj.contains("components") && obj["components"].is_array())
        for (auto& c : obj["components"]) {
            if (!c.is_object() || !c.contains("fields") || !c["fields"].is_object()) continue;
            const bool text = c.contains("type") && c["type"] == "Text";
            for (auto& [field, value] : c["fields"].items())
                if (!(text && field == "text")) RewriteName(value, self, deps);
        }
    if (obj.contains("children") && obj["children"].is_array())
        for (auto& child : obj["children"]) RewriteObject(child, self, deps, depth + 1);
}

// Writes references for the assets that a bundle's templates, scenes and materials use
// from its dependencies.
void WriteReferences(SourceBundle& b, const std::vector<const SourceBundle*>& deps) {
    for (JsonEntry& e : b.json) {
        nlohmann::json data = e.data;
        if (e.kind == BundleAssetKind::Material) {
            if (data.contains("textures") && data["textures"].is_object())
                for (auto& [slot, v] : data["textures"].items()) RewriteName(v, b, deps);
        } else if (e.kind == BundleAssetKind::Scene) {
            if (data.contains("roots") && data["roots"].is_array())
                for (auto& r : data["roots"]) RewriteObject(r, b, deps, 1);
        } else {
            RewriteObject(data, b, deps, 1);
        }
        if (data == e.data) continue;
        std::string text = data.dump();
        b.writer.Add(e.kind, e.name, {text.begin(), text.end()});  // replaces the entry in place
    }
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

    // Every bundle is read before any is written: a template may use the assets of a
    // dependency, which are then written as references.
    AssetBundleManifest manifest;
    std::vector<SourceBundle> sources;
    for (auto& b : bundles) {
        SourceBundle sb;
        sb.name = Lower(b.filename().string());
        std::vector<sfs::path> files;
        for (auto& f : sfs::recursive_directory_iterator(b, ec))
            if (f.is_regular_file() && f.path().filename() != "bundle.json") files.push_back(f.path());
        std::sort(files.begin(), files.end());
        std::string error;
        for (auto& f : files)
            if (!AddFile(sb.writer, sb.json, f, error)) {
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
                std::fprintf(stderr, "vorn-pack bundle: %s: expected {\"dependencies\": [...]}\n",
                             desc.string().c_str());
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
        manifest.SetDirectDependencies(sb.name, deps);
        sources.push_back(std::move(sb));
    }
    for (auto& [b, deps] : manifest.table())
        for (auto& d : deps)
            if (!manifest.table().count(d)) {
                EndProgress();
                std::fprintf(stderr, "vorn-pack bundle: %s depends on %s, which is not in %s\n", b.c_str(), d.c_str(),
                             argv[0]);
                return kExitFailure;
            }
    size_t done = 0;
    for (auto& sb : sources) {
        std::vector<const SourceBundle*> deps;
        for (const std::string& d : manifest.GetAllDependencies(sb.name))
            for (const SourceBundle& other : sources)
                if (other.name == d) deps.push_back(&other);
        WriteReferences(sb, deps);
        std::string error;
        if (!sb.writer.WriteFile((staged / sb.name).string(), &error)) {
            EndProgress();
            std::fprintf(stderr, "vorn-pack bundle: cannot write %s: %s\n", (out / sb.name).string().c_str(),
                         error.c_str());
            return kExitFailure;
        }
        ShowProgress("bundle", static_cast<float>(++done) / static_cast<float>(bundles.size() + 1));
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
               "the manifest bundle is OUT_DIR/<name of OUT_DIR>. A failed run leaves OUT_DIR as it was.\n"
               "Where a template, scene or material names an asset of a dependency, the reference\n"
               "DEPENDENCY:ASSET is written.\n"});

}  // namespace
}  // namespace vorn::pack
