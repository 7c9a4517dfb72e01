#include "support/matrix3.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/trig_tables.h"

static Matrix3 Rows(std::initializer_list<float> v) {
    Matrix3 m;
    int i = 0;
    for (float f : v)
        m.m[i++] = f;
    return m;
}

TEST(Matrix3, BuildersFollowTheirRowLayout) {
    const float c = TableCos(30.0f), s = TableSin(30.0f);
    Matrix3 m = Rows({9, 9, 9, 9, 9, 9, 9, 9, 9});
    SetRotationX(m, 30.0f);
    EXPECT_EQ(m, Rows({1, 0, 0, 0, c, s, 0, -s, c}));
    SetRotationY(m, 30.0f);
    EXPECT_EQ(m, Rows({c, 0, -s, 0, 1, 0, s, 0, c}));
    SetRotationZ(m, 30.0f);
    EXPECT_EQ(m, Rows({c, s, 0, -s, c, 0, 0, 0, 1}));
    SetIdentity(m);
    EXPECT_EQ(m, Rows({1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(Matrix3, TransformTreatsTheVectorAsAColumn) {
    const Matrix3 m = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9});
    Vec3 v{1.0f, 10.0f, 100.0f};
    Transform(m, v);  // in place: every input is read before the first output is written
    EXPECT_EQ(v, (Vec3{321.0f, 654.0f, 987.0f}));

    Matrix3 z;
    SetRotationZ(z, 90.0f);
    Vec3 x{1.0f, 0.0f, 0.0f};
    Transform(z, x);
    // cos 90 comes from the table in extended precision: tiny, not exactly zero.
    EXPECT_NEAR(x.x, 0.0f, 1e-7f);
    EXPECT_EQ(x.y, -1.0f);
    EXPECT_EQ(x.z, 0.0f);
}

TEST(Matrix3, RotateBeforeAndAfterOrderTheProduct) {
    Matrix3 a, b;
    RotateZ(a, 30.0f, true);
    RotateZ(b, 30.0f, false);
    EXPECT_EQ(a, b);  // the identity commutes with everything

    const Matrix3 m = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9});
    Matrix3 r;
    SetRotationX(r, 40.0f);
    Matrix3 before = m, after = m;
    EXPECT_EQ(&RotateX(before, 40.0f, true), &before);
    RotateX(after, 40.0f, false);
    EXPECT_EQ(before, MatrixMultiply(r, m));
    EXPECT_EQ(after, MatrixMultiply(m, r));
    EXPECT_NE(before, after);

    // A rotation about the same axis commutes, so the flag makes no difference there.
    Matrix3 z1, z2;
    SetRotationZ(z1, 10.0f);
    SetRotationZ(z2, 10.0f);
    RotateZ(z1, 25.0f, true);
    RotateZ(z2, 25.0f, false);
    EXPECT_EQ(z1, z2);

    Matrix3 y = m;
    Matrix3 ry;
    SetRotationY(ry, -75.0f);
    EXPECT_EQ(RotateY(y, -75.0f, false), MatrixMultiply(m, ry));
}

TEST(Matrix3, ProductSumsInOrder) {
    const Matrix3 a = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9});
    const Matrix3 b = Rows({9, 8, 7, 6, 5, 4, 3, 2, 1});
    EXPECT_EQ(MatrixMultiply(a, b), Rows({30, 24, 18, 84, 69, 54, 138, 114, 90}));
    // Each sum starts at +0, so products that are all -0 still give +0.
    const Matrix3 negative =
        MatrixMultiply(Rows({-1, -1, -1, 0, 0, 0, 0, 0, 0}), Rows({0, 0, 0, 0, 0, 0, 0, 0, 0}));
    for (float e : negative.m)
        EXPECT_FALSE(std::signbit(e));
}

TEST(Matrix3, ScaleMultipliesEveryElement) {
    Matrix3 m = Rows({1, -2, 3, 4, 5, 6, 7, 8, 0.5f});
    Scale(m, 2.0f);
    EXPECT_EQ(m, Rows({2, -4, 6, 8, 10, 12, 14, 16, 1}));
}
