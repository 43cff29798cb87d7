// Looking files up on search paths whose texts come from settings and
// synths: the "^" (caret), "@/" (below every main path folder) and "&"
// (the default path) rules, variables in elements, and names of every
// shape. Fields of the input are separated by newlines: the value of the
// kind's variable, the default path, the caret, the name.
#include "io/UT_SearchPath.h"
#include "sys/SYS_File.h"
#include "util/UT_Env.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// A small tree to find things in: root/a/b.txt, root/c.txt, root/d/.
const std::string &
root()
{
    static std::string dir;
    if (dir.empty())
    {
        char base[1024];
        if (SYSmakeScratchDir("kvfuzzpath-", base, sizeof(base)) != 0)
            abort();
        dir = base;
        SYSmkdir((dir + "/a").c_str());
        SYSmkdir((dir + "/d").c_str());
        std::ofstream(dir + "/a/b.txt") << "b";
        std::ofstream(dir + "/c.txt") << "c";
        UTsetEnv("FUZZROOT", dir.c_str());
        UTsetEnv("KELVO_PATH", (dir + ";" + dir + "/a").c_str());
        UTbuildSearchPath();
    }
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    root();
    std::string fields[4];
    size_t f = 0;
    for (size_t i = 0; i < size && f < 4; ++i)
    {
        char c = (char)data[i];
        if (c == '\n')
            ++f;
        else if (c != '\0')
            fields[f] += c;
    }
    UTsetEnv("KELVO_FUZZ_PATH", fields[0].c_str());
    const char *variable = fields[0].empty() ? nullptr : "KELVO_FUZZ_PATH";

    char buffer[UT_PATH_BUFSIZE];
    char *r = UTfindFileInSearchPath(variable, fields[1].c_str(),
                                     fields[2].c_str(), fields[3].c_str(),
                                     buffer);
    if (r && strnlen(r, UT_PATH_BUFSIZE) >= UT_PATH_BUFSIZE)
        __builtin_trap();
    r = UTfindFileInSearchPath(variable, fields[1].c_str(), nullptr,
                               fields[3].c_str(), nullptr);
    free(r);

    UTfindFileInPathList(fields[3].c_str(), fields[1].c_str(), buffer);
    char *files[8];
    int n = UTfindAllFilesInPathList(fields[3].c_str(), fields[1].c_str(),
                                     files, 8);
    if (n > 7)
        __builtin_trap();
    for (int i = 0; i < n; ++i)
        free(files[i]);
    r = UTfindPathFile(fields[3].c_str(), nullptr);
    free(r);
    return 0;
}
