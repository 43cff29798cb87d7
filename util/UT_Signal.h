// Signal handling through a stack of handler objects.
//
// Each UT_Signal holds a handler entry per signal. While any object has an
// entry for a signal, a dispatcher is installed for it; on delivery the
// dispatcher calls the entries from the newest object to the oldest. Signal
// numbers follow the library's classic numbering (see SYS_Signal.h):
// 2 interrupt, 4 illegal instruction, 8 floating-point exception, 10 bus
// error, 11 segmentation fault, 15 termination, 22 abort.
//
// Crash signals (4, 7, 10, 11): after the handlers ran, the dispatcher
// ends the program with status 1 after the exit callbacks
// (UTexitFromSignal: nothing is allocated or freed on the way), unless
// KELVO_CORE_DUMP is set;
// then the default action is left in place so that the system's crash
// handling takes over. Handlers of crash signals should keep to what is
// safe inside a signal handler.
//
// Objects are created and destroyed on the main thread.
#pragma once

typedef void (*UT_SignalHandler)(int signal);

// Entry values with a meaning of their own: swallow the signal, and
// "no interest" (same as a null entry).
#define UT_SIGNAL_IGNORE (reinterpret_cast<UT_SignalHandler>(1))
#define UT_SIGNAL_NONE (reinterpret_cast<UT_SignalHandler>(-1))

class UT_Signal
{
public:
    enum { MAX_SIGNALS = 64 };

    // Handles signal (1 .. 63) with handler, or signals 1 .. 31 when signal
    // is below 1.
    UT_Signal(int signal, UT_SignalHandler handler);

    // Handles every signal of the zero-terminated list (entries outside
    // 1 .. 63 are skipped).
    UT_Signal(const int *signals, UT_SignalHandler handler);

    // Unlinks the object (wherever it is in the stack) and drops its
    // interest in its signals.
    virtual ~UT_Signal();

    UT_Signal(const UT_Signal &) = delete;
    UT_Signal &operator=(const UT_Signal &) = delete;

    // Replaces the entry of signal (1 .. 63; others are ignored). The
    // dispatcher's installation is left as it is.
    void setHandler(int signal, UT_SignalHandler handler);

    UT_SignalHandler getHandler(int signal) const;

private:
    void link();
    void setEntry(int signal, UT_SignalHandler handler);

    UT_SignalHandler myHandlers[MAX_SIGNALS];
    UT_Signal *myOlder;
    UT_Signal *myNewer;

    friend void UTdispatchSignal(int signal);
};

// The dispatcher: runs the handlers of the stack for signal as delivery
// does. Exposed for the platform layer's trampoline.
void UTdispatchSignal(int signal);

// 1 when the dispatcher is installed for signal.
int UTisSignalDispatched(int signal);
