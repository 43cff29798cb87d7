#include "gu/deform/GU_Deform.h"

#include <cmath>

#include "geo/GB_Group.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Poll.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// Degrees to radians as the deformers have always converted them.
const float theDegreesToRadians = 0.0055555557f * float(M_PI);

// "GU" error of equal primary and secondary axes.
const int theGuErrSameAxes = 32;

const UT_Vector3 theAxes[3] = {UT_Vector3(1.0f, 0.0f, 0.0f),
                               UT_Vector3(0.0f, 1.0f, 0.0f),
                               UT_Vector3(0.0f, 0.0f, 1.0f)};

// sign(x) |x|^e, 0 counting as positive.
float signedPow(float x, float e)
{
    return x < 0.0f ? -std::pow(-x, e) : std::pow(x, e);
}

const char *scopeLabel(int operation)
{
    switch (operation) {
    case GU_DEFORM_TWIST: return "Twisting Source";
    case GU_DEFORM_BEND: return "Bending Source";
    case GU_DEFORM_SHEAR: return "Shearing Source";
    case GU_DEFORM_SQUASH: return "Squashing Source";
    default: return "Tapering Source";
    }
}

// The normal as the point's matrix turns it: the inverse of the matrix's
// upper 3x3 times the normal as a column.
void turnNormal(float *out, const float *in, const UT_Matrix4 &m)
{
    UT_Matrix3 upper(m);
    if (upper.invert() != 0) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        return;
    }
    float r[3];
    for (int i = 0; i < 3; i++)
        r[i] = upper[i][0] * in[0] + upper[i][1] * in[1] + upper[i][2] * in[2];
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

UT_Vector4 timesRow(const UT_Vector4 &p, const UT_Matrix4 &m)
{
    UT_Vector4 r;
    for (int j = 0; j < 4; j++)
        r(j) = p.x() * m[0][j] + p.y() * m[1][j] + p.z() * m[2][j] +
               p.w() * m[3][j];
    return r;
}

// translate(-pivot) * inner * translate(pivot).
UT_Matrix4 aboutPivot(const UT_Matrix4 &inner, const UT_Vector3 &pivot)
{
    UT_Matrix4 m;
    m.identity();
    m.translate(-pivot.x(), -pivot.y(), -pivot.z());
    m = m * inner;
    m.translate(pivot.x(), pivot.y(), pivot.z());
    return m;
}

} // namespace

int GU_Detail::twist(int operation, const GU_TwistParms &parms, int *nonFinite)
{
    GU_Detail &gdp = *this;
    if (nonFinite)
        *nonFinite = 0;
    if (!parms.keepInternalNormals)
        gdp.destroyAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT);
    if (operation < GU_DEFORM_TWIST || operation > GU_DEFORM_SQUASH ||
        !parms.source)
        return operation < GU_DEFORM_TWIST || operation > GU_DEFORM_SQUASH
                   ? 0
                   : -1;
    const int a = parms.primaryAxis < 0 || parms.primaryAxis > 2
                      ? 0
                      : parms.primaryAxis;
    const int b = parms.secondaryAxis < 0 || parms.secondaryAxis > 2
                      ? 0
                      : parms.secondaryAxis;
    const bool needsTwoAxes =
        operation == GU_DEFORM_BEND || operation == GU_DEFORM_SHEAR ||
        operation == GU_DEFORM_TAPER || operation == GU_DEFORM_LINEAR_TAPER;
    if (needsTwoAxes && a == b) {
        UTaddError("GU", theGuErrSameAxes);
        return -1;
    }

    const GU_Detail &src = *parms.source;
    const UT_Vector3 &pivot = parms.pivot;
    const float strength = parms.strength;
    const float rolloff = parms.rolloff;

    // Normals turn with twist, bend and squash when both details have them.
    int outN = -1, srcN = -1;
    if (operation == GU_DEFORM_TWIST || operation == GU_DEFORM_BEND ||
        operation == GU_DEFORM_SQUASH) {
        outN = gdp.findNormalAttribute(GEO_POINT_DICT);
        srcN = src.findNormalAttribute(GEO_POINT_DICT);
        if (outN < 0 || srcN < 0)
            outN = srcN = -1;
    }

    // The secondary axis's extent over the whole source, for bend and the
    // linear taper.
    float smin = 0.0f, smax = 0.0f;
    if (operation == GU_DEFORM_BEND || operation == GU_DEFORM_LINEAR_TAPER) {
        UT_BoundingBox box;
        if (src.getPointBBox(&box)) {
            smin = b == 0 ? box.xmin : b == 1 ? box.ymin : box.zmin;
            smax = b == 0 ? box.xmax : b == 1 ? box.ymax : box.zmax;
        }
    }

    // What is the same for every point.
    UT_Vector3 bendAxis;
    float taperBase = 1.0f, taperSign = 1.0f, linear = 1.0f;
    UT_Matrix4 squash;
    switch (operation) {
    case GU_DEFORM_BEND:
        bendAxis = cross(theAxes[a], theAxes[b]);
        break;
    case GU_DEFORM_TAPER:
        taperBase = strength;
        if (taperBase >= -0.00001f && taperBase <= 0.00001f) {
            taperBase = 0.00001f;
        } else if (taperBase < 0.0f) {
            taperSign = -1.0f;
            taperBase = -taperBase;
        }
        break;
    case GU_DEFORM_LINEAR_TAPER:
        linear = strength < 0.0f ? -1.0f / strength : strength;
        if (linear >= -0.00001f && linear <= 0.00001f)
            linear = 0.00001f;
        break;
    case GU_DEFORM_SQUASH: {
        float primary, other;
        if (strength >= 0.0f) {
            primary = 1.0f + strength;
            other = std::pow(1.0f / (1.0f + strength), rolloff);
        } else {
            other = 1.0f - strength;
            primary = std::pow(1.0f / (1.0f - strength), rolloff);
        }
        UT_Matrix4 s;
        s.identity();
        for (int i = 0; i < 3; i++)
            s[i][i] = i == a ? primary : other;
        squash = aboutPivot(s, pivot);
        break;
    }
    default:
        break;
    }

    GU_Poll intr(parms.interrupt);
    const bool started = intr.opStart(scopeLabel(operation)) != 0;
    const unsigned n = std::min(gdp.numPoints(), src.numPoints());
    for (unsigned i = 0; started && i < n; i++) {
        if ((i & 255) == 0 && intr.opInterrupt())
            break;
        GEO_Point *out = gdp.point(i);
        const GEO_Point *in = src.point(i);
        const UT_Vector4 &from = in->getPos();
        out->setPos(from);
        if (parms.group && !parms.group->contains(out))
            continue;
        UT_Vector4 p(from.x() - pivot.x(), from.y() - pivot.y(),
                     from.z() - pivot.z(), from.w());
        UT_Matrix4 m;
        bool turned = false;
        switch (operation) {
        case GU_DEFORM_TWIST: {
            // A turn about the primary axis through the pivot, growing
            // with the distance along that axis. The rotation about a
            // coordinate axis is written out: the two other coordinates (in
            // cyclic order) turn in their plane exactly as the axis rotation
            // matrix turns them, without building a matrix and inverting it
            // for the normal at every point of a mesh that moves each frame.
            const float c = p(a);
            const float mag = rolloff == 1.0f ? std::fabs(c)
                                              : std::pow(std::fabs(c), rolloff);
            const float amount = strength * theDegreesToRadians * mag;
            const float angle = c >= 0.0f ? -amount : amount;
            const float cs = std::cos(angle), sn = std::sin(angle);
            const int u = (a + 1) % 3, v = (a + 2) % 3;
            UT_Vector4 q = p;
            q(u) = p(u) * cs - p(v) * sn;
            q(v) = p(u) * sn + p(v) * cs;
            out->setPos(UT_Vector4(q.x() + pivot.x(), q.y() + pivot.y(),
                                   q.z() + pivot.z(), q.w()));
            if (outN >= 0 && out->getData().data() && in->getData().data()) {
                // The inverse transpose of a rotation is the rotation.
                const float *from = in->getData().floatAt(srcN);
                float *to = out->getData().floatAt(outN);
                const float nu = from[u], nv = from[v];
                to[a] = from[a];
                to[u] = nu * cs - nv * sn;
                to[v] = nu * sn + nv * cs;
            }
            break;
        }
        case GU_DEFORM_BEND: {
            const float c = from(b);
            const float t =
                smin == smax ? rolloff
                             : (rolloff - 0.5f) + (c - smin) / (smax - smin);
            UT_Matrix4 r;
            r.identity();
            UT_Vector3 axis = bendAxis;
            r.rotate(axis, t * strength * theDegreesToRadians, 1);
            m = aboutPivot(r, pivot);
            out->setPos(timesRow(from, m));
            turned = true;
            break;
        }
        case GU_DEFORM_SHEAR:
            p(b) += signedPow(p(a), rolloff) * strength;
            out->setPos(UT_Vector4(p.x() + pivot.x(), p.y() + pivot.y(),
                                   p.z() + pivot.z(), p.w()));
            break;
        case GU_DEFORM_TAPER:
        case GU_DEFORM_LINEAR_TAPER: {
            float f;
            if (operation == GU_DEFORM_TAPER) {
                const float d = p(b);
                const float mag = std::pow(std::fabs(d), rolloff);
                const float e = d >= 0.0f ? -taperSign * mag : taperSign * mag;
                f = std::pow(taperBase, e);
            } else {
                // The coordinate along the secondary axis relative to the
                // pivot, placed in the source box's span: with the pivot at
                // the origin the factor runs from s at the box minimum to
                // 1/s at its maximum, and moving the pivot moves that ramp
                // with it.
                const float c = p(b);
                f = smin == smax
                        ? (linear + 1.0f / linear) * 0.5f
                        : linear + (c - smin) * (1.0f / linear - linear) /
                                       (smax - smin);
            }
            const float moved = p(a) * f;
            if (!std::isfinite(f) || !std::isfinite(moved)) {
                // A factor beyond float range: the point stays put.
                if (nonFinite)
                    (*nonFinite)++;
                break;
            }
            p(a) = moved;
            out->setPos(UT_Vector4(p.x() + pivot.x(), p.y() + pivot.y(),
                                   p.z() + pivot.z(), p.w()));
            break;
        }
        case GU_DEFORM_SQUASH:
            m = squash;
            out->setPos(timesRow(from, m));
            turned = true;
            break;
        default:
            break;
        }
        if (turned && outN >= 0 && out->getData().data() &&
            in->getData().data())
            turnNormal(out->getData().floatAt(outN),
                       in->getData().floatAt(srcN), m);
    }
    intr.opEnd();
    return 0;
}
