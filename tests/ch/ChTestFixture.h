// Test fixture for the channel classes: every test starts with a fresh,
// current channel manager (600 frames at 60 fps), a cleared expression
// error number and an empty global error list, and leaves no current
// manager behind.
#pragma once

#include "ch/CH_Install.h"
#include "ch/CH_Manager.h"
#include "expr/EXPR_Install.h"
#include "expr/EXPR.h"
#include "io/VFS_Install.h"
#include "util/UT_Env.h"
#include "util/UT_ErrorManager.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

class ChTestFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Message texts come from the source tree's data folder.
        UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
        kvtest::installModules({&VFSmoduleHooks, &EXPRmoduleHooks, &CHmoduleHooks});
        EXPRerrorNumber = 0;
        UTgetErrorManager()->clearErrors();
        myManager = new CH_Manager(1);
        myManager->makeCurrent();
        EXPRerrorNumber = 0;
        UTgetErrorManager()->clearErrors();
    }

    void TearDown() override
    {
        delete myManager;  // clears the current manager pointer
        myManager = nullptr;
        CH_Manager::clearCurrent();
        EXPRerrorNumber = 0;
        UTgetErrorManager()->clearErrors();
    }

    CH_Manager *manager() const { return myManager; }

    CH_Manager *myManager = nullptr;
};
