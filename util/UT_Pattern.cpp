// Wildcard matching, pattern lists and natural-order comparison.

#include "util/UT_Pattern.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "util/UT_Budget.h"
#include "util/UT_WordCollector.h"

namespace {

// Most characters one budgeted match compares: a frame's default
// evaluations at 16 characters each.
const size_t theMaxBudgetedMatchWork =
    size_t(UT_FrameBudget::DEFAULT_EVALUATIONS) * 16;

// Most separator characters a pattern list may use.
const int theMaxSeparators = 252;

inline char
upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

inline bool
sameChar(char a, char b, int caseSensitive)
{
    return caseSensitive ? a == b : upper(a) == upper(b);
}

inline bool
isWildcard(char c)
{
    return c == '*' || c == '?' || c == '[';
}

inline bool
isDigitChar(char c)
{
    return c >= '0' && c <= '9';
}

// The next occurrence of c at or after s (either letter case when
// caseSensitive is 0), or null.
const char *
findChar(const char *s, char c, int caseSensitive)
{
    if (caseSensitive)
        return std::strchr(s, c);
    char u = upper(c);
    for (; *s; ++s)
        if (upper(*s) == u)
            return s;
    return 0;
}

// Splits a pattern list into its words at any of the separator
// characters (the first theMaxSeparators of them).
class WordSplitter {
public:
    explicit WordSplitter(const char *separators)
    {
        if (separators)
            for (int k = 0; separators[k] && k < theMaxSeparators; ++k)
                myIsSep[static_cast<unsigned char>(separators[k])] = true;
    }
    // The next word [start, p) from p on; false at the end of the list.
    bool next(const char *&p, const char *&start) const
    {
        while (*p && isSep(*p))
            ++p;
        if (!*p)
            return false;
        start = p;
        while (*p && !isSep(*p))
            ++p;
        return true;
    }

private:
    bool isSep(char c) const { return myIsSep[static_cast<unsigned char>(c)]; }
    bool myIsSep[256] = {};
};

// Matches the whole of s against the pattern [p, pe).
//
// A '*' tries the positions where the literal that follows it occurs (every
// position when a wildcard follows), from left to right. Only the most
// recent '*' is ever retried: once the pattern after a later '*' has been
// reached, every failure is final, because an earlier star covering more
// text would leave the later one fewer positions to try. This gives the
// same answer as trying every combination, in time proportional to the
// product of the two lengths at worst. With work not null, the characters
// compared and scanned are added to it: that product is what a caller
// matching a synth's long pattern against long names must charge.
int
matchRange(const char *s, const char *p, const char *pe, int caseSensitive,
           size_t *work = nullptr, size_t limit = SIZE_MAX)
{
    const char *starPattern = 0;    // pattern just after the active '*'
    const char *starTry = 0;        // the position it currently tries
    size_t done = 0;
    struct Count {
        size_t &done;
        size_t *work;
        ~Count()
        {
            if (work)
                *work += done;
        }
    } count{done, work};
    // The next occurrence of c from t on, its scan counted.
    auto find = [&](const char *t, char c) {
        const char *f = findChar(t, c, caseSensitive);
        if (work)
            done += f ? size_t(f - t) + 1 : std::strlen(t);
        return f;
    };

    // With work counted, a match that passes limit stops there.
    const size_t before = work ? *work : 0;
    for (;;) {
        bool failed = false;
        ++done;
        if (work && before + done > limit)
            return 0;
        while (p < pe && !isWildcard(*p)) {
            ++done;
            if (!*s || !sameChar(*s, *p, caseSensitive)) {
                failed = true;
                break;
            }
            ++s;
            ++p;
        }
        if (!failed) {
            if (p == pe) {
                if (!*s)
                    return 1;
                failed = true;
            } else if (*p == '?') {
                if (!*s) {
                    failed = true;
                } else {
                    ++s;
                    ++p;
                    continue;
                }
            } else if (*p == '[') {
                const char *close = static_cast<const char *>(
                    std::memchr(p + 1, ']', static_cast<size_t>(pe - p - 1)));
                bool found = false;
                done += close ? size_t(close - p) : size_t(pe - p);
                if (close && *s) {
                    for (const char *m = p + 1; m < close; ++m) {
                        if (sameChar(*s, *m, caseSensitive)) {
                            found = true;
                            break;
                        }
                    }
                }
                if (found) {
                    ++s;
                    p = close + 1;
                    continue;
                }
                failed = true;
            } else {
                // A '*' (and any that follow it).
                while (p < pe && *p == '*')
                    ++p;
                if (p == pe)
                    return 1;
                starPattern = p;
                if (!isWildcard(*p)) {
                    s = find(s, *p);
                    if (!s)
                        return 0;
                }
                starTry = s;
                continue;
            }
        }

        // Failure: retry the active star one position further on.
        if (!starPattern || !*starTry)
            return 0;
        s = starTry + 1;
        p = starPattern;
        if (!isWildcard(*p)) {
            s = find(s, *p);
            if (!s)
                return 0;
        }
        starTry = s;
    }
}

// Stars a capturing match follows by recursion, and the positions it tries
// for its stars in all, before it hands the answer to matchRange. Each try
// also costs the characters it compares and scans: a long text tried at
// every position would otherwise cost the tries times its length for every
// pattern of a list. One allowance serves the whole list.
const int theMaxCaptureDepth = 64;
const long theMaxCaptureTries = 1L << 16;
const long theMaxCaptureWork = 1L << 22;

// What a capturing match of one list may still spend.
struct CaptureAllowance {
    long tries = theMaxCaptureTries;
    long work = theMaxCaptureWork;
    // Charges n characters; false once the allowance is spent.
    bool charge(long n)
    {
        work -= n;
        return work >= 0;
    }
};

// Matches the whole of s against [p, pe) as matchRange does, recording what
// the wildcards cover: every '?' its character, every position a '*' tries
// the text the star covers up to it, and a final star the rest of s. A
// failing star gives way to the star before it, which then tries its next
// positions too, so the words of attempts that fail later stay recorded.
// 1 or 0; -1 when the stars nest deeper or try more positions than the
// bounds allow (the answer then comes from matchRange; the words recorded
// so far stay).
int
matchCapture(const char *s, const char *p, const char *pe, int caseSensitive,
             UT_WordCollector &collector, int depth, CaptureAllowance &allow)
{
    for (;;) {
        const char *literal = p;
        while (p < pe && !isWildcard(*p)) {
            if (!*s || !sameChar(*s, *p, caseSensitive))
                return allow.charge(p - literal + 1) ? 0 : -1;
            ++s;
            ++p;
        }
        if (!allow.charge(p - literal))
            return -1;
        if (p == pe)
            return *s ? 0 : 1;
        if (*p == '?') {
            if (!*s)
                return 0;
            if (!allow.charge(1))
                return -1;
            collector.addChar(*s);
            ++s;
            ++p;
            continue;
        }
        if (*p == '[') {
            const char *close = static_cast<const char *>(
                std::memchr(p + 1, ']', static_cast<size_t>(pe - p - 1)));
            if (!close || !*s)
                return 0;
            if (!allow.charge(close - p))
                return -1;
            bool found = false;
            for (const char *m = p + 1; m < close && !found; ++m)
                found = sameChar(*s, *m, caseSensitive);
            if (!found)
                return 0;
            ++s;
            p = close + 1;
            continue;
        }
        while (p < pe && *p == '*')
            ++p;
        if (p == pe) {
            collector.addWord(s, -1);
            return 1;
        }
        if (depth >= theMaxCaptureDepth)
            return -1;
        const char *start = s;
        for (;;) {
            if (--allow.tries < 0)
                return -1;
            if (!isWildcard(*p)) {
                const char *from = s;
                s = findChar(s, *p, caseSensitive);
                if (!allow.charge(1 + (s ? s - from : static_cast<long>(std::strlen(from)))))
                    return -1;
                if (!s)
                    return 0;
            }
            // The word's copy costs its length while the collector keeps it.
            if (collector.wordCount < collector.capacity && !allow.charge(s - start))
                return -1;
            collector.addWord(start, static_cast<int>(s - start) + 1);
            const int r = matchCapture(s, p, pe, caseSensitive, collector, depth + 1, allow);
            if (r)
                return r;
            if (!*s)
                return 0;
            ++s;
        }
    }
}

// One pattern of a list against s, recording into collector when there is
// one, out of the list's allowance.
int
matchWord(const char *s, const char *p, const char *pe, int caseSensitive,
          UT_WordCollector *collector, CaptureAllowance *allow,
          size_t *work = nullptr, size_t limit = SIZE_MAX)
{
    if (!collector || !allow)
        return matchRange(s, p, pe, caseSensitive, work, limit);
    const int r = matchCapture(s, p, pe, caseSensitive, *collector, 0, *allow);
    return r >= 0 ? r : matchRange(s, p, pe, caseSensitive, work, limit);
}

// Compares the digit runs at a and b by value: negative, 0 or positive.
// The magnitude is the difference of the values when both fit in an int.
int
compareDigitRuns(const char *a, const char *b, const char **aEnd,
                 const char **bEnd)
{
    const char *ea = a;
    const char *eb = b;
    while (isDigitChar(*ea))
        ++ea;
    while (isDigitChar(*eb))
        ++eb;
    *aEnd = ea;
    *bEnd = eb;
    while (a < ea - 1 && *a == '0')
        ++a;
    while (b < eb - 1 && *b == '0')
        ++b;
    long la = static_cast<long>(ea - a);
    long lb = static_cast<long>(eb - b);
    if (la <= 9 && lb <= 9) {
        long va = std::strtol(a, 0, 10);
        long vb = std::strtol(b, 0, 10);
        return static_cast<int>(va - vb);
    }
    if (la != lb)
        return la < lb ? -1 : 1;
    int c = std::strncmp(a, b, static_cast<size_t>(la));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int
naturalCompare(const char *a, const char *b, bool dotsFirst)
{
    // A missing text sorts before every text, the empty one included, and
    // two missing texts are equal: a sort needs each pair ordered one way.
    if (!a || !b)
        return !a ? (!b ? 0 : -1) : 1;

    // The first characters compare as characters.
    if (*a != *b) {
        if (dotsFirst) {
            if (*a == '.')
                return -1;
            if (*b == '.')
                return 1;
        }
        return *a - *b;
    }
    if (!*a)
        return 0;
    ++a;
    ++b;
    for (;;) {
        if (!*a)
            return *a - *b;
        if (isDigitChar(*a) && isDigitChar(*b)) {
            const char *ea, *eb;
            int d = compareDigitRuns(a, b, &ea, &eb);
            if (d)
                return d;
            a = ea;
            b = eb;
            continue;
        }
        if (*a != *b) {
            if (dotsFirst) {
                if (*a == '.')
                    return -1;
                if (*b == '.')
                    return 1;
            }
            return *a - *b;
        }
        ++a;
        ++b;
    }
}

} // namespace

int
UT_WordCollector::addChar(char c)
{
    if (charCount >= capacity || !chars)
        return charCount;
    chars[charCount] = c;
    return charCount++;
}

int
UT_WordCollector::addWord(const char *s, int n)
{
    if (wordCount >= capacity || !words)
        return wordCount;
    char *w;
    if (n == 0) {
        w = const_cast<char *>(s);
    } else {
        size_t len = n < 0 ? std::strlen(s)
                           : strnlen(s, static_cast<size_t>(n - 1));
        w = static_cast<char *>(std::malloc(len + 1));
        if (!w)
            return wordCount;
        std::memcpy(w, s, len);
        w[len] = '\0';
    }
    words[wordCount++] = w;
    return wordCount;
}

int
UTwildcardMatch(const char *s, const char *pattern, int caseSensitive)
{
    if (!s || !pattern)
        return 0;
    return matchRange(s, pattern, pattern + std::strlen(pattern),
                      caseSensitive);
}

int
UTisPattern(const char *s)
{
    if (!s)
        return 0;
    for (; *s; ++s)
        if (*s == ' ' || isWildcard(*s))
            return 1;
    return 0;
}

int
UTmultiMatch(const char *s, const char *patterns, int caseSensitive,
             const char *separators, UT_WordCollector *collector, size_t *work,
             size_t workLimit)
{
    if (!s || !patterns)
        return 0;
    const WordSplitter words(separators);
    CaptureAllowance allow;
    int result = 0;
    const char *p = patterns;
    const char *const begin = patterns;
    for (const char *start; words.next(p, start);) {
        if (*start == '^') {
            if (result && matchWord(s, start + 1, p, caseSensitive, collector, &allow,
                                    work, workLimit))
                result = 0;
        } else if (!result && matchWord(s, start, p, caseSensitive, collector, &allow,
                                        work, workLimit)) {
            result = 1;
        }
        if (work && *work > workLimit)
            return 0;
    }
    // The list itself is read through once.
    if (work)
        *work += size_t(p - begin);
    return result;
}

int
UTbudgetedMultiMatch(const char *s, const char *patterns, int caseSensitive,
                     const char *separators, UT_FrameBudget *budget, size_t *workOut)
{
    if (!s || !patterns)
        return 0;
    if (budget && budget->isExceeded())
        return -1;
    // What is left of the frame's evaluations, in characters.
    size_t limit = theMaxBudgetedMatchWork;
    int64_t left = -1;
    if (budget && budget->getEvaluationLimit() > 0) {
        left = std::max<int64_t>(budget->getEvaluationLimit() - budget->getEvaluations(), 0);
        limit = std::min(limit, size_t(left) * 16);
    }
    size_t work = 0;
    const int hit =
        separators ? UTmultiMatch(s, patterns, caseSensitive, separators, nullptr, &work, limit)
                   : matchRange(s, patterns, patterns + std::strlen(patterns), caseSensitive,
                                &work, limit);
    const bool cut = work > limit;
    if (workOut)
        *workOut += work;
    // A match cut at what was left spends all of it: the charge refuses.
    int64_t units = int64_t(work / 16);
    if (cut && left >= 0 && limit == size_t(left) * 16)
        units = std::max(units, left + 1);
    if (budget && !budget->charge(units))
        return -1;
    return cut ? -1 : hit;
}

std::string
UTbudgetedMatchRefusal(const UT_FrameBudget *budget)
{
    if (budget && budget->isExceeded())
        return budget->refusal();
    return "Stopped: a name pattern compares too many characters.";
}

namespace {

// strcmp of two texts, after toupper when caseSensitive is 0.
int
compareText(const char *a, const char *b, int caseSensitive)
{
    for (;; ++a, ++b) {
        const unsigned char x = static_cast<unsigned char>(caseSensitive ? *a : upper(*a));
        const unsigned char y = static_cast<unsigned char>(caseSensitive ? *b : upper(*b));
        if (x != y || !x)
            return x < y ? -1 : (x > y ? 1 : 0);
    }
}

} // namespace

void
UT_MultiMatcher::set(const char *patterns, int caseSensitive, const char *separators)
{
    myText.clear();
    myOrder.clear();
    mySteps.clear();
    myCaseSensitive = caseSensitive;
    myNull = !patterns;
    if (!patterns)
        return;
    const WordSplitter words(separators);
    myText.reserve(std::strlen(patterns) + 1);
    const char *p = patterns;
    for (const char *start; words.next(p, start);) {
        const bool exclude = *start == '^';
        if (exclude)
            ++start;
        bool plain = true;
        for (const char *c = start; c < p && plain; ++c)
            plain = !isWildcard(*c);
        const size_t at = myText.size();
        myText.append(start, size_t(p - start));
        myText.push_back('\0');
        if (plain) {
            // A plain word joins the run before it when that run is of
            // plain words of the same sign.
            if (mySteps.empty() || !mySteps.back().plain || mySteps.back().exclude != exclude)
                mySteps.push_back({exclude, true, myOrder.size(), myOrder.size()});
            myOrder.push_back(at);
            mySteps.back().last = myOrder.size();
        } else {
            mySteps.push_back({exclude, false, at, myText.size() - 1});
        }
    }
    const char *text = myText.c_str();
    const int cs = caseSensitive;
    for (const Step &step : mySteps)
        if (step.plain)
            std::sort(myOrder.begin() + std::ptrdiff_t(step.first),
                      myOrder.begin() + std::ptrdiff_t(step.last),
                      [text, cs](size_t a, size_t b) {
                          return compareText(text + a, text + b, cs) < 0;
                      });
}

bool
UT_MultiMatcher::inRun(const char *s, const Step &run) const
{
    const char *text = myText.c_str();
    const int cs = myCaseSensitive;
    const auto begin = myOrder.begin() + std::ptrdiff_t(run.first);
    const auto end = myOrder.begin() + std::ptrdiff_t(run.last);
    const auto at = std::lower_bound(begin, end, s, [text, cs](size_t word, const char *name) {
        return compareText(text + word, name, cs) < 0;
    });
    return at != end && compareText(text + *at, s, cs) == 0;
}

int
UT_MultiMatcher::match(const char *s, size_t *work, size_t workCap) const
{
    if (!s || myNull)
        return 0;
    // The steps of UTmultiMatch: an including step sets the answer, an
    // excluding one clears it, each only when it would change it.
    int result = 0;
    size_t done = 0;
    for (const Step &step : mySteps) {
        if (step.exclude != (result != 0))
            continue;
        if (done >= workCap)
            break;
        // A wildcard word compares no more characters than the work left
        // pays for.
        const size_t left = workCap - done;
        const size_t charCap = left > SIZE_MAX / 16 ? SIZE_MAX : left * 16;
        size_t compared = 0;
        const bool hit = step.plain ? inRun(s, step)
                                    : matchRange(s, myText.c_str() + step.first,
                                                 myText.c_str() + step.last,
                                                 myCaseSensitive, &compared,
                                                 charCap) != 0;
        done += step.plain ? 1 : 1 + (step.last - step.first + compared) / 16;
        if (hit)
            result = step.exclude ? 0 : 1;
    }
    if (work)
        *work += done;
    return result;
}

int
UTnumericCompare(const char *a, const char *b)
{
    return naturalCompare(a, b, false);
}

int
UTnumericFileCompare(const char *a, const char *b)
{
    return naturalCompare(a, b, true);
}

int
UTnumericComparePtrs(const void *a, const void *b)
{
    return UTnumericCompare(*static_cast<const char *const *>(a),
                            *static_cast<const char *const *>(b));
}

int
UTnumericFileComparePtrs(const void *a, const void *b)
{
    return UTnumericFileCompare(*static_cast<const char *const *>(a),
                                *static_cast<const char *const *>(b));
}
