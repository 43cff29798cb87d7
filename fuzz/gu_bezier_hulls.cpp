// Runs the Bezier hull searches on spans, patches and knot vectors made of
// arbitrary bytes, as synth geometry would reach them: span extraction of
// fuzzed knots (decreasing, repeated past the degree, NaN) over a small
// grid and a curve, and rays, nearest points, curve crossings and curve/surface
// crossings and implicit forms on fuzzed spans and patches (coordinates small or raw: NaN,
// infinities, huge; weights of any sign).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzBytes.h"
#include "geo/GB_Basis.h"
#include "gu/ray/GU_BezierHull.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "gu/ray/GU_RayInfo.h"
#include "gu/ray/GU_RayTree.h"

namespace {

struct HullReader : FuzzBytes {
    float coord()
    {
        uint8_t k = take<uint8_t>();
        if (k < 4)
            return take<float>();
        return float(int8_t(take<uint8_t>())) / 16.0f;
    }
    UT_Vector3 vec() { return UT_Vector3(coord(), coord(), coord()); }
    UT_Vector4 point(int rational)
    {
        UT_Vector3 p = vec();
        float w = rational ? coord() : 1.0f;
        return UT_Vector4(p.x() * w, p.y() * w, p.z() * w, w);
    }
};

void
fillCurve(HullReader &r, GU_CurveHull &c)
{
    int n = 1 + r.take<uint8_t>() % 8;
    int rational = r.take<uint8_t>() & 1;
    c.setSize(n, r.coord(), r.coord(), rational);
    for (int i = 0; i < n; i++)
        c.cvs[size_t(i)] = r.point(rational);
    c.computeBounds();
}

void
fillPatch(HullReader &r, GU_PatchHull &p)
{
    int cols = 1 + r.take<uint8_t>() % 5, rows = 1 + r.take<uint8_t>() % 5;
    int rational = r.take<uint8_t>() & 1;
    p.setPatch(cols, rows, 0, 1, 0, 1, rational);
    for (int i = 0; i < rows; i++)
        for (int j = 0; j < cols; j++)
            p.point(i, j) = r.point(rational);
    p.computeBounds();
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    HullReader r;
    r.data = data;
    r.size = size;
    uint8_t what = r.take<uint8_t>() % 4;
    if (what == 0) {
        // A knot vector cut into spans over a grid of 3 lines, then the same
        // knots on a surface cut by the ray tree's builder.
        int order = 2 + r.take<uint8_t>() % 5;
        int nk = order + 1 + r.take<uint8_t>() % 12;
        std::vector<float> knots;
        float k = 0;
        for (int i = 0; i < nk; i++) {
            uint8_t step = r.take<uint8_t>();
            k = step < 8 ? r.take<float>() : k + float(step % 3);
            knots.push_back(k);
        }
        GB_NURBBasis basis(knots.data(), nk, order);
        int count = nk - order;
        GU_PointMatrix grid;
        grid.reshape(3, count > 0 ? count : 1);
        for (int i = 0; i < grid.rows(); i++)
            for (int j = 0; j < grid.cols(); j++)
                grid(i, j) = r.point(1);
        GU_SpanExtractor ex;
        ex.source = GU_PointGrid{&grid, 0};
        if (ex.init(basis, 0)) {
            GU_PointMatrix out;
            float a, b;
            for (int guard = 0; guard < 64 && !ex.next(out, &a, &b); guard++) {
            }
        }
        GU_Detail d;
        GU_PrimNURBMesh *m = GU_PrimNURBMesh::build(&d, 4, count > 0 ? count : 1, order, 4);
        if (m) {
            for (unsigned i = 0; i < m->getNumRows(); i++)
                for (unsigned j = 0; j < m->getNumCols(); j++)
                    (*m)(i, j).getPt()->getPos() = r.point(1);
            m->setUBasis(new GB_NURBBasis(basis));
            GU_RayTree tree(&d, m, 0);
            GU_RayInfo info;
            info.init(1e18f, 0, GU_FIND_ALL, 0.01f);
            tree.sendRay(r.vec(), UT_Vector3(0, 0, -1), info);
        }
        // The same knots on a curve (open, or closed when they fit), cut
        // into spans by the tree's builder and met by a polygon edge.
        const int closed = r.take<uint8_t>() & 1;
        const int nv = closed ? nk - 2 * order + 1 : nk - order;
        GU_PrimNURBCurve *c =
            nv >= 1 ? GU_PrimNURBCurve::build(&d, nv, order, closed, 0, 1) : nullptr;
        if (c && c->getBasis()->knots().size() == knots.size()) {
            c->getBasis()->knots() = knots;
            for (int i = 0; i < nv; i++)
                c->getVertex(unsigned(i)).getPt()->getPos() = r.point(1);
            c->updateRational(1);
            GEO_PrimPoly *edge = GU_PrimPoly::build(&d, 2, 1, 1);
            edge->getVertex(0).getPt()->getPos() = UT_Vector4(r.vec(), 1);
            edge->getVertex(1).getPt()->getPos() = UT_Vector4(r.vec(), 1);
            std::vector<UT_Vector4> ha, hb;
            GUprimitive(c)->intersect(*GUprimitive(edge), ha, hb, 0.01f);
            float dist, u, v;
            GUprimitive(c)->minimumDistance(GUprimitive(edge), 100, &dist, &u, nullptr, &v);
            GUprimitive(c)->minimumDistanceToPoint(r.vec(), 100, &dist, &u);
        }
        return 0;
    }
    GU_CurveHull c;
    fillCurve(r, c);
    GU_PatchHull p;
    fillPatch(r, p);
    UT_Vector3 org = r.vec(), dir = r.vec();
    float len = float(dir.length());
    dir = len > 0 && len < 1e30f ? dir * (1.0f / len) : UT_Vector3(0, 0, 1);
    GU_RayInfo info;
    info.init(1e18f, 0, r.take<uint8_t>() % 3, 0.01f + float(r.take<uint8_t>()) / 64);
    if (what == 1) {
        c.sendRay(org, dir, info, 4);
        p.sendRay(org, dir, info, 4);
        p.sendRaySegment(org, dir, info);
    } else if (what == 2) {
        GU_RayMinInfo m;
        m.init(1e6f);
        m.refine = r.take<uint8_t>() & 1;
        c.nearestPoint(org, m, 4);
        p.nearestPoint(org, m, 4);
        GU_CurveHull c2;
        fillCurve(r, c2);
        c.nearestPair(c2, m, 4);
        GU_PatchHull p2;
        fillPatch(r, p2);
        p.nearestPair(p2, m, 4);
    } else {
        GU_CurveHull c2;
        fillCurve(r, c2);
        c.intersectCurve(c2, info, 4);
        c.intersectPatch(p, info, 4);
        p.computeImplicit();
    }
    return 0;
}
