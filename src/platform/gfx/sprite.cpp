/*
 * Creates sprites only from a live texture and a region that fits inside it, returning null
 * otherwise.
 */
#include "vorn/gfx/sprite.h"

namespace vorn {

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot,
                                       float pixelsPerUnit, uint32_t extrude, SpriteMeshType meshType) {
    // On a 64-pixel-wide texture, x = 32 with width 32 fits, but width 33 doesn't. Empty regions
    // are accepted.
    if (!texture || !texture->IsAlive()) return nullptr;
    // Every comparison is written so that NaN fails it.
    if (!(rect.x >= 0 && rect.y >= 0 && rect.width >= 0 && rect.height >= 0 &&
          rect.x + rect.width <= static_cast<float>(texture->width()) &&
          rect.y + rect.height <= static_cast<float>(texture->height())))
        return nullptr;
    // Drawing divides by this value, so it must be positive.
    if (!(pixelsPerUnit > 0)) return nullptr;
    auto s = std::make_shared<Sprite>();
    s->texture_ = std::move(texture);
    s->rect_ = rect;
    s->pivot_ = pivot;
    s->pixelsPerUnit_ = pixelsPerUnit;
    s->extrude_ = extrude;
    s->meshType_ = meshType;
    return s;
}

}  // namespace vorn
