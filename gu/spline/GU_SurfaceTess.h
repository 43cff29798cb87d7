// The trimmed tessellator applied to a spline surface of a detail: the
// sampler evaluates the surface (and the carried attributes) at the grid
// and trim samples, and the polygon output turns the emitted cells into
// points, polygons and quads of the detail.
#pragma once

#include "geo/GB_Attribute.h"
#include "gu/GU_TrimTessellate.h"
#include "math/UT_Vector4.h"

#include <deque>
#include <memory>
#include <vector>

class GEO_Point;
class GEO_PrimPoly;
class GEO_SplineSurface;
class GU_Detail;

// What a sample is. A point of a trim loop repeated by the next outline
// point is dropped, while a repeated crossing or grid point replaces the
// one before it (the loop's own point is the exact one).
enum GU_TessSampleKind : unsigned char {
    GU_TESS_GRID = 0,      // a point of the regular grid
    GU_TESS_LOOP = 1,      // a point of a sampled trim loop
    GU_TESS_CROSSING = 2,  // where a trim loop crosses a grid line
};

class GU_SurfaceTessSampler : public GU_TrimTessellator {
public:
    // Carries the detail's float point attributes when usePointAttributes
    // is set, else its float vertex attributes (none when it has none).
    GU_SurfaceTessSampler(GU_Detail *gdp, const GEO_SplineSurface *surface,
                          int usePointAttributes);
    ~GU_SurfaceTessSampler() override;

    // Evaluates the grid of the built cells (breakpoints of each direction
    // divided into sU and sV steps) as the samples after the trim samples
    // the build made. 0, or -1 when the
    // surface's lattice does not match the cells or cannot be evaluated.
    int assignGridSamples(int sU, int sV);
    // A conversion evaluates its samples once: nothing to do again.
    void evaluateWindow(float, float, float, float, UT_Interrupt *) override {}
    // A new sample at (u, v), clamped to the domain, evaluated with the
    // carried attributes (a carried "N" gets the surface normal); answers
    // its index.
    int addSample(float u, float v, GU_TessSampleKind kind);

    int sampleCount() const { return int(myPositions.size()); }
    const UT_Vector4 &position(int i) const { return myPositions[size_t(i)]; }
    GU_TessSampleKind kind(int i) const { return GU_TessSampleKind(myKinds[size_t(i)]); }
    // The sample's attribute block, null when no attributes are carried.
    GB_AttributeData *block(int i);
    int carriesAttributes() const { return myList.entries() > 0; }
    int vertexAttributes() const { return myList.isVertexList() && carriesAttributes(); }
    int blockSize() const { return myBlockSize; }
    GU_Detail *detail() const { return myDetail; }

protected:
    int gridSample(int a, int b) override;
    int newSample(float u, float v) override { return addSample(u, v, GU_TESS_CROSSING); }
    int newTrimSample(float u, float v, int loopPoint) override
    {
        return addSample(u, v, loopPoint ? GU_TESS_LOOP : GU_TESS_CROSSING);
    }

private:
    GU_Detail *myDetail;
    const GEO_SplineSurface *mySurface;
    GB_AttribOffsetList myList;
    int myBlockSize = 0;
    // Where the surface normal goes in a block (-1: no "N" is carried).
    int myNormalOffset = -1;
    float myDomain[4] = {0, 0, 0, 0};
    std::vector<UT_Vector4> myPositions;
    std::vector<unsigned char> myKinds;
    // Blocks of the grid samples (one array, filled by the lattice) and of
    // the trim samples after them.
    std::unique_ptr<GB_AttributeData[]> myGridBlocks;
    std::deque<GB_AttributeData> myTrimBlocks;
    int myGridBase = 0, myGridCount = 0;
    int myCellsU = 0, myCellsV = 0, myRowLength = 0, myWrapU = 0, myWrapV = 0;
};

// Points, closed polygons and quads in the sampler's detail; each sample
// gets one point, made when first used.
class GU_TessPolyOutput : public GU_TessOutput {
public:
    explicit GU_TessPolyOutput(GU_SurfaceTessSampler *sampler);

    void clear() override;
    void beginPolygon() override;
    void endPolygon() override;
    void cancelPolygon() override;
    void addPolygonPoint(const GU_TessSample &s) override;
    void beginStrip() override;
    void endStrip() override;
    void addStripPair(const GU_TessSample &a, const GU_TessSample &b) override;

    // The first polygon made, null before any.
    GEO_PrimPoly *firstPolygon() const { return myFirst; }
    // 1 when a point or polygon could not be made.
    int failed() const { return myFailed; }

private:
    GEO_Point *pointFor(int sample);
    GEO_PrimPoly *newPolygon(int n);
    void appendSampleVertex(int sample);
    // The offset of the points' sample index attribute (made when first
    // asked), -1 when no vertex values are carried.
    int sampleIndexOffset(GU_Detail &gdp);

    GU_SurfaceTessSampler *mySampler;
    std::vector<GEO_Point *> myPoints;
    GEO_PrimPoly *myPolygon = nullptr;
    GEO_PrimPoly *myFirst = nullptr;
    // The polygon's first and latest outline samples (-1: none).
    GU_TessSample myFirstSample = {0, 0, -1}, myLastSample = {0, 0, -1};
    // Outline records accepted so far, and the numbers of the first and the
    // latest: a polygon of one record never drops its closing repeat.
    int myRecords = 0, myFirstRecord = 0, myLastRecord = 0;
    // The pending strip pair (-1: none).
    int myPairA = -1, myPairB = -1;
    int myFailed = 0;
    int myIndexOffset = -1;
};
