// The drawable surface of a detail's metaballs: a polygon detail made from
// all of them at a level of detail, kept until the level of detail, the
// display mode or the presence of a point colour changes or the cache is
// marked dirty.
#pragma once

#include "gu/cache/GU_DisplayCache.h"

#include <memory>

class GU_TessCache : public GU_DisplayCache {
public:
    enum { MODE_WIRE = 0, MODE_SHADED = 1 };

    GU_TessCache();
    ~GU_TessCache() override;
    GU_TessCache(const GU_TessCache &) = delete;
    GU_TessCache &operator=(const GU_TessCache &) = delete;

    // Brings the polygons up to date for the source detail of parms (its
    // owner), at parms' level of detail and in parms' mode, with the point
    // colour of parms' offsets block (none without a block). 0.
    int update(GU_DisplayCacheParms &parms);
    // The same with the mode and the source's point colour offset (-1 when
    // it has none) given apart from parms.
    int update(GU_CacheRequest &parms, int mode, int colourOffset);
    void fill(GU_CacheRequest &parms) override { update(parms); }

    float lod() const { return myLod; }
    int mode() const { return myMode; }
    int colourOffset() const { return myColourOffset; }
    // How many times the polygons were made.
    int builds() const { return myBuilds; }
    // Whether the last build was stopped by the frame's time budget or the
    // memory budget: it holds no polygons, and it is made again only once
    // the source, the level of detail, the mode or the colour change.
    bool stopped() const { return myStopped; }
    GU_Detail &detail() { return *myDetail; }
    int isValid() const { return GU_DisplayCache::isValid(); }
    unsigned state() const { return flags(); }

private:
    int updateWith(GU_Detail *source, float lod, int mode, int colourOffset,
                   UT_Interrupt *interrupt);
    // False when a budget stopped the build.
    bool build(GU_Detail &source, UT_Interrupt *interrupt);

    float myLod;
    std::unique_ptr<GU_Detail> myDetail;
    int myMode;
    int myColourOffset;
    int myBuilds;
    bool myStopped = false;
};
