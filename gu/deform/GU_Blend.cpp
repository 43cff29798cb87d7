// Shape blends of a detail toward others of the same layout: the two-shape
// interpolation of the cache and sequence blend operators and the weighted
// sum of the blend operator. Elements answer each other by number.
#include "gu/GU_Detail.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_MetaPrim.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Poll.h"
#include "util/UT_Interrupt.h"

namespace {

// Circles, spheres, tubes, metaballs and meta superquadrics: the
// primitives that carry a 3 x 3 matrix of their own.
const unsigned theTransformTypes = GEOPRIMCIRCLE | GEOPRIMSPHERE | GEOPRIMTUBE |
                                   GEOPRIMMETABALL | GEOPRIMMETASQUAD;
static_assert(theTransformTypes == 0x307000, "transform primitive type bits");

// The smallest w a blend leaves in a point (2 to the power -23).
const float theMinW = 1.1920929e-7f;
// Weights of contributing points further apart than this make the result
// rational (its w is then the weighted sum).
const float theWTolerance = 1.1920928955078125e-6f;
// Elements between two polls of the interrupt.
const unsigned thePollMask = 65535;
// How many points ahead the weighted blend asks for each target's point.
const unsigned thePrefetch = 8;

GEO_TransformPrim *asTransform(GEO_Primitive *p)
{
    return p && (p->getTypeId() & theTransformTypes)
               ? static_cast<GEO_TransformPrim *>(p)
               : nullptr;
}

const GEO_TransformPrim *asTransform(const GEO_Primitive *p)
{
    return p && (p->getTypeId() & theTransformTypes)
               ? static_cast<const GEO_TransformPrim *>(p)
               : nullptr;
}

// The first "uv" layer of the points, or -1.
int pointUV(const GU_Detail &d)
{
    return d.findTextureAttribute(GEO_POINT_DICT, 0);
}

// The three floats at off of an element's value block, or null when the
// attribute is absent or the element has no block.
inline float *vec3(GB_AttributeData &data, int off)
{
    return off >= 0 && data.data() ? data.floatAt(off) : nullptr;
}

inline const float *vec3(const GB_AttributeData &data, int off)
{
    return off >= 0 && data.data() ? data.floatAt(off) : nullptr;
}

inline void lerp3(float *p, const float *q, float t)
{
    if (!p || !q)
        return;
    for (int c = 0; c < 3; c++)
        p[c] = t * q[c] + (1.0f - t) * p[c];
}

// The poll of the caller's interrupt in the blend passes: at the first
// element and at every 65536th after it; one counter runs through both
// passes.
struct Poll {
    explicit Poll(UT_Interrupt *interrupt) : intr(interrupt) {}
    GU_Poll intr;
    unsigned count = 0;
    bool stop()
    {
        return (count++ & thePollMask) == 0 && intr.opInterrupt() != 0;
    }
};

// One target of the weighted blend, its lookups made once per call.
struct Target {
    const GU_Detail *detail = nullptr;
    float weight = 0.0f;
    unsigned points = 0;
    unsigned prims = 0;
    int colour = -1;
    int normal = -1;
    int uv = -1;
    bool attribs = false; // one of the three is summed
};

} // namespace

void GU_Detail::blendWith(const GU_Detail *other, float t, int doPosition,
                          int doColour, int doNormal, int doUV, UT_Interrupt *interrupt)
{
    if (!other || numPoints() == 0 || other->numPoints() == 0)
        return;
    const int pc = doColour ? findDiffuseAttribute(GEO_POINT_DICT) : -1;
    const int qc = doColour ? other->findDiffuseAttribute(GEO_POINT_DICT) : -1;
    const bool colour = pc >= 0 && qc >= 0;
    const int ppc = doColour ? findDiffuseAttribute(GEO_PRIMITIVE_DICT) : -1;
    const int qpc = doColour ? other->findDiffuseAttribute(GEO_PRIMITIVE_DICT) : -1;
    const bool primColour = ppc >= 0 && qpc >= 0;
    const int pn = doNormal ? findNormalAttribute(GEO_POINT_DICT) : -1;
    const int qn = doNormal ? other->findNormalAttribute(GEO_POINT_DICT) : -1;
    const bool normal = pn >= 0 && qn >= 0;
    const int pu = doUV ? pointUV(*this) : -1;
    const int qu = doUV ? pointUV(*other) : -1;
    const bool uv = pu >= 0 && qu >= 0;

    Poll poll(interrupt);
    const unsigned n = numPoints();
    const unsigned m = other->numPoints();
    if (poll.intr.opStart("Blending Attributes", int(n / 256))) {
        for (unsigned i = n; i-- > 0;) {
            if (poll.stop())
                break;
            GEO_Point *p = point(i);
            const GEO_Point *q = other->point(std::min(i, m - 1));
            if (doPosition) {
                UT_Vector4 &a = p->getPos();
                const UT_Vector4 &b = q->getPos();
                for (int c = 0; c < 3; c++)
                    a(c) = t * b(c) + (1.0f - t) * a(c);
                if (a.w() == 0.0f)
                    a.w() = b.w();
                else if (b.w() != a.w())
                    a.w() = t * b.w() + (1.0f - t) * a.w();
                if (a.w() < theMinW)
                    a.w() = theMinW;
            }
            if (colour)
                lerp3(vec3(p->getData(), pc), vec3(q->getData(), qc), t);
            if (normal)
                lerp3(vec3(p->getData(), pn), vec3(q->getData(), qn), t);
            if (uv)
                lerp3(vec3(p->getData(), pu), vec3(q->getData(), qu), t);
        }
    }
    if (doPosition)
        checkSplineWeights();
    poll.intr.opEnd();

    if (transformCount() == 0 && !primColour)
        return;
    const unsigned k = std::min(numPrimitives(), other->numPrimitives());
    if (poll.intr.opStart("Blending Primitives", int(k)) && k > 0) {
        for (unsigned j = k; j-- > 0;) {
            if (poll.stop())
                break;
            GEO_Primitive *p = primitive(j);
            const GEO_Primitive *q = other->primitive(j);
            if (!p || !q)
                continue;
            GEO_TransformPrim *tp = asTransform(p);
            const GEO_TransformPrim *tq = asTransform(q);
            if (tp && tq) {
                UT_Matrix3 a = tp->getTransform();
                const UT_Matrix3 &b = tq->getTransform();
                for (int r = 0; r < 3; r++)
                    for (int c = 0; c < 3; c++)
                        a(r, c) = t * b(r, c) + (1.0f - t) * a(r, c);
                tp->setTransform(a);
            }
            GEO_MetaPrim *mp = p->castToMetaPrim();
            const GEO_MetaPrim *mq = q->castToMetaPrim();
            if (mp && mq)
                mp->setWeight((1.0f - t) * mp->getWeight() + t * mq->getWeight());
            if (primColour)
                lerp3(vec3(p->getData(), ppc), vec3(q->getData(), qpc), t);
        }
    }
    poll.intr.opEnd();
}

void GU_Detail::blendDetails(const GU_Detail *const *targets,
                             const float *weights, int count, int doPosition,
                             int doColour, int doNormal, int doUV,
                             const GB_PointGroup *group, UT_Interrupt *interrupt)
{
    count = std::max(0, count);
    if (count > 0 && (!targets || !weights))
        count = 0;
    // The per-target lookups live in a small fixed array for fewer than
    // theMaxBlendTargets targets and on the heap for more.
    Target fixedByPoint[theMaxBlendTargets - 1];
    Target fixedByPrim[theMaxBlendTargets - 1];
    std::unique_ptr<Target[]> heapByPoint, heapByPrim;
    Target *byPoint = fixedByPoint;
    Target *byPrim = fixedByPrim;
    if (count >= theMaxBlendTargets) {
        heapByPoint = std::make_unique<Target[]>(size_t(count));
        heapByPrim = std::make_unique<Target[]>(size_t(count));
        byPoint = heapByPoint.get();
        byPrim = heapByPrim.get();
    }
    const int colour = doColour ? findDiffuseAttribute(GEO_POINT_DICT) : -1;
    const int normal = doNormal ? findNormalAttribute(GEO_POINT_DICT) : -1;
    const int uv = doUV ? pointUV(*this) : -1;

    // The contributing targets (present, with points, weight not zero), in
    // the order the point pass sums them: last to first.
    int nByPoint = 0;
    for (int k = count; k-- > 0;) {
        const GU_Detail *d = targets[k];
        if (!d || weights[k] == 0.0f || d->numPoints() == 0)
            continue;
        Target &t = byPoint[nByPoint++];
        t.detail = d;
        t.weight = weights[k];
        t.points = d->numPoints();
        t.prims = d->numPrimitives();
        t.colour = colour >= 0 ? d->findDiffuseAttribute(GEO_POINT_DICT) : -1;
        t.normal = normal >= 0 ? d->findNormalAttribute(GEO_POINT_DICT) : -1;
        t.uv = uv >= 0 ? pointUV(*d) : -1;
        t.attribs = t.colour >= 0 || t.normal >= 0 || t.uv >= 0;
    }

    const unsigned n = numPoints();
    // Group membership is read by number on the list the group is defined
    // over: a group's mark means nothing on another detail's point.
    const GB_ElementList *groupList =
        group && group->getOwner() ? group->getOwner()->elements() : nullptr;
    auto outside = [&](unsigned i) {
        return group && !group->contains(groupList ? groupList->entry(i) : nullptr);
    };

    // Points outside the group take the first target's values; the others
    // are cleared for the sum.
    const GU_Detail *first = count > 0 ? targets[0] : nullptr;
    const unsigned firstPoints = first ? first->numPoints() : 0;
    const int firstColour = first && colour >= 0 ? first->findDiffuseAttribute(GEO_POINT_DICT) : -1;
    const int firstNormal = first && normal >= 0 ? first->findNormalAttribute(GEO_POINT_DICT) : -1;
    const int firstUV = first && uv >= 0 ? pointUV(*first) : -1;
    const float white[3] = {1.0f, 1.0f, 1.0f};
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    for (unsigned i = n; i-- > 0;) {
        GEO_Point *p = points()(i);
        GB_AttributeData &data = p->getData();
        if (firstPoints > 0 && outside(i)) {
            const GEO_Point *q = first->points()(std::min(i, firstPoints - 1));
            p->setPos(q->getPos());
            const GB_AttributeData &from = q->getData();
            auto copy = [&](int off, int fromOff, const float *fallback) {
                float *v = vec3(data, off);
                if (!v)
                    return;
                const float *f = vec3(from, fromOff);
                std::copy(f ? f : fallback, (f ? f : fallback) + 3, v);
            };
            copy(colour, firstColour, white);
            copy(normal, firstNormal, zero);
            copy(uv, firstUV, zero);
            continue;
        }
        if (doPosition)
            p->setPos(UT_Vector4(0.0f, 0.0f, 0.0f, 0.0f));
        for (int off : {colour, normal, uv})
            if (float *v = vec3(data, off))
                std::copy(zero, zero + 3, v);
    }

    Poll poll(interrupt);
    if (poll.intr.opStart("Blending Attributes", int(n))) {
        for (unsigned i = n; i-- > 0;) {
            GEO_Point *p = points()(i);
            // Points outside the group keep their copy of the first target.
            if (outside(i))
                continue;
            if (poll.stop())
                break;
            float pos[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            float cd[3] = {0.0f, 0.0f, 0.0f};
            float nm[3] = {0.0f, 0.0f, 0.0f};
            float tx[3] = {0.0f, 0.0f, 0.0f};
            float w0 = -1.0f;
            bool rational = false;
            for (int k = 0; k < nByPoint; k++) {
                const Target &t = byPoint[k];
                // Points lie apart from their lists: ask early for the one
                // this target gives a few points on.
                if (i >= thePrefetch)
                    __builtin_prefetch(t.detail->points()(std::min(i - thePrefetch, t.points - 1)));
                const GEO_Point *q = t.detail->points()(std::min(i, t.points - 1));
                const UT_Vector4 &qp = q->getPos();
                if (w0 < 0.0f)
                    w0 = qp.w();
                if (std::fabs(qp.w() - w0) > theWTolerance)
                    rational = true;
                const float w = t.weight;
                if (doPosition) {
                    pos[0] += w * qp.x();
                    pos[1] += w * qp.y();
                    pos[2] += w * qp.z();
                    pos[3] += w * qp.w();
                }
                if (!t.attribs)
                    continue;
                const GB_AttributeData &data = q->getData();
                if (const float *v = vec3(data, t.colour))
                    for (int c = 0; c < 3; c++)
                        cd[c] += w * v[c];
                if (const float *v = vec3(data, t.normal))
                    for (int c = 0; c < 3; c++)
                        nm[c] += w * v[c];
                if (const float *v = vec3(data, t.uv))
                    for (int c = 0; c < 3; c++)
                        tx[c] += w * v[c];
            }
            if (doPosition) {
                if (!rational)
                    pos[3] = w0;
                if (pos[3] < theMinW)
                    pos[3] = theMinW;
                p->setPos(UT_Vector4(pos[0], pos[1], pos[2], pos[3]));
            }
            GB_AttributeData &data = p->getData();
            if (float *v = vec3(data, colour))
                std::copy(cd, cd + 3, v);
            if (float *v = vec3(data, normal))
                std::copy(nm, nm + 3, v);
            if (float *v = vec3(data, uv))
                std::copy(tx, tx + 3, v);
        }
        if (doPosition)
            checkSplineWeights();
    }
    poll.intr.opEnd();

    if (transformCount() == 0)
        return;
    // Primitives sum in input order, first to last.
    int nByPrim = 0;
    for (int k = 0; k < count; k++) {
        const GU_Detail *d = targets[k];
        if (!d || weights[k] == 0.0f || d->numPrimitives() == 0)
            continue;
        Target &t = byPrim[nByPrim++];
        t.detail = d;
        t.weight = weights[k];
        t.prims = d->numPrimitives();
    }
    const unsigned np = numPrimitives();
    if (poll.intr.opStart("Blending Primitives", int(np))) {
        for (unsigned j = 0; j < np; j++) {
            if (poll.stop())
                break;
            GEO_Primitive *p = primitive(j);
            GEO_TransformPrim *tp = asTransform(p);
            if (!tp)
                continue;
            GEO_MetaPrim *mp = p->castToMetaPrim();
            UT_Matrix3 sum;
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 3; c++)
                    sum(r, c) = 0.0f;
            float metaWeight = 0.0f;
            for (int k = 0; k < nByPrim; k++) {
                const Target &t = byPrim[k];
                const GEO_Primitive *q = t.detail->primitive(std::min(j, t.prims - 1));
                if (const GEO_TransformPrim *tq = asTransform(q)) {
                    const UT_Matrix3 &m = tq->getTransform();
                    for (int r = 0; r < 3; r++)
                        for (int c = 0; c < 3; c++)
                            sum(r, c) += t.weight * m(r, c);
                }
                const GEO_MetaPrim *mq = q ? q->castToMetaPrim() : nullptr;
                if (mp && mq)
                    metaWeight += t.weight * mq->getWeight();
            }
            tp->setTransform(sum);
            if (mp)
                mp->setWeight(metaWeight);
        }
    }
    poll.intr.opEnd();
}
