// The convert operator: its parameter layout, which primitives a source
// type, a group and Preserve Original convert, the targets of the menu,
// the refinement set the switcher picks, metaballs into their surface, its
// errors, and a project with an animated level of detail; converted
// quadrics checked with numpy radii and shapely areas
// (tests/sop/convert_ref.py).
#include "sop/SOP_Convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "gu/GU_Detail.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Table.h"
#include "tests/sop/SopLayout.h"
#include "tests/sop/SopProjectRef.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Budget.h"

namespace {

using Histogram = std::map<unsigned, int>;

Histogram typesOf(const GU_Detail &d, unsigned first = 0)
{
    Histogram h;
    for (unsigned i = first; i < d.numPrimitives(); i++)
        h[d.primitive(i)->getTypeId()]++;
    return h;
}

struct Measure {
    int polygons = 0;
    double minRadius = 0, maxRadius = 0, area = 0;
};

// Radii about centre and summed areas of the polygons of d from primitive
// first on, measured by the reference script.
Measure measure(const GU_Detail &d, unsigned first, const UT_Vector3 &centre)
{
    std::ostringstream in;
    in << "center m " << centre.x() << " " << centre.y() << " " << centre.z() << "\n";
    for (unsigned i = first; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        if (p->getTypeId() != GEOPRIMPOLY)
            continue;
        in << "poly m";
        for (int k = 0; k < p->getVertexCount(); k++) {
            const UT_Vector4 &q = p->getVertex(unsigned(k)).getPos();
            in.precision(9);
            in << " " << q.x() << " " << q.y() << " " << q.z();
        }
        in << "\n";
    }
    Measure m;
    kvtest::ScratchDir dir;
    if (!kvtest::writeFile(dir.file("in.txt"), in.str()))
        return m;
    if (kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                           "/tests/sop/convert_ref.py' '" + dir.file("in.txt") + "' '" +
                           dir.file("out.txt") + "'") != 0)
        return m;
    std::string out, name, w;
    kvtest::readFile(dir.file("out.txt"), out);
    std::istringstream s(out);
    s >> name >> w >> m.polygons >> w >> m.minRadius >> w >> m.maxRadius >> w >> m.area;
    return m;
}

TEST(SOP_ConvertLayoutTest, Parameters)
{
    kvtest::wireModules();
    EXPECT_EQ(soppacktest::describeAll(SOPgetConvertTemplates()),
              (std::vector<std::string>{
                  "group|0x3|1|-||*",
                  "fromtype|0x1|1|0||all,sphere,tube,part,metaball,poly,mesh,bezCurve,bezSurf,"
                  "nurbCurve,nurbSurf,circle,tristrip,trifan",
                  "totype|0x1|1|0||poly,mesh,bezCurve,bezSurf,nurbCurve,nurbSurf,circle,"
                  "trimBezSurf,trimNurbSurf",
                  "surftype|0x1|1|4||rows,cols,rowcol,triangles,quads,alttriangles",
                  "stdswitcher|0x20000401|2|3,3||",
                  "lodu|0x202|1|0.5|h0.001..s5|",
                  "lodv|0x202|1|0.5|h0.001..s5|",
                  "lodtrim|0x202|1|1|h0.001..s5|",
                  "divu|0x302|1|2|h0..s5|",
                  "divv|0x302|1|2|h0..s5|",
                  "divtrim|0x302|1|1|h1..s5|",
                  "orderu|0x302|1|4|h2..h11|",
                  "orderv|0x302|1|4|h2..h11|",
                  "new|0x101|1|0||",
                  "interphull|0x101|1|0||",
              }));
    const PRM_Template *t = SOPgetConvertTemplates();
    EXPECT_EQ(t[0].getChoiceListPtr(), &SOPprimGroupMenu());
    OP_OperatorType *type = SOPgetOperatorTable()->getOperatorType("convert");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->getMinInputs(), 1);
    EXPECT_EQ(type->getMaxInputs(), 1);
    // The menus' indices as the conversion record takes them.
    struct Row {
        int index;
        unsigned mask;
    } from[] = {{0, ~0u},       {1, 0x2000},    {2, 0x4000},  {3, 0x8000},
                {4, 0x300000},  {5, 0x1},       {6, 0x10},    {7, 0x4},
                {8, 0x40},      {9, 0x2},       {10, 0x20},   {11, 0x1000},
                {12, 0x20000000}, {13, 0x10000000}, {14, 0},  {-1, 0}};
    for (const Row &r : from)
        EXPECT_EQ(SOPconvertFromMask(r.index), r.mask) << r.index;
    struct Target {
        int index, type, trimmed;
    } to[] = {{0, 0x1, 0},  {1, 0x10, 0}, {2, 0x4, 0},  {3, 0x40, 0}, {4, 0x2, 0},
              {5, 0x20, 0}, {6, 0x1000, 0}, {7, 0x40, 1}, {8, 0x20, 1}, {9, 0, 0}};
    for (const Target &r : to) {
        int trimmed = -1;
        EXPECT_EQ(SOPconvertTarget(r.index, &trimmed), r.type) << r.index;
        EXPECT_EQ(trimmed, r.trimmed) << r.index;
    }
}

class SOP_ConvertTest : public soptest::SopFixture {
protected:
    // A circle, a box of six polygons, a tube and a sphere, as primitives
    // 0, 1-6, 7 and 8, merged into a convert.
    SOP_Node *convertOfShapes()
    {
        SOP_Node *c = make("circle");
        c->setInt("type", 0, 0, 0);
        SOP_Node *b = make("box");
        SOP_Node *t = make("tube");
        t->setInt("type", 0, 0, 0);
        SOP_Node *s = make("sphere");
        s->setInt("type", 0, 0, 0);
        SOP_Node *m = make("merge");
        m->setInput(0, c);
        m->setInput(1, b);
        m->setInput(2, t);
        m->setInput(3, s);
        input = m;
        SOP_Node *cv = make("convert");
        cv->setInput(0, m);
        return cv;
    }
    SOP_Node *input = nullptr;
};

TEST_F(SOP_ConvertTest, SourceTypesGroupsAndTargets)
{
    SOP_Node *cv = convertOfShapes();
    GU_Detail *in = input->getCookedGeo(ctx);
    ASSERT_NE(in, nullptr);
    const Histogram inputTypes = typesOf(*in);
    ASSERT_EQ(inputTypes, (Histogram{{0x1, 6}, {0x1000, 1}, {0x2000, 1}, {0x4000, 1}}));
    struct Case {
        const char *what;
        int from, to;
        const char *group;
        int keep;
        // Types of the primitives kept from the input, and of those made.
        Histogram kept;
        std::vector<unsigned> madeTypes;
    } cases[] = {
        {"defaults: everything to polygons", 0, 0, "", 0, {}, {0x1}},
        {"spheres only", 1, 0, "", 0, {{0x1, 6}, {0x1000, 1}, {0x4000, 1}}, {0x1}},
        {"meta-balls: none there", 4, 0, "", 0, inputTypes, {}},
        {"the group of the circle", 0, 0, "0", 0, {{0x1, 6}, {0x2000, 1}, {0x4000, 1}},
         {0x1}},
        {"circle kept with Preserve Original", 11, 0, "", 1, inputTypes, {0x1}},
        {"tubes to NURB surfaces", 2, 5, "", 0, {{0x1, 6}, {0x1000, 1}, {0x2000, 1}},
         {0x20}},
        {"polygons to trimmed Bezier surfaces", 5, 7, "", 0,
         {{0x1000, 1}, {0x2000, 1}, {0x4000, 1}}, {0x40}},
        {"spheres to meshes", 1, 1, "", 0, {{0x1, 6}, {0x1000, 1}, {0x4000, 1}},
         {0x10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cv->setInt("fromtype", c.from, 0, 0);
        cv->setInt("totype", c.to, 0, 0);
        cv->setString(UT_String(c.group), "group", 0, 0);
        cv->setInt("new", c.keep, 0, 0);
        GU_Detail *d = cv->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(cv);
        // A two-row tube gives its surface order 2 with a warning.
        EXPECT_LT(cv->getErrorManager().getSeverity(), UT_SEVERITY_ERROR) << errors(cv);
        Histogram made = typesOf(*d);
        for (const auto &k : c.kept) {
            EXPECT_GE(made[k.first], k.second) << std::hex << k.first;
            made[k.first] -= k.second;
            if (made[k.first] == 0)
                made.erase(k.first);
        }
        std::vector<unsigned> madeTypes;
        for (const auto &k : made)
            madeTypes.push_back(k.first);
        EXPECT_EQ(madeTypes, c.madeTypes);
        if (c.keep) {
            // The input's primitives come first, unchanged in type.
            ASSERT_GT(d->numPrimitives(), in->numPrimitives());
            for (unsigned i = 0; i < in->numPrimitives(); i++)
                EXPECT_EQ(d->primitive(i)->getTypeId(), in->primitive(i)->getTypeId()) << i;
        }
    }
}

TEST_F(SOP_ConvertTest, ConvertedPrimitivesJoinTheirSourceGroups)
{
    // The circle (primitive 0) is in "a" and "ab", the box's first face
    // (primitive 1) in "ab" only; the circle becomes polygons.
    SOP_Node *cv = convertOfShapes();
    SOP_Node *ga = make("group");
    ga->setInput(0, input);
    ga->setString("a", "crname", 0, 0.0f);
    ga->setInt("enable", 1, 0, 0);
    ga->setString("0", "pattern", 0, 0.0f);
    SOP_Node *gab = make("group");
    gab->setInput(0, ga);
    gab->setString("ab", "crname", 0, 0.0f);
    gab->setInt("enable", 1, 0, 0);
    gab->setString("0 1", "pattern", 0, 0.0f);
    cv->setInput(0, gab);
    cv->setInt("fromtype", 11, 0, 0);
    for (int keep = 0; keep <= 1; keep++) {
        SCOPED_TRACE(keep ? "Preserve Original" : "replace");
        cv->setInt("new", keep, 0, 0);
        GU_Detail *in = gab->getCookedGeo(ctx);
        ASSERT_NE(in, nullptr) << errors(gab);
        const unsigned before = in->numPrimitives();
        GU_Detail *d = cv->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(cv);
        const GB_PrimitiveGroup *a = d->primitiveGroups().find("a");
        const GB_PrimitiveGroup *ab = d->primitiveGroups().find("ab");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(ab, nullptr);
        // Replacing removes the circle, so the made polygons follow the
        // input's primitives less one; preserving keeps them all.
        const unsigned first = keep ? before : before - 1;
        ASSERT_GT(d->numPrimitives(), first);
        for (unsigned i = first; i < d->numPrimitives(); i++) {
            const GEO_Primitive *p = d->primitive(i);
            EXPECT_EQ(p->getTypeId(), unsigned(GEOPRIMPOLY)) << i;
            EXPECT_TRUE(a->contains(p)) << i;
            EXPECT_TRUE(ab->contains(p)) << i;
        }
        // A box face stays in "ab" alone; the other faces join nothing.
        const unsigned face = keep ? 1 : 0;
        EXPECT_TRUE(ab->contains(d->primitive(face)));
        EXPECT_FALSE(a->contains(d->primitive(face)));
        EXPECT_FALSE(ab->contains(d->primitive(face + 1)));
    }
}

TEST_F(SOP_ConvertTest, NurbCircleBecomesItsBoundaryPatch)
{
    // A NURB circle to an untrimmed NURB surface: the patch bounded by the
    // circle cut into four, whose edges run along it.
    SOP_Node *c = make("circle");
    c->setInt("type", 2, 0, 0);
    SOP_Node *cv = make("convert");
    cv->setInput(0, c);
    cv->setInt("totype", 5, 0, 0);
    GU_Detail *in = c->getCookedGeo(ctx);
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(in->numPrimitives(), 1u);
    ASSERT_EQ(in->primitive(0)->getTypeId(), 0x2u);
    std::vector<UT_Vector4> trace;
    for (int k = 0; k <= 4000; k++) {
        UT_Vector4 p;
        in->primitive(0)->evaluate(p, float(k) / 4000.0f, 0, 0, 0);
        trace.push_back(p);
    }
    GU_Detail *d = cv->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(cv);
    EXPECT_LT(cv->getErrorManager().getSeverity(), UT_SEVERITY_WARNING) << errors(cv);
    ASSERT_EQ(d->numPrimitives(), 1u);
    const GEO_Primitive *patch = d->primitive(0);
    ASSERT_EQ(patch->getTypeId(), 0x20u);
    float worst = 0;
    for (int k = 0; k <= 40; k++) {
        const float t = float(k) / 40.0f;
        const float uv[4][2] = {{t, 0}, {t, 1}, {0, t}, {1, t}};
        for (const auto &e : uv) {
            UT_Vector4 p;
            ASSERT_GE(patch->evaluate(p, e[0], e[1], 0, 0), 0);
            float best = 1e30f;
            for (size_t i = 0; i + 1 < trace.size(); i++) {
                const UT_Vector4 &a = trace[i], &b = trace[i + 1];
                const float ex = b.x() - a.x(), ey = b.y() - a.y(), ez = b.z() - a.z();
                const float len2 = ex * ex + ey * ey + ez * ez;
                float f = len2 > 0 ? ((p.x() - a.x()) * ex + (p.y() - a.y()) * ey +
                                      (p.z() - a.z()) * ez) / len2
                                   : 0.0f;
                f = std::min(1.0f, std::max(0.0f, f));
                const float dx = p.x() - a.x() - f * ex, dy = p.y() - a.y() - f * ey,
                            dz = p.z() - a.z() - f * ez;
                best = std::min(best, std::sqrt(dx * dx + dy * dy + dz * dz));
            }
            worst = std::max(worst, best);
        }
    }
    EXPECT_LT(worst, 2e-4f);
}

TEST_F(SOP_ConvertTest, ConvertedQuadricsLieOnTheirShapes)
{
    SOP_Node *cv = convertOfShapes();
    cv->setInt("fromtype", 11, 0, 0);
    GU_Detail *d = cv->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(cv);
    // The circle became the last primitive: a polygon on the unit circle
    // whose area stays below pi.
    ASSERT_EQ(d->primitive(d->numPrimitives() - 1)->getTypeId(), unsigned(GEOPRIMPOLY));
    Measure circle = measure(*d, d->numPrimitives() - 1, UT_Vector3(0, 0, 0));
    EXPECT_EQ(circle.polygons, 1);
    EXPECT_NEAR(circle.minRadius, 1.0, 1e-5);
    EXPECT_NEAR(circle.maxRadius, 1.0, 1e-5);
    EXPECT_LT(circle.area, M_PI);
    EXPECT_GT(circle.area, 2.0);

    // The sphere: at both refinement sets every vertex is on the unit
    // sphere; divisions per span follow divu and not the levels of detail.
    cv->setInt("fromtype", 1, 0, 0);
    d = cv->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    const unsigned firstMade = 8;
    Measure lod = measure(*d, firstMade, UT_Vector3(0, 0, 0));
    EXPECT_GT(lod.polygons, 0);
    EXPECT_NEAR(lod.minRadius, 1.0, 1e-4);
    EXPECT_NEAR(lod.maxRadius, 1.0, 1e-4);
    cv->setInt("stdswitcher", 1, 0, 0);
    int previous = 0;
    for (int div : {1, 2, 4}) {
        SCOPED_TRACE(div);
        cv->setInt("divu", div, 0, 0);
        cv->setInt("divv", div, 0, 0);
        cv->setFloat("lodu", 5, 0, 0); // not read in this folder
        d = cv->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(cv);
        Measure m = measure(*d, firstMade, UT_Vector3(0, 0, 0));
        EXPECT_NEAR(m.minRadius, 1.0, 1e-4);
        EXPECT_NEAR(m.maxRadius, 1.0, 1e-4);
        EXPECT_GT(m.polygons, previous);
        EXPECT_LT(m.area, 4 * M_PI);
        previous = m.polygons;
    }
    const int byDivisions = previous;
    cv->setFloat("lodu", 0.5f, 0, 0);
    d = cv->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(measure(*d, firstMade, UT_Vector3(0, 0, 0)).polygons, byDivisions);
}

TEST_F(SOP_ConvertTest, MetaballsBecomeTheirSurface)
{
    // One ball of radius 1 and weight 2 ("wyvill"): the surface lies where
    // 2 k(r) = 1, k(r) = 1 - 22/9 r + 17/9 r^2 - 4/9 r^3 at r the squared
    // distance; numpy.roots gives r = 0.25, a sphere of radius 0.5.
    SOP_Node *ball = make("metaball");
    ball->setFloat("t", 1.0f, 0, 0);
    SOP_Node *cv = make("convert");
    cv->setInput(0, ball);
    cv->setInt("fromtype", 4, 0, 0);
    cv->setInt("totype", 0, 0, 0);
    for (int keep : {0, 1}) {
        SCOPED_TRACE(keep);
        cv->setInt("new", keep, 0, 0);
        GU_Detail *d = cv->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(cv);
        Histogram types = typesOf(*d);
        EXPECT_EQ(types[GEOPRIMMETABALL], keep);
        EXPECT_GT(types[GEOPRIMPOLY], 20);
        Measure m = measure(*d, 0, UT_Vector3(1, 0, 0));
        EXPECT_EQ(m.polygons, types[GEOPRIMPOLY]);
        EXPECT_NEAR(m.minRadius, 0.5, 0.01);
        EXPECT_NEAR(m.maxRadius, 0.5, 0.01);
    }
}

// Interpolate Through Hulls makes spline results trace their hull: a box
// face becomes a NURB curve of the U order asked for that runs along the
// face's square outline (built linear, then raised in order), where
// without it the face's corners are the control points of a smooth curve
// that cuts them. A point of the unit box's outline has two coordinates
// of size 0.5 (its face's plane and an edge of the square); a point that
// cuts a corner has only one.
TEST_F(SOP_ConvertTest, InterpolateThroughHullsTracesTheOutline)
{
    SOP_Node *box = make("box");
    SOP_Node *cv = make("convert");
    cv->setInput(0, box);
    cv->setInt("totype", 4, 0, 0);
    cv->setInt("orderu", 3, 0, 0);
    const struct {
        int interphull;
        bool onOutline;
    } cases[] = {{0, false}, {1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.interphull ? "through hulls" : "smooth");
        cv->setInt("interphull", c.interphull, 0, 0);
        GU_Detail *d = cv->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(cv);
        ASSERT_EQ(d->numPrimitives(), 6u);
        for (unsigned i = 0; i < d->numPrimitives(); i++) {
            SCOPED_TRACE(i);
            const GEO_Primitive *p = d->primitive(i);
            ASSERT_EQ(p->getTypeId(), unsigned(GEOPRIMNURBCURVE));
            EXPECT_EQ(static_cast<const GEO_Face *>(p)->getOrder(), 3);
            int offOutline = 0;
            for (int k = 0; k <= 64; k++) {
                UT_Vector4 q;
                ASSERT_EQ(p->evaluate(q, float(k) / 64, 0, 0, 0), 0);
                int edges = 0;
                for (float x : {q.x(), q.y(), q.z()})
                    edges += std::fabs(std::fabs(x) - 0.5f) < 1e-5f;
                offOutline += edges < 2;
            }
            if (c.onOutline)
                EXPECT_EQ(offOutline, 0);
            else
                EXPECT_GT(offOutline, 0);
        }
    }
}

TEST_F(SOP_ConvertTest, GroupsThatNameNothingAndMissingInputs)
{
    SOP_Node *cv = convertOfShapes();
    cv->setString(UT_String("nosuch"), "group", 0, 0);
    EXPECT_EQ(cv->getCookedGeo(ctx), nullptr);
    EXPECT_NE(errors(cv).find("Invalid group (nosuch)."), std::string::npos) << errors(cv);

    SOP_Node *alone = make("convert");
    EXPECT_EQ(alone->getCookedGeo(ctx), nullptr);
    EXPECT_GE(alone->getErrorManager().getSeverity(), UT_SEVERITY_ERROR);
}

using SOP_ConvertProjectTest = soppacktest::ProjectFixture;

TEST_F(SOP_ConvertProjectTest, AnimatedLevelOfDetailCooksAtTwoFrames)
{
    load({
        {"obj/geo1.init", "type = geo\n"},
        {"obj/geo1/sphere1.init", "type = sphere\n"},
        {"obj/geo1/sphere1.parm", "{\n    type\t( 0 )\n    rad\t( 2 2 2 )\n}\n"},
        {"obj/geo1/convert1.init", "type = convert\n"},
        {"obj/geo1/convert1.parm", "{\n    totype\t( 0 )\n}\n"},
        {"obj/geo1/convert1.chn",
         "{\n    channel lodu\n    {\n      segment { length = 1 value = 0.5 2 "
         "expr = linear() }\n    }\n    channel lodv\n    {\n      segment { length = 1 "
         "value = 0.5 2 expr = linear() }\n    }\n}\n"},
        {"obj/geo1/convert1.def", "inputs\n{\n0\tsphere1\n}\nflags = display on\nend\n"},
    });
    SOP_Node *cv = sop("/obj/geo1/convert1");
    ASSERT_NE(cv, nullptr) << loadErrors.str();
    int counts[2] = {0, 0};
    const float times[] = {0.0f, 1.0f};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(times[i]);
        GU_Detail *d = cook("/obj/geo1/convert1", times[i]);
        ASSERT_NE(d, nullptr) << errorsOf(cv);
        EXPECT_EQ(typesOf(*d), (Histogram{{0x1, int(d->numPrimitives())}}));
        Measure m = measure(*d, 0, UT_Vector3(0, 0, 0));
        counts[i] = m.polygons;
        EXPECT_NEAR(m.minRadius, 2.0, 2e-4);
        EXPECT_NEAR(m.maxRadius, 2.0, 2e-4);
        EXPECT_LT(m.area, 16 * M_PI);
    }
    EXPECT_GT(counts[1], counts[0]);
}

// A synth's NURBS circle (20 spans, closed) converted to a polygon at level
// of detail 5000 asks (60000 + 1) x 20 samples, each a point: with 16 MB of
// memory budget to spare the cook fails with the budget's message before
// any is made, and at level 2 the same project converts the circle to one
// polygon of (24 + 1) x 20 vertices.
TEST_F(SOP_ConvertProjectTest, ALevelOfDetailPastTheMemoryBudgetIsRefused)
{
    load({
        {"obj/geo1.init", "type = geo\n"},
        {"obj/geo1/circle1.init", "type = circle\n"},
        {"obj/geo1/circle1.parm", "{\n    type\t( 2 )\n}\n"},
        {"obj/geo1/convert1.init", "type = convert\n"},
        {"obj/geo1/convert1.parm", "{\n    totype\t( 0 )\n    lodu\t( 5000 )\n}\n"},
        {"obj/geo1/convert1.def", "inputs\n{\n0\tcircle1\n}\nflags = display on\nend\n"},
    });
    SOP_Node *cv = sop("/obj/geo1/convert1");
    ASSERT_NE(cv, nullptr) << loadErrors.str();
    ASSERT_NE(cook("/obj/geo1/circle1", 0), nullptr);
    const int64_t held = UT_MemoryBudget::getHeld(), room = int64_t(16) << 20;
    UT_MemoryBudget::setLimit(held + room);
    UT_MemoryBudget::resetPeakHeld();
    GU_Detail *d = cook("/obj/geo1/convert1", 0);
    EXPECT_LE(UT_MemoryBudget::getPeakHeld(), held + room);
    UT_MemoryBudget::setLimit(0);
    EXPECT_TRUE(!d || d->numPoints() < 1000u);
    EXPECT_GE(cv->getErrorManager().getSeverity(), UT_SEVERITY_ERROR) << errorsOf(cv);
    EXPECT_NE(errorsOf(cv).find("Curve: Not enough memory budget:"), std::string::npos)
        << errorsOf(cv);

    cv->setFloat("lodu", 2.0f, 0, 0);
    d = cook("/obj/geo1/convert1", 0);
    ASSERT_NE(d, nullptr) << errorsOf(cv);
    EXPECT_LT(cv->getErrorManager().getSeverity(), UT_SEVERITY_ERROR) << errorsOf(cv);
    EXPECT_EQ(typesOf(*d), (Histogram{{0x1, 1}}));
    EXPECT_EQ(d->primitive(0)->getVertexCount(), 500);
}

} // namespace
