/*
 * Gives the main camera as a Ref and turns a screen point into a world point on a rectangle's
 * plane. The point becomes a ray, cast by the camera or straight along +z without one, and the ray
 * is cut with the plane. The rectangle's edges are not tested.
 */
#include "vorn/ui/screen_point.h"

#include <cmath>

#include "vorn/core/transform.h"
#include "vorn/gfx/camera.h"

namespace vorn {

Ref<Camera> MainCamera() { return Ref<Camera>(Camera::main()); }

bool ScreenPointToWorldPointInRectangle(const RectTransform* rect, Vector2 screen, const Camera* camera,
                                        Vector3& world) {
    if (!rect) return false;
    Vector3 origin{screen.x, screen.y, 0};
    Vector3 dir{0, 0, 1};
    if (camera) {
        Ray ray = camera->ScreenPointToRay({screen.x, screen.y, 0});
        origin = ray.origin;
        dir = ray.direction;
    }
    Vector3 p = rect->position();
    Vector3 n = rect->rotation() * Vector3{0, 0, 1};
    float denom = n.x * dir.x + n.y * dir.y + n.z * dir.z;
    // A ray nearly parallel to the plane has no usable crossing; world stays unwritten.
    if (std::fabs(denom) < 1e-6f) return false;
    Vector3 d = p - origin;
    float t = (n.x * d.x + n.y * d.y + n.z * d.z) / denom;
    world = origin + dir * t;
    return true;
}

}  // namespace vorn
