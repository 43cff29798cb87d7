// Blur in networks built by commands: its layout with the generated filter
// menus, the fast blur with its amount and channel mask, a preview at half
// width blurring with 0.5 ^ sqrt 2, and the separable filters by name
// (a name that begins like one selects it; the vertical filter "fast"
// means the horizontal one; widths halve in a preview).
#include "tests/cop/CopFilterFixture.h"

#include <cmath>

#include "cop/COP_Blur.h"
#include "math/UT_FilterKernel.h"

namespace {

using namespace copfilter;

// Adds nothing to the fixture; it only names the group of tests that cook. The layout tests use
// plain TEST and so need a group name of their own, since GoogleTest does not let TEST and TEST_F
// share one.
class COP_BlurTest : public FilterFixture {};

// Builds an image of the frame's size and depth and copies the values in. The caller owns the
// result; both helpers below hold it in a unique_ptr.
IMG_Raster *rasterOf(const Frame &f)
{
    IMG_Raster *r = new IMG_Raster((short)f.w, (short)f.h, f.deep);
    for (int y = 0; y < f.h; y++)
        for (int x = 0; x < f.w; x++)
            for (int c = 0; c < 4; c++) {
                // Rows follow one another without gaps: in a 9 wide frame, x 2 and y 1 give pixel
                // 11.
                const size_t i = size_t(y) * f.w + x;
                // Channel c is counted on from the pixel's r, so the frame's channel order must be
                // the order of the pixel's members. The casts keep the low 16 or 8 bits, so a
                // frame that is not deep has to hold values up to 255.
                if (f.deep)
                    (&r->getRaster16()[i].r)[c] = (unsigned short)f.at(x, y, c);
                else
                    (&r->getRaster()[i].r)[c] = (unsigned char)f.at(x, y, c);
            }
    return r;
}

// The image library's fast blur of a frame with an amount and mask.
Frame fastBlur(const Frame &f, float amount, int mask)
{
    std::unique_ptr<IMG_Raster> r(rasterOf(f));
    // Bits 1, 2, 4 and 8 switch red, green, blue and alpha, so mask 5 blurs red and blue. The mask
    // has to be set before the filter runs.
    r->setChannelMask(mask & 1, mask & 2, mask & 4, mask & 8);
    r->applyFilter(IMG_FILTER_BLUR, amount, 0, 0, 0, 0);
    return frameOf(r.get());
}

// Gives the expected image for the named filters, with a type and a width for each direction. The
// resampling works in place on a copy, so the frame passed in stays as it was.
Frame separable(const Frame &f, int xt, float xw, int yt, float yw)
{
    std::unique_ptr<IMG_Raster> r(rasterOf(f));
    r->resampleInPlace(xt, xw, yt, yw);
    return frameOf(r.get());
}

TEST(COP_BlurLayout, MatchesTheTable)
{
    const char *filters = "box;gauss;bartlett;sinc;catrom;hanning;blackman";
    expectLayout("blur", {{"xfilter", PRM_WORD_STRING, 1, "fast",
          (std::string("fast;_separator_;") + filters).c_str()},
         {"yfilter", PRM_WORD_STRING, 1, "fast",
          (std::string("fast;_separator_;") + filters).c_str()},
         {"blur", PRM_WORD_FLOAT, 1, "0.5", nullptr},
         {"mask", 0x801, 1, "15", nullptr},
         {"size", PRM_WORD_XYZ, 2, "0 0", nullptr}});
}

TEST(COP_BlurLayout, LabelsFoldersAndMenuTexts)
{
    // The texts a user sees, as the operator's table gives them: the
    // type's label and input counts, the two folders, each parameter's
    // label, and both generated menus (tokens beside their labels; the
    // vertical menu's first item reads "Same as horizontal").
    kvtest::wireModules();
    OP_OperatorType *op = COPgetOperatorTable()->getOperatorType("blur");
    ASSERT_NE(op, nullptr);
    EXPECT_STREQ(op->getLabel().buffer(), "Blur");
    EXPECT_EQ(op->getMinInputs(), 1);
    EXPECT_EQ(op->getMaxInputs(), 1);
    EXPECT_EQ(op->getFlags(), 0u);
    // Entry 0 holds the folders, each default pairing a name with a number. The first folder's 5
    // equals the number of parameters checked below, which start at entry 1.
    const PRM_Template *t = op->getTemplates();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t[0].getDefault(0)->getString(), "Blur");
    EXPECT_EQ(t[0].getDefault(0)->getFloat(), 5.0f);
    EXPECT_STREQ(t[0].getDefault(1)->getString(), "Frame");
    EXPECT_EQ(t[0].getDefault(1)->getFloat(), 3.0f);
    const char *labels[] = {"Horizontal Filter", "Vertical Filter", "Blur", "Channel mask",
                            "Filter Size (X/Y)"};
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(labels[i]);
        EXPECT_STREQ(t[i + 1].getLabel(), labels[i]);
    }
    // The leading semicolon leaves an empty label between the first item and Box, which is where
    // the separator stands in the menu.
    const char *named = ";Box;Gaussian;Bartlett;Sinc;Catmull-Rom;Hanning;Blackman";
    struct Menu {
        int at;
        std::string labels;
    } menus[] = {{1, std::string("Fast Blur;") + named}, {2, std::string("Same as horizontal;") + named}};
    for (const Menu &m : menus) {
        SCOPED_TRACE(t[m.at].getToken());
        ASSERT_NE(t[m.at].getChoiceListPtr(), nullptr);
        PRM_Name *items = nullptr;
        t[m.at].getChoiceListPtr()->getChoiceNames(items);
        std::string got;
        // The list ends at the first item without a token. A missing label counts as empty text,
        // so the separator still adds its semicolon.
        for (int n = 0; items && items[n].getToken(); n++)
            got += std::string(n ? ";" : "") + (items[n].getLabel() ? items[n].getLabel() : "");
        EXPECT_EQ(got, m.labels);
    }
}

TEST_F(COP_BlurTest, TheFastBlurTakesItsAmountAndMask)
{
    const Frame in = randomFrame(9, 7, 3);
    source("src", {in});
    filter("blur", "bl", "src");
    struct Case {
        const char *what, *parms;
        float amount;
        int mask;
    };
    // The cases share one node and nothing is reset between them, so their order matters: "mask 8"
    // still expects 0.5 because no earlier case has set the amount.
    const Case cases[] = {
        {"defaults: 0.5 on every channel", "", 0.5f, 15},
        {"alpha alone", "mask 8", 0.5f, 8},
        {"amount 0.9, red and blue", "blur 0.9 mask 5", 0.9f, 5},
        {"amount 0 leaves the image", "blur 0 mask 15", 0.0f, 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (*c.parms)
            run(std::string("opparm bl ") + c.parms);
        const Frame out = cookFrame("bl", 1, 9, 7);
        ASSERT_EQ(out.v.size(), in.v.size()) << errorsOf("bl");
        EXPECT_EQ(out.v, fastBlur(in, c.amount, c.mask).v);
        for (size_t i = 0; i < in.v.size(); i++) {
            // Values lie four to a pixel, so i % 4 is the channel. With mask 8, values 0, 1 and 2
            // must equal the input and only value 3 may differ.
            if (!(c.mask & (1 << (i % 4)))) {
                ASSERT_EQ(out.v[i], in.v[i]) << i;
            }
        }
        // Compares with the input itself, so this case does not depend on the library's blur
        // alone.
        if (c.amount == 0.0f) {
            EXPECT_EQ(out.v, in.v);
        }
    }
}

TEST_F(COP_BlurTest, APreviewAtHalfWidthBlursLess)
{
    // 0.5 to the power 1.4142 is about 0.3752. At full width the amount must come back exactly,
    // and 0 must stay 0.
    EXPECT_NEAR(COP_Blur::previewAmount(0.5f, 320, 640), 0.3752, 1e-4);
    EXPECT_EQ(COP_Blur::previewAmount(0.5f, 640, 640), 0.5f);
    EXPECT_EQ(COP_Blur::previewAmount(0.0f, 320, 640), 0.0f);

    const Frame in = randomFrame(10, 6, 4);
    source("src", {in});
    filter("blur", "bl", "src");
    const Frame half = cookFrame("bl", 1, 5, 6);
    // The expected input keeps every second column and all six rows: x 4 reads column 8 of the
    // ten. It is blurred after this reduction, not before.
    Frame small{5, 6, 0, std::vector<unsigned>(5 * 6 * 4)};
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 5; x++)
            for (int c = 0; c < 4; c++)
                small.at(x, y, c) = in.at(2 * x, y, c);
    EXPECT_EQ(half.v, fastBlur(small, float(std::pow(0.5, std::sqrt(2.0))), 15).v);
}

TEST_F(COP_BlurTest, SeparableFiltersByName)
{
    const Frame in = randomFrame(12, 8, 6);
    source("src", {in});
    filter("blur", "bl", "src");
    struct Case {
        const char *what, *x, *y;
        float sx, sy;
        int xt, yt;
    };
    // Each case sets both filters and both widths, so none depends on the one before. Where the
    // vertical filter is "fast", the expected vertical type repeats the horizontal one.
    const Case cases[] = {
        {"gauss both ways", "gauss", "fast", 5, 5, UT_FILTER_GAUSS, UT_FILTER_GAUSS},
        {"a name beginning with g", "gaussian", "fast", 3, 2, UT_FILTER_GAUSS,
         UT_FILTER_GAUSS},
        {"box across, catrom down", "box", "catrom", 4, 2, UT_FILTER_BOX, UT_FILTER_CATROM},
        {"an unknown name is a box", "nosuch", "hanning", 2, 3, UT_FILTER_BOX,
         UT_FILTER_HANNING},
        {"width 0", "blackman", "fast", 0, 0, UT_FILTER_BLACKMAN, UT_FILTER_BLACKMAN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream parms;
        parms << "xfilter " << c.x << " yfilter " << c.y << " size " << c.sx << " " << c.sy;
        run("opparm bl " + parms.str());
        const Frame out = cookFrame("bl", 1, 12, 8);
        ASSERT_EQ(out.v.size(), in.v.size()) << errorsOf("bl");
        EXPECT_EQ(out.v, separable(in, c.xt, c.sx, c.yt, c.sy).v);
    }
    // At half width the widths halve: 5 becomes 2.5.
    run("opparm bl xfilter gauss yfilter fast size 5 5");
    // Only the columns are thinned, from 12 to 6, while all 8 rows stay. The vertical width is
    // still expected to halve to 2.5 along with the horizontal one.
    Frame small{6, 8, 0, std::vector<unsigned>(6 * 8 * 4)};
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 6; x++)
            for (int c = 0; c < 4; c++)
                small.at(x, y, c) = in.at(2 * x, y, c);
    EXPECT_EQ(cookFrame("bl", 1, 6, 8).v,
              separable(small, UT_FILTER_GAUSS, 2.5f, UT_FILTER_GAUSS, 2.5f).v);
}

} // namespace
