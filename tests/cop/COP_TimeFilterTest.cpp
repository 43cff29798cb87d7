// The time filter operator: the stretch class under its own name and
// folder. Its layout, its weights at whole frames, its pixels against the
// Python transcription of the temporal filter (tests/cop/layout_ref.py),
// its range, 16-bit frames, failures and bands.
#include "tests/cop/CopTimeFixture.h"

#include "ch/CH_Manager.h"
#include "cop/COP_Timefilter.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"

namespace {

using coptest::TestGen;
using coptest::TimeFixture;

class COP_TimeFilterTest : public TimeFixture {};

TEST_F(COP_TimeFilterTest, Layout)
{
    coptest::expectCopLayout("timefilter", {7},
        {{"filter", PRM_WORD_MENU, 1, "0",
          "guassian;triangle;box;motionblur;futureblur;addpast;addfuture"},
         {"filterw", PRM_WORD_INT, 1, "2", ""},
         {"stretch", PRM_WORD_FLOAT, 1, "1", ""},
         {"gain", PRM_WORD_FLOAT, 1, "1", ""},
         {"offset", PRM_WORD_FLOAT, 1, "0", ""},
         {"startopt", PRM_WORD_MENU, 1, "0", "clamp;loop;bounce"},
         {"endopt", PRM_WORD_MENU, 1, "0", "clamp;loop;bounce"}});
}

// What the layout test leaves out: the registration, the folder names,
// the labels, the slider ends and the menus' labels and type.
TEST_F(COP_TimeFilterTest, RegistrationLabelsRangesAndMenus)
{
    OP_OperatorType *op = COPgetOperatorTable()->getOperatorType("timefilter");
    ASSERT_NE(op, nullptr);
    EXPECT_STREQ(op->getLabel().buffer(), "Time filter");
    EXPECT_EQ(op->getMinInputs(), 1);
    EXPECT_EQ(op->getMaxInputs(), 1);
    EXPECT_EQ(op->getFlags(), 0u);
    // The node is the time filter's own class, which cooks as the stretch.
    run("opadd timefilter tfclass");
    EXPECT_NE(dynamic_cast<COP_Timefilter *>(node("tfclass")), nullptr);
    const PRM_Template *t = op->getTemplates();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t[0].getDefault(1), nullptr);
    EXPECT_STREQ(t[0].getDefault(0)->getString(), "Timefilter");
    EXPECT_STREQ(t[0].getDefault(1)->getString(), "Frame");
    struct Row {
        const char *label;
        bool ranged;
        float lo, hi;
        const char *menu;  // labels, ';'-separated
    } rows[] = {
        {"Filter type", false, 0, 0,
         "Gaussian;Triangle;Box;Motion blur;Future blur;Add past;Add future"},
        {"Filter width", true, 1, 10, nullptr},
        {"Stretch", false, 0, 0, nullptr},
        {"Gain", true, -2, 2, nullptr},
        {"Offset", true, -0.5f, 0.5f, nullptr},
        {"Start options", false, 0, 0, "Clamp;Loop;Bounce"},
        {"End options", false, 0, 0, "Clamp;Loop;Bounce"},
    };
    for (int i = 0; i < 7; i++) {
        const Row &r = rows[i];
        const PRM_Template &p = t[i + 1];
        SCOPED_TRACE(r.label);
        EXPECT_STREQ(p.getLabel(), r.label);
        const PRM_Range *range = p.getRangePtr();
        EXPECT_EQ(range != nullptr, r.ranged);
        if (range && r.ranged) {
            // Slider ends, not limits: the value may pass them.
            EXPECT_FLOAT_EQ((float)range->getMin(), r.lo);
            EXPECT_FLOAT_EQ((float)range->getMax(), r.hi);
            EXPECT_TRUE(range->hasMinUI() && range->hasMaxUI());
            EXPECT_FALSE(range->isMinRestricted() || range->isMaxRestricted());
        }
        const PRM_ChoiceList *menu = p.getChoiceListPtr();
        EXPECT_EQ(menu != nullptr, r.menu != nullptr);
        if (menu && r.menu) {
            EXPECT_EQ(menu->getType(), 0x1001);
            std::string labels;
            for (PRM_Name *n = menu->getItems(); n && n->getToken(); n++)
                labels += std::string(labels.empty() ? "" : ";") + n->getLabel();
            EXPECT_EQ(labels, r.menu);
        }
    }
}

TEST_F(COP_TimeFilterTest, DefaultsWeighAQuarterAHalfAndAQuarter)
{
    // Blue holds the frame's low byte: around frame 256 only the previous
    // frame (255) is bright, around 255 the previous two.
    TestGen *g = gen("g", 4, 3, 1, 300);
    run("opadd timefilter tf\nopwire g -0 tf");
    g->requests.clear();
    IMG_Raster *out = cook("tf", 256, 4, 3);
    ASSERT_NE(out, nullptr) << errors("tf");
    EXPECT_EQ(out->getPixel(0, 0)->b, 64); // 255 x 0.25
    std::vector<int> asked;
    for (const auto &r : g->requests)
        asked.push_back(r.frame);
    EXPECT_EQ(asked, (std::vector<int>{255, 256, 257}));
    out = cook("tf", 255, 4, 3);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->getPixel(0, 0)->b, 192); // 254 x 0.25 + 255 x 0.5
    // The range is the input's with a stretch of 1.
    int s = 0, e = 0;
    node("tf")->getFrameRange(s, e);
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(1, 300));
}

TEST_F(COP_TimeFilterTest, PixelsAgainstTheTranscription)
{
    struct Case {
        const char *name;
        const char *parms;
        int frame;
    };
    const Case cases[] = {
        {"defaults", "", 5},
        {"defaults at the start", "", 1},
        {"motion blur of 5", "filter motionblur filterw 5", 6},
        {"add future of 5", "filter addfuture filterw 5", 6},
        {"triangle of 5 looped at the start",
         "filter triangle filterw 5 startopt loop", 2},
        {"box of 4 bounced at the end", "filter box filterw 4 endopt bounce",
         10},
        {"re-timed by 2", "stretch 2 filter box filterw 1", 3},
    };
    gen("g", 6, 4, 1, 10);
    std::ostringstream json;
    json << "[";
    int i = 0;
    CH_Manager *m = OPgetRootManager();
    const float fps = m ? m->getFramesPerSecond() : 24.0f;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "tf" + std::to_string(i);
        run("opadd timefilter " + name + "\nopwire g -0 " + name);
        if (*c.parms)
            run("opparm " + name + " " + c.parms);
        IMG_Raster *out = cook(name, c.frame, 6, 4);
        ASSERT_NE(out, nullptr) << errors(name);
        COP_Node *n = node(name);
        const std::string path = dump(out, name);
        json << (i++ ? ",\n" : "") << "{\"name\":\"" << c.name
             << "\",\"fps\":" << fps << ",\"start\":1,\"end\":10"
             << ",\"stretch\":" << n->evalFloat("stretch", 0, 0.0f)
             << ",\"width\":" << n->evalInt("filterw", 0, 0.0f)
             << ",\"shape\":" << n->evalInt("filter", 0, 0.0f)
             << ",\"gain\":" << n->evalFloat("gain", 0, 0.0f)
             << ",\"offset\":" << n->evalFloat("offset", 0, 0.0f)
             << ",\"startmode\":" << n->evalInt("startopt", 0, 0.0f)
             << ",\"endmode\":" << n->evalInt("endopt", 0, 0.0f)
             << ",\"frame\":" << c.frame << ",\"w\":6,\"h\":4,\"got\":\""
             << path << "\"}";
    }
    json << "]\n";
    const std::string casesPath = dir.file("timefilter.json");
    ASSERT_TRUE(kvtest::writeFile(casesPath, json.str()));
    std::string report;
    EXPECT_EQ(reference("stretch " + casesPath, &report), 0) << report;
}

TEST_F(COP_TimeFilterTest, DeepFramesFailuresAndBands)
{
    TestGen *g = gen("g", 6, 8, 1, 10);
    run("opadd timefilter tf\nopwire g -0 tf");
    expectBandsMatch("tf", 5, 6, 8);

    // A full 16-bit channel through a weight of 1 comes out as 65279: the
    // 16-bit sum is divided by 256, not 255.
    run("opparm tf filter box filterw 1");
    IMG_Raster *out = cook("tf", 4, 6, 8, 0, 0, 1);
    ASSERT_NE(out, nullptr) << errors("tf");
    ASSERT_EQ(out->getDepth(), 1);
    EXPECT_EQ(out->getPixel16(0, 0)->a, 65279);

    // An input that fails is an error and leaves no image.
    g->fail = true;
    g->touch();
    EXPECT_EQ(cook("tf", 6, 6, 8), nullptr);
    EXPECT_NE(errors("tf").find("Insufficient memory: /comp/img1/tf"),
              std::string::npos)
        << errors("tf");
}

} // namespace
