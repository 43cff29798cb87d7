#include "tests/support/KvFixedFont.h"
#include "tests/support/KvTestSupport.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_ScrollValue.h"
#include "ui/UI_TextDisplay.h"
#include "ui/UI_Value.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

namespace {

// Without a render the display has no font: every line is one pixel high
// and no pixels wide, which is enough for the store and the files.
class UI_TextDisplayTest : public UI_GadgetFixture
{
protected:
    std::unique_ptr<UI_TextDisplay> display(int rows = 4)
    {
        std::unique_ptr<UI_TextDisplay> t(
            new UI_TextDisplay(nullptr, 20, rows, nullptr));
        t->setSize(20, 1); // 200 by 10 pixels
        return t;
    }
    static std::vector<std::string> lines(const UI_TextDisplay &t)
    {
        std::vector<std::string> out;
        for (int i = 0; i < t.getLineCount(); i++)
            out.push_back(t.getLine(i));
        return out;
    }
};

} // namespace

TEST_F(UI_TextDisplayTest, StoreKeepsTheLastLinesAndDropsTheirSelection)
{
    auto t = display();
    for (int i = 0; i < 2000; i++)
        t->addLine(std::to_string(i).c_str(), i == 1999);
    // Select on the first line: scrolled to the top, its strip is at the
    // top of the 10-pixel field.
    t->scrollTo(0, 0, 0);
    UI_Event press = pointer(UI_BUTTON, 6, 7, UI_BUTTON_LEFT);
    t->beginPress(&press);
    EXPECT_EQ(t->getSelectionLine(), 0);
    for (int i = 2000; i < 2005; i++)
        t->addLine(std::to_string(i).c_str(), i == 2004);
    EXPECT_EQ(t->getLineCount(), 2000);
    EXPECT_EQ(t->getLine(0), "5");
    EXPECT_EQ(t->getLine(1999), "2004");
    EXPECT_EQ(t->getSelectionLine(), -1);
    char last[3];
    EXPECT_EQ(t->getLastLine(last, sizeof(last)), 2);
    EXPECT_STREQ(last, "20");
    // A smaller limit drops the oldest at once.
    t->setMaxLines(10);
    EXPECT_EQ(t->getLineCount(), 9);
    EXPECT_EQ(t->getLine(8), "2004");
}

TEST_F(UI_TextDisplayTest, AppendingItsOwnOldestLineWhenFull)
{
    // The oldest line is dropped while its own text is being stored.
    auto t = display();
    t->setMaxLines(3);
    for (const char *l : {"first line", "b", "c"})
        t->addLine(l, 0);
    t->appendText(t->getLine(0).c_str());
    EXPECT_EQ(t->getLine(2), "first line");
    t->replaceLastLine(t->getLine(2).c_str(), 0);
    EXPECT_EQ(t->getLine(2), "first line");
}

TEST_F(UI_TextDisplayTest, TabsExpandAsExpandDoes)
{
    const char *cases[] = {"a\tb", "\t", "abcdefgh\tx", "abcdefg\tx",
                           "a\t\tb", "12345678901\t|"};
    const bool haveExpand = kvtest::haveProgram("/usr/bin/expand");
    for (const char *c : cases)
    {
        SCOPED_TRACE(c);
        std::string out = UI_TextDisplay::expandTabs(c);
        if (haveExpand)
        {
            kvtest::ScratchDir dir;
            ASSERT_TRUE(kvtest::writeFile(dir.file("in"), c));
            std::string expected;
            ASSERT_EQ(kvtest::runCommand("/usr/bin/expand -t 8 '" +
                                             dir.file("in") + "'",
                                         &expected),
                      0);
            EXPECT_EQ(out, expected);
        }
    }
    EXPECT_EQ(UI_TextDisplay::expandTabs("a\tb"), "a       b");
}

TEST_F(UI_TextDisplayTest, AppendSplitsAtLineEndsAndModesFollowTheValue)
{
    auto t = display();
    t->appendText("x\ny\n");
    EXPECT_EQ(lines(*t), (std::vector<std::string>{"x", "y"}));
    t->appendText("z");
    EXPECT_EQ(t->getLineCount(), 3);
    t->replaceLastLine("w", 0);
    EXPECT_EQ(t->getLine(2), "w");

    UI_Value v("one\ntwo");
    t->setValue(&v);
    t->setMode(UI_TEXTDISPLAY_TEXT);
    t->valueChanged(1);
    EXPECT_EQ(lines(*t), (std::vector<std::string>{"one", "two"}));
    t->setMode(UI_TEXTDISPLAY_APPEND);
    t->valueChanged(1);
    EXPECT_EQ(t->getLineCount(), 4);
}

TEST_F(UI_TextDisplayTest, LoadFileReadsAnUnchangedFileOnce)
{
    kvtest::ScratchDir dir;
    const std::string path = dir.file("f.txt");
    ASSERT_TRUE(kvtest::writeFile(path, "first\n"));
    struct utimbuf times = {1000000000, 1000000000};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
    auto t = display();
    t->setFileName(path.c_str());
    t->loadFile(0);
    // A line read from a file keeps its line end.
    EXPECT_EQ(lines(*t), (std::vector<std::string>{"first\n"}));
    // Same time: not read again without force.
    ASSERT_TRUE(kvtest::writeFile(path, "second\r\nlast"));
    ASSERT_EQ(utime(path.c_str(), &times), 0);
    t->loadFile(0);
    EXPECT_EQ(lines(*t), (std::vector<std::string>{"first\n"}));
    // Forced, it reads again. The carriage return before a line end goes,
    // as it does where a file opened as text is read as text: a file
    // written with CR LF line ends shows and copies the same lines as one
    // written with LF alone, instead of a stray control character at the
    // end of each line and in every copied selection.
    t->loadFile(1);
    EXPECT_EQ(lines(*t), (std::vector<std::string>{"second\n", "last"}));
}

// Removing the widest line leaves the scroll range of the lines that are
// left: a kept width of the line that is gone would let the text scroll
// sideways into blank space. The other widths and the height stay as they
// were.
TEST_F(UI_TextDisplayTest, RemovingTheWidestLineNarrowsTheText)
{
    KvFixedFont font;
    auto t = display();
    t->setFont(&font);
    t->addLine("a", 0);
    t->addLine("a much wider line", 0);
    t->addLine("ab", 1);
    const int narrow = font.getStringWidth("ab");
    const int height = t->getTextHeight();
    ASSERT_GT(t->getLongestWidth(), narrow);
    const struct {
        int index, answer, count;
    } cases[] = {{3, 0, 3}, {-1, 0, 3}, {1, 1, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(t->removeLine(c.index), c.answer);
        EXPECT_EQ(t->getLineCount(), c.count);
    }
    EXPECT_EQ(lines(*t), (std::vector<std::string>{"a", "ab"}));
    EXPECT_EQ(t->getLongestWidth(), narrow);
    EXPECT_EQ(t->getTextHeight(), height);
}

// The failure line is a change of the text like any other: the time of the
// file loaded before no longer stands for what is shown, so the file, back
// with that same time, is read again without force.
TEST_F(UI_TextDisplayTest, AFileBackAfterAFailedLoadIsReadAgain)
{
    kvtest::ScratchDir dir;
    const std::string path = dir.file("f.txt");
    ASSERT_TRUE(kvtest::writeFile(path, "first\n"));
    struct utimbuf times = {1000000000, 1000000000};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
    auto t = display();
    t->setFileName(path.c_str());
    t->loadFile(0);
    ASSERT_EQ(lines(*t), (std::vector<std::string>{"first\n"}));
    ASSERT_EQ(std::remove(path.c_str()), 0);
    t->loadFile(0);
    ASSERT_EQ(t->getLineCount(), 1);
    EXPECT_EQ(t->getLine(0).rfind("Can't access \"", 0), 0u) << t->getLine(0);
    ASSERT_TRUE(kvtest::writeFile(path, "first\n"));
    ASSERT_EQ(utime(path.c_str(), &times), 0);
    t->loadFile(0);
    EXPECT_EQ(lines(*t), (std::vector<std::string>{"first\n"}));
}

TEST_F(UI_TextDisplayTest, FileModeListsAFolderAndReportsAMissingFile)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    kvtest::ScratchDir dir;
    for (const char *f : {"a", "b.txt", "c d"})
        ASSERT_TRUE(kvtest::writeFile(dir.file(f), "x"));
    std::string listing;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 -c \"import os,sys; "
                                 "print('\\n'.join(os.listdir(sys.argv[1])))\" '" +
                                     dir.path() + "'",
                                 &listing),
              0);
    // The listing leaves out ".", not "..".
    std::set<std::string> expected = {".."};
    std::istringstream in(listing);
    for (std::string l; std::getline(in, l);)
        expected.insert(l);

    auto t = display();
    t->setMode(UI_TEXTDISPLAY_FILE);
    UI_Value v(dir.path().c_str());
    t->setValue(&v);
    // Closed: the file is read when the display opens.
    t->valueChanged(1);
    EXPECT_EQ(t->getLineCount(), 0);
    t->doOpen();
    ASSERT_TRUE(t->isOpen());
    std::vector<std::string> got = lines(*t);
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expected);

    UI_Value missing(dir.file("nothere").c_str());
    t->setValue(&missing);
    t->valueChanged(1);
    ASSERT_EQ(t->getLineCount(), 1);
    EXPECT_EQ(t->getLine(0), "Can't access \"" + dir.file("nothere") +
                                 "\": No such file or directory");
}

// Synth content reads only its own reach. A name outside it, or one that
// is nowhere in it, fails as a missing status does, "Can't access" with the
// reason; a folder of its scratch (which it may not list) is a name of an
// invalid type. No line shows what lies outside.
TEST_F(UI_TextDisplayTest, SynthContentReadsOnlyWhatItsAccessAllows)
{
    kvtest::ScratchDir scratch, outside;
    ASSERT_TRUE(kvtest::writeFile(scratch.file("mine.txt"), "mine\n"));
    ASSERT_TRUE(kvtest::writeFile(outside.file("secret.txt"), "secret\n"));
    ASSERT_EQ(::mkdir(scratch.file("sub").c_str(), 0700), 0);
    auto t = display();
    t->setAccess(VFS_Access::synth(scratch.path()));
    t->setFileName("mine.txt");
    t->loadFile(1);
    EXPECT_EQ(lines(*t), (std::vector<std::string>{"mine\n"}));
    for (const std::string &name :
         {outside.file("secret.txt"), outside.path(), std::string("/etc"),
          std::string("nothere.txt")})
    {
        SCOPED_TRACE(name);
        t->setFileName(name.c_str());
        t->loadFile(1);
        ASSERT_EQ(t->getLineCount(), 1);
        const std::string head = "Can't access \"" + name + "\": ";
        EXPECT_EQ(t->getLine(0).compare(0, head.size(), head), 0)
            << t->getLine(0);
        EXPECT_GT(t->getLine(0).size(), head.size()) << t->getLine(0);
        EXPECT_NE(t->getLine(0), "secret\n");
    }
    t->setFileName("sub");
    t->loadFile(1);
    EXPECT_EQ(lines(*t),
              (std::vector<std::string>{"\"sub\": Invalid file type."}));
}

TEST_F(UI_TextDisplayTest, ScrollingStopsAtTheEnds)
{
    auto t = display();
    for (int i = 0; i < 30; i++)
        t->addLine("l", i == 29);
    // 30 one-pixel lines in a 10-pixel field: maxY = 30 - 10 + 4.
    EXPECT_EQ(t->getScrollY(), 24);
    t->scrollTo(0, -5, 0);
    EXPECT_EQ(t->getScrollY(), 0);
    t->scrollTo(0, 1000, 0);
    EXPECT_EQ(t->getScrollY(), 24);
    EXPECT_FALSE(t->canScrollX());
}

// The scroll values carry the position as a fraction of the range and the
// steps as fractions of it: 30 one-pixel lines in a 10-pixel field leave 6
// pixels visible, a range of 24, a line step of 1/24, a page step of 6/24
// and a page fraction of 6/30; a text that fits has steps 0 and fraction 1.
// A line as wide as an int holds (the font's widths saturate there) in a
// display narrower than its 8 pixels of slack still scrolls: the range is
// the width less W - 8, kept at the int's end, not wrapped negative.
TEST_F(UI_TextDisplayTest, AWidestPossibleLineStillScrolls)
{
    struct HugeFont : KvFixedFont
    {
        int getCharWidth(char) override { return 30000; }
        int getStringWidth(const char *) override { return INT_MAX; }
    } font;
    for (float units : {0.5f, 20.0f})
    {
        SCOPED_TRACE(units);
        auto t = display();
        t->setSize(units, 1);
        t->setFont(&font);
        t->addLine("wide", 1);
        ASSERT_EQ(t->getLongestWidth(), INT_MAX);
        EXPECT_TRUE(t->canScrollX());
        t->scrollTo(INT_MAX, 0, 0);
        EXPECT_EQ(t->getScrollX(),
                  int(std::min<long long>(
                      (long long)INT_MAX - t->getWidth() + 8, INT_MAX)));
    }
}

TEST_F(UI_TextDisplayTest, ScrollValuesFollowAsFractions)
{
    auto t = display();
    UI_ScrollValue v(0, 0, 0, 1);
    t->setVerticalValue(&v);
    for (int i = 0; i < 3; i++)
        t->addLine("l", i == 2);
    EXPECT_FLOAT_EQ(v.getLineStep(), 0.0f);
    EXPECT_FLOAT_EQ(v.getPageStep(), 0.0f);
    EXPECT_FLOAT_EQ(v.pageValue.getFloat(), 1.0f);
    for (int i = 0; i < 27; i++)
        t->addLine("l", i == 26);
    EXPECT_FLOAT_EQ(v.getLineStep(), 1.0f / 24);
    EXPECT_FLOAT_EQ(v.getPageStep(), 6.0f / 24);
    EXPECT_FLOAT_EQ(v.pageValue.getFloat(), 6.0f / 30);
    EXPECT_FLOAT_EQ(v.getFloat(), 1.0f);
    t->scrollTo(0, 12, 1);
    EXPECT_FLOAT_EQ(v.getFloat(), 0.5f);
    t->scrollTo(0, -5, 1);
    EXPECT_FLOAT_EQ(v.getFloat(), 0.0f);
    // The value moved from outside: limited to [0, 1], the display follows
    // with the integer part of fraction x range.
    v.setValue(0.75f);
    UI_Event e(UI_VALUE_CHANGE, t.get(), &v);
    e.value = &v;
    t->handleEvent(&e);
    EXPECT_EQ(t->getScrollY(), 18);
    v.setValue(1.5f);
    t->handleEvent(&e);
    EXPECT_FLOAT_EQ(v.getFloat(), 1.0f);
    EXPECT_EQ(t->getScrollY(), 24);
    t->setVerticalValue(nullptr);
}

namespace {

// A feel whose drag part offers text items (kind "text", items 0, 1, …).
class TextOffer : public UI_Feel
{
public:
    std::vector<std::string> items;
    void *getDragData(const char *kind, int index) override
    {
        if (!kind || std::string(kind) != "text" || index < 0 ||
            index >= int(items.size()))
            return nullptr;
        return const_cast<char *>(items[size_t(index)].c_str());
    }
};

// The keys a display hands up to its parent.
class KeyLog : public UI_Feel
{
public:
    std::string typed;
    void keyPressed(UI_Event *e) override
    {
        if (e->type == UI_KEYBOARD)
            typed += char(e->state.value);
    }
};

} // namespace

// A drop of text arrives as typing: the items joined with blanks, one
// keyboard record a character, passed on where the display sends keys;
// the display takes text from any other feel, never from itself, and
// nothing from a feel that offers no text.
TEST_F(UI_TextDisplayTest, DroppedTextArrivesAsTyping)
{
    KeyLog parent;
    auto t = display();
    parent.appendChild(t.get());
    TextOffer none, words;
    words.items = {"frame", "12", "ok"};
    EXPECT_EQ(t->dropTest(&none.dragSource()), 0);
    EXPECT_EQ(t->dropTest(&words.dragSource()), 1);
    EXPECT_EQ(t->dropTest(&t->dragSource()), -1);
    std::vector<UI_DropChoice> choices;
    t->dropChoices(&words.dragSource(), choices);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].kind, "text");
    EXPECT_EQ(choices[0].label, "Text");
    EXPECT_EQ(t->dropAccept(&words.dragSource(), "text"), 1);
    EXPECT_EQ(parent.typed, "frame 12 ok");
    // Another kind is the feel's to refuse; the text is unchanged.
    EXPECT_EQ(t->dropAccept(&words.dragSource(), "file"), 0);
    EXPECT_EQ(parent.typed, "frame 12 ok");
    EXPECT_EQ(t->getLineCount(), 0);
    parent.removeChild(t.get());
}

// The drop choice offers a long text by its start: up to 40 characters
// as they are, more cut to the first 38.
TEST_F(UI_TextDisplayTest, ALongDroppedTextIsOfferedByItsFirst38Characters)
{
    auto t = display();
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ";
    const struct {
        size_t length;
        size_t offered;
    } cases[] = {{1, 1}, {38, 38}, {40, 40}, {41, 38}, {46, 38}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        TextOffer offer;
        offer.items = {letters.substr(0, c.length)};
        std::vector<UI_DropChoice> choices;
        t->dropChoices(&offer.dragSource(), choices);
        ASSERT_EQ(choices.size(), 1u);
        EXPECT_EQ(std::string(static_cast<const char *>(choices[0].data)),
                  letters.substr(0, c.offered));
    }
}

// A drag with the left button alone selects within the line under the
// press and the release copies the selection to the system clipboard,
// owned by the display's window; other buttons pan and copy nothing.
TEST_F(UI_TextDisplayTest, TheReleaseCopiesTheSelectionToTheClipboard)
{
    UI_ClipboardGenerator generator;
    queue->addGenerator(&generator);
    UI_NativeTop top(42);
    std::unique_ptr<UI_TextDisplay> t(
        new UI_TextDisplay(nullptr, 20, 4, nullptr));
    t->setSize(20, 1); // 200 by 10 pixels, lines 1 pixel high and wide
    top.appendChild(t.get());
    t->setText("hello world");
    // Column c ends 5 + c pixels from the left edge; the line lies at y 7.
    const struct
    {
        int buttons;
        const char *copied;
    } cases[] = {{UI_BUTTON_LEFT, "hello"},
                 {UI_BUTTON_MIDDLE, nullptr},
                 {UI_BUTTON_LEFT | UI_BUTTON_RIGHT, nullptr}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.buttons);
        generator.clipboard.clear();
        generator.clipboard.lastOwner = -1;
        UI_Event press = pointer(UI_BUTTON, 5, 7, c.buttons);
        t->beginPress(&press);
        UI_Event drag = pointer(UI_MOTION, 9, 7, c.buttons);
        t->dragMoved(&drag);
        UI_Event release = pointer(UI_BUTTON, 10, 7, 0);
        t->loseFocus(&release);
        if (c.copied)
        {
            EXPECT_STREQ(generator.clipboard.getText(), c.copied);
            EXPECT_EQ(generator.clipboard.lastOwner, 42);
        }
        else
            EXPECT_EQ(generator.clipboard.getText(), nullptr);
    }
    top.removeChild(t.get());
    queue->removeGenerator(&generator);
}

// Replacing the line that holds the selection keeps the selection within
// the columns of the new line before its first highlight mark.
TEST_F(UI_TextDisplayTest, ReplacingTheSelectedLineLimitsTheSelection)
{
    auto t = display();
    t->setText("hello world");
    UI_Event press = pointer(UI_BUTTON, 5, 7, UI_BUTTON_LEFT);
    t->beginPress(&press);
    UI_Event drag = pointer(UI_MOTION, 11, 7, UI_BUTTON_LEFT);
    t->dragMoved(&drag);
    ASSERT_EQ(t->getSelectionLine(), 0);
    ASSERT_EQ(t->getSelectionEnd(), 6);
    t->replaceLastLine("ab\002cdefgh", 0);
    EXPECT_EQ(t->getLine(0), "ab\002cdefgh");
    EXPECT_EQ(t->getSelectionStart(), 0);
    EXPECT_EQ(t->getSelectionEnd(), 2);
}

// A press with anything but the left button alone pans: the text follows
// the pointer (y counts upward, so moving up scrolls down), and each step
// is measured from the last one. The left button alone selects and never
// moves the text.
TEST_F(UI_TextDisplayTest, DraggingWithOtherButtonsPansTheText)
{
    std::string text;
    for (int i = 0; i < 30; i++)
        text += "line\n";
    const struct
    {
        int buttons;
        int afterFirst, afterSecond;
    } cases[] = {{UI_BUTTON_MIDDLE, 3, 5},
                 {UI_BUTTON_RIGHT, 3, 5},
                 {UI_BUTTON_LEFT | UI_BUTTON_RIGHT, 3, 5},
                 {UI_BUTTON_LEFT, 0, 0}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.buttons);
        auto t = display();
        t->setText(text.c_str()); // 30 lines 1 pixel high: maxY 24
        ASSERT_EQ(t->getScrollY(), 0);
        UI_Event press = pointer(UI_BUTTON, 5, 7, c.buttons);
        t->beginPress(&press);
        UI_Event up3 = pointer(UI_MOTION, 5, 10, c.buttons);
        t->dragMoved(&up3);
        EXPECT_EQ(t->getScrollY(), c.afterFirst);
        UI_Event up2 = pointer(UI_MOTION, 5, 12, c.buttons);
        t->dragMoved(&up2);
        EXPECT_EQ(t->getScrollY(), c.afterSecond);
        UI_Event release = pointer(UI_BUTTON, 5, 12, 0);
        t->loseFocus(&release);
        EXPECT_EQ(t->getScrollY(), c.afterSecond);
    }
}
