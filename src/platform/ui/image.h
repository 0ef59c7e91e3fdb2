#pragma once
// UI image: a sprite with a colour and a fill amount.
#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/gfx/sprite.h"

namespace vorn {

class Image : public Component {
public:
    Ref<Sprite> sprite;
    Color color = Color::White();
    float fillAmount = 1.0f;
    bool raycastTarget = true;
};

}  // namespace vorn
