// The mosaic operator: the tile order of the three menus, contact sheets
// against ImageMagick's montage, margins scaled with the request, the
// frames each output frame shows, and the grid positions, margins and
// pictures that show nothing.
#include "tests/cop/CopLayoutFixture.h"

#include "cop/COP_Mosaic.h"

namespace {

using coptest::LayoutFixture;
using coptest::TestGen;

class COP_MosaicTest : public LayoutFixture {
protected:
    COP_Mosaic *mosaic(const std::string &name)
    {
        return dynamic_cast<COP_Mosaic *>(node(name));
    }
    // Compares the mosaic's image with montage of the generator's frames,
    // each cooked at w x h, in montage's reading order.
    void expectMontage(IMG_Raster *out, const std::vector<int> &frames,
                       int w, int h, int tx, int ty, int mx, int my)
    {
        ASSERT_NE(out, nullptr);
        const std::string outPath = dump(out, "mosaic");
        std::string args = "montage " + outPath + " " + std::to_string(tx) +
                           " " + std::to_string(ty) + " " +
                           std::to_string(mx) + " " + std::to_string(my);
        for (int f : frames) {
            IMG_Raster *in = cook("gen1", f, w, h);
            ASSERT_NE(in, nullptr);
            args += " " + dump(in, "frame" + std::to_string(f));
        }
        std::string report;
        EXPECT_EQ(reference(args, &report), 0) << report;
    }
};

TEST_F(COP_MosaicTest, Layout)
{
    coptest::expectCopLayout("mosaic", {5},
                 {{"tiles", PRM_WORD_INT, 2, "1,1", ""},
                  {"margin", PRM_WORD_INT, 2, "0,0", ""},
                  {"leftright", PRM_WORD_MENU, 1, "0", "lr;rl"},
                  {"topbot", PRM_WORD_MENU, 1, "0", "tb;bt"},
                  {"major", PRM_WORD_MENU, 1, "0", "ro;co"}});
}

TEST_F(COP_MosaicTest, TileOrderFollowsTheMenus)
{
    // Offsets by grid position: the bottom row first, each row from the
    // left.
    struct Case {
        const char *what;
        int tx, ty, rl, bt, co;
        std::vector<int> order;
    };
    const Case cases[] = {
        {"3 x 2 reading order", 3, 2, 0, 0, 0, {3, 4, 5, 0, 1, 2}},
        {"3 x 2 column major", 3, 2, 0, 0, 1, {1, 3, 5, 0, 2, 4}},
        {"2 x 2 column major", 2, 2, 0, 0, 1, {1, 3, 0, 2}},
        {"2 x 3 column major", 2, 3, 0, 0, 1, {2, 5, 1, 4, 0, 3}},
        {"right to left", 3, 2, 1, 0, 0, {5, 4, 3, 2, 1, 0}},
        {"bottom to top", 3, 2, 0, 1, 0, {0, 1, 2, 3, 4, 5}},
        {"one tile", 1, 1, 1, 1, 1, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(COP_Mosaic::buildTileOrder(c.tx, c.ty, c.rl, c.bt, c.co),
                  c.order);
    }
    // The node's table follows its menus: a margin leaves it, the sort
    // order rebuilds it.
    gen("gen1", 8, 8);
    run("opadd mosaic m\nopwire gen1 -0 m\nopparm m tiles 3 2");
    EXPECT_EQ(mosaic("m")->getTileOrder(), cases[0].order);
    run("opparm m margin 1 1");
    EXPECT_EQ(mosaic("m")->getTileOrder(), cases[0].order);
    run("opparm m major co");
    EXPECT_EQ(mosaic("m")->getTileOrder(), cases[1].order);
}

TEST_F(COP_MosaicTest, ContactSheetsAgainstMontage)
{
    gen("gen1", 320, 240, 1, 100);
    run("opadd mosaic m\nopwire gen1 -0 m\nopparm m tiles 2 2");
    EXPECT_EQ(resolution("m"), std::make_pair(640, 480));
    {
        SCOPED_TRACE("frames 1 to 4");
        expectMontage(cook("m", 1, 640, 480), {1, 2, 3, 4}, 320, 240, 2, 2,
                      0, 0);
    }
    {
        SCOPED_TRACE("the next output frame shows the next four");
        expectMontage(cook("m", 2, 640, 480), {5, 6, 7, 8}, 320, 240, 2, 2,
                      0, 0);
    }
    {
        SCOPED_TRACE("column major");
        run("opparm m major co");
        expectMontage(cook("m", 1, 640, 480), {1, 3, 2, 4}, 320, 240, 2, 2,
                      0, 0);
    }
    {
        SCOPED_TRACE("margins, transparent black around each picture");
        run("opparm m major ro margin 10 10");
        EXPECT_EQ(resolution("m"), std::make_pair(680, 520));
        expectMontage(cook("m", 1, 680, 520), {1, 2, 3, 4}, 320, 240, 2, 2,
                      10, 10);
    }
    {
        SCOPED_TRACE("three by one, right to left");
        run("opparm m margin 0 0 tiles 3 1 leftright rl");
        expectMontage(cook("m", 1, 960, 240), {3, 2, 1}, 320, 240, 3, 1, 0,
                      0);
    }
}

TEST_F(COP_MosaicTest, FramesAndScaledMargins)
{
    TestGen *g = gen("gen1", 320, 240, 1, 100);
    run("opadd mosaic m\nopwire gen1 -0 m\nopparm m tiles 2 2 margin 10 10");
    COP_Mosaic *m = mosaic("m");
    // Each output frame starts a group of four input frames; the range is
    // the input's, so frame 26 reaches past it and frame 150 is clamped.
    struct Case {
        float frame;
        float first;
    };
    const Case cases[] = {{1, 1}, {2, 5}, {26, 101}, {150, 397}, {0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(m->mapFrame(c.frame), c.first);
    }
    // Half the natural size: margins of 5 around pictures of 160 x 120.
    g->requests.clear();
    IMG_Raster *out = cook("m", 1, 340, 260);
    ASSERT_NE(out, nullptr) << errors("m");
    ASSERT_EQ(g->requests.size(), 4u);
    for (const auto &r : g->requests) {
        EXPECT_EQ(r.w, 160);
        EXPECT_EQ(r.h, 120);
    }
    EXPECT_EQ(out->getPixel(4, 4)->a, 0);
    EXPECT_EQ(out->getPixel(5, 5)->a, 255);
    EXPECT_EQ(out->getPixel(5, 5)->b, 3); // bottom-left: frame 3
    // A margin of 1 at a third of the size stays 1 pixel.
    run("opparm m margin 1 1");
    g->requests.clear();
    ASSERT_NE(cook("m", 1, 214, 160), nullptr);
    ASSERT_FALSE(g->requests.empty());
    EXPECT_EQ(g->requests[0].w, 107 - 2);
}

TEST_F(COP_MosaicTest, PositionsAndPicturesThatShowNothing)
{
    TestGen *g = gen("gen1", 30, 30, 1, 10);
    run("opadd mosaic m\nopwire gen1 -0 m\nopparm m tiles 1 3");
    // 100 rows in 3 tile rows of 33 leave a fourth row of one pixel: a
    // grid position past the table's three, left transparent black.
    IMG_Raster *out = cook("m", 1, 30, 100);
    ASSERT_NE(out, nullptr) << errors("m");
    EXPECT_EQ(g->requests.size(), 3u);
    for (int x = 0; x < 30; x++) {
        SCOPED_TRACE(x);
        EXPECT_EQ(*(const uint32_t *)out->getPixel(short(x), 99), 0u);
        EXPECT_EQ(out->getPixel(short(x), 98)->a, 255);
    }

    // Margins (scaled to the request, at least 1) of half a tile or more
    // leave no picture: nothing is asked of the input and the image is
    // transparent black.
    struct Case {
        const char *margin;
        int w, h;
    };
    const Case cases[] = {{"1 0", 2, 30}, {"0 1", 30, 2}, {"50 50", 2, 2}};
    run("opparm m tiles 1 1");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.margin);
        run(std::string("opparm m margin ") + c.margin);
        g->requests.clear();
        IMG_Raster *blank = cook("m", 1, c.w, c.h);
        ASSERT_NE(blank, nullptr) << errors("m");
        EXPECT_TRUE(g->requests.empty());
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++)
                ASSERT_EQ(*(const uint32_t *)blank->getPixel(short(x), short(y)),
                          0u);
    }

    // A destination the caller gives keeps its own pixels in the margins
    // (of 1 at this size): the mosaic draws only the pictures.
    run("opparm m margin 2 2");
    IMG_Raster dest(20, 20, 0);
    std::memset(dest.getPixels(), 0xff, 20 * 20 * 4);
    OP_Context c = request(1, 20, 20);
    c.data = &dest;
    ASSERT_TRUE(node("m")->cook(c));
    EXPECT_EQ(*(const uint32_t *)dest.getPixel(0, 0), 0xffffffffu);
    EXPECT_EQ(*(const uint32_t *)dest.getPixel(19, 19), 0xffffffffu);
    EXPECT_EQ(*(const uint32_t *)dest.getPixel(0, 10), 0xffffffffu);
    EXPECT_EQ(dest.getPixel(1, 1)->a, 255);
    EXPECT_EQ(dest.getPixel(1, 1)->g, 0);

    // A tile table past the budget is refused with a clear error.
    run("opparm m tiles 30000 30000");
    EXPECT_EQ(cook("m", 1, 30, 30), nullptr);
    EXPECT_NE(errors("m").find("Insufficient memory"), std::string::npos)
        << errors("m");
}

TEST_F(COP_MosaicTest, BandsCookOnlyTheirTileRowsAndFailuresNameTheInput)
{
    TestGen *g = gen("gen1", 320, 240, 1, 100);
    run("opadd mosaic m\nopwire gen1 -0 m\nopparm m tiles 2 2 margin 10 10");
    // Rows 100 to 199 of the 680 x 520 sheet (tiles of 340 x 260) lie in
    // the bottom tile row alone: only its two pictures are asked for,
    // whole and without a band, at the frames of the bottom row (the
    // bottom-left tile shows frame 3, the bottom-right frame 4).
    IMG_Raster *band = cook("m", 1, 680, 100, 100, 320);
    ASSERT_NE(band, nullptr) << errors("m");
    ASSERT_EQ(g->requests.size(), 2u);
    const int frames[] = {3, 4};
    for (size_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g->requests[i].frame, frames[i]);
        EXPECT_EQ(g->requests[i].w, 320);
        EXPECT_EQ(g->requests[i].h, 240);
        EXPECT_EQ(g->requests[i].below, 0);
        EXPECT_EQ(g->requests[i].above, 0);
    }
    IMG_Raster bandCopy(*band);
    IMG_Raster *full = cook("m", 1, 680, 520);
    ASSERT_NE(full, nullptr) << errors("m");
    EXPECT_TRUE(sameRows(full, &bandCopy, 100));

    // An input that cannot cook its tile fails the mosaic, naming it.
    node("gen1")->clearImageCaches(0);
    node("m")->clearImageCaches(0);
    g->fail = true;
    EXPECT_EQ(cook("m", 2, 680, 520), nullptr);
    EXPECT_NE(errors("m").find("Cook error in input: gen1"), std::string::npos)
        << errors("m");
}

} // namespace
