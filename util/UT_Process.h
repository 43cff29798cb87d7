// Starting child programs, waiting for them, testing and ending them, and
// streams connected to their standard input or output.
//
// A process handle is the child's process id; -1 (or 0 where a function
// says so) means none. Programs are started from an argument vector and
// never through a shell. A command line given as one text is split into
// arguments by the C runtime's command-line rules (the rules UTquoteArgs
// writes), so that UTquoteArgs of a vector gives a line that starts the
// same vector.
#pragma once

#include <stdio.h>

// Joins the null-terminated argument list into one command line with the C
// runtime's quoting rules: arguments separated by one blank; an empty
// argument becomes ""; an argument holding a blank or a tab is enclosed in
// double quotes; each double quote inside an argument gets a backslash, and
// the backslashes right before it are doubled; in an enclosed argument the
// backslashes that end it are doubled too. out must hold
// UTquoteArgsLength(argv) + 1 bytes. Returns out.
char *UTquoteArgs(char *out, char *const *argv);

// The length of the command line UTquoteArgs writes.
int UTquoteArgsLength(char *const *argv);

// Starts argv[0] with the arguments argv. detached starts it in a session
// of its own. Returns the process handle, or -1 (after writing "Error
// running ..." and the argument list to the error stream) when it cannot be
// started. Without keepHandle nobody waits for the child through the handle
// (the value is still returned; the child is reaped in the background).
long UTspawn(char *const *argv, int keepHandle, int detached);

// Splits command into at most 8192 words (quote-aware, as
// UT_String::parseArgs does) and continues as UTspawn; -1 when the split
// fails.
long UTspawnCommand(const char *command, int keepHandle, int detached);

// Waits without limit for the process to end and returns its exit code (1
// for a process ended by a signal); -1 for the handle -1 or when the code
// cannot be read.
int UTwaitProcess(long handle);

// 1 while the process runs, else 0.
int UTisProcessRunning(long handle);

// Stops watching a child started with keepHandle: nobody waits for it
// through the handle any more, and it is reaped in the background when it
// ends. Nothing for the handles 0 and -1.
void UTforgetProcess(long handle);

// 1 when a process of that id exists and has not ended, else 0.
int UTisProcessAlive(long pid);

// Ends the process (its exit code becomes 1). Nothing for the handles 0
// and -1. Returns 1 when the process was told to end, else 0.
int UTterminateProcess(long handle);

// Starts the command line with the given standard streams and returns the
// process handle, or 0 on failure. For each of in, out and err:
//   null pointer: the child's stream is the null device;
//   *p == 0: a new pipe is made, the child gets one end (reading for in,
//            writing for out and err) and *p receives the parent's end;
//   *p > 0: the caller's descriptor is handed to the child unchanged.
// The child runs detached. On failure every pipe made here is closed and
// its pointer set to 0.
long UTstartWithPipes(const char *commandLine, int *in, int *out, int *err);

// Starts the command line with a pipe to its standard input and one from
// its standard output; mode holds exactly one of 'r' and 'w' and selects
// the end returned, as a binary stream (reading the child's output, or
// writing its input). Null when the child cannot start, the mode is bad or
// 64 streams are open already.
FILE *UTpopen(const char *commandLine, const char *mode);

// Starts the command line with its standard output going to a new file
// (created or truncated) and returns a binary stream writing its standard
// input. Null when the file cannot be created or the child cannot start.
FILE *UTpopenToFile(const char *commandLine, const char *fileName);

// Closes a stream opened by UTpopen or UTpopenToFile. With wait set, waits
// for the child and returns its exit code; without, returns the exit code
// when the child has ended already, else -1 (the child is then reaped in the
// background). -1, leaving the stream open, when the stream was not opened
// by them.
int UTpclose(FILE *fp, int wait);

// The editor: EDITOR, else the system's editor in the desktop's terminal
// (a program started from the desktop has no terminal of its own), decided
// once.
const char *UTgetEditor();

// Runs "<editor> <file>"; with wait, waits and returns the exit code, else
// returns 0; -1 when it could not be started.
int UTeditFile(const char *file, int wait);

// Runs the command line; 1 when it was started (and, with wait, has
// ended), else 0.
int UTrunCommand(const char *commandLine, int wait);

// Runs SHELL, else the system shell /bin/sh; as UTrunProcess.
int UTrunShell(int wait);

// Runs the command line, waits and returns its exit code, or -1.
int UTrunAndWait(const char *commandLine);
