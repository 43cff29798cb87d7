// Tracing a face's samples onto a surface along a vector (see the header).
#include "gu/spline/GU_ProjectTrack.h"

#include "geo/GEO_Face.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimSplineSurface.h"
#include "gu/spline/GU_ProjectParms.h"
#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GEO_SplineSurface.h"
#include "util/UT_Interrupt.h"
#include "math/UT_Vector2.h"

#include <algorithm>
#include <cmath>

namespace {

// Smallest squared length that still gives a direction.
constexpr float trkTiny = 1.1754944e-38f;
// Refinement steps between two samples at a polygon's end.
constexpr int trkRefineSteps = 4;
// An end is carried onto the domain's edge only from this close.
constexpr float trkExtendLimit = 0.05f;
// The smallest ray tolerance without the accurate test.
constexpr float trkMinRayTolerance = 0.003f;

const UT_Vector4 &trkPos(const GEO_PrimPoly &p, unsigned i)
{
    return p.getVertex(i).getPt()->getPos();
}
const UT_Vector4 &trkFirst(const GEO_PrimPoly &p) { return trkPos(p, 0); }
// Needs a polygon with at least one vertex: on an empty one the unsigned count less one wraps
// round to a huge index.
const UT_Vector4 &trkLast(const GEO_PrimPoly &p) { return trkPos(p, p.getFastVertexCount() - 1); }

// Equality of (u, v) points: a stored point must still read (u, v, 0, 1).
int trkSameUV(const UT_Vector4 &p, float u, float v)
{
    // Each coordinate gets its own 1e-5 margin, and z and w are held near 0 and 1, so a point
    // moved off the (u, v) plane does not count as equal.
    return std::fabs(p.x() - u) <= 1e-5f && std::fabs(p.y() - v) <= 1e-5f && p.z() > -1e-5f &&
           p.z() < 1e-5f && p.w() > 0.99999f && p.w() < 1.00001f;
}

int trkSame4(const UT_Vector4 &a, const UT_Vector4 &b)
{
    for (int c = 0; c < 4; c++)
        if (std::fabs(a[c] - b[c]) > 1e-5f)
            return 0;
    return 1;
}

float trkDist(const UT_Vector4 &a, float u, float v)
{
    // Only x and y count, as they hold u and v. The result is a (u, v) distance, in the same units
    // as the gap it is compared with.
    return std::hypot(a.x() - u, a.y() - v);
}
float trkDist(const UT_Vector4 &a, const UT_Vector4 &b) { return trkDist(a, b.x(), b.y()); }

// The point belongs to the detail and is in no polygon until the caller adds a vertex for it. One
// whose polygon is later dropped waits for removeUnusedPoints.
GEO_Point *trkPoint(GU_Detail &d, float u, float v)
{
    GEO_Point *pt = d.appendPoint();
    pt->setPos(UT_Vector4(u, v, 0, 1));
    return pt;
}

} // namespace

// A negative number of divisions becomes 0. It must otherwise be the number the samples were taken
// with, since sampleParameter turns a sample's index back into a face parameter from it.
GU_ProjectTracker::GU_ProjectTracker(GU_ProjectIntersector &rays, const GEO_Face &face,
                                     int divisions, float gap, const UT_BoundingRect &domain,
                                     GU_Detail &dest)
    : myRays(rays), myFace(face), myDivisions(std::max(divisions, 0)), myGap(gap),
      myDomain(domain), myDest(dest)
{
    // Only the first valid span is kept; the last one is asked for because getDomain returns both.
    int last = 0;
    face.getDomain(myFaceStart, last);
}

float
GU_ProjectTracker::sampleParameter(int i) const
{
    // The face numbers its spans from the first of its valid interval and
    // finds sample i's span itself, so a curve gets its knot values and a
    // polygon its vertex parameter.
    return myFace.sampleParameter(myFaceStart, 0, myDivisions, i);
}

int
GU_ProjectTracker::sampleFace(const GEO_Face &face, int divisions,
                              std::vector<UT_Vector4> &samples)
{
    samples.clear();
    int first = 0, last = 0;
    face.getDomain(first, last);
    if (divisions < 0 || last < first || !face.getVertexCount())
        return -1;
    // An upper bound on the samples, worked out in 64 bits so that large divisions cannot overflow
    // before the limit is tested. With 15 divisions and a last span of 3 it is 16 * 4 + 1 = 65,
    // the extra one being the closing sample.
    long long need =
        (static_cast<long long>(divisions) + 1) * (static_cast<long long>(last) + 1) + 1;
    if (need > GU_SplineSurface::theMaxSamples)
        return -1;
    samples.resize(size_t(need));
    // The face returns how many samples it wrote, which may be fewer than the bound. The array is
    // cut to that number, so callers can rely on its size.
    int n = face.evaluateSamples(first, last, divisions, samples.data());
    if (n < 0 || n > need) {
        samples.clear();
        return -1;
    }
    samples.resize(size_t(n));
    return n;
}

GEO_PrimPoly *
GU_ProjectTracker::startPolygon(float u, float v)
{
    GEO_PrimPoly *p = GU_PrimPoly::build(&myDest, 0, 1, 0);
    if (p)
        p->appendVertex(trkPoint(myDest, u, v));
    return p;
}

// Takes the polygon out of both tracks but only queues its deletion. Callers still hold plain
// pointers to it during the sample, and isDropped can tell them so while the polygon exists.
// Dropping it twice has no effect, so it is queued once.
void
GU_ProjectTracker::dropPolygon(GEO_PrimPoly *p)
{
    if (!p || isDropped(p))
        return;
    for (Track *t : {&myForward, &myBackward}) {
        if (t->first == p)
            t->first = nullptr;
        if (t->current == p)
            t->current = nullptr;
    }
    myDropped.push_back(p);
}

int
GU_ProjectTracker::isDropped(const GEO_PrimPoly *p) const
{
    // A plain search will do, as projectSamples empties the list after each sample it traces.
    for (const GEO_PrimPoly *d : myDropped)
        if (d == p)
            return 1;
    return 0;
}

void
GU_ProjectTracker::flushDropped()
{
    // Their points stay until the sweep at the end of the tracing: deleting
    // points costs a pass over the detail each time, and a face whose every
    // sample starts a polygon of its own drops one per sample.
    for (GEO_PrimPoly *d : myDropped)
        myDest.deletePrimitive(d, 0);
    // From here isDropped no longer knows these polygons, so pointers to them must not be used
    // after a flush.
    myDropped.clear();
}

// Sweeps only the points from index from on, which is the number of points the detail had before
// the tracing. Unused points that were there earlier are left alone. When from is 0 all points are
// new and no group is needed.
void
GU_ProjectTracker::removeUnusedPoints(unsigned from)
{
    if (!from) {
        myDest.removeUnusedPoints(nullptr);
        return;
    }
    GB_PointGroup *made = myDest.pointGroups().newWorkingGroup("__gu_project_points", 1);
    if (!made)
        return;
    for (unsigned i = from; i < myDest.numPoints(); i++)
        made->add(myDest.point(i));
    myDest.removeUnusedPoints(made);
    myDest.destroyPointGroup(made);
}

// Appends b to the end of a and drops b; a is the one that lives on. The drop also clears a
// track's current piece if that was b, so a caller that wants the track to go on with a must set
// it after this call.
void
GU_ProjectTracker::mergeProjectionPolygons(GEO_PrimPoly *a, GEO_PrimPoly *b)
{
    if (!a || !b || a == b || !a->getFastVertexCount() || !b->getFastVertexCount())
        return;
    for (Track *t : {&myForward, &myBackward})
        if (t->first == b)
            t->first = nullptr;
    // Where a ends exactly on b's first point, a gives up its last vertex so that the point
    // appears once in the joined piece. A piece with a single vertex keeps it, so that a is never
    // empty when b is attached.
    if (trkSame4(trkLast(*a), trkFirst(*b)) && a->getFastVertexCount() > 1)
        a->deleteVertex(a->getFastVertexCount() - 1);
    // The attach copies b's points into a; b's own are left unused.
    a->attach(b, 0, 0.5f, 1.0f, nullptr);
    dropPolygon(b);
}

// Follows the direction of the polygon's outermost segment from its end to the edge of the domain,
// and adds a vertex there if the edge is close enough. With the end at (0.98, 0.5), its neighbour
// at (0.96, 0.5) and an edge at u = 1, the way is 0.02: a tolerance of 0.03 adds (1, 0.5), one of
// 0.01 adds nothing. Returns 1 if a vertex was added.
int
GU_ProjectTracker::extendToDomainBoundary(GEO_PrimPoly &poly, float tol, int atStart,
                                          const UT_BoundingRect &domain)
{
    unsigned n = poly.getFastVertexCount();
    if (n < 2)
        return 0;
    float limit = std::min(tol, trkExtendLimit);
    const UT_Vector4 &end = atStart ? trkPos(poly, 0) : trkPos(poly, n - 1);
    const UT_Vector4 &prev = atStart ? trkPos(poly, 1) : trkPos(poly, n - 2);
    UT_Vector2 d(end.x() - prev.x(), end.y() - prev.y());
    float len2 = d.x() * d.x() + d.y() * d.y();
    // The direction is brought to unit length so that t is a (u, v) distance and can be compared
    // with the limit.
    if (len2 > trkTiny) {
        float len = std::sqrt(len2);
        d = UT_Vector2(d.x() / len, d.y() / len);
    }
    float t = 0;
    UT_Vector2 hit;
    if (!domain.intersectRay(UT_Vector2(end.x(), end.y()), d, 1e17f, &t, &hit) || t >= limit)
        return 0;
    // An end already on the edge gets no second vertex at the same place.
    if (trkSameUV(end, hit.x(), hit.y()))
        return 0;
    GU_Detail *dest = static_cast<GU_Detail *>(poly.getDetail());
    GEO_Point *pt = trkPoint(*dest, hit.x(), hit.y());
    if (atStart)
        poly.insertVertex(pt, 0);
    else
        poly.appendVertex(pt);
    return 1;
}

// Halves the face's parameter interval between samples i - 1 and i to find where the piece really
// ends. A hit that continues the piece is added and the search moves outward; a miss moves it back
// inward. At a piece's end on the interval 0 to 1, a hit at 0.5 is added, a miss at 0.75 makes
// 0.625 the next try, and four such steps leave 1/16 of the interval. Returns the number of
// vertices added.
int
GU_ProjectTracker::refineProjectionEnd(GEO_PrimPoly &poly, int atStart, int i, float orientation,
                                       const Track &t)
{
    // Sample 0 has no sample before it, so there is no interval to search.
    if (i < 1 || !poly.getFastVertexCount())
        return 0;
    float u0 = sampleParameter(i - 1), u1 = sampleParameter(i);
    int added = 0;
    for (int step = 0; step < trkRefineSteps; step++) {
        float m = 0.5f * (u0 + u1);
        UT_Vector4 pos;
        myFace.evaluateAt(m, pos);
        float u, v, o;
        int hit = myRays.sendRay(UT_Vector3(pos.x(), pos.y(), pos.z()), t.dir, t.ray, u, v, o);
        // Read again at each step, because the vertex added in the last step is now the end.
        const UT_Vector4 &end = atStart ? trkFirst(poly) : trkLast(poly);
        if (hit && trkSameUV(end, u, v))
            break;
        if (hit && trkDist(end, u, v) >= myGap)
            continue;
        // The orientation's sign tells which side of the surface the ray meets. Where the sign
        // changes the surface has turned over, and the hit counts as lying beyond this piece.
        if (hit && o * orientation > 0) {
            GEO_Point *pt = trkPoint(myDest, u, v);
            if (atStart) {
                poly.insertVertex(pt, 0);
                u1 = m;
            } else {
                // At a piece's end the hits lie on the lower side of the interval, at a piece's
                // start on the upper side, so the two cases move opposite bounds.
                poly.appendVertex(pt);
                u0 = m;
            }
            added++;
        } else if (atStart) {
            u0 = m;
        } else {
            u1 = m;
        }
    }
    return added;
}

// Casts sample i along one track and extends, ends or starts that track's piece. Returns the piece
// the sample now lies on, or null on a miss. The caller compares it with the piece held before to
// see what ended and what began.
GEO_PrimPoly *
GU_ProjectTracker::projectSample(int i, const UT_Vector3 &pos, Track &t, int firstSample)
{
    GEO_PrimPoly *old = t.current;
    float u, v, o;
    if (!myRays.sendRay(pos, t.dir, t.ray, u, v, o)) {
        // The surface was left somewhere after the last sample, so the end is refined first. Only
        // a piece that still has a single point after that is dropped.
        if (t.current) {
            refineProjectionEnd(*t.current, 0, i, t.orientation, t);
            if (t.current->getFastVertexCount() < 2)
                dropPolygon(t.current);
            t.current = nullptr;
        }
        t.continuous = 0;
        return nullptr;
    }
    // A hit continues the piece only if it is near the piece's last vertex and on the same side of
    // the surface. A jump or a fold therefore starts a new polygon.
    if (t.current && trkDist(trkLast(*t.current), u, v) < myGap && o * t.orientation > 0) {
        if (trkSameUV(trkLast(*t.current), u, v))
            return t.current;
        t.current->appendVertex(trkPoint(myDest, u, v));
    } else {
        if (t.current) {
            if (t.current->getFastVertexCount() < 2)
                dropPolygon(t.current);
            else
                myCompleted++;
        }
        t.continuous = 0;
        t.current = startPolygon(u, v);
    }
    // One piece gave way to another between two samples, so both ends are refined: the old one
    // forward from sample i - 1, the new one back from sample i. The old one goes first because it
    // needs the track's orientation before the new one overwrites it.
    if (!firstSample && t.current != old) {
        if (old && !isDropped(old))
            refineProjectionEnd(*old, 0, i, t.orientation, t);
        t.orientation = o;
        if (t.current)
            refineProjectionEnd(*t.current, 1, i, o, t);
    } else {
        t.orientation = o;
    }
    return t.current;
}

// Called after both tracks have handled sample i. Here a and b are the pieces the tracks held
// before it, null if dropped since. It joins pieces that ended with pieces that began or ended
// nearby, and carries what really ended to the domain's edge.
void
GU_ProjectTracker::joinProjectionTracks(int i, GEO_PrimPoly *a, GEO_PrimPoly *b)
{
    Track &fw = myForward, &bw = myBackward;
    int beganA = fw.current && fw.current != a;
    int beganB = bw.current && bw.current != b;
    // The new starts stay in locals until the end, since fw.start and bw.start still describe the
    // ended pieces and are read below.
    int startA = beganA ? i : fw.start;
    int startB = beganB ? i : bw.start;
    int endedA = a && a != fw.current;
    int endedB = b && b != bw.current;

    // A piece that ended on one track continues on the other where that
    // one began close to it.
    if (endedA && beganB && trkDist(trkLast(*a), trkFirst(*bw.current)) < myGap) {
        // With a gap of 0.014, a forward piece ending at (0.5, 0.5) takes in a backward piece that
        // begins at (0.505, 0.5). The backward track goes on with the joined piece, which keeps
        // the start it had on the forward track.
        mergeProjectionPolygons(a, bw.current);
        bw.current = a;
        startB = fw.start;
        endedA = 0;
        beganB = 0;
    }
    if (endedB && beganA && fw.current && trkDist(trkLast(*b), trkFirst(*fw.current)) < myGap) {
        mergeProjectionPolygons(b, fw.current);
        fw.current = b;
        startA = bw.start;
        endedB = 0;
    }
    if (!endedA && !endedB) {
        fw.start = startA;
        bw.start = startB;
        return;
    }

    // Two pieces that began together at one place are one piece run from
    // its far end.
    int together = (fw.start == bw.start || std::abs(fw.start - bw.start) == 1) &&
                   fw.start >= 1 && a && b && trkDist(trkFirst(*a), trkFirst(*b)) < myGap;
    // Noted now, because the joins below clear the separate flags.
    int bothEnded = endedA && endedB;
    int extend = 1;
    if (together) {
        if (endedA) {
            // The track that holds b is looked up before the merge, as the merge drops b and
            // clears it from the track.
            Track *holder = fw.current == b ? &fw : (bw.current == b ? &bw : nullptr);
            // Reversed, a ends at the shared start, so appending b gives one run from a's far end
            // to b's far end. If b is still being traced, its track goes on adding to that far
            // end.
            a->reverse();
            mergeProjectionPolygons(a, b);
            if (!endedB) {
                if (holder) {
                    holder->current = a;
                    (holder == &fw ? startA : startB) = -2;
                }
                endedA = 0;
                extend = 0;
            }
            // After the reversal a no longer starts where it did, so it cannot serve as the piece
            // that the end of a closed face runs into.
            for (Track *t : {&fw, &bw})
                if (t->first == a)
                    t->first = nullptr;
        } else {
            Track *holder = fw.current == a ? &fw : (bw.current == a ? &bw : nullptr);
            b->reverse();
            mergeProjectionPolygons(b, a);
            if (holder) {
                // The start of -2 marks a joined piece. It is neither equal nor next to a start of
                // 1 or more, so the piece is not taken again for one that began together with
                // another.
                holder->current = b;
                (holder == &fw ? startA : startB) = -2;
            }
            for (Track *t : {&fw, &bw})
                if (t->first == b)
                    t->first = nullptr;
            extend = 0;
        }
        endedB = 0;
        // Both pieces began at one place and ended at one place, so the joined run is a loop and
        // has no ends to extend.
        if (endedA && bothEnded && trkDist(trkFirst(*a), trkLast(*a)) < myGap) {
            a->close();
            extend = 0;
        }
    } else if (bothEnded && trkDist(trkLast(*a), trkLast(*b)) < myGap) {
        // The pieces met at their ends. Reversed, a starts at the meeting place and can follow b;
        // b then stands for both and has its two ends extended below.
        a->reverse();
        mergeProjectionPolygons(b, a);
        endedA = 0;
    }

    if (extend) {
        // A piece that began at sample 0 starts where the face starts, not where the surface was
        // entered, so its start is left alone here.
        if (endedA && fw.start != 0)
            extendToDomainBoundary(*a, myGap, 1, myDomain);
        if (endedB && bw.start != 0)
            extendToDomainBoundary(*b, myGap, 1, myDomain);
        if (endedA)
            extendToDomainBoundary(*a, myGap, 0, myDomain);
        if (endedB)
            extendToDomainBoundary(*b, myGap, 0, myDomain);
    }
    fw.start = startA;
    bw.start = startB;
}

// Settles the piece still open when the samples run out. One left with a single point is dropped.
void
GU_ProjectTracker::finishProjectionTrack(Track &t)
{
    GEO_PrimPoly *p = t.current;
    if (!p)
        return;
    if (p->getFastVertexCount() < 2) {
        dropPolygon(p);
        return;
    }
    // A piece that began at the first sample of a closed face and is still current has gone all
    // the way round, so it becomes a loop.
    if (t.continuous || p == t.first) {
        p->close();
        return;
    }
    extendToDomainBoundary(*p, myGap, 1, myDomain);
    // On a closed face the last sample leads back to the first, so a last piece that ends near the
    // first piece's start takes that piece in.
    if (t.first && !isDropped(t.first) && trkDist(trkLast(*p), trkFirst(*t.first)) < myGap)
        mergeProjectionPolygons(p, t.first);
}

// Traces the samples along dir and against it at the same time, so the face may lie on either side
// of the surface or pass through it. The samples must come from sampleFace with the tracker's own
// face and divisions. Returns the number of pieces ended by a jump or a fold, not the number of
// polygons made.
int
GU_ProjectTracker::projectSamples(const UT_Vector4 *samples, int count, const UT_Vector3 &dir,
                                  int closed)
{
    myForward = Track();
    myBackward = Track();
    myForward.dir = dir;
    myBackward.dir = -dir;
    myForward.ray = myBackward.ray = myRay;
    myForward.ray.nearLimit = 0;
    // The smallest positive near limit on the backward side, against 0 on the forward side, keeps
    // a sample lying on the surface itself from being hit at distance 0 by both tracks.
    myBackward.ray.nearLimit = trkTiny;
    myForward.continuous = myBackward.continuous = closed ? 1 : 0;
    myCompleted = 0;
    unsigned pointsBefore = myDest.numPoints();
    int firstSample = 1;
    GU_Poll intr(myInterrupt);
    for (int i = 0; samples && i < count; i++) {
        // Each sample casts two rays and refines ends with more.
        if (i % 64 == 0 && intr.opInterrupt())
            break;
        const UT_Vector4 &s = samples[i];
        // A sample at the same place as the one before would cast the same rays, so it leaves both
        // tracks as they are.
        if (i > 0) {
            const UT_Vector4 &p = samples[i - 1];
            if (std::fabs(s.x() - p.x()) <= 1e-5f && std::fabs(s.y() - p.y()) <= 1e-5f &&
                std::fabs(s.z() - p.z()) <= 1e-5f)
                continue;
        }
        UT_Vector3 pos(s.x(), s.y(), s.z());
        // Taken before the casts, which may replace the current pieces; the join needs both the
        // old and the new ones.
        GEO_PrimPoly *a = myForward.current, *b = myBackward.current;
        GEO_PrimPoly *fa = projectSample(i, pos, myForward, firstSample);
        if (i == 0 && closed && fa)
            myForward.first = fa;
        GEO_PrimPoly *fb = projectSample(i, pos, myBackward, firstSample);
        if (i == 0 && closed && fb)
            myBackward.first = fb;
        joinProjectionTracks(i, isDropped(a) ? nullptr : a, isDropped(b) ? nullptr : b);
        // Only after the join, which may still drop polygons and asks isDropped about others.
        flushDropped();
        firstSample = 0;
    }
    // A piece can change tracks in a join. If one track's first piece is the other's current one,
    // it is forgotten here, or finishing the one track could append the polygon that the other has
    // still to finish.
    if (myForward.first && myForward.first == myBackward.current)
        myForward.first = nullptr;
    if (myBackward.first && myBackward.first == myForward.current)
        myBackward.first = nullptr;
    finishProjectionTrack(myForward);
    finishProjectionTrack(myBackward);
    flushDropped();
    // Comes after the last flush, when the points of dropped polygons are in no polygon any more.
    removeUnusedPoints(pointsBefore);
    return myCompleted;
}

// Strings the closest surface points of the samples into (u, v) pieces, in one pass and without
// tracks, as there is no ray direction. Returns the number of points added to dest, or -1 if there
// are no samples or the operation may not start.
int
GU_ProjectTracker::projectMinimumDistance(GU_ProjectNearest &nearest, const UT_Vector4 *samples,
                                          int count, int closed, float gap,
                                          const UT_BoundingRect &domain, GU_Detail &dest,
                                          UT_Interrupt *interrupt)
{
    GU_Poll intr(interrupt);
    if (!intr.opStart("Calculating Minimum Distance") || !samples || count <= 0) {
        intr.opEnd();
        return -1;
    }
    unsigned primsBefore = dest.numPrimitives(), pointsBefore = dest.numPoints();
    GEO_PrimPoly *current = nullptr, *lastFinished = nullptr, *first = nullptr;
    float pu = 0, pv = 0;
    int havePrev = 0;
    for (int i = 0; i < count; i++) {
        if (i % 64 == 0 && intr.opInterrupt())
            break;
        const UT_Vector4 &s = samples[i];
        float u, v;
        // A sample without a closest point is passed over and does not end the piece; the next one
        // found is measured against the last one found.
        if (!nearest.closestPoint(UT_Vector3(s.x(), s.y(), s.z()), 1e17f, u, v))
            continue;
        if (havePrev) {
            if (std::fabs(u - pu) < 1e-5f && std::fabs(v - pv) < 1e-5f)
                continue;
            // A jump of a gap or more ends the piece; a piece of one point
            // is no piece.
            if (current && !(std::hypot(u - pu, v - pv) < gap)) {
                if (current->getFastVertexCount() < 2) {
                    dest.deletePrimitive(current, 1);
                } else {
                    extendToDomainBoundary(*current, gap, 0, domain);
                    // The first piece's start is left alone, because on a closed face the last
                    // piece may still run into it. lastFinished is set only after this test, so it
                    // is null exactly for that first piece.
                    if (lastFinished)
                        extendToDomainBoundary(*current, gap, 1, domain);
                    lastFinished = current;
                    if (!first)
                        first = current;
                }
                current = nullptr;
            }
        }
        if (!current)
            current = GU_PrimPoly::build(&dest, 0, 1, 0);
        if (!current)
            break;
        current->appendVertex(trkPoint(dest, u, v));
        pu = u;
        pv = v;
        havePrev = 1;
    }

    // A closed face whose whole projection is one piece needs a triangle at
    // least to stay a loop.
    unsigned minimum = closed && dest.numPrimitives() - primsBefore == 1 ? 3 : 2;
    GEO_PrimPoly *last = current;
    // A lone piece of two points on a closed face is removed here, while on an open face it stays.
    // The piece finished before, if there is one, then counts as the last.
    if (current && current->getFastVertexCount() < minimum) {
        dest.deletePrimitive(current, 1);
        last = lastFinished;
    } else if (current && lastFinished) {
        extendToDomainBoundary(*current, gap, 1, domain);
    }
    if (last) {
        if (!first)
            first = last;
        if (closed) {
            // Around a closed face the last piece runs on into the first.
            if (trkDist(trkLast(*last), trkFirst(*first)) < gap) {
                if (last == first) {
                    last->close();
                } else {
                    // The attach copies the first piece's points, so the first piece can go
                    // together with its own.
                    last->attach(first, 0, 0.5f, 1.0f, nullptr);
                    dest.deletePrimitive(first, 1);
                }
            } else {
                extendToDomainBoundary(*last, gap, 0, domain);
                // The first piece's start was held back until now; as nothing runs into it, it is
                // carried to the edge like the others.
                extendToDomainBoundary(*first, gap, 1, domain);
            }
        }
    }
    intr.opEnd();
    return int(dest.numPoints() - pointsBefore);
}

namespace {

// The surface's valid (u, v) rectangle and the gap along a vector (the gap
// tolerance times the domain's diagonal); 0 without bases.
int trkDomain(const GEO_Hull *hull, const GU_ProjectParms &parms, UT_BoundingRect &domain,
              float &gap)
{
    const auto *surface = dynamic_cast<const GEO_SplineSurface *>(hull);
    if (!surface || !surface->getUBasis() || !surface->getVBasis())
        return 0;
    const GB_Basis &ub = *surface->getUBasis(), &vb = *surface->getVBasis();
    float lenU = ub.getDomainLength(), lenV = vb.getDomainLength();
    // On a domain of 1 by 1 the diagonal is about 1.414, so a gap tolerance of 0.01 gives a gap of
    // about 0.0141.
    gap = std::sqrt(lenU * lenU + lenV * lenV) * parms.gapTolerance;
    domain = UT_BoundingRect(UT_Vector2(ub.unitToDomain(0), vb.unitToDomain(0)),
                             UT_Vector2(ub.unitToDomain(1), vb.unitToDomain(1)));
    return 1;
}

// Casts the face onto the surface into (u, v) polygons in dest, within an
// operation the caller has started: along the direction through rays, or
// with side GU_PROJECT_MINIMUM_DISTANCE through nearest. The number of
// polygons made, or -1 when the query that is needed is missing, the face
// cannot be sampled or the operation was interrupted.
int trkCast(const GEO_Hull *hull, const GEO_Face &face, const GU_ProjectParms &parms,
            GU_ProjectIntersector *rays, GU_ProjectNearest *nearest, GU_Detail &dest)
{
    UT_BoundingRect domain;
    float gap = 0;
    int minimumDistance = parms.side == GU_PROJECT_MINIMUM_DISTANCE;
    if (!trkDomain(hull, parms, domain, gap) || (minimumDistance ? !nearest : !rays))
        return -1;
    GU_Poll intr(parms.interrupt);
    std::vector<UT_Vector4> samples;
    int count = GU_ProjectTracker::sampleFace(face, parms.divisions, samples);
    if (count < 0 || intr.opInterrupt())
        return -1;
    unsigned before = dest.numPrimitives();
    if (minimumDistance) {
        // The gap tolerance is a (u, v) distance here, not scaled.
        if (GU_ProjectTracker::projectMinimumDistance(*nearest, samples.data(), count,
                                                      face.isClosed(), parms.gapTolerance, domain,
                                                      dest, parms.interrupt) < 0)
            return -1;
    } else {
        UT_Vector3 dir = parms.useFaceNormal ? face.computeNormal() : parms.direction;
        float len2 = dir.x() * dir.x() + dir.y() * dir.y() + dir.z() * dir.z();
        // A direction too short to normalize is passed on as it is, which avoids a division by
        // zero.
        if (len2 > trkTiny && len2 != 1)
            dir = dir * (1 / std::sqrt(len2));
        GU_ProjectRay ray;
        ray.farthest = parms.side == GU_PROJECT_FARTHEST;
        // Without the accurate test a hit is only as good as the sampled
        // surface, so the tolerance does not go below 0.003.
        ray.tolerance = parms.accurate ? parms.rayTolerance
                                       : std::max(parms.rayTolerance, trkMinRayTolerance);
        ray.option = parms.rayOption;
        ray.accurate = parms.accurate;
        GU_ProjectTracker tracker(*rays, face, parms.divisions, gap, domain, dest);
        tracker.setRay(ray);
        tracker.setInterrupt(parms.interrupt);
        tracker.projectSamples(samples.data(), count, dir, face.isClosed());
    }
    // Only the polygons added by this call count, as dest may hold others already. An interrupt
    // during the tracing turns the result into -1, though the polygons made so far stay in dest.
    return intr.opInterrupt() ? -1 : int(dest.numPrimitives() - before);
}

// The points of the polygon's last and first vertices agree.
int trkClosingRepeat(const GEO_PrimPoly &p)
{
    // The count is tested before the points are compared, since an empty polygon has no last
    // vertex to read.
    unsigned n = p.getFastVertexCount();
    return p.isClosed() && n && trkSame4(trkLast(p), trkFirst(p));
}

} // namespace

int
GU_SplineSurface::traceFace(const GEO_Face &face, const GU_ProjectParms &parms,
                            GU_ProjectIntersector *rays, GU_ProjectNearest *nearest,
                            GU_Detail &polygons)
{
    // Leaves the raw (u, v) polygons to the caller, without fitting curves or touching the
    // surface's profiles. opEnd is called even when the start was refused.
    GU_Poll intr(parms.interrupt);
    int result = -1;
    if (intr.opStart("Projecting Along Vector"))
        result = trkCast(mySurface, face, parms, rays, nearest, polygons);
    intr.opEnd();
    return result;
}

int
GU_SplineSurface::projectFace(GEO_Face *face, const GU_ProjectParms &parms,
                              GU_ProjectIntersector *rays, GU_ProjectNearest *nearest)
{
    auto *surface = dynamic_cast<GEO_SplineSurface *>(mySurface);
    if (!face || !surface)
        return -1;
    GU_Poll intr(parms.interrupt);
    if (!intr.opStart("Projecting Along Vector")) {
        intr.opEnd();
        return -1;
    }
    // The polygons live in a detail of their own that goes away on return; what remains is the
    // trim curves built on the surface's profiles.
    GU_Detail polygons;
    int made = trkCast(mySurface, *face, parms, rays, nearest, polygons);
    // A face that misses the surface makes no polygons and still succeeds, with no profile added.
    int result = made < 0 ? -1 : 0;
    // A polygon face is fitted with NURB curves, a curve face with curves
    // of its own kind.
    unsigned fitType = face->getTypeId() == GEOPRIMPOLY ? unsigned(GEOPRIMNURBCURVE)
                                                       : face->getTypeId();
    // The detail starts empty, so the traced polygons are primitives 0 to made - 1, and made was
    // fixed before the fits could add more. A failure or an interrupt ends the loop, but trim
    // curves built in earlier rounds stay on the surface.
    for (int k = 0; k < made; k++) {
        if (intr.opInterrupt()) {
            result = -1;
            break;
        }
        auto *poly = dynamic_cast<GEO_PrimPoly *>(polygons.primitive(unsigned(k)));
        if (!poly) {
            result = -1;
            break;
        }
        // The fit repeats a closed polygon's first point at its end, so a
        // repeat the tracing left there goes first.
        if (trkClosingRepeat(*poly))
            poly->deleteVertex(poly->getFastVertexCount() - 1);
        GU_Primitive *fit = polygons.approximateFace(poly, fitType, parms.fitOrder,
                                                     parms.fitTolerance, 0, parms.fitOption ? 0 : 1,
                                                     parms.interrupt);
        auto *curve = fit ? dynamic_cast<GEO_Face *>(fit->getPrimitive()) : nullptr;
        if (!curve || !curve->buildTrimCurve(surface->profiles(1), 1)) {
            result = -1;
            break;
        }
    }
    intr.opEnd();
    return result;
}
