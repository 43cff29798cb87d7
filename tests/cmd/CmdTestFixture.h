// Test fixture of the command language: every test gets a fresh, current
// command manager whose output and error streams are captured, an empty
// global error list and a cleared expression error number; it leaves no
// current manager behind.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "ch/CH_Install.h"
#include "cmd/CMD_Install.h"
#include "cmd/CMD_Manager.h"
#include "expr/EXPR.h"
#include "expr/EXPR_Install.h"
#include "io/VFS_Install.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Env.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

class CmdTestFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
        // Message texts come through the archive layer.
        kvtest::installModules({&VFSmoduleHooks, &EXPRmoduleHooks, &CHmoduleHooks,
                                &CMDmoduleHooks});
        EXPRerrorNumber = 0;
        UTgetErrorManager()->clearErrors();
        myManager = new CMD_Manager(managerName());
        myManager->makeCurrent();
        myManager->setInteractive(0);
        myManager->setOutputStream(&myOut);
        myManager->setErrorStream(&myErr);
        myManager->setQuitCallback(onQuit, this);
        myManager->setSynthScratchDir(myScratch.path().c_str());
        EXPRerrorNumber = 0;
        UTgetErrorManager()->clearErrors();
    }

    void TearDown() override
    {
        delete myManager;
        myManager = nullptr;
        CH_Manager::clearCurrent();
        EXPRerrorNumber = 0;
        UTgetErrorManager()->clearErrors();
    }

    // Managers of one name share their command set for the process: a
    // fixture that installs commands of its own names a set of its own, so
    // that the other tests see only the built-in commands.
    virtual const char *managerName() const { return "kelvo"; }

    static void onQuit(void *data)
    {
        static_cast<CmdTestFixture *>(data)->myQuits++;
    }

    // Runs each line of script (lines separated by newlines) as a line of
    // the terminal.
    void run(const std::string &script)
    {
        std::istringstream in(script);
        std::string line;
        while (std::getline(in, line))
            myManager->execute(line.c_str());
    }

    std::string out()
    {
        std::string s = myOut.str();
        myOut.str("");
        return s;
    }
    std::string err()
    {
        std::string s = myErr.str();
        myErr.str("");
        return s;
    }

    CMD_Manager &mgr() { return *myManager; }

    CMD_Manager *myManager = nullptr;
    std::ostringstream myOut;
    std::ostringstream myErr;
    kvtest::ScratchDir myScratch;
    int myQuits = 0;
};

// One golden transcript: a script in, the exact output and error text out.
struct CmdTranscript {
    const char *name;
    const char *script;
    const char *out;
    const char *err;
};
