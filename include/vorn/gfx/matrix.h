#pragma once
// A 4x4 matrix of floats, column-major (m[column * 4 + row]), acting on column
// vectors: the matrices that place objects, cameras and projections.
#include "vorn/core/export.h"
#include "vorn/core/math.h"

namespace vorn {

class Transform;

struct VORN_API Matrix4x4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4x4 Identity() { return {}; }
    static Matrix4x4 Translate(Vector3 t);
    static Matrix4x4 Scale(Vector3 s);
    static Matrix4x4 Rotate(Quaternion q);
    static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);
    // OpenGL clip space (-1..1 on every axis).
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    // Vertical field of view in degrees.
    static Matrix4x4 Perspective(float fovDegrees, float aspect, float zNear, float zFar);

    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }
    Matrix4x4 operator*(const Matrix4x4& o) const;
    // Point with the perspective divide.
    Vector3 MultiplyPoint(Vector3 p) const;
    // Point of an affine matrix (no divide).
    Vector3 MultiplyPoint3x4(Vector3 p) const;
    Vector3 MultiplyVector(Vector3 v) const;
    Vector4 operator*(Vector4 v) const;
    // The inverse; the identity for a singular matrix.
    Matrix4x4 Inverse() const;
};

// Local-to-world matrix of a transform (its parents' placements included).
VORN_API Matrix4x4 LocalToWorldMatrix(const Transform* t);

}  // namespace vorn
