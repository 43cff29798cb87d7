// UT_PatternList: a name pattern expanded into a list of names, kept until
// the pattern text changes.
//
// The pattern is a list of words; each word holding a bracket pattern
// (chan[1-4], t[xyz]) expands into several names. Operators call expand()
// every cook; it re-expands only when the text differs from the last one.
#pragma once

#include <cstddef>

#include "util/UT_Budget.h"
#include "util/UT_String.h"

class UT_PatternList {
public:
    // Most names one pattern may expand into; beyond this the expansion
    // stops (with a warning on standard error) and keeps the first names.
    // Patterns come from parameters, a synth's included: "n[0-2000000000]"
    // expanded whole would take tens of gigabytes and hang the cook.
    static constexpr int MAX_NAMES = 1 << 18;
    // Most bytes the names of one pattern may take: a long name in a wide
    // range (a synth's Scope, say) stops growing the expansion here, so it
    // neither takes the memory nor makes every match walk gigabytes.
    static constexpr size_t MAX_BYTES = size_t(1) << 22;
    // The names, their table and their joined list count against the
    // synth's memory budget, and each doubling of the table is asked of
    // the budget first: an expansion the budget cannot take stops (with a
    // warning on standard error) and keeps the names it has.

    explicit UT_PatternList(int capacity);
    ~UT_PatternList();

    // Re-expands when pattern differs from the stored pattern (two null
    // texts are equal, null and non-null differ) and then sets *changed to 1
    // (changed may be null; it is never reset to 0). Returns the name count.
    int expand(const char *pattern, int *changed);

    // Appends a space and pattern to the stored pattern and re-expands.
    // Returns the name count.
    int append(const char *pattern);

    // Frees the names; the count becomes 0.
    void clearNames();

    int getCount() const { return count; }
    int getCapacity() const { return capacity; }
    char **getNames() const { return names; }
    const char *getName(int i) const
    { return (i >= 0 && i < count) ? names[i] : 0; }
    // The text last expanded.
    const UT_String &getPattern() const { return pattern; }
    // The names joined, each followed by one space.
    const UT_String &getList() const { return list; }

private:
    UT_PatternList(const UT_PatternList &);
    UT_PatternList &operator=(const UT_PatternList &);

    int setPattern(const char *text, int append);
    // The bytes the table, the names and the texts take now.
    int64_t bytesHeld() const;

    UT_String pattern;
    UT_String list;
    int capacity;
    int count;
    char **names;
    UT_HeldBytes held;
};
