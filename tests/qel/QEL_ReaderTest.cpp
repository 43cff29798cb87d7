/*
 * Feeds short assembly texts to the reader and checks the cells, symbols, interface records and
 * messages that come out. Programs go in by two routes: loadText hands back a program owned by the
 * fixture's context, or null when the load fails, while tests that look at a program after a
 * failed or interface-only read build a QEL_Code themselves and call its loadText or loadFrom.
 * Messages arrive through the handlers that MessageLog installs, in lists shared by the whole
 * process, so a test that loads more than once clears them between loads. Expected line numbers
 * count from the start of the joined text, declarations included.
 */
#include "tests/qel/QEL_TestOps.h"

#include "qel/QEL_Code.h"
#include "qel/QEL_Op.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qeltest;

namespace {

// The context is made anew for each test, so programs and symbols of one test are not seen by the
// next.
class QEL_ReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ctx.reset(newTestContext()); }
    // Declared before ctx, so it is constructed first and destroyed last: messages sent while the
    // context is built or torn down still reach the log.
    MessageLog log;
    std::unique_ptr<QEL_Context> ctx;
};

const char *const theDecls = "_decl a float local\n_decl b float local\n"
                             "_decl s string local\n_decl c int local\n";

TEST_F(QEL_ReaderTest, DeclarationsOnlyGiveOneReturn)
{
    QEL_Code *code = loadText(*ctx, theDecls);
    ASSERT_TRUE(code) << MessageLog::all();
    // A program with no code lines still gets one cell, a return@, so there is an instruction to
    // run.
    ASSERT_EQ(code->getCells().size(), 1u);
    EXPECT_STREQ(code->getCells()[0].op->getText(), "return@");
    EXPECT_EQ(code->getData().entries(), 4);
}

TEST_F(QEL_ReaderTest, LabelsBecomeDistancesFromTheirInstruction)
{
    // pushinline at cell 10, its popinline at cell 25.
    std::string text = theDecls;
    // Each "set a b" takes three cells, the op and two arguments, so these fill cells 0 to 8 and
    // the nop takes cell 9.
    for (int i = 0; i < 3; i++)
        text += "set a b\n";
    text += "nop\npushinline :P\n";
    // The label argument sits in cell 11, these four lines fill cells 12 to 23 and the second nop
    // takes cell 24, which puts popinline at 25.
    for (int i = 0; i < 4; i++)
        text += "set a b\n";
    text += "nop\n:P\npopinline\n";
    QEL_Code *code = loadText(*ctx, text);
    ASSERT_TRUE(code) << MessageLog::all();
    const auto &cells = code->getCells();
    ASSERT_STREQ(cells[10].op->getText(), "pushinline@L");
    // The distance counts from the op's own cell, not from the label argument: 25 - 10 = 15.
    // Counting from cell 11 would give 14.
    EXPECT_EQ(cells[11].value, 15);
    EXPECT_EQ(cells[11].flags, QEL_CELL_LABEL);
    EXPECT_STREQ(cells[25].op->getText(), "popinline");
    // set a b with floats finds set@FF.
    EXPECT_STREQ(cells[0].op->getText(), "set@FF");
    // Symbol and label arguments are both plain numbers in value; flags tells which of the two a
    // cell holds.
    EXPECT_EQ(cells[1].flags, QEL_CELL_SYMBOL);
}

TEST_F(QEL_ReaderTest, BadProgramsFailToLoad)
{
    // With "sum@FFF a" in front, the line has 2 + 511 = 513 words. sum@FFF takes a variable number
    // of arguments, so the argument count cannot be what refuses it.
    std::string words511;
    for (int i = 0; i < 511; i++)
        words511 += " b";
    struct Case {
        const char *what;
        std::string body;
        const char *message;
    };
    // Each body must fail for the reason given in message. In the control-flow cases the labels
    // exist but stand before the wrong op: "if to the wrong op" puts :x on a set where an endif
    // should follow, and "unclosed if" closes its first block properly so that the second one,
    // with nothing after :y, is what fails.
    const Case cases[] = {
        {"op for a string", "set s b\n", "set@SF\tUndefined op code"},
        {"short declaration", "_decl x float\n", "invalid declaration argument count"},
        {"unknown symbol", "set@FF a nosuch\n", "nosuch\tUndefined symbol"},
        {"argument count", "set@FF a\n", "Incorrect argument count for set@FF"},
        {"argument type", "set@FF a c\n", "does not fit the signature"},
        {"label for a value", "set@FF a :x\n:x\n", "where a value goes"},
        {"too many words", "sum@FFF a" + words511 + "\n", "more than 511 words"},
        {"undefined label", "lt c a b\nif :nowhere c\nendif c\n", "nowhere\tUndefined label"},
        {"if to the wrong op", "lt c a b\nif :x c\n:x\nset a b\nendif c\n", "if without"},
        {"while without bwhile", "lt c a b\n:t\nwhile :x c\njump :t\n:x\n", "while without"},
        {"loop without jump", "bwhile\nlt c a b\nwhile :x c\nset a b\n:x\n", "closing jump"},
        {"break outside a loop", "break\n", "break outside"},
        {"popinline alone", "popinline\n", "popinline without"},
        {"returninline alone", "returninline\n", "returninline outside"},
        {"unclosed if", "lt c a b\nif :x c\n:x\nendif c\nif :y c\n:y\n", "if without"},
        {"error line", "# error something broke\n", "something broke"},
        {"name with two words", "_name one two\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, an error left by the previous case could satisfy the search below.
        MessageLog::errors().clear();
        EXPECT_FALSE(loadText(*ctx, theDecls + c.body));
        std::string all = MessageLog::all();
        // An empty message is found in every string, so the case with "" checks no more than that
        // the load fails.
        EXPECT_NE(all.find(c.message), std::string::npos) << all;
    }
}

TEST_F(QEL_ReaderTest, ReadingGoesOnPastReportedLines)
{
    // Unknown types and storages are reported and declared undefined; the
    // program loads.
    QEL_Code *code = loadText(*ctx, theDecls + std::string("_decl x bogus local\n"
                                                           "_decl y float bogus\n"
                                                           "set a b\n"));
    ASSERT_TRUE(code) << MessageLog::all();
    std::string all = MessageLog::all();
    EXPECT_NE(all.find("Unknown type bogus"), std::string::npos) << all;
    EXPECT_NE(all.find("Unknown storage bogus"), std::string::npos) << all;
    const QEL_DataSegment &seg = code->getData();
    const int x = seg.findSymbol("x"), y = seg.findSymbol("y");
    ASSERT_GE(x, 0);
    ASSERT_GE(y, 0);
    // The two halves of a declaration fail separately: x loses its type but keeps its storage, and
    // y keeps its type but loses its storage.
    EXPECT_EQ(seg.getType(x), QEL_TYPE_UNDEF);
    EXPECT_EQ(seg.getStorage(x), QEL_STORE_LOCAL);
    EXPECT_EQ(seg.getType(y), QEL_TYPE_FLOAT);
    EXPECT_EQ(seg.getStorage(y), QEL_STORE_UNDEF);
    // The op and its two arguments. Unlike the program without code lines, this one gets no
    // return@ cell.
    ASSERT_EQ(code->getCells().size(), 3u);
    EXPECT_STREQ(code->getCells()[0].op->getText(), "set@FF");
    // Such a symbol holds no value: a code line naming it cannot run.
    MessageLog::errors().clear();
    EXPECT_FALSE(loadText(*ctx, theDecls + std::string("_decl y float bogus\nset y a\n")));
    EXPECT_NE(MessageLog::all().find("y has no type or storage"), std::string::npos)
        << MessageLog::all();

    // Code lines whose arguments do not fit their op are each reported and
    // the reading goes on to the end, but such a program cannot run: it
    // does not load.
    MessageLog::errors().clear();
    EXPECT_FALSE(loadText(*ctx, theDecls + std::string("set@FF a\n"
                                                       "set@FF a nosuch\n"
                                                       "set@FF a c\n"
                                                       "_decl late bogus local\n")));
    all = MessageLog::all();
    // The number in each text ties the message to its own line, so one fault reported twice cannot
    // stand in for another.
    for (const char *m : {"(line 5):  Incorrect argument count for set@FF",
                          "(line 6):  nosuch", "(line 7):  argument c does not fit",
                          "(line 8):  Unknown type bogus"})
        EXPECT_NE(all.find(m), std::string::npos) << m << "\n" << all;
}

// 255 nested blocks load, a 256th is refused: an element's depth is kept
// in 8 bits, and wrapped it would run the wrong branches.
TEST_F(QEL_ReaderTest, NestingIsBounded)
{
    std::string open, close;
    // Each closing pair goes in front of the earlier ones, so blocks close innermost first: after
    // two rounds close reads :e1, endif, :e0, endif. Appending instead would make the blocks
    // cross.
    for (int i = 0; i < 256; i++) {
        open += "if :e" + std::to_string(i) + " c\n";
        close = ":e" + std::to_string(i) + "\nendif c\n" + close;
    }
    EXPECT_FALSE(loadText(*ctx, theDecls + open + close));
    EXPECT_NE(MessageLog::all().find("nested too deeply"), std::string::npos);
    // Both strings are built again from nothing, since dropping one level from the long ones would
    // mean cutting in the middle of each.
    open.clear();
    close.clear();
    for (int i = 0; i < 255; i++) {
        open += "if :e" + std::to_string(i) + " c\n";
        close = ":e" + std::to_string(i) + "\nendif c\n" + close;
    }
    EXPECT_TRUE(loadText(*ctx, theDecls + open + close)) << MessageLog::all();
}

// A program holds at most 131,072 symbols: one more declaration fails the
// load, a repeated name (which declares nothing) does not. Each symbol may
// hold a batch buffer at every run, so a synth's file of millions of
// declarations would otherwise ask for gigabytes.
TEST_F(QEL_ReaderTest, SymbolsAreBounded)
{
    std::string text;
    // Counting starts at 4 because theDecls already holds four symbols: a4 to a131071 are 131,068
    // names, and with those four the program has exactly 131,072.
    for (int i = 4; i < QEL_MAX_SYMBOLS; i++)
        text += "_decl a" + std::to_string(i) + " float local\n";
    // The second a4 comes when the program is already full, so the load would fail here if a
    // repeated name were counted as a new symbol.
    text = theDecls + text + "_decl a4 float local\n";
    EXPECT_TRUE(loadText(*ctx, text)) << MessageLog::all();
    EXPECT_FALSE(loadText(*ctx, text + "_decl one_more float local\n"));
    // The output is cut to 300 characters, which keeps a failure readable even if very many lines
    // were reported.
    EXPECT_NE(MessageLog::all().find("more than 131072 symbols"), std::string::npos)
        << MessageLog::all().substr(0, 300);
}

TEST_F(QEL_ReaderTest, DefaultsAndTheirProblems)
{
    // A vector needs three floats and x gets two; u has no default at all. The text after
    // _code_end would be a bad code line if it were read, so the successful load also shows that
    // reading ends there.
    QEL_Code *code = loadText(*ctx, "_decl x vector const 1 2\n"
                                    "_decl t string parm a\\tb\n"
                                    "_decl u string parm\n"
                                    "# warning careful\n"
                                    "_code_end\nthis line is not read\n");
    // Reported problems of defaults declare the symbol (with zeros) and
    // the program loads.
    ASSERT_TRUE(code) << MessageLog::all();
    const int x = code->getData().findSymbol("x");
    ASSERT_GE(x, 0);
    // None of the given numbers is kept: x is 0 0 0, not 1 2 0.
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(static_cast<const float *>(code->getData().getValue(x))[k], 0.0f);
    EXPECT_GE(code->getData().findSymbol("u"), 0);
    std::string all = MessageLog::all();
    EXPECT_NE(all.find(": invalid default float(s) for x"), std::string::npos) << all;
    EXPECT_NE(all.find(": invalid string default for u"), std::string::npos) << all;
    // A "# warning" line is logged with its position and lets the load go on, whereas "# error"
    // makes it fail.
    EXPECT_NE(all.find("W: <text> (line 4):  careful"), std::string::npos) << all;
    QEL_Code prog(*ctx);
    MessageLog::errors().clear();
    // The text holds a backslash followed by the letter t; the reader turns the two into one tab,
    // as the comparison below shows.
    EXPECT_TRUE(prog.loadText("_decl t string parm a\\tb\n_decl k int export 4\n"));
    int t = prog.getData().findSymbol("t");
    EXPECT_STREQ(static_cast<const char *>(prog.getData().getValue(t)), "a\tb");
    int k = prog.getData().findSymbol("k");
    // "export" is not a storage of its own here: the symbol becomes a parameter and carries an
    // extra mark.
    EXPECT_EQ(prog.getData().getStorage(k), QEL_STORE_PARM);
    EXPECT_TRUE(prog.getData().getMarks(k) & QEL_MARK_EXPORT);
}

TEST_F(QEL_ReaderTest, InterfaceLinesFillTheRecords)
{
    QEL_Code prog(*ctx);
    QEL_TextLineSource src("_decl f float parm 1\n_decl g float parm 2\n"
                           "_label \"My Op\"\n_help first line\n_help second \\\"q\\\"\n"
                           "_ui group Main f g\n_ui label f \"The F\"\n_ui hint f bogus\n"
                           "_ui hint g hidden\n_ui choice f a A b B c\n_ui range f -1 5\n"
                           "set f g\n");
    // With true as the second argument the read fills the declarations and interface records but
    // keeps no code, so the cells stay empty although the text ends with a valid "set f g".
    ASSERT_TRUE(prog.loadFrom(src, true)) << MessageLog::all();
    EXPECT_EQ(prog.myLabel, "My Op");
    EXPECT_EQ(prog.myHelp, "first line\nsecond \"q\"");
    EXPECT_TRUE(prog.getCells().empty());
    // This context declares no globals of its own, so f and g have the indexes 0 and 1 in the
    // order of their lines.
    QEL_InterfaceRecord *f = prog.getData().getInterfaceRecord(0, false);
    QEL_InterfaceRecord *g = prog.getData().getInterfaceRecord(1, false);
    ASSERT_TRUE(f && g);
    EXPECT_STREQ(f->getGroup(), "Main");
    EXPECT_STREQ(g->getGroup(), "Main");
    EXPECT_STREQ(f->getLabel(), "The F");
    // An unknown hint word leaves the hint at 0 and does not fail the read, unlike an unknown kind
    // of _ui line.
    EXPECT_EQ(f->hint, 0);
    EXPECT_EQ(g->flags & QEL_IFACE_HIDDEN, (unsigned)QEL_IFACE_HIDDEN);
    // Choices are read as pairs of token and label: "a A" and "b B" make two, and the last c,
    // which has no label, is dropped.
    ASSERT_EQ(f->getChoices().size(), 2u);
    EXPECT_EQ(f->getChoices()[1].token, "b");
    EXPECT_EQ(f->rangeMin, -1.0f);
    EXPECT_EQ(f->rangeMax, 5.0f);
    // A new record: no label, no group, hint 0, range 0 to 1.
    QEL_InterfaceRecord fresh;
    EXPECT_FALSE(fresh.getLabel());
    EXPECT_EQ(fresh.rangeMax, 1.0f);
}

// The interface lines that answer 0 stop the reading and fail the read;
// "group" keeps the group of the symbols named before the unknown one.
// Warnings carry the line position and code 3 (incorrect arguments).
TEST_F(QEL_ReaderTest, BadInterfaceLinesFailTheRead)
{
    struct Case {
        const char *what;
        const char *line;
        const char *warning; // "" when the line fails without a message
    };
    const Case cases[] = {
        {"unknown symbol in a group", "_ui group Main f nosuch g\n",
         "(line 3):  parsing group pragma\tIncorrect arguments"},
        {"unknown symbol", "_ui label nosuch Text\n",
         "(line 3):  invalid symbol nosuch in pragma\tIncorrect arguments"},
        {"unknown kind", "_ui colour f red\n",
         "(line 3):  unknown pragma colour\tIncorrect arguments"},
        {"unknown kind and symbol", "_ui colour nosuch red\n",
         "(line 3):  invalid symbol nosuch in pragma\tIncorrect arguments"},
        {"range of four words", "_ui range f 1\n", ""},
        {"three words", "_ui label f\n", ""},
        {"label of two words", "_label two words\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MessageLog::errors().clear();
        MessageLog::warnings().clear();
        QEL_Code prog(*ctx);
        QEL_TextLineSource src(std::string("_decl f float parm 1\n_decl g float parm 2\n") +
                               c.line + "_label After\n");
        EXPECT_EQ(prog.loadFrom(src, true), 0);
        // Reading stopped at the failing line.
        EXPECT_NE(prog.myLabel, "After");
        const std::vector<std::string> &w = MessageLog::warnings();
        if (*c.warning) {
            ASSERT_EQ(w.size(), 1u) << MessageLog::all();
            EXPECT_NE(w[0].find(c.warning), std::string::npos) << w[0];
        } else {
            EXPECT_TRUE(w.empty()) << MessageLog::all();
        }
        EXPECT_TRUE(MessageLog::errors().empty()) << MessageLog::all();
    }
    QEL_Code prog(*ctx);
    QEL_TextLineSource src("_decl f float parm 1\n_decl g float parm 2\n_ui group Main f nosuch\n");
    EXPECT_EQ(prog.loadFrom(src, true), 0);
    // The record is read from a program whose load failed: what was filled in before the failing
    // word is still there.
    QEL_InterfaceRecord *f = prog.getData().getInterfaceRecord(0, false);
    ASSERT_TRUE(f);
    EXPECT_STREQ(f->getGroup(), "Main");
}

} // namespace
