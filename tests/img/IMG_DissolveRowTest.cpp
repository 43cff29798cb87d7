// The 8-bit dissolve rows: every variant gives the integers of the 24-bit
// fixed-point formula, and a dissolve composite through them keeps B at
// factor 0, gives A at factor 1 and fades B outside the overlap.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "img/IMG_DissolveRow.h"
#include "img/IMG_Raster.h"
#include "img/IMG_SimdLevel.h"

namespace imgdissolverowtest {

// Adding 8388608, half of 2^24, before the shift rounds to nearest. Full weight is 16777215, one
// short of 2^24, yet a byte survives it: the product falls short by only v, at most 255, which the
// added half absorbs.
unsigned fade(unsigned v, unsigned k) { return unsigned((v * 1ull * k + 8388608u) >> 24); }

TEST(IMG_DissolveRowTest, EveryVariantGivesTheFormula)
{
    // The generator runs on across levels and factors, so each combination gets different bytes,
    // while the fixed seed repeats them from run to run.
    std::mt19937 rng(3);
    const unsigned factors[] = {0, 1, 8388607, 8388608, 12345678, 16777215};
    for (IMG_SimdLevel level : {IMG_SIMD_NONE, IMG_SIMD_SSE2, IMG_SIMD_AVX2}) {
        SCOPED_TRACE(int(level));
        // The counts cover an empty row, one shorter than a 16-byte vector, one exact 32-byte
        // vector, and 131, which leaves a tail of 3 after 128.
        for (unsigned take : factors)
            for (size_t count : {size_t(0), size_t(5), size_t(32), size_t(131)}) {
                SCOPED_TRACE(::testing::Message() << take << " " << count);
                std::vector<unsigned char> d(count), s(count);
                for (size_t i = 0; i < count; i++) {
                    // White on white gives the largest possible sum: with take at 8388608 the
                    // parts are 127 and 128, together 255.
                    d[i] = (unsigned char)(i < 4 ? 255 : rng() & 255);
                    s[i] = (unsigned char)(i < 4 ? 255 : rng() & 255);
                }
                // Both calls work in place, so d stays untouched as the input for the expected
                // values.
                std::vector<unsigned char> faded(d), mixed(d);
                IMGfadeRow8(faded.data(), count, 16777215u - take, level);
                IMGdissolveRow8(mixed.data(), s.data(), count,
                                16777215u - take, take, level);
                for (size_t i = 0; i < count; i++) {
                    const unsigned keep = 16777215u - take;
                    ASSERT_EQ(faded[i], fade(d[i], keep));
                    const unsigned v = fade(d[i], keep) + fade(s[i], take);
                    ASSERT_EQ(mixed[i], v > 255 ? 255 : v);
                }
            }
    }
}

TEST(IMG_DissolveRowTest, CompositeFadesBOutsideTheOverlap)
{
    IMG_Raster b(40, 3, 0), a(20, 2, 0);
    for (int i = 0; i < 120; i++)
        b.getRaster()[i] = UT_RGBA{255, 200, 100, 255};
    for (int i = 0; i < 40; i++)
        a.getRaster()[i] = UT_RGBA{10, 20, 255, 255};
    struct Case {
        float c;
        UT_RGBA inside, outside;
    } cases[] = {
        {0.0f, {255, 200, 100, 255}, {255, 200, 100, 255}},
        {1.0f, {10, 20, 255, 255}, {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.c);
        // A fresh copy of B per case, since composite writes into its target.
        IMG_Raster out(b);
        IMG_CompositeParams params;
        params.fade = c.c;
        out.setOperation(IMG_COMP_DISSOLVE);
        out.composite(&a, 10, 1, params);
        const UT_RGBA *p = out.getRaster();
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 40; x++) {
                SCOPED_TRACE(::testing::Message() << x << "," << y);
                // A is 20 x 2 placed at (10, 1), so it covers columns 10 to 29 of rows 1 and 2;
                // row 0 lies wholly outside.
                const bool in = x >= 10 && x < 30 && y >= 1;
                const UT_RGBA e = in ? c.inside : c.outside;
                const UT_RGBA g = p[y * 40 + x];
                ASSERT_TRUE(g.r == e.r && g.g == e.g && g.b == e.b && g.a == e.a)
                    << int(g.r) << " " << int(g.g) << " " << int(g.b) << " "
                    << int(g.a);
            }
    }
}

} // namespace imgdissolverowtest
