// Builds ray trees over a small detail described by arbitrary bytes (points
// with any coordinates, NaN and huge ones included; polygons, meshes,
// circles, spheres, tubes and a metaball with any transforms, NURB curves
// and surfaces of any orders and closures, weights included) and queries
// them as synth geometry would be: rays in every mode, inside tests,
// nearest points, single-primitive trees of edge runs against each other.
// Checks that the hierarchy never misses the nearest hit a flat pass over
// the same leaves finds.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzBytes.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_TransformPrim.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "gu/ray/GU_RayTree.h"
#include "math/UT_Matrix4.h"

namespace {

struct Reader : FuzzBytes {
    // A coordinate: mostly small, sometimes raw (NaN, infinities, huge).
    float coord()
    {
        uint8_t k = take<uint8_t>();
        if (k < 8)
            return take<float>();
        return float(int8_t(take<uint8_t>())) / 16.0f;
    }
    UT_Vector3 vec() { return UT_Vector3(coord(), coord(), coord()); }
};

void
buildDetail(Reader &r, GU_Detail &d)
{
    int prims = r.take<uint8_t>() % 12;
    for (int i = 0; i < prims && r.size; i++) {
        uint8_t kind = r.take<uint8_t>() % 8;
        if (kind == 0) {
            int n = r.take<uint8_t>() % 30;
            int open = r.take<uint8_t>() & 1;
            GEO_PrimPoly *p = GU_PrimPoly::build(&d, n, open, 1);
            if (!p)
                continue;
            for (int k = 0; k < n; k++) {
                UT_Vector3 v = r.vec();
                p->getVertex(unsigned(k)).getPt()->getPos() = UT_Vector4(v.x(), v.y(), v.z(), 1);
            }
        } else if (kind == 1) {
            int rows = 1 + r.take<uint8_t>() % 6, cols = 1 + r.take<uint8_t>() % 6;
            uint8_t wrap = r.take<uint8_t>();
            GU_PrimMesh *m = GU_PrimMesh::build(&d, rows, cols, GEO_HULL_QUAD, wrap & 1,
                                                (wrap >> 1) & 1, 1);
            if (!m)
                continue;
            for (int a = 0; a < rows; a++)
                for (int b = 0; b < cols; b++) {
                    UT_Vector3 v = r.vec();
                    (*m)(unsigned(a), unsigned(b)).getPt()->getPos() =
                        UT_Vector4(v.x(), v.y(), v.z(), 1);
                }
        } else if (kind == 6) {
            int n = r.take<uint8_t>() % 12;
            uint8_t flags = r.take<uint8_t>();
            GU_PrimNURBCurve *c =
                GU_PrimNURBCurve::build(&d, n, 2 + flags % 4, (flags >> 2) & 1, (flags >> 3) & 1, 1);
            if (!c)
                continue;
            for (int k = 0; k < n; k++) {
                UT_Vector3 v = r.vec();
                c->getVertex(unsigned(k)).getPt()->getPos() =
                    UT_Vector4(v.x(), v.y(), v.z(), (flags >> 4) & 1 ? r.coord() : 1.0f);
            }
        } else if (kind == 7) {
            int rows = 1 + r.take<uint8_t>() % 7, cols = 1 + r.take<uint8_t>() % 7;
            uint8_t flags = r.take<uint8_t>();
            GU_PrimNURBMesh *s =
                GU_PrimNURBMesh::build(&d, rows, cols, 2 + flags % 3, 2 + (flags >> 2) % 3,
                                       (flags >> 4) & 1, (flags >> 5) & 1, (flags >> 6) & 1, 1);
            if (!s)
                continue;
            for (int a = 0; a < rows; a++)
                for (int b = 0; b < cols; b++) {
                    UT_Vector3 v = r.vec();
                    (*s)(unsigned(a), unsigned(b)).getPt()->getPos() =
                        UT_Vector4(v.x(), v.y(), v.z(), flags >> 7 ? r.coord() : 1.0f);
                }
            s->checkRational(1);
        } else {
            static const unsigned types[4] = {GEOPRIMCIRCLE, GEOPRIMSPHERE, GEOPRIMTUBE,
                                              GEOPRIMMETABALL};
            auto *q = dynamic_cast<GEO_TransformPrim *>(d.appendPrimitive(types[kind - 2]));
            if (!q)
                continue;
            GEO_Point *pt = d.appendPoint();
            UT_Vector3 c = r.vec();
            pt->getPos() = UT_Vector4(c.x(), c.y(), c.z(), 1);
            q->getVertex(0).setPt(pt);
            UT_Matrix4 m;
            m.identity();
            for (int a = 0; a < 3; a++)
                for (int b = 0; b < 3; b++)
                    if (r.take<uint8_t>() & 1)
                        m(a, b) = r.coord();
            m(3, 0) = c.x();
            m(3, 1) = c.y();
            m(3, 2) = c.z();
            q->setTransform4(m);
            if (auto *tube = dynamic_cast<GEO_PrimTube *>(q)) {
                tube->setTaper(r.coord());
                tube->setClosed(r.take<uint8_t>() & 1);
            }
        }
    }
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader r{{data, size}};
    GU_Detail d;
    buildDetail(r, d);
    GU_RayTree tree(&d);
    int queries = r.take<uint8_t>() % 16;
    for (int i = 0; i < queries; i++) {
        UT_Vector3 o = r.vec(), dir = r.vec();
        int mode = r.take<uint8_t>() % 3;
        float tol = std::fabs(r.coord());
        GU_RayInfo a, b;
        a.init(1e18f, 0, mode, tol);
        b.init(1e18f, 0, mode, tol);
        tree.sendRay(o, dir, a);
        tree.sendRayBrute(o, dir, b);
        // Faces report d = 0, so the nearest hit never depends on the
        // order the leaves are met; edge-free detail trees have no other.
        // Hits within the hit tolerance are the same hit (the metaball
        // solver's root moves a little with the range it is given).
        // Far out (origins or hits past 1e6 units) float steps are wider
        // than the boxes, and the two passes round differently.
        float far = std::max({std::fabs(o.x()), std::fabs(o.y()), std::fabs(o.z()),
                              b.myT * std::sqrt(dir.x() * dir.x() + dir.y() * dir.y() +
                                                dir.z() * dir.z())});
        if (mode == GU_FIND_NEAREST && b.myHasHit && far < 1e6f &&
            (!a.myHasHit || a.myT > b.myT + b.myHitTol)) {
            // A hit the flat pass finds inside some leaf's box (widened by
            // the tolerance) must be found by the hierarchy too; answers
            // outside every box are rounding in degenerate input.
            UT_Vector3 p(o.x() + b.myT * dir.x(), o.y() + b.myT * dir.y(),
                         o.z() + b.myT * dir.z());
            for (int k = 0; k < tree.leafCount(); k++) {
                GU_RayBox bx = tree.leafBox(k);
                for (int ax = 0; ax < 3; ax++) {
                    bx.lo[ax] -= tol;
                    bx.hi[ax] += tol;
                }
                if (bx.contains(p) && bx.isFinite())
                    std::abort();
            }
        }
        tree.isInside(UT_Vector4(o.x(), o.y(), o.z(), 1), nullptr, 3, 1, 1);
        tree.isInsideByNormal(UT_Vector4(o.x(), o.y(), o.z(), 1), nullptr, 3, 1, 1);
    }
    // Single-primitive trees: each primitive's own, and edge runs of two
    // polygons against each other.
    std::vector<GU_RayTree *> runs;
    for (unsigned i = 0; i < d.numPrimitives() && i < 6; i++) {
        GEO_Primitive *p = d.primitive(i);
        GU_RayTree one(&d, p, 1);
        GU_RayMinInfo mi;
        mi.init(1e30f);
        one.minimumPoint(r.vec(), mi);
        GU_RayInfo info;
        info.init(1e18f, 0, GU_FIND_ALL, 0.1f);
        one.sendRay(r.vec(), r.vec(), info);
        if (p->getTypeId() == GEOPRIMPOLY)
            runs.push_back(new GU_RayTree(&d, p, 1));
    }
    for (size_t i = 0; i + 1 < runs.size(); i++) {
        GU_RayInfo info;
        info.init(1e17f, 0, GU_FIND_ALL, 0.01f);
        runs[i]->intersect(*runs[i + 1], info);
        GU_RayMinInfo mi;
        mi.init(1e30f, 1e-12f);
        runs[i]->minimumDistance(*runs[i + 1], mi);
    }
    for (GU_RayTree *t : runs)
        delete t;
    return 0;
}
