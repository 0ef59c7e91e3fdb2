#pragma once
// Writes real bundle files (and the pack's manifest bundle) into a content folder.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "vorn/bundle/asset_bundle.h"
#include "vorn/gfx/texture.h"

namespace vorn::test {

// A small PNG of one colour.
inline std::vector<uint8_t> SolidPng(int w, int h, uint8_t r = 200, uint8_t g = 100, uint8_t b = 50, uint8_t a = 255) {
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b, a});
    return image::EncodePng(w, h, px);
}

// One pack folder: bundles named "x.bndl" with their direct dependencies.
struct PackWriter {
    std::string root;  // content folder (packaged or persistent)
    std::string pack;  // folder name, e.g. "mainapp"
    std::map<std::string, std::vector<std::string>> deps;

    // Writes root/pack/name with a text asset named after the bundle, and records its dependencies.
    void Bundle(const std::string& name, std::vector<std::string> dependencies = {}, AssetBundleWriter w = {}) {
        std::filesystem::create_directories(root + "/" + pack);
        if (w.size() == 0) w.AddText(name, name);
        w.WriteFile(root + "/" + pack + "/" + name);
        deps[name] = std::move(dependencies);
    }
    // Writes the manifest bundle root/pack/pack.
    void Manifest() const {
        AssetBundleManifest m;
        for (auto& [b, d] : deps) m.SetDirectDependencies(b, d);
        AssetBundleWriter w;
        w.AddManifest(m);
        w.WriteFile(root + "/" + pack + "/" + pack);
    }
};

// The bundles of the main pack that the launch loads, all depending on "comm.bndl".
inline void WriteLaunchBundles(const std::string& root) {
    PackWriter p{root, "mainapp", {}};
    p.Bundle("comm.bndl");
    for (const char* b : {"mainapp_loadingpage_assets.bndl", "mainapp_font.bndl", "mainapp_creat_texture.bndl",
                          "mainapp_room_texture.bndl", "mainapp_common_particles.bndl", "mainapp_mainpage.bndl"})
        p.Bundle(b, {"comm.bndl"});
    p.Manifest();
}

}  // namespace vorn::test
