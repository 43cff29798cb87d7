// A project with every module installed and the director set as the
// process-wide root, for the benchmarks that build their network by
// commands; torn down with every root cleared and the modules reset.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "app/AP_Install.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_Director.h"

struct BenchProject {
    BenchProject()
    {
        APinstallModules();
        director = std::make_unique<OP_Director>("director");
        OPsetRootNetwork(director.get());
        OPsetRootNode(director.get());
        OPsetRootManager(director->getCommandManager());
    }
    ~BenchProject()
    {
        OPsetRootNetwork(nullptr);
        OPsetRootNode(nullptr);
        OPsetRootManager(nullptr);
        director.reset();
        APresetModules();
    }
    BenchProject(const BenchProject &) = delete;
    BenchProject &operator=(const BenchProject &) = delete;

    // Runs command lines, one a line.
    void run(const char *lines)
    {
        std::istringstream in(lines);
        std::string line;
        while (std::getline(in, line))
            director->getCommandManager()->execute(line.c_str(), 0, nullptr, nullptr, 1);
    }

    std::unique_ptr<OP_Director> director;
};
