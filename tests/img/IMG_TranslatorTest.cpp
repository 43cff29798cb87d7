/*
 * Checks pixel translators, the functions IMGgetTranslator picks by element type and channel model
 * on both sides. Type codes 1, 2, 4 and 8 stand for bytes, shorts, 32-bit integers and floats;
 * models 0 to 4 are rgb, rgba, bgr, abgr and a single channel. The first tests pin the lookup and
 * hand-worked values. The last two sweep all 400 pairs: one looks for writes past the line, the
 * other sends generated pixels to a reference script in one batch and compares the channels
 * exactly.
 */
#include "img/IMG_Translator.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "img/IMG_File.h"
#include "tests/support/KvTestSupport.h"

namespace {

// Translates one pixel without a stat, so types and models must be given outright. D and S have to
// agree with the type codes, as the translator takes untyped pointers. ASSERT_NE leaves only run,
// not the calling test.
template <typename D, typename S, size_t ND, size_t NS>
void run(int fromType, int fromModel, int toType, int toModel,
         const S (&src)[NS], D (&dst)[ND])
{
    IMG_Translator t = IMGgetTranslator(0, fromType, fromModel, toType, toModel);
    ASSERT_NE(nullptr, t);
    t(dst, src, 1);
}

} // namespace

TEST(IMG_TranslatorTest, Lookup)
{
    IMG_Stat stat(4, 4, IMG_SHORT, IMG_BGR);
    EXPECT_NE(nullptr, IMGgetTranslator(&stat, 0, IMG_MODEL_UNKNOWN, 1, 4));
    // The stat only fills in the source side: an unknown target model gives null, as do 3 and 16,
    // which name no element type.
    EXPECT_EQ(nullptr, IMGgetTranslator(&stat, 1, 0, 1, IMG_MODEL_UNKNOWN));
    EXPECT_EQ(nullptr, IMGgetTranslator(&stat, 3, 0, 1, 0));
    EXPECT_EQ(nullptr, IMGgetTranslator(&stat, 1, 0, 16, 0));
    // fromModel 5 takes the stat's model: bgr short into rgb bytes.
    const uint16_t src[3] = {0x1100, 0x2200, 0x3300};
    uint8_t dst[3];
    IMGgetTranslator(&stat, 0, IMG_MODEL_UNKNOWN, 1, 0)(dst, src, 1);
    EXPECT_EQ(0x33, dst[0]);
    EXPECT_EQ(0x22, dst[1]);
    EXPECT_EQ(0x11, dst[2]);
}

TEST(IMG_TranslatorTest, Luminance)
{
    const uint8_t white[3] = {255, 255, 255};
    uint8_t b[1];
    // The weights 76, 150 and 29 add up to 255, not 256, so white gives 255 * 255 = 65025, and
    // 65025 >> 8 is 254.
    run(1, 0, 1, 4, white, b);
    EXPECT_EQ(254, b[0]);
    uint16_t s[1];
    run(1, 0, 2, 4, white, s);
    EXPECT_EQ(65025, s[0]);

    const uint16_t white16[3] = {65535, 65535, 65535};
    // Shorts do reach full white. The byte weights with a shift by 8 would give 65535 * 255 >> 8 =
    // 65279 here.
    run(2, 0, 2, 4, white16, s);
    EXPECT_EQ(65535, s[0]);
    run(2, 0, 1, 4, white16, b);
    EXPECT_EQ(255, b[0]);

    const uint8_t abgr[4] = {10, 20, 30, 40};
    uint8_t rgb[3];
    run(1, 3, 1, 0, abgr, rgb);
    EXPECT_EQ(40, rgb[0]);
    EXPECT_EQ(30, rgb[1]);
    EXPECT_EQ(20, rgb[2]);
    run(1, 3, 1, 4, abgr, b);
    EXPECT_EQ((76 * 40 + 150 * 30 + 29 * 20) >> 8, b[0]);
}

TEST(IMG_TranslatorTest, ElementConversions)
{
    // Floats are clamped to 0..1, scaled and cut off, not rounded: 0.999 * 255 = 254.745 gives
    // 254. The integer column scales by 2^32, which 1.0 would overflow, so 1.0 must give the
    // largest value instead.
    struct Case {
        float in;
        unsigned byte, shrt;
        uint32_t integer;
    } cases[] = {{1.0f, 255, 65535, 4294967295u},
                 {0.999f, 254, 65469, uint32_t(0.999f * 4294967296.0)},
                 {-0.5f, 0, 0, 0},
                 {2.0f, 255, 65535, 4294967295u}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        const float src[1] = {c.in};
        uint8_t b[1];
        uint16_t s[1];
        uint32_t i[1];
        run(8, 4, 1, 4, src, b);
        run(8, 4, 2, 4, src, s);
        run(8, 4, 4, 4, src, i);
        EXPECT_EQ(c.byte, b[0]);
        EXPECT_EQ(c.shrt, s[0]);
        EXPECT_EQ(c.integer, i[0]);
    }
    const uint8_t full[1] = {255};
    float f[1];
    run(1, 4, 8, 4, full, f);
    EXPECT_FLOAT_EQ(255 * 0.003921569f, f[0]);
    uint32_t i[1];
    run(1, 4, 4, 4, full, i);
    EXPECT_EQ(0xFFFFFFFFu, i[0]);
    const uint8_t x[1] = {0xA5};
    uint16_t s[1];
    // Widening repeats the byte, the same as x * 257, so 0 and 255 map to the two ends of the
    // short range.
    run(1, 4, 2, 4, x, s);
    EXPECT_EQ(0xA5A5, s[0]);
}

TEST(IMG_TranslatorTest, ModelCells)
{
    const uint8_t bgr[3] = {1, 2, 3};
    uint8_t rgba[4];
    run(1, 2, 1, 1, bgr, rgba);
    EXPECT_EQ(3, rgba[0]);
    EXPECT_EQ(2, rgba[1]);
    EXPECT_EQ(1, rgba[2]);
    EXPECT_EQ(255, rgba[3]);

    const uint16_t rgba16[4] = {0x0100, 0x0200, 0x0300, 0x0400};
    uint8_t abgr[4];
    run(2, 1, 1, 3, rgba16, abgr);
    EXPECT_EQ(4, abgr[0]);
    EXPECT_EQ(3, abgr[1]);
    EXPECT_EQ(2, abgr[2]);
    EXPECT_EQ(1, abgr[3]);

    const uint32_t abgr32[4] = {0, 0x80000000u, 0x40000000u, 0xFFFFFFFFu};
    float rgb[3];
    // Alpha, first in abgr, is dropped. Red comes from the last element, and green 0x40000000
    // times about 2^-32 gives 0.25.
    run(4, 3, 8, 0, abgr32, rgb);
    EXPECT_FLOAT_EQ(float(0xFFFFFFFFu) * 2.3283064e-10f, rgb[0]);
    EXPECT_FLOAT_EQ(0x40000000u * 2.3283064e-10f, rgb[1]);

    const float single[1] = {0.5f};
    uint16_t abgr16[4];
    // One channel spreads to blue, green and red while alpha is full: 0.5 * 65535 = 32767.5 is cut
    // to 32767.
    run(8, 4, 2, 3, single, abgr16);
    EXPECT_EQ(65535, abgr16[0]);
    EXPECT_EQ(32767, abgr16[1]);
    EXPECT_EQ(32767, abgr16[3]);

    const uint8_t rgb8[3] = {9, 8, 7};
    run(1, 0, 1, 3, rgb8, abgr);
    EXPECT_EQ(255, abgr[0]);
    EXPECT_EQ(7, abgr[1]);
    EXPECT_EQ(9, abgr[3]);

    const float frgba[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    uint8_t lum[1];
    run(8, 1, 1, 4, frgba, lum);
    EXPECT_EQ(255, lum[0]);
}

TEST(IMG_TranslatorTest, EveryCellConvertsALine)
{
    // All 400 cells exist and convert several pixels without touching
    // memory beyond the line.
    const int types[] = {1, 2, 4, 8};
    for (int ft : types)
        for (int tt : types)
            for (int fm = 0; fm < 5; fm++)
                for (int tm = 0; tm < 5; tm++) {
                    IMG_Translator t = IMGgetTranslator(0, ft, fm, tt, tm);
                    ASSERT_NE(nullptr, t);
                    std::vector<unsigned char> src(
                        size_t(IMGbytesPerPixel(ft, fm)) * 5, 0x3C);
                    // The extra byte keeps its 0xEE only if the five pixels stay within their
                    // line.
                    std::vector<unsigned char> dst(
                        size_t(IMGbytesPerPixel(tt, tm)) * 5 + 1, 0xEE);
                    t(dst.data(), src.data(), 5);
                    EXPECT_EQ(0xEE, dst.back());
                }
}

namespace {

int channelsOf(int model) { return model == 4 ? 1 : (model == 1 || model == 3) ? 4 : 3; }

} // namespace

TEST(IMG_TranslatorTest, EveryCellMatchesTheTranscription)
{
    // Pixels for every one of the 400 cells, the ends of each type's range
    // among them (and a value that is not a number for float sources into
    // whole numbers), against tests/img/translator_ref.py.
    const int types[] = {1, 2, 4, 8};
    const int perCell = 12;
    // A fixed seed gives the same pixels on each run; the unsigned products wrap modulo 2^32.
    uint32_t seed = 12345u;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed;
    };
    struct Line {
        int ft, fm, tt, tm;
        unsigned char src[16];
    };
    std::vector<Line> lines;
    std::string records;
    for (int ft : types)
        for (int tt : types)
            for (int fm = 0; fm < 5; fm++)
                for (int tm = 0; tm < 5; tm++)
                    for (int k = 0; k < perCell; k++) {
                        Line l = {ft, fm, tt, tm, {}};
                        // The record's number is the pixel's index in lines, so it has to be built
                        // before push_back; the results are looked up by it as "px 0", "px 1" and
                        // so on.
                        std::string rec = std::to_string(lines.size()) + " " +
                                          std::to_string(ft) + " " + std::to_string(fm) + " " +
                                          std::to_string(tt) + " " + std::to_string(tm);
                        for (int c = 0; c < channelsOf(fm); c++) {
                            char text[32];
                            // The low bits of such a generator repeat after few steps, so the high
                            // bits of another draw are mixed in before the masks below pick the
                            // low ones.
                            const uint32_t r = next() ^ (next() >> 13);
                            if (ft == 8) {
                                // The channels of an edge pixel all get the same value, so channel
                                // order shows in the random pixels that follow. NaN is kept from
                                // float targets, since it would not equal itself in the
                                // comparison.
                                const float edges[] = {0.0f, 1.0f, 0.999f, -0.5f, 2.0f,
                                                       tt == 8 ? 0.25f : NAN};
                                // r >> 8 has 24 bits, which a float holds exactly; the result runs
                                // from -0.2 to about 1.2, so both clamps come into play.
                                const float v = k < 6 ? edges[k]
                                                      : float(r >> 8) / 16777216.0f * 1.4f - 0.2f;
                                std::memcpy(l.src + 4 * c, &v, 4);
                                // Nine significant digits bring a float back unchanged from text.
                                std::snprintf(text, sizeof text, " %.9g", double(v));
                            } else {
                                const uint32_t top = ft == 1 ? 0xFFu : ft == 2 ? 0xFFFFu : ~0u;
                                const uint32_t edges[] = {0, top, top / 2 + 1, 1};
                                const uint32_t v = k < 4 ? edges[k] : (r & top);
                                if (ft == 1)
                                    l.src[c] = uint8_t(v);
                                else if (ft == 2) {
                                    const uint16_t s = uint16_t(v);
                                    std::memcpy(l.src + 2 * c, &s, 2);
                                } else
                                    std::memcpy(l.src + 4 * c, &v, 4);
                                std::snprintf(text, sizeof text, " %u", v);
                            }
                            rec += text;
                        }
                        records += rec + "\n";
                        lines.push_back(l);
                    }
    const auto refs = kvtest::runReference("tests/img/translator_ref.py", records);
    ASSERT_EQ(refs.size(), lines.size());
    for (size_t i = 0; i < lines.size(); i++) {
        const Line &l = lines[i];
        SCOPED_TRACE(testing::Message() << "type " << l.ft << " model " << l.fm << " to type "
                                        << l.tt << " model " << l.tm << ", pixel " << i);
        const auto it = refs.find("px " + std::to_string(i));
        ASSERT_NE(it, refs.end());
        const std::vector<double> &want = it->second;
        ASSERT_EQ(want.size(), size_t(channelsOf(l.tm)));
        unsigned char dst[16] = {};
        IMGgetTranslator(0, l.ft, l.fm, l.tt, l.tm)(dst, l.src, 1);
        for (int c = 0; c < channelsOf(l.tm); c++) {
            if (l.tt == 8) {
                float v;
                std::memcpy(&v, dst + 4 * c, 4);
                // The reference's double is rounded to float first, then compared without
                // tolerance.
                EXPECT_EQ(v, float(want[size_t(c)])) << "channel " << c;
            } else {
                uint32_t v = 0;
                if (l.tt == 1)
                    v = dst[c];
                else if (l.tt == 2) {
                    uint16_t s;
                    std::memcpy(&s, dst + 2 * c, 2);
                    v = s;
                } else
                    std::memcpy(&v, dst + 4 * c, 4);
                // A double holds every 32-bit integer exactly, so this comparison loses nothing.
                EXPECT_EQ(double(v), want[size_t(c)]) << "channel " << c;
            }
        }
    }
}
