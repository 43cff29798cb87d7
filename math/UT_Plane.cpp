#include "math/UT_Plane.h"

#include <cctype>
#include <cfloat>
#include <cstring>
#include <istream>
#include <string>

#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector4.h"

namespace {

const double PARALLEL_TOL = 1e-5;

inline UT_Vector3 farPoint() { return UT_Vector3(FLT_MAX, FLT_MAX, FLT_MAX); }

// n·(a - b) with the differences taken in double.
inline double dotDiff(const UT_Vector3 &n, const UT_Vector3 &a,
                      const UT_Vector3 &b)
{
    return double(n[0]) * (double(a[0]) - b[0]) +
           double(n[1]) * (double(a[1]) - b[1]) +
           double(n[2]) * (double(a[2]) - b[2]);
}

// p + s·v, rounded once per component.
inline UT_Vector3 pointAlong(const UT_Vector3 &p, double s,
                             const UT_Vector3 &v)
{
    return UT_Vector3(float(p[0] + s * v[0]), float(p[1] + s * v[1]),
                      float(p[2] + s * v[2]));
}

// The parameter t at which o + t·d meets the plane through pt with normal
// n; 0 and no t when the line is parallel (or the values are not numbers).
int lineParameter(const UT_Vector3 &n, const UT_Vector3 &pt,
                  const UT_Vector3 &o, const UT_Vector3 &d, double &t)
{
    double nd = n.dot(d);
    if (!(nd < -PARALLEL_TOL || nd > PARALLEL_TOL))
        return 0;
    t = dotDiff(n, pt, o) / nd;
    return 1;
}

int rayHit(const UT_Vector3 &n, const UT_Vector3 &pt, const UT_Vector3 &o,
           const UT_Vector3 &d, UT_Vector3 &hit)
{
    double t;
    // A t that is not a number counts as a miss too.
    if (!lineParameter(n, pt, o, d, t) || !(t >= 0))
    {
        hit = farPoint();
        return -1;
    }
    hit = pointAlong(o, t, d);
    return 0;
}

} // namespace

UT_Plane::UT_Plane(int planeCode) : origin(0, 0, 0)
{
    if (planeCode == 0)
        normal.assign(0, 0, 1);
    else if (planeCode == 1)
        normal.assign(1, 0, 0);
    else
        normal.assign(0, 1, 0);
}

UT_Plane::UT_Plane(const UT_Vector3 &o, const UT_Vector3 &n, int normalize)
    : origin(o), normal(n)
{
    if (normalize)
        normal.normalize();
}

UT_Plane::UT_Plane(const UT_Vector4 &eq)
    : origin(0, 0, 0), normal(eq.x(), eq.y(), eq.z())
{
    if (eq.z() != 0)
        origin.z() = -eq.w() / eq.z();
    else if (eq.y() != 0)
        origin.y() = -eq.w() / eq.y();
    else if (eq.x() != 0)
        origin.x() = -eq.w() / eq.x();
}

UT_Plane::UT_Plane(const UT_Vector3 &p0, const UT_Vector3 &p1,
                   const UT_Vector3 &p2)
    : origin(p0)
{
    normal.cross(p2 - p0, p1 - p0);
    normal.normalize();
}

UT_Plane::~UT_Plane() {}

void UT_Plane::negate() { normal = -normal; }

void UT_Plane::rotateBy(const UT_Matrix3 &r, UT_Matrix3 &invTranspose)
{
    origin *= r;
    UT_Matrix3 inv;
    r.invert(inv);
    inv.transpose(invTranspose);
    normal *= invTranspose;
    normal.normalize();
}

void UT_Plane::rotate(int axis, float radians)
{
    UT_Matrix3 it;
    rotateBy(UT_Matrix3::rotationMat(axis, radians), it);
}

void UT_Plane::rotate(const UT_Vector3 &axis, float radians,
                      int normalizeAxis)
{
    UT_Vector3 a(axis);
    UT_Matrix3 it;
    rotateBy(UT_Matrix3::rotationMat(a, radians, normalizeAxis), it);
}

void UT_Plane::transform(UT_Matrix4 &m)
{
    origin *= m;
    m.invert();
    UT_Matrix4 it;
    m.transpose(it);
    m = it;
    normal.multiply3(m);
    normal.normalize();
}

void UT_Plane::transform(const UT_Matrix4 &m)
{
    UT_Matrix4 copy(m);
    UT_Plane::transform(copy);
}

int UT_Plane::loadClassWord(std::istream &is, int binary, const char *name)
{
    const size_t len = strlen(name);
    char word[32];
    if (len >= sizeof(word))
        return -1;
    if (binary)
    {
        // Exactly the bytes of the name, no length and no terminator.
        if (!is.read(word, std::streamsize(len)))
            return -1;
        return memcmp(word, name, len) == 0 ? 0 : -1;
    }
    // One whitespace-delimited word; only its first len characters count,
    // so a longer word that begins with the name passes. The whole word is
    // consumed whatever its length.
    is >> std::ws;
    size_t n = 0;
    for (;;)
    {
        int c = is.peek();
        if (c == std::char_traits<char>::eof() ||
            std::isspace(static_cast<unsigned char>(c)))
            break;
        is.get();
        if (n < len)
            word[n] = char(c);
        n++;
    }
    if (n < len)
        return -1;
    return memcmp(word, name, len) == 0 ? 0 : -1;
}

int UT_Plane::load(std::istream &is, int binary)
{
    if (loadClassWord(is, binary, "UT_Plane"))
        return -1;
    UT_Vector3 o(origin), n(normal);
    o.load(is, binary);
    n.load(is, binary);
    // A stream that ends or fails inside the vectors is a bad stored form;
    // the plane keeps its values then.
    if (is.fail())
        return -1;
    origin = o;
    normal = n;
    return 0;
}

const char *UT_Plane::className() const { return "UT_Plane"; }

UT_Vector3 UT_Plane::intersectLine(const UT_Vector3 &o,
                                   const UT_Vector3 &d) const
{
    double t;
    if (!lineParameter(normal, origin, o, d, t))
        return farPoint();
    return pointAlong(o, t, d);
}

int UT_Plane::intersectRay(const UT_Vector3 &o, const UT_Vector3 &d,
                           UT_Vector3 &hit) const
{
    return rayHit(normal, origin, o, d, hit);
}

int UT_Plane::intersectRay(const UT_Vector3 &through, const UT_Vector3 &o,
                           const UT_Vector3 &d, UT_Vector3 &hit) const
{
    return rayHit(normal, through, o, d, hit);
}

void UT_Plane::reflect(UT_Vector3 &p) const
{
    double n2 = normal.length2();
    // A zero normal (points on one line) leaves the point: dividing by its
    // length would make it NaN.
    if (n2 == 0)
        return;
    p = pointAlong(p, 2 * dotDiff(normal, origin, p) / n2, normal);
}

UT_Vector3 UT_Plane::project(const UT_Vector3 &p) const
{
    UT_Vector3 foot;
    project(p, foot);
    return foot;
}

double UT_Plane::project(const UT_Vector3 &p, UT_Vector3 &foot) const
{
    double dist = dotDiff(normal, origin, p);
    double n2 = normal.length2();
    foot = n2 == 0 ? p : pointAlong(p, dist / n2, normal);
    return dist;
}

int UT_Plane::isOnPlane(const UT_Vector3 &p) const
{
    double s = dotDiff(normal, p, origin);
    return s >= -PARALLEL_TOL && s <= PARALLEL_TOL;
}
