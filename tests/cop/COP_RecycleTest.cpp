// Chains cooked again at an unchanged size take back the images they let
// go: no heap call once warm, the same pixels as the first cook, and a
// change of size or depth gives what a fresh node gives.
#include "tests/cop/CopGenFixture.h"

#include <string>
#include <vector>

#include "img/IMG_Raster.h"
#include "tests/support/KvAllocCounter.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"

namespace {

using coptest::CopGenFixture;

class COP_RecycleTest : public CopGenFixture {
protected:
    // Drops every image of the chain's nodes, as a parameter edit does,
    // and cooks the last node again.
    IMG_Raster *recook(const std::vector<std::string> &chain, OP_Context ctx)
    {
        for (const std::string &n : chain)
            node(n)->clearImageCaches(0);
        return cook(chain.back(), ctx);
    }
};

TEST_F(COP_RecycleTest, WarmCooksOfAChainAllocateNothingAndKeepTheirPixels)
{
    // The chains take back their own images from a pool that starts empty.
    COP_Node::releaseSpareRasters();
    run("opadd color c\nopparm c size 64 48 color 0.2 0.4 0.6 0.8\n"
        "opadd gamma g\nopparm g gamma 2.2\nopwire c -0 g\n"
        "opadd ramp r\nopparm r size 64 48\n"
        "opadd ramp h\nopparm h size 64 48 ramptype horizontal\n"
        "opadd blur b\nopwire r -0 b\n"
        "opadd hsv v\nopparm v hue 90\nopwire h -0 v");
    struct Case {
        const char *what;
        std::vector<std::string> chain;
    };
    const Case cases[] = {{"colour", {"c"}},
                          {"colour, gamma", {"c", "g"}},
                          {"vertical ramp, blur", {"r", "b"}},
                          {"horizontal ramp, hsv", {"h", "v"}}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const OP_Context ctx = request(1, 64, 48);
        IMG_Raster *first = recook(k.chain, ctx);
        ASSERT_NE(first, nullptr) << errors(k.chain.back());
        const std::vector<int> pixels = pixels8(first);
        const void *storage = recook(k.chain, ctx)->getPixels();
#ifndef KV_NO_MALLOC_COUNT
        kvtest::allocationCount = 0;
        kvtest::allocationCounting = true;
#endif
        IMG_Raster *again = recook(k.chain, ctx);
#ifndef KV_NO_MALLOC_COUNT
        kvtest::allocationCounting = false;
        EXPECT_EQ(kvtest::allocationCount, 0);
#endif
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->getPixels(), storage);
        EXPECT_EQ(pixels8(again), pixels);
        EXPECT_EQ(again->getLinesBelow(), 0);
        EXPECT_EQ(again->getRegionW(), 64);
    }
}

// Images let go at one size or depth never stand in for another: each
// request gives what a node that never cooked before gives.
TEST_F(COP_RecycleTest, OtherSizesAndDepthsMatchAFreshNode)
{
    run("opadd ramp r\nopparm r size 64 48\nopadd gamma g\nopparm g gamma 2.2\n"
        "opwire r -0 g\n"
        "opadd ramp fr\nopparm fr size 64 48\nopadd gamma fg\nopparm fg gamma 2.2\n"
        "opwire fr -0 fg");
    struct Case {
        const char *what;
        int w, h, deep;
    };
    const Case cases[] = {{"first size", 64, 48, 0}, {"wider", 80, 48, 0},
                          {"shorter", 80, 20, 0},    {"16-bit", 80, 20, 1},
                          {"first size again", 64, 48, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        for (const char *n : {"r", "g"})
            node(n)->clearImageCaches(0);
        IMG_Raster *got = cook("g", request(1, k.w, k.h, k.deep));
        ASSERT_NE(got, nullptr) << errors("g");
        const std::vector<unsigned char> seen(
            static_cast<const unsigned char *>(got->getPixels()),
            static_cast<const unsigned char *>(got->getPixels()) +
                size_t(k.w) * k.h * got->getBytesPerPixel());
        EXPECT_EQ(got->getXres(), k.w);
        EXPECT_EQ(got->getYres(), k.h);
        EXPECT_EQ(got->getDepth(), k.deep);
        // The twin chain's images are dropped and its spares used up by
        // nothing else: deleting every spare makes its cook a fresh one.
        COP_Node::releaseSpareRasters();
        for (const char *n : {"fr", "fg"})
            node(n)->clearImageCaches(0);
        IMG_Raster *fresh = cook("fg", request(1, k.w, k.h, k.deep));
        ASSERT_NE(fresh, nullptr) << errors("fg");
        const std::vector<unsigned char> want(
            static_cast<const unsigned char *>(fresh->getPixels()),
            static_cast<const unsigned char *>(fresh->getPixels()) +
                size_t(k.w) * k.h * fresh->getBytesPerPixel());
        EXPECT_EQ(seen, want);
    }
}

// A blank raster taken back is zero-filled and as new, whatever was done
// to it before it was let go.
// A kept one counts against the memory budget only once taken back, and
// is taken back only when a new one would fit.
TEST_F(COP_RecycleTest, ABlankRasterTakenBackIsAsNew)
{
    COP_Node::releaseSpareRasters();
    const int64_t held = UT_MemoryBudget::getHeld();
    IMG_Raster *r = COP_Node::newBlankRaster(8, 6, 0);
    ASSERT_NE(r, nullptr);
    r->clear(UT_RGBA{9, 9, 9, 9});
    r->setBand(2, 3);
    r->setRegionSize(4, 4);
    r->setOperation(IMG_COMP_ADD);
    COP_Node::deleteRaster(r);
    EXPECT_EQ(UT_MemoryBudget::getHeld(), held);
    const int64_t limit = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(held + 8 * 6 * 4 - 1);
    EXPECT_EQ(COP_Node::newBlankRaster(8, 6, 0), nullptr);
    UT_MemoryBudget::setLimit(limit);
    UTgetErrorManager()->clearErrors();
    IMG_Raster *back = COP_Node::newBlankRaster(8, 6, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back, r);
    EXPECT_EQ(UT_MemoryBudget::getHeld(), held + 8 * 6 * 4);
    IMG_Raster fresh(8, 6, 0);
    EXPECT_EQ(pixels8(back), pixels8(&fresh));
    EXPECT_EQ(back->getLinesBelow(), 0);
    EXPECT_EQ(back->getLinesAbove(), 0);
    EXPECT_EQ(back->getRegionW(), 8);
    EXPECT_EQ(back->getRegionH(), 6);
    EXPECT_EQ(back->getCompositeOp(), fresh.getCompositeOp());
    COP_Node::deleteRaster(back);
    COP_Node::releaseSpareRasters();
}

} // namespace
