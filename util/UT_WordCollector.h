// UT_WordCollector: gathers what the wildcards of a pattern matched.
//
// The caller supplies the buffers: one for single characters (one per '?')
// and one table of heap strings (one per position a '*' was tried at). One
// capacity bounds both lists; items beyond it are silently ignored.
#pragma once

struct UT_WordCollector {
    int capacity;
    char *chars;      // caller's buffer of single characters
    int charCount;
    char **words;     // caller's table of heap strings (freed by the caller)
    int wordCount;

    // Stores c when there is room; returns the old charCount (the count
    // unchanged when full).
    int addChar(char c);

    // Stores, when there is room, a new heap string: for n >= 1 the first
    // n - 1 characters of s (n counts a terminator), for n < 0 a copy of s,
    // for n == 0 the pointer s itself. Returns the new wordCount (the count
    // unchanged when full).
    int addWord(const char *s, int n);
};
