// The integer expressions of the preprocessor's "if" and "elif"
// directives: numbers (decimal, octal with a leading 0, hexadecimal with
// "0x"), macros read as decimal numbers, "defined(name)", and the
// operators && || == != <= >= & | ^ < > + - * / % ! ~ ( ). A smaller
// precedence number binds tighter; equal ones group from the left:
//   1: ! ~ (unary)   2: * / %   3: + -   4: < > <= >=   5: == !=
//   6: & | ^         7: && ||
// Arithmetic is 32-bit and wraps; x / 0 is 1000, x % 0 is 0, INT_MIN / -1
// is INT_MIN and x % -1 is 0; ~ keeps the low 16 bits. A "-" directly
// before a digit starts a negative number, so "3-5" is two numbers in a
// row (a syntax error) while "3 - 5" is a difference. Two unary operators
// in a row apply only the last to the operand ("!!1" is 0).
#pragma once

#include <functional>
#include <string>

// Looks a macro up by its exact name: the body (null when no such macro).
using QEL_MacroLookup = std::function<const std::string *(const std::string &)>;

// 1 true, 0 false, -1 syntax error (also for a null or empty text).
int QELevaluateIf(const char *text, const QEL_MacroLookup &lookup);

// Reads one operand at text: sets value, or sets error to 1. Returns the
// text after the operand.
const char *QELparseIfOperand(const char *text, int &value, int &error,
                              const QEL_MacroLookup &lookup);
