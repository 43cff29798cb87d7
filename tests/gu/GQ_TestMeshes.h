// Small meshes and structure checks shared by the quad-edge tests.
#pragma once

#include "geo/GEO_PrimPoly.h"
#include "gu/poly/GQ_Detail.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace gqtest {

inline std::vector<GEO_Point *>
addPoints(GU_Detail &d, const std::vector<UT_Vector3> &pos)
{
    std::vector<GEO_Point *> out;
    for (const UT_Vector3 &p : pos) {
        out.push_back(d.appendPoint());
        out.back()->setPos(UT_Vector4(p.x(), p.y(), p.z(), 1));
    }
    return out;
}

inline GEO_PrimPoly *
poly(GU_Detail &d, const std::vector<GEO_Point *> &pts, const std::vector<int> &idx,
     bool closed = true)
{
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, int(idx.size()), closed ? 0 : 1, 0);
    for (size_t k = 0; k < idx.size(); k++)
        p->getVertex(unsigned(k)).setPt(pts[size_t(idx[k])]);
    return p;
}

// A unit cube of six outward quads on eight shared points.
inline void
cube(GU_Detail &d, float lo = 0, float hi = 1)
{
    auto p = addPoints(d, {{lo, lo, lo}, {hi, lo, lo}, {hi, hi, lo}, {lo, hi, lo},
                           {lo, lo, hi}, {hi, lo, hi}, {hi, hi, hi}, {lo, hi, hi}});
    // Counter-clockwise seen from outside.
    poly(d, p, {0, 3, 2, 1});
    poly(d, p, {4, 5, 6, 7});
    poly(d, p, {0, 1, 5, 4});
    poly(d, p, {2, 3, 7, 6});
    poly(d, p, {1, 2, 6, 5});
    poly(d, p, {0, 4, 7, 3});
}

// An n x n grid of quads in the XY plane on (n + 1)^2 points numbered row
// by row, counter-clockwise seen from +z.
inline std::vector<GEO_Point *>
grid(GU_Detail &d, int n, float size = 1)
{
    std::vector<UT_Vector3> pos;
    for (int r = 0; r <= n; r++)
        for (int c = 0; c <= n; c++)
            pos.push_back(UT_Vector3(size * c, size * r, 0));
    auto p = addPoints(d, pos);
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            int a = r * (n + 1) + c;
            poly(d, p, {a, a + 1, a + n + 2, a + n + 1});
        }
    return p;
}

// The structure's invariants: every face's lnext loop returns to its first
// edge with this face on the left; a point's first edge leaves it; onext
// rings close; sym and rot are consistent; edges start at live records.
inline void
checkStructure(GQ_Detail &gq)
{
    const int limit = 4 * gq.edgeSlots() + 8;
    std::set<const GQ_PointRecord *> live;
    for (int i = 0; i < gq.pointSlots(); i++)
        if (gq.pointRec(i))
            live.insert(gq.pointRec(i));
    for (int i = 0; i < gq.edgeSlots(); i++) {
        GQ_QuarterEdge *e = gq.edge(i);
        if (!e)
            continue;
        for (GQ_QuarterEdge *q : {e, e->sym()}) {
            ASSERT_TRUE(!q->org() || live.count(q->org()))
                << "edge " << i << " starts at a freed record";
        }
    }
    for (int i = 0; i < gq.edgeSlots(); i++) {
        GQ_QuarterEdge *e = gq.edge(i);
        if (!e)
            continue;
        for (int k = 0; k < 4; k++) {
            GQ_QuarterEdge *q = e + k;
            ASSERT_EQ(q->rot()->rot(), q->sym());
            ASSERT_EQ(q->rotInv()->rot(), q);
            int n = 0;
            GQ_QuarterEdge *r = q;
            do {
                r = r->onext();
                ASSERT_LT(++n, limit) << "onext ring does not close";
            } while (r != q);
        }
    }
    for (int i = 0; i < gq.faceSlots(); i++) {
        GQ_FaceRecord *f = gq.face(i);
        if (!f)
            continue;
        ASSERT_TRUE(f->firstEdge);
        GQ_QuarterEdge *e = f->firstEdge;
        int n = 0;
        do {
            ASSERT_EQ(e->leftFace(), f);
            e = e->lnext();
            ASSERT_LT(++n, limit) << "face loop does not close";
        } while (e != f->firstEdge);
    }
    for (int i = 0; i < gq.pointSlots(); i++) {
        GQ_PointRecord *p = gq.pointRec(i);
        if (!p)
            continue;
        ASSERT_TRUE(p->firstEdge);
        ASSERT_EQ(p->firstEdge->org(), p);
    }
}

// V - E + F over the structure's records.
inline int
euler(const GQ_Detail &gq)
{
    return gq.pointCount() - gq.edgeCount() + gq.faceCount();
}

// The input of tests/gu/cut_ref.py (shapely's cut of planar polygons with
// holes): a plane n . p + d = 0 starts a case, each polygon of the case
// follows as its loops, the outline first.
inline void
cutRefPlane(std::ostream &s, const UT_Vector3 &n, float d)
{
    s << "plane " << n.x() << " " << n.y() << " " << n.z() << " " << d << "\n";
}

inline void
cutRefPolygon(std::ostream &s, const std::vector<std::vector<UT_Vector3>> &loops)
{
    s << "poly " << loops.size() << "\n";
    for (const auto &l : loops) {
        s << "loop " << l.size();
        for (const UT_Vector3 &q : l)
            s << " " << q.x() << " " << q.y() << " " << q.z();
        s << "\n";
    }
}

// Runs tests/gu/cut_ref.py on input; false when it did not run.
inline bool
runCutReference(const std::string &input, std::string &out)
{
    kvtest::ScratchDir dir;
    if (!kvtest::writeFile(dir.file("in.txt"), input))
        return false;
    return kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                  "/tests/gu/cut_ref.py' '" + dir.file("in.txt") + "'",
                              &out) == 0;
}

} // namespace gqtest
