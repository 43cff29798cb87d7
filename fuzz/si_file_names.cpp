// Folder listings from the disk (any names a folder may hold): the sequence
// collapser, the kind filter, the natural order and its binary search take
// every list without a crash, and every collapsed entry names only files
// that were listed.
#include "si/SI_FileList.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// The names a collapsed entry stands for, when its text can be read back
// unambiguously (no "$" among the listed names).
bool expandEntry(const std::string &entry, std::vector<std::string> &out)
{
    const size_t open = entry.rfind(" (");
    if (open == std::string::npos || entry.back() != ')')
        return false;
    int first = 0, last = 0, step = 1;
    const std::string range = entry.substr(open + 2, entry.size() - open - 3);
    if (sscanf(range.c_str(), "%d-%d by %d", &first, &last, &step) < 2)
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
    int width = 0;
    if (end < pattern.size() && pattern[end] >= '2' && pattern[end] <= '9')
        width = pattern[end++] - '0';
    if (braces)
    {
        if (end >= pattern.size() || pattern[end] != '}')
            return false;
        end++;
    }
    const std::string prefix = pattern.substr(0, var);
    const std::string suffix = pattern.substr(end);
    if (step < 1 || last < first)
        return false;
    for (long long n = first; n <= last; n += step)
    {
        char num[32];
        snprintf(num, sizeof(num), "%0*lld", width, n);
        out.push_back(prefix + num + suffix);
    }
    return true;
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
    size_t covered = 0;
    for (const std::string &e : collapsed)
    {
        if (listed.count(e))
        {
            covered++;
            continue;
        }
        std::vector<std::string> members;
        if (dollar)
            continue;
        if (!expandEntry(e, members) || members.size() < 2)
            abort();
        for (const std::string &m : members)
            if (!listed.count(m))
                abort(); // a pattern that names a file not listed
        covered += members.size();
    }
    if (!dollar && covered != names.size())
        abort(); // a listed name lost
    SIsortNatural(collapsed);
    for (size_t i = 0; i < collapsed.size(); i++)
    {
        const int at = SIfindSorted(collapsed, collapsed[i].c_str());
        if (at < 0 || collapsed[size_t(at)] != collapsed[i])
            abort();
    }
    return 0;
}
