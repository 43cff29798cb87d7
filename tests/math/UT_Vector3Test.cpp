/*
 * Checks three- and four-component vectors and their matrix products in two ways: against rows of
 * a precomputed table, and against small cases worked out by hand. The table is parsed on first
 * use and shared by the golden tests, which pick rows by tag and slice them by fixed offsets,
 * inputs first and expected results after them. Small helpers turn those slices into vectors and
 * matrices and compare with a tolerance that suits float results. The Euler tests also build their
 * own rotation matrices, so that angles can be judged by the rotation they produce and not just by
 * their values.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/KvTestSupport.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

namespace {

const double kPi = 3.141592653589793;

// Reference lines from data/vector_golden.txt (made by
// gen_vector_golden.py with numpy and scipy), grouped by tag.
typedef std::map<std::string, std::vector<std::vector<double>>> Golden;

// Parses the table on the first call and hands out the same map afterwards. Emptiness is the test
// for "not loaded yet", so if the file can't be opened the map stays empty and the next call tries
// again.
const Golden &golden()
{
    static Golden table;
    if (table.empty())
    {
        std::ifstream in(kvtest::sourceDir() +
                         "/tests/math/data/vector_golden.txt");
        std::string line;
        while (std::getline(in, line))
        {
            std::istringstream ls(line);
            std::string tag;
            ls >> tag;
            std::vector<double> nums;
            double v;
            // Reading stops at the first token that is not a number, so stray text in the middle
            // of a line shortens its row. The offsets used by the tests are not checked against
            // the row length, so a row must hold all the numbers its tag calls for.
            while (ls >> v)
                nums.push_back(v);
            table[tag].push_back(nums);
        }
    }
    return table;
}

// An unknown tag gives an empty list, not an error, so a loop over it runs zero times and its test
// passes without checking anything. The list is static because a reference to it is returned.
const std::vector<std::vector<double>> &rows(const char *tag)
{
    static const std::vector<std::vector<double>> none;
    auto it = golden().find(tag);
    return it == golden().end() ? none : it->second;
}

UT_Vector3 v3(const std::vector<double> &r, size_t at)
{
    return UT_Vector3(float(r[at]), float(r[at + 1]), float(r[at + 2]));
}

UT_Matrix3 m3(const std::vector<double> &r, size_t at)
{
    UT_Matrix3 m;
    // The table stores matrices row by row: number 5 goes to row 5 / 3 = 1, column 5 % 3 = 2. The
    // values are narrowed to float here, as the vector inputs are.
    for (int i = 0; i < 9; i++)
        m(i / 3, i % 3) = float(r[at + i]);
    return m;
}

UT_Matrix4 m4(const std::vector<double> &r, size_t at)
{
    UT_Matrix4 m;
    for (int i = 0; i < 16; i++)
        m(i / 4, i % 4) = float(r[at + i]);
    return m;
}

// Float results rounded once from double agree with numpy's float64 result
// rounded to float32 to within an ulp or two.
void expectClose(const UT_Vector3 &got, const std::vector<double> &r,
                 size_t at, const char *what)
{
    // The tolerance is absolute up to magnitude 1 and relative above it: an expected 0.01 allows
    // 4e-7, an expected 250 allows 1e-4. A purely relative bound would be too tight for results
    // that cancel to nearly zero.
    for (int i = 0; i < 3; i++)
    {
        double want = r[at + i];
        EXPECT_NEAR(got[i], want, 4e-7 * std::max(1.0, std::fabs(want)))
            << what << " component " << i;
    }
}

// A tolerance of 0 asks for exactly equal values, which callers use where the inputs are small
// integers and no rounding can occur.
void expectVec(const UT_Vector3 &got, float x, float y, float z,
               double tol = 1e-6)
{
    EXPECT_NEAR(got.x(), x, tol);
    EXPECT_NEAR(got.y(), y, tol);
    EXPECT_NEAR(got.z(), z, tol);
}

} // namespace

TEST(UT_Vector3Test, GoldenTableIsPresent)
{
    // Guards the golden tests below: without the table their loops would have no rows and would
    // pass. Just the "cross" rows are counted, so a table that lacks another tag is not noticed
    // here.
    ASSERT_GE(rows("cross").size(), 10u)
        << "tests/math/data/vector_golden.txt missing or empty";
}

TEST(UT_Vector3Test, GoldenCrossDotAndProjectionMatchNumpy)
{
    for (const auto &r : rows("cross"))
    {
        // Row layout for the two-vector tags: a at 0, b at 3, and the expected vector or scalar at
        // 6.
        UT_Vector3 a = v3(r, 0), b = v3(r, 3);
        expectClose(cross(a, b), r, 6, "cross");
        UT_Vector3 c(9, 9, 9);
        c.cross(a, b);
        expectClose(c, r, 6, "member cross");
        // The member form must survive aliasing its own operand.
        c = a;
        c.cross(c, b);
        expectClose(c, r, 6, "aliased cross");
    }
    for (const auto &r : rows("dot"))
    {
        UT_Vector3 a = v3(r, 0), b = v3(r, 3);
        // The dot product is exact in double for float inputs.
        EXPECT_DOUBLE_EQ(dot(a, b), r[6]);
        EXPECT_DOUBLE_EQ(a.dot(b), r[6]);
    }
    for (const auto &r : rows("project"))
    {
        UT_Vector3 a = v3(r, 0), b = v3(r, 3);
        expectClose(project(a, b), r, 6, "project");
        UT_Vector3 out;
        // The operands swap between the two forms: project(a, b) and b.projection(out, a) must
        // both give a projected onto b, so the member is called on the axis.
        b.projection(out, a);
        expectClose(out, r, 6, "projection");
    }
}

TEST(UT_Vector3Test, GoldenMatrixProductsMatchNumpy)
{
    for (const auto &r : rows("row3"))
    {
        // Row layout for a 3x3 product: the vector at 0, nine matrix elements from 3, the expected
        // vector at 3 + 9 = 12. The 4x4 tags further down have sixteen elements, which moves the
        // result to 3 + 16 = 19.
        UT_Vector3 v = v3(r, 0);
        UT_Matrix3 m = m3(r, 3);
        expectClose(v * m, r, 12, "v*M3");
        UT_Vector3 w = v;
        w *= m;
        expectClose(w, r, 12, "v*=M3");
        UT_Vector3 out;
        v.multiply(out, m);
        expectClose(out, r, 12, "multiply M3");
    }
    for (const auto &r : rows("col3"))
    {
        UT_Vector3 v = v3(r, 0);
        UT_Matrix3 m = m3(r, 3);
        expectClose(colVecMult(m, v), r, 12, "colVecMult(M3, v)");
        UT_Vector3 w = v;
        w.colVecMult(m);
        expectClose(w, r, 12, "colVecMult M3");
        UT_Vector3 out;
        v.colVecMult(m, out);
        expectClose(out, r, 12, "colVecMult M3 out");
    }
    for (const auto &r : rows("point4"))
    {
        UT_Vector3 v = v3(r, 0);
        UT_Matrix4 m = m4(r, 3);
        expectClose(v * m, r, 19, "v*M4");
        UT_Vector3 w = v;
        w *= m;
        expectClose(w, r, 19, "v*=M4");
        UT_Vector3 out;
        v.multiply(out, m);
        expectClose(out, r, 19, "multiply M4");
    }
    for (const auto &r : rows("dir4"))
    {
        // Same layout as "point4", but the expected result leaves out the translation row, since a
        // direction must not move with the origin.
        UT_Vector3 v = v3(r, 0);
        UT_Matrix4 m = m4(r, 3);
        UT_Vector3 w = v;
        w.multiply3(m);
        expectClose(w, r, 19, "multiply3");
        UT_Vector3 out;
        v.multiply3(out, m);
        expectClose(out, r, 19, "multiply3 out");
    }
    for (const auto &r : rows("col4"))
    {
        UT_Vector3 v = v3(r, 0);
        UT_Matrix4 m = m4(r, 3);
        expectClose(colVecMult(m, v), r, 19, "colVecMult(M4, v)");
        UT_Vector3 w = v;
        w.colVecMult(m);
        expectClose(w, r, 19, "colVecMult M4");
    }
    for (const auto &r : rows("row4v4"))
    {
        // With a four-component vector the matrix starts at 4 and the expected result at 4 + 16 =
        // 20.
        UT_Vector4 v{float(r[0]), float(r[1]), float(r[2]), float(r[3])};
        UT_Matrix4 m = m4(r, 4);
        UT_Vector4 w = v;
        w *= m;
        UT_Vector4 n = v * m;
        for (int i = 0; i < 4; i++)
        {
            EXPECT_NEAR(w[i], r[20 + i], 4e-7 * std::max(1.0, std::fabs(r[20 + i])));
            // The in-place and the returning form must agree exactly, with no tolerance; the
            // golden value is compared with just one of them.
            EXPECT_EQ(n[i], w[i]);
        }
    }
    for (const auto &r : rows("col4v4"))
    {
        UT_Vector4 v{float(r[0]), float(r[1]), float(r[2]), float(r[3])};
        UT_Matrix4 m = m4(r, 4);
        UT_Vector4 w = v;
        w.colVecMult(m);
        UT_Vector4 n = colVecMult(m, v);
        for (int i = 0; i < 4; i++)
        {
            EXPECT_NEAR(w[i], r[20 + i], 4e-7 * std::max(1.0, std::fabs(r[20 + i])));
            EXPECT_EQ(n[i], w[i]);
        }
    }
}

TEST(UT_Vector3Test, GoldenDoubleMatrixProductsMatchNumpy)
{
    // The double matrices hold the same (float) values, so every product
    // rounds to the same float results.
    for (const auto &r : rows("row3"))
    {
        UT_Vector3 v = v3(r, 0);
        UT_DMatrix3 m;
        for (int i = 0; i < 9; i++)
            m(i / 3, i % 3) = double(float(r[3 + i]));
        expectClose(v * m, r, 12, "v*DM3");
        UT_Vector3 w = v;
        w *= m;
        expectClose(w, r, 12, "v*=DM3");
        UT_Vector3 out;
        v.multiply(out, m);
        expectClose(out, r, 12, "multiply DM3");
    }
    for (const auto &r : rows("col3"))
    {
        UT_Vector3 v = v3(r, 0);
        UT_DMatrix3 m;
        for (int i = 0; i < 9; i++)
            m(i / 3, i % 3) = double(float(r[3 + i]));
        expectClose(colVecMult(m, v), r, 12, "colVecMult(DM3, v)");
        UT_Vector3 w = v;
        w.colVecMult(m);
        expectClose(w, r, 12, "colVecMult DM3");
        UT_Vector3 out;
        v.colVecMult(m, out);
        expectClose(out, r, 12, "colVecMult DM3 out");
    }
    const char *tags4[] = {"point4", "dir4", "col4"};
    // The tag chooses both the rows and the operation under test: k = 0 transforms points, 1
    // directions, 2 column vectors. Each branch fills w in place and out separately, so the two
    // checks after the branches serve all three.
    for (int k = 0; k < 3; k++)
        for (const auto &r : rows(tags4[k]))
        {
            UT_Vector3 v = v3(r, 0);
            UT_DMatrix4 m;
            for (int i = 0; i < 16; i++)
                m(i / 4, i % 4) = double(float(r[3 + i]));
            UT_Vector3 w = v, out;
            if (k == 0)
            {
                expectClose(v * m, r, 19, "v*DM4");
                w *= m;
                v.multiply(out, m);
            }
            else if (k == 1)
            {
                w.multiply3(m);
                v.multiply3(out, m);
            }
            else
            {
                w.colVecMult(m);
                out = colVecMult(m, v);
            }
            expectClose(w, r, 19, tags4[k]);
            expectClose(out, r, 19, tags4[k]);
        }

    UT_DMatrix3 c;
    UT_Vector3 v(1, -2, 3), u(4, 5, -6);
    // The matrix is built from the right-hand operand: u * c must equal cross(u, v), here (3, -18,
    // -13). Small integers are exact in float, so the vectors can be compared without a tolerance.
    v.crossMatrix(c);
    UT_Vector3 want = cross(u, v);
    UT_Vector3 got = u * c;
    EXPECT_EQ(got, want);
}

TEST(UT_Vector3Test, GoldenLinesMatchLeastSquares)
{
    for (const auto &r : rows("linedist"))
    {
        // Two lines, each as a point followed by its direction, then the expected distance at 12.
        // The function returns a double, so the bound is far tighter than for float results.
        double d = UT_Vector3::lineDistance(v3(r, 0), v3(r, 3), v3(r, 6),
                                            v3(r, 9));
        EXPECT_NEAR(d, r[12], 1e-9 * std::max(1.0, std::fabs(r[12])));
    }
    for (const auto &r : rows("lineisect"))
    {
        UT_Vector3 p;
        int rc = p.lineIntersect(v3(r, 0), v3(r, 3), v3(r, 6), v3(r, 9));
        // The expected point sits at 12 to 14 and the return code at 15. The point is compared
        // whatever the code is, because a nearest point that lies behind a start point is still
        // written.
        EXPECT_EQ(rc, int(r[15]));
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(p[i], r[12 + i], 1e-5 * std::max(1.0, std::fabs(r[12 + i])));
    }
}

TEST(UT_Vector3Test, RowAndColumnProductsWithTranslation)
{
    UT_Matrix4 m(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1);
    UT_Vector3 p(1, 2, 3);
    p *= m;
    expectVec(p, 11, 22, 33, 0);
    // multiply3 uses the upper 3x3 block alone, which is the identity here, so the direction comes
    // back unchanged while the point above was moved by (10, 20, 30).
    UT_Vector3 d(1, 2, 3);
    d.multiply3(m);
    expectVec(d, 1, 2, 3, 0);

    // (1, 0, 0)·M picks row 0; the column form picks column 0.
    UT_Matrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    expectVec(UT_Vector3(1, 0, 0) * a, 1, 2, 3, 0);
    expectVec(colVecMult(a, UT_Vector3(1, 0, 0)), 1, 4, 7, 0);

    // The column form of a 4x4 takes column 3 as the translation.
    UT_Matrix4 t(1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1);
    expectVec(colVecMult(t, UT_Vector3(1, 2, 3)), 6, 8, 10, 0);

    // A UT_Vector4 made from a UT_Vector3 is a point (w = 1).
    UT_Vector4 h(UT_Vector3(1, 2, 3));
    h *= m;
    EXPECT_EQ(h, UT_Vector4(11, 22, 33, 1));
}

TEST(UT_Vector3Test, Normalize)
{
    struct Case {
        UT_Vector3 in;
        // The value normalize() returns: the old length, or the squared length for a nonzero
        // vector too short to be scaled. That makes 1e-20 return 1e-40 and not 1e-20.
        double ret;
        UT_Vector3 out;
    } cases[] = {
        {{0, 0, 0}, 0.0, {0, 0, 0}},
        {{3, 0, 4}, 5.0, {0.6f, 0, 0.8f}},
        // Already unit: left alone, 1 returned.
        {{1, 0, 0}, 1.0, {1, 0, 0}},
        // Squared length below the smallest normal float: unchanged, the
        // squared length returned.
        {{1e-20f, 0, 0}, 1e-40, {1e-20f, 0, 0}},
        // Squares that overflow a float are fine in double.
        {{3e30f, 0, 4e30f}, 5e30, {0.6f, 0, 0.8f}},
    };
    for (const Case &c : cases)
    {
        UT_Vector3 v = c.in;
        double ret = v.normalize();
        // The bound is relative because the returns span 1e-40 to 5e30; a fixed one would accept
        // 1e-20 where 1e-40 is wanted. For the zero vector it becomes 0, so exactly 0 must be
        // returned.
        EXPECT_NEAR(ret, c.ret, 1e-6 * c.ret) << c.in.x();
        expectVec(v, c.out.x(), c.out.y(), c.out.z(), 1e-7);
        EXPECT_FALSE(std::isnan(v.x()));
    }
}

TEST(UT_Vector3Test, ComparisonsAndZeroTest)
{
    EXPECT_TRUE(UT_Vector3(1, 2, 3) == UT_Vector3(1, 2, 3));
    // 3.0000002f is the next float above 3, so this shows that equality has no tolerance.
    EXPECT_FALSE(UT_Vector3(1, 2, 3) == UT_Vector3(1, 2, 3.0000002f));
    EXPECT_TRUE(UT_Vector3(0.5f, -0.5f, 0).isZero(0.6f));
    // The bounds are strict.
    EXPECT_FALSE(UT_Vector3(0.5f, 0, 0).isZero(0.5f));
    // The negative side needs its own case: a test that compared the signed value with the upper
    // bound alone would accept -0.5.
    EXPECT_FALSE(UT_Vector3(0, 0, -0.5f).isZero(0.5f));
}

TEST(UT_Vector3Test, PerpendicularTo)
{
    struct Case {
        UT_Vector3 v;
        // The expected vector is a coordinate axis with its part along v removed, scaled to length
        // 1. For (1, 1, 1) the axis is Y: (0, 1, 0) - (1, 1, 1)/3 = (-1/3, 2/3, -1/3), and
        // dividing by its length √6/3 gives (-1, 2, -1)/√6. A zero input gives zero, not NaN.
        UT_Vector3 want;
    } cases[] = {
        {{0, 0, 1}, {0, 1, 0}},
        // All ties pick Y.
        {{1, 1, 1},
         {float(-1 / std::sqrt(6.0)), float(2 / std::sqrt(6.0)),
          float(-1 / std::sqrt(6.0))}},
        // |x| < |y| with z not smaller than x picks X.
        {{0, 5, 0}, {1, 0, 0}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case &c : cases)
    {
        UT_Vector3 p;
        p.perpendicularTo(c.v);
        expectVec(p, c.want.x(), c.want.y(), c.want.z());
    }
    // Any direction: a unit vector at right angles.
    const UT_Vector3 dirs[] = {{3, -2, 7}, {-1e-3f, 4, 2}, {1, 1e-6f, -9}};
    for (const UT_Vector3 &v : dirs)
    {
        UT_Vector3 p;
        p.perpendicularTo(v);
        EXPECT_NEAR(p.length(), 1.0, 1e-6);
        // Dividing by the length of v turns the dot product into the cosine of the angle, so the
        // same bound fits vectors of different lengths.
        EXPECT_NEAR(dot(p, v) / v.length(), 0.0, 1e-6);
    }
}

TEST(UT_Vector3Test, LineAndSegmentIntersections)
{
    const UT_Vector3 origin(0, 0, 0), xAxis(1, 0, 0);
    struct LineCase {
        UT_Vector3 p2, d2;
        // 0 means the point was found ahead on the line, -1 that the lines are parallel, -2 that
        // it lies behind. In the second case (5, 1, 0) + t·(0, 1, 0) meets the x axis at t = -1,
        // hence -2.
        int rc;
        UT_Vector3 point;
    } lines[] = {
        {{5, 1, 0}, {0, -1, 0}, 0, {5, 0, 0}},
        // The nearest point of line 2 lies behind p2.
        {{5, 1, 0}, {0, 1, 0}, -2, {5, 0, 0}},
        // Parallel: the result is left alone.
        {{5, 1, 0}, {2, 0, 0}, -1, {7, 7, 7}},
    };
    for (const LineCase &c : lines)
    {
        // The sevens are a marker: for a parallel pair they must still be there afterwards, which
        // shows that nothing was written.
        UT_Vector3 r(7, 7, 7);
        EXPECT_EQ(r.lineIntersect(origin, xAxis, c.p2, c.d2), c.rc);
        expectVec(r, c.point.x(), c.point.y(), c.point.z());
    }

    const UT_Vector3 a(0, 0, 0), b(2, 0, 0);
    struct SegCase {
        UT_Vector3 q, d;
        // The codes follow the position t along a to b, where b - a = (2, 0, 0): x = 5 gives t =
        // 2.5, past the end, so -3; x = -1 gives t = -0.5, before the start, so -2. The same -2 is
        // used when the point lies behind q, so a caller can't tell those two apart by the code.
        int rc;
        UT_Vector3 point;
    } segs[] = {
        // Beyond b: the point is still written.
        {{5, 1, 0}, {0, -1, 0}, -3, {5, 0, 0}},
        {{1, 1, 0}, {0, -1, 0}, 0, {1, 0, 0}},
        // The ray points away from the segment.
        {{1, 1, 0}, {0, 1, 0}, -2, {1, 0, 0}},
        // Before a.
        {{-1, 1, 0}, {0, -1, 0}, -2, {-1, 0, 0}},
        // Exactly at b counts as on the segment.
        {{2, 1, 0}, {0, -1, 0}, 0, {2, 0, 0}},
        {{1, 1, 0}, {3, 0, 0}, -1, {7, 7, 7}},
    };
    for (const SegCase &c : segs)
    {
        UT_Vector3 r(7, 7, 7);
        EXPECT_EQ(r.segmentIntersect(a, b, c.q, c.d), c.rc) << c.q.x();
        expectVec(r, c.point.x(), c.point.y(), c.point.z());
    }

    // A NaN direction is refused like a parallel one instead of writing
    // NaN into the result.
    UT_Vector3 r(7, 7, 7);
    // NaN compares false with everything, so a plain "is the denominator too small" test would let
    // it through; this case pins that it is refused.
    EXPECT_EQ(r.lineIntersect(origin, UT_Vector3(NAN, 0, 0), UT_Vector3(5, 1, 0),
                              UT_Vector3(0, 1, 0)),
              -1);
    expectVec(r, 7, 7, 7);
}

TEST(UT_Vector3Test, PointToLineOperations)
{
    UT_Vector3 p(3, 4, 0), out;
    // The direction has length 2, so the result must be divided by its squared length: t = 6 / 4 =
    // 1.5, and 1.5·(2, 0, 0) = (3, 0, 0).
    p.projectOnLine(out, UT_Vector3(0, 0, 0), UT_Vector3(2, 0, 0));
    expectVec(out, 3, 0, 0);
    EXPECT_NEAR(p.distanceToLine(UT_Vector3(0, 0, 0), UT_Vector3(2, 0, 0)),
                4.0, 1e-12);
    // The line is the z axis, given by a point away from p and a direction pointing down; neither
    // may affect the distance √(3² + 4²) = 5.
    EXPECT_NEAR(p.distanceToLine(UT_Vector3(0, 0, 5), UT_Vector3(0, 0, -1)),
                5.0, 1e-12);
    // Skew lines: x axis and the line through (0, 0, 2) along y.
    EXPECT_NEAR(UT_Vector3::lineDistance(UT_Vector3(0, 0, 0),
                                         UT_Vector3(1, 0, 0),
                                         UT_Vector3(0, 0, 2),
                                         UT_Vector3(0, 1, 0)),
                -2.0, 1e-12);
}

TEST(UT_Vector3Test, MatricesFromAVector)
{
    UT_Matrix3 h;
    UT_Vector3 z(0, 0, 1);
    // The second argument 0 uses the vector as it stands, which is right here because it already
    // has length 1.
    z.halfTurnMatrix(h, 0);
    EXPECT_TRUE(h == UT_Matrix3(-1, 0, 0, 0, -1, 0, 0, 0, 1));

    // Normalising first: the half turn keeps the axis and flips the
    // perpendicular plane.
    UT_Vector3 axis(1, 2, 2);
    // With 1 the vector itself is normalised too, from length 3 to (1/3, 2/3, 2/3). The checks
    // below rely on that changed value of axis.
    axis.halfTurnMatrix(h, 1);
    expectVec(axis, 1 / 3.f, 2 / 3.f, 2 / 3.f);
    expectVec(axis * h, axis.x(), axis.y(), axis.z());
    UT_Vector3 perp;
    perp.perpendicularTo(axis);
    UT_Vector3 flipped = perp * h;
    expectVec(flipped, -perp.x(), -perp.y(), -perp.z());

    UT_Matrix3 o;
    UT_Vector3 v(1, 2, 3);
    // Element (i, j) is v[i]·v[j], so row 1, column 2 holds 2·3 = 6. With 0 the vector is not
    // normalised first, or the last element would not be 9.
    v.outerProduct(o, 0);
    EXPECT_TRUE(o == UT_Matrix3(1, 2, 3, 2, 4, 6, 3, 6, 9));

    const UT_Vector3 us[] = {{1, 0, 0}, {0.5f, -2, 3}, {-4, 1, 7}};
    UT_Matrix3 c;
    v.crossMatrix(c);
    // u stands on the left both in the product and in cross(u, v); swapping either one flips the
    // sign. For u = (1, 0, 0) the result is (0, -3, 2), which is row 0 of the matrix.
    for (const UT_Vector3 &u : us)
    {
        UT_Vector3 want = cross(u, v);
        expectVec(u * c, want.x(), want.y(), want.z());
    }
}

TEST(UT_Vector3Test, AnglesConversionAndUnwrap)
{
    UT_Vector3 d(180, 90, 0);
    d.degToRad();
    expectVec(d, float(kPi), float(kPi / 2), 0);
    d.radToDeg();
    expectVec(d, 180, 90, 0, 1e-4);

    UT_Vector3 a(7, -7, float(kPi));
    // Whole turns are added or subtracted until a component is within half a turn of the
    // reference: 7 becomes about 0.717 and -7 about -0.717. The float nearest to π is slightly
    // larger than π, so the third component is just over the limit and wraps to about -π.
    a.unwrapAngles(UT_Vector3(0, 0, 0));
    expectVec(a, float(7 - 2 * kPi), float(2 * kPi - 7), float(-kPi));

    // Newell terms of a polygon traversed counter-clockwise in the XY
    // plane, seen from +z, point down (this sum runs the other way).
    const UT_Vector3 sq[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    UT_Vector3 n(0, 0, 0);
    // The terms are added to what n already holds, so it has to start at zero. The modulo closes
    // the polygon with the edge from the last corner to the first; the length of the sum, 2, is
    // twice the area of the unit square.
    for (int i = 0; i < 4; i++)
        n.accumulateNormal(sq[i], sq[(i + 1) % 4]);
    expectVec(n, 0, 0, -2, 0);
}

namespace {

// The row-vector rotation matrix of Euler angles (rx, ry, rz) applied in
// the order of the code, first letter first.
UT_Matrix3 eulerMatrix(const UT_Vector3 &ang, int order)
{
    static const char *const seqs[] = {"xyz", "xzy", "yxz",
                                       "yzx", "zxy", "zyx"};
    UT_Matrix3 m(1, 0, 0, 0, 1, 0, 0, 0, 1);
    // Each rotation is multiplied on the right of the matrix so far. With row vectors that applies
    // the first letter first: "xyz" gives X·Y·Z.
    for (const char *p = seqs[order]; *p; p++)
    {
        // The letter serves as an index: 'y' - 'x' is 1, which picks the y angle wherever y stands
        // in the sequence.
        double t = ang[*p - 'x'];
        float c = float(std::cos(t)), s = float(std::sin(t));
        UT_Matrix3 r;
        if (*p == 'x')
            r = UT_Matrix3(1, 0, 0, 0, c, s, 0, -s, c);
        else if (*p == 'y')
            r = UT_Matrix3(c, 0, -s, 0, 1, 0, s, 0, c);
        else
            r = UT_Matrix3(c, s, 0, -s, c, 0, 0, 0, 1);
        UT_Matrix3 n;
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
            {
                double sum = 0;
                for (int k = 0; k < 3; k++)
                    sum += double(m(i, k)) * r(k, j);
                n(i, j) = float(sum);
            }
        // The product goes through n because its sums still read m; writing into m directly would
        // mix old and new elements.
        m = n;
    }
    return m;
}

double distance(const UT_Vector3 &a, const UT_Vector3 &b)
{
    return (a - b).length();
}

} // namespace

TEST(UT_Vector3Test, NearestEulerExample)
{
    UT_Vector3 e(3, 0.1f, 3);
    // The same rotation is also given by (x - π, π - y, z - π). Here that is about (-0.142, 3.042,
    // -0.142), at squared distance 9.29 from the reference against 18.01 for the angles as given,
    // so the alternative wins.
    e.nearestEuler(UT_Vector3(0, 0, 0), 0);
    expectVec(e, float(3 - kPi), float(kPi - 0.1), float(3 - kPi));

    // Already nearest: only unwrapped.
    UT_Vector3 f(0.1f, 0.2f, 0.3f + float(2 * kPi));
    f.nearestEuler(UT_Vector3(0, 0, 0), 5);
    expectVec(f, 0.1f, 0.2f, 0.3f, 1e-6);
}

TEST(UT_Vector3Test, GoldenNearestEulerKeepsTheRotation)
{
    ASSERT_FALSE(rows("euler").empty());
    int switched = 0;
    for (const auto &r : rows("euler"))
    {
        // Row layout: the order code at 0, the angles at 1, the reference angles at 4, and the
        // nine elements of the expected rotation matrix from 7.
        int order = int(r[0]);
        UT_Vector3 ang = v3(r, 1), ref = v3(r, 4);
        // The local builder agrees with scipy on the input angles.
        UT_Matrix3 want = eulerMatrix(ang, order);
        for (int i = 0; i < 9; i++)
            ASSERT_NEAR(want(i / 3, i % 3), r[7 + i], 2e-6) << "order " << order;

        UT_Vector3 unwrapped = ang;
        unwrapped.unwrapAngles(ref);
        UT_Vector3 e = ang;
        e.nearestEuler(ref, order);
        // When the given triple is already the nearest one the result is the plain unwrapping, so
        // a difference means the alternative triple was taken.
        if (!(e == unwrapped))
            switched++;
        // The angles may change but the rotation may not, so the result is turned back into a
        // matrix and compared with that of the input angles. The bound is wider than for the input
        // because the angles have been shifted and rounded again.
        UT_Matrix3 got = eulerMatrix(e, order);
        for (int i = 0; i < 9; i++)
            EXPECT_NEAR(got(i / 3, i % 3), r[7 + i], 1e-5)
                << "order " << order << " element " << i;
        // The choice must never end up farther from the reference than unwrapping alone; the small
        // slack covers rounding when both are about equally far.
        EXPECT_LE(distance(e, ref), distance(unwrapped, ref) + 1e-6);
        // Every component lies within half a turn of the reference.
        for (int i = 0; i < 3; i++)
            EXPECT_LE(std::fabs(e[i] - ref[i]), kPi + 1e-5);
    }
    // The table exercises the alternative triple, not just unwrapping.
    EXPECT_GT(switched, 5);
}

TEST(UT_Vector3Test, Load)
{
    UT_Vector3 v(0, 0, 0);
    std::istringstream ascii(" 1.5 -2\n3e2 ");
    // The second argument selects the format: 0 reads text with numbers separated by any white
    // space, line breaks included, and 1 reads raw four-byte floats.
    EXPECT_TRUE(v.load(ascii, 0));
    expectVec(v, 1.5f, -2, 300, 0);

    // A short text leaves the unread components alone and fails.
    UT_Vector3 w(7, 8, 9);
    std::istringstream shortText("4 5");
    EXPECT_FALSE(w.load(shortText, 0));
    expectVec(w, 4, 5, 9, 0);

    // Binary: big-endian floats 1.0, -2.0, 0.5.
    const unsigned char bytes[] = {0x3f, 0x80, 0, 0, 0xc0, 0, 0, 0,
                                   0x3f, 0,    0, 0};
    // The length is passed explicitly because the data contains zero bytes; a string built from
    // the pointer alone would end at the first one, after two bytes.
    std::istringstream bin(std::string(reinterpret_cast<const char *>(bytes),
                                       sizeof(bytes)));
    EXPECT_TRUE(v.load(bin, 1));
    expectVec(v, 1, -2, 0.5f, 0);

    // Seven bytes: the one whole float is read, the rest stays.
    std::istringstream truncated(
        std::string(reinterpret_cast<const char *>(bytes), 7));
    UT_Vector3 t(7, 8, 9);
    EXPECT_FALSE(t.load(truncated, 1));
    // y keeps its 8 although three of its four bytes were there: a partly read float must not
    // reach the vector.
    expectVec(t, 1, 8, 9, 0);
    std::istringstream twoOfFour(
        std::string(reinterpret_cast<const char *>(bytes), 8));
    UT_Vector4 t4(7, 8, 9, 10);
    EXPECT_FALSE(t4.load(twoOfFour, 1));
    // The four-component load follows the same rule: the two whole floats are stored, z and w keep
    // their old values, and the call reports failure.
    EXPECT_EQ(t4, UT_Vector4(1, -2, 9, 10));

    UT_Vector4 q(0, 0, 0, 0);
    std::istringstream four("1 2 3 4");
    EXPECT_TRUE(q.load(four, 0));
    EXPECT_EQ(q, UT_Vector4(1, 2, 3, 4));
}
