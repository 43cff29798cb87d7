// Operators that read a group pattern every cook (a transform, a twist, a
// primitive operator): once warm, a frame's cook makes no heap call for the
// pattern, its temporary groups or their names; and a pattern or an input
// changed after warm cooks still selects the elements it names.
#include <string>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "tests/sop/SopGenRef.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/sop/SopWarmAllocs.h"
#include "tests/support/KvAllocCounter.h"

namespace {

using SOP_GroupPatternAllocTest = soptest::SopFixture;

// A fan of 12 points (x = point number) with four polygons, the point group
// "grp" of points 1 3 5 11 and the primitive group "pg" of primitives 1 3.
soptest::TestGeo *groupedSource(soptest::SopFixture &f)
{
    soptest::TestGeo *src = f.geo(12);
    src->onCook = [](soptest::TestGeo &g) {
        GU_Detail &d = *g.getOutputDetail();
        for (int k = 0; k < 3; k++) {
            auto *poly = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
            for (int v = 0; v < 3; v++)
                poly->appendVertex(d.point(unsigned(3 * k + v)));
            poly->close();
        }
        GB_PointGroup *grp = d.pointGroups().newGroup("grp");
        for (unsigned i : {1u, 3u, 5u, 11u})
            if (i < d.numPoints())
                grp->add(d.point(i));
        GB_PrimitiveGroup *pg = d.primitiveGroups().newGroup("pg");
        for (unsigned i : {1u, 3u})
            pg->add(d.primitive(i));
    };
    return src;
}

void setText(SOP_Node *n, const char *parm, const char *text)
{
    n->setString(UT_String(text), parm, 0, 0.0f);
}

struct AllocCase {
    const char *type;    // the operator reading the pattern
    const char *pattern; // its "group"
    const char *parm;    // a parameter that moves with the frame
    int component;
    const char *expression;
};

TEST_F(SOP_GroupPatternAllocTest, WarmCooksReadingAGroupPatternMakeNoHeapCall)
{
    const AllocCase cases[] = {
        // parseGroups: primitive numbers, then the points of those.
        {"xform", "0-10:2", "t", 1, "$T"},
        {"xform", "grp", "t", 1, "$T"},
        {"xform", "0-10:2 grp", "t", 1, "$T"},
        {"xform", "pg", "t", 1, "$T"},
        // a point pattern through cookPointGroup.
        {"twist", "0-10:2", "strength", 0, "$T*200"},
        {"twist", "grp", "strength", 0, "$T*200"},
        {"twist", "0-10:2 grp", "strength", 0, "$T*200"},
        {"twist", "g* ^gx 7", "strength", 0, "$T*200"},
        {"twist", "!3 ^0-2", "strength", 0, "$T*200"},
        // a primitive pattern.
        {"primitive", "0-10:2", "t", 1, "$T"},
        {"primitive", "0-2 pg", "t", 1, "$T"},
    };
    for (const AllocCase &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " '" + c.pattern + "'");
        soptest::TestGeo *src = groupedSource(*this);
        SOP_Node *op = make(c.type);
        op->setInput(0, src);
        setText(op, "group", c.pattern);
        if (std::string(c.type) == "primitive")
            op->setInt("doxform", 1, 0, 0.0f);
        ASSERT_TRUE(sopgentest::setExpression(op, c.parm, c.component, c.expression));
        bool cooked = true;
        const long calls = soptest::warmCookAllocations(op, 8, [&](GU_Detail *d) {
            cooked = cooked && d != nullptr;
        });
        ASSERT_TRUE(cooked) << errors(op);
        EXPECT_EQ(errors(op), "");
        // The temporary groups are gone after each cook.
        OP_Context last(7.0f / 24.0f);
        GU_Detail *d = op->getCookedGeo(last);
        ASSERT_NE(d, nullptr);
        for (GB_Group *g = d->pointGroups().head(); g; g = GB_GroupList::following(g))
            EXPECT_FALSE(g->isInternal()) << g->getName();
        for (GB_Group *g = d->primitiveGroups().head(); g; g = GB_GroupList::following(g))
            EXPECT_FALSE(g->isInternal()) << g->getName();
#ifndef KV_NO_MALLOC_COUNT
        EXPECT_EQ(calls, 0);
#else
        (void)calls;
#endif
    }
}

// The points an xform by t = (0, 1, 0) moved.
std::vector<int> movedPoints(const GU_Detail *d)
{
    std::vector<int> moved;
    for (unsigned i = 0; d && i < d->numPoints(); i++)
        if (d->point(i)->getPos().y() > 0.5f)
            moved.push_back(int(i));
    return moved;
}

TEST_F(SOP_GroupPatternAllocTest, APatternOrInputChangedAfterWarmCooksSelectsItsElements)
{
    soptest::TestGeo *src = groupedSource(*this);
    SOP_Node *lift = make("xform");
    lift->setInput(0, src);
    // Time dependent, so that every frame cooks again; always 1.
    ASSERT_TRUE(sopgentest::setExpression(lift, "t", 1, "1+0*$T"));
    struct Step {
        const char *pattern;
        int points; // of the source
        std::vector<int> moved;
    };
    // Worked by hand: a numeric or primitive-group pattern moves the points
    // of its primitives. Primitive 0 holds every point, primitive k (1..3)
    // points 3(k-1) .. 3(k-1)+2; "grp" is 1 3 5 11, "pg" primitives 1 3.
    const Step steps[] = {
        {"2-3", 12, {3, 4, 5, 6, 7, 8}},  // primitives 2 and 3
        {"grp", 12, {1, 3, 5, 11}},
        {"pg", 12, {0, 1, 2, 6, 7, 8}},
        {"1 grp", 12, {0, 1, 2, 3, 5, 11}},
        {"3", 12, {6, 7, 8}},
        {"3", 9, {6, 7, 8}},              // a smaller input, same pattern
        {"grp", 9, {1, 3, 5}},            // point 11 is gone: "grp" holds 1 3 5
        {"2-3", 9, {3, 4, 5, 6, 7, 8}},
        {"0-10:2", 9, {0, 1, 2, 3, 4, 5, 6, 7, 8}}, // primitives 0 and 2
    };
    int frame = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string("'") + s.pattern + "' on " + std::to_string(s.points));
        if (src->points != s.points) {
            src->points = s.points;
            src->touch();
        }
        setText(lift, "group", s.pattern);
        // Two frames each: the first after the change, the second warm.
        for (int k = 0; k < 2; k++, frame++) {
            OP_Context at(float(frame) / 24.0f);
            GU_Detail *d = lift->getCookedGeo(at);
            ASSERT_NE(d, nullptr) << errors(lift);
            EXPECT_EQ(movedPoints(d), s.moved) << "frame " << frame;
        }
    }
}

} // namespace
