#include "gu/GU_PrimBezierMesh.h"

#include "geo/GB_Basis.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimNURBMesh.h"

#include <algorithm>
#include <memory>
#include <new>

GU_PrimBezierMesh::GU_PrimBezierMesh(GEO_Detail *owner)
    : GEO_PrimBezierMesh(owner), GU_SplineSurface(this)
{
    if (auto *d = dynamic_cast<GU_Detail *>(owner))
        d->adjustMetaballCount(1);
}

GU_PrimBezierMesh::~GU_PrimBezierMesh()
{
    if (auto *d = dynamic_cast<GU_Detail *>(getDetail()))
        d->adjustMetaballCount(-1);
}

int
GU_PrimBezierMesh::breakpointCount(int n, int k, int closed)
{
    // Order 1 has no spans (the count would divide by k - 1 = 0).
    if (k < 2 || k > GB_Basis::theMaxOrder || n < 1)
        return -1;
    int d = k - 1;
    if (k == 2) {
        if (n < 2 && !closed)
            return -1;
        return std::max(2, n + (closed ? 1 : 0));
    }
    if (n % d != (closed ? 0 : 1))
        return -1;
    int e = n >= 3 ? 1 : 0;
    return std::max(2, n / d + e);
}

GU_PrimBezierMesh *
GU_PrimBezierMesh::build(GU_Detail *detail, int rows, int cols, int uOrder, int vOrder,
                         int wrapU, int wrapV, int surfaceType, int appendPoints)
{
    // Sizes and orders come from synth parameters: refuse them before any
    // grid or point is made.
    if (!detail || breakpointCount(cols, uOrder, wrapU) < 0 ||
        breakpointCount(rows, vOrder, wrapV) < 0 ||
        (long long)rows * cols > GB_Detail::theMaxElements)
        return nullptr;
    auto *s = dynamic_cast<GU_PrimBezierMesh *>(detail->appendPrimitive(GEOPRIMBEZSURF));
    if (!s)
        return nullptr;
    if (s->initSurface(rows, cols, uOrder, vOrder, wrapU, wrapV, surfaceType, appendPoints) !=
        0) {
        detail->deletePrimitive(s, appendPoints ? 1 : 0);
        return nullptr;
    }
    return s;
}

int
GU_PrimBezierMesh::initSurface(int rows, int cols, int uOrder, int vOrder, int wrapU, int wrapV,
                               int surfaceType, int appendPoints)
{
    int bu = breakpointCount(cols, uOrder, wrapU);
    int bv = breakpointCount(rows, vOrder, wrapV);
    if (bu < 0 || bv < 0 || (long long)rows * cols > GB_Detail::theMaxElements)
        return -1;
    std::unique_ptr<GB_BezierBasis> ub(new (std::nothrow) GB_BezierBasis(0.0f, 1.0f, bu, uOrder));
    std::unique_ptr<GB_BezierBasis> vb(new (std::nothrow) GB_BezierBasis(0.0f, 1.0f, bv, vOrder));
    if (!ub || !vb || !ub->checkValid(cols, bu, wrapU ? 1 : 0) ||
        !vb->checkValid(rows, bv, wrapV ? 1 : 0))
        return -1;
    if (buildGrid(this, rows, cols, surfaceType, wrapU, wrapV, appendPoints) != 0)
        return -1;
    // The surface's own wrap and open need its bases, which come below.
    GUsetGridWraps(this, wrapU, wrapV);
    setUBasis(ub.release());
    setVBasis(vb.release());
    return 0;
}
