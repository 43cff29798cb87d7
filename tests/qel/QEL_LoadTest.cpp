// Loading programs by name, sharing compiled codes, writing programs back
// as assembly, and parameter strings.
#include "tests/qel/QEL_TestOps.h"

#include "qel/QEL_Code.h"
#include "qel/QEL_CompiledCode.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_Install.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_Symbol.h"
#include "op/OP_Director.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_DateFormat.h"
#include "util/UT_String.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

using namespace qeltest;

namespace {

// Programs served from memory, counting the opens.
std::map<std::string, std::string> &files()
{
    static std::map<std::string, std::string> f;
    return f;
}

int &opens()
{
    static int n = 0;
    return n;
}

class MemorySource : public QEL_LineSource {
public:
    bool openFile(const char *name) override
    {
        auto it = files().find(name);
        if (it == files().end())
            return false;
        ++opens();
        myText = std::make_unique<QEL_TextLineSource>(it->second, name);
        return true;
    }
    bool getLine(std::string &line) override { return myText->getLine(line); }
    std::string getFileName() const override { return myText ? myText->getFileName() : ""; }
    int getLineNumber() const override { return myText ? myText->getLineNumber() : 0; }

private:
    std::unique_ptr<QEL_TextLineSource> myText;
};

std::unique_ptr<QEL_LineSource> memorySource(QEL_Context &, const VFS_Access *)
{
    return std::make_unique<MemorySource>();
}

class QEL_LoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QELsetVaryingSize(256);
        ctx.reset(new FamilyContext);
        ctx->setLineSourceFactory(memorySource);
        files().clear();
        opens() = 0;
    }
    MessageLog log;
    std::unique_ptr<QEL_Context> ctx;
};

std::vector<std::string> splitArgs(const std::string &s)
{
    UT_String text(s.c_str(), 1);
    std::vector<char *> w(1024);
    int n = text.parseArgs(w.data(), 1024);
    return std::vector<std::string>(w.begin(), w.begin() + (n > 0 ? n : 0));
}

// An instance bound from the words the splitter makes of a parameter string.
std::unique_ptr<QEL_Instance> loadFromParmString(QEL_Context &ctx, const std::string &ps)
{
    std::vector<std::string> w = splitArgs(ps);
    std::vector<const char *> argv;
    for (auto &word : w)
        argv.push_back(word.c_str());
    return std::unique_ptr<QEL_Instance>(
        ctx.loadProgram((int)argv.size(), argv.data(), nullptr, nullptr, 256));
}

TEST_F(QEL_LoadTest, ProgramsAreReadOnceAndCodesShared)
{
    static const char *const outs[] = {"out", nullptr};
    files()["blend.qel"] = "_decl k float parm 1\n"
                           "_decl s string parm abc\nset out k\nhooked@FF out k\n";
    EXPECT_EQ(ctx->loadProgram(0, nullptr, nullptr, nullptr, 256), nullptr);
    EXPECT_EQ(opens(), 0);
    // A context without programs writes nothing, not even its header.
    std::ostringstream none;
    ctx->dump(none);
    EXPECT_EQ(none.str(), "");
    const char *a1[] = {"blend", "k", "2"};
    const char *a2[] = {"blend", "k", "2.0", "s", "abc"};
    const char *a3[] = {"blend", "k", "3"};
    std::unique_ptr<QEL_Instance> i1(ctx->loadProgram(3, a1, nullptr, outs, 256));
    std::unique_ptr<QEL_Instance> i2(ctx->loadProgram(5, a2, nullptr, outs, 256));
    std::unique_ptr<QEL_Instance> i3(ctx->loadProgram(3, a3, nullptr, outs, 256));
    ASSERT_TRUE(i1 && i2 && i3) << MessageLog::all();
    EXPECT_EQ(opens(), 1);
    EXPECT_EQ(i1->getCompiled(), i2->getCompiled());
    EXPECT_NE(i1->getCompiled(), i3->getCompiled());
    QEL_Code *code = ctx->lookupCode("blend");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->numCompiled(), 2);
    // Code hooks: placed once per compiled code, released with the last
    // instance of it; the slot is then free for the next code.
    int placed = hookCalls()[0], released = hookCalls()[1];
    i3.reset();
    EXPECT_EQ(hookCalls()[1], released + 1);
    EXPECT_EQ(code->numCompiled(), 1);
    i1.reset();
    EXPECT_EQ(hookCalls()[1], released + 1);
    i2.reset();
    EXPECT_EQ(hookCalls()[1], released + 2);
    EXPECT_EQ(code->numCompiled(), 0);
    EXPECT_EQ(hookCalls()[0], placed);
    EXPECT_GT(placed, 0);
    // A new code takes the last empty slot: codes for k = 4, 5, 6 fill
    // slots 0, 1, 2 (the two slots freed above, then a new one); with 0
    // and 1 released again, k = 7 lands in slot 1.
    {
        const char *b4[] = {"blend", "k", "4"}, *b5[] = {"blend", "k", "5"},
                   *b6[] = {"blend", "k", "6"}, *b7[] = {"blend", "k", "7"};
        std::unique_ptr<QEL_Instance> j4(ctx->loadProgram(3, b4, nullptr, outs, 256));
        std::unique_ptr<QEL_Instance> j5(ctx->loadProgram(3, b5, nullptr, outs, 256));
        std::unique_ptr<QEL_Instance> j6(ctx->loadProgram(3, b6, nullptr, outs, 256));
        ASSERT_TRUE(j4 && j5 && j6) << MessageLog::all();
        ASSERT_EQ(code->getCompiled().size(), 3u);
        EXPECT_GE(code->getCompiled().capacity(), 64u);
        const int s4 = j4->getCompiled()->getSlot(), s5 = j5->getCompiled()->getSlot();
        EXPECT_EQ(j6->getCompiled()->getSlot(), 2);
        EXPECT_EQ(std::min(s4, s5), 0);
        EXPECT_EQ(std::max(s4, s5), 1);
        j4.reset();
        j5.reset();
        std::unique_ptr<QEL_Instance> j7(ctx->loadProgram(3, b7, nullptr, outs, 256));
        ASSERT_TRUE(j7) << MessageLog::all();
        EXPECT_EQ(j7->getCompiled()->getSlot(), 1);
        EXPECT_EQ(code->getCompiled().size(), 3u);
    }
    // A missing program fails with code 4.
    const char *missing[] = {"nosuch"};
    EXPECT_EQ(ctx->loadProgram(1, missing, nullptr, nullptr, 256), nullptr);
    EXPECT_NE(MessageLog::all().find("Unable to load nosuch\tPath not found"), std::string::npos);
    // dump lists the loaded programs.
    std::ostringstream os;
    ctx->dump(os);
    EXPECT_EQ(os.str(), ">> QEL Sop context\n                 blend blend.qel\n");
    // A name of 20 or more characters is written whole, then a blank and
    // its file path ("%20s %s").
    const std::string longName(70, 'q');
    files()[longName + ".qel"] = "_decl k float parm 1\nset out k\n";
    const char *aLong[] = {longName.c_str()};
    std::unique_ptr<QEL_Instance> iLong(ctx->loadProgram(1, aLong, nullptr, outs, 256));
    ASSERT_TRUE(iLong) << MessageLog::all();
    std::ostringstream withLong;
    ctx->dump(withLong);
    EXPECT_EQ(withLong.str(), ">> QEL Sop context\n                 blend blend.qel\n  " +
                                  longName + " " + longName + ".qel\n");
    iLong.reset();
    // The command that lists the QEL contexts shows the globals and
    // functions only, not the loaded programs: that command's own
    // description fixes its output as the context description alone, so
    // the program listing above stays a separate call.
    QELinstall();
    QELregisterFamilyContext('s', ctx.get());
    std::ostringstream info;
    OPgetProjectInfoHooks().qelContextInfo('s', info);
    QELregisterFamilyContext('s', nullptr);
    EXPECT_NE(info.str().find("  Functions:\n"), std::string::npos) << info.str();
    EXPECT_EQ(info.str().find(">> QEL Sop context"), std::string::npos) << info.str();
}

// A compiled code is shared only with instances made for the same list of
// writable globals (the same list object, not an equal one) and for equal
// bound declarations; declarations that name none of the program's
// parameters count as none. Reading a program again makes a new program that
// takes over its name, while the instances of the old one keep running it.
TEST_F(QEL_LoadTest, CodesMatchWritableListsAndDeclarationsAndReloadsReplaceTheEntry)
{
    static const char *const outs[] = {"out", nullptr};
    static const char *const sameOuts[] = {"out", nullptr};
    files()["mix.qel"] =
        "_decl k float parm 1\n_decl g float parm 2\nset out k\nhooked@FF out g\n";
    QEL_GlobalDecls onG, alsoOnG, onNothing;
    onG.add("g", QEL_TYPE_FLOAT, false);
    alsoOnG.add("g", QEL_TYPE_FLOAT, false);
    onNothing.add("nosuch", QEL_TYPE_FLOAT, false);
    const char *word[] = {"mix"};
    struct Case {
        const char *what;
        const QEL_GlobalDecls *decls;
        const char *const *writable;
        int code; // which of the codes made so far it shares, or a new one
    } cases[] = {
        {"plain", nullptr, outs, 0},
        {"equal but another list object", nullptr, sameOuts, 1},
        {"no writable list", nullptr, nullptr, 2},
        {"again without a list", nullptr, nullptr, 2},
        {"declarations binding g", &onG, outs, 3},
        {"equal declarations, another object", &alsoOnG, outs, 3},
        {"declarations matching nothing", &onNothing, outs, 0},
    };
    std::vector<std::unique_ptr<QEL_Instance>> made;
    std::vector<const QEL_CompiledCode *> codes;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        made.emplace_back(ctx->loadProgram(1, word, c.decls, c.writable, 256));
        ASSERT_TRUE(made.back()) << MessageLog::all();
        if (c.code == (int)codes.size())
            codes.push_back(made.back()->getCompiled());
        ASSERT_LT(c.code, (int)codes.size());
        EXPECT_EQ(made.back()->getCompiled(), codes[c.code]);
    }
    EXPECT_EQ(opens(), 1);
    QEL_Code *first = ctx->lookupCode("mix");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->numCompiled(), 4);

    // Read again: a new program under the name, read from its file; the old
    // one stays alive with its codes for the instances made of it.
    files()["mix.qel"] = "_decl k float parm 1\nset out k\n";
    QEL_Code *second = ctx->loadCode("mix");
    ASSERT_TRUE(second) << MessageLog::all();
    EXPECT_NE(second, first);
    EXPECT_EQ(opens(), 2);
    EXPECT_EQ(ctx->lookupCode("mix"), second);
    EXPECT_EQ(first->numCompiled(), 4);
    std::unique_ptr<QEL_Instance> fresh(ctx->loadProgram(1, word, nullptr, outs, 256));
    ASSERT_TRUE(fresh) << MessageLog::all();
    EXPECT_EQ(opens(), 2);
    EXPECT_EQ(second->numCompiled(), 1);
    EXPECT_NE(fresh->getCompiled(), codes[0]);
    // An interface read that fails says so with the path error.
    EXPECT_EQ(ctx->loadCodeInterface("gone"), nullptr);
    EXPECT_NE(MessageLog::all().find("Unable to load gone\tPath not found"), std::string::npos);
}

// A program read from standard input is not named after the word it was
// asked for: it keeps the name of its "_name" line, or has none.
TEST_F(QEL_LoadTest, StandardInputProgramsKeepTheirOwnName)
{
    // Both words read the one source "stdin.qel".
    struct Case {
        const char *word, *text, *name;
    } cases[] = {{"stdin", "_name piped\n_decl k float parm 1\nset out k\n", "piped"},
                 {"stdin.qel", "_decl k float parm 1\nset out k\n", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        files()["stdin.qel"] = c.text;
        const char *args[] = {c.word};
        std::unique_ptr<QEL_Instance> inst(ctx->loadProgram(1, args, nullptr, nullptr, 256));
        ASSERT_TRUE(inst) << MessageLog::all();
        EXPECT_STREQ(inst->getCompiled()->getProgram()->getName(), c.name);
        EXPECT_EQ(ctx->lookupCode(c.word), nullptr);
    }
    EXPECT_NE(ctx->lookupCode("piped"), nullptr);
}

TEST_F(QEL_LoadTest, ParameterStringsBindTheSameValues)
{
    files()["p.qel"] = "_decl v vector parm 1 2 3\n"
                       "_decl i int parm 4\n_decl s string parm x\n_decl f float parm 0.1\n"
                       "_decl m matrix3 parm 1 0 0 0 1 0 0 0 1\nset out f\n";
    const char *args[] = {"p", "v", "0.3", "-2.5e7", "1", "s", "two words", "i", "-7",
                          "f", "3.14159274"};
    std::unique_ptr<QEL_Instance> a(ctx->loadProgram(11, args, nullptr, nullptr, 256));
    ASSERT_TRUE(a) << MessageLog::all();
    std::string ps;
    a->parmString(ps);
    std::unique_ptr<QEL_Instance> b = loadFromParmString(*ctx, ps);
    ASSERT_TRUE(b) << MessageLog::all();
    EXPECT_EQ(a->getCompiled(), b->getCompiled()) << ps;
    std::string again;
    b->parmString(again);
    EXPECT_EQ(ps, again);
    EXPECT_EQ(MessageLog::warnings().size(), 0u) << MessageLog::all();
}

// A string parameter's words in the parameter string bind back to the same
// text: binding takes the word as the splitter leaves it and undoes no
// escapes, so the text is written in the form the splitter gives back
// unchanged (the escaped form would bind a tab as a backslash and t), the
// one the label line uses. Words worked by hand from the splitter's rules:
// quotes keep everything up to their closing quote when no backslash
// precedes it; outside them a backslash stays.
TEST_F(QEL_LoadTest, ParameterStringTextsBindBackUnchanged)
{
    files()["ps.qel"] = "_decl s string parm x\n_decl f float parm 0.5\nset out f\n";
    struct Case {
        const char *why;
        const char *text;
        const char *word;
    };
    const Case cases[] = {
        {"tab: raw inside quotes", "a\tb", "\"a\tb\""},
        {"blank", "two words", "\"two words\""},
        {"quote without blanks: in single quotes", "a\"b", "\"a\"'\"'\"b\""},
        {"quote among blanks", "say \"hi\"", "\"say \"'\"'\"hi\"'\"'"},
        {"backslash", "C:\\new", "\"C:\\new\""},
        {"trailing backslash: after the closing quote", "dir\\", "\"dir\"\\"},
        {"single quote", "it's", "\"it's\""},
        {"line feed: raw inside quotes, the words are not lines", "a\nb", "\"a\nb\""},
        {"empty", "", "\"\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const char *args[] = {"ps", "s", c.text};
        std::unique_ptr<QEL_Instance> a(ctx->loadProgram(3, args, nullptr, nullptr, 256));
        ASSERT_TRUE(a) << MessageLog::all();
        std::string ps;
        a->parmString(ps);
        EXPECT_NE(ps.find(std::string(" s ( ") + c.word + " )"), std::string::npos) << ps;
        std::unique_ptr<QEL_Instance> b = loadFromParmString(*ctx, ps);
        ASSERT_TRUE(b) << MessageLog::all();
        // The snapshot keeps every parameter as bound, also one the code
        // does not use.
        std::string bound = "<none>";
        for (const QEL_ParmRecord &r : b->getCompiled()->getSnapshot().records())
            if (r.name == "s")
                bound.assign(r.value.begin(), r.value.end());
        EXPECT_EQ(bound, c.text) << ps;
        EXPECT_EQ(a->getCompiled(), b->getCompiled()) << ps;
    }
}

TEST_F(QEL_LoadTest, WrittenProgramsReadBackToTheSameCells)
{
    files()["w.qel"] = "_decl k float export 2\n_decl c int local\n_decl s string const "
                       "\"a b\"\n_decl one float const 1\n"
                       "_label Blend\n_help first\n_ui range k -1 5\n_ui label k Amount\n"
                       "lt c P k\nif :e c\nset out P\n:e\nendif c\n";
    QEL_Code *code = ctx->loadCodeInterface("w");
    ASSERT_TRUE(code) << MessageLog::all();
    QEL_Code *full = ctx->loadCode("w");
    ASSERT_TRUE(full);
    full->myLabel = code->myLabel;
    std::ostringstream os;
    ASSERT_EQ(full->write(os), 1);
    std::string text = os.str();
    // The jump to instruction 3 names it.
    EXPECT_NE(text.find("if@LI :3 c\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n:3\nendif@I c\n"), std::string::npos) << text;
    QEL_Code back(*ctx);
    ASSERT_TRUE(back.loadText(text.c_str())) << MessageLog::all() << text;
    ASSERT_EQ(back.getCells().size(), full->getCells().size());
    for (size_t i = 0; i < back.getCells().size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.getCells()[i].op, full->getCells()[i].op);
        EXPECT_EQ(back.getCells()[i].value, full->getCells()[i].value);
        EXPECT_EQ(back.getCells()[i].count, full->getCells()[i].count);
        EXPECT_EQ(back.getCells()[i].flags, full->getCells()[i].flags);
    }
    int s = back.getData().findSymbol("s");
    EXPECT_STREQ(static_cast<const char *>(back.getData().getValue(s)), "a b");
}

// The stored form, line by line after the time stamp: a program of one
// return@ has its empty help and info lines, string defaults in double
// quotes, no line for the family's globals, and the code between :S and :E.
TEST_F(QEL_LoadTest, WrittenFormOfAOneInstructionProgram)
{
    QEL_Code *code = loadText(*ctx, "_decl s string const abc\n_decl e string parm \"\"\n"
                                    "_decl w string const \"a b\"\nreturn@\n");
    ASSERT_TRUE(code) << MessageLog::all();
    std::ostringstream os;
    ASSERT_EQ(code->write(os), 1);
    std::string text = os.str();
    ASSERT_EQ(text.rfind("# QEL assembler code - generated: ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.find('\n') + 1),
              "\t_help\t\n\t_info\t\n"
              "_decl s string const \"abc\"\n_decl e string parm \"\"\"\"\n"
              "_decl w string const \"a b\"\n"
              ":S\nreturn@\n:E\n_code_end\n");
    QEL_Code back(*ctx);
    ASSERT_TRUE(back.loadText(text.c_str())) << MessageLog::all();
    ASSERT_EQ(back.getCells().size(), 1u);
    for (const char *name : {"s", "e", "w"}) {
        SCOPED_TRACE(name);
        EXPECT_STREQ(static_cast<const char *>(back.getData().getValue(back.getData().findSymbol(name))),
                     static_cast<const char *>(code->getData().getValue(code->getData().findSymbol(name))));
    }
}

// The time stamp line: the local time as "%A %B %d, %Y (%R)", written onto
// the stream by the stream form of the time formatter, which (unlike the
// buffer form) adds to the process-wide conversion count instead of
// restarting it.
TEST_F(QEL_LoadTest, WrittenTimeStampLine)
{
    QEL_Code code(*ctx);
    char buf[UT_DATE_BUFFER_SIZE];
    const time_t now = time(nullptr);
    const int stampConversions = UTformatTime(buf, "%A %B %d, %Y (%R)\n", now);
    ASSERT_EQ(UTformatTime(buf, "%H", now), 1);
    std::ostringstream os;
    ASSERT_EQ(code.write(os), 1);
    EXPECT_EQ(UTgetDateConversionCount(), 1 + stampConversions);
    const std::string first = os.str().substr(0, os.str().find('\n') + 1);
    EXPECT_TRUE(std::regex_match(first, std::regex("# QEL assembler code - generated: "
                                                   "[A-Z][a-z]+day [A-Z][a-z]+ [0-9]{2}, "
                                                   "[0-9]{4} \\([0-9]{2}:[0-9]{2}\\)\n")))
        << first;
}

// The interface records as written, in the order label, group, hint,
// range and choices; a hidden hint writes no line, and texts with blanks
// are quoted.
TEST_F(QEL_LoadTest, WrittenInterfaceLines)
{
    files()["ui.qel"] = "_decl k float parm 0.5\n_decl m int parm 2\n_decl h float parm 1\n"
                        "_ui label k Amount\n_ui group Main k\n_ui hint k color\n"
                        "_ui choice m a \"Item A\" b B\n_ui hint h hidden\n"
                        "return@\n";
    QEL_Code *code = ctx->loadCodeInterface("ui");
    ASSERT_TRUE(code) << MessageLog::all();
    std::ostringstream os;
    ASSERT_EQ(code->write(os), 1);
    std::string text = os.str();
    const char *lines[] = {
        "_decl k float parm 0.5\n"
        "\t_ui label\tk Amount\n"
        "\t_ui group\tMain k\n"
        "\t_ui hint\tk color\n"
        "_decl m int parm 2\n"
        "\t_ui choice\tm a \"Item A\"\n"
        "\t_ui choice\tm b B\n"
        "_decl h float parm 1\n"
        ":S\n",
    };
    for (const char *l : lines)
        EXPECT_NE(text.find(l), std::string::npos) << text;
}

// The line of the written text that starts with prefix, without its line
// end, or "<none>".
std::string writtenLine(const std::string &text, const std::string &prefix)
{
    size_t at = text.rfind("\n" + prefix, std::string::npos);
    if (at == std::string::npos)
        return "<none>";
    size_t end = text.find('\n', at + 1);
    return text.substr(at + 1, end - at - 1);
}

// The label is read back as the one word the line splitter makes of it,
// with no escapes undone. It is written in the string's stored text form
// (quotes when the text holds white space) where that form reads back
// unchanged; a label holding a backslash, a quote of either kind or a
// comment marker would gain backslashes, lose a quote or open a string for
// the preprocessor in that form, so it goes in double quotes with raw
// characters, each double quote (with the backslashes before it) in single
// quotes and a run of backslashes at the end after the closing quote, where
// a blank keeps the line from being joined to the next. Expected lines
// worked by hand from those forms and the splitter's rules.
TEST_F(QEL_LoadTest, WrittenLabelsReadBack)
{
    struct Case {
        const char *why;
        const char *label;
        const char *line;
        const char *back;
    };
    const Case cases[] = {
        {"a tab stays a raw tab inside the quotes", "Mix\tLevel", "_label\t\"Mix\tLevel\"",
         "Mix\tLevel"},
        {"blanks", "My Op", "_label\t\"My Op\"", "My Op"},
        {"a quote without blanks", "a\"b", "_label\t\"a\"'\"'\"b\"", "a\"b"},
        {"a quote with blanks", "Say \"hi\"", "_label\t\"Say \"'\"'\"hi\"'\"'", "Say \"hi\""},
        {"a backslash", "C:\\new", "_label\t\"C:\\new\"", "C:\\new"},
        {"a single quote", "it's", "_label\t\"it's\"", "it's"},
        {"a backslash before a quote", "a\\\"b", "_label\t\"a\"'\\\"'\"b\"", "a\\\"b"},
        {"a trailing backslash", "dir\\", "_label\t\"dir\"\\ ", "dir\\"},
        // A raw line feed would end the line inside the quotes and the rest
        // of the label would be read as code; it is written as \ and n,
        // which the label keeps as those two characters.
        {"a line feed", "two\nlines", "_label\t\"two\\nlines\"", "two\\nlines"},
        {"empty: no line", "", "<none>", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QEL_Code code(*ctx);
        code.myLabel = c.label;
        std::ostringstream os;
        ASSERT_EQ(code.write(os), 1);
        EXPECT_EQ(writtenLine(os.str(), "_label"), c.line);
        QEL_Code back(*ctx);
        QEL_TextLineSource src(os.str());
        ASSERT_TRUE(back.loadFrom(src, true)) << MessageLog::all() << os.str();
        EXPECT_EQ(back.myLabel, c.back);
    }
}

// Interface texts (labels, groups, choice tokens and labels) are read back
// as the splitter leaves them, like the label line: the writer puts each in
// the form the splitter gives back unchanged, not the escaped quoted form
// (which would read a tab back as a backslash and t). Words worked by hand
// from the splitter's rules; a line feed cannot stay raw on a line and is
// written as \ and n, which the text keeps as those two characters.
TEST_F(QEL_LoadTest, WrittenInterfaceTextsReadBack)
{
    struct Case {
        const char *why;
        const char *text;
        const char *word;
        const char *back;
    };
    const Case cases[] = {
        {"tab: raw inside quotes", "Mix\tLevel", "\"Mix\tLevel\"", "Mix\tLevel"},
        {"blank", "My Op", "\"My Op\"", "My Op"},
        {"quote without blanks: in single quotes", "a\"b", "\"a\"'\"'\"b\"", "a\"b"},
        {"quote among blanks", "Say \"hi\"", "\"Say \"'\"'\"hi\"'\"'", "Say \"hi\""},
        {"backslash", "C:\\new", "\"C:\\new\"", "C:\\new"},
        {"trailing backslash: after the closing quote", "dir\\", "\"dir\"\\", "dir\\"},
        {"single quote", "it's", "\"it's\"", "it's"},
        {"line feed", "two\nlines", "\"two\\nlines\"", "two\\nlines"},
        {"empty", "", "\"\"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QEL_Code code(*ctx);
        int32_t zero = 0;
        code.getData().addSymbol("k", QEL_TYPE_INT, QEL_STORE_PARM, &zero, false);
        QEL_InterfaceRecord *rec = code.getData().getInterfaceRecord(0, true);
        rec->setLabel(c.text);
        rec->setGroup(c.text);
        rec->addChoice(c.text, c.text);
        std::ostringstream os;
        ASSERT_EQ(code.write(os), 1);
        // A line that ends in a backslash gets a blank, or the input would
        // join the next line to it.
        const std::string w = c.word, end = w.back() == '\\' ? " " : "";
        EXPECT_EQ(writtenLine(os.str(), "\t_ui label"), "\t_ui label\tk " + w + end);
        EXPECT_EQ(writtenLine(os.str(), "\t_ui group"), "\t_ui group\t" + w + " k");
        EXPECT_EQ(writtenLine(os.str(), "\t_ui choice"),
                  "\t_ui choice\tk " + w + " " + w + end);
        QEL_Code back(*ctx);
        QEL_TextLineSource src(os.str());
        ASSERT_TRUE(back.loadFrom(src, true)) << MessageLog::all() << os.str();
        QEL_InterfaceRecord *got = back.getData().getInterfaceRecord(0, false);
        ASSERT_TRUE(got);
        ASSERT_TRUE(got->getLabel() && got->getGroup());
        EXPECT_STREQ(got->getLabel(), c.back);
        EXPECT_STREQ(got->getGroup(), c.back);
        ASSERT_EQ(got->getChoices().size(), 1u);
        EXPECT_EQ(got->getChoices()[0].token, c.back);
        EXPECT_EQ(got->getChoices()[0].label, c.back);
    }
}

// String defaults read back unchanged, whatever they hold. The reader turns
// \", \b, \n, \r and \t into their characters and, so that a backslash can
// stand before those letters, two backslashes before b, n, r, t or another
// backslash into one; the writer doubles a backslash only there.
TEST_F(QEL_LoadTest, WrittenStringDefaultsReadBackUnchanged)
{
    struct Case {
        const char *why;
        const char *value;
        const char *word;
    };
    const Case cases[] = {
        {"tab", "a\tb", "\"a\\tb\""},
        {"quotes and a blank", "say \"x\"", "\"say \\\"x\\\"\""},
        {"blank", "a b", "\"a b\""},
        {"backslash before n", "C:\\new", "\"C:\\\\new\""},
        {"backslash before another letter: written as before", "C:\\x", "\"C:\\x\""},
        // The splitter never ends a quoted part at a quote after a
        // backslash: the backslash goes after the closing quote, and a
        // blank after it keeps the input from joining the next line.
        {"trailing backslash", "dir\\", "\"dir\"\\ "},
        {"line feed", "a\nb", "\"a\\nb\""},
        // The double quotes around the empty text's own pair.
        {"empty", "", "\"\"\"\""},
        {"backslash before a quote", "\\\"", "\"\\\\\\\"\""},
        {"backslash before a tab", "\\\t", "\"\\\\\\t\""},
        {"two backslashes before b", "a\\\\b", "\"a\\\\\\\\b\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QEL_Code code(*ctx);
        code.getData().addSymbol("s", QEL_TYPE_STRING, QEL_STORE_CONST, c.value, false);
        std::ostringstream os;
        ASSERT_EQ(code.write(os), 1);
        EXPECT_EQ(writtenLine(os.str(), "_decl s "),
                  std::string("_decl s string const ") + c.word);
        QEL_Code back(*ctx);
        ASSERT_TRUE(back.loadText(os.str().c_str())) << MessageLog::all() << os.str();
        int s = back.getData().findSymbol("s");
        ASSERT_GE(s, 0);
        EXPECT_STREQ(static_cast<const char *>(back.getData().getValue(s)), c.value);
    }
}

// Texts made of the characters the quoting and escapes deal with, in every
// order: a label and the interface texts (without line feeds) and a string
// default read back as they were written.
TEST_F(QEL_LoadTest, EveryTextOfTroublesomeCharactersReadsBack)
{
    const char alphabet[] = {'a', ' ', '\t', '"', '\'', '\\', 'b', 'n', 't', '\b', '\r', '\n'};
    unsigned seed = 12345;
    for (int round = 0; round < 3000; round++) {
        std::string text;
        seed = seed * 1103515245u + 12345u;
        int len = 1 + (seed >> 16) % 7;
        for (int k = 0; k < len; k++) {
            seed = seed * 1103515245u + 12345u;
            text += alphabet[(seed >> 16) % sizeof alphabet];
        }
        SCOPED_TRACE(::testing::PrintToString(text));
        QEL_Code code(*ctx);
        code.getData().addSymbol("s", QEL_TYPE_STRING, QEL_STORE_CONST, text.c_str(), false);
        std::string label = text;
        label.erase(std::remove(label.begin(), label.end(), '\n'), label.end());
        code.myLabel = label;
        QEL_InterfaceRecord *rec = code.getData().getInterfaceRecord(0, true);
        rec->setLabel(label.c_str());
        rec->setGroup(label.c_str());
        rec->addChoice(label.c_str(), label.c_str());
        std::ostringstream os;
        ASSERT_EQ(code.write(os), 1);
        QEL_Code back(*ctx);
        QEL_TextLineSource src(os.str());
        ASSERT_TRUE(back.loadFrom(src, true)) << MessageLog::all() << os.str();
        EXPECT_EQ(back.myLabel, label) << os.str();
        QEL_InterfaceRecord *got = back.getData().getInterfaceRecord(0, false);
        ASSERT_TRUE(got && got->getLabel() && got->getGroup()) << os.str();
        EXPECT_EQ(std::string(got->getLabel()), label) << os.str();
        EXPECT_EQ(std::string(got->getGroup()), label) << os.str();
        ASSERT_EQ(got->getChoices().size(), 1u) << os.str();
        EXPECT_EQ(got->getChoices()[0].token, label) << os.str();
        EXPECT_EQ(got->getChoices()[0].label, label) << os.str();
        int s = back.getData().findSymbol("s");
        ASSERT_GE(s, 0);
        EXPECT_EQ(std::string(static_cast<const char *>(back.getData().getValue(s))), text)
            << os.str();
    }
}

// Help lines go through the same escapes as string defaults.
TEST_F(QEL_LoadTest, WrittenHelpKeepsBackslashes)
{
    QEL_Code code(*ctx);
    code.myHelp = "see C:\\new\nends in dir\\";
    std::ostringstream os;
    ASSERT_EQ(code.write(os), 1);
    EXPECT_NE(os.str().find("\n\t_help\t\"see C:\\\\new\"\n\t_help\t\"ends in dir\"\\ \n"),
              std::string::npos)
        << os.str();
    QEL_Code back(*ctx);
    QEL_TextLineSource src(os.str());
    ASSERT_TRUE(back.loadFrom(src, true)) << MessageLog::all();
    EXPECT_EQ(back.myHelp, code.myHelp);
}

// Words that hold no doubled backslash before b, n, r, t or a backslash
// read as they did before the doubled form existed; the last row is the
// doubled form itself, which used to read as a backslash and a line feed.
TEST_F(QEL_LoadTest, StringDefaultEscapesOfEarlierFiles)
{
    struct Case {
        const char *word;
        const char *value;
    };
    const Case cases[] = {
        {"\"C:\\x\"", "C:\\x"},
        {"\"a\\\\x\"", "a\\\\x"},
        {"\"tab\\there\"", "tab\there"},
        {"q\\\"", "q\""},
        {"\"end\\\\\"\"", "end\\\""},
        {"\"a\\\\nb\"", "a\\nb"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        QEL_Code code(*ctx);
        std::string text = std::string("_decl s string const ") + c.word + "\nreturn@\n";
        ASSERT_TRUE(code.loadText(text.c_str())) << MessageLog::all();
        EXPECT_STREQ(static_cast<const char *>(code.getData().getValue(code.getData().findSymbol("s"))),
                     c.value);
    }
}

TEST_F(QEL_LoadTest, CodeEditsKeepJumpsOnTarget)
{
    files()["e.qel"] = "_decl c int local\n"
                       "_decl one float const 1\n_decl x float local\n"
                       "set out one\nlt c P one\nif :e c\nnop\nset out P\nnop\n:e\nendif c\n";
    ctx->setOptimizeLevel(0);
    const char *argv[] = {"e"};
    static const char *const outs[] = {"out", nullptr};
    std::unique_ptr<QEL_Instance> inst(ctx->loadProgram(1, argv, nullptr, outs, 256));
    ctx->setOptimizeLevel(1);
    ASSERT_TRUE(inst) << MessageLog::all();
    int before = inst->cellCount();
    inst->nopInstruction(0);
    EXPECT_EQ(inst->removeNops(), 3);
    EXPECT_EQ(inst->cellCount(), before - 5);
    EXPECT_TRUE(QELcheckCode(*ctx, inst->getCompiled()->getCells(), *inst->getData(), false));
    const QEL_Cell *c = inst->codeStart();
    // lt at 0, if at 4 jumping to the endif at 10.
    EXPECT_STREQ(c[4].op->getText(), "if@LI");
    EXPECT_EQ(4 + c[5].value, 10);
    EXPECT_STREQ(c[10].op->getText(), "endif@I");
    EXPECT_EQ(inst->prependSet(inst->getData()->findSymbol("out"),
                               inst->getData()->findSymbol("P")), 2);
    c = inst->codeStart();
    EXPECT_STREQ(c[0].op->getText(), "set@FF");
    EXPECT_EQ(7 + c[8].value, 13);
    EXPECT_TRUE(QELcheckCode(*ctx, inst->getCompiled()->getCells(), *inst->getData(), false));
}

} // namespace

namespace {

TEST(QEL_LibraryListTest, IncludeCyclesEnd)
{
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("a"), "# a list\ninclude " + dir.file("b") +
                                                     "\nlibfoo.so # no effect\n"));
    ASSERT_TRUE(kvtest::writeFile(dir.file("b"), "include " + dir.file("a") + "\n"));
    const int defined = QELgetNumOpDefinitions();
    EXPECT_TRUE(QELreadOpLibraryList(dir.file("a").c_str()));
    EXPECT_EQ(QELgetNumOpDefinitions(), defined);
    // A list that cannot be opened is reported, not read as an empty one.
    EXPECT_FALSE(QELreadOpLibraryList(dir.file("missing").c_str()));
}

} // namespace

namespace {

TEST_F(QEL_LoadTest, DeclarationsBindParametersAsGlobals)
{
    static const char *const outs[] = {"out", nullptr};
    files()["g.qel"] = "_decl Cd vector parm 1 1 1\n_decl f float parm 2\n"
                       "_decl x vector local\nset x Cd\nmul x f\nset out f\n";
    QEL_GlobalDecls decls;
    decls.add("Cd", QEL_TYPE_VECTOR, false);
    decls.add("Alpha", QEL_TYPE_FLOAT, false);
    const char *argv[] = {"g", "Cd", "(", "0", "0", "0", ")", "f", "3"};
    std::unique_ptr<QEL_Instance> a(ctx->loadProgram(9, argv, &decls, outs, 256));
    std::unique_ptr<QEL_Instance> b(ctx->loadProgram(9, argv, &decls, outs, 256));
    std::unique_ptr<QEL_Instance> c(ctx->loadProgram(9, argv, nullptr, outs, 256));
    ASSERT_TRUE(a && b && c) << MessageLog::all();
    EXPECT_EQ(a->getCompiled(), b->getCompiled());
    EXPECT_NE(a->getCompiled(), c->getCompiled());
    const QEL_GlobalDecls *rec = a->getCompiled()->getDecls();
    ASSERT_TRUE(rec);
    ASSERT_EQ(rec->entries(), 1);
    EXPECT_STREQ(rec->getName(0), "Cd");
    EXPECT_EQ(rec->getStorage(0), QEL_STORE_GVARIABLE);
    // Bound as a global, Cd is not a constant the optimiser folds.
    int cd = a->getData()->findSymbol("Cd");
    ASSERT_GE(cd, 0);
    EXPECT_EQ(a->getData()->getStorage(cd), QEL_STORE_GVARIABLE);
    EXPECT_EQ(MessageLog::warnings().size(), 0u) << MessageLog::all();
}

// A program of many symbols: each declaration and each argument used to
// search the symbols from the last. Every name still finds the symbol the
// search from the end found, and copies of the segment (an instance's)
// find the names of the code and their own.
TEST_F(QEL_LoadTest, AProgramOfManySymbolsFindsEachAsTheSearchFromTheEndDid)
{
    const int n = 20000;
    std::string text;
    for (int i = 0; i < n; i++)
        text += "_decl x" + std::to_string(i) + " float local\n";
    // A second declaration of a name is the first symbol again.
    text += "_decl x5 float local\n";
    for (int i = 0; i < n; i++)
        text += "set x" + std::to_string(i) + " x" + std::to_string((i * 7919) % n) + "\n";
    QEL_Code code(*ctx);
    ASSERT_TRUE(code.loadText(text.c_str())) << MessageLog::all();
    const QEL_DataSegment &data = code.getData();
    const int first = data.findSymbol("x0");
    ASSERT_GE(first, 0);
    ASSERT_EQ(data.entries(), first + n);
    for (int i = 0; i < n; i++)
        ASSERT_STREQ(data.getName(first + i), ("x" + std::to_string(i)).c_str());
    // Each set is its op cell and two symbol cells, in program order.
    const std::vector<QEL_Cell> &cells = code.getCells();
    size_t at = 0;
    while (at < cells.size() && cells[at].count != 2)
        at++;
    for (int i = 0; i < n; i++, at += 3) {
        ASSERT_LT(at + 2, cells.size());
        ASSERT_EQ(cells[at].count, 2) << i;
        ASSERT_EQ(cells[at + 1].value, first + i);
        ASSERT_EQ(cells[at + 2].value, first + (i * 7919) % n);
    }
    EXPECT_EQ(data.findSymbol("x20000"), -1);
    EXPECT_EQ(data.findSymbol(""), -1);
    // A copy finds what the code holds; what it adds is its own.
    QEL_DataSegment copy(&data);
    EXPECT_EQ(copy.findSymbol("x123"), first + 123);
    int extra = copy.addSymbol("extra", QEL_TYPE_FLOAT, QEL_STORE_LOCAL, nullptr, false);
    EXPECT_EQ(extra, first + n);
    EXPECT_EQ(copy.findSymbol("extra"), extra);
    EXPECT_EQ(data.findSymbol("extra"), -1);
    EXPECT_EQ(copy.addSymbol("x9", QEL_TYPE_FLOAT, QEL_STORE_LOCAL, nullptr, false), first + 9);
}

} // namespace

// The player reads programs through the preprocessor: includes, macros and
// conditionals apply, and a preprocessor error fails the load.
TEST_F(QEL_LoadTest, ProgramsAreReadThroughThePreprocessor)
{
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("inc.qeh"), "#define K 2\n"));
    ASSERT_TRUE(kvtest::writeFile(dir.file("good.qel"),
                                  "#include \"inc.qeh\"\n"
                                  "_decl k float parm K\n"
                                  "#if 0\nthis is no instruction\n#endif\n"
                                  "set out k\n"));
    ASSERT_TRUE(kvtest::writeFile(dir.file("bad.qel"),
                                  "#if 1\nset out out\n"));
    ctx->setLineSourceFactory(QELpreprocessedSource);
    static const char *const outs[] = {"out", nullptr};
    const std::string good = dir.file("good"), bad = dir.file("bad");
    const char *g[] = {good.c_str()};
    std::unique_ptr<QEL_Instance> inst(ctx->loadProgram(1, g, nullptr, outs, 256));
    ASSERT_TRUE(inst) << MessageLog::all();
    std::string words;
    inst->parmString(words);
    EXPECT_NE(words.find("k ( 2 )"), std::string::npos) << words;

    const char *b[] = {bad.c_str()};
    EXPECT_EQ(ctx->loadProgram(1, b, nullptr, outs, 256), nullptr);
    EXPECT_NE(MessageLog::all().find("Missing #endif"), std::string::npos)
        << MessageLog::all();
}

// Written programs are read through the preprocessor, which strips a
// comment that starts outside double quotes, takes a quote outside a string
// for the start of one that may go on over the next lines, and joins a line
// that ends in a backslash to the next: the label, an interface label, a
// help line and a string default read back through it as they were.
TEST_F(QEL_LoadTest, WrittenTextsReadBackThroughThePreprocessor)
{
    struct Case {
        const char *why;
        const char *text;
    };
    const Case cases[] = {
        {"line comment marker", "a//b"},
        {"block comment", "a/*b*/c"},
        {"block comment with a backslash", "C:\\x/*y*/"},
        {"marker before a quote", "a//\"b"},
        {"quote without blanks", "a\"b"},
        {"quote among blanks", "Say \"hi\""},
        {"backslash before a quote", "a\\\"b"},
        {"trailing backslash", "dir\\"},
        {"single quote", "it's"},
        {"tab", "Mix\tLevel"},
        // Outside double quotes the preprocessor would put the value of
        // the macros every program has in place of their names.
        {"line macro", "__LINE__"},
        {"file macro", "__FILE__"},
        {"version macro", "__qel_major"},
        {"macro after a point", "a.__qel"},
        {"macro after a digit", "1__LINE__"},
        {"macro name inside a longer name", "a__LINE__"},
    };
    kvtest::ScratchDir dir;
    ctx->setLineSourceFactory(QELpreprocessedSource);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QEL_Code code(*ctx);
        code.getData().addSymbol("k", QEL_TYPE_STRING, QEL_STORE_CONST, c.text, false);
        code.getData().getInterfaceRecord(0, true)->setLabel(c.text);
        code.myLabel = c.text;
        code.myHelp = c.text;
        std::ostringstream os;
        ASSERT_EQ(code.write(os), 1);
        const std::string name = dir.file("w" + std::to_string(n++));
        ASSERT_TRUE(kvtest::writeFile(name + ".qel", os.str()));
        QEL_Code *back = ctx->loadCodeInterface(name.c_str());
        ASSERT_TRUE(back) << MessageLog::all() << os.str();
        QEL_InterfaceRecord *got = back->getData().getInterfaceRecord(0, false);
        ASSERT_TRUE(got && got->getLabel()) << os.str();
        EXPECT_STREQ(got->getLabel(), c.text) << os.str();
        EXPECT_EQ(back->myLabel, c.text) << os.str();
        EXPECT_EQ(back->myHelp, c.text) << os.str();
        EXPECT_STREQ(static_cast<const char *>(back->getData().getValue(0)), c.text) << os.str();
    }
}

// A program's file is the name given when its extension (from the last ".",
// in any case) is ".qel", else the name with ".qel" after it; the path
// opened becomes the program's file path. A name that opens nothing is
// "Unable to open <name>" with code 4 and loads nothing.
TEST_F(QEL_LoadTest, ProgramFilesAreTheNameOrTheNameWithItsExtension)
{
    struct Case {
        const char *name;
        const char *opened; // nullptr: nothing opens
    };
    const Case cases[] = {
        {"prog", "prog.qel"},
        {"prog.qel", "prog.qel"},
        {"UP.QEL", "UP.QEL"},
        {"mixed.QeL", "mixed.QeL"},
        {"a.b", "a.b.qel"},
        {"dir.qel/x", "dir.qel/x.qel"},
        {"prog.qel.bak", "prog.qel.bak.qel"},
        {"missing", nullptr},
    };
    for (const char *f : {"prog.qel", "UP.QEL", "mixed.QeL", "a.b.qel", "dir.qel/x.qel",
                          "prog.qel.bak.qel"})
        files()[f] = "_decl a float local\n";
    // The extension alone decides: these names open only as themselves.
    files()["prog.qel.qel"] = files()["UP.QEL.qel"] = "no such op\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageLog::errors().clear();
        QEL_Code code(*ctx);
        EXPECT_EQ(code.myFilePath, "untitled.qel");
        if (!c.opened) {
            EXPECT_EQ(code.load(c.name), 0);
            EXPECT_NE(MessageLog::all().find("Unable to open missing.qel\tPath not found"),
                      std::string::npos)
                << MessageLog::all();
            EXPECT_EQ(code.myFilePath, "untitled.qel");
            continue;
        }
        ASSERT_EQ(code.load(c.name), 1) << MessageLog::all();
        EXPECT_EQ(code.myFilePath, c.opened);
        EXPECT_TRUE(code.hasSymbol("a"));
        EXPECT_FALSE(code.hasSymbol("b"));
    }
}

// Reading only the interface starts from an empty program, as a full read
// does: the cells and symbols of an earlier read are gone, and only the
// interface file's declarations remain.
TEST_F(QEL_LoadTest, InterfaceReadsStartFromAnEmptyProgram)
{
    files()["full.qel"] = "_decl a float local\n_decl b float local\nset a b\n";
    files()["iface.qel"] = "_decl c float parm 2\n_help about c\nset c c\n";
    QEL_Code code(*ctx);
    ASSERT_EQ(code.load("full"), 1) << MessageLog::all();
    ASSERT_FALSE(code.getCells().empty());
    ASSERT_EQ(code.loadInterface("iface"), 1) << MessageLog::all();
    EXPECT_TRUE(code.getCells().empty());
    EXPECT_FALSE(code.hasSymbol("a"));
    EXPECT_FALSE(code.hasSymbol("b"));
    EXPECT_TRUE(code.hasSymbol("c"));
    EXPECT_EQ(code.myHelp, "about c");
    EXPECT_EQ(code.myFilePath, "iface.qel");
}

// The spare text is set only from exactly three words: the third.
TEST_F(QEL_LoadTest, SpareTextTakesTheThirdOfThreeWords)
{
    QEL_Code code(*ctx);
    EXPECT_EQ(code.mySpare, "");
    const char *two[] = {"spare", "x"};
    const char *three[] = {"spare", "x", "kept"};
    const char *four[] = {"spare", "x", "y", "z"};
    EXPECT_EQ(code.setSpare(2, two), 0);
    EXPECT_EQ(code.mySpare, "");
    EXPECT_NE(code.setSpare(3, three), 0);
    EXPECT_EQ(code.mySpare, "kept");
    EXPECT_EQ(code.setSpare(4, four), 0);
    EXPECT_EQ(code.mySpare, "kept");
}

// A new name takes the program out of its context's table under the old
// one; the table does not learn the new name from it.
TEST_F(QEL_LoadTest, RenamingAProgramTakesItsOldEntryOut)
{
    files()["prog.qel"] = "_decl a float local\n";
    QEL_Code *code = ctx->findCode("prog");
    ASSERT_NE(code, nullptr) << MessageLog::all();
    EXPECT_STREQ(code->getName(), "prog");
    EXPECT_EQ(ctx->lookupCode("prog", code->getOrigin()), code);
    code->setName("renamed");
    EXPECT_STREQ(code->getName(), "renamed");
    EXPECT_EQ(ctx->lookupCode("prog", code->getOrigin()), nullptr);
    EXPECT_EQ(ctx->lookupCode("renamed", code->getOrigin()), nullptr);
}
