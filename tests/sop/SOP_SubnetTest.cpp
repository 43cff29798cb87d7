// The sub-network operator: its layout, the display child's copy, its
// input connectors, OP 22 for an empty network and OP 23 with the path of
// a failing display child, time dependence taken from that child, and a
// network inside a project loaded through the director.
#include "sop/SOP_Subnet.h"

#include <string>
#include <vector>

#include "gu/GU_Detail.h"
#include "math/UT_BoundingBox.h"
#include "op/OP_Error.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopNetProject.h"
#include "tests/sop/SopTestFixture.h"

namespace {

using SOP_SubnetTest = soptest::SopFixture;

TEST_F(SOP_SubnetTest, ParameterLayout)
{
    EXPECT_EQ(soppacktest::describeAll(SOPgetSubnetTemplates()),
              std::vector<std::string>({
                  "label1|0x3|1|Sub-Network Input #1||",
                  "label2|0x3|1|Sub-Network Input #2||",
                  "label3|0x3|1|Sub-Network Input #3||",
                  "label4|0x3|1|Sub-Network Input #4||",
              }));
}

// Empty: OP 22 and nothing shown. With children the display child's
// geometry is copied; removing it makes the network pick another child and
// the output follows; a failing display child is OP 23 naming its path and
// its own message.
TEST_F(SOP_SubnetTest, ShowsTheDisplayChildOrSaysWhy)
{
    auto *subnet = static_cast<OP_Network *>(make("subnet"));
    ASSERT_TRUE(subnet->isNetwork());
    EXPECT_EQ(subnet->nIndirectInputs(), 4);
    auto *sub = static_cast<SOP_Node *>(static_cast<OP_Node *>(subnet));
    EXPECT_EQ(sub->getCookedGeo(ctx), nullptr);
    EXPECT_GE(sub->getErrorManager().findError("OP", OP_ERR_EMPTY_SUBNET), 0) << errors(sub);

    auto *a = static_cast<soptest::TestGeo *>(subnet->createNode("testgeo", "a"));
    auto *b = static_cast<soptest::TestGeo *>(subnet->createNode("testgeo", "b"));
    a->points = 4;
    b->points = 6;
    b->setDisplay(1);
    GU_Detail *out = sub->getCookedGeo(ctx);
    ASSERT_NE(out, nullptr) << errors(sub);
    EXPECT_EQ(out->numPoints(), 6u);
    // A copy, not the child's own detail.
    EXPECT_NE(out, b->getCookedGeo(ctx));

    b->fail = true;
    b->touch();
    EXPECT_EQ(sub->getCookedGeo(ctx), nullptr);
    EXPECT_GE(sub->getErrorManager().findError("OP", OP_ERR_SUBNET_OUTPUT), 0);
    UT_String path;
    b->getFullPath(path);
    const std::string text = errors(sub);
    EXPECT_NE(text.find(std::string(path.buffer()) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("test failure"), std::string::npos) << text;

    subnet->destroyNode(b);
    out = sub->getCookedGeo(ctx);
    ASSERT_NE(out, nullptr) << errors(sub);
    EXPECT_EQ(out->numPoints(), 4u);
}

// Children reach the sub-network's inputs through its connectors.
TEST_F(SOP_SubnetTest, ChildrenReadTheInputsThroughConnectors)
{
    auto *subnet = static_cast<OP_Network *>(make("subnet"));
    auto *sub = static_cast<SOP_Node *>(static_cast<OP_Node *>(subnet));
    sub->setInput(1, geo(5, 3));
    OP_Node *inner = subnet->createNode("null", "out");
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(inner->setInputIndirect(0, subnet->getIndirectInput(1)), 0);
    inner->setDisplay(1);
    GU_Detail *out = sub->getCookedGeo(ctx);
    ASSERT_NE(out, nullptr) << errors(sub);
    EXPECT_EQ(out->numPoints(), 5u);
    EXPECT_FLOAT_EQ(out->point(0)->getPos().y(), 3.0f);
}

// In a project: a keyed box inside the sub-network makes it time-dependent
// and its output follows at two frames; with a static child it is not.
class SOP_SubnetProjectTest : public sopnettest::NetFixture {};

TEST_F(SOP_SubnetProjectTest, FollowsItsDisplayChildOverTime)
{
    sopnettest::Members m = {{"obj/geo1.init", "type = geo\n"}};
    sopnettest::append(m, sopnettest::node("geo1", "subnet1", "subnet", "", "", true));
    sopnettest::append(m, sopnettest::node("geo1/subnet1", "box1", "box", "", "", false));
    sopnettest::append(m, sopnettest::node("geo1/subnet1", "box2", "box",
                                           "    size\t( 3 3 3 )\n", "", true));
    m.push_back({"obj/geo1/subnet1/box2.chn", sopnettest::linearChannel("sizex", 2, 4)});
    load(m);
    SOP_Node *sub = sop("/obj/geo1/subnet1");
    ASSERT_NE(sub, nullptr) << loadErrors.str();
    struct Frame {
        float time, width;
    } frames[] = {{0.0f, 2.0f}, {0.5f, 3.0f}};
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.time);
        GU_Detail *out = cook("/obj/geo1/subnet1", f.time);
        ASSERT_NE(out, nullptr) << errorsOf(sub) << loadErrors.str();
        UT_BoundingBox b;
        out->getBBox(&b);
        EXPECT_NEAR(b.xmax - b.xmin, f.width, 1e-5);
        EXPECT_NEAR(b.ymax - b.ymin, 3.0, 1e-5);
        EXPECT_TRUE(sub->flags().timeDependent);
    }
    EXPECT_EQ(run("opset -d on /obj/geo1/subnet1/box1"), "");
    GU_Detail *out = cook("/obj/geo1/subnet1", 0.0f);
    ASSERT_NE(out, nullptr) << errorsOf(sub);
    UT_BoundingBox b;
    out->getBBox(&b);
    EXPECT_NEAR(b.xmax - b.xmin, 1.0, 1e-5);
    EXPECT_FALSE(sub->flags().timeDependent);
}

} // namespace
