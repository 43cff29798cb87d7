// Platform layer: plain descriptor operations for redirecting the standard
// streams.
#pragma once

#include <stddef.h>

// A close-on-exec copy of fd, or -1.
int SYSdupFd(int fd);
// Makes target refer to what fd refers to. 0 or -1.
int SYSdup2Fd(int fd, int target);
// Bytes read (0 at the end), or -1; interrupted reads are retried.
long SYSreadFd(int fd, void *buf, size_t size);
// Writes all bytes (retrying short and interrupted writes). 0 or -1.
int SYSwriteAllFd(int fd, const void *buf, size_t size);
// 1 when fd is a terminal.
int SYSisTerminal(int fd);

// What a descriptor leads to.
enum SYS_FdKind {
    SYS_FD_CLOSED = 0,   // no open descriptor
    SYS_FD_NULL = 1,     // the null device
    SYS_FD_TERMINAL = 2,
    SYS_FD_FILE = 3,     // a regular file
    SYS_FD_PIPE = 4,     // a pipe, a named pipe or a socket
    SYS_FD_OTHER = 5     // any other device
};
SYS_FdKind SYSfdKind(int fd);
// Makes target refer to the null device (for reading and writing).
// 0 or -1.
int SYSnullFd(int target);
// Puts the null device on each standard descriptor (0, 1, 2) that is
// closed. A closed one is the lowest free number, so the next file the
// process opens would take it: text written to standard output would then
// go into that file, and a console catching standard output would take the
// file for it and replace it under its owner. Programs call this before
// they open anything.
void SYSholdStandardFds();
