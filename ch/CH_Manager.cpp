#include "ch/CH_Manager.h"

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_EvalContext.h"
#include "ch/CH_EvalLock.h"
#include "ch/CH_Expression.h"
#include "ch/CH_Group.h"
#include "ch/CH_TimeGroup.h"
#include "expr/EXPR.h"
#include "util/UT_Budget.h"
#include "util/UT_Env.h"
#include "util/UT_Interrupt.h"
#include "util/UT_KeyedHash.h"
#include "util/UT_Pattern.h"
#include "util/UT_Rand.h"
#include "util/UT_String.h"
#include "util/UT_SymbolTable.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

// The global variables of expressions, searched in this order.
const CH_LocalVariable theGlobalVariables[] = {
    {"F", CH_GLOBAL_F, CH_VAR_TIME},
    {"FF", CH_GLOBAL_FF, CH_VAR_TIME},
    {"T", CH_GLOBAL_T, CH_VAR_TIME},
    {"FPS", CH_GLOBAL_FPS, 0},
    {"NFRAMES", CH_GLOBAL_NFRAMES, 0},
    {"TEND", CH_GLOBAL_TEND, 0},
    {"TLENGTH", CH_GLOBAL_TLENGTH, 0},
    {"TSTART", CH_GLOBAL_TSTART, 0},
    {"FSTART", CH_GLOBAL_FSTART, 0},
    {"FEND", CH_GLOBAL_FEND, 0},
    {0, -1, 0}};

// Process-wide state (main thread only).
CH_Manager *theCurrentManager = 0;
CH_Manager *theLookupManager = 0;

// The current manager's global values as compiled float expressions read
// them (see getGlobalValueCell); a NaN where no value is at hand.
float theGlobalCells[CH_GLOBAL_COUNT] = {NAN, NAN, NAN, NAN, NAN,
                                         NAN, NAN, NAN, NAN, NAN};

void
forgetGlobalCells()
{
    for (float &cell : theGlobalCells)
        cell = NAN;
}

// The output buffer of variable and expression texts: the caller's own,
// installed by the operations that expand or look up text for the time
// they run (OutputBufferScope), the previous one restored afterwards.
// Outside them there is none.
enum { CH_DEFAULT_BUFFER = 8192, CH_EXPAND_BUFFER = 16384 };
thread_local char *theOutBuffer = nullptr;
thread_local int theOutSize = 0;

// Raised by lookups of time-dependent variables and expressions.
thread_local int theTimeFlag = 0;
// Nesting depth of back-quoted expressions within expansions.
thread_local int theExpressionDepth = 0;
const int theMaxExpressionDepth = 20;

const int theNameBuffer = 256;

// Copies text into the current output buffer, always terminated.
const char *
putOutput(const char *text)
{
    if (theOutSize <= 0 || !theOutBuffer)
        return "";
    // Cut to the buffer; only the text itself is written.
    if (!text)
        text = "";
    size_t n = strnlen(text, (size_t)theOutSize - 1);
    std::memmove(theOutBuffer, text, n);
    theOutBuffer[n] = '\0';
    return theOutBuffer;
}

bool currentContentUntrusted();

// The text of a variable: a local or global variable of the manager (for
// the context when there is one, else for the manager's own evaluation
// state), else the environment; null when unknown. Synth content reads no
// value of the user's environment: what its manager does not answer is
// unknown.
const char *
findVariableText(CH_Manager *manager, const CH_EvalContext *ctx, const char *name)
{
    if (manager) {
        int timeDependent = 0;
        const char *value =
            ctx ? manager->getVariableValue(name, *ctx, &timeDependent)
                : manager->getVariableValue(name, &timeDependent);
        if (timeDependent)
            theTimeFlag = 1;
        if (value)
            return value;
    }
    return name && !currentContentUntrusted() ? UTgetEnv(name) : 0;
}

// The same for an expansion, where an unknown name expands to nothing.
const char *
lookupVariable(CH_Manager *manager, const CH_EvalContext *ctx, const char *name)
{
    const char *value = findVariableText(manager, ctx, name);
    return value ? value : "";
}

// The variable hook of expansions outside a context: the lookup manager's.
const char *
variableHook(const char *name)
{
    return lookupVariable(theLookupManager, nullptr, name);
}

// Back-quoted expressions kept compiled between expansions: a script's
// loop expands the same few texts on every pass, and compiling them again
// each time cost more than evaluating them. An entry is found by its text
// and by whether it was made as untrusted content, since an expression
// keeps that mark for life. Main thread only, like the rest of this state.
struct KeptExpression {
    std::string text;
    std::unique_ptr<CH_Expression> expr;
    bool untrusted = false;
    bool busy = false; // being evaluated (a nested expansion makes its own)
};
enum { CH_KEPT_EXPRESSIONS = 16 };
struct KeptExpressions {
    KeptExpression entries[CH_KEPT_EXPRESSIONS];
    int next = 0; // the entry replaced next, round robin
};

KeptExpressions &
keptExpressions()
{
    // Never destroyed: expressions must not be freed after the expression
    // library's own state at exit.
    static KeptExpressions &kept = *new KeptExpressions;
    return kept;
}

void
forgetKeptExpressions()
{
    KeptExpressions &kept = keptExpressions();
    for (KeptExpression &e : kept.entries)
        if (!e.busy) {
            e.expr.reset();
            e.text.clear();
        }
    kept.next = 0;
}

bool
currentContentUntrusted()
{
    CH_Manager *mgr = CH_Manager::getCurrent();
    return mgr && mgr->isUntrustedContent();
}

// The kept entry for text, made (replacing an idle one) when missing; null
// when every entry is busy.
KeptExpression *
keptExpression(const char *text)
{
    KeptExpressions &kept = keptExpressions();
    const bool untrusted = currentContentUntrusted();
    for (KeptExpression &e : kept.entries)
        if (e.expr && !e.busy && e.untrusted == untrusted && e.text == text)
            return &e;
    for (int tries = 0; tries < CH_KEPT_EXPRESSIONS; ++tries) {
        KeptExpression &e = kept.entries[kept.next];
        kept.next = (kept.next + 1) % CH_KEPT_EXPRESSIONS;
        if (e.busy)
            continue;
        e.expr = std::make_unique<CH_Expression>(text);
        e.text = text;
        e.untrusted = untrusted;
        return &e;
    }
    return nullptr;
}

// Evaluates one back-quoted expression as text into the current output
// buffer, for the context when there is one, else for the current
// manager's evaluation state.
const char *
evaluateExpression(const CH_EvalContext *ctx, const char *text)
{
    if (!text)
        text = "";
    KeptExpression *kept = keptExpression(text);
    std::unique_ptr<CH_Expression> own;
    CH_Expression *expr = kept ? kept->expr.get() : nullptr;
    if (!expr) {
        own = std::make_unique<CH_Expression>(text);
        expr = own.get();
    }
    char *value = 0;
    ++theExpressionDepth;
    if (theExpressionDepth >= theMaxExpressionDepth) {
        EXPRsetError(EXPR_ERR_RECURSION);
    } else if (EXPRerrorNumber == 0) {
        if (kept)
            kept->busy = true;
        value = ctx ? expr->evaluateString(*ctx) : expr->evaluateString();
        if (kept)
            kept->busy = false;
    }
    --theExpressionDepth;

    const char *result = putOutput(value ? value : expr->getText());
    std::free(value);
    if (expr->getFlags() & CH_EXPR_TIME_DEPENDENT)
        theTimeFlag = 1;
    // An expression that failed is not kept: the next expansion of its
    // text compiles it again and reports what it reports.
    if (kept && EXPRerrorNumber != 0) {
        kept->expr.reset();
        kept->text.clear();
    }
    return result;
}

// The expression hook of expansions outside a context.
const char *
expressionHook(const char *text)
{
    return evaluateExpression(nullptr, text);
}

// The hooks of an expansion for a context, which they get as their data.
const char *
contextVariableHook(void *data, const char *name)
{
    const CH_EvalContext *ctx = static_cast<const CH_EvalContext *>(data);
    return lookupVariable(ctx->manager, ctx, name);
}

const char *
contextExpressionHook(void *data, const char *text)
{
    return evaluateExpression(static_cast<const CH_EvalContext *>(data), text);
}

// Writes base followed by the decimal number into buffer (size bytes),
// cutting base so that the number and the terminator always fit.
void
numberedName(char *buffer, int size, const char *prefix, int number,
             const char *base, int numberFirst)
{
    char digits[16];
    int nd = std::snprintf(digits, sizeof(digits), "%d", number);
    int np = (int)std::strlen(prefix);
    int room = size - 1 - nd - np;
    if (room < 0)
        room = 0;
    if (numberFirst) {
        std::snprintf(buffer, (size_t)size, "%s%s%.*s", prefix, digits, room,
                      base);
    } else {
        std::snprintf(buffer, (size_t)size, "%.*s%s%s", room, base, prefix,
                      digits);
    }
}

// The first name that taken does not claim: base followed by 1 up to
// plainNumbers, then "grp" and a number before base. base itself (or ""
// for null) without room in buffer.
template <class Taken>
const char *
freeNumberedName(const char *base, char *buffer, int size, int plainNumbers, Taken taken)
{
    if (!base)
        base = "";
    if (!buffer || size < 2)
        return base;
    for (int i = 1; i <= plainNumbers; ++i) {
        numberedName(buffer, size, "", i, base, 0);
        if (!taken(buffer))
            return buffer;
    }
    for (int j = 1; j < 2147483647; ++j) {
        numberedName(buffer, size, "grp", j, base, 1);
        if (!taken(buffer))
            return buffer;
    }
    return buffer;
}

// The names of a list of groups while many are added at once: a name is
// looked up in constant time, and each base name remembers the numbers it
// found taken, so that making the thousandth copy of a name unique does
// not try the numbers before it again (while groups are only added, a
// number once taken stays taken). Gives the names freeNumberedName gives.
class NameBook {
public:
    bool taken(const char *name) const { return myNames.count(name ? name : "") != 0; }
    void add(const char *name) { myNames.insert(name ? name : ""); }
    const char *freeName(const char *base, char *buffer, int size, int plainNumbers)
    {
        if (!base)
            base = "";
        if (!buffer || size < 2)
            return base;
        Next &next = myNext[base];
        for (; next.plain <= plainNumbers; ++next.plain) {
            numberedName(buffer, size, "", next.plain, base, 0);
            if (!taken(buffer))
                return buffer;
        }
        for (; next.grp < 2147483647; ++next.grp) {
            numberedName(buffer, size, "grp", next.grp, base, 1);
            if (!taken(buffer))
                return buffer;
        }
        return buffer;
    }

private:
    struct Next {
        int plain = 1;
        int grp = 1;
    };
    std::unordered_set<std::string, UT_KeyedStringHasher> myNames;
    std::unordered_map<std::string, Next, UT_KeyedStringHasher> myNext;
};

int
compareGroupNames(const void *a, const void *b)
{
    const CH_Group *ga = *static_cast<CH_Group *const *>(a);
    const CH_Group *gb = *static_cast<CH_Group *const *>(b);
    return UTnumericCompare(ga->getName(), gb->getName());
}

int
compareTimeGroupNames(const void *a, const void *b)
{
    const CH_TimeGroup *ga = *static_cast<CH_TimeGroup *const *>(a);
    const CH_TimeGroup *gb = *static_cast<CH_TimeGroup *const *>(b);
    const unsigned char *na = (const unsigned char *)ga->getName();
    const unsigned char *nb = (const unsigned char *)gb->getName();
    if (!na || !nb)
        return na ? 1 : (nb ? -1 : 0);
    return std::strcmp((const char *)na, (const char *)nb);
}

int
sameName(const char *a, const char *b)
{
    if (!a || !b)
        return a == b;
    return std::strcmp(a, b) == 0;
}

int
deleteNamedVariable(UT_SymbolEntry *entry, const char *, void *)
{
    delete static_cast<CH_NamedVariable *>(entry->value);
    entry->value = 0;
    return 1;
}

int
releaseOwner(UT_SymbolEntry *entry, const char *, void *data)
{
    void **args = static_cast<void **>(data);
    CH_NamedVariable *v = static_cast<CH_NamedVariable *>(entry->value);
    if (v && v->owner == args[0]) {
        v->owner = 0;
        ++*static_cast<int *>(args[1]);
    }
    return 1;
}

void
removeFromDependents(CH_NamedVariable *v, CH_Collection *c)
{
    UT_LinkNode *node = v->dependents.head();
    while (node) {
        UT_LinkNode *next = node->next();
        if (static_cast<CH_VariableDependent *>(node)->collection == c)
            v->dependents.destroy(node);
        node = next;
    }
}

int
removeDependentEntry(UT_SymbolEntry *entry, const char *, void *data)
{
    CH_NamedVariable *v = static_cast<CH_NamedVariable *>(entry->value);
    if (v)
        removeFromDependents(v, static_cast<CH_Collection *>(data));
    return 1;
}

int
printEntry(UT_SymbolEntry *entry, const char *key, void *data)
{
    std::ostream &os = *static_cast<std::ostream *>(data);
    CH_NamedVariable *v = static_cast<CH_NamedVariable *>(entry->value);
    if (v)
        os << key << " " << v->value << "\n";
    return 1;
}

// Saves the output buffer and installs a new one until destroyed.
class OutputBufferScope {
public:
    OutputBufferScope(char *buffer, int size)
        : mySaved(theOutBuffer), mySavedSize(theOutSize)
    {
        theOutBuffer = buffer;
        theOutSize = size;
        buffer[0] = '\0';
    }
    ~OutputBufferScope()
    {
        theOutBuffer = mySaved;
        theOutSize = mySavedSize;
    }

private:
    char *mySaved;
    int mySavedSize;
};

// Converts a float to int without leaving the int range.
int
clampToInt(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483520.0f)
        return 2147483520;
    if (v <= -2147483520.0f)
        return -2147483520;
    return (int)v;
}

}  // namespace

// ---------------------------------------------------------------------
// Rounding

namespace {

// (float)pow(10, e) for a float e. Frame numbers are rounded with this on
// every change of the evaluation time: whole exponents in the range of
// floats come from a table filled with that same expression, so the
// values are the same, without the cost of pow.
float
powerOfTen(float e)
{
    enum { LOW = -64, HIGH = 64 };
    static const struct Table {
        float value[HIGH - LOW + 1];
        Table()
        {
            for (int i = LOW; i <= HIGH; ++i)
                value[i - LOW] = (float)std::pow(10.0, (double)(float)i);
        }
    } table;
    if (e >= (float)LOW && e <= (float)HIGH && e == std::floor(e))
        return table.value[(int)e - LOW];
    return (float)std::pow(10.0, (double)e);
}

// The whole part of log10(v), as the float log10 gives it, for a normal
// positive float v. A binade of floats spans less than a decade, so the
// whole part takes at most two values in it: per binade, the value at its
// lowest float and the least float where log10 reaches the next whole
// number (found with log10 itself, which never falls as its argument
// grows). That is one compare instead of a logarithm.
struct WholeLog10 {
    int low[256];
    float next[256];

    WholeLog10()
    {
        low[0] = low[255] = 0;
        next[0] = next[255] = INFINITY;
        for (uint32_t e = 1; e < 255; ++e) {
            uint32_t first = e << 23;
            uint32_t last = first | 0x7fffffu;
            float f;
            std::memcpy(&f, &first, sizeof(f));
            float whole = std::floor(std::log10(f));
            low[e] = (int)whole;
            next[e] = INFINITY;
            std::memcpy(&f, &last, sizeof(f));
            if (std::log10(f) < whole + 1.0f)
                continue;
            // The least float of the binade whose log10 reaches whole + 1.
            uint32_t lo = first, hi = last;
            while (lo < hi) {
                uint32_t mid = lo + (hi - lo) / 2;
                std::memcpy(&f, &mid, sizeof(f));
                if (std::log10(f) >= whole + 1.0f)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            std::memcpy(&next[e], &lo, sizeof(float));
        }
    }

    // e is the biased exponent of v, from 1 to 254.
    int of(float v, uint32_t e) const
    {
        return low[e] + (v >= next[e] ? 1 : 0);
    }
};

// Built on first use: the manager's constructor already rounds.
const WholeLog10 &
wholeLog10()
{
    static const WholeLog10 table;
    return table;
}

// ceil(-log10(v)) for a float v > 0, as the float log10 gives it.
float
ceilNegLog10(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    uint32_t e = bits >> 23;
    if (e == 0 || e >= 255)
        return std::ceil(-std::log10(v));
    // log10(v) lies in [whole, whole + 1): its negation rounds up to
    // -whole (a negative zero for 0, as ceil gives it).
    return -(float)wholeLog10().of(v, e);
}

__attribute__((noinline)) void
publishFrameSlow(float v)
{
    theGlobalCells[CH_GLOBAL_F] = CHwholeFrameSlow(v);
}

// Stores the whole frame of the frame v where compiled expressions read
// $F. (The slow case stores it itself, so that reaching it is a jump and
// the usual case needs no stack frame.)
inline void
publishFrame(float v)
{
    float r;
    if (CHnearestWholeFrame(v, r))
        theGlobalCells[CH_GLOBAL_F] = r;
    else
        publishFrameSlow(v);
}

} // namespace

// Per sign and binade of floats (the top nine bits of a float), how far
// from a whole number a frame may lie for its whole frame to be simply the
// nearest whole number; 0 where the frame always takes the full path.
// From 2^-30 to 1 and from 1 to 2^22: the five-digit rounding moves a
// frame below 10^4 by at most half of its step 10^-s (s = 4 - whole
// log10, at least 1 there), plus the float product's own rounding, a
// hundredth of that: frames further than a whole step from the half round
// as the frame itself does. The step is taken at the binade's top, which
// gives the largest step of the binade. From 10^4 on the step is 1: the
// rounding to five digits is the rounding to whole numbers, which only
// differs from the nearest whole number at the halves themselves. Below
// 2^-30 (which t * rate + 1 never gives) the scale of the five-digit
// rounding leaves the float range, and its result is kept as it comes.
// Negative frames down to -2^22, and the negative zero, are rounded to
// whole numbers, upwards at the halves: the nearest whole number
// everywhere but at the halves. The positive zero and subnormals, and
// frames of 2^22 and more either way (more than 19 hours at 60 frames a
// second), take the full path. A frame rounded during static start-up,
// before the table is built, finds it all zeros and simply takes the full
// path.
CH_FrameLimits::CH_FrameLimits()
{
    for (int e = 0; e < 512; ++e)
        below[e] = 0.0f;
    for (int e = 127 - 30; e < 127 + 22; ++e) {
        double low = std::ldexp(1.0, e - 127);
        double top = 2.0 * low;
        if (low >= 10000.0) {
            below[e] = 0.5f;
            continue;
        }
        int s = 4 - (int)std::floor(std::log10(top));
        if (s < 1)
            s = 1;
        below[e] = (float)(0.5 - std::pow(10.0, -s));
    }
    // The negative sign with every exponent below 2^22, the negative
    // zero and the subnormals among them.
    for (int e = 256; e < 256 + 127 + 22; ++e)
        below[e] = 0.5f;
}

const CH_FrameLimits CHframeLimits;

// (float)UTround(CHroundToDigits(v, 5)) for the frames the quick check of
// CHwholeFrame leaves: the ones from 1 to 2^23 in integers, the others as
// they are written. CHroundToDigits takes the scale S = 10^s,
// s = max(4 - whole log10, 0), rounds q = UTround(v * S) and divides, and
// the whole frame of q / S is (q + S/2) / S in integers. (q / S is at
// least 10^-s from the half between two whole numbers unless it is that
// half, and the two roundings of the quotient, to double and then to
// float, move it by far less: they cannot carry it across the half, and
// the half itself stays where it is.) The integer quotient is a product by
// 2^32 / S rounded up, which is exact for every q that can occur.
float
CHwholeFrameSlow(float v)
{
    static const struct {
        float scale;
        uint32_t half;
        uint64_t inverse;
    } theScales[5] = {{1.0f, 0, 1ull << 32},
                      {10.0f, 5, 429496730},
                      {100.0f, 50, 42949673},
                      {1000.0f, 500, 4294968},
                      {10000.0f, 5000, 429497}};
    if (!(v >= 1.0f && v < 8388608.0f))
        return (float)UTround(CHroundToDigits(v, 5));
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    int s = 4 - wholeLog10().of(v, bits >> 23);
    if (s < 0)
        s = 0;
    float m = v * theScales[s].scale;
    // m is below 2^23, so m + 0.5 in float is at most rounded to a
    // neighbour on a grid that holds every whole number: its whole part is
    // that of UTround's sum in double.
    uint64_t q = (uint64_t)(int32_t)(m + 0.5f);
    return (float)(((q + theScales[s].half) * theScales[s].inverse) >> 32);
}

float
CHroundToDigits(float value, int digits)
{
    if (value == 0.0f)
        return 0.0f;
    if (value < 0.0f) {
        // The scale of a negative value is negative and so below one: the
        // value is rounded to a whole number.
        return (float)UTround(value);
    }
    float k = ceilNegLog10(value);
    float scale = powerOfTen(k + (float)(digits - 1));
    if (scale < 1.0f)
        scale = 1.0f;
    return (float)(UTround(value * scale) / scale);
}

// ---------------------------------------------------------------------
// Construction and state

CH_Manager::CH_Manager(int installFunctions)
    : myGroupListener(0),
      myEvalCollection(0),
      myEvaluateTime(0.0f),
      myFrameCount(600.0f),
      myFPS(60.0f),
      myStartTime(0.0f),
      myEndTime(0.0f),
      myPlayStart(0.0f),
      myPlayEnd(0.0f),
      myRealTimeFactor(1.0f),
      myPlaybackStep(1.0f),
      myTolerance(0.0f),
      myTimecodeOffset(0.0f),
      myVariables(0),
      myFlags(CH_MGR_GROUPS_SORTED | CH_MGR_INTEGER_FRAMES),
      myResampleRaw(1)
{
    myEndTime = (myFrameCount - 1.0f) / myFPS;
    myPlayStart = CHroundToDigits(1.0f, 5);
    myPlayEnd = CHroundToDigits(myEndTime * myFPS + 1.0f, 5);
    recomputeTolerance();
    // A new manager keeps the module's default segment expression: no text
    // is given, so a chosen one survives and otherwise "cubic()" stays.
    CHsetDefaultSegmentExpression(nullptr);
    // A manager that asks for the functions is the one they use: it
    // becomes current (the command manager passes 0 and does this itself).
    if (installFunctions)
        makeCurrent();
}

CH_Manager::~CH_Manager()
{
    for (int i = (int)myGroups.count() - 1; i >= 0; --i)
        delete static_cast<CH_Group *>(myGroups[i]);
    myGroups.resize(0);
    for (int i = (int)myTimeGroups.count() - 1; i >= 0; --i)
        delete static_cast<CH_TimeGroup *>(myTimeGroups[i]);
    myTimeGroups.resize(0);
    if (myVariables) {
        myVariables->traverse(deleteNamedVariable, 0);
        delete myVariables;
        myVariables = 0;
    }
    // Nothing may go on using a manager that is gone.
    if (theCurrentManager == this) {
        theCurrentManager = 0;
        forgetGlobalCells();
    }
    UT_Interrupt *process = UTgetInterrupt();
    if (process->getBudget() == &myCookBudget)
        process->setBudget(nullptr);
    if (theLookupManager == this)
        theLookupManager = 0;
}

void
CH_Manager::makeCurrent()
{
    theCurrentManager = this;
    theLookupManager = this;
    // The cooks of the player's frames (requests that name no budget of
    // their own) are charged to the current manager's budget: the
    // process's interrupt carries it.
    UTgetInterrupt()->setBudget(&myCookBudget);
    globalsChanged();
}

CH_Manager *
CH_Manager::getCurrent()
{
    return theCurrentManager;
}

static_assert((int)CH_EVAL_GLOBALS == (int)CH_GLOBAL_COUNT,
              "a channel context has a cell per global variable");

int
CH_VariableProbe::variableOf(const EXPR_Value *cell, const EXPR_Context &ctx)
{
    if (EXPRtypeId(cell) != EXPR_TYPE_LOCALVAR)
        return -1;
    EXPR_Value dest;
    dest.flags = EXPR_FLAG_TEMPORARY;
    dest.type = EXPRgetType(EXPR_TYPE_FLOAT);
    dest.data.p = nullptr;
    dest.data.f = 0.0f;
    dest.next = nullptr;
    myOn = true;
    myIndex = -1;
    myCount = 0;
    const int converted = EXPRconvertTo(&dest, const_cast<EXPR_Value *>(cell), ctx);
    myOn = false;
    if (converted < 0 || myCount != 1 || std::memcmp(&dest.data.f, &myValue, sizeof(float)) != 0)
        return -1;
    return myIndex;
}

CH_EvalContext::CH_EvalContext(const CH_EvalContext &from)
    : EXPR_Context(from), manager(from.manager), collection(from.collection),
      channel(from.channel)
{
    copyGlobals(from);
}

CH_EvalContext &
CH_EvalContext::operator=(const CH_EvalContext &from)
{
    EXPR_Context::operator=(from);
    manager = from.manager;
    collection = from.collection;
    channel = from.channel;
    copyGlobals(from);
    return *this;
}

void
CH_EvalContext::copyGlobals(const CH_EvalContext &from)
{
    std::memcpy(globals, from.globals, sizeof(globals));
    cells = from.cells ? globals : nullptr;
}

CH_EvalContext
CHcurrentEvalContext()
{
    CH_Manager *m = theCurrentManager;
    CH_Collection *c = m ? m->getEvalCollection() : nullptr;
    CH_EvalContext ctx(m ? m->getEvaluateTime() : 0.0f, m, c,
                       c ? c->getCurrentChannel() : nullptr);
    // The current manager's state is what the process-wide cells hold.
    ctx.cells = nullptr;
    return ctx;
}

CH_EvalContext
CHevalContext(const EXPR_Context &ctx)
{
    if (ctx.kind == EXPR_Context::CHANNEL)
        return static_cast<const CH_EvalContext &>(ctx);
    return CHcurrentEvalContext();
}

void
CH_Manager::clearCurrent()
{
    theCurrentManager = 0;
    theLookupManager = 0;
    forgetGlobalCells();
    forgetKeptExpressions();
}

void
CH_Manager::globalsChanged()
{
    if (this != theCurrentManager)
        return;
    forgetGlobalCells();
    // The time and the frame are published as the time is set, so that
    // expressions reading only $T or $F never need a conversion.
    theGlobalCells[CH_GLOBAL_T] = myEvaluateTime;
    publishFrame(myEvaluateTime * myFPS + 1.0f);
}

void
CH_Manager::setEvaluateTime(float t)
{
    // The player sets the time once a step, mostly to the time it already
    // has: that keeps every computed value.
    if (std::memcmp(&t, &myEvaluateTime, sizeof(t)) == 0)
        return;
    myEvaluateTime = t;
    if (this == theCurrentManager) {
        theGlobalCells[CH_GLOBAL_T] = t;
        theGlobalCells[CH_GLOBAL_FF] = NAN;
        publishFrame(t * myFPS + 1.0f);
    }
}

void
CH_Manager::setFlags(uint32_t f)
{
    myFlags = f;
    globalsChanged();
}

const float *
CH_Manager::getGlobalValueCell(int index)
{
    if (index < 0 || index >= CH_GLOBAL_COUNT)
        return nullptr;
    return &theGlobalCells[index];
}

CH_Manager *
CH_Manager::getLookupManager()
{
    return theLookupManager;
}

void
CH_Manager::setLookupManager(CH_Manager *manager)
{
    theLookupManager = manager;
}

CH_Group *
CH_Manager::getGroup(int i) const
{
    if (i < 0 || i >= (int)myGroups.count())
        return 0;
    return static_cast<CH_Group *>(myGroups[i]);
}

CH_TimeGroup *
CH_Manager::getTimeGroup(int i) const
{
    if (i < 0 || i >= (int)myTimeGroups.count())
        return 0;
    return static_cast<CH_TimeGroup *>(myTimeGroups[i]);
}

void
CH_Manager::setIntegerFrames(int on)
{
    if (on)
        myFlags |= CH_MGR_INTEGER_FRAMES;
    else
        myFlags &= ~(uint32_t)CH_MGR_INTEGER_FRAMES;
    globalsChanged();
}

void
CH_Manager::setRealTimePlayback(int on)
{
    if (on)
        myFlags |= CH_MGR_REALTIME;
    else
        myFlags &= ~(uint32_t)CH_MGR_REALTIME;
}

const CH_LocalVariable *
CH_Manager::getGlobalVariableTable()
{
    return theGlobalVariables;
}

void
CH_Manager::recomputeTolerance()
{
    // Called after every change of the time base.
    myTolerance = 1.0f / (myFPS * 100.0f);
    globalsChanged();
}

void
CH_Manager::notifyListener(int event)
{
    if (myGroupListener)
        myGroupListener->groupsChanged(event, 0);
}

// ---------------------------------------------------------------------
// Time base

void
CH_Manager::setFramesPerSecond(float fps)
{
    if (fps <= 0.00001f)
        return;
    myFrameCount = (myEndTime - myStartTime + 1.0f / myFPS) * fps;
    if (myFrameCount < 2.0f)
        myFrameCount = 2.0f;
    myFPS = fps;
    myEndTime = (myFrameCount - 1.0f) / myFPS + myStartTime;
    recomputeTolerance();
}

void
CH_Manager::setFrameCount(int n)
{
    myFrameCount = (float)(n < 2 ? 2 : n);
    myEndTime = (myFrameCount - 1.0f) / myFPS + myStartTime;
    recomputeTolerance();
}

void
CH_Manager::setFramesPerSecondKeepFrames(float fps)
{
    if (fps <= 0.00001f)
        return;
    myFPS = fps;
    myEndTime = (myFrameCount - 1.0f) / myFPS + myStartTime;
    recomputeTolerance();
}

void
CH_Manager::setRange(float t1, float t2)
{
    myStartTime = t1 < t2 ? t1 : t2;
    myEndTime = t1 < t2 ? t2 : t1;
    myFPS = myFrameCount / (myEndTime - myStartTime + 1.0f / myFPS);
    myEndTime = (myFrameCount - 1.0f) / myFPS + myStartTime;
    recomputeTolerance();
}

float
CH_Manager::getFrame(float t) const
{
    return CHroundToDigits(t * myFPS + 1.0f, 5);
}

float
CH_Manager::getTime(float frame) const
{
    return (frame - 1.0f) / myFPS;
}

float
CH_Manager::getGlobalValueAt(int index, float t) const
{
    // $F, the variable read most with time moving, ahead of the switch:
    // the frame as getFrame computes it before it is rounded.
    if (index == CH_GLOBAL_F) {
        CH_Expression::markTimeDependent();
        return CHwholeFrame(t * myFPS + 1.0f);
    }
    switch (index) {
    case CH_GLOBAL_FF:
        CH_Expression::markTimeDependent();
        return getFrame(t);
    case CH_GLOBAL_T:
        CH_Expression::markTimeDependent();
        return t;
    case CH_GLOBAL_NFRAMES:
        return CHroundToDigits(myFrameCount, 5);
    case CH_GLOBAL_TLENGTH:
        return myEndTime - myStartTime;
    case CH_GLOBAL_TSTART:
        return myStartTime;
    case CH_GLOBAL_TEND:
        return myEndTime;
    case CH_GLOBAL_FSTART: {
        float f = getFrame(myStartTime);
        return getIntegerFrames() ? (float)UTround(f) : f;
    }
    case CH_GLOBAL_FEND: {
        float f = getFrame(myEndTime);
        return getIntegerFrames() ? (float)UTround(f) : f;
    }
    case CH_GLOBAL_FPS:
        return myFPS;
    default:
        return 0.0f;
    }
}

float
CH_Manager::getGlobalValue(int index) const
{
    // $F as getGlobalValueAt gives it, without the call.
    if (index == CH_GLOBAL_F) {
        CH_Expression::markTimeDependent();
        float frame = CHwholeFrame(myEvaluateTime * myFPS + 1.0f);
        if (this == theCurrentManager)
            theGlobalCells[CH_GLOBAL_F] = frame;
        return frame;
    }
    float value = getGlobalValueAt(index, myEvaluateTime);
    // Compiled expressions read it from here until it changes.
    if (this == theCurrentManager && index >= 0 && index < CH_GLOBAL_COUNT)
        theGlobalCells[index] = value;
    return value;
}

float
CH_Manager::getGlobalValueFor(int index, float t) const
{
    if (this == theCurrentManager && t == myEvaluateTime)
        return getGlobalValue(index);
    return getGlobalValueAt(index, t);
}

void
CH_Manager::getGlobalValueText(int index, UT_String &out) const
{
    getGlobalValueTextAt(index, myEvaluateTime, out);
}

void
CH_Manager::getGlobalValueTextAt(int index, float t, UT_String &out) const
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%g", (double)getGlobalValueAt(index, t));
    out.assign(buf);
}

void *
CH_Manager::getGlobalValuePointer(int) const
{
    return 0;
}

int
CH_Manager::formatTimecode(char *out, float t) const
{
    float v = (t + myTimecodeOffset) * myFPS + 1.0f;
    v = v < 0.0f ? (float)UTround(v) : CHroundToDigits(v, 5);
    float perHour = myFPS * 3600.0f;
    float perMinute = myFPS * 60.0f;
    int h = clampToInt(v / perHour);
    v = v - (float)h * perHour;
    int m = clampToInt(v / perMinute);
    v = v - (float)m * perMinute;
    int s = clampToInt(v / myFPS);
    int f = clampToInt(v - (float)s * myFPS);
    return std::sprintf(out, "%02d:%02d:%02d:%02d", h, m, s, f);
}

int
CH_Manager::parseTimecode(const char *text, float *t) const
{
    int h = 0, m = 0, s = 0, f = 0;
    if (text && std::sscanf(text, "%02d:%02d:%02d:%02d", &h, &m, &s, &f) == 4) {
        *t = (myFPS * 60.0f * 60.0f * (float)h + (float)m * myFPS * 60.0f +
              (float)s * myFPS + (float)f - 1.0f) /
                 myFPS -
             myTimecodeOffset;
        return 1;
    }
    *t = 0.0f;
    return 0;
}

void
CH_Manager::rescaleChannels(CH_Collection *root, float oldStart,
                            float oldEnd)
{
    if (!root)
        return;
    float shift = myStartTime - oldStart;
    float oldLength = oldEnd - oldStart;
    // An empty old range cannot be scaled from: the lengths stay.
    float scale = oldLength != 0.0f ? (myEndTime - myStartTime) / oldLength
                                    : 1.0f;
    stretchCollection(root, shift, scale);
}

void
CH_Manager::stretchCollection(CH_Collection *c, float shift, float scale)
{
    for (int i = (int)c->getChannelCount() - 1; i >= 0; --i) {
        CH_Channel *ch = c->getChannelAt((unsigned)i);
        if (!ch)
            continue;
        float s = ch->getStart();
        float len = ch->getLength();
        ch->stretch(s + shift, s + shift + len * scale);
    }
    UT_PtrArray children;
    c->getChildCollections(children, 0);
    for (unsigned i = 0; i < children.count(); ++i) {
        CH_Collection *child = static_cast<CH_Collection *>(children[i]);
        if (child && child != c)
            stretchCollection(child, shift, scale);
    }
}

// ---------------------------------------------------------------------
// Variables and expansion

const char *
CH_Manager::getVariableValue(const char *name, int *timeDependent)
{
    CH_Collection *c = myEvalCollection;
    const CH_EvalContext ctx(myEvaluateTime, this, c,
                             c ? c->getCurrentChannel() : nullptr);
    return getVariableValue(name, ctx, timeDependent);
}

const char *
CH_Manager::getVariableValue(const char *name, const CH_EvalContext &ctx,
                             int *timeDependent)
{
    if (!name)
        return 0;
    if (CH_Collection *collection = ctx.collection) {
        int table = 0;
        const CH_LocalVariable *var = collection->findVariable(name, &table);
        if (var) {
            if ((var->flags & CH_VAR_TIME) && timeDependent)
                *timeDependent = 1;
            UT_String text;
            collection->variableStringFor(table, var->id, text, ctx);
            return holdVariableText(text.buffer());
        }
    }
    for (const CH_LocalVariable *var = theGlobalVariables; var->name; ++var) {
        if (std::strcmp(var->name, name) != 0)
            continue;
        if (var->id < 0)
            break;
        char buf[32];
        std::snprintf(buf, sizeof(buf), "%g",
                      (double)getGlobalValueAt(var->id, ctx.time));
        if ((var->flags & CH_VAR_TIME) && timeDependent)
            *timeDependent = 1;
        return holdVariableText(buf);
    }
    return 0;
}

const char *
CH_Manager::holdVariableText(const char *text)
{
    if (theOutBuffer)
        return putOutput(text);
    myVariableText.assign(text ? text : "");
    return myVariableText.c_str();
}

namespace {

// Runs one expansion (expand writes into a buffer of CH_EXPAND_BUFFER
// bytes and answers UTexpandStringEval's count) with its own output buffer
// and time flag; out refers to in when nothing was substituted.
template <typename Expand>
int
expandInto(const char *in, UT_String &out, Expand expand)
{
    char varBuffer[CH_EXPAND_BUFFER];
    char expanded[CH_EXPAND_BUFFER];
    int savedFlag = theTimeFlag;
    theTimeFlag = 0;

    int result;
    {
        OutputBufferScope scope(varBuffer, CH_EXPAND_BUFFER);
        result = expand(expanded);
    }
    if (result != 0) {
        out.clear();
        out.assign(expanded);
    } else {
        out = in;
    }

    int timeDependent = theTimeFlag;
    // An enclosing expansion depends on time when this one does.
    theTimeFlag = savedFlag | timeDependent;
    return timeDependent ? CH_EXPAND_TIME_DEPENDENT : 0;
}

} // namespace

int
CH_Manager::expandString(const char *in, UT_String &out, float time,
                         CH_Collection *owner)
{
    // The manager's time and collection are set for the run.
    CH_EvalTurn turn;
    theLookupManager = this;
    float savedTime = myEvaluateTime;
    CH_Collection *savedContext = myEvalCollection;
    setEvaluateTime(time);
    if (owner)
        myEvalCollection = owner;
    int flags = expandInto(in, out, [in](char *expanded) {
        return UTexpandStringEval(expanded, in, CH_EXPAND_BUFFER, variableHook,
                                  expressionHook);
    });
    setEvaluateTime(savedTime);
    myEvalCollection = savedContext;
    return flags;
}

int
CH_Manager::expandString(const char *in, UT_String &out,
                         const CH_EvalContext &ctx)
{
    // The hooks get the context as their data; a context without a
    // manager reads this one's variables. Expansions share the kept
    // expressions and the output buffers: one runs at a time.
    CH_EvalTurn turn;
    CH_EvalContext own(ctx);
    if (!own.manager)
        own.manager = this;
    return expandInto(in, out, [in, &own](char *expanded) {
        return UTexpandStringWith(expanded, in, CH_EXPAND_BUFFER,
                                  contextVariableHook, contextExpressionHook,
                                  &own);
    });
}

float
CH_Manager::evaluateFloat(const char *expression, float time,
                          CH_Collection *owner, int *timeDependent)
{
    // The manager's time and collection are set for the run.
    CH_EvalTurn turn;
    CH_Expression expr(expression);
    theLookupManager = this;
    float savedTime = myEvaluateTime;
    CH_Collection *savedContext = myEvalCollection;
    setEvaluateTime(time);
    if (owner)
        myEvalCollection = owner;
    int savedFlag = theTimeFlag;
    theTimeFlag = 0;

    float value = expr.evaluate();

    setEvaluateTime(savedTime);
    myEvalCollection = savedContext;
    int dependent =
        theTimeFlag || (expr.getFlags() & CH_EXPR_TIME_DEPENDENT) != 0;
    theTimeFlag = savedFlag | theTimeFlag;
    if (timeDependent)
        *timeDependent = dependent ? 1 : 0;
    return value;
}

int
CH_Manager::evaluateString(UT_String &out, const char *expression,
                           float time, CH_Collection *owner)
{
    // The manager's time and collection are set for the run.
    CH_EvalTurn turn;
    CH_Expression expr(expression);
    theLookupManager = this;
    float savedTime = myEvaluateTime;
    CH_Collection *savedContext = myEvalCollection;
    setEvaluateTime(time);
    if (owner)
        myEvalCollection = owner;
    int savedFlag = theTimeFlag;
    theTimeFlag = 0;

    char *value = expr.evaluateString();

    setEvaluateTime(savedTime);
    myEvalCollection = savedContext;
    int dependent =
        theTimeFlag || (expr.getFlags() & CH_EXPR_TIME_DEPENDENT) != 0;
    theTimeFlag = savedFlag | theTimeFlag;

    // out takes over the text.
    out.clear();
    out.assign(value ? value : "");
    std::free(value);
    return dependent;
}

const char *
CHlookupEnvironment(const char *name)
{
    if (!name)
        return nullptr;
    if (!currentContentUntrusted())
        return UTgetEnv(name);
    // Synth content: only the names its manager answers for it.
    CH_Manager *manager = theLookupManager ? theLookupManager : CH_Manager::getCurrent();
    if (!manager)
        return nullptr;
    int timeDependent = 0;
    return manager->getVariableValue(name, &timeDependent);
}

void
CH_Manager::lookupVariableText(const char *name, UT_String &out)
{
    char buffer[CH_DEFAULT_BUFFER];
    OutputBufferScope scope(buffer, CH_DEFAULT_BUFFER);
    const char *value = findVariableText(theLookupManager, nullptr, name);
    out.clear();
    if (value)
        out.assign(value);
}

void
CH_Manager::lookupVariableText(const char *name, std::string &out)
{
    char buffer[CH_DEFAULT_BUFFER];
    OutputBufferScope scope(buffer, CH_DEFAULT_BUFFER);
    out.assign(variableHook(name));
}

void
CH_Manager::evaluateExpressionText(const char *expression, UT_String &out)
{
    char buffer[CH_DEFAULT_BUFFER];
    OutputBufferScope scope(buffer, CH_DEFAULT_BUFFER);
    const char *value = expressionHook(expression);
    out.clear();
    out.assign(value ? value : "");
}

void
CH_Manager::evaluateExpressionText(const char *expression, std::string &out)
{
    char buffer[CH_DEFAULT_BUFFER];
    OutputBufferScope scope(buffer, CH_DEFAULT_BUFFER);
    const char *value = expressionHook(expression);
    out.assign(value ? value : "");
}

void *
CH_Manager::getContextObject(int) const
{
    return 0;
}

// ---------------------------------------------------------------------
// Named variables

CH_NamedVariable *
CH_Manager::findNamedVariable(const char *name) const
{
    if (!myVariables || !name)
        return 0;
    void *value = 0;
    if (!myVariables->findSymbol(name, value))
        return 0;
    return static_cast<CH_NamedVariable *>(value);
}

int
CH_Manager::setVariable(const char *name, float value, void **owner)
{
    if (!name)
        return 0;
    void *none = 0;
    if (!owner)
        owner = &none;
    int changed = 0;
    if (!myVariables) {
        myVariables = new UT_SymbolTable(512);
        changed = 1;
    }
    CH_NamedVariable *var = findNamedVariable(name);
    if (!var) {
        myVariables->addSymbol(name, new CH_NamedVariable(*owner, value));
        return 1;
    }

    int conflict = 0;
    if (*owner != var->owner) {
        if (!*owner) {
            *owner = var->owner;
        } else if (!var->owner) {
            var->owner = *owner;
        } else {
            *owner = var->owner;
            conflict = 1;
        }
    }
    if (std::fabs(var->value - value) >= 0.00001f) {
        var->value = value;
        changed = 1;
    }
    if (conflict)
        return -1;
    if (!changed)
        return 0;
    // Telling a dependent may change the list (a collection that goes away
    // unregisters itself), so the next node is fetched first.
    UT_LinkNode *node = var->dependents.head();
    while (node) {
        UT_LinkNode *next = node->next();
        CH_Collection *c = static_cast<CH_VariableDependent *>(node)->collection;
        if (c)
            c->channelChanged(3, 0);
        node = next;
    }
    return 1;
}

float
CH_Manager::getVariable(const char *name, float defaultValue)
{
    if (!name)
        return defaultValue;
    CH_NamedVariable *var = findNamedVariable(name);
    if (!var) {
        void *owner = 0;
        setVariable(name, defaultValue, &owner);
        var = findNamedVariable(name);
        if (!var)
            return defaultValue;
    }
    if (!var->owner)
        var->value = defaultValue;
    if (myEvalCollection) {
        int found = 0;
        for (UT_LinkNode *node = var->dependents.head(); node;
             node = node->next()) {
            if (static_cast<CH_VariableDependent *>(node)->collection ==
                myEvalCollection) {
                found = 1;
                break;
            }
        }
        if (!found) {
            var->dependents.append(new CH_VariableDependent(myEvalCollection));
            myEvalCollection->setRegistered();
        }
    }
    return var->value;
}

float
CH_Manager::getVariable(const char *name, float defaultValue, CH_Collection *dependent)
{
    CH_Collection *saved = myEvalCollection;
    if (dependent)
        myEvalCollection = dependent;
    const float v = getVariable(name, defaultValue);
    myEvalCollection = saved;
    return v;
}

int
CH_Manager::releaseVariables(void *owner)
{
    if (!myVariables)
        return 0;
    int count = 0;
    void *args[2] = {owner, &count};
    myVariables->traverse(releaseOwner, args);
    return count;
}

void
CH_Manager::removeDependent(CH_Collection *collection)
{
    if (!myVariables)
        return;
    myVariables->traverse(removeDependentEntry, collection);
}

void
CH_Manager::printVariables(std::ostream &os) const
{
    if (!myVariables)
        return;
    myVariables->traverse(printEntry, &os);
}

// ---------------------------------------------------------------------
// Channel groups

CH_Group *
CH_Manager::findGroup(const char *name) const
{
    int lo = 0;
    int hi = (int)myGroups.count() - 1;
    if (getGroupsSorted() && hi > 4) {
        while (hi - lo > 4) {
            int mid = (lo + hi) / 2;
            CH_Group *g = static_cast<CH_Group *>(myGroups[mid]);
            int c = UTnumericCompare(g->getName(), name);
            if (c == 0)
                return g;
            if (c > 0)
                hi = mid;
            else
                lo = mid;
        }
    }
    for (int i = hi; i >= lo; --i) {
        CH_Group *g = static_cast<CH_Group *>(myGroups[i]);
        if (sameName(g->getName(), name))
            return g;
    }
    return 0;
}

// Appends group, renamed first to uniqueName when one is given (its own
// name being held); the groups stay marked sorted only while each name
// follows the last.
void
CH_Manager::appendGroup(CH_Group *group, const char *uniqueName)
{
    if (myGroups.count() > 0) {
        if (uniqueName) {
            group->setName(uniqueName);
            myFlags &= ~(uint32_t)CH_MGR_GROUPS_SORTED;
            notifyListener(CH_GROUP_EVENT_GROUPS_CHANGED);
        }
        CH_Group *last = static_cast<CH_Group *>(myGroups[myGroups.count() - 1]);
        if (UTnumericCompare(group->getName(), last->getName()) < 0)
            myFlags &= ~(uint32_t)CH_MGR_GROUPS_SORTED;
    }
    myGroups.append(group);
}

void
CH_Manager::addGroup(CH_Group *group, int sort)
{
    if (!group)
        return;
    // A group already held must not be held twice (it would be deleted
    // twice), whether or not the name lookup finds it.
    if (myGroups.find(group) >= 0)
        return;
    char buffer[theNameBuffer];
    const char *unique = nullptr;
    if (myGroups.count() > 0 && findGroup(group->getName()))
        unique = uniqueGroupName(group->getName(), buffer, theNameBuffer);
    appendGroup(group, unique);
    if (sort && !getGroupsSorted()) {
        myGroups.sort(compareGroupNames);
        myFlags |= CH_MGR_GROUPS_SORTED;
    }
    notifyListener(CH_GROUP_EVENT_GROUPS_CHANGED);
}

void
CH_Manager::addLoadedGroups(std::vector<std::unique_ptr<CH_Group>> &groups)
{
    NameBook book;
    for (unsigned i = 0; i < myGroups.count(); ++i)
        book.add(static_cast<CH_Group *>(myGroups[i])->getName());
    for (std::unique_ptr<CH_Group> &held : groups) {
        CH_Group *group = held.release();
        if (!group)
            continue;
        char buffer[theNameBuffer];
        const char *unique = nullptr;
        if (getGroupsSorted() && myGroups.count() > 5) {
            // While the groups stay sorted, a lookup is the binary search,
            // which also stops on a name that differs only in the spelling
            // of a number: the names are tested as addGroup tests them. The
            // first rename clears the sorted bit, and from then on every
            // lookup is the exact one the book answers.
            if (findGroup(group->getName()))
                unique = uniqueGroupName(group->getName(), buffer, theNameBuffer);
        } else if (myGroups.count() > 0 && book.taken(group->getName())) {
            unique = book.freeName(group->getName(), buffer, theNameBuffer, 7998);
        }
        appendGroup(group, unique);
        book.add(group->getName());
        notifyListener(CH_GROUP_EVENT_GROUPS_CHANGED);
    }
    groups.clear();
}

const char *
CH_Manager::uniqueGroupName(const char *base, char *buffer, int size) const
{
    if (!findGroup(base))
        return base;
    return freeNumberedName(base, buffer, size, 7998,
                            [this](const char *name) { return findGroup(name) != nullptr; });
}

// The index of the last entry equal to p, or -1 (groups are removed by
// identity, searching from the last).
static int
lastIndexOf(const UT_PtrArray &array, const void *p)
{
    for (int i = (int)array.count() - 1; i >= 0; --i)
        if (array[(unsigned)i] == p)
            return i;
    return -1;
}

// Takes the element at index out of an array that owns its T elements and
// deletes it; false for an index outside the array.
template <class T>
bool
deleteOwnedAt(UT_PtrArray &array, int index)
{
    if (index < 0 || index >= (int)array.count())
        return false;
    T *element = static_cast<T *>(array[(unsigned)index]);
    array.removeIndex((unsigned)index);
    delete element;
    return true;
}

void
CH_Manager::sortGroups()
{
    if (getGroupsSorted())
        return;
    myGroups.sort(compareGroupNames);
    myFlags |= CH_MGR_GROUPS_SORTED;
}

void
CH_Manager::removeGroup(CH_Group *group)
{
    int i = lastIndexOf(myGroups, group);
    if (i >= 0)
        removeGroupAt(i);
}

void
CH_Manager::removeGroupAt(int index)
{
    if (deleteOwnedAt<CH_Group>(myGroups, index))
        notifyListener(CH_GROUP_EVENT_GROUPS_CHANGED);
}

void
CH_Manager::renameGroup(CH_Group *group, const char *newName)
{
    if (!group)
        return;
    char buffer[theNameBuffer];
    const char *name = uniqueGroupName(newName, buffer, theNameBuffer);
    group->setName(name);
    myFlags &= ~(uint32_t)CH_MGR_GROUPS_SORTED;
    notifyListener(CH_GROUP_EVENT_GROUPS_CHANGED);
}

// ---------------------------------------------------------------------
// Time groups

CH_TimeGroup *
CH_Manager::findTimeGroup(const char *name) const
{
    for (int i = (int)myTimeGroups.count() - 1; i >= 0; --i) {
        CH_TimeGroup *g = static_cast<CH_TimeGroup *>(myTimeGroups[i]);
        if (sameName(g->getName(), name))
            return g;
    }
    return 0;
}

void
CH_Manager::addTimeGroup(CH_TimeGroup *group, int makeUnique, int force)
{
    if (!group)
        return;
    // Holding a group twice would delete it twice.
    if (myTimeGroups.find(group) >= 0)
        return;
    if (!makeUnique) {
        myTimeGroups.append(group);
        notifyListener(CH_GROUP_EVENT_TIMEGROUP_CHANGED);
        return;
    }
    char buffer[theNameBuffer];
    const char *name =
        uniqueTimeGroupName(group->getName(), buffer, theNameBuffer, force);
    if (name != group->getName())
        group->setName(name);
    notifyListener(CH_GROUP_EVENT_TIMEGROUP_CHANGED);
    myTimeGroups.append(group);
    myTimeGroups.sort(compareTimeGroupNames);
    notifyListener(CH_GROUP_EVENT_TIMEGROUP_CHANGED);
}

void
CH_Manager::addLoadedTimeGroups(std::vector<std::unique_ptr<CH_TimeGroup>> &groups,
                                const std::function<bool()> &keepGoing)
{
    NameBook book;
    for (unsigned i = 0; i < myTimeGroups.count(); ++i)
        book.add(static_cast<CH_TimeGroup *>(myTimeGroups[i])->getName());
    size_t next = 0;
    bool added = false;
    while (next < groups.size()) {
        CH_TimeGroup *group = groups[next++].release();
        if (!group)
            continue;
        if (book.taken(group->getName())) {
            char buffer[theNameBuffer];
            group->setName(book.freeName(group->getName(), buffer, theNameBuffer, 1998));
        }
        notifyListener(CH_GROUP_EVENT_TIMEGROUP_CHANGED);
        myTimeGroups.append(group);
        book.add(group->getName());
        added = true;
        notifyListener(CH_GROUP_EVENT_TIMEGROUP_CHANGED);
        if (keepGoing && !keepGoing())
            break;
    }
    // The order addTimeGroup keeps after every addition.
    if (added)
        myTimeGroups.sort(compareTimeGroupNames);
    groups.clear();
}

const char *
CH_Manager::uniqueTimeGroupName(const char *base, char *buffer, int size,
                                int force) const
{
    if (!force && !findTimeGroup(base))
        return base;
    return freeNumberedName(base, buffer, size, 1998, [this](const char *name) {
        return findTimeGroup(name) != nullptr;
    });
}

void
CH_Manager::removeTimeGroup(CH_TimeGroup *group)
{
    int i = lastIndexOf(myTimeGroups, group);
    if (i >= 0)
        removeTimeGroupAt(i);
}

void
CH_Manager::removeTimeGroupAt(int index)
{
    if (deleteOwnedAt<CH_TimeGroup>(myTimeGroups, index))
        notifyListener(CH_GROUP_EVENT_TIMEGROUP_REMOVED);
}

void
CH_Manager::renameTimeGroup(CH_TimeGroup *group, const char *newName,
                            int force)
{
    if (!group)
        return;
    char buffer[theNameBuffer];
    const char *name = newName;
    if (force || findTimeGroup(newName))
        name = uniqueTimeGroupName(newName, buffer, theNameBuffer, 1);
    if (name != group->getName())
        group->setName(name);
    notifyListener(CH_GROUP_EVENT_TIMEGROUP_CHANGED);
}
