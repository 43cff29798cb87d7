#include "gu/deform/GU_Creep.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "geo/GB_Attribute.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_Primitive.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_TransformOrder.h"
#include "math/UT_Vector3.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// Vector attributes carried per call, at most.
const int CREEP_MAX_ATTRIBS = 255;
const float CREEP_TOL = 1e-5f;
// Placed parameters beyond this are held at it: far outside the path the
// evaluators would turn them into span indices that do not fit an int.
const float CREEP_MAX_PARAM = 16.0f;

bool creepTiny(double x) { return x >= -CREEP_TOL && x <= CREEP_TOL; }

// The unit evaluator's rate of change with w dropped, normalised.
UT_Vector3 creepRate(const GEO_Primitive *path, float u, float v, int du, int dv)
{
    UT_Vector4 d;
    path->evaluate(d, u, v, du, dv);
    UT_Vector3 r(d.x(), d.y(), d.z());
    r.normalize();
    return r;
}

// Both rates of a spline surface in one pass, in the real domain (their
// directions are those of the unit evaluator's rates: the domain scale is
// positive; only the directions matter to the normal).
// False for other primitives and where either rate vanishes, which the unit
// evaluator treats on its own.
// spans carries a NURB path's spans from one point to the next.
bool creepSplineRates(const GEO_Primitive *path, float u, float v, UT_Vector4 &pos,
                      UT_Vector3 &du, UT_Vector3 &dv, int *spans)
{
    if (!(path->getTypeId() & GEOPRIMSPLINESURFS))
        return false;
    const auto *s = static_cast<const GEO_SplineSurface *>(path);
    float ru, rv;
    s->unitToRealDomain(u, v, ru, rv);
    UT_Vector4 su, sv;
    const int res = spans && path->getTypeId() == GEOPRIMNURBSURF
                        ? static_cast<const GEO_PrimNURBMesh *>(s)->evaluateFirstRatesHinted(
                              ru, rv, pos, su, sv, spans[0], spans[1])
                        : s->evaluateFirstRates(ru, rv, pos, su, sv);
    if (res < 0)
        return false;
    du = UT_Vector3(su.x(), su.y(), su.z());
    dv = UT_Vector3(sv.x(), sv.y(), sv.z());
    auto tiny = [](const UT_Vector4 &q) {
        return creepTiny(q.x()) && creepTiny(q.y()) && creepTiny(q.z()) && creepTiny(q.w());
    };
    return !tiny(su) && !tiny(sv);
}

// One carried attribute: its offsets in the source and the output.
struct CreepAttrib {
    int src;
    int dst;
};

// The carried attributes of one call, with each one's mapped tip and
// length at the point in hand.
struct CreepCarried {
    std::array<CreepAttrib, CREEP_MAX_ATTRIBS> attribs;
    std::array<UT_Vector4, CREEP_MAX_ATTRIBS> tips;
    std::array<float, CREEP_MAX_ATTRIBS> lens;
    size_t count = 0;

    size_t size() const { return count; }
    void push_back(const CreepAttrib &a) { attribs[count++] = a; }
    const CreepAttrib &operator[](size_t k) const { return attribs[k]; }
};

// GUcreepPoint, with the spans of the last point placed on a NURB path.
void creepPoint(const UT_Vector4 &in, UT_Vector4 &out, const UT_Matrix4 &xform,
                const GEO_Primitive *path, int wrapU, int wrapV, int *spans);

}  // namespace

UT_Matrix4 GUcreepPlacement(const float t[3], const float r[3], const float s[3])
{
    UT_Matrix4 m;
    m.identity();
    m.xform(UT_TransformOrder(UT_TransformOrder::SRT, UT_TransformOrder::XYZ), t[0], t[1],
            t[2], r[0], r[1], r[2], s[0], s[1], s[2], 0, 0, 0, 0);
    return m;
}

void GUcreepPoint(const UT_Vector4 &in, UT_Vector4 &out, const UT_Matrix4 &xform,
                  const GEO_Primitive *path, int wrapU, int wrapV)
{
    creepPoint(in, out, xform, path, wrapU, wrapV, nullptr);
}

namespace {

void creepPoint(const UT_Vector4 &in, UT_Vector4 &out, const UT_Matrix4 &xform,
                const GEO_Primitive *path, int wrapU, int wrapV, int *spans)
{
    UT_Vector4 q = in * xform;
    float u = q.x(), v = q.y(), h = q.z();
    // A non-finite placement would make the evaluator search forever for a
    // span; it stays where the matrix put it.
    if (!std::isfinite(u) || !std::isfinite(v) || !std::isfinite(h)) {
        out.assign(q.x(), q.y(), q.z(), 1.0f);
        return;
    }
    if (wrapU)
        u -= std::floor(u);
    if (wrapV)
        v -= std::floor(v);
    u = std::min(std::max(u, -CREEP_MAX_PARAM), CREEP_MAX_PARAM);
    v = std::min(std::max(v, -CREEP_MAX_PARAM), CREEP_MAX_PARAM);
    UT_Vector4 p;
    if (creepTiny(h)) {
        path->evaluate(p, u, v, 0, 0);
        out.assign(p.x(), p.y(), p.z(), 1.0f);
        return;
    }
    // A spline path gives the point and both rates in one pass.
    UT_Vector3 du, dv;
    if (!creepSplineRates(path, u, v, p, du, dv, spans)) {
        path->evaluate(p, u, v, 0, 0);
        du = creepRate(path, u, v, 1, 0);
        dv = creepRate(path, u, v, 0, 1);
    }
    // The unit normal dv x du, formed in double so that rates of any size
    // neither overflow nor vanish before the one normalisation.
    const double nx = double(dv.y()) * du.z() - double(dv.z()) * du.y();
    const double ny = double(dv.z()) * du.x() - double(dv.x()) * du.z();
    const double nz = double(dv.x()) * du.y() - double(dv.y()) * du.x();
    const double len2 = nx * nx + ny * ny + nz * nz;
    const double inv = len2 > UT_VECTOR_NORMALIZE_MIN ? 1.0 / std::sqrt(len2) : 1.0;
    const UT_Vector3 n(float(nx * inv), float(ny * inv), float(nz * inv));
    out.assign(p.x() + h * n.x(), p.y() + h * n.y(), p.z() + h * n.z(), 1.0f);
}

}  // namespace

int GUcreepFitProportional(const GU_Detail *source, const GEO_Primitive *path,
                           float translate[3], float rotate[3], float scale[3])
{
    for (int i = 0; i < 3; i++)
        translate[i] = rotate[i] = 0;
    scale[0] = scale[1] = 1;
    scale[2] = 0;
    double lenU = 0, lenV = 0;
    UT_Vector4 a, b;
    for (int i = 1; i <= 10; i++) {
        for (int j = 1; j <= 10; j++) {
            float s = float(i) * 0.1f, t = float(j) * 0.1f;
            path->evaluate(a, 0, s, 0, 0);
            path->evaluate(b, t, s, 0, 0);
            lenU += std::sqrt((b - a).length2());
            path->evaluate(a, s, 0, 0, 0);
            path->evaluate(b, s, t, 0, 0);
            lenV += std::sqrt((b - a).length2());
        }
    }
    lenU *= 0.01;
    lenV *= 0.01;
    UT_BoundingBox box;
    source->getBBox(&box);
    float sx = box.xmax - box.xmin, sy = box.ymax - box.ymin;
    if (creepTiny(sx) || creepTiny(sy) || creepTiny(lenV) || creepTiny(lenU))
        return 0;
    float aspect = float(lenV / lenU);
    if (sy / sx >= aspect) {
        scale[0] = aspect / sy;
        scale[1] = 1 / sy;
        scale[2] = float(lenV) / sy;
    } else {
        scale[0] = 1 / sx;
        scale[1] = 1 / (sx * aspect);
        scale[2] = float(lenU) / sx;
    }
    translate[0] = 0.5f - (box.xmin + box.xmax) * scale[0] * 0.5f;
    translate[1] = 0.5f - (box.ymin + box.ymax) * scale[1] * 0.5f;
    translate[2] = -0.5f * (box.zmin + box.zmax) * scale[2];
    return 1;
}

void GU_Detail::creepPoints(const GU_Detail *source, GU_Detail *dest, const GEO_Primitive *path,
                            const float translate[3], const float rotate[3],
                            const float scale[3], UT_Interrupt *interrupt)
{
    const UT_Matrix4 xform = GUcreepPlacement(translate, rotate, scale);

    // Fixed storage for the carried attributes and their mapped tips, so
    // that a frame's creep of a moving source allocates nothing.
    CreepCarried carried;
    const GB_AttributeDict &srcDict = source->pointAttribs();
    for (GB_Attribute *a = srcDict.head(); a && int(carried.size()) < CREEP_MAX_ATTRIBS;
         a = a->nextAttrib()) {
        if (a->getType() != GB_ATTRIB_VECTOR)
            continue;
        int so = srcDict.offsetOf(a);
        if (so < 0)
            continue;
        int dO = dest->addAttribute(a->getName(), a->getSize(), GB_ATTRIB_VECTOR,
                                    a->getDefault(), GEO_POINT_DICT);
        if (dO < 0)
            continue;
        carried.push_back({so, dO});
    }

    UT_Vector4 p0, p1;
    path->evaluate(p0, 0, 0, 0, 0);
    path->evaluate(p1, 1, 0, 0, 0);
    const auto near = [](const UT_Vector4 &a, const UT_Vector4 &b) {
        return std::fabs(a.x() - b.x()) < CREEP_TOL && std::fabs(a.y() - b.y()) < CREEP_TOL &&
               std::fabs(a.z() - b.z()) < CREEP_TOL;
    };
    const int wrapU = near(p0, p1);
    path->evaluate(p1, 0, 1, 0, 0);
    const int wrapV = near(p0, p1);

    UT_Interrupt *intr = interrupt;
    const unsigned n = std::min(source->numPoints(), dest->numPoints());
    if (intr && !intr->opStart("Creeping Points", int(source->numPoints()))) {
        intr->opEnd();
        return;
    }
    UT_Vector4 *tips = carried.tips.data();
    float *lens = carried.lens.data();
    // Points in order mostly stay in the span of the one before.
    int spans[2] = {-1, -1};
    unsigned char poll = 0;
    for (unsigned i = 0; i < n; i++) {
        if (poll++ == 0 && intr && intr->opInterrupt())
            break;
        const GEO_Point *sp = source->point(i);
        GEO_Point *dp = dest->point(i);
        const UT_Vector4 &pos = sp->getPos();
        for (size_t k = 0; k < carried.size(); k++) {
            const float *a = sp->getData().floatAt(carried[k].src);
            UT_Vector3 v(a[0], a[1], a[2]);
            float len = float(v.length());
            lens[k] = len;
            if (len > CREEP_TOL)
                v *= 0.01f / len;
            UT_Vector4 tip(pos.x() + v.x(), pos.y() + v.y(), pos.z() + v.z(), 1.0f);
            creepPoint(tip, tips[k], xform, path, wrapU, wrapV, spans);
        }
        UT_Vector4 placed;
        creepPoint(pos, placed, xform, path, wrapU, wrapV, spans);
        dp->setPos(placed);
        for (size_t k = 0; k < carried.size(); k++) {
            UT_Vector3 d(tips[k].x() - placed.x(), tips[k].y() - placed.y(),
                         tips[k].z() - placed.z());
            d.normalize();
            float *out = dp->getData().floatAt(carried[k].dst);
            out[0] = d.x() * lens[k];
            out[1] = d.y() * lens[k];
            out[2] = d.z() * lens[k];
        }
    }
    if (intr)
        intr->opEnd();
}

void GUcreepFitFill(const GU_Detail *source, float translate[3], float rotate[3],
                    float scale[3])
{
    UT_BoundingBox box;
    source->getBBox(&box);
    float sx = box.xmax - box.xmin, sy = box.ymax - box.ymin;
    scale[0] = creepTiny(sx) ? 1.0f : 1.0f / sx;
    scale[1] = creepTiny(sy) ? 1.0f : 1.0f / sy;
    scale[2] = (scale[0] + scale[1]) * 0.5f;
    translate[0] = 0.5f - (box.xmin + box.xmax) * scale[0] * 0.5f;
    translate[1] = 0.5f - (box.ymin + box.ymax) * scale[1] * 0.5f;
    translate[2] = -0.5f * (box.zmin + box.zmax) * scale[2];
    rotate[0] = rotate[1] = rotate[2] = 0;
}

void GU_Detail::creep(GU_CreepParms &parms)
{
    if (!parms.path || !parms.source)
        return;
    if (parms.fill)
        GUcreepFitFill(parms.source, parms.translate, parms.rotate, parms.scale);
    if (parms.keepProportions &&
        !GUcreepFitProportional(parms.source, parms.path, parms.translate, parms.rotate,
                                parms.scale)) {
        UTaddError("GU", 1);
        return;
    }
    if (!(parms.path->getTypeId() & ~0x800fu))
        UTaddWarning("GU", 2);
    creepPoints(parms.source, this, parms.path, parms.translate, parms.rotate, parms.scale,
                  parms.interrupt);
}
