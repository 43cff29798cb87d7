// Quoting an argument vector into one command line and splitting that line
// by the C runtime's rules must give the same vector back, whatever the
// arguments hold.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "util/UT_Process.h"
#include "util/UT_String.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;

    // Arguments are the NUL-separated pieces of the input. The byte 0xFF
    // separates words inside the splitter, so it cannot occur in a word.
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0)
        {
            if (args.size() >= 32)
                break;
            args.emplace_back();
        }
        else if (data[i] != 0xFF)
            args.back() += (char)data[i];
    }

    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    int len = UTquoteArgsLength(argv.data());
    std::vector<char> line((size_t)len + 1, 'X');
    UTquoteArgs(line.data(), argv.data());
    if (strlen(line.data()) != (size_t)len)
        abort();

    UT_String s;
    s.assign(line.data());
    std::vector<char *> words(64, nullptr);
    int n = s.splitCommandLine(words.data(), 64);
    // Every argument, empty ones included, must come back unchanged.
    if (n != (int)args.size())
        abort();
    for (int i = 0; i < n; ++i)
        if (args[(size_t)i] != words[(size_t)i])
            abort();
    return 0;
}
