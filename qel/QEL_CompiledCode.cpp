/*
 * Turns a data segment's parameters into records that can be compared by value, and manages the
 * life of a specialised program by counting references. A snapshot is taken from a segment,
 * matched against another by name, and owned by the code it keys. That code starts with a copy of
 * the program's cells, may get new ones through setCode, and deletes itself when a release leaves
 * no reference.
 */
#include "qel/QEL_CompiledCode.h"

#include "qel/QEL_Code.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_Op.h"

#include <cstring>

bool QEL_ParmRecord::equals(const QEL_ParmRecord &o) const
{
    if (storage != o.storage)
        return false;
    if (!hasValue || !o.hasValue)
        return hasValue == o.hasValue;
    return value == o.value;
}

QEL_ParmSnapshot::QEL_ParmSnapshot(const QEL_DataSegment &seg)
{
    for (int i = seg.entries() - 1; i >= 0; i--) {
        if (!(seg.getMarks(i) & QEL_MARK_PARM))
            continue;
        QEL_ParmRecord r;
        r.name = seg.getName(i);
        r.type = seg.getType(i);
        r.storage = seg.getStorage(i);
        const void *v = seg.getValue(i);
        // Global storage leaves hasValue false, so two such records are compared by storage alone
        // and a changed global value does not make the snapshots differ.
        if (v && r.storage != QEL_STORE_GUNIFORM && r.storage != QEL_STORE_GVARIABLE) {
            r.hasValue = true;
            if (r.type == QEL_TYPE_STRING) {
                const char *s = static_cast<const char *>(v);
                r.value.assign(s, s + strlen(s));
            } else {
                const char *b = static_cast<const char *>(v);
                r.value.assign(b, b + QELtypeSize(r.type));
            }
        }
        myRecords.push_back(std::move(r));
    }
}

int QEL_ParmSnapshot::matches(const QEL_ParmSnapshot &other) const
{
    // An empty snapshot matches anything. Otherwise the test runs one way: a record found just in
    // other is not looked at.
    if (myRecords.empty())
        return 1;
    const auto &o = other.myRecords;
    for (int i = (int)myRecords.size() - 1; i >= 0; i--) {
        const QEL_ParmRecord &r = myRecords[i];
        const QEL_ParmRecord *partner = nullptr;
        // Snapshots with the same symbol layout line up by index, which spares the search by name
        // below.
        if (i < (int)o.size() && o[i].name == r.name)
            partner = &o[i];
        for (int k = (int)o.size() - 1; k >= 0 && !partner; k--)
            if (o[k].name == r.name)
                partner = &o[k];
        if (!partner || !r.equals(*partner))
            return 0;
    }
    return 1;
}

QEL_CompiledCode::QEL_CompiledCode(QEL_Code *program, std::unique_ptr<QEL_DataSegment> seg,
                                   std::unique_ptr<QEL_ParmSnapshot> snap,
                                   const QEL_GlobalDecls *decls, const char *const *writable,
                                   int slot)
    : myData(std::move(seg)), mySnapshot(std::move(snap)), myProgram(program),
      myWritable(writable), mySlot(slot)
{
    if (program)
        myCells = program->getCells();
    if (decls && myData)
        myDecls = std::make_unique<QEL_GlobalDecls>(*decls, *myData);
}

QEL_CompiledCode::~QEL_CompiledCode()
{
    if (myProgram)
        myProgram->forgetCompiled(this);
}

void QEL_CompiledCode::addRef(int change, QEL_Instance *inst)
{
    myRefs += change;
    if (change >= 0)
        return;
    if (myProgram && inst)
        myProgram->removeInstance(inst);
    if (myRefs > 0)
        return;
    // The last reference: every instruction's code hook lets go of its
    // state, then the code goes.
    if (inst) {
        // Hooks find their arguments through the instance, so it points at this code's segment and
        // cells during the loop and gets its own back afterwards. With a null inst no hook runs.
        QEL_DataSegment *savedData = inst->getData();
        QEL_Cell *saved = inst->current;
        inst->setData(myData.get());
        for (size_t i = 0; i < myCells.size(); i++) {
            QEL_Cell &c = myCells[i];
            if (!(c.flags & QEL_CELL_INSTRUCTION) || !c.op)
                continue;
            inst->current = &c;
            if (QEL_CodeHook hook = c.op->getCodeHook())
                hook(*inst, 1);
        }
        inst->current = saved;
        inst->setData(savedData);
    }
    // No member may be touched after this, here or in the caller.
    delete this;
}

void QEL_CompiledCode::setCode(std::vector<QEL_Cell> cells, std::unique_ptr<QEL_DataSegment> seg)
{
    myCells = std::move(cells);
    // A null segment keeps the present one, so the new cells must fit its symbols.
    if (seg)
        myData = std::move(seg);
}
