// The vector-by-matrix and matrix-by-matrix products must give exactly the
// bits of a plain reference that multiplies in double, sums the terms in
// index order and rounds each result to float once. The optimised paths
// (inlined, two double lanes at a time) are checked against that reference
// on many random inputs, with negative zeros, denormals, huge values,
// infinities and non-numbers mixed in, and with the output aliasing an
// input.
#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

const int kRounds = 20000;

// Equal bit patterns, or both not a number (the payload of a non-number is
// not part of the result).
bool sameBits(float a, float b)
{
    if (std::isnan(a) && std::isnan(b))
        return true;
    std::uint32_t ua, ub;
    std::memcpy(&ua, &a, 4);
    std::memcpy(&ub, &b, 4);
    return ua == ub;
}

::testing::AssertionResult sameFloats(const float *got, const float *want,
                                      int n)
{
    for (int i = 0; i < n; ++i)
        if (!sameBits(got[i], want[i]))
            return ::testing::AssertionFailure()
                   << "component " << i << ": got " << got[i] << " want "
                   << want[i];
    return ::testing::AssertionSuccess();
}

// Draws floats of every kind: ordinary values, values whose products and
// sums overflow or underflow, signed zeros and (when allowed) infinities
// and non-numbers.
class FloatSource {
public:
    explicit FloatSource(unsigned seed) : rng(seed) {}

    float next(bool specials)
    {
        const int kind = int(rng() % 16);
        switch (kind) {
        case 0:
            return (rng() & 1) ? -0.0f : 0.0f;
        case 1: {
            // Any finite bit pattern: denormals to the largest floats.
            std::uint32_t u = std::uint32_t(rng());
            float f;
            std::memcpy(&f, &u, 4);
            return std::isfinite(f) ? f : 1.0f;
        }
        case 2: {
            static const float edge[] = {FLT_MAX,   -FLT_MAX, FLT_MIN,
                                         -FLT_MIN,  1e-45f,   -1e-45f,
                                         3.0e38f,   -2.5e38f, 1e-38f,
                                         1.0f,      -1.0f,    16777217.0f};
            return edge[rng() % (sizeof(edge) / sizeof(edge[0]))];
        }
        case 3:
            if (!specials)
                return 0.5f;
            switch (rng() % 3) {
            case 0:
                return std::numeric_limits<float>::infinity();
            case 1:
                return -std::numeric_limits<float>::infinity();
            default:
                return std::numeric_limits<float>::quiet_NaN();
            }
        case 4:
            // Large and small magnitudes that stay finite in products.
            return float(std::ldexp(unit(rng), int(rng() % 120) - 60));
        default:
            return float(unit(rng) * 1000.0);
        }
    }

    void fill(float *dst, int n, bool specials)
    {
        for (int i = 0; i < n; ++i)
            dst[i] = next(specials);
    }

private:
    std::mt19937 rng;
    std::uniform_real_distribution<double> unit{-1.0, 1.0};
};

// --- references ------------------------------------------------------------

// out[j] = sum over i < rows of v[i]·m[i][j] (+ m[3][j] for a point), terms
// added in index order, one rounding to float. The four-component product
// starts its sums from +0 (so four -0 terms give +0); the three-component
// ones start from the first term.
void refRowProduct(const float *v, const float *m, int cols, int rows,
                   bool point, float *out)
{
    // A vector of `rows` components gives as many result components (a
    // 3-vector by a 4x4 matrix has no w).
    const int outs = rows < cols ? rows : cols;
    for (int j = 0; j < outs; ++j) {
        double s = double(v[0]) * double(m[j]);
        if (rows == 4)
            s = 0.0 + s;
        for (int i = 1; i < rows; ++i)
            s = s + double(v[i]) * double(m[cols * i + j]);
        if (point)
            s = s + double(m[cols * 3 + j]);
        out[j] = float(s);
    }
}

void refMatrixProduct(const float *a, const float *b, float *out)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = double(a[4 * i]) * double(b[j]);
            for (int k = 1; k < 4; ++k)
                s = s + double(a[4 * i + k]) * double(b[4 * k + j]);
            out[4 * i + j] = float(s);
        }
}

UT_Vector3 vec3(const float *f) { return UT_Vector3(f[0], f[1], f[2]); }

// Every way of transforming a point or a direction by a 4x4 matrix, with
// fresh and aliased outputs.
TEST(TransformSpeedPathTest, Vector3ByMatrix4MatchesReference)
{
    for (bool specials : {false, true}) {
        SCOPED_TRACE(specials ? "with infinities and non-numbers"
                              : "finite inputs");
        FloatSource src(specials ? 77 : 12345);
        for (int round = 0; round < kRounds; ++round) {
            float vf[3];
            UT_Matrix4 m;
            src.fill(vf, 3, specials);
            src.fill(m.data(), 16, specials);
            float point[3], dir[3];
            refRowProduct(vf, m.data(), 4, 3, true, point);
            refRowProduct(vf, m.data(), 4, 3, false, dir);

            const UT_Vector3 v = vec3(vf);
            UT_Vector3 a = v;
            a *= m;
            ASSERT_TRUE(sameFloats(a.data(), point, 3)) << "*= round " << round;

            UT_Vector3 out(9, 9, 9);
            v.multiply(out, m);
            ASSERT_TRUE(sameFloats(out.data(), point, 3))
                << "multiply round " << round;

            UT_Vector3 self = v;
            self.multiply(self, m);
            ASSERT_TRUE(sameFloats(self.data(), point, 3))
                << "multiply into itself, round " << round;

            const UT_Vector3 prod = v * m;
            ASSERT_TRUE(sameFloats(prod.data(), point, 3))
                << "operator* round " << round;

            UT_Vector3 d = v;
            d.multiply3(m);
            ASSERT_TRUE(sameFloats(d.data(), dir, 3))
                << "multiply3 round " << round;

            UT_Vector3 dout(9, 9, 9);
            v.multiply3(dout, m);
            ASSERT_TRUE(sameFloats(dout.data(), dir, 3))
                << "multiply3 into out, round " << round;

            UT_Vector3 dself = v;
            dself.multiply3(dself, m);
            ASSERT_TRUE(sameFloats(dself.data(), dir, 3))
                << "multiply3 into itself, round " << round;
        }
    }
}

// A vector that lives inside the matrix it is transformed by: the result
// must use the matrix as it was before the first component is written.
TEST(TransformSpeedPathTest, VectorStoredInsideTheMatrix)
{
    FloatSource src(99);
    for (int round = 0; round < 2000; ++round) {
        UT_Matrix4 m;
        src.fill(m.data(), 16, false);
        for (int row = 0; row < 4; ++row) {
            const UT_Matrix4 before = m;
            float want[3];
            refRowProduct(before.data() + 4 * row, before.data(), 4, 3, true,
                          want);
            UT_Matrix4 work = before;
            UT_Vector3 *inside =
                reinterpret_cast<UT_Vector3 *>(work.data() + 4 * row);
            *inside *= work;
            ASSERT_TRUE(sameFloats(work.data() + 4 * row, want, 3))
                << "row " << row << " round " << round;
            // The fourth element of the row is not touched.
            ASSERT_TRUE(sameBits(work.data()[4 * row + 3],
                                 before.data()[4 * row + 3]));
        }
    }
}

TEST(TransformSpeedPathTest, Vector3ByMatrix3MatchesReference)
{
    FloatSource src(4242);
    for (int round = 0; round < kRounds; ++round) {
        const bool specials = round % 4 == 3;
        float vf[3];
        UT_Matrix3 m;
        src.fill(vf, 3, specials);
        src.fill(m.data(), 9, specials);
        float want[3];
        refRowProduct(vf, m.data(), 3, 3, false, want);

        UT_Vector3 a = vec3(vf);
        a *= m;
        ASSERT_TRUE(sameFloats(a.data(), want, 3)) << "*= round " << round;
        UT_Vector3 out(9, 9, 9);
        vec3(vf).multiply(out, m);
        ASSERT_TRUE(sameFloats(out.data(), want, 3))
            << "multiply round " << round;
        const UT_Vector3 prod = vec3(vf) * m;
        ASSERT_TRUE(sameFloats(prod.data(), want, 3))
            << "operator* round " << round;
    }
}

TEST(TransformSpeedPathTest, Vector4ByMatrix4MatchesReference)
{
    FloatSource src(2024);
    for (int round = 0; round < kRounds; ++round) {
        const bool specials = round % 4 == 3;
        float vf[4];
        UT_Matrix4 m;
        src.fill(vf, 4, specials);
        src.fill(m.data(), 16, specials);
        float want[4];
        refRowProduct(vf, m.data(), 4, 4, false, want);

        const UT_Vector4 v(vf[0], vf[1], vf[2], vf[3]);
        const UT_Vector4 prod = v * m;
        ASSERT_TRUE(sameFloats(prod.data(), want, 4))
            << "operator* round " << round;
        UT_Vector4 a = v;
        a *= m;
        ASSERT_TRUE(sameFloats(a.data(), want, 4)) << "*= round " << round;
    }
    // Every term -0: the sums start from +0.
    const UT_Vector4 negZero(-0.0f, -0.0f, -0.0f, -0.0f);
    UT_Matrix4 id;
    id.identity();
    const UT_Vector4 r = negZero * id;
    for (int j = 0; j < 4; ++j)
        EXPECT_FALSE(std::signbit(r[j])) << "component " << j;
}

// a·b as a new matrix, in place on either side, and squared in place.
TEST(TransformSpeedPathTest, Matrix4ProductMatchesReference)
{
    FloatSource src(31337);
    for (int round = 0; round < kRounds; ++round) {
        const bool specials = round % 4 == 3;
        UT_Matrix4 a, b;
        src.fill(a.data(), 16, specials);
        src.fill(b.data(), 16, specials);
        float ab[16], ba[16], aa[16];
        refMatrixProduct(a.data(), b.data(), ab);
        refMatrixProduct(b.data(), a.data(), ba);
        refMatrixProduct(a.data(), a.data(), aa);

        const UT_Matrix4 c = a * b;
        ASSERT_TRUE(sameFloats(c.data(), ab, 16)) << "a*b round " << round;

        UT_Matrix4 post = a;
        post *= b;
        ASSERT_TRUE(sameFloats(post.data(), ab, 16)) << "*= round " << round;

        UT_Matrix4 pre = a;
        pre.leftMult(b);
        ASSERT_TRUE(sameFloats(pre.data(), ba, 16))
            << "leftMult round " << round;

        UT_Matrix4 sq = a;
        sq *= sq;
        ASSERT_TRUE(sameFloats(sq.data(), aa, 16))
            << "squared in place, round " << round;
    }
}

// Hand-picked cases whose bits depend on the order of the additions or on
// the single rounding: any reassociation, fused multiply-add or float
// accumulation changes them.
TEST(TransformSpeedPathTest, RoundingAndOrderSensitiveCases)
{
    struct Case {
        const char *what;
        float v[3];
        float rows[4][3]; // rows 0 to 2 and the translation row
        float want[3];
    };
    const float big = 16777216.0f; // 2^24: the float spacing here is 2
    const Case cases[] = {
        // (2^24 + 1) + 1: in float each step rounds back to 2^24; in double
        // the sum is exact and rounds once to 2^24 + 2.
        {"one rounding at the end",
         {1, 1, 1},
         {{big, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}},
         {16777218.0f, 0, 0}},
        // Order matters: (1e30 + 1) - 1e30 = 0 in double, so the point's x
        // is 0, while the other order would give 1.
        {"terms added in index order",
         {1e30f, 1, -1e30f},
         {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}},
         {0, 0, 0}},
        // The product 3·(1/3) must not be fused with the following sum.
        {"products rounded before the sum",
         {3, 0, 0},
         {{0.333333343f, 0, 0}, {0, 0, 0}, {0, 0, 0}, {-1, 0, 0}},
         {float(3.0 * double(0.333333343f) - 1.0), 0, 0}},
        // Negative zero survives when every term is negative zero.
        {"negative zeros",
         {-0.0f, 0.0f, -0.0f},
         {{1, 1, 1}, {-1, -1, -1}, {1, 1, 1}, {-0.0f, 0.0f, -0.0f}},
         {-0.0f, 0.0f, -0.0f}},
        // A double sum beyond the float range rounds to infinity.
        {"overflow to infinity",
         {FLT_MAX, FLT_MAX, 0},
         {{1, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}},
         {std::numeric_limits<float>::infinity(), 0, 0}},
        // Products of tiny floats are exact in double; only the final
        // rounding flushes them to a denormal or zero.
        {"underflow rounds once",
         {1e-30f, 1e-30f, 0},
         {{1e-15f, 0, 0}, {1e-15f, 0, 0}, {0, 0, 0}, {0, 0, 0}},
         {float(2.0 * (double(1e-30f) * double(1e-15f))), 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UT_Matrix4 m(c.rows[0][0], c.rows[0][1], c.rows[0][2], 0,
                     c.rows[1][0], c.rows[1][1], c.rows[1][2], 0,
                     c.rows[2][0], c.rows[2][1], c.rows[2][2], 0,
                     c.rows[3][0], c.rows[3][1], c.rows[3][2], 1);
        UT_Vector3 v = vec3(c.v);
        v *= m;
        EXPECT_TRUE(sameFloats(v.data(), c.want, 3));
        float ref[3];
        refRowProduct(c.v, m.data(), 4, 3, true, ref);
        EXPECT_TRUE(sameFloats(ref, c.want, 3)) << "reference itself";
    }
}

} // namespace
