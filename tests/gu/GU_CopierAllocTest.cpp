// Copies made again into the destination of the last run, as a copy
// operator does at every frame: once the destination holds the copies'
// elements, a run allocates nothing, whether its polygons are kept from
// the last run or built again into the primitives it holds, and gives the
// points and polygons a copy into a fresh detail gives.
#include "gu/deform/GU_Copier.h"

#include <gtest/gtest.h>

#include <vector>

#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "tests/support/KvAllocCounter.h"

namespace {

// Each copy moved onto its template point, without a turn.
int caMoveTo(UT_Matrix4 &m, int, const GEO_Point *p, int, void *)
{
    m.identity();
    m(3, 0) = p->getPos().x();
    m(3, 1) = p->getPos().y();
    m(3, 2) = p->getPos().z();
    return 1;
}

// Closed polygons of the given point lists over points 0 .. n - 1 of d, at
// (i, i * i, -i).
void caSource(GU_Detail &d, int n, const std::vector<std::vector<int>> &polys)
{
    for (int i = 0; i < n; i++)
        d.appendPoint()->setPos(UT_Vector4(float(i), float(i * i), float(-i), 1));
    for (const auto &pts : polys) {
        auto *p = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
        for (int i : pts)
            p->appendVertex(d.point(unsigned(i)));
        p->close();
    }
}

void caTemplate(GU_Detail &d, int n, float shift)
{
    for (int i = 0; i < n; i++)
        d.appendPoint()->setPos(UT_Vector4(10.0f * float(i) + shift, shift, 1, 1));
}

int caCopy(const GU_Detail &src, const GU_Detail &tpl, GU_Detail &dst)
{
    GU_Copier copier;
    copier.setSource(&src, nullptr);
    copier.setTemplate(&tpl, nullptr);
    copier.setTransformCallback(caMoveTo);
    return copier.copy(&dst, 1, nullptr, nullptr);
}

// Copy k of source point i lies at the source's point moved by template
// point k, and is point k * np + i; copy k of source polygon j is
// primitive k * nq + j, over the same points of copy k in the same order.
// Stops at the first difference.
void caExpectCopies(const GU_Detail &dst, const GU_Detail &src, const GU_Detail &tpl)
{
    const unsigned np = src.numPoints(), nq = src.numPrimitives(), nt = tpl.numPoints();
    ASSERT_EQ(dst.numPoints(), np * nt);
    ASSERT_EQ(dst.numPrimitives(), nq * nt);
    for (unsigned k = 0; k < nt; k++) {
        const UT_Vector4 &t = tpl.point(k)->getPos();
        for (unsigned i = 0; i < np; i++) {
            const UT_Vector4 &s = src.point(i)->getPos();
            const UT_Vector4 &d = dst.point(k * np + i)->getPos();
            ASSERT_EQ(d.x(), s.x() + t.x());
            ASSERT_EQ(d.y(), s.y() + t.y());
            ASSERT_EQ(d.z(), s.z() + t.z());
            ASSERT_EQ(d.w(), 1.0f);
        }
        for (unsigned j = 0; j < nq; j++) {
            const GEO_Primitive *s = src.primitive(j), *d = dst.primitive(k * nq + j);
            ASSERT_EQ(d->getTypeId(), GEOPRIMPOLY);
            ASSERT_NE(static_cast<const GEO_PrimPoly *>(d)->isClosed(), 0);
            ASSERT_EQ(d->getVertexCount(), s->getVertexCount());
            for (unsigned v = 0; v < unsigned(s->getVertexCount()); v++)
                ASSERT_EQ(d->getVertex(v).getPt()->getNum(),
                          int(k * np) + s->getVertex(v).getPt()->getNum());
        }
    }
}

TEST(GU_CopierAllocTest, WarmCopiesAllocateNothingAndGiveTheFreshCopies)
{
    struct Case {
        const char *name;
        int points;
        std::vector<std::vector<int>> polys;
        bool forget; // the destination's record of the last run dropped
    };
    // Triangles and quadrilaterals take whole rows of four references, a
    // polygon of more points the rows of the general walk.
    const std::vector<std::vector<int>> small = {{0, 1, 2}, {1, 3, 4, 2}, {4, 3, 5}};
    const std::vector<std::vector<int>> mixed = {{0, 1, 2}, {2, 1, 3, 4, 5, 6}, {6, 5, 4, 3}};
    const Case cases[] = {
        {"small polygons kept", 6, small, false},
        {"small polygons built", 6, small, true},
        {"a six-sided polygon kept", 7, mixed, false},
        {"a six-sided polygon built", 7, mixed, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail src, dst;
        caSource(src, c.points, c.polys);
        // Enough copies that later ones cross into further blocks of the
        // destination's elements.
        const int copies = 400;
        [[maybe_unused]] long counted = 0;
        for (int run = 0; run < 6; run++) {
            SCOPED_TRACE(run);
            // The template moves from run to run, as with time.
            GU_Detail tpl;
            caTemplate(tpl, copies, 0.25f * float(run));
            if (c.forget)
                dst.copyRecord() = GU_Detail::CopyRecord();
            int result = 0;
            const long calls = kvtest::threadHeapCalls([&] { result = caCopy(src, tpl, dst); });
            ASSERT_EQ(result, GU_COPY_DONE);
            if (run >= 2)
                counted += calls;
            ASSERT_NO_FATAL_FAILURE(caExpectCopies(dst, src, tpl));
            GU_Detail fresh;
            ASSERT_EQ(caCopy(src, tpl, fresh), GU_COPY_DONE);
            ASSERT_NO_FATAL_FAILURE(caExpectCopies(fresh, src, tpl));
        }
#ifndef KV_NO_MALLOC_COUNT
        EXPECT_EQ(counted, 0);
#endif
    }
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#endif
}

} // namespace
