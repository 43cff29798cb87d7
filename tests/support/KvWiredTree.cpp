/*
 * Wires the whole program for a test and afterwards brings the operator tables back to their
 * start-up types. The first wireModules call records which types each table holds, and each
 * resetModules removes whatever is not in that record. Types added through addTestType are owned
 * here until that reset. WiredTree ties the steps together: it installs, resets, lets the test add
 * types, then builds a director as the root, and its teardown destroys the director before
 * resetting again.
 */
#include "tests/support/KvWiredTree.h"

#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "op/OP_OperatorType.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Env.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_PtrArray.h"

#include <map>
#include <set>
#include <vector>

namespace kvtest {

namespace {

// Each operator table's types as the process's first start-up left them.
std::map<const OP_OperatorTable *, std::set<const OP_OperatorType *>> &startupTypes()
{
    static std::map<const OP_OperatorTable *, std::set<const OP_OperatorType *>> types;
    return types;
}

// The types tests added through addTestType, with their tables, until the
// next reset.
struct TestType {
    OP_OperatorTable *table;
    // Owns the type; the table pointer is only borrowed.
    std::unique_ptr<OP_OperatorType> type;
};
std::vector<TestType> &testTypes()
{
    static std::vector<TestType> types;
    return types;
}

std::vector<OP_OperatorType *> typesOf(OP_OperatorTable *table)
{
    // The result is a separate list, so restoreTables can remove types from the table while it
    // walks them.
    UT_PtrArray all;
    table->getTypes(all);
    std::vector<OP_OperatorType *> types;
    for (unsigned i = 0; i < all.count(); ++i)
        types.push_back(static_cast<OP_OperatorType *>(all[i]));
    return types;
}

void noteStartupTypes()
{
    std::vector<OP_OperatorTable *> tables;
    OPgetOperatorTables(tables);
    for (OP_OperatorTable *t : tables)
        for (OP_OperatorType *type : typesOf(t))
            startupTypes()[t].insert(type);
}

// Takes the tests' own types out of their tables and frees them, then
// takes out of every family table the types added since start-up (a table
// made since holds none).
void restoreTables()
{
    // The types leave their tables before clear() frees them, so that no table is left pointing at
    // a freed type.
    for (TestType &t : testTypes())
        t.table->removeOperator(t.type.get());
    testTypes().clear();
    std::vector<OP_OperatorTable *> tables;
    OPgetOperatorTables(tables);
    for (OP_OperatorTable *t : tables) {
        const auto kept = startupTypes().find(t);
        // If a table held A and B at start-up and now also holds C, only C is removed. A table
        // with no record loses every type.
        for (OP_OperatorType *type : typesOf(t))
            if (kept == startupTypes().end() || !kept->second.count(type))
                t->removeOperator(type);
    }
}

} // namespace

AP_InstallReport wireModules()
{
    UTsetEnv("KELVO_PATH", (sourceDir() + "/data").c_str());
    AP_InstallReport report = APinstallModules();
    // The static's initializer runs once per process, right after the first install has filled the
    // tables. Later calls skip it, so types that tests add never become part of the record.
    static const bool noted = (noteStartupTypes(), true);
    (void)noted;
    return report;
}

void resetModules()
{
    APresetModules();
    restoreTables();
}

CommandOverride::CommandOverride(CMD_Manager &manager, const char *name,
                                 const char *options, CMD_Handler handler,
                                 CMD_SynthAccess access)
    : myManager(manager), myName(name)
{
    // The old definition is copied out before installCommand replaces it. When no command is
    // found, myHandler stays null, which tells the destructor that there is nothing to put back.
    if (CMD_Command *old = manager.getCommand(manager.findCommand(name, 1))) {
        myOptions = old->getOptions();
        myRefusal = old->getRefusal();
        myHandler = old->getHandler();
        myAccess = old->getSynthAccess();
    }
    manager.installCommand(name, options, handler, access);
}

CommandOverride::~CommandOverride()
{
    if (myHandler)
        myManager.installCommand(myName.c_str(), myOptions.c_str(), myHandler, myAccess,
                                 myRefusal.empty() ? nullptr : myRefusal.c_str());
    else
        myManager.installCommand(myName.c_str(), "", [](CMD_Args &) {}, CMD_SYNTH_ALLOWED);
}

OP_OperatorType *addTestType(OP_OperatorTable *table, OP_OperatorType *type)
{
    // Ownership is taken before the checks, so a null or refusing table still leads to the type
    // being freed on return.
    std::unique_ptr<OP_OperatorType> owned(type);
    if (!table || !table->addOperator(type))
        return nullptr;
    testTypes().push_back({table, std::move(owned)});
    return type;
}

void WiredTree::SetUp()
{
    report = wireModules();
    // Clears what an earlier test left behind. It has to come before addTestFamilies, or the types
    // added there would be removed again.
    resetModules();
    addTestFamilies();
    director = std::make_unique<OP_Director>("director");
    OPsetRootNetwork(director.get());
    OPsetRootNode(director.get());
    OPsetRootManager(director->getCommandManager());
    objects = director->getManager(OP_MANAGER_OBJECTS);
    UTgetErrorManager()->clearErrors();
}

void WiredTree::TearDown()
{
    OPsetRootNetwork(nullptr);
    // The director is destroyed before the reset, so the test's own types outlive the project that
    // may use them.
    director.reset();
    resetModules();
}

} // namespace kvtest
