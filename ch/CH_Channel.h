// One named animation curve: a default value, a start time and a list of
// segments laid end to end in time. Segment times are local to the channel
// (0 is the channel start); the channel owns its segments and keeps their
// start, end and neighbour links up to date (updateSegments).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "ch/CH_EvalContext.h"
#include "ch/CH_SegmentArena.h"
#include "util/UT_PtrArray.h"
#include "util/UT_String.h"

class CH_Collection;
class CH_Manager;
class CH_RenameReport;
class CH_Segment;

// Extend types: the value of the channel outside its keys on one side.
enum CH_ExtendType {
    CH_EXTEND_DEFAULT = 0, // the channel's default value
    CH_EXTEND_HOLD = 1,    // the value at the nearest end
    CH_EXTEND_CYCLE = 2,   // the curve repeats
    CH_EXTEND_EXTEND = 3,  // the end segment's expression continued
    CH_EXTEND_SLOPE = 4    // the end value plus the end slope times the distance
};

// Channel flag bits.
enum {
    CH_CHANNEL_CHANGED = 0x01,   // changed since last cleared
    CH_CHANNEL_ARRAYMODE = 0x02, // segments hold sample caches
    CH_CHANNEL_EVALARRAY = 0x04, // an array evaluation is running
    CH_CHANNEL_UNBOUND = 0x08,   // owned by the owners: not bound to a parameter
    CH_CHANNEL_DISPATCH = 0x10   // owned by the node's collection
};

// Change events announced to the owning collection.
enum {
    CH_EVENT_SEGMENT_REMOVED = 2, // a segment removed or a key inserted
    CH_EVENT_CHANGED = 3,         // times or the segment list changed
    CH_EVENT_LENGTH = 4           // a length, a key's time or the start changed
};

// "Default", "Hold", "Cycle", "Extend", "Slope" or "Unknown".
const char *CHgetExtendTypeName(int type);

// The expression a segment made for a key in an empty channel takes
// ("cubic()" unless replaced). A null text leaves it unchanged.
void CHsetDefaultSegmentExpression(const char *text);
const char *CHgetDefaultSegmentExpression();

// The bytes the channels and segments alive now take (a raw segment's
// sample table aside), so that commands of synth content can ask the one
// memory budget before they make more.
int64_t CHchannelDataBytes();
// The bytes one more channel of that name with one segment takes, and one
// more segment.
int64_t CHnewChannelBytes(const char *name);
int64_t CHsegmentBytes();

class CH_Channel {
public:
    CH_Channel(CH_Collection *owner, const char *name, float defaultValue);
    CH_Channel(CH_Collection *owner, const CH_Channel &src);
    ~CH_Channel();

    CH_Channel(const CH_Channel &) = delete;
    CH_Channel &operator=(const CH_Channel &) = delete;

    // Replaces every segment and setting by copies of src's (not the name,
    // owner or scope bits).
    void copyFrom(const CH_Channel &src);
    // Appends copies of src's segments after this channel's end.
    void appendChannel(const CH_Channel &src);

    // ---- Owner, name and plain fields
    CH_Collection *getCollection() const { return myOwner; }
    void setCollection(CH_Collection *owner) { myOwner = owner; }
    // The owner's manager, or the current manager when there is no owner.
    CH_Manager *getManager() const;

    const UT_String &getName() const { return myName; }
    void setName(const char *name);

    int getLeftType() const { return myLeftType; }
    int getRightType() const { return myRightType; }
    float getDefaultValue() const { return myDefaultValue; }
    void setDefaultValue(float value) { myDefaultValue = value; }
    float getStart() const { return myStart; }
    float getLength() const { return myLength; }
    float getEnd() const { return myStart + myLength; }

    unsigned getScopeFlags() const { return myScopeFlags; }
    void setScopeFlags(unsigned flags) { myScopeFlags = flags; }
    unsigned getScopeMask() const { return myScopeMask; }
    void setScopeMask(unsigned mask) { myScopeMask = mask; }
    // Whether the scope flags hold the current scope bit.
    int isScoped() const { return (myScopeFlags & myScopeMask) != 0; }

    unsigned char getFlags() const { return myFlags; }
    void setFlag(unsigned char bit, int on)
    {
        myFlags = on ? (unsigned char)(myFlags | bit)
                     : (unsigned char)(myFlags & ~bit);
    }
    int isChanged() const { return (myFlags & CH_CHANNEL_CHANGED) != 0; }
    int isArrayMode() const { return (myFlags & CH_CHANNEL_ARRAYMODE) != 0; }
    int isEvaluatingArray() const
    {
        return (myFlags & CH_CHANNEL_EVALARRAY) != 0;
    }

    // ---- Evaluation context
    float getLocalTime() const { return myLocalTime; }
    CH_Segment *getCurrentSegment() const { return myCurrentSegment; }
    void setCurrentSegment(CH_Segment *segment) { myCurrentSegment = segment; }
    // This channel's local time becomes localTime. The manager's global
    // evaluation time is left alone: evaluations read their time from the
    // context the channel builds (start + local time, evalContext), so a
    // nested evaluation cannot see or clobber another one's time.
    void setLocalTime(float localTime);
    // The current segment's start and end, the previous segment's start
    // and the next segment's end, all absolute; 0 when there is none.
    float getCurrentSegmentStart() const;
    float getCurrentSegmentEnd() const;
    float getPreviousSegmentStart() const;
    float getNextSegmentEnd() const;
    CH_Segment *getCurrentPreviousSegment() const;
    CH_Segment *getCurrentNextSegment() const;

    // ---- Segment list
    unsigned getNSegments() const { return mySegments.count(); }
    CH_Segment *getSegment(unsigned index) const;
    CH_Segment *getFirstSegment() const;
    CH_Segment *getLastSegment() const;
    // The index of segment in this channel, or -1.
    int getSegmentIndex(const CH_Segment *segment) const;
    // After the last: the first when the right type is Cycle, else null.
    CH_Segment *nextSegment(unsigned index) const;
    // Before the first: the last when the left type is Cycle, else null.
    CH_Segment *previousSegment(unsigned index) const;
    // Array neighbours without wrap.
    CH_Segment *segmentAfter(CH_Segment *segment) const;
    CH_Segment *segmentBefore(CH_Segment *segment) const;

    void appendSegment(CH_Segment *segment);
    void insertSegment(CH_Segment *segment);
    void insertSegmentBefore(CH_Segment *segment, CH_Segment *before);
    void insertSegmentAt(CH_Segment *segment, unsigned index);
    // Takes the segment out of the list (not deleted).
    void removeSegment(CH_Segment *segment, int keepTies);
    void removeSegmentAt(float localTime);
    void removeSegmentIndex(unsigned index);
    // Removes (keeping ties) and deletes.
    void destroySegment(CH_Segment *segment);
    void destroySegmentAt(float localTime);
    void destroySegmentIndex(unsigned index);
    // side: 1 the start moves, 2 the end moves, 0 neither.
    void changeSegmentLength(CH_Segment *segment, float length, int side,
                             int notify);
    // Rebuilds the segments' times and links and the channel length.
    void updateSegments(int notify);

    // ---- Evaluation
    float evaluate(float time);
    // As evaluate(time), with ctx (when not null) what the segments'
    // expressions evaluate for instead of evalContext(): the caller's time,
    // this channel's collection and this channel.
    float evaluate(float time, const CH_EvalContext *ctx);
    void evaluateArray(float start, float end, float *values, int count);
    // As evaluateArray, the samples' expressions getting the caller's data
    // access and interrupt, which the array polls (the process's when the
    // caller names none).
    void evaluateArray(float start, float end, float *values, int count,
                       const EXPR_Context &caller);
    float evaluateSegment(CH_Segment *segment, float localTime, int noCache,
                          const CH_EvalContext *ctx = nullptr);
    // What an expression of this channel's segments evaluates for now: the
    // manager's evaluation time, the owning collection (without one, the
    // manager's evaluation collection) and that collection's current
    // channel.
    CH_EvalContext evalContext() const;
    // The segment holding a local time; null only without segments.
    CH_Segment *findSegment(float localTime) const;

    // ---- Keys
    CH_Segment *insertKey(float time);
    CH_Segment *getKey(float time, int forceNew);
    void deleteKey(float time);
    // 0, or -1 when nothing was set.
    int setValue(float value, float time);
    int isKeyAt(float time) const;
    int isValueEditableAt(float time) const;
    float findNearestKey(float time, int direction) const;
    void setStart(float start, int notify);
    void setLeftType(int type);
    void setRightType(int type);

    // ---- Whole-channel edits
    void stretch(float start, float end);
    void scaleTime(float factor);
    void reverse(float t1, float t2, int all);
    void applyTies();
    void setArrayMode(int on);
    void sizeSegmentCache(CH_Segment *segment, int on);
    int setRawValues(float start, float end, const float *values, int count);
    void setChanged(int changed, int event);

    // ---- Queries
    int isTimeDependent() const;
    int isNodeDependentAt(float time) const;
    int refersTo(const char *name) const;
    int renameReferences(const char *oldName, const char *newName,
                         CH_RenameReport &report);
    int matchesPath(const char *pattern) const;

    // ---- Loading (the collection has read the name already)
    int load(std::istream &is, int binary);

private:
    void announce(int event);
    void dirtyAllSegments();
    void appendCopies(const CH_Channel &src);
    void removeAllSegments();
    float timeTolerance() const;
    float evaluateAtLocal(CH_Segment *segment, float t, int noCache,
                          const CH_EvalContext *ctx);
    float collectionValue(float time);
    void addLoadedSegment(CH_Segment *segment);
    // What a load keeps from one segment to the next: the text of the
    // default value, made once per value, and the storage its segments are
    // made in.
    struct LoadState {
        bool made = false;
        float value = 0.0f;
        std::string text;
        CH_SegmentArena segments;
    };
    CH_Segment *newLoadSegment(LoadState &load);
    int loadBinary(std::istream &is, float &scale, LoadState &load);
    int loadText(std::istream &is, float &scale, LoadState &load);
    int loadBinarySegments(std::istream &is, long long packetEnd,
                           LoadState &load);
    void applyLoadScale(float scale);

    CH_Collection *myOwner;
    UT_String myName;
    int myLeftType;
    int myRightType;
    float myDefaultValue;
    float myStart;
    float myLength;
    UT_PtrArray mySegments;
    unsigned myScopeFlags;
    unsigned myScopeMask;
    unsigned char myFlags;
    float myLocalTime;
    CH_Segment *myCurrentSegment;
};
