// Loops run their body lines from a split form made once per line. Every
// script here runs three ways that must agree in output, messages and the
// variables and aliases left behind: with split lines, with every line run
// from its text (no byte budget for split forms) and with a budget that
// only some lines fit in. Loops whose body can run without the loop (no
// break, continue or budget) also run unrolled: each pass's loop variable
// set and the body's lines run one by one at the terminal.
#include "cmd/CMD_LineForm.h"

#include "tests/cmd/CmdTestFixture.h"

namespace {

struct LoopFormCase {
    const char *name;
    const char *setup;  // lines run before the loop
    const char *var;    // the foreach variable
    const char *values; // the foreach values as written in its header
    std::vector<const char *> unrolled; // the values after expansion
    const char *body;
    bool unrollable;
    long long synthBudget; // 0: run trusted without a budget
};

// The variables (names and values) and aliases a script leaves, and the
// interpreter's open sources and live loops.
std::string
stateOf(CMD_Manager &m)
{
    std::string s;
    std::vector<std::string> names;
    m.listVariables(names, 0);
    for (const std::string &n : names) {
        const char *v = m.getVariableValue(n.c_str());
        s += n + "=" + (v ? v : "<none>") + "\n";
    }
    std::vector<CMD_Alias *> aliases;
    m.getAliases().entries(aliases);
    for (CMD_Alias *a : aliases)
        s += "alias " + a->name + "=" + a->value + "\n";
    s += "sources " + std::to_string(m.getSourceCount()) + ", loops " +
         std::to_string(m.getLiveLoops()) + "\n";
    return s;
}

const std::string theLongWord(9000, 'x');
const std::string theLongValue(5000, 'y');

std::vector<LoopFormCase>
loopFormCases()
{
    static const std::string longBody = "echo " + theLongWord +
                                        "; echo $i\necho $big$big$i\n"
                                        "echo `$i`$big\necho $quotes$i";
    // Quotes in a value are escaped by the expansion: 4,200 of them take
    // it past its limit though the value itself stays within.
    static const std::string longSetup = "set big = " + theLongValue +
                                         "\nset quotes = '" +
                                         std::string(4200, '"') + "'";
    return {
        {"words from references and expressions", "set n = 0", "i",
         "a b c", {"a", "b", "c"},
         "set n = `$n + 1`\necho $i-$n `$n * 2` x$i`$n`y\nset last$i = $i",
         true, 0},
        {"quoting in the body", "", "i", "a \"b c\" d\\ e",
         {"a", "b c", "d e"},
         "echo \"$i and $i\" 'single $i' \\$i\necho x$i y\n"
         "echo \"`strlen($i)`\" `strlen($i)`",
         true, 0},
        {"values holding quotes and backslashes", "", "i",
         "\"it's\" 'say \"hi\"' 'back\\\\slash' plain",
         {"it's", "say \"hi\"", "back\\\\slash", "plain"},
         "echo $i\necho <$i>\nset v = $i\necho `$v`\necho `$v`$i", true, 0},
        {"expression values read as quoting", "set q = 'a\"b c\"d'", "i",
         "1 2", {"1", "2"},
         "echo `$q`\necho `strcat(\"p q\", $i)`\necho [`strcat(\"\", \"\")`]"
         "\necho `execute(\"echo hi\")`$i",
         true, 0},
        {"empty values", "set e = ''", "i", "'' x \"\"", {"", "x", ""},
         "echo $i\necho a$i b\necho $e$i [$e]\necho $i $i $i", true, 0},
        {"dollars that start no name and braces", "", "i", "a b",
         {"a", "b"},
         "echo $ $i$ $$i\necho ${i}x\necho `$i\necho $i`", true, 0},
        {"semicolons and operators", "", "i", "1 2 3", {"1", "2", "3"},
         "echo a; echo $i ; set k=$i;echo $k\nif $i>=2;echo big;endif\n"
         "if $i != 2\necho not two\nelse if $i<=2\necho two\nelse\n"
         "echo never\nendif",
         true, 0},
        {"aliases changing inside the loop", "alias say echo one", "i",
         "a b", {"a", "b"},
         "say $i\nalias say echo two\nsay $i\nalias twice 'echo 1; echo 2'\n"
         "twice $i\nalias -u say\nsay $i\nalias say echo three",
         true, 0},
        {"alias expansion switched off inside the loop", "alias e2 echo alias",
         "i", "a b", {"a", "b"},
         "e2 $i\nset noalias = 1\ne2 $i\nset -u noalias\ne2 $i", true, 0},
        {"variables changing inside the loop", "set w = start", "i",
         "a b c", {"a", "b", "c"},
         "set w = $w$i\nset v = $i $i\necho $v\nset c = echo\n$c cmd $i\n"
         "set c = set\n$c d = $i\necho $d",
         true, 0},
        {"set and if that need their whole command", "", "i", "1 2",
         {"1", "2"},
         "set -g g$i = $i\nset -u g1\nset x = $i > ''\nset x$i\nset\n"
         "if -- $i == 1\necho dashes\nendif\nif $i < 2 then\necho less\n"
         "endif\nset y = a b  c\nset z =\nif\nendif\nif $i ==\nendif",
         true, 0},
        {"errors in the middle of a pass", "", "i", "1 2", {"1", "2"},
         "echo before $i\nnosuchcommand $i\ns $i\nif\nendif\n"
         "echo `1+`$i\necho $i > ''\necho $i < x\nset 9bad = $i\n"
         "echo after $i",
         true, 0},
        {"lines and expansions past their limits", longSetup.c_str(), "i",
         "a b", {"a", "b"},
         longBody.c_str(), true, 0},
        {"nested loops", "", "i", "a b", {"a", "b"},
         "foreach j ( 1 2 )\necho $i$j `$j+1`\nend\nfor k = 1 to 2\n"
         "echo $i$k\nend\nset n = 0\nwhile $n < 2\nset n = `$n+1`\n"
         "echo w$i$n\nend",
         true, 0},
        {"break and continue", "", "i", "1 2 3 4", {},
         "if $i == 2\ncontinue\nendif\nforeach j ( a b c )\n"
         "if $j == b\nbreak\nendif\necho $i$j\nend\nif $i == 3\nbreak\nendif"
         "\necho end $i",
         false, 0},
        {"break beyond the loops", "", "i", "1 2", {},
         "foreach j ( a b )\necho $i$j\nbreak 5\nend\necho not", false, 0},
        {"a loop word after a semicolon", "", "i", "1 2", {},
         "echo x$i; foreach j ( 1 )\necho in $i", false, 0},
        {"a loop variable of an invalid name", "", "9bad", "a b", {},
         "echo pass", false, 0},
        {"budget exhaustion", "set n = 0", "i", "1 2 3 4 5 6", {},
         "set n = `$n + $i`\nforeach j ( a b )\necho $i$j $n\nend", false, 5},
        {"budget exhaustion in a while loop", "set n = 0", "i", "a", {},
         "while 1\nset n = `$n + 1`\necho $n\nend", false, 7},
    };
}

class CMD_LineFormTest : public CmdTestFixture {
public:
    struct Result {
        std::string out, err, state;
    };

    // The loop of c at the terminal with the given byte budget for split
    // forms (-1: the default).
    Result runLoop(const LoopFormCase &c, long long budget)
    {
        TearDown();
        SetUp();
        if (budget >= 0)
            mgr().setLineFormBudget((size_t)budget);
        run(c.setup);
        if (c.synthBudget > 0) {
            mgr().setTrustLevel(CMD_SYNTH);
            mgr().setBudget(CMD_SYNTH, {c.synthBudget, 0.0});
        }
        run(std::string("foreach ") + c.var + " ( " + c.values + " )\n" +
            c.body + "\nend\necho done");
        mgr().setTrustLevel(CMD_TRUSTED);
        return {out(), err(), stateOf(mgr())};
    }

    // The body's lines run one by one at the terminal, the loop variable
    // set before each pass as the loop sets it.
    Result runUnrolled(const LoopFormCase &c)
    {
        TearDown();
        SetUp();
        run(c.setup);
        for (const char *v : c.unrolled) {
            mgr().setVariable(c.var, v, 1);
            run(c.body);
        }
        run("echo done");
        return {out(), err(), stateOf(mgr())};
    }
};

void
expectSameRun(const CMD_LineFormTest::Result &want,
              const CMD_LineFormTest::Result &got)
{
    EXPECT_EQ(want.out, got.out);
    EXPECT_EQ(want.err, got.err);
    EXPECT_EQ(want.state, got.state);
}

} // namespace

TEST_F(CMD_LineFormTest, LoopsRunAsTheirLinesRunOneByOne)
{
    for (const LoopFormCase &c : loopFormCases()) {
        SCOPED_TRACE(c.name);
        Result split = runLoop(c, -1);
        EXPECT_NE(std::string::npos, split.out.find("done\n"));
        {
            SCOPED_TRACE("every line from its text");
            expectSameRun(runLoop(c, 0), split);
        }
        {
            SCOPED_TRACE("some lines split");
            expectSameRun(runLoop(c, 1500), split);
        }
        if (c.unrollable) {
            SCOPED_TRACE("unrolled");
            expectSameRun(runUnrolled(c), split);
        }
    }
}

// The split form of a piece: what is kept, what is evaluated on each pass
// and what goes back to the text.
TEST_F(CMD_LineFormTest, PiecesArePlannedByWhatTheyHold)
{
    struct Case {
        std::string text;
        CMD_PieceForm::Kind kind;
        std::vector<std::string> names; // of the items, "`" marks expressions
    };
    const Case cases[] = {
        {"endif", CMD_PieceForm::FIXED, {}},
        {"echo \"a b\" 'c' \\d", CMD_PieceForm::FIXED, {}},
        {"set n  =  `$n + $i % 7` ", CMD_PieceForm::TEMPLATE, {"`$n + $i % 7"}},
        {"if $n > 1000", CMD_PieceForm::TEMPLATE, {"n"}},
        {"echo $a$b_2 $ x$", CMD_PieceForm::TEMPLATE, {"a", "b_2"}},
        {"echo `\"q\"` $x", CMD_PieceForm::TEMPLATE, {"`\"q\"", "x"}},
        {"echo \"$x\"", CMD_PieceForm::GENERAL, {}},
        {"echo '$x'", CMD_PieceForm::GENERAL, {}},
        {"echo \\$x", CMD_PieceForm::GENERAL, {}},
        {"echo ${x}", CMD_PieceForm::GENERAL, {}},
        {"echo `1 + 2", CMD_PieceForm::GENERAL, {}},
        {"echo $x 'a'", CMD_PieceForm::GENERAL, {}},
        {std::string("echo $x\0y", 9), CMD_PieceForm::GENERAL, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        CMD_PieceForm piece;
        piece.text = c.text;
        CMDplanPiece(piece);
        EXPECT_EQ(c.kind, piece.kind);
        std::vector<std::string> names;
        for (const CMD_PieceForm::Item &item : piece.items)
            names.push_back(std::string(item.expression ? "`" : "") +
                            (piece.names.c_str() + item.name));
        EXPECT_EQ(c.names, names);
    }
}

// A piece's words, with values that keep the quick path and values that
// send it through the word splitter, against the expansion of its text.
TEST_F(CMD_LineFormTest, PieceWordsMatchTheExpansionOfTheirText)
{
    run("set a = 'x y'\nset b = ''\nset c = 'q\"uo\\te'\nset d = plain\n"
        "set e = ' lead'\nset f = 'tab\there'");
    // More words than a command takes: the last ones are dropped.
    std::string many = "echo", manyFixed = "echo";
    for (int i = 0; i < 1100; ++i) {
        many += " w$d";
        manyFixed += " w";
    }
    const std::string texts[] = {
        many,
        manyFixed,
        "echo $d $d$d x$d`1+1`y",
        "echo $a",
        "echo z$b z $b",
        "echo $c `$c` `$a`",
        "echo $e$f",
        "echo `strcat(\"\\\"\", $d)` $d",
        "  echo   $d   ",
        "$d",
    };
    std::vector<std::string> got;
    CMD_PieceScratch scratch;
    for (const std::string &text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        CMD_PieceForm piece;
        piece.text = text;
        CMDplanPiece(piece);
        std::vector<std::string> want;
        bool wantLong = false, gotLong = true;
        mgr().expandWords(text.c_str(), want, CMD_Manager::MAX_WORDS,
                          &wantLong);
        CMDexpandPiece(
            piece, got, scratch,
            [](const char *name, std::string &value) {
                CH_Manager::lookupVariableText(name, value);
            },
            [](const char *expr, std::string &value) {
                CH_Manager::evaluateExpressionText(expr, value);
            },
            &gotLong);
        EXPECT_EQ(want, got);
        EXPECT_EQ(wantLong, gotLong);
    }
}
