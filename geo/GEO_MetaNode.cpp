// The density tree's nodes, the leaf base and the ray queries.
#include "geo/GEO_MetaNode.h"

#include "math/UT_RootFinder.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace {

const float BIG = 1e20f;
// The iso-level of the surfaces and the search settings of the ray
// queries.
const float ISO = 1.0f;
const float TOLERANCE = 1e-4f;
const int ROOT_ITERATIONS = 200;
const int SEARCH_DEPTH = 32;
// A guard against fields that cross the level without end: one ray keeps
// at most this many crossings, so a synth's field cannot grow the hit list
// and hold the search without bound.
const unsigned MAX_HITS = 4096;

// The stretches on either side of a root leave out the root's own
// neighbourhood: the root finder stops within the tolerance of the true
// crossing, and a stretch reaching closer would find the same crossing
// again, step after step. Far along the ray the gap must also exceed the
// spacing of floats.
const float ROOT_GAP = 2 * TOLERANCE;
float below(float root) { return std::min(root - ROOT_GAP, std::nextafter(root, -BIG)); }
float above(float root) { return std::max(root + ROOT_GAP, std::nextafter(root, BIG)); }

} // namespace

const UT_BoundingBox &
GEOmetaEmptyBox()
{
    static const UT_BoundingBox empty(BIG, BIG, BIG, -BIG, -BIG, -BIG);
    return empty;
}

// -- Range arithmetic ---------------------------------------------------------------------

UT_Vector2
GEO_MetaRange::square(const UT_Vector2 &a)
{
    if (a.x() >= 0)
        return UT_Vector2(a.x() * a.x(), a.y() * a.y());
    if (a.y() >= 0)
        return UT_Vector2(0, std::max(a.x() * a.x(), a.y() * a.y()));
    return UT_Vector2(a.y() * a.y(), a.x() * a.x());
}

UT_Vector2
GEO_MetaRange::product(const UT_Vector2 &a, const UT_Vector2 &b)
{
    float p[4] = {a.x() * b.x(), a.x() * b.y(), a.y() * b.x(), a.y() * b.y()};
    return UT_Vector2(*std::min_element(p, p + 4), *std::max_element(p, p + 4));
}

// -- Rays ------------------------------------------------------------------------------

void
GEO_MetaRayIds::take(GEO_MetaRayId &id, unsigned &epoch)
{
    std::lock_guard<std::mutex> hold(myLock);
    if (myNext == 0) {
        // Ids start again: leaves may hold marks of the ids to come, and
        // the new epoch tells them to drop them.
        myEpoch++;
        myNext = 1;
    }
    id = myNext++;
    epoch = myEpoch;
}

unsigned
GEO_MetaRayIds::epoch() const
{
    std::lock_guard<std::mutex> hold(myLock);
    return myEpoch;
}

GEO_MetaRayIds &
GEOgetMetaRayIds()
{
    static GEO_MetaRayIds theIds;
    return theIds;
}

GEO_MetaRay::GEO_MetaRay() : direction(0, 0, 0), origin(0, 0, 0), myIds(&GEOgetMetaRayIds())
{
    renew();
}

GEO_MetaRay::GEO_MetaRay(const UT_Vector3 &o, const UT_Vector3 &d)
    : direction(d), origin(o), myIds(&GEOgetMetaRayIds())
{
    renew();
}

GEO_MetaRay::GEO_MetaRay(const UT_Vector3 &o, const UT_Vector3 &d, GEO_MetaRayIds &ids)
    : direction(d), origin(o), myIds(&ids)
{
    renew();
}

void
GEO_MetaRay::renew()
{
    myIds->take(myId, myEpoch);
}

int
GEO_MetaRay::boxInterval(const GEO_MetaRay &ray, const UT_BoundingBox &box, UT_Vector2 &out)
{
    float tnear = 0, tfar = BIG;
    for (int m = 0; m < 3; m++) {
        float inv = 1.0f / ray.direction[m];
        float lo = box.bound(2 * m), hi = box.bound(2 * m + 1);
        float o = ray.origin[m];
        float farT = ((inv <= 0 ? lo : hi) - o) * inv;
        float nearT = ((inv <= 0 ? hi : lo) - o) * inv;
        if (farT < tfar) {
            if (farT < tnear)
                return 0;
            tfar = farT;
        }
        if (nearT > tnear) {
            if (nearT > tfar)
                return 0;
            tnear = nearT;
        }
    }
    out = UT_Vector2(tnear, tfar);
    return 1;
}

// -- Node ------------------------------------------------------------------------------

GEO_MetaNode::GEO_MetaNode() : myRefCount(0), myActiveCount(0), myParent(nullptr), myIndex(nullptr) {}

GEO_MetaNode::~GEO_MetaNode() { delete myIndex; }

void
GEO_MetaNode::activate(int delta)
{
    for (GEO_MetaNode *n = this; n; n = n->myParent)
        n->myActiveCount += delta;
}

void
GEO_MetaNode::release()
{
    if (myRefCount-- == 1)
        delete this;
}

void
GEO_MetaNode::dropIndex()
{
    // The indexes of the nodes above list these leaves too.
    for (GEO_MetaNode *n = this; n; n = n->myParent) {
        delete n->myIndex;
        n->myIndex = nullptr;
    }
}

GEO_MetaIndex *
GEO_MetaNode::buildIndex()
{
    delete myIndex;
    myIndex = nullptr;
    myIndex = new GEO_MetaIndex(*this);
    return myIndex;
}

// -- Ray search -----------------------------------------------------------------------------

namespace {

// One query on a tree: the node searched and the known density at one end
// of the stretch being halved, which the first-hit search hands down so
// that each half evaluates only its new end.
struct RaySearch {
    GEO_MetaNode *node;
    int side = 0; // -1: the value at the start is known, 1: at the end
    float value = 0;

    explicit RaySearch(GEO_MetaNode *n) : node(n) {}

    float f(float t) { return node->rayDensity(t, 1) - ISO; }

    static float rootCallback(float t, void *data) { return static_cast<RaySearch *>(data)->f(t); }

    int findRoot(const UT_Vector2 &seg, float &root)
    {
        return UTfindRootBrent(rootCallback, this, seg.x(), seg.y(), TOLERANCE, &root,
                               ROOT_ITERATIONS);
    }

    int mayCross(const UT_Vector2 &seg)
    {
        UT_Vector2 r = node->rayDensityRange(seg, 1);
        return !(r.x() > ISO || r.y() < ISO);
    }

    int searchFirst(const UT_Vector2 &seg, float &hit, int depth)
    {
        if (!mayCross(seg))
            return 0;
        float f0 = side == -1 ? value : f(seg.x());
        float f1 = side == 1 ? value : f(seg.y());
        float root;
        if (f0 * f1 < 0 && findRoot(seg, root)) {
            hit = root;
            side = -1;
            value = f0;
            // An earlier crossing in front of this one replaces it. At the
            // last level the root found stands as the hit: the middle of a
            // stretch that holds a crossing need not lie on the surface.
            if (depth - 1 > 0)
                searchFirst(UT_Vector2(seg.x(), below(root)), hit, depth - 1);
            return 1;
        }
        if (seg.y() - seg.x() < TOLERANCE) {
            hit = (seg.x() + seg.y()) / 2;
            return 1;
        }
        float mid = (seg.x() + seg.y()) / 2;
        if (depth - 1 <= 0) {
            hit = mid;
            return 1;
        }
        side = -1;
        value = f0;
        if (searchFirst(UT_Vector2(seg.x(), mid), hit, depth - 1))
            return 1;
        side = 1;
        value = f1;
        return searchFirst(UT_Vector2(mid, seg.y()), hit, depth - 1);
    }

    void searchAll(const UT_Vector2 &seg, UT_FloatArray &hits, int depth)
    {
        if (hits.count() >= MAX_HITS || !mayCross(seg))
            return;
        float f0 = f(seg.x()), f1 = f(seg.y());
        float root;
        if (f0 * f1 < 0 && findRoot(seg, root)) {
            hits.append(root);
            if (hits.count() >= MAX_HITS)
                return;
            searchAll(UT_Vector2(seg.x(), below(root)), hits, depth);
            searchAll(UT_Vector2(above(root), seg.y()), hits, depth);
            return;
        }
        if (seg.y() - seg.x() < TOLERANCE || depth - 1 <= 0) {
            hits.append((seg.x() + seg.y()) / 2);
            return;
        }
        float mid = (seg.x() + seg.y()) / 2;
        searchAll(UT_Vector2(seg.x(), mid), hits, depth - 1);
        searchAll(UT_Vector2(mid, seg.y()), hits, depth - 1);
    }
};

// 1 when the parent links lead from leaf up to node.
int linksTo(const GEO_MetaNode *leaf, const GEO_MetaNode *node)
{
    for (const GEO_MetaNode *n = leaf; n; n = n->parent())
        if (n == node)
            return 1;
    return 0;
}

// The sweep shared by both searches: the events of the leaves' boxes cut
// the ray into stretches, and each stretch is searched with exactly the
// leaves whose boxes contain it active.
template <typename SEARCH>
int sweepRay(GEO_MetaNode *node, const GEO_MetaRay &ray, const UT_Vector2 &tRange, SEARCH search)
{
    if (!node->rayMayHit(ray))
        return 0;
    RaySearch rs(node);
    GEO_MetaRayEventList events;
    node->collectRayEvents(ray, events);
    // Activation climbs the parent links, and a leaf shared with a copy of
    // the tree (copyStructure) links into whichever tree adopted it last:
    // the tree searched takes its leaves back first.
    for (const GEO_MetaRayEvent &e : events) {
        if (e.entering && !linksTo(e.leaf, node)) {
            if (auto *nary = dynamic_cast<GEO_MetaNary *>(node))
                nary->relinkChildren();
            break;
        }
    }
    std::vector<GEO_MetaNode *> activated;
    int result = 0;
    for (size_t i = 0; i + 1 < events.size(); i++) {
        const GEO_MetaRayEvent &e = events[i];
        UT_Vector2 seg(e.t, events[i + 1].t);
        if (e.entering) {
            activated.push_back(e.leaf);
            e.leaf->activate(1);
        } else {
            e.leaf->activate(-1);
        }
        if (seg.x() > tRange.y())
            break;
        seg.x() = std::max(seg.x(), tRange.x());
        if (seg.y() >= tRange.y())
            seg.y() = tRange.y();
        if (seg.x() > seg.y())
            continue;
        if (search(rs, seg)) {
            result = 1;
            if (search.stopAtFirst)
                break;
        }
    }
    // Leave every counter as it was found.
    for (GEO_MetaNode *leaf : activated)
        if (leaf->activeCount() >= 1)
            leaf->activate(-1);
    return result;
}

struct FirstHit {
    static const bool stopAtFirst = true;
    float *hit;
    int operator()(RaySearch &rs, const UT_Vector2 &seg)
    {
        rs.side = 0;
        return rs.searchFirst(seg, *hit, SEARCH_DEPTH);
    }
};

struct AllHits {
    static const bool stopAtFirst = false;
    UT_FloatArray *hits;
    int operator()(RaySearch &rs, const UT_Vector2 &seg)
    {
        rs.searchAll(seg, *hits, SEARCH_DEPTH);
        return hits->count() > 0;
    }
};

} // namespace

int
GEO_MetaNode::intersectRayFirst(const GEO_MetaRay &ray, const UT_Vector2 &tRange, float &hit)
{
    float found = hit;
    if (!sweepRay(this, ray, tRange, FirstHit{&found}))
        return 0;
    hit = found;
    return 1;
}

int
GEO_MetaNode::intersectRayAll(const GEO_MetaRay &ray, const UT_Vector2 &tRange, UT_FloatArray &hits)
{
    return sweepRay(this, ray, tRange, AllHits{&hits});
}

// -- Operator nodes ---------------------------------------------------------------------------

GEO_MetaNary::GEO_MetaNary(Kind kind, unsigned capacity) : myKind(kind)
{
    myChildren.reserve(capacity);
}

GEO_MetaNary::~GEO_MetaNary() { releaseChildren(); }

void
GEO_MetaNary::releaseChildren()
{
    dropIndex();
    while (!myChildren.empty()) {
        GEO_MetaNode *c = myChildren.back();
        myChildren.pop_back();
        // A child held elsewhere must not keep a link to this node.
        if (c->myParent == this)
            c->myParent = nullptr;
        c->release();
    }
}

void
GEO_MetaNary::addChild(GEO_MetaNode *child)
{
    if (!child)
        return;
    dropIndex();
    myChildren.push_back(child);
    child->myParent = this;
    child->myRefCount++;
}

void
GEO_MetaNary::relinkChildren()
{
    std::vector<GEO_MetaNary *> pending{this};
    while (!pending.empty()) {
        GEO_MetaNary *n = pending.back();
        pending.pop_back();
        for (GEO_MetaNode *c : n->myChildren) {
            c->myParent = n;
            if (auto *nary = dynamic_cast<GEO_MetaNary *>(c))
                pending.push_back(nary);
        }
    }
}

GEO_MetaNary *
GEO_MetaNary::newOfKind(unsigned capacity) const
{
    switch (myKind) {
    case MAX:
        return new GEO_MetaMax(capacity);
    case MIN:
        return new GEO_MetaMin(capacity);
    default:
        return new GEO_MetaSum(capacity);
    }
}

UT_Vector2
GEO_MetaNary::rangeStart() const
{
    switch (myKind) {
    case MAX:
        return UT_Vector2(-BIG, -BIG);
    case MIN:
        return UT_Vector2(BIG, BIG);
    default:
        return UT_Vector2(0, 0);
    }
}

void
GEO_MetaNary::foldRange(UT_Vector2 &acc, const UT_Vector2 &r) const
{
    switch (myKind) {
    case MAX:
        acc = UT_Vector2(std::max(acc.x(), r.x()), std::max(acc.y(), r.y()));
        break;
    case MIN:
        acc = UT_Vector2(std::min(acc.x(), r.x()), std::min(acc.y(), r.y()));
        break;
    default:
        acc += r;
        break;
    }
}

UT_Vector2
GEO_MetaNary::densityRange(const UT_BoundingBox &box) const
{
    UT_Vector2 acc = rangeStart();
    for (size_t k = myChildren.size(); k-- > 0;)
        foldRange(acc, myChildren[k]->densityRange(box));
    return acc;
}

float
GEO_MetaNary::density(const UT_Vector3 &p) const
{
    switch (myKind) {
    case MAX: {
        float best = -BIG;
        for (size_t k = myChildren.size(); k-- > 0;)
            best = std::max(best, myChildren[k]->density(p));
        return best;
    }
    case MIN: {
        float best = BIG;
        for (size_t k = myChildren.size(); k-- > 0;)
            best = std::min(best, myChildren[k]->density(p));
        return best;
    }
    default: {
        float sum = 0;
        for (size_t k = myChildren.size(); k-- > 0;)
            sum += myChildren[k]->density(p);
        return sum;
    }
    }
}

float
GEO_MetaNary::densityGradient(const UT_Vector3 &p, UT_Vector3 &grad) const
{
    grad = UT_Vector3(0, 0, 0);
    if (myKind == SUM) {
        float sum = 0;
        for (size_t k = myChildren.size(); k-- > 0;) {
            UT_Vector3 g;
            sum += myChildren[k]->densityGradient(p, g);
            grad += g;
        }
        return sum;
    }
    // Maximum and minimum: the winning child gives density and gradient;
    // a tie keeps the child visited first (the highest index).
    float best = myKind == MAX ? -BIG : BIG;
    for (size_t k = myChildren.size(); k-- > 0;) {
        UT_Vector3 g;
        float d = myChildren[k]->densityGradient(p, g);
        if (myKind == MAX ? d > best : d < best) {
            best = d;
            grad = g;
        }
    }
    return best;
}

UT_Vector2
GEO_MetaNary::rayDensityRange(const UT_Vector2 &segment, int activeOnly)
{
    UT_Vector2 acc = rangeStart();
    for (size_t k = myChildren.size(); k-- > 0;) {
        GEO_MetaNode *c = myChildren[k];
        if (activeOnly && c->myActiveCount < 1)
            continue;
        foldRange(acc, c->rayDensityRange(segment, activeOnly));
    }
    return acc;
}

float
GEO_MetaNary::rayDensity(float t, int activeOnly)
{
    float acc = myKind == MAX ? -BIG : myKind == MIN ? BIG : 0;
    for (size_t k = myChildren.size(); k-- > 0;) {
        GEO_MetaNode *c = myChildren[k];
        if (activeOnly && c->myActiveCount < 1)
            continue;
        float d = c->rayDensity(t, activeOnly);
        if (myKind == MAX)
            acc = std::max(acc, d);
        else if (myKind == MIN)
            acc = std::min(acc, d);
        else
            acc += d;
    }
    return acc;
}

UT_Vector2
GEO_MetaNary::getBounds(UT_BoundingBox &box) const
{
    UT_Vector2 acc = rangeStart();
    UT_BoundingBox united;
    int any = 0;
    for (GEO_MetaNode *c : myChildren) {
        UT_BoundingBox cb;
        UT_Vector2 r = c->getBounds(cb);
        foldRange(acc, r);
        // The minimum is nowhere positive beyond a child that is nowhere
        // positive: the later children cannot add to its region.
        if (myKind == MIN && r.y() <= 0)
            break;
        if (r.y() > 0) {
            if (any)
                united.enlargeBounds(cb);
            else
                united = cb;
            any = 1;
        }
    }
    box = acc.y() > 0 && any ? united : GEOmetaEmptyBox();
    return acc;
}

GEO_MetaNode *
GEO_MetaNary::cull(const UT_BoundingBox *region, UT_Vector2 &range)
{
    UT_Vector2 acc = rangeStart();
    std::vector<GEO_MetaNode *> results;
    int changed = 0;
    for (size_t k = myChildren.size(); k-- > 0;) {
        UT_Vector2 r(0, 0);
        GEO_MetaNode *c = myChildren[k];
        GEO_MetaNode *res = c->cull(region, r);
        if (res != c)
            changed = 1;
        if (res) {
            results.push_back(res);
            foldRange(acc, r);
        }
    }
    range = acc;
    if (acc.x() == 0 && acc.y() == 0)
        return nullptr;
    if (!changed && results.size() > 1)
        return this;
    GEO_MetaNode *out = nullptr;
    if (results.size() == 1) {
        out = results[0];
    } else if (results.size() > 1) {
        GEO_MetaNary *n = newOfKind(unsigned(results.size()));
        for (GEO_MetaNode *res : results)
            n->addChild(res);
        out = n;
    }
    // An unheld node gives way to its replacement; a result it holds must
    // outlive it.
    if (myRefCount == 0) {
        if (out)
            out->myRefCount++;
        delete this;
        if (out)
            out->myRefCount--;
    }
    return out;
}

GEO_MetaNode *
GEO_MetaNary::copyStructure()
{
    GEO_MetaNary *n = newOfKind(unsigned(myChildren.size()));
    for (GEO_MetaNode *c : myChildren)
        n->addChild(c->copyStructure());
    return n;
}

GEO_MetaNode *
GEO_MetaNary::clone() const
{
    GEO_MetaNary *n = newOfKind(unsigned(myChildren.size()));
    for (GEO_MetaNode *c : myChildren)
        n->addChild(c->clone());
    return n;
}

int
GEO_MetaNary::rayMayHit(const GEO_MetaRay &ray)
{
    int any = 0;
    for (GEO_MetaNode *c : myChildren)
        any |= c->rayMayHit(ray);
    return any;
}

void
GEO_MetaNary::collectRayEvents(const GEO_MetaRay &ray, GEO_MetaRayEventList &events)
{
    if (myIndex) {
        myIndex->collectRayEvents(ray, events);
    } else {
        // The leaves below, through nested operator nodes (their indexes
        // are not consulted), without recursion.
        std::vector<std::pair<const GEO_MetaNary *, size_t>> stack{{this, 0}};
        while (!stack.empty()) {
            auto &top = stack.back();
            if (top.second >= top.first->myChildren.size()) {
                stack.pop_back();
                continue;
            }
            GEO_MetaNode *c = top.first->myChildren[top.second++];
            if (c->asLeaf())
                c->collectRayEvents(ray, events);
            else if (auto *nary = dynamic_cast<const GEO_MetaNary *>(c))
                stack.emplace_back(nary, 0);
        }
    }
    // At equal t entering comes first: a leaf's entry always precedes its
    // exit (activation counts never drop below 0), and where one box ends
    // as the next begins, the stretch of length 0 between them is searched
    // with both active.
    std::sort(events.begin(), events.end(), [](const GEO_MetaRayEvent &a, const GEO_MetaRayEvent &b) {
        return a.t < b.t || (a.t == b.t && a.entering > b.entering);
    });
}

void
GEO_MetaNary::gatherLeaves(std::vector<GEO_MetaLeaf *> &leaves)
{
    for (size_t k = myChildren.size(); k-- > 0;)
        myChildren[k]->gatherLeaves(leaves);
}

// -- Leaf base --------------------------------------------------------------------------------

GEO_MetaLeaf::GEO_MetaLeaf()
    : myRayId(0), myVisitMark(0), myMarkEpoch(0), myWeight(1.0f),
      myKernel(*GEO_MetaKernelList::getList()->getKernel(0))
{
}

GEO_MetaLeaf::GEO_MetaLeaf(const GEO_MetaLeaf &src)
    : GEO_MetaNode(), myBounds(src.myBounds), myRayId(0), myVisitMark(0), myMarkEpoch(0),
      myWeight(src.myWeight), myKernel(src.myKernel)
{
}

UT_Vector2
GEO_MetaLeaf::getBounds(UT_BoundingBox &box) const
{
    box = myBounds;
    return myWeight >= 0 ? UT_Vector2(0, myWeight) : UT_Vector2(myWeight, 0);
}

GEO_MetaNode *
GEO_MetaLeaf::cull(const UT_BoundingBox *, UT_Vector2 &)
{
    return nullptr;
}

void
GEO_MetaLeaf::collectRayEvents(const GEO_MetaRay &ray, GEO_MetaRayEventList &events)
{
    UT_Vector2 t;
    if (GEO_MetaRay::boxInterval(ray, myBounds, t)) {
        events.push_back({t.x(), this, 1});
        events.push_back({t.y(), this, 0});
    }
}

void
GEO_MetaLeaf::reset()
{
    myWeight = 1.0f;
    myRayId = 0;
    myKernel = *GEO_MetaKernelList::getList()->getKernel(0);
}
