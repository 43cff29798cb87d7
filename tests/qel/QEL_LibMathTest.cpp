// The math group: scalar functions against the numpy reference of
// lib_math_ref.py (bit for bit), the variable-count accumulators, the
// vector geometry functions, matrices and colours.
#include "tests/qel/QEL_LibHarness.h"
#include "tests/support/KvTestSupport.h"

#include "qel/QEL_Code.h"
#include "qel/QEL_State.h"
#include "math/UT_Matrix3.h"
#include "math/UT_Vector3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <string>
#include <cmath>
#include <random>
#include <sstream>

using namespace qellibtest;

namespace {

class QEL_LibMathTest : public ::testing::Test {
protected:
    std::unique_ptr<QEL_Context> ctx = newLibContext();
};

bool sameFloatWord(uint32_t a, uint32_t b)
{
    const float fa = wf(a), fb = wf(b);
    if (std::isnan(fa) && std::isnan(fb))
        return true;
    return a == b;
}

// Runs the reference script of this folder; its printed cases in out.
bool runReference(const char *script, std::string &out)
{
    return kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() + "/tests/qel/" +
                                  script + "'",
                              &out) == 0;
}

// Every case the reference prints: the op runs on uniform arguments and
// its result must have the reference's bits (any NaN matches any NaN).
TEST_F(QEL_LibMathTest, ScalarFunctionsMatchTheNumpyReference)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    std::string out;
    ASSERT_TRUE(runReference("lib_math_ref.py", out));
    std::istringstream is(out);
    std::string line;
    int cases = 0, failures = 0;
    while (std::getline(is, line)) {
        std::string op;
        std::vector<uint32_t> in, want;
        parseRefLine(line, op, in, want);
        const std::string letters = op.substr(op.find('@') + 1);
        std::vector<Arg> args;
        Arg result;
        result.letter = letters[0];
        result.words.assign(components(letters[0]), 0xDEADBEEFu);
        args.push_back(result);
        size_t at = 0;
        for (size_t k = 1; k < letters.size(); k++) {
            Arg a;
            a.letter = letters[k];
            for (int c = 0; c < components(letters[k]); c++)
                a.words.push_back(in.at(at++));
            args.push_back(a);
        }
        OpCall call(*ctx, op.c_str(), args);
        call.run();
        ++cases;
        for (size_t c = 0; c < want.size(); c++) {
            const uint32_t got = letters[0] == 'I' ? (uint32_t)call.i(0)
                                                   : fw(call.f(0, 0, (int)c));
            const bool ok = letters[0] == 'I' ? got == want[c] : sameFloatWord(got, want[c]);
            if (!ok && failures++ < 10)
                ADD_FAILURE() << line << " got " << std::hex << got;
        }
    }
    EXPECT_GT(cases, 1000);
    EXPECT_EQ(failures, 0);
}

// The vector geometry, matrix and colour functions against
// lib_vector_ref.py's transcription of their descriptions, on random
// inputs: the written arguments within a few float steps (the clip codes
// exactly).
TEST_F(QEL_LibMathTest, GeometryFunctionsMatchTheTranscription)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    std::string out;
    ASSERT_TRUE(runReference("lib_vector_ref.py", out));
    std::istringstream is(out);
    std::string line;
    int cases = 0, failures = 0;
    while (std::getline(is, line)) {
        std::string op;
        std::vector<uint32_t> in, want;
        parseRefLine(line, op, in, want);
        const std::string letters = op.substr(op.find('@') + 1);
        const bool fresnel = op.rfind("fresnel", 0) == 0, clip = op.rfind("clip", 0) == 0;
        // The in-place matrix ops read the matrix they write.
        const bool inPlace = ctx->findOp(op.c_str())->getFlags() & QEL_OP_READBACK;
        // Argument positions (0-based) that are read from the inputs, and
        // those whose words are compared with the outputs, in order.
        std::vector<int> read, written;
        if (fresnel) {
            read = {0, 1, 2};
            written = letters.size() == 5 ? std::vector<int>{3, 4} : std::vector<int>{3, 4, 5, 6};
        } else if (clip) {
            for (int k = 1; k < (int)letters.size(); k++)
                read.push_back(k);
            written = {0, 1, 2};
        } else {
            for (int k = inPlace ? 0 : 1; k < (int)letters.size(); k++)
                read.push_back(k);
            written = {0};
        }
        std::vector<Arg> args(letters.size());
        for (size_t k = 0; k < letters.size(); k++) {
            args[k].letter = letters[k];
            args[k].words.assign(components(letters[k]), 0xDEADBEEFu);
        }
        size_t at = 0;
        for (int k : read)
            for (uint32_t &w : args[k].words)
                w = in.at(at++);
        OpCall call(*ctx, op.c_str(), args);
        call.run();
        ++cases;
        size_t o = 0;
        for (int k : written) {
            for (int c = 0; c < components(letters[k]); c++, o++) {
                ASSERT_LT(o, want.size()) << line;
                bool ok;
                if (letters[k] == 'I') {
                    ok = (uint32_t)call.i(k) == want[o];
                } else {
                    const float got = call.f(k, 0, c), w = wf(want[o]);
                    ok = std::fabs(got - w) <= 4e-6f * std::max(1.0f, std::fabs(w));
                }
                if (!ok && failures++ < 10)
                    ADD_FAILURE() << line << " argument " << k << " component " << c << " got "
                                  << (letters[k] == 'I' ? (float)call.i(k) : call.f(k, 0, c));
            }
        }
        EXPECT_EQ(o, want.size()) << line;
    }
    EXPECT_GT(cases, 500);
    EXPECT_EQ(failures, 0);
}

// The group's registration records, written from the group's table: the
// 139 ops in their order (each op's index in the table), argument counts,
// which ops carry an unmasked function of their own, flags words,
// optimiser classes and written-arguments lists.
TEST_F(QEL_LibMathTest, RegistrationFollowsTheGroupTable)
{
    const std::vector<std::string> order = {
        "sin@FF", "sin@VV", "sin@PP", "cos@FF", "cos@VV", "cos@PP", "tan@FF", "tan@VV",
        "tan@PP", "asin@FF", "asin@VV", "asin@PP", "acos@FF", "acos@VV", "acos@PP", "atan@FF",
        "atan@VV", "atan@PP", "atan@FFF", "atan2@FFF", "sinh@FF", "sinh@VV", "sinh@PP",
        "cosh@FF", "cosh@VV", "cosh@PP", "tanh@FF", "tanh@VV", "tanh@PP", "sqrt@FF", "sqrt@VV",
        "sqrt@PP", "exp@FF", "exp@VV", "exp@PP", "log@FF", "log@VV", "log@PP", "log10@FF",
        "log10@VV", "log10@PP", "abs@II", "abs@FF", "abs@VV", "abs@PP", "neg@II", "neg@FF",
        "neg@VV", "neg@PP", "int@FF", "int@VV", "int@PP", "rint@FF", "rint@VV", "rint@PP",
        "floor@IF", "floor@FF", "floor@VV", "floor@PP", "ceil@FF", "ceil@VV", "ceil@PP",
        "radians@FF", "radians@VV", "radians@PP", "degrees@FF", "degrees@VV", "degrees@PP",
        "pow@FFF", "atten@FFF", "frac@FF", "frac@VV", "frac@PP", "mod@III", "mod@FFF",
        "mod@VVF", "mod@PPF", "avg@FFF", "avg@VVV", "avg@PPP", "min@FFF", "max@FFF", "min@FV",
        "max@FV", "avg@FV", "lerp@FFFF", "lerp@VVVF", "lerp@PPPF", "clamp@IIII", "clamp@FFFF",
        "clamp@VVVV", "clamp@PPPP", "smooth@FFFF", "smooth@FFFFF", "fit@FFFFFF", "fit@VVVVVV",
        "fit@PPPPPP", "normalize@VV", "length@FV", "distance@FVV", "length2@FV",
        "distance2@FVV", "ptlined@FVVV", "reflect@VVV", "refract@VVVF", "fresnel@VVFFF",
        "fresnel@VVFFFVV", "dot@FVV", "dot@FVP", "dot@FPV", "cross@VVV", "frontface@VVVV",
        "clip@IVVP", "clip@IVVVV", "ident@3", "scale@3V", "rotate@3FV", "transpose@3",
        "invert@33", "determinant@F3", "dihedral@3VV", "lookat@3VV", "lookat@3VVF",
        "lookat@3VVV", "ident@4", "scale@4V", "translate@4V", "translate@4P", "rotate@4FV",
        "transpose@4", "invert@44", "determinant@F4", "luminance@FV", "luminance@FP",
        "luminance@FFFF", "rgbtohsv@VFFF", "rgbtohsv@VV", "hsvtorgb@VFFF", "hsvtorgb@VV"};
    const std::set<std::string> variable = {"avg@FFF", "avg@VVV", "avg@PPP", "min@FFF",
                                            "max@FFF"};
    const std::set<std::string> ownUnmasked = {
        "sin@FF", "cos@FF", "tan@FF", "asin@FF", "acos@FF", "atan@FF", "sinh@FF", "cosh@FF",
        "tanh@FF", "sqrt@FF", "exp@FF", "log@FF", "log10@FF", "abs@II", "abs@FF", "neg@II",
        "neg@FF", "int@FF", "rint@FF", "floor@FF", "ceil@FF", "radians@FF", "degrees@FF",
        "pow@FFF", "mod@III", "mod@FFF", "mod@VVF", "avg@FFF", "min@FFF", "max@FFF",
        "lerp@FFFF", "clamp@FFFF", "smooth@FFFF", "normalize@VV", "length@FV", "length2@FV",
        "reflect@VVV", "refract@VVVF", "fresnel@VVFFF", "dot@FVV", "cross@VVV",
        "frontface@VVVV", "luminance@FV", "luminance@FP", "luminance@FFFF", "rgbtohsv@VFFF",
        "rgbtohsv@VV", "hsvtorgb@VFFF", "hsvtorgb@VV"};
    const std::set<std::string> readback = {"scale@3V", "rotate@3FV", "transpose@3",
                                            "scale@4V", "translate@4V", "translate@4P",
                                            "rotate@4FV", "transpose@4"};
    const std::map<std::string, int> classes = {
        {"scale@3V", 8},    {"scale@4V", 8},   {"rotate@3FV", 4}, {"translate@4V", 4},
        {"translate@4P", 4}, {"rotate@4FV", 4}, {"pow@FFF", 64}};
    const std::set<std::string> ownWritten = {"fresnel@VVFFF", "fresnel@VVFFFVV",
                                              "clip@IVVP", "clip@IVVVV"};
    ASSERT_EQ(order.size(), 139u);

    QEL_Context bare("Sop");
    QELaddMathOps(bare);
    ASSERT_EQ(bare.getNumOps(), 139);
    const int *defaultList = QEL_Op::defaultRefList();
    std::map<QEL_EvalFn, std::string> maskedOwner;
    for (int i = 0; i < 139; i++) {
        const std::string &name = order[(size_t)i];
        SCOPED_TRACE(name);
        QEL_Op *op = bare.getOp(i);
        ASSERT_TRUE(op);
        EXPECT_EQ(op->getText(), name);
        EXPECT_EQ(op->getIndex(), i);
        const int letters = (int)(name.size() - name.find('@') - 1);
        EXPECT_EQ(op->getArgCount(), variable.count(name) ? -4 : letters);
        EXPECT_EQ(op->getThreeSample(), op->getMasked());
        EXPECT_EQ(op->getUnmasked() != op->getMasked(), ownUnmasked.count(name) == 1);
        EXPECT_EQ(op->getCodeHook(), nullptr);
        EXPECT_EQ(op->getGlobals(), nullptr);
        EXPECT_EQ(op->getFlags(), readback.count(name) ? (unsigned)QEL_OP_READBACK : 0u);
        auto cls = classes.find(name);
        EXPECT_EQ(op->getOptClass(), cls == classes.end() ? 1 : cls->second);
        EXPECT_EQ(op->getRefList() != defaultList, ownWritten.count(name) == 1);
        // One masked function per op; only the two arctangents of two
        // arguments share theirs.
        auto seen = maskedOwner.emplace(op->getMasked(), name);
        if (!seen.second) {
            EXPECT_EQ(seen.first->second + " " + name, "atan@FFF atan2@FFF");
        }
    }
    ASSERT_NE(bare.findOp("clip@IVVP"), nullptr);
    EXPECT_EQ(bare.findOp("clip@IVVP")->getRefList(), bare.findOp("clip@IVVVV")->getRefList());
    EXPECT_EQ(defaultList[0], 0);  // only the first argument is written

    // fresnel@VVFFF's own unmasked function writes every element: with
    // I = (0, -1, 0), N = (0, 1, 0) and eta 1, kr = 0 and kt = 1.
    OpCall f(*ctx, "fresnel@VVFFF",
             {U('V', {0, -1, 0}), U('V', {0, 1, 0}), UF(1), Vy('F', {9, 9}), Vy('F', {9, 9})}, 2);
    f.run(false);
    for (int e = 0; e < 2; e++) {
        EXPECT_FLOAT_EQ(f.f(3, e), 0.0f);
        EXPECT_FLOAT_EQ(f.f(4, e), 1.0f);
    }
}

// The element loop of the one-argument ops, with neg (exact) as the
// function: a varying result of a uniform argument holds one value in
// every active element, inactive elements keep their old values, a
// uniform result is written from element 0 unless every element is
// inactive; the P form treats the fourth component like the others.
TEST_F(QEL_LibMathTest, OneArgumentElementLoops)
{
    const float old = 9;
    struct Case {
        const char *name;
        const char *op;
        bool varyingResult, varyingArg;
        std::vector<uint8_t> inactive;
        std::vector<float> want;  // element 0's first component, then per element
    };
    const Case cases[] = {
        {"uniform arg", "neg@FF", true, false, {0, 1, 0, 0}, {-2, old, -2, -2}},
        {"varying arg", "neg@FF", true, true, {0, 1, 0, 0}, {-1, old, -3, -4}},
        {"uniform result", "neg@FF", false, false, {1, 0, 0, 0}, {-2}},
        {"all inactive", "neg@FF", false, false, {1, 1, 1, 1}, {old}},
        {"P uniform arg", "neg@PP", true, false, {0, 0, 1, 0}, {-2, -2, old, -2}},
        {"P varying arg", "neg@PP", true, true, {1, 0, 0, 0}, {old, -2, -3, -4}},
        {"P uniform result", "neg@PP", false, true, {1, 0, 0, 0}, {-1}},
        {"P all inactive", "neg@PP", false, false, {1, 1, 1, 1}, {old}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool point = std::string(c.op) == "neg@PP";
        const int comps = point ? 4 : 1;
        const char letter = point ? 'P' : 'F';
        std::vector<float> res(4 * comps, old), arg;
        if (c.varyingArg) {
            for (int e = 0; e < 4; e++)
                for (int k = 0; k < comps; k++)
                    arg.push_back((float)(e + 1));
        } else {
            arg.assign(comps, 2.0f);
        }
        OpCall call(*ctx, c.op,
                    {c.varyingResult ? Vy(letter, res) : U(letter, res),
                     c.varyingArg ? Vy(letter, arg) : U(letter, arg)},
                    4, c.inactive);
        EXPECT_EQ(call.run(), 3);
        for (size_t e = 0; e < c.want.size(); e++)
            for (int k = 0; k < comps; k++)
                EXPECT_EQ(call.f(0, (int)e, k), c.want[e]) << "element " << e << " comp " << k;
    }
    // The unmasked function writes every element.
    OpCall all(*ctx, "neg@FF", {Vy('F', {old, old, old}), Vy('F', {1, 2, 3})}, 3);
    EXPECT_EQ(all.run(false), 3);
    EXPECT_EQ(all.comps(0).size(), 1u);
    EXPECT_EQ(all.f(0, 2), -3.0f);
    // The fourth component of a point is not skipped.
    OpCall p(*ctx, "sin@PP", {U('P', {old, old, old, old}), U('P', {0, 0, 0, 1.5707964f})});
    p.run();
    EXPECT_EQ(p.comps(0), (std::vector<float>{0, 0, 0, 1}));
}

TEST_F(QEL_LibMathTest, NamedScalarCases)
{
    struct Case {
        const char *op;
        std::vector<Arg> in;
        float want;
    };
    const Case cases[] = {
        {"asin@FF", {UF(2)}, 1.5707964f},
        {"asin@FF", {UF(kNaN)}, -1.5707964f},
        {"acos@FF", {UF(-3)}, 3.1415927f},
        {"sqrt@FF", {UF(-4)}, 0.0f},
        {"int@FF", {UF(-1.5f)}, -2.0f},
        {"rint@FF", {UF(-2.5f)}, -2.0f},
        {"rint@FF", {UF(2.5f)}, 3.0f},
        {"floor@FF", {UF(-0.5f)}, -1.0f},
        {"ceil@FF", {UF(-0.5f)}, 0.0f},
        {"frac@FF", {UF(0x1p-26f)}, 0x1p-26f},
        {"frac@FF", {UF(-0.25f)}, 0.75f},
        {"pow@FFF", {UF(-2), UF(2.5f)}, -8.0f},
        {"pow@FFF", {UF(-2), UF(-2.5f)}, 0.25f},
        {"atten@FFF", {UF(1), UF(3)}, 0.25f},
        {"min@FV", {U('V', {3, 1, 2})}, 1.0f},
        {"max@FV", {U('V', {3, 1, 2})}, 3.0f},
        {"avg@FV", {U('V', {1, 2, 3})}, 2.0f},
        // Summed in float as z + y + x: -1e8 + 1 rounds back to -1e8, so
        // the mean is 0 (numpy float32 gives 0; a wider sum would give 1/3).
        {"avg@FV", {U('V', {1e8f, 1, -1e8f})}, 0.0f},
        {"lerp@FFFF", {UF(10), UF(20), UF(0.25f)}, 12.5f},
        {"lerp@FFFF", {UF(10), UF(20), UF(2)}, 30.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        std::vector<Arg> args = {UF(-99)};
        args.insert(args.end(), c.in.begin(), c.in.end());
        OpCall call(*ctx, c.op, args);
        call.run();
        EXPECT_EQ(fw(call.f(0)), fw(c.want)) << call.f(0);
    }
    // frac of a tiny value: the V form rounds x + 1 first and gives 0.
    OpCall v(*ctx, "frac@VV", {U('V', {0, 0, 0}), U('V', {0x1p-26f, -0.25f, 3})});
    v.run();
    EXPECT_EQ(v.comps(0), (std::vector<float>{0, 0.75f, 0}));
    // neg 0 is -0; abs -0 is +0; abs and neg of INT_MIN give INT_MIN.
    OpCall n(*ctx, "neg@FF", {UF(1), UF(0)});
    n.run();
    EXPECT_EQ(fw(n.f(0)), 0x80000000u);
    OpCall a(*ctx, "abs@II", {UI(0), UI(INT_MIN)});
    a.run();
    EXPECT_EQ(a.i(0), INT_MIN);
    // Kept: fmod by 0 and atten at a + b = 0 give IEEE NaN and infinity.
    OpCall m(*ctx, "mod@FFF", {UF(0), UF(1), UF(0)});
    m.run();
    EXPECT_TRUE(std::isnan(m.f(0)));
    OpCall at(*ctx, "atten@FFF", {UF(0), UF(1), UF(-1)});
    at.run();
    EXPECT_TRUE(std::isinf(at.f(0)));
}

// avg, min and max over any number of inputs (integers converted), per
// element; a uniform result is written only when element 0 is active.
TEST_F(QEL_LibMathTest, VariableCountAccumulators)
{
    OpCall avg(*ctx, "avg@FFF", {UF(0), UF(1), UF(2), UF(6)});
    EXPECT_EQ(avg.run(), 5);
    EXPECT_EQ(avg.f(0), 3.0f);

    OpCall mixed(*ctx, "avg@FFF", {UF(0), UI(4), UF(2)});
    mixed.run();
    EXPECT_EQ(mixed.f(0), 3.0f);

    OpCall pts(*ctx, "avg@PPP",
               {Vy('P', std::vector<float>(8, 0)), U('P', {1, 2, 3, 4}),
                Vy('P', {3, 4, 5, 6, 5, 6, 7, 8})},
               2);
    pts.run();
    EXPECT_EQ(pts.comps(0, 0), (std::vector<float>{2, 3, 4, 5}));
    EXPECT_EQ(pts.comps(0, 1), (std::vector<float>{3, 4, 5, 6}));

    OpCall mn(*ctx, "min@FFF", {Vy('F', {9, 9, 9}), UF(3), VI({1, 5, 7}), Vy('F', {2, 2, 9})}, 3,
              {0, 0, 1});
    mn.run();
    EXPECT_EQ(mn.f(0, 0), 1.0f);
    EXPECT_EQ(mn.f(0, 1), 2.0f);
    EXPECT_EQ(mn.f(0, 2), 9.0f);

    OpCall mx(*ctx, "max@FFF", {UF(0), UF(3), UF(1), UI(2)});
    mx.run();
    EXPECT_EQ(mx.f(0), 3.0f);

    // Uniform result, element 0 inactive: nothing written.
    OpCall skip(*ctx, "max@FFF", {UF(-5), UF(3), UF(1)}, 4, {1, 0, 0, 0});
    skip.run();
    EXPECT_EQ(skip.f(0), -5.0f);
    OpCall skipAvg(*ctx, "avg@VVV", {U('V', {0, 0, 0}), U('V', {1, 1, 1})}, 2, {1, 0});
    skipAvg.run();
    EXPECT_EQ(skipAvg.comps(0), (std::vector<float>{0, 0, 0}));

    // A tripled run (768 elements) fits the accumulator.
    std::vector<float> big(768);
    for (int i = 0; i < 768; i++)
        big[i] = (float)i;
    OpCall tripled(*ctx, "avg@FFF", {Vy('F', std::vector<float>(768, 0)), Vy('F', big), UF(2)},
                   768);
    tripled.run();
    EXPECT_EQ(tripled.f(0, 767), 384.5f);
}

// The reader refuses a variable-count instruction without an input and
// accepts integers among its float inputs; inputs past the signature keep
// the type of its last letter.
TEST_F(QEL_LibMathTest, VariableCountInstructionsAreCheckedAtLoad)
{
    struct Case {
        const char *line;
        bool loads;
    };
    const Case cases[] = {
        {"avg@FFF r", false},
        {"avg@FFF r a", true},
        {"avg@FFF r i a a a i", true},
        {"min@FFF r a i", true},
        {"avg@VVV rv v", true},
        {"avg@VVV rv v v v a", false},
        {"avg@PPP rv v", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        MessageSink sink;
        auto code = std::make_unique<QEL_Code>(*ctx);
        const std::string text = std::string("_decl r float local\n_decl a float local\n"
                                             "_decl i int local\n_decl v vector local\n"
                                             "_decl rv vector local\n") +
                                 c.line + "\n";
        EXPECT_EQ(code->loadText(text.c_str()) != 0, c.loads);
    }
}

TEST_F(QEL_LibMathTest, VectorGeometry)
{
    struct Case {
        const char *op;
        std::vector<Arg> in;
        std::vector<float> want;
    };
    const Case cases[] = {
        {"clamp@FFFF", {UF(0), UF(2), UF(1)}, {2}},
        // The test against the minimum comes first: with min 2 above max 1
        // every value below 2 gives 2.
        {"clamp@FFFF", {UF(1.5f), UF(2), UF(1)}, {2}},
        {"clamp@FFFF", {UF(3), UF(2), UF(1)}, {1}},
        {"smooth@FFFF", {UF(0), UF(1), UF(0.25f)}, {0.15625f}},
        {"smooth@FFFF", {UF(1), UF(1), UF(1)}, {0.5f}},
        {"smooth@FFFF", {UF(0), UF(1), UF(2)}, {1}},
        {"smooth@FFFFF", {UF(0), UF(1), UF(0.5f), UF(0.5f)}, {0.75f}},
        {"smooth@FFFFF", {UF(0), UF(1), UF(0.5f), UF(2)}, {0.25f}},
        {"smooth@FFFFF", {UF(0), UF(1), UF(0.2f), UF(-1)}, {1}},
        {"smooth@FFFFF", {UF(0), UF(1), UF(0.25f), UF(1)}, {0.15625f}},
        {"fit@FFFFFF", {UF(5), UF(0), UF(10), UF(100), UF(200)}, {150}},
        {"fit@FFFFFF", {UF(5), UF(3), UF(3), UF(0), UF(10)}, {5}},
        {"fit@FFFFFF", {UF(-1), UF(0), UF(10), UF(100), UF(200)}, {100}},
        {"fit@FFFFFF", {UF(11), UF(0), UF(10), UF(100), UF(200)}, {200}},
        {"fit@FFFFFF", {UF(5), UF(10), UF(0), UF(100), UF(200)}, {100}},
        {"normalize@VV", {U('V', {3, 0, 4})}, {0.6f, 0, 0.8f}},
        {"normalize@VV", {U('V', {0, 0, 0})}, {0, 0, 0}},
        {"length@FV", {U('V', {3, 0, 4})}, {5}},
        {"distance2@FVV", {U('V', {1, 1, 1}), U('V', {2, 3, 1})}, {5}},
        {"ptlined@FVVV", {U('V', {0, 0, 0}), U('V', {2, 0, 0}), U('V', {1, 1, 0})}, {1}},
        {"ptlined@FVVV", {U('V', {0, 0, 0}), U('V', {2, 0, 0}), U('V', {-1, 0, 0})}, {1}},
        {"ptlined@FVVV", {U('V', {0, 0, 0}), U('V', {2, 0, 0}), U('V', {3, 0, 0})}, {1}},
        {"ptlined@FVVV", {U('V', {1, 1, 1}), U('V', {1, 1, 1}), U('V', {1, 1, 3})}, {2}},
        {"reflect@VVV", {U('V', {1, -1, 0}), U('V', {0, 1, 0})}, {1, 1, 0}},
        {"refract@VVVF", {U('V', {0.8f, -0.6f, 0}), U('V', {0, 1, 0}), UF(1.5f)}, {0, 0, 0}},
        {"refract@VVVF", {U('V', {0.8f, -0.6f, 0}), U('V', {0, 1, 0}), UF(1)}, {0.8f, -0.6f, 0}},
        {"dot@FVP", {U('V', {1, 2, 3}), U('P', {1, 1, 1, 100})}, {6}},
        {"cross@VVV", {U('V', {1, 0, 0}), U('V', {0, 1, 0})}, {0, 0, 1}},
        {"frontface@VVVV", {U('V', {0, 1, 0}), U('V', {1, 0, 0}), U('V', {0, 1, 0})}, {0, 1, 0}},
        {"frontface@VVVV", {U('V', {0, 1, 0}), U('V', {1, 0, 0}), U('V', {1, 1, 0})}, {0, -1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        const char *at = strchr(c.op, '@');
        std::vector<Arg> args = {U(at[1], std::vector<float>(components(at[1]), -99.0f))};
        args.insert(args.end(), c.in.begin(), c.in.end());
        OpCall call(*ctx, c.op, args);
        call.run();
        EXPECT_EQ(call.comps(0), c.want);
    }
    // clamp@IIII stores the exact integer, broadcast path included.
    OpCall ci(*ctx, "clamp@IIII", {VI({0, 0}), UI(16777217), UI(0), UI(1 << 30)}, 2);
    ci.run();
    EXPECT_EQ(ci.i(0, 1), 16777217);
}

TEST_F(QEL_LibMathTest, FresnelAndClip)
{
    OpCall f(*ctx, "fresnel@VVFFF", {U('V', {0, -1, 0}), U('V', {0, 1, 0}), UF(1), UF(-1), UF(-1)});
    EXPECT_EQ(f.run(), 6);
    EXPECT_EQ(f.f(3), 0.0f);
    EXPECT_EQ(f.f(4), 1.0f);

    for (float eta : {1.0f, 1.5f}) {
        OpCall full(*ctx, "fresnel@VVFFFVV",
                    {U('V', {0.6f, 0.8f, 0}), U('V', {0, 1, 0}), UF(eta), UF(-1), UF(-1),
                     U('V', {0, 0, 0}), U('V', {0, 0, 0})});
        EXPECT_EQ(full.run(), 8);
        EXPECT_EQ(full.comps(5), (std::vector<float>{0.6f, 2.4f, 0})) << eta;
        if (eta == 1.0f) {
            EXPECT_EQ(full.comps(6), (std::vector<float>{0.6f, 0.8f, 0}));
            EXPECT_EQ(full.f(3), 0.0f);
            EXPECT_EQ(full.f(4), 1.0f);
        }
    }
    // A varying kr drives the loop; I and N step by their own kinds.
    OpCall vf(*ctx, "fresnel@VVFFF",
              {Vy('V', {0, -1, 0, 0, -1, 0}), U('V', {0, 1, 0}), UF(1), Vy('F', {-1, -1}),
               Vy('F', {-1, -1})},
              2, {1, 0});
    vf.run();
    EXPECT_EQ(vf.f(3, 0), -1.0f);
    EXPECT_EQ(vf.f(3, 1), 0.0f);
    EXPECT_EQ(vf.f(4, 1), 1.0f);

    const std::vector<float> plane = {0, 1, 0, -1};
    OpCall c1(*ctx, "clip@IVVP", {UI(-1), U('V', {0, 0, 0}), U('V', {0, 2, 0}), U('P', plane)});
    EXPECT_EQ(c1.run(), 5);
    EXPECT_EQ(c1.i(0), 1);
    EXPECT_EQ(c1.comps(2), (std::vector<float>{0, 1, 0}));
    OpCall c2(*ctx, "clip@IVVP", {UI(-1), U('V', {0, 2, 0}), U('V', {0, 3, 0}), U('P', plane)});
    c2.run();
    EXPECT_EQ(c2.i(0), 0);
    EXPECT_EQ(c2.comps(1), (std::vector<float>{0, 2, 0}));

    OpCall box(*ctx, "clip@IVVVV",
               {UI(-1), U('V', {-1, 0.5f, 0.5f}), U('V', {2, 0.5f, 0.5f}), U('V', {0, 0, 0}),
                U('V', {1, 1, 1})});
    EXPECT_EQ(box.run(), 6);
    EXPECT_EQ(box.i(0), 1);
    EXPECT_NEAR(box.f(1, 0, 0), -1e-5f, 1e-7f);
    EXPECT_NEAR(box.f(2, 0, 0), 1 + 1e-5f, 1e-6f);
    OpCall beside(*ctx, "clip@IVVVV",
                  {UI(-1), U('V', {-1, 5, 0.5f}), U('V', {2, 5, 0.5f}), U('V', {0, 0, 0}),
                   U('V', {1, 1, 1})});
    beside.run();
    EXPECT_EQ(beside.i(0), 0);
    // The margin lo - 1e-5 is held at double: a segment on the float
    // nearest it (-9.99999975e-06, just inside) is kept whole.
    const float margin = -1e-5f;
    OpCall onFace(*ctx, "clip@IVVVV",
                  {UI(-1), U('V', {margin, 0.5f, 0.5f}), U('V', {margin, 0.6f, 0.5f}),
                   U('V', {0, 0, 0}), U('V', {1, 1, 1})});
    onFace.run();
    EXPECT_EQ(onFace.i(0), 1);
    EXPECT_EQ(onFace.comps(1), (std::vector<float>{margin, 0.5f, 0.5f}));
    EXPECT_EQ(onFace.comps(2), (std::vector<float>{margin, 0.6f, 0.5f}));
    const int *refs = ctx->findOp("clip@IVVP")->getRefList();
    EXPECT_EQ(refs[0], 0);
    EXPECT_EQ(refs[1], ~1);
    EXPECT_EQ(refs[2], ~2);
    EXPECT_EQ(refs[3], QEL_REFLIST_END);
}

// The element loops of the clip and Fresnel ops. Clip visits every
// active element whatever the varying bits, so a uniform result holds the
// code of the last active element and inactive end points stay as they
// are. Fresnel picks its path by kr, not by its first argument: with kr
// uniform the factors come once from element 0 even when the incident
// vector varies. Hand values: the plane y - 1 = 0; at normal incidence
// with eta 1.5, kr = ((1.5 - 1) / (1.5 + 1))^2 = 0.04 and
// kt = (1 - kr) x 1.5^2 = 2.16.
TEST_F(QEL_LibMathTest, ClipAndFresnelElementLoops)
{
    const std::vector<float> plane = {0, 1, 0, -1};
    struct ClipCase {
        const char *what;
        std::vector<uint8_t> mask;
        int32_t code;
    } clips[] = {
        {"all active: the third element's code", {0, 0, 0}, 0},
        {"third inactive: the first element's code", {0, 1, 1}, 1},
        {"all inactive: nothing written", {1, 1, 1}, -7},
    };
    for (const ClipCase &c : clips) {
        SCOPED_TRACE(c.what);
        OpCall call(*ctx, "clip@IVVP",
                    {UI(-7), Vy('V', {0, 0, 0, 0, 5, 0, 0, 2, 0}),
                     Vy('V', {0, 2, 0, 0, 6, 0, 0, 3, 0}), U('P', plane)},
                    3, c.mask);
        EXPECT_EQ(call.run(), 5);
        EXPECT_EQ(call.i(0), c.code);
        // Element 0, when active, keeps its part below the plane.
        EXPECT_EQ(call.comps(2, 0), c.mask[0] ? (std::vector<float>{0, 2, 0})
                                              : (std::vector<float>{0, 1, 0}));
        // Element 1 (wholly above) is never moved; element 2 neither.
        EXPECT_EQ(call.comps(1, 1), (std::vector<float>{0, 5, 0}));
        EXPECT_EQ(call.comps(2, 2), (std::vector<float>{0, 3, 0}));
    }
    // A varying result takes each active element's own code.
    OpCall each(*ctx, "clip@IVVP",
                {VI({-7, -7, -7}), Vy('V', {0, 0, 0, 0, 5, 0, 0, 2, 0}),
                 Vy('V', {0, 2, 0, 0, 6, 0, 0, 3, 0}), U('P', plane)},
                3, {0, 1, 0});
    each.run();
    EXPECT_EQ(each.i(0, 0), 1);
    EXPECT_EQ(each.i(0, 1), -7);
    EXPECT_EQ(each.i(0, 2), 0);

    for (bool masked : {true, false}) {
        SCOPED_TRACE(masked ? "masked" : "unmasked");
        OpCall f(*ctx, "fresnel@VVFFF",
                 {Vy('V', {0, -1, 0, 0.6f, -0.8f, 0}), U('V', {0, 1, 0}), UF(1.5f), UF(-1),
                  UF(-1)},
                 2);
        EXPECT_EQ(f.run(masked), 6);
        EXPECT_NEAR(f.f(3), 0.04f, 1e-6f);
        EXPECT_NEAR(f.f(4), 2.16f, 1e-5f);
    }
}

// Row vector v times the 3x3 matrix m.
std::vector<float> rowTimes(const std::vector<float> &v, const std::vector<float> &m)
{
    std::vector<float> r(3);
    for (int j = 0; j < 3; j++)
        r[j] = (float)((double)v[0] * m[j] + (double)v[1] * m[3 + j] + (double)v[2] * m[6 + j]);
    return r;
}

TEST_F(QEL_LibMathTest, MatrixBuilders)
{
    const std::vector<float> id4 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    {
        OpCall s(*ctx, "scale@4V", {U('4', id4), U('V', {2, 2, 2})});
        s.run();
        OpCall t(*ctx, "translate@4V", {U('4', s.comps(0)), U('V', {1, 0, 0})});
        t.run();
        std::vector<float> m = t.comps(0);
        EXPECT_EQ(std::vector<float>(m.begin() + 12, m.end()), (std::vector<float>{1, 0, 0, 1}));
        OpCall t2(*ctx, "translate@4V", {U('4', id4), U('V', {1, 0, 0})});
        t2.run();
        OpCall s2(*ctx, "scale@4V", {U('4', t2.comps(0)), U('V', {2, 2, 2})});
        s2.run();
        m = s2.comps(0);
        EXPECT_EQ(std::vector<float>(m.begin() + 12, m.end()), (std::vector<float>{2, 0, 0, 1}));
    }
    const std::vector<float> id3 = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    {
        OpCall r(*ctx, "rotate@3FV", {U('3', id3), UF((float)M_PI / 2), U('V', {0, 0, 1})});
        r.run();
        std::vector<float> v = rowTimes({1, 0, 0}, r.comps(0));
        EXPECT_NEAR(v[0], 0, 1e-7);
        EXPECT_NEAR(v[1], 1, 1e-7);
    }
    {
        OpCall d(*ctx, "determinant@F4",
                 {UF(-1), U('4', {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5})});
        d.run();
        EXPECT_EQ(d.f(0), 120.0f);
        OpCall d3(*ctx, "determinant@F3", {UF(-1), U('3', {2, 1, 0, 0, 3, 0, 1, 0, 4})});
        d3.run();
        EXPECT_EQ(d3.f(0), 24.0f);
    }
    {
        OpCall h(*ctx, "dihedral@3VV", {U('3', id3), U('V', {1, 0, 0}), U('V', {0, 1, 0})});
        h.run();
        std::vector<float> turned = rowTimes({1, 0, 0}, h.comps(0));
        EXPECT_NEAR(turned[0], 0, 1e-7);
        EXPECT_NEAR(turned[1], 1, 1e-7);
        EXPECT_NEAR(turned[2], 0, 1e-7);
        OpCall same(*ctx, "dihedral@3VV", {U('3', id3), U('V', {0, 1, 0}), U('V', {0, 1, 0})});
        same.run();
        EXPECT_EQ(same.comps(0), id3);
        // Neither direction is normalised: from of no length gives
        // -(2 h hT - I) with h = to, which is no rotation.
        OpCall none(*ctx, "dihedral@3VV", {U('3', id3), U('V', {0, 0, 0}), U('V', {0, 1, 0})});
        none.run();
        EXPECT_EQ(none.comps(0), (std::vector<float>{1, 0, 0, 0, -1, 0, 0, 0, 1}));
        // Opposite directions: a half turn about an axis perpendicular to
        // from, which carries from onto to.
        OpCall opp(*ctx, "dihedral@3VV", {U('3', id3), U('V', {0, 0, 1}), U('V', {0, 0, -1})});
        opp.run();
        EXPECT_EQ(rowTimes({0, 0, 1}, opp.comps(0)), (std::vector<float>{0, 0, -1}));
        std::vector<float> m = opp.comps(0);
        OpCall sq(*ctx, "mul@33", {U('3', m), U('3', m)});
        sq.run();
        EXPECT_EQ(sq.comps(0), id3);
    }
    {
        OpCall la(*ctx, "lookat@3VV", {U('3', id3), U('V', {0, 0, 0}), U('V', {0, 0, -5})});
        la.run();
        EXPECT_EQ(la.comps(0), id3);
        OpCall back(*ctx, "lookat@3VV", {U('3', id3), U('V', {0, 0, 0}), U('V', {0, 0, 5})});
        back.run();
        std::vector<float> m = back.comps(0);
        const float want[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
        for (int k = 0; k < 9; k++)
            EXPECT_NEAR(m[k], want[k], 1e-6) << k;
        OpCall roll(*ctx, "lookat@3VVF",
                    {U('3', id3), U('V', {0, 0, 0}), U('V', {0, 0, -5}), UF(90)});
        roll.run();
        m = roll.comps(0);
        const float rz[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
        for (int k = 0; k < 9; k++)
            EXPECT_NEAR(m[k], rz[k], 1e-6) << k;
        OpCall up(*ctx, "lookat@3VVV",
                  {U('3', id3), U('V', {0, 0, 0}), U('V', {0, 0, -1}), U('V', {0, 1, 0})});
        up.run();
        EXPECT_EQ(up.comps(0), id3);
        OpCall parallel(*ctx, "lookat@3VVV",
                        {U('3', std::vector<float>(9, 7)), U('V', {0, 0, 0}), U('V', {0, 0, -1}),
                         U('V', {0, 0, 1})});
        parallel.run();
        EXPECT_EQ(parallel.comps(0), id3);
    }
}

// The element loops of the matrix ops, worked by hand on scale@3V (M =
// M x diag(s)) and invert@44. A varying matrix over several elements is
// updated element by element with each element's own scale, inactive
// elements kept; a uniform matrix is updated once, from element 0 of a
// varying scale; a varying result of a uniform matrix gets the one
// inverse in every active element.
TEST_F(QEL_LibMathTest, MatrixElementLoops)
{
    const std::vector<float> id3 = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<float> three;
    for (int e = 0; e < 3; e++)
        three.insert(three.end(), id3.begin(), id3.end());
    {
        OpCall c(*ctx, "scale@3V", {Vy('3', three), Vy('V', {2, 3, 4, 5, 6, 7, 8, 9, 10})}, 3,
                 {0, 1, 0});
        c.run();
        const float diag[3][3] = {{2, 3, 4}, {1, 1, 1}, {8, 9, 10}};
        for (int e = 0; e < 3; e++)
            for (int r = 0; r < 3; r++)
                for (int k = 0; k < 3; k++)
                    EXPECT_EQ(c.f(0, e, 3 * r + k), r == k ? diag[e][r] : 0.0f)
                        << "element " << e << " entry " << r << k;
    }
    {
        OpCall c(*ctx, "scale@3V", {U('3', id3), Vy('V', {2, 3, 4, 5, 6, 7, 8, 9, 10})}, 3);
        c.run();
        EXPECT_EQ(c.comps(0), (std::vector<float>{2, 0, 0, 0, 3, 0, 0, 0, 4}));
    }
    {
        std::vector<float> old(48, 7.0f);
        OpCall c(*ctx, "invert@44",
                 {Vy('4', old), U('4', {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1})}, 3,
                 {0, 0, 1});
        c.run();
        // The inverse of diag(2, 4, 8) with translation (1, 2, 3).
        const std::vector<float> want = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0,
                                         0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1};
        for (int e = 0; e < 3; e++)
            for (int k = 0; k < 16; k++)
                EXPECT_NEAR(c.f(0, e, k), e == 2 ? 7.0f : want[size_t(k)], 1e-6)
                    << "element " << e << " entry " << k;
    }
}

// The rotation ops are the math library's own builders, not copies of
// their steps: on random inputs each op gives the library's bits.
TEST_F(QEL_LibMathTest, RotationOpsAreTheLibraryBuilders)
{
    std::mt19937 rng(20270101);
    std::uniform_real_distribution<float> u(-4.0f, 4.0f);
    auto vec = [&] { return std::vector<float>{u(rng), u(rng), u(rng)}; };
    auto utv = [](const std::vector<float> &v) { return UT_Vector3(v[0], v[1], v[2]); };
    auto words3 = [](const UT_Matrix3 &m) {
        std::vector<float> w;
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                w.push_back(m[i][j]);
        return w;
    };
    const std::vector<float> id3 = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int n = 0; n < 200; n++) {
        SCOPED_TRACE(n);
        const std::vector<float> a = vec(), b = vec(), c = vec();
        const float roll = 90.0f * u(rng);
        UT_Matrix3 want;
        UT_Matrix3::lookAt(utv(a), utv(b), want, roll);
        OpCall roller(*ctx, "lookat@3VVF", {U('3', id3), U('V', a), U('V', b), UF(roll)});
        roller.run();
        EXPECT_EQ(roller.comps(0), words3(want));
        UT_Matrix3::makeLookAt(utv(a), utv(b), utv(c), want);
        OpCall up(*ctx, "lookat@3VVV", {U('3', id3), U('V', a), U('V', b), U('V', c)});
        up.run();
        EXPECT_EQ(up.comps(0), words3(want));
        UT_Vector3 from = utv(a), to = utv(b), half;
        want = UT_Matrix3::rotationBetween(from, to, half, 0);
        OpCall d(*ctx, "dihedral@3VV", {U('3', id3), U('V', a), U('V', b)});
        d.run();
        EXPECT_EQ(d.comps(0), words3(want));
        UT_Matrix3 m(u(rng), u(rng), u(rng), u(rng), u(rng), u(rng), u(rng), u(rng), u(rng));
        const std::vector<float> start = words3(m);
        UT_Vector3 axis = utv(c);
        m.rotate(axis, roll, 0);
        OpCall r(*ctx, "rotate@3FV", {U('3', start), UF(roll), U('V', c)});
        r.run();
        EXPECT_EQ(r.comps(0), words3(m));
    }
}

// rgbtohsv against Python's colorsys for chromatic colours; the last hue
// is handed to greys, in element order.
TEST_F(QEL_LibMathTest, ColourConversions)
{
    struct Case {
        const char *op;
        std::vector<float> in, want;
    };
    const Case cases[] = {
        {"rgbtohsv@VV", {1, 0, 0}, {0, 1, 1}},
        {"rgbtohsv@VV", {0, 1, 0}, {1.0f / 3, 1, 1}},
        {"rgbtohsv@VV", {0, 0, 1}, {2.0f / 3, 1, 1}},
        {"rgbtohsv@VV", {1, 0, 1}, {5.0f / 6, 1, 1}},
        {"hsvtorgb@VV", {0.5f, 1, 1}, {0, 1, 1}},
        {"hsvtorgb@VV", {-0.5f, 1, 1}, {0, 1, 1}},
        {"hsvtorgb@VV", {1.5f, 1, 1}, {0, 1, 1}},
        {"hsvtorgb@VV", {0.5f, 2, 1}, {0, 1, 1}},
        {"hsvtorgb@VV", {0.5f, 0, 0.25f}, {0.25f, 0.25f, 0.25f}},
        {"hsvtorgb@VV", {kInf, 1, 0.5f}, {0.5f, 0.5f, 0.5f}},
        {"hsvtorgb@VV", {kNaN, 1, 0.5f}, {0.5f, 0.5f, 0.5f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.in[0]));
        OpCall call(*ctx, c.op, {U('V', {-1, -1, -1}), U('V', c.in)});
        call.run();
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(call.f(0, 0, k), c.want[k], 2e-7) << k;
    }
    OpCall lum(*ctx, "luminance@FFFF", {UF(0), UF(1), UF(1), UF(1)});
    lum.run();
    EXPECT_EQ(lum.f(0), 1.0f);

    // hsvtorgb sets the last hue; a grey then takes it.
    OpCall set(*ctx, "hsvtorgb@VFFF", {U('V', {0, 0, 0}), UF(0.25f), UF(0), UF(0.5f)});
    set.run();
    OpCall grey(*ctx, "rgbtohsv@VFFF", {U('V', {0, 0, 0}), UF(0.5f), UF(0.5f), UF(0.5f)});
    grey.run();
    EXPECT_EQ(grey.comps(0), (std::vector<float>{0.25f, 0, 0.5f}));

    // Red, grey, blue, grey in one varying run: the greys get 0 and 2/3.
    OpCall run(*ctx, "rgbtohsv@VV",
               {Vy('V', std::vector<float>(12, 0)),
                Vy('V', {1, 0, 0, 0.5f, 0.5f, 0.5f, 0, 0, 1, 0.2f, 0.2f, 0.2f})},
               4);
    run.run();
    EXPECT_EQ(run.f(0, 1, 0), 0.0f);
    EXPECT_NEAR(run.f(0, 3, 0), 2.0f / 3, 1e-7);

    if (!kvtest::haveProgram("/usr/bin/python3"))
        return;
    // colorsys over a grid of chromatic colours.
    std::string out;
    ASSERT_EQ(kvtest::runCommand(
                  "/usr/bin/python3 -c \"import colorsys\n"
                  "for r in range(5):\n"
                  "  for g in range(5):\n"
                  "    for b in range(5):\n"
                  "      c=(r/4,g/4,b/4)\n"
                  "      h,s,v=colorsys.rgb_to_hsv(*c)\n"
                  "      print(*c,h,s,v) if s>0 else None\"",
                  &out),
              0);
    std::istringstream is(out);
    float r, g, b, h, s, v;
    int n = 0;
    while (is >> r >> g >> b >> h >> s >> v) {
        OpCall call(*ctx, "rgbtohsv@VFFF", {U('V', {0, 0, 0}), UF(r), UF(g), UF(b)});
        call.run();
        EXPECT_NEAR(call.f(0, 0, 0), h, 1e-6) << r << " " << g << " " << b;
        EXPECT_NEAR(call.f(0, 0, 1), s, 1e-6);
        EXPECT_EQ(call.f(0, 0, 2), v);
        OpCall back(*ctx, "hsvtorgb@VV", {U('V', {0, 0, 0}), U('V', call.comps(0))});
        back.run();
        EXPECT_NEAR(back.f(0, 0, 0), r, 1e-6);
        EXPECT_NEAR(back.f(0, 0, 1), g, 1e-6);
        EXPECT_NEAR(back.f(0, 0, 2), b, 1e-6);
        ++n;
    }
    EXPECT_GT(n, 100);
}

} // namespace
