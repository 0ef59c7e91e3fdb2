/*
 * Provides the small number types that carry positions, rotations, colours and boxes through the
 * engine. They are copied by value and own no memory, and their arithmetic returns a new value and
 * leaves the operands alone. Where == is offered it compares member by member without tolerance,
 * so results reached by different roundings can differ.
 */
#pragma once
// Small value types shared by the engine layer: vectors, quaternions, colours, rectangles.
#include <cmath>
#include <cstdint>

#include "vorn/core/export.h"

namespace vorn {

// Multiply degrees by this to get radians: 90 gives about 1.5708.
constexpr float kDeg2Rad = 3.14159265358979323846f / 180.0f;
constexpr float kRad2Deg = 180.0f / 3.14159265358979323846f;

struct VORN_API Vector2 {
    float x = 0, y = 0;
    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vector2&) const = default;
    float Magnitude() const { return std::sqrt(x * x + y * y); }
};

struct VORN_API Vector3 {
    float x = 0, y = 0, z = 0;
    constexpr Vector3() = default;
    // z may be left out, so {3, 4} lies in the plane z = 0.
    constexpr Vector3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    // Multiplies axis by axis: (1, 2, 3) scaled by (2, 2, 0) gives (2, 4, 0).
    constexpr Vector3 Scale(Vector3 o) const { return {x * o.x, y * o.y, z * o.z}; }
    constexpr bool operator==(const Vector3&) const = default;
    float Magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    static constexpr Vector3 Zero() { return {0, 0, 0}; }
    static constexpr Vector3 One() { return {1, 1, 1}; }
};

struct VORN_API Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr bool operator==(const Vector4&) const = default;
};

struct VORN_API Quaternion {
    // w starts at 1, so a default quaternion is the identity and not all zeros.
    float x = 0, y = 0, z = 0, w = 1;
    static constexpr Quaternion Identity() { return {0, 0, 0, 1}; }
    // Rotation by Euler angles in degrees, applied z, then x, then y.
    static Quaternion Euler(Vector3 deg);
    Vector3 EulerAngles() const;
    Quaternion operator*(const Quaternion& o) const;
    Vector3 operator*(Vector3 v) const;
    // Negating x, y and z gives the inverse only at length one; no division by the squared length
    // is done.
    Quaternion Inverse() const { return {-x, -y, -z, w}; }
};

struct VORN_API Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

// A colour of four 8-bit channels, as meshes store vertex colours.
struct VORN_API Color32 {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr bool operator==(const Color32&) const = default;
    // Clamped to 0..1, times 255, rounded to nearest.
    static Color32 From(Color c);
    // Dividing by 255 and not 256 makes a full channel exactly 1.
    Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
};

// An axis-aligned box: centre and half extents.
struct VORN_API Bounds {
    Vector3 center{};
    Vector3 extents{};
    constexpr bool operator==(const Bounds&) const = default;
    constexpr Vector3 size() const { return extents * 2.0f; }
    // With centre (1, 0, 0) and extents (2, 1, 1), min is (-1, -1, -1) and max is (3, 1, 1). A
    // negative extent would put min above max.
    constexpr Vector3 min() const { return center - extents; }
    constexpr Vector3 max() const { return center + extents; }
};

struct VORN_API Rect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr bool operator==(const Rect&) const = default;
    // The left and lower-value edges count as inside, the far ones do not: a 10 by 10 box at the
    // origin holds (0, 0) but not (10, 5). A width or height of zero or less holds nothing.
    constexpr bool Contains(Vector2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
};

// A half-line: a point and a direction (of length one when made by the engine).
struct VORN_API Ray {
    Vector3 origin;
    Vector3 direction{0, 0, 1};
    // Distance counts in lengths of direction, so it is a true distance only at length one;
    // negative values lie behind the origin.
    constexpr Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace vorn
