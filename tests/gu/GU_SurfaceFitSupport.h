// Helpers shared by the surface fitting tests: point grids, new surfaces,
// evaluation and the request text of tests/gu/surface_fit_ref.py.
#pragma once

#include "GU_CurveFitSupport.h"
#include "gu/spline/GU_NURBSurfaceFitting.h"
#include "gu/GU_PrimNURBMesh.h"

#include "geo/GB_Basis.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "math/UT_VectorF.h"
#include "util/UT_Interrupt.h"

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace gusfit {

inline GU_PrimNURBMesh *newSurface(GU_Detail &d)
{
    return dynamic_cast<GU_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
}

// A grid of new points at f(i, j) (row i along V, column j along U).
inline GEO_PointGrid makeGrid(GU_Detail &d, int rows, int cols,
                              const std::function<UT_Vector4(int, int)> &f)
{
    GEO_PointGrid g{unsigned(rows), unsigned(cols)};
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++) {
            GEO_Point *p = d.appendPoint();
            p->setPos(f(i, j));
            g.set(unsigned(i), unsigned(j), p);
        }
    return g;
}

// A wavy height field over a jittered grid.
inline GEO_PointGrid wavyGrid(GU_Detail &d, int rows, int cols, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> r(-0.2f, 0.2f);
    return makeGrid(d, rows, cols, [&](int i, int j) {
        float x = float(j) + r(rng), y = float(i) + r(rng);
        return UT_Vector4(x, y, 0.5f * std::sin(0.9f * x) * std::cos(0.7f * y) + r(rng), 1);
    });
}

inline UT_Vector4 evalAt(const GEO_PrimNURBMesh &s, float u, float v, int du = 0, int dv = 0)
{
    UT_Vector4 out;
    s.evaluateSpline(u, v, out, du, dv);
    return out;
}

// out becomes v, indexed from 0 (assigning a vector does not resize it).
inline void setVec(UT_VectorF &out, const std::vector<float> &v)
{
    out.init(0, int(v.size()) - 1);
    for (size_t i = 0; i < v.size(); i++)
        out(int(i)) = v[i];
}

inline UT_VectorF vec(const std::vector<float> &v)
{
    UT_VectorF out(0, 0);
    setVec(out, v);
    return out;
}

inline std::vector<float> uniformParams(int n)
{
    std::vector<float> t(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        t[size_t(i)] = float(i) / float(n - 1);
    return t;
}

inline void putList(std::ostringstream &os, const std::vector<float> &v)
{
    for (float x : v)
        os << x << ' ';
    os << '\n';
}

inline std::vector<float> knotsOf(const GB_Basis *b)
{
    return b ? b->knots() : std::vector<float>();
}

// The request lines after the header: parameters, knots and grid values.
inline void putSurfaceRequest(std::ostringstream &os, const std::vector<float> &tu,
                              const GB_Basis *ub, const std::vector<float> &tv,
                              const GB_Basis *vb, const GEO_PointGrid &grid)
{
    os.precision(9);
    putList(os, tu);
    putList(os, knotsOf(ub));
    putList(os, tv);
    putList(os, knotsOf(vb));
    for (unsigned r = 0; r < grid.rows(); r++)
        for (unsigned c = 0; c < grid.columns(); c++) {
            const GEO_Point *p = grid(r, c);
            os << p->getPos().x() << ' ' << p->getPos().y() << ' ' << p->getPos().z() << ' ';
        }
    os << '\n';
}

// The largest distance between the surface's control points (rows in V
// order, U fastest) and the reference rows.
inline double controlDistance(const GEO_PrimNURBMesh &s,
                              const std::vector<std::vector<double>> &ref, size_t first = 0)
{
    double worst = 0;
    size_t q = first;
    for (unsigned r = 0; r < s.getNumRows(); r++)
        for (unsigned c = 0; c < s.getNumCols(); c++, q++) {
            if (q >= ref.size() || ref[q].size() != 3)
                return 1e30;
            const UT_Vector4 &P = s(r, c).getPos();
            for (int k = 0; k < 3; k++)
                worst = std::max(worst, std::fabs(double(P[k]) - ref[q][size_t(k)]));
        }
    return worst;
}

// An interrupt callback that stops the running operation at the
// pollsLeft()-th poll from now.
inline int &pollsLeft()
{
    static int left = 0;
    return left;
}

inline void interruptAtPoll(UT_Interrupt *me, int code, const char *)
{
    if (code == UT_INTERRUPT_POLL && --pollsLeft() <= 0)
        me->interrupt(0);
}

} // namespace gusfit
