// Tells interested parties when the main window is minimised or restored.
#pragma once

#include "util/UT_PtrArray.h"

typedef void (*UT_MinimizeCallback)(void *data, int state);

class UT_MinimizeNotifier
{
public:
    UT_MinimizeNotifier();
    ~UT_MinimizeNotifier();

    // Registers callback with data. With *slot inside the table that entry
    // is replaced; with *slot negative the first free entry is used, else
    // the table grows (as it does for *slot beyond the table). *slot
    // receives the index used.
    void add(int *slot, void *data, UT_MinimizeCallback callback);

    // Clears the entry of a valid slot.
    void remove(int slot);

    // When state (0 normal, 1 minimised) differs from the current one,
    // stores it and calls every registered callback from the last slot to
    // the first with (data, state).
    void setState(int state);

    int getState() const { return myState; }
    int getSlotCount() const { return (int)myCallbacks.count(); }

private:
    UT_PtrArray myCallbacks;
    UT_PtrArray myData;
    int myState;
};

// The process-wide notifier, created on first use.
UT_MinimizeNotifier *UTgetMinimizeNotifier();
