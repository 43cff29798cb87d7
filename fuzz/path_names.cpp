// Paths written in projects and settings: variable expansion of strings,
// path expansion and collapse into a variable form, long-name expansion,
// folder-name normalisation, and file-name sets listed with patterns.
#include "sys/SYS_File.h"
#include "util/UT_DirUtil.h"
#include "util/UT_Env.h"
#include "util/UT_FileNameSet.h"
#include "util/UT_FileUtil.h"
#include "util/UT_String.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The first call makes the folder, its files and the variables; later calls return the same path,
// so inputs share one fixed set of names.
const std::string &
folder()
{
    static std::string dir;
    if (dir.empty())
    {
        char base[1024];
        if (SYSmakeScratchDir("kvfuzznames-", base, sizeof(base)) != 0)
            abort();
        dir = base;
        const char *names[] = {"a.txt", "b.tif", "Long Name.data", ".hidden",
                               "c.TXT"};
        for (const char *n : names)
            std::ofstream(dir + "/" + n) << n;
        UTsetEnv("FUZZDIR", dir.c_str());
        UTsetEnv("KT", (dir + "/kt").c_str());
        UTsetEnv("EMPTY", "");
        // The value of SELF names SELF again, so an expansion that kept rescanning its own result
        // would not end on it.
        UTsetEnv("SELF", "$SELF");
    }
    return dir;
}

int
countName(const char *, void *data)
{
    ++*static_cast<int *>(data);
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &dir = folder();
    // An empty input has no selector byte, so this test must come before data[0] is read.
    if (size == 0)
        return 0;
    const int what = data[0] % 4;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    text = text.c_str(); // up to the first NUL

    switch (what)
    {
    case 0:
    {
        UT_String s(text.c_str(), 1);
        s.expandVariables();
        break;
    }
    case 1:
    {
        UTexpandPath(text.c_str(), 1);
        UTexpandPath(text.c_str(), 0);
        UTcollapsePath(text.c_str(), "FUZZDIR");
        UTcollapsePath(text.c_str(), nullptr);
        break;
    }
    case 2:
    {
        // The caller owns the returned string and releases it with free.
        char *longName = UTexpandLongName(text.c_str());
        free(longName);
        char *norm = UTnormalizeDirName(text.c_str());
        free(norm);
        UTisExplicitPath(text.c_str());
        UTdirname(text.c_str());
        UTbasename(text.c_str());
        break;
    }
    default:
    {
        // Bit 2 lies outside the two bits that chose this case, so both values of the flag are
        // reached: a first byte of 3 passes 0, and 7 passes 4.
        UT_FileNameSet set(dir.c_str(), data[0] & 4, text.c_str());
        UT_String out;
        set.list(text.c_str(), out);
        int count = 0;
        set.forEach(countName, &count, text.c_str());
        // A pattern can only pick from the names in the set, so more visits than entries means
        // that a name was visited twice or made up.
        if (count > set.entries())
            __builtin_trap();
        set.contains(text.c_str());
        break;
    }
    }
    return 0;
}
