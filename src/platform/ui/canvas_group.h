#pragma once
// Group alpha for an object and its children.
#include "platform/core/engine.h"

namespace vorn {

class CanvasGroup : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
};

}  // namespace vorn
