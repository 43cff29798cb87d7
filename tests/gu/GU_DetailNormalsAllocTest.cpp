// Normals asked for frame after frame: once warm, computing them allocates
// nothing, whether the detail only moved its points (its polygons' rows are
// read again), changed its structure (the rows are made again in their
// block) or holds a polygon the rows cannot take (they are left unusable,
// keeping their block); and the normals are those of a detail built afresh
// the same way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "geo/GB_Group.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "tests/support/KvAllocCounter.h"
#include "util/UT_Budget.h"

namespace {

// A bumpy grid of n x n points and its quads; with longPolygon a closed
// polygon of 20 vertices over the grid's first row and back after them.
void naGrid(GU_Detail &d, int n, bool longPolygon)
{
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++)
            d.appendPoint()->setPos(UT_Vector4(float(i), float(j), 0, 1));
    for (int j = 0; j + 1 < n; j++)
        for (int i = 0; i + 1 < n; i++) {
            GEO_PrimPoly *p = GU_PrimPoly::build(&d, 4, 0, 0);
            const int at[4] = {j * n + i, j * n + i + 1, (j + 1) * n + i + 1, (j + 1) * n + i};
            for (unsigned k = 0; k < 4; k++)
                p->getVertex(k).setPt(d.point(unsigned(at[k])));
        }
    if (longPolygon) {
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, 20, 0, 0);
        for (unsigned k = 0; k < 20; k++)
            p->getVertex(k).setPt(d.point(k < 10 ? k : unsigned(n) + 19 - k));
    }
}

// The frame's positions.
void naMove(GU_Detail &d, int frame)
{
    for (unsigned i = 0; i < d.numPoints(); i++) {
        UT_Vector4 &p = d.point(i)->getPos();
        p.z() = 0.3f * std::sin(float(i % 13) + 0.7f * float(frame));
    }
}

// The frame's change of the structure: the frame-th quad turned round.
void naRestructure(GU_Detail &d, int frame)
{
    static_cast<GEO_Face *>(d.primitive(unsigned(frame) % 50u))->reverse();
}

TEST(GU_DetailNormalsAllocTest, WarmNormalsAllocateNothingAndMatchAFreshDetail)
{
#ifdef KV_NO_MALLOC_COUNT
    const bool counts = false;
#else
    const bool counts = true;
    ASSERT_TRUE(kvtest::allocationCounterWorks());
#endif
    struct Case {
        const char *what;
        bool longPolygon;
        bool restructure;
    } cases[] = {
        {"points moved", false, false},
        {"structure changed", false, true},
        {"a polygon the rows cannot take, structure changed", true, true},
        {"a polygon the rows cannot take, points moved", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        naGrid(d, 40, c.longPolygon);
        long counted = 0;
        for (int frame = 0; frame < 8; frame++) {
            naMove(d, frame);
            if (c.restructure)
                naRestructure(d, frame);
            if (frame >= 3) {
                kvtest::allocationCount = 0;
                kvtest::allocationCounting = true;
            }
            const int off = d.computeNormals(1, nullptr, nullptr);
            kvtest::allocationCounting = false;
            if (frame >= 3)
                counted += kvtest::allocationCount;
            ASSERT_GE(off, 0);

            // The same detail built now, moved and changed to this frame.
            GU_Detail fresh;
            naGrid(fresh, 40, c.longPolygon);
            for (int f = 0; f <= frame; f++)
                if (c.restructure)
                    naRestructure(fresh, f);
            naMove(fresh, frame);
            const int want = fresh.computeNormals(1, nullptr, nullptr);
            ASSERT_GE(want, 0);
            int wrong = 0;
            for (unsigned i = 0; i < d.numPoints(); i++)
                wrong += std::memcmp(d.point(i)->getData().floatAt(off),
                                     fresh.point(i)->getData().floatAt(want), 12) != 0;
            EXPECT_EQ(wrong, 0) << "frame " << frame;
        }
        if (counts) {
            EXPECT_EQ(counted, 0);
        }
    }
}

// The rows a detail keeps for its next normals count against the memory
// budget while it keeps them, and are given back with the detail. Normals of
// a group take no rows: two details alike, one asked with a group of every
// primitive, differ by the rows alone.
TEST(GU_DetailNormalsAllocTest, KeptRowsCountAgainstTheMemoryBudget)
{
    const int n = 40;
    const int64_t quads = int64_t(n - 1) * (n - 1);
    GU_Detail grouped;
    auto plain = std::make_unique<GU_Detail>();
    naGrid(grouped, n, false);
    naGrid(*plain, n, false);
    GB_PrimitiveGroup *all = grouped.primitiveGroups().newGroup("all", 0);
    ASSERT_NE(all, nullptr);
    for (unsigned i = 0; i < grouped.numPrimitives(); i++)
        all->add(grouped.primitive(i));

    int64_t h0 = UT_MemoryBudget::getHeld();
    ASSERT_GE(grouped.computeNormals(1, all, nullptr), 0);
    const int64_t withGroup = UT_MemoryBudget::getHeld() - h0;
    h0 = UT_MemoryBudget::getHeld();
    ASSERT_GE(plain->computeNormals(1, nullptr, nullptr), 0);
    const int64_t withRows = UT_MemoryBudget::getHeld() - h0;
    // A quad's row is its count and four point references: 20 bytes.
    EXPECT_GE(withRows - withGroup, quads * 20);
    // Given back with the detail (its elements' slabs may stay held for
    // the next detail; the rows do not).
    h0 = UT_MemoryBudget::getHeld();
    plain.reset();
    EXPECT_GE(h0 - UT_MemoryBudget::getHeld(), quads * 20);
}

} // namespace
