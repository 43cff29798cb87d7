// Fractal subdivision by repeated midpoint displacement (see GU_Fractal.h).
// Every random amount comes from the shared 48-bit generator seeded with
// the caller's seed, one draw per midpoint made or redone (also when the
// amount is scaled to 0), so equal parameters give equal surfaces.

#include "gu/gen/GU_Fractal.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimPoly.h"
#include "math/UT_Vector4.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Rand.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

std::size_t
GU_FractalTriangles::add(GEO_Primitive *owner, GEO_Point *a, GEO_Point *b, GEO_Point *c)
{
    if (myCount >= capacity())
        resize(myCount + PAGE);
    Record &r = record(myCount);
    r.a = a;
    r.b = b;
    r.c = c;
    r.owner = owner;
    return myCount++;
}

void
GU_FractalTriangles::resize(std::size_t n)
{
    if (n == 0) {
        myPages.clear();
        myCount = 0;
        return;
    }
    while (capacity() < n)
        myPages.emplace_back(new Page);
}

namespace {

// One midpoint-table entry: point numbers only, so that nothing in the
// table outlives or aliases the detail's points. An entry is empty when
// its two point numbers are both 0 (a cleared entry, or the edge from
// point 0 to itself, whose midpoint is made anew at every visit).
struct MidEntry {
    int mid, lo, hi;
    bool empty() const { return lo == 0 && hi == 0; }
};

// The state of one run: direction, normals, the triangle table and the
// midpoint table.
class Fractalizer {
public:
    Fractalizer(GU_Detail &gdp, UT_Interrupt *intr) : myGdp(gdp), myIntr(intr)
    {
        myGdp.pointAttribs().getFloatOffsets(myFloats);
    }

    bool poll() { return (++myPolls & 255) == 0 && myIntr.opInterrupt(); }

    // Makes (or redoes) the displaced midpoint of a and b.
    GEO_Point *fractalMidpoint(GEO_Point *a, GEO_Point *b, float scale, GEO_Point *existing)
    {
        GEO_Point *p = existing ? existing : myGdp.appendPoint();
        if (!p)
            return nullptr;
        const float amount = float(2.0 * UTdrand48() - 1.0) * scale;
        UT_Vector4 dir = myDir;
        if (myNormals >= 0) {
            const float *na = a->getData().floatAt(myNormals);
            const float *nb = b->getData().floatAt(myNormals);
            dir = UT_Vector4(na[0] + nb[0], na[1] + nb[1], na[2] + nb[2], 1.0f);
            dir.normalize();
        }
        const UT_Vector4 &pa = a->getPos(), &pb = b->getPos();
        p->setPos(UT_Vector4((pa.x() + pb.x()) * 0.5f + dir.x() * amount,
                             (pa.y() + pb.y()) * 0.5f + dir.y() * amount,
                             (pa.z() + pb.z()) * 0.5f + dir.z() * amount,
                             (pa.w() + pb.w()) * 0.5f + dir.w() * amount));
        if (myFloats.entries() && p->getData().data())
            p->getData().lerp(a->getData(), b->getData(), myFloats, 0.5f);
        return p;
    }

    // The shared midpoint of the edge (a, b) through the midpoint table.
    GEO_Point *fractalEdgeMidpoint(GEO_Point *a, GEO_Point *b, int fixedBoundary, float scale)
    {
        const int i = a->getNum(), j = b->getNum();
        const int lo = std::min(i, j), hi = std::max(i, j);
        const std::uint64_t key = (std::uint64_t(unsigned(hi)) << 16) ^ std::uint64_t(unsigned(lo));
        const std::size_t size = myHash.size();
        const std::size_t first = std::size_t(key % size);
        std::size_t slot = first;
        do {
            MidEntry &e = myHash[slot];
            if (e.empty()) {
                GEO_Point *m = fractalMidpoint(a, b, fixedBoundary ? 0.0f : scale, nullptr);
                if (!m)
                    return nullptr;
                e = {int(m->getNum()), lo, hi};
                return m;
            }
            if (e.lo == lo && e.hi == hi) {
                GEO_Point *m = myGdp.point(unsigned(e.mid));
                // A second visit displaces a shared edge's midpoint; an edge
                // of one triangle only keeps it on the boundary.
                return fixedBoundary ? fractalMidpoint(a, b, scale, m) : m;
            }
            if (++slot == size)
                slot = 0;
        } while (slot != first);
        return nullptr;
    }

    // One pass over the open polygons and the triangle table; false when
    // interrupted or a midpoint could not be made.
    bool fractalPass(const std::vector<GEO_PrimPoly *> &open, int fixedBoundary, float scale)
    {
        for (GEO_PrimPoly *poly : open) {
            const int n = poly->getVertexCount();
            for (int i = 0; i < 2 * n - 2; i += 2) {
                GEO_Point *m = fractalMidpoint(poly->getVertex(unsigned(i)).getPt(),
                                        poly->getVertex(unsigned(i + 1)).getPt(), scale, nullptr);
                if (!m)
                    return false;
                poly->insertVertex(m, unsigned(i + 1));
                if (poll())
                    return false;
            }
        }
        const std::size_t count = myTris.count();
        for (std::size_t k = 0; k < count; k++) {
            GU_FractalTriangles::Record r = myTris.record(k);
            GEO_Point *ab = fractalEdgeMidpoint(r.a, r.b, fixedBoundary, scale);
            GEO_Point *bc = ab ? fractalEdgeMidpoint(r.b, r.c, fixedBoundary, scale) : nullptr;
            GEO_Point *ca = bc ? fractalEdgeMidpoint(r.c, r.a, fixedBoundary, scale) : nullptr;
            if (!ca)
                return false;
            GU_FractalTriangles::Record &first = myTris.record(k);
            first.b = ab;
            first.c = ca;
            myTris.add(r.owner, ab, r.b, bc);
            myTris.add(r.owner, ca, bc, r.c);
            myTris.add(r.owner, ab, bc, ca);
            if (poll())
                return false;
        }
        return true;
    }

    GU_Detail &myGdp;
    GU_Poll myIntr;
    GB_AttribOffsetList myFloats{GB_DICT_POINT, 0};
    UT_Vector4 myDir{0, 0, 1, 0};
    int myNormals = -1;
    GU_FractalTriangles myTris;
    std::vector<MidEntry> myHash;
    unsigned myPolls = 0;
};

// The direction of a run: the point normals ("N", computed when missing;
// added says so) or the normalised user direction.
void
fractalDirection(GU_Detail &gdp, int useNormals, float dx, float dy, float dz, Fractalizer &f,
                 bool &added)
{
    added = false;
    f.myNormals = -1;
    if (useNormals) {
        int off = gdp.findNormalAttribute(GEO_POINT_DICT);
        if (off < 0) {
            off = gdp.computeNormals(0, nullptr, f.myIntr.get());
            added = off >= 0;
        }
        f.myNormals = off;
        // "N" may be new: the averaged values include it from here on.
        if (off >= 0)
            gdp.pointAttribs().getFloatOffsets(f.myFloats);
    }
    if (f.myNormals < 0) {
        UT_Vector4 d(dx, dy, dz, 0);
        d.normalize();
        f.myDir = d;
    }
}

// Moves x, y and z of p along dir (or along its own normal, extended with
// w = 1 and normalised, when normalOffset is not negative) by a random
// amount in [-scale, scale]; w stays.
void
GUfractalDisplace(GEO_Point *p, const UT_Vector4 &dir, float scale, int normalOffset)
{
    const float amount = float(2.0 * UTdrand48() - 1.0) * scale;
    UT_Vector4 d = dir;
    if (normalOffset >= 0) {
        const float *n = p->getData().floatAt(normalOffset);
        d = UT_Vector4(n[0], n[1], n[2], 1.0f);
        d.normalize();
    }
    UT_Vector4 &pos = p->getPos();
    pos = UT_Vector4(pos.x() + d.x() * amount, pos.y() + d.y() * amount,
                     pos.z() + d.z() * amount, pos.w());
}

// Rows or columns after one subdivision pass.
double
subdividedLines(double lines, bool wrapped)
{
    return wrapped ? 2 * lines : 2 * lines - 1;
}

} // namespace

int
GU_Detail::fractalizeHull(UT_Interrupt *intr, GEO_Hull *hull, int seed, float smooth, float scale,
                          int divisions, int fixedBoundary, int useNormals, float dirx,
                          float diry, float dirz)
{
    if (divisions < 1)
        divisions = 1;
    // The hull's size after every pass, refused before anything grows.
    double rows = hull->getNumRows(), cols = hull->getNumCols();
    for (int d = 0; d < divisions && rows * cols <= double(GU_FRACTAL_MAX_ENTRIES); d++) {
        rows = subdividedLines(rows, hull->isWrappedV());
        cols = subdividedLines(cols, hull->isWrappedU());
    }
    if (rows * cols > double(GU_FRACTAL_MAX_ENTRIES)) {
        UTaddError("GU", GU_ERR_FRACTAL_MEMORY);
        return 1;
    }
    UTsrand48(seed);
    Fractalizer f(*this, intr);
    bool added = false;
    fractalDirection(*this, useNormals, dirx, diry, dirz, f, added);
    const float ratio = std::pow(0.5f, smooth);
    GB_PointGroup *fresh = pointGroups().newWorkingGroup("_hullPointFractal_", 1);
    int result = 1;
    for (int pass = 0; pass < divisions && result; pass++) {
        GB_PointGroup *collect = fresh;
        if (!collect)
            break;
        for (unsigned i = 0; i < numPoints(); i++)
            collect->remove(point(i));
        hull->subdivideUniform(1, collect);
        scale *= ratio;
        auto displace = [&](GEO_Point *p) {
            GUfractalDisplace(p, f.myDir, scale, f.myNormals);
            return !f.poll();
        };
        if (!fixedBoundary) {
            for (unsigned i = 0; i < numPoints() && result; i++)
                if (collect->contains(point(i)) && !displace(point(i)))
                    result = 0;
        } else {
            const int R = int(hull->getNumRows()), C = int(hull->getNumCols());
            const int rs = hull->isWrappedV() ? 0 : 1, cs = hull->isWrappedU() ? 0 : 1;
            for (int r = rs; r < R - rs && result; r += 2)
                for (int c = cs; c <= C - cs - 1 && result; c++)
                    if (!displace((*hull)(unsigned(r), unsigned(c)).getPt()))
                        result = 0;
            for (int r = rs + 1; r < R - rs && result; r += 2)
                for (int c = cs; c < C - cs && result; c += 2)
                    if (!displace((*hull)(unsigned(r), unsigned(c)).getPt()))
                        result = 0;
        }
    }
    if (fresh)
        pointGroups().destroyGroup(fresh);
    if (added)
        destroyNormalAttribute(GEO_POINT_DICT);
    return result;
}

void
GU_Detail::fractalize(int seed, float smooth, float scale, int divisions, int fixedBoundary,
                      int useNormals, float dirx, float diry, float dirz,
                      const GB_PrimitiveGroup *group, UT_Interrupt *interrupt)
{
    GU_Poll intr(interrupt);
    if (!intr.opStart("Fractalizing Geometry")) {
        intr.opEnd();
        return;
    }
    if (divisions < 1)
        divisions = 1;
    GB_PrimitiveGroupList &groups = primitiveGroups();
    GB_PrimitiveGroup *polys = nullptr;
    bool stopped = false;

    // The hulls first; the polygons are collected for the passes. Only
    // polygons join the working group: the sources left in it are deleted
    // once their triangles are made, and a curve, quadric or metaball of
    // the group has none, so it would be lost.
    std::vector<GEO_Hull *> hulls;
    for (unsigned i = 0; i < numPrimitives(); i++) {
        GEO_Primitive *prim = primitive(i);
        if (group && !group->contains(prim))
            continue;
        if (auto *hull = dynamic_cast<GEO_Hull *>(prim))
            hulls.push_back(hull);
        else if (prim->getTypeId() == GEOPRIMPOLY) {
            if (!polys)
                polys = groups.newWorkingGroup("_polyFractalGroup1_", 0);
            if (polys)
                polys->add(prim);
        }
    }
    for (GEO_Hull *hull : hulls)
        if (!fractalizeHull(interrupt, hull, seed, smooth, scale, divisions, fixedBoundary,
                            useNormals, dirx, diry, dirz)) {
            stopped = true;
            break;
        }

    if (polys && !stopped && !intr.opInterrupt()) {
        UTsrand48(seed);
        convex(3, polys, interrupt);
        GB_PrimitiveGroup *old = groups.newWorkingGroup("_oldPolys", 1);
        Fractalizer f(*this, interrupt);
        std::vector<GEO_PrimPoly *> open;
        long long segments = 0;
        for (unsigned i = 0; i < numPrimitives() && old; i++) {
            GEO_Primitive *prim = primitive(i);
            if (!polys->contains(prim))
                continue;
            old->add(prim);
            auto *poly = static_cast<GEO_PrimPoly *>(prim);
            const int n = poly->getVertexCount();
            if (!poly->isClosed()) {
                open.push_back(poly);
                segments += n > 1 ? n - 1 : 0;
            } else if (n >= 3) {
                f.myTris.add(poly, poly->getVertex(0).getPt(), poly->getVertex(1).getPt(),
                             poly->getVertex(2).getPt());
            }
            if (f.poll()) {
                stopped = true;
                break;
            }
        }
        // The midpoint table holds every edge of the last pass; the open
        // polygons double their segments every pass. Both are counted in
        // doubles and checked before anything is sized by them.
        const double grow4 = std::pow(4.0, double(divisions));
        const double entries = grow4 * double(f.myTris.count()) * 3.0 + 1.0;
        const double openPoints = std::pow(2.0, double(divisions)) * double(segments);
        bool ok = old && !stopped;
        if (ok && (!(entries <= double(GU_FRACTAL_MAX_ENTRIES)) ||
                   !(openPoints <= double(GU_FRACTAL_MAX_ENTRIES)))) {
            UTaddError("GU", GU_ERR_FRACTAL_MEMORY);
            ok = false;
        }
        if (ok) {
            try {
                f.myHash.assign(std::size_t(entries), MidEntry{-1, 0, 0});
            } catch (const std::bad_alloc &) {
                UTaddError("GU", GU_ERR_FRACTAL_MEMORY);
                ok = false;
            }
        }
        if (ok) {
            bool added = false;
            fractalDirection(*this, useNormals, dirx, diry, dirz, f, added);
            const float ratio = std::pow(0.5f, smooth);
            float s = scale;
            bool done = true;
            for (int pass = 0; pass < divisions; pass++) {
                s *= ratio;
                std::fill(f.myHash.begin(), f.myHash.end(), MidEntry{-1, 0, 0});
                if (!f.fractalPass(open, fixedBoundary, s)) {
                    done = false;
                    break;
                }
            }
            // Open polygons were changed in place and stay.
            for (GEO_PrimPoly *poly : open)
                old->remove(poly);
            if (done && !intr.opInterrupt()) {
                for (std::size_t k = 0; k < f.myTris.count(); k++) {
                    const GU_FractalTriangles::Record &r = f.myTris.record(k);
                    GEO_PrimPoly *tri = GU_PrimPoly::build(this, 3, 0, 0);
                    if (!tri)
                        break;
                    tri->getVertex(0).setPt(r.a);
                    tri->getVertex(1).setPt(r.b);
                    tri->getVertex(2).setPt(r.c);
                    tri->copyAttributes(*r.owner);
                    copyPrimitiveGroups(*r.owner, *tri);
                    old->remove(tri);
                    if (f.poll()) {
                        done = false;
                        break;
                    }
                }
                // After an interrupt the triangulated sources stay beside
                // the triangles made so far, so nothing is lost.
                if (done)
                    deletePrimitives(*old, 1);
            }
            if (added)
                destroyNormalAttribute(GEO_POINT_DICT);
        }
        f.myHash.clear();
        f.myHash.shrink_to_fit();
        f.myTris.resize(0);
        if (old)
            groups.destroyGroup(old);
    }
    if (polys)
        groups.destroyGroup(polys);
    if (useNormals && findNormalAttribute(GEO_POINT_DICT) >= 0)
        computeNormals(0, nullptr, interrupt);
    intr.opEnd();
}
