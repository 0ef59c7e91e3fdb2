#pragma once
// Draws a sprite in the scene (not on a canvas).
#include <memory>

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/gfx/material.h"
#include "platform/gfx/sprite.h"

namespace vorn {

class SpriteRenderer : public Component {
public:
    Ref<Sprite> sprite;
    Color color = Color::White();
    std::shared_ptr<Material> sharedMaterial;
    int sortingOrder = 0;
};

}  // namespace vorn
