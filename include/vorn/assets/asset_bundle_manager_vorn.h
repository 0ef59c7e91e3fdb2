#pragma once
// Loads bundle files of the content tree with the bundles they depend on,
// keeps them by relative path until disposed, and serves requests through callbacks.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vorn/bundle/asset_bundle.h"
#include "vorn/core/engine.h"
#include "vorn/core/export.h"

namespace vorn {

class BundlePrefetch;
class PrefetchLease;

class VORN_API AssetBundleManager_Vorn : public Component, public Singleton<AssetBundleManager_Vorn> {
public:
    using SuccessCallback = std::function<void(AssetBundle*)>;
    using FailCallback = std::function<void(const std::string&)>;  // gets the bundle URL

    // One pending request.
    struct Bundles_Vorn {
        std::string _name;
        SuccessCallback _onSuccess;
        FailCallback _onFailed;
    };

    static bool IsInited_Vorn();

    int maxLoadingCount_Vorn = 5;
    bool debug_Vorn = true;

    // Calls `onSuccess` with the bundle (at once when cached, else once loaded); `onFail` on failure.
    void LoadAsset(const std::string& url, SuccessCallback onSuccess = nullptr, FailCallback onFail = nullptr);
    AssetBundle* GetAssetBundle(const std::string& url) const;
    // Dependencies of the bundle from its folder's cached manifest (empty when not cached).
    std::vector<std::string> GetDependBundles(const std::string& url) const;
    // Caches the manifest of a folder (the URL is used as given, "StreamingAssets"
    // included), then calls `onComplete`; `onFail` gets the URL when the manifest
    // bundle is missing, does not load or holds no manifest.
    void LoadAssetBundleManifest(const std::string& manifestUrl, std::function<void()> onComplete,
                                 FailCallback onFail = nullptr);
    void DisposeAsset(const std::string& url);
    void DisposeAll();
    void DisposeAll(const std::vector<std::string>& exclusions);

    // ---- internals, public for the shell's own tools and tests -----------------
    static std::string GetManifestUrlByBundleUrl(const std::string& bundleUrl);
    // Persistent copy, then packaged copy; empty (and a warning) when neither exists.
    // A persistent copy found damaged in this run is passed over.
    std::string GetFileRealUrl(const std::string& path) const;
    // An installed copy that did not read as a bundle (relative path), until the file
    // changes (an update replaces it).
    bool IsDamaged(const std::string& path) const;
    void LoadAssetBundleManifest(const std::string& manifestUrl);
    int m_CurrentCount_Vorn = 0;
    const std::vector<Bundles_Vorn>& m_LoadingAssets_Vorn() const { return loading_; }
    bool HasManifest(const std::string& manifestUrl) const { return m_ManifestKV_Vorn.count(manifestUrl) != 0; }
    size_t LoadedCount() const { return m_LoadedKV_Vorn.size(); }

    // Bundle files of requests are read and their pictures and sounds decoded on
    // worker threads ahead of their loads (false: every file is read at its load).
    bool readAhead = true;

    AssetBundleManager_Vorn();
    ~AssetBundleManager_Vorn() override;

protected:
    void Awake() override;

private:
    // Queues the files a load of `url` will read (its dependencies, then itself) for the
    // workers; the lease gives them back when the load ends.
    PrefetchLease Prefetch(const std::string& url, const std::string& manifestUrl);
    // GetFileRealUrl without the warning.
    std::string ResolveFile(const std::string& path) const;
    // `lowerCase` false keeps the URL as given (manifest URLs such as "StreamingAssets").
    Task LoadAssetAsyn(std::string url, std::string manifestUrl, SuccessCallback onSuccess, FailCallback onFail,
                       bool lowerCase = true);
    Task LoadDependencies(std::string url, std::string manifestUrl);
    void InvokeCallBack(const std::string& url, bool success, AssetBundle* bundle);
    // Resolves, reads and loads the bundle file at `path` (relative), logging every
    // reason with the path; a damaged persistent copy falls back to the packaged one.
    // Registers the bundle's scenes with the engine.
    std::shared_ptr<AssetBundle> ReadBundle(const std::string& path, const std::string& name);
    std::shared_ptr<AssetBundle> ReadBundleFile(const std::string& realPath, const std::string& path,
                                                const std::string& name, BundleLoadReport& report) const;
    BundleLoadOptions LoadOptions(const std::string& path) const;
    uint64_t DecodeBudget() const;  // the setting "bundle_decode_budget_mb" in bytes (0: none)
    // A loaded bundle named by a reference of a bundle in `folder` ("comm.bndl" or "pack/x.bndl").
    AssetBundle* ReferencedBundle(const std::string& folder, const std::string& bundle) const;
    void RegisterScenes(const std::shared_ptr<AssetBundle>& bundle);
    void DebugLog(const std::string& line) const;

    std::map<std::string, std::shared_ptr<AssetBundle>> m_LoadedKV_Vorn;
    std::vector<Bundles_Vorn> loading_;
    std::map<std::string, std::shared_ptr<AssetBundleManifest>> m_ManifestKV_Vorn;
    // Damaged installed copies: relative path -> the file's size and time when it was found so.
    std::map<std::string, std::pair<uintmax_t, int64_t>> damaged_;
    std::shared_ptr<BundlePrefetch> prefetch_;  // made at the first load
};

}  // namespace vorn
