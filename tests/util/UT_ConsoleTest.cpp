#include "util/UT_Console.h"

#include "sys/SYS_Time.h"
#include "util/UT_Env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "tests/support/KvTestSupport.h"

TEST(UT_ConsoleTest, LineLimitFromEnvironment)
{
    struct Case {
        const char *value;
        int want;
    } cases[] = {{"10", 64}, {"64", 64}, {"100", 100}, {nullptr, 256}};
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
    kvtest::ScratchDir scratch;
    std::string outFile = scratch.file("stdout.txt");
    std::string errFile = scratch.file("stderr.txt");
    fflush(stdout);
    fflush(stderr);
    int savedOut = dup(1);
    int savedErr = dup(2);
    int fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    dup2(fd, 1);
    close(fd);
    fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    dup2(fd, 2);
    close(fd);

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
    fflush(stdout);
    fflush(stderr);
    dup2(savedOut, 1);
    close(savedOut);
    dup2(savedErr, 2);
    close(savedErr);
    std::string passed, passedErr;
    ASSERT_TRUE(kvtest::readFile(outFile, passed));
    ASSERT_TRUE(kvtest::readFile(errFile, passedErr));
    EXPECT_EQ(passed, std::string("first\nnul\0inside\n", 17));
    EXPECT_EQ(passedErr, "from stderr\n");
    EXPECT_EQ(seen.size(), passed.size() + passedErr.size());
    EXPECT_NE(seen.find(passed), std::string::npos);
    EXPECT_NE(seen.find(passedErr), std::string::npos);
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
