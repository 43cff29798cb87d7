// Channel: segment list, evaluation, keys, whole-channel edits and loading.
#include "ch/CH_Channel.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <istream>
#include <string>

#include "ch/CH_Collection.h"
#include "ch/CH_Expression.h"
#include "ch/CH_Manager.h"
#include "ch/CH_Segment.h"
#include "ch/CH_TextRead.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "io/UT_Packet.h"

namespace {

// The single-precision number just below 1000: the reciprocal of the 0.001
// second step used to measure end slopes.
const float theSlopeFactor = 999.99994f;
// Two values this far apart in time, their difference multiplied by theSlopeFactor, give a slope
// per second: 2.0 and 2.003 give about 3.
const float theSlopeStep = 0.001f;

const char *const theLoadLabel = "Channel Load";
const char *const theArrayLabel = "Channel array evaluation";

const char *const theDefaultExpressionText = "cubic()";
// Shared by the whole process and replaceable at run time. The literal above stays as the fallback
// for when this string has no buffer.
UT_String theDefaultExpression(theDefaultExpressionText);

// Does no range check of its own, so callers must have compared the index with count() first.
inline CH_Segment *
seg(const UT_PtrArray &a, unsigned i)
{
    return static_cast<CH_Segment *>(a[i]);
}

// After the segment between prev and next is gone: the ties next had on
// its in side pass to prev's out side, and prev's tied out values take
// next's in values.
void
keepTiesAcross(CH_Segment *prev, CH_Segment *next)
{
    // The ties are passed on before any value is copied, because the tests further down must see
    // both the ties prev already had and those it has just taken over from next.
    if (next->isInValueTied())
        prev->setOutValueTie(1, 0);
    if (next->isInSlopeTied())
        prev->setOutSlopeTie(1, 0);
    if (next->isInAccelerationTied())
        prev->setOutAccelerationTie(1, 0);
    if (prev->isOutValueTied())
        prev->setOutValue(next->getInValue(), 1);
    if (prev->isOutSlopeTied())
        prev->setOutSlope(next->getInSlope(), 1);
    if (prev->isOutAccelerationTied())
        prev->setOutAcceleration(next->getInAcceleration(), 1);
}

} // namespace

// Returns string literals, which the caller must not free. A number outside the known types gives
// "Unknown" rather than null.
const char *
CHgetExtendTypeName(int type)
{
    switch (type)
    {
    case CH_EXTEND_DEFAULT: return "Default";
    case CH_EXTEND_HOLD: return "Hold";
    case CH_EXTEND_CYCLE: return "Cycle";
    case CH_EXTEND_EXTEND: return "Extend";
    case CH_EXTEND_SLOPE: return "Slope";
    default: return "Unknown";
    }
}

// Null leaves the present text in place. The new text affects segments that insertKey makes
// afterwards in an empty channel; existing segments are not touched.
void
CHsetDefaultSegmentExpression(const char *text)
{
    if (text)
        theDefaultExpression.assign(text);
}

const char *
CHgetDefaultSegmentExpression()
{
    const char *text = theDefaultExpression.buffer();
    return text ? text : theDefaultExpressionText;
}

// ---------------------------------------------------------------------
// Construction and copying

namespace {

// Channels alive now and the bytes of their names.
std::atomic<int64_t> theLiveChannels{0};
// The constructors add to this, the destructor subtracts and setName adds the difference. All of
// them must measure the name through nameBytes, or the total drifts.
std::atomic<int64_t> theChannelNameBytes{0};

// Counts the terminating zero: "tx" takes 3 bytes, an empty name 1 and a null name 0.
int64_t nameBytes(const char *name)
{
    return name ? (int64_t)std::strlen(name) + 1 : 0;
}

// What one channel and one segment take beyond their records, as a heap
// shows it: a channel's entries in its collection's tables, a segment's
// compiled expression.
const int64_t kChannelOverhead = 320;
const int64_t kSegmentOverhead = 192;

int64_t channelCost() { return (int64_t)sizeof(CH_Channel) + kChannelOverhead; }

}  // namespace

// An estimate per segment: the allowance for a compiled expression is charged to each segment
// alike, whatever kind it is.
int64_t CHsegmentBytes()
{
    return (int64_t)sizeof(CH_Segment) + kSegmentOverhead;
}

// Adds up the running counters instead of walking the channels. Two channels named "tx" with one
// segment each count as 2 * channelCost() + 6 + 2 * CHsegmentBytes(). The counters are read one
// after another with relaxed order, so a total taken while other threads make or delete channels
// is approximate.
int64_t CHchannelDataBytes()
{
    return theLiveChannels.load(std::memory_order_relaxed) * channelCost() +
           theChannelNameBytes.load(std::memory_order_relaxed) +
           CH_Segment::getLiveCount() * CHsegmentBytes();
}

// What CHchannelDataBytes would grow by for a new channel of this name holding one segment, so the
// cost can be known before the channel is made.
int64_t CHnewChannelBytes(const char *name)
{
    return channelCost() + nameBytes(name) + CHsegmentBytes();
}

// A new channel has no segments and evaluates to its default value at any time, whatever its
// extend types are.
CH_Channel::CH_Channel(CH_Collection *owner, const char *name,
                       float defaultValue)
    : myOwner(owner), myName(name, 1), myLeftType(CH_EXTEND_EXTEND),
      myRightType(CH_EXTEND_EXTEND), myDefaultValue(defaultValue),
      myStart(0.0f), myLength(0.0f), myScopeFlags(0), myScopeMask(1),
      myFlags(0), myLocalTime(0.0f), myCurrentSegment(nullptr)
{
    theLiveChannels.fetch_add(1, std::memory_order_relaxed);
    // Measures the stored name, not the argument, since the destructor will subtract the size of
    // the stored one.
    theChannelNameBytes.fetch_add(nameBytes(myName.buffer()),
                                  std::memory_order_relaxed);
}

// Takes the name, the default value and, through copyFrom, the segments, start, length and extend
// types. Scope flags, scope mask and local time begin afresh. The members are set first because
// copyFrom reads the segment list and may announce to the owner before this constructor returns.
CH_Channel::CH_Channel(CH_Collection *owner, const CH_Channel &src)
    : myOwner(owner), myName(src.myName.buffer(), 1),
      myLeftType(CH_EXTEND_EXTEND), myRightType(CH_EXTEND_EXTEND),
      myDefaultValue(src.myDefaultValue), myStart(0.0f), myLength(0.0f),
      myScopeFlags(0), myScopeMask(1), myFlags(0), myLocalTime(0.0f),
      myCurrentSegment(nullptr)
{
    theLiveChannels.fetch_add(1, std::memory_order_relaxed);
    theChannelNameBytes.fetch_add(nameBytes(myName.buffer()),
                                  std::memory_order_relaxed);
    copyFrom(src);
}

CH_Channel::~CH_Channel()
{
    theLiveChannels.fetch_sub(1, std::memory_order_relaxed);
    theChannelNameBytes.fetch_sub(nameBytes(myName.buffer()),
                                  std::memory_order_relaxed);
    // Announces each removal to the owner, which must therefore still be alive. It runs before the
    // owner's current channel is cleared, because a listener that evaluates this channel in
    // response would make it current again.
    removeAllSegments();
    // Nothing may keep evaluating a channel that is gone.
    if (myOwner && myOwner->getCurrentChannel() == this)
        myOwner->setCurrentChannel(nullptr);
}

// Removes the segments from the last to the first, each as removeSegment
// would (time groups and ties pass to the segment before it and the removal
// is announced), but the links and the length are mended in place: taking
// the last segment away moves no other segment in time.
void
CH_Channel::removeAllSegments()
{
    while (unsigned n = mySegments.count())
    {
        CH_Segment *s = seg(mySegments, n - 1);
        CH_Segment *prev = n > 1 ? seg(mySegments, n - 2) : nullptr;
        // With a cycle on the right, the segment after the last one is the first. When two
        // segments are left, prev and next are the same segment, which ends up linked to itself,
        // just as updateSegments links a single cycling segment.
        CH_Segment *next = n > 1 && myRightType == CH_EXTEND_CYCLE
                               ? seg(mySegments, 0)
                               : nullptr;
        // Done while s is still in the list with its links intact.
        if (prev)
            prev->takeTimeGroup(s, 1, 1);
        mySegments.removeIndex(n - 1);
        s->setPrev(nullptr);
        s->setNext(nullptr);
        if (myCurrentSegment == s)
            myCurrentSegment = nullptr;
        // Taking the last remaining segment resets start and length to zero through
        // updateSegments, which returns for an empty list without announcing a change. Only the
        // removal event further down is sent.
        if (n == 1)
            updateSegments(1);
        else
        {
            CH_Segment *first = seg(mySegments, 0);
            prev->setNext(next);
            first->setPrev(myLeftType == CH_EXTEND_CYCLE ? prev : nullptr);
            // The remaining segments keep their times, so the new length is simply where prev
            // ends. With lengths 1, 2 and 0.5, removing the last takes the length from 3.5 to 3.
            myLength = prev->getEnd();
            myFlags |= CH_CHANNEL_CHANGED;
            announce(CH_EVENT_CHANGED);
            // Only the two end segments have a new neighbour, so the ones between them need no new
            // evaluation state.
            prev->setDirty(1);
            first->setDirty(1);
        }
        if (prev && next)
        {
            keepTiesAcross(prev, next);
        }
        // Sent once links, length and ties are settled, so a listener that looks at the channel
        // finds a consistent list. The segment is freed after that.
        announce(CH_EVENT_SEGMENT_REMOVED);
        delete s;
    }
    myCurrentSegment = nullptr;
}

void
CH_Channel::copyFrom(const CH_Channel &src)
{
    // Copying a channel onto itself must stop here, as the next step would empty the source.
    if (&src == this)
        return;
    // Comes before the assignments because emptying a list resets myStart and myLength, which
    // would wipe the values taken from src.
    removeAllSegments();
    myDefaultValue = src.myDefaultValue;
    myStart = src.myStart;
    myLength = src.myLength;
    myLeftType = src.myLeftType;
    myRightType = src.myRightType;
    // Clears the array mode along with the other flags, so the copies made next are given no
    // sample cache, even if src had them.
    myFlags = 0;
    appendCopies(src);
}

// Appends copies of src's segments, then lays out times and links once and
// announces one change: laying out after every copy made copying a long
// channel quadratic, with one announcement per segment, for the same end
// state.
void
CH_Channel::appendCopies(const CH_Channel &src)
{
    const unsigned n = src.mySegments.count();
    // An empty source adds nothing, so no layout is done and no change is announced.
    if (!n)
        return;
    // The arena object ends with this function while the copies live on in the list, where each is
    // later deleted on its own.
    CH_SegmentArena arena;
    for (unsigned i = 0; i < n; i++)
    {
        CH_Segment *copy = new (arena) CH_Segment(*seg(src.mySegments, i));
        mySegments.append(copy);
        copy->setChannel(this);
        sizeSegmentCache(copy, isArrayMode());
    }
    updateSegments(1);
}

// Only src's segments are taken; its start, extend types and default value are ignored. Appending
// a channel of length 3 to one of length 2 puts its first segment at local time 2. Appending a
// channel to itself does nothing.
void
CH_Channel::appendChannel(const CH_Channel &src)
{
    if (&src == this)
        return;
    myLength += src.myLength;
    appendCopies(src);
}

// ---------------------------------------------------------------------
// Owner, manager and context

CH_Manager *
CH_Channel::getManager() const
{
    // The owner's manager is preferred and the current one stands in. The result can still be
    // null, so callers test it and have a fallback.
    CH_Manager *mgr = myOwner ? myOwner->getManager() : nullptr;
    return mgr ? mgr : CH_Manager::getCurrent();
}

void
CH_Channel::setName(const char *name)
{
    // The old size must be read before assign, which replaces the buffer it is measured from.
    const int64_t before = nameBytes(myName.buffer());
    myName.assign(name);
    theChannelNameBytes.fetch_add(nameBytes(myName.buffer()) - before,
                                  std::memory_order_relaxed);
}

// Two times closer than this count as the same key. Without a manager it is 1/6000 second, about
// 0.00017.
float
CH_Channel::timeTolerance() const
{
    CH_Manager *mgr = getManager();
    return mgr ? mgr->getTimeTolerance() : 1.0f / 6000.0f;
}

void
CH_Channel::announce(int event)
{
    // A channel without an owner changes silently.
    if (myOwner)
        myOwner->channelChanged(event, this);
}

void
CH_Channel::dirtyAllSegments()
{
    for (unsigned i = mySegments.count(); i-- > 0;)
        seg(mySegments, i)->setDirty(1);
}

void
CH_Channel::setLocalTime(float localTime)
{
    myLocalTime = localTime;
}

float
CH_Channel::getCurrentSegmentStart() const
{
    // Segment times are local to the channel, so myStart is added: a segment starting at 2 in a
    // channel that starts at 10 gives 12. The current segment is set only while evaluateSegment
    // runs; at other times this returns 0.
    return myCurrentSegment ? myCurrentSegment->getStart() + myStart : 0.0f;
}

float
CH_Channel::getCurrentSegmentEnd() const
{
    return myCurrentSegment ? myCurrentSegment->getEnd() + myStart : 0.0f;
}

float
CH_Channel::getPreviousSegmentStart() const
{
    CH_Segment *prev = getCurrentPreviousSegment();
    return prev ? prev->getStart() + myStart : 0.0f;
}

float
CH_Channel::getNextSegmentEnd() const
{
    CH_Segment *next = getCurrentNextSegment();
    return next ? next->getEnd() + myStart : 0.0f;
}

CH_Segment *
CH_Channel::getCurrentPreviousSegment() const
{
    return myCurrentSegment ? myCurrentSegment->getPrev() : nullptr;
}

CH_Segment *
CH_Channel::getCurrentNextSegment() const
{
    return myCurrentSegment ? myCurrentSegment->getNext() : nullptr;
}

// ---------------------------------------------------------------------
// Segment list

CH_Segment *
CH_Channel::getSegment(unsigned index) const
{
    // Any index past the end gives null. Callers such as segmentAfter and removeSegmentIndex rely
    // on this instead of checking the count.
    return index < mySegments.count() ? seg(mySegments, index) : nullptr;
}

CH_Segment *
CH_Channel::getFirstSegment() const
{
    return getSegment(0);
}

CH_Segment *
CH_Channel::getLastSegment() const
{
    unsigned n = mySegments.count();
    return n ? seg(mySegments, n - 1) : nullptr;
}

int
CH_Channel::getSegmentIndex(const CH_Segment *segment) const
{
    // A linear search from the end, so segments near the end are found soonest. It compares
    // pointers, not contents.
    for (unsigned i = mySegments.count(); i-- > 0;)
        if (mySegments[i] == segment)
            return (int)i;
    return -1;
}

CH_Segment *
CH_Channel::nextSegment(unsigned index) const
{
    // The last index wraps to the first segment when the right side cycles. This is what sets it
    // apart from segmentAfter, which stops at the end of the list.
    unsigned n = mySegments.count();
    if (index + 1 < n)
        return seg(mySegments, index + 1);
    if (index + 1 == n && myRightType == CH_EXTEND_CYCLE)
        return seg(mySegments, 0);
    return nullptr;
}

CH_Segment *
CH_Channel::previousSegment(unsigned index) const
{
    unsigned n = mySegments.count();
    if (index >= n)
        return nullptr;
    if (index > 0)
        return seg(mySegments, index - 1);
    return myLeftType == CH_EXTEND_CYCLE ? seg(mySegments, n - 1) : nullptr;
}

CH_Segment *
CH_Channel::segmentAfter(CH_Segment *segment) const
{
    int i = getSegmentIndex(segment);
    return i >= 0 ? getSegment((unsigned)i + 1) : nullptr;
}

CH_Segment *
CH_Channel::segmentBefore(CH_Segment *segment) const
{
    int i = getSegmentIndex(segment);
    return i > 0 ? getSegment((unsigned)i - 1) : nullptr;
}

// The channel takes the segment over and deletes it when it is itself destroyed. The times the
// segment had are replaced: one of length 1.5 appended to a channel of length 4 runs from 4 to
// 5.5.
void
CH_Channel::appendSegment(CH_Segment *segment)
{
    if (!segment)
        return;
    mySegments.append(segment);
    segment->setChannel(this);
    updateSegments(1);
    sizeSegmentCache(segment, isArrayMode());
}

void
CH_Channel::insertSegment(CH_Segment *segment)
{
    if (!segment)
        return;
    // The segment's start only serves to pick its place in the list; updateSegments then gives it
    // times that follow from its position.
    CH_Segment *at = findSegment(segment->getStart());
    if (at && segment->getStart() > at->getStart())
        at = at->getNext();
    insertSegmentBefore(segment, at);
}

void
CH_Channel::insertSegmentBefore(CH_Segment *segment, CH_Segment *before)
{
    if (!segment)
        return;
    // A null segment, or one that is not in this channel, means append.
    int i = before ? getSegmentIndex(before) : -1;
    if (i < 0)
        appendSegment(segment);
    else
        insertSegmentAt(segment, (unsigned)i);
}

void
CH_Channel::insertSegmentAt(CH_Segment *segment, unsigned index)
{
    if (!segment)
        return;
    if (index >= mySegments.count())
    {
        appendSegment(segment);
        return;
    }
    mySegments.insertAt(segment, index);
    segment->setChannel(this);
    updateSegments(1);
    sizeSegmentCache(segment, isArrayMode());
}

// Takes the segment out without deleting it, so ownership passes to the caller. Later segments
// close the gap: with lengths 1, 2 and 3, removing the middle one moves the last from 3–6 to 1–4.
// A segment that is not in the list is ignored.
void
CH_Channel::removeSegment(CH_Segment *segment, int keepTies)
{
    int index = segment ? getSegmentIndex(segment) : -1;
    if (index < 0)
        return;
    // The neighbours are read now because the links are cut further down. A lone cycling segment
    // is its own neighbour and must count as having none, or ties would be passed to the segment
    // being removed.
    CH_Segment *prev = segment->getPrev();
    CH_Segment *next = segment->getNext();
    if (prev == segment)
        prev = nullptr;
    if (next == segment)
        next = nullptr;

    if (keepTies && prev && (unsigned)index + 1 == mySegments.count())
        prev->takeTimeGroup(segment, 1, 1);

    mySegments.removeIndex((unsigned)index);
    // The segment is no longer part of this list.
    segment->setPrev(nullptr);
    segment->setNext(nullptr);
    if (myCurrentSegment == segment)
        myCurrentSegment = nullptr;
    // If the list is now empty, this also resets the channel's start to 0; deleteKey puts it back
    // afterwards.
    updateSegments(1);

    if (keepTies && prev && next)
    {
        keepTiesAcross(prev, next);
    }
    announce(CH_EVENT_SEGMENT_REMOVED);
}

void
CH_Channel::removeSegmentAt(float localTime)
{
    CH_Segment *s = findSegment(localTime);
    if (s)
        removeSegment(s, 1);
}

void
CH_Channel::removeSegmentIndex(unsigned index)
{
    CH_Segment *s = getSegment(index);
    if (s)
        removeSegment(s, 1);
}

void
CH_Channel::destroySegment(CH_Segment *segment)
{
    // The membership test protects a segment that belongs to another channel: it is neither
    // unlinked nor deleted.
    if (!segment || getSegmentIndex(segment) < 0)
        return;
    removeSegment(segment, 1);
    delete segment;
}

void
CH_Channel::destroySegmentAt(float localTime)
{
    destroySegment(findSegment(localTime));
}

void
CH_Channel::destroySegmentIndex(unsigned index)
{
    destroySegment(getSegment(index));
}

void
CH_Channel::changeSegmentLength(CH_Segment *segment, float length, int side,
                                int notify)
{
    if (!segment)
        return;
    // A new length moves all later segments, hence the new layout, and alters the number of
    // samples the cache needs, hence the resizing. Without notify the segments are laid out again
    // but neither flagged, announced nor marked dirty.
    segment->setLength(length, side);
    updateSegments(notify);
    sizeSegmentCache(segment, isArrayMode());
    if (notify)
        announce(CH_EVENT_LENGTH);
}

// Derives all times and links from the order and lengths of the segments. It must run after any
// change to the list or to a length, since findSegment searches by these times. Lengths 1, 2 and
// 0.5 give 0–1, 1–3 and 3–3.5, and a channel length of 3.5.
void
CH_Channel::updateSegments(int notify)
{
    unsigned n = mySegments.count();
    // An empty channel loses its start as well as its length, and returns before any announcement
    // is made.
    if (n == 0)
    {
        myStart = 0.0f;
        myLength = 0.0f;
        return;
    }
    float length = 0.0f;
    for (unsigned i = 0; i < n; i++)
    {
        CH_Segment *s = seg(mySegments, i);
        float start = length;
        length += s->getLength();
        s->setTimes(start, length);
        // The outer links depend on the extend types: null, or wrapped round to the other end for
        // a cycle. One segment with both sides cycling becomes its own previous and next, so code
        // that follows the links has to expect to come back to where it began.
        if (i > 0)
            s->setPrev(seg(mySegments, i - 1));
        else
            s->setPrev(myLeftType == CH_EXTEND_CYCLE ? seg(mySegments, n - 1)
                                                     : nullptr);
        if (i + 1 < n)
            s->setNext(seg(mySegments, i + 1));
        else
            s->setNext(myRightType == CH_EXTEND_CYCLE ? seg(mySegments, 0)
                                                      : nullptr);
    }
    myLength = length;
    if (notify)
    {
        myFlags |= CH_CHANNEL_CHANGED;
        announce(CH_EVENT_CHANGED);
        dirtyAllSegments();
    }
}

// ---------------------------------------------------------------------
// Evaluation

CH_Segment *
CH_Channel::findSegment(float t) const
{
    // A binary search that needs the times set by updateSegments. On a key the later segment wins:
    // with 0–1, 1–3 and 3–3.5, time 2 gives the second and time 3 the third. Times before the
    // channel give the first segment and times after it the last, so the result is null only for
    // an empty list.
    unsigned n = mySegments.count();
    if (n == 0)
        return nullptr;
    float tol = timeTolerance();
    unsigned lo = 0, hi = n - 1;
    while (hi - lo > 1)
    {
        unsigned mid = (lo + hi) / 2;
        CH_Segment *m = seg(mySegments, mid);
        if (m->getStart() > t + tol)
            hi = mid;
        else if (m->getEnd() < t - tol)
            lo = mid;
        else
        {
            // At the end of mid the time belongs to the segment that follows. The list index is
            // used when mid has no next link.
            if (std::fabs(m->getEnd() - t) < tol && mid + 1 < n)
                return m->getNext() ? m->getNext() : seg(mySegments, mid + 1);
            return m;
        }
    }
    CH_Segment *h = seg(mySegments, hi);
    // Two candidates, or one, remain. The later is taken as soon as t reaches its start, less the
    // tolerance.
    if (h->getStart() - t <= tol)
        return h;
    return seg(mySegments, lo);
}

float
CH_Channel::evaluateSegment(CH_Segment *segment, float localTime,
                            int noCache, const CH_EvalContext *ctx)
{
    if (!segment)
        return 0.0f;
    if (myOwner)
    {
        // Makes the channel known to expressions through its owner. This setting is not undone
        // afterwards, unlike the segment and local time below.
        myOwner->setCurrentChannel(this);
        // Only an evaluation without a context of its own finds the
        // channel's collection through the manager.
        CH_Manager *mgr = ctx ? nullptr : getManager();
        if (mgr)
            mgr->setEvalCollection(myOwner);
    }
    // An expression may lead back to this same channel at another time, so the segment and time of
    // the outer evaluation are saved and put back.
    CH_Segment *savedSegment = myCurrentSegment;
    float savedTime = myLocalTime;
    myCurrentSegment = segment;
    myLocalTime = localTime;
    float value = ctx ? segment->evaluate(localTime, noCache, *ctx)
                      : segment->evaluate(localTime, noCache);
    myCurrentSegment = savedSegment;
    myLocalTime = savedTime;
    return value;
}

CH_EvalContext
CH_Channel::evalContext() const
{
    CH_Manager *mgr = getManager();
    CH_Collection *c = myOwner;
    // A channel without an owner borrows the collection the manager is evaluating at the moment.
    if (!c && mgr)
        c = mgr->getEvalCollection();
    // The time of the channel's own clock: where its evaluation is (cycles
    // and holds outside its keys map the time asked for to it).
    return CH_EvalContext(myStart + myLocalTime, mgr, c,
                          c ? c->getCurrentChannel() : nullptr);
}

// One segment at a local time the channel moved to (a hold, a cycle or an
// end slope): its expressions read the time of the channel's clock there,
// start + t, not the time the evaluation was asked for.
float
CH_Channel::evaluateAtLocal(CH_Segment *segment, float t, int noCache,
                            const CH_EvalContext *ctx)
{
    // The local time set here stays after the call. With start 10, length 4 and a cycle, time 15
    // is evaluated at local time 1, and expressions read time 11.
    setLocalTime(t);
    if (!ctx)
        return evaluateSegment(segment, t, noCache, nullptr);
    // The caller's context is const and still needed for its own time, so a second one is made
    // with the moved time and the caller's remaining details.
    CH_EvalContext moved(myStart + t, ctx->manager, ctx->collection,
                         ctx->channel);
    moved.inheritCaller(*ctx);
    return evaluateSegment(segment, t, noCache, &moved);
}

// Outside the keys the extend types either give the value directly or move
// the local time and fall through to the segment search. Extend continues
// the end segment at the time asked for.
float
CH_Channel::evaluate(float time)
{
    return evaluate(time, nullptr);
}

float
CH_Channel::evaluate(float time, const CH_EvalContext *ctx)
{
    unsigned n = mySegments.count();
    if (n == 0)
        return myDefaultValue;
    // From here on t is local to the channel. Both 0 and myLength count as inside, so the end keys
    // themselves are not handled by the extend types.
    float t = time - myStart;
    if (t < 0.0f)
    {
        switch (myLeftType)
        {
        case CH_EXTEND_DEFAULT:
            return myDefaultValue;
        case CH_EXTEND_HOLD:
            t = 0.0f;
            return evaluateAtLocal(findSegment(t), t, 0, ctx);
        case CH_EXTEND_CYCLE:
            // A channel of zero length repeats its single instant.
            t = myLength > 0.0f ? (float)std::fmod(t, myLength) : 0.0f;
            // fmod keeps the sign of its first argument, so a negative time needs one length
            // added: with length 4, -1 stays -1 and becomes 3, while -4 gives 0.
            if (t < 0.0f)
                t += myLength;
            return evaluateAtLocal(findSegment(t), t, 0, ctx);
        case CH_EXTEND_EXTEND:
            // The segment is evaluated beyond its own range, so 1 is passed for noCache. The time
            // is not mapped to another one, which is why the caller's context can be handed on
            // unchanged.
            setLocalTime(t);
            return evaluateSegment(seg(mySegments, 0), t, 1, ctx);
        case CH_EXTEND_SLOPE:
        {
            // Extends a straight line from the first key. With 2.0 at the key, 2.003 a step later
            // and t = -2, the result is about 2 - 0.003 * 2 * 1000 = -4.
            CH_Segment *first = seg(mySegments, 0);
            float va = evaluateAtLocal(first, 0.0f, 0, ctx);
            float vb = evaluateAtLocal(first, theSlopeStep, 0, ctx);
            return va + (vb - va) * t * theSlopeFactor;
        }
        // An extend type that is not known leaves t alone and goes on to the segment search, which
        // returns the end segment.
        default:
            break;
        }
    }
    else if (t > myLength)
    {
        switch (myRightType)
        {
        case CH_EXTEND_DEFAULT:
            return myDefaultValue;
        case CH_EXTEND_HOLD:
            t = myLength;
            return evaluateAtLocal(findSegment(t), t, 0, ctx);
        case CH_EXTEND_CYCLE:
            // t is positive here, so no correction is needed. With length 4, local time 8 maps to
            // 0 and reads the first key, while local time 4 is not past the end and reads the last
            // one.
            t = myLength > 0.0f ? (float)std::fmod(t, myLength) : 0.0f;
            return evaluateAtLocal(findSegment(t), t, 0, ctx);
        case CH_EXTEND_EXTEND:
            setLocalTime(t);
            return evaluateSegment(seg(mySegments, n - 1), t, 1, ctx);
        case CH_EXTEND_SLOPE:
        {
            // The slope is taken backwards from the last key. With 5 at the end and 4.998 a step
            // before it, one second later gives about 5 + 0.002 * 1000 = 7.
            CH_Segment *last = seg(mySegments, n - 1);
            float va = evaluateAtLocal(last, myLength, 0, ctx);
            float vb = evaluateAtLocal(last, myLength - theSlopeStep, 0, ctx);
            return va + (t - myLength) * (va - vb) * theSlopeFactor;
        }
        default:
            break;
        }
    }
    return evaluateSegment(findSegment(t), t, 0, ctx);
}

void
CH_Channel::evaluateArray(float start, float end, float *values, int count)
{
    evaluateArray(start, end, values, count, EXPR_Context(start));
}

void
CH_Channel::evaluateArray(float start, float end, float *values, int count,
                          const EXPR_Context &caller)
{
    if (!values)
        return;
    // Both ends are sampled: 0 to 1 with 5 values steps by 0.25. With a single value only start is
    // used, so the undivided step does no harm and a division by zero is avoided.
    double step = (double)end - (double)start;
    if (count > 1)
        step /= (double)(count - 1);

    // Each sample evaluates for its own time: the manager's time is left
    // as it is.
    CH_Manager *mgr = getManager();
    CH_Collection *owner = myOwner ? myOwner
                                   : (mgr ? mgr->getEvalCollection() : nullptr);
    UT_Interrupt *interrupt = caller.interrupt ? caller.interrupt : UTgetInterrupt();
    int depth = 0;
    interrupt->opStart(theArrayLabel, 0, 0, &depth);
    // The flag's former state is kept so that a nested call does not clear it for the outer one.
    unsigned char savedFlag = myFlags & CH_CHANNEL_EVALARRAY;
    myFlags |= CH_CHANNEL_EVALARRAY;

    // If the interrupt is already set here, values is left unwritten; in the loop the values not
    // reached are set to zero.
    if (!interrupt->opInterrupt())
    {
        unsigned char counter = 0;
        for (int i = 0; i < count; i++)
        {
            // Worked out from i in double precision instead of adding the step each time, so
            // rounding does not build up over long arrays.
            float t = (float)((double)start + (double)i * step);
            if (mgr)
            {
                CH_EvalContext ctx(t, mgr, owner, this);
                ctx.inheritCaller(caller);
                values[i] = evaluate(t, &ctx);
            }
            else
            {
                values[i] = evaluate(t);
            }
            // The counter is one byte and wraps after 255, so the interrupt is polled at samples
            // 0, 256, 512 and so on, which keeps its cost low.
            if (counter++ == 0 && interrupt->opInterrupt())
            {
                for (int j = i + 1; j < count; j++)
                    values[j] = 0.0f;
                break;
            }
        }
    }

    interrupt->opEnd();
    myFlags = (unsigned char)((myFlags & ~CH_CHANNEL_EVALARRAY) | savedFlag);
}

float
CH_Channel::collectionValue(float time)
{
    // The owner evaluates its own channels. Without an owner the manager's time is set first, and
    // it stays set afterwards.
    if (myOwner)
        return myOwner->evalChannel(this, time);
    CH_Manager *mgr = getManager();
    if (mgr)
        mgr->setEvaluateTime(time);
    return evaluate(time);
}

// ---------------------------------------------------------------------
// Keys

CH_Segment *
CH_Channel::insertKey(float time)
{
    // The key falls into one of four cases: a raw segment split at a sample, an empty channel, a
    // split of the segment found, or a new segment before the first or after the last. Value and
    // slope are sampled before any of this, since the edits change the curve they are read from.
    float t = time - myStart;
    CH_Segment *found = findSegment(t);
    float v = collectionValue(time);
    float w = collectionValue(time + theSlopeStep);
    float slope = (w - v) * theSlopeFactor;
    CH_Segment *added = nullptr;

    // A raw segment is split between two samples without resampling.
    if (found && found->isRaw() && found->getStart() <= t &&
        t <= found->getEnd())
    {
        // The window from a to b is inclusive. Take 5 samples at scale 4 and a key 0.5 into the
        // segment: k = 0.5 * 4 + 1 = 3. Samples 0–2 stay and samples 2–4 go to the new segment,
        // each part (3 - 1) / 4 = 0.5 long. A key between samples falls back to the earlier one:
        // 0.6 also gives k = 3.
        int a = (int)found->getRawStart();
        int b = (int)found->getRawEnd();
        int n = b - a + 1;
        float scale = found->getRawScale();
        int k = (int)((double)((t - found->getStart()) * scale) + 1.0);
        // The window must lie inside the samples (bad files aside).
        if (0 < k && k < n && scale > 0.0f && a >= 0 &&
            b < found->getNumSamples())
        {
            CH_Manager *mgr = getManager();
            unsigned short resample = mgr ? mgr->getResampleRaw() : 1;
            // Switched off around the edit so that setLength only narrows the window; the former
            // setting is put back below.
            if (mgr)
                mgr->setResampleRaw(0);
            added = new CH_Segment(n - k + 1, this, (float)(n - k) / scale);
            found->setLength((float)(k - 1) / scale, 2);
            // Reads samples that the shortened window no longer covers, so it depends on setLength
            // having left them in the buffer. Sample a + k - 1 is copied as well: both parts need
            // it, as the end of one and the start of the other.
            const float *src = found->getSamples();
            float *dst = added->getSamples();
            for (int i = 0; i < n - k + 1; i++)
                dst[i] = src[a + k - 1 + i];
            mySegments.insertAt(added,
                                (unsigned)getSegmentIndex(found) + 1);
            added->setChannel(this);
            sizeSegmentCache(found, isArrayMode());
            if (mgr)
                mgr->setResampleRaw(resample);
        }
    }

    if (!added)
    {
        if (!found)
        {
            added = new CH_Segment(CHgetDefaultSegmentExpression(), this,
                                   0.0f);
            // The first segment spans the time between the channel's start and the key. With start
            // 0, a key at 2 makes a segment 0–2, while a key at -2 makes one of the same length
            // and moves the start to -2.
            if (t < 0.0f)
            {
                added->setLength(-t, 1);
                added->setOutValue(myDefaultValue, 1);
                appendSegment(added);
                myStart = time;
                announce(CH_EVENT_LENGTH);
            }
            else
            {
                added->setLength(t, 2);
                added->setOutValue(myDefaultValue, 1);
                appendSegment(added);
            }
        }
        else
        {
            // Starts as a copy so that the new segment keeps the expression and other settings of
            // the one it is split from or added to.
            added = new CH_Segment(*found);
            added->setChannel(this);
            if (found->getStart() <= t && t <= found->getEnd())
            {
                // Splits in proportion: a segment 2–6 with a key at 3 has f = 0.25, so found keeps
                // length 1 and the new segment gets 3. The old length is stored first because
                // found is changed by the second setLength.
                float f = (t - found->getStart()) * found->getInverseLength();
                float length = found->getLength();
                added->setLength((1.0f - f) * length, 1);
                found->setLength(f * length, 2);
                found->setOutValue(v, 0);
                found->setOutSlope(slope, 0);
                // If found was the last segment, its time group goes to the new last one.
                int index = getSegmentIndex(found);
                if ((unsigned)index + 1 == mySegments.count())
                    added->takeTimeGroup(found, 1, 1);
                mySegments.insertAt(added, (unsigned)index + 1);
                sizeSegmentCache(found, isArrayMode());
            }
            else if (t < found->getStart())
            {
                // The new segment fills the gap from the key to the old first key, and its out
                // side takes over the ties and values of that key. Moving the start keeps existing
                // keys at their absolute times: with start 10 and a key at 8, the segment is 2
                // long and the old first key is still at 8 + 2 = 10.
                added->setLength(found->getStart() - t, 1);
                added->setOutValueTie(found->isInValueTied(), 1);
                added->setOutSlopeTie(found->isInSlopeTied(), 1);
                added->setOutAccelerationTie(found->isInAccelerationTied(), 1);
                added->setOutValue(found->getInValue(), 1);
                added->setOutSlope(found->getInSlope(), 1);
                added->setOutAcceleration(found->getInAcceleration(), 1);
                mySegments.insertAt(added, 0);
                myStart = time;
                announce(CH_EVENT_LENGTH);
            }
            else
            {
                // Mirror case after the end: the new segment reaches from the old last key to t
                // and takes its in ties from there. The channel's start does not move.
                added->setLength(t - found->getEnd(), 2);
                added->setInValueTie(found->isOutValueTied(), 1);
                added->setInSlopeTie(found->isOutSlopeTied(), 1);
                added->setInAccelerationTie(found->isOutAccelerationTied(), 1);
                added->setOutValue(v, 1);
                added->setInSlope(found->getOutSlope(), 1);
                added->setInAcceleration(found->getOutAcceleration(), 1);
                added->setOutSlope(0.0f, 1);
                added->takeTimeGroup(found, 1, 0);
                mySegments.append(added);
            }
        }
        // Applies to the segments made in this block. A split raw segment is skipped, since its
        // values are its samples.
        added->setInValue(v, 0);
        added->setInSlope(slope, 0);
    }

    updateSegments(1);
    // The links are valid only after the layout above. A tie on the out side of the segment before
    // must be matched on the new in side, or the two would disagree about the key they share.
    CH_Segment *prev = added->getPrev();
    if (prev && prev != added)
    {
        if (prev->isOutValueTied())
            added->setInValueTie(1, 1);
        if (prev->isOutSlopeTied())
            added->setInSlopeTie(1, 1);
        if (prev->isOutAccelerationTied())
            added->setInAccelerationTie(1, 1);
    }
    sizeSegmentCache(added, isArrayMode());
    announce(CH_EVENT_SEGMENT_REMOVED);
    return added;
}

CH_Segment *
CH_Channel::getKey(float time, int forceNew)
{
    // Returns an existing segment that starts or ends within the tolerance of the time. At an
    // inner key this is the segment starting there; at the end of the channel it is the one ending
    // there. Otherwise, or with forceNew, a key is inserted.
    if (!forceNew)
    {
        float t = time - myStart;
        float tol = timeTolerance();
        CH_Segment *s = findSegment(t);
        if (s && (std::fabs(s->getStart() - t) < tol ||
                  std::fabs(s->getEnd() - t) < tol))
            return s;
    }
    return insertKey(time);
}

void
CH_Channel::deleteKey(float time)
{
    float t = time - myStart;
    float tol = timeTolerance();
    CH_Segment *s = findSegment(t);
    if (!s)
        return;
    // A key is held by the segment that starts at it. If the segment found ends there instead, the
    // one after it is meant, unless there is none or the link wraps to the first: then it is the
    // channel's last key.
    int lastKey = 0;
    if (std::fabs(s->getStart() - t) < tol)
    {
    }
    else if (std::fabs(s->getEnd() - t) < tol)
    {
        CH_Segment *next = s->getNext();
        if (next && next != seg(mySegments, 0))
            s = next;
        else
            lastKey = 1;
    }
    else
        return;

    float newStart = myStart;
    int index = getSegmentIndex(s);
    // Without the first key the channel begins at the second. With start 10 and segments 0–1 and
    // 1–3, the new start is 11 and the remaining segment still ends at 13. It has to be read
    // before the removal, which shifts the local times.
    if (index == 0 && s->getNext() && s->getNext() != s)
        newStart = s->getNext()->getStart() + myStart;

    if (index == 0 || lastKey)
    {
        removeSegment(s, 1);
        delete s;
    }
    else
    {
        // Removing an inner key joins two segments: prev takes s's out side and its length. From
        // 0–1 and 1–3, deleting the key at 1 leaves one segment 0–3. Until s is removed below, its
        // length is counted twice.
        CH_Segment *prev = seg(mySegments, (unsigned)index - 1);
        prev->setOutValue(s->getOutValue(), 1);
        prev->setOutSlope(s->getOutSlope(), 1);
        prev->setOutAcceleration(s->getOutAcceleration(), 1);
        prev->setLength(prev->getLength() + s->getLength(), 0);
        updateSegments(1);
        sizeSegmentCache(prev, isArrayMode());
        announce(CH_EVENT_LENGTH);
        removeSegment(s, 1);
        delete s;
    }
    // Written last because removing the only segment resets the start to 0, and the channel should
    // stay where it was.
    myStart = newStart;
    announce(CH_EVENT_LENGTH);
}

int
CH_Channel::setValue(float value, float time)
{
    // Without keys the value becomes the default, which is what evaluate returns for an empty
    // channel. The function returns 0 when the value was stored and -1 when the time has no place
    // for it.
    if (mySegments.count() == 0)
    {
        myDefaultValue = value;
        return 0;
    }
    float tol = timeTolerance();
    float t = time - myStart;
    // A time just outside, within the tolerance, is moved onto the end key; anything further out
    // is refused.
    if (t > myLength)
    {
        if (t >= myLength + tol)
            return -1;
        t = myLength;
    }
    if (t < 0.0f)
    {
        if (t <= -tol)
            return -1;
        t = 0.0f;
    }
    CH_Segment *s = findSegment(t);
    if (s->isRaw())
    {
        s->setSampleAt(value, t);
        return 0;
    }
    // A constant segment takes the value at any time within it, others only at their keys. Since
    // findSegment prefers the later segment, an inner key is set through the in value, while the
    // channel's last key is set through the out value below.
    if (s->isConstant() || std::fabs(t - s->getStart()) < tol)
    {
        s->setInValue(value, 1);
        return 0;
    }
    if (std::fabs(t - s->getEnd()) < tol)
    {
        s->setOutValue(value, 1);
        return 0;
    }
    return -1;
}

int
CH_Channel::isKeyAt(float time) const
{
    float tol = timeTolerance();
    float t = time - myStart;
    if (t < -tol || t > myLength + tol)
        return 0;
    CH_Segment *s = findSegment(t);
    if (!s)
        return 0;
    return (std::fabs(s->getStart() - t) < tol ||
            std::fabs(s->getEnd() - t) < tol)
               ? 1
               : 0;
}

int
CH_Channel::isValueEditableAt(float time) const
{
    // Answers the same question as setValue without changing anything, so the two must accept the
    // same times.
    if (mySegments.count() == 0)
        return 1;
    float tol = timeTolerance();
    float t = time - myStart;
    if (t < -tol || t > myLength + tol)
        return 0;
    CH_Segment *s = findSegment(t);
    if (s->isConstant() || s->isRaw())
        return 1;
    return (std::fabs(s->getStart() - t) < tol ||
            std::fabs(s->getEnd() - t) < tol)
               ? 1
               : 0;
}

float
CH_Channel::findNearestKey(float time, int direction) const
{
    unsigned n = mySegments.count();
    // Returning the given time means that no key was found in that direction.
    if (n == 0)
        return time;
    float tol = timeTolerance();
    float t = time - myStart;
    if (t >= -tol && t <= myLength + tol)
    {
        // Being on a key does not count as having reached one. With keys at 0, 1 and 3, time 2
        // gives 1 backwards and 3 forwards, while time 1 gives 0 backwards and 3 forwards.
        CH_Segment *s = findSegment(t);
        if (direction < 0)
        {
            if (s->getStart() + tol < t)
                return s->getStart() + myStart;
            if (s->getPrev())
                return s->getPrev()->getStart() + myStart;
        }
        else
        {
            if (s->getEnd() - tol > t)
                return s->getEnd() + myStart;
            if (s->getNext())
                return s->getNext()->getEnd() + myStart;
        }
    }
    else if (t > myLength + tol)
    {
        if (direction < 0)
            return seg(mySegments, n - 1)->getEnd() + myStart;
    }
    else if (direction >= 0)
        return myStart;
    return time;
}

void
CH_Channel::setStart(float start, int notify)
{
    // Moves the whole channel. The segments hold local times, so nothing has to be laid out again.
    myStart = start;
    if (notify)
        announce(CH_EVENT_LENGTH);
}

void
CH_Channel::setLeftType(int type)
{
    if (type == myLeftType)
        return;
    myLeftType = type;
    myFlags |= CH_CHANNEL_CHANGED;
    announce(CH_EVENT_CHANGED);
    dirtyAllSegments();
    unsigned n = mySegments.count();
    if (n == 0)
        return;
    // Only the first segment's back link depends on the left type, so it is mended here without a
    // full layout. A single segment becomes its own previous one.
    CH_Segment *first = seg(mySegments, 0);
    if (type == CH_EXTEND_CYCLE)
    {
        first->setPrev(seg(mySegments, n - 1));
        // Tied values take effect across the new wrapped key.
        first->setInValue(first->getInValue(), 1);
        first->setInSlope(first->getInSlope(), 1);
        first->setInAcceleration(first->getInAcceleration(), 1);
    }
    else
        first->setPrev(nullptr);
}

void
CH_Channel::setRightType(int type)
{
    if (type == myRightType)
        return;
    myRightType = type;
    myFlags |= CH_CHANNEL_CHANGED;
    announce(CH_EVENT_CHANGED);
    dirtyAllSegments();
    unsigned n = mySegments.count();
    if (n == 0)
        return;
    CH_Segment *last = seg(mySegments, n - 1);
    if (type == CH_EXTEND_CYCLE)
    {
        last->setNext(seg(mySegments, 0));
        last->setInValue(last->getInValue(), 1);
        last->setInSlope(last->getInSlope(), 1);
        last->setInAcceleration(last->getInAcceleration(), 1);
    }
    else
        last->setNext(nullptr);
}

// ---------------------------------------------------------------------
// Whole-channel edits

void
CH_Channel::stretch(float start, float end)
{
    float newLength = end - start;
    if (newLength < 0.0001f)
        newLength = 0.0001f;
    if (mySegments.count())
    {
        // The factor is old length over new, as scaleTime divides by it: going from 4 to 2 gives 2
        // and halves each segment. The lower bound keeps a channel of zero length from producing a
        // factor of 0, which scaleTime rejects.
        float factor = myLength / newLength;
        if (factor < 0.0001f)
            factor = 0.0001f;
        if (factor != 1.0f)
            scaleTime(factor);
        myFlags |= CH_CHANNEL_CHANGED;
        announce(CH_EVENT_CHANGED);
        dirtyAllSegments();
    }
    else if (start != myStart)
    {
        myStart = start;
        myFlags |= CH_CHANNEL_CHANGED;
        announce(CH_EVENT_CHANGED);
    }
}

void
CH_Channel::scaleTime(float factor)
{
    // A zero, negative or non-finite factor would give infinite, negative
    // or NaN lengths.
    if (!(factor > 0.0f) || !std::isfinite(factor))
        return;
    // A factor above 1 makes the channel shorter: with 2, a segment 3 long becomes 1.5 long.
    float s = 1.0f / factor;
    for (unsigned i = 0; i < mySegments.count(); i++)
    {
        CH_Segment *cur = seg(mySegments, i);
        CH_Segment *next = cur->getNext();
        // Both sides are scaled by default. A slope or acceleration tied to the next segment is
        // shared with it and is left to that segment's turn, as it would otherwise be scaled
        // twice.
        int slopeSides = 3, accelSides = 3;
        if (next)
        {
            if ((cur->isBezier() != 0) != (next->isBezier() != 0))
            {
                // The non-bezier side's accelerations are not handle
                // lengths: they may not be tied to a bezier's handles.
                CH_Segment *other = cur->isBezier() ? next : cur;
                if (other->usesAccelerations())
                    cur->setOutAccelerationTie(0, 1);
            }
            if (cur->isOutSlopeTied())
                slopeSides = 1;
            if (cur->isOutAccelerationTied())
                accelSides = 1;
        }
        cur->scaleLength(s, slopeSides, accelSides);
    }
    updateSegments(1);
}

void
CH_Channel::reverse(float t1, float t2, int all)
{
    unsigned n = mySegments.count();
    if (n == 0)
        return;
    float rs, re;
    if (all)
    {
        rs = 0.0f;
        re = myLength;
    }
    else
    {
        // The two times may be given in either order.
        rs = (t1 < t2 ? t1 : t2) - myStart;
        re = (t1 < t2 ? t2 : t1) - myStart;
    }
    float tol = timeTolerance();
    // Only segments lying wholly inside the range take part, from i to j. With 0–1, 1–3 and 3–3.5
    // and the range 0.5 to 3.5, i is 1 and j is 2. If no whole segment fits, nothing changes.
    int j = -1, i = -1;
    for (unsigned k = n; k-- > 0;)
        if (seg(mySegments, k)->getEnd() <= re + tol)
        {
            j = (int)k;
            break;
        }
    for (unsigned k = 0; k < n; k++)
        if (seg(mySegments, k)->getStart() >= rs - tol)
        {
            i = (int)k;
            break;
        }
    if (i < 0 || j < 0 || i > j)
        return;
    // First the order is turned round, then each segment in itself; both are needed to mirror the
    // curve. In the example the lengths become 1, 0.5 and 2, and the layout below gives 0–1, 1–1.5
    // and 1.5–3.5.
    for (int a = i, b = j; a < b; a++, b--)
    {
        void *tmp = mySegments[(unsigned)a];
        mySegments[(unsigned)a] = mySegments[(unsigned)b];
        mySegments[(unsigned)b] = tmp;
    }
    for (int k = i; k <= j; k++)
        seg(mySegments, (unsigned)k)->reverse();
    updateSegments(1);
    for (int k = i; k <= j; k++)
        sizeSegmentCache(seg(mySegments, (unsigned)k), isArrayMode());
}

void
CH_Channel::applyTies()
{
    if (mySegments.count() == 0)
        return;
    // Follows the links rather than the list, so in a cycling channel the first segment also takes
    // from the last. The loop ends at a null link or on coming back to the first segment, and a
    // segment that is its own neighbour is skipped.
    CH_Segment *first = seg(mySegments, 0);
    CH_Segment *s = first;
    do
    {
        CH_Segment *prev = s->getPrev();
        if (prev && prev != s)
            s->takeInFrom(prev);
        s = s->getNext();
    } while (s && s != first);
}

void
CH_Channel::sizeSegmentCache(CH_Segment *segment, int on)
{
    if (!segment)
        return;
    // The number of samples follows from the sample rate and the segment's length, so this has to
    // be called again after each change of length. Without a manager the rate is 60 per second;
    // with on at 0 the cache is sized to nothing.
    if (on)
    {
        CH_Manager *mgr = getManager();
        float fps = mgr ? mgr->getSamplesPerSec() : 60.0f;
        segment->sizeCache(
            1, CH_Segment::sampleCountFor(fps, segment->getLength()));
    }
    else
        segment->sizeCache(0, 0);
}

void
CH_Channel::setArrayMode(int on)
{
    // Reduced to 0 or 1 so that the comparison with isArrayMode works for any non-zero argument.
    // Caches are touched only when the mode really changes.
    on = on ? 1 : 0;
    if (on != isArrayMode())
        for (unsigned i = 0; i < mySegments.count(); i++)
            sizeSegmentCache(seg(mySegments, i), on);
    setFlag(CH_CHANNEL_ARRAYMODE, on);
}

int
CH_Channel::setRawValues(float start, float end, const float *values,
                         int count)
{
    if (!values || count <= 0 || mySegments.count() == 0)
        return 0;
    // Both ends are included: 0 to 1 with 5 values steps by 0.25. A single value is written at
    // start.
    float step = count > 1 ? (end - start) / (float)(count - 1) : 0.0f;
    int set = 0;
    for (int i = 0; i < count; i++)
    {
        // Values that fall outside the channel or on a segment that is not raw are skipped and not
        // counted, so the result can be smaller than count.
        float t = start + (float)i * step - myStart;
        if (t < 0.0f || t > myLength)
            continue;
        CH_Segment *s = findSegment(t);
        if (s && s->isRaw())
        {
            s->setSampleAt(values[i], t);
            set++;
        }
    }
    // One announcement for the whole array, and none if nothing was written.
    if (set)
    {
        myFlags |= CH_CHANNEL_CHANGED;
        announce(CH_EVENT_CHANGED);
        dirtyAllSegments();
    }
    return set;
}

void
CH_Channel::setChanged(int changed, int event)
{
    // Only setting the flag is announced and marks the segments dirty; clearing it is silent.
    if (changed)
    {
        myFlags |= CH_CHANNEL_CHANGED;
        announce(event);
        dirtyAllSegments();
    }
    else
        myFlags &= (unsigned char)~CH_CHANNEL_CHANGED;
}

// ---------------------------------------------------------------------
// Queries

int
CH_Channel::isTimeDependent() const
{
    // A segment that does not vary by itself can still differ from the one before it, so
    // neighbours are compared as well. An empty channel gives 0.
    for (unsigned i = 0; i < mySegments.count(); i++)
    {
        CH_Segment *s = seg(mySegments, i);
        if (s->variesByItself())
            return 1;
        if (i > 0 && s->differsFrom(seg(mySegments, i - 1)))
            return 1;
    }
    return 0;
}

int
CH_Channel::isNodeDependentAt(float time) const
{
    float tol = timeTolerance();
    float t = time - myStart;
    if (t < -tol || t > myLength + tol)
        return 0;
    if (mySegments.count() == 0)
        return 1;
    CH_Segment *s = findSegment(t);
    return (s->isExpression() && s->isNodeDependent()) ? 1 : 0;
}

int
CH_Channel::refersTo(const char *name) const
{
    for (unsigned i = 0; i < mySegments.count(); i++)
    {
        CH_Segment *s = seg(mySegments, i);
        if (s->isExpression() && s->refersTo(name))
            return 1;
    }
    return 0;
}

int
CH_Channel::renameReferences(const char *oldName, const char *newName,
                             CH_RenameReport &report)
{
    // Each channel is handled once per report. This stops the walk from going round forever when
    // channels refer to each other.
    if (report.findVisited(this) >= 0)
        return 0;
    report.addVisited(this);
    int total = 0;
    unsigned n = mySegments.count();
    // Segments are visited from last to first and numbered in that order: of three segments, the
    // last is reported as segment 1.
    for (unsigned i = n; i-- > 0;)
    {
        CH_Segment *s = seg(mySegments, i);
        char number[48];
        std::snprintf(number, sizeof(number), "   ( segment %u )", n - i);
        UT_String item;
        item.assign(myName.buffer() ? myName.buffer() : "");
        item += number;
        report.setItem(item.buffer());
        if (s->isExpression())
            total += s->renameReferences(oldName, newName, report);
    }
    return total;
}

int
CH_Channel::matchesPath(const char *pattern) const
{
    if (!pattern)
        return 0;
    std::string path(myName.buffer() ? myName.buffer() : "");
    CH_Collection *c = myOwner;
    for (const char *p = pattern; *p; p++)
    {
        if (*p != '/')
            continue;
        if (!c)
            return 0;
        const char *name = c->getName().buffer();
        path = std::string(name ? name : "") + "/" + path;
        c = c->getParent();
    }
    UT_String text(path.c_str());
    return text.multiMatch(pattern, 1, ", ") ? 1 : 0;
}

// ---------------------------------------------------------------------
// Loading

// A loaded segment without an expression field is an expression of the
// default value, as CH_Segment(myDefaultValue, ...) makes it; the text is
// made once for all the segments of a load while the default stays the
// same, and handed to the segment's load, which uses it only when the
// saved segment has no expression. The segments of a load are made in the
// load's arena.
CH_Segment *
CH_Channel::newLoadSegment(LoadState &load)
{
    // The default value may itself be read in the middle of a load, so the text is made again when
    // it changes. Comparing the bytes tells 0 from -0 and lets a NaN equal itself, where == would
    // rebuild the text each time.
    if (!load.made ||
        std::memcmp(&load.value, &myDefaultValue, sizeof(float)) != 0)
    {
        load.text = CHfloatText(myDefaultValue);
        load.value = myDefaultValue;
        load.made = true;
    }
    return new (load.segments) CH_Segment(this);
}

// Loaded segments are only appended: the times and links of the list are
// settled once when the load ends (load), since settling after every
// segment walks the whole list each time.
void
CH_Channel::addLoadedSegment(CH_Segment *segment)
{
    mySegments.append(segment);
    segment->setChannel(this);
    sizeSegmentCache(segment, isArrayMode());
}

int
CH_Channel::loadBinarySegments(std::istream &is, long long packetEnd,
                               LoadState &load)
{
    // Returns 0 only if the count cannot be read. Stopping early still returns 1, and the segments
    // read so far stay in the list.
    int count = 0;
    UTread(is, &count, 1);
    if (!is)
        return 0;
    // The count comes from the file: it only bounds the loop, which also
    // stops as soon as the packet's bytes run out.
    for (int i = 0; i < count; i++)
    {
        if (UTgetErrorSeverity() >= UT_SEVERITY_ERROR || !is)
            break;
        // Eight bytes is the size of a packet header, so with fewer left before packetEnd no
        // further segment can begin.
        long long pos = (long long)is.tellg();
        if (pos < 0 || pos + 8 > packetEnd)
            break;
        CH_Segment *s = newLoadSegment(load);
        s->load(is, 1, load.text.c_str());
        // The segment has not joined the list yet, so it has to be deleted here.
        if (UTgetErrorSeverity() >= UT_SEVERITY_ERROR)
        {
            delete s;
            break;
        }
        addLoadedSegment(s);
        long long after = (long long)is.tellg();
        // A segment that consumed no bytes ends the loop; otherwise a huge count could create
        // segments without end from the same position. A failed tellg gives -1 and stops here too.
        if (after <= pos)
            break;
    }
    return 1;
}

int
CH_Channel::loadBinary(std::istream &is, float &scale, LoadState &load)
{
    static const short channelClass = UTgetClassPacketID("CH_Channel");
    UT_Packet packet;
    while (UTgetErrorSeverity() < UT_SEVERITY_ERROR && is)
    {
        short classId = 0, code = 0;
        if (!packet.beginRead(is, classId, code))
            break;
        long long bodyStart = (long long)is.tellg();
        // The packet length includes its 8 header bytes, already consumed: a length of 24 from
        // body position 100 ends at 116.
        long long packetEnd = bodyStart + packet.getLength() - 8;
        int done = 0;
        if (classId != channelClass)
            UTaddCommonWarning(UT_ERR_UNKNOWN_CLASS_PACKET, theLoadLabel);
        else
        {
            switch (code)
            {
            case 0:
                done = 1;
                break;
            case 1:
                loadBinarySegments(is, packetEnd, load);
                break;
            case 2:
            {
                float f = 0.0f;
                // Read into a local first, so a failed read leaves the former value in place. The
                // other cases do the same.
                if (UTread(is, &f, 1))
                    scale = f;
                break;
            }
            case 3:
            {
                float f = 0.0f;
                if (UTread(is, &f, 1))
                    myStart = f;
                break;
            }
            case 4:
            {
                float f = 0.0f;
                if (UTread(is, &f, 1))
                    myDefaultValue = f;
                break;
            }
            case 5:
            {
                int types[2] = {0, 0};
                if (UTread(is, types, 2))
                {
                    myLeftType = types[0];
                    myRightType = types[1];
                }
                break;
            }
            default:
                UTaddCommonWarning(UT_ERR_UNKNOWN_PACKET, theLoadLabel);
                break;
            }
        }
        // Runs for each packet that was begun, including unknown ones and the closing one, so
        // reading goes on at the next packet whatever was used of this one.
        packet.endRead();
        if (done)
            break;
    }
    return 1;
}

static int
parseExtendType(const std::string &word, int current)
{
    // Only the first letter counts, so "c" and "cycle" are the same. An empty or unknown word
    // gives a warning and keeps the present type.
    switch (word.empty() ? '\0' : word[0])
    {
    case 'c': return CH_EXTEND_CYCLE;
    case 'd': return CH_EXTEND_DEFAULT;
    case 'e': return CH_EXTEND_EXTEND;
    case 'h': return CH_EXTEND_HOLD;
    case 's': return CH_EXTEND_SLOPE;
    default:
        UTaddWarning("CH", CH_ERR_UNKNOWN_CHANNEL_TYPE, word.c_str());
        return current;
    }
}

int
CH_Channel::loadText(std::istream &is, float &scale, LoadState &load)
{
    CH_TextWord word;
    if (!CHreadWord(is, word) || word != "{")
    {
        UTaddCommonError(UT_ERR_MISSING_TOKEN, "{");
        return 0;
    }
    while (UTgetErrorSeverity() < UT_SEVERITY_ERROR)
    {
        // The end of the input closes the block just like "}"; load checks the stream afterwards.
        if (!CHreadWord(is, word) || word == "}")
            break;
        // A segment is the one entry without an "=", so it must be handled before that check.
        if (word == "segment")
        {
            CH_Segment *s = newLoadSegment(load);
            s->load(is, 0, load.text.c_str());
            // Segments added earlier stay in the list; load lays them out even though this returns
            // 0.
            if (UTgetErrorSeverity() >= UT_SEVERITY_ERROR)
            {
                delete s;
                return 0;
            }
            addLoadedSegment(s);
            continue;
        }
        CH_TextWord equals;
        if (!CHreadWord(is, equals) || equals != "=")
        {
            UTaddCommonError(UT_ERR_MISSING_TOKEN, "=");
            return 0;
        }
        if (word == "lefttype" || word == "righttype")
        {
            std::string value;
            if (!CHreadWord(is, value))
                break;
            if (word == "lefttype")
                myLeftType = parseExtendType(value, myLeftType);
            else
                myRightType = parseExtendType(value, myRightType);
        }
        else if (word == "default" || word == "start" || word == "scale")
        {
            // The scale is only passed back, not applied: segments that come later in the text
            // must be scaled too.
            float f = 0.0f;
            if (!CHreadFloat(is, f))
                break;
            if (word == "default")
                myDefaultValue = f;
            else if (word == "start")
                myStart = f;
            else
                scale = f;
        }
        else
            UTaddCommonWarning(UT_ERR_INVALID_TOKEN, word.c_str());
    }
    return 1;
}

void
CH_Channel::applyLoadScale(float scale)
{
    // Scale 1 is the usual case and needs no new layout. Any other value divides the lengths, so a
    // scale of 2 halves them.
    if (scale == 1.0f)
        return;
    // A zero, negative or non-finite scale would give infinite, negative
    // or NaN lengths: it is ignored with a warning.
    if (!(scale > 0.0f) || !std::isfinite(scale))
    {
        UTaddCommonWarning(UT_ERR_INVALID_TOKEN, "scale");
        return;
    }
    scaleTime(scale);
}

int
CH_Channel::load(std::istream &is, int binary)
{
    // The old segments are gone even if the load then stops on an error that was already pending.
    // Extend types and default value keep what they were unless the input sets them.
    removeAllSegments();
    if (UTgetErrorSeverity() >= UT_SEVERITY_ERROR)
        return 0;
    float scale = 1.0f;
    LoadState load;
    int ok = binary ? loadBinary(is, scale, load) : loadText(is, scale, load);
    // The segments read, also those of a load that failed part way, join
    // the list as one change.
    if (mySegments.count())
        updateSegments(1);
    if (!ok)
        return 0;
    // Applied once all segments are in the list, since the scale may come before or after them in
    // the input.
    applyLoadScale(scale);
    // The extend types may have been read after the segments: the wrap
    // links must follow them.
    if (mySegments.count())
        updateSegments(0);
    return UTcheckInStream(is, theLoadLabel, 0);
}
