// A project with every module installed and one channel network ("ch1"
// unless named), for the channel-operator and panel benchmarks; torn down
// with every process-wide root cleared.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "app/AP_Install.h"
#include "ch/CH_Manager.h"
#include "chop/CHOP_Node.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"
#include "util/UT_ErrorManager.h"

struct BenchChopProject {
    explicit BenchChopProject(const char *network = "ch1")
    {
        static const bool wired = (APinstallModules(), true);
        (void)wired;
        director = std::make_unique<OP_Director>("director");
        OPsetRootNetwork(director.get());
        OPsetRootNode(director.get());
        OPsetRootManager(director->getCommandManager());
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = static_cast<OP_Network *>(ch->createNode("ch", network));
    }
    ~BenchChopProject()
    {
        OPsetRootNetwork(nullptr);
        director.reset();
        OPsetRootNode(nullptr);
        OPsetRootManager(nullptr);
        CH_Manager::clearCurrent();
        UTgetErrorManager()->clearErrors();
    }
    CHOP_Node *make(const char *type, const std::string &name)
    {
        return static_cast<CHOP_Node *>(net->createNode(type, name.c_str()));
    }
    // Runs command lines (one a line); their error text.
    std::string run(const std::string &lines)
    {
        std::ostringstream out, err;
        std::istringstream in(lines);
        std::string line;
        while (std::getline(in, line))
            director->getCommandManager()->execute(line.c_str(), 0, &out, &err, 1);
        return err.str();
    }
    std::unique_ptr<OP_Director> director;
    OP_Network *net = nullptr;
};
