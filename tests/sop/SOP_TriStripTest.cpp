// The triangle strip operator: its layout, a box stripped in a project with
// a keyed maximum length at two times (the strips' triangles cover the
// box's faces and all face outwards, by numpy), a group naming nothing, a
// concave polygon made convex before stripping, and a numbered group whose
// order the strips follow.
#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_Primitive.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_TriStrip.h"
#include "tests/sop/SopHolesProject.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopTestFixture.h"

namespace soppacktest {
namespace {

class SOP_TriStripTest : public ProjectFixture {};

void points(std::ostringstream &s, const char *tag, const GEO_Primitive *p)
{
    s << tag;
    for (int k = 0; k < p->getVertexCount(); k++) {
        const UT_Vector4 &q = p->getVertex(unsigned(k)).getPos();
        s << " " << q.x() << " " << q.y() << " " << q.z();
    }
    s << "\n";
}

TEST_F(SOP_TriStripTest, Layout)
{
    OP_OperatorType *type = OPgetOperatorTable("Sop", "sop")->getOperatorType("tristrip");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 1);
    EXPECT_EQ(type->getMaxInputs(), 1);
    EXPECT_EQ(describeAll(type->getTemplates()),
              (std::vector<std::string>{
                  "group|0x3|1|-||*",
                  "constrainstriplength|0x101|1|0||",
                  "maxstriplength|0x302|1|10|h3..s64|"}));
}

TEST_F(SOP_TriStripTest, BoxWithKeyedLengthAtTwoTimes)
{
    using sopholes::node;
    load(sopholes::project({
        node("box1", "box", "    size\t( 2 3 4 )\n    t\t( 1 0 0 )\n", ""),
        node("strip1", "tristrip", "    constrainstriplength\t( 1 )\n", "0\tbox1\n",
             sopholes::linearChannel("maxstriplength", 3, 9), true),
    }));
    ASSERT_NE(sop("/obj/geo1/strip1"), nullptr) << loadErrors.str();
    GU_Detail *box = cook("/obj/geo1/box1", 0);
    ASSERT_NE(box, nullptr);
    struct Time {
        float t;
        int maxLength;
    } times[] = {{0.0f, 3}, {0.5f, 6}};
    std::ostringstream in;
    std::vector<unsigned> counts;
    for (const Time &tm : times) {
        GU_Detail *d = cook("/obj/geo1/strip1", tm.t);
        ASSERT_NE(d, nullptr) << errorsOf(sop("/obj/geo1/strip1"));
        in << "case t" << tm.maxLength << " strips\ncenter 1 0 0\n";
        for (unsigned i = 0; i < box->numPrimitives(); i++)
            points(in, "face", box->primitive(i));
        for (unsigned i = 0; i < d->numPrimitives(); i++) {
            const GEO_Primitive *p = d->primitive(i);
            EXPECT_EQ(p->getTypeId(), unsigned(GEOPRIMTRISTRIP));
            EXPECT_LE(p->getVertexCount(), tm.maxLength);
            points(in, "strip", p);
        }
        counts.push_back(d->numPrimitives());
    }
    auto ref = sopholes::reference(in.str());
    for (const Time &tm : times) {
        SCOPED_TRACE(tm.t);
        const auto &r = ref["t" + std::to_string(tm.maxLength)];
        ASSERT_EQ(r.size(), 3u);
        EXPECT_NEAR(r[0], r[2], 1e-5);
        EXPECT_NEAR(r[2], 2 * (2 * 3 + 3 * 4 + 2 * 4), 1e-5);
        EXPECT_EQ(r[1], 0);
    }
    // Shorter strips make more of them.
    EXPECT_GT(counts[0], counts[1]);
}

class SOP_TriStripNodeTest : public soptest::SopFixture {};

TEST_F(SOP_TriStripNodeTest, GroupNamingNothingAndConcavePolygons)
{
    // An L-shaped hexagon: split into convex pieces, then stripped. Stripped
    // as it stands, its zigzag would make triangles outside the polygon.
    soptest::TestGeo *g = geo(6);
    g->onCook = [](soptest::TestGeo &t) {
        const float xy[6][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
        for (int i = 0; i < 6; i++)
            t.getOutputDetail()->point(unsigned(i))->setPos(UT_Vector4(xy[i][0], xy[i][1], 0, 1));
    };
    SOP_Node *s = make("tristrip");
    s->setInput(0, g);
    GU_Detail *d = s->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(s);
    unsigned triangles = 0;
    for (unsigned i = 0; i < d->numPrimitives(); i++) {
        ASSERT_EQ(d->primitive(i)->getTypeId(), unsigned(GEOPRIMTRISTRIP));
        triangles += unsigned(d->primitive(i)->getVertexCount() - 2);
    }
    EXPECT_GE(triangles, 4u);

    s->setString(UT_String("nosuch"), "group", 0, 0);
    EXPECT_EQ(s->getCookedGeo(ctx), nullptr);
    EXPECT_GE(s->getErrorManager().findError("SOP", SOP_ERR_BAD_GROUP), 0) << errors(s);
    EXPECT_EQ(s->getErrorManager().getNumErrors(), 1) << errors(s);

    // The operator's own cook goes on over every primitive after the
    // error (the generic cook then drops the failed node's data). Run as
    // the generic cook runs it: with the node's errors cleared first.
    s->getErrorManager().clearErrors();
    ASSERT_GE(static_cast<SOP_TriStrip *>(s)->cookGeometry(ctx), UT_SEVERITY_ERROR);
    GU_Detail *all = s->getOutputDetail();
    ASSERT_NE(all, nullptr);
    ASSERT_GT(all->numPrimitives(), 0u);
    for (unsigned i = 0; i < all->numPrimitives(); i++)
        EXPECT_EQ(all->primitive(i)->getTypeId(), unsigned(GEOPRIMTRISTRIP));
}

// The convex split runs over every polygon, not the group's alone: an
// L-shaped hexagon outside the group comes out as convex polygons (every
// turn of each the same way, worked by the cross product), while the
// triangle the group names becomes the one strip.
TEST_F(SOP_TriStripNodeTest, PolygonsOutsideTheGroupAreMadeConvex)
{
    soptest::TestGeo *g = geo(3);
    g->onCook = [](soptest::TestGeo &t) {
        GU_Detail *d = t.getOutputDetail();
        d->clear();
        const float xy[9][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2},
                                {0, 2}, {5, 0}, {6, 0}, {5, 1}};
        for (const auto &p : xy)
            d->appendPoint()->setPos(UT_Vector4(p[0], p[1], 0, 1));
        auto *hexagon = static_cast<GEO_PrimPoly *>(d->appendPrimitive(GEOPRIMPOLY));
        for (unsigned k = 0; k < 6; k++)
            hexagon->appendVertex(d->point(k));
        hexagon->close();
        auto *triangle = static_cast<GEO_PrimPoly *>(d->appendPrimitive(GEOPRIMPOLY));
        for (unsigned k = 6; k < 9; k++)
            triangle->appendVertex(d->point(k));
        triangle->close();
    };
    SOP_Node *s = make("tristrip");
    s->setInput(0, g);
    s->setString(UT_String("1"), "group", 0, 0);
    GU_Detail *d = s->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(s);
    unsigned strips = 0, polygons = 0;
    float area = 0;
    for (unsigned i = 0; i < d->numPrimitives(); i++) {
        const GEO_Primitive *p = d->primitive(i);
        if (p->getTypeId() == unsigned(GEOPRIMTRISTRIP)) {
            strips++;
            continue;
        }
        ASSERT_EQ(p->getTypeId(), unsigned(GEOPRIMPOLY));
        polygons++;
        const int n = p->getVertexCount();
        ASSERT_GE(n, 3);
        for (int k = 0; k < n; k++) {
            SCOPED_TRACE(k);
            const UT_Vector4 &a = p->getVertex(unsigned(k)).getPos();
            const UT_Vector4 &b = p->getVertex(unsigned((k + 1) % n)).getPos();
            const UT_Vector4 &c = p->getVertex(unsigned((k + 2) % n)).getPos();
            const float turn =
                (b.x() - a.x()) * (c.y() - b.y()) - (b.y() - a.y()) * (c.x() - b.x());
            EXPECT_GE(turn, 0.0f);
            area += 0.5f * (a.x() * b.y() - b.x() * a.y());
        }
    }
    EXPECT_EQ(strips, 1u);
    EXPECT_GE(polygons, 2u);
    // The pieces cover the L's area of 3.
    EXPECT_FLOAT_EQ(area, 3.0f);
}

// A group given by numbers keeps the order it names the primitives in, and
// the strips are built in that order: of two lone triangles (each the strip
// 0, 2, 1 of its own vertices, neither with a neighbour), the one named
// first starts the first strip.
TEST_F(SOP_TriStripNodeTest, NumberedGroupOrdersTheStrips)
{
    soptest::TestGeo *g = geo(3);
    g->onCook = [](soptest::TestGeo &t) {
        GU_Detail *d = t.getOutputDetail();
        d->clear();
        for (int i = 0; i < 6; i++)
            d->appendPoint()->setPos(UT_Vector4(float(i), float(i % 3 == 1), 0, 1));
        for (int tri = 0; tri < 2; tri++) {
            auto *poly = static_cast<GEO_PrimPoly *>(d->appendPrimitive(GEOPRIMPOLY));
            for (int k = 0; k < 3; k++)
                poly->appendVertex(d->point(unsigned(3 * tri + k)));
            poly->close();
        }
    };
    SOP_Node *s = make("tristrip");
    s->setInput(0, g);
    struct Case {
        const char *group;
        std::vector<std::vector<int>> strips;
    } cases[] = {
        {"", {{0, 2, 1}, {3, 5, 4}}},
        {"0 1", {{0, 2, 1}, {3, 5, 4}}},
        {"1 0", {{3, 5, 4}, {0, 2, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        s->setString(UT_String(c.group), "group", 0, 0);
        GU_Detail *d = s->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(s);
        std::vector<std::vector<int>> strips;
        for (unsigned i = 0; i < d->numPrimitives(); i++) {
            const GEO_Primitive *p = d->primitive(i);
            ASSERT_EQ(p->getTypeId(), unsigned(GEOPRIMTRISTRIP));
            std::vector<int> pts;
            for (int k = 0; k < p->getVertexCount(); k++)
                pts.push_back(int(p->getVertex(unsigned(k)).getPt()->getNum()));
            strips.push_back(pts);
        }
        EXPECT_EQ(strips, c.strips);
    }
}

} // namespace
} // namespace soppacktest
