// Numbers as text the way printf's "%g" writes them in the "C" locale.
#pragma once

#include <cstddef>

// Writes into buf (size bytes, NUL included) exactly what
// snprintf(buf, size, "%g", value) writes in the "C" locale and returns
// what it returns. Whole numbers below a million, the usual values of
// loop counters, frames and sums in scripts, are written without going
// through printf.
int UTformatG(char *buf, size_t size, double value);
