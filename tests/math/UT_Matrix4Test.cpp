#include "math/UT_Matrix4.h"

#include "tests/math/MatrixGolden.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Quaternion.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>

namespace {

const float kPi = 3.14159265358979f;

UT_Matrix4 fromValues(const double *v)
{
    UT_Matrix4 m;
    for (int i = 0; i < 16; ++i)
        m.data()[i] = float(v[i]);
    return m;
}

UT_Matrix4 diag(float a, float b, float c, float d)
{
    return UT_Matrix4(a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d);
}

UT_Matrix4 ident()
{
    UT_Matrix4 m;
    m.identity();
    return m;
}

UT_Matrix4 sample()
{
    return UT_Matrix4(1, 2, 3, 0.5f, -1, 0.5f, 2, 0.25f, 0.25f, 4, -3, 1, 5,
                      6, 7, 2);
}

::testing::AssertionResult near4(const UT_Matrix4 &a, const UT_Matrix4 &b,
                                 double tol)
{
    return kvtest::nearMatrix<4>(a, b, tol);
}

using kvtest::nearVec;

// A binary stream holding the tag and the sixteen floats big-endian.
std::string binaryForm(const char *tag, const float *v, int count)
{
    std::string s(tag);
    for (int i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &v[i], 4);
        for (int k = 3; k >= 0; --k)
            s.push_back(char((bits >> (8 * k)) & 0xff));
    }
    return s;
}

} // namespace

// Products, cofactor determinants and the three inversions of random
// well-conditioned matrices against numpy.
TEST(UT_Matrix4Test, AlgebraAgreesWithNumpy)
{
    const auto recs = kvtest::loadMatrixGolden("M4");
    ASSERT_EQ(recs.size(), 25u);
    for (const auto &r : recs) {
        const double *v = r.v.data();
        const UT_Matrix4 a = fromValues(v), b = fromValues(v + 16);
        const UT_Matrix4 prod = fromValues(v + 32);
        const double det = v[48];
        const UT_Matrix4 inv = fromValues(v + 49);

        EXPECT_TRUE(near4(a * b, prod, 4e-6));
        UT_Matrix4 c(a);
        c *= b;
        EXPECT_TRUE(c == a * b);
        c = b;
        c.leftMult(a);
        EXPECT_TRUE(c == a * b);

        double cofDet = 0;
        for (int j = 0; j < 4; ++j)
            cofDet += a[2][j] * a.coFactor(2, j);
        EXPECT_NEAR(cofDet, det, 1e-7 * (1 + std::fabs(det)));

        UT_Matrix4 gj(a), gd(a), cf(a), out;
        EXPECT_EQ(gj.invert(), 0);
        EXPECT_TRUE(near4(gj, inv, 2e-4));
        EXPECT_EQ(gd.invertDouble(), 0);
        EXPECT_TRUE(near4(gd, inv, 2e-6));
        EXPECT_EQ(cf.cofactorInvert(), 0);
        EXPECT_TRUE(near4(cf, inv, 2e-6));
        EXPECT_EQ(a.invert(out), 0);
        EXPECT_TRUE(out == gj);
        EXPECT_EQ(a.invertDouble(out), 0);
        EXPECT_TRUE(out == gd);
        EXPECT_EQ(a.cofactorInvert(out), 0);
        EXPECT_TRUE(out == cf);
    }
}

TEST(UT_Matrix4Test, AlgebraElementWiseArithmetic)
{
    const UT_Matrix4 a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const UT_Vector4 v(10, 20, 30, 40);
    const UT_Matrix4 ones = 0.0f * a + 1.0f;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ones.data()[i], 1.0f);
    EXPECT_TRUE(a + (17.0f - a) == ones * 17.0f);
    EXPECT_TRUE((a + 1.0f) - a == ones);
    EXPECT_TRUE(a - a == ones * 0.0f);
    EXPECT_TRUE(1.0f + a == a + 1.0f);
    EXPECT_TRUE(a * 2.0f == a + a);
    EXPECT_TRUE(2.0f * a == a * 2.0f);
    const UT_Matrix4 av = a + v;
    const UT_Matrix4 va = v - a;
    const UT_Matrix4 amv = a - v;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(av[i][j], a[i][j] + v[i]);
            EXPECT_EQ(va[i][j], v[i] - a[i][j]);
            EXPECT_EQ(amv[i][j], a[i][j] - v[i]);
        }
    EXPECT_TRUE(v + a == av);
    const UT_Matrix4 q = 8.0f / a;
    EXPECT_EQ(q[0][1], 4.0f);
    EXPECT_EQ(q[1][3], 1.0f);
    EXPECT_TRUE(std::isinf((1.0f / diag(1, 1, 1, 1))[0][1]));

    // this[i][j] += k·a[i]·b[j].
    UT_Matrix4 o = ident();
    o.addOuterProduct(2, UT_Vector4(1, 2, 3, 4), UT_Vector4(1, 0, -1, 0.5f));
    EXPECT_TRUE(o == UT_Matrix4(3, 0, -2, 1, 4, 1, -4, 2, 6, 0, -5, 3, 8, 0,
                                -8, 5));

    UT_Matrix4 t;
    a.transpose(t);
    EXPECT_EQ(t[3][0], 4.0f);
    EXPECT_EQ(t[0][3], 13.0f);
    t.transpose(t);
    EXPECT_TRUE(t == a);
    EXPECT_EQ(a.coFactor(4, 0), 0.0);
    EXPECT_EQ(a.coFactor(0, -1), 0.0);
    // Expansion along any row gives the same determinant.
    const UT_Matrix4 s = sample();
    double row0 = 0, row3 = 0;
    for (int j = 0; j < 4; ++j) {
        row0 += s[0][j] * s.coFactor(0, j);
        row3 += s[3][j] * s.coFactor(3, j);
    }
    EXPECT_NEAR(row0, row3, 1e-9);
    EXPECT_NE(row0, 0.0);

    UT_Matrix4 n(a);
    n[2][2] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(n == n);
    const UT_Matrix4 copy(n);
    EXPECT_FALSE(n == copy);
    UT_Matrix4 id;
    UT_Matrix4::makeIdentity(id);
    EXPECT_TRUE(id == diag(1, 1, 1, 1));
}

TEST(UT_Matrix4Test, AlgebraAssignmentFromOtherMatrices)
{
    const UT_Matrix4 blockOf123(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0,
                                1);
    UT_Matrix4 m = sample();
    m = UT_Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_TRUE(m == blockOf123);
    m = sample();
    m = UT_DMatrix3(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_TRUE(m == blockOf123);
    const double third = 1.0 / 3.0;
    m = UT_DMatrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, third);
    EXPECT_EQ(m[3][3], float(third));
    EXPECT_EQ(m[0][3], 4.0f);
    EXPECT_EQ(m[3][0], 13.0f);
}

// Each inversion's singularity rule and the state it leaves behind.
TEST(UT_Matrix4Test, InverseSingularityRules)
{
    UT_Matrix4 m = ident();
    EXPECT_EQ(m.invert(), 0);
    EXPECT_TRUE(m == ident());

    // The pivots 1, 1, 1 are taken first, then 0.25 is at most the
    // tolerance.
    m = diag(0.25f, 1, 1, 1);
    EXPECT_EQ(m.invert(0.5f), 1);
    m = diag(0.25f, 1, 1, 1);
    EXPECT_EQ(m.invert(0), 0);
    EXPECT_TRUE(m == diag(4, 1, 1, 1));

    // The cofactor form refuses a small determinant that elimination
    // handles.
    m = diag(0.01f, 0.01f, 0.01f, 0.01f);
    EXPECT_EQ(m.cofactorInvert(), 1);
    EXPECT_TRUE(m == diag(0.01f, 0.01f, 0.01f, 0.01f));
    UT_Matrix4 out = diag(3, 3, 3, 3);
    EXPECT_EQ(m.cofactorInvert(out), 1);
    EXPECT_TRUE(out == diag(3, 3, 3, 3));
    EXPECT_EQ(m.invert(), 0);
    EXPECT_TRUE(near4(m, diag(100, 100, 100, 100), 1e-4));

    struct Case {
        const char *name;
        UT_Matrix4 m;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case singular[] = {
        {"zero row", UT_Matrix4(1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0,
                                1)},
        {"dependent rows", UT_Matrix4(1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 1,
                                      1, 1, 1)},
        {"zero", diag(0, 0, 0, 0)},
        // The pivot is above the tolerance 0, but its inverse overflows
        // floats: infinities are no inverse, and reporting them as one would
        // be a failure reported as success, so every routine says singular.
        {"denormal pivot", diag(1e-40f, 1, 1, 1)},
        // Elimination finds no pivot candidate (a non-number is never
        // larger than the best so far); the cofactor form's determinant is a
        // non-number that no bound test refuses, and its inverse would be all
        // non-numbers reported as success, so a determinant that is not a
        // number counts as singular.
        {"not a number", diag(1, nan, 1, 1)},
    };
    for (const Case &c : singular) {
        SCOPED_TRACE(c.name);
        UT_Matrix4 g(c.m), d(c.m), f(c.m);
        EXPECT_EQ(g.invert(), 1);
        EXPECT_EQ(d.invertDouble(), 1);
        EXPECT_EQ(f.cofactorInvert(), 1);
        EXPECT_EQ(std::memcmp(f.data(), c.m.data(), sizeof(float) * 16), 0);
    }

    // The double elimination has no tolerance but still reports an inverse
    // beyond the float range.
    m = diag(1e-39f, 1, 1, 1);
    EXPECT_EQ(m.invertDouble(), 1);
    m = diag(1e-30f, 1, 1, 1);
    EXPECT_EQ(m.invertDouble(), 0);
    EXPECT_TRUE(m == diag(1e30f, 1, 1, 1));
}

TEST(UT_Matrix4Test, InverseUndoesTransforms)
{
    UT_Matrix4 m = ident();
    m.translate(1, 2, 3);
    ASSERT_EQ(m.invert(), 0);
    EXPECT_TRUE(nearVec(UT_Vector3(1, 2, 3) * m, UT_Vector3(0, 0, 0), 0));

    // A full affine transform and a permutation with zero diagonal.
    UT_Matrix4 a = ident();
    a.rotate(1, 0.3f);
    a = a.scale(2, 0.5f, 3);
    a.rotate(4, -1.2f);
    a.translate(4, -5, 6);
    UT_Matrix4 inv;
    ASSERT_EQ(a.invert(inv), 0);
    const UT_Vector3 p(0.3f, -7, 2);
    EXPECT_TRUE(nearVec((p * a) * inv, p, 1e-5));
    EXPECT_TRUE(near4(a * inv, ident(), 1e-6));

    const UT_Matrix4 perm(0, 2, 0, 0, 0, 0, 0, 4, 8, 0, 0, 0, 0, 0, 1, 0);
    for (int method = 0; method < 3; ++method) {
        UT_Matrix4 pi;
        const int status = method == 0   ? perm.invert(pi)
                           : method == 1 ? perm.invertDouble(pi)
                                         : perm.cofactorInvert(pi);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(near4(perm * pi, ident(), 0));
    }
}

// Single-axis rotations: the axis codes, the right-hand rule with row
// vectors and agreement with the arbitrary-axis form and the 3x3 type.
TEST(UT_Matrix4Test, RotationAxisCodesAndSense)
{
    struct Case {
        int code;
        UT_Vector3 axis, in, out;
    };
    const Case cases[] = {
        {4, UT_Vector3(0, 0, 1), UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0)},
        {1, UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0), UT_Vector3(0, 0, 1)},
        {2, UT_Vector3(0, 1, 0), UT_Vector3(0, 0, 1), UT_Vector3(1, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const UT_Matrix4 r = UT_Matrix4::rotationMat(c.code, kPi / 2);
        EXPECT_TRUE(nearVec(c.in * r, c.out, 1e-6));
        EXPECT_EQ(r[3][3], 1.0f);
        EXPECT_EQ(r[3][0], 0.0f);
        EXPECT_EQ(r[0][3], 0.0f);
        UT_Vector3 axis(c.axis);
        for (float angle : {0.3f, -2.0f, 5.5f})
            EXPECT_TRUE(near4(UT_Matrix4::rotationMat(axis, angle, 0),
                              UT_Matrix4::rotationMat(c.code, angle), 1e-7));
    }

    UT_Vector3 axis(0, 0, 2);
    const UT_Matrix4 r = UT_Matrix4::rotationMat(axis, 0.7f, 1);
    EXPECT_TRUE(axis == UT_Vector3(0, 0, 1));
    EXPECT_TRUE(near4(r, UT_Matrix4::rotationMat(4, 0.7f), 1e-7));

    const auto recs = kvtest::loadMatrixGolden("ROT");
    ASSERT_FALSE(recs.empty());
    for (const auto &rec : recs) {
        UT_Vector3 a(float(rec.v[0]), float(rec.v[1]), float(rec.v[2]));
        const UT_Matrix4 m = UT_Matrix4::rotationMat(a, float(rec.v[3]), 1);
        UT_Matrix4 expect;
        expect = UT_Matrix3(float(rec.v[4]), float(rec.v[5]), float(rec.v[6]),
                            float(rec.v[7]), float(rec.v[8]), float(rec.v[9]),
                            float(rec.v[10]), float(rec.v[11]),
                            float(rec.v[12]));
        EXPECT_TRUE(near4(m, expect, 1e-6));
    }
}

TEST(UT_Matrix4Test, RotationPostAndPreMultiplication)
{
    const UT_Matrix4 a = sample();
    UT_Vector3 axis(2, -1, 2);
    const UT_Matrix4 rz = UT_Matrix4::rotationMat(4, 0.4f);
    const UT_Matrix4 ra = UT_Matrix4::rotationMat(axis, 1.3f, 1);

    UT_Matrix4 m(a);
    m.rotate(4, 0.4f);
    EXPECT_TRUE(near4(m, a * rz, 1e-6));
    m.rotate(4, -0.4f);
    EXPECT_TRUE(near4(m, a, 1e-5));
    m = a;
    m.prerotate(4, 0.4f);
    EXPECT_TRUE(near4(m, rz * a, 1e-6));
    m = a;
    m.rotate(axis, 1.3f, 0);
    EXPECT_TRUE(near4(m, a * ra, 1e-6));
    m = a;
    m.prerotate(axis, 1.3f, 0);
    EXPECT_TRUE(near4(m, ra * a, 1e-6));

    const UT_Matrix4 &ca = a;
    EXPECT_TRUE(near4(ca.rotate(4, 0.4f), a * rz, 1e-6));
    EXPECT_TRUE(near4(ca.prerotate(4, 0.4f), rz * a, 1e-6));
    EXPECT_TRUE(near4(ca.rotate(axis, 1.3f, 0), a * ra, 1e-6));
    EXPECT_TRUE(near4(ca.prerotate(axis, 1.3f, 0), ra * a, 1e-6));
    EXPECT_TRUE(ca == sample());

    // Post-multiplying turns the translation; pre-multiplying keeps it.
    UT_Matrix4 t = ident();
    t[3][0] = 5;
    UT_Matrix4 pre(t);
    pre.prerotate(4, kPi / 2);
    EXPECT_EQ(pre[3][0], 5.0f);
    EXPECT_EQ(pre[3][1], 0.0f);
    EXPECT_EQ(pre[3][3], 1.0f);
    t.rotate(4, kPi / 2);
    EXPECT_NEAR(t[3][0], 0, 1e-6);
    EXPECT_NEAR(t[3][1], 5, 1e-6);
    EXPECT_EQ(t[3][3], 1.0f);
}

TEST(UT_Matrix4Test, BuildersTranslateScaleStretch)
{
    const UT_Matrix4 a = sample();
    // this·T adds [i][3]·t to the first three columns of every row.
    const UT_Matrix4 t = a.translate(1, -2, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(t[i][0], float(a[i][0] + a[i][3] * 1.0));
        EXPECT_EQ(t[i][1], float(a[i][1] + a[i][3] * -2.0));
        EXPECT_EQ(t[i][2], float(a[i][2] + a[i][3] * 4.0));
        EXPECT_EQ(t[i][3], a[i][3]);
    }
    UT_Matrix4 tm(a);
    tm.translate(1, -2, 4);
    EXPECT_TRUE(tm == t);
    UT_Matrix4 tr = diag(1, 1, 1, 1);
    tr[3][3] = 1;
    tr.translate(1, -2, 4);
    EXPECT_TRUE(tr == UT_Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, -2, 4,
                                 1));
    // Pre-translation moves first, then applies the matrix.
    UT_Matrix4 aff = UT_Matrix4::rotationMat(4, kPi / 2);
    aff.translate(10, 0, 0);
    const UT_Matrix4 pt = aff.pretranslate(1, 0, 0);
    EXPECT_TRUE(nearVec(UT_Vector3(0, 0, 0) * pt, UT_Vector3(10, 1, 0), 1e-6));
    UT_Matrix4 tOnly = ident();
    tOnly.translate(1, -2, 4);
    EXPECT_TRUE(near4(a.pretranslate(1, -2, 4), tOnly * a, 0));

    // Columns versus rows.
    const UT_Matrix4 s = a.scale(2, 3, 4, 5);
    const UT_Matrix4 ps = a.prescale(2, 3, 4, 5);
    const float f[4] = {2, 3, 4, 5};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(s[i][j], a[i][j] * f[j]);
            EXPECT_EQ(ps[i][j], a[i][j] * f[i]);
        }

    UT_Vector3 x(5, 0, 0);
    UT_Matrix4 st = ident();
    st.stretch(x, 2, 1);
    EXPECT_TRUE(x == UT_Vector3(1, 0, 0));
    EXPECT_TRUE(st == diag(2, 1, 1, 1));
    UT_Vector3 d(1, 1, 1);
    const UT_Matrix4 base = ident();
    const UT_Matrix4 sd = base.stretch(d, 0.5f, 1);
    EXPECT_TRUE(nearVec(UT_Vector3(2, 2, 2) * sd, UT_Vector3(1, 1, 1), 1e-6));
    EXPECT_TRUE(nearVec(UT_Vector3(1, -1, 0) * sd, UT_Vector3(1, -1, 0),
                        1e-6));
}

TEST(UT_Matrix4Test, FramesAlignFrames)
{
    UT_Vector3 a1(1, 1, 0), b1(-1, 1, 0), a2(0, 0, 2), b2(0, 3, 0);
    UT_Matrix4 m = ident();
    m.translate(1, 2, 3);
    const UT_Matrix4 before(m);
    m.alignFrames(a1, b1, a2, b2, 1);
    EXPECT_TRUE(b2 == UT_Vector3(0, 1, 0));
    // The added transform carries a1 to a2 and b1 to b2, and turns the
    // translation with them.
    UT_Matrix4 added = ident();
    added.alignFrames(a1, b1, a2, b2, 0);
    EXPECT_TRUE(nearVec(a1 * added, a2, 1e-6));
    EXPECT_TRUE(nearVec(b1 * added, b2, 1e-6));
    EXPECT_TRUE(near4(m, before * added, 1e-6));
    EXPECT_TRUE(near4(before.alignFrames(a1, b1, a2, b2, 0), m, 1e-6));
}

TEST(UT_Matrix4Test, FramesExtractRotation)
{
    struct Case {
        const char *name;
        UT_Matrix4 m;
    };
    // Every one of these leaves the identity. The first three by the
    // steps themselves (a pure scale; two or three zero axes). The last two
    // depart from the steps taken literally, for a plainly wrong result:
    // with rows 1 and 2 on one line, x = y × z is zero and y's projection
    // on x divides 0 by 0, filling the rotation with non-numbers; with rows
    // 0 and 1 parallel, y loses all of itself to x and the result would be
    // the rows x, 0, 0, a collapse and no rotation. Both are taken as no
    // rotation to extract.
    const Case identity[] = {
        {"scale", diag(2, 3, 4, 1)},
        {"zero block", UT_Matrix4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3,
                                  1)},
        {"two zero rows", UT_Matrix4(0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0, 1)},
        {"rows on one line", UT_Matrix4(0, 0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0,
                                        0, 0, 1)},
        {"x and y parallel", UT_Matrix4(1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 0,
                                        0, 0, 1)},
    };
    for (const Case &c : identity) {
        SCOPED_TRACE(c.name);
        UT_Matrix3 out(9, 9, 9, 9, 9, 9, 9, 9, 9);
        c.m.extractRotation(out);
        EXPECT_TRUE(out == UT_Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 1));
    }

    // Scale, rotation and translation: the rotation comes back.
    UT_Vector3 axis(1, -2, 0.5f);
    const UT_Matrix4 rot = UT_Matrix4::rotationMat(axis, 2.1f, 1);
    UT_Matrix4 m = diag(2, 0.5f, 3, 1) * rot;
    m.translate(7, 8, 9);
    UT_Matrix3 out;
    m.extractRotation(out);
    UT_Matrix4 got;
    got = out;
    EXPECT_TRUE(near4(got, rot, 1e-6));

    // A shear keeps the direction of row 0 and the plane of rows 0 and 1.
    UT_Matrix4 sheared = ident();
    sheared[1][0] = 0.7f;
    sheared = sheared * rot;
    sheared.extractRotation(out);
    got = out;
    EXPECT_TRUE(near4(got, rot, 1e-6));

    // A zero row 0 is rebuilt from rows 1 and 2, even when they are not
    // perpendicular. The rebuilt x = y × z is then shorter than 1 (here
    // 1/sqrt(1.25)); it is normalised like the third row, since a rotation
    // with a short first row would scale whatever it turns.
    UT_Matrix4 noX = ident();
    noX[0][0] = 0;
    noX[1][2] = 0.5f;
    noX.extractRotation(out);
    EXPECT_EQ(out.isUnitAxes(), 1);
    EXPECT_NEAR(out.determinant(), 1.0, 1e-6);
    EXPECT_NEAR(out[1][2], 0.5 / std::sqrt(1.25), 1e-6);
}

TEST(UT_Matrix4Test, FramesInstance)
{
    UT_Matrix4 out;
    const UT_Vector3 P(1, 2, 3), N(0, 0, 1);
    UT_Matrix4::instance(out, P, N, 2, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(near4(out, UT_Matrix4(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2,
                                      3, 1),
                      1e-6));

    // The offset adds to the position; the orientation follows N, up and
    // rot as instanceRotation gives it.
    const UT_Vector3 trans(10, 20, 30), dir(1, 1, 0), up(0, 0, 1);
    UT_Vector3 zAxis(0, 0, 1);
    const UT_Quaternion quarter(90.0f, zAxis, 0);
    UT_Matrix4::instance(out, P, dir, 0.5f, &up, &quarter, &trans, nullptr);
    UT_Matrix3 r;
    UT_Matrix3::instanceRotation(r, dir, 0.5f, &up, &quarter);
    UT_Matrix4 expect;
    expect = r;
    expect[3][0] = 11;
    expect[3][1] = 22;
    expect[3][2] = 33;
    EXPECT_TRUE(out == expect);

    // orient wins over N, rot follows it, pscale scales both.
    UT_Vector3 xAxis(1, 0, 0);
    const UT_Quaternion orient(90.0f, xAxis, 0);
    UT_Matrix4::instance(out, P, dir, 3, nullptr, &quarter, nullptr, &orient);
    UT_Matrix3 ro, rq;
    orient.getRotationMatrix(ro);
    quarter.getRotationMatrix(rq);
    expect = ro * rq * 3.0f;
    expect[3][0] = 1;
    expect[3][1] = 2;
    expect[3][2] = 3;
    EXPECT_TRUE(near4(out, expect, 1e-6));
    EXPECT_TRUE(nearVec(UT_Vector3(0, 1, 0) * out, UT_Vector3(1, 2, 6), 1e-5));

    // An orient of (almost) no length counts as absent.
    const UT_Quaternion tiny(0.001f, 0, 0, 0.001f);
    UT_Matrix4 viaN;
    UT_Matrix4::instance(out, P, dir, 1, nullptr, nullptr, nullptr, &tiny);
    UT_Matrix4::instance(viaN, P, dir, 1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(out == viaN);
}

TEST(UT_Matrix4Test, StreamsBinaryForm)
{
    float v[16];
    for (int i = 0; i < 16; ++i)
        v[i] = 0.5f * i - 3;
    UT_Matrix4 m = ident();
    std::istringstream good(binaryForm("UT_Matrix4", v, 16));
    EXPECT_EQ(m.load(good, 1), 0);
    EXPECT_EQ(std::memcmp(m.data(), v, sizeof(v)), 0);

    struct Case {
        const char *name;
        std::string bytes;
    };
    const Case bad[] = {
        {"other tag", binaryForm("UT_Matrix3", v, 16)},
        {"short tag", std::string("UT_Mat")},
        {"empty", std::string()},
    };
    for (const Case &c : bad) {
        SCOPED_TRACE(c.name);
        m = ident();
        std::istringstream is(c.bytes);
        EXPECT_EQ(m.load(is, 1), -1);
        EXPECT_TRUE(m == ident());
    }

    // A truncated stream keeps the elements read before the end.
    std::string cut = binaryForm("UT_Matrix4", v, 16);
    cut.resize(10 + 4 * 5 + 2);
    std::istringstream is(cut);
    m = ident();
    EXPECT_EQ(m.load(is, 1), -1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m.data()[i], v[i]);
    EXPECT_EQ(m[1][1], 1.0f);
    EXPECT_EQ(m[3][3], 1.0f);
}

TEST(UT_Matrix4Test, StreamsAsciiForm)
{
    UT_Matrix4 m;
    std::istringstream good(
        "UT_Matrix4 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16.5 \n");
    EXPECT_EQ(m.load(good, 0), 0);
    EXPECT_TRUE(m == UT_Matrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                15, 16.5f));

    // Any set state bit fails the load, the end of the stream included; the
    // numbers read stay.
    m = ident();
    std::istringstream atEnd("M 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16");
    EXPECT_EQ(m.load(atEnd, 0), -1);
    EXPECT_EQ(m[3][3], 16.0f);
    m = ident();
    std::istringstream shortForm("UT_Matrix4 1 2 3 x");
    EXPECT_EQ(m.load(shortForm, 0), -1);
    EXPECT_TRUE(m == UT_Matrix4(1, 2, 3, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0,
                                1));
    m = ident();
    std::istringstream longWord(std::string(100000, 'q') +
                                " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 ");
    EXPECT_EQ(m.load(longWord, 0), -1);
    EXPECT_TRUE(m == ident());

    std::istringstream viaOperator("w 0 1 0 0 1 0 0 0 0 0 1 0 4 5 6 1");
    EXPECT_TRUE(static_cast<bool>(viaOperator >> m));
    EXPECT_TRUE(nearVec(UT_Vector3(1, 0, 0) * m, UT_Vector3(4, 6, 6), 0));
    EXPECT_STREQ(UT_Matrix4::className(), "UT_Matrix4");
}

namespace {

// Random floats from a fixed seed, with repeated magnitudes (ties for the
// pivot search), zeros of both signs, tiny and huge values.
struct FloatSource {
    uint32_t state = 0x1234567u;

    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    float value()
    {
        switch (next() % 16) {
        case 0:
            return 0.0f;
        case 1:
            return -0.0f;
        case 2:
            return (next() & 1) ? 1.0f : -1.0f;
        case 3:
            return float(int(next() % 7) - 3);
        case 4:
            return float(next() % 1000) * 1e-30f;
        case 5:
            return float(next() % 1000) * 1e25f;
        default:
            return (float(next() % 200001) - 100000.0f) * 1e-4f;
        }
    }
};

// The elimination as it stood before the pivot search was made cheaper:
// every row whose index was not yet a pivot column, every column not yet
// used, the first strictly largest magnitude in row-major order.
template <typename T>
int referenceGaussJordan(T a[4][4], T tol)
{
    int ipiv[4] = {0, 0, 0, 0};
    int indxr[4], indxc[4];
    for (int pass = 0; pass < 4; ++pass) {
        T big = T(-1);
        int irow = 0, icol = 0;
        for (int j = 0; j < 4; ++j) {
            if (ipiv[j] == 1)
                continue;
            for (int k = 0; k < 4; ++k) {
                if (ipiv[k] == 0) {
                    if (std::fabs(a[j][k]) > big) {
                        big = std::fabs(a[j][k]);
                        irow = j;
                        icol = k;
                    }
                } else if (ipiv[k] > 1) {
                    return 1;
                }
            }
        }
        if (big < T(0) || std::fabs(a[irow][icol]) <= tol)
            return 1;
        ++ipiv[icol];
        indxr[pass] = irow;
        indxc[pass] = icol;
        if (irow != icol)
            for (int k = 0; k < 4; ++k)
                std::swap(a[irow][k], a[icol][k]);
        const T p = T(1) / a[icol][icol];
        a[icol][icol] = T(1);
        for (int k = 0; k < 4; ++k)
            a[icol][k] *= p;
        for (int l = 0; l < 4; ++l) {
            if (l == icol)
                continue;
            const T d = a[l][icol];
            a[l][icol] = T(0);
            for (int k = 0; k < 4; ++k)
                a[l][k] -= a[icol][k] * d;
        }
    }
    for (int pass = 3; pass >= 0; --pass)
        if (indxr[pass] != indxc[pass])
            for (int k = 0; k < 4; ++k)
                std::swap(a[k][indxr[pass]], a[k][indxc[pass]]);
    return 0;
}

bool sameBits(const float *a, const float *b, int n)
{
    return std::memcmp(a, b, sizeof(float) * size_t(n)) == 0;
}

} // namespace

// The inversions keep every bit (and the partial state of a singular
// matrix) of the plain elimination, over matrices with ties, zeros,
// singular rows and non-numbers.
TEST(UT_Matrix4Test, InverseBitsMatchThePlainElimination)
{
    FloatSource src;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    int singular = 0;
    for (int round = 0; round < 20000; ++round) {
        UT_Matrix4 m;
        for (int i = 0; i < 16; ++i)
            m.data()[i] = src.value();
        if (round % 50 == 7)
            m.data()[src.next() % 16] = nan;
        if (round % 10 == 3)  // a repeated row
            for (int k = 0; k < 4; ++k)
                m[src.next() % 4 == 0 ? 1 : 2][k] = m[0][k];
        for (float tol : {0.0f, 0.5f}) {
            SCOPED_TRACE(round);
            float ref[4][4];
            std::memcpy(ref, m.data(), sizeof(ref));
            int refStatus = referenceGaussJordan<float>(ref, tol);
            if (!refStatus)
                for (int i = 0; i < 16; ++i)
                    if (!std::isfinite(ref[i / 4][i % 4]))
                        refStatus = 1;
            UT_Matrix4 got(m);
            const int status = got.invert(tol);
            ASSERT_EQ(status, refStatus);
            ASSERT_TRUE(sameBits(got.data(), &ref[0][0], 16));
            singular += status;
        }
        double dref[4][4];
        for (int i = 0; i < 16; ++i)
            dref[i / 4][i % 4] = m.data()[i];
        int dstatus = referenceGaussJordan<double>(dref, 0.0);
        float fref[16];
        for (int i = 0; i < 16; ++i)
            fref[i] = float(dref[i / 4][i % 4]);
        if (!dstatus)
            for (float f : fref)
                if (!std::isfinite(f))
                    dstatus = 1;
        UT_Matrix4 got(m);
        ASSERT_EQ(got.invertDouble(), dstatus) << round;
        ASSERT_TRUE(sameBits(got.data(), fref, 16)) << round;
    }
    // Both outcomes are exercised.
    EXPECT_GT(singular, 100);
    EXPECT_LT(singular, 39900);
}

// The 16-lane elimination keeps every bit of the four-lane form, and the
// partial state of a singular matrix, across infinities, non-numbers of
// both signs, subnormals, ties, repeated rows and columns, and tolerances
// that admit a zero pivot or are not a number. (On a processor without
// 512-bit vectors both runs take the four-lane form.)
TEST(UT_Matrix4Test, WideEliminationMatchesFourLanes)
{
    FloatSource src;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float specials[] = {inf,         -inf,        nan,
                              -nan,        tiny * 37,   -tiny,
                              3.0e38f,     1.0e-38f};
    const float tols[] = {0.0f, 0.5f, -1.0f, nan};
    int singular = 0, regular = 0;
    for (int round = 0; round < 100000; ++round) {
        float m[16];
        for (float &v : m)
            v = src.value();
        switch (round % 8) {
        case 1:
            m[src.next() % 16] = specials[src.next() % 8];
            break;
        case 2:
            for (int k = 0; k < 3; ++k)
                m[src.next() % 16] = specials[src.next() % 8];
            break;
        case 3:  // a repeated row
            std::memcpy(m + 4 * (1 + src.next() % 3), m, 4 * sizeof(float));
            break;
        case 4:  // a repeated column
            for (int r = 0; r < 4; ++r)
                m[4 * r + 1 + src.next() % 3] = m[4 * r];
            break;
        case 5:  // ties everywhere
            for (float &v : m)
                v = float(int(src.next() % 3) - 1);
            break;
        default:
            break;
        }
        for (float tol : tols) {
            SCOPED_TRACE(round);
            float wide[16], lanes[16];
            std::memcpy(wide, m, sizeof(m));
            std::memcpy(lanes, m, sizeof(m));
            const int status = UTeliminate4(wide, tol, true);
            ASSERT_EQ(status, UTeliminate4(lanes, tol, false)) << tol;
            ASSERT_TRUE(sameBits(wide, lanes, 16)) << tol;
            (status ? singular : regular) += 1;
        }
    }
    // Both outcomes are exercised.
    EXPECT_GT(singular, 10000);
    EXPECT_GT(regular, 10000);
}

// The product of whole matrices and the batch point transform keep the bits
// of the row-by-row and point-by-point products.
TEST(UT_Matrix4Test, BatchProductsMatchRowByRow)
{
    FloatSource src;
    for (int round = 0; round < 2000; ++round) {
        UT_Matrix4 a, b;
        for (int i = 0; i < 16; ++i) {
            a.data()[i] = src.value();
            b.data()[i] = src.value();
        }
        float rows[16];
        for (int i = 0; i < 4; ++i)
            UTrowTimesMatrix4<false>(a.data() + 4 * i, b.data(), rows + 4 * i);
        ASSERT_TRUE(sameBits((a * b).data(), rows, 16)) << round;
        UT_Matrix4 c(a);
        c *= b;
        ASSERT_TRUE(sameBits(c.data(), rows, 16)) << round;
        c = b;
        c.leftMult(a);
        ASSERT_TRUE(sameBits(c.data(), rows, 16)) << round;

        // Point counts around the two-point rounds, into another array and
        // in place.
        const unsigned long n = round % 9;
        UT_Vector3 in[8], out[8], one[8];
        for (unsigned long i = 0; i < n; ++i)
            in[i].assign(src.value(), src.value(), src.value());
        for (unsigned long i = 0; i < n; ++i)
            in[i].multiply(one[i], a);
        a.transformPoints(in, out, n);
        ASSERT_TRUE(sameBits(out[0].data(), one[0].data(), int(3 * n)))
            << round;
        // The two-point kernel itself (the member may take a wider one).
        UT_Vector3 two[8];
        UTpointsTimesMatrix4(in[0].data(), two[0].data(), n, a.data());
        ASSERT_TRUE(sameBits(two[0].data(), one[0].data(), int(3 * n)))
            << round;
        a.transformPoints(in, in, n);
        ASSERT_TRUE(sameBits(in[0].data(), one[0].data(), int(3 * n)))
            << round;

        UT_DMatrix4 d(a);
        UT_Vector3 dout[8], done[8];
        for (unsigned long i = 0; i < n; ++i)
            one[i].multiply(done[i], d);
        d.transformPoints(one, dout, n);
        ASSERT_TRUE(sameBits(dout[0].data(), done[0].data(), int(3 * n)))
            << round;
    }
}
