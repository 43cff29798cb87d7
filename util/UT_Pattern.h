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

class UT_FrameBudget;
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
// caller that charges a synth's matching to a bound of steps; once that
// count passes workLimit the match stops and answers 0, leaving the count
// above workLimit.
int UTmultiMatch(const char *s, const char *patterns, int caseSensitive,
                 const char *separators, UT_WordCollector *collector,
                 size_t *work = nullptr, size_t workLimit = SIZE_MAX);

// UTmultiMatch (without a collector) of a synth's patterns against a
// synth's name, for a caller that may run inside a cook: the characters
// the match compares are charged to budget (a unit for every 16, none for
// a short match), and one match compares no more than what is left of
// the frame's evaluations, nor than 16 times a frame's default ones when
// there is no budget. 1 or 0; -1 when the match was stopped: the budget
// was already spent or refused the charge (the cook then stops with its
// refusal), or the match passed its bound. A null budget (outside a cook)
// charges nothing. With separators null, patterns is one pattern, matched
// as UTwildcardMatch does (no list, no '^'). With work not null, the
// characters the match compared are added to it, for a caller that counts
// them against a budget of its own.
int UTbudgetedMultiMatch(const char *s, const char *patterns, int caseSensitive,
                         const char *separators, UT_FrameBudget *budget,
                         size_t *work = nullptr);
// The message of a budgeted match that answered -1: the budget's refusal
// when the budget stopped it, else that the pattern compares too much.
std::string UTbudgetedMatchRefusal(const UT_FrameBudget *budget);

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
    // caller in a cook can charge it to the frame's budget.
    // With workCap, the match stops once the work it took reaches it (what
    // the caller has left), its answer then no longer exact.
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
