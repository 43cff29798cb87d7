// The two-input base: input frames and shifts, resolution with "No scale",
// placement of A on B, bands of A, and a missing optional B.
#include "tests/cop/CopTestFixture.h"

namespace {

using coptest::CopFixture;
using coptest::TestBinary;
using coptest::TestGen;

class COP_BinaryTest : public CopFixture {
protected:
    void SetUp() override
    {
        CopFixture::SetUp();
        a = add<TestGen>("testgen", "a");
        b = add<TestGen>("testgen", "b");
        node = add<TestBinary>("testbinary", "bin");
        ASSERT_TRUE(a && b && node);
        a->setFrameRange(1, 10);
        b->setFrameRange(1, 10);
        node->setInput(0, a);
        node->setInput(1, b);
    }
    int shiftl() { return node->evalInt("shiftl", 0, 0.0f); }
    int shiftr() { return node->evalInt("shiftr", 0, 0.0f); }

    TestGen *a = nullptr;
    TestGen *b = nullptr;
    TestBinary *node = nullptr;
};

// The messages a node's last cook recorded.
std::string errorText(OP_Node *n)
{
    UT_String text;
    n->getErrorManager().getErrorMessages(text);
    return text.buffer() ? text.buffer() : "";
}

TEST_F(COP_BinaryTest, LeftShiftDelaysA)
{
    node->setFloat("shiftl", 3, 0, 0.0f);
    EXPECT_EQ(node->mapFrame(5, 0), 2);
    EXPECT_EQ(node->mapFrame(5, 1), 5);
    OP_Context ctx = request(5, 64, 48);
    ASSERT_NE(cookImage(node, ctx), nullptr);
    ASSERT_FALSE(a->requests.empty());
    ASSERT_FALSE(b->requests.empty());
    EXPECT_EQ(a->requests.back().frame, 2);
    EXPECT_EQ(b->requests.back().frame, 5);
    ASSERT_EQ(node->composites.size(), 1u);
    // Different shifts make the node time-dependent.
    EXPECT_TRUE(node->flags().timeDependent);
}

TEST_F(COP_BinaryTest, ShiftsStayConsistent)
{
    struct Step {
        const char *parm;
        float value;
        int left, right;
    };
    const Step steps[] = {
        {"shiftl", 2, 2, 0},  {"shiftr", 4, 0, 4}, {"shiftr", -1, 0, 0},
        {"shiftl", -1, 0, 0}, {"shiftl", 20, 9, 0}, {"shiftr", 30, 0, 9},
        // Values beyond int (from expressions) bound like any other.
        {"shiftl", 1.4e14f, 9, 0}, {"shiftr", -3e38f, 9, 0},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(::testing::Message() << s.parm << " " << s.value);
        node->setFloat(s.parm, s.value, 0, 0.0f);
        EXPECT_EQ(shiftl(), s.left);
        EXPECT_EQ(shiftr(), s.right);
    }
}

TEST_F(COP_BinaryTest, ConnectingLinesBUpWithTheOutput)
{
    a->setFrameRange(1, 5);
    b->setFrameRange(11, 30);
    node->setInput(1, nullptr);
    node->setInput(1, b);
    EXPECT_EQ(shiftr(), 4); // min(10, frames of A - 1)
    EXPECT_EQ(shiftl(), 0);
}

TEST_F(COP_BinaryTest, NoScaleKeepsAAtItsOwnPixelSize)
{
    a->width = 320;
    a->height = 240;
    b->width = 640;
    b->height = 480;
    node->setInt("noscale", 1, 0, 0.0f);
    OP_Context res = request(1, 0, 0);
    node->getResolution(res);
    EXPECT_EQ(res.xres, 640);
    EXPECT_EQ(res.yres, 480);
    EXPECT_FLOAT_EQ(node->evalVariableValue(COP_VAR_PW), 0.5f);
    EXPECT_FLOAT_EQ(node->evalVariableValue(COP_VAR_PH), 0.5f);
    OP_Context ctx = request(1, 640, 480);
    ASSERT_NE(cookImage(node, ctx), nullptr);
    ASSERT_FALSE(a->requests.empty());
    EXPECT_EQ(a->requests.back().w, 320);
    EXPECT_EQ(a->requests.back().h, 240);
    ASSERT_EQ(node->composites.size(), 1u);
    EXPECT_EQ(node->composites[0].bw, 640);
    EXPECT_EQ(node->composites[0].aw, 320);
    // Without it the larger input decides and PW is 1.
    node->setInt("noscale", 0, 0, 0.0f);
    EXPECT_FLOAT_EQ(node->evalVariableValue(COP_VAR_PW), 1.0f);
}

TEST_F(COP_BinaryTest, OffsetPlacesAOnB)
{
    node->setFloat("off", 0.5f, 0, 0.0f);
    node->setFloat("off", 0.5f, 1, 0.0f);
    OP_Context ctx = request(1, 640, 486);
    ASSERT_NE(cookImage(node, ctx), nullptr);
    ASSERT_EQ(node->composites.size(), 1u);
    EXPECT_EQ(node->composites[0].x, 320);
    EXPECT_EQ(node->composites[0].y, 243);
    EXPECT_EQ(node->composites[0].ah, 486);
}

TEST_F(COP_BinaryTest, BandsAskOnlyTheRowsOfAThatTheyShow)
{
    node->setFloat("off", 0.5f, 1, 0.0f); // A starts at row 50 of 100
    // Rows 0..19: A lies entirely above, so it is not cooked.
    OP_Context low = request(1, 16, 20);
    COPsetBand(low, 0, 80);
    ASSERT_NE(cookImage(node, low), nullptr);
    EXPECT_TRUE(a->requests.empty());
    ASSERT_EQ(node->composites.size(), 1u);
    EXPECT_EQ(node->composites[0].bh, 20); // B with a blank composited
    EXPECT_EQ(node->composites[0].ah, 20);

    // Rows 40..59: A's rows 0..9 are pasted at row 10; they reach the
    // band's top with rows above it, so no margin is added.
    OP_Context mid = request(1, 16, 20);
    COPsetBand(mid, 40, 40);
    ASSERT_NE(cookImage(node, mid), nullptr);
    ASSERT_EQ(a->requests.size(), 1u);
    EXPECT_EQ(a->requests[0].below, 0);
    EXPECT_EQ(a->requests[0].h, 10);
    EXPECT_EQ(a->requests[0].above, 90);
    ASSERT_EQ(node->composites.size(), 2u);
    EXPECT_EQ(node->composites[1].y, 10);
    EXPECT_EQ(node->composites[1].ah, 10);

    // Rows 80..99, the top band: A's rows 30..49 are pasted at row 0, with
    // two rows of margin above them.
    OP_Context high = request(1, 16, 20);
    COPsetBand(high, 80, 0);
    ASSERT_NE(cookImage(node, high), nullptr);
    ASSERT_EQ(a->requests.size(), 2u);
    EXPECT_EQ(a->requests[1].below, 30);
    EXPECT_EQ(a->requests[1].h, 22);
    EXPECT_EQ(a->requests[1].above, 48);
    EXPECT_EQ(node->composites[2].y, 0);
}

TEST_F(COP_BinaryTest, BandOfAFollowsItsRule)
{
    // Rows of a 100-row output, A placed at a fraction of its height;
    // expected values from tests/cop/binary_band_ref.py. A height of 0
    // means A is not cooked for the band.
    struct Case {
        float off;
        int below, height;
        int y, aHeight, aBelow, aAbove;
    };
    const Case cases[] = {
        {0.0f, 0, 20, 0, 20, 0, 80},
        {0.0f, 10, 30, 0, 30, 10, 60},
        {0.0f, 40, 20, 0, 20, 40, 40},
        {0.0f, 49, 2, 0, 2, 49, 49},
        {0.0f, 50, 10, 0, 10, 50, 40},
        {0.0f, 80, 20, 0, 20, 80, 0},
        {0.0f, 95, 5, 0, 5, 95, 0},
        {0.0f, 98, 2, 0, 2, 98, 0},
        {0.25f, 0, 20, 0, 0, -1, -1},
        {0.25f, 10, 30, 15, 15, 0, 85},
        {0.25f, 40, 20, 0, 20, 15, 65},
        {0.25f, 49, 2, 0, 2, 24, 74},
        {0.25f, 50, 10, 0, 10, 25, 65},
        {0.25f, 80, 20, 0, 22, 55, 23},
        {0.25f, 95, 5, 0, 7, 70, 23},
        {0.25f, 98, 2, 0, 4, 73, 23},
        {0.5f, 0, 20, 0, 0, -1, -1},
        {0.5f, 10, 30, 0, 0, -1, -1},
        {0.5f, 40, 20, 10, 10, 0, 90},
        {0.5f, 49, 2, 1, 1, 0, 99},
        {0.5f, 50, 10, 0, 10, 0, 90},
        {0.5f, 80, 20, 0, 22, 30, 48},
        {0.5f, 95, 5, 0, 7, 45, 48},
        {0.5f, 98, 2, 0, 4, 48, 48},
        {0.93f, 0, 20, 0, 0, -1, -1},
        {0.93f, 10, 30, 0, 0, -1, -1},
        {0.93f, 40, 20, 0, 0, -1, -1},
        {0.93f, 49, 2, 0, 0, -1, -1},
        {0.93f, 50, 10, 0, 0, -1, -1},
        {0.93f, 80, 20, 13, 9, 0, 91},
        {0.93f, 95, 5, 0, 7, 2, 91},
        {0.93f, 98, 2, 0, 4, 5, 91},
    };
    auto check = [this](const Case &c, int F) {
        SCOPED_TRACE(::testing::Message() << "offset " << c.off << ", rows "
                                          << c.below << ".."
                                          << c.below + c.height - 1);
        node->setFloat("off", c.off, 1, 0.0f);
        a->requests.clear();
        node->composites.clear();
        // Neither answers from an earlier case's cached rows.
        a->clearImageCaches(0);
        node->clearImageCaches(0);
        OP_Context ctx = request(1, 16, c.height);
        COPsetBand(ctx, c.below, F - c.below - c.height);
        ASSERT_NE(cookImage(node, ctx), nullptr);
        ASSERT_EQ(node->composites.size(), 1u);
        if (c.aHeight == 0) {
            EXPECT_TRUE(a->requests.empty());
            return;
        }
        ASSERT_EQ(a->requests.size(), 1u);
        EXPECT_EQ(a->requests[0].below, c.aBelow);
        EXPECT_EQ(a->requests[0].h, c.aHeight);
        EXPECT_EQ(a->requests[0].above, c.aAbove);
        EXPECT_EQ(node->composites[0].y, c.y);
        EXPECT_EQ(node->composites[0].ah, c.aHeight);
    };
    for (const Case &c : cases)
        check(c, 100);

    // With "No scale" a 320 x 240 A on a 640 x 480 B is asked for rows of
    // its own half-height picture.
    const Case noScale[] = {
        {0.0f, 0, 80, 0, 80, 0, 160},
        {0.0f, 100, 80, 0, 80, 100, 60},
        {0.0f, 200, 80, 0, 40, 200, 0},
        {0.0f, 400, 80, 0, 0, -1, -1},
        {0.5f, 0, 80, 0, 0, -1, -1},
        {0.5f, 100, 80, 0, 0, -1, -1},
        {0.5f, 200, 80, 40, 40, 0, 200},
        {0.5f, 400, 80, 0, 80, 160, 0},
    };
    a->width = 320;
    a->height = 240;
    b->width = 640;
    b->height = 480;
    node->setInt("noscale", 1, 0, 0.0f);
    for (const Case &c : noScale) {
        SCOPED_TRACE("no scale");
        check(c, 480);
    }
}

TEST_F(COP_BinaryTest, OptionalBMissingCompositesOnBlack)
{
    TestBinary *opt = add<TestBinary>("testbinaryopt", "opt");
    opt->setInput(0, a);
    OP_Context ctx = request(1, 32, 16);
    IMG_Raster *img = cookImage(opt, ctx);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->getXres(), 32);
    EXPECT_EQ(img->getPixel(3, 3)->a, 0);
    ASSERT_EQ(opt->composites.size(), 1u);
    // Without A the cook reports the missing input.
    opt->setInput(0, nullptr);
    OP_Context again = request(2, 32, 16);
    EXPECT_FALSE(opt->cook(again));
}

// A type that needs both inputs names the one that is missing. B is
// wired to a node that does not exist: a B merely disconnected is the last
// slot, dropped, and the engine's count of inputs refuses the cook first.
TEST_F(COP_BinaryTest, MissingInputsAreNamed)
{
    struct Case {
        int disconnect;
        const char *message;
    } cases[] = {
        {0, "Cook error in input: Missing input 1"},
        {1, "Cook error in input: Missing input 2"},
    };
    int frame = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        node->setInput(0, a);
        node->setInput(1, b);
        if (c.disconnect == 0)
            node->setInput(0, nullptr);
        else
            node->setInputPath(1, "nosuchnode");
        ASSERT_EQ(node->nInputs(), 2);
        OP_Context ctx = request(frame++, 16, 8);
        EXPECT_FALSE(node->cook(ctx));
        const std::string text = errorText(node);
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_TRUE(node->composites.empty());
    }
}

TEST_F(COP_BinaryTest, GeometricNodesMapFullImagesAndBands)
{
    auto *geo = add<coptest::TestGeometric>("testgeometric", "geo");
    geo->setInput(0, a);
    OP_Context full = request(1, 8, 30);
    IMG_Raster *img = cookImage(geo, full);
    ASSERT_NE(img, nullptr);
    for (int y = 0; y < 30; y++)
        EXPECT_EQ(img->getPixel(2, (short)y)->r, 29 - y);
    OP_Context band = request(2, 8, 10);
    COPsetBand(band, 5, 15);
    img = cookImage(geo, band);
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(img->getYres(), 10);
    for (int y = 0; y < 10; y++)
        EXPECT_EQ(img->getPixel(2, (short)y)->r, 29 - (y + 5));
    // A failed input is reported with its name.
    a->fail = true;
    a->touch();
    OP_Context later = request(3, 8, 30);
    EXPECT_FALSE(geo->cook(later));
}

TEST_F(COP_BinaryTest, GeometricNodesReportAFailedInputByRequest)
{
    // A full image names the input; a band, which needs the input's full
    // image before anything else, reports the node's path.
    auto *geo = add<coptest::TestGeometric>("testgeometric", "geo");
    geo->setInput(0, a);
    a->fail = true;
    struct Case {
        int below, above;
        std::string message;
    };
    const Case cases[] = {
        {0, 0, "Cook error in input: a"},
        {5, 15, std::string("Insufficient memory: ") + geo->getFullPathText()},
    };
    int frame = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        OP_Context ctx = request(frame++, 8, 10);
        COPsetBand(ctx, c.below, c.above);
        EXPECT_FALSE(geo->cook(ctx));
        const std::string text = errorText(geo);
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_EQ(geo->findCachedData(ctx), nullptr);
    }
}

} // namespace

namespace {

// Two-input nodes stacked on each other's B (as a synth may stack over
// upon over): asking the top for its size nests no call per node, with
// "No scale" off (the largest input) and on (B's size).
TEST_F(COP_BinaryTest, DeepStacksAlongBAnswerWithAFlatStack)
{
    const int N = 20000;
    for (int noscale : {0, 1}) {
        SCOPED_TRACE(noscale);
        b->width = 6;
        b->height = 5;
        a->width = 2;
        a->height = 2;
        COP_Node *below = b;
        std::vector<TestBinary *> stack;
        for (int i = 0; i < N; i++) {
            auto *n = add<TestBinary>("testbinary", nullptr);
            ASSERT_NE(n, nullptr);
            n->setInt("noscale", noscale, 0, 0.0f);
            n->setInput(0, a);
            n->setInput(1, below);
            stack.push_back(n);
            below = n;
        }
        EXPECT_EQ(coptest::flatResolution(stack.back(), b),
                  std::make_pair(6, 5));
        for (auto it = stack.rbegin(); it != stack.rend(); ++it)
            comp->destroyNode(*it);
    }
}

} // namespace

// The frame each input is read at, over the node's whole range and past
// it, with either shift and with inputs that start apart. Rows from
// tests/cop/binary_frames_ref.py (a transcription of the frame rule):
// A's range [aStart, aEnd] is the node's, B starts at bStart.
TEST_F(COP_BinaryTest, InputFramesFollowTheShiftsOverTheRange)
{
    struct Case {
        int aStart, aEnd, bStart, shiftl, shiftr;
        float frame;
        int wantA, wantB;
    };
    const Case cases[] = {
        {1, 10, 1, 0, 0, 0.0f, 1, 1},     {1, 10, 1, 0, 0, 5.7f, 5, 5},
        {1, 10, 1, 0, 0, 30.0f, 10, 10},  {1, 10, 1, 3, 0, 1.0f, -2, 1},
        {1, 10, 1, 3, 0, 9.0f, 6, 9},     {1, 10, 1, 3, 0, 30.0f, 7, 10},
        {1, 10, 1, 0, 4, 1.0f, 1, -3},    {1, 10, 1, 0, 4, 5.7f, 5, 1},
        {1, 10, 1, 0, 4, 30.0f, 10, 6},   {5, 14, 21, 0, 2, 0.0f, 5, 19},
        {5, 14, 21, 0, 2, 9.0f, 9, 23},   {5, 14, 21, 0, 2, 30.0f, 14, 28},
        {5, 14, 21, 6, 0, 5.7f, -1, 21},  {5, 14, 21, 6, 0, 9.0f, 3, 25},
        {5, 14, 21, 6, 0, 30.0f, 8, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.aStart << ".." << c.aEnd << " B " << c.bStart
                                          << " shifts " << c.shiftl << "/" << c.shiftr
                                          << " frame " << c.frame);
        a->setFrameRange(c.aStart, c.aEnd);
        b->setFrameRange(c.bStart, c.bStart + 29);
        // Written straight to the parameters: the shifts' own limits are
        // not under test here.
        node->setFloat("shiftl", 0, 0, 0.0f);
        node->setFloat("shiftr", 0, 0, 0.0f);
        node->setFloat(c.shiftl ? "shiftl" : "shiftr", float(c.shiftl ? c.shiftl : c.shiftr), 0,
                       0.0f);
        ASSERT_EQ(shiftl(), c.shiftl);
        ASSERT_EQ(shiftr(), c.shiftr);
        EXPECT_EQ(node->mapFrame(c.frame, 0), float(c.wantA));
        EXPECT_EQ(node->mapFrame(c.frame, 1), float(c.wantB));
    }
}

// When B starts first, connecting the inputs delays B's reading by the
// left shift: A from frame 21 over a B of 5 frames from frame 1 gives
// shiftl = min(21 - 1, 5 - 1) = 4 and leaves shiftr at 0.
TEST_F(COP_BinaryTest, ConnectingAnEarlierBShiftsALeft)
{
    a->setFrameRange(21, 40);
    b->setFrameRange(1, 5);
    node->setInput(1, nullptr);
    node->setInput(1, b);
    EXPECT_EQ(shiftl(), 4);
    EXPECT_EQ(shiftr(), 0);
}
