// Global interpolation of a NURB surface through a grid of points, as a
// tensor product of curve interpolations: every data column is solved
// along V with the curve solver, and every row of those solutions along U.
// All lines of a direction share one parameter vector and one basis; each
// line is one solve, and the interrupt is polled before every line.
#include "gu/spline/GU_NURBSurfaceFitting.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "gu/GU_NURBCurveFitting.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimSplineSurface.h"
#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

bool siOrderUsable(int k)
{
    return k >= 2 && k <= GB_Basis::theMaxOrder;
}

// One direction of the interpolation: n data points per line become N
// control vertices of order k; the solver meets row i of a line at
// params(i). With ends set, rows 0 and N - 1 ask for vanishing second
// rates and the data fill rows 1 .. n.
struct SiDirection {
    int n = 0;
    int k = 0;
    int N = 0;
    int ends = 0;
    int wrap = 0;
    UT_VectorF params{0, 0};
    std::unique_ptr<GB_NURBBasis> basis;
};

bool siCopyParams(const UT_VectorF *from, int n, UT_VectorF &t)
{
    if (!from || from->length() < n)
        return false;
    t.init(0, n - 1);
    for (int i = 0; i < n; i++) {
        t(i) = (*from)(from->getLow() + i);
        if (!std::isfinite(t(i)) || (i > 0 && t(i) < t(i - 1)))
            return false;
    }
    return true;
}

// The order, basis and solver parameters of a direction from its data
// parameters t (0 .. n - 1); false when the order or the basis is refused.
bool siPlan(SiDirection &d, int order, int wrap, int average, int cubicEnds,
            const UT_VectorF &t)
{
    d.wrap = wrap;
    d.ends = cubicEnds && d.n - 1 >= 3 ? 1 : 0;
    if (d.ends) {
        d.k = 4;
        d.N = d.n + 2;
        auto b = std::make_unique<GB_NURBBasis>(0.0f, 1.0f, d.N + d.k, d.k, short(1));
        b->setEndKnots(t);
        if (!b->checkValid(d.N, b->getLength(), 0))
            return false;
        d.basis = std::move(b);
        d.params.init(0, d.N - 1);
        d.params(0) = t(0);
        for (int i = 0; i < d.n; i++)
            d.params(i + 1) = t(i);
        d.params(d.N - 1) = t(d.n - 1);
        return true;
    }
    d.k = GUclosedInterpolationOrder(d.n, std::min(d.n, order), wrap);
    d.N = d.n;
    if (!siOrderUsable(d.k))
        return false;
    d.basis = GUinterpolationBasis(d.N, d.k, wrap, average, t);
    if (!d.basis)
        return false;
    d.params.init(0, d.n - 1);
    for (int i = 0; i < d.n; i++)
        d.params(i) = t(t.getLow() + i);
    return true;
}

// Solves line l of a direction. in holds line l's n data rows of W values
// at in[(l * n + i) * W]; out gets its N control rows at out[(l * N + i) * W].
// values and ctrl are the work matrices, sized once per pass.
bool siSolveLine(const SiDirection &d, int W, int l, const float *in, float *out,
                 UT_MatrixF &values, UT_MatrixF &ctrl)
{
    values.zero();
    for (int i = 0; i < d.n; i++) {
        const float *src = in + (size_t(l) * size_t(d.n) + size_t(i)) * size_t(W);
        for (int c = 0; c < W; c++)
            values(i + d.ends, c) = src[c];
    }
    if (!GU_PrimNURBCurve::interpGlobal(values, d.params, *d.basis, ctrl, d.ends))
        return false;
    for (int i = 0; i < d.N; i++) {
        float *dst = out + (size_t(l) * size_t(d.N) + size_t(i)) * size_t(W);
        for (int c = 0; c < W; c++)
            dst[c] = ctrl(i, c);
    }
    return true;
}

// Solves every line of in (lines of d.n rows) into out (lines of d.N rows),
// polling the interrupt before each line, never inside a solve; FAILED,
// INTERRUPTED or DONE.
int siSolveLines(const SiDirection &d, int W, int lines, const float *in, float *out,
                 const GU_Poll &intr)
{
    UT_MatrixF values(0, d.N - 1, 0, W - 1), ctrl;
    for (int l = 0; l < lines; l++) {
        if (intr.opInterrupt())
            return GU_SURFACE_FIT_INTERRUPTED;
        if (!siSolveLine(d, W, l, in, out, values, ctrl))
            return GU_SURFACE_FIT_FAILED;
    }
    return GU_SURFACE_FIT_DONE;
}

// Gives the surface its new grid, wraps, bases and one new point per
// control vertex (weight 1, listed attribute components after z).
void siInstall(GEO_PrimNURBMesh &s, SiDirection &u, SiDirection &v, int surfaceType,
               const std::vector<float> &ctrl, int W, const GB_AttribOffsetList &list)
{
    GEO_Detail *gdp = s.getDetail();
    s.setSize(v.N, u.N);
    if (u.wrap)
        s.GEO_Hull::wrapU();
    else
        s.GEO_Hull::openU();
    if (v.wrap)
        s.GEO_Hull::wrapV();
    else
        s.GEO_Hull::openV();
    s.setConnectivity(surfaceType);
    s.setUBasis(u.basis.release());
    s.setVBasis(v.basis.release());
    const int extra = std::min(list.entries(), W - 3);
    for (int r = 0; r < v.N; r++)
        for (int c = 0; c < u.N; c++) {
            const float *p = &ctrl[(size_t(r) * size_t(u.N) + size_t(c)) * size_t(W)];
            GEO_Point *pt = gdp->appendPoint();
            pt->setPos(UT_Vector4(p[0], p[1], p[2], 1.0f));
            if (pt->getData().data())
                for (int a = 0; a < extra; a++)
                    *pt->getData().floatAt(list(a)) = p[3 + a];
            s(unsigned(r), unsigned(c)).setPt(pt);
        }
    s.setRational(0);
}

} // namespace

bool
GUsurfaceGridUsable(const GEO_PointGrid &grid)
{
    if (grid.empty() || grid.rows() > unsigned(GU_SURFACE_FIT_MAX_POINTS) ||
        grid.columns() > unsigned(GU_SURFACE_FIT_MAX_POINTS) / grid.rows())
        return false;
    // Every slot must hold a point at a finite position.
    for (unsigned r = 0; r < grid.rows(); r++)
        for (unsigned c = 0; c < grid.columns(); c++) {
            const GEO_Point *p = grid(r, c);
            if (!p)
                return false;
            const UT_Vector4 &P = p->getPos();
            if (!std::isfinite(P.x()) || !std::isfinite(P.y()) || !std::isfinite(P.z()) ||
                !std::isfinite(P.w()))
                return false;
        }
    return true;
}

int
GUraiseSurfaceOrder(GEO_PrimNURBMesh &surface, int alongU, int order)
{
    return GU_SplineSurface::raiseOrder(&surface, alongU, order);
}

int
GUinterpolateSurface(GEO_PrimNURBMesh &surface, const GEO_PointGrid &grid, int uOrder,
                     int vOrder, int wrapU, int wrapV, int surfaceType, int methodU, int methodV,
                     int averageU, int averageV, const UT_VectorF *uParams,
                     const UT_VectorF *vParams, int cubicEnds, UT_Interrupt *interrupt)
{
    GEO_Detail *gdp = surface.getDetail();
    if (!gdp || !siOrderUsable(uOrder) || !siOrderUsable(vOrder) || !GUsurfaceGridUsable(grid))
        return GU_SURFACE_FIT_FAILED;
    SiDirection u, v;
    u.n = int(grid.columns());
    v.n = int(grid.rows());
    // The end conditions apply to open surfaces with orders of 4 or more,
    // and only when a direction has 4 points or more.
    if (wrapU || wrapV || uOrder < 4 || vOrder < 4 || (u.n < 4 && v.n < 4))
        cubicEnds = 0;

    GB_AttribOffsetList list(GB_DICT_POINT, 0);
    gdp->pointAttribs().getFloatOffsets(list);
    const int W = 3 + list.entries();
    const int Nu = u.n + (cubicEnds ? 2 : 0), Nv = v.n + (cubicEnds ? 2 : 0);
    if (double(W) * double(Nu) * double(Nv) > double(GU_SURFACE_FIT_MAX_VALUES))
        return GU_SURFACE_FIT_FAILED;

    UT_VectorF tu(0, 0), tv(0, 0);
    if (uParams && vParams) {
        if (!siCopyParams(uParams, u.n, tu) || !siCopyParams(vParams, v.n, tv))
            return GU_SURFACE_FIT_FAILED;
    } else {
        GEOgridParameters(grid, wrapU, wrapV, methodU, methodV, tu, tv);
    }
    // A refused basis fails the interpolation: the surface never keeps a
    // basis that does not fit its new grid.
    if (!siPlan(u, uOrder, wrapU, averageU, cubicEnds, tu) ||
        !siPlan(v, vOrder, wrapV, averageV, cubicEnds, tv))
        return GU_SURFACE_FIT_FAILED;

    // The data, column by column: column j's rows at data[(j * nv + i) * W].
    std::vector<float> data(size_t(u.n) * size_t(v.n) * size_t(W));
    for (int i = 0; i < v.n; i++)
        for (int j = 0; j < u.n; j++) {
            const GEO_Point *p = grid(unsigned(i), unsigned(j));
            float *dst = &data[(size_t(j) * size_t(v.n) + size_t(i)) * size_t(W)];
            const UT_Vector4 &P = p->getPos();
            dst[0] = P.x();
            dst[1] = P.y();
            dst[2] = P.z();
            for (int a = 0; a < list.entries(); a++)
                dst[3 + a] = p->getData().data() ? *p->getData().floatAt(list(a)) : 0.0f;
        }

    GU_Poll intr(interrupt);
    int result = GU_SURFACE_FIT_INTERRUPTED;
    std::vector<float> ctrl;
    if (intr.opStart("Interpolating NURB Surface")) {
        // Column pass: column j's Nv control rows at columns[(j * Nv + r) * W].
        std::vector<float> columns(size_t(u.n) * size_t(v.N) * size_t(W));
        result = siSolveLines(v, W, u.n, data.data(), columns.data(), intr);
        if (result == GU_SURFACE_FIT_DONE) {
            // Transposed into rows: row r's data at rows[(r * nu + j) * W].
            data.assign(size_t(v.N) * size_t(u.n) * size_t(W), 0.0f);
            for (int j = 0; j < u.n; j++)
                for (int r = 0; r < v.N; r++)
                    std::copy_n(&columns[(size_t(j) * size_t(v.N) + size_t(r)) * size_t(W)], W,
                                &data[(size_t(r) * size_t(u.n) + size_t(j)) * size_t(W)]);
            columns.clear();
            columns.shrink_to_fit();
            ctrl.resize(size_t(v.N) * size_t(u.N) * size_t(W));
            result = siSolveLines(u, W, v.N, data.data(), ctrl.data(), intr);
        }
    }
    intr.opEnd();
    if (result != GU_SURFACE_FIT_DONE)
        return result;

    const int ku = u.k, kv = v.k;
    siInstall(surface, u, v, surfaceType, ctrl, W, list);
    if (ku < uOrder)
        GUraiseSurfaceOrder(surface, 1, uOrder);
    if (kv < vOrder)
        GUraiseSurfaceOrder(surface, 0, vOrder);
    return GU_SURFACE_FIT_DONE;
}

int
GU_PrimNURBMesh::interpolate(const GEO_PointGrid &grid, int uOrder, int vOrder, int wrapU,
                             int wrapV, int surfaceType, int paramMethodU, int paramMethodV,
                             int averageKnotsU, int averageKnotsV, const UT_VectorF *uParams,
                             const UT_VectorF *vParams, UT_Interrupt *interrupt)
{
    return GUinterpolateSurface(*this, grid, uOrder, vOrder, wrapU, wrapV, surfaceType,
                                paramMethodU, paramMethodV, averageKnotsU, averageKnotsV,
                                uParams, vParams, 0, interrupt);
}

int
GU_PrimNURBMesh::interpolateCubicEnds(const GEO_PointGrid &grid, int uOrder, int vOrder,
                                      int wrapU, int wrapV, int surfaceType, int paramMethodU,
                                      int paramMethodV, int averageKnotsU, int averageKnotsV,
                                      const UT_VectorF *uParams, const UT_VectorF *vParams,
                                      UT_Interrupt *interrupt)
{
    return GUinterpolateSurface(*this, grid, uOrder, vOrder, wrapU, wrapV, surfaceType,
                                paramMethodU, paramMethodV, averageKnotsU, averageKnotsV,
                                uParams, vParams, 1, interrupt);
}
