// The base of the ray tree's leaves: one leaf stands for a primitive, for a
// piece of one (a mesh cell, a grid cell, a run of polygon edges, a spline
// span or patch) or for all metaballs of a detail. The tree routes every
// geometric question to the leaves through four virtual operations.
#pragma once

#include "math/UT_MatrixFwd.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

#include <cstdint>

class GEO_Primitive;
class GU_RayInfo;
struct GU_RayMinInfo;

// An axis-aligned box: lo[a], hi[a] per axis.
struct GU_RayBox {
    float lo[3] = {0, 0, 0};
    float hi[3] = {0, 0, 0};

    void initPoint(const UT_Vector3 &p);
    void enlarge(const UT_Vector3 &p);
    void enlarge(const GU_RayBox &b)
    {
        for (int a = 0; a < 3; a++) {
            lo[a] = b.lo[a] < lo[a] ? b.lo[a] : lo[a];
            hi[a] = b.hi[a] > hi[a] ? b.hi[a] : hi[a];
        }
    }
    // Widens each side by relative * extent + absolute of that axis.
    void expand(float relative, float absolute);
    // Closed test: touching boxes overlap.
    bool overlaps(const GU_RayBox &b) const
    {
        for (int a = 0; a < 3; a++)
            if (b.lo[a] > hi[a] || b.hi[a] < lo[a])
                return false;
        return true;
    }
    bool contains(const UT_Vector3 &p) const;
    // Squared distance from p (0 inside) and between two boxes (0 when
    // they overlap).
    float distance2(const UT_Vector3 &p) const;
    float distance2(const GU_RayBox &b) const;
    bool isFinite() const;
};

// What a leaf stands for; decides the pairings of leaf against leaf.
enum class GU_RayLeafKind {
    Base,
    Quadric,
    Meta,
    Triangle,
    Polygon,
    Face,
    Quad,
    Grid,
    Polyline,
    BezierCurve,
    NURBCurve,
    BezierSurface,
    NURBSurface
};

class GU_RayLeaf {
public:
    // Stores prim; with a primitive the box is its bounding box expanded by
    // 0.001 relative and 0.001 absolute.
    explicit GU_RayLeaf(const GEO_Primitive *prim);
    virtual ~GU_RayLeaf() {}
    GU_RayLeaf(const GU_RayLeaf &) = delete;
    GU_RayLeaf &operator=(const GU_RayLeaf &) = delete;

    // Intersections of this piece with other's, recorded into info; -1 when
    // the pair of kinds is not supported.
    virtual int intersect(GU_RayLeaf &other, GU_RayInfo &info);
    // Hits recorded into info (0 when none); negative ends the query.
    virtual int sendRay(const UT_Vector3 &org, const UT_Vector3 &dir, GU_RayInfo &info);
    // 1 when a pair (a point) nearer than info.best was found and recorded.
    virtual int minDistance(GU_RayLeaf &other, GU_RayMinInfo &info);
    virtual int minDistance(const UT_Vector3 &p, GU_RayMinInfo &info);
    virtual GU_RayLeafKind kind() const { return GU_RayLeafKind::Base; }

    // Adds delta to the reference count; the leaf deletes itself when the
    // count reaches 0.
    void addRef(int delta);
    int refCount() const { return int(myRefFlags & theCountMask); }
    bool isDegenerate() const { return (myRefFlags & theDegenerateBit) != 0; }
    void setDegenerate() { myRefFlags |= theDegenerateBit; }
    bool subclassFlag() const { return (myRefFlags & theSubclassBit) != 0; }
    void setSubclassFlag(bool on)
    {
        myRefFlags = on ? (myRefFlags | theSubclassBit) : (myRefFlags & ~theSubclassBit);
    }

    const GEO_Primitive *prim() const { return myPrim; }
    const GU_RayBox &box() const { return myBox; }
    GU_RayBox &box() { return myBox; }

    // The two axes onto which a planar piece with normal n is projected:
    // the axis of the largest component is dropped (x before y before z on
    // ties), the others are returned in increasing order.
    static void dominantAxes(const UT_Vector3 &n, int &a, int &b);

    int myLastQuery = -1; // serial of the last query that tested the leaf

    static constexpr uint32_t theCountMask = 0x3fffffffu;
    static constexpr uint32_t theDegenerateBit = 0x40000000u;
    static constexpr uint32_t theSubclassBit = 0x80000000u;

protected:
    const GEO_Primitive *myPrim;
    GU_RayBox myBox;

private:
    uint32_t myRefFlags = 0;
};

// A ray in a primitive's local space: unit direction and the scale that
// turns a local distance tl into tl / scale along the caller's direction.
struct GU_LocalRay {
    GU_LocalRay(const UT_Vector3 &org, const UT_Vector3 &dir, const UT_Matrix4 *xform = nullptr);
    UT_Vector3 org;
    UT_Vector3 dir;
    float scale;
    // The caller's ray, for checks in world units.
    UT_Vector3 worldOrg;
    UT_Vector3 worldDir;
};

// Finite in every component.
bool GUrayFinite(const UT_Vector3 &p);
bool GUrayFinite(const UT_Vector4 &p);
