// Watching and stopping long operations.
//
// An operation brackets its work with opStart and opEnd and polls
// opInterrupt inside its loops. When the outermost operation has run
// longer than the threshold (UT_INTERRUPT_THRESH, whole seconds, default
// 15), the interrupt dialog program is started and shown the running
// operation's label through a 128-byte shared block keyed by the process
// id. When the dialog program ends, the next poll raises the interrupt
// signal; the handler marks the operation as interrupted and every later
// poll answers "stop" until the outermost operation ends. A Ctrl+C in the
// terminal reaches the same handler while the dialog program runs.
//
// The dialog program is looked up only in the "bin" folder of the install
// root (the folder above the program's folder). When it is missing no
// server runs; each later poll past the threshold looks again.
//
// An interrupt also carries the frame budget of the cook request it is
// polled for (set by the cook for its time): inside a cook every poll asks
// that budget too, so that a loop stops once the frame's seconds are spent.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "util/UT_PtrArray.h"
#include "util/UT_SharedMem.h"
#include "util/UT_SpinLock.h"
#include "util/UT_String.h"

class UT_FrameBudget;
class UT_Interrupt;
class UT_Signal;

// Callback codes.
enum
{
    UT_INTERRUPT_END = 0,        // end of the outermost operation
    UT_INTERRUPT_START = 1,      // start of the outermost operation
    UT_INTERRUPT_PUSH = 2,       // start of a nested operation
    UT_INTERRUPT_POP = 3,        // end of a nested operation
    UT_INTERRUPT_POLL = 4        // a poll while the server runs
};

// Called with the object, a code and a label (null where none applies).
typedef void (*UT_InterruptCB)(UT_Interrupt *me, int code, const char *label);

// The size of the shared block.
enum { UT_INTERRUPT_BLOCK_SIZE = 128 };

// Name of the dialog program in the install's "bin" folder.
#define UT_INTERRUPT_DIALOG "idialog"

class UT_Interrupt : public UT_SharedMem
{
public:
    // appName is stored, not copied; it may be null.
    explicit UT_Interrupt(const char *appName = nullptr);
    ~UT_Interrupt() override;

    int detach() override;

    // Nothing works while enabled is 0.
    void setEnabled(short enabled, char printMessages);
    int isEnabled() const { return myEnabled; }

    // The pointer is stored, not copied.
    void setAppName(const char *name);
    // Copies the title; with printMessages it is also written to standard
    // output. It reaches the shared block at the next label update.
    void setTitle(const char *title);
    const char *getTitle() const { return myTitle.buffer(); }

    void setCallback(UT_InterruptCB callback) { myCallback = callback; }
    void setUseLock(int useLock) { myUseLock = useLock ? 1 : 0; }

    // Starts an operation (label kept by pointer until the matching opEnd).
    // Returns 1 to go on, 0 when the process is interrupted already.
    // depthOut receives the depth before the push.
    int opStart(const char *label = nullptr, int unused = 0,
                int startNow = 0, int *depthOut = nullptr);

    // The poll; percent is ignored. Non-zero means stop, also when the
    // budget of the running cook is used up.
    int opInterrupt(int percent = -1);

    // The frame budget of the request this interrupt is polled for (null:
    // none). The cook of a request sets its budget here for the time of
    // the cook, and puts back what was there.
    void setBudget(UT_FrameBudget *budget)
    {
        myBudget.store(budget, std::memory_order_relaxed);
    }
    UT_FrameBudget *getBudget() const
    {
        return myBudget.load(std::memory_order_relaxed);
    }
    // The budget while a cook charged to it runs; null otherwise.
    UT_FrameBudget *getCookingBudget() const;

    // Closes the innermost operation, or with depth >= 0 goes back to that
    // depth (at most the depth before the call).
    void opEnd(int depth = -1);

    // Marks the running operation as interrupted (only while one runs),
    // under the lock when lock is set.
    void interrupt(int lock);

    // The innermost label, null when idle.
    const char *getActiveLabel() const;

    int getDepth() const { return myDepth; }
    int isInterrupted() const { return myInterrupted; }
    int isServerRunning() const { return myServerRunning; }
    long getServerProcess() const { return myServerProcess; }

    void startServer();
    void stopServer();
    // Writes the label (and the title) to the shared block while the server
    // runs.
    void updateLabel(const char *label);
    // Ends the dialog process and clears the running flag only.
    void killServer();

    // The threshold in seconds from UT_INTERRUPT_THRESH, read as a decimal
    // integer (its leading number); 15 when unset, not a number or not
    // positive.
    static int readThreshold();

    // Fills block (UT_INTERRUPT_BLOCK_SIZE bytes) with the plain form of
    // label, or with the titled form when title is not empty.
    static void fillBlock(char *block, const char *label, const char *title);

private:
    void releaseServerProcess();
    void stopSequence();

    friend void UTinterruptOnSignal(int signal);

    UT_PtrArray myLabels;
    std::atomic<int> myDepth; // also read by the input thread
    UT_String myAppName;
    UT_String myTitle;
    UT_InterruptCB myCallback;
    UT_SpinLock myLock;
    char *myServerPath;
    char myPidText[16];
    char *myArgs[6];
    UT_Interrupt *myPreviousActive;
    UT_Signal *mySignalHandler;
    long myServerProcess;
    short myEnabled;
    short myServerRunning;
    std::atomic<int> myInterrupted; // written by the signal handler
    std::atomic<UT_FrameBudget *> myBudget{nullptr};
    char myPrintMessages;
    char myUseLock;
};

// The process-wide object, created on first use with no application name.
UT_Interrupt *UTgetInterrupt();

// Installs interrupt as the process-wide object, deleting the previous one
// when it differs. An interrupt that carries no budget takes the previous
// one's.
void UTsetInterrupt(UT_Interrupt *interrupt);

// The budget of the running cook that polls interrupt (null without an
// interrupt, or outside a cook).
inline UT_FrameBudget *
UTcookingBudget(const UT_Interrupt *interrupt)
{
    return interrupt ? interrupt->getCookingBudget() : nullptr;
}

// Why the polls of an interrupt said "stop" since a given moment: the
// user interrupted, the budget of the running cook (the frame's budget or
// the memory budget) refused a poll, or neither. The one way every builder
// and operator tells a build that was stopped from one that failed by
// itself, so that its message names the right cause.
enum UT_StopCause { UT_STOP_NONE = 0, UT_STOP_USER = 1, UT_STOP_BUDGET = 2 };

class UT_StopTracker {
public:
    // Watches the polls of interrupt (null: nothing stops) from now on.
    explicit UT_StopTracker(const UT_Interrupt *interrupt);
    UT_StopCause cause() const;
    bool stopped() const { return cause() != UT_STOP_NONE; }
    // The budget's error text after a budget stop, else empty.
    std::string refusal() const;

private:
    const UT_Interrupt *myInterrupt;
    const UT_FrameBudget *myBudget;
    int64_t myStops;
};

// The interrupt signal's handler.
void UTinterruptOnSignal(int signal);

// 1 while an interrupt server runs: the interrupt signal then stops the
// long operation, not the program. Safe inside a signal handler.
int UTinterruptTakesSignal();
