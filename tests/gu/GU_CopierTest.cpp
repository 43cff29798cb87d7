// The copier: copies placed by the transform callback, template point
// order, the phased reuse of the destination (and what a stopped run
// leaves), groups named per copy, the order of attribute transfers and
// their patterns, mirrors, runs past the element limit, and copies kept
// from run to run while neither side's topology changes, or rewritten
// when the last run is forgotten.
#include "gu/deform/GU_Copier.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "geo/GB_Attribute.h"
#include "geo/GB_Element.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GB_Pool.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_PtrArray.h"
#include "util/UT_String.h"

namespace {

// A triangle (0,0,0), (1,0,0), (0,1,0).
void triangle(GU_Detail &d)
{
    d.clear();
    auto *poly = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
    const float xy[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (const auto &p : xy) {
        GEO_Point *pt = d.appendPoint();
        pt->setPos(UT_Vector4(p[0], p[1], 0, 1));
        poly->appendVertex(pt);
    }
    poly->close();
}

void points(GU_Detail &d, int n)
{
    d.clear();
    for (int i = 0; i < n; i++)
        d.appendPoint()->setPos(UT_Vector4(float(10 * i), 0, 0, 1));
}

struct CopyRun {
    std::vector<std::pair<int, int>> seen; // (copy, template index)
    int stopAt = -1;                        // call number that answers 0
    std::vector<std::string> names;         // group names, in turn
    int calls = 0;
    int groupCalls = 0;
    const GU_Detail *stamp = nullptr;       // what stampSource hands over
};

// Moves copy j up by j along y, at the template point's position.
int place(UT_Matrix4 &m, int j, const GEO_Point *p, int index, void *data)
{
    auto *run = static_cast<CopyRun *>(data);
    if (run->calls++ == run->stopAt)
        return 0;
    run->seen.emplace_back(j, index);
    m.identity();
    m(3, 1) = float(j);
    if (p)
        m(3, 0) = p->getPos().x();
    return 1;
}

// Copies src (or its group g) ncopies times into dst, placed by place.
int placeCopies(const GU_Detail &src, const GB_PrimitiveGroup *g, GU_Detail &dst, int ncopies,
                CopyRun &run)
{
    GU_Copier copier;
    copier.setSource(&src, g);
    copier.setTransformCallback(place);
    return copier.copy(&dst, ncopies, &run, UTgetInterrupt());
}

int name(UT_String &out, void *data)
{
    auto *run = static_cast<CopyRun *>(data);
    out.assign(run->names[size_t(run->groupCalls++) % run->names.size()].c_str());
    return 1;
}

TEST(GU_CopierTest, CopiesComeTemplatePointByPoint)
{
    struct Case {
        const char *name;
        int templatePoints; // -1: no template
        const char *group;  // template point numbers, or null
        int ncopies;
        std::vector<std::pair<int, int>> seen;
    } cases[] = {
        {"three plain copies", -1, nullptr, 3, {{0, 0}, {1, 0}, {2, 0}}},
        {"one plain copy", -1, nullptr, 1, {{0, 0}}},
        {"4 points x 2", 4, nullptr, 2,
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}}},
        {"a group of 2 points", 4, "1 3", 2, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"an empty group", 4, "", 2, {}},
        {"no copies", 4, nullptr, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail src, tpl, dst;
        triangle(src);
        // Leftovers of an earlier, larger run in the destination.
        for (int i = 0; i < 40; i++)
            dst.appendPoint();
        GB_PointGroup *group = nullptr;
        std::vector<int> members;
        if (c.templatePoints >= 0) {
            points(tpl, c.templatePoints);
            if (c.group) {
                group = tpl.pointGroups().newGroup("g", 0);
                std::string g = c.group;
                for (char ch : g)
                    if (ch >= '0' && ch <= '9') {
                        group->add(tpl.point(unsigned(ch - '0')));
                        members.push_back(ch - '0');
                    }
            }
        }
        GU_Copier copier;
        copier.setSource(&src, nullptr);
        copier.setTransformCallback(place);
        if (c.templatePoints >= 0)
            copier.setTemplate(&tpl, group);
        CopyRun run;
        EXPECT_EQ(copier.copy(&dst, c.ncopies, &run, UTgetInterrupt()), GU_COPY_DONE);
        EXPECT_EQ(run.seen, c.seen);
        ASSERT_EQ(dst.numPoints(), 3 * c.seen.size());
        ASSERT_EQ(dst.numPrimitives(), c.seen.size());
        for (size_t k = 0; k < c.seen.size(); k++) {
            const int j = c.seen[k].first, i = c.seen[k].second;
            const float x = c.templatePoints < 0 ? 0.0f
                            : members.empty()    ? float(10 * i)
                                                 : float(10 * members[size_t(i)]);
            // The copy's second point: (1, 0, 0) moved.
            const UT_Vector4 &p = dst.point(unsigned(3 * k + 1))->getPos();
            EXPECT_FLOAT_EQ(p.x(), 1.0f + x) << k;
            EXPECT_FLOAT_EQ(p.y(), float(j)) << k;
        }
    }
}

// A run stopped by its callback keeps the copies made before, already
// placed, and nothing of the earlier run it reused.
TEST(GU_CopierTest, StoppedRunKeepsOnlyItsCopies)
{
    GU_Detail src, dst;
    triangle(src);
    CopyRun a;
    ASSERT_EQ(placeCopies(src, nullptr, dst, 6, a), GU_COPY_DONE);
    ASSERT_EQ(dst.numPoints(), 18u);

    CopyRun b;
    b.stopAt = 2;
    EXPECT_EQ(placeCopies(src, nullptr, dst, 6, b), GU_COPY_STOPPED);
    ASSERT_EQ(dst.numPoints(), 6u);
    EXPECT_EQ(dst.numPrimitives(), 2u);
    EXPECT_FLOAT_EQ(dst.point(4)->getPos().y(), 1.0f);

    // No source or no transform: the destination stays as it was.
    GU_Copier none;
    none.setTransformCallback(place);
    CopyRun c;
    EXPECT_EQ(none.copy(&dst, 3, &c, UTgetInterrupt()), GU_COPY_STOPPED);
    EXPECT_EQ(dst.numPoints(), 6u);
}

// A group name made at the first template point collects the copies of
// later points; a name first seen at a later point groups nothing.
TEST(GU_CopierTest, GroupsPerCopy)
{
    GU_Detail src, tpl, dst;
    triangle(src);
    points(tpl, 2);
    GU_Copier copier;
    copier.setSource(&src, nullptr);
    copier.setTemplate(&tpl, nullptr);
    copier.setTransformCallback(place);
    copier.setGroupCallback(name);
    CopyRun run;
    run.names = {"a", "b", "a", "c"};
    ASSERT_EQ(copier.copy(&dst, 2, &run, UTgetInterrupt()), GU_COPY_DONE);
    GB_PrimitiveGroup *a = dst.primitiveGroups().find("a");
    GB_PrimitiveGroup *b = dst.primitiveGroups().find("b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(dst.primitiveGroups().find("c"), nullptr);
    EXPECT_EQ(a->entries(), 2);
    EXPECT_TRUE(a->contains(dst.primitive(0)));
    EXPECT_TRUE(a->contains(dst.primitive(2)));
    EXPECT_EQ(b->entries(), 1);
}

// Transfers of one class run newest first: multiply then set ends with the
// template's value; patterns take names back with "^"; integers are set.
TEST(GU_CopierTest, AttributeTransfersAndPatterns)
{
    GU_Detail src, tpl, dst;
    triangle(src);
    points(tpl, 1);
    const float white[3] = {1, 1, 1};
    const int srcCd = src.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, white, GEO_POINT_DICT);
    ASSERT_GE(srcCd, 0);
    const float zero[3] = {0, 0, 0};
    const int cd = tpl.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
    const int n = tpl.addAttribute("N", 12, GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT);
    const int izero = 0;
    const int id = tpl.addAttribute("id", 4, GB_ATTRIB_INT, &izero, GEO_POINT_DICT);
    float *c = tpl.point(0)->getData().floatAt(cd);
    c[0] = 0.25f;
    c[1] = 0.5f;
    c[2] = 0.75f;
    tpl.point(0)->getData().floatAt(n)[2] = 1;
    *tpl.point(0)->getData().intAt(id) = 5;

    struct Case {
        const char *name;
        std::vector<std::pair<const char *, int>> ops; // registration order
        float cd0;                                      // "Cd" x of a copied point
        bool hasN, hasId;
    } cases[] = {
        {"set then multiply: multiply runs first", {{"Cd", GU_COPY_SET}, {"Cd", GU_COPY_MULTIPLY}},
         0.25f, false, false},
        {"multiply then set: set runs first", {{"Cd", GU_COPY_MULTIPLY}, {"Cd", GU_COPY_SET}},
         0.0625f, false, false},
        {"everything but N", {{"* ^N", GU_COPY_SET}}, 0.25f, false, true},
        {"a list with blanks and commas", {{"N,id Cd", GU_COPY_ADD}}, 1.25f, true, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        GU_Detail out;
        GU_Copier copier;
        copier.setSource(&src, nullptr);
        copier.setTemplate(&tpl, nullptr);
        copier.setTransformCallback(place);
        for (const auto &op : k.ops)
            copier.addPointAttribOp(op.first, op.second);
        CopyRun run;
        ASSERT_EQ(copier.copy(&out, 1, &run, UTgetInterrupt()), GU_COPY_DONE);
        const int o = out.findAttribute("Cd", 12, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
        ASSERT_GE(o, 0);
        EXPECT_FLOAT_EQ(out.point(1)->getData().floatAt(o)[0], k.cd0);
        EXPECT_EQ(out.findAttribute("N", 12, GB_ATTRIB_VECTOR, GEO_POINT_DICT) >= 0, k.hasN);
        const int oid = out.findAttribute("id", 4, GB_ATTRIB_INT, GEO_POINT_DICT);
        EXPECT_EQ(oid >= 0, k.hasId);
        if (oid >= 0) {
            EXPECT_EQ(*out.point(2)->getData().intAt(oid), 5);
        }
    }
    // Without a template nothing is registered.
    GU_Copier bare;
    bare.addPointAttribOp("*", GU_COPY_SET);
    EXPECT_TRUE(bare.pointMaps().empty());
}

// A destination reused by runs of different lengths holds each run's copies
// exactly: the direct writes of a plain source and the geometry base's
// phased copy of a source with a group give the same points, values and

// An attribute that only the template has starts at its default on each
// copy, and the transfers of one class then run one after the other on that
// value: subtract, add, multiply, set (the reverse of their registration).
// Each transfer works on what the one before it left; a destination that
// an earlier run filled does not leak its old values in.
TEST(GU_CopierTest, TransfersOfATemplateOnlyAttributeChain)
{
    GU_Detail src, tpl;
    triangle(src);
    points(tpl, 1);
    const float one[3] = {1, 1, 1};
    const int cd = tpl.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, one, GEO_POINT_DICT);
    ASSERT_GE(cd, 0);
    tpl.point(0)->getData().floatAt(cd)[0] = 0.5f;
    struct Case {
        const char *name;
        std::vector<std::pair<const char *, int>> ops; // registration order
        float cd0;                                      // by hand, default 1, template 0.5
    } cases[] = {
        // add first: 1 + 0.5 = 1.5, then multiply: 1.5 x 0.5.
        {"multiply and add", {{"Cd", GU_COPY_MULTIPLY}, {"Cd", GU_COPY_ADD}}, 0.75f},
        // subtract first: 1 - 0.5, then add: 0.5 + 0.5.
        {"add and subtract", {{"Cd", GU_COPY_ADD}, {"Cd", GU_COPY_SUBTRACT}}, 1.0f},
        // subtract, add, multiply: ((1 - 0.5) + 0.5) x 0.5, then set wins.
        {"all four", {{"Cd", GU_COPY_SET}, {"Cd", GU_COPY_MULTIPLY}, {"Cd", GU_COPY_ADD},
                      {"Cd", GU_COPY_SUBTRACT}}, 0.5f},
        {"add alone", {{"Cd", GU_COPY_ADD}}, 1.5f},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        GU_Detail out;
        for (int run = 0; run < 2; run++) {
            SCOPED_TRACE(run);
            GU_Copier copier;
            copier.setSource(&src, nullptr);
            copier.setTemplate(&tpl, nullptr);
            copier.setTransformCallback(place);
            for (const auto &op : k.ops)
                copier.addPointAttribOp(op.first, op.second);
            CopyRun r;
            ASSERT_EQ(copier.copy(&out, 2, &r, UTgetInterrupt()), GU_COPY_DONE);
            const int o = out.findAttribute("Cd", 12, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
            ASSERT_GE(o, 0);
            for (unsigned i = 0; i < out.numPoints(); i++) {
                EXPECT_FLOAT_EQ(out.point(i)->getData().floatAt(o)[0], k.cd0);
            }
        }
    }
}
// vertex references.
TEST(GU_CopierTest, ReusedDestinationMatchesThePhasedCopy)
{
    GU_Detail plain, grouped, direct, phased;
    for (GU_Detail *d : {&plain, &grouped}) {
        triangle(*d);
        const float zero[3] = {0, 0, 0};
        const int cd = d->addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
        for (unsigned i = 0; i < 3; i++)
            d->point(i)->getData().floatAt(cd)[1] = float(i) + 0.5f;
    }
    grouped.pointGroups().newGroup("keep", 0)->add(grouped.point(0));
    for (int ncopies : {5, 2, 7, 1, 4}) {
        SCOPED_TRACE(ncopies);
        for (auto run : {std::make_pair(&plain, &direct), std::make_pair(&grouped, &phased)}) {
            GU_Copier copier;
            copier.setSource(run.first, nullptr);
            copier.setTransformCallback(place);
            CopyRun r;
            ASSERT_EQ(copier.copy(run.second, ncopies, &r, UTgetInterrupt()), GU_COPY_DONE);
        }
        for (GU_Detail *d : {&direct, &phased}) {
            ASSERT_EQ(d->numPoints(), unsigned(3 * ncopies));
            ASSERT_EQ(d->numPrimitives(), unsigned(ncopies));
            const int cd = d->findAttribute("Cd", 12, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
            ASSERT_GE(cd, 0);
            for (unsigned c = 0; c < unsigned(ncopies); c++) {
                const GEO_Primitive *prim = d->primitive(c);
                ASSERT_EQ(prim->getVertexCount(), 3);
                for (unsigned v = 0; v < 3; v++) {
                    const GEO_Point *pt = prim->getVertex(v).getPt();
                    ASSERT_NE(pt, nullptr);
                    EXPECT_EQ(pt->getNum(), int(3 * c + v));
                    EXPECT_FLOAT_EQ(pt->getData().floatAt(cd)[1], float(v) + 0.5f);
                    EXPECT_FLOAT_EQ(pt->getPos().y(), float(c) + (v == 2 ? 1.0f : 0.0f));
                }
            }
        }
        EXPECT_EQ(phased.pointGroups().find("keep")->entries(), ncopies);
    }
}

// Copies whose points would pass the element limit are refused before
// anything is made; the count is taken in 64 bits. Counts come from synth
// parameters: made as asked, 70000 x 70000 copies would wrap a 32-bit count
// or ask for gigabytes.
TEST(GU_CopierTest, RunsPastTheElementLimitAreRefused)
{
    GU_Detail src, tpl, dst;
    triangle(src);
    points(tpl, 70000);
    GU_Copier copier;
    copier.setSource(&src, nullptr);
    copier.setTemplate(&tpl, nullptr);
    copier.setTransformCallback(place);
    CopyRun run;
    // 70000 x 70000 copies overflow 32 bits.
    EXPECT_EQ(copier.copy(&dst, 70000, &run, UTgetInterrupt()), GU_COPY_TOO_LARGE);
    EXPECT_TRUE(run.seen.empty());
    EXPECT_EQ(dst.numPoints(), 0u);
    EXPECT_FALSE(GU_Copier::fits(src, int64_t(1) << 40, nullptr));
    EXPECT_TRUE(GU_Copier::fits(src, 1000, nullptr));
}

// A triangle source with the group "all" of its primitive, and a template
// of n points with the string attribute "name" (every point naming none).
struct NamedTemplate {
    explicit NamedTemplate(int n)
    {
        triangle(src);
        all = src.primitiveGroups().newGroup("all");
        all->add(src.primitive(0));
        points(tpl, n);
        const int none = -1;
        name = tpl.addAttribute("name", 4, GB_ATTRIB_INDEX, &none, GEO_POINT_DICT);
        names = tpl.pointAttribs().find("name", 4, GB_ATTRIB_INDEX);
    }
    GU_Detail src, tpl;
    GB_PrimitiveGroup *all = nullptr;
    GB_Attribute *names = nullptr;
    int name = -1;
};

// The destination's string table takes in the template's texts before the
// first copy; a text the memory budget refuses would make the copies'
// values "none" while the run reported done. The run answers too large
// instead, with the refusal on the error stack and nothing copied, by
// either road of the first copy (the phased copy, or the merge of a source
// group).
TEST(GU_CopierTest, RefusedTemplateStringStopsTheRun)
{
    NamedTemplate f(1);
    ASSERT_NE(f.names, nullptr);
    const std::string longText(1 << 20, 'n');
    *f.tpl.point(0)->getData().intAt(f.name) = f.names->addIndexString(longText.c_str());
    ASSERT_EQ(*f.tpl.point(0)->getData().intAt(f.name), 0);
    for (const GB_PrimitiveGroup *group : {static_cast<const GB_PrimitiveGroup *>(nullptr),
                                           static_cast<const GB_PrimitiveGroup *>(f.all)}) {
        SCOPED_TRACE(group ? "source group" : "whole source");
        GU_Detail dst;
        GU_Copier copier;
        copier.setSource(&f.src, group);
        copier.setTemplate(&f.tpl, nullptr);
        copier.setTransformCallback(place);
        copier.addPointAttribOp("name", GU_COPY_SET);
        CopyRun run;
        UTgetErrorManager()->clearErrors();
        int r;
        {
            kvtest::BudgetRoom room(64 * 1024);
            r = copier.copy(&dst, 2, &run, UTgetInterrupt());
        }
        EXPECT_EQ(r, GU_COPY_TOO_LARGE);
        EXPECT_GE(UTgetErrorManager()->findError("Common", UT_ERR_TEXT), 0);
        UTgetErrorManager()->clearErrors();
        EXPECT_EQ(dst.numPoints(), 0u);
        EXPECT_EQ(dst.numPrimitives(), 0u);
        // With the budget back, every point of both copies names the text.
        ASSERT_EQ(copier.copy(&dst, 2, &run, UTgetInterrupt()), GU_COPY_DONE);
        const GB_Attribute *got = dst.pointAttribs().find("name", 4, GB_ATTRIB_INDEX);
        const int at = dst.findAttribute("name", 4, GB_ATTRIB_INDEX, GEO_POINT_DICT);
        ASSERT_NE(got, nullptr);
        ASSERT_EQ(dst.numPoints(), 6u);
        for (unsigned i = 0; i < 6; i++) {
            SCOPED_TRACE(i);
            const char *text = got->getIndexString(*dst.point(i)->getData().intAt(at));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text, longText);
        }
    }
}

// Hands over the fixed source anew for every copy, as a stamping caller
// does (each copy then takes the phased copy, never the direct writes).
int stampSource(const GU_Detail *&source, const GB_PrimitiveGroup *&group, void *data)
{
    source = static_cast<CopyRun *>(data)->stamp;
    group = nullptr;
    return source != nullptr;
}

// Each copy's points and primitive name the template point's own string.
// The merge of a source group and the phased copy drop the strings no
// element uses yet and renumber the rest, so a binding made once, on the
// first copy, would leave later copies naming other strings or indices past
// the table. Four template points over three strings (one unused by the
// first point, one point naming none), two copies each, by every road of a
// copy: a fixed whole source, a stamped source (the phased copy every
// time), and the merge of a source group; each run twice into the same
// destination.
TEST(GU_CopierTest, CopiesNameTheirTemplatePointsStrings)
{
    NamedTemplate f(4);
    ASSERT_NE(f.names, nullptr);
    const char *strings[3] = {"short", "second", "third"};
    for (const char *text : strings)
        f.names->addIndexString(text);
    const int values[4] = {1, 0, -1, 2};
    for (unsigned i = 0; i < 4; i++)
        *f.tpl.point(i)->getData().intAt(f.name) = values[i];
    struct Road {
        const char *label;
        const GB_PrimitiveGroup *group;
        bool stamped;
    };
    const Road roads[] = {{"whole source", nullptr, false},
                          {"stamped source", nullptr, true},
                          {"source group", f.all, false}};
    for (const Road &road : roads) {
        SCOPED_TRACE(road.label);
        GU_Detail dst;
        GU_Copier copier;
        if (road.stamped)
            copier.setSourceCallback(stampSource);
        else
            copier.setSource(&f.src, road.group);
        copier.setTemplate(&f.tpl, nullptr);
        copier.setTransformCallback(place);
        copier.addPointAttribOp("name", GU_COPY_SET);
        copier.addPrimAttribOp("name", GU_COPY_SET);
        for (int pass = 0; pass < 2; pass++) {
            SCOPED_TRACE(pass);
            CopyRun run;
            run.stamp = &f.src;
            ASSERT_EQ(copier.copy(&dst, 2, &run, UTgetInterrupt()), GU_COPY_DONE);
            ASSERT_EQ(dst.numPoints(), 24u);
            ASSERT_EQ(dst.numPrimitives(), 8u);
            const GB_Attribute *pt = dst.pointAttribs().find("name", 4, GB_ATTRIB_INDEX);
            const GB_Attribute *pr = dst.primitiveAttribs().find("name", 4, GB_ATTRIB_INDEX);
            ASSERT_NE(pt, nullptr);
            ASSERT_NE(pr, nullptr);
            const int ptAt = dst.findAttribute("name", 4, GB_ATTRIB_INDEX, GEO_POINT_DICT);
            const int prAt = dst.findAttribute("name", 4, GB_ATTRIB_INDEX, GEO_PRIMITIVE_DICT);
            // Copies are template-point-major: copy c is template point c / 2.
            for (unsigned c = 0; c < 8; c++) {
                SCOPED_TRACE(c);
                const int want = values[c / 2];
                const int got = *dst.primitive(c)->getData().intAt(prAt);
                if (want < 0) {
                    EXPECT_EQ(got, -1);
                } else {
                    ASSERT_GE(got, 0);
                    ASSERT_LT(got, pr->getIndexSize());
                    EXPECT_STREQ(pr->getIndexString(got), strings[want]);
                }
                for (unsigned k = 0; k < 3; k++) {
                    const int v = *dst.point(3 * c + k)->getData().intAt(ptAt);
                    if (want < 0) {
                        EXPECT_EQ(v, -1);
                        continue;
                    }
                    ASSERT_GE(v, 0);
                    ASSERT_LT(v, pt->getIndexSize());
                    EXPECT_STREQ(pt->getIndexString(v), strings[want]);
                }
            }
        }
    }
}

} // namespace

namespace {

// A polygon of d over the points numbered pts.
void addFace(GU_Detail &d, std::initializer_list<unsigned> pts, bool closed)
{
    auto *poly = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
    for (unsigned i : pts)
        poly->appendVertex(d.point(i));
    if (closed)
        poly->close();
}

// A closed triangle and an open quad over five points (the quad shares
// the triangle's second point).
void twoFaces(GU_Detail &d)
{
    d.clear();
    const float xy[5][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {2, 1}};
    for (const auto &p : xy)
        d.appendPoint()->setPos(UT_Vector4(p[0], p[1], 0, 1));
    addFace(d, {0, 1, 2}, true);
    addFace(d, {1, 3, 4, 2}, false);
}

// The destination against copies built by hand from the source as it is
// now: copy c of n has the source's points moved by (10c, 0, 0) and its
// faces over the same point numbers plus c times the source's count.
void expectCopiesOf(const GU_Detail &src, int n, const GU_Detail &dst)
{
    const unsigned np = src.numPoints(), nq = src.numPrimitives();
    ASSERT_EQ(dst.numPoints(), np * unsigned(n));
    ASSERT_EQ(dst.numPrimitives(), nq * unsigned(n));
    for (unsigned c = 0; c < unsigned(n); c++) {
        SCOPED_TRACE(c);
        for (unsigned i = 0; i < np; i++) {
            const UT_Vector4 &want = src.point(i)->getPos();
            const UT_Vector4 &got = dst.point(c * np + i)->getPos();
            EXPECT_FLOAT_EQ(got.x(), want.x() + 10.0f * float(c));
            EXPECT_FLOAT_EQ(got.y(), want.y());
        }
        for (unsigned j = 0; j < nq; j++) {
            const auto *s = static_cast<const GEO_Face *>(src.primitive(j));
            const auto *d = static_cast<const GEO_Face *>(dst.primitive(c * nq + j));
            ASSERT_EQ(d->getTypeId(), s->getTypeId());
            EXPECT_EQ(d->isClosed() != 0, s->isClosed() != 0) << j;
            ASSERT_EQ(d->getVertexCount(), s->getVertexCount()) << j;
            for (unsigned v = 0; v < unsigned(s->getVertexCount()); v++)
                EXPECT_EQ(d->getVertex(v).getPt()->getNum(),
                          int(c * np) + s->getVertex(v).getPt()->getNum())
                    << j << ":" << v;
        }
    }
}

int copyOnto(GU_Detail &dst, const GU_Detail &src, const GU_Detail &tpl)
{
    GU_Copier copier;
    copier.setSource(&src, nullptr);
    copier.setTemplate(&tpl, nullptr);
    copier.setTransformCallback(place);
    CopyRun run;
    return copier.copy(&dst, 1, &run, UTgetInterrupt());
}

} // namespace

// A run into the destination of the last one keeps its polygons while
// neither the source's nor the destination's topology changed; every
// change of either between the runs (or of the copy count) is seen, and
// the result is the copies of the source as it is then.
TEST(GU_CopierTest, KeptCopiesFollowChangesOfEitherSide)
{
    struct Case {
        const char *what;
        int copies;
        void (*change)(GU_Detail &src, GU_Detail &dst);
    };
    const Case cases[] = {
        {"nothing", 4, [](GU_Detail &, GU_Detail &) {}},
        {"more copies", 6, [](GU_Detail &, GU_Detail &) {}},
        {"fewer copies", 2, [](GU_Detail &, GU_Detail &) {}},
        {"a source face reversed", 4,
         [](GU_Detail &s, GU_Detail &) { s.primitive(1)->reverse(); }},
        {"a source face opened", 4,
         [](GU_Detail &s, GU_Detail &) { static_cast<GEO_Face *>(s.primitive(0))->open(); }},
        {"a source vertex on another point", 4,
         [](GU_Detail &s, GU_Detail &) { s.primitive(1)->getVertex(2).setPt(s.point(0)); }},
        {"a source point more", 4,
         [](GU_Detail &s, GU_Detail &) {
             static_cast<GEO_Face *>(s.primitive(1))
                 ->appendVertex(s.appendPoint());
         }},
        {"a source point fewer", 4,
         [](GU_Detail &s, GU_Detail &) { s.deletePoint(4, 0); }},
        {"the source rebuilt the same", 4,
         [](GU_Detail &s, GU_Detail &) { twoFaces(s); }},
        {"a destination vertex on another point", 4,
         [](GU_Detail &, GU_Detail &d) { d.primitive(5)->getVertex(1).setPt(d.point(0)); }},
        {"a destination face reversed", 4,
         [](GU_Detail &, GU_Detail &d) { d.primitive(7)->reverse(); }},
        {"a destination face closed", 4,
         [](GU_Detail &, GU_Detail &d) { static_cast<GEO_Face *>(d.primitive(3))->close(); }},
        {"a destination face gone", 4,
         [](GU_Detail &, GU_Detail &d) { d.deletePrimitive(6u, 0); }},
        {"a destination point more", 4,
         [](GU_Detail &, GU_Detail &d) { d.appendPoint(); }},
        {"a source group, then none", 4,
         [](GU_Detail &s, GU_Detail &) { s.primitiveGroups().newGroup("g", 0)->add(s.primitive(0)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail src, tpl, dst;
        twoFaces(src);
        points(tpl, 4);
        // Twice, so that the second run is one that keeps.
        ASSERT_EQ(copyOnto(dst, src, tpl), GU_COPY_DONE);
        ASSERT_EQ(copyOnto(dst, src, tpl), GU_COPY_DONE);
        expectCopiesOf(src, 4, dst);
        c.change(src, dst);
        points(tpl, c.copies);
        ASSERT_EQ(copyOnto(dst, src, tpl), GU_COPY_DONE);
        expectCopiesOf(src, c.copies, dst);
        // A source group takes the geometry base's copy; without it the
        // next runs go straight into the elements again.
        if (src.primitiveGroups().find("g")) {
            src.primitiveGroups().destroyGroup(src.primitiveGroups().find("g"));
            ASSERT_EQ(copyOnto(dst, src, tpl), GU_COPY_DONE);
            ASSERT_EQ(copyOnto(dst, src, tpl), GU_COPY_DONE);
            expectCopiesOf(src, c.copies, dst);
        }
    }
}

// Copies built into a destination that held something else (other
// counts, closed marks, types, records kept in a block) are the copies of
// the source: the faces written in place and those the general copy makes
// alike, and so is the next run that keeps them. The long polygon's
// source takes the general copy throughout.
TEST(GU_CopierTest, CopiesAreBuiltOverWhatTheDestinationHeld)
{
    auto ring = [](GU_Detail &d, int n, bool closed) {
        d.clear();
        for (int i = 0; i < n; i++)
            d.appendPoint()->setPos(UT_Vector4(std::cos(float(i)), std::sin(float(i)), 0, 1));
        auto *poly = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
        for (int i = 0; i < n; i++)
            poly->appendVertex(d.point(unsigned(i)));
        if (closed)
            poly->close();
    };
    struct Case {
        const char *what;
        std::function<void(GU_Detail &)> before;
    };
    const Case befores[] = {
        {"nothing", [](GU_Detail &) {}},
        {"copies of the same faces", [](GU_Detail &d) { twoFaces(d); }},
        {"copies of a hexagon", [&](GU_Detail &d) { ring(d, 6, true); }},
        {"copies of a sphere",
         [](GU_Detail &d) {
             d.clear();
             d.appendPoint();
             d.appendPrimitive(GEOPRIMSPHERE)->getVertex(0).setPt(d.point(0));
         }},
        {"copies of the faces reversed and opened",
         [](GU_Detail &d) {
             twoFaces(d);
             d.primitive(0)->reverse();
             static_cast<GEO_Face *>(d.primitive(0))->open();
             static_cast<GEO_Face *>(d.primitive(1))->close();
         }},
    };
    std::function<void(GU_Detail &)> sources[] = {
        [](GU_Detail &d) { twoFaces(d); },
        [&](GU_Detail &d) { ring(d, 5000, false); },
    };
    for (auto &makeSource : sources) {
        for (const Case &c : befores) {
            SCOPED_TRACE(c.what);
            GU_Detail src, tpl, dst, earlier;
            c.before(earlier);
            makeSource(src);
            points(tpl, 5);
            if (earlier.numPoints()) {
                ASSERT_EQ(copyOnto(dst, earlier, tpl), GU_COPY_DONE);
            }
            points(tpl, 3);
            for (int run = 0; run < 2; run++) {
                SCOPED_TRACE(run);
                ASSERT_EQ(copyOnto(dst, src, tpl), GU_COPY_DONE);
                expectCopiesOf(src, 3, dst);
            }
        }
    }
}

// Copies written straight into the destination are placed bit for bit as
// the copies of the geometry base's copy (which a source with a group
// takes), under a matrix that turns, scales and moves.
TEST(GU_CopierTest, DirectCopiesArePlacedAsThePhasedCopy)
{
    auto turn = [](UT_Matrix4 &m, int j, const GEO_Point *p, int, void *) {
        m.identity();
        const float a = 0.3f + 0.7f * float(j), c = std::cos(a), s = std::sin(a);
        m(0, 0) = 1.3f * c;
        m(0, 1) = 1.3f * s;
        m(1, 0) = -0.7f * s;
        m(1, 1) = 0.7f * c;
        m(2, 2) = 2.1f;
        m(2, 0) = 0.1f;
        m(3, 0) = p ? p->getPos().x() : 0.0f;
        m(3, 1) = 1.0f / 3.0f;
        m(3, 2) = -2.5f;
        return 1;
    };
    GU_Detail plain, grouped, tpl, direct, phased;
    twoFaces(plain);
    twoFaces(grouped);
    for (unsigned i = 0; i < plain.numPoints(); i++)
        for (GU_Detail *d : {&plain, &grouped})
            d->point(i)->setPos(UT_Vector4(0.1f * float(i) + 0.37f, 1.1f - 0.3f * float(i),
                                           0.77f * float(i), 1));
    grouped.pointGroups().newGroup("g", 0)->add(grouped.point(1));
    points(tpl, 6);
    for (auto run : {std::make_pair(&plain, &direct), std::make_pair(&grouped, &phased)}) {
        GU_Copier copier;
        copier.setSource(run.first, nullptr);
        copier.setTemplate(&tpl, nullptr);
        copier.setTransformCallback(turn);
        ASSERT_EQ(copier.copy(run.second, 3, nullptr, UTgetInterrupt()), GU_COPY_DONE);
    }
    ASSERT_EQ(direct.numPoints(), phased.numPoints());
    for (unsigned i = 0; i < direct.numPoints(); i++)
        EXPECT_EQ(std::memcmp(&direct.point(i)->getPos(), &phased.point(i)->getPos(),
                              sizeof(UT_Vector4)),
                  0)
            << i;
}

// The display normals a source carries are its own, unplaced: no copy
// carries them, with or without a source group, and the source keeps them.
TEST(GU_CopierTest, CopiesLeaveTheSourcesDisplayNormalsBehind)
{
    for (bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "source group" : "whole source");
        GU_Detail src, dst;
        triangle(src);
        const float up[3] = {0, 0, 1};
        ASSERT_GE(src.addAttribute("internalN", 12, GB_ATTRIB_INTERNAL, up, GEO_POINT_DICT), 0);
        GB_PrimitiveGroup *g = nullptr;
        if (grouped) {
            g = src.primitiveGroups().newGroup("all", 0);
            g->add(src.primitive(0));
        }
        CopyRun run;
        EXPECT_EQ(placeCopies(src, g, dst, 2, run), GU_COPY_DONE);
        EXPECT_EQ(dst.numPrimitives(), 2u);
        EXPECT_LT(dst.findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT), 0);
        EXPECT_GE(src.findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT), 0);
    }
}

namespace {

// Makes need points in dst. Scattered: another detail's points are made
// between them, at uneven steps. Else they are made in a block after the
// slots freed by earlier tests are used up, so that they lie one after
// another.
void destinationPoints(GU_Detail &dst, GU_Detail &other, unsigned need, bool scattered)
{
    if (scattered) {
        for (unsigned i = 0; i < need; i++) {
            dst.appendPoint();
            for (unsigned k = 0; k < i % 3; k++)
                other.appendPoint();
        }
        return;
    }
    for (int i = 0; i < 20000; i++)
        other.appendPoint();
    GB_PoolBuildScope block(need);
    for (unsigned i = 0; i < need; i++)
        dst.appendPoint();
}

} // namespace

// Copies written into the polygons a destination already holds, with the
// last run's record forgotten, so that every polygon is compared and
// written: sources whose faces have more than four points, or more points
// than the copier lays out ahead, and destinations whose points lie one
// after another in memory or scattered among other details' points, give
// the copies built by hand, and a face changed in between, or replaced by
// another primitive, is mended.
TEST(GU_CopierTest, ForgottenCopiesAreRewrittenWhereverThePointsLie)
{
    // A closed hexagon, an open nine-sided face and a triangle.
    auto longFaces = [](GU_Detail &d) {
        d.clear();
        for (int i = 0; i < 12; i++)
            d.appendPoint()->setPos(UT_Vector4(float(i % 4), float(i / 4), 0.5f, 1));
        addFace(d, {0, 1, 2, 6, 5, 4}, true);
        addFace(d, {3, 7, 11, 10, 9, 8, 4, 5, 6}, false);
        addFace(d, {11, 2, 0}, true);
    };
    // 300 points in the quads of a strip.
    auto manyPoints = [](GU_Detail &d) {
        d.clear();
        for (int i = 0; i < 300; i++)
            d.appendPoint()->setPos(UT_Vector4(float(i / 2), float(i % 2), 0, 1));
        for (unsigned i = 0; i + 3 < 300; i += 2)
            addFace(d, {i, i + 2, i + 3, i + 1}, true);
    };
    struct Source {
        const char *what;
        std::function<void(GU_Detail &)> make;
    };
    const Source sources[] = {
        {"two faces", [](GU_Detail &d) { twoFaces(d); }},
        {"long faces", longFaces},
        {"many points", manyPoints},
    };
    bool evenSeen = false, unevenSeen = false;
    for (const Source &s : sources) {
        for (bool scattered : {false, true}) {
            SCOPED_TRACE(std::string(s.what) + (scattered ? ", scattered" : ", in a row"));
            GU_Detail src, tpl, dst, other;
            s.make(src);
            points(tpl, 6);
            destinationPoints(dst, other, 6 * src.numPoints(), scattered);
            for (int run = 0; run < 3; run++) {
                SCOPED_TRACE(run);
                dst.copyRecord() = GU_Detail::CopyRecord();
                ASSERT_EQ(copyOnto(dst, src, tpl), GU_COPY_DONE);
                expectCopiesOf(src, 6, dst);
                // A face of the fourth copy given other points, and the
                // first face of the fifth made a sphere, then mended by
                // the next run (the faces after the sphere too).
                auto *f = static_cast<GEO_Face *>(dst.primitive(3 * src.numPrimitives() + 1));
                f->getVertex(0).setPt(dst.point(0));
                f->getVertex(1).setPt(dst.point(1));
                const unsigned at = 4 * src.numPrimitives();
                GEO_Primitive *sphere = dst.insertPrimitive(dst.newPrimitive(GEOPRIMSPHERE),
                                                            dst.primitive(at), nullptr, -1);
                ASSERT_NE(sphere, nullptr);
                sphere->getVertex(0).setPt(dst.point(0));
                dst.deletePrimitive(at + 1, 0);
            }
            // The copies whose points lie a fixed step apart, and those
            // whose points do not: both kinds are seen over the cases.
            int even = 0;
            const unsigned np = src.numPoints();
            for (unsigned c = 0; c < 6; c++) {
                bool same = true;
                for (unsigned i = 2; i < np; i++) {
                    const char *a = reinterpret_cast<const char *>(dst.point(c * np));
                    const char *b = reinterpret_cast<const char *>(dst.point(c * np + 1));
                    const char *p = reinterpret_cast<const char *>(dst.point(c * np + i));
                    same &= p - a == intptr_t(i) * (b - a);
                }
                even += same ? 1 : 0;
            }
            evenSeen |= even > 0;
            unevenSeen |= even < 6;
        }
    }
    EXPECT_TRUE(evenSeen);
    EXPECT_TRUE(unevenSeen);
}

// Runs that keep the copies place their points where the points lie,
// whether the destination's points lie one after another, one after
// another but for two of one copy swapped (its first, second and last
// points still a step apart), or at uneven steps, with the template points
// moved between runs: every point is the
// source point moved to its template point, as a run that forgot the last
// one writes it, and the copies' faces stay the source's.
TEST(GU_CopierTest, KeptCopiesArePlacedWhereverThePointsLie)
{
    enum Layout { InARow, Swapped, Scattered };
    bool evenSeen = false, unevenSeen = false;
    for (Layout layout : {InARow, Swapped, Scattered}) {
        const bool scattered = layout == Scattered;
        SCOPED_TRACE(layout == InARow ? "in a row" : scattered ? "scattered" : "swapped");
        GU_Detail src, tpl, dst, other;
        // 200 points in the quads of a strip (few enough for the copier to
        // keep the source's positions ready to place).
        for (int i = 0; i < 200; i++)
            src.appendPoint()->setPos(UT_Vector4(float(i / 2), float(i % 2), 0.25f, 1));
        for (unsigned i = 0; i + 3 < 200; i += 2)
            addFace(src, {i, i + 2, i + 3, i + 1}, true);
        const int copies = 7;
        points(tpl, copies);
        const unsigned np = src.numPoints(), need = unsigned(copies) * np;
        destinationPoints(dst, other, need, scattered);
        if (layout == Swapped) {
            UT_PtrArray &a = dst.pointList().array();
            const unsigned p = 3 * np + 5, q = 3 * np + 9;
            std::swap(a[p], a[q]);
            static_cast<GB_Element *>(a[p])->setNum(int(p));
            static_cast<GB_Element *>(a[q])->setNum(int(q));
        }
        for (int run = 0; run < 4; run++) {
            SCOPED_TRACE(run);
            for (unsigned c = 0; c < unsigned(copies); c++)
                tpl.point(c)->setPos(UT_Vector4(float(10 * c) + 0.5f * float(run),
                                                float(run), 0, 1));
            // From the second run on the runs keep the copies.
            ASSERT_EQ(copyOnto(dst, src, tpl), GU_COPY_DONE);
            ASSERT_EQ(dst.numPoints(), need);
            for (unsigned c = 0; c < unsigned(copies); c++)
                for (unsigned i = 0; i < np; i++) {
                    const UT_Vector4 &s = src.point(i)->getPos();
                    const UT_Vector4 &got = dst.point(c * np + i)->getPos();
                    // place(): the template point's x, the copy's number
                    // (0: one copy a point) in y.
                    const float x = s.x() + float(10 * c) + 0.5f * float(run);
                    if (got.x() != x || got.y() != s.y() || got.z() != s.z() || got.w() != 1) {
                        ADD_FAILURE() << "copy " << c << " point " << i << ": " << got.x()
                                      << " " << got.y() << " " << got.z() << " want " << x;
                        return;
                    }
                }
            for (unsigned c = 0; c < unsigned(copies); c++)
                for (unsigned j = 0; j < src.numPrimitives(); j++) {
                    const auto *f = static_cast<const GEO_Face *>(
                        dst.primitive(c * src.numPrimitives() + j));
                    ASSERT_EQ(f->getVertexCount(), 4);
                    for (unsigned v = 0; v < 4; v++)
                        ASSERT_EQ(f->getVertex(v).getPt()->getNum(),
                                  int(c * np) + src.primitive(j)->getVertex(v).getPt()->getNum());
                }
        }
        // Copies after the first whose points lie a fixed step apart, and
        // those whose points do not, are both met over the two layouts.
        for (unsigned c = 1; c < unsigned(copies); c++) {
            const char *a = reinterpret_cast<const char *>(dst.point(c * np));
            const char *b = reinterpret_cast<const char *>(dst.point(c * np + 1));
            bool same = true;
            for (unsigned i = 2; i < np; i++)
                same &= reinterpret_cast<const char *>(dst.point(c * np + i)) - a ==
                        intptr_t(i) * (b - a);
            (same ? evenSeen : unevenSeen) = true;
        }
    }
    EXPECT_TRUE(evenSeen);
    EXPECT_TRUE(unevenSeen);
}

namespace {

// The attributes of a dictionary as "name/size/type@offset" words.
std::string layoutOf(const GB_AttributeDict &d)
{
    std::string s;
    int offset = 0;
    for (const GB_Attribute *a = d.head(); a; offset += a->getSize(), a = a->nextAttrib())
        s += std::string(a->getName()) + "/" + std::to_string(a->getSize()) + "/" +
             std::to_string(a->getType()) + "@" + std::to_string(offset) + " ";
    return s;
}

// size bytes of a value block as text (the block missing: "none").
std::string bytesOf(const char *data, int size)
{
    if (!data)
        return "none";
    return std::string(data, size_t(size));
}

// The members of every group of a list, by the numbers of the n elements
// at(0) ... at(n - 1).
template <typename List, typename At>
std::string groupsOf(const List &groups, unsigned n, At at)
{
    std::string s;
    for (const GB_Group *g = groups.head(); g; g = List::following(g)) {
        s += std::string(g->getName()) + ":";
        for (unsigned i = 0; i < n; i++)
            if (g->contains(at(i)))
                s += " " + std::to_string(i);
        s += "\n";
    }
    return s;
}

// Every point (position and values), primitive (type, closed mark, values)
// and vertex (point and values) of a and b alike, and so their point,
// primitive and vertex dictionaries and their groups.
void expectSameCopies(const GU_Detail &a, const GU_Detail &b)
{
    EXPECT_EQ(layoutOf(a.pointAttribs()), layoutOf(b.pointAttribs()));
    EXPECT_EQ(layoutOf(a.primitiveAttribs()), layoutOf(b.primitiveAttribs()));
    EXPECT_EQ(layoutOf(a.vertexAttribs()), layoutOf(b.vertexAttribs()));
    auto pointsOf = [](const GU_Detail &d) { return [&d](unsigned i) { return d.point(i); }; };
    auto primsOf = [](const GU_Detail &d) { return [&d](unsigned i) { return d.primitive(i); }; };
    EXPECT_EQ(groupsOf(a.pointGroups(), a.numPoints(), pointsOf(a)),
              groupsOf(b.pointGroups(), b.numPoints(), pointsOf(b)));
    EXPECT_EQ(groupsOf(a.primitiveGroups(), a.numPrimitives(), primsOf(a)),
              groupsOf(b.primitiveGroups(), b.numPrimitives(), primsOf(b)));
    ASSERT_EQ(a.numPoints(), b.numPoints());
    ASSERT_EQ(a.numPrimitives(), b.numPrimitives());
    const int ps = a.pointAttribs().getDataSize(), qs = a.primitiveAttribs().getDataSize(),
              vs = a.vertexAttribs().getDataSize();
    for (unsigned i = 0; i < a.numPoints(); i++) {
        const GEO_Point *p = a.point(i), *q = b.point(i);
        EXPECT_EQ(std::memcmp(&p->getPos(), &q->getPos(), sizeof(UT_Vector4)), 0) << "point " << i;
        EXPECT_EQ(bytesOf(p->getData().data(), ps), bytesOf(q->getData().data(), ps))
            << "point " << i;
    }
    for (unsigned j = 0; j < a.numPrimitives(); j++) {
        SCOPED_TRACE("primitive " + std::to_string(j));
        const GEO_Primitive *p = a.primitive(j), *q = b.primitive(j);
        ASSERT_EQ(p->getTypeId(), q->getTypeId());
        EXPECT_EQ(bytesOf(p->getData().data(), qs), bytesOf(q->getData().data(), qs));
        if (p->getTypeId() == GEOPRIMPOLY) {
            EXPECT_EQ(static_cast<const GEO_Face *>(p)->isClosed() != 0,
                      static_cast<const GEO_Face *>(q)->isClosed() != 0);
        }
        ASSERT_EQ(p->getVertexCount(), q->getVertexCount());
        for (unsigned v = 0; v < unsigned(p->getVertexCount()); v++) {
            const GEO_Vertex &x = p->getVertex(v), &y = q->getVertex(v);
            ASSERT_NE(x.getPt(), nullptr);
            ASSERT_NE(y.getPt(), nullptr);
            EXPECT_EQ(x.getPt()->getNum(), y.getPt()->getNum()) << "vertex " << v;
            EXPECT_EQ(bytesOf(x.getData().data(), vs), bytesOf(y.getData().data(), vs))
                << "vertex " << v;
        }
    }
}

} // namespace

// Polygons whose vertices hold values (of one attribute or several, of
// several sizes), copied straight into the destination's elements, are
// the copies the geometry base's copy makes (which a source with a detail
// attribute takes): every point, primitive and vertex with its values, the
// dictionaries and the group the copies are named into alike, whatever the
// destination held before (points one after another in memory or
// scattered among another detail's, faces of other counts and closed
// marks, faces without vertex values, another primitive type), and in the
// runs after
// it, over the copies of the run before, when the source's values change.
TEST(GU_CopierTest, CopiedVertexValuesAreThoseOfTheGeometryBaseCopy)
{
    struct Attrib {
        const char *name;
        int size;
        int type;
    };
    struct Case {
        const char *what;
        std::vector<Attrib> attribs;
    };
    const Case cases[] = {
        {"one float", {{"alpha", 4, GB_ATTRIB_FLOAT}}},
        {"texture coordinates", {{"uv", 12, GB_ATTRIB_FLOAT}}},
        {"four floats", {{"Cd4", 16, GB_ATTRIB_FLOAT}}},
        {"three attributes",
         {{"uv", 12, GB_ATTRIB_FLOAT}, {"id", 4, GB_ATTRIB_INT}, {"w2", 8, GB_ATTRIB_FLOAT}}},
    };
    // A closed triangle and an open quad (twoFaces), a closed hexagon
    // (left out without withLong: polygons of up to four points are written
    // a row each) and a closed quad, with a point colour.
    auto source = [](GU_Detail &d, const std::vector<Attrib> &attribs, bool withLong = true) {
        twoFaces(d);
        for (int i = 0; i < 8; i++)
            d.appendPoint()->setPos(UT_Vector4(3.0f + float(i % 4), float(i / 4), 0.5f, 1));
        if (withLong)
            addFace(d, {5, 6, 7, 11, 10, 9}, true);
        addFace(d, {1, 3, 8, 2}, true);
        const float zero[4] = {0, 0, 0, 0};
        const int cd = d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
        for (unsigned i = 0; i < d.numPoints(); i++)
            d.point(i)->getData().floatAt(cd)[2] = 0.125f * float(i);
        for (const Attrib &a : attribs)
            d.addAttribute(a.name, a.size, a.type, zero, GEO_VERTEX_DICT);
    };
    // The vertex values of run r, every vertex's every byte its own (and
    // changing from run to run over the same polygons).
    auto fill = [](GU_Detail &d, int r) {
        const int size = d.vertexAttribs().getDataSize();
        for (unsigned j = 0; j < d.numPrimitives(); j++)
            for (unsigned v = 0; v < unsigned(d.primitive(j)->getVertexCount()); v++) {
                char *b = static_cast<GEO_Face *>(d.primitive(j))->fastVertexValues(v).data();
                ASSERT_NE(b, nullptr);
                for (int k = 0; k < size; k++)
                    b[k] = char(1 + 16 * j + 4 * v + unsigned(k) + 50 * unsigned(r));
            }
    };
    // Where the destination's points lie in memory before the first run:
    // wherever the runs put them, or made beforehand (nothing else), one
    // after another or among another detail's points.
    enum class Lay { Anywhere, InARow, Scattered };
    struct Before {
        const char *what;
        std::function<void(GU_Detail &)> make;
        Lay lay = Lay::Anywhere;
    };
    const Before befores[] = {
        {"nothing", [](GU_Detail &) {}},
        {"points one after another", [](GU_Detail &) {}, Lay::InARow},
        {"points scattered among another detail's", [](GU_Detail &) {}, Lay::Scattered},
        {"faces without vertex values", [](GU_Detail &d) { twoFaces(d); }},
        {"the faces reversed and opened, a sphere among them",
         [&](GU_Detail &d) {
             source(d, {{"uv", 12, GB_ATTRIB_FLOAT}});
             d.primitive(0)->reverse();
             static_cast<GEO_Face *>(d.primitive(0))->open();
             static_cast<GEO_Face *>(d.primitive(2))->open();
             GEO_Primitive *sphere = d.insertPrimitive(d.newPrimitive(GEOPRIMSPHERE),
                                                       d.primitive(1), nullptr, -1);
             sphere->getVertex(0).setPt(d.point(0));
         }},
    };
    for (const Case &c : cases) {
        for (const Before &b : befores) {
            for (bool withLong : {true, false}) {
                SCOPED_TRACE(std::string(c.what) + ", over " + b.what +
                             (withLong ? ", with a hexagon" : ", up to quads"));
                GU_Detail plain, base, tpl, direct, phased, earlier, other;
                source(plain, c.attribs, withLong);
                source(base, c.attribs, withLong);
                if (b.lay != Lay::Anywhere) {
                    const bool scattered = b.lay == Lay::Scattered;
                    destinationPoints(direct, other, 4 * plain.numPoints(), scattered);
                    destinationPoints(phased, other, 4 * plain.numPoints(), scattered);
                }
                const int zero = 0;
                base.addAttribute("note", 4, GB_ATTRIB_INT, &zero, GEO_DETAIL_DICT);
                b.make(earlier);
                points(tpl, 5);
                for (GU_Detail *d : {&direct, &phased}) {
                    if (earlier.numPoints()) {
                        ASSERT_EQ(copyOnto(*d, earlier, tpl), GU_COPY_DONE);
                    }
                }
                points(tpl, 4);
                for (int run = 0; run < 3; run++) {
                    SCOPED_TRACE(run);
                    fill(plain, run);
                    fill(base, run);
                    for (auto r :
                         {std::make_pair(&plain, &direct), std::make_pair(&base, &phased)}) {
                        GU_Copier copier;
                        copier.setSource(r.first, nullptr);
                        copier.setTemplate(&tpl, nullptr);
                        copier.setTransformCallback(place);
                        copier.setGroupCallback(name);
                        CopyRun named;
                        named.names = {"copies"};
                        ASSERT_EQ(copier.copy(r.second, 1, &named, UTgetInterrupt()),
                                  GU_COPY_DONE);
                        ASSERT_EQ(named.groupCalls, 4);
                    }
                    EXPECT_EQ(direct.attribs().head(), nullptr);
                    ASSERT_NE(phased.attribs().head(), nullptr);
                    expectSameCopies(direct, phased);
                }
            }
        }
    }
}

namespace {

// Places every copy by the one matrix the test hands over.
int fixedMatrix(UT_Matrix4 &m, int, const GEO_Point *, int, void *data)
{
    m = *static_cast<const UT_Matrix4 *>(data);
    return 1;
}

} // namespace

// Vector attributes go through the inverse transpose of the copy's 3 x 3
// part, negated under a mirror; with keepVectorLength they keep their
// lengths unless that matrix already keeps them. Values worked by hand.
TEST(GU_CopierTest, VectorsFollowTheNormalMatrix)
{
    struct Case {
        const char *name;
        float m[3][3]; // rows of the 3 x 3 part (row vectors: p * M)
        int keep;
        float n[3]; // the copied (0.6, 0.8, 0)
    } cases[] = {
        {"mirror in x", {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1, {0.6f, -0.8f, 0}},
        {"uniform scale 2 kept", {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}, 1, {0.6f, 0.8f, 0}},
        {"uniform scale 2 not kept", {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}, 0, {0.3f, 0.4f, 0}},
        {"quarter turn about z", {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, 1, {-0.8f, 0.6f, 0}},
        {"stretch in x kept", {{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1,
         {0.3f / 0.8544004f, 0.8f / 0.8544004f, 0}},
        {"stretch in x not kept", {{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0, {0.3f, 0.8f, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail src, dst;
        triangle(src);
        const float zero[3] = {0, 0, 0};
        const int n = src.addAttribute("N", 12, GB_ATTRIB_VECTOR, zero, GEO_POINT_DICT);
        ASSERT_GE(n, 0);
        for (unsigned i = 0; i < src.numPoints(); i++) {
            float *v = src.point(i)->getData().floatAt(n);
            v[0] = 0.6f;
            v[1] = 0.8f;
        }
        UT_Matrix4 m;
        m.identity();
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++)
                m(r, k) = c.m[r][k];
        m(3, 2) = 5.0f;
        GU_Copier copier;
        copier.setSource(&src, nullptr);
        copier.setTransformCallback(fixedMatrix);
        copier.setKeepVectorLength(c.keep);
        ASSERT_EQ(copier.copy(&dst, 1, &m, UTgetInterrupt()), GU_COPY_DONE);
        const int o = dst.findAttribute("N", 12, GB_ATTRIB_VECTOR, GEO_POINT_DICT);
        ASSERT_GE(o, 0);
        const float *v = dst.point(1)->getData().floatAt(o);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(v[k], c.n[k], 1e-5f) << k;
        // The point (1, 0, 0) lands on M's first row plus the translation.
        const UT_Vector4 &p = dst.point(1)->getPos();
        EXPECT_FLOAT_EQ(p.x(), c.m[0][0]);
        EXPECT_FLOAT_EQ(p.y(), c.m[0][1]);
        EXPECT_FLOAT_EQ(p.z(), 5.0f + c.m[0][2]);
        EXPECT_FLOAT_EQ(p.w(), 1.0f);
    }
}
