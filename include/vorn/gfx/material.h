#pragma once
// A material: a shader name, named texture slots, colours and numbers.
#include <map>
#include <memory>
#include <string>

#include "vorn/core/export.h"
#include "vorn/core/math.h"
#include "vorn/core/object.h"
#include "vorn/gfx/texture.h"

namespace vorn {

class VORN_API Material : public Object {
public:
    Material() = default;
    explicit Material(std::string shader) : shader(std::move(shader)) {}
    std::string name;
    std::string shader;

    void SetTexture(const std::string& slot, std::shared_ptr<Texture2D> tex) { textures_[slot] = std::move(tex); }
    // The texture in the slot, or null (also when it has been destroyed).
    Texture2D* GetTexture(const std::string& slot) const {
        auto it = textures_.find(slot);
        return it == textures_.end() || !it->second || !it->second->IsAlive() ? nullptr : it->second.get();
    }
    std::shared_ptr<Texture2D> GetSharedTexture(const std::string& slot) const {
        auto it = textures_.find(slot);
        return it == textures_.end() ? nullptr : it->second;
    }
    bool HasProperty(const std::string& slot) const { return textures_.count(slot) || colors_.count(slot) || floats_.count(slot); }
    void SetColor(const std::string& slot, Color c) { colors_[slot] = c; }
    Color GetColor(const std::string& slot) const {
        auto it = colors_.find(slot);
        return it == colors_.end() ? Color::White() : it->second;
    }
    void SetFloat(const std::string& slot, float v) { floats_[slot] = v; }
    float GetFloat(const std::string& slot) const {
        auto it = floats_.find(slot);
        return it == floats_.end() ? 0.0f : it->second;
    }

private:
    std::map<std::string, std::shared_ptr<Texture2D>> textures_;
    std::map<std::string, Color> colors_;
    std::map<std::string, float> floats_;
};

}  // namespace vorn
