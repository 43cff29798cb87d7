/*
 * Supplies the box arithmetic, the reference counting and the local ray that concrete leaves build
 * on. The base constructor pads the primitive's bounding box, and the base queries report no
 * result, so a leaf kind overrides only the questions it can answer. GU_LocalRay carries a ray
 * into a primitive's space and keeps the scale needed to bring distances back.
 */
#include "gu/ray/GU_RayLeaf.h"

#include "geo/GEO_Primitive.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_Matrix4.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

bool
GUrayFinite(const UT_Vector3 &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z());
}

bool
GUrayFinite(const UT_Vector4 &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()) &&
           std::isfinite(p.w());
}

void
GU_RayBox::initPoint(const UT_Vector3 &p)
{
    for (int a = 0; a < 3; a++)
        lo[a] = hi[a] = p[a];
}

void
GU_RayBox::enlarge(const UT_Vector3 &p)
{
    for (int a = 0; a < 3; a++) {
        lo[a] = std::min(lo[a], p[a]);
        hi[a] = std::max(hi[a], p[a]);
    }
}

void
GU_RayBox::expand(float relative, float absolute)
{
    for (int a = 0; a < 3; a++) {
        // The margin is taken before either side moves. With 0.001 for both arguments, a side from
        // 0 to 10 gets 0.011 and becomes -0.011 to 10.011.
        float d = (hi[a] - lo[a]) * relative + absolute;
        lo[a] -= d;
        hi[a] += d;
    }
}

bool
GU_RayBox::contains(const UT_Vector3 &p) const
{
    // Written as a negated test so that a NaN coordinate counts as outside.
    for (int a = 0; a < 3; a++)
        if (!(p[a] >= lo[a] && p[a] <= hi[a]))
            return false;
    return true;
}

float
GU_RayBox::distance2(const UT_Vector3 &p) const
{
    float s = 0;
    for (int a = 0; a < 3; a++) {
        float d = 0;
        if (p[a] < lo[a])
            d = lo[a] - p[a];
        else if (p[a] > hi[a])
            d = p[a] - hi[a];
        s += d * d;
    }
    return s;
}

float
GU_RayBox::distance2(const GU_RayBox &b) const
{
    float s = 0;
    for (int a = 0; a < 3; a++) {
        float d = 0;
        if (b.hi[a] < lo[a])
            d = lo[a] - b.hi[a];
        else if (b.lo[a] > hi[a])
            d = b.lo[a] - hi[a];
        s += d * d;
    }
    return s;
}

bool
GU_RayBox::isFinite() const
{
    for (int a = 0; a < 3; a++)
        if (!std::isfinite(lo[a]) || !std::isfinite(hi[a]))
            return false;
    return true;
}

GU_RayLeaf::GU_RayLeaf(const GEO_Primitive *prim) : myPrim(prim)
{
    if (!prim)
        return;
    UT_BoundingBox b;
    prim->getBBox(&b);
    myBox.lo[0] = b.xmin;
    myBox.lo[1] = b.ymin;
    myBox.lo[2] = b.zmin;
    myBox.hi[0] = b.xmax;
    myBox.hi[1] = b.ymax;
    myBox.hi[2] = b.zmax;
    myBox.expand(0.001f, 0.001f);
}

int
GU_RayLeaf::intersect(GU_RayLeaf &, GU_RayInfo &)
{
    return -1;
}

int
GU_RayLeaf::sendRay(const UT_Vector3 &, const UT_Vector3 &, GU_RayInfo &)
{
    return 0;
}

int
GU_RayLeaf::minDistance(GU_RayLeaf &, GU_RayMinInfo &)
{
    return 0;
}

int
GU_RayLeaf::minDistance(const UT_Vector3 &, GU_RayMinInfo &)
{
    return 0;
}

void
GU_RayLeaf::addRef(int delta)
{
    // Adding uint32_t(-1) wraps within the mask, so a count of 3 becomes 2, while the two flag
    // bits above it are put back unchanged.
    uint32_t count = (myRefFlags + uint32_t(delta)) & theCountMask;
    myRefFlags = (myRefFlags & ~theCountMask) | count;
    // The leaf may be gone once this returns; a caller dropping its reference must not touch it
    // again.
    if (count == 0)
        delete this;
}

void
GU_RayLeaf::dominantAxes(const UT_Vector3 &n, int &a, int &b)
{
    float ax = std::fabs(n.x()), ay = std::fabs(n.y()), az = std::fabs(n.z());
    int drop = ax >= ay ? 0 : 1;
    float m = drop == 0 ? ax : ay;
    // The negation also sends a NaN comparison to axis 2, so the axes stay valid indices.
    if (!(m >= az))
        drop = 2;
    a = drop == 0 ? 1 : 0;
    b = drop == 2 ? 1 : 2;
}

GU_LocalRay::GU_LocalRay(const UT_Vector3 &o, const UT_Vector3 &d, const UT_Matrix4 *m)
    : org(o), dir(d), scale(1.0f), worldOrg(o), worldDir(d)
{
    if (!m)
        return;
    const UT_Matrix4 &x = *m;
    for (int c = 0; c < 3; c++) {
        // Points are row vectors with the translation in row 3; the direction leaves that row out.
        org[c] = o.x() * x(0, c) + o.y() * x(1, c) + o.z() * x(2, c) + x(3, c);
        dir[c] = d.x() * x(0, c) + d.y() * x(1, c) + d.z() * x(2, c);
    }
    float s = dir.x() * dir.x() + dir.y() * dir.y() + dir.z() * dir.z();
    if (s > FLT_MIN && s != 1.0f) {
        float len = std::sqrt(s);
        // If the transform doubles lengths, a unit direction gets scale 2, and a local distance of
        // 6 is 3 along the caller's ray.
        dir = UT_Vector3(dir.x() / len, dir.y() / len, dir.z() / len);
        scale = len;
    } else {
        scale = s;
    }
}
