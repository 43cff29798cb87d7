// The shared fixture of tests that need the program wired as its start-up
// wires it: every module installed through APinstallModules, a project
// (director) made the root, and every module's process-wide state reset
// after each test, the operator tables among it: each holds again the types
// the first start-up gave it. Tests that replace a hook with a fake of their
// own do it inside the test; the next SetUp puts the start-up value back.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/AP_Install.h"
#include "cmd/CMD_Args.h"

class CMD_Manager;
class OP_Director;
class OP_Network;
class OP_OperatorTable;
class OP_OperatorType;

namespace kvtest {

// Start-up as the player does it (the data folder of the source tree on
// the search path first). Tests without a project of their own (a test
// family's root instead of a director) call it in their SetUp and
// resetModules in their TearDown.
AP_InstallReport wireModules();
void resetModules();

// Adds a type a test made to table for the running test: the next reset
// takes it out of the table again and frees it. The type (null when the
// table refused it, which frees it at once).
OP_OperatorType *addTestType(OP_OperatorTable *table, OP_OperatorType *type);

// Replaces a command of a manager's command set while it lives. The sets
// are shared by every manager of a name for the process: when it goes, the
// definition it replaced is installed again (a command it added runs
// nothing afterwards). It must go while the manager is alive.
class CommandOverride {
public:
    CommandOverride(CMD_Manager &manager, const char *name, const char *options,
                    CMD_Handler handler, CMD_SynthAccess access = CMD_SYNTH_ALLOWED);
    ~CommandOverride();
    CommandOverride(const CommandOverride &) = delete;
    CommandOverride &operator=(const CommandOverride &) = delete;

private:
    CMD_Manager &myManager;
    std::string myName, myOptions, myRefusal;
    CMD_Handler myHandler = nullptr;
    CMD_SynthAccess myAccess = CMD_SYNTH_ALLOWED;
};

class WiredTree : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs after start-up, before the project is made: where a test adds
    // types of its own to the tables start-up filled (each family fills
    // its table once, so an installer set here would find it filled).
    virtual void addTestFamilies() {}

    AP_InstallReport report;
    std::unique_ptr<OP_Director> director;
    OP_Network *objects = nullptr;
};

} // namespace kvtest
