// The exit callbacks and the routine through which the program ends.
//
// The program ends through UTexit, which runs the registered callbacks in
// registration order and ends the process at once: static destructors and
// atexit handlers never run, so clean-up belongs in a callback.
#pragma once

typedef void (*UT_ExitCallback)(void *data);

// Registers fn to be called with data at exit. Returns 1, or 0 (changing
// nothing) when fn is registered already, whatever its data.
int UTaddExitCallback(UT_ExitCallback fn, void *data);

// Calls every callback in registration order, then ends the process with
// status. Callbacks registered by a callback are called too. C streams are
// flushed before the process ends so that nothing written is lost.
[[noreturn]] void UTexit(int status);

// The form of UTexit for a crash-signal handler: the callbacks run in the
// same order, but nothing is freed and C streams are not flushed (the crash
// may have happened inside the allocator or a stream, with its lock held),
// so that ending the program cannot deadlock. The callbacks themselves
// should keep to what is safe after a crash.
[[noreturn]] void UTexitFromSignal(int status);
// 1 while UTexitFromSignal runs the callbacks: a callback leaves out what
// could block after a crash (waiting for the user, say).
int UTexitingFromSignal();
