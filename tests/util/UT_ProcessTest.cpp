#include "util/UT_Env.h"
#include "util/UT_Process.h"
#include "util/UT_String.h"

#include "tests/support/KvTestSupport.h"
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

std::string
quote(std::vector<const char *> args)
{
    args.push_back(nullptr);
    char *const *argv = const_cast<char *const *>(args.data());
    std::vector<char> out((size_t)UTquoteArgsLength(argv) + 1, '#');
    UTquoteArgs(out.data(), argv);
    EXPECT_EQ(strlen(out.data()), out.size() - 1) << "length disagrees";
    return out.data();
}

std::string
readAll(FILE *fp)
{
    std::string s;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), fp)) > 0)
        s.append(buf, n);
    return s;
}

std::string
readFd(int fd)
{
    FILE *fp = fdopen(fd, "rb");
    std::string s = readAll(fp);
    fclose(fp);
    return s;
}

} // namespace

TEST(UT_ProcessTest, QuotingFollowsTheCRuntimeRules)
{
    struct Case
    {
        std::vector<const char *> args;
        const char *line;
    } cases[] = {
        {{"a", "", "b c"}, "a \"\" \"b c\""},
        {{"a\"b"}, "a\\\"b"},
        {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
        {{"a\\\"b"}, "a\\\\\\\"b"},              // a\"b gets a\\\"b
        {{"C:\\dir\\"}, "C:\\dir\\"},            // not enclosed: kept
        {{"x y\\"}, "\"x y\\\\\""},              // enclosed: doubled
        {{"x y\\\\"}, "\"x y\\\\\\\\\""},
        {{"tab\there"}, "\"tab\there\""},
        {{"a\\b"}, "a\\b"},
        {{"prog"}, "prog"},
        {{}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.line, quote(c.args));
}

TEST(UT_ProcessTest, QuotedLinesSplitBackIntoTheSameArguments)
{
    std::vector<std::vector<const char *>> lists = {
        {"prog", "plain", "two words", "ends\\", "two ends\\\\", "q\"uote",
         "\\\"", "\t", "x\\\\y"},
        {"prog", "", "after empty"},
    };
    for (const std::vector<const char *> &args : lists)
    {
        std::string line = quote(args);
        UT_String s;
        s.assign(line.c_str());
        std::vector<char *> words(64, nullptr);
        int n = s.splitCommandLine(words.data(), 64);
        ASSERT_EQ((int)args.size(), n) << line;
        for (int i = 0; i < n; ++i)
            EXPECT_STREQ(args[(size_t)i], words[(size_t)i]) << line;
    }
}

TEST(UT_ProcessTest, SpawnWaitAndExitCodes)
{
    char *argv[] = {(char *)"sh", (char *)"-c", (char *)"exit 7", nullptr};
    long h = UTspawn(argv, 1, 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(7, UTwaitProcess(h));

    // Quote-aware splitting of a command text.
    h = UTspawnCommand("sh -c 'exit 3'", 1, 1);
    ASSERT_GT(h, 0);
    EXPECT_EQ(3, UTwaitProcess(h));

    EXPECT_EQ(-1, UTwaitProcess(-1));
    EXPECT_EQ(-1, UTspawnCommand(nullptr, 1, 0));

    // A child that has ended but was not waited for still gives its code.
    h = UTspawnCommand("sh -c 'exit 9'", 1, 0);
    ASSERT_GT(h, 0);
    for (int i = 0; i < 500 && UTisProcessRunning(h); ++i)
        usleep(10000);
    EXPECT_EQ(0, UTisProcessRunning(h));
    EXPECT_EQ(9, UTwaitProcess(h));
}

// A child inherits no descriptor but its three standard streams, also
// one this process opened without close-on-exec (as a library or a test
// harness may): the child here would otherwise hold the pipe's write end
// open for as long as it runs, and the reader would see no end.
TEST(UT_ProcessTest, ChildrenInheritOnlyTheStandardStreams)
{
    int fds[2];
    ASSERT_EQ(0, pipe(fds)); // no close-on-exec
    char *argv[] = {(char *)"sleep", (char *)"5", nullptr};
    long h = UTspawn(argv, 1, 0);
    ASSERT_GT(h, 0);
    close(fds[1]);
    struct pollfd p = {fds[0], POLLIN, 0};
    EXPECT_EQ(1, poll(&p, 1, 2000));
    EXPECT_NE(0, p.revents & POLLHUP);
    close(fds[0]);
    UTterminateProcess(h);
    UTwaitProcess(h);
}

TEST(UT_ProcessTest, ChildrenWithoutAHandleAreReaped)
{
    char *argv[] = {(char *)"true", nullptr};
    long pid = UTspawn(argv, 0, 0);
    ASSERT_GT(pid, 0);
    // Once reaped, the id no longer names even a finished process.
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i)
    {
        gone = kill((pid_t)pid, 0) != 0;
        if (!gone)
            usleep(10000);
    }
    EXPECT_TRUE(gone);
}

TEST(UT_ProcessTest, WritingToAChildThatEndedFailsInsteadOfKilling)
{
    FILE *fp = UTpopen("true", "w");
    ASSERT_NE(nullptr, fp);
    usleep(200000);
    std::string block(1 << 16, 'x');
    bool failed = false;
    for (int i = 0; i < 64 && !failed; ++i)
        failed = fwrite(block.data(), 1, block.size(), fp) != block.size() ||
                 fflush(fp) != 0;
    EXPECT_TRUE(failed);
    EXPECT_EQ(0, UTpclose(fp, 1));
}

TEST(UT_ProcessTest, SpawnFailureListsTheArguments)
{
    char *argv[] = {(char *)"kv-no-such-program", (char *)"x y", nullptr};
    testing::internal::CaptureStderr();
    long h = UTspawn(argv, 1, 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(-1, h);
    EXPECT_EQ("Error running kv-no-such-program\nArgument list:\n"
              "   0: kv-no-such-program\n   1: x y\n",
              err);

    // The texts are data, not formats.
    char *odd[] = {(char *)"kv-%s%n-missing", nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, UTspawn(odd, 0, 0));
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("Error running kv-%s%n-missing"));
}

TEST(UT_ProcessTest, RunningAliveAndTerminate)
{
    long h = UTspawnCommand("sleep 30", 1, 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(1, UTisProcessRunning(h));
    EXPECT_EQ(1, UTisProcessAlive(h));
    EXPECT_EQ(1, UTterminateProcess(h));
    EXPECT_EQ(1, UTwaitProcess(h)); // a terminated process ends with 1
    EXPECT_EQ(0, UTisProcessAlive(h));

    EXPECT_EQ(1, UTisProcessAlive((long)getpid()));
    // Handles 0 and -1 are never acted on (they would address groups).
    EXPECT_EQ(0, UTterminateProcess(0));
    EXPECT_EQ(0, UTterminateProcess(-1));
    EXPECT_EQ(0, UTisProcessAlive(0));
    EXPECT_EQ(0, UTisProcessAlive(-1));
    EXPECT_EQ(0, UTisProcessRunning(-1));
}

TEST(UT_ProcessTest, PopenReadsOutputAndWritesInput)
{
    FILE *fp = UTpopen("sh -c \"echo hello; echo world; exit 4\"", "r");
    ASSERT_NE(nullptr, fp);
    EXPECT_EQ("hello\nworld\n", readAll(fp));
    EXPECT_EQ(4, UTpclose(fp, 1));

    kvtest::ScratchDir dir;
    std::string path = dir.file("out.txt");
    std::string cmd = "sh -c \"cat > '" + path + "'\"";
    fp = UTpopen(cmd.c_str(), "w");
    ASSERT_NE(nullptr, fp);
    fputs("some input\n", fp);
    EXPECT_EQ(0, UTpclose(fp, 1));
    std::string got;
    ASSERT_TRUE(kvtest::readFile(path, got));
    EXPECT_EQ("some input\n", got);

    // The child sees the end of its input in reading mode.
    fp = UTpopen("cat", "rb");
    ASSERT_NE(nullptr, fp);
    EXPECT_EQ("", readAll(fp));
    EXPECT_EQ(0, UTpclose(fp, 1));

    // Without waiting, a child that is still running gives -1.
    fp = UTpopen("sleep 1", "r");
    ASSERT_NE(nullptr, fp);
    EXPECT_EQ(-1, UTpclose(fp, 0));
}

TEST(UT_ProcessTest, PopenToFileAndBadRequests)
{
    kvtest::ScratchDir dir;
    std::string path = dir.file("copy.txt");
    FILE *fp = UTpopenToFile("cat", path.c_str());
    ASSERT_NE(nullptr, fp);
    fputs("abc\n", fp);
    EXPECT_EQ(0, UTpclose(fp, 1));
    std::string got;
    ASSERT_TRUE(kvtest::readFile(path, got));
    EXPECT_EQ("abc\n", got);

    EXPECT_EQ(nullptr, UTpopenToFile("cat", dir.file("no/such/dir").c_str()));
    EXPECT_EQ(nullptr, UTpopenToFile("kv-no-such-program", path.c_str()));

    const char *badModes[] = {"rw", "", "x", "wr", nullptr};
    for (const char *m : badModes)
        EXPECT_EQ(nullptr, UTpopen("cat", m)) << (m ? m : "(null)");
    EXPECT_EQ(nullptr, UTpopen("kv-no-such-program", "r"));
    EXPECT_EQ(nullptr, UTpopen(nullptr, "r"));
    EXPECT_EQ(nullptr, UTpopen("", "r"));

    // A stream opened elsewhere is left alone.
    std::string other = dir.file("other.txt");
    FILE *plain = fopen(other.c_str(), "w");
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(-1, UTpclose(plain, 1));
    EXPECT_EQ(-1, UTpclose(nullptr, 1));
    EXPECT_EQ(3, fputs("still open", plain) >= 0 ? 3 : 0);
    EXPECT_EQ(0, fclose(plain));
}

TEST(UT_ProcessTest, StreamTableHoldsAtMost64)
{
    std::vector<FILE *> open;
    for (int i = 0; i < 64; ++i)
    {
        FILE *fp = UTpopen("cat", "w");
        ASSERT_NE(nullptr, fp) << i;
        open.push_back(fp);
    }
    EXPECT_EQ(nullptr, UTpopen("cat", "w"));
    for (FILE *fp : open)
        EXPECT_EQ(0, UTpclose(fp, 1));
    FILE *fp = UTpopen("cat", "w");
    ASSERT_NE(nullptr, fp);
    EXPECT_EQ(0, UTpclose(fp, 1));
}

TEST(UT_ProcessTest, StartWithPipesConnectsTheStreams)
{
    int in = 0, out = 0, err = 0;
    long h = UTstartWithPipes(
        "sh -c \"read x; echo out$x; echo err$x 1>&2; exit 2\"", &in, &out,
        &err);
    ASSERT_GT(h, 0);
    ASSERT_GT(in, 2);
    ASSERT_GT(out, 2);
    ASSERT_GT(err, 2);
    ASSERT_EQ(2, write(in, "1\n", 2));
    close(in);
    EXPECT_EQ("out1\n", readFd(out));
    EXPECT_EQ("err1\n", readFd(err));
    EXPECT_EQ(2, UTwaitProcess(h));

    // A descriptor of the caller's is handed over unchanged; a null pointer
    // gives the null device.
    kvtest::ScratchDir dir;
    std::string path = dir.file("o.txt");
    FILE *f = fopen(path.c_str(), "w");
    int fd = fileno(f);
    int given = fd;
    h = UTstartWithPipes("sh -c \"echo to-file; cat\"", nullptr, &given,
                         nullptr);
    ASSERT_GT(h, 0);
    EXPECT_EQ(fd, given);
    EXPECT_EQ(0, UTwaitProcess(h));
    fclose(f);
    std::string got;
    ASSERT_TRUE(kvtest::readFile(path, got));
    EXPECT_EQ("to-file\n", got);

    // The child runs in a session of its own: its session id is its pid.
    FILE *fp = UTpopen("sh -c \"echo $$; cut -d' ' -f6 /proc/$$/stat\"", "r");
    ASSERT_NE(nullptr, fp);
    long pid = 0, sid = 0;
    EXPECT_EQ(2, fscanf(fp, "%ld %ld", &pid, &sid));
    EXPECT_EQ(0, UTpclose(fp, 1));
    EXPECT_GT(pid, 0);
    EXPECT_EQ(pid, sid);

    // Failure closes what was made and clears the pointers.
    in = 0;
    out = 0;
    EXPECT_EQ(0, UTstartWithPipes("kv-no-such-program", &in, &out, nullptr));
    EXPECT_EQ(0, in);
    EXPECT_EQ(0, out);
}

TEST(UT_ProcessTest, EditorShellAndCommandRunners)
{
    kvtest::ScratchDir dir;
    std::string path = dir.file("name with blanks.txt");
    ASSERT_TRUE(kvtest::writeFile(path, "x"));

    // The file name stays one argument.
    UTsetEnv("EDITOR", "ls");
    EXPECT_STREQ("ls", UTgetEditor());
    UTsetEnv("EDITOR", "changed-later");
    EXPECT_STREQ("ls", UTgetEditor()); // decided once
    EXPECT_EQ(0, UTeditFile(path.c_str(), 1));
    EXPECT_NE(0, UTeditFile(dir.file("missing file").c_str(), 1));

    EXPECT_EQ(1, UTrunCommand("sh -c \"exit 5\"", 1));
    EXPECT_EQ(0, UTrunCommand("kv-no-such-program", 1));
    EXPECT_EQ(5, UTrunAndWait("sh -c \"exit 5\""));
    EXPECT_EQ(-1, UTrunAndWait("kv-no-such-program"));

    UTsetEnv("SHELL", "false");
    EXPECT_EQ(1, UTrunShell(1));
    UTsetEnv("SHELL", "true");
    EXPECT_EQ(0, UTrunShell(1));
}
