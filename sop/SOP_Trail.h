// The trail operator: its input sampled at the current time and at earlier
// times, the samples stacked, joined into a mesh or into polygons that run
// along each point's positions, or used for a point velocity. A small cache
// of earlier samples spares recooking the input at every earlier time.
#pragma once

#include <memory>
#include <vector>

#include "sop/SOP_Node.h"

class PRM_Template;
class UT_Interrupt;

// Result types of the "result" menu.
enum SOP_TrailResult {
    SOP_TRAIL_PRESERVE = 0,
    SOP_TRAIL_MESH = 1,
    SOP_TRAIL_POLY = 2,
    SOP_TRAIL_VELOCITY = 3
};
static_assert(SOP_TRAIL_PRESERVE == 0 && SOP_TRAIL_VELOCITY == 3,
              "menu positions of the result types");

// One sample: a copy of the input's geometry (points only but for the
// Preserve Original result) at a time in seconds.
struct SOP_TrailSample {
    std::unique_ptr<GU_Detail> detail;
    float time = 0.0f;
};

class SOP_Trail : public SOP_Node {
public:
    // The most samples the cache keeps.
    static constexpr int theMaxCache = 20;

    SOP_Trail(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~SOP_Trail() override;

    int cookGeometry(OP_Context &ctx) override;
    // Deletes every sample (the argument is ignored).
    virtual void clearCache(int unused);
    using OP_Node::clearCache;
    // Adds a sample of source at time, evicting the earliest samples while
    // the cache is full.
    void addSample(const GU_Detail *source, float time);
    // The input's geometry at time t (clamped into the playback range with
    // clampToRange), from the cache or by cooking the input; null on
    // failure or when interrupt (the cook's) stops it.
    GU_Detail *sampleAt(float t, int clampToRange, UT_Interrupt *interrupt);

    int getCacheCount() const { return int(myCache.size()); }
    // Input cooks the node asked for at earlier times since it was made.
    int getSampleCooks() const { return mySampleCooks; }

    static int clearCallback(void *node, int index, float time);

private:
    GU_Detail *findSample(float t) const;
    // Gives the output back to the node when it shows a borrowed detail,
    // and empties it.
    void ownEmptyOutput();
    // Cooks and locks input 0 at t; false when that failed (the input is
    // then unlocked).
    bool relockInput(float t);

    std::vector<std::unique_ptr<SOP_TrailSample>> myCache;
    int myCacheLimit = 2;
    int myResult = -1;
    int myFailed = 0;
    // Whether input 0 is locked by this cook, and the time it was last
    // cooked at.
    bool myInputLocked = false;
    float myInputTime = 0.0f;
    int mySampleCooks = 0;
};

PRM_Template *SOPgetTrailTemplates();
