#include "util/UT_Signal.h"

#include <signal.h>

#include "sys/SYS_Env.h"
#include "sys/SYS_Signal.h"
#include "util/UT_Exit.h"
#include "util/UT_SpinLock.h"

namespace {

UT_Signal *theTop = nullptr;
int theCounts[UT_Signal::MAX_SIGNALS];
bool theInstalled[UT_Signal::MAX_SIGNALS];
UT_LockWord theStackLock(0);
// The crash signal being handled (0 when none): a second crash while the
// exit callbacks run ends the process at once.
volatile sig_atomic_t theCrashSignal = 0;

inline bool
isCrashSignal(int s)
{
    return s == 4 || s == 7 || s == 10 || s == 11;
}

inline bool
isIgnoredByDefault(int s)
{
    return s == 18 || s == 19 || s == 20 || s == 21 || s == 25;
}

inline bool
isCallable(UT_SignalHandler h)
{
    return h && h != UT_SIGNAL_IGNORE && h != UT_SIGNAL_NONE;
}

void
synchronise()
{
    for (int s = 1; s < UT_Signal::MAX_SIGNALS; ++s)
    {
        if (theCounts[s] > 0 && !theInstalled[s])
        {
            if (SYSinstallSignalHandler(s, UTdispatchSignal) == 0)
                theInstalled[s] = true;
        }
        else if (theCounts[s] <= 0 && theInstalled[s])
        {
            SYSsetSignalDefault(s);
            theInstalled[s] = false;
        }
    }
}

} // namespace

UT_Signal::UT_Signal(int signal, UT_SignalHandler handler)
{
    link();
    if (signal < 1)
    {
        for (int s = 1; s <= 31; ++s)
            setEntry(s, handler);
    }
    else if (signal < MAX_SIGNALS)
        setEntry(signal, handler);
    synchronise();
}

UT_Signal::UT_Signal(const int *signals, UT_SignalHandler handler)
{
    link();
    for (const int *s = signals; s && *s; ++s)
        if (*s >= 1 && *s < MAX_SIGNALS)
            setEntry(*s, handler);
    synchronise();
}

UT_Signal::~UT_Signal()
{
    UTlockWord(&theStackLock);
    if (myNewer)
        myNewer->myOlder = myOlder;
    else
        theTop = myOlder;
    if (myOlder)
        myOlder->myNewer = myNewer;
    UTunlockWord(&theStackLock);

    for (int s = 1; s < MAX_SIGNALS; ++s)
        if (myHandlers[s])
            --theCounts[s];
    synchronise();
}

void
UT_Signal::link()
{
    for (int s = 0; s < MAX_SIGNALS; ++s)
        myHandlers[s] = nullptr;
    UTlockWord(&theStackLock);
    myNewer = nullptr;
    myOlder = theTop;
    if (theTop)
        theTop->myNewer = this;
    theTop = this;
    UTunlockWord(&theStackLock);
}

void
UT_Signal::setEntry(int signal, UT_SignalHandler handler)
{
    myHandlers[signal] = handler;
    if (handler)
        ++theCounts[signal];
}

void
UT_Signal::setHandler(int signal, UT_SignalHandler handler)
{
    if (signal < 1 || signal >= MAX_SIGNALS)
        return;
    if (myHandlers[signal])
        --theCounts[signal];
    myHandlers[signal] = handler;
    if (handler)
        ++theCounts[signal];
}

UT_SignalHandler
UT_Signal::getHandler(int signal) const
{
    if (signal < 1 || signal >= MAX_SIGNALS)
        return nullptr;
    return myHandlers[signal];
}

void
UTdispatchSignal(int signal)
{
    if (signal < 1 || signal >= UT_Signal::MAX_SIGNALS)
        return;

    // A second delivery while the handlers run gets the plain action, so a
    // fault inside a handler ends the process instead of looping.
    if (isIgnoredByDefault(signal))
        SYSsetSignalIgnored(signal);
    else
        SYSsetSignalDefault(signal);
    theInstalled[signal] = false;

    for (UT_Signal *o = theTop; o;)
    {
        UT_Signal *older = o->myOlder;
        UT_SignalHandler h = o->myHandlers[signal];
        if (isCallable(h))
            h(signal);
        o = older;
    }

    if (isCrashSignal(signal))
    {
        // Only what is safe inside a signal handler from here on: the
        // crash may have stopped the allocator or a C stream with its lock
        // held. The handlers have had their say (the application's writes
        // the message); the dispatcher itself writes nothing.
        if (!SYSgetEnv("KELVO_CORE_DUMP"))
        {
            // A crash inside an exit callback ends the program at once.
            if (theCrashSignal)
                SYSexitProcessNow(1);
            theCrashSignal = signal;
            UTexitFromSignal(1);
        }
        // The default action stays: the fault repeats and the system's
        // crash handling takes over.
        return;
    }

    // A handler may have destroyed the last object interested in the
    // signal; the default action then stays.
    if (theCounts[signal] > 0 &&
        SYSinstallSignalHandler(signal, UTdispatchSignal) == 0)
        theInstalled[signal] = true;
}

int
UTisSignalDispatched(int signal)
{
    if (signal < 1 || signal >= UT_Signal::MAX_SIGNALS)
        return 0;
    return theInstalled[signal] ? 1 : 0;
}
