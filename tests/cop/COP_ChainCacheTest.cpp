// The player's usual chain — a file read, blurred, a colour placed over
// it, gamma, a hue turn and a sharpen — asked for a frame it has already
// made: the last node answers from its cache without a heap call, at
// full size and for a band.
#include "tests/cop/CopGenFixture.h"

#include <string>

#include "img/IMG_Raster.h"
#include "tests/support/KvAllocCounter.h"
#include "tests/support/KvTestSupport.h"

namespace {

using coptest::CopGenFixture;

class COP_ChainCacheTest : public CopGenFixture {};

TEST_F(COP_ChainCacheTest, CacheHitOfTheChainsLastNodeAllocatesNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "heap calls are not counted under a sanitizer";
#else
    kvtest::ScratchDir dir;
    const std::string tif = dir.file("src.tif");
    {
        IMG_Raster picture(32, 24);
        for (int y = 0; y < 24; y++)
            for (int x = 0; x < 32; x++)
                *picture.getPixel((short)x, (short)y) =
                    UT_RGBA{(unsigned char)(x * 8), (unsigned char)(y * 10),
                            (unsigned char)((x * y) & 255), 255};
        ASSERT_TRUE(picture.save(tif.c_str()));
    }
    run("opadd file f\nopparm f source '" + tif + "' size 32 24\n"
        "opadd blur b\nopwire f -0 b\n"
        "opadd color c\nopparm c size 32 24 color 0.2 0.4 0.6 0.5\n"
        "opadd over o\nopwire c -0 o\nopwire b -1 o\n"
        "opadd gamma g\nopparm g gamma 2.2\nopwire o -0 g\n"
        "opadd hsv h\nopparm h hue 90\nopwire g -0 h\n"
        "opadd sharpen s\nopwire h -0 s");
    struct Case {
        const char *what;
        OP_Context ctx;
    };
    const Case cases[] = {{"full", request(1, 32, 24)},
                          {"band", band(1, 32, 8, 6, 10)},
                          {"other frame", request(2, 32, 24)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OP_Context ctx = c.ctx;
        IMG_Raster *first = cook("s", ctx);
        ASSERT_NE(first, nullptr) << errors("s");
        OP_Context again = c.ctx;
        kvtest::allocationCount = 0;
        kvtest::allocationCounting = true;
        const int ok = node("s")->cook(again);
        void *hit = node("s")->findCachedData(again);
        kvtest::allocationCounting = false;
        EXPECT_TRUE(ok);
        EXPECT_EQ(hit, first);
        EXPECT_EQ(kvtest::allocationCount, 0);
    }
#endif
}

} // namespace
