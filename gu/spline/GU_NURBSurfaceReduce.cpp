// Knot reduction of a NURB surface against a grid of data points: the
// surface approximates data at ascending parameters (a row of data per V
// parameter, a column per U parameter), and every data point carries a
// bound of how far the surface may have moved away from it. Knots of one
// direction are removed, cheapest first, for as long as the bound each
// removal adds stays within the tolerance at every data point it reaches.
//
// Each distinct knot keeps a record: its multiplicity and the distance by
// which a removal would move each control line (the record's bound is the
// largest). A removal charges each data point inside the support of the
// functions it changes the distance each control line's curve moves there
// (measured before and after the removal), blended across by the other
// direction's basis, and then recomputes only the records of the knots near
// the removed one. The line's bound times the one basis function the
// removal changes most (N_i · a · Br) would be cheaper, but when order +
// multiplicity - 1 is odd it falls short of how far the curve moves
// (tests/gu/knot_removal_bound_ref.py), and a fit would then keep data
// outside its tolerance.
#include "gu/spline/GU_NURBSurfaceFitting.h"

#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "gu/GU_Detail.h"
#include "gu/GU_NURBCurveFitting.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimNURBMesh.h"
#include "math/UT_MatrixF.h"
#include "math/UT_VectorF.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const float SR_SAME_KNOT = 1e-5f;

// One distinct knot: its multiplicity (0 once removed completely), its
// bound (GU_NURB_BREAK_KEEP for the ends and refused knots,
// GU_NURB_BREAK_GONE once removed) and one bound per control line.
struct SrRecord {
    int multiplicity = 1;
    float bound = 0;
};

// The reduction of one direction.
class SrReduction {
public:
    SrReduction(GEO_PrimNURBMesh &s, int alongU, const UT_VectorF &along,
                const UT_VectorF &across, UT_MatrixF &errors)
        : mySurface(s), myAlongU(alongU), myAlong(along), myAcross(across), myErrors(errors)
    {
    }

    int run(float tol, int minRemove, GB_PointGroup *group, UT_Interrupt *interrupt);

private:
    GB_NURBBasis *basis() const { return myAlongU ? mySurface.uNURB() : mySurface.vNURB(); }
    GB_NURBBasis *acrossBasis() const
    {
        return myAlongU ? mySurface.vNURB() : mySurface.uNURB();
    }
    int count() const { return int(myAlongU ? mySurface.getNumCols() : mySurface.getNumRows()); }
    int lines() const { return int(myAlongU ? mySurface.getNumRows() : mySurface.getNumCols()); }
    float &error(int acrossIndex, int alongIndex)
    {
        return myAlongU ? myErrors(myErrors.getRowLow() + acrossIndex,
                                   myErrors.getColLow() + alongIndex)
                        : myErrors(myErrors.getRowLow() + alongIndex,
                                   myErrors.getColLow() + acrossIndex);
    }
    // The knot index of the last knot of record q's run (refreshRuns keeps
    // them after every change of the multiplicities).
    int runEnd(int q) const { return myRunEnds[size_t(q)]; }
    void refreshRuns()
    {
        myRunEnds.resize(myRecords.size());
        int idx = -1;
        for (size_t j = 0; j < myRecords.size(); j++)
            myRunEnds[j] = idx += myRecords[j].multiplicity;
    }
    void computeBound(int q);
    bool start(const GU_Poll &intr);
    bool measure(int q, const std::vector<float> &along, int &first, int &last);

    GEO_PrimNURBMesh &mySurface;
    const int myAlongU;
    const UT_VectorF &myAlong;
    const UT_VectorF &myAcross;
    UT_MatrixF &myErrors;
    std::vector<SrRecord> myRecords;
    std::vector<int> myRunEnds;
    std::vector<float> myLineBounds;  // record q, line j at q * lines + j
    std::vector<int> myAcrossFirst;     // first function of the other basis per datum
    std::vector<float> myAcrossValues;  // its values there
    std::vector<float> myDeviation;     // line j, datum c at j * range + c - first
    GU_KnotRemovalDeviation myDeviationOf;
    GB_KnotRemovalScratch myRemovalScratch;  // every bound's estimate
};

// The distance by which removing record q's knot once moves each control
// line at the data it reaches (first .. last along). False when the knot
// cannot be removed.
bool
SrReduction::measure(int q, const std::vector<float> &along, int &first, int &last)
{
    const int L = lines();
    if (!myDeviationOf.start(*basis(), count(), runEnd(q), myRecords[size_t(q)].multiplicity,
                             along.data(), int(along.size())))
        return false;
    first = myDeviationOf.first();
    last = myDeviationOf.last();
    const int range = std::max(0, last - first + 1);
    myDeviation.assign(size_t(L) * size_t(range), 0.0f);
    if (range == 0)
        return true;
    for (int j = 0; j < L; j++)
        if (!myDeviationOf.line(
                [&](int i) -> UT_Vector4 {
                    return myAlongU ? mySurface.ctl(j, i) : mySurface.ctl(i, j);
                },
                &myDeviation[size_t(j) * size_t(range)]))
            return false;
    return true;
}

void
SrReduction::computeBound(int q)
{
    SrRecord &rec = myRecords[size_t(q)];
    const int L = lines(), r = runEnd(q);
    rec.bound = 0;
    for (int j = 0; j < L; j++) {
        // The mesh's own measure of how far one removal moves line j; a
        // knot it cannot measure is kept.
        float e = mySurface.computeRemovalError(myAlongU, j, r, rec.multiplicity,
                                                myRemovalScratch);
        if (!(e >= 0.0f) || !std::isfinite(e))
            e = GU_NURB_BREAK_KEEP;
        myLineBounds[size_t(q) * size_t(L) + size_t(j)] = e;
        if (e >= GU_NURB_BREAK_KEEP) {
            rec.bound = GU_NURB_BREAK_KEEP;
            return;
        }
        rec.bound = std::max(rec.bound, e);
    }
}

// Checks the request and sets up the records; false when there is nothing
// to do, the input does not fit the surface or the caller stops it.
bool
SrReduction::start(const GU_Poll &intr)
{
    const GB_NURBBasis *b = basis(), *ob = acrossBasis();
    if (!b || !ob || (myAlongU ? mySurface.isWrappedU() : mySurface.isWrappedV()))
        return false;
    const int k = b->getOrder(), n = count();
    if (b->getLength() != n + k || b->getLength() <= 2 * k)
        return false;
    const std::vector<float> &U = b->knots();
    myRecords.clear();
    myRecords.push_back(SrRecord{});
    float value = U[0];
    for (size_t i = 1; i < U.size(); i++) {
        if (std::fabs(U[i] - value) <= SR_SAME_KNOT) {
            myRecords.back().multiplicity++;
        } else {
            value = U[i];
            myRecords.push_back(SrRecord{});
        }
    }
    const int nr = int(myRecords.size());
    myLineBounds.assign(size_t(nr) * size_t(lines()), 0.0f);
    myRecords.front().bound = myRecords.back().bound = GU_NURB_BREAK_KEEP;
    refreshRuns();
    // Every knot measures every control line: on a dense grid this is
    // most of the set-up, so the caller may stop it between two knots.
    for (int q = 1; q < nr - 1; q++) {
        if (intr.opInterrupt())
            return false;
        computeBound(q);
    }
    return true;
}

int
SrReduction::run(float tol, int minRemove, GB_PointGroup *group, UT_Interrupt *interrupt)
{
    GU_Poll intr(interrupt);
    if (!start(intr))
        return 0;
    const GB_NURBBasis *ob = acrossBasis();
    const int na = myAlong.length(), nc = myAcross.length(), ka = ob->getOrder();
    std::vector<float> charged, along(static_cast<size_t>(na));
    for (int c = 0; c < na; c++)
        along[size_t(c)] = myAlong(myAlong.getLow() + c);
    // The other direction's basis does not change during this pass: its
    // functions at every data parameter are evaluated once.
    myAcrossFirst.assign(size_t(nc), 0);
    myAcrossValues.assign(size_t(nc) * size_t(ka), 0.0f);
    for (int l = 0, hint = 0; l < nc; l++) {
        float t = myAcross(myAcross.getLow() + l);
        int span = ob->findSpanHinted(t, hint);
        if (span < 0)
            return 0;
        hint = span;
        ob->evalBasis(t, span, 0, &myAcrossValues[size_t(l) * size_t(ka)]);
        myAcrossFirst[size_t(l)] = span - (ka - 1);
    }
    int first = 0, last = -1;
    int removed = 0;
    for (;;) {
        // Large grids remove many knots, each rewriting the whole grid: the
        // running operation may stop between two removals.
        if (intr.opInterrupt())
            break;
        int best = -1;
        for (int q = 0; q < int(myRecords.size()); q++)
            if (myRecords[size_t(q)].bound != GU_NURB_BREAK_GONE &&
                (best < 0 || myRecords[size_t(q)].bound <= myRecords[size_t(best)].bound))
                best = q;
        if (best < 0 || myRecords[size_t(best)].bound >= GU_NURB_BREAK_KEEP)
            break;
        const int k = basis()->getOrder(), r = runEnd(best), s = myRecords[size_t(best)].multiplicity;
        const int L = lines();
        // A knot whose removal moves no control line exactly (one inserted
        // into an unchanged surface) charges nothing; the measured values
        // would only be rounding. Its estimate is still the largest bound
        // the data it reaches already carry.
        if (myRecords[size_t(best)].bound == 0.0f) {
            if (!myDeviationOf.start(*basis(), count(), r, s, along.data(), int(along.size()))) {
                myRecords[size_t(best)].bound = GU_NURB_BREAK_KEEP;
                continue;
            }
            first = myDeviationOf.first();
            last = myDeviationOf.last();
            myDeviation.assign(size_t(L) * size_t(std::max(0, last - first + 1)), 0.0f);
        } else if (!measure(best, along, first, last)) {
            myRecords[size_t(best)].bound = GU_NURB_BREAK_KEEP;
            continue;
        }
        charged.assign(size_t(std::max(0, last - first + 1)) * size_t(nc), 0.0f);
        float estimate = 0;
        for (int c = first; c <= last; c++)
            for (int l = 0; l < nc; l++) {
                // The line deviations blended across by the other basis.
                float sum = 0;
                const float *m = &myAcrossValues[size_t(l) * size_t(ka)];
                for (int q = 0; q < ka; q++) {
                    int line = myAcrossFirst[size_t(l)] + q;
                    line = ((line % L) + L) % L;
                    sum += m[q] * myDeviation[size_t(line) * size_t(last - first + 1) +
                                              size_t(c - first)];
                }
                float e = error(l, c) + sum;
                charged[size_t(c - first) * size_t(nc) + size_t(l)] = e;
                estimate = std::max(estimate, e);
            }
        if (estimate > tol && removed >= minRemove) {
            myRecords[size_t(best)].bound = GU_NURB_BREAK_KEEP;
            continue;
        }
        int done = myAlongU ? mySurface.unrefineU(r, s, -1.0f, group)
                            : mySurface.unrefineV(r, s, -1.0f, group);
        if (done != 1) {
            myRecords[size_t(best)].bound = GU_NURB_BREAK_KEEP;
            continue;
        }
        for (int c = first; c <= last; c++)
            for (int l = 0; l < nc; l++)
                error(l, c) = charged[size_t(c - first) * size_t(nc) + size_t(l)];
        removed++;
        if (basis()->getLength() <= 2 * k)
            break;
        // The removed copy, then every record whose knots the change
        // reaches (its run within 2k of the removed knot).
        SrRecord &rec = myRecords[size_t(best)];
        if (--rec.multiplicity == 0)
            rec.bound = GU_NURB_BREAK_GONE;
        refreshRuns();
        for (int q = 1; q < int(myRecords.size()) - 1; q++) {
            SrRecord &other = myRecords[size_t(q)];
            if (other.multiplicity == 0 || (q != best && other.bound >= GU_NURB_BREAK_KEEP))
                continue;
            if (std::abs(runEnd(q) - r) <= 2 * k)
                computeBound(q);
        }
    }
    return removed;
}

bool srParamsUsable(const UT_VectorF &t, const GB_Basis *b)
{
    if (t.length() < 1)
        return false;
    const float lo = b ? b->getKnot(b->getOrder() - 1) : 0.0f;
    const float hi = b ? b->getKnot(b->getLength() - b->getOrder()) : 0.0f;
    for (int i = t.getLow(); i <= t.getHigh(); i++)
        if (!std::isfinite(t(i)) || (i > t.getLow() && t(i) < t(i - 1)) ||
            t(i) < lo - SR_SAME_KNOT || t(i) > hi + SR_SAME_KNOT)
            return false;
    return true;
}

// The request fits the surface: both bases, finite tolerance, parameters
// ascending inside the bases' domains and an error matrix of one entry per
// data point.
bool srRequestUsable(GEO_PrimNURBMesh &s, const UT_VectorF &u, const UT_VectorF &v,
                     const UT_MatrixF &errors, float tol)
{
    return s.uNURB() && s.vNURB() && std::isfinite(tol) && srParamsUsable(u, s.uNURB()) &&
           srParamsUsable(v, s.vNURB()) && errors.rows() == v.length() &&
           errors.columns() == u.length();
}

// The point group for a call: the caller's, or one of its own that end()
// empties of its points and destroys.
class SrFreedPoints {
public:
    SrFreedPoints(GEO_PrimNURBMesh &s, GB_PointGroup *given) : myGiven(given)
    {
        if (!given && s.getDetail()) {
            myDetail = s.getDetail();
            myOwn = myDetail->pointGroups().newWorkingGroup("_reduceKnots_", 1);
        }
    }
    ~SrFreedPoints()
    {
        if (myOwn) {
            myDetail->deletePoints(*myOwn, 0);
            myDetail->destroyPointGroup(myOwn);
        }
    }
    GB_PointGroup *group() const { return myGiven ? myGiven : myOwn; }

private:
    GB_PointGroup *myGiven;
    GEO_Detail *myDetail = nullptr;
    GB_PointGroup *myOwn = nullptr;
};

void srLastIndices(const GEO_PrimNURBMesh &s, int *lastColumn, int *lastRow)
{
    if (lastColumn)
        *lastColumn = s.getNumRows() ? int(s.getNumCols()) - 1 : -1;
    if (lastRow)
        *lastRow = s.getNumCols() ? int(s.getNumRows()) - 1 : -1;
}

} // namespace

int
GUreduceSurfaceKnots(GEO_PrimNURBMesh &surface, const UT_VectorF &uParams,
                     const UT_VectorF &vParams, UT_MatrixF &errors, float tol, int minRemoveU,
                     int minRemoveV, GB_PointGroup *pointGroup, UT_Interrupt *interrupt)
{
    if (!srRequestUsable(surface, uParams, vParams, errors, tol))
        return -1;
    SrFreedPoints freed(surface, pointGroup);
    int removed = SrReduction(surface, 1, uParams, vParams, errors)
                      .run(tol, minRemoveU, freed.group(), interrupt);
    removed += SrReduction(surface, 0, vParams, uParams, errors)
                   .run(tol, minRemoveV, freed.group(), interrupt);
    return removed;
}

int
GUreduceSurfaceKnotsOnce(GEO_PrimNURBMesh &surface, int direction, int maxRows, int maxCols,
                         const UT_VectorF &uParams, const UT_VectorF &vParams,
                         UT_MatrixF &errors, float tol, GB_PointGroup *pointGroup,
                         int *lastColumn, int *lastRow, UT_Interrupt *interrupt)
{
    int removed = 0;
    if (direction == GU_SURFACE_DIR_U && int(surface.getNumCols()) > maxCols)
        removed = GUreduceSurfaceKnots(surface, uParams, vParams, errors, tol, 1, 0, pointGroup,
                                       interrupt);
    else if (direction == GU_SURFACE_DIR_V && int(surface.getNumRows()) > maxRows)
        removed = GUreduceSurfaceKnots(surface, uParams, vParams, errors, tol, 0, 1, pointGroup,
                                       interrupt);
    srLastIndices(surface, lastColumn, lastRow);
    return removed;
}

int
GUreduceSurfaceKnotsTo(GEO_PrimNURBMesh &surface, int direction, int maxRows, int maxCols,
                       const UT_VectorF &uParams, const UT_VectorF &vParams, UT_MatrixF &errors,
                       float tol, GB_PointGroup *pointGroup, int *lastColumn, int *lastRow,
                       int *breakpointCount, UT_Interrupt *interrupt)
{
    const int alongU = direction == GU_SURFACE_DIR_U;
    const UT_VectorF &along = alongU ? uParams : vParams, &across = alongU ? vParams : uParams;
    if (!srRequestUsable(surface, uParams, vParams, errors, tol))
        return -1;
    SrFreedPoints freed(surface, pointGroup);
    const int target = alongU ? maxCols : maxRows;
    auto raisedLast = [&]() {
        const GB_NURBBasis *b = alongU ? surface.uNURB() : surface.vNURB();
        int last = int(alongU ? surface.getNumCols() : surface.getNumRows()) - 1;
        return last + (b ? b->getNumBreakpoints() : 0) - 1;
    };
    int removed = 0;
    for (int c = raisedLast(); c > target;) {
        int once = SrReduction(surface, alongU, along, across, errors)
                       .run(tol, (c - target + 1) / 2, freed.group(), interrupt);
        int next = raisedLast();
        removed += once;
        if (once <= 0 || next == c)
            break;
        c = next;
    }
    srLastIndices(surface, lastColumn, lastRow);
    if (breakpointCount) {
        const GB_NURBBasis *b = alongU ? surface.uNURB() : surface.vNURB();
        *breakpointCount = b ? b->getNumBreakpoints() : 0;
    }
    return removed;
}

int
GUremoveSurfaceKnot(GEO_PrimNURBMesh &surface, int direction, int r, int s, float tol,
                    GB_PointGroup *pointGroup, int unsharePoints, UT_Interrupt *interrupt)
{
    auto *gdp = dynamic_cast<GU_Detail *>(surface.getDetail());
    const int alongU = direction == GU_SURFACE_DIR_U;
    GB_PointGroup *own = nullptr;
    if (unsharePoints && gdp) {
        // The interior control points become this surface's own, so that
        // the points the removal moves drag no other primitive along.
        own = gdp->pointGroups().newWorkingGroup("_removeKnot_", 1);
        if (own) {
            for (int row = 1; row + 1 < int(surface.getNumRows()); row++)
                for (int col = 1; col + 1 < int(surface.getNumCols()); col++)
                    if (GEO_Point *pt = surface(unsigned(row), unsigned(col)).getPt())
                        own->add(pt);
            gdp->uniquePoints(own, 0, interrupt);
        }
    }
    int result = alongU ? surface.unrefineU(r, s, tol, pointGroup)
                        : surface.unrefineV(r, s, tol, pointGroup);
    if (own)
        gdp->destroyPointGroup(own);
    return result;
}

int
GU_PrimNURBMesh::reduceKnots(const UT_VectorF &uParams, const UT_VectorF &vParams,
                             UT_MatrixF &errors, float tolerance, int minRemoveU, int minRemoveV,
                             GB_PointGroup *pointGroup, UT_Interrupt *interrupt)
{
    return GUreduceSurfaceKnots(*this, uParams, vParams, errors, tolerance, minRemoveU,
                                minRemoveV, pointGroup, interrupt);
}

int
GU_PrimNURBMesh::reduceKnotsOnce(int direction, int maxRows, int maxCols,
                                 const UT_VectorF &uParams, const UT_VectorF &vParams,
                                 UT_MatrixF &errors, float tolerance, GB_PointGroup *pointGroup,
                                 int *lastColumn, int *lastRow, UT_Interrupt *interrupt)
{
    return GUreduceSurfaceKnotsOnce(*this, direction, maxRows, maxCols, uParams, vParams, errors,
                                    tolerance, pointGroup, lastColumn, lastRow, interrupt);
}

int
GU_PrimNURBMesh::reduceKnotsTo(int direction, int maxRows, int maxCols,
                               const UT_VectorF &uParams, const UT_VectorF &vParams,
                               UT_MatrixF &errors, float tolerance, GB_PointGroup *pointGroup,
                               int *lastColumn, int *lastRow, int *breakpointCount,
                               UT_Interrupt *interrupt)
{
    return GUreduceSurfaceKnotsTo(*this, direction, maxRows, maxCols, uParams, vParams, errors,
                                  tolerance, pointGroup, lastColumn, lastRow, breakpointCount,
                                  interrupt);
}

int
GU_PrimNURBMesh::removeKnotUnshared(int direction, int r, int s, float tolerance,
                                    GB_PointGroup *pointGroup, int unsharePoints,
                                    UT_Interrupt *interrupt)
{
    return GUremoveSurfaceKnot(*this, direction, r, s, tolerance, pointGroup, unsharePoints,
                               interrupt);
}
