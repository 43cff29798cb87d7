/*
 * Checks a coordinate frame made of an origin, two axes and a normal: how it is built, turned,
 * given new axes, turned into a matrix, taken apart into Euler angles and loaded from a stream.
 * Vectors are rows multiplied from the left, so matrix rows are the images of the unit axes and
 * translation sits in the fourth row. Expected values come from hand-worked cases, from the
 * library's own matrices, or from the double-precision rotation helpers here, which share no code
 * with the library. Random cases use fixed seeds and hold no state between tests, so the tests may
 * run in any order.
 */
#include "math/UT_CoordSpace.h"

#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"

#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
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

// The default tolerance is ten times wider than in the overload above, because here both sides are
// usually computed floats rather than exact literals.
void expectVec(const UT_Vector3 &v, const UT_Vector3 &w, float tol = 1e-5f)
{
    expectVec(v, w.x(), w.y(), w.z(), tol);
}

// Unit, mutually perpendicular axes with x × y = z.
void expectRightHandedFrame(const UT_CoordSpace &c, float tol = 1e-5f)
{
    // Squared lengths avoid a square root; near 1, a length error of e shows up as about 2e, so
    // the tolerance is twice as strict on the length itself.
    EXPECT_NEAR(c.xAxis.length2(), 1, tol);
    EXPECT_NEAR(c.yAxis.length2(), 1, tol);
    EXPECT_NEAR(c.normal.length2(), 1, tol);
    // Only x·y needs its own check: the comparison of x × y with the normal below also proves that
    // the normal is perpendicular to both axes, and its sign rules out a left-handed frame.
    EXPECT_NEAR(c.xAxis.dot(c.yAxis), 0, tol);
    UT_Vector3 z;
    z.cross(c.xAxis, c.yAxis);
    expectVec(z, c.normal, tol);
}

// Row-vector rotation about a single axis (0 x, 1 y, 2 z), in double.
void axisRotation(int axis, double a, double r[3][3])
{
    double c = std::cos(a), s = std::sin(a);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r[i][j] = i == j;
    // The next two axes in cyclic order span the plane of rotation, which gives every axis the
    // same sense of turn. For axis 2, p is 0 and q is 1, so a quarter turn sends the row (1, 0, 0)
    // to (0, 1, 0).
    int p = (axis + 1) % 3, q = (axis + 2) % 3;
    r[p][p] = c;
    r[p][q] = s;
    r[q][p] = -s;
    r[q][q] = c;
}

// The rotation built from Euler angles in a rotation order (0 xyz ... 5
// zyx, first letter applied first), independently of the library.
void eulerMatrix(int rotOrder, const double ang[3], double out[3][3])
{
    static const int seq[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                  {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out[i][j] = i == j;
    for (int k = 0; k < 3; k++)
    {
        // Angles are indexed by axis, not by position in the order. For order 3 (y, z, x) the
        // first factor uses ang[1], the second ang[2] and the last ang[0].
        int axis = seq[rotOrder][k];
        double r[3][3], t[3][3];
        axisRotation(axis, ang[axis], r);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
            {
                // Each new rotation is multiplied on the right, so with row vectors the first
                // letter acts first. The product goes to t because out is still being read while
                // it is formed.
                t[i][j] = 0;
                for (int l = 0; l < 3; l++)
                    t[i][j] += out[i][l] * r[l][j];
            }
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                out[i][j] = t[i][j];
    }
}

// Big-endian bytes of floats, as the binary stored form holds them.
std::string beFloats(std::initializer_list<float> vals)
{
    std::string out;
    for (float f : vals)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        // Shifting takes the most significant byte first whatever the byte order of the host:
        // 1.0f, held as 0x3f800000, gives 3f 80 00 00.
        for (int i = 0; i < 4; i++)
            out += char((u >> (24 - 8 * i)) & 0xff);
    }
    return out;
}

} // namespace

TEST(UT_CoordSpaceTest, ConstructForms)
{
    // Each triple is a cyclic shift of x, y, z, which keeps it right-handed. Code 9 expects the
    // same axes as code 2, pinning what a code outside 0 to 2 gives.
    struct Case {
        int code;
        UT_Vector3 x, y, n;
    } cases[] = {
        {0, UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0), UT_Vector3(0, 0, 1)},
        {1, UT_Vector3(0, 1, 0), UT_Vector3(0, 0, 1), UT_Vector3(1, 0, 0)},
        {2, UT_Vector3(0, 0, 1), UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0)},
        {9, UT_Vector3(0, 0, 1), UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0)},
    };
    for (const Case &c : cases)
    {
        UT_CoordSpace s(c.code);
        EXPECT_TRUE(s.xAxis == c.x && s.yAxis == c.y && s.normal == c.n)
            << c.code;
        expectRightHandedFrame(s);
    }

    UT_CoordSpace two(2);
    // Flipping the normal alone would make the frame left-handed, so the two axes trade places as
    // well: (0, 0, 1) and (1, 0, 0) swap, and their cross product is then (0, -1, 0).
    two.negate();
    expectVec(two.xAxis, 1, 0, 0);
    expectVec(two.yAxis, 0, 0, 1);
    expectVec(two.normal, 0, -1, 0);
    expectRightHandedFrame(two);

    // The axes have lengths 2, 3 and 5, so a vector that was normalised can be told from one
    // stored as given. The last argument asks for normalising; a null z means the normal is
    // derived from x and y.
    UT_Vector3 o(1, 2, 3), x(2, 0, 0), y(0, 3, 0), z(0, 0, 5);
    UT_CoordSpace a(o, x, y, nullptr, 1);
    expectVec(a.origin, 1, 2, 3);
    expectVec(a.xAxis, 1, 0, 0);
    expectVec(a.normal, 0, 0, 1);
    UT_CoordSpace b(o, x, y, nullptr, 0);
    expectVec(b.xAxis, 2, 0, 0);
    expectVec(b.yAxis, 0, 3, 0);
    expectVec(b.normal, 0, 0, 1); // x × y is always normalised
    UT_CoordSpace c(o, x, y, &z, 0);
    expectVec(c.normal, 0, 0, 5);
    UT_CoordSpace d(o, x, y, &z, 1);
    expectVec(d.normal, 0, 0, 1);

    // Three points: the first is the origin and the second gives the direction of x, here (2, 0,
    // 0) cut to unit length. The frame must come out orthonormal, which the random frames of the
    // later tests rely on.
    UT_CoordSpace tri(UT_Vector3(1, 1, 1), UT_Vector3(3, 1, 1),
                      UT_Vector3(1, 1, 4));
    expectVec(tri.origin, 1, 1, 1);
    expectVec(tri.xAxis, 1, 0, 0);
    expectRightHandedFrame(tri);
    EXPECT_STREQ(tri.className(), "UT_CoordSpace");
    // Calling through the base pointer shows that the name is resolved virtually.
    UT_Plane *asPlane = &tri;
    EXPECT_STREQ(asPlane->className(), "UT_CoordSpace");
}

TEST(UT_CoordSpaceTest, TransformRotateAndTransformKeepTheFrame)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-3, 3);
    for (int iter = 0; iter < 100; iter++)
    {
        UT_CoordSpace s(UT_Vector3(u(rng), u(rng), u(rng)),
                        UT_Vector3(u(rng), u(rng), u(rng)),
                        UT_Vector3(u(rng), u(rng), u(rng)));
        UT_Vector3 axis(u(rng), u(rng), u(rng));
        float angle = u(rng);

        // Rotation through the virtual interface, and the same rotation as
        // a matrix: every vector is turned like a direction, the origin
        // like a point.
        UT_CoordSpace r(s);
        UT_Plane &asPlane = r;
        asPlane.rotate(axis, angle, 1);
        UT_Vector3 ax(axis);
        UT_Matrix3 rot = UT_Matrix3::rotationMat(ax, angle, 1);
        // The origin gets a wider tolerance than the axes because its coordinates range up to 3,
        // so its rounding error is larger than that of unit vectors.
        expectVec(r.origin, s.origin * rot, 1e-4f);
        expectVec(r.xAxis, s.xAxis * rot, 1e-5f);
        expectVec(r.yAxis, s.yAxis * rot, 1e-5f);
        expectVec(r.normal, s.normal * rot, 1e-5f);
        expectRightHandedFrame(r);

        UT_Matrix4 m4;
        m4 = rot;
        // Row 3 is the translation, applied after the rotation. It must shift the origin by
        // exactly (1, 0, 0) and leave the directions alone, which the checks below separate.
        m4[3][0] = 1;
        UT_CoordSpace t(s);
        UT_Matrix4 keep = m4;
        // The cast selects the const overload, which must leave its argument unchanged; the
        // non-const one writes to the matrix, as shown at the end of this test.
        t.transform(static_cast<const UT_Matrix4 &>(keep));
        EXPECT_TRUE(keep == m4);
        expectVec(t.xAxis, r.xAxis, 1e-5f);
        expectVec(t.normal, r.normal, 1e-5f);
        expectVec(t.origin, r.origin + UT_Vector3(1, 0, 0), 1e-4f);
    }

    UT_CoordSpace q(0);
    q.rotate(4, float(M_PI / 2));
    expectVec(q.xAxis, 0, 1, 0);
    expectVec(q.yAxis, -1, 0, 0);
    expectVec(q.normal, 0, 0, 1);

    // The non-const form leaves the inverse transpose in the matrix.
    UT_Matrix4 sc;
    sc.identity();
    // Stretching y by 4 makes the inverse transpose hold 1/4 in that place. The scale is not a
    // rotation, yet the frame must still end up with unit axes.
    sc[1][1] = 4;
    UT_CoordSpace w(0);
    w.transform(sc);
    EXPECT_FLOAT_EQ(sc[1][1], 0.25f);
    expectRightHandedFrame(w);
}

TEST(UT_CoordSpaceTest, AxesSetAxisTurnsTheOthers)
{
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> u(-2, 2);
    for (int iter = 0; iter < 60; iter++)
    {
        for (int which = 0; which < 3; which++)
        {
            UT_CoordSpace s(UT_Vector3(1, 2, 3), UT_Vector3(u(rng), u(rng), u(rng)),
                            UT_Vector3(u(rng), u(rng), u(rng)));
            UT_Vector3 v(u(rng), u(rng), u(rng));
            if (which == 0)
                s.setXAxis(v, 1);
            else if (which == 1)
                s.setYAxis(v, 1);
            else
                s.setZAxis(v, 1);
            UT_Vector3 unit(v);
            unit.normalize();
            const UT_Vector3 &got =
                which == 0 ? s.xAxis : which == 1 ? s.yAxis : s.normal;
            // The axis that was set must match the normalised input closely, while the whole frame
            // gets a looser bound, since the other two axes are reached through a computed
            // rotation.
            expectVec(got, unit, 1e-6f);
            expectVec(s.origin, 1, 2, 3);
            expectRightHandedFrame(s, 1e-4f);
        }
    }

    UT_CoordSpace a(0);
    // Moving x onto y is a quarter turn about z, so y goes to -x and the normal stays.
    a.setXAxis(UT_Vector3(0, 2, 0), 1);
    expectVec(a.xAxis, 0, 1, 0);
    expectVec(a.yAxis, -1, 0, 0);
    expectVec(a.normal, 0, 0, 1);

    // Without normalising, the given vector is stored as it is.
    UT_CoordSpace n(0);
    // Only the direction drives the turn: z goes to y by a quarter turn about x, which takes y to
    // -z. The length 3 stays on the normal and does not scale the other two.
    n.setZAxis(UT_Vector3(0, 3, 0), 0);
    expectVec(n.normal, 0, 3, 0);
    expectVec(n.xAxis, 1, 0, 0);
    expectVec(n.yAxis, 0, 0, -1);

    // Opposite directions keep a right-handed frame.
    struct Opp {
        int which;
        UT_Vector3 x, y, z;
    } opp[] = {
        {0, UT_Vector3(-1, 0, 0), UT_Vector3(0, -1, 0), UT_Vector3(0, 0, 1)},
        {1, UT_Vector3(-1, 0, 0), UT_Vector3(0, -1, 0), UT_Vector3(0, 0, 1)},
        {2, UT_Vector3(1, 0, 0), UT_Vector3(0, -1, 0), UT_Vector3(0, 0, -1)},
    };
    for (const Opp &c : opp)
    {
        UT_CoordSpace s(0);
        if (c.which == 0)
            s.setXAxis(UT_Vector3(-1, 0, 0), 1);
        else if (c.which == 1)
            s.setYAxis(UT_Vector3(0, -1, 0), 1);
        else
            s.setZAxis(UT_Vector3(0, 0, -1), 1);
        expectVec(s.xAxis, c.x);
        expectVec(s.yAxis, c.y);
        expectVec(s.normal, c.z);
    }

    // A zero axis is stored; the others stay as they were, free of NaN.
    UT_CoordSpace zero(0);
    zero.setXAxis(UT_Vector3(0, 0, 0), 1);
    expectVec(zero.xAxis, 0, 0, 0);
    expectVec(zero.yAxis, 0, 1, 0);
    expectVec(zero.normal, 0, 0, 1);

    UT_CoordSpace all(0);
    all.setAxes(UT_Vector3(0, 2, 0), UT_Vector3(0, 0, 2), UT_Vector3(2, 0, 0), 1);
    expectVec(all.xAxis, 0, 1, 0);
    expectVec(all.yAxis, 0, 0, 1);
    expectVec(all.normal, 1, 0, 0);
    // The same input with normalising off replaces the unit axes of the previous call and keeps
    // the length 2.
    all.setAxes(UT_Vector3(0, 2, 0), UT_Vector3(0, 0, 2), UT_Vector3(2, 0, 0), 0);
    expectVec(all.normal, 2, 0, 0);
}

TEST(UT_CoordSpaceTest, TransformAboutOriginAndFrameTransform)
{
    UT_CoordSpace s(UT_Vector3(5, 0, 2), UT_Vector3(1, 0, 0),
                    UT_Vector3(0, 1, 0), nullptr, 1);
    UT_Matrix3 quarter = UT_Matrix3::rotationMat(4, float(M_PI / 2));
    // Turning in place differs from rotate, which would also carry the origin (5, 0, 2) round to
    // (0, 5, 2).
    s.transformAboutOrigin(quarter);
    expectVec(s.origin, 5, 0, 2, 1e-5f);
    expectVec(s.xAxis, 0, 1, 0);
    expectVec(s.yAxis, -1, 0, 0);

    // The frame transform carries local points into the world: the local
    // origin to origin, the unit axes to origin + axis. The origin is the
    // translation of the rotated frame, not a translation the rotation is
    // applied after: that order would put the local origin at origin
    // times the rotation, off the space's own origin.
    UT_Matrix4 m;
    s.getTransform(m);
    expectVec(UT_Vector3(0, 0, 0) * m, s.origin);
    expectVec(UT_Vector3(1, 0, 0) * m, s.origin + s.xAxis);
    expectVec(UT_Vector3(0, 1, 0) * m, s.origin + s.yAxis);
    expectVec(UT_Vector3(0, 0, 1) * m, s.origin + s.normal);

    // These axes are perpendicular but not aligned with the world, so swapped rows and columns
    // would show. The matrix m is reused, so getTransform must overwrite whatever the first frame
    // left in it.
    UT_CoordSpace t(UT_Vector3(1, -2, 3), UT_Vector3(1, 1, 0),
                    UT_Vector3(-1, 1, 1), nullptr, 1);
    t.getTransform(m);
    UT_Vector3 zt;
    zt.cross(t.xAxis, t.yAxis);
    zt.normalize();
    expectVec(UT_Vector3(0, 0, 0) * m, t.origin);
    expectVec(UT_Vector3(2, 0, 0) * m, t.origin + t.xAxis * 2.0f);
    expectVec(UT_Vector3(0, 0, -1) * m, t.origin - zt);
}

TEST(UT_CoordSpaceTest, AnglesMatchIndependentRotations)
{
    // Rotation matrices (rows = images of the unit axes) with reference
    // angles from an independent library.
    std::ifstream in(kvtest::sourceDir() + "/tests/math/data/euler_angles.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int rows = 0;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ls(line);
        int rot;
        double ang[3], mat[9];
        ls >> rot >> ang[0] >> ang[1] >> ang[2];
        for (double &v : mat)
            ls >> v;
        // Reading the last number may reach the end of the line, which sets only the end-of-file
        // bit; fail() is true just when a number was missing or malformed.
        ASSERT_FALSE(ls.fail());
        rows++;

        // The third matrix row is not passed in: for a proper rotation it equals the cross product
        // of the first two, which the constructor derives.
        UT_CoordSpace s(UT_Vector3(4, 5, 6),
                        UT_Vector3(float(mat[0]), float(mat[1]), float(mat[2])),
                        UT_Vector3(float(mat[3]), float(mat[4]), float(mat[5])),
                        nullptr, 1);
        UT_TransformOrder order(UT_TransformOrder::TRS, rot);
        // An angle left unwritten would keep the value 99 and rebuild a wrong rotation.
        float rx = 99, ry = 99, rz = 99;
        ASSERT_EQ(s.getAngles(rx, ry, rz, order), 0) << line;
        double got[3] = {rx, ry, rz}, r[3][3];
        // The rotation is compared, not the angles, because different triples can describe the
        // same one: in xyz order, (a, b, c) and (a + π, π - b, c + π) agree.
        eulerMatrix(rot, got, r);
        for (int i = 0; i < 9; i++)
            EXPECT_NEAR(r[i / 3][i % 3], mat[i], 2e-5) << line;

        // The inverse angles rebuild the transpose.
        ASSERT_EQ(s.getInverseAngles(rx, ry, rz, order), 0) << line;
        double inv[3] = {rx, ry, rz};
        eulerMatrix(rot, inv, r);
        // The inverse of a rotation is its transpose, so the indices of r are swapped: for i = 1,
        // r[1][0] is held against row 0, column 1 of the matrix.
        for (int i = 0; i < 9; i++)
            EXPECT_NEAR(r[i % 3][i / 3], mat[i], 2e-5) << line;
    }
    // Guards against a data file that holds only comments, which would otherwise pass without
    // checking anything.
    EXPECT_GT(rows, 20);

    // Frames built here from random angles, including the middle angle at
    // and near a quarter turn, where the first and last angles share one
    // degree of freedom.
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> u(-M_PI, M_PI);
    const double middles[] = {M_PI / 2, -M_PI / 2, M_PI / 2 - 1e-3, 0};
    for (int iter = 0; iter < 240; iter++)
    {
        int rot = iter % 6;
        double ang[3] = {u(rng), u(rng), u(rng)};
        // For each rotation order, the axis applied second; it must agree with the middle column
        // of seq in eulerMatrix.
        static const int middleAxis[6] = {1, 2, 0, 2, 0, 1};
        if (iter % 3 == 0)
            ang[middleAxis[rot]] = middles[(iter / 3) % 4];
        double mat[3][3], r[3][3];
        eulerMatrix(rot, ang, mat);
        UT_CoordSpace s(UT_Vector3(0, 0, 0),
                        UT_Vector3(float(mat[0][0]), float(mat[0][1]), float(mat[0][2])),
                        UT_Vector3(float(mat[1][0]), float(mat[1][1]), float(mat[1][2])),
                        nullptr, 0);
        UT_TransformOrder order(UT_TransformOrder::TRS, rot);
        float rx, ry, rz;
        ASSERT_EQ(s.getAngles(rx, ry, rz, order), 0) << iter;
        double got[3] = {rx, ry, rz};
        eulerMatrix(rot, got, r);
        // The expected matrix was rounded to float on its way into the frame, and the angles come
        // back as floats, hence a tolerance far above double precision.
        for (int i = 0; i < 9; i++)
            EXPECT_NEAR(r[i / 3][i % 3], mat[i / 3][i % 3], 5e-5) << iter;
    }
}

// A cut-short or damaged stream fails (-1): answering 0 would report a
// truncated file as a coordinate space read.
TEST(UT_CoordSpaceTest, LoadStoredForms)
{
    // The text name is matched by its beginning: a longer word is accepted, a shorter one is not.
    // After the name come x, y and then the plane's own name, origin and normal.
    struct Case {
        std::string text;
        int result;
    } cases[] = {
        {"UT_CoordSpace 0 1 0 0 0 1 UT_Plane 1 2 3 1 0 0", 0},
        {"UT_CoordSpaceX 0 1 0 0 0 1 UT_Plane 1 2 3 1 0 0", 0},
        {"UT_Coord 0 1 0 0 0 1 UT_Plane 1 2 3 1 0 0", -1},
        {"UT_CoordSpace 0 1 0 0 0 1 UT_Plank 1 2 3 1 0 0", -1},
        {"UT_CoordSpace 0 1 0 0 0 1 UT_Plane 1 2 3 1 0", -1},
        {"UT_CoordSpace 0 1 0 0 0", -1},
    };
    for (const Case &c : cases)
    {
        std::istringstream is(c.text);
        UT_CoordSpace s(0);
        EXPECT_EQ(s.load(is, 0), c.result) << c.text;
        if (c.result == 0)
        {
            expectVec(s.xAxis, 0, 1, 0);
            expectVec(s.yAxis, 0, 0, 1);
            expectVec(s.origin, 1, 2, 3);
            expectVec(s.normal, 1, 0, 0);
        }
        else
        {
            // A failed load must leave the space as it was constructed. In the rows with a bad
            // plane both axes had already been read in full, so they may not be stored before the
            // rest has succeeded.
            expectVec(s.xAxis, 1, 0, 0);
            expectVec(s.yAxis, 0, 1, 0);
            expectVec(s.origin, 0, 0, 0);
            expectVec(s.normal, 0, 0, 1);
        }
    }

    // Binary: the 13 bytes of the name with no length or terminator, the
    // two axes, then the plane's own stored form with its 8-byte name.
    const std::string axes = beFloats({0, 1, 0, 0, 0, 1});
    const std::string plane = "UT_Plane" + beFloats({1, 2, 3, 1, 0, 0});
    // The whole form takes 13 + 24 + 8 + 24 = 69 bytes. Many are zero, so the pieces are joined as
    // strings that carry their length; a C string would stop at the first zero.
    const std::string good = "UT_CoordSpace" + axes + plane;
    struct BinCase {
        const char *what;
        std::string bytes;
        int result;
    } bins[] = {
        {"whole", good, 0},
        {"own name differs", "UT_CoordSpacX" + axes + plane, -1},
        {"name cut short", good.substr(0, 12), -1},
        {"ends inside the axes", good.substr(0, 13 + 20), -1},
        {"plane name differs", "UT_CoordSpace" + axes + "UT_Plank" + plane.substr(8), -1},
        {"ends inside the plane", good.substr(0, good.size() - 2), -1},
    };
    for (const BinCase &c : bins)
    {
        SCOPED_TRACE(c.what);
        std::istringstream is(c.bytes);
        UT_CoordSpace s(0);
        EXPECT_EQ(s.load(is, 1), c.result);
        if (c.result == 0)
        {
            expectVec(s.xAxis, 0, 1, 0);
            expectVec(s.yAxis, 0, 0, 1);
            expectVec(s.origin, 1, 2, 3);
            expectVec(s.normal, 1, 0, 0);
            // A good load consumes exactly its own bytes, so data stored after it in the same
            // stream would be read from the right place.
            EXPECT_EQ(is.peek(), std::char_traits<char>::eof());
        }
        else
        {
            expectVec(s.xAxis, 1, 0, 0);
            expectVec(s.origin, 0, 0, 0);
        }
    }
}
