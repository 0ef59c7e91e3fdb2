#pragma once
// Draws a sprite in the scene (not on a canvas).
#include <memory>

#include "vorn/core/export.h"
#include "vorn/core/engine.h"
#include "vorn/core/math.h"
#include "vorn/gfx/material.h"
#include "vorn/gfx/sprite.h"

namespace vorn {

class VORN_API SpriteRenderer : public Component {
public:
    Ref<Sprite> sprite;
    Color color = Color::White();
    std::shared_ptr<Material> sharedMaterial;
    int sortingOrder = 0;
};

}  // namespace vorn
