#pragma once
// Base of the drawn UI components: a colour and whether the pointer can hit it.
#include "vorn/core/export.h"
#include "vorn/core/engine.h"
#include "vorn/core/math.h"

namespace vorn {

class VORN_API Graphic : public Component {
public:
    Color color = Color::White();
    bool raycastTarget = true;
};

}  // namespace vorn
