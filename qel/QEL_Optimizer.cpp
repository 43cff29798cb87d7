// The optimiser: unpacks an instance's cells into a list of instruction
// nodes over private copies of the symbols, rewrites the list in up to ten
// passes (block structure, constant folding, constant branches, varying
// analysis, dead code) and emits new cells and a new data segment.
#include "qel/QEL_Optimizer.h"

#include "qel/QEL_Code.h"
#include "qel/QEL_CompiledCode.h"
#include "qel/QEL_Context.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_State.h"
#include "util/UT_KeyedHash.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

QEL_OptSymbol::~QEL_OptSymbol()
{
    if (type == QEL_TYPE_STRING)
        QELstringFree(static_cast<const char *>(value));
    else
        free(value);
}

void QEL_OptSymbol::dump() const
{
    fprintf(stderr, "  %2d: %-14s %c %10s %10s ", index, name.c_str(),
            flags & QEL_OSYM_EXPORT ? 'x' : ' ', QELtypeName(type), QELstorageName(storage));
    if (value) {
        fprintf(stderr, " (");
        if (type == QEL_TYPE_INT)
            fprintf(stderr, "%d", *static_cast<const int32_t *>(value));
        else if (type == QEL_TYPE_STRING)
            fprintf(stderr, "%s", static_cast<const char *>(value));
        else
            for (int k = 0; k < QELtypeComponents(type); k++)
                fprintf(stderr, " %g", static_cast<const float *>(value)[k]);
        fprintf(stderr, ")");
    }
    fprintf(stderr, "\r\n");
}

void QEL_OptInstruction::dump() const
{
    char mark[5] = {flags & QEL_ONODE_LIVE ? 'Q' : ' ', flags & QEL_ONODE_DELETE ? 'N' : ' ',
                    flags & QEL_ONODE_VARYING ? 'V' : ' ',
                    flags & QEL_ONODE_THREE_SAMPLE ? '\'' : ' ', 0};
    fprintf(stderr, "%5d[%d]:%s OP[%d]: %-14s  ", index, depth, mark, argc + 1,
            op ? op->getText() : "?");
    auto indexOf = [](const QEL_OptInstruction *n) { return n ? n->index : -1; };
    for (const QEL_OptOperand &o : operands) {
        if ((o.flags & QEL_OPND_SYMBOL) && o.ref) {
            // A varying reference names the symbol's varying form.
            const QEL_OptSymbol *s = o.ref->sym;
            if ((o.ref->flags & QEL_OREF_VARYING) && s->twin)
                s = s->twin;
            fprintf(stderr, " %s(%c)", s->name.c_str(), QELstorageName(s->storage)[0]);
            if (!(flags & QEL_ONODE_RESOLVED))
                continue;
            // The definitions that reach a read, and the neighbours of a
            // write in its definition chain.
            const QEL_OptInstruction *r1 = o.ref->reach1, *r2 = o.ref->reach2;
            if (!r1 && !r2 && o.ref->value) {
                // The first two definitions the read's value leads to.
                std::vector<const QEL_FlowValue *> stack{o.ref->value};
                std::unordered_set<const QEL_FlowValue *> seen;
                while (!stack.empty() && !r2 && seen.size() < 64) {
                    const QEL_FlowValue *v = stack.back();
                    stack.pop_back();
                    if (!seen.insert(v).second)
                        continue;
                    if (!v->merge) {
                        if (v->def && v->def != r1)
                            (r1 ? r2 : r1) = v->def;
                        continue;
                    }
                    for (auto it = v->in.rbegin(); it != v->in.rend(); ++it)
                        stack.push_back(*it);
                }
            }
            if ((o.flags & QEL_OPND_READ) && (r1 || r2))
                fprintf(stderr, "{%d/%d}", indexOf(r1), indexOf(r2));
            if ((o.flags & QEL_OPND_WRITTEN) && (o.ref->nextDef || o.ref->prevDef))
                fprintf(stderr, "[%d/%d]", indexOf(o.ref->nextDef), indexOf(o.ref->prevDef));
        } else if (o.flags & QEL_OPND_LABEL) {
            fprintf(stderr, " %s(%d/%d)", flags & QEL_ONODE_RESOLVED ? "L" : "l",
                    o.target ? o.target->index : -1, o.value);
        }
    }
    fprintf(stderr, "\r\n");
}

void QEL_OptSymbol::dumpList(const std::vector<QEL_OptSymbol *> &list)
{
    for (const QEL_OptSymbol *s : list)
        if (s)
            s->dump();
}

void QEL_OptInstruction::dumpList(const QEL_OptInstruction *first)
{
    for (const QEL_OptInstruction *n = first; n; n = n->next)
        n->dump();
}

int QELclassifyConstant(int type, const void *value)
{
    if (type == QEL_TYPE_STRING) {
        const char *s = static_cast<const char *>(value);
        return !s || !*s ? 1 : 3;
    }
    if (!value)
        return 3;
    const float one = 1.0f;
    auto isOneBits = [&](float f) { return !memcmp(&f, &one, sizeof f); };
    const float *f = static_cast<const float *>(value);
    switch (type) {
    case QEL_TYPE_INT: {
        int32_t v = *static_cast<const int32_t *>(value);
        return v == 0 ? 1 : v == 1 ? 2 : 3;
    }
    case QEL_TYPE_FLOAT:
        return f[0] == 0.0f ? 1 : isOneBits(f[0]) ? 2 : 3;
    case QEL_TYPE_VECTOR:
    case QEL_TYPE_VECTOR4: {
        // Every component counts: an add of (0, 0, 0, w) or a scale by
        // (1, 1, 1, w) still changes the fourth one.
        const int n = type == QEL_TYPE_VECTOR4 ? 4 : 3;
        bool zero = true, one = true;
        for (int k = 0; k < n; k++) {
            zero &= f[k] == 0.0f;
            one &= isOneBits(f[k]);
        }
        return zero ? 1 : one ? 2 : 3;
    }
    case QEL_TYPE_MATRIX3:
    case QEL_TYPE_MATRIX: {
        int dim = type == QEL_TYPE_MATRIX3 ? 3 : 4;
        bool zero = true, ident = true;
        for (int r = 0; r < dim; r++)
            for (int c = 0; c < dim; c++) {
                float v = f[r * dim + c];
                zero &= v == 0.0f;
                ident &= v == (r == c ? 1.0f : 0.0f);
            }
        return zero ? 1 : ident ? 2 : 3;
    }
    default:
        return 3;
    }
}

class QEL_Optimizer {
public:
    QEL_Optimizer(QEL_Instance &inst, const char *const *keep, int level)
        : myInst(inst), myKeep(keep), myLevel(level)
    {
    }
    bool run();

private:
    typedef QEL_OptInstruction Node;
    typedef QEL_OptSymbol Sym;

    // Set-up.
    bool setUp();
    Node *newNode(QEL_Op *op);
    void append(Node *n);
    void insertFront(Node *n);
    QEL_OptReference *newRef(Sym *s);
    Sym *newSymbol(const char *name, int type, int storage);
    void markAccess(Node *n);
    QEL_Op *setOpFor(int type);

    // Structure.
    void number();
    void matchBlocks();
    void enclosingBlocks();
    void cleanStructure();
    Node *innermostControl(Node *n) const;
    bool isControlBlock(const Node *n) const;
    unsigned flagsOf(const Node *n) const { return n->op->getFlags(); }
    bool isEndel(const Node *n) const { return !strncmp(n->op->getText(), "endel", 5); }
    Node *loopExit(Node *bwhile) const { return bwhile->match ? bwhile->match->match : nullptr; }

    // Main pass.
    int mainPass();
    void defsAndUses();
    // What each symbol holds: a persistent map from the symbol's slot to
    // its value. A copy shares the whole map, a write copies the path to
    // one slot, and a join walks only the parts in which its two sides
    // differ, merging their values there: a branch or loop costs what it
    // changes, not the number of symbols.
    struct FlowTrie {
        std::array<std::shared_ptr<const FlowTrie>, 16> kid; // above the last level
        QEL_FlowValue *val = nullptr;                        // at the last level
    };
    typedef std::shared_ptr<const FlowTrie> State;
    struct Flow {
        State st;
        bool dead = false;
    };
    // What a walk of the flow carries besides its state: where break and
    // returninline send the state of the elements they stop, and the states
    // of the elements the blocks around the walk have set aside (disabled),
    // which a return@ ends the run with as well as the running ones.
    struct FlowScope {
        Flow *broken = nullptr;
        Flow *returned = nullptr;
        std::vector<const Flow *> aside;
    };
    void joinInto(Flow &a, const Flow &b);
    State joinTries(const State &a, const State &b, int level);
    QEL_FlowValue *valueOf(const Flow &f, int slot) const;
    State assign(const State &t, int slot, int level, QEL_FlowValue *v);
    QEL_FlowValue *newValue(Node *def);
    QEL_FlowValue *newMerge(std::vector<QEL_FlowValue *> in);
    Flow entryFlow();
    void loopFacts();
    // Visits every definition a value leads to once per walk.
    template <class F> void forEachDef(QEL_FlowValue *v, F f);
    void flowNode(Node *n, Flow &f);
    void flowRange(Node *from, Node *stop, Flow &f, const FlowScope &scope);
    void buildWebs();
    int webOf(QEL_OptReference *r);
    QEL_OptReference *writtenRef(Node *n, Sym *s) const;
    void propagate(Node *first, Node *end);
    void processNode(Node *n);
    void clearWrittenKnown(Node *first, Node *endInclusive);
    Sym *fold(Node *n, Sym *target);
    int identities();
    int constantConditions();
    bool conditionTruth(Node *n, bool &allConst);
    // Whether every global the node's op names is a constant (true for an
    // op that names none).
    bool globalsConst(Node *n) const;
    void varyingAnalysis();
    void liveness();
    void threeSample();
    void markDefsFrom(Node *n, std::vector<Node *> &work, bool blocks);
    void markLive(Node *n, std::vector<Node *> &work, unsigned bit);
    // Deletes every node carrying the mark (QEL_ONODE_DELETE unless told).
    int deleteMarked(unsigned mark = QEL_ONODE_DELETE);

    // Fusion of op chains on one value (after the passes).
    void fuseChains();
    void selectBranches(QEL_Op *chainOp, const std::unordered_set<Node *> &targets);

    // Emission.
    bool emit();
    Sym *varyingForm(Sym *s);

    QEL_Instance &myInst;
    const char *const *myKeep;
    int myLevel;
    QEL_DataSegment *mySeg = nullptr;
    Node *myFirst = nullptr;
    Node *myLast = nullptr;
    std::vector<std::unique_ptr<Node>> myNodes;
    std::vector<std::unique_ptr<QEL_OptReference>> myRefs;
    std::vector<std::unique_ptr<Sym>> mySymStore;
    std::vector<Sym *> mySyms; // list order: highest index first, created ones last
    // The first constant of each type and value among the first
    // myConstsSeen symbols of the list, for the folding of one pass.
    std::unordered_map<std::string, Sym *, UT_KeyedStringHasher> myConsts;
    size_t myConstsSeen = 0;
    Flow myEnd;                 // what reaches the end of the code
    Flow myRunEnd;              // what a return@ ends the run with
    int myFlowLevels = 1; // levels of a state above its symbols
    int mySlots = 0;      // symbols with a slot in the states
    std::vector<std::unique_ptr<QEL_FlowValue>> myValues;
    unsigned myWalk = 0;
    // Per loop (its bwhile): the slots of the symbols written inside it,
    // and whether a return@ lies inside it.
    std::unordered_map<Node *, std::vector<int>> myLoopWrites;
    std::unordered_set<Node *> myLoopReturns;
    std::vector<int> myWebParent;
    std::vector<char> myWebVarying;
    // Work of the flow analyses so far, in nodes visited, parts of states
    // joined and definitions handed to reads; past the budget the analyses
    // stop and the program is refused, so that a program of many blocks
    // and definitions cannot hold the player.
    long long myFlowWork = 0;
    bool myOverBudget = false;
    void chargeFlow(size_t units)
    {
        myFlowWork += (long long)units;
        if (myFlowWork > QELstate().optimiseBudget)
            myOverBudget = true;
    }
};

namespace {

bool isGlobal(int storage)
{
    return storage == QEL_STORE_GUNIFORM || storage == QEL_STORE_GVARIABLE;
}

void *copyOneValue(int type, const void *src)
{
    if (type == QEL_TYPE_STRING)
        return const_cast<char *>(QELstringAdd(static_cast<const char *>(src)));
    void *v = QELallocValue(type, 1);
    if (src)
        memcpy(v, src, QELtypeSize(type));
    return v;
}

// The key of a constant of the type and value: equal keys are equal values
// (the same bytes, or the same text for a string).
std::string constKey(int type, const void *v)
{
    std::string key(1, (char)type);
    if (type == QEL_TYPE_STRING)
        key += v ? static_cast<const char *>(v) : "";
    else
        key.append(static_cast<const char *>(v), (size_t)QELtypeSize(type));
    return key;
}


} // namespace

QEL_OptInstruction *QEL_Optimizer::newNode(QEL_Op *op)
{
    myNodes.push_back(std::make_unique<Node>());
    Node *n = myNodes.back().get();
    n->op = op;
    return n;
}

void QEL_Optimizer::append(Node *n)
{
    n->prev = myLast;
    n->next = nullptr;
    if (myLast)
        myLast->next = n;
    else
        myFirst = n;
    myLast = n;
}

void QEL_Optimizer::insertFront(Node *n)
{
    n->prev = nullptr;
    n->next = myFirst;
    if (myFirst)
        myFirst->prev = n;
    else
        myLast = n;
    myFirst = n;
}

QEL_OptReference *QEL_Optimizer::newRef(Sym *s)
{
    myRefs.push_back(std::make_unique<QEL_OptReference>());
    QEL_OptReference *r = myRefs.back().get();
    r->sym = s;
    bool varying = s->storage == QEL_STORE_VARIABLE || s->storage == QEL_STORE_GVARIABLE;
    r->flags = varying ? (s->type == QEL_TYPE_STRING ? 3u : (unsigned)QEL_OREF_VARYING)
                       : (unsigned)QEL_OREF_UNIFORM;
    return r;
}

QEL_OptSymbol *QEL_Optimizer::newSymbol(const char *name, int type, int storage)
{
    mySymStore.push_back(std::make_unique<Sym>());
    Sym *s = mySymStore.back().get();
    s->name = name;
    s->type = type;
    s->storage = storage;
    s->size = QELtypeSize(type);
    mySyms.push_back(s);
    return s;
}

QEL_Op *QEL_Optimizer::setOpFor(int type)
{
    char text[16];
    char l = QELtypeLetter(type);
    snprintf(text, sizeof text, "set@%c%c", l, l);
    QEL_Op *op = myInst.getContext().findOp(text);
    if (!op)
        QELerror(QEL_ERR_UNDEFINED_OP, "%s", text);
    return op;
}

void QEL_Optimizer::markAccess(Node *n)
{
    const int *list = n->op->getRefList();
    bool empty = !list || list[0] == QEL_REFLIST_END;
    bool readBack = n->op->getFlags() & QEL_OP_READBACK;
    for (size_t k = 0; k < n->operands.size(); k++) {
        QEL_OptOperand &o = n->operands[k];
        o.flags &= ~(QEL_OPND_READ | QEL_OPND_WRITTEN);
        if (!(o.flags & QEL_OPND_SYMBOL))
            continue;
        unsigned access = QEL_OPND_READ;
        for (const int *p = list; !empty && *p != QEL_REFLIST_END; p++) {
            if (*p == (int)k)
                access = readBack ? QEL_OPND_READ | QEL_OPND_WRITTEN : QEL_OPND_WRITTEN;
            else if (*p == -(int)k - 1)
                access = QEL_OPND_READ | QEL_OPND_WRITTEN;
        }
        o.flags |= access;
    }
}

bool QEL_Optimizer::setUp()
{
    QEL_State &st = QELstate();
    if (!st.foldingMask)
        st.foldingMask = std::make_unique<QEL_Mask>(1);
    mySeg = myInst.getData();
    const int nsym = mySeg->entries();
    std::vector<Sym *> byIndex(nsym);
    for (int i = nsym - 1; i >= 0; i--) {
        Sym *s = newSymbol(mySeg->getName(i), mySeg->getType(i), mySeg->getStorage(i));
        s->index = i;
        const void *v = mySeg->getValue(i);
        bool hasValue = v && (s->storage == QEL_STORE_PARM || s->storage == QEL_STORE_CONST);
        s->value = copyOneValue(s->type, hasValue ? v : nullptr);
        if (mySeg->getMarks(i) & QEL_MARK_PARM)
            s->flags |= QEL_OSYM_PARM;
        if (mySeg->getMarks(i) & QEL_MARK_EXPORT)
            s->flags |= QEL_OSYM_EXPORT;
        if (s->storage == QEL_STORE_GVARIABLE) {
            s->flags |= QEL_OSYM_VARYING;
            s->level = 2;
        }
        byIndex[i] = s;
    }
    // Pseudo-definitions: the values locals have on entry.
    for (Sym *s : std::vector<Sym *>(mySyms)) {
        if (s->storage != QEL_STORE_LOCAL && s->storage != QEL_STORE_UNIFORM &&
            s->storage != QEL_STORE_VARIABLE)
            continue;
        QEL_Op *op = setOpFor(s->type);
        if (!op)
            return false;
        Node *n = newNode(op);
        n->argc = 2;
        n->cellFlags = QEL_CELL_INSTRUCTION;
        n->flags = QEL_ONODE_RESOLVED | QEL_ONODE_PSEUDO;
        QEL_OptOperand w, r;
        w.flags = QEL_OPND_SYMBOL | QEL_OPND_WRITTEN;
        w.ref = newRef(s);
        r.flags = QEL_OPND_SYMBOL | QEL_OPND_READ;
        r.ref = newRef(s);
        n->operands = {w, r};
        append(n);
    }
    // The instructions.
    QEL_Cell *cells = myInst.codeStart();
    const int count = myInst.cellCount();
    std::vector<Node *> atCell(count + 1, nullptr);
    std::vector<Node *> real;
    for (int i = 0; i < count;) {
        const QEL_Cell &c = cells[i];
        Node *n = newNode(c.op);
        n->argc = c.count;
        n->cellFlags = c.flags;
        for (int k = 1; k <= c.count; k++) {
            QEL_OptOperand o;
            o.value = cells[i + k].value;
            o.flags = cells[i + k].flags & (QEL_OPND_SYMBOL | QEL_OPND_LABEL | QEL_OPND_VARYING);
            o.targetCell = i + o.value;
            n->operands.push_back(o);
        }
        atCell[i] = n;
        append(n);
        real.push_back(n);
        i += 1 + c.count;
    }
    for (Node *n : real) {
        for (QEL_OptOperand &o : n->operands) {
            if (o.flags & QEL_OPND_LABEL) {
                o.target = o.targetCell >= 0 && o.targetCell < count ? atCell[o.targetCell] : nullptr;
            } else if (o.flags & QEL_OPND_SYMBOL) {
                if (o.value < 0 || o.value >= nsym)
                    return false;
                o.ref = newRef(byIndex[o.value]);
            }
        }
        markAccess(n);
        n->flags |= QEL_ONODE_RESOLVED;
    }
    // Exported parameters: the program works on an output copy "<p>" set
    // from the parameter first.
    for (Sym *s : std::vector<Sym *>(mySyms)) {
        if (!(s->flags & QEL_OSYM_EXPORT) || s->index < 0)
            continue;
        Sym *out = newSymbol(("<" + s->name + ">").c_str(), s->type, QEL_STORE_EUNIFORM);
        out->value = copyOneValue(out->type, nullptr);
        for (auto &r : myRefs)
            if (r->sym == s)
                r->sym = out;
        QEL_Op *op = setOpFor(s->type);
        if (!op)
            return false;
        Node *n = newNode(op);
        n->argc = 2;
        n->cellFlags = QEL_CELL_INSTRUCTION;
        n->flags = QEL_ONODE_RESOLVED;
        QEL_OptOperand w, r;
        w.flags = QEL_OPND_SYMBOL | QEL_OPND_WRITTEN;
        w.ref = newRef(out);
        r.flags = QEL_OPND_SYMBOL | QEL_OPND_READ;
        r.ref = newRef(s);
        n->operands = {w, r};
        insertFront(n);
    }
    number();
    return true;
}

void QEL_Optimizer::number()
{
    int i = 0;
    for (Node *n = myFirst; n; n = n->next)
        n->index = i++;
}

bool QEL_Optimizer::isControlBlock(const Node *n) const
{
    return n && (flagsOf(n) & (QEL_OP_IF | QEL_OP_ELSE | QEL_OP_WHILE | QEL_OP_PUSHINLINE));
}

QEL_OptInstruction *QEL_Optimizer::innermostControl(Node *n) const
{
    for (; n; n = n->encl)
        if (isControlBlock(n))
            return n;
    return nullptr;
}

void QEL_Optimizer::matchBlocks()
{
    int depth = 0;
    std::vector<Node *> loops, inlines;
    for (Node *n = myFirst; n; n = n->next) {
        n->depth = depth;
        unsigned f = flagsOf(n);
        if (f & QEL_OP_IF) {
            n->match = n->operands[0].target;
            ++depth;
            if (n->match && (flagsOf(n->match) & QEL_OP_ELSE))
                n->match->match = n->match->operands[0].target;
        } else if (f & QEL_OP_BWHILE) {
            loops.push_back(n);
        } else if (f & QEL_OP_WHILE) {
            if (!loops.empty()) {
                loops.back()->match = n;
                loops.back() = n;
            }
            n->match = n->operands[0].target;
            ++depth;
        } else if (f & QEL_OP_BREAK) {
            if (!loops.empty()) {
                loops.back()->flags |= QEL_ONODE_HOLDS_EXIT;
                n->match = loops.back();
            }
        } else if (f & QEL_OP_PUSHINLINE) {
            inlines.push_back(n);
            n->match = nullptr;
        } else if (f & QEL_OP_RETURNINLINE) {
            if (!inlines.empty()) {
                inlines.back()->flags |= QEL_ONODE_HOLDS_EXIT;
                n->match = inlines.back();
            }
        } else if (f & QEL_OP_POPINLINE) {
            if (!inlines.empty()) {
                n->match = inlines.back();
                inlines.back()->match = n;
                inlines.pop_back();
            }
        } else if (f & QEL_OP_ENDIF) {
            --depth;
        }
        while (!loops.empty() && (flagsOf(loops.back()) & QEL_OP_WHILE) &&
               loops.back()->match == n->next) {
            loops.pop_back();
            --depth;
        }
    }
}

void QEL_Optimizer::enclosingBlocks()
{
    std::vector<Node *> open{nullptr}, ends{nullptr};
    for (Node *n = myFirst; n; n = n->next) {
        n->encl = open.back();
        unsigned f = flagsOf(n);
        if (f & QEL_OP_IF) {
            open.push_back(n);
            ends.push_back(n->match);
        } else if (f & QEL_OP_BWHILE) {
            open.push_back(n);
            ends.push_back(loopExit(n) ? loopExit(n) : nullptr);
        } else if (f & QEL_OP_ELSE) {
            open.back() = n;
            ends.back() = n->match;
        } else if (f & QEL_OP_WHILE) {
            open.back() = n;
            ends.back() = n->match ? n->match->prev : myLast;
        } else if (f & QEL_OP_PUSHINLINE) {
            open.push_back(n);
            ends.push_back(n->match);
        }
        while (open.size() > 1 && ends.back() == n) {
            open.pop_back();
            ends.pop_back();
        }
    }
}

void QEL_Optimizer::cleanStructure()
{
    // Nodes are marked and deleted all at once after each walk: a program
    // of many empty blocks would otherwise walk the whole code for each.
    // Every decision looks only at the node and those after it, which no
    // earlier decision has marked.
    // A returninline right before its popinline does nothing.
    for (Node *n = myFirst; n; n = n->next) {
        Node *next = n->next;
        if ((flagsOf(n) & QEL_OP_RETURNINLINE) && next && (flagsOf(next) & QEL_OP_POPINLINE))
            n->flags |= QEL_ONODE_DELETE;
    }
    deleteMarked();
    // A pair with a return@ inside stays as well: a pushinline that no
    // running element reaches skips its body, and a return@ in it, which
    // ends the run for every element, must not run there (the branches
    // inside may be entered for the conditions of disabled elements).
    QEL_Op *ret = myInst.getContext().findOp("return@");
    std::vector<Node *> inlines;
    for (Node *n = myFirst; n;) {
        Node *next = n->next;
        unsigned f = flagsOf(n);
        if (f & QEL_OP_PUSHINLINE) {
            n->flags &= ~QEL_ONODE_HOLDS_EXIT;
            inlines.push_back(n);
        } else if ((f & QEL_OP_RETURNINLINE) || (ret && n->op == ret)) {
            if (f & QEL_OP_RETURNINLINE) {
                if (!inlines.empty())
                    inlines.back()->flags |= QEL_ONODE_HOLDS_EXIT;
            } else {
                for (Node *p : inlines)
                    p->flags |= QEL_ONODE_HOLDS_EXIT;
            }
        } else if ((f & QEL_OP_POPINLINE) && !inlines.empty()) {
            Node *push = inlines.back();
            inlines.pop_back();
            if (!(push->flags & QEL_ONODE_HOLDS_EXIT)) {
                push->flags |= QEL_ONODE_DELETE;
                n->flags |= QEL_ONODE_DELETE;
            }
        } else if (f & QEL_OP_IF) {
            Node *m = n->match;
            bool emptyThen = m == next && m;
            Node *endNode = nullptr;
            if (emptyThen && (flagsOf(m) & QEL_OP_ELSE)) {
                if (m->next && m->next == m->match)
                    endNode = m->match;
            } else if (emptyThen) {
                endNode = m;
            }
            if (endNode) {
                Node *stop = endNode->next;
                for (Node *k = n; k && k != stop; k = k->next)
                    k->flags |= QEL_ONODE_DELETE;
                next = stop;
            }
        }
        n = next;
    }
    deleteMarked();
}

QEL_OptReference *QEL_Optimizer::writtenRef(Node *n, Sym *s) const
{
    for (QEL_OptOperand &o : n->operands)
        if ((o.flags & QEL_OPND_WRITTEN) && o.ref && o.ref->sym == s)
            return o.ref;
    return nullptr;
}

QEL_FlowValue *QEL_Optimizer::newValue(Node *def)
{
    myValues.push_back(std::make_unique<QEL_FlowValue>());
    myValues.back()->def = def;
    return myValues.back().get();
}

QEL_FlowValue *QEL_Optimizer::newMerge(std::vector<QEL_FlowValue *> in)
{
    QEL_FlowValue *v = newValue(nullptr);
    v->merge = true;
    v->in = std::move(in);
    return v;
}

QEL_Optimizer::State QEL_Optimizer::joinTries(const State &a, const State &b, int level)
{
    if (a == b)
        return a;
    chargeFlow(1);
    if (level == 0) {
        if (a->val == b->val)
            return a;
        auto out = std::make_shared<FlowTrie>();
        out->val = newMerge({a->val, b->val});
        return out;
    }
    std::shared_ptr<FlowTrie> out;
    for (size_t i = 0; i < a->kid.size(); i++) {
        State k = joinTries(a->kid[i], b->kid[i], level - 1);
        if (k == a->kid[i])
            continue;
        if (!out)
            out = std::make_shared<FlowTrie>(*a);
        out->kid[i] = std::move(k);
    }
    return out ? State(std::move(out)) : a;
}

void QEL_Optimizer::joinInto(Flow &a, const Flow &b)
{
    if (b.dead)
        return;
    if (a.dead) {
        a = b;
        return;
    }
    a.st = joinTries(a.st, b.st, myFlowLevels);
}

QEL_FlowValue *QEL_Optimizer::valueOf(const Flow &f, int slot) const
{
    const FlowTrie *t = f.st.get();
    for (int level = myFlowLevels; level > 0; level--)
        t = t->kid[(slot >> (4 * (level - 1))) & 15].get();
    return t->val;
}

QEL_Optimizer::State QEL_Optimizer::assign(const State &t, int slot, int level, QEL_FlowValue *v)
{
    auto out = std::make_shared<FlowTrie>();
    if (level == 0) {
        out->val = v;
        return out;
    }
    const int i = (slot >> (4 * (level - 1))) & 15;
    out->kid = t->kid;
    out->kid[i] = assign(t->kid[i], slot, level - 1, v);
    return out;
}

// Every symbol holds its value on entry: one part of each level serves
// all of it.
QEL_Optimizer::Flow QEL_Optimizer::entryFlow()
{
    int slots = 0;
    for (Sym *s : mySyms)
        s->slot = slots++;
    mySlots = slots;
    myFlowLevels = 1;
    for (long long reach = 16; reach < slots; reach *= 16)
        ++myFlowLevels;
    auto t = std::make_shared<FlowTrie>();
    t->val = newValue(nullptr);
    State part = t;
    for (int level = 1; level <= myFlowLevels; level++) {
        auto up = std::make_shared<FlowTrie>();
        up->kid.fill(part);
        part = up;
    }
    Flow f;
    f.st = part;
    return f;
}

// The symbols each loop writes and the loops that hold a return@, for
// the merges at the loop heads.
void QEL_Optimizer::loopFacts()
{
    myLoopWrites.clear();
    myLoopReturns.clear();
    std::unordered_map<Node *, std::unordered_set<int>> written;
    QEL_Op *ret = myInst.getContext().findOp("return@");
    for (Node *n = myFirst; n; n = n->next) {
        const bool isReturn = ret && n->op == ret;
        for (Node *b = n->encl; b; b = b->encl) {
            unsigned f = flagsOf(b);
            Node *loop = (f & QEL_OP_BWHILE) ? b : (f & QEL_OP_WHILE) ? b->encl : nullptr;
            if (!loop || !(flagsOf(loop) & QEL_OP_BWHILE))
                continue;
            if (isReturn)
                myLoopReturns.insert(loop);
            for (QEL_OptOperand &o : n->operands)
                if ((o.flags & QEL_OPND_WRITTEN) && o.ref)
                    written[loop].insert(o.ref->sym->slot);
            chargeFlow(1);
        }
    }
    for (auto &e : written) {
        std::vector<int> &slots = myLoopWrites[e.first];
        slots.assign(e.second.begin(), e.second.end());
        std::sort(slots.begin(), slots.end());
    }
}

template <class F> void QEL_Optimizer::forEachDef(QEL_FlowValue *v, F f)
{
    std::vector<QEL_FlowValue *> stack{v};
    while (!stack.empty()) {
        QEL_FlowValue *x = stack.back();
        stack.pop_back();
        if (!x)
            continue;
        if (!x->merge) {
            if (x->def)
                f(x->def);
            continue;
        }
        if (x->seen == myWalk)
            continue;
        x->seen = myWalk;
        stack.insert(stack.end(), x->in.begin(), x->in.end());
    }
}

void QEL_Optimizer::flowNode(Node *n, Flow &f)
{
    for (QEL_OptOperand &o : n->operands)
        if ((o.flags & QEL_OPND_READ) && o.ref)
            o.ref->value = f.dead ? nullptr : valueOf(f, o.ref->sym->slot);
    if (f.dead)
        return;
    QEL_FlowValue *def = nullptr;
    for (QEL_OptOperand &o : n->operands)
        if ((o.flags & QEL_OPND_WRITTEN) && o.ref) {
            chargeFlow(myFlowLevels);
            if (!def)
                def = newValue(n);
            f.st = assign(f.st, o.ref->sym->slot, myFlowLevels, def);
        }
}

// Reaching definitions over the structured code: branches join their
// paths, loops merge at their heads, break and returninline carry their
// state to the loop exit and the popinline. A return@ ends the run
// for every element at once: the elements the enclosing blocks have
// disabled end it with the values they had when they were set aside, so
// their states reach the end of the code together with the running one.
// A flow over the structure, not a chain of each symbol's definitions in
// code order: such a chain drops definitions that are still live (before a
// loop that may run no pass, or a write replaced inside a block), and
// the optimised program then reads a wrong value.
void QEL_Optimizer::flowRange(Node *from, Node *stop, Flow &f, const FlowScope &scope)
{
    for (Node *n = from; n && n != stop && !myOverBudget;) {
        chargeFlow(1);
        unsigned fl = flagsOf(n);
        if (fl & QEL_OP_IF) {
            flowNode(n, f);
            Node *m = n->match;
            const Flow entry = f;
            Flow thenFlow = f;
            FlowScope inner = scope;
            inner.aside.push_back(&entry);
            flowRange(n->next, m, thenFlow, inner);
            if (m && (flagsOf(m) & QEL_OP_ELSE)) {
                flowNode(m, f);
                Flow elseFlow = f;
                inner.aside.push_back(&thenFlow);
                flowRange(m->next, m->match, elseFlow, inner);
                f = thenFlow;
                joinInto(f, elseFlow);
                n = m->match;
            } else {
                joinInto(f, thenFlow);
                n = m;
            }
            continue;
        }
        if (fl & QEL_OP_BWHILE) {
            flowNode(n, f);
            Node *w = n->match;
            Node *exit = w ? w->match : nullptr;
            Node *jump = exit ? exit->prev : myLast;
            // Every symbol the loop writes holds at its head the merge of
            // its value on entry and its value at the end of a pass, which
            // the back edge adds once the body has been walked: one walk
            // serves every pass.
            Flow head = f;
            std::vector<std::pair<int, QEL_FlowValue *>> heads;
            auto writes = myLoopWrites.find(n);
            const bool any = !f.dead && writes != myLoopWrites.end();
            if (any)
                for (int slot : writes->second) {
                    chargeFlow(myFlowLevels);
                    QEL_FlowValue *m = newMerge({valueOf(f, slot)});
                    head.st = assign(head.st, slot, myFlowLevels, m);
                    heads.emplace_back(slot, m);
                }
            // The elements that leave the loop at its test or by a break
            // stay aside until it ends, whatever pass they left in: a
            // return@ inside the loop ends the run with what they hold,
            // merges filled in once the loop has been walked.
            Flow exitFlow, broken, aside;
            exitFlow.dead = broken.dead = aside.dead = true;
            std::vector<std::pair<int, QEL_FlowValue *>> asides;
            if (!f.dead && myLoopReturns.count(n)) {
                aside = head;
                if (any)
                    for (int slot : writes->second) {
                        chargeFlow(myFlowLevels);
                        QEL_FlowValue *m = newMerge({});
                        aside.st = assign(aside.st, slot, myFlowLevels, m);
                        asides.emplace_back(slot, m);
                    }
            }
            FlowScope inner = scope;
            inner.aside.push_back(&aside);
            FlowScope body = inner;
            body.broken = &broken;
            Flow cur = head;
            flowRange(n->next, w, cur, inner);
            if (w)
                flowNode(w, cur);
            exitFlow = cur;
            flowRange(w ? w->next : nullptr, jump, cur, body);
            if (jump)
                flowNode(jump, cur);
            if (!cur.dead)
                for (auto &h : heads)
                    h.second->in.push_back(valueOf(cur, h.first));
            f = exitFlow;
            joinInto(f, broken);
            if (!f.dead)
                for (auto &e : asides)
                    e.second->in.push_back(valueOf(f, e.first));
            n = exit;
            continue;
        }
        if (fl & QEL_OP_PUSHINLINE) {
            flowNode(n, f);
            Flow returned;
            returned.dead = true;
            FlowScope inner = scope;
            inner.returned = &returned;
            inner.aside.push_back(&returned);
            flowRange(n->next, n->match, f, inner);
            joinInto(f, returned);
            n = n->match;
            continue;
        }
        flowNode(n, f);
        if ((fl & QEL_OP_BREAK) && scope.broken) {
            joinInto(*scope.broken, f);
            f.dead = true;
        } else if ((fl & QEL_OP_RETURNINLINE) && scope.returned) {
            joinInto(*scope.returned, f);
            f.dead = true;
        } else if (n->op == myInst.getContext().findOp("return@")) {
            if (!f.dead) {
                Flow ending = f;
                for (const Flow *a : scope.aside)
                    joinInto(ending, *a);
                joinInto(myRunEnd, ending);
            }
            f.dead = true;
        }
        n = n->next;
    }
}

int QEL_Optimizer::webOf(QEL_OptReference *r)
{
    int x = r->web;
    while (myWebParent[x] != x)
        x = myWebParent[x] = myWebParent[myWebParent[x]];
    return x;
}

// Definitions and the reads they reach form webs; a web is uniform or
// varying as a whole, so that every read of a varying form finds it
// written by every definition that reaches it. A merge joins the web of
// the first read that sees it, and later reads join that web.
void QEL_Optimizer::buildWebs()
{
    myWebParent.clear();
    for (Node *n = myFirst; n; n = n->next)
        for (QEL_OptOperand &o : n->operands)
            if (o.ref) {
                o.ref->web = (int)myWebParent.size();
                myWebParent.push_back(o.ref->web);
            }
    auto find = [&](int x) {
        while (myWebParent[x] != x)
            x = myWebParent[x] = myWebParent[myWebParent[x]];
        return x;
    };
    auto unite = [&](int a, int b) {
        a = find(a), b = find(b);
        if (a != b)
            myWebParent[a] = b;
    };
    std::vector<QEL_FlowValue *> stack;
    for (Node *n = myFirst; n; n = n->next)
        for (QEL_OptOperand &o : n->operands) {
            if (!o.ref || !(o.flags & QEL_OPND_READ) || !o.ref->value)
                continue;
            stack.assign(1, o.ref->value);
            while (!stack.empty()) {
                QEL_FlowValue *v = stack.back();
                stack.pop_back();
                chargeFlow(1);
                if (!v->merge) {
                    if (v->def)
                        if (QEL_OptReference *w = writtenRef(v->def, o.ref->sym))
                            unite(o.ref->web, w->web);
                    continue;
                }
                if (v->web >= 0) {
                    unite(o.ref->web, v->web);
                    continue;
                }
                v->web = o.ref->web;
                stack.insert(stack.end(), v->in.begin(), v->in.end());
            }
        }
    myWebVarying.assign(myWebParent.size(), 0);
}

void QEL_Optimizer::defsAndUses()
{
    for (Node *n = myFirst; n; n = n->next)
        for (QEL_OptOperand &o : n->operands)
            if (o.ref)
                o.ref->value = nullptr;
    myValues.clear();
    myEnd = entryFlow();
    myRunEnd = Flow();
    myRunEnd.dead = true;
    loopFacts();
    flowRange(myFirst, nullptr, myEnd, FlowScope());
    joinInto(myEnd, myRunEnd);
    buildWebs();
}

void QEL_Optimizer::clearWrittenKnown(Node *first, Node *endInclusive)
{
    for (Node *k = first; k; k = k->next) {
        for (QEL_OptOperand &o : k->operands)
            if ((o.flags & QEL_OPND_WRITTEN) && o.ref)
                o.ref->sym->known = nullptr;
        if (k == endInclusive)
            break;
    }
}

QEL_OptSymbol *QEL_Optimizer::fold(Node *n, Sym *target)
{
    QEL_State &st = QELstate();
    QEL_DataSegment temp;
    std::unordered_map<Sym *, int> index;
    std::vector<QEL_Cell> cells(1 + n->operands.size());
    cells[0].op = n->op;
    cells[0].count = n->argc;
    cells[0].flags = QEL_CELL_INSTRUCTION;
    std::vector<void *> ownedBuffers;
    for (size_t k = 0; k < n->operands.size(); k++) {
        QEL_OptOperand &o = n->operands[k];
        QEL_Cell &c = cells[k + 1];
        c.flags = (uint16_t)(o.flags & (QEL_OPND_SYMBOL | QEL_OPND_LABEL));
        c.value = o.value;
        if (!(o.flags & QEL_OPND_SYMBOL) || !o.ref)
            continue;
        Sym *s = o.ref->sym;
        auto it = index.find(s);
        if (it == index.end()) {
            void *v;
            if (o.flags & QEL_OPND_WRITTEN) {
                const void *init = s->known ? s->known->value : nullptr;
                if (s->type == QEL_TYPE_STRING) {
                    v = const_cast<char *>(QELstringAdd(static_cast<const char *>(init)));
                } else {
                    v = QELallocValue(s->type, 3);
                    if (init)
                        memcpy(v, init, s->size);
                }
            } else {
                v = s->value;
            }
            int idx = temp.appendSymbol(s->name.c_str(), s->type, QEL_STORE_CONST, v,
                                        QEL_MARK_BORROWED);
            it = index.emplace(s, idx).first;
            if (o.flags & QEL_OPND_WRITTEN)
                ownedBuffers.push_back(nullptr); // marker only
        }
        c.value = it->second;
    }
    QEL_DataSegment *savedData = myInst.getData();
    QEL_Cell *savedCurrent = myInst.current;
    myInst.setData(&temp);
    myInst.current = cells.data();
    QEL_Mask &mask = *st.foldingMask;
    mask.setCount(1);
    mask.clear();
    QEL_CodeHook hook = n->op->getCodeHook();
    if (hook)
        hook(myInst, 0);
    n->op->getUnmasked()(myInst, mask);
    if (hook)
        hook(myInst, 1);
    myInst.setData(savedData);
    myInst.current = savedCurrent;
    // Everything written goes; the target's value becomes a constant.
    void *result = nullptr;
    for (auto &e : index) {
        Sym *s = e.first;
        void *v = temp.getValue(e.second);
        bool written = false;
        for (QEL_OptOperand &o : n->operands)
            written |= (o.flags & QEL_OPND_WRITTEN) && o.ref && o.ref->sym == s;
        if (!written)
            continue;
        if (s == target)
            result = v;
        else if (s->type == QEL_TYPE_STRING)
            QELstringFree(static_cast<const char *>(v));
        else
            free(v);
    }
    temp.clear(); // every value is borrowed: nothing is freed here
    if (!result)
        return nullptr;
    // An equal constant is found through the index, which first takes in
    // the symbols appended since the last fold: the first constant of each
    // value in list order, the one a scan of the list would find. A program
    // folding many values thus takes time in proportion to them.
    for (; myConstsSeen < mySyms.size(); myConstsSeen++) {
        Sym *s = mySyms[myConstsSeen];
        if (s->storage == QEL_STORE_CONST && (s->value || s->type == QEL_TYPE_STRING))
            myConsts.emplace(constKey(s->type, s->value), s);
    }
    auto same = myConsts.find(constKey(target->type, result));
    if (same != myConsts.end()) {
        if (target->type == QEL_TYPE_STRING)
            QELstringFree(static_cast<const char *>(result));
        else
            free(result);
        return same->second;
    }
    char name[32];
    snprintf(name, sizeof name, "vxi{%x}", ++st.foldCounter);
    Sym *c = newSymbol(name, target->type, QEL_STORE_CONST);
    c->value = result;
    c->known = c;
    return c;
}

void QEL_Optimizer::processNode(Node *n)
{
    bool foldable = !(n->op->getOptClass() & QEL_OPT_NEVER_FOLD);
    std::vector<Sym *> targets;
    for (QEL_OptOperand &o : n->operands) {
        if (!(o.flags & QEL_OPND_WRITTEN) || !o.ref)
            continue;
        if (o.ref->sym->flags & QEL_OSYM_FOLDABLE)
            targets.push_back(o.ref->sym);
        if ((o.flags & QEL_OPND_READ) && !o.ref->sym->known)
            foldable = false;
    }
    for (QEL_OptOperand &o : n->operands) {
        if (!(o.flags & QEL_OPND_READ) || (o.flags & QEL_OPND_WRITTEN) || !o.ref)
            continue;
        Sym *s = o.ref->sym;
        if (s->known && s->known != s) {
            QEL_OptReference *old = o.ref;
            QEL_OptReference *r = newRef(s->known);
            r->web = old->web;
            o.ref = r;
        }
        if (o.ref->sym->storage != QEL_STORE_CONST)
            foldable = false;
    }
    if (foldable && !globalsConst(n))
        foldable = false;
    // One target of foldable storage is folded, whatever else the node
    // writes (an export or a global keeps its node, which still runs).
    if (foldable && targets.size() == 1) {
        targets[0]->known = fold(n, targets[0]);
        return;
    }
    for (QEL_OptOperand &o : n->operands)
        if ((o.flags & QEL_OPND_WRITTEN) && o.ref)
            o.ref->sym->known = nullptr;
}

void QEL_Optimizer::propagate(Node *first, Node *end)
{
    for (Node *n = first; n && n != end;) {
        if (n->flags & QEL_ONODE_DELETE) {
            n = n->next;
            continue;
        }
        processNode(n);
        unsigned f = flagsOf(n);
        Node *blockEnd = nullptr; // the node the walk continues at
        if (f & (QEL_OP_IF | QEL_OP_ELSE))
            blockEnd = n->match;
        else if (f & QEL_OP_BWHILE)
            blockEnd = loopExit(n);
        else if (f & QEL_OP_PUSHINLINE)
            blockEnd = n->match;
        if (!(f & (QEL_OP_IF | QEL_OP_ELSE | QEL_OP_BWHILE | QEL_OP_PUSHINLINE))) {
            n = n->next;
            continue;
        }
        Node *lastIn = blockEnd ? blockEnd : myLast;
        clearWrittenKnown(n, lastIn);
        propagate(n->next, blockEnd);
        clearWrittenKnown(n, lastIn);
        n = blockEnd;
        if (!blockEnd)
            break;
    }
}

int QEL_Optimizer::identities()
{
    int count = 0;
    for (Node *n = myFirst; n; n = n->next) {
        int cls = n->op->getOptClass();
        if ((cls != QEL_OPT_ZERO_IDENTITY && cls != QEL_OPT_ONE_IDENTITY) ||
            (n->flags & (QEL_ONODE_DELETE | QEL_ONODE_PSEUDO)))
            continue;
        bool ok = true;
        for (QEL_OptOperand &o : n->operands) {
            if (!(o.flags & QEL_OPND_READ) || (o.flags & QEL_OPND_WRITTEN) || !o.ref)
                continue;
            Sym *s = o.ref->sym;
            int c = s->storage == QEL_STORE_CONST ? QELclassifyConstant(s->type, s->value) : 3;
            ok &= c == (cls == QEL_OPT_ZERO_IDENTITY ? 1 : 2);
        }
        if (ok) {
            n->flags |= QEL_ONODE_DELETE;
            ++count;
        }
    }
    return count;
}

bool QEL_Optimizer::globalsConst(Node *n) const
{
    if (!n->op->getGlobals())
        return true;
    for (const char *const *g = n->op->getGlobals()(); g && *g; g++) {
        Sym *found = nullptr;
        for (Sym *s : mySyms)
            if (s->name == *g) {
                found = s;
                break;
            }
        if (!found || found->storage != QEL_STORE_CONST)
            return false;
    }
    return true;
}

bool QEL_Optimizer::conditionTruth(Node *n, bool &allConst)
{
    // The globals the op reads count among its inputs.
    allConst = globalsConst(n);
    int reads = 0;
    bool truth = true;
    for (QEL_OptOperand &o : n->operands) {
        if (!(o.flags & QEL_OPND_READ) || !o.ref)
            continue;
        ++reads;
        Sym *s = o.ref->sym;
        if (s->storage != QEL_STORE_CONST) {
            allConst = false;
            continue;
        }
        if (s->type == QEL_TYPE_STRING) {
            const char *t = static_cast<const char *>(s->value);
            truth = t && *t;
        } else if (s->type == QEL_TYPE_INT) {
            truth = *static_cast<const int32_t *>(s->value) != 0;
        } else {
            truth = *static_cast<const float *>(s->value) != 0.0f;
        }
    }
    if (reads > 1)
        truth = false;
    return truth;
}

int QEL_Optimizer::constantConditions()
{
    int count = 0;
    auto mark = [&](Node *from, Node *stopBefore) {
        for (Node *k = from; k && k != stopBefore; k = k->next)
            if (!(k->flags & QEL_ONODE_DELETE)) {
                k->flags |= QEL_ONODE_DELETE;
                ++count;
            }
    };
    for (Node *n = myFirst; n; n = n->next) {
        if (n->flags & QEL_ONODE_DELETE)
            continue;
        unsigned f = flagsOf(n);
        bool allConst;
        if (f & QEL_OP_IF) {
            bool truth = conditionTruth(n, allConst);
            Node *e = n->match;
            if (!allConst || !e)
                continue;
            if (flagsOf(e) & QEL_OP_ELSE) {
                Node *end = e->match;
                if (!end)
                    continue;
                if (truth)
                    mark(e, end->next); // the else-part with its else and endel
                else
                    mark(n, e->next); // the if, the then-part and the else
                mark(n, n->next);
                mark(end, end->next);
            } else {
                if (!truth)
                    mark(n, e->next);
                mark(n, n->next);
                mark(e, e->next);
            }
        } else if (f & QEL_OP_WHILE) {
            bool truth = conditionTruth(n, allConst);
            if (!allConst || truth)
                continue;
            // The loop goes whole and counts once.
            const int before = count;
            mark(n, n->match);
            for (Node *k = n->prev; k; k = k->prev)
                if ((flagsOf(k) & QEL_OP_BWHILE) && k->match == n) {
                    mark(k, k->next);
                    break;
                }
            if (count > before)
                count = before + 1;
        }
    }
    return count;
}

void QEL_Optimizer::varyingAnalysis()
{
    auto isVaryingStorage = [](int st) {
        return st == QEL_STORE_GVARIABLE || st == QEL_STORE_EVARIABLE;
    };
    // Outputs are read back whole: one varying web makes them all varying.
    auto outputVarying = [&](Sym *s) {
        for (Node *n = myFirst; n; n = n->next)
            for (QEL_OptOperand &o : n->operands)
                if (o.ref && o.ref->sym == s && myWebVarying[webOf(o.ref)])
                    return true;
        return false;
    };
    // The blocks of each node whose varying mark makes it run in varying
    // context: the enclosing if, else, loop and inline bodies.
    // The if and else nodes before each node that name it as their match,
    // nearest first, found once: looking back from every node of a block
    // would walk the code once per node.
    std::unordered_map<Node *, std::vector<Node *>> openers;
    {
        std::unordered_set<Node *> seen;
        for (Node *k = myFirst; k; k = k->next) {
            if (k->match && seen.count(k->match) == 0 && (flagsOf(k) & (QEL_OP_IF | QEL_OP_ELSE)))
                openers[k->match].insert(openers[k->match].begin(), k);
            seen.insert(k);
        }
    }
    auto openersOf = [&](Node *e) -> const std::vector<Node *> * {
        auto it = openers.find(e);
        return it == openers.end() ? nullptr : &it->second;
    };
    auto ifOfElse = [&](Node *e) -> Node * {
        if (const std::vector<Node *> *list = openersOf(e))
            for (Node *k : *list)
                if (flagsOf(k) & QEL_OP_IF)
                    return k;
        return nullptr;
    };
    auto blockVarying = [&](Node *b) {
        unsigned f = flagsOf(b);
        if (f & QEL_OP_ELSE) {
            Node *i = ifOfElse(b);
            return i && (i->flags & QEL_ONODE_VARYING);
        }
        if (f & QEL_OP_BWHILE)
            return b->match && (b->match->flags & QEL_ONODE_VARYING);
        return (b->flags & QEL_ONODE_VARYING) != 0;
    };
    for (Node *n = myFirst; n; n = n->next)
        n->flags &= ~QEL_ONODE_VARYING;
    for (Sym *s : mySyms)
        s->level = s->storage == QEL_STORE_GVARIABLE ? 2 : 1;
    bool changed = true;
    for (int round = 0; changed && round < 100000 && !myOverBudget; round++) {
        changed = false;
        for (Node *n = myFirst; n; n = n->next) {
            chargeFlow(1);
            bool v = (n->flags & QEL_ONODE_VARYING) || (n->op->getFlags() & QEL_OP_ALWAYS_VARYING);
            for (Node *b = n->encl; b && !v; b = b->encl)
                v = blockVarying(b);
            // An else and the end ops follow their if.
            if (!v && (flagsOf(n) & QEL_OP_ELSE))
                v = blockVarying(n);
            if (!v && (flagsOf(n) & QEL_OP_ENDIF))
                if (const std::vector<Node *> *list = openersOf(n))
                    for (size_t j = 0; j < list->size() && !v; j++)
                        v = blockVarying((*list)[j]);
            for (QEL_OptOperand &o : n->operands) {
                if (!o.ref)
                    continue;
                Sym *s = o.ref->sym;
                if ((o.flags & QEL_OPND_READ) &&
                    (myWebVarying[webOf(o.ref)] || s->level == 2))
                    v = true;
                if ((o.flags & QEL_OPND_WRITTEN) && isVaryingStorage(s->storage))
                    v = true;
            }
            if (!v && n->op->getGlobals())
                for (const char *const *g = n->op->getGlobals()(); g && *g && !v; g++)
                    for (Sym *s : mySyms)
                        if (s->name == *g && s->level == 2)
                            v = true;
            if (!v) {
                // A uniform instruction of such an op still writes every
                // argument after its first written one per element.
                if (n->op->getFlags() & QEL_OP_VARYING_OUTPUTS) {
                    bool first = true;
                    for (QEL_OptOperand &o : n->operands) {
                        if (!o.ref || !(o.flags & QEL_OPND_WRITTEN))
                            continue;
                        if (first) {
                            first = false;
                            continue;
                        }
                        if (o.ref->sym->type == QEL_TYPE_STRING)
                            continue;
                        int w = webOf(o.ref);
                        if (!myWebVarying[w]) {
                            myWebVarying[w] = 1;
                            changed = true;
                        }
                    }
                }
                continue;
            }
            if (!(n->flags & QEL_ONODE_VARYING)) {
                n->flags |= QEL_ONODE_VARYING;
                changed = true;
            }
            for (QEL_OptOperand &o : n->operands) {
                if (!o.ref || o.ref->sym->type == QEL_TYPE_STRING)
                    continue;
                int w = webOf(o.ref);
                bool mark = (o.flags & QEL_OPND_WRITTEN) ||
                            ((o.flags & QEL_OPND_READ) && o.ref->sym->level == 2);
                if (mark && !myWebVarying[w]) {
                    myWebVarying[w] = 1;
                    changed = true;
                }
            }
            // A break or returninline under a varying branch leaves its loop
            // or inline body varying.
            if (flagsOf(n) & (QEL_OP_BREAK | QEL_OP_RETURNINLINE)) {
                Node *owner = n->match;
                if (owner && !(owner->flags & QEL_ONODE_VARYING)) {
                    owner->flags |= QEL_ONODE_VARYING;
                    changed = true;
                }
            }
        }
        if (!changed) {
            // Outputs varying in one web are varying in all.
            for (Sym *s : mySyms) {
                if (s->storage != QEL_STORE_EUNIFORM && s->storage != QEL_STORE_EVARIABLE)
                    continue;
                if (s->storage != QEL_STORE_EVARIABLE && !outputVarying(s))
                    continue;
                for (Node *n = myFirst; n; n = n->next)
                    for (QEL_OptOperand &o : n->operands)
                        if (o.ref && o.ref->sym == s && !myWebVarying[webOf(o.ref)]) {
                            myWebVarying[webOf(o.ref)] = 1;
                            changed = true;
                        }
            }
        }
    }
    for (Node *n = myFirst; n; n = n->next)
        for (QEL_OptOperand &o : n->operands)
            if (o.ref) {
                bool v = myWebVarying[webOf(o.ref)] && o.ref->sym->type != QEL_TYPE_STRING;
                if (o.ref->sym->storage == QEL_STORE_GVARIABLE)
                    v = true;
                if (o.ref->sym->storage == QEL_STORE_CONST || o.ref->sym->storage == QEL_STORE_PARM)
                    v = false;
                o.ref->flags = v ? (unsigned)QEL_OREF_VARYING : (unsigned)QEL_OREF_UNIFORM;
                if (v)
                    o.ref->sym->level = 2;
            }
}

void QEL_Optimizer::markLive(Node *n, std::vector<Node *> &work, unsigned bit)
{
    if (n && !(n->flags & bit)) {
        n->flags |= bit;
        work.push_back(n);
    }
}

void QEL_Optimizer::markDefsFrom(Node *n, std::vector<Node *> &work, bool blocks)
{
    unsigned bit = blocks ? QEL_ONODE_LIVE : QEL_ONODE_THREE_SAMPLE;
    for (QEL_OptOperand &o : n->operands)
        if (o.ref && (o.flags & QEL_OPND_READ))
            forEachDef(o.ref->value, [&](Node *d) { markLive(d, work, bit); });
    if (!blocks)
        return;
    Node *c = n->encl;
    if (!c || (c->flags & QEL_ONODE_LIVE))
        return;
    unsigned f = flagsOf(c);
    if (f & QEL_OP_BWHILE)
        return;
    markLive(c, work, bit);
    if (f & QEL_OP_IF) {
        markLive(c->match, work, bit);
        if (c->match && (flagsOf(c->match) & QEL_OP_ELSE))
            markLive(c->match->match, work, bit);
    } else if (f & QEL_OP_ELSE) {
        markLive(c->encl, work, bit);
        markLive(c->match, work, bit);
        // The if whose else this is.
        for (Node *k = c->prev; k; k = k->prev)
            if ((flagsOf(k) & QEL_OP_IF) && k->match == c) {
                markLive(k, work, bit);
                break;
            }
    } else if (f & QEL_OP_WHILE) {
        markLive(c->encl, work, bit);
        for (Node *k = c->prev; k; k = k->prev)
            if ((flagsOf(k) & QEL_OP_BWHILE) && k->match == c) {
                markLive(k, work, bit);
                break;
            }
        for (Node *k = c->next; k && k != c->match; k = k->next) {
            if ((flagsOf(k) & QEL_OP_JUMP) && k->encl == c)
                markLive(k, work, bit);
            if ((flagsOf(k) & QEL_OP_BREAK) && k->match == c)
                markLive(k, work, bit);
        }
    } else if (f & QEL_OP_PUSHINLINE) {
        markLive(c->match, work, bit);
        for (Node *k = c->next; k && k != c->match; k = k->next)
            if ((flagsOf(k) & QEL_OP_RETURNINLINE) && k->match == c)
                markLive(k, work, bit);
    }
}

void QEL_Optimizer::liveness()
{
    ++myWalk;
    for (Sym *s : mySyms)
        s->lastDef = nullptr;
    for (Node *n = myFirst; n; n = n->next) {
        n->flags &= ~QEL_ONODE_LIVE;
        for (QEL_OptOperand &o : n->operands)
            if ((o.flags & QEL_OPND_WRITTEN) && o.ref)
                o.ref->sym->lastDef = n;
    }
    std::vector<Node *> work;
    // The list runs from the highest index down: the first match from the
    // front is the last symbol of that name.
    auto markEnd = [&](Sym *s) {
        if (!myEnd.dead && s->slot >= 0 && s->slot < mySlots)
            forEachDef(valueOf(myEnd, s->slot),
                       [&](Node *d) { markLive(d, work, QEL_ONODE_LIVE); });
        markLive(s->lastDef, work, QEL_ONODE_LIVE);
    };
    for (const char *const *k = myKeep; k && *k; k++)
        for (Sym *s : mySyms)
            if (s->name == *k) {
                markEnd(s);
                break;
            }
    for (Sym *s : mySyms)
        if (s->storage == QEL_STORE_EUNIFORM || s->storage == QEL_STORE_EVARIABLE)
            markEnd(s);
    QEL_Op *ret = myInst.getContext().findOp("return@");
    for (Node *n = myFirst; n; n = n->next)
        if ((n->op->getFlags() & QEL_OP_KEEP) || (ret && n->op == ret))
            markLive(n, work, QEL_ONODE_LIVE);
    while (!work.empty()) {
        Node *n = work.back();
        work.pop_back();
        markDefsFrom(n, work, true);
    }
}

void QEL_Optimizer::threeSample()
{
    ++myWalk;
    std::vector<Node *> work;
    for (Node *n = myFirst; n; n = n->next)
        n->flags &= ~QEL_ONODE_THREE_SAMPLE;
    for (Node *n = myFirst; n; n = n->next)
        if (n->op->getFlags() & QEL_OP_THREE_SAMPLE)
            markLive(n, work, QEL_ONODE_THREE_SAMPLE);
    while (!work.empty()) {
        Node *n = work.back();
        work.pop_back();
        markDefsFrom(n, work, false);
    }
}

int QEL_Optimizer::deleteMarked(unsigned mark)
{
    // All marked nodes at once: labels and matching nodes that name one
    // move to the first node after it that stays, enclosing blocks to the
    // nearest one around it that stays.
    std::unordered_set<Node *> gone;
    for (Node *n = myFirst; n; n = n->next)
        if (n->flags & mark)
            gone.insert(n);
    if (gone.empty())
        return 0;
    std::unordered_map<Node *, Node *> after;
    Node *keep = nullptr;
    for (Node *n = myLast; n; n = n->prev) {
        if (gone.count(n))
            after[n] = keep;
        else
            keep = n;
    }
    auto survivor = [&](Node *x) {
        auto it = after.find(x);
        return it == after.end() ? x : it->second;
    };
    for (Node *n = myFirst; n; n = n->next) {
        for (QEL_OptOperand &o : n->operands)
            if ((o.flags & QEL_OPND_LABEL) && o.target)
                o.target = survivor(o.target);
        if (n->match)
            n->match = survivor(n->match);
        while (n->encl && gone.count(n->encl))
            n->encl = n->encl->encl;
    }
    for (Sym *s : mySyms)
        if (s->lastDef && gone.count(s->lastDef))
            s->lastDef = nullptr;
    for (Node *n = myFirst; n;) {
        Node *next = n->next;
        if (gone.count(n)) {
            if (n->prev)
                n->prev->next = n->next;
            else
                myFirst = n->next;
            if (n->next)
                n->next->prev = n->prev;
            else
                myLast = n->prev;
            n->next = n->prev = nullptr;
        }
        n = next;
    }
    return (int)gone.size();
}

int QEL_Optimizer::mainPass()
{
    for (Node *n = myFirst; n; n = n->next)
        n->flags &= ~QEL_ONODE_VARYING;
    defsAndUses();
    for (Sym *s : mySyms) {
        s->known = s->storage == QEL_STORE_CONST ? s : nullptr;
        if (s->storage == QEL_STORE_UNIFORM || s->storage == QEL_STORE_VARIABLE)
            s->flags |= QEL_OSYM_FOLDABLE;
        else
            s->flags &= ~QEL_OSYM_FOLDABLE;
    }
    propagate(myFirst, nullptr);
    int c5 = identities();
    int c6 = constantConditions();
    if (c5 || c6) {
        // The analyses below see the code without the removed parts.
        deleteMarked();
        matchBlocks();
        enclosingBlocks();
        number();
        defsAndUses();
    }
    varyingAnalysis();
    liveness();
    for (Node *n = myFirst; n; n = n->next)
        if (!(n->flags & QEL_ONODE_LIVE) && !(n->flags & QEL_ONODE_PSEUDO))
            n->flags |= QEL_ONODE_DELETE;
    int c9 = deleteMarked();
    if (c5 || c6 || c9) {
        deleteMarked();
        matchBlocks();
        enclosingBlocks();
        defsAndUses();
    }
    threeSample();
    return c5 + c6 + c9;
}

QEL_OptSymbol *QEL_Optimizer::varyingForm(Sym *s)
{
    switch (s->storage) {
    case QEL_STORE_UNIFORM:
    case QEL_STORE_GUNIFORM:
        if (!s->twin) {
            Sym *t = newSymbol((s->name + "-v").c_str(), s->type, QEL_STORE_VARIABLE);
            t->value = copyOneValue(s->type, nullptr);
            t->flags |= QEL_OSYM_VARYING;
            s->twin = t;
        }
        return s->twin;
    case QEL_STORE_EUNIFORM:
        s->storage = QEL_STORE_EVARIABLE;
        s->flags |= QEL_OSYM_VARYING;
        return s;
    case QEL_STORE_VARIABLE:
    case QEL_STORE_GVARIABLE:
    case QEL_STORE_EVARIABLE:
        return s;
    default:
        return nullptr;
    }
}

bool QEL_Optimizer::emit()
{
    // All at once: a program of many locals has as many pseudo nodes, and
    // deleting them one by one would walk the whole code for each.
    deleteMarked(QEL_ONODE_PSEUDO);
    // The symbol each operand names in the new code.
    auto operandSym = [&](QEL_OptOperand &o) -> Sym * {
        Sym *s = o.ref->sym;
        if ((o.ref->flags & QEL_OREF_VARYING) && s->type != QEL_TYPE_STRING)
            if (Sym *v = varyingForm(s))
                return v;
        return s;
    };
    for (Sym *s : mySyms)
        s->flags &= ~(QEL_OSYM_READ | QEL_OSYM_WRITTEN);
    // The symbols written in each block part (keyed by the if, else, loop
    // or inline node that opens it), nested parts included.
    std::unordered_map<Node *, std::unordered_set<Sym *>> writtenIn;
    for (Node *n = myFirst; n; n = n->next)
        for (QEL_OptOperand &o : n->operands)
            if (o.ref && (o.flags & QEL_OPND_WRITTEN))
                for (Node *b = n->encl; b; b = b->encl)
                    writtenIn[b].insert(operandSym(o));
    auto writes = [&](Node *part, Sym *s) {
        auto it = writtenIn.find(part);
        return it != writtenIn.end() && it->second.count(s);
    };
    // A write may not happen when a block around it is a loop body, an
    // inline body (a returninline may end it first), a one-way branch, or
    // one part of a two-way branch whose other part does not write it.
    auto mayNotHappen = [&](Node *n, Sym *s) {
        for (Node *b = n->encl; b;) {
            const unsigned f = flagsOf(b);
            if (f & QEL_OP_IF) {
                Node *e = b->match;
                if (!e || !(flagsOf(e) & QEL_OP_ELSE) || !writes(e, s))
                    return true;
                b = b->encl;
            } else if (f & QEL_OP_ELSE) {
                // An else's enclosing block is its if.
                Node *i = b->encl;
                if (!i || !(flagsOf(i) & QEL_OP_IF) || !writes(i, s))
                    return true;
                b = i->encl;
            } else {
                return true;
            }
        }
        return false;
    };
    for (Node *n = myFirst; n; n = n->next) {
        for (QEL_OptOperand &o : n->operands) {
            if (!o.ref)
                continue;
            Sym *s = operandSym(o);
            if (o.flags & QEL_OPND_READ)
                s->flags |= QEL_OSYM_READ;
            if (o.flags & QEL_OPND_WRITTEN)
                s->flags |= QEL_OSYM_WRITTEN;
            if ((o.flags & QEL_OPND_READ) && s->storage == QEL_STORE_GVARIABLE &&
                (n->flags & QEL_ONODE_THREE_SAMPLE))
                s->flags |= QEL_OSYM_THREE_SAMPLE;
            // A write that may not happen keeps the value from before.
            if ((o.flags & QEL_OPND_WRITTEN) && !(o.flags & QEL_OPND_READ) && mayNotHappen(n, s))
                s->flags |= QEL_OSYM_READ;
        }
        if (n->op->getGlobals())
            for (const char *const *g = n->op->getGlobals()(); g && *g; g++)
                for (Sym *s : mySyms)
                    if (s->name == *g) {
                        s->flags |= QEL_OSYM_READ;
                        break;
                    }
    }
    auto seg = std::make_unique<QEL_DataSegment>();
    std::vector<Sym *> order;
    std::vector<Sym *> globals;
    for (Sym *s : mySyms)
        if (isGlobal(s->storage) && s->index >= 0)
            globals.push_back(s);
    std::sort(globals.begin(), globals.end(),
              [](Sym *a, Sym *b) { return a->index < b->index; });
    order = globals;
    for (Sym *s : mySyms)
        if (s->storage == QEL_STORE_EUNIFORM || s->storage == QEL_STORE_EVARIABLE)
            order.push_back(s);
    for (Sym *s : mySyms)
        if (s->storage < QEL_STORE_GUNIFORM && (s->flags & (QEL_OSYM_READ | QEL_OSYM_WRITTEN)))
            order.push_back(s);
    std::unordered_map<Sym *, int> newIndex;
    for (Sym *s : order) {
        void *value = nullptr;
        if (s->storage == QEL_STORE_CONST || s->storage == QEL_STORE_PARM) {
            if (s->type == QEL_TYPE_STRING) {
                value = const_cast<char *>(QELstringAdd(static_cast<const char *>(s->value)));
            } else {
                value = QELallocValue(s->type, 3);
                for (int k = 0; k < 3; k++)
                    memcpy(static_cast<char *>(value) + k * s->size, s->value, s->size);
            }
        }
        unsigned marks = 0;
        if (s->flags & QEL_OSYM_READ)
            marks |= QEL_MARK_READ;
        if (s->flags & QEL_OSYM_WRITTEN)
            marks |= QEL_MARK_WRITTEN;
        if (s->flags & QEL_OSYM_PARM)
            marks |= QEL_MARK_PARM;
        if (s->flags & QEL_OSYM_THREE_SAMPLE)
            marks |= QEL_MARK_D;
        newIndex[s] = seg->appendSymbol(s->name.c_str(), s->type, s->storage, value, marks);
    }
    // Cell positions, then the cells.
    std::unordered_map<Node *, int> cellOf;
    int count = 0;
    for (Node *n = myFirst; n; n = n->next) {
        cellOf[n] = count;
        count += 1 + (int)n->operands.size();
    }
    std::vector<QEL_Cell> cells;
    cells.reserve(count);
    for (Node *n = myFirst; n; n = n->next) {
        int at = (int)cells.size();
        QEL_Cell c;
        c.op = n->op;
        c.count = (uint16_t)n->operands.size();
        c.flags = (uint16_t)((n->cellFlags & ~QEL_CELL_THREE_SAMPLE) | QEL_CELL_INSTRUCTION);
        if (n->flags & QEL_ONODE_THREE_SAMPLE)
            c.flags |= QEL_CELL_THREE_SAMPLE;
        cells.push_back(c);
        for (QEL_OptOperand &o : n->operands) {
            QEL_Cell a;
            a.flags = (uint16_t)(o.flags & (QEL_OPND_SYMBOL | QEL_OPND_LABEL));
            if (o.flags & QEL_OPND_LABEL) {
                // A label at the end of the code jumps exactly there: a
                // fixed 65535 would resume inside a code longer than that.
                a.value = (o.target ? cellOf[o.target] : count) - at;
            } else if (o.ref) {
                a.count = o.step;
                Sym *s = operandSym(o);
                a.value = newIndex.count(s) ? newIndex[s] : -1;
                if ((o.ref->flags & QEL_OREF_VARYING) && o.ref->sym->type != QEL_TYPE_STRING &&
                    varyingForm(o.ref->sym))
                    a.flags |= QEL_CELL_VARYING;
            }
            cells.push_back(a);
        }
    }
    // Every index and jump is checked again before anything runs.
    if (!QELcheckCode(myInst.getContext(), cells, *seg, true))
        return false;
    myInst.myCode->setCode(std::move(cells), std::move(seg));
    myInst.refresh();
    QEL_Cell *saved = myInst.current;
    for (int i = 0; i < myInst.cellCount(); i += 1 + myInst.codeStart()[i].count) {
        myInst.current = myInst.codeStart() + i;
        if (QEL_CodeHook hook = myInst.current->op->getCodeHook())
            hook(myInst, 0);
    }
    myInst.current = saved;
    return true;
}

namespace {

// Whether two symbol operands name one value in the emitted code: the same
// symbol in the same (varying or uniform) form.
bool sameEmitted(const QEL_OptOperand &a, const QEL_OptOperand &b)
{
    auto varying = [](const QEL_OptOperand &o) {
        return (o.ref->flags & QEL_OREF_VARYING) && o.ref->sym->type != QEL_TYPE_STRING;
    };
    return a.ref && b.ref && a.ref->sym == b.ref->sym && varying(a) == varying(b);
}

} // namespace

// Op chains on one value become one instruction of the chain op, which
// keeps the value in registers from step to step and stores it once:
//  - updates of one value in a row ("add t a", "mul t b", ...), maybe after
//    a copy into it ("set t x"): the chain writes t;
//  - such a chain followed by an update of another value with t ("add P
//    t"), when t is a local nothing else reads afterwards (nor on entry,
//    from the run before): the chain writes P and t is not written at all.
// The ops of a chain are neighbours and not control ops, so they run under
// one mask: the elements they write are the chain's active ones, and those
// keep their values through it. A chain's nodes after the first are no
// jump targets, so every run that reaches one of them runs the chain from
// its start. A step that reads the value's own symbol as its operand would
// read the value before the chain: such an op ends the chain.
void QEL_Optimizer::fuseChains()
{
    QEL_Op *chainOp = myInst.getContext().findOp(QEL_CHAIN_OP_TEXT);
    if (!chainOp)
        return;
    std::unordered_set<Node *> targets;
    std::unordered_map<Node *, std::vector<Node *>> readers;
    std::unordered_set<Sym *> entryRead;
    ++myWalk;
    for (Node *n = myFirst; n; n = n->next)
        for (QEL_OptOperand &o : n->operands) {
            if ((o.flags & QEL_OPND_LABEL) && o.target)
                targets.insert(o.target);
            if (!o.ref || !(o.flags & QEL_OPND_READ) || !o.ref->value)
                continue;
            // A definition read through a merge counts as read by some
            // other node (null): the neighbour of a chain's step reads it
            // directly.
            QEL_FlowValue *v = o.ref->value;
            Node *reader = v->merge ? nullptr : n;
            forEachDef(v, [&](Node *d) {
                readers[d].push_back(reader);
                if (d->flags & QEL_ONODE_PSEUDO)
                    entryRead.insert(o.ref->sym);
            });
        }
    auto fusable = [&](const Node *n) {
        if (!n || n->op->getFuseKind() == QEL_FUSE_NONE || n->operands.size() != 2 ||
            (n->flags & (QEL_ONODE_PSEUDO | QEL_ONODE_DELETE | QEL_ONODE_THREE_SAMPLE)) ||
            (n->cellFlags & QEL_CELL_THREE_SAMPLE))
            return false;
        const QEL_OptOperand &d = n->operands[0], &a = n->operands[1];
        if (!d.ref || !a.ref)
            return false;
        const int t = d.ref->sym->type;
        return (t == QEL_TYPE_FLOAT || t == QEL_TYPE_VECTOR || t == QEL_TYPE_VECTOR4) &&
               (a.ref->sym->type == t || a.ref->sym->type == QEL_TYPE_FLOAT);
    };
    auto update = [&](Node *n) {
        return fusable(n) && n->op->getFuseKind() != QEL_FUSE_SET && !targets.count(n);
    };
    auto step = [&](const QEL_OptOperand &o, unsigned kind) {
        QEL_OptOperand s;
        s.flags = QEL_OPND_SYMBOL | QEL_OPND_READ;
        s.ref = newRef(o.ref->sym);
        s.ref->flags = o.ref->flags;
        s.step = (uint16_t)kind;
        return s;
    };
    for (Node *first = myFirst; first; first = first->next) {
        if (!fusable(first))
            continue;
        const QEL_OptOperand &value = first->operands[0];
        // The nodes of the chain on value, first to last.
        std::vector<Node *> chain{first};
        const int firstSteps = first->op->getFuseKind() == QEL_FUSE_SET ? 1 : 2;
        for (Node *m = first->next; update(m) && (int)chain.size() + firstSteps <= QEL_CHAIN_MAX_STEPS;
             m = m->next) {
            if (!sameEmitted(m->operands[0], value) || m->operands[1].ref->sym == value.ref->sym)
                break;
            chain.push_back(m);
        }
        // A final update of another value with this one, or a copy into
        // it, which leaves this one unread.
        Node *into = chain.back()->next;
        Sym *t = value.ref->sym;
        const bool intoSet = fusable(into) && into->op->getFuseKind() == QEL_FUSE_SET &&
                             !targets.count(into);
        bool intoOk = (update(into) || intoSet) &&
                      (int)chain.size() + firstSteps < QEL_CHAIN_MAX_STEPS &&
                      sameEmitted(into->operands[1], value) && into->operands[0].ref->sym != t &&
                      into->operands[0].ref->sym->type == t->type &&
                      (t->storage == QEL_STORE_UNIFORM || t->storage == QEL_STORE_VARIABLE) &&
                      !entryRead.count(t);
        for (size_t k = 0; intoOk && k < chain.size(); k++) {
            const std::vector<Node *> &r = readers[chain[k]];
            Node *next = k + 1 < chain.size() ? chain[k + 1] : into;
            intoOk = std::all_of(r.begin(), r.end(), [&](Node *x) { return x == next; });
        }
        if (chain.size() + (intoOk ? 1 : 0) < 2)
            continue;
        std::vector<QEL_OptOperand> ops;
        QEL_OptOperand dest = (intoOk ? into : chain.back())->operands[0];
        // Read as the ops read it: all but a copy into another value update
        // what they write.
        dest.flags = QEL_OPND_SYMBOL | QEL_OPND_WRITTEN | (intoOk && intoSet ? 0u : QEL_OPND_READ);
        dest.ref = newRef(dest.ref->sym);
        dest.ref->flags = (intoOk ? into : chain.back())->operands[0].ref->flags;
        ops.push_back(dest);
        if (firstSteps == 2)
            ops.push_back(step(first->operands[0], QEL_FUSE_SET));
        for (Node *m : chain)
            ops.push_back(step(m->operands[1], m->op->getFuseKind()));
        if (intoOk && !intoSet)
            ops.push_back(step(into->operands[0], into->op->getFuseKind() | QEL_CHAIN_REVERSED));
        // The first node becomes the chain (jumps to it stay); the others go.
        if (intoOk)
            chain.push_back(into);
        for (size_t k = 1; k < chain.size(); k++)
            chain[k]->flags |= QEL_ONODE_DELETE;
        first->op = chainOp;
        first->operands = std::move(ops);
        first->argc = (uint16_t)first->operands.size();
        first = chain.back();
    }
    deleteMarked();
    selectBranches(chainOp, targets);
}

// A two-way branch whose parts are one chain each, both writing the same
// value, becomes one chain that computes both parts for every element and
// keeps, element by element, the one the condition chooses: each element
// gets the value the part it would have run computes (a chain reads no
// value but its own before it writes it, and writes only it), and the
// elements the mask leaves out keep theirs.
void QEL_Optimizer::selectBranches(QEL_Op *chainOp, const std::unordered_set<Node *> &targets)
{
    auto plainChain = [&](const Node *n) {
        return n && n->op == chainOp && !targets.count(const_cast<Node *>(n)) &&
               n->operands.size() >= 2 && n->operands[1].step != QEL_CHAIN_CONDITION &&
               !(n->flags & (QEL_ONODE_DELETE | QEL_ONODE_THREE_SAMPLE));
    };
    bool changed = false;
    for (Node *n = myFirst; n; n = n->next) {
        if (!(flagsOf(n) & QEL_OP_IF) || n->operands.size() != 2 || !n->match)
            continue;
        Node *then = n->next, *els = n->match;
        if (!plainChain(then) || then->next != els || !(flagsOf(els) & QEL_OP_ELSE) ||
            els->operands.size() != 2)
            continue;
        Node *other = els->next, *end = els->match;
        if (!plainChain(other) || other->next != end || !end || !isEndel(end) ||
            end->operands.size() != 1)
            continue;
        const QEL_OptOperand &cond = n->operands[1];
        if (!sameEmitted(cond, els->operands[1]) || !sameEmitted(cond, end->operands[0]) ||
            cond.ref->sym->type != QEL_TYPE_INT || !sameEmitted(then->operands[0], other->operands[0]) ||
            then->operands.size() + other->operands.size() - 2 > QEL_CHAIN_MAX_STEPS)
            continue;
        std::vector<QEL_OptOperand> ops{then->operands[0]};
        // Written in a branch, the value counted as read (a write that may
        // not happen keeps the value from before): it stays so.
        ops[0].flags |= QEL_OPND_READ;
        QEL_OptOperand c = cond;
        c.flags = QEL_OPND_SYMBOL | QEL_OPND_READ;
        c.ref = newRef(cond.ref->sym);
        c.ref->flags = cond.ref->flags;
        c.step = QEL_CHAIN_CONDITION;
        ops.push_back(c);
        ops.insert(ops.end(), then->operands.begin() + 1, then->operands.end());
        ops.insert(ops.end(), other->operands.begin() + 1, other->operands.end());
        // The if becomes the select (jumps to it stay); the rest goes.
        n->op = chainOp;
        n->operands = std::move(ops);
        n->argc = (uint16_t)n->operands.size();
        n->match = nullptr;
        n->flags |= then->flags & QEL_ONODE_VARYING;
        for (Node *k : {then, els, other, end})
            k->flags |= QEL_ONODE_DELETE;
        n = end;
        changed = true;
    }
    if (changed)
        deleteMarked();
}

bool QEL_Optimizer::run()
{
    if (!setUp())
        return false;
    for (int pass = 0; pass < 10; pass++) {
        matchBlocks();
        enclosingBlocks();
        for (Sym *s : mySyms) {
            if (s->storage == QEL_STORE_PARM)
                s->storage = QEL_STORE_CONST;
            else if (s->storage == QEL_STORE_LOCAL)
                s->storage = QEL_STORE_UNIFORM;
            if (s->storage == QEL_STORE_CONST)
                s->known = s;
        }
        // Constants changed above: the folding index starts again.
        myConsts.clear();
        myConstsSeen = 0;
        if (myLevel <= 0) {
            matchBlocks();
            enclosingBlocks();
            number();
            defsAndUses();
            varyingAnalysis();
            threeSample();
            break;
        }
        cleanStructure();
        matchBlocks();
        enclosingBlocks();
        number();
        int changed = mainPass();
        number();
        if (myOverBudget)
            break;
        if (changed == 0)
            break;
    }
    if (myOverBudget) {
        QELerror(QEL_ERR_SYNTAX, "QEL: program too large to optimise");
        return false;
    }
    if (myLevel >= 2)
        fuseChains();
    number();
    return emit();
}

void QEL_Instance::optimize(const char *const *keep)
{
    if (!myCode || !myData)
        return;
    QEL_Optimizer opt(*this, keep, myContext ? myContext->getOptimizeLevel() : 1);
    if (!opt.run())
        detachCode();
}

void QEL_Instance::prepare(int, const char *const *writable)
{
    optimize(writable);
    updateFlags();
}
