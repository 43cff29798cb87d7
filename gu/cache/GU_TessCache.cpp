#include "gu/cache/GU_TessCache.h"

#include "geo/GB_GroupList.h"
#include "gu/GU_Detail.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "gu/meta/GU_MetaPolygonizer.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"
#include "util/UT_PerfMonitor.h"

GU_TessCache::GU_TessCache()
    : myLod(-1), myDetail(new GU_Detail), myMode(-1), myColourOffset(-1), myBuilds(0)
{
    myDetail->setCacheFlags(GU_FLAG_CACHES_ON);
}

GU_TessCache::~GU_TessCache() { myDetail.reset(); }

int
GU_TessCache::update(GU_DisplayCacheParms &parms)
{
    int colour = parms.offsets ? parms.offsets->pointCd : -1;
    return updateWith(parms.detail, parms.lod, parms.mode, colour, parms.interrupt);
}

int
GU_TessCache::update(GU_CacheRequest &parms, int mode, int colourOffset)
{
    return updateWith(parms.detail, parms.lod, mode, colourOffset, parms.interrupt);
}

int
GU_TessCache::updateWith(GU_Detail *source, float requestLod, int mode, int colourOffset,
                         UT_Interrupt *interrupt)
{
    float lod = requestLod * (mode == MODE_SHADED ? 1.9f : 30.0f);
    if (colourOffset < 0)
        myColourOffset = -1;
    else if (myColourOffset < 0)
        markDirty();
    if (lod != myLod) {
        myLod = lod;
        markDirty();
    }
    if (mode != myMode) {
        myMode = mode;
        markDirty();
    }
    if (isValid() || !source)
        return 0;

    // Drawing a frame is charged to the frame's time budget (the viewer
    // counts it as a cook of the frame), so that the interrupt polls of a
    // build stop it once the frame's seconds are spent. A frame whose
    // budget is spent builds nothing and leaves the cache dirty: a later
    // frame builds it.
    UT_FrameBudget *budget = UTcookingBudget(interrupt);
    if (budget && !budget->checkClock())
        return 0;
    UT_PerfMonitor *perf = UTgetPerfMonitor();
    bool timed = perf && (perf->getFlags() & 0x401) == 0x401;
    if (timed)
        perf->startEvent("tesselate", nullptr, nullptr, -1);
    myDetail->clear();
    myColourOffset = colourOffset;
    const int64_t stopsBefore = budget ? budget->getStops() : 0;
    const bool whole = build(*source, interrupt);
    // A build the budgets stopped keeps no polygons (a part of a surface
    // would be drawn as if whole) and is not made again until something
    // changes, so that every draw does not spend the frame's budget anew.
    myStopped = !whole || (budget && budget->getStops() > stopsBefore) ||
                UT_MemoryBudget::getHeld() > UT_MemoryBudget::getLimit();
    if (myStopped)
        myDetail->clear();
    myFlags &= ~0xfu;
    myBuilds++;
    if (timed)
        perf->stopEvent(1);
    return 0;
}

bool
GU_TessCache::build(GU_Detail &source, UT_Interrupt *interrupt)
{
    GU_MetaClusterList clusters("mcluster", 1);
    clusters.build(&source, nullptr);
    bool whole = true;
    // The clusters' sweeps share their layers.
    GU_MetaPolygonizer::Kept layers;
    for (int i = clusters.entries() - 1; i >= 0 && whole; i--) {
        if (myMode == MODE_SHADED)
            whole = GUpolygonizeMetaballs(*myDetail, &source, myLod, clusters.getGroup(i), &layers,
                                          interrupt);
        else
            myDetail->buildMetaContours(&source, clusters.getGroup(i), int(myLod), 2, 5, interrupt);
    }
    // The cluster groups only serve this build: a viewer rebuilds every
    // frame, and groups left behind would pile up in the source.
    for (int i = clusters.entries() - 1; i >= 0; i--)
        if (GB_PrimitiveGroup *g = clusters.getGroup(i))
            source.destroyPrimitiveGroup(g);
    clusters.clear();
    return whole;
}
