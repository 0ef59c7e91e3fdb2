#pragma once
// Canvases order what is drawn and hit: sorting layer and order; a nested
// canvas takes its own order only with overrideSorting. The UI ray caster on a
// canvas makes its graphics reachable by the pointer.
#include <string>

#include "vorn/core/export.h"
#include "vorn/core/engine.h"

namespace vorn {

class VORN_API Canvas : public Component {
public:
    std::string sortingLayerName = "Default";
    int sortingOrder = 0;
    bool overrideSorting = false;

    // The outermost canvas above (or at) this one.
    Canvas* rootCanvas() const;
    bool isRootCanvas() const { return rootCanvas() == this; }
    // The order that counts for drawing and hits: own when root or overriding, else the parent canvas's.
    int EffectiveSortingOrder() const;
    // The nearest canvas at or above `t`.
    static Canvas* Of(const Transform* t);
};

class VORN_API GraphicRaycaster : public Component {
public:
    bool ignoreReversedGraphics = true;
};

}  // namespace vorn
