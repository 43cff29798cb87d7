// A root network of the test family with the command manager's streams
// captured, for running small scripts and comparing their text exactly.
#pragma once

#include "tests/op/OpTestFamily.h"

#include "ch/CH_Manager.h"
#include "op/OP_Commands.h"
#include "op/OP_RootNetwork.h"

namespace optest {

class OpCommandFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
        root = std::make_unique<OP_RootNetwork>("root", 1.0f);
        root->setOperatorTable(testTable());
        OPsetRootNetwork(root.get());
        obj = static_cast<OP_Network *>(root->createNode("subnet", "obj"));
        mgr = root->getCommandManager();
        OPinstallListCommands(*mgr);
        OPinstallParmCommands(*mgr);
        root->setCurrentNetwork(obj);
        UTgetErrorManager()->clearErrors();
        EXPRerrorNumber = 0;
    }
    void TearDown() override
    {
        OPsetRootNetwork(nullptr);
        root.reset();
        CH_Manager::clearCurrent();
        UTgetErrorManager()->clearErrors();
        EXPRerrorNumber = 0;
    }

    // Runs the lines; returns the output text, the error text in err.
    std::string run(const std::vector<std::string> &lines)
    {
        std::ostringstream out, errs;
        for (const std::string &l : lines)
            mgr->execute(l.c_str(), 0, &out, &errs, 1);
        err = errs.str();
        return out.str();
    }
    std::string run(const std::string &line)
    {
        return run(std::vector<std::string>{line});
    }

    TestNode *make(const char *type, const char *name,
                   OP_Network *in = nullptr)
    {
        return static_cast<TestNode *>((in ? in : obj)->createNode(type, name));
    }

    std::unique_ptr<OP_RootNetwork> root;
    OP_Network *obj = nullptr;
    CMD_Manager *mgr = nullptr;
    std::string err;
};

} // namespace optest
