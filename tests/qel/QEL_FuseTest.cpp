// Chains of arithmetic ops fused into one pass give, bit for bit, what the
// same program gives with the ops run one by one (the optimiser without
// fusion), over masks with and without inactive elements, runs whose
// length is no multiple of four, one-element runs and special values; and
// the fusion happens only where the chain's temporary is not read later.
#include "tests/qel/QEL_LibHarness.h"
#include "tests/support/KvTestSupport.h"

#include "qel/QEL_Code.h"
#include "qel/QEL_Context.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_Op.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace qellibtest;

namespace {

// Varying globals: P, N (vectors), Q (a point), f (a float).
class FuseContext : public QEL_Context {
public:
    FuseContext() : QEL_Context("Sop")
    {
        // The same 256 goes to createInstance in make(), and the longest run below has 256
        // elements, so a longer run needs both numbers raised.
        QELsetVaryingSize(256);
        QELinstallLibrary();
        addOpGroups(QEL_GROUP_ALL);
    }
    void declareGlobals(QEL_Code &code) override
    {
        code.getData().addSymbol("P", QEL_TYPE_VECTOR, QEL_STORE_GVARIABLE, nullptr, false);
        code.getData().addSymbol("N", QEL_TYPE_VECTOR, QEL_STORE_GVARIABLE, nullptr, false);
        code.getData().addSymbol("Q", QEL_TYPE_VECTOR4, QEL_STORE_GVARIABLE, nullptr, false);
        code.getData().addSymbol("f", QEL_TYPE_FLOAT, QEL_STORE_GVARIABLE, nullptr, false);
    }
};

// Put in front of each body by make(), so a table row holds only ops. The parm and const entries
// are the uniform operands; tv alone is a variable rather than a local, which lets a row read on
// entry what the previous run left in it.
const char *const theDecls =
    "_decl k vector parm 0.3 0.5 0.7\n_decl s float parm 0.25\n_decl q vector4 parm 1 2 3 4\n"
    "_decl zero float const 0\n_decl d float local\n_decl e float local\n_decl c int local\n"
    "_decl t vector local\n_decl u vector local\n_decl w vector4 local\n"
    "_decl tv vector variable\n_decl c2 int local\n";

// Words of every global, element after element.
struct Globals {
    // Laid out as the program sees them: P and N take 3 floats per element, Q takes 4 and f one,
    // so element i of N starts at N[3 * i]. All start as zeros.
    std::vector<float> P, N, Q, f;
    explicit Globals(int n) : P(3 * n), N(3 * n), Q(4 * n), f(n) {}
};

// Values with the special ones among them: zeros of both signs,
// infinities, NaN, a denormal, large and small magnitudes.
float someValue(std::mt19937 &rng)
{
    static const float special[] = {0.0f, -0.0f, kInf, -kInf, kNaN, 1e-40f, 3e38f, -1.0f, 1.0f};
    // Both ends are included, so there are 16 equally likely draws. 0 to 8 index the nine special
    // values (4 gives NaN) and 9 to 15 fall through to an ordinary number, which makes about 9
    // values in 16 special.
    std::uniform_int_distribution<int> pick(0, 15);
    int k = pick(rng);
    if (k < 9)
        return special[k];
    return std::uniform_real_distribution<float>(-4.0f, 4.0f)(rng);
}

int countChains(const QEL_Instance &inst)
{
    int chains = 0;
    const QEL_Cell *c = inst.codeStart();
    // An op cell is followed by its argument cells, and its count says how many. A chain op at
    // cell 0 with count 4 puts the next op at cell 5. Stepping by one instead would treat argument
    // cells as ops.
    for (int i = 0; i < inst.cellCount(); i += 1 + c[i].count)
        chains += !strcmp(c[i].op->getText(), QEL_CHAIN_OP_TEXT);
    return chains;
}

class QEL_FuseTest : public ::testing::Test {
protected:
    // Makes the program ready at the optimiser level and runs it over the
    // globals with the mask, twice (values carried between runs stay).
    std::unique_ptr<QEL_Instance> make(const std::string &body, int level)
    {
        // The level has to be set before the text is loaded and the instance made. Level 2 fuses
        // and level 1 does not, which the chain counts in the tests confirm.
        ctx.setOptimizeLevel(level);
        auto code = std::make_unique<QEL_Code>(ctx);
        // The context owns the code from here on, so only the plain pointer is used afterwards.
        // The instances are locals of the test bodies and go away before the fixture's ctx.
        QEL_Code *c = ctx.adoptCode(std::move(code));
        // The serial gives every program of one test its own name in the shared context: fuse0,
        // fuse1 and so on.
        c->setName(("fuse" + std::to_string(serial++)).c_str());
        EXPECT_TRUE(c->loadText((std::string(theDecls) + body).c_str())) << body;
        static const char *const writable[] = {"P", "N", "Q", "f", nullptr};
        const char *argv[] = {"fuse"};
        std::unique_ptr<QEL_Instance> inst(c->createInstance(1, argv, nullptr, writable, 256));
        // Back to the fusing level, so a call with level 1 leaves nothing behind for code made
        // later. The result may be null, which callers check before using it.
        ctx.setOptimizeLevel(2);
        return inst;
    }
    static void run(QEL_Instance &inst, Globals &g, const std::vector<uint8_t> &mask)
    {
        // f has one float per element, so its size is the element count.
        const int n = (int)g.f.size();
        QEL_Mask m(n);
        m.clear();
        // A nonzero byte marks its element inactive, a zero byte leaves it active.
        m.setBytes(mask.data());
        QEL_DataSegment *seg = inst.getData();
        // The arrays are not reset in between: the second pass starts from the globals the first
        // one wrote, and a variable such as tv enters it with the value the first pass left.
        for (int pass = 0; pass < 2; pass++) {
            seg->beginRun(true);
            seg->allocOutputs();
            const char *names[] = {"P", "N", "Q", "f"};
            float *values[] = {g.P.data(), g.N.data(), g.Q.data(), g.f.data()};
            // setValue gets the arrays of g themselves, so results appear in g without a copy
            // back. A name the segment does not know gives a negative index and is skipped.
            for (int k = 0; k < 4; k++)
                if (int s = seg->findSymbol(names[k]); s >= 0)
                    seg->setValue(s, values[k]);
            EXPECT_TRUE(inst.execute(m));
            seg->freeOutputs();
            seg->endRun(true);
        }
    }

    FuseContext ctx;
    int serial = 0;
};

struct Chain {
    const char *what;
    const char *body;
    int chains; // fused instructions in the optimised code
};

// The masks a table case runs under, for n elements.
std::vector<std::vector<uint8_t>> masksFor(int n, std::mt19937 &rng)
{
    // The first mask has every element active, the second has every element inactive.
    std::vector<std::vector<uint8_t>> masks{std::vector<uint8_t>(n, 0),
                                            std::vector<uint8_t>(n, 1)};
    std::vector<uint8_t> some(n);
    for (auto &b : some)
        b = rng() % 3 == 0;
    // Element 0 stays active, so the mixed mask never turns everything off. With n = 1 it
    // therefore equals the all-active mask.
    some[0] = 0;
    masks.push_back(some);
    return masks;
}

TEST_F(QEL_FuseTest, FusedChainsGiveTheOpsResultsBitForBit)
{
    // An if/else whose two parts can become one select counts as one chain. Where that is
    // impossible each part keeps its own: in the row with two chains in a part, the then-part
    // gives one and the else-part two (the ops on P, then t into N), 3 in all.
    const Chain table[] = {
        {"the point program's two sides",
         "dot d P k\nlt c zero d\nif :else c\nset t N\nmul t d\nmul t s\nadd P t\n:else\n"
         "else :end c\nset t N\nmul t s\nsub P t\n:end\nendel c\n",
         1},
        {"the two parts write different values: no select",
         "lt c zero f\nif :e c\nset t N\nmul t s\nadd P t\n:e\nelse :x c\nadd N k\n"
         "mul N s\n:x\nendel c\n",
         2},
        {"a part of two chains: no select",
         "lt c zero f\nif :e c\nadd P N\nmul P s\n:e\nelse :x c\nmul P s\nadd P k\n"
         "set t N\nmul t f\nadd N t\n:x\nendel c\n",
         3},
        {"a select inside the then-part of another branch",
         "lt c zero f\nlt c2 f s\nif :e c2\nif :a c\nadd P N\nmul P s\n:a\nelse :b c\n"
         "mul P s\nadd P k\n:b\nendel c\n:e\nendif c2\n",
         1},
        {"updates in place of a global", "add P N\nmul P s\nsub P k\nmul P f\n", 1},
        {"a copy of a uniform, scaled by a varying float", "set t k\nmul t f\nadd N t\n", 1},
        {"a float spread by set, into a point", "set w f\nmul w q\nsub Q w\n", 1},
        {"floats", "set d f\nmul d s\nadd d zero\nsub f d\n", 1},
        {"a chain copied into a global at its end", "set t P\nmul t s\nadd t k\nset P t\n", 1},
        {"a chain copied into a global that it read in a middle step",
         "set t N\nmul t P\nset P t\n", 1},
        {"the destination is the chain's first operand", "set t P\nmul t s\nadd P t\n", 1},
        {"the destination is read in a middle step", "set t N\nmul t P\nsub P t\n", 1},
        {"reversed operands: t is the right one of sub and mul", "set t N\nsub P t\nset u P\n"
                                                                 "mul u s\nmul N u\n",
         2},
        {"the temporary is read later: it is written",
         "set t N\nmul t s\nadd P t\nadd N t\n", 1},
        {"the temporary is read on entry, from the run before: not dropped",
         "add N tv\nset tv P\nmul tv s\nadd P tv\n", 1},
        {"a chain step reads the temporary: the chain ends there",
         "set t N\nmul t s\nmul t t\nadd P t\n", 2},
        {"a chain under a one-way branch",
         "lt c zero f\nif :x c\nset t N\nmul t s\nadd P t\n:x\nendif c\n", 1},
        {"a chain inside a loop", "set e zero\nbwhile\n:top\nlt c e s\nwhile :out c\nset t N\n"
                                  "mul t s\nadd P t\nadd e s\njump :top\n:out\n",
         1},
    };
    // The fixed seed makes a failure repeatable. All rows draw from this one generator, so adding
    // or moving a row changes the masks and values of the rows after it.
    std::mt19937 rng(20261219);
    for (const Chain &ch : table) {
        SCOPED_TRACE(ch.what);
        std::unique_ptr<QEL_Instance> fused = make(ch.body, 2), plain = make(ch.body, 1);
        ASSERT_TRUE(fused && plain);
        // Without these two counts the comparison below would also pass if nothing were fused, or
        // if both programs were.
        EXPECT_EQ(countChains(*fused), ch.chains);
        EXPECT_EQ(countChains(*plain), 0);
        // 256 is a multiple of four, 37 is 9 * 4 + 1 and leaves one element over, and 1 has no
        // full group of four.
        for (int n : {256, 37, 1}) {
            for (const std::vector<uint8_t> &mask : masksFor(n, rng)) {
                SCOPED_TRACE("n " + std::to_string(n) + ", first mask byte " +
                             std::to_string(mask[0]) + ", " +
                             std::to_string(n - std::count(mask.begin(), mask.end(), 0)) +
                             " inactive");
                Globals a(n);
                for (auto *v : {&a.P, &a.N, &a.Q, &a.f})
                    for (float &x : *v)
                        x = someValue(rng);
                // Copied before either run, because run() overwrites its globals. Both instances
                // live through all sizes and masks, so they must go through the same runs in the
                // same order to carry equal values in tv.
                Globals b = a;
                run(*fused, a, mask);
                run(*plain, b, mask);
                // Bytes are compared because float equality would call equal NaNs different and
                // would take -0 and +0 as the same. The factor 4 turns floats into bytes.
                EXPECT_EQ(0, memcmp(a.P.data(), b.P.data(), 4 * a.P.size()));
                EXPECT_EQ(0, memcmp(a.N.data(), b.N.data(), 4 * a.N.size()));
                EXPECT_EQ(0, memcmp(a.Q.data(), b.Q.data(), 4 * a.Q.size()));
                EXPECT_EQ(0, memcmp(a.f.data(), b.f.data(), 4 * a.f.size()));
            }
        }
    }
}

// The point program (both parts of its branch one chain, made one select)
// against its transcription in fuse_ref.py, bit for bit, over special
// values and a mask; NaN stays out, whose payload the reference's own
// arithmetic would choose.
TEST_F(QEL_FuseTest, ThePointProgramAgreesWithTheReference)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    std::unique_ptr<QEL_Instance> inst =
        make("dot d P k\nlt c zero d\nif :else c\nset t N\nmul t d\nmul t s\nadd P t\n"
             ":else\nelse :end c\nset t N\nmul t s\nsub P t\n:end\nendel c\n",
             2);
    ASSERT_TRUE(inst);
    ASSERT_EQ(countChains(*inst), 1);
    // 203 is 50 * 4 + 3, so three elements are left over after the groups of four.
    const int n = 203;
    std::mt19937 rng(7);
    Globals g(n);
    std::vector<uint8_t> mask(n);
    std::ostringstream in;
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < 3; j++) {
            // NaN is the only value that differs from itself, so the loop draws again until it has
            // something else.
            do
                g.P[3 * i + j] = someValue(rng);
            while (g.P[3 * i + j] != g.P[3 * i + j]);
            do
                g.N[3 * i + j] = someValue(rng);
            while (g.N[3 * i + j] != g.N[3 * i + j]);
        }
        mask[i] = rng() % 5 == 0;
        in << (int)mask[i];
        // One line per element: the mask byte, then the bits of P and N as six hex words, which
        // keeps -0 and denormals exact. This text must be built before the program runs, since
        // execution changes g.P in place.
        for (float x : {g.P[3 * i], g.P[3 * i + 1], g.P[3 * i + 2], g.N[3 * i], g.N[3 * i + 1],
                        g.N[3 * i + 2]})
            in << " " << std::hex << fw(x) << std::dec;
        in << "\n";
    }
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("in.txt"), in.str()));
    const std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() + "/tests/qel/fuse_ref.py' '" +
                            dir.file("in.txt") + "' '" + dir.file("out.txt") + "'";
    ASSERT_EQ(kvtest::runCommand(cmd), 0) << cmd;
    std::string all;
    ASSERT_TRUE(kvtest::readFile(dir.file("out.txt"), all));
    QEL_Mask m(n);
    m.clear();
    m.setBytes(mask.data());
    QEL_DataSegment *seg = inst->getData();
    // Executed once by hand, since run() would apply the program twice. Only P and N are set
    // because the program touches no other global.
    seg->beginRun(true);
    seg->setValue(seg->findSymbol("P"), g.P.data());
    seg->setValue(seg->findSymbol("N"), g.N.data());
    ASSERT_TRUE(inst->execute(m));
    seg->endRun(true);
    std::istringstream want(all);
    int wrong = 0;
    // Only P is written by the program, so the reference answers with 3 * 203 = 609 words.
    for (int i = 0; i < 3 * n; i++) {
        std::string h;
        ASSERT_TRUE(want >> h);
        const uint32_t w = (uint32_t)std::stoul(h, nullptr, 16);
        // The counter moves only on a mismatch. The first five are reported one by one, the rest
        // only add to the total checked at the end.
        if (w != fw(g.P[i]) && wrong++ < 5)
            ADD_FAILURE() << "word " << i << ": " << std::hex << fw(g.P[i]) << " expected " << w;
    }
    EXPECT_EQ(wrong, 0);
}

// The chain op checks its cells before it runs them: a chain whose first
// step is no copy, whose operand is neither of the value's type nor a
// float, or whose condition is no integer, ends the run with an error
// instead of reading past the values.
TEST_F(QEL_FuseTest, BrokenChainCellsEndTheRun)
{
    std::unique_ptr<QEL_Instance> inst = make("set t N\nmul t s\nadd P t\n", 2);
    ASSERT_TRUE(inst);
    ASSERT_EQ(countChains(*inst), 1);
    QEL_Cell *c = inst->codeStart();
    // The cell numbers in the table below rest on this layout: cell 0 is the chain op, its four
    // arguments follow, the first step sits in cell 2 and a later one in cell 3.
    ASSERT_EQ(c[0].count, 4);
    MessageSink quiet;
    Globals g(8);
    const Globals before = g;
    struct Break {
        const char *what;
        int cell;
        // In an argument cell of a chain, count holds the step's bits, not a number of arguments
        // as in an op cell.
        uint16_t count;
        // The symbol to use as operand instead, or -1 to keep the cell's own. Q serves as the
        // wrong type, being a vector4 in a chain over vectors.
        int value;
    } breaks[] = {
        {"first step not a copy", 2, QEL_FUSE_MUL, -1},
        {"a later step a copy", 3, QEL_FUSE_SET, -1},
        {"unknown step bits", 3, 0x40 | QEL_FUSE_MUL, -1},
        {"a condition that is no integer", 2, QEL_CHAIN_CONDITION, -1},
        {"an operand of another type", 3, QEL_FUSE_MUL, inst->getData()->findSymbol("Q")},
    };
    for (const Break &b : breaks) {
        SCOPED_TRACE(b.what);
        // The edit goes into the instance's own code, so the whole cell is kept and put back at
        // the end of the round. Otherwise the next row would run with two broken cells.
        const QEL_Cell saved = c[b.cell];
        c[b.cell].count = b.count;
        if (b.value >= 0)
            c[b.cell].value = b.value;
        QEL_Mask m(8);
        m.clear();
        QEL_DataSegment *seg = inst->getData();
        seg->beginRun(true);
        seg->setValue(seg->findSymbol("P"), g.P.data());
        seg->setValue(seg->findSymbol("N"), g.N.data());
        EXPECT_FALSE(inst->execute(m));
        // The run is closed after the failed execute too, so the next round can begin its own on
        // the same segment.
        seg->endRun(true);
        EXPECT_EQ(g.P, before.P);
        c[b.cell] = saved;
    }
}

} // namespace
