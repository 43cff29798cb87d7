// The wireframe operator: its layout, a box wired in a project whose keyed
// radius turns negative (the same wires at r and -r; one tube per edge and
// one sphere per corner, counted by numpy), the fast path's tubes (n - 1
// for a closed n-gon, kept and moved while the counts stay; placed on the
// segments by hand, with the radius as evaluated), and the used polygons'
// group left in the output.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_GroupList.h"
#include "geo/GEO_TransformPrim.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Wire.h"
#include "tests/sop/SopHolesProject.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopTestFixture.h"

namespace soppacktest {
namespace {

class SOP_WireTest : public ProjectFixture {};

unsigned countType(const GU_Detail &d, unsigned type)
{
    unsigned n = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        n += d.primitive(i)->getTypeId() == type;
    return n;
}

TEST_F(SOP_WireTest, Layout)
{
    OP_OperatorType *type = OPgetOperatorTable("Sop", "sop")->getOperatorType("wire");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 1);
    EXPECT_EQ(type->getMaxInputs(), 1);
    EXPECT_EQ(describeAll(type->getTemplates()), (std::vector<std::string>{"group|0x3|1|-||*",
                                        "radius|0x202|1|0.1||",
                                        "corners|0x101|1|1||",
                                        "caps|0x101|1|0||",
                                        "remove|0x101|1|1||",
                                        "fast|0x101|1|0||"}));
}

TEST_F(SOP_WireTest, BoxWithRadiusTurningNegative)
{
    using sopholes::node;
    load(sopholes::project({
        node("box1", "box", "    consolidatepts\t( 1 )\n", ""),
        node("wire1", "wire", "", "0\tbox1\n", sopholes::linearChannel("radius", 0.1, -0.3),
             true),
    }));
    ASSERT_NE(sop("/obj/geo1/wire1"), nullptr) << loadErrors.str();
    GU_Detail *box = cook("/obj/geo1/box1", 0);
    ASSERT_NE(box, nullptr);
    std::ostringstream in;
    in << "case box edges\n";
    for (unsigned i = 0; i < box->numPrimitives(); i++) {
        in << "poly";
        for (int k = 0; k < box->primitive(i)->getVertexCount(); k++)
            in << " " << box->primitive(i)->getVertex(unsigned(k)).getPt()->getNum();
        in << "\n";
    }
    auto ref = sopholes::reference(in.str());
    ASSERT_EQ(ref["box"].size(), 2u);
    // At 0.5 the radius reads -0.1: the same wires as at 0.
    std::vector<std::vector<float>> axes[2];
    const float times[] = {0.0f, 0.5f};
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(times[k]);
        GU_Detail *d = cook("/obj/geo1/wire1", times[k]);
        ASSERT_NE(d, nullptr) << errorsOf(sop("/obj/geo1/wire1"));
        EXPECT_EQ(countType(*d, GEOPRIMTUBE), unsigned(ref["box"][0]));
        EXPECT_EQ(countType(*d, GEOPRIMSPHERE), unsigned(ref["box"][1]));
        EXPECT_EQ(countType(*d, GEOPRIMPOLY), 0u);
        for (unsigned i = 0; i < d->numPrimitives(); i++) {
            auto *t = dynamic_cast<const GEO_TransformPrim *>(d->primitive(i));
            ASSERT_NE(t, nullptr);
            const UT_Matrix3 &m = t->getTransform();
            std::vector<float> row;
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 3; c++)
                    row.push_back(m(r, c));
            axes[k].push_back(row);
        }
    }
    ASSERT_EQ(axes[0].size(), axes[1].size());
    for (size_t i = 0; i < axes[0].size(); i++)
        for (size_t j = 0; j < 9; j++)
            EXPECT_NEAR(axes[0][i][j], axes[1][i][j], 1e-6f) << i;
}

class SOP_WireNodeTest : public soptest::SopFixture {};

TEST_F(SOP_WireNodeTest, FastTubesAreKeptWhilePointsMove)
{
    for (int n : {3, 5, 8}) {
        SCOPED_TRACE(n);
        soptest::TestGeo *g = geo(n);
        SOP_Node *w = make("wire");
        w->setInput(0, g);
        w->setInt("fast", 1, 0, 0);
        GU_Detail *d = w->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(w);
        // The closed n-gon's closing edge makes no tube.
        ASSERT_EQ(d->numPrimitives(), unsigned(n - 1));
        EXPECT_EQ(countType(*d, GEOPRIMTUBE), unsigned(n - 1));
        std::vector<const GEO_Primitive *> before;
        std::vector<float> ty;
        for (unsigned i = 0; i < d->numPrimitives(); i++) {
            before.push_back(d->primitive(i));
            ty.push_back(d->primitive(i)->getVertex(0).getPos().y());
        }
        EXPECT_EQ(static_cast<SOP_Wire *>(w)->topologyKey(), n + 1);
        // The points move up; the counts stay: the same tubes move.
        g->tag = 3;
        g->touch();
        d = w->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(w);
        ASSERT_EQ(d->numPrimitives(), unsigned(n - 1));
        for (unsigned i = 0; i < d->numPrimitives(); i++) {
            EXPECT_EQ(d->primitive(i), before[i]);
            EXPECT_NEAR(d->primitive(i)->getVertex(0).getPos().y(), ty[i] + 3, 1e-6f);
        }
        // One more point rebuilds.
        g->points = n + 1;
        g->touch();
        d = w->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(w);
        EXPECT_EQ(d->numPrimitives(), unsigned(n));
    }
}

TEST_F(SOP_WireNodeTest, KeptPolygonsLeaveTheUsedGroup)
{
    soptest::TestGeo *g = geo(4);
    SOP_Node *w = make("wire");
    w->setInput(0, g);
    w->setInt("remove", 0, 0, 0);
    w->setInt("corners", 0, 0, 0);
    GU_Detail *d = w->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(w);
    EXPECT_EQ(countType(*d, GEOPRIMPOLY), 1u);
    EXPECT_EQ(countType(*d, GEOPRIMTUBE), 4u);
    GB_PrimitiveGroup *used = d->primitiveGroups().find("__zorbusedpolys__");
    ASSERT_NE(used, nullptr);
    EXPECT_EQ(used->entries(), 1);
    EXPECT_TRUE(used->contains(d->primitive(0)));
    // The full path forgets the fast path's tubes.
    EXPECT_EQ(static_cast<SOP_Wire *>(w)->topologyKey(), -1);
}

// The input may bring a group under the used polygons' name, holding a
// polygon outside the wired group: removing the used polygons leaves that
// one, which stays in the group; wires and polygons are those of the same
// input without the group. Removing the whole group as found would delete
// a polygon the user kept out of the wired group and that no wire stands
// for: geometry lost without a trace, so only this cook's polygons go.
TEST_F(SOP_WireNodeTest, RemovingLeavesTheInputsMembersOfTheUsedGroup)
{
    struct Out {
        unsigned tubes = 0, polys = 0;
        std::vector<float> firstXs;
    } out[2];
    for (int withGroup = 0; withGroup < 2; withGroup++) {
        SCOPED_TRACE(withGroup);
        soptest::TestGeo *g = geo(4);
        g->onCook = [withGroup](soptest::TestGeo &n) {
            GU_Detail *d = n.getOutputDetail();
            GEO_PrimPoly *second = static_cast<GEO_PrimPoly *>(d->appendPrimitive(GEOPRIMPOLY));
            for (int i = 0; i < 3; i++) {
                GEO_Point *p = d->appendPoint();
                p->setPos(UT_Vector4(float(i), 5, 5, 1));
                second->appendVertex(p);
            }
            second->close();
            d->primitiveGroups().newGroup("wired")->add(d->primitive(0));
            if (withGroup)
                d->primitiveGroups().newGroup("__zorbusedpolys__")->add(second);
        };
        SOP_Node *w = make("wire");
        w->setInput(0, g);
        w->setString(UT_String("wired"), "group", 0, 0);
        w->setInt("corners", 0, 0, 0);
        GU_Detail *d = w->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(w);
        out[withGroup].tubes = countType(*d, GEOPRIMTUBE);
        out[withGroup].polys = countType(*d, GEOPRIMPOLY);
        for (unsigned i = 0; i < d->numPrimitives(); i++)
            out[withGroup].firstXs.push_back(d->primitive(i)->getVertex(0).getPos().x());
        GB_PrimitiveGroup *used = d->primitiveGroups().find("__zorbusedpolys__");
        ASSERT_NE(used, nullptr);
        if (withGroup) {
            ASSERT_EQ(used->entries(), 1);
            const GEO_Primitive *kept = d->primitive(0);
            EXPECT_EQ(kept->getTypeId(), unsigned(GEOPRIMPOLY));
            EXPECT_TRUE(used->contains(kept));
            EXPECT_FLOAT_EQ(kept->getVertex(0).getPos().z(), 5.0f);
        } else {
            EXPECT_EQ(used->entries(), 0);
        }
    }
    EXPECT_EQ(out[1].tubes, 4u);
    EXPECT_EQ(out[1].polys, 1u);
    EXPECT_EQ(out[1].tubes, out[0].tubes);
    EXPECT_EQ(out[1].polys, out[0].polys);
    EXPECT_EQ(out[1].firstXs, out[0].firstXs);
}

// The fast path's tubes, placed by hand: an open path (0,0,0) (2,0,0)
// (2,3,0) gives one tube per segment, from vertex i to vertex i - 1: its
// centre at the segment's middle, its axis row the step from vertex i to
// vertex i - 1, its two other rows of the radius' length across the axis.
// A sphere primitive beside the path is no face and gets no tube. The fast
// path takes the radius as evaluated: -0.25 turns both cross rows over
// (the full path takes its size).
TEST_F(SOP_WireNodeTest, FastTubesSitOnTheSegmentsWithTheRadiusAsEvaluated)
{
    soptest::TestGeo *g = geo(3);
    g->onCook = [](soptest::TestGeo &n) {
        GU_Detail *d = n.getOutputDetail();
        d->clear();
        auto *path = static_cast<GEO_PrimPoly *>(d->appendPrimitive(GEOPRIMPOLY));
        const float at[3][3] = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}};
        for (const auto &q : at) {
            GEO_Point *p = d->appendPoint();
            p->setPos(UT_Vector4(q[0], q[1], q[2], 1));
            path->appendVertex(p);
        }
        d->appendPrimitive(GEOPRIMSPHERE);
    };
    const struct {
        float centre[3], axis[3];
    } want[] = {{{1, 0, 0}, {-2, 0, 0}}, {{2, 1.5f, 0}, {0, -3, 0}}};
    std::vector<UT_Matrix3> cross[2];
    const float radii[] = {0.25f, -0.25f};
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(radii[k]);
        SOP_Node *w = make("wire");
        w->setInput(0, g);
        w->setInt("fast", 1, 0, 0);
        w->setFloat("radius", radii[k], 0, 0);
        GU_Detail *d = w->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(w);
        ASSERT_EQ(d->numPrimitives(), 2u);
        for (unsigned i = 0; i < 2; i++) {
            SCOPED_TRACE(i);
            auto *t = dynamic_cast<const GEO_TransformPrim *>(d->primitive(i));
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->getTypeId(), unsigned(GEOPRIMTUBE));
            const UT_Vector4 &c = t->getVertex(0).getPos();
            const UT_Matrix3 &m = t->getTransform();
            for (int j = 0; j < 3; j++) {
                EXPECT_NEAR(c[j], want[i].centre[j], 1e-6f);
                EXPECT_NEAR(m(1, j), want[i].axis[j], 1e-6f);
            }
            for (int r : {0, 2}) {
                float len = 0, along = 0;
                for (int j = 0; j < 3; j++) {
                    len += m(r, j) * m(r, j);
                    along += m(r, j) * want[i].axis[j];
                }
                EXPECT_NEAR(std::sqrt(len), 0.25f, 1e-6f);
                EXPECT_NEAR(along, 0, 1e-6f);
            }
            cross[k].push_back(m);
        }
    }
    for (unsigned i = 0; i < 2; i++)
        for (int r : {0, 2})
            for (int j = 0; j < 3; j++)
                EXPECT_NEAR(cross[1][i](r, j), -cross[0][i](r, j), 1e-6f) << i << " " << r;
}

} // namespace
} // namespace soppacktest
