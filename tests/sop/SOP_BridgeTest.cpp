// The bridge operator: its parameter layout, sets of curves by mode, the
// Rotate Tangents components by position (first, middle, last), a range
// refusal, and projects loaded through the director: an animated line
// moves the bridge, coloured lines give their colours to the bridge, and
// lines projected onto two grids are bridged as trim profiles.
#include "op/OP_OperatorType.h"
#include "sop/SOP_Bridge.h"

#include "geo/GB_Attribute.h"
#include "ch/CH_Manager.h"
#include "geo/GEO_Hull.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/spline/GU_Skin.h"
#include "math/UT_BoundingBox.h"
#include "obj/OBJ_Node.h"
#include "tests/sop/SopGenRef.h"
#include "tests/sop/SopPatchSupport.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_ErrorManager.h"

#include <cmath>
#include <sstream>
#include <string>

namespace {

using soptest::SopFixture;

TEST(SOP_BridgeLayoutTest, ParametersFollowTheTable)
{
    soptest::expectSopLayout(
        "bridge",
        {{"group", 0x3, 1, "", "", "*"},
         {"bridge", 0x1, 1, "0", "", "all;group;skip"},
         {"inc", 0x302, 1, "2", "3 2 1 20", nullptr},
         {"order", 0x302, 1, "4", "3 2 3 11", nullptr},
         {"stdswitcher", 0x409, 2, "7 3", "", nullptr},
         {"isodivs", 0x302, 1, "4", "3 0 1 100", nullptr},
         {"frenet", 0x1, 1, "0", "", "frenet;normal"},
         {"circular", 0x101, 1, "0", "", nullptr},
         {"rotatet", 0x202, 3, "0 0 0", "1 0 1 360", nullptr},
         {"scalet", 0x202, 3, "1 1 1", "1 -5 1 5", nullptr},
         {"curvature", 0x101, 1, "0", "", nullptr},
         {"scalec", 0x202, 3, "1 1 1", "1 -5 1 5", nullptr},
         {"sdivs", 0x302, 1, "10", "3 0 1 100", nullptr},
         {"tolerance", 0x202, 1, "0.001", "3 0 3 1", nullptr},
         {"csharp", 0x101, 1, "1", "", nullptr}});
    OP_OperatorType *op = SOPgetOperatorTable()->getOperatorType("bridge");
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->getMinInputs(), 1);
    EXPECT_EQ(op->getMaxInputs(), 1);
}

class SOP_BridgeTest : public SopFixture {
protected:
    // n L-shaped open polygons in the plane z = 0, polygon i shifted by 3i
    // in y (their normals are +-z, so the cross-sections leave in-plane).
    SOP_Node *bends(int n)
    {
        soptest::TestGeo *g = geo(0);
        g->onCook = [n](soptest::TestGeo &node) {
            GU_Detail *d = node.getOutputDetail();
            d->clear();
            for (int i = 0; i < n; i++) {
                // No station of the default 4 falls on the corner.
                GEO_PrimPoly *p = GU_PrimPoly::build(d, 4, 1, 1);
                const float y = 3.0f * float(i);
                p->getVertex(0).getPt()->setPos(UT_Vector4(0, y, 0, 1));
                p->getVertex(1).getPt()->setPos(UT_Vector4(1, y, 0, 1));
                p->getVertex(2).getPt()->setPos(UT_Vector4(2, y, 0, 1));
                p->getVertex(3).getPt()->setPos(UT_Vector4(2, y + 2, 0, 1));
            }
        };
        return g;
    }
    static float largestZ(const GU_Detail *d)
    {
        float z = 0;
        for (unsigned i = 0; i < d->numPrimitives(); i++)
            if (auto *h = dynamic_cast<const GEO_Hull *>(d->primitive(i)))
                for (int k = 0; k < h->getVertexCount(); k++)
                    z = std::max(z, std::fabs(h->getVertex(unsigned(k)).getPos().z()));
        return z;
    }
};

TEST_F(SOP_BridgeTest, SetsAndRotationsByPosition)
{
    struct Case {
        const char *name;
        int curves, mode, inc;
        float rot[3];
        unsigned surfaces;
        bool outOfPlane;
    };
    const Case cases[] = {
        {"two curves: one surface, in plane", 2, 0, 2, {0, 0, 0}, 1, false},
        {"first turned by 90", 2, 0, 2, {90, 0, 0}, 1, true},
        {"middle slot unused with two curves", 2, 0, 2, {0, 90, 0}, 1, false},
        {"middle slot turns the middle of three", 3, 0, 2, {0, 90, 0}, 1, true},
        {"last turned by 45", 3, 0, 2, {0, 0, 45}, 1, true},
        // Degrees become radians: a full turn (360 degrees; 360 radians
        // would be about 1.86 past a whole number of turns) and a half
        // turn keep the tangents in the plane.
        {"first turned by 360: a full turn", 2, 0, 2, {360, 0, 0}, 1, false},
        {"last turned by 180: a half turn", 2, 0, 2, {0, 0, 180}, 1, false},
        {"groups of 2 over 3: one surface", 3, 1, 2, {0, 0, 0}, 1, false},
        {"skip 2 over 3: fewer than 2N, one set", 3, 2, 2, {0, 0, 0}, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SOP_Node *s = make("bridge");
        s->setInput(0, bends(c.curves));
        s->setInt("bridge", c.mode, 0, 0.0f);
        s->setInt("inc", c.inc, 0, 0.0f);
        s->setInt("frenet", 1, 0, 0.0f);
        for (int i = 0; i < 3; i++)
            s->setFloat("rotatet", c.rot[i], i, 0.0f);
        GU_Detail *out = s->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << errors(s);
        EXPECT_EQ(out->numPrimitives(), unsigned(c.curves) + c.surfaces);
        if (c.outOfPlane)
            EXPECT_GT(largestZ(out), 0.01f);
        else
            EXPECT_LT(largestZ(out), 1e-5f);
    }
}

// A parameter whose expression fails stops the cook before any set is
// bridged, even a parameter the set would not use (the middle rotation of
// two curves). 110 curves at 10000 stations are more vertices than a
// bridge builds, so a bridge that runs says so with its own error: with
// the failed evaluation only the evaluation's error is there.
TEST_F(SOP_BridgeTest, FailedEvaluationBridgesNothing)
{
    const struct {
        const char *name;
        bool failing, bridged;
    } cases[] = {{"plain: the bridge runs and refuses", false, true},
                 {"failed expression: no bridge", true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SOP_Node *s = make("bridge");
        s->setInput(0, bends(110));
        s->setInt("isodivs", 10000, 0, 0.0f);
        if (c.failing) {
            ASSERT_TRUE(sopgentest::setExpression(s, "rotatet", 1, "1 + (2"));
        }
        EXPECT_EQ(s->getCookedGeo(ctx), nullptr);
        UT_ErrorManager &e = s->getErrorManager();
        EXPECT_GE(e.getSeverity(), UT_SEVERITY_ERROR);
        EXPECT_EQ(e.findError("CH", CH_ERR_EXPRESSION) >= 0, c.failing) << errors(s);
        EXPECT_EQ(e.findError("GU", GU_SKIN_ERR_BUILD) >= 0, c.bridged) << errors(s);
    }
}

// "Min X-sections" has the hard minimum 0: the fewest stations still
// bridge the curves with one surface, without an error. Taken as written,
// 0 intervals would divide each range by zero and make one cross-section,
// from which no surface can be skinned; the bridge uses one interval.
TEST_F(SOP_BridgeTest, ZeroMinimumCrossSectionsStillBridges)
{
    for (int divs : {0, 1}) {
        SCOPED_TRACE(divs);
        SOP_Node *s = make("bridge");
        s->setInput(0, bends(2));
        s->setInt("isodivs", divs, 0, 0.0f);
        GU_Detail *out = s->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << errors(s);
        EXPECT_LT(s->getErrorManager().getSeverity(), UT_SEVERITY_WARNING) << errors(s);
        EXPECT_EQ(out->numPrimitives(), 3u);
        EXPECT_LT(largestZ(out), 1e-5f);
    }
}

class SOP_BridgeProjectTest : public kvtest::WiredTree {
public:
    kvtest::ScratchDir dir;
};

TEST_F(SOP_BridgeProjectTest, AnimatedLineMovesTheBridge)
{
    std::ostringstream err;
    soptest::loadProject(
        *director, dir.file("bridge.kvn"),
        {{"obj/geo1.init", "type = geo\n"},
         {"obj/geo1/line1.init", "type = line\n"},
         {"obj/geo1/line1.parm",
          "{\n    pa\t( 0 0 0 )\n    pb\t( 1 0 0 )\n    points\t( 4 )\n}\n"},
         {"obj/geo1/line2.init", "type = line\n"},
         {"obj/geo1/line2.parm",
          "{\n    pa\t( 0 1 paz )\n    pb\t( 1 1 paz )\n    points\t( 4 )\n}\n"},
         {"obj/geo1/line2.chn",
          "{\n    channel paz\n    {\n      segment { length = 1 value = 0 2 "
          "expr = linear() }\n    }\n}\n"},
         {"obj/geo1/merge1.init", "type = merge\n"},
         {"obj/geo1/merge1.def", "inputs\n{\n0\tline1\n1\tline2\n}\nend\n"},
         {"obj/geo1/bridge1.init", "type = bridge\n"},
         {"obj/geo1/bridge1.def", "inputs\n{\n0\tmerge1\n}\nflags = display on\nend\n"}},
        err);
    auto *bridge = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/bridge1"));
    ASSERT_NE(bridge, nullptr) << err.str();
    for (float t : {0.0f, 1.0f}) {
        SCOPED_TRACE(t);
        OP_Context ctx(t);
        GU_Detail *out = bridge->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << SopFixture::errors(bridge);
        ASSERT_EQ(out->numPrimitives(), 3u);
        auto *h = dynamic_cast<GEO_Hull *>(out->primitive(2));
        ASSERT_NE(h, nullptr);
        // The surface spans the two lines: at the far side it reaches z = 2t.
        float zmax = -1e9f;
        for (int k = 0; k < h->getVertexCount(); k++)
            zmax = std::max(zmax, h->getVertex(unsigned(k)).getPos().z());
        EXPECT_NEAR(zmax, 2.0f * t, 1e-4);
    }
}

TEST_F(SOP_BridgeProjectTest, ColoursOfTheLinesReachTheBridge)
{
    // Two straight lines of 4 points along x, the second at y = d (keyed
    // from 2 to 3), coloured per point by point operators; the bridge's
    // default builder is the Gordon surface. Its colours are sampled over
    // the surface and checked against bridge_values_ref.py, which works
    // them out from the sample's position; its corners take the lines' end
    // colours.
    std::ostringstream err;
    soptest::loadProject(
        *director, dir.file("bridgecolours.kvn"),
        {{"obj/geo1.init", "type = geo\n"},
         {"obj/geo1/line1.init", "type = line\n"},
         {"obj/geo1/line1.parm",
          "{\n    pa\t( 0 0 0 )\n    pb\t( 1 0 0 )\n    points\t( 4 )\n}\n"},
         {"obj/geo1/line2.init", "type = line\n"},
         {"obj/geo1/line2.parm",
          "{\n    pa\t( 0 d 0 )\n    pb\t( 1 d 0 )\n    points\t( 4 )\n}\n"},
         {"obj/geo1/line2.chn",
          "{\n    channel pay\n    {\n      segment { length = 1 value = 2 3 "
          "expr = linear() }\n    }\n    channel pby\n    {\n      segment { length = 1 "
          "value = 2 3 expr = linear() }\n    }\n}\n"},
         {"obj/geo1/point1.init", "type = point\n"},
         {"obj/geo1/point1.parm", "{\n    doclr\t( 1 )\n}\n"},
         {"obj/geo1/point1.chn",
          soptest::pointColourChannels("$PT * $PT / 9", "0.5", "1 - $PT / 3")},
         {"obj/geo1/point1.def", "inputs\n{\n0\tline1\n}\nend\n"},
         {"obj/geo1/point2.init", "type = point\n"},
         {"obj/geo1/point2.parm", "{\n    doclr\t( 1 )\n}\n"},
         {"obj/geo1/point2.chn",
          soptest::pointColourChannels("1 - $PT * $PT / 9", "$PT * (3 - $PT) / 2",
                                       "0.25")},
         {"obj/geo1/point2.def", "inputs\n{\n0\tline2\n}\nend\n"},
         {"obj/geo1/merge1.init", "type = merge\n"},
         {"obj/geo1/merge1.def", "inputs\n{\n0\tpoint1\n1\tpoint2\n}\nend\n"},
         {"obj/geo1/bridge1.init", "type = bridge\n"},
         {"obj/geo1/bridge1.def", "inputs\n{\n0\tmerge1\n}\nflags = display on\nend\n"}},
        err);
    auto *bridge = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/bridge1"));
    ASSERT_NE(bridge, nullptr) << err.str();
    const float lineA[3][4] = {{0, 1 / 9.0f, 4 / 9.0f, 1},
                               {0.5f, 0.5f, 0.5f, 0.5f},
                               {1, 2 / 3.0f, 1 / 3.0f, 0}};
    const float lineB[3][4] = {{1, 8 / 9.0f, 5 / 9.0f, 0}, {0, 1, 1, 0},
                               {0.25f, 0.25f, 0.25f, 0.25f}};
    for (float t : {0.0f, 1.0f}) {
        SCOPED_TRACE(t);
        const float d = 2.0f + t;
        OP_Context ctx(t);
        GU_Detail *out = bridge->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << SopFixture::errors(bridge);
        ASSERT_EQ(out->numPrimitives(), 3u) << SopFixture::errors(bridge);
        auto *h = dynamic_cast<GEO_Hull *>(out->primitive(2));
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(h->getTypeId() & GEOPRIMSPLINESURFS);
        const int off = out->pointAttribs().getOffset("Cd", 12, GB_ATTRIB_FLOAT);
        ASSERT_GE(off, 0);
        GB_AttribOffsetList list(GB_DICT_POINT, 0);
        ASSERT_EQ(out->pointAttribs().getFloatOffsets(list), 3);

        // The corner CVs lie on the lines' ends and carry their colours.
        const unsigned rows = h->getNumRows(), cols = h->getNumCols();
        for (unsigned r : {0u, rows - 1})
            for (unsigned c : {0u, cols - 1}) {
                const GEO_Point *pt = h->getVertex(r, c).getPt();
                const UT_Vector4 &p = pt->getPos();
                SCOPED_TRACE(std::to_string(p.x()) + " " + std::to_string(p.y()));
                const int end = p.x() > 0.5f ? 3 : 0;
                const float(*line)[4] = p.y() > 0.5f * d ? lineB : lineA;
                for (int k = 0; k < 3; k++)
                    EXPECT_NEAR(pt->getData().floatAt(off)[k], line[k][end], 1e-4) << k;
            }

        // Samples over the surface against the reference.
        std::ostringstream in;
        in << "d " << d << "\nsections 4\n";
        for (int k = 0; k < 3; k++) {
            in << "a";
            for (float v : lineA[k])
                in << " " << v;
            in << "\nb";
            for (float v : lineB[k])
                in << " " << v;
            in << "\n";
        }
        GB_AttributeData values;
        values.reallocate(out->pointAttribs().getAllocSize());
        std::vector<UT_Vector3> got;
        const int n = 8;
        for (int i = 0; i <= n; i++)
            for (int j = 0; j <= n; j++) {
                UT_Vector4 p;
                ASSERT_EQ(h->evaluateWithAttributes(p, values, list, float(i) / n, float(j) / n,
                                                    0, 0),
                          0);
                in << "sample " << p.x() << " " << p.y() << "\n";
                EXPECT_NEAR(p.z(), 0.0f, 1e-5);
                const float *c = values.floatAt(off);
                got.emplace_back(c[0], c[1], c[2]);
            }
        kvtest::ScratchDir scratch;
        ASSERT_TRUE(kvtest::writeFile(scratch.file("in.txt"), in.str()));
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/sop/bridge_values_ref.py' '" +
                                     scratch.file("in.txt") + "' '" + scratch.file("out.txt") +
                                     "'"),
                  0);
        std::string text;
        ASSERT_TRUE(kvtest::readFile(scratch.file("out.txt"), text));
        std::istringstream lines(text);
        for (size_t s = 0; s < got.size(); s++) {
            SCOPED_TRACE(s);
            std::string word;
            double r, g, b;
            ASSERT_TRUE(lines >> word >> r >> g >> b);
            EXPECT_NEAR(got[s].x(), r, 1e-4);
            EXPECT_NEAR(got[s].y(), g, 1e-4);
            EXPECT_NEAR(got[s].z(), b, 1e-4);
        }
    }
}

TEST_F(SOP_BridgeProjectTest, ProfilesOnTwoSurfacesAreBridged)
{
    // Two unit NURB grids in the XY plane (centres x = 0 and x = 2), each
    // with a straight line projected onto it along z: x = 0.3 on the first,
    // x = 1.7 + 0.1 t on the second (keyed). The group names the two
    // profiles as (surface, profile) entries; the bridge runs between the
    // lines in the plane of the grids, leaving both across the profiles.
    std::ostringstream err;
    auto grid = [](const char *centre) {
        return std::string("{\n    type\t( 2 )\n    size\t( 1 1 )\n    rows\t( 4 )\n"
                           "    cols\t( 4 )\n    t\t( ") +
               centre + " )\n}\n";
    };
    soptest::loadProject(
        *director, dir.file("bridgeprofiles.kvn"),
        {{"obj/geo1.init", "type = geo\n"},
         {"obj/geo1/grid1.init", "type = grid\n"},
         {"obj/geo1/grid1.parm", grid("0 0 0")},
         {"obj/geo1/grid2.init", "type = grid\n"},
         {"obj/geo1/grid2.parm", grid("2 0 0")},
         {"obj/geo1/line1.init", "type = line\n"},
         {"obj/geo1/line1.parm",
          "{\n    pa\t( 0.3 -0.45 3 )\n    pb\t( 0.3 0.45 3 )\n    points\t( 2 )\n}\n"},
         {"obj/geo1/line2.init", "type = line\n"},
         {"obj/geo1/line2.parm",
          "{\n    pa\t( pax -0.45 3 )\n    pb\t( pbx 0.45 3 )\n    points\t( 2 )\n}\n"},
         {"obj/geo1/line2.chn",
          "{\n    channel pax\n    {\n      segment { length = 1 value = 1.7 1.8 "
          "expr = linear() }\n    }\n    channel pbx\n    {\n      segment { length = 1 "
          "value = 1.7 1.8 expr = linear() }\n    }\n}\n"},
         {"obj/geo1/project1.init", "type = project\n"},
         {"obj/geo1/project1.def", "inputs\n{\n0\tline1\n1\tgrid1\n}\nend\n"},
         {"obj/geo1/project2.init", "type = project\n"},
         {"obj/geo1/project2.def", "inputs\n{\n0\tline2\n1\tgrid2\n}\nend\n"},
         {"obj/geo1/merge1.init", "type = merge\n"},
         {"obj/geo1/merge1.def", "inputs\n{\n0\tproject1\n1\tproject2\n}\nend\n"},
         {"obj/geo1/bridge1.init", "type = bridge\n"},
         {"obj/geo1/bridge1.parm", "{\n    group\t( \"0.0 1.0\" )\n}\n"},
         {"obj/geo1/bridge1.def", "inputs\n{\n0\tmerge1\n}\nflags = display on\nend\n"}},
        err);
    auto *bridge = dynamic_cast<SOP_Node *>(director->findNode("/obj/geo1/bridge1"));
    ASSERT_NE(bridge, nullptr) << err.str();
    for (float t : {0.0f, 1.0f}) {
        SCOPED_TRACE(t);
        OP_Context ctx(t);
        GU_Detail *out = bridge->getCookedGeo(ctx);
        ASSERT_NE(out, nullptr) << SopFixture::errors(bridge);
        // The two grids and the bridge; the profiles' curves are gone.
        ASSERT_EQ(out->numPrimitives(), 3u) << SopFixture::errors(bridge);
        const GEO_Primitive *h = out->primitive(2);
        ASSERT_TRUE(h->getTypeId() & GEOPRIMSPLINESURFS);
        UT_BoundingBox box;
        box.initBounds(1e9f, 1e9f, 1e9f);
        bool first = true;
        for (int i = 0; i <= 8; i++)
            for (int j = 0; j <= 8; j++) {
                UT_Vector4 p;
                h->evaluate(p, float(i) / 8.0f, float(j) / 8.0f, 0, 0);
                        if (first)
                    box.initBounds(p);
                else
                    box.enlargeBounds(p);
                first = false;
            }
        EXPECT_NEAR(box.xmin, 0.3f, 2e-3);
        EXPECT_NEAR(box.xmax, 1.7f + 0.1f * t, 2e-3);
        EXPECT_NEAR(box.ymin, -0.45f, 2e-3);
        EXPECT_NEAR(box.ymax, 0.45f, 2e-3);
        EXPECT_NEAR(box.zmin, 0.0f, 1e-4);
        EXPECT_NEAR(box.zmax, 0.0f, 1e-4);
    }
}

} // namespace
