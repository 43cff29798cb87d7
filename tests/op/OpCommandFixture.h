// A root network of the test family with the command manager's streams
// captured, for running small scripts and comparing their text exactly.
#pragma once

#include "tests/op/OpTestFamily.h"

#include "ch/CH_Manager.h"
#include "op/OP_Commands.h"
#include "op/OP_RootNetwork.h"

namespace optest {

class OpCommandFixture : public OpRootFixture {
public:
    void SetUp() override
    {
        OpRootFixture::SetUp();
        mgr = root->getCommandManager();
        OPinstallListCommands(*mgr);
        OPinstallParmCommands(*mgr);
        root->setCurrentNetwork(obj);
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

    CMD_Manager *mgr = nullptr;
    std::string err;
};

} // namespace optest
