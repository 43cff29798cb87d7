/*
 * Measures nested spans of work and whole frames, and formats them as text lines. startEvent and
 * stopEvent work as a stack over a pool of reused records: a stop closes the innermost open event
 * and adds its time to the one around it. Recorded events go straight to the callback or, while
 * holding, into a history that flush sorts, reports and deletes. Times count from theOrigin, which
 * startFrame moves, so an event has to start and stop between the same two startFrame calls.
 */
#include "util/UT_PerfMonitor.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "util/UT_Clock.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Rand.h"

namespace {

// Process-wide times, absolute (as UTgetTimeOfDay gives them).
struct timeval theOrigin;
// Advances only in frames where the monitor is enabled with frame timing on, unlike theFrameStart.
struct timeval thePrevFrameStart;
// When the last frame started, whether the monitor was enabled or not.
struct timeval theFrameStart;
float theLastFrame = 0.0f;

const int theLineSize = 1024;

double
msBetween(const struct timeval &from, const struct timeval &to)
{
    return (double)(to.tv_sec - from.tv_sec) * 1000.0 +
           (double)(to.tv_usec - from.tv_usec) * 0.001;
}

// dst must have room for 128 bytes. strncpy writes no terminator when src has 127 characters or
// more, so the last byte is set by hand.
void
copyCut(char *dst, const char *src)
{
    if (!src)
        src = "";
    strncpy(dst, src, 127);
    dst[127] = 0;
}

// One marker serves every frame and is never freed; a callback that needs its times later has to
// copy them, as the next frame overwrites them.
UT_PerfEvent *
frameMarker()
{
    static UT_PerfEvent *theMarker = new UT_PerfEvent;
    return theMarker;
}

} // namespace

// ---------------------------------------------------------------------------
// Formatting.

std::string
UTformatDuration(float ms, const char *prefix, const char *suffix)
{
    char buf[theLineSize];
    if (!prefix)
        prefix = "";
    if (!suffix)
        suffix = "";
    // Rounds to whole microseconds, so 12.3456 ms prints as 12.346 ms. Above 1000 ms the unit
    // changes: 1500 prints as 1.500 sec, while exactly 1000 stays in ms.
    double t = UTround(ms * 1000.0f) * 0.001;
    if (t <= 1000.0)
        snprintf(buf, theLineSize, "%s %8.3f ms%s ", prefix, t, suffix);
    else
        snprintf(buf, theLineSize, "%s %8.3f sec%s", prefix, t / 1000.0,
                 suffix);
    return buf;
}

std::string
UTformatRate(float ms, const char *prefix, const char *suffix)
{
    char buf[theLineSize];
    if (!prefix)
        prefix = "";
    if (!suffix)
        suffix = "";
    double r = UTround((float)(1000.0 / ms * 100.0)) / 100.0;
    if (r <= 1000.0)
        snprintf(buf, theLineSize, "%s %8.2f Hz%s", prefix, r, suffix);
    else
        snprintf(buf, theLineSize, "%s %8.2f KHz%s", prefix, r / 1000.0,
                 suffix);
    return buf;
}

// ---------------------------------------------------------------------------
// UT_PerfEvent

UT_PerfEvent::UT_PerfEvent() : myText(nullptr)
{
    // reset frees myText, so the initializer has to null it first.
    reset();
}

// The text is duplicated because each record frees its own, whereas the category pointer is shared
// and has to outlive the copies in the history.
UT_PerfEvent::UT_PerfEvent(const UT_PerfEvent &src)
    : myValue(src.myValue),
      myStartSec(src.myStartSec),
      myStartUsec(src.myStartUsec),
      myEndSec(src.myEndSec),
      myEndUsec(src.myEndUsec),
      myChildTime(src.myChildTime),
      myLevel(src.myLevel),
      myChildStarts(src.myChildStarts),
      myChildEnds(src.myChildEnds),
      myText(src.myText ? strdup(src.myText) : nullptr),
      myCategory(src.myCategory)
{
    memcpy(myName, src.myName, sizeof(myName));
    memcpy(myDetail, src.myDetail, sizeof(myDetail));
}

UT_PerfEvent::~UT_PerfEvent()
{
    free(myText);
}

void
UT_PerfEvent::reset()
{
    myValue = -1;
    myStartSec = myStartUsec = 0;
    myEndSec = myEndUsec = 0;
    myChildTime = 0.0f;
    myLevel = 0;
    // Emptied without freeing, so that a pooled record that is reused
    // does not allocate again.
    while (myChildStarts.count())
        myChildStarts.removeIndex(myChildStarts.count() - 1);
    while (myChildEnds.count())
        myChildEnds.removeIndex(myChildEnds.count() - 1);
    free(myText);
    myText = nullptr;
    myCategory = nullptr;
    myName[0] = 0;
    myDetail[0] = 0;
}

void
UT_PerfEvent::setName(const char *name)
{
    copyCut(myName, name);
}

void
UT_PerfEvent::setDetail(const char *detail)
{
    copyCut(myDetail, detail);
}

void
UT_PerfEvent::setText(const char *text)
{
    free(myText);
    myText = text ? strdup(text) : nullptr;
}

void
UT_PerfEvent::setStart(long sec, long usec)
{
    myStartSec = sec;
    myStartUsec = usec;
}

void
UT_PerfEvent::setEnd(long sec, long usec)
{
    myEndSec = sec;
    myEndUsec = usec;
}

double
UT_PerfEvent::getStartMs() const
{
    return (double)myStartSec * 1000.0 + (double)myStartUsec * 0.001;
}

double
UT_PerfEvent::getEndMs() const
{
    return (double)myEndSec * 1000.0 + (double)myEndUsec * 0.001;
}

float
UT_PerfEvent::getDuration() const
{
    return (float)(getEndMs() - getStartMs());
}

void
UT_PerfEvent::addChildSpan(float startMs, float endMs)
{
    myChildStarts.append(startMs);
    myChildEnds.append(endMs);
}

void
UT_PerfEvent::getChildSpan(int i, float *startMs, float *endMs) const
{
    if (i < 0 || i >= (int)myChildStarts.count())
        return;
    if (startMs)
        *startMs = myChildStarts[(unsigned)i];
    if (endMs)
        *endMs = myChildEnds[(unsigned)i];
}

// A fixed text is returned as it is. Otherwise the line is built into myLine, and the pointer
// holds only until the next call on this record or its destruction.
const char *
UT_PerfEvent::getText() const
{
    if (myText)
        return myText;

    char line[theLineSize];
    char value[32] = "";
    if (myValue >= 0)
        snprintf(value, sizeof(value), "%4d", myValue);
    int indent = (myLevel < 10 ? myLevel : 10) + 1;
    if (indent < 1)
        indent = 1;
    int n = snprintf(line, sizeof(line), "%s %s %s%-*s %s",
                     UTformatDuration(getNetTime(), "", "").c_str(), value,
                     myCategory ? myCategory : "", indent, "", myDetail);
    // snprintf returns the length the full line would need, so after a cut n is at or past the
    // buffer's size and line + n would point outside it.
    if (myName[0] && n >= 0 && n < (int)sizeof(line))
        snprintf(line + n, sizeof(line) - (size_t)n, " (%s)", myName);
    myLine.assign(line);
    return myLine.c_str();
}

// ---------------------------------------------------------------------------
// UT_PerfMonitor

UT_PerfMonitor::UT_PerfMonitor()
    : myFlags(INITIAL_FLAGS),
      mySortMode(SORT_START),
      myCallback(nullptr),
      myCallbackData(nullptr),
      myFrameStarted(0),
      myFrameCount(0),
      myFrameSum(0.0f),
      myAccounted(0.0f),
      myDepth(0),
      myNesting(0)
{
}

UT_PerfMonitor::~UT_PerfMonitor()
{
    clear();
}

void
UT_PerfMonitor::nowRelative(long *sec, long *usec) const
{
    struct timeval now;
    UTgetTimeOfDay(&now);
    long s = (long)(now.tv_sec - theOrigin.tv_sec);
    long u = (long)(now.tv_usec - theOrigin.tv_usec);
    // Borrows a second when the microseconds go negative: 12.1 s less an origin of 10.9 s gives 2
    // s and -800000, which becomes 1 s and 200000.
    if (u < 0)
    {
        u += 1000000;
        --s;
    }
    *sec = s;
    *usec = u;
}

int
UT_PerfMonitor::startEvent(const char *category, const char *name,
                           const char *detail, int value)
{
    long sec, usec;
    nowRelative(&sec, &usec);

    UT_PerfEvent *ev;
    if (myDepth < (int)myPool.count())
        ev = static_cast<UT_PerfEvent *>(myPool[(unsigned)myDepth]);
    else
    {
        ev = new UT_PerfEvent;
        myPool.append(ev);
    }
    ev->reset();
    ev->setName(name);
    ev->setDetail(detail);
    ev->setCategory(category);
    ev->setValue(value);
    ev->setStart(sec, usec);
    ev->setEnd(sec, usec);
    ev->setLevel(myNesting);
    ++myDepth;
    ++myNesting;
    return myDepth;
}

float
UT_PerfMonitor::stopEvent(int record)
{
    if (myDepth <= 0)
    {
        UTprintError("Programming Error: performance monitor underflow\n\r");
        return 0.0f;
    }

    long sec, usec;
    nowRelative(&sec, &usec);
    UT_PerfEvent *ev = static_cast<UT_PerfEvent *>(myPool[(unsigned)(myDepth - 1)]);
    ev->setEnd(sec, usec);
    float net = ev->getNetTime();

    if (record)
    {
        // The next event at this depth reuses the pool record, so the history gets its own copy.
        // The callback sees the pool record itself and must not keep it.
        if (isHolding())
            addToHistory(new UT_PerfEvent(*ev));
        else if (myCallback)
            myCallback(0, myCallbackData, ev->getText(), ev, 1);
    }

    // Runs whatever record is, so that the parent's times stay right. The parent takes the child's
    // full duration, its own children included: if A takes 10 ms, B inside it 6 and C inside B 2,
    // then A is charged 6 and B 2.
    if (myDepth >= 2)
    {
        UT_PerfEvent *parent =
            static_cast<UT_PerfEvent *>(myPool[(unsigned)(myDepth - 2)]);
        parent->addChildSpan((float)ev->getStartMs(), (float)ev->getEndMs());
        parent->addChildTime(ev->getDuration());
    }
    --myDepth;
    --myNesting;
    return net;
}

void
UT_PerfMonitor::startFrame(float frame)
{
    struct timeval now;
    UTgetTimeOfDay(&now);
    // The frame that ends now lasted since the last frame started; the
    // frame marker carries that length.
    const double frameMs =
        theFrameStart.tv_sec || theFrameStart.tv_usec ? msBetween(theFrameStart, now) : 0.0;
    theFrameStart = now;
    theOrigin = now;

    if ((myFlags & FLAG_ENABLED) && (myFlags & FLAG_FRAME_TIMING))
    {
        float duration = (float)msBetween(thePrevFrameStart, now);
        thePrevFrameStart = now;

        char line[theLineSize];
        // The first timed frame after a reset has no known length, so it prints a bare End Frame
        // line and is not counted. Averages thus begin at the third call: frames of 16 and 20 ms
        // give 18.000 ms and 55.56 Hz.
        if (myFrameStarted)
        {
            ++myFrameCount;
            myFrameSum += duration;
            snprintf(line, sizeof(line), "   End Frame  %4g: %s %s",
                     (double)theLastFrame, UTformatDuration(duration, "", "").c_str(),
                     UTformatRate(duration, "", "").c_str());
            sendLine(line);
            snprintf(line, sizeof(line), "  Unaccounted Time: %s",
                     UTformatDuration(duration - myAccounted, "", "").c_str());
            sendLine(line);
        }
        else
        {
            snprintf(line, sizeof(line), "   End Frame  %4g:",
                     (double)theLastFrame);
            sendLine(line);
            myFrameStarted = 1;
        }
        if (myFrameCount > 1)
        {
            float avg = myFrameSum / (float)myFrameCount;
            snprintf(line, sizeof(line), "   Average of %4d: %s %s",
                     myFrameCount, UTformatDuration(avg, "", "").c_str(),
                     UTformatRate(avg, "", "").c_str());
            sendLine(line);
        }
        myAccounted = 0.0f;
        theLastFrame = frame;
        snprintf(line, sizeof(line), " Start Frame  %4g:", (double)frame);
        sendLine(line);
    }

    if (myCallback) {
        UT_PerfEvent *marker = frameMarker();
        // The marker runs from 0 to the frame's length, split into seconds and microseconds:
        // 1250.4 ms becomes 1 and 250400. It is sent even when the monitor is disabled.
        const long usec = long(frameMs * 1000.0 + 0.5);
        marker->setStart(0, 0);
        marker->setEnd(usec / 1000000, usec % 1000000);
        myCallback(1, myCallbackData, nullptr, marker, 0);
    }
}

// The statistics start over because thePrevFrameStart stands still while the monitor is off;
// otherwise the next timed frame would include all that time.
void
UT_PerfMonitor::setEnabled(int on)
{
    if (on)
        myFlags |= FLAG_ENABLED;
    else
        myFlags &= ~FLAG_ENABLED;
    resetFrameStatistics();
}

// Turning hold off reports and deletes what was held; without a callback the held records are just
// deleted.
void
UT_PerfMonitor::setHold(int on)
{
    if (on)
        myFlags |= FLAG_HOLD;
    else
    {
        myFlags &= ~FLAG_HOLD;
        flush(1);
    }
}

void
UT_PerfMonitor::setFrameTiming(int on)
{
    if (on)
        myFlags |= FLAG_FRAME_TIMING;
    else
        myFlags &= ~FLAG_FRAME_TIMING;
}

void
UT_PerfMonitor::setCallback(UT_PerfCallback callback, void *data)
{
    myCallback = callback;
    myCallbackData = data;
}

int
UT_PerfMonitor::resetFrameStatistics()
{
    myFrameStarted = 0;
    myFrameCount = 0;
    myFrameSum = 0.0f;
    myAccounted = 0.0f;
    return 0;
}

// Discards the history unreported, and the pool with any event still open, whose stopEvent would
// then report an underflow.
void
UT_PerfMonitor::clear()
{
    flush(0);
    clearPool();
    myPool.resize(0);
    myHistory.resize(0);
}

void
UT_PerfMonitor::clearPool()
{
    for (unsigned i = 0; i < myPool.count(); ++i)
        delete static_cast<UT_PerfEvent *>(myPool[i]);
    myPool.resize(0);
    myDepth = 0;
}

// Bypasses the history, so the text arrives at once even while holding.
void
UT_PerfMonitor::logText(const char *text, UT_PerfEvent *event, int first)
{
    if (myCallback)
        myCallback(0, myCallbackData, text, event, first);
}

// The history keeps ownership: the entry is gone after a flush, or once it is the oldest in a full
// history and another is added.
UT_PerfEvent *
UT_PerfMonitor::getHistoryEntry(int i) const
{
    if (i < 0 || i >= (int)myHistory.count())
        return nullptr;
    return static_cast<UT_PerfEvent *>(myHistory[(unsigned)i]);
}

void
UT_PerfMonitor::sendLine(const char *line)
{
    if (isHolding())
    {
        UT_PerfEvent *ev = new UT_PerfEvent;
        ev->setText(line);
        addToHistory(ev);
    }
    else if (myCallback)
        myCallback(0, myCallbackData, line, nullptr, 1);
}

void
UT_PerfMonitor::addToHistory(UT_PerfEvent *event)
{
    myHistory.append(event);
    if (myHistory.count() > MAX_HISTORY)
    {
        delete static_cast<UT_PerfEvent *>(myHistory[0]);
        myHistory.removeIndex(0);
    }
}

namespace {

// Every mode sorts ascending, so SORT_NET and SORT_GROSS put the shortest events first. An unknown
// mode sorts by start.
double
sortKey(const UT_PerfEvent *ev, int mode)
{
    switch (mode)
    {
    case UT_PerfMonitor::SORT_END:
        return ev->getEndMs();
    case UT_PerfMonitor::SORT_NET:
        return ev->getNetTime();
    case UT_PerfMonitor::SORT_GROSS:
        return ev->getDuration();
    default:
        return ev->getStartMs();
    }
}

} // namespace

void
UT_PerfMonitor::flush(int report)
{
    int n = (int)myHistory.count();
    // Bubble passes from the end to the front; text lines never move, so
    // the events between two lines are ordered among themselves.
    bool swapped = true;
    while (swapped)
    {
        swapped = false;
        for (int i = n - 1; i > 0; --i)
        {
            UT_PerfEvent *a = static_cast<UT_PerfEvent *>(myHistory[(unsigned)(i - 1)]);
            UT_PerfEvent *b = static_cast<UT_PerfEvent *>(myHistory[(unsigned)i]);
            if (a->isTextLine() || b->isTextLine())
                continue;
            // Only a strictly greater key swaps, so equal events keep their order and the passes
            // end. Keys 5, 3, 4 become 3, 5, 4, then 3, 4, 5, and a third pass swaps nothing.
            if (sortKey(a, mySortMode) > sortKey(b, mySortMode))
            {
                myHistory[(unsigned)(i - 1)] = b;
                myHistory[(unsigned)i] = a;
                swapped = true;
            }
        }
    }

    // Each record is deleted right after its turn, reported or not, so a callback can keep neither
    // ev nor its text.
    for (int i = 0; i < n; ++i)
    {
        UT_PerfEvent *ev = static_cast<UT_PerfEvent *>(myHistory[(unsigned)i]);
        if (report && myCallback)
            myCallback(0, myCallbackData, ev->getText(), ev, i == 0 ? 1 : 0);
        delete ev;
    }
    myHistory.resize(0);
}

UT_PerfMonitor *
UTgetPerfMonitor()
{
    // Made once, whichever thread asks first: cooks on worker threads ask
    // for it too.
    static UT_PerfMonitor *const theMonitor = [] {
        // Events started before the first startFrame count from this moment.
        UTgetTimeOfDay(&theOrigin);
        thePrevFrameStart = theOrigin;
        return new UT_PerfMonitor;
    }();
    return theMonitor;
}
