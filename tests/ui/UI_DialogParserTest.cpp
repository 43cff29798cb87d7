#include "ui/UI_DialogParser.h"
#include "ui/UI_DialogTables.h"
#include "ui/UI_Lexer.h"

#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdarg.h>

#include <algorithm>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Records the reductions and syntax errors of a parse, one word each:
// "r<rule>" and "E<line>".
class ParseTrace : public UI_DialogActions
{
public:
    void reduce(int rule, UI_DialogSymbol &, UI_DialogSymbol *, int) override
    {
        words.push_back("r" + std::to_string(rule));
    }
    void syntaxError(int line) override
    {
        words.push_back("E" + std::to_string(line));
    }
    std::vector<std::string> words;
};

std::string readDialog(const std::string &path)
{
    std::string bytes;
    EXPECT_TRUE(kvtest::readFile(path, bytes)) << path;
    return bytes;
}

std::string corpusDir()
{
    return kvtest::sourceDir() + "/tests/ui/dialog/corpus";
}

std::vector<std::string> corpusFiles()
{
    std::vector<std::string> out;
    if (DIR *d = opendir(corpusDir().c_str()))
    {
        while (dirent *e = readdir(d))
        {
            std::string n = e->d_name;
            if (n.size() > 3 && n.compare(n.size() - 3, 3, ".ui") == 0)
                out.push_back(n);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Every dialog file the program ships (.ui under data/), by path.
void shippedDialogs(const std::string &dir, std::vector<std::string> &out)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent *e = readdir(d))
    {
        std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        std::string path = dir + "/" + n;
        if (n.size() > 3 && n.compare(n.size() - 3, 3, ".ui") == 0)
            out.push_back(path);
        else if (e->d_type == DT_DIR)
            shippedDialogs(path, out);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
}

struct Outcome
{
    std::vector<std::string> trace;
    int stopped = 0;
};

Outcome parseOurs(const std::string &text)
{
    UI_Lexer lexer(text.data(), text.size());
    ParseTrace t;
    Outcome o;
    o.stopped = UI_DialogParser::parse(lexer, t);
    o.trace = t.words;
    return o;
}

} // namespace

#ifdef KV_TEST_BISON_ORACLE

#include "tests/ui/dialog/dialog_oracle.h"

namespace {

UI_Lexer *theOracleLexer = nullptr;
std::vector<std::string> *theOracleTrace = nullptr;

} // namespace

extern "C" int yylex(void)
{
    int code = theOracleLexer->next().code;
    return code <= 0 ? 0 : code;
}

extern "C" void yyerror(const char *)
{
    theOracleTrace->push_back("E" + std::to_string(theOracleLexer->getLine()));
}

// The bison parser's debugging output: only its reductions are kept (it
// prints the rule number less one).
extern "C" int dialogOracleTrace(FILE *, const char *format, ...)
{
    if (strncmp(format, "Reducing stack by rule ", 23) == 0)
    {
        va_list ap;
        va_start(ap, format);
        int rule = va_arg(ap, int);
        va_end(ap);
        theOracleTrace->push_back("r" + std::to_string(rule + 1));
    }
    return 0;
}

namespace {

Outcome parseOracle(const std::string &text)
{
    UI_Lexer lexer(text.data(), text.size());
    Outcome o;
    theOracleLexer = &lexer;
    theOracleTrace = &o.trace;
    yydebug = 1;
    o.stopped = yyparse() != 0;
    theOracleLexer = nullptr;
    theOracleTrace = nullptr;
    return o;
}

} // namespace

TEST(UI_DialogParser, ReducesAndReportsAsTheGrammarsBisonParser)
{
    std::vector<std::string> files;
    for (const std::string &f : corpusFiles())
        files.push_back(corpusDir() + "/" + f);
    ASSERT_FALSE(files.empty());
    // The shipped dialogs as well.
    shippedDialogs(kvtest::sourceDir() + "/data", files);
    for (const std::string &f : files)
    {
        SCOPED_TRACE(f);
        std::string text = readDialog(f);
        Outcome ours = parseOurs(text);
        Outcome oracle = parseOracle(text);
        EXPECT_EQ(ours.stopped, oracle.stopped);
        EXPECT_EQ(ours.trace, oracle.trace);
        EXPECT_GT(ours.trace.size(), 1u);
    }
}

#else

TEST(UI_DialogParser, ReducesAndReportsAsTheGrammarsBisonParser)
{
    GTEST_SKIP() << "bison was not found when the tests were configured";
}

#endif

namespace {

int countErrors(const Outcome &o)
{
    return int(std::count_if(o.trace.begin(), o.trace.end(),
                             [](const std::string &w) { return w[0] == 'E'; }));
}

int countRule(const Outcome &o, int rule)
{
    return int(std::count(o.trace.begin(), o.trace.end(),
                          "r" + std::to_string(rule)));
}

} // namespace

// What the corpus shows without the oracle too: the outcome of the error
// inputs and the stack bound.
TEST(UI_DialogParser, ErrorsRecoverAtStatementLevel)
{
    namespace R = UI_DialogTables;
    struct Case
    {
        const char *text;
        int errors;
        int stopped;
        int definitions; // top-level definitions completed
    };
    const Case cases[] = {
        {"", 0, 0, 0},
        {"a = BUTTON push;", 0, 0, 1},
        {"a = BUTTON push SENDS(1);", 0, 0, 1},
        {"a = BUTTON toggle SENDS(1); b = BUTTON;", 1, 0, 1},
        {"a = MONITOR; b = BUTTON;", 1, 0, 1},
        // The recovery at the first ";" ends the silence at once: the
        // stray word right after it is reported as a second error.
        {"a = MONITOR; MONITOR; b = BUTTON;", 2, 0, 1},
        {"a = { BUTTON; }; b = BUTTON;", 1, 0, 2},
        // A missing brace: the later definitions are children, and the
        // input ends inside the container.
        {"a = { BUTTON;\nb = BUTTON; c = BUTTON;", 1, 1, 0},
        {"a = { BUTTON; \nb = BUTTON; } c = BUTTON;", 0, 0, 2},
        // A named block at top level: the recovery ends at the ";", and the
        // "}" is a second error.
        {"a { BUTTON; } b = BUTTON;", 2, 0, 1},
        // The input ends inside the recovery.
        {"a = { BUTTON", 1, 1, 0},
        {"a = BUTTON; OPEN", 1, 1, 1},
        // "8-2" is two numbers: one too many for the slider.
        {"a = SLIDER 8-2 3 4;", 1, 0, 0},
        {"a = SLIDER 8 - 2 3 4;", 0, 0, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text);
        Outcome o = parseOurs(c.text);
        EXPECT_EQ(countErrors(o), c.errors);
        EXPECT_EQ(o.stopped, c.stopped);
        EXPECT_EQ(countRule(o, R::statement_definition), c.definitions);
    }
}

// The grammar is the contract of the shipped dialogs: each parses to its
// end without a syntax error.
TEST(UI_DialogParser, ShippedDialogsParseWithoutErrors)
{
    std::vector<std::string> files;
    shippedDialogs(kvtest::sourceDir() + "/data", files);
    ASSERT_GE(files.size(), 10u);
    for (const std::string &f : files)
    {
        SCOPED_TRACE(f);
        Outcome o = parseOurs(readDialog(f));
        EXPECT_EQ(countErrors(o), 0);
        EXPECT_EQ(o.stopped, 0);
        EXPECT_GT(countRule(o, UI_DialogTables::statement_definition), 0);
    }
}

TEST(UI_DialogParser, StackOverflowStopsWithOneError)
{
    std::string deep = "a = ";
    for (int i = 0; i < 200; i++)
        deep += "{ ";
    Outcome o = parseOurs(deep + "BUTTON; }");
    EXPECT_EQ(countErrors(o), 1);
    EXPECT_EQ(o.stopped, 1);

    std::string shallow = "a = ";
    for (int i = 0; i < 40; i++)
        shallow += "{ ";
    shallow += "BUTTON; ";
    for (int i = 0; i < 40; i++)
        shallow += "} ";
    o = parseOurs(shallow);
    EXPECT_EQ(countErrors(o), 0);
    EXPECT_EQ(o.stopped, 0);
}
