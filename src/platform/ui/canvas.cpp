/*
 * Finds canvases by walking up the transform parents, and from them derives the sorting order of
 * nested canvases and the scale factor for a screen size.
 */
#include "vorn/ui/canvas.h"

namespace vorn {

Canvas* Canvas::Of(const Transform* t) {
    for (; t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>()) return c;
    return nullptr;
}

Canvas* Canvas::rootCanvas() const {
    Canvas* root = const_cast<Canvas*>(this);
    for (Transform* t = transform()->parent(); t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>()) root = c;
    return root;
}

// A nested canvas without an override takes its order from the nearest canvas above, which may in
// turn ask its own parent.
int Canvas::EffectiveSortingOrder() const {
    if (overrideSorting || isRootCanvas()) return sortingOrder;
    Canvas* parent = Of(transform()->parent());
    return parent ? parent->EffectiveSortingOrder() : sortingOrder;
}

}  // namespace vorn

#include <cmath>

namespace vorn {

float CanvasScaler::FactorFor(float w, float h) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
    if (!(referenceResolution.x > 0 && referenceResolution.y > 0 && w > 0 && h > 0)) return 1;
    // Between the width and height ratios, on a log scale (so 2x and 0.5x balance).
    float lw = std::log2(w / referenceResolution.x), lh = std::log2(h / referenceResolution.y);
    float m = matchWidthOrHeight < 0 ? 0 : matchWidthOrHeight > 1 ? 1 : matchWidthOrHeight;
    // Width ratio 2 and height ratio 8 matched at 0.5 give logs 1 and 3, their midpoint 2, and so
    // a factor of 4.
    return std::exp2(lw + (lh - lw) * m);
}

}  // namespace vorn
