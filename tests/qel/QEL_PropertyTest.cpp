// Random structured programs (nested branches, bounded loops, inline
// bodies with returninline and break, an exported parameter) run over
// random inputs and masks, optimised and unoptimised, against the
// per-element reference interpreter of qel_ref.py; programs that end the
// run early, random and written out, against its masked interpreter.
#include "tests/qel/QEL_TestOps.h"
#include "tests/support/KvTestSupport.h"

#include "qel/QEL_Code.h"
#include "qel/QEL_CompiledCode.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Instance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>

using namespace qeltest;

namespace {

// One record of the case file. The mask, in, out and e lists run in parallel, entry i of each
// belonging to element i. Expected values stay as words, so a failure message can quote them
// exactly as the file spells them; sameFloat turns them into numbers.
struct Case {
    int id = 0;
    std::vector<std::string> args;
    std::vector<uint8_t> mask;
    std::vector<float> in;
    std::vector<std::string> out;
    std::vector<std::string> e;
    std::string text;
};

// Any run of white space separates words, so a blank line gives an empty list, which readCases
// skips before it looks at the keyword.
std::vector<std::string> splitWords(const std::string &line)
{
    std::istringstream is(line);
    std::vector<std::string> w;
    std::string s;
    while (is >> s)
        w.push_back(s);
    return w;
}

// Reads in two states: keyword lines fill the fields of the current case, then everything after
// "text" is program source. A case is stored only once its "end" line is reached, so a record cut
// short is dropped and shows up as a wrong count in the tests that check the number of cases.
std::vector<Case> readCases(const std::string &all)
{
    std::vector<Case> cases;
    std::istringstream is(all);
    std::string line;
    Case c;
    bool inText = false;
    while (std::getline(is, line)) {
        if (inText) {
            // The whole line has to be "end"; program lines such as "endif c0" or "endel c0"
            // therefore stay part of the text.
            if (line == "end") {
                cases.push_back(c);
                // The mask and in lists are appended to, so without a fresh Case the next record
                // would also carry this one's elements.
                c = Case();
                inText = false;
            } else {
                c.text += line + "\n";
            }
            continue;
        }
        std::vector<std::string> w = splitWords(line);
        if (w.empty())
            continue;
        std::vector<std::string> rest(w.begin() + 1, w.end());
        if (w[0] == "program")
            c.id = std::stoi(w[1]);
        else if (w[0] == "args")
            c.args = rest;
        else if (w[0] == "mask")
            for (auto &s : rest)
                c.mask.push_back((uint8_t)std::stoi(s));
        else if (w[0] == "in")
            for (auto &s : rest)
                c.in.push_back(std::stof(s));
        else if (w[0] == "out")
            c.out = rest;
        else if (w[0] == "e")
            c.e = rest;
        else if (w[0] == "text")
            inText = true;
    }
    return cases;
}

// Compares exactly, without a tolerance: the run has to give the very float that the expected word
// parses to. NaN never equals itself, so two NaNs are matched separately.
bool sameFloat(float a, const std::string &want)
{
    float w = std::stof(want);
    return a == w || (std::isnan(a) && std::isnan(w));
}

// Runs one case; returns "" or a description of the first difference.
std::string runCase(QEL_Context &ctx, const Case &c, int level)
{
    // Set before the load and kept until the instance exists, so that both steps see the level
    // under test; it goes back to 1 before the run.
    ctx.setOptimizeLevel(level);
    QEL_Code *code = loadText(ctx, c.text);
    if (!code)
        return "load failed: " + MessageLog::all();
    code->setName("prop");
    // Arguments take the form of a command line with the program's name first: args "k 1.5" gives
    // the three words prop, k, 1.5.
    std::vector<std::string> words{"prop"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    // These pointers refer to the strings in words, which must not be changed or go out of scope
    // while argv is in use.
    std::vector<const char *> argv;
    for (auto &w : words)
        argv.push_back(w.c_str());
    static const char *const writable[] = {"out", nullptr};
    std::unique_ptr<QEL_Instance> inst(
        code->createInstance((int)argv.size(), argv.data(), nullptr, writable, 256));
    ctx.setOptimizeLevel(1);
    if (!inst)
        return "no instance: " + MessageLog::all();
    int n = (int)c.in.size();
    // The run works on a copy of the inputs, since the same case is run again at the other level.
    // Outputs start at -1, which is what gets compared if the program has no symbol called out.
    std::vector<float> in = c.in, out(n, -1.0f);
    QEL_DataSegment *seg = inst->getData();
    QEL_Mask mask(n);
    mask.clear();
    mask.setBytes(c.mask.data());
    // Taken just before the run and compared after it. A return@ inside nested branches leaves
    // them without reaching their ends, and the stack must still come back to this depth.
    int depth = QEL_Mask::stackDepth();
    seg->beginRun(true);
    seg->allocOutputs();
    // A negative index means the program has no such symbol, and its binding is then skipped.
    int p = seg->findSymbol("P"), o = seg->findSymbol("out");
    if (p >= 0)
        seg->setValue(p, in.data());
    if (o >= 0)
        seg->setValue(o, out.data());
    bool ran = inst->execute(mask);
    int varying = 0;
    void **e = inst->findExport("e", QEL_TYPE_FLOAT, varying);
    // The exported values are copied out before freeOutputs, so the comparison does not depend on
    // storage the instance manages. A varying export has one value per element; otherwise element
    // 0's value stands for all of them.
    std::vector<float> ev(n, 0.0f);
    if (e && *e)
        for (int i = 0; i < n; i++)
            ev[i] = static_cast<float *>(*e)[varying ? i : 0];
    seg->freeOutputs();
    seg->endRun(true);
    // Comes before the result is checked, so the program chosen by its id in QEL_PROP_DUMP is
    // dumped even when its run failed.
    if (getenv("QEL_PROP_DUMP") && atoi(getenv("QEL_PROP_DUMP")) == c.id)
        inst->dump(true);
    // Tested only now so that freeOutputs and endRun are called for a failed run too.
    if (!ran)
        return "run failed: " + MessageLog::all();
    if (QEL_Mask::stackDepth() != depth)
        return "mask stack not balanced";
    if (!e)
        return "no exported output <e>";
    // Elements with a nonzero mask entry are not compared. For the others, out is checked before
    // e, and the first difference ends the comparison.
    for (int i = 0; i < n; i++) {
        if (c.mask[i])
            continue;
        if (!sameFloat(out[i], c.out[i]))
            return "element " + std::to_string(i) + ": out " + std::to_string(out[i]) +
                   " expected " + c.out[i];
        if (!sameFloat(ev[i], c.e[i]))
            return "element " + std::to_string(i) + ": <e> " + std::to_string(ev[i]) +
                   " expected " + c.e[i];
    }
    return "";
}

// The cases qel_ref.py writes when called with the given words ({d} is
// the scratch folder).
std::vector<Case> referenceCases(const kvtest::ScratchDir &dir, std::string words)
{
    // Replaces each {d} in turn; 3 is the length of that placeholder.
    for (size_t at; (at = words.find("{d}")) != std::string::npos;)
        words.replace(at, 3, dir.path());
    std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() + "/tests/qel/qel_ref.py' " +
                      words;
    // ASSERT macros cannot be used in a function that returns a value, so a failure here is
    // recorded and reading goes on. The callers' check of the case count then stops the test.
    EXPECT_EQ(kvtest::runCommand(cmd), 0) << cmd;
    std::string all;
    EXPECT_TRUE(kvtest::readFile(dir.file("cases.txt"), all));
    return readCases(all);
}

// Runs every case optimised and not; the number of runs that differ from
// the reference (the first few are reported).
int countFailures(const std::vector<Case> &cases)
{
    MessageLog log;
    std::unique_ptr<QEL_Context> ctx(newTestContext());
    int failures = 0;
    // QEL_PROP_ONLY narrows the runs to the program with that id, which helps when following up a
    // reported failure.
    const char *only = getenv("QEL_PROP_ONLY");
    for (const Case &c : cases) {
        if (only && atoi(only) != c.id)
            continue;
        // Each level counts as a run of its own, so a program that is wrong at both adds two to
        // the result.
        for (int level : {1, 0}) {
            std::string why = runCase(*ctx, c, level);
            // The counter moves only when there is a difference, and it moves for every one; the
            // sixth and later ones are counted but not printed.
            if (!why.empty() && failures++ < 5)
                ADD_FAILURE() << "program " << c.id << " (optimise " << level << "): " << why
                              << "\n" << c.text;
        }
    }
    return failures;
}

TEST(QEL_PropertyTest, RandomProgramsAgreeWithTheReference)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    kvtest::ScratchDir dir;
    std::vector<Case> cases = referenceCases(dir, "gen 20261214 400 '{d}/cases.txt'");
    // Must match the 400 in the command words. Without this check an empty case file would pass,
    // as no cases means no failures.
    ASSERT_EQ(cases.size(), 400u);
    EXPECT_EQ(countFailures(cases), 0);
}

// return@ ends the run for every element, also for those a branch, a loop
// test, a break or a returninline had set aside: what they wrote before
// stays, and nothing after the return@ runs.
TEST(QEL_PropertyTest, RandomProgramsThatReturnEarlyAgreeWithTheReference)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    kvtest::ScratchDir dir;
    // The further word "returns" is what sets this call apart from the test above, besides its
    // other numbers; 300 has to agree with the count checked below.
    std::vector<Case> cases = referenceCases(dir, "gen 20261215 300 '{d}/cases.txt' returns");
    ASSERT_EQ(cases.size(), 300u);
    EXPECT_EQ(countFailures(cases), 0);
}

// Written-out shapes of early ends, each with inputs for which the branch
// around the return@ is taken by some elements and by none. Conditions
// that disabled elements read are computed while every element runs.
TEST(QEL_PropertyTest, EarlyEndsAgreeWithTheReference)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // Shared by all the shapes, whose instructions name cells rather than literal numbers; hence
    // the constants zero to three.
    const std::string decls = "_decl P float Variable\n_decl out float Variable\n"
                              "_decl k float parm 1.5\n_decl e float export 0.5\n"
                              "_decl zero float const 0\n_decl half float const 0.5\n"
                              "_decl one float const 1\n_decl two float const 2\n"
                              "_decl three float const 3\n_decl c0 int local\n"
                              "_decl c1 int local\n_decl w0 int local\n_decl i0 float local\n";
    // Each input string becomes a case of its own with the same text. In the first shape, inputs
    // "0 1 2.5 3 4" send 0 and 1 into the then-part: they get 1, and return@ ends the run before
    // the else-part, so the other elements' out is never written. With "2 2.5 4" no element is
    // below 2, the return@ is not reached and every out becomes 3.
    struct Shape {
        const char *what;
        const char *args;
        std::vector<const char *> inputs;
        const char *text;
    } shapes[] = {
        {"both parts write the output, the then-part returns", "k 1.5",
         {"0 1 2.5 3 4", "2 2.5 4"},
         "lt c0 P two\nif :a c0\nset out one\nreturn@\n:a\nelse :b c0\nset out three\n"
         ":b\nendel c0\n"},
        {"a definition before the branch stays for the elements it skips", "k 1.5",
         {"0 1 2.5 3", "2.5 3"},
         "set out P\nlt c0 P two\nif :a c0\nset out one\nreturn@\n:a\nendif c0\n"
         "set out three\n"},
        {"the exported parameter", "k 1.5 e ( 4 )",
         {"0 2.5 3", "3 4"},
         "add e P\nlt c0 P two\nif :a c0\nadd e one\nreturn@\n:a\nendif c0\nadd e two\n"},
        {"a uniform condition", "k 1.5", {"0 2.5"},
         "set out P\nlt c0 k two\nif :a c0\nset out one\nreturn@\n:a\nendif c0\n"
         "set out three\n"},
        {"a uniform condition not taken", "k 2.5", {"0 2.5"},
         "set out P\nlt c0 k two\nif :a c0\nset out one\nreturn@\n:a\nendif c0\n"
         "set out three\n"},
        {"a return in an else-part keeps what the then-part wrote", "k 1.5",
         {"0 1 2.5 4", "0.5 4", "4 5"},
         "lt c0 P two\nlt c1 P three\nif :a c0\nset out one\n:a\nelse :b c0\nset out two\n"
         "if :c c1\nreturn@\n:c\nendif c1\n:b\nendel c0\nset out three\n"},
        {"a return in a loop", "k 1.5", {"0.5 1.5 2.5 4", "4 5"},
         "set out zero\nset i0 zero\nbwhile\n:t\nlt w0 i0 three\nwhile :x w0\nadd out one\n"
         "lt c0 P i0\nif :a c0\nadd out two\nreturn@\n:a\nendif c0\nadd i0 one\njump :t\n"
         ":x\nadd out half\n"},
        {"a return after a break keeps what the broken elements wrote", "k 1.5",
         {"0 2 4", "0 4", "2 2.5"},
         "set out zero\nlt c0 P one\nlt c1 P three\nset i0 zero\nbwhile\n:t\n"
         "lt w0 i0 two\nwhile :x w0\nif :a c0\nset out two\nbreak\n:a\nendif c0\n"
         "if :b c1\nadd out one\nreturn@\n:b\nendif c1\nadd i0 one\njump :t\n:x\n"
         "set out three\n"},
        {"a return after a returninline keeps what the returned elements wrote", "k 1.5",
         {"0 2 4", "0 4", "2 2.5"},
         "set out zero\nlt c0 P one\nlt c1 P three\npushinline :p\nif :a c0\nset out two\n"
         "returninline\n:a\nendif c0\nif :b c1\nadd out one\nreturn@\n:b\nendif c1\n"
         "set out three\n:p\npopinline\nset out one\n"},
        {"an inline body no running element enters keeps its return from running", "k 1.5",
         {"0.5 2.5", "2.5 3", "0.5 1.5"},
         "lt c0 P two\nlt c1 P one\nif :a c0\n:a\nelse :b c0\nif :c c1\npushinline :p\n"
         "if :d c0\nreturn@\n:d\nendif c0\n:p\npopinline\n:c\nendif c1\n:b\nendel c0\n"
         "set out three\n"},
        {"nothing after a return at the top runs", "k 1.5", {"0 2"},
         "set out one\nreturn@\nset out two\nadd e one\n"},
    };
    kvtest::ScratchDir dir;
    std::string input;
    int id = 0;
    // For the loop shape, P = 0.5 first passes the test when i0 is 1: its out goes 1, 2, 4 and the
    // run ends, leaving the others at 2. With inputs "4 5" no element passes it, so three rounds
    // and the final half give 3.5.
    for (const Shape &shape : shapes)
        for (const char *in : shape.inputs) {
            // One 0 for the first input and one for each space after it, so "0 2.5 3" gives "0 0
            // 0" and every element runs. The inputs must be separated by single spaces.
            std::string mask = "0";
            for (const char *p = in; *p; p++)
                if (*p == ' ')
                    mask += " 0";
            // Uses the keywords readCases knows, without the expected values. Each shape's text
            // ends in a newline, which puts "end" on a line of its own.
            input += "program " + std::to_string(id++) + "\nargs " + shape.args + "\nmask " +
                     mask + "\nin " + in + "\ntext\n" + decls + shape.text + "end\n";
        }
    ASSERT_TRUE(kvtest::writeFile(dir.file("shapes.txt"), input));
    std::vector<Case> cases = referenceCases(dir, "eval '{d}/shapes.txt' '{d}/cases.txt'");
    ASSERT_EQ(int(cases.size()), id);
    EXPECT_EQ(countFailures(cases), 0);
}

// Writing a program and reading the text back gives the same cells.
TEST(QEL_PropertyTest, WriterThenReaderIsAFixedPoint)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    kvtest::ScratchDir dir;
    std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                      "/tests/qel/qel_ref.py' gen 99 100 '" + dir.file("cases.txt") + "'";
    ASSERT_EQ(kvtest::runCommand(cmd), 0);
    std::string all;
    ASSERT_TRUE(kvtest::readFile(dir.file("cases.txt"), all));
    MessageLog log;
    QELsetVaryingSize(256);
    std::unique_ptr<QEL_Context> ctx(new FamilyContext);
    // Only the text of each case matters here; nothing is executed.
    for (const Case &c : readCases(all)) {
        SCOPED_TRACE(c.id);
        QEL_Code *code = loadText(*ctx, c.text);
        ASSERT_TRUE(code) << MessageLog::all();
        std::ostringstream os;
        ASSERT_EQ(code->write(os), 1);
        // The first code is still read after this second load into the same context, so both have
        // to stay valid together.
        QEL_Code *back = loadText(*ctx, os.str());
        ASSERT_TRUE(back) << MessageLog::all() << os.str();
        const auto &a = code->getCells(), &b = back->getCells();
        // Has to come first, as the loop uses a's size to index both lists.
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); i++)
            ASSERT_TRUE(a[i].op == b[i].op && a[i].value == b[i].value &&
                        a[i].count == b[i].count && a[i].flags == b[i].flags)
                << "cell " << i;
        // The second writing is compared with the first from the first newline on, which leaves
        // out the opening line of each.
        std::ostringstream again;
        back->write(again);
        // Apart from the time stamp line, the text is the same.
        EXPECT_EQ(os.str().substr(os.str().find('\n')), again.str().substr(again.str().find('\n')));
    }
}

} // namespace
