// Pattern operations of UT_String: wildcard matching of the text, numeric
// range patterns and bracket expansion.

#include "util/UT_String.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/UT_Diagnostic.h"
#include "util/UT_Pattern.h"
#include "util/UT_WordCollector.h"

namespace {

// Most bracket groups of one word that are expanded; the text from the
// group after them on is kept as it stands.
const int theMaxBracketGroups = 64;

// Most bytes the names of one bracket expansion may hold together; the
// expansion stops there.
const size_t theMaxExpandBytes = 32u << 20;

typedef int (*VisitFunc)(int primary, int secondary, void *data);
typedef int (*SecondariesFunc)(int primary, void *data);

// One end of a range: a primary and an optional secondary, either of which
// may be an all-end ('*').
struct RangeEnd {
    bool allPrimary;
    long primary;
    bool hasSecondary;
    bool allSecondary;
    long secondary;
};

struct RangePattern {
    bool complement;
    RangeEnd first;
    RangeEnd last;
    long take;      // take `take` items ...
    long every;     // ... of every `every`
};

// Reads the token [start, end) as atoi does (leading blanks, a sign, digits)
// without reading past it; the value is clamped to the int range.
long
tokenValue(const char *start, const char *end)
{
    const char *q = start;
    while (q < end && std::isspace(static_cast<unsigned char>(*q)))
        ++q;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-')) {
        negative = *q == '-';
        ++q;
    }
    long v = 0;
    while (q < end && *q >= '0' && *q <= '9') {
        if (v < INT_MAX)
            v = v * 10 + (*q - '0');
        ++q;
    }
    if (v > INT_MAX)
        v = INT_MAX;
    return negative ? -v : v;
}

// Reads a token up to one of the stop characters (or the end). Returns false
// for an empty token.
bool
readToken(const char *&q, const char *stops, bool &all, long &value)
{
    const char *start = q;
    while (*q && !std::strchr(stops, *q))
        ++q;
    if (q == start)
        return false;
    all = std::memchr(start, '*', static_cast<size_t>(q - start)) != 0;
    value = all ? 0 : tokenValue(start, q);
    return true;
}

bool
readEnd(const char *&q, RangeEnd &end)
{
    end.hasSecondary = end.allSecondary = false;
    end.secondary = 0;
    if (!readToken(q, ".-:", end.allPrimary, end.primary))
        return false;
    if (*q == '.') {
        ++q;
        end.hasSecondary = true;
        if (!readToken(q, "-:", end.allSecondary, end.secondary))
            return false;
    }
    return true;
}

// Parses "[!]end[-end][:step]" where end is "primary[.secondary]" and step is
// "N" or "A,B". The text is not changed.
bool
parseRangePattern(const char *text, RangePattern &pat)
{
    if (!text)
        return false;
    const char *q = text;
    pat.complement = *q == '!';
    if (pat.complement)
        ++q;
    if (!readEnd(q, pat.first))
        return false;
    pat.last = pat.first;
    if (*q == '-') {
        ++q;
        if (!readEnd(q, pat.last))
            return false;
        if (pat.first.allPrimary != pat.last.allPrimary ||
            pat.first.hasSecondary != pat.last.hasSecondary ||
            pat.first.allSecondary != pat.last.allSecondary)
            return false;
    }
    pat.take = pat.every = 1;
    if (*q == ':') {
        ++q;
        bool all;
        long a, b;
        if (!readToken(q, ",", all, a) || all)
            return false;
        if (*q == ',') {
            ++q;
            if (!readToken(q, "", all, b) || all)
                return false;
            pat.take = a;
            pat.every = b;
        } else {
            pat.every = a;
        }
        if (pat.take < 1 || pat.every < 1)
            return false;
    }
    return *q == '\0';
}

// The step counter: an item is taken when the counter is below `take`
// before it advances; it wraps to 0 at `every`.
struct StepCounter {
    long k;
    long take;
    long every;

    bool next()
    {
        bool taken = k < take;
        if (++k >= every)
            k = 0;
        return taken;
    }
};

// Visits the taken items from..to (inclusive) in direction dir. Runs of
// items that are not taken are skipped at once, so the work follows the
// number of items visited. Returns false when visit stopped the walk.
template <typename F>
bool
walkTaken(long from, long to, int dir, StepCounter &step, F visit)
{
    long p = from;
    for (;;) {
        if (step.k < step.take) {
            step.next();
            if (!visit(p))
                return false;
        } else {
            long skip = step.every - step.k;
            long left = (to - p) * dir;
            if (skip > left) {
                // The rest of the run is not taken; it still advances the
                // counter, which may go on into the next run.
                step.k += left + 1;
                if (step.k >= step.every)
                    step.k = 0;
                return true;
            }
            p += dir * skip;
            step.k = 0;
            continue;
        }
        if (p == to)
            return true;
        p += dir;
    }
}

// How a walk treats explicit primaries past count - 1.
enum class PastEnd {
    Cut,    // brought back to count - 1
    Drop,   // walked as if there were no end, then not reported
};

int
walkRangePattern(const char *text, int count, void *data, VisitFunc visit,
                 SecondariesFunc secondaries, PastEnd pastEnd = PastEnd::Cut)
{
    RangePattern pat;
    if (count == 0 || !visit || !parseRangePattern(text, pat))
        return 0;
    bool twoLevel = pat.first.hasSecondary;
    if (twoLevel && !secondaries)
        return 0;
    const bool drop = pastEnd == PastEnd::Drop && count >= 1;

    long start, end;
    if (pat.first.allPrimary) {
        start = 0;
        end = count >= 1 ? count - 1 : 0;
    } else {
        start = pat.first.primary;
        end = pat.last.primary;
        if (start < 0 || end < 0)
            return 0;
        if (count >= 1 && !drop) {
            if (start > count - 1)
                start = count - 1;
            if (end > count - 1)
                end = count - 1;
        }
    }
    int pdir = start > end ? -1 : 1;
    int sdir;
    if (!pat.first.allPrimary && start != end)
        sdir = pdir;
    else if (pat.first.allSecondary)
        sdir = 1;
    else
        sdir = pat.first.secondary > pat.last.secondary ? -1 : 1;

    long lowP = start < end ? start : end;
    long highP = start < end ? end : start;
    StepCounter step = {0, pat.take, pat.every};

    if (drop) {
        // Only the numbers below count are walked. A range wholly past the
        // end walks none of its own; a downward range that starts past the
        // end first lets the step counter pass over the numbers it skips,
        // start .. count, so that the step still counts from the range's
        // own first number.
        if (lowP > count - 1 && !pat.complement)
            return 1;
        if (pdir < 0 && start > count - 1) {
            step.k = (start - count + 1) % step.every;
            start = count - 1;
        }
        if (pdir > 0 && end > count - 1)
            end = count - 1;
    }

    if (!twoLevel) {
        if (!pat.complement) {
            return walkTaken(start, end, pdir, step, [&](long p) {
                return visit(static_cast<int>(p), -1, data) != 0;
            }) ? 1 : 0;
        }
        for (long i = 0; i < count; ++i) {
            long p = pdir > 0 ? i : count - 1 - i;
            bool inRange = p >= lowP && p <= highP;
            bool taken = inRange && step.next();
            if (!taken && !visit(static_cast<int>(p), -1, data))
                return 0;
        }
        return 1;
    }

    // Two-level: primaries and their secondaries.
    long walked = pat.complement ? (count > 0 ? count : 0)
                                 : (highP - lowP + 1);
    for (long i = 0; i < walked; ++i) {
        long p;
        if (pat.complement)
            p = pdir > 0 ? i : count - 1 - i;
        else
            p = start + pdir * i;
        long m = static_cast<long>(secondaries(static_cast<int>(p), data)) - 1;
        if (m < 0)
            continue;
        long nearEnd = sdir > 0 ? 0 : m;
        long farEnd = sdir > 0 ? m : 0;
        long from, to;
        if (pat.first.allSecondary) {
            from = nearEnd;
            to = farEnd;
        } else if (pat.first.allPrimary || start == end) {
            from = pat.first.secondary;
            to = pat.last.secondary;
        } else if (p == start) {
            from = pat.first.secondary;
            to = farEnd;
        } else if (p == end) {
            from = nearEnd;
            to = pat.last.secondary;
        } else {
            from = nearEnd;
            to = farEnd;
        }

        if (!pat.complement) {
            if (sdir > 0) {
                if (from > m)
                    continue;
                if (to > m)
                    to = m;
                if (from > to)
                    continue;
            } else {
                if (to > m)
                    continue;
                if (from > m)
                    from = m;
                if (from < to)
                    continue;
            }
            if (!walkTaken(from, to, sdir, step, [&](long s) {
                    return visit(static_cast<int>(p), static_cast<int>(s),
                                 data) != 0;
                }))
                return 0;
            continue;
        }

        bool inRange = p >= lowP && p <= highP;
        long lowS = from < to ? from : to;
        long highS = from < to ? to : from;
        for (long j = 0; j <= m; ++j) {
            long s = sdir > 0 ? j : m - j;
            bool inside = inRange && s >= lowS && s <= highS;
            bool taken = inside && step.next();
            if (!taken && !visit(static_cast<int>(p), static_cast<int>(s), data))
                return 0;
        }
    }
    return 1;
}

// State of one bracket expansion.
struct Expansion {
    char **out;
    int max;
    int stored;
    size_t bytes;
    bool tooBig;

    bool full() const { return stored >= max || tooBig; }

    void store(const std::string &name)
    {
        if (full())
            return;
        if (bytes + name.size() + 1 > theMaxExpandBytes) {
            tooBig = true;
            return;
        }
        char *copy = static_cast<char *>(std::malloc(name.size() + 1));
        if (!copy)
            return;
        std::memcpy(copy, name.c_str(), name.size() + 1);
        out[stored++] = copy;
        bytes += name.size() + 1;
    }
};

// Finds the first '[' with a ']' after it at or after `from`.
bool
findGroup(const std::string &word, size_t from, size_t &open, size_t &close)
{
    open = word.find('[', from);
    if (open == std::string::npos)
        return false;
    close = word.find(']', open + 1);
    return close != std::string::npos;
}

int
stopAtFirst(int, int, void *data)
{
    *static_cast<bool *>(data) = true;
    return 0;
}

// Whether the bracket content gives at least one name: a content starting
// with a letter always does; a numeric one when its walk visits something.
bool
groupHasNames(const std::string &content)
{
    if (!content.empty() && std::isalpha(static_cast<unsigned char>(content[0])))
        return true;
    bool visited = false;
    walkRangePattern(content.c_str(), -1, &visited, stopAtFirst, 0);
    return visited;
}

void expandFrom(const std::string &word, size_t from, std::string &name,
                Expansion &x, int depth);

struct NumberVisit {
    const std::string *word;
    size_t next;        // where the text after the group starts
    std::string *name;
    Expansion *x;
    int depth;
};

int
visitNumber(int n, int, void *data)
{
    NumberVisit *v = static_cast<NumberVisit *>(data);
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%d", n);
    size_t keep = v->name->size();
    *v->name += digits;
    expandFrom(*v->word, v->next, *v->name, *v->x, v->depth + 1);
    v->name->resize(keep);
    return v->x->full() ? 0 : 1;
}

// Expands word[from..] after the name built so far. The value a group gives
// is a letter or a number, never a bracket, so after a group the expansion
// goes on with the first group of the text that follows it: the same names
// as substituting the value and expanding the whole name again.
void
expandFrom(const std::string &word, size_t from, std::string &name,
           Expansion &x, int depth)
{
    if (x.full())
        return;
    size_t open, close;
    size_t keep = name.size();
    if (!findGroup(word, from, open, close) || depth >= theMaxBracketGroups) {
        name.append(word, from, std::string::npos);
        x.store(name);
        name.resize(keep);
        return;
    }
    name.append(word, from, open - from);
    std::string content = word.substr(open + 1, close - open - 1);
    if (!content.empty() && std::isalpha(static_cast<unsigned char>(content[0]))) {
        for (size_t k = 0; k < content.size() && !x.full(); ++k) {
            if (!std::isalpha(static_cast<unsigned char>(content[k])))
                continue;
            name += content[k];
            expandFrom(word, close + 1, name, x, depth + 1);
            name.resize(name.size() - 1);
        }
    } else {
        NumberVisit v = {&word, close + 1, &name, &x, depth};
        walkRangePattern(content.c_str(), -1, &v, visitNumber, 0);
    }
    name.resize(keep);
}

void
expandWord(const std::string &word, Expansion &x)
{
    // A group that gives no names makes the whole word give none; find that
    // out before walking the others.
    size_t open, close;
    size_t from = 0;
    for (int g = 0; g < theMaxBracketGroups && findGroup(word, from, open, close);
         ++g) {
        if (!groupHasNames(word.substr(open + 1, close - open - 1)))
            return;
        from = close + 1;
    }
    std::string name;
    expandFrom(word, 0, name, x, 0);
}

} // namespace

int
UT_String::match(const char *pattern, int caseSensitive) const
{
    return UTwildcardMatch(text, pattern, caseSensitive);
}

int
UT_String::contains(const char *pattern, int caseSensitive) const
{
    if (!text || !pattern)
        return 0;
    std::string wrapped("*");
    wrapped += pattern;
    wrapped += '*';
    return UTwildcardMatch(text, wrapped.c_str(), caseSensitive);
}

int
UT_String::multiMatch(const char *patterns, int caseSensitive,
                      const char *separators) const
{
    return UTmultiMatch(text, patterns, caseSensitive, separators, 0);
}

int
UT_String::multiMatch(const char *patterns, int caseSensitive,
                      char separator) const
{
    char separators[2] = {separator, '\0'};
    return UTmultiMatch(text, patterns, caseSensitive, separators, 0);
}

int
UT_String::multiMatchCapture(const char *patterns, int capacity, char *chars,
                             int *charCount, char **words, int *wordCount,
                             int caseSensitive, const char *separators) const
{
    UT_WordCollector collector = {capacity, chars, 0, words, 0};
    int result = UTmultiMatch(text, patterns, caseSensitive, separators,
                              &collector);
    if (charCount)
        *charCount = collector.charCount;
    if (wordCount)
        *wordCount = collector.wordCount;
    return result;
}

int
UT_String::traversePattern(int count, void *data,
                           int (*visit)(int primary, int secondary, void *data),
                           int (*secondaries)(int primary, void *data)) const
{
    return walkRangePattern(text, count, data, visit, secondaries);
}

int
UT_String::traversePatternBelow(int count, void *data,
                                int (*visit)(int primary, int secondary,
                                             void *data)) const
{
    return walkRangePattern(text, count, data, visit, nullptr, PastEnd::Drop);
}

int
UT_String::expandArrays(char **out, int max)
{
    if (max < 0)
        max = 0;
    size_t len = text ? std::strlen(text) : 0;
    // A text of len characters holds at most (len + 1) / 2 words.
    size_t room = (len + 1) / 2;
    if (room > static_cast<size_t>(max))
        room = static_cast<size_t>(max);
    char **words = static_cast<char **>(std::malloc((room + 1) * sizeof(char *)));
    if (!words)
        return 0;
    int n = parseArgs(words, static_cast<int>(room) + 1);
    if (n < 0) {
        std::free(words);
        return -1;
    }
    Expansion x = {out, max, 0, 0, false};
    for (int i = 0; i < n && !x.full(); ++i)
        expandWord(words[i], x);
    std::free(words);
    if (x.tooBig)
        UTprintError("Name pattern expansion stopped at %d names "
                     "(%u bytes)\n", x.stored,
                     static_cast<unsigned>(theMaxExpandBytes));
    return x.stored;
}
