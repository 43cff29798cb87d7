/*
 * Implements the larger geometric operations of the float vector: normalising, projections, line
 * and segment intersection, and the choice between equivalent Euler triples. Most of them widen
 * their inputs to double triples, combine these with the cross and dot helpers, and round when the
 * result is stored. The intersection routines overwrite this vector with the point found and
 * report its position through the return code, so a caller must test the code before using the
 * point.
 */
#include "math/UT_Vector3.h"

#include <cmath>
#include <istream>

#include "util/UT_Endian.h"
#include "math/UT_RootFinder.h"

namespace {

const double thePi = 3.141592653589793;

// Double-precision scratch triple for intermediate results that are never
// stored, so that they are rounded only once at the end.
struct Dv {
    double x, y, z;
};

inline Dv toD(const UT_Vector3 &v) { return {v.x(), v.y(), v.z()}; }
inline Dv sub(const Dv &a, const Dv &b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Dv crossD(const Dv &a, const Dv &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z,
            a.x * b.y - a.y * b.x};
}
inline double dotD(const Dv &a, const Dv &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

double UT_Vector3::length() const { return std::sqrt(length2()); }

double UT_Vector3::normalize()
{
    double s = length2();
    // A NaN squared length fails this test as well and is returned with the vector untouched. For
    // (3, 0, 4) s is 25, the result (0.6, 0, 0.8) and the return value 5.
    if (s > UT_VECTOR_NORMALIZE_MIN && s != 1.0)
    {
        double len = std::sqrt(s);
        double inv = 1.0 / len;
        vec[0] = float(vec[0] * inv);
        vec[1] = float(vec[1] * inv);
        vec[2] = float(vec[2] * inv);
        return len;
    }
    return s;
}

void UT_Vector3::perpendicularTo(const UT_Vector3 &v)
{
    float ax = std::fabs(v.vec[0]);
    float ay = std::fabs(v.vec[1]);
    float az = std::fabs(v.vec[2]);
    // The unit axis of the smallest component; ties go to Y, then X.
    int axis;
    if (ax >= ay)
        axis = az < ay ? 2 : 1;
    else
        axis = az < ax ? 2 : 0;
    Dv e = {0.0, 0.0, 0.0};
    if (axis == 0)
        e.x = 1.0;
    else if (axis == 1)
        e.y = 1.0;
    else
        e.z = 1.0;
    Dv dv = toD(v);
    // (v × e) × v equals e(v·v) - v(v·e), the part of e perpendicular to v, scaled by v·v. Taking
    // the axis of the smallest component keeps e well away from v's direction. For v = (0, 0, 2),
    // e is Y and p is (0, 4, 0), normalised to (0, 1, 0).
    Dv p = crossD(crossD(dv, e), dv);
    assign(float(p.x), float(p.y), float(p.z));
    normalize();
}

void UT_Vector3::projection(UT_Vector3 &out, const UT_Vector3 &v) const
{
    double t = dot(v) / dot(*this);
    out.assign(float(vec[0] * t), float(vec[1] * t), float(vec[2] * t));
}

UT_Vector3 project(const UT_Vector3 &a, const UT_Vector3 &b)
{
    UT_Vector3 out;
    b.projection(out, a);
    return out;
}

void UT_Vector3::projectOnLine(UT_Vector3 &out, const UT_Vector3 &origin,
                               const UT_Vector3 &dir) const
{
    Dv o = toD(origin), d = toD(dir);
    double t = dotD(sub(toD(*this), o), d) / dotD(d, d);
    out.assign(float(o.x + d.x * t), float(o.y + d.y * t),
               float(o.z + d.z * t));
}

double UT_Vector3::distanceToLine(const UT_Vector3 &origin,
                                  const UT_Vector3 &dir) const
{
    Dv p = toD(*this), o = toD(origin), d = toD(dir);
    double t = dotD(sub(p, o), d) / dotD(d, d);
    // The nearest point stays in double here, whereas projectOnLine would round it to float before
    // the subtraction.
    Dv q = {o.x + d.x * t, o.y + d.y * t, o.z + d.z * t};
    Dv r = sub(p, q);
    return std::sqrt(dotD(r, r));
}

double UT_Vector3::lineDistance(const UT_Vector3 &p1, const UT_Vector3 &d1,
                                const UT_Vector3 &p2, const UT_Vector3 &d2)
{
    Dv c = crossD(toD(d1), toD(d2));
    // Projects the offset between the lines on their common perpendicular. Reversing one direction
    // flips the sign, swapping the two lines does not. The X axis against a line along Y through
    // (0, 0, 3) gives -3.
    return dotD(sub(toD(p1), toD(p2)), c) / std::sqrt(dotD(c, c));
}

int UT_Vector3::lineIntersect(const UT_Vector3 &p1, const UT_Vector3 &d1,
                              const UT_Vector3 &p2, const UT_Vector3 &d2)
{
    Dv dd1 = toD(d1), dd2 = toD(d2);
    Dv c = crossD(dd1, dd2);
    double n = dotD(c, c);
    // Also catches a NaN direction: the result stays untouched.
    if (!(n > UT_VECTOR_PARALLEL_TOL))
        return -1;
    Dv a = toD(p1);
    Dv w = sub(toD(p2), a);
    double t = dotD(crossD(w, dd2), c) / n;
    // Left undivided by n, because only the sign is used and n is positive. The point is stored
    // before that test, so it is also set when -2 is returned.
    double s = dotD(crossD(w, dd1), c);
    assign(float(a.x + dd1.x * t), float(a.y + dd1.y * t),
           float(a.z + dd1.z * t));
    return s >= 0.0 ? 0 : -2;
}

int UT_Vector3::segmentIntersect(const UT_Vector3 &a, const UT_Vector3 &b,
                                 const UT_Vector3 &q, const UT_Vector3 &d)
{
    UT_Vector3 uv = b - a;
    // Taken before normalize, whose own return value is the squared length for a vector it leaves
    // unchanged. With a unit direction t is a distance and can be compared with len. When a equals
    // b the cross product is zero and the result is -1.
    double len = uv.length();
    uv.normalize();
    Dv u = toD(uv), dd = toD(d);
    Dv c = crossD(u, dd);
    double n = dotD(c, c);
    if (!(n > UT_VECTOR_PARALLEL_TOL))
        return -1;
    Dv pa = toD(a);
    Dv w = sub(toD(q), pa);
    double t = dotD(crossD(w, dd), c) / n;
    double s = dotD(crossD(w, u), c);
    assign(float(pa.x + u.x * t), float(pa.y + u.y * t),
           float(pa.z + u.z * t));
    // Tested first, so a point both behind q and beyond b gives -2.
    if (s < 0.0 || t < 0.0)
        return -2;
    return t <= len ? 0 : -3;
}

void UT_Vector3::degToRad()
{
    // 1/180 as a float, then π in double precision.
    const double k = double(0.0055555557f) * thePi;
    for (float &c : vec)
        c = float(c * k);
}

void UT_Vector3::radToDeg()
{
    for (float &c : vec)
        c = float(c * 57.29577951308232);
}

void UT_Vector3::unwrapAngles(const UT_Vector3 &reference)
{
    for (int i = 0; i < 3; i++)
        vec[i] = UTunwrapAngle(reference.vec[i], vec[i]);
}

void UT_Vector3::nearestEuler(const UT_Vector3 &reference, int rotationOrder)
{
    // The second triple of the same rotation: the middle axis of the order
    // gets π - angle, the other two angle + π.
    const float x = vec[0], y = vec[1], z = vec[2];
    UT_Vector3 alt;
    switch (rotationOrder)
    {
    case 0:
    case 5:
        alt.assign(float(x + thePi), float(thePi - y), float(z + thePi));
        break;
    case 1:
    case 3:
        alt.assign(float(x + thePi), float(y + thePi), float(thePi - z));
        break;
    case 2:
    case 4:
        alt.assign(float(thePi - x), float(y + thePi), float(z + thePi));
        break;
    default:
        alt.assign(0.0f, 0.0f, 0.0f);
        break;
    }
    // Both triples are unwrapped before they are measured, otherwise whole turns would count as
    // distance. For reference 0 and order 0, (3.1, 3.0, 3.1) has the alternative (-0.04, 0.14,
    // -0.04), which is far nearer and wins.
    alt.unwrapAngles(reference);
    unwrapAngles(reference);
    Dv r = toD(reference);
    Dv a = sub(toD(*this), r), b = sub(toD(alt), r);
    double dThis = dotD(a, a);
    double dAlt = dotD(b, b);
    // On a tie this triple stays, in its unwrapped form.
    if (dThis > dAlt)
        *this = alt;
}

std::istream &UT_Vector3::load(std::istream &is, int binary)
{
    // Binary: the components are read in place, so a short stream leaves
    // only those that did not arrive as they were.
    if (binary)
        return UTread(is, vec, 3);
    for (int i = 0; i < 3; i++)
    {
        // Read through a temporary, because a failed extraction can store zero in its target and
        // would wipe the old component.
        float c;
        if (!(is >> c))
            break;
        vec[i] = c;
    }
    return is;
}
