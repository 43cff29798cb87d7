// Coons patches: the surface bounded by two to four curves, built as the
// ruled surface between the u boundaries plus the ruled surface between
// the v boundaries minus the bilinear surface through the four corners,
// control point by control point on one common grid.
#include "gu/spline/GU_Skin.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_PrimNURBCurve.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBMesh.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Matrix4.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

const float COONS_EQUAL = 1e-5f;
const unsigned COONS_POLL_MASK = 255;

class CoonsScope {
public:
    // A scope that does not open counts as interrupted: its loop is
    // skipped.
    CoonsScope(const char *label, UT_Interrupt *interrupt)
        : myIntr(interrupt), myInterrupted(myIntr && myIntr->opStart(label) == 0)
    {
    }
    ~CoonsScope()
    {
        if (myIntr)
            myIntr->opEnd();
    }
    // Polls before every 256th step; true once interrupted.
    bool poll(unsigned step)
    {
        if ((step & COONS_POLL_MASK) == 0 && myIntr && myIntr->opInterrupt())
            myInterrupted = true;
        return myInterrupted;
    }

private:
    UT_Interrupt *myIntr;
    bool myInterrupted;
};

UT_Vector4 cpos(const GEO_Face *f, bool end)
{
    return f->getVertex(end ? unsigned(f->getVertexCount() - 1) : 0u).getPos();
}

const GEO_Point *cpoint(const GEO_Face *f, bool end)
{
    return f->getVertex(end ? unsigned(f->getVertexCount() - 1) : 0u).getPt();
}

// The detail's float point values, which the patch forms the way it forms
// positions: linear steps, corner averages and the sum of the two ruled
// hulls less the bilinear one.
class CoonsValues {
public:
    explicit CoonsValues(const GEO_Detail &gdp) { gdp.pointAttribs().getFloatOffsets(myList); }
    struct Term {
        const GEO_Point *pt;
        float w;
    };
    // dst = the weighted sum of the terms' values (dst may be one of them).
    void combine(GEO_Point *dst, std::initializer_list<Term> terms) const
    {
        if (!myList.entries() || !dst || !dst->getData().data())
            return;
        for (const Term &t : terms)
            if (!t.pt || !t.pt->getData().data())
                return;
        for (int e = 0; e < myList.entries(); e++) {
            float acc = 0.0f;
            for (const Term &t : terms)
                acc += t.w * *t.pt->getData().floatAt(myList(e));
            *dst->getData().floatAt(myList(e)) = acc;
        }
    }

private:
    GB_AttribOffsetList myList{GB_DICT_POINT, 0};
};

float cdist(const UT_Vector4 &a, const UT_Vector4 &b)
{
    const float dx = a.x() - b.x(), dy = a.y() - b.y(), dz = a.z() - b.z();
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool cequal(float a, float b)
{
    return std::fabs(a - b) < COONS_EQUAL;
}

// Index (0..3) of the smallest of four distances: the first two and the
// last two compared (the earlier wins a tie), then the two winners.
int csmallest(const float d[4])
{
    const int a = (d[0] < d[1] || cequal(d[0], d[1])) ? 0 : 1;
    const int b = (d[2] < d[3] || cequal(d[2], d[3])) ? 2 : 3;
    return (d[a] < d[b] || cequal(d[a], d[b])) ? a : b;
}

// Whether the smallest distance equals candidate i.
bool cis(const float d[4], int i)
{
    return cequal(d[csmallest(d)], d[i]);
}

void cdelete(GU_Detail &gdp, const std::vector<GEO_Primitive *> &prims)
{
    GB_PrimitiveGroup *doomed = gdp.primitiveGroups().newWorkingGroup("__coons_doomed__", 1);
    if (!doomed)
        return;
    for (GEO_Primitive *p : prims)
        if (p)
            doomed->add(p);
    if (doomed->entries() > 0)
        gdp.deletePrimitives(*doomed, 1);
    gdp.primitiveGroups().destroyGroup(doomed);
}

// Copies a vertex's point position and values into the hull vertex's point.
void cset(GU_Detail &gdp, GEO_Vertex &dst, const GEO_Vertex &src)
{
    GEO_Point *pt = dst.getPt();
    const GEO_Point *sp = src.getPt();
    if (!pt || !sp)
        return;
    pt->setPos(sp->getPos());
    const int size = gdp.pointAttribs().getDataSize();
    if (size > 0 && sp->getData().data() && pt->getData().data())
        pt->getData().copy(sp->getData(), size);
}

// Knot values of the basis's valid range.
void crange(const GB_Basis *b, float &lo, float &hi)
{
    int s = 0, e = 0;
    b->getValidInterval(s, e);
    lo = b->getKnot(s);
    hi = b->getKnot(e);
}

// Moves y's knots by the affine map that lays its valid range onto x's,
// which leaves its shape alone: boundaries cut from one curve, or drawn
// separately, then share one domain and can share one knot vector. False
// for a range that is empty or not finite.
bool cmatchDomain(const GB_Basis *x, GB_Basis *y)
{
    float xa, xb, ya, yb;
    crange(x, xa, xb);
    crange(y, ya, yb);
    if (!(xb > xa) || !(yb > ya) || !std::isfinite(xb - xa) || !std::isfinite(yb - ya))
        return false;
    if (xa == ya && xb == yb)
        return true;
    // Knots on the ends land on them exactly, whatever the rounding.
    const double s = (double(xb) - xa) / (double(yb) - ya);
    for (int i = 0; i < y->getLength(); i++) {
        const float k = y->getKnot(i);
        y->setKnot(i, k == ya ? xa : k == yb ? xb : float(xa + (double(k) - ya) * s));
    }
    return true;
}

// order knots at lo followed by order knots at hi.
void cbezierKnots(GB_Basis *b, int order, float lo, float hi)
{
    for (int i = 0; i < order; i++) {
        b->setKnot(i, lo);
        b->setKnot(order + i, hi);
    }
}

GB_Basis *cbasis(const GEO_Face *f)
{
    const auto *c = dynamic_cast<const GEO_Curve *>(f);
    return c ? c->getBasis() : nullptr;
}

// A hull of the boundaries' kind, not wrapped, with new points:
// rowsFrom decides the rows (its vertex count, or its order for NURB
// curves), colsFrom the columns likewise. The bases are set as the Coons
// hulls need them: copies of the boundary whose line they follow, else a
// single span over the other boundary's range.
GEO_Hull *cbuildHull(GU_Detail &gdp, unsigned type, const GEO_Face *rowsFrom,
                     const GEO_Face *colsFrom, bool copyU, bool copyV, int surfType)
{
    const GB_Basis *rb = cbasis(rowsFrom), *cb = cbasis(colsFrom);
    const int n = rowsFrom->getVertexCount(), m = colsFrom->getVertexCount();
    if (type == GEOPRIMPOLY)
        return GU_PrimMesh::build(&gdp, n, m, surfType, 0, 0, 1);
    if (!rb || !cb)
        return nullptr;
    const int p = rb->getOrder(), q = cb->getOrder();
    if (type == GEOPRIMBEZCURVE) {
        GU_PrimBezierMesh *s = GU_PrimBezierMesh::build(&gdp, n, m, q, p, 0, 0, surfType, 1);
        if (s) {
            s->getUBasis()->copy(*cb);
            s->getVBasis()->copy(*rb);
        }
        return s;
    }
    const int rows = copyV ? n : p, cols = copyU ? m : q;
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&gdp, rows, cols, q, p, 0, 0, 1, 1, surfType, 1);
    if (!s)
        return nullptr;
    float lo, hi;
    if (copyU)
        s->getUBasis()->copy(*cb);
    else {
        crange(cb, lo, hi);
        cbezierKnots(s->getUBasis(), q, lo, hi);
    }
    if (copyV)
        s->getVBasis()->copy(*rb);
    else {
        crange(rb, lo, hi);
        cbezierKnots(s->getVBasis(), p, lo, hi);
    }
    return s;
}

// Fills the inner rows (alongRows) or columns by linear steps between the
// first and the last. An interruption stops the filling: the hull keeps
// the values made so far.
void cfillLinear(GEO_Hull *h, bool alongRows, CoonsScope &scope)
{
    const int rows = int(h->getNumRows()), cols = int(h->getNumCols());
    const int lines = alongRows ? rows : cols, other = alongRows ? cols : rows;
    if (lines < 3)
        return;
    const CoonsValues values(*h->getDetail());
    unsigned step = 0;
    for (int o = 0; o < other; o++) {
        auto at = [&](int i) -> GEO_Vertex & {
            return alongRows ? h->getVertex(unsigned(i), unsigned(o))
                             : h->getVertex(unsigned(o), unsigned(i));
        };
        const UT_Vector4 a = at(0).getPos(), b = at(lines - 1).getPos();
        const UT_Vector4 d = (b - a) * (1.0f / float(lines - 1));
        UT_Vector4 p = a;
        for (int i = 1; i < lines - 1; i++) {
            if (scope.poll(step++))
                return;
            p += d;
            at(i).getPt()->setPos(p);
            const float f = float(i) / float(lines - 1);
            values.combine(at(i).getPt(), {{at(0).getPt(), 1.0f - f}, {at(lines - 1).getPt(), f}});
        }
    }
}

// Orientation: uA and vA start at one corner, uB at the end of vA, vB at
// the end of uA (a and c the first boundaries, b and e the opposite ones,
// either of which may be missing).
void orientCoonsBoundaries(GEO_Face *&a, GEO_Face *&b, GEO_Face *&c, GEO_Face *&e)
{
    if (!b && !e) {
        const float d[4] = {cdist(cpos(a, false), cpos(c, false)),
                            cdist(cpos(a, false), cpos(c, true)),
                            cdist(cpos(a, true), cpos(c, false)),
                            cdist(cpos(a, true), cpos(c, true))};
        if (cis(d, 1))
            c->reverse();
        else if (!cis(d, 0)) {
            a->reverse();
            if (cis(d, 3))
                c->reverse();
        }
    } else if (b && !e) {
        const UT_Vector4 vs = cpos(c, false);
        const float d[4] = {cdist(cpos(a, false), vs), cdist(cpos(a, true), vs),
                            cdist(cpos(b, false), vs), cdist(cpos(b, true), vs)};
        if (cis(d, 1))
            a->reverse();
        else if (!cis(d, 0)) {
            std::swap(a, b);
            if (cis(d, 3))
                a->reverse();
        }
        const UT_Vector4 ve = cpos(c, true);
        if (cdist(cpos(b, true), ve) < cdist(cpos(b, false), ve) - COONS_EQUAL)
            b->reverse();
    } else {
        const UT_Vector4 us = cpos(a, false);
        const float d[4] = {cdist(us, cpos(c, false)), cdist(us, cpos(c, true)),
                            cdist(us, cpos(e, false)), cdist(us, cpos(e, true))};
        if (cis(d, 1))
            c->reverse();
        else if (!cis(d, 0)) {
            std::swap(c, e);
            if (cis(d, 3))
                c->reverse();
        }
        const UT_Vector4 ue = cpos(a, true);
        if (cdist(cpos(e, true), ue) < cdist(cpos(e, false), ue) - COONS_EQUAL)
            e->reverse();
        if (b && cdist(cpos(b, false), cpos(e, true)) <
                     cdist(cpos(b, false), cpos(c, true)) - COONS_EQUAL)
            b->reverse();
    }
}

// Puts weighted curve boundaries in homogeneous form; true when any was.
bool homogenizeCoonsBoundaries(std::initializer_list<GEO_Face *> faces)
{
    bool rational = false;
    for (GEO_Face *f : faces) {
        auto *curve = dynamic_cast<GEO_Curve *>(f);
        bool weighted = false;
        for (int i = 0; i < f->getVertexCount(); i++)
            if (f->getVertex(unsigned(i)).getPos().w() != 1.0f)
                weighted = true;
        if (curve && weighted) {
            curve->normalizeWeights();
            f->homogenize();
            rational = true;
        }
    }
    return rational;
}

// The patch's control points: the sum of the two ruled hulls less the
// bilinear one, written over uvHull. An interruption stops the loop: the
// points not reached keep the bilinear hull's values.
void combineCoonsHulls(GU_Detail &gdp, GEO_Hull *uHull, GEO_Hull *vHull, GEO_Hull *uvHull,
                       bool rational, UT_Interrupt *interrupt)
{
    CoonsScope scope("Computing CVs", interrupt);
    const CoonsValues values(gdp);
    unsigned step = 0;
    for (unsigned r = 0; r < uvHull->getNumRows(); r++)
        for (unsigned col = 0; col < uvHull->getNumCols(); col++) {
            if (scope.poll(step++))
                return;
            GEO_Point *pt = uvHull->getVertex(r, col).getPt();
            UT_Vector4 p = uHull->getVertex(r, col).getPos() +
                           vHull->getVertex(r, col).getPos() - pt->getPos();
            if (rational && p.w() != 0.0f)
                p = UT_Vector4(p.x() / p.w(), p.y() / p.w(), p.z() / p.w(), p.w());
            pt->setPos(p);
            values.combine(pt, {{uHull->getVertex(r, col).getPt(), 1.0f},
                                {vHull->getVertex(r, col).getPt(), 1.0f},
                                {pt, -1.0f}});
        }
}

} // namespace

void
GU_Detail::buildOppositeBoundary(GEO_Face *boundary, GEO_Face *side, GEO_Face *copy,
                                 GEO_Face *opposite, GB_PrimitiveGroup *group)
{
    group->setOrdered(1);
    for (GB_Element *e = primitives().head(group); e; e = primitives().head(group))
        group->remove(e);
    group->add(copy, 1);
    const UT_Vector4 bStart = cpos(boundary, false), sEnd = cpos(side, true);
    const int n = copy->getVertexCount();
    auto moveBy = [&](const UT_Vector4 &delta) {
        for (int i = 0; i < n; i++) {
            GEO_Point *pt = copy->getVertex(unsigned(i)).getPt();
            UT_Vector4 p = pt->getPos();
            pt->setPos(UT_Vector4(p.x() + delta.x(), p.y() + delta.y(), p.z() + delta.z(), p.w()));
        }
    };
    const UT_Vector4 toEnd = sEnd - bStart;
    if (!opposite) {
        moveBy(toEnd);
        return;
    }
    const UT_Vector4 ae = cpos(boundary, true) - bStart;
    const UT_Vector4 be = cpos(opposite, true) - sEnd;
    UT_Vector3 a(ae.x(), ae.y(), ae.z()), b(be.x(), be.y(), be.z());
    const float la = a.length(), lb = b.length();
    if (la < COONS_EQUAL || lb < COONS_EQUAL) {
        for (int i = 0; i < n; i++)
            copy->getVertex(unsigned(i)).getPt()->setPos(sEnd);
        return;
    }
    UT_Matrix3 rot;
    UT_Vector3 from = a, to = b;
    if (UT_Matrix3::rotationBetween(from, to, rot, 1) != 0) {
        moveBy(toEnd);
        return;
    }
    const float s = lb / la;
    for (int i = 0; i < n; i++) {
        GEO_Point *pt = copy->getVertex(unsigned(i)).getPt();
        const UT_Vector4 p = pt->getPos();
        UT_Vector3 q(p.x() - bStart.x(), p.y() - bStart.y(), p.z() - bStart.z());
        q = q * rot;
        pt->setPos(UT_Vector4(q.x() * s + sEnd.x(), q.y() * s + sEnd.y(), q.z() * s + sEnd.z(),
                              p.w()));
    }
}

GEO_Hull *
GU_Detail::buildCoonsVHull(GEO_Face *vA, GEO_Face *vB, GEO_Face *uA, UT_Interrupt *interrupt)
{
    GEO_Hull *h = cbuildHull(*this, vA->getTypeId(), vA, uA, false, true, 4);
    if (!h)
        return nullptr;
    const int rows = int(h->getNumRows()), cols = int(h->getNumCols());
    for (int r = 0; r < rows && r < vA->getVertexCount() && r < vB->getVertexCount(); r++) {
        cset(*this, h->getVertex(unsigned(r), 0), vA->getVertex(unsigned(r)));
        cset(*this, h->getVertex(unsigned(r), unsigned(cols - 1)), vB->getVertex(unsigned(r)));
    }
    CoonsScope scope("Building V Hull", interrupt);
    cfillLinear(h, false, scope);
    return h;
}

GEO_Hull *
GU_Detail::buildCoonsUVHull(GEO_Face *uA, GEO_Face *uB, GEO_Face *vA, GEO_Face *vB,
                            int surfType, UT_Interrupt *interrupt)
{
    GEO_Hull *h = cbuildHull(*this, uA->getTypeId(), vA, uA, false, false, surfType);
    if (!h)
        return nullptr;
    const unsigned rl = h->getNumRows() - 1, cl = h->getNumCols() - 1;
    auto avg = [](const UT_Vector4 &a, const UT_Vector4 &b) { return (a + b) * 0.5f; };
    h->getVertex(0, 0).getPt()->setPos(avg(cpos(uA, false), cpos(vA, false)));
    h->getVertex(0, cl).getPt()->setPos(avg(cpos(uA, true), cpos(vB, false)));
    h->getVertex(rl, 0).getPt()->setPos(avg(cpos(uB, false), cpos(vA, true)));
    h->getVertex(rl, cl).getPt()->setPos(avg(cpos(uB, true), cpos(vB, true)));
    const CoonsValues values(*this);
    auto corner = [&](unsigned r, unsigned c, const GEO_Point *x, const GEO_Point *y) {
        values.combine(h->getVertex(r, c).getPt(), {{x, 0.5f}, {y, 0.5f}});
    };
    corner(0, 0, cpoint(uA, false), cpoint(vA, false));
    corner(0, cl, cpoint(uA, true), cpoint(vB, false));
    corner(rl, 0, cpoint(uB, false), cpoint(vA, true));
    corner(rl, cl, cpoint(uB, true), cpoint(vB, true));
    CoonsScope scope("Building UV Hull", interrupt);
    // The first and the last row between their corners, then every column.
    if (h->getNumCols() >= 3) {
        for (unsigned r : {0u, rl}) {
            const UT_Vector4 a = h->getVertex(r, 0).getPos(), b = h->getVertex(r, cl).getPos();
            for (unsigned c = 1; c < cl; c++) {
                const float f = float(c) / float(cl);
                h->getVertex(r, c).getPt()->setPos(a + (b - a) * f);
                values.combine(h->getVertex(r, c).getPt(), {{h->getVertex(r, 0).getPt(), 1.0f - f},
                                                            {h->getVertex(r, cl).getPt(), f}});
            }
        }
    }
    cfillLinear(h, true, scope);
    return h;
}

GEO_Primitive *
GU_Detail::coonsSurface(int surfType, GEO_Face *uA, GEO_Face *vA, GEO_Face *uB, GEO_Face *vB,
                        UT_Interrupt *interrupt)
{
    if (!uA || !vA)
        return nullptr;
    const char *const names[4] = {"__coons_ufaces__", "__coons_vfaces__", "__coons_ucfaces__",
                                  "__coons_vcfaces__"};
    GB_PrimitiveGroup *g[4] = {};
    // Working groups of their own: a group of the detail under one of these
    // names (a file may name its groups anything) is neither used nor
    // destroyed.
    for (int i = 0; i < 4; i++)
        g[i] = primitiveGroups().newWorkingGroup(names[i], 1);
    std::vector<GEO_Primitive *> doomed;
    GEO_Hull *uHull = nullptr, *vHull = nullptr, *uvHull = nullptr;
    auto finish = [&](GEO_Primitive *result) {
        doomed.push_back(uHull);
        doomed.push_back(vHull);
        if (uvHull != result)
            doomed.push_back(uvHull);
        for (int i = 2; i < 4; i++)
            if (g[i])
                for (GB_Element *e = primitives().head(g[i]); e; e = primitives().next(e, g[i]))
                    doomed.push_back(static_cast<GEO_Primitive *>(e));
        for (int i = 0; i < 4; i++)
            if (g[i])
                primitiveGroups().destroyGroup(g[i]);
        std::vector<GEO_Primitive *> unique;
        for (GEO_Primitive *p : doomed)
            if (p && p != result && std::find(unique.begin(), unique.end(), p) == unique.end())
                unique.push_back(p);
        cdelete(*this, unique);
        return result;
    };
    if (!g[0] || !g[1] || !g[2] || !g[3])
        return finish(nullptr);
    for (GEO_Face *f : {uA, vA, uB, vB})
        if (f && !GUskinBasisUsable(f)) {
            UTaddError("GU", GU_SKIN_ERR_TYPES);
            return finish(nullptr);
        }
    g[0]->add(uA, 1);
    if (uB)
        g[0]->add(uB, 1);
    g[1]->add(vA, 1);
    if (vB)
        g[1]->add(vB, 1);

    if (makeFaceGroupsCompatible(g[0], g[1], g[2], g[3], 1, 1, 0, nullptr, 0, interrupt) < 0) {
        UTaddError("GU", GU_SKIN_ERR_TYPES);
        return finish(nullptr);
    }
    std::vector<GEO_Face *> uc, vc;
    for (GB_Element *e = primitives().head(g[2]); e; e = primitives().next(e, g[2]))
        uc.push_back(dynamic_cast<GEO_Face *>(static_cast<GEO_Primitive *>(e)));
    for (GB_Element *e = primitives().head(g[3]); e; e = primitives().next(e, g[3]))
        vc.push_back(dynamic_cast<GEO_Face *>(static_cast<GEO_Primitive *>(e)));
    if (uc.empty() || vc.empty() || !uc[0] || !vc[0]) {
        UTaddError("GU", GU_SKIN_ERR_TYPES);
        return finish(nullptr);
    }
    for (GEO_Face *f : uc)
        doomed.push_back(f);
    for (GEO_Face *f : vc)
        doomed.push_back(f);
    GEO_Face *a = uc[0], *b = uc.size() > 1 ? uc[1] : nullptr;
    GEO_Face *c = vc[0], *e = vc.size() > 1 ? vc[1] : nullptr;
    for (GEO_Face *f : {a, b, c, e})
        if (f && f->getVertexCount() < 1) {
            UTaddError("GU", GU_SKIN_ERR_TYPES);
            return finish(nullptr);
        }

    orientCoonsBoundaries(a, b, c, e);

    const unsigned type = a->getTypeId();
    // The missing boundaries are placed copies; given ones are matched.
    auto matchPair = [&](GEO_Face *x, GEO_Face *y, GB_PrimitiveGroup *group) {
        if (type == GEOPRIMNURBCURVE) {
            GB_Basis *bx = cbasis(x), *by = cbasis(y);
            return bx && by && cmatchDomain(bx, by) &&
                   GEO_PrimNURBCurve::makeCompatible(*this, group) >= 0;
        }
        const int nx = x->getVertexCount(), ny = y->getVertexCount();
        if (nx < ny)
            return x->refineToCount(ny, -1, -1) >= 0;
        if (ny < nx)
            return y->refineToCount(nx, -1, -1) >= 0;
        return true;
    };
    if (!b) {
        b = dynamic_cast<GEO_Face *>(a->copy());
        if (!b)
            return finish(nullptr);
        doomed.push_back(b);
        buildOppositeBoundary(a, c, b, e, g[2]);
    } else if (!matchPair(a, b, g[2])) {
        UTaddError("GU", GU_SKIN_ERR_TYPES);
        return finish(nullptr);
    }
    if (!e) {
        e = dynamic_cast<GEO_Face *>(c->copy());
        if (!e)
            return finish(nullptr);
        doomed.push_back(e);
        buildOppositeBoundary(c, a, e, b, g[3]);
    } else if (!matchPair(c, e, g[3])) {
        UTaddError("GU", GU_SKIN_ERR_TYPES);
        return finish(nullptr);
    }
    if (a->getVertexCount() != b->getVertexCount() || c->getVertexCount() != e->getVertexCount()) {
        UTaddError("GU", GU_SKIN_ERR_TYPES);
        return finish(nullptr);
    }
    const long long n = c->getVertexCount(), m = a->getVertexCount();
    if (n * m > GU_SKIN_MAX_VERTICES) {
        UTaddError("GU", GU_SKIN_ERR_BUILD);
        return finish(nullptr);
    }

    // Rational boundaries are worked on in homogeneous form.
    const bool rational = type != GEOPRIMPOLY && homogenizeCoonsBoundaries({a, b, c, e});

    // U hull: the ruled surface from uA to uB.
    uHull = cbuildHull(*this, type, c, a, true, false, 4);
    if (uHull) {
        const int rows = int(uHull->getNumRows());
        for (int j = 0; j < int(m); j++) {
            cset(*this, uHull->getVertex(0, unsigned(j)), a->getVertex(unsigned(j)));
            cset(*this, uHull->getVertex(unsigned(rows - 1), unsigned(j)),
                 b->getVertex(unsigned(j)));
        }
        CoonsScope scope("Building U Hull", interrupt);
        cfillLinear(uHull, true, scope);
    }
    vHull = uHull ? buildCoonsVHull(c, e, a, interrupt) : nullptr;
    uvHull = vHull ? buildCoonsUVHull(a, b, c, e, surfType, interrupt) : nullptr;
    if (!uHull || !vHull || !uvHull) {
        UTaddError("GU", GU_SKIN_ERR_BUILD);
        return finish(nullptr);
    }
    if (type == GEOPRIMNURBCURVE) {
        GB_PrimitiveGroup *hulls = g[2];
        for (GB_Element *x = primitives().head(hulls); x; x = primitives().head(hulls))
            hulls->remove(x);
        for (GEO_Hull *h : {uHull, vHull, uvHull})
            hulls->add(h, 1);
        if (GEO_PrimNURBMesh::unifyUBases(*this, hulls) < 0 ||
            GEO_PrimNURBMesh::unifyVBases(*this, hulls) < 0) {
            UTaddError("GU", GU_SKIN_ERR_BUILD);
            return finish(nullptr);
        }
    }
    if (uHull->getNumRows() != uvHull->getNumRows() ||
        vHull->getNumRows() != uvHull->getNumRows() ||
        uHull->getNumCols() != uvHull->getNumCols() ||
        vHull->getNumCols() != uvHull->getNumCols()) {
        UTaddError("GU", GU_SKIN_ERR_BUILD);
        return finish(nullptr);
    }
    // An interruption of any of the filling loops leaves the patch with the
    // values made so far; it is returned all the same.
    combineCoonsHulls(*this, uHull, vHull, uvHull, rational, interrupt);
    if (rational)
        if (auto *s = dynamic_cast<GEO_SplineSurface *>(uvHull))
            s->checkRational(1);
    return finish(uvHull);
}

GEO_Primitive *
GU_Detail::coonsPatchOfFace(const GEO_Face &face, const char *groupName,
                            UT_Interrupt *interrupt)
{
    // A working group of its own: a group of the detail under that name is
    // neither used, emptied nor destroyed.
    GB_PrimitiveGroup *cuts = primitiveGroups().newWorkingGroup(groupName, 1);
    if (!cuts)
        return nullptr;
    const int closed = face.isClosed();
    // The primitives already there: the pieces are whatever the cut adds,
    // so that nothing else is ever taken as a boundary or deleted.
    std::vector<GEO_Primitive *> before;
    before.reserve(numPrimitives());
    for (unsigned i = 0; i < numPrimitives(); i++)
        before.push_back(primitive(i));
    std::sort(before.begin(), before.end());
    GEO_Primitive *copy = face.copy(0);
    if (!copy) {
        primitiveGroups().destroyGroup(cuts);
        return nullptr;
    }
    cuts->add(copy);
    static const float openCuts[] = {0.0f, 0.33f, 0.66f, 1.0f};
    static const float closedCuts[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    cut(closed ? closedCuts : openCuts, closed ? 5 : 4, nullptr, 0, cuts, 1, 0, 0, 0, 0,
        interrupt);
    std::vector<GEO_Primitive *> pieces;
    for (unsigned i = 0; i < numPrimitives(); i++)
        if (!std::binary_search(before.begin(), before.end(), primitive(i)))
            pieces.push_back(primitive(i));
    // Only a cut that made exactly the pieces asked for bounds a patch:
    // with fewer, the last primitives of the detail would stand in for the
    // missing sides, and a patch of unrelated faces would be reported.
    const size_t want = closed ? 4 : 3;
    GEO_Primitive *surface = nullptr;
    if (pieces.size() == want) {
        auto piece = [&](size_t fromEnd) {
            return fromEnd < pieces.size()
                       ? dynamic_cast<GEO_Face *>(pieces[pieces.size() - 1 - fromEnd])
                       : nullptr;
        };
        GEO_Face *a = piece(0), *b = piece(1), *c = piece(2), *d = closed ? piece(3) : nullptr;
        if (a && b && c && (!closed || d))
            surface = coonsSurface(4, a, b, c, d, interrupt);
    }
    // The pieces (and a copy the cut left whole) go with their points.
    primitiveGroups().destroyGroup(cuts);
    cuts = primitiveGroups().newWorkingGroup(groupName, 1);
    if (!cuts)
        return surface;
    for (GEO_Primitive *p : pieces)
        if (p != surface)
            cuts->add(p);
    if (cuts->entries() > 0)
        deletePrimitives(*cuts, 1);
    primitiveGroups().destroyGroup(cuts);
    if (surface)
        surface->copyAttributes(face);
    return surface;
}
