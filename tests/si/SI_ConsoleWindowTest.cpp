// The console window's text: line breaks of either kind and their pairs
// become one line each, the first lines go past the line limit (from
// KELVO_CONSOLE_LINES) and past the character limit, Close hides the
// window and keeps the text for the next append, Clear empties it; the
// feed from the reader thread holds no more than the window keeps.
#include "si/SI_ConsoleWindow.h"

#include "si/SI_Button.h"
#include "tests/si/SI_GadgetFixture.h"
#include "ui/UI_TextDisplay.h"
#include "ui/UI_Value.h"
#include "util/UT_Env.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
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

} // namespace
