#include "tests/support/KvWiredTree.h"

#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"
#include "op/OP_Node.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Env.h"
#include "util/UT_ErrorManager.h"

namespace kvtest {

AP_InstallReport wireModules()
{
    UTsetEnv("KELVO_PATH", (sourceDir() + "/data").c_str());
    return APinstallModules();
}

void resetModules()
{
    APresetModules();
}

void WiredTree::SetUp()
{
    report = wireModules();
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
    director.reset();
    resetModules();
}

} // namespace kvtest
