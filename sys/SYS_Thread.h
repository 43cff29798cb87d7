// Platform layer: facts about threads and processors that the C++ library
// does not give, and a sleep on a word of memory that any thread can end.
#pragma once

#include <atomic>

// Scheduling levels of a thread, from lowest to highest.
enum
{
    SYS_PRIORITY_IDLE = 0,
    SYS_PRIORITY_LOWEST,
    SYS_PRIORITY_BELOW_NORMAL,
    SYS_PRIORITY_NORMAL,
    SYS_PRIORITY_ABOVE_NORMAL,
    SYS_PRIORITY_HIGHEST,
    SYS_PRIORITY_TIME_CRITICAL
};

// The system's id of the calling thread.
long SYSgetThreadId();

// Gives the thread tid (from SYSgetThreadId) the scheduling level. Raising
// a thread above normal needs privileges the process may lack; the call
// then fails and the thread keeps its level. Returns 0 or -1.
int SYSsetThreadPriority(long tid, int level);

// The number of processors the calling thread may be scheduled on (its
// affinity; at least 1), read anew on every call.
int SYSgetProcessorCount();

// The processor's vendor name ("GenuineIntel", "AuthenticAMD", ...) as the
// processor reports it. Returns 1, or 0 with vendor empty where the
// processor has no such query.
int SYSgetProcessorVendor(char vendor[13]);

// 1 when the processor reports the streaming SIMD extensions (SSE), else 0.
int SYSprocessorHasSSE();

// A sleep on a word of memory shared by the threads of this process:
// returns at once when *word no longer holds expected, else sleeps until
// SYSwakeWord is called on the word, timeoutMs milliseconds have passed
// (below 0: no limit) or a signal arrives. The caller re-checks its
// condition after every return.
void SYSsleepOnWord(std::atomic<int> *word, int expected, int timeoutMs);

// Wakes up to count threads sleeping on word (count below 1: all).
void SYSwakeWord(std::atomic<int> *word, int count);
