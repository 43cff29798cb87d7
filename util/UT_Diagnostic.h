// The two streams library code writes its own notes to: the error stream
// (warnings of loaders, failed allocations, programming errors) and the
// message stream (progress titles, listings asked for by a caller, the
// expression print function): the process's standard error and standard
// output. Error records still go to the error manager; the console and the
// command language keep their own streams.
#pragma once

#include <iosfwd>
#include <string>

// The current streams.
std::ostream &UTerrorStream();
std::ostream &UTmessageStream();

// printf-style text onto the stream, written in one piece and flushed.
void UTprintError(const char *format, ...)
    __attribute__((format(printf, 1, 2)));
void UTprintMessage(const char *format, ...)
    __attribute__((format(printf, 1, 2)));

// Outside text (a file or node name, an error's argument) as the error
// stream may print it: every control character becomes a blank, those of
// C0 and delete and those of C1 alike, whether a C1 one comes in its UTF-8
// form (U+0080 to U+009F) or as a byte of its own (an 8-bit terminal's CSI
// 0x9b): a byte from 0x80 to 0x9f that is no part of a well-formed UTF-8
// character (stray, or in a cut, overlong or invalid sequence) is one.
// Line feeds and tabs stay when keepLines is set (messages of several
// lines). Every other byte stays as it is.
std::string UTprintableText(const char *text, bool keepLines);
