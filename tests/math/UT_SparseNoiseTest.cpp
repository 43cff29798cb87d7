#include "math/UT_KernelNoise.h"
#include "math/UT_Noise.h"
#include "math/UT_SparseNoise.h"

#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// A reproducible spread of points: mixed signs, cell boundaries, lattice
// points and coordinates far from the origin.
std::vector<UT_Vector3> samplePoints()
{
    std::vector<UT_Vector3> pts;
    unsigned state = 12345u;
    for (int i = 0; i < 150; i++) {
        const float x = (UTnoiseDraw(state) - 0.5f) * 16.0f;
        const float y = (UTnoiseDraw(state) - 0.5f) * 16.0f;
        const float z = (UTnoiseDraw(state) - 0.5f) * 16.0f;
        pts.emplace_back(x, y, z);
    }
    const float fixed[][3] = {
        {0, 0, 0},        {1, 2, 3},         {-1, -2, -3},
        {-0.25f, 0.5f, 0.75f}, {0.999999f, -0.000001f, 0.5f},
        {511.5f, -511.5f, 256.25f}, {70000.5f, -90001.25f, 3.5f},
        {-1000000.0f, 123456.5f, -0.5f}};
    for (const auto &f : fixed)
        pts.emplace_back(f[0], f[1], f[2]);
    return pts;
}

std::unique_ptr<UT_NoiseGenerator> makeGenerator(int code, int seed)
{
    std::unique_ptr<UT_NoiseGenerator> g(UTnewNoiseGenerator(code));
    if (g)
        g->initTables(seed);
    return g;
}

} // namespace

// Our values agree, over a grid of points and several seeds, with an
// independent evaluation written in Python from the description of the
// three generators.
TEST(UT_SparseNoiseTest, MatchesIndependentReference)
{
    std::string out;
    if (kvtest::runCommand("/usr/bin/python3 -c 'import numpy' 2>/dev/null",
                           &out) != 0)
        GTEST_SKIP() << "/usr/bin/python3 with numpy is not available";

    kvtest::ScratchDir dir;
    const std::string dump = dir.file("noise.txt");
    FILE *fp = std::fopen(dump.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    const int codes[] = {UT_NOISE_SPARSE, UT_NOISE_KERNEL, UT_NOISE_ALLIGATOR};
    const int seeds[] = {0, 1, -7, 2000000000};
    const std::vector<UT_Vector3> pts = samplePoints();
    for (int code : codes) {
        for (int seed : seeds) {
            auto g = makeGenerator(code, seed);
            ASSERT_TRUE(g);
            for (const UT_Vector3 &p : pts) {
                UT_Vector3 v;
                g->noiseVector(p, v);
                const float s = g->noiseScalar(p);
                std::fprintf(fp, "%d %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n",
                             code, seed, p.x(), p.y(), p.z(), s, v.x(), v.y(),
                             v.z());
            }
        }
    }
    std::fclose(fp);

    const std::string cmd = "/usr/bin/python3 " + kvtest::sourceDir() +
                            "/tests/math/noise_sparse_ref.py " + dump;
    const int rc = kvtest::runCommand(cmd, &out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out.compare(0, 3, "OK "), 0) << out;
}

TEST(UT_SparseNoiseTest, TablesFollowTheSeed)
{
    UT_SparseNoise a, b;
    a.initTables(42);
    b.initTables(42);
    unsigned state = 42u;
    for (int i = 0; i < 512; i++) {
        // Six draws per impulse: position, then the three strengths.
        EXPECT_EQ(a.getImpulses()[i].x(), UTnoiseDraw(state));
        EXPECT_EQ(a.getImpulses()[i].y(), UTnoiseDraw(state));
        EXPECT_EQ(a.getImpulses()[i].z(), UTnoiseDraw(state));
        EXPECT_EQ(a.getStrengthsX()[i], 2.0f * UTnoiseDraw(state) - 1.0f);
        EXPECT_EQ(a.getStrengthsY()[i], 2.0f * UTnoiseDraw(state) - 1.0f);
        EXPECT_EQ(a.getStrengthsZ()[i], 2.0f * UTnoiseDraw(state) - 1.0f);
        EXPECT_EQ(a.getImpulses()[i], b.getImpulses()[i]);
    }
    b.initTables(43);
    const UT_Vector3 p(0.3f, 1.7f, -2.2f);
    EXPECT_NE(a.noiseScalar(p), b.noiseScalar(p));
}

// Kernel values are the cube's corners outside the unit ball, unscaled.
TEST(UT_KernelNoiseTest, ValuesLieOutsideTheUnitBall)
{
    UT_KernelNoise k;
    k.initTables(5);
    for (int i = 0; i < 512; i++) {
        const UT_Vector3 &v = k.getValues()[i];
        EXPECT_GE(v.length2(), 1.0 - 1e-6);
        for (int c = 0; c < 3; c++) {
            EXPECT_GE(v[c], -1.0f);
            EXPECT_LT(v[c], 1.0f);
        }
        const float big = std::max(std::fabs(v.x()),
                                   std::max(std::fabs(v.y()), std::fabs(v.z())));
        EXPECT_GE(big, 1.0f / std::sqrt(3.0f) - 1e-6f);
    }
}

// At a lattice point only the cell's own corner is nearer than 1, with
// weight 1; its value comes from the index of the point shifted by -1.
TEST(UT_KernelNoiseTest, LatticePointsGiveTheirShiftedValue)
{
    UT_KernelNoise k;
    k.initTables(77);
    const int pts[][3] = {{0, 0, 0}, {3, -4, 5}, {-1, -1, -1}, {511, 0, -512}};
    for (const auto &q : pts) {
        const UT_Vector3 p(static_cast<float>(q[0]), static_cast<float>(q[1]),
                           static_cast<float>(q[2]));
        const UT_Vector3 &want =
            k.getValues()[UT_KernelNoise::latticeHash(q[0], q[1], q[2])];
        UT_Vector3 v;
        k.noiseVector(p, v);
        EXPECT_EQ(v, want) << q[0] << " " << q[1] << " " << q[2];
        EXPECT_EQ(k.noiseScalar(p), want.x());
    }
    // The shift: lattice point (1, 1, 1) hashes (0, 0, 0), whose XORs with
    // the complements of 4, 16 and 64 multiply to (-5)(-17)(-65) = -5525.
    EXPECT_EQ(UT_KernelNoise::latticeHash(1, 1, 1), int(unsigned(-5525) & 511u));
}

TEST(UT_AlligatorNoiseTest, StaysInUnitRangeAndIgnoresNegatives)
{
    UT_AlligatorNoise g;
    g.initTables(9);
    int zeros = 0;
    for (const UT_Vector3 &p : samplePoints()) {
        const float s = g.noiseScalar(p);
        EXPECT_GE(s, 0.0f);
        EXPECT_LT(s, 1.0f);
        if (s == 0.0f)
            zeros++;
        UT_Vector3 v;
        g.noiseVector(p, v);
        EXPECT_EQ(v.x(), s);
        for (int c = 0; c < 3; c++) {
            EXPECT_GE(v[c], 0.0f);
            EXPECT_LT(v[c], 1.0f);
        }
    }
    EXPECT_LT(zeros, 100);
}

// All three patterns repeat every 512 cells along each axis, negative
// cells included. Fractions of a few bits keep p + 512 exact.
TEST(UT_SparseNoiseTest, PatternsRepeatEvery512Cells)
{
    const int codes[] = {UT_NOISE_SPARSE, UT_NOISE_KERNEL, UT_NOISE_ALLIGATOR};
    const float base[][3] = {{0.25f, 0.5f, 0.75f}, {-3.125f, 7.5f, -0.375f},
                             {100.0f, -200.25f, 3.0f}};
    for (int code : codes) {
        auto g = makeGenerator(code, 31);
        for (const auto &b : base) {
            const UT_Vector3 p(b[0], b[1], b[2]);
            const float s = g->noiseScalar(p);
            for (int axis = 0; axis < 3; axis++) {
                for (float shift : {512.0f, -512.0f, 1024.0f}) {
                    UT_Vector3 q = p;
                    q[axis] += shift;
                    EXPECT_EQ(g->noiseScalar(q), s)
                        << "code " << code << " axis " << axis;
                }
            }
        }
    }
}

// The generators are what UT_Noise selects by type code, and odd inputs
// (infinities, NaN, coordinates at the ends of the int range) give finite
// values without faults.
TEST(UT_SparseNoiseTest, SelectedByTypeAndSafeOnOddInput)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const UT_Vector3 odd[] = {UT_Vector3(inf, -inf, 0.5f),
                              UT_Vector3(nan, nan, nan),
                              UT_Vector3(3e9f, -3e9f, 2147483520.0f)};
    const int codes[] = {UT_NOISE_SPARSE, UT_NOISE_KERNEL, UT_NOISE_ALLIGATOR};
    for (int code : codes) {
        UT_Noise n(11);
        n.setType(code);
        ASSERT_EQ(n.getType(), code);
        auto g = makeGenerator(code, 11);
        const UT_Vector3 p(1.3f, -0.6f, 2.9f);
        EXPECT_EQ(n.turbulence(p, 0, 0.5f, 1.0f), g->noiseScalar(p));
        for (const UT_Vector3 &q : odd) {
            UT_Vector3 v;
            g->noiseVector(q, v);
            EXPECT_TRUE(std::isfinite(g->noiseScalar(q))) << code;
            EXPECT_TRUE(std::isfinite(v.x()) && std::isfinite(v.y()) &&
                        std::isfinite(v.z()))
                << code;
        }
    }
}
