// Golden transcripts of the command language: small scripts typed at the
// terminal, with the exact output and error text they must give.
#include "tests/cmd/CmdTestFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <regex>

#include "ch/CH_Channel.h"
#include "ch/CH_Expression.h"
#include "cmd/CMD_Loop.h"
#include "expr/EXPR.h"
#include "sys/SYS_File.h"
#include "sys/SYS_Session.h"
#include "util/UT_Budget.h"
#include "util/UT_Env.h"
#include "util/UT_Exit.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"
#include "util/UT_Winamp.h"

namespace {

class CMD_ManagerTest : public CmdTestFixture {};

const CmdTranscript theLineSyntax[] = {
    {"semicolon", "echo a; echo b", "a\nb\n", ""},
    {"quoted semicolons", "echo 'a;b' \"c;d\"", "a;b c;d\n", ""},
    {"comment", "echo a # b", "a\n", ""},
    {"comment line", "# echo a", "", ""},
    {"blank line", "   ", "", ""},
    {"assignment without blanks", "set x=5\necho [$x]", "[5]\n", ""},
    {"undefined variable is one empty word", "echo x $nope y", "x  y\n", ""},
    {"value with a blank splits unquoted",
     "set v = \"a b\"\nforeach w ( $v )\necho [$w]\nend", "[a]\n[b]\n", ""},
    {"value with a blank stays whole quoted",
     "set v = \"a b\"\nforeach w ( \"$v\" )\necho [$w]\nend", "[a b]\n", ""},
    {"quotes of a value stay literal", "set x = \"it's\"\necho $x", "it's\n", ""},
    {"single quotes keep dollar", "set x = 1\necho '$x'", "$x\n", ""},
    {"escapes outside quotes", "echo a\\tb", "a\tb\n", ""},
    {"braced name", "set ab = 3\nset n = b\necho ${a$n}", "3\n", ""},
    {"back-quoted expression", "echo `1+2`", "3\n", ""},
    {"back quote without its close stays", "echo a`b", "a`b\n", ""},
    {"empty expression result is one empty word", "echo x `\"\"` y", "x  y\n", ""},
    {"expression inside double quotes", "echo \"a `1+1` b\"", "a 2 b\n", ""},
    {"expression reads a variable", "set -g gv = 7\necho `$gv*2`", "14\n", ""},
    {"execute inside an expression", "echo `execute(\"echo hi\")`", "hi\n", ""},
    {"execute inside a word: its line end splits the word",
     "echo [`execute(\"echo inner\")`]", "[inner ]\n", ""},
    {"input redirection", "echo a < b", "",
     "Currently no input redirection: from b\n"},
    {"invalid redirection name", "echo hi > \"a b\"", "",
     "Invalid filename for redirection\n"},
    // An empty name holds no character that is not printable: it is
    // tried as a file name, which cannot be opened.
    {"empty redirection name", "echo hi > \"\"", "",
     "Unable to redirect output to \n"},
    {"last word > is an argument", "echo a >", "a >\n", ""},
    // Comparison pairs and the doubled operators stay one word each,
    // blanks put around them.
    {"operators get blanks", "echo a!=b a<=b a>=b a<>b a((b a||b",
     "a != b a <= b a >= b a <> b a (( b a || b\n", ""},
    {"control escapes outside quotes", "echo \\a\\b\\f\\n\\r\\v\\q",
     "\a\b\f\n\r\vq\n", ""},
    {"backslashes inside double quotes", "set b = 1\necho \"a\\qb\" \"a\\$b\" \"a\\\"b\"",
     "a\\qb a$b a\"b\n", ""},
    {"escaped quote inside single quotes", "echo 'a\\'b'", "a'b\n", ""},
    {"a dollar that starts no name stays", "echo a$ b $", "a$ b $\n", ""},
    {"KVNBASE reads PROJECT", "echo $KVNBASE", "default\n", ""},
};

const CmdTranscript theCommands[] = {
    {"prefix runs", "ec hi", "hi\n", ""},
    {"ambiguous prefix", "e", "", "Command 'e' not specific enough\n\r"},
    {"exact name beats longer", "set q = 1\nset q", "q\t= 1\n", ""},
    {"unknown command", "nosuchcmd_x", "", "Unknown command: nosuchcmd_x\n\r"},
    {"echo -n", "echo -n a", "a", ""},
    {"lone minus stays", "echo - a", "- a\n", ""},
    {"double minus removed", "echo -- -n", "-n\n", ""},
    {"unknown option letter is an argument", "echo -x a", "-x a\n", ""},
    {"known letters before an unknown one stay set", "echo -nx a", "-nx a",
     ""},
    {"set two words", "set a = 1 2\nset a", "a\t= 1 2\n", ""},
    {"set empty", "set c =\nset c", "c\t= \n", ""},
    {"set undefined", "set b", "b\tundefined \n", ""},
    {"set bad name", "set 1x = 2", "", "Invalid variable name (1x)\n"},
    {"set unset", "set a = 1\nset -u a\nset a", "a\tundefined \n", ""},
    {"alias", "alias hi echo hello\nhi there\nalias",
     "hello there\nhi\techo hello\n", ""},
    {"alias shows one", "alias hi echo hello\nalias hi\nalias nope",
     "echo hello\n", ""},
    {"alias over a command", "alias echo echo X\necho y", "X y\n",
     "Warning:  alias for 'echo' overrides internal command\n"},
    {"alias removed", "alias greet echo a\nalias -u greet\ngreet", "",
     "Unknown command: greet\n\r"},
    {"local noalias switches aliases off",
     "alias greet echo a\nset noalias = 1\ngreet", "", "Unknown command: greet\n\r"},
    {"global noalias does not", "alias greet echo a\nset -g noalias = 1\ngreet",
     "a\n", ""},
    {"prompt", "prompt\nprompt abc  def\nprompt",
     "prompt 'kelvo -> '\nprompt 'abc def'\n", ""},
    {"refresh", "refresh\nrefresh on\nrefresh\nrefresh maybe",
     "off\non\n", "refresh:  Invalid usage\n"},
    {"usage errors", "sleep\nucd\nread", "",
     "sleep:  Invalid usage\nucd:  Invalid usage\nread:  Invalid usage\n"},
    {"exit at the terminal", "exit\necho still", "still\n", ""},
    {"read two names", "read a b\nx y z\necho [$a] [$b]", "[x] [y z]\n", ""},
    {"read short line", "read a b\nx\necho [$a] [$b]", "[x] []\n", ""},
    {"read bad name", "read 9a b\nx y\necho [$b]", "[y]\n",
     "Invalid variable name: 9a\n"},
    {"shift without argc", "shift", "", "Error: $argc not found\n"},
    {"shift past the last argument", "set argc = 0\nshift", "",
     "Error: shift past the last argument\n"},
    {"set -s lists nothing", "set -s", "", ""},
    {"alias -s lists nothing", "alias hi echo a\nalias -s", "", ""},
    {"echo without words", "echo", "\n", ""},
    {"history -c", "history -c\nhistory", "", ""},
};

const CmdTranscript theBlocks[] = {
    {"if true", "if 1 == 1\necho yes\nelse\necho no\nendif", "yes\n", ""},
    {"if numeric", "if 10 < 9\necho yes\nelse\necho no\nendif", "no\n", ""},
    {"if text", "if abc == abc then\necho yes\nendif", "yes\n", ""},
    {"if decimal", "if 1.5 == 1.50\necho yes\nendif", "yes\n", ""},
    {"minus one is false", "if -1\necho yes\nelse\necho no\nendif", "no\n",
     ""},
    {"zero point zero is false", "if 0.0\necho yes\nelse\necho no\nendif",
     "no\n", ""},
    {"letters are true", "if abc\necho yes\nendif", "yes\n", ""},
    {"empty word is false", "if \"\"\necho yes\nelse\necho no\nendif",
     "no\n", ""},
    {"and or", "if 1 && 0 || 1\necho yes\nendif", "yes\n", ""},
    {"parentheses", "if ( 1 || 0 ) && 0\necho yes\nelse\necho no\nendif",
     "no\n", ""},
    {"and or take the integer part", "if 0.5 || -0.9\necho yes\nelse\n"
                                     "echo no\nendif",
     "no\n", ""},
    {"and of numbers beyond every integer",
     "if 1e30 && -1e999 && 1e-30 || 0\necho yes\nelse\necho no\nendif",
     "no\n", ""},
    {"or of numbers beyond every integer",
     "if 0 || 1e30 && -1e999\necho yes\nendif", "yes\n", ""},
    {"else if", "if 0\necho a\nelse if 1\necho b\nelse\necho c\nendif",
     "b\n", ""},
    {"if inside a false branch",
     "if 0\nif 1\necho a\nelse\necho b\nendif\nelse\necho c\nendif", "c\n",
     ""},
    {"skipped lines are not expanded",
     "if 0\necho `execute(\"echo side\")`\nendif\necho done", "done\n", ""},
    {"skipped block words are not expanded",
     "if 0\nif `1+`\nendif\nelse if 1\necho c\nelse if `1+`\nendif",
     "c\n", ""},
    {"a bad expression is reported", "if `1+`\nendif", "",
     "Expression error: Expression stack error\n"},
    // An if that cannot be evaluated opens a level whose lines are
    // skipped up to its endif, else branches included. Left in the state
    // of a plain level, the guarded lines would run as though the
    // condition held: a failure taken for success.
    {"if without words", "if\necho x\nendif\necho y", "y\n",
     "Invalid if syntax\n"},
    {"bad condition", "if 1 ==\necho x\nelse\necho y\nendif", "",
     "Invalid if syntax\n"},
    {"else without if", "else", "",
     "Syntax Error:  else without matching if\n"},
    {"endif without if", "endif", "",
     "Syntax Error:  endif without matching if\n"},
    {"foreach", "foreach i ( a b c )\necho $i\nend", "a\nb\nc\n", ""},
    {"for", "for i = 1 to 3\necho $i\nend", "1\n2\n3\n", ""},
    {"for step", "for i = 1 to 2 step 0.5\necho $i\nend", "1\n1.5\n2\n", ""},
    {"for down", "for i = 3 to 1 step -1\necho $i\nend", "3\n2\n1\n", ""},
    {"for reaches its end", "for i = 1 to 10 step 0.1\nset last = $i\nend\n"
                            "echo $last",
     "10\n", ""},
    // Each pass's value is written in full: past a million six significant
    // digits would give every pass the same text.
    {"for past a million", "for i = 999999 to 1000002\necho $i\nend",
     "999999\n1000000\n1000001\n1000002\n", ""},
    {"for in halves past a million",
     "for i = 1000000 to 1000001 step 0.5\necho $i\nend",
     "1000000\n1000000.5\n1000001\n", ""},
    {"for against its step runs nothing", "for i = 3 to 1\necho $i\nend",
     "", ""},
    {"while", "set n = 0\nwhile $n < 3\necho $n\nset n = `$n+1`\nend",
     "0\n1\n2\n", ""},
    {"nested loops", "foreach i ( a b )\nforeach j ( c d )\necho $i$j\nend\n"
                     "end",
     "ac\nad\nbc\nbd\n", ""},
    {"break", "foreach i ( 1 2 3 )\nif $i == 2\nbreak\nendif\necho $i\nend",
     "1\n", ""},
    {"continue", "foreach i ( 1 2 3 )\nif $i == 2\ncontinue\nendif\n"
                 "echo $i\nend",
     "1\n3\n", ""},
    {"break beyond the loops", "foreach i ( a b )\nforeach j ( c d )\n"
                               "echo $i$j\nbreak 5\nend\nend\necho after",
     "ac\nafter\n", "Warning:  not that many nested loops\n"},
    // Kept departure: a loop header run while the source's loop is giving
    // out its lines warns and is dropped; the running loop goes on. Made
    // the source's loop as it stands, the new loop would take the place of
    // the running one, whose remaining passes (b here) would be lost and
    // whose lines would be freed while they run.
    {"loop started inside a running loop",
     "foreach i ( a b )\necho $i; foreach j ( c )\nend\necho after",
     "a\nb\nafter\n",
     "Warning: bad loop building in CMD\nWarning: bad loop building in CMD\n"},
    {"continue outside a loop", "continue", "",
     "Error:  continue outside of loop construct\n"},
    {"bad loop header", "foreach i a b\necho x\nend", "x\n",
     " expression or syntax error\n"
     "Syntax Error:  endif without matching if\n"},
    {"loop in a false branch is built but not run",
     "if 0\nforeach i ( a b )\necho $i\nend\nendif\necho done", "done\n", ""},
    // The header loses everything from an unquoted "#"; a quoted one stays.
    {"comment after a loop header", "foreach i ( a b ) # c d\necho $i\nend",
     "a\nb\n", ""},
    {"quoted hash in a loop header", "foreach i ( a '#' )\necho $i\nend",
     "a\n#\n", ""},
    // A break of 0 (or of a negative count, taken as 0) leaves nothing.
    {"break of nothing", "foreach i ( 1 2 )\nbreak 0\nbreak -3\necho $i\nend",
     "1\n2\n", ""},
    {"break of two nested loops", "foreach i ( a b )\nforeach j ( c d )\n"
                                  "echo $i$j\nbreak 2\nend\nend\necho after",
     "ac\nafter\n", ""},
    {"for header without its words", "for i = 1 2\necho x\nend", "x\n",
     " expression or syntax error\n"
     "Syntax Error:  endif without matching if\n"},
    {"while without a condition", "while\necho x\nend", "x\n",
     " expression or syntax error\n"
     "Syntax Error:  endif without matching if\n"},
    // An empty word of a while condition is kept as two single quotes.
    {"while with an empty word", "set n = 0\nwhile \"\" == \"\" && $n < 2\n"
                                 "echo $n\nset n = `$n+1`\nend",
     "0\n1\n", ""},
    // Headers written without blanks around their operators, at the top
    // and nested in a body, are spaced as command lines are.
    {"loop headers without blanks",
     "for i=1 to 2\nforeach j(a b)\necho $i$j\nend\nend", "1a\n1b\n2a\n2b\n", ""},
    {"comments and blanks in a body", "foreach i ( a )\n# note\n\necho $i\n"
                                      "end",
     "a\n", ""},
};

void
runTable(CMD_ManagerTest *t, const CmdTranscript *table, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const CmdTranscript &c = table[i];
        SCOPED_TRACE(c.name);
        t->TearDown();
        t->SetUp();
        t->run(c.script);
        EXPECT_EQ(c.out, t->out());
        EXPECT_EQ(c.err, t->err());
    }
}

TEST_F(CMD_ManagerTest, LineSyntax)
{
    runTable(this, theLineSyntax, sizeof(theLineSyntax) / sizeof(*theLineSyntax));
}

TEST_F(CMD_ManagerTest, Commands)
{
    runTable(this, theCommands, sizeof(theCommands) / sizeof(*theCommands));
}

TEST_F(CMD_ManagerTest, BlocksAndLoops)
{
    runTable(this, theBlocks, sizeof(theBlocks) / sizeof(*theBlocks));
}

// Loops nest only so deep: a script of loops inside loops, without end,
// would otherwise recurse once per level through building, running and
// freeing them. Deeper headers stay plain body lines and are reported.
TEST_F(CMD_ManagerTest, DeeplyNestedLoopsAreBounded)
{
    std::string script;
    for (int i = 0; i < 5000; ++i)
        script += "foreach i" + std::to_string(i) + " ( a )\n";
    script += "echo inner\n";
    for (int i = 0; i < 5000; ++i)
        script += "end\n";
    script += "echo after\n";
    run(script);
    EXPECT_NE(std::string::npos, err().find("Warning:  loops nested too deeply\n"));
    const std::string o = out();
    ASSERT_GE(o.size(), 6u);
    EXPECT_EQ("after\n", o.substr(o.size() - 6));
}

// Only the first command manager made becomes current by itself: a later
// one (another project's) leaves the current manager, whose going away
// would otherwise leave no current manager while this one still lives.
TEST_F(CMD_ManagerTest, ALaterManagerLeavesTheCurrentOne)
{
    ASSERT_EQ(CH_Manager::getCurrent(), &mgr());
    auto other = std::make_unique<CMD_Manager>("other");
    EXPECT_EQ(CH_Manager::getCurrent(), &mgr());
    EXPECT_EQ(CH_Manager::getLookupManager(), &mgr());
    other.reset();
    EXPECT_EQ(CH_Manager::getCurrent(), &mgr());
}

TEST_F(CMD_ManagerTest, LoopVariablesAreLocalsOfTheSource)
{
    run("foreach i ( a b c )\nend");
    CMD_Variable *v = mgr().getTopSource()->getLocals().find("i");
    ASSERT_NE(nullptr, v);
    EXPECT_EQ("c", v->value);
    EXPECT_EQ(nullptr, mgr().getGlobals().find("i"));
}

TEST_F(CMD_ManagerTest, LoopValueWithQuotesIsNotRunAsCommands)
{
    // A value that would close the quotes of a built command line stays
    // one value.
    run("set v = \"x'; echo injected; echo '\"\nforeach i ( \"$v\" )\n"
        "echo [$i]\nend");
    EXPECT_EQ("[x'; echo injected; echo ']\n", out());
    EXPECT_EQ("", err());
}

TEST_F(CMD_ManagerTest, GlobalSetExportsAndLocalDoesNot)
{
    unsetenv("KV_CMD_T1");
    unsetenv("KV_CMD_T2");
    run("setenv KV_CMD_T1 = one\nset KV_CMD_T2 = two");
    ASSERT_NE(nullptr, std::getenv("KV_CMD_T1"));
    EXPECT_STREQ("one", std::getenv("KV_CMD_T1"));
    EXPECT_EQ(nullptr, std::getenv("KV_CMD_T2"));
    run("setenv -u KV_CMD_T1");
    EXPECT_EQ(nullptr, std::getenv("KV_CMD_T1"));
}

TEST_F(CMD_ManagerTest, DefaultVariables)
{
    EXPECT_STREQ("3.1415926535897932384", mgr().getVariableValue("PI"));
    ASSERT_NE(nullptr, mgr().getVariableValue("KVNNAME"));
    EXPECT_STREQ("default", mgr().getVariableValue("KVNBASE"));
    ASSERT_NE(nullptr, std::getenv("HOME"));
}

TEST_F(CMD_ManagerTest, ProjectVariables)
{
    mgr().setProjectVariables("/tmp/kv_cmd_proj/scene.kvn");
    EXPECT_STREQ("/tmp/kv_cmd_proj", mgr().getVariableValue("KELVO"));
    EXPECT_STREQ("kv_cmd_proj", mgr().getVariableValue("PROJECT"));
    EXPECT_STREQ("kv_cmd_proj", mgr().getVariableValue("KVNBASE"));
    EXPECT_STREQ("scene.kvn", mgr().getVariableValue("KVNNAME"));
    ASSERT_NE(nullptr, std::getenv("KELVO"));
    EXPECT_STREQ("/tmp/kv_cmd_proj", std::getenv("KELVO"));
    mgr().setProjectVariables("/scene2.kvn");
    EXPECT_STREQ("default", mgr().getVariableValue("PROJECT"));
    // A name in $KELVO is that folder's file: KELVO stays, and the project
    // is named after the folder the variable names.
    UTsetEnv("KELVO", "/tmp/kv_cmd_proj");
    mgr().setVariable("KELVO", "/tmp/kv_cmd_proj", 0);
    mgr().setProjectVariables("$KELVO/other.kvn");
    EXPECT_STREQ("/tmp/kv_cmd_proj", mgr().getVariableValue("KELVO"));
    EXPECT_STREQ("/tmp/kv_cmd_proj", std::getenv("KELVO"));
    EXPECT_STREQ("kv_cmd_proj", mgr().getVariableValue("PROJECT"));
    EXPECT_STREQ("other.kvn", mgr().getVariableValue("KVNNAME"));
    // A relative name in a variable's folder is taken below the current one
    // once expanded, not with the variable's text in it.
    mgr().setVariable("KV_CMD_SUB", "kv_cmd_sub", 0);
    mgr().setProjectVariables("$KV_CMD_SUB/s.kvn");
    const char *kelvo = mgr().getVariableValue("KELVO");
    ASSERT_NE(kelvo, nullptr);
    EXPECT_EQ(std::string(kelvo).find('$'), std::string::npos) << kelvo;
    EXPECT_STREQ("kv_cmd_sub", mgr().getVariableValue("PROJECT"));
}

TEST_F(CMD_ManagerTest, ChangedVariables)
{
    mgr().countChangedVariables();
    run("set a = 1\nset -g b = 2");
    std::vector<std::string> names;
    mgr().listVariables(names, 1);
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), names);
    EXPECT_EQ(2, mgr().countChangedVariables());
    EXPECT_EQ(0, mgr().countChangedVariables());
    mgr().listVariables(names, 0);
    EXPECT_GE(names.size(), 5u);  // a, b and the defaults
}

TEST_F(CMD_ManagerTest, Prompts)
{
    mgr().setInteractive(1);
    std::string p;
    mgr().getPrompt(p);
    EXPECT_EQ("kelvo -> ", p);
    mgr().pushPrompt("f$F> ");
    mgr().getPrompt(p);
    EXPECT_EQ("f1> ", p);
    mgr().popPrompt();
    mgr().popPrompt();  // the first prompt stays
    mgr().getPrompt(p);
    EXPECT_EQ("kelvo -> ", p);
    run("foreach i ( a )");
    mgr().getPrompt(p);
    EXPECT_EQ("> ", p);
    run("end\nif 0");
    mgr().getPrompt(p);
    EXPECT_EQ("? ", p);
    run("endif\nread v");
    mgr().getPrompt(p);
    EXPECT_EQ("", p);
    run("x");
    mgr().setInteractive(0);
    mgr().getPrompt(p);
    EXPECT_EQ("", p);
    mgr().setInteractive(1);
    mgr().printPrompt();
    EXPECT_EQ("kelvo -> ", out());
}

// The prompt text goes into a 128-byte buffer: a longer one keeps its
// first 127 characters.
TEST_F(CMD_ManagerTest, PromptKeepsItsFirst127Characters)
{
    const std::string text(200, 'p');
    run("prompt " + text + "\nprompt");
    EXPECT_EQ("prompt '" + text.substr(0, 127) + "'\n", out());
    EXPECT_EQ("", err());
}

TEST_F(CMD_ManagerTest, ChannelVariablesAreNotValidNames)
{
    EXPECT_FALSE(mgr().isValidVariableName("F"));
    EXPECT_FALSE(mgr().isValidVariableName("T"));
    EXPECT_FALSE(mgr().isValidVariableName("2a"));
    EXPECT_FALSE(mgr().isValidVariableName("a-b"));
    EXPECT_TRUE(mgr().isValidVariableName(""));
    EXPECT_TRUE(mgr().isValidVariableName("a_1"));
}

TEST_F(CMD_ManagerTest, ExecuteReturnsOutputWithNewline)
{
    UT_String out;
    mgr().evaluateString(out, "execute(\"echo hi\")", 0.0f, nullptr);
    EXPECT_STREQ("hi\n", out.buffer());
    mgr().evaluateString(out, "run(\"echo a; echo b\")", 0.0f, nullptr);
    EXPECT_STREQ("a\nb\n", out.buffer());
    mgr().evaluateString(out, "findfile(\"no_such_file_kv\")", 0.0f, nullptr);
    EXPECT_STREQ("no_such_file_kv", out.buffer());
}

// A command variable named in an expression is read again at every
// evaluation: a changed value is seen by the same compiled expression, a
// variable that is gone reads as 0 or as the empty text, and a local of
// the terminal shadows the global of the same name.
TEST_F(CMD_ManagerTest, ExpressionsReadCommandVariablesWhenEvaluated)
{
    run("set -g kvrv = 2.5\nset -g kvrs = abc");
    CH_Expression number("$kvrv * 2");
    CH_Expression text("$kvrs");
    EXPECT_FLOAT_EQ(5.0f, number.evaluate());
    char *s = text.evaluateString();
    ASSERT_NE(nullptr, s);
    EXPECT_STREQ("abc", s);
    std::free(s);

    run("set kvrv = 4\nset kvrs = de");
    EXPECT_FLOAT_EQ(8.0f, number.evaluate());
    s = text.evaluateString();
    ASSERT_NE(nullptr, s);
    EXPECT_STREQ("de", s);
    std::free(s);

    run("set -u kvrv\nset -u kvrs");
    EXPECT_FLOAT_EQ(5.0f, number.evaluate());  // the global again
    run("set -u kvrv\nset -u kvrs");
    EXPECT_FLOAT_EQ(0.0f, number.evaluate());
    s = text.evaluateString();
    EXPECT_STREQ("", s ? s : "");
    std::free(s);
    EXPECT_EQ("", err());
}

TEST_F(CMD_ManagerTest, ListCommandsInColumns)
{
    std::ostringstream os;
    mgr().listCommands(os);
    const char *expected =
        "alias    continue exit     if       quit     set      sleep    ucd      \n"
        "break    echo     for      memory   read     setenv   source   upwd     \n"
        "clear    else     foreach  prompt   refresh  shift    time     while    \n"
        "cmdread  endif    history  \n";
    EXPECT_EQ(expected, os.str());
}

TEST_F(CMD_ManagerTest, FindCommandPrefixes)
{
    EXPECT_EQ(-2, mgr().findCommand("e", 0));
    EXPECT_EQ(-1, mgr().findCommand("zz", 0));
    int set = mgr().findCommand("set", 0);
    ASSERT_GE(set, 0);
    EXPECT_STREQ("set", mgr().getCommand(set)->getName());
    EXPECT_EQ(-1, mgr().findCommand("se", 1));
    EXPECT_STREQ("uslg", mgr().getCommandOptions("setenv"));
    EXPECT_EQ(nullptr, mgr().getCommandOptions("seten"));
}

TEST_F(CMD_ManagerTest, TimeMemoryAndFolder)
{
    run("time");
    EXPECT_TRUE(std::regex_match(out(), std::regex("[0-9:]+\\.[0-9]+u ")));
    // The command writes the utility library's memory report: its figure
    // is the memory in use that the report (and the resource monitor)
    // read, taken here just before and just after.
    const int64_t before = UTgetMemoryInUse();
    run("memory");
    const int64_t after = UTgetMemoryInUse();
    std::smatch m;
    const std::string text = out();
    ASSERT_TRUE(std::regex_match(text, m, std::regex("Memory:  ([0-9]+) bytes\n")))
        << text;
    const int64_t shown = std::stoll(m[1].str());
    const int64_t slack = 1 << 20;
    EXPECT_GE(shown, std::min(before, after) - slack);
    EXPECT_LE(shown, std::max(before, after) + slack);
    run("upwd");
    std::string pwd = out();
    ASSERT_FALSE(pwd.empty());
    EXPECT_EQ('/', pwd[0]);
    run("quit");
    EXPECT_EQ(1, myQuits);
}

// The processor time's text, worked by hand: whole seconds alone below a
// minute, minutes unpadded below an hour, hours with padded minutes past
// it, and the milliseconds never padded.
TEST(CMD_TimeTextTest, ProcessorTimeText)
{
    const struct {
        long long ms;
        const char *text;
    } cases[] = {
        {0, "0.0u "},
        {59999, "59.999u "},
        {60000, "1:00.0u "},
        {61005, "1:01.5u "},
        {3599999, "59:59.999u "},
        {3600000, "1:00:00.0u "},
        {3723004, "1:02:03.4u "},
        {90061001, "25:01:01.1u "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(c.text, CMDformatProcessorTime(c.ms));
    }
}

// A synth sees no path of the machine it did not give: its folder is its
// own, the machine's path variables read as they are written, and messages
// name its files as it wrote them. Any other value of the user's
// environment is the user's data (a login name, a language, a token kept
// there), whether or not it holds a "/": to synth content the name is
// unknown and expands as an unknown name does, to nothing. The user's
// lines still see everything.
TEST_F(CMD_ManagerTest, SynthContentSeesNoMachinePath)
{
    UTsetEnv("KV_CMD_PLACE", "/secret/place");
    UTsetEnv("KV_CMD_WORD", "plain");
    run("upwd");
    const std::string cwd = out();
    const std::string home = UTgetEnv("HOME") ? UTgetEnv("HOME") : "";
    ASSERT_FALSE(home.empty());
    const struct {
        const char *line;
        const char *synthOut, *synthErr;
    } cases[] = {
        {"upwd", ".\n", ""},
        {"echo $HOME ${HOME} $KT $KFS $PATH $KELVO $TMPDIR",
         "$HOME $HOME $KT $KFS $PATH $KELVO $TMPDIR\n", ""},
        {"echo a$KV_CMD_PLACE b$KV_CMD_WORD c", "a b c\n", ""},
        {"echo `strlen(\"$KV_CMD_WORD\")`", "0\n", ""},
        {"echo `$HOME` `strlen($HOME)`", "$HOME 5\n", ""},
        {"echo `run(\"echo $HOME\")`", "$HOME\n", ""},
        {"cmdread $HOME/kv_missing.cmd", "", "Can't open $HOME/kv_missing.cmd\n"},
        // What the synth set itself it sees as it set it.
        {"setenv KV_CMD_OWN = /its/own\necho $KV_CMD_OWN", "/its/own\n", ""},
    };
    mgr().setTrustLevel(CMD_SYNTH);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        run(c.line);
        EXPECT_EQ(out(), c.synthOut);
        EXPECT_EQ(err(), c.synthErr);
    }
    mgr().clearSynthEnvironment();
    mgr().setTrustLevel(CMD_TRUSTED);
    run("upwd");
    EXPECT_EQ(out(), cwd);
    run("echo $HOME $KV_CMD_PLACE $KV_CMD_WORD `$HOME`");
    EXPECT_EQ(out(), home + " /secret/place plain " + home + "\n");
    UTunsetEnv("KV_CMD_PLACE");
    UTunsetEnv("KV_CMD_WORD");
}

// A parameter string expands through the manager's hooks; "~" is their
// HOME like "$HOME", so a synth's "~/x" reads as written there too and
// never as the user's home folder.
TEST_F(CMD_ManagerTest, SynthStringExpansionHidesHome)
{
    UTsetEnv("KV_CMD_PLACE", "/secret/place");
    const std::string home = UTgetEnv("HOME") ? UTgetEnv("HOME") : "";
    ASSERT_FALSE(home.empty());
    const struct {
        const char *text;
        std::string trusted, synth;
    } cases[] = {
        {"~/x", home + "/x", "$HOME/x"},
        {"a ~", "a " + home, "a $HOME"},
        {"${HOME}y", home + "y", "$HOMEy"},
        {"$KV_CMD_PLACE/z", "/secret/place/z", "/z"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        UT_String out;
        mgr().setTrustLevel(CMD_SYNTH);
        mgr().expandString(c.text, out, 0.0f, nullptr);
        EXPECT_EQ(std::string(out.buffer() ? out.buffer() : ""), c.synth);
        mgr().setTrustLevel(CMD_TRUSTED);
        mgr().expandString(c.text, out, 0.0f, nullptr);
        EXPECT_EQ(std::string(out.buffer() ? out.buffer() : ""), c.trusted);
    }
    UTunsetEnv("KV_CMD_PLACE");
}

// Every road on which the manager expands a synth's text (a command line,
// a back-quoted expression in it, a command run from an expression, a
// parameter string and the expression inside one) keeps the user's
// environment from synth content: neither the home folder, nor the login
// name, nor any other value kept there. The user's own text sees them all.
TEST_F(CMD_ManagerTest, SynthTextOnEveryRoadSeesNoEnvironment)
{
    const char *oldUser = UTgetEnv("USER");
    const std::string savedUser = oldUser ? oldUser : "";
    UTsetEnv("USER", "kvloginname");
    UTsetEnv("KV_CMD_TOKEN", "t0ken-value");
    const std::string home = UTgetEnv("HOME") ? UTgetEnv("HOME") : "";
    ASSERT_FALSE(home.empty());
    const struct {
        const char *name;
        std::string value;
    } vars[] = {{"HOME", home}, {"USER", "kvloginname"},
                {"KV_CMD_TOKEN", "t0ken-value"}};
    enum Road { LINE, PARAMETER };
    const struct {
        const char *road;
        Road kind;
        const char *text; // %s is the variable's name
    } roads[] = {
        {"command line", LINE, "echo [$%s]"},
        {"braced in a command line", LINE, "echo [${%s}]"},
        {"expression in a command line", LINE, "echo [`$%s`]"},
        {"command run from an expression", LINE,
         "echo [`run(\"echo $%s\")`]"},
        {"parameter string", PARAMETER, "[$%s]"},
        {"expression of a parameter string", PARAMETER, "[`$%s`]"},
    };
    auto expand = [this](Road kind, const std::string &text) {
        if (kind == LINE) {
            run(text.c_str());
            return out() + err();
        }
        UT_String result;
        mgr().expandString(text.c_str(), result, 0.0f, nullptr);
        // The caller of an expansion reads and clears the expression error
        // (a synth's unknown name is an undefined variable).
        EXPRclearError();
        return std::string(result.buffer() ? result.buffer() : "");
    };
    for (const auto &r : roads) {
        for (const auto &v : vars) {
            char text[256];
            std::snprintf(text, sizeof(text), r.text, v.name);
            SCOPED_TRACE(std::string(r.road) + ": " + text);
            mgr().setTrustLevel(CMD_SYNTH);
            const std::string synth = expand(r.kind, text);
            mgr().clearSynthEnvironment();
            mgr().setTrustLevel(CMD_TRUSTED);
            EXPECT_EQ(synth.find(v.value), std::string::npos) << synth;
            const std::string user = expand(r.kind, text);
            EXPECT_NE(user.find(v.value), std::string::npos) << user;
        }
    }
    // An expression cannot tell a name only the environment holds from a
    // name nobody defined: both are undefined variables to it.
    mgr().setTrustLevel(CMD_SYNTH);
    for (const auto &v : vars) {
        if (!std::strcmp(v.name, "HOME"))
            continue; // a machine path's name, read as written
        SCOPED_TRACE(v.name);
        run((std::string("echo [`strlen($") + v.name + ")`]").c_str());
        const std::string held = out() + "|" + err();
        run("echo [`strlen($KV_CMD_NEVER_SET)`]");
        EXPECT_EQ(held, out() + "|" + err());
    }
    mgr().clearSynthEnvironment();
    mgr().setTrustLevel(CMD_TRUSTED);
    run("echo [`strlen($USER)`]");
    EXPECT_EQ(out(), "[11]\n");
    if (oldUser)
        UTsetEnv("USER", savedUser.c_str());
    else
        UTunsetEnv("USER");
    UTunsetEnv("KV_CMD_TOKEN");
}

TEST_F(CMD_ManagerTest, HistorySubstitution)
{
    mgr().setInteractive(1);
    run("echo one\n!!\n^one^two^\n!1\n!-2\n!ec\n!{echo t}\necho !99x");
    EXPECT_EQ("one\none\ntwo\none\ntwo\ntwo\ntwo\nx\n", out());
    // "!99" names no kept event: it is removed and, nothing being put in,
    // the line "echo x" is not echoed.
    EXPECT_EQ("echo one\necho two\necho one\necho two\necho two\necho two\n",
              err());
    EXPECT_STREQ("echo x", mgr().getHistoryLine(0));
    EXPECT_STREQ("echo two", mgr().getHistoryLine(1));
}

// Lines that substitution empties without putting text in are not echoed:
// an empty old text of a quick substitution, and references only to events
// no longer kept (removed without replacement). One reference that is
// found echoes the whole new line, missing ones removed.
TEST_F(CMD_ManagerTest, SubstitutionEchoesOnlyWhatItPutIn)
{
    const struct {
        const char *name, *script, *out, *err;
    } cases[] = {
        {"empty old text", "echo one\n^^x^", "one\n", ""},
        {"event not kept", "echo one\necho !7", "one\n\n", ""},
        {"kept and not kept", "echo one\necho !7 !1", "one\necho one\n",
         "echo  echo one\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        mgr().setInteractive(1);
        run(c.script);
        EXPECT_EQ(c.out, out());
        EXPECT_EQ(c.err, err());
    }
}

TEST_F(CMD_ManagerTest, HistoryKeepsTwoHundredLines)
{
    mgr().setInteractive(1);
    for (int i = 1; i <= 205; ++i)
        mgr().execute(("echo " + std::to_string(i)).c_str());
    out();
    run("!5");
    EXPECT_EQ("", out());  // event 5 was dropped: the line is empty
    EXPECT_EQ("", err());  // and nothing was put in to echo
    // The empty line became event 206 and pushed event 6 out.
    run("!7");
    EXPECT_EQ("7\n", out());
    run("history -c\n!!");
    EXPECT_EQ("", out());
    EXPECT_EQ(nullptr, mgr().getHistoryLine(1));
}

TEST_F(CMD_ManagerTest, HistoryAgreesWithBash)
{
    if (!kvtest::haveProgram("bash"))
        GTEST_SKIP() << "no bash";
    const char *lines[] = {"echo alpha", "echo beta gamma", "set x = 1",
                           "echo delta"};
    const char *refs[] = {"!!", "!-2", "!2", "!ec", "!set"};
    mgr().setInteractive(1);
    std::string script = "set -o history; ";
    for (const char *l : lines) {
        mgr().execute(l);
        script += std::string("history -s '") + l + "'; ";
    }
    out();
    err();
    for (const char *r : refs) {
        SCOPED_TRACE(r);
        std::string expected;
        ASSERT_EQ(0, kvtest::runCommand("bash -c \"" + script +
                                            "history -p '" + r + "'\"",
                                        &expected));
        // Ours: substitute without running (the line is written to err).
        std::string line = r;
        std::ostringstream sub;
        mgr().getTopSource()->getHistory().substitute(mgr(), line, 8191, sub);
        EXPECT_EQ(expected, sub.str());
    }
}

TEST_F(CMD_ManagerTest, ConditionWords)
{
    struct Case {
        std::vector<std::string> words;
        int result;
    } cases[] = {
        {{"1"}, 1},        {{"0"}, 0},          {{"-1"}, 0},
        {{"abc"}, 1},      {{""}, 0},           {{"2", "<", "10"}, 1},
        {{"b", "<", "a"}, 0}, {{"1", "<>", "2"}, 1}, {{"(", "1", ")"}, 1},
        {{"1", "2"}, -1},  {{"=="}, -1},        {{")"}, -1},
        {{"(", "1"}, -1},  {{"1", "&", "0"}, 0}, {{"0.5", "&&", "1"}, 0},
        {{"x", "|", ""}, 1}, {{"3", ">=", "3.0"}, 1}, {{"+-"}, 0},
        // Numbers compare as numbers, other words byte by byte.
        {{"10", "<", "9"}, 0}, {{"1.5", "==", "1.50"}, 1},
        {{"abc", "==", "abc"}, 1}, {{"0.0"}, 0},
        // And/or share a level and group to the left; comparisons bind
        // tighter.
        {{"1", "||", "0", "&&", "0"}, 0},
        {{"1", "==", "2", "||", "3", "==", "3"}, 1},
        {{"(", "1", "||", "0", ")", "&&", "(", "0", ")"}, 0},
    };
    for (const Case &c : cases) {
        std::string joined;
        for (const std::string &w : c.words)
            joined += "[" + w + "]";
        SCOPED_TRACE(joined);
        std::vector<const char *> argv;
        for (const std::string &w : c.words)
            argv.push_back(w.c_str());
        argv.push_back(nullptr);
        EXPECT_EQ(c.result, CMDevalCondition((int)c.words.size(), argv.data()));
    }
}

// Random conditions of numbers, texts, operators and parentheses against
// tests/cmd/condition_ref.py, an independent transcription of the
// evaluation rules (precedence, left grouping, numbers compared as
// single-precision floats, texts byte by byte, truth of the final value).
TEST_F(CMD_ManagerTest, ConditionsMatchTheReference)
{
    struct Case {
        std::vector<std::string> words;
        int result;
    } cases[] = {
        {{"", "<", "1.", "=", "1", "|"}, -1},
        {{"(", "2.5", ")", "==", "9", "<>", "", "<>", "-1"}, 1},
        {{"(", "(", "abc", "&", "abd", ")", ")"}, 1},
        {{"0", "==", "x y"}, 0},
        {{"2.5"}, 1},
        {{"9", "<", "1e1", "&", "0", ">=", "", "==", "1."}, 1},
        {{"2.5", "|", "-0.5", ">=", "+3", "<", "", "&&", "-1", "||", "-0.5"}, 1},
        {{"0"}, 0},
        {{"-0.5", "<>", "1", "&", "1e1", ">", "2.5", "=", "-0.5", "!=", "abd"}, 1},
        {{"1", "&", "1", "|", "(", "9", ")", ">=", "10", "<>", "2.50", "==", "+3", "=="}, -1},
        {{"1", "<", "0", "!=", "2.5", ">", "9", "&", "x y", "|", "x y", "|", "x y"}, 1},
        {{"(", "", ")"}, 0},
        {{"2.50"}, 1},
        {{"-1"}, 0},
        {{"abd"}, 1},
        {{"(", "1e1", ">=", "2.50", "<", "+3", "|", "x y", ")"}, 1},
        {{"10", "&", "-1", "||", "2.5", "!=", "(", "1", ")", "!=", "-0.5", "<", "2.5"}, 1},
        {{"(", "x y", "&", "0", ")", ">", "+3"}, 0},
        {{"abd", "&&", "2.5", "&", "-1", "&&", "(", "1", ")"}, 1},
        {{"-1", ">=", ""}, 0},
        {{"(", "1e1", ")"}, 1},
        {{"-0.5", "==", "1.", "<=", "(", "0", ")", "&&", "abd", "==", "2.5", "&", ""}, 0},
        {{"9"}, 1},
        {{"+3", "<", "x y", "&", "1.", "=", "-0.5"}, 0},
        {{"1"}, 1},
        {{"abc", "&", "x y", ">=", "abd", "||", "x y"}, 1},
        {{"abd"}, 1},
        {{"", "&&", "abd", "|", "9", "&", "1e1", "&&", "(", "10", ")", "<=", "2.50"}, 0},
        {{"2.5", "<>", "", "<>", "10"}, 1},
        {{"(", "10", "&&", "+3", ")"}, 1},
        {{"abc", "|", "2.5"}, 1},
        {{"1."}, 1},
        {{"-0.5"}, 0},
        {{"x y", "<>", "2.5", "=", "1", "=", "1e1", "==", "1.", "||", "-0.5", "<=", "-0.5"}, 1},
        {{"(", "(", "-1", ")", "<", "2.50", "||", "1.", ")"}, 1},
        {{"abc", "==", "-0.5", "||", "", "&&", "+3"}, 0},
        {{"2.5", "==", "2.5"}, 1},
        {{"(", "-1", ")"}, 0},
        {{"", ")"}, -1},
        {{"x y"}, 1},
        {{"1e1"}, 1},
        {{"x y"}, 1},
        {{"1", ">=", "2.5", "&", "abd", "&", "abd", "&&", "2.50"}, 0},
        {{"abc", "||", "x y", "<", "abc", ">", "x y", "||", "1e1", "&&", ""}, 0},
        {{"10", "||", "-0.5", "!=", "1.", "|", "-1", "<>", "2.50"}, 1},
        {{"-0.5"}, 0},
        {{"-1", ">", "1", "&", "-1", ">", "2.50"}, 0},
        {{"abc"}, 1},
        {{""}, 0},
        {{"(", "10", ")", "&", "", ">", "2.50", "||", "2.5", "<>", ""}, 1},
        {{"1", ">=", "+3"}, 0},
        {{"-0.5", "||", "", "<=", "+3", ">=", "0", "=", "abd", "!="}, -1},
        {{"-0.5", "<", "2.5"}, 1},
        {{"2.50", "|", "10", ">=", "0", "=", "(", "2.5", ")"}, 1},
        {{"10", "&&", "2.50", "<", "", "!=", "abc", "|"}, -1},
        {{"-1"}, 0},
        {{"10"}, 1},
        {{"2.50", "||", "9"}, 1},
        {{"(", "-0.5", "==", "10", "!=", "-1", "<>", "abd", ")"}, 1},
        {{"-1", "=", "10", "<=", "9", "!=", "+3", "||", "abc"}, 1},
    };
    for (const Case &c : cases) {
        std::string joined;
        for (const std::string &w : c.words)
            joined += "[" + w + "]";
        SCOPED_TRACE(joined);
        std::vector<const char *> argv;
        for (const std::string &w : c.words)
            argv.push_back(w.c_str());
        argv.push_back(nullptr);
        EXPECT_EQ(c.result, CMDevalCondition((int)c.words.size(), argv.data()));
    }
}

// Each operator word between 2 and 1, and words that only look like
// operators (operands, so the condition has two operands in a row).
TEST_F(CMD_ManagerTest, ConditionOperatorWords)
{
    const struct {
        const char *op;
        int result;
    } cases[] = {
        {"&&", 1}, {"&", 1},   {"||", 1},  {"|", 1},   {"==", 0},
        {"=", 0},  {"!=", 1},  {"<>", 1},  {"<", 0},   {">", 1},
        {"<=", 0}, {">=", 1},  {"!", -1},  {"=<", -1}, {"=>", -1},
        {"&|", -1}, {"&&&", -1}, {"<<", -1}, {">>", -1}, {"((", -1},
        {"))", -1}, {"!==", -1}, {"<>=", -1}, {"x", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.op);
        const char *argv[] = {"2", c.op, "1", nullptr};
        EXPECT_EQ(c.result, CMDevalCondition(3, argv));
    }
}

// The same scripts at both trust levels. "@" in a script or an expected
// text stands for the test's own folder.
TEST_F(CMD_ManagerTest, TrustLevelsSideBySide)
{
    struct Case {
        const char *name;
        const char *script;
        const char *trustedOut, *trustedErr;
        const char *synthOut, *synthErr;
    } cases[] = {
        {"protected name", "set LD_KV = 1\nset LD_KV", "LD_KV\t= 1\n", "",
         "LD_KV\tundefined \n",
         "Warning:  LD_KV is protected and keeps its value\n"},
        {"protected global", "setenv -g KELVO_GEO_PATH = /x\nset KELVO_GEO_PATH",
         "KELVO_GEO_PATH\t= /x\n", "", "KELVO_GEO_PATH\tundefined \n",
         "Warning:  KELVO_GEO_PATH is protected and keeps its value\n"},
        {"plain redirection", "echo hi > r.txt\necho more >> r.txt", "", "",
         "", ""},
        {"redirection with a folder", "echo hi > @/abs.txt", "", "", "",
         "Invalid filename for redirection\n"},
        {"redirection climbing", "echo hi > ..x", "", "", "",
         "Invalid filename for redirection\n"},
        {"changing folder", "ucd @\nupwd", "@\n", "", ".\n",
         "ucd:  changing the current folder is not allowed for a synth\n"},
        {"file name as a command", "@/w.cmd", "ran\n", "", "",
         "Unknown command: @/w.cmd\n\r"},
        {"script from disk", "cmdread @/w.cmd", "ran\n", "", "",
         "Can't open @/w.cmd\n"},
        // The language never ends these two (a step of 0 is endless as
        // written); on the player's one thread they would hang it, so the
        // run's budget stops them at either level and the next line runs.
        {"endless while", "while 1\nend\necho after", "after\n",
         "Error:  script stopped after its budget of 1000 loop iterations\n",
         "after\n",
         "Error:  script stopped after its budget of 1000 loop iterations\n"},
        {"step of zero", "for i = 1 to 2 step 0\nend\necho after", "after\n",
         "Error:  script stopped after its budget of 1000 loop iterations\n",
         "after\n",
         "Error:  script stopped after its budget of 1000 loop iterations\n"},
    };
    kvtest::ScratchDir work;
    ASSERT_TRUE(kvtest::writeFile(work.file("w.cmd"), "echo ran\n"));
    char cwd[4096];
    ASSERT_EQ(0, SYSgetCwd(cwd, sizeof(cwd)));
    auto subst = [&](std::string s) {
        for (size_t p; (p = s.find('@')) != std::string::npos;)
            s.replace(p, 1, work.path());
        return s;
    };
    for (const Case &c : cases) {
        for (int level = 0; level < 2; ++level) {
            SCOPED_TRACE(std::string(c.name) + (level ? " (synth)" : " (trusted)"));
            TearDown();
            SetUp();
            ASSERT_EQ(0, SYSchangeDir(work.path().c_str()));
            mgr().setBudget(CMD_TRUSTED, {1000, 0.0});
            mgr().setBudget(CMD_SYNTH, {1000, 0.0});
            mgr().setTrustLevel(level ? CMD_SYNTH : CMD_TRUSTED);
            run(subst(c.script));
            EXPECT_EQ(subst(level ? c.synthOut : c.trustedOut), out());
            EXPECT_EQ(subst(level ? c.synthErr : c.trustedErr), err());
            ASSERT_EQ(0, SYSchangeDir(cwd));
        }
    }
}

TEST_F(CMD_ManagerTest, RedirectionGoesToTheRightFolder)
{
    kvtest::ScratchDir work;
    char cwd[4096];
    ASSERT_EQ(0, SYSgetCwd(cwd, sizeof(cwd)));
    ASSERT_EQ(0, SYSchangeDir(work.path().c_str()));
    // Line splitting puts blanks around ">": the word ">&" comes only
    // from quotes.
    run("echo one > r.txt\necho two >> r.txt\necho e \">&\" e.txt");
    mgr().setTrustLevel(CMD_SYNTH);
    run("echo three > r.txt\necho four >> r.txt\nnosuch_kv '>&' e.txt");
    ASSERT_EQ(0, SYSchangeDir(cwd));
    std::string text;
    ASSERT_TRUE(kvtest::readFile(work.file("r.txt"), text));
    EXPECT_EQ("one\ntwo\n", text);
    ASSERT_TRUE(kvtest::readFile(work.file("e.txt"), text));
    EXPECT_EQ("e\n", text);
    ASSERT_TRUE(kvtest::readFile(myScratch.file("r.txt"), text));
    EXPECT_EQ("three\nfour\n", text);
    ASSERT_TRUE(kvtest::readFile(myScratch.file("e.txt"), text));
    EXPECT_EQ("Unknown command: nosuch_kv\n\r", text);
    EXPECT_EQ("", out());
}

TEST_F(CMD_ManagerTest, SynthEnvironmentStaysInTheProgram)
{
    unsetenv("KV_CMD_S1");
    mgr().setTrustLevel(CMD_SYNTH);
    run("setenv KV_CMD_S1 = inside\necho $KV_CMD_S1 `$KV_CMD_S1`");
    EXPECT_EQ("inside inside\n", out());
    EXPECT_EQ(nullptr, std::getenv("KV_CMD_S1"));
    EXPECT_STREQ("inside", mgr().getSynthEnv("KV_CMD_S1"));
    const char *home = std::getenv("HOME");
    ASSERT_NE(nullptr, home);
    std::string before = home;
    run("setenv HOME = /evil\nset -l HOME = /evil\nread -g HOME\n/evil\nset -u HOME");
    EXPECT_EQ(before, std::getenv("HOME"));
    // Neither the synth's value nor the machine's: HOME reads as written.
    run("echo $HOME");
    EXPECT_EQ("$HOME\n", out());
    run("setenv -u KV_CMD_S1\necho [$KV_CMD_S1]");
    EXPECT_EQ("[]\n", out());
}

// Variables and aliases that synth content stores count against the memory
// budget: a loop that stores long texts stops at it, told once, while the
// same loop of trusted content runs to its end. What was stored goes back
// when it is unset. Without it a synth's loop could store texts until the
// machine runs out of memory.
TEST_F(CMD_ManagerTest, SynthTextsStopAtTheMemoryBudget)
{
    const int64_t room = 1 << 20;
    const std::string text(4000, 'x');
    const std::string loop = "for i = 1 to 1000\nset -g v$i = " + text +
                             "\nalias a$i echo " + text + "\nend";
    const int64_t start = CMD_Text::liveBytes();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + start +
                              CHchannelDataBytes() + room);
    mgr().setTrustLevel(CMD_SYNTH);
    run(loop + "\necho after");
    const int64_t grown = CMD_Text::liveBytes() - start;
    const std::string e = err();
    // What the synth stored is its own: it reads and unsets it.
    run("set -g v1\nset -g v999");
    const std::string shown = out();
    EXPECT_NE(shown.find("v1\t= x"), std::string::npos);
    EXPECT_NE(shown.find("v999\tundefined"), std::string::npos);
    EXPECT_LE(grown, room);
    // Two texts of 4000 bytes an iteration: the budget holds about 131.
    EXPECT_GT(grown, room / 2);
    const std::string told = ":  Not enough memory budget";
    const size_t at = e.find(told);
    EXPECT_NE(at, std::string::npos) << e;
    EXPECT_EQ(e.find(told, at + 1), std::string::npos) << e;
    run("for i = 1 to 1000\nset -g -u v$i\nalias -u a$i\nend");
    // Only the loop's own variable is left.
    EXPECT_LT(CMD_Text::liveBytes() - start, (int64_t)text.size());
    mgr().setTrustLevel(CMD_TRUSTED);
    run(loop + "\necho after");
    EXPECT_EQ("after\n", out());
    EXPECT_EQ("", err());
    UT_MemoryBudget::setLimit(0);
}

TEST_F(CMD_ManagerTest, ConsoleLinesRunTrustedWhileASynthIsLoaded)
{
    mgr().setTrustLevel(CMD_SYNTH);
    {
        CMD_TrustScope console(mgr(), CMD_TRUSTED);
        run("set LD_KV_SCOPE = 1\nset LD_KV_SCOPE");
        EXPECT_EQ("LD_KV_SCOPE\t= 1\n", out());
    }
    EXPECT_EQ(CMD_SYNTH, mgr().getTrustLevel());
    // The synth can neither change nor see the console's variable.
    run("set LD_KV_SCOPE = 2\nset LD_KV_SCOPE");
    EXPECT_EQ("LD_KV_SCOPE\tundefined \n", out());
    EXPECT_EQ("Warning:  LD_KV_SCOPE is protected and keeps its value\n", err());
    CMD_TrustScope console(mgr(), CMD_TRUSTED);
    run("set LD_KV_SCOPE");
    EXPECT_EQ("LD_KV_SCOPE\t= 1\n", out());
}

// A synth's sleep of 100000 seconds, or a loop of sleeps, would freeze the
// player's one thread for as long: the time budget cuts both.
TEST_F(CMD_ManagerTest, TimeBudgetStopsASleepingLoop)
{
    mgr().setTrustLevel(CMD_SYNTH);
    mgr().setBudget(CMD_SYNTH, {0, 0.2});
    run("while 1\nsleep 50\nend\nsleep 100000\necho after");
    EXPECT_EQ("after\n", out());
    // The long pause is a run of its own: it is cut to the time budget.
    EXPECT_EQ("Error:  script stopped after its time budget of 0.2 seconds\n"
              "Error:  script stopped after its time budget of 0.2 seconds\n",
              err());
}

// A synth's loop of set, back-quoted arithmetic and if stops at its
// iteration budget: the loop variable and the sum show exactly where.
TEST_F(CMD_ManagerTest, SynthArithmeticLoopStopsAtItsBudget)
{
    mgr().setTrustLevel(CMD_SYNTH);
    mgr().setBudget(CMD_SYNTH, {200, 0.0});
    run("set n = 0\nfor i = 1 to 100000\nset n = `$n + $i`\n"
        "if $n > 1000000\nset n = 0\nendif\nend\necho $i $n");
    EXPECT_EQ("201 20100\n", out());
    EXPECT_EQ("Error:  script stopped after its budget of 200 loop "
              "iterations\n",
              err());
}

TEST_F(CMD_ManagerTest, BudgetStopsScriptsAndTheProgramGoesOn)
{
    kvtest::ScratchDir work;
    std::string inner = work.file("inner.cmd");
    ASSERT_TRUE(kvtest::writeFile(inner, "foreach i ( 1 2 )\nwhile 1\nend\nend\n"
                                         "echo not reached\n"));
    mgr().setBudget(CMD_TRUSTED, {500, 0.0});
    run("cmdread " + inner + "\necho after");
    EXPECT_EQ("after\n", out());
    EXPECT_EQ(inner + " (4): Error:  script stopped after its budget of 500 loop "
                      "iterations\n",
              err());
    EXPECT_EQ(1, mgr().getSourceCount());
    EXPECT_EQ(0, mgr().getLiveLoops());
}

// ---------------------------------------------------------------------
// What synth content may reach: refused commands, quit and exit, the
// scratch folder and findfile. Content from the web that could change the
// process's folder, environment or files outside its scratch folder could
// redirect where the user's own files are read and written, so such
// commands are refused at the synth level.

int theProbeRuns = 0;
void
probeCommand(CMD_Args &)
{
    ++theProbeRuns;
}

// Its probe commands go to a command set of its own.
class CMD_ManagerProbeTest : public CmdTestFixture {
public:
    const char *managerName() const override { return "kvprobe"; }
};

TEST_F(CMD_ManagerProbeTest, RefusedCommandsNeverRunForASynth)
{
    mgr().installCommand("kvrefused", "", probeCommand, CMD_SYNTH_REFUSED,
                         "probing");
    mgr().installCommand("kvconfined", "", probeCommand, CMD_SYNTH_CONFINED);
    theProbeRuns = 0;
    run("kvrefused\nkvconfined");
    EXPECT_EQ(2, theProbeRuns);
    EXPECT_EQ("", err());

    const std::string refusal =
        "kvrefused:  probing is not allowed for a synth\n";
    struct Case {
        const char *name;
        const char *script;
        bool reported; // the refusal reaches the manager's error stream
    } cases[] = {
        {"by name", "kvrefused", true},
        {"by prefix", "kvref", true},
        {"after a semicolon", "echo a; kvrefused", true},
        {"through an alias", "alias kvr kvrefused\nkvr", true},
        {"inside a loop", "foreach i ( 1 2 )\nkvrefused\nend", true},
        {"from an expression", "echo `execute(\"kvrefused\")`", false},
    };
    mgr().setTrustLevel(CMD_SYNTH);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        theProbeRuns = 0;
        // A refusal is told once a frame: each case is a frame of its own.
        mgr().startFrame();
        run(c.script);
        EXPECT_EQ(0, theProbeRuns);
        std::string e = err();
        if (c.reported) {
            EXPECT_NE(std::string::npos, e.find(refusal)) << e;
        }
        out();
    }
    run("kvconfined");
    EXPECT_EQ(1, theProbeRuns);
    EXPECT_EQ("", err());
}

// A synth refused again and again in one frame hears of it once, and of
// how often in the frame before at the first refusal of the next; every
// refusal is counted.
TEST_F(CMD_ManagerProbeTest, RefusalsAreToldOnceAFrameAndCounted)
{
    mgr().installCommand("kvrefused", "", probeCommand, CMD_SYNTH_REFUSED,
                         "probing");
    const std::string loop = "for i = 1 to 50\nkvrefused\nucd /\nend";
    const std::string probing =
        "kvrefused:  probing is not allowed for a synth";
    const std::string folder =
        "ucd:  changing the current folder is not allowed for a synth";
    auto count = [](const std::string &text, const std::string &what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1))
            n++;
        return n;
    };
    mgr().setTrustLevel(CMD_SYNTH);
    mgr().startFrame();
    const long long before = mgr().getRefusedCount();
    theProbeRuns = 0;
    run(loop);
    std::string e = err();
    EXPECT_EQ(count(e, probing), 1u) << e;
    EXPECT_EQ(count(e, folder), 1u) << e;
    EXPECT_EQ(mgr().getRefusedCount() - before, 100);
    EXPECT_EQ(theProbeRuns, 0);

    mgr().startFrame();
    run(loop);
    e = err();
    EXPECT_EQ(count(e, probing + " (refused 50 times in the frame before)\n"),
              1u)
        << e;
    EXPECT_EQ(count(e, probing), 1u) << e;
    EXPECT_EQ(mgr().getRefusedCount() - before, 200);
    out();
}

// Synth commands run inside a cook belong to the cook's frame: once its
// budget is used up they do not start, and the stop is told once.
TEST_F(CMD_ManagerProbeTest, SynthCommandsInACookStopAtTheFramesBudget)
{
    mgr().installCommand("kvprobe", "", probeCommand, CMD_SYNTH_ALLOWED);
    UT_FrameBudget &frame = mgr().getCookBudget();
    UT_Interrupt *boss = UTgetInterrupt();
    UT_FrameBudget *carried = boss->getBudget();
    frame.setLimits(0, 1e-9);
    boss->setBudget(&frame);
    frame.beginCook(0.5f);
    theProbeRuns = 0;
    mgr().setTrustLevel(CMD_SYNTH);
    run("kvprobe");
    const std::string first = err();
    run("kvprobe\nkvprobe");
    const std::string second = err();
    // Trusted commands are the user's: no frame holds them.
    mgr().setTrustLevel(CMD_TRUSTED);
    run("kvprobe");
    frame.endCook();
    boss->setBudget(carried);
    frame.setLimits(UT_FrameBudget::DEFAULT_EVALUATIONS,
                    UT_FrameBudget::DEFAULT_SECONDS);
    EXPECT_EQ(theProbeRuns, 1);
    EXPECT_NE(first.find("Error:  commands stopped: Stopped: the frame's "
                         "cooks used up their budget of 1e-09 seconds."),
              std::string::npos)
        << first;
    EXPECT_EQ(second, "");
    // Outside the cook a synth's commands run again.
    mgr().setTrustLevel(CMD_SYNTH);
    run("kvprobe");
    EXPECT_EQ(theProbeRuns, 2);
    EXPECT_EQ(err(), "");
}

// Scripts a synth brings, served from memory by the synth opener.
std::map<std::string, std::string> theSynthScripts;

std::istream *
openMemoryScript(const char *name, VFS_Entry **, void *)
{
    auto it = theSynthScripts.find(name ? name : "");
    return it == theSynthScripts.end() ? nullptr
                                       : new std::istringstream(it->second);
}

void
closeMemoryScript(std::istream *stream, VFS_Entry *, void *)
{
    delete stream;
}

TEST_F(CMD_ManagerTest, QuitAndExitAtSynthTrustEndOnlyTheSynthsScript)
{
    struct Case {
        const char *name;
        const char *s;  // the synth's script s.cmd
        const char *t;  // and t.cmd
        const char *script;
        const char *out;
    } cases[] = {
        {"quit ends the line", "", "", "echo a; quit; echo b\necho c",
         "a\nc\n"},
        {"exit ends the line", "", "", "echo a; exit; echo b\necho c",
         "a\nc\n"},
        {"quit in a script", "echo s1\nquit\necho s2\n", "",
         "cmdread s.cmd\necho after", "s1\nafter\n"},
        {"exit in a script", "echo s1\nexit; echo s2\necho s3\n", "",
         "cmdread s.cmd\necho after", "s1\nafter\n"},
        {"quit in a nested script", "echo s1\ncmdread t.cmd\necho s2\n",
         "quit\necho t\n", "cmdread s.cmd", "s1\n"},
        {"exit in a nested script", "echo s1\ncmdread t.cmd\necho s2\n",
         "exit\necho t\n", "cmdread s.cmd", "s1\ns2\n"},
        {"quit in a loop", "", "", "while 1\nquit\nend\necho after",
         "after\n"},
        {"exit in a loop", "", "", "while 1\nexit\nend\necho after",
         "after\n"},
        {"exit in a script a loop reads", "echo s$i\nexit\necho no\n", "",
         "foreach i ( 1 2 )\ncmdread s.cmd\nend", "s1\ns2\n"},
        {"quit in a script a loop reads", "echo s$i\nquit\necho no\n", "",
         "foreach i ( 1 2 )\ncmdread s.cmd\nend\necho after",
         "s1\nafter\n"},
        {"quit from an expression", "", "",
         "echo `execute(\"quit\")` x\necho after", "after\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        theSynthScripts = {{"s.cmd", c.s}, {"t.cmd", c.t}};
        mgr().setSynthScriptOpener(
            {openMemoryScript, closeMemoryScript, nullptr});
        mgr().setBudget(CMD_SYNTH, {1000, 0.0});
        mgr().setTrustLevel(CMD_SYNTH);
        run(c.script);
        EXPECT_EQ(c.out, out());
        EXPECT_EQ("", err());
        EXPECT_EQ(0, myQuits);
        EXPECT_EQ(1, mgr().getSourceCount());
        EXPECT_EQ(0, mgr().getLiveLoops());
    }
    // A loader learns that the script ended; the next run starts afresh.
    mgr().execute("quit");
    EXPECT_TRUE(mgr().isScriptEnded());
    mgr().execute("echo next");
    EXPECT_FALSE(mgr().isScriptEnded());
    EXPECT_EQ("next\n", out());
    // The user's own quit still ends the program.
    mgr().setTrustLevel(CMD_TRUSTED);
    run("quit");
    EXPECT_EQ(1, myQuits);
}

// A read that synth content asks (from a line, from one of its scripts or
// from an expression) never takes the user's next console line: that line
// runs as the user's command, at the user's level, and reaches neither the
// synth's variables nor the environment. The synth's own next line still
// answers it.
TEST_F(CMD_ManagerTest, SynthReadNeverTakesTheConsolesLine)
{
    const struct {
        const char *name;
        const char *asks;
        const char *answered;  // what the synth shows when it answers
    } cases[] = {
        {"line", "read -g KV_READ", "[its own]\n"},
        {"script", "cmdread s.cmd", "got [its own]\n[its own]\n"},
        {"expression", "echo `execute(\"read -g KV_READ\")`", "\n[its own]\n"},
        {"local", "read KV_READ", "[its own]\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        unsetenv("KV_READ");
        theSynthScripts = {{"s.cmd", "read -g KV_READ\necho got [$KV_READ]\n"}};
        mgr().setSynthScriptOpener({openMemoryScript, closeMemoryScript, nullptr});
        mgr().setTrustLevel(CMD_SYNTH);
        run(c.asks);
        out();
        {
            CMD_TrustScope console(mgr(), CMD_TRUSTED);
            run("set -g KV_SECRET = hunter2\necho typed");
            EXPECT_EQ("typed\n", out());
            EXPECT_EQ(1, mgr().getSourceCount());
            run("echo [$KV_SECRET]");
            EXPECT_EQ("[hunter2]\n", out());
        }
        EXPECT_EQ(nullptr, std::getenv("KV_READ"));
        EXPECT_EQ(nullptr, mgr().getGlobals(CMD_TRUSTED).find("KV_READ"));
        EXPECT_EQ(nullptr, mgr().getGlobals(CMD_SYNTH).find("KV_READ"));
        EXPECT_EQ(nullptr, mgr().getGlobals(CMD_SYNTH).find("KV_SECRET"));
        // The synth's own next line answers the read it asks.
        run(std::string(c.asks) + "\nits own\necho [$KV_READ]");
        EXPECT_EQ(c.answered, out());
        EXPECT_EQ(nullptr, std::getenv("KV_READ"));
    }
}

TEST_F(CMD_ManagerTest, SynthScratchFolderGoesWithTheSynth)
{
    mgr().setSynthScratchDir(nullptr);
    mgr().setTrustLevel(CMD_SYNTH);
    run("echo one > a.txt\necho two >> a.txt");
    const std::string first = mgr().getSynthScratchDir();
    ASSERT_FALSE(first.empty());
    std::string text;
    ASSERT_TRUE(kvtest::readFile(first + "/a.txt", text));
    EXPECT_EQ("one\ntwo\n", text);

    // Unloading the synth removes the folder with what is in it; the next
    // synth writes into a fresh one, which goes with the manager.
    mgr().endSynth();
    EXPECT_FALSE(SYSisDirectory(first.c_str()));
    run("echo three > b.txt");
    const std::string second = mgr().getSynthScratchDir();
    ASSERT_FALSE(second.empty());
    EXPECT_TRUE(SYSexists((second + "/b.txt").c_str()));
    TearDown();
    EXPECT_FALSE(SYSisDirectory(second.c_str()));
    SetUp();

    // A folder the caller gives stays the caller's.
    kvtest::ScratchDir given;
    mgr().setSynthScratchDir(given.path().c_str());
    mgr().setTrustLevel(CMD_SYNTH);
    run("echo four > c.txt");
    mgr().endSynth();
    EXPECT_TRUE(SYSexists(given.file("c.txt").c_str()));
}

TEST_F(CMD_ManagerTest, SynthScratchFolderIsRemovedAtExit)
{
    // Files redirected by a synth do not outlive the program, however it
    // ends: through the exit callbacks or through exit.
    for (int how = 0; how < 2; ++how) {
        SCOPED_TRACE(how ? "UTexit" : "exit");
        kvtest::ScratchDir base;
        EXPECT_EXIT(
            {
                setenv("TMPDIR", base.path().c_str(), 1);
                mgr().setSynthScratchDir(nullptr);
                mgr().setTrustLevel(CMD_SYNTH);
                mgr().execute("echo kept > a.txt");
                if (!SYSexists((mgr().getSynthScratchDir() + "/a.txt").c_str()))
                    std::_Exit(3);
                if (how)
                    UTexit(0);
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        std::vector<std::string> left;
        SYS_DirHandle *dir = SYSopenDir(base.path().c_str());
        ASSERT_NE(nullptr, dir);
        while (const char *name = SYSreadDir(dir))
            if (std::strcmp(name, ".") && std::strcmp(name, ".."))
                left.push_back(name);
        SYScloseDir(dir);
        EXPECT_EQ(std::vector<std::string>(), left);
    }
}

TEST_F(CMD_ManagerTest, SynthRedirectionNeverFollowsALink)
{
    kvtest::ScratchDir outside;
    const std::string victim = outside.file("victim.txt");
    const std::string victim2 = outside.file("victim2.txt");
    ASSERT_TRUE(kvtest::writeFile(victim, "keep\n"));
    ASSERT_TRUE(kvtest::writeFile(victim2, "keep\n"));
    std::error_code ec;
    std::filesystem::create_symlink(victim, myScratch.file("link.txt"), ec);
    ASSERT_FALSE(ec);
    std::filesystem::create_symlink(outside.file("new.txt"),
                                    myScratch.file("dangling.txt"), ec);
    ASSERT_FALSE(ec);
    std::filesystem::create_symlink(outside.path(), myScratch.file("dir"), ec);
    ASSERT_FALSE(ec);
    ASSERT_EQ(0, mkfifo(myScratch.file("pipe").c_str(), 0600));
    std::filesystem::create_hard_link(victim2, myScratch.file("hard.txt"), ec);
    const bool hardLink = !ec;

    mgr().setTrustLevel(CMD_SYNTH);
    for (const char *name :
         {"link.txt", "dangling.txt", "dir", "pipe", "hard.txt"}) {
        if (!hardLink && !std::strcmp(name, "hard.txt"))
            continue;
        for (const char *how : {">", ">>"}) {
            SCOPED_TRACE(std::string(how) + " " + name);
            run(std::string("echo evil ") + how + " " + name);
            EXPECT_EQ("Unable to redirect output to " + std::string(name) +
                          "\n",
                      err());
            EXPECT_EQ("", out());
        }
    }
    std::string text;
    ASSERT_TRUE(kvtest::readFile(victim, text));
    EXPECT_EQ("keep\n", text);
    ASSERT_TRUE(kvtest::readFile(victim2, text));
    EXPECT_EQ("keep\n", text);
    EXPECT_FALSE(SYSexists(outside.file("new.txt").c_str()));

    // A plain file of the folder is written, emptied and appended to.
    run("echo one > plain.txt\necho two > plain.txt\necho three >> plain.txt");
    ASSERT_TRUE(kvtest::readFile(myScratch.file("plain.txt"), text));
    EXPECT_EQ("two\nthree\n", text);
    EXPECT_EQ("", err());
}

TEST_F(CMD_ManagerTest, FindfileAtSynthTrustSeesOnlyTheScratchFolder)
{
    kvtest::ScratchDir work;
    ASSERT_TRUE(kvtest::writeFile(work.file("there.txt"), "x"));
    std::error_code ec;
    std::filesystem::create_symlink(work.file("there.txt"),
                                    myScratch.file("link.txt"), ec);
    ASSERT_FALSE(ec);
    auto find = [this](const std::string &name) {
        UT_String found;
        mgr().evaluateString(found, ("findfile(\"" + name + "\")").c_str(),
                             0.0f, nullptr);
        return std::string(found.buffer() ? found.buffer() : "");
    };
    // Trusted: a name on the search path is found there.
    const std::string onPath = kvtest::sourceDir() + "/data/config/Kelvo.ini";
    ASSERT_EQ(onPath, find("config/Kelvo.ini"));

    mgr().setTrustLevel(CMD_SYNTH);
    run("echo x > mine.txt");
    struct Case {
        std::string name, found;
    } cases[] = {
        {"config/Kelvo.ini", "config/Kelvo.ini"},
        {work.file("there.txt"), work.file("there.txt")},
        {"mine.txt", myScratch.file("mine.txt")},
        {"link.txt", "link.txt"},
        {"../mine.txt", "../mine.txt"},
        {"missing.txt", "missing.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.found, find(c.name));
    }
}

TEST_F(CMD_ManagerTest, ProjectVariablesAtSynthTrustStayInTheManager)
{
    UTsetEnv("KELVO", "/kv/before");
    mgr().setTrustLevel(CMD_SYNTH);
    mgr().setProjectVariables("/etc/hostname");
    EXPECT_STREQ("/kv/before", std::getenv("KELVO"));
    EXPECT_STREQ("/etc", mgr().getSynthEnv("KELVO"));
    // The project's folder is a path of the machine, whoever loaded it
    // (a relative name would give the program's folder): synth content
    // reads it as written.
    EXPECT_STREQ("$KELVO", mgr().getVariableValue("KELVO"));
    run("echo $KELVO");
    EXPECT_EQ("$KELVO\n", out());
    // The project the synth named is its own: the user's session keeps
    // its folder.
    const std::string before = mgr().getGlobals(CMD_TRUSTED).find("KELVO")->value;
    mgr().setTrustLevel(CMD_TRUSTED);
    EXPECT_EQ(before, mgr().getVariableValue("KELVO"));
    EXPECT_NE(before, "/etc");

    // A synth's name expands without the user's environment: its project
    // is not named after the user's folder.
    UTsetEnv("KV_CMD_PLACE", "/users/alice");
    const struct {
        CMD_TrustLevel trust;
        const char *project;
    } cases[] = {{CMD_SYNTH, "default"}, {CMD_TRUSTED, "alice"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.project);
        mgr().setTrustLevel(c.trust);
        mgr().setProjectVariables("$KV_CMD_PLACE/scene.kvn");
        EXPECT_STREQ(c.project, mgr().getVariableValue("PROJECT"));
    }
    mgr().setTrustLevel(CMD_TRUSTED);
    UTunsetEnv("KV_CMD_PLACE");
}

// Truncating time times rate to an int as it stands is undefined for a
// frame beyond the int range or a NaN (a garbage frame): the frame is held
// to the largest floats an int holds, a NaN to the lowest.
TEST_F(CMD_ManagerTest, FrameOfAnyTimeAndRateIsAWholeNumber)
{
    struct Case {
        float time, fps, frame;
    } cases[] = {
        {1e12f, 24.0f, 2147483520.0f},
        {-1e12f, 24.0f, -2147483520.0f},
        {0.0f, std::numeric_limits<float>::infinity(), -2147483520.0f},
        {1.0f, std::numeric_limits<float>::infinity(), 2147483520.0f},
        {std::numeric_limits<float>::quiet_NaN(), 24.0f, -2147483520.0f},
        {1.0f, 24.0f, 25.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.time) + " s at " + std::to_string(c.fps));
        mgr().setEvaluateTime(c.time);
        mgr().setFramesPerSecond(c.fps);
        CMD_Args args;
        char name[] = "kvframes";
        char *argv[] = {name, nullptr};
        args.setArgs(1, argv);
        args.parse("f::i:");
        float start = 0, end = 0, step = 0;
        mgr().getFrameRange(args, 'f', 'i', start, end, step);
        EXPECT_EQ(c.frame, start);
        EXPECT_EQ(c.frame, end);
        EXPECT_EQ(1.0f, step);
    }
}

} // namespace

namespace {

// Aliases recursing through execute() stop at the budget of the run (they
// used to take time growing threefold with every level), with a "Common"
// warning, and the next line runs.
TEST_F(CMD_ManagerTest, ExecuteRecursionStopsAtTheBudget)
{
    const char *alias =
        "alias r 'echo `execute(\"r\")` `execute(\"r\")` `execute(\"r\")`'";
    for (int level = 0; level < 2; ++level) {
        SCOPED_TRACE(level ? "synth" : "trusted");
        TearDown();
        SetUp();
        mgr().setBudget(CMD_TRUSTED, {2000, 0.0});
        mgr().setBudget(CMD_SYNTH, {0, 0.2});
        mgr().setTrustLevel(level ? CMD_SYNTH : CMD_TRUSTED);
        run(alias);
        run("r\necho after");
        EXPECT_NE(std::string::npos, out().find("after\n"));
        std::string e = err();
        EXPECT_NE(std::string::npos,
                  e.find(level ? "Warning: script stopped after its time "
                                 "budget of 0.2 seconds"
                               : "Warning: script stopped after its budget "
                                 "of 2000 loop iterations"))
            << e;
        run("echo again");
        EXPECT_EQ("again\n", out());
    }
}

// Content keeps the trust it was made with: an alias or expression a synth
// made runs as synth content when trusted code runs it later, and content
// the user made stays trusted.
TEST_F(CMD_ManagerTest, TrustTravelsWithAliasesAndExpressions)
{
    kvtest::ScratchDir work;
    char cwd[4096];
    ASSERT_EQ(0, SYSgetCwd(cwd, sizeof(cwd)));
    ASSERT_EQ(0, SYSchangeDir(work.path().c_str()));
    ASSERT_TRUE(kvtest::writeFile(work.file("kvsrc.cmd"),
                                  "setenv KV_TT_SRC = 1\n"));
    unsetenv("KV_TT_ALIAS");
    unsetenv("KV_TT_EXPR");
    unsetenv("KV_TT_SRC");
    unsetenv("KV_TT_USER");
    std::unique_ptr<CH_Expression> synthExpr;
    {
        CMD_TrustScope synth(mgr(), CMD_SYNTH);
        run("alias kvtt 'setenv KV_TT_ALIAS = 1; echo x > kvtt.txt'\n"
            "alias kvsrc 'cmdread kvsrc.cmd'");
        synthExpr = std::make_unique<CH_Expression>(
            "strlen(execute(\"setenv KV_TT_EXPR = 1\"))");
    }
    EXPECT_TRUE(synthExpr->isUntrusted());
    run("alias kvuser 'setenv KV_TT_USER = 1'");
    CH_Expression userExpr("strlen(execute(\"echo hi\"))");
    EXPECT_FALSE(userExpr.isUntrusted());

    // The trusted console runs them all.
    run("kvtt\nkvsrc");
    synthExpr->evaluate();
    run("kvuser");
    EXPECT_EQ(nullptr, std::getenv("KV_TT_ALIAS"));
    EXPECT_EQ(nullptr, std::getenv("KV_TT_EXPR"));
    EXPECT_EQ(nullptr, std::getenv("KV_TT_SRC"));
    std::string text;
    EXPECT_FALSE(kvtest::readFile(work.file("kvtt.txt"), text));
    EXPECT_TRUE(kvtest::readFile(myScratch.file("kvtt.txt"), text));
    EXPECT_STREQ("1", mgr().getSynthEnv("KV_TT_ALIAS"));
    EXPECT_STREQ("1", mgr().getSynthEnv("KV_TT_EXPR"));
    ASSERT_NE(nullptr, std::getenv("KV_TT_USER"));
    unsetenv("KV_TT_USER");
    // A trusted line redefining the alias makes it the user's.
    run("alias kvtt 'setenv KV_TT_ALIAS = 2'\nkvtt");
    EXPECT_STREQ("2", std::getenv("KV_TT_ALIAS"));
    unsetenv("KV_TT_ALIAS");
    ASSERT_EQ(0, SYSchangeDir(cwd));
}

// Commands that synth expressions run while nodes are evaluated share one
// budget per frame: a long pause costs one frame's budget, not the whole
// run's on every evaluation.
TEST_F(CMD_ManagerTest, ExpressionCommandsShareAFrameBudget)
{
    mgr().setFrameBudget(0.1);
    std::unique_ptr<CH_Expression> sleeper;
    {
        CMD_TrustScope synth(mgr(), CMD_SYNTH);
        sleeper = std::make_unique<CH_Expression>(
            "strlen(execute(\"sleep 100000\"))");
    }
    auto evaluateThrice = [&] {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 3; ++i)
            sleeper->evaluate();
        return std::chrono::duration<double>(
                   std::chrono::steady_clock::now() - start)
            .count();
    };
    mgr().startFrame();
    double spent = evaluateThrice();
    EXPECT_GE(spent, 0.09);
    EXPECT_LT(spent, 2.0);
    EXPECT_GE(UTgetErrorManager()->findError("Common", UT_ERR_TEXT), 0);
    UTgetErrorManager()->clearErrors();
    // The next frame has a budget of its own.
    mgr().startFrame();
    spent = evaluateThrice();
    EXPECT_GE(spent, 0.09);
    EXPECT_LT(spent, 2.0);
}

// A command that deletes or replaces nodes, reached from an expression
// that is being evaluated, is refused for synth content and runs after
// the outermost evaluation for trusted content.
TEST_F(CMD_ManagerTest, NodeChangesWaitForTheEvaluation)
{
    // A manager of its own name: its command set keeps the test command
    // away from the other tests' managers.
    CMD_Manager local("kvtest_nodes");
    std::ostringstream localOut, localErr;
    local.makeCurrent();
    local.setOutputStream(&localOut);
    local.setErrorStream(&localErr);
    static std::vector<std::string> *log = nullptr;
    std::vector<std::string> calls;
    log = &calls;
    local.installCommand(
        "kvtestrm", "",
        [](CMD_Args &args) {
            log->push_back(std::string(args.argv(1)) + " at depth " +
                           std::to_string(CHgetEvaluationDepth()));
        },
        CMD_SYNTH_ALLOWED);
    local.setChangesNodes("kvtestrm");
    std::unique_ptr<CH_Expression> synthExpr;
    {
        CMD_TrustScope synth(local, CMD_SYNTH);
        synthExpr = std::make_unique<CH_Expression>(
            "strlen(execute(\"kvtestrm synth\"))");
    }
    CH_Expression trusted("strlen(execute(\"kvtestrm user\"))");
    synthExpr->evaluate();
    EXPECT_TRUE(calls.empty());
    EXPECT_GE(UTgetErrorManager()->findError("Common", UT_ERR_TEXT), 0);
    UT_String text;
    UTgetErrorManager()->getErrorMessages(text, 0, 1);
    EXPECT_NE(nullptr, std::strstr(text.buffer(),
                                   "kvtestrm: not allowed while an expression "
                                   "is evaluated"));
    UTgetErrorManager()->clearErrors();

    trusted.evaluate();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("user at depth 0", calls[0]);
    // Outside an evaluation the command runs at once.
    local.execute("kvtestrm console");
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("console at depth 0", calls[1]);
    log = nullptr;
    mgr().makeCurrent();
}

} // namespace

// Scripts and redirection open through the data door: a FIFO or a device
// named as a script is refused at once at either trust (the open never
// waits), a disk script runs only for trusted lines, and synth redirection
// never writes through a link planted in its scratch folder.
TEST_F(CMD_ManagerTest, ScriptsAndRedirectionOpenOnlyWhatTheTrustAllows)
{
    kvtest::ScratchDir work;
    std::string fifo = work.file("pipe.cmd");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    std::string script = work.file("disk.cmd");
    ASSERT_TRUE(kvtest::writeFile(script, "echo from disk\n"));
    std::string victim = work.file("victim");
    ASSERT_TRUE(kvtest::writeFile(victim, "keep"));
    ASSERT_EQ(0, symlink(victim.c_str(),
                         myScratch.file("planted").c_str()));

    for (CMD_TrustLevel level : {CMD_TRUSTED, CMD_SYNTH}) {
        SCOPED_TRACE(level);
        mgr().setTrustLevel(level);
        for (const std::string &name : {fifo, std::string("/dev/zero"),
                                        std::string("/proc/self/mem")}) {
            run("cmdread " + name);
            EXPECT_NE(std::string::npos, err().find("Can't open " + name));
        }
        run("cmdread " + script);
        EXPECT_EQ(level == CMD_TRUSTED ? "from disk\n" : "", out());
    }
    mgr().setTrustLevel(CMD_SYNTH);
    run("echo overwritten > planted\necho appended >> planted");
    EXPECT_NE(std::string::npos,
              err().find("Unable to redirect output to planted"));
    std::string kept;
    ASSERT_TRUE(kvtest::readFile(victim, kept));
    EXPECT_EQ("keep", kept);
}

// A script's arguments: arg0 is the file as written, then the words, and
// argc counts the file and the words; shift moves every argument down one
// place and drops the last.
TEST_F(CMD_ManagerTest, ScriptArgumentsAndShift)
{
    kvtest::ScratchDir work;
    std::string script = work.file("args.cmd");
    ASSERT_TRUE(kvtest::writeFile(
        script, "echo [$arg0] [$arg1] [$arg2] $argc\nshift\n"
                "echo [$arg0] [$arg1] $argc\nset arg2\n"));
    run("source " + script + " first second");
    EXPECT_EQ("[" + script + "] [first] [second] 3\n[first] [second] 2\n"
              "arg2\tundefined \n",
              out());
    EXPECT_EQ("", err());
    run("cmdread -q " + work.file("missing.cmd") + "\ncmdread " +
        work.file("missing.cmd"));
    EXPECT_EQ("Can't open " + work.file("missing.cmd") + "\n", err());
    // A prompt keeps its first 127 characters.
    run("prompt " + std::string(200, 'p') + "\nprompt");
    EXPECT_EQ("prompt '" + std::string(127, 'p') + "'\n", out());
}

namespace {

// Kept departure: every command set has the built-in commands, not only
// the set of the first manager the process made. Filled only for the first
// manager, a manager of another name (a root network named otherwise, a
// tool's own manager made after it) would answer every line, "echo", "set"
// and "if" included, with "Unknown command:", and each such line would end
// every script it runs: a plainly wrong result for any text it is given.
TEST(CMD_ManagerSetsTest, EveryNamedSetHasTheBuiltins)
{
    for (const char *name : {"kvtest_first_set", "kvtest_second_set"}) {
        SCOPED_TRACE(name);
        CMD_Manager local(name);
        std::ostringstream out, err;
        local.execute("echo hi", 0, &out, &err, 1);
        EXPECT_EQ(out.str(), "hi\n");
        EXPECT_EQ(err.str(), "");
    }
}

} // namespace

namespace {

// The expanded text of a command may hold at most 8190 characters: one that
// reaches 8191 is dropped whole with a warning, at the terminal and in a
// loop's kept lines alike, and a typed line cut at the piece limit runs
// nothing rather than a shorter command.
TEST_F(CMD_ManagerTest, ExpandedLineReachingTheLimitRunsNothing)
{
    const std::string warning = "Warning:  command line too long\n";
    // "echo $a$b" expands to "echo ", a and b: 8190 characters with b of
    // 4185, 8191 with b of 4186.
    const std::string a(4000, 'x'), below(4185, 'y'), reach(4186, 'y');
    const std::string setBelow = "set a = " + a + "\nset b = " + below + "\n";
    const std::string setReach = "set a = " + a + "\nset b = " + reach + "\n";
    struct Case {
        const char *name;
        std::string script;
        std::string out, err;
    } cases[] = {
        {"just below", setBelow + "echo $a$b", a + below + "\n", ""},
        {"reaching the limit", setReach + "echo $a$b\necho next", "next\n", warning},
        {"below it in a loop", setBelow + "foreach i ( 1 )\necho $a$b\nend",
         a + below + "\n", ""},
        {"reaching it in a loop", setReach + "foreach i ( 1 2 )\necho $a$b\nend", "",
         warning + warning},
        // The piece is cut to 8191 characters: warned at the cut and again
        // when its expansion reaches the limit.
        {"typed line past the piece limit", "echo " + std::string(8300, 'y'), "",
         warning + warning},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        run(c.script);
        EXPECT_EQ(c.out, out());
        EXPECT_EQ(c.err, err());
    }
}

} // namespace

// For loops count in single precision from the start by whole steps and
// move the end a thousandth of a step outwards, so the end itself is met
// despite rounding; a range against its step runs nothing. Counts and last
// values from a float32 transcription of those rules (worked with Python's
// struct module).
TEST_F(CMD_ManagerTest, ForLoopCountsAndLastValues)
{
    const struct {
        const char *range;
        const char *want; // passes, then the last value
    } cases[] = {
        {"1 to 10 step 0.1", "91 10"},  {"0 to 1 step 0.1", "11 1"},
        {"0 to 3 step 0.3", "11 3"},    {"5 to 1 step -0.7", "6 1.5"},
        {"1 to 2 step 0.25", "5 2"},    {"0 to -1 step -0.1", "11 -1"},
        {"0.1 to 0.3 step 0.1", "3 0.3"}, {"-1 to 1 step 0.2", "11 1"},
        {"2 to 1 step 1", "0 none"},    {"1 to 2 step -1", "0 none"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.range);
        run(std::string("set n = 0\nset last = none\nfor i = ") + c.range +
            "\nset n = `$n+1`\nset last = $i\nend\necho $n $last");
        EXPECT_EQ(out(), std::string(c.want) + "\n");
        EXPECT_EQ(err(), "");
    }
}

// A command variable read as a vector goes through the vector conversion
// of the expression library; one that is gone reads as a one-component
// zero vector, and a value that is no vector is an error.
TEST_F(CMD_ManagerTest, CommandVariablesReadAsVectors)
{
    run("set -g kvvv = \"[3, 4, 12]\"");
    CH_Expression size("vsize($kvvv)");
    CH_Expression length("vlength($kvvv)");
    EXPECT_FLOAT_EQ(3.0f, size.evaluate());
    EXPECT_FLOAT_EQ(13.0f, length.evaluate());
    run("set -u kvvv");
    EXPECT_FLOAT_EQ(1.0f, size.evaluate());
    EXPECT_FLOAT_EQ(0.0f, length.evaluate());
    EXPECT_EQ(0, EXPRerrorNumber);
    run("set -g kvvv = \"not a vector\"");
    size.evaluate();
    EXPECT_NE(0, EXPRerrorNumber);
    EXPECT_EQ("", err());
}


namespace {

// Output redirection takes the first ">", ">>" or ">&" word only (">&"
// sends the error stream to the file too); a file that cannot be made is reported and
// the command does not run. An unknown command ends every running script,
// outer ones included; a script that ends while building a loop is
// reported with the error prefix of the source below it; input
// redirection in a script carries the script's prefix with its colon.
TEST_F(CMD_ManagerTest, RedirectionAndScriptErrors)
{
    kvtest::ScratchDir dir;
    auto slurp = [](const std::string &path) {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const std::string f1 = dir.file("f1"), f2 = dir.file("f2"), f3 = dir.file("f3");
    run("echo a > " + f1 + " > " + f2);
    EXPECT_EQ(slurp(f1), "a > " + f2 + "\n");
    EXPECT_FALSE(std::filesystem::exists(f2));
    // Typed, ">&" is cut into ">" and "&" like every other operator; the
    // quoted word is the one redirection of both streams.
    run("sleep \">&\" " + f3);
    EXPECT_EQ(err(), "");
    EXPECT_EQ(slurp(f3), "sleep:  Invalid usage\n");
    run("echo hi > " + dir.path() + "/no/such/folder/x");
    EXPECT_EQ(out(), "");
    EXPECT_EQ(err(), "Unable to redirect output to " + dir.path() + "/no/such/folder/x\n");

    const std::string inner = dir.file("inner.cmd"), outer = dir.file("outer.cmd");
    ASSERT_TRUE(kvtest::writeFile(inner, "echo one\nnosuch_kv_cmd\necho two\n"));
    ASSERT_TRUE(kvtest::writeFile(outer, "cmdread " + inner + "\necho three\n"));
    run("cmdread " + outer + "\necho four");
    EXPECT_EQ(out(), "one\nfour\n");
    EXPECT_EQ(err(), "Unknown command: nosuch_kv_cmd\n\r");

    const std::string loop = dir.file("loop.cmd");
    ASSERT_TRUE(kvtest::writeFile(loop, "foreach i ( a b )\necho $i\n"));
    run("cmdread " + loop + "\necho after");
    EXPECT_EQ(out(), "after\n");
    EXPECT_EQ(err(), "Invalid loop nesting in " + loop + "\n");

    const std::string input = dir.file("input.cmd");
    ASSERT_TRUE(kvtest::writeFile(input, "\necho a < b\n"));
    run("cmdread " + input);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(err(), input + " (2): Currently no input redirection: from b\n");
}

} // namespace
