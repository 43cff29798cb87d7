// Texture map: the layout, identity corners unfiltered and filtered, a
// parallelogram against OpenCV's warpAffine, quads against a transcription
// of the map engine, the input's request size, corner conversion, bands,
// hostile corners and folded patches whose boxes stop at the frame's
// budget.
#include "tests/cop/CopWarpFixture.h"

#include <cmath>
#include <limits>

#include "ch/CH_Manager.h"
#include "cop/COP_Map.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

namespace copmaptest {

using copwarptest::fmt;
using copwarptest::Px;
using copwarptest::WarpFixture;

class COP_MapTest : public WarpFixture {
protected:
    COP_Node *map = nullptr;
    void makeMap(int w, int h, int deep = 0, unsigned seed = 5)
    {
        map = wire("map", "map1", w, h, deep, seed);
        ASSERT_NE(map, nullptr);
    }
    void corners(const float c[8])
    {
        for (int k = 0; k < 4; k++)
            run("opparm map1 corner" + std::to_string(k + 1) + " " +
                fmt(c[2 * k]) + " " + fmt(c[2 * k + 1]));
    }
};

TEST_F(COP_MapTest, LayoutFollowsTheTable)
{
    coptest::expectCopLayout("map", {9},
        {{"monitor", 0x1009, 1, "0", nullptr},
         {"res", 0x1, 1, "half", nullptr},
         {"shape", 0x1, 1, "Unconstrained", "Level;Rectangle;Unconstrained"},
         {"filter", 0x101, 1, "1", nullptr},
         {"size", 0x102, 2, "640,480", nullptr},
         {"corner1", 0x212, 2, "0.1,0.1", nullptr},
         {"corner2", 0x212, 2, "0.9,0.1", nullptr},
         {"corner3", 0x212, 2, "0.9,0.9", nullptr},
         {"corner4", 0x212, 2, "0.1,0.9", nullptr}});
    OP_OperatorType *t = COPgetOperatorTable()->getOperatorType("map");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getMinInputs(), 1);
    EXPECT_EQ(t->getMaxInputs(), 1);
    EXPECT_STREQ(COP_Map::inputLabel(0), "Texture Map Source");
    EXPECT_EQ(COP_Map::inputLabel(1), nullptr);
    // The shape menu's default is its third item.
    const PRM_Template *p = t->getTemplates();
    EXPECT_EQ(p[3].getDefault(0)->getFloat(), 2.0f);
}

TEST_F(COP_MapTest, ResolutionMenuStoresItsIndex)
{
    // The resolution menu shared by several types: each token is stored
    // as its place in the menu, and the default "half" as 2.
    makeMap(8, 8);
    EXPECT_EQ(map->evalInt("res", 0, 0.0f), 2);
    const char *tokens[] = {"eighth", "quarter", "half", "natural",
                            "two",    "three",   "four"};
    for (int i = 0; i < 7; i++) {
        SCOPED_TRACE(tokens[i]);
        run(std::string("opparm map1 res ") + tokens[i]);
        EXPECT_EQ(map->evalInt("res", 0, 0.0f), i);
    }
}

TEST_F(COP_MapTest, IdentityCornersCopyOrAverageHalfAPixelOver)
{
    const float identity[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const int W = 14, H = 9;
    for (int deep = 0; deep < 2; deep++) {
        SCOPED_TRACE(deep);
        makeMap(W, H, deep);
        corners(identity);
        run("opparm map1 size 14 9 filter 0");
        EXPECT_EQ(cook(map, W, H, deep), srcPixels);
        // Filtered: the four pixels (i, j) .. (i + 1, j + 1), those past
        // the last column and row transparent, over a count of four.
        run("opparm map1 filter 1");
        std::vector<Px> want;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                int s[4] = {0, 0, 0, 0};
                for (int dy = 0; dy < 2; dy++)
                    for (int dx = 0; dx < 2; dx++)
                        if (x + dx < W && y + dy < H) {
                            const Px &p = srcPixels[size_t((y + dy) * W + x + dx)];
                            s[0] += p.r, s[1] += p.g, s[2] += p.b, s[3] += p.a;
                        }
                want.push_back({s[0] / 4, s[1] / 4, s[2] / 4, s[3] / 4});
            }
        EXPECT_EQ(cook(map, W, H, deep), want);
        run("oprm map1");
        run("oprm src");
    }
}

// The samples of a box step by 1 in single precision. Mapping a 5 x 7
// input onto itself, row 3's box runs from 21 x (1/7) = 3.0000002 to
// 28 x (1/7) = 4, a hair short of a unit, yet 3.0000002 + 1 rounds to 4:
// two samples, as in every other row, not one.
TEST_F(COP_MapTest, BoxSamplesStepInSinglePrecision)
{
    const int W = 5, H = 7;
    std::vector<Px> rows;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            rows.push_back({40 * y, 40 * y, 40 * y, 40 * y});
    auto in = copwarptest::rasterOf(W, H, 0, rows);
    IMG_Raster out(short(W), short(H), 0);
    COP_TextureMapEngine engine;
    engine.setFilter(1);
    engine.setCorners(0, 0, short(W), 0, 0, short(H), short(W), short(H));
    engine.apply(*in, out, nullptr);
    const std::vector<Px> got = copedgetest::pixelsOf(&out);
    // Rows 2 and 3 average input rows 2, 3 and 3, 4 (columns 0..3 have
    // both x samples inside).
    for (int x = 0; x + 1 < W; x++) {
        SCOPED_TRACE(x);
        EXPECT_EQ(got[size_t(2 * W + x)].r, (80 + 120) / 2);
        EXPECT_EQ(got[size_t(3 * W + x)].r, (120 + 160) / 2);
    }
}

TEST_F(COP_MapTest, ParallelogramMatchesWarpAffine)
{
    // Corners on whole input pixels with steps of sixteenths: every
    // position is exact, so the unfiltered map is the nearest inverse warp
    // that floors, everywhere (outside the input transparent black).
    const int W = 16, H = 16;
    makeMap(W, H);
    // Pixels 1 (2, 1), 2 (14, 3), 4 (0, 13), 3 = 2 + 4 - 1 (12, 15); one
    // pixel past the input on the right and top for a border.
    const int p[8] = {2, 1, 14, 3, 12, 15, 0, 13}; // corners 1, 2, 3, 4
    float c[8];
    for (int k = 0; k < 8; k++)
        c[k] = float(p[k]) / 16.0f;
    c[2] = 17.0f / 16.0f; // corner 2 x past the right side
    c[4] = 15.0f / 16.0f; // corner 3 keeps the parallelogram
    corners(c);
    run("opparm map1 size 16 16 filter 0");
    // Output (x, y) -> input P1 + x/OW (P2 - P1) + y/OH (P4 - P1).
    const double P1[2] = {2, 1}, P2[2] = {17, 3}, P4[2] = {0, 13};
    const double m[6] = {(P2[0] - P1[0]) / 16, (P4[0] - P1[0]) / 16, P1[0],
                         (P2[1] - P1[1]) / 16, (P4[1] - P1[1]) / 16, P1[1]};
    std::string matrix;
    for (int k = 0; k < 6; k++)
        matrix += (k ? "," : "") + fmt(m[k]);
    const std::vector<Px> want = reference(
        "\"op\": \"affine\", \"w\": 16, \"h\": 16, \"ow\": 16, \"oh\": 16, "
        "\"inmax\": 255, \"matrix\": [" + matrix + "]",
        srcPixels);
    EXPECT_EQ(cook(map, W, H), want);
}

TEST_F(COP_MapTest, QuadsMatchTheTranscription)
{
    struct Case {
        const char *name;
        float c[8]; // corners 1, 2, 3, 4
        int filter, deepIn, deepOut, ow, oh;
    };
    const Case cases[] = {
        {"defaults filtered", {0.1f, 0.1f, 0.9f, 0.1f, 0.9f, 0.9f, 0.1f, 0.9f},
         1, 0, 0, 13, 11},
        {"enlarged", {0.1f, 0.2f, 0.7f, 0.1f, 0.8f, 0.6f, 0.3f, 0.9f}, 1, 0, 0,
         29, 23},
        {"defaults unfiltered", {0.1f, 0.1f, 0.9f, 0.1f, 0.9f, 0.9f, 0.1f, 0.9f},
         0, 0, 0, 13, 11},
        {"general quad", {0.05f, 0.1f, 0.8f, -0.2f, 1.3f, 0.95f, 0.2f, 0.7f}, 1,
         0, 0, 13, 11},
        {"reduction", {-0.5f, -0.3f, 1.4f, -0.1f, 1.2f, 1.5f, -0.2f, 1.1f}, 1, 0,
         0, 5, 4},
        {"mirrored", {0.9f, 0.1f, 0.1f, 0.1f, 0.1f, 0.9f, 0.9f, 0.9f}, 1, 0, 0,
         13, 11},
        {"8-bit into 16-bit", {0.05f, 0.1f, 0.8f, -0.2f, 1.3f, 0.95f, 0.2f, 0.7f},
         0, 0, 1, 13, 11},
        {"16-bit filtered", {0.05f, 0.1f, 0.8f, -0.2f, 1.3f, 0.95f, 0.2f, 0.7f},
         1, 1, 1, 13, 11},
        {"16-bit into 8-bit", {0.05f, 0.1f, 0.8f, -0.2f, 1.3f, 0.95f, 0.2f, 0.7f},
         1, 1, 0, 13, 11},
    };
    const int W = 13, H = 11;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeMap(W, H, c.deepIn, 3);
        corners(c.c);
        run("opparm map1 filter " + std::to_string(c.filter) + " size " +
            std::to_string(c.ow) + " " + std::to_string(c.oh));
        // In input pixels, truncated; engine order 1, 2, 4, 3.
        const int idx[4] = {0, 1, 3, 2};
        short e[8];
        std::string list;
        for (int k = 0; k < 4; k++) {
            e[2 * k] = COP_Map::cornerPixel(c.c[2 * idx[k]], W);
            e[2 * k + 1] = COP_Map::cornerPixel(c.c[2 * idx[k] + 1], H);
            list += (k ? "," : "") + std::to_string(e[2 * k]) + "," +
                    std::to_string(e[2 * k + 1]);
        }
        const std::vector<Px> want = reference(
            "\"op\": \"map\", \"w\": 13, \"h\": 11, \"ow\": " +
                std::to_string(c.ow) + ", \"oh\": " + std::to_string(c.oh) +
                ", \"filter\": " + std::to_string(c.filter) +
                ", \"inmax\": " + (c.deepIn ? "65535" : "255") +
                ", \"outmax\": " + (c.deepOut ? "65535" : "255") +
                ", \"corners\": [" + list + "]",
            srcPixels);
        ASSERT_EQ(want.size(), size_t(c.ow * c.oh));
        // A project asks an input for 8 bits when it wants 8 bits, and
        // for the output's size when that is no larger than an icon: the
        // engine itself takes those cases.
        if ((c.deepIn && !c.deepOut) || c.ow != W || c.oh != H) {
            auto in = copwarptest::rasterOf(W, H, c.deepIn, srcPixels);
            IMG_Raster out(short(c.ow), short(c.oh), c.deepOut);
            COP_TextureMapEngine engine;
            engine.setFilter(short(c.filter));
            engine.setCorners(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7]);
            engine.apply(*in, out, nullptr);
            EXPECT_EQ(copedgetest::pixelsOf(&out), want);
        } else {
            EXPECT_EQ(cook(map, c.ow, c.oh, c.deepOut), want);
        }
        run("oprm map1");
        run("oprm src");
    }
}

TEST_F(COP_MapTest, FilteringCooksTheInputAtItsOwnSizeAboveIconSize)
{
    run("opadd testgen gen");
    auto *gen = dynamic_cast<coptest::TestGen *>(node("gen"));
    ASSERT_NE(gen, nullptr);
    gen->width = 320;
    gen->height = 240;
    run("opadd map map1");
    run("opwire gen -0 map1");
    COP_Node *m = node("map1");
    struct Case {
        int filter, w, h, wantW, wantH;
    };
    const Case cases[] = {{1, 100, 75, 100, 75},
                          {1, 160, 120, 320, 240},
                          {0, 160, 120, 160, 120}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.w);
        run("opparm map1 filter " + std::to_string(c.filter));
        gen->requests.clear();
        gen->touch();
        cook(m, c.w, c.h);
        ASSERT_FALSE(gen->requests.empty());
        EXPECT_EQ(gen->requests.back().w, c.wantW);
        EXPECT_EQ(gen->requests.back().h, c.wantH);
    }
    // Connecting the input took its size.
    EXPECT_EQ(m->evalInt("size", 0, 0.0f), 320);
    EXPECT_EQ(m->evalInt("size", 1, 0.0f), 240);
}

TEST_F(COP_MapTest, CornersTruncateTowardZeroWithinSixteenBits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float fraction;
        int side;
        short want;
    };
    const Case cases[] = {{-0.001f, 640, 0}, {0.1f, 640, 64},
                          {0.9f, 480, 432},  {-0.5f, 3, -1},
                          {1e9f, 640, 32767}, {-1e9f, 640, -32768},
                          {nan, 640, 0},     {inf, 640, 32767},
                          {-inf, 640, -32768}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(COP_Map::cornerPixel(c.fraction, c.side), c.want);
    }
}

TEST_F(COP_MapTest, BandsAndHostileCorners)
{
    makeMap(15, 12);
    const float c[8] = {0.05f, 0.1f, 0.8f, -0.2f, 1.3f, 0.95f, 0.2f, 0.7f};
    corners(c);
    run("opparm map1 size 15 12");
    expectBandsMatch(map, 15, 12);
    run("opparm map1 filter 0");
    expectBandsMatch(map, 15, 12);

    // Corners thrown far out: the filtered boxes reach past the input
    // and only the part over it is sampled; nothing hangs or overflows.
    const char *hostile[] = {"corner1 -1e9 -1e9 corner3 1e9 1e9",
                             "corner2 1e39 0 corner4 0 -1e39",
                             ("corner1 40 -30 corner2 -40 30 corner3 40 30 "
                              "corner4 -40 -30")};
    run("opparm map1 filter 1 size 64 48");
    for (const char *h : hostile) {
        SCOPED_TRACE(h);
        run(std::string("opparm map1 ") + h);
        EXPECT_EQ(cook(map, 64, 48).size(), size_t(64 * 48));
    }
}

// Corners 1 and 2 at the origin and 3 and 4 at the far corner give every
// pixel of a one-row output a box over the whole input: 4000 x 64 x 64 =
// 16 million samples that no per-row poll of one row ever stops. They are
// charged to the frame's budget and stop there with its error.
TEST_F(COP_MapTest, FoldedBoxesStopAtTheFrameBudget)
{
    makeMap(64, 64);
    const float c[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    corners(c);
    run("opparm map1 filter 1 size 4000 1");
    UT_FrameBudget &frame = CH_Manager::getCurrent()->getCookBudget();
    const int64_t savedEvaluations = frame.getEvaluationLimit();
    const double savedSeconds = frame.getSecondsLimit();
    frame.setLimits(1000000, 0.0);
    frame.start(0.0);
    OP_Context req = request(1, 4000, 1, 0);
    cookImage(map, req);
    frame.setLimits(savedEvaluations, savedSeconds);
    frame.start(0.0);
    EXPECT_NE(errorsOf(map).find("used up their budget"), std::string::npos)
        << errorsOf(map);
}


TEST_F(COP_MapTest, SizeIsReadAsNearestIntegers)
{
    makeMap(16, 12);
    struct Case {
        const char *size;
        int w, h;
    } cases[] = {{"100.7 50.5", 101, 51}, {"100.4 50.49", 100, 50}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        run(std::string("opparm map1 size ") + c.size);
        OP_Context ctx(0.0f);
        ctx.type = OP_DATA_IMAGE;
        map->getResolution(ctx);
        EXPECT_EQ(ctx.xres, c.w);
        EXPECT_EQ(ctx.yres, c.h);
    }
}

// The engine polls at every 32nd output row inside its "Texture map"
// scope. A stop at the poll of row 32 leaves rows 0 .. 31 mapped (identity
// corners on a 4 x 64 input: every position is a whole pixel) and rows 32
// on as the output held them, since the map does not clear its output;
// the scope is closed. A scope refused at the start writes nothing.
int mapPolls = 0;
std::string mapPollLabel;
void stopMapAtSecondPoll(UT_Interrupt *me, int code, const char *)
{
    if (code != UT_INTERRUPT_POLL)
        return;
    if (const char *label = me->getActiveLabel())
        mapPollLabel = label;
    if (++mapPolls == 2)
        me->interrupt(0);
}

TEST_F(COP_MapTest, InterruptLeavesTheLaterRowsAsTheyWere)
{
    const int W = 4, H = 64;
    std::vector<Px> src, held(size_t(W * H), Px{9, 8, 7, 6});
    for (int i = 0; i < W * H; i++)
        src.push_back(Px{i % 251, (3 * i) % 256, 7, 255});
    auto in = copwarptest::rasterOf(W, H, 0, src);
    for (int filter : {0, 1}) {
        SCOPED_TRACE(filter);
        auto out = copwarptest::rasterOf(W, H, 0, held);
        COP_TextureMapEngine engine;
        engine.setFilter(short(filter));
        engine.setCorners(0, 0, W, 0, 0, H, W, H);
        UT_Interrupt stop;
        stop.setEnabled(1, 0);
        stop.setCallback(stopMapAtSecondPoll);
        mapPolls = 0;
        mapPollLabel.clear();
        engine.apply(*in, *out, &stop);
        EXPECT_EQ(mapPolls, 2);
        EXPECT_EQ(mapPollLabel, "Texture map");
        EXPECT_EQ(stop.getDepth(), 0);
        const std::vector<Px> got = copedgetest::pixelsOf(out.get());
        ASSERT_EQ(got.size(), size_t(W * H));
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
                Px want = held[0];
                if (y < 32 && !filter)
                    want = src[size_t(y * W + x)];
                if (y < 32 && filter) {
                    // The four pixels (x, y) .. (x + 1, y + 1), those past
                    // the last column transparent, over a count of four.
                    auto at = [&](int px, int py) {
                        return px < W && py < H ? src[size_t(py * W + px)] : Px{0, 0, 0, 0};
                    };
                    const Px a = at(x, y), b = at(x + 1, y), c = at(x, y + 1),
                             d = at(x + 1, y + 1);
                    want = Px{(a.r + b.r + c.r + d.r) / 4, (a.g + b.g + c.g + d.g) / 4,
                              (a.b + b.b + c.b + d.b) / 4, (a.a + b.a + c.a + d.a) / 4};
                }
                EXPECT_EQ(got[size_t(y * W + x)], want);
            }
    }

    // Interrupted before the map starts: its scope is refused.
    auto out = copwarptest::rasterOf(W, H, 0, held);
    COP_TextureMapEngine engine;
    engine.setCorners(0, 0, W, 0, 0, H, W, H);
    UT_Interrupt stop;
    stop.setEnabled(1, 0);
    ASSERT_TRUE(stop.opStart("outer"));
    stop.interrupt(0);
    engine.apply(*in, *out, &stop);
    stop.opEnd();
    EXPECT_EQ(copedgetest::pixelsOf(out.get()), held);
}

} // namespace copmaptest
