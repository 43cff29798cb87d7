// The magnet deformer: inside each meta primitive of a magnet detail, the
// source points move by a transform weighted by that primitive's density;
// colours, normals and velocities may follow.
#include "gu/deform/GU_Magnet.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GEO_MetaPrim.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_Primitive.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector4.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// "GU" messages.
const int theGuWarnNoEffect = 8;   // No effect.  The scale or rolloff ...
const int theGuWarnUnchanged = 43; // The geometry has not been changed. ...

// The smallest squared length a direction is normalised from.
const float theTinyLength2 = 1.1754944e-38f;

// The two meta primitive types the magnet acts through.
const unsigned theMagnetTypes = GEOPRIMMETABALL | GEOPRIMMETASQUAD;

bool isMagnet(const GEO_Primitive *prim)
{
    return prim && (prim->getTypeId() & theMagnetTypes) != 0 &&
           prim->castToMetaPrim();
}

// One metaball's displacement field with the density w of the point being
// moved: positions inside the unit ball of the primitive's frame move by
// the magnet transform there, scaled by w and turned back into the world.
struct Field {
    UT_Matrix4 toLocal;  // A, the inverse of the primitive's transform
    UT_Matrix4 toWorld;  // M
    const UT_Matrix4 *magnet; // B

    // false when x lies outside the ball (no displacement).
    bool displacement(const UT_Vector4 &x, float w, UT_Vector3 &d) const
    {
        const UT_Vector4 q = x * toLocal;
        if (q.x() * q.x() + q.y() * q.y() + q.z() * q.z() >= 1.0f)
            return false;
        const UT_Vector4 r = q * *magnet;
        const UT_Vector3 local((r.x() - q.x()) * w, (r.y() - q.y()) * w,
                               (r.z() - q.z()) * w);
        d = UT_Vector3(
            local.x() * toWorld(0, 0) + local.y() * toWorld(1, 0) +
                local.z() * toWorld(2, 0),
            local.x() * toWorld(0, 1) + local.y() * toWorld(1, 1) +
                local.z() * toWorld(2, 1),
            local.x() * toWorld(0, 2) + local.y() * toWorld(1, 2) +
                local.z() * toWorld(2, 2));
        return true;
    }
};

// A direction a of a point at p, moved as its tip p + a (0.005 / |a|)
// moves, keeping its length.
void deformDirection(const Field &field, float w, const UT_Vector4 &p,
                     const float *a, float *out)
{
    const float len = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    if (len == 0.0f)
        return;
    const float step = 0.005f / len;
    const UT_Vector4 tip(p.x() + a[0] * step, p.y() + a[1] * step,
                         p.z() + a[2] * step, p.w());
    UT_Vector3 e;
    if (!field.displacement(tip, w, e))
        return;
    float v[3] = {a[0] + e.x() * len, a[1] + e.y() * len, a[2] + e.z() * len};
    const float l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (l2 > theTinyLength2 && l2 != 1.0f) {
        const float inv = 1.0f / std::sqrt(l2);
        for (float &c : v)
            c *= inv;
    }
    for (int i = 0; i < 3; i++)
        out[i] = v[i] * len;
}

float clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

} // namespace

int GU_Detail::magnet(const GU_MagnetParms &parms)
{
    if (parms.scale.x() == 0.0f && parms.scale.y() == 0.0f &&
        parms.scale.z() == 0.0f) {
        UTaddWarning("GU", theGuWarnNoEffect);
        return 0;
    }
    const GU_Detail *src = parms.source;
    if (!src || src->numPoints() != numPoints()) {
        UTaddError("UT", UT_ERR_TEXT, "Internal magnet error");
        return 0;
    }

    GU_MagnetAttribs attribs;
    attribs.position = parms.affectPosition ? 1 : 0;
    if (parms.affectColour)
        attribs.colour = addDiffuseAttribute(GEO_POINT_DICT);
    if (parms.affectNormals) {
        attribs.sourceNormal = src->findNormalAttribute(GEO_POINT_DICT);
        if (attribs.sourceNormal >= 0)
            attribs.normal = addNormalAttribute(GEO_POINT_DICT);
        if (attribs.normal < 0)
            attribs.sourceNormal = -1;
    }
    if (parms.affectVelocity) {
        attribs.sourceVelocity = src->findVelocityAttribute(GEO_POINT_DICT);
        if (attribs.sourceVelocity >= 0)
            attribs.velocity = addVelocityAttribute(GEO_POINT_DICT);
        if (attribs.velocity < 0)
            attribs.sourceVelocity = -1;
    }
    if (!attribs.position && attribs.colour < 0 && attribs.normal < 0 &&
        attribs.velocity < 0)
        return 0;

    UT_Matrix4 xform;
    xform.identity();
    xform.xform(parms.order, parms.translate.x(), parms.translate.y(),
                parms.translate.z(), parms.rotate.x(), parms.rotate.y(),
                parms.rotate.z(), parms.scale.x(), parms.scale.y(),
                parms.scale.z(), parms.pivot.x(), parms.pivot.y(),
                parms.pivot.z(), 0);

    // Colours of points without their own come from a vertex using them
    // (the last one visited).
    const int srcColour =
        attribs.colour >= 0 ? src->findDiffuseAttribute(GEO_POINT_DICT) : -1;
    const int srcVertexColour =
        attribs.colour >= 0 && srcColour < 0
            ? src->findDiffuseAttribute(GEO_VERTEX_DICT)
            : -1;
    std::vector<const GEO_Vertex *> colourVertex;
    if (srcVertexColour >= 0) {
        colourVertex.assign(src->numPoints(), nullptr);
        for (unsigned i = 0; i < src->numPrimitives(); i++) {
            const GEO_Primitive *prim = src->primitive(i);
            const int nv = prim->getVertexCount();
            for (int v = 0; v < nv; v++) {
                const GEO_Vertex &vtx = prim->getVertex(unsigned(v));
                const GEO_Point *pt = vtx.getPt();
                if (pt && unsigned(pt->getNum()) < colourVertex.size())
                    colourVertex[unsigned(pt->getNum())] = &vtx;
            }
        }
    }

    // This detail starts as the source, last point first.
    for (unsigned i = numPoints(); i-- > 0;) {
        GEO_Point *out = point(i);
        const GEO_Point *in = src->point(i);
        out->setPos(in->getPos());
        GB_AttributeData &od = out->getData();
        const GB_AttributeData &id = in->getData();
        if (attribs.colour >= 0 && od.data()) {
            float *cd = od.floatAt(attribs.colour);
            const float *from = nullptr;
            if (srcColour >= 0 && id.data())
                from = id.floatAt(srcColour);
            else if (srcVertexColour >= 0 && colourVertex[i] &&
                     colourVertex[i]->getData().data())
                from = colourVertex[i]->getData().floatAt(srcVertexColour);
            for (int c = 0; c < 3; c++)
                cd[c] = from ? from[c] : 1.0f;
        }
        if (attribs.normal >= 0 && od.data() && id.data()) {
            const float *from = id.floatAt(attribs.sourceNormal);
            float *to = od.floatAt(attribs.normal);
            for (int c = 0; c < 3; c++)
                to[c] = from[c];
        }
        if (attribs.velocity >= 0 && od.data() && id.data()) {
            const float *from = id.floatAt(attribs.sourceVelocity);
            float *to = od.floatAt(attribs.velocity);
            for (int c = 0; c < 3; c++)
                to[c] = from[c];
        }
    }

    GU_Poll intr(parms.interrupt);
    int applied = 0;
    if (intr.opStart("Transforming source")) {
        const GU_Detail *mag = parms.magnet;
        const unsigned count = mag ? mag->numPrimitives() : 0;
        for (unsigned i = 0; i < count; i++) {
            const GEO_Primitive *prim = mag->primitive(i);
            if (parms.magnetGroup && !parms.magnetGroup->contains(prim))
                continue;
            if (!isMagnet(prim))
                continue;
            applied++;
            if (!magnetPrimitive(prim, parms, xform, attribs, intr.get()))
                break;
        }
        if (!applied)
            UTaddWarning("GU", theGuWarnUnchanged);
    }
    intr.opEnd();
    return 1;
}

int GU_Detail::magnetPrimitive(const GEO_Primitive *prim,
                               const GU_MagnetParms &parms,
                               const UT_Matrix4 &xform,
                               const GU_MagnetAttribs &attribs,
                               UT_Interrupt *interrupt)
{
    if (!isMagnet(prim) || !parms.source)
        return 1;
    const auto *placed = dynamic_cast<const GEO_TransformPrim *>(prim);
    if (!placed)
        return 1;
    Field field;
    field.magnet = &xform;
    placed->getTransform4(field.toWorld);
    // A flat primitive (a zero radius) has no inside.
    if (field.toWorld.invert(field.toLocal) != 0)
        return 1;
    // The density object is derived from the primitive's own placement,
    // weight and kernel; bringing it up to date changes nothing else.
    GEO_MetaPrim *meta = const_cast<GEO_Primitive *>(prim)->castToMetaPrim();
    meta->configureDensity();
    const GEO_MetaLeaf *density = meta->getDensity();
    if (!density)
        return 1;

    const GU_Detail &src = *parms.source;
    const unsigned count = std::min(src.numPoints(), numPoints());
    for (unsigned i = 0; i < count; i++) {
        if ((i & 255) == 0 && interrupt && interrupt->opInterrupt())
            return 0;
        GEO_Point *out = point(i);
        if (parms.pointGroup && !parms.pointGroup->contains(out))
            continue;
        const GEO_Point *in = src.point(i);
        const UT_Vector4 &p = in->getPos();
        const float w = density->density(UT_Vector3(p.x(), p.y(), p.z()));
        UT_Vector3 d;
        if (!field.displacement(p, w, d))
            continue;
        GB_AttributeData &od = out->getData();
        if (attribs.colour >= 0 && od.data()) {
            float *cd = od.floatAt(attribs.colour);
            for (int c = 0; c < 3; c++)
                cd[c] = clamp01(cd[c] + d(c));
        }
        if (attribs.position) {
            const UT_Vector4 &at = out->getPos();
            out->setPos(UT_Vector4(at.x() + d.x(), at.y() + d.y(),
                                   at.z() + d.z(), at.w()));
        }
        const GB_AttributeData &id = in->getData();
        if (attribs.normal >= 0 && od.data() && id.data())
            deformDirection(field, w, p, id.floatAt(attribs.sourceNormal),
                            od.floatAt(attribs.normal));
        if (attribs.velocity >= 0 && od.data() && id.data())
            deformDirection(field, w, p, id.floatAt(attribs.sourceVelocity),
                            od.floatAt(attribs.velocity));
    }
    return 1;
}
