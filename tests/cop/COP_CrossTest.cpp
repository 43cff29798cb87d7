// Cross: the dissolve of B into A against a transcription of the 24-bit
// fixed-point rule (8-bit channels exactly; 16-bit ones within one of
// B (1 - c) + A c), its factor held to 0..1, and 16-bit channels at their
// largest values.
#include "tests/cop/CopEdgeFixture.h"

#include <cmath>

#include "cop/COP_Cross.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"

namespace copcrosstest {

using copedgetest::EdgeFixture;
using copedgetest::pixelsOf;
using copedgetest::Px;

// Every test cooks a 4 x 4 cross node over two generated images, A on input 0 and B on input 1. A
// factor of 1 shows A and 0 shows B.
class COP_CrossTest : public EdgeFixture {
protected:
    // Values are written on the 8-bit scale and widened by full / 255, which is exactly 257 at 16
    // bits, so both depths hold the same picture. Red runs 0 to 255 and alpha 50 to 245 over the
    // 16 pixels, all within range. The largest product, 255 * 65535, still fits an int.
    static std::vector<Px> aPixels(int full)
    {
        std::vector<Px> p;
        for (int i = 0; i < 16; i++)
            p.push_back({(i * 17) * full / 255, full, (255 - i * 9) * full / 255,
                         (i * 13 + 50) * full / 255});
        return p;
    }
    // Red is full here while green is full in A, so the dissolve meets the largest channel value
    // from either side.
    static std::vector<Px> bPixels(int full)
    {
        std::vector<Px> p;
        for (int i = 0; i < 16; i++)
            p.push_back({full, (i * 15) * full / 255, 7 * full / 255,
                         (255 - i * 4) * full / 255});
        return p;
    }
    // Node names are fixed, so a test that calls this again must first remove a, b and cross1.
    void make(int deep)
    {
        const int full = deep ? 65535 : 255;
        source("a", 4, 4, aPixels(full), deep);
        source("b", 4, 4, bPixels(full), deep);
        run("opadd cross cross1");
        run("opwire a -0 cross1");
        run("opwire b -1 cross1");
        cross = node("cross1");
        ASSERT_NE(cross, nullptr);
    }
    COP_Node *cross = nullptr;
};

TEST_F(COP_CrossTest, LayoutFollowsTheTable)
{
    OP_OperatorType *type = COPgetOperatorTable()->getOperatorType("cross");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 2);
    PRM_Template *t = type->getTemplates();
    EXPECT_STREQ(t[0].getToken(), "stdswitcher");
    EXPECT_EQ(t[0].getDefault(0)->getFloat(), 1.0f);
    EXPECT_STREQ(t[1].getToken(), "cross");
    EXPECT_EQ(t[1].getType(), PRM_WORD_FLOAT);
    EXPECT_EQ(t[1].getDefault(0)->getFloat(), 0.5f);
    EXPECT_EQ(t[1].getRangePtr(), nullptr);
    EXPECT_STREQ(t[2].getToken(), "shiftl");
}

TEST_F(COP_CrossTest, DissolveMatchesNumpy)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // The node is given cross as written, the reference gets effective, the same factor after
    // clamping: 3 and 40 become 1, -2 becomes 0. Only the fractional 16-bit case has a tolerance
    // of 1; at factors 0 and 1 even 16 bits must match exactly.
    struct Case {
        int deep;
        float cross, effective;
        int tolerance;
    } cases[] = {
        {0, 0, 0, 0},       {0, 1, 1, 0},     {0, 0.25f, 0.25f, 0},
        {0, 0.5f, 0.5f, 0}, {0, 0.3f, 0.3f, 0}, {0, 3, 1, 0},
        {0, -2, 0, 0},
        {1, 0, 0, 0},       {1, 1, 1, 0},     {1, 0.7f, 0.7f, 1},
        {1, 40, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "deep " << c.deep << " cross "
                                          << c.cross);
        make(c.deep);
        run("opparm cross1 cross " + std::to_string(c.cross));
        IMG_Raster *out = cookFull(cross, 4, 4, c.deep);
        ASSERT_NE(out, nullptr) << errorsOf(cross);
        const int full = c.deep ? 65535 : 255;
        std::ostringstream js;
        js << "{\"op\":\"cross\",\"deep\":" << c.deep << ",\"cross\":"
           << c.effective << ",\"a\":" << json(aPixels(full))
           << ",\"b\":" << json(bPixels(full)) << "}";
        std::vector<long long> ref;
        ASSERT_TRUE(python("blend_ref.py", js.str(), ref));
        const std::vector<Px> got = pixelsOf(out);
        // The reference is a flat list of r, g, b, a per pixel; a wrong length stops here, before
        // the loop indexes 4 * i + 3.
        ASSERT_EQ(ref.size(), got.size() * 4);
        for (size_t i = 0; i < got.size(); i++) {
            SCOPED_TRACE(i);
            // With a tolerance of 0 this demands equality. For pixel 0 at factor 0.25, red is 255
            // * 0.75 + 0 * 0.25, about 191.
            EXPECT_NEAR(got[i].r, ref[4 * i], c.tolerance);
            EXPECT_NEAR(got[i].g, ref[4 * i + 1], c.tolerance);
            EXPECT_NEAR(got[i].b, ref[4 * i + 2], c.tolerance);
            EXPECT_NEAR(got[i].a, ref[4 * i + 3], c.tolerance);
        }
        run("oprm cross1");
        run("oprm a");
        run("oprm b");
    }
}

TEST_F(COP_CrossTest, OneIsAInsideTheOverlapAndBlackOutside)
{
    make(0);
    run("opparm cross1 cross 1 off 0.5 0.5");
    IMG_Raster *out = cookFull(cross, 4, 4);
    ASSERT_NE(out, nullptr);
    const std::vector<Px> got = pixelsOf(out);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            SCOPED_TRACE(::testing::Message() << x << "," << y);
            // An offset of 0.5 on a side of 4 is 2 pixels, so output (2,2) shows A's pixel 0 and
            // (3,3) its pixel 5. Elsewhere all four channels are 0, alpha included, and B does not
            // show through.
            const Px expect = x >= 2 && y >= 2
                                  ? aPixels(255)[size_t((y - 2) * 4 + x - 2)]
                                  : Px{0, 0, 0, 0};
            EXPECT_EQ(got[size_t(y * 4 + x)], expect);
        }
    // A factor that is no number dissolves nothing.
    auto *c = dynamic_cast<COP_Cross *>(cross);
    cross->setFloat("cross", std::nanf(""), 0, 0.0f);
    EXPECT_EQ(c->getFade(0.0f), 0.0f);
    // Infinity is clamped like any large factor, unlike NaN, which gives 0.
    cross->setFloat("cross", INFINITY, 0, 0.0f);
    EXPECT_EQ(c->getFade(0.0f), 1.0f);
}

} // namespace copcrosstest
