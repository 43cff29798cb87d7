// Small helpers shared by the unit tests.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "util/UT_Budget.h"
#include "util/UT_HookList.h"

namespace kvtest {

// Installs the start-up tables of the modules a test needs, in the order
// given (layer order), as the program's start-up does: the fixtures of
// modules below app/ that cannot link the whole program use it.
inline void installModules(std::initializer_list<const UT_ModuleHooks *> modules)
{
    for (const UT_ModuleHooks *m : modules)
        if (m->install)
            m->install();
}

// While it lives, the memory budget leaves room bytes beyond what is held
// when it is made; the limit comes back when it goes.
class BudgetRoom {
public:
    explicit BudgetRoom(int64_t room) : mySaved(UT_MemoryBudget::getLimit())
    {
        UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + room);
    }
    ~BudgetRoom() { UT_MemoryBudget::setLimit(mySaved); }
    BudgetRoom(const BudgetRoom &) = delete;
    BudgetRoom &operator=(const BudgetRoom &) = delete;

private:
    int64_t mySaved;
};

// While it lives, what is written to a standard stream (std::cerr, where
// the library's notes go) goes to another stream instead.
class StreamRedirect {
public:
    StreamRedirect(std::ostream &from, std::ostream &to)
        : myFrom(from), mySaved(from.rdbuf(to.rdbuf()))
    {
    }
    ~StreamRedirect() { myFrom.rdbuf(mySaved); }
    StreamRedirect(const StreamRedirect &) = delete;
    StreamRedirect &operator=(const StreamRedirect &) = delete;

private:
    std::ostream &myFrom;
    std::streambuf *mySaved;
};

// Root of the source tree and of the build tree (set by ctest; the
// compiled-in defaults serve when a test program is run by hand).
std::string sourceDir();
std::string buildDir();

// A private folder that exists for the life of the object and is removed
// with everything in it afterwards.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::string &path() const { return myPath; }
    // path() + "/" + name
    std::string file(const std::string &name) const;

private:
    std::string myPath;
};

bool writeFile(const std::string &path, const std::string &bytes);
bool readFile(const std::string &path, std::string &bytes);

// Runs a shell command line and returns its exit status (-1 when it could
// not be run); its standard output is stored in *out when out is given.
int runCommand(const std::string &cmd, std::string *out = nullptr);

// Runs a Python reference script of the source tree (path relative to its
// root) with /usr/bin/python3 on records written to a scratch file, and
// reads its answer lines "kind id number...": the numbers of each line by
// "kind id" (a later line of the same key replaces an earlier one). Empty
// when the script could not be run or failed.
std::map<std::string, std::vector<double>> runReference(const std::string &script,
                                                        const std::string &records);

// Reads a reference table of the source tree (path relative to its root):
// every line whose first word is tag, as the list of numbers after it, in
// file order. Empty when the file is missing.
std::vector<std::vector<double>> loadTaggedRecords(const std::string &path,
                                                   const std::string &tag);

// An argument vector over its own copies of the words, ended by a null
// pointer, for code that takes (argc, argv).
struct Argv {
    explicit Argv(const std::vector<std::string> &w) : words(w)
    {
        for (std::string &s : words)
            ptrs.push_back(&s[0]);
        ptrs.push_back(nullptr);
    }
    int argc() const { return int(words.size()); }
    char **argv() { return ptrs.data(); }
    std::vector<std::string> words;
    std::vector<char *> ptrs;
};

// Runs body in a fresh copy of this test program, started again with only
// the running test selected, and fails the running test when body fails
// there (the failures are shown). For what a process does once only (a
// variable read at the first call, a generator's first draw): another test
// of the same program may have done it already.
void inFreshProgram(const std::function<void()> &body);

// Whether an RGB pixel is one of a lit shape on the viewer's black: the
// viewer lights white shapes with its head light, so such a pixel is a grey
// (channels within a few steps of each other) above black; the viewer's
// guides are drawn in colour.
inline bool litGrey(const unsigned char *rgb)
{
    int lo = rgb[0], hi = rgb[0];
    for (int i = 1; i < 3; i++) {
        lo = rgb[i] < lo ? rgb[i] : lo;
        hi = rgb[i] > hi ? rgb[i] : hi;
    }
    return hi >= 8 && hi - lo <= 12;
}

// True when a program of that name is on PATH.
bool haveProgram(const std::string &name);

// The largest resident size this process has had so far, in KiB.
long peakResidentKiB();

// Processor seconds the calling thread has used: a bound on the work a
// cook did that a loaded machine does not stretch.
double threadSeconds();

} // namespace kvtest
