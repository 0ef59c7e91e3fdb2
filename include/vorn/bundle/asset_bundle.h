#pragma once
// A loaded bundle file: named assets of typed kinds. Bundles are read from an
// in-memory image of a bundle file (format in docs/content-format.md) or
// assembled in memory with AddAsset.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "vorn/core/component_registry.h"
#include "vorn/core/export.h"
#include "vorn/core/object.h"

namespace vorn {

class Engine;
class GameObject;
class Transform;

// The kinds of asset a bundle file holds (the byte stored before each entry).
enum class BundleAssetKind : uint8_t {
    Texture = 1,
    Sprite = 2,
    AudioClip = 3,
    Text = 4,
    Bytes = 5,
    Material = 6,
    Font = 7,
    ObjectTemplate = 8,
    Scene = 9,
    Manifest = 10,
};

// The dependency table of one pack folder: bundle name -> names of the bundles
// it depends on directly (names relative to the folder).
class VORN_API AssetBundleManifest : public Object {
public:
    void SetDirectDependencies(const std::string& bundle, std::vector<std::string> deps) {
        deps_[bundle] = std::move(deps);
    }
    std::vector<std::string> GetAllAssetBundles() const;
    std::vector<std::string> GetDirectDependencies(const std::string& bundle) const;
    // Every direct and indirect dependency, each once, dependencies of a
    // dependency before it; the bundle itself and cycles are left out.
    std::vector<std::string> GetAllDependencies(const std::string& bundle) const;
    const std::map<std::string, std::vector<std::string>>& table() const { return deps_; }

private:
    std::map<std::string, std::vector<std::string>> deps_;
};

// An object hierarchy described as data: instantiated on demand.
class VORN_API ObjectTemplate : public Object {
public:
    ObjectTemplate(std::string name, nlohmann::json data, AssetLookup lookup)
        : name(std::move(name)), data_(std::move(data)), lookup_(std::move(lookup)) {}
    std::string name;
    // The instance is named template name + "(Clone)"; null when the data does not build.
    GameObject* Instantiate(Engine& engine, Transform* parent = nullptr) const;
    const nlohmann::json& data() const { return data_; }

private:
    nlohmann::json data_;
    AssetLookup lookup_;
};

// A scene described as data: its root objects. The bundle manager registers the
// scenes of the bundles it loads with the engine under their names.
class VORN_API SceneAsset : public Object {
public:
    SceneAsset(std::string name, nlohmann::json data, AssetLookup lookup)
        : name(std::move(name)), data_(std::move(data)), lookup_(std::move(lookup)) {}
    std::string name;
    void Build(Engine& engine) const;
    const nlohmann::json& data() const { return data_; }

private:
    nlohmann::json data_;
    AssetLookup lookup_;
};

// Builds one object (and its children) from its data description; null when
// the description is not an object of the expected shape or its objects nest
// deeper than kMaxObjectDepth. Unknown component types and fields are logged and skipped.
VORN_API GameObject* BuildObjectFromData(Engine& engine, const nlohmann::json& desc, Transform* parent,
                                         const AssetLookup& lookup);
// Registers the engine layer's components (Image, Text, SpriteRenderer, CanvasGroup) for data use.
VORN_API void RegisterBuiltinComponentsForData();

// How a bundle file is read.
struct VORN_API BundleLoadOptions {
    // Bytes of decoded pixels (4 per pixel) that all textures of one load may take together.
    static constexpr uint64_t kDefaultDecodeBudgetBytes = uint64_t{256} << 20;
    uint64_t decodeBudgetBytes = kDefaultDecodeBudgetBytes;
    // Resolves a reference to another bundle's asset, written "bundle:asset" (see
    // docs/content-format.md), when this bundle has no asset of the whole name.
    std::function<std::shared_ptr<Object>(const std::string& bundle, const std::string& asset)> externalLookup;
};

// What a load reports: why no bundle resulted, and the entries left out of it.
struct VORN_API BundleLoadReport {
    std::string error;                 // empty when a bundle resulted
    bool overBudget = false;           // the refusal was the decode budget, not damaged bytes
    std::vector<std::string> skipped;  // e.g. "entry 'bg': not a PNG or JPEG image"
};

// Object descriptions nested deeper than this ("children" in "children") are refused.
constexpr int kMaxObjectDepth = 256;

class VORN_API AssetBundle : public Object {
public:
    explicit AssetBundle(std::string name) : name(std::move(name)) {}
    std::string name;

    // A bundle from the bytes of a bundle file; null when they are not one, with
    // the reason in `report` (which also lists the entries left out).
    static std::shared_ptr<AssetBundle> LoadFromMemory(const uint8_t* data, size_t size, std::string name,
                                                       const BundleLoadOptions& options, BundleLoadReport* report);
    // The same with default options; the reasons are logged as warnings.
    static std::shared_ptr<AssetBundle> LoadFromMemory(const uint8_t* data, size_t size, std::string name = "");
    static std::shared_ptr<AssetBundle> LoadFromMemory(const std::vector<uint8_t>& bytes, std::string name = "") {
        return LoadFromMemory(bytes.data(), bytes.size(), std::move(name));
    }

    // The asset of that name and type, or null.
    template <class T>
    T* LoadAsset(const std::string& assetName) const {
        auto it = assets_.find(assetName);
        if (it == assets_.end() || !it->second || !it->second->IsAlive()) return nullptr;
        return dynamic_cast<T*>(it->second.get());
    }
    // The same as a shared pointer, for callers that keep the asset past a release of the bundle.
    template <class T>
    std::shared_ptr<T> LoadAssetShared(const std::string& assetName) const {
        auto it = assets_.find(assetName);
        if (it == assets_.end() || !it->second || !it->second->IsAlive()) return nullptr;
        return std::dynamic_pointer_cast<T>(it->second);
    }
    std::vector<std::string> GetAllAssetNames() const {
        std::vector<std::string> out;
        for (auto& [k, v] : assets_) out.push_back(k);
        return out;
    }
    std::vector<std::string> GetAllScenePaths() const;
    // The bundle's scenes, in name order.
    std::vector<std::shared_ptr<SceneAsset>> GetAllScenes() const;
    void AddAsset(const std::string& assetName, std::shared_ptr<Object> asset) {
        assets_[assetName] = std::move(asset);
    }

    // Releases the bundle. With `unloadAllLoadedObjects` every asset taken from
    // it is destroyed too; without, assets kept by their users stay usable.
    void Unload(bool unloadAllLoadedObjects);

private:
    std::map<std::string, std::shared_ptr<Object>> assets_;
};

// An instance of the object template `name`: the bundle's own template when it has
// one (the bundle may be null), else the template registered with the engine under
// that name. Named name + "(Clone)"; null when neither exists or the data does not build.
VORN_API GameObject* InstantiateTemplate(Engine& engine, const AssetBundle* bundle, const std::string& name,
                                         Transform* parent = nullptr);

// Writes bundle files. Entries keep the order in which they were added.
class VORN_API AssetBundleWriter {
public:
    // Image bytes (PNG or JPEG) of a texture.
    void AddTexture(const std::string& name, std::vector<uint8_t> imageBytes, int wrapMode = 1, int filterMode = 1,
                    bool readable = false);
    // A sprite over a texture of the same bundle; rect in pixels from the bottom-left.
    void AddSprite(const std::string& name, const std::string& texture, float x, float y, float w, float h,
                   float pivotX = 0.5f, float pivotY = 0.5f, float pixelsPerUnit = 100, int extrude = 1,
                   int meshType = 1);
    void AddAudioClip(const std::string& name, std::vector<uint8_t> bytes) {
        Add(BundleAssetKind::AudioClip, name, std::move(bytes));
    }
    void AddText(const std::string& name, const std::string& text) {
        Add(BundleAssetKind::Text, name, {text.begin(), text.end()});
    }
    void AddBytes(const std::string& name, std::vector<uint8_t> bytes) {
        Add(BundleAssetKind::Bytes, name, std::move(bytes));
    }
    void AddFont(const std::string& name, std::vector<uint8_t> bytes) {
        Add(BundleAssetKind::Font, name, std::move(bytes));
    }
    // {"shader": name, "textures": {slot: texture asset}, "colors": {slot: [r,g,b,a]}, "floats": {slot: v}}
    void AddMaterial(const std::string& name, const nlohmann::json& desc) {
        AddJson(BundleAssetKind::Material, name, desc);
    }
    // An object description (see BuildObjectFromData).
    void AddObjectTemplate(const std::string& name, const nlohmann::json& desc) {
        AddJson(BundleAssetKind::ObjectTemplate, name, desc);
    }
    // {"roots": [object descriptions]}
    void AddScene(const std::string& name, const nlohmann::json& desc) { AddJson(BundleAssetKind::Scene, name, desc); }
    void AddManifest(const AssetBundleManifest& manifest, const std::string& name = "AssetBundleManifest");

    void Add(BundleAssetKind kind, const std::string& name, std::vector<uint8_t> payload);
    size_t size() const { return entries_.size(); }
    bool Has(const std::string& name) const {
        for (auto& e : entries_)
            if (e.name == name) return true;
        return false;
    }
    std::vector<uint8_t> Build() const;
    // Writes the file through a temporary copy and a rename.
    bool WriteFile(const std::string& path, std::string* error = nullptr) const;

private:
    void AddJson(BundleAssetKind kind, const std::string& name, const nlohmann::json& j) {
        std::string s = j.dump();
        Add(kind, name, {s.begin(), s.end()});
    }
    struct Entry {
        BundleAssetKind kind;
        std::string name;
        std::vector<uint8_t> payload;
    };
    std::vector<Entry> entries_;
};

}  // namespace vorn
