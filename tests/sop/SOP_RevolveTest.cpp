// The revolve operator in a loaded project: a line profile turned about
// the axis at two frames with animated divisions, the order lowered for
// few divisions, a group that revolves and removes only its faces, and the
// parameter layout.
#include "sop/SOP_Revolve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geo/GEO_Hull.h"
#include "gu/GU_PrimMesh.h"
#include "tests/sop/SopReduceLoftProject.h"
#include "util/UT_Error.h"

using reduceloft::Members;

class SOP_RevolveTest : public reduceloft::ProjectFixture {
public:
    // line1 (3 points from (1, 0, 0) to (1, 2, 0), or a box) into revolve1;
    // revolve1's divisions keyed from 4 to 8 over a second.
    static Members network(const std::string &revolveParms, bool box = false)
    {
        Members m = {
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/src1.init", box ? "type = box\n" : "type = line\n"},
            {"obj/geo1/src1.parm",
             box ? "{\n}\n" : "{\n    pa\t( 1 0 0 )\n    pb\t( 1 2 0 )\n    points\t( 3 )\n}\n"},
            {"obj/geo1/revolve1.init", "type = revolve\n"},
            {"obj/geo1/revolve1.def", "inputs\n{\n0\tsrc1\n}\nflags = display on\nend\n"},
            {"obj/geo1/revolve1.parm", "{\n" + revolveParms + "}\n"},
            {"obj/geo1/revolve1.chn",
             "{\n    channel divs\n    {\n      segment { length = 1 value = 4 8 expr = "
             "linear() }\n    }\n}\n"},
        };
        return m;
    }
};

TEST_F(SOP_RevolveTest, ParameterLayout)
{
    const std::vector<std::string> gen = {"*"};
    const int R = PRM_RANGE_HARD, U = PRM_RANGE_UI;
    reduceloft::expectLayout(
        SOPgetRevolveTemplates(),
        {
            {"group", 0x3, 1, 0, nullptr, 0, 0, 0, 0, gen},
            {"stdswitcher", PRM_WORD_SWITCHER, 2, 0, nullptr, 0, 0, 0, 0, {}},
            {"surftype", 0x1, 1, 4, nullptr, 0, 0, 0, 0, {"rows", "cols", "rowcol", "triangles",
              "quads", "alttriangles"}},
            {"origin", 0x212, 3, 0, nullptr, 0, 0, 0, 0, {}},
            {"dir", 0x612, 3, 0, nullptr, 0, 0, 0, 0, {}},
            {"polys", 0x101, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"imperfect", 0x101, 1, 1, nullptr, 0, 0, 0, 0, {}},
            {"type", 0x1, 1, 0, nullptr, 0, 0, 0, 0, {"closed", "openarc", "closedarc"}},
            {"angle", 0x1242, 2, 0, nullptr, U, 0, U, 360, {}},
            {"divs", 0x302, 1, 10, nullptr, R, 1, U, 50, {}},
            {"order", 0x302, 1, 4, nullptr, R | U, 2, R | U, 11, {}},
            {"cap", 0x101, 1, 0, nullptr, 0, 0, 0, 0, {}},
        });
    const PRM_Template *t = SOPgetRevolveTemplates();
    EXPECT_FLOAT_EQ(t[4].getDefault(1)->getFloat(), 1.0f);
    EXPECT_FLOAT_EQ(t[8].getDefault(1)->getFloat(), 360.0f);
    EXPECT_EQ(t[1].getDefault(0)->getFloat(), 5.0f);
    EXPECT_EQ(t[1].getDefault(1)->getFloat(), 5.0f);
}

// With the defaults the profile is replaced by its closed surface of
// revolution about Y; the keyed divisions give 4 and then 6 columns.
TEST_F(SOP_RevolveTest, LineProfileTurnedAboutYAtTwoFrames)
{
    load(network(""));
    for (float t : {0.0f, 0.5f}) {
        SCOPED_TRACE(t);
        GU_Detail *out = cook("/obj/geo1/revolve1", t);
        ASSERT_NE(out, nullptr) << loadErrors.str() << errorsOf(sop("/obj/geo1/revolve1"));
        ASSERT_EQ(out->numPrimitives(), 1u);
        auto *mesh = dynamic_cast<GU_PrimMesh *>(out->primitive(0));
        ASSERT_NE(mesh, nullptr);
        const unsigned cols = t == 0 ? 4 : 6;
        EXPECT_EQ(mesh->getNumCols(), cols);
        EXPECT_EQ(mesh->getNumRows(), 3u);
        EXPECT_EQ(mesh->isWrappedU(), 1);
        // The profile's points went with it.
        EXPECT_EQ(out->numPoints(), 3 * cols);
        for (unsigned i = 0; i < 3; i++)
            for (unsigned j = 0; j < cols; j++) {
                const UT_Vector4 &p = (*mesh)(i, j).getPos();
                const float angle = 2 * float(M_PI) * float(j) / float(cols);
                // Right-handed about +Y from the profile at +X.
                EXPECT_NEAR(p.x(), std::cos(angle), 1e-5);
                EXPECT_NEAR(p.z(), -std::sin(angle), 1e-5);
                EXPECT_NEAR(p.y(), float(i), 1e-5);
            }
    }
}

TEST_F(SOP_RevolveTest, GroupsAndOrderAsTheParametersSay)
{
    struct Case {
        const char *name;
        std::string parms;
        bool box;
        int hulls, others;  // -1 hulls: SOP error 2
        int warnedOrder;    // 0: no warning 48
    } cases[] = {
        {"two box faces of six", "    group\t( 0-1 )\n", true, 2, 4, 0},
        {"pattern naming nothing", "    group\t( nothere )\n", true, -1, 0, 0},
        {"divisions 2, order 4", "    imperfect\t( 0 )\n    divs\t( 2 )\n", false, 1, 0, 3},
        // "cap" closes both ends; with "polys" the 2 x 4 quads of the hull
        // and the two caps are all polygons, and the profile is gone.
        {"caps as polygons", "    polys\t( 1 )\n    cap\t( 1 )\n", false, 0, 10, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Members m = network(c.parms, c.box);
        if (c.warnedOrder)
            m.pop_back();  // divisions as the parameter says
        load(m);
        SOP_Node *node = sop("/obj/geo1/revolve1");
        ASSERT_NE(node, nullptr) << loadErrors.str();
        GU_Detail *out = cook("/obj/geo1/revolve1", 0);
        if (c.hulls < 0) {
            EXPECT_EQ(out, nullptr);
            EXPECT_GE(node->getErrorManager().findError("SOP", SOP_ERR_BAD_GROUP), 0);
            clearObjects();
            continue;
        }
        ASSERT_NE(out, nullptr) << errorsOf(node);
        int hulls = 0, others = 0;
        for (unsigned i = 0; i < out->numPrimitives(); i++) {
            if (dynamic_cast<GEO_Hull *>(out->primitive(i)))
                hulls++;
            else
                others++;
        }
        EXPECT_EQ(hulls, c.hulls);
        EXPECT_EQ(others, c.others);
        const int at = node->getErrorManager().findError("GU", 48);
        EXPECT_EQ(at >= 0, c.warnedOrder != 0);
        if (at >= 0) {
            EXPECT_EQ(std::string(node->getErrorManager().getError(at)->getArgument()),
                      std::to_string(c.warnedOrder));
        }
        clearObjects();
    }
}
