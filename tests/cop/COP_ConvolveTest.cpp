// Convolve in networks built by commands: its layout, a white 3 x 3 kernel
// as a box average and the channel mask against scipy.ndimage.convolve
// with nearest edges, weighted, offset and even-sized kernels against a
// numpy transcription, the kernel size asked of the kernel input for a
// preview (3 x 5 for a 5 x 5 kernel at half width), missing inputs, and
// a failing kernel input (the image stored unfiltered, the failure
// named), and kernels or nodes of no pixels leaving the image as it is.
#include "tests/cop/CopFilterFixture.h"

#include "cop/COP_Convolve.h"

namespace {

using namespace copfilter;

class COP_ConvolveTest : public FilterFixture {};

TEST(COP_ConvolveLayout, MatchesTheTable)
{
    expectLayout("convolve", {{"mask", 0x801, 1, "15", nullptr},
                  {"scale", PRM_WORD_FLOAT, 2, "1 0", nullptr}});
}

TEST_F(COP_ConvolveTest, AWhiteKernelIsABoxAverage)
{
    NEED_PYTHON();
    struct Case {
        const char *what;
        int kw, kh, mask, deep;
    };
    const Case cases[] = {
        {"3 x 3, all channels", 3, 3, 15, 0},
        {"3 x 3, alpha alone", 3, 3, 8, 0},
        {"5 x 3, red and green", 5, 3, 3, 0},
        {"3 x 3 at 16 bits", 3, 3, 15, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Frame in = randomFrame(6, 5, 21, c.deep);
        source("src", {in});
        source("kern", {solid(c.kw, c.kh, 255, 255, 255, 255)});
        if (!node("cv")) {
            filter("convolve", "cv", "src");
            run("opwire kern -1 cv");
        }
        run("opparm cv mask " + std::to_string(c.mask) + " scale 1 0");
        const Frame out = cookFrame("cv", 1, 6, 5, c.deep);
        ASSERT_EQ(out.v.size(), in.v.size()) << errorsOf("cv");
        std::vector<double> want;
        ASSERT_TRUE(reference("\"mode\":\"box\",\"kw\":" + std::to_string(c.kw) +
                                  ",\"kh\":" + std::to_string(c.kh) +
                                  ",\"mask\":" + std::to_string(c.mask) +
                                  ",\"image\":" + json(in),
                              want));
        EXPECT_EQ(worst(out, want), 0.0);
    }
}

TEST_F(COP_ConvolveTest, WeightedKernelsMatchTheNumpyTranscription)
{
    NEED_PYTHON();
    struct Case {
        const char *what;
        int kw, kh;
        float scale, offset;
        int mask, deep;
    };
    // At 16 bits a random kernel's sums pass 32 bits: the general form.
    const Case cases[] = {
        {"3 x 3 random", 3, 3, 1, 0, 15, 0},
        {"even sides widened", 2, 4, 1, 0, 15, 0},
        {"scaled and offset", 3, 3, 0.5f, 0.01f, 15, 0},
        {"negative scale, blue alone", 3, 5, -0.25f, 0.02f, 4, 0},
        {"5 x 5 at 16 bits", 5, 5, 1, 0, 15, 1},
        {"a grey kernel at 16 bits, green and alpha", 3, 3, 1, 0, 10, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Frame in = randomFrame(7, 6, 5, c.deep);
        const Frame kernel = c.mask == 10 ? solid(c.kw, c.kh, 900, 900, 900, 900, 1)
                                          : randomFrame(c.kw, c.kh, 9, c.deep);
        source("src", {in});
        source("kern", {kernel});
        if (!node("cv")) {
            filter("convolve", "cv", "src");
            run("opwire kern -1 cv");
        }
        std::ostringstream parms;
        parms << "mask " << c.mask << " scale " << c.scale << " " << c.offset;
        run("opparm cv " + parms.str());
        const Frame out = cookFrame("cv", 1, 7, 6, c.deep);
        ASSERT_EQ(out.v.size(), in.v.size()) << errorsOf("cv");
        // The kernel input's pixels at 16 bits.
        Frame k16 = kernel;
        if (!c.deep)
            for (unsigned &v : k16.v)
                v *= 257;
        std::ostringstream req;
        req.precision(9);
        req << "\"mode\":\"convolve\",\"max\":" << (c.deep ? 65535 : 255)
            << ",\"scale\":" << c.scale
            << ",\"offset\":" << c.offset << ",\"mask\":" << c.mask
            << ",\"kernel\":" << json(k16) << ",\"image\":" << json(in);
        std::vector<double> want;
        ASSERT_TRUE(reference(req.str(), want));
        EXPECT_EQ(worst(out, want), 0.0);
    }
}

TEST_F(COP_ConvolveTest, APreviewAsksForAKernelOfItsScale)
{
    struct Case {
        int w, full, k, want;
    };
    // Half of 10 with a 5-pixel kernel: 2, raised to 3 and kept odd; a
    // kernel of even size keeps the scaled size; a full request keeps the
    // kernel; sizes of no pixels give none.
    const Case cases[] = {{5, 10, 5, 3}, {10, 10, 5, 5}, {4, 8, 6, 3},
                          {6, 8, 8, 6},  {7, 10, 9, 7},  {1, 100, 2, 2},
                          {0, 10, 5, 0}, {5, 0, 5, 0},   {5, 10, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << " of " << c.full << ", kernel " << c.k);
        EXPECT_EQ(COP_Convolve::kernelSize(c.w, c.full, c.k), c.want);
    }

    // In a network: a 10 x 10 image asked at 5 x 10 asks its 5 x 5 kernel
    // for 3 x 5.
    source("src", {randomFrame(10, 10, 2)});
    TestPixels *kern = source("kern", {solid(5, 5, 255, 255, 255, 255)});
    filter("convolve", "cv", "src");
    run("opwire kern -1 cv");
    const Frame out = cookFrame("cv", 1, 5, 10);
    ASSERT_EQ(out.w, 5) << errorsOf("cv");
    ASSERT_FALSE(kern->requests.empty());
    EXPECT_EQ(kern->requests.back().w, 3);
    EXPECT_EQ(kern->requests.back().h, 5);
}

TEST_F(COP_ConvolveTest, MissingInputsAndEmptyKernels)
{
    source("src", {randomFrame(4, 4, 1)});
    struct Case {
        const char *wiring, *error;
    };
    // With the first input alone the engine refuses the cook before the
    // node's own check (too few inputs); with the second alone the node
    // names the missing first.
    const Case cases[] = {
        {"opwire src -0 cv", "Not enough sources specified"},
        {"opwire src -1 cv", "Cook error in input: Missing input 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wiring);
        run("opadd convolve cv\n" + std::string(c.wiring));
        EXPECT_TRUE(cookFrame("cv", 1, 4, 4).v.empty());
        EXPECT_NE(errorsOf("cv").find(c.error), std::string::npos) << errorsOf("cv");
        run("oprm cv");
    }
    // A kernel input whose cook fails: the cook fails with an error naming
    // it, and the image is stored unfiltered, for the whole image, for a
    // band (cut from the stored full image) and for a cook into a
    // destination.
    {
        const Frame in = randomFrame(4, 6, 2);
        source("src", {in});
        run("opadd testgen bad");
        coptest::TestGen *bad = dynamic_cast<coptest::TestGen *>(node("bad"));
        ASSERT_NE(bad, nullptr);
        bad->width = bad->height = 3;
        bad->fail = true;
        filter("convolve", "cv", "src");
        run("opwire bad -1 cv");
        struct Band {
            const char *what;
            int below, above;
            bool destination;
        };
        const Band bands[] = {{"whole image", 0, 0, false},
                              {"rows 2..3 of 6", 2, 2, false},
                              {"into a destination", 0, 0, true}};
        for (const Band &b : bands) {
            SCOPED_TRACE(b.what);
            node("cv")->clearImageCaches(0);
            const int h = 6 - b.below - b.above;
            OP_Context ctx = request(1, 4, h);
            COPsetBand(ctx, b.below, b.above);
            IMG_Raster dest(4, 6, 0);
            if (b.destination)
                ctx.data = &dest;
            EXPECT_FALSE(node("cv")->cook(ctx));
            EXPECT_GE(node("cv")->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
            EXPECT_NE(errorsOf("cv").find("Cook error in input: bad"), std::string::npos)
                << errorsOf("cv");
            const IMG_Raster *got =
                b.destination ? &dest
                              : static_cast<IMG_Raster *>(node("cv")->findCachedData(ctx));
            ASSERT_NE(got, nullptr);
            const Frame out = frameOf(got);
            const std::vector<unsigned> rows(in.v.begin() + b.below * 4 * 4,
                                             in.v.begin() + (b.below + h) * 4 * 4);
            EXPECT_EQ(out.v, rows);
        }
        run("oprm cv\noprm bad");
    }
    // A kernel input with no pixels leaves the image as it is.
    const Frame in = randomFrame(4, 4, 1);
    source("src", {in});
    source("empty", {});
    filter("convolve", "cv", "src");
    run("opwire empty -1 cv");
    EXPECT_EQ(cookFrame("cv", 1, 4, 4).v, in.v) << errorsOf("cv");
}

} // namespace
