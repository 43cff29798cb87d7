// Moving the breakpoints of a NURB surface by re-interpolation.
//
// For even orders of at least 4 in both directions every breakpoint of the
// surface is sampled into a grid (one row per V breakpoint, one entry per
// U breakpoint), the selected entries move, and the surface is solved to
// pass through the whole grid at its breakpoints: first every grid row as
// a line in U, then every column of that result as a line in V, each line
// keeping the rates of the current surface at its ends and at repeated
// knots. So the breakpoints not selected stay exactly where they were.
// Rational surfaces are solved in homogeneous space with their weights
// kept. Other orders use the geometry layer's direct solve.
#include "gu/GU_PrimNURBMesh.h"

#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Point.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_RowMatrix.h"
#include "math/UT_Matrix4.h"
#include "math/UT_MatrixF.h"

#include <vector>

namespace {

bool seQualifies(const GEO_PrimNURBMesh &s)
{
    const int ku = s.getUOrder(), kv = s.getVOrder();
    return ku >= 4 && kv >= 4 && ku % 2 == 0 && kv % 2 == 0 && s.uNURB() && s.vNURB();
}

int seWrap(int i, int n)
{
    int c = i % n;
    return c < 0 ? c + n : c;
}

// The homogeneous control point (x w, y w, z w, w) of vertex (r, c).
UT_Vector4 seControl(const GEO_PrimNURBMesh &s, unsigned r, unsigned c)
{
    UT_Vector4 p = s(r, c).getPos();
    if (!s.isRational())
        return UT_Vector4(p.x(), p.y(), p.z(), 1);
    return UT_Vector4(p.x() * p.w(), p.y() * p.w(), p.z() * p.w(), p.w());
}

// The rate-th rate at t of the line whose homogeneous control points are
// line (wrapped by index), through one direction's basis; zero outside.
UT_Vector4 seLineRate(const GEO_PrimNURBMesh &s, bool alongU, const std::vector<UT_Vector4> &line,
                      float t, int rate)
{
    float values[GB_Basis::theMaxOrder];
    int first = 0;
    UT_Vector4 out(0, 0, 0, 0);
    int ok = alongU ? s.computeUBasis(t, values, first, rate, 0)
                    : s.computeVBasis(t, values, first, rate, 0);
    if (ok < 0 || line.empty())
        return out;
    const int k = alongU ? s.getUOrder() : s.getVOrder(), n = int(line.size());
    for (int j = 0; j < k; j++) {
        const UT_Vector4 &P = line[size_t(seWrap(first + j, n))];
        for (int q = 0; q < 4; q++)
            out[q] += values[j] * P[q];
    }
    return out;
}

// Does the pair list name breakpoints of the surface? Both lists of one
// length, every index within the counts.
bool sePairsValid(const std::vector<int> &u, const std::vector<int> &v, int nu, int nv)
{
    if (u.size() != v.size())
        return false;
    for (size_t i = 0; i < u.size(); i++)
        if (u[i] < 0 || u[i] >= nu || v[i] < 0 || v[i] >= nv)
            return false;
    return true;
}

// The grid entries (j * nu + i) the pairs name, a closed direction's first
// breakpoint and its repeat at the end of the period together.
std::vector<char> seSelected(const std::vector<int> &u, const std::vector<int> &v, int nu,
                             int nv, bool wrapU, bool wrapV)
{
    std::vector<char> selected(size_t(nu) * size_t(nv), 0);
    auto mark = [&](int i, int j) { selected[size_t(j) * size_t(nu) + size_t(i)] = 1; };
    for (size_t q = 0; q < u.size(); q++) {
        int i = u[q], j = v[q];
        if (wrapU && i == nu - 1)
            i = 0;
        if (wrapV && j == nv - 1)
            j = 0;
        const bool repeatU = wrapU && i == 0, repeatV = wrapV && j == 0;
        mark(i, j);
        if (repeatU)
            mark(nu - 1, j);
        if (repeatV)
            mark(i, nv - 1);
        if (repeatU && repeatV)
            mark(nu - 1, nv - 1);
    }
    return selected;
}

} // namespace

int
GU_PrimNURBMesh::sampleBreakpoints(GU_RowMatrix &grid) const
{
    const GB_NURBBasis *ub = uNURB(), *vb = vNURB();
    if (!ub || !vb)
        return -1;
    const int nu = ub->getNumBreakpoints(), nv = vb->getNumBreakpoints();
    if (nu < 1 || nv < 1 || !grid.getRow(unsigned(nv - 1)) ||
        grid.insertColumn(unsigned(nu - 1)) < 0)
        return -1;
    std::vector<float> ubp, vbp;
    ub->getBreakpoints(ubp);
    vb->getBreakpoints(vbp);
    if (int(ubp.size()) != nu || int(vbp.size()) != nv)
        return -1;
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            UT_Vector4 p;
            if (evaluateSpline(ubp[size_t(i)], vbp[size_t(j)], p) < 0)
                return -1;
            p.w() = 1;
            grid(j, i) = p;
        }
    return 0;
}

int
GU_PrimNURBMesh::fitToBreakpoints(GU_RowMatrix &grid, GB_PointGroup *movedPoints)
{
    GB_NURBBasis *ub = uNURB(), *vb = vNURB();
    if (!seQualifies(*this))
        return -1;
    const int nu = ub->getNumBreakpoints(), nv = vb->getNumBreakpoints();
    const int R = int(grid.rows()) - 1 - isWrappedV(), C = int(grid.cols()) - 1 - isWrappedU();
    if (R < 1 || C < 1 || int(grid.rows()) != nv || int(grid.cols()) != nu)
        return -1;
    for (int j = 0; j < grid.rows(); j++)
        if (grid.row(j).count != nu)
            return -1;
    const int rows = int(getNumRows()), cols = int(getNumCols());
    if (rows < 1 || cols < 1)
        return -1;
    // Every line is a dense solve of its control count cubed: a surface
    // from a synth may be far too large for that.
    const double work = double(nv) * cols * cols * cols + double(cols) * rows * rows * rows;
    if (work > GU_BREAKPOINT_FIT_MAX_WORK)
        return -1;
    std::vector<float> ubp, vbp;
    ub->getBreakpoints(ubp);
    vb->getBreakpoints(vbp);

    // The U pass: every grid row is a line in U at its V breakpoint, the
    // current surface line there giving the rates and the weights.
    // Entry (j, c) of between is control column c of the line through row j.
    std::vector<UT_Vector4> between(size_t(nv) * size_t(cols));
    std::vector<UT_Vector4> column(static_cast<size_t>(rows)), line(static_cast<size_t>(cols));
    UT_MatrixF ctrl;
    for (int j = 0; j < nv; j++) {
        for (int c = 0; c < cols; c++) {
            for (int r = 0; r < rows; r++)
                column[size_t(r)] = seControl(*this, unsigned(r), unsigned(c));
            line[size_t(c)] = seLineRate(*this, false, column, vbp[size_t(j)], 0);
        }
        GU_PositionArray positions;
        for (int i = 0; i < nu; i++) {
            UT_Vector4 p = grid(j, i);
            const float w = isRational() ? seLineRate(*this, true, line, ubp[size_t(i)], 0).w() : 1;
            positions.append(UT_Vector4(p.x() * w, p.y() * w, p.z() * w, w));
        }
        auto rateAt = [&](float u, int rate) { return seLineRate(*this, true, line, u, rate); };
        if (!GU_PrimNURBCurve::interpBreakpoints(positions, *ub, isWrappedU(), cols, rateAt,
                                                 ctrl))
            return -1;
        for (int c = 0; c < cols; c++)
            between[size_t(j) * size_t(cols) + size_t(c)] =
                UT_Vector4(ctrl(c, 0), ctrl(c, 1), ctrl(c, 2), line[size_t(c)].w());
    }

    // The V pass: every control column of that result is a line in V, the
    // surface's own control column giving the rates.
    std::vector<UT_Vector4> solved(size_t(cols) * size_t(rows));
    for (int c = 0; c < cols; c++) {
        for (int r = 0; r < rows; r++)
            column[size_t(r)] = seControl(*this, unsigned(r), unsigned(c));
        GU_PositionArray positions;
        for (int j = 0; j < nv; j++)
            positions.append(between[size_t(j) * size_t(cols) + size_t(c)]);
        auto rateAt = [&](float v, int rate) { return seLineRate(*this, false, column, v, rate); };
        if (!GU_PrimNURBCurve::interpBreakpoints(positions, *vb, isWrappedV(), rows, rateAt,
                                                 ctrl))
            return -1;
        for (int r = 0; r < rows; r++)
            solved[size_t(c) * size_t(rows) + size_t(r)] = UT_Vector4(ctrl(r, 0), ctrl(r, 1), ctrl(r, 2), 1);
    }

    // Every line solved: the control points change now, weights kept.
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            GEO_Point *pt = (*this)(unsigned(r), unsigned(c)).getPt();
            if (!pt)
                continue;
            UT_Vector4 &P = pt->getPos();
            const float w = isRational() && P.w() != 0 ? P.w() : 1.0f;
            const UT_Vector4 &S = solved[size_t(c) * size_t(rows) + size_t(r)];
            P.x() = S.x() / w;
            P.y() = S.y() / w;
            P.z() = S.z() / w;
            if (movedPoints)
                movedPoints->add(pt);
        }
    refreshCachedPoints(0, 0);
    return 0;
}

int
GU_PrimNURBMesh::translateBreakpointsEvenOrder(const std::vector<int> &uBreaks,
                                               const std::vector<int> &vBreaks,
                                               const UT_Vector3 &delta, GB_PointGroup *group)
{
    if (!seQualifies(*this))
        return translateBreakpointsSolve(uBreaks, vBreaks, delta, group);
    GU_RowMatrix grid;
    if (sampleBreakpoints(grid) < 0)
        return -1;
    const int nu = int(grid.cols()), nv = int(grid.rows());
    if (!sePairsValid(uBreaks, vBreaks, nu, nv))
        return -1;
    // A breakpoint named twice moves once: its surface point moves by
    // delta as asked, not by delta once per naming.
    const std::vector<char> selected =
        seSelected(uBreaks, vBreaks, nu, nv, isWrappedU(), isWrappedV());
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++)
            if (selected[size_t(j) * size_t(nu) + size_t(i)]) {
                UT_Vector4 &p = grid(j, i);
                p.x() += delta.x();
                p.y() += delta.y();
                p.z() += delta.z();
            }
    // A surface the refit refuses (too few spans, or too large for its
    // dense lines) still has its breakpoints moved, by the geometry
    // layer's direct solve, rather than the drag doing nothing.
    if (fitToBreakpoints(grid, group) < 0)
        return translateBreakpointsSolve(uBreaks, vBreaks, delta, group);
    return 0;
}

int
GU_PrimNURBMesh::transformBreakpointsEvenOrder(const std::vector<int> &uBreaks,
                                               const std::vector<int> &vBreaks,
                                               const UT_Matrix4 &xform, GB_PointGroup *group)
{
    GU_RowMatrix grid;
    if (!seQualifies(*this) || sampleBreakpoints(grid) < 0)
        return transformBreakpointsSolve(uBreaks, vBreaks, xform, group);
    const int nu = int(grid.cols()), nv = int(grid.rows());
    if (!sePairsValid(uBreaks, vBreaks, nu, nv))
        return -1;
    const std::vector<char> selected =
        seSelected(uBreaks, vBreaks, nu, nv, isWrappedU(), isWrappedV());
    // Every breakpoint transformed is the whole surface transformed: its
    // rates turn with it, which a refit holding the current rates would
    // not do.
    bool all = true;
    for (char s : selected)
        all = all && s;
    if (all) {
        GU_PrimNURBCurve::transformVertexPoints(*this, xform, group);
        refreshCachedPoints(0, 0);
        return 0;
    }
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++)
            if (selected[size_t(j) * size_t(nu) + size_t(i)]) {
                UT_Vector4 &p = grid(j, i);
                p.w() = 1;
                p *= xform;
            }
    if (fitToBreakpoints(grid, group) < 0)
        return transformBreakpointsSolve(uBreaks, vBreaks, xform, group);
    return 0;
}
