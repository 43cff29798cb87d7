// What the benchmarks over object networks share: a project whose root
// holds the object network, with the channel and command services and the
// object operators (with the surface operators beside them) installed,
// taken down after the run.
#pragma once

#include "ch/CH_Install.h"
#include "ch/CH_Manager.h"
#include "cmd/CMD_Install.h"
#include "obj/OBJ_Table.h"
#include "op/OP_Director.h"
#include "sop/SOP_Table.h"
#include "util/UT_ErrorManager.h"

#include <memory>

struct BenchObjectProject {
    BenchObjectProject()
    {
        CHinstall();
        CMDinstall();
        OPsetFamilyInstaller(OP_MANAGER_OBJECTS, OBJaddOperators);
        OBJsetSopInstaller(SOPinstallOperators);
        director = std::make_unique<OP_Director>("director");
        OPsetRootNetwork(director.get());
        objects = director->getManager(OP_MANAGER_OBJECTS);
    }
    ~BenchObjectProject()
    {
        OPsetRootNetwork(nullptr);
        director.reset();
        CH_Manager::clearCurrent();
        UTgetErrorManager()->clearErrors();
    }
    std::unique_ptr<OP_Director> director;
    OP_Network *objects = nullptr;
};
