// Properties every library op keeps, over random typed uniform and varying
// values and random masks: masked and unmasked functions agree on fully
// active runs, inactive elements stay untouched, and logic and
// comparisons give exactly 0 or 1.
#include "tests/qel/QEL_LibRandomOps.h"

#include "qel/QEL_State.h"

#include <gtest/gtest.h>

#include <random>

using namespace qellibtest;

namespace {

// The words (or texts) of every argument after a call. With anyNaN every
// NaN is written as the one quiet NaN: the sign of a NaN made from two NaNs
// of different signs follows the order in which the compiler places a sum's
// or product's operands, which the language leaves open, so a masked and an
// unmasked loop may give NaNs of different signs (they do at -O2 and -O3).
std::vector<std::string> snapshot(const OpCall &c, const std::vector<Arg> &args, int n,
                                  bool anyNaN = false)
{
    std::vector<std::string> out;
    for (size_t k = 0; k < args.size(); k++) {
        if (args[k].letter == 'S') {
            out.push_back(c.s((int)k));
            continue;
        }
        std::string w;
        const int elems = args[k].varying ? n : 1;
        for (int e = 0; e < elems; e++)
            for (int comp = 0; comp < components(args[k].letter); comp++) {
                const float f = c.f((int)k, e, comp);
                const uint32_t u = anyNaN && f != f ? 0x7fc00000u : fw(f);
                w.append(reinterpret_cast<const char *>(&u), 4);
            }
        out.push_back(w);
    }
    return out;
}

bool isLogic(const std::string &text)
{
    for (const char *p : {"not@", "and@", "or@", "xor@", "le@", "lt@", "ge@", "gt@", "eq@",
                          "ne@", "isbound@", "ingroup@", "match@"})
        if (text.compare(0, strlen(p), p) == 0)
            return true;
    return false;
}

TEST(QEL_LibPropertyTest, EveryOpKeepsTheLoopRules)
{
    std::unique_ptr<QEL_Context> ctx = newFunctionContext();
    std::mt19937 rng(1996);
    std::vector<uint8_t> bytes(4096);
    int checked = 0;
    for (int o = 0; o < ctx->getNumOps(); o++) {
        QEL_Op &op = *ctx->getOp(o);
        if (!randomCallable(op))
            continue;
        SCOPED_TRACE(op.getText());
        for (int trial = 0; trial < 12; trial++) {
            for (uint8_t &b : bytes)
                b = (uint8_t)rng();
            ByteSource src(bytes.data(), bytes.size());
            const int n = 1 + (int)(rng() % 9);
            const std::string letters = randomLetters(op, src);
            const std::vector<Arg> args = randomArgs(letters, n, src);
            const std::vector<std::string> before = [&] {
                OpCall c(*ctx, op.getText(), args, n);
                return snapshot(c, args, n);
            }();

            // Fully active: masked and unmasked agree.
            OpCall a(*ctx, op.getText(), args, n), u(*ctx, op.getText(), args, n);
            a.hook(0);
            u.hook(0);
            const int cells = 1 + (int)letters.size();
            // The colour conversions share the last hue: both start alike.
            QELstate().lastHue = 0.0f;
            ASSERT_EQ(a.run(true), cells);
            QELstate().lastHue = 0.0f;
            ASSERT_EQ(u.run(false), cells);
            a.hook(1);
            u.hook(1);
            ASSERT_EQ(snapshot(a, args, n, true), snapshot(u, args, n, true)) << "trial " << trial;

            // Logic results are 0 or 1.
            if (isLogic(op.getText())) {
                for (int e = 0; e < (args[0].varying ? n : 1); e++)
                    ASSERT_TRUE(a.i(0, e) == 0 || a.i(0, e) == 1) << a.i(0, e);
            }

            // Random mask: inactive elements of varying arguments stay.
            std::vector<uint8_t> mask(n);
            for (uint8_t &m : mask)
                m = rng() % 3 == 0;
            OpCall masked(*ctx, op.getText(), args, n, mask);
            masked.hook(0);
            masked.run(true);
            masked.hook(1);
            const std::vector<std::string> after = snapshot(masked, args, n);
            for (size_t k = 0; k < args.size(); k++) {
                if (!args[k].varying || n < 2)
                    continue;
                const size_t stride = 4u * components(args[k].letter);
                for (int e = 0; e < n; e++) {
                    if (mask[e]) {
                        ASSERT_EQ(after[k].substr(e * stride, stride),
                                  before[k].substr(e * stride, stride))
                            << "argument " << k << " element " << e;
                    }
                }
            }
            // Every element inactive: nothing at all changes.
            OpCall none(*ctx, op.getText(), args, n, std::vector<uint8_t>(n, 1));
            none.hook(0);
            none.run(true);
            none.hook(1);
            ASSERT_EQ(snapshot(none, args, n), before) << "trial " << trial;
            ++checked;
        }
    }
    EXPECT_GT(checked, 400 * 12 / 2);
}

} // namespace
