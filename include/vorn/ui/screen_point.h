#pragma once
// Screen points on UI planes: the conversion that drag handling uses to put a
// finger on the plane of a UI rectangle.
#include "vorn/core/export.h"
#include "vorn/core/math.h"
#include "vorn/core/object.h"

namespace vorn {

class Camera;
class RectTransform;

// The scene's main camera, or empty when there is none.
VORN_API Ref<Camera> MainCamera();

// The world point where the ray through screen point `screen` meets the plane
// of `rect`. Without a camera the canvas is a screen overlay: screen pixels are
// world units and the ray runs along z. False (and `world` unchanged) when the
// ray is parallel to the plane.
VORN_API bool ScreenPointToWorldPointInRectangle(const RectTransform* rect, Vector2 screen, const Camera* camera,
                                                 Vector3& world);

}  // namespace vorn
