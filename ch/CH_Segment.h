// CH_Segment: the piece of a channel between two neighbouring keys.
//
// A segment carries the value, slope and acceleration at its two keys (its
// "in" side at its start, its "out" side at its end), the tie flags that
// keep those values continuous with the neighbouring segments, and the shape
// of the curve between the keys: an expression (usually one of the built-in
// curve functions such as "bezier()" or "linear()") or a stored array of raw
// samples. Segments are owned by their channel, which sets their times,
// channel pointer and neighbour links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "ch/CH_EvalContext.h"
#include "ch/CH_Expression.h"
#include "ch/CH_SegmentArena.h"

class CH_Channel;
class CH_RenameReport;
class CH_SplineFit;
class CH_TimeGroup;
class UT_Vector3;

// The text of the expression of a segment made for the value: the shortest
// "%g"-style formatting (6 to 9 digits) that reads back as the same float.
std::string CHfloatText(float value);

// The text naming "no time group" in the saved form of a segment's groups.
extern const char *const CHnoTimeGroupName;

class CH_Segment {
public:
    // Segment kinds.
    enum { KIND_EXPRESSION = 0, KIND_RAW = 1 };

    // Bits of the flag word (those of the binary saved form where they
    // appear there).
    enum : uint32_t {
        FLAG_CONSTANT = 0x01,
        FLAG_BEZIER = 0x02,
        FLAG_LINEAR = 0x04,
        FLAG_CUBIC = 0x08,
        FLAG_EASE = 0x10,
        FLAG_EASEIN = 0x20,
        FLAG_EASEOUT = 0x40,
        FLAG_SPLINE = 0x80,
        FLAG_CURVES = 0xFF,
        FLAG_DIRTY = 0x100,
        FLAG_OA_TIE = 0x200,
        FLAG_IA_TIE = 0x400,
        FLAG_OS_TIE = 0x800,
        FLAG_IS_TIE = 0x1000,
        FLAG_OV_TIE = 0x2000,
        FLAG_IV_TIE = 0x4000,
        FLAG_TIES = 0x7E00,
        FLAG_END_LOCK = 0x8000,
        FLAG_START_LOCK = 0x10000,
        FLAG_LENGTH_LOCK = 0x20000,
        FLAG_LOCKS = 0x38000,
        FLAG_CACHE = 0x40000
    };

    // Public option bits (getOptions / setOptions).
    enum {
        OPT_LENGTH_LOCK = 2,
        OPT_START_LOCK = 4,
        OPT_END_LOCK = 8,
        OPT_IV_TIE = 16,
        OPT_OV_TIE = 32,
        OPT_IS_TIE = 64,
        OPT_OS_TIE = 128,
        OPT_IA_TIE = 256,
        OPT_OA_TIE = 512
    };

    // Expression segment whose text is CHfloatText(value).
    CH_Segment(float value, CH_Channel *channel, float length);
    // Expression segment with that text (null: the empty text).
    CH_Segment(const char *expression, CH_Channel *channel, float length);
    // Raw segment of count samples (not initialised; negative counts as 0),
    // window [0, count - 1], expression "raw()".
    CH_Segment(int count, CH_Channel *channel, float length);
    // Segment for a load to fill: it has no expression until load()
    // reads one or gives it the text the load is passed.
    explicit CH_Segment(CH_Channel *channel);
    CH_Segment(const CH_Segment &src);
    ~CH_Segment();

    CH_Segment &operator=(const CH_Segment &) = delete;

    // `new CH_Segment(...)` makes a segment on its own, `new (arena)
    // CH_Segment(...)` one in the arena's current block; `delete` frees
    // either kind.
    static void *operator new(size_t size)
    {
        return CH_SegmentArena::allocateAlone(size);
    }
    static void *operator new(size_t size, CH_SegmentArena &arena)
    {
        return arena.allocate(size);
    }
    static void operator delete(void *p) { CH_SegmentArena::release(p); }
    static void operator delete(void *p, CH_SegmentArena &)
    {
        CH_SegmentArena::release(p);
    }

    // How many segments are alive now.
    static int64_t getLiveCount();

    // Copies kind, flags, channel, key values, length, expression text,
    // samples with their window, and knots. The cache, the time groups and
    // the neighbour links are not copied.
    void copyFrom(const CH_Segment &src);

    // ------------------------------------------------------------------
    // Expression.
    int setExpression(const char *text);
    const char *getExpressionText() const;
    // The segment's expression (null before a load gives it one). It is
    // part of the segment and lives as long as the segment keeps its text.
    CH_Expression *getExpression() const
    {
        return myExpression ? const_cast<CH_Expression *>(&*myExpression)
                            : nullptr;
    }
    void copyExpression(const CH_Expression *src);
    void makeRaw(int count);

    // Dependency queries of the expression (evaluated once, with the
    // channel's evaluation context, when it never was).
    int usesValues();
    int usesSlopes();
    int usesAccelerations();
    int usesDep100000();
    int isNodeDependent() const;
    int isCurveDependent() const;

    int refersTo(const char *name) const;
    int renameReferences(const char *oldName, const char *newName,
                         CH_RenameReport &report);

    // ------------------------------------------------------------------
    // Kind and curve.
    int getKind() const { return myKind; }
    void setKind(int kind) { myKind = kind; }
    int isRaw() const { return myKind == KIND_RAW; }
    int isExpression() const { return myKind == KIND_EXPRESSION; }
    uint32_t getFlags() const { return myFlags; }
    int isConstant() const { return (myFlags & FLAG_CONSTANT) != 0; }
    int isBezier() const { return (myFlags & FLAG_BEZIER) != 0; }
    int isLinear() const { return (myFlags & FLAG_LINEAR) != 0; }
    int isCubic() const { return (myFlags & FLAG_CUBIC) != 0; }
    int isEase() const { return (myFlags & FLAG_EASE) != 0; }
    int isEaseIn() const { return (myFlags & FLAG_EASEIN) != 0; }
    int isEaseOut() const { return (myFlags & FLAG_EASEOUT) != 0; }
    int isSpline() const { return (myFlags & FLAG_SPLINE) != 0; }
    int isDirty() const { return (myFlags & FLAG_DIRTY) != 0; }
    int isCacheInUse() const { return (myFlags & FLAG_CACHE) != 0; }

    // ------------------------------------------------------------------
    // Values at the keys. With propagate set and the tie of that side set,
    // the neighbour across the key takes the value too.
    float getInValue() const { return myInValue; }
    float getOutValue() const { return myOutValue; }
    float getInSlope() const { return myInSlope; }
    float getOutSlope() const { return myOutSlope; }
    float getInAcceleration() const { return myInAccel; }
    float getOutAcceleration() const { return myOutAccel; }
    void setInValue(float value, int propagate);
    void setOutValue(float value, int propagate);
    void setInSlope(float value, int propagate);
    void setOutSlope(float value, int propagate);
    void setInAcceleration(float value, int propagate);
    void setOutAcceleration(float value, int propagate);

    // Ties.
    int isInValueTied() const { return (myFlags & FLAG_IV_TIE) != 0; }
    int isOutValueTied() const { return (myFlags & FLAG_OV_TIE) != 0; }
    int isInSlopeTied() const { return (myFlags & FLAG_IS_TIE) != 0; }
    int isOutSlopeTied() const { return (myFlags & FLAG_OS_TIE) != 0; }
    int isInAccelerationTied() const { return (myFlags & FLAG_IA_TIE) != 0; }
    int isOutAccelerationTied() const { return (myFlags & FLAG_OA_TIE) != 0; }
    void setInValueTie(int on, int propagate);
    void setOutValueTie(int on, int propagate);
    void setInSlopeTie(int on, int propagate);
    void setOutSlopeTie(int on, int propagate);
    void setInAccelerationTie(int on, int propagate);
    void setOutAccelerationTie(int on, int propagate);

    // Across a key, without further propagation.
    void takeInFrom(const CH_Segment *previous);
    void takeOutFrom(const CH_Segment *next);
    void copyInSide(const CH_Segment *other);
    void copyOutSide(const CH_Segment *other);

    // Locks and ties as the public option bits.
    int getOptions() const;
    void setOptions(int options);
    int isDefaultOptions() const;

    // ------------------------------------------------------------------
    // Time groups of the two keys.
    CH_TimeGroup *getInTimeGroup() const { return myInTimeGroup; }
    CH_TimeGroup *getOutTimeGroup() const { return myOutTimeGroup; }
    void setInTimeGroup(CH_TimeGroup *group, int leavePrevious);
    void setOutTimeGroup(CH_TimeGroup *group, int leavePrevious);
    void takeTimeGroup(CH_Segment *other, int fromOut, int toOut);

    // ------------------------------------------------------------------
    // Length and time. side: 1 the start moves, 2 the end moves, 0 neither.
    void setLength(float length, int side);
    // Bit 0 of a sides argument is the in side, bit 1 the out side.
    void scaleLength(float factor, int slopeSides, int accelerationSides);
    float getLength() const { return myLength; }
    float getInverseLength() const { return myInverseLength; }

    // Local times within the channel (set by the channel).
    float getStart() const { return myStart; }
    float getEnd() const { return myEnd; }
    void setStart(float t) { myStart = t; }
    void setEnd(float t) { myEnd = t; }
    void setTimes(float start, float end)
    {
        myStart = start;
        myEnd = end;
    }

    CH_Channel *getChannel() const { return myChannel; }
    void setChannel(CH_Channel *channel) { myChannel = channel; }
    CH_Segment *getPrev() const { return myPrev; }
    CH_Segment *getNext() const { return myNext; }
    void setPrev(CH_Segment *s) { myPrev = s; }
    void setNext(CH_Segment *s) { myNext = s; }

    // ------------------------------------------------------------------
    // Samples and caches.
    const float *getSamples() const { return mySamples; }
    float *getSamples() { return mySamples; }
    int getNumSamples() const { return mySampleCount; }
    float getRawStart() const { return myRawStart; }
    float getRawEnd() const { return myRawEnd; }
    float getRawScale() const { return myRawScale; }
    const float *getCache() const { return myCache; }
    int getCacheCount() const { return myCacheCount; }
    const UT_Vector3 *getKnots() const { return myKnots; }
    int getNumKnots() const { return myKnotCount; }

    // The spline fit kept for the run of spline segments that starts at
    // this segment (owned; never copied). The spline curve function
    // creates it and checks it against the run's keys before use.
    CH_SplineFit *getSplineFit() const { return mySplineFit; }
    void setSplineFit(CH_SplineFit *fit);

    void setSampleAt(float value, float localTime);
    void sizeCache(int on, int count);
    // Samples that span a segment of the given length at fps samples per
    // second, ends included: (int)(fps * length + 0.5) + 1, bounded so that
    // a length read from a file cannot ask for an unbounded array.
    static int sampleCountFor(double fps, double length);
    float evaluate(float localTime, int noCache);
    // As evaluate, its expression evaluating for ctx.
    float evaluate(float localTime, int noCache, const CH_EvalContext &ctx);
    // What its expression evaluates for (the channel's, else the current
    // manager's).
    CH_EvalContext evalContext() const;
    void reverse();
    void setDirty(int on);
    void markChanged();

    // Time dependence (used by the channel).
    int variesByItself() const;
    int differsFrom(const CH_Segment *previous) const;

    // ------------------------------------------------------------------
    // Saved forms (read only).
    // A segment still without an expression after the read (one made by
    // CH_Segment(channel) from a saved segment with no expression field)
    // takes missingExpression; the channel passes its default value's text.
    int load(std::istream &is, int binary,
             const char *missingExpression = nullptr);
    int loadOptions(std::istream &is, int binary);
    int loadTimeGroups(std::istream &is, int binary);

private:
    float evaluateFor(float localTime, int noCache,
                      const CH_EvalContext *ctx);
    void init(CH_Channel *channel);
    void setLengthFields(float length);
    void computeCurveKind();
    void spreadDirty();
    void dropCache();
    void freeSamples();
    // Samples the expression over the segment for ctx (the channel's
    // context when null).
    void fillCache(const CH_EvalContext *ctx);
    void moveSampleWindow(float difference, int side);
    float interpolate(const float *s, int count, float a, float b,
                      float t) const;
    void finishLoad();
    int loadText(std::istream &is);
    int loadBinary(std::istream &is);
    void loadExpression(std::istream &is, int binary);
    int readRawSamples(std::istream &is, int binary, int available);
    int readKnots(std::istream &is, int binary, int available);
    void setExpressionText(const char *text);
    void setFlag(uint32_t bit, int on);
    void setKeyField(float CH_Segment::*field, uint32_t tie,
                     CH_Segment *neighbour, float CH_Segment::*neighbourField,
                     float value, int propagate);
    void setKeyTie(uint32_t tie, uint32_t neighbourTie, CH_Segment *neighbour,
                   float CH_Segment::*field, float CH_Segment::*neighbourField,
                   int on, int propagate);
    int usesFlag(uint32_t bit);
    void leaveGroup(int side);

    int myKind;
    uint32_t myFlags;
    // Held in the segment: one allocation fewer per segment.
    std::optional<CH_Expression> myExpression;
    float *mySamples;
    int mySampleCount;
    float myRawStart;
    float myRawEnd;
    float myRawScale;
    float *myCache;
    int myCacheCount;
    UT_Vector3 *myKnots;
    int myKnotCount;
    CH_SplineFit *mySplineFit;
    float myInValue;
    float myOutValue;
    float myInSlope;
    float myOutSlope;
    float myInAccel;
    float myOutAccel;
    CH_TimeGroup *myInTimeGroup;
    CH_TimeGroup *myOutTimeGroup;
    float myLength;
    float myInverseLength;
    float myStart;
    float myEnd;
    CH_Channel *myChannel;
    CH_Segment *myPrev;
    CH_Segment *myNext;
};
