/*
 * Keeps a bounded list of past lines, each with an event number, and rewrites a new line that
 * refers to them. substitute treats a leading "^" as an edit of the newest entry, and otherwise
 * replaces each "!" reference with the entry that findEvent or findPrefix finds for it. It returns
 * 1 when the line was rewritten and 0 when it stands as typed.
 */
#include "cmd/CMD_Source.h"

#include <cstdlib>
#include <ostream>

// Event numbers go on counting when the oldest entry is dropped, so an entry keeps its number for
// as long as it is held.
void
CMD_History::add(const std::string &line)
{
    if (myEntries.size() >= (size_t)MAX_ENTRIES)
        myEntries.erase(myEntries.begin());
    myEntries.push_back({line, ++myLastEvent});
}

// back is 0 for the newest entry; a value out of range gives null. The text belongs to the entry
// and does not outlive it.
const char *
CMD_History::getLine(int back) const
{
    if (back < 0 || back >= (int)myEntries.size())
        return nullptr;
    return myEntries[myEntries.size() - 1 - back].line.c_str();
}

// With entries 5, 6 and 7 held, -2 gives back = 1 and so entry 6, while 4 matches nothing and
// gives null.
const CMD_History::Entry *
CMD_History::findEvent(int number) const
{
    if (myEntries.empty())
        return nullptr;
    if (number <= 0) {
        // Counting back from the newest: 0 and -1 are the newest.
        long back = number == 0 ? 0 : -(long)number - 1;
        if (back >= (long)myEntries.size())
            return nullptr;
        return &myEntries[myEntries.size() - 1 - back];
    }
    for (const Entry &e : myEntries)
        if (e.event == number)
            return &e;
    return nullptr;
}

// Searches from the newest entry back, so the latest match wins. An empty prefix matches the
// newest entry.
const CMD_History::Entry *
CMD_History::findPrefix(const std::string &prefix) const
{
    for (size_t i = myEntries.size(); i-- > 0;)
        if (myEntries[i].line.compare(0, prefix.size(), prefix) == 0)
            return &myEntries[i];
    return nullptr;
}

int
CMD_History::substitute(CMD_Manager &, std::string &line, int size,
                        std::ostream &err) const
{
    if (myEntries.empty())
        return 0;
    // A size of 0 or less leaves no room: a rewritten line is then cut to nothing.
    const size_t limit = size > 0 ? (size_t)size : 0;

    // After "echo foo bar", the line "^foo^baz^ x" becomes "echo baz bar x". Without a second "^"
    // the new text is empty, so the old text is simply deleted.
    if (!line.empty() && line[0] == '^') {
        size_t a = line.find('^', 1);
        std::string oldText = line.substr(1, a == std::string::npos
                                                 ? std::string::npos
                                                 : a - 1);
        std::string newText, rest;
        if (a != std::string::npos) {
            size_t b = line.find('^', a + 1);
            newText = line.substr(a + 1, b == std::string::npos
                                             ? std::string::npos
                                             : b - a - 1);
            if (b != std::string::npos)
                rest = line.substr(b + 1);
        }
        // An empty old text empties the line; nothing was substituted, so
        // nothing is echoed.
        if (oldText.empty()) {
            line.clear();
            return 1;
        }
        std::string result = myEntries.back().line;
        size_t at = result.find(oldText);
        // Only the first occurrence is replaced. When there is none, the previous line is still
        // repeated, with the rest appended.
        if (at != std::string::npos)
            result.replace(at, oldText.size(), newText);
        result += rest;
        if (result.size() > limit)
            result.resize(limit);
        line = result;
        err << line << "\n";
        return 1;
    }

    std::string out;
    bool replaced = false, changed = false;
    const size_t n = line.size();
    for (size_t i = 0; i < n; ++i) {
        char c = line[i];
        char d = i + 1 < n ? line[i + 1] : 0;
        // A "!" stays plain text after a backslash, at the end of the line, and before a blank,
        // "=" or "(", so a condition such as "a != b" is left alone. The backslash itself is
        // copied to the output.
        bool starts = c == '!' && (i == 0 || line[i - 1] != '\\') && d &&
                      d != '=' && d != ' ' && d != '\t' && d != '\n' &&
                      d != '(';
        if (!starts) {
            out += c;
            continue;
        }
        const Entry *e = nullptr;
        size_t end;
        if (d == '!') {
            e = findEvent(0);
            end = i + 2;
        } else if ((d >= '0' && d <= '9') || d == '-') {
            size_t j = i + 1;
            if (line[j] == '-')
                ++j;
            size_t digits = j;
            while (j < n && line[j] >= '0' && line[j] <= '9')
                ++j;
            if (j == digits) {
                // "!-" followed by no digits: a prefix search for "-".
                while (j < n && line[j] != ' ' && line[j] != '\t' &&
                       line[j] != '\n')
                    ++j;
                e = findPrefix(line.substr(i + 1, j - i - 1));
            } else {
                long v = std::strtol(line.substr(i + 1, j - i - 1).c_str(),
                                     nullptr, 10);
                // The clamp keeps the value within int for the cast below.
                if (v > 1000000000L)
                    v = 1000000000L;
                if (v < -1000000000L)
                    v = -1000000000L;
                e = findEvent((int)v);
            }
            end = j;
        } else if (d == '{') {
            // Braces end the prefix without a blank: "!{ec}x" looks for "ec" and keeps the "x"
            // behind it.
            size_t close = line.find('}', i + 2);
            if (close == std::string::npos) {
                e = findPrefix(line.substr(i + 2));
                end = n;
            } else {
                e = findPrefix(line.substr(i + 2, close - i - 2));
                end = close + 1;
            }
        } else {
            size_t j = i + 1;
            while (j < n && line[j] != ' ' && line[j] != '\t' &&
                   line[j] != '\n')
                ++j;
            e = findPrefix(line.substr(i + 1, j - i - 1));
            end = j;
        }
        // A reference to an event that is no longer kept is removed; only
        // a reference that found its event counts as a replacement, which
        // echoes the new line.
        if (e) {
            out += e->line;
            replaced = true;
        }
        changed = true;
        // Continues behind the reference, so a "!" inside the inserted entry is not expanded
        // again.
        i = end - 1;
        // Bounds the growth when a short line repeats a long entry many times.
        if (out.size() > limit)
            break;
    }
    if (!changed)
        return 0;
    if (out.size() > limit)
        out.resize(limit);
    line = out;
    if (replaced)
        err << line << "\n";
    return 1;
}
