/*
 * Fills a context with its ops and keeps the table of programs loaded into it. addOpGroups takes
 * library ops first, then the control ops, the registered groups in a fixed order and the SSE
 * variants; an op whose text is already present replaces the earlier one, so this order decides
 * which one stays. Library ops share one evaluator, which finds its per-instruction data in the
 * shared QELstate through a slot number that the code hook stores in the first argument cell.
 * Group functions must therefore be set before addOpGroups runs, and the hook must run before the
 * evaluator.
 */
#include "qel/QEL_Context.h"

#include "qel/QEL_Code.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_State.h"

#include "io/UT_SearchPath.h"
#include "io/VFS_Archive.h"
#include "util/UT_Env.h"
#include "util/UT_String.h"

#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>

namespace {

// Entries 0 to 8 of fn follow theGroupOrder, and entry 9 holds the second noise function.
struct GroupTable {
    QEL_GroupFn fn[12] = {};
    QEL_GroupFn sse = nullptr;
};

GroupTable &groupTable()
{
    // Built at the first call, so a group can register from a static initialiser whatever the
    // order in which the files are initialised.
    static GroupTable table;
    return table;
}

// Registration order of the groups after the control ops.
const int theGroupOrder[] = {QEL_GROUP_ARITHMETIC, QEL_GROUP_MATH,   QEL_GROUP_LOGIC,
                             QEL_GROUP_PRINT,      QEL_GROUP_SPACE,  QEL_GROUP_SPLINE,
                             QEL_GROUP_STRING,     QEL_GROUP_TEXTURE, QEL_GROUP_NOISE};

// Gives the table entry of a group bit, or -1 for a bit that theGroupOrder does not list, which
// the setter then ignores.
int groupSlot(int bit, bool second)
{
    for (int i = 0; i < 9; i++)
        if (theGroupOrder[i] == bit)
            return second ? 9 : i;
    return -1;
}

// Copied by the QEL_Context constructor, so a later change does not reach contexts that already
// exist.
QEL_LineSourceFactory theDefaultFactory = nullptr;

// Library ops.

void libraryHook(QEL_Instance &inst, int release)
{
    QEL_State &st = QELstate();
    // The first argument cell carries the state: QEL_CELL_STATE marks it as set up and count holds
    // the slot. An op without arguments has no such cell and gets no state.
    QEL_Cell &cell = inst.current[1];
    if (!inst.current->op || inst.current->count < 1)
        return;
    if (!release) {
        // A repeated set-up call must not run init again, as the slot of the first record would be
        // lost.
        if (cell.flags & QEL_CELL_STATE)
            return;
        cell.flags |= QEL_CELL_STATE;
        const QEL_OpSignature *sig = nullptr;
        for (int i = (int)st.signatures.size() - 1; i >= 0 && !sig; i--)
            if (st.signatures[i]->plain == inst.current->op->getText())
                sig = st.signatures[i].get();
        if (!sig)
            return;
        auto rec = std::make_unique<QEL_LibraryState>();
        rec->sig = sig;
        rec->data = sig->def.init ? sig->def.init() : nullptr;
        int slot = -1;
        // Slots emptied by a release are reused before the table grows: with slots 0 and 2 taken
        // and 1 empty, the new record goes to 1. Records never move to another slot, so the
        // numbers kept in other cells stay valid.
        for (size_t i = 0; i < st.libraryStates.size() && slot < 0; i++)
            if (!st.libraryStates[i])
                slot = (int)i;
        if (slot < 0) {
            slot = (int)st.libraryStates.size();
            st.libraryStates.emplace_back();
        }
        st.libraryStates[slot] = std::move(rec);
        cell.count = (uint16_t)slot;
    } else {
        if (!(cell.flags & QEL_CELL_STATE))
            return;
        cell.flags &= ~QEL_CELL_STATE;
        size_t slot = cell.count;
        if (slot < st.libraryStates.size() && st.libraryStates[slot]) {
            QEL_LibraryState &rec = *st.libraryStates[slot];
            if (rec.sig->def.cleanup)
                rec.sig->def.cleanup(rec.data);
            // The slot is emptied but not erased, since erasing would shift the slots behind it.
            st.libraryStates[slot].reset();
        }
    }
}

int libraryEval(QEL_Instance &inst, QEL_Mask &mask)
{
    QEL_State &st = QELstate();
    int argc = inst.current->count;
    QEL_Cell &first = inst.current[1];
    size_t slot = first.count;
    // Without a usable state the library function is not called, but the result still covers the
    // op cell and its arguments.
    if (argc < 1 || !(first.flags & QEL_CELL_STATE) || slot >= st.libraryStates.size() ||
        !st.libraryStates[slot])
        return argc + 1;
    QEL_LibraryState &rec = *st.libraryStates[slot];
    if ((int)rec.sig->sizes.size() < argc)
        return argc + 1;
    std::vector<void *> p(argc);
    std::vector<int> stride(argc);
    std::vector<bool> isString(argc);
    bool anyStride = false;
    QEL_DataSegment *seg = inst.getData();
    for (int k = 0; k < argc; k++) {
        int sym = inst.current[k + 1].value;
        p[k] = seg->getValue(sym);
        isString[k] = seg->getType(sym) == QEL_TYPE_STRING;
        // The step in bytes between elements. Uniform arguments and strings get 0, so the function
        // sees the same entry for each element. With a size of 12, a varying argument of element 3
        // lies 36 bytes in.
        stride[k] = !isString[k] && (inst.current[k + 1].flags & QEL_CELL_VARYING)
                        ? rec.sig->sizes[k] : 0;
        anyStride |= stride[k] != 0;
    }
    // The function may put another pointer in a string's entry, so strings are written back to the
    // segment after a call; other arguments move on to the next element.
    auto storeStrings = [&]() {
        for (int k = argc - 1; k >= 0; k--) {
            if (isString[k])
                seg->setValue(inst.current[k + 1].value, p[k]);
            else
                p[k] = static_cast<char *>(p[k]) + stride[k];
        }
    };
    if (anyStride) {
        for (int e = 0; e < mask.n; e++) {
            // A nonzero mask byte means the element is switched off. The pointers still advance
            // below, or the following elements would use the wrong data.
            if (!mask.bytes[e])
                rec.sig->def.eval(argc, p.data(), rec.data);
            storeStrings();
        }
    } else if (mask.inactive < mask.n) {
        // With no varying argument one call serves all elements, and it is skipped when the mask
        // has switched off every one.
        rec.sig->def.eval(argc, p.data(), rec.data);
        storeStrings();
    }
    return argc + 1;
}

// Answers whether the file could be read (a file already being read, or
// one past the include depth, is refused).
bool readLibraryList(const char *path, int depth, std::vector<std::string> &open)
{
    // Include chains are bounded and never reopen a file being read.
    if (depth > 16)
        return false;
    // The list holds just the chain of files being read, so a file may be included twice side by
    // side but not from within itself.
    for (const std::string &o : open)
        if (o == path)
            return false;
    VFS_Archive *arch = vfsGetArchive(0);
    if (!arch)
        return false;
    VFS_Entry *entry = nullptr;
    std::istream *in = arch->openStream(path, &entry, 8);
    if (!in)
        return false;
    open.push_back(path);
    std::string line;
    std::vector<std::string> includes;
    int lines = 0;
    // Lines past 100000 are ignored, and a longer line is cut to 512 bytes before its comment is
    // removed.
    while (lines++ < 100000 && std::getline(*in, line)) {
        if (line.size() > 512)
            line.resize(512);
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        UT_String text(line.c_str(), 1);
        char *words[64];
        int n = text.parseArgs(words, 64);
        if (n >= 2 && !strcmp(words[0], "include"))
            includes.push_back(words[1]);
        // Other lines name libraries, which the player does not load.
    }
    // Closed before the includes are followed, so a deep chain holds one stream open at a time.
    arch->closeStream(in, entry);
    for (const std::string &inc : includes)
        readLibraryList(inc.c_str(), depth + 1, open);
    open.pop_back();
    return true;
}

} // namespace

int QELcontextBit(const char *name)
{
    static const struct { const char *name; int bit; } table[] = {
        {"Surface", QEL_CTX_SURFACE}, {"Displacement", QEL_CTX_DISPLACEMENT},
        {"Light", QEL_CTX_LIGHT},     {"Shadow", QEL_CTX_SHADOW},
        {"Fog", QEL_CTX_FOG},         {"Chop", QEL_CTX_CHOP},
        {"Cop", QEL_CTX_COP},         {"Pop", QEL_CTX_POP},
        {"Sop", QEL_CTX_SOP}};
    for (auto &e : table)
        if (name && !strcmp(name, e.name))
            return e.bit;
    return 0;
}

// The second flag counts for the noise group alone; with another bit the function goes to that
// group's ordinary entry.
void QELsetOpGroupFunction(int bit, QEL_GroupFn fn, bool second)
{
    int slot = groupSlot(bit, second && bit == QEL_GROUP_NOISE);
    if (slot >= 0)
        groupTable().fn[slot] = fn;
}

void QELsetSSEOpFunction(QEL_GroupFn fn) { groupTable().sse = fn; }

void QELsetDefaultLineSourceFactory(QEL_LineSourceFactory f) { theDefaultFactory = f; }
QEL_LineSourceFactory QELgetDefaultLineSourceFactory() { return theDefaultFactory; }

bool QELoldDerivatives() { return QELstate().oldDeriv; }

bool QELreadOpLibraryList(const char *path)
{
    if (!path)
        return false;
    std::vector<std::string> open;
    return readLibraryList(path, 0, open);
}

void QELaddLibraryOps(QEL_Context &ctx)
{
    QEL_State &st = QELstate();
    int bit = QELcontextBit(ctx.getName());
    if (st.readLibraryList) {
        // Cleared before reading, so the list is tried once per state, even if no file is found.
        st.readLibraryList = false;
        if (char *path = UTfindPathFile("qel/QELdso", nullptr)) {
            QELreadOpLibraryList(path);
            free(path);
        }
    }
    if (!bit)
        return;
    for (int i = (int)st.signatures.size() - 1; i >= 0; i--) {
        QEL_OpSignature &sig = *st.signatures[i];
        if (!(sig.valid & bit))
            continue;
        // Just classified ops may be folded and may have uniform results; the others are marked as
        // always varying, so the optimiser leaves their calls in place.
        bool classified = sig.markers > 0 && sig.def.level >= 2;
        QEL_Op *op = new QEL_Op(ctx, sig.args, sig.plain.c_str(), libraryEval, nullptr,
                                nullptr, nullptr, libraryHook,
                                classified ? 0u : (unsigned)QEL_OP_ALWAYS_VARYING,
                                classified ? QEL_OPT_ORDINARY : QEL_OPT_NEVER_FOLD);
        if (!sig.refList.empty())
            op->setRefList(sig.refList.data());
    }
}

QEL_Context::QEL_Context(const char *name) : myName(name ? name : "")
{
    QEL_State &st = QELstate();
    // The environment is read once, so contexts created later share the same setting.
    if (!st.oldDerivSet) {
        st.oldDerivSet = true;
        st.oldDeriv = UTgetEnv("KELVO_QEL_OLD_DERIV") != nullptr;
    }
    // The 4-wide float variants need SSE, which every x86-64 processor has.
#if defined(__SSE__)
    if (!UTgetEnv("KELVO_DISABLE_XMMX") && !UTgetEnv("KELVO_DISABLE_CPUID"))
        myLevel = 2;
#endif
    myFactory = theDefaultFactory;
}

QEL_Context::~QEL_Context()
{
    // The code table holds plain pointers into myPrograms and goes first. Programs go before the
    // ops because their cells point at ops, whose code hooks are called when compiled code is
    // released.
    myCodeTable.clear();
    myPrograms.clear();
    myOpTable.clear();
    myOps.clear();
}

void QEL_Context::addOpGroups(int mask)
{
    QELaddLibraryOps(*this);
    if (mask & QEL_GROUP_CONTROL)
        QELaddControlOps(*this);
    GroupTable &t = groupTable();
    for (int i = 0; i < 9; i++) {
        if ((mask & theGroupOrder[i]) && t.fn[i])
            t.fn[i](*this);
        if (theGroupOrder[i] == QEL_GROUP_NOISE && (mask & QEL_GROUP_NOISE) && t.fn[9])
            t.fn[9](*this);
    }
    // Runs last, so that a variant with the text of an op added above takes its place.
    if (myLevel == 2 && t.sse)
        t.sse(*this);
}

// Takes ownership of op. A replacement keeps the index of the old op, which is deleted, so ops
// must not be replaced once cells point at them.
void QEL_Context::addOp(QEL_Op *op)
{
    auto it = myOpTable.find(op->getText());
    if (it != myOpTable.end()) {
        int index = it->second->getIndex();
        op->setIndex(index);
        myOps[index].reset(op);
        it->second = op;
        return;
    }
    op->setIndex((int)myOps.size());
    myOps.emplace_back(op);
    myOpTable[op->getText()] = op;
}

QEL_Op *QEL_Context::findOp(const char *text) const
{
    if (!text)
        return nullptr;
    auto it = myOpTable.find(text);
    return it == myOpTable.end() ? nullptr : it->second;
}

int QEL_Context::findGlobal(const char *name) const
{
    // Searches from the end, so the highest index wins for a repeated name; a null name gives -1.
    for (int i = getNumGlobals() - 1; i >= 0; i--)
        if (name && !strcmp(getGlobalName(i), name))
            return i;
    return -1;
}

void QEL_Context::addCode(QEL_Code *code)
{
    // The table does not own the program. A second program with the same name and origin takes
    // over the entry, while the same name with another origin gets its own.
    myCodeTable[{code->getName(), code->getOrigin()}] = code;
}

void QEL_Context::removeCode(const char *name, const std::string &origin)
{
    if (name)
        myCodeTable.erase({name, origin});
}

QEL_Code *QEL_Context::lookupCode(const char *name, const std::string &origin) const
{
    auto it = myCodeTable.find({name ? name : "", origin});
    return it == myCodeTable.end() ? nullptr : it->second;
}

QEL_Code *QEL_Context::adoptCode(std::unique_ptr<QEL_Code> code)
{
    myPrograms.push_back(std::move(code));
    // The pointer stays valid when myPrograms grows, since the vector moves its owners and not the
    // programs.
    return myPrograms.back().get();
}

void QEL_Context::dump(std::ostream &os) const
{
    if (myCodeTable.empty())
        return;
    os << ">> QEL " << myName << " context\n";
    // "%20s %s": the name right-aligned in 20 columns, never cut.
    for (auto &e : myCodeTable) {
        const std::string &name = e.first.first;
        os << "  ";
        // A name of 5 characters gets 15 spaces in front; one of 20 or more gets none.
        if (name.size() < 20)
            os << std::string(20 - name.size(), ' ');
        os << name << ' ' << e.second->myFilePath << "\n";
    }
}

void QEL_Context::printInfo(std::ostream &os) const
{
    os << "QEL context " << myName << "\n";
    os << "  Globals:\n";
    for (int i = 0; i < getNumGlobals(); i++) {
        // Bit 2 marks a writable global, so an access of 3 prints as writable and 1 does not.
        int access = getGlobalAccess(i);
        os << "    " << QELtypeName(getGlobalType(i)) << " " << getGlobalName(i)
           << ((getGlobalStorage(i) == QEL_STORE_GVARIABLE) ? " (varying" : " (uniform")
           << ((access & 2) ? ", writable)" : ")") << "\n";
    }
    os << "  Functions:\n";
    // Listed by index, so a replaced op appears at the place of the one it replaced.
    for (const auto &op : myOps)
        os << "    " << op->getText() << "\n";
}
