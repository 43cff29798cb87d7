// The parameter expression language: typed value cells, the registries of
// value types, variable types and operators, the process-wide function
// table, expression objects and their evaluation.
//
// The registries are process-wide and main-thread only. Cells and program
// instructions are recycled through free lists, so evaluating a compiled
// expression allocates nothing once the lists are warm. What one
// evaluation runs for (its time, and whatever the layers above add) is an
// EXPR_Context the caller hands to the evaluation, which hands it on to
// every function that takes one.
#pragma once

#include <cstdint>

#include "sys/SYS_ThreadLocal.h"

class UT_Interrupt;
struct VFS_Access;

class UT_String;
struct EXPR_Value;
struct EXPR_Type;
struct EXPR_Operator;
struct EXPR_Instruction;
struct EXPR_Expression;
class EXPR_Function;
struct EXPR_Context;

// Cell and expression flag bits.
enum : uint32_t {
    EXPR_FLAG_TEMPORARY = 0x04000000u,   // freed after its single use
    EXPR_FLAG_BUILTIN = 0x08000000u,     // literal / standard-set marker
    EXPR_FLAG_EVALUATED = 0x10000000u,   // expression evaluated at least once
    EXPR_FLAG_EXPAND = 0x20000000u,      // string expanded when pushed
    EXPR_FLAG_DEPENDENCY = 0x43FFFFFFu,  // bits OR-ed into the expression
    EXPR_FLAG_KEEP = 0xAC000000u,        // expression bits kept across runs
    EXPR_FLAG_TIME = 0x00008000u,        // depends on time
    EXPR_FLAG_VALUES = 0x00020000u,      // reads segment in/out values
    EXPR_FLAG_SLOPES = 0x00040000u,      // reads segment slopes
    EXPR_FLAG_ACCELS = 0x00080000u,      // reads segment accelerations
    EXPR_FLAG_DEP100000 = 0x00100000u,
    EXPR_FLAG_RAW = 0x00200000u,         // "raw()" marker
    EXPR_FLAG_UNCACHEABLE = 0x00400000u, // never answered from a cache
    EXPR_FLAG_CURVE = 0x00800000u,       // reads neighbouring segments
    EXPR_FLAG_NODE = 0x02000000u         // depends on other nodes' data
};

// Type ids used in the system.
enum {
    EXPR_TYPE_FLOAT = 0,
    EXPR_TYPE_STRING = 1,
    EXPR_TYPE_UNIXVAR = 2,
    EXPR_TYPE_BRACEVAR = 4,
    EXPR_TYPE_VECTOR = 5,
    EXPR_TYPE_MATRIX = 6,
    EXPR_TYPE_LOCALVAR = 10,
    EXPR_TYPE_DEFINE = 12,
    EXPR_TYPE_GLOBALVAR = 20
};

// Error numbers (EXPRerrorNumber) with the texts of EXPRerrorTexts.
enum {
    EXPR_ERR_NONE = 0,
    EXPR_ERR_SYNTAX = 1,
    EXPR_ERR_BRACING = 2,
    EXPR_ERR_UNKNOWN_FUNCTION = 3,
    EXPR_ERR_UNKNOWN_OPERATOR = 4,
    EXPR_ERR_BAD_TYPE = 5,
    EXPR_ERR_ARG_COUNT = 6,
    EXPR_ERR_UNKNOWN = 7,
    EXPR_ERR_RECURSION = 8,
    EXPR_ERR_STACK = 9,
    EXPR_ERR_UNDEFINED_VARIABLE = 10,
    EXPR_ERR_BAD_OPERATION = 11
};

// The error of the evaluation running on the calling thread: evaluations on
// two threads each clear and read their own.
extern SYS_THREAD_POD int EXPRerrorNumber;
extern const char *const EXPRerrorTexts[12];
// Records an error: sets EXPRerrorNumber only when it is 0.
void EXPRsetError(int number);
// Resets the error number (callers do this before each evaluation).
inline void EXPRclearError() { EXPRerrorNumber = 0; }

// ---------------------------------------------------------------------
// Vectors and matrices held by cells.

struct EXPR_Vector {
    // data[0] holds the component count as a float, data[1..n] the
    // components. Never null once constructed.
    float *data;

    EXPR_Vector();  // one component, 0.0
    EXPR_Vector(const EXPR_Vector &src);
    EXPR_Vector &operator=(const EXPR_Vector &src);
    ~EXPR_Vector();

    int size() const { return (int)data[0]; }
    // i < 0 reads the first component, i >= size the last.
    float get(int i) const;
    // Writing i >= size grows the vector to i + 1 components (zero fill).
    // Indices beyond EXPR_MAX_COMPONENTS are ignored.
    void set(int i, float value);
    // Reallocates to n components, zero-filling new ones (n < 1: 1;
    // capped at EXPR_MAX_COMPONENTS).
    void setSize(int n);
    // Parses a vector literal; returns 1 on success. The vector is reset to
    // one component first.
    int parse(const char *text);
};

struct EXPR_Matrix {
    int rows;
    int cols;
    float **row;  // rows pointers to arrays of cols floats

    EXPR_Matrix();  // 1 x 1 holding 0
    EXPR_Matrix(const EXPR_Matrix &src);
    EXPR_Matrix &operator=(const EXPR_Matrix &src);
    ~EXPR_Matrix();

    // Clamped reads.
    float get(int r, int c) const;
    // Writes grow the matrix to at least (r+1) x (c+1) with zero fill;
    // negative indices and indices beyond EXPR_MAX_DIMENSION are ignored.
    void set(int r, int c, float value);
    // Sizes below 1 are ignored; sizes are capped at EXPR_MAX_DIMENSION.
    void setRows(int n);
    void setCols(int n);
    void setSize(int rows, int cols);
    // Resets to 1 x 1 holding 0.
    void reset();
    int parse(const char *text);
};

// Caps on sizes that expressions can ask for (vset, identity, literal
// indices). Growing to whatever size is asked would let one expression
// from a synth allocate gigabytes (vset(1e9, 0) is 4 GB of floats), so
// writes past the cap are ignored and sizes are cut to it.
enum { EXPR_MAX_COMPONENTS = 65536, EXPR_MAX_DIMENSION = 1024 };

// ---------------------------------------------------------------------
// Value cells.

struct EXPR_Value {
    uint32_t flags;
    EXPR_Type *type;  // null: the data holds a program list
    union {
        float f;
        char *s;
        EXPR_Vector *v;
        EXPR_Matrix *m;
        void *p;
        EXPR_Instruction *program;
    } data;
    EXPR_Value *next;  // free-list link
};

typedef void (*EXPR_InitFn)(EXPR_Value *cell);
typedef void (*EXPR_DestroyFn)(EXPR_Value *cell);
typedef EXPR_Value *(*EXPR_FromTextFn)(const char *text);
typedef int (*EXPR_ConvertFn)(EXPR_Value *dest, EXPR_Value *src);
typedef void (*EXPR_CopyFn)(EXPR_Value *dest, EXPR_Value *src);
typedef int (*EXPR_TypeOfFn)(EXPR_Value *cell);

struct EXPR_Type {
    int id;
    const char *name;
    EXPR_InitFn init;
    EXPR_DestroyFn destroy;
    EXPR_FromTextFn fromText;
    EXPR_ConvertFn convertTo;    // through the source's type
    EXPR_ConvertFn convertFrom;  // through the destination's type
    EXPR_CopyFn copy;
    EXPR_TypeOfFn typeOf;
    const char *reserved;  // variable types only
    EXPR_Type *next;
    // A variable type may name, per cell, an address that stays valid
    // while the cell lives and that holds either the float the cell
    // converts to or a NaN; null for cells that cannot be read that way.
    // Float programs then read the variable directly instead of
    // converting it, so a conversion to float that gives a number must do
    // nothing else that can be observed, and a failed one nothing at all.
    // A NaN at the address says the value is not at hand (or the
    // conversion would fail): such a run converts that variable (the
    // conversion may store the value there for later runs), and when the
    // conversion fails or gives a NaN too, the program runs through the
    // general walk as if it had no direct reads. A variable whose true
    // value is a NaN gives the same results, only more slowly. The type
    // must have no typeOf.
    const float *(*floatAddress)(const EXPR_Value *cell) = nullptr;
    // Optional, for a type with floatAddress: the float a cell converts to
    // for an evaluation's context, doing all that the conversion to a float
    // cell does but without the cell, or a NaN when that conversion would
    // fail. Float programs then refresh a NaN at the address (or in the
    // context's cell) through it instead of converting.
    float (*floatRead)(const EXPR_Value *cell,
                       const EXPR_Context &ctx) = nullptr;
    // Optional, for a type with floatAddress: the index of the cell's value
    // among a context's cells (EXPR_Context::cells), or -1 when it has
    // none there. An evaluation whose context has cells reads such a
    // variable there instead of at its address.
    int (*floatCell)(const EXPR_Value *cell) = nullptr;
    // Optional: convertTo for an evaluation's context, used instead of
    // convertTo by evaluations (convertTo serves conversions outside any
    // evaluation).
    int (*convertToFor)(EXPR_Value *dest, EXPR_Value *src,
                        const EXPR_Context &ctx) = nullptr;
};

// A cleared cell of the type (invalid id: error 5 and the float type).
EXPR_Value *EXPRnewValue(int typeId);
// -1 for null; else returns the cell to the free list, destroying its data.
int EXPRfreeValue(EXPR_Value *cell);
// Frees the cell only when it carries the temporary flag.
void EXPRfreeTemporary(EXPR_Value *cell);
// The type record for an id (invalid: error 5 and the float type).
EXPR_Type *EXPRgetType(int id);
// The dynamic type id of a cell.
int EXPRtypeId(const EXPR_Value *cell);
// Converts src into a fresh temporary cell of typeId; returns it, or null
// when no conversion exists (src is then left as it is). When the type
// already matches, returns src itself.
EXPR_Value *EXPRconvert(EXPR_Value *src, int typeId);
// Copies src's data into dest (same type), deep for vectors/matrices.
void EXPRcopyValue(EXPR_Value *dest, EXPR_Value *src);
// The string-to-float rule of conversions: 0 for no text or a text that
// does not start with a digit, '.', '+' or '-', else the number its prefix
// reads as in the "C" locale. Defined with the float type.
float EXPRstdTextToFloat(const char *text);

// Cell text helpers (owned text is malloc'ed; null means no text).
void EXPRsetString(EXPR_Value *cell, const char *text);  // copies
void EXPRadoptString(EXPR_Value *cell, char *text);      // takes ownership
char *EXPRstrdup(const char *text);                      // null-safe

// ---------------------------------------------------------------------
// Registries.

void EXPRaddValueType(EXPR_Type *type);
void EXPRaddVariableType(EXPR_Type *type, int append);
// Takes the type out of the variable-type list (nothing when it is not in).
void EXPRremoveVariableType(EXPR_Type *type);
// 1 when the type is in the variable-type list.
int EXPRhasVariableType(const EXPR_Type *type);
EXPR_Type *EXPRgetValueTypes();     // head of the value-type list
EXPR_Type *EXPRgetVariableTypes();  // head of the variable-type list
void EXPRinitVariableTypes();

typedef void (*EXPR_OperatorFn)(EXPR_Value *result, EXPR_Value *left,
                                EXPR_Value *right);

struct EXPR_Operator {
    uint32_t flags;
    int token;
    unsigned char binary;  // 1 binary, 0 prefix unary
    int leftType;
    int rightType;
    int resultType;
    EXPR_OperatorFn handler;  // null: joins its operands (the comma)
    EXPR_Operator *next;
    // Non-zero (an EXPR_INLINE_* code) when the handler computes exactly
    // what that code names from its operands' float data and does nothing
    // else: the flat walk then computes it in place. Whoever replaces the
    // handler clears the code.
    int inlineCode = 0;
};

// A static operator table entry: the record followed by its level. Tables
// end with a record whose token is 0.
struct EXPR_OperatorEntry {
    EXPR_Operator op;
    int level;
};

enum { EXPR_NUM_LEVELS = 12 };

void EXPRaddOperator(EXPR_Operator *op, int level);
// Registers every entry of a static table up to its token-0 record.
void EXPRaddOperators(EXPR_OperatorEntry *table);
EXPR_Operator *EXPRgetOperators(int level);
EXPR_Operator *EXPRfindOperator(EXPR_Operator *first, int leftType,
                                int rightType);

// ---------------------------------------------------------------------
// Functions.

typedef void (*EXPR_FunctionFn)(EXPR_Function *self, EXPR_Value *result,
                                EXPR_Value **args);

// What an evaluation runs for. The caller of an evaluation builds it and
// the evaluation hands it, unchanged, to every function that takes a
// context (nested evaluations started by a function get the context that
// function builds for them). The layers above extend it by deriving from
// it; kind names the extension a context is, so that a function of an
// upper layer can tell whether the context it got carries its fields.
struct EXPR_Context {
    enum Kind : unsigned char {
        PLAIN = 0,    // the time alone
        CHANNEL = 1,  // a channel evaluation's (CH_EvalContext)
    };
    explicit EXPR_Context(float t = 0.0f, Kind k = PLAIN) : time(t), kind(k) {}

    float time;
    Kind kind;
    // Whether the programs that have a flat form (see the evaluation entry
    // points) run from it; off, every program of the evaluation runs
    // through the general walk, which gives the same results, errors and
    // flags (tests and benchmarks compare the two that way).
    bool fastPath = true;
    // The caller's data access (trust, scratch folder and its budget) for
    // files a function opens; null when the caller named none, and the
    // reader then uses the access of the commands running.
    const VFS_Access *access = nullptr;
    // What the evaluation polls to stop early; null for the process's.
    UT_Interrupt *interrupt = nullptr;
    // The values this evaluation gives the variables whose type names a
    // cell index (EXPR_Type::floatCell), a NaN where a value is not at
    // hand yet (the type's floatRead then works it out and may store it
    // here); owned by whoever built the context. Null: such variables are
    // read at the process-wide address their type names.
    float *cells = nullptr;

    // Takes the caller's access, interrupt and choice of walk from another
    // context.
    void inheritCaller(const EXPR_Context &from)
    {
        access = from.access;
        interrupt = from.interrupt;
        fastPath = from.fastPath;
    }
};

// Converts src into dest through src's type for the evaluation's context:
// its convertToFor, else its convertTo; -1 when it has neither.
inline int
EXPRconvertTo(EXPR_Value *dest, EXPR_Value *src, const EXPR_Context &ctx)
{
    const EXPR_Type *type = src->type;
    if (type->convertToFor)
        return type->convertToFor(dest, src, ctx);
    return type->convertTo ? type->convertTo(dest, src) : -1;
}
// EXPRconvert for an evaluation's context.
EXPR_Value *EXPRconvertFor(EXPR_Value *src, int typeId,
                           const EXPR_Context &ctx);

// A function that reads what its evaluation runs for from its context.
typedef void (*EXPR_ContextFunctionFn)(EXPR_Function *self,
                                       EXPR_Value *result, EXPR_Value **args,
                                       const EXPR_Context &ctx);
typedef void *(*EXPR_CreateCacheFn)();
typedef void (*EXPR_FreeCacheFn)(void *data);

class EXPR_Function {
public:
    EXPR_Function(uint32_t flags, const char *name, int argCount,
                  int resultType, const int *argTypes,
                  EXPR_FunctionFn handler);
    EXPR_Function(uint32_t flags, const char *name, int argCount,
                  int resultType, const int *argTypes,
                  EXPR_ContextFunctionFn handler);
    // The end record of a table: no handler at all.
    EXPR_Function(uint32_t flags, const char *name, int argCount,
                  int resultType, const int *argTypes, decltype(nullptr))
        : EXPR_Function(flags, name, argCount, resultType, argTypes,
                        EXPR_FunctionFn(nullptr))
    {
    }
    virtual ~EXPR_Function();

    EXPR_Function(const EXPR_Function &) = delete;
    EXPR_Function &operator=(const EXPR_Function &) = delete;

    // One of the two handlers is set: handler, or contextHandler for a
    // function that reads its evaluation's context.
    EXPR_FunctionFn handler;
    EXPR_ContextFunctionFn contextHandler = nullptr;
    uint32_t flags;
    const char *name;
    char *source;  // owned copy of the registration source, or null
    int argCount;
    int resultType;
    const int *argTypes;
    EXPR_CreateCacheFn createCache;
    EXPR_FreeCacheFn freeCache;
    // As EXPR_Operator::inlineCode, for handlers of plain float functions.
    int inlineCode = 0;
};

// Inline codes of the standard float operators and cheap float functions.
enum {
    EXPR_INLINE_NONE = 0,
    // Prefix unary operators.
    EXPR_INLINE_NEG, EXPR_INLINE_POS, EXPR_INLINE_NOT,
    // Binary operators.
    EXPR_INLINE_POW, EXPR_INLINE_MOD, EXPR_INLINE_MUL, EXPR_INLINE_DIV,
    EXPR_INLINE_ADD, EXPR_INLINE_SUB, EXPR_INLINE_EQ, EXPR_INLINE_NE,
    EXPR_INLINE_LT, EXPR_INLINE_LE, EXPR_INLINE_GT, EXPR_INLINE_GE,
    EXPR_INLINE_AND, EXPR_INLINE_OR,
    // Functions of one float.
    EXPR_INLINE_SIN, EXPR_INLINE_COS, EXPR_INLINE_ABS, EXPR_INLINE_INT,
    EXPR_INLINE_FLOOR, EXPR_INLINE_CEIL, EXPR_INLINE_SIGN,
    // Functions of several floats.
    EXPR_INLINE_MIN, EXPR_INLINE_MAX, EXPR_INLINE_IF, EXPR_INLINE_CLAMP,
    EXPR_INLINE_FIT,
    EXPR_INLINE_COUNT
};

// The float rules shared by the float operator and function handlers and
// the flat walk's inline codes.

// x^n of a float x (widened to d) for n from 5 to 8, as pow gives it
// after rounding to float, from products in double; false where pow must
// decide. x*x is exact, and every further product rounds once, so the
// product is within 3 units in its last place of the exact power, and
// pow is within one. Both round to the same float unless the half between
// two floats lies within a few units of the product (its 29 bits below
// the float's precision are then close to 2^28), or the result is outside
// the normal floats, where the float's precision is smaller: those are
// left to pow. Near a power of two the product may sit in the binade
// below or above the exact power, but there the nearest half is a float
// ulp away.
inline bool
EXPRwholePowerByProducts(double d, int n, float &out)
{
    double s = d * d;
    double q = s * s;
    double p;
    switch (n) {
    case 5:
        p = q * d;
        break;
    case 6:
        p = q * s;
        break;
    case 7:
        p = q * s * d;
        break;
    default:
        p = q * q;
        break;
    }
    uint64_t bits;
    __builtin_memcpy(&bits, &p, sizeof(bits));
    uint32_t exponent = (uint32_t)(bits >> 52) & 0x7ffu;
    if (exponent < 1023u - 126u || exponent > 1023u + 127u)
        return false;
    uint32_t below = (uint32_t)bits & 0x1fffffffu;
    if (below - (0x10000000u - 16u) <= 32u)
        return false;
    out = (float)p;
    return true;
}

// x to the power y. A base that is not positive takes the exponent
// rounded to a whole number, so that negative bases give real results.
// The small whole powers that parameter expressions use most are products
// in double: x*x of a float is exact and x^3, x^4 round once, as pow
// itself does, so the float result is the same; powers 5 to 8 are
// products where that gives what pow gives (EXPRwholePowerByProducts);
// every other exponent goes to pow.
inline float
EXPRfloatPower(float x, float y)
{
    double e = x > 0.0f ? (double)y : __builtin_floor((double)y + 0.5);
    double d = x;
    if (e == 2.0)
        return (float)(d * d);
    if (e == 3.0)
        return (float)(d * d * d);
    if (e == 4.0) {
        double s = d * d;
        return (float)(s * s);
    }
    if (e == 1.0)
        return x;
    if (e == 0.0)
        return 1.0f;
    if (e >= 5.0 && e <= 8.0 && e == (double)(int)e) {
        float r;
        if (EXPRwholePowerByProducts(d, (int)e, r))
            return r;
    }
    return (float)__builtin_pow(d, e);
}

// v fitted from the range omin..omax to nmin..nmax, clamped to the ends.
inline float
EXPRfloatFit(float v, float omin, float omax, float nmin, float nmax)
{
    if (omin == omax)
        return nmin;
    if (omin < omax && v <= omin)
        return nmin;
    if (omin < omax && v >= omax)
        return nmax;
    if (omin > omax && v >= omin)
        return nmin;
    if (omin > omax && v <= omax)
        return nmax;
    return nmin + (v - omin) / (omax - omin) * (nmax - nmin);
}

int EXPRaddFunction(EXPR_Function *fn);
// Registers every descriptor of a static array up to the null name.
void EXPRaddFunctions(EXPR_Function *table);
void EXPRremoveFunction(EXPR_Function *fn);
EXPR_Function *EXPRfindFunction(const char *name);
void EXPRsetFunctionCache(const char *name, EXPR_CreateCacheFn create,
                          EXPR_FreeCacheFn free);
EXPR_Function *EXPRsetFunctionCacheFind(const char *name,
                                        EXPR_CreateCacheFn create,
                                        EXPR_FreeCacheFn free);
void *EXPRgetCallCache();
int EXPRnumFunctions();
EXPR_Function *EXPRgetFunction(int i);

// Expands the $ variables and back-quoted expressions of a string for an
// evaluation's context (its time, collection and node); an owned copy.
typedef char *(*EXPR_StringExpander)(const char *text, const EXPR_Context &ctx);
int EXPRhasStringExpander();
void EXPRsetStringExpander(EXPR_StringExpander fn);
EXPR_StringExpander EXPRgetStringExpander();
// Expands text through the installed expander for the context; a copy of
// text when none is installed; never null.
char *EXPRexpandString(const char *text, const EXPR_Context &ctx);

// Whether the environment has a variable, for a `$NAME` read as one: its
// value, or null when there is none. The environment itself by default;
// the channel layer installs the environment as the content being read may
// see it (synth content knows no name only the user's environment holds).
typedef const char *(*EXPR_EnvironmentLookup)(const char *name);
void EXPRsetEnvironmentLookup(EXPR_EnvironmentLookup fn);
const char *EXPRlookupEnvironment(const char *name);

// ---------------------------------------------------------------------
// Compiled expressions.

struct EXPR_Instruction {
    int kind;  // 0 push, 1 call, 2 operator
    union {
        EXPR_Value *cell;
        EXPR_Function *function;
        EXPR_Operator *op;
    } u;
    void *cache;  // call-site cache data (calls)
    EXPR_Instruction *next;
};

enum { EXPR_INSTR_PUSH = 0, EXPR_INSTR_CALL = 1, EXPR_INSTR_OPERATOR = 2 };

struct EXPR_Expression {
    uint32_t flags;
    char *source;
    EXPR_Instruction *program;
    int depth;
    // Walks of the program in progress. A program dropped while a walk
    // still runs over it (a nested evaluation failed, or the source was
    // replaced from inside a handler) is parked on the retired list and
    // freed when the last walk ends. The list is made of link nodes of its
    // own (their cache holds the parked program), so that every parked
    // program's instructions stay as they were.
    int running;
    EXPR_Instruction *retired;
    // The program in flat form for float-only evaluation, built after the
    // program is compiled and freed with it (retired alongside it while a
    // walk runs); null until built.
    struct EXPR_FastProgram *fast;
    struct EXPR_FastProgram *retiredFast;
    // The register form of the flat program (see EXPRevalFloat), kept
    // here while the flat program has one so that a float evaluation
    // reaches it in one step; null otherwise. Set and cleared with fast.
    struct EXPR_FloatProgram *ready;
};

enum { EXPR_TOKEN_BUFFER = 4096, EXPR_STACK_SIZE = 64, EXPR_MAX_DEPTH = 10 };

// Function calls nested inside one another on one thread (a parameter
// whose channel reads another node's, which reads a third's ...): a
// project chaining more nodes than this fails with the recursion error
// instead of running out of stack.
enum { EXPR_MAX_CALL_NESTING = 400 };

EXPR_Expression *EXPRnewExpression();
int EXPRsetSource(EXPR_Expression *expr, const char *text);
void EXPRfreeProgram(EXPR_Expression *expr);
int EXPRfreeExpression(EXPR_Expression *expr);
// The evaluation entry points take the context of the evaluation; the
// forms without one run with a plain context at time 0.
EXPR_Value *EXPRevaluate(EXPR_Expression *expr, const EXPR_Context &ctx);
float EXPRevalFloat(EXPR_Expression *expr, const EXPR_Context &ctx);
// malloc'ed, never null
char *EXPRevalString(EXPR_Expression *expr, const EXPR_Context &ctx);
int EXPRevalVector(EXPR_Expression *expr, EXPR_Vector &out,
                   const EXPR_Context &ctx);
int EXPRevalMatrix(EXPR_Expression *expr, EXPR_Matrix &out,
                   const EXPR_Context &ctx);
EXPR_Value *EXPRevaluate(EXPR_Expression *expr);
float EXPRevalFloat(EXPR_Expression *expr);
char *EXPRevalString(EXPR_Expression *expr);
int EXPRevalVector(EXPR_Expression *expr, EXPR_Vector &out);
int EXPRevalMatrix(EXPR_Expression *expr, EXPR_Matrix &out);
EXPR_Expression *EXPRgetCurrentExpression();
// Programs made only of float constants, variables and float operators and
// functions run from a flat form on a plain stack; the results, errors and
// flags are the same as the general walk's. An evaluation whose context
// has fastPath off runs every program through the general walk (the forms
// without a context always use the flat forms).

// A float program that reads some of its variables from registers the
// caller fills before each run, for callers that evaluate one expression
// many times over with only a few variables changing (one value per
// sample, say). The caller names, per variable cell of the program, the
// register it reads (0 to EXPR_MAX_REGISTERS - 1), or -1 for a variable
// read as the register form reads it (at its address, or in the context's
// cells). Only programs with a register form that way have one: float
// constants, such variables and inline float operators and functions.
// The registers must hold what the variables convert to at the time of
// the run; the value is then the one EXPRevalFloat gives, bit for bit.
struct EXPR_RegisterProgram;
typedef int (*EXPR_RegisterOfFn)(const EXPR_Value *cell, void *data);
enum { EXPR_MAX_REGISTERS = 8 };
// The expression's register program for registerOf and data, built on the
// first ask and kept with the expression's compiled program; null when the
// expression is not compiled (it compiles on its first evaluation), has no
// register form, or the context the program is to run for has fastPath
// off. It lives until the expression's program is dropped: by a new
// source, by an evaluation that fails, or by types registered since; ask
// again after any evaluation of the expression.
EXPR_RegisterProgram *EXPRgetRegisterProgram(EXPR_Expression *expr,
                                             EXPR_RegisterOfFn registerOf,
                                             void *data,
                                             const EXPR_Context &ctx);
// The registers to fill before a run.
float *EXPRregisters(EXPR_RegisterProgram *p);
// Runs the program. False when a variable read outside the registers is
// not at hand or the value is not a finite number: the caller then
// evaluates the expression through EXPRevalFloat, which reports what went
// wrong as it always does. Neither the expression's flags nor the error
// number are touched.
bool EXPRrunRegisters(EXPR_RegisterProgram *p, const EXPR_Context &ctx,
                      float &value);
// Runs the program count times, register j taking columns[j][k] for run k
// where columns[j] is not null (the other registers keep what they hold),
// and writes the values to out; the number of runs before the first that
// fails as EXPRrunRegisters does (its value is not written).
int EXPRrunRegistersOver(EXPR_RegisterProgram *p, const EXPR_Context &ctx,
                         const float *const *columns, int count, float *out);

// Parser entry points (token buffer of EXPR_TOKEN_BUFFER bytes). A source
// whose token form does not fit the buffer fails with error 7.
int EXPRtokenize(const char *source, char *tokens);
void EXPRfixTokens(char *tokens);
// Operand types are derived by dry runs of the parser; with memo (the
// default) each dry run of one compilation is done once and replayed.
// Without it the parser re-parses plainly, for comparison.
int EXPRcompile(EXPR_Expression *expr, char *tokens, bool memo = true);
// Frees an instruction list (cells, call caches, nodes).
void EXPRfreeInstructions(EXPR_Instruction *list);
// Brackets of any kind (parentheses, argument lists, index brackets,
// braces) nested deeper than this fail to compile with error 7: keeps
// hostile nesting from exhausting the stack.
enum { EXPR_MAX_NESTING = 400 };

// Installers of the standard sets (once each).
void EXPRinitFloat();
void EXPRinitVector();
void EXPRinitMatrix();
void EXPRinitString();
// The standard language: EXPRinitFloat, EXPRinitString, EXPRinitVector
// and EXPRinitVariableTypes, in that order (each runs once).
void EXPRinitStandard();
