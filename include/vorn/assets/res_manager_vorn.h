#pragma once
// Loads single assets (sprites, textures, sprite sheets, clips, texts, bytes)
// by relative path from one of four locations, with a cache, a table of
// failed keys and an admission gate.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "vorn/audio/audio_clip.h"
#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/gfx/sprite.h"
#include "vorn/gfx/texture.h"

namespace vorn {

class WebRequest;

enum class AssetPath : int32_t { StreamingAssets = 0, Resources = 1, PersistentData = 2, TemporaryCache = 3 };
enum class AssetType : int32_t { Sprite = 0, Texture2D = 1, Sprites = 2, AudioClip = 3, Text = 4, Bytes = 5 };

// The name of a path kind (also its part of cache keys); "Resources" for any other value.
VORN_API std::string GetPathName(AssetPath path);

// A load request and, once loaded, the cached result.
class VORN_API Asset {
public:
    Asset() = default;
    Asset(std::string url, AssetType type, AssetPath path = AssetPath::StreamingAssets, bool cached = false)
        : url(std::move(url)), type(type), path(path), cached(cached) {}
    static std::shared_ptr<Asset> Make(std::string url, AssetType type, AssetPath path = AssetPath::StreamingAssets,
                                       bool cached = false) {
        return std::make_shared<Asset>(std::move(url), type, path, cached);
    }

    std::string url;
    AssetType type = AssetType::Sprite;
    AssetPath path = AssetPath::StreamingAssets;
    std::map<std::string, std::shared_ptr<vorn::Sprite>> sprites;
    std::shared_ptr<vorn::Sprite> _sprite;
    std::shared_ptr<vorn::Texture2D> texture;
    std::shared_ptr<vorn::AudioClip> audioClip;
    std::string text;
    std::vector<uint8_t> bytes;
    SpriteMeshType meshType = SpriteMeshType::FullRect;
    bool textureReadonly = true;
    TextureWrapMode warpMode = TextureWrapMode::Clamp;
    bool useSearchPath = true;
    bool cached = false;

    std::string pathName() const { return GetPathName(path); }
    std::string key() const { return pathName() + url; }
    // The single sprite; made over the whole texture (pivot at the centre) on first use.
    vorn::Sprite* sprite();
    std::shared_ptr<vorn::Sprite> sharedSprite() {
        sprite();
        return _sprite;
    }
    // A sprite over the whole texture; null without a texture.
    std::shared_ptr<vorn::Sprite> CreateSprite(Vector2 pivot = {0.5f, 0.5f}) const;
    // Disposes it through the resource manager.
    void Dispose();
};
using AssetPtr = std::shared_ptr<Asset>;

class VORN_API ResManager_Vorn : public Component, public Singleton<ResManager_Vorn> {
public:
    using AssetCallback = std::function<void(AssetPtr)>;
    using GroupCallback = std::function<void(std::vector<AssetPtr>&)>;
    using GroupProgress = std::function<void(std::vector<AssetPtr>&, float)>;
    using TextureCallback = std::function<void(std::shared_ptr<vorn::Texture2D>)>;
    using SpriteCallback = std::function<void(std::shared_ptr<vorn::Sprite>)>;
    using UrlCallback = std::function<void(const std::string&)>;

    static bool IsInited() { return Singleton<ResManager_Vorn>::IsInited(); }
    static const std::string& streamingAssetPath();
    static const std::string& persistentDataPath();
    static const std::string& temporaryCachePath();

    std::string searchPath;
    bool priorityLoadEncrypted = false;
    int maxLoadingCount = 5;
    bool debug = true;
    int m_CurrentCount = 0;

    void LoadAsset(AssetPtr asset, AssetCallback onSuccess, AssetCallback onFail = nullptr);
    void LoadGroup(std::vector<AssetPtr> assets, GroupCallback onComplete, GroupProgress onProgress = nullptr);
    AssetPtr GetAsset(const std::string& url, AssetPath path = AssetPath::StreamingAssets) const;
    void DisposeAsset(const AssetPtr& asset);
    void DisposeAsset(const std::string& url, AssetPath path = AssetPath::StreamingAssets);
    void DisposeAsset(const vorn::Texture2D* texture);
    void DisposeAsset(const vorn::Sprite* sprite);
    void RemoveAssetDontDispose(const std::string& url, AssetPath path = AssetPath::StreamingAssets);
    void RemoveFailedAsset(const std::string& url, AssetPath path);
    void ClearFailedAssets() { m_LoadFailedKV.clear(); }
    void DisposeAll(bool containCache = false);
    // Disposes every cached asset not marked `cached` that nothing outside the cache
    // holds (a shared pointer) or shows (a weak Ref), and entries whose objects were
    // destroyed elsewhere. Returns how many were disposed.
    size_t UnloadUnusedAssets();

    // Uncached loads for a caller that owns the result (sprite sheets and direct loads).
    void LoadTexture2DFromStreamingAsset(const std::string& url, TextureCallback onSuccess, bool isAsyncInIOS = true,
                                         bool readOnly = true, UrlCallback onFail = nullptr, bool useSearchPath = true);
    void LoadSpriteFromStreamingAsset(const std::string& url, SpriteCallback onSuccess, Vector2 pivot = {0.5f, 0.5f},
                                      bool isAsyncInIOS = true, UrlCallback onFail = nullptr, bool useSearchPath = true,
                                      SpriteMeshType meshType = SpriteMeshType::FullRect);

    // ---- internals, public for tests and tools -----------------------------------
    std::string GetPath(const Asset& asset) const;
    static std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path);
    static std::vector<uint8_t>& ReverseBytes(std::vector<uint8_t>& bytes);
    // Cuts the sheet's sprites from the asset's texture; false when the description does not parse.
    static bool ReadSpritesByXML(const std::string& text, Asset& asset);
    bool IsLoading(const std::string& key) const { return m_LoadingAssets.count(key) != 0; }
    bool IsFailed(const std::string& key) const { return m_LoadFailedKV.count(key) != 0; }
    size_t CachedCount() const { return m_LoadedKV.size(); }

protected:
    void Awake() override;

private:
    struct CacheEntry {
        AssetPtr asset;
        uint64_t order;
    };
    Task LoadingAsset(AssetPtr asset, AssetCallback onSuccess, AssetCallback onFail);
    Task WaitLoad(AssetPtr asset, AssetCallback onSuccess, AssetCallback onFail);
    Task LoadBuiltin(AssetPtr asset, AssetCallback onSuccess, AssetCallback onFail);
    Task LoadingSpritesByXML(std::string text, AssetPtr asset, AssetCallback onSuccess, AssetCallback onFail);
    Task TextureRequest(std::string url, TextureCallback onSuccess, bool readOnly, UrlCallback onFail);
    Task FinishFromBytes(AssetPtr asset, std::vector<uint8_t> bytes, bool reversed, AssetCallback onSuccess,
                         AssetCallback onFail);
    bool FinishTexture(Asset& asset, std::vector<uint8_t>& bytes, bool reversed);
    void HandleLoadedAsset(const AssetPtr& asset, const AssetCallback& onSuccess);
    void HandleAssetFail(const AssetPtr& asset, const AssetCallback& onFail);
    bool ReadPreferred(const std::string& f, bool plainFirst, std::vector<uint8_t>& out, bool& reversed) const;
    void DestroyObjects(Asset& asset);
    void DebugLog(const std::string& line) const;
    void DebugWarn(const std::string& line) const;

    std::unordered_map<std::string, CacheEntry> m_LoadedKV;
    std::unordered_map<std::string, AssetPtr> m_LoadFailedKV;
    std::unordered_map<std::string, AssetPtr> m_LoadingAssets;
    uint64_t order_ = 0;
    uint64_t generation_ = 0;
};

}  // namespace vorn
