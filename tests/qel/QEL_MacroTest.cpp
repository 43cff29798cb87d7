// Macro definitions and the include-stack entry: how definitions parse and
// instantiate, how joined lines keep line numbers in step, and how
// conditional levels stack.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "qel/QEL_Include.h"
#include "qel/QEL_Macro.h"

TEST(QEL_Macro, DefinitionsParse)
{
    struct Case
    {
        const char *text;
        int allowEquals;
        const char *name;
        int parms;
        const char *body;
    } cases[] = {
        {"F(a,b) a##b a", 0, "F", 2, " #0##1# #0#"},
        {"X", 0, "X", -1, " 1"},
        // Only white space after the name counts as no text: read word for
        // word, the carriage return a CRLF file leaves on "#define X" would
        // make a body of one space, and "#if X" a syntax error.
        {"X   ", 0, "X", -1, " 1"},
        {"X\r", 0, "X", -1, " 1"},
        {"X 5", 0, "X", -1, " 5"},
        {"X \t 5  ", 0, "X", -1, " 5 "},
        {"X 7 + 1\r\n", 0, "X", -1, " 7 + 1"},
        {"  Y(x) (x*x)", 0, "Y", 1, " (#0#*#0#)"},
        {"G() body", 0, "G", 0, " body"},
        {"H( p , q ) q p pq p ## q", 0, "H", 2, " #1# #0# pq #0# ## #1#"},
        {"K(a) a\nignored", 0, "K", 1, " #0#"},
        {"D(a, a, b) a b", 0, "D", 3, " #0# #2#"},
        {"N=5", 1, "N", -1, "5"},
        {"N=5", 0, "#illegal", -1, ""},
        {"__qel_major=015", 1, "__qel_major", -1, "015"},
        {"9x 1", 0, "#illegal", -1, ""},
        {"", 0, "#illegal", -1, ""},
    };
    QELresetIllegalMacroCount();
    int illegal = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text);
        QEL_Macro m(c.text, c.allowEquals);
        if (std::string(c.name) == "#illegal")
        {
            EXPECT_EQ("#illegal" + std::to_string(illegal++) + "#", m.getName());
            continue;
        }
        EXPECT_EQ(c.name, m.getName());
        EXPECT_EQ(c.parms, m.getParmCount());
        EXPECT_EQ(c.body, m.getBody());
    }
}

TEST(QEL_Macro, Instantiates)
{
    std::string out;
    QEL_Macro("F(a,b) a##b a", 0).instantiate({"x", "y"}, out);
    EXPECT_EQ(" xy x", out);
    out.clear();
    // Markers at or above the parameter count and lone "#" stay as text.
    QEL_Macro("G(a) #a# a #1# # #", 0).instantiate({"v"}, out);
    EXPECT_EQ(" #v# v #1# # #", out);
    // A result over the limit appends nothing.
    out = "keep:";
    EXPECT_FALSE(QEL_Macro("W(a) a a a", 0).instantiate({"0123456789"}, out, 32));
    EXPECT_EQ("keep:", out);
    EXPECT_TRUE(QEL_Macro("W(a) a a a", 0).instantiate({"0123456789"}, out, 33));
    EXPECT_EQ("keep: 0123456789 0123456789 0123456789", out);
    out = "keep:";
    QEL_Macro("X 5", 0).instantiate({}, out);
    EXPECT_EQ("keep: 5", out);
}

namespace {

std::vector<std::string> entryLines(const std::string &text, std::vector<int> *numbers)
{
    std::istringstream in(text);
    QEL_IncludeEntry entry;
    std::unique_ptr<QEL_InputSource> src(new QEL_FileSource());
    src->setStream(&in);
    // An empty path: the source keeps the stream it was given.
    entry.open("", std::move(src), VFS_Access::trusted());
    std::vector<std::string> lines;
    std::string line;
    while (entry.readLine(line) > 0)
    {
        lines.push_back(line);
        if (numbers)
            numbers->push_back(entry.getLineNumber());
    }
    return lines;
}

} // namespace

// A backslash at the end joins the next line; as many empty lines follow
// as were joined, so line numbers stay in step. A last line without its
// newline still counts.
TEST(QEL_IncludeEntry, JoinedLinesKeepLineNumbers)
{
    std::vector<int> numbers;
    EXPECT_EQ((std::vector<std::string>{"a b c\n", "\n", "\n", "d\n", "e\n", "\n", "\n", "f"}),
              entryLines("a \\\nb \\\nc\nd\n\\\n\\\ne\nf", &numbers));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}), numbers);
    // A joined line at the end of the file is delivered, and its owed line.
    EXPECT_EQ((std::vector<std::string>{"x y", "\n"}), entryLines("x \\\ny", nullptr));
}

// Physical lines are read whole, not in pieces of 8191 characters (a
// piece would end the line there and start a new one with the rest,
// corrupting a long line); a joined line longer than the limit is refused
// instead of growing without bound.
TEST(QEL_IncludeEntry, OverLongLinesAreRefused)
{
    const std::string wide(9000, 'w');
    EXPECT_EQ((std::vector<std::string>{wide + "\n", "z\n"}), entryLines(wide + "\nz\n", nullptr));
    std::string joined;
    for (int i = 0; i < 3; ++i)
        joined += std::string(600 * 1024, 'x') + "\\\n";
    joined += "end\n";
    std::istringstream in(joined);
    QEL_IncludeEntry entry;
    std::unique_ptr<QEL_InputSource> src(new QEL_FileSource());
    src->setStream(&in);
    entry.open("", std::move(src), VFS_Access::trusted());
    std::string line;
    EXPECT_EQ(-1, entry.readLine(line));
}

TEST(QEL_IncludeEntry, ConditionsAndLineDirective)
{
    QEL_IncludeEntry e;
    EXPECT_TRUE(e.isActive());
    EXPECT_EQ(0, e.popCondition());
    EXPECT_EQ(0, e.raiseCondition(1));
    e.pushCondition(QEL_IncludeEntry::COND_NOT_TAKEN);
    EXPECT_FALSE(e.isActive());
    // Inside a level that is not active every level opens skipped.
    e.pushCondition(QEL_IncludeEntry::COND_ACTIVE);
    EXPECT_EQ(QEL_IncludeEntry::COND_SKIPPED, e.getCondition());
    e.raiseCondition(1);
    EXPECT_FALSE(e.isActive());
    EXPECT_EQ(1, e.popCondition());
    EXPECT_EQ(1, e.raiseCondition(1));
    EXPECT_TRUE(e.isActive());
    e.raiseCondition(1);
    EXPECT_EQ(QEL_IncludeEntry::COND_SKIPPED, e.getCondition());

    e.setLine("41 \"dir/sub/new.qel\" 3");
    EXPECT_EQ(41, e.getLineNumber());
    EXPECT_EQ("dir/sub/new.qel", e.getFileName());
    EXPECT_EQ("dir/sub", e.getDirectory());
    e.setLine("7");
    EXPECT_EQ(7, e.getLineNumber());
    EXPECT_EQ("dir/sub/new.qel", e.getFileName());
}
