// Double 4x4 transforms: algebra against numpy, node transforms against
// compositions of scipy rotations, decomposition round trips and the
// stored form.
#include "math/UT_Matrix4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

#include "tests/math/DMatrixGolden.h"
#include "math/UT_Matrix3.h"
#include "util/UT_Endian.h"
#include "math/UT_Quaternion.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

namespace {

const double kPi = 3.141592653589793;
const double kDeg = kPi / 180.0;

UT_DMatrix4 fromValues(const double *v)
{
    UT_DMatrix4 m;
    std::memcpy(m.data(), v, 16 * sizeof(double));
    return m;
}

UT_DMatrix4 identity4()
{
    UT_DMatrix4 m;
    m.identity();
    return m;
}

UT_DMatrix4 skewed()
{
    return UT_DMatrix4(1, 2, 0.5, 0, -1, 3, 2, 0, 0.25, -2, 4, 0, 3, -1, 2,
                       1);
}

// |a - b| <= tol·(1 + |b|) element by element.
::testing::AssertionResult near(const UT_DMatrix4 &a, const UT_DMatrix4 &b,
                                double tol)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!(std::fabs(a(i, j) - b(i, j)) <=
                  tol * (1 + std::fabs(b(i, j)))))
                return ::testing::AssertionFailure()
                       << "[" << i << "][" << j << "] " << a(i, j) << " vs "
                       << b(i, j);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult nearVec(const UT_Vector3 &a, double x, double y,
                                   double z, double tol)
{
    const double w[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a[i] - w[i]) <= tol * (1 + std::fabs(w[i]))))
            return ::testing::AssertionFailure()
                   << "component " << i << ": " << a[i] << " vs " << w[i];
    return ::testing::AssertionSuccess();
}

UT_DMatrix4 translation(double x, double y, double z)
{
    UT_DMatrix4 t = identity4();
    t(3, 0) = x;
    t(3, 1) = y;
    t(3, 2) = z;
    return t;
}

} // namespace

TEST(UT_DMatrix4Test, AlgebraMatchesNumpy)
{
    const auto recs = kvtest::loadDMatrixGolden("D4");
    ASSERT_FALSE(recs.empty()) << "golden table missing";
    for (const auto &r : recs) {
        const UT_DMatrix4 a = fromValues(&r[0]), b = fromValues(&r[16]);
        const UT_DMatrix4 ab = fromValues(&r[32]), inv = fromValues(&r[48]);
        EXPECT_TRUE(near(a * b, ab, 1e-13));
        UT_DMatrix4 c(a);
        c *= b;
        EXPECT_TRUE(near(c, ab, 1e-13));
        c = b;
        c.leftMult(a);
        EXPECT_TRUE(near(c, ab, 1e-13));

        UT_DMatrix4 g(a), out;
        ASSERT_EQ(g.invert(), 0);
        EXPECT_TRUE(near(g, inv, 1e-12));
        ASSERT_EQ(a.invert(out), 0);
        EXPECT_TRUE(near(out, inv, 1e-12));
        ASSERT_EQ(a.invertByCofactors(out), 0);
        EXPECT_TRUE(near(out, inv, 1e-12));
        g = a;
        ASSERT_EQ(g.invertByCofactors(), 0);
        EXPECT_TRUE(near(g, inv, 1e-12));
    }
}

TEST(UT_DMatrix4Test, SingularAndNearSingular)
{
    // Determinant 1e-8: refused by the cofactor form (unchanged), inverted
    // by Gauss-Jordan.
    const UT_DMatrix4 small(1e-2, 0, 0, 0, 0, 1e-2, 0, 0, 0, 0, 1e-2, 0, 0, 0,
                            0, 1e-2);
    UT_DMatrix4 m(small);
    EXPECT_EQ(m.invertByCofactors(), 1);
    EXPECT_TRUE(near(m, small, 0));
    ASSERT_EQ(m.invert(), 0);
    EXPECT_TRUE(near(m, identity4() * 100.0, 1e-12));

    UT_DMatrix4 rank3 = skewed();
    for (int j = 0; j < 4; ++j)
        rank3(2, j) = rank3(0, j) + rank3(1, j);
    m = rank3;
    EXPECT_EQ(m.invert(), 1);
    m = rank3;
    EXPECT_EQ(m.invertByCofactors(), 1);
    EXPECT_TRUE(near(m, rank3, 0));

    UT_DMatrix4 zero = identity4() * 0.0;
    EXPECT_EQ(zero.invert(), 1);
    // A pivot that is not 0 but whose reciprocal overflows: taken literally
    // the elimination would report success with an infinite element. An
    // inverse holding infinity is no inverse, so it reports 1.
    UT_DMatrix4 tiny = identity4();
    tiny(2, 2) = 1e-310;
    EXPECT_EQ(tiny.invert(), 1);
    tiny = identity4();
    tiny(2, 2) = 1e-300;
    ASSERT_EQ(tiny.invert(), 0);
    EXPECT_EQ(tiny(2, 2), 1.0 / 1e-300);
    // A non-number makes the determinant a non-number, which is not below
    // the tolerance: taken literally the cofactor form would store a matrix
    // of non-numbers and report success. It reports 1 and leaves the
    // matrix, as for a determinant too small.
    UT_DMatrix4 nan = skewed();
    nan(1, 2) = NAN;
    EXPECT_EQ(nan.invertByCofactors(), 1);
    EXPECT_TRUE(std::isnan(nan(1, 2)) && nan(0, 0) == skewed()(0, 0));
}

TEST(UT_DMatrix4Test, ElementHelpersAndOperators)
{
    const UT_DMatrix4 a = skewed();
    double det = 0;
    for (int j = 0; j < 4; ++j)
        det += a(1, j) * a.coFactor(1, j);
    EXPECT_NEAR(det, 25.625, 1e-12);
    EXPECT_EQ(a.coFactor(4, 0), 0.0);

    // Conversions: a 3x3 fills the upper left of an identity; a float 4x4
    // is widened whole.
    const UT_DMatrix3 d3(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const UT_DMatrix4 from3(d3);
    EXPECT_EQ(from3(2, 1), 8);
    EXPECT_EQ(from3(3, 3), 1);
    EXPECT_EQ(from3(3, 0), 0);
    EXPECT_EQ(from3(0, 3), 0);
    UT_Matrix3 f3(1, 2, 3, 4, 5, 6, 7, 8, 9.5f);
    EXPECT_EQ(UT_DMatrix4(f3)(2, 2), 9.5);
    UT_Matrix4 f4;
    f4.identity();
    f4(3, 1) = 0.1f;
    EXPECT_EQ(UT_DMatrix4(f4)(3, 1), double(0.1f));

    const UT_Vector4 v(1, 2, 3, 4);
    const UT_DMatrix4 pv = a + v, vp = v + a, mv = a - v, vm = v - a;
    const UT_DMatrix4 ps = a + 2.0, sm = 2.0 - a, ms = a * 3.0, dv = 6.0 / a;
    UT_DMatrix4 t;
    a.transpose(t);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(pv(i, j), a(i, j) + v[i]);
            EXPECT_EQ(vp(i, j), a(i, j) + v[i]);
            EXPECT_EQ(mv(i, j), a(i, j) - v[i]);
            EXPECT_EQ(vm(i, j), v[i] - a(i, j));
            EXPECT_EQ(ps(i, j), a(i, j) + 2);
            EXPECT_EQ(sm(i, j), 2 - a(i, j));
            EXPECT_EQ(ms(i, j), a(i, j) * 3);
            EXPECT_EQ(dv(i, j), 6 / a(i, j));
            EXPECT_EQ((a + a)(i, j), 2 * a(i, j));
            EXPECT_EQ((a - a)(i, j), 0);
            EXPECT_EQ(t(i, j), a(j, i));
        }
}

TEST(UT_DMatrix4Test, ScaleTranslateHelpers)
{
    const UT_DMatrix4 a = skewed();
    UT_DMatrix4 out, m;
    const UT_DMatrix4 d(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5);
    a.scale(2, 3, 4, 5, out);
    EXPECT_TRUE(near(out, a * d, 0));
    a.prescale(2, 3, 4, 5, out);
    EXPECT_TRUE(near(out, d * a, 0));

    const UT_DMatrix4 t = translation(1, -2, 3);
    // Column 3 of a general matrix takes part in the post-translation.
    UT_DMatrix4 g(a);
    g(0, 3) = 0.5;
    g(2, 3) = -1;
    m = g;
    m.translate(1, -2, 3);
    EXPECT_TRUE(near(m, g * t, 1e-15));
    g.translate(1, -2, 3, out);
    EXPECT_TRUE(near(out, g * t, 1e-15));
    g.pretranslate(1, -2, 3, out);
    EXPECT_TRUE(near(out, t * g, 1e-15));

    UT_Vector3 dir(0, 2, 0);
    m = identity4();
    m.stretch(dir, 4, 1);
    EXPECT_TRUE(nearVec(dir, 0, 1, 0, 0));
    EXPECT_TRUE(near(m, UT_DMatrix4(1, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 0, 0,
                                    0, 1),
                     1e-15));

    UT_Vector3 a1(1, 0, 0), b1(0, 1, 0), a2(0, 1, 0), b2(-1, 0, 0);
    translation(5, 6, 7).alignFrames(a1, b1, a2, b2, 0, out);
    EXPECT_TRUE(nearVec(UT_Vector3(1, 0, 0) * out, -6, 6, 7, 1e-7));
    EXPECT_TRUE(nearVec(UT_Vector3(0, 0, 0) * out, -6, 5, 7, 1e-7));
}

TEST(UT_DMatrix4Test, RotationForms)
{
    const UT_DMatrix4 a = skewed();
    const UT_DMatrix4 ry = UT_DMatrix4::rotationMat(2, 0.7);
    EXPECT_EQ(ry(3, 3), 1);
    EXPECT_NEAR(ry(2, 0), std::sin(0.7), 2e-8);
    // The sine is of the angle rounded to single precision, the cosine of
    // the full double: 0.7 and 0.7f differ by 1.2e-8, which shows in the
    // sine, for the coded and the axis forms alike.
    const double sf = std::sin(double(0.7f)), c = std::cos(0.7);
    ASSERT_NE(sf, std::sin(0.7));
    UT_Vector3 yAxis(0, 1, 0);
    const UT_DMatrix4 ryAxis = UT_DMatrix4::rotationMat(yAxis, 0.7, 0);
    for (const UT_DMatrix4 *rm : {&ry, &ryAxis}) {
        SCOPED_TRACE(rm == &ry ? "code" : "axis");
        EXPECT_EQ((*rm)(2, 0), sf);
        EXPECT_EQ((*rm)(0, 2), -sf);
        EXPECT_EQ((*rm)(0, 0), c);
        EXPECT_EQ((*rm)(2, 2), c);
    }
    UT_DMatrix4 m(a), out;
    m.rotate(2, 0.7);
    EXPECT_TRUE(near(m, a * ry, 0));
    m = a;
    m.prerotate(2, 0.7);
    EXPECT_TRUE(near(m, ry * a, 0));
    a.rotate(2, 0.7, out);
    EXPECT_TRUE(near(out, a * ry, 0));
    a.prerotate(2, 0.7, out);
    EXPECT_TRUE(near(out, ry * a, 0));
    UT_Vector3 axis(0, 3, 0);
    a.prerotate(axis, 0.7, 1, out);
    EXPECT_TRUE(near(out, ry * a, 1e-15));

    // Three angles in the order's sequence, and the small-angle rules:
    // only the in-place rotate applies an angle of 1e-6.
    const UT_TransformOrder order(UT_TransformOrder::TRS,
                                  UT_TransformOrder::YZX);
    const UT_DMatrix4 r = UT_DMatrix4::rotationMat(2, 0.2) *
                          UT_DMatrix4::rotationMat(4, 0.3) *
                          UT_DMatrix4::rotationMat(1, 0.1);
    m = a;
    m.rotate(0.1, 0.2, 0.3, order);
    EXPECT_TRUE(near(m, a * r, 1e-15));
    a.rotate(0.1, 0.2, 0.3, order, out);
    EXPECT_TRUE(near(out, a * r, 1e-15));
    m = a;
    m.prerotate(0.1, 0.2, 0.3, order);
    EXPECT_TRUE(near(m, r * a, 1e-15));
    a.prerotate(0.1, 0.2, 0.3, order, out);
    EXPECT_TRUE(near(out, r * a, 1e-15));

    const UT_DMatrix4 tiny = UT_DMatrix4::rotationMat(1, 1e-6);
    m = a;
    m.rotate(1e-6, 0, 0, order);
    EXPECT_TRUE(near(m, a * tiny, 0));
    a.rotate(1e-6, 0, 0, order, out);
    EXPECT_TRUE(near(out, a, 0));
    m = a;
    m.prerotate(1e-6, 0, 0, order);
    EXPECT_TRUE(near(m, a, 0));
    a.prerotate(1e-6, 0, 0, order, out);
    EXPECT_TRUE(near(out, a, 0));
}

TEST(UT_DMatrix4Test, XformMatchesScipyCompositions)
{
    const auto recs = kvtest::loadDMatrixGolden("XFORM");
    ASSERT_EQ(recs.size(), 36u) << "golden table missing";
    for (const auto &r : recs) {
        const UT_TransformOrder order{int(r[0]), int(r[1])};
        const double *t = &r[2], *ang = &r[5], *s = &r[8], *p = &r[11];
        const UT_DMatrix4 want = fromValues(&r[14]), wantInv = fromValues(&r[30]);
        UT_DMatrix4 m = identity4(), inv;
        m.xform(order, t[0], t[1], t[2], ang[0], ang[1], ang[2], s[0], s[1],
                s[2], p[0], p[1], p[2], 0);
        EXPECT_TRUE(near(m, want, 1e-6)) << r[0] << " " << r[1];
        identity4().xform(order, t[0], t[1], t[2], ang[0], ang[1], ang[2],
                          s[0], s[1], s[2], p[0], p[1], p[2], 1, inv);
        EXPECT_TRUE(near(inv, wantInv, 1e-6)) << r[0] << " " << r[1];
        EXPECT_TRUE(near(m * inv, identity4(), 1e-6));

        // The same transform is the three parts around any letter.
        static const char letters[] = "pTRSP";
        for (const char *c = letters; *c; ++c) {
            UT_DMatrix4 parts = identity4();
            for (int bit = 1; bit <= 4; bit <<= 1)
                parts.xformPart(order, bit, *c, t[0], t[1], t[2],
                                ang[0] * kDeg, ang[1] * kDeg, ang[2] * kDeg,
                                s[0], s[1], s[2], p[0], p[1], p[2]);
            EXPECT_TRUE(near(parts, want, 1e-6)) << "letter " << *c;
        }
        UT_DMatrix4 all = identity4();
        all.xformPart(order, 7, 'Q', t[0], t[1], t[2], ang[0] * kDeg,
                      ang[1] * kDeg, ang[2] * kDeg, s[0], s[1], s[2], p[0],
                      p[1], p[2]);
        EXPECT_TRUE(near(all, want, 1e-6));
        // A letter that does not occur puts every letter before it: mask 1
        // alone builds the whole transform, masks 2 and 4 nothing.
        const struct {
            int mask;
            bool whole;
        } absent[] = {{1, true}, {2, false}, {4, false}, {6, false}};
        for (const auto &a : absent) {
            SCOPED_TRACE(::testing::Message() << "absent letter, mask " << a.mask);
            UT_DMatrix4 part = identity4();
            part.xformPart(order, a.mask, 'Q', t[0], t[1], t[2], ang[0] * kDeg,
                           ang[1] * kDeg, ang[2] * kDeg, s[0], s[1], s[2], p[0],
                           p[1], p[2]);
            EXPECT_TRUE(near(part, a.whole ? want : identity4(), 1e-6));
        }

        // And the rotation is its three axis parts.
        UT_DMatrix4 whole = identity4(), split = identity4();
        whole.rotate(ang[0] * kDeg, ang[1] * kDeg, ang[2] * kDeg, order);
        for (int bit = 1; bit <= 4; bit <<= 1)
            split.rotatePart(order, bit, 'Y', ang[0] * kDeg, ang[1] * kDeg,
                             ang[2] * kDeg);
        EXPECT_TRUE(near(split, whole, 1e-15));
    }
}

TEST(UT_DMatrix4Test, XformPartSelectsAroundTheLetter)
{
    // "srt": p S R T P. Before 'R' is p·S, at is R, after is T·P.
    const UT_TransformOrder order(UT_TransformOrder::SRT,
                                  UT_TransformOrder::XYZ);
    UT_DMatrix4 before = identity4(), at = identity4(), after = identity4();
    before.xformPart(order, 1, 'R', 1, 2, 3, 0, 0, 0.5, 2, 2, 2, 1, 0, 0);
    at.xformPart(order, 2, 'R', 1, 2, 3, 0, 0, 0.5, 2, 2, 2, 1, 0, 0);
    after.xformPart(order, 4, 'R', 1, 2, 3, 0, 0, 0.5, 2, 2, 2, 1, 0, 0);
    UT_DMatrix4 s;
    translation(-1, 0, 0).scale(2, 2, 2, 1, s);
    EXPECT_TRUE(near(before, s, 0));
    EXPECT_TRUE(near(at, UT_DMatrix4::rotationMat(4, 0.5), 0));
    EXPECT_TRUE(near(after, translation(2, 2, 3), 0));

    // rotatePart of "zxy" around 'X': Z before, X at, Y after.
    const UT_TransformOrder zxy(UT_TransformOrder::RST,
                                UT_TransformOrder::ZXY);
    UT_DMatrix4 m = identity4();
    m.rotatePart(zxy, 1, 'X', 0.1, 0.2, 0.3);
    EXPECT_TRUE(near(m, UT_DMatrix4::rotationMat(4, 0.3), 0));
    m = identity4();
    m.rotatePart(zxy, 4, 'X', 0.1, 0.2, 0.3);
    EXPECT_TRUE(near(m, UT_DMatrix4::rotationMat(2, 0.2), 0));
}

TEST(UT_DMatrix4Test, XformEdgeCases)
{
    const UT_TransformOrder trs(UT_TransformOrder::TRS, UT_TransformOrder::XYZ);
    UT_DMatrix4 m = identity4();
    m.xform(trs, 1, 0, 0, 0, 0, 90, 1, 1, 1, 0, 0, 0, 0);
    EXPECT_TRUE(nearVec(UT_Vector3(0, 0, 0) * m, 0, 1, 0, 1e-7));
    UT_DMatrix4 inv = identity4();
    inv.xform(trs, 1, 0, 0, 0, 0, 90, 1, 1, 1, 0, 0, 0, 1);
    EXPECT_TRUE(near(m * inv, identity4(), 1e-7));

    // A zero scale is no scale; its inverse is ±1e10, not infinity.
    m = identity4();
    m.xform(trs, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(near(m, identity4(), 0));
    m = identity4();
    m.xform(trs, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0, 0, 0, 1);
    EXPECT_EQ(m(0, 0), -1e10);
    EXPECT_EQ(m(1, 1), 0.5);
    m = identity4();
    m.xform(trs, 0, 0, 0, 0, 0, 0, 1e-12, 1, 1, 0, 0, 0, 1);
    EXPECT_EQ(m(0, 0), 1e10);

    // The pivot is a fixed point of rotation and scale.
    const UT_TransformOrder srt(UT_TransformOrder::SRT, UT_TransformOrder::XYZ);
    m = identity4();
    m.xform(srt, 0, 0, 0, 10, 20, 30, 2, 3, 4, 1, -2, 3, 0);
    EXPECT_TRUE(nearVec(UT_Vector3(1, -2, 3) * m, 1, -2, 3, 1e-6));
    // Post-multiplication: an existing transform applies first.
    const UT_DMatrix4 pre = translation(5, 0, 0);
    UT_DMatrix4 x(pre), bare = identity4();
    x.xform(trs, 1, 2, 3, 10, 20, 30, 2, 3, 4, 0, 0, 0, 0);
    bare.xform(trs, 1, 2, 3, 10, 20, 30, 2, 3, 4, 0, 0, 0, 0);
    EXPECT_TRUE(near(x, pre * bare, 1e-12));
}

TEST(UT_DMatrix4Test, ExplodeRebuildsTheParameters)
{
    const auto recs = kvtest::loadDMatrixGolden("XFORM");
    for (const auto &r : recs) {
        const UT_TransformOrder order{int(r[0]), int(r[1])};
        const double *t = &r[2], *ang = &r[5], *s = &r[8], *p = &r[11];
        UT_DMatrix4 m = identity4();
        m.xform(order, t[0], t[1], t[2], ang[0], ang[1], ang[2], s[0], s[1],
                s[2], p[0], p[1], p[2], 0);
        UT_Vector3 rr, ss, tt, sh;
        ASSERT_EQ(m.explodeWithPivot(order, rr, ss, tt,
                                     UT_Vector3(float(p[0]), float(p[1]),
                                                float(p[2])),
                                     &sh),
                  0);
        EXPECT_TRUE(nearVec(ss, s[0], s[1], s[2], 1e-5));
        EXPECT_TRUE(nearVec(sh, 0, 0, 0, 1e-5));
        // Rebuilding from the extracted values gives the same matrix, even
        // when the angles came back as the other Euler solution.
        UT_DMatrix4 back = identity4();
        back.xform(order, tt.x(), tt.y(), tt.z(), rr.x() / kDeg,
                   rr.y() / kDeg, rr.z() / kDeg, ss.x(), ss.y(), ss.z(),
                   float(p[0]), float(p[1]), float(p[2]), 0);
        EXPECT_TRUE(near(back, m, 1e-4)) << r[0] << " " << r[1];
        if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
            EXPECT_TRUE(nearVec(tt, t[0], t[1], t[2], 1e-5));
            UT_Vector3 r2, s2, t2;
            ASSERT_EQ(m.explode(order, r2, s2, t2, nullptr), 0);
            EXPECT_TRUE(nearVec(t2, t[0], t[1], t[2], 1e-5));
        }
    }

    // "srt"/"xyz", s (2, 3, 4), r (10, 20, 30), t (5, 6, 7): exact values.
    const UT_TransformOrder srt(UT_TransformOrder::SRT, UT_TransformOrder::XYZ);
    UT_DMatrix4 m = identity4();
    m.xform(srt, 5, 6, 7, 10, 20, 30, 2, 3, 4, 0, 0, 0, 0);
    UT_Vector3 rr, ss, tt;
    ASSERT_EQ(m.explode(srt, rr, ss, tt, nullptr), 0);
    EXPECT_TRUE(nearVec(ss, 2, 3, 4, 1e-6));
    EXPECT_TRUE(nearVec(rr, 10 * kDeg, 20 * kDeg, 30 * kDeg, 1e-6));
    EXPECT_TRUE(nearVec(tt, 5, 6, 7, 1e-6));

    // With pivot (1, 1, 0), r (0, 0, 90), t (5, 0, 0): row 3 is (7, 0, 0)
    // and the pivot-aware translation is (5, 0, 0).
    m = identity4();
    m.xform(srt, 5, 0, 0, 0, 0, 90, 1, 1, 1, 1, 1, 0, 0);
    ASSERT_EQ(m.explode(srt, rr, ss, tt, nullptr), 0);
    EXPECT_TRUE(nearVec(tt, 7, 0, 0, 1e-6));
    ASSERT_EQ(m.explodeWithPivot(srt, rr, ss, tt, UT_Vector3(1, 1, 0),
                                 nullptr),
              0);
    EXPECT_TRUE(nearVec(tt, 5, 0, 0, 1e-6));
}

TEST(UT_DMatrix4Test, ExplodeMirrorsAndFailures)
{
    // A mirror comes out as three negative scales and the rotation left.
    const UT_TransformOrder srt(UT_TransformOrder::SRT, UT_TransformOrder::XYZ);
    UT_DMatrix4 mirror = identity4();
    mirror(0, 0) = -1;
    UT_Vector3 r, s, t;
    ASSERT_EQ(mirror.explode(srt, r, s, t, nullptr), 0);
    EXPECT_TRUE(nearVec(s, -1, -1, -1, 0));
    EXPECT_TRUE(nearVec(r, -kPi, 0, 0, 1e-6));

    UT_DMatrix4 m = identity4();
    m.xform(srt, 1, 2, 3, 40, -30, 120, 2, 0.5, 3, 0, 0, 0, 0);
    UT_DMatrix4 mm = identity4();
    mm(2, 2) = -1;
    m = mm * m;
    ASSERT_EQ(m.explode(srt, r, s, t, nullptr), 0);
    EXPECT_LT(s.x(), 0);
    EXPECT_LT(s.y(), 0);
    EXPECT_LT(s.z(), 0);
    UT_DMatrix4 back = identity4();
    back.xform(srt, t.x(), t.y(), t.z(), r.x() / kDeg, r.y() / kDeg,
               r.z() / kDeg, s.x(), s.y(), s.z(), 0, 0, 0, 0);
    EXPECT_TRUE(near(back, m, 1e-5));

    // A flattened axis (scale 0) comes apart as the float matrix does:
    // scale 0 on that axis and finite values that rebuild the matrix, for
    // every order. Dividing by the zero scale would put NaN into the scale
    // and fail, so that an object flattened on one axis could not be
    // taken apart at all.
    for (int o = 0; o < 6; ++o) {
        SCOPED_TRACE(o);
        const UT_TransformOrder order(o, UT_TransformOrder::XYZ);
        UT_DMatrix4 z = identity4();
        z.xform(order, 1, 2, 3, 40, -30, 120, 2, 0, 3, 0, 0, 0, 0);
        ASSERT_EQ(z.explode(order, r, s, t, nullptr), 0);
        EXPECT_TRUE(nearVec(s, 2, 0, 3, 1e-6));
        UT_DMatrix4 back = identity4();
        back.xform(order, t.x(), t.y(), t.z(), r.x() / kDeg, r.y() / kDeg,
                   r.z() / kDeg, s.x(), s.y(), s.z(), 0, 0, 0, 0);
        EXPECT_TRUE(near(back, z, 1e-5));
        // Built about a pivot, taken apart about the same pivot.
        const UT_Vector3 pivot(1, 0.5, -1);
        z = identity4();
        z.xform(order, 1, 2, 3, 40, -30, 120, 2, 0, 3, pivot.x(), pivot.y(),
                pivot.z(), 0);
        ASSERT_EQ(z.explodeWithPivot(order, r, s, t, pivot, nullptr), 0);
        back = identity4();
        back.xform(order, t.x(), t.y(), t.z(), r.x() / kDeg, r.y() / kDeg,
                   r.z() / kDeg, s.x(), s.y(), s.z(), pivot.x(), pivot.y(),
                   pivot.z(), 0);
        EXPECT_TRUE(near(back, z, 1e-5));
    }
}

TEST(UT_DMatrix4Test, ExtractRotationAndInstance)
{
    const UT_TransformOrder order;
    UT_DMatrix4 m = identity4();
    m.xform(order, 4, 5, 6, 30, 40, 50, 2, 3, 0.5, 0, 0, 0, 0);
    UT_Matrix3 rot;
    m.extractRotation(rot);
    UT_DMatrix4 r = identity4();
    r.rotate(30 * kDeg, 40 * kDeg, 50 * kDeg, order);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(rot(i, j), r(i, j), 1e-6);

    // One zero axis is rebuilt from the other two; two leave the identity.
    UT_DMatrix4 flat = identity4() * 2.0;
    flat(3, 3) = 1;
    flat(0, 0) = 0;
    flat.extractRotation(rot);
    EXPECT_EQ(rot(0, 0), 1);
    EXPECT_EQ(rot(1, 1), 1);
    flat(1, 1) = 0;
    rot(0, 1) = 5;
    flat.extractRotation(rot);
    EXPECT_EQ(rot(0, 1), 0);
    EXPECT_EQ(rot(2, 2), 1);

    // With a quaternion: its rotation times rot2, scaled; translation t +
    // offset; column 3 is (0, 0, 0, 1).
    UT_Vector3 zAxis(0, 0, 1);
    const UT_Quaternion q(90, zAxis, 1);
    const UT_Vector3 t(1, 2, 3), off(0.5, 0, -1), dir(0, 1, 0);
    UT_DMatrix4 out;
    UT_DMatrix4::instanceTransform(out, t, dir, 2, nullptr, nullptr, &off, &q);
    EXPECT_TRUE(nearVec(UT_Vector3(1, 0, 0) * out, 1.5, 4, 2, 1e-6));
    EXPECT_EQ(out(0, 3), 0);
    EXPECT_EQ(out(3, 3), 1);
    UT_DMatrix4::instanceTransform(out, t, dir, 1, nullptr, &q, nullptr, &q);
    EXPECT_TRUE(nearVec(UT_Vector3(1, 0, 0) * out, 0, 2, 3, 1e-6));
    // Without a usable quaternion the orientation turns +Z onto dir.
    const UT_Quaternion zero(0, 0, 0, 0);
    UT_DMatrix4::instanceTransform(out, t, dir, 1, nullptr, nullptr, nullptr,
                                   &zero);
    EXPECT_TRUE(nearVec(UT_Vector3(0, 0, 1) * out, 1, 3, 3, 1e-6));
}

TEST(UT_DMatrix4Test, LoadStoredForms)
{
    std::string bin("UT_DMatrix4");
    double v[16];
    for (int i = 0; i < 16; ++i)
        v[i] = i * 0.5 - 3;
    std::ostringstream os;
    UTwrite(os, v, 16);
    bin += os.str();
    ASSERT_EQ(bin.size(), 11u + 128u);

    UT_DMatrix4 m = identity4();
    std::istringstream in(bin);
    ASSERT_EQ(m.load(in, 1), 0);
    EXPECT_TRUE(near(m, fromValues(v), 0));

    struct Bad {
        const char *why;
        std::string bytes;
    };
    const Bad bad[] = {
        {"wrong tag", "UT_DMatrix3" + bin.substr(11)},
        {"short tag", "UT_DMat"},
        {"truncated", bin.substr(0, bin.size() - 1)},
        {"empty", ""},
    };
    for (const Bad &b : bad) {
        std::istringstream s(b.bytes);
        m = identity4();
        EXPECT_EQ(m.load(s, 1), -1) << b.why;
    }

    std::istringstream text("UT_DMatrix4 1 0 0 0 0 1 0 0 0 0 1 0 4.5 -2 1e3 1 ");
    ASSERT_EQ(m.load(text, 0), 0);
    EXPECT_EQ(m(3, 0), 4.5);
    EXPECT_EQ(m(3, 2), 1000);
    // Ending right after the 16th number sets end-of-file: -1.
    std::istringstream atEnd("X 1 0 0 0 0 1 0 0 0 0 1 0 4.5 -2 1e3 1");
    EXPECT_EQ(m.load(atEnd, 0), -1);
    std::istringstream shortText("UT_DMatrix4 1 2 3");
    EXPECT_EQ(m.load(shortText, 0), -1);
    std::istringstream garbage("UT_DMatrix4 1 2 x 4 5 6 7 8 9 10 11 12 13 14 15 16 ");
    EXPECT_EQ(m.load(garbage, 0), -1);

    std::istringstream op("M 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16");
    op >> m;
    EXPECT_EQ(m(3, 3), 16);
}
