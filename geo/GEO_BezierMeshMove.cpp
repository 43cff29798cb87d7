// Direct manipulation of Bezier surfaces: an isoparm or a surface point
// is moved by exactly the asked vector through the control lines (or
// vertices) nearest to it, optionally inserting a breakpoint first so that
// the change stays local.
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimBezierMesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const float BV_TOL = 1e-5f;
// Below this a basis weight is too small to divide a move by.
const float BV_MIN_WEIGHT = 1e-6f;

void bvMove(GEO_Point *pt, const UT_Vector3 &delta, float scale)
{
    if (!pt)
        return;
    UT_Vector4 &p = pt->getPos();
    p.x() += scale * delta.x();
    p.y() += scale * delta.y();
    p.z() += scale * delta.z();
}

} // namespace

int
GEO_PrimBezierMesh::chooseLines(int alongU, float x, const GB_AttribOffsetList *attribs,
                                float insert, float share, int &c, float &t)
{
    GB_BezierBasis *b = basis(alongU);
    int n = int(lineLength(alongU));
    if (!b || n < 1 || b->getLength() < 2 || isDegenerate())
        return -1;
    if (!(x >= b->getKnot(0) && x <= b->getKnot(b->getLength() - 1)))
        return -1;
    int d = b->getOrder() - 1, C = n + isWrapped(alongU);
    c = 0;
    float best = std::fabs(x - b->getGreville(0));
    for (int i = 1; i < C; i++) {
        float e = std::fabs(x - b->getGreville(i));
        if (e < best) {
            best = e;
            c = i;
        }
    }
    int onBreak = c % d == 0 && best <= BV_TOL;
    t = 0;
    if (insert > 0 && !onBreak) {
        const GB_AttribOffsetList *pl = attribs && !attribs->isVertexList() ? attribs : nullptr;
        const GB_AttribOffsetList *vl = attribs && attribs->isVertexList() ? attribs : nullptr;
        int i = subdivide(alongU, x, pl, vl);
        if (i < 0)
            return -1;
        c = i * d;
        return 0;
    }
    if (onBreak)
        return 0;
    if (c > 0 && x < b->getGreville(c))
        c--;
    if (share >= 0 && share <= 1) {
        t = share;
    } else if (share > 1) {
        t = 1;
    } else if (c + 1 < C) {
        float p0 = b->getGreville(c), p1 = b->getGreville(c + 1);
        t = p1 != p0 ? (x - p0) / (p1 - p0) : 0;
    }
    // Off a breakpoint the move is scaled by the lines' basis weights, even
    // when one line takes all of it.
    return 1;
}

int
GEO_PrimBezierMesh::moveIsoparm(int alongU, float x, const UT_Vector3 &delta,
                                const GB_AttribOffsetList *attribs, float insert, float share)
{
    int c;
    float t;
    int shared = chooseLines(alongU, x, attribs, insert, share, c, t);
    if (shared < 0)
        return -1;
    int n = int(lineLength(alongU));
    unsigned lines = lineCount(alongU);
    // The weight of index i at x on line r (rational weights depend on
    // the line).
    auto weight = [&](int i, unsigned r) {
        return alongU ? rationalBasisU(x, i, int(r)) : rationalBasisV(x, i, int(r));
    };
    std::vector<float> scale(lines, 1.0f);
    if (shared) {
        for (unsigned r = 0; r < lines; r++) {
            float den = (1 - t) * weight(c, r) + t * weight(c + 1, r);
            if (!(std::fabs(den) >= BV_MIN_WEIGHT))
                return -1;
            scale[r] = 1 / den;
        }
    }
    for (unsigned r = 0; r < lines; r++) {
        bvMove(lineVertex(alongU, r, unsigned(c % n)).getPt(), delta, (1 - t) * scale[r]);
        if (t != 0)
            bvMove(lineVertex(alongU, r, unsigned((c + 1) % n)).getPt(), delta, t * scale[r]);
    }
    shapeChanged();
    return c % n;
}

int
GEO_PrimBezierMesh::moveUIsoparm(float u, const UT_Vector3 &delta,
                                 const GB_AttribOffsetList *attribs, float insert, float share)
{
    return moveIsoparm(1, u, delta, attribs, insert, share);
}

int
GEO_PrimBezierMesh::moveVIsoparm(float v, const UT_Vector3 &delta,
                                 const GB_AttribOffsetList *attribs, float insert, float share)
{
    return moveIsoparm(0, v, delta, attribs, insert, share);
}

int
GEO_PrimBezierMesh::moveSurfacePoint(float u, float v, const UT_Vector3 &delta,
                                     const GB_AttribOffsetList *attribs, float uInsert,
                                     float vInsert, float uShare, float vShare)
{
    const GB_BezierBasis *ub = basis(1), *vb = basis(0);
    if (!ub || !vb || ub->getLength() < 2 || vb->getLength() < 2)
        return -1;
    if (!(u >= ub->getKnot(0) && u <= ub->getKnot(ub->getLength() - 1) &&
          v >= vb->getKnot(0) && v <= vb->getKnot(vb->getLength() - 1)))
        return -1;
    int c, r;
    float t, s;
    // With insertion the point moves through the one vertex at the crossing.
    if (chooseLines(1, u, attribs, uInsert, uInsert > 0 ? 0 : uShare, c, t) < 0)
        return -1;
    if (uInsert > 0)
        t = 0;
    if (chooseLines(0, v, attribs, vInsert, vInsert > 0 ? 0 : vShare, r, s) < 0)
        return -1;
    if (vInsert > 0)
        s = 0;
    auto P = [&](int cc, int rr) { return rationalBasis(u, v, cc, rr); };
    float D = (1 - t) * ((1 - s) * P(c, r) + (s != 0 ? s * P(c, r + 1) : 0)) +
              (t != 0 ? t * ((1 - s) * P(c + 1, r) + (s != 0 ? s * P(c + 1, r + 1) : 0)) : 0);
    if (!(std::fabs(D) >= BV_MIN_WEIGHT))
        return -1;
    int rows = int(getNumRows()), cols = int(getNumCols());
    auto move = [&](int rr, int cc, float f) {
        if (f != 0)
            bvMove((*this)(unsigned(rr % rows), unsigned(cc % cols)).getPt(), delta, f / D);
    };
    move(r, c, (1 - t) * (1 - s));
    move(r, c + 1, t * (1 - s));
    move(r + 1, c, (1 - t) * s);
    move(r + 1, c + 1, t * s);
    shapeChanged();
    return 0;
}
