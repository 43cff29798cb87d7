#include "geo/GD_PrimPoly.h"
#include "geo/GD_Detail.h"
#include "geo/GD_TrimLoop.h"

#include <cmath>
#include <memory>

GD_PrimPoly *
GD_PrimPoly::build(GD_Detail *d, int n, int closed, int appendPoints)
{
    if (!d || n < 0)
        return nullptr;
    auto *p = static_cast<GD_PrimPoly *>(d->appendPrimitive(GD_PRIMPOLY, nullptr));
    if (!p)
        return nullptr;
    p->setSize(unsigned(n));
    if (closed)
        p->close(1, 0);
    else
        p->open(0, 0);
    if (appendPoints)
        for (int i = 0; i < n; i++)
            p->myVertices[size_t(i)].setPt(d->appendPoint());
    return p;
}

int
GD_PrimPoly::evaluate(float u, UT_Vector3 &out, int deriv, int) const
{
    int n = getVertexCount();
    if (n <= 0) {
        out = UT_Vector3(0, 0, 0);
        return 0;
    }
    int lastEdge = isClosed() ? n - 1 : n - 2;
    // The edge of u truncated, clamped to the last edge and to 0; compared
    // as floats first, since a parameter past the int range (or not a
    // number) has no integer to truncate to.
    int i = 0;
    if (u >= float(lastEdge))
        i = lastEdge;
    else if (u > 0)
        i = int(u);
    if (i < 0)
        i = 0;
    int j = (i + 1) % n;
    const GD_Point *a = getPoint(unsigned(i)), *b = getPoint(unsigned(j));
    if (deriv == 0) {
        float f = u - float(i);
        out = UT_Vector3(a->x * (1 - f) + b->x * f, a->y * (1 - f) + b->y * f, 1);
    } else if (deriv == 1) {
        out = UT_Vector3(b->x - a->x, b->y - a->y, 0);
    } else {
        out = UT_Vector3(0, 0, 0);
    }
    return 0;
}

GD_TrimLoop *
GD_PrimPoly::makeTrimLoop(float u0, float u1)
{
    if (std::fabs(u1 - u0) <= 1e-5f)
        return nullptr;
    int n = getVertexCount();
    // One piece per edge: a closed polygon of one vertex still has its
    // closing edge (of no length); with no edge at all there is no loop.
    int edges = isClosed() ? n : n - 1;
    if (edges < 1)
        return nullptr;
    float last = float(edges);
    float s, e;
    std::unique_ptr<GD_TrimLoop> loop(new GD_TrimLoop);
    auto edge = [&](int from, int to, float at) {
        auto *p = new GD_TrimBezierPiece;
        p->setSize(2, at, 1.0f, 0);
        const GD_Point *a = getPoint(unsigned(from % n)), *b = getPoint(unsigned(to % n));
        p->points[0] = UT_Vector3(a->x, a->y, 1);
        p->points[1] = UT_Vector3(b->x, b->y, 1);
        p->computeBBox();
        loop->appendPiece(p);
    };
    if (u1 > u0) {
        s = u0 < 0 ? 0 : u0;
        e = u1 > last ? last : u1;
        for (int i = 0; i < edges; i++)
            edge(i, i + 1, float(i));
    } else {
        if (u0 > last)
            u0 = last;
        if (u1 < 0)
            u1 = 0;
        s = last - u0;
        e = last - u1;
        for (int k = edges, at = 0; k >= 1; k--, at++)
            edge(k, k - 1, float(at));
    }
    if (s <= 0 && e >= last) {
        if (isClosed())
            loop->close(0);
        return loop.release();
    }
    return loop->extract(s, e);
}
