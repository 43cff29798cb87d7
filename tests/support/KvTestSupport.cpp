/*
 * Gives the tests their file, shell, scratch folder, reference data and measuring helpers. The
 * others build on a few of these: runCommand carries the scratch folder's removal, the program
 * lookup and the Python reference runs, and envOr settles the directories. runReference writes its
 * records into a ScratchDir, passes that path to the script and parses what the script prints.
 * inFreshProgram stands apart: it uses GoogleTest's death test machinery to run a body in a
 * restarted process and reads the outcome from the exit status.
 */
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace kvtest {

static std::string envOr(const char *name, const char *fallback)
{
    const char *v = std::getenv(name);
    // A variable that is set but empty counts as unset, so an empty TMPDIR still gives /tmp.
    return (v && *v) ? v : fallback;
}

namespace {

// The fresh copy's side: runs body with its results collected, writes the
// failures to the error stream (which the first copy shows) and ends with
// status 0 when there were none. Nothing runs at exit: what the copy does
// after body is not what the test checks.
[[noreturn]] void runAndExit(const std::function<void()> &body)
{
    testing::TestPartResultArray results;
    {
        // Failures from every thread land in results while the reporter lives. The inner block
        // ends the capture before the results are read.
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        body();
    }
    int failed = 0;
    for (int i = 0; i < results.size(); ++i) {
        const testing::TestPartResult &r = results.GetTestPartResult(i);
        if (!r.failed())
            continue;
        ++failed;
        std::fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?",
                     r.line_number(), r.message());
    }
    // _Exit flushes no stdio buffers, so the messages are pushed out first.
    std::fflush(stderr);
    std::_Exit(failed ? 1 : 0);
}

} // namespace

void inFreshProgram(const std::function<void()> &body)
{
    // The "threadsafe" style starts the program again instead of forking
    // it, so that the copy has none of this process's state.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The copy runs the test from its beginning to reach this statement, so whatever the test does
    // before calling inFreshProgram happens in the copy too.
    EXPECT_EXIT(runAndExit(body), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

std::string sourceDir() { return envOr("KV_SOURCE_DIR", KV_DEFAULT_SOURCE_DIR); }
std::string buildDir() { return envOr("KV_BUILD_DIR", KV_DEFAULT_BUILD_DIR); }

ScratchDir::ScratchDir()
{
    std::string tmpl = envOr("TMPDIR", "/tmp");
    tmpl += "/kvtest.XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated buffer.
    // If it fails, myPath stays empty and the destructor removes nothing.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()))
        myPath = buf.data();
}

ScratchDir::~ScratchDir()
{
    if (!myPath.empty())
        runCommand("rm -rf '" + myPath + "'");
}

std::string ScratchDir::file(const std::string &name) const
{
    return myPath + "/" + name;
}

bool writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream os(path, std::ios::binary);
    os.write(bytes.data(), (std::streamsize)bytes.size());
    return (bool)os;
}

bool readFile(const std::string &path, std::string &bytes)
{
    std::ifstream is(path, std::ios::binary);
    if (!is)
        return false;
    std::ostringstream ss;
    ss << is.rdbuf();
    bytes = ss.str();
    return true;
}

int runCommand(const std::string &cmd, std::string *out)
{
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    size_t n;
    // The output is read to its end even when out is null, so a command that prints a lot does not
    // stall on a full pipe.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        if (out)
            out->append(buf, n);
    int status = pclose(p);
    // A shell ended by a signal has no exit status and also gives -1; "exit 3" gives 3.
    if (status == -1 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::vector<std::vector<double>> loadTaggedRecords(const std::string &path,
                                                   const std::string &tag)
{
    std::vector<std::vector<double>> out;
    std::ifstream in(sourceDir() + "/" + path);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream ls(line);
        std::string t;
        ls >> t;
        if (t != tag)
            continue;
        std::vector<double> v;
        double d;
        // Reading stops at the first word that is not a number: with tag "a", the line "a 1 2.5 x
        // 4" gives {1, 2.5}, and "a" alone gives an empty list.
        while (ls >> d)
            v.push_back(d);
        out.push_back(v);
    }
    return out;
}

std::map<std::string, std::vector<double>> runReference(const std::string &script,
                                                        const std::string &records)
{
    std::map<std::string, std::vector<double>> refs;
    ScratchDir dir;
    if (!writeFile(dir.file("records.txt"), records))
        return refs;
    std::string out;
    if (runCommand("/usr/bin/python3 '" + sourceDir() + "/" + script + "' '" +
                       dir.file("records.txt") + "'",
                   &out) != 0)
        return refs;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string kind, id;
        ls >> kind >> id;
        std::vector<double> v;
        for (double x; ls >> x;)
            v.push_back(x);
        // A line "sum 3 0.5 2" is stored as {0.5, 2} under the key "sum 3".
        refs[kind + " " + id] = v;
    }
    return refs;
}

bool haveProgram(const std::string &name)
{
    return runCommand("command -v '" + name + "' >/dev/null 2>&1") == 0;
}

long peakResidentKiB()
{
    struct rusage use;
    if (getrusage(RUSAGE_SELF, &use) != 0)
        return 0;
    return use.ru_maxrss;
}

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace kvtest
