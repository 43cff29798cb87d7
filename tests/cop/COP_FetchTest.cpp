// The fetch operator: the names of a COP network and a COP, their menus,
// the fetched image, frame range and time dependence, and the failures
// (missing names, a self-fetch, a renamed or failing source).
#include "tests/cop/CopGenFixture.h"

#include <string>
#include <vector>

#include "cop/COP_Fetch.h"
#include "cop/COP_Table.h"
#include "img/IMG_Raster.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Template.h"
#include "prm/PRM_ParmList.h"

namespace {

using coptest::CopGenFixture;
using coptest::TestGen;

class COP_FetchTest : public CopGenFixture {
protected:
    void SetUp() override
    {
        CopGenFixture::SetUp();
        OP_Network *mgr = director->getManager(OP_MANAGER_COMP);
        other = static_cast<OP_Network *>(mgr->createNode("comp", "img2"));
        ASSERT_NE(other, nullptr);
        source = dynamic_cast<TestGen *>(other->createNode("testgen", "src"));
        ASSERT_NE(source, nullptr);
        source->width = 8;
        source->height = 6;
        source->setFrameRange(1, 10);
        run("opadd fetch f");
    }
    // The tokens of the generated menu of a parameter of f, "a;b;...".
    // The list ends at the end item or at an empty item without a label.
    std::string menu(const char *token)
    {
        COP_Node *f = node("f");
        PRM_Parm *p = f->getParmList()->getParm(token);
        PRM_Name *items = nullptr;
        p->getTemplate()->getChoiceListPtr()->getChoiceNames(items, f);
        std::string got;
        for (int i = 0; items && items[i].getToken(); i++) {
            if (!*items[i].getToken() && !items[i].getLabel())
                break;
            got += std::string(i ? ";" : "") + items[i].getToken();
        }
        return got;
    }

    OP_Network *other = nullptr;
    TestGen *source = nullptr;
};

TEST_F(COP_FetchTest, Layout)
{
    coptest::expectCopLayout("fetch", {2},
                             {{"compname", 0x3, 1, "", nullptr},
                              {"copname", 0x3, 1, "", nullptr}});
    // None (an empty token), a separator, then the names.
    EXPECT_EQ(menu("compname"), ";_separator_;img1;img2");
    EXPECT_EQ(menu("copname"), ";_separator_");
    run("opparm f compname img2");
    EXPECT_EQ(menu("copname"), ";_separator_;src");

    // The stored forms: the table row, the folders, the names' labels,
    // the export level and spare data of "copname", the generated menus.
    OP_OperatorType *op = COPgetOperatorTable()->getOperatorType("fetch");
    ASSERT_NE(op, nullptr);
    EXPECT_STREQ(op->getLabel().buffer(), "Fetch composite");
    EXPECT_EQ(op->getMinInputs(), 0);
    EXPECT_EQ(op->getMaxInputs(), 0);
    EXPECT_EQ(op->getFlags(), 2u);
    const PRM_Template *t = op->getTemplates();
    EXPECT_STREQ(t[0].getDefault(0)->getString(), "COP Source");
    EXPECT_STREQ(t[0].getDefault(1)->getString(), "Frame");
    EXPECT_STREQ(t[1].getLabel(), "COP Network");
    EXPECT_STREQ(t[2].getLabel(), "COP Name");
    EXPECT_EQ(t[2].getExtendedType(), 6);
    ASSERT_NE(t[2].getSpareData(), nullptr);
    EXPECT_STREQ(static_cast<const char *>(t[2].getSpareData()), "/comp");
    for (int k : {1, 2}) {
        ASSERT_NE(t[k].getChoiceListPtr(), nullptr);
        EXPECT_EQ(t[k].getChoiceListPtr()->getType(), 0x1001);
    }
}

// The source is asked at the depth of the destination it cooks into (1
// for a 16-bit one), or, without one, at a depth of its own choosing where
// 16 bits were asked; the image passed on has the depth asked of the fetch.
TEST_F(COP_FetchTest, DepthsFollowTheRequest)
{
    run("opparm f compname img2 copname src");
    // Each case asks a frame of its own of an animated source, so that
    // each cooks anew.
    source->timed = true;
    const struct {
        const char *what;
        int asked;
        int destination; // -1: none
        int sourceAsked;
        int passedOn;
    } cases[] = {
        {"8-bit", 0, -1, 0, 0},
        // Asked at -1, the source answers at its own raster depth: 8 bits.
        {"16-bit: the source's own", 1, -1, 0, 1},
        {"into a 16-bit raster", 0, 1, 1, 1},
        {"into an 8-bit raster", 1, 0, 0, 0},
    };
    int frame = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        source->requests.clear();
        OP_Context ctx = request(frame++, 8, 6, c.asked);
        IMG_Raster dest(8, 6, c.destination < 0 ? 0 : c.destination);
        if (c.destination >= 0)
            ctx.data = &dest;
        ASSERT_TRUE(node("f")->cook(ctx)) << errors("f");
        ASSERT_FALSE(source->requests.empty());
        EXPECT_EQ(source->requests.back().deep, c.sourceAsked);
        const IMG_Raster *img =
            c.destination >= 0 ? &dest
                               : static_cast<IMG_Raster *>(node("f")->findCachedData(ctx));
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->getDepth(), c.passedOn);
    }
}

TEST_F(COP_FetchTest, ShowsTheFetchedImage)
{
    // Without names: 100 x 100 and the missing-name error.
    EXPECT_EQ(resolution("f"), std::make_pair(100, 100));
    OP_Context none = request(1, 8, 6);
    EXPECT_FALSE(node("f")->cook(none));
    EXPECT_NE(errors("f").find(
                  "Missing or invalid Composite network name or COP name"),
              std::string::npos);

    run("opparm f compname img2 copname src");
    EXPECT_EQ(resolution("f"), std::make_pair(8, 6));
    EXPECT_EQ(node("f")->getStartFrame(), 1);
    EXPECT_EQ(node("f")->getEndFrame(), 10);
    IMG_Raster *img = cook("f", 4, 8, 6);
    ASSERT_NE(img, nullptr) << errors("f");
    for (short y = 0; y < 6; y++)
        for (short x = 0; x < 8; x++) {
            const UT_RGBA want = coptest::genPixel(x, y, 4);
            EXPECT_EQ(img->getPixel(x, y)->r, want.r);
            EXPECT_EQ(img->getPixel(x, y)->g, want.g);
            EXPECT_EQ(img->getPixel(x, y)->b, want.b);
        }
    // A frame past the source's range cooks its last frame (asked into a
    // destination, which always cooks; without one, frames outside the
    // range are the node core's black images).
    // The source here is a colour of frames 1..10 whose grain changes
    // with the frame.
    run("opcf /comp/img2; opadd color c; opparm c size 8 6 length 10 "
        "noiselevel 0.5 noisetype noisev");
    run("opparm f copname c");
    IMG_Raster late(8, 6, 0);
    OP_Context at30 = request(30, 8, 6);
    at30.data = &late;
    ASSERT_TRUE(node("f")->cook(at30)) << errors("f");
    auto *color = COPcast(other->findChild("c"));
    OP_Context at10 = request(10, 8, 6), at9 = request(9, 8, 6);
    const std::vector<int> tenth = pixels8(cookImage(color, at10));
    EXPECT_EQ(pixels8(&late), tenth);
    EXPECT_NE(pixels8(cookImage(color, at9)), tenth);
}

TEST_F(COP_FetchTest, SelfFetchFindsNothing)
{
    run("opparm f compname img1 copname f");
    EXPECT_EQ(dynamic_cast<COP_Fetch *>(node("f"))->findSource(), nullptr);
    EXPECT_EQ(resolution("f"), std::make_pair(100, 100));
    OP_Context ctx = request(1, 4, 4);
    EXPECT_FALSE(node("f")->cook(ctx));
    EXPECT_NE(errors("f").find("Missing or invalid"), std::string::npos);
}

TEST_F(COP_FetchTest, FetchesNamingEachOtherEndTheirQueries)
{
    run("opcf /comp/img2; opadd fetch back; opparm back compname img1 "
        "copname f");
    run("opparm f compname img2 copname back");
    // Each asks the other once, then answers its own defaults.
    EXPECT_EQ(resolution("f"), std::make_pair(100, 100));
    EXPECT_EQ(node("f")->getStartFrame(), 1);
    EXPECT_EQ(node("f")->getEndFrame(), 1);
    OP_Context ctx = request(1, 4, 4);
    EXPECT_FALSE(node("f")->cook(ctx));
}

TEST_F(COP_FetchTest, TimeDependenceFollowsTheSource)
{
    run("opcf /comp/img2; opadd color c; opparm c size 4 4 noiselevel 0.1");
    run("opparm f compname img2 copname c");
    ASSERT_NE(cook("f", 1, 4, 4), nullptr) << errors("f");
    EXPECT_FALSE(node("f")->flags().timeDependent);
    run("opcf /comp/img2; opparm c noisetype noisev");
    ASSERT_NE(cook("f", 2, 4, 4), nullptr) << errors("f");
    EXPECT_TRUE(node("f")->flags().timeDependent);
}

TEST_F(COP_FetchTest, RenamedOrFailingSourcesAreReported)
{
    run("opparm f compname img2 copname src");
    ASSERT_NE(cook("f", 1, 8, 6), nullptr);
    source->fail = true;
    source->touch();
    OP_Context failing = request(2, 8, 6);
    EXPECT_FALSE(node("f")->cook(failing));
    EXPECT_NE(errors("f").find("Cook error in input: src"), std::string::npos);
    source->fail = false;
    // Renamed without rewriting the names that refer to it.
    ASSERT_TRUE(other->renameNode(source, "moved", 0));
    OP_Context renamed = request(3, 8, 6);
    EXPECT_FALSE(node("f")->cook(renamed));
    EXPECT_NE(errors("f").find("Missing or invalid"), std::string::npos);
}

} // namespace

namespace {

// Fetches that fetch each other in a line, as deep as a synth likes: the
// top's size and frame range come from the far source without nesting a
// call per fetch; a line short enough to cook shows the source's image,
// and a deeper one fails with an error rather than running past the stack.
TEST_F(COP_FetchTest, LinesOfFetchesAnswerFromTheFarSource)
{
    std::vector<COP_Node *> line;
    std::string prev = "src";
    for (int i = 0; i < 20000; i++) {
        const std::string name = "f" + std::to_string(i);
        COP_Node *f = COPcast(other->createNode("fetch", name.c_str()));
        ASSERT_NE(f, nullptr);
        f->setString(UT_String("img2"), "compname", 0, 0.0f);
        f->setString(UT_String(prev.c_str()), "copname", 0, 0.0f);
        line.push_back(f);
        prev = name;
    }
    EXPECT_EQ(coptest::flatResolution(line.back(), source),
              std::make_pair(8, 6));
    EXPECT_EQ(line.back()->getStartFrame(), 1);
    EXPECT_EQ(line.back()->getEndFrame(), 10);
    EXPECT_EQ(line[500]->getEndFrame(), 10);

    OP_Context near = request(3, 8, 6);
    IMG_Raster *img = cookImage(line[200], near);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->getPixel(2, 1)->r, coptest::genPixel(2, 1, 3).r);
    OP_Context far = request(3, 8, 6);
    EXPECT_EQ(cookImage(line.back(), far), nullptr);
    UT_String text;
    line.back()->getErrorManager().getErrorMessages(text);
    EXPECT_NE(std::string(text.buffer() ? text.buffer() : "").find("Cook error in input"),
              std::string::npos);
}

} // namespace
