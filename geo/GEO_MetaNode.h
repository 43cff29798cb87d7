// The metaball density tree. Metaball surfaces are where the density of a
// tree of reference-counted nodes reaches 1.0: the leaves are the fields of
// single metaball primitives (a ball through a quadric form, a
// superquadric through power tables), the inner nodes combine their
// children by sum, maximum or minimum. The tree answers point densities,
// densities with gradients, conservative density ranges over boxes and
// along ray stretches, its bounds, and the crossings of a ray with the
// level 1.0; a kd-tree index over the leaves speeds up the ray queries.
//
// Ranges are UT_Vector2 pairs (x lowest, y highest). A tree is used by one
// thread at a time: ray queries write per-ray caches, visit marks and
// activation counters into it.
#pragma once

#include "geo/GEO_MetaKernel.h"
#include "math/UT_BoundingBox.h"
#include "math/UT_FunctionTable.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector2.h"
#include "math/UT_Vector3.h"
#include "util/UT_FloatArray.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class GEO_MetaNode;
class GEO_MetaLeaf;
class GEO_MetaSum;
class GEO_MetaMax;
class GEO_MetaMin;
class GEO_MetaIndex;

// The box with minimum (1e20, 1e20, 1e20) and maximum (-1e20, -1e20,
// -1e20): the bounds of a tree whose density is nowhere positive.
const UT_BoundingBox &GEOmetaEmptyBox();

// Ray ids tell the leaves' per-ray caches and the index's visit marks
// apart. They come from a 64-bit counter (the process-wide one unless a ray
// is given another) and are never 0; should the counter ever wrap, the
// epoch moves on, and a leaf that meets a ray of a newer epoch forgets its
// cache and mark before using them, so an id of an earlier epoch can never
// be taken for the current ray.
using GEO_MetaRayId = uint64_t;

// A ray id counter: the id handed out next and the epoch. Rays are made on
// any thread that casts them.
class GEO_MetaRayIds {
public:
    // first: the id handed out first (0 stands for the wrap itself).
    explicit GEO_MetaRayIds(GEO_MetaRayId first = 1) : myNext(first) {}
    GEO_MetaRayIds(const GEO_MetaRayIds &) = delete;
    GEO_MetaRayIds &operator=(const GEO_MetaRayIds &) = delete;

    // Hands out the next id and the epoch it belongs to.
    void take(GEO_MetaRayId &id, unsigned &epoch);
    unsigned epoch() const;

private:
    mutable std::mutex myLock;
    GEO_MetaRayId myNext;
    unsigned myEpoch = 0;
};

// The counter rays take their ids from unless they are given one.
GEO_MetaRayIds &GEOgetMetaRayIds();

// A ray: points are origin + t * direction. Every ray made gets a new id;
// a ray whose origin or direction is changed afterwards needs renew().
class GEO_MetaRay {
public:
    GEO_MetaRay();
    GEO_MetaRay(const UT_Vector3 &o, const UT_Vector3 &d);
    // A ray whose ids, now and on renew(), come from ids.
    GEO_MetaRay(const UT_Vector3 &o, const UT_Vector3 &d, GEO_MetaRayIds &ids);

    UT_Vector3 direction;
    UT_Vector3 origin;

    GEO_MetaRayId id() const { return myId; }
    unsigned epoch() const { return myEpoch; }
    // Takes the next id from the counter.
    void renew();

    // Slab test: 1 with out = (tnear, tfar) when the ray meets box at some
    // t >= 0 (touching counts), else 0.
    static int boxInterval(const GEO_MetaRay &ray, const UT_BoundingBox &box, UT_Vector2 &out);

private:
    GEO_MetaRayIds *myIds;
    GEO_MetaRayId myId;
    unsigned myEpoch;
};

// Where the ray enters (entering 1) or leaves (0) a leaf's box.
struct GEO_MetaRayEvent {
    float t;
    GEO_MetaNode *leaf;
    int entering;
};
using GEO_MetaRayEventList = std::vector<GEO_MetaRayEvent>;

// Range arithmetic shared by the leaves.
namespace GEO_MetaRange {
// The range of v^2 for v in a.
UT_Vector2 square(const UT_Vector2 &a);
inline UT_Vector2 add(const UT_Vector2 &a, float s) { return UT_Vector2(a.x() + s, a.y() + s); }
// The range of u * v for u in a, v in b.
UT_Vector2 product(const UT_Vector2 &a, const UT_Vector2 &b);
// The range of s * v for v in a.
inline UT_Vector2 scale(float s, const UT_Vector2 &a)
{
    return s > 0 ? UT_Vector2(s * a.x(), s * a.y()) : UT_Vector2(s * a.y(), s * a.x());
}
} // namespace GEO_MetaRange

class GEO_MetaNode {
public:
    GEO_MetaNode();
    virtual ~GEO_MetaNode();
    GEO_MetaNode(const GEO_MetaNode &) = delete;
    GEO_MetaNode &operator=(const GEO_MetaNode &) = delete;

    virtual GEO_MetaLeaf *asLeaf() { return nullptr; }
    virtual GEO_MetaSum *asSum() { return nullptr; }
    virtual GEO_MetaMin *asMin() { return nullptr; }
    virtual GEO_MetaMax *asMax() { return nullptr; }

    // Bounds of the density over box.
    virtual UT_Vector2 densityRange(const UT_BoundingBox &box) const = 0;
    virtual float density(const UT_Vector3 &p) const = 0;
    // The density at p, with its gradient in grad.
    virtual float densityGradient(const UT_Vector3 &p, UT_Vector3 &grad) const = 0;
    virtual void hint(void *) {}
    // Bounds of the density along the current ray (the one last given to
    // rayMayHit) for t in [segment.x, segment.y], and the density at t.
    // With activeOnly, operator nodes skip children with no active leaf.
    virtual UT_Vector2 rayDensityRange(const UT_Vector2 &segment, int activeOnly) = 0;
    virtual float rayDensity(float t, int activeOnly) = 0;
    // The crossings of the ray with density 1.0 within tRange: every one
    // found (appended in the order found, not sorted), or the first. 1
    // when a crossing was found.
    virtual int intersectRayAll(const GEO_MetaRay &ray, const UT_Vector2 &tRange,
                                UT_FloatArray &hits);
    virtual int intersectRayFirst(const GEO_MetaRay &ray, const UT_Vector2 &tRange, float &hit);
    // The overall density range, and in box the region where the density
    // can be positive.
    virtual UT_Vector2 getBounds(UT_BoundingBox &box) const = 0;
    // An equivalent node for region, or null when nothing contributes;
    // range receives the node's density range.
    virtual GEO_MetaNode *cull(const UT_BoundingBox *region, UT_Vector2 &range) = 0;
    // A copy of the operator nodes sharing the leaves, and a deep copy.
    virtual GEO_MetaNode *copyStructure() = 0;
    virtual GEO_MetaNode *clone() const = 0;
    // Prepares the per-ray caches; 0 when the ray surely misses.
    virtual int rayMayHit(const GEO_MetaRay &ray) = 0;
    // Appends the enter and leave events of the leaves the ray crosses.
    virtual void collectRayEvents(const GEO_MetaRay &ray, GEO_MetaRayEventList &events) = 0;
    // Replaces the node's spatial index with a new one over its leaves.
    virtual GEO_MetaIndex *buildIndex();
    // Appends the leaves below the node.
    virtual void gatherLeaves(std::vector<GEO_MetaLeaf *> &leaves) = 0;

    // Adds delta to the active count of this node and of its ancestors.
    void activate(int delta);
    void addRef() { myRefCount++; }
    // Drops one reference; the node is destroyed when it held the last.
    void release();

    int refCount() const { return myRefCount; }
    int activeCount() const { return myActiveCount; }
    GEO_MetaNode *parent() const { return myParent; }
    GEO_MetaIndex *index() const { return myIndex; }

protected:
    friend class GEO_MetaNary;

    // An index lists the leaves without holding them: a change of the
    // children drops it, and the indexes of the nodes above (queries then
    // walk the children), rather than leave them pointing at leaves that
    // may be gone.
    void dropIndex();

    int myRefCount;
    int myActiveCount;
    GEO_MetaNode *myParent; // not owning
    GEO_MetaIndex *myIndex; // owned
};

// The operator nodes: ordered children, each holding one reference,
// combined by sum, maximum or minimum. Children are visited from the last
// to the first, which fixes the order of additions and the tie-breaks.
class GEO_MetaNary : public GEO_MetaNode {
public:
    enum Kind { SUM, MAX, MIN };

    ~GEO_MetaNary() override;

    // Appends child, makes this its parent and takes a reference. The
    // indexes of this node and of the nodes above it are dropped.
    void addChild(GEO_MetaNode *child);
    // Makes every node below this one the parent of its children again: a
    // copyStructure of the tree adopts the leaves it shares.
    void relinkChildren();
    int entries() const { return int(myChildren.size()); }
    GEO_MetaNode *getChild(int i) const { return myChildren[size_t(i)]; }
    Kind kind() const { return myKind; }

    UT_Vector2 densityRange(const UT_BoundingBox &box) const override;
    float density(const UT_Vector3 &p) const override;
    float densityGradient(const UT_Vector3 &p, UT_Vector3 &grad) const override;
    UT_Vector2 rayDensityRange(const UT_Vector2 &segment, int activeOnly) override;
    float rayDensity(float t, int activeOnly) override;
    UT_Vector2 getBounds(UT_BoundingBox &box) const override;
    GEO_MetaNode *cull(const UT_BoundingBox *region, UT_Vector2 &range) override;
    GEO_MetaNode *copyStructure() override;
    GEO_MetaNode *clone() const override;
    int rayMayHit(const GEO_MetaRay &ray) override;
    void collectRayEvents(const GEO_MetaRay &ray, GEO_MetaRayEventList &events) override;
    void gatherLeaves(std::vector<GEO_MetaLeaf *> &leaves) override;

protected:
    GEO_MetaNary(Kind kind, unsigned capacity);
    // A new empty node of the same kind.
    GEO_MetaNary *newOfKind(unsigned capacity) const;
    // Drops every child (the sum of a detail refills itself).
    void releaseChildren();

    // The start and the combination of ranges for this kind.
    UT_Vector2 rangeStart() const;
    void foldRange(UT_Vector2 &acc, const UT_Vector2 &r) const;

    std::vector<GEO_MetaNode *> myChildren;

private:
    Kind myKind;
};

class GEO_MetaSum : public GEO_MetaNary {
public:
    explicit GEO_MetaSum(unsigned capacity = 0) : GEO_MetaNary(SUM, capacity) {}
    GEO_MetaSum *asSum() override { return this; }
};

class GEO_MetaMax : public GEO_MetaNary {
public:
    explicit GEO_MetaMax(unsigned capacity = 0) : GEO_MetaNary(MAX, capacity) {}
    GEO_MetaMax *asMax() override { return this; }
};

class GEO_MetaMin : public GEO_MetaNary {
public:
    explicit GEO_MetaMin(unsigned capacity = 0) : GEO_MetaNary(MIN, capacity) {}
    GEO_MetaMin *asMin() override { return this; }
};

// The detail's sum over the fields of its metaball primitives, refilled on
// every rebuild.
class GEO_MetaSumDensity : public GEO_MetaSum {
public:
    GEO_MetaSumDensity() {}
    void append(GEO_MetaNode *child)
    {
        if (child && child != this)
            addChild(child);
    }
    void clearChildren() { releaseChildren(); }
};

// The base of the density leaves: a weight, a copy of a kernel record and
// the box outside which the density is 0.
class GEO_MetaLeaf : public GEO_MetaNode {
public:
    GEO_MetaLeaf();
    // Weight, kernel and bounds; no ray cache, references, parent or index.
    GEO_MetaLeaf(const GEO_MetaLeaf &src);

    GEO_MetaLeaf *asLeaf() override { return this; }
    UT_Vector2 getBounds(UT_BoundingBox &box) const override;
    GEO_MetaNode *cull(const UT_BoundingBox *region, UT_Vector2 &range) override;
    GEO_MetaNode *copyStructure() override { return this; }
    void collectRayEvents(const GEO_MetaRay &ray, GEO_MetaRayEventList &events) override;
    void gatherLeaves(std::vector<GEO_MetaLeaf *> &leaves) override { leaves.push_back(this); }

    virtual float setWeight(float w) { return myWeight = w; }
    virtual float getWeight() const { return myWeight; }
    virtual void setKernel(const GEO_MetaKernel &k) { myKernel = k; }
    // Applies m after the leaf's placement.
    virtual void transform(const UT_Matrix4 &m) = 0;
    virtual void updateBounds() = 0;
    // Weight 1, no ray cache, the first kernel; subclasses reset their own
    // placement.
    virtual void reset();

    const GEO_MetaKernel &getKernel() const { return myKernel; }
    const UT_BoundingBox &bounds() const { return myBounds; }
    GEO_MetaRayId rayId() const { return myRayId; }
    GEO_MetaRayId visitMark() const { return myVisitMark; }
    // The index hands a leaf its events once per ray: 1 when ray has
    // visited the leaf already.
    int visitedBy(const GEO_MetaRay &ray)
    {
        followEpoch(ray);
        return myVisitMark == ray.id();
    }
    void markVisited(const GEO_MetaRay &ray) { myVisitMark = ray.id(); }

protected:
    // 1 when the per-ray cache holds ray's coefficients; else the caller
    // computes them and records the id with holdRay.
    int holdsRay(const GEO_MetaRay &ray)
    {
        followEpoch(ray);
        return myRayId == ray.id();
    }
    void holdRay(const GEO_MetaRay &ray) { myRayId = ray.id(); }

    UT_BoundingBox myBounds;
    GEO_MetaRayId myRayId;
    GEO_MetaRayId myVisitMark;
    unsigned myMarkEpoch;
    float myWeight;
    GEO_MetaKernel myKernel;

private:
    // Ids repeat only across a wrap of the counter: a ray of another epoch
    // finds no cache and no mark.
    void followEpoch(const GEO_MetaRay &ray)
    {
        if (ray.epoch() != myMarkEpoch) {
            myRayId = 0;
            myVisitMark = 0;
            myMarkEpoch = ray.epoch();
        }
    }
};

// Q(x, y, z) = a x^2 + b y^2 + c z^2 + d xy + e xz + f yz + g x + h y + i z + j
// in double precision. Its symmetric matrix M (row vectors, Q = [p 1] M
// [p 1]^T) has the squares on the diagonal, half the cross terms off it and
// half the linear terms in the last row and column.
class GEO_MetaQuadric {
public:
    double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0, i = 0, j = 0;

    double value(const UT_Vector3 &p) const;
    // The terms of degree two at v.
    double quadraticPart(const UT_Vector3 &v) const;
    // Half the gradient at o, along v.
    double halfSlope(const UT_Vector3 &v, const UT_Vector3 &o) const;
    void gradient(const UT_Vector3 &p, UT_Vector3 &out) const;
    void toMatrix(UT_Matrix4 &m) const;
    void toMatrix(UT_DMatrix4 &m) const;
    void fromMatrix(const UT_Matrix4 &m);
    void fromMatrix(const UT_DMatrix4 &m);
    GEO_MetaQuadric &operator=(const UT_Matrix4 &m)
    {
        fromMatrix(m);
        return *this;
    }
    void scale(float s);
    void divide(float s);
    void addConstant(float s) { j += s; }
    void subtractConstant(float s) { j -= s; }
    // Q becomes D M D^T with D = m: the surface moves by the inverse of m.
    void transform(const UT_Matrix4 &m);
    // The box of the region Q <= 0 when it is an ellipsoid; 0 when an axis
    // has no real extent (the axes before it keep their new values).
    int getBounds(UT_BoundingBox &box) const;
    int getBounds(UT_Vector3 &min, UT_Vector3 &max) const;
    // The real roots of a x^2 + b x + c, lowest first; 0 (outputs
    // unchanged) when there are none.
    static int solveQuadratic(float a, float b, float c, float *lo, float *hi);
};

// The field of a metaball: weight * k(Q(p)), where the quadric maps the
// ellipsoid of influence to Q = 1 (the unit sphere before any transform).
class GEO_MetaBallDensity : public GEO_MetaLeaf {
public:
    GEO_MetaBallDensity();
    GEO_MetaBallDensity(const GEO_MetaBallDensity &src);

    UT_Vector2 densityRange(const UT_BoundingBox &box) const override;
    float density(const UT_Vector3 &p) const override;
    float densityGradient(const UT_Vector3 &p, UT_Vector3 &grad) const override;
    UT_Vector2 rayDensityRange(const UT_Vector2 &segment, int activeOnly) override;
    float rayDensity(float t, int activeOnly) override;
    GEO_MetaNode *clone() const override { return new GEO_MetaBallDensity(*this); }
    int rayMayHit(const GEO_MetaRay &ray) override;
    // Transforms compose: m applies after the placement held. A singular
    // m leaves nothing to evaluate: the density is 0 everywhere until
    // reset.
    void transform(const UT_Matrix4 &m) override;
    void updateBounds() override;
    void reset() override;

    const GEO_MetaQuadric &getQuadric() const { return myQuadric; }
    int isPlaced() const { return myPlaced; }
    // Q(origin + t dir) = rayA (t + rayB)^2 + rayC for the cached ray.
    float rayA() const { return myRayA; }
    float rayB() const { return myRayB; }
    float rayC() const { return myRayC; }

private:
    GEO_MetaQuadric myQuadric;
    float myRayA, myRayB, myRayC;
    int myPlaced;
};

// Samples of u^e for u = i / steps, i = 0..steps, shared between the
// superquadric leaves with the same exponent. The samples live in a
// UT_FunctionTable whose parameter is the exponent.
class GEO_MetaPowTable {
public:
    GEO_MetaPowTable(float exponent, int steps);
    float exponent() const { return myTable.getParam(); }
    // Below 0 the first sample, from 1 the last, linear in between.
    float lookup(float u) const;
    int steps() const { return myTable.getCount(); }
    const UT_FunctionTable &table() const { return myTable; }
    // Whether the samples could be allocated.
    bool valid() const { return myTable.getSamples() != nullptr; }

private:
    UT_FunctionTable myTable;
};

// The field of a meta superquadric: in the local frame the influence lies
// in the cube (-1, -1, -1) to (1, 1, 1); the xy exponent shapes horizontal
// sections, the z exponent the vertical profile. With the superquadric
// distance F = (|x|^2exy + |y|^2exy)^(ez/exy) + |z|^2ez of a local point
// (exy, ez the stored exponents), the density is weight * k(F^(1/ez)).
class GEO_MetaSQuadDensity : public GEO_MetaLeaf {
public:
    GEO_MetaSQuadDensity();
    GEO_MetaSQuadDensity(const GEO_MetaSQuadDensity &src);

    // Stored as twice the value given; bounds stay as they are.
    void setExponentXY(float e);
    void setExponentZ(float e);
    float getExponentXY() const { return myExponentXY / 2; }
    float getExponentZ() const { return myExponentZ / 2; }
    const UT_Matrix4 &getTransform() const { return myXform; }

    // The shared table of u^e (within 1e-5 of e); the cache keeps the 30
    // newest tables, and a table lives on while a leaf holds it.
    static std::shared_ptr<const GEO_MetaPowTable> getPowTable(float e);
    // How many tables the cache holds (for checks).
    static int powTableCount();

    UT_Vector2 densityRange(const UT_BoundingBox &box) const override;
    float density(const UT_Vector3 &p) const override;
    float densityGradient(const UT_Vector3 &p, UT_Vector3 &grad) const override;
    UT_Vector2 rayDensityRange(const UT_Vector2 &segment, int activeOnly) override;
    float rayDensity(float t, int activeOnly) override;
    GEO_MetaNode *clone() const override { return new GEO_MetaSQuadDensity(*this); }
    int rayMayHit(const GEO_MetaRay &ray) override;
    void transform(const UT_Matrix4 &m) override;
    void updateBounds() override;
    void reset() override;

    const GEO_MetaPowTable *tableXY() const { return myTableXY.get(); }
    const GEO_MetaPowTable *tableZ() const { return myTableZ.get(); }

private:
    void updateDerived();
    float localDensity(const UT_Vector3 &l) const;
    UT_Vector2 localRange(const UT_Vector2 &lx, const UT_Vector2 &ly, const UT_Vector2 &lz) const;
    int usable() const { return myPlaced && myExponentsValid; }

    float myExponentXY, myExponentZ;
    float myRatio, myZPowMinusOne, myRatioMinusOne;
    std::shared_ptr<const GEO_MetaPowTable> myTableXY, myTableZ, myTableInvZ;
    UT_Matrix4 myXform, myInverse;
    UT_Vector3 myLocalDir, myLocalOrigin;
    int myRayHits;
    int myPlaced;
    int myExponentsValid;
};

// A kd-tree cell: split along axis at split (axis 666 when not split),
// owning both halves; a leaf cell lists its leaves (not owned).
struct GEO_MetaKdNode {
    std::unique_ptr<GEO_MetaKdNode> left, right;
    std::vector<GEO_MetaLeaf *> items;
    int axis = 666;
    float split = 0;
    UT_BoundingBox box;

    ~GEO_MetaKdNode();
    // Splits the cell down to minCount leaves or depth 15; budget caps the
    // leaf references all cells may hold together, since leaves that
    // straddle a split are listed in both halves.
    static void build(GEO_MetaKdNode *node, const std::vector<GEO_MetaLeaf *> &items,
                      unsigned minCount, int depth, long &budget);
    static int chooseAxis(const UT_BoundingBox &box, const std::vector<GEO_MetaLeaf *> &items,
                          unsigned minCount);
};

// A kd-tree of the leaves of a tree: a ray visits only the cells it crosses
// and each leaf it meets adds its events once per ray. The index does not
// follow later moves of the leaves; rebuild it after them.
class GEO_MetaIndex : public GEO_MetaLeaf {
public:
    // Over the leaves of n; cells of one leaf are not split further.
    explicit GEO_MetaIndex(GEO_MetaNode &n);
    // Empty; cells of up to 15 leaves are not split.
    GEO_MetaIndex();
    ~GEO_MetaIndex() override;
    GEO_MetaIndex(const GEO_MetaIndex &) = delete;
    GEO_MetaIndex &operator=(const GEO_MetaIndex &) = delete;

    // Adds a leaf; the kd-tree is made again only by rebuild.
    void addLeaf(GEO_MetaLeaf *leaf);
    // 0 when there are no leaves; else remakes the kd-tree, 1.
    virtual int rebuild();

    void collectRayEvents(const GEO_MetaRay &ray, GEO_MetaRayEventList &events) override;

    // The density slots hold placeholders: an index has no field.
    UT_Vector2 densityRange(const UT_BoundingBox &) const override { return UT_Vector2(0, 0); }
    float density(const UT_Vector3 &) const override { return 1.0f; }
    float densityGradient(const UT_Vector3 &, UT_Vector3 &) const override { return 1.0f; }
    UT_Vector2 rayDensityRange(const UT_Vector2 &, int) override { return UT_Vector2(0, 0); }
    float rayDensity(float t, int) override { return t; }
    int rayMayHit(const GEO_MetaRay &) override { return 0; }
    void transform(const UT_Matrix4 &) override {}
    void updateBounds() override {}
    GEO_MetaNode *clone() const override;

    const GEO_MetaKdNode *root() const { return myRoot.get(); }
    unsigned minCount() const { return myMinCount; }
    int leafCount() const { return int(myLeaves.size()); }

private:
    struct StackEntry {
        GEO_MetaKdNode *node;
        float tnear, tfar;
    };

    std::unique_ptr<GEO_MetaKdNode> myRoot;
    unsigned myMinCount;
    std::vector<GEO_MetaLeaf *> myLeaves;
    std::vector<StackEntry> myStack;
};
