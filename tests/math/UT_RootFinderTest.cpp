/*
 * Checks the quadratic solver, the bracketed Brent and Newton root finders, and angle unwrapping.
 * Cubics travel to the finders as a Poly behind a void pointer, which the callbacks cast back,
 * evaluate and use to count calls. Hand-picked cases cover edges and failures, while reference
 * roots come from a tagged text file read line by line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/KvTestSupport.h"
#include "math/UT_RootFinder.h"

namespace {

const double kPi = 3.141592653589793;

// Coefficients run from the constant term up, so {6, -7, 0, 1} is 6 - 7x + x³. An instance is
// handed over as the finder's data pointer and must outlive the call.
struct Poly {
    // c0 + c1 x + c2 x² + c3 x³
    double c[4];
    int calls;
};

// Nested multiplication in double, rounded to float once at the end, so the test function adds
// little error of its own. For 6 - 7x + x³ at x = 2: ((1 * 2 + 0) * 2 - 7) * 2 + 6 = 0.
float polyValue(float x, void *data)
{
    Poly *p = static_cast<Poly *>(data);
    p->calls++;
    double xd = x;
    return float(((p->c[3] * xd + p->c[2]) * xd + p->c[1]) * xd + p->c[0]);
}

// Value and slope come from one call and count as one. For 6 - 7x + x³ at x = 2 the slope is (3 *
// 2 + 0) * 2 - 7 = 5.
void polyWithSlope(float x, float *f, float *df, void *data)
{
    Poly *p = static_cast<Poly *>(data);
    p->calls++;
    double xd = x;
    *f = float(((p->c[3] * xd + p->c[2]) * xd + p->c[1]) * xd + p->c[0]);
    *df = float((3 * p->c[3] * xd + 2 * p->c[2]) * xd + p->c[1]);
}

float cosMinusX(float x, void *) { return float(std::cos(double(x)) - x); }

} // namespace

TEST(UTsolveQuadraticTest, Cases)
{
    // The order of r1 and r2 is part of the expectation. The root with the plus sign comes first,
    // so -x² + 4 gives (0 + 4) / -2 = -2 and then 2; when c counts as 0, the root 0 comes first.
    struct Case {
        float a, b, c;
        int n;
        float r1, r2;
    } cases[] = {
        {1, -3, 2, 2, 2, 1},
        {1, 0, 1, 0, 0, 0},
        // A c this small is taken as 0: roots 0 and -b/a.
        {1, -4, 0.000001f, 2, 0, 4},
        {2, 4, 0, 2, 0, -2},
        // A double root.
        {1, -2, 1, 2, 1, 1},
        {-1, 0, 4, 2, -2, 2},
    };
    for (const Case &c : cases)
    {
        // 99 is no root of any case, so it reveals a write to the outputs when there are no real
        // roots.
        float r1 = 99, r2 = 99;
        EXPECT_EQ(UTsolveQuadratic(c.a, c.b, c.c, &r1, &r2), c.n)
            << c.a << " " << c.b << " " << c.c;
        if (c.n == 0)
        {
            EXPECT_EQ(r1, 99);
            EXPECT_EQ(r2, 99);
            continue;
        }
        EXPECT_NEAR(r1, c.r1, 1e-6);
        EXPECT_NEAR(r2, c.r2, 1e-6);
    }
}

TEST(UTsolveQuadraticTest, DegenerateLeadingCoefficientGivesNoNaN)
{
    // a = 0: the roots are at infinity (and b x + c = 0's root is not
    // reported), but never NaN.
    const float bc[][2] = {{2, 4}, {-2, 4}, {0, 4}, {3, 0}, {0, 0}};
    for (const auto &p : bc)
    {
        float r1 = 0, r2 = 0;
        int n = UTsolveQuadratic(0, p[0], p[1], &r1, &r2);
        // Reporting no roots is accepted here; only a reported pair has to be free of NaN.
        if (n == 0)
            continue;
        EXPECT_EQ(n, 2);
        EXPECT_FALSE(std::isnan(r1)) << p[0] << " " << p[1];
        EXPECT_FALSE(std::isnan(r2)) << p[0] << " " << p[1];
    }
    float r1 = 5, r2 = 5;
    EXPECT_EQ(UTsolveQuadratic(1, NAN, 3, &r1, &r2), 0);
}

TEST(UTsolveQuadraticTest, MatchesNumpyRoots)
{
    std::ifstream in(kvtest::sourceDir() + "/tests/math/data/vector_golden.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int real = 0, complex = 0;
    while (std::getline(in, line))
    {
        std::istringstream ls(line);
        std::string tag;
        ls >> tag;
        // The file holds records for other tests too. A "quad" line carries a, b, c and two roots
        // in ascending order; "quadnone" carries only the coefficients.
        if (tag != "quad" && tag != "quadnone")
            continue;
        double a, b, c;
        ls >> a >> b >> c;
        float r1 = 0, r2 = 0;
        int n = UTsolveQuadratic(float(a), float(b), float(c), &r1, &r2);
        if (tag == "quadnone")
        {
            EXPECT_EQ(n, 0) << line;
            complex++;
            continue;
        }
        double w1, w2;
        ls >> w1 >> w2;
        ASSERT_EQ(n, 2) << line;
        // Sorted before comparing, because the solver's order depends on the sign of a.
        double lo = std::min(r1, r2), hi = std::max(r1, r2);
        EXPECT_NEAR(lo, w1, 2e-6 * std::max(1.0, std::fabs(w1))) << line;
        EXPECT_NEAR(hi, w2, 2e-6 * std::max(1.0, std::fabs(w2))) << line;
        real++;
    }
    // Without these counts, a file that opens but has no matching records would pass.
    EXPECT_GT(real, 10);
    EXPECT_GT(complex, 5);
}

TEST(UTfindRootTest, BracketedRoots)
{
    // (x - 1)(x - 2)(x + 3) = x³ - 7x + 6: roots 1, 2, -3.
    struct Case {
        // Each bracket holds one root: f(0.5) = 2.625 and f(1.5) = -1.125 differ in sign around 1.
        // The last two cases give the ends in reverse order and put the root exactly on x2.
        float x1, x2, root;
    } cases[] = {{0.5f, 1.5f, 1}, {1.5f, 3.f, 2}, {-10.f, 0.f, -3},
                 {1.5f, 0.5f, 1}, {0.f, 1.f, 1}};
    for (const Case &c : cases)
    {
        Poly p = {{6, -7, 0, 1}, 0};
        float root = 42;
        EXPECT_EQ(UTfindRootBrent(polyValue, &p, c.x1, c.x2, 1e-6f, &root, 100),
                  1);
        EXPECT_NEAR(root, c.root, 1e-5) << "Brent " << c.x1 << " " << c.x2;
        EXPECT_LT(p.calls, 60);

        // A fresh Poly and a reset root keep Brent's answer from standing in for Newton's.
        Poly q = {{6, -7, 0, 1}, 0};
        root = 42;
        EXPECT_EQ(UTfindRootNewton(polyWithSlope, &q, c.x1, c.x2, 1e-6f, &root,
                                   100),
                  1);
        EXPECT_NEAR(root, c.root, 1e-5) << "Newton " << c.x1 << " " << c.x2;
    }
    float root = 0;
    EXPECT_EQ(UTfindRootBrent(cosMinusX, nullptr, 0, 1, 1e-7f, &root, 50), 1);
    EXPECT_NEAR(root, 0.7390851332, 1e-6);
}

TEST(UTfindRootTest, FailuresLeaveTheRootAlone)
{
    Poly p = {{6, -7, 0, 1}, 0};
    // One sentinel serves all the failing calls, and the final check shows that none of them wrote
    // to it. At 3 and 4 the cubic is 12 and 42, so there is no sign change to bracket.
    float root = 42;
    // Both ends on the same side.
    EXPECT_EQ(UTfindRootBrent(polyValue, &p, 3, 4, 1e-6f, &root, 100), 0);
    EXPECT_EQ(UTfindRootNewton(polyWithSlope, &p, 3, 4, 1e-6f, &root, 100), 0);
    // Too few iterations to converge.
    EXPECT_EQ(UTfindRootBrent(polyValue, &p, -10, 0, 1e-9f, &root, 2), 0);
    EXPECT_EQ(UTfindRootBrent(polyValue, &p, -10, 0, 1e-9f, &root, 0), 0);
    EXPECT_EQ(UTfindRootNewton(polyWithSlope, &p, -10, 0, 1e-9f, &root, 0), 0);
    EXPECT_EQ(root, 42);
}

TEST(UTfindRootTest, NewtonEndpointRootAndFlatSlope)
{
    Poly p = {{6, -7, 0, 1}, 0};
    float root = 42;
    // f(x1) = 0: x1 at once.
    EXPECT_EQ(UTfindRootNewton(polyWithSlope, &p, 1, 1.5f, 1e-6f, &root, 100), 1);
    EXPECT_EQ(root, 1);
    // Two evaluations are expected even though x1 is already the root.
    EXPECT_EQ(p.calls, 2);
    // Here x2 = 2 is a root, and the other root 1 lies inside the bracket; the end must win, and
    // exactly.
    EXPECT_EQ(UTfindRootNewton(polyWithSlope, &p, 0.5f, 2, 1e-6f, &root, 100), 1);
    EXPECT_EQ(root, 2);

    // x³ has a zero slope at its root: bisection keeps it safe.
    Poly cube = {{0, 0, 0, 1}, 0};
    EXPECT_EQ(UTfindRootNewton(polyWithSlope, &cube, -1, 2, 1e-6f, &root, 200),
              1);
    // Looser than the other checks because x³ is so flat here: at x = 1e-4 its value is only
    // 1e-12.
    EXPECT_NEAR(root, 0, 1e-4);
}

TEST(UTunwrapAngleTest, Cases)
{
    // The wanted value is the angle shifted by whole turns to lie within half a turn of ref. For
    // ref 10 and angle 0, two turns give 4π = 12.57, which is 2.57 away; one turn would be 3.72
    // away.
    struct Case {
        float ref, angle;
        double want;
    } cases[] = {
        {0, 7, 7 - 2 * kPi},
        {0, 3, 3},
        // π to -π leaves the distance equal and is taken.
        {0, float(kPi), -kPi},
        {0, -7, 2 * kPi - 7},
        {10, 0, 4 * kPi},
        {-20, 1, 1 - 6 * kPi},
        {5, 5, 5},
        {0, 1000.5f, std::remainder(1000.5, 2 * kPi)},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(UTunwrapAngle(c.ref, c.angle), c.want, 2e-6 * std::max(1.0, std::fabs(c.want)))
            << c.ref << " " << c.angle;
}

TEST(UTunwrapAngleTest, EndsForEveryInput)
{
    // Non-finite arguments return the angle.
    EXPECT_EQ(UTunwrapAngle(0, INFINITY), INFINITY);
    EXPECT_TRUE(std::isnan(UTunwrapAngle(0, NAN)));
    EXPECT_EQ(UTunwrapAngle(NAN, 2.5f), 2.5f);
    // Angles so large that adding a turn no longer changes the float still
    // finish, and land within half a turn of the reference.
    const float big[] = {1e30f, -3e38f, 1e8f, 123456789.f};
    for (float a : big)
    {
        float r = UTunwrapAngle(0.5f, a);
        EXPECT_LE(std::fabs(r - 0.5f), kPi + 1e-5) << a;
    }
    // Neighbouring floats near 2e30 are about 1.5e23 apart, far more than a turn, so the tolerance
    // is relative to the reference.
    EXPECT_LE(std::fabs(UTunwrapAngle(-2e30f, 3.f) + 2e30f), 2e30f * 1e-6);
}

TEST(UTfindRootTest, CubicRootsMatchNumpy)
{
    std::ifstream in(kvtest::sourceDir() + "/tests/math/data/vector_golden.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int count = 0;
    while (std::getline(in, line))
    {
        std::istringstream ls(line);
        std::string tag;
        ls >> tag;
        if (tag != "cubic")
            continue;
        Poly p = {{0, 0, 0, 0}, 0};
        double x1, x2, want;
        // Each record holds the coefficients from the constant term up, then the two bracket ends
        // and the expected root.
        ls >> p.c[0] >> p.c[1] >> p.c[2] >> p.c[3] >> x1 >> x2 >> want;
        // The coefficients were float32 in the generator.
        for (double &c : p.c)
            c = float(c);
        // Relative for roots larger than 1 in size, absolute below that, since float precision
        // scales with the root.
        const double tol = 2e-5 * std::max(1.0, std::fabs(want));
        float root = 0;
        ASSERT_EQ(UTfindRootBrent(polyValue, &p, float(x1), float(x2), 1e-7f,
                                  &root, 100),
                  1)
            << line;
        EXPECT_NEAR(root, want, tol) << "Brent " << line;
        root = 0;
        ASSERT_EQ(UTfindRootNewton(polyWithSlope, &p, float(x1), float(x2),
                                   1e-7f, &root, 100),
                  1)
            << line;
        EXPECT_NEAR(root, want, tol) << "Newton " << line;
        count++;
    }
    EXPECT_GE(count, 30);
}
