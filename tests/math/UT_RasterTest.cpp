/*
 * Drives UT_Raster through sizing, clearing, depth conversion, channel reversal and pool reuse.
 * Each test builds its own rasters, but the steps inside a test act on the state left by the steps
 * before them, so their order matters. At any time one of getRaster() and getRaster16() is
 * expected to be null, depending on the depth.
 */
#include "math/UT_Raster.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "util/UT_Color.h"
#include "util/UT_MemoryPool.h"

TEST(UT_RasterTest, SizeAndAdopt)
{
    UT_Raster r;
    EXPECT_EQ(r.getPixels(), nullptr);
    EXPECT_EQ(r.getBytesPerPixel(), 4);
    r.size(4, 3);
    ASSERT_NE(r.getRaster(), nullptr);
    EXPECT_EQ(r.getRaster16(), nullptr);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(r.getRaster()[i].a, 0);
    UT_RGBA *before = r.getRaster();
    r.size(4, 3); // same size, no pixels: nothing happens
    EXPECT_EQ(r.getRaster(), before);

    UT_RGBA *mine = static_cast<UT_RGBA *>(std::malloc(12 * sizeof(UT_RGBA)));
    r.size(4, 3, mine); // same size with a buffer: adopted
    EXPECT_EQ(r.getRaster(), mine);
    r.size(-5, 2);
    EXPECT_EQ(r.getXres(), 0);
    EXPECT_EQ(r.getPixels(), nullptr);
}

TEST(UT_RasterTest, ClearAndDepthRoundTrip)
{
    UT_Raster r;
    r.size(3, 2);
    UT_RGBA px = {10, 20, 255, 1};
    r.clear(px);
    // Pixel 5 is the last of the 3x2 raster; making it differ shows that a conversion treats
    // pixels separately and reaches the end.
    r.getRaster()[5].r = 77;
    r.setDepth(1);
    EXPECT_EQ(r.getBytesPerPixel(), 8);
    ASSERT_NE(r.getRaster16(), nullptr);
    EXPECT_EQ(r.getRaster(), nullptr);
    // Widening multiplies by 257, which repeats the byte: 10 becomes 2570 (0x0A0A) and 255 becomes
    // exactly 65535.
    EXPECT_EQ(r.getRaster16()[0].r, 10 * 257);
    EXPECT_EQ(r.getRaster16()[0].b, 65535);
    EXPECT_EQ(r.getRaster16()[5].r, 77 * 257);
    r.setDepth(0);
    ASSERT_NE(r.getRaster(), nullptr);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(r.getRaster()[i].r, i == 5 ? 77 : 10);
        EXPECT_EQ(r.getRaster()[i].g, 20);
        EXPECT_EQ(r.getRaster()[i].b, 255);
        EXPECT_EQ(r.getRaster()[i].a, 1);
    }

    UT_RGBA16 wide = {0x1234, 0xFF00, 0, 0xFFFF};
    r.clear(wide); // narrowed at depth 0
    EXPECT_EQ(r.getRaster()[2].r, 0x12);
    // Narrowing keeps the high byte: 0xFF00 gives 0xFF, where dividing 65280 by 257 would give
    // 254.
    EXPECT_EQ(r.getRaster()[2].g, 0xFF);

    r.clear(UT_Color(UT_Color::RGB, 1, 0.5f, 0), 0.5f);
    // Colour is scaled by alpha, then rounded: 1 * 0.5 * 255 = 127.5 gives 128, and 0.5 * 0.5 *
    // 255 = 63.75 gives 64.
    EXPECT_EQ(r.getRaster()[0].r, 128);
    EXPECT_EQ(r.getRaster()[0].g, 64);
    EXPECT_EQ(r.getRaster()[0].b, 0);
    EXPECT_EQ(r.getRaster()[0].a, 128);

    r.setDepth(1);
    r.clear(px);
    EXPECT_EQ(r.getRaster16()[1].g, 20 * 257);
}

TEST(UT_RasterTest, ByteOrderAndWrongDepth)
{
    UT_Raster r;
    r.size(2, 1);
    UT_RGBA px = {1, 2, 3, 4};
    r.clear(px);
    r.setByteOrder(1);
    EXPECT_EQ(r.getByteOrder(), 1);
    EXPECT_EQ(r.getRaster()[1].r, 4);
    EXPECT_EQ(r.getRaster()[1].a, 1);
    r.setByteOrder(1); // unchanged: no swap
    EXPECT_EQ(r.getRaster()[1].r, 4);
    r.swapByteOrder();
    EXPECT_EQ(r.getRaster()[0].r, 1);

    UT_RGBA16 other[2];
    UT_RGBA *kept = r.getRaster();
    r.setNewRaster(other); // wrong depth: refused
    EXPECT_EQ(r.getRaster16(), nullptr);
    EXPECT_EQ(r.getRaster(), kept);
    EXPECT_EQ(UT_ZERO_PIXEL.r, 0);
    EXPECT_EQ(UT_FULL_PIXEL.a, 0xFF);
}

// Pixel memory is a pool block: a buffer given back on resize is handed to
// the next raster of that size, and is zero-filled again for it.
TEST(UT_RasterTest, PixelsComeFromThePool)
{
    UT_Raster a;
    a.size(200, 100); // 80000 bytes: above the pool's minimum size
    void *block = a.getPixels();
    ASSERT_NE(block, nullptr);
    // Dirty the block first, or the zero check on the reused memory below would prove nothing.
    std::memset(block, 0xAB, 200 * 100 * 4);
    a.size(0, 0);
    EXPECT_EQ(a.getPixels(), nullptr);

    UT_Raster b;
    b.size(200, 100);
    EXPECT_EQ(b.getPixels(), block);
    for (int i = 0; i < 200 * 100; i += 997)
        EXPECT_EQ(b.getRaster()[i].r, 0) << i;
}
