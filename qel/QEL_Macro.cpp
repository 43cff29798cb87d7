#include "qel/QEL_Macro.h"
#include "util/UT_KeyedHash.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <unordered_map>

namespace {

std::atomic<int> &qelIllegalCount()
{
    static std::atomic<int> count(0);
    return count;
}

bool macroSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool macroIdentStart(char c)
{
    return std::isalpha((unsigned char)c) || c == '_';
}

bool macroIdentChar(char c)
{
    return std::isalnum((unsigned char)c) || c == '_';
}

bool macroIsIdentifier(const std::string &s)
{
    if (s.empty() || !macroIdentStart(s[0]))
        return false;
    for (char c : s)
        if (!macroIdentChar(c))
            return false;
    return true;
}

} // namespace

void QELresetIllegalMacroCount() { qelIllegalCount() = 0; }

QEL_Macro::QEL_Macro(const char *name, Kind kind)
    : myName(name ? name : ""), myKind(kind)
{
}

QEL_Macro::QEL_Macro(const char *definition, int allowEquals)
{
    const char *p = definition ? definition : "";
    while (macroSpace(*p))
        ++p;
    const char *start = p;
    while (*p && !macroSpace(*p) && *p != '(' && !(allowEquals && *p == '='))
        ++p;
    myName.assign(start, std::size_t(p - start));
    if (!macroIsIdentifier(myName))
    {
        myName = "#illegal" + std::to_string(qelIllegalCount()++) + "#";
        return;
    }
    if (allowEquals && *p == '=')
        ++p;

    std::string body;
    if (*p == '(')
    {
        // The parameter list, up to ")" or the end of the text.
        ++p;
        std::unordered_map<std::string, int, UT_KeyedStringHasher> parms;
        int count = 0;
        while (*p && *p != ')')
        {
            while (macroSpace(*p))
                ++p;
            const char *s = p;
            while (*p && !macroSpace(*p) && *p != ',' && *p != ')')
                ++p;
            // A repeated name keeps its first index; every name counts.
            if (p > s)
                parms.emplace(std::string(s, std::size_t(p - s)), count++);
            while (macroSpace(*p))
                ++p;
            if (*p == ',')
                ++p;
        }
        if (*p == ')')
            ++p;
        myParmCount = count;
        // The body up to the first newline, each parameter's use replaced
        // by its marker; "##" right after a parameter joins it to what
        // follows.
        const char *end = std::strchr(p, '\n');
        if (!end)
            end = p + std::strlen(p);
        while (p < end)
        {
            if (macroIdentStart(*p))
            {
                const char *s = p;
                while (p < end && macroIdentChar(*p))
                    ++p;
                std::string word(s, std::size_t(p - s));
                auto found = parms.find(word);
                const int index = found == parms.end() ? -1 : found->second;
                if (index < 0)
                {
                    body += word;
                    continue;
                }
                body += '#';
                body += std::to_string(index);
                body += '#';
                if (p + 1 < end && p[0] == '#' && p[1] == '#')
                    p += 2;
                continue;
            }
            body += *p++;
        }
    }
    else
    {
        const char *rest = p;
        while (macroSpace(*rest))
            ++rest;
        // Nothing but white space after the name: defined without value.
        // A trailing blank or the carriage return of a CRLF line counts as
        // nothing, so that "#define X" reads the same in every file.
        if (!*rest)
            body = " 1";
        else
        {
            // Leading white space shrinks to one space; trailing line
            // breaks go.
            if (macroSpace(*p))
            {
                while (macroSpace(*p))
                    ++p;
                body = " ";
            }
            body += p;
            while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
                body.pop_back();
        }
    }
    std::size_t keep = body.size();
    while (keep > 0 && macroSpace(body[keep - 1]))
        --keep;
    if (keep < body.size())
    {
        body.resize(keep);
        body += ' ';
    }
    myBody = body;
}

namespace {

// At body[i] == '#': the argument index of a marker "#<digits>#" that
// starts there and its end, or -1.
long macroMarkerAt(const std::string &body, std::size_t i, int parmCount,
                   std::size_t argCount, std::size_t &end)
{
    const std::size_t n = body.size();
    std::size_t j = i + 1;
    long index = 0;
    while (j < n && std::isdigit((unsigned char)body[j]) && index < 1000000)
        index = index * 10 + (body[j++] - '0');
    if (j == i + 1 || j >= n || body[j] != '#' || index >= parmCount ||
        std::size_t(index) >= argCount)
        return -1;
    end = j + 1;
    return index;
}

} // namespace

bool QEL_Macro::instantiate(const std::vector<std::string> &args,
                            std::string &out, std::size_t maxBytes) const
{
    if (myParmCount < 0)
    {
        if (myBody.size() > maxBytes)
            return false;
        out += myBody;
        return true;
    }
    // The size first: many markers of long arguments must not build a huge
    // text only to refuse it.
    const std::size_t n = myBody.size();
    std::size_t size = 0, end = 0;
    for (std::size_t i = 0; i < n;)
    {
        long index = myBody[i] == '#'
                         ? macroMarkerAt(myBody, i, myParmCount, args.size(), end)
                         : -1;
        if (index >= 0)
        {
            size += args[std::size_t(index)].size();
            i = end;
        }
        else
        {
            ++size;
            ++i;
        }
        if (size > maxBytes)
            return false;
    }
    for (std::size_t i = 0; i < n;)
    {
        long index = myBody[i] == '#'
                         ? macroMarkerAt(myBody, i, myParmCount, args.size(), end)
                         : -1;
        if (index >= 0)
        {
            out += args[std::size_t(index)];
            i = end;
        }
        else
            out += myBody[i++];
    }
    return true;
}
