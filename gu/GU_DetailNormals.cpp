// Point normals summed from the primitives' normals.
#include "gu/GU_Detail.h"

#include "geo/GB_Element.h"
#include "geo/GB_Pool.h"
#include "gu/GU_Poll.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_Primitive.h"
#include "util/UT_Budget.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

const char *const theInternalN = "internalN";

// Polygons, curves, meshes, spline surfaces, circles, particle systems and
// triangle fans and strips have a normal; spheres, tubes and metaballs
// have none.
const unsigned theNormalTypes = 0xf00090ffu;

// Polls the interrupt once every 256 steps.
inline bool stopAt(const GU_Poll &intr, unsigned i)
{
    return (i & 255u) == 0 && intr.opInterrupt();
}

// Makes n unit length unless it is (nearly) zero or unit already.
inline void normalize3(float *n)
{
    float s = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    if (s > FLT_MIN && s != 1.0f) {
        float k = 1.0f / std::sqrt(s);
        n[0] *= k;
        n[1] *= k;
        n[2] *= k;
    }
}

inline void normalizeAt(GEO_Point *pt, int offset)
{
    if (pt->getData().data())
        normalize3(pt->getData().floatAt(offset));
}

inline bool contributes(GEO_Primitive *p, const GB_PrimitiveGroup *group)
{
    return (p->getTypeId() & theNormalTypes) && (!group || group->contains(p));
}

// How far ahead the loops over the elements ask for the memory they will
// read: the primitives, the points and the points' value blocks live in
// the geometry pool's slots, and the loops wait on them, not on the sums.
const unsigned thePrimAhead = 8;
const unsigned thePointAhead = 16;
const unsigned theBlockAhead = 8;

enum class SumResult { Done, Stopped, NotPolygons };

// Adds the unit normal n to the sums of the points below npts.
inline void addToSums(GEO_Point *const *pts, int count, const float *n, unsigned npts,
                      float *sums)
{
    for (int k = 0; k < count; k++) {
        if (!pts[k] || unsigned(pts[k]->getNum()) >= npts)
            continue;
        float *f = sums + size_t(pts[k]->getNum()) * 3;
        f[0] += n[0];
        f[1] += n[1];
        f[2] += n[2];
    }
}

// The rows of the polygons as sumPolygonNormals takes them (GU_Detail's
// NormalRows), written as the primitives are walked. A primitive that
// cannot be given a row (a polygon of more vertices than a row holds, a
// point outside the pool, a primitive of another type with a normal)
// leaves the rows unusable; so does memory the budget does not allow.
class RowWriter {
public:
    RowWriter(std::vector<uint32_t> *rows, unsigned nprims) : myRows(rows)
    {
        if (!myRows)
            return;
        myRows->clear();
        // Room for a quadrilateral a primitive, the usual case.
        myOk = grow(size_t(nprims) * 5);
    }
    bool ok() const { return myRows && myOk; }
    void fail() { myOk = false; }
    void skip()
    {
        if (ok() && room(1))
            myRows->push_back(0);
    }
    void add(GEO_Point *const *pts, int count)
    {
        if (!ok() || count < 0 || !room(size_t(count) + 1))
            return fail();
        const size_t at = myRows->size();
        myRows->resize(at + size_t(count) + 1);
        uint32_t *w = myRows->data() + at;
        w[0] = uint32_t(count);
        for (int k = 0; k < count; k++) {
            w[k + 1] = GBpoolRefOf(pts[k]);
            if (pts[k] && !w[k + 1])
                myOk = false;
        }
    }

private:
    bool room(size_t more)
    {
        const size_t need = myRows->size() + more;
        return need <= myRows->capacity() || (myOk = grow(std::max(need, 2 * myRows->capacity())));
    }
    bool grow(size_t words)
    {
        const size_t have = myRows->capacity();
        if (words <= have)
            return true;
        if (!UT_MemoryBudget::allows(double(words - have) * sizeof(uint32_t)))
            return false;
        try {
            myRows->reserve(words);
        } catch (const std::bad_alloc &) {
            return false;
        }
        return true;
    }

    std::vector<uint32_t> *myRows;
    bool myOk = false;
};

// Sums the unit normals of the contributing primitives by point number
// into sums (three floats a point), when they are all polygons and meshes
// (a mesh leaves the rows unmade). The points
// are not touched: an interrupt leaves nothing to put back. With rows the
// primitives are not read: rows holds their points (RowWriter), taken at
// the detail's present structure. Else, with record, the rows are written
// into record on the way; recorded tells whether they were made whole.
SumResult
sumPolygonNormals(GU_Detail &d, const GB_PrimitiveGroup *group, const GU_Poll &intr, float *sums,
                  const uint32_t *rows, std::vector<uint32_t> *record, bool &recorded)
{
    recorded = false;
    const unsigned npts = d.numPoints();
    for (unsigned i = 0; i < npts; i += 256) {
        if (stopAt(intr, i))
            return SumResult::Stopped;
        std::memset(sums + size_t(i) * 3, 0, size_t(std::min(256u, npts - i)) * 12);
    }
    const unsigned nprims = d.numPrimitives();
    if (rows) {
        for (unsigned i = 0; i < nprims; i++) {
            if (stopAt(intr, i))
                return SumResult::Stopped;
            const unsigned count = *rows++;
            GEO_Point *pts[GU_PrimPoly::theMaxGathered];
            for (unsigned k = 0; k < count; k++)
                pts[k] = static_cast<GEO_Point *>(static_cast<GB_Element *>(GBpoolDeref(rows[k])));
            rows += count;
            float n[3];
            // Quadrilaterals and triangles, most polygons, with the count
            // known to the compiler (the loops over the vertices unrolled).
            if (count == 4) {
                GU_PrimPoly::unitNormalOf(pts, 4, n);
                addToSums(pts, 4, n, npts, sums);
                continue;
            }
            if (count == 3) {
                GU_PrimPoly::unitNormalOf(pts, 3, n);
                addToSums(pts, 3, n, npts, sums);
                continue;
            }
            GU_PrimPoly::unitNormalOf(pts, count, n);
            addToSums(pts, int(count), n, npts, sums);
        }
        return SumResult::Done;
    }
    RowWriter writer(group ? nullptr : record, nprims);
    for (unsigned i = 0; i < nprims; i++) {
        if (stopAt(intr, i))
            return SumResult::Stopped;
        if (i + thePrimAhead < nprims) {
            const char *ahead = reinterpret_cast<const char *>(d.primitive(i + thePrimAhead));
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
        GEO_Primitive *p = d.primitive(i);
        const unsigned type = p->getTypeId();
        if (!(type & theNormalTypes) || (group && !group->contains(p))) {
            writer.skip();
            continue;
        }
        // A mesh adds its quads' normals by point number too: summed in
        // the points' values instead, each point's value block would be
        // found again for every quad around it. Its points have no row.
        if (type == GEOPRIMMESH) {
            GU_Primitive *g = GUprimitive(p);
            if (!g) {
                writer.skip();
                continue;
            }
            const auto *mesh = dynamic_cast<const GU_PrimMesh *>(g);
            if (!mesh)
                return SumResult::NotPolygons;
            writer.fail();
            mesh->accumulateNormalInto(sums, npts);
            continue;
        }
        if (type != GEOPRIMPOLY)
            return SumResult::NotPolygons;
        // Every polygon with the utility interface is the utility polygon.
        GU_Primitive *g = GUprimitive(p);
        if (!g) {
            writer.skip();
            continue;
        }
        auto *poly = static_cast<GU_PrimPoly *>(g);
        GEO_Point *pts[GU_PrimPoly::theMaxGathered];
        float n[3];
        const int count = poly->gatherUnitNormal(pts, n);
        if (count < 0) {
            writer.fail();
            poly->accumulateNormalInto(sums, npts);
            continue;
        }
        writer.add(pts, count);
        addToSums(pts, count, n, npts, sums);
    }
    recorded = writer.ok();
    return SumResult::Done;
}

// Makes the sums unit length and writes them into the points at offset.
// With keepOld each point's former normal takes its sum's place, and an
// interrupt puts the points written so far back. False when interrupted.
bool
writeSums(GU_Detail &d, int offset, bool keepOld, const GU_Poll &intr, float *sums)
{
    const unsigned npts = d.numPoints();
    for (unsigned i = 0; i < npts; i++) {
        if (stopAt(intr, i)) {
            for (unsigned j = 0; keepOld && j < i; j++)
                if (char *b = d.point(j)->getData().data())
                    std::memcpy(b + offset, &sums[size_t(j) * 3], 12);
            return false;
        }
        // The points' value blocks are found from where the points are,
        // without reading the points themselves.
        if (i + thePointAhead < npts)
            GB_Element::askForExtras(d.point(i + thePointAhead));
        if (i + theBlockAhead < npts)
            __builtin_prefetch(GB_Element::valueBlockOf(d.point(i + theBlockAhead)), 1);
        char *b = GB_Element::valueBlockOf(d.point(i));
        if (!b)
            continue;
        float *s = &sums[size_t(i) * 3];
        normalize3(s);
        if (keepOld) {
            float old[3];
            std::memcpy(old, b + offset, 12);
            std::memcpy(b + offset, s, 12);
            std::memcpy(s, old, 12);
        } else {
            std::memcpy(b + offset, s, 12);
        }
    }
    return true;
}

// Sums the normals of the contributing primitives in the points' own
// values at offset and normalises them: any primitive type. With saved,
// the former normals go there first and are put back when interrupted.
bool
sumInPoints(GU_Detail &d, int offset, const GB_PrimitiveGroup *group, const GU_Poll &intr,
            float *saved)
{
    // Only the points cleared before an interrupt need their values back.
    unsigned cleared = 0;
    bool stopped = false;
    const unsigned npts = d.numPoints();
    for (unsigned i = 0; !stopped && i < npts; i++) {
        if (stopAt(intr, i)) {
            stopped = true;
            break;
        }
        if (char *b = d.point(i)->getData().data()) {
            if (saved)
                std::memcpy(&saved[size_t(i) * 3], b + offset, 12);
            std::memset(b + offset, 0, 12);
        }
        cleared = i + 1;
    }
    const unsigned nprims = d.numPrimitives();
    for (unsigned i = 0; !stopped && i < nprims; i++) {
        if (stopAt(intr, i)) {
            stopped = true;
            break;
        }
        GEO_Primitive *p = d.primitive(i);
        if (!contributes(p, group))
            continue;
        if (GU_Primitive *g = GUprimitive(p))
            g->accumulateNormal(offset);
    }
    for (unsigned i = 0; !stopped && i < npts; i++) {
        if (stopAt(intr, i)) {
            stopped = true;
            break;
        }
        normalizeAt(d.point(i), offset);
    }
    if (stopped && saved) {
        for (unsigned i = 0; i < cleared; i++)
            if (char *b = d.point(i)->getData().data())
                std::memcpy(b + offset, &saved[size_t(i) * 3], 12);
    }
    return !stopped;
}

} // namespace

int
GU_Detail::computeNormals(int internal, const GB_PrimitiveGroup *group,
                          UT_Interrupt *interrupt)
{
    int offset;
    bool existed;
    if (!internal) {
        destroyAttribute(theInternalN, 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT);
        existed = findNormalAttribute(GEO_POINT_DICT) >= 0;
        offset = addNormalAttribute(GEO_POINT_DICT);
    } else {
        const float zero[3] = {0, 0, 0};
        existed = findAttribute(theInternalN, 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT) >= 0;
        offset = addAttribute(theInternalN, 12, GB_ATTRIB_INTERNAL, zero, GEO_POINT_DICT);
    }
    if (offset < 0)
        return -1;

    // Normals that were there before are put back when the work is
    // interrupted, so that an interrupt never loses them.
    const size_t need = size_t(numPoints()) * 3;
    if (myNormalScratch.size() < need)
        myNormalScratch.resize(need);
    float *scratch = myNormalScratch.data();

    const GU_Poll intr(interrupt);
    bool done = false;
    if (intr.opStart("Computing normals")) {
        // Polygons and meshes (the usual cases) are summed by point number,
        // away from the points; at the first other primitive with a normal
        // the work starts again in the points' values, which every type can
        // add to.
        // The rows of the polygons are read when they were taken at the
        // present structure, else made on the way for the next call
        // (a group leaves them as they are: it may change on its own).
        NormalRows &r = myNormalRows;
        const bool current = r.topology == topologyId();
        const uint32_t *rows =
            !group && current && r.state == NormalRows::State::Ready ? r.words.data() : nullptr;
        const bool make = !group && !rows && !(current && r.state == NormalRows::State::Unusable);
        bool recorded = false;
        const SumResult sum =
            sumPolygonNormals(*this, group, intr, scratch, rows, make ? &r.words : nullptr, recorded);
        if (make && sum != SumResult::Stopped) {
            r.topology = topologyId();
            r.state = recorded && sum == SumResult::Done ? NormalRows::State::Ready
                                                          : NormalRows::State::Unusable;
            // Unusable rows keep their block: a detail rebuilt every cook
            // takes no new one each time.
            if (r.state == NormalRows::State::Unusable)
                r.words.clear();
        }
        if (make)
            r.held.set(int64_t(r.words.capacity() * sizeof(uint32_t)));
        switch (sum) {
        case SumResult::Done:
            done = writeSums(*this, offset, existed, intr, scratch);
            break;
        case SumResult::NotPolygons:
            done = sumInPoints(*this, offset, group, intr, existed ? scratch : nullptr);
            break;
        case SumResult::Stopped:
            break;
        }
    }
    intr.opEnd();

    if (done)
        return offset;
    if (!existed) {
        if (!internal)
            destroyNormalAttribute(GEO_POINT_DICT);
        else
            destroyAttribute(theInternalN, 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT);
    }
    return -1;
}

int
GU_Detail::updateNormals(const GB_PrimitiveGroup *group, int full, UT_Interrupt *interrupt)
{
    int offset = findNormalAttribute(GEO_POINT_DICT);
    if (full || offset < 0)
        return computeNormals(0, group, interrupt);

    const GU_Poll intr(interrupt);
    bool stopped = !intr.opStart("Computing normals");
    // The points of the primitives that contribute, each once.
    std::vector<char> touched(numPoints(), 0);
    std::vector<GEO_Point *> gathered;
    unsigned nprims = numPrimitives();
    for (unsigned i = 0; !stopped && i < nprims; i++) {
        if (stopAt(intr, i)) {
            stopped = true;
            break;
        }
        GEO_Primitive *p = primitive(i);
        if (!contributes(p, group))
            continue;
        GU_Primitive *g = GUprimitive(p);
        if (!g)
            continue;
        g->accumulateNormal(offset);
        for (int k = 0, n = p->getVertexCount(); k < n; k++) {
            GEO_Point *pt = p->getVertex(unsigned(k)).getPt();
            if (pt && unsigned(pt->getNum()) < touched.size() && !touched[size_t(pt->getNum())]) {
                touched[size_t(pt->getNum())] = 1;
                gathered.push_back(pt);
            }
        }
    }
    for (size_t i = 0; !stopped && i < gathered.size(); i++) {
        if (stopAt(intr, unsigned(i))) {
            stopped = true;
            break;
        }
        normalizeAt(gathered[i], offset);
    }
    intr.opEnd();
    return offset;
}
