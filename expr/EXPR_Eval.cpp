// Expression objects, the evaluator that runs compiled programs on a value
// stack (with a flat form for programs of floats only), the process-wide
// error number with its texts, and the typed entry points.
#include "expr/EXPR.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "util/UT_InUse.h"

SYS_THREAD_POD int EXPRerrorNumber = 0;

const char *const EXPRerrorTexts[12] = {
    "No error",
    "Syntax error",
    "Bracing error",
    "Unknown function in expression",
    "Unknown operator in expression",
    "Bad data type for function or operation",
    "Invalid number of arguments for function",
    "Unknown error",
    "Expression recursion too deep",
    "Expression stack error",
    "Undefined variable",
    "Division by zero or other bad operation"};

// Told of every error recorded, kept or not (the compiler uses it to
// replay the errors of the dry runs it memoises).
void (*EXPRerrorObserver)(int number) = nullptr;

void
EXPRsetError(int number)
{
    if (number == 0)
        return;
    if (EXPRerrorObserver)
        EXPRerrorObserver(number);
    if (EXPRerrorNumber == 0)
        EXPRerrorNumber = number;
}

// Shared with the value and registry files.
extern unsigned EXPRtypeGeneration;
// The cache of the function call running, one per thread; defined here,
// where every call sets it, so that those accesses need no wrapper.
SYS_THREAD_POD void *EXPRcallCacheData = nullptr;
EXPR_Type *EXPRfindTypeRecord(int id);

// A program in flat form, for programs whose values are all floats (see
// buildFast): one step per operator or call, whose operands name the
// constant or variable cell they take or come from the stack.
struct EXPR_FastProgram {
    EXPR_FastProgram *next;     // retired list link
    EXPR_Instruction *program;  // the instructions it was built from
    unsigned generation;        // type table generation it was built against
    EXPR_Type *floatType;       // the float record of that generation
    EXPR_Value *finalCell;      // a program of one folded push: its cell
    unsigned char *folded;      // per instruction: push folded into its user
    struct EXPR_FloatProgram *floats;  // the register form, or null
    // The register program a caller asked for (EXPRgetRegisterProgram),
    // or null; freed with this program.
    struct EXPR_RegisterProgram *registers;
    int size;
    int pure;                   // every step has an inline code
    struct Op {
        int kind;
        int code;     // the operator's or function's inline code, or 0
        int argc;     // operand count
        int stacked;  // operands that come from the stack
        int dynamic;  // operands that are stacked or variables
        uint32_t bits;  // dependency bits of the folded cells
        // Dependency bits of the operator or function of an inline step
        // (the standard descriptors behind inline codes never change
        // their flags).
        uint32_t opBits;
        EXPR_Instruction *at;
        EXPR_Operator *op;  // operators: the record
        EXPR_Value **src;   // per operand: its cell, or null for the stack
        unsigned char *dyn;  // indices of the dynamic operands, ascending
    } ops[1];
};

// The register form of a float program (see buildFloats): its steps, the
// variables it reads and its frame of floats.
struct EXPR_FloatStep {
    unsigned char code;
    uint16_t to;
    uint16_t from[5];
};

struct EXPR_FloatProgram {
    uint32_t bits;  // dependency bits of every step
    unsigned generation;  // that of its flat program
    uint32_t evaluatedFlags;  // bits with the mark of an evaluation
    int reads;
    const float *const *readFrom;  // per variable: its address
    EXPR_Value *const *readCell;   // per variable: its cell
    float *readSlots;              // per variable: its slot, in order
    EXPR_Type *floatType;
    const EXPR_FloatStep *step;
    const EXPR_FloatStep *stepEnd;
    float *frame;
    // Per variable: its index among a context's cells, or -1 (read at its
    // address also when the context has cells). After the rest of the
    // block, so that runs without cells find every other part where they
    // did.
    const int *readIndex;
    // A program of one step that calls no function and takes one or two
    // operands, each a constant or a variable, is also run without its
    // frame (see evalFloatWith): per operand where its value is, as for a
    // variable (its address, and its index among a context's cells or -1;
    // a constant's slot; for a second operand the step does not take, a
    // zero), and the step's inline code; a code of 0 for other programs.
    const float *directAt[2];
    int directCell[2];
    int directCode;
};

namespace {

thread_local EXPR_Expression *theCurrent = nullptr;

// The context of the entry points that take none.
const EXPR_Context thePlainContext;

// The function calls running on this thread, one inside the other.
thread_local int theCallNesting = 0;

// Calls a function's handler with the evaluation's context. Handlers
// evaluate other expressions (a channel reference reads another node's
// channel), so a chain of references nests calls as deep as it is long:
// past the limit the call records the recursion error and leaves its
// result as it was made.
inline void
callHandler(EXPR_Function *fn, EXPR_Value *result, EXPR_Value **args,
            const EXPR_Context &ctx)
{
    if (theCallNesting >= EXPR_MAX_CALL_NESTING) {
        EXPRsetError(EXPR_ERR_RECURSION);
        return;
    }
    theCallNesting++;
    if (fn->contextHandler)
        fn->contextHandler(fn, result, args, ctx);
    else if (fn->handler)
        fn->handler(fn, result, args);
    theCallNesting--;
}

// Marks a program that has no flat form.
EXPR_FastProgram theNoFast;

// EXPRtypeId without the call.
inline int
typeIdOf(const EXPR_Value *cell)
{
    if (!cell || !cell->type)
        return -1;
    if (cell->type->typeOf)
        return cell->type->typeOf(const_cast<EXPR_Value *>(cell));
    return cell->type->id;
}

void freeRegisterProgram(EXPR_RegisterProgram *p);

void
freeFast(EXPR_FastProgram *fast)
{
    freeRegisterProgram(fast->registers);
    free(fast->floats);
    free(fast);
}

// Frees a flat program now, or parks it while a walk of this expression
// still runs over it.
void
dropFast(EXPR_Expression *expr)
{
    EXPR_FastProgram *fast = expr->fast;
    expr->fast = nullptr;
    expr->ready = nullptr;
    if (!fast || fast == &theNoFast)
        return;
    if (expr->running > 0) {
        fast->next = expr->retiredFast;
        expr->retiredFast = fast;
        return;
    }
    freeFast(fast);
}

// Frees the retired programs once no walk runs.
void
freeRetired(EXPR_Expression *expr)
{
    if (expr->running != 0)
        return;
    while (expr->retired) {
        EXPR_Instruction *link = expr->retired;
        expr->retired = link->next;
        EXPRfreeInstructions((EXPR_Instruction *)link->cache);
        free(link);
    }
    while (expr->retiredFast) {
        EXPR_FastProgram *next = expr->retiredFast->next;
        freeFast(expr->retiredFast);
        expr->retiredFast = next;
    }
}

// Frees a program, or parks it on the retired list while a walk of this
// expression still runs over it.
void
dropProgram(EXPR_Expression *expr)
{
    dropFast(expr);
    EXPR_Instruction *program = expr->program;
    expr->program = nullptr;
    if (!program)
        return;
    if (expr->running > 0) {
        // A link node of its own keeps each parked program's list as it
        // was, so a walk still running over it ends where it ended.
        EXPR_Instruction *link =
            (EXPR_Instruction *)malloc(sizeof(EXPR_Instruction));
        if (!link)
            abort();
        link->kind = -1;
        link->u.cell = nullptr;
        link->cache = program;
        link->next = expr->retired;
        expr->retired = link;
        return;
    }
    EXPRfreeInstructions(program);
}

struct Stack {
    EXPR_Value *cell[EXPR_STACK_SIZE];
    int count;
};

void
push(Stack &stack, EXPR_Value *cell)
{
    if (stack.count >= EXPR_STACK_SIZE) {
        EXPRsetError(EXPR_ERR_STACK);
        EXPRfreeTemporary(cell);
        return;
    }
    stack.cell[stack.count++] = cell;
}

EXPR_Value *
pop(Stack &stack)
{
    return stack.count > 0 ? stack.cell[--stack.count] : nullptr;
}

// The value a compiled constant pushes: a string to be expanded is
// expanded now, so that the expansion is done again on every evaluation.
EXPR_Value *
pushedConstant(EXPR_Value *cell, const EXPR_Context &ctx)
{
    if ((cell->flags & EXPR_FLAG_EXPAND) &&
        typeIdOf(cell) == EXPR_TYPE_STRING) {
        const char *text = cell->data.s ? cell->data.s : "";
        char *expanded = EXPRexpandString(text, ctx);
        if (strcmp(expanded, text) == 0) {
            EXPRadoptString(cell, expanded);
            cell->flags &= EXPR_FLAG_EXPAND;
        } else {
            EXPR_Value *fresh = EXPRnewValue(EXPR_TYPE_STRING);
            fresh->flags |= EXPR_FLAG_TEMPORARY;
            EXPRadoptString(fresh, expanded);
            cell = fresh;
        }
    }
    return cell;
}

void
pushConstant(Stack &stack, EXPR_Value *cell, uint32_t &bits,
             const EXPR_Context &ctx)
{
    bits |= cell->flags & EXPR_FLAG_DEPENDENCY;
    if (stack.count >= EXPR_STACK_SIZE) {
        EXPRsetError(EXPR_ERR_STACK);
        return;
    }
    if (cell->flags & EXPR_FLAG_EXPAND)
        cell = pushedConstant(cell, ctx);
    stack.cell[stack.count++] = cell;
}

// Converts a popped operand or argument to the wanted type, replacing it
// (the old one freed when temporary). False when no conversion exists.
bool
convertOperand(EXPR_Value *&cell, int typeId, const EXPR_Context &ctx)
{
    if (typeIdOf(cell) == typeId)
        return true;
    EXPR_Value *converted = EXPRconvertFor(cell, typeId, ctx);
    if (!converted)
        return false;
    if (converted != cell) {
        EXPRfreeTemporary(cell);
        cell = converted;
    }
    return true;
}

void
runCall(Stack &stack, EXPR_Instruction *in, uint32_t &bits,
        const EXPR_Context &ctx)
{
    EXPR_Function *fn = in->u.function;
    int n = fn->argCount > 0 ? fn->argCount : 0;
    EXPR_Value *args[EXPR_STACK_SIZE + 1];
    int popped = 0;

    if (n > stack.count) {
        // Fewer values than arguments: the count is what went wrong.
        while (stack.count > 0)
            EXPRfreeTemporary(pop(stack));
        EXPRsetError(EXPR_ERR_STACK);
        EXPRerrorNumber = EXPR_ERR_ARG_COUNT;
        return;
    }
    for (int i = n - 1; i >= 0; i--) {
        args[i] = pop(stack);
        popped++;
    }
    for (int i = 0; i < n; i++) {
        int wanted = fn->argTypes ? fn->argTypes[i] : EXPR_TYPE_FLOAT;
        if (!convertOperand(args[i], wanted, ctx)) {
            EXPRsetError(EXPR_ERR_BAD_TYPE);
            for (int k = 0; k < popped; k++)
                EXPRfreeTemporary(args[k]);
            return;
        }
    }
    args[n] = nullptr;

    EXPR_Value *result = EXPRnewValue(fn->resultType);
    result->flags |= EXPR_FLAG_TEMPORARY;
    void *savedCache = EXPRcallCacheData;
    EXPRcallCacheData = in->cache;
    callHandler(fn, result, args, ctx);
    EXPRcallCacheData = savedCache;
    bits |= fn->flags & EXPR_FLAG_DEPENDENCY;
    push(stack, result);
    for (int k = 0; k < n; k++)
        EXPRfreeTemporary(args[k]);
}

void
runOperator(Stack &stack, EXPR_Operator *op, uint32_t &bits,
            const EXPR_Context &ctx)
{
    EXPR_Value *right = pop(stack);
    if (!right) {
        EXPRsetError(EXPR_ERR_STACK);
        return;
    }
    if (!convertOperand(right, op->rightType, ctx)) {
        EXPRsetError(EXPR_ERR_BAD_TYPE);
        EXPRfreeTemporary(right);
        return;
    }
    EXPR_Value *left = nullptr;
    if (op->binary) {
        left = pop(stack);
        if (!left) {
            EXPRsetError(EXPR_ERR_STACK);
            EXPRfreeTemporary(right);
            return;
        }
        if (!convertOperand(left, op->leftType, ctx)) {
            EXPRsetError(EXPR_ERR_BAD_TYPE);
            EXPRfreeTemporary(left);
            EXPRfreeTemporary(right);
            return;
        }
    }
    bits |= op->flags & EXPR_FLAG_DEPENDENCY;
    EXPR_Value *result = EXPRnewValue(op->resultType);
    result->flags |= EXPR_FLAG_TEMPORARY;
    if (op->handler)
        op->handler(result, left, right);
    EXPRfreeTemporary(left);
    EXPRfreeTemporary(right);
    push(stack, result);
}

// Walks the instructions from `from` on with the stack as it stands (the
// walk was counted in expr->running by the caller); returns the final
// value or null.
EXPR_Value *
walk(EXPR_Expression *expr, EXPR_Instruction *from, Stack &stack,
     uint32_t &bits, const EXPR_Context &ctx)
{
    for (EXPR_Instruction *in = from; in; in = in->next) {
        switch (in->kind) {
        case EXPR_INSTR_PUSH:
            pushConstant(stack, in->u.cell, bits, ctx);
            break;
        case EXPR_INSTR_CALL:
            runCall(stack, in, bits, ctx);
            break;
        case EXPR_INSTR_OPERATOR:
            runOperator(stack, in->u.op, bits, ctx);
            break;
        default:
            break;
        }
    }
    expr->running--;

    EXPR_Value *result = pop(stack);
    if (!result)
        EXPRsetError(EXPR_ERR_STACK);
    if (stack.count > 0) {
        EXPRsetError(EXPR_ERR_STACK);
        while (stack.count > 0)
            EXPRfreeTemporary(pop(stack));
    }
    return result;
}

// Walks the program; returns the final value or null.
EXPR_Value *
run(EXPR_Expression *expr, uint32_t &bits, const EXPR_Context &ctx)
{
    Stack stack;
    stack.count = 0;
    expr->running++;
    return walk(expr, expr->program, stack, bits, ctx);
}

// ---------------------------------------------------------------------
// The flat form of float programs.
//
// A program qualifies when every push is a float constant or a variable
// cell, every operator and function takes and gives floats only, and its
// stack never runs out, never holds more than EXPR_STACK_SIZE values and
// ends with exactly one. Pushes that do nothing but stack their cell (float
// constants, and variables whose type has no typeOf and whose cell is not
// expanded) are folded into the step that uses the value: the general walk
// would stack the cell and pop it there unchanged (the dependency bits of
// folded cells are gathered per step when the flat form is built: nothing
// changes a compiled constant's flags). The flat walk does what
// the general walk does, step for step (same conversions in the same order,
// same handler calls with the same constant cells, same errors and flags),
// but keeps its temporaries in scratch cells of its own frame instead of
// taking them from the free list, and skips the type lookups that floats
// do not need. When an operand cannot be converted, the step is abandoned
// as in the general walk and the general walk takes over from there with
// the stack rebuilt as it would stand.
//
// Steps whose operator or function carries an inline code compute their
// result in place, with the handler's very float operations. A program
// made only of such steps never hands a cell to a handler, so it runs with
// its stacked values as plain floats (runPure).

enum {
    FAST_PUSH,  // a push that is not folded
    FAST_UNARY,
    FAST_BINARY,
    FAST_CALL
};

// The operand count an inline code computes from (for operators, counting
// both operands of a binary one).
int
inlineArity(int code)
{
    if (code >= EXPR_INLINE_NEG && code <= EXPR_INLINE_NOT)
        return 1;
    if (code >= EXPR_INLINE_POW && code <= EXPR_INLINE_OR)
        return 2;
    if (code >= EXPR_INLINE_SIN && code <= EXPR_INLINE_SIGN)
        return 1;
    if (code == EXPR_INLINE_MIN || code == EXPR_INLINE_MAX)
        return 2;
    if (code == EXPR_INLINE_IF || code == EXPR_INLINE_CLAMP)
        return 3;
    if (code == EXPR_INLINE_FIT)
        return 5;
    return -1;
}

// The inline code a step computes in place: the one of its operator or
// function when it takes as many operands as the code computes from.
int
inlineCodeOf(const EXPR_Instruction *in, int n)
{
    int code = 0;
    if (in->kind == EXPR_INSTR_OPERATOR)
        code = in->u.op->inlineCode;
    else if (in->kind == EXPR_INSTR_CALL)
        code = in->u.function->inlineCode;
    if (code <= EXPR_INLINE_NONE || code >= EXPR_INLINE_COUNT ||
        inlineArity(code) != n)
        return 0;
    if (in->kind == EXPR_INSTR_OPERATOR && code >= EXPR_INLINE_SIN)
        return 0;
    if (in->kind == EXPR_INSTR_CALL && code < EXPR_INLINE_SIN)
        return 0;
    return code;
}

// The inline codes: the very float operations of the standard handlers,
// in the same order and precision.

inline bool
truncNonZero(float x)
{
    return std::trunc(x) != 0.0f;
}

__attribute__((always_inline)) inline float
unaryInline(int code, float x)
{
    switch (code) {
    case EXPR_INLINE_NEG:
        return -x;
    case EXPR_INLINE_POS:
        return x;
    default:  // EXPR_INLINE_NOT
        return x == 0.0f ? 1.0f : 0.0f;
    }
}

__attribute__((always_inline)) inline float
binaryInline(int code, float a, float b)
{
    switch (code) {
    case EXPR_INLINE_POW:
        return EXPRfloatPower(a, b);
    case EXPR_INLINE_MOD:
        return std::fmod(a, b);
    case EXPR_INLINE_MUL:
        return a * b;
    case EXPR_INLINE_DIV:
        // Division by zero gives 0.
        return b == 0.0f ? 0.0f : a / b;
    case EXPR_INLINE_ADD:
        return a + b;
    case EXPR_INLINE_SUB:
        return a - b;
    case EXPR_INLINE_EQ:
        return a == b ? 1.0f : 0.0f;
    case EXPR_INLINE_NE:
        return a != b ? 1.0f : 0.0f;
    case EXPR_INLINE_LT:
        return a < b ? 1.0f : 0.0f;
    case EXPR_INLINE_LE:
        return a <= b ? 1.0f : 0.0f;
    case EXPR_INLINE_GT:
        return a > b ? 1.0f : 0.0f;
    case EXPR_INLINE_GE:
        return a >= b ? 1.0f : 0.0f;
    case EXPR_INLINE_AND:
        return (truncNonZero(a) && truncNonZero(b)) ? 1.0f : 0.0f;
    default:  // EXPR_INLINE_OR
        return (truncNonZero(a) || truncNonZero(b)) ? 1.0f : 0.0f;
    }
}

const double INLINE_RAD_PER_DEG = 0.017453292519943295;

__attribute__((always_inline)) inline float
callInline(int code, const float *args)
{
    float x = args[0];
    switch (code) {
    case EXPR_INLINE_SIN:
        return (float)sin(x * INLINE_RAD_PER_DEG);
    case EXPR_INLINE_COS:
        return (float)cos(x * INLINE_RAD_PER_DEG);
    case EXPR_INLINE_ABS:
        return std::fabs(x);
    case EXPR_INLINE_INT:
        return std::trunc(x);
    case EXPR_INLINE_FLOOR:
        return std::floor(x);
    case EXPR_INLINE_CEIL:
        return std::ceil(x);
    case EXPR_INLINE_SIGN:
        return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
    case EXPR_INLINE_MIN: {
        float b = args[1];
        return x < b ? x : b;
    }
    case EXPR_INLINE_MAX: {
        float b = args[1];
        return x >= b ? x : b;
    }
    case EXPR_INLINE_IF:
        return x > 0.0f ? args[1] : args[2];
    case EXPR_INLINE_CLAMP: {
        float a = args[1], b = args[2];
        float lo = a < b ? a : b, hi = a < b ? b : a;
        return x < lo ? lo : (x > hi ? hi : x);
    }
    default:  // EXPR_INLINE_FIT
        return EXPRfloatFit(x, args[1], args[2], args[3], args[4]);
    }
}

bool
isVariableType(const EXPR_Type *type)
{
    for (EXPR_Type *t = EXPRgetVariableTypes(); t; t = t->next)
        if (t == type)
            return true;
    return false;
}

// Whether pushing the cell does nothing but stack it.
bool
foldable(const EXPR_Value *cell, const EXPR_Type *ft)
{
    if (cell->type == ft)
        return true;
    return !cell->type->typeOf && !(cell->flags & EXPR_FLAG_EXPAND) &&
           cell->type->id != EXPR_TYPE_STRING;
}

// ---------------------------------------------------------------------
// The register form of float programs.
//
// A pure program whose folded operands are all float constants or
// variables that name a float address (EXPR_Type::floatAddress) cannot
// fail and hands no cell to anyone: it is a function of the floats it
// reads. Its register form keeps every value in a frame of floats owned by
// the program: the first EXPR_STACK_SIZE slots stand for the stack
// positions (a step writes its result to the position the general walk
// would push it to), the constants follow with their values stored once,
// then one slot per variable, filled at the start of each run. Every step
// reads its operands by slot, so there is no stack to pop and one switch
// per step. Two step pairs are fused where the second consumes the first's
// result: a product added to or subtracted from a value, and a power of a
// whole constant exponent from 0 to 8. The fused steps do the same float
// operations on the same operands in the same order, so the results keep
// every bit. The dependency bits of the whole program are gathered once.

enum {
    // Powers by a constant exponent, as EXPRfloatPower computes them.
    FLOAT_POW0 = EXPR_INLINE_COUNT,
    FLOAT_POW1,
    FLOAT_POW2,
    FLOAT_POW3,
    FLOAT_POW4,
    // Powers by a constant exponent from 5 to 8: products where they give
    // what pow gives (EXPRwholePowerByProducts), else pow.
    FLOAT_POW5,
    FLOAT_POW6,
    FLOAT_POW7,
    FLOAT_POW8,
    // A product a*b, then added to or subtracted from c: on the left
    // (a*b + c, a*b - c) or on the right (c + a*b, c - a*b).
    FLOAT_MULADD_LEFT,
    FLOAT_MULADD_RIGHT,
    FLOAT_MULSUB_LEFT,
    FLOAT_MULSUB_RIGHT
};

// The inline codes computed with no call: of one float, of two.
#define KV_LEAF_UNARY_CODES(X) \
    X(EXPR_INLINE_NEG) X(EXPR_INLINE_POS) X(EXPR_INLINE_NOT)
#define KV_LEAF_BINARY_CODES(X) \
    X(EXPR_INLINE_MUL) X(EXPR_INLINE_DIV) X(EXPR_INLINE_ADD) \
    X(EXPR_INLINE_SUB) X(EXPR_INLINE_EQ) X(EXPR_INLINE_NE) \
    X(EXPR_INLINE_LT) X(EXPR_INLINE_LE) X(EXPR_INLINE_GT) X(EXPR_INLINE_GE)

// The number of operands of a step whose code a program of one step may
// run without its frame (evalFloatWith, directValue): a code that calls no
// function and takes one or two floats; 0 for the other codes.
int
directArity(int code)
{
#define KV_CASE(code) case code:
    switch (code) {
    KV_LEAF_UNARY_CODES(KV_CASE)
    case EXPR_INLINE_ABS:
    case EXPR_INLINE_SIGN:
        return 1;
    KV_LEAF_BINARY_CODES(KV_CASE)
    case EXPR_INLINE_MIN:
    case EXPR_INLINE_MAX:
        return 2;
    default:
        return 0;
    }
#undef KV_CASE
}

// The value of a step of such a code with operands x and y (y unused by
// the codes of one operand): the very operations runSteps does.
__attribute__((always_inline)) inline float
directValue(int code, float x, float y)
{
    switch (code) {
#define KV_UNARY(code) \
    case code: return unaryInline(code, x);
#define KV_BINARY(code) \
    case code: return binaryInline(code, x, y);
#define KV_CALL(code) \
    case code: { float v[2] = {x, y}; return callInline(code, v); }
    KV_LEAF_UNARY_CODES(KV_UNARY)
    KV_LEAF_BINARY_CODES(KV_BINARY)
    KV_CALL(EXPR_INLINE_ABS)
    KV_CALL(EXPR_INLINE_SIGN)
    KV_CALL(EXPR_INLINE_MIN)
    KV_CALL(EXPR_INLINE_MAX)
#undef KV_UNARY
#undef KV_BINARY
#undef KV_CALL
    default:
        __builtin_unreachable();
    }
}

// Fills the direct form of a register form that has one (see
// EXPR_FloatProgram::directCode), whose frame holds `constants` constants.
void
setDirect(EXPR_FloatProgram *p, int constants)
{
    // The second operand of a code of one operand.
    static const float theUnusedOperand = 0.0f;
    p->directCode = 0;
    int n = p->stepEnd - p->step == 1 ? directArity(p->step->code) : 0;
    if (n == 0)
        return;
    const int firstRead = EXPR_STACK_SIZE + constants;
    for (int i = 0; i < 2; i++) {
        p->directAt[i] = &theUnusedOperand;
        p->directCell[i] = -1;
        if (i >= n)
            continue;
        int slot = p->step->from[i];
        if (slot < EXPR_STACK_SIZE)
            return;  // a stacked value: never for a first step
        if (slot < firstRead) {
            p->directAt[i] = p->frame + slot;
        } else {
            p->directAt[i] = p->readFrom[slot - firstRead];
            p->directCell[i] = p->readIndex[slot - firstRead];
        }
    }
    p->directCode = p->step->code;
}

// The register of a variable cell a caller's register program reads it
// from, or -1.
int
registerOfCell(EXPR_RegisterOfFn registerOf, void *data,
               const EXPR_Value *cell)
{
    if (!registerOf)
        return -1;
    int r = registerOf(cell, data);
    return r >= 0 && r < EXPR_MAX_REGISTERS ? r : -1;
}

// The register form of a pure flat program, or null when one of its
// operands is a variable that must be converted. With registerOf, the
// variables it names a register for are read from `registers` (their cell
// is left null: a NaN there is not converted).
EXPR_FloatProgram *
buildFloats(const EXPR_FastProgram *fast,
            EXPR_RegisterOfFn registerOf = nullptr, void *data = nullptr,
            const float *registers = nullptr)
{
    const EXPR_Type *ft = fast->floatType;
    int constants = 0;
    int reads = 0;
    int operands = 0;
    for (int k = 0; k < fast->size; k++) {
        const EXPR_FastProgram::Op &op = fast->ops[k];
        for (int i = 0; i < op.argc; i++) {
            const EXPR_Value *cell = op.src[i];
            if (!cell)
                continue;
            operands++;
            if (cell->type == ft) {
                constants++;
            } else if (registerOfCell(registerOf, data, cell) >= 0) {
                reads++;
            } else if (cell->type->floatAddress && !cell->type->typeOf &&
                       cell->type->floatAddress(cell)) {
                reads++;
            } else {
                return nullptr;
            }
        }
    }
    // A program without variables reads this zero into a spare slot, so
    // that every register form has a variable to read and the loop of
    // reads needs no check before its first one.
    static const float theSpareRead = 0.0f;
    bool spare = reads == 0;
    if (spare)
        reads = 1;
    int slots = EXPR_STACK_SIZE + constants + reads;
    if (slots > 0xFFFF)
        return nullptr;
    // One block, its parts in order of falling alignment: the addresses,
    // the frame, the steps.
    size_t bytes = sizeof(EXPR_FloatProgram) +
                   sizeof(const float *) * reads +
                   sizeof(EXPR_Value *) * reads + sizeof(float) * slots +
                   sizeof(EXPR_FloatStep) * fast->size + alignof(int) - 1 +
                   sizeof(int) * reads;
    EXPR_FloatProgram *p = (EXPR_FloatProgram *)malloc(bytes);
    if (!p)
        return nullptr;
    static_assert(sizeof(EXPR_FloatProgram) % alignof(const float *) == 0 &&
                      alignof(EXPR_Value *) == alignof(const float *) &&
                      alignof(EXPR_FloatStep) <= alignof(float),
                  "the parts of a register form stay aligned");
    const float **readFrom = (const float **)(p + 1);
    EXPR_Value **readCell = (EXPR_Value **)(readFrom + reads);
    float *frame = (float *)(readCell + reads);
    EXPR_FloatStep *step = (EXPR_FloatStep *)(frame + slots);
    // The cell indices after the steps, aligned for ints.
    uintptr_t afterSteps = (uintptr_t)(step + fast->size);
    int *readIndex = (int *)((afterSteps + alignof(int) - 1) &
                             ~(uintptr_t)(alignof(int) - 1));
    p->step = step;
    p->readFrom = readFrom;
    p->readIndex = readIndex;
    p->readCell = readCell;
    // The variables' slots follow the constants', one per variable in the
    // order of the addresses.
    p->readSlots = frame + EXPR_STACK_SIZE + constants;
    p->floatType = fast->floatType;
    p->frame = frame;
    p->reads = reads;
    p->bits = 0;
    p->generation = fast->generation;
    for (int i = 0; i < EXPR_STACK_SIZE; i++)
        frame[i] = 0.0f;
    if (spare) {
        *readFrom++ = &theSpareRead;
        *readCell++ = nullptr;
        *readIndex++ = -1;
    }

    int nextConstant = EXPR_STACK_SIZE;
    int nextRead = EXPR_STACK_SIZE + constants;
    int count = 0;
    int steps = 0;
    // The slot and stack position written by the previous step, for
    // fusing.
    for (int k = 0; k < fast->size; k++) {
        const EXPR_FastProgram::Op &op = fast->ops[k];
        p->bits |= op.bits | op.opBits;
        EXPR_FloatStep s;
        memset(&s, 0, sizeof(s));
        s.code = (unsigned char)op.code;
        int base = count - op.stacked;
        int position = base;
        // Which operand, if any, is the value the previous step left on
        // top of the stack.
        int fromPrevious = -1;
        for (int i = 0; i < op.argc; i++) {
            const EXPR_Value *cell = op.src[i];
            if (!cell) {
                if (position == count - 1)
                    fromPrevious = i;
                s.from[i] = (uint16_t)position++;
            } else if (cell->type == ft) {
                frame[nextConstant] = cell->data.f;
                s.from[i] = (uint16_t)nextConstant++;
            } else if (int r = registerOfCell(registerOf, data, cell);
                       r >= 0) {
                *readFrom++ = registers + r;
                *readCell++ = nullptr;
                *readIndex++ = -1;
                s.from[i] = (uint16_t)nextRead++;
            } else {
                *readFrom++ = cell->type->floatAddress(cell);
                *readCell++ = const_cast<EXPR_Value *>(cell);
                *readIndex++ =
                    cell->type->floatCell ? cell->type->floatCell(cell) : -1;
                s.from[i] = (uint16_t)nextRead++;
            }
        }
        count = base + 1;
        s.to = (uint16_t)base;

        if (s.code == EXPR_INLINE_POW && op.src[1] && op.src[1]->type == ft) {
            // A whole exponent from 0 to 8 is the same exponent for every
            // base, and EXPRfloatPower computes it with products (up to 4
            // always, from 5 where they give what pow gives).
            float e = op.src[1]->data.f;
            if (e >= 0.0f && e <= 8.0f && e == (float)(int)e)
                s.code = (unsigned char)(FLOAT_POW0 + (int)e);
        }
        if ((s.code == EXPR_INLINE_ADD || s.code == EXPR_INLINE_SUB) &&
            fromPrevious >= 0 && steps > 0 &&
            step[steps - 1].code == EXPR_INLINE_MUL &&
            step[steps - 1].to == s.from[fromPrevious]) {
            // The product is consumed here and nowhere else.
            EXPR_FloatStep &mul = step[steps - 1];
            bool add = s.code == EXPR_INLINE_ADD;
            uint16_t other = s.from[1 - fromPrevious];
            mul.code = (unsigned char)(fromPrevious == 0
                                           ? (add ? FLOAT_MULADD_LEFT
                                                  : FLOAT_MULSUB_LEFT)
                                           : (add ? FLOAT_MULADD_RIGHT
                                                  : FLOAT_MULSUB_RIGHT));
            mul.from[2] = other;
            mul.to = s.to;
            continue;
        }
        step[steps++] = s;
    }
    p->stepEnd = step + steps;
    p->evaluatedFlags = p->bits | EXPR_FLAG_EVALUATED;
    setDirect(p, constants);
    return p;
}

// The value of a variable whose address holds a NaN, through its
// conversion to float (which may store it at the address for later runs);
// a NaN when the conversion fails or gives a NaN too. (Handed back in a
// register rather than through memory: it is on the way from the time to
// the result.)
__attribute__((noinline)) float
convertRead(EXPR_Type *floatType, EXPR_Value *cell, const EXPR_Context &ctx)
{
    if (cell->type->floatRead)
        return cell->type->floatRead(cell, ctx);
    EXPR_Value dest;
    dest.flags = EXPR_FLAG_TEMPORARY;
    dest.type = floatType;
    dest.data.p = nullptr;
    dest.data.f = 0.0f;
    dest.next = nullptr;
    if (EXPRconvertTo(&dest, cell, ctx) < 0)
        return NAN;
    return dest.data.f;
}

// loadReads from the variable at index `from` on, converting those whose
// address holds a NaN. Out of line, so that the usual loop of direct reads
// has no call in it.
__attribute__((noinline)) bool
loadReadsConverting(const EXPR_FloatProgram *p, int from,
                    const EXPR_Context &ctx)
{
    float *f = p->readSlots;
    for (int i = from; i < p->reads; i++) {
        int k = ctx.cells ? p->readIndex[i] : -1;
        float v = k >= 0 ? ctx.cells[k] : *p->readFrom[i];
        if (v != v) {
            v = convertRead(p->floatType, p->readCell[i], ctx);
            if (v != v)
                return false;
        }
        f[i] = v;
    }
    return true;
}

// Copies the values of a register form's variables into their slots, the
// last first (one counter serves as index and count); -1 when none is a
// NaN, else 0: the variables are then read again from the first on by one
// of the loops that convert (a variable that is at hand is read the same
// way there). (Every register form reads at least one: see buildFloats.)
// With Cells, the variables that name a cell index are read from the
// context's cells, the others at their addresses.
template <bool Cells>
__attribute__((always_inline)) inline int
copyReadsWith(const EXPR_FloatProgram *p, const float *cells)
{
    float *f = p->readSlots;
    const float *const *from = p->readFrom;
    const int *index = p->readIndex;
    int i = p->reads;
    do {
        i--;
        float v;
        if (Cells) {
            int k = index[i];
            v = k >= 0 ? cells[k] : *from[i];
        } else {
            v = *from[i];
        }
        if (__builtin_expect(v != v, 0))
            return 0;
        f[i] = v;
    } while (i > 0);
    return -1;
}

// copyReadsWith for the evaluation's context.
__attribute__((always_inline)) inline int
copyReads(const EXPR_FloatProgram *p, const EXPR_Context &ctx)
{
    return ctx.cells ? copyReadsWith<true>(p, ctx.cells)
                     : copyReadsWith<false>(p, nullptr);
}

// Fills the slots of a register form's variables. A NaN at an address
// says the variable's value is not at hand there: that variable is
// converted instead. False when such a conversion fails or gives a NaN:
// the program must then run through the general walk, whose conversions
// report the failure as they always do. (Conversions of variables that
// name an address have no effect but their result, so converting one of
// them here and again in the walk is not seen.)
__attribute__((always_inline)) inline bool
loadReads(const EXPR_FloatProgram *p, const EXPR_Context &ctx)
{
    int i = copyReads(p, ctx);
    return i < 0 || loadReadsConverting(p, i, ctx);
}

// Runs the steps of a register form whose variables loadReads has filled,
// from step s on (a register form has steps: buildFast makes one only for
// programs with steps, and s is never its end). Gives back the step it
// stopped at: the end of the program, or with Leaf the first step that
// would call a function (of the maths library or of this file), so that
// the caller can hand the rest to a function that makes such calls, and
// keep no registers of its own across calls. After the last step r holds
// the program's value: the last step writes the bottom of the stack, and
// its result is handed back without reading it again.
template <bool Leaf>
__attribute__((always_inline)) inline const EXPR_FloatStep *
runSteps(const EXPR_FloatProgram *p, const EXPR_FloatStep *s, float &r)
{
    float *f = p->frame;
    const EXPR_FloatStep *end = p->stepEnd;
    for (;;) {
        const uint16_t *a = s->from;
        switch (s->code) {
#define KV_UNARY(code) \
        case code: r = unaryInline(code, f[a[0]]); break;
#define KV_BINARY(code) \
        case code: r = binaryInline(code, f[a[0]], f[a[1]]); break;
#define KV_CALL1(code) \
        case code: { float v[1] = {f[a[0]]}; r = callInline(code, v); break; }
// The same for steps that call a function.
#define KV_BINARY_OUT(code) \
        case code: \
            if (Leaf) \
                return s; \
            r = binaryInline(code, f[a[0]], f[a[1]]); \
            break;
#define KV_CALL1_OUT(code) \
        case code: { \
            if (Leaf) \
                return s; \
            float v[1] = {f[a[0]]}; \
            r = callInline(code, v); \
            break; \
        }
        KV_LEAF_UNARY_CODES(KV_UNARY)
        KV_BINARY_OUT(EXPR_INLINE_POW)
        KV_BINARY_OUT(EXPR_INLINE_MOD)
        KV_LEAF_BINARY_CODES(KV_BINARY)
        KV_BINARY_OUT(EXPR_INLINE_AND)
        KV_BINARY_OUT(EXPR_INLINE_OR)
        KV_CALL1_OUT(EXPR_INLINE_SIN)
        KV_CALL1_OUT(EXPR_INLINE_COS)
        KV_CALL1(EXPR_INLINE_ABS)
        KV_CALL1_OUT(EXPR_INLINE_INT)
        KV_CALL1_OUT(EXPR_INLINE_FLOOR)
        KV_CALL1_OUT(EXPR_INLINE_CEIL)
        KV_CALL1(EXPR_INLINE_SIGN)
#undef KV_UNARY
#undef KV_BINARY
#undef KV_CALL1
#undef KV_BINARY_OUT
#undef KV_CALL1_OUT
        case EXPR_INLINE_MIN: {
            float v[2] = {f[a[0]], f[a[1]]};
            r = callInline(EXPR_INLINE_MIN, v);
            break;
        }
        case EXPR_INLINE_MAX: {
            float v[2] = {f[a[0]], f[a[1]]};
            r = callInline(EXPR_INLINE_MAX, v);
            break;
        }
        case EXPR_INLINE_IF:
            r = f[a[0]] > 0.0f ? f[a[1]] : f[a[2]];
            break;
        case EXPR_INLINE_CLAMP: {
            float v[3] = {f[a[0]], f[a[1]], f[a[2]]};
            r = callInline(EXPR_INLINE_CLAMP, v);
            break;
        }
        case EXPR_INLINE_FIT:
            if (Leaf)
                return s;
            r = EXPRfloatFit(f[a[0]], f[a[1]], f[a[2]], f[a[3]], f[a[4]]);
            break;
        case FLOAT_POW0:
            r = 1.0f;
            break;
        case FLOAT_POW1:
            r = f[a[0]];
            break;
        case FLOAT_POW2: {
            double d = f[a[0]];
            r = (float)(d * d);
            break;
        }
        case FLOAT_POW3: {
            double d = f[a[0]];
            r = (float)(d * d * d);
            break;
        }
        case FLOAT_POW4: {
            double d = f[a[0]];
            double sq = d * d;
            r = (float)(sq * sq);
            break;
        }
#define KV_POWER(n) \
        case FLOAT_POW0 + n: { \
            double d = f[a[0]]; \
            if (!EXPRwholePowerByProducts(d, n, r)) { \
                if (Leaf) \
                    return s; \
                r = (float)__builtin_pow(d, (double)n); \
            } \
            break; \
        }
        KV_POWER(5)
        KV_POWER(6)
        KV_POWER(7)
        KV_POWER(8)
#undef KV_POWER
        case FLOAT_MULADD_LEFT: {
            float m = f[a[0]] * f[a[1]];
            r = m + f[a[2]];
            break;
        }
        case FLOAT_MULADD_RIGHT: {
            float m = f[a[0]] * f[a[1]];
            r = f[a[2]] + m;
            break;
        }
        case FLOAT_MULSUB_LEFT: {
            float m = f[a[0]] * f[a[1]];
            r = m - f[a[2]];
            break;
        }
        case FLOAT_MULSUB_RIGHT: {
            float m = f[a[0]] * f[a[1]];
            r = f[a[2]] - m;
            break;
        }
        default:
            __builtin_unreachable();
        }
        // The last step's result is r itself: only the others are stored
        // for the steps that read them.
        if (++s == end)
            return s;
        f[s[-1].to] = r;
    }
}

// Runs a whole register form whose variables loadReads has filled; the
// value the program leaves.
__attribute__((always_inline)) inline float
runFloats(const EXPR_FloatProgram *p)
{
    float r = 0.0f;
    runSteps<false>(p, p->step, r);
    return r;
}

// The number of values an instruction takes from the stack.
int
operandCount(const EXPR_Instruction *in)
{
    switch (in->kind) {
    case EXPR_INSTR_CALL:
        return in->u.function->argCount > 0 ? in->u.function->argCount : 0;
    case EXPR_INSTR_OPERATOR:
        return in->u.op->binary ? 2 : 1;
    default:
        return 0;
    }
}

// The flat form of a program, or &theNoFast when it does not qualify.
EXPR_FastProgram *
buildFast(EXPR_Instruction *program)
{
    EXPR_Type *ft = EXPRfindTypeRecord(EXPR_TYPE_FLOAT);
    if (!ft || ft->id != EXPR_TYPE_FLOAT || ft->typeOf || ft->init ||
        ft->destroy)
        return &theNoFast;
    int instructions = 0;
    int steps = 0;
    int operands = 0;
    int depth = 0;
    for (EXPR_Instruction *in = program; in; in = in->next) {
        switch (in->kind) {
        case EXPR_INSTR_PUSH: {
            EXPR_Value *cell = in->u.cell;
            // (A temporary constant would be freed by its first use.)
            if (!cell || !cell->type ||
                (cell->type != ft && !isVariableType(cell->type)) ||
                (cell->flags & EXPR_FLAG_TEMPORARY))
                return &theNoFast;
            if (!foldable(cell, ft))
                steps++;
            break;
        }
        case EXPR_INSTR_CALL: {
            EXPR_Function *fn = in->u.function;
            if (!fn || fn->resultType != EXPR_TYPE_FLOAT)
                return &theNoFast;
            int n = fn->argCount > 0 ? fn->argCount : 0;
            for (int i = 0; i < n; i++)
                if (fn->argTypes && fn->argTypes[i] != EXPR_TYPE_FLOAT)
                    return &theNoFast;
            steps++;
            break;
        }
        case EXPR_INSTR_OPERATOR: {
            EXPR_Operator *op = in->u.op;
            if (!op || op->rightType != EXPR_TYPE_FLOAT ||
                op->resultType != EXPR_TYPE_FLOAT ||
                (op->binary && op->leftType != EXPR_TYPE_FLOAT))
                return &theNoFast;
            steps++;
            break;
        }
        default:
            return &theNoFast;
        }
        int n = operandCount(in);
        if (n > depth)
            return &theNoFast;
        depth += 1 - n;
        operands += n;
        if (depth > EXPR_STACK_SIZE)
            return &theNoFast;
        instructions++;
    }
    if (depth != 1)
        return &theNoFast;

    size_t bytes = sizeof(EXPR_FastProgram) +
                   sizeof(EXPR_FastProgram::Op) * steps +
                   sizeof(EXPR_Value *) * operands + operands + instructions;
    EXPR_FastProgram *fast = (EXPR_FastProgram *)malloc(bytes);
    if (!fast)
        return &theNoFast;
    EXPR_Value **src = (EXPR_Value **)(fast->ops + steps);
    fast->next = nullptr;
    fast->program = program;
    fast->generation = EXPRtypeGeneration;
    fast->floatType = ft;
    fast->finalCell = nullptr;
    fast->floats = nullptr;
    fast->registers = nullptr;
    unsigned char *dyn = (unsigned char *)(src + operands);
    fast->folded = dyn + operands;
    fast->size = steps;

    // The stack as the general walk would have it, each value named by its
    // folded cell or null when it is really stacked.
    EXPR_Value *layout[EXPR_STACK_SIZE];
    depth = 0;
    EXPR_FastProgram::Op *op = fast->ops;
    int index = 0;
    for (EXPR_Instruction *in = program; in; in = in->next, index++) {
        fast->folded[index] = 0;
        if (in->kind == EXPR_INSTR_PUSH) {
            if (foldable(in->u.cell, ft)) {
                fast->folded[index] = 1;
                layout[depth++] = in->u.cell;
                continue;
            }
            op->kind = FAST_PUSH;
            op->code = 0;
            op->argc = 0;
            op->stacked = 0;
            op->dynamic = 0;
            op->bits = 0;
            op->opBits = 0;
            op->dyn = nullptr;
            op->at = in;
            op->op = nullptr;
            op->src = nullptr;
            op++;
            layout[depth++] = nullptr;
            continue;
        }
        int n = operandCount(in);
        op->kind = in->kind == EXPR_INSTR_CALL
                       ? FAST_CALL
                       : (in->u.op->binary ? FAST_BINARY : FAST_UNARY);
        op->code = inlineCodeOf(in, n);
        op->argc = n;
        op->stacked = 0;
        op->at = in;
        op->op = in->kind == EXPR_INSTR_OPERATOR ? in->u.op : nullptr;
        op->src = src;
        op->dyn = dyn;
        op->dynamic = 0;
        op->bits = 0;
        op->opBits = (in->kind == EXPR_INSTR_OPERATOR ? in->u.op->flags
                                                      : in->u.function->flags) &
                     EXPR_FLAG_DEPENDENCY;
        for (int i = 0; i < n; i++) {
            EXPR_Value *cell = layout[depth - n + i];
            src[i] = cell;
            if (!cell)
                op->stacked++;
            else
                op->bits |= cell->flags & EXPR_FLAG_DEPENDENCY;
            if (!cell || cell->type != ft)
                dyn[op->dynamic++] = (unsigned char)i;
        }
        src += n;
        dyn += op->dynamic;
        op++;
        depth -= n;
        layout[depth++] = nullptr;
    }
    fast->finalCell = layout[0];
    fast->pure = steps > 0;
    for (int i = 0; i < steps; i++)
        if (!fast->ops[i].code)
            fast->pure = 0;
    if (fast->pure)
        fast->floats = buildFloats(fast);
    // EXPRevaluate hands a float result over in a cell of the free list;
    // having one there now keeps warm evaluations free of allocation.
    EXPRfreeValue(EXPRnewValue(EXPR_TYPE_FLOAT));
    return fast;
}

// Scratch cells of one flat walk. A value stays at its stack position until
// it is popped, so each position has two cells: a step's result goes to
// the one of its position that its first stacked operand (which sits there)
// does not use. Operand conversions go to a cell per operand index.
struct Scratch {
    EXPR_Value cell[3 * EXPR_STACK_SIZE];
    EXPR_Type *floatType;
    const EXPR_Context *ctx;  // the evaluation's, for conversions

    EXPR_Value *slot(int position) { return cell + position; }
    EXPR_Value *conversion(int index)
    {
        return cell + 2 * EXPR_STACK_SIZE + index;
    }

    bool owns(const EXPR_Value *p) const
    {
        return (uintptr_t)p - (uintptr_t)cell < sizeof(cell);
    }

    // Clears a cell as EXPRnewValue gives a temporary float cell.
    EXPR_Value *clear(EXPR_Value *c)
    {
        c->flags = EXPR_FLAG_TEMPORARY;
        c->type = floatType;
        c->data.p = nullptr;
        c->next = nullptr;
        return c;
    }

    // Destroys a scratch cell's data as EXPRfreeValue would.
    void destroy(EXPR_Value *c)
    {
        if (c->type) {
            if (c->type->destroy)
                c->type->destroy(c);
        } else {
            EXPR_Instruction *program = c->data.program;
            c->data.program = nullptr;
            EXPRfreeInstructions(program);
        }
    }

    // EXPRfreeTemporary. Cells of the float record need nothing: scratch
    // ones hold no data to destroy and constants are not temporary. A
    // scratch cell that lost its temporary flag is never freed, as in the
    // general walk.
    void release(EXPR_Value *c)
    {
        if (__builtin_expect(c->type == floatType, 1))
            return;
        if (owns(c)) {
            if (c->flags & EXPR_FLAG_TEMPORARY)
                destroy(c);
        } else if (c->flags & EXPR_FLAG_TEMPORARY) {
            EXPRfreeValue(c);
        }
    }

    // A cell of the free list holding what a scratch cell holds.
    static EXPR_Value *keep(EXPR_Value *c)
    {
        EXPR_Value *cell = EXPRnewValue(EXPR_TYPE_FLOAT);
        cell->flags = c->flags;
        cell->type = c->type;
        cell->data = c->data;
        return cell;
    }

    // convertOperand to float for a cell that is not of the float record,
    // into the conversion cell of operand `index`: the cell to use, or null
    // when no conversion exists.
    __attribute__((always_inline)) EXPR_Value *convert(EXPR_Value *c,
                                                       int index)
    {
        if (typeIdOf(c) == EXPR_TYPE_FLOAT)
            return c;
        if (c->type && c->type->typeOf && typeIdOf(c) == EXPR_TYPE_FLOAT)
            return c;  // EXPRconvert asks once more
        EXPR_Value *dest = clear(conversion(index));
        if ((c->type && EXPRconvertTo(dest, c, *ctx) >= 0) ||
            (dest->type && dest->type->convertFrom &&
             dest->type->convertFrom(dest, c) >= 0)) {
            release(c);
            return dest;
        }
        if (dest->type != floatType)
            destroy(dest);
        return nullptr;
    }

    // convert for an operand the step cannot do without: when no
    // conversion exists, the bad type is reported and the operand freed,
    // and the null returned tells the walk to abandon the step.
    __attribute__((always_inline)) EXPR_Value *convertOrDrop(EXPR_Value *c,
                                                             int index)
    {
        EXPR_Value *f = convert(c, index);
        if (!f) {
            EXPRsetError(EXPR_ERR_BAD_TYPE);
            release(c);
        }
        return f;
    }
};

// Hands the walk over to the general walk after step `op` was abandoned
// with `dropped` of its operands taken off the stack: rebuilds the stack as
// the general walk would have it at that point (folded cells back in their
// places, scratch cells moved to cells of the free list) and walks the
// rest of the instructions.
__attribute__((noinline)) EXPR_Value *
handOver(EXPR_Expression *expr, const EXPR_FastProgram *fast,
         const EXPR_FastProgram::Op *op, int dropped, EXPR_Value **values,
         uint32_t &bits, const EXPR_Context &ctx)
{
    EXPR_Value *layout[EXPR_STACK_SIZE];
    int depth = 0;
    int index = 0;
    for (EXPR_Instruction *in = fast->program; in != op->at;
         in = in->next, index++) {
        if (in->kind == EXPR_INSTR_PUSH) {
            layout[depth++] = fast->folded[index] ? in->u.cell : nullptr;
        } else {
            depth -= operandCount(in);
            layout[depth++] = nullptr;
        }
    }
    Stack stack;
    stack.count = 0;
    int next = 0;
    for (int i = 0; i < depth - dropped; i++) {
        EXPR_Value *cell = layout[i];
        if (cell) {
            bits |= cell->flags & EXPR_FLAG_DEPENDENCY;
        } else {
            cell = values[next++];
        }
        stack.cell[stack.count++] = cell;
    }
    return walk(expr, op->at->next, stack, bits, ctx);
}

// The cell for the result of step op, whose value goes to stack position
// count (its stacked operands were taken from there up).
inline EXPR_Value *
resultCell(Scratch &scratch, EXPR_Value *const *stack, int count,
           const EXPR_FastProgram::Op *op)
{
    EXPR_Value *cell = scratch.slot(count);
    if (op->stacked && stack[count] == cell)
        cell += EXPR_STACK_SIZE;
    return scratch.clear(cell);
}

// The flat walk. A final value in a scratch cell is copied into *local and
// local returned (a temporary float cell that needs no freeing).
EXPR_Value *
runFast(EXPR_Expression *expr, const EXPR_FastProgram *fast,
        uint32_t &bitsOut, EXPR_Value *local, const EXPR_Context &ctx)
{
    uint32_t bits = bitsOut;
    Scratch scratch;
    EXPR_Type *const ft = fast->floatType;
    scratch.floatType = ft;
    scratch.ctx = &ctx;
    EXPR_Value *stack[EXPR_STACK_SIZE];
    EXPR_Value *args[EXPR_STACK_SIZE + 1];
    int count = 0;
    const EXPR_FastProgram::Op *op = fast->ops;
    const EXPR_FastProgram::Op *end = op + fast->size;
    int dropped = 0;

    expr->running++;
    // Until a step is abandoned the stack stands as the build computed it:
    // it never runs out and never overflows.
    for (; op != end; ++op) {
        switch (op->kind) {
        case FAST_PUSH: {
            EXPR_Value *cell = op->at->u.cell;
            bits |= cell->flags & EXPR_FLAG_DEPENDENCY;
            if (cell->flags & EXPR_FLAG_EXPAND)
                cell = pushedConstant(cell, ctx);
            stack[count++] = cell;
            break;
        }
        case FAST_UNARY: {
            EXPR_Value *right = op->src[0];
            bits |= op->bits;
            if (!right)
                right = stack[--count];
            if (__builtin_expect(right->type != ft, 0)) {
                right = scratch.convertOrDrop(right, 0);
                if (!right) {
                    dropped = 1;
                    goto abandoned;
                }
            }
            EXPR_Operator *o = op->op;
            bits |= o->flags & EXPR_FLAG_DEPENDENCY;
            EXPR_Value *result = resultCell(scratch, stack, count, op);
            if (op->code)
                result->data.f = unaryInline(op->code, right->data.f);
            else if (o->handler)
                o->handler(result, nullptr, right);
            scratch.release(right);
            stack[count++] = result;
            break;
        }
        case FAST_BINARY: {
            EXPR_Value *right = op->src[1];
            bits |= op->bits;
            if (!right)
                right = stack[--count];
            if (__builtin_expect(right->type != ft, 0)) {
                right = scratch.convertOrDrop(right, 1);
                if (!right) {
                    dropped = 1;
                    goto abandoned;
                }
            }
            EXPR_Value *left = op->src[0];
            if (!left)
                left = stack[--count];
            if (__builtin_expect(left->type != ft, 0)) {
                left = scratch.convertOrDrop(left, 0);
                if (!left) {
                    scratch.release(right);
                    dropped = 2;
                    goto abandoned;
                }
            }
            EXPR_Operator *o = op->op;
            bits |= o->flags & EXPR_FLAG_DEPENDENCY;
            EXPR_Value *result = resultCell(scratch, stack, count, op);
            if (op->code)
                result->data.f =
                    binaryInline(op->code, left->data.f, right->data.f);
            else if (o->handler)
                o->handler(result, left, right);
            scratch.release(left);
            scratch.release(right);
            stack[count++] = result;
            break;
        }
        case FAST_CALL: {
            // Folded float constants go in as they are; the stacked values
            // and the variables are fetched and converted in argument
            // order.
            int n = op->argc;
            const unsigned char *dyn = op->dyn;
            int dynamic = op->dynamic;
            bits |= op->bits;
            memcpy(args, op->src, sizeof(EXPR_Value *) * n);
            int base = count - op->stacked;
            int next = base;
            for (int j = 0; j < dynamic; j++)
                if (!args[dyn[j]])
                    args[dyn[j]] = stack[next++];
            count = base;
            for (int j = 0; j < dynamic; j++) {
                int i = dyn[j];
                if (__builtin_expect(args[i]->type == ft, 1))
                    continue;
                EXPR_Value *c = scratch.convert(args[i], i);
                if (!c) {
                    EXPRsetError(EXPR_ERR_BAD_TYPE);
                    for (int k = 0; k < dynamic; k++)
                        scratch.release(args[dyn[k]]);
                    dropped = n;
                    goto abandoned;
                }
                args[i] = c;
            }
            EXPR_Instruction *in = op->at;
            EXPR_Function *fn = in->u.function;
            EXPR_Value *result = resultCell(scratch, stack, count, op);
            if (op->code) {
                // Reads nothing but its arguments' floats: no call cache.
                float value[EXPR_STACK_SIZE];
                for (int i = 0; i < n; i++)
                    value[i] = args[i]->data.f;
                result->data.f = callInline(op->code, value);
            } else {
                args[n] = nullptr;
                void *savedCache = EXPRcallCacheData;
                EXPRcallCacheData = in->cache;
                callHandler(fn, result, args, ctx);
                EXPRcallCacheData = savedCache;
            }
            bits |= fn->flags & EXPR_FLAG_DEPENDENCY;
            for (int j = 0; j < dynamic; j++)
                scratch.release(args[dyn[j]]);
            stack[count++] = result;
            break;
        }
        default:
            break;
        }
    }
    expr->running--;

    {
        bitsOut = bits;
        EXPR_Value *result = fast->finalCell;
        if (result) {
            bitsOut = bits | (result->flags & EXPR_FLAG_DEPENDENCY);
            return result;
        }
        result = stack[0];
        if (scratch.owns(result)) {
            if (result->type == ft) {
                // Field by field, in the widths the handler wrote them
                // (a wide copy would wait on the narrow stores).
                local->flags = result->flags;
                local->type = ft;
                local->next = nullptr;
                uint32_t half[2];
                memcpy(half, &result->data, sizeof(half));
                memcpy(&local->data, half, sizeof(half));
                return local;
            }
            return Scratch::keep(result);
        }
        return result;
    }

abandoned:
    // The values still stacked below the abandoned step, in order; scratch
    // ones move to cells of the free list for the general walk.
    for (int i = 0; i < count; i++)
        if (scratch.owns(stack[i]))
            stack[i] = Scratch::keep(stack[i]);
    bitsOut = bits;
    return handOver(expr, fast, op, dropped, stack, bitsOut, ctx);
}

// The flat walk of a program whose every step has an inline code: no
// handler ever sees its cells, so the stacked values are plain floats.
// Folded variables are converted as in runFast, in the same order, into
// the same scratch cells; when one fails, the stacked floats move to cells
// of the free list as the general walk would hold them (temporary float
// cells) and the general walk takes over.
EXPR_Value *
runPure(EXPR_Expression *expr, const EXPR_FastProgram *fast,
        uint32_t &bitsOut, EXPR_Value *local, const EXPR_Context &ctx)
{
    uint32_t bits = bitsOut;
    Scratch scratch;
    EXPR_Type *const ft = fast->floatType;
    scratch.floatType = ft;
    scratch.ctx = &ctx;
    float stack[EXPR_STACK_SIZE];
    int count = 0;
    const EXPR_FastProgram::Op *op = fast->ops;
    const EXPR_FastProgram::Op *end = op + fast->size;
    int dropped = 0;

    expr->running++;
    for (; op != end; ++op) {
        EXPR_Value *const *src = op->src;
        bits |= op->bits;
        switch (op->kind) {
        case FAST_UNARY: {
            float x;
            EXPR_Value *right = src[0];
            if (!right) {
                x = stack[--count];
            } else if (__builtin_expect(right->type == ft, 1)) {
                x = right->data.f;
            } else {
                EXPR_Value *c = scratch.convertOrDrop(right, 0);
                if (!c) {
                    dropped = 1;
                    goto abandoned;
                }
                x = c->data.f;
                scratch.release(c);
            }
            bits |= op->opBits;
            stack[count++] = unaryInline(op->code, x);
            break;
        }
        case FAST_BINARY: {
            float a, b;
            EXPR_Value *right = src[1];
            EXPR_Value *rightCell = nullptr;
            if (!right) {
                b = stack[--count];
            } else if (__builtin_expect(right->type == ft, 1)) {
                b = right->data.f;
            } else {
                rightCell = scratch.convertOrDrop(right, 1);
                if (!rightCell) {
                    dropped = 1;
                    goto abandoned;
                }
                b = rightCell->data.f;
            }
            EXPR_Value *left = src[0];
            if (!left) {
                a = stack[--count];
            } else if (__builtin_expect(left->type == ft, 1)) {
                a = left->data.f;
            } else {
                EXPR_Value *c = scratch.convertOrDrop(left, 0);
                if (!c) {
                    if (rightCell)
                        scratch.release(rightCell);
                    dropped = 2;
                    goto abandoned;
                }
                a = c->data.f;
                scratch.release(c);
            }
            if (rightCell)
                scratch.release(rightCell);
            bits |= op->opBits;
            stack[count++] = binaryInline(op->code, a, b);
            break;
        }
        default: {  // FAST_CALL
            int n = op->argc;
            float value[EXPR_STACK_SIZE];
            int next = count - op->stacked;
            count = next;
            for (int i = 0; i < n; i++) {
                EXPR_Value *c = src[i];
                if (!c)
                    value[i] = stack[next++];
                else if (__builtin_expect(c->type == ft, 1))
                    value[i] = c->data.f;
            }
            if (op->dynamic != op->stacked) {
                // Variables among the arguments, converted in order.
                EXPR_Value *cell[EXPR_STACK_SIZE];
                const unsigned char *dyn = op->dyn;
                int dynamic = op->dynamic;
                for (int j = 0; j < dynamic; j++)
                    cell[dyn[j]] = src[dyn[j]];
                for (int j = 0; j < dynamic; j++) {
                    int i = dyn[j];
                    if (!cell[i])
                        continue;
                    EXPR_Value *c = scratch.convert(cell[i], i);
                    if (!c) {
                        EXPRsetError(EXPR_ERR_BAD_TYPE);
                        for (int k = 0; k < dynamic; k++)
                            if (cell[dyn[k]])
                                scratch.release(cell[dyn[k]]);
                        dropped = n;
                        goto abandoned;
                    }
                    cell[i] = c;
                    value[i] = c->data.f;
                }
                for (int j = 0; j < dynamic; j++)
                    if (cell[dyn[j]])
                        scratch.release(cell[dyn[j]]);
            }
            float result = callInline(op->code, value);
            bits |= op->opBits;
            stack[count++] = result;
            break;
        }
        }
    }
    expr->running--;
    bitsOut = bits;
    local->flags = EXPR_FLAG_TEMPORARY;
    local->type = ft;
    local->data.p = nullptr;
    local->data.f = stack[0];
    local->next = nullptr;
    return local;

abandoned:
    // The values still stacked below the abandoned step, in cells of the
    // free list as the general walk holds its results.
    {
        EXPR_Value *cells[EXPR_STACK_SIZE];
        for (int i = 0; i < count; i++) {
            EXPR_Value *c = EXPRnewValue(EXPR_TYPE_FLOAT);
            c->flags = EXPR_FLAG_TEMPORARY;
            c->type = ft;
            c->data.p = nullptr;
            c->data.f = stack[i];
            cells[i] = c;
        }
        bitsOut = bits;
        return handOver(expr, fast, op, dropped, cells, bitsOut, ctx);
    }
}

} // namespace

// ---------------------------------------------------------------------
// Expression objects.

EXPR_Expression *
EXPRnewExpression()
{
    EXPR_Expression *expr =
        (EXPR_Expression *)calloc(1, sizeof(EXPR_Expression));
    if (!expr)
        abort();
    return expr;
}

int
EXPRsetSource(EXPR_Expression *expr, const char *text)
{
    if (!expr)
        return -1;
    EXPRfreeProgram(expr);
    char *copy = EXPRstrdup(text);
    free(expr->source);
    expr->source = copy;
    expr->flags = 0;
    return 0;
}

void
EXPRfreeProgram(EXPR_Expression *expr)
{
    if (!expr)
        return;
    dropProgram(expr);
    freeRetired(expr);
}

int
EXPRfreeExpression(EXPR_Expression *expr)
{
    if (!expr)
        return -1;
    if (expr->running > 0 && UTisInUse()) {
        // A walk of it is still on the stack (a command run from inside the
        // expression destroyed its owner): freed when the outermost
        // evaluation returns.
        UTfreeLater(expr, [](void *p) {
            EXPRfreeExpression(static_cast<EXPR_Expression *>(p));
        });
        return 0;
    }
    if (theCurrent == expr)
        theCurrent = nullptr;
    expr->running = 0;
    EXPRfreeProgram(expr);
    free(expr->source);
    free(expr);
    return 0;
}

EXPR_Expression *
EXPRgetCurrentExpression()
{
    return theCurrent;
}

// ---------------------------------------------------------------------
// Evaluation.

namespace {

// Tokenizes, fixes up and compiles the source; records error 7 on failure.
// Kept out of line so that the token buffer is not part of every
// evaluation's frame.
__attribute__((noinline)) bool
compileSource(EXPR_Expression *expr)
{
    char tokens[EXPR_TOKEN_BUFFER];
    if (EXPRtokenize(expr->source, tokens) < 0) {
        EXPRsetError(EXPR_ERR_UNKNOWN);
        return false;
    }
    EXPRfixTokens(tokens);
    if (EXPRcompile(expr, tokens) < 0) {
        EXPRsetError(EXPR_ERR_UNKNOWN);
        return false;
    }
    return true;
}

// The core of EXPRevaluate. A float result of the flat walk may come back
// as local itself (see runFast).
EXPR_Value *
evaluateCore(EXPR_Expression *expr, EXPR_Value *local,
             const EXPR_Context &ctx)
{
    if (!expr) {
        EXPRsetError(EXPR_ERR_UNKNOWN);
        return nullptr;
    }
    // What a command run from the expression destroys is freed when the
    // outermost evaluation returns.
    UT_InUseScope inUse;
    EXPR_Expression *previous = theCurrent;
    // The error number is the caller's to clear: one left from an earlier
    // evaluation fails this one too, so that a caller that evaluates
    // several expressions (the words of a command line) and looks at the
    // number once afterwards still sees the first failure.
    theCurrent = expr;
    uint32_t bits = 0;
    EXPR_Value *result = nullptr;

    if (expr->depth > EXPR_MAX_DEPTH) {
        EXPRsetError(EXPR_ERR_RECURSION);
    } else {
        bool ready = expr->program != nullptr;
        if (!ready) {
            expr->flags = 0;
            if (!expr->source) {
                EXPRsetError(EXPR_ERR_UNKNOWN);
            } else {
                ready = compileSource(expr);
            }
        }
        if (ready) {
            expr->flags &= EXPR_FLAG_KEEP;
            EXPR_FastProgram *fast = expr->fast;
            if (fast && fast != &theNoFast &&
                fast->generation != EXPRtypeGeneration &&
                expr->running == 0) {
                // Types were registered since: qualify again.
                dropFast(expr);
                fast = nullptr;
            }
            if (!fast) {
                fast = expr->fast = buildFast(expr->program);
                expr->ready = fast->floats;
            }
            if (ctx.fastPath && fast != &theNoFast &&
                fast->generation == EXPRtypeGeneration) {
                if (fast->floats && expr->running == 0 &&
                    loadReads(fast->floats, ctx)) {
                    // (The frame is the program's own: not while a walk
                    // of it is running.)
                    bits |= fast->floats->bits;
                    local->flags = EXPR_FLAG_TEMPORARY;
                    local->type = fast->floatType;
                    local->data.p = nullptr;
                    local->data.f = runFloats(fast->floats);
                    local->next = nullptr;
                    result = local;
                } else {
                    result = fast->pure
                                 ? runPure(expr, fast, bits, local, ctx)
                                 : runFast(expr, fast, bits, local, ctx);
                }
            } else
                result = run(expr, bits, ctx);
            if (EXPRerrorNumber != 0) {
                // Whatever recorded it: no result, and compile afresh
                // next time.
                if (result != local)
                    EXPRfreeTemporary(result);
                result = nullptr;
                dropProgram(expr);
            }
            freeRetired(expr);
        }
    }

    expr->flags |= bits | EXPR_FLAG_EVALUATED;
    theCurrent = previous;
    return result;
}

} // namespace

EXPR_Value *
EXPRevaluate(EXPR_Expression *expr)
{
    return EXPRevaluate(expr, thePlainContext);
}

EXPR_Value *
EXPRevaluate(EXPR_Expression *expr, const EXPR_Context &ctx)
{
    EXPR_Value local;
    EXPR_Value *result = evaluateCore(expr, &local, ctx);
    if (result == &local) {
        result = EXPRnewValue(EXPR_TYPE_FLOAT);
        result->flags = local.flags;
        result->type = local.type;
        result->data = local.data;
    }
    return result;
}

namespace {

// Runs the evaluation one level deeper for the typed entry points.
EXPR_Value *
evaluateNested(EXPR_Expression *expr, const EXPR_Context &ctx)
{
    if (!expr) {
        EXPRsetError(EXPR_ERR_UNKNOWN);
        return nullptr;
    }
    expr->depth++;
    EXPR_Value *result = EXPRevaluate(expr, ctx);
    expr->depth--;
    return result;
}

} // namespace

namespace {

// EXPRevalFloat through evaluateCore, for everything but a ready register
// form. Out of line, so that the ready path keeps a small frame.
__attribute__((noinline)) float
evalFloatGeneral(EXPR_Expression *expr, const EXPR_Context &ctx)
{
    if (!expr) {
        EXPRsetError(EXPR_ERR_UNKNOWN);
        return 0.0f;
    }
    EXPR_Value local;
    expr->depth++;
    EXPR_Value *result = evaluateCore(expr, &local, ctx);
    expr->depth--;
    if (!result)
        return 0.0f;
    float value;
    if (result == &local) {
        // A float cell of the flat walk's own: nothing to free.
        value = local.data.f;
        if (std::isnan(value) || std::isinf(value)) {
            EXPRsetError(EXPR_ERR_BAD_OPERATION);
            return 0.0f;
        }
        return value;
    }
    if (typeIdOf(result) == EXPR_TYPE_FLOAT) {
        value = result->data.f;
    } else if (result->type &&
               (result->type->convertTo || result->type->convertToFor)) {
        EXPR_Value *cell = EXPRnewValue(EXPR_TYPE_FLOAT);
        if (EXPRconvertTo(cell, result, ctx) < 0)
            EXPRsetError(EXPR_ERR_BAD_TYPE);
        value = cell->data.f;
        EXPRfreeValue(cell);
    } else {
        value = result->data.f;
    }
    EXPRfreeTemporary(result);
    if (std::isnan(value) || std::isinf(value)) {
        EXPRsetError(EXPR_ERR_BAD_OPERATION);
        return 0.0f;
    }
    return value;
}

__attribute__((noinline)) float
badFloatResult()
{
    EXPRsetError(EXPR_ERR_BAD_OPERATION);
    return 0.0f;
}

// The value of a register form's run as EXPRevalFloat gives it, with the
// expression's flags set: the dependency bits of the program and the mark
// of an evaluation, the expression's kept bits unchanged.
__attribute__((always_inline)) inline float
settleFloats(EXPR_Expression *expr, const EXPR_FloatProgram *p, float value)
{
    // Written only when they change (after the first evaluation they
    // seldom do): no store, and the next evaluation's read of the flags
    // does not wait for this one's.
    const uint32_t flags = (expr->flags & EXPR_FLAG_KEEP) | p->evaluatedFlags;
    if (__builtin_expect(flags != expr->flags, 0))
        expr->flags = flags;
    // Not a NaN nor an infinity: the exponent bits not all set.
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    if (__builtin_expect((bits & 0x7fffffffu) >= 0x7f800000u, 0))
        return badFloatResult();
    return value;
}

// The rest of EXPRevalFloat's register path from the step s on (the steps
// before it have stored their results): the steps that call functions,
// and what follows them.
__attribute__((noinline)) float
finishFloats(EXPR_Expression *expr, const EXPR_FloatProgram *p,
             const EXPR_FloatStep *s)
{
    float r = 0.0f;
    runSteps<false>(p, s, r);
    return settleFloats(expr, p, r);
}

// EXPRevalFloat's register path when the variable at index `from` has a
// NaN at its address: that variable and the ones after it are converted,
// and when one cannot be, the general path takes over.
__attribute__((noinline)) float
evalFloatsConverting(EXPR_Expression *expr, const EXPR_FloatProgram *p,
                     int from, const EXPR_Context &ctx)
{
    if (!loadReadsConverting(p, from, ctx))
        return evalFloatGeneral(expr, ctx);
    return settleFloats(expr, p, runFloats(p));
}

} // namespace

// A leaf function for the common case, a compiled program with a register
// form: evaluateCore would do nothing but run it and gather its flags.
// Everything that calls out (the general walk, conversions of variables,
// steps that call functions, the error of a value that is not finite) is
// reached by a jump to a function of its own, so that the common path
// keeps all its values in registers that need no saving.
namespace {

// Whether a walk of the expression is running or its nesting is at the
// limit (running != 0 || depth >= EXPR_MAX_DEPTH), from one load of both:
// running lies just above depth, so the two read together as one unsigned
// number are below the limit only when running is 0 and depth below it (a
// negative depth, which never happens, would take the general path, which
// gives the same results).
__attribute__((always_inline)) inline bool
busy(const EXPR_Expression *expr)
{
    static_assert(offsetof(EXPR_Expression, running) ==
                          offsetof(EXPR_Expression, depth) + sizeof(int32_t) &&
                      sizeof(expr->depth) == sizeof(int32_t) &&
                      sizeof(expr->running) == sizeof(int32_t) &&
                      __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
                  "depth in the low half, running in the high half");
    uint64_t both;
    memcpy(&both, (const char *)expr + offsetof(EXPR_Expression, depth),
           sizeof(both));
    return both >= (uint64_t)EXPR_MAX_DEPTH;
}

// The body of both EXPRevalFloat entry points, inlined into each so that
// the one without a context keeps its fast path free of the argument (and
// of the context's cells: Cells is false for it).
template <bool Cells>
__attribute__((always_inline)) inline float
evalFloatWith(EXPR_Expression *expr, const EXPR_Context &ctx)
{
    // While no walk of the expression runs, nothing of it is parked on the
    // retired lists either (evaluateCore frees them as its walk ends), so
    // they need no look. The form without a context runs for the plain
    // one, whose fastPath is on.
    const EXPR_FloatProgram *p = expr ? expr->ready : nullptr;
    if (!p || (Cells && !ctx.fastPath) ||
        p->generation != EXPRtypeGeneration || busy(expr))
        return evalFloatGeneral(expr, ctx);
    // A recorded error fails the evaluation (as in evaluateCore); the
    // usual case, no error recorded, takes the register form.
    if (__builtin_expect(EXPRerrorNumber != EXPR_ERR_NONE, 0))
        return evalFloatGeneral(expr, ctx);
    if (int code = p->directCode) {
        // A program of one step: its operands read where they are, with no
        // trip through the frame. A NaN in either is left to the loops that
        // convert (they read the variables again, from the first on).
        const float *x = p->directAt[0];
        const float *y = p->directAt[1];
        if (Cells) {
            if (const float *cells = ctx.cells) {
                if (p->directCell[0] >= 0)
                    x = cells + p->directCell[0];
                if (p->directCell[1] >= 0)
                    y = cells + p->directCell[1];
            }
        }
        const float a = *x;
        const float b = *y;
        if (__builtin_expect(__builtin_isunordered(a, b), 0))
            return evalFloatsConverting(expr, p, 0, ctx);
        return settleFloats(expr, p, directValue(code, a, b));
    }
    // loadReads, leaving the conversions to a function of their own.
    int converting =
        Cells ? copyReads(p, ctx) : copyReadsWith<false>(p, nullptr);
    if (__builtin_expect(converting >= 0, 0))
        return evalFloatsConverting(expr, p, converting, ctx);
    float r = 0.0f;
    const EXPR_FloatStep *s = runSteps<true>(p, p->step, r);
    if (s != p->stepEnd)
        return finishFloats(expr, p, s);
    return settleFloats(expr, p, r);
}

} // namespace

float
EXPRevalFloat(EXPR_Expression *expr)
{
    return evalFloatWith<false>(expr, thePlainContext);
}

float
EXPRevalFloat(EXPR_Expression *expr, const EXPR_Context &ctx)
{
    return evalFloatWith<true>(expr, ctx);
}

char *
EXPRevalString(EXPR_Expression *expr)
{
    return EXPRevalString(expr, thePlainContext);
}

char *
EXPRevalString(EXPR_Expression *expr, const EXPR_Context &ctx)
{
    EXPR_Value *result = evaluateNested(expr, ctx);
    const char *text = "";
    EXPR_Value *converted = nullptr;
    if (result) {
        if (EXPRtypeId(result) == EXPR_TYPE_STRING) {
            if (result->data.s)
                text = result->data.s;
        } else {
            converted = EXPRconvertFor(result, EXPR_TYPE_STRING, ctx);
            if (!converted || EXPRtypeId(converted) != EXPR_TYPE_STRING)
                EXPRsetError(EXPR_ERR_BAD_TYPE);
            else if (converted->data.s)
                text = converted->data.s;
        }
    }
    char *copy = EXPRstrdup(text);
    if (!copy)
        abort();
    if (converted && converted != result)
        EXPRfreeValue(converted);
    EXPRfreeTemporary(result);
    return copy;
}

namespace {

// Evaluates expr and converts its result to a vector or matrix cell (error
// 5 when that is impossible); null without a usable value. result receives
// the evaluation's own cell; both go back through releaseAs.
EXPR_Value *
evaluateAs(EXPR_Expression *expr, int typeId, EXPR_Value *&result,
           const EXPR_Context &ctx)
{
    result = evaluateNested(expr, ctx);
    if (!result)
        return nullptr;
    EXPR_Value *cell = EXPRconvertFor(result, typeId, ctx);
    if (cell && EXPRtypeId(cell) == typeId && cell->data.p)
        return cell;
    EXPRsetError(EXPR_ERR_BAD_TYPE);
    if (cell && cell != result)
        EXPRfreeValue(cell);
    return nullptr;
}

void
releaseAs(EXPR_Value *cell, EXPR_Value *result)
{
    if (cell && cell != result)
        EXPRfreeValue(cell);
    EXPRfreeTemporary(result);
}

} // namespace

int
EXPRevalVector(EXPR_Expression *expr, EXPR_Vector &out)
{
    return EXPRevalVector(expr, out, thePlainContext);
}

int
EXPRevalVector(EXPR_Expression *expr, EXPR_Vector &out,
               const EXPR_Context &ctx)
{
    EXPR_Value *result = nullptr;
    EXPR_Value *cell = evaluateAs(expr, EXPR_TYPE_VECTOR, result, ctx);
    if (cell)
        out = *cell->data.v;
    releaseAs(cell, result);
    return cell ? 1 : 0;
}

int
EXPRevalMatrix(EXPR_Expression *expr, EXPR_Matrix &out)
{
    return EXPRevalMatrix(expr, out, thePlainContext);
}

int
EXPRevalMatrix(EXPR_Expression *expr, EXPR_Matrix &out,
               const EXPR_Context &ctx)
{
    EXPR_Value *result = nullptr;
    EXPR_Value *cell = evaluateAs(expr, EXPR_TYPE_MATRIX, result, ctx);
    if (cell)
        out = *cell->data.m;
    releaseAs(cell, result);
    return cell ? 1 : 0;
}

// ---------------------------------------------------------------------
// Register programs: a pure flat program's register form whose chosen
// variables read registers of the caller's.

struct EXPR_RegisterProgram {
    EXPR_RegisterOfFn registerOf;
    void *data;
    // The register form, or null for a program of one push, whose value
    // is the register `single` or, when that is -1, `constant`.
    EXPR_FloatProgram *floats;
    int single;
    float constant;
    float reg[EXPR_MAX_REGISTERS];
};

namespace {

void
freeRegisterProgram(EXPR_RegisterProgram *p)
{
    if (!p)
        return;
    free(p->floats);
    delete p;
}

// The reads of a register program's form from the variable at index
// `from` on, whose first holds a NaN: a register's NaN fails the run,
// the other variables are converted as loadReads does.
__attribute__((noinline)) bool
loadRegisterReadsConverting(const EXPR_FloatProgram *p, int from,
                            const EXPR_Context &ctx)
{
    float *f = p->readSlots;
    for (int i = from; i < p->reads; i++) {
        int k = ctx.cells ? p->readIndex[i] : -1;
        float v = k >= 0 ? ctx.cells[k] : *p->readFrom[i];
        if (v != v) {
            if (!p->readCell[i])
                return false;
            v = convertRead(p->floatType, p->readCell[i], ctx);
            if (v != v)
                return false;
        }
        f[i] = v;
    }
    return true;
}

} // namespace

EXPR_RegisterProgram *
EXPRgetRegisterProgram(EXPR_Expression *expr, EXPR_RegisterOfFn registerOf,
                       void *data, const EXPR_Context &ctx)
{
    if (!expr || !registerOf || !ctx.fastPath || !expr->program)
        return nullptr;
    EXPR_FastProgram *fast = expr->fast;
    if (!fast || fast == &theNoFast ||
        fast->generation != EXPRtypeGeneration)
        return nullptr;
    EXPR_RegisterProgram *p = fast->registers;
    if (p && p->registerOf == registerOf && p->data == data)
        return p->floats || p->single >= 0 || p->constant == p->constant
                   ? p
                   : nullptr;
    freeRegisterProgram(p);
    fast->registers = nullptr;
    p = new (std::nothrow) EXPR_RegisterProgram;
    if (!p)
        return nullptr;
    p->registerOf = registerOf;
    p->data = data;
    p->floats = nullptr;
    p->single = -1;
    // A NaN constant marks a program without a register form, so that the
    // answer is kept too.
    p->constant = NAN;
    for (float &r : p->reg)
        r = 0.0f;
    if (fast->size == 0) {
        const EXPR_Value *cell = fast->finalCell;
        if (cell && cell->type == fast->floatType)
            p->constant = cell->data.f;
        else if (cell && cell->type)
            p->single = registerOfCell(registerOf, data, cell);
    } else if (fast->pure) {
        p->floats = buildFloats(fast, registerOf, data, p->reg);
    }
    fast->registers = p;
    return p->floats || p->single >= 0 || p->constant == p->constant
               ? p
               : nullptr;
}

float *
EXPRregisters(EXPR_RegisterProgram *p)
{
    return p->reg;
}

namespace {

// One run of a register program: false when a variable is not at hand or
// the value is not finite.
__attribute__((always_inline)) inline bool
runRegisters(EXPR_RegisterProgram *p, const EXPR_Context &ctx, float &value)
{
    float r;
    if (const EXPR_FloatProgram *f = p->floats) {
        int i = copyReads(f, ctx);
        if (__builtin_expect(i >= 0, 0) &&
            !loadRegisterReadsConverting(f, i, ctx))
            return false;
        r = runFloats(f);
    } else {
        r = p->single >= 0 ? p->reg[p->single] : p->constant;
    }
    // Not a NaN nor an infinity: the exponent bits not all set.
    uint32_t bits;
    memcpy(&bits, &r, sizeof(bits));
    if (__builtin_expect((bits & 0x7fffffffu) >= 0x7f800000u, 0))
        return false;
    value = r;
    return true;
}

} // namespace

bool
EXPRrunRegisters(EXPR_RegisterProgram *p, const EXPR_Context &ctx,
                 float &value)
{
    return runRegisters(p, ctx, value);
}

int
EXPRrunRegistersOver(EXPR_RegisterProgram *p, const EXPR_Context &ctx,
                     const float *const *columns, int count, float *out)
{
    float *reg = p->reg;
    const EXPR_FloatProgram *f = p->floats;
    if (count <= 0)
        return 0;
    // The reads that take a column, by slot: after the first run has
    // filled every slot (the other variables keep their values through
    // the call), only those are written per run.
    enum { MAX_VARYING = 32 };
    float *slot[MAX_VARYING];
    const float *from[MAX_VARYING];
    int varying = 0;
    bool bySlot = f != nullptr;
    for (int i = 0; bySlot && i < f->reads; i++) {
        // (A register read has no cell; the spare read has none either,
        // but its address is not among the registers.)
        const uintptr_t at = (uintptr_t)f->readFrom[i];
        const uintptr_t first = (uintptr_t)reg;
        if (f->readCell[i] || at < first ||
            at >= first + sizeof(p->reg))
            continue;
        const int j = (int)((at - first) / sizeof(float));
        if (!columns[j])
            continue;
        if (varying == MAX_VARYING) {
            bySlot = false;
        } else {
            slot[varying] = f->readSlots + i;
            from[varying++] = columns[j];
        }
    }
    for (int j = 0; j < EXPR_MAX_REGISTERS; j++)
        if (columns[j])
            reg[j] = columns[j][0];
    float r;
    if (!runRegisters(p, ctx, r))
        return 0;
    out[0] = r;
    for (int k = 1; k < count; k++) {
        if (bySlot) {
            for (int v = 0; v < varying; v++) {
                float x = from[v][k];
                if (__builtin_expect(x != x, 0))
                    return k;
                *slot[v] = x;
            }
            r = runFloats(f);
            uint32_t bits;
            memcpy(&bits, &r, sizeof(bits));
            if (__builtin_expect((bits & 0x7fffffffu) >= 0x7f800000u, 0))
                return k;
        } else {
            for (int j = 0; j < EXPR_MAX_REGISTERS; j++)
                if (columns[j])
                    reg[j] = columns[j][k];
            if (!runRegisters(p, ctx, r))
                return k;
        }
        out[k] = r;
    }
    // The registers hold the last run's values, as after runs one by one.
    for (int j = 0; j < EXPR_MAX_REGISTERS; j++)
        if (columns[j])
            reg[j] = columns[j][count - 1];
    return count;
}
