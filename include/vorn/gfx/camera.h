#pragma once
// A camera draws the objects whose layer is in its culling mask, in depth
// order with the other cameras, into its viewport rectangle of the screen (or
// of its target texture). Screen points are pixels from the bottom-left of
// the screen; z of a screen point is the distance in front of the camera.
// The camera looks along its local +z axis, with +y up.
#include <memory>

#include "vorn/core/engine.h"
#include "vorn/core/export.h"
#include "vorn/core/math.h"
#include "vorn/gfx/matrix.h"
#include "vorn/gfx/render_texture.h"

namespace vorn {

enum class CameraClearFlags { SolidColor = 0, Depth = 1, Nothing = 2 };

class VORN_API Camera : public Component {
public:
    bool orthographic = true;
    float orthographicSize = 5;  // half the view height in world units
    float fieldOfView = 60;      // vertical, degrees
    float nearClipPlane = 0.3f, farClipPlane = 1000;
    CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 1};
    uint32_t cullingMask = 0xFFFFFFFFu;            // bit n: objects of layer n
    float depth = 0;                               // lower draws first
    Rect rect{0, 0, 1, 1};                         // viewport, fractions of the target
    std::shared_ptr<RenderTexture> targetTexture;  // null: the screen

    // The camera on an object named "Main Camera" if one is active, else the
    // active camera of lowest depth; null without any.
    static Camera* main();
    // Active, enabled cameras in drawing order.
    static std::vector<Camera*> allCameras();

    // Size of what the camera draws into (the screen or the target), in pixels.
    int targetWidth() const;
    int targetHeight() const;
    // The viewport in pixels of the target.
    Rect pixelRect() const;
    float aspect() const;

    Matrix4x4 worldToCameraMatrix() const;  // view (OpenGL convention: looking down -z)
    Matrix4x4 projectionMatrix() const;

    Vector3 WorldToScreenPoint(Vector3 world) const;
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    Vector3 WorldToViewportPoint(Vector3 world) const;
    // A ray from the near plane through a screen point (unit direction).
    Ray ScreenPointToRay(Vector3 screen) const;
};

}  // namespace vorn
