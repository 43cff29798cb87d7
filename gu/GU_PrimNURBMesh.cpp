#include "gu/GU_PrimNURBMesh.h"

#include "geo/GB_Basis.h"
#include "gu/GU_Detail.h"

#include <new>

GU_PrimNURBMesh::GU_PrimNURBMesh(GEO_Detail *owner)
    : GEO_PrimNURBMesh(owner), GU_SplineSurface(this)
{
    if (auto *d = dynamic_cast<GU_Detail *>(owner))
        d->adjustMetaballCount(1);
}

GU_PrimNURBMesh::~GU_PrimNURBMesh()
{
    if (auto *d = dynamic_cast<GU_Detail *>(getDetail()))
        d->adjustMetaballCount(-1);
}

namespace {

// The uniform basis of one direction (knots from 0 in steps of 1, the end
// knots repeated when end-interpolated), or null when the order or the
// count is refused (the basis's own validity check decides the count).
GB_NURBBasis *nsurfUniformBasis(int n, int order, int wrapped, int endInterp)
{
    if (order < 2 || order > GB_Basis::theMaxOrder || n < 1)
        return nullptr;
    long long count = (long long)n + order;
    if (wrapped)
        count += endInterp ? 1 : order - 1;
    if (count > GB_Detail::theMaxElements)
        return nullptr;
    auto *b = new (std::nothrow)
        GB_NURBBasis(0.0f, 1.0f, int(count), order, short(endInterp ? 1 : 0));
    if (!b)
        return nullptr;
    if (!b->checkValid(n, b->getLength(), wrapped ? 1 : 0)) {
        delete b;
        return nullptr;
    }
    return b;
}

} // namespace

void
GUsetGridWraps(GEO_Hull *hull, int wrapU, int wrapV)
{
    if (wrapU)
        hull->GEO_Hull::wrapU();
    else
        hull->GEO_Hull::openU();
    if (wrapV)
        hull->GEO_Hull::wrapV();
    else
        hull->GEO_Hull::openV();
}

GU_PrimNURBMesh *
GU_PrimNURBMesh::build(GU_Detail *detail, int rows, int cols, int uOrder, int vOrder,
                       int wrapU, int wrapV, int endInterpU, int endInterpV, int surfaceType,
                       int appendPoints)
{
    // Sizes and orders come from synth parameters: refuse them before any
    // grid or point is made.
    if (!detail || uOrder < 2 || uOrder > GB_Basis::theMaxOrder || vOrder < 2 ||
        vOrder > GB_Basis::theMaxOrder || rows < 1 || cols < 1 ||
        (long long)rows * cols > GB_Detail::theMaxElements)
        return nullptr;
    auto *s = dynamic_cast<GU_PrimNURBMesh *>(detail->appendPrimitive(GEOPRIMNURBSURF));
    if (!s)
        return nullptr;
    if (s->initSurface(rows, cols, uOrder, vOrder, wrapU, wrapV, endInterpU, endInterpV,
                       surfaceType, appendPoints) != 0) {
        detail->deletePrimitive(s, appendPoints ? 1 : 0);
        return nullptr;
    }
    return s;
}

int
GU_PrimNURBMesh::initSurface(int rows, int cols, int uOrder, int vOrder, int wrapU, int wrapV,
                             int endInterpU, int endInterpV, int surfaceType, int appendPoints)
{
    if (rows < 1 || cols < 1 || (long long)rows * cols > GB_Detail::theMaxElements)
        return -1;
    if (buildGrid(this, rows, cols, surfaceType, wrapU, wrapV, appendPoints) != 0)
        return -1;
    // The surface's own wrap and open need its bases, which come below.
    GUsetGridWraps(this, wrapU, wrapV);
    GB_NURBBasis *ub = nsurfUniformBasis(cols, uOrder, wrapU, endInterpU);
    if (!ub)
        return -1;
    setUBasis(ub);
    GB_NURBBasis *vb = nsurfUniformBasis(rows, vOrder, wrapV, endInterpV);
    if (!vb)
        return -1;
    setVBasis(vb);
    return 0;
}
