// Platform layer: child processes and pipes.
//
// A process is known by its id. Programs are started from an argument
// vector, looked up on PATH when the name has no "/", and never through a
// shell.
#pragma once

#include <stdint.h>
#include <string>

#include <stdio.h>

// How a child's standard stream is connected.
//   fd >= 0 : the child gets that descriptor.
//   SYS_STREAM_INHERIT : the child keeps the parent's stream.
//   SYS_STREAM_NULL : the child's stream is the null device.
enum { SYS_STREAM_INHERIT = -1, SYS_STREAM_NULL = -2 };

struct SYS_SpawnOptions
{
    int stdinFd = SYS_STREAM_INHERIT;
    int stdoutFd = SYS_STREAM_INHERIT;
    int stderrFd = SYS_STREAM_INHERIT;
    // Starts the child in a session of its own, without a controlling
    // terminal, so that terminal signals of the parent do not reach it.
    bool detached = false;
};

// Starts argv[0] with the arguments argv (null-terminated) and the current
// environment. Only the three standard streams are passed on: every other
// descriptor is closed in the child. Returns the process id,
// or -1 with errno set when the program cannot be started.
long SYSspawn(char *const argv[], const SYS_SpawnOptions &options);

// The path of the program SYSspawn would start for name: name itself when
// it holds a "/", else the first executable file of that name in the
// folders of PATH. Empty when there is none.
std::string SYSfindProgram(const char *name);

// Waits for the child to end and reaps it. Returns 0 and stores its exit
// code in *exitCode (a child ended by a signal gets 1, as a terminated
// process does); -1 when the id is not a child of this process or cannot
// be waited for.
int SYSwaitProcess(long pid, int *exitCode);

// Without waiting: 1 while the child runs, 0 when it has ended (it is not
// reaped, so SYSwaitProcess still gets its exit code), -1 when pid is not
// a child of this process.
int SYSchildState(long pid);

// Without waiting: reaps the child when it has ended. Returns 1 and sets
// *exitCode when it had ended, 0 while it runs, -1 on error.
int SYSpollProcess(long pid, int *exitCode);

// Lets a background thread wait for the child and reap it, for children
// nobody else will wait for.
void SYSreapInBackground(long pid);

// 1 when a process of that id exists and has not ended (any process, not
// only children), else 0.
int SYSprocessExists(long pid);

// Tunes the allocator for a real-time process: memory freed at the top of
// the heap is kept for reuse instead of being handed back to the system
// after every frame. The software GL driver allocates and frees its
// drawing buffers many times per frame; returning them each time costs a
// page fault for every page touched again. Call once at start.
void SYSsetupAllocator();

// Ends the process at once (it cannot catch this). Returns 0 or -1.
int SYSkillProcess(long pid);
// Asks the process to end (a signal it may catch to end in order).
// Returns 0 or -1.
int SYSterminateProcess(long pid);

// Creates an anonymous pipe whose ends are close-on-exec: fds[0] reads,
// fds[1] writes. Returns 0 or -1.
int SYScreatePipe(int fds[2]);

// Opens a file for writing, created new (an existing file is truncated),
// close-on-exec. Returns the descriptor or -1.
int SYSopenForWrite(const char *path);

// Closes a descriptor. Returns 0 or -1.
int SYScloseFd(int fd);

// Wraps a descriptor in a C stream of the given mode ("rb", "wb"); the
// stream owns the descriptor from then on. Null on failure (the descriptor
// is then still open).
FILE *SYSfdopen(int fd, const char *mode);

// The descriptor under a C stream, or -1.
int SYSfileno(FILE *fp);

// Bytes of physical memory of the machine (0 when unknown).
long long SYSphysicalMemory();

// The bytes of memory this process holds resident, from the kernel's
// per-process statistics; -1 when they cannot be read.
int64_t SYSgetResidentBytes();
