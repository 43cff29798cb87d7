/*
 * Runs compiled programs: an instance walks the cells of its code, where an instruction cell is
 * followed by its operand cells, and calls each instruction's dispatch with a mask of switched-off
 * elements. Cells and data come from the QEL_CompiledCode; the instance keeps raw pointers to
 * them, so refresh must follow an edit that replaces or resizes the cell array. The member current
 * marks the running instruction, and value and hasValue read operands relative to it. The mask
 * stack, the run budgets and the deadline live in QELstate, which nested runs share.
 */
#include "qel/QEL_Instance.h"

#include "qel/QEL_Code.h"
#include "qel/QEL_CompiledCode.h"
#include "qel/QEL_Context.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_State.h"
#include "op/OP_Context.h"
#include "util/UT_Budget.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

//
// Masks
//

QEL_Mask::QEL_Mask(int count) { setCount(count); }

// The buffer only grows, and its bytes and the inactive count are kept as they were; call clear or
// setBytes for a defined content. With a varying size of 256, a count of 100 still gets 768 bytes.
void QEL_Mask::setCount(int count)
{
    n = count < 0 ? 0 : count;
    // Room for three samples of the larger of n and the varying size.
    size_t want = (size_t)std::max(n, QELgetVaryingSize()) * 3;
    if (bytes.size() < want)
        bytes.resize(want, 0);
}

void QEL_Mask::clear()
{
    std::fill(bytes.begin(), bytes.end(), 0);
    inactive = 0;
}

// A nonzero byte means the element is switched off. runCode picks the dispatch by this count, so
// it has to be brought up to date after the bytes change.
void QEL_Mask::recount()
{
    int c = 0;
    for (int i = 0; i < n; i++)
        c += bytes[i] != 0;
    inactive = c;
}

// The source must hold at least n bytes.
void QEL_Mask::setBytes(const uint8_t *src)
{
    memcpy(bytes.data(), src, n);
    recount();
}

void QEL_Mask::push()
{
    QEL_State &st = QELstate();
    // Popped entries stay in the vector and are reused with their memory; masksInUse, not the
    // vector's size, is the depth of the stack.
    if (st.masksInUse >= (int)st.maskStack.size())
        st.maskStack.emplace_back();
    std::vector<uint8_t> &top = st.maskStack[st.masksInUse++];
    top.assign(bytes.begin(), bytes.begin() + n);
}

// Copies the top mask back without removing it, so one push can serve several restores. Bytes
// beyond the shorter of the two masks keep their value.
bool QEL_Mask::restore()
{
    QEL_State &st = QELstate();
    if (st.masksInUse <= 0)
        return false;
    const std::vector<uint8_t> &top = st.maskStack[st.masksInUse - 1];
    memcpy(bytes.data(), top.data(), std::min((size_t)n, top.size()));
    recount();
    return true;
}

bool QEL_Mask::pop()
{
    if (!restore())
        return false;
    --QELstate().masksInUse;
    return true;
}

// Repeats the first n bytes twice behind themselves: 1 0 becomes 1 0 1 0 1 0. Neither n nor
// inactive changes, so n must still be the single-sample count here, and the caller sets the
// larger one.
void QEL_Mask::triple()
{
    if (bytes.size() < (size_t)n * 3)
        bytes.resize((size_t)n * 3, 0);
    memcpy(bytes.data() + n, bytes.data(), n);
    memcpy(bytes.data() + 2 * n, bytes.data(), n);
}

int QEL_Mask::stackDepth() { return QELstate().masksInUse; }

QEL_Mask *QELnewMask(int n) { return new QEL_Mask(n); }
void QELdeleteMask(QEL_Mask *mask) { delete mask; }

//
// Instances
//

QEL_Instance::QEL_Instance(QEL_Code *program, QEL_CompiledCode *code)
    : myContext(program ? &program->getContext() : nullptr),
      myProgramName(program ? program->getName() : ""), myCode(code)
{
    // The object and texture transforms start as the identity.
    UT_Matrix4 identity;
    identity.identity();
    setTransform(identity);
    setSecondTransform(identity);
    if (code)
        code->addRef(1, this);
    refresh();
}

QEL_Instance::~QEL_Instance() { unloadCode(); }

// Takes the pointers afresh. Code without cells gives a null myStart, which execute treats as
// nothing to do.
void QEL_Instance::refresh()
{
    if (!myCode)
        return;
    myData = myCode->getData();
    myStart = myCode->getCells().empty() ? nullptr : myCode->getCells().data();
    myCount = (int)myCode->getCells().size();
    updateFlags();
}

void QEL_Instance::updateFlags()
{
    // Both flags are derived from the code, so they are cleared first; otherwise an edit that
    // removed the last reason for one would leave it set.
    myFlags &= ~(QEL_INST_THREE_SAMPLE | QEL_INST_OUTPUTS);
    for (int i = 0; i < myCount; i++)
        if ((myStart[i].flags & QEL_CELL_INSTRUCTION) && (myStart[i].flags & QEL_CELL_THREE_SAMPLE))
            myFlags |= QEL_INST_THREE_SAMPLE;
    for (int i = myData ? myData->entries() - 1 : -1; i >= 0; i--) {
        int s = myData->getStorage(i);
        if (s == QEL_STORE_EUNIFORM || s == QEL_STORE_EVARIABLE)
            myFlags |= QEL_INST_OUTPUTS;
    }
}

void QEL_Instance::unloadCode()
{
    if (myCode) {
        // The instance drops its own pointers before giving up the reference, so it holds none
        // into the code while addRef runs.
        QEL_CompiledCode *c = myCode;
        myCode = nullptr;
        detachCode();
        c->addRef(-1, this);
    } else if (myProgram) {
        myProgram->removeInstance(this);
    }
    detachCode();
    myFlags |= QEL_INST_UNLOADED;
}

void QEL_Instance::detachCode()
{
    myStart = nullptr;
    myCount = 0;
    myData = nullptr;
}

// Index 0 is the instruction cell itself, so arguments start at 1. This needs attached data and a
// valid current; hasValue is the call that checks for the data.
void *QEL_Instance::value(int k) const
{
    return myData->getValue(current[k].value);
}

bool QEL_Instance::hasValue(int k) const
{
    return myData && myData->namesValue(current[k]);
}

UT_FrameBudget *QEL_Instance::getFrameBudget() const
{
    // A budget set on the instance takes precedence: when it is not cooking the answer is null,
    // and the cook context is not asked.
    if (myBudget)
        return myBudget->isCooking() ? myBudget : nullptr;
    return myCook ? myCook->cookingBudget() : nullptr;
}

namespace {

using Clock = std::chrono::steady_clock;

// One run's loop; tripled: three-sample evaluation of flagged
// instructions.
int runCode(QEL_Instance &inst, QEL_Mask &mask, bool threeSample, QEL_Cell *start,
            QEL_Cell *end, bool &stop)
{
    QEL_State &st = QELstate();
    ++st.runSerial;
    const long long opBudget = st.runOpBudget;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(st.runTimeBudgetMs);
    // Together with outerDeadline below, this remembers the state of an enclosing run, since an
    // instruction may start another run before it returns.
    const int baseDepth = st.masksInUse;
    const int n = mask.n;
    long long calls = 0;
    int ok = 1;
    // Inside a cook, every run of the frame shares the frame's budget: a
    // program that loops forever stops once, not once per run.
    UT_FrameBudget *frame = inst.getFrameBudget();
    auto frameSpent = [&]() {
        QELerror(QEL_ERR_SYNTAX, "%s", frame->refusal().c_str());
        return 0;
    };
    // Entering a run costs 1 and each full 1024 calls cost 1024 more: a run of 3000 instructions
    // charges 1 + 1024 + 1024 = 2049. Starting many short runs therefore uses up the frame's
    // budget as well.
    if (frame && !frame->charge(1))
        return frameSpent();
    const Clock::time_point outerDeadline = st.runDeadline;
    st.runDeadline = deadline;
    inst.current = start;
    while (inst.current >= start && inst.current < end) {
        QEL_Op *op = inst.current->op;
        int adv;
        if (threeSample && (inst.current->flags & QEL_CELL_THREE_SAMPLE)) {
            // The count is put back after each three-sample call, so the mask is tripled anew for
            // the next one and picks up changes made in between.
            if (mask.n != 3 * n) {
                mask.triple();
                mask.n = 3 * n;
            }
            adv = op->threeSampleDispatch(inst, mask, *op);
            mask.n = n;
        } else if (mask.inactive) {
            adv = op->maskedDispatch(inst, mask, *op);
        } else {
            adv = op->unmaskedDispatch(inst, mask, *op);
        }
        // The flag is a reference to the instance's myStop, so an instruction can end the run from
        // inside its dispatch.
        if (stop) {
            ok = 0;
            break;
        }
        // A jump lands inside the code or exactly at its end.
        long long idx = (long long)(inst.current - start) + adv;
        // The step is counted in cells from the current instruction. A step of 0 would repeat the
        // same instruction without end, and an index equal to the length is the normal finish.
        if (adv == 0 || idx < 0 || idx > (long long)(end - start)) {
            QELerror(QEL_ERR_SYNTAX, "QEL: run stopped at a jump outside the code");
            ok = 0;
            break;
        }
        inst.current += adv;
        if (++calls >= opBudget) {
            QELerror(QEL_ERR_SYNTAX, "QEL: run stopped: too many instructions");
            ok = 0;
            break;
        }
        // The clock is read only once in 1024 calls to keep the loop cheap, so a run shorter than
        // that never reaches this check.
        if ((calls & 1023) == 0 && Clock::now() > deadline) {
            QELerror(QEL_ERR_SYNTAX, "QEL: run stopped: time budget exceeded");
            ok = 0;
            break;
        }
        if ((calls & 1023) == 0 && frame && !frame->charge(1024)) {
            ok = frameSpent();
            break;
        }
    }
    mask.n = n;
    st.runDeadline = outerDeadline;
    // The mask stack is back at its depth whatever the program did.
    if (st.masksInUse != baseDepth)
        st.masksInUse = std::min(st.masksInUse, baseDepth);
    return ok;
}

} // namespace

// Returns 1 when there is no code to run, and 0 when the thread check fails or the run is stopped.
int QEL_Instance::execute(QEL_Mask &mask)
{
    QEL_Cell *saved = current;
    if (!myStart || !QELcheckThread()) {
        current = saved;
        return myStart ? 0 : 1;
    }
    // The stop flag and current are saved around the run, so that an instruction which executes
    // its own instance again finds both unchanged afterwards.
    bool outerStop = myStop;
    myStop = false;
    int ok = runCode(*this, mask, false, myStart, myStart + myCount, myStop);
    myStop = outerStop;
    current = saved;
    return ok;
}

// Works as execute does, but instructions flagged for three samples get the tripled mask; the
// others still run on single samples.
int QEL_Instance::executeThreeSample(QEL_Mask &mask)
{
    QEL_Cell *saved = current;
    if (!myStart || !QELcheckThread()) {
        current = saved;
        return myStart ? 0 : 1;
    }
    bool outerStop = myStop;
    myStop = false;
    int ok = runCode(*this, mask, true, myStart, myStart + myCount, myStop);
    myStop = outerStop;
    current = saved;
    return ok;
}

//
// Transforms
//

namespace {

// Takes the upper left 3x3 part only; the translation is left out.
void transposed3(const UT_Matrix4 &m, UT_Matrix3 &out)
{
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            out(r, c) = m(c, r);
}

} // namespace

void QEL_Instance::setTransform(const UT_Matrix4 &m)
{
    myTransform = m;
    m.invert(myInverse);
    transposed3(myTransform, myTransformT3);
    transposed3(myInverse, myInverseT3);
    // Expands the determinant of the inverse along its first row. Its sign equals that of the
    // matrix itself, and a negative one means the transform flips handedness: scaling x by -1
    // gives -1 and sets the flag.
    double det = 0;
    for (int c = 0; c < 4; c++)
        det += myInverse(0, c) * myInverse.coFactor(0, c);
    if (det < 0)
        myFlags |= QEL_INST_MIRROR;
    else
        myFlags &= ~QEL_INST_MIRROR;
}

// The mirror flag follows the first transform alone and is not touched here.
void QEL_Instance::setSecondTransform(const UT_Matrix4 &m)
{
    mySecond = m;
    m.invert(mySecondInverse);
    transposed3(mySecondInverse, mySecondInverseT3);
    transposed3(mySecond, mySecondT3);
}

namespace {
// A scale this close to zero becomes 1, because fromNDC divides by it.
float scaleOrOne(float v) { return v >= -1e-5f && v <= 1e-5f ? 1.0f : v; }
} // namespace

void QEL_Instance::setPerspective(float sx, float sy)
{
    myFlags &= ~QEL_INST_ORTHO;
    mySx = scaleOrOne(sx);
    mySy = scaleOrOne(sy);
}

void QEL_Instance::setOrthographic(float w, float h)
{
    myFlags |= QEL_INST_ORTHO;
    // Stores the reciprocal of the width so that both projections can multiply by mySx: a width of
    // 4 gives 0.25, and toNDC takes x = 2 to 1 and x = -2 to 0.
    mySx = w >= -1e-5f && w <= 1e-5f ? 1.0f : 1.0f / w;
    mySy = h >= -1e-5f && h <= 1e-5f ? 1.0f : 1.0f / h;
}

void QEL_Instance::toNDC(UT_Vector3 &p) const
{
    if (myFlags & QEL_INST_ORTHO) {
        p.x() = (float)(mySx * p.x() + 0.5);
        p.y() = (float)(mySy * p.y() + 0.5);
        return;
    }
    double z = p.z();
    // The size of z is what counts, not its sign, and a z near zero gets a large finite factor in
    // place of a division by zero. With mySx = 1, x = 1 and z = -2 the factor is 0.5 and x becomes
    // 1.
    double f = (z >= -1e-5f && z <= 1e-5f) ? 99999.99999999999 : 1.0 / z;
    if (f < 0)
        f = -f;
    p.x() = (float)(mySx * p.x() * f + 0.5);
    p.y() = (float)(mySy * p.y() * f + 0.5);
}

void QEL_Instance::fromNDC(UT_Vector3 &p) const
{
    if (myFlags & QEL_INST_ORTHO) {
        p.x() = (float)((p.x() - 0.5) / mySx);
        p.y() = (float)((p.y() - 0.5) / mySy);
        return;
    }
    double z = p.z();
    // Undoes toNDC with the z that it left in the point: x = 1 at z = -2 gives (1 - 0.5) * 2 / 1 =
    // 1 again.
    double d = (z >= -1e-5f && z <= 1e-5f) ? (double)1e-5f : (z < 0 ? -z : z);
    p.x() = (float)((p.x() - 0.5) * d / mySx);
    p.y() = (float)((p.y() - 0.5) * d / mySy);
}

int QEL_Instance::hasSymbol(const char *name) const
{
    return myProgram && myProgram->hasSymbol(name);
}

int QEL_Instance::sizeEstimate() const
{
    // A fixed 8 per cell plus 4, whatever the real size of a cell: ten cells without data give 84.
    return (myData ? myData->sizeEstimate() : 0) + 4 + 8 * myCount;
}

//
// Code edits
//

void QEL_Instance::nopInstruction(int cell)
{
    nopRange(cell, cell);
}

// The first index must be that of an instruction cell, as the walk steps by operand counts. An
// instruction that starts at or before last is replaced whole, even if its operands reach further.
void QEL_Instance::nopRange(int first, int last)
{
    QEL_Op *nop = myContext ? myContext->findOp("nop") : nullptr;
    if (!myStart || !nop)
        return;
    QEL_Cell *saved = current;
    for (int i = first; i >= 0 && i <= last && i < myCount; i += 1 + myStart[i].count) {
        current = myStart + i;
        // The hook runs while the old op is still in place and current points at it, so it can
        // read the operands of the instruction that is going away.
        if (QEL_CodeHook hook = myStart[i].op->getCodeHook())
            hook(*this, 1);
        // Count and operand cells stay, so offsets and later walks still fit; removeNops closes
        // the gaps.
        myStart[i].op = nop;
    }
    current = saved;
}

// Works in two passes, since a label may point forward to cells whose new position is not known
// until the whole code has been measured. The member current is not moved along, so this is not
// for use during a run.
int QEL_Instance::removeNops()
{
    if (!myCode || !myContext)
        return 0;
    QEL_Op *nop = myContext->findOp("nop");
    std::vector<QEL_Cell> &cells = myCode->getCells();
    const int count = (int)cells.size();
    // New position of every old cell (removed instructions map to where the
    // next kept one lands).
    std::vector<int> newPos(count + 1);
    int removed = 0;
    int pos = 0;
    for (int i = 0; i < count;) {
        int len = 1 + cells[i].count;
        bool drop = cells[i].op == nop;
        // Take an instruction in cells 0-1, a nop in 2-4 and another instruction in 5-6: the table
        // reads 0 1 2 2 2 2 3, with 4 for the end.
        for (int k = 0; k < len; k++)
            newPos[i + k] = pos + (drop ? 0 : k);
        if (drop)
            ++removed;
        else
            pos += len;
        i += len;
    }
    newPos[count] = pos;
    std::vector<QEL_Cell> out;
    out.reserve(pos);
    for (int i = 0; i < count;) {
        int len = 1 + cells[i].count;
        if (cells[i].op != nop) {
            int at = (int)out.size();
            for (int k = 0; k < len; k++) {
                QEL_Cell c = cells[i + k];
                if (k && (c.flags & QEL_CELL_LABEL)) {
                    // Label values count from the instruction cell, not from the operand that
                    // holds them. In the example above, a label of 5 in cell 1 means old cell 5,
                    // now cell 2, and so becomes 2.
                    int t = i + c.value;
                    t = t < 0 ? 0 : t > count ? count : t;
                    c.value = newPos[t] - at;
                }
                out.push_back(c);
            }
        }
        i += len;
    }
    cells.swap(out);
    // The swap changed the array and its length, so myStart and myCount are stale until this call.
    refresh();
    return removed;
}

int QEL_Instance::prependSet(int target, int source)
{
    // Indexed by the type number, so the order must match the type constants; index 0 has no set
    // operation.
    static const char *const ops[QEL_NUM_TYPES] = {nullptr,  "set@PP", "set@VV", "set@FF",
                                                   "set@II", "set@SS", "set@33", "set@44"};
    if (!myCode || !myData || !myContext)
        return 0;
    int type = myData->getType(target);
    QEL_Op *op = type > 0 && type < QEL_NUM_TYPES ? myContext->findOp(ops[type]) : nullptr;
    if (!op)
        return 0;
    std::vector<QEL_Cell> &cells = myCode->getCells();
    QEL_Cell in;
    in.op = op;
    in.count = 2;
    in.flags = QEL_CELL_INSTRUCTION;
    QEL_Cell a, b;
    a.value = target;
    a.flags = QEL_CELL_SYMBOL;
    b.value = source;
    b.flags = QEL_CELL_SYMBOL;
    // Existing labels need no change: they are relative, and everything behind the insertion moves
    // by the same three cells.
    cells.insert(cells.begin(), {in, a, b});
    refresh();
    return 2;
}

// Exported names are stored in angle brackets, so "Cd" is looked up as "<Cd>". The search runs
// from the last entry and returns the address of the value slot, letting the caller rebind it;
// varying is set only on a match.
void **QEL_Instance::findExport(const char *name, int type, int &varying) const
{
    if (!myData)
        return nullptr;
    std::string want = std::string("<") + (name ? name : "") + ">";
    for (int i = myData->entries() - 1; i >= 0; i--) {
        if (want == myData->getName(i) && myData->getType(i) == type) {
            varying = myData->getStorage(i) == QEL_STORE_EVARIABLE;
            return &myData->myValues[i];
        }
    }
    return nullptr;
}

void QEL_Instance::parmString(std::string &out) const
{
    out = myProgramName;
    if (!myCode)
        return;
    // The snapshot holds every parameter as bound, also those the optimiser
    // found unused; it lists them last first.
    const std::vector<QEL_ParmRecord> &recs = myCode->getSnapshot().records();
    char buf[64];
    for (auto it = recs.rbegin(); it != recs.rend(); ++it) {
        const QEL_ParmRecord &r = *it;
        out += " " + r.name + " ( ";
        if (r.type == QEL_TYPE_STRING) {
            std::string text(r.value.begin(), r.value.end());
            // Binding takes the word as the splitter leaves it and undoes no
            // escapes, so a tab, a quote or a backslash is written so that
            // the splitter gives the text back as it is.
            out += QELverbatimWord(text.c_str()) + " )";
            continue;
        }
        // A parameter without a complete value is written with empty parentheses, which also keeps
        // the copies below inside the buffer.
        if (!r.hasValue || (int)r.value.size() < QELtypeSize(r.type)) {
            out += ")";
            continue;
        }
        if (r.type == QEL_TYPE_INT) {
            int32_t v;
            // The value is raw bytes without promised alignment, so it is copied out and not read
            // through a cast pointer.
            memcpy(&v, r.value.data(), sizeof v);
            snprintf(buf, sizeof buf, "%d )", v);
            out += buf;
            continue;
        }
        for (int k = 0; k < QELtypeComponents(r.type); k++) {
            float f;
            memcpy(&f, r.value.data() + 4 * k, sizeof f);
            // Enough digits that the value reads back unchanged.
            snprintf(buf, sizeof buf, "%.9g ", f);
            out += buf;
        }
        out += ")";
    }
}

void QEL_Instance::dump(bool symbols) const
{
    // Addresses as hexadecimal of at least eight digits after "0x", whole on
    // 64-bit machines; an unloaded instance shows 0x00000000.
    fprintf(stderr, "CODE(%s): dataseg: 0x%08" PRIxPTR " codeseg: 0x%08" PRIxPTR "\n",
            myProgramName.c_str(), (uintptr_t)myData, (uintptr_t)myStart);
    if (symbols && myData) {
        fprintf(stderr, " SymbolTable\n");
        myData->dump(nullptr);
        fprintf(stderr, " Code\n");
    }
    for (int i = 0; i < myCount;)
        i += dumpInstruction(i);
    fprintf(stderr, "\n");
}

// Returns the number of cells the instruction takes, which dump uses as its step. A label prints
// its target cell and then its offset: an offset of 6 at cell 10 shows as "[16](6)".
int QEL_Instance::dumpInstruction(int cell) const
{
    const QEL_Cell &c = myStart[cell];
    fprintf(stderr, "%5d: OP[%d]:%s %-14s  ", cell, c.count,
            c.flags & QEL_CELL_THREE_SAMPLE ? "'" : " ", c.op ? c.op->getText() : "?");
    for (int k = 1; k <= c.count && cell + k < myCount; k++) {
        const QEL_Cell &a = myStart[cell + k];
        if ((a.flags & QEL_CELL_SYMBOL) && myData && a.value >= 0 && a.value < myData->entries())
            fprintf(stderr, " %s(%c)(%c)", myData->getName(a.value),
                    QELstorageName(myData->getStorage(a.value))[0],
                    a.flags & QEL_CELL_VARYING ? 'v' : 'u');
        else if (a.flags & QEL_CELL_LABEL)
            fprintf(stderr, " [%d](%d)", cell + a.value, a.value);
        else
            fprintf(stderr, "*** SYNTAX ERROR ***\n");
    }
    fprintf(stderr, "\n");
    return 1 + c.count;
}

// Compares op pointers from the context and steps over operand cells, so an instruction already
// turned into a nop no longer counts.
int QEL_Instance::usesOp(const char *text) const
{
    QEL_Op *op = myContext ? myContext->findOp(text) : nullptr;
    if (!op)
        return 0;
    for (int i = 0; i < myCount; i += 1 + myStart[i].count)
        if (myStart[i].op == op)
            return 1;
    return 0;
}

// An index outside the table is ignored, so the -1 that symbolIfWritten or symbolIfRead returns
// can be passed straight in.
void QEL_Instance::setSymbolValue(int symbol, void *value)
{
    if (myData && symbol >= 0 && symbol < myData->entries())
        myData->setValue(symbol, value);
}

// Hands the index back when the symbol carries the mark, else -1, which makes the result usable as
// an index and as a test; 0 is a valid symbol, so compare with -1.
int QEL_Instance::symbolIfWritten(int symbol) const
{
    return myData && symbol >= 0 && symbol < myData->entries() &&
                   (myData->getMarks(symbol) & QEL_MARK_WRITTEN)
               ? symbol
               : -1;
}

int QEL_Instance::symbolIfRead(int symbol) const
{
    return myData && symbol >= 0 && symbol < myData->entries() &&
                   (myData->getMarks(symbol) & QEL_MARK_READ)
               ? symbol
               : -1;
}
