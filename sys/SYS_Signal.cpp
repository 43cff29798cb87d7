#include "sys/SYS_Signal.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

// Classic numbers by meaning. 6 and 7 have no separate meaning on this host
// (abort is 22, and the only bus fault is 10).
const int theHostSignals[SYS_SIGNAL_COUNT] = {
    0,
    SIGHUP,
    SIGINT,
    SIGQUIT,
    SIGILL,
    SIGTRAP,
    0,
    0,
    SIGFPE,
    SIGKILL,
    SIGBUS,
    SIGSEGV,
    SIGSYS,
    SIGPIPE,
    SIGALRM,
    SIGTERM,
    SIGUSR1,
    SIGUSR2,
    SIGCHLD,
    SIGPWR,
    SIGWINCH,
    SIGURG,
    SIGABRT,
    SIGSTOP,
    SIGTSTP,
    SIGCONT,
    SIGTTIN,
    SIGTTOU,
    SIGVTALRM,
    SIGPROF,
    SIGXCPU,
    SIGXFSZ,
};

// Handlers by host signal number.
enum { HOST_SIGNALS = 65 };
volatile SYS_SignalFunc theHandlers[HOST_SIGNALS];

void
trampoline(int host)
{
    if (host <= 0 || host >= HOST_SIGNALS)
        return;
    SYS_SignalFunc fn = theHandlers[host];
    int classic = SYSsignalFromHost(host);
    if (fn && classic)
        fn(classic);
}

// Handlers run on a stack of their own, so that a fault caused by running
// out of stack can still be handled. It serves the main thread, given to it
// when it installs a handler and has no such stack; other threads use their
// own stacks. The block lives in static storage for the life of the process.
alignas(16) char theAltStack[256 * 1024];

void
ensureAltStack()
{
    if (gettid() != getpid())
        return;
    stack_t current;
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE))
        return;
    stack_t ss;
    memset(&ss, 0, sizeof(ss));
    ss.ss_sp = theAltStack;
    ss.ss_size = sizeof(theAltStack);
    ss.ss_flags = 0;
    sigaltstack(&ss, nullptr);
}

int
setAction(int host, void (*action)(int))
{
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = action;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = action == trampoline ? (SA_RESTART | SA_ONSTACK) : 0;
    return sigaction(host, &sa, nullptr) == 0 ? 0 : -1;
}

} // namespace

int
SYSsignalToHost(int classicSignal)
{
    if (classicSignal <= 0 || classicSignal >= SYS_SIGNAL_COUNT)
        return 0;
    return theHostSignals[classicSignal];
}

int
SYSsignalFromHost(int hostSignal)
{
    if (hostSignal <= 0)
        return 0;
    for (int i = 1; i < SYS_SIGNAL_COUNT; ++i)
        if (theHostSignals[i] == hostSignal)
            return i;
    return 0;
}

int
SYSinstallSignalHandler(int classicSignal, SYS_SignalFunc fn)
{
    int host = SYSsignalToHost(classicSignal);
    if (!host || host >= HOST_SIGNALS || !fn)
        return -1;
    ensureAltStack();
    theHandlers[host] = fn;
    return setAction(host, trampoline);
}

int
SYSsetSignalDefault(int classicSignal)
{
    int host = SYSsignalToHost(classicSignal);
    if (!host)
        return -1;
    return setAction(host, SIG_DFL);
}

int
SYSsetSignalIgnored(int classicSignal)
{
    int host = SYSsignalToHost(classicSignal);
    if (!host)
        return -1;
    // Ignoring SIGCHLD explicitly would make the system reap children on
    // its own, so that waiting for them fails; these signals are ignored by
    // default anyway.
    if (host == SIGCHLD || host == SIGWINCH || host == SIGURG ||
        host == SIGCONT)
        return setAction(host, SIG_DFL);
    return setAction(host, SIG_IGN);
}

int
SYSisSignalDefault(int classicSignal)
{
    int host = SYSsignalToHost(classicSignal);
    if (!host)
        return 0;
    struct sigaction sa;
    if (sigaction(host, nullptr, &sa) != 0)
        return 0;
    return (!(sa.sa_flags & SA_SIGINFO) && sa.sa_handler == SIG_DFL) ? 1 : 0;
}

int
SYSraiseSignal(int classicSignal)
{
    int host = SYSsignalToHost(classicSignal);
    if (!host)
        return -1;
    return raise(host) == 0 ? 0 : -1;
}

void
SYSwriteErrorRaw(const char *text)
{
    if (!text)
        return;
    size_t len = strlen(text);
    while (len > 0)
    {
        ssize_t n = write(2, text, len);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        text += n;
        len -= (size_t)n;
    }
}

void
SYSexitProcess(int status)
{
    fflush(nullptr);
    _exit(status);
}

void
SYSexitProcessNow(int status)
{
    _exit(status);
}

void
SYSendBySignal(int classicSignal)
{
    int host = SYSsignalToHost(classicSignal);
    if (host > 0)
    {
        // The default action, and the signal let through: a handler runs
        // with its own signal blocked.
        setAction(host, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, host);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        raise(host);
    }
    _exit(128 + host);
}
