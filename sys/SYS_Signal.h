// Platform layer: signal handling.
//
// Signal numbers above this layer follow the library's classic numbering
// (2 interrupt, 4 illegal instruction, 8 floating-point exception,
// 10 bus error, 11 segmentation fault, 15 termination, 22 abort, ...); this
// layer maps them by meaning onto the host's own signals. A classic number
// without a host counterpart maps to 0 and every request for it fails.
#pragma once

// The number of classic signal numbers (1 .. SYS_SIGNAL_COUNT - 1).
enum { SYS_SIGNAL_COUNT = 64 };

// Receives the classic number of a delivered signal.
typedef void (*SYS_SignalFunc)(int classicSignal);

// Host signal for a classic number, or 0 when there is none.
int SYSsignalToHost(int classicSignal);

// Classic number of a host signal, or 0 when there is none.
int SYSsignalFromHost(int hostSignal);

// Makes fn receive the signal (through the host's handler mechanism; the
// handler stays installed until changed). Returns 0, or -1 when the signal
// cannot be caught.
int SYSinstallSignalHandler(int classicSignal, SYS_SignalFunc fn);

// Restores the system's default action. Returns 0 or -1.
int SYSsetSignalDefault(int classicSignal);

// Makes the signal ignored. A signal whose default action is already to be
// ignored is given its default action instead, so that its side effects
// (such as the automatic reaping of children) are not changed. Returns 0
// or -1.
int SYSsetSignalIgnored(int classicSignal);

// 1 when the host's handler for the signal is the default action.
int SYSisSignalDefault(int classicSignal);

// Sends the signal to the calling thread. Returns 0 or -1.
int SYSraiseSignal(int classicSignal);

// Writes text to the standard error stream without buffering; safe inside a
// signal handler.
void SYSwriteErrorRaw(const char *text);

// Flushes every C stream, then ends the process at once with status: no
// exit handlers and no static destructors run.
[[noreturn]] void SYSexitProcess(int status);

// Ends the process at once with status, flushing nothing (C streams take
// locks): the form safe inside a signal handler.
[[noreturn]] void SYSexitProcessNow(int status);

// Ends the process as the signal's default action does (its parent sees it
// ended by that signal); safe inside a signal handler, the signal's own
// included. A signal whose default is not to end the process ends it with
// status 128 + the host's number.
[[noreturn]] void SYSendBySignal(int classicSignal);
