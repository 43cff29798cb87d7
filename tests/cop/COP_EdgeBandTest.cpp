// Every operator of the edge, matte, blend and stamp family: a band (rows
// y0..y1 cooked alone) equals the same rows of the full image.
#include "tests/cop/CopEdgeFixture.h"

namespace copedgebandtest {

using copedgetest::EdgeFixture;
using copedgetest::pixelsOf;
using copedgetest::Px;

// Cooks one operator at a time on generated inputs, first whole and then in bands, and compares
// the two pixel by pixel. The whole image's pixels are copied out once per case and serve as the
// reference for each band. A band is a request of smaller height that also states how many rows
// lie below and above it, so a filter reading neighbouring rows must not treat the band's edge as
// the image's edge.
class COP_EdgeBandTest : public EdgeFixture {
protected:
    // 8 x 12 pixels whose alpha runs from transparent to opaque, with a
    // few fully transparent holes, and colours that differ everywhere.
    static std::vector<Px> pattern(int seed)
    {
        std::vector<Px> p;
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 8; x++) {
                const int a = (x * 37 + y * 23 + seed * 11) % 256;
                const bool hole = (x + 2 * y + seed) % 7 == 0;
                // Colours are scaled by a, so they never exceed it, but a hole zeroes only the
                // alpha and keeps its colour: seed 1 at x 0, y 3 has a = 80 and gives {0, 18, 0,
                // 0}.
                p.push_back({(x * 29 + seed) % 256 * a / 255,
                             (y * 19 + seed * 3) % 256 * a / 255,
                             (x * y + seed) % 256 * a / 255, hole ? 0 : a});
            }
        return p;
    }
};

TEST_F(COP_EdgeBandTest, ABandEqualsTheRowsOfTheFullImage)
{
    struct Case {
        const char *type;
        int inputs;
        const char *parms;
    } cases[] = {
        {"softEdge", 1, "width 3 function '$DIST' shape 2 mask 15"},
        {"glowedge", 3, "width 4 thresh 0.6 lookup matte soften 1"},
        {"glowedge", 3, "width 3 type val alpha genglow fullglow 1"},
        {"insideover", 3, "matte_channel Luminance fill_fg_alpha 1"},
        {"emboss", 2, "scale 0.3 light 1 -1 2"},
        {"cross", 2, "cross 0.35"},
        {"stamp", 3, "weight 0.7 apply srcrgb"},
    };
    // The bottom rows, a middle part with neighbours on both sides, the top rows, and the last row
    // alone.
    struct Band {
        int below, height;
    } bands[] = {{0, 4}, {3, 5}, {8, 4}, {11, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " " << c.parms);
        for (int i = 0; i < c.inputs; i++) {
            const std::string name = "in" + std::to_string(i);
            source(name.c_str(), 8, 12, pattern(i * 5 + 1));
        }
        run(std::string("opadd ") + c.type + " n1");
        for (int i = 0; i < c.inputs; i++)
            run("opwire in" + std::to_string(i) + " -" + std::to_string(i) +
                " n1");
        run(std::string("opparm n1 ") + c.parms);
        COP_Node *n = node("n1");
        ASSERT_NE(n, nullptr);
        IMG_Raster *full = cookFull(n, 8, 12);
        ASSERT_NE(full, nullptr) << errorsOf(n);
        const std::vector<Px> whole = pixelsOf(full);
        // Something changed: the case is not a pass-through.
        EXPECT_NE(whole, pattern(1));
        for (const Band &b : bands) {
            SCOPED_TRACE(::testing::Message() << "rows " << b.below << ".."
                                              << b.below + b.height - 1);
            // Dropped before each band so that it is cooked anew, not answered from an earlier
            // cook's images.
            n->clearImageCaches(0);
            OP_Context band = request(1, 8, b.height);
            // The last argument counts the rows above: for {3, 5} it is 12 - 3 - 5 = 4.
            COPsetBand(band, b.below, 12 - b.below - b.height);
            IMG_Raster *part = cookImage(n, band);
            ASSERT_NE(part, nullptr) << errorsOf(n);
            ASSERT_EQ(part->getYres(), b.height);
            const std::vector<Px> got = pixelsOf(part);
            for (int y = 0; y < b.height; y++)
                for (int x = 0; x < 8; x++) {
                    SCOPED_TRACE(::testing::Message() << x << "," << y);
                    // Row 0 of the band {3, 5} is row 3 of the whole, so its first pixel is
                    // compared with index 24.
                    EXPECT_EQ(got[size_t(y * 8 + x)],
                              whole[size_t((y + b.below) * 8 + x)]);
                }
        }
        // The next case adds nodes under these same names.
        run("oprm n1");
        for (int i = 0; i < c.inputs; i++)
            run("oprm in" + std::to_string(i));
    }
}

} // namespace copedgebandtest
