// The stretch operator: its frame range and frame mapping, its kernels, its
// pixels against a Python transcription of the kernel and the temporal
// filter (tests/cop/layout_ref.py), the input's frame cache, and failures.
#include "tests/cop/CopLayoutFixture.h"

#include <cstring>
#include <fstream>

#include "ch/CH_Manager.h"
#include "cop/COP_Stretch.h"

namespace {

using coptest::LayoutFixture;
using coptest::TestGen;

class COP_StretchTest : public LayoutFixture {
protected:
    COP_Stretch *stretch() { return dynamic_cast<COP_Stretch *>(node("st")); }
    static float fps()
    {
        CH_Manager *m = OPgetRootManager();
        return m ? m->getFramesPerSecond() : 24.0f;
    }
};

TEST_F(COP_StretchTest, Layout)
{
    coptest::expectCopLayout("stretch", {7},
        {{"filter", PRM_WORD_MENU, 1, "0",
          "guassian;triangle;box;motionblur;futureblur;addpast;addfuture"},
         {"filterw", PRM_WORD_INT, 1, "2", ""},
         {"stretch", PRM_WORD_FLOAT, 1, "1", ""},
         {"gain", PRM_WORD_FLOAT, 1, "1", ""},
         {"offset", PRM_WORD_FLOAT, 1, "0", ""},
         {"startopt", PRM_WORD_MENU, 1, "0", "clamp;loop;bounce"},
         {"endopt", PRM_WORD_MENU, 1, "0", "clamp;loop;bounce"}});
}

TEST_F(COP_StretchTest, FrameRangeAndMapping)
{
    gen("gen1", 6, 4, 1, 10);
    run("opadd stretch st\nopwire gen1 -0 st");
    struct Case {
        const char *stretch;
        int start, end;
        float frame, mapped;
    };
    const Case cases[] = {
        {"1", 1, 10, 4, 4},     {"2", 1, 20, 3, 1.5f},
        {"2", 1, 20, 20, 10},   {"0.5", 1, 5, 5, 10},
        {"0.5", 1, 5, 9, 10},   // clamped to the end first
        // The stretch is a float parameter and the end frame is worked in
        // float: 0.9 (0.899999976 as a float) times 10 frames is 9.0 in
        // float, so 9 frames, not the 8 a product in double
        // (8.99999976) would leave. Output frame 9 maps to 9 / 0.9 = 10.
        // Worked with numpy float32.
        {"0.9", 1, 9, 9, 10},   {"0.7", 1, 7, 7, 10},
        {"1.3", 1, 13, 13, 10}, {"2.3", 1, 23, 23, 10},
        // trunc(s x 10 + 1 - 1) for s = 0 or -2 ends before the start: a
        // range without frames, in which the clamp of mapFrame to start
        // .. end would give a frame before the input's first. The range
        // keeps its first frame instead.
        {"0", 1, 1, 1, 1},
        {"-2", 1, 1, 1, -0.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("stretch ") + c.stretch);
        run(std::string("opparm st stretch ") + c.stretch);
        int s = 0, e = 0;
        stretch()->getFrameRange(s, e);
        EXPECT_EQ(s, c.start);
        EXPECT_EQ(e, c.end);
        EXPECT_FLOAT_EQ(stretch()->mapFrame(c.frame), c.mapped);
    }
    // An input that starts later: the range keeps its start.
    run("oprm gen1");
    gen("gen1", 6, 4, 11, 20);
    run("opwire gen1 -0 st\nopparm st stretch 2");
    EXPECT_EQ(stretch()->getStartFrame(), 11);
    EXPECT_EQ(stretch()->getEndFrame(), 30);
}

TEST_F(COP_StretchTest, Kernels)
{
    struct Case {
        const char *what;
        int n, shape;
        float gain, offset;
        std::vector<float> want;
    };
    const Case cases[] = {
        {"one weight", 1, COP_STRETCH_GAUSSIAN, 1, 0, {1}},
        // 2^(x^2 / -1) at x = -1, 0, 1: 0.5, 1, 0.5.
        {"gaussian of 3", 3, COP_STRETCH_GAUSSIAN, 1, 0, {0.25f, 0.5f, 0.25f}},
        {"triangle of 5", 5, COP_STRETCH_TRIANGLE, 1, 0,
         {1 / 9.0f, 2 / 9.0f, 3 / 9.0f, 2 / 9.0f, 1 / 9.0f}},
        {"triangle of 4", 4, COP_STRETCH_TRIANGLE, 1, 0,
         {1 / 6.0f, 2 / 6.0f, 2 / 6.0f, 1 / 6.0f}},
        {"box with gain 2", 4, COP_STRETCH_BOX, 2, 0,
         {0.5f, 0.5f, 0.5f, 0.5f}},
        {"box of 1 with offset -0.5", 1, COP_STRETCH_BOX, 1, -0.5f, {0.5f}},
        // x = -2 .. 2 over 2^(x^2 / -2): 0.25, 0.5^0.5, 1, ...
        {"motion blur of 5", 5, COP_STRETCH_MOTIONBLUR, 1, 0,
         {0.25f / 1.9571068f, 0.70710678f / 1.9571068f, 1 / 1.9571068f, 0,
          0}},
        {"future blur of 3", 3, COP_STRETCH_FUTUREBLUR, 1, 0,
         {0, 1 / 1.5f, 0.5f / 1.5f}},
        {"add past of 4", 4, COP_STRETCH_ADDPAST, 1, 0,
         {0.5f, 0.5f, 0, 0}},
        {"add future of 5", 5, COP_STRETCH_ADDFUTURE, 1, 0,
         {0, 0, 1 / 3.0f, 1 / 3.0f, 1 / 3.0f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> w =
            COP_Stretch::buildKernel(c.n, c.shape, c.gain, c.offset);
        ASSERT_EQ(w.size(), c.want.size());
        for (size_t i = 0; i < w.size(); i++)
            EXPECT_NEAR(w[i], c.want[i], 1e-6f) << i;
    }
    // The width parameter: negative widths count as positive, 0 as 1.
    gen("gen1", 6, 4, 1, 10);
    run("opadd stretch st\nopwire gen1 -0 st");
    const std::pair<const char *, int> widths[] = {
        {"0", 1}, {"-3", 3}, {"2", 2}};
    for (const auto &w : widths) {
        SCOPED_TRACE(w.first);
        run(std::string("opparm st filterw ") + w.first);
        EXPECT_EQ(stretch()->getFilterWidth(0), w.second);
        std::unique_ptr<const float[]> k(stretch()->getFilterKernel(0));
        ASSERT_NE(k, nullptr);
    }
}

TEST_F(COP_StretchTest, PixelsAgainstTheTranscription)
{
    struct Case {
        const char *name;
        const char *parms;
        int frame;
    };
    const Case cases[] = {
        {"stretch 1 box 1 copies", "stretch 1 filter box filterw 1", 4},
        {"stretch 2 frame 3 blends 1 and 2", "stretch 2 filter box filterw 1",
         3},
        {"stretch 2 frame 20", "stretch 2 filter box filterw 1", 20},
        {"stretch 0.5 frame 5 is input 10", "stretch 0.5 filter box filterw 1",
         5},
        {"stretch 0.9 frame 9 is input 10", "stretch 0.9 filter box filterw 1",
         9},
        {"gaussian of 3 clamped at the end", "stretch 0.5 filterw 3", 5},
        {"gaussian of 4 on half frames", "stretch 1 filterw 4", 3},
        {"triangle of 5 looped at the start",
         "stretch 1 filter triangle filterw 5 startopt loop", 1},
        {"bounce at the end", "stretch 1 filter box filterw 5 endopt bounce",
         10},
        {"motion blur of 5", "stretch 1 filter motionblur filterw 5", 6},
        {"add future of 5", "stretch 1 filter addfuture filterw 5", 6},
        {"future blur of 3 at a third", "stretch 3 filter futureblur filterw 3",
         8},
        {"add past of 4", "stretch 1.5 filter addpast filterw 4", 7},
        {"gain 2 saturates", "stretch 1 filter box filterw 3 gain 2", 9},
        {"offset -0.5", "stretch 1 filter box filterw 1 gain 1 offset -0.5",
         9},
    };
    gen("gen1", 6, 4, 1, 10);
    run("opadd stretch st\nopwire gen1 -0 st");
    std::ostringstream json;
    json << "[";
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        run("opparm st filter guassian filterw 2 stretch 1 gain 1 offset 0 "
            "startopt clamp endopt clamp");
        run(std::string("opparm st ") + c.parms);
        IMG_Raster *out = cook("st", c.frame, 6, 4);
        ASSERT_NE(out, nullptr) << errors("st");
        COP_Node *st = node("st");
        const std::string path = dump(out, "case" + std::to_string(i));
        json << (i++ ? ",\n" : "") << "{\"name\":\"" << c.name
             << "\",\"fps\":" << fps() << ",\"start\":1,\"end\":10"
             << ",\"stretch\":" << st->evalFloat("stretch", 0, 0.0f)
             << ",\"width\":" << st->evalInt("filterw", 0, 0.0f)
             << ",\"shape\":" << st->evalInt("filter", 0, 0.0f)
             << ",\"gain\":" << st->evalFloat("gain", 0, 0.0f)
             << ",\"offset\":" << st->evalFloat("offset", 0, 0.0f)
             << ",\"startmode\":" << st->evalInt("startopt", 0, 0.0f)
             << ",\"endmode\":" << st->evalInt("endopt", 0, 0.0f)
             << ",\"frame\":" << c.frame << ",\"w\":6,\"h\":4,\"got\":\""
             << path << "\"}";
    }
    json << "]\n";
    const std::string cases_path = dir.file("stretch.json");
    ASSERT_TRUE(kvtest::writeFile(cases_path, json.str()));
    std::string report;
    EXPECT_EQ(reference("stretch " + cases_path, &report), 0) << report;

    // The headline case by hand: frame 3 of stretch 2 blends input frames
    // 1 and 2 half and half (blue holds the frame): (128 + 256) / 255.
    run("opparm st stretch 2 filter box filterw 1 gain 1 offset 0");
    IMG_Raster *out = cook("st", 3, 6, 4);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->getPixel(0, 0)->b, 2);
    EXPECT_EQ(out->getPixel(5, 3)->a, 255);
}

TEST_F(COP_StretchTest, FramesCacheAndFailures)
{
    TestGen *g = gen("gen1", 6, 4, 1, 10);
    run("opadd stretch st\nopwire gen1 -0 st\nopparm st filterw 5");
    // Each input frame the kernel reaches is asked once; the input keeps
    // them all (width + 2).
    g->requests.clear();
    ASSERT_NE(cook("st", 5, 6, 4), nullptr) << errors("st");
    std::vector<int> frames;
    for (const auto &r : g->requests)
        frames.push_back(r.frame);
    EXPECT_EQ(frames, (std::vector<int>{3, 4, 5, 6, 7}));
    EXPECT_GE(g->getCacheSize(), 7);

    // An input that fails: "Insufficient memory" with the node's path.
    g->fail = true;
    g->touch();
    EXPECT_EQ(cook("st", 6, 6, 4), nullptr);
    EXPECT_NE(errors("st").find("Insufficient memory: /comp/img1/st"),
              std::string::npos)
        << errors("st");
    // With a destination the failure is reported too.
    IMG_Raster dest(6, 4, 0);
    OP_Context c = request(6, 6, 4);
    c.data = &dest;
    node("st")->cook(c);
    EXPECT_NE(errors("st").find("Insufficient memory"), std::string::npos);
    g->fail = false;
    g->touch();

    // A kernel wider than the input's frame cache can hold is refused
    // before anything is fetched.
    run("opparm st filterw 40000");
    g->requests.clear();
    EXPECT_EQ(cook("st", 5, 6, 4), nullptr);
    EXPECT_TRUE(g->requests.empty());
    EXPECT_NE(errors("st").find("Insufficient memory"), std::string::npos);
}

TEST_F(COP_StretchTest, FramesSummedOutliveTheInputsCaches)
{
    // An input that drops its cached frames while the next one cooks still
    // gives the same blend: the frames summed are the stretch's own.
    auto *g = dynamic_cast<coptest::LayoutGen *>(gen("gen1", 6, 4, 1, 10));
    ASSERT_NE(g, nullptr);
    run("opadd stretch st\nopwire gen1 -0 st\nopparm st filterw 5");
    IMG_Raster *kept = cook("st", 5, 6, 4);
    ASSERT_NE(kept, nullptr) << errors("st");
    const IMG_Raster want(*kept);
    g->forget = true;
    g->touch();
    IMG_Raster *again = cook("st", 5, 6, 4);
    ASSERT_NE(again, nullptr) << errors("st");
    EXPECT_EQ(std::memcmp(again->getPixels(), want.getPixels(),
                          IMG_Raster::pixelBytes(6, 4, 0)),
              0);
}

} // namespace

namespace {

// A saved project that chains the layout operators loads and cooks (the
// same project seeds the COP project fuzzer).
TEST_F(COP_StretchTest, AProjectOfTheLayoutOperatorsLoadsAndCooks)
{
    std::ifstream in(kvtest::sourceDir() +
                         "/fuzz/corpus/cop_project_load/layout.kvn",
                     std::ios::binary);
    ASSERT_TRUE(in.good());
    ASSERT_LT(director->load(in, 0, 0, nullptr, 0), 3);
    // The load made the network anew.
    comp = dynamic_cast<OP_Network *>(director->findNode("/comp/img1"));
    ASSERT_NE(comp, nullptr);
    COP_Node *st = COPcast(director->findNode("/comp/img1/stretch1"));
    ASSERT_NE(st, nullptr);
    EXPECT_FLOAT_EQ(st->evalFloat("stretch", 0, 0.0f), 2.5f);
    EXPECT_FLOAT_EQ(COPcast(director->findNode("/comp/img1/crop1"))
                        ->evalFloat("crop", 2, 0.0f),
                    1.5f);
    // A 100 x 100 source in place of its colour generator: crop 150 x 120
    // -> scale 75 x 240 -> mosaic of 3 x 2 tiles with margins 2 and 1.
    gen("src", 100, 100, 1, 10);
    run("opwire src -0 crop1");
    OP_Context c = request(2, 0, 0);
    st->getResolution(c);
    EXPECT_EQ(c.xres, 3 * (75 + 4));
    EXPECT_EQ(c.yres, 2 * (240 + 2));
    IMG_Raster *image = cookImage(st, c);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getXres(), c.xres);
}

} // namespace
