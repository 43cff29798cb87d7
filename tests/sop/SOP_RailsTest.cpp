// The rails operator in a loaded project: a line cross-section carried
// between two line rails at two frames with an animated scale, against the
// numpy transcription of the placement (tests/gu/rails_ref.py); the groups
// and their name clash; the bad group pattern; and the parameter layout.
#include "sop/SOP_Rails.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "gu/GU_Detail.h"
#include "tests/gu/GU_CurveFitSupport.h"
#include "tests/sop/SopReduceLoftProject.h"
#include "util/UT_Error.h"

using reduceloft::Members;

class SOP_RailsTest : public reduceloft::ProjectFixture {
public:
    // xs1: a line of 3 points from (1, 0, 0) to (-1, 1, 0), optionally
    // grouped by group1 (crname); rail1 and rail2: lines of 5 points along
    // Z at x = 1 and x = -1, merged; rails1's scale keyed from 1 to 2 over
    // a second.
    static Members network(const std::string &railsParms, const char *xsectGroup = nullptr)
    {
        Members m = {
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/xs1.init", "type = line\n"},
            {"obj/geo1/xs1.parm",
             "{\n    pa\t( 1 0 0 )\n    pb\t( -1 1 0 )\n    points\t( 3 )\n}\n"},
            {"obj/geo1/rail1.init", "type = line\n"},
            {"obj/geo1/rail1.parm",
             "{\n    pa\t( 1 0 0 )\n    pb\t( 1 0 4 )\n    points\t( 5 )\n}\n"},
            {"obj/geo1/rail2.init", "type = line\n"},
            {"obj/geo1/rail2.parm",
             "{\n    pa\t( -1 0 0 )\n    pb\t( -1 0 4 )\n    points\t( 5 )\n}\n"},
            {"obj/geo1/merge1.init", "type = merge\n"},
            {"obj/geo1/merge1.def", "inputs\n{\n0\trail1\n1\trail2\n}\nend\n"},
            {"obj/geo1/rails1.init", "type = rails\n"},
            {"obj/geo1/rails1.def",
             std::string("inputs\n{\n0\t") + (xsectGroup ? "group1" : "xs1") +
                 "\n1\tmerge1\n}\nflags = display on\nend\n"},
            {"obj/geo1/rails1.parm", "{\n" + railsParms + "}\n"},
            {"obj/geo1/rails1.chn",
             "{\n    channel scale\n    {\n      segment { length = 1 value = 1 2 expr = "
             "linear() }\n    }\n}\n"},
        };
        if (xsectGroup) {
            m.push_back({"obj/geo1/group1.init", "type = group\n"});
            m.push_back({"obj/geo1/group1.parm",
                         std::string("{\n    crname\t( ") + xsectGroup +
                             " )\n    enable\t( 1 )\n    pattern\t( 0 )\n}\n"});
            m.push_back({"obj/geo1/group1.def", "inputs\n{\n0\txs1\n}\nend\n"});
        }
        return m;
    }
};

TEST_F(SOP_RailsTest, ParameterLayout)
{
    const std::vector<std::string> gen = {"*"};
    const int U = PRM_RANGE_UI;
    reduceloft::expectLayout(
        SOPgetRailsTemplates(),
        {
            {"xsectgrp", 0x3, 1, 0, nullptr, 0, 0, 0, 0, gen},
            {"railgrp", 0x3, 1, 0, nullptr, 0, 0, 0, 0, gen},
            {"cycle", 0x1, 1, 0, nullptr, 0, 0, 0, 0, {"all", "each", "cycle"}},
            {"pairs", 0x101, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"firstl", 0x101, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"stretch", 0x101, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"usevtx", 0x101, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"vertex", 0x302, 2, 0, nullptr, U, 0, U, 50, {}},
            {"scale", 0x202, 1, 1, nullptr, U, -5, U, 5, {}},
            {"roll", 0x202, 1, 0, nullptr, U, -180, U, 180, {}},
            {"noflip", 0x101, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"usedir", 0x101, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"dir", 0x612, 3, 0, nullptr, 0, 0, 0, 0, {}},
            {"newg", 0x101, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"railname", 0x3, 1, 0, "railGroup", 0, 0, 0, 0, {}},
        });
    const PRM_Template *t = SOPgetRailsTemplates();
    EXPECT_FLOAT_EQ(t[7].getDefault(1)->getFloat(), 1.0f);
    EXPECT_FLOAT_EQ(t[12].getDefault(1)->getFloat(), 1.0f);
    EXPECT_FLOAT_EQ(t[12].getDefault(2)->getFloat(), 0.0f);
    // The X-Section menu lists the groups of input 0, the Rail menu those
    // of input 1.
    load(network("", "mine"));
    SOP_Node *node = sop("/obj/geo1/rails1");
    ASSERT_NE(node, nullptr) << loadErrors.str();
    ASSERT_NE(cook("/obj/geo1/rails1", 0), nullptr) << errorsOf(node);
    for (int which : {0, 1}) {
        SCOPED_TRACE(which);
        PRM_Name *items = nullptr;
        t[which].getChoiceListPtr()->getChoiceNames(items, node, which, 0);
        ASSERT_NE(items, nullptr);
        bool mine = false;
        for (int i = 0; items[i].getToken(); i++)
            mine = mine || std::string(items[i].getToken()) == "mine";
        EXPECT_EQ(mine, which == 0);
    }
}

// Use Direction (0, 1, 0): the copies at the five rail points, scaled
// along up by the keyed scale, as the reference places them.
TEST_F(SOP_RailsTest, LineBetweenTwoRailsAtTwoFrames)
{
    load(network("    usedir\t( 1 )\n"));
    std::ostringstream req;
    const float scales[] = {1.0f, 1.5f};
    for (float s : scales) {
        req << "5 5 3 -1 -1 " << s << " 0 0 1 0 1 0 0\n";
        for (int i = 0; i < 5; i++)
            req << "1 0 " << i << "\n";
        for (int i = 0; i < 5; i++)
            req << "-1 0 " << i << "\n";
        req << "1 0 0\n0 0.5 0\n-1 1 0\n";
    }
    const auto ref = gufit::runReference(req.str(), "rails_ref.py");
    ASSERT_EQ(ref.size(), 10u);
    size_t row = 0;
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        GU_Detail *out = cook("/obj/geo1/rails1", t);
        ASSERT_NE(out, nullptr) << loadErrors.str() << errorsOf(sop("/obj/geo1/rails1"));
        ASSERT_EQ(out->numPrimitives(), 5u);
        EXPECT_EQ(out->numPoints(), 15u);
        for (unsigned i = 0; i < 5; i++, row++) {
            const GEO_Primitive *p = out->primitive(i);
            ASSERT_EQ(p->getVertexCount(), 3);
            for (int v = 0; v < 3; v++) {
                const UT_Vector4 &q = p->getVertex(unsigned(v)).getPt()->getPos();
                EXPECT_NEAR(q.x(), ref[row][size_t(3 * v)], 1e-5);
                EXPECT_NEAR(q.y(), ref[row][size_t(3 * v + 1)], 1e-5);
                EXPECT_NEAR(q.z(), ref[row][size_t(3 * v + 2)], 1e-5);
            }
        }
    }
}

// Output groups per pair; a name the output would already hold is SOP
// error 5 and nothing is swept; a group pattern naming nothing is SOP
// error 2. The clash case departs from checking the emptied output alone:
// the sweep carries the cross-section's groups into the output, so that
// check would let the first cook pass and fail every later one with the
// same inputs; a cross-section group of that name counts from the first
// cook on, so the answer does not depend on what was cooked before.
TEST_F(SOP_RailsTest, GroupsAndTheirFailures)
{
    struct Case {
        const char *name;
        std::string parms;
        const char *xsectGroup;
        int sopError;  // -1: the sweep runs
    } cases[] = {
        {"groups made", "    newg\t( 1 )\n", nullptr, -1},
        // The name is looked up in the cross-sections too, not only in the
        // output: the sweep carries their groups into the output, so a
        // clash there would pass the first cook and fail every later one
        // (once the carried group sits in the output it rebuilds).
        {"name clash with the cross-section's group", "    newg\t( 1 )\n", "railGroup", 5},
        {"other cross-section group", "    newg\t( 1 )\n", "mine", -1},
        {"rail pattern naming nothing", "    railgrp\t( nothere )\n", nullptr, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(network(c.parms, c.xsectGroup));
        SOP_Node *node = sop("/obj/geo1/rails1");
        ASSERT_NE(node, nullptr) << loadErrors.str();
        GU_Detail *out = cook("/obj/geo1/rails1", 0);
        if (c.sopError >= 0) {
            EXPECT_EQ(out, nullptr);
            EXPECT_GE(node->getErrorManager().findError("SOP", c.sopError), 0) << errorsOf(node);
            clearObjects();
            continue;
        }
        ASSERT_NE(out, nullptr) << errorsOf(node);
        ASSERT_EQ(out->numPrimitives(), 5u);
        auto *g = static_cast<GB_PrimitiveGroup *>(out->primitiveGroups().find("railGroup1"));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->entries(), 5);
        if (c.xsectGroup) {
            auto *carried =
                static_cast<GB_PrimitiveGroup *>(out->primitiveGroups().find(c.xsectGroup));
            ASSERT_NE(carried, nullptr);
            EXPECT_EQ(carried->entries(), 5);
        }
        // A second cook rebuilds the same output.
        out = cook("/obj/geo1/rails1", 0.25f);
        ASSERT_NE(out, nullptr) << errorsOf(node);
        EXPECT_EQ(out->numPrimitives(), 5u);
        clearObjects();
    }
}
