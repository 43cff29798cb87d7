// Walks over the element lists of a detail. Once pool slots have been
// reused the elements of a list lie scattered in memory, and a walk that
// touches millions of them waits on memory at every element unless it
// asks for the elements a few steps early.
#pragma once

// How many entries ahead a walk asks for an element's memory.
const unsigned theGBwalkAhead = 12;

// Asks for the first two cache lines of the element of entry i of a list
// of count entries (its table pointer, membership words and number, and
// what follows them), when there is such an entry; nothing is read from
// the element itself. Always inlined: g++ takes a function that only
// asks for memory for one without effects and drops every call to it.
__attribute__((always_inline)) inline void GBaskAhead(void *const *entries, unsigned count,
                                                      unsigned i)
{
    if (i < count) {
        const char *e = static_cast<const char *>(entries[i]);
        __builtin_prefetch(e);
        __builtin_prefetch(e + 64);
    }
}
