// What the generators, the file, fetch and sub-network operators share: a
// band of rows cooked alone equals the same rows of the full image (grain
// included), and the guards of sizes, frames and grain levels taken from
// parameters.
#include "tests/cop/CopGenFixture.h"

#include <cmath>
#include <limits>
#include <string>

#include "cop/COP_Generator.h"
#include "cop/COP_ImageFunctions.h"
#include "img/IMG_RasterIO.h"

namespace {

using coptest::CopGenFixture;

class COP_GeneratorTest : public CopGenFixture {
protected:
    // The backquotes make the command language evaluate the expression, and echo prints the value
    // for strtof to read back. Text that does not start with a number, such as empty output, reads
    // as 0.
    float eval(const std::string &expr)
    {
        std::ostringstream out, err;
        director->getCommandManager()->execute(
            ("echo `" + expr + "`").c_str(), 0, &out, &err, 1);
        return std::strtof(out.str().c_str(), nullptr);
    }
    kvtest::ScratchDir dir;
};

TEST_F(COP_GeneratorTest, BandsEqualTheirRowsOfTheFullImage)
{
    python("file_ref.py", "write '" + dir.file("band.tif") + "' 9 12 5");
    OP_Network *mgr = director->getManager(OP_MANAGER_COMP);
    // The fetch case reads its image from this second network, so the source has to exist before
    // the cases run.
    ASSERT_NE(mgr->createNode("comp", "img2"), nullptr);
    run("opcf /comp/img2\nopadd color src\nopparm src size 9 12 "
        "noiselevel 0.3 noisetype noisev length 5");
    struct Case {
        std::string name, setup;
    };
    const Case cases[] = {
        {"color", "opadd color n\nopparm n size 9 12 noiselevel 0.2 "
                  "noisealpha 1 color 0.3 0.6 0.9 0.8"},
        {"color 16-bit", "opadd color n\nopparm n size 9 12 noiselevel 0.2 "
                         "rasterdepth 1"},
        {"ramp", "opadd ramp n\nopparm n size 9 12 noiselevel 0.05"},
        {"ramp horizontal", "opadd ramp n\nopparm n size 9 12 "
                            "ramptype horizontal"},
        {"radial", "opadd radial n\nopparm n size 9 12 translate 0.1 0.2 "
                   "repeat 3"},
        {"concentric", "opadd radial n\nopparm n size 9 12 "
                       "ramptype concentric radius 0.4 noiselevel 0.1"},
        {"file", "opadd file n\nopparm n source '" + dir.file("band.tif") +
                     "'"},
        {"fetch", "opadd fetch n\nopparm n compname img2 copname src"},
        {"subnet", "opadd subnet n\nopcf n\nopadd radial r\n"
                   "opparm r size 9 12 ramptype concentric noiselevel 0.1"},
    };
    struct Band {
        int below, height;
    };
    // Rows before the band and its height: 2 + 5 leaves 5 of the 12 rows after it, {0, 3} starts
    // at the first row, {7, 5} ends at the last one and {11, 1} is the last row alone.
    const Band bands[] = {{2, 5}, {0, 3}, {7, 5}, {11, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        run(c.setup);
        COP_Node *n = node("n");
        ASSERT_NE(n, nullptr);
        // The depth comes from the node, so the 16-bit case is requested and compared at 16 bits.
        const int deep = n->getRasterDepth();
        OP_Context full = request(1, 9, 12, deep);
        IMG_Raster *whole = cookImage(n, full);
        ASSERT_NE(whole, nullptr) << errors("n");
        const size_t row = size_t(9) * whole->getBytesPerPixel();
        // The pixels are copied out, so the comparison does not rely on what the raster holds once
        // the bands have been cooked from the same node.
        const std::vector<unsigned char> all(
            static_cast<unsigned char *>(whole->getPixels()),
            static_cast<unsigned char *>(whole->getPixels()) + row * 12);
        for (const Band &b : bands) {
            SCOPED_TRACE(b.below);
            OP_Context part =
                band(1, 9, b.height, b.below, 12 - b.below - b.height, deep);
            IMG_Raster *img = cookImage(n, part);
            ASSERT_NE(img, nullptr) << errors("n");
            // Height and depth are checked first because the comparison below reads row x height
            // bytes from the band, past the end of a smaller image.
            ASSERT_EQ(img->getYres(), b.height);
            ASSERT_EQ(img->getDepth(), deep);
            const unsigned char *p =
                static_cast<unsigned char *>(img->getPixels());
            // Byte equality, without tolerance: band {7, 5} must match rows 7 to 11 of the full
            // image. Grain that depended on the row within the request would fail here.
            EXPECT_TRUE(std::equal(p, p + row * size_t(b.height),
                                   all.begin() + long(row * b.below)));
        }
        // The sub-network setup moves into n, so the current network is set back before n is
        // removed. Removing it frees the name for the next case.
        run("opcf /comp/img1\noprm n");
    }
}

TEST_F(COP_GeneratorTest, ParameterValuesAreGuarded)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Size {
        float v;
        short want;
    };
    // NaN, negative and infinite sizes count as 0, a finite size too large is held at the limit of
    // a short, and fractions are cut off, not rounded.
    for (const Size &s : {Size{nan, 0}, Size{-5, 0}, Size{inf, 0},
                          Size{1e9f, 32767}, Size{99.9f, 99}}) {
        SCOPED_TRACE(s.v);
        EXPECT_EQ(COPsizeFromParm(s.v), s.want);
    }
    EXPECT_EQ(COPframeFromParm(nan), 1);
    // Unlike a size, an infinite frame is held at the end of the range. The lower end is
    // -2147483647, one above the smallest int, so it can be negated without overflow.
    EXPECT_EQ(COPframeFromParm(-inf), -2147483647);
    EXPECT_EQ(COPframeFromParm(3e10f), 2147483647);
    // A start at the largest int plus a length of 5 would overflow, so the end is held there; a
    // NaN length leaves the end at the start frame.
    EXPECT_EQ(COPendFrame(2147483647, 5), 2147483647);
    EXPECT_EQ(COPendFrame(4, nan), 4);
    EXPECT_EQ(COPgrainAmplitude(nan, 0), 0);
    EXPECT_EQ(COPgrainAmplitude(inf, 1), 0);
    EXPECT_EQ(COPgrainAmplitude(1e30f, 1), 2147483647);
    EXPECT_EQ(COPgrainAmplitude(-1, 0), 0);
    // Not finite parameters cook to an image, with the limits above.
    run("opadd color c\nopparm c size 1e12 -3 startframe 1e30 length -1e30 "
        "noiselevel 1e30 color 1e30 -1e30 0 1");
    // The width 1e12 is held at 32767, while -3 becomes 0, which leaves the height to the default
    // of 486.
    EXPECT_EQ(resolution("c"), std::make_pair(32767, 486));
    EXPECT_NE(cook("c", 1, 4, 4), nullptr) << errors("c");
    // 1e38 still fits a float, whose limit is about 3.4e38, but the product of two such values
    // does not. The cook must return an image all the same.
    run("opadd radial r\nopparm r size 4 4 translate 1e38 -1e38 phase 1e38 "
        "repeat 1e38");
    EXPECT_NE(cook("r", 1, 4, 4), nullptr) << errors("r");
}

TEST_F(COP_GeneratorTest, LookupFunctionsReadTheseOperators)
{
    // A grey colour: luminance equals red.
    run("opadd color grey\nopparm grey size 4 4 color 0.4 0.4 0.4 1");
    const float red = eval("pic(\"/comp/img1/grey\", 0.5, 0.5, D_CR)");
    // 0.4 x 255 is exactly 102, so rounding to 8 bits does not shift the expected value.
    EXPECT_NEAR(red, 102 / 255.0f, 1e-5f);
    EXPECT_NEAR(eval("pic(\"/comp/img1/grey\", 0.5, 0.5, D_CLUM)"), red,
                1e-5f);
    // Resolutions: an empty sub-network has none of its own (486 high), a
    // ramp its size, a fetch without names 100 x 100.
    run("opadd subnet sub\nopadd ramp r\nopparm r size 30 20\nopadd fetch f");
    EXPECT_EQ(eval("res(\"/comp/img1/sub\", D_YRES)"), 486.0f);
    EXPECT_EQ(eval("res(\"/comp/img1/r\", D_XRES)"), 30.0f);
    EXPECT_EQ(eval("res(\"/comp/img1/f\", D_YRES)"), 100.0f);
    // A failing fetch and a path that is no COP answer 0.
    EXPECT_EQ(eval("pic(\"/comp/img1/f\", 0.5, 0.5, D_CA)"), 0.0f);
    // The geometry node is created so that the path finds a real node of another kind, not a
    // missing one.
    ASSERT_NE(objects->createNode("geo", "geo1"), nullptr);
    EXPECT_EQ(eval("pic(\"/obj/geo1\", 0.5, 0.5, D_CA)"), 0.0f);
    // Variable grain makes the looked-up COP time-dependent; constant
    // grain does not.
    run("opadd color n\nopparm n size 4 4 noiselevel 0.5 length 20");
    // The value is dropped; the lookup is made because the flag read next describes the latest pic
    // call.
    eval("pic(\"/comp/img1/n\", 0.5, 0.5, D_CR)");
    EXPECT_EQ(COPlastPicTimeDependent(), 0);
    run("opparm n noisetype noisev");
    eval("pic(\"/comp/img1/n\", 0.5, 0.5, D_CR)");
    EXPECT_EQ(COPlastPicTimeDependent(), 1);
    // "op:" names with a frame give that frame of the colour.
    char framed[] = "op:/comp/img1/n[12]";
    IMG_Raster *image = IMGfindSourceRaster(framed);
    ASSERT_NE(image, nullptr);
    const std::vector<int> twelve = pixels8(image);
    EXPECT_EQ(twelve, pixels8(cook("n", 12, 4, 4)));
    // Both frames lie within the length of 20 and the grain changes with the frame, so a lookup
    // that ignored the bracketed number could not pass both comparisons.
    EXPECT_NE(twelve, pixels8(cook("n", 11, 4, 4)));
}

} // namespace
