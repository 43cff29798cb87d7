#include "tests/qel/QEL_TestOps.h"

#include "qel/QEL_Code.h"
#include "qel/QEL_CompiledCode.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_Library.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_Optimizer.h"
#include "qel/QEL_State.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qeltest;

namespace {

class QEL_OptimizerTest : public ::testing::Test {
protected:
    void SetUp() override { ctx.reset(newTestContext()); }

    QEL_Instance *make(const std::string &body, const char *const *writable = nullptr)
    {
        static const char *const outOnly[] = {"out", nullptr};
        QEL_Code *code = loadText(*ctx, "_decl P float Variable\n_decl out float Variable\n"
                                        "_decl zero float const 0\n_decl one float const 1\n"
                                        "_decl two float const 2\n_decl ci int const 0\n"
                                        "_decl x float local\n_decl y float local\n"
                                        "_decl c int local\n" + body);
        if (!code)
            return nullptr;
        const char *argv[] = {"p"};
        QEL_Instance *inst =
            code->createInstance(1, argv, nullptr, writable ? writable : outOnly, 256);
        keep.emplace_back(inst);
        return inst;
    }

    // The instructions as "op arg arg", arguments by name with "~" for
    // varying ones.
    static std::vector<std::string> listing(const QEL_Instance &inst)
    {
        std::vector<std::string> lines;
        const QEL_Cell *c = inst.codeStart();
        for (int i = 0; i < inst.cellCount(); i += 1 + c[i].count) {
            std::string s = c[i].op->getText();
            for (int k = 1; k <= c[i].count; k++) {
                const QEL_Cell &a = c[i + k];
                if (a.flags & QEL_CELL_SYMBOL)
                    s += std::string(" ") + inst.getData()->getName(a.value) +
                         (a.flags & QEL_CELL_VARYING ? "~" : "");
                else
                    s += " :" + std::to_string(a.value);
            }
            lines.push_back(s);
        }
        return lines;
    }

    MessageLog log;
    std::unique_ptr<QEL_Context> ctx;
    std::vector<std::unique_ptr<QEL_Instance>> keep;
};

using Lines = std::vector<std::string>;

TEST_F(QEL_OptimizerTest, ConstantBranchesAndLoopsAreFlattened)
{
    QEL_Instance *branch = make("if :e ci\nset out one\n:e\nelse :x ci\nset out two\n"
                                "set x P\nadd out x\n:x\nendel ci\n");
    ASSERT_TRUE(branch) << MessageLog::all();
    EXPECT_EQ(listing(*branch), (Lines{"set@FF out~ two", "set@FF x-v~ P~", "add@FF out~ x-v~"}));

    QEL_Instance *loop = make("set out one\nbwhile\n:t\nwhile :x ci\nadd out two\njump :t\n:x\n");
    ASSERT_TRUE(loop) << MessageLog::all();
    EXPECT_EQ(listing(*loop), (Lines{"set@FF out~ one"}));
}

// A constant condition keeps the part it chooses in place, without the
// if, else and end ops; a folded value equal to a declared constant is
// that constant; a kept op keeps the definitions of what it reads.
TEST_F(QEL_OptimizerTest, ConstantConditionsKeepTheChosenPart)
{
    const std::string one = "_decl ione int const 1\n";
    const struct {
        const char *what;
        std::string body;
        Lines want;
    } cases[] = {
        {"true with else", one + "if :e ione\nset out one\n:e\nelse :x ione\nset out two\n"
                                 ":x\nendel ione\n",
         {"set@FF out~ one"}},
        {"true without else", one + "set out two\nif :e ione\nadd out one\n:e\nendif ione\n",
         {"set@FF out~ two", "add@FF out~ one"}},
        {"false without else", "set out two\nif :e ci\nadd out P\n:e\nendif ci\n",
         {"set@FF out~ two"}},
        {"fold to a declared constant", "set x one\nadd x one\nset out x\nadd out P\n",
         {"set@FF out~ two", "add@FF out~ P~"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QEL_Instance *inst = make(c.body);
        ASSERT_TRUE(inst) << MessageLog::all();
        EXPECT_EQ(listing(*inst), c.want);
    }
    // One written operand of foldable storage folds, even beside an
    // exported one; two never fold.
    static const char *const keepG[] = {"out", "g", nullptr};
    QEL_Instance *pair = make("_decl g float export 0\npair x g two\nset out x\nadd out P\n",
                              keepG);
    ASSERT_TRUE(pair) << MessageLog::all();
    EXPECT_EQ(listing(*pair), (Lines{"pair@FFF x <g> two", "set@FF out~ two", "add@FF out~ P~"}));
    QEL_Instance *both = make("pair x y two\nset out x\nadd out y\nadd out P\n");
    ASSERT_TRUE(both) << MessageLog::all();
    EXPECT_EQ(listing(*both).at(1), "set@FF out~ x");
    QEL_Instance *sleep = make("_decl s int local\nlt s P one\nsleep@I s\n");
    ASSERT_TRUE(sleep) << MessageLog::all();
    const Lines l = listing(*sleep);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1].rfind("sleep@I", 0), 0u);
}

// A branch or loop whose op also reads globals is constant only when those
// globals are constants too: on a varying global it stays, on a constant
// one it is flattened like the plain ops.
namespace {

const char *const *readsP()
{
    static const char *const names[] = {"P", nullptr};
    return names;
}

const char *const *readsOne()
{
    static const char *const names[] = {"one", nullptr};
    return names;
}

} // namespace

TEST_F(QEL_OptimizerTest, ConstantConditionsCountTheGlobalsTheOpReads)
{
    QEL_Op *plainIf = ctx->findOp("if@LI");
    QEL_Op *plainWhile = ctx->findOp("while@LI");
    ASSERT_TRUE(plainIf && plainWhile);
    new QEL_Op(*ctx, 2, "ifp@LI", plainIf->getMasked(), plainIf->getThreeSample(),
               plainIf->getUnmasked(), emitRefList, nullptr, QEL_OP_IF, QEL_OPT_ORDINARY, readsP);
    new QEL_Op(*ctx, 2, "ifk@LI", plainIf->getMasked(), plainIf->getThreeSample(),
               plainIf->getUnmasked(), emitRefList, nullptr, QEL_OP_IF, QEL_OPT_ORDINARY,
               readsOne);
    new QEL_Op(*ctx, 2, "whilep@LI", plainWhile->getMasked(), plainWhile->getThreeSample(),
               plainWhile->getUnmasked(), emitRefList, nullptr, QEL_OP_WHILE, QEL_OPT_ORDINARY,
               readsP);
    new QEL_Op(*ctx, 2, "whilek@LI", plainWhile->getMasked(), plainWhile->getThreeSample(),
               plainWhile->getUnmasked(), emitRefList, nullptr, QEL_OP_WHILE, QEL_OPT_ORDINARY,
               readsOne);
    const struct {
        const char *op;
        bool loop;
        bool kept;
    } cases[] = {
        {"ifp", false, true},
        {"ifk", false, false},
        {"whilep", true, true},
        {"whilek", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.op);
        const std::string op = c.op;
        const std::string body =
            c.loop ? "set out one\nbwhile\n:t\n" + op + " :x ci\nadd out two\njump :t\n:x\n"
                   : "set out two\n" + op + " :e ci\nadd out P\n:e\nendif ci\n";
        QEL_Instance *inst = make(body);
        ASSERT_TRUE(inst) << MessageLog::all();
        const Lines l = listing(*inst);
        bool found = false;
        for (const std::string &line : l)
            found |= line.rfind(op + "@LI", 0) == 0;
        EXPECT_EQ(found, c.kept);
        EXPECT_EQ(l.size() > 1, c.kept);
    }
}

// The ops that need three samples mark every definition that feeds their
// inputs, directly or through other marked definitions, and no other one;
// a write that may not happen passes the mark on to the value before it.
TEST_F(QEL_OptimizerTest, ThreeSampleMarksWhatFeedsTheOp)
{
    new QEL_Op(*ctx, 2, "tri@FF", setOp<float>, nullptr, nullptr, nullptr, nullptr,
               QEL_OP_THREE_SAMPLE);
    static const char *const keepOutW[] = {"out", "P", nullptr};
    const struct {
        const char *what;
        const char *body;
        std::vector<std::pair<std::string, bool>> want; // line, marked
    } cases[] = {
        {"through a copy", "set x P\nset y x\nset P two\ntri out y\n",
         {{"set@FF x-v~ P~", true}, {"set@FF y-v~ x-v~", true}, {"set@FF P~ two", false},
          {"tri@FF out~ y-v~", true}}},
        {"a write in a branch", "set y P\nlt c P one\nif :e c\nset y two\n:e\nendif c\n"
                                "tri out y\n",
         {{"set@FF y-v~ P~", true}, {"lt@IFF c-v~ P~ one", false}, {"if@LI :6 c-v~", false},
          {"set@FF y-v~ two", true}, {"endif@I c-v~", false}, {"tri@FF out~ y-v~", true}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QEL_Instance *inst = make(c.body, keepOutW);
        ASSERT_TRUE(inst) << MessageLog::all();
        const Lines l = listing(*inst);
        std::vector<std::pair<std::string, bool>> got;
        const QEL_Cell *cell = inst->codeStart();
        size_t k = 0;
        for (int i = 0; i < inst->cellCount() && k < l.size(); i += 1 + cell[i].count, k++)
            got.emplace_back(l[k], (cell[i].flags & QEL_CELL_THREE_SAMPLE) != 0);
        EXPECT_EQ(got, c.want);
    }
}

// A value known before a block is used inside it only when the block does
// not write the symbol: a loop that changes x reads x itself on every pass.
TEST_F(QEL_OptimizerTest, KnownValuesEnterOnlyBlocksThatKeepThem)
{
    QEL_Instance *branch = make("set x two\nlt c P one\nif :e c\nadd out x\n:e\nendif c\n");
    ASSERT_TRUE(branch) << MessageLog::all();
    const Lines b = listing(*branch);
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[2], "add@FF out~ two");

    QEL_Instance *loop = make("set x two\nbwhile\n:t\nlt c out one\nwhile :x c\n"
                              "add out x\nset x one\njump :t\n:x\n");
    ASSERT_TRUE(loop) << MessageLog::all();
    bool readsX = false;
    for (const std::string &line : listing(*loop))
        readsX |= line.rfind("add@FF out~ x", 0) == 0;
    EXPECT_TRUE(readsX);
}

// A value written twice inside a branch still needs the value written
// before the branch for the elements that skip it. Letting the second write
// in the branch stand in for every earlier definition (a new chain of its
// own, with no link back) would leave "set x P" dead and delete it, so that
// those elements read a value nothing wrote: the reaching definitions come
// from the flow over the blocks instead.
TEST_F(QEL_OptimizerTest, RewritesInsideABranchKeepTheValueBeforeIt)
{
    QEL_Instance *inst = make("set x P\nlt c P one\nif :e c\nset x one\nset x two\n:e\n"
                              "endif c\nset out x\n");
    ASSERT_TRUE(inst) << MessageLog::all();
    const Lines l = listing(*inst);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.front(), "set@FF x-v~ P~");
    EXPECT_EQ(l.back(), "set@FF out~ x-v~");
}

// The flow analyses cost what each branch and loop changes, not the number
// of symbols: 2,000 locals, each counted up in a loop of its own and tested
// in a branch, fit the work budget. Past the budget a program is refused
// with an error instead of holding the player.
TEST_F(QEL_OptimizerTest, ProgramsPastTheWorkBudgetAreRefused)
{
    std::string decls, body;
    for (int i = 0; i < 2000; i++) {
        std::string k = std::to_string(i), v = "v" + k;
        decls += "_decl " + v + " float local\n";
        body += "set " + v + " P\nlt c " + v + " two\nbwhile\n:t" + k + "\nwhile :x" + k +
                " c\nadd " + v + " one\nlt c " + v + " two\njump :t" + k + "\n:x" + k +
                "\nlt c " + v + " P\nif :e" + k + " c\nadd " + v + " one\n:e" + k +
                "\nendif c\nadd out " + v + "\n";
    }
    MessageLog::errors().clear();
    EXPECT_TRUE(make(decls + body)) << MessageLog::all();
    const long long budget = QELstate().optimiseBudget;
    QELstate().optimiseBudget = 20000;
    MessageLog::errors().clear();
    EXPECT_FALSE(make(decls + body));
    QELstate().optimiseBudget = budget;
    EXPECT_NE(MessageLog::all().find("program too large to optimise"), std::string::npos)
        << MessageLog::all();
}

// A value updated in many branches in a row reaches each later read
// through one merge per branch, not as a list of every update so far:
// 20,000 such branches, and as many loops, fit the work budget.
TEST_F(QEL_OptimizerTest, ValuesUpdatedInManyBlocksAreOptimised)
{
    std::string branches = "lt c P two\n", loops = "lt c P two\n";
    for (int i = 0; i < 20000; i++) {
        std::string k = std::to_string(i);
        branches += "if :e" + k + " c\nadd out P\n:e" + k + "\nendif c\n";
        loops += "bwhile\n:t" + k + "\nwhile :x" + k + " c\nadd out P\nlt c out two\njump :t" +
                 k + "\n:x" + k + "\n";
    }
    for (const std::string *body : {&branches, &loops}) {
        MessageLog::errors().clear();
        QEL_Instance *inst = make(*body);
        ASSERT_TRUE(inst) << MessageLog::all();
        EXPECT_GT(inst->cellCount(), 20000 * 3);
    }
}

// Loops nested 40 deep fit the work budget: each loop is walked once, its
// head merging what enters it with what its passes leave, so the walks do
// not multiply with each level.
TEST_F(QEL_OptimizerTest, DeeplyNestedLoopsAreOptimised)
{
    std::string body = "lt c zero P\n", close;
    for (int i = 0; i < 40; i++) {
        std::string k = std::to_string(i);
        body += "bwhile\n:t" + k + "\nwhile :x" + k + " c\nset y x\nadd x P\n";
        close = "lt c out P\njump :t" + k + "\n:x" + k + "\n" + close;
    }
    MessageLog::errors().clear();
    EXPECT_TRUE(make(body + "add out x\n" + close)) << MessageLog::all();
}

// The values a run takes are counted before any run: the varying globals
// and every varying value the optimised program keeps hold one element per
// element of the varying buffers; past the budget the instance is refused.
TEST_F(QEL_OptimizerTest, InstancesPastTheRunBytesBudgetAreRefused)
{
    const std::string body = "set x P\nadd x one\nset y x\nadd y x\nadd out y\n";
    QEL_Instance *inst = make(body);
    ASSERT_TRUE(inst) << MessageLog::all();
    // P, out and the varying forms of x and y: four floats per element.
    const std::size_t perRun = 4 * sizeof(float) * (std::size_t)QELvaryingCapacity();
    EXPECT_EQ(inst->getData()->runBytes(), perRun);
    const long long budget = QELstate().runBytesBudget;
    QELstate().runBytesBudget = (long long)perRun - 1;
    MessageLog::errors().clear();
    EXPECT_FALSE(make(body));
    QELstate().runBytesBudget = budget;
    EXPECT_NE(MessageLog::all().find("bytes of values a run"), std::string::npos)
        << MessageLog::all();
}

TEST_F(QEL_OptimizerTest, FoldingMakesOneConstantPerValue)
{
    QEL_Instance *inst = make("set x two\nadd x one\nset y one\nadd y two\n"
                              "set out x\nadd out y\nadd out P\n");
    ASSERT_TRUE(inst) << MessageLog::all();
    const QEL_DataSegment &seg = *inst->getData();
    int folded = 0;
    std::string name;
    for (int i = 0; i < seg.entries(); i++)
        if (!strncmp(seg.getName(i), "vxi{", 4)) {
            ++folded;
            name = seg.getName(i);
            EXPECT_EQ(*static_cast<const float *>(seg.getValue(i)), 3.0f);
        }
    EXPECT_EQ(folded, 1);
    EXPECT_EQ(listing(*inst), (Lines{"set@FF out~ " + name, "add@FF out~ " + name,
                                     "add@FF out~ P~"}));
}

TEST_F(QEL_OptimizerTest, RandomOpsAndKeptOpsStay)
{
    // elem@F (class 16) is never folded; its result stays varying.
    QEL_Instance *inst = make("_decl s int const 0\nelem x\nset out x\nset y two\nsleep@I s\n");
    ASSERT_TRUE(inst) << MessageLog::all();
    EXPECT_EQ(listing(*inst), (Lines{"elem@F x-v~", "set@FF out~ x-v~", "sleep@I s"}));
    // An identity add with the constant 0 goes.
    QEL_Instance *id = make("set out P\nadd out zero\n");
    ASSERT_TRUE(id);
    EXPECT_EQ(listing(*id), (Lines{"set@FF out~ P~"}));
    // A vector4 constant is an identity only with its fourth component:
    // adding (0, 0, 0, 0.5) or scaling by (1, 1, 1, 0.5) changes w.
    QELinstallLibrary();
    ctx.reset(newTestContext());
    static const char *const keepQ[] = {"Q", nullptr};
    const std::string q = "_decl Q vector4 Variable\n";
    for (const char *body : {"_decl a vector4 const 0 0 0 0.5\nadd Q a\n",
                             "_decl m vector4 const 1 1 1 0.5\nmul Q m\n"}) {
        SCOPED_TRACE(body);
        QEL_Instance *w = make(q + body, keepQ);
        ASSERT_TRUE(w) << MessageLog::all();
        EXPECT_EQ(listing(*w).size(), 1u);
    }
    QEL_Instance *whole = make(q + "_decl a vector4 const 0 0 0 0\nadd Q a\n", keepQ);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(listing(*whole).empty());
}

TEST_F(QEL_OptimizerTest, UniformsAssignedUnderVaryingBranchesUseTheirTwin)
{
    QEL_Instance *inst = make("set x two\nset y x\nlt c P one\nif :e c\nset x one\n:e\n"
                              "endif c\nset out x\nadd out y\n");
    ASSERT_TRUE(inst) << MessageLog::all();
    Lines l = listing(*inst);
    // x is read through x-v after the branch; y keeps the uniform value.
    EXPECT_EQ(l.back(), "add@FF out~ two");
    EXPECT_EQ(l[l.size() - 2], "set@FF out~ x-v~");
    EXPECT_EQ(l[0], "set@FF x-v~ two");
}

// An op flagged for varying outputs writes every argument after its first
// one per element even when all its inputs are uniform: those values and
// their reads are varying, the first written one stays uniform.
TEST_F(QEL_OptimizerTest, VaryingOutputsOfAUniformInstruction)
{
    new QEL_Op(*ctx, 3, "pairv@FFF", pairF, nullptr, nullptr, pairRefList, nullptr,
               QEL_OP_VARYING_OUTPUTS);
    QEL_Instance *inst = make("pairv x y two\nset out x\nadd out y\n");
    ASSERT_TRUE(inst) << MessageLog::all();
    EXPECT_EQ(listing(*inst), (Lines{"pairv@FFF x y-v~ two", "set@FF out~ x", "add@FF out~ y-v~"}));
    // Without the flag both outputs of uniform inputs stay uniform.
    QEL_Instance *plain = make("pair x y two\nset out x\nadd out y\n");
    ASSERT_TRUE(plain) << MessageLog::all();
    EXPECT_EQ(listing(*plain), (Lines{"pair@FFF x y two", "set@FF out~ x", "add@FF out~ y"}));
}

// A value written where the write may not happen keeps the value it had
// before, so the new data segment marks it read: written in a loop, in a
// one-way branch or in one part of a two-way branch only. Written in both
// parts, every element that reaches the branch writes it.
TEST_F(QEL_OptimizerTest, ConditionalWritesMarkTheirValueRead)
{
    const std::string cond = "lt c P one\n";
    const struct {
        const char *body;
        bool read;
    } cases[] = {
        {"set out two\n", false},
        {"if :e c\nset out one\n:e\nendif c\n", true},
        {"if :e c\nset out one\n:e\nelse :x c\nset out two\n:x\nendel c\n", false},
        {"if :e c\nset out one\n:e\nelse :x c\nset y P\nset out y\n:x\nendel c\n", false},
        {"if :e c\nset out one\n:e\nelse :x c\nset y P\n:x\nendel c\nadd out y\n", true},
        {"if :e c\nset y P\n:e\nelse :x c\nset out two\n:x\nendel c\nadd out y\n", true},
        // Both parts of an inner branch write it, but the outer branch may
        // skip them.
        {"if :e c\nif :f c\nset out one\n:f\nelse :g c\nset out two\n:g\nendel c\n:e\n"
         "endif c\n",
         true},
        {"if :e c\nif :f c\nset out one\n:f\nelse :g c\nset out two\n:g\nendel c\n:e\n"
         "else :x c\nset out P\n:x\nendel c\n",
         false},
        {"bwhile\n:t\nwhile :x c\nset out two\nlt c out P\njump :t\n:x\n", true},
        // An inline body that keeps its returninline may end before the
        // write for some elements: they keep the value from before as in a
        // loop body, so the write counts as conditional here too (were it
        // not marked read, those elements would end with a value the run
        // never loaded).
        {"pushinline :p\nif :e c\nreturninline\n:e\nendif c\nset out two\n:p\npopinline\n",
         true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.body);
        QEL_Instance *inst = make(cond + k.body);
        ASSERT_TRUE(inst) << MessageLog::all();
        const QEL_DataSegment &seg = *inst->getData();
        const int out = seg.findSymbol("out");
        ASSERT_GE(out, 0);
        EXPECT_TRUE(seg.getMarks(out) & QEL_MARK_WRITTEN);
        EXPECT_EQ((seg.getMarks(out) & QEL_MARK_READ) != 0, k.read);
    }
}

TEST_F(QEL_OptimizerTest, ExportedParametersWorkOnTheirOutput)
{
    QEL_Instance *inst = make("_decl p float export 1.5\nadd p P\n");
    ASSERT_TRUE(inst) << MessageLog::all();
    EXPECT_EQ(listing(*inst), (Lines{"set@FF <p>~ p", "add@FF <p>~ P~"}));
    int varying = 0;
    EXPECT_TRUE(inst->findExport("p", QEL_TYPE_FLOAT, varying));
    EXPECT_EQ(varying, 1);
    EXPECT_TRUE(inst->getFlags() & QEL_INST_OUTPUTS);
}

TEST_F(QEL_OptimizerTest, DumpsShowNodesWithTheirReachingDefinitions)
{
    // Two nodes: "set@FF a two", then "set@FF out a" reached by the first;
    // the read of a goes through its varying form.
    QEL_OptSymbol a, av, two;
    a.name = "a", a.storage = QEL_STORE_UNIFORM, a.index = 0;
    av.name = "a-v", av.storage = QEL_STORE_VARIABLE;
    a.twin = &av;
    two.name = "two", two.storage = QEL_STORE_CONST, two.type = QEL_TYPE_FLOAT, two.index = 1;
    two.value = malloc(sizeof(float));
    *static_cast<float *>(two.value) = 2.0f;
    QEL_OptReference wa, rtwo, ra;
    wa.sym = &a;
    rtwo.sym = &two;
    ra.sym = &a;
    ra.flags = QEL_OREF_VARYING;
    QEL_OptInstruction first, second;
    first.op = second.op = ctx->findOp("set@FF");
    ASSERT_TRUE(first.op);
    first.argc = second.argc = 2;
    first.flags = QEL_ONODE_RESOLVED | QEL_ONODE_LIVE;
    second.flags = QEL_ONODE_RESOLVED | QEL_ONODE_VARYING;
    second.index = 1, second.depth = 1;
    QEL_OptOperand o;
    o.flags = QEL_OPND_SYMBOL | QEL_OPND_WRITTEN, o.ref = &wa;
    first.operands.push_back(o);
    o.flags = QEL_OPND_SYMBOL | QEL_OPND_READ, o.ref = &rtwo;
    first.operands.push_back(o);
    o.flags = QEL_OPND_SYMBOL | QEL_OPND_WRITTEN, o.ref = &wa;
    second.operands.push_back(o);
    ra.reach1 = &first;
    o.flags = QEL_OPND_SYMBOL | QEL_OPND_READ, o.ref = &ra;
    second.operands.push_back(o);
    first.next = &second;
    second.prev = &first;
    testing::internal::CaptureStderr();
    QEL_OptInstruction::dumpList(&first);
    QEL_OptSymbol::dumpList({&two});
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "    0[0]:Q    OP[3]: set@FF           a(u) two(c)\r\n"
                   "    1[1]:  V  OP[3]: set@FF           a(u) a-v(v){0/-1}\r\n"
                   "   1: two                   float      const  ( 2)\r\n");
}

TEST_F(QEL_OptimizerTest, ConstantsClassify)
{
    const float v0[3] = {0, -0.0f, 0}, v1[3] = {1, 1, 1}, v2[3] = {1, 1, 2};
    const float id3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const int32_t i0 = 0, i1 = 1, i7 = 7;
    const float f1 = 1.0f;
    EXPECT_EQ(QELclassifyConstant(QEL_TYPE_VECTOR, v0), 1);
    EXPECT_EQ(QELclassifyConstant(QEL_TYPE_VECTOR, v1), 2);
    EXPECT_EQ(QELclassifyConstant(QEL_TYPE_VECTOR, v2), 3);
    EXPECT_EQ(QELclassifyConstant(QEL_TYPE_MATRIX3, id3), 2);
    EXPECT_EQ(QELclassifyConstant(QEL_TYPE_INT, &i0), 1);
    EXPECT_EQ(QELclassifyConstant(QEL_TYPE_INT, &i1), 2);
    EXPECT_EQ(QELclassifyConstant(QEL_TYPE_INT, &i7), 3);
    EXPECT_EQ(QELclassifyConstant(QEL_TYPE_FLOAT, &f1), 2);
    EXPECT_EQ(QELclassifyConstant(QEL_TYPE_STRING, ""), 1);
    EXPECT_EQ(QELclassifyConstant(QEL_TYPE_STRING, nullptr), 1);
    // Zero compares equal (so -0 is zero too); a float next to 1 is
    // neither; a zero matrix is zero, a 4x4 identity is one and a 3x3
    // identity read as 4x4 is neither.
    const float fz = -0.0f, fNear = 1.0000001f;
    const float m3zero[9] = {}, id4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float id3as4[16] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(QELclassifyConstant(QEL_TYPE_FLOAT, &fz), 1);
    EXPECT_EQ(QELclassifyConstant(QEL_TYPE_FLOAT, &fNear), 3);
    EXPECT_EQ(QELclassifyConstant(QEL_TYPE_MATRIX3, m3zero), 1);
    EXPECT_EQ(QELclassifyConstant(QEL_TYPE_MATRIX, id4), 2);
    EXPECT_EQ(QELclassifyConstant(QEL_TYPE_MATRIX, id3as4), 3);
    EXPECT_EQ(QELclassifyConstant(QEL_TYPE_STRING, "a"), 3);
    const float p0[4] = {0, 0, 0, 0}, p1[4] = {1, 1, 1, 1}, p0w[4] = {0, 0, 0, 2},
                p1w[4] = {1, 1, 1, 0.5f};
    EXPECT_EQ(QELclassifyConstant(QEL_TYPE_VECTOR4, p0), 1);
    EXPECT_EQ(QELclassifyConstant(QEL_TYPE_VECTOR4, p1), 2);
    EXPECT_EQ(QELclassifyConstant(QEL_TYPE_VECTOR4, p0w), 3);
    EXPECT_EQ(QELclassifyConstant(QEL_TYPE_VECTOR4, p1w), 3);
}

} // namespace

// Structural clean-ups: an inline pair with no return inside is unwrapped,
// a return directly before the pair's end goes first and the pair is then
// unwrapped, and a branch whose parts are empty goes with its condition.
TEST_F(QEL_OptimizerTest, EmptyStructuresAreUnwrapped)
{
    const struct {
        const char *what;
        std::string body;
        Lines want;
    } cases[] = {
        {"inline pair", "pushinline :p\nadd out P\n:p\npopinline\n", {"add@FF out~ P~"}},
        {"return before the end", "pushinline :p\nadd out P\nreturninline\n:p\npopinline\n",
         {"add@FF out~ P~"}},
        {"empty one-way branch", "lt c P one\nif :e c\n:e\nendif c\nadd out P\n",
         {"add@FF out~ P~"}},
        {"empty two-way branch", "lt c P one\nif :e c\n:e\nelse :x c\n:x\nendel c\nadd out P\n",
         {"add@FF out~ P~"}},
        // The dead write goes in one pass, the branch it leaves empty in
        // the next, and then the test that fed the branch.
        {"branch emptied by a deletion", "lt c P one\nif :e c\nset x P\n:e\nendif c\nadd out P\n",
         {"add@FF out~ P~"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QEL_Instance *inst = make(c.body);
        ASSERT_TRUE(inst) << MessageLog::all();
        EXPECT_EQ(listing(*inst), c.want);
    }
}

// Work whose results nothing reads goes entirely: the code is empty, the
// context's globals stay in the data segment (the caller binds them by
// index), and the locals nothing uses any more are dropped.
TEST_F(QEL_OptimizerTest, DeadProgramLeavesEmptyCodeAndTheGlobals)
{
    QEL_Instance *inst = make("set x P\nadd x one\nlt c x two\n");
    ASSERT_TRUE(inst) << MessageLog::all();
    EXPECT_EQ(inst->cellCount(), 0);
    const QEL_DataSegment &seg = *inst->getData();
    EXPECT_EQ(seg.findSymbol("P"), 0);
    EXPECT_EQ(seg.findSymbol("out"), 1);
    EXPECT_LT(seg.findSymbol("x"), 0);
    EXPECT_LT(seg.findSymbol("c"), 0);
}

// A label whose target is the end of the code is written as the distance
// to the end, where the run stops, and not as the fixed offset 65535:
// in a code of more than 65535 cells a jump of 65535 would land inside the
// code and resume there instead of ending the run.
TEST_F(QEL_OptimizerTest, ALabelAtTheEndOfTheCodeJumpsToItsEnd)
{
    QEL_Instance *inst = make("set out zero\nbwhile\n:t\nlt c out P\nwhile :x c\n"
                              "add out one\njump :t\n:x\n");
    ASSERT_TRUE(inst) << MessageLog::all();
    const QEL_Cell *c = inst->codeStart();
    int found = 0;
    for (int i = 0; i < inst->cellCount(); i += 1 + c[i].count) {
        if (std::string(c[i].op->getText()).rfind("while@", 0) != 0)
            continue;
        ++found;
        ASSERT_EQ(c[i].count, 2);
        const QEL_Cell &label = (c[i + 1].flags & QEL_CELL_SYMBOL) ? c[i + 2] : c[i + 1];
        EXPECT_EQ(i + label.value, inst->cellCount());
    }
    EXPECT_EQ(found, 1);
}
