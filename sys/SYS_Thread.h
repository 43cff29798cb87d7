// Platform layer: facts about threads and processors that the C++ library
// does not give.
#pragma once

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

// The number of processors the process may run on (at least 1).
int SYSgetProcessorCount();

// The processor's vendor name ("GenuineIntel", "AuthenticAMD", ...) as the
// processor reports it. Returns 1, or 0 with vendor empty where the
// processor has no such query.
int SYSgetProcessorVendor(char vendor[13]);

// 1 when the processor reports the streaming SIMD extensions (SSE), else 0.
int SYSprocessorHasSSE();
