/*
 * Carries out the common steps of building, placing, texturing and retiring quadric primitives,
 * and takes rays into such a primitive's local space. A build notes the detail's point and
 * primitive counts before it starts; the transform, texture and drop passes then work from those
 * counts to the ends of the lists, so new elements must stay at the end until the passes are over.
 * The ray struct has to be set successfully before its normals and reports are used, since both of
 * them rest on what that call stored.
 */
#include "gu/GU_QuadricBuild.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "util/UT_Interrupt.h"

#include <cmath>
#include <string>

void
GUquadricDropFrom(GEO_Detail &gdp, unsigned firstPoint, unsigned firstPrim)
{
    // Primitives go before points, so that no primitive being dropped still refers to a point when
    // that point is deleted. Taking the last element each time leaves the indices below it
    // unchanged.
    while (gdp.numPrimitives() > firstPrim)
        gdp.deletePrimitive(gdp.numPrimitives() - 1, 0);
    while (gdp.numPoints() > firstPoint)
        gdp.deletePoint(gdp.numPoints() - 1, 0);
}

GEO_Primitive *
GUquadricInterpolateHull(GU_Detail &gdp, GEO_Hull &mesh, int type, int orderU, int orderV,
                         int surfaceType, GU_QuadricFitParameters parameters,
                         UT_Interrupt *interrupt)
{
    // Averaged knots in both directions.
    const int average = 1;
    GU_Primitive *made = gdp.interpolateHull(&mesh, unsigned(type), orderU, orderV, surfaceType,
                                             parameters, parameters, average, average, nullptr,
                                             nullptr, interrupt);
    return made ? made->getPrimitive() : nullptr;
}

bool
GUquadricTransformFrom(GEO_Detail &gdp, unsigned firstPoint, const UT_Matrix4 &m,
                       const char *label, UT_Interrupt *interrupt)
{
    UT_Interrupt *intr = label ? interrupt : nullptr;
    if (intr && !intr->opStart(label)) {
        // A refused start is closed too, so every opStart is paired with one opEnd.
        intr->opEnd();
        return false;
    }
    bool stopped = false;
    // The counter wraps from 255 to 0, which gives the poll every 256 points; the first poll comes
    // before the first point is moved.
    unsigned char counter = 0;
    for (unsigned i = firstPoint; i < gdp.numPoints(); i++) {
        if (intr && counter++ == 0 && intr->opInterrupt()) {
            stopped = true;
            break;
        }
        UT_Vector4 &p = gdp.point(i)->getPos();
        float x = p.x(), y = p.y(), z = p.z();
        p = UT_Vector4(x * m(0, 0) + y * m(1, 0) + z * m(2, 0) + m(3, 0),
                       x * m(0, 1) + y * m(1, 1) + z * m(2, 1) + m(3, 1),
                       x * m(0, 2) + y * m(1, 2) + z * m(2, 2) + m(3, 2), p.w());
    }
    if (intr)
        intr->opEnd();
    return !stopped;
}

void
GUquadricTextureFrom(GU_Detail &gdp, unsigned firstPrim, int projection, int attribClass,
                     int fixFaces, UT_Interrupt *interrupt)
{
    // A vertex texture of new primitives that are all the detail has is
    // applied to the whole detail: the same primitives and bounds, without
    // a group made and destroyed every build.
    if (firstPrim == 0 && attribClass == 1) {
        gdp.applyTexture(projection, 2, nullptr, attribClass, fixFaces, nullptr, 0, interrupt);
        return;
    }
    GB_PrimitiveGroupList &list = gdp.primitiveGroups();
    std::string name = "__gu_quadric_new";
    // Looks for a free name: when the plain name and the one ending in 1 are taken, the third test
    // finds the one ending in 2 free. A group the detail already holds is thus neither filled nor
    // destroyed here.
    for (int i = 1; list.find(name.c_str()); i++)
        name = "__gu_quadric_new" + std::to_string(i);
    GB_PrimitiveGroup *g = list.newGroup(name.c_str(), 1);
    if (!g)
        return;
    for (unsigned i = firstPrim; i < gdp.numPrimitives(); i++)
        g->add(gdp.primitive(i));
    gdp.applyTexture(projection, 2, g, attribClass, fixFaces, nullptr, 0, interrupt);
    gdp.destroyPrimitiveGroup(g);
}

void
GUquarterArc(int degree, std::vector<UT_Vector4> &out)
{
    struct H {
        double x, y, w;
    };
    const double c = std::cos(M_PI / 4);
    // Homogeneous control points of the quadratic arc, raised one degree at
    // a time: the last point moves one place on, then each inner point
    // becomes (1 - j/k) Q(j) + (j/k) Q(j-1).
    std::vector<H> q = {{1, 0, 1}, {c, c, c}, {0, 1, 1}};
    // For degree 3 the arc becomes (1, 0), (1, 0.586), (0.586, 1), (0, 1), the two inner weights
    // being 1/3 + 2c/3 = 0.805. The inner loop runs downward because each point needs the old
    // value of the one before it.
    for (int k = 3; k <= degree; k++) {
        q.push_back(q.back());
        for (int j = k - 1; j >= 1; j--) {
            double s = double(j) / k;
            H &a = q[size_t(j)];
            const H &b = q[size_t(j - 1)];
            a = H{(1 - s) * a.x + s * b.x, (1 - s) * a.y + s * b.y, (1 - s) * a.w + s * b.w};
        }
    }
    out.clear();
    // The end point (0, 1) is left out, as the next quarter turn starts there. Degree 2 gives (1,
    // 0) with weight 1 and (1, 1) with weight c; degree 1 gives (1, 0) alone.
    for (int j = 0; j < degree && j < int(q.size()); j++) {
        const H &h = q[size_t(j)];
        out.push_back(UT_Vector4(float(h.x / h.w), float(h.y / h.w), 0.0f, float(h.w)));
    }
}

bool
GU_QuadricRay::set(const GEO_TransformPrim &prim, const UT_Vector3 &origin, const UT_Vector3 &dir)
{
    UT_Matrix4 m;
    prim.getTransform4(m);
    if (m.invert(inv) != 0)
        return false;
    for (int j = 0; j < 3; j++) {
        o[j] = origin.x() * inv(0, j) + origin.y() * inv(1, j) + origin.z() * inv(2, j) +
               inv(3, j);
        // No translation row here, since a direction has no place.
        d[j] = dir.x() * inv(0, j) + dir.y() * inv(1, j) + dir.z() * inv(2, j);
    }
    L = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Written as a negation so that a NaN length fails along with zero.
    if (!(L > 0.0) || !std::isfinite(L))
        return false;
    // After this a local distance s corresponds to s / L along the caller's direction, which is
    // why L is kept.
    for (double &x : d)
        x /= L;
    return true;
}

UT_Vector3
GU_QuadricRay::normal(double x, double y, double z) const
{
    // Row-vector normals map by the inverse transpose: n' = n * inv3^T.
    double n[3];
    for (int j = 0; j < 3; j++)
        n[j] = x * inv(j, 0) + y * inv(j, 1) + z * inv(j, 2);
    return UT_Vector3(float(n[0]), float(n[1]), float(n[2]));
}

void
GU_QuadricRay::report(const UT_Vector3 &origin, const UT_Vector3 &dir, double tw, double nx,
                      double ny, double nz, float *t, UT_Vector3 *position,
                      UT_Vector3 *nml) const
{
    if (t)
        *t = float(tw);
    if (nml)
        *nml = normal(nx, ny, nz);
    // The position is taken on the caller's own ray, not mapped back from local space, so it
    // agrees with tw without another transform.
    if (position)
        *position = UT_Vector3(float(origin.x() + tw * dir.x()), float(origin.y() + tw * dir.y()),
                               float(origin.z() + tw * dir.z()));
}

GEO_TransformPrim *
GUquadricAppend(GU_Detail &gdp, unsigned type, GEO_Point *centre, const UT_Matrix4 &m)
{
    auto *prim = dynamic_cast<GEO_TransformPrim *>(gdp.appendPrimitive(type));
    if (!prim)
        return nullptr;
    if (centre) {
        prim->getVertex(0).setPt(centre);
        UT_Matrix3 m3;
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                m3(i, j) = m(i, j);
        prim->setTransform(m3);
        return prim;
    }
    GEO_Point *pt = gdp.appendPoint();
    if (!pt) {
        // A primitive without a point is not left behind in the detail.
        gdp.deletePrimitive(prim, 0);
        return nullptr;
    }
    prim->getVertex(0).setPt(pt);
    prim->setTransform4(m);
    return prim;
}

void
GUquadricRetire(GEO_Primitive &src, GU_ConvertParms &parms, GB_PointGroup *usedPoints)
{
    // The centre is fetched first, because src may be gone after the next statement.
    GEO_Point *centre = src.getVertex(0).getPt();
    if (GB_PrimitiveGroup *del = parms.getDeletePrimGroup(nullptr))
        del->add(&src);
    else
        src.getDetail()->deletePrimitive(&src, usedPoints ? 0 : 1);
    if (usedPoints && centre)
        usedPoints->add(centre);
}
