#include "qel/QEL_Install.h"

#include "qel/QEL_Code.h"
#include "qel/QEL_Context.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_GeoBinding.h"
#include "qel/QEL_Library.h"
#include "qel/QEL_Op.h"
#include "qel/QEL_State.h"

#include "op/OP_Director.h"
#include "util/UT_HookList.h"

#include <ostream>

namespace {

QEL_Context *theFamilies[4] = {nullptr, nullptr, nullptr, nullptr};
QEL_Context *(*theMakers[4])() = {nullptr, nullptr, nullptr, nullptr};
const char theFamilyLetters[4] = {'s', 'p', 'c', 'h'};

int familySlot(char f)
{
    for (int i = 0; i < 4; i++)
        if (theFamilyLetters[i] == f)
            return i;
    return -1;
}

// Argument type codes of the listing: 0 int, 1 float, 2 vector, 3 vector4,
// 4 string, 5 matrix3, 6 matrix.
int listingType(char letter)
{
    switch (letter) {
    case 'I': return 0;
    case 'F': return 1;
    case 'V': return 2;
    case 'P': return 3;
    case 'S': return 4;
    case '3': return 5;
    case '4': return 6;
    default: return -1;
    }
}

void qelInstructions(std::vector<OP_QelInstructionInfo> &out)
{
    for (int i = 0; i < QELgetNumOpDefinitions(); i++) {
        const QEL_OpSignature *sig = QELgetOpSignature(i);
        if (!sig || !sig->valid)
            continue;
        OP_QelInstructionInfo info;
        size_t at = sig->plain.find('@');
        info.name = sig->plain.substr(0, at);
        std::string letters = at == std::string::npos ? "" : sig->plain.substr(at + 1);
        for (size_t k = 0; k < letters.size(); k++)
            info.argTypes.push_back(listingType(letters[k]));
        info.argWritten.assign(letters.size(), false);
        for (int r : sig->refList) {
            if (r == QEL_REFLIST_END)
                break;
            int idx = r >= 0 ? r : -(r + 1);
            if (idx < (int)letters.size())
                info.argWritten[idx] = true;
        }
        info.source = sig->source;
        info.contextFlags = (unsigned)sig->def.contextMask;
        out.push_back(std::move(info));
    }
}

void qelContextInfo(char family, std::ostream &os)
{
    int slot = familySlot(family);
    if (slot < 0)
        return;
    if (!theFamilies[slot] && theMakers[slot])
        theFamilies[slot] = theMakers[slot]();
    if (!theFamilies[slot])
        return;
    // The family's globals and functions.
    theFamilies[slot]->printInfo(os);
}

} // namespace

void QELregisterFamilyContext(char family, QEL_Context *ctx)
{
    int slot = familySlot(family);
    if (slot >= 0)
        theFamilies[slot] = ctx;
}

void QELregisterFamilyContextMaker(char family, QEL_Context *(*make)())
{
    int slot = familySlot(family);
    if (slot >= 0)
        theMakers[slot] = make;
}

void QELinstall()
{
    QELsetVaryingSize(256);
    // Messages go to standard error; a family puts its own handlers in
    // around loading and running a program.
    QELsetErrorHandler(QELprintMessage);
    QELsetWarningHandler(QELprintMessage);
    QELinstallLibrary();
    if (!QELgetDefaultLineSourceFactory())
        QELsetDefaultLineSourceFactory(QELpreprocessedSource);
    // qelinfo lists the surface and particle contexts, made on first use.
    QELregisterFamilyContextMaker('s', QELgetSopContext);
    QELregisterFamilyContextMaker('p', QELgetPopContext);
    OP_ProjectInfoHooks info = OPgetProjectInfoHooks();
    info.qelInstructions = qelInstructions;
    info.qelContextInfo = qelContextInfo;
    OPsetProjectInfoHooks(info);
}

void QELlistHooks(UT_HookList &list)
{
    // The op groups of the function library.
    list.add("QELsetOpGroupFunction", true);
    list.add("QELsetSSEOpFunction", true);
    // Programs are read through the preprocessor.
    list.add("QELsetDefaultLineSourceFactory",
             QELgetDefaultLineSourceFactory() != nullptr);
    // Families install their message handlers around loading and running;
    // between those, the runtime's own handler writes to standard error.
    list.add("QELsetErrorHandler", QELgetErrorHandler() != nullptr);
    list.add("QELsetWarningHandler", QELgetWarningHandler() != nullptr);
}

const UT_ModuleHooks QELmoduleHooks = {"qel", QELinstall, QELlistHooks, QELresetState};
