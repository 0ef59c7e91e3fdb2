/*
 * Converts between quaternions and Euler angles in degrees, multiplies quaternions, and rotates
 * vectors by them.
 */
#include "vorn/core/math.h"

namespace vorn {

Quaternion Quaternion::Euler(Vector3 deg) {
    float cx = std::cos(deg.x * kDeg2Rad * 0.5f), sx = std::sin(deg.x * kDeg2Rad * 0.5f);
    float cy = std::cos(deg.y * kDeg2Rad * 0.5f), sy = std::sin(deg.y * kDeg2Rad * 0.5f);
    float cz = std::cos(deg.z * kDeg2Rad * 0.5f), sz = std::sin(deg.z * kDeg2Rad * 0.5f);
    Quaternion qx{sx, 0, 0, cx}, qy{0, sy, 0, cy}, qz{0, 0, sz, cz};
    // On a vector the rightmost factor acts first: the turn about z, then x, then y. EulerAngles
    // depends on this order.
    return qy * qx * qz;
}

Vector3 Quaternion::EulerAngles() const {
    // Inverse of Euler() for the y-x-z order.
    float sinx = 2.0f * (w * x - y * z);
    // Rounding can push sinx slightly past 1, where asin would give NaN, so the pitch is pinned to
    // 90 or -90.
    float ex = std::fabs(sinx) >= 1.0f ? std::copysign(90.0f, sinx) : std::asin(sinx) * kRad2Deg;
    float ey = std::atan2(2.0f * (w * y + x * z), 1.0f - 2.0f * (x * x + y * y)) * kRad2Deg;
    float ez = std::atan2(2.0f * (w * z + x * y), 1.0f - 2.0f * (x * x + z * z)) * kRad2Deg;
    // Negative angles move up by a full turn: -90 becomes 270.
    auto wrap = [](float a) { return a < 0 ? a + 360.0f : a; };
    return {wrap(ex), wrap(ey), wrap(ez)};
}

Quaternion Quaternion::operator*(const Quaternion& o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

// Treats v as a quaternion with w = 0 and computes q * v * inverse(q).
Vector3 Quaternion::operator*(Vector3 v) const {
    Quaternion p{v.x, v.y, v.z, 0};
    Quaternion r = (*this) * p * Inverse();
    return {r.x, r.y, r.z};
}

}  // namespace vorn
