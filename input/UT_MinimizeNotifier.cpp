/*
 * Keeps callbacks and their data in two parallel arrays and calls them when the state changes. A
 * slot is an index into both, and a null callback marks it free for reuse by add.
 */
#include "input/UT_MinimizeNotifier.h"

namespace {

// The array stores void pointers; fromEntry casts back to the same function type before the call.
inline void *
toEntry(UT_MinimizeCallback cb)
{
    return reinterpret_cast<void *>(cb);
}

inline UT_MinimizeCallback
fromEntry(void *p)
{
    return reinterpret_cast<UT_MinimizeCallback>(p);
}

} // namespace

UT_MinimizeNotifier::UT_MinimizeNotifier() : myState(0)
{
}

UT_MinimizeNotifier::~UT_MinimizeNotifier()
{
}

void
UT_MinimizeNotifier::add(int *slot, void *data, UT_MinimizeCallback callback)
{
    int n = (int)myCallbacks.count();
    int index = slot ? *slot : -1;

    if (index >= 0 && index < n)
    {
        myCallbacks[(unsigned)index] = toEntry(callback);
        myData[(unsigned)index] = data;
    }
    else
    {
        // A slot beyond the table skips the search for a free entry: with 3 entries, *slot 7
        // appends at 3 and *slot becomes 3.
        index = -1;
        if (!slot || *slot < 0)
        {
            for (int i = 0; i < n; ++i)
                if (!myCallbacks[(unsigned)i])
                {
                    index = i;
                    break;
                }
        }
        if (index >= 0)
        {
            myCallbacks[(unsigned)index] = toEntry(callback);
            myData[(unsigned)index] = data;
        }
        else
        {
            index = myCallbacks.append(toEntry(callback));
            myData.append(data);
        }
    }
    if (slot)
        *slot = index;
}

void
UT_MinimizeNotifier::remove(int slot)
{
    if (slot < 0 || slot >= (int)myCallbacks.count())
        return;
    // Entries are blanked rather than taken out, so the slots other callers hold keep their
    // meaning.
    myCallbacks[(unsigned)slot] = nullptr;
    myData[(unsigned)slot] = nullptr;
}

void
UT_MinimizeNotifier::setState(int state)
{
    if (state == myState)
        return;
    // Stored before the calls, so a callback that reads the state sees the new one, and setting
    // the same state again returns at once.
    myState = state;
    for (int i = (int)myCallbacks.count() - 1; i >= 0; --i)
    {
        // A callback may remove entries; read the slot afresh each time.
        if (i >= (int)myCallbacks.count())
            continue;
        UT_MinimizeCallback cb = fromEntry(myCallbacks[(unsigned)i]);
        if (cb)
            cb(myData[(unsigned)i], state);
    }
}

UT_MinimizeNotifier *
UTgetMinimizeNotifier()
{
    // Not deleted, so it remains usable while other static objects are destroyed at exit.
    static UT_MinimizeNotifier *theNotifier = new UT_MinimizeNotifier;
    return theNotifier;
}
