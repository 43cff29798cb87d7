#include "util/UT_Interrupt.h"

#include "sys/SYS_Env.h"
#include "sys/SYS_File.h"
#include "sys/SYS_Signal.h"
#include "sys/SYS_Time.h"
#include "util/UT_Budget.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Env.h"
#include "util/UT_Process.h"
#include "util/UT_Signal.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <cstring>
#include <stdlib.h>
#include <string.h>
#include <string>

namespace {

const int INTERRUPT_SIGNAL = 2;
const int DEFAULT_THRESHOLD = 15;

UT_Interrupt *theInterrupt = nullptr;
// The object whose operation the signal handler marks.
std::atomic<UT_Interrupt *> theActive(nullptr);
long theStartTime = 0;
int theThreshold = 0;
int theWrapThreshold = 0;

// Whole seconds of the steady clock as of the last timer tick: every poll
// of a watched operation reads it, and at a whole second's resolution the
// tick's few milliseconds do not show, while the coarse clock costs a few
// memory reads where the fine one costs a hardware counter read.
long
tickSeconds()
{
    return static_cast<long>(SYSgetCoarseMonotonicSeconds());
}

// The dialog program in the install's own "bin" folder (the folder of
// programs below the install root, which is the folder above the
// program's folder), or an empty text when it is not there. No search
// path is consulted, so that no project folder can put a program there.
std::string
findDialogProgram()
{
    std::string root = UTgetInstallRoot();
    if (root == ".")
        return std::string();
    std::string program = root + "/bin/" UT_INTERRUPT_DIALOG;
    SYS_StatInfo info;
    if (SYSstat(program.c_str(), &info) != 0 ||
        (info.mode & SYS_MODE_TYPE) != SYS_MODE_REG ||
        SYSaccess(program.c_str(), SYS_ACCESS_EXEC) != 0)
        return std::string();
    return program;
}

class LockScope
{
public:
    LockScope(UT_SpinLock &lock, bool use) : myLock(lock), myUse(use)
    {
        if (myUse)
            myLock.lock();
    }
    ~LockScope()
    {
        if (myUse)
            myLock.unlock();
    }

private:
    UT_SpinLock &myLock;
    bool myUse;
};

} // namespace

UT_Interrupt::UT_Interrupt(const char *appName)
    : UT_SharedMem(UT_INTERRUPT_BLOCK_SIZE), myDepth(0), myAppName(appName),
      myCallback(nullptr), myLock(UT_SpinLock::YIELD), myServerPath(nullptr),
      myPreviousActive(nullptr), mySignalHandler(nullptr),
      myServerProcess(0), myEnabled(0), myServerRunning(0), myInterrupted(0),
      myPrintMessages(0), myUseLock(0)
{
    myPidText[0] = '\0';
    for (char *&arg : myArgs)
        arg = nullptr;
}

UT_Interrupt::~UT_Interrupt()
{
    if (myServerRunning)
        stopSequence();
    UT_Interrupt *self = this;
    theActive.compare_exchange_strong(self, nullptr);
    if (theInterrupt == this)
        theInterrupt = nullptr;
    free(myServerPath);
}

int
UT_Interrupt::detach()
{
    return UT_SharedMem::detach();
}

void
UT_Interrupt::setEnabled(short enabled, char printMessages)
{
    myEnabled = enabled;
    myPrintMessages = printMessages;
}

void
UT_Interrupt::setAppName(const char *name)
{
    myAppName = name;
}

void
UT_Interrupt::setTitle(const char *title)
{
    myTitle.assign(title);
    if (myPrintMessages && title)
    {
        UTprintMessage("%s", title);
        UTprintMessage("\n\r");
    }
}

int
UT_Interrupt::readThreshold()
{
    const char *text = UTgetEnv("UT_INTERRUPT_THRESH");
    if (!text)
        return DEFAULT_THRESHOLD;
    char *end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 10);
    // The leading decimal number counts, as the C library's integer
    // reading takes it; one too large for the wrap threshold is no value.
    if (end == text || errno == ERANGE || value <= 0 || value > INT_MAX / 2)
        return DEFAULT_THRESHOLD;
    return static_cast<int>(value);
}

void
UT_Interrupt::fillBlock(char *block, const char *label, const char *title)
{
    if (!label)
        label = "";
    if (!title || !*title)
    {
        strncpy(block, label, UT_INTERRUPT_BLOCK_SIZE - 1);
        block[UT_INTERRUPT_BLOCK_SIZE - 1] = '\0';
        return;
    }
    memset(block, 0, UT_INTERRUPT_BLOCK_SIZE);
    block[0] = 0x02;
    size_t len = strlen(label);
    if (len > 125)
        len = 125;
    memcpy(block + 1, label, len);
    // The label's NUL is at 1 + len; the title follows it.
    long room = 125 - static_cast<long>(len);
    if (room >= 2)
    {
        size_t tlen = strlen(title);
        if (tlen > static_cast<size_t>(room))
            tlen = static_cast<size_t>(room);
        memcpy(block + 2 + len, title, tlen);
    }
}

void
UT_Interrupt::releaseServerProcess()
{
    if (myServerProcess > 0)
    {
        if (UTisProcessRunning(myServerProcess))
            UTterminateProcess(myServerProcess);
        UTwaitProcess(myServerProcess);
    }
    myServerProcess = 0;
}

int
UT_Interrupt::opStart(const char *label, int, int startNow, int *depthOut)
{
    if (depthOut)
        *depthOut = myDepth;
    if (myEnabled)
    {
        LockScope scope(myLock, myUseLock != 0);
        if (myDepth == 0)
        {
            if (!myServerRunning)
                releaseServerProcess();
            if (theThreshold == 0)
            {
                theThreshold = readThreshold();
                theWrapThreshold = static_cast<int>(theThreshold * 0.5 + 1.0);
            }
            theStartTime = tickSeconds();
            if (myCallback)
                myCallback(this, UT_INTERRUPT_START, label);
        }
        else if (myCallback)
            myCallback(this, UT_INTERRUPT_PUSH, label);

        int depth = myDepth;
        myLabels(static_cast<unsigned>(depth)) =
            const_cast<char *>(label);
        myDepth = depth + 1;

        if (myServerRunning)
            updateLabel(label);
        else if (startNow && !myInterrupted)
            startServer();
    }
    if (myDepth > 1)
        return opInterrupt(-1) == 0 ? 1 : 0;
    return myInterrupted ? 0 : 1;
}

int
UT_Interrupt::opInterrupt(int)
{
    // Inside a cook every poll also asks the request's budget, enabled or
    // not: a loop that a synth's numbers size stops once the frame's
    // seconds are spent, and the cook reports the budget's error.
    if (UT_FrameBudget *budget = getBudget())
        if (!budget->poll())
            return 1;
    if (!myEnabled || myDepth <= 0 || myInterrupted)
        return myInterrupted;
    if (!myServerRunning && !myCallback)
    {
        long now = tickSeconds();
        long elapsed = now - theStartTime;
        if (elapsed > theThreshold)
            startServer();
        else if (elapsed < 0 && now > theWrapThreshold)
            startServer();
        return myInterrupted;
    }
    if (myCallback)
        myCallback(this, UT_INTERRUPT_POLL, nullptr);
    // The dialog program ends when the user asks to stop.
    if (myServerProcess > 0 && !UTisProcessRunning(myServerProcess))
        SYSraiseSignal(INTERRUPT_SIGNAL);
    return myInterrupted;
}

UT_FrameBudget *
UT_Interrupt::getCookingBudget() const
{
    UT_FrameBudget *budget = getBudget();
    return budget && budget->isCooking() ? budget : nullptr;
}

void
UT_Interrupt::opEnd(int depth)
{
    if (!myEnabled || myDepth < 1)
        return;
    LockScope scope(myLock, myUseLock != 0);
    int oldDepth = myDepth;
    int newDepth = oldDepth - 1;
    // Going back to a depth: any depth up to the one before the call (its
    // labels are still pushed); a larger one closes the innermost only.
    if (depth >= 0 && depth != newDepth && depth <= oldDepth)
        newDepth = depth;
    myDepth = newDepth;
    if (newDepth > 0)
    {
        const char *label = getActiveLabel();
        if (myServerRunning)
            updateLabel(label);
        if (myCallback)
            myCallback(this, UT_INTERRUPT_POP, label);
        return;
    }
    if (myServerRunning)
        stopSequence();
    myInterrupted = 0;
    if (myCallback)
        myCallback(this, UT_INTERRUPT_END, nullptr);
}

void
UT_Interrupt::interrupt(int lock)
{
    LockScope scope(myLock, lock != 0);
    if (myDepth > 0)
        myInterrupted = 1;
}

const char *
UT_Interrupt::getActiveLabel() const
{
    int depth = myDepth;
    if (depth <= 0 || static_cast<unsigned>(depth) > myLabels.count())
        return nullptr;
    return static_cast<const char *>(myLabels[static_cast<unsigned>(depth - 1)]);
}

void
UT_Interrupt::startServer()
{
    if (!myServerPath)
    {
        std::string program = findDialogProgram();
        if (!program.empty())
            myServerPath = strdup(program.c_str());
    }

    // No dialog program: no server and no message; the next poll past the
    // threshold looks again.
    if (!myServerPath)
        return;

    long pid = SYSgetProcessId();
    setKey(static_cast<int>(pid));
    if (!getAddress(1))
    {
        UTprintError("%s: %s\n", "UT_Interrupt: Couldn't get shared memory",
                     std::strerror(errno));
        return;
    }

    myPreviousActive = theActive.exchange(this);
    mySignalHandler = new UT_Signal(INTERRUPT_SIGNAL, UTinterruptOnSignal);

    const char *label = getActiveLabel();
    fillBlock(static_cast<char *>(getAddress(1)),
              label ? label : "Long Operation", nullptr);

    snprintf(myPidText, sizeof(myPidText), "%ld", pid);
    int n = 0;
    myArgs[n++] = myServerPath;
    myArgs[n++] = const_cast<char *>("-foreground");
    if (myTitle.buffer() && *myTitle.buffer())
        myArgs[n++] = const_cast<char *>("-t");
    if (myAppName.buffer())
    {
        myArgs[n++] = const_cast<char *>(myAppName.buffer());
        myArgs[n++] = myPidText;
    }
    myArgs[n] = nullptr;

    myServerProcess = UTspawn(myArgs, 1, 1);
    if (myServerProcess > 0 && UTgetEnv("UT_INTERRUPT_DEBUG"))
    {
        UTprintError("UT_Interrupt: Server started: %s\n", myServerPath);
    }
    myServerRunning = 1;
}

void
UT_Interrupt::stopSequence()
{
    delete mySignalHandler;
    mySignalHandler = nullptr;
    theActive.store(myPreviousActive);
    myPreviousActive = nullptr;
    releaseServerProcess();
    myServerRunning = 0;
    if (isAttached())
        detach();
    myTitle.clear();
    if (myPrintMessages)
    {
        UTprintMessage("\n\r");
    }
}

void
UT_Interrupt::stopServer()
{
    if (myServerRunning)
        stopSequence();
}

void
UT_Interrupt::updateLabel(const char *label)
{
    if (!myServerRunning || !isAttached())
        return;
    char *block = static_cast<char *>(getAddress(1));
    if (!block)
        return;
    fillBlock(block, label, myTitle.buffer());
}

void
UT_Interrupt::killServer()
{
    if (myServerProcess > 0)
        UTterminateProcess(myServerProcess);
    myServerRunning = 0;
}

UT_StopTracker::UT_StopTracker(const UT_Interrupt *interrupt)
    : myInterrupt(interrupt), myBudget(UTcookingBudget(interrupt)),
      myStops(myBudget ? myBudget->getStops() : 0)
{
}

UT_StopCause
UT_StopTracker::cause() const
{
    if (!myInterrupt)
        return UT_STOP_NONE;
    if (myInterrupt->isInterrupted())
        return UT_STOP_USER;
    if (myBudget && myBudget->getStops() > myStops)
        return UT_STOP_BUDGET;
    return UT_STOP_NONE;
}

std::string
UT_StopTracker::refusal() const
{
    return cause() == UT_STOP_BUDGET ? myBudget->refusal() : std::string();
}

UT_Interrupt *
UTgetInterrupt()
{
    if (!theInterrupt)
        theInterrupt = new UT_Interrupt(nullptr);
    return theInterrupt;
}

void
UTsetInterrupt(UT_Interrupt *interrupt)
{
    if (theInterrupt && theInterrupt != interrupt)
    {
        if (interrupt && !interrupt->getBudget())
            interrupt->setBudget(theInterrupt->getBudget());
        UT_Interrupt *old = theInterrupt;
        theInterrupt = nullptr;
        delete old;
    }
    theInterrupt = interrupt;
}

int
UTinterruptTakesSignal()
{
    return theActive.load() != nullptr;
}

void
UTinterruptOnSignal(int)
{
    // Nothing is allocated here: memory cannot be had safely inside a
    // signal handler, and without an object there is nothing to mark.
    UT_Interrupt *active = theActive.load();
    if (!active)
        return;
    // Further interrupts are swallowed until the server stops.
    if (active->mySignalHandler)
        active->mySignalHandler->setHandler(INTERRUPT_SIGNAL,
                                            UT_SIGNAL_IGNORE);
    if (active->myDepth > 0)
        active->myInterrupted = 1;
}
