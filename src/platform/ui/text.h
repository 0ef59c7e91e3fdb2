#pragma once
// UI text: the string shown and its font size. Rich-text tags such as
// <color=#0076FF>…</color> stay in the text and are rendered as styling.
#include <string>

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/ui/graphic.h"

namespace vorn {

class Text : public Graphic {
public:
    std::string text;
    int fontSize = 14;
    bool supportRichText = true;
};

}  // namespace vorn
