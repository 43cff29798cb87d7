/*
 * Checks the gradient and value noise generators from two sides: bit for bit against a Python
 * script, and against properties that need no reference. The reference test writes the sample
 * points to a text file, runs the script for a seed and type, and compares the hexadecimal words
 * it prints with the bits of the C++ results. The other tests call initTables with a seed before
 * reading tables or noise values, since the seed decides the tables. They cover table layout,
 * lattice values, the period of 256 and extreme coordinates.
 */
#include "math/UT_Noise.h"
#include "math/UT_PerlinNoise.h"

#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Copying the bytes gives the exact representation, so 1.0f becomes 3f800000, and 0.0f and -0.0f,
// which compare equal as floats, stay distinct.
unsigned bitsOf(float f)
{
    unsigned u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

// Yields 7 * 6 * 5 = 210 grid points plus three special ones. The order matters, because the
// reference output is matched to the points by position.
std::vector<UT_Vector3> gridPoints()
{
    std::vector<UT_Vector3> pts;
    for (int i = 0; i < 7; i++)
        for (int j = 0; j < 6; j++)
            for (int k = 0; k < 5; k++)
                pts.push_back(UT_Vector3(-3.7f + 1.13f * i, -260.2f + 97.31f * j,
                                         0.05f + 0.77f * k));
    // Cell borders, negative fractions and far cells.
    pts.push_back(UT_Vector3(-0.25f, -1.0f, 255.999f));
    pts.push_back(UT_Vector3(1000.5f, -1000.5f, 65536.25f));
    // The cell below -1e-9 is -1, and the offset from it, 1 - 1e-9, rounds to exactly 1.0f in
    // float.
    pts.push_back(UT_Vector3(1e-9f, -1e-9f, 0.999999f));
    return pts;
}

bool haveNumpy()
{
    return kvtest::runCommand("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") == 0;
}

} // namespace

// Our generators against an independent evaluation written in Python,
// bit for bit, for both generators and several seeds.
TEST(UT_PerlinNoiseTest, MatchesIndependentReference)
{
    // A machine without numpy skips this test instead of failing it.
    if (!haveNumpy())
        GTEST_SKIP() << "/usr/bin/python3 with numpy not available";
    kvtest::ScratchDir dir;
    const std::vector<UT_Vector3> pts = gridPoints();
    const std::string ptsFile = dir.file("points.txt");
    {
        FILE *fp = std::fopen(ptsFile.c_str(), "w");
        ASSERT_NE(nullptr, fp);
        // Nine significant digits are enough to restore a float exactly, so rounding in the text
        // cannot cause a bit difference.
        for (const UT_Vector3 &p : pts)
            std::fprintf(fp, "%.9g %.9g %.9g\n", p.x(), p.y(), p.z());
        // Closing flushes the points to disk before the script reads them.
        std::fclose(fp);
    }
    const std::string script = kvtest::sourceDir() + "/tests/math/noise_ref.py";
    for (int type : {0, 2}) {
        for (int seed : {0, 1, -7, 123456789}) {
            std::string out;
            const std::string cmd = "/usr/bin/python3 '" + script + "' " +
                                    std::to_string(seed) + " " +
                                    std::to_string(type) + " '" + ptsFile + "'";
            ASSERT_EQ(0, kvtest::runCommand(cmd, &out)) << cmd;
            UT_Noise n(seed);
            // A new UT_Noise records type 2 but holds the gradient generator, and setType ignores
            // the code already recorded. Without the detour through 0, the type 2 run would test
            // gradient noise.
            n.setType(type == 2 ? 0 : 2); // force a fresh generator of type
            n.setType(type);
            UT_NoiseGenerator *g = n.getGenerator();
            std::istringstream in(out);
            for (const UT_Vector3 &p : pts) {
                std::string s, vx, vy, vz;
                // Stops at missing output, so a short reply is not compared as empty strings.
                ASSERT_TRUE(bool(in >> s >> vx >> vy >> vz));
                UT_Vector3 v;
                g->noiseVector(p, v);
                char buf[4][16];
                // The comparison is on text, so the script must print eight lowercase hexadecimal
                // digits with leading zeros.
                std::snprintf(buf[0], 16, "%08x", bitsOf(g->noiseScalar(p)));
                std::snprintf(buf[1], 16, "%08x", bitsOf(v.x()));
                std::snprintf(buf[2], 16, "%08x", bitsOf(v.y()));
                std::snprintf(buf[3], 16, "%08x", bitsOf(v.z()));
                EXPECT_EQ(s, buf[0]) << "type " << type << " seed " << seed
                                     << " at " << p.x() << " " << p.y() << " " << p.z();
                EXPECT_EQ(vx, buf[1]);
                EXPECT_EQ(vy, buf[2]);
                EXPECT_EQ(vz, buf[3]);
            }
        }
    }
}

TEST(UT_PerlinNoiseTest, TablesAreUnitGradientsAndAPermutationWithTails)
{
    for (int seed : {0, 17, -123, 2147483647}) {
        UT_PerlinNoise g;
        g.initTables(seed);
        const int *perm = g.getPermutation();
        // With 256 entries in range and a count of one for each value, the entries form a
        // permutation.
        std::vector<int> seen(256, 0);
        for (int i = 0; i < 256; i++) {
            ASSERT_GE(perm[i], 0);
            ASSERT_LT(perm[i], 256);
            seen[perm[i]]++;
        }
        for (int i = 0; i < 256; i++)
            EXPECT_EQ(1, seen[i]) << i;
        const UT_Vector3 *tabs[3] = {g.getGradientsA(), g.getGradientsB(),
                                     g.getGradientsC()};
        for (const UT_Vector3 *t : tabs) {
            for (int i = 0; i < 256; i++)
                EXPECT_NEAR(1.0, t[i].length(), 1e-6);
            // The tail runs to index 513, two entries past a second full copy. At k = 256, t[256]
            // is compared with t[512], which ties the last two entries back to t[0] and t[1].
            for (int k = 0; k < 258; k++) {
                EXPECT_EQ(t[k].x(), t[256 + k].x());
                EXPECT_EQ(t[k].y(), t[256 + k].y());
                EXPECT_EQ(t[k].z(), t[256 + k].z());
            }
        }
        for (int k = 0; k < 258; k++)
            EXPECT_EQ(perm[k], perm[256 + k]);

        // Rebuilding from the same seed gives the same tables.
        UT_PerlinNoise h;
        h.initTables(seed);
        EXPECT_EQ(0, std::memcmp(perm, h.getPermutation(), 514 * sizeof(int)));
        EXPECT_EQ(0, std::memcmp(g.getGradientsC(), h.getGradientsC(),
                                 514 * sizeof(UT_Vector3)));
    }
}

TEST(UT_PerlinNoiseTest, ZeroAtLatticePointsInEveryComponent)
{
    for (int seed : {0, 3, -99}) {
        UT_PerlinNoise g;
        g.initTables(seed);
        for (int x = -300; x <= 300; x += 37)
            for (int y = -5; y <= 5; y += 2)
                for (int z : {-256, -1, 0, 1, 255, 256, 70000}) {
                    // Braces are needed: with parentheses this line would declare a function
                    // taking three floats.
                    const UT_Vector3 p{float(x), float(y), float(z)};
                    // At a lattice point the offset to its own corner is zero, so the gradient's
                    // dot product vanishes whatever the seed.
                    EXPECT_EQ(0.0f, g.noiseScalar(p));
                    UT_Vector3 v;
                    g.noiseVector(p, v);
                    EXPECT_EQ(0.0f, v.x());
                    EXPECT_EQ(0.0f, v.y());
                    EXPECT_EQ(0.0f, v.z());
                }
        // Off the lattice the three components differ.
        UT_Vector3 v;
        g.noiseVector(UT_Vector3(0.3f, 0.6f, 0.2f), v);
        EXPECT_NE(v.x(), v.y());
        EXPECT_NE(v.y(), v.z());
    }
}

TEST(UT_PerlinNoiseTest, ValueNoiseAtLatticeAndBound)
{
    UT_ValueNoise g;
    g.initTables(11);
    const UT_Vector3 *ga = g.getGradientsA();
    const int *perm = g.getPermutation();
    for (int x : {0, 1, 5, -1, 300})
        for (int y : {0, 2, -7})
            for (int z : {0, 9, -256}) {
                // The mask wraps negative cells too: -1 becomes 255, -7 becomes 249, and 300
                // becomes 44.
                const int bx = x & 255, by = y & 255, bz = z & 255;
                // A permutation value plus a masked coordinate reaches at most 255 + 255 = 510,
                // which the tables' tails cover without another mask.
                const UT_Vector3 &gr = ga[perm[perm[bx] + by] + bz];
                const float expect =
                    (gr.x() + gr.y() + gr.z()) * 0.33333334f * 1.5f;
                EXPECT_NEAR(expect, g.noiseScalar(UT_Vector3(x, y, z)), 1e-6);
                EXPECT_NEAR(0.5 * (gr.x() + gr.y() + gr.z()),
                            g.noiseScalar(UT_Vector3(x, y, z)), 1e-6);
            }
    float maxAbs = 0.0f;
    unsigned s = 1;
    for (int i = 0; i < 20000; i++) {
        const UT_Vector3 p(UTnoiseDraw(s) * 40 - 20, UTnoiseDraw(s) * 40 - 20,
                           UTnoiseDraw(s) * 40 - 20);
        maxAbs = std::max(maxAbs, std::fabs(g.noiseScalar(p)));
    }
    // The components of a unit gradient sum to at most sqrt(3), so half that sum is bounded by
    // about 0.866. Blending between corners cannot exceed it.
    EXPECT_LE(maxAbs, 1.5f * std::sqrt(3.0f) / 3.0f + 1e-6f);
    // Rules out a generator that passes the bound by returning values near zero.
    EXPECT_GT(maxAbs, 0.2f);
}

TEST(UT_PerlinNoiseTest, PeriodAndNegativeCells)
{
    UT_PerlinNoise perlin;
    UT_ValueNoise value;
    perlin.initTables(8);
    value.initTables(8);
    UT_NoiseGenerator *gens[2] = {&perlin, &value};
    for (UT_NoiseGenerator *g : gens) {
        for (float f : {0.25f, 0.5f, 0.75f, 0.125f}) {
            // For f = 0.25 this is (3.25, 7.25, 0.75). Such binary fractions survive adding 256
            // unrounded, which allows exact comparison.
            const UT_Vector3 p(3.0f + f, 7.0f + f, 1.0f - f);
            const float v = g->noiseScalar(p);
            // Exact fractions: the period is exact.
            EXPECT_EQ(v, g->noiseScalar(p + UT_Vector3(256, 0, 0)));
            EXPECT_EQ(v, g->noiseScalar(p + UT_Vector3(0, -256, 0)));
            EXPECT_EQ(v, g->noiseScalar(p + UT_Vector3(0, 0, 512)));
        }
        // Inexact fractions: equal up to the rounding of the fraction.
        const UT_Vector3 p(1.3f, 2.7f, 0.1f);
        // Near 257.3 floats are 2^-15 apart, so the shifted fraction can be off by about 1.5e-5.
        EXPECT_NEAR(g->noiseScalar(p), g->noiseScalar(p + UT_Vector3(256, 256, 0)),
                    1e-4);
        // -0.25 is cell -1 (hashing as 255) with fraction 0.75.
        EXPECT_EQ(g->noiseScalar(UT_Vector3(255.75f, 0.5f, 0.5f)),
                  g->noiseScalar(UT_Vector3(-0.25f, 0.5f, 0.5f)));
        EXPECT_EQ(g->noiseScalar(UT_Vector3(0.5f, 255.75f, -0.25f)),
                  g->noiseScalar(UT_Vector3(0.5f, -0.25f, 255.75f)));
    }
}

TEST(UT_PerlinNoiseTest, ExtremeCoordinatesStayFinite)
{
    UT_PerlinNoise g;
    g.initTables(1);
    // Converting infinities, NaN or values beyond the int range to int is undefined in C++, so
    // cell lookup has to handle them first. The last two entries are the largest float below 2^31
    // and the lowest int.
    const float big[] = {1e9f, -1e9f, 3e38f, -3e38f, INFINITY, -INFINITY, NAN,
                         2147483520.0f, -2147483648.0f};
    for (float b : big) {
        EXPECT_TRUE(std::isfinite(g.noiseScalar(UT_Vector3(b, 0.5f, b))))
            << b;
        UT_Vector3 v;
        g.noiseVector(UT_Vector3(0.25f, b, -b), v);
        EXPECT_TRUE(std::isfinite(v.x()) && std::isfinite(v.y()) &&
                    std::isfinite(v.z()))
            << b;
    }
    UT_Noise n(2);
    // Doubling 3e38 overflows to infinity in the first octave, so the later octaves are evaluated
    // at an infinite x.
    EXPECT_TRUE(std::isfinite(n.turbulence(UT_Vector3(3e38f, 1, 1), 15)));
}
