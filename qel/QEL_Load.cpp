// Finding and reading programs, and making instances on shared compiled
// codes.
#include "qel/QEL_Code.h"
#include "qel/QEL_CompiledCode.h"
#include "qel/QEL_Context.h"
#include "qel/QEL_InputSource.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_State.h"

#include "cmd/CMD_Manager.h"

#include <string>

namespace {

// The writable-globals list that stands for none: one list for the whole
// process, so that codes made without a list share it.
const char *const theNoWritable[1] = {nullptr};

} // namespace

// Reads a program without looking for a copy already held; findCode does that first. The
// unique_ptr frees the half-made code when loading fails, and adoptCode takes it over on success,
// so the caller gets a pointer it does not own.
QEL_Code *QEL_Context::readCode(const char *name, bool interfaceOnly,
                                const VFS_Access *access)
{
    if (!name || !QELcheckThread())
        return nullptr;
    auto code = std::make_unique<QEL_Code>(*this);
    int ok = interfaceOnly ? code->loadInterface(name, access) : code->load(name, access);
    if (!ok) {
        QELerror(QEL_ERR_PATH, "Unable to load %s", name);
        return nullptr;
    }
    // The origin comes from the access, as in findCode's lookup, so one name asked for under
    // another origin is looked up separately.
    code->setOrigin(QELreadOrigin(access));
    code->setReadAccess(access ? *access : CMDdataAccess());
    // Text from standard input leaves the code unnamed; createInstance then calls it "the program"
    // in its message.
    if (!QELisStdin(name))
        code->setName(name);
    QEL_Code *p = adoptCode(std::move(code));
    addCode(p);
    return p;
}

QEL_Code *QEL_Context::findCode(const char *name, const VFS_Access *access)
{
    if (QEL_Code *c = lookupCode(name, QELreadOrigin(access)))
        return c;
    return readCode(name, false, access);
}

QEL_Code *QEL_Context::loadCode(const char *name) { return readCode(name, false, nullptr); }

QEL_Code *QEL_Context::loadCodeInterface(const char *name)
{
    return readCode(name, true, nullptr);
}

QEL_Instance *QEL_Context::loadProgram(int argc, const char *const *argv,
                                       const QEL_GlobalDecls *decls,
                                       const char *const *writable, int varyingSize,
                                       const VFS_Access *access)
{
    if (argc <= 0 || !argv || !argv[0])
        return nullptr;
    QEL_Code *code = findCode(argv[0], access);
    if (!code)
        return nullptr;
    // A missing list becomes the shared one because createInstance compares lists by address.
    return code->createInstance(argc, argv, decls, writable ? writable : theNoWritable,
                                varyingSize);
}

// Makes an instance on a compiled code that fits the declarations, writable list and argument
// values, or compiles a new one. Returns null on the wrong thread or when preparing a new code
// reports an error.
QEL_Instance *QEL_Code::createInstance(int argc, const char *const *argv,
                                       const QEL_GlobalDecls *decls,
                                       const char *const *writable, int varyingSize)
{
    if (!QELcheckThread())
        return nullptr;
    if (!writable)
        writable = theNoWritable;
    auto seg = std::make_unique<QEL_DataSegment>(&myData);
    std::vector<bool> bits;
    // Declarations that match nothing in this program count as none, so such a call can share the
    // code compiled without declarations.
    if (decls && decls->countMatches(*seg, bits) == 0)
        decls = nullptr;
    if (decls)
        seg->applyDecls(*decls);
    // Arguments are bound before the snapshot is taken, since the snapshot is what tells one set
    // of argument values from another in the search below.
    seg->bindArgs(argc, argv);
    auto snap = std::make_unique<QEL_ParmSnapshot>(*seg);

    QEL_CompiledCode *found = nullptr;
    int emptySlot = -1;
    for (int i = (int)myCompiled.size() - 1; i >= 0; i--) {
        QEL_CompiledCode *c = myCompiled[i];
        if (!c) {
            // The walk runs downwards, so the highest free slot is kept: with slots A, empty, B,
            // empty it is slot 3.
            if (emptySlot < 0)
                emptySlot = i;
            continue;
        }
        // This compares addresses, not contents: two equal lists stored in different places do not
        // share a code.
        if (found || c->getWritable() != writable)
            continue;
        bool declsMatch = decls ? decls->sameAs(bits, *c) != 0 : c->getDecls() == nullptr;
        if (declsMatch && c->getSnapshot().matches(*snap))
            found = c;
    }
    bool fresh = false;
    if (!found) {
        int slot = emptySlot;
        if (slot < 0) {
            slot = (int)myCompiled.size();
            // The list grows by 64 slots when full.
            if (myCompiled.size() == myCompiled.capacity())
                myCompiled.reserve(myCompiled.size() + 64);
            myCompiled.push_back(nullptr);
        }
        // The segment and snapshot move into the new code; when a match was found they are simply
        // dropped at return.
        found = new QEL_CompiledCode(this, std::move(seg), std::move(snap), decls, writable,
                                     slot);
        myCompiled[slot] = found;
        fresh = true;
    }
    QEL_Instance *inst = new QEL_Instance(this, found);
    addInstance(inst);
    if (fresh) {
        // Errors are detected by comparing counts before and after, so errors reported earlier do
        // not make this instance fail. Only a fresh code is prepared; an instance on a found code
        // is returned as it is.
        unsigned errors = QELerrorCount();
        inst->prepare(varyingSize, writable);
        // The values every run takes are bounded before the first run
        // takes them.
        if (QELerrorCount() == errors && inst->getData() &&
            inst->getData()->runBytes() > (std::size_t)QELstate().runBytesBudget)
            QELerror(QEL_ERR_SYNTAX, "%s",
                     ("QEL: " + (myName.empty() ? std::string("the program") : myName) +
                      " needs " +
                      std::to_string(inst->getData()->runBytes()) +
                      " bytes of values a run, more than " +
                      std::to_string(QELstate().runBytesBudget))
                         .c_str());
        if (QELerrorCount() != errors) {
            delete inst;
            return nullptr;
        }
    }
    return inst;
}
