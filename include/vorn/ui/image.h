#pragma once
// UI images: a sprite drawn simple (stretched over the rectangle), sliced (its
// border kept at pixel size, the centre stretched), tiled (repeated at its
// pixel size) or filled (a part of it by `fillAmount`, horizontally,
// vertically or radially); and a raw texture image with a UV rectangle.
#include <memory>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/core/math.h"
#include "vorn/gfx/sprite.h"
#include "vorn/ui/graphic.h"

namespace vorn {

class VORN_API Image : public Graphic {
public:
    enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
    // Origins: horizontal 0 left, 1 right; vertical 0 bottom, 1 top; radial
    // 0 bottom, 1 left (90: bottom-left), 2 top, 3 right.
    Ref<Sprite> sprite;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    bool fillClockwise = true;
    float fillAmount = 1.0f;  // 0..1 of the image shown
    bool preserveAspect = false;
    bool fillCenter = true;  // sliced: draw the centre

    Texture* mainTexture() const override;
    void OnPopulateMesh(VertexHelper& vh) override;
};

// Shows a whole texture (any engine object that is one), with a UV rectangle.
class VORN_API RawImage : public Graphic {
public:
    Ref<Object> texture;
    Rect uvRect{0, 0, 1, 1};

    Texture* mainTexture() const override;
    void OnPopulateMesh(VertexHelper& vh) override;
};

}  // namespace vorn
