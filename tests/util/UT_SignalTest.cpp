#include "util/UT_Exit.h"
#include "util/UT_Process.h"
#include "util/UT_Signal.h"

#include "sys/SYS_Signal.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdlib>
#include <new>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KV_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KV_SANITIZED_BUILD 1
#endif
#endif

namespace {

// Set by the crash handler: from then on the allocator must not be used.
volatile sig_atomic_t theInCrashHandler = 0;

} // namespace

#ifndef KV_SANITIZED_BUILD
// The sanitizers keep their own allocator (and ThreadSanitizer reports
// allocations in signal handlers by itself); elsewhere these catch the
// crash path using the allocator after the crash handler ran.
void *
operator new(size_t n)
{
    if (theInCrashHandler)
        SYSwriteErrorRaw("allocation after a crash;");
    void *p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void
operator delete(void *p) noexcept
{
    if (p && theInCrashHandler)
        SYSwriteErrorRaw("release after a crash;");
    std::free(p);
}

void
operator delete(void *p, size_t) noexcept
{
    operator delete(p);
}
#endif

namespace {

// What the handlers saw, kept without allocating: handlers run inside a
// signal handler.
struct CallLog
{
    char text[256];
    size_t length = 0;

    void clear()
    {
        length = 0;
        text[0] = '\0';
    }
    void add(char who, int s)
    {
        char item[8];
        int n = 0;
        item[n++] = who;
        if (s >= 10)
            item[n++] = char('0' + s / 10);
        item[n++] = char('0' + s % 10);
        item[n++] = ';';
        for (int i = 0; i < n && length + 1 < sizeof(text); ++i)
            text[length++] = item[i];
        text[length] = '\0';
    }
};

CallLog theCalls;

void handlerA(int s) { theCalls.add('A', s); }
void handlerB(int s) { theCalls.add('B', s); }
void handlerC(int s) { theCalls.add('C', s); }

void
crashHandler(int s)
{
    theInCrashHandler = 1;
    char text[16] = "handler ";
    size_t n = 8;
    if (s >= 10)
        text[n++] = char('0' + s / 10);
    text[n++] = char('0' + s % 10);
    text[n++] = ';';
    text[n] = '\0';
    SYSwriteErrorRaw(text);
}

void
cleanup(void *)
{
    SYSwriteErrorRaw("cleanup;");
}

void
noCoreFiles()
{
    struct rlimit rl = {0, 0};
    setrlimit(RLIMIT_CORE, &rl);
}

void
segfault()
{
    volatile int *volatile p = nullptr;
    *p = 1;
}

// A small, fixed stack, so that overflowing it is quick.
void
limitStack()
{
    struct rlimit rl;
    rl.rlim_cur = rl.rlim_max = 8 << 20;
    setrlimit(RLIMIT_STACK, &rl);
}

volatile int theDepthLimit = 1 << 30;

int
recurse(int depth)
{
    volatile char pad[1024];
    pad[0] = (char)depth;
    if (depth >= theDepthLimit)
        return 0;
    return recurse(depth + 1) + pad[0];
}

const int INTERRUPT = 2;

} // namespace

// AddressSanitizer catches real memory faults with a handler of its own
// before ours runs; the tests that make a real fault only mean something
// without it.
#if defined(__SANITIZE_ADDRESS__)
#define KV_SKIP_REAL_FAULTS_UNDER_ASAN() GTEST_SKIP() << "sanitizer owns SIGSEGV"
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_SKIP_REAL_FAULTS_UNDER_ASAN() GTEST_SKIP() << "sanitizer owns SIGSEGV"
#endif
#endif
#ifndef KV_SKIP_REAL_FAULTS_UNDER_ASAN
#define KV_SKIP_REAL_FAULTS_UNDER_ASAN() (void)0
#endif

// ThreadSanitizer's own signal handling needs stack of the faulting thread,
// so a stack overflow cannot reach our handler under it.
#if defined(__SANITIZE_THREAD__)
#define KV_SKIP_STACK_OVERFLOW_UNDER_TSAN() GTEST_SKIP() << "sanitizer handles the fault"
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KV_SKIP_STACK_OVERFLOW_UNDER_TSAN() GTEST_SKIP() << "sanitizer handles the fault"
#endif
#endif
#ifndef KV_SKIP_STACK_OVERFLOW_UNDER_TSAN
#define KV_SKIP_STACK_OVERFLOW_UNDER_TSAN() (void)0
#endif

TEST(UT_SignalTest, NewestHandlerRunsFirstAndDefaultReturnsAtTheEnd)
{
    theCalls.clear();
    EXPECT_EQ(0, UTisSignalDispatched(INTERRUPT));
    {
        UT_Signal older(INTERRUPT, handlerA);
        {
            UT_Signal newer(INTERRUPT, handlerB);
            EXPECT_EQ(1, UTisSignalDispatched(INTERRUPT));
            ASSERT_EQ(0, SYSraiseSignal(INTERRUPT));
            EXPECT_STREQ("B2;A2;", theCalls.text);
            // The dispatcher is back in place for the next delivery.
            theCalls.clear();
            ASSERT_EQ(0, SYSraiseSignal(INTERRUPT));
            EXPECT_STREQ("B2;A2;", theCalls.text);
        }
        theCalls.clear();
        ASSERT_EQ(0, SYSraiseSignal(INTERRUPT));
        EXPECT_STREQ("A2;", theCalls.text);
    }
    EXPECT_EQ(0, UTisSignalDispatched(INTERRUPT));
    EXPECT_EQ(1, SYSisSignalDefault(INTERRUPT));
}

TEST(UT_SignalTest, ObjectsLeaveFromTheMiddleOfTheStack)
{
    theCalls.clear();
    UT_Signal a(INTERRUPT, handlerA);
    UT_Signal *b = new UT_Signal(INTERRUPT, handlerB);
    UT_Signal c(INTERRUPT, handlerC);
    delete b;
    ASSERT_EQ(0, SYSraiseSignal(INTERRUPT));
    EXPECT_STREQ("C2;A2;", theCalls.text);
}

TEST(UT_SignalTest, IgnoreEntrySwallowsTheSignal)
{
    theCalls.clear();
    UT_Signal ignoring(INTERRUPT, UT_SIGNAL_IGNORE);
    UT_Signal none(INTERRUPT, UT_SIGNAL_NONE);
    EXPECT_EQ(1, UTisSignalDispatched(INTERRUPT));
    ASSERT_EQ(0, SYSraiseSignal(INTERRUPT));
    ASSERT_EQ(0, SYSraiseSignal(INTERRUPT));
    EXPECT_STREQ("", theCalls.text);
    EXPECT_EQ(1, UTisSignalDispatched(INTERRUPT));
}

TEST(UT_SignalTest, ListsAndReplacedEntries)
{
    theCalls.clear();
    const int list[] = {INTERRUPT, 15, 99, -3, 0};
    UT_Signal s(list, handlerA);
    EXPECT_EQ(handlerA, s.getHandler(15));
    EXPECT_EQ(nullptr, s.getHandler(3));
    EXPECT_EQ(nullptr, s.getHandler(99));
    ASSERT_EQ(0, SYSraiseSignal(15));
    EXPECT_STREQ("A15;", theCalls.text);

    // Replacing an entry leaves the installation as it is: the signal is
    // still caught and now swallowed.
    s.setHandler(15, UT_SIGNAL_IGNORE);
    s.setHandler(0, handlerB);  // out of range: ignored
    s.setHandler(64, handlerB); // out of range: ignored
    theCalls.clear();
    ASSERT_EQ(0, SYSraiseSignal(15));
    EXPECT_STREQ("", theCalls.text);
    s.setHandler(15, handlerC);
    ASSERT_EQ(0, SYSraiseSignal(15));
    EXPECT_STREQ("C15;", theCalls.text);
}

TEST(UT_SignalTest, AllLowSignalsAndChildren)
{
    // Interest in signals 1 to 31, child-status changes included, must not
    // stop waiting for children from working.
    theCalls.clear();
    UT_Signal all(0, handlerA);
    EXPECT_EQ(handlerA, all.getHandler(1));
    EXPECT_EQ(handlerA, all.getHandler(31));
    EXPECT_EQ(nullptr, all.getHandler(32));
    long h = UTspawnCommand("sh -c 'exit 6'", 1, 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(6, UTwaitProcess(h));
}

TEST(UT_SignalTest, HostMappingIsByMeaning)
{
    struct Case
    {
        int classic;
        int host;
    } cases[] = {{2, SIGINT},   {4, SIGILL},   {8, SIGFPE},  {10, SIGBUS},
                 {11, SIGSEGV}, {15, SIGTERM}, {22, SIGABRT}, {18, SIGCHLD},
                 {13, SIGPIPE}};
    for (const Case &c : cases)
    {
        EXPECT_EQ(c.host, SYSsignalToHost(c.classic)) << c.classic;
        EXPECT_EQ(c.classic, SYSsignalFromHost(c.host)) << c.classic;
    }
    EXPECT_EQ(0, SYSsignalToHost(0));
    EXPECT_EQ(0, SYSsignalToHost(64));
    EXPECT_EQ(0, SYSsignalToHost(-1));
}

TEST(UT_SignalDeathTest, CrashRunsHandlersThenExitCallbacksAndEndsWithOne)
{
    struct Case
    {
        int signal;
        const char *name;
    } cases[] = {{4, "Illegal instruction"},
                 {10, "Bus error"},
                 {11, "Segmentation fault"}};
    for (const Case &c : cases)
    {
        std::string pattern = "^handler " + std::to_string(c.signal) +
                              ";cleanup;$";
        EXPECT_EXIT(
            {
                unsetenv("KELVO_CORE_DUMP");
                noCoreFiles();
                UTaddExitCallback(cleanup, nullptr);
                UT_Signal s(c.signal, crashHandler);
                SYSraiseSignal(c.signal);
                fprintf(stderr, "survived");
            },
            testing::ExitedWithCode(1), pattern.c_str())
            << c.name;
    }
}

TEST(UT_SignalDeathTest, RealFaultEndsThroughTheExitCallbacks)
{
    KV_SKIP_REAL_FAULTS_UNDER_ASAN();
    EXPECT_EXIT(
        {
            unsetenv("KELVO_CORE_DUMP");
            noCoreFiles();
            UTaddExitCallback(cleanup, nullptr);
            UT_Signal s(11, crashHandler);
            segfault();
        },
        testing::ExitedWithCode(1),
        "^handler 11;cleanup;$");
}

TEST(UT_SignalDeathTest, StackOverflowIsHandledToo)
{
    KV_SKIP_STACK_OVERFLOW_UNDER_TSAN();
    EXPECT_EXIT(
        {
            unsetenv("KELVO_CORE_DUMP");
            noCoreFiles();
            limitStack();
            UTaddExitCallback(cleanup, nullptr);
            UT_Signal s(11, crashHandler);
            fprintf(stderr, "%d", recurse(0));
        },
        testing::ExitedWithCode(1),
        "^handler 11;cleanup;$");
}

TEST(UT_SignalDeathTest, CoreDumpSettingLeavesTheFaultToTheSystem)
{
    KV_SKIP_REAL_FAULTS_UNDER_ASAN();
    EXPECT_EXIT(
        {
            setenv("KELVO_CORE_DUMP", "1", 1);
            noCoreFiles();
            UTaddExitCallback(cleanup, nullptr);
            UT_Signal s(11, crashHandler);
            segfault();
        },
        testing::KilledBySignal(SIGSEGV),
        "^handler 11;$");
}

TEST(UT_SignalDeathTest, DefaultActionReturnsWhenTheLastObjectGoes)
{
    EXPECT_EXIT(
        {
            { UT_Signal s(15, UT_SIGNAL_IGNORE); }
            SYSraiseSignal(15);
            fprintf(stderr, "survived");
        },
        testing::KilledBySignal(SIGTERM), "");
}

namespace {

// The object lives in static storage, so that the handler ends it without
// calling the allocator, which a signal handler must not.
alignas(UT_Signal) unsigned char theSelfRemovingRoom[sizeof(UT_Signal)];
UT_Signal *theSelfRemoving = nullptr;

void
removeSelf(int)
{
    SYSwriteErrorRaw("handled;");
    theSelfRemoving->~UT_Signal();
    theSelfRemoving = nullptr;
}

} // namespace

// Departs from a plain reinstall after dispatch on purpose: a handler
// that destroyed the last object interested in the signal would otherwise
// leave the dispatcher installed with no one to call, and the next signal
// would be swallowed instead of taking its default action.
TEST(UT_SignalDeathTest, HandlerRemovingTheLastObjectLeavesTheDefault)
{
    EXPECT_EXIT(
        {
            theSelfRemoving = new (theSelfRemovingRoom) UT_Signal(15, removeSelf);
            SYSraiseSignal(15);
            SYSraiseSignal(15);
            fprintf(stderr, "survived");
        },
        testing::KilledBySignal(SIGTERM), "^handled;$");
}
