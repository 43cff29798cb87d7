#include "geo/GD_TrimCurveNetwork.h"
#include "geo/GD_Primitive.h"
#include "geo/GD_TrimLoop.h"
#include "geo/GD_TrimRegion.h"

#include <algorithm>
#include <deque>

struct GD_TrimCurveNetwork::Curve {
    std::vector<int> nodes; // ascending parameter on this curve
    std::unique_ptr<GD_TrimLoop> loop;
    GD_Primitive *prim = nullptr;
    int index = 0;
};

struct GD_TrimCurveNetwork::Node {
    int a = 0, b = 0;
    float ta = 0, tb = 0;
    int parent = -1;
};

GD_TrimCurveNetwork::GD_TrimCurveNetwork(int orientation, float tol)
    : myOrientation(orientation ? 1 : 0), myTol(tol)
{
    myWork.budget = GD_TrimLoop::theBuildWork;
}

GD_TrimCurveNetwork::~GD_TrimCurveNetwork() {}

float
GD_TrimCurveNetwork::paramOn(int node, int curve) const
{
    const Node &n = myNodes[size_t(node)];
    return n.a == curve ? n.ta : n.tb;
}

void
GD_TrimCurveNetwork::insertNode(int curve, int node)
{
    std::vector<int> &list = myCurves[size_t(curve)]->nodes;
    float t = paramOn(node, curve);
    auto it = std::lower_bound(list.begin(), list.end(), t,
                               [&](int n, float v) { return paramOn(n, curve) < v; });
    list.insert(it, node);
}

int
GD_TrimCurveNetwork::newNode(int a, int b, float ta, float tb)
{
    Node n;
    n.a = a;
    n.b = b;
    n.ta = ta;
    n.tb = tb;
    myNodes.push_back(n);
    return int(myNodes.size()) - 1;
}

int
GD_TrimCurveNetwork::addCurve(GD_Primitive *prim, GD_TrimLoop *loop)
{
    auto c = std::make_unique<Curve>();
    c->loop.reset(loop);
    c->prim = prim;
    c->index = int(myCurves.size());
    myCurves.push_back(std::move(c));
    if (myState >= 0 || !loop)
        return 0;
    const int idx = int(myCurves.size()) - 1;
    if (loop->isClosed()) {
        float s, e;
        loop->getParameterRange(s, e);
        int n = newNode(idx, idx, s, e);
        myNodes[size_t(n)].parent = n;
        myCurves[size_t(idx)]->nodes.push_back(n);
        myState = n;
        return 1;
    }
    int added = 0;
    GD_TrimHitArray hits;
    const long long points = loop->pointCount();
    for (int j = 0; j < idx && !myWork.over(); j++) {
        const GD_TrimLoop *other = myCurves[size_t(j)]->loop.get();
        if (!other)
            continue;
        // Each earlier curve is charged the comparisons of their pieces
        // before they are made: straight pieces are charged nothing by the
        // search itself.
        myWork.spent += GD_TrimLoop::pairWork(*loop, points, *other, myTol);
        if (myWork.over() || loop->intersectLoops(*other, hits, myTol, &myWork) == 0)
            continue;
        if (hits.size() == 1) {
            int n = newNode(idx, j, hits[0].t, hits[0].s);
            insertNode(idx, n);
            insertNode(j, n);
            added++;
            continue;
        }
        // Two or more crossings: the two curves bound a lens. Crossings of
        // this pair beyond the first two are not used: the lens of the
        // first two is the area.
        myCurves[size_t(idx)]->nodes.clear();
        myCurves[size_t(j)]->nodes.clear();
        int n0 = newNode(idx, j, hits[0].t, hits[0].s);
        int n1 = newNode(idx, j, hits[1].t, hits[1].s);
        insertNode(idx, n0);
        insertNode(j, n0);
        insertNode(idx, n1);
        insertNode(j, n1);
        myNodes[size_t(n0)].parent = n1;
        myNodes[size_t(n1)].parent = n0;
        myState = n0;
        return 1;
    }
    if (added)
        searchCycle(int(myNodes.size()) - 1);
    return myState >= 0 ? 1 : 0;
}

void
GD_TrimCurveNetwork::neighbours(int node, std::vector<int> &out) const
{
    out.clear();
    const Node &n = myNodes[size_t(node)];
    for (int curve : {n.a, n.b}) {
        if (curve < 0)
            continue;
        const std::vector<int> &list = myCurves[size_t(curve)]->nodes;
        auto it = std::find(list.begin(), list.end(), node);
        if (it == list.end())
            continue;
        if (it != list.begin())
            out.push_back(*(it - 1));
        if (it + 1 != list.end())
            out.push_back(*(it + 1));
        if (n.a == n.b)
            break;
    }
}

int
GD_TrimCurveNetwork::searchCycle(int start)
{
    std::vector<char> visited(myNodes.size(), 0);
    std::deque<int> queue;
    visited[size_t(start)] = 1;
    myNodes[size_t(start)].parent = -1;
    queue.push_back(start);
    std::vector<int> nb;
    while (!queue.empty()) {
        int v = queue.front();
        queue.pop_front();
        neighbours(v, nb);
        if (nb.empty())
            return 0;
        for (int w : nb) {
            if (w == myNodes[size_t(v)].parent)
                continue;
            if (!visited[size_t(w)]) {
                visited[size_t(w)] = 1;
                myNodes[size_t(w)].parent = v;
                queue.push_back(w);
                continue;
            }
            // Closing: the parent chain of w, and the first of v's
            // ancestors on it.
            std::vector<int> chain;
            for (int c = w; c >= 0 && chain.size() <= myNodes.size(); c = myNodes[size_t(c)].parent)
                chain.push_back(c);
            int m = -1;
            for (int c = v; c >= 0 && m < 0; c = myNodes[size_t(c)].parent) {
                if (std::find(chain.begin(), chain.end(), c) != chain.end())
                    m = c;
                if (c == start)
                    break;
            }
            if (m < 0)
                m = start;
            auto mi = std::find(chain.begin(), chain.end(), m);
            // Reverse the links from M down to w.
            for (auto it = mi; it != chain.begin(); --it)
                myNodes[size_t(*it)].parent = *(it - 1);
            myNodes[size_t(w)].parent = v;
            myState = v;
            return 1;
        }
    }
    return 0;
}

int
GD_TrimCurveNetwork::sharedCurve(int n, int m) const
{
    const Node &a = myNodes[size_t(n)], &b = myNodes[size_t(m)];
    if (a.a == b.a || a.a == b.b)
        return a.a;
    if (a.b == b.a || a.b == b.b)
        return a.b;
    return -1;
}

void
GD_TrimCurveNetwork::cyclePortions(std::vector<Portion> &out) const
{
    out.clear();
    if (myState < 0)
        return;
    const int s = myState, p = myNodes[size_t(s)].parent;
    if (p == s || p < 0)
        return;
    const Node &S = myNodes[size_t(s)], &P = myNodes[size_t(p)];
    if ((S.a == P.a && S.b == P.b) || (S.a == P.b && S.b == P.a)) {
        // A lens: out along curve a, back along curve b.
        out.push_back({S.a, S.ta, paramOn(p, S.a)});
        out.push_back({S.b, paramOn(p, S.b), S.tb});
        return;
    }
    int n = s;
    for (size_t guard = 0; guard <= myNodes.size(); guard++) {
        int m = myNodes[size_t(n)].parent;
        if (m < 0)
            break;
        int c = sharedCurve(n, m);
        if (c >= 0)
            out.push_back({c, paramOn(n, c), paramOn(m, c)});
        n = m;
        if (n == s)
            break;
    }
}

GD_TrimLoop *
GD_TrimCurveNetwork::portionLoop(const std::vector<Portion> &portions) const
{
    GD_TrimLoop *result = nullptr;
    for (const Portion &p : portions) {
        const GD_TrimLoop *l = myCurves[size_t(p.curve)]->loop.get();
        if (!l)
            continue;
        GD_TrimLoop *part = l->extract(std::min(p.t0, p.t1), std::max(p.t0, p.t1));
        if (p.t0 > p.t1)
            part->reverse();
        if (!result)
            result = part;
        else
            result->append(part, 1, 1, 0);
    }
    if (result)
        result->close(1);
    return result;
}

GD_TrimLoop *
GD_TrimCurveNetwork::getResultLoop() const
{
    if (myState < 0)
        return nullptr;
    const int s = myState;
    if (myNodes[size_t(s)].parent == s) {
        const GD_TrimLoop *l = myCurves[size_t(myNodes[size_t(s)].a)]->loop.get();
        return l ? l->copyTree() : nullptr;
    }
    std::vector<Portion> portions;
    cyclePortions(portions);
    return portionLoop(portions);
}

int
GD_TrimCurveNetwork::fillRegion(const std::vector<Portion> &portions, GD_TrimRegion *region,
                                int clockwise) const
{
    if (region->isNatural()) {
        for (const Portion &p : portions)
            region->appendCurve(myCurves[size_t(p.curve)]->prim, std::min(p.t0, p.t1),
                                std::max(p.t0, p.t1));
        return 0;
    }
    // The references follow the cycle in its direction of travel, so that
    // they join end to start; the region is reversed when the cycle turns
    // against the network's orientation. Ordering each curve's stretch by its
    // own parameters instead breaks the chain wherever the cycle runs a curve
    // backwards, and such a region (the triangle of three lines) encloses
    // nothing. The cycle's turn is that of the loop its stretches make (as
    // the result loop is made): every piece of every stretch counts, not
    // only a few points along it, which miss the shape of a curve whose
    // vertices crowd into part of it.
    for (const Portion &p : portions)
        region->appendCurve(myCurves[size_t(p.curve)]->prim, p.t0, p.t1);
    if (clockwise < 0) {
        std::unique_ptr<GD_TrimLoop> loop(portionLoop(portions));
        clockwise = loop && loop->isClockwise() ? 1 : 0;
    }
    if (clockwise != myOrientation)
        region->reverse();
    return 0;
}

int
GD_TrimCurveNetwork::buildRegion(const float box[4], GD_TrimRegion *region)
{
    if (!region)
        return 1;
    if (myState >= 0) {
        const int s = myState;
        if (myNodes[size_t(s)].parent == s) {
            // A curve closed on itself: the whole curve between its node's
            // parameters, turned when the curve's own direction differs
            // from the network's orientation.
            const Node &n = myNodes[size_t(s)];
            const GD_TrimLoop *loop = myCurves[size_t(n.a)]->loop.get();
            const std::vector<Portion> whole = {{n.a, n.ta, n.tb}};
            return fillRegion(whole, region, loop && loop->isClockwise() ? 1 : 0);
        }
        std::vector<Portion> portions;
        cyclePortions(portions);
        return fillRegion(portions, region);
    }
    // No cycle: the curves' meetings with the domain boundary.
    struct BoundaryHit {
        int curve;
        float t;
    };
    std::vector<BoundaryHit> found;
    for (size_t i = 0; i < myCurves.size(); i++) {
        const GD_TrimLoop *l = myCurves[i]->loop.get();
        if (!l)
            continue;
        GD_TrimHitArray hits;
        l->boundaryHits(box, hits, 1e-4f);
        GD_TrimHit h;
        if (l->startHit(box, h, 1e-4f))
            hits.insert(hits.begin(), h);
        if (l->endHit(box, h, 1e-4f))
            hits.push_back(h);
        for (const GD_TrimHit &x : hits) {
            found.push_back({int(i), x.t});
            if (found.size() > 2)
                return 2;
        }
    }
    if (found.empty())
        return 1;
    if (found.size() == 1)
        return 2;
    if (found[0].curve == found[1].curve) {
        Curve &c = *myCurves[size_t(found[0].curve)];
        float lo = std::min(found[0].t, found[1].t), hi = std::max(found[0].t, found[1].t);
        GD_TrimLoop *part = c.loop->extract(lo, hi);
        part->close(1);
        c.loop.reset(part);
        region->appendCurve(c.prim, lo, hi);
        return 0;
    }
    // Two curves that meet the boundary once each: closed through their
    // crossing when they share one.
    const int c0 = found[0].curve, c1 = found[1].curve;
    for (int n : myCurves[size_t(c0)]->nodes) {
        const Node &nd = myNodes[size_t(n)];
        if (!((nd.a == c0 && nd.b == c1) || (nd.a == c1 && nd.b == c0)))
            continue;
        std::vector<Portion> portions;
        portions.push_back({c0, found[0].t, paramOn(n, c0)});
        portions.push_back({c1, paramOn(n, c1), found[1].t});
        return fillRegion(portions, region);
    }
    // Otherwise the boundary joins the two curves like a crossing: a cycle
    // through it runs along other curves from one to the other.
    const int boundary = newNode(c0, c1, found[0].t, found[1].t);
    insertNode(c0, boundary);
    insertNode(c1, boundary);
    if (!searchCycle(boundary))
        return 1;
    std::vector<Portion> portions;
    cyclePortions(portions);
    return portions.empty() ? 1 : fillRegion(portions, region);
}
