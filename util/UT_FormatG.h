// Numbers as text the way printf's "%g" writes them in the "C" locale,
// and back the way atof reads them.
#pragma once

#include <cstddef>

// Writes into buf (size bytes, NUL included) exactly what
// snprintf(buf, size, "%g", value) writes in the "C" locale and returns
// what it returns. Whole numbers below a million, the usual values of
// loop counters, frames and sums in scripts, are written without going
// through printf.
int UTformatG(char *buf, size_t size, double value);

// Exactly what std::atof(text) answers in the "C" locale. A whole number of
// at most 15 digits with an optional sign, the usual text of script
// variables, is read without going through strtod (such a number is exact
// in a double, so the result is the same).
double UTatof(const char *text);
