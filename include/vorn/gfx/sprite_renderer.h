#pragma once
// Draws a sprite in the scene (not on a canvas): a quad of the sprite's
// rectangle over its pixels per unit, around its pivot, tinted by `color`,
// mirrored by the flips, in its sorting layer and order.
#include <memory>

#include "vorn/core/engine.h"
#include "vorn/core/math.h"
#include "vorn/gfx/material.h"
#include "vorn/gfx/mesh.h"
#include "vorn/gfx/sprite.h"

namespace vorn {

class VORN_API SpriteRenderer : public Renderer {
public:
    Ref<Sprite> sprite;
    Color color = Color::White();
    bool flipX = false, flipY = false;
};

}  // namespace vorn
