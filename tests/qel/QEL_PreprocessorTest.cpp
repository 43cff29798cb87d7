// The preprocessor: conditionals, includes, macro expansion, comments,
// its messages and its limits, and GNU cpp -P as a reference on files of
// conditionals and includes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "io/VFS_Archive.h"
#include "qel/QEL_FilteredPreprocessor.h"
#include "qel/QEL_Hidden.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_String.h"

namespace {

class PreprocessorFiles
{
public:
    std::string write(const std::string &name, const std::string &text)
    {
        std::string path = myDir.file(name);
        std::size_t slash = name.rfind('/');
        if (slash != std::string::npos)
            mkdir(myDir.file(name.substr(0, slash)).c_str(), 0700);
        EXPECT_TRUE(kvtest::writeFile(path, text));
        return path;
    }
    const kvtest::ScratchDir &dir() const { return myDir; }

private:
    kvtest::ScratchDir myDir;
};

// Every output line of the file, read with the given options (the first
// word is the program's name).
std::vector<std::string> ppLines(QEL_Preprocessor &pp, const std::string &path,
                                 std::vector<std::string> options = {"-P"})
{
    options.insert(options.begin(), "<test>");
    std::vector<const char *> words;
    for (const std::string &w : options)
        words.push_back(w.c_str());
    EXPECT_NE(0, pp.setOptions(int(words.size()), words.data()));
    std::vector<std::string> lines;
    if (!pp.openFile(path.c_str(), 1))
        return {"<not opened>"};
    std::string line;
    while (pp.getLine(line))
    {
        lines.push_back(line);
        if (lines.size() > 100000)
            break;
    }
    pp.closeAll();
    return lines;
}

std::vector<std::string> ppRun(PreprocessorFiles &files, const std::string &text,
                               std::vector<std::string> options = {"-P"})
{
    QEL_Preprocessor pp;
    return ppLines(pp, files.write("main.qel", text), options);
}

std::vector<std::string> ppNonEmpty(const std::vector<std::string> &lines)
{
    std::vector<std::string> out;
    for (const std::string &l : lines)
        if (l != "\n")
            out.push_back(l);
    return out;
}

std::string ppError(const std::string &file, int line, const std::string &text)
{
    return "# error cpp error: \"" + file + "\":" + std::to_string(line) + " " + text + "\n";
}

} // namespace

// Each case keeps exactly the lines it names; every skipped line still
// comes as an empty line, so the output has the input's line count.
TEST(QEL_Preprocessor, Conditionals)
{
    PreprocessorFiles files;
    struct Case
    {
        const char *name;
        const char *text;
        std::vector<std::string> kept;
    } cases[] = {
        {"if 0, elif 1", "#if 0\na\n#elif 1\nb\n#else\nc\n#endif\n", {"b\n"}},
        {"if 0, elif 0, else", "#if 0\na\n#elif 0\nb\n#else\nc\n#endif\n", {"c\n"}},
        {"if 1, elif 1", "#if 1\na\n#elif 1\nb\n#endif\n", {"a\n"}},
        {"else after a taken elif", "#if 0\na\n#elif 2\nb\n#else\nc\n#endif\nd\n", {"b\n", "d\n"}},
        {"ifndef without a name", "#ifndef\na\n#endif\n", {"a\n"}},
        {"ifdef without a name", "#ifdef\na\n#endif\n", {}},
        {"ifdef of a defined name", "#define X\n#ifdef X\na\n#else\nb\n#endif\n", {"a\n"}},
        {"ifndef of a defined name", "#define X\n#ifndef X\na\n#else\nb\n#endif\n", {"b\n"}},
        {"undef", "#define X\n#undef X\n#ifdef X\na\n#endif\n", {}},
        {"nested inside a skipped level",
         "#if 0\n#if 1\na\n#else\nb\n#endif\nc\n#else\nd\n#endif\n", {"d\n"}},
        {"defines in skipped lines do nothing",
         "#if 0\n#define X\n#endif\n#ifdef X\na\n#endif\n", {}},
        {"stray else and endif", "#else\n#endif\na\n", {"a\n"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = ppRun(files, c.text);
        EXPECT_EQ(c.kept, ppNonEmpty(lines));
        EXPECT_EQ(std::size_t(std::count(c.text, c.text + std::strlen(c.text), '\n')),
                  lines.size());
    }
}

// A bad #if reports and opens no level: the lines after it stay as active
// as the level around it, and its #endif closes that level. Inside a
// skipped level the expression is not read. An error line of a directive
// is followed by one empty line.
TEST(QEL_Preprocessor, IfSyntaxErrors)
{
    PreprocessorFiles files;
    std::string main = files.dir().file("main.qel");
    const std::string bad = ppError(main, 1, "#if syntax error");
    struct Case
    {
        const char *name;
        const char *text;
        std::vector<std::string> kept;
    } cases[] = {
        {"the then-line stays", "#if 3-5\na\n#endif\nb\n", {bad, "a\n", "b\n"}},
        {"an open parenthesis", "#if (1\nc\n#elif 1\nd\n#else\ne\n#endif\n",
         {bad, "c\n", "d\n", "e\n"}},
        {"its endif closes the level around it",
         "#if 1 +\na\n#if 0\nb\n#endif\n#if 1\nc\n#endif\nd\n#endif\ne\n",
         {bad, "a\n", "c\n", "d\n", "e\n"}},
        {"inside a skipped level nothing is read",
         "#ifdef NOPE\n#if 3-5\na\n#endif\nb\n#endif\nc\n", {"c\n"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.kept, ppNonEmpty(ppRun(files, c.text)));
    }
    // Nested in an active level, the error opens nothing either.
    std::string nested = files.dir().file("main.qel");
    EXPECT_EQ((std::vector<std::string>{ppError(nested, 2, "#if syntax error"), "a\n", "b\n",
                                        "c\n"}),
              ppNonEmpty(ppRun(files, "#if 1\n#if 3-5\na\n#endif\nb\n#endif\nc\n")));
    std::vector<std::string> lines =
        ppRun(files, "#if (1\nc\n#elif 1\nd\n#endif\n");
    EXPECT_EQ((std::vector<std::string>{bad, "\n", "c\n", "\n", "d\n", "\n"}), lines);
    lines = ppRun(files, "#if 0\n#elif 1 +\na\n#else\nb\n#endif\n");
    EXPECT_EQ(ppError(main, 2, "#elif syntax error"), lines[1]);
    EXPECT_EQ((std::vector<std::string>{ppError(main, 2, "#elif syntax error"), "b\n"}),
              ppNonEmpty(lines));
}

// A file that ends inside a conditional reports "Missing #endif" at its
// own name and line, and reading goes on in the including file.
TEST(QEL_Preprocessor, MissingEndifInAnInclude)
{
    PreprocessorFiles files;
    std::string inc = files.write("inc.qel", "x\n#if 1\ny\n");
    std::vector<std::string> lines =
        ppRun(files, "before\n#include \"inc.qel\"\nafter\n");
    EXPECT_EQ((std::vector<std::string>{"before\n", "\n", "x\n", "\n", "y\n",
                                        ppError(inc, 3, "Missing #endif"), "after\n"}),
              lines);
}

TEST(QEL_Preprocessor, MacroExpansion)
{
    PreprocessorFiles files;
    std::string main = files.dir().file("main.qel");
    struct Case
    {
        const char *name;
        const char *text;
        std::vector<std::string> lines;
    } cases[] = {
        {"parameters joined and repeated", "#define F(a,b) a##b a\nF(x, y)\n", {"\n", " xy x\n"}},
        {"version macros", "__qel_major __qel_minor __qel\n", {"015 0  1\n"}},
        {"file and line", "\n__LINE__ __FILE__\n", {"\n", "2 \"" + main + "\"\n"}},
        {"nested calls and parentheses in arguments",
         "#define SQ(x) ((x)*(x))\n#define ADD(a,b) a+b\nADD(SQ(f(1,2)), \"s,)\")\n",
         {"\n", "\n", "  ((f(1,2))*(f(1,2)))+\"s,)\"\n"}},
        {"strings are not expanded", "#define X 1\n\"X\" 'X' X\n", {"\n", "\"X\" 'X'  1\n"}},
        {"a call over three lines, then two empty lines; an argument the line's end ends "
         "keeps its line break",
         "#define F(a,b) [a|b]\nF(1,\n2\n)\nend\n", {"\n", " [1|2\n]\n", "\n", "\n", "end\n"}},
        {"an argument in parentheses over two lines", "#define G(a) <a>\nG((p,\nq))\n",
         {"\n", " <(p,\nq)>\n", "\n"}},
        {"redefinition warns and uses the later body",
         "#define X 1\n#define X 2\n#define X 2\nX\n",
         {"\n", "# warning cpp warning: \"" + main +
                    "\":2 Macro \"X\" redefined.  Using later definition\n",
          "\n", "\n", " 2\n"}},
        {"recursion limit stops the input", "#define A A\nA\nnever\n",
         {"\n", ppError(main, 2, "Macro recursion limit reached (try -r option)")}},
        {"a macro with parameters used without them", "#define F(a) a\nF + 1\nnever\n",
         {"\n", ppError(main, 2, "Invalid arguments for macro \"F\"")}},
        {"too many arguments", "#define F(a) a\nF(1,2)\n",
         {"\n", ppError(main, 2, "Invalid arguments for macro \"F\"")}},
        {"an empty argument", "#define F(a,b) a\nF(1,)\n",
         {"\n", ppError(main, 2, "Invalid arguments for macro \"F\"")}},
        {"unknown directive", "#frobnicate now\nx\n",
         {"# error cpp error: \"" + main + "\":1 Undefined directive \"frobnicate\"\n", "\n",
          "x\n"}},
        {"pragma and indented define without -h",
         "#pragma keep\n   #define X 3\nX\n", {"#pragma keep\n", "\n", " 3\n"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.lines, ppRun(files, c.text));
    }
}

// __DATE__ and __TIME__ give the local date and time of now, quoted.
TEST(QEL_Preprocessor, DateAndTime)
{
    PreprocessorFiles files;
    std::vector<std::string> lines = ppRun(files, "__DATE__ __TIME__\n");
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex("\"[A-Z][a-z][a-z] [ 123][0-9] [0-9]{4}\" \"[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\"\n")))
        << lines[0];
}

// The recursion limit: 128 allows 127 nested macros; -r 1 makes every user
// macro fail; -r 0 acts as 1 instead of recursing without end; a huge -r is
// held at the largest limit, since each level is a nested call and a macro
// naming itself would otherwise recurse until the stack overflowed.
TEST(QEL_Preprocessor, RecursionLimit)
{
    PreprocessorFiles files;
    std::string chain;
    for (int i = 0; i < 127; ++i)
        chain += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + "\n";
    chain += "M0\n";
    std::vector<std::string> lines = ppRun(files, chain);
    EXPECT_EQ(std::string(127, ' ') + "M127\n", lines.back());
    lines = ppRun(files, "#define M127 end\n" + chain);
    EXPECT_NE(std::string::npos, lines.back().find("Macro recursion limit reached"));
    for (const char *r : {"1", "0", "-4"})
    {
        SCOPED_TRACE(r);
        lines = ppRun(files, "#define X 1\nX\n", {"-P", "-r", r});
        EXPECT_NE(std::string::npos, lines.back().find("Macro recursion limit reached"));
    }
    lines = ppRun(files, "#define X X\nX\n", {"-P", "-r", "2000000000"});
    EXPECT_NE(std::string::npos, lines.back().find("Macro recursion limit reached"));
}

// Expansion is bounded in size and in work: a line growing past 1 MiB, or
// a tree of calls that doubles at every level, stops with an error.
TEST(QEL_Preprocessor, ExpansionLimits)
{
    PreprocessorFiles files;
    std::string grow = "#define L0 xxxxxxxxxxxxxxxx\n";
    std::string empty = "#define E0()\n";
    for (int i = 1; i < 40; ++i)
    {
        std::string n = std::to_string(i), p = std::to_string(i - 1);
        grow += "#define L" + n + " L" + p + " L" + p + "\n";
        empty += "#define E" + n + "()E" + p + "()E" + p + "()\n";
    }
    std::vector<std::string> lines = ppRun(files, grow + "L39\n");
    EXPECT_NE(std::string::npos, lines.back().find("Line expansion longer than 1048576 bytes"));
    lines = ppRun(files, empty + "E39()\n");
    EXPECT_NE(std::string::npos, lines.back().find("too much work")) << lines.back();
    // Many uses of a long argument are refused before they are built.
    std::string many = "#define M(a)";
    for (int i = 0; i < 200000; ++i)
        many += " a";
    lines = ppRun(files, many + "\nM(" + std::string(8000, 'z') + ")\n");
    EXPECT_NE(std::string::npos, lines.back().find("Line expansion longer than 1048576 bytes"));
    // A definition with 50,000 parameters, each used once, parses in
    // linear time.
    std::string wide = "#define P(", uses;
    for (int i = 0; i < 50000; ++i)
    {
        wide += (i ? ",p" : "p") + std::to_string(i);
        uses += " p" + std::to_string(i);
    }
    QEL_Macro widest((wide + ")" + uses).substr(8).c_str(), 0);
    EXPECT_EQ(50000, widest.getParmCount());
    EXPECT_EQ(" #0# #1# #2#", widest.getBody().substr(0, 12));
    // A physical line is read whole, not in pieces of 8191 characters:
    // cut there, the macro name across the cut would become two lines and
    // never expand. Whole lines are held to 1 MiB instead, past which the
    // read stops with an error rather than allocating for a line without
    // end.
    const std::vector<std::string> shortLine =
        ppNonEmpty(ppRun(files, "#define MACRO yes\nb MACRO\n"));
    ASSERT_EQ(1u, shortLine.size());
    lines = ppNonEmpty(ppRun(files, "#define MACRO yes\n" + std::string(8189, 'a') + " MACRO\n"));
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(std::string(8189, 'a') + shortLine[0].substr(1), lines[0]);
    lines = ppRun(files, std::string(2 << 20, 'y') + "\nnever\n");
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines.back().find("Line longer than 1048576 bytes"));
    // Short lines naming a long macro: the work is bounded over the whole
    // input too (2,000 lines of 557 KB each would be over a gigabyte).
    std::string many15 = grow.substr(0, grow.find("#define L16 "));
    for (int i = 0; i < 2000; ++i)
        many15 += "L15\n";
    QEL_Preprocessor pp;
    const char *words[] = {"<test>", "-P"};
    ASSERT_NE(0, pp.setOptions(2, words));
    ASSERT_TRUE(pp.openFile(files.write("many.qel", many15).c_str(), 1));
    std::string line, last;
    std::size_t bytes = 0;
    while (pp.getLine(line))
    {
        bytes += line.size();
        last.swap(line);
    }
    EXPECT_NE(std::string::npos, last.find("Macro expansion of the input does too much work"))
        << last.substr(0, 200);
    EXPECT_LT(bytes, QEL_MAX_INPUT_EXPANSION_WORK + QEL_MAX_EXPANSION_WORK);
}

// A file of many short definitions stops with an error once the macro
// table would pass its bytes; undefining gives the bytes back.
TEST(QEL_Preprocessor, MacroTableBytesAreBounded)
{
    PreprocessorFiles files;
    std::string defs;
    for (int i = 0; i < 400000; ++i)
        defs += "#define a" + std::to_string(i) + "\n";
    QEL_Preprocessor pp;
    const std::size_t empty = pp.getMacroBytes();
    ASSERT_TRUE(pp.openFile(files.write("defs.qel", defs + "never\n").c_str(), 1));
    std::string line, last;
    std::size_t count = 0;
    while (pp.getLine(line))
    {
        ++count;
        last.swap(line);
    }
    EXPECT_NE(std::string::npos, last.find("Macro definitions larger than 33554432 bytes"))
        << last;
    EXPECT_LT(count, 400000u);
    EXPECT_LE(pp.getMacroBytes(), QEL_MAX_MACRO_BYTES);
    // Definitions given back, built-ins included, leave the count where
    // it started.
    QEL_Preprocessor again;
    again.define("Y 1", 0);
    again.define("Y 22", 0);
    again.undefine("Y");
    EXPECT_EQ(empty, again.getMacroBytes());
    again.undefine("__LINE__");
    again.undefine("__FILE__");
    EXPECT_LT(again.getMacroBytes(), empty);
}

// Double-quoted strings protect comment markers, single-quoted ones do
// not; a quoted string left open goes on in the next line (owed as an
// empty line), and one open at the end of the input stops it.
TEST(QEL_Preprocessor, Comments)
{
    PreprocessorFiles files;
    std::string main = files.dir().file("main.qel");
    EXPECT_EQ((std::vector<std::string>{"a \"x // y /* z\" \n", "b 'q \nc'\n", "\n",
                                        "c" + std::string(11, ' ') + "\n", "\n", "d\n",
                                        "e \"un\" \n",
                                        "# error cpp error: Unterminated string\n"}),
              ppRun(files, "a \"x // y /* z\" // gone\nb 'q // r'\nc'\nc /* x */ /* y\n"
                           "still comment\n*/ d\ne \"un\" // closed\nf \"open // x\n"));
}

// With -h (as the reader runs it) "# " lines are comments and only a "#" in
// the first column starts a directive; unknown words are ignored.
TEST(QEL_Preprocessor, FirstColumnDirectives)
{
    PreprocessorFiles files;
    EXPECT_EQ((std::vector<std::string>{"\n", "  #define X 3\n", "\n", "\n", "X\n"}),
              ppRun(files, "# a comment\n  #define X 3\n#define Y 4\n#pragma crypt\nX\n",
                    {"-h", "-P"}));
    // An indented "#" line inside a skipped region is skipped like any
    // other line there: passing it on would hand the reader text the
    // conditional switched off.
    EXPECT_EQ((std::vector<std::string>{"\n", "\n", "\n", "  #keep\n"}),
              ppRun(files, "#if 0\n  #gone\n#endif\n  #keep\n", {"-h", "-P"}));
}

TEST(QEL_Preprocessor, Options)
{
    PreprocessorFiles files;
    QEL_Preprocessor pp("sop", "include");
    EXPECT_EQ(".;@/qel/include;@/qel/sop", pp.getIncludePath());
    const char *words[] = {"<internal>", "-D", "N=5", "-DM", "-U", "__qel", "-I", "/x",
                           "-C", "-n", "-r", "9", "rest"};
    EXPECT_EQ(12, pp.setOptions(13, words));
    EXPECT_EQ(".;@/qel/include;@/qel/sop;/x", pp.getIncludePath());
    EXPECT_EQ(9, pp.getRecursionLimit());
    EXPECT_EQ(1, pp.isDefined("  N rest", 1));
    EXPECT_EQ(1, pp.isDefined("M", 0));
    EXPECT_EQ(0, pp.isDefined("__qel", 0));
    EXPECT_EQ(1, pp.evaluate("N == 5"));
    const char *bad[] = {"<internal>", "-q"};
    EXPECT_EQ(0, pp.setOptions(2, bad));
    const char *missing[] = {"<internal>", "-D"};
    EXPECT_EQ(0, pp.setOptions(2, missing));
}

// Includes: the includer's folder first, then -I folders; line markers
// without -P; a file that includes itself nests until 64 files are open.
TEST(QEL_Preprocessor, Includes)
{
    PreprocessorFiles files;
    files.write("sub/a.qel", "in a\n#include \"b.qel\"\n");
    files.write("sub/b.qel", "in b\n");
    std::string lib = files.dir().file("lib");
    files.write("lib/c.qel", "in c\n");
    std::string main = files.write("main.qel", "#include \"sub/a.qel\"\n#include <c.qel>\nend\n");
    {
        QEL_Preprocessor pp;
        EXPECT_EQ((std::vector<std::string>{"in a\n", "in b\n", "in c\n", "end\n"}),
                  ppNonEmpty(ppLines(pp, main, {"-P", "-I", lib})));
    }
    {
        QEL_Preprocessor pp;
        std::string a = files.dir().file("sub/a.qel");
        std::vector<std::string> lines = ppLines(pp, main, {"-I", lib});
        ASSERT_GE(lines.size(), 6u);
        EXPECT_EQ("# 1 \"" + main + "\"\n", lines[0]);
        EXPECT_EQ("\n", lines[1]);
        EXPECT_EQ("# 1 \"" + a + "\"\n", lines[2]);
        EXPECT_EQ("in a\n", lines[3]);
    }
    std::vector<std::string> lines =
        ppNonEmpty(ppRun(files, "#include \"main.qel\"\nx\n#include \"nowhere.qel\"\n"));
    const std::string self =
        ppError(files.dir().file("main.qel"), 1, "Unable to include \"main.qel\"");
    const std::string nowhere =
        ppError(files.dir().file("main.qel"), 3, "Unable to include \"nowhere.qel\"");
    ASSERT_EQ(1u + 2u * QEL_MAX_INCLUDE_DEPTH, lines.size());
    EXPECT_EQ(self, lines[0]);
    for (int i = 0; i < QEL_MAX_INCLUDE_DEPTH; ++i)
    {
        EXPECT_EQ("x\n", lines[1 + 2 * i]);
        EXPECT_EQ(nowhere, lines[2 + 2 * i]);
    }

    // A chain of 70 files: the 64th cannot include the 65th.
    for (int i = 0; i < 70; ++i)
        files.write("chain" + std::to_string(i) + ".qel",
                    "#include \"chain" + std::to_string(i + 1) + ".qel\"\nc" +
                        std::to_string(i) + "\n");
    QEL_Preprocessor pp;
    lines = ppNonEmpty(ppLines(pp, files.dir().file("chain0.qel")));
    ASSERT_EQ(65u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("Unable to include \"chain64.qel\""));
    EXPECT_EQ("c63\n", lines[1]);
    EXPECT_EQ("c0\n", lines[64]);

    // Files that each include the next one twice: the opens stop at the
    // budget instead of doubling 30 times.
    for (int i = 0; i < 30; ++i)
        files.write("twice" + std::to_string(i) + ".qel",
                    "#include \"twice" + std::to_string(i + 1) + ".qel\"\n#include \"twice" +
                        std::to_string(i + 1) + ".qel\"\n");
    files.write("twice30.qel", "leaf\n");
    QEL_Preprocessor doubling;
    lines = ppNonEmpty(ppLines(doubling, files.dir().file("twice0.qel")));
    const auto leaves = std::count(lines.begin(), lines.end(), "leaf\n");
    EXPECT_GT(leaves, QEL_MAX_INCLUDES / 4);
    EXPECT_LT(leaves, QEL_MAX_INCLUDES);
    EXPECT_NE(std::string::npos, lines.back().find("Unable to include \"twice"));
}

// A message line longer than 8182 characters keeps its first 8182 and
// ends in "...".
TEST(QEL_Preprocessor, LongMessagesAreCut)
{
    PreprocessorFiles files;
    const std::string name(9000, 'n');
    std::vector<std::string> lines = ppRun(files, "#include " + name + "\nx\n");
    const std::string full = ppError(files.dir().file("main.qel"), 1, "Unable to include " + name);
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(full.substr(0, 8182) + "...\n", lines[0]);
    EXPECT_EQ("\n", lines[1]);
    EXPECT_EQ("x\n", lines[2]);
}

// Headers that include each other behind #ifndef guards: the second
// opening of a header finds its guard defined and adds nothing, in any
// order, as GNU cpp reads them. Without guards the nesting stops at the
// depth limit.
TEST(QEL_Preprocessor, GuardedHeadersIncludeEachOther)
{
    PreprocessorFiles files;
    files.write("a.h", "#ifndef A_H\n#define A_H\n#include \"b.h\"\nin_a\n#endif\n");
    files.write("b.h", "#ifndef B_H\n#define B_H\n#include \"a.h\"\nin_b\n#endif\n");
    files.write("c.h", "#include \"b.h\"\nin_c\n#include \"c.h\"\n");
    const char *mains[] = {"#include \"a.h\"\n#include \"b.h\"\nend\n",
                           "#include \"b.h\"\n#include \"a.h\"\n#include \"a.h\"\nend\n",
                           "#define A_H 1\n#include \"b.h\"\nend\n"};
    for (const char *text : mains)
    {
        SCOPED_TRACE(text);
        std::string main = files.write("main.qel", text);
        QEL_Preprocessor pp;
        std::vector<std::string> mine = ppNonEmpty(ppLines(pp, main));
        for (const std::string &l : mine)
            EXPECT_EQ(std::string::npos, l.find("error")) << l;
        if (!kvtest::haveProgram("cpp"))
            continue;
        std::string out;
        ASSERT_EQ(0, kvtest::runCommand("cpp -P -w -undef '" + main + "'", &out));
        std::vector<std::string> expect;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                expect.push_back(line + "\n");
        EXPECT_EQ(expect, mine);
    }
    // c.h includes itself without a guard: 64 copies of what it holds
    // (the guarded headers once), then the errors of the copy at the
    // limit, which can open neither b.h nor itself (nested on, the copies
    // would run the stack and the file descriptors out).
    QEL_Preprocessor pp;
    const std::string c = files.dir().file("c.h");
    std::vector<std::string> lines = ppNonEmpty(ppLines(pp, c));
    EXPECT_EQ(QEL_MAX_INCLUDE_DEPTH, std::count(lines.begin(), lines.end(), "in_c\n"));
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "in_a\n"));
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "in_b\n"));
    ASSERT_EQ(2u + QEL_MAX_INCLUDE_DEPTH + 2u, lines.size());
    EXPECT_EQ(ppError(c, 1, "Unable to include \"b.h\""), lines[2 + QEL_MAX_INCLUDE_DEPTH - 1]);
    EXPECT_EQ(ppError(c, 3, "Unable to include \"c.h\""), lines.back());
}

// #line takes a number from 0 to INT_MAX; others are refused with an error
// and leave the counter as it was. The counter stops at INT_MAX. The line
// counter is an int: a larger or negative number written into it would
// wrap, and every later message and __LINE__ would name a wrong line, so
// such a number is refused rather than stored (a departure from setting the
// counter to whatever the text says, reported as "#line number out of
// range" because the directive has no message of its own).
TEST(QEL_Preprocessor, LineDirective)
{
    PreprocessorFiles files;
    std::string main = files.dir().file("main.qel");
    struct Case
    {
        const char *name;
        const char *text;
        std::vector<std::string> kept;
    } cases[] = {
        {"a number and a name", "#line 41 \"other.qel\"\n__LINE__ __FILE__\n",
         {"42 \"other.qel\"\n"}},
        {"the largest number", "#line 2147483646\n__LINE__\n__LINE__\n__LINE__\n",
         {"2147483647\n", "2147483647\n", "2147483647\n"}},
        {"past the largest int", "a\n#line 99999999999999999999\n__LINE__\n",
         {"a\n", ppError(main, 2, "#line number out of range"), "3\n"}},
        {"past the largest long", "#line 2147483648 \"x.qel\"\n__LINE__ __FILE__\n",
         {ppError(main, 1, "#line number out of range"), "2 \"" + main + "\"\n"}},
        {"negative", "#line -3\n__LINE__\n",
         {ppError(main, 1, "#line number out of range"), "2\n"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.kept, ppNonEmpty(ppRun(files, c.text)));
    }
}

// At synth trust names are confined: no absolute paths, no "..", not the
// program input, and files come only from the synth's own archive.
TEST(QEL_Preprocessor, SynthIncludesAreConfined)
{
    PreprocessorFiles files;
    std::string outside = files.write("secret.qel", "secret\n");
    VFS_Archive writer;
    const std::pair<std::string, std::string> members[] = {
        {"prog/main.qel",
         "#include \"part.qel\"\n#include \"" + outside + "\"\n#include \"../secret.qel\"\n"
         "#include \"stdin\"\n#include <part.qel>\nend\n"},
        {"prog/part.qel", "part\n"}};
    for (const auto &m : members)
        writer.addEntry(m.first.c_str(), 8, m.second.data(), int(m.second.size()));
    std::string synthPath = files.dir().file("synth.kvs");
    UT_String messages;
    ASSERT_EQ(0, writer.write(synthPath.c_str(), &messages));
    ASSERT_EQ(0, vfsGetArchive(1)->mountAux(synthPath.c_str()));

    QEL_Preprocessor pp;
    pp.setAccess(VFS_Access::synth(files.dir().path()));
    std::vector<std::string> lines = ppNonEmpty(ppLines(pp, "prog/main.qel"));
    vfsGetArchive(1)->clearAux();
    ASSERT_EQ(6u, lines.size());
    EXPECT_EQ("part\n", lines[0]);
    EXPECT_NE(std::string::npos, lines[1].find("Unable to include \"" + outside));
    EXPECT_NE(std::string::npos, lines[2].find("Unable to include \"../secret.qel\""));
    EXPECT_NE(std::string::npos, lines[3].find("Unable to include \"stdin\""));
    EXPECT_EQ("part\n", lines[4]); // the synth's member of that name
    EXPECT_EQ("end\n", lines[5]);

    QEL_Preprocessor direct;
    direct.setAccess(VFS_Access::synth(files.dir().path()));
    EXPECT_EQ((std::vector<std::string>{"<not opened>"}), ppLines(direct, outside));
    EXPECT_EQ((std::vector<std::string>{"<not opened>"}), ppLines(direct, "stdin"));
}

// The stdin names read the program input stream, without a search; other
// names that merely start like them are files.
TEST(QEL_Preprocessor, ProgramInputStream)
{
    EXPECT_EQ(1, QELisStdin("stdin"));
    EXPECT_EQ(1, QELisStdin("stdin.qel"));
    EXPECT_EQ(0, QELisStdin("stdin.qe"));
    EXPECT_EQ(0, QELisStdin(nullptr));
    std::istringstream in("#define X 2\nX\n");
    QELsetInputStream(&in);
    QEL_FilteredPreprocessor pp;
    EXPECT_EQ((std::vector<std::string>{"\n", " 2\n"}), ppLines(pp, "stdin.qel"));
    QELresetInputStream();
    EXPECT_NE(&in, QELgetInputStream());
}

// The reader's preprocessor opens hidden sections of included files.
TEST(QEL_FilteredPreprocessor, ReadsHiddenIncludes)
{
    PreprocessorFiles files;
    std::ostringstream hidden;
    {
        QEL_FilterSource writer;
        writer.setOutput(&hidden);
        for (const char *l : {"visible\n", "#pragma crypt\n", "#define H 42\n",
                              "secret H\n", "#pragma endcrypt\n", "tail\n"})
            writer.writeLine(l);
    }
    files.write("hidden.qel", hidden.str());
    std::string main = files.write("main.qel", "#include \"hidden.qel\"\nH\n");
    QEL_FilteredPreprocessor pp;
    std::vector<std::string> lines = ppLines(pp, main, {"-h", "-P"});
    EXPECT_EQ((std::vector<std::string>{"\n", "visible\n", "\n", "\n", "secret  42\n", "\n",
                                        "tail\n", " 42\n"}),
              lines);
    // The plain preprocessor sees the blocks as text: no secret comes out.
    QEL_Preprocessor plain;
    for (const std::string &l : ppLines(plain, main, {"-h", "-P"}))
        EXPECT_EQ(std::string::npos, l.find("secret"));
}

// Random files of nested conditionals, defines, undefs and includes give
// the same non-empty lines as GNU cpp -P (leaving out the warnings of
// redefinitions, which cpp writes to its error output).
TEST(QEL_Preprocessor, AgreesWithGnuCpp)
{
    if (!kvtest::haveProgram("cpp"))
        GTEST_SKIP() << "no cpp";
    std::mt19937 rng(2024);
    PreprocessorFiles files;
    const char *conds[] = {"#if %d\n", "#ifdef M%d\n", "#ifndef M%d\n",
                           "#if defined(M%d)\n", "#if M%d\n", "#if M%d + 1 > 1\n"};
    for (int round = 0; round < 12; ++round)
    {
        int tag = 0;
        auto makeFile = [&](int includes) {
            std::string text;
            std::vector<bool> open; // whether an #else was given
            for (int n = 0; n < 80; ++n)
            {
                int r = int(rng() % 12);
                char buf[64];
                if (r < 2 && open.size() < 6)
                {
                    std::snprintf(buf, sizeof buf, conds[rng() % 6], int(rng() % 4));
                    text += buf;
                    open.push_back(false);
                }
                else if (r == 2 && !open.empty() && !open.back())
                {
                    if (rng() % 2)
                    {
                        std::snprintf(buf, sizeof buf, "#elif %d\n", int(rng() % 2));
                        text += buf;
                    }
                    else
                    {
                        text += "#else\n";
                        open.back() = true;
                    }
                }
                else if (r == 3 && !open.empty())
                {
                    text += "#endif\n";
                    open.pop_back();
                }
                else if (r == 4)
                {
                    std::snprintf(buf, sizeof buf, "#define M%d %d\n", int(rng() % 4),
                                  int(rng() % 2));
                    text += buf;
                }
                else if (r == 5)
                {
                    std::snprintf(buf, sizeof buf, "#undef M%d\n", int(rng() % 4));
                    text += buf;
                }
                else if (r == 6 && includes > 0)
                {
                    std::snprintf(buf, sizeof buf, "#include \"inc%d.h\"\n",
                                  int(rng() % unsigned(includes)));
                    text += buf;
                }
                else
                    text += "text_" + std::to_string(tag++) + " words here\n";
            }
            while (!open.empty())
            {
                text += "#endif\n";
                open.pop_back();
            }
            return text;
        };
        files.write("inc0.h", makeFile(0));
        files.write("inc1.h", makeFile(1));
        files.write("inc2.h", makeFile(2));
        std::string main = files.write("main.qel", makeFile(3));
        std::string out;
        ASSERT_EQ(0, kvtest::runCommand("cpp -P -w -undef '" + main + "'", &out));
        std::vector<std::string> expect;
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty())
                expect.push_back(line + "\n");
        QEL_Preprocessor pp;
        SCOPED_TRACE(round);
        std::vector<std::string> mine;
        for (const std::string &l : ppNonEmpty(ppLines(pp, main)))
            if (l.compare(0, 9, "# warning") != 0)
                mine.push_back(l);
        EXPECT_EQ(expect, mine);
    }
}
