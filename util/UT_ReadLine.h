// Bounded line reading from a stream, for the small text tables the
// utilities load (colour names, ramp files).
#pragma once

#include <iosfwd>

// Reads one line of at most size - 1 characters into buf, like fgets: a
// longer line continues on the next call. The line end ("\n" or "\r\n") is
// dropped. Returns false at end of stream with nothing read.
bool UTreadLine(std::istream &is, char *buf, int size);
