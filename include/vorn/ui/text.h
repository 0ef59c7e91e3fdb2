#pragma once
// UI text: the string shown and its font size. Rich-text tags such as
// <color=#0076FF>…</color> stay in the text and are rendered as styling.
#include <string>

#include "vorn/core/export.h"
#include "vorn/core/engine.h"
#include "vorn/core/math.h"
#include "vorn/ui/graphic.h"

namespace vorn {

class VORN_API Text : public Graphic {
public:
    std::string text;
    int fontSize = 14;
    bool supportRichText = true;
};

}  // namespace vorn
