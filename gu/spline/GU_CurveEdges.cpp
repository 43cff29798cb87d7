// Deleting selected hull edges of NURB and Bezier curves: selected ends are
// cut away in place and the stretches between selected edges become new
// curves.
#include "geo/GB_Basis.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimNURBCurve.h"
#include "util/UT_BitArray.h"
#include "util/UT_IntArray.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace {

// The selection as one flag per hull edge; the array may be shorter or
// longer than the curve (bits past its end are not read).
std::vector<char>
edgeFlags(const UT_BitArray &edges, int count)
{
    std::vector<char> s(size_t(std::max(count, 0)), 0);
    for (int e = 0; e < count && e < edges.size(); e++)
        s[size_t(e)] = edges.getBit(e) ? 1 : 0;
    return s;
}

int
setCount(const std::vector<char> &s)
{
    return int(std::count(s.begin(), s.end(), 1));
}

// Turns the caller's marks of edges first .. last negative.
void
negateMarks(UT_IntArray *marks, int first, int last)
{
    if (!marks)
        return;
    for (int e = first; e <= last && e < int(marks->count()); e++)
        if (e >= 0)
            (*marks)[unsigned(e)] = -std::abs((*marks)[unsigned(e)]);
}

} // namespace

// -- Bezier curve ---------------------------------------------------------------------------

int
GU_PrimBezierCurve::deleteEdges(const UT_BitArray &edges, UT_IntArray *marks)
{
    GU_Detail *gdp = guDetail();
    const GB_Basis *basis = getBasis();
    int k1 = getOrder() - 1;
    int n = getVertexCount();
    if (!gdp || !basis || k1 < 1 || n < 2)
        return 0;
    int closed = isClosed() ? 1 : 0;
    int nE = closed ? n : n - 1;
    std::vector<char> S = edgeFlags(edges, nE);
    int selected = setCount(S);
    if (selected == nE)
        return -2;
    if (selected == 0)
        return 0;
    // Whole spans only: a span not wholly selected is kept, its marks
    // negated.
    for (int b = 0; b < nE; b += k1) {
        int e1 = std::min(b + k1, nE);
        bool whole = true;
        for (int e = b; e < e1; e++)
            whole = whole && S[size_t(e)];
        if (!whole) {
            for (int e = b; e < e1; e++)
                S[size_t(e)] = 0;
            negateMarks(marks, b, e1 - 1);
        }
    }
    if (setCount(S) == 0)
        return 0;

    if (closed) {
        int L = nE - 1;
        while (L >= 0 && !S[size_t(L)])
            L--;
        int r = 0;
        while (L - 1 - r >= 0 && S[size_t(L - 1 - r)])
            r++;
        // Vertex L + 1 first, so that edge L closes the curve; the bits
        // turn with the vertices.
        int R = L + 1;
        std::vector<char> rs(static_cast<size_t>(nE));
        for (int j = 0; j < nE; j++)
            rs[size_t(j)] = S[size_t((j + R) % nE)];
        S.swap(rs);
        GEO_Face::shift(-R);
        // Opening drops the closing edge and the closing breakpoint; then
        // the selected run before it goes from the end.
        open(0, 0);
        S.pop_back();
        for (int i = 0; i < r && getVertexCount() > 1; i++) {
            deleteVertex(unsigned(getVertexCount() - 1));
            S.pop_back();
        }
        if (setCount(S) == 0)
            return 0;
    }
    // Selected ends go in place; the curve's own vertex deletion keeps its
    // breakpoints in step with the vertex count.
    while (!S.empty() && S.front()) {
        deleteVertex(0u);
        S.erase(S.begin());
    }
    if (setCount(S) == 0)
        return 0;
    while (!S.empty() && S.back()) {
        deleteVertex(unsigned(getVertexCount() - 1));
        S.pop_back();
    }
    nE = int(S.size());
    if (setCount(S) == 0)
        return 0;
    // Every later run of unselected edges becomes a new curve on the same
    // points, over the breakpoints of its spans.
    int F = 0;
    while (F < nE && !S[size_t(F)])
        F++;
    for (int e = F; e < nE;) {
        while (e < nE && S[size_t(e)])
            e++;
        if (e >= nE)
            break;
        int s = e;
        while (e < nE && !S[size_t(e)])
            e++;
        int m = e - s;
        GU_PrimBezierCurve *piece = build(gdp, m + 1, getOrder(), 0, 0);
        if (!piece)
            continue;
        piece->copyAttributes(*this);
        for (int j = 0; j <= m; j++)
            gdp->copyVertex(&piece->getVertex(unsigned(j)), &getVertex(unsigned(s + j)), 1);
        piece->takeBreakpoints(*getBasis(), s / k1, m / k1);
    }
    // This curve keeps the first run.
    while (getVertexCount() > F + 1)
        if (deleteVertex(unsigned(getVertexCount() - 1)) != 0)
            break;
    return 0;
}

void
GU_PrimBezierCurve::takeBreakpoints(const GB_Basis &src, int first, int spans)
{
    GB_Basis *b = getBasis();
    if (!b || spans < 1 || first < 0 || first + spans >= src.getLength())
        return;
    std::vector<float> bp;
    for (int i = 0; i <= spans; i++)
        bp.push_back(src.getKnot(first + i));
    auto *nb = new (std::nothrow) GB_BezierBasis(bp.data(), int(bp.size()), getOrder());
    if (nb && nb->checkValid(getVertexCount(), nb->getLength(), isClosed()))
        setBasis(nb);
    else
        delete nb;
}

// -- NURB curve -----------------------------------------------------------------------------

int
GU_PrimNURBCurve::deleteEdges(const UT_BitArray &edges, UT_IntArray *marks)
{
    GU_Detail *gdp = guDetail();
    int k = getOrder();
    int V = getVertexCount();
    if (!gdp || !nurb() || k < 2 || V < 2)
        return 0;
    int closed = isClosed() ? 1 : 0;
    int E = closed ? V : V - 1;
    std::vector<char> S = edgeFlags(edges, E);
    int selected = setCount(S);
    if (selected == E)
        return -2;
    if (selected == 0)
        return 0;
    // A stretch too short to make a curve refuses the whole operation.
    for (int e = 0; e < E;) {
        if (S[size_t(e)]) {
            e++;
            continue;
        }
        int f = e;
        while (e < E && !S[size_t(e)])
            e++;
        if (e - f < k - 1) {
            negateMarks(marks, 0, E - 1);
            return 0;
        }
    }
    if (closed) {
        int t = E - 1;
        while (t >= 0 && !S[size_t(t)])
            t--;
        int r = 0;
        while (t - 1 - r >= 0 && S[size_t(t - 1 - r)])
            r++;
        std::vector<char> rs(static_cast<size_t>(E));
        for (int j = 0; j < E; j++)
            rs[size_t(j)] = S[size_t((j + t + 1) % E)];
        S.swap(rs);
        shift(-1 - t, 1);
        open(0);
        S.pop_back();
        for (int i = 0; i < r && getVertexCount() > 1; i++) {
            deleteVertex(unsigned(getVertexCount() - 1));
            S.pop_back();
        }
        if (setCount(S) == 0)
            return 0;
    }
    E = int(S.size());
    if (S.front() || S.back()) {
        GB_NURBBasis *b = nurb();
        int interp = b->getEndInterpolation();
        int a, z;
        b->getValidInterval(a, z);
        // Whether each end is clamped (its k - 2 outer knots on the end of
        // the valid interval).
        int clampStart = interp, clampEnd = interp;
        if (!interp) {
            clampStart = clampEnd = 1;
            for (int j = 1; j <= k - 2; j++) {
                if (a - j < 0 || std::fabs(b->getKnot(a - j) - b->getKnot(a)) > 1e-5f)
                    clampStart = 0;
                if (z + j >= b->getLength() ||
                    std::fabs(b->getKnot(z + j) - b->getKnot(z)) > 1e-5f)
                    clampEnd = 0;
            }
        }
        while (!S.empty() && S.front() && int(S.size()) > k - 1) {
            deleteVertex(0u);
            S.erase(S.begin());
            GB_NURBBasis *nb = nurb();
            nb->getValidInterval(a, z);
            if (!interp && clampStart)
                for (int j = 0; j < a; j++)
                    nb->setKnot(j, nb->getKnot(a));
        }
        if (setCount(S) == 0)
            return 0;
        while (!S.empty() && S.back() && int(S.size()) > k - 1) {
            deleteVertex(unsigned(getVertexCount() - 1));
            S.pop_back();
            GB_NURBBasis *nb = nurb();
            nb->getValidInterval(a, z);
            if (!interp && clampEnd)
                for (int j = z + 1; j < nb->getLength(); j++)
                    nb->setKnot(j, nb->getKnot(z));
        }
        if (setCount(S) == 0)
            return 0;
    }
    // Every stretch of unselected edges becomes a curve of its own; the
    // caller deletes this one.
    E = int(S.size());
    const GB_NURBBasis *src = nurb();
    int interp = src->getEndInterpolation();
    int stretch = 0;
    for (int e = 0; e < E;) {
        if (S[size_t(e)]) {
            e++;
            continue;
        }
        int f = e;
        while (e < E && !S[size_t(e)])
            e++;
        int l = e - f;
        int clampStart = interp || stretch > 0;
        int clampEnd = interp || e < E;
        stretch++;
        int nk = l + 1 + k;
        if (f + nk > src->getLength())
            continue;
        auto *c = static_cast<GU_PrimNURBCurve *>(gdp->appendPrimitive(GEOPRIMNURBCURVE));
        if (!c)
            continue;
        if (c->create(l + 1, k, 0, 0, 0) != 0) {
            gdp->deletePrimitive(c, 0);
            continue;
        }
        c->copyAttributes(*this);
        for (int j = 0; j <= l; j++)
            gdp->copyVertex(&c->getVertex(unsigned(j)), &getVertex(unsigned(f + j)), 1);
        GB_NURBBasis *nb = c->nurb();
        for (int j = 0; j < nk; j++)
            nb->setKnot(j, src->getKnot(f + j));
        c->clampKnotEnds(clampStart, clampEnd);
        nb->computeEndInterpolation();
    }
    return -2;
}

void
GU_PrimNURBCurve::clampKnotEnds(int start, int end)
{
    GB_NURBBasis *b = nurb();
    if (!b)
        return;
    int a, z, len = b->getLength();
    b->getValidInterval(a, z);
    if (a < 0 || z >= len || a > z)
        return;
    if (start) {
        float u0 = b->getKnot(a);
        for (int j = 0; j < a; j++)
            b->setKnot(j, u0);
        // Further knots still on u0 move halfway to the next distinct knot,
        // which may lie past the valid interval: a piece whose whole
        // interval sits on u0 gets a domain again. The knots on u0 past
        // the interval move with them, so the knots keep their order.
        int next = a + 1;
        while (next < len && std::fabs(b->getKnot(next) - u0) <= 1e-5f)
            next++;
        if (next < len) {
            float mid = 0.5f * (u0 + b->getKnot(next));
            for (int j = a + 1; j < next; j++)
                b->setKnot(j, mid);
        }
    }
    if (end) {
        float u1 = b->getKnot(z);
        for (int j = z + 1; j < len; j++)
            b->setKnot(j, u1);
        int prev = z - 1;
        while (prev >= 0 && std::fabs(b->getKnot(prev) - u1) <= 1e-5f)
            prev--;
        if (prev >= 0) {
            float mid = 0.5f * (u1 + b->getKnot(prev));
            for (int j = z - 1; j > prev; j--)
                b->setKnot(j, mid);
        }
    }
}
