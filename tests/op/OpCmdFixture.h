// Fixture of the node-tree command tests: a current root network "root" of
// the test family with a child network "obj", its command manager's
// streams captured, and helpers that run script lines and compare the
// exact output and error text.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "ch/CH_Manager.h"
#include "cmd/CMD_Manager.h"
#include "op/OP_CommandsB.h"
#include "op/OP_RootNetwork.h"
#include "tests/op/OpTestFamily.h"

class OpCmdFixture : public optest::OpRootFixture {
public:
    void SetUp() override
    {
        OpRootFixture::SetUp();
        mgr().setInteractive(0);
        mgr().setOutputStream(&myOut);
        mgr().setErrorStream(&myErr);
    }

    CMD_Manager &mgr() { return *root->getCommandManager(); }

    void run(const std::string &script)
    {
        std::istringstream in(script);
        std::string line;
        while (std::getline(in, line))
            mgr().execute(line.c_str());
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

    optest::TestNode *node(const char *path)
    {
        return static_cast<optest::TestNode *>(root->findNode(path));
    }

    std::ostringstream myOut, myErr;
};

// One golden transcript: a script in, the exact output and error text out.
struct OpTranscript {
    const char *name;
    const char *script;
    const char *out;
    const char *err;
};

// Runs each transcript in a fresh tree: the fixture's tree is rebuilt
// between cases.
#define OP_RUN_TRANSCRIPTS(table)                                           \
    for (const OpTranscript &c : table) {                                   \
        SCOPED_TRACE(c.name);                                               \
        TearDown();                                                         \
        SetUp();                                                            \
        run(c.script);                                                      \
        EXPECT_EQ(out(), c.out);                                            \
        EXPECT_EQ(err(), c.err);                                            \
    }
