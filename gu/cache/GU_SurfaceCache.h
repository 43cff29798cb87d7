// The display cache of spline surfaces: a grid of evaluated positions and
// normals at a level of detail (shaded), or isoparm samples (wire), plus
// for trimmed surfaces the extra samples and strips of the trim
// tessellation. Cheap changes (a translation, a transform, a changed
// rectangle of points) are folded into the samples.
#pragma once

#include "geo/GB_Attribute.h"
#include "gu/cache/GU_CacheAttribs.h"
#include "gu/cache/GU_DisplayCache.h"
#include "gu/GU_TrimTessellate.h"
#include "math/UT_Vector3.h"
#include "math/UT_Vector4.h"

#include <memory>
#include <string>
#include <vector>

class GEO_Point;

// What the cache needs of a surface. Direction 0 is U, 1 is V. The
// breakpoints of a direction are its knot values at the valid indices
// first..last, a run of equal values being one breakpoint; the cache lays
// its samples out by breakpoint: steps samples per span between two
// breakpoints, plus the last one unless the direction is wrapped.
class GU_CacheSurface {
public:
    virtual ~GU_CacheSurface() {}
    virtual void getValidInterval(int dir, int &first, int &last) const = 0;
    virtual float getBreakpoint(int dir, int index) const = 0;
    // The breakpoint of a valid index: how many greater values lie after
    // the first valid index up to it. The default takes every index for a
    // breakpoint of its own.
    virtual int getBreakpointIndex(int dir, int index) const;
    virtual int isWrapped(int dir) const = 0;
    virtual int evaluate(float u, float v, UT_Vector4 &pos) const = 0;
    virtual int evaluateNormal(float u, float v, UT_Vector3 &nml) const = 0;
    // The trim loop tree of the surface's trim profiles (the surface keeps
    // it until the next call), or null for an untrimmed surface. A build
    // polls interrupt (null: none).
    virtual const GD_TrimLoop *getTrimLoops(UT_Interrupt *interrupt) const
    {
        (void)interrupt;
        return nullptr;
    }
    // Positions at every (u[i], v[j]) into out[i * nv + j]; the default
    // evaluates them one by one.
    virtual void evaluateGrid(const float *u, int nu, const float *v, int nv,
                              UT_Vector4 *out) const;

    // The distinct breakpoint values of the valid indices of dir.
    void getBreakpointValues(int dir, std::vector<float> &out) const;
    // The sample parameters of dir: steps per span from the breakpoint
    // values, and the last breakpoint unless dir is wrapped.
    void getSampleValues(int dir, int steps, std::vector<float> &out) const;
    // The whole grid of steps samples per span in both directions, U-major
    // (getSampleValues of each direction), with the listed values when
    // values is given. The default evaluates it sample by sample.
    virtual void evaluateLattice(int steps, UT_Vector4 *out, GB_AttributeData *values,
                                 const GB_AttribOffsetList &list) const;
    // The isoparms at steps samples per span: the lines along V at every U
    // breakpoint (the last one only when U is open), each with the V
    // samples, then the lines along U at every V breakpoint, each with the U
    // samples; with the listed values when values is given. The default
    // evaluates them sample by sample.
    virtual void evaluateIsoparms(int steps, UT_Vector4 *out, GB_AttributeData *values,
                                  const GB_AttribOffsetList &list) const;

    // Attributes. The size of a point (attribClass 0) or vertex (1) value
    // block of the surface's detail, 0 when it has none.
    virtual int getAttributeSize(int attribClass) const
    {
        (void)attribClass;
        return 0;
    }
    // The position and the listed float values (offsets into a value
    // block of getAttributeSize bytes) at (u, v). The default evaluates
    // the position only and leaves the values as they are.
    virtual int evaluateWithAttributes(float u, float v, UT_Vector4 &pos,
                                       GB_AttributeData &values,
                                       const GB_AttribOffsetList &list) const
    {
        (void)values;
        (void)list;
        return evaluate(u, v, pos);
    }
    // The grid form of evaluateWithAttributes: values[i * nv + j] goes with
    // out[i * nv + j]; the default evaluates sample by sample.
    virtual void evaluateGridWithAttributes(const float *u, int nu, const float *v, int nv,
                                            UT_Vector4 *out, GB_AttributeData *values,
                                            const GB_AttribOffsetList &list) const;
};

class GU_SurfaceCache;

// Trim samples of one surface cache.
class GU_SurfaceTrimTessellator : public GU_TrimTessellator {
public:
    GU_SurfaceTrimTessellator(GU_SurfaceCache *cache, const GU_CacheSurface *surface)
        : myCache(cache), mySurface(surface)
    {
    }
    void evaluateWindow(float u0, float u1, float v0, float v1,
                        UT_Interrupt *interrupt) override;

protected:
    int gridSample(int a, int b) override;
    int newSample(float u, float v) override;
    size_t trimSampleBytes() const override;

private:
    GU_SurfaceCache *myCache;
    const GU_CacheSurface *mySurface;
};

class GU_TrimCache {
public:
    std::unique_ptr<GU_TrimStrips> strips;
    std::unique_ptr<GU_SurfaceTrimTessellator> tessellator;
    // 1 the whole domain is kept, 0 none of it, -1 partly trimmed.
    int coverage = -1;
    std::vector<UT_Vector4> positions;
    std::vector<UT_Vector3> normals;
    // One value block per trim sample when attributes are cached.
    GU_CacheAttribs attribs;
    std::vector<float> uv; // the domain location of each trim sample
    // Why the strips were not made whole: the drawer's budget or the user
    // stopped the convex splits of the cut cells, or the memory budget
    // refused the grid of cut cells (no tessellator then; empty: whole).
    std::string refusal;
};

class GU_SurfaceCache : public GU_DisplayCache {
public:
    GU_SurfaceCache();
    ~GU_SurfaceCache() override;

    void applyPending() override;

    // Brings the samples up to date with surface (the request's lod and
    // mode); always answers 0. The trim loops' tree and cells are built
    // polling the request's interrupt: stopped, nothing trimmed is drawn
    // and the trim cache's refusal says why; stopped by a frame whose
    // budget was spent before the build began, the next update builds
    // them again.
    int update(const GU_CacheSurface &surface, GU_DisplayCacheParms &parms);

    void getGridSize(int wrapU, int wrapV, int *breakV, int *samplesU, int *breakU,
                     int *samplesV) const;
    void getSampleCounts(int wrapU, int wrapV, int *nU, int *nV) const;
    // Records that the points of the index rectangle changed.
    void markRegionChanged(int firstU, int lastU, int firstV, int lastV);

    // The strips of a partly trimmed surface, filled on first use; null
    // without a trim tessellation. The filling polls interrupt (null:
    // none): strips it stopped keep what was made (the trim cache's
    // refusal says why) and are not filled again until the samples are
    // evaluated anew, so that every draw does not spend the frame's
    // budget anew. In a frame whose budget is already spent nothing is
    // filled (null): a later frame fills them.
    GU_TrimStrips *getTrimStrips(UT_Interrupt *interrupt = nullptr);
    GU_TrimCache *getTrimCache() { return myTrim.get(); }
    // Why the last evaluation left no samples (the memory budget or the
    // samples' limit refused the grid); empty when it made them or there
    // was nothing to draw.
    const std::string &refusal() const { return myRefusal; }
    // Appends a trim sample; answers ~index.
    int addTrimSample();
    void evaluateTrimSample(const GU_CacheSurface &surface, float u, float v, int sample);
    // A new point of gdp at the sample's position; null for a bad index.
    GEO_Point *makePoint(GU_Detail *gdp, int sample) const;
    // The position of a grid (>= 0) or trim (< 0) sample; null when out of
    // range.
    const UT_Vector4 *getSample(int sample) const;
    // The attribute values of a grid (>= 0) or trim (< 0) sample; null
    // when no attributes are cached or the index is out of range. The
    // colour, alpha and texture coordinates are at getCdOffset(),
    // getAlphaOffset() and getUvOffset().
    const GB_AttributeData *getSampleAttributes(int sample) const;
    // Bytes per attribute block, -1 when no attributes are cached.
    int getAttribSize() const { return myAttribs.blockSize(); }

    float getLod() const { return myLod; }
    int getMode() const { return myMode; }
    int getSpansU() const { return mySpansU; }
    int getSpansV() const { return mySpansV; }
    int getSteps() const { return int(myLod) + 1; }
    const std::vector<UT_Vector4> &positions() const { return myPositions; }
    const std::vector<UT_Vector3> &normals() const { return myNormals; }
    int getAttribClass() const { return myAttribClass; }
    int getCdOffset() const { return myCdOffset; }
    int getUvOffset() const { return myUvOffset; }
    int getAlphaOffset() const { return myAlphaOffset; }
    // How many full evaluations the cache has made (for callers checking
    // that a change was folded in).
    int getEvaluationCount() const { return myEvaluations; }

private:
    friend class GU_SurfaceTrimTessellator;
    // The request's colour, alpha and texture offsets (in that order) into
    // wanted; takes up those a clean cache must take at once.
    void selectAttributes(const GU_DisplayCacheParms &parms, int wanted[3]);
    // Stores the wanted offsets that differ from the cached ones; each
    // invalidates fully.
    void storeChangedOffsets(const int wanted[3], int shaded);
    void foldChanges(int shaded);
    void evaluate(const GU_CacheSurface &surface, int full, UT_Interrupt *interrupt);
    // The trim cache of the evaluated grid: the loop tree and its cells.
    void buildTrim(const GU_CacheSurface &surface, UT_Interrupt *interrupt);
    void computeNormals(int wrapU, int wrapV);
    int gridIndex(int i, int j) const;
    // Fills the offset list in use from the cached offsets that fit a
    // value block of the surface; answers the block size, 0 for none.
    int listAttributes(const GU_CacheSurface &surface);

    float myLod;
    std::vector<UT_Vector4> myPositions;
    std::vector<UT_Vector4> mySecondPositions;
    std::vector<UT_Vector3> myNormals;
    int myMode;
    std::unique_ptr<GU_TrimCache> myTrim;
    // The trim build met a frame whose budget was already spent: the next
    // update builds it again.
    bool myTrimPending = false;
    std::string myRefusal;
    int myWindow[4];
    int mySpansU, mySpansV;
    int myDerivedU, myDerivedV;
    int myCdOffset, myUvOffset, myAlphaOffset;
    // The colour, alpha and texture offsets of the request that did not fit
    // the surface's value block (-1: none): asked for again, they are not
    // new, so they do not make every update evaluate the samples anew.
    int myRefused[3] = {-1, -1, -1};
    int myAttribClass;
    int myWrapU, myWrapV;
    int myEvaluations;
    // Layout of the grid: samples along U and along V.
    int myGridU, myGridV;
    std::vector<float> myGridUValues, myGridVValues;
    // The distinct breakpoint values of each direction.
    std::vector<float> myBreaksU, myBreaksV;
    // Per-sample attribute values, and the float offsets they carry.
    GU_CacheAttribs myAttribs;
    GB_AttribOffsetList myPointList, myVertexList;
    GB_AttribOffsetList *myAttribList;
};
