#include "math/UT_Plane.h"

#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

namespace {

void expectVec(const UT_Vector3 &v, float x, float y, float z,
               float tol = 1e-6f)
{
    EXPECT_NEAR(v.x(), x, tol);
    EXPECT_NEAR(v.y(), y, tol);
    EXPECT_NEAR(v.z(), z, tol);
}

const UT_Vector3 kFar(FLT_MAX, FLT_MAX, FLT_MAX);

// Big-endian bytes of floats, as the binary stored form writes them.
std::string beFloats(std::initializer_list<float> vals)
{
    std::string out;
    for (float f : vals)
    {
        unsigned char b[4];
        uint32_t u;
        std::memcpy(&u, &f, 4);
        for (int i = 0; i < 4; i++)
            b[i] = (u >> (24 - 8 * i)) & 0xff;
        out.append(reinterpret_cast<char *>(b), 4);
    }
    return out;
}

} // namespace

TEST(UT_PlaneTest, ConstructForms)
{
    struct CodeCase {
        int code;
        float nx, ny, nz;
    } codes[] = {{0, 0, 0, 1}, {1, 1, 0, 0}, {2, 0, 1, 0}, {-3, 0, 1, 0}};
    for (const CodeCase &c : codes)
    {
        UT_Plane p(c.code);
        expectVec(p.origin, 0, 0, 0);
        expectVec(p.normal, c.nx, c.ny, c.nz);
    }
    expectVec(UT_Plane().normal, 0, 0, 1);

    UT_Plane n(UT_Vector3(1, 2, 3), UT_Vector3(0, 3, 4), 1);
    expectVec(n.origin, 1, 2, 3);
    expectVec(n.normal, 0, 0.6f, 0.8f);
    UT_Plane raw(UT_Vector3(1, 2, 3), UT_Vector3(0, 3, 4), 0);
    expectVec(raw.normal, 0, 3, 4);

    // The plane equation keeps its normal unnormalised and puts the origin
    // on the first axis the plane crosses (z, then y, then x).
    struct EqCase {
        UT_Vector4 eq;
        UT_Vector3 origin;
    } eqs[] = {
        {UT_Vector4(0, 0, 2, -4), UT_Vector3(0, 0, 2)},
        {UT_Vector4(1, 1, 4, 8), UT_Vector3(0, 0, -2)},
        {UT_Vector4(3, 2, 0, 6), UT_Vector3(0, -3, 0)},
        {UT_Vector4(-2, 0, 0, 6), UT_Vector3(3, 0, 0)},
        {UT_Vector4(0, 0, 0, 5), UT_Vector3(0, 0, 0)},
    };
    for (const EqCase &c : eqs)
    {
        UT_Plane p(c.eq);
        EXPECT_TRUE(p.origin == c.origin) << c.eq.x() << c.eq.y() << c.eq.z();
        EXPECT_TRUE(p.normal == c.eq.xyz());
    }
    UT_Plane eq(UT_Vector4(0, 0, 2, -4));
    EXPECT_EQ(eq.isOnPlane(UT_Vector3(5, 5, 2)), 1);
    EXPECT_EQ(eq.isOnPlane(UT_Vector3(5, 5, 2.1f)), 0);

    UT_Plane tri(UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0));
    expectVec(tri.normal, 0, 0, -1);
    UT_Plane tri2(UT_Vector3(1, 1, 1), UT_Vector3(1, 1, 3), UT_Vector3(1, 4, 1));
    expectVec(tri2.origin, 1, 1, 1);
    expectVec(tri2.normal, 1, 0, 0);
    // Points on one line give a zero normal, never NaN.
    UT_Plane line(UT_Vector3(0, 0, 0), UT_Vector3(1, 1, 1), UT_Vector3(2, 2, 2));
    EXPECT_TRUE(line.normal == UT_Vector3(0, 0, 0));

    UT_Plane copy(tri2);
    EXPECT_TRUE(copy.origin == tri2.origin && copy.normal == tri2.normal);
    EXPECT_STREQ(copy.className(), "UT_Plane");
}

TEST(UT_PlaneTest, IntersectLinesAndRays)
{
    UT_Plane z0(0); // z = 0, normal +Z
    UT_Vector3 hit(1, 1, 1);

    struct Case {
        UT_Vector3 o, d;
        int rayResult;          // 0 hit, -1 none
        UT_Vector3 lineResult;  // kFar for parallel
    } cases[] = {
        {UT_Vector3(1, 2, 5), UT_Vector3(0, 0, -1), 0, UT_Vector3(1, 2, 0)},
        {UT_Vector3(1, 2, 5), UT_Vector3(1, 0, -2), 0, UT_Vector3(3.5f, 2, 0)},
        // Plane behind the ray: the line still meets it.
        {UT_Vector3(0, 0, 5), UT_Vector3(0, 0, 1), -1, UT_Vector3(0, 0, 0)},
        // Parallel, and within the parallel tolerance.
        {UT_Vector3(0, 0, 5), UT_Vector3(1, 0, 0), -1, kFar},
        {UT_Vector3(0, 0, 5), UT_Vector3(1, 0, 1e-6f), -1, kFar},
        {UT_Vector3(0, 0, 5), UT_Vector3(0, 0, 0), -1, kFar},
        // Starting on the plane: t = 0 counts as a hit.
        {UT_Vector3(4, 4, 0), UT_Vector3(0, 1, 1), 0, UT_Vector3(4, 4, 0)},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.o.x() << "," << c.o.y() << ","
                                          << c.o.z() << " dir " << c.d.x()
                                          << "," << c.d.y() << "," << c.d.z());
        UT_Vector3 l = z0.intersectLine(c.o, c.d);
        expectVec(l, c.lineResult.x(), c.lineResult.y(), c.lineResult.z());
        EXPECT_EQ(z0.intersectRay(c.o, c.d, hit), c.rayResult);
        if (c.rayResult == 0)
            expectVec(hit, c.lineResult.x(), c.lineResult.y(), c.lineResult.z());
        else
            EXPECT_TRUE(hit == kFar);
    }

    // Against the parallel plane through another point (z = 3).
    EXPECT_EQ(z0.intersectRay(UT_Vector3(9, 9, 3), UT_Vector3(1, 2, 5),
                              UT_Vector3(0, 0, -1), hit), 0);
    expectVec(hit, 1, 2, 3);
    EXPECT_EQ(z0.intersectRay(UT_Vector3(9, 9, 7), UT_Vector3(1, 2, 5),
                              UT_Vector3(0, 0, -1), hit), -1);
    EXPECT_TRUE(hit == kFar);

    // A NaN direction is a miss, not a NaN hit reported as success.
    UT_Vector3 nanDir(NAN, 0, -1);
    EXPECT_EQ(z0.intersectRay(UT_Vector3(0, 0, 5), nanDir, hit), -1);
    EXPECT_TRUE(hit == kFar);

    // Random tilted planes: the hit lies on the plane and on the line.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-3, 3);
    for (int i = 0; i < 500; i++)
    {
        UT_Plane p(UT_Vector3(u(rng), u(rng), u(rng)),
                   UT_Vector3(u(rng), u(rng), u(rng)), 1);
        UT_Vector3 o(u(rng), u(rng), u(rng)), d(u(rng), u(rng), u(rng));
        if (std::fabs(p.normal.dot(d)) < 0.05)
            continue;
        UT_Vector3 x = p.intersectLine(o, d);
        EXPECT_NEAR(p.normal.dot(x - p.origin), 0, 1e-4) << i;
        UT_Vector3 across;
        across.cross(x - o, d);
        EXPECT_NEAR(std::sqrt(across.length2()), 0,
                    1e-4 * (1 + (x - o).length2())) << i;
    }
}

TEST(UT_PlaneTest, ProjectReflectProjectOnPlane)
{
    UT_Plane z0(0);
    UT_Vector3 p(1, 2, 3);
    z0.reflect(p);
    expectVec(p, 1, 2, -3);

    // Unnormalised normal: results must not depend on its length.
    UT_Plane tilted(UT_Vector3(0, 0, 1), UT_Vector3(0, 0, 4), 0);
    UT_Vector3 foot;
    double s = tilted.project(UT_Vector3(5, 6, 3), foot);
    expectVec(foot, 5, 6, 1);
    EXPECT_DOUBLE_EQ(s, -8); // in front of the normal: negative
    s = tilted.project(UT_Vector3(5, 6, -1), foot);
    EXPECT_DOUBLE_EQ(s, 8);
    expectVec(tilted.project(UT_Vector3(-2, 0, 7)), -2, 0, 1);
    UT_Vector3 q(0, 0, 4);
    tilted.reflect(q);
    expectVec(q, 0, 0, -2);

    UT_Plane diag(UT_Vector3(1, 0, 0), UT_Vector3(1, 1, 0), 1);
    UT_Vector3 r(3, 0, 5);
    diag.reflect(r);
    expectVec(r, 1, -2, 5, 1e-5f);
    expectVec(diag.project(UT_Vector3(3, 0, 5)), 2, -1, 5, 1e-5f);
    EXPECT_EQ(diag.isOnPlane(UT_Vector3(0, 1, 9)), 1);
    EXPECT_EQ(diag.isOnPlane(UT_Vector3(0, 1.001f, 9)), 0);

    // A zero normal (from points on one line) leaves points where they are:
    // the plain formula divides by the normal's length and makes them NaN.
    UT_Plane flat(UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0), UT_Vector3(2, 0, 0));
    UT_Vector3 z(1, 2, 3);
    flat.reflect(z);
    expectVec(z, 1, 2, 3);
    EXPECT_EQ(flat.project(z, foot), 0);
    expectVec(foot, 1, 2, 3);
}

TEST(UT_PlaneTest, TransformRotationsAndMatrices)
{
    // A positive turn about X carries +Z toward -Y.
    UT_Plane p(UT_Vector3(0, 0, 1), UT_Vector3(0, 0, 1), 1);
    p.rotate(1, float(M_PI / 2));
    expectVec(p.origin, 0, -1, 0);
    expectVec(p.normal, 0, -1, 0);

    UT_Plane a(UT_Vector3(1, 0, 0), UT_Vector3(1, 0, 0), 1);
    UT_Vector3 axis(0, 0, 2);
    a.rotate(axis, float(M_PI / 2), 1);
    expectVec(axis, 0, 0, 2); // the caller's axis is not touched
    expectVec(a.origin, 0, 1, 0);
    expectVec(a.normal, 0, 1, 0);

    // A non-uniform scale: the normal follows the inverse transpose, so
    // the plane x + y = 0 scaled by 2 in x becomes x + 2y = 0.
    UT_Plane d(UT_Vector3(0, 0, 0), UT_Vector3(1, 1, 0), 1);
    UT_Matrix4 s;
    s.identity();
    s[0][0] = 2;
    s[3][2] = 5;
    UT_Matrix4 keep = s;
    d.transform(static_cast<const UT_Matrix4 &>(keep));
    EXPECT_TRUE(keep == s);
    expectVec(d.origin, 0, 0, 5);
    expectVec(d.normal, float(1 / std::sqrt(5.0)), float(2 / std::sqrt(5.0)), 0);

    // The non-const form leaves the inverse transpose in the matrix.
    UT_Plane e(UT_Vector3(0, 0, 0), UT_Vector3(1, 1, 0), 1);
    UT_Matrix4 m = s;
    e.transform(m);
    EXPECT_TRUE(e.origin == d.origin && e.normal == d.normal);
    UT_Matrix4 want(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -5, 0, 0, 0, 1);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(m.data()[i], want.data()[i], 1e-6) << i;

    // Random affine transforms: points of the plane stay on the plane.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-2, 2);
    for (int iter = 0; iter < 300; iter++)
    {
        UT_Matrix4 x;
        for (int i = 0; i < 16; i++)
            x.data()[i] = u(rng);
        x[0][3] = x[1][3] = x[2][3] = 0;
        x[3][3] = 1;
        UT_Matrix3 lin(x);
        if (std::fabs(lin.determinant()) < 0.2)
            continue;
        UT_Plane pl(UT_Vector3(u(rng), u(rng), u(rng)),
                    UT_Vector3(u(rng), u(rng), u(rng)), 1);
        UT_Vector3 t1, t2;
        t1.perpendicularTo(pl.normal);
        t2.cross(pl.normal, t1);
        UT_Vector3 pts[3] = {pl.origin, pl.origin + t1 * 1.5f,
                             pl.origin + t2 * -2.0f};
        pl.transform(static_cast<const UT_Matrix4 &>(x));
        EXPECT_NEAR(pl.normal.length2(), 1, 1e-5);
        for (UT_Vector3 &q : pts)
        {
            q *= x;
            EXPECT_NEAR(pl.normal.dot(q - pl.origin), 0, 2e-4) << iter;
        }
    }
}

// A stream that ends or turns to text inside the numbers fails (-1) and
// leaves the plane alone: answering 0 there would report a cut-short
// file as a plane read, with half its values left over from before.
TEST(UT_PlaneTest, LoadStoredForms)
{
    struct Case {
        std::string text;
        int result;
    } cases[] = {
        {"UT_Plane 1 2 3 0 0 1", 0},
        {"  \n UT_Plane\t1 2 3\n0 0 1\n", 0},
        {"UT_PlaneAndMore 1 2 3 0 0 1", 0}, // only the first 8 characters count
        {"UT_Plan 1 2 3 0 0 1", -1},
        {"UT_plane 1 2 3 0 0 1", -1},
        {"", -1},
        {"UT_Plane 1 2 3 0 0", -1},     // ends inside the normal
        {"UT_Plane 1 2 x 0 0 1", -1},   // not a number
    };
    for (const Case &c : cases)
    {
        std::istringstream is(c.text);
        UT_Plane p(UT_Vector3(7, 7, 7), UT_Vector3(0, 1, 0), 0);
        EXPECT_EQ(p.load(is, 0), c.result) << "'" << c.text << "'";
        if (c.result == 0)
        {
            expectVec(p.origin, 1, 2, 3);
            expectVec(p.normal, 0, 0, 1);
        }
        else
        {
            // A failed load leaves the plane as it was.
            expectVec(p.origin, 7, 7, 7);
            expectVec(p.normal, 0, 1, 0);
        }
    }

    std::string good = "UT_Plane" + beFloats({1, -2, 3.5f, 0, 1, 0});
    struct BinCase {
        std::string bytes;
        int result;
    } bins[] = {
        {good, 0},
        {"UT_Plank" + good.substr(8), -1},
        {good.substr(0, 7), -1},
        {good.substr(0, good.size() - 1), -1},
    };
    for (const BinCase &c : bins)
    {
        std::istringstream is(c.bytes);
        UT_Plane p(5);
        EXPECT_EQ(p.load(is, 1), c.result) << c.bytes.size();
        if (c.result == 0)
        {
            expectVec(p.origin, 1, -2, 3.5f);
            expectVec(p.normal, 0, 1, 0);
        }
    }
}
