/*
 * Loads asset bundles on request and keeps them by lower-cased address in m_LoadedKV_Vorn until
 * DisposeAsset or DisposeAll unloads them. LoadAsset answers at once from that map; otherwise
 * LoadAssetAsyn waits for a free slot, loads the folder's manifest, then the dependencies, then
 * the bundle, and InvokeCallBack answers the requests recorded for that address. Files are looked
 * for in the persistent folder first and the packaged folder second, and a persistent copy that
 * fails to load is remembered in damaged_ and passed over. With readAhead set, BundlePrefetch
 * prepares files ahead of time and ReadBundleFile takes its results in place of reading the disk.
 */
#include "vorn/assets/asset_bundle_manager_vorn.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "assets/bundle_prefetch.h"
#include "assets/file_stamp.h"
#include "assets/safe_path.h"
#include "vorn/assets/path_util.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/core/settings.h"

namespace vorn {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char holding a UTF-8 byte can be.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    // The length test comes first: with a tail longer than s the subtraction would wrap round to a
    // huge position.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A bundle address split at its last '/': the folder ("" without one) and the file name.
struct BundleAddress {
    std::string folder, file;
    // "games/slot/a.bndl" gives folder "games/slot" and file "a.bndl"; "a.bndl" alone gives an
    // empty folder and itself as the file.
    explicit BundleAddress(const std::string& url) {
        size_t slash = url.rfind('/');
        folder = slash == std::string::npos ? "" : url.substr(0, slash);
        file = slash == std::string::npos ? url : url.substr(slash + 1);
    }
};

// Whether some folder's "comm.bndl" is loaded (then no dependencies are loaded).
bool AnyCommLoaded(const std::map<std::string, std::shared_ptr<AssetBundle>>& loaded) {
    for (const auto& entry : loaded)
        if (EndsWith(entry.first, "comm.bndl")) return true;
    return false;
}

// The stamp kept of a damaged copy, to notice that it was replaced.
FileStamp DamageStamp(const std::string& path) { return StampOf(path).value_or(FileStamp{}); }

// The per-engine generation of the manager's tasks: DisposeAll starts a new one,
// so a task that was running when it happened gives back no slot.
struct Generation {
    // Goes up by one with each DisposeAll. LoadAssetAsyn notes it when it takes a slot and
    // compares it again before giving the slot back.
    uint64_t value = 0;
};

}  // namespace

bool AssetBundleManager_Vorn::IsInited_Vorn() { return IsInited(); }

AssetBundleManager_Vorn::AssetBundleManager_Vorn() = default;
AssetBundleManager_Vorn::~AssetBundleManager_Vorn() = default;

void AssetBundleManager_Vorn::Awake() {
    if (!ClaimSingleton(this, "[AssetBundleManager]")) return;
    // The lower bound matters: with a limit of 0 the gate in LoadAssetAsyn would test 0 >= 0 and
    // no request would ever pass it.
    maxLoadingCount_Vorn = std::clamp(maxLoadingCount_Vorn, 1, 20);
}

void AssetBundleManager_Vorn::DebugLog(const std::string& line) const {
    if (debug_Vorn) Log::Info(line);
}

// The manifest of a folder is a file inside it that bears the folder's own name:
// "games/slot/a.bndl" gives "games/slot/slot", and "mainapp/comm.bndl" gives "mainapp/mainapp". An
// address with no slash, or one that begins with a slash, gives "StreamingAssets".
std::string AssetBundleManager_Vorn::GetManifestUrlByBundleUrl(const std::string& bundleUrl) {
    std::string u = bundleUrl;
    // Each search starts again from the front, so longer runs shrink too: "a///b" becomes "a//b"
    // and then "a/b".
    for (size_t pos; (pos = u.find("//")) != std::string::npos;) u.replace(pos, 2, "/");
    size_t first = u.find('/');
    if (first == std::string::npos || first == 0) return "StreamingAssets";
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = u.find('/', start);
        parts.push_back(u.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::string out;
    for (size_t i = 0; i + 1 < parts.size(); ++i) out += parts[i] + "/";
    // At least one slash is certain here, so there are two or more parts and the index size() - 2
    // stays in range.
    return out + parts[parts.size() - 2];
}

// True only while the file on disk still has the stamp recorded when it failed. Once an update
// replaces it the stamps differ and ResolveFile picks the persistent copy again, though the old
// entry stays in damaged_.
bool AssetBundleManager_Vorn::IsDamaged(const std::string& path) const {
    auto it = damaged_.find(path);
    return it != damaged_.end() && it->second == DamageStamp(PathUtil::persistentFolder() + "/" + path);
}

// Returns an empty string both for a path that is refused and for one found in neither folder. It
// logs nothing, which lets Prefetch use it for lookups; GetFileRealUrl adds the warnings.
std::string AssetBundleManager_Vorn::ResolveFile(const std::string& path) const {
    if (!IsSafeRelativePath(path)) return "";
    std::string persistent = PathUtil::persistentFolder() + "/" + path;
    if (!IsDamaged(path) && fs::Exists(persistent)) return persistent;
    std::string packaged = PathUtil::packagedFolder() + "/" + path;
    if (fs::Exists(packaged)) return packaged;
    return "";
}

std::string AssetBundleManager_Vorn::GetFileRealUrl(const std::string& path) const {
    if (!IsSafeRelativePath(path)) {
        Log::Warning("AssetBundleManager>>> invalid path:" + path);
        return "";
    }
    std::string real = ResolveFile(path);
    if (real.empty() && debug_Vorn) Log::Warning("AssetBundleManager>>> 文件不存在:" + path);
    return real;
}

uint64_t AssetBundleManager_Vorn::DecodeBudget() const {
    const double mb = engine().settings().Get<double>("bundle_decode_budget_mb", 256.0);
    // Megabytes to bytes: 256 gives 268435456. Zero and negative settings give 0 without reaching
    // the cast, since converting a negative double to an unsigned type is undefined.
    return mb > 0 ? static_cast<uint64_t>(mb * 1024 * 1024) : 0;
}

BundleLoadOptions AssetBundleManager_Vorn::LoadOptions(const std::string& path) const {
    BundleLoadOptions options;
    options.decodeBudgetBytes = DecodeBudget();
    std::string folder = BundleAddress(path).folder;
    // The lookup is stored in the options and may be called later, so it holds a Ref and tests it
    // instead of capturing the bare pointer.
    Ref<const AssetBundleManager_Vorn> self(this);
    options.externalLookup = [self, folder](const std::string& bundle,
                                            const std::string& asset) -> std::shared_ptr<Object> {
        AssetBundle* b = self ? self->ReferencedBundle(folder, bundle) : nullptr;
        return b ? b->LoadAssetShared<Object>(asset) : nullptr;
    };
    return options;
}

// Finds a bundle that is already loaded and never starts a load, so a reference into a bundle that
// is not loaded yields null.
AssetBundle* AssetBundleManager_Vorn::ReferencedBundle(const std::string& folder, const std::string& bundle) const {
    std::string name = Lower(bundle);
    // A name without a slash belongs to the folder of the referring bundle: from "games/slot",
    // "Icons.bndl" is looked up as "games/slot/icons.bndl". A name with a slash is taken as a full
    // address.
    std::string key = name.find('/') != std::string::npos || folder.empty() ? name : folder + "/" + name;
    auto it = m_LoadedKV_Vorn.find(key);
    // The main pack's common bundle stands in for every pack's own.
    if (it == m_LoadedKV_Vorn.end() && name == "comm.bndl") it = m_LoadedKV_Vorn.find("mainapp/comm.bndl");
    // Whoever received the bundle pointer may have unloaded it while its entry stayed in the map,
    // hence the IsAlive test.
    return it == m_LoadedKV_Vorn.end() || !it->second || !it->second->IsAlive() ? nullptr : it->second.get();
}

// Builds a bundle from one given file, without choosing between copies; that is ReadBundle's part.
// A null result always comes with a logged warning and a reason in the report.
std::shared_ptr<AssetBundle> AssetBundleManager_Vorn::ReadBundleFile(const std::string& realPath,
                                                                     const std::string& path, const std::string& name,
                                                                     BundleLoadReport& report) const {
    BundleLoadOptions options = LoadOptions(path);
    std::optional<BundlePrefetch::Result> prepared;
    if (prefetch_) prepared = prefetch_->Take(path, realPath, options.decodeBudgetBytes);
    std::string error;
    std::optional<std::vector<uint8_t>> bytes;
    if (!prepared) bytes = fs::ReadBytes(realPath, &error);
    // Only one of the two sources was used, so the failure is read from that one: the prepared
    // result if there is one, otherwise the direct read.
    if (prepared ? !prepared->read : !bytes) {
        // ReadBundle passes the same report to both of its tries, so what the first left in it is
        // cleared before the new reason is set.
        report = {};
        report.error = "cannot read " + realPath + ": " + (prepared ? prepared->error : error);
        Log::Warning("AssetBundleManager>>> " + path + ": " + report.error);
        return nullptr;
    }
    auto bundle = prepared ? FinishBundle(prepared->prepared, name, options, &report)
                           : AssetBundle::LoadFromMemory(bytes->data(), bytes->size(), name, options, &report);
    // Skipped entries are logged even when the bundle itself loads; they do not make the call
    // fail.
    for (const auto& skipped : report.skipped) Log::Warning("AssetBundleManager>>> " + path + ": " + skipped);
    if (!bundle) Log::Warning("AssetBundleManager>>> " + path + ": " + report.error);
    return bundle;
}

std::shared_ptr<AssetBundle> AssetBundleManager_Vorn::ReadBundle(const std::string& path, const std::string& name) {
    std::string real = GetFileRealUrl(path);
    if (real.empty()) return nullptr;
    BundleLoadReport report;
    auto bundle = ReadBundleFile(real, path, name, report);
    const std::string packaged = PathUtil::packagedFolder() + "/" + path;
    // Going over the decode budget does not count as damage, so it neither marks the file nor
    // tries the other copy. When the packaged copy was the one that failed there is nothing left
    // to fall back to.
    if (!bundle && !report.overBudget && real != packaged) {
        // The installed copy is damaged: it stays on disk (the next update replaces it,
        // its checksum no longer matches) and this run uses the packaged copy.
        damaged_[path] = DamageStamp(real);
        Log::Warning("AssetBundleManager>>> installed copy of " + path + " is damaged; the next update replaces it");
        if (fs::Exists(packaged)) bundle = ReadBundleFile(packaged, path, name, report);
    }
    if (bundle) RegisterScenes(bundle);
    return bundle;
}

void AssetBundleManager_Vorn::RegisterScenes(const std::shared_ptr<AssetBundle>& bundle) {
    for (auto& sc : bundle->GetAllScenes()) {
        // The registered builder holds the scene weakly, so registering it does not keep it alive
        // after its bundle is gone. The name is copied for the same reason: the warning needs it
        // when the scene no longer exists.
        std::weak_ptr<SceneAsset> weak = sc;
        std::string sceneName = sc->name;
        engine().RegisterScene(sceneName, [weak, sceneName](Engine& en) {
            auto s = weak.lock();
            if (!s || !s->IsAlive()) {
                Log::Warning("Scene " + sceneName + ": its bundle has been released");
                return;
            }
            s->Build(en);
        });
    }
}

// A loaded bundle is handed over before this call returns, so callers must be ready for onSuccess
// to run inside LoadAsset. Otherwise the answer comes from the task.
void AssetBundleManager_Vorn::LoadAsset(const std::string& url, SuccessCallback onSuccess, FailCallback onFail) {
    std::string key = Lower(url);
    auto it = m_LoadedKV_Vorn.find(key);
    if (it != m_LoadedKV_Vorn.end()) {
        if (onSuccess) onSuccess(it->second.get());
        return;
    }
    // A request already under way for the same address is only logged. The new one still gets its
    // own task, and InvokeCallBack sees to it that each callback runs once.
    for (auto& r : loading_)
        if (r._name == key) Log::Info("m_LoadingAssets_Vorn Equals-- " + key);
    StartTask(LoadAssetAsyn(key, GetManifestUrlByBundleUrl(key), std::move(onSuccess), std::move(onFail)));
}

AssetBundle* AssetBundleManager_Vorn::GetAssetBundle(const std::string& url) const {
    auto it = m_LoadedKV_Vorn.find(Lower(url));
    return it == m_LoadedKV_Vorn.end() ? nullptr : it->second.get();
}

// Works only from a manifest that is already loaded and returns an empty list otherwise. The
// manifest lists names within the folder, so "b.bndl" for "games/slot/a.bndl" comes back as
// "games/slot/b.bndl".
std::vector<std::string> AssetBundleManager_Vorn::GetDependBundles(const std::string& url) const {
    std::string key = Lower(url);
    auto m = m_ManifestKV_Vorn.find(GetManifestUrlByBundleUrl(key));
    if (m == m_ManifestKV_Vorn.end() || !m->second) return {};
    const BundleAddress at(key);
    std::vector<std::string> out;
    for (auto& d : m->second->GetAllDependencies(at.file)) out.push_back(at.folder + "/" + d);
    return out;
}

// The lease is empty when reading ahead is off, the manifest is not loaded yet or nothing remains
// to be read. LoadAssetAsyn relies on that to try again once it has the manifest.
PrefetchLease AssetBundleManager_Vorn::Prefetch(const std::string& url, const std::string& manifestUrl) {
    if (!readAhead || manifestUrl.empty()) return {};
    auto m = m_ManifestKV_Vorn.find(manifestUrl);
    if (m == m_ManifestKV_Vorn.end() || !m->second) return {};
    if (prefetch_ && prefetch_->Wanted(url)) {
        // Wanted as a dependency of an earlier request, which wants this
        // bundle's own dependencies too.
        return PrefetchLease(prefetch_, prefetch_->Want({url}, {}, 0));
    }
    // The files the dependency step and the load would read now; a rule that
    // skips one later only leaves its prepared copy unused.
    const BundleAddress at(url);
    std::vector<std::string> keys;
    // These tests mirror the skip rules of LoadDependencies; a change to one belongs in the other,
    // or files are prepared that nobody takes. The bundle itself goes last, in the order of the
    // later reads.
    if (!AnyCommLoaded(m_LoadedKV_Vorn))
        for (const std::string& dep : m->second->GetAllDependencies(at.file)) {
            if (dep == "comm.bndl" && m_LoadedKV_Vorn.count("mainapp/comm.bndl")) continue;
            std::string key = at.folder + "/" + dep;
            if (!m_LoadedKV_Vorn.count(key)) keys.push_back(std::move(key));
        }
    if (!m_LoadedKV_Vorn.count(url)) keys.push_back(url);
    if (keys.empty()) return {};
    if (!prefetch_) prefetch_ = std::make_shared<BundlePrefetch>();
    auto wanted = prefetch_->Want(
        keys, [this](const std::string& key) { return ResolveFile(key); }, DecodeBudget());
    return PrefetchLease(prefetch_, std::move(wanted));
}

// The strings and callbacks are taken by value because the coroutine goes on after the caller's
// own have gone. An empty manifestUrl means a load without dependencies whose bundle is not kept
// in m_LoadedKV_Vorn.
Task AssetBundleManager_Vorn::LoadAssetAsyn(std::string url, std::string manifestUrl, SuccessCallback onSuccess,
                                            FailCallback onFail, bool lowerCase) {
    // Requests made together are read ahead on the workers while they wait at the gate.
    PrefetchLease lease = Prefetch(lowerCase ? Lower(url) : url, manifestUrl);
    while (m_CurrentCount_Vorn >= maxLoadingCount_Vorn) co_await NextFrame{};
    const uint64_t generation = engine().State<Generation>().value;
    if (lowerCase) url = Lower(url);
    loading_.push_back({url, std::move(onSuccess), std::move(onFail)});
    ++m_CurrentCount_Vorn;
    DebugLog("AssetBundleManager>>>>> Load CurrentCount :" + std::to_string(m_CurrentCount_Vorn));

    if (!manifestUrl.empty()) {
        if (!m_ManifestKV_Vorn.count(manifestUrl)) LoadAssetBundleManifest(manifestUrl);
        // The first try came back empty if the manifest was not loaded at that time; now it may
        // be.
        if (lease.empty()) lease = Prefetch(url, manifestUrl);
        // The manifest may have failed to load. The bundle is then still tried, without its
        // dependencies.
        if (m_ManifestKV_Vorn.count(manifestUrl)) co_await LoadDependencies(url, manifestUrl);
    }

    // Looked up only now because another task may have loaded the same address while this one
    // waited.
    auto loaded = m_LoadedKV_Vorn.find(url);
    if (loaded != m_LoadedKV_Vorn.end()) {
        // The extra shared pointer keeps the bundle object in existence through the callbacks,
        // even if one of them disposes of this address.
        auto keep = loaded->second;
        InvokeCallBack(url, true, keep.get());
    } else {
        std::shared_ptr<AssetBundle> bundle = ReadBundle(url, url);
        if (bundle) {
            if (!manifestUrl.empty()) {
                // Stored before the callbacks run, so that GetAssetBundle or LoadAsset called from
                // one of them already finds it.
                m_LoadedKV_Vorn[url] = bundle;
                DebugLog("AssetBundleManager>>> 加载成功:" + url);
            }
            InvokeCallBack(url, true, bundle.get());
        } else {
            InvokeCallBack(url, false, nullptr);
        }
    }
    // A DisposeAll during a callback has already reset the count and stopped this task.
    if (engine().State<Generation>().value != generation) co_return;
    --m_CurrentCount_Vorn;
    DebugLog("AssetBundleManager>>>>> Load CurrentCount :" + std::to_string(m_CurrentCount_Vorn));
}

Task AssetBundleManager_Vorn::LoadDependencies(std::string url, std::string manifestUrl) {
    auto m = m_ManifestKV_Vorn.find(manifestUrl);
    if (m == m_ManifestKV_Vorn.end() || !m->second) co_return;
    // Held across the waits below: a DisposeAsset in between can erase the map entry while this
    // loop still walks the list.
    std::shared_ptr<AssetBundleManifest> manifest = m->second;
    const BundleAddress at(url);
    for (const std::string& dep : manifest->GetAllDependencies(at.file)) {
        if (dep == "comm.bndl" && m_LoadedKV_Vorn.count("mainapp/comm.bndl")) continue;
        std::string key = at.folder + "/" + dep;
        DebugLog("AssetBundleManager>>> 加载依赖:" + key);
        if (m_LoadedKV_Vorn.count(key)) continue;
        // Tested on every turn because the loop itself can make it true: once this folder's own
        // "comm.bndl" has been loaded, the dependencies after it are passed over.
        if (AnyCommLoaded(m_LoadedKV_Vorn)) continue;
        if (GetFileRealUrl(key).empty()) continue;
        // A dependency that is missing or cannot be loaded does not stop the request; the
        // remaining ones and the bundle itself are still tried.
        auto bundle = ReadBundle(key, key);
        if (bundle) {
            m_LoadedKV_Vorn[key] = bundle;
            DebugLog("AssetBundleManager>>> 加载依赖成功:" + key);
        } else if (debug_Vorn) {
            Log::Warning("AssetBundleManager>>> 加载失败:" + key);
        }
        // At most one dependency is read per frame. Other tasks run in between, which is why the
        // map is consulted afresh on each turn.
        co_await NextFrame{};
    }
}

// Answers all requests recorded for the address, the latest first, whichever task finished the
// load. A second task for the same address then finds no records left and calls nothing.
void AssetBundleManager_Vorn::InvokeCallBack(const std::string& url, bool success, AssetBundle* bundle) {
    for (size_t i = loading_.size(); i-- > 0;) {
        // A callback may shrink the list, so the index is checked again: if the callback at 2
        // calls DisposeAll, the list is empty and 1 and 0 are skipped.
        if (i >= loading_.size() || loading_[i]._name != url) continue;
        // The record is moved out and erased before its callback runs, so the callback may change
        // loading_ freely and the record cannot be answered twice.
        Bundles_Vorn rec = std::move(loading_[i]);
        loading_.erase(loading_.begin() + static_cast<std::ptrdiff_t>(i));
        if (success) {
            if (rec._onSuccess) rec._onSuccess(bundle);
        } else if (rec._onFailed) {
            rec._onFailed(url);
        }
    }
}

// Loads at once, without the slot limit. On failure no entry is made, so the next request for the
// folder tries again.
void AssetBundleManager_Vorn::LoadAssetBundleManifest(const std::string& manifestUrl) {
    if (m_ManifestKV_Vorn.count(manifestUrl)) return;
    auto bundle = ReadBundle(manifestUrl, manifestUrl);
    if (!bundle) return;
    // The manifest is fetched before its bundle is unloaded, and the map's shared pointer holds it
    // from then on; the bundle itself is not kept.
    if (auto m = bundle->LoadAssetShared<AssetBundleManifest>("AssetBundleManifest"))
        m_ManifestKV_Vorn[manifestUrl] = m;
    bundle->Unload(false);
    DebugLog("AssetBundleManager>>>>> 加载Manifest成功 :" + manifestUrl);
}

void AssetBundleManager_Vorn::LoadAssetBundleManifest(const std::string& manifestUrl, std::function<void()> onComplete,
                                                      FailCallback onFail) {
    if (m_ManifestKV_Vorn.count(manifestUrl)) {
        if (onComplete) onComplete();
        return;
    }
    Ref<AssetBundleManager_Vorn> self(this);
    auto handler = [self, manifestUrl, onComplete, onFail](AssetBundle* bundle) {
        // If the manager is gone by now, neither onComplete nor onFail is called.
        if (!self || !bundle) return;
        auto m = bundle->LoadAssetShared<AssetBundleManifest>("AssetBundleManifest");
        bundle->Unload(false);
        if (!m) {
            Log::Warning("AssetBundleManager>>> no AssetBundleManifest in " + manifestUrl);
            if (onFail) onFail(manifestUrl);
            return;
        }
        self->m_ManifestKV_Vorn[manifestUrl] = m;
        self->DebugLog("AssetBundleManager>>>>> 加载Manifest成功 :" + manifestUrl);
        if (onComplete) onComplete();
    };
    // The empty manifest address keeps the task from looking for a manifest of the manifest, and
    // the last argument leaves the letter case alone, which an address such as "StreamingAssets"
    // needs.
    StartTask(LoadAssetAsyn(manifestUrl, "", handler, onFail, false));
}

void AssetBundleManager_Vorn::DisposeAsset(const std::string& url) {
    std::string key = Lower(url);
    auto it = m_LoadedKV_Vorn.find(key);
    if (it == m_LoadedKV_Vorn.end()) return;
    auto bundle = std::move(it->second);
    m_LoadedKV_Vorn.erase(it);
    if (bundle && bundle->IsAlive()) bundle->Unload(true);
    // The folder's manifest goes as well, so the next load from that folder reads it again and
    // GetDependBundles returns nothing until then.
    m_ManifestKV_Vorn.erase(GetManifestUrlByBundleUrl(key));
    DebugLog("AssetBundleManager>>> Dispose:" + key);
}

void AssetBundleManager_Vorn::DisposeAll() { DisposeAll(std::vector<std::string>{}); }

void AssetBundleManager_Vorn::DisposeAll(const std::vector<std::string>& exclusions) {
    // Tasks are stopped before the count is reset. When this is called from a callback the calling
    // task still runs to its end, and the new generation keeps it from taking the count down to
    // -1.
    StopAllTasks();
    ++engine().State<Generation>().value;
    m_CurrentCount_Vorn = 0;
    std::vector<std::shared_ptr<AssetBundle>> released;
    for (auto it = m_LoadedKV_Vorn.begin(); it != m_LoadedKV_Vorn.end();) {
        bool keep = false;
        // An exclusion matches anywhere in the address: "mainapp" keeps "mainapp/comm.bndl".
        // Manifests are not touched, whatever the exclusions.
        for (auto& ex : exclusions)
            if (it->first.find(ex) != std::string::npos) {
                keep = true;
                break;
            }
        if (keep) {
            ++it;
            continue;
        }
        released.push_back(std::move(it->second));
        it = m_LoadedKV_Vorn.erase(it);
    }
    // Unloading waits until the walk over the map is done, so nothing it sets off can disturb the
    // iterator.
    for (auto& b : released)
        if (b && b->IsAlive()) b->Unload(true);
    // Requests still waiting are dropped without a success or a failure callback.
    loading_.clear();
    if (prefetch_) prefetch_->Clear();
}

}  // namespace vorn
