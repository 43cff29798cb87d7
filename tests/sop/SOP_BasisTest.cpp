// The basis operator: its parameter layout, Read Basis, typed knots and
// their errors, concatenation, order raising, and a project loaded through
// the director with an animated origin.
#include "cmd/CMD_Manager.h"
#include "sop/SOP_Basis.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Basis.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimBezierMesh.h"
#include "obj/OBJ_Node.h"
#include "op/OP_Director.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
#include "tests/op/OpProjectWriter.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_String.h"

namespace {

using soptest::SopFixture;
using soptest::TestGeo;

class SOP_BasisTest : public SopFixture {
protected:
    // A bicubic NURB grid of 4 x 4 (knots 0 0 0 0 1 1 1 1 both ways).
    SOP_Node *grid(int rows = 4, int cols = 4)
    {
        SOP_Node *g = make("grid");
        g->setInt("type", 2, 0, 0);
        g->setInt("rows", rows, 0, 0);
        g->setInt("cols", cols, 0, 0);
        return g;
    }
    SOP_Node *basisOf(SOP_Node *input)
    {
        SOP_Node *b = make("basis");
        b->setInput(0, input);
        return b;
    }
    // One cubic Bezier curve of that many vertices along x (0, 1, 2, ...)
    // with the given breakpoints.
    TestGeo *cubicBezier(unsigned vertices, std::vector<float> knots)
    {
        TestGeo *in = geo(3);
        in->onCook = [vertices, knots](TestGeo &g) {
            GU_Detail *d = g.getOutputDetail();
            d->clear();
            GU_PrimBezierCurve *c = GU_PrimBezierCurve::build(d, vertices, 4, 0, 1);
            if (!c)
                return;
            for (unsigned i = 0; i < vertices; i++)
                c->getVertex(i).getPt()->setPos(UT_Vector4(float(i), 0, 0, 1));
            for (size_t k = 0; k < knots.size(); k++)
                c->getBasis()->setKnot(int(k), knots[k]);
        };
        return in;
    }
    // A basis node on two merged 4 x 4 grids.
    SOP_Node *basisOfTwoGrids()
    {
        SOP_Node *merge = make("merge");
        merge->setInput(0, grid());
        merge->setInput(1, grid());
        return basisOf(merge);
    }
    static std::vector<float> uKnots(const GEO_Primitive *p)
    {
        return static_cast<const GEO_SplineSurface *>(p)->getUBasis()->knots();
    }
    std::string text(SOP_Node *n, const char *token)
    {
        UT_String s;
        n->evalString(s, token, 0, 0.0f);
        return s.buffer() ? s.buffer() : "";
    }
};

TEST_F(SOP_BasisTest, ParameterLayout)
{
    struct Row {
        const char *token;
        unsigned type;
        int exportLevel;
        int size;
        const char *defaults;
    } half[] = {
        {"basis", 0x101, 0, 1, nullptr},
        {"switcher", 0x409, 0, 3, "5 7 2"},
        {"parmtype", 0x1, 0, 1, "0"},
        {"knots", 0x3, 0, 1, ""},
        {"read", 0x201, 0, 1, "0"},
        {"range", 0x202, 0, 2, "0.1 0.9"},
        {"bias", 0x202, 0, 1, "0.5"},
        {"concat", 0x101, 0, 1, "0"},
        {"doorigin", 0x101, 1, 1, "0"},
        {"origin", 0x202, 0, 1, "0"},
        {"dolength", 0x101, 1, 1, "0"},
        {"length", 0x202, 0, 1, "1"},
        {"doscale", 0x101, 1, 1, "0"},
        {"scale", 0x202, 0, 1, "1"},
        {"raise", 0x101, 1, 1, "0"},
        {"order", 0x302, 0, 1, "4"},
    };
    const PRM_Template *t = SOPgetBasisTemplates();
    EXPECT_STREQ(t[0].getToken(), "group");
    EXPECT_EQ(t[0].getChoiceListPtr(), &SOPprimGroupMenu());
    for (int dir = 0; dir < 2; dir++) {
        const char c = dir ? 'v' : 'u';
        for (int i = 0; i < 16; i++) {
            const Row &r = half[i];
            const PRM_Template &tt = t[1 + 16 * dir + i];
            std::string token = i == 15 ? std::string("order") + c : std::string(1, c) + r.token;
            SCOPED_TRACE(token);
            EXPECT_STREQ(tt.getToken(), token.c_str());
            EXPECT_EQ(tt.getType(), r.type);
            EXPECT_EQ(tt.getExtendedType(), r.exportLevel);
            EXPECT_EQ(tt.getVectorSize(), r.size);
            std::ostringstream got;
            for (int k = 0; k < r.size; k++) {
                const PRM_Default *d = tt.getDefault(k);
                ASSERT_NE(d, nullptr);
                if (k)
                    got << " ";
                if (r.type == 0x3)
                    got << (d->getString() ? d->getString() : "");
                else
                    got << d->getFloat();
            }
            EXPECT_EQ(got.str(), r.defaults ? r.defaults : (dir ? "0" : "1"));
        }
    }
    EXPECT_EQ(t[33].getType(), 0u);
    EXPECT_EQ(listedTokens(t[3].getChoiceListPtr()->getItems(), 10),
              (std::vector<std::string>{"nochange", "uniform", "chord", "centripetal", "manualone",
                                        "manualall", "slide"}));
    EXPECT_NE(t[5].getCallback(), nullptr);
    EXPECT_NE(t[21].getCallback(), nullptr);
    const PRM_Range *order = t[16].getRangePtr();
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->getMin(), 2);
    EXPECT_EQ(order->getMax(), 11);
    EXPECT_EQ(order->getMaxFlags(), PRM_RANGE_RESTRICTED | PRM_RANGE_UI);
}

// Bezier curves and surfaces are reparameterised on their own domain. The
// control polygon runs along x through 0 1 2 3 (the first span, 3 long)
// and 5 7 9 (the second, 6 long), over breakpoints 0 0.5 2: chord length
// puts the middle breakpoint at 2 * 3 / 9, centripetal (square roots of the
// steps) at 2 * 3 / (3 + 3 sqrt 2), uniform at 1.
TEST_F(SOP_BasisTest, BezierPrimitivesAreReparameterisedOnTheirDomain)
{
    const float xs[] = {0, 1, 2, 3, 5, 7, 9};
    TestGeo *in = geo(3);
    in->onCook = [&](TestGeo &g) {
        GU_Detail *d = g.getOutputDetail();
        d->clear();
        GU_PrimBezierCurve *c = GU_PrimBezierCurve::build(d, 7, 4, 0, 1);
        GU_PrimBezierMesh *m = GU_PrimBezierMesh::build(d, 2, 7, 4, 2, 0, 0, GEO_HULL_QUAD, 1);
        if (!c || !m)
            return;
        for (unsigned i = 0; i < 7; i++) {
            c->getVertex(i).getPt()->setPos(UT_Vector4(xs[i], 0, 0, 1));
            for (unsigned r = 0; r < 2; r++)
                (*m)(r, i).getPt()->setPos(UT_Vector4(xs[i], float(r), 0, 1));
        }
        c->getBasis()->setKnot(1, 0.5f);
        c->getBasis()->setKnot(2, 2.0f);
        m->getUBasis()->setKnot(1, 0.5f);
        m->getUBasis()->setKnot(2, 2.0f);
    };
    struct Case {
        int parm;
        float middle;
    } cases[] = {
        {1, 1.0f},
        {2, 2.0f / 3.0f},
        {3, 2.0f / (1.0f + std::sqrt(2.0f))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parm);
        SOP_Node *b = basisOf(in);
        b->setInt("uparmtype", c.parm, 0, 0);
        GU_Detail *d = b->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(b);
        ASSERT_EQ(d->numPrimitives(), 2u);
        const GB_Basis *cb = static_cast<const GEO_Curve *>(d->primitive(0))->getBasis();
        const GB_Basis *sb = static_cast<const GEO_SplineSurface *>(d->primitive(1))->getUBasis();
        for (const GB_Basis *k : {cb, sb}) {
            ASSERT_NE(k, nullptr);
            ASSERT_EQ(k->getLength(), 3);
            EXPECT_FLOAT_EQ(k->getKnot(0), 0.0f);
            EXPECT_NEAR(k->getKnot(1), c.middle, 1e-5);
            EXPECT_FLOAT_EQ(k->getKnot(2), 2.0f);
        }
    }
}

TEST_F(SOP_BasisTest, ReadBasisWritesTheKnotsEachFollowedByABlank)
{
    SOP_Node *b = basisOf(grid());
    ASSERT_NE(b->getCookedGeo(ctx), nullptr);
    SOP_Basis::readUCallback(static_cast<OP_Node *>(b), 0, 0.0f);
    EXPECT_EQ(text(b, "uknots"), "0 0 0 0 1 1 1 1 ");
    SOP_Basis::readVCallback(static_cast<OP_Node *>(b), 0, 0.0f);
    EXPECT_EQ(text(b, "vknots"), "0 0 0 0 1 1 1 1 ");
}

TEST_F(SOP_BasisTest, TypedKnotsAndTheirErrors)
{
    struct Case {
        const char *what;
        int parm;
        const char *knots;
        std::vector<float> first, second; // U knots of the two surfaces
        const char *message;
    } cases[] = {
        {"single", SOP_BASIS_MANUAL_ONE, "0 0 0 0 2 2 2 2",
         {0, 0, 0, 0, 2, 2, 2, 2}, {0, 0, 0, 0, 1, 1, 1, 1}, nullptr},
        {"propagated", SOP_BASIS_MANUAL_ALL, "1 1 1 1 3 3 3 3",
         {1, 1, 1, 1, 3, 3, 3, 3}, {1, 1, 1, 1, 3, 3, 3, 3}, nullptr},
        {"a wrong count: error 29", SOP_BASIS_MANUAL_ONE, "0 0 0 1 1 1",
         {}, {}, "Invalid basis data"},
        {"not ascending", SOP_BASIS_MANUAL_ONE, "0 0 0 0 2 1 1 1",
         {}, {}, "Invalid basis data"},
        // Kept on purpose: a word that is not a finite number is refused
        // with error 29 instead of being written as what it reads as. A NaN
        // knot passes the ascending check (every comparison with it is
        // false) and spoils every evaluation of the surface.
        {"not a number", SOP_BASIS_MANUAL_ONE, "0 0 0 0 nan 1 1 1",
         {}, {}, "Invalid basis data"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *b = basisOfTwoGrids();
        b->setInt("uparmtype", c.parm, 0, 0);
        b->setString(UT_String(c.knots), "uknots", 0, 0);
        GU_Detail *d = b->getCookedGeo(ctx);
        if (c.message) {
            // The knot error fails the node.
            EXPECT_EQ(d, nullptr);
            EXPECT_NE(errors(b).find(c.message), std::string::npos) << errors(b);
            continue;
        }
        ASSERT_NE(d, nullptr) << errors(b);
        ASSERT_EQ(d->numPrimitives(), 2u);
        EXPECT_EQ(uKnots(d->primitive(0)), c.first);
        EXPECT_EQ(uKnots(d->primitive(1)), c.second);
    }
}

// Propagated knots go only where the basis can take them: a grid with
// another knot count keeps its knots, and the cook warns once.
TEST_F(SOP_BasisTest, PropagationWarnsOnceForIncompatibleBases)
{
    SOP_Node *merge = make("merge");
    merge->setInput(0, grid());
    merge->setInput(1, grid(5, 5));
    merge->setInput(2, grid(5, 5));
    merge->setInput(3, grid());
    SOP_Node *b = basisOf(merge);
    b->setInt("uparmtype", SOP_BASIS_MANUAL_ALL, 0, 0);
    b->setString(UT_String("1 1 1 1 3 3 3 3"), "uknots", 0, 0);
    GU_Detail *d = b->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(b);
    ASSERT_EQ(d->numPrimitives(), 4u);
    const std::vector<float> typed{1, 1, 1, 1, 3, 3, 3, 3};
    EXPECT_EQ(uKnots(d->primitive(0)), typed);
    EXPECT_EQ(uKnots(d->primitive(3)), typed);
    EXPECT_FLOAT_EQ(uKnots(d->primitive(1)).back(), 1);
    const std::string e = errors(b);
    const std::string warning = "One or more bases are incompatible. Cannot propagate basis.";
    const size_t at = e.find(warning);
    ASSERT_NE(at, std::string::npos) << e;
    EXPECT_EQ(e.find(warning, at + 1), std::string::npos) << e;
}

// The group picks the primitives edited; a pattern that gives nothing
// fails the cook with error 2.
TEST_F(SOP_BasisTest, TheGroupPicksThePrimitives)
{
    struct Case {
        const char *group;
        std::vector<float> firstKnots; // knot 0 of each U basis; empty: the cook fails
    } cases[] = {{"", {2, 2}}, {"1", {0, 2}}, {"0", {2, 0}}, {"nosuch", {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        SOP_Node *b = basisOfTwoGrids();
        b->setString(UT_String(c.group), "group", 0, 0);
        b->setInt("udoorigin", 1, 0, 0);
        b->setFloat("uorigin", 2, 0, 0);
        GU_Detail *d = b->getCookedGeo(ctx);
        if (c.firstKnots.empty()) {
            EXPECT_EQ(d, nullptr);
            EXPECT_NE(errors(b).find("Invalid group (nosuch)"), std::string::npos) << errors(b);
            continue;
        }
        ASSERT_NE(d, nullptr) << errors(b);
        ASSERT_EQ(d->numPrimitives(), 2u);
        for (unsigned i = 0; i < 2; i++)
            EXPECT_FLOAT_EQ(uKnots(d->primitive(i)).front(), c.firstKnots[i]) << i;
    }
}

// Knots inside the range slide along the bias; 0.5 leaves them, the ends
// and the knots outside stay.
TEST_F(SOP_BasisTest, KnotSlideMovesTheKnotsInsideTheRange)
{
    struct Case {
        float bias;
        int direction; // -1 towards the start, 0 none, 1 towards the end
    } cases[] = {{0.5f, 0}, {0.2f, -1}, {0.8f, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bias);
        SOP_Node *b = basisOf(grid(4, 8));
        b->setInt("uparmtype", SOP_BASIS_SLIDE, 0, 0);
        b->setFloat("urange", 0.0f, 0, 0);
        b->setFloat("urange", 1.0f, 1, 0);
        b->setFloat("ubias", c.bias, 0, 0);
        GU_Detail *d = b->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(b);
        // Eight columns of a cubic: interior knots 0.2 .. 0.8 apart.
        std::vector<float> k = uKnots(d->primitive(0));
        ASSERT_EQ(k.size(), 12u);
        EXPECT_FLOAT_EQ(k.front(), 0);
        EXPECT_FLOAT_EQ(k.back(), 1);
        for (size_t i = 1; i < k.size(); i++)
            EXPECT_LE(k[i - 1], k[i]);
        const float mid = k[5]; // the old 0.4
        if (c.direction == 0)
            EXPECT_NEAR(mid, 0.4f, 1e-6f);
        else if (c.direction < 0)
            EXPECT_LT(mid, 0.4f);
        else
            EXPECT_GT(mid, 0.4f);
    }
}

// A curve has one basis: whichever direction asks for the slide, it
// slides with the U range and bias. With the U values of a slide that
// moves the middle breakpoint and V values that would move it the other
// way, a slide asked in V alone gives what a slide asked in U gives.
TEST_F(SOP_BasisTest, CurveSlidesWithTheUValuesWhicheverDirectionAsks)
{
    TestGeo *in = cubicBezier(7, {0, 1, 2});
    auto middle = [&](bool u, bool v) {
        SOP_Node *b = basisOf(in);
        b->setInt("vbasis", 1, 0, 0);
        b->setInt("uparmtype", u ? SOP_BASIS_SLIDE : 0, 0, 0);
        b->setInt("vparmtype", v ? SOP_BASIS_SLIDE : 0, 0, 0);
        b->setFloat("urange", 0.0f, 0, 0);
        b->setFloat("urange", 1.0f, 1, 0);
        b->setFloat("ubias", 0.2f, 0, 0);
        b->setFloat("vrange", 0.0f, 0, 0);
        b->setFloat("vrange", 1.0f, 1, 0);
        b->setFloat("vbias", 0.8f, 0, 0);
        GU_Detail *d = b->getCookedGeo(ctx);
        EXPECT_NE(d, nullptr) << errors(b);
        if (!d || !d->numPrimitives())
            return -1.0f;
        return static_cast<const GEO_Curve *>(d->primitive(0))->getBasis()->getKnot(1);
    };
    const float byU = middle(true, false);
    EXPECT_LT(byU, 1.0f); // bias 0.2 pulls it towards the start
    EXPECT_FLOAT_EQ(middle(false, true), byU);
    EXPECT_FLOAT_EQ(middle(true, true), byU);
}

// A curve's one basis takes the V edit as well, after the U edit: with
// both directions mapping it, the V origin and length win.
TEST_F(SOP_BasisTest, VEditingEditsACurvesBasisAgain)
{
    TestGeo *in = cubicBezier(4, {0, 1});
    struct Case {
        const char *what;
        int u, v;
        float first, last; // the curve's knots 0 and 1 after the cook
    } cases[] = {
        {"U alone", 1, 0, 1, 3},
        {"V alone", 0, 1, 5, 9},
        {"U then V", 1, 1, 5, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *b = basisOf(in);
        b->setInt("ubasis", c.u, 0, 0);
        b->setInt("vbasis", c.v, 0, 0);
        for (const char *t : {"udoorigin", "udolength", "vdoorigin", "vdolength"})
            b->setInt(t, 1, 0, 0);
        b->setFloat("uorigin", 1, 0, 0);
        b->setFloat("ulength", 2, 0, 0);
        b->setFloat("vorigin", 5, 0, 0);
        b->setFloat("vlength", 4, 0, 0);
        GU_Detail *d = b->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(b);
        const GB_Basis *k = static_cast<const GEO_Curve *>(d->primitive(0))->getBasis();
        ASSERT_EQ(k->getLength(), 2);
        EXPECT_FLOAT_EQ(k->getKnot(0), c.first);
        EXPECT_FLOAT_EQ(k->getKnot(1), c.last);
    }
}

TEST_F(SOP_BasisTest, ConcatenationLaysBasesEndToEnd)
{
    SOP_Node *b = basisOfTwoGrids();
    b->setInt("uconcat", 1, 0, 0);
    b->setInt("udolength", 1, 0, 0);
    b->setFloat("ulength", 1, 0, 0);
    GU_Detail *d = b->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(b);
    std::vector<float> a = uKnots(d->primitive(0)), c = uKnots(d->primitive(1));
    EXPECT_FLOAT_EQ(a.front(), 0);
    EXPECT_FLOAT_EQ(a.back(), 0.5f);
    EXPECT_FLOAT_EQ(c.front(), 0.5f);
    EXPECT_FLOAT_EQ(c.back(), 1);
}

// Origin, Length and Scale with and without Concatenate, over two grids
// whose U knots run 0 .. 1. Worked by hand: with Concatenate the factor is
// Length over the total of the U lengths (2) when Length is on, else 1,
// times Scale when Scale is on; each basis spans its own length times the
// factor when Length or Scale is on, the first starting at Origin when it
// is on, each next one where the one before ends. Without Concatenate each
// basis starts at Origin (or its own first knot) and spans Length (or its
// own length) times Scale.
TEST_F(SOP_BasisTest, OriginLengthAndScaleMapEachBasis)
{
    struct Case {
        const char *what;
        int concat, doOrigin, doLength, doScale;
        float origin, length, scale;
        float a0, a1, b0, b1; // the first and last U knots of both grids
    } cases[] = {
        {"concat, origin and scale", 1, 1, 0, 1, 3, 1, 0.5f, 3, 3.5f, 3.5f, 4},
        {"concat, length and scale", 1, 0, 1, 1, 0, 4, 0.5f, 0, 1, 1, 2},
        {"concat alone", 1, 0, 0, 0, 0, 1, 1, 0, 1, 1, 2},
        {"concat and origin", 1, 1, 0, 0, 3, 1, 1, 3, 4, 4, 5},
        {"origin and scale", 0, 1, 0, 1, 2, 1, 3, 2, 5, 2, 5},
        {"length and scale", 0, 0, 1, 1, 0, 4, 0.5f, 0, 2, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *b = basisOfTwoGrids();
        b->setInt("uconcat", c.concat, 0, 0);
        b->setInt("udoorigin", c.doOrigin, 0, 0);
        b->setInt("udolength", c.doLength, 0, 0);
        b->setInt("udoscale", c.doScale, 0, 0);
        b->setFloat("uorigin", c.origin, 0, 0);
        b->setFloat("ulength", c.length, 0, 0);
        b->setFloat("uscale", c.scale, 0, 0);
        GU_Detail *d = b->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(b);
        ASSERT_EQ(d->numPrimitives(), 2u);
        std::vector<float> a = uKnots(d->primitive(0)), k = uKnots(d->primitive(1));
        EXPECT_FLOAT_EQ(a.front(), c.a0);
        EXPECT_FLOAT_EQ(a.back(), c.a1);
        EXPECT_FLOAT_EQ(k.front(), c.b0);
        EXPECT_FLOAT_EQ(k.back(), c.b1);
    }
}

TEST_F(SOP_BasisTest, RaisingTheOrderKeepsTheShape)
{
    SOP_Node *g = grid(5, 5);
    SOP_Node *b = basisOf(g);
    b->setInt("uraise", 1, 0, 0);
    b->setInt("orderu", 5, 0, 0);
    GU_Detail *in = g->getCookedGeo(ctx);
    ASSERT_NE(in, nullptr);
    GU_Detail *d = b->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(b);
    auto *s = static_cast<const GEO_SplineSurface *>(d->primitive(0));
    auto *src = static_cast<const GEO_SplineSurface *>(in->primitive(0));
    EXPECT_EQ(s->getUBasis()->getOrder(), 5);
    EXPECT_EQ(s->getVBasis()->getOrder(), 4);
    for (int i = 0; i <= 6; i++)
        for (int j = 0; j <= 6; j++) {
            UT_Vector4 p, q;
            s->evaluate(p, float(i) / 6, float(j) / 6, 0, 0);
            src->evaluate(q, float(i) / 6, float(j) / 6, 0, 0);
            EXPECT_NEAR(p.x(), q.x(), 1e-5f);
            EXPECT_NEAR(p.y(), q.y(), 1e-5f);
            EXPECT_NEAR(p.z(), q.z(), 1e-5f);
        }
}

// A project written with our archive writer: a grid's U basis moved to an
// animated origin, loaded through the director and cooked at two frames.
class SOP_BasisProjectTest : public kvtest::WiredTree {
protected:
    kvtest::ScratchDir dir;
};

TEST_F(SOP_BasisProjectTest, AnimatedOriginCooksAtTwoFrames)
{
    const std::string project = dir.file("basis.kvn");
    {
        std::ofstream f(project, std::ios::binary);
        f << optest::writeArchive({
            {"obj/geo1.init", "type = geo\n"},
            {"obj/geo1/grid1.init", "type = grid\n"},
            {"obj/geo1/grid1.parm", "{\n    type\t( 2 )\n    rows\t( 4 )\n    cols\t( 4 )\n}\n"},
            {"obj/geo1/basis1.init", "type = basis\n"},
            {"obj/geo1/basis1.parm", "{\n    udoorigin\t( 1 )\n    udolength\t( 1 )\n"
                                     "    ulength\t( 2 )\n}\n"},
            {"obj/geo1/basis1.chn",
             "{\n    channel uorigin\n    {\n      segment { length = 1 "
             "value = 0 4 expr = linear() }\n    }\n}\n"},
            {"obj/geo1/basis1.def", "inputs\n{\n0\tgrid1\n}\nflags = display on\nend\n"},
        });
    }
    std::ostringstream out, err;
    director->getCommandManager()->execute(("kvnread " + project).c_str(), 0, &out, &err, 1);
    auto *geo1 = dynamic_cast<OBJ_Node *>(director->findNode("/obj/geo1"));
    ASSERT_NE(geo1, nullptr) << err.str();
    auto *b = dynamic_cast<SOP_Basis *>(director->findNode("/obj/geo1/basis1"));
    ASSERT_NE(b, nullptr) << err.str();
    ASSERT_NE(b->getChannel("uorigin"), nullptr);
    struct Frame {
        float t, origin;
    } frames[] = {{0.0f, 0.0f}, {0.5f, 2.0f}};
    for (const Frame &f : frames) {
        SCOPED_TRACE(f.t);
        const GEO_Detail *shown = geo1->getDisplayGeometry(f.t);
        ASSERT_NE(shown, nullptr) << err.str();
        ASSERT_EQ(shown->numPrimitives(), 1u);
        auto *s = static_cast<const GEO_SplineSurface *>(shown->primitive(0));
        const std::vector<float> &k = s->getUBasis()->knots();
        EXPECT_FLOAT_EQ(k.front(), f.origin);
        EXPECT_FLOAT_EQ(k.back(), f.origin + 2);
    }
}

} // namespace
