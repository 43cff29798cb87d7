// The Image operator on the images of the COP test generator (red = row,
// green = column, blue = frame, alpha = 255): every crop mode, the value
// units, the edge rules and the U/V sampling checked against an independent
// numpy/scipy reference (tests/chop/image_ref.py), the errors, the budget of
// "Full Image" and the parameter layout.
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Image.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/cop/CopTestFixture.h"

namespace {

using coptest::TestGen;

// Tests work on one generator, gen1, inside the network img1. They set it with image(), and each
// test makes and removes its own "im" operator by command. In this generator green is the column
// and red the row, so an expected sample value names the pixel that was read.
class CHOP_ImageTest : public kvtest::ChopOpFixture {
protected:
    // The base SetUp has to come first because director is used right after it. The assertions are
    // fatal on purpose: GoogleTest skips the test body when SetUp fails fatally, so the tests can
    // use comp and gen without null checks.
    void SetUp() override
    {
        kvtest::ChopOpFixture::SetUp();
        coptest::addTestTypes();
        OP_Network *mgr = director->getManager(OP_MANAGER_COMP);
        ASSERT_NE(mgr, nullptr);
        comp = static_cast<OP_Network *>(mgr->createNode("comp", "img1"));
        ASSERT_NE(comp, nullptr);
        // The cast gives null for a node of another type as well as for a failed creation, and the
        // assertion below catches both.
        gen = dynamic_cast<TestGen *>(comp->createNode("testgen", "gen1"));
        ASSERT_NE(gen, nullptr);
    }
    // The generator's size (0 x 0: the default resolution) and depth.
    void image(int w, int h, int deep = 0)
    {
        // A depth of 0 is the 8-bit raster and 1 the 16-bit one in the cases below. Size and depth
        // are set before touch(), so whatever cooks after it finds the new values together.
        gen->width = w;
        gen->height = h;
        gen->setRasterDepth(deep);
        gen->touch();
    }

    // One case for the reference: the operator's parameters as given and
    // the channels it made.
    struct Case {
        // Copied into the JSON line without escaping, so it must hold no quotes or backslashes.
        std::string what;
        // A size of 0 leaves the generator at its default, which runCase reports to the reference
        // as 640 or 486.
        int w, h, deep;
        std::string parms; // opparm words
        // Samples for the optional U/V input, paired by index. Only u is tested for being empty,
        // so both are filled or both left out.
        std::vector<float> u, v;
    };
    // Cooks one case and returns it as one line of JSON. The parameters are evaluated from the
    // node, not copied from the case's words, so the reference also gets the defaults a case
    // leaves alone, and menus arrive as numbers: "crop block" is written as 3.
    std::string runCase(const Case &c)
    {
        image(c.w, c.h, c.deep);
        run("opadd image im\nopparm im net img1 cop gen1 " + c.parms);
        if (!c.u.empty()) {
            source("uv", {"u", "v"}, {c.u, c.v});
            run("opwire uv -0 im");
        }
        const CL_Clip *clip = cook("im");
        // A fatal assertion can't be used in a function that returns a value. After a null clip
        // the code goes on, and the loop that writes the channels tests clip again.
        EXPECT_NE(clip, nullptr) << c.what << errors("im");
        CHOP_Node *n = node("im");
        auto ev = [&](const char *p, int k = 0) { return n->evalFloat(p, k, 0.0f); };
        auto ei = [&](const char *p) { return n->evalInt(p, 0, 0.0f); };
        std::ostringstream o;
        // Nine significant digits are enough to read any float back exactly, so the reference
        // works from the same parameter values as the operator.
        o.precision(9);
        o << "{\"what\":\"" << c.what << "\",\"w\":" << (c.w ? c.w : 640)
          << ",\"h\":" << (c.h ? c.h : 486) << ",\"deep\":" << c.deep << ",\"frame\":1"
          << ",\"units\":" << ei("rgbaunit") << ",\"crop\":" << ei("crop")
          << ",\"uv\":" << ei("uvunits") << ",\"ustart\":" << ev("ustart")
          << ",\"uend\":" << ev("uend") << ",\"vstart\":" << ev("vstart")
          << ",\"vend\":" << ev("vend") << ",\"interp\":" << ei("interp")
          << ",\"left\":" << ei("imageleft") << ",\"right\":" << ei("imageright")
          << ",\"bottom\":" << ei("imagebottom") << ",\"top\":" << ei("imagetop")
          << ",\"defcolor\":[" << ev("defcolor", 0) << "," << ev("defcolor", 1) << ","
          << ev("defcolor", 2) << "," << ev("defcolor", 3) << "],\"names\":[";
        const char *comps[] = {"r", "g", "b", "a"};
        for (int k = 0; k < 4; k++) {
            UT_String s;
            n->evalString(s, comps[k], 0, 0.0f);
            // Streaming a null char pointer is undefined, so a null buffer is written as an empty
            // name.
            o << (k ? "," : "") << "\"" << (s.buffer() ? s.buffer() : "") << "\"";
        }
        o << "]";
        if (!c.u.empty())
            o << ",\"u\":" << kvtest::ChopRefCases::list(c.u)
              << ",\"v\":" << kvtest::ChopRefCases::list(c.v);
        // Channels are keyed by track name. With a null clip the object stays empty but the line
        // is still valid JSON.
        o << ",\"got\":{";
        for (int i = 0; clip && i < clip->getNumTracks(); i++)
            o << (i ? "," : "") << "\"" << clip->getTrack(i)->getName()
              << "\":" << kvtest::ChopRefCases::list(samples(clip, i));
        o << "}}\n";
        // The next case adds nodes under the same names, so both are removed here, after the
        // samples have been written out.
        run("oprm im");
        if (!c.u.empty())
            run("oprm uv");
        return o.str();
    }

    OP_Network *comp = nullptr;
    TestGen *gen = nullptr;
};

// The generator keeps its initial size, as image() isn't called. U and V of 0.5 give column 0.5 x
// 640 = 320 and row 0.5 x 486 = 243; the 8-bit green wraps 320 to 64. Blue is 1 because Frame
// defaults to 1.
TEST_F(CHOP_ImageTest, DefaultsReadTheMiddlePixel)
{
    // 640 x 486 by default: pixel (320, 243) in 0 to 255.
    run("opadd image im\nopparm im net img1 cop gen1");
    const CL_Clip *clip = cook("im");
    ASSERT_NE(clip, nullptr) << errors("im");
    EXPECT_EQ(names(clip), (std::vector<std::string>{"r", "g", "b", "a"}));
    EXPECT_EQ(samples(clip, "r"), std::vector<float>{243});
    EXPECT_EQ(samples(clip, "g"), std::vector<float>{320 % 256});
    EXPECT_EQ(samples(clip, "b"), std::vector<float>{1});
    EXPECT_EQ(samples(clip, "a"), std::vector<float>{255});
    EXPECT_FLOAT_EQ(clip->getRate(), 60.0f);
}

TEST_F(CHOP_ImageTest, CropsUnitsAndEdgesAgainstReference)
{
    // Edges not named in a case are Cycle, the menus' default. In the wrapping row, U 0.75 and
    // 0.25 of width 16 are columns 12 and 4, so the end lies left of the start. In the "cycle far
    // past" case the block starts more than two widths to the left: column -12 of 5 cycles to 3.
    const std::vector<Case> cases = {
        {"defaults", 0, 0, 0, "", {}, {}},
        {"row wraps across the right edge", 16, 4, 0, "crop row ustart 0.75 uend 0.25", {}, {}},
        {"block of the upper rows", 6, 4, 0, "crop block ustart 0 uend 1 vstart 0.5 vend 1",
         {}, {}},
        {"column", 5, 7, 0, "crop col ustart 0.2 vstart 0 vend 1", {}, {}},
        {"full image", 9, 5, 0, "crop full", {}, {}},
        {"red left empty", 9, 5, 0, "crop full r ''", {}, {}},
        {"left default colour", 8, 3, 0,
         "crop row uvunits pixel ustart -3 uend 4 imageleft default defcolor 0.5 0.25 1 0.1",
         {}, {}},
        {"hold both sides", 8, 3, 0,
         "crop block uvunits pixel ustart -3 uend 11 vstart -2 vend 5 imageleft hold "
         "imageright hold imagebottom hold imagetop hold",
         {}, {}},
        {"cycle far past both sides", 5, 3, 0,
         "crop block uvunits pixel ustart -12 uend 13 vstart -4 vend 6", {}, {}},
        {"mirror is asymmetric", 5, 3, 0,
         "crop block uvunits pixel ustart -12 uend 13 vstart -4 vend 6 imageleft mirror "
         "imageright mirror imagebottom mirror imagetop mirror",
         {}, {}},
        {"top default colour in 65535 units", 4, 3, 0,
         "crop block uvunits pixel ustart 0 uend 4 vstart 1 vend 5 imagetop default "
         "rgbaunit u65536 defcolor 1 0 0.5 1",
         {}, {}},
        {"8-bit in 0 to 1", 4, 2, 0, "crop full rgbaunit u1", {}, {}},
        {"16-bit in 0 to 1", 4, 2, 1, "crop full rgbaunit u1", {}, {}},
        {"16-bit in 0 to 255", 4, 2, 1, "crop full rgbaunit u256", {}, {}},
        {"16-bit in 0 to 65535", 4, 2, 1, "crop full rgbaunit u65536", {}, {}},
        {"nearest by U and V", 7, 5, 0, "",
         {0, 0.1f, 0.3f, 0.62f, 1, 1.3f, -0.2f, -1.1f},
         {0, 0.2f, 0.9f, 0.45f, 1, 0.1f, 1.4f, -0.3f}},
        {"linear by U and V", 7, 5, 0, "interp linear",
         {0, 0.1f, 0.3f, 0.62f, 1, 1.3f, -0.2f, -1.1f},
         {0, 0.2f, 0.9f, 0.45f, 1, 0.1f, 1.4f, -0.3f}},
        {"linear with mirror and default edges", 6, 4, 1,
         "interp linear imageleft mirror imageright default imagebottom hold imagetop mirror "
         "defcolor 0.2 0.4 0.6 0.8 rgbaunit u1",
         {-0.4f, -0.05f, 0.5f, 0.97f, 1.08f, 1.5f}, {-0.3f, 0.02f, 0.5f, 1.1f, 1.6f, 0.7f}},
        {"nearest in pixels", 6, 4, 0, "uvunits pixel imageright hold",
         {0, 2.4f, 5.6f, 7, -2.2f}, {0, 1.2f, 3.4f, 2, 3}},
    };
    // All cases go to the script in one run. The check inside runCase isn't fatal, so a case that
    // fails to cook doesn't keep the later ones from being compared.
    std::string lines;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        lines += runCase(c);
    }
    std::string report;
    // The report is streamed only after the call has returned, so it already holds the script's
    // text when a failure is printed.
    EXPECT_EQ(reference("image_ref.py", lines, &report), 0) << report;
}

TEST_F(CHOP_ImageTest, KeptQuirks)
{
    // 8-bit 255 reads 255/256 in 0 to 1 units; 16-bit 65535 reads 1.
    const struct {
        int deep;
        float alpha;
    } rows[] = {{0, 0.99609375f}, {1, 1.0f}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.deep);
        image(4, 4, r.deep);
        run("opadd image im\nopparm im net img1 cop gen1 rgbaunit u1");
        // Exact comparison works here because 255/256 has an exact float value.
        EXPECT_EQ(samples(cook("im"), "a"), std::vector<float>{r.alpha});
        run("oprm im");
    }
    // The crop sampler scales by the width (U Start 1 addresses column
    // width, which Image Right handles) but the input sampler by width - 1.
    image(8, 2);
    // U Start 1 of width 8 is column 8, one past the last. Hold brings it back to 7, and Cycle,
    // set below on the same node, to 0.
    run("opadd image im\nopparm im net img1 cop gen1 ustart 1 imageright hold");
    EXPECT_EQ(samples(cook("im"), "g"), std::vector<float>{7});
    run("opparm im imageright cycle");
    EXPECT_EQ(samples(cook("im"), "g"), std::vector<float>{0});
    // Mirror maps -1 to column 1 but column width to width - 1.
    run("opparm im uvunits pixel imageleft mirror imageright mirror ustart -1");
    EXPECT_EQ(samples(cook("im"), "g"), std::vector<float>{1});
    run("opparm im ustart 8");
    EXPECT_EQ(samples(cook("im"), "g"), std::vector<float>{7});
}

// Both samplers read the Default Color at the cook time: an animated
// colour reaches the samples outside the image.
TEST_F(CHOP_ImageTest, DefaultColorFollowsTheCookTime)
{
    image(4, 2);
    source("uv", {"u", "v"}, {{-2.0f}, {0.0f}});
    // At 0.25 seconds the expression gives 0.25 x 2 = 0.5, and the 0 to 1 units leave that value
    // unscaled.
    run("opadd image im\nopparm im net img1 cop gen1 rgbaunit u1 imageleft default\n"
        "chadd im defcolorr\nchkey -t 0 -F '$T * 2' /ch/ch1/im/defcolorr");
    const struct {
        const char *what;
        const char *setup;
    } cases[] = {{"crop", "opparm im crop pixel uvunits pixel ustart -1"},
                 {"input", "opwire uv -0 im"}};
    // The order of the rows matters, since both act on the same node. The input row keeps the
    // pixel units set by the crop row, so its U of -2 is column -2, left of the image like the
    // crop's -1.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        run(c.setup);
        EXPECT_EQ(samples(cook("im", 0.25f), "r"), std::vector<float>{0.5f}) << errors("im");
    }
}

// Modes are numbered in the menus' order: 0 hold, 1 cycle, 2 mirror, 3 default. Mirror with size 5
// counts back from the right edge, 5 to 4 and 10 to 0, while -6 gives 3, the same as reflecting it
// to 6 and counting back. Default returns the index unchanged and sets the flag only when it is
// outside. The size 1 rows check that a single column still gives 0.
TEST_F(CHOP_ImageTest, WrapIndexTable)
{
    const struct {
        int low, high, size, index, want, def;
    } rows[] = {
        {0, 0, 5, 7, 4, 0},  {0, 0, 5, -3, 0, 0},  {1, 1, 5, 12, 2, 0},  {1, 1, 5, -5, 0, 0},
        {1, 1, 5, -6, 4, 0}, {2, 2, 5, 5, 4, 0},   {2, 2, 5, 10, 0, 0},  {2, 2, 5, -1, 1, 0},
        {2, 2, 5, -6, 3, 0}, {3, 3, 5, 5, 5, 1},   {3, 3, 5, -1, -1, 1}, {3, 3, 5, 2, 2, 0},
        {1, 2, 1, -3, 0, 0}, {2, 2, 1, 3, 0, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.low) + " " + std::to_string(r.index));
        // Starts at a value the table never expects, so a call that leaves the flag unwritten
        // fails.
        int def = -7;
        EXPECT_EQ(CHOPimageWrapIndex(r.low, r.high, r.size, r.index, def), r.want);
        EXPECT_EQ(def, r.def);
    }
}

// Each row makes a fresh operator, so an error can't carry over from the row before.
TEST_F(CHOP_ImageTest, Errors)
{
    image(4, 4);
    const struct {
        const char *what;
        const char *parms;
        bool input;
        const char *text;
    } rows[] = {
        {"no network", "net nothere cop gen1", false, "Cannot cook specified raster"},
        {"no operator", "net img1 cop nothere", false, "Cannot cook specified raster"},
        {"zero rate", "net img1 cop gen1 rate 0", false, "Sample rate is zero."},
        {"one input channel", "net img1 cop gen1", true,
         "The input CHOP must contain 2 channels for U and V."},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        run(std::string("opadd image im\nopparm im ") + r.parms);
        if (r.input) {
            source("u1", {"u"}, {{0.5f}});
            run("opwire u1 -0 im");
        }
        const CL_Clip *clip = cook("im");
        EXPECT_NE(errors("im").find(r.text), std::string::npos) << errors("im");
        // A failed cook may return null or a clip, but a clip must have no channels.
        if (clip) {
            EXPECT_EQ(clip->getNumTracks(), 0);
        }
        run("oprm im");
        if (r.input)
            run("oprm u1");
    }
    // A generator that fails to cook.
    gen->fail = true;
    // The failing generator comes last because the flag isn't cleared again in this test.
    gen->touch();
    run("opadd image im\nopparm im net img1 cop gen1");
    cook("im");
    EXPECT_NE(errors("im").find("Cannot cook specified raster"), std::string::npos);
}

// The first raster asks for 4200 x 4100 x 4 = 68,880,000 samples. The block spans about 2e9
// positions each way, and with four channels that is about 1.6e19 samples, more than a signed
// 64-bit integer holds, so the size check has to withstand such products too.
TEST_F(CHOP_ImageTest, FullImageKeepsToTheBudget)
{
    // A full image of a large raster asks for width x height x 4 samples;
    // past the node's sample budget the cook refuses before allocating.
    image(4200, 4100);
    run("opadd image im\nopparm im net img1 cop gen1 crop full");
    cook("im");
    EXPECT_NE(errors("im"), "");
    // A block of far-apart pixel positions is refused the same way.
    image(4, 4);
    // The raster is small again, so only the block's extent can cause this refusal.
    run("opparm im crop block uvunits pixel ustart -1e9 uend 1e9 vstart -1e9 vend 1e9");
    cook("im");
    EXPECT_NE(errors("im"), "");
}

TEST_F(CHOP_ImageTest, RecooksWhenTheImageChanges)
{
    // A row across the whole width: the operator follows a change of the
    // composite operator without a change of its own parameters.
    image(4, 4);
    run("opadd image im\nopparm im net img1 cop gen1 crop row ustart 0 uend 1");
    EXPECT_EQ(samples(cook("im"), "g"), (std::vector<float>{0, 1, 2, 3}));
    // Nothing is set on the operator between the two cooks, so the new samples can only come from
    // the generator's change. U End 1 adds no sample for the column at the width: four columns
    // give four samples, then six give six.
    image(6, 4);
    EXPECT_EQ(samples(cook("im"), "g"), (std::vector<float>{0, 1, 2, 3, 4, 5}));
}

TEST_F(CHOP_ImageTest, ParameterLayout)
{
    // The order of these words fixes the mode numbers that the index table and the reference lines
    // use.
    const char *edges = "hold;cycle;mirror;default";
    // The first list gives the group sizes, 8 + 7 + 5 + 5 = 25, one for each row below. A new
    // parameter needs both its row and a larger count in its group.
    kvtest::expectChopLayout("image", {8, 7, 5, 5},
        {
            {"net", PRM_WORD_STRING, 1, "", nullptr},
            {"cop", PRM_WORD_STRING, 1, "", nullptr},
            {"frame", PRM_WORD_FLOAT, 1, "1", ""},
            {"r", PRM_WORD_STRING, 1, "r", ""},
            {"g", PRM_WORD_STRING, 1, "g", ""},
            {"b", PRM_WORD_STRING, 1, "b", ""},
            {"a", PRM_WORD_STRING, 1, "a", ""},
            {"rgbaunit", PRM_WORD_MENU, 1, "1", "u1;u256;u65536"},
            {"crop", PRM_WORD_MENU, 1, "0", "pixel;row;col;block;full"},
            {"uvunits", PRM_WORD_MENU, 1, "0", "norm;pixel"},
            {"ustart", PRM_WORD_FLOAT, 1, "0.5", ""},
            {"uend", PRM_WORD_FLOAT, 1, "1", ""},
            {"vstart", PRM_WORD_FLOAT, 1, "0.5", ""},
            {"vend", PRM_WORD_FLOAT, 1, "1", ""},
            {"interp", PRM_WORD_MENU, 1, "0", "nearest;linear"},
            {"imageleft", PRM_WORD_MENU, 1, "1", edges},
            {"imageright", PRM_WORD_MENU, 1, "1", edges},
            {"imagebottom", PRM_WORD_MENU, 1, "1", edges},
            {"imagetop", PRM_WORD_MENU, 1, "1", edges},
            {"defcolor", PRM_WORD_RGBA_UNLINKED, 4, "0,0,0,0", ""},
            {"start", PRM_WORD_FLOAT, 1, "0", ""},
            {"rate", PRM_WORD_FLOAT, 1, "60", ""},
            {"left", PRM_WORD_MENU, 1, "0", nullptr},
            {"right", PRM_WORD_MENU, 1, "0", nullptr},
            {"defval", PRM_WORD_FLOAT, 1, "0", ""},
        });
}

} // namespace
