// The two streams library code writes its own notes to: the error stream
// (warnings of loaders, failed allocations, programming errors) and the
// message stream (progress titles, listings asked for by a caller, the
// expression print function): the process's standard error and standard
// output. Error records still go to the error manager; the console and the
// command language keep their own streams.
#pragma once

#include <iosfwd>

// The current streams.
std::ostream &UTerrorStream();
std::ostream &UTmessageStream();

// printf-style text onto the stream, written in one piece and flushed.
void UTprintError(const char *format, ...)
    __attribute__((format(printf, 1, 2)));
void UTprintMessage(const char *format, ...)
    __attribute__((format(printf, 1, 2)));
