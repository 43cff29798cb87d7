// Least-squares approximation of a grid of points by a NURB surface with few
// control vertices: from the bilinear surface through the data, every knot
// the error bounds allow is removed, the knot vectors are raised by one
// order, and the control points are fitted again by least squares, until
// the requested orders are reached.
//
// The fit is a tensor product of sparse least-squares solves: every data
// row along U, then every column of those results along V, each by
// conjugate gradients on the normal equations preconditioned by the
// squared column norms, the design matrix reached through the curve
// fitting's solver state for the time of each solve only. The error of
// every data point is then measured on the surface. A state whose errors
// are all within the tolerance is remembered, and the result falls back to
// it when a later fit ends outside the tolerance, so that a reported
// success always means every data point lies within the tolerance.
#include "gu/spline/GU_NURBSurfaceFitting.h"

#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "gu/spline/GU_CurveSolverState.h"
#include "gu/GU_NURBCurveFitting.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimNURBMesh.h"
#include "math/UT_MatrixF.h"
#include "math/UT_SparseMatrix.h"
#include "math/UT_VectorF.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The solves run to a relative error of 1e-5 (1e-3 leaves control points
// visibly off the least-squares answer) within the solver's own bounded
// iteration limit; one that ends above SF_SOLVE_ACCEPT did not converge.
const float SF_SOLVE_TOL = 1e-5f;
const float SF_SOLVE_ACCEPT = 1e-1f;

// A sparse design matrix of one direction and its squared column norms.
struct SfDesign {
    UT_SparseMatrix A;
    UT_VectorF norms{0, 0};
    int dataRows = 0;
    int controls = 0;
};

// One row per datum with the order non-zero basis values; with smoothing,
// one row per pair of neighbouring control points (+w, -w): the rows of the
// curve fit, for the parameters of one direction.
bool sfBuildDesign(const GB_NURBBasis &b, const UT_VectorF &t, float smoothing, SfDesign &d)
{
    const int k = b.getOrder(), n = t.length(), N = b.getLength() - k;
    if (N < 1 || t.getLow() != 0)
        return false;
    const int rows = n + (smoothing != 0 ? N - 1 : 0);
    const int entries = n * k + (smoothing != 0 ? 2 * (N - 1) : 0);
    d.dataRows = n;
    d.controls = N;
    d.A.init(rows, N, entries);
    // Every entry fits the matrix as sized: one refused is a parameter the
    // basis does not reach, and the system is not solved.
    if (!GUfitSparseRows(t, b, n, N - 1, smoothing, d.A) || d.A.getEntryCount() != entries)
        return false;
    d.norms.init(0, N - 1);
    d.A.allColNorm2(d.norms);
    return true;
}

// Least squares of rhs (d.dataRows values, zero on the smoothing rows)
// against d; x receives d.controls values.
bool sfSolve(const SfDesign &d, const float *rhs, int stride, UT_VectorF &b, UT_VectorF &x)
{
    b.zero();
    for (int i = 0; i < d.dataRows; i++)
        b(i) = rhs[size_t(i) * size_t(stride)];
    x.zero();
    int breakdown = 0;
    float err;
    {
        GU_CurveSolveScope scope(&d.A, nullptr, &d.norms);
        err = UTsolveLeastSquaresCG(multiplyDesign, scaleByColumnNorms, d.A.getRows(), d.controls,
                                    x, b, SF_SOLVE_TOL, 2, -1, &breakdown);
    }
    if (breakdown || !(err <= SF_SOLVE_ACCEPT))
        return false;
    for (int j = 0; j < d.controls; j++)
        if (!std::isfinite(x(j)))
            return false;
    return true;
}

// Sizes the hull to rows x cols; the points of vertices that go join freed
// (when given), new vertices get new points.
void sfResize(GEO_PrimNURBMesh &s, int rows, int cols, GB_PointGroup *freed)
{
    GEO_Detail *gdp = s.getDetail();
    const int R = int(s.getNumRows()), C = int(s.getNumCols());
    for (int r = 0; r < R; r++)
        for (int c = 0; c < C; c++)
            if (r >= rows || c >= cols)
                if (GEO_Point *pt = s(unsigned(r), unsigned(c)).getPt())
                    if (freed)
                        freed->add(pt);
    s.setSize(rows, cols);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            if (!s(unsigned(r), unsigned(c)).getPt())
                s(unsigned(r), unsigned(c)).setPt(gdp->appendPoint());
}

// The grid, its parameters and the running state of one approximation.
class SfApproximation {
public:
    SfApproximation(GEO_PrimNURBMesh &s, const GEO_PointGrid &grid, UT_Interrupt *interrupt)
        : mySurface(s), myGrid(grid), myInterrupt(interrupt), myRows(int(grid.rows())),
          myCols(int(grid.columns()))
    {
    }

    int run(int uOrder, int vOrder, int wrapU, int wrapV, int surfaceType, float tol,
            float smoothing, int uRaise, int vRaise);

private:
    bool start(int surfaceType);
    int fit(float smoothing);
    float worstError() const;
    void remember();
    void restore();
    void resize(int rows, int cols);

    GEO_PrimNURBMesh &mySurface;
    const GEO_PointGrid &myGrid;
    GU_Poll myInterrupt;
    const int myRows, myCols;
    UT_VectorF myU{0, 0}, myV{0, 0};
    UT_MatrixF myErrors;
    GB_PointGroup *myFreed = nullptr;

    // The last state whose errors were all within the tolerance.
    std::unique_ptr<GB_NURBBasis> myGoodU, myGoodV;
    std::vector<UT_Vector4> myGoodPoints;
    int myGoodRows = 0, myGoodCols = 0;
};

bool
SfApproximation::start(int surfaceType)
{
    GEOgridParameters(myGrid, 0, 0, 1, 1, myU, myV);
    auto polyline = [](const UT_VectorF &t, int n) -> std::unique_ptr<GB_NURBBasis> {
        std::vector<float> K(size_t(n) + 2);
        K[0] = K[1] = 0;
        for (int i = 1; i + 1 < n; i++)
            K[size_t(i) + 1] = t(t.getLow() + i);
        K[size_t(n)] = K[size_t(n) + 1] = 1;
        auto b = std::make_unique<GB_NURBBasis>(K.data(), n + 2, 2, short(1));
        return b->checkValid(n, n + 2, 0) ? std::move(b) : nullptr;
    };
    std::unique_ptr<GB_NURBBasis> bu = polyline(myU, myCols), bv = polyline(myV, myRows);
    if (!bu || !bv)
        return false;
    // The bilinear surface through the data.
    GEO_Detail *gdp = mySurface.getDetail();
    mySurface.setSize(myRows, myCols);
    mySurface.GEO_Hull::openU();
    mySurface.GEO_Hull::openV();
    mySurface.setConnectivity(surfaceType);
    mySurface.setUBasis(bu.release());
    mySurface.setVBasis(bv.release());
    for (int r = 0; r < myRows; r++)
        for (int c = 0; c < myCols; c++) {
            GEO_Point *pt = gdp->appendPoint();
            pt->setPos(myGrid(unsigned(r), unsigned(c))->getPos());
            mySurface(unsigned(r), unsigned(c)).setPt(pt);
        }
    mySurface.setRational(0);
    myErrors.init(0, myRows - 1, 0, myCols - 1);
    myErrors.zero();
    return true;
}

void
SfApproximation::resize(int rows, int cols)
{
    sfResize(mySurface, rows, cols, myFreed);
}

int
SfApproximation::fit(float smoothing)
{
    return GUfitSurface(mySurface, myGrid, myU, myV, smoothing, myErrors, myFreed,
                        myInterrupt.get());
}

float
SfApproximation::worstError() const
{
    float worst = 0;
    for (int i = 0; i < myRows; i++)
        for (int j = 0; j < myCols; j++)
            worst = std::max(worst, myErrors(i, j));
    return worst;
}

void
SfApproximation::remember()
{
    myGoodU = std::make_unique<GB_NURBBasis>(*mySurface.uNURB());
    myGoodV = std::make_unique<GB_NURBBasis>(*mySurface.vNURB());
    myGoodRows = int(mySurface.getNumRows());
    myGoodCols = int(mySurface.getNumCols());
    myGoodPoints.resize(size_t(myGoodRows) * size_t(myGoodCols));
    for (int r = 0; r < myGoodRows; r++)
        for (int c = 0; c < myGoodCols; c++)
            myGoodPoints[size_t(r) * size_t(myGoodCols) + size_t(c)] =
                mySurface(unsigned(r), unsigned(c)).getPos();
}

void
SfApproximation::restore()
{
    resize(myGoodRows, myGoodCols);
    mySurface.setUBasis(new GB_NURBBasis(*myGoodU));
    mySurface.setVBasis(new GB_NURBBasis(*myGoodV));
    for (int r = 0; r < myGoodRows; r++)
        for (int c = 0; c < myGoodCols; c++)
            mySurface(unsigned(r), unsigned(c)).getPt()->setPos(
                myGoodPoints[size_t(r) * size_t(myGoodCols) + size_t(c)]);
}

// One more copy of the first and the last knot, one order more.
void raiseKnotsAtEnds(GB_NURBBasis &b)
{
    std::vector<float> &U = b.knots();
    U.insert(U.begin(), U.front());
    U.push_back(U.back());
    b.setOrder(b.getOrder() + 1);
}

// One more copy of every distinct knot, one order more.
void raiseKnotsEverywhere(GB_NURBBasis &b)
{
    GUrepeatEveryKnot(b.knots());
    b.setOrder(b.getOrder() + 1);
}

int
SfApproximation::run(int uOrder, int vOrder, int wrapU, int wrapV, int surfaceType, float tol,
                     float smoothing, int uRaise, int vRaise)
{
    const int kU = std::min(uOrder, myCols), kV = std::min(vOrder, myRows);
    const int K = std::max(kU, kV);
    if (kU < 2 || kV < 2 || !start(surfaceType))
        return GU_SURFACE_FIT_FAILED;
    GEO_Detail *gdp = mySurface.getDetail();
    myFreed = gdp->pointGroups().newWorkingGroup("_approxGlobal_", 1);
    if (!myFreed)
        return GU_SURFACE_FIT_FAILED;
    remember();

    int result = GU_SURFACE_FIT_DONE;
    if (!myInterrupt.opStart("Approximating NURB Surface")) {
        result = GU_SURFACE_FIT_INTERRUPTED;
    } else {
        int lastCol = myCols - 1, lastRow = myRows - 1, breakpoints = 0;
        int colsBefore = 0, rowsBefore = 0;
        for (int o = 2; o <= K; ) {
            if (myInterrupt.opInterrupt()) {
                result = GU_SURFACE_FIT_INTERRUPTED;
                break;
            }
            colsBefore = int(mySurface.getNumCols());
            rowsBefore = int(mySurface.getNumRows());
            GUreduceSurfaceKnots(mySurface, myU, myV, myErrors, tol, 0, 0, myFreed,
                                 myInterrupt.get());
            if (worstError() <= tol)
                remember();
            if (o == K)
                break;
            // The control counts stay at or below the data counts after
            // the raising below.
            for (int alongU : {1, 0}) {
                if (o >= (alongU ? kU : kV))
                    continue;
                const int dir = alongU ? GU_SURFACE_DIR_U : GU_SURFACE_DIR_V;
                if (alongU ? uRaise : vRaise)
                    GUreduceSurfaceKnotsOnce(mySurface, dir, myRows - 1, myCols - 1, myU, myV,
                                             myErrors, tol, myFreed, &lastCol, &lastRow,
                                             myInterrupt.get());
                else
                    GUreduceSurfaceKnotsTo(mySurface, dir, myRows - 1, myCols - 1, myU, myV,
                                           myErrors, tol, myFreed, &lastCol, &lastRow,
                                           &breakpoints, myInterrupt.get());
            }
            // Raise the knot vectors and fit with them; a fit that fails
            // keeps the bases the surface had.
            GB_NURBBasis savedU(*mySurface.uNURB()), savedV(*mySurface.vNURB());
            if (o < kU) {
                if (uRaise)
                    raiseKnotsAtEnds(*mySurface.uNURB());
                else
                    raiseKnotsEverywhere(*mySurface.uNURB());
            }
            if (o < kV) {
                if (vRaise)
                    raiseKnotsAtEnds(*mySurface.vNURB());
                else
                    raiseKnotsEverywhere(*mySurface.vNURB());
            }
            o++;
            result = fit(smoothing);
            if (result != GU_SURFACE_FIT_DONE) {
                mySurface.setUBasis(new GB_NURBBasis(savedU));
                mySurface.setVBasis(new GB_NURBBasis(savedV));
                break;
            }
            if (worstError() <= tol)
                remember();
        }
        // A last reduction that removed knots gets one more fit.
        if (result == GU_SURFACE_FIT_DONE &&
            (int(mySurface.getNumCols()) != colsBefore ||
             int(mySurface.getNumRows()) != rowsBefore) &&
            K >= 2) {
            result = fit(smoothing);
            if (result == GU_SURFACE_FIT_DONE && worstError() <= tol)
                remember();
        }
        // A result outside the tolerance goes back to the last state
        // within it.
        if (result == GU_SURFACE_FIT_DONE && !(worstError() <= tol))
            restore();
    }
    myInterrupt.opEnd();

    // The surface the last completed step left, finished or interrupted,
    // is raised past the order the grid allows (an interrupted one stays at
    // the order its passes reached below that) and closed as asked. A
    // finished one that went back to an earlier state within the tolerance
    // is raised to the asked orders.
    if (result != GU_SURFACE_FIT_FAILED) {
        const bool done = result == GU_SURFACE_FIT_DONE;
        if (done ? uOrder > mySurface.getUOrder() : uOrder > kU)
            GUraiseSurfaceOrder(mySurface, 1, uOrder);
        if (done ? vOrder > mySurface.getVOrder() : vOrder > kV)
            GUraiseSurfaceOrder(mySurface, 0, vOrder);
        // The fit is open; a wrapped result is closed afterwards.
        if (wrapU)
            mySurface.wrapU(0, 0);
        if (wrapV)
            mySurface.wrapV(0, 0);
    }
    gdp->deletePoints(*myFreed, 1);
    gdp->destroyPointGroup(myFreed);
    return result;
}

} // namespace

int
GUfitSurface(GEO_PrimNURBMesh &surface, const GEO_PointGrid &grid, const UT_VectorF &uParams,
             const UT_VectorF &vParams, float smoothing, UT_MatrixF &errors,
             GB_PointGroup *freedPoints, UT_Interrupt *interrupt)
{
    if (!std::isfinite(smoothing) || !GUsurfaceGridUsable(grid) || !surface.getDetail() ||
        surface.isWrappedU() || surface.isWrappedV())
        return GU_SURFACE_FIT_FAILED;
    const int rows = int(grid.rows()), cols = int(grid.columns());
    if (uParams.length() != cols || vParams.length() != rows)
        return GU_SURFACE_FIT_FAILED;
    GU_Poll intr(interrupt);
    const GB_NURBBasis *bu = surface.uNURB(), *bv = surface.vNURB();
    SfDesign du, dv;
    if (!bu || !bv || !sfBuildDesign(*bu, uParams, smoothing, du) ||
        !sfBuildDesign(*bv, vParams, smoothing, dv))
        return GU_SURFACE_FIT_FAILED;
    const int Nu = du.controls, Nv = dv.controls;
    if (double(Nu) * double(rows) * 3 > double(GU_SURFACE_FIT_MAX_VALUES) ||
        double(Nu) * double(Nv) * 3 > double(GU_SURFACE_FIT_MAX_VALUES))
        return GU_SURFACE_FIT_FAILED;
    // Along U: data row i, coordinate q into mid[(i * Nu + j) * 3 + q].
    std::vector<float> data(size_t(rows) * size_t(cols) * 3);
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++)
            for (int q = 0; q < 3; q++)
                data[(size_t(i) * size_t(cols) + size_t(j)) * 3 + size_t(q)] =
                    grid(unsigned(i), unsigned(j))->getPos()[q];
    std::vector<float> mid(size_t(rows) * size_t(Nu) * 3), ctrl(size_t(Nv) * size_t(Nu) * 3);
    UT_VectorF b(0, du.A.getRows() - 1), x(0, Nu - 1);
    for (int i = 0; i < rows; i++) {
        if (intr.opInterrupt())
            return GU_SURFACE_FIT_INTERRUPTED;
        for (int q = 0; q < 3; q++) {
            if (!sfSolve(du, &data[size_t(i) * size_t(cols) * 3 + size_t(q)], 3, b, x))
                return GU_SURFACE_FIT_FAILED;
            for (int j = 0; j < Nu; j++)
                mid[(size_t(i) * size_t(Nu) + size_t(j)) * 3 + size_t(q)] = x(j);
        }
    }
    b.init(0, dv.A.getRows() - 1);
    x.init(0, Nv - 1);
    for (int j = 0; j < Nu; j++) {
        if (intr.opInterrupt())
            return GU_SURFACE_FIT_INTERRUPTED;
        for (int q = 0; q < 3; q++) {
            if (!sfSolve(dv, &mid[size_t(j) * 3 + size_t(q)], Nu * 3, b, x))
                return GU_SURFACE_FIT_FAILED;
            for (int r = 0; r < Nv; r++)
                ctrl[(size_t(r) * size_t(Nu) + size_t(j)) * 3 + size_t(q)] = x(r);
        }
    }
    // Only a solved system changes the surface.
    sfResize(surface, Nv, Nu, freedPoints);
    for (int r = 0; r < Nv; r++)
        for (int c = 0; c < Nu; c++) {
            UT_Vector4 &P = surface(unsigned(r), unsigned(c)).getPt()->getPos();
            const float *v = &ctrl[(size_t(r) * size_t(Nu) + size_t(c)) * 3];
            P.x() = v[0];
            P.y() = v[1];
            P.z() = v[2];
        }
    // Every data point's distance from the surface at its parameters.
    errors.init(0, rows - 1, 0, cols - 1);
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++) {
            UT_Vector4 at;
            surface.evaluateSpline(uParams(uParams.getLow() + j), vParams(vParams.getLow() + i), at, 0, 0);
            const UT_Vector4 &P = grid(unsigned(i), unsigned(j))->getPos();
            const float dx = at.x() - P.x(), dy = at.y() - P.y(), dz = at.z() - P.z();
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            errors(i, j) = std::isfinite(d) ? d : 1e30f;
        }
    return GU_SURFACE_FIT_DONE;
}

int
GUapproximateSurface(GEO_PrimNURBMesh &surface, const GEO_PointGrid &grid, int uOrder,
                     int vOrder, int wrapU, int wrapV, int surfaceType, float tolerance,
                     float smoothing, int uRaise, int vRaise, UT_Interrupt *interrupt)
{
    if (!surface.getDetail() || uOrder < 2 || uOrder > GB_Basis::theMaxOrder || vOrder < 2 ||
        vOrder > GB_Basis::theMaxOrder || !std::isfinite(tolerance) || tolerance < 0 ||
        !std::isfinite(smoothing) || !GUsurfaceGridUsable(grid))
        return GU_SURFACE_FIT_FAILED;
    // The fit keeps a few floats per data point and per control point.
    if (double(grid.rows()) * double(grid.columns()) * 12 > double(GU_SURFACE_FIT_MAX_VALUES))
        return GU_SURFACE_FIT_FAILED;
    return SfApproximation(surface, grid, interrupt)
        .run(uOrder, vOrder, wrapU, wrapV, surfaceType, tolerance, smoothing, uRaise, vRaise);
}

int
GU_PrimNURBMesh::approximate(const GEO_PointGrid &grid, int uOrder, int vOrder, int wrapU,
                             int wrapV, int surfaceType, float tolerance, float smoothing,
                             int uRaiseMode, int vRaiseMode, UT_Interrupt *interrupt)
{
    return GUapproximateSurface(*this, grid, uOrder, vOrder, wrapU, wrapV, surfaceType,
                                tolerance, smoothing, uRaiseMode, vRaiseMode, interrupt);
}
