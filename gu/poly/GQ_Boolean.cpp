// The polygon boolean of two closed polygonal objects: both are copied into
// the structure's detail and each gets a quad-edge structure. Each object is
// classified against the other's ray tree (points, then faces by their
// points), its edges are split where they cross the other surface, and the
// curves through those points are traced into both objects at once as
// chains of intersection edges. Every face the curves cross is rebuilt as
// one polygon per loop, the regions between the curves take the class of
// most of their faces, and the operation keeps and reverses faces by its
// table. An attempt whose curves do not close is made again with A moved by
// a small random offset.

#include "gu/poly/GQ_Detail.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimPoly.h"
#include "gu/ray/GU_RayInfo.h"
#include "gu/ray/GU_RayTree.h"
#include "math/UT_BoundingBox.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Rand.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using BoolVec = UT_Vector3;

// The names of the boolean's own attributes, and their slots in the
// structure's offset list.
const char *const theUniqueAttrib = "_unique_";
const char *const theFaceAttrib = "_face_";
const char *const theNewAttrib = "_new_";
enum GQ_BooleanOffset { GQ_OFF_UNIQUE, GQ_OFF_FACE, GQ_OFF_NEW, GQ_OFF_COUNT };

// What the inputs of a boolean lack, 0 when they are usable: polygons
// only (GQ_ERR_A_NOT_POLY, GQ_ERR_B_NOT_POLY), at positions that are
// finite numbers (GQ_ERR_DEGENERATE: such positions make no solid).
int booleanInputError(GU_Detail *a, GU_Detail *b)
{
    for (GU_Detail *d : {a, b})
        for (unsigned i = 0; i < d->numPrimitives(); i++)
            if (!(d->primitive(i)->getTypeId() & GEOPRIMPOLY))
                return d == a ? GQ_ERR_A_NOT_POLY : GQ_ERR_B_NOT_POLY;
    for (GU_Detail *d : {a, b})
        for (unsigned i = 0; i < d->numPoints(); i++) {
            const UT_Vector4 &p = d->point(i)->getPos();
            if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z()))
                return GQ_ERR_DEGENERATE;
        }
    return 0;
}

// Bytes of the output detail's geometry per element, as its pools take
// them: a point with the boolean's "_new_" value, a polygon with its
// "_face_" value and its place in its object's group, a vertex past the
// four a polygon holds in place.
const double theGeoPointBytes = 80;
const double theGeoPolygonBytes = 128;
const double theGeoVertexBytes = 8;
// What a stashed point and polygon hold, without attribute values.
const double theStashedPointBytes = 32;
const double theStashedPolygonBytes = 48;
// Bytes of a ray tree per face it holds, and of its build's scratch.
const double theTreeFaceBytes = 96;
const double theTreeBuildBytes = 128;
// Bytes per point of a structure's build scratch (the fused-point lists
// and the sort along an axis).
const double theBuildPointBytes = 128;
// Bytes per face of the hole pass and per side of the closure check.
const double theHoleFaceBytes = 128;
const double theSideBytes = 28;

// The faces and sides a detail's polygons make when they are cut into
// convex pieces of at most faceLimit sides: each piece past the first adds
// a diagonal, two sides.
void
convexCounts(const GU_Detail &d, int faceLimit, double &faces, double &sides)
{
    faces = sides = 0;
    const int per = std::max(faceLimit, 3) - 2;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const int n = d.primitive(i)->getVertexCount();
        const int pieces = n > faceLimit ? (n - 2 + per - 1) / per : 1;
        faces += pieces;
        sides += n + 2.0 * (pieces - 1);
    }
}

// The bytes the boolean of a and b takes at its peak beside its inputs:
// the output detail with both objects in it, and either the two quad-edge
// structures with their ray trees (and the scratch of the build running)
// or, once they are gone, the hole pass and the closure check over the
// output. Both objects are closed surfaces: each side is shared by two
// faces.
double
booleanBytes(const GU_Detail &a, const GU_Detail &b, int faceLimit)
{
    double faces[2], sides[2];
    convexCounts(a, faceLimit, faces[0], sides[0]);
    convexCounts(b, faceLimit, faces[1], sides[1]);
    const double points[2] = {double(a.numPoints()), double(b.numPoints())};
    const double allPoints = points[0] + points[1], allFaces = faces[0] + faces[1],
                 allSides = sides[0] + sides[1];
    const double geometry = allPoints * theGeoPointBytes + allFaces * theGeoPolygonBytes +
                            std::max(0.0, allSides - 4 * allFaces) * theGeoVertexBytes;
    double structures = 0, scratch = 0;
    for (int k = 0; k < 2; k++) {
        const double edges = sides[k] / 2;
        // Each structure keeps a slot for every point of the output.
        structures += allPoints * sizeof(GQ_PointSlot) + points[k] * sizeof(GQ_PointRecord) +
                      faces[k] * (sizeof(GQ_FaceRecord) + sizeof(GQ_FaceSlot)) +
                      edges * sizeof(GQ_EdgeBlock) +
                      std::max(edges, points[k] + 2 * faces[k]) * sizeof(GQ_EdgeBlock *) +
                      faces[k] * theTreeFaceBytes;
        scratch = std::max({scratch, allPoints + points[k] * theBuildPointBytes,
                            faces[k] * theTreeBuildBytes});
    }
    const double finish = allFaces * theHoleFaceBytes + allSides * theSideBytes;
    return geometry + std::max(structures + scratch, finish);
}

// True when every side of the detail's polygons is used once in each
// direction (a closed, consistently turned surface) or there is none. Sides
// meet by their end positions: with point values each object has its own
// copy of a curve point. -1 when interrupted.
int
sidesPaired(const GU_Detail &d, const GU_Poll &intr)
{
    // Each side as its two end positions, the smaller first, and its
    // direction; sorted, the sides of one place must come as one pair of
    // opposite directions.
    struct Side {
        std::array<float, 6> p;
        int dir;
    };
    std::vector<Side> sides;
    size_t count = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        count += unsigned(d.primitive(i)->getVertexCount());
    sides.reserve(count);
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        if ((i & 1023) == 0 && intr.opInterrupt())
            return -1;
        const GEO_Primitive *p = d.primitive(i);
        const int n = p->getVertexCount();
        for (int k = 0; k < n; k++) {
            const UT_Vector4 &a = p->getVertex(unsigned(k)).getPos();
            const UT_Vector4 &b = p->getVertex(unsigned((k + 1) % n)).getPos();
            // Negative zero and zero are one position.
            std::array<float, 3> u{a.x() + 0.0f, a.y() + 0.0f, a.z() + 0.0f},
                w{b.x() + 0.0f, b.y() + 0.0f, b.z() + 0.0f};
            const bool forward = u < w;
            if (!forward)
                std::swap(u, w);
            sides.push_back({{u[0], u[1], u[2], w[0], w[1], w[2]}, forward ? 1 : -1});
        }
    }
    // The sides of one place share a bucket of a hash of their ends: the
    // sides are put in bucket order in place, then each bucket is sorted
    // and checked by itself, with a poll between buckets.
    const int buckets = 256;
    auto bucketOf = [](const Side &x) {
        uint32_t h = 2166136261u;
        for (float f : x.p) {
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof(bits));
            h = (h ^ bits) * 16777619u;
        }
        return int(h >> 24);
    };
    std::vector<size_t> start(buckets + 1, 0), fill(buckets);
    for (const Side &x : sides)
        start[size_t(bucketOf(x)) + 1]++;
    for (int k = 0; k < buckets; k++)
        start[size_t(k) + 1] += start[size_t(k)];
    std::copy(start.begin(), start.end() - 1, fill.begin());
    for (int k = 0; k < buckets; k++) {
        if (intr.opInterrupt())
            return -1;
        while (fill[size_t(k)] < start[size_t(k) + 1]) {
            Side x = sides[fill[size_t(k)]];
            for (int b = bucketOf(x); b != k; b = bucketOf(x))
                std::swap(x, sides[fill[size_t(b)]++]);
            sides[fill[size_t(k)]++] = x;
        }
    }
    for (int k = 0; k < buckets; k++) {
        if (intr.opInterrupt())
            return -1;
        const size_t first = start[size_t(k)], last = start[size_t(k) + 1];
        std::sort(sides.begin() + long(first), sides.begin() + long(last),
                  [](const Side &x, const Side &y) {
                      return x.p != y.p ? x.p < y.p : x.dir < y.dir;
                  });
        for (size_t i = first; i < last; i += 2)
            if (i + 1 >= last || sides[i].p != sides[i + 1].p || sides[i].dir != -1 ||
                sides[i + 1].dir != 1 || (i + 2 < last && sides[i + 2].p == sides[i].p))
                return 0;
    }
    return 1;
}

} // namespace

int
GQ_Detail::boolean(GU_Detail *a, GU_Detail *b, int op, int createGroups, const char *nameA,
                   const char *nameB, int accurateAttributes, int attempts)
{
    if (!myGdp || !a || !b)
        return -1;
    if (const int error = booleanInputError(a, b)) {
        UTaddError("GQ", error);
        if (error == GQ_ERR_DEGENERATE)
            myGdp->clear();
        return -1;
    }
    UT_BoundingBox ba, bb;
    double m = 1;
    if (a->getBBox(&ba) && b->getBBox(&bb))
        m = std::min({ba.xmax - ba.xmin, ba.ymax - ba.ymin, ba.zmax - ba.zmin, bb.xmax - bb.xmin,
                      bb.ymax - bb.ymin, bb.zmax - bb.zmin});
    bool groups = createGroups && op >= 0 && op <= 3;
    // Point values are carried over triangles (accurate) or quads: the
    // inputs are cut into such faces when either object has any.
    const bool values = a->pointAttribs().entries() || b->pointAttribs().entries();
    const int faceLimit = values ? (accurateAttributes ? 3 : 4) : 100;
    // The copies, the structures and the trees the inputs ask for are
    // weighed against the memory budget before any is made; while they
    // live they count against it, and every step polls the interrupt,
    // which stops the operation once the cook's budget is used up.
    // The output's stashed elements (its last result, kept for reuse) are
    // taken again by the copies before anything new is made.
    const double bytes = booleanBytes(*a, *b, faceLimit);
    const double reused = double(myGdp->stashedPoints().count()) * theStashedPointBytes +
                          double(myGdp->stashedPrimitives().count()) * theStashedPolygonBytes;
    if (!UT_MemoryBudget::allows(bytes, reused)) {
        UTaddError("Common", UT_ERR_TEXT,
                   ("Boolean of " + std::to_string(a->numPoints()) + " and " +
                    std::to_string(b->numPoints()) + " points: " + UT_MemoryBudget::refusal(bytes))
                       .c_str());
        return -1;
    }
    GU_Poll intr(myInterrupt);
    GU_Detail &out = *myGdp;
    int result = 0;
    for (int attempt = 0; attempt < std::max(attempts, 1) && result == 0; attempt++) {
        clearRecords();
        out.clear();
        // An interrupt ends the operation without a result: nothing
        // half-built stays in the output.
        if (intr.opInterrupt())
            return 0;
        out.merge(*a);
        out.convex(faceLimit, nullptr, myInterrupt);
        GB_PrimitiveGroupList &list = out.primitiveGroups();
        // A group the user sees only under a name given; "_A_" and "_B_"
        // are the operation's own.
        const bool namedA = groups && nameA && *nameA, namedB = groups && nameB && *nameB;
        GB_PrimitiveGroup *ga = list.newGroup(namedA ? nameA : "_A_", !namedA);
        if (!ga)
            return -1;
        for (unsigned i = 0; i < out.numPrimitives(); i++)
            ga->add(out.primitive(i));
        if (attempt > 0) {
            // The 48-bit generator seeded by the attempt, on a state of
            // its own: A moves by a few thousandths of the smaller
            // object's size.
            unsigned short seed[3] = {0x330E, static_cast<unsigned short>(attempt & 0xFFFF),
                                      static_cast<unsigned short>((unsigned(attempt) >> 16) & 0xFFFF)};
            double r1 = UTerand48(seed), r2 = UTerand48(seed), r3 = UTerand48(seed),
                   s = attempt * m * 0.001;
            for (unsigned i = 0; i < out.numPoints(); i++) {
                UT_Vector4 &p = out.point(i)->getPos();
                p = UT_Vector4(float(p.x() + (r2 - 0.5) * s), float(p.y() + (r1 - 0.5) * s),
                               float(p.z() + (r3 - 0.5) * s), p.w());
            }
        }
        if (intr.stopped()) {
            out.clear();
            return 0;
        }
        unsigned firstB = out.numPrimitives();
        out.merge(*b);
        GB_PrimitiveGroup *gb = list.newGroup(namedB ? nameB : "_B_", !namedB);
        if (!gb)
            return -1;
        GB_PrimitiveGroup *newB = list.newWorkingGroup("__gq_bool_b", 1);
        for (unsigned i = firstB; i < out.numPrimitives(); i++)
            newB->add(out.primitive(i));
        out.convex(faceLimit, newB, myInterrupt);
        for (unsigned i = 0; i < out.numPrimitives(); i++)
            if (!ga->contains(out.primitive(i)))
                gb->add(out.primitive(i));
        list.destroyGroup(newB);
        if (intr.stopped()) {
            out.clear();
            return 0;
        }

        // The structures go once the faces to delete are known, before the
        // passes over the output alone.
        auto qa = std::make_unique<GQ_Detail>(&out, ga, 1e-6f, myInterrupt);
        auto qb = qa->isStopped() ? nullptr : std::make_unique<GQ_Detail>(&out, gb, 1e-6f, myInterrupt);
        if (!qb || qb->isStopped()) {
            out.clear();
            return 0;
        }
        GQ_Detail *q[2] = {qa.get(), qb.get()};
        for (GQ_Detail *d : q)
            d->prepareBoolean();
        auto finish = [&]() {
            for (GQ_Detail *d : q)
                d->finishBoolean();
        };
        // Both objects must be closed.
        if (!qa->isClosed() || !qb->isClosed()) {
            UTaddError("GQ", qa->isClosed() ? GQ_ERR_B_OPEN : GQ_ERR_A_OPEN);
            finish();
            out.clear();
            return -1;
        }
        auto stop = [&]() {
            finish();
            out.clear();
            return 0;
        };
        // Each object classified against the other: points by the other's
        // inside test (a point on the surface keeps the face it lies on),
        // edges between points on one face, faces by their points.
        for (GQ_Detail *d : q) {
            const int built = d->rebuildRayTree();
            if (built < 0) {
                finish();
                out.clear();
                return -1;
            }
            if (built == 0)
                return stop();
        }
        for (int side = 0; side < 2; side++) {
            GQ_Detail &self = *q[side], &other = *q[1 - side];
            if (!self.classifyPoints(other))
                return stop();
            self.markSurfaceEdges();
            if (!self.classifyFaces(other) || !self.labelComponents())
                return stop();
        }
        // A corner of either object on the other surface (faces in one
        // plane, edges through corners) leaves curves that the splitting
        // cannot place: while attempts remain, the next one moves A, which
        // takes such contacts apart.
        if (attempt + 1 < std::max(attempts, 1) &&
            (qa->hasSurfaceContact() || qb->hasSurfaceContact())) {
            finish();
            out.clear();
            continue;
        }
        // Every edge split where it crosses the other surface, then the
        // curves through those points traced into both objects.
        int traced = 1;
        int split = qa->splitEdgesAtHits(*qb);
        if (split == 1)
            split = qb->splitEdgesAtHits(*qa);
        if (split < 0) {
            // Surfaces folded over each other so often that they would
            // make more points than any curves have.
            UTaddError("GQ", GQ_ERR_DEGENERATE);
            finish();
            out.clear();
            return -1;
        }
        if (!split || !addIntersectionEdges(*qa, *qb, traced))
            return stop();
        if (!traced) {
            // A curve did not close: the next attempt moves A.
            finish();
            out.clear();
            continue;
        }

        GB_PrimitiveGroup *del = list.newWorkingGroup("_deletePoly", 1);
        // Set when the split objects show a broken curve.
        bool broken = false;
        if (op == 4 || op == 5) {
            // Only the curves stay, as closed polygons of the object's
            // on-surface edges.
            const int curves = q[op - 4]->makeEdgeCurves();
            if (curves < 0) {
                list.destroyGroup(del);
                return stop();
            }
            broken = !curves;
            for (GQ_Detail *d : q)
                d->collectAllFaces(del);
        } else {
            static const unsigned kill[4][2] = {{GQ_OUTSIDE, GQ_OUTSIDE},
                                                {GQ_INSIDE, GQ_INSIDE},
                                                {GQ_INSIDE, GQ_OUTSIDE},
                                                {GQ_OUTSIDE, GQ_INSIDE}};
            static const bool flip[4][2] = {{true, true}, {false, false}, {false, true}, {true, false}};
            for (int side = 0; side < 2; side++) {
                if (!q[side]->splitStraddlingFaces(*q[1 - side])) {
                    list.destroyGroup(del);
                    return stop();
                }
                // A piece that still has points inside and outside the
                // other object was crossed by no curve: the tracing missed
                // part of an intersection (corners a hair's breadth from
                // the other surface do that), and deleting the piece would
                // take away faces the operation keeps. The next attempt
                // moves A again.
                for (const auto &f : q[side]->myFaces)
                    if (f && f->firstEdge && (f->flags & GQ_ON))
                        broken = true;
            }
            // The inside tests are over.
            for (GQ_Detail *d : q)
                d->releaseRayTree();
            for (int side = 0; side < 2; side++) {
                // Inside and outside faces in one region: the curves that
                // should part them are broken.
                const int mixed = q[side]->classifyRegions();
                if (mixed < 0) {
                    list.destroyGroup(del);
                    return stop();
                }
                if (mixed)
                    broken = true;
            }
            for (int side = 0; side < 2; side++) {
                // Faces left across the other surface could not be placed.
                q[side]->collectFaces(GQ_ON, del);
                q[side]->collectFaces(kill[op][side], del);
                if (flip[op][side])
                    q[side]->reverseFaces();
            }
        }
        finish();
        // Without point values a curve point and its copy in the other
        // object are one point of the output.
        if (!out.pointAttribs().entries()) {
            std::unordered_map<const GEO_Point *, GEO_Point *> same;
            for (GQ_Detail *d : q)
                for (const auto &c : d->curveCopies())
                    same[c.first] = c.second;
            if (!same.empty())
                for (unsigned i = 0; i < out.numPrimitives(); i++) {
                    GEO_Primitive *prim = out.primitive(i);
                    for (int v = 0; v < prim->getVertexCount(); v++) {
                        GEO_Vertex &vx = prim->getVertex(unsigned(v));
                        auto it = same.find(vx.getPt());
                        if (it != same.end())
                            vx.setPt(it->second);
                    }
                }
        }
        qa.reset();
        qb.reset();
        if (intr.stopped()) {
            list.destroyGroup(del);
            out.clear();
            return 0;
        }
        out.deletePrimitives(*del, 0);
        list.destroyGroup(del);
        out.removeUnusedPoints();
        if (broken) {
            list.destroyGroup(ga);
            list.destroyGroup(gb);
            out.clear();
            continue;
        }
        if (!groups) {
            list.destroyGroup(ga);
            list.destroyGroup(gb);
        }
        // Pieces that lie inside coplanar pieces become their holes.
        out.buildBridges(0.001f, 0.02f, 0, nullptr, myInterrupt);
        if (intr.stopped()) {
            out.clear();
            return 0;
        }
        out.removeRepeatedVertices(nullptr, 0, 0.0f);
        // The kept pieces of two closed objects close up again. Faces
        // lying in one plane with faces of the other, or curves through
        // shared corners, can leave pieces that do not: the next attempt
        // moves A by a small offset, which takes such contacts apart.
        const int paired = op >= 0 && op <= 3 ? sidesPaired(out, intr) : 1;
        if (paired < 0) {
            out.clear();
            return 0;
        }
        if (!paired) {
            if (groups) {
                list.destroyGroup(ga);
                list.destroyGroup(gb);
            }
            out.clear();
            continue;
        }
        result = 1;
    }
    if (result == 0) {
        UTaddError("GQ", GQ_ERR_PRECISION);
        out.clear();
        return -1;
    }
    return result;
}

void
GQ_Detail::interpolateNewPoint(GU_Detail &gdp, GEO_Point *dst, const GEO_PrimPoly &face,
                               int newOffset)
{
    std::vector<const GEO_Point *> corner;
    for (int v = face.getVertexCount() - 1; v >= 0; v--) {
        const GEO_Point *pt = face.getVertex(unsigned(v)).getPt();
        if (pt && pt->getData().data() &&
            (newOffset < 0 || !pt->getData().intAt(newOffset)[0]))
            corner.push_back(pt);
    }
    if (corner.empty() || !dst->getData().data())
        return;
    const int size = gdp.pointAttribs().getDataSize();
    dst->getData().copy(corner[0]->getData(), size);
    const BoolVec n = face.computeNormal();
    const int big = std::fabs(n.x()) >= std::fabs(n.y()) && std::fabs(n.x()) >= std::fabs(n.z())
                        ? 0
                        : (std::fabs(n.y()) >= std::fabs(n.z()) ? 1 : 2);
    const int ax = big == 0 ? 1 : 0, ay = big == 2 ? 1 : 2;
    const double px = dst->getPos()(ax), py = dst->getPos()(ay);
    auto X = [&](size_t k) { return double(corner[k]->getPos()(ax)); };
    auto Y = [&](size_t k) { return double(corner[k]->getPos()(ay)); };
    std::vector<double> w;
    if (corner.size() == 3) {
        // Solves [x0 x1 x2; y0 y1 y2; 1 1 1] w = [px py 1].
        const double det = X(0) * (Y(1) - Y(2)) - X(1) * (Y(0) - Y(2)) + X(2) * (Y(0) - Y(1));
        if (std::fabs(det) < 1e-30)
            return;
        w = {((Y(1) - Y(2)) * px + (X(2) - X(1)) * py + (X(1) * Y(2) - X(2) * Y(1))) / det,
             ((Y(2) - Y(0)) * px + (X(0) - X(2)) * py + (X(2) * Y(0) - X(0) * Y(2))) / det,
             ((Y(0) - Y(1)) * px + (X(1) - X(0)) * py + (X(0) * Y(1) - X(1) * Y(0))) / det};
    } else if (corner.size() == 4) {
        // Position (1-u)(1-v) c3 + (1-u) v c2 + u (1-v) c0 + u v c1, solved
        // for (u, v) by Newton steps on both axes at once from the middle
        // (solving each axis alone and averaging wanders off on quads that
        // are no parallelograms).
        double u = 0.5, v = 0.5;
        int it = 0;
        for (; it <= 50; it++) {
            const double fx = (1 - u) * (1 - v) * X(3) + (1 - u) * v * X(2) + u * (1 - v) * X(0) +
                              u * v * X(1) - px;
            const double fy = (1 - u) * (1 - v) * Y(3) + (1 - u) * v * Y(2) + u * (1 - v) * Y(0) +
                              u * v * Y(1) - py;
            const double xu = (1 - v) * (X(0) - X(3)) + v * (X(1) - X(2));
            const double yu = (1 - v) * (Y(0) - Y(3)) + v * (Y(1) - Y(2));
            const double xv = (1 - u) * (X(2) - X(3)) + u * (X(1) - X(0));
            const double yv = (1 - u) * (Y(2) - Y(3)) + u * (Y(1) - Y(0));
            const double det = xu * yv - xv * yu;
            if (!(std::fabs(det) > 1e-30))
                break;
            const double du = (fx * yv - fy * xv) / det, dv = (xu * fy - yu * fx) / det;
            u -= du;
            v -= dv;
            if (!std::isfinite(u) || !std::isfinite(v)) {
                u = v = 0.5;
                break;
            }
            if (std::fabs(du) <= 1e-7 && std::fabs(dv) <= 1e-7)
                break;
        }
        if (it > 50) {
            if (u < 0 || u > 1)
                u = 0.5;
            if (v < 0 || v > 1)
                v = 0.5;
        }
        w = {u * (1 - v), u * v, (1 - u) * v, (1 - u) * (1 - v)};
    } else {
        return;
    }
    const GEO_PointAttribDict &dict = gdp.pointAttribs();
    auto mix = [&](int off, int bytes) {
        for (int c = 0; c < bytes / 4; c++) {
            double sum = 0;
            for (size_t k = 0; k < corner.size(); k++)
                sum += w[k] * corner[k]->getData().floatAt(off)[c];
            dst->getData().floatAt(off)[c] = float(sum);
        }
    };
    int off = 0;
    for (GB_Attribute *at = dict.firstFloat(off); at; at = dict.nextFloat(off, at))
        mix(off, at->getSize());
    for (GB_Attribute *at = dict.firstVector(off); at; at = dict.nextVector(off, at))
        mix(off, at->getSize());
}


namespace {

// Calls f on every quarter-edge of the face's loop (lnext from its first
// edge), at most once per edge of the structure.
template <typename F>
void
forFaceEdges(GQ_FaceRecord *face, size_t limit, F f)
{
    GQ_QuarterEdge *e = face->firstEdge;
    for (size_t guard = 0; e && guard <= limit; guard++) {
        f(e);
        e = e->lnext();
        if (e == face->firstEdge)
            break;
    }
}

} // namespace

void
GQ_Detail::prepareBoolean()
{
    const int zero = 0;
    myAttribOffsets.assign(GQ_OFF_COUNT, -1);
    const int unique = myGdp->findAttribute(theUniqueAttrib, 4, GB_ATTRIB_INT, GEO_POINT_DICT);
    myAttribOffsets[GQ_OFF_UNIQUE] = unique;
    if (unique >= 0)
        for (auto &p : myPoints) {
            if (!p || !p->point || !p->firstEdge || !p->point->getData().data() ||
                !p->point->getData().intAt(unique)[0])
                continue;
            GQ_QuarterEdge *e = p->firstEdge;
            for (size_t guard = 0; guard <= myEdges.size(); guard++) {
                e->addFlags(GQ_EDGE_UNIQUE);
                e->sym()->addFlags(GQ_EDGE_UNIQUE);
                e = e->onext();
                if (e == p->firstEdge)
                    break;
            }
        }
    const int face = myGdp->addAttribute(theFaceAttrib, 4, GB_ATTRIB_INT, &zero, GEO_PRIMITIVE_DICT);
    myAttribOffsets[GQ_OFF_FACE] = face;
    if (face >= 0)
        for (auto &f : myFaces)
            if (f && f->poly && f->poly->getData().data())
                f->poly->getData().intAt(face)[0] = f->slot + 1;
    myAttribOffsets[GQ_OFF_NEW] =
        myGdp->addAttribute(theNewAttrib, 4, GB_ATTRIB_INT, &zero, GEO_POINT_DICT);
}

void
GQ_Detail::finishBoolean()
{
    for (GQ_EdgeBlock *b : myEdges)
        if (b)
            for (GQ_QuarterEdge &q : b->q)
                q.clearFlags(GQ_EDGE_UNIQUE);
    myGdp->destroyAttribute(theFaceAttrib, 4, GB_ATTRIB_INT, GEO_PRIMITIVE_DICT);
    myGdp->destroyAttribute(theNewAttrib, 4, GB_ATTRIB_INT, GEO_POINT_DICT);
    myAttribOffsets.clear();
}

int
GQ_Detail::isClosed() const
{
    for (GQ_EdgeBlock *b : myEdges)
        if (b && !b->q[0].isBridge() && (!b->q[0].leftFace() || !b->q[0].rightFace()))
            return 0;
    return 1;
}

int
GQ_Detail::rebuildRayTree()
{
    // The old tree goes before the new one is made.
    myRayTree.reset();
    myRayTree = std::make_unique<GU_RayTree>();
    int built = myRayTree->rebuild(myGdp, myGroup, myInterrupt);
    // A build the memory budget refused is an error, not an empty object.
    if (!built && !myRayTree->interrupted() && myRayTree->reportFailure())
        built = -1;
    chargeHeld();
    return built;
}

void
GQ_Detail::releaseRayTree()
{
    myRayTree.reset();
    chargeHeld();
}

int
GQ_Detail::insideOf(const UT_Vector3 &p, GQ_FaceRecord **hit)
{
    if (hit)
        *hit = nullptr;
    if (!myRayTree)
        rebuildRayTree();
    const GEO_Primitive *prim = nullptr;
    const int in = myRayTree->isInside(UT_Vector4(p.x(), p.y(), p.z(), 1), &prim, 3, 1, 1,
                                       myInterrupt);
    if (in == GU_RAY_ON_SURFACE && hit)
        *hit = faceOfPrim(prim);
    return in;
}

GQ_FaceRecord *
GQ_Detail::faceOfPrim(const GEO_Primitive *prim) const
{
    const int face = myAttribOffsets.size() > GQ_OFF_FACE ? myAttribOffsets[GQ_OFF_FACE] : -1;
    if (!prim || face < 0 || !prim->getData().data())
        return nullptr;
    const int slot = prim->getData().intAt(face)[0] - 1;
    if (slot < 0 || size_t(slot) >= myFaces.size())
        return nullptr;
    return myFaces[size_t(slot)].get();
}

int
GQ_Detail::classifyPoints(GQ_Detail &other)
{
    const int made = myAttribOffsets.size() > GQ_OFF_NEW ? myAttribOffsets[GQ_OFF_NEW] : -1;
    for (auto &p : myPoints) {
        if (!p || !p->point)
            continue;
        p->flags &= ~(GQ_ON | GQ_INSIDE | GQ_OUTSIDE);
        p->hitFace = nullptr;
        if (made >= 0 && p->point->getData().data() && p->point->getData().intAt(made)[0]) {
            p->flags |= GQ_ON;
            continue;
        }
        const int in = other.insideOf(p->pos(), &p->hitFace);
        if (in == GU_RAY_INTERRUPTED)
            return 0;
        p->flags |= in == GU_RAY_ON_SURFACE ? GQ_ON : in == GU_RAY_INSIDE ? GQ_INSIDE : GQ_OUTSIDE;
    }
    return 1;
}

void
GQ_Detail::markSurfaceEdges()
{
    for (GQ_EdgeBlock *b : myEdges) {
        if (!b)
            continue;
        GQ_QuarterEdge *e = &b->q[0];
        GQ_PointRecord *o = e->org(), *d = e->dest();
        if (o && d && (o->flags & GQ_ON) && (d->flags & GQ_ON) && o->hitFace &&
            o->hitFace == d->hitFace) {
            e->addFlags(GQ_ON);
            e->sym()->addFlags(GQ_ON);
        }
    }
}

int
GQ_Detail::classifyFaces(GQ_Detail &other)
{
    GU_Poll intr(myInterrupt);
    for (size_t i = 0; i < myFaces.size(); i++) {
        if ((i & 1023) == 0 && intr.opInterrupt())
            return 0;
        GQ_FaceRecord *f = myFaces[i].get();
        if (f && f->firstEdge && !classifyFace(f, other))
            return 0;
    }
    return 1;
}

int
GQ_Detail::classifyFace(GQ_FaceRecord *f, GQ_Detail &other)
{
    f->flags &= ~(GQ_ON | GQ_INSIDE | GQ_OUTSIDE);
    bool in = false, out = false;
    UT_Vector3 sum(0, 0, 0);
    int taken = 0;
    forFaceEdges(f, myEdges.size(), [&](GQ_QuarterEdge *e) {
        GQ_PointRecord *p = e->org();
        if (!p)
            return;
        in |= (p->flags & GQ_INSIDE) != 0;
        out |= (p->flags & GQ_OUTSIDE) != 0;
        if (taken < 3 && p->point) {
            sum += p->pos();
            taken++;
        }
    });
    if (in && out) {
        f->flags |= GQ_ON;
    } else if (in) {
        f->flags |= GQ_INSIDE;
    } else if (!out) {
        const int at =
            taken ? other.insideOf(sum * (1.0f / float(taken)), nullptr) : GU_RAY_OUTSIDE;
        if (at == GU_RAY_INTERRUPTED)
            return 0;
        f->flags |= at == GU_RAY_INSIDE ? GQ_INSIDE : GQ_OUTSIDE;
    } else {
        f->flags |= GQ_OUTSIDE;
    }
    return 1;
}

int
GQ_Detail::classifyRegions()
{
    int mixed = 0;
    const unsigned classBits = GQ_ON | GQ_INSIDE | GQ_OUTSIDE;
    std::vector<GQ_FaceRecord *> stack, region;
    GU_Poll intr(myInterrupt);
    size_t visited = 0;
    for (auto &start : myFaces) {
        if (!start || !start->firstEdge || (start->flags & (GQ_ON | GQ_VISITED | GQ_BRIDGE)))
            continue;
        size_t counts[3] = {0, 0, 0}; // inside, outside, on
        region.clear();
        stack.assign(1, start.get());
        start->flags |= GQ_VISITED;
        while (!stack.empty()) {
            if ((++visited & 1023) == 0 && intr.opInterrupt()) {
                for (auto &f : myFaces)
                    if (f)
                        f->flags &= ~GQ_VISITED;
                return -1;
            }
            GQ_FaceRecord *f = stack.back();
            stack.pop_back();
            region.push_back(f);
            counts[0] += (f->flags & GQ_INSIDE) != 0;
            counts[1] += (f->flags & GQ_OUTSIDE) != 0;
            counts[2] += (f->flags & GQ_ON) != 0;
            f->flags &= ~classBits;
            forFaceEdges(f, myEdges.size(), [&](GQ_QuarterEdge *e) {
                GQ_FaceRecord *r = e->rightFace();
                if ((e->flags() & GQ_ON) || !r || !r->firstEdge ||
                    (r->flags & (GQ_VISITED | GQ_BRIDGE)))
                    return;
                r->flags |= GQ_VISITED;
                stack.push_back(r);
            });
        }
        const unsigned cls = counts[0] >= counts[1] && counts[0] >= counts[2]   ? GQ_INSIDE
                             : counts[1] >= counts[0] && counts[1] >= counts[2] ? GQ_OUTSIDE
                                                                                : GQ_ON;
        for (GQ_FaceRecord *f : region)
            f->flags |= cls;
        mixed += counts[0] && counts[1];
    }
    for (auto &f : myFaces)
        if (f)
            f->flags &= ~GQ_VISITED;
    return mixed;
}

void
GQ_Detail::collectFaces(unsigned classBits, GB_PrimitiveGroup *grp)
{
    for (auto &f : myFaces)
        if (f && f->poly && (f->flags & classBits))
            grp->add(f->poly);
}

void
GQ_Detail::collectAllFaces(GB_PrimitiveGroup *grp)
{
    for (auto &f : myFaces)
        if (f && f->poly)
            grp->add(f->poly);
}

int
GQ_Detail::makeEdgeCurves()
{
    int closed = 1;
    const size_t limit = myEdges.size() * 2;
    GU_Poll intr(myInterrupt);
    for (size_t i = 0; i < myEdges.size() && closed >= 0; i++) {
        if ((i & 1023) == 0 && intr.opInterrupt()) {
            closed = -1;
            break;
        }
        GQ_EdgeBlock *b = myEdges[i];
        if (!b || !(b->q[0].flags() & GQ_ON) || (b->q[0].flags() & GQ_VISITED))
            continue;
        GQ_QuarterEdge *start = &b->q[0], *e = start;
        GEO_PrimPoly *poly = GU_PrimPoly::build(myGdp, 0, 0, 0);
        for (size_t guard = 0; guard <= limit; guard++) {
            e->addFlags(GQ_VISITED);
            e->sym()->addFlags(GQ_VISITED);
            if (e->org() && e->org()->point)
                poly->appendVertex(e->org()->point);
            // The next on-surface edge around the far end.
            GQ_QuarterEdge *back = e->sym(), *next = nullptr;
            for (GQ_QuarterEdge *t = back->onext(); t != back; t = t->onext())
                if ((t->flags() & GQ_ON) && (t == start || !(t->flags() & GQ_VISITED))) {
                    next = t;
                    break;
                }
            if (next == start)
                break;
            if (!next) {
                // The chain ends without coming back: a broken curve.
                closed = 0;
                break;
            }
            e = next;
        }
    }
    for (GQ_EdgeBlock *b : myEdges)
        if (b)
            for (GQ_QuarterEdge &q : b->q)
                q.clearFlags(GQ_VISITED);
    return closed;
}

void
GQ_Detail::reverseFaces()
{
    for (auto &f : myFaces) {
        if (!f || !f->poly)
            continue;
        f->poly->reverse();
        if (f->hasNormal)
            f->normal = -f->normal;
    }
}

// -- Splitting along the curves ---------------------------------------------

namespace {

const unsigned theChordFlags = GQ_EDGE_INTERSECT | GQ_ON;

bool
isChord(const GQ_QuarterEdge *e)
{
    return (e->flags() & GQ_EDGE_INTERSECT) != 0;
}

// Calls f on the record of every quarter-edge around p (onext from its
// first edge), p itself when it has none.
template <typename F>
void
forRingRecords(GQ_PointRecord *p, size_t limit, F f)
{
    GQ_QuarterEdge *first = p->firstEdge, *e = first;
    if (!first) {
        f(p);
        return;
    }
    for (size_t guard = 0; guard <= limit; guard++) {
        if (GQ_PointRecord *r = e->org())
            f(r);
        e = e->onext();
        if (e == first)
            break;
    }
}

void
setRingFlags(GQ_PointRecord *p, size_t limit, unsigned add, unsigned clear)
{
    forRingRecords(p, limit, [&](GQ_PointRecord *r) { r->flags = (r->flags & ~clear) | add; });
}

// Calls f on the origin of every quarter-edge of the face's loop that is no
// intersection edge, an intersection edge being passed over by its sym
// (so the chords made so far are not followed), until f answers true;
// that quarter-edge, or null.
template <typename F>
GQ_QuarterEdge *
findOnFaceLoop(GQ_FaceRecord *face, size_t limit, F f)
{
    if (!face || !face->firstEdge)
        return nullptr;
    GQ_QuarterEdge *e = face->firstEdge;
    for (size_t guard = 0; guard <= limit; guard++) {
        if (isChord(e))
            e = e->sym();
        else if (e->org() && f(e->org()))
            return e;
        e = e->lnext();
        if (e == face->firstEdge)
            break;
    }
    return nullptr;
}

// Gives a lone edge the flags of a curve edge and face on both sides.
void
makeChord(GQ_QuarterEdge *e, GQ_FaceRecord *left, GQ_FaceRecord *right)
{
    e->setLeftFace(left);
    e->setRightFace(right);
    e->setFlags(theChordFlags);
    e->sym()->setFlags(theChordFlags);
}

// A new intersection edge of s from a's origin to the point to, spliced
// with a at its origin and, when b is given, with b at the far end; a's
// left face on both sides.
GQ_QuarterEdge *
newChord(GQ_Detail &s, GQ_QuarterEdge *a, GQ_PointRecord *to, GQ_QuarterEdge *b)
{
    GQ_FaceRecord *f = a->leftFace();
    GQ_QuarterEdge *e = s.appendEdge();
    e->setOrg(a->org());
    e->sym()->setOrg(to);
    GQ_QuarterEdge::splice(e, a);
    if (b)
        GQ_QuarterEdge::splice(e->sym(), b);
    makeChord(e, f, f);
    return e;
}

} // namespace

int
GQ_Detail::hasSurfaceContact() const
{
    for (const auto &p : myPoints)
        if (p && (p->flags & GQ_ON))
            return 1;
    return 0;
}

int
GQ_Detail::labelComponents()
{
    for (auto &f : myFaces)
        if (f)
            f->mark = 0;
    int next = 0;
    std::vector<GQ_FaceRecord *> stack;
    GU_Poll intr(myInterrupt);
    size_t visited = 0;
    for (size_t i = myFaces.size(); i-- > 0;) {
        GQ_FaceRecord *f = myFaces[i].get();
        if (!f || f->mark || !f->firstEdge)
            continue;
        f->mark = ++next;
        stack.assign(1, f);
        while (!stack.empty()) {
            if ((++visited & 1023) == 0 && intr.opInterrupt())
                return 0;
            GQ_FaceRecord *g = stack.back();
            stack.pop_back();
            forFaceEdges(g, myEdges.size(), [&](GQ_QuarterEdge *e) {
                GQ_FaceRecord *r = e->rightFace();
                if (r && !r->mark && r->firstEdge) {
                    r->mark = next;
                    stack.push_back(r);
                }
            });
        }
    }
    return 1;
}

int
GQ_Detail::splitEdgesAtHits(GQ_Detail &other)
{
    GU_Poll intr(myInterrupt);
    if (!intr.opStart("Splitting Edges")) {
        intr.opEnd();
        return 0;
    }
    if (!other.myRayTree && other.rebuildRayTree() <= 0) {
        intr.opEnd();
        return 0;
    }
    const int newOffset = myAttribOffsets.size() > GQ_OFF_NEW ? myAttribOffsets[GQ_OFF_NEW] : -1;
    const float tmax = 0.99999988f;
    auto mark = [&](GQ_PointRecord *p, GQ_FaceRecord *hit) {
        p->flags = (p->flags & ~(GQ_INSIDE | GQ_OUTSIDE)) | GQ_ON;
        p->hitFace = hit;
        if (newOffset >= 0 && p->point && p->point->getData().data())
            p->point->getData().intAt(newOffset)[0] = 1;
    };
    size_t made = 0;
    GU_RayInfo info;
    std::vector<std::pair<float, GQ_FaceRecord *>> hits;
    int ok = 1;
    const size_t count = myEdges.size();
    for (size_t i = 0; i < count && ok == 1; i++) {
        if ((i & 255) == 0 && intr.opInterrupt()) {
            ok = 0;
            break;
        }
        GQ_EdgeBlock *b = myEdges[i];
        if (!b || (b->q[0].flags() & GQ_ON))
            continue;
        GQ_QuarterEdge *e = &b->q[0];
        GQ_PointRecord *o = e->org(), *d = e->dest();
        if (!o || !d || !o->point || !d->point)
            continue;
        const UT_Vector3 org = o->pos(), dir = d->pos() - org;
        // Every crossing in order: the ray is sent again from just past
        // each hit.
        hits.clear();
        for (float tmin = 1e-7f; tmin < tmax;) {
            info.init(tmax, tmin, GU_FIND_NEAREST, 0.1f, 1, 0);
            info.myInterrupt = myInterrupt;
            const int n = other.myRayTree->sendRay(org, dir, info);
            if (n < 0) {
                ok = 0;
                break;
            }
            if (!n || !info.myHasHit)
                break;
            hits.emplace_back(info.myT, other.faceOfPrim(info.myPrim));
            tmin = std::max(info.myT, tmin) + 0.0001f;
        }
        if (ok != 1)
            break;
        if (hits.size() > size_t(theMaxCrossings) - made) {
            ok = -1;
            break;
        }
        made += hits.size();
        float prev = 0;
        for (const auto &h : hits) {
            GQ_PointRecord *mid = splitEdgeAt(e, (h.first - prev) / (1 - prev));
            if (!mid)
                continue;
            if (prev == 0)
                for (GQ_FaceRecord *f : {e->leftFace(), e->rightFace()})
                    if (f)
                        f->flags = (f->flags & ~(GQ_INSIDE | GQ_OUTSIDE)) | GQ_ON;
            prev = h.first;
            mark(mid, h.second);
            // The record of the other side, when the edge is not linked.
            GQ_PointRecord *side = e->onext()->org();
            if (side && side != mid)
                mark(side, h.second);
        }
    }
    intr.opEnd();
    return ok;
}

GQ_PointRecord *
GQ_Detail::copyCurvePoint(const GQ_PointRecord *r, GQ_FaceRecord *in)
{
    GQ_PointRecord *n = appendPoint(r);
    if (!n)
        return nullptr;
    const int made = myAttribOffsets.size() > GQ_OFF_NEW ? myAttribOffsets[GQ_OFF_NEW] : -1;
    if (in && in->poly)
        interpolateNewPoint(*myGdp, n->point, *in->poly, made);
    if (made >= 0 && n->point->getData().data())
        n->point->getData().intAt(made)[0] = 1;
    n->flags = r->flags;
    myCurveCopies.emplace_back(n->point, r->point);
    return n;
}

GQ_QuarterEdge *
GQ_Detail::nextCurvePoint(GQ_FaceRecord *g, GQ_FaceRecord *k, int &closed)
{
    closed = 0;
    const size_t limit = 2 * myEdges.size() + 4;
    GQ_QuarterEdge *e = findOnFaceLoop(g, limit, [&](GQ_PointRecord *o) {
        return (o->flags & GQ_ON) && o->hitFace == k && !(o->flags & GQ_VISITED);
    });
    if (e) {
        setRingFlags(e->org(), limit, GQ_VISITED, 0);
        return e;
    }
    e = findOnFaceLoop(g, limit, [&](GQ_PointRecord *o) {
        return (o->flags & GQ_ON) && o->hitFace == k && (o->flags & GQ_CURVE_START);
    });
    closed = e != nullptr;
    return e;
}

void
GQ_Detail::connectCurvePoints(GQ_QuarterEdge *a, GQ_QuarterEdge *b)
{
    if (!a || !b || b == a->lnext() || b == a->lprev() || a->org() == b->org())
        return;
    newChord(*this, a, b->org(), b);
}

GQ_QuarterEdge *
GQ_Detail::addCurvePoint(GQ_QuarterEdge *c, GQ_PointRecord *r)
{
    GQ_PointRecord *n = copyCurvePoint(r, r->hitFace ? r->hitFace : c->leftFace());
    if (!n)
        return c;
    GQ_QuarterEdge *e = newChord(*this, c, n, nullptr);
    n->firstEdge = e->sym();
    return e->sym();
}

int
GQ_Detail::closeCurve(GQ_QuarterEdge *c, GQ_PointRecord *r)
{
    const size_t limit = 2 * myEdges.size() + 4;
    setRingFlags(r, limit, 0, GQ_CURVE_START);
    GQ_QuarterEdge *t = c->lnext();
    for (size_t guard = 0; t != c && guard <= limit; guard++) {
        if (t->org() && (t->org()->flags & GQ_CURVE_START))
            break;
        t = t->lnext();
    }
    if (t == c || !t->org() || !(t->org()->flags & GQ_CURVE_START))
        return 0;
    newChord(*this, c, t->org(), t);
    setRingFlags(t->org(), limit, 0, GQ_CURVE_START);
    return 1;
}

int
GQ_Detail::traceCurve(GQ_Detail &x0, GQ_QuarterEdge *q, GQ_Detail &y0, GQ_QuarterEdge *p)
{
    // The curve is followed by a loop that exchanges the objects each time
    // it leaves a face of the one being traced: its length is bounded by
    // the curve points of both objects, each taken once.
    GQ_Detail *x = &x0, *y = &y0;
    size_t budget = 4 * (x0.myPoints.size() + y0.myPoints.size()) + 64;
    for (;;) {
        const size_t limitX = 2 * x->myEdges.size() + 4;
        GQ_PointRecord *start = q->org();
        GQ_FaceRecord *h = start ? start->hitFace : nullptr, *f = q->leftFace();
        if (!h || !f)
            return 0;
        if (!p)
            setRingFlags(start, limitX, GQ_CURVE_START | GQ_VISITED, 0);
        int closed = 0;
        GQ_QuarterEdge *c = q, *at = nullptr;
        bool exchanged = false;
        while (!exchanged) {
            if (budget-- == 0)
                return 0;
            if (!at) {
                at = y->nextCurvePoint(h, f, closed);
                if (!at) {
                    if (p)
                        return 0;
                    // No point of h lies on f. A point of h on this
                    // component of x starts the curve later; with none,
                    // the curve crosses no edge of h.
                    const int comp = f->mark;
                    if (findOnFaceLoop(h, 2 * y->myEdges.size() + 4, [&](GQ_PointRecord *o) {
                            return (o->flags & GQ_ON) && !(o->flags & GQ_VISITED) && o->hitFace &&
                                   o->hitFace->mark == comp;
                        })) {
                        setRingFlags(start, limitX, 0, GQ_CURVE_START | GQ_VISITED);
                        return 1;
                    }
                    return traceInnerLoop(*x, q, *y);
                }
                if (p) {
                    y->connectCurvePoints(p, at);
                } else {
                    GQ_PointRecord *n = y->copyCurvePoint(start, h);
                    if (!n)
                        return 0;
                    GQ_QuarterEdge *e = y->appendEdge();
                    e->setOrg(n);
                    e->sym()->setOrg(at->org());
                    GQ_QuarterEdge::splice(e->sym(), at);
                    makeChord(e, at->leftFace(), at->leftFace());
                    n->firstEdge = e;
                }
            } else {
                // The curve goes on in f across the next face of y around
                // the current point.
                const size_t limitY = 2 * y->myEdges.size() + 4;
                GQ_QuarterEdge *next = nullptr, *s = at->onext();
                for (size_t guard = 0; s != at && guard <= limitY; guard++, s = s->onext())
                    if (!isChord(s) && s->leftFace() &&
                        (next = y->nextCurvePoint(s->leftFace(), f, closed)))
                        break;
                if (next) {
                    y->connectCurvePoints(s, next);
                    at = next;
                } else {
                    // It leaves f through an edge of x: at a point of f
                    // lying in a face of y around the current point, from
                    // where y is traced through that face.
                    GQ_PointRecord *here = at->org();
                    GQ_QuarterEdge *t = nullptr;
                    auto around = [&](GQ_PointRecord *r) {
                        GQ_QuarterEdge *first = here->firstEdge, *u = first;
                        for (size_t guard = 0; u && guard <= limitY; guard++) {
                            if (!isChord(u) && u->leftFace() && u->leftFace() == r->hitFace) {
                                t = u;
                                return true;
                            }
                            u = u->onext();
                            if (u == first)
                                break;
                        }
                        return false;
                    };
                    for (unsigned want : {0u, unsigned(GQ_CURVE_START)}) {
                        if (findOnFaceLoop(f, limitX, [&](GQ_PointRecord *r) {
                                return (r->flags & GQ_ON) &&
                                       (want ? (r->flags & want) != 0
                                             : !(r->flags & GQ_VISITED)) &&
                                       r->hitFace && around(r);
                            }))
                            break;
                    }
                    if (!t)
                        return 0;
                    std::swap(x, y);
                    p = c;
                    q = t;
                    exchanged = true;
                    continue;
                }
            }
            if (closed)
                return x->closeCurve(c, at->org());
            c = x->addCurvePoint(c, at->org());
        }
    }
}

int
GQ_Detail::traceInnerLoop(GQ_Detail &x, GQ_QuarterEdge *q, GQ_Detail &y)
{
    GQ_PointRecord *start = q->org();
    GQ_FaceRecord *h = start ? start->hitFace : nullptr;
    if (!h || !h->poly)
        return 0;
    GEO_PrimPoly *poly = GU_PrimPoly::build(y.myGdp, 0, 0, 0);
    if (!poly)
        return 0;
    poly->getData().copy(h->poly->getData(), y.myGdp->primitiveAttribs().getDataSize());
    GQ_FaceRecord *loop = y.appendFace(poly);
    loop->flags |= GQ_BRIDGE;
    const size_t limitX = 2 * x.myEdges.size() + 4;
    size_t budget = 2 * x.myPoints.size() + 16;
    int closed = 0;
    GQ_QuarterEdge *c = q, *first = nullptr, *last = nullptr;
    GQ_PointRecord *r = nullptr;
    while (!closed) {
        if (budget-- == 0)
            return 0;
        GQ_QuarterEdge *f = nullptr, *s = c->onext();
        for (size_t guard = 0; s != c && guard <= limitX; guard++, s = s->onext())
            if (!isChord(s) && s->leftFace() && (f = x.nextCurvePoint(s->leftFace(), h, closed)))
                break;
        if (!f)
            return 0;
        c = s;
        r = f->org();
        if (!first) {
            if (closed)
                return 0;
            GQ_PointRecord *a = y.copyCurvePoint(start, h), *b = y.copyCurvePoint(r, h);
            if (!a || !b)
                return 0;
            first = y.appendEdge();
            first->setOrg(a);
            first->sym()->setOrg(b);
            makeChord(first, loop, nullptr);
            a->firstEdge = first;
            b->firstEdge = first->sym();
            loop->firstEdge = first;
            poly->appendVertex(a->point);
            poly->appendVertex(b->point);
            last = first->sym();
        } else if (!closed) {
            last = y.addCurvePoint(last, r);
            makeChord(last->sym(), loop, nullptr);
            poly->appendVertex(last->org()->point);
        } else {
            makeChord(newChord(y, last, first->org(), first), loop, nullptr);
        }
        x.connectCurvePoints(c, f);
        c = f;
    }
    if (dot(loop->getNormal(), h->getNormal()) < 0) {
        poly->reverse();
        loop->normal = -loop->normal;
    }
    setRingFlags(r, limitX, 0, GQ_CURVE_START);
    return 1;
}

int
GQ_Detail::addIntersectionEdges(GQ_Detail &a, GQ_Detail &b, int &result)
{
    result = 1;
    GU_Poll intr(a.myInterrupt);
    if (!intr.opStart("Adding Intersection Edges")) {
        intr.opEnd();
        return 0;
    }
    for (GQ_Detail *d : {&a, &b})
        for (auto &p : d->myPoints)
            if (p)
                p->flags &= ~(GQ_VISITED | GQ_CURVE_START);
    int ok = 1;
    for (int pass = 0; pass < 2 && result == 1 && ok; pass++) {
        GQ_Detail &x = pass ? b : a, &y = pass ? a : b;
        const size_t limit = 2 * x.myEdges.size() + 4;
        for (size_t i = 0; i < x.myPoints.size() && result == 1; i++) {
            if ((i & 255) == 0 && intr.opInterrupt()) {
                ok = 0;
                break;
            }
            GQ_PointRecord *p = x.myPoints[i].get();
            if (!p || !(p->flags & GQ_ON) || (p->flags & GQ_VISITED) || !p->firstEdge)
                continue;
            GQ_QuarterEdge *first = p->firstEdge, *e = first;
            for (size_t guard = 0; guard <= limit && !(p->flags & GQ_VISITED); guard++) {
                if (!isChord(e) && e->leftFace() && (e->leftFace()->flags & GQ_ON) &&
                    !traceCurve(x, e, y, nullptr)) {
                    result = 0;
                    break;
                }
                e = e->onext();
                if (e == first)
                    break;
            }
        }
    }
    intr.opEnd();
    return ok;
}

int
GQ_Detail::splitStraddlingFaces(GQ_Detail &other)
{
    std::vector<GQ_FaceRecord *> straddling;
    for (auto &f : myFaces)
        if (f && f->poly && f->firstEdge && (f->flags & GQ_ON))
            straddling.push_back(f.get());
    std::vector<GQ_FaceRecord *> pieces;
    GU_Poll intr(myInterrupt);
    for (size_t k = 0; k < straddling.size(); k++) {
        if ((k & 255) == 0 && intr.opInterrupt())
            return 0;
        // The loops of the face's sides and the intersection edges the
        // tracing laid across it, as the pieces of a plane cut are made.
        pieces.clear();
        if (!rebuildFaceLoops(straddling[k]->firstEdge, GQ_EDGE_INTERSECT, nullptr, nullptr,
                              pieces))
            return 0;
        for (GQ_FaceRecord *piece : pieces)
            if (!classifyFace(piece, other))
                return 0;
    }
    return 1;
}
