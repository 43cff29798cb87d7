// Convex splitting of polygons through the math library's convexer.

#include "gu/GU_PolyConvexer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"

GU_PolyConvexer::~GU_PolyConvexer() {}

void
GU_PolyConvexer::setPolygon(GU_Detail *detail, GEO_PrimPoly *poly, UT_Interrupt *interrupt)
{
    myDetail = detail;
    myInterrupt = interrupt;
    mySource = poly;
    myCurrent = nullptr;
    myKeptCount = -1;
    myKept.clear();
    myPieces = 0;
    mySourceReused = false;
    points = nullptr;
}

size_t
GU_PolyConvexer::bytes() const
{
    return scratch().bytes() + myKept.capacity() * sizeof(int) + myKeep.capacity() * sizeof(char);
}

size_t
GU_PolyConvexer::splitBytes(int n)
{
    return GU_PolyConvexer().growthBytes(n);
}

size_t
GU_PolyConvexer::growthBytes(int n) const
{
    // The convexer's arrays, and the indices and flags of the piece that
    // keeps the source: at most one of each per vertex.
    const size_t m = size_t(std::max(n, 0));
    const size_t kept = myKept.capacity(), keep = myKeep.capacity();
    return UTpolygonScratchGrowth(scratch(), n) + (m > kept ? m - kept : 0) * sizeof(int) +
           (m > keep ? m - keep : 0) * sizeof(char);
}

void
GU_PolyConvexer::release()
{
    scratch().release();
    points = nullptr;
    myKept = std::vector<int>();
    myKeep = std::vector<char>();
    myKeptCount = -1;
}

void
GU_PolyConvexer::setupProjection()
{
    UT_Vector3 n = mySource->computeNormal();
    float ax = std::fabs(n.x()), ay = std::fabs(n.y()), az = std::fabs(n.z());
    if (std::max(ax, ay) < az) {
        myAxisU = 0;
        myAxisV = 1;
    } else if (ax >= ay) {
        myAxisU = 2;
        myAxisV = 1;
    } else {
        myAxisU = 0;
        myAxisV = 2;
    }
}

int
GU_PolyConvexer::pointCount()
{
    return mySource ? int(mySource->getVertexCount()) : 0;
}

void
GU_PolyConvexer::getPoint(int i, float *u, float *v)
{
    const UT_Vector4 &p = mySource->getVertex(unsigned(i)).getPos();
    *u = p[myAxisU];
    *v = p[myAxisV];
}

void
GU_PolyConvexer::beginPolygon(int vertexCount, int reuseSource)
{
    myPieces++;
    if (reuseSource) {
        myCurrent = mySource;
        myKept.clear();
        myKept.reserve(size_t(std::max(vertexCount, 0)));
        myKeptCount = 0;
        mySourceReused = true;
    } else {
        myCurrent = GU_PrimPoly::build(myDetail, 0, 0, 0);
    }
}

void
GU_PolyConvexer::addVertex(int i)
{
    if (i < 0 || i >= pointCount())
        return;
    if (myKeptCount >= 0) {
        myKept.push_back(i);
        myKeptCount++;
        return;
    }
    if (!myCurrent)
        return;
    const GEO_Vertex &src = mySource->getVertex(unsigned(i));
    unsigned k = myCurrent->appendVertex(const_cast<GEO_Point *>(src.getPt()));
    myDetail->copyVertex(&myCurrent->getVertex(k), &src, 1);
}

void
GU_PolyConvexer::endPolygon()
{
    if (myKeptCount >= 0) {
        myKeep.assign(size_t(pointCount()), 0);
        for (int i : myKept)
            myKeep[size_t(i)] = 1;
        for (int i = pointCount() - 1; i >= 0; i--)
            if (!myKeep[size_t(i)])
                mySource->deleteVertex(unsigned(i));
        return;
    }
    if (!myCurrent)
        return;
    myCurrent->copyAttributes(*mySource);
    myDetail->copyPrimitiveGroups(*mySource, *myCurrent, myInterrupt);
}

int
GUconvexPolygon(GU_Detail *detail, GEO_PrimPoly *poly, int maxSides,
                UT_Interrupt *interrupt, GU_PolyConvexer *splitter)
{
    if (!detail || !poly || !poly->isClosed() || poly->getVertexCount() <= 3)
        return 0;
    // The splitter's recorded indices are this polygon's from here on.
    GU_PolyConvexer own;
    GU_PolyConvexer &convexer = splitter ? *splitter : own;
    // A synth's polygon may be of any length, and the arrays grow to about
    // 160 bytes a vertex: what they lack is asked of the memory
    // budget before they grow, and counted against it while they serve.
    const int n = int(poly->getVertexCount());
    const size_t grows = convexer.growthBytes(n);
    UT_HeldBytes held;
    if (grows > 0) {
        const double more = double(grows);
        if (!UT_MemoryBudget::allows(more)) {
            UTaddError("Common", UT_ERR_TEXT,
                       ("Convex pieces of a polygon of " + std::to_string(n) +
                        " vertices: " + UT_MemoryBudget::refusal(more))
                           .c_str());
            return -1;
        }
        held.set(int64_t(grows));
    }
    convexer.setPolygon(detail, poly, interrupt);
    UTconvexPolygon(convexer, std::max(maxSides, 3), interrupt);
    // Arrays a long polygon grew are given back rather than kept for the
    // next split, uncounted while no split runs.
    if (convexer.bytes() > GU_PolyConvexer::theKeptBytes)
        convexer.release();
    // Pieces were written but none reused the source (a degenerate last
    // piece is dropped): the source is covered by the others.
    if (convexer.pieces() > 0 && !convexer.sourceReused())
        detail->deletePrimitive(poly, 0);
    return convexer.pieces();
}

int
GUisConvexPolygon(GEO_PrimPoly *poly)
{
    if (!poly || !poly->isClosed() || poly->getVertexCount() <= 3)
        return 0;
    GU_PolyConvexer convexer;
    convexer.setPolygon(nullptr, poly);
    return UTpolygonNeedsConvexing(convexer) ? 0 : 1;
}

int
GUhasConvexPolygon(GU_Detail *detail, const GB_PrimitiveGroup *group)
{
    if (!detail)
        return 0;
    const GB_ElementList &prims = detail->primitiveList();
    for (GB_Element *e = prims.tail(group); e; e = prims.prev(e, group)) {
        GEO_Primitive *p = static_cast<GEO_Primitive *>(e);
        if (p->getTypeId() == GEOPRIMPOLY && GUisConvexPolygon(static_cast<GEO_PrimPoly *>(p)))
            return 1;
    }
    return 0;
}
