// The ops that run four elements at a time (copies and arithmetic, the
// float comparisons and the vector dot product), and the branch ops that step
// four mask bytes at a time, against the same op run one element at a time
// (a run of one element takes the per-element path): every run length
// (empty, tails past the last whole block), masks with inactive elements,
// uniform and varying inputs, and a destination that is also the source.
#include "tests/qel/QEL_LibHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace qellibtest;

namespace {

// One instruction over its own cells; symbols given by the caller.
struct Instruction {
    QEL_DataSegment seg;
    std::vector<QEL_Cell> cells;
    QEL_Instance inst{nullptr, nullptr};

    Instruction(QEL_Op &op, int count)
    {
        cells.resize(count + 1);
        cells[0].op = &op;
        cells[0].count = (uint16_t)count;
        cells[0].flags = QEL_CELL_INSTRUCTION;
        inst.setData(&seg);
    }
    ~Instruction()
    {
        for (int i = 0; i < seg.entries(); i++)
            seg.setValue(i, nullptr);
    }
    // Argument k (1 = first) is a new symbol of the letter's type on words.
    int bind(int k, char letter, bool varying, uint32_t *words)
    {
        const int sym = seg.appendSymbol(("a" + std::to_string(k)).c_str(),
                                         QELtypeFromLetter(letter),
                                         varying ? QEL_STORE_VARIABLE : QEL_STORE_LOCAL, nullptr, 0);
        seg.setValue(sym, words);
        cells[k].value = sym;
        cells[k].flags = QEL_CELL_SYMBOL | (varying ? QEL_CELL_VARYING : 0);
        return sym;
    }
    // Argument k names the same symbol as argument j.
    void alias(int k, int j) { cells[k] = cells[j]; }
    int run(QEL_Mask &mask, bool masked)
    {
        inst.current = cells.data();
        QEL_Op &op = *cells[0].op;
        return masked ? op.getMasked()(inst, mask) : op.getUnmasked()(inst, mask);
    }
};

std::vector<uint32_t> randomWords(std::mt19937 &rng, size_t count)
{
    std::uniform_real_distribution<float> val(-50.0f, 50.0f);
    std::vector<uint32_t> w(count);
    for (uint32_t &x : w)
        x = fw(val(rng));
    return w;
}

// Words of float results equal bit for bit, except that a NaN matches any
// NaN: the sign of a NaN made from two NaNs of different signs follows the
// order in which the compiler places a sum's or product's operands, which
// the language leaves open (one compiler's per-element loop gives one sign,
// another's the other).
void expectSameFloats(const std::vector<uint32_t> &got, const std::vector<uint32_t> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
        if (wf(got[i]) != wf(got[i]) && wf(want[i]) != wf(want[i]))
            continue;
        EXPECT_EQ(got[i], want[i]) << "word " << i;
    }
}

// Random words with NaN, infinities and signed zeros among them.
std::vector<uint32_t> edgyWords(std::mt19937 &rng, size_t count)
{
    static const float edges[] = {kNaN, -kNaN, kInf, -kInf, 0.0f, -0.0f, 1.5f};
    std::vector<uint32_t> w = randomWords(rng, count);
    for (uint32_t &x : w)
        if (rng() % 4 == 0)
            x = fw(edges[rng() % 7]);
    return w;
}

TEST(QEL_LibLanesTest, BlocksEqualTheElementByElementRun)
{
    std::unique_ptr<QEL_Context> ctx = newLibContext();
    const char *const ops[] = {"set@FF", "add@FF", "sub@FF", "mul@FF", "set@VV", "add@VV",
                               "sub@VV", "mul@VV", "set@PP", "add@PP", "sub@PP", "mul@PP",
                               "set@VF", "add@VF", "sub@VF", "mul@VF", "set@PF", "add@PF",
                               "sub@PF", "mul@PF"};
    const int lengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 13, 64, 255, 256};
    std::mt19937 rng(4099);
    for (const char *text : ops) {
        QEL_Op *op = ctx->findOp(text);
        ASSERT_TRUE(op) << text;
        const char rl = strchr(text, '@')[1], al = strchr(text, '@')[2];
        const int rw = components(rl), aw = components(al);
        for (int n : lengths)
            for (int variant = 0; variant < 8; variant++) {
                const bool masked = variant & 1, aVarying = variant & 2, aliased = variant & 4;
                if (aliased && (rl != al || !aVarying))
                    continue;
                SCOPED_TRACE(std::string(text) + " n " + std::to_string(n) +
                             (masked ? " masked" : "") + (aVarying ? " varying" : " uniform") +
                             (aliased ? " aliased" : ""));
                std::vector<uint32_t> r = edgyWords(rng, (size_t)rw * n + rw);
                std::vector<uint32_t> a = edgyWords(rng, (size_t)aw * (aVarying ? n : 1) + aw);
                // An extra element past the run: no op may write it.
                const std::vector<uint32_t> r0 = r;
                std::vector<uint8_t> bytes(n);
                for (uint8_t &b : bytes)
                    b = masked && rng() % 3 == 0 ? (uint8_t)(1 + rng() % 2) : 0;

                // One element at a time.
                std::vector<uint32_t> want = r0;
                for (int i = 0; i < n; i++) {
                    if (bytes[i])
                        continue;
                    std::vector<uint32_t> one(want.begin() + i * rw, want.begin() + (i + 1) * rw);
                    std::vector<uint32_t> in = aliased ? one
                                                       : std::vector<uint32_t>(
                                                             a.begin() + (aVarying ? i * aw : 0),
                                                             a.begin() + (aVarying ? i * aw : 0) + aw);
                    Instruction ins(*op, 2);
                    ins.bind(1, rl, true, one.data());
                    ins.bind(2, al, aVarying, in.data());
                    QEL_Mask mask(1);
                    mask.clear();
                    ASSERT_EQ(ins.run(mask, false), 3);
                    std::copy(one.begin(), one.end(), want.begin() + i * rw);
                }

                Instruction ins(*op, 2);
                ins.bind(1, rl, true, r.data());
                if (aliased)
                    ins.alias(2, 1);
                else
                    ins.bind(2, al, aVarying, a.data());
                QEL_Mask mask(n);
                mask.clear();
                if (n)
                    mask.setBytes(bytes.data());
                ASSERT_EQ(ins.run(mask, mask.inactive > 0), 3);
                expectSameFloats(r, want);
            }
    }
}

// Two-input ops of a one-word value: every mix of input kinds, inputs
// that hold NaN, infinities and equal pairs (the comparisons' edges).
TEST(QEL_LibLanesTest, PairBlocksEqualTheElementByElementRun)
{
    std::unique_ptr<QEL_Context> ctx = newLibContext();
    const char *const ops[] = {"dot@FVV", "lt@IFF", "le@IFF", "gt@IFF",
                               "ge@IFF",  "eq@IFF", "ne@IFF"};
    const int lengths[] = {0, 2, 3, 4, 5, 8, 11, 256};
    std::mt19937 rng(511);
    auto fill = [&](size_t count) { return edgyWords(rng, count); };
    for (const char *text : ops) {
        QEL_Op *op = ctx->findOp(text);
        ASSERT_TRUE(op) << text;
        const char *at = strchr(text, '@');
        const int rw = components(at[1]), aw = components(at[2]), bw = components(at[3]);
        for (int n : lengths)
            for (int variant = 0; variant < 8; variant++) {
                const bool masked = variant & 1, av = variant & 2, bv = variant & 4;
                SCOPED_TRACE(std::string(text) + " n " + std::to_string(n) +
                             (masked ? " masked" : "") + (av ? " a varying" : "") +
                             (bv ? " b varying" : ""));
                std::vector<uint32_t> r = fill((size_t)rw * n + rw);
                std::vector<uint32_t> a = fill((size_t)aw * (av ? n : 1));
                std::vector<uint32_t> b = fill((size_t)bw * (bv ? n : 1));
                // Equal pairs where both are varying floats.
                for (int i = 0; av && bv && aw == 1 && i < n; i += 3)
                    b[i] = a[i];
                std::vector<uint8_t> bytes(n);
                for (uint8_t &x : bytes)
                    x = masked && rng() % 3 == 0 ? 1 : 0;
                std::vector<uint32_t> want = r;
                for (int i = 0; i < n; i++) {
                    if (bytes[i])
                        continue;
                    Instruction ins(*op, 3);
                    ins.bind(1, at[1], true, &want[i]);
                    ins.bind(2, at[2], av, &a[av ? i * aw : 0]);
                    ins.bind(3, at[3], bv, &b[bv ? i * bw : 0]);
                    QEL_Mask mask(1);
                    mask.clear();
                    ASSERT_EQ(ins.run(mask, false), 4);
                }
                Instruction ins(*op, 3);
                ins.bind(1, at[1], true, r.data());
                ins.bind(2, at[2], av, a.data());
                ins.bind(3, at[3], bv, b.data());
                QEL_Mask mask(n);
                mask.clear();
                if (n)
                    mask.setBytes(bytes.data());
                ASSERT_EQ(ins.run(mask, mask.inactive > 0), 4);
                if (at[1] == 'I') {
                    EXPECT_EQ(r, want);
                } else {
                    expectSameFloats(r, want);
                }
            }
    }
}

// A mask depth or condition pattern per element: depths 0..2 and 255 (the
// byte's wrap), conditions zero and non-zero.
TEST(QEL_LibLanesTest, BranchMasksEqualTheElementByElementRun)
{
    std::unique_ptr<QEL_Context> ctx = newLibContext();
    const char *const ops[] = {"if@LI", "else@LI", "endel@I"};
    const int lengths[] = {0, 1, 3, 4, 5, 11, 16, 255, 256};
    std::mt19937 rng(77);
    for (const char *text : ops) {
        QEL_Op *op = ctx->findOp(text);
        ASSERT_TRUE(op) << text;
        const int condArg = strcmp(text, "endel@I") == 0 ? 1 : 2;
        for (int n : lengths)
            for (int trial = 0; trial < 4; trial++) {
                SCOPED_TRACE(std::string(text) + " n " + std::to_string(n) + " trial " +
                             std::to_string(trial));
                std::vector<uint32_t> cond(n + 1);
                std::vector<uint8_t> depth(n);
                static const uint8_t depths[] = {0, 0, 0, 1, 1, 2, 255};
                for (int i = 0; i < n; i++) {
                    // Trial 0: every condition true; trial 1: every one false.
                    cond[i] = trial == 0 ? 1u : trial == 1 ? 0u : (uint32_t)(rng() % 3) * 7u;
                    depth[i] = trial == 3 ? 0 : depths[rng() % 7];
                }
                const int label = 17;
                auto runOn = [&](uint32_t *c, uint8_t *b, int count, int &inactive) {
                    Instruction ins(*op, condArg);
                    if (condArg == 2) {
                        ins.cells[1].value = label;
                        ins.cells[1].flags = QEL_CELL_LABEL;
                    }
                    ins.bind(condArg, 'I', true, c);
                    QEL_Mask mask(count);
                    mask.clear();
                    if (count)
                        mask.setBytes(b);
                    const int adv = ins.run(mask, true);
                    std::copy(mask.bytes.begin(), mask.bytes.begin() + count, b);
                    inactive = mask.inactive;
                    return adv;
                };
                // One element at a time: the bytes, the inactive count and
                // whether any element went on into the branch.
                std::vector<uint8_t> want = depth;
                int wantInactive = 0;
                bool anyOn = false;
                for (int i = 0; i < n; i++) {
                    int inactive = 0;
                    const int adv = runOn(&cond[i], &want[i], 1, inactive);
                    wantInactive += inactive;
                    anyOn |= adv != label;
                }
                std::vector<uint8_t> got = depth;
                int gotInactive = 0;
                const int adv = runOn(cond.data(), got.data(), n, gotInactive);
                EXPECT_EQ(got, want);
                EXPECT_EQ(gotInactive, wantInactive);
                if (condArg == 2) {
                    EXPECT_EQ(adv != label, anyOn);
                }
            }
    }
}

} // namespace
