// The performance monitor: measures where the time of each frame goes.
//
// Work is bracketed with startEvent and stopEvent; events nest, and a
// parent's time splits into its own time and its children's. startFrame
// closes the previous frame with its duration, rate and running average.
// Finished events and text lines go straight to the report callback or,
// while the monitor holds, into a history of at most 1500 entries that is
// sorted and reported when the hold is released.
//
// The monitor belongs to the main thread; nothing is locked.
#pragma once

#include "util/UT_FloatArray.h"
#include "util/UT_PtrArray.h"

#include <atomic>
#include <string>

class UT_PerfEvent;

// kind: 0 a line or event, 1 a frame marker; text may be null for frame
// markers; event is null for plain lines; first is 1 for the first record
// of a report.
typedef void (*UT_PerfCallback)(int kind, void *data, const char *text,
                                UT_PerfEvent *event, int first);

class UT_PerfEvent
{
public:
    UT_PerfEvent();
    UT_PerfEvent(const UT_PerfEvent &src);
    ~UT_PerfEvent();

    UT_PerfEvent &operator=(const UT_PerfEvent &) = delete;

    // Back to the state after construction.
    void reset();

    // Copied and cut to 127 characters; null counts as empty.
    void setName(const char *name);
    void setDetail(const char *detail);
    // Kept as given, not copied.
    void setCategory(const char *category) { myCategory = category; }
    // A heap copy; makes the record a text line.
    void setText(const char *text);

    const char *getName() const { return myName; }
    const char *getDetail() const { return myDetail; }
    const char *getCategory() const { return myCategory; }
    int getValue() const { return myValue; }
    void setValue(int value) { myValue = value; }
    int getLevel() const { return myLevel; }
    void setLevel(int level) { myLevel = level; }
    int isTextLine() const { return myText != 0; }

    // Times relative to the monitor's origin.
    void setStart(long sec, long usec);
    void setEnd(long sec, long usec);
    double getStartMs() const;
    double getEndMs() const;

    // End minus start, milliseconds.
    float getDuration() const;
    // The summed gross time of finished children, milliseconds.
    float getChildTime() const { return myChildTime; }
    void addChildTime(float ms) { myChildTime += ms; }
    // Duration minus child time.
    float getNetTime() const { return getDuration() - myChildTime; }

    void addChildSpan(float startMs, float endMs);
    int getChildSpanCount() const { return (int)myChildStarts.count(); }
    // Nothing is written for i outside 0 .. count - 1.
    void getChildSpan(int i, float *startMs, float *endMs) const;

    // The text of a text line, else the formatted event line (in this
    // event, valid until its next call).
    const char *getText() const;

private:
    int myValue;
    long myStartSec, myStartUsec;
    long myEndSec, myEndUsec;
    float myChildTime;
    int myLevel;
    UT_FloatArray myChildStarts;
    UT_FloatArray myChildEnds;
    char *myText;
    const char *myCategory;
    char myName[128];
    char myDetail[128];
    mutable std::string myLine;
};

class UT_PerfMonitor
{
public:
    enum
    {
        FLAG_ENABLED = 1 << 0,
        FLAG_HOLD = 1 << 3,
        // Category switches read by the callers that time their work.
        FLAG_COOK_TIME = 1 << 4,
        FLAG_EXPORT_TIME = 1 << 5,
        FLAG_LONG_CHOPS = 1 << 6,
        FLAG_FRAME_TIMING = 1 << 13,
        FLAG_ERRORS = 1 << 14,
        INITIAL_FLAGS = 0x6f90,
        MAX_HISTORY = 1500
    };

    enum { SORT_START = 0, SORT_END = 1, SORT_NET = 2, SORT_GROSS = 3 };

    UT_PerfMonitor();
    ~UT_PerfMonitor();

    UT_PerfMonitor(const UT_PerfMonitor &) = delete;
    UT_PerfMonitor &operator=(const UT_PerfMonitor &) = delete;

    // Opens an event; returns the new depth.
    int startEvent(const char *category, const char *name,
                   const char *detail, int value);

    // Closes the innermost event and returns its net time in milliseconds.
    // With record set it is reported (or kept while holding). Without an
    // open event writes the underflow message and returns 0.
    float stopEvent(int record);

    // Closes the previous frame and starts the next. The callback's frame
    // marker (kind 1) lasts from the previous call to this one.
    void startFrame(float frame);

    int getFlags() const { return myFlags; }
    void setFlags(int flags) { myFlags = flags & 0x7fff; }
    int isEnabled() const { return myFlags & FLAG_ENABLED; }
    int isHolding() const { return (myFlags & FLAG_HOLD) ? 1 : 0; }

    // Bit 0; clears the frame statistics.
    void setEnabled(int on);
    // Bit 3; releasing the hold reports and empties the history.
    void setHold(int on);
    void setSortMode(int mode) { mySortMode = mode; }
    int getSortMode() const { return mySortMode; }
    void setFrameTiming(int on);

    void setCallback(UT_PerfCallback callback, void *data);

    int resetFrameStatistics();
    // Empties the history without reporting, deletes the pool.
    void clear();
    // Deletes the pooled records and sets the depth to 0.
    void clearPool();

    // Hands text to the callback (kind 0), when one is set.
    void logText(const char *text, UT_PerfEvent *event, int first);

    int getDepth() const { return myDepth; }
    int getHistoryCount() const { return (int)myHistory.count(); }
    UT_PerfEvent *getHistoryEntry(int i) const;
    int getFrameCount() const { return myFrameCount; }

private:
    void sendLine(const char *line);
    void addToHistory(UT_PerfEvent *event);
    void flush(int report);
    void nowRelative(long *sec, long *usec) const;

    // Read by cooks on any thread; changed by the monitor window.
    std::atomic<int> myFlags;
    int mySortMode;
    UT_PerfCallback myCallback;
    void *myCallbackData;
    int myFrameStarted;
    int myFrameCount;
    float myFrameSum;
    float myAccounted;
    UT_PtrArray myPool;
    UT_PtrArray myHistory;
    int myDepth;
    int myNesting;
};

// The process-wide monitor, created on first use (its time origin is taken
// then).
UT_PerfMonitor *UTgetPerfMonitor();

// "%s %8.3f ms%s " for up to 1000 ms, else "%s %8.3f sec%s" in seconds; ms
// is rounded to thousandths first.
std::string UTformatDuration(float ms, const char *prefix, const char *suffix);

// The rate of frames of ms milliseconds, rounded to hundredths of a hertz:
// "%s %8.2f Hz%s" up to 1000, else "%s %8.2f KHz%s".
std::string UTformatRate(float ms, const char *prefix, const char *suffix);
