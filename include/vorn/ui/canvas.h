#pragma once
// Canvases order what is drawn and hit: sorting layer and order; a nested
// canvas takes its own order only with overrideSorting. The UI ray caster on a
// canvas makes its graphics reachable by the pointer.
#include <string>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/core/math.h"

namespace vorn {

class Camera;

// Screen-space overlay canvases are drawn over everything, in pixels of the
// screen (the renderer places a root one over the whole screen); camera
// canvases the same way after their camera's scene; world-space canvases in
// the scene, through the cameras.
enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class VORN_API Canvas : public Component {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    Ref<Camera> worldCamera;  // ScreenSpaceCamera: the camera (none: drawn as an overlay)
    float scaleFactor = 1;    // set by a CanvasScaler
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

// Scales a root screen-space canvas: a constant factor, or with the screen
// size against a reference resolution (matching width, height or between).
class VORN_API CanvasScaler : public Component {
public:
    enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    float scaleFactor = 1;
    Vector2 referenceResolution{800, 600};
    float matchWidthOrHeight = 0;  // 0 width, 1 height
    // The factor for a screen of this size.
    float FactorFor(float screenWidth, float screenHeight) const;
};

// Clips the graphics below it to its rectangle (axis-aligned on screen).
class VORN_API RectMask2D : public Component {};

class VORN_API GraphicRaycaster : public Component {
public:
    bool ignoreReversedGraphics = true;
};

}  // namespace vorn
