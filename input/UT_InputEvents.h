// Process-wide registry of input callbacks. Each callback is registered for
// one event type (0 for internal key events, otherwise a window message
// number); dispatching an event calls every callback of its type. The
// registry also carries the playing flag, the screen size and the
// transport's frame value for the callbacks.
#pragma once

#include "util/UT_IntArray.h"
#include "util/UT_PtrArray.h"

class UT_InputEvents {
public:
    // Returns non-zero when the callback took the event.
    typedef int (*Callback)(int slot, void *data, const void *event,
                            int playing, int screenWidth, int screenHeight);

    UT_InputEvents();
    ~UT_InputEvents();
    UT_InputEvents(const UT_InputEvents &) = delete;
    UT_InputEvents &operator=(const UT_InputEvents &) = delete;

    // Reuses the first free slot or appends one; returns the slot (-1 when
    // the registry cannot grow).
    int addCallback(Callback fn, void *data, int type);
    // Frees a slot; out-of-range slots are ignored. Slots never move.
    void removeCallback(int slot);
    int getSlotCount() const { return int(myFunctions.count()); }
    // 1 when a callback of this type is registered.
    int hasCallbacks(int type) const;

    // Calls, in slot order, every registered callback of this type and
    // returns how many of them took the event.
    int dispatch(const void *event, int type);

    void setPlaying(int playing) { myPlaying = playing; }
    int getPlaying() const { return myPlaying; }

    void setScreenSize(unsigned short width, unsigned short height)
    {
        myScreenWidth = width;
        myScreenHeight = height;
    }
    unsigned short getScreenWidth() const { return myScreenWidth; }
    unsigned short getScreenHeight() const { return myScreenHeight; }

    // The transport's current-frame value object (opaque here).
    void setFrameValue(void *value) { myFrameValue = value; }
    void *getFrameValue() const { return myFrameValue; }

private:
    UT_PtrArray myFunctions;
    UT_PtrArray myData;
    UT_IntArray myTypes;
    unsigned myFirstFree = 0; // no slot below it is free
    int myPlaying;
    unsigned short myScreenWidth;
    unsigned short myScreenHeight;
    void *myFrameValue;
};

// The process-wide registry, made on first use and never destroyed.
UT_InputEvents *UTgetInputEvents();
