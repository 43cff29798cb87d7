// Segments: named stretches of the time line with a colour, into which
// channel operators record their output and from which they play it back.
// A segment list (owned by a Segment panel operator) holds segments and
// presets; each entry holds one record of recorded channels per node. The
// process-wide segment state says what is recorded or played: mode 0 off,
// 1 the current segment, 2 record into the current segment, 3 the entries
// of the registered list in sequence.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "chop/CHOP_Node.h"
#include "panels/GAD_Panel.h"
#include "util/UT_Color.h"

class CHOP_Panel;
class CHOP_SegmentList;
class CL_Clip;
class OP_Node;

// What the readers of segment lists may still allocate: samples over every
// clip read, counted down as clips arrive.
struct CHOP_SegmentBudget {
    long long samples = CHOP_SAMPLE_BUDGET;
};

// The recorded channels of one node in one entry.
class CHOP_SegmentData {
public:
    CHOP_SegmentData() = default;
    CHOP_SegmentData(const CHOP_SegmentData &other);
    // A record of node (its id) holding a copy of clip stretched to length
    // samples, start 0.
    CHOP_SegmentData(OP_Node *node, const CL_Clip &clip, const char *path,
                     int length);
    ~CHOP_SegmentData();
    CHOP_SegmentData &operator=(const CHOP_SegmentData &) = delete;

    void reset();
    // The node at the path (from the root), added to the recorded nodes;
    // its index there, -1 when no node has that path.
    int findNode();
    // The clip becomes its own samples over [start, end] seconds, read
    // with the clip starting at oldIn seconds; start 0 again after.
    void retime(float start, float end, float oldIn);
    // Reads a saved record; 0, or -1 when the data are damaged. A version
    // other than 1 leaves the record empty.
    int load(std::istream &is, int binary, CHOP_SegmentBudget &budget);

    // The node the record was last matched with (its unique id), -1 none.
    int nodeId = -1;
    std::unique_ptr<CL_Clip> clip;
    int writePosition = 0;
    std::string path;
};

// One entry of a segment list: a segment or a preset.
class CHOP_Segment {
public:
    explicit CHOP_Segment(CHOP_SegmentList *owner);
    // A deep copy (records and clips) with the same owner.
    CHOP_Segment(const CHOP_Segment &other);
    ~CHOP_Segment();
    CHOP_Segment &operator=(const CHOP_Segment &) = delete;

    float getOutTime() const { return inTime + length; }
    void setInTime(float t) { inTime = t; }
    void resetInTime() { inTime = homeTime; }
    // Orders a and b, re-cuts every record to the new range and makes the
    // entry start (in and home time) at the smaller.
    void setRange(float a, float b);
    // The same with the start and end as given.
    void setRangeAsGiven(float a, float b);
    // The record of node: by node, else by the node's full path; with
    // create a new one sized from clip (null when clip is null or the
    // record would not fit the sample budget).
    CHOP_SegmentData *findRecord(OP_Node *node, const CL_Clip *clip,
                                 int create);
    void removeRecordsOf(OP_Node *node);
    // Adds the nodes of its records to the recorded nodes.
    void collectNodes();
    // Reads the entry's saved form; 0, or -1 when the data are damaged (the
    // fields read so far stay).
    int load(std::istream &is, int binary, CHOP_SegmentBudget &budget);

    std::string name;
    UT_Color color;
    float inTime = 0.0f;
    float homeTime = 0.0f;
    float length = 0.0f;
    int sequence = 0;
    int preset = 0;
    CHOP_SegmentList *owner = nullptr;
    std::vector<std::unique_ptr<CHOP_SegmentData>> records;

private:
    void rangeTo(float start, float end);
};

class CHOP_SegmentList {
public:
    CHOP_SegmentList();
    virtual ~CHOP_SegmentList();
    CHOP_SegmentList(const CHOP_SegmentList &) = delete;
    CHOP_SegmentList &operator=(const CHOP_SegmentList &) = delete;

    void clear();
    int entries() const { return int(myEntries.size()); }
    CHOP_Segment *getEntry(int i) const
    {
        return i >= 0 && i < entries() ? myEntries[size_t(i)].get() : nullptr;
    }
    int indexOf(const CHOP_Segment *s) const;
    CHOP_Segment *addEntry();
    void removeEntry(int i);
    // The index of a copy inserted after i; i itself when i is no entry.
    int duplicateEntry(int i);
    void moveUp(int i);
    // Swaps entries i and j when both exist; the entry now at i (null when
    // i is no entry).
    CHOP_Segment *swap(int i, int j);
    void resetTimes();
    int getCurrent() const { return myCurrent; }
    void setCurrent(int i) { myCurrent = i; }
    // Entry i's in and out time; the global range for no entry.
    float getInTime(int i) const;
    float getOutTime(int i) const;
    // The last sequence entry covering time; null when none does.
    CHOP_Segment *findAt(float time) const;
    CHOP_Segment *findByName(const char *name) const;
    std::string makeUniqueName(const char *name) const;
    static std::string nextNumberedName(const char *name);
    // Rebuilds the recorded nodes from every record and cooks them again.
    void collectNodes();
    void removeRecordsOf(OP_Node *node);
    // Reads a saved list (without merge the entries go first); 0, or -1
    // when the data are damaged: the entries read so far stay.
    virtual int load(std::istream &is, int binary, int merge);
    int load(std::istream &is, int binary, int merge,
             CHOP_SegmentBudget &budget);

private:
    std::vector<std::unique_ptr<CHOP_Segment>> myEntries;
    int myCurrent = -1;
};

// The colour of the next new entry: hues stepping by 2 of 13 around the
// circle at saturation 0.3 and value 0.5.
UT_Color CHOPnextSegmentColor();

class CHOP_SegmentState : public CHOP_SegmentPlayback, public GAD_SegmentState {
public:
    enum { MODE_OFF = 0, MODE_PLAY = 1, MODE_RECORD = 2, MODE_SEQUENCE = 3 };

    static CHOP_SegmentState &getInstance();

    int getMode() const override { return myMode; }
    void setMode(int mode);
    void setSegment(CHOP_Segment *segment);
    CHOP_Segment *getSegment() const { return myCurrent; }
    void setPlayingSegment(CHOP_Segment *segment);
    CHOP_Segment *getPlayingSegment() const { return myPlaying; }
    void setList(CHOP_SegmentList *list);
    CHOP_SegmentList *getList() const { return myList; }
    int getApplied() const { return myApplied; }
    void refresh();
    // Every entry of the registered list drops its records of the node.
    void removeNode(OP_Node *node) override;
    // 1 when recorded; 0 without a current segment. A time outside the
    // segment (before or after it) records into its last sample.
    int record(OP_Node *node, const CL_Clip &clip, float time);
    const CL_Clip *getPlaybackClip(OP_Node *node, float time);
    int isTimeInSegment(float time);
    int applyToPanel(CHOP_Panel *node, float time);

    // The recorded nodes (unique ids).
    const std::vector<int> &getRecordedNodes() const { return myNodes; }
    // Adds a node id once; its index in the recorded nodes.
    int addRecordedNode(int id);
    void clearRecordedNodes() { myNodes.clear(); }

    // Drops the state's pointers to an entry or a list that goes (without
    // refreshing anything).
    void forget(const CHOP_Segment *segment, const CHOP_SegmentList *list);
    // Back to the start: no list, no segments, mode 0, colours from the
    // first.
    void resetState();

    // --- the channel operators' view
    int hasActiveSegment() const override { return myPlaying != nullptr; }
    const CL_Clip *getSegmentClip(CHOP_Node *node, float time) override
    {
        return getPlaybackClip(node, time);
    }
    void recordValues(CHOP_Node *node, const CL_Clip &clip,
                      float time) override
    {
        record(node, clip, time);
    }

    // --- the control panels' view
    int isPlaying() override;
    int isRecording() override { return myMode == MODE_RECORD; }
    void applyTo(OP_Node *node, float t) override;
    void record(OP_Node *node, float t) override;

private:
    CHOP_SegmentState() = default;
    // The segment chosen for playback at time (mode 1 within its margin).
    CHOP_Segment *choose(float time, float margin, bool usePlaying);

    int myMode = MODE_OFF;
    int myChanged = 1;
    int myApplied = 0;
    CHOP_Segment *myCurrent = nullptr;
    CHOP_Segment *myPlaying = nullptr;
    CHOP_SegmentList *myList = nullptr;
    std::vector<int> myNodes;
};

// Puts the segment state into the channel operators' and the panels'
// seams (start-up and after a reset).
void CHOPinstallSegmentState();
