// The #if expressions: the cases the directives rely on, and thousands of
// random expressions against an independent evaluator in Python.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <sstream>
#include <string>

#include "qel/QEL_IfExpr.h"
#include "tests/support/KvTestSupport.h"

namespace {

// The macros the Python reference knows too.
const std::map<std::string, std::string> &ifMacros()
{
    static const std::map<std::string, std::string> macros = {
        {"A", "7"}, {"B", " 12 + 1"}, {"C", " 1"}, {"Z", "0"}, {"E", " "}};
    return macros;
}

int ifEval(const std::string &text)
{
    return QELevaluateIf(text.c_str(), [](const std::string &name) -> const std::string * {
        auto it = ifMacros().find(name);
        return it == ifMacros().end() ? nullptr : &it->second;
    });
}

} // namespace

TEST(QEL_IfExpr, OperatorTable)
{
    struct Case
    {
        const char *text;
        int result;
    } cases[] = {
        {"3 - 5", 1},          // -2
        {"3-5", -1},           // two numbers in a row
        {"-5 < 0", 1},
        {"1 / 0", 1},          // 1000
        {"1 / 0 == 1000", 1},
        {"5 % 0", 0},
        {"~0 == 65535", 1},
        {"~0 == -1", 0},
        {"2 | 1 & 0", 0},      // equal precedence groups from the left
        {"1 || 0 && 0", 0},
        {"!!1", 0},            // only the last unary operator acts
        {"!0", 1},
        {"defined(A)", 1},
        {"defined (A )", 1},
        {"defined ( A)", -1},   // the name follows "(" directly
        {"defined(Q)", 0},
        {"defined A", -1},
        {"defined( 1)", -1},
        {"B == 12", 1},        // a body reads as a decimal number
        {"C", 1},              // defined without value
        {"E", -1},             // empty body
        {"Q", 0},              // not a macro
        {"010 == 8", 1},
        {"08 == 0", 1},
        {"0x1f == 31", 1},
        {"0X1f", -1},
        {"2147483647 + 1 < 0", 1},             // wraps
        {"-2147483647 - 1 == -2147483647 - 1", 1},
        {"(-2147483647 - 1) / -1 < 0", 1},      // stays INT_MIN
        {"(-2147483647 - 1) % -1 == 0", 1},
        {"7 % -1", 0},
        {"-7 / 2 == -3", 1},                    // truncates toward zero
        {"-7 % 2 == -1", 1},
        {"(1 + 2) * 3 == 9", 1},
        {"1 + 2 * 3 == 7", 1},
        {"(1", -1},
        {"1)", -1},
        {"()", -1},
        {"1 +", -1},
        {"* 1", -1},
        {"1 2", -1},
        {"", -1},
        {"   ", 0},
        {"@", -1},
        {"1 ! 2", -1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.result, ifEval(c.text));
    }
    EXPECT_EQ(-1, QELevaluateIf(nullptr, nullptr));
}

// Random expressions (nested groups, unary runs, every operator, numbers at
// the edges of the 32-bit range, macros and defined) evaluate as the Python
// evaluator written from the operator table says.
TEST(QEL_IfExpr, AgreesWithPythonReference)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    std::string out;
    ASSERT_EQ(0, kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                        "/tests/qel/if_ref.py' 45 4000",
                                    &out));
    std::istringstream lines(out);
    std::string line;
    int count = 0, errors = 0;
    while (std::getline(lines, line))
    {
        std::size_t tab = line.rfind('\t');
        ASSERT_NE(std::string::npos, tab);
        const std::string expr = line.substr(0, tab);
        const int expect = std::stoi(line.substr(tab + 1));
        EXPECT_EQ(expect, ifEval(expr)) << expr;
        ++count;
        errors += expect < 0;
    }
    EXPECT_EQ(4000, count);
    // Both outcomes are well represented.
    EXPECT_GT(errors, 100);
    EXPECT_LT(errors, 3000);
}
