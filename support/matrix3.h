// 3x3 rotation matrices built from the trigonometric tables (angles in degrees).
//
// Row-major: element (r, c) is m[3 * r + c]. Vectors are columns: Transform computes m * v.
// Nothing renormalises a matrix; many compositions slowly drift, as in the game's tools.
#pragma once

#include "support/vec3.h"

struct Matrix3 {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    float& at(int r, int c) { return m[3 * r + c]; }
    float at(int r, int c) const { return m[3 * r + c]; }
    friend bool operator==(const Matrix3&, const Matrix3&) = default;
};

void SetIdentity(Matrix3& m);
void SetRotationX(Matrix3& m, float degrees);
void SetRotationY(Matrix3& m, float degrees);
void SetRotationZ(Matrix3& m, float degrees);

// Composes the axis rotation R into m: m = R * m when `before`, else m = m * R.
Matrix3& RotateX(Matrix3& m, float degrees, bool before);
Matrix3& RotateY(Matrix3& m, float degrees, bool before);
Matrix3& RotateZ(Matrix3& m, float degrees, bool before);

// v = m * v; all three inputs are read before anything is written.
void Transform(const Matrix3& m, Vec3& v);
// Multiplies all nine elements by s.
void Scale(Matrix3& m, float s);

// The product a * b, each element the plain sum of three products in the order k = 0, 1, 2.
Matrix3 MatrixMultiply(const Matrix3& a, const Matrix3& b);
