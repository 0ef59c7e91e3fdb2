#pragma once
// Group alpha for an object and its children; a group that blocks no ray
// casts makes its graphics unreachable by the pointer.
#include "vorn/core/engine.h"
#include "vorn/core/export.h"

namespace vorn {

class VORN_API CanvasGroup : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
};

}  // namespace vorn
