/*
 * Reports to the given hook list whether the export hook is currently set.
 */
#include "prm/PRM_Install.h"

#include "prm/PRM_Animated.h"
#include "util/UT_HookList.h"

void PRMlistHooks(UT_HookList &list)
{
    list.add("PRMsetExportHook", PRMgetExportHook() != nullptr);
}

const UT_ModuleHooks PRMmoduleHooks = {"prm", nullptr, PRMlistHooks, nullptr};
