// The stitch operator: its parameter layout, how its parameters fill the
// stitch record (V swaps the UV components, widths end at 1), a project
// of two lines loaded through the director whose animated bias decides
// where the joined ends meet, and the runs the stitch menu splits the
// primitives into.
#include "op/OP_OperatorType.h"
#include "sop/SOP_Stitch.h"

#include "gu/GU_Detail.h"
#include "obj/OBJ_Node.h"
#include "tests/sop/SopPatchSupport.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvWiredTree.h"

#include <cmath>

namespace {

using soptest::SopFixture;

TEST(SOP_StitchLayoutTest, ParametersFollowTheTable)
{
    soptest::expectSopLayout(
        "stitch",
        {{"group", 0x3, 1, "", "", "*"},
         {"stitchop", 0x1, 1, "0", "", "all;group;skip"},
         {"inc", 0x302, 1, "2", "3 2 1 20", nullptr},
         {"loop", 0x101, 1, "0", "", nullptr},
         {"dir", 0x1, 1, "0", "", "ujoin;vjoin"},
         {"tolerance", 0x202, 1, "1", "3 0 3 1", nullptr},
         {"bias", 0x202, 1, "0.5", "3 0 3 1", nullptr},
         {"leftuv", 0x202, 2, "1,0", "3 0 3 1", nullptr},
         {"rightuv", 0x202, 2, "0,0", "3 0 3 1", nullptr},
         {"lrwidth", 0x202, 2, "1,1", "3 0 3 1", nullptr},
         {"dostitch", 0x101, 1, "0", "", nullptr},
         {"dotangent", 0x101, 1, "0", "", nullptr},
         {"sharp", 0x101, 1, "1", "", nullptr},
         {"fixed", 0x101, 1, "1", "", nullptr},
         {"lrscale", 0x202, 2, "1,1", "", nullptr}});
    OP_OperatorType *op = SOPgetOperatorTable()->getOperatorType("stitch");
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->getMinInputs(), 1);
    EXPECT_EQ(op->getMaxInputs(), 2);
    EXPECT_EQ(op->getTemplates()[10].getExtendedType(), 2);
}

class SOP_StitchTest : public SopFixture {};

TEST_F(SOP_StitchTest, ParametersFillTheRecord)
{
    struct Case {
        const char *name;
        int dir;
        float left[2], right[2], width[2];
        float leftU, rightU, leftStart, leftEnd, rightStart, rightEnd;
    };
    const Case cases[] = {
        {"in U", 0, {0.9f, 0.2f}, {0.1f, 0.5f}, {0.3f, 1.0f}, 0.9f, 0.1f, 0.2f, 0.5f, 0.5f, 1.0f},
        {"in V swaps", 1, {0.9f, 0.2f}, {0.1f, 0.5f}, {0.3f, 1.0f}, 0.2f, 0.5f, 0.9f, 1.0f, 0.1f,
         1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *s = dynamic_cast<SOP_Stitch *>(make("stitch"));
        ASSERT_NE(s, nullptr);
        s->setInput(0, geo(4));
        s->setInt("dir", c.dir, 0, 0.0f);
        for (int k = 0; k < 2; k++) {
            s->setFloat("leftuv", c.left[k], k, 0.0f);
            s->setFloat("rightuv", c.right[k], k, 0.0f);
            s->setFloat("lrwidth", c.width[k], k, 0.0f);
        }
        ASSERT_NE(s->getCookedGeo(ctx), nullptr) << errors(s);
        const GU_StitchParms &p = s->stitchParms();
        EXPECT_EQ(p.isU, c.dir == 0);
        EXPECT_FLOAT_EQ(p.leftU, c.leftU);
        EXPECT_FLOAT_EQ(p.rightU, c.rightU);
        EXPECT_FLOAT_EQ(p.leftStart, c.leftStart);
        EXPECT_FLOAT_EQ(p.leftEnd, c.leftEnd);
        EXPECT_FLOAT_EQ(p.rightStart, c.rightStart);
        EXPECT_FLOAT_EQ(p.rightEnd, c.rightEnd);
        EXPECT_FLOAT_EQ(p.bias, 0.5f);
    }
}

TEST_F(SOP_StitchTest, BadGroupLeavesTheCopy)
{
    SOP_Node *s = make("stitch");
    s->setInput(0, geo(4));
    s->setString(UT_String("nothere"), "group", 0, 0.0f);
    EXPECT_EQ(s->getCookedGeo(ctx), nullptr);
    EXPECT_GE(s->getErrorManager().findError("SOP", 2), 0) << errors(s);
}

class SOP_StitchProjectTest : public kvtest::WiredTree {
public:
    kvtest::ScratchDir dir;
};

TEST_F(SOP_StitchProjectTest, AnimatedBiasMovesTheSeam)
{
    std::ostringstream err;
    soptest::loadProject(
        *director, dir.file("stitch.kvn"),
        {{"obj/geo1.init", "type = geo\n"},
         {"obj/geo1/line1.init", "type = line\n"},
         {"obj/geo1/line1.parm",
          "{\n    pa\t( 0 0 0 )\n    pb\t( 1 0 0 )\n    points\t( 3 )\n}\n"},
         {"obj/geo1/line2.init", "type = line\n"},
         {"obj/geo1/line2.parm",
          "{\n    pa\t( 2 1 0 )\n    pb\t( 3 1 0 )\n    points\t( 3 )\n}\n"},
         {"obj/geo1/merge1.init", "type = merge\n"},
         {"obj/geo1/merge1.def", "inputs\n{\n0\tline1\n1\tline2\n}\nend\n"},
         {"obj/geo1/stitch1.init", "type = stitch\n"},
         {"obj/geo1/stitch1.def", "inputs\n{\n0\tmerge1\n}\nflags = display on\nend\n"},
         {"obj/geo1/stitch1.parm", "{\n    dostitch\t( 1 )\n    bias\t( bias )\n}\n"},
         {"obj/geo1/stitch1.chn",
          "{\n    channel bias\n    {\n      segment { length = 1 value = 0 1 "
          "expr = linear() }\n    }\n}\n"}},
        err);
    auto *stitch = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/stitch1"));
    ASSERT_NE(stitch, nullptr) << err.str();
    // Bias 0 keeps the end of line 1; bias 1 moves it to line 2's start.
    struct Frame {
        float t;
        float x, y;
    } frames[] = {{0.0f, 1.0f, 0.0f}, {1.0f, 2.0f, 1.0f}};
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.t);
        OP_Context ctx(f.t);
        GU_Detail *out = stitch->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << SopFixture::errors(stitch);
        ASSERT_EQ(out->numPrimitives(), 2u);
        const GEO_Primitive *a = out->primitive(0), *b = out->primitive(1);
        const UT_Vector4 &e = a->getVertex(unsigned(a->getVertexCount() - 1)).getPos();
        const UT_Vector4 &s = b->getVertex(0).getPos();
        EXPECT_NEAR(e.x(), f.x, 1e-5);
        EXPECT_NEAR(e.y(), f.y, 1e-5);
        EXPECT_NEAR(s.x(), f.x, 1e-5);
        EXPECT_NEAR(s.y(), f.y, 1e-5);
    }
}

TEST_F(SOP_StitchProjectTest, RunsOfTheStitchMenu)
{
    // Four lines A, B, C and D, each end of one stitched to the start of
    // the next in its run; bias 0.5 puts both at their midpoint. All
    // primitives make one run A B C D; groups of 2 make the runs A B and
    // C D (B and C stay apart); skipping every 2nd makes A C and B D.
    // Worked by hand from the split rules (groups of N consecutive
    // members; member i into part i modulo N) and the seam points moving
    // to (1 - bias) * left + bias * right.
    struct P {
        float x, y;
    };
    struct Case {
        const char *name;
        int mode;
        P aEnd, bStart, bEnd, cStart, cEnd, dStart;
    } cases[] = {
        {"all", 0, {1.5f, 0.5f}, {1.5f, 0.5f}, {3.5f, 1.5f}, {3.5f, 1.5f}, {5.5f, 2.5f},
         {5.5f, 2.5f}},
        {"groups of 2", 1, {1.5f, 0.5f}, {1.5f, 0.5f}, {3, 1}, {4, 2}, {5.5f, 2.5f}, {5.5f, 2.5f}},
        {"every 2nd", 2, {2.5f, 1}, {2, 1}, {4.5f, 2}, {2.5f, 1}, {5, 2}, {4.5f, 2}},
    };
    int project = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string obj = "obj/runs" + std::to_string(project++);
        std::vector<std::pair<std::string, std::string>> members = {
            {obj + ".init", "type = geo\n"},
            {obj + "/merge1.init", "type = merge\n"},
            {obj + "/merge1.def",
             "inputs\n{\n0\tline1\n1\tline2\n2\tline3\n3\tline4\n}\nend\n"},
            {obj + "/stitch1.init", "type = stitch\n"},
            {obj + "/stitch1.def", "inputs\n{\n0\tmerge1\n}\nflags = display on\nend\n"},
            {obj + "/stitch1.parm", "{\n    dostitch\t( 1 )\n    stitchop\t( " +
                                        std::to_string(c.mode) + " )\n    inc\t( 2 )\n}\n"}};
        for (int k = 0; k < 4; k++) {
            const std::string line = obj + "/line" + std::to_string(k + 1);
            members.push_back({line + ".init", "type = line\n"});
            members.push_back({line + ".parm", "{\n    pa\t( " + std::to_string(2 * k) + " " +
                                                   std::to_string(k) + " 0 )\n    pb\t( " +
                                                   std::to_string(2 * k + 1) + " " +
                                                   std::to_string(k) +
                                                   " 0 )\n    points\t( 3 )\n}\n"});
        }
        std::ostringstream err;
        soptest::loadProject(*director, dir.file(obj.substr(4) + ".kvn"), members, err);
        auto *stitch =
            dynamic_cast<SOP_Node *>(director->findNode(("/" + obj + "/stitch1").c_str()));
        ASSERT_NE(stitch, nullptr) << err.str();
        OP_Context ctx(0.0f);
        GU_Detail *out = stitch->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << SopFixture::errors(stitch);
        ASSERT_EQ(out->numPrimitives(), 4u);
        // The stitch puts its joined copies in place of a run's members,
        // so the output order follows the runs: each line is known by its
        // middle point, which no seam moves (line k has it at y = k).
        auto line = [&](int k) -> const GEO_Primitive * {
            for (unsigned i = 0; i < out->numPrimitives(); i++) {
                const GEO_Primitive *p = out->primitive(i);
                if (p->getVertexCount() == 3 &&
                    std::fabs(p->getVertex(1).getPos().y() - float(k)) < 1e-5f)
                    return p;
            }
            return nullptr;
        };
        auto expectAt = [&](int k, bool end, P want) {
            SCOPED_TRACE(testing::Message() << "line " << k << (end ? " end" : " start"));
            const GEO_Primitive *p = line(k);
            ASSERT_NE(p, nullptr);
            const UT_Vector4 &v =
                p->getVertex(end ? unsigned(p->getVertexCount() - 1) : 0u).getPos();
            EXPECT_NEAR(v.x(), want.x, 1e-5);
            EXPECT_NEAR(v.y(), want.y, 1e-5);
        };
        expectAt(0, true, c.aEnd);
        expectAt(1, false, c.bStart);
        expectAt(1, true, c.bEnd);
        expectAt(2, false, c.cStart);
        expectAt(2, true, c.cEnd);
        expectAt(3, false, c.dStart);
        // The runs are working groups of the cook: none is left behind.
        for (int k = 0; k < 2; k++) {
            const std::string run = "__sop_stitch" + std::to_string(k) + "__";
            EXPECT_EQ(out->primitiveGroups().find(run.c_str()), nullptr) << run;
        }
    }
}

TEST_F(SOP_StitchProjectTest, WrapClosesASingleLineOnItself)
{
    // One line with "Wrap Last to First": its start and its end meet by
    // bias (0.25 of the way from the start to the end).
    std::ostringstream err;
    soptest::loadProject(
        *director, dir.file("wrap.kvn"),
        {{"obj/geo1.init", "type = geo\n"},
         {"obj/geo1/line1.init", "type = line\n"},
         {"obj/geo1/line1.parm",
          "{\n    pa\t( 0 0 0 )\n    pb\t( 1 2 0 )\n    points\t( 3 )\n}\n"},
         {"obj/geo1/stitch1.init", "type = stitch\n"},
         {"obj/geo1/stitch1.def", "inputs\n{\n0\tline1\n}\nflags = display on\nend\n"},
         {"obj/geo1/stitch1.parm",
          "{\n    dostitch\t( 1 )\n    loop\t( 1 )\n    bias\t( 0.25 )\n}\n"}},
        err);
    auto *stitch = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/stitch1"));
    ASSERT_NE(stitch, nullptr) << err.str();
    OP_Context ctx(0.0f);
    GU_Detail *out = stitch->getCookedGeo(ctx);
    ASSERT_NE(out, nullptr) << SopFixture::errors(stitch);
    ASSERT_EQ(out->numPrimitives(), 1u);
    const GEO_Primitive *line = out->primitive(0);
    const UT_Vector4 &s = line->getVertex(0).getPos();
    const UT_Vector4 &e = line->getVertex(unsigned(line->getVertexCount() - 1)).getPos();
    EXPECT_NEAR(s.x(), 0.25f, 1e-5);
    EXPECT_NEAR(s.y(), 0.5f, 1e-5);
    EXPECT_NEAR(e.x(), 0.25f, 1e-5);
    EXPECT_NEAR(e.y(), 0.5f, 1e-5);
}

TEST_F(SOP_StitchProjectTest, SecondInputsLastPrimitiveStartsTheFirstRun)
{
    // With two inputs the last primitive of the second one is what the
    // first run is stitched to; the stitch takes only a hull there, so a
    // line on the second input stops the cook with the stitch's "GU"
    // message 54. With one input there is no such primitive and the line
    // of the first input cooks unchanged. An empty second input has no
    // last primitive either, so nothing is a target. The node departs here
    // from taking "the output's last primitive": with the second input
    // empty that is a primitive of the first input, which the stitch would
    // take out of its run and stitch the run to (refusing the cook for a
    // line, reshaping the first input's own surfaces otherwise), though
    // the second input contributes nothing to stitch to.
    struct Case {
        const char *name;
        const char *inputs;
        const char *obj;
        bool refused;
    } cases[] = {
        {"two inputs", "inputs\n{\n0\tline1\n1\tline2\n}\n", "geo2", true},
        {"one input", "inputs\n{\n0\tline1\n}\n", "geo1", false},
        {"empty second input", "inputs\n{\n0\tline1\n1\tempty1\n}\n", "geo3", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string obj = std::string("obj/") + c.obj;
        std::ostringstream err;
        soptest::loadProject(
            *director, dir.file(std::string(c.obj) + ".kvn"),
            {{obj + ".init", "type = geo\n"},
             {obj + "/line1.init", "type = line\n"},
             {obj + "/line1.parm",
              "{\n    pa\t( 0 1 0 )\n    pb\t( 1 1 0 )\n    points\t( 3 )\n}\n"},
             {obj + "/line2.init", "type = line\n"},
             {obj + "/line2.parm",
              "{\n    pa\t( -2 0 0 )\n    pb\t( -1 0 0 )\n    points\t( 3 )\n}\n"},
             {obj + "/empty1.init", "type = merge\n"},
             {obj + "/stitch1.init", "type = stitch\n"},
             {obj + "/stitch1.def", std::string(c.inputs) + "flags = display on\nend\n"},
             {obj + "/stitch1.parm", "{\n    dostitch\t( 1 )\n}\n"}},
            err);
        auto *stitch =
            dynamic_cast<SOP_Node *>(director->findNode(("/" + obj + "/stitch1").c_str()));
        ASSERT_NE(stitch, nullptr) << err.str();
        OP_Context ctx(0.0f);
        GU_Detail *out = stitch->getCookedGeo(ctx);
        EXPECT_EQ(stitch->getErrorManager().findError("GU", 54) >= 0, c.refused)
            << SopFixture::errors(stitch);
        if (c.refused)
            continue;
        ASSERT_NE(out, nullptr) << SopFixture::errors(stitch);
        ASSERT_EQ(out->numPrimitives(), 1u);
        const UT_Vector4 &s = out->primitive(0)->getVertex(0).getPos();
        EXPECT_NEAR(s.x(), 0.0f, 1e-5);
        EXPECT_NEAR(s.y(), 1.0f, 1e-5);
    }
}

} // namespace
