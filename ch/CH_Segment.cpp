// CH_Segment: key values, ties, curve kind, evaluation, length changes and
// the text and binary saved forms of one channel segment.
#include "ch/CH_Segment.h"
#include "ch/CH_TensionSpline.h"
#include "ch/CH_TextRead.h"

#include <atomic>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <new>
#include <string>
#include <vector>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Expression.h"
#include "ch/CH_Manager.h"
#include "ch/CH_TimeGroup.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"
#include "io/UT_Packet.h"
#include "util/UT_String.h"
#include "math/UT_Vector3.h"

// Evaluates one stretch of a channel's curve and keeps what that needs: key values at both ends,
// an expression or raw samples, an optional cache, and membership in time groups. The expression
// text decides the curve flags, so a change of text is followed by computeCurveKind, and edits
// raise a dirty flag that makes the next cached evaluation refill its array. Evaluation goes
// through evaluateFor, which picks between raw samples, cached samples and running the expression.
// Length, its inverse and the raw sample rate depend on each other and must be updated in step.
// Loading fills the fields from text or binary packets and computes the derived ones at the end,
// so saved fields may come in varying order.
const char *const CHnoTimeGroupName = "no_group";

namespace {

// Lengths under this count as zero in setLengthFields and setLength, while scaleLength stops at it
// instead, so that scaling can't collapse a segment.
const float kMinLength = 0.00001f;
// Stands in for 1 / length when the length is zero, which keeps the products built on the inverse
// length finite.
const float kZeroInverse = 100000000.0f;

// Upper bound of the number of samples a raw segment grows to (when its
// sample window is moved past either end, or when it is made from its
// curve) and of the entries of a cache. Keeps a hostile window or length
// (or a length change on a nearly empty segment, whose samples-per-second
// rate is huge) from asking for billions of samples.
const int kMaxRawSamples = 1 << 24;

const char *const kLoadLabel = "Channel Segment Load";
const char *const kFlagsLoadLabel = "Channel Segment-flags Load";

struct CurveName {
    const char *text;
    uint32_t bit;
};

// The whole text must match for a curve flag to be set: "bezier()" gets one, while "bezier() + 1"
// is an ordinary expression without one.
const CurveName theCurveNames[] = {
    {"constant()", CH_Segment::FLAG_CONSTANT},
    {"bezier()", CH_Segment::FLAG_BEZIER},
    {"linear()", CH_Segment::FLAG_LINEAR},
    {"cubic()", CH_Segment::FLAG_CUBIC},
    {"ease()", CH_Segment::FLAG_EASE},
    {"easein()", CH_Segment::FLAG_EASEIN},
    {"easeout()", CH_Segment::FLAG_EASEOUT},
    {"spline()", CH_Segment::FLAG_SPLINE},
};

short segmentClassId()
{
    static const short id = UTgetClassPacketID("CH_Segment");
    return id;
}

CH_Manager *managerOf(const CH_Channel *channel)
{
    // The channel's own manager wins over the process-wide one. The result can still be null, so
    // callers carry a fallback of their own.
    CH_Manager *m = channel ? channel->getManager() : nullptr;
    return m ? m : CHgetManager();
}

float toleranceOf(const CH_Channel *channel)
{
    CH_Manager *m = managerOf(channel);
    return m ? m->getTimeTolerance() : 1.0f / 6000.0f;
}

// A float index clamped into [0, count - 1] before the conversion, so that
// no window value (negative, huge or NaN) can index outside the samples.
int clampIndex(float v, int count)
{
    if (!(v > 0.0f))  // also NaN
        return 0;
    // Comparing as floats comes first because converting a float outside the int range is
    // undefined. With count 5, 7.2 gives 4 and 3.9 gives 3. The count must be at least 1; both
    // callers return early when there are no samples.
    if (v >= (float)(count - 1))
        return count - 1;
    return (int)v;
}

// Cosine of the angle of a tangent with slope s, which turns a handle's length into its extent
// along time: a slope of 0.75 gives 0.8.
float bezierCosine(float s)
{
    if (std::fabs(s) <= 0.00001f)
        return 1.0f;
    return 1.0f / std::sqrt(s * s + 1.0f);
}

}  // namespace

// Shortest text of the classic "%g"-style formatting that reads back as the
// same float. The C locale's conversions, whatever the process locale.
std::string CHfloatText(float value)
{
    char text[48];
    char *end = text;
    // Tries more digits until the text reads back as the same float. 0.1f is done at 6 digits, one
    // third needs 8 (0.33333334), and 9 are enough for any finite float. A NaN never compares
    // equal, so it runs through all the precisions and keeps the last text.
    for (int precision = 6; precision <= 9; ++precision) {
        end = std::to_chars(text, text + sizeof(text), value,
                            std::chars_format::general, precision)
                  .ptr;
        float back = 0.0f;
        auto read = std::from_chars(text, end, back);
        if (read.ec == std::errc() && read.ptr == end && back == value)
            break;
    }
    return std::string(text, end);
}

namespace {

// Reads one word separated by white space. Returns false when the stream
// has no further word.
bool readWord(std::istream &is, std::string &word)
{
    word.clear();
    return CHreadWord(is, word);
}

// The fields of a segment's text form.
enum class SegmentKey {
    Unknown, Type, Options, Length, Value, Slope, Accel, TimeGroup, Expr,
    Knots, RawVals
};

// Which field a key names: one comparison after a switch on its first
// character, since a long channel reads several keys per segment.
SegmentKey segmentKey(const CH_TextWord &key)
{
    struct Name { const char *text; SegmentKey key; };
    static const Name names[] = {
        {"accel", SegmentKey::Accel},   {"expr", SegmentKey::Expr},
        {"knots", SegmentKey::Knots},   {"length", SegmentKey::Length},
        {"options", SegmentKey::Options}, {"rawvals", SegmentKey::RawVals},
        {"slope", SegmentKey::Slope},   {"timegroup", SegmentKey::TimeGroup},
        {"type", SegmentKey::Type},     {"value", SegmentKey::Value},
    };
    if (key.size() == 0)
        return SegmentKey::Unknown;
    const char first = key.c_str()[0];
    for (const Name &n : names)
        if (n.text[0] == first && key == n.text)
            return n.key;
    return SegmentKey::Unknown;
}

// Writes a key field and marks its segment dirty just when the value differs, so setting an equal
// value doesn't force a cache refill.
void writeField(CH_Segment *seg, float &field, float value)
{
    if (field != value) {
        field = value;
        seg->setDirty(1);
    }
}

}  // namespace

// ----------------------------------------------------------------------
// Construction.

namespace {

// Segments alive now.
std::atomic<int64_t> theLiveSegments{0};

}  // namespace

int64_t CH_Segment::getLiveCount()
{
    // Relaxed order is enough since the counter guards no other data. init adds one and the
    // destructor takes one off, so a constructor must call init exactly once.
    return theLiveSegments.load(std::memory_order_relaxed);
}

// Overwrites the pointers without freeing anything, so it may run only on a segment under
// construction. The defaults are all ties on, no locks, accelerations of 1 and zero length.
void CH_Segment::init(CH_Channel *channel)
{
    theLiveSegments.fetch_add(1, std::memory_order_relaxed);
    myKind = KIND_EXPRESSION;
    myFlags = FLAG_TIES;
    mySamples = nullptr;
    mySampleCount = 0;
    myRawStart = 0.0f;
    myRawEnd = 0.0f;
    myRawScale = 1.0f;
    myCache = nullptr;
    myCacheCount = 0;
    myKnots = nullptr;
    myKnotCount = 0;
    mySplineFit = nullptr;
    myInValue = myOutValue = 0.0f;
    myInSlope = myOutSlope = 0.0f;
    myInAccel = myOutAccel = 1.0f;
    myInTimeGroup = myOutTimeGroup = nullptr;
    myLength = 0.0f;
    myInverseLength = kZeroInverse;
    myStart = myEnd = 0.0f;
    myChannel = channel;
    myPrev = myNext = nullptr;
}

CH_Segment::CH_Segment(float value, CH_Channel *channel, float length)
{
    init(channel);
    myExpression.emplace(CHfloatText(value).c_str());
    computeCurveKind();
    setLengthFields(length);
}

CH_Segment::CH_Segment(const char *expression, CH_Channel *channel,
                       float length)
{
    init(channel);
    myExpression.emplace(expression ? expression : "");
    computeCurveKind();
    setLengthFields(length);
}

// A raw segment of count zeroed samples whose window covers all of them. 61 samples over a length
// of 1 give the window 0 to 60 and a rate of 60 samples per unit of time. If the allocation fails,
// the segment is left with no samples and evaluates to 0.
CH_Segment::CH_Segment(int count, CH_Channel *channel, float length)
{
    init(channel);
    if (count < 0)
        count = 0;
    if (count > 0) {
        mySamples = new (std::nothrow) float[count]();
        if (!mySamples)
            count = 0;
    }
    mySampleCount = count;
    myRawStart = 0.0f;
    myRawEnd = (float)(count - 1);
    myKind = KIND_RAW;
    myExpression.emplace("raw()");
    computeCurveKind();
    setLengthFields(length);
    // Must follow setLengthFields, which computes the inverse length used here.
    myRawScale = (float)(count - 1) * myInverseLength;
}

CH_Segment::CH_Segment(CH_Channel *channel)
{
    init(channel);
}

CH_Segment::CH_Segment(const CH_Segment &src)
{
    // Nulls the pointers first, since copyFrom frees the old samples, knots and cache before it
    // takes the new ones.
    init(nullptr);
    copyFrom(src);
}

CH_Segment::~CH_Segment()
{
    theLiveSegments.fetch_sub(1, std::memory_order_relaxed);
    // The time groups are told that this segment's keys go away, or they would keep naming a
    // deleted segment. Its neighbours in the channel are not told: their links to it must have
    // been changed by then.
    leaveGroup(0);
    leaveGroup(1);
    myExpression.reset();
    freeSamples();
    delete[] myCache;
    delete[] myKnots;
    delete mySplineFit;
}

// Takes ownership of fit and deletes the one held before. Handing in the fit already held is
// harmless, because the pointers are compared first.
void CH_Segment::setSplineFit(CH_SplineFit *fit)
{
    if (fit != mySplineFit)
        delete mySplineFit;
    mySplineFit = fit;
}

// Copies the curve itself: keys, flags, expression, samples and knots. The links to neighbours,
// the start and end times, the time groups and the spline fit stay this segment's own, so whoever
// inserts the copy has to place it and join any groups.
void CH_Segment::copyFrom(const CH_Segment &src)
{
    if (&src == this)
        return;
    myKind = src.myKind;
    myFlags = src.myFlags;
    myChannel = src.myChannel;
    myInValue = src.myInValue;
    myOutValue = src.myOutValue;
    myInSlope = src.myInSlope;
    myOutSlope = src.myOutSlope;
    myInAccel = src.myInAccel;
    myOutAccel = src.myOutAccel;
    setLengthFields(src.myLength);

    myExpression.reset();
    if (src.myExpression && src.myExpression->getText()) {
        myExpression.emplace(src.myExpression->getText());
        // The new expression is built from the text alone, so the untrusted mark has to be carried
        // over by hand or the copy would lose it.
        if (src.myExpression->isUntrusted())
            myExpression->markUntrusted();
    }

    freeSamples();
    if (src.mySamples && src.mySampleCount > 0) {
        mySamples = new (std::nothrow) float[src.mySampleCount];
        if (mySamples) {
            std::memcpy(mySamples, src.mySamples,
                        sizeof(float) * (size_t)src.mySampleCount);
            mySampleCount = src.mySampleCount;
        }
    }
    myRawStart = src.myRawStart;
    myRawEnd = src.myRawEnd;
    myRawScale = src.myRawScale;

    delete[] myKnots;
    myKnots = nullptr;
    myKnotCount = 0;
    if (src.myKnots && src.myKnotCount > 0) {
        myKnots = new (std::nothrow) UT_Vector3[src.myKnotCount];
        if (myKnots) {
            for (int i = 0; i < src.myKnotCount; ++i)
                myKnots[i] = src.myKnots[i];
            myKnotCount = src.myKnotCount;
        }
    }

    // The cache belongs to this segment's own evaluation history.
    dropCache();
    computeCurveKind();
}

// ----------------------------------------------------------------------
// Small helpers.

void CH_Segment::setLengthFields(float length)
{
    if (!(length >= kMinLength))  // also NaN
        length = 0.0f;
    myLength = length;
    myInverseLength = length == 0.0f ? kZeroInverse : 1.0f / length;
}

void CH_Segment::setFlag(uint32_t bit, int on)
{
    if (on)
        myFlags |= bit;
    else
        myFlags &= ~bit;
}

void CH_Segment::dropCache()
{
    delete[] myCache;
    myCache = nullptr;
    myCacheCount = 0;
}

void CH_Segment::freeSamples()
{
    delete[] mySamples;
    mySamples = nullptr;
    mySampleCount = 0;
}

// Changes the text alone. The curve flags still describe the old text until computeCurveKind runs,
// which both callers do next.
void CH_Segment::setExpressionText(const char *text)
{
    if (myExpression)
        myExpression->setText(text ? text : "");
    else
        myExpression.emplace(text ? text : "");
}

// Derives the curve flags from the expression text, clearing the old ones first so that at most
// one is set. It also drops the cache of an expression that must not be cached.
void CH_Segment::computeCurveKind()
{
    myFlags &= ~(uint32_t)FLAG_CURVES;
    const char *text = getExpressionText();
    if (text) {
        for (const CurveName &c : theCurveNames) {
            if (std::strcmp(text, c.text) == 0) {
                myFlags |= c.bit;
                break;
            }
        }
    }
    if (myExpression && myExpression->isUncacheable())
        dropCache();
}

void CH_Segment::setDirty(int on)
{
    if (!on) {
        myFlags &= ~(uint32_t)FLAG_DIRTY;
        return;
    }
    myFlags |= FLAG_DIRTY;
    // The segments of a spline run depend on each other, so a change in one makes the cached
    // values of the whole run stale. Clearing the flag concerns this segment alone.
    if (isSpline())
        spreadDirty();
}

// Marks the runs of spline segments on both sides dirty. Each walk stops at
// the segment it started from, so a ring of spline segments (a cycling
// channel) is walked once.
void CH_Segment::spreadDirty()
{
    // The flag is set directly and not through setDirty, which would start a new walk from each
    // spline neighbour and come back here without end.
    for (CH_Segment *s = myPrev; s && s != this && s->isSpline();
         s = s->myPrev)
        s->myFlags |= FLAG_DIRTY;
    for (CH_Segment *s = myNext; s && s != this && s->isSpline();
         s = s->myNext)
        s->myFlags |= FLAG_DIRTY;
}

// Marks the segment and its channel before telling the collection, so that whoever reacts to the
// event already finds both flags set. A segment without a channel is just marked dirty.
void CH_Segment::markChanged()
{
    setDirty(1);
    if (!myChannel)
        return;
    myChannel->setFlag(CH_CHANNEL_CHANGED, 1);
    if (CH_Collection *c = myChannel->getCollection())
        c->channelChanged(CH_EVENT_CHANGED, myChannel);
}

// ----------------------------------------------------------------------
// Expression.

const char *CH_Segment::getExpressionText() const
{
    return myExpression ? myExpression->getText() : nullptr;
}

// Returns 0 and changes nothing when the text is the same, else 1. Switching to "raw()" samples
// the old curve first. Switching away leaves the samples in place, and a later return to "raw()"
// picks them up again instead of sampling the curve anew.
int CH_Segment::setExpression(const char *text)
{
    if (!text)
        text = "";
    const char *current = getExpressionText();
    if (current && std::strcmp(current, text) == 0)
        return 0;

    int wasSpline = isSpline();
    if (std::strcmp(text, "raw()") == 0) {
        if (!isRaw()) {
            CH_Manager *m = managerOf(myChannel);
            double fps = m ? m->getSamplesPerSec() : 60.0;
            // Must run before the text is replaced, because the samples are taken by evaluating
            // the expression still in place.
            makeRaw(sampleCountFor(fps, myLength));
        }
    } else {
        myKind = KIND_EXPRESSION;
    }
    setExpressionText(text);
    computeCurveKind();
    setDirty(1);
    // The segment no longer counts as a spline, so its own setDirty above did not spread. The runs
    // on both sides have lost a member and are marked from the neighbours instead.
    if (wasSpline && !isSpline()) {
        if (myPrev)
            myPrev->setDirty(1);
        if (myNext)
            myNext->setDirty(1);
    }
    if (myChannel) {
        if (CH_Collection *c = myChannel->getCollection())
            c->channelChanged(CH_EVENT_CHANGED, myChannel);
    }
    return 1;
}

// Takes over the text and its curve flags, a null source giving an empty text. Unlike
// setExpression, it leaves myKind as it is and sends no event to the collection.
void CH_Segment::copyExpression(const CH_Expression *src)
{
    setExpressionText(src ? src->getText() : "");
    computeCurveKind();
    setDirty(1);
}

// Turns the segment into raw samples. Samples it already has are kept and count is then ignored;
// else count values are read off the channel between the segment's start and end. When count isn't
// positive or memory runs out, the kind stays as it was.
void CH_Segment::makeRaw(int count)
{
    if (count <= 0)
        return;
    dropCache();
    if (!mySamples) {
        float *samples = new (std::nothrow) float[count]();
        if (!samples)
            return;
        if (myChannel) {
            float base = myChannel->getStart();
            // The segment's times are relative to the channel's start, so the base is added. The
            // kind is still the old one here, which makes the evaluation run the curve rather than
            // look for samples not yet stored.
            myChannel->evaluateArray(base + myStart, base + myEnd, samples,
                                     count);
        }
        mySamples = samples;
        mySampleCount = count;
        myRawStart = 0.0f;
        myRawEnd = (float)(count - 1);
    }
    myKind = KIND_RAW;
    setDirty(1);
    myRawScale = (myRawEnd - myRawStart) * myInverseLength;
}

// An expression knows what it reads only after it has been evaluated, so one that never ran is
// evaluated first: through the channel at the segment's start, and directly if that did not reach
// it.
int CH_Segment::usesFlag(uint32_t bit)
{
    if (!myExpression)
        return 0;
    if (myExpression->isUnevaluated()) {
        if (myChannel)
            myChannel->evaluateSegment(this, myStart, 1);
        if (myExpression->isUnevaluated())
            myExpression->evaluate(evalContext());
    }
    return (myExpression->getFlags() & bit) != 0;
}

int CH_Segment::usesValues() { return usesFlag(CH_EXPR_USES_VALUES); }
int CH_Segment::usesSlopes() { return usesFlag(CH_EXPR_USES_SLOPES); }
int CH_Segment::usesAccelerations() { return usesFlag(CH_EXPR_USES_ACCELS); }
int CH_Segment::usesDep100000() { return usesFlag(CH_EXPR_USES_DEP100000); }

int CH_Segment::isNodeDependent() const
{
    // A raw segment holds an expression too, the text "raw()", so the kind is tested before its
    // flags.
    return myKind == KIND_EXPRESSION && myExpression &&
           (myExpression->getFlags() & CH_EXPR_NODE_DEPENDENT) != 0;
}

int CH_Segment::isCurveDependent() const
{
    return myKind == KIND_EXPRESSION && myExpression &&
           (myExpression->getFlags() & CH_EXPR_CURVE) != 0;
}

int CH_Segment::refersTo(const char *name) const
{
    return myExpression ? myExpression->refersTo(name) : 0;
}

// Returns how many references were changed. A new text can change the curve kind and the cached
// values, so both are brought up to date when the count is above 0.
int CH_Segment::renameReferences(const char *oldName, const char *newName,
                                 CH_RenameReport &report)
{
    if (!myExpression || myKind != KIND_EXPRESSION)
        return 0;
    int n = myExpression->renameReferences(oldName, newName, report);
    if (n > 0) {
        computeCurveKind();
        setDirty(1);
    }
    return n;
}

// ----------------------------------------------------------------------
// Key values and ties.

// One key field: writes this segment's field and, when asked and the
// segment's tie on that side is set, the neighbour's field across the key.
void CH_Segment::setKeyField(float CH_Segment::*field, uint32_t tie,
                             CH_Segment *neighbour,
                             float CH_Segment::*neighbourField, float value,
                             int propagate)
{
    writeField(this, this->*field, value);
    // This segment's own tie decides; the neighbour's is not asked. The neighbour is written with
    // writeField and not through its setter, so the value crosses one key and stops there.
    if (propagate && (myFlags & tie) && neighbour)
        writeField(neighbour, neighbour->*neighbourField, value);
}

// One tie: sets this side's tie and, when asked, takes the neighbour's
// field (on) and mirrors the tie on the neighbour's side of the key.
void CH_Segment::setKeyTie(uint32_t tie, uint32_t neighbourTie,
                           CH_Segment *neighbour, float CH_Segment::*field,
                           float CH_Segment::*neighbourField, int on,
                           int propagate)
{
    setFlag(tie, on);
    if (propagate && neighbour) {
        // Tying makes the two sides agree by taking the neighbour's value: with 2 here and 7
        // across the key, both are 7 afterwards. Untying leaves both values as they are.
        if (on)
            writeField(this, this->*field, neighbour->*neighbourField);
        neighbour->setFlag(neighbourTie, on);
    }
}

// The start of this segment is the same key as the end of the previous one, so an "in" field is
// paired with the previous segment's "out" field and an "out" field with the next one's "in". The
// setters below follow that pairing.
void CH_Segment::setInValue(float value, int propagate)
{
    setKeyField(&CH_Segment::myInValue, FLAG_IV_TIE, myPrev,
                &CH_Segment::myOutValue, value, propagate);
}

void CH_Segment::setOutValue(float value, int propagate)
{
    setKeyField(&CH_Segment::myOutValue, FLAG_OV_TIE, myNext,
                &CH_Segment::myInValue, value, propagate);
}

void CH_Segment::setInSlope(float value, int propagate)
{
    setKeyField(&CH_Segment::myInSlope, FLAG_IS_TIE, myPrev,
                &CH_Segment::myOutSlope, value, propagate);
}

void CH_Segment::setOutSlope(float value, int propagate)
{
    setKeyField(&CH_Segment::myOutSlope, FLAG_OS_TIE, myNext,
                &CH_Segment::myInSlope, value, propagate);
}

void CH_Segment::setInAcceleration(float value, int propagate)
{
    setKeyField(&CH_Segment::myInAccel, FLAG_IA_TIE, myPrev,
                &CH_Segment::myOutAccel, value, propagate);
}

void CH_Segment::setOutAcceleration(float value, int propagate)
{
    setKeyField(&CH_Segment::myOutAccel, FLAG_OA_TIE, myNext,
                &CH_Segment::myInAccel, value, propagate);
}

void CH_Segment::setInValueTie(int on, int propagate)
{
    setKeyTie(FLAG_IV_TIE, FLAG_OV_TIE, myPrev, &CH_Segment::myInValue,
              &CH_Segment::myOutValue, on, propagate);
}

void CH_Segment::setOutValueTie(int on, int propagate)
{
    setKeyTie(FLAG_OV_TIE, FLAG_IV_TIE, myNext, &CH_Segment::myOutValue,
              &CH_Segment::myInValue, on, propagate);
}

void CH_Segment::setInSlopeTie(int on, int propagate)
{
    setKeyTie(FLAG_IS_TIE, FLAG_OS_TIE, myPrev, &CH_Segment::myInSlope,
              &CH_Segment::myOutSlope, on, propagate);
}

void CH_Segment::setOutSlopeTie(int on, int propagate)
{
    setKeyTie(FLAG_OS_TIE, FLAG_IS_TIE, myNext, &CH_Segment::myOutSlope,
              &CH_Segment::myInSlope, on, propagate);
}

void CH_Segment::setInAccelerationTie(int on, int propagate)
{
    setKeyTie(FLAG_IA_TIE, FLAG_OA_TIE, myPrev, &CH_Segment::myInAccel,
              &CH_Segment::myOutAccel, on, propagate);
}

void CH_Segment::setOutAccelerationTie(int on, int propagate)
{
    setKeyTie(FLAG_OA_TIE, FLAG_IA_TIE, myNext, &CH_Segment::myOutAccel,
              &CH_Segment::myInAccel, on, propagate);
}

// Here the ties of the previous segment decide what crosses the key, not this segment's own. This
// differs from copyInSide, which copies the same side of another segment whatever the ties.
void CH_Segment::takeInFrom(const CH_Segment *previous)
{
    if (!previous)
        return;
    if (previous->isOutValueTied())
        writeField(this, myInValue, previous->myOutValue);
    if (previous->isOutSlopeTied())
        writeField(this, myInSlope, previous->myOutSlope);
    if (previous->isOutAccelerationTied())
        writeField(this, myInAccel, previous->myOutAccel);
}

void CH_Segment::takeOutFrom(const CH_Segment *next)
{
    if (!next)
        return;
    if (next->isInValueTied())
        writeField(this, myOutValue, next->myInValue);
    if (next->isInSlopeTied())
        writeField(this, myOutSlope, next->myInSlope);
    if (next->isInAccelerationTied())
        writeField(this, myOutAccel, next->myInAccel);
}

void CH_Segment::copyInSide(const CH_Segment *other)
{
    if (!other)
        return;
    writeField(this, myInValue, other->myInValue);
    writeField(this, myInSlope, other->myInSlope);
    writeField(this, myInAccel, other->myInAccel);
}

void CH_Segment::copyOutSide(const CH_Segment *other)
{
    if (!other)
        return;
    writeField(this, myOutValue, other->myOutValue);
    writeField(this, myOutSlope, other->myOutSlope);
    writeField(this, myOutAccel, other->myOutAccel);
}

namespace {
struct OptionBit {
    int option;
    uint32_t flag;
};
// Maps the option bits callers use to the internal flag bits. getOptions and setOptions both walk
// this table, so a lock or tie added here works in both directions.
const OptionBit theOptionBits[] = {
    {CH_Segment::OPT_LENGTH_LOCK, CH_Segment::FLAG_LENGTH_LOCK},
    {CH_Segment::OPT_START_LOCK, CH_Segment::FLAG_START_LOCK},
    {CH_Segment::OPT_END_LOCK, CH_Segment::FLAG_END_LOCK},
    {CH_Segment::OPT_IV_TIE, CH_Segment::FLAG_IV_TIE},
    {CH_Segment::OPT_OV_TIE, CH_Segment::FLAG_OV_TIE},
    {CH_Segment::OPT_IS_TIE, CH_Segment::FLAG_IS_TIE},
    {CH_Segment::OPT_OS_TIE, CH_Segment::FLAG_OS_TIE},
    {CH_Segment::OPT_IA_TIE, CH_Segment::FLAG_IA_TIE},
    {CH_Segment::OPT_OA_TIE, CH_Segment::FLAG_OA_TIE},
};
}  // namespace

int CH_Segment::getOptions() const
{
    int options = 0;
    for (const OptionBit &b : theOptionBits)
        if (myFlags & b.flag)
            options |= b.option;
    return options;
}

// Replaces all the listed locks and ties: a bit missing from options clears its flag. Pass the
// result of getOptions with changes to keep the others.
void CH_Segment::setOptions(int options)
{
    for (const OptionBit &b : theOptionBits)
        setFlag(b.flag, (options & b.option) != 0);
}

int CH_Segment::isDefaultOptions() const
{
    return (myFlags & FLAG_LOCKS) == 0 && (myFlags & FLAG_TIES) == FLAG_TIES;
}

// ----------------------------------------------------------------------
// Time groups.

void CH_Segment::leaveGroup(int side)
{
    // A reference to the member itself, so that setting it to null below clears the segment's
    // field and not a local copy.
    CH_TimeGroup *&field = side ? myOutTimeGroup : myInTimeGroup;
    if (CH_TimeGroup *g = field) {
        g->removeKey(this, side, 1);
        field = nullptr;
    }
}

void CH_Segment::setInTimeGroup(CH_TimeGroup *group, int leavePrevious)
{
    // Leaving the very group that is set again would drop the membership
    // that the field is about to name.
    if (myInTimeGroup && leavePrevious && myInTimeGroup != group)
        myInTimeGroup->removeKey(this, 0, 0);
    // Stores the pointer alone. The group learns of the key from addKey, which takeTimeGroup and
    // loadTimeGroups call right after setting the field.
    myInTimeGroup = group;
}

void CH_Segment::setOutTimeGroup(CH_TimeGroup *group, int leavePrevious)
{
    if (myOutTimeGroup && leavePrevious && myOutTimeGroup != group)
        myOutTimeGroup->removeKey(this, 1, 0);
    myOutTimeGroup = group;
}

// Moves a membership from one side of other to one side of this segment, which may be the same
// segment with the sides swapped. Nothing happens when other has no group on that side, so this
// side's own group is then kept.
void CH_Segment::takeTimeGroup(CH_Segment *other, int fromOut, int toOut)
{
    if (!other)
        return;
    CH_TimeGroup *group =
        fromOut ? other->myOutTimeGroup : other->myInTimeGroup;
    if (!group)
        return;
    if (other == this && (fromOut != 0) == (toOut != 0))
        return;
    // The group was read above because leaving it clears the field that named it. This side also
    // leaves its own old group before the new one is stored.
    leaveGroup(toOut ? 1 : 0);
    other->leaveGroup(fromOut ? 1 : 0);
    if (toOut)
        myOutTimeGroup = group;
    else
        myInTimeGroup = group;
    group->addKey(this, toOut ? 1 : 0, 0, 1);
}

// ----------------------------------------------------------------------
// Length and time.

void CH_Segment::moveSampleWindow(float difference, int side)
{
    // Turns a change of length into a number of samples, with side 1 moving the start of the
    // window and any other value its end. At 60 samples per unit, growing the start by 0.5 gives
    // 30: the start goes to -30, 30 copies of the first sample are put in front, and the window 0
    // to 60 becomes 0 to 90.
    float n = difference * myRawScale;
    if (!std::isfinite(n) || mySampleCount <= 0)
        return;
    float tol = toleranceOf(myChannel);
    if (side == 1) {
        myRawStart -= n;
        if (myRawStart > myRawEnd)
            myRawStart = myRawEnd;
        // Snaps a start that missed 0 by rounding. Without this, a start of -0.0001 would round up
        // to one whole extra sample in front.
        if (std::fabs(myRawStart) < tol)
            myRawStart = 0.0f;
        if (myRawStart < 0.0f) {
            // Whole samples are added, and the window keeps its fraction: a start of -2.4 needs 3
            // samples and ends up at 0.6. The count is compared as a double because it may be too
            // large for an int.
            double need = std::ceil(-(double)myRawStart);
            int room = kMaxRawSamples - mySampleCount;
            int k = need < (double)room ? (int)need : room;
            if (k > 0) {
                float *grown =
                    new (std::nothrow) float[(size_t)(mySampleCount + k)];
                if (!grown)
                    k = 0;
                else {
                    for (int i = 0; i < k; ++i)
                        grown[i] = mySamples[0];
                    std::memcpy(grown + k, mySamples,
                                sizeof(float) * (size_t)mySampleCount);
                    delete[] mySamples;
                    mySamples = grown;
                    mySampleCount += k;
                }
            }
            myRawStart += (float)k;
            myRawEnd += (float)k;
            // A window that could not grow far enough starts at the first
            // sample.
            if (myRawStart < 0.0f)
                myRawStart = 0.0f;
        }
    } else {
        float last = (float)(mySampleCount - 1);
        myRawEnd += n;
        if (myRawEnd < myRawStart)
            myRawEnd = myRawStart;
        if (std::fabs(myRawEnd - last) < tol)
            myRawEnd = last;
        if (myRawEnd > last) {
            // One more than the rounded-up end, since the end is an index and this is a count: an
            // end of 60.3 needs index 61, so 62 samples. The new ones repeat the last value.
            double need = std::ceil((double)myRawEnd) + 1.0;
            int count = need < (double)kMaxRawSamples ? (int)need
                                                      : kMaxRawSamples;
            if (count > mySampleCount) {
                float *grown = new (std::nothrow) float[(size_t)count];
                if (grown) {
                    std::memcpy(grown, mySamples,
                                sizeof(float) * (size_t)mySampleCount);
                    for (int i = mySampleCount; i < count; ++i)
                        grown[i] = mySamples[mySampleCount - 1];
                    delete[] mySamples;
                    mySamples = grown;
                    mySampleCount = count;
                }
            }
            // A window that could not grow far enough ends at the last
            // sample.
            if (myRawEnd > (float)(mySampleCount - 1))
                myRawEnd = (float)(mySampleCount - 1);
        }
    }
}

// Changes the length at the end, or at the start when side is 1. For raw segments the manager's
// resample setting chooses between stretching the samples and moving the window at a fixed rate.
// Without a manager the samples are stretched.
void CH_Segment::setLength(float length, int side)
{
    if (!(length >= kMinLength))
        length = 0.0f;
    if (length == myLength)
        return;
    float inverse = length == 0.0f ? kZeroInverse : 1.0f / length;
    if (myKind == KIND_RAW && mySamples && mySampleCount > 0) {
        CH_Manager *m = managerOf(myChannel);
        if (!m || m->getResampleRaw()) {
            // The samples are stretched over the new length.
            myLength = length;
            myInverseLength = inverse;
            myRawScale = (myRawEnd - myRawStart) * inverse;
            return;
        }
        // The samples keep their rate; the window grows or shrinks.
        moveSampleWindow(length - myLength, side);
    }
    myLength = length;
    myInverseLength = inverse;
}

// Scales the length and adjusts the tangents so that the curve keeps its shape: doubling the
// length turns a slope of 4 into 2. In both masks bit 1 stands for the in side and bit 2 for the
// out side. Tied neighbours receive the new values as well. Bezier segments use slopeSides alone.
void CH_Segment::scaleLength(float factor, int slopeSides,
                             int accelerationSides)
{
    if (myLength == 0.0f || !std::isfinite(factor))
        return;
    float length = factor * myLength;
    if (!(length >= kMinLength)) {
        length = kMinLength;
        // The factor is worked out again from the length actually used, so that the slopes match
        // the real change and not the one asked for.
        factor = kMinLength / myLength;
    }
    if (length == myLength)
        return;

    if (!isBezier()) {
        if (slopeSides & 1)
            setInSlope(myInSlope / factor, 1);
        if (slopeSides & 2)
            setOutSlope(myOutSlope / factor, 1);
        if (accelerationSides & 1)
            setInAcceleration(myInAccel / factor, 1);
        if (accelerationSides & 2)
            setOutAcceleration(myOutAccel / factor, 1);
    } else {
        // The accelerations are tangent handle lengths: the handles keep
        // their shape in the scaled time.
        if (slopeSides & 1) {
            float s = myInSlope;
            float ns = s / factor;
            // Keeps the handle's height while its extent in time is scaled. With factor 2, slope 2
            // and length 1, the new slope is 1 and the new length about 1.265; the extent grows
            // from 0.447 to 0.894 and the height stays 0.894.
            float a = factor * myInAccel * bezierCosine(s) / bezierCosine(ns);
            setInSlope(ns, 1);
            setInAcceleration(a, 1);
        }
        if (slopeSides & 2) {
            float s = myOutSlope;
            float ns = s / factor;
            float a =
                factor * myOutAccel * bezierCosine(s) / bezierCosine(ns);
            setOutSlope(ns, 1);
            setOutAcceleration(a, 1);
        }
    }

    myLength = length;
    myInverseLength = 1.0f / length;
    if (mySamples)
        myRawScale = (myRawEnd - myRawStart) * myInverseLength;
}

// ----------------------------------------------------------------------
// Samples, caches and evaluation.

float CH_Segment::interpolate(const float *s, int count, float a, float b,
                              float t) const
{
    if (!s || count <= 0)
        return 0.0f;
    // Maps the segment's time span linearly onto the window from a to b, which need not start or
    // end on whole samples.
    float x = (t - myStart) * (b - a) * myInverseLength + a;
    int ia = clampIndex(a, count);
    int ib = clampIndex(b, count);
    // The window lies within one sample, so there is no second point to draw a line through and
    // the value is held, even for times outside the segment.
    if (ia == ib)
        return s[ia];
    // Times before the window continue the line through its first two samples: with 10 and 12, one
    // sample before the start gives 8. The other end does the same with its last two, and exactly
    // at b the last sample comes back unchanged.
    if (x < a) {
        int i1 = ia + 1 < count ? ia + 1 : count - 1;
        return s[ia] + (s[ia] - s[i1]) * (a - x);
    }
    if (x >= b) {
        int i0 = ib > 0 ? ib - 1 : 0;
        return s[ib] + (s[ib] - s[i0]) * (x - b);
    }
    float fl = std::floor(x);
    int i = clampIndex(fl, count);
    float f = x - fl;
    if (f <= 0.0f)
        return s[i];
    int i1 = i + 1 < count ? i + 1 : count - 1;
    // Blends the two samples around x: at 2.25 it takes three quarters of sample 2 and one quarter
    // of sample 3.
    return (1.0f - f) * s[i] + f * s[i1];
}

void CH_Segment::fillCache(const CH_EvalContext *ctx)
{
    if (!myCache || myCacheCount <= 0) {
        myFlags &= ~(uint32_t)FLAG_DIRTY;
        return;
    }
    int count = myCacheCount;
    // One interval fewer than samples, so that the first falls on the segment's start and the last
    // on its end: 61 entries over a length of 1 are 1/60 apart.
    float step = count >= 2 ? myLength / (float)(count - 1) : 0.0f;
    // The cache flag is down while the entries are being replaced and comes back once all of them
    // are written.
    myFlags &= ~(uint32_t)FLAG_CACHE;
    for (int i = 0; i < count; ++i) {
        if (myChannel)
            myChannel->setLocalTime(myStart + (float)i * step);
        if (!myExpression) {
            myCache[i] = 0.0f;
        } else if (ctx && myChannel) {
            // Each sample evaluates at its own time on the channel's clock.
            CH_EvalContext sample(myChannel->getStart() + myStart + (float)i * step,
                                  ctx->manager, ctx->collection, ctx->channel);
            sample.inheritCaller(*ctx);
            myCache[i] = myExpression->evaluate(sample);
        } else {
            myCache[i] = myExpression->evaluate(evalContext());
        }
    }
    myFlags |= FLAG_CACHE;
    myFlags &= ~(uint32_t)FLAG_DIRTY;
}

float CH_Segment::evaluate(float localTime, int noCache)
{
    return evaluateFor(localTime, noCache, nullptr);
}

float CH_Segment::evaluate(float localTime, int noCache,
                           const CH_EvalContext &ctx)
{
    return evaluateFor(localTime, noCache, &ctx);
}

// The context is looked up only when the expression runs: raw samples and
// the array cache need none.
float CH_Segment::evaluateFor(float localTime, int noCache,
                              const CH_EvalContext *ctx)
{
    if (myKind == KIND_RAW)
        return interpolate(mySamples, mySampleCount, myRawStart, myRawEnd,
                           localTime);
    if (myKind != KIND_EXPRESSION)
        return 0.0f;
    // The cache serves array evaluations alone, and not when the caller asks for noCache or the
    // expression can't be cached. A single evaluation runs the expression itself and so isn't
    // rounded to the spacing of the cache.
    if (myCache && myCacheCount > 0 && !noCache && isCacheInUse() &&
        myChannel && myChannel->isEvaluatingArray() &&
        !(myExpression && myExpression->isUncacheable())) {
        // Edits just set the flag. However many came before, the array is filled once, by the next
        // evaluation that needs it.
        if (isDirty())
            fillCache(ctx);
        return interpolate(myCache, myCacheCount, 0.0f,
                           (float)(myCacheCount - 1), localTime);
    }
    if (!myExpression)
        return 0.0f;
    return ctx ? myExpression->evaluate(*ctx)
               : myExpression->evaluate(evalContext());
}

CH_EvalContext CH_Segment::evalContext() const
{
    return myChannel ? myChannel->evalContext() : CHcurrentEvalContext();
}

int CH_Segment::sampleCountFor(double fps, double length)
{
    // Rounds to whole frames and adds one so that both ends get a sample: 60 per second over 1
    // second gives 61. A negative or NaN product gives a single sample, and a huge one is capped
    // before the conversion to int.
    double n = fps * length + 0.5;
    if (!(n >= 0.0))
        return 1;
    return n < (double)(kMaxRawSamples - 1) ? (int)n + 1 : kMaxRawSamples;
}

void CH_Segment::sizeCache(int on, int count)
{
    if (myKind != KIND_EXPRESSION)
        return;
    // The count follows the segment's length, which may come from a file:
    // a cache never grows beyond the raw sample bound.
    if (count < 0)
        count = 0;
    if (count > kMaxRawSamples)
        count = kMaxRawSamples;
    // While on, the array grows but never shrinks; switching off frees it. The new array is
    // allocated before the old one is deleted, so a failed allocation leaves the old cache as it
    // was.
    if (!on || myCacheCount < count) {
        int n = on ? count : 0;
        float *cache = nullptr;
        if (n > 0) {
            cache = new (std::nothrow) float[(size_t)n];
            if (!cache)
                return;
            int keep = myCacheCount < n ? myCacheCount : n;
            if (keep > 0)
                std::memcpy(cache, myCache, sizeof(float) * (size_t)keep);
            for (int i = keep; i < n; ++i)
                cache[i] = 0.0f;
        }
        delete[] myCache;
        myCache = cache;
        myCacheCount = n;
    }
    if (on) {
        // The entries carried over or zeroed are not yet right for this size, so they are computed
        // again before use.
        setDirty(1);
        myFlags |= FLAG_CACHE;
    }
}

void CH_Segment::setSampleAt(float value, float localTime)
{
    if (!mySamples || mySampleCount <= 0)
        return;
    // The same mapping as in interpolate, but the nearest sample is chosen: 2.6 writes sample 3.
    // Times outside the window write the sample at its edge.
    float x = (localTime - myStart) * (myRawEnd - myRawStart) *
                  myInverseLength +
              myRawStart;
    int index;
    if (x < myRawStart)
        index = clampIndex(myRawStart, mySampleCount);
    else if (x >= myRawEnd)
        index = clampIndex(myRawEnd, mySampleCount);
    else
        index = clampIndex(std::floor(x + 0.5f), mySampleCount);
    mySamples[index] = value;
}

void CH_Segment::reverse()
{
    std::swap(myInValue, myOutValue);
    std::swap(myInSlope, myOutSlope);
    std::swap(myInAccel, myOutAccel);
    for (int i = 0, j = myKnotCount - 1; i < j; ++i, --j)
        std::swap(myKnots[i], myKnots[j]);
    if (mySamples && mySampleCount > 0) {
        for (int i = 0, j = mySampleCount - 1; i < j; ++i, --j)
            std::swap(mySamples[i], mySamples[j]);
        // The window is mirrored along with the samples. With 10 samples, a window from 1 to 6
        // becomes one from 3 to 8, and its old end becomes the new start.
        float last = (float)(mySampleCount - 1);
        float a = last - myRawEnd;
        float b = last - myRawStart;
        myRawStart = a;
        myRawEnd = b;
    }
    setDirty(1);
}

// ----------------------------------------------------------------------
// Time dependence.

int CH_Segment::variesByItself() const
{
    if (myKind == KIND_RAW)
        return 1;
    if (myKind != KIND_EXPRESSION)
        return 0;
    if (isConstant())
        return 0;
    if (isLinear() || isEase() || isEaseIn() || isEaseOut())
        return myInValue != myOutValue;
    // Equal end values are not enough here: a slope at either end can make the curve leave the
    // value and come back.
    if (isBezier() || isCubic())
        return myInValue != myOutValue || myInSlope != 0.0f ||
               myOutSlope != 0.0f;
    // Splines and free expressions end up here, where the flags of the expression decide. Without
    // an expression the answer is 0.
    return myExpression && (myExpression->getFlags() & 0x003F8000u) != 0;
}

// Compares this segment with the one before it. Raw segments count as different, curves other than
// splines compare their in values, and splines and free expressions compare their texts.
int CH_Segment::differsFrom(const CH_Segment *previous) const
{
    if (!previous)
        return 0;
    if (myKind == KIND_RAW)
        return 1;
    if ((myFlags & FLAG_CURVES) && !isSpline())
        return myInValue != previous->myInValue;
    const char *a = getExpressionText();
    const char *b = previous->getExpressionText();
    if (!a || !b)
        return (a == nullptr) != (b == nullptr);
    return std::strcmp(a, b) != 0;
}

// ----------------------------------------------------------------------
// Loading.

void CH_Segment::finishLoad()
{
    // The saved fields can come in varying order, the sample window before the length for
    // instance, so the values derived from both are computed once everything has been read.
    myInverseLength = myLength > 0.0f ? 1.0f / myLength : kZeroInverse;
    myRawScale = (myRawEnd - myRawStart) * myInverseLength;
}

// Samples read from a file: the window must lie inside the samples and
// run forwards; a window that does not is clamped and reported. Kept as
// stored, such a window would make evaluation index outside the samples.
static void checkRawWindow(float &a, float &b, int count)
{
    float last = (float)(count > 0 ? count - 1 : 0);
    float na = a, nb = b;
    // Written as a negated test so that a NaN is caught too. With 5 samples, a window from -1 to 9
    // becomes 0 to 4; with no samples it becomes 0 to 0.
    if (!(na >= 0.0f))
        na = 0.0f;
    if (na > last)
        na = last;
    if (!(nb <= last))
        nb = last;
    if (nb < na)
        nb = na;
    if (na != a || nb != b) {
        UTaddCommonWarning(UT_ERR_TEXT, "Raw sample window outside the samples "
                               "(Channel Segment Load)");
        a = na;
        b = nb;
    }
}

// Reads the count, the window and the samples. In a binary packet the first three take 12 bytes,
// so 5 samples need a body of at least 32. The text form ignores available. Old samples are freed
// after the new values have all been read, so a failed read leaves them in place.
int CH_Segment::readRawSamples(std::istream &is, int binary, int available)
{
    int n = 0;
    float a = 0.0f, b = 0.0f;
    std::vector<float> values;
    if (binary) {
        UTread(is, &n, 1);
        UTread(is, &a, 1);
        UTread(is, &b, 1);
        if (!is)
            return 0;
        // The count must fit in what is left of the packet: a count taken
        // as stored would let a hostile file ask for gigabytes or read the
        // samples out of the packets that follow.
        if (n < 0 || (int64_t)n * 4 > (int64_t)available - 12) {
            UTaddCommonError(UT_ERR_END_OF_STREAM, kLoadLabel);
            return 0;
        }
        values.resize((size_t)n);
        if (n > 0)
            UTread(is, values.data(), n);
        if (!is)
            return 0;
    } else {
        if (is >> n && CHreadFloat(is, a))
            CHreadFloat(is, b);
        if (!is)
            return 0;
        // Grow while reading: a count larger than the data cannot make a
        // large allocation.
        for (int i = 0; i < n; ++i) {
            float v;
            if (!CHreadFloat(is, v))
                return 0;
            values.push_back(v);
        }
    }
    freeSamples();
    if (!values.empty()) {
        mySamples = new (std::nothrow) float[values.size()];
        if (!mySamples) {
            UTaddCommonError(UT_ERR_LOAD_FAILED, kLoadLabel);
            return 0;
        }
        std::memcpy(mySamples, values.data(), sizeof(float) * values.size());
        mySampleCount = (int)values.size();
    }
    checkRawWindow(a, b, mySampleCount);
    myRawStart = a;
    myRawEnd = b;
    return 1;
}

// Replaces the knots with those read, three floats each. A binary body holds 4 bytes for the count
// and 12 per knot. If the stream fails midway, the knots read so far are kept and the result is 0.
int CH_Segment::readKnots(std::istream &is, int binary, int available)
{
    int n = 0;
    if (binary)
        UTread(is, &n, 1);
    else
        is >> n;
    if (!is)
        return 0;
    if (binary && (n < 0 || (int64_t)n * 12 > (int64_t)available - 4)) {
        UTaddCommonError(UT_ERR_END_OF_STREAM, kLoadLabel);
        return 0;
    }
    std::vector<UT_Vector3> knots;
    for (int i = 0; i < n; ++i) {
        if (UTgetErrorSeverity() >= UT_SEVERITY_ERROR)
            break;
        float v[3];
        if (binary)
            UTread(is, v, 3);
        else
            if (CHreadFloat(is, v[0]) && CHreadFloat(is, v[1]))
                CHreadFloat(is, v[2]);
        if (!is)
            break;
        knots.push_back(UT_Vector3(v[0], v[1], v[2]));
    }
    delete[] myKnots;
    myKnots = nullptr;
    myKnotCount = 0;
    if (!knots.empty()) {
        myKnots = new (std::nothrow) UT_Vector3[knots.size()];
        if (myKnots) {
            for (size_t i = 0; i < knots.size(); ++i)
                myKnots[i] = knots[i];
            myKnotCount = (int)knots.size();
        }
    }
    return is ? 1 : 0;
}

int CH_Segment::load(std::istream &is, int binary,
                     const char *missingExpression)
{
    int ok = binary ? loadBinary(is) : loadText(is);
    // A saved segment may have no expression field. The caller's text then fills in, so that later
    // evaluation has something to run.
    if (!myExpression && missingExpression) {
        myExpression.emplace(missingExpression);
        computeCurveKind();
    }
    return ok;
}

// The expression field. A segment made for loading has none yet: it is made
// straight from the text read, instead of from a placeholder text replaced
// at once (two allocations fewer per segment of a long channel).
void CH_Segment::loadExpression(std::istream &is, int binary)
{
    if (myExpression) {
        myExpression->load(is, binary);
    } else {
        std::string text;
        // On failure the segment stays without an expression, which lets load put in the caller's
        // substitute text.
        if (!CH_Expression::readSaved(is, binary, text))
            return;
        myExpression.emplace(text.c_str());
    }
    if (UTgetErrorSeverity() < UT_SEVERITY_ERROR) {
        computeCurveKind();
        setDirty(1);
    }
}

// Reads "{ key = value ... }" until the closing brace, the end of the stream or an error. Fields
// that don't occur keep the values the segment had.
int CH_Segment::loadText(std::istream &is)
{
    CH_TextWord word, key;
    if (!CHreadWord(is, word) || !word.isToken('{')) {
        UTaddCommonError(UT_ERR_MISSING_TOKEN, "{");
        return 0;
    }
    while (UTgetErrorSeverity() < UT_SEVERITY_ERROR) {
        if (!CHreadWord(is, key) || key.isToken('}'))
            break;
        if (!CHreadWord(is, word) || !word.isToken('=')) {
            UTaddCommonError(UT_ERR_MISSING_TOKEN, "=");
            return 0;
        }
        const SegmentKey field = segmentKey(key);
        if (field == SegmentKey::Type) {
            int kind = 0;
            // Stored as read. A kind that evaluateFor does not know evaluates to 0.
            if (is >> kind)
                myKind = kind;
        } else if (field == SegmentKey::Options) {
            loadOptions(is, 0);
        } else if (field == SegmentKey::Length) {
            float length = 0.0f;
            if (CHreadFloat(is, length))
                setLengthFields(length);
        } else if (field == SegmentKey::Value) {
            float a = 0.0f, b = 0.0f;
            // Pairs are stored only when both numbers were read, so a broken one leaves both ends
            // as they were.
            if (CHreadFloat(is, a) && CHreadFloat(is, b)) {
                myInValue = a;
                myOutValue = b;
            }
        } else if (field == SegmentKey::Slope) {
            float a = 0.0f, b = 0.0f;
            if (CHreadFloat(is, a) && CHreadFloat(is, b)) {
                myInSlope = a;
                myOutSlope = b;
            }
        } else if (field == SegmentKey::Accel) {
            float a = 0.0f, b = 0.0f;
            if (CHreadFloat(is, a) && CHreadFloat(is, b)) {
                myInAccel = a;
                myOutAccel = b;
            }
        } else if (field == SegmentKey::TimeGroup) {
            loadTimeGroups(is, 0);
        } else if (field == SegmentKey::Expr) {
            loadExpression(is, 0);
        } else if (field == SegmentKey::Knots) {
            readKnots(is, 0, 0);
        } else if (field == SegmentKey::RawVals) {
            readRawSamples(is, 0, 0);
        } else {
            // An error here, where the binary form gives a warning: a text field carries no
            // length, so there is no way to step over an unknown one.
            UTaddCommonError(UT_ERR_INVALID_TOKEN, key.c_str());
            return 0;
        }
        if (!is)
            break;
    }
    finishLoad();
    UTcheckInStream(is, kLoadLabel, 0);
    return UTgetErrorSeverity() < UT_SEVERITY_ERROR && !is.fail();
}

// Reads packets until one with code 0, the end marker. Packets of another class or with an unknown
// code are reported and skipped, since endRead moves past whatever was not read.
int CH_Segment::loadBinary(std::istream &is)
{
    const short id = segmentClassId();
    UT_Packet packet;
    while (UTgetErrorSeverity() < UT_SEVERITY_ERROR) {
        short cls = 0, code = 0;
        if (!packet.beginRead(is, cls, code))
            break;
        // What the body may hold. The knot and sample readers check their counts against it.
        int body = packet.getLength() - 8;
        if (cls != id) {
            UTaddCommonWarning(UT_ERR_UNKNOWN_CLASS_PACKET, kLoadLabel);
            packet.endRead();
            continue;
        }
        if (code == 0) {
            packet.endRead();
            break;
        }
        switch (code) {
        case 1:
            loadOptions(is, 1);
            break;
        case 10: {
            int kind = 0;
            if (UTread(is, &kind, 1))
                myKind = kind;
            break;
        }
        case 11:
        case 12:
        case 13: {
            float v[2] = {0.0f, 0.0f};
            if (UTread(is, v, 2)) {
                if (code == 11) {
                    myInValue = v[0];
                    myOutValue = v[1];
                } else if (code == 12) {
                    myInSlope = v[0];
                    myOutSlope = v[1];
                } else {
                    myInAccel = v[0];
                    myOutAccel = v[1];
                }
            }
            break;
        }
        case 14:
            loadExpression(is, 1);
            break;
        case 15:
            readKnots(is, 1, body);
            break;
        case 16:
            readRawSamples(is, 1, body);
            break;
        case 17: {
            float length = 0.0f;
            if (UTread(is, &length, 1))
                setLengthFields(length);
            break;
        }
        case 18:
            loadTimeGroups(is, 1);
            break;
        default:
            UTaddCommonWarning(UT_ERR_UNKNOWN_PACKET, kLoadLabel);
            break;
        }
        // The packet's end is known whatever its body held.
        if (!packet.endRead())
            break;
    }
    finishLoad();
    UTcheckInStream(is, kLoadLabel, 0);
    return UTgetErrorSeverity() < UT_SEVERITY_ERROR && !is.fail();
}

int CH_Segment::loadOptions(std::istream &is, int binary)
{
    // The text form lists just what differs from the defaults, so those are set first. "{ length
    // iv }" locks the length and unties the in value, leaving the other five ties on.
    myFlags |= FLAG_TIES;
    myFlags &= ~(uint32_t)(FLAG_LOCKS | FLAG_CACHE);

    if (!binary) {
        std::string word;
        if (!readWord(is, word) || word != "{")
            return 0;
        while (UTgetErrorSeverity() < UT_SEVERITY_ERROR) {
            if (!readWord(is, word) || word == "}")
                break;
            if (word == "raw")
                myFlags |= FLAG_CACHE;
            else if (word == "length")
                myFlags |= FLAG_LENGTH_LOCK;
            else if (word == "start")
                myFlags |= FLAG_START_LOCK;
            else if (word == "end")
                myFlags |= FLAG_END_LOCK;
            else if (word == "iv")
                myFlags &= ~(uint32_t)FLAG_IV_TIE;
            else if (word == "ov")
                myFlags &= ~(uint32_t)FLAG_OV_TIE;
            else if (word == "is")
                myFlags &= ~(uint32_t)FLAG_IS_TIE;
            else if (word == "os")
                myFlags &= ~(uint32_t)FLAG_OS_TIE;
            else if (word == "ia")
                myFlags &= ~(uint32_t)FLAG_IA_TIE;
            else if (word == "oa")
                myFlags &= ~(uint32_t)FLAG_OA_TIE;
            else if (word == "lock" || word == "untie")
                ;
            else
                UTaddWarning("CH", CH_ERR_UNKNOWN_SEGMENT_FLAG, word.c_str());
        }
        return UTcheckInStream(is, kFlagsLoadLabel, 0);
    }

    const short id = segmentClassId();
    UT_Packet packet;
    while (UTgetErrorSeverity() < UT_SEVERITY_ERROR) {
        short cls = 0, code = 0;
        if (!packet.beginRead(is, cls, code))
            break;
        if (cls != id) {
            UTaddCommonWarning(UT_ERR_UNKNOWN_CLASS_PACKET, kFlagsLoadLabel);
            packet.endRead();
            continue;
        }
        if (code == 0) {
            packet.endRead();
            break;
        }
        unsigned char byte = 0;
        switch (code) {
        case 2:
            myFlags |= FLAG_CACHE;
            break;
        case 3:
            if (UTread(is, &byte, 1)) {
                myFlags &= ~(uint32_t)FLAG_LOCKS;
                // The shift moves the stored bits into place, and the mask keeps stray bits of the
                // byte from changing flags that are not locks. The ties below are read the same
                // way.
                myFlags |= ((uint32_t)byte << 15) & FLAG_LOCKS;
            }
            break;
        case 4:
            if (UTread(is, &byte, 1)) {
                myFlags &= ~(uint32_t)FLAG_TIES;
                myFlags |= ((uint32_t)byte << 9) & FLAG_TIES;
            }
            break;
        default:
            UTaddCommonWarning(UT_ERR_UNKNOWN_PACKET, kFlagsLoadLabel);
            break;
        }
        if (!packet.endRead())
            break;
    }
    return UTcheckInStream(is, kFlagsLoadLabel, 0);
}

int CH_Segment::loadTimeGroups(std::istream &is, int binary)
{
    UT_String names[2];
    // Both names are read before either is looked up, so the stream stands behind the field even
    // when a group isn't found.
    for (UT_String &name : names)
        if (!name.load(is, binary, 0))
            return 0;
    CH_Manager *m = managerOf(myChannel);
    for (int side = 0; side < 2; ++side) {
        const char *name = names[side].buffer();
        CH_TimeGroup *group = nullptr;
        // Groups are looked up and never created here, so they must be in the manager before the
        // segments are loaded. A name it doesn't know is passed over without a message, and that
        // side keeps the group it had.
        if (name && std::strcmp(name, CHnoTimeGroupName) != 0 && m)
            group = m->findTimeGroup(name);
        if (!group)
            continue;
        if (side == 0)
            setInTimeGroup(group, 1);
        else
            setOutTimeGroup(group, 1);
        group->addKey(this, side, 0, 0);
    }
    return 1;
}
