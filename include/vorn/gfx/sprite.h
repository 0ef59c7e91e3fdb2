#pragma once
// A sprite: a named rectangle of a texture with a pivot, a pixel density, an
// extrusion and a mesh type.
#include <memory>
#include <string>

#include "vorn/core/export.h"
#include "vorn/core/math.h"
#include "vorn/core/object.h"
#include "vorn/gfx/texture.h"

namespace vorn {

enum class SpriteMeshType { FullRect = 0, Tight = 1 };

class VORN_API Sprite : public Object {
public:
    Sprite() = default;
    explicit Sprite(std::string name) : name(std::move(name)) {}
    std::string name;

    // A sprite over `rect` (pixels, from the bottom-left) of `texture`; pivot is
    // relative to the rectangle (0.5, 0.5 is its centre). Null without a texture
    // or when the rectangle does not lie inside the texture.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot,
                                          float pixelsPerUnit = 100, uint32_t extrude = 0,
                                          SpriteMeshType meshType = SpriteMeshType::Tight);

    Texture2D* texture() const { return texture_ && texture_->IsAlive() ? texture_.get() : nullptr; }
    const std::shared_ptr<Texture2D>& sharedTexture() const { return texture_; }
    const Rect& rect() const { return rect_; }
    const Vector2& pivot() const { return pivot_; }
    float pixelsPerUnit() const { return pixelsPerUnit_; }
    uint32_t extrude() const { return extrude_; }
    SpriteMeshType meshType() const { return meshType_; }
    // Pixels kept unscaled at each edge when a UI image draws the sprite sliced:
    // x left, y bottom, z right, w top.
    const Vector4& border() const { return border_; }
    void SetBorder(Vector4 border) { border_ = border; }

private:
    std::shared_ptr<Texture2D> texture_;
    Rect rect_;
    Vector2 pivot_{0.5f, 0.5f};
    float pixelsPerUnit_ = 100;
    uint32_t extrude_ = 0;
    SpriteMeshType meshType_ = SpriteMeshType::Tight;
    Vector4 border_;
};

}  // namespace vorn
