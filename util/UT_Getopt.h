// Classic one-option-per-call parser with process-wide state.
#pragma once

// The parser state has the classic names and C linkage, so that it is the
// one state of the process that the C library's own declarations name too.
extern "C" {
// Index of the next argument (starts at 1).
extern int optind;
// Print messages for errors (starts at 1).
extern int opterr;
// The current option's argument (an empty text for flags).
extern char *optarg;
// The current option character.
extern int optopt;
}

// Returns the next option character, '?' or ':' for an error, -1 at the
// end of the options.
int UTgetopt(int argc, char *const *argv, const char *options);

// Restores the initial parser state (optind 1, next call starts a word).
void UTgetoptReset();
