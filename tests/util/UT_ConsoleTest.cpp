#include "util/UT_Console.h"

#include "sys/SYS_Time.h"
#include "util/UT_Env.h"
#include "util/UT_Exit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "tests/support/KvTestSupport.h"

// Standard output and standard error sent to files of a scratch folder
// for the time of a test; restore puts the streams back and reads what
// reached the files.
class StreamsToFiles {
public:
    StreamsToFiles()
        : myOutFile(myScratch.file("stdout.txt")),
          myErrFile(myScratch.file("stderr.txt"))
    {
        fflush(stdout);
        fflush(stderr);
        mySavedOut = dup(1);
        mySavedErr = dup(2);
        myOk = redirect(myOutFile, 1) && redirect(myErrFile, 2);
    }
    ~StreamsToFiles() { putBack(); }
    bool ok() const { return myOk; }
    bool restore(std::string &out, std::string &err)
    {
        putBack();
        return kvtest::readFile(myOutFile, out) &&
               kvtest::readFile(myErrFile, err);
    }

private:
    static bool redirect(const std::string &file, int target)
    {
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        dup2(fd, target);
        close(fd);
        return true;
    }
    void putBack()
    {
        if (mySavedOut < 0)
            return;
        fflush(stdout);
        fflush(stderr);
        dup2(mySavedOut, 1);
        close(mySavedOut);
        dup2(mySavedErr, 2);
        close(mySavedErr);
        mySavedOut = mySavedErr = -1;
    }
    kvtest::ScratchDir myScratch;
    std::string myOutFile, myErrFile;
    int mySavedOut = -1, mySavedErr = -1;
    bool myOk = false;
};

TEST(UT_ConsoleTest, LineLimitFromEnvironment)
{
    struct Case {
        const char *value;
        int want;
    } cases[] = {{"10", 64},  {"64", 64},      {"100", 100},
               {"", 64},    {"lots", 64},    {nullptr, 256}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            UTsetEnv("KELVO_CONSOLE_LINES", c.value);
        else
            UTunsetEnv("KELVO_CONSOLE_LINES");
        UT_ConsoleText text;
        EXPECT_EQ(text.getLineLimit(), c.want);
        for (int i = 0; i < 500; i++) {
            std::string line = "line " + std::to_string(i) + "\n";
            text.append(line.data(), int(line.size()));
        }
        EXPECT_EQ(text.lineCount(), c.want);
        // The newest lines stay.
        EXPECT_NE(text.text().find("line 499\r\n"), std::string::npos);
    }
    UTunsetEnv("KELVO_CONSOLE_LINES");
}

TEST(UT_ConsoleTest, LineBreaks)
{
    struct Case {
        std::vector<std::string> chunks;
        const char *want;
    } cases[] = {
        {{"a\nb\r\nc"}, "a\r\nb\r\nc"},
        {{"a\n\rb"}, "a\r\nb"},
        {{"a\r", "\nb"}, "a\r\nb"},
        {{"a\n\nb"}, "a\r\n\r\nb"},
        {{"a\r\r\n"}, "a\r\n\r\n"},
    };
    for (const Case &c : cases) {
        UT_ConsoleText text(256);
        for (const std::string &s : c.chunks)
            text.append(s.data(), int(s.size()));
        EXPECT_EQ(text.text(), c.want);
    }
    UT_ConsoleText three(256);
    three.append("a\nb\r\nc", 6);
    EXPECT_EQ(three.lineCount(), 3);

    // The character limit drops the oldest lines.
    UT_ConsoleText small(1000, 20);
    small.append("0123456789\n", 11);
    small.append("abcdefghij\n", 11);
    EXPECT_EQ(small.text(), "abcdefghij\r\n");
    small.clear();
    EXPECT_EQ(small.lineCount(), 0);
}

// Both streams reach the window text, and each is passed on to the stream
// it replaced: what a program writes to standard error stays there.
TEST(UT_ConsoleTest, CapturesAndPassesOn)
{
    StreamsToFiles files;
    ASSERT_TRUE(files.ok());

    std::string seen;
    {
        UT_Console console;
        ASSERT_TRUE(console.isCapturing());
        console.setSink(
            [](const char *text, int n, void *data) {
                static_cast<std::string *>(data)->append(text, size_t(n));
            },
            &seen);
        printf("first\n");
        fwrite("nul\0inside\n", 1, 11, stdout);
        fprintf(stderr, "from stderr\n");
        for (int i = 0; i < 100 && (console.getText().find("stderr") ==
                                        std::string::npos ||
                                    console.getText().find("inside") ==
                                        std::string::npos);
             i++)
            SYSsleepMs(10);
        std::string text = console.getText();
        EXPECT_NE(text.find("first\r\n"), std::string::npos);
        EXPECT_NE(text.find(std::string("nul\0inside", 10)), std::string::npos);
        EXPECT_NE(text.find("from stderr"), std::string::npos);
        console.setSink(nullptr, nullptr);
    }
    std::string passed, passedErr;
    ASSERT_TRUE(files.restore(passed, passedErr));
    EXPECT_EQ(passed, std::string("first\nnul\0inside\n", 17));
    EXPECT_EQ(passedErr, "from stderr\n");
    // The sink sees every line whole; the two streams' lines may come in
    // either order, as their pipes are read apart.
    EXPECT_EQ(seen.size(), passed.size() + passedErr.size());
    for (const std::string &line :
         {std::string("first\n"), std::string("nul\0inside\n", 11), std::string("from stderr\n")})
        EXPECT_NE(seen.find(line), std::string::npos) << line;
}

// Two zero bytes at the end of a write do not end the capture: the
// console ends only when it is destroyed. A stop mark made of text would
// let any program (a synth's among them) that prints two NULs silence
// everything written after it.
TEST(UT_ConsoleTest, ZeroBytesDoNotEndTheCapture)
{
    StreamsToFiles files;
    ASSERT_TRUE(files.ok());
    std::string kept;
    {
        UT_Console console;
        ASSERT_TRUE(console.isCapturing());
        fwrite("stop\0\0", 1, 6, stdout);
        for (int i = 0; i < 100 && console.getText().find("stop") == std::string::npos; i++)
            SYSsleepMs(10);
        printf("after\n");
        for (int i = 0; i < 100 && console.getText().find("after") == std::string::npos; i++)
            SYSsleepMs(10);
        kept = console.getText();
    }
    std::string passed, passedErr;
    ASSERT_TRUE(files.restore(passed, passedErr));
    EXPECT_EQ(kept, std::string("stop\0\0after\r\n", 13));
    EXPECT_EQ(passed, std::string("stop\0\0after\n", 12));
}

// Where standard output led when the console was made chooses the
// window: nowhere (the null device, or closed, as for a program started
// from the desktop) shows it; a file or a pipe that someone reads gets the
// text unchanged and no window.
TEST(UT_ConsoleTest, ShowsAWindowOnlyWhenStandardOutputLeadsNowhere)
{
    kvtest::ScratchDir scratch;
    enum Target { NULL_DEVICE, CLOSED, FILE_, PIPE };
    struct Case {
        const char *name;
        Target target;
        int shows;
    } cases[] = {{"the null device", NULL_DEVICE, 1},
                 {"closed", CLOSED, 1},
                 {"a file", FILE_, 0},
                 {"a pipe", PIPE, 0}};
    const std::string file = scratch.file("out.txt");
    const std::string written = "passed\r\non\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fflush(stdout);
        const int saved = dup(1);
        ASSERT_GE(saved, 0);
        int pipeFds[2] = {-1, -1};
        int fd = -1;
        switch (c.target) {
        case NULL_DEVICE: fd = open("/dev/null", O_WRONLY); break;
        case CLOSED: close(1); break;
        case FILE_: fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600); break;
        case PIPE:
            if (pipe(pipeFds) == 0)
                fd = pipeFds[1];
            break;
        }
        if (fd >= 0) {
            dup2(fd, 1);
            close(fd);
        }
        int capturing = 0, shows = -1;
        std::string kept;
        {
            UT_Console console;
            capturing = console.isCapturing();
            shows = console.showsWindow();
            fputs(written.c_str(), stdout);
            // The text is kept for the window in every case.
            for (int i = 0; i < 100 && console.getText().find("on\r\n") == std::string::npos;
                 i++)
                SYSsleepMs(10);
            kept = console.getText();
        }
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
        EXPECT_TRUE(capturing);
        EXPECT_EQ(shows, c.shows);
        EXPECT_EQ(kept, "passed\r\non\r\n");
        std::string passed;
        if (c.target == PIPE) {
            char buf[256];
            long n;
            while ((n = read(pipeFds[0], buf, sizeof buf)) > 0)
                passed.append(buf, size_t(n));
            close(pipeFds[0]);
        } else if (c.target == FILE_) {
            kvtest::readFile(file, passed);
        }
        if (c.target == PIPE || c.target == FILE_) {
            EXPECT_EQ(passed, written);
        }
    }
}

// The gate between what is written and what is passed on, chunk by chunk
// at given times: repeated lines folded into a count, bytes past a budget
// a second and in all dropped whole and counted. The text is not passed on
// byte for byte because a synth's program writes to these streams: one
// printing in a loop would otherwise fill the terminal, a log file or the
// disk under it without bound.
TEST(UT_ConsoleTest, GateFoldsRepeatsAndDropsPastItsBudgets)
{
    struct Chunk {
        int stream;
        double at; // seconds; a negative time: the stream falls quiet at -at
        const char *text;
    };
    const std::string x5(5, 'x');
    struct Case {
        const char *name;
        long long perSecond, total;
        std::vector<Chunk> chunks;
        const char *want;
    } cases[] = {
        {"repeats folded",
         100, 1000,
         {{0, 0, "a\na\na\na\na\nb\n"}},
         "a\n(the line above repeated 4 more times)\nb\n"},
        {"a repeat told when the stream falls quiet",
         100, 1000,
         {{0, 0, "a\na\n"}, {0, -0.1, ""}},
         "a\n(the line above repeated 1 more time)\n"},
        {"lines split across chunks",
         100, 1000,
         {{0, 0, "ab"}, {0, 0, "c\nabc"}, {0, 0, "\nd\n"}},
         "abc\n(the line above repeated 1 more time)\nd\n"},
        {"an unfinished line goes out when quiet, and is not folded",
         100, 1000,
         {{0, 0, "prompt> "}, {0, -0.1, ""}, {0, 0.2, "prompt> "}, {0, -0.3, ""}},
         "prompt> prompt> "},
        {"a pause sends the unfinished line only",
         100, 1000,
         {{0, 0, "a\na\nprompt> "}, {0, -10.1, ""}},
         "a\n(the line above repeated 1 more time)\nprompt> "},
        {"a pause between repeats tells no count",
         100, 1000,
         {{0, 0, "a\na\n"}, {0, -10.1, ""}, {0, 0.2, "a\n"}, {0, -0.3, ""}},
         "a\n(the line above repeated 2 more times)\n"},
        {"each stream its own lines",
         100, 1000,
         {{0, 0, "a\n"}, {1, 0, "a\n"}, {0, 0, "a\n"}, {0, -0.1, ""}},
         "a\na\n(the line above repeated 1 more time)\n"},
        {"past the second's budget, told in the next second",
         10, 1000,
         {{0, 0, "12345\n"}, {0, 0.1, "abcde\n"}, {0, 0.5, "z\n"},
          {0, 1.2, "next\n"}},
         "12345\nz\n(6 bytes of console output dropped)\nnext\n"},
        {"a quiet stream tells the drop once the second is over",
         10, 1000,
         {{0, 0, "12345\n"}, {0, 0.1, "abcde\n"}, {0, -0.5, ""},
          {0, -1.5, ""}},
         "12345\n(6 bytes of console output dropped)\n"},
        {"past the total, told once",
         100, 20,
         {{0, 0, "aaaaa\n"}, {0, 2, "bbbbb\n"}, {0, 4, "ccccc\n"},
          {0, 6, "ddddd\n"}, {0, 8, "eeeee\n"}},
         "aaaaa\nbbbbb\nccccc\n(console output passed 20 bytes: the rest "
         "is dropped)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UT_ConsoleGate gate(c.perSecond, c.total);
        std::string out;
        for (const Chunk &k : c.chunks) {
            // Times past -10 stand for a pause at -at - 10.
            if (k.at <= -10)
                gate.flushLine(k.stream, -k.at - 10, out);
            else if (k.at < 0)
                gate.flush(k.stream, -k.at, out);
            else
                gate.pass(k.stream, k.text, std::strlen(k.text), k.at, out);
        }
        EXPECT_EQ(out, c.want);
    }

    // A reset tells what went in all and starts the budget again.
    UT_ConsoleGate gate(100, 10);
    std::string out;
    gate.pass(0, "12345678\nabcdefgh\nABCDEFGH\n", 27, 0, out);
    EXPECT_EQ(gate.getDropped(), 18);
    gate.reset(1, out);
    gate.pass(0, "again\n", 6, 1, out);
    EXPECT_EQ(out, "12345678\n(console output passed 10 bytes: the rest is "
                   "dropped)\n(18 bytes of console output dropped in "
                   "all)\nagain\n");
    EXPECT_EQ(gate.getDropped(), 0);

    // A line longer than the longest kept passes in pieces, never folded.
    UT_ConsoleGate wide(1 << 20, 1 << 20);
    const std::string longLine(UT_ConsoleGate::MAX_LINE + 10, 'y');
    std::string twice = longLine + "\n" + longLine + "\n";
    out.clear();
    wide.pass(0, twice.data(), twice.size(), 0, out);
    EXPECT_EQ(out, twice);
}

// A flood through the real console: 20 MB of distinct lines on standard
// output and 100,000 copies of one warning on standard error reach the
// streams the process started with as a second's budget of bytes and one
// line with a count (the bound that keeps a synth's endless printing from
// filling what reads the streams).
TEST(UT_ConsoleTest, FloodsReachTheStreamsBounded)
{
    StreamsToFiles files;
    ASSERT_TRUE(files.ok());
    long long dropped = 0;
    {
        UT_Console console;
        ASSERT_TRUE(console.isCapturing());
        const std::string body(4000, 'v');
        for (int i = 0; i < 5000; i++)
            printf("%d %s\n", i, body.c_str());
        for (int i = 0; i < 100000; i++)
            fputs("Warning:  loops nested too deeply\n", stderr);
        fflush(stdout);
        fflush(stderr);
        for (int i = 0; i < 300 && console.getDropped() < 10000000; i++)
            SYSsleepMs(10);
        dropped = console.getDropped();
    }
    std::string passed, passedErr;
    ASSERT_TRUE(files.restore(passed, passedErr));
    EXPECT_GT(dropped, 10000000);
    // The writes took a few seconds at most: a few seconds' budget.
    EXPECT_LT(passed.size(), size_t(8 * UT_ConsoleGate::DEFAULT_PER_SECOND));
    EXPECT_EQ(passed.compare(0, 7, "0 vvvvv"), 0);
    EXPECT_NE(passed.find(" bytes of console output dropped)\n"),
              std::string::npos);
    EXPECT_EQ(passedErr, "Warning:  loops nested too deeply\n(the line above "
                         "repeated 99999 more times)\n");
}

TEST(UT_ConsoleTest, CreateHonoursNoConsole)
{
    UTsetEnv("KELVO_NO_CONSOLE", "1");
    UTcreateConsole();
    EXPECT_EQ(UTgetConsole(), nullptr);
    UTunsetEnv("KELVO_NO_CONSOLE");
    UTsetConsoleWaitAtExit(0);
    EXPECT_EQ(UTgetConsoleWaitAtExit(), 0);
}

TEST(UT_ConsoleTest, EndingWaitsForTheWindowOnlyWhileTheWaitFlagIsSet)
{
    kvtest::inFreshProgram([] {
        static int waits;
        static int capturedWhenWaiting;
        waits = 0;
        capturedWhenWaiting = -1;
        UTsetConsoleExitWait(
            [](void *data) {
                waits += *static_cast<int *>(data);
                // The console is gone: the last text has been handed on.
                capturedWhenWaiting = UTgetConsole() != nullptr;
            },
            new int(1));
        EXPECT_EQ(UTgetConsoleWaitAtExit(), 1);
        UTcreateConsole();
        ASSERT_NE(UTgetConsole(), nullptr);
        UTdestroyConsole();
        EXPECT_EQ(waits, 1);
        EXPECT_EQ(capturedWhenWaiting, 0);
        // Once the program runs, ending does not wait.
        UTsetConsoleWaitAtExit(0);
        UTcreateConsole();
        UTdestroyConsole();
        EXPECT_EQ(waits, 1);
        // Without a wait given, nothing is called.
        UTsetConsoleWaitAtExit(1);
        UTsetConsoleExitWait(nullptr, nullptr);
        UTcreateConsole();
        UTdestroyConsole();
        EXPECT_EQ(waits, 1);
    });
}

TEST(UT_ConsoleTest, EndingFromACrashSignalDoesNotWait)
{
    // The wait would end the program with another status.
    EXPECT_EXIT(
        {
            UTunsetEnv("KELVO_NO_CONSOLE");
            UTdestroyConsole();
            UTsetConsoleWaitAtExit(1);
            UTsetConsoleExitWait([](void *) { _exit(7); }, nullptr);
            UTcreateConsole();
            UTexitFromSignal(3);
        },
        testing::ExitedWithCode(3), "");
}
