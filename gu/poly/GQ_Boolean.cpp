// The polygon boolean of two closed polygonal objects: both are copied into
// the structure's detail, every face is split along the curves where the
// two surfaces meet, each object's structure is classified against the
// other's ray tree (points, faces, then the regions between the curves),
// and the operation keeps and reverses faces by its table. An attempt whose
// curves break is made again with A moved by a small random offset.

#include "gu/poly/GQ_Detail.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimPoly.h"
#include "gu/ray/GU_RayTree.h"
#include "math/UT_BoundingBox.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <tuple>
#include <unordered_map>

namespace {

using BoolVec = UT_Vector3;

// The names of the boolean's own attributes, and their slots in the
// structure's offset list.
const char *const theUniqueAttrib = "_unique_";
const char *const theFaceAttrib = "_face_";
const char *const theNewAttrib = "_new_";
enum GQ_BooleanOffset { GQ_OFF_UNIQUE, GQ_OFF_FACE, GQ_OFF_NEW, GQ_OFF_COUNT };

BoolVec
boolPos(const GEO_Point *p)
{
    return BoolVec(p->getPos().x(), p->getPos().y(), p->getPos().z());
}

// A segment where two faces meet, as two points of the output.
struct BoolSegment {
    GEO_Point *a, *b;
};

// The 2D coordinates of a point in a face's plane.
struct BoolFrame {
    int a0, a1;
    explicit BoolFrame(const BoolVec &n)
    {
        int drop = std::fabs(n.x()) >= std::fabs(n.y()) && std::fabs(n.x()) >= std::fabs(n.z())
                       ? 0
                       : (std::fabs(n.y()) >= std::fabs(n.z()) ? 1 : 2);
        // The two other axes in cyclic order: right-handed about the axis.
        a0 = (drop + 1) % 3;
        a1 = (drop + 2) % 3;
        if (n(drop) < 0)
            std::swap(a0, a1);
    }
    double x(const GEO_Point *p) const { return p->getPos()(a0); }
    double y(const GEO_Point *p) const { return p->getPos()(a1); }
};

// Finds or makes the output point at a position, so that every face that
// meets it there shares it; a new point takes its values from the face it
// was found in.
class BoolPoints {
public:
    // New points get "_new_" 1 at newOffset; with values they take the
    // values of the face they are found in.
    BoolPoints(GU_Detail &gdp, float tol, int newOffset, bool values)
        : myGdp(gdp), myTol(tol), myNew(newOffset), myValues(values)
    {
    }
    GEO_Point *at(const BoolVec &p, const GEO_PrimPoly *from)
    {
        auto key = std::make_tuple(cell(p.x()), cell(p.y()), cell(p.z()));
        for (int dx = -1; dx <= 1; dx++)
            for (int dy = -1; dy <= 1; dy++)
                for (int dz = -1; dz <= 1; dz++) {
                    auto it = myMap.find(std::make_tuple(std::get<0>(key) + dx,
                                                         std::get<1>(key) + dy,
                                                         std::get<2>(key) + dz));
                    if (it == myMap.end())
                        continue;
                    for (GEO_Point *q : it->second)
                        if ((boolPos(q) - p).length2() <= double(myTol) * myTol)
                            return q;
                }
        GEO_Point *q = myGdp.appendPoint();
        q->setPos(UT_Vector4(p.x(), p.y(), p.z(), 1));
        if (from && myValues)
            GQ_Detail::interpolateNewPoint(myGdp, q, *from, myNew);
        if (myNew >= 0 && q->getData().data())
            q->getData().intAt(myNew)[0] = 1;
        myMap[key].push_back(q);
        return q;
    }
    void add(GEO_Point *q)
    {
        BoolVec p = boolPos(q);
        myMap[std::make_tuple(cell(p.x()), cell(p.y()), cell(p.z()))].push_back(q);
    }

private:
    long long cell(float v) const
    {
        double c = std::floor(double(v) / (4.0 * myTol));
        return (long long)std::max(-1e15, std::min(1e15, c));
    }
    GU_Detail &myGdp;
    float myTol;
    int myNew;
    bool myValues;
    std::map<std::tuple<long long, long long, long long>, std::vector<GEO_Point *>> myMap;
};

// The crossing of the polygon's boundary with the plane n.x + d = 0, as a
// pair of points (the polygon is convex); false when it does not cross.
bool
planeChord(const GEO_PrimPoly &poly, const BoolVec &n, double d, BoolVec &p0, BoolVec &p1,
           double eps)
{
    int cnt = poly.getVertexCount();
    std::vector<double> s(static_cast<size_t>(cnt), 0.0);
    bool pos = false, neg = false;
    for (int i = 0; i < cnt; i++) {
        s[size_t(i)] = dot(n, boolPos(poly.getVertex(unsigned(i)).getPt())) + d;
        pos |= s[size_t(i)] > eps;
        neg |= s[size_t(i)] < -eps;
    }
    if (!pos || !neg)
        return false;
    std::vector<BoolVec> hits;
    for (int i = 0; i < cnt; i++) {
        int j = (i + 1) % cnt;
        double si = s[size_t(i)], sj = s[size_t(j)];
        BoolVec a = boolPos(poly.getVertex(unsigned(i)).getPt());
        BoolVec b = boolPos(poly.getVertex(unsigned(j)).getPt());
        if (std::fabs(si) <= eps) {
            hits.push_back(a);
        } else if ((si > eps && sj < -eps) || (si < -eps && sj > eps)) {
            // The same formula from either side's order: from the lower
            // point pointer.
            bool swap = poly.getVertex(unsigned(j)).getPt() < poly.getVertex(unsigned(i)).getPt();
            const BoolVec &u = swap ? b : a, &w = swap ? a : b;
            double su = swap ? sj : si, sw = swap ? si : sj;
            double t = su / (su - sw);
            hits.push_back(BoolVec(float(u.x() + t * (w.x() - u.x())), float(u.y() + t * (w.y() - u.y())),
                                   float(u.z() + t * (w.z() - u.z()))));
        }
    }
    if (hits.size() < 2)
        return false;
    p0 = hits.front();
    p1 = hits.back();
    for (const BoolVec &h : hits)
        if ((h - p0).length2() > (p1 - p0).length2())
            p1 = h;
    return true;
}

// Splits a convex polygon along segments that lie in it: a planar graph of
// its (subdivided) sides and the segments, whose bounded faces become the
// pieces, in the polygon's orientation. Returns the pieces' point loops.
std::vector<std::vector<GEO_Point *>>
splitConvex(const GEO_PrimPoly &poly, const std::vector<BoolSegment> &segs, double eps)
{
    std::vector<std::vector<GEO_Point *>> pieces, holes;
    int cnt = poly.getVertexCount();
    std::vector<GEO_Point *> ring;
    for (int i = 0; i < cnt; i++)
        ring.push_back(poly.getVertex(unsigned(i)).getPt());
    BoolVec nrm = poly.computeNormal();
    // Newell sums point against the counter-clockwise order here.
    BoolFrame frame(BoolVec(-nrm.x(), -nrm.y(), -nrm.z()));
    // Points of the segments lying on each side join that side, in order.
    std::vector<GEO_Point *> boundary;
    for (int i = 0; i < cnt; i++) {
        GEO_Point *a = ring[size_t(i)], *b = ring[size_t((i + 1) % cnt)];
        boundary.push_back(a);
        BoolVec pa = boolPos(a), ab = boolPos(b) - pa;
        double l2 = ab.length2();
        std::vector<std::pair<double, GEO_Point *>> on;
        for (const BoolSegment &s : segs)
            for (GEO_Point *q : {s.a, s.b}) {
                if (q == a || q == b)
                    continue;
                BoolVec aq = boolPos(q) - pa;
                double t = l2 > 0 ? dot(aq, ab) / l2 : -1;
                if (t > 0 && t < 1 && cross(ab, aq).length2() <= eps * eps * l2)
                    on.emplace_back(t, q);
            }
        std::sort(on.begin(), on.end());
        for (size_t k = 0; k < on.size(); k++)
            if (boundary.back() != on[k].second)
                boundary.push_back(on[k].second);
    }
    // Directed edges: the boundary in order, each segment both ways.
    std::map<GEO_Point *, std::vector<GEO_Point *>> out;
    std::map<std::pair<GEO_Point *, GEO_Point *>, bool> used;
    auto addEdge = [&](GEO_Point *a, GEO_Point *b) {
        if (a == b || used.count({a, b}))
            return;
        used[{a, b}] = false;
        out[a].push_back(b);
    };
    for (size_t i = 0; i < boundary.size(); i++)
        addEdge(boundary[i], boundary[(i + 1) % boundary.size()]);
    for (const BoolSegment &s : segs) {
        addEdge(s.a, s.b);
        addEdge(s.b, s.a);
    }
    // Each face: from edge (u, v), take at v the outgoing edge that turns
    // most to the right... the next counter-clockwise edge before (v, u).
    auto angle = [&](GEO_Point *o, GEO_Point *p) {
        return std::atan2(frame.y(p) - frame.y(o), frame.x(p) - frame.x(o));
    };
    const double twoPi = 2 * 3.14159265358979323846;
    for (auto &entry : used) {
        if (entry.second)
            continue;
        std::vector<GEO_Point *> loop;
        GEO_Point *s0 = entry.first.first, *s1 = entry.first.second;
        GEO_Point *u = s0, *v = s1;
        bool ok = false;
        for (size_t guard = 0; guard < used.size() + 2; guard++) {
            used[{u, v}] = true;
            loop.push_back(u);
            // At v the leftmost continuation keeps the face on the left: the
            // smallest turn from the way back.
            double back = angle(v, u);
            GEO_Point *best = nullptr;
            double bestTurn = 1e9;
            for (GEO_Point *w : out[v]) {
                double turn = back - angle(v, w);
                while (turn <= 1e-12)
                    turn += twoPi;
                while (turn > twoPi)
                    turn -= twoPi;
                if (w == u)
                    turn = twoPi;
                if (turn < bestTurn) {
                    bestTurn = turn;
                    best = w;
                }
            }
            if (!best)
                break;
            u = v;
            v = best;
            if (u == s0 && v == s1) {
                ok = true;
                break;
            }
            if (used[{u, v}])
                break;
        }
        if (!ok || loop.size() < 3)
            continue;
        // Loops that run like the polygon (positive area) are pieces; the
        // others are the outsides of curves that close inside the polygon:
        // holes of the piece around them.
        double area = 0;
        for (size_t k = 0; k < loop.size(); k++) {
            const GEO_Point *p = loop[k], *q = loop[(k + 1) % loop.size()];
            area += frame.x(p) * frame.y(q) - frame.x(q) * frame.y(p);
        }
        if (area > eps * eps)
            pieces.push_back(loop);
        else if (area < -eps * eps && loop.size() >= 3)
            holes.push_back(loop);
    }
    // The outer loop of the polygon itself runs backwards too: it is no hole.
    auto insideLoop = [&](const std::vector<GEO_Point *> &loop, const GEO_Point *q) {
        bool in = false;
        for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
            double yi = frame.y(loop[i]), yj = frame.y(loop[j]);
            if ((yi > frame.y(q)) != (yj > frame.y(q))) {
                double x = frame.x(loop[i]) + (frame.y(q) - yi) * (frame.x(loop[j]) - frame.x(loop[i])) /
                                                  (yj - yi);
                if (frame.x(q) < x)
                    in = !in;
            }
        }
        return in;
    };
    for (auto &hole : holes) {
        // The smallest piece that holds the hole (by a point of it that is
        // not on the piece).
        int best = -1;
        double bestArea = 1e300;
        for (size_t k = 0; k < pieces.size(); k++) {
            const auto &pc = pieces[k];
            bool shares = false;
            for (GEO_Point *h : hole)
                shares |= std::find(pc.begin(), pc.end(), h) != pc.end();
            if (shares || !insideLoop(pc, hole[0]))
                continue;
            double a2 = 0;
            for (size_t i = 0; i < pc.size(); i++)
                a2 += frame.x(pc[i]) * frame.y(pc[(i + 1) % pc.size()]) -
                      frame.x(pc[(i + 1) % pc.size()]) * frame.y(pc[i]);
            if (a2 < bestArea) {
                bestArea = a2;
                best = int(k);
            }
        }
        if (best < 0)
            continue;
        // Joined at the closest pair of points by a side walked both ways.
        auto &pc = pieces[size_t(best)];
        size_t bi = 0, bj = 0;
        double bd = 1e300;
        for (size_t i = 0; i < pc.size(); i++)
            for (size_t j = 0; j < hole.size(); j++) {
                double d = (boolPos(pc[i]) - boolPos(hole[j])).length2();
                if (d < bd) {
                    bd = d;
                    bi = i;
                    bj = j;
                }
            }
        std::vector<GEO_Point *> joined(pc.begin(), pc.begin() + long(bi) + 1);
        for (size_t k = 0; k <= hole.size(); k++)
            joined.push_back(hole[(bj + k) % hole.size()]);
        joined.insert(joined.end(), pc.begin() + long(bi), pc.end());
        pc = joined;
    }
    return pieces;
}

// The pairs of faces of a and b whose boxes (grown by pad) overlap: a sweep
// along x over both lists sorted by their start.
std::vector<std::pair<size_t, size_t>>
boxPairs(const std::vector<GEO_PrimPoly *> &a, const std::vector<GEO_PrimPoly *> &b, float pad)
{
    struct Item {
        UT_BoundingBox box;
        size_t index;
        bool fromA;
    };
    std::vector<Item> items;
    items.reserve(a.size() + b.size());
    for (size_t i = 0; i < a.size(); i++) {
        items.push_back({UT_BoundingBox(), i, true});
        a[i]->getBBox(&items.back().box);
    }
    for (size_t i = 0; i < b.size(); i++) {
        items.push_back({UT_BoundingBox(), i, false});
        b[i]->getBBox(&items.back().box);
    }
    std::sort(items.begin(), items.end(),
              [](const Item &x, const Item &y) { return x.box.xmin < y.box.xmin; });
    std::vector<std::pair<size_t, size_t>> out;
    std::vector<const Item *> openA, openB;
    for (const Item &it : items) {
        // Boxes that end before this one starts leave the sweep.
        for (auto *list : {&openA, &openB})
            list->erase(std::remove_if(list->begin(), list->end(),
                                       [&](const Item *o) { return o->box.xmax + pad < it.box.xmin; }),
                        list->end());
        for (const Item *o : it.fromA ? openB : openA) {
            if (o->box.ymin > it.box.ymax + pad || it.box.ymin > o->box.ymax + pad ||
                o->box.zmin > it.box.zmax + pad || it.box.zmin > o->box.zmax + pad)
                continue;
            out.emplace_back(it.fromA ? it.index : o->index, it.fromA ? o->index : it.index);
        }
        (it.fromA ? openA : openB).push_back(&it);
    }
    std::sort(out.begin(), out.end());
    return out;
}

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

// True when every side of the detail's polygons is used once in each
// direction (a closed, consistently turned surface) or there is none. Sides
// meet by their end positions: with point values each object has its own
// copy of a curve point.
bool
sidesPaired(const GU_Detail &d)
{
    using Key = std::tuple<float, float, float>;
    auto key = [](const GEO_Point *p) {
        return Key(p->getPos().x(), p->getPos().y(), p->getPos().z());
    };
    std::map<std::pair<Key, Key>, int> sides;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        const int n = p->getVertexCount();
        for (int k = 0; k < n; k++)
            sides[{key(p->getVertex(unsigned(k)).getPt()),
                   key(p->getVertex(unsigned((k + 1) % n)).getPt())}]++;
    }
    for (const auto &s : sides) {
        auto back = sides.find({s.first.second, s.first.first});
        if (s.second != 1 || back == sides.end() || back->second != 1)
            return false;
    }
    return true;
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
    const int faceLimit = a->pointAttribs().entries() || b->pointAttribs().entries()
                              ? (accurateAttributes ? 3 : 4)
                              : 100;
    GU_Detail &out = *myGdp;
    int result = 0;
    for (int attempt = 0; attempt < std::max(attempts, 1) && result == 0; attempt++) {
        clearRecords();
        out.clear();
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
            // A local generator seeded by the attempt: A moves by a few
            // thousandths of the smaller object's size.
            std::mt19937 gen{static_cast<unsigned>(attempt)};
            std::uniform_real_distribution<double> uni(0.0, 1.0);
            double r1 = uni(gen), r2 = uni(gen), r3 = uni(gen), s = attempt * m * 0.001;
            for (unsigned i = 0; i < out.numPoints(); i++) {
                UT_Vector4 &p = out.point(i)->getPos();
                p = UT_Vector4(float(p.x() + (r2 - 0.5) * s), float(p.y() + (r1 - 0.5) * s),
                               float(p.z() + (r3 - 0.5) * s), p.w());
            }
        }
        unsigned firstB = out.numPrimitives();
        unsigned firstPointB = out.numPoints();
        out.merge(*b);
        GB_PrimitiveGroup *gb = list.newGroup(namedB ? nameB : "_B_", !namedB);
        if (!gb)
            return -1;
        GB_PrimitiveGroup *newB = list.newGroup("__gq_bool_b", 1);
        for (unsigned i = firstB; i < out.numPrimitives(); i++)
            newB->add(out.primitive(i));
        out.convex(faceLimit, newB, myInterrupt);
        for (unsigned i = 0; i < out.numPrimitives(); i++)
            if (!ga->contains(out.primitive(i)))
                gb->add(out.primitive(i));
        list.destroyGroup(newB);

        // Both objects must be closed.
        for (GB_PrimitiveGroup *g : {ga, gb}) {
            GQ_Detail check(&out, g, 1e-6f);
            if (!check.isClosed()) {
                UTaddError("GQ", g == ga ? GQ_ERR_A_OPEN : GQ_ERR_B_OPEN);
                out.clear();
                return -1;
            }
        }

        // Where the faces meet.
        std::vector<GEO_PrimPoly *> facesA, facesB;
        for (unsigned i = 0; i < out.numPrimitives(); i++) {
            auto *p = static_cast<GEO_PrimPoly *>(out.primitive(i));
            if (p->getVertexCount() >= 3)
                (ga->contains(p) ? facesA : facesB).push_back(p);
        }
        UT_BoundingBox all;
        out.getBBox(&all);
        double scale = std::max({all.xmax - all.xmin, all.ymax - all.ymin, all.zmax - all.zmin, 1e-6f});
        double eps = scale * 1e-6;
        // The curve points: shared by both objects, or with point values
        // one copy for each, valued over that object's face.
        const bool ownPoints = out.pointAttribs().getDataSize() > 0;
        const int zero = 0;
        const int made = out.addAttribute(theNewAttrib, 4, GB_ATTRIB_INT, &zero, GEO_POINT_DICT);
        BoolPoints pointsA(out, float(scale * 1e-5), made, ownPoints),
            pointsB(out, float(scale * 1e-5), made, ownPoints);
        BoolPoints &curveA = pointsA, &curveB = ownPoints ? pointsB : pointsA;
        for (unsigned i = 0; i < out.numPoints(); i++)
            (i < firstPointB ? curveA : curveB).add(out.point(i));
        std::map<GEO_PrimPoly *, std::vector<BoolSegment>> segs;
        GU_Poll intr(myInterrupt);
        bool interrupted = false;
        if (!intr.opStart("Adding Intersection Edges")) {
            intr.opEnd();
            out.clear();
            return 0;
        }
        // Only faces whose boxes meet can cross.
        std::vector<std::pair<size_t, size_t>> pairs = boxPairs(facesA, facesB, float(eps));
        std::vector<BoolVec> normalsB(facesB.size());
        for (size_t k = 0; k < facesB.size(); k++)
            normalsB[k] = facesB[k]->computeNormal();
        size_t polls = 0;
        for (size_t pi = 0; pi < pairs.size() && !interrupted;) {
            if ((polls++ & 255) == 0 && intr.opInterrupt()) {
                interrupted = true;
                break;
            }
            GEO_PrimPoly *f = facesA[pairs[pi].first];
            BoolVec nf = f->computeNormal();
            double df = -dot(nf, boolPos(f->getVertex(0).getPt()));
            for (; pi < pairs.size() && facesA[pairs[pi].first] == f; pi++) {
                GEO_PrimPoly *h = facesB[pairs[pi].second];
                const BoolVec &nh = normalsB[pairs[pi].second];
                double dh = -dot(nh, boolPos(h->getVertex(0).getPt()));
                BoolVec f0, f1, h0, h1;
                if (!planeChord(*f, nh, dh, f0, f1, eps) || !planeChord(*h, nf, df, h0, h1, eps))
                    continue;
                BoolVec dir = cross(nf, nh);
                double sf0 = dot(dir, f0), sf1 = dot(dir, f1), sh0 = dot(dir, h0), sh1 = dot(dir, h1);
                if (sf0 > sf1) {
                    std::swap(sf0, sf1);
                    std::swap(f0, f1);
                }
                if (sh0 > sh1) {
                    std::swap(sh0, sh1);
                    std::swap(h0, h1);
                }
                BoolVec lo = sf0 > sh0 ? f0 : h0, hi = sf1 < sh1 ? f1 : h1;
                if (std::min(sf1, sh1) - std::max(sf0, sh0) <= eps)
                    continue;
                BoolSegment sa{curveA.at(lo, f), curveA.at(hi, f)};
                BoolSegment sb{curveB.at(lo, h), curveB.at(hi, h)};
                if (sa.a == sa.b || sb.a == sb.b)
                    continue;
                segs[f].push_back(sa);
                segs[h].push_back(sb);
            }
        }
        intr.opEnd();
        if (interrupted) {
            // The operation stops without a result (answer 0): nothing
            // half-built stays in the output.
            out.clear();
            return 0;
        }

        GB_PrimitiveGroup *del = list.newGroup("_deletePoly", 1);
        // Set when a curve broke: the attempt then fails.
        bool broken = false;
        {
            // Every face that the curves cross becomes its pieces; the
            // crossed faces leave the detail.
            std::vector<std::pair<GEO_Point *, GEO_Point *>> curveOf[2];
            for (int side = 0; side < 2; side++) {
                for (GEO_PrimPoly *f : side == 0 ? facesA : facesB) {
                    auto it = segs.find(f);
                    if (it == segs.end())
                        continue;
                    for (const BoolSegment &sg : it->second)
                        curveOf[side].emplace_back(sg.a, sg.b);
                    for (auto &loop : splitConvex(*f, it->second, eps)) {
                        GEO_PrimPoly *piece = GU_PrimPoly::build(&out, 0, 0, 0);
                        piece->getData().copy(f->getData(), out.primitiveAttribs().getDataSize());
                        for (GEO_Point *p : loop)
                            piece->appendVertex(p);
                        for (GB_Group *g = list.head(); g; g = GB_GroupList::following(g))
                            if (g->contains(f))
                                g->add(piece);
                    }
                    del->add(f);
                }
            }
            out.deletePrimitives(*del, 0);
            facesA.clear();
            facesB.clear();
            segs.clear();
            // Each object classified against the other: its points by the
            // other's inside test, its faces by their points, and then
            // every region between the curves by most of its faces.
            static const unsigned kill[4][2] = {{GQ_OUTSIDE, GQ_OUTSIDE},
                                                {GQ_INSIDE, GQ_INSIDE},
                                                {GQ_INSIDE, GQ_OUTSIDE},
                                                {GQ_OUTSIDE, GQ_INSIDE}};
            static const bool flip[4][2] = {{true, true}, {false, false}, {false, true}, {true, false}};
            GQ_Detail qa(&out, ga, 1e-6f, myInterrupt), qb(&out, gb, 1e-6f, myInterrupt);
            GQ_Detail *q[2] = {&qa, &qb};
            for (GQ_Detail *d : q) {
                d->prepareBoolean();
                d->rebuildRayTree();
            }
            // Both objects split along whole curves are closed again: an
            // open one had a curve broken, and the attempt fails at once.
            const bool splitClosed = qa.isClosed() && qb.isClosed();
            broken = !splitClosed;
            bool stopped = false;
            for (int side = 0; side < 2 && !stopped && splitClosed; side++) {
                GQ_Detail &self = *q[side], &other = *q[1 - side];
                self.markCurveEdges(curveOf[side]);
                stopped = !self.classifyPoints(other);
                if (!stopped) {
                    self.markSurfaceEdges();
                    stopped = !self.classifyFaces(other);
                }
            }
            if (stopped) {
                // Interrupted: the operation stops without a result.
                for (GQ_Detail *d : q)
                    d->finishBoolean();
                list.destroyGroup(del);
                out.clear();
                return 0;
            }
            if (broken) {
                // Nothing to keep: the attempt fails.
            } else if (op == 4 || op == 5) {
                // Only the curves stay, as closed polygons of the object's
                // on-surface edges.
                broken = !q[op - 4]->makeEdgeCurves();
                for (GQ_Detail *d : q)
                    d->collectFaces(~0u, del, true);
            } else {
                for (int side = 0; side < 2; side++) {
                    // Inside and outside faces in one region: the curves
                    // that should part them are broken.
                    if (q[side]->classifyRegions())
                        broken = true;
                    // Faces left across the other surface could not be
                    // placed.
                    q[side]->collectFaces(GQ_ON, del);
                    q[side]->collectFaces(kill[op][side], del);
                    if (flip[op][side])
                        q[side]->reverseFaces();
                }
            }
            for (GQ_Detail *d : q)
                d->finishBoolean();
        }
        out.deletePrimitives(*del, 0);
        list.destroyGroup(del);
        out.removeUnusedPoints();
        if (!groups) {
            list.destroyGroup(ga);
            list.destroyGroup(gb);
        }
        out.destroyAttribute(theNewAttrib, 4, GB_ATTRIB_INT, GEO_POINT_DICT);
        // Pieces that lie inside coplanar pieces become their holes.
        out.buildHoleBridges(0.001f, 0.02f, nullptr, 0, myInterrupt);
        out.removeRepeatedVertices(nullptr, 0, 0.0f);
        // The kept pieces of two closed objects close up again, and the
        // edge curves are loops; anything else means that contacts the
        // splitting could not resolve (faces touching in a plane, curves
        // through shared corners) broke a curve. The next attempt moves A
        // by a small offset, which takes such contacts apart.
        if (!broken && (op == 4 || op == 5 || sidesPaired(out))) {
            result = 1;
        } else {
            // The groups of the objects go with the attempt (the internal
            // ones are gone already).
            if (groups) {
                list.destroyGroup(ga);
                list.destroyGroup(gb);
            }
            out.clear();
        }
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

void
GQ_Detail::rebuildRayTree()
{
    myRayTree = std::make_unique<GU_RayTree>(myGdp, myGroup);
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
    const int face = myAttribOffsets.size() > GQ_OFF_FACE ? myAttribOffsets[GQ_OFF_FACE] : -1;
    if (in == GU_RAY_ON_SURFACE && hit && prim && face >= 0 && prim->getData().data()) {
        const int slot = prim->getData().intAt(face)[0] - 1;
        if (slot >= 0 && size_t(slot) < myFaces.size())
            *hit = myFaces[size_t(slot)].get();
    }
    return in;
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

void
GQ_Detail::markCurveEdges(const std::vector<std::pair<GEO_Point *, GEO_Point *>> &curve)
{
    for (const auto &seg : curve) {
        GQ_PointRecord *a = recordOf(seg.first), *b = recordOf(seg.second);
        if (!a || !b)
            continue;
        if (GQ_QuarterEdge *e = findEdge(repOf(a), repOf(b))) {
            e->addFlags(GQ_ON | GQ_EDGE_INTERSECT);
            e->sym()->addFlags(GQ_ON | GQ_EDGE_INTERSECT);
        }
    }
}

int
GQ_Detail::classifyFaces(GQ_Detail &other)
{
    for (auto &f : myFaces) {
        if (!f || !f->firstEdge)
            continue;
        f->flags &= ~(GQ_ON | GQ_INSIDE | GQ_OUTSIDE);
        bool in = false, out = false;
        UT_Vector3 sum(0, 0, 0);
        int taken = 0;
        forFaceEdges(f.get(), myEdges.size(), [&](GQ_QuarterEdge *e) {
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
            const int at = taken ? other.insideOf(sum * (1.0f / float(taken)), nullptr)
                                 : GU_RAY_OUTSIDE;
            if (at == GU_RAY_INTERRUPTED)
                return 0;
            f->flags |= at == GU_RAY_INSIDE ? GQ_INSIDE : GQ_OUTSIDE;
        } else {
            f->flags |= GQ_OUTSIDE;
        }
    }
    return 1;
}

int
GQ_Detail::classifyRegions()
{
    int mixed = 0;
    const unsigned classBits = GQ_ON | GQ_INSIDE | GQ_OUTSIDE;
    std::vector<GQ_FaceRecord *> stack, region;
    for (auto &start : myFaces) {
        if (!start || !start->firstEdge || (start->flags & (GQ_ON | GQ_VISITED | GQ_BRIDGE)))
            continue;
        size_t counts[3] = {0, 0, 0}; // inside, outside, on
        region.clear();
        stack.assign(1, start.get());
        start->flags |= GQ_VISITED;
        while (!stack.empty()) {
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
GQ_Detail::collectFaces(unsigned classBits, GB_PrimitiveGroup *grp, bool all)
{
    for (auto &f : myFaces)
        if (f && f->poly && (all || (f->flags & classBits)))
            grp->add(f->poly);
}

int
GQ_Detail::makeEdgeCurves()
{
    int closed = 1;
    const size_t limit = myEdges.size() * 2;
    for (GQ_EdgeBlock *b : myEdges) {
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
