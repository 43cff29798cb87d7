// Emboss: B lit by the slopes of a bump map A, against a numpy
// transcription of the lighting; its layout, and B's alpha kept.
#include "tests/cop/CopEdgeFixture.h"

#include <cmath>

#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"

namespace copembosstest {

using copedgetest::EdgeFixture;
using copedgetest::pixelsOf;
using copedgetest::Px;

// Lights a 10 x 1 row of colours B by a row of slopes of the same length and checks the result
// against a Python script or a sum worked out in the test. The slope table and B's pixels are
// paired by index, and the same tables feed both the operator and the script, so the two sides
// cannot drift apart. Most of the checks cook a real node that make() wires up; the 16-bit one
// composites rasters directly and fills the light record by hand. The layout test needs no node,
// just the operator table.
class COP_EmbossTest : public EdgeFixture {
protected:
    // A bump-map pixel: the horizontal slope in its first two bytes, the
    // vertical one in the next two (signed 16-bit, low byte first).
    static Px slopes(int gx, int gy)
    {
        // The mask gives the two's complement form of a negative slope: -1000 becomes 0xFC18,
        // stored as 24 then 252, and -32768 becomes 0 then 128.
        const unsigned x = unsigned(gx) & 0xFFFF, y = unsigned(gy) & 0xFFFF;
        return {int(x & 255), int(x >> 8), int(y & 255), int(y >> 8)};
    }
    // Must equal the number of rows in slopeTable(), since it is also the width of both rasters
    // and the length of bPixels().
    static const int N = 10;
    // The last slope lights (200, 100, 50) with the default settings to a
    // red of 203 by the slope factor -1/32768 and the division by the
    // normal's length, 202 by -3.051757e-5 and a product with its inverse.
    static std::vector<std::pair<int, int>> slopeTable()
    {
        return {{0, 0},      {1000, 0},    {-1000, 0},
                {0, 3000},   {0, -3000},   {20000, -20000},
                {-32768, 0}, {32767, 32767}, {500, 700},
                {-23149, 1000}};
    }
    static std::vector<Px> bPixels()
    {
        std::vector<Px> p;
        // Alpha runs from 0 to 240 while the colours stay independent of it, so the first pixel is
        // fully transparent yet coloured and shows whether alpha leaks into the lighting.
        for (int i = 0; i < N - 1; i++)
            p.push_back({20 + 25 * i, 200 - 20 * i, 128, 30 * i});
        // Has to stay last: it is the colour that the final slope of slopeTable() is chosen for.
        p.push_back({200, 100, 50, 77});
        return p;
    }
    // Builds the sources and the emboss node under fixed names, so a test calling it more than
    // once must remove all three nodes in between. The ASSERT ends just this function, not the
    // test that called it.
    void make()
    {
        std::vector<Px> a;
        for (auto s : slopeTable())
            a.push_back(slopes(s.first, s.second));
        source("bump", N, 1, a);
        source("b", N, 1, bPixels());
        run("opadd emboss em1");
        // The order matters: input 0 supplies the slopes and input 1 the colours that are lit.
        run("opwire bump -0 em1");
        run("opwire b -1 em1");
        em = node("em1");
        ASSERT_NE(em, nullptr);
    }
    COP_Node *em = nullptr;
};

TEST_F(COP_EmbossTest, LayoutFollowsTheTable)
{
    // The rows below are matched to the templates by position, so adding or moving a parameter
    // shifts the indices used here and in the range checks after the loop.
    OP_OperatorType *type = COPgetOperatorTable()->getOperatorType("emboss");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 2);
    EXPECT_EQ(type->getMaxInputs(), 2);
    struct Case {
        const char *token;
        unsigned type;
        int size;
        float def;
    } cases[] = {
        {"stdswitcher", PRM_WORD_SWITCHER, 4, 6},
        {"scale", PRM_WORD_FLOAT, 1, 0.5f},
        {"light", PRM_WORD_DIRECTION, 3, 1},
        {"ambient", PRM_WORD_FLOAT, 1, 0.03f},
        {"diffuse", PRM_WORD_FLOAT, 1, 1.7f},
        {"specular", PRM_WORD_FLOAT, 1, 0.8f},
        {"shiny", PRM_WORD_FLOAT, 1, 15},
        {"shiftl", 0, 0, 0},
    };
    PRM_Template *t = type->getTemplates();
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.token);
        EXPECT_STREQ(t[i].getToken(), c.token);
        // A row with type 0 has its token checked and nothing else.
        if (!c.type)
            continue;
        EXPECT_EQ(t[i].getType(), c.type);
        EXPECT_EQ(t[i].getVectorSize(), c.size);
        EXPECT_FLOAT_EQ(t[i].getDefault(0)->getFloat(), c.def);
    }
    // The loop compares just the first component of a vector, so the light's third one is checked
    // here.
    EXPECT_FLOAT_EQ(t[2].getDefault(2)->getFloat(), 1.0f);
    // Diffuse 0 (held) to 3, shiny 0 (held) to 30.
    EXPECT_TRUE(t[4].getRangePtr()->isMinRestricted());
    EXPECT_EQ(t[4].getRangePtr()->getMaxValue(), 3.0f);
    EXPECT_TRUE(t[6].getRangePtr()->isMinRestricted());
    EXPECT_EQ(t[6].getRangePtr()->getMaxValue(), 30.0f);
}

TEST_F(COP_EmbossTest, LightingMatchesNumpy)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // Each setting is written twice, as text for the node and as numbers for the script, and the
    // two must agree. An empty text leaves the node at its defaults, which the first row's numbers
    // repeat.
    struct Case {
        const char *name, *parms;
        float scale, light[3], ambient, diffuse, specular, shiny;
    } cases[] = {
        {"defaults", "", 0.5f, {1, 1, 1}, 0.03f, 1.7f, 0.8f, 15},
        {"light from the left, strong highlight",
         "scale 1 light -1 0 0.5 ambient 0.2 diffuse 1 specular 1 shiny 3",
         1, {-1, 0, 0.5f}, 0.2f, 1, 1, 3},
        {"straight down, no specular",
         "scale 0.1 light 0 0 1 ambient 0 diffuse 2 specular 0 shiny 1",
         0.1f, {0, 0, 1}, 0, 2, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        make();
        if (*c.parms)
            run(std::string("opparm em1 ") + c.parms);
        IMG_Raster *out = cookFull(em, N, 1);
        ASSERT_NE(out, nullptr) << errorsOf(em);
        std::ostringstream js;
        js << "{\"op\":\"emboss\",\"scale\":" << c.scale << ",\"light\":["
           << c.light[0] << "," << c.light[1] << "," << c.light[2]
           << "],\"ambient\":" << c.ambient << ",\"diffuse\":" << c.diffuse
           << ",\"specular\":" << c.specular << ",\"shiny\":" << c.shiny
           << ",\"slopes\":[";
        const auto table = slopeTable();
        for (size_t i = 0; i < table.size(); i++)
            js << (i ? "," : "") << "[" << table[i].first << ","
               << table[i].second << "]";
        js << "],\"b\":" << json(bPixels()) << "}";
        std::vector<long long> ref;
        ASSERT_TRUE(python("blend_ref.py", js.str(), ref));
        const std::vector<Px> got = pixelsOf(out);
        // The script answers with a flat list of four integers per pixel, so pixel i starts at 4 *
        // i.
        ASSERT_EQ(ref.size(), got.size() * 4);
        for (size_t i = 0; i < got.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i], (Px{int(ref[4 * i]), int(ref[4 * i + 1]),
                                  int(ref[4 * i + 2]), int(ref[4 * i + 3])}));
            // B's alpha is kept.
            EXPECT_EQ(got[i].a, bPixels()[i].a);
        }
        run("oprm em1");
        run("oprm bump");
        run("oprm b");
    }
}

// A 16-bit B lit by an 8-bit bump map: each channel becomes
// min(65535, ((channel x light + 128) >> 8) + (highlight | highlight << 8)),
// against the same numpy transcription.
TEST_F(COP_EmbossTest, DeepDestinationMatchesNumpy)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    const auto table = slopeTable();
    IMG_Raster bump(short(N), 1, 0), b(short(N), 1, 1);
    std::vector<Px> deep;
    for (int i = 0; i < N; i++) {
        const Px s = slopes(table[size_t(i)].first, table[size_t(i)].second);
        *bump.getPixel(short(i), 0) = UT_RGBA{(unsigned char)s.r, (unsigned char)s.g,
                                              (unsigned char)s.b, (unsigned char)s.a};
        const Px p = bPixels()[size_t(i)];
        // The factor 257 spreads a byte over 16 bits (200 becomes 51400), and the added 3 and 100
        // make the low byte differ from the high one, so a result computed from 8-bit values would
        // show. The largest red, 220 * 257 + 3 = 56543, still fits.
        deep.push_back({p.r * 257 + 3, p.g * 257, p.b * 257 + 100, p.a * 257});
        *b.getPixel16(short(i), 0) = UT_RGBA16{(unsigned short)deep.back().r,
                                               (unsigned short)deep.back().g,
                                               (unsigned short)deep.back().b,
                                               (unsigned short)deep.back().a};
    }
    // The light record as the operator fills it: a strong highlight so that
    // the highlight term shows in the high byte.
    IMG_CompositeParams params;
    // The first three entries are the light's direction; entries 6 to 9 are ambient, diffuse,
    // specular and shiny. The last is the scale times 50, here 35, while the script below is given
    // the plain 0.7. A change to one side needs the same change in the other.
    const float rec[11] = {-1, 0.5f, 0.5f, 0, 0, 0, 0.1f, 1.2f, 1.0f, 3.0f, 0.7f * 50.0f};
    for (int i = 0; i < 11; i++)
        params.light[i] = rec[i];
    b.setCompositeOp(IMG_COMP_EMBOSS);
    // B is the destination and is overwritten in place, which is why its original values are kept
    // in deep for the script and the alpha check.
    b.composite(&bump, 0, 0, params);
    std::ostringstream js;
    js << "{\"op\":\"emboss\",\"deep\":1,\"scale\":0.7,\"light\":[-1,0.5,0.5],"
       << "\"ambient\":0.1,\"diffuse\":1.2,\"specular\":1,\"shiny\":3,\"slopes\":[";
    for (size_t i = 0; i < table.size(); i++)
        js << (i ? "," : "") << "[" << table[i].first << "," << table[i].second << "]";
    js << "],\"b\":" << json(deep) << "}";
    std::vector<long long> ref;
    ASSERT_TRUE(python("blend_ref.py", js.str(), ref));
    ASSERT_EQ(ref.size(), size_t(4 * N));
    for (int i = 0; i < N; i++) {
        SCOPED_TRACE(i);
        const UT_RGBA16 &got = *b.getPixel16(short(i), 0);
        EXPECT_EQ(got.r, ref[size_t(4 * i)]);
        EXPECT_EQ(got.g, ref[size_t(4 * i + 1)]);
        EXPECT_EQ(got.b, ref[size_t(4 * i + 2)]);
        EXPECT_EQ(got.a, deep[size_t(i)].a);
    }
}

TEST_F(COP_EmbossTest, ZeroSlopesLightByTheLightsHeight)
{
    make();
    IMG_Raster *out = cookFull(em, N, 1);
    ASSERT_NE(out, nullptr);
    // t = 1 / sqrt(3) with the default light; the highlight is
    // trunc((147 / 255)^15 x 204) = 0.
    const float t = 1.0f / std::sqrt(3.0f);
    // Each term is truncated on its own: int(7.65) + int(250.28) = 7 + 250 = 257. Shifting right
    // by 8 then divides by 256, so the first pixel's red is 20 * 257 >> 8 = 20 and its green 200 *
    // 257 >> 8 = 200.
    const int light = int(0.03f * 255) + int(1.7f * 255 * t);
    const Px b = bPixels()[0];
    EXPECT_EQ(pixelsOf(out)[0], (Px{(b.r * light) >> 8, (b.g * light) >> 8,
                                    (b.b * light) >> 8, b.a}));
}

} // namespace copembosstest
