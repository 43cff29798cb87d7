/*
 * Expands a pattern text into a table of separately allocated names, and keeps the text, the names
 * and their joined list together until the text changes. expand and append both end in setPattern,
 * which frees the old names and then expands a copy of the text into ever larger tables, until one
 * is not filled or a limit stops it. The bytes held are counted again after each change.
 */
#include "util/UT_PatternList.h"
#include "util/UT_Diagnostic.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

UT_PatternList::UT_PatternList(int capacity)
    : pattern(0, 1), list(0, 1), capacity(capacity > 0 ? capacity : 1),
      count(0), names(0)
{
    pattern.assign("");
    list.assign("");
    names = new char *[this->capacity];
    held.set(bytesHeld());
}

int64_t
UT_PatternList::bytesHeld() const
{
    size_t bytes = size_t(capacity) * sizeof(char *);
    for (int i = 0; i < count; ++i)
        bytes += std::strlen(names[i]) + 1;
    if (pattern.buffer())
        bytes += std::strlen(pattern.buffer()) + 1;
    if (list.buffer())
        bytes += std::strlen(list.buffer()) + 1;
    return int64_t(bytes);
}

UT_PatternList::~UT_PatternList()
{
    clearNames();
    delete[] names;
}

void
UT_PatternList::clearNames()
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    count = 0;
    held.set(bytesHeld());
}

// The constructor stores an empty pattern, so a first call with "" returns 0 and leaves *changed
// alone.
int
UT_PatternList::expand(const char *text, int *changed)
{
    if (pattern == text)
        return count;
    setPattern(text, 0);
    if (changed)
        *changed = 1;
    return count;
}

int
UT_PatternList::append(const char *text)
{
    return setPattern(text, 1);
}

int
UT_PatternList::setPattern(const char *text, int doAppend)
{
    clearNames();
    if (doAppend) {
        UT_String joined(pattern.buffer(), 1);
        joined += " ";
        joined += text;
        pattern.assign(joined.buffer());
    } else {
        pattern.assign(text);
    }

    // A full table may mean that names were cut off, so it is tried again at twice the size: four
    // names in a table of 4 take a second round at 8.
    for (;;) {
        // expandArrays splits its string in place: work on a copy.
        UT_String work(pattern.buffer(), 1);
        int n = work.expandArrays(names, capacity);
        // A full table doubles next time, and its names' bytes with it.
        size_t bytes = 0;
        for (int i = 0; n == capacity && i < n; ++i)
            bytes += std::strlen(names[i]) + 1;
        // The next round's table and names, and then their joined list,
        // beside what this round holds, which the round gives back.
        bool refused = false;
        double more = 0.0;
        if (n == capacity && capacity < MAX_NAMES && 2 * bytes <= MAX_BYTES) {
            // count is raised only so that bytesHeld sees this round's names. It goes back to 0
            // because the loop frees them itself, and the destructor would free them again.
            count = n;
            held.set(bytesHeld());
            count = 0;
            // With capacity 4, 20 bytes of names and 8-byte pointers this asks for 144 bytes: 40
            // for names, 40 for the list, 64 for the table.
            more = 2.0 * (2.0 * double(bytes) + double(capacity) * double(sizeof(char *)));
            refused = !UT_MemoryBudget::allows(more, double(held.get()));
        }
        if ((n != capacity && n != -1) || capacity >= MAX_NAMES || 2 * bytes > MAX_BYTES ||
            refused) {
            if (n < 0) {
                n = 0;
                UTprintError("Name pattern holds more than %d words; "
                             "it is not expanded\n", capacity);
            } else if (refused) {
                UTprintError("Name pattern expansion stopped at %d names: %s\n", n,
                             UT_MemoryBudget::refusal(more).c_str());
            } else if (n == capacity) {
                UTprintError("Name pattern expansion stopped at %d "
                             "names\n", n);
            }
            count = n;
            break;
        }
        for (int i = 0; i < n; ++i)
            std::free(names[i]);
        int grown = capacity > MAX_NAMES / 2 ? MAX_NAMES : capacity * 2;
        char **table = new char *[grown];
        delete[] names;
        names = table;
        capacity = grown;
    }

    std::string joined;
    for (int i = 0; i < count; ++i) {
        joined += names[i];
        joined += ' ';
    }
    list.assign(joined.c_str());
    held.set(bytesHeld());
    return count;
}
