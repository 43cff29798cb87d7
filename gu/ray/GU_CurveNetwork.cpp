#include "gu/ray/GU_CurveNetwork.h"

#include "gu/GU_Poll.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <unordered_map>
#include <utility>

namespace {

// Distance |du| + |dv| on surface which.
float
surfDist(const UT_Vector4 &a, const UT_Vector4 &b, int which)
{
    int k = which ? 2 : 0;
    return std::fabs(a[k] - b[k]) + std::fabs(a[k + 1] - b[k + 1]);
}

// Junction passes are bounded: moving ends between nodes within tolerance
// of each other could otherwise go back and forth for ever.
constexpr int theMaxJunctionPasses = 64;

// Polls the interrupt once a share of work has been done since the last
// poll, so that cheap steps do not poll at every turn; once it says stop it
// keeps saying so.
class WorkPoll {
public:
    explicit WorkPoll(UT_Interrupt *interrupt) : myPoll(interrupt) {}

    // Counts work units done; true when the pass should stop.
    bool stop(std::size_t work = 1)
    {
        if (myStopped || !myPoll.get())
            return myStopped;
        myWork += work;
        if (myWork >= theShare) {
            myWork = 0;
            myStopped = myPoll.opInterrupt() != 0;
        }
        return myStopped;
    }
    bool stopped() const { return myStopped; }

private:
    static constexpr std::size_t theShare = 4096;
    GU_Poll myPoll;
    // The first unit polls at once.
    std::size_t myWork = theShare;
    bool myStopped = false;
};

// The nodes of a network in cells of the tolerance's size on one surface,
// answering findNearestNode for that surface and tolerance while the
// junction pass moves ends: a node nearer than the tolerance lies in the
// cells that the query's tolerance box overlaps. Ties go to the node met
// first in the list, as in the list search. When a position is not finite
// (a distance may then be NaN, which the list search treats in its own
// way) or too far out for the cells, the list is searched instead.
class NearNodes {
public:
    NearNodes(const std::list<std::unique_ptr<GU_IsectNode>> &nodes, int which, float tol)
        : myK(which ? 2 : 0), myTol(tol), myCell(std::max(double(tol), 1e-30) * 1.0001)
    {
        // Nothing is nearer than a tolerance that is not above 0.
        myNone = !(tol > 0);
        myUsable = !myNone && std::isfinite(tol);
        std::size_t rank = 0;
        for (const auto &np : nodes) {
            if (!myUsable)
                break;
            Key key;
            if (!cellOf(np->myPos, 0, &key)) {
                myUsable = false;
                break;
            }
            myCells[key].push_back({np.get(), rank++});
            myKeys[np.get()] = key;
        }
        if (!myUsable) {
            myCells.clear();
            myKeys.clear();
        }
    }

    // As findNearestNode (p, which, tol, exclude) into *out; false when the
    // list must be searched.
    bool find(const UT_Vector4 &p, const GU_IsectNode *exclude, GU_IsectNode **out) const
    {
        *out = nullptr;
        if (myNone)
            return true;
        Key lo, hi;
        if (!myUsable || !cellOf(p, -1.0001 * double(myTol), &lo) ||
            !cellOf(p, 1.0001 * double(myTol), &hi))
            return false;
        GU_IsectNode *best = nullptr;
        float bestDist = 0;
        std::size_t bestRank = 0;
        for (int64_t cu = lo.first; cu <= hi.first; cu++)
            for (int64_t cv = lo.second; cv <= hi.second; cv++) {
                auto found = myCells.find({cu, cv});
                if (found == myCells.end())
                    continue;
                for (const Entry &e : found->second) {
                    if (e.node == exclude || e.node->myEdges == 0)
                        continue;
                    const float d = surfDist(p, e.node->myPos, myK / 2);
                    if (!best || d < bestDist || (d == bestDist && e.rank < bestRank)) {
                        best = e.node;
                        bestDist = d;
                        bestRank = e.rank;
                    }
                }
            }
        if (best && bestDist < myTol)
            *out = best;
        return true;
    }

    // False when every query searches the list.
    bool usable() const { return myUsable || myNone; }

    // Forgets a node before it is deleted.
    void erase(const GU_IsectNode *n)
    {
        auto it = myKeys.find(n);
        if (it == myKeys.end())
            return;
        std::vector<Entry> &v = myCells[it->second];
        for (std::size_t i = 0; i < v.size(); i++)
            if (v[i].node == n) {
                v.erase(v.begin() + std::ptrdiff_t(i));
                break;
            }
        myKeys.erase(it);
    }

private:
    using Key = std::pair<int64_t, int64_t>;
    struct KeyHash {
        std::size_t operator()(const Key &k) const
        {
            return std::hash<int64_t>()(k.first) * 1000003u ^ std::hash<int64_t>()(k.second);
        }
    };
    struct Entry {
        GU_IsectNode *node;
        std::size_t rank;
    };
    // Cell indices beyond this are not kept apart by the division.
    static constexpr double theFar = 68719476736.0; // 2^36

    // The cell of (u, v) + offset on the surface; false when a value is not
    // finite or too far out.
    bool cellOf(const UT_Vector4 &p, double offset, Key *key) const
    {
        const float u = p[myK], v = p[myK + 1];
        if (!std::isfinite(u) || !std::isfinite(v))
            return false;
        const double a = std::floor((double(u) + offset) / myCell);
        const double b = std::floor((double(v) + offset) / myCell);
        if (std::fabs(a) > theFar || std::fabs(b) > theFar)
            return false;
        *key = {int64_t(a), int64_t(b)};
        return true;
    }

    int myK;
    float myTol;
    double myCell;
    bool myNone = false;
    bool myUsable = true;
    std::unordered_map<Key, std::vector<Entry>, KeyHash> myCells;
    std::unordered_map<const GU_IsectNode *, Key> myKeys;
};

} // namespace

// ---------------------------------------------------------------- node index

// Nodes in cells of the tolerance's size: a node within the tolerance of p
// lies in one of the cells that p's tolerance box overlaps, along every
// component whose tolerance is smaller than the spread of the positions
// searched (the other components do not split the cells). Among the nodes
// that pass the same test as the list search, the newest is the one the
// list, newest first, meets first. Positions so large that cells would
// lose their meaning are searched in the list.
class GU_CurveNetwork::NodeIndex {
public:
    using Key = std::array<int64_t, 4>;

    // spread: for each component, the largest difference between the
    // finite values of the positions that will be searched for or filed.
    NodeIndex(const UT_Vector4 &tolerance, const float spread[4],
              const std::list<std::unique_ptr<GU_IsectNode>> &nodes)
        : myTol(tolerance)
    {
        for (int k = 0; k < 4; k++) {
            const float t = tolerance[k];
            // No node is ever within a NaN or negative tolerance.
            if (!(t >= 0))
                myNone = true;
            myFinite[k] = std::isfinite(t);
            myActive[k] = myFinite[k] && t < spread[k];
            // A little wider than the tolerance, so that a tolerance box
            // never spans more than three cells.
            myCell[k] = std::max(double(t), 1e-6) * 1.0001;
        }
        // The list holds the newest first: the oldest gets the lowest age.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
            add(it->get());
    }

    bool serves(const UT_Vector4 &tolerance) const
    {
        for (int k = 0; k < 4; k++) {
            const float a = tolerance[k], b = myTol[k];
            if (std::memcmp(&a, &b, sizeof(float)) != 0)
                return false;
        }
        return true;
    }

    void add(GU_IsectNode *n)
    {
        Place &pl = myPlaces[n];
        pl.age = myAge++;
        file(n, pl);
    }

    void moved(GU_IsectNode *n)
    {
        auto it = myPlaces.find(n);
        if (it == myPlaces.end())
            return;
        unfile(n, it->second);
        file(n, it->second);
    }

    // The node findNode answers, or null; sets *searched to false when the
    // list must be searched instead.
    GU_IsectNode *find(const UT_Vector4 &p, bool *searched) const
    {
        *searched = true;
        if (myNone)
            return nullptr;
        Key lo{}, hi{};
        for (int k = 0; k < 4; k++) {
            // Nothing is within a finite tolerance of a value that is not
            // finite, nor within any tolerance of a NaN.
            if (std::isnan(p[k]) || (myFinite[k] && !std::isfinite(p[k])))
                return nullptr;
            if (!myActive[k])
                continue;
            const double a = std::floor((double(p[k]) - myTol[k]) / myCell[k]);
            const double b = std::floor((double(p[k]) + myTol[k]) / myCell[k]);
            if (std::fabs(a) > theFar - 4 || std::fabs(b) > theFar - 4) {
                *searched = false;
                return nullptr;
            }
            lo[k] = int64_t(a);
            hi[k] = int64_t(b);
        }
        GU_IsectNode *best = nullptr;
        uint64_t bestAge = 0;
        Key key = lo;
        for (;;) {
            auto found = myCells.find(key);
            if (found != myCells.end())
                for (const Entry &e : found->second)
                    if ((!best || e.age > bestAge) && within(p, e.node->myPos)) {
                        best = e.node;
                        bestAge = e.age;
                    }
            int k = 0;
            while (k < 4 && key[k] == hi[k]) {
                key[k] = lo[k];
                k++;
            }
            if (k == 4)
                break;
            key[k]++;
        }
        return best;
    }

private:
    struct Entry {
        GU_IsectNode *node;
        uint64_t age;
    };
    struct Place {
        uint64_t age = 0;
        Key key{};
        bool filed = false;
    };
    struct KeyHash {
        size_t operator()(const Key &k) const
        {
            uint64_t h = 1469598103934665603ull;
            for (int64_t v : k)
                h = (h ^ uint64_t(v)) * 1099511628211ull;
            return size_t(h);
        }
    };
    // Cell indices beyond this are not kept apart by the division.
    static constexpr double theFar = 68719476736.0; // 2^36

    // The test of the list search, in its order.
    bool within(const UT_Vector4 &p, const UT_Vector4 &q) const
    {
        return std::fabs(p[2] - q[2]) <= myTol[2] && std::fabs(p[3] - q[3]) <= myTol[3] &&
               std::fabs(p[0] - q[0]) <= myTol[0] && std::fabs(p[1] - q[1]) <= myTol[1];
    }

    // Files n in its cell. A node with a position that no query can come
    // within the tolerance of, or one too far out for the cells, stays out:
    // queries that could reach the latter search the list.
    void file(GU_IsectNode *n, Place &pl)
    {
        pl.filed = false;
        for (int k = 0; k < 4; k++) {
            const float q = n->myPos[k];
            if (std::isnan(q) || (myFinite[k] && !std::isfinite(q)))
                return;
            if (!myActive[k]) {
                pl.key[k] = 0;
                continue;
            }
            const double c = std::floor(double(q) / myCell[k]);
            if (std::fabs(c) > theFar)
                return;
            pl.key[k] = int64_t(c);
        }
        myCells[pl.key].push_back({n, pl.age});
        pl.filed = true;
    }

    void unfile(GU_IsectNode *n, Place &pl)
    {
        if (!pl.filed)
            return;
        auto it = myCells.find(pl.key);
        if (it == myCells.end())
            return;
        std::vector<Entry> &v = it->second;
        for (size_t i = 0; i < v.size(); i++)
            if (v[i].node == n) {
                v[i] = v.back();
                v.pop_back();
                break;
            }
        if (v.empty())
            myCells.erase(it);
        pl.filed = false;
    }

    UT_Vector4 myTol;
    bool myFinite[4] = {true, true, true, true};
    bool myActive[4] = {true, true, true, true};
    double myCell[4] = {1, 1, 1, 1};
    bool myNone = false;
    uint64_t myAge = 0;
    std::unordered_map<Key, std::vector<Entry>, KeyHash> myCells;
    std::unordered_map<const GU_IsectNode *, Place> myPlaces;
};

// ---------------------------------------------------------------- slots

class GU_CurveNetwork::SlotIndex {
public:
    explicit SlotIndex(const std::vector<std::unique_ptr<GU_IsectCurve>> &curves)
    {
        mySlots.reserve(curves.size());
        for (std::size_t i = 0; i < curves.size(); i++)
            if (curves[i])
                mySlots[curves[i].get()] = i;
    }

    // Frees c's slot in curves when the index knows it; false otherwise.
    bool destroy(std::vector<std::unique_ptr<GU_IsectCurve>> &curves, const GU_IsectCurve *c)
    {
        auto it = mySlots.find(c);
        if (it == mySlots.end())
            return false;
        const std::size_t i = it->second;
        mySlots.erase(it);
        if (i >= curves.size() || curves[i].get() != c)
            return false;
        curves[i].reset();
        return true;
    }

private:
    std::unordered_map<const GU_IsectCurve *, std::size_t> mySlots;
};

// ---------------------------------------------------------------- ropes

// A rope is a curve's points as a sequence of runs, each read forward or
// backward, the whole read backward when flipped. Joining two ropes moves
// the runs of the one with fewer into the other, so a chain of k curves
// joined in any order moves O(k log k) runs, and its points are copied once,
// when the ropes are written out.
class GU_CurveNetwork::PointRopes {
public:
    PointRopes() = default;
    PointRopes(const PointRopes &) = delete;
    PointRopes &operator=(const PointRopes &) = delete;
    ~PointRopes() { finish(); }

    bool empty(GU_IsectCurve &c) const
    {
        auto it = myRopes.find(&c);
        return it == myRopes.end() ? c.myPoints.empty() : it->second.size == 0;
    }

    // c1's points become c1's followed by c2's (atEnd) or c2's followed by
    // c1's, c2's read tail first when reverse is set; c2 is left without
    // points.
    void join(GU_IsectCurve &c1, GU_IsectCurve &c2, bool atEnd, bool reverse)
    {
        Rope b = take(c2);
        Rope &a = ropeOf(c1);
        if (reverse)
            b.flip = !b.flip;
        if (a.runs.size() < b.runs.size()) {
            std::swap(a, b);
            atEnd = !atEnd;
        }
        const std::size_t n = b.runs.size();
        if (atEnd)
            for (std::size_t i = 0; i < n; i++)
                pushBack(a, b.run(i), b.backward(i));
        else
            for (std::size_t i = n; i-- > 0;)
                pushFront(a, b.run(i), b.backward(i));
        a.size += b.size;
    }

    // Writes every rope into its curve's points.
    void finish()
    {
        for (auto &entry : myRopes) {
            Rope &r = entry.second;
            std::vector<UT_Vector4> &out = entry.first->myPoints;
            out.clear();
            out.reserve(r.size);
            for (std::size_t i = 0; i < r.runs.size(); i++) {
                const std::vector<UT_Vector4> &pts = r.run(i);
                if (r.backward(i))
                    out.insert(out.end(), pts.rbegin(), pts.rend());
                else
                    out.insert(out.end(), pts.begin(), pts.end());
            }
        }
        myRopes.clear();
    }

private:
    struct Run {
        std::vector<UT_Vector4> pts;
        bool backward;
    };
    struct Rope {
        std::deque<Run> runs;
        bool flip = false;
        std::size_t size = 0;

        // The i-th run in reading order and whether it reads backward.
        std::vector<UT_Vector4> &run(std::size_t i)
        {
            return runs[flip ? runs.size() - 1 - i : i].pts;
        }
        bool backward(std::size_t i) const
        {
            return runs[flip ? runs.size() - 1 - i : i].backward != flip;
        }
    };

    static void pushBack(Rope &r, std::vector<UT_Vector4> &pts, bool backward)
    {
        if (r.flip)
            r.runs.push_front({std::move(pts), !backward});
        else
            r.runs.push_back({std::move(pts), backward});
    }
    static void pushFront(Rope &r, std::vector<UT_Vector4> &pts, bool backward)
    {
        if (r.flip)
            r.runs.push_back({std::move(pts), !backward});
        else
            r.runs.push_front({std::move(pts), backward});
    }

    Rope &ropeOf(GU_IsectCurve &c)
    {
        auto it = myRopes.find(&c);
        if (it != myRopes.end())
            return it->second;
        Rope &r = myRopes[&c];
        r.size = c.myPoints.size();
        if (r.size)
            r.runs.push_back({std::move(c.myPoints), false});
        c.myPoints.clear();
        return r;
    }

    Rope take(GU_IsectCurve &c)
    {
        Rope r;
        auto it = myRopes.find(&c);
        if (it != myRopes.end()) {
            r = std::move(it->second);
            myRopes.erase(it);
        } else {
            r.size = c.myPoints.size();
            if (r.size)
                r.runs.push_back({std::move(c.myPoints), false});
        }
        c.myPoints.clear();
        return r;
    }

    std::unordered_map<GU_IsectCurve *, Rope> myRopes;
};

// ---------------------------------------------------------------- curve

void
GU_IsectCurve::clear()
{
    myPoints.clear();
    myStartNode = myEndNode = nullptr;
    myCount = 0;
}

void
GU_IsectCurve::append(const UT_Vector4 &p)
{
    myPoints.push_back(p);
    myCount++;
}

const UT_Vector4 *
GU_IsectCurve::getPointRecord(int i) const
{
    if (myPoints.empty())
        return nullptr;
    if (i < 0)
        i = 0;
    if (static_cast<std::size_t>(i) >= myPoints.size())
        return &myPoints.back();
    return &myPoints[static_cast<std::size_t>(i)];
}

int
GU_IsectCurve::getEnd(int end, UT_Vector4 &out) const
{
    if (myPoints.empty())
        return 0;
    out = end ? myPoints.back() : myPoints.front();
    return 1;
}

int
GU_IsectCurve::setEnd(int end, const UT_Vector4 &p)
{
    if (myPoints.empty())
        return 0;
    (end ? myPoints.back() : myPoints.front()) = p;
    return 1;
}

void
GU_IsectCurve::appendCurve(GU_IsectCurve &o)
{
    if (o.myPoints.empty())
        return;
    myPoints.insert(myPoints.end(), o.myPoints.begin(), o.myPoints.end());
    o.myPoints.clear();
    myCount += o.myCount;
    myEndNode = o.myEndNode;
    if (myEndNode)
        myEndNode->replaceClaim(&o, this, GU_ISECT_TAIL, GU_ISECT_TAIL);
}

void
GU_IsectCurve::appendReversed(GU_IsectCurve &o)
{
    if (o.myPoints.empty())
        return;
    myPoints.insert(myPoints.end(), o.myPoints.rbegin(), o.myPoints.rend());
    o.myPoints.clear();
    myCount += o.myCount;
    myEndNode = o.myStartNode;
    if (myEndNode)
        myEndNode->replaceClaim(&o, this, GU_ISECT_TAIL, GU_ISECT_HEAD);
}

void
GU_IsectCurve::prependCurve(GU_IsectCurve &o)
{
    if (o.myPoints.empty())
        return;
    myPoints.insert(myPoints.begin(), o.myPoints.begin(), o.myPoints.end());
    o.myPoints.clear();
    myCount += o.myCount;
    myStartNode = o.myStartNode;
    if (myStartNode)
        myStartNode->replaceClaim(&o, this, GU_ISECT_HEAD, GU_ISECT_HEAD);
}

void
GU_IsectCurve::prependReversed(GU_IsectCurve &o)
{
    if (o.myPoints.empty())
        return;
    myPoints.insert(myPoints.begin(), o.myPoints.rbegin(), o.myPoints.rend());
    o.myPoints.clear();
    myCount += o.myCount;
    myStartNode = o.myEndNode;
    if (myStartNode)
        myStartNode->replaceClaim(&o, this, GU_ISECT_HEAD, GU_ISECT_TAIL);
}

void
GU_IsectCurve::appendCopy(const GU_IsectCurve &o)
{
    if (myPoints.empty()) {
        mySignA = o.mySignA;
        mySignB = o.mySignB;
    }
    myPoints.insert(myPoints.end(), o.myPoints.begin(), o.myPoints.end());
    myCount += o.myCount;
}

void
GU_IsectCurve::transform(const UT_Vector4 &offset, const UT_Vector4 &scale)
{
    for (UT_Vector4 &p : myPoints)
        for (int k = 0; k < 4; k++)
            p[k] = p[k] * scale[k] + offset[k];
}

void
GU_IsectCurve::addLength(float *lengthA, float *lengthB) const
{
    float la = 0, lb = 0;
    for (std::size_t i = 1; i < myPoints.size(); i++) {
        const UT_Vector4 &p = myPoints[i - 1], &q = myPoints[i];
        la += std::sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]));
        lb += std::sqrt((q[2] - p[2]) * (q[2] - p[2]) + (q[3] - p[3]) * (q[3] - p[3]));
    }
    if (lengthA)
        *lengthA += la;
    if (lengthB)
        *lengthB += lb;
}

float
GU_IsectCurve::getLength(int which) const
{
    float la = 0, lb = 0;
    addLength(&la, &lb);
    return which ? lb : la;
}

void
GU_IsectCurve::addSignedArea(float *areaA, float *areaB, int reverse) const
{
    double sa = 0, sb = 0;
    for (std::size_t i = 1; i < myPoints.size(); i++) {
        const UT_Vector4 &p = myPoints[i - 1], &q = myPoints[i];
        sa += double(q[1] + p[1]) * double(q[0] - p[0]);
        sb += double(q[3] + p[3]) * double(q[2] - p[2]);
    }
    if (reverse) {
        sa = -sa;
        sb = -sb;
    }
    if (areaA)
        *areaA = float(*areaA + sa);
    if (areaB)
        *areaB = float(*areaB + sb);
}

void
GU_IsectCurve::attachNodes(GU_CurveNetwork &net, const UT_Vector4 &tolerance)
{
    if (myPoints.empty())
        return;
    for (int end = 0; end < 2; end++) {
        const UT_Vector4 &p = end ? myPoints.back() : myPoints.front();
        GU_IsectNode *n = net.findNode(p, tolerance);
        if (!n)
            n = net.addNode(p);
        if (!n)
            return; // node budget spent: the end stays loose
        float count = float(n->myEdges);
        float inv = 1.0f / (count + 1.0f);
        UT_Vector4 mean;
        for (int k = 0; k < 4; k++)
            mean[k] = (n->myPos[k] * count + p[k]) * inv;
        net.placeNode(n, mean);
        n->addClaim(this, end);
        setNode(end, n);
    }
}

bool
GU_IsectCurve::walksForward(int which, int direction) const
{
    int sign = which ? mySignB : mySignA;
    return sign * direction > 0;
}

bool
GU_IsectCurve::isClosedOn(int which, float tol) const
{
    return surfDist(myPoints.front(), myPoints.back(), which) <= 2 * tol;
}

// ---------------------------------------------------------------- node

int
GU_IsectNode::addClaim(GU_IsectCurve *c, int end)
{
    myClaims.push_back({c, end});
    return ++myEdges;
}

void
GU_IsectNode::removeClaim(int index, GU_IsectCurve *c)
{
    if (index < 0) {
        index = int(myClaims.size());
        for (std::size_t i = 0; i < myClaims.size(); i++)
            if (myClaims[i].curve == c) {
                index = int(i);
                break;
            }
    }
    if (index < int(myClaims.size()) && myClaims[std::size_t(index)].curve) {
        myClaims[std::size_t(index)].curve = nullptr;
        myEdges--;
    }
}

int
GU_IsectNode::replaceClaim(GU_IsectCurve *old, GU_IsectCurve *replacement, int newEnd, int oldEnd)
{
    for (std::size_t i = 0; i < myClaims.size(); i++)
        if (myClaims[i].curve == old && myClaims[i].end == oldEnd) {
            myClaims[i] = {replacement, newEnd};
            return int(i);
        }
    return int(myClaims.size());
}

// ---------------------------------------------------------------- network

GU_CurveNetwork::GU_CurveNetwork() = default;

GU_CurveNetwork::~GU_CurveNetwork() { clear(); }

void
GU_CurveNetwork::placeNode(GU_IsectNode *n, const UT_Vector4 &pos)
{
    n->myPos = pos;
    if (myIndex)
        myIndex->moved(n);
}

void
GU_CurveNetwork::clear()
{
    clearNodes();
    curves.clear();
}

void
GU_CurveNetwork::clearNodes()
{
    myNodes.clear();
    for (auto &c : curves)
        if (c) {
            c->setNode(0, nullptr);
            c->setNode(1, nullptr);
        }
}

int
GU_CurveNetwork::addCurve(std::unique_ptr<GU_IsectCurve> c)
{
    if (!c || curves.size() >= theMaxCurves)
        return 0;
    curves.push_back(std::move(c));
    return 1;
}

int
GU_CurveNetwork::addCopy(const GU_IsectCurve *c)
{
    if (!c)
        return 0;
    auto copy = std::make_unique<GU_IsectCurve>();
    copy->appendCopy(*c);
    return addCurve(std::move(copy));
}

int
GU_CurveNetwork::adoptCurve(GU_IsectCurve &c)
{
    auto mine = std::make_unique<GU_IsectCurve>();
    mine->appendCurve(c);
    return addCurve(std::move(mine));
}

unsigned
GU_CurveNetwork::takeCurves(std::vector<std::unique_ptr<GU_IsectCurve>> &from)
{
    unsigned had = unsigned(from.size());
    for (auto &c : from)
        if (c)
            addCurve(std::move(c));
    from.clear();
    return had;
}

void
GU_CurveNetwork::copyCurves(const GU_CurveNetwork &o)
{
    for (const auto &c : o.curves)
        if (c)
            addCopy(c.get());
}

GU_IsectNode *
GU_CurveNetwork::addNode(const UT_Vector4 &p)
{
    if (myNodes.size() >= theMaxNodes)
        return nullptr;
    myNodes.push_front(std::make_unique<GU_IsectNode>(p));
    if (myIndex)
        myIndex->add(myNodes.front().get());
    return myNodes.front().get();
}

GU_IsectNode *
GU_CurveNetwork::findNode(const UT_Vector4 &p, const UT_Vector4 &tol) const
{
    if (myIndex && myIndex->serves(tol)) {
        bool searched = false;
        GU_IsectNode *n = myIndex->find(p, &searched);
        if (searched)
            return n;
    }
    for (const auto &n : myNodes) {
        const UT_Vector4 &q = n->myPos;
        if (std::fabs(p[2] - q[2]) <= tol[2] && std::fabs(p[3] - q[3]) <= tol[3] &&
            std::fabs(p[0] - q[0]) <= tol[0] && std::fabs(p[1] - q[1]) <= tol[1])
            return n.get();
    }
    return nullptr;
}

GU_IsectNode *
GU_CurveNetwork::findNearestNode(const UT_Vector4 &p, int which, float tolerance,
                                 const GU_IsectNode *exclude) const
{
    GU_IsectNode *best = nullptr;
    float bestDist = 0;
    for (const auto &n : myNodes) {
        if (n.get() == exclude || n->myEdges == 0)
            continue;
        float d = surfDist(p, n->myPos, which);
        if (!best || d < bestDist) {
            best = n.get();
            bestDist = d;
        }
    }
    return best && bestDist < tolerance ? best : nullptr;
}

void
GU_CurveNetwork::transform(const UT_Vector4 &offset, const UT_Vector4 &scale)
{
    for (auto &c : curves)
        if (c)
            c->transform(offset, scale);
    for (auto &n : myNodes)
        for (int k = 0; k < 4; k++)
            n->myPos[k] = n->myPos[k] * scale[k] + offset[k];
}

int
GU_CurveNetwork::curveCount() const
{
    int n = 0;
    for (const auto &c : curves)
        n += c != nullptr;
    return n;
}

int
GU_CurveNetwork::check(std::string *why) const
{
    char line[256];
    auto fail = [&](int) {
        if (why)
            *why = line;
        else
            std::fprintf(stderr, "%s\n", line);
        return 0;
    };
    for (const auto &np : myNodes) {
        const GU_IsectNode *n = np.get();
        int counted = 0;
        for (std::size_t i = 0; i < n->myClaims.size(); i++) {
            const GU_NodeClaim &cl = n->myClaims[i];
            if (!cl.curve)
                continue;
            counted++;
            for (std::size_t j = i + 1; j < n->myClaims.size(); j++)
                if (n->myClaims[j].curve == cl.curve && n->myClaims[j].end == cl.end) {
                    std::snprintf(line, sizeof(line), "Inside node %p curve %p is duplicated in dir %d",
                                  static_cast<const void *>(n), static_cast<const void *>(cl.curve),
                                  cl.end);
                    return fail(0);
                }
            if (cl.curve->node(cl.end) != n) {
                std::snprintf(line, sizeof(line),
                              "Curve %p does not recognize %p claim at index %d, dir %d",
                              static_cast<const void *>(cl.curve), static_cast<const void *>(n),
                              int(i), cl.end);
                return fail(0);
            }
            const GU_IsectNode *other = cl.curve->node(1 - cl.end);
            bool seen = false;
            if (other)
                for (const GU_NodeClaim &oc : other->myClaims)
                    if (oc.curve == cl.curve)
                        seen = true;
            if (!seen) {
                std::snprintf(line, sizeof(line),
                              "Curve %p visible from %p is not recognized by opposite node %p",
                              static_cast<const void *>(cl.curve), static_cast<const void *>(n),
                              static_cast<const void *>(other));
                return fail(0);
            }
        }
        if (counted != n->myEdges) {
            std::snprintf(line, sizeof(line), "Node %p has %d edges, not %d",
                          static_cast<const void *>(n), counted, n->myEdges);
            return fail(0);
        }
    }
    return 1;
}

// ---------------------------------------------------------------- topology

bool
GU_CurveNetwork::openSlots()
{
    if (mySlots)
        return false;
    mySlots = std::make_unique<SlotIndex>(curves);
    return true;
}

void
GU_CurveNetwork::closeSlots(bool opened)
{
    if (opened)
        mySlots.reset();
}

void
GU_CurveNetwork::destroyCurve(GU_IsectCurve *c)
{
    if (mySlots && mySlots->destroy(curves, c))
        return;
    for (auto &slot : curves)
        if (slot.get() == c) {
            slot.reset();
            return;
        }
}

void
GU_CurveNetwork::removeCurve(GU_IsectCurve *c)
{
    GU_IsectNode *s = c->node(0), *e = c->node(1);
    if (s)
        s->removeClaim(-1, c);
    if (e)
        e->removeClaim(-1, c);
    destroyCurve(c);
}

void
GU_CurveNetwork::joinAt(GU_IsectCurve &c1, int e1, GU_IsectCurve &c2, int e2, PointRopes *ropes)
{
    if (!ropes) {
        if (e1 && e2)
            c1.appendReversed(c2);
        else if (e1)
            c1.appendCurve(c2);
        else if (e2)
            c1.prependCurve(c2);
        else
            c1.prependReversed(c2);
        return;
    }
    // The same join as above, its points kept as runs: c2 goes after c1's
    // tail when c1 ends here, before its head otherwise, reversed when both
    // start or both end here; c1's end here takes over c2's far node.
    if (ropes->empty(c2))
        return;
    const int far = 1 - e2;
    GU_IsectNode *node = c2.node(far);
    ropes->join(c1, c2, e1 != 0, e1 == e2);
    c1.myCount += c2.myCount;
    c1.setNode(e1, node);
    if (node)
        node->replaceClaim(&c2, &c1, e1, far);
}

void
GU_CurveNetwork::buildTopology(const UT_Vector4 &tolerance, float tolA, float tolB,
                               int ignoreOrientation, UT_Interrupt *interrupt)
{
    const GU_Poll poll(interrupt);
    clearNodes();
    const bool opened = openSlots();
    attachCurves(tolerance, interrupt);
    // Every round removes a curve or dissolves a node, so this ends.
    while (!poll.stopped()) {
        int removed = removeRedundantCurves(tolA, tolB, interrupt);
        if (poll.stopped())
            break;
        int merged = mergeCurves(ignoreOrientation, interrupt);
        if (!removed && !merged)
            break;
    }
    closeSlots(opened);
}

void
GU_CurveNetwork::attachCurves(const UT_Vector4 &tolerance, UT_Interrupt *interrupt)
{
    // The spread of every value the search will meet: the nodes already
    // made and the curve ends (nodes made later sit at means of ends).
    float lo[4], hi[4];
    bool any[4] = {false, false, false, false};
    auto widen = [&](const UT_Vector4 &p) {
        for (int k = 0; k < 4; k++)
            if (std::isfinite(p[k])) {
                lo[k] = any[k] ? std::min(lo[k], p[k]) : p[k];
                hi[k] = any[k] ? std::max(hi[k], p[k]) : p[k];
                any[k] = true;
            }
    };
    for (const auto &n : myNodes)
        widen(n->myPos);
    for (const auto &c : curves)
        if (c && !c->isEmpty()) {
            widen(c->points().front());
            widen(c->points().back());
        }
    float spread[4];
    for (int k = 0; k < 4; k++)
        spread[k] = any[k] ? hi[k] - lo[k] : 0.0f;
    myIndex = std::make_unique<NodeIndex>(tolerance, spread, myNodes);
    WorkPoll poll(interrupt);
    for (auto &c : curves)
        if (c) {
            // A curve attaches both of its ends or neither.
            if (poll.stop())
                break;
            c->attachNodes(*this, tolerance);
        }
    myIndex.reset();
}

int
GU_CurveNetwork::removeRedundantCurves(float tolA, float tolB, UT_Interrupt *interrupt)
{
    const bool opened = openSlots();
    WorkPoll poll(interrupt);
    // A duplicate of c is a claim at c's start node S by another curve whose
    // other end is at c's end node E, starting at S with c's sign on A or
    // ending at S with another sign. Which one is found first does not
    // matter, only whether one is. At a node with many claims they are
    // counted by (S, far node, end, sign), so that the node is not scanned
    // for each of its curves; the claims there are listed by curve, so that
    // a removal finds the claim the node's own search finds (the first one
    // of the curve there). Other nodes are scanned.
    constexpr std::size_t theWide = 32;
    struct Key {
        const GU_IsectNode *at, *far;
        int end, sign;
        bool operator==(const Key &o) const
        {
            return at == o.at && far == o.far && end == o.end && sign == o.sign;
        }
    };
    struct KeyHash {
        std::size_t operator()(const Key &k) const
        {
            std::size_t h = std::hash<const void *>()(k.at);
            h = h * 1000003u ^ std::hash<const void *>()(k.far);
            h = h * 1000003u ^ std::hash<int>()(k.end);
            return h * 1000003u ^ std::hash<int>()(k.sign);
        }
    };
    // The key counting every sign.
    auto anySign = [](Key k) {
        k.end += 2;
        k.sign = 0;
        return k;
    };
    auto keyOf = [](const GU_IsectNode *at, const GU_NodeClaim &cl) {
        return Key{at, cl.curve->node(1 - cl.end), cl.end, cl.curve->mySignA};
    };
    using Place = std::pair<GU_IsectNode *, std::size_t>;
    std::unordered_map<Key, std::size_t, KeyHash> counts;
    std::unordered_map<const GU_IsectCurve *, std::vector<Place>> claimsOf;
    for (const auto &np : myNodes) {
        GU_IsectNode *n = np.get();
        if (n->myClaims.size() <= theWide)
            continue;
        for (std::size_t i = 0; i < n->myClaims.size(); i++) {
            const GU_NodeClaim &cl = n->myClaims[i];
            if (!cl.curve)
                continue;
            const Key k = keyOf(n, cl);
            counts[k]++;
            counts[anySign(k)]++;
            claimsOf[cl.curve].push_back({n, i});
        }
        if (poll.stop(n->myClaims.size()))
            break;
    }
    auto wide = [&](const GU_IsectNode *n) { return n->myClaims.size() > theWide; };
    auto count = [&](const Key &k) {
        auto it = counts.find(k);
        return it == counts.end() ? std::size_t(0) : it->second;
    };
    // Removes the first claim of c at node n, as n's own search would.
    auto removeFirst = [&](GU_IsectNode *n, GU_IsectCurve *c) {
        if (!wide(n)) {
            n->removeClaim(-1, c);
            return;
        }
        auto found = claimsOf.find(c);
        if (found == claimsOf.end())
            return;
        for (const Place &at : found->second)
            if (at.first == n && n->myClaims[at.second].curve == c) {
                const Key k = keyOf(n, n->myClaims[at.second]);
                counts[k]--;
                counts[anySign(k)]--;
                n->removeClaim(int(at.second), c);
                return;
            }
    };
    // Whether a claim at S other than c's is a duplicate of c.
    auto hasDuplicate = [&](GU_IsectNode *s, GU_IsectNode *e, GU_IsectCurve *c) {
        if (!wide(s)) {
            for (const GU_NodeClaim &cl : s->myClaims) {
                GU_IsectCurve *o = cl.curve;
                if (!o || o == c)
                    continue;
                bool sameEnds = cl.end == 0 ? o->node(1) == e : o->node(0) == e;
                if (sameEnds &&
                    (cl.end == 0 ? o->mySignA == c->mySignA : o->mySignA != c->mySignA))
                    return true;
            }
            return false;
        }
        // c's own start claim at S is counted with the curves starting
        // there; a curve that starts at S never ends there with its far
        // end at E.
        std::size_t own = 0;
        if (auto found = claimsOf.find(c); found != claimsOf.end())
            for (const Place &at : found->second)
                if (at.first == s && s->myClaims[at.second].curve == c &&
                    s->myClaims[at.second].end == 0)
                    own++;
        return count({s, e, 0, c->mySignA}) > own ||
               count(anySign({s, e, 1, 0})) > count({s, e, 1, c->mySignA});
    };
    int changed = 0;
    for (std::size_t idx = 0; idx < curves.size() && !poll.stopped(); idx++) {
        GU_IsectCurve *c = curves[idx].get();
        if (!c)
            continue;
        GU_IsectNode *s = c->node(0), *e = c->node(1);
        if (!s || !e)
            continue;
        if (poll.stop(s == e ? c->myPoints.size() : std::min(s->myClaims.size(), theWide)))
            break;
        if (s == e) {
            float la = 0, lb = 0;
            c->addLength(&la, &lb);
            if (std::fabs(la) < tolA && std::fabs(lb) < tolB) {
                removeFirst(s, c);
                removeFirst(s, c);
                destroyCurve(c);
                changed = 1;
            }
            continue;
        }
        if (hasDuplicate(s, e, c)) {
            removeFirst(s, c);
            removeFirst(e, c);
            destroyCurve(c);
            changed = 1;
        }
    }
    closeSlots(opened);
    return changed;
}

int
GU_CurveNetwork::mergeCurves(int ignoreOrientation, UT_Interrupt *interrupt)
{
    const bool opened = openSlots();
    WorkPoll poll(interrupt);
    // The joins of this pass keep their points as runs, written out at its
    // end: nothing in the pass reads the points.
    PointRopes ropes;
    int changed = 0;
    for (auto it = myNodes.begin(); it != myNodes.end();) {
        GU_IsectNode *n = it->get();
        const GU_NodeClaim *first = nullptr, *second = nullptr;
        if (n->myEdges == 2)
            for (const GU_NodeClaim &cl : n->myClaims) {
                if (!cl.curve)
                    continue;
                if (!first)
                    first = &cl;
                else if (!second)
                    second = &cl;
            }
        if (poll.stop(n->myEdges == 2 ? n->myClaims.size() : 1))
            break;
        if (!first || !second || first->curve == second->curve) {
            ++it;
            continue;
        }
        GU_IsectCurve *c1 = first->curve, *c2 = second->curve;
        int e1 = first->end, e2 = second->end;
        if (!ignoreOrientation) {
            bool agree = e1 == e2 ? c1->mySignA != c2->mySignA : c1->mySignA == c2->mySignA;
            if (!agree) {
                ++it;
                continue;
            }
        }
        joinAt(*c1, e1, *c2, e2, &ropes);
        it = myNodes.erase(it);
        destroyCurve(c2);
        changed = 1;
    }
    ropes.finish();
    closeSlots(opened);
    return changed;
}

int
GU_CurveNetwork::resolveJunctions(int which, float tol, UT_Interrupt *interrupt)
{
    const bool opened = openSlots();
    WorkPoll poll(interrupt);
    // The lengths on surface which of the claims' curves at the node that
    // phase 1 works on, by claim index: only the curve that absorbs another
    // changes length there.
    std::vector<float> lengths;
    for (int pass = 0; pass < theMaxJunctionPasses && !poll.stopped(); pass++) {
        bool flag = false;

        // Phase 1: join the longest incoming and outgoing curves at nodes
        // where several curves meet.
        for (auto &np : myNodes) {
            GU_IsectNode *n = np.get();
            if (n->myEdges < 2)
                continue;
            flag = true;
            lengths.assign(n->myClaims.size(), 0.0f);
            for (std::size_t i = 0; i < n->myClaims.size(); i++)
                if (n->myClaims[i].curve)
                    lengths[i] = n->myClaims[i].curve->getLength(which);
            while (n->myEdges >= 2) {
                if (poll.stop(n->myClaims.size()))
                    break;
                int pIdx = -1, nIdx = -1;
                float pLen = -1.0f, nLen = -1.0f;
                for (std::size_t i = 0; i < n->myClaims.size(); i++) {
                    const GU_NodeClaim &cl = n->myClaims[i];
                    if (!cl.curve)
                        continue;
                    int s = which ? cl.curve->mySignB : cl.curve->mySignA;
                    bool incoming = (cl.end == 1 && s > 0) || (cl.end == 0 && s < 0);
                    float len = lengths[i];
                    if (incoming && len > pLen) {
                        pLen = len;
                        pIdx = int(i);
                    } else if (!incoming && len > nLen) {
                        nLen = len;
                        nIdx = int(i);
                    }
                }
                if (pIdx < 0 || nIdx < 0 || nLen < tol * 0.125f || pLen < tol * 0.125f)
                    break;
                n->myJunctions++;
                GU_NodeClaim pc = n->myClaims[std::size_t(pIdx)];
                GU_NodeClaim nc = n->myClaims[std::size_t(nIdx)];
                if (pc.curve == nc.curve) {
                    // A loop through the node: it leaves the graph here.
                    n->removeClaim(pIdx, nullptr);
                    n->removeClaim(nIdx, nullptr);
                    nc.curve->setNode(0, nullptr);
                    nc.curve->setNode(1, nullptr);
                    continue;
                }
                joinAt(*nc.curve, nc.end, *pc.curve, pc.end);
                if (nc.curve->node(0) == n || nc.curve->node(1) == n)
                    n->myJunctions--;
                n->removeClaim(nIdx, nullptr);
                n->removeClaim(pIdx, nullptr);
                destroyCurve(pc.curve);
                // A claim here on P's far end now names N, which grew.
                const float grown = nc.curve->getLength(which);
                for (std::size_t i = 0; i < n->myClaims.size(); i++)
                    if (n->myClaims[i].curve == nc.curve)
                        lengths[i] = grown;
            }
            if (poll.stopped())
                break;
        }
        if (poll.stopped())
            break;

        // Phase 2: move the remaining ends to a nearby node or drop them.
        // Nodes are only deleted from here on, so the list order the
        // nearest-node search breaks ties by stays as it is now.
        NearNodes near(myNodes, which, tol);
        for (auto it = myNodes.begin(); it != myNodes.end();) {
            GU_IsectNode *n = it->get();
            bool processed = false;
            if (n->myEdges >= 1 && n->myEdges + n->myJunctions >= 2) {
                // Removes c entirely: every claim on it here and at its far end.
                auto dropAt = [&](std::size_t i, GU_IsectCurve *c) {
                    GU_IsectNode *other = c->node(1 - n->myClaims[i].end);
                    if (other && other != n)
                        other->removeClaim(-1, c);
                    for (std::size_t j = 0; j < n->myClaims.size(); j++)
                        if (n->myClaims[j].curve == c)
                            n->removeClaim(int(j), c);
                    destroyCurve(c);
                };
                processed = true;
                for (std::size_t i = 0; i < n->myClaims.size(); i++) {
                    GU_NodeClaim cl = n->myClaims[i];
                    if (!cl.curve)
                        continue;
                    // Without cells the nearest-node search walks the list.
                    if (poll.stop(near.usable() ? 1 : myNodes.size()))
                        break;
                    GU_IsectCurve *c = cl.curve;
                    if (c->getLength(which) <= tol) {
                        dropAt(i, c);
                        continue;
                    }
                    UT_Vector4 p;
                    c->getEnd(cl.end, p);
                    GU_IsectNode *m = nullptr;
                    if (!near.find(p, n, &m))
                        m = findNearestNode(p, which, tol, n);
                    if (m) {
                        n->removeClaim(int(i), c);
                        m->addClaim(c, cl.end);
                        c->setNode(cl.end, m);
                    } else if (n->myEdges + n->myJunctions != 1) {
                        dropAt(i, c);
                    }
                }
            }
            if (processed && n->myEdges == 0) {
                near.erase(n);
                it = myNodes.erase(it);
                flag = true;
            } else
                ++it;
            if (poll.stopped())
                break;
        }
        if (!flag)
            break;
    }
    closeSlots(opened);
    return 0;
}

void
GU_CurveNetwork::snapEnds(int which, const float domain[4], float tol)
{
    int k = which ? 2 : 0;
    for (auto &np : myNodes) {
        const UT_Vector4 &pos = np->myPos;
        const float u0 = pos[k], v0 = pos[k + 1];
        float u = u0, v = v0;
        bool su = false, sv = false;
        // The end of the domain wins when both edges lie within tol.
        if (std::fabs(domain[0] - u0) < tol) {
            u = domain[0];
            su = true;
        }
        if (std::fabs(domain[1] - u0) < tol) {
            u = domain[1];
            su = true;
        }
        if (std::fabs(domain[2] - v0) < tol) {
            v = domain[2];
            sv = true;
        }
        if (std::fabs(domain[3] - v0) < tol) {
            v = domain[3];
            sv = true;
        }
        if (!su && !sv)
            continue;
        for (const GU_NodeClaim &cl : np->myClaims) {
            if (!cl.curve)
                continue;
            UT_Vector4 p;
            if (!cl.curve->getEnd(cl.end, p))
                continue;
            if (su)
                p[k] = u;
            if (sv)
                p[k + 1] = v;
            cl.curve->setEnd(cl.end, p);
        }
    }
}
