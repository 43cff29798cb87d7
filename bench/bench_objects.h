// What the benchmarks over object networks share: a project whose root
// holds the object network, wired once by the player's start-up (which
// fills the object and surface tables), taken down after the run.
#pragma once

#include "app/AP_Install.h"
#include "ch/CH_Manager.h"
#include "op/OP_Director.h"
#include "op/OP_Network.h"
#include "util/UT_ErrorManager.h"

#include <memory>

struct BenchObjectProject {
    BenchObjectProject()
    {
        static const bool wired = (APinstallModules(), true);
        (void)wired;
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
