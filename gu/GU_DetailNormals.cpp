// Point normals summed from the primitives' normals.
#include "gu/GU_Detail.h"

#include "gu/GU_Primitive.h"
#include "util/UT_Interrupt.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

const char *const theInternalN = "internalN";

// Polygons, curves, meshes, spline surfaces, circles, particle systems and
// triangle fans and strips have a normal; spheres, tubes and metaballs
// have none.
const unsigned theNormalTypes = 0xf00090ffu;

// Polls the interrupt once every 256 steps.
inline bool stopAt(UT_Interrupt *intr, unsigned i)
{
    return (i & 255u) == 0 && intr->opInterrupt();
}

inline void normalizeAt(GEO_Point *pt, int offset)
{
    if (!pt->getData().data())
        return;
    float *n = pt->getData().floatAt(offset);
    float s = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    if (s > FLT_MIN && s != 1.0f) {
        float k = 1.0f / std::sqrt(s);
        n[0] *= k;
        n[1] *= k;
        n[2] *= k;
    }
}

} // namespace

int
GU_Detail::computeNormals(int internal, const GB_PrimitiveGroup *group)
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

    unsigned npts = numPoints();
    // Normals that were there before are put back when the work is
    // interrupted, so that an interrupt never loses them.
    // The buffer is kept from call to call: a fresh one of this size would
    // cost more in page faults than the copy itself.
    static thread_local std::vector<float> theSaved;
    float *saved = nullptr;
    if (existed) {
        if (theSaved.size() < size_t(npts) * 3)
            theSaved.resize(size_t(npts) * 3);
        saved = theSaved.data();
    }

    UT_Interrupt *intr = UTgetInterrupt();
    bool stopped = !intr->opStart("Computing normals");

    // Only the points cleared before an interrupt need their values back.
    unsigned cleared = 0;
    for (unsigned i = 0; !stopped && i < npts; i++) {
        if (stopAt(intr, i)) {
            stopped = true;
            break;
        }
        if (char *b = point(i)->getData().data()) {
            if (saved)
                std::memcpy(&saved[size_t(i) * 3], b + offset, 12);
            std::memset(b + offset, 0, 12);
        }
        cleared = i + 1;
    }
    unsigned nprims = numPrimitives();
    for (unsigned i = 0; !stopped && i < nprims; i++) {
        if (stopAt(intr, i)) {
            stopped = true;
            break;
        }
        GEO_Primitive *p = primitive(i);
        if (!(p->getTypeId() & theNormalTypes) || (group && !group->contains(p)))
            continue;
        if (GU_Primitive *g = GUprimitive(p))
            g->accumulateNormal(offset);
    }
    for (unsigned i = 0; !stopped && i < npts; i++) {
        if (stopAt(intr, i)) {
            stopped = true;
            break;
        }
        normalizeAt(point(i), offset);
    }
    intr->opEnd();

    if (!stopped)
        return offset;
    if (existed) {
        for (unsigned i = 0; i < cleared; i++)
            if (char *b = point(i)->getData().data())
                std::memcpy(b + offset, &saved[size_t(i) * 3], 12);
    } else if (!internal) {
        destroyNormalAttribute(GEO_POINT_DICT);
    } else {
        destroyAttribute(theInternalN, 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT);
    }
    return -1;
}

int
GU_Detail::updateNormals(const GB_PrimitiveGroup *group, int full)
{
    int offset = findNormalAttribute(GEO_POINT_DICT);
    if (full || offset < 0)
        return computeNormals(0, group);

    UT_Interrupt *intr = UTgetInterrupt();
    bool stopped = !intr->opStart("Computing normals");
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
        if (!(p->getTypeId() & theNormalTypes) || (group && !group->contains(p)))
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
    intr->opEnd();
    return offset;
}
