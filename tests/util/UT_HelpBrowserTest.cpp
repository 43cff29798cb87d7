#include "util/UT_HelpBrowser.h"

#include "tests/support/KvTestSupport.h"
#include "util/UT_Env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Puts a stand-in "xdg-open" first on PATH that appends its arguments, one
// per line, to a log file.
class UT_HelpBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *path = UTgetEnv("PATH");
        mySavedPath = path ? path : "";
        myLog = myDir.file("opened.log");
        std::string script = myDir.file("xdg-open");
        ASSERT_TRUE(kvtest::writeFile(
            script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                        myLog + "'; done\n"));
        fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
        UTsetEnv("PATH", (myDir.path() + ":" + mySavedPath).c_str());
    }
    void TearDown() override { UTsetEnv("PATH", mySavedPath.c_str()); }

    // The log once it holds the wanted number of lines (the opener runs in
    // the background).
    std::string waitForLines(int lines)
    {
        std::string text;
        for (int i = 0; i < 500; i++)
        {
            text.clear();
            kvtest::readFile(myLog, text);
            int n = 0;
            for (char c : text)
                n += c == '\n';
            if (n >= lines)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return text;
    }

    kvtest::ScratchDir myDir;
    std::string myLog;
    std::string mySavedPath;
};

TEST_F(UT_HelpBrowserTest, PagesOpenAsOneArgument)
{
    if (!kvtest::haveProgram("sh"))
        GTEST_SKIP() << "no sh";
    UT_HelpBrowser browser;
    // Each page is opened and waited for in turn, so the log keeps order.
    browser.showSupportPage("Install Help");
    waitForLines(1);
    browser.showDialogHelp("Render");
    waitForLines(2);
    browser.showManualPage("Intro/Start");
    waitForLines(3);
    browser.showManualPage(nullptr);
    std::string log = waitForLines(4);
    // The server address keeps its scheme, which the desktop's opener
    // needs to take the text as a web address rather than a file path.
    std::string server = UT_HelpBrowser::makeUrl("");
    EXPECT_EQ(server.substr(0, 8), "https://");
    EXPECT_EQ(server.back(), '/');
    EXPECT_EQ(log, server + "Support/Install Help.asp\n" + server +
                       "Tools/Kelvo000/Manual/Interface/Dialogs/Render.html\n" +
                       server + "Tools/Kelvo000/Manual/Intro/Start.html\n" +
                       server + "Tools/Kelvo000/Manual/.html\n");
}

TEST_F(UT_HelpBrowserTest, MissingOpenerIsHarmless)
{
    UTsetEnv("PATH", myDir.file("empty").c_str());
    UT_HelpBrowser browser;
    browser.showSupportPage("x");
    SUCCEED();
}

} // namespace

TEST(UT_DragTypesTest, HelpBrowserIsOneObject)
{
    UT_HelpBrowser *a = UTgetHelpBrowser();
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, UTgetHelpBrowser());
}
