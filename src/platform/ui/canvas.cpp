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

int Canvas::EffectiveSortingOrder() const {
    if (overrideSorting || isRootCanvas()) return sortingOrder;
    Canvas* parent = Of(transform()->parent());
    return parent ? parent->EffectiveSortingOrder() : sortingOrder;
}

}  // namespace vorn
