// Treatment: each input inverted, edge-masked and colour-corrected, then
// every output channel taken from either image or a constant; checked
// against a Python transcription, with the layout, bands and 16-bit images.
#include "tests/cop/CopEdgeFixture.h"
#include "tests/cop/CopGenFixture.h"

#include <random>
#include <sstream>

#include "cop/COP_Treatment.h"

namespace coptreatmenttest {

using copedgetest::EdgeFixture;
using copedgetest::pixelsOf;
using copedgetest::Px;

// The steps of one input as the reference reads them.
struct Steps {
    // The defaults leave an image as it is: the switches are 0, scale and saturation are 1, offset
    // and hue shift are 0. Steps() therefore stands for an untouched input, and a case sets just
    // the fields it is about.
    int invert = 0, edge = 0;
    float edgevalue = 0;
    int transform = 0;
    float scale[3] = {1, 1, 1}, offset[3] = {0, 0, 0};
    float saturation = 1, hueshift = 0;

    // Writes token and value pairs for opparm. The prefix picks the input, so 'a' gives "ainvert 0
    // aedge 0 ..." and 'b' the same list for the second one. All eight steps are written out,
    // defaults too, so a case does not lean on what the node held before.
    std::string parms(char prefix) const
    {
        std::ostringstream os;
        os << prefix << "invert " << invert << " " << prefix << "edge "
           << edge << " " << prefix << "edgevalue " << edgevalue << " "
           << prefix << "transform " << transform << " " << prefix
           << "scale " << scale[0] << " " << scale[1] << " " << scale[2]
           << " " << prefix << "offset " << offset[0] << " " << offset[1]
           << " " << offset[2] << " " << prefix << "saturation "
           << saturation << " " << prefix << "hueshift " << hueshift;
        return os.str();
    }
    // The same values for the reference script, with unprefixed keys. Both writers use the
    // stream's default float format, so operator and script read the same decimal text: 1.4f goes
    // out as 1.4 to both.
    std::string json() const
    {
        std::ostringstream os;
        os << "{\"invert\":" << invert << ",\"edge\":" << edge
           << ",\"edgevalue\":" << edgevalue << ",\"transform\":" << transform
           << ",\"scale\":[" << scale[0] << "," << scale[1] << ","
           << scale[2] << "],\"offset\":[" << offset[0] << "," << offset[1]
           << "," << offset[2] << "],\"saturation\":" << saturation
           << ",\"hueshift\":" << hueshift << "}";
        return os.str();
    }
};

// Menu tokens by channel code. The position is the number sent to the reference as "chan": 0 to 3
// are the first input's channels, 4 to 7 the second's, 8 and 9 the constants. Keep the order in
// step with the reference and with the chan arrays of the tests.
const char *const theChannels[] = {"red",  "green",  "blue",  "alpha",
                                   "red2", "green2", "blue2", "alpha2",
                                   "off",  "on"};

class COP_TreatmentTest : public EdgeFixture {
protected:
    // The fixed seed makes a run repeatable; tests pass different seeds for the two inputs so that
    // a mixed-up input shows.
    static std::vector<Px> randomPixels(int n, unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> any(0, 255);
        std::vector<Px> v;
        for (int i = 0; i < n; i++) {
            // Premultiplied: colour at most alpha, and some flat runs so
            // that the edge pass has something to clear.
            const int a = i % 5 == 0 ? 255 : any(rng);
            // Integer division rounds down, so a colour cannot exceed its alpha: a draw of 200
            // with alpha 128 gives 200 * 128 / 255 = 100.
            Px p{any(rng) * a / 255, any(rng) * a / 255, any(rng) * a / 255,
                 a};
            // Pixels 1, 5, 9 and so on repeat the one before them, which makes pairs of equal
            // neighbours.
            if (i % 4 == 1 && i > 0)
                p = v.back();
            v.push_back(p);
        }
        return v;
    }
    // Builds the graph under the fixed names a, b and tr, with a on input 0 and b on input 1. A
    // test that builds a second graph has to call clear() first to free those names.
    COP_Node *make(const std::vector<Px> &a, int aw, int ah,
                   const std::vector<Px> &b, int bw, int bh, int deep = 0)
    {
        source("a", aw, ah, a, deep);
        source("b", bw, bh, b, deep);
        // The sources must also be told to cook at 16 bits; deep pixel data in them is not the
        // whole setup.
        if (deep) {
            run("opparm a rasterdepth 1");
            run("opparm b rasterdepth 1");
        }
        run("opadd treatment tr");
        run("opwire a -0 tr");
        run("opwire b -1 tr");
        return node("tr");
    }
    void clear()
    {
        run("oprm tr");
        run("oprm a");
        run("oprm b");
    }
    static std::string image(const std::vector<Px> &p, int w, int h)
    {
        std::ostringstream os;
        os << "{\"w\":" << w << ",\"h\":" << h << ",\"pixels\":" << json(p)
           << "}";
        return os.str();
    }
    // Takes the flat number list four at a time as r, g, b, a. An incomplete last group is
    // dropped, so a short reply yields fewer pixels and fails the later size or equality check.
    static std::vector<Px> asPixels(const std::vector<long long> &v)
    {
        std::vector<Px> p;
        for (size_t i = 0; i + 3 < v.size(); i += 4)
            p.push_back({int(v[i]), int(v[i + 1]), int(v[i + 2]),
                         int(v[i + 3])});
        return p;
    }
    // The reference's output for these inputs, steps and channels.
    static std::vector<Px> reference(const std::vector<Px> &a, int aw, int ah,
                                     const std::vector<Px> &b, int bw, int bh,
                                     const Steps &A, const Steps &B,
                                     const int chan[4])
    {
        std::ostringstream os;
        // Lower-case "a" and "b" carry the images, upper-case "A" and "B" their steps.
        os << "{\"a\":" << image(a, aw, ah) << ",\"b\":" << image(b, bw, bh)
           << ",\"A\":" << A.json() << ",\"B\":" << B.json() << ",\"chan\":["
           << chan[0] << "," << chan[1] << "," << chan[2] << "," << chan[3]
           << "]}";
        std::vector<long long> out;
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
        // After a failure the test goes on and compares with whatever was read.
        EXPECT_TRUE(python("treatment_ref.py", os.str(), out));
        return asPixels(out);
    }
    // Colours may differ by the tolerance, alpha must match exactly.
    static void expectNear(const std::vector<Px> &got,
                           const std::vector<Px> &want, int tolerance)
    {
        // A size mismatch leaves this helper but not the calling test, which still reaches its
        // clear().
        ASSERT_EQ(got.size(), want.size());
        int bad = 0;
        // Stops after five bad pixels, to keep a wholly wrong image from flooding the log.
        for (size_t i = 0; i < got.size() && bad < 5; i++) {
            const Px &g = got[i], &w = want[i];
            if (std::abs(g.r - w.r) > tolerance ||
                std::abs(g.g - w.g) > tolerance ||
                std::abs(g.b - w.b) > tolerance || g.a != w.a) {
                ADD_FAILURE() << "pixel " << i << " got " << g << " want "
                              << w;
                bad++;
            }
        }
    }
};

TEST_F(COP_TreatmentTest, LayoutFollowsTheTable)
{
    OP_OperatorType *type =
        COPgetOperatorTable()->getOperatorType("treatment");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 1);
    EXPECT_EQ(type->getMaxInputs(), 2);
    const char *menu = "red;green;blue;alpha;red2;green2;blue2;alpha2;off;on";
    std::vector<coptest::CopParmRow> rows;
    // The rows keep bare pointers into these strings, so the list is filled completely before the
    // first c_str() is taken; a later push_back could move the strings. The clear() keeps a
    // repeated run of the test from adding the names twice.
    static std::vector<std::string> tokens;
    tokens.clear();
    for (const char *p : {"a", "b"})
        for (const char *t : {"invert", "edge", "edgevalue", "transform",
                              "scale", "offset", "saturation", "hueshift"})
            tokens.push_back(std::string(p) + t);
    // One input's eight rows, shared by both prefixes, with the token left blank. Row i takes its
    // form from input[i % 8] and its name from tokens[i]: row 9 is "bedge", a toggle.
    const coptest::CopParmRow input[8] = {
        {"", PRM_WORD_INT, 1, "0", nullptr},
        {"", PRM_WORD_TOGGLE, 1, "0", nullptr},
        {"", PRM_WORD_FLOAT, 1, "0", nullptr},
        {"", PRM_WORD_TOGGLE, 1, "0", nullptr},
        {"", PRM_WORD_RGB, 3, "1,1,1", nullptr},
        {"", PRM_WORD_RGB, 3, "0,0,0", nullptr},
        {"", PRM_WORD_FLOAT, 1, "1", nullptr},
        {"", PRM_WORD_FLOAT, 1, "0", nullptr},
    };
    for (int i = 0; i < 16; i++) {
        coptest::CopParmRow r = input[i % 8];
        r.token = tokens[size_t(i)].c_str();
        rows.push_back(r);
    }
    rows.push_back({"chanr", PRM_WORD_MENU, 1, "red2", menu});
    rows.push_back({"chang", PRM_WORD_MENU, 1, "green2", menu});
    rows.push_back({"chanb", PRM_WORD_MENU, 1, "blue2", menu});
    rows.push_back({"chana", PRM_WORD_MENU, 1, "alpha2", menu});
    // The two-input parameters follow the combine menus: check the chain
    // by hand instead of the common layout check's base-parameter end.
    const PRM_Template *t = type->getTemplates();
    // Template 0 holds the page sizes as its defaults. The first three pages, 8 + 8 + 4, are the
    // 20 rows listed above, in templates 1 to 20; template 21 therefore opens the fourth page.
    std::vector<int> pages;
    for (int i = 0; i < t[0].getVectorSize(); i++)
        pages.push_back((int)t[0].getDefault(i)->getFloat());
    EXPECT_EQ(pages, (std::vector<int>{8, 8, 4, 3, 5, 3}));
    for (size_t i = 0; i < rows.size(); i++) {
        const coptest::CopParmRow &r = rows[i];
        const PRM_Template &p = t[i + 1];
        SCOPED_TRACE(r.token);
        EXPECT_STREQ(p.getToken(), r.token);
        EXPECT_EQ(p.getType(), r.type);
        EXPECT_EQ(p.getVectorSize(), r.size);
        if (r.menu) {
            EXPECT_EQ(coptest::copMenuItems(p), r.menu);
            EXPECT_STREQ(p.getDefault(0)->getString(), r.defaults);
        } else {
            // std::stof stops at the comma, so for "1,1,1" the first component is compared with 1.
            EXPECT_FLOAT_EQ(p.getDefault(0)->getFloat(),
                            std::stof(r.defaults));
        }
    }
    EXPECT_STREQ(t[21].getToken(), "shiftl");
    // The list reads as flag, lower bound, flag, upper bound.
    EXPECT_EQ(coptest::copRange("treatment", "ainvert"),
              (std::vector<float>{float(PRM_RANGE_HARD), 0,
                                  float(PRM_RANGE_HARD), 1}));
    EXPECT_EQ(coptest::copRange("treatment", "bsaturation"),
              (std::vector<float>{float(PRM_RANGE_UI), -1,
                                  float(PRM_RANGE_UI), 2}));
    EXPECT_EQ(coptest::copRange("treatment", "ahueshift"),
              (std::vector<float>{float(PRM_RANGE_UI), 0,
                                  float(PRM_RANGE_UI), 360}));
}

TEST_F(COP_TreatmentTest, StepsAndChannelsMatchTheTranscription)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    auto invert = [] {
        Steps s;
        s.invert = 1;
        return s;
    };
    auto edge = [](float v) {
        Steps s;
        s.edge = 1;
        s.edgevalue = v;
        return s;
    };
    // Switches the colour step on along with its values; scale and offset stay neutral unless the
    // caller changes them, as the next case does.
    auto colour = [](float sat, float hue) {
        Steps s;
        s.transform = 1;
        s.saturation = sat;
        s.hueshift = hue;
        return s;
    };
    // Scale becomes 0.5, 1, 1.5 and offset 0, 0.1, -0.2. The components all differ, so swapped
    // channels would show.
    Steps scaled = colour(1.4f, 75);
    scaled.scale[0] = 0.5f;
    scaled.scale[2] = 1.5f;
    scaled.offset[1] = 0.1f;
    scaled.offset[2] = -0.2f;
    struct Case {
        const char *name;
        Steps A, B;
        // Codes into theChannels for red, green, blue and alpha of the output: {6, 0, 3, 8} takes
        // red from blue2, green from red, blue from alpha, and sets alpha to off.
        int chan[4];
        // 0 for cases that just invert, mask or pick channels; 1 where the colour step's
        // fractional arithmetic may round differently from the script's.
        int tolerance;
    } cases[] = {
        {"defaults pass B", Steps(), Steps(), {4, 5, 6, 7}, 0},
        {"A's channels, alpha on", Steps(), Steps(), {0, 1, 2, 9}, 0},
        {"mixed, alpha off", Steps(), Steps(), {6, 0, 3, 8}, 0},
        {"inverted A", invert(), Steps(), {0, 1, 2, 7}, 0},
        {"inverted B", Steps(), invert(), {4, 5, 6, 3}, 0},
        {"edge 0 clears nothing", edge(0), Steps(), {0, 1, 2, 3}, 0},
        {"edge 0.1", edge(0.1f), Steps(), {0, 1, 2, 3}, 0},
        {"edge 0.5 on B", Steps(), edge(0.5f), {4, 5, 6, 7}, 0},
        {"saturation 0", colour(0, 0), Steps(), {0, 1, 2, 3}, 1},
        {"hue 360", colour(1, 360), Steps(), {0, 1, 2, 3}, 1},
        {"hue 120, saturation -0.5", colour(-0.5f, 120), Steps(),
         {0, 1, 2, 3}, 1},
        {"scale, offset, saturation, hue on B", Steps(), scaled,
         {4, 5, 6, 7}, 1},
    };
    const int w = 9, h = 7;
    const std::vector<Px> a = randomPixels(w * h, 1), b = randomPixels(w * h, 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The graph is rebuilt for every case over the same pixels, so no parameter carries over
        // from the case before.
        COP_Node *tr = make(a, w, h, b, w, h);
        ASSERT_NE(tr, nullptr);
        run("opparm tr " + c.A.parms('a') + " " + c.B.parms('b'));
        run(std::string("opparm tr chanr ") + theChannels[c.chan[0]] +
            " chang " + theChannels[c.chan[1]] + " chanb " +
            theChannels[c.chan[2]] + " chana " + theChannels[c.chan[3]]);
        EXPECT_EQ(lastErr, "");
        std::vector<Px> got = pixelsOf(cookFull(tr, w, h));
        expectNear(got, reference(a, w, h, b, w, h, c.A, c.B, c.chan),
                   c.tolerance);
        clear();
    }
}

// The colour matrix itself: saturation 0 is the weighted grey, a full turn
// of hue is the identity, each within 1 of the exact value.
TEST_F(COP_TreatmentTest, SaturationZeroIsWeightedGreyAndFullTurnIsIdentity)
{
    std::vector<UT_RGBA> px;
    // The steps 15, 17 and 51 all divide 255, so the grid includes both 0 and 255 in every
    // channel: 18 * 16 * 6 = 1728 colours.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 51)
                px.push_back(UT_RGBA{(unsigned char)r, (unsigned char)g,
                                     (unsigned char)b, 255});
    // apply() works in place, so it gets copies and px stays as the input to compare with.
    std::vector<UT_RGBA> grey = px, turned = px;
    COP_ColorMatrix s = COP_ColorMatrix::identity();
    s.saturate(0);
    s.apply(grey.data(), long(grey.size()));
    COP_ColorMatrix h = COP_ColorMatrix::identity();
    h.hueShift(360);
    h.apply(turned.data(), long(turned.size()));
    for (size_t i = 0; i < px.size(); i++) {
        SCOPED_TRACE(i);
        // The weights add up to 1, so a grey input keeps its level. Pure red gives 0.3086 * 255 =
        // 78.69, cut to 78, and 77 to 79 pass. The three results must still equal one another
        // exactly.
        const double y = 0.3086 * px[i].r + 0.6094 * px[i].g + 0.0820 * px[i].b;
        EXPECT_NEAR(grey[i].r, int(y), 1);
        EXPECT_EQ(grey[i].r, grey[i].g);
        EXPECT_EQ(grey[i].g, grey[i].b);
        EXPECT_NEAR(turned[i].r, px[i].r, 1);
        EXPECT_NEAR(turned[i].g, px[i].g, 1);
        EXPECT_NEAR(turned[i].b, px[i].b, 1);
        EXPECT_EQ(turned[i].a, 255);
    }
}

// Kept: images of different sizes pair their pixels by buffer order, over
// the smaller count; B's pixels past it stay.
TEST_F(COP_TreatmentTest, DifferentSizesPairByBufferOrder)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // A has 6 pixels and B 12, with different row lengths. Buffer index 4 is column 1 of row 1 in
    // A but column 0 of row 1 in B, so pairing by position would give another picture.
    const std::vector<Px> a = randomPixels(3 * 2, 5), b = randomPixels(4 * 3, 6);
    COP_Node *tr = make(a, 3, 2, b, 4, 3);
    ASSERT_NE(tr, nullptr);
    run("opparm tr noscale 1 chanr red chang green chanb blue chana on");
    std::vector<Px> got = pixelsOf(cookFull(tr, 4, 3));
    const int chan[4] = {0, 1, 2, 9};
    std::vector<Px> want = reference(a, 3, 2, b, 4, 3, Steps(), Steps(), chan);
    EXPECT_EQ(got, want);
}

// A band holds the rows of the full image; a 16-bit request is the 8-bit
// result widened (the steps work on 8-bit copies).
TEST_F(COP_TreatmentTest, BandsAndSixteenBitImages)
{
    const int w = 6, h = 12;
    const std::vector<Px> a = randomPixels(w * h, 8), b = randomPixels(w * h, 9);
    // Uses invert, edge and colour steps and takes channels from both inputs, so a band that
    // fetched the wrong rows of either one would differ. No script is needed, as the full image is
    // the reference.
    const std::string parms = "ainvert 1 atransform 1 asaturation 0.3 "
                              "ahueshift 40 btransform 1 bscale 0.5 0.7 1 "
                              "aedge 1 aedgevalue 0.2 bedge 1 bedgevalue 0.1 "
                              "chanr red chang green2 chanb blue chana alpha";
    COP_Node *tr = make(a, w, h, b, w, h);
    ASSERT_NE(tr, nullptr);
    run("opparm tr " + parms);
    std::vector<Px> full = pixelsOf(cookFull(tr, w, h));
    ASSERT_EQ(full.size(), size_t(w * h));
    struct Band {
        // Rows under the band and rows in it. The first three bands tile the 12 rows; the last
        // covers rows 3 to 9 and crosses both of their seams.
        int below, rows;
    } bands[] = {{0, 4}, {4, 4}, {8, 4}, {3, 7}};
    for (const Band &bd : bands) {
        SCOPED_TRACE(bd.below);
        OP_Context ctx = request(1, w, bd.rows);
        // The last argument is the number of rows above the band: 12 - 3 - 7 = 2 for the last one.
        COPsetBand(ctx, bd.below, h - bd.below - bd.rows);
        // Cooked alone: nothing of the full image kept.
        tr->clearImageCaches(0);
        std::vector<Px> got = pixelsOf(cookImage(tr, ctx));
        // Rows are stored from the bottom up without gaps, so a band is one run of pixels: 3 * 6 =
        // 18 up to 10 * 6 = 60 for the last.
        EXPECT_EQ(got, std::vector<Px>(full.begin() + bd.below * w,
                                       full.begin() + (bd.below + bd.rows) * w));
    }
    clear();

    auto widen = [](std::vector<Px> v) {
        // 257 maps 0 to 255 exactly onto 0 to 65535 by repeating the byte: 128 becomes 32896, hex
        // 8080. The argument is a copy, so a, b and full keep their 8-bit values.
        for (Px &p : v)
            p = {p.r * 257, p.g * 257, p.b * 257, p.a * 257};
        return v;
    };
    tr = make(widen(a), w, h, widen(b), w, h, 1);
    ASSERT_NE(tr, nullptr);
    run("opparm tr " + parms);
    IMG_Raster *deep = cookFull(tr, w, h, 1);
    ASSERT_NE(deep, nullptr);
    // Checks that the raster really is 16-bit before its values are compared.
    EXPECT_EQ(deep->getDepth(), 1);
    EXPECT_EQ(pixelsOf(deep), widen(full));
}

} // namespace coptreatmenttest
