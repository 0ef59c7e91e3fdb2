#include "vorn/bundle/asset_bundle.h"

#include <cstring>
#include <functional>
#include <set>

#include "vorn/audio/audio_clip.h"
#include "vorn/core/engine.h"
#include "vorn/core/fs.h"
#include "vorn/core/log.h"
#include "vorn/gfx/font.h"
#include "vorn/gfx/material.h"
#include "vorn/gfx/sprite.h"
#include "vorn/gfx/text_asset.h"
#include "vorn/gfx/texture.h"
#include "vorn/io/json.h"

namespace vorn {

namespace {

constexpr char kMagic[4] = {'V', 'B', 'N', 'D'};
constexpr uint16_t kVersion = 1;
constexpr size_t kMaxName = 1024;
constexpr uint32_t kMaxEntries = 1u << 16;

struct Reader {
    const uint8_t* p;
    size_t left;
    bool Take(void* out, size_t n) {
        if (n > left) return false;
        if (n) std::memcpy(out, p, n);
        p += n;
        left -= n;
        return true;
    }
    bool U8(uint8_t& v) { return Take(&v, 1); }
    bool U16(uint16_t& v) {
        uint8_t b[2];
        if (!Take(b, 2)) return false;
        v = static_cast<uint16_t>(b[0] | (b[1] << 8));
        return true;
    }
    bool U32(uint32_t& v) {
        uint8_t b[4];
        if (!Take(b, 4)) return false;
        v = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
        return true;
    }
};

void PutU16(std::vector<uint8_t>& o, uint16_t v) {
    o.push_back(static_cast<uint8_t>(v));
    o.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& o, uint32_t v) {
    for (int i = 0; i < 4; ++i) o.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct RawEntry {
    BundleAssetKind kind;
    std::string name;
    const uint8_t* data;
    size_t size;
};

bool ValidName(const std::string& n) {
    if (n.empty() || n.size() > kMaxName) return false;
    for (char c : n)
        if (c == '\0') return false;
    return true;
}

bool IsKnownKind(uint8_t k) { return k >= 1 && k <= 10; }

nlohmann::json ParseJson(const uint8_t* data, size_t size) {
    auto j = json::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    return j ? std::move(*j) : nlohmann::json(nlohmann::json::value_t::discarded);
}

float Num(const nlohmann::json& j, float def) { return j.is_number() ? j.get<float>() : def; }

// Field readers that never throw: a missing or mistyped field gives the default.
float FloatAt(const nlohmann::json& j, const char* key, float def) {
    auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<float>() : def;
}
int IntAt(const nlohmann::json& j, const char* key, int def) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return def;
    double d = it->get<double>();
    return d >= -1e6 && d <= 1e6 ? static_cast<int>(d) : def;
}
std::string StrAt(const nlohmann::json& j, const char* key, std::string def = "") {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : def;
}
bool BoolAt(const nlohmann::json& j, const char* key, bool def) {
    auto it = j.find(key);
    return it != j.end() && it->is_boolean() ? it->get<bool>() : def;
}

bool ReadColor(const nlohmann::json& j, Color& c) {
    if (!j.is_array() || j.size() < 3 || j.size() > 4) return false;
    for (auto& v : j)
        if (!v.is_number()) return false;
    c = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() == 4 ? j[3].get<float>() : 1.0f};
    return true;
}

}  // namespace

// ---- manifest ---------------------------------------------------------------

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> out;
    for (auto& [k, v] : deps_) out.push_back(k);
    return out;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(const std::string& bundle) const {
    auto it = deps_.find(bundle);
    return it == deps_.end() ? std::vector<std::string>{} : it->second;
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(const std::string& bundle) const {
    std::vector<std::string> out;
    std::set<std::string> seen{bundle};
    std::function<void(const std::string&)> walk = [&](const std::string& b) {
        auto it = deps_.find(b);
        if (it == deps_.end()) return;
        for (auto& d : it->second) {
            if (!seen.insert(d).second) continue;
            walk(d);
            out.push_back(d);
        }
    };
    walk(bundle);
    return out;
}

// ---- objects from data ------------------------------------------------------

GameObject* BuildObjectFromData(Engine& engine, const nlohmann::json& desc, Transform* parent,
                                const AssetLookup& lookup) {
    if (!desc.is_object()) return nullptr;
    RegisterBuiltinComponentsForData();
    std::string name = StrAt(desc, "name", "Object");
    bool rect = BoolAt(desc, "rect", false);
    GameObject* go = engine.CreateObject(name, parent, rect);
    if (desc.contains("position")) {
        const auto& p = desc["position"];
        if (p.is_array() && p.size() == 3 && p[0].is_number() && p[1].is_number() && p[2].is_number())
            go->transform()->SetLocalPosition({p[0].get<float>(), p[1].get<float>(), p[2].get<float>()});
    }
    if (desc.contains("components") && desc["components"].is_array()) {
        for (const auto& c : desc["components"]) {
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) continue;
            std::string type = c["type"].get<std::string>();
            const ComponentRegistry::Entry* entry = ComponentRegistry::Find(type);
            if (!entry) {
                Log::Warning("Bundle data: unknown component type " + type + " on " + name);
                continue;
            }
            Component* comp = entry->add(*go);
            if (!comp || !c.contains("fields") || !c["fields"].is_object()) continue;
            for (auto& [field, value] : c["fields"].items()) {
                auto f = entry->fields.find(field);
                if (f == entry->fields.end()) {
                    Log::Warning("Bundle data: unknown field " + type + "." + field);
                    continue;
                }
                if (!f->second(*comp, value, lookup)) Log::Warning("Bundle data: bad value for " + type + "." + field);
            }
        }
    }
    if (desc.contains("children") && desc["children"].is_array())
        for (const auto& child : desc["children"]) BuildObjectFromData(engine, child, go->transform(), lookup);
    if (desc.contains("active") && desc["active"].is_boolean() && !desc["active"].get<bool>()) go->SetActive(false);
    return go;
}

GameObject* ObjectTemplate::Instantiate(Engine& engine, Transform* parent) const {
    GameObject* go = BuildObjectFromData(engine, data_, parent, lookup_);
    if (go) go->SetName(name + "(Clone)");
    return go;
}

void SceneAsset::Build(Engine& engine) const {
    if (!data_.is_object() || !data_.contains("roots") || !data_["roots"].is_array()) return;
    for (const auto& r : data_["roots"]) BuildObjectFromData(engine, r, nullptr, lookup_);
}

// ---- bundle -----------------------------------------------------------------

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
    std::vector<std::string> out;
    for (auto& [k, v] : assets_)
        if (dynamic_cast<SceneAsset*>(v.get())) out.push_back(k);
    return out;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (unloadAllLoadedObjects) {
        Engine* e = Engine::CurrentOrNull();
        for (auto& [k, v] : assets_)
            if (v && v->IsAlive()) {
                if (e) e->DestroyImmediate(v.get());
            }
    }
    assets_.clear();
    MarkDestroyed();
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(const uint8_t* data, size_t size, std::string name) {
    if (!data || size < 12 || std::memcmp(data, kMagic, 4) != 0) return nullptr;
    Reader r{data + 4, size - 4};
    uint16_t version = 0, flags = 0;
    uint32_t count = 0;
    if (!r.U16(version) || !r.U16(flags) || !r.U32(count)) return nullptr;
    if (version != kVersion || flags != 0 || count > kMaxEntries) return nullptr;

    std::vector<RawEntry> raw;
    std::set<std::string> names;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t kind = 0;
        uint16_t nameLen = 0;
        uint32_t payloadLen = 0;
        if (!r.U8(kind) || !IsKnownKind(kind) || !r.U16(nameLen) || nameLen > r.left) return nullptr;
        std::string n(reinterpret_cast<const char*>(r.p), nameLen);
        r.p += nameLen;
        r.left -= nameLen;
        if (!ValidName(n) || !names.insert(n).second) return nullptr;
        if (!r.U32(payloadLen) || payloadLen > r.left) return nullptr;
        raw.push_back({static_cast<BundleAssetKind>(kind), std::move(n), r.p, payloadLen});
        r.p += payloadLen;
        r.left -= payloadLen;
    }
    if (r.left != 0) return nullptr;

    auto bundle = std::make_shared<AssetBundle>(std::move(name));
    // Data-described objects resolve asset names through weak links, so they never keep the bundle alive.
    auto weakTable = std::make_shared<std::map<std::string, std::weak_ptr<Object>>>();
    AssetLookup lookup = [weakTable](const std::string& n) -> std::shared_ptr<Object> {
        auto it = weakTable->find(n);
        if (it == weakTable->end()) return nullptr;
        auto sp = it->second.lock();
        return sp && sp->IsAlive() ? sp : nullptr;
    };
    auto add = [&](const std::string& n, std::shared_ptr<Object> obj) {
        (*weakTable)[n] = obj;
        bundle->assets_[n] = std::move(obj);
    };

    // Textures first: sprites and materials refer to them by name.
    for (auto& e : raw) {
        if (e.kind != BundleAssetKind::Texture) continue;
        if (e.size < 3) return nullptr;
        auto tex = Texture2D::Create(2, 2);
        if (!tex->LoadImage(e.data + 3, e.size - 3, e.data[2] == 0)) {
            Log::Warning("Bundle " + bundle->name + ": texture " + e.name + " does not decode");
            continue;
        }
        tex->wrapMode = static_cast<TextureWrapMode>(e.data[0] & 3);
        tex->filterMode = static_cast<FilterMode>(e.data[1] <= 2 ? e.data[1] : 1);
        tex->name = e.name;
        add(e.name, tex);
    }
    std::vector<std::shared_ptr<SceneAsset>> scenes;
    for (auto& e : raw) {
        switch (e.kind) {
            case BundleAssetKind::Texture:
                break;
            case BundleAssetKind::Sprite: {
                auto j = ParseJson(e.data, e.size);
                if (!j.is_object() || !j.contains("texture") || !j["texture"].is_string()) return nullptr;
                auto tex = bundle->LoadAssetShared<Texture2D>(j["texture"].get<std::string>());
                static const nlohmann::json kNone;
                const auto& rc = j.contains("rect") ? j["rect"] : kNone;
                Rect rect{0, 0, tex ? static_cast<float>(tex->width()) : 0, tex ? static_cast<float>(tex->height()) : 0};
                if (rc.is_array() && rc.size() == 4)
                    rect = {Num(rc[0], -1), Num(rc[1], -1), Num(rc[2], -1), Num(rc[3], -1)};
                const auto& pv = j.contains("pivot") ? j["pivot"] : kNone;
                Vector2 pivot{0.5f, 0.5f};
                if (pv.is_array() && pv.size() == 2) pivot = {Num(pv[0], 0.5f), Num(pv[1], 0.5f)};
                int extrude = IntAt(j, "extrude", 1);
                auto s = Sprite::Create(tex, rect, pivot, FloatAt(j, "pixelsPerUnit", 100.0f),
                                        static_cast<uint32_t>(extrude < 0 ? 0 : extrude),
                                        IntAt(j, "meshType", 1) == 0 ? SpriteMeshType::FullRect : SpriteMeshType::Tight);
                if (!s) {
                    Log::Warning("Bundle " + bundle->name + ": sprite " + e.name + " does not fit its texture");
                    break;
                }
                s->name = e.name;
                add(e.name, s);
                break;
            }
            case BundleAssetKind::AudioClip: {
                auto clip = AudioClip::FromBytes(e.name, std::vector<uint8_t>(e.data, e.data + e.size));
                if (!clip) {
                    Log::Warning("Bundle " + bundle->name + ": audio clip " + e.name + " does not decode");
                    break;
                }
                add(e.name, clip);
                break;
            }
            case BundleAssetKind::Text:
            case BundleAssetKind::Bytes:
                add(e.name, std::make_shared<TextAsset>(e.name, std::vector<uint8_t>(e.data, e.data + e.size)));
                break;
            case BundleAssetKind::Font:
                add(e.name, std::make_shared<Font>(e.name, std::vector<uint8_t>(e.data, e.data + e.size)));
                break;
            case BundleAssetKind::Material: {
                auto j = ParseJson(e.data, e.size);
                if (!j.is_object()) return nullptr;
                auto m = std::make_shared<Material>(StrAt(j, "shader"));
                m->name = e.name;
                if (j.contains("textures") && j["textures"].is_object())
                    for (auto& [slot, v] : j["textures"].items())
                        if (v.is_string()) m->SetTexture(slot, bundle->LoadAssetShared<Texture2D>(v.get<std::string>()));
                if (j.contains("colors") && j["colors"].is_object())
                    for (auto& [slot, v] : j["colors"].items()) {
                        Color c;
                        if (ReadColor(v, c)) m->SetColor(slot, c);
                    }
                if (j.contains("floats") && j["floats"].is_object())
                    for (auto& [slot, v] : j["floats"].items())
                        if (v.is_number()) m->SetFloat(slot, v.get<float>());
                add(e.name, m);
                break;
            }
            case BundleAssetKind::ObjectTemplate: {
                auto j = ParseJson(e.data, e.size);
                if (!j.is_object()) return nullptr;
                add(e.name, std::make_shared<ObjectTemplate>(e.name, std::move(j), lookup));
                break;
            }
            case BundleAssetKind::Scene: {
                auto j = ParseJson(e.data, e.size);
                if (!j.is_object()) return nullptr;
                auto sc = std::make_shared<SceneAsset>(e.name, std::move(j), lookup);
                scenes.push_back(sc);
                add(e.name, sc);
                break;
            }
            case BundleAssetKind::Manifest: {
                auto j = ParseJson(e.data, e.size);
                if (!j.is_object()) return nullptr;
                auto m = std::make_shared<AssetBundleManifest>();
                for (auto& [b, deps] : j.items()) {
                    if (!deps.is_array()) return nullptr;
                    std::vector<std::string> list;
                    for (auto& d : deps) {
                        if (!d.is_string()) return nullptr;
                        list.push_back(d.get<std::string>());
                    }
                    m->SetDirectDependencies(b, std::move(list));
                }
                add(e.name, m);
                break;
            }
        }
    }
    if (Engine* engine = Engine::CurrentOrNull()) {
        for (auto& sc : scenes) {
            std::weak_ptr<SceneAsset> weak = sc;
            std::string sceneName = sc->name;
            engine->RegisterScene(sceneName, [weak, sceneName](Engine& en) {
                auto s = weak.lock();
                if (!s || !s->IsAlive()) {
                    Log::Warning("Scene " + sceneName + ": its bundle has been released");
                    return;
                }
                s->Build(en);
            });
        }
    }
    return bundle;
}

// ---- writer -----------------------------------------------------------------

void AssetBundleWriter::Add(BundleAssetKind kind, const std::string& name, std::vector<uint8_t> payload) {
    if (!ValidName(name) || payload.size() > UINT32_MAX) {
        Log::Warning("Bundle writer: asset name or size out of range: " + name.substr(0, 64));
        return;
    }
    for (auto& e : entries_)
        if (e.name == name) {
            e = {kind, name, std::move(payload)};
            return;
        }
    entries_.push_back({kind, name, std::move(payload)});
}

void AssetBundleWriter::AddTexture(const std::string& name, std::vector<uint8_t> imageBytes, int wrapMode,
                                   int filterMode, bool readable) {
    std::vector<uint8_t> p{static_cast<uint8_t>(wrapMode & 3), static_cast<uint8_t>(filterMode & 3),
                           static_cast<uint8_t>(readable ? 1 : 0)};
    p.insert(p.end(), imageBytes.begin(), imageBytes.end());
    Add(BundleAssetKind::Texture, name, std::move(p));
}

void AssetBundleWriter::AddSprite(const std::string& name, const std::string& texture, float x, float y, float w,
                                  float h, float pivotX, float pivotY, float pixelsPerUnit, int extrude,
                                  int meshType) {
    nlohmann::json j = {{"texture", texture},       {"rect", {x, y, w, h}},   {"pivot", {pivotX, pivotY}},
                        {"pixelsPerUnit", pixelsPerUnit}, {"extrude", extrude}, {"meshType", meshType}};
    AddJson(BundleAssetKind::Sprite, name, j);
}

void AssetBundleWriter::AddManifest(const AssetBundleManifest& manifest, const std::string& name) {
    nlohmann::json j = nlohmann::json::object();
    for (auto& [b, deps] : manifest.table()) j[b] = deps;
    AddJson(BundleAssetKind::Manifest, name, j);
}

std::vector<uint8_t> AssetBundleWriter::Build() const {
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    PutU16(out, kVersion);
    PutU16(out, 0);
    PutU32(out, static_cast<uint32_t>(entries_.size()));
    for (auto& e : entries_) {
        out.push_back(static_cast<uint8_t>(e.kind));
        PutU16(out, static_cast<uint16_t>(e.name.size()));
        out.insert(out.end(), e.name.begin(), e.name.end());
        PutU32(out, static_cast<uint32_t>(e.payload.size()));
        out.insert(out.end(), e.payload.begin(), e.payload.end());
    }
    return out;
}

bool AssetBundleWriter::WriteFile(const std::string& path, std::string* error) const {
    auto bytes = Build();
    return fs::WriteAtomic(path, bytes.data(), bytes.size(), error);
}

}  // namespace vorn
