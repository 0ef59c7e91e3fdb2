/*
 * Reads and writes the bundle container format and turns its entries into assets. ReadContainer
 * splits the bytes into raw entries, then one decoder per kind runs in two passes, textures first.
 * Prepare runs the decoders that need only their own payload; FinishBundle runs the rest, resolves
 * names and fills the AssetBundle. A decoder can skip its entry or refuse the whole load.
 * Templates and scenes keep their JSON and a lookup, and build engine objects from them later. Raw
 * entries point into the file bytes, which must outlive the prepared bundle.
 */
#include "vorn/bundle/asset_bundle.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <set>

#include "platform/bundle/bundle_prepare.h"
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
// Applied by ValidName on both the writing and the reading side; it also keeps a name's length
// well inside the 16-bit length field.
constexpr size_t kMaxName = 1024;
constexpr uint32_t kMaxEntries = 1u << 16;

// Cursor over the container bytes. Each read checks the remaining length first, and a failed read
// moves nothing, so p and left always describe the same unread tail.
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
        // Each byte is widened to uint32_t before its shift: a plain uint8_t promotes to int, and
        // a high byte of 0x80 or more shifted by 24 would not fit in one.
        v = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
        return true;
    }
};

// Low byte first, the order Reader::U16 expects: 0x1234 is written as 34 12.
void PutU16(std::vector<uint8_t>& o, uint16_t v) {
    o.push_back(static_cast<uint8_t>(v));
    o.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& o, uint32_t v) {
    for (int i = 0; i < 4; ++i) o.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One entry of the table as found in the file. The name is a copy, but data points into the
// caller's buffer and owns nothing.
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

// Guards the indexing of kDecoders, so the upper bound has to move together with that table when a
// kind is added.
bool IsKnownKind(uint8_t k) { return k >= 1 && k <= 10; }

nlohmann::json ParseJson(const uint8_t* data, size_t size) {
    auto j = vorn::ParseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    // Text that does not parse becomes a discarded value. It is not an object, so the is_object()
    // test in each JSON decoder catches bad syntax and a wrong top-level type alike.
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
    // The range is tested before the cast because converting a double that int cannot hold is
    // undefined. NaN fails both comparisons and gives the default; 2.9 is cut to 2, and 5e6 gives
    // the default.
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

// Takes three or four numbers, with alpha 1 when only three are given. On false, c is untouched,
// as all checks come before the assignment.
bool ReadColor(const nlohmann::json& j, Color& c) {
    if (!j.is_array() || j.size() < 3 || j.size() > 4) return false;
    for (auto& v : j)
        if (!v.is_number()) return false;
    c = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() == 4 ? j[3].get<float>() : 1.0f};
    return true;
}

// How deep the object descriptions of `root` nest through "children" (walked without recursion).
int ObjectDepth(const nlohmann::json& root) {
    // The root object counts as depth 1, so an object with a child that has a child gives 3. A
    // value that is not an object adds nothing, and a non-object root gives 0.
    int deepest = 0;
    std::vector<std::pair<const nlohmann::json*, int>> todo{{&root, 1}};
    while (!todo.empty()) {
        auto [j, depth] = todo.back();
        todo.pop_back();
        if (!j->is_object()) continue;
        deepest = std::max(deepest, depth);
        // Stops at the first object past the limit, so the result is then only "too deep" and not
        // the real depth. Callers compare it with kMaxObjectDepth and use it for nothing else.
        if (depth > kMaxObjectDepth) return depth;
        auto it = j->find("children");
        if (it != j->end() && it->is_array())
            for (const auto& c : *it) todo.emplace_back(&c, depth + 1);
    }
    return deepest;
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
    // An unlisted bundle gives an empty list, so callers cannot tell it from a bundle without
    // dependencies.
    return it == deps_.end() ? std::vector<std::string>{} : it->second;
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(const std::string& bundle) const {
    // Depth first without recursion (a chain may be as long as the manifest): a
    // dependency is written once all of its own are; names already seen (cycles,
    // shared dependencies, the bundle itself) are not walked again.
    struct Frame {
        const std::vector<std::string>* deps;
        size_t next;
        const std::string* name;  // null for the bundle itself
    };
    // Static because depsOf hands out its address and the frames on the stack keep that pointer.
    static const std::vector<std::string> kNone;
    auto depsOf = [this](const std::string& b) {
        auto it = deps_.find(b);
        return it == deps_.end() ? &kNone : &it->second;
    };
    std::vector<std::string> out;
    // Seeding the set with the bundle itself keeps it out of its own result when a cycle leads
    // back to it.
    std::set<std::string> seen{bundle};
    std::vector<Frame> stack{{depsOf(bundle), 0, nullptr}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.deps->size()) {
            // The index moves on before the push, since push_back may reallocate the stack and
            // leave top dangling; after the push, top is not used again. d itself lives in deps_,
            // so the pointer stored in the frame stays good.
            const std::string& d = (*top.deps)[top.next++];
            if (seen.insert(d).second) stack.push_back({depsOf(d), 0, &d});
            continue;
        }
        // Reached once all of this frame's dependencies are written. With A needing B and C, and
        // both needing D, the result is D, B, C: an order in which bundles can be loaded front to
        // back. In a cycle no such order exists, and the walk merely ends.
        if (top.name) out.push_back(*top.name);
        stack.pop_back();
    }
    return out;
}

// ---- objects from data ------------------------------------------------------

namespace {
// Declared ahead because BuildObjectFromData calls it before its definition below.
GameObject* BuildObject(Engine& engine, const nlohmann::json& desc, Transform* parent, const AssetLookup& lookup);
}  // namespace

GameObject* BuildObjectFromData(Engine& engine, const nlohmann::json& desc, Transform* parent,
                                const AssetLookup& lookup) {
    if (!desc.is_object()) return nullptr;
    // The whole tree is measured before the first object is created, so a description that is too
    // deep leaves nothing half built in the engine.
    if (ObjectDepth(desc) > kMaxObjectDepth) {
        Log::Warning("Bundle data: objects nested deeper than " + std::to_string(kMaxObjectDepth) + " are not built");
        return nullptr;
    }
    // Has to come before BuildObject, which looks component types up in ComponentRegistry.
    RegisterBuiltinComponentsForData();
    return BuildObject(engine, desc, parent, lookup);
}

namespace {
// The depth was checked once by the caller, so this recursion is bounded.
GameObject* BuildObject(Engine& engine, const nlohmann::json& desc, Transform* parent, const AssetLookup& lookup) {
    // Also reached for each child, so a child that is not an object is passed over while its
    // siblings are still built.
    if (!desc.is_object()) return nullptr;
    std::string name = StrAt(desc, "name", "Object");
    bool rect = BoolAt(desc, "rect", false);
    GameObject* go = engine.CreateObject(name, parent, rect);
    if (desc.contains("position")) {
        // A position that is not exactly three numbers is ignored as a whole, and the object keeps
        // the one it was created with.
        const auto& p = desc["position"];
        if (p.is_array() && p.size() == 3 && p[0].is_number() && p[1].is_number() && p[2].is_number())
            go->transform()->SetLocalPosition({p[0].get<float>(), p[1].get<float>(), p[2].get<float>()});
    }
    // Only an object with a RectTransform takes a size; for others the key has no effect.
    if (desc.contains("size") && go->rectTransform()) {
        const auto& p = desc["size"];
        if (p.is_array() && p.size() == 2 && p[0].is_number() && p[1].is_number())
            go->rectTransform()->sizeDelta = {p[0].get<float>(), p[1].get<float>()};
    }
    // The JSON library treats 3.0 as a float, so a layer written that way is ignored, as is a
    // value outside 0 to 31.
    if (desc.contains("layer") && desc["layer"].is_number_integer()) {
        int layer = desc["layer"].get<int>();
        if (layer >= 0 && layer < 32) go->layer = layer;
    }
    if (desc.contains("components") && desc["components"].is_array()) {
        for (const auto& c : desc["components"]) {
            // A component entry without a string type is dropped silently, whereas an unknown type
            // name is logged below.
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) continue;
            std::string type = c["type"].get<std::string>();
            const ComponentRegistry::Entry* entry = ComponentRegistry::Find(type);
            if (!entry) {
                Log::Warning("Bundle data: unknown component type " + type + " on " + name);
                continue;
            }
            Component* comp = entry->add(*go);
            if (!comp || !c.contains("fields") || !c["fields"].is_object()) continue;
            // nlohmann::json keeps object keys sorted by default, so the setters run in
            // alphabetical order of field name, not in the order of the file. A setter that
            // depends on another field being set first must allow for that.
            for (auto& [field, value] : c["fields"].items()) {
                auto f = entry->fields.find(field);
                if (f == entry->fields.end()) {
                    Log::Warning("Bundle data: unknown field " + type + "." + field);
                    continue;
                }
                // A rejected value is logged and the loop goes on, so the component stays on the
                // object with its other fields applied.
                if (!f->second(*comp, value, lookup)) Log::Warning("Bundle data: bad value for " + type + "." + field);
            }
        }
    }
    if (desc.contains("children") && desc["children"].is_array())
        for (const auto& child : desc["children"]) BuildObject(engine, child, go->transform(), lookup);
    // Applied last, after this object's components and children have been added. Only an explicit
    // false does anything here.
    if (desc.contains("active") && desc["active"].is_boolean() && !desc["active"].get<bool>()) go->SetActive(false);
    return go;
}
}  // namespace

GameObject* ObjectTemplate::Instantiate(Engine& engine, Transform* parent) const {
    GameObject* go = BuildObjectFromData(engine, data_, parent, lookup_);
    // go is null when the data is not an object or nests too deep, and that null is passed on to
    // the caller.
    if (go) go->SetName(name + "(Clone)");
    return go;
}

GameObject* InstantiateTemplate(Engine& engine, const AssetBundle* bundle, const std::string& name, Transform* parent) {
    if (bundle)
        if (auto* tpl = bundle->LoadAsset<ObjectTemplate>(name)) return tpl->Instantiate(engine, parent);
    return engine.HasTemplate(name) ? engine.Instantiate(name, parent) : nullptr;
}

void SceneAsset::Build(Engine& engine) const {
    // The contains() test must precede the subscript: data_ is const here, and operator[] on a
    // const JSON object requires the key to exist. Data without a roots array builds nothing.
    if (!data_.is_object() || !data_.contains("roots") || !data_["roots"].is_array()) return;
    // Each root goes through the full entry point and is measured on its own, so one that is
    // refused does not stop the others.
    for (const auto& r : data_["roots"]) BuildObjectFromData(engine, r, nullptr, lookup_);
}

// ---- bundle -----------------------------------------------------------------

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
    std::vector<std::string> out;
    for (auto& [k, v] : assets_)
        if (dynamic_cast<SceneAsset*>(v.get())) out.push_back(k);
    return out;
}

std::vector<std::shared_ptr<SceneAsset>> AssetBundle::GetAllScenes() const {
    std::vector<std::shared_ptr<SceneAsset>> out;
    for (auto& [k, v] : assets_)
        if (auto sc = std::dynamic_pointer_cast<SceneAsset>(v)) out.push_back(std::move(sc));
    return out;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    // With false, the assets are only released from the table, and those that something else still
    // holds live on. With true, each living one is destroyed through the engine first, which also
    // affects outside holders; without a current engine that step is passed over.
    if (unloadAllLoadedObjects) {
        Engine* e = Engine::CurrentOrNull();
        for (auto& [k, v] : assets_)
            if (v && v->IsAlive()) {
                if (e) e->DestroyImmediate(v.get());
            }
    }
    // Comes after the loop because the table may hold the last reference to an asset the loop is
    // destroying. Once it is gone, weak lookups of assets nobody else holds find nothing.
    assets_.clear();
    MarkDestroyed();
}

// ---- reader -----------------------------------------------------------------
//
// Two steps: the container (header and entry table, every length checked) and then
// one decoder per asset kind. Textures decode first because sprites and materials
// name them. Every refusal and every entry left out carries a reason.

namespace {

// Reads the header and the entry table; false with a reason when the bytes are not a bundle file.
bool ReadContainer(const uint8_t* data, size_t size, std::vector<RawEntry>& out, std::string& error) {
    // Checks the container without decoding a payload. The layout is a 12-byte header (magic,
    // version, flags, entry count), then for each entry a kind byte, a 16-bit name length, the
    // name, a 32-bit payload length and the payload. On false, out may already hold the entries
    // read before the fault, so callers must go by the result.
    if (!data || size < 4 || std::memcmp(data, kMagic, 4) != 0) {
        error = "not a bundle file (no VBND header)";
        return false;
    }
    Reader r{data + 4, size - 4};
    uint16_t version = 0, flags = 0;
    uint32_t count = 0;
    if (!r.U16(version) || !r.U16(flags) || !r.U32(count)) {
        error = "header cut short (" + std::to_string(size) + " bytes)";
        return false;
    }
    // Tested before flags and count, so a file of another version is reported as such and not by
    // whatever its later fields happen to hold.
    if (version != kVersion) {
        error = "format version " + std::to_string(version) + " is not supported";
        return false;
    }
    if (flags != 0) {
        error = "unknown header flags " + std::to_string(flags);
        return false;
    }
    if (count > kMaxEntries) {
        error = std::to_string(count) + " entries, more than " + std::to_string(kMaxEntries);
        return false;
    }
    std::set<std::string> names;
    for (uint32_t i = 0; i < count; ++i) {
        const std::string where = "entry #" + std::to_string(i + 1);
        uint8_t kind = 0;
        uint16_t nameLen = 0;
        uint32_t payloadLen = 0;
        // A kind byte of 0 that was really read fails here as unknown. In the next test, kind == 0
        // can therefore only mean that no byte was left to read.
        if (r.U8(kind) && !IsKnownKind(kind)) {
            error = where + ": unknown kind " + std::to_string(kind);
            return false;
        }
        if (kind == 0 || !r.U16(nameLen) || nameLen > r.left) {
            error = where + ": cut short";
            return false;
        }
        std::string n(reinterpret_cast<const char*>(r.p), nameLen);
        r.p += nameLen;
        r.left -= nameLen;
        if (!ValidName(n)) {
            error = where + ": empty name or a name holding NUL";
            return false;
        }
        // Names are the keys for lookups and for the bundle's table, so a repeat would leave one
        // of the two entries unreachable.
        if (!names.insert(n).second) {
            error = "entry '" + n + "': name repeated";
            return false;
        }
        if (!r.U32(payloadLen) || payloadLen > r.left) {
            error = "entry '" + n + "': payload runs past the end of the file";
            return false;
        }
        // Stores a pointer into the input, not a copy of the payload.
        out.push_back({static_cast<BundleAssetKind>(kind), std::move(n), r.p, payloadLen});
        r.p += payloadLen;
        r.left -= payloadLen;
    }
    // Leftover bytes mean the entry count and the contents disagree, so the file is refused
    // instead of being loaded in part.
    if (r.left != 0) {
        error = std::to_string(r.left) + " bytes after the last entry";
        return false;
    }
    return true;
}

// Added hands over an object. Skipped leaves this entry out with a reason, and the load goes on.
// Refused ends the load without a bundle.
enum class Outcome { Added, Skipped, Refused };

// What the decoders share during one load.
struct DecodeContext {
    const BundleLoadOptions& options;
    // Bytes of decoded pixels that may still be spent, shared by the textures of one load, so
    // their order decides which of them runs over.
    uint64_t budgetLeft;
    bool overBudget = false;
    AssetLookup lookup;  // this bundle's assets first, then other bundles'
    std::function<void(const std::string&, std::shared_ptr<Object>)> add;

    template <class T>
    std::shared_ptr<T> Find(const std::string& n) const {
        // Gives null for a missing lookup, an unknown name and an asset of another type alike; the
        // decoders treat these three cases the same.
        return lookup ? std::dynamic_pointer_cast<T>(lookup(n)) : nullptr;
    }
};

using Decoder = Outcome (*)(const RawEntry&, DecodeContext&, std::string& reason);

// The payload is a wrap byte, a filter byte and a readable byte, followed by an encoded image.
// Size is probed and charged against the budget before decoding, so an oversized image is turned
// away before its pixels are unpacked.
Outcome DecodeTexture(const RawEntry& e, DecodeContext& cx, std::string& reason) {
    if (e.size < 3) {
        reason = "texture payload shorter than its 3 option bytes";
        return Outcome::Refused;
    }
    const uint8_t* img = e.data + 3;
    const size_t imgSize = e.size - 3;
    int w = 0, h = 0;
    std::string why;
    if (!image::Probe(img, imgSize, w, h, &why)) {
        reason = why;
        return Outcome::Skipped;
    }
    // Four bytes per pixel, multiplied in 64 bits: 1024 x 1024 costs 4,194,304 bytes, and large
    // sides cannot overflow an int.
    const uint64_t bytes = uint64_t(w) * uint64_t(h) * 4;
    if (bytes > cx.budgetLeft) {
        reason = std::to_string(w) + " x " + std::to_string(h) + " pixels exceed the decode budget (" +
                 std::to_string(cx.budgetLeft) + " of " + std::to_string(cx.options.decodeBudgetBytes) + " bytes left)";
        cx.overBudget = true;
        return Outcome::Refused;
    }
    auto tex = Texture2D::Create(2, 2);
    if (!tex->LoadImage(img, imgSize, e.data[2] == 0)) {
        reason = "image data does not decode";
        return Outcome::Skipped;
    }
    // Charged only after a successful decode, so a skipped texture leaves the budget as it was.
    cx.budgetLeft -= bytes;
    tex->wrapMode = static_cast<TextureWrapMode>(e.data[0] & 3);
    // AddTexture masks the filter with 3 and can therefore store a 3; it reads back as 1, like
    // every value above 2.
    tex->filterMode = static_cast<FilterMode>(e.data[1] <= 2 ? e.data[1] : 1);
    tex->name = e.name;
    cx.add(e.name, tex);
    return Outcome::Added;
}

Outcome DecodeSprite(const RawEntry& e, DecodeContext& cx, std::string& reason) {
    auto j = ParseJson(e.data, e.size);
    if (!j.is_object() || !j.contains("texture") || !j["texture"].is_string()) {
        reason = "sprite is not a JSON object naming its texture";
        return Outcome::Refused;
    }
    // May be null here. Textures of this bundle are already in place, since they belong to the
    // earlier pass.
    auto tex = cx.Find<Texture2D>(j["texture"].get<std::string>());
    // A null JSON value to bind to when a key is absent, so rc and pv can be references and fail
    // the is_array() tests like a mistyped field would.
    static const nlohmann::json kNone;
    const auto& rc = j.contains("rect") ? j["rect"] : kNone;
    // Without a four-element rect the sprite covers the whole texture. If a rect is given, an
    // element that is not a number becomes -1 and does not fall back to the full size.
    Rect rect{0, 0, tex ? static_cast<float>(tex->width()) : 0, tex ? static_cast<float>(tex->height()) : 0};
    if (rc.is_array() && rc.size() == 4) rect = {Num(rc[0], -1), Num(rc[1], -1), Num(rc[2], -1), Num(rc[3], -1)};
    const auto& pv = j.contains("pivot") ? j["pivot"] : kNone;
    Vector2 pivot{0.5f, 0.5f};
    if (pv.is_array() && pv.size() == 2) pivot = {Num(pv[0], 0.5f), Num(pv[1], 0.5f)};
    int extrude = IntAt(j, "extrude", 1);
    // A negative extrude is raised to 0 before the cast, because -1 as a uint32_t would be
    // 4294967295.
    auto s = Sprite::Create(tex, rect, pivot, FloatAt(j, "pixelsPerUnit", 100.0f),
                            static_cast<uint32_t>(extrude < 0 ? 0 : extrude),
                            IntAt(j, "meshType", 1) == 0 ? SpriteMeshType::FullRect : SpriteMeshType::Tight);
    if (!s) {
        // The null test on tex separates the two causes: a rectangle or setting the texture cannot
        // serve, or a texture name that found nothing.
        reason = tex ? "sprite does not fit its texture '" + j["texture"].get<std::string>() + "'"
                     : "sprite's texture '" + j["texture"].get<std::string>() + "' is not in the bundle";
        return Outcome::Skipped;
    }
    s->name = e.name;
    cx.add(e.name, s);
    return Outcome::Added;
}

Outcome DecodeAudioClip(const RawEntry& e, DecodeContext& cx, std::string& reason) {
    std::string why;
    auto clip = AudioClip::FromBytes(e.name, std::vector<uint8_t>(e.data, e.data + e.size), &why);
    if (!clip) {
        // A clip that fails to decode costs only its own entry; the rest of the bundle still
        // loads.
        reason = "audio clip does not decode" + (why.empty() ? std::string() : ": " + why);
        return Outcome::Skipped;
    }
    cx.add(e.name, clip);
    return Outcome::Added;
}

Outcome DecodeText(const RawEntry& e, DecodeContext& cx, std::string&) {
    // Copies the payload, so the asset does not depend on the file buffer. An empty payload is
    // accepted, and the bytes kind uses this decoder too.
    cx.add(e.name, std::make_shared<TextAsset>(e.name, std::vector<uint8_t>(e.data, e.data + e.size)));
    return Outcome::Added;
}

Outcome DecodeFont(const RawEntry& e, DecodeContext& cx, std::string&) {
    cx.add(e.name, std::make_shared<Font>(e.name, std::vector<uint8_t>(e.data, e.data + e.size)));
    return Outcome::Added;
}

// Only a payload that is not a JSON object is refused. Entries of the wrong type inside textures,
// colors or floats are left out without a message.
Outcome DecodeMaterial(const RawEntry& e, DecodeContext& cx, std::string& reason) {
    auto j = ParseJson(e.data, e.size);
    if (!j.is_object()) {
        reason = "material is not a JSON object";
        return Outcome::Refused;
    }
    auto m = std::make_shared<Material>(StrAt(j, "shader"));
    m->name = e.name;
    if (j.contains("textures") && j["textures"].is_object())
        for (auto& [slot, v] : j["textures"].items())
            if (v.is_string()) m->SetTexture(slot, cx.Find<Texture2D>(v.get<std::string>()));
    if (j.contains("colors") && j["colors"].is_object())
        for (auto& [slot, v] : j["colors"].items()) {
            Color c;
            if (ReadColor(v, c)) m->SetColor(slot, c);
        }
    if (j.contains("floats") && j["floats"].is_object())
        for (auto& [slot, v] : j["floats"].items())
            if (v.is_number()) m->SetFloat(slot, v.get<float>());
    cx.add(e.name, m);
    return Outcome::Added;
}

// Object templates and scenes: JSON objects whose objects nest at most kMaxObjectDepth deep.
bool ReadObjectData(const RawEntry& e, bool scene, nlohmann::json& j, std::string& reason) {
    const char* what = scene ? "scene" : "object template";
    j = ParseJson(e.data, e.size);
    if (!j.is_object()) {
        reason = std::string(what) + " is not a JSON object";
        return false;
    }
    const nlohmann::json* roots = &j;
    // A scene is measured root by root. One without "roots" is measured as a single object, the
    // way a template is.
    if (scene && j.contains("roots")) roots = &j["roots"];
    int depth = 0;
    if (roots->is_array())
        for (const auto& r : *roots) depth = std::max(depth, ObjectDepth(r));
    else
        depth = ObjectDepth(*roots);
    // The same limit is applied again when objects are built; testing it here makes a bundle fail
    // at load and not at its first use.
    if (depth > kMaxObjectDepth) {
        reason = "objects nested deeper than " + std::to_string(kMaxObjectDepth);
        return false;
    }
    return true;
}

Outcome DecodeTemplate(const RawEntry& e, DecodeContext& cx, std::string& reason) {
    nlohmann::json j;
    if (!ReadObjectData(e, false, j, reason)) return Outcome::Refused;
    // Asset names inside the data are looked up when the template is instantiated, not now, so a
    // template may name an entry that comes after it in the file.
    cx.add(e.name, std::make_shared<ObjectTemplate>(e.name, std::move(j), cx.lookup));
    return Outcome::Added;
}

Outcome DecodeScene(const RawEntry& e, DecodeContext& cx, std::string& reason) {
    nlohmann::json j;
    if (!ReadObjectData(e, true, j, reason)) return Outcome::Refused;
    cx.add(e.name, std::make_shared<SceneAsset>(e.name, std::move(j), cx.lookup));
    return Outcome::Added;
}

Outcome DecodeManifest(const RawEntry& e, DecodeContext& cx, std::string& reason) {
    auto j = ParseJson(e.data, e.size);
    // Set in advance because the three refusals below share it; cleared again on success.
    reason = "manifest is not a JSON object of bundle names to lists of names";
    if (!j.is_object()) return Outcome::Refused;
    auto m = std::make_shared<AssetBundleManifest>();
    for (auto& [b, deps] : j.items()) {
        // One malformed list refuses the load, since a manifest with a dependency missing would
        // look complete to its readers.
        if (!deps.is_array()) return Outcome::Refused;
        std::vector<std::string> list;
        for (auto& d : deps) {
            if (!d.is_string()) return Outcome::Refused;
            list.push_back(d.get<std::string>());
        }
        m->SetDirectDependencies(b, std::move(list));
    }
    reason.clear();
    cx.add(e.name, m);
    return Outcome::Added;
}

// One decoder per kind (indexed by the kind byte), with the pass it runs in.
struct KindDecoder {
    int pass;
    Decoder decode;
};
// Position is meaning here: an entry's kind byte is used directly as the index, so the rows must
// stay in the order of the kind values.
constexpr KindDecoder kDecoders[] = {
    {1, nullptr},          // 0: not a kind
    {0, DecodeTexture},    // texture
    {1, DecodeSprite},     // sprite
    {1, DecodeAudioClip},  // audio clip
    {1, DecodeText},       // text
    {1, DecodeText},       // bytes
    {1, DecodeMaterial},   // material
    {1, DecodeFont},       // font
    {1, DecodeTemplate},   // object template
    {1, DecodeScene},      // scene
    {1, DecodeManifest},   // manifest
};
// Ten known kinds plus the unused slot 0, matching the range IsKnownKind lets through.
static_assert(std::size(kDecoders) == 11);

}  // namespace

// What one entry's decoder gave when it ran before the bundle was put together.
struct PreparedBundle::Entry {
    bool decoded = false;  // false: decoded by FinishBundle (the kind names other assets)
    Outcome outcome = Outcome::Added;
    std::string reason;
    std::shared_ptr<Object> object;
    bool overBudget = false;
};

// Everything a prepared bundle carries between the two steps. entries runs parallel to raw by
// index, and raw points into the bytes that owned keeps alive when it is set.
struct PreparedBundle::Parts {
    std::shared_ptr<const std::vector<uint8_t>> owned;  // may be null: the caller keeps the bytes
    uint64_t budget = 0;
    uint64_t decoded = 0;  // pixel bytes of the decoded textures
    bool container = false;
    std::string error;  // the container's refusal
    std::vector<RawEntry> raw;
    std::vector<Entry> entries;  // by entry
};

namespace {

// Kinds whose decoders read nothing but their own bytes.
bool SelfContained(BundleAssetKind k) {
    // The kinds named here look other assets up by name, now or when built, so they wait for
    // FinishBundle, which has a lookup to give them. A new kind that uses cx.lookup or cx.Find
    // must be added to the list.
    return k != BundleAssetKind::Sprite && k != BundleAssetKind::Material && k != BundleAssetKind::ObjectTemplate &&
           k != BundleAssetKind::Scene;
}

PreparedBundle Prepare(const uint8_t* data, size_t size, uint64_t budget,
                       std::shared_ptr<const std::vector<uint8_t>> owned) {
    PreparedBundle out;
    out.parts = std::make_shared<PreparedBundle::Parts>();
    auto& p = *out.parts;
    p.owned = std::move(owned);
    p.budget = budget;
    p.container = ReadContainer(data, size, p.raw, p.error);
    // The reason stays in p.error, and FinishBundle turns it into the report.
    if (!p.container) return out;
    p.entries.resize(p.raw.size());
    BundleLoadOptions noLookup;
    noLookup.decodeBudgetBytes = budget;
    std::shared_ptr<Object> added;
    // No lookup exists yet, and add merely parks the object in a local for the loop to collect.
    DecodeContext cx{noLookup, budget, false, nullptr,
                     [&added](const std::string&, std::shared_ptr<Object> obj) { added = std::move(obj); }};
    // Textures first, in entry order, as the budget is spent; the first refusal ends the load.
    bool refused = false;
    for (int pass = 0; pass < 2 && !refused; ++pass)
        for (size_t i = 0; i < p.raw.size() && !refused; ++i) {
            const RawEntry& e = p.raw[i];
            const KindDecoder& d = kDecoders[static_cast<size_t>(e.kind)];
            if (d.pass != pass || !SelfContained(e.kind)) continue;
            PreparedBundle::Entry& pe = p.entries[i];
            pe.decoded = true;
            pe.outcome = d.decode(e, cx, pe.reason);
            // Moving empties the local, so an entry that adds nothing gets a null object and not
            // its predecessor's.
            pe.object = std::move(added);
            pe.overBudget = cx.overBudget;
            // Only a texture's refusal stops the loop. FinishBundle walks in the same order and
            // returns at that entry, so it never reaches those left undecoded. A refusal in pass 1
            // does not stop it, as a deferred sprite or material earlier in the file may have to
            // be reported first.
            refused = pe.outcome == Outcome::Refused && pass == 0;
        }
    // What the budget lost is the pixel memory now held by the decoded textures.
    p.decoded = budget - cx.budgetLeft;
    return out;
}

}  // namespace

PreparedBundle PrepareBundle(std::shared_ptr<const std::vector<uint8_t>> bytes, uint64_t decodeBudgetBytes) {
    // Pointer and size are taken before bytes is moved away. The vector itself stays where it is,
    // so data remains good while Parts holds it. A null pointer is reported as not being a bundle
    // file.
    const uint8_t* data = bytes ? bytes->data() : nullptr;
    size_t size = bytes ? bytes->size() : 0;
    return Prepare(data, size, decodeBudgetBytes, std::move(bytes));
}

uint64_t PreparedBytes(const PreparedBundle& prepared) {
    if (!prepared.parts) return 0;
    const auto& p = *prepared.parts;
    // A 1,000-byte file with one 16 x 16 texture counts 1,000 + 1,024 = 2,024. Bytes the caller
    // kept are not counted, and neither are other decoded assets.
    return (p.owned ? p.owned->size() : 0) + p.decoded;
}

// Builds the bundle from a prepared one, whose parts must be set. The prepared data is only read,
// so two bundles finished from it share the objects that were decoded in advance.
std::shared_ptr<AssetBundle> FinishBundle(const PreparedBundle& prepared, std::string name,
                                          const BundleLoadOptions& options, BundleLoadReport* report) {
    BundleLoadReport local;
    BundleLoadReport& rep = report ? *report : local;
    // Clears whatever an earlier load left in the caller's report.
    rep = {};
    const PreparedBundle::Parts& p = *prepared.parts;
    if (!p.container) {
        rep.error = p.error;
        return nullptr;
    }
    auto bundle = std::make_shared<AssetBundle>(std::move(name));
    // Data-described objects resolve asset names through weak links, so they never keep a bundle alive.
    auto weakTable = std::make_shared<std::map<std::string, std::weak_ptr<Object>>>();
    auto external = options.externalLookup;
    AssetLookup lookup = [weakTable, external](const std::string& n) -> std::shared_ptr<Object> {
        auto it = weakTable->find(n);
        if (it != weakTable->end()) {
            auto sp = it->second.lock();
            // A name of this bundle whose asset is gone gives null at once; it is not passed on to
            // the external lookup.
            return sp && sp->IsAlive() ? sp : nullptr;
        }
        // "bundle:asset" names an asset of another (loaded) bundle.
        size_t colon = n.find(':');
        // Splits at the first colon: "ui:icon" asks for icon in ui, and "a:b:c" for b:c in a. With
        // either side empty, as in ":icon" or "ui:", the answer is null.
        if (!external || colon == std::string::npos || colon == 0 || colon + 1 == n.size()) return nullptr;
        auto sp = external(n.substr(0, colon), n.substr(colon + 1));
        return sp && sp->IsAlive() ? sp : nullptr;
    };
    AssetBundle* target = bundle.get();
    auto add = [weakTable, target](const std::string& n, std::shared_ptr<Object> obj) {
        (*weakTable)[n] = obj;
        // Moved only after the weak link above was taken from obj. The raw target pointer is
        // enough, because this function is used only during the call, while bundle is held.
        target->AddAsset(n, std::move(obj));
    };
    // The budget given here is not spent on textures: those were decoded under the budget handed
    // to Prepare, and FinishBundle only replays their outcome.
    DecodeContext cx{options, options.decodeBudgetBytes, false, lookup, add};
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < p.raw.size(); ++i) {
            const RawEntry& e = p.raw[i];
            const KindDecoder& d = kDecoders[static_cast<size_t>(e.kind)];
            if (d.pass != pass) continue;
            const PreparedBundle::Entry& pe = p.entries[i];
            std::string reason;
            Outcome out;
            if (pe.decoded) {
                out = pe.outcome;
                reason = pe.reason;
                cx.overBudget = pe.overBudget;
                // Goes through the same add as fresh decoders, so assets decoded in advance can be
                // found by the sprites and materials decoded after them.
                if (out == Outcome::Added) add(e.name, pe.object);
            } else {
                out = d.decode(e, cx, reason);
            }
            if (out == Outcome::Skipped) rep.skipped.push_back("entry '" + e.name + "': " + reason);
            if (out == Outcome::Refused) {
                rep.error = "entry '" + e.name + "': " + reason;
                rep.overBudget = cx.overBudget;
                // Drops the partly filled bundle. Reasons for entries skipped before this one stay
                // in the report.
                return nullptr;
            }
        }
    return bundle;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(const uint8_t* data, size_t size, std::string name,
                                                         const BundleLoadOptions& options, BundleLoadReport* report) {
    // Both steps in one call, with no owner for the bytes: the raw entries vanish with the
    // temporary, so data has to last only until this returns.
    return FinishBundle(Prepare(data, size, options.decodeBudgetBytes, nullptr), std::move(name), options, report);
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(const uint8_t* data, size_t size, std::string name) {
    BundleLoadReport report;
    // Copied before name is moved into the load, as the messages below still need it.
    const std::string label = name.empty() ? "bundle" : name;
    auto bundle = LoadFromMemory(data, size, std::move(name), BundleLoadOptions{}, &report);
    for (const auto& s : report.skipped) Log::Warning(label + ": " + s);
    if (!bundle) Log::Warning(label + ": " + report.error);
    return bundle;
}

// ---- writer -----------------------------------------------------------------

void AssetBundleWriter::Add(BundleAssetKind kind, const std::string& name, std::vector<uint8_t> payload) {
    // The payload length is stored in 32 bits, so a larger payload could not be described. A
    // rejected asset is logged and left out, and the writer stays usable.
    if (!ValidName(name) || payload.size() > UINT32_MAX) {
        Log::Warning("Bundle writer: asset name or size out of range: " + name.substr(0, 64));
        return;
    }
    for (auto& e : entries_)
        if (e.name == name) {
            // Replaces in place, keeping the first position. Names thus stay unique, which
            // ReadContainer demands of the finished file.
            e = {kind, name, std::move(payload)};
            return;
        }
    entries_.push_back({kind, name, std::move(payload)});
}

void AssetBundleWriter::AddTexture(const std::string& name, std::vector<uint8_t> imageBytes, int wrapMode,
                                   int filterMode, bool readable) {
    // The three option bytes in the order DecodeTexture reads them. Masking keeps two bits, so a
    // wrap mode of 5 is stored as 1.
    std::vector<uint8_t> p{static_cast<uint8_t>(wrapMode & 3), static_cast<uint8_t>(filterMode & 3),
                           static_cast<uint8_t>(readable ? 1 : 0)};
    p.insert(p.end(), imageBytes.begin(), imageBytes.end());
    Add(BundleAssetKind::Texture, name, std::move(p));
}

void AssetBundleWriter::AddSprite(const std::string& name, const std::string& texture, float x, float y, float w,
                                  float h, float pivotX, float pivotY, float pixelsPerUnit, int extrude, int meshType) {
    // The keys are the ones DecodeSprite looks for; one renamed here alone would make the reader
    // fall back to its default or, for "texture", refuse the load.
    nlohmann::json j = {{"texture", texture},        {"rect", {x, y, w, h}},
                        {"pivot", {pivotX, pivotY}}, {"pixelsPerUnit", pixelsPerUnit},
                        {"extrude", extrude},        {"meshType", meshType}};
    AddJson(BundleAssetKind::Sprite, name, j);
}

void AssetBundleWriter::AddManifest(const AssetBundleManifest& manifest, const std::string& name) {
    // Starts as an explicit object so that an empty manifest is written as {}. A default JSON
    // value would be null, which DecodeManifest refuses.
    nlohmann::json j = nlohmann::json::object();
    for (auto& [b, deps] : manifest.table()) j[b] = deps;
    AddJson(BundleAssetKind::Manifest, name, j);
}

// Writes what ReadContainer reads, field for field, with flags as 0 because the reader accepts
// nothing else. An entry named "a" with 5 payload bytes takes 1 + 2 + 1 + 4 + 5 = 13 bytes, so a
// file with just that entry has 25.
std::vector<uint8_t> AssetBundleWriter::Build() const {
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    PutU16(out, kVersion);
    PutU16(out, 0);
    PutU32(out, static_cast<uint32_t>(entries_.size()));
    for (auto& e : entries_) {
        out.push_back(static_cast<uint8_t>(e.kind));
        // The cast loses nothing, as Add lets no name longer than kMaxName into entries_; the
        // payload size below is bounded there too.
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
