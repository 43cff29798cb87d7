// The sweep operator in a loaded project: a circle swept along a line with
// a keyed twist at two frames, a path's "Scale" attribute over the
// parameter, a scale expression reading PCT at every point, skinning, the
// group-name clash, a path input without geometry keeping the output, fast
// sweeps, and the parameter layout.
#include "sop/SOP_Sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "geo/GB_Group.h"
#include "geo/GEO_Hull.h"
#include "prm/PRM_Shared.h"
#include "tests/sop/SopReduceLoftProject.h"
#include "util/UT_Error.h"

using reduceloft::Members;

class SOP_SweepTest : public reduceloft::ProjectFixture {
public:
    // circle1 (8-gon of radius 1 in XY) swept by sweep1 along line1 from
    // (0, 0, 0) to (0, 0, 2) in 3 points (or the given path node); the
    // twist keyed from 0 to 90 over a second.
    static Members network(const std::string &sweepParms, const std::string &pathData = "",
                           const std::string &channels = "")
    {
        Members m = {
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/circle1.init", "type = circle\n"},
            {"obj/geo1/circle1.parm", "{\n    type\t( 1 )\n    divs\t( 8 )\n}\n"},
            {"obj/geo1/sweep1.init", "type = sweep\n"},
            {"obj/geo1/sweep1.def",
             "inputs\n{\n0\tcircle1\n1\tline1\n}\nflags = display on\nend\n"},
            {"obj/geo1/sweep1.parm", "{\n" + sweepParms + "}\n"},
            {"obj/geo1/sweep1.chn",
             "{\n    channel twist\n    {\n      segment { length = 1 value = 0 90 expr = "
             "linear() }\n    }\n" + channels + "}\n"},
        };
        if (pathData.empty()) {
            m.push_back({"obj/geo1/line1.init", "type = line\n"});
            m.push_back({"obj/geo1/line1.parm",
                         "{\n    pa\t( 0 0 0 )\n    pb\t( 0 0 2 )\n    points\t( 3 )\n}\n"});
        } else {
            m.push_back({"obj/geo1/line1.init", "type = model\n"});
            m.push_back({"obj/geo1/line1.parm", "{\n}\n"});
            m.push_back({"obj/geo1/line1.def", "flags = lock on\nend\n"});
            m.push_back({"obj/geo1/line1.data", pathData});
        }
        return m;
    }
    // The distance of a copy's points from the path (z axis) and their
    // turn about it relative to copy 0, per copy.
    static void copyShape(const GU_Detail &d, unsigned copy, double &radius, double &turn)
    {
        const GEO_Primitive *p = d.primitive(copy), *p0 = d.primitive(0);
        const UT_Vector4 &q = p->getVertex(0).getPos(), &q0 = p0->getVertex(0).getPos();
        radius = std::hypot(q.x(), q.y());
        turn = std::atan2(q.y(), q.x()) - std::atan2(q0.y(), q0.x());
        turn = std::remainder(turn, 2 * M_PI) * 180 / M_PI;
    }
};

TEST_F(SOP_SweepTest, ParameterLayout)
{
    const std::vector<std::string> gen = {"*"};
    const int R = PRM_RANGE_HARD, U = PRM_RANGE_UI;
    reduceloft::expectLayout(
        SOPgetSweepTemplates(),
        {
            {"stdswitcher", PRM_WORD_SWITCHER, 2, 0, nullptr, 0, 0, 0, 0, {}},
            {"xgrp", PRM_WORD_STRING, 1, 0, nullptr, 0, 0, 0, 0, gen},
            {"pathgrp", PRM_WORD_STRING, 1, 0, nullptr, 0, 0, 0, 0, gen},
            {"refgrp", PRM_WORD_STRING, 1, 0, nullptr, 0, 0, 0, 0, gen},
            {"cycle", PRM_WORD_MENU, 1, 0, nullptr, 0, 0, 0, 0, {"all", "each", "cycle"}},
            {"angle", PRM_WORD_TOGGLE, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"noflip", PRM_WORD_TOGGLE, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"skipcoin", PRM_WORD_TOGGLE, 1, 1, nullptr, 0, 0, 0, 0, {}},
            {"aimatref", PRM_WORD_TOGGLE, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"usevtx", PRM_WORD_TOGGLE, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"vertex", PRM_WORD_INT, 1, 0, nullptr, R, 0, R, 100, {}},
            {"scale", PRM_WORD_FLOAT, 1, 1, nullptr, U, -5, U, 5, {}},
            {"twist", PRM_WORD_FLOAT, 1, 0, nullptr, U, 0, U, 360, {}},
            {"roll", PRM_WORD_FLOAT, 1, 0, nullptr, U, 0, U, 360, {}},
            {"newg", PRM_WORD_TOGGLE, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"sweepgrp", PRM_WORD_STRING, 1, 0, "sweepGroup", 0, 0, 0, 0, {}},
            {"skin", PRM_WORD_MENU, 1, 0, nullptr, 0, 0, 0, 0, {"off", "on", "auto"}},
            {"fast", PRM_WORD_TOGGLE, 1, 0, nullptr, 0, 0, 0, 0, {}},
        });
    const PRM_Template *t = SOPgetSweepTemplates();
    EXPECT_EQ(t[0].getDefault(0)->getFloat(), 13.0f);
    EXPECT_EQ(t[0].getDefault(1)->getFloat(), 4.0f);
    // The group menus read inputs 0, 1 and 2.
    EXPECT_EQ(t[1].getSpareData(), nullptr);
    EXPECT_EQ(reinterpret_cast<intptr_t>(t[2].getSpareData()), 1);
    EXPECT_EQ(reinterpret_cast<intptr_t>(t[3].getSpareData()), 2);
    const CH_LocalVariable *v = SOPgetSweepVariables();
    const std::pair<const char *, int> vars[] = {{"PT", 0}, {"NPT", 1}, {"PATH", 2}, {"PCT", 4}};
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(v[i].name, vars[i].first);
        EXPECT_EQ(v[i].id, vars[i].second);
    }
    EXPECT_EQ(v[4].name, nullptr);
}

// Three copies standing across the line, each turned by its index times
// the keyed twist: 0 at frame 0, 45 degrees per point at half a second.
TEST_F(SOP_SweepTest, CircleAlongALineAtTwoFrames)
{
    load(network(""));
    EXPECT_EQ(loadErrors.str(), "");
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        GU_Detail *out = cook("/obj/geo1/sweep1", t);
        ASSERT_NE(out, nullptr) << loadErrors.str() << errorsOf(sop("/obj/geo1/sweep1"));
        ASSERT_EQ(out->numPrimitives(), 3u);
        ASSERT_EQ(out->numPoints(), 24u);
        for (unsigned c = 0; c < 3; c++) {
            double r, turn;
            copyShape(*out, c, r, turn);
            EXPECT_NEAR(r, 1.0, 1e-5);
            EXPECT_NEAR(turn, c * 90.0 * t, 1e-3);
            for (int v = 0; v < 8; v++)
                EXPECT_NEAR(out->primitive(c)->getVertex(unsigned(v)).getPos().z(), float(c),
                            1e-5);
        }
    }
}

// Per-point scales: the path's "Scale" attribute wins over the parameter;
// an expression reading PCT is evaluated at every point.
TEST_F(SOP_SweepTest, ScaleFromTheAttributeOrPerPointExpression)
{
    const std::string withScale =
        "PGEO V5\nNPoints 3 NPrims 1\nNPointGroups 0 NPrimGroups 0\n"
        "NPointAttrib 1 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n"
        "PointAttrib\nScale 1 float 1\n"
        "0 0 0 1 (0.5)\n0 0 1 1 (1)\n0 0 2 1 (2)\n"
        "Poly 3 : 0 1 2\nbeginExtra\nendExtra\n";
    // The same three points walked there and back: vertices 3 and 4 have
    // no point of their number, so they take the parameter.
    std::string backAndForth = withScale;
    backAndForth.replace(backAndForth.find("Poly 3 : 0 1 2"), 14, "Poly 5 : 0 1 2 1 0");
    struct Case {
        const char *name;
        std::string parms, path, channels;
        std::vector<double> radii;
    } cases[] = {
        {"attribute wins", "    scale\t( 3 )\n", withScale, "", {0.5, 1, 2}},
        {"attribute past the points", "    scale\t( 3 )\n", backAndForth, "", {0.5, 1, 2, 3, 3}},
        {"PCT per point", "", "",
         "    channel scale\n    {\n      segment { length = 0 expr = \"1 + $PCT\" }\n    }\n",
         {1, 4.0 / 3, 5.0 / 3}},
        {"constant", "    scale\t( 2 )\n", "", "", {2, 2, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(network(c.parms, c.path, c.channels));
        GU_Detail *out = cook("/obj/geo1/sweep1", 0);
        ASSERT_NE(out, nullptr) << loadErrors.str() << errorsOf(sop("/obj/geo1/sweep1"));
        ASSERT_EQ(out->numPrimitives(), c.radii.size());
        for (unsigned k = 0; k < c.radii.size(); k++) {
            double r, turn;
            copyShape(*out, k, r, turn);
            EXPECT_NEAR(r, c.radii[k], 1e-5) << k;
        }
        clearObjects();
    }
}

// Skinning, groups, the name clash, a path without geometry and fast sweeps.
TEST_F(SOP_SweepTest, SkinGroupsClashMissingPathAndFastMode)
{
    load(network("    skin\t( 1 )\n"));
    GU_Detail *out = cook("/obj/geo1/sweep1", 0);
    ASSERT_NE(out, nullptr) << loadErrors.str() << errorsOf(sop("/obj/geo1/sweep1"));
    ASSERT_EQ(out->numPrimitives(), 1u) << errorsOf(sop("/obj/geo1/sweep1"));
    EXPECT_NE(dynamic_cast<GEO_Hull *>(out->primitive(0)), nullptr);
    clearObjects();

    Members withObject = network("    newg\t( 1 )\n    sweepgrp\t( g )\n");
    withObject.push_back({"obj/geo2.init", "type = geo\n"});
    load(withObject);
    SOP_Node *node = sop("/obj/geo1/sweep1");
    out = cook("/obj/geo1/sweep1", 0);
    ASSERT_NE(out, nullptr) << errorsOf(node);
    GB_Group *g = out->primitiveGroups().find("g1");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->entries(), 3);
    // The output already holds "g1": naming the groups so clashes.
    node->setString(UT_String("g1"), "sweepgrp", 0, 0.0f);
    EXPECT_EQ(cook("/obj/geo1/sweep1", 0), nullptr);
    EXPECT_GE(node->getErrorManager().findError("SOP", 5), 0);
    node->setString(UT_String("g"), "sweepgrp", 0, 0.0f);
    ASSERT_NE(cook("/obj/geo1/sweep1", 0), nullptr) << errorsOf(node);

    // An input that gives no geometry (an object node in the path's place)
    // skips the sweep: the output keeps what it held.
    ASSERT_NE(node->getParent()->findNode("/obj/geo2"), nullptr);
    const unsigned held = out->numPrimitives();
    ASSERT_GT(held, 0u);
    node->setInput(1, node->getParent()->findNode("/obj/geo2"));
    out = cook("/obj/geo1/sweep1", 0);
    ASSERT_NE(out, nullptr) << errorsOf(node);
    EXPECT_EQ(out->numPrimitives(), held);
    clearObjects();

    // Fast mode: the second frame moves the kept copies (same count) to
    // where a full sweep puts them.
    load(network("    fast\t( 1 )\n    angle\t( 1 )\n"));
    ASSERT_NE(cook("/obj/geo1/sweep1", 0), nullptr);
    out = cook("/obj/geo1/sweep1", 0.5f);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->numPrimitives(), 3u);
    for (unsigned c = 0; c < 3; c++) {
        double r, turn;
        copyShape(*out, c, r, turn);
        EXPECT_NEAR(turn, c * 45.0, 1e-3);
    }
    clearObjects();

    // Fast mode with skinning: a path that gains a point no longer fits the
    // kept skin, so the engine sweeps again in full. The record keeps its
    // skin mode for that sweep; clearing it whenever a kept result exists
    // would turn the skin into four bare copies.
    load(network("    fast\t( 1 )\n    skin\t( 1 )\n"));
    for (int points : {3, 3, 4}) {
        SCOPED_TRACE(points);
        sop("/obj/geo1/line1")->setInt("points", points, 0, 0.0f);
        out = cook("/obj/geo1/sweep1", 0.5f);
        ASSERT_NE(out, nullptr) << errorsOf(sop("/obj/geo1/sweep1"));
        ASSERT_EQ(out->numPrimitives(), 1u);
        EXPECT_NE(dynamic_cast<GEO_Hull *>(out->primitive(0)), nullptr);
        EXPECT_EQ(out->numPoints(), unsigned(8 * points));
    }
}
