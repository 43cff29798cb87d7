// The cache operator: cooks its input once for each value of an index
// range (with a stamp variable set to the value, and optionally at the
// frame of that number), keeps a copy of every result, and outputs the
// copy the Index parameter picks, optionally blending the positions of the
// two neighbouring copies.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sop/SOP_Node.h"

class PRM_Template;
class UT_Interrupt;

// Bounds of what one cache may hold: the range and the copies come from a
// synth, so both are checked before anything is cooked or kept (a range of
// a million frames would cook its input as often and hold every copy).
enum : int { SOP_CACHE_MAX_ENTRIES = 1 << 16 };

class SOP_Cache : public SOP_Node {
public:
    SOP_Cache(OP_Network *parent, const char *name, OP_OperatorType *type)
        : SOP_Node(parent, name, type)
    {
    }
    ~SOP_Cache() override;
    int cookGeometry(OP_Context &ctx) override;

    // The buttons: Reload All Cache and Clear Cache.
    static int reloadCallback(void *node, int index, float time);
    static int clearCallback(void *node, int index, float time);

    // The entries held (a slot is null until loaded, or when its cook
    // failed), and the bytes they take.
    int getEntrySlots() const { return int(myEntries.size()); }
    const GU_Detail *getEntry(int i) const;
    long long getEntryBytes() const;
    // Cooks of the input made by load passes, for tests and statistics.
    int getInputCooks() const { return myInputCooks; }

private:
    struct Range {
        int start = -1, end = -2, step = -3;
        bool operator!=(const Range &o) const
        {
            return start != o.start || end != o.end || step != o.step;
        }
    };
    Range evalRange(float t);
    // The number of entries of a range (0 when it is past the bound; the
    // error then says so).
    int entryCount(const Range &r, int report);
    void emptyCache();
    // interrupt: what the loading polls (the cook's; null: not polled).
    void showEntry(int i, float t, int loadAll, int pointsOnly, UT_Interrupt *interrupt);
    void blendEntries(float pos, float t, int loadAll, int pointsOnly,
                      UT_Interrupt *interrupt);
    // all: every entry; else only entry which (an index outside the range,
    // below it too, loads nothing).
    void loadPass(int which, int all, int pointsOnly, int fill, float t,
                  UT_Interrupt *interrupt);
    GU_Detail *cookWithStamp(float te, float value, const std::string &name,
                             bool &locked);
    void storeEntry(int i, std::unique_ptr<GU_Detail> entry);
    static void copyPointValues(GU_Detail &dest, const GU_Detail &src,
                                unsigned n);

    Range myRange;
    std::vector<std::unique_ptr<GU_Detail>> myEntries;
    int myPassCount = 0;
    float myLastPos = -1.0f;
    int myInputCooks = 0;
};

PRM_Template *SOPgetCacheTemplates();
