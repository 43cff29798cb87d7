// Stitching of faces and hulls: seams, seam points, tangents across seams,
// partial seam ranges, and the stitch of a group of primitives.
#include "gu/spline/GU_Stitch.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_PrimNURBCurve.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Joins faces or hulls along seams by refining them at a seam parameter and then moving the
// control points on and beside it. For a pair, the seam search inserts the seam and its two
// neighbours and yields the indices mid, prev and next; hull pairs then have their ranges along
// the seam matched, after which the points are blended and the tangents aligned around them. The
// range record of a hull pair passes from the point step to the tangent step, with a negative
// count meaning that it is still to be worked out. The group operation first replaces its inputs
// by compatible copies, then stitches these pair by pair or hands them to the routine that joins
// them to one target surface.
const unsigned STITCH_FACES = 0x0f;
// Type ids are tested as bits: the low four mark the faces and the next four the hulls, so one &
// with a mask settles the kind.
const unsigned STITCH_HULLS = 0xf0;
// Least distance, in unit parameters, from a seam to its inserted neighbours. A smaller tolerance,
// zero and negatives included, is raised to this, so the three parameters stay apart except where
// the ends of [0, 1] cut them.
const float STITCH_MIN_TOL = 0.0001f;
const float STITCH_KNOT_TOL = 0.00001f;

// Unit parameters come from operator parameters and synth geometry: NaN
// reads as 0, everything else is cut into [0, 1].
float sclamp01(float v)
{
    // The test is negated because comparisons with NaN are false: written as v < 0 it would let
    // NaN through.
    if (!(v >= 0.0f))
        return 0.0f;
    // Positive infinity ends here as 1.
    return v > 1.0f ? 1.0f : v;
}

// The float attributes carried by insertions: vertex ones, else point
// ones, else none. Each kind keeps its own list, so that point offsets
// reach the insertion as point offsets (the list's kind says which data
// the offsets address).
class StitchAttribs {
public:
    explicit StitchAttribs(GEO_Detail *d) : myVertex(GB_DICT_VERTEX, 0), myPoint(GB_DICT_POINT, 0)
    {
        // Without a detail both lists stay empty, and list() then hands out an empty one, which
        // callers read as inserting without attributes.
        if (!d)
            return;
        // Point offsets are gathered only when the vertex dictionary gives none, so at most one of
        // the two lists has entries.
        if (d->vertexAttribs().getFloatOffsets(myVertex) == 0)
            d->pointAttribs().getFloatOffsets(myPoint);
    }
    // The list to insert with; no entries: insert without attributes.
    GB_AttribOffsetList &list() { return myVertex.entries() ? myVertex : myPoint; }

private:
    GB_AttribOffsetList myVertex, myPoint;
};

// The ceiling of a real parameter as a line index, kept within
// 0 .. limit so that huge or non-finite parameters never reach an integer
// conversion.
int ceilIndex(float u, int limit)
{
    // The value is compared as a double before it becomes an int, because converting a float
    // outside the int range is undefined. With limit 10, 2.3 gives 3, 2.0 gives 2 and 57.5 gives
    // 10.
    const double c = std::ceil(double(u));
    // Catches NaN as well as zero and negative values.
    if (!(c > 0.0))
        return 0;
    return c >= double(limit) ? limit : int(c);
}

// Null for a face that is not a GEO_Curve, so callers must test the result before they use a knot
// or an order.
const GB_Basis *faceBasis(const GEO_Face *f)
{
    const auto *c = dynamic_cast<const GEO_Curve *>(f);
    return c ? c->getBasis() : nullptr;
}

// The hull's basis across the columns (columns set) or the rows.
const GB_Basis *hullBasis(const GEO_Hull *h, int columns)
{
    // Hulls that are not spline surfaces have no basis, and callers then fall back on line
    // indices.
    const auto *s = dynamic_cast<const GEO_SplineSurface *>(h);
    if (!s)
        return nullptr;
    return columns ? s->getUBasis() : s->getVBasis();
}

// The extent across a seam when columns is the stitch direction, and the extent along it when the
// callers pass the direction negated.
int lineCount(const GEO_Hull *h, int columns)
{
    return columns ? int(h->getNumCols()) : int(h->getNumRows());
}

// The knot index found from the start of a basis kind.
int knotSearch(const GB_Basis *b, unsigned type, float u)
{
    // NURB types start the search at 1 and the others at 0. Callers take 1 off a NURB result to
    // get a control line, while a Bezier result counts breakpoints.
    const int start = (type & (GEOPRIMNURBCURVE | GEOPRIMNURBSURF)) ? 1 : 0;
    return b->findKnot(u, start, STITCH_KNOT_TOL);
}

// Point of the vertex at seam line `line` (running along the seam) and
// seam index `seam` (across it).
GEO_Point *seamPoint(GEO_Hull *h, int isU, int line, int seam)
{
    // Vertices are addressed row first. For a U stitch the seam is a column, so the line is the
    // row; for V the two swap. Nothing is checked here: the callers test the seam index against
    // the line count and wrap or test the line first.
    GEO_Vertex &v = isU ? h->getVertex(unsigned(line), unsigned(seam))
                        : h->getVertex(unsigned(seam), unsigned(line));
    return v.getPt();
}

// Bias 0 gives a and bias 1 gives b; values 2 and 6 at bias 0.25 give 1.5 + 1.5 = 3.
UT_Vector4 mix(const UT_Vector4 &a, const UT_Vector4 &b, float bias)
{
    return a * (1.0f - bias) + b * bias;
}

// Takes w into account, so two positions that differ just in w still have a distance.
float len4(const UT_Vector4 &v)
{
    return std::sqrt(v.x() * v.x() + v.y() * v.y() + v.z() * v.z() + v.w() * v.w());
}

float dot4(const UT_Vector4 &a, const UT_Vector4 &b)
{
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z() + a.w() * b.w();
}

// Direction of one side at its seam, running from prev towards next. It is normally taken from
// prev to the seam; where the seam is itself the first line, prev and mid coincide and that
// difference would be zero, so the step to next is used instead. The w part is dropped, as a
// direction has none.
UT_Vector4 tangentOf(const UT_Vector4 &p, const UT_Vector4 &n, const UT_Vector4 &m, bool seamIsPrev)
{
    UT_Vector4 t = seamIsPrev ? n - p : m - p;
    t = UT_Vector4(t.x(), t.y(), t.z(), 0.0f);
    const float l2 = dot4(t, t);
    // Dividing by a vanishing length would give infinities, so such a direction is returned
    // unscaled and adds next to nothing to a blend.
    if (l2 > 1.1754944e-38f)
        t = t * (1.0f / std::sqrt(l2));
    return t;
}

// One side of the tangent alignment.
void alignSide(UT_Vector4 &p, UT_Vector4 &n, UT_Vector4 &m, int ip, int in, int im,
               const UT_Vector4 &T, float scale, int fixed)
{
    // The seam lies at an end, where one neighbour index equals mid, and the intersection may
    // move. The inner neighbour then stays put and the seam point swings onto the common tangent.
    if (!fixed && (ip == im || in == im)) {
        if (ip == im) {
            const float d = len4(n - p);
            // The old distance, times the scale, is laid off from the inner neighbour. With n at x
            // = 5, p at x = 3, T along y and scale 1, d is 2 and p lands at (5, -2).
            p = n - T * (scale * d);
            // p and m stand for the same vertex here and both get written back, so they must agree
            // or the later store would undo the earlier one.
            m = p;
        }
        if (in == im) {
            // Mirror case, with the seam on the last line: the direction is added, since next lies
            // ahead of prev along T.
            const float d = len4(p - n);
            n = p + T * (scale * d);
            m = n;
        }
        return;
    }
    // Measured before either neighbour moves, so that both sides work from the original span.
    float d = len4(p - n);
    // With a neighbour on both sides, the span from prev to next is shared equally: neighbours 4
    // apart end up 2 from the seam on each side at scale 1. At an end the span is already the
    // length of one side.
    if (ip != im && in != im)
        d *= 0.5f;
    // From here on m stays where it is. A neighbour whose index equals mid is the seam itself and
    // is skipped.
    if (ip != im)
        p = m - T * (scale * d);
    if (in != im)
        n = m + T * (scale * d);
}

// Points of the three indices, written back after the alignment.
struct Triple {
    // The positions are worked on as copies. Callers build the triples of both sides before
    // storing either, so each side is aligned from positions the other has not yet changed.
    GEO_Point *p, *n, *m;
    UT_Vector4 P, N, M;
    Triple(GEO_Point *a, GEO_Point *b, GEO_Point *c) : p(a), n(b), m(c)
    {
        P = a->getPos();
        N = b->getPos();
        M = c->getPos();
    }
    // Where two of the pointers name the same point, the later store wins, with the seam position
    // last.
    void store()
    {
        p->setPos(P);
        n->setPos(N);
        m->setPos(M);
    }
};

// Takes a snapshot, so callers can change or delete groups and primitives later without disturbing
// a walk over the list.
std::vector<GEO_Primitive *> groupMembers(GEO_Detail &gdp, const GB_Group *group)
{
    std::vector<GEO_Primitive *> out;
    const GEO_PrimList &list = gdp.primitives();
    for (GB_Element *e = list.head(group); e; e = list.next(e, group))
        out.push_back(static_cast<GEO_Primitive *>(e));
    return out;
}

} // namespace

// Refines the face at the real parameter u and returns the vertex index that lies there
// afterwards. Gives -1 when the face has no vertices or u is not finite; the face is then
// unchanged. Vertex indices above u that were read before the call may be out of date after it.
int
GUinsertFaceBreakpoint(GEO_Face *face, float u, int sharp)
{
    const int n = face->getVertexCount();
    if (n < 1 || !std::isfinite(u))
        return -1;
    StitchAttribs carried(face->getDetail());
    // A reference into carried, which therefore has to live until the insertion is done.
    GB_AttribOffsetList &attribs = carried.list();
    const unsigned type = face->getTypeId();
    int index = 0;
    if (type == GEOPRIMNURBCURVE) {
        auto *c = static_cast<GEO_PrimNURBCurve *>(face);
        // A knot repeated order - 1 times makes a NURB curve pass through a control vertex, which
        // the seam needs in order to be joined by moving points: three times for order 4. The
        // seam's neighbours are inserted once.
        const int times = sharp ? c->getBasis()->getOrder() - 1 : 1;
        if (attribs.entries())
            c->insertKnotWithAttributes(u, attribs, times);
        else
            c->insertKnot(u, times);
        // Searched after the insertion, in the refined knots, since the index has to hold for the
        // face as it now is.
        index = knotSearch(c->getBasis(), type, u) - 1;
    } else if (type == GEOPRIMBEZCURVE) {
        if (attribs.entries())
            face->insertVertexAtRealWithAttributes(u, attribs);
        else
            face->insertVertexAtReal(u);
        const GB_Basis *b = faceBasis(face);
        // Consecutive Bezier segments share their end vertex, so breakpoint k sits at vertex k *
        // (order - 1): breakpoint 2 of an order 4 curve is vertex 6.
        index = b ? knotSearch(b, type, u) * (b->getOrder() - 1) : 0;
    } else {
        if (attribs.entries())
            face->insertVertexAtRealWithAttributes(u, attribs);
        else
            face->insertVertexAtReal(u);
        // Here the parameter counts vertices, so one put in at 2.4 goes between vertices 2 and 3
        // and becomes vertex 3.
        index = ceilIndex(u, face->getVertexCount());
    }
    const int count = face->getVertexCount();
    // A knot lookup that found nothing comes out negative and is turned into the first vertex, not
    // into the failure value.
    if (index < 0)
        index = 0;
    // An index equal to the count wraps to the start: 8 of 8 becomes 0.
    return count > 0 ? index % count : -1;
}

// Takes a unit parameter and inserts sharply. The conversion is for the face as it is now, so for
// several insertions in a row use the sequence conversion as the seam search does.
int
GUinsertFaceBreakpointAt(GEO_Face *face, float u)
{
    return GUinsertFaceBreakpoint(face, face->unitToReal(u), 1);
}

// Hull counterpart of the face insertion: isU set puts in a column, otherwise a row. Returns the
// index of that line after the refinement, or -1 for an empty hull or a parameter that is not
// finite.
int
GUinsertHullBreakpoint(GEO_Hull *hull, int isU, float u, int sharp)
{
    const int lines = lineCount(hull, isU);
    if (lines < 1 || hull->getNumRows() < 1 || !std::isfinite(u))
        return -1;
    StitchAttribs carried(hull->getDetail());
    GB_AttribOffsetList &attribs = carried.list();
    const unsigned type = hull->getTypeId();
    const GB_Basis *b = hullBasis(hull, isU);
    // The order is read from the basis before refining. Multiple insertion is kept to NURB
    // surfaces; Bezier surfaces and meshes take one request whatever sharp says.
    const int times = (type == GEOPRIMNURBSURF && sharp && b) ? b->getOrder() - 1 : 1;
    if (isU)
        attribs.entries() ? hull->refineU(u, attribs, times) : hull->refineU(u, times);
    else
        attribs.entries() ? hull->refineV(u, attribs, times) : hull->refineV(u, times);
    // Fetched again, because the search below must see the knots as they are after the refinement.
    b = hullBasis(hull, isU);
    int index;
    if (type == GEOPRIMNURBSURF && b)
        index = knotSearch(b, type, u) - 1;
    else if (type == GEOPRIMBEZSURF && b)
        index = knotSearch(b, type, u) * (b->getOrder() - 1);
    else
        index = ceilIndex(u, lineCount(hull, isU));
    const int count = lineCount(hull, isU);
    if (index < 0)
        index = 0;
    return count > 0 ? index % count : -1;
}

// The conversion works on a pair of parameters, so the direction not wanted is fed 0 and its
// result is dropped.
int
GUinsertHullBreakpointAt(GEO_Hull *hull, int isU, float u)
{
    float ru = 0.0f, rv = 0.0f;
    if (isU)
        hull->unitToRealDomain(u, 0.0f, ru, rv);
    else
        hull->unitToRealDomain(0.0f, u, ru, rv);
    return GUinsertHullBreakpoint(hull, isU, isU ? ru : rv, 1);
}

// Refines the face around unit parameter u and gives the indices of the seam and its neighbours.
// Returns 0, or -1 if there is no vertex to work with. The indices hold until the next insertion
// into the face.
int
GUfindFaceSeam(GEO_Face *face, float u, float tol, int &mid, int &prev, int &next)
{
    if (face->getVertexCount() < 1)
        return -1;
    const float t = tol < STITCH_MIN_TOL ? STITCH_MIN_TOL : tol;
    // For u = 0.5 and tolerance 0 these are 0.4999, 0.5 and 0.5001; for u = 0 the first two both
    // become 0.
    float unit[3] = {sclamp01(u - t), sclamp01(u), sclamp01(u + t)}, real[3];
    // The sequence conversion gives each parameter as it lies once the
    // vertices before it are in, so the three go in from the lowest up; a
    // vertex put in above the seam leaves the seam's index alone.
    face->unitToRealSequence(unit, real, 3);
    GUinsertFaceBreakpoint(face, real[0], 0);
    // Only the seam is inserted sharply, as only it must carry a vertex that the curve passes
    // through.
    mid = GUinsertFaceBreakpoint(face, real[1], 1);
    GUinsertFaceBreakpoint(face, real[2], 0);
    if (mid < 0)
        return -1;
    // At the first vertex prev equals mid, and at the last one next does. The tangent code reads
    // that equality as a seam at an end, so it is a signal and not just a clamp.
    prev = mid > 0 ? mid - 1 : 0;
    next = std::min(mid + 1, face->getVertexCount() - 1);
    return 0;
}

// No line here, as the rules match the face search: see GUfindFaceSeam for the contract, with isU
// choosing a column seam over a row seam.
int
GUfindHullSeam(GEO_Hull *hull, float u, float tol, int &mid, int &prev, int &next, int isU)
{
    // A hull without rows or columns has no seam.
    if (hull->getNumRows() < 1 || hull->getNumCols() < 1)
        return -1;
    const float t = tol < STITCH_MIN_TOL ? STITCH_MIN_TOL : tol;
    float unit[3] = {sclamp01(u - t), sclamp01(u), sclamp01(u + t)}, real[3];
    if (isU)
        hull->unitToRealSequenceU(unit, real, 3);
    else
        hull->unitToRealSequenceV(unit, real, 3);
    // Lowest first, as the sequence conversion expects (see the faces).
    GUinsertHullBreakpoint(hull, isU, real[0], 0);
    // The sharp insertion belongs to the seam; the two around it give the tangent step lines close
    // by to move.
    mid = GUinsertHullBreakpoint(hull, isU, real[1], 1);
    GUinsertHullBreakpoint(hull, isU, real[2], 0);
    if (mid < 0)
        return -1;
    prev = mid > 0 ? mid - 1 : 0;
    // The line count is read after the last insertion, so the limit includes the lines just put
    // in.
    next = std::min(mid + 1, lineCount(hull, isU) - 1);
    return 0;
}

// Moves both seam points to one blended position; the points stay two separate points. An index
// outside its face leaves both faces alone, so an index of -1 from a failed insertion does no harm
// here.
void
GUstitchFacePoints(GEO_Face *left, GEO_Face *right, float bias, int leftIndex, int rightIndex)
{
    if (leftIndex < 0 || rightIndex < 0 || leftIndex >= left->getVertexCount() ||
        rightIndex >= right->getVertexCount())
        return;
    GEO_Point *a = left->getVertex(unsigned(leftIndex)).getPt();
    GEO_Point *b = right->getVertex(unsigned(rightIndex)).getPt();
    // Worked out before either point is set, so the second does not blend with an already moved
    // first.
    const UT_Vector4 p = mix(a->getPos(), b->getPos(), bias);
    a->setPos(p);
    b->setPos(p);
}

// Finds the control lines of a hull between two unit parameters along the seam, refining where an
// end does not fall on a line or knot. Returns how many lines there are and sets first to the
// first of them. startIndex and endIndex are knot, breakpoint or line indices according to the
// type, which is what the merging and refining in GUmatchHullSeams expects. columns set means that
// the range runs over columns.
int
GUhullSeamRange(GEO_Hull *hull, int columns, int sharpStart, int sharpEnd, float start,
                float end, int &first, int &startIndex, int &endIndex)
{
    start = sclamp01(start);
    end = sclamp01(end);
    // A reversed interval is widened like a short one: its end climbs past
    // its start.
    while (end - start < 0.00001f) {
        // An empty interval at 0.4 grows to 0.4 .. 0.40005. Close to 1 the end has no room left,
        // so the start moves down instead: 1 .. 1 becomes 0.99995 .. 1.
        if (end < 0.99995f)
            end += 0.00005f;
        else
            start -= 0.00005f;
    }
    const unsigned type = hull->getTypeId();
    const bool spline = (type & (GEOPRIMNURBSURF | GEOPRIMBEZSURF)) != 0;
    float rs, re, dummy;
    if (columns) {
        // Each conversion gives both directions; the one not asked for goes to dummy.
        hull->unitToRealDomain(start, 0.0f, rs, dummy);
        hull->unitToRealDomain(end, 0.0f, re, dummy);
    } else {
        hull->unitToRealDomain(0.0f, start, dummy, rs);
        hull->unitToRealDomain(0.0f, end, dummy, re);
    }
    StitchAttribs carried(hull->getDetail());
    GB_AttribOffsetList &attribs = carried.list();
    // The returned status is not passed on: the code below learns the outcome from the line count
    // or from a new knot search.
    auto insert = [&](float u, int times) {
        if (columns)
            attribs.entries() ? hull->refineU(u, attribs, times) : hull->refineU(u, times);
        else
            attribs.entries() ? hull->refineV(u, attribs, times) : hull->refineV(u, times);
    };
    if (spline) {
        const GB_Basis *b = hullBasis(hull, columns);
        // The first knot of the domain: a NURB basis keeps order - 1 knots
        // before it, a Bezier basis holds only its breakpoints.
        const float lo = b->getKnot(type == GEOPRIMNURBSURF ? b->getOrder() - 1 : 0);
        // While both ends land on the same knot, the range would have no length in knots. The
        // start is stepped down, or the end up once the start is at the beginning of the domain.
        // The cap ends the loop if the ends cannot be parted.
        for (int guard = 0; guard < 1000; guard++) {
            const int ks = knotSearch(b, type, rs), ke = knotSearch(b, type, re);
            if (!(ks > 0 && ks == ke))
                break;
            if (rs > lo + 0.0001f)
                rs -= 0.0001f;
            else
                re += 0.0001f;
        }
    }
    int idx[2] = {0, 0};
    float at[2] = {rs, re};
    // A mesh's parameter is its line index, and the line put in at the
    // start moves the lines above it: the end goes in where it lies once
    // that line is in (the hull's sequence conversion), or where it was
    // when the start fell on a line and none went in.
    float grown[2] = {rs, re};
    if (!spline) {
        const float unit[2] = {start, end};
        if (columns)
            hull->unitToRealSequenceU(unit, grown, 2);
        else
            hull->unitToRealSequenceV(unit, grown, 2);
    }
    const int sharpEnds[2] = {sharpStart, sharpEnd};
    // The start goes before the end, because what is put in at the end lies above the start and
    // leaves the start's index valid.
    for (int e = 0; e < 2; e++) {
        if (!spline) {
            // Comparing counts shows whether a line really went in, which decides the parameter
            // used for the end.
            const int before = lineCount(hull, columns);
            insert(at[e], 1);
            idx[e] = ceilIndex(at[e], lineCount(hull, columns));
            if (e == 0 && lineCount(hull, columns) > before)
                at[1] = grown[1];
            continue;
        }
        const GB_Basis *b = hullBasis(hull, columns);
        int k = knotSearch(b, type, at[e]);
        // An end already on a knot is used as it is, unless sharp asks for the full multiplicity.
        if (k < 0 || sharpEnds[e]) {
            insert(at[e], (type == GEOPRIMNURBSURF && sharpEnds[e]) ? b->getOrder() - 1 : 1);
            // The basis and the index are read again, as the insertion has changed the knots.
            b = hullBasis(hull, columns);
            k = knotSearch(b, type, at[e]);
        }
        if (k < 0)
            k = 0;
        idx[e] = k;
    }
    startIndex = idx[0];
    endIndex = idx[1];
    if (type == GEOPRIMBEZSURF) {
        const int d = hullBasis(hull, columns)->getOrder() - 1;
        // Breakpoints 1 to 3 of an order 4 surface give first = 3 and 2 * 3 + 1 = 7 lines, 3 to 9;
        // the + 1 is the shared line that closes the last patch.
        first = startIndex * d;
        return (endIndex - startIndex) * d + 1;
    }
    if (type == GEOPRIMNURBSURF) {
        first = startIndex - 1;
        return endIndex - startIndex + 1;
    }
    first = startIndex;
    return endIndex - startIndex + 1;
}

// Pairs the lines of two hulls along their seam and returns how many pairs there are, or 0 when
// there is nothing to pair or a refinement fails. Either hull may gain lines. firstA and firstB
// are where the ranges begin, while sizeA and sizeB are total line counts by which callers wrap
// their indices; they are set only on the paths that reach a pairing, so test the result before
// using them.
int
GUmatchHullSeams(GEO_Hull *a, GEO_Hull *b, float a0, float a1, float b0, float b1, int sharp,
                 int &firstA, int &firstB, int &sizeA, int &sizeB, int isU, GB_NURBBasis *basis)
{
    // Lines along the seam: rows when stitching in U, columns in V.
    auto lines = [&](const GEO_Hull *h) {
        return isU ? int(h->getNumRows()) : (h->getNumRows() ? int(h->getNumCols()) : 0);
    };
    // Full ranges are taken as they stand, without refining. The count is that of a, so the hulls
    // should have been made compatible beforehand, as the group stitch does for full extents.
    if (a0 == 0.0f && a1 == 1.0f && b0 == 0.0f && b1 == 1.0f) {
        firstA = firstB = 0;
        sizeA = lines(a);
        sizeB = lines(b);
        // A caller that passes a basis gets a's knots along the seam, hence the negated direction.
        if (basis && a->getTypeId() == GEOPRIMNURBSURF)
            if (const GB_Basis *ab = hullBasis(a, !isU))
                basis->copy(*ab);
        return sizeA;
    }
    // A hull without lines along the seam has nothing to pair, and its
    // range could not be bounded by lines.
    if (lines(a) < 1 || lines(b) < 1)
        return 0;
    int sA = 0, eA = 0, sB = 0, eB = 0;
    // The seam of a U stitch runs along the rows, so the range is searched in the direction
    // opposite to isU.
    int countA = GUhullSeamRange(a, !isU, sharp, sharp, a0, a1, firstA, sA, eA);
    int countB = GUhullSeamRange(b, !isU, sharp, sharp, b0, b1, firstB, sB, eB);
    if (a->getTypeId() == GEOPRIMNURBSURF && b->getTypeId() == GEOPRIMNURBSURF) {
        const GB_Basis *ab = hullBasis(a, !isU), *bb = hullBasis(b, !isU);
        GB_NURBBasis scratch(0.0f, 1.0f, 8, 4, 1);
        // The merge needs a basis to write to, even when the caller does not want the result.
        GB_NURBBasis &merged = basis ? *basis : scratch;
        const int oa = ab->getOrder();
        // A range of one knot index leaves nothing to insert; the merged
        // basis still follows the other hull's range.
        if (sA == eA) {
            merged.mergeRanges(*bb, *ab, sB, eB + oa - 2, sA, eA + oa - 2, nullptr, nullptr);
            return 0;
        }
        if (sB == eB) {
            merged.mergeRanges(*ab, *bb, sA, eA + oa - 2, sB, eB + oa - 2, nullptr, nullptr);
            return 0;
        }
        std::vector<float> addA, addB;
        // The merge collects the knots that each range lacks; adding them gives both ranges the
        // same knots, so that their lines correspond one to one.
        if (merged.mergeRanges(*ab, *bb, sA, eA + oa - 2, sB, eB + oa - 2, &addA, &addB) < 0)
            return 0;
        // The offsets from a's detail serve the insertions into b as well, so both hulls have to
        // belong to the same detail.
        StitchAttribs carried(a->getDetail());
        GB_AttribOffsetList &attribs = carried.list();
        auto insert = [&](GEO_Hull *h, float u) {
            int r;
            if (isU)
                r = attribs.entries() ? h->refineV(u, attribs, 1) : h->refineV(u, 1);
            else
                r = attribs.entries() ? h->refineU(u, attribs, 1) : h->refineU(u, 1);
            return r >= 0;
        };
        bool ok = true;
        // Goes from the last collected knot to the first. The count grows by one for each
        // successful insertion, and the first refusal stops this loop and keeps the next from
        // starting.
        for (int i = int(addA.size()) - 1; i >= 0 && ok; i--)
            if ((ok = insert(a, addA[size_t(i)])))
                countA++;
        for (int i = int(addB.size()) - 1; i >= 0 && ok; i--)
            if ((ok = insert(b, addB[size_t(i)])))
                countB++;
    } else if (countA < countB) {
        // The difference passed is negative in both branches: 5 lines against 8 gives -3. Only the
        // hull with fewer lines is refined, between its own start and end indices.
        const int r = isU ? a->refineRows(countA - countB, sA, eA)
                          : a->refineColumns(countA - countB, sA, eA);
        if (r < 0)
            return 0;
        countA = countB;
    } else if (countB < countA) {
        const int r = isU ? b->refineRows(countB - countA, sB, eB)
                          : b->refineColumns(countB - countA, sB, eB);
        if (r < 0)
            return 0;
        countB = countA;
    }
    // Read after the refinements, because wrapping by an older count would send indices to the
    // wrong lines.
    sizeA = lines(a);
    sizeB = lines(b);
    return std::max(countA, countB);
}

namespace {

// The seam points of the column (isU) or row pair; GUstitchHullPointsU and
// GUstitchHullPointsV below are its two faces.
void stitchHullPoints(int isU, GEO_Hull *left, GEO_Hull *right, float bias, int sharp,
                      const float extent[4], GU_SeamRange &range, int leftSeam, int rightSeam,
                      int blendFirst, int blendLast)
{
    // A negative count means that the range has not been matched yet. The result stays in the
    // record, so a following tangent step uses the same lines and does not refine again.
    if (range.count < 0)
        range.count = GUmatchHullSeams(left, right, extent[0], extent[1], extent[2], extent[3],
                                       sharp, range.firstA, range.firstB, range.sizeA,
                                       range.sizeB, isU, nullptr);
    // A count of 0 covers failed matches too; together with the size tests it keeps the modulo
    // below from dividing by zero.
    if (range.count <= 0 || range.sizeA < 1 || range.sizeB < 1 || leftSeam < 0 || rightSeam < 0 ||
        leftSeam >= lineCount(left, isU) || rightSeam >= lineCount(right, isU))
        return;
    for (int k = 0; k < range.count; k++) {
        GEO_Point *a = seamPoint(left, isU, (range.firstA + k) % range.sizeA, leftSeam);
        GEO_Point *b = seamPoint(right, isU, (range.firstB + k) % range.sizeB, rightSeam);
        // An end that must not be blended takes the right hull's position and leaves that hull
        // alone. This keeps a line shared with a neighbouring member from being pulled a second
        // time.
        if ((k == 0 && !blendFirst) || (k == range.count - 1 && !blendLast)) {
            a->setPos(b->getPos());
            continue;
        }
        const UT_Vector4 p = mix(a->getPos(), b->getPos(), bias);
        a->setPos(p);
        b->setPos(p);
    }
}

// Shares the five seam-range integers of a pair with the range record.
void stitchHullPointsShared(int isU, GEO_Hull *left, GEO_Hull *right, float bias, float sharp,
                            float leftStart, float leftEnd, float rightStart, float rightEnd,
                            int &firstLeft, int &firstRight, int &leftCount, int &rightCount,
                            int &count, int leftSeam, int rightSeam, int blendFirst,
                            int blendLast)
{
    // The integers are copied in and back out, so a caller who keeps them can pass the matched
    // range to the next operation on the same pair.
    GU_SeamRange range;
    range.firstA = firstLeft;
    range.firstB = firstRight;
    range.sizeA = leftCount;
    range.sizeB = rightCount;
    range.count = count;
    const float extent[4] = {leftStart, leftEnd, rightStart, rightEnd};
    // The flag arrives as a float and counts truncated; NaN counts as 0.
    const int multiplicity = std::isfinite(sharp) && std::fabs(sharp) < 2.0e9f ? int(sharp) : 0;
    stitchHullPoints(isU, left, right, bias, multiplicity, extent, range, leftSeam, rightSeam,
                     blendFirst, blendLast);
    // Written back even when nothing was stitched, so the caller also sees a count of 0 from a
    // failed match.
    firstLeft = range.firstA;
    firstRight = range.firstB;
    leftCount = range.sizeA;
    rightCount = range.sizeB;
    count = range.count;
}

// One pair's seam points through the operation of its direction.
void stitchHullPointsOf(int isU, GEO_Hull *left, GEO_Hull *right, float bias, int sharp,
                        const float extent[4], GU_SeamRange &r, int leftSeam, int rightSeam,
                        int blendFirst, int blendLast)
{
    (isU ? GUstitchHullPointsU : GUstitchHullPointsV)(
        left, right, bias, float(sharp), extent[0], extent[1], extent[2], extent[3], r.firstA,
        r.firstB, r.sizeA, r.sizeB, r.count, leftSeam, rightSeam, blendFirst, blendLast);
}

} // namespace

// The seam is a column of each hull and the points are paired row by row. Pass a negative count to
// have the ranges matched, which may refine both hulls along the seam; leftSeam and rightSeam stay
// valid, as they count in the other direction.
void
GUstitchHullPointsU(GEO_Hull *left, GEO_Hull *right, float bias, float sharp, float leftStart,
                    float leftEnd, float rightStart, float rightEnd, int &firstLeft,
                    int &firstRight, int &leftCount, int &rightCount, int &count, int leftSeam,
                    int rightSeam, int blendFirst, int blendLast)
{
    stitchHullPointsShared(1, left, right, bias, sharp, leftStart, leftEnd, rightStart, rightEnd,
                           firstLeft, firstRight, leftCount, rightCount, count, leftSeam,
                           rightSeam, blendFirst, blendLast);
}

// The same with rows as seams and the points paired column by column.
void
GUstitchHullPointsV(GEO_Hull *left, GEO_Hull *right, float bias, float sharp, float leftStart,
                    float leftEnd, float rightStart, float rightEnd, int &firstLeft,
                    int &firstRight, int &leftCount, int &rightCount, int &count, int leftSeam,
                    int rightSeam, int blendFirst, int blendLast)
{
    stitchHullPointsShared(0, left, right, bias, sharp, leftStart, leftEnd, rightStart, rightEnd,
                           firstLeft, firstRight, leftCount, rightCount, count, leftSeam,
                           rightSeam, blendFirst, blendLast);
}

// Gives both sides one common direction at the seam. The small letters are the left side and the
// capitals the right, each as prev, next and mid; the six indices serve only to tell whether a
// seam lies at an end. Just the vectors passed in change, so the caller has to write them back to
// the points.
void
GUalignSeamTangents(UT_Vector4 &p, UT_Vector4 &n, UT_Vector4 &m, UT_Vector4 &P, UT_Vector4 &N,
                    UT_Vector4 &M, int ip, int in, int im, int jp, int jn, int jm, float bias,
                    float leftScale, float rightScale, int fixed, int blend)
{
    const UT_Vector4 tL = tangentOf(p, n, m, ip == im);
    const UT_Vector4 tR = tangentOf(P, N, M, jp == jm);
    // Without the sign, two directions that run against each other would cancel: (1, 0, 0) and
    // (-1, 0, 0) at bias 0.5 sum to zero, but with s = -1 they give (-1, 0, 0).
    const float s = dot4(tL, tR) < 0.0f ? -1.0f : 1.0f;
    UT_Vector4 T;
    if (blend)
        T = tR * bias + tL * (s * (1.0f - bias));
    else
        T = bias != 0.0f ? tR : tL;
    const float l2 = dot4(T, T);
    // A zero common tangent (equal and opposite sides blended halfway)
    // gives no direction: both sides are left as they are.
    if (!(l2 > 1.1754944e-38f))
        return;
    // Unit length, so that the distances in alignSide depend on the old spans and the scales
    // alone.
    T = T * (1.0f / std::sqrt(l2));
    alignSide(p, n, m, ip, in, im, T, leftScale, fixed);
    alignSide(P, N, M, jp, jn, jm, T, rightScale, fixed);
}

// Aligns the tangents at the seams of two faces. The indices are those of the seam search, in the
// order prev, next, mid, which differs from the order in which the search returns them.
void
GUstitchFaceTangents(GEO_Face *left, GEO_Face *right, float bias, float leftScale,
                     float rightScale, int fixed, int lp, int ln, int lm, int rp, int rn, int rm)
{
    const int nl = left->getVertexCount(), nr = right->getVertexCount();
    // The six indices are tested before a point is read, so a bad one leaves both faces untouched.
    for (int i : {lp, ln, lm})
        if (i < 0 || i >= nl)
            return;
    for (int i : {rp, rn, rm})
        if (i < 0 || i >= nr)
            return;
    Triple a(left->getVertex(unsigned(lp)).getPt(), left->getVertex(unsigned(ln)).getPt(),
             left->getVertex(unsigned(lm)).getPt());
    Triple b(right->getVertex(unsigned(rp)).getPt(), right->getVertex(unsigned(rn)).getPt(),
             right->getVertex(unsigned(rm)).getPt());
    // Faces meet in a single place, so there is no shared end line to spare and the blend is
    // switched on.
    GUalignSeamTangents(a.P, a.N, a.M, b.P, b.N, b.M, lp, ln, lm, rp, rn, rm, bias, leftScale,
                        rightScale, fixed, 1);
    a.store();
    b.store();
}

namespace {

// The tangents of every line of a pair's seam range along columns (isU) or
// rows; GUstitchHullTangentsU and GUstitchHullTangentsV below are its two
// faces.
void stitchHullTangents(int isU, GEO_Hull *left, GEO_Hull *right, float bias, int sharp,
                     float leftScale, float rightScale, const float extent[4],
                     GU_SeamRange &range, int fixed, int lp, int ln, int lm, int rp, int rn,
                     int rm, int blendFirst)
{
    // The range is matched here only if the point step has not already done so, for example when
    // tangents alone were asked for.
    if (range.count < 0)
        range.count = GUmatchHullSeams(left, right, extent[0], extent[1], extent[2], extent[3],
                                       sharp, range.firstA, range.firstB, range.sizeA,
                                       range.sizeB, isU, nullptr);
    if (range.count < 1 || range.sizeA < 1 || range.sizeB < 1)
        return;
    // The tangent indices count across the seam, unlike the range sizes, which count along it.
    const int nl = lineCount(left, isU), nr = lineCount(right, isU);
    for (int i : {lp, ln, lm})
        if (i < 0 || i >= nl)
            return;
    for (int i : {rp, rn, rm})
        if (i < 0 || i >= nr)
            return;
    for (int k = 0; k < range.count; k++) {
        const int la = (range.firstA + k) % range.sizeA, lb = (range.firstB + k) % range.sizeB;
        Triple a(seamPoint(left, isU, la, lp), seamPoint(left, isU, la, ln),
                 seamPoint(left, isU, la, lm));
        Triple b(seamPoint(right, isU, lb, rp), seamPoint(right, isU, lb, rn),
                 seamPoint(right, isU, lb, rm));
        // The first line follows the caller's blendFirst; the later lines are blended.
        GUalignSeamTangents(a.P, a.N, a.M, b.P, b.N, b.M, lp, ln, lm, rp, rn, rm, bias,
                            leftScale, rightScale, fixed, k == 0 ? blendFirst : 1);
        a.store();
        b.store();
    }
}

// A face against one row (isU) or column of a hull.
void stitchFaceHullTangents(int isU, GEO_Face *face, GEO_Hull *hull, float bias, float leftScale,
                         float rightScale, int line, int fixed, int fp, int fn, int fm, int hp,
                         int hn, int hm)
{
    // The face has one place on the seam and the hull a whole line of them, so only the hull
    // points on the given line take part. The face is the left side for bias and scale.
    const int nf = face->getVertexCount(), nh = lineCount(hull, isU);
    const int lines = isU ? int(hull->getNumRows()) : int(hull->getNumCols());
    // The line comes from an earlier insertion that may have given -1; then nothing is moved.
    if (line < 0 || line >= lines)
        return;
    for (int i : {fp, fn, fm})
        if (i < 0 || i >= nf)
            return;
    for (int i : {hp, hn, hm})
        if (i < 0 || i >= nh)
            return;
    Triple a(face->getVertex(unsigned(fp)).getPt(), face->getVertex(unsigned(fn)).getPt(),
             face->getVertex(unsigned(fm)).getPt());
    Triple b(seamPoint(hull, isU, line, hp), seamPoint(hull, isU, line, hn),
             seamPoint(hull, isU, line, hm));
    GUalignSeamTangents(a.P, a.N, a.M, b.P, b.N, b.M, fp, fn, fm, hp, hn, hm, bias, leftScale,
                        rightScale, fixed, 1);
    a.store();
    b.store();
}

// Shares the five seam-range integers of a pair with the range record.
void stitchHullTangentsShared(int isU, GEO_Hull *left, GEO_Hull *right, float bias, int sharp,
                              float leftScale, float rightScale, float leftStart, float leftEnd,
                              float rightStart, float rightEnd, int &firstLeft, int &firstRight,
                              int &leftCount, int &rightCount, int &count, int fixed, int lp,
                              int ln, int lm, int rp, int rn, int rm, int blendFirst)
{
    // Same exchange as for the points, which is how a range matched by the point step arrives here
    // with its count already set.
    GU_SeamRange range;
    range.firstA = firstLeft;
    range.firstB = firstRight;
    range.sizeA = leftCount;
    range.sizeB = rightCount;
    range.count = count;
    const float extent[4] = {leftStart, leftEnd, rightStart, rightEnd};
    stitchHullTangents(isU, left, right, bias, sharp, leftScale, rightScale, extent, range, fixed,
                       lp, ln, lm, rp, rn, rm, blendFirst);
    firstLeft = range.firstA;
    firstRight = range.firstB;
    leftCount = range.sizeA;
    rightCount = range.sizeB;
    count = range.count;
}

// One pair's seam tangents through the operation of its direction.
void stitchHullTangentsOf(int isU, GEO_Hull *left, GEO_Hull *right, float bias, int sharp,
                          float leftScale, float rightScale, const float extent[4],
                          GU_SeamRange &r, int fixed, int lp, int ln, int lm, int rp, int rn,
                          int rm, int blendFirst)
{
    (isU ? GUstitchHullTangentsU : GUstitchHullTangentsV)(
        left, right, bias, sharp, leftScale, rightScale, extent[0], extent[1], extent[2],
        extent[3], r.firstA, r.firstB, r.sizeA, r.sizeB, r.count, fixed, lp, ln, lm, rp, rn, rm,
        blendFirst);
}

// A face against one line of a hull through the operation of its direction.
void stitchFaceHullTangentsOf(int isU, GEO_Face *face, GEO_Hull *hull, float bias,
                              float leftScale, float rightScale, int line, int fixed, int fp,
                              int fn, int fm, int hp, int hn, int hm)
{
    (isU ? GUstitchFaceHullTangentsU : GUstitchFaceHullTangentsV)(
        face, hull, bias, leftScale, rightScale, line, fixed, fp, fn, fm, hp, hn, hm);
}

} // namespace

// Needs lp, ln, lm and their right counterparts from a column seam search. The range integers may
// be those left by the point operation on the same pair, or have a negative count to be matched
// first.
void
GUstitchHullTangentsU(GEO_Hull *left, GEO_Hull *right, float bias, int sharp, float leftScale,
                      float rightScale, float leftStart, float leftEnd, float rightStart,
                      float rightEnd, int &firstLeft, int &firstRight, int &leftCount,
                      int &rightCount, int &count, int fixed, int lp, int ln, int lm, int rp,
                      int rn, int rm, int blendFirst)
{
    stitchHullTangentsShared(1, left, right, bias, sharp, leftScale, rightScale, leftStart,
                             leftEnd, rightStart, rightEnd, firstLeft, firstRight, leftCount,
                             rightCount, count, fixed, lp, ln, lm, rp, rn, rm, blendFirst);
}

// Row seam version: the indices come from a search with isU off, and the range runs over columns.
void
GUstitchHullTangentsV(GEO_Hull *left, GEO_Hull *right, float bias, int sharp, float leftScale,
                      float rightScale, float leftStart, float leftEnd, float rightStart,
                      float rightEnd, int &firstLeft, int &firstRight, int &leftCount,
                      int &rightCount, int &count, int fixed, int lp, int ln, int lm, int rp,
                      int rn, int rm, int blendFirst)
{
    stitchHullTangentsShared(0, left, right, bias, sharp, leftScale, rightScale, leftStart,
                             leftEnd, rightStart, rightEnd, firstLeft, firstRight, leftCount,
                             rightCount, count, fixed, lp, ln, lm, rp, rn, rm, blendFirst);
}

// row picks the hull row that meets the face, while hp, hn and hm are columns on it.
void
GUstitchFaceHullTangentsU(GEO_Face *face, GEO_Hull *hull, float bias, float leftScale,
                          float rightScale, int row, int fixed, int fp, int fn, int fm, int hp,
                          int hn, int hm)
{
    stitchFaceHullTangents(1, face, hull, bias, leftScale, rightScale, row, fixed, fp, fn, fm, hp,
                           hn, hm);
}

// Here the hull line is a column, and hp, hn and hm are rows.
void
GUstitchFaceHullTangentsV(GEO_Face *face, GEO_Hull *hull, float bias, float leftScale,
                          float rightScale, int column, int fixed, int fp, int fn, int fm,
                          int hp, int hn, int hm)
{
    stitchFaceHullTangents(0, face, hull, bias, leftScale, rightScale, column, fixed, fp, fn, fm,
                           hp, hn, hm);
}

// Stitches the primitives of a group in order, or joins them to a target surface. The originals
// are deleted and replaced by compatible copies, so pointers to them are dead after a successful
// conversion. Returns 0, or -1 with an error added in most cases. parms is changed: equal range
// limits are parted and a hull stitch sets target to the converted copy, but group is put back.
int
GU_Detail::stitch(GU_StitchParms &parms)
{
    // Tested before any group is made, so this return has nothing to tidy up. A null target means
    // stitching neighbour to neighbour.
    if (parms.target && !(parms.target->getTypeId() & STITCH_HULLS)) {
        UTaddError("GU", GU_STITCH_ERR_TARGET);
        return -1;
    }
    // Parts equal limits so that the range has some length: 0 and 0 become 0 and 0.0001, while 0.5
    // and 0.5 become 0.4999 and 0.5.
    auto open = [](float &s, float &e) {
        if (s == e) {
            if (s < 0.0001f)
                e += 0.0001f;
            else
                s -= 0.0001f;
        }
    };
    open(parms.leftStart, parms.leftEnd);
    open(parms.rightStart, parms.rightEnd);

    // Kept because parms.group is pointed at working groups below, which may be destroyed before
    // the return.
    GB_Group *callerGroup = parms.group;
    GB_PrimitiveGroup *all = nullptr;
    if (!parms.group) {
        // Without a group the whole detail is stitched, through a temporary group in primitive
        // order.
        all = primitiveGroups().newWorkingGroup("__GU_STITCH_ALL__", 1);
        if (!all)
            return -1;
        for (unsigned i = 0; i < numPrimitives(); i++)
            all->add(primitive(i), 1);
        parms.group = all;
    }
    auto *input = static_cast<GB_PrimitiveGroup *>(parms.group);
    std::vector<GEO_Primitive *> members = groupMembers(*this, input);
    if (parms.target) {
        // The target must not be stitched to itself as a member, nor be deleted along with the
        // inputs when faces join it unconverted.
        members.erase(std::remove(members.begin(), members.end(), parms.target), members.end());
        input->remove(parms.target);
    }
    // The first member sets the kind for the whole group; an empty group counts as faces.
    const bool hulls = !members.empty() && (members[0]->getTypeId() & STITCH_HULLS);

    char name[64];
    if (parms.groupNames)
        std::snprintf(name, sizeof(name), "__gustitch%d", int(parms.groupNames->size()));
    else
        std::snprintf(name, sizeof(name), "__gu_stitch__");
    // Always a group of its own, even when the detail holds a group of that
    // name, which is neither emptied, filled nor destroyed.
    GB_PrimitiveGroup *out = primitiveGroups().newWorkingGroup(name, 1);
    int result = 0;
    // The returns from here on go through this, so that the working groups are released and the
    // caller's group is restored. The output group is handed over when the caller collects groups
    // and destroyed otherwise.
    auto cleanUp = [&]() {
        if (out) {
            if (parms.groupNames)
                parms.groupNames->push_back(out);
            else
                primitiveGroups().destroyGroup(out);
        }
        if (all)
            primitiveGroups().destroyGroup(all);
        // Must happen on failures too, or parms would keep a pointer to a group destroyed just
        // above.
        parms.group = callerGroup;
        return result;
    };
    if (!out) {
        result = -1;
        return cleanUp();
    }

    // Compatible copies replace the inputs.
    int rc;
    if (!hulls) {
        rc = makeFacesCompatible(input, out, 1, 1, 0, nullptr, 0, parms.interrupt);
    } else {
        // Partial means a limited range on either side, or several members sharing one target.
        // Both direction flags are then off, and the lines are matched pair by pair in
        // GUmatchHullSeams.
        const bool partial = parms.leftStart > 0.0f || parms.leftEnd < 1.0f ||
                             parms.rightStart > 0.0f || parms.rightEnd < 1.0f ||
                             (parms.target && members.size() + 1 > 2);
        // Put back for the conversion, so that target and members come out compatible with each
        // other.
        if (parms.target)
            input->add(parms.target, input->isOrdered());
        rc = makeSurfacesCompatible(input, out, 0, 0, 0, 0, !partial && !parms.isU,
                                    !partial && parms.isU, nullptr, parms.interrupt);
    }
    if (rc < 0) {
        UTaddError("GU", GU_STITCH_ERR_KIND);
        result = -1;
        return cleanUp();
    }
    // Order matters from here on: neighbours in this group are what gets stitched.
    out->setOrdered(1);
    std::vector<GEO_Primitive *> copies = groupMembers(*this, out);
    GEO_Primitive *converted = nullptr;
    if (hulls && parms.target) {
        // The copies follow the input group's order; the target's copy
        // moves to the end.
        const std::vector<GEO_Primitive *> order = groupMembers(*this, input);
        const auto at = std::find(order.begin(), order.end(), parms.target) - order.begin();
        // If the target's copy is not there, converted stays null, the original target is not
        // deleted and the stitch below ends with -1.
        if (size_t(at) < copies.size()) {
            converted = copies[size_t(at)];
            copies.erase(copies.begin() + at);
            copies.push_back(converted);
            // Removed and added again so that the group's order matches the vector, with the
            // target last.
            out->remove(converted);
            out->add(converted, 1);
        }
    }
    GB_PrimitiveGroup *doomed = primitiveGroups().newWorkingGroup("__gu_stitch_inputs__", 1);
    if (doomed) {
        // The originals go now that their copies exist; members holds dead pointers after the
        // deletion, so use copies from here on. The original target is deleted only if a converted
        // copy takes its place.
        for (GEO_Primitive *p : members)
            doomed->add(p);
        if (converted)
            doomed->add(parms.target);
        deletePrimitives(*doomed, 1);
        primitiveGroups().destroyGroup(doomed);
    }
    if (parms.target) {
        // Faces stitch to the target as it is; hulls to its converted copy.
        if (hulls)
            parms.target = converted;
        // The copies, no longer the inputs, are what stitchToSurface walks.
        parms.group = out;
        result = parms.target ? stitchToSurface(parms, hulls) : -1;
        return cleanUp();
    }
    parms.group = out;

    const unsigned kind = hulls ? STITCH_HULLS : STITCH_FACES;
    const int n = int(copies.size());
    const float extent[4] = {parms.leftStart, parms.leftEnd, parms.rightStart, parms.rightEnd};
    // Works from the last pair down, with the closing pair at the end. Four looped members give
    // the pairs 2-3, 1-2, 0-1 and then 0-3.
    for (int cur = n - 1; cur >= 0; cur--) {
        GEO_Primitive *l, *r;
        float lu = parms.leftU, ru = parms.rightU;
        if (cur > 0) {
            l = copies[size_t(cur - 1)];
            r = copies[size_t(cur)];
        } else {
            // With the wrap a single member closes on itself.
            if (!parms.loop || n < 1)
                break;
            l = copies[0];
            r = copies[size_t(n - 1)];
            // The closing pair joins the first member to the last at their opposite ends, so the
            // parameters are mirrored. With leftU = 1 and rightU = 0 the first member is joined at
            // 0 and the last at 1.
            lu = 1.0f - parms.leftU;
            ru = 1.0f - parms.rightU;
        }
        if (!(l->getTypeId() & kind) || !(r->getTypeId() & kind)) {
            UTaddError("GU", GU_STITCH_ERR_KIND);
            result = -1;
            return cleanUp();
        }
        // With neither operation wanted the pair is not refined, though its kind has still been
        // checked.
        if (!parms.doStitch && !parms.doTangent)
            continue;
        int lm = 0, lp = 0, ln = 0, rm = 0, rp = 0, rn = 0;
        if (hulls) {
            auto *lh = dynamic_cast<GEO_Hull *>(l), *rh = dynamic_cast<GEO_Hull *>(r);
            // The right hull is searched only after the left has succeeded. Both searches insert
            // lines even if only one of the two operations follows.
            if (!lh || !rh || GUfindHullSeam(lh, lu, parms.tolerance, lm, lp, ln, parms.isU) < 0 ||
                GUfindHullSeam(rh, ru, parms.tolerance, rm, rp, rn, parms.isU) < 0) {
                UTaddError("GU", GU_STITCH_ERR_KIND);
                result = -1;
                return cleanUp();
            }
            // A new record for each pair; the point step fills it and the tangent step reuses it.
            GU_SeamRange range;
            if (parms.doStitch)
                stitchHullPointsOf(parms.isU, lh, rh, parms.bias, parms.sharp, extent, range, lm,
                                   rm, 1, 1);
            if (parms.doTangent)
                stitchHullTangentsOf(parms.isU, lh, rh, parms.bias, parms.sharp,
                                     parms.leftScale, parms.rightScale, extent, range,
                                     parms.fixedIntersection, lp, ln, lm, rp, rn, rm, 1);
        } else {
            auto *lf = dynamic_cast<GEO_Face *>(l), *rf = dynamic_cast<GEO_Face *>(r);
            if (!lf || !rf || GUfindFaceSeam(lf, lu, parms.tolerance, lm, lp, ln) < 0 ||
                GUfindFaceSeam(rf, ru, parms.tolerance, rm, rp, rn) < 0) {
                UTaddError("GU", GU_STITCH_ERR_KIND);
                result = -1;
                return cleanUp();
            }
            // Points come before tangents, because the alignment places the neighbours relative to
            // the seam position; blending afterwards would move the seam away from them.
            if (parms.doStitch)
                GUstitchFacePoints(lf, rf, parms.bias, lm, rm);
            if (parms.doTangent)
                GUstitchFaceTangents(lf, rf, parms.bias, parms.leftScale, parms.rightScale,
                                     parms.fixedIntersection, lp, ln, lm, rp, rn, rm);
        }
    }
    return cleanUp();
}

// Joins the members of parms.group to the target, spreading them over its range along the seam.
// parms arrives by value, so the caller's copy is not changed. Returns -1 for a wrong target, a
// member of the wrong kind or a failed seam search, and 0 otherwise, an interrupted run included.
int
GU_Detail::stitchToSurface(GU_StitchParms parms, int hulls)
{
    auto *target = dynamic_cast<GEO_Hull *>(parms.target);
    if (!target || !(parms.target->getTypeId() & STITCH_HULLS)) {
        UTaddError("GU", GU_STITCH_ERR_TARGET);
        return -1;
    }
    const int isU = parms.isU;
    // Asks about the direction along the seam, which is V for a U stitch, since that is where the
    // members are spread out.
    const int wrap = isU ? target->isWrappedV() : target->isWrappedU();
    std::vector<GEO_Primitive *> members;
    // The target's copy is in the same group for a hull stitch and has to be left out.
    for (GEO_Primitive *p : groupMembers(*this, static_cast<GB_PrimitiveGroup *>(parms.group)))
        if (p != parms.target)
            members.push_back(p);
    const int n = int(members.size());
    const float w = parms.rightEnd - parms.rightStart;
    // -1 marks a face that has no line on the target; such a face is passed over in the walk.
    std::vector<int> faceLine(static_cast<size_t>(n), -1);
    std::vector<GU_SeamRange> ranges(static_cast<size_t>(n));
    // Equal shares of the target's range: with four members over 0 .. 1, member 1 gets 0.25 ..
    // 0.5. Neighbouring members share a limit, hence a line of the target.
    auto share = [&](int i, float &s, float &e) {
        s = parms.rightStart + float(i) * w / float(n);
        e = parms.rightStart + float(i + 1) * w / float(n);
    };
    // The target's extent is shared out among the members; with none, the
    // target still gets its seams below.
    if (n > 0 && !hulls) {
        std::vector<float> unit(static_cast<size_t>(n)), real(static_cast<size_t>(n));
        // Each face gets one line. Three faces on an open target go to 0, 0.5 and 1; on a wrapped
        // one to 0, 1/3 and 2/3, since 1 would fall on 0 again. A single face goes to the middle.
        for (int i = 0; i < n; i++)
            unit[size_t(i)] = n == 1 ? 0.5f * (parms.rightStart + parms.rightEnd)
                                     : parms.rightStart + float(i) * w / float(n - 1 + wrap);
        if (isU)
            target->unitToRealSequenceV(unit.data(), real.data(), n);
        else
            target->unitToRealSequenceU(unit.data(), real.data(), n);
        // The direction is negated because these lines cross the seam. They go in by rising index,
        // as the sequence conversion expects.
        for (int i = 0; i < n; i++)
            faceLine[size_t(i)] = GUinsertHullBreakpoint(target, !isU, real[size_t(i)], 1);
    } else if (n > 0) {
        for (int i = 0; i < n; i++) {
            auto *h = dynamic_cast<GEO_Hull *>(members[size_t(i)]);
            if (!h || !(members[size_t(i)]->getTypeId() & STITCH_HULLS)) {
                UTaddError("GU", GU_STITCH_ERR_KIND);
                return -1;
            }
            float s, e;
            share(i, s, e);
            GU_SeamRange &r = ranges[size_t(i)];
            // The ranges are matched for the whole group before a point moves. The seam searches
            // that follow refine in the other direction and so do not shift these line indices.
            r.count = GUmatchHullSeams(h, target, parms.leftStart, parms.leftEnd, s, e, 1,
                                       r.firstA, r.firstB, r.sizeA, r.sizeB, isU, nullptr);
        }
    }
    int tm = 0, tp = 0, tn = 0, tm2 = 0, tp2 = 0, tn2 = 0;
    if (GUfindHullSeam(target, parms.rightU, parms.tolerance, tm, tp, tn, isU) < 0)
        return -1;
    // A loop joins the members at both ends, so the target needs a second seam at the mirrored
    // parameter.
    if (parms.loop &&
        GUfindHullSeam(target, 1.0f - parms.rightU, parms.tolerance, tm2, tp2, tn2, isU) < 0)
        return -1;

    UT_Interrupt *intr = parms.interrupt;
    // A refused start still gets its opEnd and counts as no error; no point has been moved by
    // then.
    if (intr && !intr->opStart("Stitching")) {
        intr->opEnd();
        return 0;
    }
    int result = 0;
    for (int i = 0; i < n; i++) {
        // A user interrupt ends the walk with the result so far: the
        // members done stay stitched, and the cook that ran the stitch
        // notes the interruption itself.
        if (intr && intr->opInterrupt())
            break;
        GEO_Primitive *prim = members[size_t(i)];
        int m = 0, p = 0, q = 0, m2 = 0, p2 = 0, q2 = 0;
        if (auto *h = dynamic_cast<GEO_Hull *>(prim); h && (prim->getTypeId() & STITCH_HULLS)) {
            float s, e;
            // The same share as in the matching above, so the extent agrees with the range already
            // recorded.
            share(i, s, e);
            const float extent[4] = {parms.leftStart, parms.leftEnd, s, e};
            if (GUfindHullSeam(h, parms.leftU, parms.tolerance, m, p, q, isU) < 0 ||
                (parms.loop &&
                 GUfindHullSeam(h, 1.0f - parms.leftU, parms.tolerance, m2, p2, q2, isU) < 0)) {
                UTaddError("GU", GU_STITCH_ERR_KIND);
                result = -1;
                break;
            }
            GU_SeamRange &r = ranges[size_t(i)];
            if (parms.doStitch) {
                // blendFirst is set for the first member alone. A later member begins on a target
                // line that its predecessor has already blended, so its own point is brought to
                // the target instead of pulling that line again.
                stitchHullPointsOf(isU, h, target, parms.bias, 1, extent, r, m, tm, i == 0,
                                   i != n - 1);
                if (parms.loop)
                    stitchHullPointsOf(isU, h, target, parms.bias, 1, extent, r, m2, tm2, i == 0,
                                       i != n - 1);
            }
            if (parms.doTangent) {
                // The range was filled in the matching loop, so tangents work without the point
                // step. Again only the first member blends on its first line.
                stitchHullTangentsOf(isU, h, target, parms.bias, 1, parms.leftScale,
                                     parms.rightScale, extent, r, parms.fixedIntersection, p, q,
                                     m, tp, tn, tm, i == 0);
                if (parms.loop)
                    stitchHullTangentsOf(isU, h, target, parms.bias, 1, parms.leftScale,
                                         parms.rightScale, extent, r, parms.fixedIntersection,
                                         p2, q2, m2, tp2, tn2, tm2, i == 0);
            }
        } else if (auto *f = dynamic_cast<GEO_Face *>(prim);
                   f && (prim->getTypeId() & STITCH_FACES)) {
            if (GUfindFaceSeam(f, parms.leftU, parms.tolerance, m, p, q) < 0 ||
                (parms.loop && GUfindFaceSeam(f, 1.0f - parms.leftU, parms.tolerance, m2, p2, q2) < 0)) {
                UTaddError("GU", GU_STITCH_ERR_KIND);
                result = -1;
                break;
            }
            const int line = faceLine[size_t(i)];
            const int lines = isU ? int(target->getNumRows()) : int(target->getNumCols());
            // A face without a usable line is skipped without an error and the walk goes on.
            if (line < 0 || line >= lines)
                continue;
            // Blends one face vertex with the one target point where the face's line crosses the
            // given seam; an index out of range leaves both points alone.
            auto join = [&](int fm, int seam) {
                if (fm < 0 || fm >= f->getVertexCount() || seam < 0 ||
                    seam >= lineCount(target, isU))
                    return;
                GEO_Point *a = f->getVertex(unsigned(fm)).getPt();
                GEO_Point *b = seamPoint(target, isU, line, seam);
                const UT_Vector4 pos = mix(a->getPos(), b->getPos(), parms.bias);
                a->setPos(pos);
                b->setPos(pos);
            };
            if (parms.doStitch) {
                join(m, tm);
                if (parms.loop)
                    join(m2, tm2);
            }
            if (parms.doTangent) {
                stitchFaceHullTangentsOf(isU, f, target, parms.bias, parms.leftScale,
                                         parms.rightScale, line, parms.fixedIntersection, p, q, m,
                                         tp, tn, tm);
                // The second end uses the mirrored seams of both sides but the same target line,
                // as the face runs along that line from one seam to the other.
                if (parms.loop)
                    stitchFaceHullTangentsOf(isU, f, target, parms.bias, parms.leftScale,
                                             parms.rightScale, line, parms.fixedIntersection, p2,
                                             q2, m2, tp2, tn2, tm2);
            }
        } else {
            // Ends the walk at the first member of another kind; the members before it stay
            // stitched.
            UTaddError("GU", GU_STITCH_ERR_KIND);
            result = -1;
            break;
        }
    }
    // The failures inside the loop leave by break and not by return, so that the started operation
    // is closed here.
    if (intr)
        intr->opEnd();
    return result;
}
