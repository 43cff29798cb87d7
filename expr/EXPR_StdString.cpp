// The string value type of the expression language, its two operators
// (concatenation and the one-character index), the string function set and
// the default string expander.
//
// A string cell holds an owned text or no text at all (null); every
// function treats no text as an empty text unless stated otherwise.
// Case changes and case-insensitive comparisons use the ASCII rules of the
// "C" locale whatever locale the program runs in.
#include "expr/EXPR.h"

#include "util/UT_Env.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Pattern.h"
#include "util/UT_Rand.h"

#include <climits>
#include <cstdlib>
#include <cstring>

// Shared number helpers (defined with the float type).
int EXPRstdFormat(char *buf, int size, const char *format, double value);
float EXPRstdTextToFloat(const char *text);
int EXPRstdToInt(float value);

namespace {

// ---------------------------------------------------------------------
// The string type.

void
stringInit(EXPR_Value *cell)
{
    cell->data.s = nullptr;
}

void
stringDestroy(EXPR_Value *cell)
{
    free(cell->data.s);
    cell->data.s = nullptr;
}

EXPR_Value *
stringFromText(const char *text)
{
    EXPR_Value *cell = EXPRnewValue(EXPR_TYPE_STRING);
    EXPRsetString(cell, text);
    cell->flags |= EXPR_FLAG_BUILTIN;
    if (text && (strchr(text, '$') || strchr(text, '`')))
        cell->flags |= EXPR_FLAG_EXPAND;
    return cell;
}

int
stringConvertTo(EXPR_Value *dest, EXPR_Value *src)
{
    const char *text = src->data.s;
    switch (EXPRtypeId(dest))
    {
    case EXPR_TYPE_FLOAT:
        dest->data.f = EXPRstdTextToFloat(text);
        return 0;
    case EXPR_TYPE_STRING:
        EXPRsetString(dest, text);
        return 0;
    case EXPR_TYPE_VECTOR:
        if (!dest->data.v)
            return -1;
        return dest->data.v->parse(text ? text : "") ? 0 : -1;
    case EXPR_TYPE_MATRIX:
        if (!dest->data.m)
            return -1;
        return dest->data.m->parse(text ? text : "") ? 0 : -1;
    default:
        return -1;
    }
}

void
stringCopy(EXPR_Value *dest, EXPR_Value *src)
{
    EXPRsetString(dest, src->data.s);
}

EXPR_Type theStringType = {EXPR_TYPE_STRING, "string", stringInit,
                           stringDestroy, stringFromText, stringConvertTo,
                           nullptr, stringCopy, nullptr, nullptr, nullptr};

inline const char *
textOf(const EXPR_Value *cell)
{
    return cell->data.s ? cell->data.s : "";
}

// A new text holding a followed by b.
char *
joinTexts(const char *a, const char *b)
{
    size_t la = strlen(a), lb = strlen(b);
    char *out = (char *)malloc(la + lb + 1);
    if (!out)
        return nullptr;
    memcpy(out, a, la);
    memcpy(out + la, b, lb + 1);
    return out;
}

// ---------------------------------------------------------------------
// String operators.

void
opConcat(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b)
{
    EXPRadoptString(r, joinTexts(textOf(a), textOf(b)));
}

void
opCharAt(EXPR_Value *r, EXPR_Value *a, EXPR_Value *b)
{
    const char *s = textOf(a);
    int i = EXPRstdToInt(b->data.f);
    char one[2] = {0, 0};
    if (i >= 0 && (size_t)i < strlen(s))
        one[0] = s[i];
    EXPRsetString(r, one);
}

const uint32_t B = EXPR_FLAG_BUILTIN;
const int F = EXPR_TYPE_FLOAT;
const int S = EXPR_TYPE_STRING;

// Token codes of the tokenizer: '+' and the opening bracket of an index.
enum { T_PLUS = 1, T_INDEX = 30 };

EXPR_OperatorEntry theStringOperators[] = {
    {{B, T_PLUS, 1, S, S, S, opConcat, nullptr}, 6},
    {{B, T_INDEX, 1, S, F, S, opCharAt, nullptr}, 9},
    {{0, 0, 0, 0, 0, 0, nullptr, nullptr}, 0}};

// ---------------------------------------------------------------------
// The string set.

#define FN(name) void name(EXPR_Function *, EXPR_Value *result, EXPR_Value **args)

FN(fnIndex)
{
    const char *s = args[0]->data.s, *t = args[1]->data.s;
    const char *p = (s && t) ? strstr(s, t) : nullptr;
    result->data.f = p ? (float)(p - s) : -1.0f;
}

FN(fnRindex)
{
    const char *s = args[0]->data.s, *t = args[1]->data.s;
    float pos = -1.0f;
    if (s && t)
    {
        size_t ls = strlen(s), lt = strlen(t);
        if (lt <= ls)
        {
            for (size_t i = ls - lt + 1; i-- > 0;)
            {
                if (memcmp(s + i, t, lt) == 0)
                {
                    pos = (float)i;
                    break;
                }
            }
        }
    }
    result->data.f = pos;
}

FN(fnStrlen) { result->data.f = (float)strlen(textOf(args[0])); }

FN(fnStrcat)
{
    EXPRadoptString(result, joinTexts(textOf(args[0]), textOf(args[1])));
}

// Null texts sort before any text; two nulls are equal. Returns 2 when both
// texts are present and must be compared.
int
compareNulls(const char *a, const char *b)
{
    if (!a && !b)
        return 0;
    if (!a)
        return -1;
    if (!b)
        return 1;
    return 2;
}

FN(fnStrcmp)
{
    const char *a = args[0]->data.s, *b = args[1]->data.s;
    int c = compareNulls(a, b);
    if (c == 2)
    {
        int d = strcmp(a, b);
        c = d < 0 ? -1 : (d > 0 ? 1 : 0);
    }
    result->data.f = (float)c;
}

inline int
asciiLower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

inline int
asciiUpper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

FN(fnStrcasecmp)
{
    const char *a = args[0]->data.s, *b = args[1]->data.s;
    int c = compareNulls(a, b);
    if (c == 2)
    {
        const unsigned char *p = (const unsigned char *)a;
        const unsigned char *q = (const unsigned char *)b;
        int d;
        while ((d = asciiLower(*p) - asciiLower(*q)) == 0 && *p)
        {
            ++p;
            ++q;
        }
        c = d;
    }
    result->data.f = (float)c;
}

// Whether text matches the pattern list. A wildcard compares up to the
// product of its length and the text's (a long pattern against a long
// text, millions of characters in one call), so inside a cook the match is
// charged to the running cook's budget and bounded by what is left of it;
// once the budget is spent the answer is 0 and the cook stops with the
// budget's message.
float
budgetedMatch(const char *text, const char *patterns, int caseSensitive,
              const EXPR_Context &ctx)
{
    UT_FrameBudget *budget =
        UTcookingBudget(ctx.interrupt ? ctx.interrupt : UTgetInterrupt());
    return UTbudgetedMultiMatch(text, patterns, caseSensitive, ", ", budget) > 0
               ? 1.0f
               : 0.0f;
}

void
fnStrmatch(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
           const EXPR_Context &ctx)
{
    result->data.f = budgetedMatch(args[1]->data.s, args[0]->data.s, 1, ctx);
}

void
fnStrcasematch(EXPR_Function *, EXPR_Value *result, EXPR_Value **args,
               const EXPR_Context &ctx)
{
    result->data.f = budgetedMatch(args[1]->data.s, args[0]->data.s, 0, ctx);
}

FN(fnSubstr)
{
    const char *s = args[0]->data.s;
    int start = EXPRstdToInt(args[1]->data.f);
    int count = EXPRstdToInt(args[2]->data.f);
    if (!s || count < 1)
        return;
    long long len = (long long)strlen(s);
    if ((long long)start >= len)
        return;
    // A start before the text takes the part of the range that lies in it.
    long long first = start < 0 ? 0 : start;
    long long end = (long long)start + count;
    if (end > len)
        end = len;
    if (end <= first)
        return;
    size_t n = (size_t)(end - first);
    char *out = (char *)malloc(n + 1);
    if (!out)
        return;
    memcpy(out, s + first, n);
    out[n] = '\0';
    EXPRadoptString(result, out);
}

FN(fnFtoa)
{
    char buf[64];
    EXPRstdFormat(buf, sizeof(buf), "%g", args[0]->data.f);
    EXPRsetString(result, buf);
}

FN(fnAtof) { result->data.f = EXPRstdTextToFloat(args[0]->data.s); }

// An integer from floor(x + 0.5), limited to the int range.
int
roundToInt(float x)
{
    double r = UTround(x);
    if (r != r)
        return 0;
    if (r >= 2147483647.0)
        return INT_MAX;
    if (r <= -2147483648.0)
        return INT_MIN;
    return (int)r;
}

FN(fnPadzero)
{
    // The width is capped at 32 either way so that the text stays small:
    // a negative width pads on the right, as printf takes it.
    int width = roundToInt(args[0]->data.f);
    if (width > 32)
        width = 32;
    if (width < -32)
        width = -32;
    char buf[48];
    snprintf(buf, sizeof(buf), "%0*d", width, roundToInt(args[1]->data.f));
    EXPRsetString(result, buf);
}

void
changeCase(EXPR_Value *result, const char *s, int (*conv)(unsigned char))
{
    if (!s)
        return;
    char *out = EXPRstrdup(s);
    if (!out)
        return;
    for (char *p = out; *p; ++p)
        *p = (char)conv((unsigned char)*p);
    EXPRadoptString(result, out);
}

FN(fnTolower) { changeCase(result, args[0]->data.s, asciiLower); }
FN(fnToupper) { changeCase(result, args[0]->data.s, asciiUpper); }

FN(fnStripmatrix)
{
    const char *s = args[0]->data.s;
    if (!s)
        return;
    char *out = EXPRstrdup(s);
    if (!out)
        return;
    for (char *p = out; *p; ++p)
        if (*p == '[' || *p == ']' || *p == ',')
            *p = ' ';
    EXPRadoptString(result, out);
}

// Word splitting for "arg" and "argc": at most this many words.
enum { MAX_WORDS = 1022 };

// Splits a copy of text into words; returns the count (-1 when there are
// more than MAX_WORDS) and the copy that the words point into.
int
splitWords(const char *text, char *&copy, char **words)
{
    copy = EXPRstrdup(text);
    if (!copy)
        return 0;
    return UTsplitArgs(copy, words, MAX_WORDS + 1);
}

FN(fnArg)
{
    const char *s = args[0]->data.s;
    if (!s)
        return;
    int index = EXPRstdToInt(args[1]->data.f);
    char *words[MAX_WORDS + 1];
    char *copy = nullptr;
    int n = splitWords(s, copy, words);
    if (index >= 0 && index < n)
        EXPRsetString(result, words[index]);
    free(copy);
}

FN(fnArgc)
{
    const char *s = args[0]->data.s;
    if (!s)
    {
        result->data.f = 0.0f;
        return;
    }
    char *words[MAX_WORDS + 1];
    char *copy = nullptr;
    int n = splitWords(s, copy, words);
    free(copy);
    result->data.f = (float)n;
}

#undef FN

const int S1[] = {S};
const int S2[] = {S, S};
const int SUBSTR[] = {S, F, F};
const int F1[] = {F};
const int F2[] = {F, F};
const int SF[] = {S, F};

EXPR_Function theStringSet[] = {
    {B, "index", 2, F, S2, fnIndex},
    {B, "rindex", 2, F, S2, fnRindex},
    {B, "strlen", 1, F, S1, fnStrlen},
    {B, "strcat", 2, S, S2, fnStrcat},
    {B, "strcmp", 2, F, S2, fnStrcmp},
    {B, "strcasecmp", 2, F, S2, fnStrcasecmp},
    {B, "strmatch", 2, F, S2, fnStrmatch},
    {B, "strcasematch", 2, F, S2, fnStrcasematch},
    {B, "substr", 3, S, SUBSTR, fnSubstr},
    {B, "ftoa", 1, S, F1, fnFtoa},
    {B, "atof", 1, F, S1, fnAtof},
    {B, "padzero", 2, S, F2, fnPadzero},
    {B, "tolower", 1, S, S1, fnTolower},
    {B, "toupper", 1, S, S1, fnToupper},
    {B, "stripmatrix", 1, S, S1, fnStripmatrix},
    {0, "arg", 2, S, SF, fnArg},
    {0, "argc", 1, F, S1, fnArgc},
    {0, nullptr, 0, 0, nullptr, nullptr}};

// The default expander: $NAME, ${NAME}, "~" and quoting from the
// environment, into a buffer of 8192 bytes (a longer expansion is cut).
char *
defaultExpander(const char *text, const EXPR_Context &)
{
    char buffer[8192];
    UTexpandString(buffer, text, (int)sizeof(buffer), nullptr);
    return EXPRstrdup(buffer);
}

bool theStringInstalled = false;

} // namespace

void
EXPRinitString()
{
    if (theStringInstalled)
        return;
    theStringInstalled = true;
    if (!EXPRhasStringExpander())
        EXPRsetStringExpander(defaultExpander);
    EXPRaddValueType(&theStringType);
    EXPRaddOperators(theStringOperators);
    EXPRaddFunctions(theStringSet);
    EXPRinitVector();
}
