// The field operators in networks built by commands: their layouts, even
// and field split against numpy row slicing from the top (rows rebuilt
// cleared or averaged, 8 and 16 bits), field split's frame mapping and
// field order, field merge weaving two frames (red and blue into odd and
// even rows), a band starting on an odd row, and a merge without input.
#include "tests/cop/CopFilterFixture.h"

namespace {

using namespace copfilter;

class COP_FieldTest : public FilterFixture {};

std::string fieldRequest(const Frame &f, int start, int average)
{
    return "\"mode\":\"fields\",\"max\":" + std::to_string(f.deep ? 65535 : 255) +
           ",\"start\":" + std::to_string(start) +
           ",\"average\":" + std::to_string(average) + ",\"image\":" + json(f);
}

TEST(COP_FieldLayout, MatchesTheTables)
{
    const unsigned T = PRM_WORD_TOGGLE, M = PRM_WORD_MENU;
    // The stored default 0.7 of even's toggle reads as off.
    expectLayout("even", {{"average", T, 1, "0.7", nullptr}});
    const char *order = "oddeven;evenodd";
    expectLayout("fsplit", {{"fieldorder", M, 1, "0", order},
                  {"average", T, 1, "0", nullptr}});
    expectLayout("fmerge", {{"fieldorder", M, 1, "0", order}});
}

TEST_F(COP_FieldTest, EvenRebuildsTheOddRowsFromTheTop)
{
    NEED_PYTHON();
    struct Case {
        const char *what;
        int w, h, deep, average;
    };
    const Case cases[] = {
        {"cleared, even height", 4, 6, 0, 0},
        {"cleared, odd height", 3, 7, 0, 0},
        {"averaged, even height: the bottom row copies the one above", 4, 6, 0, 1},
        {"averaged, odd height", 5, 5, 0, 1},
        {"averaged, 16 bits", 3, 4, 1, 1},
        {"one row: nothing to average from", 4, 1, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Frame in = randomFrame(c.w, c.h, 7u + unsigned(c.h), c.deep);
        source("src", {in});
        if (!node("ev"))
            filter("even", "ev", "src");
        run("opparm ev average " + std::to_string(c.average));
        const Frame out = cookFrame("ev", 1, c.w, c.h, c.deep);
        ASSERT_EQ(out.v.size(), in.v.size()) << errorsOf("ev");
        if (c.h == 1) {
            EXPECT_EQ(out.v, in.v);
            continue;
        }
        std::vector<double> want;
        ASSERT_TRUE(reference(fieldRequest(in, 1, c.average), want));
        EXPECT_EQ(worst(out, want), 0.0);
    }
    // A white opaque image: black transparent odd rows when off, white
    // throughout when averaged.
    source("src", {solid(2, 4, 255, 255, 255, 255)});
    run("opparm ev average 0");
    Frame out = cookFrame("ev", 1, 2, 4);
    ASSERT_EQ(out.h, 4);
    for (int y = 0; y < 4; y++)
        EXPECT_EQ(out.at(0, y, 3), y % 2 ? 255u : 0u) << y; // top row is y 3
    run("opparm ev average 1");
    out = cookFrame("ev", 1, 2, 4);
    EXPECT_EQ(out.v, solid(2, 4, 255, 255, 255, 255).v);
}

TEST_F(COP_FieldTest, SplitShowsEachFieldOfAFrameInTurn)
{
    NEED_PYTHON();
    const std::vector<Frame> in = {randomFrame(3, 6, 1), randomFrame(3, 6, 2),
                                   randomFrame(3, 6, 3)};
    source("src", in);
    COP_Node *split = filter("fsplit", "sp", "src");
    ASSERT_NE(split, nullptr);
    struct Case {
        int order, frame;
        int inputFrame, start; // start 0: the even rows from the top rebuilt
    };
    const Case cases[] = {
        // Odd, Even: the odd rows of an input frame, then its even rows.
        {0, 1, 1, 0}, {0, 2, 1, 1}, {0, 3, 2, 0},
        // Even, Odd swaps the two fields.
        {1, 1, 1, 1}, {1, 2, 1, 0}, {1, 3, 2, 1},
    };
    for (int average = 0; average <= 1; average++)
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message() << "order " << c.order << " frame "
                                              << c.frame << " average " << average);
            run("opparm sp fieldorder " + std::to_string(c.order) + " average " +
                std::to_string(average));
            EXPECT_EQ(split->mapFrame(float(c.frame)), float(c.inputFrame));
            const Frame out = cookFrame("sp", c.frame, 3, 6);
            std::vector<double> want;
            ASSERT_TRUE(reference(fieldRequest(in[size_t(c.inputFrame - 1)],
                                               c.start, average),
                                  want));
            EXPECT_EQ(worst(out, want), 0.0);
        }
    // Between frames the field follows the nearest whole frame while the
    // input frame follows the floor: at frame 1.6 with Odd, Even, input
    // frame 1 is shown with its odd rows rebuilt, as at frame 2.
    run("opparm sp fieldorder 0 average 0");
    {
        OP_Context ctx = request(1, 3, 6);
        ctx.setFloatFrame(1.6f);
        IMG_Raster *r = cookImage(split, ctx);
        ASSERT_NE(r, nullptr) << errorsOf("sp");
        std::vector<double> want;
        ASSERT_TRUE(reference(fieldRequest(in[0], 1, 0), want));
        EXPECT_EQ(worst(frameOf(r), want), 0.0);
    }
    // A request far outside the int range of frames (a synth's expression
    // or image name may ask any) saturates its frame; the field's parity is
    // worked in 64 bits, where the frame less the start frame cannot
    // overflow. Only a build with the undefined-behaviour sanitizer sees
    // the overflow (it stops there); every build sees the cook succeed.
    for (float frame : {-3e9f, 3e9f}) {
        SCOPED_TRACE(frame);
        OP_Context ctx = request(1, 3, 6);
        ctx.setFloatFrame(frame);
        IMG_Raster *r = cookImage(split, ctx);
        ASSERT_NE(r, nullptr) << errorsOf("sp");
        EXPECT_EQ(r->getXres(), 3);
        EXPECT_EQ(r->getYres(), 6);
    }
    EXPECT_TRUE(split->flags().timeDependent);
    // The frame range stays the input's.
    EXPECT_EQ(split->getStartFrame(), 1);
    EXPECT_EQ(split->getEndFrame(), 3);
}

TEST_F(COP_FieldTest, MergeWeavesTwoFramesIntoOddAndEvenRows)
{
    NEED_PYTHON();
    const Frame red = solid(2, 4, 255, 0, 0, 255), blue = solid(2, 4, 0, 0, 255, 255);
    source("src", {red, blue, red, blue});
    COP_Node *merge = filter("fmerge", "mg", "src");
    ASSERT_NE(merge, nullptr);
    EXPECT_EQ(merge->mapFrame(1.0f), 1.0f);
    EXPECT_EQ(merge->mapFrame(2.0f), 3.0f);
    for (int order = 0; order <= 1; order++) {
        SCOPED_TRACE(order ? "Even, Odd" : "Odd, Even");
        run("opparm mg fieldorder " + std::to_string(order));
        for (int frame = 1; frame <= 2; frame++) {
            const Frame out = cookFrame("mg", frame, 2, 4);
            ASSERT_EQ(out.h, 4) << errorsOf("mg");
            for (int fromTop = 0; fromTop < 4; fromTop++) {
                const bool oddRow = fromTop % 2 == 1;
                // Odd, Even: odd rows of frame 2f - 1 (red), even rows of
                // the next (blue).
                const bool isRed = order == 0 ? oddRow : !oddRow;
                EXPECT_EQ(out.at(1, 3 - fromTop, 0), isRed ? 255u : 0u) << fromTop;
                EXPECT_EQ(out.at(1, 3 - fromTop, 2), isRed ? 0u : 255u) << fromTop;
            }
        }
    }
    EXPECT_TRUE(merge->flags().timeDependent);

    // Random frames at both depths against numpy: rows 0, 2 ... from the
    // top come from the second frame of the pair.
    for (int deep = 0; deep <= 1; deep++) {
        SCOPED_TRACE(deep ? "16 bits" : "8 bits");
        const Frame a = randomFrame(3, 5, 11, deep), b = randomFrame(3, 5, 12, deep);
        source("src", {a, b});
        run("opparm mg fieldorder 0");
        merge->clearImageCaches(0);
        const Frame out = cookFrame("mg", 1, 3, 5, deep);
        std::vector<double> want;
        ASSERT_TRUE(reference("\"mode\":\"weave\",\"image\":" + json(a) +
                                  ",\"second\":" + json(b),
                              want));
        EXPECT_EQ(worst(out, want), 0.0);
    }
}

TEST_F(COP_FieldTest, BandsStartingOnAnOddRowRebuildTheirTopRow)
{
    // Rows 2..5 of an 8-row image asked as a band with 3 rows above: its
    // top row is row 3 of the full image from the top, an odd row. With
    // average on it lacks its neighbour above inside the band and copies
    // the row below; the other rows are those of the full image.
    const Frame in = randomFrame(3, 8, 5);
    source("src", {in});
    COP_Node *even = filter("even", "ev", "src", "average 1");
    ASSERT_NE(even, nullptr);
    // The band first: once the full image is cached, bands are cut from it.
    const Frame band = cookFrame("ev", 1, 3, 4, 0, 1, 3);
    ASSERT_EQ(band.h, 4) << errorsOf("ev");
    even->clearImageCaches(0);
    const Frame full = cookFrame("ev", 1, 3, 8);
    const Frame rows = rowsOf(full, 1, 4);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++)
            for (int c = 0; c < 4; c++)
                EXPECT_EQ(band.at(x, y, c), rows.at(x, y, c)) << x << " " << y;
    for (int x = 0; x < 3; x++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(band.at(x, 3, c), band.at(x, 2, c)) << x;
}

// Each output row takes its field from the row it is in the full image,
// for bands whose top lies on an odd or an even row and for cooks into a
// destination: with "Odd, Even" at output frame 1 (start 1), rows 1, 3 ...
// of the full image from the top come from input frame 1 and rows 0, 2 ...
// from frame 2. The generator writes its frame into blue and the row of the
// full image (from the bottom) into red, so each pixel says where it came
// from. A request for 16 bits without a destination gets a 16-bit image.
TEST_F(COP_FieldTest, MergeTakesEachRowsFieldFromItsRowInTheFullImage)
{
    run("opadd testgen gen");
    auto *gen = dynamic_cast<coptest::TestGen *>(node("gen"));
    ASSERT_NE(gen, nullptr);
    gen->width = 3;
    gen->height = 8;
    gen->timed = true;
    gen->setFrameRange(1, 10);
    COP_Node *merge = filter("fmerge", "mg", "gen");
    ASSERT_NE(merge, nullptr);
    struct Case {
        const char *what;
        int order, below, above;
        bool destination;
        int deep;
    };
    const Case cases[] = {
        {"whole image", 0, 0, 0, false, 0},
        {"whole image, Even, Odd", 1, 0, 0, false, 0},
        {"band with 3 rows above", 0, 2, 3, false, 0},
        {"band with 3 rows above, Even, Odd", 1, 2, 3, false, 0},
        {"band with 2 rows above", 0, 3, 2, false, 0},
        {"into a destination", 0, 0, 0, true, 0},
        {"band with 1 row above into a destination, Even, Odd", 1, 4, 1, true, 0},
        {"16 bits", 0, 1, 1, false, 1},
    };
    const int fullHeight = 8;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run("opparm mg fieldorder " + std::to_string(c.order));
        // Each case cooks this operator afresh; the input keeps the frames
        // the cases before cached, and answers each band at its own frame.
        merge->clearImageCaches(0);
        const int h = fullHeight - c.below - c.above;
        OP_Context ctx = request(1, 3, h, c.deep);
        COPsetBand(ctx, c.below, c.above);
        IMG_Raster dest(3, h, 0);
        if (c.destination)
            ctx.data = &dest;
        ASSERT_TRUE(merge->cook(ctx)) << errorsOf("mg");
        const IMG_Raster *got =
            c.destination ? &dest : static_cast<IMG_Raster *>(merge->findCachedData(ctx));
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->getDepth(), c.deep);
        const Frame out = frameOf(got);
        ASSERT_EQ(out.h, h);
        const unsigned unit = c.deep ? 257u : 1u;
        for (int y = 0; y < h; y++) {
            const int fromBottom = c.below + y;
            const int fromTop = fullHeight - 1 - fromBottom;
            const bool oddRow = fromTop % 2 == 1;
            const unsigned frame = oddRow == (c.order == 0) ? 1u : 2u;
            EXPECT_EQ(out.at(1, y, 2), frame * unit) << "row " << fromTop << " from the top";
            EXPECT_EQ(out.at(1, y, 0), unsigned(fromBottom) * unit)
                << "row " << fromTop << " from the top";
        }
    }

    // An input whose cook fails: error COP 1 with the input's name, and no
    // image stored.
    gen->fail = true;
    gen->touch();
    merge->clearImageCaches(0);
    OP_Context ctx = request(1, 3, fullHeight);
    EXPECT_FALSE(merge->cook(ctx));
    EXPECT_GE(merge->getErrorManager().findError("COP", COP_ERR_INPUT_COOK), 0);
    EXPECT_NE(errorsOf("mg").find("Cook error in input: gen"), std::string::npos)
        << errorsOf("mg");
    EXPECT_EQ(merge->findCachedData(ctx), nullptr);
}

TEST_F(COP_FieldTest, MergeWithoutInputStoresNothingAndAddsNoErrorOfItsOwn)
{
    run("opadd fmerge mg");
    COP_Node *merge = node("mg");
    ASSERT_NE(merge, nullptr);
    OP_Context ctx = request(1, 4, 4);
    merge->cook(ctx);
    EXPECT_EQ(merge->findCachedData(ctx), nullptr);
    // The engine says the input is missing; the merge adds nothing.
    EXPECT_EQ(errorsOf("mg").find("Cook error"), std::string::npos);
}

} // namespace
