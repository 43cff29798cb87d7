// Fuzzes the word splitters and substitutions of UT_String with arbitrary
// text. The first byte picks the table size; callbacks are deterministic and
// never run commands.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/UT_String.h"

namespace {

void
fuzzVar(const char *name, UT_String &value)
{
    static std::string stored;
    size_t n = std::strlen(name);
    if (n % 3 == 0)
        return;                 // unset: stays empty
    stored.assign(name);
    stored += n % 3 == 1 ? " 'q\" \\ \xff" : "";
    value = stored.c_str();
}

int
fuzzCommand(const char *command, UT_String &output)
{
    std::string out(command);
    out += "\n x";
    output.assign(out.c_str());
    return 0;
}

// Every word must lie in the string's text, which holds at most bound
// bytes (the words are cut apart by NULs, so strlen sees only the first).
void
checkWords(const UT_String &s, char **argv, int n, int max, size_t bound)
{
    if (n < 0)
        return;
    if (n > 0 && n > max - 1)
        std::abort();
    const char *base = s.buffer();
    for (int i = 0; i < n; ++i) {
        if (!argv[i] || argv[i] < base || argv[i] > base + bound ||
            argv[i] + std::strlen(argv[i]) > base + bound)
            std::abort();
    }
    if (max >= 1 && argv[n] != nullptr)
        std::abort();
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    int max = 1 + data[0] % 40;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    char *argv[41];

    {
        UT_String s(text.c_str(), 1);
        int n = s.parseArgs(argv, max);
        checkWords(s, argv, n, max, text.size());
    }
    {
        UT_String s(text.c_str(), 1);
        int n = s.split(argv, max, text.empty() ? ',' : text[0]);
        checkWords(s, argv, n, max, text.size());
    }
    {
        UT_String s(text.c_str(), 1);
        int n = s.tokenize(argv, max, " ,\t");
        checkWords(s, argv, n, max, text.size());
    }
    {
        UT_String s(text.c_str(), 1);
        int n = s.splitCommandLine(argv, max);
        checkWords(s, argv, n, max, 16384 + 8192);
    }
    {
        UT_String s(text.c_str(), 1);
        int overflow = 0;
        int n = s.parse(argv, max, fuzzVar, fuzzCommand, &overflow);
        checkWords(s, argv, n, max, 16384 + 8192);
    }
    {
        UT_String s(text.c_str(), 1);
        int n = s.parse(argv, max, nullptr, nullptr, nullptr);
        checkWords(s, argv, n, max, 16384 + 8192);
    }
    {
        UT_String s(text.c_str(), 1);
        s.substitute("a", "xyz");
        s.findWord("b");
        s.changeWord("x", "long replacement", 1);
        if (s.buffer() && std::strlen(s.buffer()) > 8191)
            std::abort();
        UT_String t(text.c_str(), 1);
        t.changeWordInSections("a", "bb", '`', data[0] & 1);
        if (t.buffer() && std::strlen(t.buffer()) > 8191 &&
            std::strcmp(t.buffer(), text.c_str()) != 0)
            std::abort();
    }
    return 0;
}
