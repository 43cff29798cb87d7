/*
 * Implements primitives that are one unit shape placed by a point and a 3x3 matrix. Evaluation,
 * bounding spheres and the tube's guides send canonical coordinates through place(), while the
 * bounding boxes use the same data as a 4x4 matrix from getTransform4(). The owning detail counts
 * these primitives, and the constructor, destructor and stashed() must change that count in step.
 * Loading and copying run in the base class, which calls loadExtra() and copyShapeFields() for
 * what a shape stores beyond its matrix and vertex.
 */
#include "geo/GEO_TransformPrim.h"
#include "geo/GB_Read.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimitiveLoad.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_BoundingSphere.h"
#include "math/UT_Matrix4.h"

#include <cmath>
#include <istream>

namespace {

const double thePi = 3.141592653589793;

} // namespace

GEO_TransformPrim::GEO_TransformPrim(GEO_Detail *owner) : GEO_Primitive(owner), myStashed(0)
{
    // With the identity matrix a new primitive is the unit shape itself, sitting at the origin
    // until it has a point.
    myXform.identity();
    if (GEO_Detail *d = getDetail()) {
        d->countTransform(1);
        myVertex.initValues(*d);
    }
}

GEO_TransformPrim::~GEO_TransformPrim()
{
    // A stashed primitive was already taken off the count by stashed(1); subtracting it again here
    // would make the count one too low.
    if (!myStashed)
        if (GEO_Detail *d = getDetail())
            d->countTransform(-1);
    myVertex.release();
}

int
GEO_TransformPrim::isDegenerate() const
{
    // Only a row of exact zeros counts. Two parallel axes, such as (1, 0, 0) and (2, 0, 0), also
    // flatten the shape but give 0 here.
    for (int i = 0; i < 3; i++)
        if (myXform(i, 0) == 0 && myXform(i, 1) == 0 && myXform(i, 2) == 0)
            return 1;
    return 0;
}

UT_Vector3
GEO_TransformPrim::centre() const
{
    const GEO_Point *p = myVertex.getPt();
    return p ? p->getPos().xyz() : UT_Vector3(0, 0, 0);
}

UT_Vector3
GEO_TransformPrim::baryCenter() const
{
    return centre();
}

void
GEO_TransformPrim::addPointRefToGroup(GB_PointGroup &grp) const
{
    if (GEO_Point *p = myVertex.getPt())
        grp.add(p);
}

void
GEO_TransformPrim::replacePointRef(GB_Element *a, GB_Element *b)
{
    // Without the test of a, a null a would match a vertex that has no point and attach b to it.
    // The static_cast is unchecked, so b must be a GEO_Point or null.
    if (a && myVertex.getPt() == a)
        myVertex.setPt(static_cast<GEO_Point *>(b));
}

int
GEO_TransformPrim::deletePointGroupRefs(const GB_PointGroup &grp)
{
    // Nothing is removed here; -2 only reports that the group holds the point of the single
    // vertex.
    return grp.contains(myVertex.getPt()) ? -2 : 0;
}

// A null pt matches nothing, not even a vertex without a point. The qualified call runs
// GB_Detail's own deletePrimitive, with no virtual dispatch.
void
GEO_TransformPrim::deleteAllPointRefs(GB_Element *pt)
{
    // The detail deletes this primitive: nothing may follow.
    if (pt && pt == myVertex.getPt())
        getDetail()->GB_Detail::deletePrimitive(this, 0);
}

void
GEO_TransformPrim::stashed(int on)
{
    // The detail's count follows the flag only when it changes, so that
    // repeated calls keep the count right.
    int now = on ? 1 : 0;
    if (now != (myStashed ? 1 : 0))
        if (GEO_Detail *d = getDetail())
            d->countTransform(now ? -1 : 1);
    myStashed = (unsigned char)now;
}

void
GEO_TransformPrim::setRow(int i, const UT_Vector3 &a)
{
    for (int k = 0; k < 3; k++)
        myXform(i, k) = a[k];
}

void
GEO_TransformPrim::setAxes(const UT_Vector3 &x, const UT_Vector3 &y, const UT_Vector3 &z)
{
    setRow(0, x);
    setRow(1, y);
    setRow(2, z);
}

void
GEO_TransformPrim::getAxes(UT_Vector3 &x, UT_Vector3 &y, UT_Vector3 &z) const
{
    x = row(0);
    y = row(1);
    z = row(2);
}

void
GEO_TransformPrim::setTransform4(const UT_Matrix4 &m)
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            myXform(i, j) = m(i, j);
    // The translation lives in the point, so setting it also moves whatever else shares that
    // point. Without a point the translation is dropped. The fourth column of m is not read.
    if (GEO_Point *p = myVertex.getPt())
        p->setPos(UT_Vector4(m(3, 0), m(3, 1), m(3, 2), 1));
}

void
GEO_TransformPrim::getTransform4(UT_Matrix4 &m) const
{
    // Supplies the fourth column (0, 0, 0, 1), which the assignments below leave alone.
    m.identity();
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m(i, j) = myXform(i, j);
    UT_Vector3 c = centre();
    m(3, 0) = c.x();
    m(3, 1) = c.y();
    m(3, 2) = c.z();
}

// Changes the 3x3 part only: the translation of m is ignored and the centre point stays where it
// is, so moving the point is left to the caller.
void
GEO_TransformPrim::transform(const UT_Matrix4 &m)
{
    UT_Matrix3 r;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            float s = 0;
            // The old matrix is the left factor, so the shape's own transform acts first and m
            // second. The sum goes to r because the later columns of this row still need the old
            // values.
            for (int k = 0; k < 3; k++)
                s += myXform(i, k) * m(k, j);
            r(i, j) = s;
        }
    myXform = r;
}

void
GEO_TransformPrim::place(UT_Vector4 &out, float x, float y, float z, int position) const
{
    float c[3] = {x, y, z};
    // With an x axis of (2, 0, 0) and a centre of (5, 0, 0), canonical (1, 0, 0) becomes (7, 0, 0)
    // as a position and (2, 0, 0) as a direction.
    for (int j = 0; j < 3; j++)
        out[j] = c[0] * myXform(0, j) + c[1] * myXform(1, j) + c[2] * myXform(2, j);
    // Tangents pass 0, since a direction must not shift with the centre.
    if (position) {
        UT_Vector3 ce = centre();
        out[0] += ce.x();
        out[1] += ce.y();
        out[2] += ce.z();
    }
    out[3] = 1;
}

UT_Vector4
GEO_TransformPrim::full(float x, float y, float z) const
{
    UT_Vector4 p;
    place(p, x, y, z, 1);
    return p;
}

int
GEO_TransformPrim::evaluateWithAttributes(UT_Vector4 &pos, GB_AttributeData &,
                                          const GB_AttribOffsetList &, float u, float v,
                                          int du, int dv) const
{
    // Only the position is computed; the attribute values handed in stay untouched.
    return evaluate(pos, u, v, du, dv);
}

// -- Copying ------------------------------------------------------------------------

void
GEO_TransformPrim::copyCommon(const GEO_TransformPrim &s, GEO_Point *c)
{
    myXform = s.myXform;
    myVertex.setPt(c);
    myVertex.copyAttributes(s.myVertex, s.getDetail()->vertexAttribs().getDataSize());
    copyShapeFields(s);
}

void
GEO_TransformPrim::copyPrimitive(const GEO_Primitive &src, int mapOffset)
{
    // The cast is to the base class, so one shape can be copied into another: a tube filled from a
    // sphere takes its matrix and vertex but keeps its own taper and flags. Other kinds of source,
    // and the primitive itself, are ignored.
    const auto *s = dynamic_cast<const GEO_TransformPrim *>(&src);
    if (!s || s == this)
        return;
    const GEO_Point *sp = s->myVertex.getPt();
    copyCommon(*s, sp ? getDetail()->mappedPoint(*sp, mapOffset) : nullptr);
}

void
GEO_TransformPrim::copyPrimitiveOffset(const GEO_Primitive &src, int pointOffset)
{
    const auto *s = dynamic_cast<const GEO_TransformPrim *>(&src);
    if (!s || s == this)
        return;
    const GEO_Point *sp = s->myVertex.getPt();
    // Points are matched by number: source point 4 with an offset of 100 takes point 104 of this
    // detail. A source without a point leaves this vertex without one.
    copyCommon(*s, sp ? getDetail()->point(unsigned(sp->getNum() + pointOffset)) : nullptr);
}

GEO_Primitive *
GEO_TransformPrim::copy(int preserveShared) const
{
    GEO_Primitive *p = GEO_Primitive::copy(preserveShared);
    auto *t = dynamic_cast<GEO_TransformPrim *>(p);
    if (!t || t == this)
        return p;
    // The copy gets a new point of its own whatever preserveShared is, so the detail grows by one
    // point although the method is const.
    GEO_Detail *d = getDetail();
    GEO_Point *np = nullptr;
    if (const GEO_Point *sp = myVertex.getPt()) {
        np = d->appendPoint();
        np->setPos(sp->getPos());
        int size = d->pointAttribs().getDataSize();
        if (size > 0 && np->getData().data() && sp->getData().data())
            np->copyValuesFrom(sp, size);
    }
    t->copyCommon(*this, np);
    return t;
}

// -- File record --------------------------------------------------------------------

int
GEO_TransformPrim::load(std::istream &is, int binary)
{
    GEO_Detail *d = getDetail();
    // The record order is fixed: vertex, the shape's own fields, nine matrix values, record end. A
    // failure returns -1 and may leave the earlier parts already changed.
    if (d->readVertex(is, myVertex, binary) < 0)
        return -1;
    if (loadExtra(is, binary) < 0)
        return -1;
    float m[9];
    if (binary) {
        if (!GBreadF32s(is, m, 9))
            return -1;
    } else {
        for (float &f : m)
            if (!GBreadFloat(is, f))
                return -1;
    }
    // Values are stored row by row, so value 5 goes to row 1, column 2. The matrix is written only
    // once all nine have been read.
    for (int i = 0; i < 9; i++)
        myXform(i / 3, i % 3) = m[i];
    if (is.fail() || is.bad())
        return -1;
    return GEOloadPrimitiveRecordEnd(is, *this, binary) ? 0 : -1;
}

int
GEO_PrimTube::loadExtra(std::istream &is, int binary)
{
    if (binary) {
        float t;
        uint8_t b;
        if (!GBreadF32(is, t) || !GBreadU8(is, b))
            return -1;
        // Both values are read before either is stored, so a failed binary read leaves the tube as
        // it was. Only bit 0 of the byte is kept.
        myTaper = t;
        myFlags = b & 1u;
        return 0;
    }
    // The closure word counts by its first letter alone ("closed" or
    // "open" as stored); the rest of it, however long, is passed over
    // without being kept.
    if (!GBreadFloat(is, myTaper))
        return -1;
    const int first = GBskipSpace(is);
    if (first == EOF) {
        GBget(is);
        return -1;
    }
    // Stops at white space or the end of the stream, so that the matrix values read next do not
    // begin inside the word.
    while (GBpeek(is) != EOF && !GBisSpace(GBpeek(is)))
        GBget(is);
    if (first == 'c')
        myFlags |= 1u;
    else if (first == 'o')
        myFlags &= ~1u;
    else
        return -1;
    return 0;
}

void
GEO_PrimTube::copyShapeFields(const GEO_TransformPrim &src)
{
    if (const auto *t = dynamic_cast<const GEO_PrimTube *>(&src)) {
        myFlags = t->myFlags;
        myTaper = t->myTaper;
    }
}

// -- Circle -------------------------------------------------------------------------

UT_Vector3
GEO_PrimCircle::computeNormal() const
{
    UT_Matrix3 inv;
    getTransform().invert(inv);
    // Column 2 of the inverse is perpendicular to rows 0 and 1 of the matrix, so this stays normal
    // to the disc even when the axes are skewed. The length is not normalised: a z axis of (0, 0,
    // 2) with the other axes at identity gives (0, 0, -0.5).
    return UT_Vector3(-inv(0, 2), -inv(1, 2), -inv(2, 2));
}

void
GEO_PrimCircle::getBBox(UT_BoundingBox *box) const
{
    UT_Matrix4 m;
    getTransform4(m);
    box->initBounds(-1.0f, -1.0f, 0.0f);
    box->enlargeBounds(1.0f, 1.0f, 0.0f);
    box->transform(m);
}

void
GEO_PrimCircle::enlargeBoundingSphere(UT_BoundingSphere &s) const
{
    const float pts[4][3] = {{-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}};
    for (const auto &p : pts)
        s.addPoint(full(p[0], p[1], p[2]).xyz());
}

int
GEO_PrimCircle::evaluate(UT_Vector4 &out, float u, float v, int du, int dv) const
{
    realToUnitPair(u, v, u, v);
    double a = 2 * thePi * u;
    float ca = float(std::cos(a)), sa = float(std::sin(a));
    // If du and dv are both set, du wins, and any nonzero order gives the same tangent. The factor
    // 2 * pi and the radius are left out.
    if (du)
        place(out, -sa, ca, 0, 0);
    else if (dv)
        place(out, 0, 0, -1, 0);
    else {
        // v runs from the rim inward to the centre: u = 0.25 and v = 0.5 give the canonical point
        // (0, 0.5, 0).
        float r = 1 - v;
        place(out, r * ca, r * sa, 0, 1);
    }
    return 0;
}

namespace {

int axisGuide(const GEO_TransformPrim &t, int axes, int i, UT_Vector4 &a, UT_Vector4 &b)
{
    // The circle passes 2 axes and the sphere 3; an index outside them leaves a and b unset.
    if (i < 0 || i >= axes)
        return 0;
    const GEO_Point *p = t.getVertex(0).getPt();
    UT_Vector4 c = p ? p->getPos() : UT_Vector4(0, 0, 0, 1);
    const UT_Matrix3 &m = t.getTransform();
    UT_Vector4 ax(m(i, 0), m(i, 1), m(i, 2), 1);
    a = c;
    a -= ax;
    b = c;
    b += ax;
    return 1;
}

int axisPoint(const GEO_TransformPrim &t, int axes, int i, UT_Vector4 &p)
{
    UT_Vector4 minus, plus;
    // A negative i needs its own test, because -1 / 2 is 0 and would pass as axis 0.
    if (i < 0 || !axisGuide(t, axes, i / 2, minus, plus))
        return 0;
    // Two numbers share each axis: i = 2 is the plus end of the y axis and i = 3 its minus end.
    p = (i & 1) ? minus : plus;
    return 1;
}

} // namespace

int
GEO_PrimCircle::getGuideSegment(int i, UT_Vector4 &a, UT_Vector4 &b) const
{
    return axisGuide(*this, 2, i, a, b);
}

int
GEO_PrimCircle::getGuidePoint(int i, UT_Vector4 &p) const
{
    return axisPoint(*this, 2, i, p);
}

// -- Sphere -------------------------------------------------------------------------

void
GEO_PrimSphere::getBBox(UT_BoundingBox *box) const
{
    UT_Matrix4 m;
    getTransform4(m);
    box->initBounds(-1.0f, -1.0f, -1.0f);
    box->enlargeBounds(1.0f, 1.0f, 1.0f);
    box->transform(m);
}

void
GEO_PrimSphere::enlargeBoundingSphere(UT_BoundingSphere &s) const
{
    const float pts[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (const auto &p : pts)
        s.addPoint(full(p[0], p[1], p[2]).xyz());
}

int
GEO_PrimSphere::evaluate(UT_Vector4 &out, float u, float v, int du, int dv) const
{
    realToUnitPair(u, v, u, v);
    double a = 2 * thePi * u;
    // v becomes a latitude from -pi/2 to pi/2. As z is -sin(b), the +z pole is at v = 0; u = 0.25
    // and v = 0.5 give canonical (0, 1, 0).
    double b = (double(v) - 0.5) * thePi;
    float ca = float(std::cos(a)), sa = float(std::sin(a));
    float cb = float(std::cos(b)), sb = float(std::sin(b));
    // The u tangent shrinks with cb and vanishes towards the poles, so callers cannot count on its
    // length.
    if (du)
        place(out, -sa * cb, ca * cb, 0, 0);
    else if (dv)
        place(out, -ca * sb, -sa * sb, -cb, 0);
    else
        place(out, ca * cb, sa * cb, -sb, 1);
    return 0;
}

int
GEO_PrimSphere::getGuideSegment(int i, UT_Vector4 &a, UT_Vector4 &b) const
{
    return axisGuide(*this, 3, i, a, b);
}

int
GEO_PrimSphere::getGuidePoint(int i, UT_Vector4 &p) const
{
    return axisPoint(*this, 3, i, p);
}

// -- Tube ---------------------------------------------------------------------------

void
GEO_PrimTube::getBBox(UT_BoundingBox *box) const
{
    UT_Matrix4 m;
    getTransform4(m);
    float t = myTaper;
    box->initBounds(-1.0f, -0.5f, -1.0f);
    box->enlargeBounds(1.0f, 0.5f, 1.0f);
    // The top has radius t and the bottom radius 1. Adding both signs of t keeps the box right for
    // a taper above 1 or below 0.
    box->enlargeBounds(-t, -0.5f, -t);
    box->enlargeBounds(t, 0.5f, t);
    box->transform(m);
}

void
GEO_PrimTube::enlargeBoundingSphere(UT_BoundingSphere &s) const
{
    float t = myTaper;
    const float pts[8][3] = {{t, 0.5f, 0},   {-t, 0.5f, 0},  {0, 0.5f, t},  {0, 0.5f, -t},
                             {1, -0.5f, 0},  {-1, -0.5f, 0}, {0, -0.5f, 1}, {0, -0.5f, -1}};
    for (const auto &p : pts)
        s.addPoint(full(p[0], p[1], p[2]).xyz());
}

int
GEO_PrimTube::evaluate(UT_Vector4 &out, float u, float v, int du, int dv) const
{
    realToUnitPair(u, v, u, v);
    double a = 2 * thePi * u;
    float ca = float(std::cos(a)), sa = float(std::sin(a));
    float T = myTaper;
    if (du) {
        place(out, -sa, 0, ca, 0);
        return 0;
    }
    float s = v;
    if (isClosed()) {
        // A closed tube splits v into thirds: bottom cap, side, top cap. The top cap's radius is T
        // at v = 2/3 and falls to 0 towards v = 1.
        if (v >= 0.6666667f) {
            if (dv)
                place(out, -ca, 0, -sa, 0);
            else
                place(out, (3 - 3 * v) * T * ca, 0.5f, (3 - 3 * v) * T * sa, 1);
            return 0;
        }
        if (v <= 0.33333334f) {
            if (dv)
                place(out, ca, 0, sa, 0);
            else
                place(out, 3 * v * ca, -0.5f, 3 * v * sa, 1);
            return 0;
        }
        // Stretches the middle third to the range 0 to 1, so v = 0.5 stays s = 0.5, half way up
        // the side.
        s = (v - 0.33333334f) * 3;
    }
    if (dv)
        place(out, (T - 1) * ca, 1, (T - 1) * sa, 0);
    else {
        // The radius is linear in height, from 1 at the bottom to T at the top: a taper of 0.5 at
        // s = 0.5 gives 0.75.
        float R = 1 + (T - 1) * s;
        place(out, R * ca, s - 0.5f, R * sa, 1);
    }
    return 0;
}

int
GEO_PrimTube::getGuideSegment(int i, UT_Vector4 &a, UT_Vector4 &b) const
{
    float t = myTaper, m = (1 + t) / 2;
    // Two diameters each at the bottom, half height and top, then four lines up the side. m is the
    // radius at half height, 0.5 for a taper of 0.
    const float seg[10][6] = {
        {-1, -0.5f, 0, 1, -0.5f, 0},  {0, -0.5f, -1, 0, -0.5f, 1}, {-m, 0, 0, m, 0, 0},
        {0, 0, -m, 0, 0, m},          {-t, 0.5f, 0, t, 0.5f, 0},   {0, 0.5f, -t, 0, 0.5f, t},
        {-1, -0.5f, 0, -t, 0.5f, 0},  {1, -0.5f, 0, t, 0.5f, 0},   {0, -0.5f, -1, 0, 0.5f, -t},
        {0, -0.5f, 1, 0, 0.5f, t}};
    if (i < 0 || i >= 10)
        return 0;
    a = full(seg[i][0], seg[i][1], seg[i][2]);
    b = full(seg[i][3], seg[i][4], seg[i][5]);
    return 1;
}

int
GEO_PrimTube::getGuidePoint(int i, UT_Vector4 &p) const
{
    float t = myTaper, m = (1 + t) / 2;
    // The order is the top rim and centre, the bottom rim and centre, then four side points at
    // half height; callers' indices depend on it.
    const float pts[14][3] = {{t, 0.5f, 0},  {-t, 0.5f, 0},  {0, 0.5f, t},   {0, 0.5f, -t},
                              {0, 0.5f, 0},  {1, -0.5f, 0},  {-1, -0.5f, 0}, {0, -0.5f, 1},
                              {0, -0.5f, -1}, {0, -0.5f, 0}, {m, 0, 0},      {-m, 0, 0},
                              {0, 0, m},     {0, 0, -m}};
    if (i < 0 || i >= 14)
        return 0;
    p = full(pts[i][0], pts[i][1], pts[i][2]);
    return 1;
}

float
GEO_PrimTube::getCaptureWeight(const UT_Vector3 &p, int offset) const
{
    const GB_AttributeData &d = getData();
    if (!d.data() || offset < 0)
        return 0;
    const float *f = d.floatAt(offset);
    // The cap heights below and above come first, then the top radii in x and z, then the weights
    // at the centre and at the surface. The bottom radius is fixed at 1.
    float hb = f[0], ht = f[1], rx = f[2], rz = f[3], wi = f[4], wo = f[5];
    const float eps = 1e-5f;
    float y = p.y(), s;
    // A radius or height within eps of zero, the bounds included, makes
    // the cap a flat disc that holds no point above or below the side.
    auto small = [&](float x) { return x >= -eps && x <= eps; };
    if (y >= -0.5f - eps && y - 0.5f <= eps) {
        float t = y + 0.5f;
        // Dividing by the radius at this height puts the side at s = 1. With rx = rz = 0.5 and y =
        // 0 the radius is 0.75, so p.x = 0.375 and p.z = 0 give s = 0.25.
        float a = p.x() / (1 - (1 - rx) * t), b = p.z() / (1 - (1 - rz) * t);
        s = a * a + b * b;
    } else if (y - 0.5f > eps) {
        if (small(rx) || small(rz) || small(ht))
            return 0;
        float a = p.x() / rx, b = (y - 0.5f) / ht, c = p.z() / rz;
        s = a * a + b * b + c * c;
    } else {
        if (small(hb))
            return 0;
        float b = (y + 0.5f) / hb;
        s = b * b + p.z() * p.z() + p.x() * p.x();
    }
    // The weight is linear in s, the squared relative distance: wi = 1 and wo = 0 with s = 0.25
    // give 0.75. On the surface itself the result is 0, not wo.
    if (s - 1 < -eps)
        return wo + (wi - wo) * (1 - s);
    return 0;
}
