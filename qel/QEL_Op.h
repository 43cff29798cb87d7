// One op of a context, and the op definitions that op libraries offer with
// their parsed signatures.
#pragma once

#include "qel/QEL_Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QEL_Context;
class QEL_Op;

// An evaluation function: computes the instruction at the instance's
// current instruction for the mask's elements and returns the number of
// cells to advance (1 + argument count for ordinary ops).
typedef int (*QEL_EvalFn)(QEL_Instance &inst, QEL_Mask &mask);
typedef int (*QEL_DispatchFn)(QEL_Instance &inst, QEL_Mask &mask, QEL_Op &op);
// Called with 0 when an instruction of the op is placed into compiled code
// and with 1 when it is dropped; the instance's current instruction
// addresses the instruction.
typedef void (*QEL_CodeHook)(QEL_Instance &inst, int release);
// Returns the op's written-arguments list (indices ending with
// QEL_REFLIST_END; -(i + 1) means read and written).
typedef const int *(*QEL_OpInitFn)(QEL_Op &op);
// Names of globals the op reads or writes by name, ending with null.
typedef const char *const *(*QEL_GlobalsFn)();

// Op flags read by the optimiser and the control ops.
enum QEL_OpFlag : unsigned {
    QEL_OP_READBACK = 0x1,
    QEL_OP_ALWAYS_VARYING = 0x10,
    QEL_OP_VARYING_OUTPUTS = 0x20,
    QEL_OP_IF = 0x100,
    QEL_OP_ELSE = 0x200,
    QEL_OP_ENDIF = 0x400,
    QEL_OP_BWHILE = 0x1000,
    QEL_OP_WHILE = 0x2000,
    QEL_OP_BREAK = 0x4000,
    QEL_OP_JUMP = 0x8000,
    QEL_OP_PUSHINLINE = 0x10000,
    QEL_OP_RETURNINLINE = 0x20000,
    QEL_OP_POPINLINE = 0x40000,
    QEL_OP_THREE_SAMPLE = 0x80000,
    QEL_OP_KEEP = 0x100000
};
static_assert(QEL_OP_WHILE == 0x2000 && QEL_OP_KEEP == 0x100000,
              "op flags are the stored values");

// Optimiser classes.
enum QEL_OptClass : int {
    QEL_OPT_ORDINARY = 1,
    QEL_OPT_ZERO_IDENTITY = 4,
    QEL_OPT_ONE_IDENTITY = 8,
    QEL_OPT_NEVER_FOLD = 16,
    // pow@FFF's own class; the optimiser reads only bits 4, 8 and 16, so
    // it folds and keeps the op like an ordinary one.
    QEL_OPT_POW = 64
};

// What an op does to its first argument when the optimiser may fuse it
// into a chain (QEL_Optimizer.cpp): a copy of its input, or the first
// argument updated in place with it, each word by the same float
// operation (the input a value of the first argument's type or a float
// spread over its words).
enum QEL_FuseKind : uint8_t {
    QEL_FUSE_NONE = 0,
    QEL_FUSE_SET = 1,
    QEL_FUSE_ADD = 2,
    QEL_FUSE_SUB = 3,
    QEL_FUSE_MUL = 4
};

// The op that runs a fused chain. Its text holds a space, so no program
// line can name it: only the optimiser places it. Its first argument is
// the value the chain writes; every further argument is one step, whose
// argument cell's count holds the step's kind (QEL_FUSE_SET for the first
// step, ADD, SUB or MUL after it), with QEL_CHAIN_REVERSED when the value
// so far is the operation's right operand. A select (a two-way branch
// whose parts each wrote the value by one chain) has, as its second
// argument, the branch's integer condition marked QEL_CHAIN_CONDITION,
// then the steps of the part for a condition not 0, then those of the
// other part, which start with a second copy.
#define QEL_CHAIN_OP_TEXT "fused chain"
enum QEL_ChainStep : uint16_t {
    QEL_CHAIN_KIND = 0x7,
    QEL_CHAIN_REVERSED = 0x8,
    QEL_CHAIN_CONDITION = 0x10
};
static_assert((unsigned)QEL_FUSE_MUL <= (unsigned)QEL_CHAIN_KIND, "a step's kind fits its bits");
// The most steps one chain takes.
constexpr int QEL_CHAIN_MAX_STEPS = 16;
// Registers the chain op in the context (with the arithmetic group).
void QELaddChainOp(QEL_Context &ctx);

class QEL_Op {
public:
    // Registers the op in the context (replacing an op of the same text),
    // then runs the initialiser. A count >= 0 that differs from the number
    // of letters after "@" is reported on standard error.
    QEL_Op(QEL_Context &ctx, int argCount, const char *text, QEL_EvalFn masked,
           QEL_EvalFn threeSample = nullptr, QEL_EvalFn unmasked = nullptr,
           QEL_OpInitFn init = nullptr, QEL_CodeHook hook = nullptr,
           unsigned flags = 0, int optClass = QEL_OPT_ORDINARY,
           QEL_GlobalsFn globals = nullptr);
    ~QEL_Op();

    const char *getText() const { return myText.c_str(); }
    int getArgCount() const { return myArgCount; }
    unsigned getFlags() const { return myFlags; }
    int getOptClass() const { return myOptClass; }
    int getIndex() const { return myIndex; }
    void setIndex(int i) { myIndex = i; }
    const int *getRefList() const { return myRefList; }
    // The fewest arguments an instruction of a variable-count op needs
    // (-1: the reader's rule for its signature).
    void setMinArgs(int n) { myMinArgs = n; }
    int getMinArgs() const { return myMinArgs; }
    void setRefList(const int *list) { myRefList = list; }
    // How the optimiser may fuse the op (QEL_FUSE_NONE: not at all).
    void setFuseKind(QEL_FuseKind k) { myFuseKind = k; }
    QEL_FuseKind getFuseKind() const { return myFuseKind; }
    // Arguments past the signature are keyword and value pairs of any type
    // (the reader checks only the signature's arguments).
    void setOptionPairs(bool on) { myOptionPairs = on; }
    bool hasOptionPairs() const { return myOptionPairs; }
    QEL_CodeHook getCodeHook() const { return myHook; }
    QEL_GlobalsFn getGlobals() const { return myGlobals; }
    QEL_EvalFn getMasked() const { return myMasked; }
    QEL_EvalFn getThreeSample() const { return myThreeSample; }
    QEL_EvalFn getUnmasked() const { return myUnmasked; }

    QEL_DispatchFn maskedDispatch;
    QEL_DispatchFn threeSampleDispatch;
    QEL_DispatchFn unmaskedDispatch;

    // The written-arguments list of the default initialiser: {0, end}.
    static const int *defaultRefList();

private:
    std::string myText;
    QEL_EvalFn myMasked;
    QEL_EvalFn myThreeSample;
    QEL_EvalFn myUnmasked;
    QEL_CodeHook myHook;
    const int *myRefList = nullptr;
    QEL_GlobalsFn myGlobals;
    int myOptClass;
    int myArgCount;
    int myIndex = -1;
    int myMinArgs = -1;
    bool myOptionPairs = false;
    QEL_FuseKind myFuseKind = QEL_FUSE_NONE;
    unsigned myFlags;
};

// An op offered by an op library.
typedef void *(*QEL_DefInitFn)();
typedef void (*QEL_DefEvalFn)(int argc, void **argv, void *data);
typedef void (*QEL_DefCleanupFn)(void *data);

class QEL_OpDefinition {
public:
    // A non-zero context mask parses the text at once and appends the
    // signature to the process-wide list of library signatures.
    QEL_OpDefinition(const char *text, QEL_DefEvalFn eval, int contextMask,
                     QEL_DefInitFn init = nullptr, QEL_DefCleanupFn cleanup = nullptr,
                     int level = 0);

    std::string text;
    QEL_DefInitFn init;
    QEL_DefEvalFn eval;
    QEL_DefCleanupFn cleanup;
    int contextMask;
    int level;
};

// The parsed form of a definition's signature.
class QEL_OpSignature {
public:
    QEL_OpSignature(const QEL_OpDefinition &def, const char *source);

    QEL_OpDefinition def;
    std::string plain;
    std::string source;
    std::vector<int> refList;  // with the end value; empty when invalid
    std::vector<int> sizes;
    int markers = 0;
    int args = 0;
    int valid = 0;
};

// Per-instruction state of a library op.
struct QEL_LibraryState {
    const QEL_OpSignature *sig = nullptr;
    void *data = nullptr;
};

int QELgetNumOpDefinitions();
const char *QELgetOpDefinitionText(int index);
const char *QELgetOpDefinitionSource(int index);
const QEL_OpSignature *QELgetOpSignature(int index);
// The context mask of a library definition (0 for an index out of range).
int QELgetOpDefinitionContextMask(int index);
