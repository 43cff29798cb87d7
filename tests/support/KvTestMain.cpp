// Entry point of the test programs. One program holds the tests of every
// file of a module's test folder; ctest runs it once per file with
// --kv_test_file=<Class>Test.cpp, and the program then runs only the tests
// defined in that file, so that each file passes or fails on its own and a
// crash in one cannot hide the others. Without the option every test of the
// program runs. A --gtest_filter (or GTEST_FILTER) given as well narrows the
// file's tests further.
#include <gtest/gtest.h>

#include "sys/SYS_Env.h"
#include "sys/SYS_Process.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char theFileOption[] = "--kv_test_file=";

// GoogleTest's wildcard match: '*' is any text, '?' any one character.
bool wildcardMatch(const char *pat, const char *name)
{
    const char *star = nullptr;
    const char *resume = nullptr;
    while (*name) {
        if (*pat == '*') {
            star = pat++;
            resume = name;
        } else if (*pat == '?' || *pat == *name) {
            ++pat;
            ++name;
        } else if (star) {
            pat = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pat == '*')
        ++pat;
    return *pat == '\0';
}

bool anyMatch(const std::string &patterns, const std::string &name)
{
    size_t start = 0;
    for (;;) {
        size_t end = patterns.find(':', start);
        std::string one = patterns.substr(start, end == std::string::npos ? std::string::npos
                                                                          : end - start);
        if (wildcardMatch(one.c_str(), name.c_str()))
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

// The filter's syntax: positive patterns, then optionally '-' and negative
// patterns, each list separated by ':'. No positive pattern means all.
bool filterMatches(const std::string &filter, const std::string &name)
{
    size_t dash = filter.find('-');
    std::string pos = filter.substr(0, dash);
    if (pos.empty())
        pos = "*";
    if (!anyMatch(pos, name))
        return false;
    return dash == std::string::npos || !anyMatch(filter.substr(dash + 1), name);
}

// True when path (as __FILE__ gave it) names file: the same text, or
// ending in '/' and file.
bool sameFile(const char *path, const std::string &file)
{
    if (!path)
        return false;
    const std::string p(path);
    if (p.size() < file.size() || p.compare(p.size() - file.size(), file.size(), file) != 0)
        return false;
    return p.size() == file.size() || p[p.size() - file.size() - 1] == '/';
}

// Narrows the run to the tests of one source file; returns false when the
// program has no test from that file at all (a wrong name, or a file that
// was not built into this program).
bool selectFile(const std::string &file)
{
    const std::string userFilter = GTEST_FLAG_GET(filter);
    const bool narrowed = userFilter != "*";
    testing::UnitTest *unit = testing::UnitTest::GetInstance();
    std::string filter;
    int inFile = 0;
    for (int i = 0; i < unit->total_test_suite_count(); ++i) {
        const testing::TestSuite *suite = unit->GetTestSuite(i);
        std::vector<std::string> picked;
        bool whole = true;
        for (int j = 0; j < suite->total_test_count(); ++j) {
            const testing::TestInfo *info = suite->GetTestInfo(j);
            if (!sameFile(info->file(), file)) {
                whole = false;
                continue;
            }
            ++inFile;
            std::string name = std::string(suite->name()) + "." + info->name();
            if (narrowed && !filterMatches(userFilter, name)) {
                whole = false;
                continue;
            }
            picked.push_back(name);
        }
        if (picked.empty())
            continue;
        // A suite whose tests all come from the file is named once.
        if (whole) {
            picked.assign(1, std::string(suite->name()) + ".*");
        }
        for (const std::string &p : picked) {
            if (!filter.empty())
                filter += ':';
            filter += p;
        }
    }
    if (inFile == 0)
        return false;
    // Nothing of the file passed the caller's own filter: run nothing.
    GTEST_FLAG_SET(filter, filter.empty() ? "-*" : filter);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // The option is taken out before GoogleTest keeps the arguments: a
    // death test's child process is started again with an exact filter and
    // must not narrow it to the file a second time.
    std::string file;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], theFileOption, sizeof theFileOption - 1) == 0)
            file = argv[i] + sizeof theFileOption - 1;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;

    // Tests run with the player's allocator settings.
    SYSsetupAllocator();
    // The Python the tests run writes no bytecode beside its scripts: the
    // source tree stays as it was checked out (a cache folder in the
    // gallery would read as a synth folder that is not one).
    SYSsetEnv("PYTHONDONTWRITEBYTECODE", "1");
    testing::InitGoogleTest(&argc, argv);
    if (!file.empty() && !selectFile(file)) {
        std::fprintf(stderr, "%s: no test of this program comes from %s\n", argv[0],
                     file.c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
