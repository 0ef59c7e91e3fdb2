/*
 * Finds the enabled cameras of the scene and converts points between world, viewport and screen
 * space. The conversions rest on the pixel rectangle within the target and on the view and
 * projection matrices, which are computed anew from the current fields on every call.
 */
#include "vorn/gfx/camera.h"

#include <algorithm>
#include <cmath>

#include "vorn/gfx/render_device.h"

namespace vorn {
namespace {

// An inactive object ends the walk for its whole subtree. Parents come before their children.
void CollectCameras(Transform* t, std::vector<Camera*>& out) {
    GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return;
    for (Camera* c : go->GetComponents<Camera>())
        if (c->enabled()) out.push_back(c);
    for (Transform* child : t->children()) CollectCameras(child, out);
}

}  // namespace

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    Engine* e = Engine::CurrentOrNull();
    if (!e) return out;
    for (GameObject* root : e->RootObjects()) CollectCameras(root->transform(), out);
    // The sort is stable, so cameras of equal depth keep their hierarchy order.
    std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    return out;
}

Camera* Camera::main() {
    auto all = allCameras();
    for (Camera* c : all)
        if (c->gameObject()->name() == "Main Camera") return c;
    // With no camera of that name, the one of lowest depth stands in.
    return all.empty() ? nullptr : all.front();
}

int Camera::targetWidth() const {
    if (targetTexture) return targetTexture->width();
    return engine().app().screenWidth;
}

int Camera::targetHeight() const {
    if (targetTexture) return targetTexture->height();
    return engine().app().screenHeight;
}

Rect Camera::pixelRect() const {
    float w = static_cast<float>(targetWidth()), h = static_cast<float>(targetHeight());
    // The edges are clamped, not the size: x = -0.5 with width 1 gives edges 0 and 0.5, so 400
    // pixels of an 800 pixel target.
    float x0 = std::clamp(rect.x, 0.0f, 1.0f), y0 = std::clamp(rect.y, 0.0f, 1.0f);
    float x1 = std::clamp(rect.x + rect.width, 0.0f, 1.0f), y1 = std::clamp(rect.y + rect.height, 0.0f, 1.0f);
    return {std::round(x0 * w), std::round(y0 * h), std::round((x1 - x0) * w), std::round((y1 - y0) * h)};
}

float Camera::aspect() const {
    Rect p = pixelRect();
    return p.height > 0 ? p.width / p.height : 1.0f;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    // Camera space looks down -z (OpenGL); the camera object looks along its +z.
    Matrix4x4 world = Matrix4x4::TRS(transform()->position(), transform()->rotation(), Vector3::One());
    // The world matrix has unit scale, so scaling the camera object does not stretch the view. A
    // point 5 units ahead gets z = -5.
    return Matrix4x4::Scale({1, 1, -1}) * world.Inverse();
}

Matrix4x4 Camera::projectionMatrix() const {
    float a = aspect();
    if (orthographic)
        return Matrix4x4::Ortho(-orthographicSize * a, orthographicSize * a, -orthographicSize, orthographicSize,
                                nearClipPlane, farClipPlane);
    return Matrix4x4::Perspective(fieldOfView, a, nearClipPlane, farClipPlane);
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    Vector3 view = worldToCameraMatrix().MultiplyPoint3x4(world);
    Vector3 ndc = projectionMatrix().MultiplyPoint(view);
    // The z returned is the distance ahead of the camera, negative for points behind it.
    return {(ndc.x + 1) * 0.5f, (ndc.y + 1) * 0.5f, -view.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    Vector3 vp = WorldToViewportPoint(world);
    Rect p = pixelRect();
    return {p.x + vp.x * p.width, p.y + vp.y * p.height, vp.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
    Rect p = pixelRect();
    // A viewport without size maps to its centre instead of dividing by zero.
    float nx = p.width > 0 ? (screen.x - p.x) / p.width * 2 - 1 : 0;
    float ny = p.height > 0 ? (screen.y - p.y) / p.height * 2 - 1 : 0;
    Matrix4x4 toWorld = worldToCameraMatrix().Inverse();
    Vector3 view;
    if (orthographic) {
        view = {nx * orthographicSize * aspect(), ny * orthographicSize, -screen.z};
    } else {
        // Half the view height at distance 1; a 90 degree field gives 1, hence 10 at distance 10.
        float t = std::tan(fieldOfView * kDeg2Rad * 0.5f);
        view = {nx * t * aspect() * screen.z, ny * t * screen.z, -screen.z};
    }
    return toWorld.MultiplyPoint3x4(view);
}

// Takes two points one unit apart in depth under the same pixel. This serves both projections:
// orthographic rays come out parallel.
Ray Camera::ScreenPointToRay(Vector3 screen) const {
    Vector3 a = ScreenToWorldPoint({screen.x, screen.y, nearClipPlane});
    Vector3 b = ScreenToWorldPoint({screen.x, screen.y, nearClipPlane + 1});
    Vector3 d = b - a;
    float m = d.Magnitude();
    return {a, m > 0 ? d * (1.0f / m) : Vector3{0, 0, 1}};
}

}  // namespace vorn
