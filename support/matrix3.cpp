/*
 * Builds single-axis rotations from table sines and cosines and multiplies them into a caller's
 * matrix. Each Rotate call makes a fresh rotation, and Compose puts it on the left or right of the
 * product. Transform then applies the accumulated result to a vector.
 */
#include "support/matrix3.h"

#include "support/trig_tables.h"

static void SetRows(Matrix3& m, float a, float b, float c, float d, float e, float f, float g,
                    float h, float i) {
    m.m[0] = a, m.m[1] = b, m.m[2] = c;
    m.m[3] = d, m.m[4] = e, m.m[5] = f;
    m.m[6] = g, m.m[7] = h, m.m[8] = i;
}

static Matrix3& Compose(Matrix3& m, const Matrix3& r, bool before) {
    m = before ? MatrixMultiply(r, m) : MatrixMultiply(m, r);
    return m;
}

void SetIdentity(Matrix3& m) {
    SetRows(m, 1, 0, 0, 0, 1, 0, 0, 0, 1);
}

void SetRotationX(Matrix3& m, float degrees) {
    float s, c;
    TableSinCos(degrees, s, c);
    // The sign of s sets the direction: at 90 degrees Transform takes (0, 1, 0) to about (0, 0,
    // -1).
    SetRows(m, 1, 0, 0, 0, c, s, 0, -s, c);
}

void SetRotationY(Matrix3& m, float degrees) {
    float s, c;
    TableSinCos(degrees, s, c);
    SetRows(m, c, 0, -s, 0, 1, 0, s, 0, c);
}

void SetRotationZ(Matrix3& m, float degrees) {
    float s, c;
    TableSinCos(degrees, s, c);
    SetRows(m, c, s, 0, -s, c, 0, 0, 0, 1);
}

// The product is built in t and returned by value, so Compose can assign it to the same m it
// passed as an operand.
Matrix3 MatrixMultiply(const Matrix3& a, const Matrix3& b) {
    // Each element is summed from 0 in k order, as a loop over r, c, k would, so the rounding
    // (and the sign of a zero) stays the same; spelt out, it keeps everything in registers.
    Matrix3 t;
    for (int r = 0; r < 3; ++r) {
        const float a0 = a.m[3 * r], a1 = a.m[3 * r + 1], a2 = a.m[3 * r + 2];
        for (int c = 0; c < 3; ++c)
            t.m[3 * r + c] = ((0.0f + a0 * b.m[c]) + a1 * b.m[3 + c]) + a2 * b.m[6 + c];
    }
    return t;
}

// A positive angle below 1/64 degree reads table entry 0 and leaves m unturned; -0.01 reads entry
// 23039 and turns by -1/64.
Matrix3& RotateX(Matrix3& m, float degrees, bool before) {
    Matrix3 r;
    SetRotationX(r, degrees);
    return Compose(m, r, before);
}

Matrix3& RotateY(Matrix3& m, float degrees, bool before) {
    Matrix3 r;
    SetRotationY(r, degrees);
    return Compose(m, r, before);
}

Matrix3& RotateZ(Matrix3& m, float degrees, bool before) {
    Matrix3 r;
    SetRotationZ(r, degrees);
    return Compose(m, r, before);
}

void Transform(const Matrix3& m, Vec3& v) {
    const float x = v.x, y = v.y, z = v.z;
    v.x = m.m[0] * x + m.m[1] * y + m.m[2] * z;
    v.y = m.m[3] * x + m.m[4] * y + m.m[5] * z;
    v.z = m.m[6] * x + m.m[7] * y + m.m[8] * z;
}

void Scale(Matrix3& m, float s) {
    for (float& e : m.m)
        e *= s;
}
