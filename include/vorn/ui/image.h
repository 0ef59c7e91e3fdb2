#pragma once
// UI images: a sprite with a colour and a fill amount, and a raw texture image.
#include <memory>

#include "vorn/core/export.h"
#include "vorn/core/engine.h"
#include "vorn/core/math.h"
#include "vorn/gfx/sprite.h"
#include "vorn/ui/graphic.h"

namespace vorn {

class VORN_API Image : public Graphic {
public:
    Ref<Sprite> sprite;
    float fillAmount = 1.0f;  // 0..1 of the image shown
};

// Shows a whole texture (any engine object that is one), with a UV rectangle.
class VORN_API RawImage : public Graphic {
public:
    Ref<Object> texture;
    Rect uvRect{0, 0, 1, 1};
};

}  // namespace vorn
