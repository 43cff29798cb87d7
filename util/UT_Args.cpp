/*
 * Splits a command line into single-letter options, their arguments and the remaining words, and
 * can write the result back as one quoted line. setArgs keeps the caller's string pointers without
 * copying, so those strings must outlive the object. parse then records options and compacts the
 * word array in place; found and argp read what it recorded, and toCommandLine and toString
 * rebuild a line from both.
 */
#include "util/UT_Args.h"

#include "util/UT_String.h"

#include <cstdlib>
#include <cstring>
#include <vector>

UT_Args::UT_Args() : myArgc(0)
{
    myArgv[0] = 0;
    std::memset(myFound, 0, sizeof(myFound));
    myOptArgsSet[0] = myOptArgsSet[1] = 0;
}

UT_Args::UT_Args(int argc, char *const *argv) : myArgc(0)
{
    setArgs(argc, argv);
}

UT_Args::~UT_Args() {}

void
UT_Args::setArgs(int argc, char *const *argv)
{
    if (argc < 0 || !argv)
        argc = 0;
    // One slot stays free for the null pointer that ends the array; words beyond the limit are
    // dropped.
    if (argc > MAX_ARGS - 1)
        argc = MAX_ARGS - 1;
    for (int i = 0; i < argc; ++i)
        myArgv[i] = argv[i];
    myArgv[argc] = 0;
    myArgc = argc;
    std::memset(myFound, 0, sizeof(myFound));
    myOptArgsSet[0] = myOptArgsSet[1] = 0;
}

int
UT_Args::found(int c) const
{
    return (c >= 0 && c < 128) ? myFound[c] : 0;
}

const char *
UT_Args::argp(int c, int n) const
{
    if (c < 0 || c >= 128 || n < 0 || n >= MAX_OPTION_ARGS)
        return 0;
    // setArgs clears only these bits, not the stored pointers, so the bit must be tested before a
    // pointer is read. For 'b' (98) it is bit 34 of word 1.
    if (!(myOptArgsSet[c >> 6] & (1ull << (c & 63))))
        return 0;
    return myOptArgs[c][n];
}

// Each letter in options takes as many arguments as colons follow it. With "ab:", the words "prog
// -ab x y" record a, then b with x, and leave "prog y".
void
UT_Args::parse(const char *options)
{
    if (!options || myArgc < 2)
        return;
    int i = 1;
    bool stop = false;
    while (!stop && i < myArgc) {
        const char *w = myArgv[i];
        if (!w || w[0] != '-' || w[1] == '\0')
            break;
        if (w[1] == '-' && w[2] == '\0') {
            ++i;
            break;
        }
        for (const char *p = w + 1; *p; ++p) {
            int c = static_cast<unsigned char>(*p);
            const char *o =
                (c < 128 && c != ':') ? std::strchr(options, c) : 0;
            if (!o) {
                // An unknown letter stops parsing at this word; the letters
                // before it stay recorded.
                stop = true;
                break;
            }
            // Word indexes start at 1, so 0 can mean absent. A repeated letter replaces its
            // earlier index and arguments.
            myFound[c] = static_cast<unsigned short>(i);
            for (int k = 0; k < MAX_OPTION_ARGS; ++k)
                myOptArgs[c][k] = 0;
            myOptArgsSet[c >> 6] |= 1ull << (c & 63);
            int nargs = 0;
            while (nargs < MAX_OPTION_ARGS && o[1 + nargs] == ':')
                ++nargs;
            if (nargs) {
                int k = 0;
                // Text attached to the letter is its first argument; the others come from the next
                // words.
                if (p[1])
                    myOptArgs[c][k++] = p + 1;
                ++i;
                while (k < nargs) {
                    if (i >= myArgc || !myArgv[i]) {
                        // Too few arguments: the count of -1 makes a later parse return at once
                        // and toCommandLine give an empty line.
                        myFound[c] = 0;
                        myArgc = -1;
                        return;
                    }
                    myOptArgs[c][k++] = myArgv[i++];
                }
                // A letter with arguments ends the word.
                break;
            }
            if (!p[1])
                ++i;
        }
    }
    if (i == 1)
        return;
    int rest = 0;
    // The write position never passes the read position, so moving the words down in place is
    // sound.
    for (int j = i; j < myArgc; ++j)
        myArgv[1 + rest++] = myArgv[j];
    myArgv[1 + rest] = 0;
    myArgc = 1 + rest;
}

namespace {
// Appends word to buf (blank first unless first), quoted when it is empty
// or holds white space or a double quote. False when it would not leave
// room for the final NUL.
bool
appendWord(char *buf, int size, int &len, const char *word, bool first)
{
    bool quote = !*word;
    long long need = first ? 0 : 1;
    for (const char *s = word; *s; ++s) {
        if (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' ||
            *s == '\v' || *s == '\f')
            quote = true;
        if (*s == '"') {
            quote = true;
            ++need;
        }
        ++need;
    }
    if (quote)
        need += 2;
    // Testing the full length first leaves buf untouched on failure. As a later word, a"b needs 7:
    // a blank, two quotes, a backslash and three characters.
    if ((long long)len + need >= size)
        return false;
    if (!first)
        buf[len++] = ' ';
    if (quote)
        buf[len++] = '"';
    for (const char *s = word; *s; ++s) {
        if (quote && *s == '"')
            buf[len++] = '\\';
        buf[len++] = *s;
    }
    if (quote)
        buf[len++] = '"';
    buf[len] = '\0';
    return true;
}
} // namespace

int
UT_Args::toCommandLine(char *buf, int size) const
{
    if (!buf || size < 1)
        return 0;
    buf[0] = '\0';
    int len = 0;
    if (myArgc < 1 || !myArgv[0])
        return 1;
    if (!appendWord(buf, size, len, myArgv[0], true))
        return 0;
    // Options come out in character-code order, so "-b x -a" is written as "-a -b x".
    for (int c = 0; c < 128; ++c) {
        if (!myFound[c])
            continue;
        char flag[3] = {'-', char(c), '\0'};
        if (!appendWord(buf, size, len, flag, false))
            return 0;
        for (int k = 0; k < MAX_OPTION_ARGS && myOptArgs[c][k]; ++k)
            if (!appendWord(buf, size, len, myOptArgs[c][k], false))
                return 0;
    }
    for (int i = 1; i < myArgc && myArgv[i]; ++i)
        if (!appendWord(buf, size, len, myArgv[i], false))
            return 0;
    return 1;
}

void
UT_Args::toString(UT_String &out) const
{
    // A line buffer of this call's own, doubled until the line fits.
    std::vector<char> line(512);
    while (!toCommandLine(line.data(), int(line.size()))) {
        // The last size tried is 2^30, which still fits an int; a longer line gives an empty
        // string.
        if (line.size() > (1u << 29)) {
            out.assign("");
            return;
        }
        line.resize(line.size() * 2);
    }
    out.assign(line.data());
}
