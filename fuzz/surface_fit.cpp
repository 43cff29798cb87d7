// NURB surface fitting fed from synth data: any grid shape (bounded by the
// input), orders, wraps, parameter kinds, tolerances, smoothing and
// coordinates (not finite ones included) must build, refuse or fail
// cleanly through the members and the detail's front ends, and whatever
// is built must evaluate and take knot reduction.
#include "FuzzBytes.h"

#include "gu/GU_Detail.h"
#include "gu/spline/GU_NURBSurfaceFitting.h"
#include "gu/GU_PrimNURBMesh.h"

#include "geo/GB_Basis.h"
#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"

#include <cstddef>
#include <cstdint>

// Decodes a small point grid and fitting options from the input, fits a surface in one of six
// modes and exercises the result. Modes 0 to 3 call members of a mesh appended to the detail and
// keep a result code, while modes 4 and 5 go through the detail and end after the call. Only a
// mesh reported as done, with both bases present, is evaluated, and it must also be open in both
// directions to reach knot reduction.
extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzBytes in{data, size};
    const int mode = in.take<uint8_t>() % 6;
    const int rows = in.take<uint8_t>() % 13, cols = in.take<uint8_t>() % 13;
    // A byte modulo 14 less one gives orders from -1 to 12, so zero and negative orders reach the
    // fitters too.
    const int orderU = int(in.take<uint8_t>() % 14) - 1, orderV = int(in.take<uint8_t>() % 14) - 1;
    const uint8_t flags = in.take<uint8_t>();
    // The methods are reduced modulo 3, not masked, so they share bits with later fields: 0x15
    // gives wrapU 1, wrapV 0, methodU 5 % 3 = 2 and methodV 1.
    const int wrapU = flags & 1, wrapV = (flags >> 1) & 1, methodU = (flags >> 2) % 3;
    const int methodV = (flags >> 4) % 3, average = (flags >> 6) & 1, raise = flags >> 7;
    const float tol = in.take<float>(), smoothing = in.take<float>();
    // A ragged grid when asked: the last row one point short (its last
    // slot left empty).
    const bool ragged = rows > 1 && in.take<uint8_t>() == 0xff;

    GU_Detail d;
    GEO_PointGrid grid{unsigned(rows), unsigned(cols)};
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols - (ragged && r == rows - 1 ? 1 : 0); c++) {
            GEO_Point *p = d.appendPoint();
            p->setPos(UT_Vector4(in.take<float>(), in.take<float>(), in.take<float>(), 1));
            grid.set(unsigned(r), unsigned(c), p);
        }
    UT_VectorF pu(0, 0), pv(0, 0);
    // The index bounds given to init are inclusive, so an empty grid has no range to fill and mode
    // 1 then passes null parameters, as mode 0 does.
    const bool explicitParams = mode == 1 && cols > 0 && rows > 0;
    if (explicitParams) {
        pu.init(0, cols - 1);
        pv.init(0, rows - 1);
        for (int i = 0; i < cols; i++)
            pu(i) = in.take<float>();
        for (int i = 0; i < rows; i++)
            pv(i) = in.take<float>();
    }

    auto *s = dynamic_cast<GU_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
    int result = GU_SURFACE_FIT_FAILED;
    switch (mode) {
    case 0:
    case 1:
        result = s->interpolate(grid, orderU, orderV, wrapU, wrapV, 0, methodU, methodV, average,
                                average, explicitParams ? &pu : nullptr,
                                explicitParams ? &pv : nullptr, nullptr);
        break;
    case 2:
        result = s->interpolateCubicEnds(grid, orderU, orderV, wrapU, wrapV, 0, methodU, methodV,
                                         average, average, nullptr, nullptr, nullptr);
        break;
    case 3:
        result = s->approximate(grid, orderU, orderV, wrapU, wrapV, 0, tol, smoothing, raise,
                                !raise, nullptr);
        break;
    case 4:
        d.interpolateCubicGrid(grid, (flags & 8) ? GEOPRIMBEZSURF : GEOPRIMNURBSURF, orderU,
                               orderV, wrapU, wrapV, 1, methodU, methodV, average, average,
                               nullptr, nullptr, nullptr);
        // The call was not given the mesh appended above, so clearing the pointer keeps the code
        // below from evaluating an unfitted one.
        s = nullptr;
        break;
    default:
        d.approximateGrid(grid, (flags & 8) ? GEOPRIMBEZSURF : GEOPRIMNURBSURF, orderU, orderV,
                          wrapU, wrapV, 1, tol, smoothing, raise, raise, nullptr);
        s = nullptr;
        break;
    }
    if (!s || result != GU_SURFACE_FIT_DONE || !s->getUBasis() || !s->getVBasis())
        return 0;
    UT_Vector4 at;
    s->evaluate(at, 0.5f, 0.5f, 0, 0);
    // Knot reduction against the grid at uniform parameters inside the
    // open surface's domain.
    if (!s->isWrappedU() && !s->isWrappedV() && rows > 0 && cols > 0) {
        UT_VectorF u(0, cols - 1), v(0, rows - 1);
        const GB_Basis *bu = s->getUBasis(), *bv = s->getVBasis();
        // An open B-spline's domain runs from knot order - 1 to knot length - order: with order 4
        // and 11 knots, from index 3 to index 7.
        const float u0 = bu->getKnot(bu->getOrder() - 1);
        const float u1 = bu->getKnot(bu->getLength() - bu->getOrder());
        const float v0 = bv->getKnot(bv->getOrder() - 1);
        const float v1 = bv->getKnot(bv->getLength() - bv->getOrder());
        // The first column lands on u0 and the last on u1; a single column divides by 1 instead of
        // 0 and gets u0.
        for (int i = 0; i < cols; i++)
            u(i) = u0 + (u1 - u0) * float(i) / float(cols > 1 ? cols - 1 : 1);
        for (int i = 0; i < rows; i++)
            v(i) = v0 + (v1 - v0) * float(i) / float(rows > 1 ? rows - 1 : 1);
        UT_MatrixF errors(0, rows - 1, 0, cols - 1);
        errors.zero();
        s->reduceKnots(u, v, errors, tol, flags & 3, (flags >> 2) & 3, nullptr, nullptr);
        s->evaluate(at, 0.25f, 0.75f, 0, 0);
    }
    return 0;
}
