// Name patterns: glob-style wildcards and the natural-order comparisons used
// to sort names.
//
// Wildcards: '*' matches any run of characters (also empty), '?' exactly one
// character, and '[' starts a set that ends at the next ']' and matches one
// character listed in it. Sets have no ranges and no negation ('-', '!', '^'
// are plain members); an empty set or one without its ']' never matches.
// There is no escape character: [*] matches a star. Matching takes time
// proportional to the product of the two lengths at worst.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct UT_WordCollector;

// 1 when the whole of s matches the whole of pattern; 0 when either is null.
// With caseSensitive 0 characters are compared after toupper.
int UTwildcardMatch(const char *s, const char *pattern, int caseSensitive);

// 1 when s holds a space, '?', '*' or '['; 0 for null. A text with a space
// is a list of patterns.
int UTisPattern(const char *s);

// Matches s against a list of patterns separated by any of the separator
// characters; a pattern starting with '^' excludes, any other includes, and
// later patterns override earlier ones. 0 for a null or empty list or a null
// s. When collector is not null it receives what the wildcards matched:
// each '?' its character, and each position a '*' tries the text the star
// covers up to it, also for tries and patterns that fail later (a failing
// star gives way to the star before it, which tries on). Such a capturing
// match follows at most 64 nested stars, and for the whole list at most
// 65536 star positions and 4194304 characters compared, scanned or copied;
// past that the answer is still exact and the words stop there. With work
// not null, the characters the match compared and scanned are added to it
// (up to the product of the two lengths for each wildcard pattern), for a
// caller that charges a synth's matching to a bound of steps. Once work
// reaches workCap the match stops, its answer no longer exact: the caller
// that set the cap treats the name as past its bound.
int UTmultiMatch(const char *s, const char *patterns, int caseSensitive,
                 const char *separators, UT_WordCollector *collector,
                 size_t *work = nullptr, size_t workCap = SIZE_MAX);

// A pattern list made ready for matching many names: match gives
// UTmultiMatch's answer (without a collector) in time that does not grow
// with the number of plain words. The list's consecutive plain words (no
// wildcard) of the same sign are held sorted, and a name is looked up in
// each such run instead of being compared with every word, so an expanded
// list of a quarter of a million names costs a few comparisons a run.
class UT_MultiMatcher {
public:
    // Takes a copy of the words of patterns; a null list matches nothing.
    void set(const char *patterns, int caseSensitive, const char *separators);
    // With work not null, adds the work the match took to it: a unit for
    // each run looked up and each wildcard word compared, and one more for
    // every 16 characters of such a word and of those its match compared
    // (up to the product of the word's and the name's lengths), so that a
    // caller in a cook can charge it to the frame's budget. The match stops
    // once the work it took reaches workCap (what the caller has left), its
    // answer then no longer exact.
    int match(const char *s, size_t *work = nullptr,
              size_t workCap = SIZE_MAX) const;

private:
    struct Step {
        bool exclude;
        // A run of plain words: [first, last) of myOrder; a wildcard word:
        // first is its offset in myText, last its end.
        bool plain;
        size_t first, last;
    };
    bool inRun(const char *s, const Step &run) const;

    std::string myText; // the words, each ended by a zero
    std::vector<size_t> myOrder; // word offsets, sorted within each run
    std::vector<Step> mySteps;
    int myCaseSensitive = 1;
    bool myNull = true;
};

// strcmp-like comparisons in which runs of digits compare by value (the
// first characters are always compared as characters, so 10 sorts before
// 9). The file form also sorts a '.' before any other character.
// A null text sorts before every text (the empty one too); two nulls are equal.
int UTnumericCompare(const char *a, const char *b);
int UTnumericFileCompare(const char *a, const char *b);

// qsort adapters for arrays of char*: compare the pointed-to texts.
int UTnumericComparePtrs(const void *a, const void *b);
int UTnumericFileComparePtrs(const void *a, const void *b);
