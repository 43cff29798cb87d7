/*
 * Builds operator types from an index of definitions and cooks the nodes of those types.
 * SOPinstallQELOperators swaps the previous set of types in the operator table for a new one, and
 * construct is the factory each new type is given. A node pins its own type through findHeld, so a
 * type taken out of the table stays valid under its nodes. A cook prepares the output, resolves
 * the point group, builds a command line from the node's parameters and hands it to runProgram.
 * The static list behind typeList links the two halves: the installer fills it and node
 * construction searches it.
 */
#include "sop/SOP_QelScript.h"

#include <algorithm>
#include <vector>

#include "cmd/CMD_Manager.h"
#include "gu/GU_Detail.h"
#include "op/OP_DialogScript.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Template.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// The QEL-defined types: the ones the last installer call made, and every
// one made since start-up as long as something holds it.
struct TypeList {
    // Owning references: clearing this list lets go of the types that no node holds.
    std::vector<std::shared_ptr<OP_ScriptOperatorType>> installed;
    // Weak references, so a type can be found again here without being kept alive by the list.
    std::vector<std::weak_ptr<OP_ScriptOperatorType>> made;
};

TypeList &typeList()
{
    static TypeList list;
    return list;
}

std::shared_ptr<OP_ScriptOperatorType> findHeld(OP_OperatorType *type)
{
    // The node constructor gets a raw pointer, so the owning reference is recovered by comparing
    // addresses. A type that is not in the list gives null and is then not held.
    for (const std::weak_ptr<OP_ScriptOperatorType> &w : typeList().made)
        if (std::shared_ptr<OP_ScriptOperatorType> p = w.lock())
            if (p.get() == type)
                return p;
    return nullptr;
}

} // namespace

SOP_QelTypeHold::SOP_QelTypeHold(OP_OperatorType *type) : myType(findHeld(type)) {}

SOP_QelTypeHold::~SOP_QelTypeHold() = default;

SOP_QelScript::SOP_QelScript(OP_Network *parent, const char *name, OP_OperatorType *type)
    : SOP_QelTypeHold(type), SOP_QelBase(parent, name, type)
{
}

SOP_QelScript::~SOP_QelScript() = default;

OP_Node *SOP_QelScript::construct(OP_Network *parent, const char *name, OP_OperatorType *type)
{
    return new SOP_QelScript(parent, name, type);
}

int SOP_QelScript::editFunction(void *node, int index, float time)
{
    return SOP_QelBase::reloadFunctions(node, index, time);
}

PRM_Template *SOPgetQelScriptTemplates()
{
    static PRM_Name group("qel_group", "Point Group");
    static PRM_Name edit("qel_edit", "Edit QEL Function");
    static PRM_Name reload("qel_reload", "Re-load QEL Functions");
    static PRM_Template t[] = {
        PRM_Template(PRM_WORD_STRING, 1, &group, nullptr, &SOPallGroupMenu()),
        PRM_Template(PRM_WORD_BUTTON, 2, 1, &edit, nullptr, nullptr, nullptr,
                     SOP_QelScript::editFunction),
        PRM_Template(PRM_WORD_BUTTON, 1, &reload, nullptr, nullptr, nullptr,
                     SOP_QelBase::reloadFunctions),
        PRM_Template()};
    return t;
}

int SOP_QelScript::cookGeometry(OP_Context &ctx)
{
    if (lockInputs(ctx) >= UT_SEVERITY_ERROR) {
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    // A type without inputs (a generator) starts from an empty detail.
    if (getInput(0))
        copyInputForRun(ctx);
    else
        gdp->clear();

    // A definition that could not be read leaves the type without
    // parameters, not even the shared ones: nothing can run.
    const PRM_ParmList *parms = getParmList();
    // Checked before parameter 0 is read below, because that index assumes the shared parameters
    // are there.
    if (!parms || parms->getEntries() < SOP_QEL_SCRIPT_BASE_PARMS) {
        UTaddError("SOP", SOP_ERR_TEXT, "The definition of this type could not be read.");
        unlockInputs();
        stealGlobalErrors();
        return getErrorManager().getSeverity();
    }
    UT_String pattern;
    evalString(pattern, 0, 0, ctx.time);
    stealGlobalErrors();
    bool run = false;
    const GB_PointGroup *group = nullptr;
    if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR) {
        run = true;
        // An empty pattern leaves group null, which runProgram takes as every point.
        if (pattern.buffer() && *pattern.buffer()) {
            group = parsePointGroups(pattern.buffer());
            if (!group) {
                UTaddError("SOP", SOP_ERR_BAD_POINT_GROUP, pattern.buffer());
                run = false;
            } else if (group->entries() == 0) {
                // A group without points skips the run and adds no error, so the output stays as
                // it was prepared above. It must not reach runProgram as null, which would process
                // every point.
                run = false;
            }
        }
        if (run) {
            UT_Interrupt *boss = ctx.interrupt;
            if (boss && boss->opInterrupt())
                run = false;
        }
    }
    if (run) {
        const auto *type = dynamic_cast<const OP_ScriptOperatorType *>(getOperator());
        UT_String command;
        if (!OPbuildScriptArguments(command, this, ctx.time, SOP_QEL_SCRIPT_BASE_PARMS,
                                    SOP_QEL_SCRIPT_ARGS_END)) {
            // Errors raised while the command was built are taken over first, so the general
            // message is added only when nothing more specific was reported.
            stealGlobalErrors();
            if (getErrorManager().getSeverity() < UT_SEVERITY_ERROR)
                UTaddError("SOP", SOP_ERR_TEXT,
                           "A parameter of this type cannot be handed to its QEL program.");
            run = false;
        }
        stealGlobalErrors();
        if (run && getErrorManager().getSeverity() < UT_SEVERITY_ERROR)
            runProgram(ctx, group, command, type && type->isUntrustedContent());
    }
    // The inputs stay locked until the run is over, since the program's variables can be bound to
    // them.
    unlockInputs();
    stealGlobalErrors();
    return getErrorManager().getSeverity();
}

int SOPinstallQELOperators(OP_OperatorTable *table)
{
    if (!table)
        return 0;
    QELfreeSopContext();
    // The kind of file the definitions' functions live in (no effect here).
    OPregisterQelFunctionKind("qel/Sop", "sop", ".qfl", "QEL Sop Function", 0, 1);
    TypeList &list = typeList();
    // The table is given raw pointers, so the types leave it before the clear below, which may
    // destroy them.
    for (const std::shared_ptr<OP_ScriptOperatorType> &t : list.installed)
        table->removeOperator(t.get());
    list.installed.clear();
    // This follows the clear, so types that only the installer held have expired by now and are
    // dropped, while those with living nodes can still be found by findHeld.
    list.made.erase(std::remove_if(list.made.begin(), list.made.end(),
                                   [](const std::weak_ptr<OP_ScriptOperatorType> &w) {
                                       return w.expired();
                                   }),
                    list.made.end());

    CMD_Manager *cmd = CMD_Manager::getContext();
    OP_ScriptRecordList records;
    OPreadScriptTypeIndex("qel/QELsop", records, nullptr,
                          cmd ? cmd->getDataAccess() : VFS_Access::trusted());
    int added = 0;
    for (const std::unique_ptr<OP_ScriptTypeRecord> &r : records) {
        if (!r->name.buffer() || !*r->name.buffer())
            continue;
        // A negative maximum asks for the upper bound, so -1 becomes 9999.
        int maxInputs = r->maxInputs < 0 ? SOP_QEL_MAX_INPUTS
                                         : std::min(r->maxInputs, SOP_QEL_MAX_INPUTS);
        int minInputs = std::max(r->minInputs, 1);
        // A type that takes no input generates its geometry: it needs none.
        if (maxInputs == 0)
            minInputs = 0;
        // Keeps the minimum within the maximum: a record with minimum 3 and maximum 2 ends with 2
        // and 2, and one with minimum 0 and maximum 4 ends with 1 and 4.
        minInputs = std::min(minInputs, maxInputs);
        const char *label = r->label.buffer() && *r->label.buffer() ? r->label.buffer()
                                                                   : r->name.buffer();
        std::shared_ptr<OP_ScriptOperatorType> type(OPnewScriptOperatorType(
            r->file.buffer(), r->name.buffer(), label, SOP_QelScript::construct, minInputs,
            maxInputs, 0u, SOPgetQelScriptTemplates()));
        // The program is named by the type's dialog script when it is
        // read; until then, and when it cannot be read, it is "qel".
        type->setScriptName("qel");
        type->setIconName(r->iconOr("qel"));
        // A type the table refuses enters neither list, so its last reference here goes at the end
        // of this pass.
        if (!table->addOperator(type.get()))
            continue;
        list.installed.push_back(type);
        list.made.push_back(type);
        added++;
    }
    return added;
}

int SOPcountLiveQelTypes()
{
    int n = 0;
    // Walks the made list, so a type from an earlier installer call is counted too while a node
    // holds it.
    for (const std::weak_ptr<OP_ScriptOperatorType> &w : typeList().made)
        n += !w.expired();
    return n;
}
