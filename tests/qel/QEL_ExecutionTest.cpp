#include "tests/qel/QEL_TestOps.h"

#include "qel/QEL_Code.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_State.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

using namespace qeltest;

namespace {

// A context with Variable globals "P" (float, read) and "out" (float,
// written) that runs programs over n elements.
class ExecFixture : public ::testing::Test {
protected:
    void SetUp() override { ctx.reset(newTestContext()); }

    QEL_Instance *make(const std::string &body, std::vector<const char *> args = {"t"})
    {
        std::string text = "_decl P float Variable\n_decl out float Variable\n" + body;
        QEL_Code *code = loadText(*ctx, text);
        if (!code)
            return nullptr;
        code->setName("t");
        QEL_Instance *inst = code->createInstance((int)args.size(), args.data(), nullptr,
                                                  writable, 256);
        instances.emplace_back(inst);
        return inst;
    }

    // Runs over the inputs; returns "out".
    std::vector<float> run(QEL_Instance &inst, std::vector<float> in,
                           std::vector<uint8_t> maskBytes = {})
    {
        int n = (int)in.size();
        std::vector<float> out(n, -1.0f);
        QEL_DataSegment *seg = inst.getData();
        QEL_Mask mask(n);
        mask.clear();
        if (!maskBytes.empty())
            mask.setBytes(maskBytes.data());
        seg->beginRun(true);
        seg->allocOutputs();
        int p = seg->findSymbol("P"), o = seg->findSymbol("out");
        if (p >= 0)
            seg->setValue(p, in.data());
        if (o >= 0)
            seg->setValue(o, out.data());
        inst.execute(mask);
        seg->freeOutputs();
        seg->endRun(true);
        return out;
    }

    MessageLog log;
    std::unique_ptr<QEL_Context> ctx;
    std::vector<std::unique_ptr<QEL_Instance>> instances;
    const char *writable[2] = {"out", nullptr};
};

TEST_F(ExecFixture, StraightLineAndBranch)
{
    QEL_Instance *inst = make("_decl c int local\n_decl two float const 2\n"
                              "_decl x float local\n"
                              "set x P\nadd x two\n"
                              "lt c P two\n"
                              "if :else c\nset out x\n"
                              ":else\nelse :end c\nset out P\n:end\nendel c\n");
    ASSERT_TRUE(inst) << MessageLog::all();
    std::vector<float> out = run(*inst, {0, 1, 2, 3});
    EXPECT_EQ(out, (std::vector<float>{2, 3, 2, 3}));
}

} // namespace

namespace {

// An op that needs its input in three samples: records the element count
// it ran with and copies the input.
int seenCount = 0;
int threeSampleCopy(QEL_Instance &inst, QEL_Mask &m)
{
    seenCount = m.n;
    return setOp<float>(inst, m);
}

TEST_F(ExecFixture, ThreeSampleRunsTripleTheMarkedInstructions)
{
    new QEL_Op(*ctx, 2, "tri@FF", threeSampleCopy, nullptr, nullptr, nullptr, nullptr,
               QEL_OP_THREE_SAMPLE);
    QEL_Instance *inst = make("_decl x float local\nset x P\ntri@FF out x\n");
    ASSERT_TRUE(inst) << MessageLog::all();
    EXPECT_TRUE(inst->getFlags() & QEL_INST_THREE_SAMPLE);
    // The definition feeding the op is marked too.
    const QEL_Cell *c = inst->codeStart();
    EXPECT_TRUE(c[0].flags & QEL_CELL_THREE_SAMPLE);
    EXPECT_TRUE(c[3].flags & QEL_CELL_THREE_SAMPLE);
    int n = 4;
    std::vector<float> in(3 * n), out(3 * n, -1);
    for (int i = 0; i < 3 * n; i++)
        in[i] = (float)i;
    QEL_DataSegment *seg = inst->getData();
    QEL_Mask mask(n);
    seg->beginRun(true);
    seg->setValue(seg->findSymbol("P"), in.data());
    seg->setValue(seg->findSymbol("out"), out.data());
    EXPECT_EQ(inst->executeThreeSample(mask), 1);
    seg->endRun(true);
    EXPECT_EQ(seenCount, 3 * n);
    EXPECT_EQ(mask.n, n);
    EXPECT_EQ(out, in);
}

// A one-operand op that leaves its operand alone; it answers the length
// of its instruction, as the library's ops do.
int touchOp(QEL_Instance &, QEL_Mask &)
{
    return 2;
}

TEST_F(ExecFixture, MissingSetOpsAndOtherThreadsFailCleanly)
{
    // A context without the assignment ops cannot prepare locals (the
    // arithmetic group holds them once the library is installed, which
    // another test of the program may have done).
    QEL_Context bare("Sop");
    bare.addOpGroups(QEL_GROUP_ALL & ~QEL_GROUP_ARITHMETIC);
    new QEL_Op(bare, 1, "touch@F", touchOp);
    QEL_Code *code = loadText(bare, "_decl x float local\ntouch@F x\n");
    ASSERT_TRUE(code) << MessageLog::all();
    const char *argv[] = {"p"};
    EXPECT_EQ(code->createInstance(1, argv, nullptr, nullptr, 256), nullptr);
    EXPECT_NE(MessageLog::all().find("set@FF\tUndefined op code"), std::string::npos);
    // Loading is refused off the QEL thread.
    QEL_Code *first = loadText(*ctx, "_decl x float local\n");
    ASSERT_TRUE(first);
    int loaded = -1;
    std::thread t([&] { loaded = first->loadText("_decl y float local\n"); });
    t.join();
    EXPECT_EQ(loaded, 0);
    EXPECT_NE(MessageLog::all().find("one thread"), std::string::npos);
}

} // namespace

namespace {

TEST_F(ExecFixture, ViewScalesAndNormalisedCoordinates)
{
    QEL_Instance *inst = make("set out P\n");
    ASSERT_TRUE(inst);
    inst->setPerspective(0, 2);
    EXPECT_EQ(inst->mySx, 1.0f);
    EXPECT_EQ(inst->mySy, 2.0f);
    UT_Vector3 p(1, 1, 0);
    inst->toNDC(p);
    EXPECT_EQ(p.x(), (float)(1.0 * 1 * 99999.99999999999 + 0.5));
    EXPECT_EQ(p.y(), (float)(2.0 * 1 * 99999.99999999999 + 0.5));
    UT_Vector3 q(3, -4, -2);
    inst->toNDC(q);
    inst->fromNDC(q);
    EXPECT_NEAR(q.x(), 3, 1e-5);
    EXPECT_NEAR(q.y(), -4, 1e-5);
    inst->setOrthographic(4, 0);
    UT_Vector3 r(2, 2, 5);
    inst->toNDC(r);
    EXPECT_EQ(r.x(), 1.0f);
    EXPECT_EQ(r.y(), 2.5f);
    // A mirroring transform is flagged.
    UT_Matrix4 m;
    m.identity();
    m(0, 0) = -1;
    inst->setTransform(m);
    EXPECT_TRUE(inst->getFlags() & QEL_INST_MIRROR);
    m(0, 0) = 2;
    inst->setTransform(m);
    EXPECT_FALSE(inst->getFlags() & QEL_INST_MIRROR);
}


// The listing on standard error: the header line with both addresses as
// "0x%08x" (zero-padded hexadecimal, a null one as 0x00000000), then one
// line per instruction and a closing empty line.
TEST_F(ExecFixture, DumpListsTheCodeWithPaddedAddresses)
{
    QEL_Instance *inst = make("set out P\n");
    ASSERT_TRUE(inst);
    ASSERT_GT(inst->cellCount(), 0);
    const QEL_Cell *c = inst->codeStart();
    QEL_DataSegment *seg = inst->getData();
    // The first instruction's line, from the listing's formats.
    char head[128];
    snprintf(head, sizeof head, "%5d: OP[%d]:%s %-14s  ", 0, c[0].count,
             (c[0].flags & QEL_CELL_THREE_SAMPLE) ? "'" : " ", c[0].op->getText());
    std::string line = head;
    for (int k = 1; k <= c[0].count; k++) {
        ASSERT_TRUE(c[k].flags & QEL_CELL_SYMBOL);
        char arg[128];
        snprintf(arg, sizeof arg, " %s(%c)(%c)", seg->getName(c[k].value),
                 QELstorageName(seg->getStorage(c[k].value))[0],
                 (c[k].flags & QEL_CELL_VARYING) ? 'v' : 'u');
        line += arg;
    }
    line += "\n";

    struct Case {
        const char *name;
        bool unload;
    } cases[] = {{"loaded", false}, {"unloaded", true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        if (k.unload)
            inst->unloadCode();
        char top[160];
        snprintf(top, sizeof top, "CODE(t): dataseg: 0x%08llx codeseg: 0x%08llx\n",
                 (unsigned long long)(uintptr_t)inst->getData(),
                 (unsigned long long)(uintptr_t)inst->codeStart());
        testing::internal::CaptureStderr();
        inst->dump(false);
        std::string got = testing::internal::GetCapturedStderr();
        ASSERT_GE(got.size(), strlen(top));
        EXPECT_EQ(got.substr(0, strlen(top)), top);
        if (k.unload) {
            EXPECT_EQ(got, "CODE(t): dataseg: 0x00000000 codeseg: 0x00000000\n\n");
        } else {
            EXPECT_EQ(got.substr(strlen(top), line.size()), line);
            EXPECT_EQ(got.back(), '\n');
            testing::internal::CaptureStderr();
            EXPECT_EQ(inst->dumpInstruction(0), c[0].count + 1);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
        }
    }
}

} // namespace

namespace {

// A library op: out = in x 2 + the user data its initialiser made.
struct LibraryCalls {
    int init = 0, eval = 0, cleanup = 0;
    float bias = 0.5f;
};
LibraryCalls &libraryCalls()
{
    static LibraryCalls c;
    return c;
}
void *twiceInit()
{
    ++libraryCalls().init;
    return &libraryCalls().bias;
}
void twiceEval(int argc, void **argv, void *data)
{
    ++libraryCalls().eval;
    if (argc == 2 && data)
        *static_cast<float *>(argv[0]) =
            *static_cast<const float *>(argv[1]) * 2 + *static_cast<float *>(data);
}
void twiceCleanup(void *data)
{
    if (data == &libraryCalls().bias)
        ++libraryCalls().cleanup;
}

// A library op of the geometry family runs once per active element, its
// varying arguments stepping over inactive ones too; each placed
// instruction holds one state record made by the initialiser, freed with
// the program, and a freed slot is used again before the table grows.
TEST_F(ExecFixture, LibraryOpsKeepAStateAndStepOverInactiveElements)
{
    QEL_State &st = QELstate();
    const size_t signatures = st.signatures.size();
    QEL_OpDefinition def("twice@&FF", twiceEval, QEL_CTX_SOP, twiceInit, twiceCleanup, 2);
    ASSERT_EQ(st.signatures.size(), signatures + 1);
    ctx.reset(newTestContext("Sop"));
    std::unique_ptr<QEL_Context> chop(newTestContext("Chop"));
    EXPECT_FALSE(chop->findOp("twice@FF"));
    QEL_Op *op = ctx->findOp("twice@FF");
    ASSERT_TRUE(op);
    // One reference marker and level 2: an ordinary op, not always varying.
    EXPECT_EQ(op->getOptClass(), QEL_OPT_ORDINARY);

    libraryCalls() = LibraryCalls();
    QEL_Instance *inst = make("twice out P\n");
    ASSERT_TRUE(inst) << MessageLog::all();
    EXPECT_EQ(libraryCalls().init, 1);
    const size_t slots = st.libraryStates.size();
    // Mask byte 1: inactive. The inactive element keeps out's -1 and the
    // later elements still read their own inputs.
    EXPECT_EQ(run(*inst, {1, 2, 3, 4}, {0, 1, 0, 0}),
              (std::vector<float>{2.5f, -1, 6.5f, 8.5f}));
    EXPECT_EQ(libraryCalls().eval, 3);
    // Every element inactive: no call.
    run(*inst, {1, 2}, {1, 1});
    EXPECT_EQ(libraryCalls().eval, 3);

    instances.clear();
    EXPECT_EQ(libraryCalls().cleanup, 1);
    ASSERT_TRUE(make("twice out P\n"));
    EXPECT_EQ(libraryCalls().init, 2);
    EXPECT_EQ(st.libraryStates.size(), slots);
    instances.clear();
    EXPECT_EQ(libraryCalls().cleanup, 2);

    // The definition belongs to this test only.
    ctx.reset();
    chop.reset();
    st.signatures.resize(signatures);
}

} // namespace
