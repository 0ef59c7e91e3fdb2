/*
 * Loads pictures, sheets, clips, texts and raw bytes, and keeps them in a cache under a key made
 * of location and url. LoadAsset answers at once for keys known as loaded or failed, joins a load
 * that is under way, or starts LoadingAsset, which waits for a free slot, reads the file or sends
 * a request, and ends in HandleLoadedAsset or HandleAssetFail. Those two fill the maps that later
 * calls consult. Disposal destroys an asset's objects and drops its entry; DisposeAll also stops
 * running tasks and starts a new generation of the slot count.
 */
#include "vorn/assets/res_manager_vorn.h"

#include <algorithm>

#include "assets/safe_path.h"
#include "vorn/assets/path_util.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/core/resources.h"
#include "vorn/gfx/text_asset.h"
#include "vorn/io/web_request.h"

namespace vorn {

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string LastPart(const std::string& url) {
    size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

// Skips objects already destroyed, and does nothing when no engine is left to destroy them.
void DestroyNow(Object* obj) {
    if (!obj || !obj->IsAlive()) return;
    if (Engine* e = Engine::CurrentOrNull()) e->DestroyImmediate(obj);
}

// Cached objects are destroyed through the engine; the shared pointers only keep
// the memory for holders that have not noticed yet.
template <class T>
void DestroyShared(std::shared_ptr<T>& p) {
    if (p) DestroyNow(p.get());
    p.reset();
}

// Nothing but the asset (and its own sprites, for the texture) holds the object, and
// no weak handle points at it. A destroyed object counts as unused.
template <class T>  // by its own type: a converted copy would count as a holder
bool OnlyHeldBy(const std::shared_ptr<T>& obj, long internalHolders) {
    if (!obj || !obj->IsAlive()) return true;
    return obj.use_count() <= internalHolders && obj->Token().use_count() == 1;
}

// Must be given the cache map's own pointer by reference: a copy would raise the count to 2 and
// the asset would look used.
bool IsUnused(const AssetPtr& a) {
    if (a.use_count() > 1) return false;  // the cache entry is its only holder
    // The asset itself is one holder, and the sprite tests below add one for each sprite on the
    // same texture, so they must run before the texture is judged. An asset with three such
    // sprites allows four holders.
    long textureHolders = 1;
    auto sprite = [&](const std::shared_ptr<vorn::Sprite>& s) {
        if (s && a->texture && s->sharedTexture() == a->texture) ++textureHolders;
        return OnlyHeldBy(s, 1);
    };
    if (!sprite(a->_sprite)) return false;
    for (auto& [n, s] : a->sprites)
        if (!sprite(s)) return false;
    return OnlyHeldBy(a->texture, textureHolders) && OnlyHeldBy(a->audioClip, 1);
}

}  // namespace

// The name is the first part of the cache key that GetAsset looks up, so it has to agree with what
// Asset::key() gives, or loaded assets would not be found. Values outside the named ones count as
// Resources.
std::string GetPathName(AssetPath path) {
    switch (path) {
        case AssetPath::StreamingAssets:
            return "StreamingAssets";
        case AssetPath::PersistentData:
            return "PersistentData";
        case AssetPath::TemporaryCache:
            return "TemporaryCache";
        default:
            return "Resources";
    }
}

// ---- Asset --------------------------------------------------------------------

vorn::Sprite* Asset::sprite() {
    // Made on first use and then kept, so repeated calls give the same sprite; null when there is
    // no texture either.
    if (!_sprite && texture) _sprite = CreateSprite({0.5f, 0.5f});
    return _sprite.get();
}

// Makes a new sprite over the whole texture at each call and does not store it in the asset; the
// caller holds it.
std::shared_ptr<vorn::Sprite> Asset::CreateSprite(Vector2 pivot) const {
    if (!texture) return nullptr;
    return vorn::Sprite::Create(texture,
                                {0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())},
                                pivot, 100, 0, SpriteMeshType::FullRect);
}

void Asset::Dispose() {
    if (ResManager_Vorn* m = ResManager_Vorn::Existing()) {
        // The manager may hold this very object in its cache.
        if (AssetPtr cached = m->GetAsset(url, path); cached && cached.get() == this) {
            // The local pointer keeps this object alive while the manager erases its own, which
            // may have been the last one.
            m->DisposeAsset(cached);
            return;
        }
        // Shares ownership with nobody: the pointer is not null, so DisposeAsset accepts it, but
        // letting it go does not delete this object.
        AssetPtr alias(std::shared_ptr<Asset>{}, this);
        m->DisposeAsset(alias);
    }
}

// ---- manager ------------------------------------------------------------------

const std::string& ResManager_Vorn::streamingAssetPath() { return PathUtil::streamingAssetPath(); }
const std::string& ResManager_Vorn::persistentDataPath() { return PathUtil::persistentDataPath(); }
const std::string& ResManager_Vorn::temporaryCachePath() { return PathUtil::temporaryCachePath(); }

void ResManager_Vorn::Awake() {
    if (!ClaimSingleton(this, "[ResManager]")) return;
    // At least 1, because LoadingAsset waits while the running count is not below this limit, and
    // with 0 it would wait forever.
    maxLoadingCount = std::clamp(maxLoadingCount, 1, 20);
    DebugLog("ResManager>>>>> persistentDataPath :" + PathUtil::persistentFolder());
}

void ResManager_Vorn::DebugLog(const std::string& line) const {
    if (debug) Log::Info(line);
}
void ResManager_Vorn::DebugWarn(const std::string& line) const {
    if (debug) Log::Warning(line);
}

std::string ResManager_Vorn::GetPath(const Asset& asset) const {
    const std::string s = asset.useSearchPath ? searchPath : "";
    const std::string persistent = PathUtil::persistentFolder() + "/" + s + asset.url;
    // A file in the persistent folder, plain or with ".txt", wins over the location the asset
    // names, so a downloaded copy replaces the packaged one.
    if (fs::Exists(persistent) || fs::Exists(persistent + ".txt")) return PathUtil::persistentDataPath() + s;
    switch (asset.path) {
        case AssetPath::StreamingAssets:
            return PathUtil::streamingAssetPath() + s;
        case AssetPath::PersistentData:
            return PathUtil::persistentDataPath() + s;
        case AssetPath::TemporaryCache:
            // The search path is left out for this location.
            return PathUtil::temporaryCachePath();
        default:
            return s;
    }
}

std::optional<std::vector<uint8_t>> ResManager_Vorn::ReadFileBytes(const std::string& path) {
    std::string p = path;
    for (size_t pos; (pos = p.find("file://")) != std::string::npos;) p.erase(pos, 7);
    for (size_t pos; (pos = p.find("file:///")) != std::string::npos;) p.erase(pos, 8);
    // Nothing rather than an error: the caller goes on to the other form of the file or to a web
    // request.
    if (!fs::Exists(p)) return std::nullopt;
    return fs::ReadBytes(p);
}

// Works in place and returns the same vector.
std::vector<uint8_t>& ResManager_Vorn::ReverseBytes(std::vector<uint8_t>& bytes) {
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

// A file exists in up to two forms: plain under its own name, or with its bytes in reverse order
// under the name plus ".txt". Tries both in the wanted order and tells through `reversed` which
// was read. With plainFirst false, "a.png.txt" is tried first and sets it to true; falling back to
// "a.png" sets it to false. When neither can be read, both outputs stay untouched.
bool ResManager_Vorn::ReadPreferred(const std::string& f, bool plainFirst, std::vector<uint8_t>& out,
                                    bool& reversed) const {
    auto first = ReadFileBytes(plainFirst ? f : f + ".txt");
    if (first) {
        out = std::move(*first);
        reversed = !plainFirst;
        return true;
    }
    auto second = ReadFileBytes(plainFirst ? f + ".txt" : f);
    if (second) {
        out = std::move(*second);
        reversed = plainFirst;
        return true;
    }
    return false;
}

// Looks in the cache alone and starts no load; null when the asset is not there.
AssetPtr ResManager_Vorn::GetAsset(const std::string& url, AssetPath path) const {
    auto it = m_LoadedKV.find(GetPathName(path) + url);
    return it == m_LoadedKV.end() ? nullptr : it->second.asset;
}

void ResManager_Vorn::LoadAsset(AssetPtr asset, AssetCallback onSuccess, AssetCallback onFail) {
    if (!asset) return;
    const std::string key = asset->key();
    // A failed key keeps failing at once, without touching the disk again, until
    // RemoveFailedAsset, RemoveAssetDontDispose or DisposeAll clears it.
    auto failed = m_LoadFailedKV.find(key);
    if (failed != m_LoadFailedKV.end()) {
        if (onFail) onFail(asset);
        return;
    }
    auto cached = m_LoadedKV.find(key);
    if (cached != m_LoadedKV.end()) {
        // Copied before the callback runs, because the callback may dispose the asset and
        // invalidate the iterator.
        AssetPtr hit = cached->second.asset;
        // The mismatch is just logged; the caller still gets the cached texture with the setting
        // of its first load.
        if (hit->textureReadonly != asset->textureReadonly)
            Log::Error("已加载:" + asset->url + ",但textureReadonly不一致!");
        if (onSuccess) onSuccess(hit);
        return;
    }
    // A key is entered here once its task has a slot, so two loads of the same key may both wait
    // for one. LoadingAsset therefore looks in the cache again after its wait.
    if (m_LoadingAssets.count(key))
        StartTask(WaitLoad(std::move(asset), std::move(onSuccess), std::move(onFail)));
    else
        StartTask(LoadingAsset(std::move(asset), std::move(onSuccess), std::move(onFail)));
}

// Waits for another task's load of the same key by looking at both result maps once per physics
// step. On success the callback gets the asset of that other load, not the one passed in.
Task ResManager_Vorn::WaitLoad(AssetPtr asset, AssetCallback onSuccess, AssetCallback onFail) {
    const std::string key = asset->key();
    while (true) {
        if (m_LoadFailedKV.count(key)) {
            if (onFail) onFail(asset);
            co_return;
        }
        auto it = m_LoadedKV.find(key);
        if (it != m_LoadedKV.end()) {
            if (onSuccess) onSuccess(it->second.asset);
            co_return;
        }
        co_await NextPhysicsStep{};
    }
}

void ResManager_Vorn::HandleLoadedAsset(const AssetPtr& asset, const AssetCallback& onSuccess) {
    const std::string key = asset->key();
    // The rising number records the order of loading, which the disposal methods sort by. The
    // entry is written before the callback, so the callback already finds the asset in the cache.
    m_LoadedKV[key] = {asset, ++order_};
    m_LoadFailedKV.erase(key);
    if (onSuccess) onSuccess(asset);
}

void ResManager_Vorn::HandleAssetFail(const AssetPtr& asset, const AssetCallback& onFail) {
    DebugWarn("ResManager>>>>> Load error :" + asset->pathName() + "->" + asset->url);
    // Remembered so that tasks in WaitLoad end and later calls fail without another attempt.
    m_LoadFailedKV[asset->key()] = asset;
    if (onFail) onFail(asset);
}

// False (and no texture) when the bytes are not a picture that decodes.
bool ResManager_Vorn::FinishTexture(Asset& asset, std::vector<uint8_t>& bytes, bool reversed) {
    auto tex = vorn::Texture2D::Create(2, 2);
    // Turns the caller's buffer around in place, so it must not be used as the stored form
    // afterwards.
    if (reversed) ReverseBytes(bytes);
    if (!tex->LoadImage(bytes, asset.textureReadonly)) {
        DebugWarn("ResManager>>>>> image does not decode:" + asset.url);
        return false;
    }
    tex->Apply(asset.textureReadonly);
    tex->name = LastPart(asset.url);
    // Set after decoding has worked, so a failed asset carries no half-made texture.
    asset.texture = std::move(tex);
    return true;
}

// Makes the asset from the bytes of its file or its request (textures and
// sprites decoded, sheets cut, bytes and texts kept, clips decoded).
Task ResManager_Vorn::FinishFromBytes(AssetPtr asset, std::vector<uint8_t> bytes, bool reversed,
                                      AssetCallback onSuccess, AssetCallback onFail) {
    // Each branch ends in HandleLoadedAsset or HandleAssetFail, directly or through the sheet
    // task, since WaitLoad ends when the key appears in one of their maps.
    switch (asset->type) {
        case AssetType::Sprite:
        case AssetType::Texture2D:
            if (!FinishTexture(*asset, bytes, reversed)) {
                HandleAssetFail(asset, onFail);
                break;
            }
            if (asset->type == AssetType::Texture2D) {
                asset->texture->wrapMode = asset->warpMode;
            } else {
                // Single sprites are clamped whatever warpMode says; that setting counts for plain
                // textures.
                asset->texture->wrapMode = TextureWrapMode::Clamp;
                auto tex = asset->texture;
                asset->_sprite = vorn::Sprite::Create(
                    tex, {0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height())}, {0.5f, 0.5f}, 100,
                    1, asset->meshType);
                if (asset->_sprite) asset->_sprite->name = tex->name;
            }
            HandleLoadedAsset(asset, onSuccess);
            break;
        case AssetType::Sprites:
            if (EndsWith(asset->url, ".xml")) {
                // The sheet task is given both callbacks, so it reports the result and nothing is
                // called here.
                Task cut = LoadingSpritesByXML(std::string(bytes.begin(), bytes.end()), asset, onSuccess, onFail);
                co_await std::move(cut);
            } else {
                HandleAssetFail(asset, onFail);
            }
            break;
        case AssetType::Bytes:
            asset->bytes = std::move(bytes);
            HandleLoadedAsset(asset, onSuccess);
            break;
        case AssetType::Text:
            asset->text.assign(bytes.begin(), bytes.end());
            HandleLoadedAsset(asset, onSuccess);
            break;
        case AssetType::AudioClip:
            asset->audioClip = vorn::AudioClip::FromBytes(asset->url, bytes);
            if (asset->audioClip) {
                asset->audioClip->name = asset->url;
                HandleLoadedAsset(asset, onSuccess);
            } else {
                HandleAssetFail(asset, onFail);
            }
            break;
        default:
            HandleAssetFail(asset, onFail);
            break;
    }
}

Task ResManager_Vorn::LoadingAsset(AssetPtr asset, AssetCallback onSuccess, AssetCallback onFail) {
    const std::string key = asset->key();
    // The key may have failed between the call of LoadAsset and this point.
    if (m_LoadFailedKV.count(key)) {
        if (onFail) onFail(asset);
        co_return;
    }
    while (m_CurrentCount >= maxLoadingCount) co_await NextFrame{};
    // Another task may have loaded the same key during the wait; without this test it would be
    // read twice and the first asset's entry replaced.
    if (auto it = m_LoadedKV.find(key); it != m_LoadedKV.end()) {
        if (it->second.asset->textureReadonly != asset->textureReadonly)
            Log::Error("ResManager>>>>> 已加载:" + asset->url + ",但textureReadonly不一致!");
        if (onSuccess) onSuccess(it->second.asset);
        co_return;
    }
    // A callback run by this task may call DisposeAll, which sets the count to 0. Taking 1 off
    // after that would leave -1 and let one load too many run, so the number is compared at the
    // end.
    const uint64_t generation = generation_;
    // No co_await lies between the last test of the limit and this line, so no other task can take
    // the slot in between.
    ++m_CurrentCount;
    DebugLog("ResManager>>>>> Load CurrentCount :" + std::to_string(m_CurrentCount));

    // Values outside 0 to 3 are handled as built-in resources, as GetPathName does with them.
    if (asset->path == AssetPath::Resources || static_cast<int>(asset->path) < 0 || static_cast<int>(asset->path) > 3) {
        co_await LoadBuiltin(asset, onSuccess, onFail);
    } else if (!IsSafeRelativePath((asset->useSearchPath ? searchPath : "") + asset->url)) {
        // Paths from the game stay inside their folder.
        Log::Warning("ResManager>>>>> invalid path:" + asset->url);
        // The path is remembered as failed like an unreadable file, so asking again ends in
        // LoadAsset.
        HandleAssetFail(asset, onFail);
    } else {
        DebugLog("ResManager>>>>> Load Start :" + asset->pathName() + "->" + asset->url);
        std::string f = GetPath(*asset) + asset->url;
        // From here on, LoadAsset sends further requests for this key to WaitLoad.
        m_LoadingAssets[key] = asset;
        const bool sheet = asset->type == AssetType::Sprites;
        // Sheets read the plain form first; the fallback is the form that is not preferred.
        const bool plainFirst = sheet ? true : !priorityLoadEncrypted;
        std::vector<uint8_t> bytes;
        bool reversed = false;
        bool got = false;
        if (sheet) {
            if (auto b = ReadFileBytes(f)) {
                bytes = std::move(*b);
                got = true;
            } else if (auto b2 = ReadFileBytes(priorityLoadEncrypted ? f : f + ".txt")) {
                bytes = std::move(*b2);
                reversed = !priorityLoadEncrypted;
                got = true;
            }
        } else {
            got = ReadPreferred(f, plainFirst, bytes, reversed);
        }

        // Clips go through the web request even when their file could be read here.
        if (got && asset->type != AssetType::AudioClip) {
            DebugLog("ResManager>>>>> Load Success :" + asset->pathName() + "->" + asset->url);
            // The key stays in m_LoadingAssets during this frame, so calls made meanwhile join
            // this load.
            co_await NextFrame{};
            m_LoadingAssets.erase(key);
            Task finish = FinishFromBytes(asset, std::move(bytes), reversed, onSuccess, onFail);
            co_await std::move(finish);
        } else {
            f = GetPath(*asset) + asset->url;
            const bool reqPlainFirst = sheet ? true : !priorityLoadEncrypted;
            auto req = WebRequest::Get(reqPlainFirst ? f : f + ".txt");
            // Follows the form asked for: the ".txt" name holds the reversed bytes.
            bool reqReversed = !reqPlainFirst;
            req->Send(&engine());
            co_await req;
            if (!req->error().empty()) {
                req->Dispose();
                std::string other = sheet ? (priorityLoadEncrypted ? f : f + ".txt") : (reqPlainFirst ? f + ".txt" : f);
                // For anything but sheets the second request is for the opposite form. With
                // priorityLoadEncrypted false, "a.png" is asked for first and then "a.png.txt",
                // whose bytes are reversed, and reqPlainFirst is true, which is the value needed.
                reqReversed = sheet ? !priorityLoadEncrypted : reqPlainFirst;
                req = WebRequest::Get(other);
                req->Send(&engine());
                co_await req;
            }
            // Removed before the result is handled, so a callback that asks for this key again is
            // not sent to wait for a finished load.
            m_LoadingAssets.erase(key);
            if (!req->error().empty()) {
                HandleAssetFail(asset, onFail);
            } else {
                DebugLog("ResManager>>>>> Load Success :" + f);
                Task finish = FinishFromBytes(asset, req->data(), reqReversed, onSuccess, onFail);
                co_await std::move(finish);
            }
            req->Dispose();
        }
    }
    if (generation != generation_) co_return;  // a DisposeAll has reset the count
    --m_CurrentCount;
    DebugLog("ResManager>>>>> Load CurrentCount :" + std::to_string(m_CurrentCount));
}

Task ResManager_Vorn::LoadBuiltin(AssetPtr asset, AssetCallback onSuccess, AssetCallback onFail) {
    const std::string key = asset->key();
    // Taken out again in each branch before the result is reported, as in LoadingAsset.
    m_LoadingAssets[key] = asset;
    switch (asset->type) {
        case AssetType::Sprite: {
            co_await NextFrame{};
            m_LoadingAssets.erase(key);
            auto s = Resources::LoadShared<vorn::Sprite>(asset->url);
            if (s) {
                asset->_sprite = s;
                // The texture is the sprite's own, shared with it, which is why IsUnused counts
                // sprites as texture holders.
                asset->texture = s->sharedTexture();
                HandleLoadedAsset(asset, onSuccess);
            } else {
                HandleAssetFail(asset, onFail);
            }
            break;
        }
        case AssetType::Texture2D: {
            co_await NextFrame{};
            m_LoadingAssets.erase(key);
            auto obj = Resources::LoadShared<Object>(asset->url);
            if (obj) {
                asset->texture = std::dynamic_pointer_cast<vorn::Texture2D>(obj);
                HandleLoadedAsset(asset, onSuccess);
            } else {
                HandleAssetFail(asset, onFail);
            }
            break;
        }
        case AssetType::Sprites: {
            // Unlike the other types, sheets are loaded without waiting a frame first.
            m_LoadingAssets.erase(key);
            auto all = Resources::LoadAllShared<vorn::Sprite>(asset->url);
            if (all.empty()) {
                HandleAssetFail(asset, onFail);
            } else {
                // Keyed by name: of two sprites with the same name the later one stays.
                for (auto& s : all) asset->sprites[s->name] = s;
                HandleLoadedAsset(asset, onSuccess);
            }
            break;
        }
        case AssetType::AudioClip: {
            co_await NextFrame{};
            m_LoadingAssets.erase(key);
            auto clip = Resources::LoadShared<vorn::AudioClip>(asset->url);
            if (clip) {
                asset->audioClip = clip;
                HandleLoadedAsset(asset, onSuccess);
            } else {
                HandleAssetFail(asset, onFail);
            }
            break;
        }
        case AssetType::Text:
        case AssetType::Bytes: {
            co_await NextFrame{};
            m_LoadingAssets.erase(key);
            auto t = Resources::LoadShared<TextAsset>(asset->url);
            if (t) {
                if (asset->type == AssetType::Text)
                    asset->text = t->text();
                else
                    asset->bytes = t->bytes;
                HandleLoadedAsset(asset, onSuccess);
            } else {
                HandleAssetFail(asset, onFail);
            }
            break;
        }
    }
}

void ResManager_Vorn::LoadGroup(std::vector<AssetPtr> assets, GroupCallback onComplete, GroupProgress onProgress) {
    // An empty group calls neither callback; past this line n is above zero, so the division in
    // step is valid.
    if (assets.empty()) return;
    struct Group {
        std::vector<AssetPtr> items;
        // n stays fixed, while remaining falls by one for each success or failure. onComplete runs
        // at zero, even if some assets failed.
        size_t n = 0, remaining = 0;
        GroupCallback done;
        GroupProgress progress;
    };
    auto g = std::make_shared<Group>();
    g->items = std::move(assets);
    g->n = g->remaining = g->items.size();
    g->done = std::move(onComplete);
    g->progress = std::move(onProgress);
    auto step = [g] {
        // With four assets the first result leaves three, giving 1 - 3/4 = 0.25; the last gives 1.
        if (g->progress) g->progress(g->items, 1.0f - static_cast<float>(g->remaining) / static_cast<float>(g->n));
        if (g->remaining == 0 && g->done) g->done(g->items);
    };
    // A copy, because cached assets call back inside the loop and write to g->items while it runs.
    // Entries must not be null: LoadAsset returns from those without a callback, and the group
    // would never finish.
    std::vector<AssetPtr> todo = g->items;
    for (auto& a : todo) {
        LoadAsset(
            a,
            [g, step](AssetPtr loaded) {
                // remaining is unsigned, so a call beyond the last would wrap it round to a huge
                // number.
                if (g->remaining == 0) return;
                // Fills slots in order of completion, not of request: with n 3, the first result
                // goes to 3 - 3 = 0 and the next to 1. A failure uses up its turn and leaves that
                // slot as it was.
                g->items[g->n - g->remaining] = std::move(loaded);
                --g->remaining;
                step();
            },
            [g, step](AssetPtr) {
                if (g->remaining == 0) return;
                --g->remaining;
                step();
            });
    }
}

void ResManager_Vorn::DestroyObjects(Asset& a) {
    switch (a.path) {
        case AssetPath::StreamingAssets:
        case AssetPath::PersistentData:
            a.sprite();
            DestroyShared(a._sprite);
            // Sprites go before the texture they are cut from.
            for (auto& [n, s] : a.sprites) DestroyNow(s.get());
            a.sprites.clear();
            DestroyShared(a.texture);
            DestroyShared(a.audioClip);
            a.bytes.clear();
            a.text.clear();
            break;
        // Nothing is destroyed for this location; DisposeAsset still drops the cache entry.
        case AssetPath::TemporaryCache:
            break;
        default:
            // Built-in objects belong to the store: they are let go, not destroyed.
            a._sprite.reset();
            a.texture.reset();
            a.sprites.clear();
            a.audioClip.reset();
            a.bytes.clear();
            a.text.clear();
            break;
    }
}

// Pass a pointer of your own, not the one inside m_LoadedKV: the asset is still read for the log
// after its entry has been erased.
void ResManager_Vorn::DisposeAsset(const AssetPtr& asset) {
    if (!asset) return;
    DestroyObjects(*asset);
    m_LoadedKV.erase(asset->key());
    Log::Info("ResManager>>>>> Dispose Asset:" + asset->url);
}

void ResManager_Vorn::DisposeAsset(const std::string& url, AssetPath path) {
    if (AssetPtr a = GetAsset(url, path)) DisposeAsset(a);
}

void ResManager_Vorn::DisposeAsset(const vorn::Texture2D* texture) {
    if (!texture) return;
    AssetPtr best;
    // Several assets can share a texture, and the one loaded first is disposed. Starting at the
    // largest value lets any first match win.
    uint64_t bestOrder = UINT64_MAX;
    for (auto& [k, e] : m_LoadedKV)
        if (e.asset->texture.get() == texture && e.order < bestOrder) {
            best = e.asset;
            bestOrder = e.order;
        }
    if (best) DisposeAsset(best);
}

// Goes by the texture, so one sprite takes the whole asset with it, including the other sprites of
// a sheet.
void ResManager_Vorn::DisposeAsset(const vorn::Sprite* sprite) {
    if (!sprite || !sprite->texture()) return;
    DisposeAsset(sprite->texture());
}

// Forgets the key but leaves the objects to whoever holds them; the next LoadAsset reads the file
// again.
void ResManager_Vorn::RemoveAssetDontDispose(const std::string& url, AssetPath path) {
    const std::string key = GetPathName(path) + url;
    m_LoadedKV.erase(key);
    m_LoadFailedKV.erase(key);
}

// Lets the next LoadAsset try this key again.
void ResManager_Vorn::RemoveFailedAsset(const std::string& url, AssetPath path) {
    m_LoadFailedKV.erase(GetPathName(path) + url);
}

size_t ResManager_Vorn::UnloadUnusedAssets() {
    // Collected first and disposed afterwards, since DisposeAsset erases from the map that the
    // loop walks.
    std::vector<std::pair<uint64_t, AssetPtr>> victims;
    // Each asset is tested before its pointer is copied (a copy counts as a holder).
    for (auto& [k, e] : m_LoadedKV)
        if (!e.asset->cached && IsUnused(e.asset)) victims.emplace_back(e.order, e.asset);
    std::sort(victims.begin(), victims.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [o, a] : victims) DisposeAsset(a);
    return victims.size();
}

void ResManager_Vorn::DisposeAll(bool containCache) {
    // Comes first, so that no running load can add an asset while the cache is being emptied.
    StopAllTasks();
    ++generation_;
    m_CurrentCount = 0;
    std::vector<std::pair<uint64_t, AssetPtr>> victims;
    for (auto& [k, e] : m_LoadedKV)
        if (containCache || !e.asset->cached) victims.emplace_back(e.order, e.asset);
    std::sort(victims.begin(), victims.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [o, a] : victims) DisposeAsset(a);
    // Stopped tasks can no longer remove their own keys. Left here, such a key would send later
    // loads to WaitLoad, which would wait for a result that never comes.
    m_LoadingAssets.clear();
    m_LoadFailedKV.clear();
}

}  // namespace vorn
