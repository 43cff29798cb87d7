// The 3D geometry detail: points with homogeneous positions, primitives,
// four attribute dictionaries, stashes of reusable points and primitives,
// and the copy, merge, transform and file reading operations.
#pragma once

#include "geo/GB_Basis.h"
#include "geo/GB_Detail.h"
#include "geo/GB_ElementWalk.h"
#include "geo/GEO_AttribDict.h"
#include "geo/GEO_Scratch.h"
#include "geo/GEO_Primitive.h"
#include "io/VFS_Open.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"
#include "math/UT_MatrixFwd.h"

#include <cstdint>
#include <iosfwd>
#include <utility>
#include <vector>

class GB_MemBuf;
class GEO_Face;
class GEO_MetaSumDensity;

// Byte offsets of float attribute components that a metaball blend reads
// in the metaballs' values (first) and writes in the new values (second).
typedef std::vector<std::pair<int, int>> GEO_MetaBlendOffsets;

// The detail's metaball cache: the metaball primitives found by the last
// rebuild and the sum of their densities, which the cache holds a
// reference to.
class GEO_MetaCache {
public:
    // A metaball whose density at a point lies within this of 0 adds
    // nothing to the values blended there.
    static constexpr float BLEND_TOLERANCE = 0.00001f;

    GEO_MetaCache() {}
    ~GEO_MetaCache();
    GEO_MetaCache(const GEO_MetaCache &) = delete;
    GEO_MetaCache &operator=(const GEO_MetaCache &) = delete;

    // One metaball's part of a blend: d times each listed float of source
    // is added to the matching float of target (source null: nothing is
    // added). 0 when d lies within the tolerance, the metaball then
    // counting for nothing; else 1.
    static int blendContribution(char *target, const char *source,
                                 const GEO_MetaBlendOffsets &offsets, float d);

    // The blend at pos: the listed floats of out become 0, then each cached
    // metaball, from the last to the first, adds its density at pos times
    // its values: those of its first vertex for the vertex dictionary
    // (GEO_VERTEX_DICT), else those of that vertex's point.
    void blendAttributes(GB_AttributeData &out,
                         const GEO_MetaBlendOffsets &offsets, int dict,
                         const UT_Vector3 &pos) const;

    std::vector<GEO_Primitive *> prims;
    GEO_MetaSumDensity *density = nullptr;
};

// Standard attribute numbers.
enum {
    GEO_ATTRIB_NORMAL = 0,
    GEO_ATTRIB_TEXTURE = 1,
    GEO_ATTRIB_VELOCITY = 2,
    GEO_ATTRIB_MATERIAL = 3,
    GEO_ATTRIB_DIFFUSE = 4,
    GEO_ATTRIB_ALPHA = 5,
    GEO_ATTRIB_DISTANCE = 7,
    GEO_ATTRIB_LOD = 8
};

// Attribute classes of the detail's attribute operations.
enum { GEO_POINT_DICT = 0, GEO_VERTEX_DICT = 1, GEO_PRIMITIVE_DICT = 2, GEO_DETAIL_DICT = 3 };

// Which kept primitive appendReusedPrimitive hands out.
enum GEO_ReuseFit { GEO_REUSE_LAST = 0, GEO_REUSE_SMALLEST = 1 };

class GEO_Detail : public GB_Detail {
public:
    GEO_Detail();
    ~GEO_Detail() override;

    // -- GB_Detail -----------------------------------------------------
    void clear() override;
    // A named file loads through the data door: trusted, or at the given
    // access (the caller's trust). With an interrupt the reader polls it
    // every few thousand elements and fails the load once it says stop.
    int load(const char *fileName) override;
    int load(const char *fileName, const VFS_Access &access,
             UT_Interrupt *interrupt = nullptr);
    int load(std::istream &is) override;
    int readVertex(std::istream &is, GB_Vertex &v, int binary) override;
    // count vertex records in a row, as readVertex reads each one; binary
    // point references held in memory are decoded where they lie.
    int readVertices(std::istream &is, GEO_Vertex *v, unsigned count, int binary);
    // The same binary point references taken straight from the reader's
    // memory (the detail has no vertex values); fails without taking
    // anything when fewer than count are left.
    int readVertices(GB_MemBuf &mb, GEO_Vertex *v, unsigned count);
    void deletePrimitive(unsigned index, int andPoints) override;
    using GB_Detail::deletePrimitive;
    void deletePrimitives(const GB_PrimitiveGroup &grp, int andPoints) override;
    int getPointBBox(UT_BoundingBox *box, const GB_PointGroup *grp = nullptr) const override;
    int getPointBoundingSphere(UT_BoundingSphere &s, const GB_PointGroup *grp,
                               int refine) const override;
    // Final: the binary reader appends its primitives the same way itself.
    GEO_Primitive *appendPrimitive(unsigned typeId) final;
    unsigned getPrimitiveTypeId(const char *name) const override;
    const char *getPrimitiveTypeName(unsigned typeId) const override;
    // The primitive factory: a primitive of that type belonging to this
    // detail (not inserted), or null.
    virtual GEO_Primitive *newPrimitive(unsigned typeId) = 0;
    // A primitive of that type appended, for a taker that sets it whole
    // (its vertices, points, sizes, bases and flags): one that a deletion
    // in this detail emptied and kept, with its storage (a detail rebuilt
    // every cook then makes no heap call for it), else a new one as
    // appendPrimitive makes. Its primitive values hold the defaults. fit
    // says which kept one: the last kept, or the one of least storage
    // (heldVertexRoom), for an edit that makes its largest piece first and
    // smaller ones after (a piece cut in U, then its pieces in V): the
    // storage that held least grows into the large piece, the roomy ones
    // serve the small pieces, and after a few cooks every kept primitive
    // holds the largest piece, where the last kept can hand small storage
    // to the large piece cook after cook.
    GEO_Primitive *appendReusedPrimitive(unsigned typeId, GEO_ReuseFit fit = GEO_REUSE_LAST);

    // -- Lists ----------------------------------------------------------
    GEO_PointList &points() { return static_cast<GEO_PointList &>(pointList()); }
    const GEO_PointList &points() const { return static_cast<const GEO_PointList &>(pointList()); }
    GEO_PrimList &primitives() { return static_cast<GEO_PrimList &>(primitiveList()); }
    const GEO_PrimList &primitives() const
    {
        return static_cast<const GEO_PrimList &>(primitiveList());
    }
    GEO_Point *point(unsigned i) const { return points().entry(i); }
    GEO_Primitive *primitive(unsigned i) const { return primitives().entry(i); }

    GEO_PointAttribDict &pointAttribs() { return myPointAttribs; }
    const GEO_PointAttribDict &pointAttribs() const { return myPointAttribs; }
    GEO_VertexAttribDict &vertexAttribs() { return myVertexAttribs; }
    const GEO_VertexAttribDict &vertexAttribs() const { return myVertexAttribs; }
    GEO_PrimAttribDict &primitiveAttribs() { return myPrimAttribs; }
    const GEO_PrimAttribDict &primitiveAttribs() const { return myPrimAttribs; }
    GEO_DetailAttribDict &attribs() { return myDetailAttribs; }
    const GEO_DetailAttribDict &attribs() const { return myDetailAttribs; }

    int metaCount() const { return myMetaCount; }
    int transformCount() const { return myTransformCount; }
    void countMeta(int d) { myMetaCount += d; }
    void countTransform(int d) { myTransformCount += d; }

    // -- Stashes ----------------------------------------------------------
    void stashAll();
    void destroyStashed();
    const UT_PtrArray &stashedPoints() const { return myStashedPoints; }
    // The stashed primitives; a slot a primitive was taken from below the
    // last one is null (see takeStashedPrimitiveOf).
    const UT_PtrArray &stashedPrimitives() const { return myStashedPrims; }
    // For factories: takes the last stashed primitive of that type out of
    // the stash (told it is no longer stashed, mask words sized), or null.
    // A detail with nothing of the type stashed answers without a call (a
    // reader asks once for every primitive it makes).
    GEO_Primitive *takeStashedPrimitive(unsigned typeId)
    {
        return (myStashedTypes & typeId) ? takeStashedPrimitiveOf(typeId) : nullptr;
    }

    // -- Points ------------------------------------------------------------
    // Inline: a builder appends millions of points.
    GEO_Point *appendPoint(GEO_Point *before = nullptr)
    {
        GEO_Point *pt = takeStashedPoint(theGBwalkAhead);
        if (myPointAttribs.getAllocSize() > 0)
            myPointAttribs.fillDefaults(pt->getData(), 1);
        insertPoint(pt, before);
        return pt;
    }
    GEO_Point *appendPoint(const UT_Vector4 &pos, GB_AttributeData &values, short steal,
                           GEO_Point *before = nullptr);
    // Points by the thousand, for a builder that knows its count: appends
    // count points as appendPoint() does, one after another, taken back
    // from the end of the stash first, and hands them out in points.
    // Throws std::bad_alloc as appendPoint() does when memory is out.
    void appendPoints(unsigned count, GEO_Point **points);
    void translatePoints(const UT_Vector3 &delta, const GB_PointGroup *grp = nullptr);
    void translate(const UT_Vector3 &delta, const GB_PrimitiveGroup *prims,
                   const GB_PointGroup *pts);
    void transformPoints(const UT_Matrix4 &m, const GB_PointGroup *grp = nullptr,
                         int reserved = 0, int positionsOnly = 0, int keepLength = 0,
                         int flipOnMirror = 0);
    void transform(const UT_Matrix4 &m, const GB_PrimitiveGroup *prims = nullptr,
                   const GB_PointGroup *pts = nullptr, int positionsOnly = 0,
                   int keepLength = 0, int flipOnMirror = 0);
    // What a merge has just appended, transformed without a group: the
    // points from firstPoint on and, with prims set, the primitives from
    // firstPrim on, as transform() (prims set) or transformPoints() (points
    // only) place the members of groups. Gathering them in groups would
    // visit every element of the detail.
    void transformFrom(const UT_Matrix4 &m, unsigned firstPoint, unsigned firstPrim,
                       int prims, int keepLength = 0, int flipOnMirror = 0);

    // -- Primitives --------------------------------------------------------
    GEO_Primitive *appendPrimitive(unsigned typeId, GEO_Primitive *before,
                                   const GEO_Primitive *copyFrom, int pointMapOffset);
    GEO_Primitive *insertPrimitive(GEO_Primitive *prim, GEO_Primitive *before,
                                   const GEO_Primitive *copyFrom, int pointMapOffset);
    // Polygons built by the thousand, by a builder that knows its counts
    // and gives every vertex record its point itself: appends count
    // polygons, each of vertices records that refer to no point
    // (GEO_Face::resetVertices) and closed or open, and hands them out in
    // faces. They are taken back from the end of the stash for as long as
    // it ends in polygons (the stash of a detail rebuilt the same way
    // does), without a search, and made new after. The detail notes one
    // change of its vertex lists for them all. The count appended: fewer
    // only when memory is out.
    //
    // With refs, the polygons are also given their points: refs holds the
    // references (GBpoolRefOf, none 0) of vertices points for each polygon
    // in turn. Each polygon is then written once, while its memory is at
    // hand, and one taken back that refers to those points already is only
    // read (GEO_Face::setPointRefs).
    unsigned appendPolygons(unsigned count, unsigned vertices, int closed, GEO_Face **faces,
                            const uint32_t *refs = nullptr);
    void checkSplineWeights();

    // -- Attributes -----------------------------------------------------
    int addAttribute(const char *name, int size, int type, const void *def, int attribClass);
    int findAttribute(const char *name, int size, int type, int attribClass) const;
    void destroyAttribute(const char *name, int size, int type, int attribClass);
    void mergeDictionaries(const GEO_Detail &src);

    int addStandardAttribute(int attribClass, int number);
    int findStandardAttribute(int attribClass, int number) const;
    void destroyStandardAttribute(int attribClass, int number);
    static int standardAttributeFromName(const char *name, int *number);

    int addNormalAttribute(int c) { return addStandardAttribute(c, GEO_ATTRIB_NORMAL); }
    int findNormalAttribute(int c) const { return findStandardAttribute(c, GEO_ATTRIB_NORMAL); }
    void destroyNormalAttribute(int c) { destroyStandardAttribute(c, GEO_ATTRIB_NORMAL); }
    int addTextureAttribute(int attribClass, int layer = 0);
    int findTextureAttribute(int attribClass, int layer = 0, int *layers = nullptr) const;
    void destroyTextureAttribute(int c) { destroyStandardAttribute(c, GEO_ATTRIB_TEXTURE); }
    int addVelocityAttribute(int c) { return addStandardAttribute(c, GEO_ATTRIB_VELOCITY); }
    int findVelocityAttribute(int c) const { return findStandardAttribute(c, GEO_ATTRIB_VELOCITY); }
    void destroyVelocityAttribute(int c) { destroyStandardAttribute(c, GEO_ATTRIB_VELOCITY); }
    int addMaterialAttribute(int c) { return addStandardAttribute(c, GEO_ATTRIB_MATERIAL); }
    int findMaterialAttribute(int c) const { return findStandardAttribute(c, GEO_ATTRIB_MATERIAL); }
    void destroyMaterialAttribute(int c) { destroyStandardAttribute(c, GEO_ATTRIB_MATERIAL); }
    int addDiffuseAttribute(int c) { return addStandardAttribute(c, GEO_ATTRIB_DIFFUSE); }
    int findDiffuseAttribute(int c) const { return findStandardAttribute(c, GEO_ATTRIB_DIFFUSE); }
    void destroyDiffuseAttribute(int c) { destroyStandardAttribute(c, GEO_ATTRIB_DIFFUSE); }
    int addAlphaAttribute(int c) { return addStandardAttribute(c, GEO_ATTRIB_ALPHA); }
    int findAlphaAttribute(int c) const { return findStandardAttribute(c, GEO_ATTRIB_ALPHA); }
    void destroyAlphaAttribute(int c) { destroyStandardAttribute(c, GEO_ATTRIB_ALPHA); }
    int addDistanceAttribute(int c) { return addStandardAttribute(c, GEO_ATTRIB_DISTANCE); }
    int findDistanceAttribute(int c) const { return findStandardAttribute(c, GEO_ATTRIB_DISTANCE); }
    void destroyDistanceAttribute(int c) { destroyStandardAttribute(c, GEO_ATTRIB_DISTANCE); }
    int addLodAttribute(int c) { return addStandardAttribute(c, GEO_ATTRIB_LOD); }
    int findLodAttribute(int c) const { return findStandardAttribute(c, GEO_ATTRIB_LOD); }
    void destroyLodAttribute(int c) { destroyStandardAttribute(c, GEO_ATTRIB_LOD); }

    // -1 also when the memory budget refuses value (the refusal is on the
    // error stack; the elements keep what they held).
    int addIndexAttribute(const char *name, const char *value, int attribClass);
    int findIndexAttribute(const char *name, int attribClass) const;
    void destroyIndexAttribute(const char *name, int attribClass);

    int addTubeCaptureAttribute();
    int findTubeCaptureAttribute() const;
    void destroyTubeCaptureAttribute();
    int addCapturePathAttribute();
    int findCapturePathAttribute() const;
    void destroyCapturePathAttribute();
    int addCaptureDataAttribute(int regions);
    int findCaptureDataAttribute() const;
    void destroyCaptureDataAttribute();
    int growCaptureDataAttribute(int regions);
    int addPointCaptureAttribute(int bytes);
    int findPointCaptureAttribute() const;
    void destroyPointCaptureAttribute();
    int growPointCaptureAttribute(int extraBytes);

    void mergeDetailAttributes(const GEO_Detail &src, int pointBase);
    void mergeCaptureAttributes(const GEO_Detail &src, int pointBase);

    // -- Copy and merge ---------------------------------------------------
    int copy(const GEO_Detail &src, int phase = 0);
    void copyElements(const GEO_Detail &src, int withPrimGroups);
    void copyPoints(const GEO_Detail &src, int withGroups);
    // The values of src written into this detail, which holds src's
    // structure (the caller knows it: the same points, the same polygons
    // of the same vertices, in the same order, and the same groups):
    // positions, point, vertex and primitive values and the polygons'
    // closed marks. Each value layout of this detail begins with src's
    // (beginsWithLayout); the bytes of attributes past src's keep what they
    // hold. Nothing is allocated. 0 when the counts, the layouts or the
    // primitive types do not allow it (only polygons do; neither detail may
    // have detail attributes): some values may have been written then, and
    // the caller copies whole.
    int copyValues(const GEO_Detail &src);
    void merge(const GEO_Detail &src, const GB_PrimitiveGroup *grp = nullptr, int withGroup = 0,
               int prepend = 0);
    void mergePoints(const GEO_Detail &src, const GB_PointGroup *grp, int mapOffset);

    // -- Vertices ---------------------------------------------------------
    void copyVertex(GEO_Vertex *dst, const GEO_Vertex *src, int shallow) const;
    void lerpVertex(GEO_Vertex *dst, const GEO_Vertex *src, float w,
                    const GB_AttribOffsetList *pointFloats,
                    const GB_AttribOffsetList *vertexFloats) const;

    // -- Metaball cache ---------------------------------------------------
    GEO_MetaSumDensity *buildMetaCache(const GB_PrimitiveGroup *grp = nullptr);
    const GEO_MetaCache *metaCache() const { return myMetaCache.get(); }

    // -- File reading -----------------------------------------------------
    int loadExtra(std::istream &is, int binary);
    int loadPointAscii(std::istream &is, GEO_Point &pt);
    int loadPointBinary(std::istream &is, GEO_Point &pt, unsigned char *key);
    // The point from a merge or copy map value of a source point's block
    // (0 for none).
    GEO_Point *mappedPoint(const GEO_Point &srcPt, int mapOffset) const;

    // Bytes of value blocks a load may still allocate; the reader sets it
    // while it runs (negative: no limit).
    int64_t loadBudget() const { return myLoadBudget; }
    // Called for every primitive read: kept inline.
    int spendLoadBudget(int64_t bytes)
    {
        if (myLoadBudget < 0)
            return 1;
        if (bytes < 0 || bytes > myLoadBudget)
            return 0;
        myLoadBudget -= bytes;
        return 1;
    }

    // The largest file the reader reads into memory.
    static const int64_t theMaxFileBytes = int64_t(1) << 30;

    int loadPrimitiveRun(unsigned type, int n, std::istream &is, int binary) override;

    // The lenders of lists to the edits of this detail's primitives: of
    // floats, rows of floats, doubles, integers, value blocks, control
    // values, positions and bases.
    GEO_ScratchLender<float> &floatScratch() { return myFloatScratch; }
    GEO_ScratchLender<UT_Vector4> &positionScratch() { return myPositionScratch; }
    GEO_ScratchLender<std::vector<float>> &floatRowsScratch() { return myFloatRowsScratch; }
    GEO_ScratchLender<double> &doubleScratch() { return myDoubleScratch; }
    GEO_ScratchLender<int> &intScratch() { return myIntScratch; }
    GEO_ScratchLender<GB_NURBBasis> &basisScratch() { return myBasisScratch; }
    GEO_ScratchLender<GB_AttributeData> &valueScratch() { return myValueScratch; }
    GEO_ScratchLender<GEO_ControlValue> &controlScratch() { return myControlScratch; }

protected:
    // Told of the polygons appendPolygons took back from the stash before
    // they are handed out, as the factory tells a library above of every
    // primitive it takes back: what the library keeps beside a primitive
    // is stale then. Only called when one of them carries an extension.
    virtual void polygonsTakenBack(GEO_Face *const *, unsigned) {}
    // Told of a deleted primitive kept for appendReusedPrimitive (kept 1),
    // and of one that leaves the kept ones (kept 0: taken back, for the
    // same reason, or about to be deleted).
    virtual void primitiveKept(GEO_Primitive *, int) {}
    // Told when a file has been read into the detail in place of what it
    // held, while the former contents still live (they are destroyed right
    // after): reading a file clears the detail as its clear does, so a
    // library above drops what it keeps beside the former contents here.
    virtual void contentsReplacedByLoad() {}
    // Deleted primitives that can be emptied are kept for
    // appendReusedPrimitive, up to theMaxRetired of them.
    void retirePrimitive(GB_Primitive *prim) override;

private:
    // The steps of transformPoints() and transform(): with a group its
    // members, otherwise the elements from the first number on.
    void transformPointsOf(const UT_Matrix4 &m, const GB_PointGroup *grp, unsigned firstPoint,
                           int positionsOnly, int keepLength, int flipOnMirror);
    void transformOf(const UT_Matrix4 &m, const GB_PrimitiveGroup *prims,
                     const GB_PointGroup *pts, unsigned firstPoint, unsigned firstPrim,
                     int positionsOnly, int keepLength, int flipOnMirror);

    // The last stashed point, or a new one when none is left. Stashed
    // points are taken from the end: the memory of the one ahead places
    // further is asked for early, as the caller writes each one.
    GEO_Point *takeStashedPoint(unsigned ahead)
    {
        const unsigned stashed = myStashedPoints.count();
        if (stashed > ahead)
            GBaskAhead(myStashedPoints.data(), stashed, stashed - 1 - ahead);
        GEO_Point *pt = static_cast<GEO_Point *>(myStashedPoints.removeLast());
        return pt ? pt : new GEO_Point;
    }
    // takeStashedPrimitive once something of the type may be stashed.
    GEO_Primitive *takeStashedPrimitiveOf(unsigned typeId);
    // Takes the last stashed primitive out, and the emptied slots below
    // it, so that the stash ends in a primitive or is empty.
    GEO_Primitive *popStashedPrimitive();
    // The run of appendPolygons given refs in a detail whose polygons take
    // nothing beside their records (see appendPolygons).
    unsigned takeStashedPolygonRun(unsigned count, unsigned vertices, int closed,
                                   GEO_Face **faces, const uint32_t *refs);
    int loadBody(std::istream &is, int form);
    void swapContents(GEO_Detail &other);
    // No elements, groups, attributes or metaball cache: a failed load has
    // nothing to put back.
    bool holdsNothing() const;
    void emptyAfterFailedLoad();
    void mapPointGroups(const GEO_Detail &src, const GB_PointGroup *skip, int mapOffset);
    GEO_ElemAttribDict *elementDict(int attribClass);
    const GEO_ElemAttribDict *elementDict(int attribClass) const;
    void recountPrimitiveKinds();

    // Deletes the primitives kept for appendReusedPrimitive.
    void destroyRetired();
    // Takes a kept primitive of the type out of the kept ones (not yet
    // inserted, its mask words sized), or null: the last kept of the type,
    // or with GEO_REUSE_SMALLEST the one of least heldVertexRoom (the later
    // kept among equals).
    GEO_Primitive *takeRetiredPrimitive(unsigned typeId, GEO_ReuseFit fit = GEO_REUSE_LAST);

    // The most deleted primitives kept for reuse: enough for the pieces an
    // edit makes every cook, not a second copy of a large detail.
    static const unsigned theMaxRetired = 1024;

    UT_PtrArray myStashedPoints;
    UT_PtrArray myStashedPrims;
    // Deleted primitives, emptied, kept for appendReusedPrimitive.
    UT_PtrArray myRetiredPrims;
    // The type bits of the kept ones (clear: none of that type is kept), so
    // that building a type none was kept of walks nothing.
    unsigned myRetiredTypes = 0;
    // The type bits of the stashed primitives (a type whose bit is clear is
    // not in the stash), so that asking for a missing type does not walk a
    // stash of millions.
    unsigned myStashedTypes = 0;
    // Per type bit: no primitive of the type lies at or above this slot of
    // the stash. A primitive taken from below the last slot leaves its
    // slot null (the slots keep their places), so a search for a type
    // starts where the previous one stopped and each type walks the stash
    // once between two stashAll calls, whatever the order primitives of
    // several types are asked for in.
    unsigned myStashScanFrom[32] = {};
    // The stashed primitives were told they are (the detail counted
    // transform primitives when it stashed them).
    bool myStashTold = false;
    GEO_PointAttribDict myPointAttribs;
    GEO_PrimAttribDict myPrimAttribs;
    GEO_VertexAttribDict myVertexAttribs;
    GEO_DetailAttribDict myDetailAttribs;
    std::unique_ptr<GEO_MetaCache> myMetaCache;
    GEO_ScratchLender<float> myFloatScratch;
    GEO_ScratchLender<UT_Vector4> myPositionScratch;
    GEO_ScratchLender<std::vector<float>> myFloatRowsScratch;
    GEO_ScratchLender<double> myDoubleScratch;
    GEO_ScratchLender<int> myIntScratch;
    GEO_ScratchLender<GB_NURBBasis> myBasisScratch;
    GEO_ScratchLender<GB_AttributeData> myValueScratch;
    GEO_ScratchLender<GEO_ControlValue> myControlScratch;
    int myMetaCount;
    int myTransformCount;
    int myPointTargetEnd;
    int myPointStart;
    int myPrimTargetEnd;
    int myPrimStart;
    int64_t myLoadBudget;
    // Where the reader takes reusable points from (null: this detail's own
    // stash).
    UT_PtrArray *myLoadStash = nullptr;

    friend class GEO_ScratchDetail;
};
