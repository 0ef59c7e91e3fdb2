#pragma once
// Base of the drawn UI components: a colour and whether the pointer can hit it.
#include "platform/core/engine.h"
#include "platform/core/math.h"

namespace vorn {

class Graphic : public Component {
public:
    Color color = Color::White();
    bool raycastTarget = true;
};

}  // namespace vorn
