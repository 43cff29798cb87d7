// Folder listings from the disk (any names a folder may hold): the sequence
// collapser, the kind filter, the natural order and its binary search take
// every list without a crash; every listed name either stays or is stood
// for by exactly one collapsed entry of its prefix and suffix whose range
// holds its number, and an entry's range ends are numbers it stands for.
#include "si/SI_FileList.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// A collapsed entry read back: prefix$F<width>suffix (first-last[ by step]).
struct Entry
{
    std::string prefix, suffix;
    int width = 0, first = 0, last = 0, step = 1;
    bool sawFirst = false, sawLast = false;
};

bool readEntry(const std::string &entry, Entry &e)
{
    const size_t open = entry.rfind(" (");
    if (open == std::string::npos || entry.back() != ')')
        return false;
    const std::string range = entry.substr(open + 2, entry.size() - open - 3);
    if (sscanf(range.c_str(), "%d-%d by %d", &e.first, &e.last, &e.step) < 2)
        return false;
    const std::string pattern = entry.substr(0, open);
    size_t var = pattern.find('$');
    if (var == std::string::npos)
        return false;
    size_t end = var + 1;
    const bool braces = end < pattern.size() && pattern[end] == '{';
    if (braces)
        end++;
    if (end >= pattern.size() || pattern[end] != 'F')
        return false;
    end++;
    if (end < pattern.size() && pattern[end] >= '2' && pattern[end] <= '9')
        e.width = pattern[end++] - '0';
    if (braces)
    {
        if (end >= pattern.size() || pattern[end] != '}')
            return false;
        end++;
    }
    e.prefix = pattern.substr(0, var);
    e.suffix = pattern.substr(end);
    return e.step >= 1 && e.first <= e.last;
}

// The number of name when it is the entry's prefix, one to nine digits and
// its suffix; -1 otherwise.
long long numberIn(const Entry &e, const std::string &name, size_t &digits)
{
    if (name.size() <= e.prefix.size() + e.suffix.size() ||
        name.compare(0, e.prefix.size(), e.prefix) != 0 ||
        name.compare(name.size() - e.suffix.size(), e.suffix.size(),
                     e.suffix) != 0)
        return -1;
    digits = name.size() - e.prefix.size() - e.suffix.size();
    if (digits > 9)
        return -1;
    long long n = 0;
    for (size_t i = e.prefix.size(); i < e.prefix.size() + digits; i++)
    {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int mask = data[0];
    std::vector<std::string> names;
    std::string cur;
    for (size_t i = 1; i < size; i++)
    {
        if (data[i] == '\n' || data[i] == 0)
        {
            names.push_back(cur);
            cur.clear();
        }
        else
            cur += char(data[i]);
    }
    names.push_back(cur);
    // A folder holds each name once.
    std::set<std::string> listed(names.begin(), names.end());
    names.assign(listed.begin(), listed.end());
    bool dollar = false;
    for (const std::string &n : names)
    {
        (void)SIfilterByKind(n.c_str(), mask);
        (void)SIstripRange(n);
        dollar = dollar || n.find('$') != std::string::npos;
    }
    std::vector<std::string> collapsed = names;
    SIcollapseSequences(collapsed);
    if (collapsed.size() > names.size())
        abort();
    if (!dollar)
    {
        std::set<std::string> kept;
        std::vector<Entry> entries;
        for (const std::string &c : collapsed)
        {
            if (listed.count(c))
            {
                kept.insert(c);
                continue;
            }
            Entry e;
            if (!readEntry(c, e))
                abort();
            entries.push_back(e);
        }
        for (const std::string &n : names)
        {
            int standsFor = 0;
            for (Entry &e : entries)
            {
                size_t digits = 0;
                const long long k = numberIn(e, n, digits);
                if (k < 0)
                    continue;
                if (kept.count(n))
                    abort(); // a member left in the list as well
                if (k < e.first || k > e.last)
                    abort(); // outside the range of its entry
                if (e.width && digits != size_t(e.width))
                    abort(); // a width that not every member has
                e.sawFirst = e.sawFirst || k == e.first;
                e.sawLast = e.sawLast || k == e.last;
                standsFor++;
            }
            if (!kept.count(n) && standsFor != 1)
                abort(); // a listed name lost, or stood for twice
        }
        for (const Entry &e : entries)
            if (!e.sawFirst || !e.sawLast)
                abort(); // a range end that no member has
    }
    SIsortNatural(collapsed);
    for (size_t i = 0; i < collapsed.size(); i++)
    {
        const int at = SIfindSorted(collapsed, collapsed[i].c_str());
        if (at < 0 || collapsed[size_t(at)] != collapsed[i])
            abort();
    }
    return 0;
}
