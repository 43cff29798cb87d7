/*
 * Tests the lattice noise functions in one to four dimensions, in scalar and vector, plain and
 * periodic forms. Two helpers map a dimension, a point and an optional period array onto the
 * matching overload, so that most tests can loop over the forms. The values are checked against
 * the output of a Python script and a formula worked out in the test, then against properties:
 * exact halves at lattice points, repetition by period, bounds and finite results.
 */
#include "math/UT_LatticeNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/KvTestSupport.h"

namespace {

// Scalar and vector noise of a 1D..4D point through the public entry
// points; periods == nullptr takes the plain forms.
float scalarAt(int dim, const float *p, const int *per)
{
    // Coordinates of p beyond dim are ignored, so callers can pass the same four-element point for
    // every dimension.
    switch (dim) {
    case 1:
        return per ? UTlatticeNoisePeriodic(p[0], per[0]) : UTlatticeNoise(p[0]);
    case 2:
        return per ? UTlatticeNoisePeriodic(p[0], p[1], per[0], per[1])
                   : UTlatticeNoise(p[0], p[1]);
    case 3:
        return per ? UTlatticeNoisePeriodic(UT_Vector3(p[0], p[1], p[2]), per)
                   : UTlatticeNoise(UT_Vector3(p[0], p[1], p[2]));
    default:
        return per ? UTlatticeNoisePeriodic(
                         UT_Vector4(p[0], p[1], p[2], p[3]), per)
                   : UTlatticeNoise(UT_Vector4(p[0], p[1], p[2], p[3]));
    }
}

UT_Vector3 vectorAt(int dim, const float *p, const int *per)
{
    UT_Vector3 r(0.0f, 0.0f, 0.0f);
    switch (dim) {
    case 1:
        if (per)
            UTlatticeNoiseVectorPeriodic(r, p[0], per[0]);
        else
            UTlatticeNoiseVector(r, p[0]);
        break;
    case 2:
        if (per)
            UTlatticeNoiseVectorPeriodic(r, p[0], p[1], per[0], per[1]);
        else
            UTlatticeNoiseVector(r, p[0], p[1]);
        break;
    case 3:
        if (per)
            UTlatticeNoiseVectorPeriodic(r, UT_Vector3(p[0], p[1], p[2]), per);
        else
            UTlatticeNoiseVector(r, UT_Vector3(p[0], p[1], p[2]));
        break;
    default:
        if (per)
            UTlatticeNoiseVectorPeriodic(
                r, UT_Vector4(p[0], p[1], p[2], p[3]), per);
        else
            UTlatticeNoiseVector(r, UT_Vector4(p[0], p[1], p[2], p[3]));
        break;
    }
    return r;
}

} // namespace

// Tables and values agree with an evaluation written independently in
// Python (double precision from the same float tables and fractions).
TEST(UT_LatticeNoiseTest, MatchesIndependentEvaluation)
{
    // A missing interpreter or numpy skips the test, while a failure of the reference script
    // itself, once this probe has passed, fails it.
    if (kvtest::runCommand("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0)
        GTEST_SKIP() << "/usr/bin/python3 with numpy is not available";
    std::string out;
    const std::string cmd = "/usr/bin/python3 " + kvtest::sourceDir() +
                            "/tests/math/lattice_noise_ref.py";
    ASSERT_EQ(kvtest::runCommand(cmd, &out), 0);

    UTlatticeNoiseInit();
    const float *tables[3] = {UTlatticeNoiseTable(0), UTlatticeNoiseTable(1),
                              UTlatticeNoiseTable(2)};
    std::istringstream lines(out);
    std::string line;
    int tableLines = 0, noiseLines = 0;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        std::vector<std::string> w;
        std::string tok;
        while (in >> tok)
            w.push_back(tok);
        // A "T" line holds a table index and that entry in each of the three tables. An "N" line
        // holds the dimension, a periodic flag, four coordinates, four periods and three expected
        // components, 13 words after the kind. Lines of another kind are passed over.
        if (kind == "T") {
            ASSERT_EQ(w.size(), 4u);
            const int idx = std::atoi(w[0].c_str());
            // Entries are compared exactly, so the script has to print enough digits for strtof to
            // recover the same float.
            for (int t = 0; t < 3; ++t)
                EXPECT_EQ(tables[t][idx], std::strtof(w[1 + t].c_str(), nullptr))
                    << "table " << t << " entry " << idx;
            ++tableLines;
        } else if (kind == "N") {
            ASSERT_EQ(w.size(), 13u);
            const int dim = std::atoi(w[0].c_str());
            const bool periodic = std::atoi(w[1].c_str()) != 0;
            float p[4];
            int per[4];
            for (int a = 0; a < 4; ++a) {
                p[a] = std::strtof(w[2 + a].c_str(), nullptr);
                per[a] = std::atoi(w[6 + a].c_str());
            }
            const double want[3] = {std::strtod(w[10].c_str(), nullptr),
                                    std::strtod(w[11].c_str(), nullptr),
                                    std::strtod(w[12].c_str(), nullptr)};
            const int *pp = periodic ? per : nullptr;
            SCOPED_TRACE(line);
            // The first expected component serves twice: the scalar noise and component 0 of the
            // vector noise must both match it.
            EXPECT_NEAR(scalarAt(dim, p, pp), want[0], 2e-6);
            const UT_Vector3 v = vectorAt(dim, p, pp);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(v(c), want[c], 2e-6) << "component " << c;
            if (dim == 2) {
                // The array forms compute the same values.
                const float q[2] = {p[0], p[1]};
                UT_Vector3 va(0.0f, 0.0f, 0.0f);
                if (periodic) {
                    EXPECT_EQ(UTlatticeNoisePeriodic(q, per), scalarAt(2, p, per));
                    UTlatticeNoiseVectorPeriodic(va, q, per);
                } else {
                    EXPECT_EQ(UTlatticeNoise(q), scalarAt(2, p, nullptr));
                    UTlatticeNoiseVector(va, q);
                }
                EXPECT_EQ(va, v);
            }
            ++noiseLines;
        }
    }
    // Without these totals, empty or truncated script output would pass, since the loop would
    // simply compare less.
    EXPECT_EQ(tableLines, 7);
    EXPECT_EQ(noiseLines, 240);
}

TEST(UT_LatticeNoiseTest, TablesStayInRange)
{
    for (int t = 0; t < 3; ++t) {
        const float *table = UTlatticeNoiseTable(t);
        // The range is half open: -0.55 is allowed and 0.55 is not. The 1D bound of 0.275 tested
        // further down follows from this limit.
        for (int k = 0; k < UT_LATTICE_TABLE_SIZE; ++k) {
            ASSERT_GE(table[k], -0.55f) << t << " " << k;
            ASSERT_LT(table[k], 0.55f) << t << " " << k;
        }
    }
    EXPECT_EQ(UTlatticeNoiseTable(3), nullptr);
}

// At every lattice point the noise is exactly 0.5, in every dimension,
// plain and periodic, scalar and vector.
TEST(UT_LatticeNoiseTest, LatticePointsGiveExactlyHalf)
{
    const float coords[][4] = {{0, 0, 0, 0},       {1, -1, 2, -3},
                               {-7, 13, -100, 5},  {4095, -4096, 8191, 8192},
                               {100000, -99999, 3, 77}};
    // The mix covers a period that is no power of two, an unwrapped axis (0), and period 1, where
    // every cell wraps to the same one.
    const int periods[4] = {3, 0, 8, 1};
    for (const auto &c : coords) {
        for (int dim = 1; dim <= 4; ++dim) {
            for (const int *per : {static_cast<const int *>(nullptr), periods}) {
                SCOPED_TRACE(testing::Message() << "dim " << dim << " at "
                                                << c[0] << "," << c[1]);
                // Equality can be exact because a zero fraction also makes the smoothing weight
                // zero. In 1D, both f * g * (1 - s) and (f - 1) * g * s vanish, leaving 0.5
                // whatever the gradients are.
                EXPECT_EQ(scalarAt(dim, c, per), 0.5f);
                EXPECT_EQ(vectorAt(dim, c, per), UT_Vector3(0.5f, 0.5f, 0.5f));
            }
        }
    }
}

// The 1D formula by hand: x = -0.25 lies in cell -1 with fraction 0.75.
// With period 1 both lattice points of the cell share one gradient.
TEST(UT_LatticeNoiseTest, OneDimensionalFormula)
{
    const float *a = UTlatticeNoiseTable(0);
    // The index is computed in unsigned arithmetic so that negative cells wrap without overflow;
    // 2^32 is a multiple of 8192, so the mask still gives the right remainder. Cell -1 gives -1549
    // - 3233 = -4782, which becomes entry 3410, and cell 0 gives entry 4959.
    auto g = [a](int X) { return a[(1549u * unsigned(X) - 3233u) & 8191u]; };
    // Here s = 1.5 * 0.5625 = 0.84375, so the left gradient is weighted by 0.75 * 0.15625 and the
    // right one by -0.25 * 0.84375.
    const double f = 0.75, s = (3 - 2 * f) * f * f;
    EXPECT_NEAR(UTlatticeNoise(-0.25f),
                f * g(-1) * (1 - s) + (f - 1) * g(0) * s + 0.5, 1e-6);
    EXPECT_NEAR(UTlatticeNoisePeriodic(-0.25f, 1),
                f * g(0) * (1 - s) + (f - 1) * g(0) * s + 0.5, 1e-6);
    // Period 4 wraps cell -1 to cell 3.
    EXPECT_NEAR(UTlatticeNoisePeriodic(-0.25f, 4),
                f * g(3) * (1 - s) + (f - 1) * g(0) * s + 0.5, 1e-6);
}

// Periodic forms repeat every period along each wrapped axis; an axis with
// period 0 (or a negative one) is not wrapped.
TEST(UT_LatticeNoiseTest, PeriodicFormsRepeat)
{
    // Dyadic coordinates keep the fractions exact after the shift.
    const float base[4] = {0.375f, -2.625f, 5.8125f, -0.0625f};
    const int periodSets[][4] = {{8, 3, 1, 5}, {1, 1, 1, 1}, {2, 7, 4, 8}};
    for (const auto &per : periodSets) {
        for (int dim = 1; dim <= 4; ++dim) {
            for (int axis = 0; axis < dim; ++axis) {
                for (int k : {-2, 1, 3}) {
                    float q[4] = {base[0], base[1], base[2], base[3]};
                    // For example, 0.375 with period 8 and k = -2 becomes -15.625: cell -16 with
                    // fraction 0.375, which wraps back to cell 0. Negative k checks that wrapping
                    // also works below zero.
                    q[axis] += float(k * per[axis]);
                    SCOPED_TRACE(testing::Message() << "dim " << dim << " axis "
                                                    << axis << " k " << k);
                    EXPECT_EQ(scalarAt(dim, q, per), scalarAt(dim, base, per));
                    EXPECT_EQ(vectorAt(dim, q, per), vectorAt(dim, base, per));
                }
            }
        }
    }
    // No wrapping with period 0 or below: equal to the plain form, and a
    // shift by 8 gives another value.
    const int none[4] = {0, 0, 0, 0};
    const int negative[4] = {-8, -1, -3, -100};
    for (int dim = 1; dim <= 4; ++dim) {
        EXPECT_EQ(scalarAt(dim, base, none), scalarAt(dim, base, nullptr));
        EXPECT_EQ(scalarAt(dim, base, negative), scalarAt(dim, base, nullptr));
        EXPECT_EQ(vectorAt(dim, base, none), vectorAt(dim, base, nullptr));
    }
    // Both points have fraction 0.375 but lie in cells 0 and 8, so only a difference in gradients
    // can separate the values.
    EXPECT_NE(UTlatticeNoisePeriodic(0.375f, 0),
              UTlatticeNoisePeriodic(8.375f, 0));
}

// 1D values stay within 0.5 +- 0.275; no dimension yields NaN, including
// for infinite, NaN and huge inputs.
TEST(UT_LatticeNoiseTest, BoundedAndFinite)
{
    // The sweep covers about -247 to 247 with some 80 samples per cell.
    for (int i = -20000; i <= 20000; ++i) {
        const float x = float(i) * 0.01237f;
        const float v = UTlatticeNoise(x);
        // The two gradient weights have magnitudes f * (1 - s) and (1 - f) * s, whose sum peaks at
        // 0.5 when f = 0.5. With gradients of at most 0.55 in size, the noise strays from 0.5 by
        // no more than 0.275.
        ASSERT_GE(v, 0.5f - 0.275f) << x;
        ASSERT_LE(v, 0.5f + 0.275f) << x;
    }
    // 2147483520 is the largest float below 2^31, so it still fits a 32-bit int, while the 3.0e38
    // values do not. 1.0e-30 tests a tiny nonzero fraction.
    const float odd[] = {INFINITY, -INFINITY, NAN, 3.0e38f, -3.0e38f,
                         2147483520.0f, 1.0e-30f};
    const int per[4] = {3, 3, 3, 3};
    for (float x : odd) {
        const float p[4] = {x, x, x, x};
        for (int dim = 1; dim <= 4; ++dim) {
            EXPECT_TRUE(std::isfinite(scalarAt(dim, p, nullptr))) << x;
            EXPECT_TRUE(std::isfinite(scalarAt(dim, p, per))) << x;
        }
    }
}
