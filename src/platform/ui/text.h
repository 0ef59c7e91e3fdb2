#pragma once
// UI text: the string shown and its font size (rich-text tags stay in the text).
#include <string>

#include "platform/core/engine.h"
#include "platform/core/math.h"

namespace vorn {

class Text : public Component {
public:
    std::string text;
    int fontSize = 14;
    Color color = Color::White();
};

}  // namespace vorn
