// The fit operator: its parameter layout, interpolation of closed polygons
// with the wrap menu, surfaces from meshes, the primitives it keeps when it
// cannot fit them, and a project loaded through the director with an
// animated order.
#include "cmd/CMD_Manager.h"
#include "sop/SOP_Fit.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Basis.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "prm/PRM_Template.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_String.h"

namespace {

using soptest::SopFixture;

class SOP_FitTest : public SopFixture {
protected:
    // A merge of two sources, first's primitives first.
    SOP_Node *merged(SOP_Node *first, SOP_Node *second)
    {
        SOP_Node *merge = make("merge");
        merge->setInput(0, first);
        merge->setInput(1, second);
        return merge;
    }
    static std::vector<unsigned> typesOf(const GU_Detail &d)
    {
        std::vector<unsigned> types;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            types.push_back(d.primitive(i)->getTypeId());
        return types;
    }
};

TEST_F(SOP_FitTest, ParameterLayout)
{
    struct Row {
        const char *token;
        unsigned type;
        const char *defaults;
    } rows[] = {
        {"group", 0x3, ""},
        {"stdswitcher", 0x409, "5 4 6"},
        {"method", 0x1, "0"},
        {"type", 0x1, "0"},
        {"surftype", 0x1, "4"},
        {"orderu", 0x302, "4"},
        {"orderv", 0x302, "4"},
        {"tol", 0x202, "0.01"},
        {"smooth", 0x202, "0"},
        {"multipleu", 0x101, "0"},
        {"multiplev", 0x101, "0"},
        {"scope", 0x1, "0"},
        {"dataparmu", 0x1, "1"},
        {"dataparmv", 0x1, "1"},
        {"closeu", 0x1, "2"},
        {"closev", 0x1, "2"},
        {"corners", 0x101, "0"},
    };
    const PRM_Template *t = SOPgetFitTemplates();
    size_t i = 0;
    for (; i < sizeof(rows) / sizeof(rows[0]); i++) {
        const Row &r = rows[i];
        SCOPED_TRACE(r.token);
        ASSERT_NE(t[i].getType(), 0u);
        EXPECT_STREQ(t[i].getToken(), r.token);
        EXPECT_EQ(t[i].getType(), r.type);
        std::ostringstream got;
        for (int k = 0; k < t[i].getVectorSize(); k++) {
            const PRM_Default *d = t[i].getDefault(k);
            ASSERT_NE(d, nullptr);
            if (k)
                got << " ";
            if (r.type == 0x3)
                got << (d->getString() ? d->getString() : "");
            else
                got << d->getFloat();
        }
        EXPECT_EQ(got.str(), r.defaults);
    }
    EXPECT_EQ(t[i].getType(), 0u);
    EXPECT_EQ(t[4].getChoiceListPtr(), &PRMconnectivityMenu);
    EXPECT_EQ(listedTokens(t[11].getChoiceListPtr()->getItems(), 10),
              (std::vector<std::string>{"global", "local", "breakpnt"}));
    EXPECT_EQ(listedTokens(t[14].getChoiceListPtr()->getItems(), 10),
              (std::vector<std::string>{"nonewu", "wu", "ifprimwu"}));
    // Ranges: the orders hard 2 to hard 11, Tolerance hard minimum 0 and
    // soft maximum 10, Smoothness hard 0 to hard 1.
    struct Bounds {
        int index;
        float min, max;
        int minHard, maxHard;
    } bounds[] = {
        {5, 2, 11, 1, 1}, {6, 2, 11, 1, 1}, {7, 0, 10, 1, 0}, {8, 0, 1, 1, 1}};
    for (const Bounds &b : bounds) {
        SCOPED_TRACE(t[b.index].getToken());
        const PRM_Range *r = t[b.index].getRangePtr();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->getMin(), b.min);
        EXPECT_EQ(r->getMax(), b.max);
        EXPECT_EQ(r->isMinRestricted(), b.minHard);
        EXPECT_EQ(r->isMaxRestricted(), b.maxHard);
    }
    EXPECT_EQ(listedTokens(t[2].getChoiceListPtr()->getItems(), 10),
              (std::vector<std::string>{"approx", "interp"}));
    EXPECT_EQ(listedTokens(t[3].getChoiceListPtr()->getItems(), 10),
              (std::vector<std::string>{"nurbs", "bezier"}));
    EXPECT_EQ(listedTokens(t[12].getChoiceListPtr()->getItems(), 10),
              (std::vector<std::string>{"uniform", "chrdlen", "centrip"}));
}

TEST_F(SOP_FitTest, CirclesAndGridsAreReplacedByFits)
{
    struct Case {
        const char *what;
        const char *source;
        int method, scope, wrap, orderU;
        unsigned type;
        int closed; // curves: closed flag of the fit
        // Surfaces: control vertices a side from a 4 x 4 mesh (-1 not
        // checked). The global interpolation has one per point; the
        // breakpoint interpolation (both orders 4 or more) holds the end
        // rates too, two more a side.
        int sideCvs;
    } cases[] = {
        {"closed polygon, wrap as the primitive", "circle", 1, 0, 2, 4, GEOPRIMNURBCURVE, 1, -1},
        {"closed polygon, wrap off", "circle", 1, 0, 0, 4, GEOPRIMNURBCURVE, 0, -1},
        {"closed polygon, local", "circle", 1, 1, 2, 4, GEOPRIMNURBCURVE, 1, -1},
        {"closed polygon, order 5", "circle", 1, 0, 2, 5, GEOPRIMNURBCURVE, 1, -1},
        {"closed polygon, approximated", "circle", 0, 0, 2, 4, GEOPRIMNURBCURVE, 1, -1},
        {"mesh, breakpoints", "grid", 1, 2, 2, 4, GEOPRIMNURBSURF, -1, 6},
        {"mesh, breakpoints with order 3", "grid", 1, 2, 2, 3, GEOPRIMNURBSURF, -1, 4},
        {"mesh, global", "grid", 1, 0, 2, 4, GEOPRIMNURBSURF, -1, 4},
        {"mesh, approximated", "grid", 0, 0, 2, 4, GEOPRIMNURBSURF, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *src = make(c.source);
        if (std::string(c.source) == "grid") {
            src->setInt("type", 1, 0, 0);
            src->setInt("rows", 4, 0, 0);
            src->setInt("cols", 4, 0, 0);
        } else {
            src->setInt("type", 1, 0, 0);
            src->setInt("divs", 8, 0, 0);
        }
        SOP_Node *fit = make("fit");
        fit->setInput(0, src);
        fit->setInt("method", c.method, 0, 0);
        fit->setInt("scope", c.scope, 0, 0);
        fit->setInt("closeu", c.wrap, 0, 0);
        fit->setInt("orderu", c.orderU, 0, 0);
        GU_Detail *d = fit->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(fit);
        ASSERT_EQ(d->numPrimitives(), 1u) << errors(fit);
        const GEO_Primitive *p = d->primitive(0);
        EXPECT_EQ(p->getTypeId(), c.type);
        if (c.closed >= 0) {
            EXPECT_EQ(static_cast<const GEO_Face *>(p)->isClosed(), c.closed);
            EXPECT_EQ(static_cast<const GEO_Curve *>(p)->getBasis()->getOrder(), c.orderU);
        } else {
            EXPECT_EQ(static_cast<const GEO_SplineSurface *>(p)->getUBasis()->getOrder(),
                      c.orderU);
            if (c.sideCvs >= 0) {
                const auto *hull = static_cast<const GEO_Hull *>(p);
                EXPECT_EQ(hull->getNumRows(), c.sideCvs);
                EXPECT_EQ(hull->getNumCols(), c.sideCvs);
            }
        }
        // The source group stays, empty.
        GB_PrimitiveGroup *all = d->primitiveGroups().find("__sop_fit_allprims__");
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(all->entries(), 0);
    }
}

// A spline surface is fitted through its control hull: the hull mesh made
// from it stays in the fit's working group and is fitted in its place.
TEST_F(SOP_FitTest, SplineSurfacesAreFittedThroughTheirHulls)
{
    SOP_Node *src = make("grid");
    src->setInt("type", 2, 0, 0); // NURBS
    src->setInt("rows", 5, 0, 0);
    src->setInt("cols", 5, 0, 0);
    SOP_Node *fit = make("fit");
    fit->setInput(0, src);
    fit->setInt("method", 1, 0, 0);
    fit->setInt("orderu", 3, 0, 0);
    fit->setInt("orderv", 3, 0, 0);
    GU_Detail *d = fit->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(fit);
    ASSERT_EQ(d->numPrimitives(), 1u) << errors(fit);
    const GEO_Primitive *p = d->primitive(0);
    ASSERT_EQ(p->getTypeId(), unsigned(GEOPRIMNURBSURF));
    const auto *s = static_cast<const GEO_SplineSurface *>(p);
    EXPECT_EQ(s->getUBasis()->getOrder(), 3);
    EXPECT_EQ(s->getVBasis()->getOrder(), 3);
}

// A closed NURB circle is converted to the polygon of its control hull, and
// that polygon is what is fitted: the interpolation passes through every
// control vertex of the source, the approximation keeps fewer control
// vertices than the hull has, and the source itself does not survive. (A
// closed approximation is an open one closed afterwards, so its seam is not
// held to the tolerance.)
TEST_F(SOP_FitTest, ASplineCurveIsFittedThroughItsHull)
{
    SOP_Node *src = make("circle");
    src->setInt("type", 2, 0, 0);
    const GU_Detail *s = src->getCookedGeo(ctx);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->numPrimitives(), 1u);
    const auto *source = static_cast<const GEO_Curve *>(s->primitive(0));
    ASSERT_EQ(source->getTypeId(), GEOPRIMNURBCURVE);
    ASSERT_TRUE(source->isClosed());
    std::vector<UT_Vector3> hull;
    for (int k = 0; k < source->getVertexCount(); k++) {
        const UT_Vector4 &p = source->getVertex(unsigned(k)).getPt()->getPos();
        hull.emplace_back(p.x(), p.y(), p.z());
    }
    struct Case {
        const char *what;
        int method;
        float within; // largest distance of a hull point from the fit; 0: not held
        bool fewer;   // fewer control vertices than the hull
    } cases[] = {
        {"interpolated", 1, 2e-3f, false},
        {"approximated", 0, 0.0f, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *fit = make("fit");
        fit->setInput(0, src);
        fit->setInt("method", c.method, 0, 0);
        GU_Detail *d = fit->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(fit);
        ASSERT_EQ(typesOf(*d), (std::vector<unsigned>{GEOPRIMNURBCURVE})) << errors(fit);
        const auto *curve = static_cast<const GEO_Curve *>(d->primitive(0));
        EXPECT_TRUE(curve->isClosed());
        EXPECT_EQ(curve->getBasis()->getOrder(), 4);
        // Not the source handed back: the fit's control vertices are its own.
        bool same = size_t(curve->getVertexCount()) == hull.size();
        for (int k = 0; same && k < curve->getVertexCount(); k++) {
            const UT_Vector4 &p = curve->getVertex(unsigned(k)).getPt()->getPos();
            same = UT_Vector3(p.x(), p.y(), p.z()) == hull[size_t(k)];
        }
        EXPECT_FALSE(same);
        if (c.fewer) {
            EXPECT_LT(size_t(curve->getVertexCount()), hull.size());
        }
        if (!(c.within > 0))
            continue;
        // Dense samples over the whole closed domain (spacing about 1e-3 on
        // this unit circle), then the distance of every hull point to the
        // nearest sample.
        const int count = 6000;
        std::vector<UT_Vector4> samples(count);
        ASSERT_EQ(curve->evaluateWhole(count, samples.data(), 0), 0);
        float worst = 0;
        for (const UT_Vector3 &h : hull) {
            float best = 1e30f;
            for (const UT_Vector4 &q : samples)
                best = std::min(best, float((UT_Vector3(q.x(), q.y(), q.z()) - h).length()));
            worst = std::max(worst, best);
        }
        EXPECT_LE(worst, c.within);
    }
}

// A primitive that cannot be fitted stops the fit and stays in the output
// with every member the fit did not reach. Deleting the whole group here
// would drop geometry that nothing replaced, with no report of it: only the
// sources of fitted primitives go.
TEST_F(SOP_FitTest, UnfittedSourcesStay)
{
    SOP_Node *sphere = make("sphere");
    sphere->setInt("type", 0, 0, 0); // a sphere primitive
    SOP_Node *circle = make("circle");
    circle->setInt("type", 1, 0, 0);
    SOP_Node *fit = make("fit");
    fit->setInput(0, merged(sphere, circle));
    GU_Detail *d = fit->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(fit);
    EXPECT_EQ(typesOf(*d), (std::vector<unsigned>{GEOPRIMSPHERE, GEOPRIMPOLY}));

    // A Scope outside the menu stops the interpolation of a face alike.
    SOP_Node *lone = make("fit");
    lone->setInput(0, circle);
    lone->setInt("method", 1, 0, 0);
    lone->setInt("scope", 3, 0, 0);
    d = lone->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(lone);
    EXPECT_EQ(typesOf(*d), (std::vector<unsigned>{GEOPRIMPOLY}));
}

// A Group that matches nothing is reported with the group's text.
TEST_F(SOP_FitTest, AGroupMatchingNothingIsReported)
{
    SOP_Node *circle = make("circle");
    circle->setInt("type", 1, 0, 0);
    SOP_Node *fit = make("fit");
    fit->setInput(0, circle);
    fit->setString(UT_String("nosuch"), "group", 0, 0);
    fit->getCookedGeo(ctx);
    EXPECT_NE(errors(fit).find("Invalid group (nosuch)."), std::string::npos) << errors(fit);
}

// The members of an ordered group are fitted in the group's order: the
// grid listed before the circle gives the surface first.
TEST_F(SOP_FitTest, AnOrderedGroupIsFittedInItsOrder)
{
    SOP_Node *circle = make("circle");
    circle->setInt("type", 1, 0, 0);
    SOP_Node *grid = make("grid");
    grid->setInt("type", 1, 0, 0);
    grid->setInt("rows", 4, 0, 0);
    grid->setInt("cols", 4, 0, 0);
    SOP_Node *group = make("group");
    group->setInput(0, merged(circle, grid));
    group->setString("picked", "crname", 0, 0.0f);
    group->setInt("enable", 1, 0, 0);
    group->setInt("ordered", 1, 0, 0);
    group->setString("1 0", "pattern", 0, 0.0f);
    SOP_Node *fit = make("fit");
    fit->setInput(0, group);
    fit->setString("picked", "group", 0, 0.0f);
    fit->setInt("method", 1, 0, 0);
    GU_Detail *d = fit->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(fit);
    EXPECT_EQ(typesOf(*d), (std::vector<unsigned>{GEOPRIMNURBSURF, GEOPRIMNURBCURVE}))
        << errors(fit);
}

// A named group is a temporary copy: the mesh its spline surface becomes
// stays in it and is fitted in its place, while the primitive outside the
// group passes through unchanged.
TEST_F(SOP_FitTest, ANamedGroupFitsItsConvertedSurface)
{
    SOP_Node *circle = make("circle");
    circle->setInt("type", 1, 0, 0);
    SOP_Node *grid = make("grid");
    grid->setInt("type", 2, 0, 0); // NURBS
    grid->setInt("rows", 4, 0, 0);
    grid->setInt("cols", 4, 0, 0);
    SOP_Node *fit = make("fit");
    fit->setInput(0, merged(circle, grid));
    fit->setString("1", "group", 0, 0.0f);
    fit->setInt("method", 1, 0, 0);
    GU_Detail *d = fit->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(fit);
    EXPECT_EQ(typesOf(*d), (std::vector<unsigned>{GEOPRIMPOLY, GEOPRIMNURBSURF}))
        << errors(fit);
}

// U Wrap "On" closes an open polygon before it is interpolated; "If
// primitive does" leaves it open.
TEST_F(SOP_FitTest, WrapOnClosesAnOpenPolygon)
{
    SOP_Node *line = make("line");
    line->setInt("points", 5, 0, 0);
    line->setFloat("pb", 1, 1, 0); // a slanted line from the origin
    for (int wrap : {1, 2}) {
        SCOPED_TRACE(wrap);
        SOP_Node *fit = make("fit");
        fit->setInput(0, line);
        fit->setInt("method", 1, 0, 0);
        fit->setInt("closeu", wrap, 0, 0);
        GU_Detail *d = fit->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(fit);
        ASSERT_EQ(typesOf(*d), (std::vector<unsigned>{GEOPRIMNURBCURVE})) << errors(fit);
        EXPECT_EQ(static_cast<const GEO_Face *>(d->primitive(0))->isClosed(), wrap == 1);
    }
}

// A project written with our archive writer: a circle fitted with an
// animated order, loaded through the director and cooked at two frames.
class SOP_FitProjectTest : public kvtest::WiredTree {
protected:
    kvtest::ScratchDir dir;
};

TEST_F(SOP_FitProjectTest, AnimatedOrderCooksAtTwoFrames)
{
    const std::string project = dir.file("fit.kvn");
    {
        std::ofstream f(project, std::ios::binary);
        f << optest::writeArchive({
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/circle1.init", "type = circle\n"},
            {"obj/geo1/circle1.parm", "{\n    type\t( 1 )\n    divs\t( 12 )\n}\n"},
            {"obj/geo1/fit1.init", "type = fit\n"},
            {"obj/geo1/fit1.parm", "{\n    method\t( 1 )\n}\n"},
            {"obj/geo1/fit1.chn",
             "{\n    channel orderu\n    {\n      segment { length = 1 "
             "value = 4 6 expr = linear() }\n    }\n}\n"},
            {"obj/geo1/fit1.def", "inputs\n{\n0\tcircle1\n}\nflags = display on\nend\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out, &err, 1);
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    ASSERT_NE(geo1, nullptr) << err.str();
    auto *fit = dynamic_cast<SOP_Fit *>(director->findNode("/obj/geo1/fit1"));
    ASSERT_NE(fit, nullptr) << err.str();
    ASSERT_NE(fit->getChannel("orderu"), nullptr);
    struct Frame {
        float t;
        int order;
    } frames[] = {{0.0f, 4}, {0.5f, 5}};
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.t);
        const GEO_Detail *shown = geo1->getDisplayGeometry(f.t);
        ASSERT_NE(shown, nullptr) << err.str();
        ASSERT_EQ(shown->numPrimitives(), 1u);
        auto *c = dynamic_cast<const GEO_Curve *>(shown->primitive(0));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getBasis()->getOrder(), f.order);
        // Interpolated: every point of the circle lies on the curve's
        // control polygon's fit, at radius 1 at its breakpoints.
        std::vector<float> bp;
        c->getBasis()->getBreakpoints(bp);
        for (float u : bp) {
            UT_Vector4 p;
            c->evaluateAt(u, p, 0);
            EXPECT_NEAR(std::sqrt(p.x() * p.x() + p.y() * p.y() + p.z() * p.z()), 1.0, 1e-4);
        }
    }
}

} // namespace
