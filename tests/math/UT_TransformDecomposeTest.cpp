// Taking transforms apart: scales and shears, Euler angles, angles near a
// reference, and the full decomposition of 4x4 matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "tests/support/KvTestSupport.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"

namespace {

const double thePi = 3.141592653589793;

UT_Matrix3
identity3()
{
    UT_Matrix3 m;
    m.identity();
    return m;
}

UT_Matrix4
identity4()
{
    UT_Matrix4 m;
    m.identity();
    return m;
}

UT_Matrix3
rotation3(const UT_Vector3 &a, const UT_TransformOrder &o)
{
    UT_Matrix3 m = identity3();
    m.rotate(a.x(), a.y(), a.z(), o);
    return m;
}

void
expectMatrixNear(const UT_Matrix3 &a, const UT_Matrix3 &b, float tol)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a.data()[i], b.data()[i], tol) << "element " << i;
}

void
expectMatrixNear(const UT_Matrix4 &a, const UT_Matrix4 &b, float tol)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.data()[i], b.data()[i],
                    tol * (1.0f + std::fabs(b.data()[i])))
            << "element " << i;
}

void
expectVecNear(const UT_Vector3 &a, float x, float y, float z, float tol)
{
    EXPECT_NEAR(a.x(), x, tol);
    EXPECT_NEAR(a.y(), y, tol);
    EXPECT_NEAR(a.z(), z, tol);
}

bool
finite(const UT_Vector3 &v)
{
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

// Difference of two angles modulo whole turns, in [-π, π].
double
angleDiff(double a, double b)
{
    double d = std::fmod(a - b, 2 * thePi);
    if (d > thePi)
        d -= 2 * thePi;
    if (d < -thePi)
        d += 2 * thePi;
    return d;
}

const float theRadToDeg = 57.29577951308232f;

// Uniform floats in [lo, hi) from the generator's raw output, so that every
// standard library draws the same cases.
class Uniform {
public:
    Uniform(float lo, float hi) : myLo(lo), myHi(hi) {}
    float operator()(std::mt19937 &gen) const
    {
        return float(myLo + (double(myHi) - myLo) * (gen() / 4294967296.0));
    }

private:
    float myLo, myHi;
};

// An angle in (-3, 3) at least 0.01 away from ±π/2, outside the margin in
// which angles near ±π/2 snap to it.
float
angleAwayFromQuarterTurn(std::mt19937 &gen)
{
    const Uniform u(-3.0f, 3.0f);
    for (;;) {
        const float a = u(gen);
        if (std::fabs(std::fabs(a) - thePi / 2) > 0.01)
            return a;
    }
}

// Index of the middle rotation of a rotation order.
int
middleAxis(int rot)
{
    return (rot == 0 || rot == 5) ? 1 : (rot == 1 || rot == 3) ? 2 : 0;
}

UT_Matrix4
build(const UT_TransformOrder &o, const UT_Vector3 &t, const UT_Vector3 &r,
      const UT_Vector3 &s, const UT_Vector3 &p)
{
    UT_Matrix4 m = identity4();
    m.xform(o, t.x(), t.y(), t.z(), r.x() * theRadToDeg, r.y() * theRadToDeg,
            r.z() * theRadToDeg, s.x(), s.y(), s.z(), p.x(), p.y(), p.z(), 0);
    return m;
}

} // namespace

// Every rotation order against scipy's Euler angles
// (tests/math/gen_transforms.py), gimbal lock included.
TEST(UT_Matrix3ExtractAnglesTest, MatchesReference)
{
    std::ifstream in(kvtest::sourceDir() + "/tests/math/data/euler_angles.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ls(line);
        int rot;
        float built[3], m[9];
        double sp[3];
        ls >> rot;
        for (float &v : built)
            ls >> v;
        for (float &v : m)
            ls >> v;
        for (double &v : sp)
            ls >> v;
        ASSERT_FALSE(ls.fail()) << line;
        SCOPED_TRACE(line.substr(0, 50));
        UT_TransformOrder order(0, rot);
        UT_Matrix3 mat(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);

        // The composition agrees with the reference matrix.
        expectMatrixNear(rotation3(UT_Vector3(built[0], built[1], built[2]),
                                   order),
                         mat, 2e-6f);

        UT_Vector3 a;
        ASSERT_EQ(mat.extractAngles(a, order, 0), 0);
        expectMatrixNear(rotation3(a, order), mat, 1e-5f);

        // Away from gimbal lock the triple is scipy's or the other one of
        // the same rotation (middle angle π − b, the others + π).
        const int mid = middleAxis(rot);
        const bool gimbal = std::fabs(std::fabs(built[mid]) - thePi / 2) < 1e-4;
        if (!gimbal) {
            double alt[3];
            for (int i = 0; i < 3; ++i)
                alt[i] = (i == mid) ? thePi - sp[i] : sp[i] + thePi;
            double e1 = 0, e2 = 0;
            for (int i = 0; i < 3; ++i) {
                e1 = std::max(e1, std::fabs(angleDiff(a[i], sp[i])));
                e2 = std::max(e2, std::fabs(angleDiff(a[i], alt[i])));
            }
            EXPECT_LT(std::min(e1, e2), 1e-4);
        }
        ++rows;
    }
    EXPECT_EQ(rows, 6 * 14);
}

// Each angle comes from atan2 of its sine and cosine, not from the arcsine
// of the sine alone: near a quarter turn of the middle angle the arcsine
// multiplies the float rounding of the matrix, and the angles found that
// way rebuild these random rotations only to about 2.4e-4, where atan2
// keeps them within 1e-5.
TEST(UT_Matrix3ExtractAnglesTest, RandomAnglesEveryOrder)
{
    std::mt19937 gen(7);
    const Uniform ang(-3.14159f, 3.14159f);
    for (int rot = 0; rot < 6; ++rot) {
        UT_TransformOrder order(1, rot);
        UT_Vector3 zero;
        ASSERT_EQ(identity3().extractAngles(zero, order), 0);
        expectVecNear(zero, 0, 0, 0, 0);
        for (int k = 0; k < 200; ++k) {
            const UT_Vector3 built(ang(gen), ang(gen), ang(gen));
            UT_Matrix3 m = rotation3(built, order);
            UT_Vector3 a;
            ASSERT_EQ(m.extractAngles(a, order, 0), 0);
            expectMatrixNear(rotation3(a, order), m, 1e-5f);
        }
    }
}

TEST(UT_Matrix3ExtractAnglesTest, RepairAndFailures)
{
    UT_TransformOrder order;
    UT_Matrix3 m = rotation3(UT_Vector3(0.2f, 0.4f, -0.6f), order);
    const UT_Matrix3 rot = m;
    for (int i = 0; i < 9; ++i)
        m.data()[i] *= 2;
    const UT_Matrix3 scaled = m;
    UT_Vector3 a(9, 9, 9);
    EXPECT_EQ(m.extractAngles(a, order, 0), 1);
    expectVecNear(a, 9, 9, 9, 0); // not written on failure
    EXPECT_EQ(m.needsOrthonormalize(), 1);
    EXPECT_EQ(m.extractAngles(a, order, 1), 0);
    EXPECT_EQ(m.needsOrthonormalize(), 0);
    expectMatrixNear(m, rot, 1e-6f);
    expectVecNear(a, 0.2f, 0.4f, -0.6f, 1e-5f);
    // The const form repairs a copy.
    UT_Vector3 b;
    EXPECT_EQ(scaled.extractAngles(b, order), 0);
    expectVecNear(b, 0.2f, 0.4f, -0.6f, 1e-5f);

    // A NaN matrix is not orthonormal and cannot be repaired: it fails
    // (status 1) and keeps the last good angles, where a repair would
    // report success with the identity's angles.
    UT_Matrix3 bad = rot;
    bad[1][1] = NAN;
    EXPECT_EQ(bad.extractAngles(a, order, 0), 1);
    EXPECT_EQ(bad.extractAngles(a, order, 1), 1);
    EXPECT_EQ(static_cast<const UT_Matrix3 &>(bad).extractAngles(a, order), 1);
    expectVecNear(a, 0.2f, 0.4f, -0.6f, 1e-5f); // still the last good angles

    // A mirror passes the rotation test, but no angles rebuild it: status 3
    // for every order, where a success would hand back the angles of
    // another matrix (here a half turn, which is not a mirror). Repair does
    // not help, as the mirror is orthonormal already. The float and the
    // double matrix answer alike.
    for (int rot = 0; rot < 6; ++rot) {
        SCOPED_TRACE(rot);
        const UT_TransformOrder o(0, rot);
        UT_Matrix3 mirror(-1, 0, 0, 0, 1, 0, 0, 0, 1);
        UT_DMatrix3 dmirror(-1, 0, 0, 0, 1, 0, 0, 0, 1);
        UT_Vector3 m(7, 7, 7);
        EXPECT_EQ(mirror.extractAngles(m, o, 1), 3);
        EXPECT_EQ(dmirror.extractAngles(m, o, 1), 3);
        expectVecNear(m, 7, 7, 7, 0);
        // Its rotation part still comes out through the scales.
        UT_Vector3 sc;
        mirror.extractScales(sc, nullptr);
        EXPECT_EQ(mirror.extractAngles(m, o, 0), 0);
    }
}

TEST(UT_Matrix3Test, NeedsOrthonormalizeAndPermute)
{
    struct Case {
        UT_Matrix3 m;
        int want;
    } cases[] = {
        {identity3(), 0},
        {UT_Matrix3(-1, 0, 0, 0, 1, 0, 0, 0, 1), 0}, // a reflection passes
        {UT_Matrix3(1.0004f, 0, 0, 0, 1, 0, 0, 0, 1), 0},
        {UT_Matrix3(1.002f, 0, 0, 0, 1, 0, 0, 0, 1), 1},
        {UT_Matrix3(1, 0.01f, 0, 0, 1, 0, 0, 0, 1), 1},
        {UT_Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0), 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.m.needsOrthonormalize(), c.want);

    UT_Matrix3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    m.permuteAxes(2, 1, 0); // new [p(r)][p(c)] = old [r][c]
    expectMatrixNear(m, UT_Matrix3(9, 8, 7, 6, 5, 4, 3, 2, 1), 0);
    m.permuteAxes(1, 2, 0);
    expectMatrixNear(m, UT_Matrix3(1, 3, 2, 7, 9, 8, 4, 6, 5), 0);
}

TEST(UT_Matrix3ExtractScalesTest, ScalesShearsAndReflections)
{
    // A reflection comes out as three negative scales and a rotation.
    UT_Matrix3 m(-1, 0, 0, 0, 1, 0, 0, 0, 1);
    UT_Vector3 s, sh;
    m.extractScales(s, &sh);
    expectVecNear(s, -1, -1, -1, 0);
    expectMatrixNear(m, UT_Matrix3(1, 0, 0, 0, -1, 0, 0, 0, -1), 0);

    // Rows s·(Sh·R): scales and shears come back and the rows become R.
    const UT_Matrix3 r = rotation3(UT_Vector3(0.3f, -1.1f, 2.0f), UT_TransformOrder());
    UT_Matrix3 shear = identity3();
    shear[1][0] = 0.5f;  // xy
    shear[2][0] = -0.25f; // xz
    shear[2][1] = 0.75f; // yz
    UT_Matrix3 a = shear * r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            a[i][j] *= (i == 0 ? 2.0f : i == 1 ? 3.0f : 0.5f);
    a.extractScales(s, &sh);
    expectVecNear(s, 2, 3, 0.5f, 1e-5f);
    expectVecNear(sh, 0.5f, -0.25f, 0.75f, 1e-5f);
    expectMatrixNear(a, r, 1e-5f);
    EXPECT_EQ(a.needsOrthonormalize(), 0);
}

TEST(UT_Matrix3ExtractScalesTest, ZeroRowsGiveZeroScalesAndARotation)
{
    const UT_Matrix3 r = rotation3(UT_Vector3(0.7f, 0.2f, -0.4f), UT_TransformOrder());
    // No row length reaches a division by zero: a flattened axis (a scale
    // of 0 keyed on an object) would otherwise make every scale, shear and
    // angle taken from it NaN, and those land in channels and saved files.
    // Each single row zeroed, each pair zeroed, and all three.
    for (int mask = 1; mask < 8; ++mask) {
        SCOPED_TRACE(mask);
        UT_Matrix3 m = r;
        for (int i = 0; i < 3; ++i)
            if (mask & (1 << i))
                for (int j = 0; j < 3; ++j)
                    m[i][j] = 0;
        UT_Vector3 s, sh;
        m.extractScales(s, &sh);
        EXPECT_TRUE(finite(s));
        EXPECT_TRUE(finite(sh));
        EXPECT_EQ(m.needsOrthonormalize(), 0);
        EXPECT_NEAR(m.determinant(), 1.0, 1e-5);
        for (int i = 0; i < 3; ++i) {
            if (mask & (1 << i))
                EXPECT_EQ(s[i], 0.0f);
            else
                EXPECT_NEAR(std::fabs(s[i]), 1.0f, 1e-6f);
        }
        // A single flattened axis keeps the other rows and the rotation.
        if (mask == 1 || mask == 2 || mask == 4)
            expectMatrixNear(m, r, 1e-5f);
    }
}

TEST(UT_Matrix4ExplodeTest, DocumentedCases)
{
    UT_Vector3 r, s, t;
    UT_TransformOrder srt("srt", "xyz");
    const UT_Matrix4 mirror(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    ASSERT_EQ(mirror.explode(srt, r, s, t, nullptr), 0);
    expectVecNear(s, -1, -1, -1, 0);
    expectVecNear(r, -3.1415927f, 0, 0, 1e-6f);

    const float d2r = 0.017453292f;
    UT_Matrix4 m = identity4();
    m.xform(srt, 1, 2, 3, 10, 20, 30, 1, 2, 3, 0, 0, 0, 0);
    UT_Vector3 sh;
    ASSERT_EQ(m.explode(srt, r, s, t, &sh), 0);
    expectVecNear(t, 1, 2, 3, 1e-6f);
    expectVecNear(s, 1, 2, 3, 1e-5f);
    expectVecNear(r, 10 * d2r, 20 * d2r, 30 * d2r, 1e-6f);
    expectVecNear(sh, 0, 0, 0, 1e-6f);

    // Translate first: the translation comes back through a solve.
    UT_TransformOrder trs("trs", "xyz");
    m = identity4();
    m.xform(trs, 1, 2, 3, 10, 20, 30, 1, 2, 3, 0, 0, 0, 0);
    ASSERT_EQ(m.explode(trs, r, s, t, nullptr), 0);
    expectVecNear(t, 1, 2, 3, 1e-5f);
    expectVecNear(s, 1, 2, 3, 1e-5f);
    expectVecNear(r, 10 * d2r, 20 * d2r, 30 * d2r, 1e-6f);

    // Pivot: explode sees the net translation, explodeWithPivot the one
    // that xform needs with that pivot.
    m = identity4();
    m.xform(srt, 5, 0, 0, 0, 0, 90, 1, 1, 1, 1, 1, 0, 0);
    ASSERT_EQ(m.explode(srt, r, s, t, nullptr), 0);
    expectVecNear(t, 7, 0, 0, 1e-5f);
    ASSERT_EQ(m.explodeWithPivot(srt, r, s, t, UT_Vector3(1, 1, 0), nullptr), 0);
    expectVecNear(t, 5, 0, 0, 1e-5f);
}

// Of the two angle triples that give a rotation, explode answers the one in
// which the order's last rotation has a non-negative cosine (an angle in
// [-90, 90]); the middle angle lies in [-90, 90] or, with the signs of the
// order, in [90, 270], and the first in [-270, 90] or [-90, 270]. A quarter
// turn sits on that boundary, so the sign of the rounding of cos 90° in the
// matrix picks the triple: negative in the float builders, positive in the
// double ones (their cosine is of the full double angle), zero in a matrix
// written with exact rows. Expected values are in degrees, for the rotation
// orders xyz, xzy, yxz, yzx, zxy, zyx, from the extraction steps written out
// by hand in tests/math/explode_triples_ref.py.
TEST(UT_Matrix4ExplodeTest, WhichAngleTripleComesBack)
{
    enum class Built { Float, Double, Exact };
    struct Case {
        Built built;
        float r[3];
        float want[6][3];
    } cases[] = {
        {Built::Float, {90, 0, 0},
         {{-270, 0, 0}, {90, 0, 0}, {90, 0, 0},
          {-90, -180, -180}, {-270, 0, 0}, {-90, 180, 180}}},
        {Built::Float, {0, 90, 0},
         {{0, -270, 0}, {180, -90, 180}, {0, 90, 0},
          {0, -270, 0}, {-180, -90, -180}, {0, 90, 0}}},
        {Built::Float, {0, 0, 90},
         {{-180, -180, -90}, {0, 0, 90}, {180, 180, -90},
          {0, 0, -270}, {0, 0, -270}, {0, 0, 90}}},
        {Built::Float, {0, 0, -90},
         {{-180, -180, 90}, {0, 0, 270}, {180, 180, 90},
          {0, 0, -90}, {0, 0, -90}, {0, 0, 270}}},
        {Built::Float, {0, 0, 0},
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0},
          {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {Built::Float, {180, 0, 0},
         {{-180, 0, 0}, {180, 0, 0}, {180, 0, 0},
          {0, -180, -180}, {-180, 0, 0}, {0, 180, 180}}},
        {Built::Float, {0, 180, 0},
         {{0, -180, 0}, {180, 0, 180}, {0, 180, 0},
          {0, -180, 0}, {-180, 0, -180}, {0, 180, 0}}},
        {Built::Float, {0, 0, 180},
         {{-180, -180, 0}, {0, 0, 180}, {180, 180, 0},
          {0, 0, -180}, {0, 0, -180}, {0, 0, 180}}},
        {Built::Float, {10, 20, 30},
         {{10, 20, 30}, {10, 20, 30}, {10, 20, 30},
          {10, 20, 30}, {10, 20, 30}, {10, 20, 30}}},
        {Built::Float, {-40, 60, 120},
         {{-220, -240, -60}, {-40, 60, 120}, {220, 240, -60},
          {-40, 60, -240}, {-40, 60, -240}, {-40, 60, 120}}},
        {Built::Float, {100, -30, 45},
         {{-260, -30, 45}, {100, -30, 45}, {100, -30, 45},
          {-80, -210, -225}, {-260, -30, 45}, {-80, 210, 225}}},
        {Built::Double, {90, 0, 0},
         {{90, 0, 0}, {90, 0, 0}, {90, 0, 0},
          {90, 0, 0}, {90, 0, 0}, {90, 0, 0}}},
        {Built::Double, {0, 90, 0},
         {{0, 90, 0}, {0, 90, 0}, {0, 90, 0},
          {0, 90, 0}, {0, 90, 0}, {0, 90, 0}}},
        {Built::Double, {0, 0, 90},
         {{0, 0, 90}, {0, 0, 90}, {0, 0, 90},
          {0, 0, 90}, {0, 0, 90}, {0, 0, 90}}},
        {Built::Double, {0, 0, 180},
         {{-180, -180, 0}, {0, 0, 180}, {180, 180, 0},
          {0, 0, -180}, {0, 0, -180}, {0, 0, 180}}},
        {Built::Double, {-40, 60, 120},
         {{-220, -240, -60}, {-40, 60, 120}, {220, 240, -60},
          {-40, 60, -240}, {-40, 60, -240}, {-40, 60, 120}}},
        {Built::Exact, {0, 0, 90},
         {{-180, -180, -90}, {0, 0, 90}, {180, 180, -90},
          {0, 0, 90}, {0, 0, 90}, {0, 0, 90}}},
        {Built::Exact, {90, 0, 0},
         {{90, 0, 0}, {90, 0, 0}, {90, 0, 0},
          {-90, -180, -180}, {90, 0, 0}, {-90, 180, 180}}},
    };
    const char *const names[6] = {"xyz", "xzy", "yxz", "yzx", "zxy", "zyx"};
    for (const Case &c : cases)
        for (int rot = 0; rot < 6; ++rot) {
            SCOPED_TRACE(testing::Message()
                         << int(c.built) << " (" << c.r[0] << ", " << c.r[1]
                         << ", " << c.r[2] << ") " << names[rot]);
            const UT_TransformOrder order("srt", names[rot]);
            UT_Vector3 r, s, t;
            if (c.built == Built::Double) {
                UT_DMatrix4 m;
                m.identity();
                m.xform(order, 0, 0, 0, c.r[0], c.r[1], c.r[2], 1, 1, 1, 0, 0,
                        0, 0);
                ASSERT_EQ(m.explode(order, r, s, t, nullptr), 0);
            } else {
                UT_Matrix4 m = identity4();
                if (c.built == Built::Float) {
                    m.xform(order, 0, 0, 0, c.r[0], c.r[1], c.r[2], 1, 1, 1,
                            0, 0, 0, 0);
                } else if (c.r[2] != 0) { // a quarter turn about z
                    m[0][0] = 0, m[0][1] = 1, m[1][0] = -1, m[1][1] = 0;
                } else { // a quarter turn about x
                    m[1][1] = 0, m[1][2] = 1, m[2][1] = -1, m[2][2] = 0;
                }
                ASSERT_EQ(m.explode(order, r, s, t, nullptr), 0);
            }
            const float *w = c.want[rot];
            expectVecNear(r * theRadToDeg, w[0], w[1], w[2], 1e-3f);
            expectVecNear(s, 1, 1, 1, 1e-6f);
        }
}

// build → explode → build again gives the same matrix, for all 36 orders,
// negative scales and pivots included.
TEST(UT_Matrix4ExplodeTest, RoundTripsEveryOrder)
{
    std::mt19937 gen(11);
    const Uniform ang(-3.1f, 3.1f), tr(-5, 5), sc(0.3f, 3), pv(-2, 2),
        coin(0, 1);
    for (int trs = 0; trs < 6; ++trs)
        for (int rot = 0; rot < 6; ++rot) {
            UT_TransformOrder o(trs, rot);
            for (int k = 0; k < 20; ++k) {
                SCOPED_TRACE(testing::Message() << trs << "/" << rot << " #" << k);
                const UT_Vector3 t(tr(gen), tr(gen), tr(gen));
                const UT_Vector3 r(ang(gen), ang(gen), ang(gen));
                UT_Vector3 s(sc(gen), sc(gen), sc(gen));
                if (coin(gen) < 0.3f)
                    s.x() = -s.x();
                const UT_Vector3 p(pv(gen), pv(gen), pv(gen));

                const UT_Matrix4 m = build(o, t, r, s, UT_Vector3(0, 0, 0));
                UT_Vector3 er, es, et;
                ASSERT_EQ(m.explode(o, er, es, et, nullptr), 0);
                expectMatrixNear(build(o, et, er, es, UT_Vector3(0, 0, 0)), m, 5e-5f);

                const UT_Matrix4 mp = build(o, t, r, s, p);
                ASSERT_EQ(mp.explodeWithPivot(o, er, es, et, p, nullptr), 0);
                expectMatrixNear(build(o, et, er, es, p), mp, 5e-5f);
                // Positive scales come back exactly as built.
                if (s.x() > 0) {
                    expectVecNear(es, s.x(), s.y(), s.z(), 2e-5f);
                    expectVecNear(et, t.x(), t.y(), t.z(), 1e-4f);
                }
            }
        }
}

// A flattened axis (scale 0) still gives finite values that rebuild the
// matrix, in every order. Dividing by the zero scale would give NaN or
// infinite scales, angles and translations, and a singular solve would
// leave the translation unwritten; both end up in the channels that record
// the decomposition.
TEST(UT_Matrix4ExplodeTest, ZeroScaleRoundTrips)
{
    const UT_Vector3 t(1, -2, 3), r(0.4f, -0.9f, 1.3f), p(0.5f, 1, -1);
    const UT_Vector3 scales[] = {{0, 2, 3}, {2, 0, 3}, {2, 3, 0}, {0, 0, 1.5f}};
    for (int trs = 0; trs < 6; ++trs)
        for (int rot = 0; rot < 6; ++rot)
            for (const UT_Vector3 &s : scales) {
                SCOPED_TRACE(testing::Message() << trs << "/" << rot << " s "
                                                << s.x() << "," << s.y() << "," << s.z());
                UT_TransformOrder o(trs, rot);
                const UT_Matrix4 m = build(o, t, r, s, UT_Vector3(0, 0, 0));
                UT_Vector3 er, es, et, sh;
                ASSERT_EQ(m.explode(o, er, es, et, &sh), 0);
                EXPECT_TRUE(finite(er) && finite(es) && finite(et) && finite(sh));
                expectMatrixNear(build(o, et, er, es, UT_Vector3(0, 0, 0)), m, 5e-5f);

                const UT_Matrix4 mp = build(o, t, r, s, p);
                ASSERT_EQ(mp.explodeWithPivot(o, er, es, et, p, nullptr), 0);
                EXPECT_TRUE(finite(er) && finite(es) && finite(et));
                expectMatrixNear(build(o, et, er, es, p), mp, 5e-5f);
            }

    // All three scales zero: a point transform. Defined values, no NaN.
    UT_Matrix4 flat = identity4();
    for (int i = 0; i < 3; ++i)
        flat[i][i] = 0;
    flat[3][0] = 4;
    for (int trs = 0; trs < 6; ++trs) {
        UT_Vector3 er, es, et;
        ASSERT_EQ(flat.explode(UT_TransformOrder(trs, 0), er, es, et, nullptr), 0);
        EXPECT_TRUE(finite(er) && finite(et));
        expectVecNear(es, 0, 0, 0, 0);
    }
}

// A matrix with a NaN or an infinity fails (status 1) and leaves the
// outputs alone. Repairing it first would answer success with the identity's
// parts, which describe a transform the matrix never held.
TEST(UT_Matrix4ExplodeTest, NonFiniteMatrixFails)
{
    UT_Matrix4 m = identity4();
    m[3][1] = NAN;
    UT_Vector3 r(5, 5, 5), s(5, 5, 5), t(5, 5, 5);
    EXPECT_EQ(m.explode(UT_TransformOrder(), r, s, t, nullptr), 1);
    m = identity4();
    m[0][2] = INFINITY;
    EXPECT_EQ(m.explodeWithPivot(UT_TransformOrder(), r, s, t, UT_Vector3(1, 1, 1), nullptr), 1);
    expectVecNear(t, 5, 5, 5, 0);
}

TEST(UT_Matrix3ExtractAnglesNearTest, ContinuityWithAReference)
{
    std::mt19937 gen(3);
    for (int rot = 0; rot < 6; ++rot) {
        UT_TransformOrder o(0, rot);
        for (int k = 0; k < 50; ++k) {
            SCOPED_TRACE(testing::Message() << rot << " #" << k);
            UT_Vector3 a(angleAwayFromQuarterTurn(gen),
                         angleAwayFromQuarterTurn(gen),
                         angleAwayFromQuarterTurn(gen));
            a[middleAxis(rot)] *= 0.45f;
            const UT_Matrix3 m = rotation3(a, o);
            float x, y, z;
            m.extractAnglesNear(o, &x, &y, &z, a.x(), a.y(), a.z());
            expectVecNear(UT_Vector3(x, y, z), a.x(), a.y(), a.z(), 2e-4f);
            // A reference a whole turn away on one axis moves that angle.
            const float turn = 6.2831855f;
            m.extractAnglesNear(o, &x, &y, &z, a.x(), a.y() + turn, a.z());
            expectVecNear(UT_Vector3(x, y, z), a.x(), a.y() + turn, a.z(), 4e-4f);
            // Any result rebuilds the rotation.
            m.extractAnglesNear(o, &x, &y, &z, 0, 0, 0);
            expectMatrixNear(rotation3(UT_Vector3(x, y, z), o), m, 2e-4f);
        }
        // Gimbal lock: the first angle follows the reference.
        UT_Vector3 g(0.3f, 0.3f, 0.3f);
        g[middleAxis(rot)] = float(thePi / 2);
        const UT_Matrix3 m = rotation3(g, o);
        float x, y, z;
        m.extractAnglesNear(o, &x, &y, &z, g.x(), g.y(), g.z());
        expectMatrixNear(rotation3(UT_Vector3(x, y, z), o), m, 2e-4f);
    }
}

// Against tests/math/extract_angles_near_ref.py, a step-by-step
// transcription of the two solutions and the pick of the nearer one: random
// rotations with references up to a turn away (so that either solution may
// win and angles move by whole turns), and a quarter turn of the middle axis
// per order, where the first angle is the reference's.
TEST(UT_Matrix3ExtractAnglesNearTest, MatchesTranscription)
{
    struct Case {
        int rot;
        float m[9], ref[3], want[3];
    };
    const Case cases[] = {
        {0, {-0.90236634f, 0.337441415f, -0.268082678f, -0.348121971f, -0.937413692f, -0.00816418603f, -0.254059315f, 0.085958384f, 0.963361323f}, {5.56099319f, 3.85959959f, -3.8470993f}, {6.274711f, 6.554588f, -3.499444f}},
        {0, {-0.77241689f, 0.196546808f, -0.603938341f, 0.232650429f, 0.972376764f, 0.018899994f, 0.590970337f, -0.125907838f, -0.796806931f}, {-2.79767203f, 5.22974825f, -6.92628574f}, {-3.165308f, 6.931619f, -9.673947f}},
        {0, {-0.17707476f, -0.889756083f, -0.420688272f, -0.279314786f, 0.455299586f, -0.845390797f, 0.943730772f, -0.0321929157f, -0.32914409f}, {4.15897179f, -0.448910654f, -2.75754595f}, {4.341106f, 0.4342039f, -1.767245f}},
        {1, {-0.266748399f, 0.751946509f, -0.602844715f, -0.553940177f, -0.631486535f, -0.542563379f, -0.788666964f, 0.189212009f, 0.584981441f}, {-3.10204148f, -3.43182588f, -0.768931746f}, {-2.850476f, -4.295804f, 0.8510099f}},
        {1, {-0.0208118316f, 0.168280452f, -0.985519409f, -0.922489226f, -0.383276492f, -0.045964852f, -0.38546142f, 0.908174455f, 0.163213581f}, {0.748962939f, 6.93700409f, 4.09726667f}, {1.171444f, 4.733505f, 2.972508f}},
        {1, {-0.625103176f, 0.61881578f, 0.475723684f, 0.253501385f, -0.41548571f, 0.873560905f, 0.738229692f, 0.666662335f, 0.102850772f}, {1.71050918f, 6.8454423f, -3.9856782f}, {1.013469f, 6.93371f, -3.808827f}},
        {2, {-0.469611496f, 0.850015521f, 0.238618329f, 0.489204735f, 0.47551918f, -0.731136262f, -0.734944761f, -0.22661677f, -0.639140844f}, {1.57555449f, -6.38481188f, -6.50047588f}, {3.961579f, -5.925869f, -3.941176f}},
        {2, {-0.326697528f, 0.944337666f, 0.0386666954f, 0.702488899f, 0.269991517f, -0.658493698f, -0.632280052f, -0.187965333f, -0.751592278f}, {0.208443478f, -0.473115653f, 5.84034872f}, {-0.7188155f, -3.090192f, 5.079319f}},
        {2, {0.939096808f, 0.320649296f, 0.123617075f, 0.162528604f, -0.731353045f, 0.662349761f, 0.302789718f, -0.601919234f, -0.738925993f}, {0.19764705f, -0.043771904f, -3.53479099f}, {0.7239508f, -2.975835f, -2.922916f}},
        {3, {0.833495557f, -0.547155917f, -0.076847896f, 0.118976705f, 0.313555866f, -0.942086637f, 0.539564371f, 0.77608192f, 0.326446205f}, {-6.83488369f, -4.30636978f, 2.68844962f}, {-4.391091f, -2.567082f, 3.260852f}},
        {3, {0.417469114f, -0.537163973f, 0.732921839f, 0.514006793f, 0.804723978f, 0.297012269f, -0.74934411f, 0.25273335f, 0.612053335f}, {-1.82649159f, -6.94772053f, 4.62066841f}, {0.3535756f, -7.345694f, 5.743336f}},
        {3, {0.932558358f, 0.0841549262f, 0.351073891f, -0.178699195f, 0.952566087f, 0.246342137f, -0.313690186f, -0.292465031f, 0.903361857f}, {-4.83754492f, -3.25360966f, 5.32465029f}, {-2.888528f, -3.466079f, 2.961928f}},
        {4, {0.177282825f, -0.532784164f, -0.827473164f, 0.866242409f, -0.314591497f, 0.388144612f, -0.467113316f, -0.785603762f, 0.405748546f}, {4.86010361f, 1.95604038f, 3.38479328f}, {2.237921f, 2.286007f, 1.037416f}},
        {4, {-0.659880936f, 0.41580379f, 0.625830889f, 0.42726478f, 0.892799497f, -0.142667159f, -0.618063033f, 0.173252165f, -0.766799688f}, {-5.71906137f, 0.576013505f, 0.108811311f}, {-6.457316f, -2.463186f, 0.435858f}},
        {4, {-0.885912478f, 0.417466223f, 0.202190503f, -0.044068478f, -0.509672046f, 0.859239399f, 0.461754292f, 0.75230068f, 0.469921947f}, {-1.94230318f, 1.37457693f, -6.17047691f}, {-0.8515473f, 0.7766317f, -3.827865f}},
        {5, {0.416942f, -0.188474298f, -0.88917762f, 0.348982453f, 0.936480641f, -0.0348604135f, 0.83926791f, -0.295772612f, 0.456232339f}, {-1.57315481f, -2.47749114f, -4.89720392f}, {-2.566418f, -4.137528f, -3.838494f}},
        {5, {0.955587149f, 0.288006574f, -0.0624934398f, -0.074637033f, 0.0313669853f, -0.996717334f, -0.285100907f, 0.957114577f, 0.0514698438f}, {-1.68775356f, 6.7024703f, 1.25988376f}, {-1.517072f, 5.994074f, 0.07794769f}},
        {5, {-0.86264199f, -0.48139599f, -0.15526332f, -0.387444764f, 0.826199114f, -0.409000725f, 0.325169742f, -0.292665243f, -0.899228394f}, {1.47078753f, 1.93195212f, 2.4703033f}, {2.826942f, 0.3311912f, 2.719456f}},
        {0, {1.66533454e-16f, -1.73472348e-18f, -1.0f, 0.0191974416f, 0.999815702f, 1.73472348e-18f, 0.999815702f, -0.0191974416f, 1.66533454e-16f}, {0.25f, -1.0f, 2.0f}, {0.25f, 1.570796f, 3.372394f}},
        {1, {1.66533454e-16f, 1.0f, 2.60208521e-18f, -0.999986291f, 1.66533454e-16f, -0.00523596397f, -0.00523596397f, -1.73472348e-18f, 0.999986291f}, {0.25f, -1.0f, 2.0f}, {0.25f, -0.255236f, 1.570796f}},
        {2, {0.999986291f, -0.00523596397f, -1.73472348e-18f, 2.60208521e-18f, 1.66533454e-16f, 1.0f, -0.00523596397f, -0.999986291f, 1.66533454e-16f}, {0.25f, -1.0f, 2.0f}, {1.570796f, -1.0f, 0.994764f}},
        {3, {1.66533454e-16f, 0.999815702f, -0.0191974416f, -1.0f, 1.66533454e-16f, -1.73472348e-18f, 1.73472348e-18f, 0.0191974416f, 0.999815702f}, {0.25f, -1.0f, 2.0f}, {-1.019199f, -1.0f, 1.570796f}},
        {4, {0.999815702f, 1.73472348e-18f, 0.0191974416f, -0.0191974416f, 1.66533454e-16f, 0.999815702f, -1.73472348e-18f, -1.0f, 1.66533454e-16f}, {0.25f, -1.0f, 2.0f}, {1.570796f, -1.160791f, 2.0f}},
        {5, {1.66533454e-16f, -0.00523596397f, -0.999986291f, -1.73472348e-18f, 0.999986291f, -0.00523596397f, 1.0f, 2.60208521e-18f, 1.66533454e-16f}, {0.25f, -1.0f, 2.0f}, {1.136357f, 1.570796f, 2.0f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "order " << c.rot << " ref " << c.ref[0] << " "
                                        << c.ref[1] << " " << c.ref[2]);
        const UT_Matrix3 m(c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5], c.m[6], c.m[7],
                           c.m[8]);
        float r[3];
        m.extractAnglesNear(UT_TransformOrder(0, c.rot), &r[0], &r[1], &r[2], c.ref[0],
                            c.ref[1], c.ref[2]);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(r[a], c.want[a], 2e-5f) << "axis " << a;
    }
}

TEST(UT_Matrix3ExtractAnglesNearTest, AnglesNearAQuarterTurnSnapToIt)
{
    // Sines beyond ±0.99999 are taken as ±1: a middle angle within about
    // 0.0045 of π/2 comes back as π/2 itself.
    for (int rot = 0; rot < 6; ++rot) {
        UT_TransformOrder o(0, rot);
        UT_Vector3 a(0.2f, -0.4f, 0.6f);
        a[middleAxis(rot)] = 1.5690f;
        const UT_Matrix3 m = rotation3(a, o);
        float r[3];
        m.extractAnglesNear(o, &r[0], &r[1], &r[2], a.x(), a.y(), a.z());
        EXPECT_FLOAT_EQ(r[middleAxis(rot)], float(thePi / 2)) << rot;
    }
}

TEST(UTangleFromSinCosTest, EveryQuadrant)
{
    const double angles[] = {0, 0.5, 1.2, 1.5707963, 2.5, 3.1415926, -0.5, -1.2, -2.5};
    for (double a : angles) {
        const float got = UTangleFromSinCos(float(std::sin(a)), float(std::cos(a)));
        EXPECT_NEAR(angleDiff(got, a), 0, 5e-3) << a;
        EXPECT_GE(got, -thePi / 2 - 1e-6);
        EXPECT_LE(got, 3 * thePi / 2 + 1e-6);
    }
}
