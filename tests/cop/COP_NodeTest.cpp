// The COP node core: resolution, frames, the three caches and hand-over,
// band cutting and assembly, natural depth, change handling and the
// material of any COP.
#include "tests/cop/CopTestFixture.h"

#include "ch/CH_Collection.h"
#include "ch/CH_EvalContext.h"
#include "img/IMG_TextureCache.h"
#include "io/UT_Packet.h"
#include "render/RE_OGLMaterial.h"
#include "util/UT_Endian.h"

#include <map>
#include <sstream>
#include <vector>

namespace {

using coptest::CopFixture;
using coptest::TestFilter;
using coptest::TestGen;
using coptest::TestUnary;
using coptest::CountingUnary;
using coptest::theRangeQueries;
using coptest::theResolutionQueries;

class COP_NodeTest : public CopFixture {};

TEST_F(COP_NodeTest, NothingToDecideTheSizeCooksAtTheDefault)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    ASSERT_NE(gen, nullptr);
    OP_Context ctx = request(1, 0, 0);
    IMG_Raster *img = cookImage(gen, ctx);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->getXres(), 640);
    EXPECT_EQ(img->getYres(), 486);
    ASSERT_EQ(gen->requests.size(), 1u);
    EXPECT_EQ(gen->requests[0].w, 640);
    // $W and $H answer the same at the current time.
    EXPECT_EQ(gen->evalVariableValue(COP_VAR_W), 0.0f);
    gen->width = 320;
    gen->height = 200;
    EXPECT_EQ(gen->evalVariableValue(COP_VAR_W), 320.0f);
    EXPECT_EQ(gen->evalVariableValue(COP_VAR_H), 200.0f);
}

// $W and $H read for an evaluation ask for the resolution at the
// evaluation's time, not at the manager's, by turns for two contexts; the
// text form reads the same. An evaluation reads only the context it is
// handed: a cook of another frame than the one shown (an input read
// through a time shift, a render, a band, a time filter's neighbours)
// must see that frame's size, which the manager's present would not give;
// the two agree whenever the cook is for the global time.
TEST_F(COP_NodeTest, SizeVariablesReadTheEvaluationsTime)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    ASSERT_NE(gen, nullptr);
    gen->width = 320;
    gen->height = 200;
    CH_Collection *channels = gen->getChannels();
    int table = -1;
    const CH_LocalVariable *w = channels->findVariable("W", &table);
    ASSERT_NE(w, nullptr);
    CH_Manager *m = OPgetRootManager();
    ASSERT_NE(m, nullptr);
    m->setEvaluateTime(7.0f);
    const CH_EvalContext atA(0.5f, m, channels), atB(1.25f, m, channels);
    for (int round = 0; round < 2; round++) {
        gen->resolutionTimes.clear();
        EXPECT_EQ(channels->variableValueFor(table, w->id, atA), 320.0f);
        EXPECT_EQ(channels->variableValueFor(table, w->id, atB), 320.0f);
        UT_String text;
        channels->variableStringFor(table, w->id, text, atB);
        EXPECT_STREQ(text.buffer(), "320");
        EXPECT_EQ(gen->resolutionTimes, (std::vector<float>{0.5f, 1.25f, 1.25f}));
    }
    // Outside an evaluation the manager's time applies.
    gen->resolutionTimes.clear();
    EXPECT_EQ(gen->evalVariableValue(COP_VAR_W), 320.0f);
    EXPECT_EQ(gen->resolutionTimes, (std::vector<float>{7.0f}));
    m->setEvaluateTime(0.0f);
}

TEST_F(COP_NodeTest, CacheSizeParameterSizesTheCaches)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    // The network's default cache size (1) gives a main cache of 2.
    EXPECT_EQ(gen->getCacheSize(), 2);
    EXPECT_EQ(gen->getIconCache().getMaximum(), 4);
    EXPECT_EQ(gen->getBlankCache().getMaximum(), 2);
    gen->setInt("cachesize", 3, 0, 0.0f);
    EXPECT_EQ(gen->getCacheSize(), 4);
    EXPECT_EQ(gen->getIconCache().getMaximum(), 6);
    // The parameter always decides the main size.
    gen->setCacheSize(10);
    EXPECT_EQ(gen->getCacheSize(), 4);
    gen->setCacheSizeIcons(1);
    EXPECT_EQ(gen->getIconCache().getMaximum(), 1);
    gen->setCacheSizeIcons(-1);
    EXPECT_EQ(gen->getIconCache().getMaximum(), 6);
    // A synth's largest value sizes the caches to what they can hold.
    gen->setInt("cachesize", 2147483647, 0, 0.0f);
    EXPECT_EQ(gen->getCacheSize(), 32766);
    EXPECT_EQ(gen->getIconCache().getMaximum(), 32767);
}

// A new COP takes the cache size of its COP network ("Default cache
// size"): its own parameter is that value, its main cache holds one more
// and its icon cache two more than the main cache.
TEST_F(COP_NodeTest, NewNodesTakeTheNetworksCacheSize)
{
    comp->setInt("cachesize", 3, 0, 0.0f);
    TestGen *gen = add<TestGen>("testgen", "gen1");
    ASSERT_NE(gen, nullptr);
    EXPECT_EQ(gen->evalInt("cachesize", 0, 0.0f), 3);
    EXPECT_EQ(gen->getCacheSize(), 4);
    EXPECT_EQ(gen->getIconCache().getMaximum(), 6);
    EXPECT_EQ(gen->getBlankCache().getMaximum(), 2);
    // A new node's depth starts at 8 bits and follows its inputs.
    EXPECT_EQ(gen->getRasterDepth(), 0);
    EXPECT_EQ(gen->getNaturalDepth(), 1);
}

// A lookup that finds an image makes it the most recently used, so a full
// main cache (cache size 1: two images) drops the other one for a new image.
TEST_F(COP_NodeTest, ALookupKeepsItsImageWhenTheCacheIsFull)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    ASSERT_EQ(gen->getCacheSize(), 2);
    OP_Context a = request(1, 120, 30), b = request(1, 130, 30),
               c = request(1, 140, 30);
    IMG_Raster *imageA = cookImage(gen, a);
    ASSERT_NE(imageA, nullptr);
    ASSERT_NE(cookImage(gen, b), nullptr);
    EXPECT_EQ(gen->findCachedData(a), imageA);
    ASSERT_NE(cookImage(gen, c), nullptr);
    EXPECT_EQ(gen->getMainCache().entries(), 2);
    EXPECT_EQ(gen->findCachedData(a), imageA);
    EXPECT_EQ(gen->findCachedData(b), nullptr);
    EXPECT_EQ(gen->requests.size(), 3u);
}

TEST_F(COP_NodeTest, SmallImagesGoToTheIconCache)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    struct Case {
        int w, h;
        bool icon;
    };
    const Case cases[] = {{100, 40, true}, {40, 100, true}, {101, 20, false},
                          {20, 101, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
        gen->clearImageCaches(0);
        OP_Context ctx = request(1, c.w, c.h);
        IMG_Raster *img = cookImage(gen, ctx);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(gen->getIconCache().contains(img) != 0, c.icon);
        EXPECT_EQ(gen->getMainCache().contains(img) != 0, !c.icon);
        // The cache that holds it counts its 8-bit pixels, the other none.
        const int64_t bytes = int64_t(c.w) * c.h * 4;
        EXPECT_EQ(gen->getIconCache().imageMemory().bytes, c.icon ? bytes : 0);
        EXPECT_EQ(gen->getMainCache().imageMemory().bytes, c.icon ? 0 : bytes);
    }
}

TEST_F(COP_NodeTest, FramesOutsideTheRangeAreClampedOrBlack)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    gen->setFrameRange(1, 10);
    OP_Context ctx = request(0, 64, 48);
    ASSERT_TRUE(gen->cook(ctx));
    ASSERT_EQ(gen->requests.size(), 1u);
    EXPECT_EQ(gen->requests[0].frame, 1);

    // Outside the frames one black image of each size serves every frame.
    OP_Context late = request(20, 64, 48);
    IMG_Raster *black = static_cast<IMG_Raster *>(gen->findCachedData(late));
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(black->getXres(), 64);
    EXPECT_EQ(black->getYres(), 48);
    EXPECT_TRUE(gen->getBlankCache().contains(black));
    for (int y = 0; y < 48; y += 7)
        EXPECT_EQ(black->getPixel(5, (short)y)->a, 0);
    OP_Context again = request(30, 64, 48);
    EXPECT_EQ(gen->findCachedData(again), black);
    EXPECT_EQ(gen->findCachedData(late), black);
    OP_Context other = request(20, 32, 48);
    IMG_Raster *second = static_cast<IMG_Raster *>(gen->findCachedData(other));
    EXPECT_NE(second, black);
    EXPECT_EQ(gen->requests.size(), 1u);
    // $CFRAMES, $CSTART, $CEND.
    EXPECT_EQ(gen->evalVariableValue(COP_VAR_CFRAMES), 10.0f);
    EXPECT_EQ(gen->evalVariableValue(COP_VAR_CEND), 10.0f);
    EXPECT_EQ(gen->mapFrame(12.7f), 10.0f);
    EXPECT_EQ(gen->mapFrame(3.7f), 3.0f);
}

// The black image made for a frame past the range is kept under that
// frame's own time, not moved to the end frame as an image key is: moved,
// it would match the end frame's own lookup (the black images are searched
// after the main caches) and the end frame would show black without a
// cook.
TEST_F(COP_NodeTest, BlackImagePastTheRangeDoesNotStandForTheEndFrame)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    gen->setFrameRange(1, 10);
    gen->timed = true;
    OP_Context first = request(1, 64, 48);
    ASSERT_NE(cookImage(gen, first), nullptr);
    OP_Context late = request(20, 64, 48);
    IMG_Raster *black = static_cast<IMG_Raster *>(gen->findCachedData(late));
    ASSERT_NE(black, nullptr);
    OP_Context last = request(10, 64, 48);
    EXPECT_EQ(gen->findCachedData(last), nullptr);
    IMG_Raster *img = cookImage(gen, last);
    ASSERT_NE(img, nullptr);
    EXPECT_NE(img, black);
    ASSERT_EQ(gen->requests.size(), 2u);
    EXPECT_EQ(gen->requests[1].frame, 10);
    EXPECT_EQ(img->getPixel(5, 3)->a, 255);
}

TEST_F(COP_NodeTest, LargestInputDecidesAndTheLaterWinsATie)
{
    TestGen *a = add<TestGen>("testgen", "a");
    TestGen *b = add<TestGen>("testgen", "b");
    TestGen *top = add<TestGen>("testgen", "top");
    a->width = 320;
    a->height = 240;
    b->width = 240;
    b->height = 320;
    top->setInput(0, a);
    top->setInput(1, b);
    OP_Context ctx = request(1, 0, 0);
    top->computeResolution(ctx);
    EXPECT_EQ(ctx.xres, 240);
    EXPECT_EQ(ctx.yres, 320);
    // A strictly larger earlier input wins.
    top->clearCachedResolution();
    a->width = 400;
    OP_Context c2 = request(1, 0, 0);
    top->computeResolution(c2);
    EXPECT_EQ(c2.xres, 400);
}

TEST_F(COP_NodeTest, HandOverWithCacheSizeZeroCooksAgain)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    gen->setInt("cachesize", 0, 0, 0.0f);
    EXPECT_EQ(gen->getCacheSize(), 1);
    OP_Context ctx = request(1, 64, 48);
    IMG_Raster *img = cookImage(gen, ctx);
    ASSERT_NE(img, nullptr);
    IMG_Raster *taken = static_cast<IMG_Raster *>(gen->stealCookedData(img));
    EXPECT_EQ(taken, img);
    EXPECT_FALSE(gen->getIconCache().contains(img));
    EXPECT_EQ(gen->findCachedData(ctx), nullptr);
    delete taken;
    ASSERT_NE(cookImage(gen, ctx), nullptr);
    EXPECT_EQ(gen->requests.size(), 2u);

    // A larger cache hands out copies and keeps its own.
    gen->setInt("cachesize", 2, 0, 0.0f);
    img = cookImage(gen, ctx);
    ASSERT_NE(img, nullptr);
    IMG_Raster *copy = static_cast<IMG_Raster *>(gen->stealCookedData(img));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, img);
    EXPECT_TRUE(samePixels(copy, img));
    delete copy;
    // An image the node does not hold is refused.
    IMG_Raster stranger(4, 4);
    EXPECT_EQ(gen->stealCookedData(&stranger), nullptr);
}

// A cook into the caller's raster keeps a copy when the main cache holds
// more than one image, so a later request of the same size and depth is
// copied from the cache without the type's cook (8, 16, 8 bits: the third
// is served); with one image no copy is kept and every request cooks.
// Pixels worked from the generator's pattern.
TEST_F(COP_NodeTest, CooksIntoTheCallersRasterKeepACopyOnlyWithRoom)
{
    struct Case {
        int cachesize;
        size_t cooks; // type cooks after the three requests
        int kept;     // copies in the main cache
    };
    const Case cases[] = {{1, 2, 2}, {0, 3, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cachesize);
        TestGen *gen = add<TestGen>("testgen", c.cachesize ? "keeps" : "keepsnone");
        gen->setInt("cachesize", c.cachesize, 0, 0.0f);
        gen->setFrameRange(1, 10);
        for (int deep : {0, 1, 0}) {
            SCOPED_TRACE(deep);
            IMG_Raster dest;
            OP_Context ctx = request(2, 120, 30, deep);
            ctx.data = &dest;
            ASSERT_TRUE(gen->cook(ctx));
            EXPECT_EQ(ctx.version, (int32_t)gen->getChangeVersion());
            ASSERT_EQ(dest.getXres(), 120);
            ASSERT_EQ(dest.getYres(), 30);
            EXPECT_EQ(dest.getDepth(), deep);
            // Converted to 8 bits for the comparison with the pattern.
            dest.setDepth(0);
            for (int y : {0, 17, 29})
                for (int x : {0, 64, 119}) {
                    const UT_RGBA want = coptest::genPixel(x, y, 2);
                    const UT_RGBA *p = dest.getPixel((short)x, (short)y);
                    EXPECT_EQ(p->r, want.r) << x << "," << y;
                    EXPECT_EQ(p->g, want.g) << x << "," << y;
                    EXPECT_EQ(p->b, want.b) << x << "," << y;
                }
        }
        EXPECT_EQ(gen->requests.size(), c.cooks);
        EXPECT_EQ(gen->getMainCache().entries(), c.kept);
    }
}

TEST_F(COP_NodeTest, HandedOverImageLeavesTheTextureCache)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    gen->setInt("cachesize", 0, 0, 0.0f);
    OP_Context ctx = request(1, 16, 16);
    IMG_Raster *img = cookImage(gen, ctx);
    ASSERT_NE(img, nullptr);
    IMG_TextureMap map("op:/img/gen1[1]", img);
    EXPECT_EQ(map.getEntry()->peekImage(), img);
    delete static_cast<IMG_Raster *>(gen->stealCookedData(img));
    // The map no longer points at the deleted raster.
    EXPECT_NE(map.getEntry()->peekImage(), img);
}

TEST_F(COP_NodeTest, BandHeightsAvoidShortLastBands)
{
    struct Case {
        int full;
        float fraction;
        int band;
    };
    const Case cases[] = {{20, 0.3f, 7}, {12, 0.3f, 6}, {486, 0.1f, 48},
                          {4, 0.5f, 4},  {480, 100.0f / 480, 100},
                          {10, 0.01f, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.full << " x " << c.fraction);
        EXPECT_EQ(COP_Node::bandHeight(c.full, c.fraction), c.band);
    }
}

TEST_F(COP_NodeTest, AssembledBandsEqualTheFullImage)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    gen->setFrameRange(1, 10);
    // The band requests (rows below, height, rows above) of fraction 0.3,
    // from a transcription of the band walk: each band starts two rows
    // below the next row needed, a band short of the top gives its rows up
    // to the third from its top, the band reaching the top gives the rest.
    struct Band {
        int below, h, above;
    };
    const std::map<int, std::vector<Band>> walks = {
        {20, {{0, 7, 13}, {3, 7, 10}, {6, 7, 7}, {9, 7, 4}, {12, 7, 1}, {15, 5, 0}}},
        {12, {{0, 6, 6}, {2, 6, 4}, {4, 6, 2}, {6, 6, 0}}},
        {37, {{0, 13, 24}, {9, 13, 15}, {18, 13, 6}, {27, 10, 0}}},
    };
    for (int full : {20, 12, 37}) {
        SCOPED_TRACE(full);
        gen->clearImageCaches(0);
        gen->requests.clear();
        OP_Context ctx = request(3, 8, full);
        gen->assembleFullImage(ctx, 0.3f);
        IMG_Raster *img = static_cast<IMG_Raster *>(gen->findCachedData(ctx));
        ASSERT_NE(img, nullptr);
        for (int y = 0; y < full; y++)
            for (int x = 0; x < 8; x++) {
                UT_RGBA want = coptest::genPixel(x, y, 3);
                const UT_RGBA *p = img->getPixel((short)x, (short)y);
                ASSERT_EQ(p->r, want.r) << x << "," << y;
                ASSERT_EQ(p->b, want.b);
            }
        // Every band but the first starts two rows below what it gives.
        ASSERT_GE(gen->requests.size(), 2u);
        const int h = COP_Node::bandHeight(full, 0.3f);
        EXPECT_EQ(gen->requests[0].below, 0);
        EXPECT_EQ(gen->requests[0].h, h);
        EXPECT_EQ(gen->requests[1].below, h - 4);
        for (const coptest::Request &r : gen->requests)
            EXPECT_EQ(r.below + r.h + r.above, full);
        const std::vector<Band> &walk = walks.at(full);
        ASSERT_EQ(gen->requests.size(), walk.size());
        for (size_t i = 0; i < walk.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(gen->requests[i].below, walk[i].below);
            EXPECT_EQ(gen->requests[i].h, walk[i].h);
            EXPECT_EQ(gen->requests[i].above, walk[i].above);
        }
        // Assembling again finds the cached image and cooks nothing.
        const size_t cooks = gen->requests.size();
        gen->assembleFullImage(ctx, 0.3f);
        EXPECT_EQ(gen->requests.size(), cooks);
    }
}

TEST_F(COP_NodeTest, BandsAreCutFromACachedFullImage)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    OP_Context full = request(1, 8, 40);
    ASSERT_NE(cookImage(gen, full), nullptr);
    OP_Context band = request(1, 8, 10);
    COPsetBand(band, 12, 18);
    IMG_Raster *img = cookImage(gen, band);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(gen->requests.size(), 1u);
    EXPECT_EQ(img->getYres(), 10);
    EXPECT_EQ(img->getLinesBelow(), 12);
    EXPECT_EQ(img->getLinesAbove(), 18);
    EXPECT_EQ(img->getPixel(0, 0)->r, 12);
    EXPECT_EQ(img->getPixel(0, 9)->r, 21);
}

// A node that changes with time keeps that mark when a band is cut from
// one of its cached full images: frames 1 and 2 are cached whole, then the
// bands of frames 2 and 1 each take their own frame's rows (the generator
// writes its frame into blue and the full-image row into red), and a later
// lookup of each frame still tells the frames apart.
TEST_F(COP_NodeTest, BandsCutFromCachedFullImagesKeepTheirFrame)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    ASSERT_NE(gen, nullptr);
    gen->timed = true;
    gen->setFrameRange(1, 10);
    for (int frame = 1; frame <= 2; frame++) {
        OP_Context full = request(frame, 3, 8);
        ASSERT_NE(cookImage(gen, full), nullptr);
    }
    ASSERT_EQ(gen->requests.size(), 2u);
    for (int frame : {2, 1}) {
        SCOPED_TRACE(frame);
        // Rows 2..4 from the bottom of the 8-row image.
        OP_Context band = request(frame, 3, 3);
        COPsetBand(band, 2, 3);
        IMG_Raster *img = cookImage(gen, band);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(gen->requests.size(), 2u) << "the band is cut, not cooked";
        EXPECT_TRUE(gen->flags().timeDependent);
        ASSERT_EQ(img->getYres(), 3);
        for (int y = 0; y < 3; y++) {
            EXPECT_EQ(img->getPixel(1, (short)y)->b, frame) << "row " << y;
            EXPECT_EQ(img->getPixel(1, (short)y)->r, 2 + y) << "row " << y;
        }
    }
    for (int frame = 1; frame <= 2; frame++) {
        SCOPED_TRACE(frame);
        OP_Context full = request(frame, 3, 8);
        IMG_Raster *img = static_cast<IMG_Raster *>(gen->findCachedData(full));
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->getPixel(0, 0)->b, frame);
    }
}

TEST_F(COP_NodeTest, FilterFiltersTheFullImageOnceForItsBands)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    TestFilter *filter = add<TestFilter>("testfilter", "filter1");
    filter->setInput(0, gen);
    const int F = 48;
    // The reference: the full image filtered in one piece.
    IMG_Raster reference(8, F);
    for (int y = 0; y < F; y++)
        for (int x = 0; x < 8; x++)
            *reference.getPixel((short)x, (short)y) =
                coptest::genPixel(x, y, 1);
    coptest::averageRows(&reference);

    for (int below : {10, 30, 0}) {
        SCOPED_TRACE(below);
        OP_Context band = request(1, 8, 10);
        COPsetBand(band, below, F - below - 10);
        IMG_Raster *img = cookImage(filter, band);
        ASSERT_NE(img, nullptr);
        ASSERT_EQ(img->getYres(), 10);
        for (int y = 0; y < 10; y++)
            EXPECT_EQ(img->getPixel(3, (short)y)->r,
                      reference.getPixel(3, (short)(y + below))->r)
                << "row " << y + below;
    }
    ASSERT_EQ(filter->filtered.size(), 1u);
    EXPECT_EQ(filter->filtered[0], F);
    // The input was asked in bands (at least 5 rows each), never whole.
    for (const coptest::Request &r : gen->requests) {
        EXPECT_GE(r.h, 5);
        EXPECT_EQ(r.below + r.h + r.above, F);
    }
}

// A band cut into the caller's raster is not stored, so the filter keeps
// its cache as sized; a band it stores itself needs room beside the full
// image and raises a cache size below 2 (through the node's cache sizing,
// which the parameter still decides for the main cache).
TEST_F(COP_NodeTest, FilterRaisesItsCacheOnlyForABandItStores)
{
    for (bool withDest : {true, false}) {
        SCOPED_TRACE(withDest ? "into the caller's raster" : "stored band");
        TestGen *gen = add<TestGen>("testgen", withDest ? "gen1" : "gen2");
        TestFilter *filter = add<TestFilter>("testfilter", withDest ? "f1" : "f2");
        filter->setInput(0, gen);
        filter->setInt("cachesize", 0, 0, 0.0f);
        ASSERT_EQ(filter->getCacheSize(), 1);
        const int icons = filter->getIconCache().getMaximum();
        OP_Context band = request(1, 8, 10);
        COPsetBand(band, 10, 28);
        IMG_Raster dest(8, 10);
        if (withDest)
            band.data = &dest;
        ASSERT_TRUE(filter->cook(band));
        EXPECT_EQ(filter->getCacheSize(), 1);
        if (withDest)
            EXPECT_EQ(filter->getIconCache().getMaximum(), icons);
        else
            EXPECT_EQ(filter->getIconCache().getMaximum(), 4);
    }
}

TEST_F(COP_NodeTest, UnaryConvertsAnEightBitInputForASixteenBitRequest)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    TestUnary *un = add<TestUnary>("testunary", "un1");
    un->setInput(0, gen);
    OP_Context ctx = request(1, 16, 8, 1);
    IMG_Raster *img = cookImage(un, ctx);
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(gen->requests.size(), 1u);
    EXPECT_EQ(gen->requests[0].deep, 0); // the input's own depth
    ASSERT_EQ(un->depths.size(), 1u);
    EXPECT_EQ(un->depths[0], 1);
    EXPECT_EQ(img->getDepth(), 1);
    EXPECT_EQ(img->getPixel16(2, 5)->r, 5 * 257);
}

TEST_F(COP_NodeTest, MissingOrFailedInputsAreReported)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    TestUnary *un = add<TestUnary>("testunary", "un1");
    un->setInput(0, gen);
    gen->fail = true;
    OP_Context ctx = request(1, 16, 8);
    EXPECT_FALSE(un->cook(ctx));
    UT_String text;
    un->getErrorManager().getErrorMessages(text);
    EXPECT_NE(std::string(text.buffer() ? text.buffer() : "")
                  .find("Cook error in input: gen1"),
              std::string::npos);
    EXPECT_EQ(un->findCachedData(ctx), nullptr);
}

// A geometric node whose input fails: a full cook reports the input by
// name; a band cook, which has its own output made before it assembles the
// input's full image, reports the missing image as a memory failure with
// the node's path. Neither keeps an image.
TEST_F(COP_NodeTest, GeometricInputFailuresNameTheInputOrTheNode)
{
    struct Case {
        const char *what;
        int below, above;
        const char *expected;
    } cases[] = {
        {"full", 0, 0, "Cook error in input: gen1"},
        {"band", 10, 20, "Insufficient memory: /comp/img1/geo1"},
    };
    TestGen *gen = add<TestGen>("testgen", "gen1");
    gen->fail = true;
    auto *geo = add<coptest::TestGeometric>("testgeometric", "geo1");
    ASSERT_NE(geo, nullptr);
    geo->setInput(0, gen);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OP_Context ctx = request(1, 8, 10);
        COPsetBand(ctx, c.below, c.above);
        EXPECT_FALSE(geo->cook(ctx));
        UT_String text;
        geo->getErrorManager().getErrorMessages(text);
        const std::string all(text.buffer() ? text.buffer() : "");
        EXPECT_NE(all.find(c.expected), std::string::npos) << all;
        EXPECT_EQ(geo->findCachedData(ctx), nullptr);
    }
}

TEST_F(COP_NodeTest, HandPickedDepthEndsNaturalDepth)
{
    TestGen *a = add<TestGen>("testgen", "a");
    TestGen *top = add<TestGen>("testgen", "top");
    top->setInput(0, a);
    EXPECT_EQ(top->getNaturalDepth(), 1);
    top->setInt("rasterdepth", 1, 0, 0.0f);
    EXPECT_EQ(top->getRasterDepth(), 1);
    EXPECT_EQ(top->getNaturalDepth(), 0);
    // Natural depth again: the depth follows the 8-bit input.
    top->setNaturalDepth(1);
    EXPECT_EQ(top->getRasterDepth(), 0);
    a->setRasterDepth(1);
    top->setInput(0, nullptr);
    top->setInput(0, a);
    EXPECT_EQ(top->getRasterDepth(), 1);
}

TEST_F(COP_NodeTest, ChangesClearTheCaches)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    OP_Context ctx = request(1, 16, 8);
    ASSERT_NE(cookImage(gen, ctx), nullptr);
    gen->touch();
    EXPECT_EQ(gen->getIconCache().entries(), 0);
    EXPECT_EQ(gen->findCachedData(ctx), nullptr);
    ASSERT_NE(cookImage(gen, ctx), nullptr);
    EXPECT_EQ(gen->requests.size(), 2u);
    EXPECT_EQ(COP_Node::getChangeNesting(), 0);
}

TEST_F(COP_NodeTest, AnyCopServesAsATextureMaterial)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    gen->setFrameRange(1, 10);
    gen->width = 32;
    gen->height = 16;
    EXPECT_FALSE(gen->isMaterial());
    EXPECT_FALSE(gen->hasTexture());
    // Frame 2.6: the texture is named after frame 3.
    const float fps = 1.0f / (COPtime(2) - COPtime(1));
    const float time = 1.6f / fps;
    ASSERT_EQ(COPframe(time), 2);
    RE_OGLMaterial *m = gen->getRenderMaterial(time, 1, 0, nullptr, -1);
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->getDiffuse()[0], 1);
    EXPECT_FLOAT_EQ(m->getSpecular()[0], 0.8f);
    EXPECT_FLOAT_EQ(m->getShininess(), 20);
    EXPECT_EQ(m->getDepthWrite(), -1);
    // The image behind the texture cooked with an interrupt to poll, as
    // every cook does (image operations poll the one they are given).
    ASSERT_FALSE(gen->requests.empty());
    for (const auto &r : gen->requests)
        EXPECT_TRUE(r.polled);
    COP_MaterialRecord *rec = gen->getMaterialData(time, 0);
    ASSERT_NE(rec->textureMap, nullptr);
    EXPECT_STREQ(rec->textureMap->getMapName(), "op:/comp/img1/gen1[3]");
    EXPECT_TRUE(gen->hasTexture());
    EXPECT_FALSE(gen->isTransparent());
    ASSERT_NE(m->getTexture(), nullptr);
    // Unchanged time: the same material, not filled again.
    const size_t cooks = gen->requests.size();
    EXPECT_EQ(gen->getRenderMaterial(time, 1, 0, nullptr, -1), m);
    EXPECT_EQ(gen->requests.size(), cooks);
    // Without textures the texture goes.
    gen->getRenderMaterial(time, 0, 0, nullptr, 0);
    EXPECT_EQ(m->getTexture(), nullptr);
    float r = 0, g = 0, b = 0;
    EXPECT_TRUE(gen->getMaterialColor(r, g, b));
    EXPECT_FLOAT_EQ(g, 1);
}

// A long chain asks each node for its frame range and resolution a fixed
// number of times per cook, not once per node below it, and nests no call
// per node (the stack stays flat under the sanitizers too).
TEST_F(COP_NodeTest, LongChainsAnswerTheirQueriesInLinearTime)
{
    const int N = 20000;
    TestGen *gen = add<TestGen>("testgen", "gen");
    gen->setFrameRange(1, 10);
    gen->width = 8;
    gen->height = 4;
    std::vector<CountingUnary *> chain;
    COP_Node *below = gen;
    for (int i = 0; i < N; i++) {
        auto *n = add<CountingUnary>("testcounting", nullptr);
        ASSERT_NE(n, nullptr);
        n->setInput(0, below);
        chain.push_back(n);
        below = n;
    }
    COP_Node *top = chain.back();
    theRangeQueries = theResolutionQueries = 0;
    for (int frame : {1, 2, 3}) {
        SCOPED_TRACE(frame);
        const long ranges = theRangeQueries, sizes = theResolutionQueries;
        OP_Context ctx = request(frame, 0, 0);
        IMG_Raster *img = cookImage(top, ctx);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->getXres(), 8);
        // The chain's data does not change with time: cooked once.
        EXPECT_EQ(chain.front()->processed, 1);
        EXPECT_LE(theRangeQueries - ranges, 40L * N);
        EXPECT_LE(theResolutionQueries - sizes, 4L * N);
    }
    // The size comes from the far end.
    for (int frame : {4, 5}) {
        SCOPED_TRACE(frame);
        const long sizes = theResolutionQueries;
        OP_Context r = request(frame, 0, 0);
        top->getResolution(r);
        EXPECT_EQ(r.xres, 8);
        EXPECT_EQ(r.yres, 4);
        EXPECT_LE(theResolutionQueries - sizes, 2L * N);
    }
    EXPECT_EQ(top->evalVariableValue(COP_VAR_CSTART), 1.0f);
    EXPECT_EQ(top->evalVariableValue(COP_VAR_CEND), 10.0f);
    EXPECT_EQ(top->mapFrame(12.5f), 10.0f);
    EXPECT_FALSE(top->isMaterial());

    // A new range at the far end reaches the top.
    gen->setFrameRange(3, 5);
    EXPECT_EQ(top->evalVariableValue(COP_VAR_CSTART), 3.0f);
    EXPECT_EQ(top->evalVariableValue(COP_VAR_CFRAMES), 3.0f);
    // So does a rewired chain.
    TestGen *other = add<TestGen>("testgen", "other");
    other->setFrameRange(7, 9);
    chain[N / 2]->setInput(0, other);
    EXPECT_EQ(top->evalVariableValue(COP_VAR_CEND), 9.0f);
    EXPECT_EQ(chain[N / 2 - 1]->evalVariableValue(COP_VAR_CEND), 5.0f);
}

// The same depth of types this player cannot cook: every query and the
// material request end in the type's error, without running out of stack.
TEST_F(COP_NodeTest, LongChainsOfUnavailableTypesFailFlat)
{
    const int N = 20000;
    COP_Node *below = nullptr;
    for (int i = 0; i < N; i++) {
        auto *n = add<COP_Node>("testunavailable", nullptr);
        ASSERT_NE(n, nullptr);
        if (below)
            n->setInput(0, below);
        below = n;
    }
    OP_Context ctx = request(1, 0, 0);
    EXPECT_EQ(cookImage(below, ctx), nullptr);
    EXPECT_EQ(below->getNumFrames(), 1);
    EXPECT_FALSE(below->isMaterial());
    EXPECT_NE(below->getRenderMaterial(0.0f, 1, 0, nullptr, 0), nullptr);
    EXPECT_GE(below->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
}

TEST_F(COP_NodeTest, StoredCopPacketsAreRefused)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    const short cls = UTgetClassPacketID("COP_Node");
    std::istringstream in("abcd");
    EXPECT_EQ(gen->loadIntrinsicBinary(in, cls, 1, "cop"), 0);
    EXPECT_EQ(gen->getDataKind(), OP_DATA_IMAGE);
}

// "bcop"/"cop" name the node's definition block, which the project loader
// reads with the "bdef"/"def" reader; the cooked-data names stay the
// engine's "bdata"/"data" (a COP loads no image from a project).
TEST_F(COP_NodeTest, CopEntriesCarryTheDefinitionBlock)
{
    TestGen *gen = add<TestGen>("testgen", "gen1");
    EXPECT_STREQ(gen->getIntrinsicEntryName(1), "bcop");
    EXPECT_STREQ(gen->getIntrinsicEntryName(0), "cop");
    EXPECT_STREQ(gen->getDataEntryName(1), "bdata");
    EXPECT_STREQ(gen->getDataEntryName(0), "data");

    std::istringstream text("position 3 4\ncomment \"seen\"\nend\n");
    gen->loadEntry(text, 0, "cop", -1, "gen1.cop");
    EXPECT_FLOAT_EQ(gen->getX(), 3.0f);
    EXPECT_STREQ(gen->getComment().buffer(), "seen");
    EXPECT_LT(gen->getErrorManager().getSeverity(), UT_SEVERITY_WARNING);

    // A "bcop" entry goes to the packet reader, which refuses a COP packet
    // (none are defined) and warns of it.
    TestGen *other = add<TestGen>("testgen", "gen2");
    const short cls = UTgetClassPacketID("COP_Node");
    const char packet[12] = {0, 0, 0, 12, char((cls >> 8) & 0xff),
                             char(cls & 0xff), 0, 1, 'a', 'b', 'c', 'd'};
    std::istringstream binary(std::string(packet, sizeof packet));
    other->loadEntry(binary, 1, "bcop", sizeof packet, "gen2.bcop");
    EXPECT_EQ(other->getErrorManager().getSeverity(), UT_SEVERITY_WARNING);
}

} // namespace
