/*
 * Shows the picture at a component's url on its Image, SpriteRenderer or material, loading it
 * through ResManager_Vorn. A new url, or Start with autoLoad, leads to LoadSprite, which takes the
 * asset from the manager's cache or asks for a load; Apply then stores it in _asset and ShowSprite
 * picks the sprite to display. RemoveSprite is the way back, with or without disposing the asset.
 * A load can end after the component has gone or its url has changed, so the callback tests both
 * before it touches anything.
 */
#include "vorn/assets/dynamic_asset.h"

#include <set>

#include "vorn/gfx/sprite_renderer.h"
#include "vorn/ui/image.h"

namespace vorn {

namespace {
// Kept in the engine's state, so components of one engine share a single transparent sprite.
struct Placeholder {
    std::shared_ptr<Sprite> sprite;
};
bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }
std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

Sprite* DynamicAsset::transparentSprite() {
    auto& p = Engine::Current().State<Placeholder>();
    // The engine can destroy the sprite while this pointer still holds its memory, so IsAlive is
    // tested as well and a dead one is rebuilt.
    if (!p.sprite || !p.sprite->IsAlive()) {
        auto tex = Texture2D::Create(2, 2);
        tex->Fill(255, 255, 255, 0);
        p.sprite = Sprite::Create(tex, {0, 0, 2, 2}, {0, 0}, 100, 0, SpriteMeshType::FullRect);
    }
    return p.sprite.get();
}

// Cuts a leading search path off, because CreateAsset sets useSearchPath and the manager puts it
// in front again: with searchPath "en/", "en/a.png" becomes "a.png".
std::string DynamicAsset::Normalise(const std::string& path) const {
    if (ResManager_Vorn* m = ResManager_Vorn::Existing())
        if (!m->searchPath.empty() && path.compare(0, m->searchPath.size(), m->searchPath) == 0)
            return path.substr(m->searchPath.size());
    return path;
}

std::string DynamicAsset::url() const { return Normalise(_url); }

void DynamicAsset::set_url(const std::string& value) {
    if (value == _url) return;
    _url = ResManager_Vorn::Existing() ? Normalise(value) : value;
    // Before Start an autoLoad component just stores the value, and Start loads whatever is set by
    // then. Without autoLoad the load begins here.
    if (!_started && autoLoad) return;
    if (_url.empty())
        RemoveSprite(false);
    else
        LoadSprite();
}

void DynamicAsset::set_frameName(const std::string& value) {
    if (value == _frameName) return;
    _frameName = value;
    // Clearing the name takes the picture away but keeps _asset, so a later name can be shown
    // without a new load.
    if (_frameName.empty())
        RemoveSprite(false);
    else
        ShowSprite();
}

AssetPtr DynamicAsset::CreateAsset(const std::string& url, bool textureReadonly) {
    size_t xml = url.rfind(".xml");
    auto a = Asset::Make(url, xml != std::string::npos && xml > 0 ? AssetType::Sprites : AssetType::Sprite);
    a->meshType = SpriteMeshType::FullRect;
    a->warpMode = TextureWrapMode::Clamp;
    a->useSearchPath = true;
    a->textureReadonly = textureReadonly;
    return a;
}

void DynamicAsset::Apply(AssetPtr a) {
    _asset = std::move(a);
    // The mark makes UnloadUnusedAssets pass the asset over, and DisposeAll too unless it is told
    // to include cached ones.
    if (cacheAsset && _asset) _asset->cached = true;
    ShowSprite();
    onInited.Invoke();
}

void DynamicAsset::LoadSprite() {
    std::string path = url();
    if (path.empty()) {
        RemoveSprite(false);
        return;
    }
    ResManager_Vorn* m = ResManager_Vorn::Instance();
    // On a cache hit Apply, and with it onInited, runs before this call returns.
    if (AssetPtr cached = m->GetAsset(path, AssetPath::StreamingAssets)) {
        Apply(cached);
        return;
    }
    // No fail callback is passed, so a failed load leaves the present picture in place.
    Ref<DynamicAsset> self(this);
    m->LoadAsset(CreateAsset(path, textureReadonly), [self, path](AssetPtr a) {
        if (!self) return;
        std::string now = self->url();
        if (now.empty()) {
            self->RemoveSprite(false);
            return;
        }
        if (now != path) return;  // a later path has replaced this one
        self->Apply(std::move(a));
    });
}

void DynamicAsset::ShowSprite() {
    if (!_asset) return;
    if (replaceMatTexture) {
        if (material && _asset->texture) material->SetTexture(nameId, _asset->texture);
        return;
    }
    Sprite* chosen = nullptr;
    // Tells a frame that was found from no match at all, so that a found but null sprite is still
    // assigned.
    bool decided = false;
    if (!_asset->sprites.empty() && !_frameName.empty()) {
        auto it = _asset->sprites.find(_frameName);
        if (it != _asset->sprites.end()) {
            chosen = it->second.get();
            decided = true;
        }
    }
    if (!decided) {
        if (Contains(Lower(url()), ".xml")) return;  // a sheet without a matching frame
        chosen = _asset->sprite();
    }
    if (Image* img = imageRef_.get())
        img->sprite = chosen;
    else if (auto* sr = GetComponent<SpriteRenderer>())
        sr->sprite = chosen;
}

void DynamicAsset::RemoveSprite(bool disposeAsset) {
    if (replaceMatTexture) {
        if (material && restoreOnDisable) material->SetTexture(nameId, prevTex);
    } else if (Image* img = imageRef_.get()) {
        img->sprite = transparentSprite();
    } else if (auto* sr = GetComponent<SpriteRenderer>()) {
        sr->sprite = nullptr;
    }
    if (disposeAsset && _asset && ResManager_Vorn::Existing()) {
        ResManager_Vorn::Existing()->DisposeAsset(_asset);
        _asset.reset();
    }
}

void DynamicAsset::Init(const std::vector<DynamicAsset*>& components, std::function<void()> onInited,
                        std::function<void(float)> onProgress) {
    std::vector<AssetPtr> requests;
    std::set<std::string> seen;
    for (DynamicAsset* c : components) {
        if (!c) continue;
        std::string p = c->url();
        // Components with the same url share one request, which takes its textureReadonly from the
        // first of them.
        if (p.empty() || !seen.insert(p).second) continue;
        requests.push_back(CreateAsset(p, c->textureReadonly));
    }
    std::vector<Ref<DynamicAsset>> refs(components.begin(), components.end());
    ResManager_Vorn::Instance()->LoadGroup(
        std::move(requests),
        [refs, onInited](std::vector<AssetPtr>&) {
            // Loaded assets are in the manager's cache by now, so LoadSprite applies them without
            // reading again.
            for (auto& r : refs)
                if (r) r->LoadSprite();
            if (onInited) onInited();
        },
        [onProgress](std::vector<AssetPtr>&, float f) {
            if (onProgress) onProgress(f);
        });
}

void DynamicAsset::Awake() {
    m_Image = gameObject()->GetComponent<Image>();
    imageRef_ = m_Image;
    if (m_Image && !m_Image->sprite) m_Image->sprite = transparentSprite();
}

void DynamicAsset::Start() {
    _started = true;
    if (autoLoad) LoadSprite();
}

void DynamicAsset::OnDisable() {
    if (replaceMatTexture && restoreOnDisable && material) material->SetTexture(nameId, prevTex);
}

void DynamicAsset::OnDestroy() {
    if (!cacheAsset && autoDisposeAsset) RemoveSprite(true);
}

}  // namespace vorn
