// Tokenizer, fix-up pass and the type-directed recursive-descent compiler
// of the expression language, and the instruction nodes of compiled
// programs with their free list.
//
// The parser learns the type of an operand by parsing it once in dry-run
// mode (nothing emitted) before parsing it for real. Done naively this is
// exponential in the nesting depth, since every dry run contains the dry
// runs of its own operands. A dry run's outcome (length consumed, resulting
// type, first error it records) depends only on the token position, the
// level and the type current when it starts, so each compilation keeps a
// memo of them and replays a dry run it has done before.
#include "expr/EXPR.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <unordered_map>
#include <vector>

// Defined with the error number: called with every error recorded.
extern void (*EXPRerrorObserver)(int number);

namespace {

// ---------------------------------------------------------------------
// Token codes.

enum : unsigned char {
    // The zero that ends the stream is also what ends a C string, so no other token may have code
    // 0 and loops can run until they read it.
    TOK_END = 0,
    TOK_PLUS = 1,
    TOK_MINUS = 2,
    TOK_TIMES = 3,
    TOK_DIVIDE = 4,
    TOK_POWER = 5,
    TOK_MODULO = 6,
    TOK_NOT = 7,
    TOK_EQ = 8,
    TOK_NE = 9,
    TOK_LT = 10,
    TOK_LE = 11,
    TOK_GT = 12,
    TOK_GE = 13,
    TOK_AND = 14,
    TOK_OR = 15,
    TOK_COMMA = 16,
    TOK_QUESTION = 20,
    TOK_COLON = 21,
    TOK_AMPERSAND = 22,
    TOK_BAR = 23,
    TOK_DOT = 24,
    TOK_AT = 26,
    TOK_BRACKET = 30,
    TOK_BRACE = 31,
    TOK_ASSIGN = 32,
    TOK_NUMBER = 'd',
    TOK_IDENT = 'e',
    TOK_CALL = 'f',
    TOK_XSTRING = 'g',
    TOK_SQSTRING = 'h',
    TOK_DQSTRING = 'i',
    TOK_OPEN = 'n',
    TOK_CLOSE = 'o',
    TOK_BRACKET_END = 'q',
    TOK_BRACE_END = 'r',
    TOK_VARIABLE = 'u'
};

// ---------------------------------------------------------------------
// Character classes.

enum {
    CC_IDSTART = 0x01,
    CC_IDCONT = 0x02,
    CC_VARSTART = 0x04,
    CC_VARCONT = 0x08,
    CC_DIGIT = 0x10,
    CC_NUMBER = 0x20,
    CC_SPACE = 0x40
};

// Built once at start-up. Bytes above 127 get no class, so outside quoted text and ${...} the
// tokenizer rejects them as a syntax error.
struct CharClasses {
    unsigned char flags[256];
    CharClasses()
    {
        memset(flags, 0, sizeof(flags));
        for (int c = 0; c < 256; c++) {
            bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            bool digit = c >= '0' && c <= '9';
            if (letter || c == '_' || c == '\\' || c == '~')
                flags[c] |= CC_IDSTART;
            // Wider than the start set: digits, dots, colons, # and braces may continue an
            // identifier, so a.b:c is one token.
            if (letter || digit || c == '_' || c == '.' || c == '\\' ||
                c == '~' || c == '#' || c == ':' || c == '{' || c == '}')
                flags[c] |= CC_IDCONT;
            if (letter || c == '_')
                flags[c] |= CC_VARSTART;
            if (letter || digit || c == '_')
                flags[c] |= CC_VARCONT;
            if (digit)
                flags[c] |= CC_DIGIT | CC_NUMBER;
            if (c == '.')
                flags[c] |= CC_NUMBER;
            if (c == ' ' || c == '\t' || c == '\n' || c == '\v' ||
                c == '\f' || c == '\r')
                flags[c] |= CC_SPACE;
        }
    }
};

const CharClasses theClasses;

inline bool
is(char c, int cls)
{
    // The cast keeps a byte above 127 from becoming a negative index where char is signed.
    return (theClasses.flags[(unsigned char)c] & cls) != 0;
}

inline bool
carriesText(unsigned char code)
{
    // These codes are followed by zero-terminated text. The list must match the codes written with
    // TokenWriter::text and those EXPRfixTokens puts in their place, or every walk over the stream
    // loses its step.
    return code == TOK_NUMBER || code == TOK_IDENT || code == TOK_CALL ||
           code == TOK_XSTRING || code == TOK_SQSTRING ||
           code == TOK_DQSTRING || code == TOK_VARIABLE;
}

// Bytes taken by the token at t (0 at the end of the stream).
int
tokenLength(const char *t)
{
    unsigned char code = (unsigned char)t[0];
    if (code == TOK_END)
        return 0;
    // Code byte, text and terminating zero: the number 12 is stored as 'd', '1', '2', 0 and takes
    // 2 + 2 = 4 bytes.
    if (carriesText(code))
        return 2 + (int)strlen(t + 1);
    return 1;
}

// ---------------------------------------------------------------------
// Number reading in the "C" locale.

double
cAtof(const char *text)
{
    // Created on the first call and kept, so a process locale with a decimal comma can't change
    // how 1.5 is read. If it can't be created, plain strtod is used.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return loc ? strtod_l(text, nullptr, loc) : strtod(text, nullptr);
}

// ---------------------------------------------------------------------
// Token writer over the fixed buffer; one byte always stays free for the
// end code.

struct TokenWriter {
    char *buf;
    int pos;
    bool full;

    bool code(unsigned char c)
    {
        // The code may go no further than the last byte but one, because the end code is written
        // straight after it.
        if (pos + 1 > EXPR_TOKEN_BUFFER - 1) {
            full = true;
            return false;
        }
        buf[pos++] = (char)c;
        buf[pos] = '\0';
        return true;
    }
    bool text(unsigned char c, const char *start, size_t len)
    {
        // Needs the code, len bytes and a zero, with one more byte left for the end code. Nothing
        // is written when it doesn't fit, so the stream still ends at its last whole token.
        if ((size_t)pos + len + 2 > (size_t)EXPR_TOKEN_BUFFER - 1) {
            full = true;
            return false;
        }
        buf[pos++] = (char)c;
        memcpy(buf + pos, start, len);
        pos += (int)len;
        buf[pos++] = '\0';
        buf[pos] = '\0';
        return true;
    }
};

// ---------------------------------------------------------------------
// Instruction nodes.

EXPR_Instruction *theFreeInstructions = nullptr;

// Takes a node from the free list before asking malloc. Never returns null, since it aborts when
// memory runs out, so callers don't check.
EXPR_Instruction *
newInstruction(int kind)
{
    EXPR_Instruction *in = theFreeInstructions;
    if (in) {
        theFreeInstructions = in->next;
    } else {
        in = (EXPR_Instruction *)malloc(sizeof(EXPR_Instruction));
        if (!in)
            abort();
    }
    // A reused node still holds its old operand, cache and link; append relies on next being null
    // for the last node.
    memset(in, 0, sizeof(*in));
    in->kind = kind;
    return in;
}

// ---------------------------------------------------------------------
// Compile state.

struct MemoEntry {
    // Bytes consumed, or negative when the dry run failed; failures are remembered and replayed
    // too.
    int length;
    int type;
    // First error recorded during the run, 0 if there was none.
    int error;
};


// Lives on the stack of EXPRcompile for one compilation and is passed to every parse function. The
// instruction list is in execution order, operands before their operator.
struct CompileState {
    const char *tokens;
    EXPR_Instruction *head;
    EXPR_Instruction *tail;
    // Type of the operand parsed last, and also an input: a missing operand leaves it unchanged,
    // so the result of a parse can depend on its value at the start.
    int type;
    // A depth rather than a flag, because dry runs start further dry runs. Nodes are emitted only
    // while it is 0.
    int dry;
    bool memo;
    std::unordered_map<uint64_t, MemoEntry> memoTable;
    // First error recorded during each memoised dry run in progress
    // (innermost last).
    std::vector<int> captures;
};

// The error observer is a plain function pointer without a context argument, so it finds the
// running compilation here. Null when nothing is being compiled.
CompileState *theState = nullptr;

// Gives the error to each capture that has none yet, from the innermost outwards. With captures
// {0, 0}, error 7 makes {7, 7}. If the inner run ends and another starts, {7, 0} and error 4
// become {7, 4}, and the loop stops at the 7.
void
observeError(int number)
{
    if (!theState)
        return;
    std::vector<int> &c = theState->captures;
    // Outer captures have seen an error whenever an inner one has.
    for (size_t i = c.size(); i-- > 0;) {
        if (c[i] != 0)
            break;
        c[i] = number;
    }
}

void
append(CompileState *s, EXPR_Instruction *in)
{
    if (s->tail)
        s->tail->next = in;
    else
        s->head = in;
    s->tail = in;
}

// The instruction takes over the cell; EXPRfreeInstructions frees it together with the node.
void
emitPush(CompileState *s, EXPR_Value *cell)
{
    EXPR_Instruction *in = newInstruction(EXPR_INSTR_PUSH);
    in->u.cell = cell;
    append(s, in);
}

void
emitOperator(CompileState *s, EXPR_Operator *op)
{
    EXPR_Instruction *in = newInstruction(EXPR_INSTR_OPERATOR);
    in->u.op = op;
    append(s, in);
}

// Each call site gets its own cache when the function offers one, so this must not run in a dry
// run, where no node would be there to free it.
void
emitCall(CompileState *s, EXPR_Function *fn)
{
    EXPR_Instruction *in = newInstruction(EXPR_INSTR_CALL);
    in->u.function = fn;
    in->cache = fn->createCache ? fn->createCache() : nullptr;
    append(s, in);
}

// Looks through both the value types and the variable types, as an operand may have either kind.
bool
validType(int id)
{
    if (id < 0)
        return false;
    for (EXPR_Type *t = EXPRgetValueTypes(); t; t = t->next)
        if (t->id == id)
            return true;
    for (EXPR_Type *t = EXPRgetVariableTypes(); t; t = t->next)
        if (t->id == id)
            return true;
    return false;
}

// Emits (or, in a dry run, frees) a constant cell a type made from text.
void
takeConstant(CompileState *s, EXPR_Value *cell)
{
    cell->flags &= ~EXPR_FLAG_TEMPORARY;
    // Read the type before the cell may be freed below; a dry run needs nothing else from it.
    s->type = EXPRtypeId(cell);
    if (s->dry > 0)
        EXPRfreeValue(cell);
    else
        emitPush(s, cell);
}

int parseLevel(CompileState *s, int level, int pos);

// A variable reference; the name is the token's text.
int
parseVariable(CompileState *s, const char *text)
{
    size_t n = strlen(text);
    // The tokenizer writes an empty name for a $ that neither a brace nor a letter or underscore
    // follows, as in $5.
    if (n == 0) {
        EXPRsetError(EXPR_ERR_UNDEFINED_VARIABLE);
        return -1;
    }
    std::string name(text, n);
    if (n >= 2 && text[0] == '{' && text[n - 1] == '}') {
        bool plain = true;
        // Checks only the characters between the braces. With {F} the name becomes F, while {a+b}
        // keeps its braces and goes to the variable types as it is.
        for (size_t i = 1; i + 1 < n; i++)
            if (!is(text[i], CC_VARCONT)) {
                plain = false;
                break;
            }
        if (plain)
            name.assign(text + 1, n - 2);  // ${F} is $F
    }
    // The first type that makes a cell from the name wins, so the order of the type list decides
    // between types that accept the same name.
    for (EXPR_Type *t = EXPRgetVariableTypes(); t; t = t->next) {
        if (!t->fromText)
            continue;
        EXPR_Value *cell = t->fromText(name.c_str());
        if (cell) {
            takeConstant(s, cell);
            return 0;
        }
    }
    EXPRsetError(EXPR_ERR_UNDEFINED_VARIABLE);
    return -1;
}

// Parses one operand and returns the bytes it took, 0 when there is no operand, or -1 on failure.
// On success s->type is the operand's type, and when not in a dry run its instructions have been
// appended.
int
parsePrimary(CompileState *s, int pos)
{
    const char *t = s->tokens + pos;
    unsigned char code = (unsigned char)t[0];
    const char *text = t + 1;
    int len = tokenLength(t);

    switch (code) {
    case TOK_NUMBER:
        s->type = EXPR_TYPE_FLOAT;
        // The type is known without reading the digits, so a dry run makes no cell.
        if (s->dry == 0) {
            EXPR_Value *cell = EXPRnewValue(EXPR_TYPE_FLOAT);
            cell->data.f = (float)cAtof(text);
            cell->flags = EXPR_FLAG_BUILTIN;
            emitPush(s, cell);
        }
        return len;

    case TOK_IDENT:
        // As with variables, the first value type that accepts the text wins. Here the cell has to
        // be made even in a dry run, because only the cell tells the type.
        for (EXPR_Type *type = EXPRgetValueTypes(); type; type = type->next) {
            if (!type->fromText)
                continue;
            EXPR_Value *cell = type->fromText(text);
            if (cell) {
                takeConstant(s, cell);
                return len;
            }
        }
        EXPRsetError(EXPR_ERR_BAD_TYPE);
        return -1;

    case TOK_CALL: {
        EXPR_Function *fn = EXPRfindFunction(text);
        if (!fn) {
            EXPRsetError(EXPR_ERR_UNKNOWN_FUNCTION);
            return -1;
        }
        // Steps over the name to the opening parenthesis. For sin(1) the name takes 5 bytes, so p
        // is pos + 5.
        int p = pos + len;
        int args;
        if (s->tokens[p] != (char)TOK_OPEN) {
            EXPRsetError(EXPR_ERR_ARG_COUNT);
            return -1;
        }
        if (fn->argCount == 0) {
            if (s->tokens[p + 1] != (char)TOK_CLOSE) {
                EXPRsetError(EXPR_ERR_ARG_COUNT);
                return -1;
            }
            args = 2;
        } else {
            // Whatever non-zero count the function declares, the whole argument list is parsed as
            // one level 0 expression. For sin(1) r is 3, args is 3 + 2 = 5 with both parentheses,
            // and 5 + 5 = 10 bytes are consumed.
            int r = parseLevel(s, 0, p + 1);
            if (r < 0 || s->tokens[p + 1 + r] != (char)TOK_CLOSE) {
                EXPRsetError(EXPR_ERR_ARG_COUNT);
                return -1;
            }
            args = r + 2;
        }
        // Set after the arguments, whose parsing has left their own type here. The call is
        // likewise emitted after them, so their values are computed first.
        s->type = fn->resultType;
        if (s->dry == 0)
            emitCall(s, fn);
        return len + args;
    }

    case TOK_XSTRING:
    case TOK_DQSTRING:
    case TOK_SQSTRING: {
        s->type = EXPR_TYPE_STRING;
        if (s->dry > 0)
            return len;
        EXPR_Type *type = EXPRgetType(EXPR_TYPE_STRING);
        EXPR_Value *cell = type->fromText ? type->fromText(text) : nullptr;
        if (!cell) {
            EXPRsetError(EXPR_ERR_BAD_TYPE);
            return -1;
        }
        cell->flags &= ~EXPR_FLAG_TEMPORARY;
        // Single-quoted text loses the expand flag; double-quoted text keeps whatever the string
        // type set.
        if (code == TOK_SQSTRING)
            cell->flags &= ~EXPR_FLAG_EXPAND;
        emitPush(s, cell);
        return len;
    }

    case TOK_VARIABLE:
        return parseVariable(s, text) < 0 ? -1 : len;

    case TOK_OPEN: {
        // Parentheses start again at the loosest level, so any operator may appear inside. They
        // emit nothing themselves: the order of the instructions already holds the grouping.
        int r = parseLevel(s, 0, pos + 1);
        if (r < 0) {
            EXPRsetError(EXPR_ERR_BRACING);
            return -1;
        }
        if (s->tokens[pos + 1 + r] != (char)TOK_CLOSE)
            return -1;
        return r + 2;
    }

    default:
        // An operand is missing; the evaluator reports the short stack.
        return 0;
    }
}

// Parses in dry-run mode (nothing emitted) to learn a sub-expression's
// type; the caller reads s->type afterwards.
int
dryRun(CompileState *s, int level, int pos)
{
    // Errors are still recorded during a dry run. Callers here ignore the returned length, because
    // the real parse of the same operand works it out again.
    s->dry++;
    int r = parseLevel(s, level, pos);
    s->dry--;
    return r;
}

int parseLevelOnce(CompileState *s, int level, int pos);

int
parseLevel(CompileState *s, int level, int pos)
{
    // The last level holds operands, not operators. Higher levels bind tighter, since each level
    // reads its operands from the next one.
    if (level >= EXPR_NUM_LEVELS - 1)
        return parsePrimary(s, pos);
    // A real parse has to emit its nodes, so only dry runs can be answered from the table.
    if (s->dry == 0 || !s->memo)
        return parseLevelOnce(s, level, pos);

    // Packs everything the outcome depends on: position from bit 36, level in bits 32 to 35, type
    // in the low 32 bits. Position 5 at level 2 gives 5 << 36 | 2 << 32 | type. Levels must stay
    // below 16, or they would run into the position.
    uint64_t key = ((uint64_t)(uint32_t)pos << 36) |
                   ((uint64_t)(uint32_t)level << 32) | (uint32_t)s->type;
    auto found = s->memoTable.find(key);
    if (found != s->memoTable.end()) {
        const MemoEntry e = found->second;
        s->type = e.type;
        // Goes through EXPRsetError again so that the captures of enclosing dry runs see the
        // error, just as they would if the tokens had been parsed anew.
        if (e.error)
            EXPRsetError(e.error);
        return e.length;
    }
    // Pushed before the parse and popped after it, so the innermost capture is the one of this
    // run. The entry is stored last because nested runs add entries of their own.
    s->captures.push_back(0);
    int r = parseLevelOnce(s, level, pos);
    MemoEntry e = {r, s->type, s->captures.back()};
    s->captures.pop_back();
    s->memoTable[key] = e;
    return r;
}

// Prefix operators, then left-associative binary operators of one level.
int
parseLevelOnce(CompileState *s, int level, int pos)
{
    const char *tokens = s->tokens;
    unsigned char code = (unsigned char)tokens[pos];
    if (code == TOK_CLOSE)
        return 1;
    if (code == TOK_END)
        return 0;

    // The list holds the prefix and binary operators of this level together, with one entry for
    // each combination of types; the binary field tells them apart.
    EXPR_Operator *ops = EXPRgetOperators(level);

    // Prefix operator of this level?
    bool hasPrefix = false;
    for (EXPR_Operator *op = ops; op; op = op->next)
        if (!op->binary && op->token == code) {
            hasPrefix = true;
            break;
        }
    if (hasPrefix) {
        // Reads the operand at the same level, not the next one. Prefix operators can therefore be
        // stacked, and the operand takes in binary operators of this level that follow it.
        dryRun(s, level, pos + 1);
        int operand = s->type;
        if (!validType(operand)) {
            EXPRsetError(EXPR_ERR_BAD_TYPE);
            operand = EXPR_TYPE_FLOAT;
        }
        EXPR_Operator *chosen = nullptr;
        EXPR_Operator *floatVariant = nullptr;
        // Prefers the first variant for the operand's type and otherwise takes the last float
        // variant. If there is neither, the token is left to the tighter levels below.
        for (EXPR_Operator *op = ops; op; op = op->next) {
            if (op->binary || op->token != code)
                continue;
            if (!chosen && op->rightType == operand)
                chosen = op;
            if (op->rightType == EXPR_TYPE_FLOAT)
                floatVariant = op;  // the last listed
        }
        if (!chosen)
            chosen = floatVariant;
        if (chosen) {
            int r = parseLevel(s, level, pos + 1);
            if (r < 0)
                return -1;
            // An operator without a handler is accepted but emits nothing, and the type stays that
            // of its operand.
            if (chosen->handler) {
                s->type = chosen->resultType;
                if (s->dry == 0)
                    emitOperator(s, chosen);
            }
            return r + 1;
        }
    }

    int consumed = parseLevel(s, level + 1, pos);
    if (consumed < 0)
        return -1;
    // Each round takes one operator and its right operand, which makes the level left-associative.
    // For 8-2-1, consumed goes 3, 7, 11 and the program is 8, 2, -, 1, -, which is (8-2)-1.
    for (;;) {
        // Saved now, because the dry run below overwrites s->type with the type of the right
        // operand.
        int leftType = s->type;
        int at = pos + consumed;
        code = (unsigned char)tokens[at];
        if (code == TOK_END)
            return consumed;
        bool hasBinary = false;
        for (EXPR_Operator *op = ops; op; op = op->next)
            if (op->binary && op->token == code) {
                hasBinary = true;
                break;
            }
        if (!hasBinary)
            return consumed;

        // The variant must be chosen from both types before the right operand is emitted, so that
        // operand is parsed once just for its type.
        dryRun(s, level + 1, at + 1);
        int rightType = s->type;

        // Candidates in falling order of preference: both types match, the left matches, the right
        // matches, float with float. One-sided matches are skipped when the matching side is
        // float. For float * vector without an exact entry, byLeft is passed over and the first
        // entry with a vector on the right is used.
        EXPR_Operator *exact = nullptr, *byLeft = nullptr,
                      *byRight = nullptr, *floats = nullptr;
        for (EXPR_Operator *op = ops; op; op = op->next) {
            if (!op->binary || op->token != code)
                continue;
            if (!exact && op->leftType == leftType &&
                op->rightType == rightType)
                exact = op;
            if (!byLeft && op->leftType == leftType)
                byLeft = op;
            if (!byRight && op->rightType == rightType &&
                op->leftType != leftType)
                byRight = op;
            if (op->leftType == EXPR_TYPE_FLOAT &&
                op->rightType == EXPR_TYPE_FLOAT)
                floats = op;  // the last listed
        }
        EXPR_Operator *chosen = exact;
        if (!chosen && leftType != EXPR_TYPE_FLOAT)
            chosen = byLeft;
        if (!chosen && rightType != EXPR_TYPE_FLOAT)
            chosen = byRight;
        if (!chosen)
            chosen = floats;
        if (!chosen)
            return consumed;  // the operator stays unconsumed

        int advance;
        // The tokenizer writes [ as two codes, TOK_BRACKET and TOK_OPEN, so the parse from at + 1
        // reads the index as a parenthesised expression. In a[1] that is r = 5, and advance is 1 +
        // 5, plus 1 for TOK_BRACKET_END, so 7.
        if (code == TOK_BRACKET || code == TOK_BRACE) {
            // A bracketed operand is a whole expression; its closing
            // token follows it.
            int r = parseLevel(s, 0, at + 1);
            if (r < 0)
                return -1;
            advance = 1 + r;
            // tokenLength gives 0 at the end of the stream, so this never steps past it.
            advance += tokenLength(tokens + at + advance);
        } else {
            int r = parseLevel(s, level + 1, at + 1);
            if (r < 0)
                return -1;
            // The operator's one byte plus its right operand, which is read one level tighter so
            // that a following operator of this level is left for the next round.
            advance = 1 + r;
        }
        if (chosen->handler) {
            s->type = chosen->resultType;
            if (s->dry == 0)
                emitOperator(s, chosen);
        }
        consumed += advance;
    }
}

// Deepest nesting of brackets of every kind in a token stream.
int
maxNesting(const char *tokens)
{
    int depth = 0, deepest = 0;
    for (const char *t = tokens; *t; t += tokenLength(t)) {
        unsigned char code = (unsigned char)*t;
        // TOK_BRACKET is not in the test because a TOK_OPEN always follows it from the tokenizer;
        // counting both would make one [ two levels deep.
        if (code == TOK_OPEN || code == TOK_BRACE) {
            if (++depth > deepest)
                deepest = depth;
        } else if (code == TOK_CLOSE || code == TOK_BRACE_END) {
            depth--;
        }
    }
    return deepest;
}

} // namespace

// ---------------------------------------------------------------------
// Tokenizer.

int
EXPRtokenize(const char *source, char *tokens)
{
    // Returns 0, or -1 with an error set when the source can't be tokenized. The buffer must have
    // EXPR_TOKEN_BUFFER bytes, the size the writer checks against. A null source counts as empty
    // text and succeeds.
    if (!tokens)
        return -1;
    tokens[0] = '\0';
    if (!source)
        source = "";

    TokenWriter w = {tokens, 0, false};
    int parens = 0, brackets = 0, braces = 0;
    const char *p = source;
    while (*p) {
        char c = *p;
        if (is(c, CC_SPACE)) {
            p++;
            continue;
        }
        // A dot starts a number only when a digit follows, so .5 is a number and any other dot in
        // this place becomes TOK_DOT.
        if (is(c, CC_DIGIT) || (c == '.' && is(p[1], CC_DIGIT))) {
            const char *q = p;
            bool dot = false;
            while (is(*q, CC_NUMBER)) {
                if (*q == '.') {
                    // A second dot ends the number: 1.2.3 becomes 1.2 and .3.
                    if (dot)
                        break;
                    dot = true;
                }
                q++;
            }
            // The exponent is taken only if it has a digit. 2e+3 is one number, but 2e is the
            // number 2 followed by the identifier e.
            if (*q == 'e' || *q == 'E') {
                const char *r = q + 1;
                if (*r == '+' || *r == '-')
                    r++;
                if (is(*r, CC_DIGIT)) {
                    while (is(*r, CC_DIGIT))
                        r++;
                    q = r;
                }
            }
            if (!w.text(TOK_NUMBER, p, q - p))
                break;
            p = q;
            continue;
        }
        if (is(c, CC_IDSTART)) {
            const char *q = p + 1;
            while (is(*q, CC_IDCONT))
                q++;
            if (!w.text(TOK_IDENT, p, q - p))
                break;
            p = q;
            continue;
        }
        if (c == '"' || c == '\'') {
            const char *start = p + 1;
            const char *q = start;
            // A quote after a backslash doesn't end the string, and the backslash stays in the
            // text. For the first character q[-1] is the opening quote, so the look back stays
            // inside the source.
            while (*q && !(*q == c && q[-1] != '\\'))
                q++;
            if (!w.text(c == '"' ? TOK_DQSTRING : TOK_SQSTRING, start,
                        q - start))
                break;
            // Without a closing quote the string runs to the end of the source, and p must then
            // stay on the final zero.
            p = *q ? q + 1 : q;
            continue;
        }
        if (c == '$') {
            const char *start = p + 1;
            const char *q = start;
            if (*q == '{') {
                // Follows nested braces to the matching one, so ${a{b}c} is a single name. The
                // text keeps its outer braces, which parseVariable removes for plain names.
                int depth = 0;
                while (*q) {
                    if (*q == '{')
                        depth++;
                    else if (*q == '}')
                        depth--;
                    q++;
                    if (depth == 0)
                        break;
                }
            } else if (is(*q, CC_VARSTART)) {
                while (is(*q, CC_VARCONT))
                    q++;
            }
            if (!w.text(TOK_VARIABLE, start, q - start))
                break;
            p = q;
            continue;
        }

        // Second code for the square brackets, which are written as two tokens; 0 means there is
        // none.
        unsigned char code = 0, second = 0;
        int taken = 1;
        // At worst the final zero, as *p itself is not zero.
        char next = p[1];
        switch (c) {
        case '(': code = TOK_OPEN; parens++; break;
        case ')': code = TOK_CLOSE; parens--; break;
        case '[': code = TOK_BRACKET; second = TOK_OPEN; brackets++; break;
        case ']': code = TOK_CLOSE; second = TOK_BRACKET_END; brackets--;
            break;
        case '{': code = TOK_BRACE; braces++; break;
        case '}': code = TOK_BRACE_END; braces--; break;
        case '+': code = TOK_PLUS; break;
        case '-': code = TOK_MINUS; break;
        case '*': code = TOK_TIMES; break;
        case '/': code = TOK_DIVIDE; break;
        case '^': code = TOK_POWER; break;
        case '%': code = TOK_MODULO; break;
        case '!':
            if (next == '=') { code = TOK_NE; taken = 2; }
            else code = TOK_NOT;
            break;
        case '=':
            if (next == '=') { code = TOK_EQ; taken = 2; }
            else code = TOK_ASSIGN;
            break;
        case '<':
            if (next == '=') { code = TOK_LE; taken = 2; }
            else code = TOK_LT;
            break;
        case '>':
            if (next == '=') { code = TOK_GE; taken = 2; }
            else code = TOK_GT;
            break;
        case '&':
            if (next == '&') { code = TOK_AND; taken = 2; }
            else code = TOK_AMPERSAND;
            break;
        case '|':
            if (next == '|') { code = TOK_OR; taken = 2; }
            else code = TOK_BAR;
            break;
        case ',': code = TOK_COMMA; break;
        case '?': code = TOK_QUESTION; break;
        case ':': code = TOK_COLON; break;
        case '.': code = TOK_DOT; break;
        case '@': code = TOK_AT; break;
        default:
            EXPRsetError(EXPR_ERR_SYNTAX);
            return -1;
        }
        // Leaves the while loop with w.full set, which is reported below.
        if (!w.code(code) || (second && !w.code(second)))
            break;
        p += taken;
    }
    if (w.full) {
        // The token form does not fit the buffer: fail with error 7 rather
        // than evaluate the cut-short stream, which would give the answer
        // of a different, shorter expression.
        tokens[0] = '\0';
        EXPRsetError(EXPR_ERR_UNKNOWN);
        return -1;
    }
    // Comes after the test for a full buffer, as source cut short would often leave these counts
    // uneven and hide the real reason.
    if (parens || brackets || braces) {
        EXPRsetError(EXPR_ERR_BRACING);
        return -1;
    }
    return 0;
}

void
EXPRfixTokens(char *tokens)
{
    if (!tokens)
        return;
    // Must run between EXPRtokenize and EXPRcompile, since the parser knows a function only by
    // TOK_CALL. Only code bytes change, and old and new codes both carry text, so token lengths
    // stay the same. Spaces are already gone, so sin (1) is a call too, while a[1] is not:
    // TOK_BRACKET comes before its TOK_OPEN.
    for (char *t = tokens; *t; t += tokenLength(t)) {
        unsigned char code = (unsigned char)*t;
        if (code == TOK_DQSTRING)
            *t = (char)TOK_XSTRING;
        else if (code == TOK_IDENT && t[tokenLength(t)] == (char)TOK_OPEN)
            *t = (char)TOK_CALL;
    }
}

// ---------------------------------------------------------------------
// Compiler.

int
EXPRcompile(EXPR_Expression *expr, char *tokens, bool memo)
{
    if (!expr)
        return -1;
    // The old program is released before anything can fail, so a failed compile doesn't leave the
    // previous one to be run by mistake.
    EXPRfreeProgram(expr);
    if (!tokens)
        return -1;
    // Checked before parsing because each nested bracket recurses through the levels again, and
    // the limit bounds the use of the C stack.
    if (maxNesting(tokens) > EXPR_MAX_NESTING) {
        EXPRsetError(EXPR_ERR_UNKNOWN);
        return -1;
    }

    CompileState state;
    state.tokens = tokens;
    state.head = nullptr;
    state.tail = nullptr;
    state.type = EXPR_TYPE_FLOAT;
    state.dry = 0;
    state.memo = memo;

    // Saved and put back rather than cleared, so a compilation started from inside another one
    // leaves the outer one's state and observer intact.
    CompileState *outerState = theState;
    void (*outerObserver)(int) = EXPRerrorObserver;
    theState = &state;
    EXPRerrorObserver = observeError;
    int r = parseLevel(&state, 0, 0);
    theState = outerState;
    EXPRerrorObserver = outerObserver;

    if (r < 0) {
        // Nodes emitted before the failure belong to no expression yet, so they are freed here
        // with their cells and caches.
        EXPRfreeInstructions(state.head);
        return -1;
    }
    expr->program = state.head;
    return 0;
}

// Frees what each node owns and puts the node on the free list for newInstruction. Operator nodes
// own nothing. A function with a freeCache is still called here, so its entry must outlive the
// programs that use it.
void
EXPRfreeInstructions(EXPR_Instruction *list)
{
    while (list) {
        // Read first, because the node's link is reused for the free list below.
        EXPR_Instruction *next = list->next;
        switch (list->kind) {
        case EXPR_INSTR_PUSH:
            EXPRfreeValue(list->u.cell);
            break;
        case EXPR_INSTR_CALL:
            if (list->u.function && list->u.function->freeCache &&
                list->cache)
                list->u.function->freeCache(list->cache);
            break;
        default:
            break;
        }
        list->next = theFreeInstructions;
        theFreeInstructions = list;
        list = next;
    }
}

