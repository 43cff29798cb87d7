// A trim-domain detail over a fixed domain rectangle, and helpers that
// build and measure trim loops in tests.
#pragma once

#include "geo/GD_Curve.h"
#include "geo/GD_Detail.h"
#include "geo/GD_PrimPoly.h"
#include "geo/GD_TrimLoop.h"
#include "geo/GD_TrimRegion.h"

#include <cmath>
#include <vector>

class GdTestDetail : public GD_Detail {
public:
    GdTestDetail(float umin = 0, float vmin = 0, float umax = 1, float vmax = 1)
        : myDomain{umin, vmin, umax, vmax}
    {
    }
    void getDomain(float &umin, float &vmin, float &umax, float &vmax) const override
    {
        umin = myDomain[0];
        vmin = myDomain[1];
        umax = myDomain[2];
        vmax = myDomain[3];
    }
    float myDomain[4];
};

// A polygon through the given (x, y) pairs.
inline GD_PrimPoly *gdPoly(GD_Detail &d, std::vector<float> xy, int closed)
{
    GD_PrimPoly *p = GD_PrimPoly::build(&d, int(xy.size() / 2), closed, 1);
    for (unsigned i = 0; i < xy.size() / 2; i++)
        p->getPoint(i)->setPos(UT_Vector3(xy[2 * i], xy[2 * i + 1], 1));
    return p;
}

// A closed loop of straight pieces through the (x, y) pairs.
// Curves whose points the crossing index cannot place (NaN or infinite
// coordinates, as a file may hold): each case's points are repeated along
// the second curve of gdAppendOffIndexCurves.
struct GdOffIndexCase {
    const char *name;
    std::vector<float> xy;
};

inline std::vector<GdOffIndexCase> gdOffIndexCases()
{
    const float nan = std::nanf(""), inf = HUGE_VALF;
    return {{"NaN points", {nan, nan}},
            {"points out at infinity in turn", {0.5f, 0.005f, inf, 0.005f}},
            {"a NaN x", {nan, 0.005f}}};
}

// Appends to r a stroke of n pieces, then a curve of n pieces made of c's
// points, none of which the index can place.
inline void gdAppendOffIndexCurves(GD_Detail &d, GD_TrimRegion &r, const GdOffIndexCase &c,
                                   int n)
{
    std::vector<float> first, off;
    for (int i = 0; i <= n; i++) {
        first.push_back(float(i) / float(n));
        first.push_back(i % 2 ? 0.01f : 0.0f);
        off.push_back(c.xy[size_t(2 * i) % c.xy.size()]);
        off.push_back(c.xy[size_t(2 * i + 1) % c.xy.size()]);
    }
    r.appendCurve(gdPoly(d, first, 0), 0, float(n));
    r.appendCurve(gdPoly(d, off, 0), 0, float(n));
}

inline GD_TrimLoop *gdLoop(std::vector<float> xy)
{
    auto *l = new GD_TrimLoop;
    for (size_t i = 0; i < xy.size(); i += 2)
        l->lineTo(xy[i], xy[i + 1]);
    l->lineTo(xy[0], xy[1]);
    l->close(0);
    return l;
}

// The signed area (counter-clockwise positive) of a loop sampled densely.
inline double gdLoopArea(const GD_TrimLoop &l, int n = 4000)
{
    std::vector<UT_Vector3> pts;
    l.sample(n, pts, 1);
    double a = 0;
    for (size_t i = 0; i + 1 < pts.size(); i++)
        a += double(pts[i].x()) * pts[i + 1].y() - double(pts[i + 1].x()) * pts[i].y();
    if (!pts.empty())
        a += double(pts.back().x()) * pts[0].y() - double(pts[0].x()) * pts.back().y();
    return a / 2;
}

// The kept area of a tree: counter-clockwise loops add, clockwise subtract.
inline double gdTreeArea(const GD_TrimLoop *tree)
{
    double a = 0;
    std::vector<const GD_TrimLoop *> stack;
    if (tree)
        stack.push_back(tree);
    while (!stack.empty()) {
        const GD_TrimLoop *l = stack.back();
        stack.pop_back();
        a += gdLoopArea(*l);
        if (l->next)
            stack.push_back(l->next);
        if (l->child)
            stack.push_back(l->child);
    }
    return a;
}
