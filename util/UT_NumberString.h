// Checks that a text is an integer or a floating-point number.
#pragma once

// White space, an optional sign, digits, white space. False for null; the
// empty text passes.
bool UTisIntegerString(const char *s);
// White space, an optional sign, then digits with at most one point and at
// most one exponent letter (e or E) that is followed by a character (after
// an optional sign), then white space. False for null.
bool UTisFloatString(const char *s);
// The decimal number text begins with (after white space): an optional
// sign, digits with at most one point, and an exponent when one follows;
// 0 when it begins with none (or for null). Only decimal text counts: the
// words and hexadecimal forms strtod also reads ("nan", "inf", "0x8")
// give 0.
double UTleadingDecimal(const char *text);
// The integer text begins with, read as atoi reads it (white space, an
// optional sign, digits) but bounded: digits past an int's reach give
// INT_MAX, or INT_MIN after a minus. 0 when it begins with no digits (or
// for null).
int UTleadingInt(const char *text);
// The value of a hexadecimal digit (0-9, a-f, A-F), or -1 for any other
// character.
int UThexDigitValue(int c);
