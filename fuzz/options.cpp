// Splits arbitrary bytes into an option string and argument words, and runs
// both option parsers and the command-line writer over them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "util/UT_Args.h"
#include "util/UT_Getopt.h"
#include "util/UT_String.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Words are separated by NUL bytes; the first is the option string.
    std::vector<std::string> words;
    std::string cur;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(cur);
            cur.clear();
        } else {
            cur += char(data[i]);
        }
    }
    words.push_back(cur);
    if (words.size() > 2000)
        return 0;
    std::string options = words[0];
    std::vector<char *> argv;
    for (size_t i = 1; i < words.size(); ++i)
        argv.push_back(&words[i][0]);
    argv.push_back(nullptr);
    int argc = int(argv.size()) - 1;

    UT_Args args(argc, argv.data());
    args.parse(options.c_str());
    if (args.argc() >= 0 && args.argv()[args.argc()] != nullptr)
        std::abort();
    char line[256];
    args.toCommandLine(line, sizeof(line));
    if (std::strlen(line) >= sizeof(line))
        std::abort();
    UT_String s;
    args.toString(s);

    opterr = 0;
    UTgetoptReset();
    for (int i = 0; i < 4 * argc + 4; ++i) {
        int c = UTgetopt(argc, argv.data(), options.c_str());
        if (c == -1)
            break;
        if (optind > argc + 1)
            std::abort();
    }
    return 0;
}
