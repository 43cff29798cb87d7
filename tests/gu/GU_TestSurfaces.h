// Small surfaces for the surface cache tests and benchmark: a flat unit
// patch (with an optional trim region) and a uniform bicubic B-spline
// height field of spans x spans spans.
#pragma once

#include "geo/GD_TrimLoop.h"
#include "gu/cache/GU_SurfaceCache.h"

#include <cmath>
#include <memory>
#include <vector>

// P(u, v) = (u, v, 0) over [0, spans]^2 with breakpoints at the integers.
class GU_TestFlatPatch : public GU_CacheSurface {
public:
    explicit GU_TestFlatPatch(int spans = 1, float scale = 1) : mySpans(spans), myScale(scale) {}
    void getValidInterval(int, int &first, int &last) const override
    {
        first = 0;
        last = mySpans;
    }
    float getBreakpoint(int, int i) const override { return myScale * float(i) / float(mySpans); }
    int isWrapped(int) const override { return 0; }
    int evaluate(float u, float v, UT_Vector4 &p) const override
    {
        myEvaluations++;
        p = UT_Vector4(u, v, 0, 1);
        return 0;
    }
    int evaluateNormal(float, float, UT_Vector3 &n) const override
    {
        n = UT_Vector3(0, 0, 1);
        return 0;
    }
    const GD_TrimLoop *getTrimLoops(UT_Interrupt *) const override { return myLoops; }

    const GD_TrimLoop *myLoops = nullptr;
    mutable long myEvaluations = 0;

private:
    int mySpans;
    float myScale;
};

// z = sum of uniform cubic B-spline basis functions times control heights
// h(i, j) = sin(0.7 i) cos(0.45 j), x = u, y = v, over [0, spans]^2.
class GU_TestBicubic : public GU_CacheSurface {
public:
    explicit GU_TestBicubic(int spans) : mySpans(spans)
    {
        int n = spans + 3;
        myHeights.resize(size_t(n) * size_t(n));
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                myHeights[size_t(i) * size_t(n) + size_t(j)] =
                    float(std::sin(0.7 * i) * std::cos(0.45 * j));
    }
    void getValidInterval(int, int &first, int &last) const override
    {
        first = 0;
        last = mySpans;
    }
    float getBreakpoint(int, int i) const override { return float(i); }
    int isWrapped(int) const override { return 0; }
    int evaluate(float u, float v, UT_Vector4 &p) const override
    {
        float bu[4], bv[4];
        int iu = basis(u, bu), iv = basis(v, bv);
        int n = mySpans + 3;
        float z = 0;
        for (int a = 0; a < 4; a++)
            for (int b = 0; b < 4; b++)
                z += bu[a] * bv[b] * myHeights[size_t(iu + a) * size_t(n) + size_t(iv + b)];
        p = UT_Vector4(u, v, z, 1);
        return 0;
    }
    int evaluateNormal(float u, float v, UT_Vector3 &nml) const override
    {
        UT_Vector4 a, b, c;
        evaluate(u, v, a);
        evaluate(u + 1e-3f, v, b);
        evaluate(u, v + 1e-3f, c);
        float dzu = (b.z() - a.z()) / 1e-3f, dzv = (c.z() - a.z()) / 1e-3f;
        nml = UT_Vector3(-dzu, -dzv, 1);
        return 0;
    }

private:
    int basis(float t, float w[4]) const
    {
        int i = int(std::floor(t));
        if (i >= mySpans)
            i = mySpans - 1;
        if (i < 0)
            i = 0;
        float s = t - float(i), s2 = s * s, s3 = s2 * s;
        w[0] = (1 - 3 * s + 3 * s2 - s3) / 6;
        w[1] = (4 - 6 * s2 + 3 * s3) / 6;
        w[2] = (1 + 3 * s + 3 * s2 - 3 * s3) / 6;
        w[3] = s3 / 6;
        return i;
    }

    int mySpans;
    std::vector<float> myHeights;
};

// A circle of n points about (cu, cv), clockwise when hole is set.
inline std::vector<float>
GUtestCircle(float cu, float cv, float r, int n, bool hole)
{
    std::vector<float> uv;
    for (int i = 0; i < n; i++) {
        double a = 2 * M_PI * i / n * (hole ? -1 : 1);
        uv.push_back(float(cu + r * std::cos(a)));
        uv.push_back(float(cv + r * std::sin(a)));
    }
    return uv;
}

// A star of n points about (cu, cv), alternately at radii r0 and r1,
// counter-clockwise.
inline std::vector<float>
GUtestStar(float cu, float cv, float r0, float r1, int n)
{
    std::vector<float> uv;
    for (int i = 0; i < n; i++) {
        const double a = 2 * M_PI * i / n, r = (i & 1) ? r1 : r0;
        uv.push_back(float(cu + r * std::cos(a)));
        uv.push_back(float(cv + r * std::sin(a)));
    }
    return uv;
}

// A closed polyline trim loop through the points (u, v pairs).
inline GD_TrimLoop *
GUtestLoop(const std::vector<float> &uv)
{
    auto *l = new GD_TrimLoop;
    for (size_t i = 0; i + 1 < uv.size(); i += 2)
        l->lineTo(uv[i], uv[i + 1]);
    if (uv.size() >= 2)
        l->lineTo(uv[0], uv[1]);
    l->close(0);
    return l;
}

// A loop tree the test owns.
using GU_TestLoopTree = std::unique_ptr<GD_TrimLoop, void (*)(GD_TrimLoop *)>;

// A trim region that keeps a counter-clockwise outer loop less the
// clockwise holes inside it (children of the outer loop). Without an outer
// loop the holes are cut from a square well around the domain [lo, hi]^2.
inline GU_TestLoopTree
GUtestRegion(const std::vector<float> *outer, const std::vector<std::vector<float>> &holes,
             float lo = 0, float hi = 1)
{
    const float m = 0.5f * (hi - lo) + 1;
    GD_TrimLoop *root =
        outer ? GUtestLoop(*outer)
              : GUtestLoop({lo - m, lo - m, hi + m, lo - m, hi + m, hi + m, lo - m, hi + m});
    GD_TrimLoop **tail = &root->child;
    for (const std::vector<float> &h : holes) {
        *tail = GUtestLoop(h);
        tail = &(*tail)->next;
    }
    return GU_TestLoopTree(root, GDdeleteLoopTree);
}
