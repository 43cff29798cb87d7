#include "math/UT_FunctionTable.h"
#include "math/UT_KernelNoise.h"
#include "math/UT_Noise.h"
#include "math/UT_PerlinNoise.h"
#include "math/UT_SparseNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const UT_Vector3 thePoints[] = {
    UT_Vector3(0.5f, 0.25f, 0.125f),   UT_Vector3(-0.3f, 1.7f, 2.9f),
    UT_Vector3(10.1f, -4.6f, 0.33f),   UT_Vector3(100.7f, 33.2f, -71.45f),
    UT_Vector3(0.01f, 0.99f, 0.5f),    UT_Vector3(-13.13f, -2.2f, -0.8f)};

} // namespace

TEST(UT_NoiseTest, DrawSequenceAndDrawsFromLowBits)
{
    // The standard 32-bit LCG from state 0.
    const unsigned expect[] = {1013904223u, 1196435762u, 3519870697u,
                               2868466484u};
    unsigned s = 0;
    for (unsigned e : expect) {
        s = UTnoiseNext(s);
        EXPECT_EQ(e, s);
    }
    // The draw advances the state and keeps the low 23 bits.
    const float draws[] = {0.8668020963668823f, 0.6262571811676025f,
                           0.6012850999832153f, 0.9478516578674316f};
    s = 0;
    for (float d : draws)
        EXPECT_EQ(d, UTnoiseDraw(s));
    EXPECT_EQ(2868466484u, s);

    // Wrap-around arithmetic: the high bits never influence a draw.
    unsigned a = 0x00000005u, b = 0x80000005u;
    for (int i = 0; i < 100; i++) {
        const float da = UTnoiseDraw(a), db = UTnoiseDraw(b);
        EXPECT_EQ(da, db);
        EXPECT_GE(da, 0.0f);
        EXPECT_LT(da, 1.0f);
    }
    unsigned top = 0xFFFFFFFFu;
    EXPECT_EQ(0xFFFFFFFFu * 1664525u + 1013904223u, UTnoiseNext(top));
}

TEST(UT_NoiseTest, ObjectRadialWeightTableFilledByFirstObject)
{
    const UT_FunctionTable &t = UTgetNoiseRadialTable();
    ASSERT_EQ(512, t.getCount());
    { UT_Noise n(3); }
    ASSERT_TRUE(UTnoiseRadialTableFilled());
    const float *s = t.getSamples();
    ASSERT_NE(nullptr, s);
    EXPECT_NEAR(1.0f, s[0], 1e-7);
    EXPECT_NEAR(0.5f, s[128], 1e-6);   // d = 0.5
    EXPECT_NEAR(0.0f, s[512], 1e-7);   // d = 1
    EXPECT_NEAR(0.85355339f, s[32], 1e-6); // d = 0.25: (1 + cos(pi/4)) / 2
}

TEST(UT_NoiseTest, ObjectRadialWeightLookup)
{
    { UT_Noise n(0); }
    const UT_FunctionTable &t = UTgetNoiseRadialTable();
    const float *s = t.getSamples();
    const float c = t.getCountF();
    // Samples are hit exactly; between them the weight is interpolated
    // linearly and stays close to the raised cosine. The cosine of the
    // root is nearly linear over one 1/512 step: linear interpolation of
    // its samples stays within 1.3e-6 of it (numpy), while reading the
    // wrong pair of samples or the lower sample alone is off by up to
    // 4.8e-3.
    EXPECT_EQ(s[0], UTnoiseRadialWeight(s, c, 0.0f));
    EXPECT_EQ(s[128], UTnoiseRadialWeight(s, c, 0.25f));
    for (float d2 = 0.0f; d2 < 1.0f; d2 += 0.0137f) {
        const double w = (std::cos(std::sqrt(double(d2)) * M_PI) + 1.0) / 2.0;
        EXPECT_NEAR(w, UTnoiseRadialWeight(s, c, d2), 1e-5) << d2;
    }
    // Out-of-range squared distances are clamped, never read past the end.
    EXPECT_EQ(s[512], UTnoiseRadialWeight(s, c, 1.0f));
    EXPECT_EQ(s[512], UTnoiseRadialWeight(s, c, 1e30f));
    EXPECT_EQ(s[0], UTnoiseRadialWeight(s, c, -1.0f));
    EXPECT_EQ(s[0], UTnoiseRadialWeight(s, c, NAN));
}

TEST(UT_NoiseTest, ObjectConstructorRecordsTypeTwoWithGradientGenerator)
{
    UT_Noise a(42);
    EXPECT_EQ(42, a.getSeed());
    EXPECT_EQ(int(UT_NOISE_VALUE), a.getType());
    UT_NoiseGenerator *g = a.getGenerator();
    ASSERT_NE(nullptr, dynamic_cast<UT_PerlinNoise *>(g));
    EXPECT_EQ(nullptr, dynamic_cast<UT_ValueNoise *>(g));

    // setType(2) keeps the gradient generator; setType(0) builds a new,
    // identical one. Both give the same values.
    a.setType(UT_NOISE_VALUE);
    EXPECT_EQ(g, a.getGenerator());
    UT_Noise b(42);
    b.setType(UT_NOISE_PERLIN);
    EXPECT_EQ(int(UT_NOISE_PERLIN), b.getType());
    for (const UT_Vector3 &p : thePoints)
        EXPECT_EQ(a.turbulence(p, 0), b.turbulence(p, 0));

    // Switching back to 2 from 0 now really creates value noise.
    b.setType(UT_NOISE_VALUE);
    EXPECT_NE(nullptr, dynamic_cast<UT_ValueNoise *>(b.getGenerator()));
}

TEST(UT_NoiseTest, ObjectTypeCodesSelectGenerators)
{
    UT_Noise n(21);
    n.setType(UT_NOISE_SPARSE);
    EXPECT_NE(nullptr, dynamic_cast<UT_SparseNoise *>(n.getGenerator()));
    EXPECT_EQ(nullptr, dynamic_cast<UT_AlligatorNoise *>(n.getGenerator()));
    n.setType(UT_NOISE_ALLIGATOR);
    EXPECT_NE(nullptr, dynamic_cast<UT_AlligatorNoise *>(n.getGenerator()));
    n.setType(UT_NOISE_KERNEL);
    EXPECT_NE(nullptr, dynamic_cast<UT_KernelNoise *>(n.getGenerator()));
    n.setType(UT_NOISE_VALUE);
    EXPECT_NE(nullptr, dynamic_cast<UT_ValueNoise *>(n.getGenerator()));
    n.setType(UT_NOISE_PERLIN);
    EXPECT_NE(nullptr, dynamic_cast<UT_PerlinNoise *>(n.getGenerator()));
    EXPECT_EQ(nullptr, dynamic_cast<UT_ValueNoise *>(n.getGenerator()));
    EXPECT_EQ(nullptr, UTnewNoiseGenerator(5));
    EXPECT_EQ(nullptr, UTnewNoiseGenerator(-1));

    // Each type built from the stored seed gives the same values as a
    // fresh object switched to that type (through 0, since a fresh object
    // records 2); different seeds differ.
    for (int code = 0; code <= 4; code++) {
        UT_Noise a(21), b(22);
        a.setType(0);
        a.setType(code);
        b.setType(0);
        b.setType(code);
        n.setType(code);
        int differ = 0;
        for (const UT_Vector3 &p : thePoints) {
            EXPECT_EQ(a.turbulence(p, 2), n.turbulence(p, 2)) << code;
            differ += a.turbulence(p, 0) != b.turbulence(p, 0);
        }
        EXPECT_GE(differ, 3) << code;
    }
}

TEST(UT_NoiseTest, ObjectSetTypeIgnoresRecordedAndInvalidCodes)
{
    UT_Noise n(9);
    n.setType(UT_NOISE_PERLIN);
    UT_NoiseGenerator *g = n.getGenerator();
    float before[6];
    for (int i = 0; i < 6; i++)
        before[i] = n.turbulence(thePoints[i], 0);
    for (int code : {0, 5, 7, -1, -100, 1 << 30}) {
        n.setType(code);
        EXPECT_EQ(g, n.getGenerator()) << code;
        EXPECT_EQ(int(UT_NOISE_PERLIN), n.getType()) << code;
    }
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(before[i], n.turbulence(thePoints[i], 0));
}

TEST(UT_NoiseTest, ObjectSeedsDecideThePattern)
{
    UT_Noise a(1234), b(1234), c(4321);
    int differ = 0;
    for (const UT_Vector3 &p : thePoints) {
        EXPECT_EQ(a.turbulence(p, 3), b.turbulence(p, 3));
        differ += a.turbulence(p, 0) != c.turbulence(p, 0);
    }
    EXPECT_GE(differ, 5);

    // setSeed changes the pattern at once, and back again.
    b.setSeed(4321);
    EXPECT_EQ(4321, b.getSeed());
    for (const UT_Vector3 &p : thePoints)
        EXPECT_EQ(c.turbulence(p, 0), b.turbulence(p, 0));
    b.setSeed(1234);
    for (const UT_Vector3 &p : thePoints)
        EXPECT_EQ(a.turbulence(p, 0), b.turbulence(p, 0));
}

TEST(UT_NoiseTest, TurbulenceOctaveSumsAndNormalisation)
{
    UT_Noise n(77);
    UT_PerlinNoise g;
    g.initTables(77);

    struct Case {
        unsigned octaves;
        unsigned used;
        float roughness;
    } cases[] = {{1, 1, 0.5f},   {3, 3, 0.5f},       {4, 4, 0.8f},
                 {15, 15, 0.5f}, {20, 15, 0.5f},     {unsigned(-1), 15, 0.3f},
                 {2, 2, 1.0f}};
    for (const Case &c : cases) {
        for (const UT_Vector3 &p : thePoints) {
            float f = g.noiseScalar(p);
            UT_Vector3 q = p;
            float a = c.roughness;
            for (unsigned k = 0; k < c.used; k++) {
                q = q + q;
                f = f + a * g.noiseScalar(q);
                a = a * c.roughness;
            }
            f = f * UTnoiseOctaveNorm[c.used];
            EXPECT_EQ(f, n.turbulence(p, c.octaves, c.roughness, 1.0f))
                << c.octaves;

            // The vector form's first component uses the same gradients.
            UT_Vector3 v;
            n.turbulence(p, c.octaves, v, c.roughness, 1.0f);
            EXPECT_EQ(f, v.x()) << c.octaves;
        }
    }
    // Octaves 0: the plain generator value, unscaled.
    for (const UT_Vector3 &p : thePoints) {
        EXPECT_EQ(g.noiseScalar(p), n.turbulence(p, 0, 0.5f, 1.0f));
        UT_Vector3 v, w;
        g.noiseVector(p, w);
        n.turbulence(p, 0, v);
        EXPECT_EQ(w.x(), v.x());
        EXPECT_EQ(w.y(), v.y());
        EXPECT_EQ(w.z(), v.z());
    }
}

TEST(UT_NoiseTest, TurbulenceNormTableValues)
{
    for (int k = 0; k < 16; k++) {
        const double exact = std::ldexp(1.0, k) / (std::ldexp(1.0, k + 1) - 1);
        EXPECT_NEAR(exact, UTnoiseOctaveNorm[k], 6e-7) << k;
    }
    EXPECT_EQ(0.500008f, UTnoiseOctaveNorm[15]);
}

TEST(UT_NoiseTest, TurbulenceExponentKeepsTheSign)
{
    UT_Noise n(5);
    int neg = 0, pos = 0;
    for (float x = 0.1f; x < 20.0f; x += 0.37f) {
        const UT_Vector3 p(x, x * 0.5f + 0.3f, 1.1f - x);
        const float f = n.turbulence(p, 2);
        const float f2 = n.turbulence(p, 2, 0.5f, 2.0f);
        const float expect = f >= 0.0f ? std::pow(f, 2.0f) : -std::pow(-f, 2.0f);
        EXPECT_EQ(expect, f2);
        neg += f < 0.0f;
        pos += f > 0.0f;

        UT_Vector3 v, v3;
        n.turbulence(p, 2, v);
        n.turbulence(p, 2, v3, 0.5f, 3.0f);
        for (int i = 0; i < 3; i++) {
            const float e = v[i] >= 0.0f ? std::pow(v[i], 3.0f)
                                         : -std::pow(-v[i], 3.0f);
            EXPECT_EQ(e, v3[i]);
        }
    }
    EXPECT_GT(neg, 0);
    EXPECT_GT(pos, 0);
    // Half-integer exponents of a negative sum stay real (no NaN).
    for (const UT_Vector3 &p : thePoints)
        EXPECT_FALSE(std::isnan(n.turbulence(p, 1, 0.5f, 0.5f)));
}

// Every generator's octave sum equals the sum of its own per-point values,
// bit for bit, over points that fill whole cells, cross cell borders, sit
// on whole numbers, lie far out (where doubling reaches the int range,
// 2^23 and infinity) and are NaN.
TEST(UT_NoiseTest, OctaveSumMatchesPerOctaveValues)
{
    std::vector<UT_Vector3> pts(thePoints, thePoints + 6);
    unsigned s = 99;
    for (int i = 0; i < 300; i++) {
        const float scale = i < 200 ? 64.0f : 1e6f;
        const float x = (UTnoiseDraw(s) - 0.5f) * scale;
        const float y = (UTnoiseDraw(s) - 0.5f) * scale;
        const float z = (UTnoiseDraw(s) - 0.5f) * scale;
        pts.push_back(UT_Vector3(x, y, z));
    }
    for (float c : {0.0f, -1.0f, 3.0f, -0.5f, 1e-30f, -1e-30f, 4194303.5f,
                    8388607.0f, -8388609.0f, 1e9f, -3e9f, 1e38f,
                    std::nanf("")})
        pts.push_back(UT_Vector3(c, 0.5f, -c));

    for (int code = 0; code <= 4; code++) {
        SCOPED_TRACE(code);
        UT_NoiseGenerator *g = UTnewNoiseGenerator(code);
        ASSERT_NE(g, nullptr);
        g->initTables(1234);
        for (unsigned octaves : {1u, 3u, 4u, 5u, 9u, 15u}) {
            for (float roughness : {0.5f, 0.73f}) {
                for (const UT_Vector3 &p : pts) {
                    float f = g->noiseScalar(p);
                    UT_Vector3 q = p;
                    float a = roughness;
                    for (unsigned k = 0; k < octaves; k++) {
                        q = q + q;
                        f = f + a * g->noiseScalar(q);
                        a = a * roughness;
                    }
                    const float got = g->octaveSum(p, octaves, roughness);
                    if (std::isnan(f))
                        EXPECT_TRUE(std::isnan(got));
                    else
                        EXPECT_EQ(f, got) << p.x() << " " << p.y() << " "
                                          << p.z() << " " << octaves;
                }
            }
        }
        delete g;
    }
}
