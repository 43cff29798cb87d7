// The time warp operator: its level table, its pixels against a Python
// transcription with exact fractions (tests/cop/time_ref.py) over every
// level of a map, the frames it fetches, its failures and bands.
#include "tests/cop/CopTimeFixture.h"

#include "cop/COP_TimaWarp.h"
#include "op/OP_Error.h"
#include "util/UT_Interrupt.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

using coptest::TestGen;
using coptest::TimeFixture;

class COP_TimaTest : public TimeFixture {
protected:
    // A map of every level (red is the row: 2 x 256) and a sequence of
    // frames 1..30 of the same size, and a time warp of the two.
    void SetUp() override
    {
        TimeFixture::SetUp();
        frames = gen("frames", 2, 256, 1, 30);
        map = gen("map", 2, 256);
    }
    void addWarp(const std::string &name, const std::string &parms)
    {
        run("opadd tima " + name + "\nopwire frames -0 " + name +
            "\nopwire map -1 " + name);
        if (!parms.empty())
            run("opparm " + name + " " + parms);
    }
    TestGen *frames = nullptr;
    TestGen *map = nullptr;
};

TEST_F(COP_TimaTest, Layout)
{
    coptest::expectCopLayout("tima", {4},
        {{"fblack", PRM_WORD_FLOAT, 1, "$F-10", ""},
         {"fwhite", PRM_WORD_FLOAT, 1, "$F+10", ""},
         {"startopt", PRM_WORD_MENU, 1, "0", "clamp;loop;bounce;black"},
         {"endopt", PRM_WORD_MENU, 1, "0", "clamp;loop;bounce;black"}});
}

TEST_F(COP_TimaTest, LevelTable)
{
    // Black and white 20 frames apart: level 128 lies 10 + 10/255 frames
    // past black, so it blends frames 10 and 11 at 10/255.
    COP_TimaWarp t(nullptr, nullptr, 1, 30, 0, 0);
    struct Case {
        const char *what;
        int a, b, v;
        int earlier, laterWeight;
    };
    const Case cases[] = {
        {"level 128 of 20 frames", 5, 25, 128, 10, 10},
        {"black", 5, 25, 0, 0, 0},
        {"white", 5, 25, 255, 20, 0},
        {"inverted, black is the later frame", 25, 5, 0, 20, 0},
        {"inverted, level 128", 25, 5, 128, 9, 245},
        {"one frame", 7, 7, 200, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t.buildTable(c.a, c.b);
        const COP_TimaWarpLevel &l = t.getLevel(c.v);
        EXPECT_EQ(l.earlier, c.earlier);
        EXPECT_EQ(l.later, c.earlier + 1);
        EXPECT_EQ(l.laterWeight, c.laterWeight);
        EXPECT_EQ(l.earlierWeight, 255 - c.laterWeight);
    }
}

TEST_F(COP_TimaTest, PixelsAgainstTheTranscription)
{
    struct Case {
        const char *what;
        const char *parms;
        int frame, deep;
    };
    const Case cases[] = {
        {"defaults at frame 15", "", 15, 0},
        {"defaults, 16-bit", "", 15, 1},
        {"past the end is black", "endopt black", 25, 0},
        {"past the end is clamped", "endopt clamp", 25, 0},
        {"inverted", "fblack 20 fwhite 10", 3, 0},
        {"one frame", "fblack 7 fwhite 7", 3, 0},
        {"looped before the start", "fblack -5 fwhite 5 startopt loop", 3, 0},
        {"bounced past the end", "fblack 25 fwhite 40 endopt bounce", 3, 0},
        {"black before the start", "fblack -10 fwhite 3 startopt black", 3,
         0},
        {"far apart", "fblack 1 fwhite 1000", 3, 0},
        // Frames read as integers round: 2.6 is frame 3, 12.4 frame 12.
        {"fractional frames round", "fblack 2.6 fwhite 12.4", 3, 0},
    };
    std::ostringstream json;
    json << "[";
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "tw" + std::to_string(i);
        addWarp(name, c.parms);
        IMG_Raster *out = cook(name, c.frame, 2, 256, 0, 0, c.deep);
        ASSERT_NE(out, nullptr) << errors(name);
        EXPECT_EQ(out->getDepth(), c.deep);
        const std::string got = dump(out, name);
        // The map has one frame, which every frame of the warp reads.
        IMG_Raster *m = cook("map", 1, 2, 256, 0, 0, c.deep);
        ASSERT_NE(m, nullptr);
        const std::string mapPath = dump(m, name + "map");
        COP_Node *n = node(name);
        const float t = COPtime(c.frame);
        json << (i++ ? ",\n" : "") << "{\"name\":\"" << c.what
             << "\",\"start\":1,\"end\":30,\"smode\":"
             << n->evalInt("startopt", 0, t)
             << ",\"emode\":" << n->evalInt("endopt", 0, t)
             << ",\"black\":" << n->evalInt("fblack", 0, t)
             << ",\"white\":" << n->evalInt("fwhite", 0, t) << ",\"map\":\""
             << mapPath << "\",\"got\":\"" << got << "\"}";
    }
    json << "]";
    std::string report;
    EXPECT_EQ(timeReference("tima", json.str(), &report), 0) << report;

    // By hand: with "Black" at the end, white (frame 35) is transparent and
    // black (frame 15) opaque.
    IMG_Raster *out = cook("tw2", 25, 2, 256);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->getPixel(1, 255)->a, 0);
    EXPECT_EQ(out->getPixel(1, 0)->a, 255);
    EXPECT_EQ(out->getPixel(1, 0)->b, 15);
}

TEST_F(COP_TimaTest, FetchesOnlyTheFramesItsLevelsName)
{
    // A sequence of two million frames, black and white a million apart:
    // the 256 levels name at most 511 frames (each level two), and only
    // those are cooked and kept. A cache sized by the black-to-white
    // distance would ask room for a million images from two parameters a
    // synth sets; the frames no level names are never fetched.
    frames->setFrameRange(1, 2000000);
    addWarp("tw", "fblack 1 fwhite 1000000");
    frames->requests.clear();
    ASSERT_NE(cook("tw", 1, 2, 256), nullptr) << errors("tw");
    EXPECT_LE(frames->requests.size(), 511u);
    EXPECT_GE(frames->requests.size(), 256u);
    EXPECT_LE(frames->getCacheSize(), 512);

    // A map of one level cooks one frame (or two when it blends).
    map->height = 1;
    frames->height = 1;
    frames->touch();
    map->touch();
    frames->requests.clear();
    ASSERT_NE(cook("tw", 1, 2, 1), nullptr) << errors("tw");
    EXPECT_EQ(frames->requests.size(), 1u);
}

// Frames of 1 x 256 pixels whose channels hold the frame number, and a
// map whose level is the row; each fetch may scribble over the images
// fetched before it, as a cache reusing their memory would.
struct TimaFrames {
    bool scribble = false;
    std::vector<std::unique_ptr<IMG_Raster>> images;
    static IMG_Raster *fetch(void *user, int selector, OP_Context &ctx)
    {
        TimaFrames *t = static_cast<TimaFrames *>(user);
        if (t->scribble)
            for (auto &old : t->images)
                std::memset(old->getPixels(), 0x55, 256 * 4);
        t->images.push_back(std::make_unique<IMG_Raster>(1, 256, 0));
        IMG_Raster *r = t->images.back().get();
        for (int y = 0; y < 256; y++) {
            UT_RGBA *p = r->getPixel(0, short(y));
            const int v = selector == COP_TIMAWARP_MAP ? y : COPframe(ctx.time);
            *p = UT_RGBA{uint8_t(v), uint8_t(v), uint8_t(v), 255};
        }
        return r;
    }
};

TEST_F(COP_TimaTest, AFrameIsReadBeforeTheNextIsFetched)
{
    std::vector<uint8_t> results[2];
    for (int scribble = 0; scribble < 2; scribble++) {
        SCOPED_TRACE(scribble);
        TimaFrames frames;
        frames.scribble = scribble != 0;
        COP_TimaWarp tima(TimaFrames::fetch, &frames, 1, 30, 0, 0);
        OP_Context c = request(15, 1, 256);
        std::unique_ptr<IMG_Raster> out(tima.warp(c, 5, 25));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(tima.getFetchCount(), 21);
        for (int y = 0; y < 256; y++)
            results[scribble].push_back(out->getPixel(0, short(y))->r);
    }
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[0][0], 5);
    EXPECT_EQ(results[0][255], 25);
}

// Raises the interrupt at the third poll inside the warp's scope, once a
// few frames are summed into every row.
struct TimaStop {
    static int &polls()
    {
        static int n = -1;
        return n;
    }
    static void raise(UT_Interrupt *me, int code, const char *label)
    {
        if (code == UT_INTERRUPT_PUSH && label && std::strcmp(label, "Tima") == 0)
            polls() = 0;
        else if (code == UT_INTERRUPT_POLL && polls() >= 0 && ++polls() == 3)
            me->interrupt(0);
    }
};

TEST_F(COP_TimaTest, AnInterruptedWarpKeepsNoImage)
{
    // Frames are summed into every row in turn, so a warp stopped half-way
    // holds a dimmed image: the engine gives none, the cook keeps none and
    // writes none into the caller's destination, and says it was
    // interrupted; the next cook makes the whole image.
    addWarp("tw", "");
    addWarp("whole", "");
    IMG_Raster *ref = cook("whole", 15, 2, 256);
    ASSERT_NE(ref, nullptr) << errors("whole");
    const IMG_Raster whole(*ref);
    for (const bool toDest : {false, true}) {
        SCOPED_TRACE(toDest ? "into a destination" : "into the cache");
        node("tw")->opChanged(OP_PARM_CHANGED, 0);
        UT_Interrupt own;
        own.setEnabled(1, 0);
        own.setCallback(TimaStop::raise);
        TimaStop::polls() = -1;
        OP_Context c = request(15, 2, 256);
        c.interrupt = &own;
        IMG_Raster dest(2, 256, 0);
        std::memset(dest.getPixels(), 0x5a, 2 * 256 * 4);
        if (toDest)
            c.data = &dest;
        node("tw")->cook(c);
        EXPECT_GE(TimaStop::polls(), 3);
        own.setCallback(nullptr);
        EXPECT_GE(node("tw")->getErrorManager().findError("OP", OP_ERR_INTERRUPTED), 0)
            << errors("tw");
        EXPECT_EQ(errors("tw").find("Insufficient memory"), std::string::npos) << errors("tw");
        OP_Context plain = request(15, 2, 256);
        EXPECT_EQ(node("tw")->findCachedData(plain), nullptr);
        const std::vector<uint8_t> untouched(2 * 256 * 4, 0x5a);
        EXPECT_EQ(std::memcmp(dest.getPixels(), untouched.data(), untouched.size()), 0);

        IMG_Raster *again = cook("tw", 15, 2, 256);
        ASSERT_NE(again, nullptr) << errors("tw");
        EXPECT_TRUE(samePixels(again, &whole));
    }

    // The engine itself: stopped half-way it returns no image.
    TimaFrames seq;
    COP_TimaWarp tima(TimaFrames::fetch, &seq, 1, 30, 0, 0);
    UT_Interrupt own;
    own.setEnabled(1, 0);
    own.setCallback(TimaStop::raise);
    TimaStop::polls() = -1;
    OP_Context c = request(15, 1, 256);
    c.interrupt = &own;
    own.opStart("Cooking");
    std::unique_ptr<IMG_Raster> out(tima.warp(c, 5, 25));
    own.opEnd();
    EXPECT_EQ(out, nullptr);
    EXPECT_LT(tima.getFetchCount(), 21);
}

// Frames of one row band (1 x 32) whose third frame cook is stopped: the
// interrupt is raised and the frame comes back as none, as a stopped cook
// gives it.
struct TimaStoppedFrames {
    UT_Interrupt *boss = nullptr;
    int frameFetches = 0;
    std::vector<std::unique_ptr<IMG_Raster>> images;
    static IMG_Raster *fetch(void *user, int selector, OP_Context &)
    {
        auto *t = static_cast<TimaStoppedFrames *>(user);
        if (selector == COP_TIMAWARP_FRAME && ++t->frameFetches == 3) {
            t->boss->interrupt(0);
            return nullptr;
        }
        t->images.push_back(std::make_unique<IMG_Raster>(1, 32, 0));
        IMG_Raster *r = t->images.back().get();
        for (int y = 0; y < 32; y++) {
            const int v = selector == COP_TIMAWARP_MAP ? y * 8 : 200;
            *r->getPixel(0, short(y)) = UT_RGBA{uint8_t(v), uint8_t(v), uint8_t(v), 255};
        }
        return r;
    }
};

TEST_F(COP_TimaTest, AFrameStoppedInItsCookStopsTheWarp)
{
    // An image no taller than one row band is summed without a poll of
    // its own: a frame lost to the interrupt must still stop the warp,
    // not show as transparent black in an image taken for the whole one.
    UT_Interrupt own;
    own.setEnabled(1, 0);
    TimaStoppedFrames seq;
    seq.boss = &own;
    COP_TimaWarp tima(TimaStoppedFrames::fetch, &seq, 1, 30, 0, 0);
    OP_Context c = request(15, 1, 32);
    c.interrupt = &own;
    own.opStart("Cooking");
    std::unique_ptr<IMG_Raster> out(tima.warp(c, 5, 25));
    own.opEnd();
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(seq.frameFetches, 3);
}

TEST_F(COP_TimaTest, FailuresAndBands)
{
    addWarp("tw", "");
    expectBandsMatch("tw", 15, 2, 256);

    // A sequence that fails shows transparent black...
    frames->fail = true;
    frames->touch();
    IMG_Raster *out = cook("tw", 15, 2, 256);
    ASSERT_NE(out, nullptr) << errors("tw");
    EXPECT_EQ(out->getPixel(1, 100)->a, 0);
    // ... unless every frame is asked for first.
    OP_Context c = request(16, 2, 256);
    c.flags |= COP_TIMAWARP_PREFETCH;
    EXPECT_FALSE(node("tw")->cook(c));
    EXPECT_NE(errors("tw").find("Insufficient memory: /comp/img1/tw"),
              std::string::npos)
        << errors("tw");
    frames->fail = false;
    frames->touch();

    // A map that fails fails the warp.
    map->fail = true;
    map->touch();
    EXPECT_EQ(cook("tw", 15, 2, 256), nullptr);
    EXPECT_NE(errors("tw").find("Insufficient memory"), std::string::npos);
    map->fail = false;
    map->touch();

    // One input is not enough.
    run("opadd tima half\nopwire frames -0 half");
    EXPECT_EQ(cook("half", 15, 2, 256), nullptr);
}

} // namespace
