// The console window's text: line breaks of either kind and their pairs
// become one line each, the first lines go past the line limit (from
// KELVO_CONSOLE_LINES) and past the character limit, Close hides the
// window and keeps the text for the next append, Clear empties it; the
// feed from the reader thread holds no more than the window keeps.
#include "si/SI_ConsoleWindow.h"

#include "render/RE_OGLFont.h"
#include "si/SI_Button.h"
#include "sys/SYS_Time.h"
#include "tests/si/SI_GadgetFixture.h"
#include "tests/ui/UI_DisplayFixture.h"
#include "tests/support/KvTestSupport.h"
#include "ui/UI_TextDisplay.h"
#include "ui/UI_Value.h"
#include "util/UT_Env.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class SI_ConsoleWindowTest : public SI_GadgetFixture
{
protected:
    void TearDown() override
    {
        UTunsetEnv("KELVO_CONSOLE_LINES");
        SI_GadgetFixture::TearDown();
    }
    static std::vector<std::string> lines(SI_ConsoleWindow &w)
    {
        std::vector<std::string> out;
        for (int i = 0; i < w.getDisplay()->getLineCount(); i++)
            out.push_back(w.getDisplay()->getLine(i));
        return out;
    }
    void press(SI_Button *b)
    {
        UI_Value *v = b->getValue();
        v->setValue(1);
        v->changed(nullptr);
        deliver();
    }
};

TEST_F(SI_ConsoleWindowTest, LineBreaksBecomeOneLineEach)
{
    struct Case {
        std::vector<std::string> chunks;
        std::vector<std::string> want;
    } cases[] = {
        {{"a\nb\r\nc"}, {"a", "b", "c"}},
        {{"a\n\rb"}, {"a", "b"}},
        {{"a\r", "\nb"}, {"a", "b"}},
        {{"a\r\rb\n\nc"}, {"a", "", "b", "", "c"}},
        {{"a\n\r\nb"}, {"a", "", "b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chunks[0]);
        SI_ConsoleWindow w;
        for (const std::string &s : c.chunks)
            w.append(s.data(), int(s.size()));
        EXPECT_EQ(lines(w), c.want);
        EXPECT_EQ(w.getTitle(), std::string("Kelvo Console"));
        EXPECT_TRUE(w.isOpen());
    }
}

TEST_F(SI_ConsoleWindowTest, FirstLinesGoPastTheLineAndCharacterLimits)
{
    struct Case {
        const char *lines; // KELVO_CONSOLE_LINES, null: unset
        int width;         // characters a line
        int want;          // lines kept
    } cases[] = {
        {"10", 4, 64},   {"64", 4, 64},   {"100", 4, 100}, {"abc", 4, 64},
        {nullptr, 4, 256},
        // 31,872 characters at most: 31 lines of 1,000 and their breaks.
        {"1000", 1000, 31},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines ? c.lines : "(unset)");
        if (c.lines)
            UTsetEnv("KELVO_CONSOLE_LINES", c.lines);
        else
            UTunsetEnv("KELVO_CONSOLE_LINES");
        SI_ConsoleWindow w;
        for (int i = 0; i < 500; i++) {
            std::string line = std::to_string(i);
            line += std::string(size_t(c.width) - line.size(), '.') + "\n";
            w.append(line.data(), int(line.size()));
        }
        const std::vector<std::string> shown = lines(w);
        ASSERT_EQ(int(shown.size()), c.want);
        // The newest lines stay, whole.
        EXPECT_EQ(shown.back().substr(0, 4), "499.");
        EXPECT_EQ(shown.front().substr(0, std::to_string(500 - c.want).size() + 1),
                  std::to_string(500 - c.want) + ".");
        EXPECT_LE(w.getText().size(), size_t(32000 - 128));
    }

    // One chunk of many lines trims at once.
    UTsetEnv("KELVO_CONSOLE_LINES", "10");
    SI_ConsoleWindow w;
    std::string many;
    for (int i = 0; i < 5000; i++)
        many += "x" + std::to_string(i) + "\r\n";
    w.append(many.data(), int(many.size()));
    const std::vector<std::string> shown = lines(w);
    ASSERT_EQ(shown.size(), 64u);
    EXPECT_EQ(shown.front(), "x4936");
    EXPECT_EQ(shown.back(), "x4999");
}

TEST_F(SI_ConsoleWindowTest, CloseHidesAndKeepsTheTextClearEmptiesIt)
{
    SI_ConsoleWindow w;
    w.append("first\n", 6);
    ASSERT_TRUE(w.isOpen());
    press(w.getCloseButton());
    EXPECT_FALSE(w.isOpen());
    EXPECT_EQ(w.getText(), "first\r\n");
    // The next text shows it again with the earlier lines.
    w.append("second\n", 7);
    EXPECT_TRUE(w.isOpen());
    EXPECT_EQ(lines(w), (std::vector<std::string>{"first", "second"}));
    press(w.getClearButton());
    EXPECT_TRUE(w.isOpen());
    EXPECT_EQ(w.getText(), "");
    EXPECT_EQ(w.getDisplay()->getLineCount(), 0);
    w.append("third", 5);
    EXPECT_EQ(lines(w), (std::vector<std::string>{"third"}));
}

// Text posted on another thread waits in the feed, never more of it than
// the window keeps, until the main loop takes it to the window.
TEST_F(SI_ConsoleWindowTest, FeedCarriesTextToTheWindowBounded)
{
    SI_ConsoleWindow w;
    SI_ConsoleFeed feed(&w);
    // The feed wakes the loop itself: the input thread needs no tick for
    // it.
    const int counted = queue->getGeneratorCount();
    queue->addGenerator(&feed);
    EXPECT_EQ(queue->getGeneratorCount(), counted);
    EXPECT_EQ(feed.eventsWaiting(), 0);
    std::thread writer([&]() {
        const std::string line(99, 'y');
        for (int i = 0; i < 2000; i++)
            feed.post((line + "\n").data(), 100);
        feed.post("last\n", 5);
    });
    writer.join();
    EXPECT_EQ(feed.eventsWaiting(), 1);
    EXPECT_LE(feed.pendingSize(), size_t(32000 - 128));
    EXPECT_FALSE(w.isOpen());
    feed.getEvent();
    EXPECT_EQ(feed.eventsWaiting(), 0);
    EXPECT_EQ(feed.pendingSize(), 0u);
    EXPECT_TRUE(w.isOpen());
    ASSERT_GT(w.getDisplay()->getLineCount(), 0);
    EXPECT_EQ(lines(w).back(), "last");
    queue->removeGenerator(&feed);
}

TEST_F(SI_ConsoleWindowTest, AWindowThatCannotShowIsToldOnce)
{
    // No renderer: the window has nowhere to appear.
    SI_ConsoleWindow w;
    testing::internal::CaptureStderr();
    w.append("one\n", 4);
    w.append("two\n", 4);
    const std::string told = testing::internal::GetCapturedStderr();
    const std::string message = "Kelvo Error: Could not display the Kelvo Console.\n\n"
                                "Some error messages will not be visible.\n";
    const size_t at = told.find(message);
    ASSERT_NE(at, std::string::npos) << told;
    EXPECT_EQ(told.find(message, at + 1), std::string::npos) << told;
    EXPECT_EQ(lines(w), (std::vector<std::string>{"one", "two"}));
}

// The console window on a display.
class SI_ConsoleWindowScreenTest : public UI_DisplayFixture
{
};

TEST_F(SI_ConsoleWindowScreenTest, TheUserCanShrinkItTo180By90Pixels)
{
    // 20 by 10 times the pixels of a 5 by 5 unit square (8 by 8 at 1.5
    // and 1.625 pixels a unit) plus one.
    SI_ConsoleWindow w;
    w.append("text\n", 5);
    ASSERT_TRUE(w.getRenderWindow());
    const float ppu = float(UIpixelsPerUnit(render.get()));
    EXPECT_FLOAT_EQ(w.getMinimumWidth() * ppu, 180.0f);
    EXPECT_FLOAT_EQ(w.getMinimumHeight() * ppu, 90.0f);
    EXPECT_GT(w.getWidth(), 180);
}

// A line wider than the window breaks at its blanks, and a word wider
// than the window after the last character that fits: no line runs past
// the right edge, where its end could not be read, and no character is
// lost. A wider window breaks the same text again, at its new width.
TEST_F(SI_ConsoleWindowScreenTest, LongLinesBreakToTheWindowsWidth)
{
    // The program's own font files: lines are measured in real glyphs.
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
    SI_ConsoleWindow w;
    std::string words;
    for (int i = 0; i < 40; i++)
        words += "word" + std::to_string(i) + " ";
    words += "END";
    const std::string longWord(300, 'x');
    const std::string text = "short\n" + words + "\n" + longWord + "\n";
    w.append(text.data(), int(text.size()));
    ASSERT_TRUE(w.getRenderWindow());
    auto check = [&]() -> int {
        UI_TextDisplay *d = w.getDisplay();
        RE_OGLFont *font = d->getFont();
        EXPECT_GT(font ? font->getStringWidth(longWord.c_str()) : 0, d->getWidth());
        std::vector<std::string> wordLines, longLines;
        for (int i = 0; i < d->getLineCount(); i++) {
            const std::string &line = d->getLine(i);
            EXPECT_LE(font->getStringWidth(line.c_str()), d->getWidth() - 10) << line;
            if (i > 0)
                (line[0] == 'x' ? longLines : wordLines).push_back(line);
        }
        EXPECT_EQ(d->getLineCount() > 0 ? d->getLine(0) : "", "short");
        std::string joinedWords, joinedLong;
        for (const std::string &l : wordLines)
            joinedWords += (joinedWords.empty() ? "" : " ") + l;
        for (const std::string &l : longLines)
            joinedLong += l;
        EXPECT_EQ(joinedWords, words);
        EXPECT_EQ(joinedLong, longWord);
        EXPECT_GT(wordLines.size(), 1u);
        EXPECT_GT(longLines.size(), 1u);
        return d->getLineCount();
    };
    const int before = check();
    const float ppu = float(UIpixelsPerUnit(render.get()));
    w.setSize(2.0f * float(w.getWidth()) / ppu, float(w.getHeight()) / ppu);
    w.layout(render.get());
    EXPECT_LT(check(), before);
    UTunsetEnv("KELVO_PATH");
}

TEST_F(SI_ConsoleWindowScreenTest, WaitAtExitLastsUntilTheUserClosesTheWindow)
{
    // Standard output leads nowhere: the console's text is for the window.
    fflush(stdout);
    const int saved = dup(1);
    ASSERT_GE(saved, 0);
    const int null = open("/dev/null", O_WRONLY);
    ASSERT_GE(null, 0);
    dup2(null, 1);
    close(null);
    // What is seen is checked once standard output is back (the test's
    // messages go there).
    bool opened = false, native = false, closed = false;
    double waited = 0;
    std::string text;
    {
        UT_Console console;
        SIattachConsoleWindow(&console);
        // Nothing shows yet: the wait is over at once.
        SIwaitForConsoleWindow();
        fputs("last words\n", stdout);
        opened = pumpUntil([] { return SIgetConsoleWindow()->isOpen(); }, 3000);
        SI_ConsoleWindow *w = SIgetConsoleWindow();
        native = w->getRenderWindow() != nullptr;
        if (opened && native) {
            // The user closes the window as a window manager asks it to.
            const unsigned long id = w->getNativeWindow();
            std::thread user([id] {
                SYSsleepMs(300);
                Display *xd = XOpenDisplay(nullptr);
                if (!xd)
                    return;
                XEvent e;
                memset(&e, 0, sizeof(e));
                e.xclient.type = ClientMessage;
                e.xclient.window = Window(id);
                e.xclient.message_type = XInternAtom(xd, "WM_PROTOCOLS", False);
                e.xclient.format = 32;
                e.xclient.data.l[0] = long(XInternAtom(xd, "WM_DELETE_WINDOW", False));
                e.xclient.data.l[1] = CurrentTime;
                XSendEvent(xd, Window(id), False, NoEventMask, &e);
                XFlush(xd);
                XCloseDisplay(xd);
            });
            const auto t0 = std::chrono::steady_clock::now();
            SIwaitForConsoleWindow();
            waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            user.join();
            closed = !w->isOpen();
            text = w->getText();
        }
        SIdetachConsoleWindow();
    }
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(native);
    EXPECT_TRUE(closed);
    EXPECT_GE(waited, 0.25);
    EXPECT_EQ(text.substr(0, 12), "last words\r\n");
}

} // namespace
