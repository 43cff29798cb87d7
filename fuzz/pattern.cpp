// Fuzzes wildcard matching, pattern lists, numeric range patterns and
// bracket expansion. Input: one flag byte, then a pattern and a text
// separated by a NUL byte. Small inputs are also checked against a plain
// recursive matcher, and every list made ready for matching against the
// list walked word by word.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/UT_Pattern.h"
#include "util/UT_PatternList.h"
#include "util/UT_String.h"

namespace {

int
refEq(char a, char b, int cs)
{
    if (cs)
        return a == b;
    return std::toupper(static_cast<unsigned char>(a)) ==
           std::toupper(static_cast<unsigned char>(b));
}

// Tries every split of every star: exponential, so only for short inputs.
int
refMatch(const char *s, const char *p, int cs)
{
    for (;;) {
        if (!*p)
            return !*s;
        if (*p == '*') {
            for (const char *t = s;; ++t) {
                if (refMatch(t, p + 1, cs))
                    return 1;
                if (!*t)
                    return 0;
            }
        }
        if (!*s)
            return 0;
        if (*p == '?') {
            ++s;
            ++p;
            continue;
        }
        if (*p == '[') {
            const char *close = std::strchr(p + 1, ']');
            if (!close)
                return 0;
            bool found = false;
            for (const char *m = p + 1; m < close; ++m)
                found = found || refEq(*s, *m, cs);
            if (!found)
                return 0;
            ++s;
            p = close + 1;
            continue;
        }
        if (!refEq(*s, *p, cs))
            return 0;
        ++s;
        ++p;
    }
}

int
visitCount(int, int, void *data)
{
    return ++*static_cast<int *>(data) < 5000;
}

// Walk below a count: every number visited lies in 0 .. count - 1.
struct Below {
    int count;
    int visits;
};

int
visitBelow(int n, int, void *data)
{
    Below *b = static_cast<Below *>(data);
    if (n < 0 || n >= b->count)
        std::abort();
    return ++b->visits < 5000;
}

int
secondaryCount(int primary, void *)
{
    return primary % 7;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    int flags = data[0];
    std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
    size_t cut = rest.find('\0');
    std::string pattern = rest.substr(0, cut);
    std::string text = cut == std::string::npos ? std::string()
                                                : rest.substr(cut + 1);
    text = text.c_str();    // up to a further NUL
    int cs = flags & 1;

    int r = UTwildcardMatch(text.c_str(), pattern.c_str(), cs);
    int stars = 0;
    for (char c : pattern)
        stars += c == '*';
    if (stars <= 4 && text.size() <= 16 && pattern.size() <= 24 &&
        r != refMatch(text.c_str(), pattern.c_str(), cs))
        std::abort();

    UT_String s(text.c_str());
    s.contains(pattern.c_str(), cs);
    // The prepared list answers as the list walked word by word.
    const int walked = UTmultiMatch(text.c_str(), pattern.c_str(), cs, ", ", nullptr);
    s.multiMatch(pattern.c_str(), cs, ", ");
    UT_MultiMatcher prepared;
    prepared.set(pattern.c_str(), cs, ", ");
    // Its work counts a unit a step and one per 16 characters a wildcard
    // word holds and compares: no more than the product of the two lengths.
    size_t work = 0;
    if (prepared.match(text.c_str(), &work) != walked ||
        work > (pattern.size() + 1) * (text.size() + 2))
        std::abort();
    char chars[16];
    char *words[16];
    int nc = 0, nw = 0;
    s.multiMatchCapture(pattern.c_str(), 16, chars, &nc, words, &nw, cs, " ");
    if (nc < 0 || nc > 16 || nw < 0 || nw > 16)
        std::abort();
    for (int i = 0; i < nw; ++i)
        std::free(words[i]);
    UTnumericCompare(pattern.c_str(), text.c_str());
    UTnumericFileCompare(pattern.c_str(), text.c_str());

    UT_String range(pattern.c_str());
    int visits = 0;
    int count = (flags >> 1) % 4 == 0 ? -1 : (flags >> 1) * 3;
    // Without a count a two-level walk asks every primary of the pattern's
    // range (up to INT_MAX of them) for its secondaries, which is seconds
    // of work for a pattern that asks for it; callers with outside data
    // pass their count, so only counted walks get secondaries here.
    range.traversePattern(count, &visits, visitCount,
                          count < 0 ? nullptr : secondaryCount);
    Below below = {(flags >> 1) * 3 + 1, 0};
    range.traversePatternBelow(below.count, &below, visitBelow);

    UT_String words2(pattern.c_str(), 1);
    char *out[64];
    int n = words2.expandArrays(out, 64);
    if (n > 64)
        std::abort();
    for (int i = 0; i < n; ++i)
        std::free(out[i]);

    // The list grows its table up to a quarter of a million names; keep the
    // fuzzed cases small so that each run stays quick.
    if ((flags & 0x80) && n >= 0 && n < 64) {
        UT_PatternList list(4);
        list.expand(pattern.c_str(), nullptr);
        std::string joined = pattern + " " + text;
        UT_String both(joined.c_str(), 1);
        int m = both.expandArrays(out, 64);
        for (int i = 0; i < m; ++i)
            std::free(out[i]);
        if (m >= 0 && m < 64)
            list.append(text.c_str());
    }
    return 0;
}
