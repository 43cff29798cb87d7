// Quaternions: conversions, products, power and spherical interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/KvTestSupport.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Quaternion.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"

namespace {

const float theS = 0.7071068f;

void
expectQuat(const UT_Quaternion &q, float x, float y, float z, float w,
           float tol = 1e-6f)
{
    EXPECT_NEAR(q.x(), x, tol);
    EXPECT_NEAR(q.y(), y, tol);
    EXPECT_NEAR(q.z(), z, tol);
    EXPECT_NEAR(q.w(), w, tol);
}

// q and -q are the same rotation.
void
expectSameRotation(const UT_Quaternion &q, const double want[4], double tol)
{
    const double sign =
        (q.x() * want[0] + q.y() * want[1] + q.z() * want[2] +
         q.w() * want[3]) < 0 ? -1.0 : 1.0;
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(q(i), sign * want[i], tol) << "component " << i;
}

void
expectMatrix(const UT_Matrix3 &m, const float want[9], float tol)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m.data()[i], want[i], tol) << "element " << i;
}

bool
allFinite(const UT_Quaternion &q)
{
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(q(i)))
            return false;
    return true;
}

} // namespace

TEST(UT_QuaternionTest, AngleAxis)
{
    UT_Vector3 axis(0, 0, 2);
    UT_Quaternion q(90, axis, 1);
    expectQuat(q, 0, 0, theS, theS);
    EXPECT_EQ(axis, UT_Vector3(0, 0, 1)); // normalised in place
    UT_Matrix3 m;
    q.getRotationMatrix(m);
    const float rows[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    expectMatrix(m, rows, 1e-6f);
    expectMatrix(UT_Matrix3::rotationMat(4, float(M_PI / 2)), rows, 1e-6f);

    // Without normalisation the caller's axis is used as it is.
    UT_Vector3 longAxis(0, 0, 2);
    UT_Quaternion unnorm(90, longAxis, 0);
    expectQuat(unnorm, 0, 0, 2 * theS, theS);
    EXPECT_EQ(longAxis, UT_Vector3(0, 0, 2));

    // Angles are brought into [0, 360] by whole turns.
    struct Case {
        float a, b;
    } same[] = {{-90, 270}, {450, 90}, {-450, 270}, {720, 360}, {1e6f, 1e6f}};
    for (const Case &c : same) {
        UT_Vector3 a1(1, 2, 3), a2(1, 2, 3);
        UT_Quaternion qa(c.a, a1, 1), qb(c.b, a2, 1);
        expectQuat(qa, qb.x(), qb.y(), qb.z(), qb.w(), 1e-6f);
    }
    // Whole negative turns add up to 0 itself: no rotation, with zeros of
    // the axis's own sign (large angles included).
    for (float a : {-720.0f, -72000.0f}) {
        UT_Vector3 ax(1, 1, 1);
        UT_Quaternion q(a, ax, 0);
        SCOPED_TRACE(a);
        for (int i = 0; i < 3; i++)
            EXPECT_FALSE(std::signbit(q(i))) << i;
        EXPECT_EQ(q.w(), 1.0f);
    }
    UT_Vector3 any(0.3f, -2, 5);
    UT_Quaternion full(720, any, 1);
    expectQuat(full, 0, 0, 0, -1, 1e-6f);
    // Huge and non-finite angles end and give finite rotations.
    for (float a : {3e38f, -3e38f, INFINITY, -INFINITY, NAN, 7.2e9f}) {
        UT_Vector3 ax(0, 1, 0);
        UT_Quaternion h(a, ax, 1);
        EXPECT_TRUE(allFinite(h)) << a;
        EXPECT_NEAR(h.norm2(), 1.0, 1e-6) << a;
    }
}

TEST(UT_QuaternionTest, MatrixConversions)
{
    // Trace -1 takes the second branch with the X axis.
    UT_Matrix3 flip(1, 0, 0, 0, -1, 0, 0, 0, -1);
    UT_Quaternion q;
    q.updateFromRotationMatrix(flip);
    expectQuat(q, 1, 0, 0, 0, 0);

    // Round trip through many rotations, including half turns about each
    // axis and near them (the branches of the conversion).
    const float angles[] = {0.0f, 0.3f, -1.2f, 2.5f, 3.1415927f, -3.1f, 1.5707964f};
    UT_TransformOrder order;
    for (float a : angles)
        for (float b : angles)
            for (float c : {0.0f, 0.7f, 3.1415927f}) {
                UT_Matrix3 m;
                m.identity();
                m.rotate(a, b, c, order);
                UT_Quaternion r;
                r.updateFromRotationMatrix(m);
                EXPECT_NEAR(r.norm2(), 1.0, 1e-5);
                UT_Matrix3 back;
                r.getRotationMatrix(back);
                expectMatrix(back, m.data(), 2e-6f);
            }

    // The double form gives the same rotation without the final rounding.
    UT_Vector3 dax(1, 2, -1);
    const UT_Quaternion dq(73, dax, 1);
    UT_DMatrix3 dm;
    dq.getRotationMatrix(dm);
    UT_Matrix3 fm;
    dq.getRotationMatrix(fm);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(float(dm[i][j]), fm[i][j]);
    UT_Quaternion fromD;
    fromD.updateFromRotationMatrix(dm);
    expectQuat(fromD, dq.x(), dq.y(), dq.z(), dq.w(), 1e-7f);
    UT_Quaternion(0, 0, 0, 0).getRotationMatrix(dm);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(dm[i][j], i == j ? 1.0 : 0.0);

    // Zero norm gives the identity; the 4x4 form only below or at 0.
    UT_Quaternion tiny(1e-3f, 0, 0, 0);
    UT_Matrix3 m3;
    tiny.getRotationMatrix(m3);
    const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    expectMatrix(m3, id, 0);
    UT_Matrix4 m4;
    UT_Quaternion(0, 0, 0, 0).getTransformMatrix(m4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(m4[i][j], i == j ? 1.0f : 0.0f);
    tiny.getTransformMatrix(m4); // not treated as zero: a half turn about X
    EXPECT_NEAR(m4[1][1], -1, 1e-6f);
    EXPECT_NEAR(m4[2][2], -1, 1e-6f);
    EXPECT_EQ(m4[3][3], 1.0f);
    EXPECT_EQ(m4[0][3], 0.0f);

    // A non-unit quaternion gives the rotation of its direction.
    UT_Quaternion big(0, 0, 3 * theS, 3 * theS);
    big.getRotationMatrix(m3);
    const float rz[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    expectMatrix(m3, rz, 1e-6f);
}

TEST(UT_QuaternionTest, FromTwoVectors)
{
    struct Case {
        UT_Vector3 a, b;
        float x, y, z, w;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}, 0, 0, theS, theS},
        {{1, 0, 0}, {-1, 0, 0}, 0, 1, 0, 0},
        {{0, 0, 1}, {0, 0, -1}, 0, 1, 0, 0},
        {{0, 1, 0}, {0, -1, 0}, 1, 0, 0, 0},
        {{0, 0.6f, 0.8f}, {0, -0.6f, -0.8f}, 0, -0.8f, 0.6f, 0},
        {{0.6f, 0, 0.8f}, {-0.6f, 0, -0.8f}, -0.8f, 0, 0.6f, 0},
        {{0.6f, 0.8f, 0}, {-0.6f, -0.8f, 0}, -0.8f, 0.6f, 0, 0},
        {{0, 0, 1}, {0, 0, 1}, 0, 0, 0, 1},
        {{0, 0, 0}, {0, 0, 0}, 0, 0, 0, 1},
        {{0, 0, 0}, {1, 0, 0}, 0, 0, 0, 1},
        {{1, 0, 0}, {0, 0, 0}, 0, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.x() << "," << c.a.y() << ","
                                        << c.a.z() << " -> " << c.b.x() << ","
                                        << c.b.y() << "," << c.b.z());
        UT_Quaternion q;
        q.fromTwoVectors(c.a, c.b);
        expectQuat(q, c.x, c.y, c.z, c.w, 1e-6f);
    }

    // The rotation carries a onto b for arbitrary unit directions, and the
    // half turn for opposite ones keeps its axis perpendicular to a.
    UT_Vector3 dirs[] = {{1, 2, 3}, {-3, 0.5f, 2}, {0, 0, -1}, {0.2f, -1, 0},
                         {1, 1, 1}, {-1, -1, 0.1f}};
    for (UT_Vector3 &d : dirs)
        d.normalize();
    for (const UT_Vector3 &a : dirs)
        for (const UT_Vector3 &b : dirs) {
            for (const UT_Vector3 &to : {b, -a}) {
                UT_Quaternion q;
                q.fromTwoVectors(a, to);
                UT_Matrix3 m;
                q.getRotationMatrix(m);
                const UT_Vector3 got = a * m;
                EXPECT_NEAR(got.x(), to.x(), 2e-3f);
                EXPECT_NEAR(got.y(), to.y(), 2e-3f);
                EXPECT_NEAR(got.z(), to.z(), 2e-3f);
            }
        }
}

TEST(UT_QuaternionTest, ProductsAndQuotients)
{
    UT_Quaternion qz(0, 0, theS, theS);
    expectQuat(qz * qz, 0, 0, 1, 0, 1e-6f);

    UT_Quaternion a(0.1f, -0.5f, 0.3f, 0.8f), b(-0.4f, 0.2f, 0.6f, 0.3f);
    // this = this·q for *=; (a/b) = b⁻¹·a; a /= b gives a·b⁻¹.
    UT_Quaternion c = a;
    c *= b;
    expectQuat(c, (a * b).x(), (a * b).y(), (a * b).z(), (a * b).w(), 0);
    UT_Quaternion left = a / b;
    const UT_Quaternion back = b * left;
    expectQuat(back, a.x(), a.y(), a.z(), a.w(), 1e-6f);
    UT_Quaternion right = a;
    right /= b;
    const UT_Quaternion back2 = right * b;
    expectQuat(back2, a.x(), a.y(), a.z(), a.w(), 1e-6f);

    UT_Quaternion s = a;
    s *= 2.0f;
    expectQuat(s, 0.2f, -1.0f, 0.6f, 1.6f, 0);
    s /= 2.0f;
    expectQuat(s, a.x(), a.y(), a.z(), a.w(), 0);
    s += b;
    expectQuat(s, a.x() + b.x(), a.y() + b.y(), a.z() + b.z(), a.w() + b.w(), 0);

    UT_Quaternion cd;
    cd.assignCrossDot(UT_Quaternion(1, 0, 0, 5), UT_Quaternion(0, 1, 0, 7));
    expectQuat(cd, 0, 0, 1, 0, 0);
    cd.assignCrossDot(UT_Quaternion(1, 2, 3, 9), UT_Quaternion(4, 5, 6, 9));
    expectQuat(cd, -3, 6, -3, 32, 0);
}

TEST(UT_QuaternionTest, Power)
{
    UT_Quaternion half(0, 0, 1, 0);
    half.power(0.5f);
    expectQuat(half, 0, 0, theS, theS, 1e-6f);
    UT_Quaternion id(0, 0, 0, 1);
    id.power(0.3f);
    expectQuat(id, 0, 0, 0, 1, 0);
    // A third of a rotation three times over is the rotation.
    UT_Vector3 axis(1, -2, 0.5f);
    UT_Quaternion q(100, axis, 1), third = q;
    third.power(1.0f / 3.0f);
    const UT_Quaternion again = third * third * third;
    expectQuat(again, q.x(), q.y(), q.z(), q.w(), 1e-5f);
    // w slightly above 1 from rounding does not make NaNs.
    UT_Quaternion over(0, 0, 0, 1.0000001f);
    over.power(0.5f);
    EXPECT_TRUE(allFinite(over));
}

TEST(UT_QuaternionTest, Interpolate)
{
    UT_Vector3 ax1(0, 1, 0), ax2(1, 1, 0);
    const UT_Quaternion q0(40, ax1, 1), q1(130, ax2, 1);
    UT_Quaternion out;
    q0.interpolate(out, q1, 0);
    expectQuat(out, q0.x(), q0.y(), q0.z(), q0.w(), 1e-6f);
    q0.interpolate(out, q1, 1);
    expectQuat(out, q1.x(), q1.y(), q1.z(), q1.w(), 1e-6f);

    // Opposite quaternions: t = 0 gives this, the path stays unit.
    const UT_Quaternion neg(-q0.x(), -q0.y(), -q0.z(), -q0.w());
    q0.interpolate(out, neg, 0);
    expectQuat(out, q0.x(), q0.y(), q0.z(), q0.w(), 1e-6f);
    q0.interpolate(out, neg, 0.5f);
    EXPECT_NEAR(out.norm2(), 1.0, 1e-5);

    // Nearly equal quaternions blend linearly.
    UT_Vector3 ax3(0, 1, 0);
    const UT_Quaternion q2(40.01f, ax3, 1);
    q0.interpolate(out, q2, 0.25f);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(out(i), 0.75f * q0(i) + 0.25f * q2(i), 1e-7f);

    // keep: with keep = 1 the weight of this stays 1 while t grows.
    const UT_Quaternion qa(0, 0, 0, 1), qb(0, 0, theS, theS);
    qa.interpolate(out, qb, 1.0f, 1.0f);
    const double w0 = std::sin(M_PI / 4) / std::sin(M_PI / 4);
    EXPECT_NEAR(out.w(), w0 * 1 + 1 * theS, 1e-6);

    // out may be this.
    UT_Quaternion self = q0;
    self.interpolate(self, q1, 1);
    expectQuat(self, q1.x(), q1.y(), q1.z(), q1.w(), 1e-6f);

    // Non-unit input whose dot exceeds 1 gives no NaN.
    const UT_Quaternion big(0, 0, 0, 2);
    big.interpolate(out, big, 0.5f);
    EXPECT_TRUE(allFinite(out));
}

// Products, matrices and slerp against scipy's Rotation
// (tests/math/gen_transforms.py).
TEST(UT_QuaternionTest, MatchesReference)
{
    std::ifstream in(kvtest::sourceDir() + "/tests/math/data/quaternions.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ls(line);
        float a[4], b[4], t;
        double prod[4], slerp[4];
        float mat[9];
        for (float &v : a)
            ls >> v;
        for (float &v : b)
            ls >> v;
        ls >> t;
        for (double &v : prod)
            ls >> v;
        for (float &v : mat)
            ls >> v;
        for (double &v : slerp)
            ls >> v;
        ASSERT_FALSE(ls.fail()) << line;
        const UT_Quaternion q1(a[0], a[1], a[2], a[3]);
        const UT_Quaternion q2(b[0], b[1], b[2], b[3]);
        expectSameRotation(q1 * q2, prod, 1e-6);
        UT_Matrix3 m;
        q1.getRotationMatrix(m);
        expectMatrix(m, mat, 1e-6f);
        UT_Quaternion fromM;
        fromM.updateFromRotationMatrix(m);
        const double qd[4] = {a[0], a[1], a[2], a[3]};
        expectSameRotation(fromM, qd, 2e-6);
        UT_Quaternion s;
        q1.interpolate(s, q2, t);
        expectSameRotation(s, slerp, 2e-6);
        ++rows;
    }
    EXPECT_EQ(rows, 40);
}

// Interpolation weights come from a sine series on [0, pi]: against the
// same formula with the library's sine, every component is within one float
// step, and almost all are equal.
TEST(UT_QuaternionTest, InterpolateMatchesTheLibrarySineWithinOneStep)
{
    unsigned s = 2024;
    auto draw = [&s] {
        s = s * 1664525u + 1013904223u;
        return double(s >> 8) / 16777216.0;
    };
    long compared = 0, differ = 0;
    for (int n = 0; n < 200000; ++n) {
        float a[4], b[4];
        double la = 0, lb = 0;
        for (int i = 0; i < 4; ++i) {
            a[i] = float(draw() * 2 - 1);
            b[i] = float(draw() * 2 - 1);
            la += double(a[i]) * a[i];
            lb += double(b[i]) * b[i];
        }
        for (int i = 0; i < 4; ++i) {
            a[i] = float(a[i] / std::sqrt(la));
            b[i] = float(b[i] / std::sqrt(lb));
        }
        // Mostly t in [0, 1] and keep 0; some extrapolation and keep.
        const float t = n % 10 == 0 ? float(draw() * 4 - 1.5) : float(draw());
        const float keep = n % 7 == 0 ? float(draw() * 3 - 1) : 0.0f;
        const UT_Quaternion qa(a[0], a[1], a[2], a[3]);
        const UT_Quaternion qb(b[0], b[1], b[2], b[3]);
        UT_Quaternion got;
        qa.interpolate(got, qb, t, keep);

        double d = 0;
        for (int i = 0; i < 4; ++i)
            d += double(a[i]) * b[i];
        if (std::fabs(d + 1.0) < 1e-5 || d < -1.0 ||
            std::fabs(d - 1.0) < 1e-5 || d > 1.0)
            continue;
        const double u = 1.0 - (1.0 - double(keep)) * t;
        const double omega = std::acos(d);
        const double inv = 1.0 / std::sqrt((1.0 - d) * (1.0 + d));
        const double s0 = std::sin(u * omega) * inv;
        const double s1 = std::sin(double(t) * omega) * inv;
        for (int i = 0; i < 4; ++i) {
            const float want = float(s0 * a[i] + s1 * b[i]);
            ++compared;
            if (got(i) != want) {
                ++differ;
                ASSERT_EQ(std::nextafter(want, got(i)), got(i))
                    << "n " << n << " component " << i;
            }
        }
    }
    EXPECT_GT(compared, 700000);
    EXPECT_LT(differ, compared / 1000);
}

namespace {

// The interpolation weights as computed one sine at a time: the odd series
// of sin folded at pi/2, with the library's sin outside [0, pi].
double referenceSine(double x)
{
    if (!(x >= 0.0 && x <= M_PI))
        return std::sin(x);
    const double r = M_PI - x;
    const double y = x < r ? x : r;
    const double y2 = y * y, y4 = y2 * y2, y8 = y4 * y4;
    const double a0 = -1.0 / 6.0 + y2 * (1.0 / 120.0);
    const double a1 = -1.0 / 5040.0 + y2 * (1.0 / 362880.0);
    const double a2 = -1.0 / 39916800.0 + y2 * (1.0 / 6227020800.0);
    const double a3 = -1.0 / 1307674368000.0 + y2 * (1.0 / 355687428096000.0);
    const double a4 = -1.0 / 121645100408832000.0;
    const double p = (a0 + y4 * a1) + y8 * ((a2 + y4 * a3) + y8 * a4);
    return y + y * (y2 * p);
}

} // namespace

// Over many unit pairs (and keep weights), the interpolation gives the bits
// of the weights computed one sine at a time.
TEST(UT_QuaternionTest, InterpolateBitsMatchOneSineAtATime)
{
    uint32_t state = 0xC0FFEEu;
    auto uniform = [&state]() {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 24);
    };
    for (int i = 0; i < 100000; ++i) {
        double a[4], b[4], la = 0, lb = 0;
        for (int c = 0; c < 4; ++c) {
            a[c] = uniform() * 2 - 1;
            b[c] = i % 7 == 0 ? a[c] + (uniform() - 0.5) * 1e-3
                              : uniform() * 2 - 1;
            la += a[c] * a[c];
            lb += b[c] * b[c];
        }
        const UT_Quaternion q0(float(a[0] / std::sqrt(la)),
                               float(a[1] / std::sqrt(la)),
                               float(a[2] / std::sqrt(la)),
                               float(a[3] / std::sqrt(la)));
        const UT_Quaternion q1(float(b[0] / std::sqrt(lb)),
                               float(b[1] / std::sqrt(lb)),
                               float(b[2] / std::sqrt(lb)),
                               float(b[3] / std::sqrt(lb)));
        const float t = float(uniform() * 1.4 - 0.2);
        const float keep = i % 3 == 0 ? float(uniform()) : 0.0f;
        UT_Quaternion got;
        q0.interpolate(got, q1, t, keep);

        const double u = 1.0 - (1.0 - double(keep)) * t;
        const double d = q0.dot(q1);
        if (std::fabs(d + 1.0) < 1e-5 || d < -1.0 ||
            std::fabs(d - 1.0) < 1e-5 || d > 1.0)
            continue;  // the linear and opposite forms have no sines
        const double omega = std::acos(d);
        const double inv = 1.0 / std::sqrt((1.0 - d) * (1.0 + d));
        const double s0 = referenceSine(u * omega) * inv;
        const double s1 = referenceSine(double(t) * omega) * inv;
        for (int c = 0; c < 4; ++c) {
            const float want = float(s0 * q0(c) + s1 * q1(c));
            ASSERT_EQ(std::memcmp(&want, &got.data()[c], sizeof(float)), 0)
                << "pair " << i << " component " << c;
        }
    }
}
