// Builds rigid-body collision geometry from two small details described by
// arbitrary bytes (triangles, polygons and sphere primitives on shared or
// repeated points, coordinates small or raw: NaN, infinities, huge) and
// queries their contacts under fuzzed placements and tolerances. Every
// reported contact must have a finite point and a unit normal.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzBytes.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimSphere.h"
#include "gu/deform/GU_RBDGeometry.h"
#include "math/UT_Matrix4.h"

namespace {

struct Reader : FuzzBytes {
    // Selector bytes 0 to 3 take a raw float, which may be NaN, infinite or huge. The rest take a
    // signed byte over 16, from -8 to 7.9375 in steps of 1/16, so coordinates can easily coincide
    // exactly.
    float coord()
    {
        const uint8_t k = take<uint8_t>();
        if (k < 4)
            return take<float>();
        return float(int8_t(take<uint8_t>())) / 16.0f;
    }
    UT_Vector3 vec() { return UT_Vector3(coord(), coord(), coord()); }
};

// Up to 32 points, 24 polygons of up to 8 vertices and 2 spheres.
void detail(Reader &r, GU_Detail &d)
{
    // At least one point, so the modulo by pts.size() below never divides by zero.
    const int np = 1 + r.take<uint8_t>() % 32;
    std::vector<GEO_Point *> pts;
    for (int i = 0; i < np; i++) {
        const UT_Vector3 v = r.vec();
        pts.push_back(d.appendPoint());
        pts.back()->setPos(UT_Vector4(v.x(), v.y(), v.z(), 1));
    }
    const int polys = r.take<uint8_t>() % 25;
    for (int i = 0; i < polys && r.size; i++) {
        // Zero to 8 vertices, so empty and one-vertex polygons are asked for too.
        const int n = r.take<uint8_t>() % 9;
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, n, r.take<uint8_t>() % 7 == 0, 0);
        if (!p)
            continue;
        // Vertices pick from the shared list, so polygons can meet at a point, and one polygon can
        // use a point twice, which gives triangles of no area.
        for (int k = 0; k < n; k++)
            p->getVertex(unsigned(k)).setPt(pts[r.take<uint8_t>() % pts.size()]);
    }
    const int spheres = r.take<uint8_t>() % 3;
    for (int i = 0; i < spheres; i++) {
        GU_SphereParms parms;
        parms.detail = &d;
        UT_Matrix4 m;
        m.identity();
        const UT_Vector3 s = r.vec(), t = r.vec();
        // x and z share one scale; the byte decides whether y follows them (a round sphere) or
        // takes its own (a spheroid).
        m = m.scale(s.x(), (r.take<uint8_t>() & 1) ? s.x() : s.y(), s.x());
        m.translate(t.x(), t.y(), t.z());
        parms.transform = m;
        GU_PrimSphere::build(parms, GEOPRIMSPHERE);
    }
}

// A rotation from a fuzzed quaternion, or (rarely) nine raw numbers.
UT_Matrix3 placement(Reader &r)
{
    // Taken for 8 byte values in 256; these nine numbers need not form a rotation.
    if (r.take<uint8_t>() < 8) {
        UT_Matrix3 m;
        for (int i = 0; i < 9; i++)
            m.data()[i] = r.coord();
        return m;
    }
    double q[4], l = 0;
    for (double &x : q) {
        x = int8_t(r.take<uint8_t>());
        l += x * x;
    }
    UT_Matrix3 m;
    // Four zero bytes cannot be normalised, so the identity stands in and the division by l is
    // avoided.
    if (!(l > 0)) {
        m.identity();
        return m;
    }
    l = std::sqrt(l);
    const double w = q[0] / l, x = q[1] / l, y = q[2] / l, z = q[3] / l;
    // Standard matrix of a unit quaternion. Bytes 3, 0, 0, 4 give l = 5, w = 0.6 and z = 0.8, so
    // the first row is -0.28, -0.96, 0.
    m = UT_Matrix3(float(1 - 2 * (y * y + z * z)), float(2 * (x * y - w * z)),
                   float(2 * (x * z + w * y)), float(2 * (x * y + w * z)),
                   float(1 - 2 * (x * x + z * z)), float(2 * (y * z - w * x)),
                   float(2 * (x * z - w * y)), float(2 * (y * z + w * x)),
                   float(1 - 2 * (x * x + y * y)));
    return m;
}

// Contact callback passed to collide(); data must point to a long, which is raised by one for each
// contact that passes.
void check(const UT_Vector3 *p, const UT_Vector3 *n, const UT_Vector3 *a, const UT_Vector3 *b,
           int kind, int opposed, int second, void *data)
{
    for (const UT_Vector3 *v : {p, n, a, b})
        for (int k = 0; k < 3; k++)
            if (!std::isfinite((*v)[k]))
                std::abort();
    // This is the squared length, so the length itself may be off by about 0.0005.
    const double l = n->length2();
    if (std::fabs(l - 1.0) > 1e-3)
        std::abort();
    if ((kind != 0 && kind != 1) || (opposed != 0 && opposed != 1) ||
        (second != 0 && second != 1))
        std::abort();
    ++*static_cast<long *>(data);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader r{{data, size}};
    GU_Detail d[2];
    detail(r, d[0]);
    detail(r, d[1]);
    GU_RBDGeometry g[2];
    for (int i = 0; i < 2; i++) {
        g[i].build(d[i], 0.25f + float(r.take<uint8_t>() % 8) / 4.0f);
        if (g[i].count() < 0 || size_t(g[i].count()) > GU_RBDGeometry::MAX_TRIANGLES)
            std::abort();
    }
    const UT_Matrix3 rot1 = placement(r), rot2 = placement(r);
    const UT_Vector3 pos1 = r.vec(), pos2 = r.vec();
    const uint8_t t = r.take<uint8_t>();
    // Bytes below 8 go through coord(), so the tolerance may be negative or NaN; the rest give 0
    // to 31/64. For example, t = 40 gives 8/64 = 0.125.
    const float tol = t < 8 ? r.coord() : float(t % 32) / 64.0f;
    long contacts = 0;
    // Both orders are tried. Each geometry's rotation and position swap along with it, so both
    // calls describe the same scene.
    g[0].collide(g[1], rot1, rot2, pos1, pos2, check, tol, &contacts);
    g[1].collide(g[0], rot2, rot1, pos2, pos1, check, tol, &contacts);
    return 0;
}
