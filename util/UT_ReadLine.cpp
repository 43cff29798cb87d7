/*
 * Reads a stream character by character into a buffer of size bytes, at least 1.
 */
#include "util/UT_ReadLine.h"

#include <cstdio>
#include <istream>

bool UTreadLine(std::istream &is, char *buf, int size)
{
    int n = 0;
    bool any = false;
    while (n < size - 1) {
        int c = is.get();
        if (c == EOF)
            break;
        // Set before the newline test, so an empty line still returns true.
        any = true;
        if (c == '\n')
            break;
        buf[n++] = char(c);
    }
    if (n > 0 && buf[n - 1] == '\r')
        n--;
    buf[n] = '\0';
    return any;
}
