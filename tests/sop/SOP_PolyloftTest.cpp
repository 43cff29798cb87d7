// The polyloft operator in a loaded project: point groups lofted pair by
// pair with V Wrap against a Python transcription of the stitcher, the
// polygon group, faces, the rest input and its point-number check, and the
// parameter layout.
#include "sop/SOP_Polyloft.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "geo/GB_Group.h"
#include "geo/GEO_PrimPoly.h"
#include "tests/sop/SopReduceLoftProject.h"

using reduceloft::Layout;
using reduceloft::Members;
using reduceloft::RefRows;

class SOP_PolyloftTest : public reduceloft::ProjectFixture {
public:
    // A tube mesh of rows x 4 points (height keyed from 1 to 3 over a
    // second) looped by polyloft1; rest adds a second tube as input 1.
    static Members network(const std::string &loftParms, int rows = 3, int restRows = 0)
    {
        Members m = {
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/tube1.init", "type = tube\n"},
            {"obj/geo1/tube1.parm",
             "{\n    rows\t( " + std::to_string(rows) + " )\n    cols\t( 4 )\n}\n"},
            {"obj/geo1/tube1.chn",
             "{\n    channel height\n    {\n      segment { length = 1 value = 1 3 expr = "
             "linear() }\n    }\n}\n"},
            {"obj/geo1/polyloft1.init", "type = polyloft\n"},
            {"obj/geo1/polyloft1.def",
             std::string("inputs\n{\n0\ttube1\n") + (restRows ? "1\ttube2\n" : "") +
                 "}\nflags = display on\nend\n"},
            {"obj/geo1/polyloft1.parm", "{\n" + loftParms + "}\n"},
        };
        if (restRows) {
            m.push_back({"obj/geo1/tube2.init", "type = tube\n"});
            m.push_back({"obj/geo1/tube2.parm", "{\n    rows\t( " + std::to_string(restRows) +
                                                    " )\n    cols\t( 4 )\n    rad\t( 2 2 "
                                                    ")\n    height\t( 5 )\n}\n"});
        }
        return m;
    }
    // The reference record of two runs of point numbers of d.
    static std::string loftRecord(const std::string &id, const GU_Detail &d, int a0, int na,
                                  int b0, int nb)
    {
        std::ostringstream s;
        s.precision(9);
        s << "loft " << id << " 1 0 " << na << " " << nb << "\n";
        for (int k = 0; k < na + nb; k++) {
            const int num = k < na ? a0 + k : b0 + k - na;
            const UT_Vector4 &p = d.point(unsigned(num))->getPos();
            s << num << " " << p.x() << " " << p.y() << " " << p.z() << "\n";
        }
        return s.str();
    }
    // The point numbers of the primitives from first on.
    static std::vector<std::vector<double>> polygons(const GU_Detail &d, unsigned first)
    {
        std::vector<std::vector<double>> out;
        for (unsigned i = first; i < d.numPrimitives(); i++) {
            std::vector<double> v;
            const GEO_Primitive *p = d.primitive(i);
            for (int k = 0; k < p->getVertexCount(); k++)
                v.push_back(p->getVertex(unsigned(k)).getPt()->getNum());
            out.push_back(v);
        }
        return out;
    }
};

TEST_F(SOP_PolyloftTest, ParameterLayout)
{
    const std::vector<std::string> gen = {"*"};
    const int R = PRM_RANGE_HARD, U = PRM_RANGE_UI;
    reduceloft::expectLayout(
        SOPgetPolyloftTemplates(),
        {
            {"proximity", 0x101, 1, 1, nullptr, 0, 0, 0, 0, {}},
            {"consolidate", 0x101, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"dist", 0x202, 1, 0.001f, nullptr, R, 0, U, 100, {}},
            {"minimize", 0x1, 1, 0, nullptr, 0, 0, 0, 0, {"point2", "point3"}},
            {"closeu", 0x1, 1, 0, nullptr, 0, 0, 0, 0, {"nonewu", "wu", "ifprimwu"}},
            {"closev", 0x1, 1, 0, nullptr, 0, 0, 0, 0, {"nonewv", "wv", "ifprimwv"}},
            {"creategroup", 0x101, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"polygroup", 0x3, 1, 0, "loftgroup", 0, 0, 0, 0, {}},
            {"stdswitcher", 0x20000401u, 2, 0, nullptr, 0, 0, 0, 0, {}},
            {"group", 0x3, 1, 0, nullptr, 0, 0, 0, 0, gen},
            {"prim", 0x101, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"pointgroup0", 0x3, 1, 0, nullptr, 0, 0, 0, 0, gen},
            {"pointgroup1", 0x3, 1, 0, nullptr, 0, 0, 0, 0, gen},
            {"pointgroup2", 0x3, 1, 0, nullptr, 0, 0, 0, 0, gen},
            {"pointgroup3", 0x3, 1, 0, nullptr, 0, 0, 0, 0, gen},
            {"pointgroup4", 0x3, 1, 0, nullptr, 0, 0, 0, 0, gen},
            {"pointgroup5", 0x3, 1, 0, nullptr, 0, 0, 0, 0, gen},
        });
    const PRM_Template &sw = SOPgetPolyloftTemplates()[8];
    EXPECT_EQ(sw.getDefault(0)->getFloat(), 2.0f);
    EXPECT_EQ(sw.getDefault(1)->getFloat(), 6.0f);
}

TEST_F(SOP_PolyloftTest, ThreePointGroupsWithVWrapAtTwoFrames)
{
    load(network("    stdswitcher\t( 1 )\n    closev\t( 1 )\n    creategroup\t( 1 )\n"
                 "    pointgroup0\t( 0-3 )\n    pointgroup1\t( 4-7 )\n    pointgroup2\t( 8-11 "
                 ")\n"));
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        GU_Detail *tube = cook("/obj/geo1/tube1", t);
        ASSERT_NE(tube, nullptr) << loadErrors.str();
        ASSERT_EQ(tube->numPoints(), 12u);
        const unsigned first = tube->numPrimitives();
        RefRows ref;
        ASSERT_TRUE(reference(loftRecord("a", *tube, 0, 4, 4, 4) + loftRecord("b", *tube, 4, 4, 8, 4) +
                                  loftRecord("c", *tube, 8, 4, 0, 4),
                              ref));
        GU_Detail *out = cook("/obj/geo1/polyloft1", t);
        ASSERT_NE(out, nullptr) << errorsOf(sop("/obj/geo1/polyloft1"));
        std::vector<std::vector<double>> expected = ref["a"];
        expected.insert(expected.end(), ref["b"].begin(), ref["b"].end());
        expected.insert(expected.end(), ref["c"].begin(), ref["c"].end());
        EXPECT_EQ(expected.size(), 18u);
        EXPECT_EQ(polygons(*out, first), expected);
        // Every new polygon is in the default group.
        const GB_PrimitiveGroup *g = out->primitiveGroups().find("loftgroup");
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->entries(), int(out->numPrimitives() - first));
        // The keyed height moves the points: the rows are 1 or 2 apart.
        const float span = out->point(8)->getPos().y() - out->point(0)->getPos().y();
        EXPECT_NEAR(std::fabs(span), t == 0 ? 1.0f : 2.0f, 1e-5f);
    }
}

TEST_F(SOP_PolyloftTest, GroupsAndModesAsTheParametersSay)
{
    struct Case {
        const char *name;
        std::string parms;
        int made; // new primitives; -1: SOP error 2
    } cases[] = {
        {"one group without wrap", "    stdswitcher\t( 1 )\n    pointgroup0\t( 0-3 )\n", 0},
        {"groups 0 and 2 are one pair",
         "    stdswitcher\t( 1 )\n    pointgroup0\t( 0-3 )\n    pointgroup2\t( 4-7 )\n", 6},
        {"point pattern naming nothing",
         "    stdswitcher\t( 1 )\n    pointgroup0\t( 0-3 )\n    pointgroup1\t( nothere )\n", -1},
        {"face pattern naming nothing", "    group\t( nothere )\n", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(network(c.parms));
        GU_Detail *tube = cook("/obj/geo1/tube1", 0);
        ASSERT_NE(tube, nullptr) << loadErrors.str();
        const unsigned first = tube->numPrimitives();
        SOP_Node *node = sop("/obj/geo1/polyloft1");
        GU_Detail *out = cook("/obj/geo1/polyloft1", 0);
        if (c.made < 0) {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(node->getErrorManager().findError("SOP", SOP_ERR_BAD_GROUP), 0);
        } else {
            ASSERT_NE(out, nullptr) << errorsOf(node);
            EXPECT_EQ(int(out->numPrimitives() - first), c.made);
        }
        clearObjects();
    }
}

TEST_F(SOP_PolyloftTest, RestInputRebuildsOnInputZerosPoints)
{
    const std::string parms = "    stdswitcher\t( 1 )\n    pointgroup0\t( 0-3 )\n"
                              "    pointgroup1\t( 4-7 )\n    creategroup\t( 1 )\n";
    load(network(parms, 3, 3));
    GU_Detail *rest = cook("/obj/geo1/tube2", 0);
    ASSERT_NE(rest, nullptr) << loadErrors.str();
    RefRows ref;
    ASSERT_TRUE(reference(loftRecord("r", *rest, 0, 4, 4, 4), ref));
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        GU_Detail *tube = cook("/obj/geo1/tube1", t);
        ASSERT_NE(tube, nullptr);
        const unsigned first = tube->numPrimitives();
        GU_Detail *out = cook("/obj/geo1/polyloft1", t);
        ASSERT_NE(out, nullptr) << errorsOf(sop("/obj/geo1/polyloft1"));
        // The connections found on the rest tube, on input 0's points.
        EXPECT_EQ(polygons(*out, first), ref["r"]);
        EXPECT_EQ(out->numPoints(), tube->numPoints());
        const GB_PrimitiveGroup *g = out->primitiveGroups().find("loftgroup");
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->entries(), int(ref["r"].size()));
        EXPECT_EQ(out->primitiveGroups().find("__sop_restgroup__"), nullptr);
    }
    clearObjects();
    // A rest tube with more points than input 0 whose loft uses them: SOP
    // error 10, and no polygon keeps a vertex without a point.
    load(network("    stdswitcher\t( 1 )\n    pointgroup0\t( 4-7 )\n    pointgroup1\t( 8-11 )\n",
                 2, 3));
    SOP_Node *node = sop("/obj/geo1/polyloft1");
    ASSERT_NE(node, nullptr) << loadErrors.str();
    OP_Context ctx(0);
    node->getCookedGeo(ctx);
    EXPECT_EQ(node->getErrorManager().findError("SOP", 10), 0) << errorsOf(node);
    const GU_Detail *out = node->getOutputDetail();
    ASSERT_NE(out, nullptr);
    for (unsigned i = 0; i < out->numPrimitives(); i++)
        for (int k = 0; k < out->primitive(i)->getVertexCount(); k++)
            EXPECT_NE(out->primitive(i)->getVertex(unsigned(k)).getPt(), nullptr);
}

// Faces mode with an empty group lofts every face of the input: a polygon
// tube of three closed rows gives the loft of rows 0-1 and 1-2. The lofted
// rows go unless Keep Primitives is on, so keeping them adds exactly the
// three rows and the same new polygons (all in the default group).
TEST_F(SOP_PolyloftTest, FacesModeLoftsAllFacesAndKeepsThemOnRequest)
{
    int made[2] = {0, 0};
    for (int keep = 0; keep < 2; keep++) {
        SCOPED_TRACE(keep);
        Members m = network("    creategroup\t( 1 )\n    prim\t( " + std::to_string(keep) +
                            " )\n");
        m[2].second = "{\n    type\t( 1 )\n    surftype\t( 0 )\n    rows\t( 3 )\n"
                      "    cols\t( 4 )\n}\n";
        load(m);
        GU_Detail *tube = cook("/obj/geo1/tube1", 0);
        ASSERT_NE(tube, nullptr) << loadErrors.str();
        ASSERT_EQ(tube->numPrimitives(), 3u);
        GU_Detail *out = cook("/obj/geo1/polyloft1", 0);
        ASSERT_NE(out, nullptr) << errorsOf(sop("/obj/geo1/polyloft1"));
        const GB_PrimitiveGroup *g = out->primitiveGroups().find("loftgroup");
        ASSERT_NE(g, nullptr);
        made[keep] = g->entries();
        EXPECT_GT(made[keep], 0);
        EXPECT_EQ(int(out->numPrimitives()), made[keep] + (keep ? 3 : 0));
        // No new point: the loft joins the rows' own points.
        EXPECT_EQ(out->numPoints(), tube->numPoints());
        clearObjects();
    }
    EXPECT_EQ(made[0], made[1]);
}
