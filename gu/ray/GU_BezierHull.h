// Bezier spans and patches as the spline searches of the ray tree see them:
// GU_CurveHull holds one Bezier span of a curve, GU_PatchHull one Bezier
// patch of a surface with a quadtree of quarter patches grown on demand,
// GU_PointMatrix (gu/GU_RowMatrix.h) the rows of homogeneous control
// points, and GU_SpanExtractor cuts spline bases into Bezier spans by knot
// insertion.
//
// Control points are homogeneous: a rational piece stores (x·w, y·w, z·w,
// w). Local parameters run over [0, 1]; a span covers the curve parameters
// uStart .. uStart + uLength.
#pragma once

#include "gu/GU_RowMatrix.h"
#include "gu/ray/GU_RayLeaf.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

#include <memory>
#include <vector>

class GB_Basis;
class GEO_Primitive;
class GU_IsectCurve;
class GU_PatchHull;
class UT_MatrixF;
class UT_VectorF;
class GU_RayInfo;
struct GU_CurvePencil;
struct GU_RayHit;
struct GU_RayMinInfo;

// Work limits of the hull searches: how deep a patch's quadtree may grow
// below its root, and the largest degree a span or patch may have.
enum GU_BezierHullLimits : int {
    GU_HULL_MAX_LEVEL = 4,
    GU_HULL_MAX_DEGREE = 32,
    // The implicit form's degree limit in each direction.
    GU_HULL_MAX_IMPLICIT_DEGREE = 10,
};
static_assert(GU_HULL_MAX_LEVEL == 4, "the patch searches start at level 4");

// C(d, k) for d, k = 0..GU_HULL_MAX_IMPLICIT_DEGREE from a constant table (0
// for k > d or outside the table): the Bernstein weights of the implicit
// form and of the curves set against it.
float GUhullBinomial(int d, int k);

// One Bezier span of a curve with its box.
class GU_CurveHull {
public:
    void setSize(int count, float uStart, float uLength, int rational);
    // The box of the points divided by their weights, grown on every side
    // by 0.001 of its extent plus 0.001. A polynomial span's points are
    // taken as they stand, as its evaluation takes them, so that the box
    // encloses the curve whatever weights the points store.
    void computeBounds();
    // The two halves at the middle, their boxes grown by margin.
    void split(GU_CurveHull &left, GU_CurveHull &right, float margin) const;
    // Replaces the points by those of the local interval [a, b] (which may
    // reach outside [0, 1]); the interval and box are left as they were.
    void clip(float a, float b);
    // Position and first and second rates of change in the local parameter.
    void evaluate(float t, UT_Vector3 &p, UT_Vector3 &d1, UT_Vector3 &d2) const;
    void evaluateTangent(float t, UT_Vector3 &p, UT_Vector3 &d1) const;
    void evaluatePoint(float t, UT_Vector3 &p) const;
    int degree() const { return int(cvs.size()) - 1; }

    // Closest approaches of a ray (unit dir) within the record's tolerance,
    // offered to the record; the number it accepted.
    int sendRay(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info, int depth);
    // Places where this span and other pass within the tolerance; hits
    // carry this span's parameter as t and other's as u.
    int intersectCurve(GU_CurveHull &other, GU_RayInfo &info, int depth);
    // Crossings of this span with a patch: t is this span's parameter, u, v
    // the patch's. The hits are offered as hits on surface (may be null),
    // whose trims then apply at u, v.
    int intersectPatch(GU_PatchHull &patch, GU_RayInfo &info, int depth,
                       const GEO_Primitive *surface = nullptr);
    // The same crossings from the patch's implicit form: the real roots of
    // the matrix polynomial along this span, isolated by nearest-eigenvalue
    // searches. Falls back to the subdivision above (depth 4) when the
    // patch has no implicit form, the span's degree is above 10 or a
    // search fails. The hull is left extended over [-1, 2] unless it fell
    // back. Hits are offered on surface (may be null) as above.
    int intersectPatchImplicit(GU_PatchHull &patch, GU_RayInfo &info,
                               const GEO_Primitive *surface = nullptr);
    // The real roots in [lo, hi] (in λ = σ / (1 - σ)) of the matrix
    // polynomial that pencil holds for this span against patch, appended to
    // list as (σ, u, v) with the patch's local (u, v) when the eigenvector
    // gives them (else -1) and the distance unset; in nearest (0) and
    // farthest (1) mode the half that cannot hold a better root is not
    // searched. The number appended, or -1 when a search failed.
    int pencilRoots(GU_PatchHull &patch, GU_CurvePencil &pencil, float lo, float hi,
                    std::vector<GU_RayHit> &list, int mode, float tau, float margin,
                    int depth = 0);
    // Lower the record's best distance with the point of this span nearest
    // p, or the nearest pair with other; 1 when improved.
    int nearestPoint(const UT_Vector3 &p, GU_RayMinInfo &m, int depth);
    int nearestPair(GU_CurveHull &other, GU_RayMinInfo &m, int depth, int boxTested = 0);

    std::vector<UT_Vector4> cvs;
    float uStart = 0, uLength = 1;
    int rational = 0;
    GU_RayBox box;
};

// What the ray solve of one span hands its root finder: the span, the ray
// origin and the ray's unit direction.
struct GU_RayCurveContext {
    const GU_CurveHull *hull;
    UT_Vector3 org, dir;
};
// At span parameter t: f, the rate of change of half the squared distance
// between the span's point and the ray line, and df, its rate of change
// (context: a GU_RayCurveContext).
void GUrayCurveResidual(float t, float *f, float *df, void *context);
// What the leaf solve of a span against a patch hands the bounded Newton
// solver: the span (variable 1, its local parameter) and the patch
// (variables 2 and 3, its local s and t).
struct GU_CurvePatchContext {
    const GU_CurveHull *curve;
    const GU_PatchHull *patch;
};
// F = (Ss·d, St·d, C'·d) with d = S(s, t) - C(x1), and its Jacobian J in
// (x1, s, t): zero where d is perpendicular to the span's tangent and both
// patch tangents (context: a GU_CurvePatchContext). Returns 1.
int GUcurvePatchResidual(UT_VectorF &x, UT_VectorF &F, UT_MatrixF &J, void *context);
// The ray distance of the foot of P on the ray (O, unit D): (P - O) . D.
void GUrayDistance(const UT_Vector3 &P, const UT_Vector3 &O, const UT_Vector3 &D, float *s);

// One Bezier patch: rows run along u (a row's columns are the u control
// points), successive rows step along v. Children are the quarters, made
// on demand: 0 low u high v, 1 low u low v, 2 high u high v, 3 high u low v.
class GU_PatchHull {
public:
    GU_PatchHull();
    ~GU_PatchHull();
    GU_PatchHull(const GU_PatchHull &) = delete;
    GU_PatchHull &operator=(const GU_PatchHull &) = delete;

    void setPatch(int cols, int rows, float uStart, float uLength, float vStart, float vLength,
                  int rational);
    UT_Vector4 &point(int r, int c) { return points(r, c); }
    void computeBounds();
    // Fills four constructed nodes with the quarters of this patch.
    void split(GU_PatchHull &lowUHighV, GU_PatchHull &lowULowV, GU_PatchHull &highULowV,
               GU_PatchHull &highUHighV) const;
    bool hasChildren() const { return children[0] != nullptr; }
    // Splits into four new children (released points when asked). False
    // when the node may not grow (no points, or the tree's budget spent).
    bool makeChildren(bool release);

    void evaluate(float s, float t, UT_Vector3 &p) const;
    void evaluatePartials(float s, float t, UT_Vector3 &S, UT_Vector3 &Ss, UT_Vector3 &St,
                          UT_Vector3 &Sst, UT_Vector3 &Sss, UT_Vector3 &Stt) const;
    void evaluateHomogeneous(float s, float t, UT_Vector4 &P, UT_Vector4 &Ps,
                             UT_Vector4 &Pt) const;
    void isoCurveU(GU_CurveHull &curve, float s) const;
    void isoCurveV(GU_CurveHull &curve, float t) const;
    // Replaces the points by those of the sub-patch over local [a, b] in u
    // (clipU) or in v (clipV); nothing unless a < b - 1e-5. The interval
    // and the box are left as they were.
    void clipU(float a, float b);
    void clipV(float a, float b);
    void sortChildren(GU_PatchHull *order[4]) const;

    int sendRay(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info, int level,
                int boxTested = 0);
    int boxHit(const UT_Vector3 &org, const UT_Vector3 &dir, float tmax, float tol,
               float *t) const;
    void rayStart(const UT_Vector3 &org, const UT_Vector3 &dir, float *t, float *s,
                  float *r) const;
    int sendRaySegment(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info);
    // Intersection curves of this patch (A) and other (B), in surface
    // parameters (sA, tA, sB, tB), handed to the record: 1 curves found, 0
    // none, -1 a trace failed or was interrupted; with a hit limit the count
    // of distinct boundary points instead (nothing traced). Point lists
    // that cannot be traced (too many, crossings all along the cut lines,
    // points where the patches touch or lie on one another, or none while
    // the patches meet) set the record's warning bits.
    int intersectPatch(GU_PatchHull &other, GU_RayInfo &info);
    // Points (s, t, s_other, t_other) in local parameters where this
    // patch's curve at local s (running in t over [lo, hi]) meets other;
    // hits on the curve closer than mergeTolerance are merged, keeping the
    // smaller miss. boundaryHitsV does the same for the curve at local t.
    void boundaryHitsU(GU_PatchHull &other, float s, float lo, float hi,
                       std::vector<UT_Vector4> &points, float tolerance, float mergeTolerance,
                       int implicitForm);
    void boundaryHitsV(GU_PatchHull &other, float t, float lo, float hi,
                       std::vector<UT_Vector4> &points, float tolerance, float mergeTolerance,
                       int implicitForm);
    // The same on all four boundaries of this patch (s = 0, s = 1, t = 0,
    // t = 1, each over [0, 1]) with the implicit form.
    void boundaryHits(GU_PatchHull &other, std::vector<UT_Vector4> &points, float tolerance,
                      float mergeTolerance);
    // Follows the intersection curve of this patch (A) and B from start
    // (local (sA, tA, sB, tB)) through region (sMin, sMax, tMin, tMax of
    // B's local domain), in steps of stepLength along the zero set of the
    // determinant of A's implicit pencil at B's points, direction +1 or -1
    // along it, each corrected back onto the curve along an iso-line of B.
    // 0 the target was reached (it is the curve's last point), or the march
    // came back to its start (a closed loop; the start is the last point);
    // -1 left the region enlarged by regionTol, failed to correct or spent
    // its steps; -2 a point with no direction and branch 0 (with branch 1
    // the rest is traced backwards from the target); -5 interrupted or out
    // of the record's marching budget. A target of (-1, -1, -1, -1) is
    // never reached. Points appended before a failure stay.
    int traceCurve(GU_IsectCurve &curve, GU_PatchHull &B, const float region[4],
                   const UT_Vector4 &start, const UT_Vector4 &target, float tol,
                   float regionTol, float stepLength, int branch, int direction,
                   GU_RayInfo &info);
    // The march's direction at B's homogeneous point P with partials Ps, Pt
    // (in B's local s and t): the tangent (-f_t, f_s) of the zero set of f =
    // det(P·M) with this patch's implicit form M, of length |step| and the
    // sign of step. 0 for a regular point, 1 for a point where f gives no
    // direction (the direction is still written), -1 without an implicit
    // form (computeImplicit first).
    int pencilTangent(const UT_Vector4 &P, const UT_Vector4 &Ps, const UT_Vector4 &Pt,
                      float step, float *ds, float *dt) const;
    // Moves (s, t) of B back onto the intersection along B's line of
    // constant s (correctT, into *tOut) or constant t (correctS, into
    // *sOut): the root nearest the given point of the line's matrix
    // polynomial against this patch's implicit form. *sA, *tA receive this
    // patch's local parameters there when the eigenvector gives them, else
    // -1. 0 on success, negative on failure.
    int correctT(GU_PatchHull &B, float s, float t, float *tOut, float *sA, float *tA,
                 float tolerance, int maxIterations);
    int correctS(GU_PatchHull &B, float s, float t, float *sOut, float *sA, float *tA,
                 float tolerance, int maxIterations);
    // The parameter *tau of curve (the start on entry, in (0, 1)) where it
    // meets this patch, as the eigenvalue of the curve's matrix polynomial
    // nearest the start; this patch's local (sA, tA) when they can be read
    // off the eigenvector, else -1. 0 on success, -4 when the search fails
    // or the patch has no implicit form.
    int solveOnCurve(GU_CurveHull &curve, float *tau, float *sA, float *tA, float tolerance,
                     int maxIterations);
    // A diagnostic form of solveOnCurve that reports on standard error:
    // every eigenvalue of the curve's companion pencil, then a Rayleigh-
    // quotient inverse iteration from the start. 0 with *tau updated on
    // convergence (or unchanged when the shifted pencil is singular), -4
    // when it does not converge or the pencil cannot be built.
    int solveOnCurveVerbose(GU_CurveHull &curve, float *tau, float tolerance,
                            int maxIterations);

    int nearestPoint(const UT_Vector3 &p, GU_RayMinInfo &m, int level, int boxTested = 0);
    // 1 improved, 0 not, -1 interrupted.
    int nearestPair(GU_PatchHull &other, GU_RayMinInfo &m, int level, int boxTested = 0);
    int closestPoint(const UT_Vector3 &p, float *u, float *v, float *distance2,
                     float maxDistance);
    void pointStart(const UT_Vector3 &p, float *s, float *t) const;

    // The implicit form: four square matrices M_X, M_Y, M_Z, M_W (indexed
    // from 1) such that a homogeneous point lies on the patch exactly when
    // X·M_X + Y·M_Y + Z·M_Z + W·M_W is singular, reduced to their numerical
    // rank and scaled so that the largest infinity norm is that rank.
    // Computed once per set of points. 1 when the form exists; 0 for a
    // degree above 10 in either direction or a patch whose matrices all
    // vanish (a point), which the searches then subdivide instead.
    int computeImplicit();
    // out becomes the (rows) x (cols) matrix, indexed from 1, of
    // C(m, i)·C(n, j)·P[i][j][component] (component 0..3: x, y, z, w of the
    // stored point), m = rows - 1, n = cols - 1.
    void scaledCoefficients(UT_MatrixF &out, int component) const;
    const UT_MatrixF *implicitMatrix(int i) const { return implicit[i].get(); }
    int implicitReady = 0;
    int implicitValid = 0;
    int fullRank = 0;
    std::unique_ptr<UT_MatrixF> implicit[4];

    // Nodes the tree below this root may still make; shared by the whole
    // tree (children point at their root's counter).
    void setNodeBudget(long long nodes) { myBudget = nodes; }
    long long nodeBudget() const { return myRootBudget ? *myRootBudget : myBudget; }

    GU_PointMatrix points;
    int rows = 0, cols = 0;
    float uStart = 0, uLength = 1, vStart = 0, vLength = 1;
    float key = 0;
    int rational = 0;
    std::unique_ptr<GU_PatchHull> children[4];
    GU_RayBox box;

private:
    long long *budget() { return myRootBudget ? myRootBudget : &myBudget; }
    long long myBudget = 1 << 20;
    long long *myRootBudget = nullptr;
};

// de Casteljau evaluation of a homogeneous Bezier curve; d1 and d2 (when
// given) receive the first and second rates of change.
void GUevalBezier(float t, const UT_Vector4 *pts, int count, UT_Vector4 &point, UT_Vector4 *d1,
                  UT_Vector4 *d2);

// A view of a grid of points with i across the extraction direction and j
// along it: element (i, j) is the matrix's (i, j), or (j, i) when
// transposed.
struct GU_PointGrid {
    GU_PointMatrix *matrix = nullptr;
    int transposed = 0;
    int size() const { return matrix ? (transposed ? matrix->cols() : matrix->rows()) : 0; }
    int along() const { return matrix ? (transposed ? matrix->rows() : matrix->cols()) : 0; }
    UT_Vector4 &operator()(int i, int j)
    {
        return transposed ? (*matrix)(j, i) : (*matrix)(i, j);
    }
};

// Cuts the points of a spline basis direction into Bezier spans, one span
// per call, for every line of the source grid at once.
class GU_SpanExtractor {
public:
    // pass 0 reads points that are made homogeneous as they are read,
    // pass 1 points that are homogeneous already; the output is transposed
    // in pass 1. 0 when the basis is refused (broken knots, a multiplicity
    // above the degree, too few points), 1 when ready.
    int init(const GB_Basis &basis, int pass);
    // Writes the next span's order points per line into out (sized by the
    // caller), its interval, and returns 1 for the last span.
    int next(GU_PointMatrix &out, float *start, float *end);
    int spanCount() const { return mySpans; }

    GU_PointGrid source;

private:
    UT_Vector4 read(int i, int j);
    void insertKnots(int at, float u, int count);

    int myPass = 0, myOrder = 0, myDegree = 0, myEnd = 0, myCount = 0;
    std::vector<float> myKnots;
    std::vector<int> myMult;
    GU_PointMatrix myCarry;
    GU_PointGrid myCarryView;
    int myA = 0, myG = 0, myS = 0, myE = 0;
    int mySpans = 0;
};
