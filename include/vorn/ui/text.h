#pragma once
// UI text: the string shown, its font (null: the default font) and size,
// alignment inside the rectangle, wrapping and colour. Rich-text tags
// (<color=#0076FF>…</color>, <b>, <i>, <size=N>) stay in the text; <color>
// colours the enclosed glyphs and the other tags are not drawn. Glyphs that
// no font has are drawn as boxes.
#include <memory>
#include <string>

#include "vorn/core/engine.h"
#include "vorn/core/math.h"
#include "vorn/gfx/font.h"
#include "vorn/ui/graphic.h"

namespace vorn {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

class VORN_API Text : public Graphic {
public:
    std::string text;
    int fontSize = 14;
    bool supportRichText = true;
    std::shared_ptr<Font> font;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    float lineSpacing = 1.0f;

    Texture* mainTexture() const override;
    void OnPopulateMesh(VertexHelper& vh) override;
    // Width and height the text needs at its font size (no wrapping), in pixels.
    Vector2 PreferredSize();
};

}  // namespace vorn
