// Video key: the matte, suppression, blend and premultiply passes against
// a Python transcription on random pixels (8 and 16 bits), the blend
// against scipy's 3 x 3 mean, bands against the full image, and the layout.
#include "tests/cop/CopEdgeFixture.h"
#include "tests/cop/CopGenFixture.h"

#include <random>
#include <sstream>

#include "cop/COP_Videokey.h"
#include "util/UT_Interrupt.h"

namespace copvideokeytest {

using copedgetest::EdgeFixture;
using copedgetest::pixelsOf;
using copedgetest::Px;

class COP_VideokeyTest : public EdgeFixture {
protected:
    static std::vector<Px> randomPixels(int n, int deep, unsigned seed)
    {
        std::mt19937 rng(seed);
        const int full = deep ? 65535 : 255;
        std::uniform_int_distribution<int> any(0, full);
        std::vector<Px> v;
        for (int i = 0; i < n; i++) {
            // Mostly near-blue screen pixels, some of anything.
            Px p{any(rng), any(rng), any(rng), full};
            if (i % 3 == 0) {
                p.r = any(rng) / 8;
                p.g = any(rng) / 6;
                p.b = full - any(rng) / 5;
            }
            v.push_back(p);
        }
        return v;
    }
    COP_Node *keyer(const std::vector<Px> &pixels, int w, int h, int deep,
                    const std::string &parms)
    {
        source("src", w, h, pixels, deep);
        // The source cooks at its own depth for the keyer's input.
        if (deep)
            run("opparm src rasterdepth 1");
        run("opadd videokey vk");
        run("opwire src -0 vk");
        if (!parms.empty())
            run("opparm vk " + parms);
        return node("vk");
    }
    static std::string refJson(const std::vector<Px> &pixels, int w, int h,
                               int deep, const float parms[8])
    {
        std::ostringstream os;
        os << "{\"w\":" << w << ",\"h\":" << h << ",\"deep\":" << deep
           << ",\"parms\":[";
        for (int i = 0; i < 8; i++)
            os << (i ? "," : "") << parms[i];
        os << "],\"pixels\":" << json(pixels) << "}";
        return os.str();
    }
    static std::vector<Px> asPixels(const std::vector<long long> &v)
    {
        std::vector<Px> p;
        for (size_t i = 0; i + 3 < v.size(); i += 4)
            p.push_back({int(v[i]), int(v[i + 1]), int(v[i + 2]),
                         int(v[i + 3])});
        return p;
    }
};

TEST_F(COP_VideokeyTest, LayoutFollowsTheTable)
{
    OP_OperatorType *type =
        COPgetOperatorTable()->getOperatorType("videokey");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 1);
    EXPECT_EQ(type->getMaxInputs(), 1);
    coptest::expectCopLayout("videokey", {10},
        {
            {"monitor", 0x1009, 1, "0", nullptr},
            {"res", PRM_WORD_MENU, 1, "half", "eighth;quarter;half;natural;two;three;four"},
            {"bminusy", PRM_WORD_FLOAT, 1, "0", nullptr},
            {"rminusy", PRM_WORD_FLOAT, 1, "0", nullptr},
            {"fggain", PRM_WORD_FLOAT, 1, "0.06", nullptr},
            {"fgclip", PRM_WORD_FLOAT, 1, "0.1", nullptr},
            {"bggain", PRM_WORD_FLOAT, 1, "0.022", nullptr},
            {"bgclip", PRM_WORD_FLOAT, 1, "0", nullptr},
            {"bgtrim", PRM_WORD_FLOAT, 1, "0", nullptr},
            {"blend", PRM_WORD_FLOAT, 1, "0", nullptr},
        });
    for (const char *token : {"bminusy", "rminusy", "bgtrim"}) {
        SCOPED_TRACE(token);
        EXPECT_EQ(coptest::copRange("videokey", token),
                  (std::vector<float>{float(PRM_RANGE_UI), -0.5f,
                                      float(PRM_RANGE_UI), 0.5f}));
    }
}

// The worked example: pure blue with the defaults is d 12946 and opaque;
// moving the key colour onto it (B0 112, R0 -25) keys it out.
TEST_F(COP_VideokeyTest, PureBlueIsOpaqueUntilKeyed)
{
    struct Case {
        const char *name, *parms;
        int deep;
        Px in, want;
    } cases[] = {
        {"defaults", "", 0, {0, 0, 255, 255}, {0, 0, 255, 255}},
        {"key on blue", "bminusy 0.44 rminusy -0.1", 0, {0, 0, 255, 255},
         {0, 0, 0, 0}},
        {"grey is the key colour", "", 0, {90, 90, 90, 255}, {0, 0, 0, 0}},
        {"16-bit blue", "", 1, {0, 0, 65535, 65535}, {0, 0, 65535, 65535}},
        {"16-bit grey", "", 1, {30000, 30000, 30000, 65535}, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        COP_Node *vk = keyer({c.in}, 1, 1, c.deep, c.parms);
        ASSERT_NE(vk, nullptr);
        std::vector<Px> got = pixelsOf(cookFull(vk, 1, 1, c.deep));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], c.want);
        run("oprm vk");
        run("oprm src");
    }
    // The engine's distance for pure blue, through its matte alone: with
    // gain 1 and no clip, alpha is min(d, 255) and d - 12946 is the edge.
    COP_VideokeyEngine e;
    e.setMatte(1.0f / 12946.0f, 0);
    e.setSuppression(0, 2, 0);
    UT_RGBA p{0, 0, 255, 255};
    e.run8(&p, 1, 1);
    EXPECT_EQ(p.a, 1);
}

TEST_F(COP_VideokeyTest, RandomPixelsMatchTheTranscription)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    struct Case {
        const char *name, *parms;
        int deep;
        float values[8];
    } cases[] = {
        {"defaults", "", 0, {0, 0, 0.06f, 0.1f, 0.022f, 0, 0, 0}},
        {"blue key, trim, blend",
         "bminusy 0.44 rminusy -0.1 fggain 0.02 fgclip 0.2 bggain 0.01 "
         "bgclip 0.3 bgtrim 0.1 blend 0.5",
         0,
         {0.44f, -0.1f, 0.02f, 0.2f, 0.01f, 0.3f, 0.1f, 0.5f}},
        {"bounds: sup clip 3 acts as 2, gains above 1, trim below",
         "fggain 5 bgclip 3 bggain 2 bgtrim -4 blend 7 bminusy 9", 0,
         {0.5f, 0, 1, 0.1f, 1, 2, -0.5f, 1}},
        {"16-bit defaults", "", 1, {0, 0, 0.06f, 0.1f, 0.022f, 0, 0, 0}},
        {"16-bit key and blend",
         "bminusy 0.3 rminusy -0.2 fggain 0.001 fgclip 0.01 bggain 0.0005 "
         "bgclip 0.05 bgtrim -0.05 blend 1",
         1,
         {0.3f, -0.2f, 0.001f, 0.01f, 0.0005f, 0.05f, -0.05f, 1}},
    };
    const int w = 23, h = 17;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Px> in = randomPixels(w * h, c.deep, 7);
        COP_Node *vk = keyer(in, w, h, c.deep, c.parms);
        ASSERT_NE(vk, nullptr);
        std::vector<Px> got = pixelsOf(cookFull(vk, w, h, c.deep));
        std::vector<long long> ref;
        ASSERT_TRUE(python("videokey_ref.py",
                           refJson(in, w, h, c.deep, c.values), ref));
        std::vector<Px> want = asPixels(ref);
        ASSERT_EQ(got.size(), want.size());
        int bad = 0;
        for (size_t i = 0; i < got.size() && bad < 5; i++)
            if (!(got[i] == want[i])) {
                ADD_FAILURE() << "pixel " << i << " in " << in[i] << " got "
                              << got[i] << " want " << want[i];
                bad++;
            }
        run("oprm vk");
        run("oprm src");
    }
}

// Blend 1 weighs the centre and its eight neighbours alike: the alpha of
// the blended matte is within 1 of scipy's 3 x 3 mean of the unblended one.
TEST_F(COP_VideokeyTest, FullBlendIsTheThreeByThreeMean)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    const int w = 31, h = 9;
    std::vector<Px> in = randomPixels(w * h, 0, 11);
    const std::string keyParms = "bminusy 0.4 fggain 0.03 fgclip 0.05";
    COP_Node *vk = keyer(in, w, h, 0, keyParms);
    ASSERT_NE(vk, nullptr);
    std::vector<Px> sharp = pixelsOf(cookFull(vk, w, h));
    run("opparm vk blend 1");
    std::vector<Px> soft = pixelsOf(cookFull(vk, w, h));
    ASSERT_EQ(sharp.size(), size_t(w * h));
    ASSERT_EQ(soft.size(), sharp.size());
    std::ostringstream os;
    os << "{\"mode\":\"uniform\",\"w\":" << w << ",\"h\":" << h
       << ",\"alphas\":[";
    for (size_t i = 0; i < sharp.size(); i++)
        os << (i ? "," : "") << sharp[i].a;
    os << "]}";
    std::vector<long long> mean;
    ASSERT_TRUE(python("videokey_ref.py", os.str(), mean));
    ASSERT_EQ(mean.size(), sharp.size());
    int spread = 0;
    for (size_t i = 0; i < soft.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(soft[i].a, mean[i], 1);
        spread += sharp[i].a != soft[i].a;
    }
    EXPECT_GT(spread, w * h / 4) << "the fixture has a varied matte";
}

// A band holds the rows of the full image, blend included; one row and one
// column use themselves for the missing neighbours. The operator sits on
// the filter base rather than the in-place base: the in-place base hands
// each band over alone, so the blend would take the band's first and last
// rows for image edges and the picture would change with the way a viewer
// splits it into bands (seams at every band edge).
TEST_F(COP_VideokeyTest, BandsAndThinImagesMatchTheFullImage)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    const int w = 12, h = 20;
    std::vector<Px> in = randomPixels(w * h, 0, 3);
    COP_Node *vk = keyer(in, w, h, 0, "bminusy 0.4 fggain 0.03 blend 0.7");
    ASSERT_NE(vk, nullptr);
    std::vector<Px> full = pixelsOf(cookFull(vk, w, h));
    ASSERT_EQ(full.size(), size_t(w * h));
    struct Band {
        int below, rows;
    } bands[] = {{0, 5}, {5, 5}, {13, 7}, {19, 1}};
    for (const Band &b : bands) {
        SCOPED_TRACE(b.below);
        OP_Context ctx = request(1, w, b.rows);
        COPsetBand(ctx, b.below, h - b.below - b.rows);
        // Cooked alone: nothing of the full image kept.
        vk->clearImageCaches(0);
        std::vector<Px> got = pixelsOf(cookImage(vk, ctx));
        std::vector<Px> want(full.begin() + b.below * w,
                             full.begin() + (b.below + b.rows) * w);
        EXPECT_EQ(got, want);
    }
    run("oprm vk");
    run("oprm src");

    struct Thin {
        int w, h;
    } thins[] = {{1, 9}, {9, 1}};
    const float values[8] = {0.4f, 0, 0.03f, 0.1f, 0.022f, 0, 0, 0.7f};
    for (const Thin &t : thins) {
        SCOPED_TRACE(std::to_string(t.w) + "x" + std::to_string(t.h));
        std::vector<Px> px = randomPixels(t.w * t.h, 0, 5);
        COP_Node *k = keyer(px, t.w, t.h, 0, "bminusy 0.4 fggain 0.03 blend 0.7");
        std::vector<Px> got = pixelsOf(cookFull(k, t.w, t.h));
        std::vector<long long> ref;
        ASSERT_TRUE(python("videokey_ref.py", refJson(px, t.w, t.h, 0, values),
                           ref));
        EXPECT_EQ(got, asPixels(ref));
        run("oprm vk");
        run("oprm src");
    }
}

// The engine polls before every 64th row. Grey pixels lie at the key
// colour: keyed, (90, 90, 90) keeps its colour (its grey value) with alpha
// 0, and premultiplied it turns transparent black. A stop at the key's
// second poll (row 64) leaves rows 64 on as they came and skips the blend
// and the premultiply; a stop at the blend's first row keys every row and
// skips the premultiply. Either way every interrupt scope is closed.
int pollsSeen = 0;
int stopAtPoll = 0;
void stopAtNthPoll(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL && ++pollsSeen == stopAtPoll)
        me->interrupt(0);
}

TEST(COP_VideokeyEngineTest, InterruptionSkipsTheLaterPasses)
{
    const int W = 3, H = 70;
    const UT_RGBA grey{90, 90, 90, 255};
    const struct {
        const char *name;
        int stopAt;
        float blend;
        UT_RGBA lower, upper; // rows 0 .. 63, rows 64 ..
        int interrupted;
    } cases[] = {
        {"no stop", 0, 0.5f, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
        {"stop while keying", 2, 0.5f, {90, 90, 90, 0}, grey, 1},
        // (The third poll is the blend's opening, a nested one.)
        {"stop while blending", 4, 0.5f, {90, 90, 90, 0}, {90, 90, 90, 0}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UT_RGBA> px(size_t(W * H), grey);
        COP_VideokeyEngine e;
        e.setBlend(c.blend);
        UT_Interrupt stop;
        stop.setEnabled(1, 0);
        stop.setCallback(stopAtNthPoll);
        pollsSeen = 0;
        stopAtPoll = c.stopAt;
        e.setInterrupt(&stop);
        e.run8(px.data(), W, H);
        EXPECT_EQ(e.wasInterrupted(), c.interrupted);
        EXPECT_EQ(stop.getDepth(), 0);
        for (int y = 0; y < H; y++) {
            SCOPED_TRACE(y);
            const UT_RGBA &want = y < 64 ? c.lower : c.upper;
            const UT_RGBA &got = px[size_t(y * W)];
            EXPECT_EQ(int(got.r), int(want.r));
            EXPECT_EQ(int(got.g), int(want.g));
            EXPECT_EQ(int(got.b), int(want.b));
            EXPECT_EQ(int(got.a), int(want.a));
        }
    }
}

} // namespace copvideokeytest
