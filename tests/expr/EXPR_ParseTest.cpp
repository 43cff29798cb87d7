// The expression language as users see it: the token stream, operator
// levels and associativity, type-directed operator choice, error numbers,
// and the cost of deeply nested expressions.
#include "tests/expr/ExprTestFixture.h"

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Renders a token stream as words: "d:1.5", "e:name", "(", ")", "[",
// "]" (the two-byte bracket forms), other codes as their numbers.
std::string
renderTokens(const char *t)
{
    // The stream is a run of one-byte codes ended by a zero byte. Codes listed together in the
    // switch below are followed by text with its own terminating zero, so the loop must step over
    // a whole token at a time; the rest are one byte each.
    std::string out;
    while (*t) {
        // The unsigned form keeps codes above 127 positive when the default branch prints them as
        // numbers.
        unsigned char code = (unsigned char)*t;
        if (!out.empty())
            out += ' ';
        switch (code) {
        case 'd': case 'e': case 'f': case 'g': case 'h': case 'i': case 'u':
            out += (char)code;
            out += ':';
            out += t + 1;
            // Skips the code byte, the text and its zero. For "1.5" that is 3 + 2 = 5 bytes. A
            // token with empty text, as a lone "$" gives, still moves two bytes, so its zero is
            // not taken for the end of the stream.
            t += strlen(t + 1) + 2;
            // Goes back to the loop test without the single-byte step at the bottom, which would
            // land one byte inside the next token.
            continue;
        case 'n': out += '('; break;
        case 'o': out += ')'; break;
        // A closing square bracket shows up as two words, ")" and then "q", and an opening one as
        // "30 (", so "v[1]" reads "e:v 30 ( d:1 ) q".
        case 'q': out += 'q'; break;
        case 'r': out += '}'; break;
        default: out += std::to_string(code); break;
        }
        t++;
    }
    return out;
}

// The instructions of a compiled program: "push:<type>", "call:<name>",
// "op:<token>:<left>,<right>" (unary: "op:<token>:<operand>").
std::string
renderProgram(const EXPR_Instruction *in)
{
    // An empty instruction list gives an empty string, which is what the ")(" row of
    // TypeDirectedChoices expects.
    std::string out;
    for (; in; in = in->next) {
        if (!out.empty())
            out += ' ';
        switch (in->kind) {
        case EXPR_INSTR_PUSH:
            // The type is shown and the value is not, so "1 + 2" gives two equal "push:0" words.
            // In the expected programs 0 stands for a number, 1 for a string and 5 for a vector.
            out += "push:" + std::to_string(EXPRtypeId(in->u.cell));
            break;
        case EXPR_INSTR_CALL:
            out += std::string("call:") + in->u.function->name;
            break;
        case EXPR_INSTR_OPERATOR: {
            const EXPR_Operator *op = in->u.op;
            out += "op:" + std::to_string(op->token) + ":";
            // A unary operator has its operand type in rightType, so leftType is printed for
            // binary operators alone: "-vector3(1,2,3)" ends in "op:2:5".
            if (op->binary)
                out += std::to_string(op->leftType) + ",";
            out += std::to_string(op->rightType);
            break;
        }
        }
    }
    return out;
}

// Both helpers clear the global error number before they start and again before they return, so
// one case cannot leak its error into the next. The number must therefore be copied out before the
// final clear.
class EXPR_ParseTest : public ExprTestFixture {
protected:
    // Compiles source directly; returns the program's rendering, or
    // "fail:<error>" when it does not compile.
    static std::string compile(const char *source, bool memo = true)
    {
        char tokens[EXPR_TOKEN_BUFFER];
        EXPRclearError();
        EXPR_Expression *expr = EXPRnewExpression();
        std::string out;
        if (EXPRtokenize(source, tokens) < 0) {
            out = "fail:" + std::to_string(EXPRerrorNumber);
        } else {
            // Order matters: tokenize, fix the tokens, then compile. The tokens() helper runs the
            // same first two steps, so what it renders is the stream the compiler is given here.
            EXPRfixTokens(tokens);
            if (EXPRcompile(expr, tokens, memo) < 0)
                out = "fail:" + std::to_string(EXPRerrorNumber);
            else
                out = renderProgram(expr->program);
        }
        // The program is rendered into a separate string before this point, because the renderer
        // walks instructions reached through the expression.
        EXPRfreeExpression(expr);
        EXPRclearError();
        return out;
    }

    static std::string tokens(const char *source, int *error = nullptr)
    {
        char buf[EXPR_TOKEN_BUFFER];
        EXPRclearError();
        int r = EXPRtokenize(source, buf);
        if (error)
            *error = EXPRerrorNumber;
        EXPRclearError();
        // The buffer is fixed and rendered after a successful tokenization alone; a failure is
        // reported by the word "fail" and the error number.
        if (r < 0)
            return "fail";
        EXPRfixTokens(buf);
        return renderTokens(buf);
    }
};

TEST_F(EXPR_ParseTest, TokenStreams)
{
    // Number scanning stops where the text no longer continues a number: "2e" is 2 and the name e,
    // and "1.2.3" is 1.2 and .3. Backslashes stay in string text, an unclosed quote or "${" runs
    // to the end of the source, and braces inside "${...}" nest.
    struct Case {
        const char *source;
        const char *tokens;
    } cases[] = {
        {"2e", "d:2 e:e"},
        {"1.2.3", "d:1.2 d:.3"},
        {"2.5e-3x 4E+2 5e+", "d:2.5e-3 e:x d:4E+2 d:5 e:e 1"},
        {"\"a\\\"b\" 'c'", "g:a\\\"b h:c"},
        {"\"open", "g:open"},
        {"$1", "u: d:1"},
        {"$F2_x+$", "u:F2_x 1 u:"},
        {"${my var}x ${a{b}c}", "u:{my var} e:x u:{a{b}c}"},
        {"${abc", "u:{abc"},
        {"foo(x) foo (x)", "f:foo ( e:x ) f:foo ( e:x )"},
        {"v[1]", "e:v 30 ( d:1 ) q"},
        {"{}", "31 }"},
        {"a#b:c.d{e} ~x \\y", "e:a#b:c.d{e} e:~x e:\\y"},
        {"!a != b == c = d", "7 e:a 9 e:b 8 e:c 32 e:d"},
        {"< <= > >= && & || |", "10 11 12 13 14 22 15 23"},
        {"+ - * / ^ % , ? : . @", "1 2 3 4 5 6 16 20 21 24 26"},
        {")(", ") ("},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tokens(c.source), c.tokens) << c.source;
}

TEST_F(EXPR_ParseTest, TokenizerErrors)
{
    // Brackets are judged by their balance over the whole source. "1)" fails here, while ")("
    // passes the tokenizer in TokenStreams and fails later, in ErrorNumbers, with a stack error.
    struct Case {
        const char *source;
        int error;
    } cases[] = {
        {"a # b", EXPR_ERR_SYNTAX},  {"1;2", EXPR_ERR_SYNTAX},
        {"`ls`", EXPR_ERR_SYNTAX},   {"1\x01", EXPR_ERR_SYNTAX},
        {"\xc3\xa9", EXPR_ERR_SYNTAX}, {"(1", EXPR_ERR_BRACING},
        {"1)", EXPR_ERR_BRACING},    {"v[1", EXPR_ERR_BRACING},
        {"{", EXPR_ERR_BRACING},
    };
    for (const Case &c : cases) {
        int error = 0;
        EXPECT_EQ(tokens(c.source, &error), "fail") << c.source;
        EXPECT_EQ(error, c.error) << c.source;
    }
}

TEST_F(EXPR_ParseTest, TokenBufferOverflowFailsCleanly)
{
    // A token form longer than the 4096-byte buffer fails with error 7:
    // writing on would overrun the buffer, and cutting the stream short
    // would evaluate a different, shorter expression as if it were this one.
    // 1500 "1+" pairs need far more than the buffer's 4096 bytes.
    std::string source;
    // Each "11+" takes five token bytes: the code, two digits, a zero and the operator. That makes
    // 7500 bytes for 1500 rounds.
    for (int i = 0; i < 1500; i++)
        source += "11+";
    source += "1";
    // The 64 extra bytes hold a known pattern, so a write just past the limit changes one of them
    // and stays inside the vector's own memory.
    std::vector<char> buf(EXPR_TOKEN_BUFFER + 64, '\x5a');
    EXPRclearError();
    EXPECT_EQ(EXPRtokenize(source.c_str(), buf.data()), -1);
    EXPECT_EQ(EXPRerrorNumber, EXPR_ERR_UNKNOWN);
    for (size_t i = EXPR_TOKEN_BUFFER; i < buf.size(); i++)
        ASSERT_EQ(buf[i], '\x5a') << "written past the buffer at " << i;

    int error = 0;
    EXPECT_EQ(evalFloat(source.c_str(), &error), 0.0f);
    EXPECT_EQ(error, EXPR_ERR_UNKNOWN);

    // A single long string literal is caught the same way.
    std::string longText = "'" + std::string(5000, 'x') + "'";
    EXPECT_EQ(evalString(longText.c_str(), &error), "");
    EXPECT_EQ(error, EXPR_ERR_UNKNOWN);

    // Just under the limit still works: 4000 bytes of one string token.
    std::string fits = "'" + std::string(4000, 'y') + "'";
    // The token needs its code, 4000 characters and a zero, 4002 bytes in all, which leaves room
    // for the end of the stream.
    EXPECT_EQ(evalString(fits.c_str(), &error).size(), 4000u);
    EXPECT_EQ(error, 0);
}

TEST_F(EXPR_ParseTest, FloatValues)
{
    // "2^3^2" groups from the left: 8^2 = 64. Unary minus binds tighter than "^", so "-2^2" is 4,
    // but "!" takes the whole sum: "!0 + 1" is !(1) = 0. "&&" and "||" share one level: "1 || 0 &&
    // 0" is (1 || 0) && 0 = 0. Two vectors multiply as a cross product, whose first component here
    // is 2*6 - 3*5 = -3.
    struct Case {
        const char *source;
        float value;
    } cases[] = {
        {"1+2*3", 7},          {"10-4-3", 3},       {"8/4/2", 1},
        {"2^3^2", 64},         {"-2^2", 4},         {"2*-3", -6},
        {"--2", 2},            {"+-+2", -2},        {"7%4", 3},
        {"!0 + 1", 0},         {"!1 == 0", 1},      {"(!0) + 1", 2},
        {"!(0) + 1", 0},
        {"1 || 0 && 0", 0},    {"0 && 1 || 1", 1},  {"0.5 && 1", 0},
        {"1 < 2 == 1", 1},     {"3 >= 3", 1},       {"2 != 2", 0},
        {"1/0", 0},            {"log(0)", 0},       {"sin(90)", 1},
        {"max(2, 5)", 5},      {"1 2", 1},          {"1 = 2", 1},
        {"2e", 2},             {"1.2.3", 1.2f},     {"2.5e1", 25},
        {"2e+1", 20},          {".5", 0.5f},        {"5.", 5},
        {"(((4)))", 4},        {"strcmp(abc, 'abc')", 0},
        {"strlen(\"a\\\"b\")", 4},
        {"vector3(1,2,3)[1]", 2},
        {"(vector3(1,2,3) * 2)[2]", 6},
        {"(2 * vector3(1,2,3))[0]", 2},
        {"(vector3(1,2,3) * vector3(4,5,6))[0]", -3},
        {"vector3(1,2,3)[1+1]", 3},
        {"a == !b", 0},
        {"if(-1, 2, 3)", 3},
    };
    for (const Case &c : cases) {
        // Starting from -1 shows that the evaluation itself reported 0, and not that the variable
        // was left untouched.
        int error = -1;
        float value = evalFloat(c.source, &error);
        EXPECT_EQ(error, 0) << c.source;
        EXPECT_FLOAT_EQ(value, c.value) << c.source;
    }
}

TEST_F(EXPR_ParseTest, StringValues)
{
    // An index past the end gives an empty string without an error, and a bare name such as rand
    // is its own text unless it is called. In "a + (!b)" the number 1 is joined on as text.
    struct Case {
        const char *source;
        const char *text;
    } cases[] = {
        {"'abc'[1]", "b"},
        {"'abc'[5]", ""},
        {"'ab' + 'cd' + 'e'", "abcde"},
        {"rand", "rand"},
        {"a = b", "a"},
        {"a + (!b)", "a1"},
        {"'a\\'b'", "a\\'b"},
        {"\"a\\\"b\"", "a\\\"b"},
        {"vector3(1,2,3)", "[1,2,3]"},
        {"1.5", "1.5"},
    };
    for (const Case &c : cases) {
        int error = -1;
        EXPECT_EQ(evalString(c.source, &error), c.text) << c.source;
        EXPECT_EQ(error, 0) << c.source;
    }
}

TEST_F(EXPR_ParseTest, ErrorNumbers)
{
    // Close neighbours fail differently. Too few arguments give an argument count error, but too
    // many give a stack error. "(1 2)" fails although "1 2" evaluates to 1, and "a + !b" needs the
    // brackets of "a + (!b)" to work.
    struct Case {
        const char *source;
        int error;
    } cases[] = {
        {"", EXPR_ERR_STACK},
        {"1 +", EXPR_ERR_STACK},
        {")(", EXPR_ERR_STACK},
        {"a + !b", EXPR_ERR_STACK},
        {"max(1, 2, 3)", EXPR_ERR_STACK},
        {"max(1)", EXPR_ERR_ARG_COUNT},
        {"sin()", EXPR_ERR_ARG_COUNT},
        {"sin(1", EXPR_ERR_BRACING},
        {"nosuchfunction(1)", EXPR_ERR_UNKNOWN_FUNCTION},
        {"1 + nosuchfunction(1)", EXPR_ERR_UNKNOWN_FUNCTION},
        {"$1", EXPR_ERR_UNDEFINED_VARIABLE},
        {"$NO_SUCH_VARIABLE_FOR_EXPR_TESTS", EXPR_ERR_UNDEFINED_VARIABLE},
        {"a # b", EXPR_ERR_SYNTAX},
        {"(1", EXPR_ERR_BRACING},
        {"()", EXPR_ERR_UNKNOWN},
        {"(1 2)", EXPR_ERR_UNKNOWN},
        {"pow(-8, 0.5)", EXPR_ERR_BAD_OPERATION},
        {"sin(nosuchfunction(1))", EXPR_ERR_UNKNOWN_FUNCTION},
        {"(nosuchfunction(1))", EXPR_ERR_UNKNOWN_FUNCTION},
    };
    for (const Case &c : cases) {
        int error = -1;
        EXPECT_EQ(evalFloat(c.source, &error), 0.0f) << c.source;
        EXPECT_EQ(error, c.error) << c.source;
        if (c.error == EXPR_ERR_BAD_OPERATION)
            continue;  // only a float result is checked for NaN
        EXPECT_EQ(evalString(c.source, &error), "") << c.source;
        EXPECT_EQ(error, c.error) << c.source;
    }
}

// The operator variant chosen for each pair of operand types, and the
// same choice with and without the dry-run memo.
TEST_F(EXPR_ParseTest, TypeDirectedChoices)
{
    // One string operand turns "+" into joining, so "1 + a" uses the 1,1 variant, whereas unary
    // minus on '5' uses the number variant. "1 +" compiles without complaint; its missing operand
    // is found when it is evaluated.
    struct Case {
        const char *source;
        const char *program;
    } cases[] = {
        {"vector3(1,2,3) * 2",
         "push:0 push:0 push:0 call:vector3 push:0 op:3:5,0"},
        {"2 * vector3(1,2,3)",
         "push:0 push:0 push:0 push:0 call:vector3 op:3:0,5"},
        {"'a' + 'b'", "push:1 push:1 op:1:1,1"},
        {"vector3(1,2,3)[1]",
         "push:0 push:0 push:0 call:vector3 push:0 op:30:5,0"},
        {"'abc'[1]", "push:1 push:0 op:30:1,0"},
        {"-vector3(1,2,3)", "push:0 push:0 push:0 call:vector3 op:2:5"},
        {"-'5'", "push:1 op:2:0"},
        {"1 + 2", "push:0 push:0 op:1:0,0"},
        {"a + 1", "push:1 push:0 op:1:1,1"},
        {"1 + a", "push:0 push:1 op:1:1,1"},
        {"a + (!b)", "push:1 push:1 op:7:0 op:1:1,1"},
        {"max(1, 2)", "push:0 push:0 call:max"},
        {"1 +", "push:0 op:1:0,0"},
        {")(", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(compile(c.source), c.program) << c.source;
        EXPECT_EQ(compile(c.source, false), c.program) << c.source << " (no memo)";
    }

    // Larger mixtures: the memo must not change a single choice.
    const char *mixtures[] = {
        "((vector3(1,2,3) * 2) * (2 * vector3(4,5,6)))[1] + 'x'[0]",
        "-(vector3(1,2,3) + 1)[2] * -2 ^ 'a' + !(1, 2)",
        "strcat('a', 'b')[1] + vector3(1,2,3)[strlen('ab')]",
        "(1 + (vector3(1,2,3) - (2 * (vector3(1,1,1) / 2))))[0] == 1",
        "a + !b + (c == !d) * -+-e[1][0]",
        "vector('[1 2 3]') * matrix('[[1,0][0,1]]') * 2 + 1 - +v",
        "1 + + + 2 * * 3 , , 4 [ 5 ] 6 7",
    };
    for (const char *source : mixtures) {
        std::string memo = compile(source);
        std::string plain = compile(source, false);
        EXPECT_EQ(memo, plain) << source;
        // Two failures with the same number would also compare equal, so the sources must be shown
        // to compile. The last mixture is deliberately malformed and still has to.
        EXPECT_NE(memo.substr(0, 5), "fail:") << source;
    }
}

// The memo also replays the errors of the dry runs it skips.
TEST_F(EXPR_ParseTest, MemoKeepsErrors)
{
    const char *sources[] = {
        "1 + nosuchfunction(1) * 2", "1 + $NO_SUCH_VARIABLE_FOR_EXPR_TESTS",
        "-(-(sin()))",               "1 + (2 + (3 + ()))",
        "vector3(1,2,3)[nosuch(1)]",
    };
    // compile() puts the error number in its result, so equality covers which error was raised as
    // well as the fact of failing.
    for (const char *source : sources) {
        std::string memo = compile(source);
        std::string plain = compile(source, false);
        EXPECT_EQ(memo, plain) << source;
        EXPECT_EQ(memo.substr(0, 5), "fail:") << source;
    }
}

double
secondsToEvaluate(const std::string &source, float expected)
{
    // The measured span runs from creating the expression to freeing it, so parsing is counted
    // whether it happens when the source is set or at evaluation.
    auto start = std::chrono::steady_clock::now();
    EXPR_Expression *expr = EXPRnewExpression();
    EXPRsetSource(expr, source.c_str());
    EXPRclearError();
    float value = EXPRevalFloat(expr);
    // Read before the expression is freed and the error cleared, so it reflects the evaluation.
    EXPECT_EQ(EXPRerrorNumber, 0) << source.substr(0, 60);
    EXPECT_FLOAT_EQ(value, expected) << source.substr(0, 60);
    EXPRfreeExpression(expr);
    EXPRclearError();
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(end - start).count();
}

// Right-nested forms hold one pending value per level, more than the value
// stack takes, so they are only compiled; left-nested ones are evaluated.
TEST_F(EXPR_ParseTest, DeepNestingCompilesQuickly)
{
    // If every level compiled its operand twice, 200 levels would mean about 2^200 steps, so a
    // lost memo shows up as a timeout. Keep the depth even: the halvings and doublings in
    // leftVectors must cancel, and the negations in unary must give back 1.
    const int depth = 200;
    std::string parens = "1", calls = "1", unary = "1", chain = "1";
    std::string vectors = "vector3(1,2,3)", scalars = "vector3(1,2,3)";
    std::string leftParens = "1", leftVectors = "vector3(1,2,3)";
    for (int i = 0; i < depth; i++) {
        parens = "(1+" + parens + ")";
        calls = "abs(" + calls + ")";
        unary = "-(" + unary + ")";
        chain += i % 2 ? "+1" : "*1";
        vectors = "(2*" + vectors + "*1)";
        scalars = "(1*" + scalars + "*'x'[0])";
        leftParens = "(" + leftParens + "+1)";
        leftVectors = "(" + leftVectors + (i % 2 ? "*2)" : "/2)");
    }
    // Prefix chains whose operand type differs from the type current
    // before them.
    std::string negated = std::string(1500, '-') + "vector3(1,2,3)";
    std::string notted = "1 + " + std::string(1500, '!') + "'a'";
    const std::string right[] = {parens,  calls,   unary, vectors,
                                 scalars, negated, notted};
    for (const std::string &source : right) {
        auto start = std::chrono::steady_clock::now();
        std::string program = compile(source.c_str());
        double seconds = std::chrono::duration<double>(
                             std::chrono::steady_clock::now() - start)
                             .count();
        // A quick failure would meet the time limit too, so success is checked first.
        EXPECT_NE(program.substr(0, 5), "fail:") << program << source.substr(0, 60);
        EXPECT_LT(seconds, 1.0) << source.substr(0, 60);
    }
    EXPECT_LT(secondsToEvaluate(calls, 1.0f), 1.0);
    EXPECT_LT(secondsToEvaluate(unary, 1.0f), 1.0);
    // Odd rounds add 1 and even rounds multiply by 1, so 200 rounds give 1 + 100 = 101.
    EXPECT_LT(secondsToEvaluate(chain, depth / 2 + 1.0f), 1.0);
    EXPECT_LT(secondsToEvaluate(leftParens, depth + 1.0f), 1.0);
    // 100 halvings and 100 doublings restore the vector, whose component 2 is 3.
    EXPECT_LT(secondsToEvaluate(leftVectors + "[2]", 3.0f), 1.0);
}

// A kept departure: the parser recurses once per bracket level, so an
// untrusted expression nested without bound would overrun the stack; past
// the nesting limit the compilation fails with error 7 "Unknown error"
// instead.
TEST_F(EXPR_ParseTest, NestingBeyondTheLimitFails)
{
    std::string source = "1";
    for (int i = 0; i < EXPR_MAX_NESTING + 1; i++)
        source = "(" + source + ")";
    int error = 0;
    EXPECT_EQ(evalFloat(source.c_str(), &error), 0.0f);
    EXPECT_EQ(error, EXPR_ERR_UNKNOWN);

    // At the limit it still works.
    source = "1";
    for (int i = 0; i < EXPR_MAX_NESTING; i++)
        source = "(" + source + ")";
    EXPECT_EQ(evalFloat(source.c_str(), &error), 1.0f);
    EXPECT_EQ(error, 0);

    // Long prefix chains recurse without brackets and stay within the
    // buffer's reach.
    std::string minus(2000, '-');
    // An even number of minus signs cancels out, so the expected value is 1; the 3000 signs used
    // below are even for the same reason.
    EXPECT_EQ(evalFloat((minus + "1").c_str(), &error), 1.0f);
    EXPECT_EQ(error, 0);

    // The deepest recursion the buffer allows: every bracket level plus a
    // prefix chain filling the rest.
    std::string deepest = std::string(EXPR_MAX_NESTING, '(') +
                          std::string(3000, '-') + "1" +
                          std::string(EXPR_MAX_NESTING, ')');
    EXPECT_EQ(evalFloat(deepest.c_str(), &error), 1.0f);
    EXPECT_EQ(error, 0);
}

TEST_F(EXPR_ParseTest, NumbersIgnoreTheProcessLocale)
{
    const char *names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8",
                           "fr_FR.utf8", "fr_FR"};
    const char *chosen = nullptr;
    // A successful setlocale switches the whole process at once, so the search stops at the first
    // installed name. A null result leaves the locale as it was, which means the skip below has
    // nothing to restore.
    for (const char *name : names)
        if (setlocale(LC_ALL, name)) {
            chosen = name;
            break;
        }
    if (!chosen)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    int error = 0;
    // Under a decimal comma, locale-aware parsing would stop at the point and read 1.5 as 1. The
    // three calls cover number tokens, numbers inside vector text, and output, where "1,5" would
    // blur into the component separators.
    float value = evalFloat("1.5 + 0.25", &error);
    float component = evalFloat("vector('[1.5, 2.5]')[1]", &error);
    std::string text = evalString("vector3(1.5, 2, 3)", &error);
    // Restored before the checks, so tests that run later in the process see the "C" locale
    // whatever the outcome here.
    setlocale(LC_ALL, "C");
    EXPECT_FLOAT_EQ(value, 1.75f);
    EXPECT_FLOAT_EQ(component, 2.5f);
    EXPECT_EQ(text, "[1.5,2,3]");
}

} // namespace
