// The optimiser's working structures: symbols, operand references and
// instruction nodes, and the passes over them.
#pragma once

#include "qel/QEL_Types.h"

#include <memory>
#include <string>
#include <vector>

class QEL_Context;
class QEL_DataSegment;
class QEL_Instance;
class QEL_Op;
struct QEL_OptInstruction;

enum QEL_OptSymbolFlag : unsigned {
    QEL_OSYM_READ = 0x1,
    QEL_OSYM_WRITTEN = 0x2,
    QEL_OSYM_PARM = 0x4,
    QEL_OSYM_VARYING = 0x100,
    QEL_OSYM_FOLDABLE = 0x200,
    QEL_OSYM_THREE_SAMPLE = 0x400,
    QEL_OSYM_EXPORT = 0x800
};

struct QEL_OptSymbol {
    ~QEL_OptSymbol();
    void dump() const;
    // Every symbol of the list, in list order.
    static void dumpList(const std::vector<QEL_OptSymbol *> &list);

    int type = 0;
    int storage = 0;
    std::string name;
    void *value = nullptr; // one element; a shared string for strings
    int size = 0;
    QEL_OptInstruction *lastDef = nullptr;
    QEL_OptSymbol *twin = nullptr;
    QEL_OptSymbol *known = nullptr;
    int index = -1;
    unsigned flags = 0;
    int level = 1;
    int slot = -1; // the symbol's place in the flow analyses' states
};

enum QEL_OptRefFlag : unsigned {
    QEL_OREF_UNIFORM = 0x1,
    QEL_OREF_VARYING = 0x2,
    QEL_OREF_READS = 0x10
};

// What a read may see: one definition (or the value on entry), or the
// merge of what meets at a join of the flow (the end of a branch, the head
// or the exit of a loop). The definitions that reach a read are the ones
// its value leads to.
struct QEL_FlowValue {
    QEL_OptInstruction *def = nullptr; // null: the value on entry
    bool merge = false;
    std::vector<QEL_FlowValue *> in; // a merge's values
    int web = -1;                    // the web of the reads that see a merge
    unsigned seen = 0;               // the walk that last visited a merge
};

struct QEL_OptReference {
    QEL_OptSymbol *sym = nullptr;
    QEL_OptInstruction *nextDef = nullptr;
    QEL_OptInstruction *prevDef = nullptr;
    QEL_OptInstruction *reach1 = nullptr;
    QEL_OptInstruction *reach2 = nullptr;
    unsigned flags = 0;
    // What this operand reads (reads), and the web of definitions and uses
    // this operand belongs to.
    QEL_FlowValue *value = nullptr;
    int web = -1;
};

enum QEL_OperandFlag : unsigned {
    QEL_OPND_SYMBOL = 0x02,
    QEL_OPND_LABEL = 0x04,
    QEL_OPND_READ = 0x20,
    QEL_OPND_WRITTEN = 0x40,
    QEL_OPND_VARYING = 0x80
};

struct QEL_OptOperand {
    int32_t value = 0;
    unsigned flags = 0; // QEL_OPND_ bits
    QEL_OptReference *ref = nullptr;
    QEL_OptInstruction *target = nullptr;
    int targetCell = 0; // while unpacking
    uint16_t step = 0;  // a fused chain's step (the argument cell's count)
};

enum QEL_OptNodeFlag : unsigned {
    QEL_ONODE_RESOLVED = 0x1,
    QEL_ONODE_LIVE = 0x2,
    QEL_ONODE_HOLDS_EXIT = 0x4,
    QEL_ONODE_DELETE = 0x8,
    QEL_ONODE_THREE_SAMPLE = 0x10,
    QEL_ONODE_PSEUDO = 0x20,
    QEL_ONODE_VARYING = 0x100
};

struct QEL_OptInstruction {
    void dump() const;
    // Every node from first on.
    static void dumpList(const QEL_OptInstruction *first);

    unsigned flags = 0;
    QEL_Op *op = nullptr;
    uint16_t argc = 0;
    uint16_t cellFlags = 0;
    std::vector<QEL_OptOperand> operands;
    QEL_OptInstruction *match = nullptr;
    int depth = 0;
    QEL_OptInstruction *encl = nullptr;
    int index = 0;
    QEL_OptInstruction *next = nullptr;
    QEL_OptInstruction *prev = nullptr;
};

// 1 zero, 2 one, 3 anything else.
int QELclassifyConstant(int type, const void *value);
