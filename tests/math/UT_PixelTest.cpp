/*
 * Checks 8-bit, 16-bit, HSVA and int pixels against fixed numbers, mostly by converting a colour,
 * comparing the fields and converting it back. The HSVA conversions depend on a process-wide
 * premultiplied switch, which two tests change and put back on before they end. Expected values
 * are exact integers, so a change in rounding shows up as a failure.
 */
#include "math/UT_Pixel.h"

#include <gtest/gtest.h>

#include "util/UT_Color.h"

namespace {

UT_RGBA16 rgba16(unsigned short r, unsigned short g, unsigned short b,
                 unsigned short a)
{
    UT_RGBA16 p = {r, g, b, a};
    return p;
}

} // namespace

TEST(UT_PixelTest, WidenAndNarrow)
{
    // Widening repeats the byte in both halves, so 255 reaches exactly 65535: 128 * 257 = 32896.
    struct Case {
        unsigned char byte;
        unsigned short wide;
    } widen[] = {{0, 0}, {1, 257}, {128, 32896}, {255, 65535}};
    for (const Case &c : widen) {
        UT_RGBA p8 = {c.byte, c.byte, c.byte, c.byte};
        UT_RGBA16 p16;
        p16 = p8;
        EXPECT_EQ(p16.r, c.wide);
        EXPECT_EQ(p16.a, c.wide);
    }
    // Narrowing keeps the high byte without rounding: 256 gives 1, but 255 gives 0.
    struct Narrow {
        unsigned short wide;
        unsigned char byte;
    } narrow[] = {{65535, 255}, {256, 1}, {255, 0}, {0, 0}};
    for (const Narrow &c : narrow) {
        UT_RGBA p8;
        p8 = rgba16(c.wide, 0, c.wide, 1);
        EXPECT_EQ(p8.r, c.byte);
        EXPECT_EQ(p8.b, c.byte);
        EXPECT_EQ(p8.g, 0);
    }
}

TEST(UT_PixelTest, HsvaRoundTrips)
{
    struct Case {
        UT_RGBA16 in;
        // Hue spans 0 to 32767 for a full turn, so green at a third is 10922. Pure red sits at the
        // top end, 32767, not at 0.
        unsigned short hue;
        // Not equal to the input, because the stored hue drops its fraction: green comes back with
        // a red of 6.
        UT_RGBA16 back;
    } cases[] = {
        {rgba16(65535, 0, 0, 65535), 32767, rgba16(65535, 2, 0, 65535)},
        {rgba16(0, 65535, 0, 65535), 10922, rgba16(6, 65535, 0, 65535)},
        {rgba16(0, 0, 65535, 65535), 21844, rgba16(0, 10, 65535, 65535)},
        {rgba16(65535, 65535, 0, 65535), 5461, rgba16(65535, 65531, 0, 65535)},
    };
    for (const Case &c : cases) {
        UT_HSVA16 hsv;
        hsv.setFromRGBA(c.in);
        EXPECT_EQ(hsv.h, c.hue);
        EXPECT_EQ(hsv.s, 32767);
        EXPECT_EQ(hsv.v, 65535);
        EXPECT_EQ(hsv.a, 65535);
        UT_RGBA16 out;
        hsv.getRGBA16(out);
        EXPECT_EQ(out.r, c.back.r);
        EXPECT_EQ(out.g, c.back.g);
        EXPECT_EQ(out.b, c.back.b);
        EXPECT_EQ(out.a, c.back.a);
    }
}

// One colour in each of the six hue sectors, both ways, each picking a
// different order of v, p, q and t; the primaries above reach only three
// of the sectors. The values are worked with the integer steps of the
// conversion (a Python transcription of them), not taken from this code.
TEST(UT_PixelTest, HsvaEverySector)
{
    struct Case {
        UT_RGBA16 in;
        int premultiplied;
        UT_HSVA16 hsv;
        UT_RGBA16 back;
    } cases[] = {
        {rgba16(60000, 20000, 5000, 65535), 0, {1489, 30036, 60000, 65535},
         rgba16(60000, 19997, 5001, 65535)},
        {rgba16(30000, 60000, 5000, 65535), 0, {8439, 30036, 60000, 65535},
         rgba16(30011, 60000, 5001, 65535)},
        {rgba16(5000, 60000, 30000, 65535), 0, {13404, 30036, 60000, 65535},
         rgba16(5001, 60000, 29993, 65535)},
        {rgba16(5000, 30000, 60000, 65535), 0, {19362, 30036, 60000, 65535},
         rgba16(5001, 30004, 60000, 65535)},
        {rgba16(30000, 5000, 60000, 65535), 0, {24327, 30036, 60000, 65535},
         rgba16(30000, 5001, 60000, 65535)},
        {rgba16(60000, 5000, 30000, 65535), 0, {30284, 30036, 60000, 65535},
         rgba16(60000, 5001, 30007, 65535)},
        // Premultiplied by alpha 40000: divided out, then multiplied back.
        {rgba16(30000, 12000, 36000, 40000), 1, {25940, 21844, 58981, 40000},
         rgba16(29997, 12001, 36000, 40000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.in.r << " " << c.in.g << " "
                                          << c.in.b << " " << c.in.a);
        // The setter returns the old setting, kept here so that each row can restore it;
        // PremultipliedSwitch relies on finding it at 1.
        const int previous = UTsetHSVPremultiplied(c.premultiplied);
        UT_HSVA16 hsv;
        hsv.setFromRGBA(c.in);
        EXPECT_EQ(hsv.h, c.hsv.h);
        EXPECT_EQ(hsv.s, c.hsv.s);
        EXPECT_EQ(hsv.v, c.hsv.v);
        EXPECT_EQ(hsv.a, c.hsv.a);
        UT_RGBA16 out;
        hsv.getRGBA16(out);
        EXPECT_EQ(out.r, c.back.r);
        EXPECT_EQ(out.g, c.back.g);
        EXPECT_EQ(out.b, c.back.b);
        EXPECT_EQ(out.a, c.back.a);
        UTsetHSVPremultiplied(previous);
    }
}

TEST(UT_PixelTest, GreyTakesLastHueAndStaysGrey)
{
    UT_HSVA16 hsv;
    hsv.setFromRGBA(rgba16(0, 65535, 0, 65535));
    // Grey has no hue of its own, so the 10922 expected below is left from the green converted
    // just before.
    hsv.setFromRGBA(rgba16(1000, 1000, 1000, 65535));
    EXPECT_EQ(hsv.h, 10922);
    EXPECT_EQ(hsv.s, 0);
    UT_RGBA16 out;
    hsv.getRGBA16(out);
    EXPECT_EQ(out.r, 1000);
    EXPECT_EQ(out.g, 1000);
    EXPECT_EQ(out.b, 1000);
}

TEST(UT_PixelTest, PremultipliedSwitch)
{
    // Half-transparent premultiplied red: unpremultiplied to full red.
    UT_HSVA16 hsv;
    hsv.setFromRGBA(rgba16(32768, 0, 0, 32768));
    EXPECT_EQ(hsv.v, 65535);
    UT_RGBA16 out;
    hsv.getRGBA16(out);
    // The unsigned suffixes matter: the sum is 2147516415, just past the largest int. Shifted down
    // it gives 32768, the red that went in.
    EXPECT_EQ(out.r, (65535u * 32768u + 65535u) >> 16);
    EXPECT_EQ(out.a, 32768);

    EXPECT_EQ(UTsetHSVPremultiplied(0), 1);
    // With the switch off, the same pixel is taken as it stands, so value is the raw 32768 instead
    // of 65535.
    hsv.setFromRGBA(rgba16(32768, 0, 0, 32768));
    EXPECT_EQ(hsv.v, 32768);
    hsv.getRGBA16(out);
    EXPECT_EQ(out.r, 32768);
    // Passing 5 is stored as 1, as the next call's return shows; that call also leaves the switch
    // on for later tests.
    EXPECT_EQ(UTsetHSVPremultiplied(5), 0);
    EXPECT_EQ(UTsetHSVPremultiplied(1), 1);
}

TEST(UT_PixelTest, HsvaFromDamagedValuesStaysInRange)
{
    // Hue and saturation beyond their scales must still give one of the six
    // sectors and never wrap below zero.
    for (unsigned hue : {32767u, 32768u, 50000u, 65535u}) {
        // Saturation 65535 is about twice the full scale of 32767, so an unclamped 1 - s would go
        // negative.
        UT_HSVA16 hsv = {static_cast<unsigned short>(hue), 65535, 40000,
                         65535};
        UT_RGBA16 out = {1, 1, 1, 1};
        hsv.getRGBA16(out);
        // A channel slightly below zero would wrap to near 65535 in an unsigned short and break
        // this bound.
        EXPECT_LE(out.r, 40000);
        EXPECT_LE(out.g, 40000);
        EXPECT_LE(out.b, 40000);
        EXPECT_EQ(out.r > out.b ? out.r : out.b, 40000);
    }
}

TEST(UT_PixelTest, FromColorAndIntPixel)
{
    UT_HSVA16 hsv;
    hsv.setFromColor(UT_Color(UT_Color::HSV, 180, 0.5f, 1));
    // Half a turn is 16383.5 on the hue scale and is expected to round up.
    EXPECT_EQ(hsv.h, 16384);
    EXPECT_EQ(hsv.s, 16384);
    EXPECT_EQ(hsv.v, 65535);
    EXPECT_EQ(hsv.a, 65535);
    hsv.setFromColor(UT_Color(UT_Color::RGB, 2, 2, -1)); // out of range
    // A component of 2 must saturate at 65535 and not wrap.
    EXPECT_EQ(hsv.v, 65535);

    UT_IntPixel p;
    p.setFromRGBA16(rgba16(1, 2, 3, 4));
    EXPECT_EQ(p.a, 4);
    EXPECT_EQ(p.b, 3);
    EXPECT_EQ(p.g, 2);
    EXPECT_EQ(p.r, 1);
    p.scale(-2.5f);
    EXPECT_EQ(p.a, -10);
    // 1 * -2.5 is -2.5 and must become -2; rounding down would give -3.
    EXPECT_EQ(p.r, -2);
    p.addOffset(0.5f);
    // Offsets are fractions of the 16-bit range: 0.5 * 65535 = 32767.5, which adds 32767.
    EXPECT_EQ(p.a, -10 + 32767);
    p.scale(1e20f);
    // The product is far beyond int, where a plain float conversion is undefined, so the result
    // must be held at the maximum.
    EXPECT_EQ(p.a, 2147483647);
}
