/*
 * Evaluates a directive's condition in one pass with two stacks, one of values and one of pending
 * operators. QELevaluateIf matches an operator from the table or else hands the text to
 * QELparseIfOperand, which turns a number, a macro or a defined() test into an int. An incoming
 * operator first makes ifReduce apply the pending ones that bind at least as tightly, and ifApply
 * does the arithmetic. The flag operandLast carries the grammar from step to step: it tells
 * whether a value has just ended, and so whether an operator or an operand may follow.
 */
#include "qel/QEL_IfExpr.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

enum IfOpCode
{
    IF_AND,
    IF_OR,
    IF_EQ,
    IF_NE,
    IF_LE,
    IF_GE,
    IF_BITAND,
    IF_BITOR,
    IF_BITXOR,
    IF_LT,
    IF_GT,
    IF_ADD,
    IF_SUB,
    IF_MUL,
    IF_DIV,
    IF_MOD,
    IF_NOT,
    IF_COMPL,
    IF_OPEN,
    IF_CLOSE
};

struct IfOperator
{
    const char *text;
    // The 9 of "(" lies above every binary and unary operator, so the reduction loop in
    // QELevaluateIf stops at an open parenthesis without a special case. The 0 of ")" is never
    // compared, because ")" is not pushed.
    int precedence;
    IfOpCode code;
};

// In matching order: the first entry whose text begins the input wins.
const IfOperator theIfOperators[] = {
    {"&&", 7, IF_AND},   {"||", 7, IF_OR},     {"==", 5, IF_EQ},
    {"!=", 5, IF_NE},    {"<=", 4, IF_LE},     {">=", 4, IF_GE},
    {"&", 6, IF_BITAND}, {"|", 6, IF_BITOR},   {"^", 6, IF_BITXOR},
    {"<", 4, IF_LT},     {">", 4, IF_GT},      {"+", 3, IF_ADD},
    {"-", 3, IF_SUB},    {"*", 2, IF_MUL},     {"/", 2, IF_DIV},
    {"%", 2, IF_MOD},    {"!", 1, IF_NOT},     {"~", 1, IF_COMPL},
    {"(", 9, IF_OPEN},   {")", 0, IF_CLOSE},
};

bool ifSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Gives the 32-bit pattern back as a signed number: 0xFFFFFFFF becomes -1. Sums and products are
// formed unsigned because signed overflow is undefined in C++.
std::int32_t ifWrap(std::uint32_t v) { return std::int32_t(v); }

// The result of a binary (or unary: left ignored) operator, 32-bit and
// wrapping; never traps.
std::int32_t ifApply(IfOpCode op, std::int32_t a, std::int32_t b)
{
    const std::uint32_t ua = std::uint32_t(a), ub = std::uint32_t(b);
    switch (op)
    {
    // Both sides have been evaluated by now, so there is no short circuit: a syntax error on the
    // right of "0 &&" still fails the whole expression.
    case IF_AND: return a != 0 && b != 0;
    case IF_OR: return a != 0 || b != 0;
    case IF_EQ: return a == b;
    case IF_NE: return a != b;
    case IF_LE: return a <= b;
    case IF_GE: return a >= b;
    case IF_BITAND: return ifWrap(ua & ub);
    case IF_BITOR: return ifWrap(ua | ub);
    case IF_BITXOR: return ifWrap(ua ^ ub);
    case IF_LT: return a < b;
    case IF_GT: return a > b;
    case IF_ADD: return ifWrap(ua + ub);
    case IF_SUB: return ifWrap(ua - ub);
    case IF_MUL: return ifWrap(ua * ub);
    case IF_DIV:
        if (b == 0)
            return 1000;
        if (b == -1)
            return ifWrap(0u - ua); // INT_MIN / -1 stays INT_MIN
        return a / b;
    case IF_MOD:
        // Any number modulo -1 is 0; the case is taken out because INT_MIN % -1 is undefined, just
        // as a zero divisor is.
        if (b == 0 || b == -1)
            return 0;
        return a % b;
    case IF_NOT: return b == 0;
    case IF_COMPL: return ifWrap(~ub & 0xFFFFu);
    default: return 0;
    }
}

// Reduces the top operator; false on a missing operand or an unmatched "(".
bool ifReduce(std::vector<std::int32_t> &values, std::vector<const IfOperator *> &ops)
{
    const IfOperator *op = ops.back();
    ops.pop_back();
    // A missing operand shows up here as a short value stack: "1 +" arrives with one value and
    // fails.
    if (op->code == IF_OPEN || op->code == IF_CLOSE || values.size() < 2)
        return false;
    // The right operand was pushed last and comes off first; the result then overwrites the left
    // one. For "7 - 2", b is 2, a is 7 and the stack ends with 5.
    std::int32_t b = values.back();
    values.pop_back();
    std::int32_t a = values.back();
    values.back() = ifApply(op->code, a, b);
    return true;
}

// The casts matter: the <cctype> functions are undefined for a negative char, which bytes from
// 0x80 up can be.
bool ifIdentStart(char c) { return std::isalpha((unsigned char)c) || c == '_'; }
bool ifIdentChar(char c) { return std::isalnum((unsigned char)c) || c == '_'; }

// A body read as a decimal integer after leading white space (wrapping);
// false when it is empty or only white space.
bool ifBodyValue(const std::string &body, std::int32_t &value)
{
    const char *p = body.c_str();
    while (ifSpace(*p))
        ++p;
    if (!*p)
        return false;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    std::uint32_t v = 0;
    // Stops at the first character that is no digit without calling it an error: "12abc" gives 12,
    // while "abc" and "0x10" give 0.
    while (std::isdigit((unsigned char)*p))
        v = v * 10u + std::uint32_t(*p++ - '0');
    value = ifWrap(negative ? 0u - v : v);
    return true;
}

} // namespace

// The first character decides the kind of operand. Leading white space is not skipped here, so the
// caller has to do it.
const char *QELparseIfOperand(const char *text, int &value, int &error,
                              const QEL_MacroLookup &lookup)
{
    error = 0;
    value = 0;
    const char *p = text;
    if (std::isdigit((unsigned char)*p) || *p == '-')
    {
        bool negative = false;
        if (*p == '-')
        {
            negative = true;
            ++p;
        }
        std::string digits;
        // Only a small "x" counts. "0X1F" reads as 0 and leaves "X1F", which QELevaluateIf then
        // rejects as a second operand in a row.
        if (p[0] == '0' && p[1] == 'x')
        {
            digits = "0x";
            p += 2;
            while (std::isxdigit((unsigned char)*p) && digits.size() < 1023)
                digits += *p++;
        }
        else
            while (std::isdigit((unsigned char)*p) && digits.size() < 1023)
                digits += *p++;
        // Automatic base: a leading 0 is octal ("08" reads as 0).
        unsigned long long v = std::strtoull(digits.c_str(), nullptr, 0);
        // Keeps the low 32 bits, so 4294967297 reads as 1. Beyond 64 bits strtoull returns its
        // maximum, whose low half reads as -1.
        std::uint32_t u = std::uint32_t(v);
        value = ifWrap(negative ? 0u - u : u);
        return p;
    }
    if (ifIdentStart(*p))
    {
        const char *s = p;
        while (ifIdentChar(*p) && p - s < 1024)
            ++p;
        std::string name(s, std::size_t(p - s));
        if (name == "defined")
        {
            while (ifSpace(*p))
                ++p;
            if (*p != '(')
            {
                error = 1;
                return p;
            }
            ++p;
            // The name must follow "(" at once: "defined (A )" is accepted, "defined( A)" is an
            // error.
            if (!ifIdentStart(*p))
            {
                error = 1;
                return p;
            }
            const char *n = p;
            while (ifIdentChar(*p) && p - n < 1024)
                ++p;
            std::string ident(n, std::size_t(p - n));
            while (ifSpace(*p))
                ++p;
            if (*p != ')')
            {
                error = 1;
                return p;
            }
            ++p;
            // Only the presence of a body counts, so a macro with an empty body is defined,
            // although using it as an operand is an error.
            value = lookup && lookup(ident) ? 1 : 0;
            return p;
        }
        // An unknown name, or an empty lookup function, leaves v at 0 without an error.
        const std::string *body = lookup ? lookup(name) : nullptr;
        if (body)
        {
            std::int32_t v = 0;
            if (!ifBodyValue(*body, v))
                error = 1;
            value = v;
        }
        return p;
    }
    error = 1;
    return p;
}

int QELevaluateIf(const char *text, const QEL_MacroLookup &lookup)
{
    if (!text || !*text)
        return -1;
    std::vector<std::int32_t> values;
    std::vector<const IfOperator *> ops;
    bool operandLast = false;
    const char *p = text;
    for (;;)
    {
        while (ifSpace(*p))
            ++p;
        if (!*p)
            break;
        const IfOperator *op = nullptr;
        if (!(p[0] == '-' && std::isdigit((unsigned char)p[1])))
            for (const IfOperator &o : theIfOperators)
                if (std::strncmp(p, o.text, std::strlen(o.text)) == 0)
                {
                    op = &o;
                    break;
                }
        if (!op)
        {
            if (operandLast)
                return -1;
            int value = 0, error = 0;
            p = QELparseIfOperand(p, value, error, lookup);
            if (error)
                return -1;
            values.push_back(value);
            operandLast = true;
            continue;
        }
        p += std::strlen(op->text);
        if (op->code == IF_OPEN)
        {
            if (operandLast)
                return -1;
            ops.push_back(op);
            continue;
        }
        if (op->code == IF_CLOSE)
        {
            if (!operandLast)
                return -1;
            // Applies everything back to the nearest "("; running out of operators first means the
            // ")" has no partner.
            for (;;)
            {
                if (ops.empty())
                    return -1;
                if (ops.back()->code == IF_OPEN)
                    break;
                if (!ifReduce(values, ops))
                    return -1;
            }
            // Only the "(" goes. The group's result stays on the value stack and operandLast stays
            // true, so the group now acts as a single operand.
            ops.pop_back();
            continue;
        }
        if (op->code == IF_NOT || op->code == IF_COMPL)
        {
            if (operandLast)
                return -1;
            // A unary operator takes a 0 as its left operand and then acts
            // as a binary one.
            values.push_back(0);
            operandLast = true;
        }
        if (!operandLast)
            return -1;
        // The >= makes equal precedences group from the left: at the second minus of "8 - 3 - 2"
        // the stack already reduces to 5, and the end result is 3. In "2 + 3 * 4" the incoming *
        // has 2 against 3 for +, so + waits and 14 results.
        while (!ops.empty() && op->precedence >= ops.back()->precedence)
            if (!ifReduce(values, ops))
                return -1;
        ops.push_back(op);
        operandLast = false;
    }
    while (!ops.empty())
        if (!ifReduce(values, ops))
            return -1;
    // Text of nothing but white space gets this far and counts as false, whereas empty text was a
    // syntax error.
    if (values.empty())
        return 0;
    return values.back() != 0 ? 1 : 0;
}
