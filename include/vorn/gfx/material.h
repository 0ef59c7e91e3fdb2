#pragma once
// A material: a shader name, named texture slots, colours and numbers. The
// renderer hands each property to the shader's uniform of the same name
// (float, vec4, sampler2D); "_BlendSrc" and "_BlendDst" hold blend-factor
// codes (see docs/rendering.md) and set the blend state instead.
#include <map>
#include <memory>
#include <string>

#include "vorn/core/export.h"
#include "vorn/core/math.h"
#include "vorn/core/object.h"
#include "vorn/gfx/texture.h"

namespace vorn {

// The blend-factor codes of "_BlendSrc" / "_BlendDst".
enum class BlendFactor {
    Zero = 0,
    One = 1,
    DstColor = 2,
    SrcColor = 3,
    OneMinusDstColor = 4,
    SrcAlpha = 5,
    OneMinusSrcColor = 6,
    DstAlpha = 7,
    OneMinusDstAlpha = 8,
    SrcAlphaSaturate = 9,
    OneMinusSrcAlpha = 10,
};

// Named textures, colours and numbers; a material and a per-renderer block both hold them.
class VORN_API PropertySet {
public:
    void SetTexture(const std::string& slot, std::shared_ptr<Texture> tex) { textures_[slot] = std::move(tex); }
    // The texture in the slot, or null (also when it has been destroyed).
    Texture* GetTexture(const std::string& slot) const {
        auto it = textures_.find(slot);
        return it == textures_.end() || !it->second || !it->second->IsAlive() ? nullptr : it->second.get();
    }
    std::shared_ptr<Texture> GetSharedTexture(const std::string& slot) const {
        auto it = textures_.find(slot);
        return it == textures_.end() ? nullptr : it->second;
    }
    bool HasTexture(const std::string& slot) const { return textures_.count(slot) != 0; }
    bool HasColor(const std::string& slot) const { return colors_.count(slot) != 0; }
    bool HasFloat(const std::string& slot) const { return floats_.count(slot) != 0; }
    bool HasProperty(const std::string& slot) const { return HasTexture(slot) || HasColor(slot) || HasFloat(slot); }
    void SetColor(const std::string& slot, Color c) { colors_[slot] = c; }
    // White when the slot is not set.
    Color GetColor(const std::string& slot) const {
        auto it = colors_.find(slot);
        return it == colors_.end() ? Color::White() : it->second;
    }
    void SetFloat(const std::string& slot, float v) { floats_[slot] = v; }
    // 0 when the slot is not set.
    float GetFloat(const std::string& slot) const {
        auto it = floats_.find(slot);
        return it == floats_.end() ? 0.0f : it->second;
    }
    bool empty() const { return textures_.empty() && colors_.empty() && floats_.empty(); }
    void Clear() {
        textures_.clear();
        colors_.clear();
        floats_.clear();
    }

    const std::map<std::string, std::shared_ptr<Texture>>& textures() const { return textures_; }
    const std::map<std::string, Color>& colors() const { return colors_; }
    const std::map<std::string, float>& floats() const { return floats_; }

protected:
    std::map<std::string, std::shared_ptr<Texture>> textures_;
    std::map<std::string, Color> colors_;
    std::map<std::string, float> floats_;
};

class VORN_API Material : public Object, public PropertySet {
public:
    Material() = default;
    explicit Material(std::string shader) : shader(std::move(shader)) {}
    std::string name;
    std::string shader;  // a registered shader name (see Shader::Register); unknown names draw with "UI/Default"

    // A new material with the same shader and properties (textures shared).
    std::shared_ptr<Material> Copy() const {
        auto m = std::make_shared<Material>(shader);
        m->name = name;
        m->textures_ = textures_;
        m->colors_ = colors_;
        m->floats_ = floats_;
        return m;
    }

    // "_MainTex" and "_Color".
    Texture* mainTexture() const { return GetTexture("_MainTex"); }
    void SetMainTexture(std::shared_ptr<Texture> tex) { SetTexture("_MainTex", std::move(tex)); }
    Color color() const { return GetColor("_Color"); }
    void SetMainColor(Color c) { SetColor("_Color", c); }
};

// Per-renderer overrides of material properties (same names).
class VORN_API MaterialPropertyBlock : public PropertySet {};

}  // namespace vorn
