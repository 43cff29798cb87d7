#include "img/IMG_Raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "util/UT_Budget.h"
#include "util/UT_MemoryPool.h"

TEST(IMG_RasterTest, RegionIsClampedIntoTheRaster)
{
    IMG_Raster r(320, 240);
    EXPECT_EQ(320, r.getRegionW());
    EXPECT_EQ(240, r.getRegionH());

    r.setRegionSize(100, 100);
    r.setRegionOrigin(-5, 300);
    EXPECT_EQ(0, r.getRegionX());
    EXPECT_EQ(140, r.getRegionY());

    r.setRegionOrigin(250, 10);
    r.setRegionSize(1000, 1000);
    EXPECT_EQ(320, r.getRegionW());
    EXPECT_EQ(240, r.getRegionH());
    EXPECT_EQ(0, r.getRegionX());
    EXPECT_EQ(0, r.getRegionY());
}

TEST(IMG_RasterTest, PixelAddressesFollowTheRegionAndDepth)
{
    IMG_Raster r8(10, 8);
    r8.setRegionSize(4, 4);
    r8.setRegionOrigin(3, 2);
    EXPECT_EQ(r8.getRaster() + (2 + 1) * 10 + 3 + 2, r8.getPixel(2, 1));
    EXPECT_EQ(nullptr, r8.getPixel16(0, 0));

    IMG_Raster r16(10, 8, 1);
    EXPECT_EQ(nullptr, r16.getPixel(0, 0));
    EXPECT_EQ(static_cast<void *>(r16.getPixel16(4, 5)),
              r16.getPixelAddress(4, 5));
}

TEST(IMG_RasterTest, CopyAcrossDepths)
{
    IMG_Raster deep(3, 2, 1);
    deep.getRaster16()[4] = UT_RGBA16{0xAB12, 0x00FF, 0xFFFF, 0x0100};
    deep.setBand(3, 4);

    IMG_Raster narrow(1, 1);
    narrow.copyFrom(deep);
    ASSERT_EQ(3, narrow.getXres());
    ASSERT_EQ(0, narrow.getDepth());
    const UT_RGBA p = narrow.getRaster()[4];
    EXPECT_EQ(0xAB, p.r);
    EXPECT_EQ(0x00, p.g);
    EXPECT_EQ(0xFF, p.b);
    EXPECT_EQ(0x01, p.a);
    EXPECT_EQ(3, narrow.getLinesBelow());
    EXPECT_EQ(4, narrow.getLinesAbove());

    IMG_Raster wide(1, 1, 1);
    wide.copyFrom(narrow);
    const UT_RGBA16 q = wide.getRaster16()[4];
    EXPECT_EQ(0xAB * 257, q.r);
    EXPECT_EQ(0xFF * 257, q.b);

    IMG_Raster copy(narrow);
    EXPECT_EQ(0, copy.getDepth());
    EXPECT_EQ(0xAB, copy.getRaster()[4].r);
}

TEST(IMG_RasterTest, CropKeepsTheRectangle)
{
    IMG_Raster r(20, 4);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 20; x++)
            r.getRaster()[y * 20 + x] =
                UT_RGBA{(unsigned char)x, (unsigned char)y, 0, 255};

    r.crop(-10, 1, 15, 2);
    ASSERT_EQ(5, r.getXres());
    ASSERT_EQ(2, r.getYres());
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 5; x++) {
            EXPECT_EQ(x, r.getRaster()[y * 5 + x].r);
            EXPECT_EQ(y + 1, r.getRaster()[y * 5 + x].g);
        }
    EXPECT_EQ(5, r.getRegionW());

    // The whole raster: nothing changes, not even the region.
    r.setRegionSize(2, 2);
    r.crop(0, 0, 5, 2);
    EXPECT_EQ(5, r.getXres());
    EXPECT_EQ(2, r.getRegionW());

    // 16-bit rasters are left alone.
    IMG_Raster deep(8, 8, 1);
    deep.crop(0, 0, 2, 2);
    EXPECT_EQ(8, deep.getXres());
}

// A rectangle that starts inside the raster with no width (or height)
// crops it to an empty raster of the other size; only a rectangle that
// starts left of (or below) the raster and ends before it, or has a
// negative size, leaves it as it is (a negative size would make the
// buffer smaller than nothing). Sizes worked by hand.
TEST(IMG_RasterTest, CropToNothing)
{
    struct Case {
        const char *name;
        short x, y, w, h;
        int wantW, wantH;
    } cases[] = {
        {"no width", 2, 1, 0, 3, 0, 3},
        {"no height", 0, 2, 20, 0, 20, 0},
        {"ends left of the raster", -4, 0, 4, 2, 20, 4},
        {"negative width", 2, 0, -3, 2, 20, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IMG_Raster r(20, 4);
        r.crop(c.x, c.y, c.w, c.h);
        EXPECT_EQ(c.wantW, r.getXres());
        EXPECT_EQ(c.wantH, r.getYres());
        EXPECT_EQ(c.wantW, r.getRegionW());
        EXPECT_EQ(c.wantH, r.getRegionH());
    }
}

TEST(IMG_RasterTest, WorkRegionIsRelativeAndClipped)
{
    IMG_Raster r(100, 100);
    r.setRegionSize(50, 50);
    r.setRegionOrigin(10, 20);
    r.setWorkRect(5, 30, 20, 100);
    short x, y, w, h;
    r.getWorkRegion(&x, &y, &w, &h);
    EXPECT_EQ(0, x);
    EXPECT_EQ(15, w); // started 5 left of the region origin
    EXPECT_EQ(10, y);
    EXPECT_EQ(40, h); // clipped at the top of the region
}

// A raster whose pixel buffer could not be had keeps its size with no
// pixels; its HSVA form is all zero pixels (no colour, no alpha), not the
// leftover bytes of the new buffer. The heap block the conversion gets is
// dirtied first, so that leftovers would show.
TEST(IMG_RasterTest, HsvaOfARasterWithoutPixelsIsZero)
{
    for (int depth : {0, 1}) {
        SCOPED_TRACE(depth);
        IMG_Raster r(8, 8);
        r.setDepth(depth);
        void *held = r.getPixels();
        // The state a failed pool allocation leaves.
        if (depth == 0)
            r.setNewRaster(static_cast<UT_RGBA *>(nullptr));
        else
            r.setNewRaster(static_cast<UT_RGBA16 *>(nullptr));
        UTpoolFree(held);
        ASSERT_EQ(r.getPixels(), nullptr);
        void *dirty = std::malloc(8 * 8 * 8);
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0xAB, 8 * 8 * 8);
        std::free(dirty);
        IMG_RasterHSVA hsva(r);
        ASSERT_EQ(hsva.getWidth(), 8);
        ASSERT_NE(hsva.getPixels(), nullptr);
        int nonZero = 0;
        for (int i = 0; i < 64; i++) {
            const UT_HSVA16 &p = hsva.getPixels()[i];
            nonZero += p.h != 0 || p.s != 0 || p.v != 0 || p.a != 0;
        }
        EXPECT_EQ(nonZero, 0);
    }
}

TEST(IMG_RasterTest, HsvaRoundTripAndIdentityAdjust)
{
    IMG_Raster r(16, 4);
    for (int i = 0; i < 64; i++)
        r.getRaster()[i] = UT_RGBA{(unsigned char)(i * 4), (unsigned char)(255 - i * 3),
                                   (unsigned char)(i * 7 % 256), 255};
    IMG_RasterHSVA hsva(r);
    ASSERT_EQ(16, hsva.getWidth());
    std::vector<UT_HSVA16> before(hsva.getPixels(), hsva.getPixels() + 64);
    hsva.adjust(0, 0, 1, 0, 1);
    hsva.adjust(360, 0, 1, 0, 1);
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(before[i].h, hsva.getPixels()[i].h);
        EXPECT_EQ(before[i].s, hsva.getPixels()[i].s);
        EXPECT_EQ(before[i].v, hsva.getPixels()[i].v);
    }
    IMG_Raster back;
    back.setFromHSVA(hsva);
    ASSERT_EQ(16, back.getXres());
    for (int i = 0; i < 64; i++) {
        EXPECT_NEAR(r.getRaster()[i].r, back.getRaster()[i].r, 1);
        EXPECT_NEAR(r.getRaster()[i].g, back.getRaster()[i].g, 1);
        EXPECT_NEAR(r.getRaster()[i].b, back.getRaster()[i].b, 1);
    }
    // Value scaled to half in 14-bit fixed point: scale trunc(0.5 x 16383).
    hsva.adjust(0, 0, 1, 0, 0.5f);
    for (int i = 0; i < 64; i++)
        EXPECT_EQ((before[i].v * 8191 + 8192) >> 14, hsva.getPixels()[i].v);
    // A hue shift of 90 degrees adds a quarter turn, wrapping at 32767.
    std::vector<UT_HSVA16> mid(hsva.getPixels(), hsva.getPixels() + 64);
    hsva.adjust(90, 0, 1, 0, 1);
    for (int i = 0; i < 64; i++) {
        int h = mid[i].h + int(0.25f * 32767);
        if (h > 32767)
            h -= 32767;
        EXPECT_EQ(h, hsva.getPixels()[i].h);
    }

    EXPECT_EQ(nullptr, hsva.getPixel(16, 0));
    EXPECT_NE(nullptr, hsva.getPixel(15, 3));
}

// Back from HSVA, a 16-bit raster takes each 8-bit channel times 257 (the
// 8-bit colour of the conversion widened), and takes the HSVA raster's size
// whatever its own was. Pure colours and greys convert exactly, so the
// wanted values are the source bytes times 257 (opaque pixels, or clear
// black, so that taking the colour out of the alpha changes nothing).
TEST(IMG_RasterTest, HsvaIntoADeepRasterWidensTheBytes)
{
    const UT_RGBA src[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 0, 0}, {77, 77, 77, 255}};
    IMG_Raster r(4, 1);
    std::copy(src, src + 4, r.getRaster());
    IMG_RasterHSVA hsva(r);
    IMG_Raster deep(9, 9, 1);
    deep.setFromHSVA(hsva);
    ASSERT_EQ(4, deep.getXres());
    ASSERT_EQ(1, deep.getYres());
    ASSERT_EQ(1, deep.getDepth());
    ASSERT_NE(nullptr, deep.getRaster16());
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const UT_RGBA16 &p = deep.getRaster16()[i];
        EXPECT_EQ(src[i].r * 257, p.r);
        EXPECT_EQ(src[i].g * 257, p.g);
        EXPECT_EQ(src[i].b * 257, p.b);
        EXPECT_EQ(src[i].a * 257, p.a);
    }
}

// Every road that changes a raster's pixels (sizing, depth, copies, crops,
// zooms, resampling, handing in a buffer) leaves exactly its pixel bytes
// counted against the memory budget, and a raster that goes gives them
// back.
TEST(IMG_RasterTest, HeldBytesFollowEveryChangeOfThePixels)
{
    const int64_t base = UT_MemoryBudget::getHeld();
    struct Case {
        const char *name;
        void (*change)(IMG_Raster &);
        int64_t bytes;
    };
    const Case cases[] = {
        {"sized", [](IMG_Raster &r) { r.setSize(30, 20); }, 30 * 20 * 4},
        {"sized empty", [](IMG_Raster &r) { r.setSize(0, 20); }, 0},
        {"widened", [](IMG_Raster &r) { r.setDepth(1); }, 10 * 10 * 8},
        {"widened and narrowed",
         [](IMG_Raster &r) {
             r.setDepth(1);
             r.setDepth(0);
         },
         10 * 10 * 4},
        {"wide and sized",
         [](IMG_Raster &r) {
             r.setDepth(1);
             r.setSize(7, 3);
         },
         7 * 3 * 8},
        {"copied", [](IMG_Raster &r) { r.copyFrom(IMG_Raster(6, 5, 1)); },
         6 * 5 * 4},
        {"cropped", [](IMG_Raster &r) { r.crop(2, 3, 4, 5); }, 4 * 5 * 4},
        {"zoomed",
         [](IMG_Raster &r) {
             IMG_Raster src(8, 8);
             r.zoom(&src, 0, 0, 8, 8, 16, 12);
         },
         16 * 12 * 4},
        {"resized", [](IMG_Raster &r) { r.resize(5, 9, 1); }, 5 * 9 * 4},
        {"buffer handed in",
         [](IMG_Raster &r) {
             r.setSize(3, 2, UTpoolMalloc(3 * 2 * 4));
         },
         3 * 2 * 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            IMG_Raster r(10, 10);
            EXPECT_EQ(UT_MemoryBudget::getHeld() - base, 10 * 10 * 4);
            c.change(r);
            EXPECT_EQ(UT_MemoryBudget::getHeld() - base, c.bytes);
            EXPECT_EQ(r.getHeldBytes(), c.bytes);
            EXPECT_EQ(int64_t(r.getXres()) * r.getYres() *
                          r.getBytesPerPixel(),
                      r.getPixels() ? c.bytes : 0);
            IMG_Raster copy(r);
            EXPECT_EQ(UT_MemoryBudget::getHeld() - base, 2 * c.bytes);
        }
        EXPECT_EQ(UT_MemoryBudget::getHeld(), base);
    }
}

// The HSVA raster takes the whole raster's size but reads each pixel
// relative to the active region: a region that does not start at the
// origin leaves rows and columns past the raster's edge, which convert to
// zero instead of reading beyond the pixels.
TEST(IMG_RasterTest, HsvaFromAnOffsetRegionStaysInsideTheRaster)
{
    for (int depth : {0, 1}) {
        SCOPED_TRACE(depth);
        IMG_Raster r(4, 3, depth);
        for (short y = 0; y < 3; y++)
            for (short x = 0; x < 4; x++) {
                const unsigned char c = (unsigned char)(40 + 50 * x + 10 * y);
                UT_RGBA p{c, c, c, 255};
                if (depth == 0)
                    *r.getPixel(x, y) = p;
                else
                    *r.getPixel16(x, y) = p;
            }
        r.setRegionSize(2, 2);
        r.setRegionOrigin(2, 1);
        IMG_RasterHSVA hsva(r);
        ASSERT_EQ(4, hsva.getWidth());
        ASSERT_EQ(3, hsva.getHeight());
        for (short y = 0; y < 3; y++)
            for (short x = 0; x < 4; x++) {
                SCOPED_TRACE(testing::Message() << x << "," << y);
                const UT_HSVA16 *p = hsva.getPixel(x, y);
                ASSERT_NE(p, nullptr);
                // A grey pixel has hue and saturation 0 and its value in
                // full 16-bit scale.
                const int sx = 2 + x, sy = 1 + y;
                const int want = sx < 4 && sy < 3 ? (40 + 50 * sx + 10 * sy) * 257 : 0;
                EXPECT_EQ(want, p->v);
                EXPECT_EQ(0, p->s);
                EXPECT_EQ(want ? 65535 : 0, p->a);
            }
    }
}

// Hue turns and the fixed-point remapping of saturation and value, against
// the values tests/img/hsva_adjust_ref.py (the rules written out in
// single precision) prints: the large offset constants, the hue wrap past
// 32767, negative and over-full turns, and the clamps at both ends.
TEST(IMG_RasterTest, HsvaAdjustMatchesTheTranscription)
{
    const UT_HSVA16 pixels[4] = {
        {0, 0, 0, 7}, {100, 20000, 40000, 7}, {30000, 32767, 65535, 7}, {32767, 1, 12345, 7}};
    struct Case {
        float hue, satLow, satHigh, valueLow, valueHigh;
        int want[4][3];
    } cases[] = {
        {30, 0.25f, 0.75f, 0.1f, 0.9f,
         {{2730, 8191, 6553}, {2830, 18190, 38550}, {32730, 24573, 58976}, {2730, 8192, 16428}}},
        {-45, 0.1f, 0.2f, 0.5f, 1.0f,
         {{28671, 3277, 32766}, {28771, 5276, 52763}, {25904, 6552, 65529}, {28671, 3277, 38937}}},
        {400, 0, 1.5f, -0.25f, 1,
         {{3640, 0, 0}, {3740, 29998, 33612}, {873, 32767, 65528}, {3640, 1, 0}}},
        {0, 0, 1, 0, 1,
         {{0, 0, 0}, {100, 20000, 40000}, {30000, 32767, 65535}, {32767, 1, 12345}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "hue " << c.hue << " sat " << c.satLow << ".."
                                        << c.satHigh << " value " << c.valueLow << ".."
                                        << c.valueHigh);
        IMG_RasterHSVA hsva;
        hsva.size(4, 1);
        ASSERT_NE(hsva.getPixels(), nullptr);
        std::copy(pixels, pixels + 4, hsva.getPixels());
        hsva.adjust(c.hue, c.satLow, c.satHigh, c.valueLow, c.valueHigh);
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE(i);
            const UT_HSVA16 &p = hsva.getPixels()[i];
            EXPECT_EQ(c.want[i][0], p.h);
            EXPECT_EQ(c.want[i][1], p.s);
            EXPECT_EQ(c.want[i][2], p.v);
            EXPECT_EQ(7, p.a);
        }
    }
}

// The channel mask starts at 15 (all four channels) and takes bit 1, 2, 4
// or 8 for each nonzero argument, whatever its sign or size; like the
// compositing operation it outlives every resize and copy of the pixels
// (the filters read it after a load or a crop). Masks worked by hand.
TEST(IMG_RasterTest, ChannelMaskAndOperationOutliveResizes)
{
    IMG_Raster fresh;
    EXPECT_EQ(15, fresh.getChannelMask());
    EXPECT_EQ(0, fresh.getCompositeOp());
    EXPECT_EQ(15, IMG_Raster(4, 3, 1).getChannelMask());

    const struct {
        int r, g, b, a, want;
    } masks[] = {{1, 0, 1, 0, 5}, {0, -3, 0, 200, 10}, {0, 0, 0, 0, 0}, {7, 7, 7, 7, 15}};
    for (const auto &m : masks) {
        SCOPED_TRACE(m.want);
        IMG_Raster r(8, 6);
        r.setChannelMask(m.r, m.g, m.b, m.a);
        EXPECT_EQ(m.want, r.getChannelMask());
        r.setCompositeOp(3);
        const int op = r.getCompositeOp();
        IMG_Raster other(2, 2, 1);
        r.setSize(10, 9);
        r.copyFrom(other);
        r.setSize(8, 6);
        r.crop(1, 1, 4, 4);
        IMG_RasterHSVA hsva(r);
        r.setFromHSVA(hsva);
        EXPECT_EQ(m.want, r.getChannelMask());
        EXPECT_EQ(op, r.getCompositeOp());
    }
}
