// Values-only copies through a map from the source's elements to the
// copy's: the values land in the mapped elements, the points alone when
// asked, and what the copy cannot carry is refused.
#include "gu/GU_ValueCopy.h"

#include <vector>

#include <gtest/gtest.h>

#include "geo/GEO_Face.h"
#include "gu/GU_Detail.h"
#include "gu/gen/GU_GridParms.h"

namespace {

// A 3 x 4 grid of quadrilaterals with a point colour, a vertex uv and a
// primitive weight, each value telling its element apart.
void
grid(GU_Detail &d, float base)
{
    GU_GridParms p;
    p.rows = 3;
    p.cols = 4;
    d.buildGrid(p, 0);
    const float zero[3] = {0, 0, 0};
    // Sizes are in bytes: 12 covers the three floats of zero, and the weight's 4 uses just its
    // first. The helpers below look the attributes up by the same name, size and type, so a change
    // here must be made there too.
    const int cd = d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
    const int uv = d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, zero, GEO_VERTEX_DICT);
    const int w = d.addAttribute("w", 4, GB_ATTRIB_FLOAT, zero, GEO_PRIMITIVE_DICT);
    for (unsigned i = 0; i < d.numPoints(); i++) {
        d.point(i)->setPos(UT_Vector4(base + float(i), base, 1, 1));
        d.point(i)->getData().floatAt(cd)[0] = base + float(i);
    }
    for (unsigned j = 0; j < d.numPrimitives(); j++) {
        auto *f = static_cast<GEO_Face *>(d.primitive(j));
        f->getData().floatAt(w)[0] = base + float(j);
        // The value goes into the second uv component, the one vertexValue reads back. Ten numbers
        // are set aside per face, so corner 3 of face 2 holds base + 23.
        for (unsigned v = 0; v < f->getFastVertexCount(); v++)
            f->fastVertexValues(v).floatAt(uv)[1] = base + float(j * 10 + v);
    }
}

// The offset comes from d's own dictionary, so p must belong to d; the two details may lay out
// their points differently.
float
pointValue(const GEO_Point *p, const GU_Detail &d)
{
    return p->getData().floatAt(d.pointAttribs().getOffset("Cd", 12, GB_ATTRIB_FLOAT))[0];
}

float
primValue(const GEO_Primitive *p, const GU_Detail &d)
{
    return p->getData().floatAt(d.primitiveAttribs().getOffset("w", 4, GB_ATTRIB_FLOAT))[0];
}

// The cast to GEO_Face is unchecked, so p has to be a face, as every primitive that grid fills is
// treated to be.
float
vertexValue(const GEO_Primitive *p, unsigned v, const GU_Detail &d)
{
    const int uv = d.vertexAttribs().getOffset("uv", 12, GB_ATTRIB_FLOAT);
    return static_cast<const GEO_Face *>(p)->getFastVertex(v).getData().floatAt(uv)[1];
}

// The copy's elements that stand for the source's, in reversed order: the
// copy's element k stands for the source's element n - 1 - k.
std::vector<void *>
reversedPoints(GU_Detail &d)
{
    std::vector<void *> m;
    // The test runs before the decrement, so the body sees n - 1 down to 0, and an empty detail
    // gives an empty map instead of wrapping the unsigned index.
    for (unsigned i = d.numPoints(); i-- > 0;)
        m.push_back(d.point(i));
    return m;
}

std::vector<void *>
reversedPrims(GU_Detail &d)
{
    std::vector<void *> m;
    for (unsigned i = d.numPrimitives(); i-- > 0;)
        m.push_back(d.primitive(i));
    return m;
}

TEST(GU_ValueCopyTest, ValuesLandInTheMappedElements)
{
    for (bool pointsOnly : {false, true}) {
        SCOPED_TRACE(pointsOnly ? "points only" : "every class");
        // Both details are built anew for each pass, because the first pass overwrites values that
        // the points-only pass expects to find untouched.
        GU_Detail src, dst;
        grid(src, 100);
        grid(dst, 0);
        // The maps hold dst's elements but are indexed by src's numbers. Reversing them makes a
        // copy that merely went by number fail.
        const std::vector<void *> points = reversedPoints(dst), prims = reversedPrims(dst);
        ASSERT_TRUE(GUcopyValuesInto(dst, src, points.data(), prims.data(), pointsOnly));
        const unsigned n = src.numPoints(), m = src.numPrimitives();
        // Positions and colours are expected in both passes. Values are copied, not computed, so
        // exact comparison holds.
        for (unsigned i = 0; i < n; i++) {
            const auto *t = static_cast<const GEO_Point *>(points[i]);
            EXPECT_EQ(t->getPos().x(), src.point(i)->getPos().x());
            EXPECT_EQ(pointValue(t, dst), pointValue(src.point(i), src));
        }
        for (unsigned j = 0; j < m; j++) {
            const auto *t = static_cast<const GEO_Primitive *>(prims[j]);
            // Points only: the copy's own values stay (its element k held
            // base 0 values of number k).
            const unsigned own = m - 1 - j;
            // With 6 primitives, j = 1 gives own = 4: points only leaves weight 4 and corner 3 at
            // 43, while the full copy brings 101 and 113 from the source.
            EXPECT_EQ(primValue(t, dst), pointsOnly ? float(own) : primValue(src.primitive(j), src));
            for (unsigned v = 0; v < 4; v++)
                EXPECT_EQ(vertexValue(t, v, dst),
                          pointsOnly ? float(own * 10 + v) : vertexValue(src.primitive(j), v, src));
        }
    }
}

// Each case spoils one thing in a pair of grids that the test above copies successfully, so the
// refusal can be put down to that change.
TEST(GU_ValueCopyTest, RefusesWhatItCannotCarry)
{
    struct Case {
        const char *what;
        void (*spoil)(GU_Detail &src, GU_Detail &dst);
        bool pointsOnly;
    } cases[] = {
        {"another point count", [](GU_Detail &s, GU_Detail &) { s.appendPoint(); }, true},
        {"another primitive count",
         [](GU_Detail &s, GU_Detail &) { s.deletePrimitive(0u, 0); }, false},
        {"a detail attribute",
         [](GU_Detail &s, GU_Detail &) {
             const float one = 1;
             s.addAttribute("scale", 4, GB_ATTRIB_FLOAT, &one, GEO_DETAIL_DICT);
         },
         true},
        {"a point layout the copy does not begin with",
         [](GU_Detail &s, GU_Detail &) {
             const float one = 1;
             // The point counts stay equal; just the layout differs, with the source's points now
             // carrying mass where the copy's carry Cd.
             s.destroyAttribute("Cd", 12, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
             s.addAttribute("mass", 4, GB_ATTRIB_FLOAT, &one, GEO_POINT_DICT);
         },
         true},
        {"a polygon opened",
         [](GU_Detail &, GU_Detail &d) { static_cast<GEO_Face *>(d.primitive(2))->open(); },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail src, dst;
        grid(src, 100);
        grid(dst, 0);
        c.spoil(src, dst);
        // The maps are built after the spoiling, since it may add, delete or alter elements.
        std::vector<void *> points = reversedPoints(dst), prims = reversedPrims(dst);
        // With a point appended to src, the reversed map is one entry short. Padding it with a
        // real point of dst gives each source point an entry, so the count itself is what has to
        // be refused.
        points.resize(src.numPoints(), points.empty() ? nullptr : points[0]);
        EXPECT_FALSE(GUcopyValuesInto(dst, src, points.data(), prims.data(), c.pointsOnly));
    }
}

} // namespace
