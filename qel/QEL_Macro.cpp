#include "qel/QEL_Macro.h"

#include <atomic>
#include <cctype>
#include <cstring>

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
        std::vector<std::string> parms;
        while (*p && *p != ')')
        {
            while (macroSpace(*p))
                ++p;
            const char *s = p;
            while (*p && !macroSpace(*p) && *p != ',' && *p != ')')
                ++p;
            if (p > s)
                parms.emplace_back(s, std::size_t(p - s));
            while (macroSpace(*p))
                ++p;
            if (*p == ',')
                ++p;
        }
        if (*p == ')')
            ++p;
        myParmCount = int(parms.size());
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
                int index = -1;
                for (std::size_t i = 0; i < parms.size(); ++i)
                    if (parms[i] == word)
                    {
                        index = int(i);
                        break;
                    }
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

void QEL_Macro::instantiate(const std::vector<std::string> &args,
                            std::string &out) const
{
    if (myParmCount < 0)
    {
        out += myBody;
        return;
    }
    const std::size_t n = myBody.size();
    std::size_t i = 0;
    while (i < n)
    {
        char c = myBody[i];
        if (c == '#')
        {
            std::size_t j = i + 1;
            long index = 0;
            while (j < n && std::isdigit((unsigned char)myBody[j]) && index < 100000)
                index = index * 10 + (myBody[j++] - '0');
            if (j > i + 1 && j < n && myBody[j] == '#' && index < myParmCount &&
                std::size_t(index) < args.size())
            {
                out += args[std::size_t(index)];
                i = j + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
}
