#include "input/UT_InputEvents.h"

#include <new>

UT_InputEvents::UT_InputEvents()
    : myPlaying(0), myScreenWidth(1), myScreenHeight(1), myFrameValue(nullptr)
{
}

UT_InputEvents::~UT_InputEvents() = default;

int
UT_InputEvents::addCallback(Callback fn, void *data, int type)
{
    // Every slot below the first-free mark is taken: the search starts
    // there, so that n registrations in a row cost n steps, not n^2 / 2.
    for (unsigned i = myFirstFree; i < myFunctions.count(); ++i) {
        if (!myFunctions[i]) {
            myFunctions[i] = reinterpret_cast<void *>(fn);
            myData[i] = data;
            myTypes[i] = type;
            // A null function leaves the slot free for the next one.
            myFirstFree = fn ? i + 1 : i;
            return int(i);
        }
    }
    // Appended to all three or to none, so the arrays stay parallel.
    int n = myFunctions.append(reinterpret_cast<void *>(fn));
    if (n < 0)
        return -1;
    if (myData.append(data) < 0) {
        myFunctions.removeLast();
        return -1;
    }
    if (myTypes.append(type) < 0) {
        myFunctions.removeLast();
        myData.removeLast();
        return -1;
    }
    myFirstFree = fn ? unsigned(n) + 1 : unsigned(n);
    return n;
}

void
UT_InputEvents::removeCallback(int slot)
{
    if (slot < 0 || unsigned(slot) >= myFunctions.count())
        return;
    myFunctions[unsigned(slot)] = nullptr;
    myData[unsigned(slot)] = nullptr;
    myTypes[unsigned(slot)] = 0;
    if (unsigned(slot) < myFirstFree)
        myFirstFree = unsigned(slot);
}

int
UT_InputEvents::hasCallbacks(int type) const
{
    for (unsigned i = 0; i < myFunctions.count(); ++i)
        if (myFunctions[i] && myTypes[i] == type)
            return 1;
    return 0;
}

int
UT_InputEvents::dispatch(const void *event, int type)
{
    int taken = 0;
    // The count is read on every pass: a callback may register or free
    // slots while the event is dispatched.
    for (unsigned i = 0; i < myFunctions.count(); ++i) {
        Callback fn = reinterpret_cast<Callback>(myFunctions[i]);
        if (!fn || myTypes[i] != type)
            continue;
        if (fn(int(i), myData[i], event, myPlaying, myScreenWidth, myScreenHeight))
            taken++;
    }
    return taken;
}

UT_InputEvents *
UTgetInputEvents()
{
    static UT_InputEvents *theEvents = new (std::nothrow) UT_InputEvents;
    return theEvents;
}
