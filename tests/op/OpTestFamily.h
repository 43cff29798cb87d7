// A tiny operator family for the engine's tests, registered the way a
// real family registers: a constant, an adder of its inputs and a node that
// reads the time. The fixture gives each test a fresh command manager (the
// project's channel manager), a root network and a child network "obj" of
// the test family, and resets the process-wide state afterwards.
#pragma once

#include "util/UT_Interrupt.h"

#include <memory>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/CMD_Manager.h"
#include "expr/EXPR.h"
#include "op/OP_RootNetwork.h"
#include "op/OP_Network.h"
#include "op/OP_Node.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Template.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_Env.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

namespace optest {

inline PRM_Name &valueName()
{
    static PRM_Name n("value", "Value");
    return n;
}
inline PRM_Name &offsetName()
{
    static PRM_Name n("t", "Translate");
    return n;
}
inline PRM_Name &labelName()
{
    static PRM_Name n("label", "Label");
    return n;
}
inline PRM_Template *constTemplates()
{
    static PRM_Default one(1.0f);
    static PRM_Template t[] = {
        PRM_Template(PRM_TYPE_FLOAT | PRM_TYPE_BUTTON, 1, &valueName(), &one),
        PRM_Template(PRM_TYPE_FLOAT | PRM_TYPE_BUTTON | PRM_VEC_XYZW, 3,
                     &offsetName()),
        PRM_Template(PRM_TYPE_STRING, 1, &labelName()),
        PRM_Template()};
    return t;
}

// Variables of the test family: $ID answers the node's identifier.
inline const OP_LocalVariable *testVariables()
{
    static const OP_LocalVariable v[] = {{"ID", 1, 0}, {nullptr, 0, 0}};
    return v;
}

class TestNode : public OP_Node {
public:
    TestNode(OP_Network *net, const char *name, OP_OperatorType *type)
        : OP_Node(net, name, type)
    {
    }
    ~TestNode() override { getMainCache().clear(); }
    int getDataKind() const override { return 1; }
    // The family's cook: the value parameter plus the results of the
    // inputs; the result is cached per context.
    int cookMe(OP_Context &ctx) override
    {
        cookCalls++;
        cookTimes.push_back(ctx.time);
        cookTypes.push_back(ctx.type);
        if (!warnText.empty())
            UTaddWarning("Common", UT_ERR_TEXT, warnText.c_str());
        // An operation this cook starts and never ends.
        if (leavesScopeOpen)
            (ctx.interrupt ? ctx.interrupt : UTgetInterrupt())->opStart("left open");
        if (failCooks) {
            if (failsQuietly)
                UTgetErrorManager()->addRecord(
                    new UT_Error("Common", UT_ERR_TEXT, "quiet", UT_SEVERITY_ERROR));
            else if (failText.empty())
                UTaddError("OP", 2);
            else
                UTaddError("Common", UT_ERR_TEXT, failText.c_str());
            return 3;
        }
        if (lockInputs(ctx) >= 3)
            return 3;
        double v = evalFloat("value", 0, ctx.time);
        if (v > failsAbove) {
            unlockInputs();
            UTaddError("Common", UT_ERR_TEXT, "too large");
            return 3;
        }
        for (int i = 0; i < nInputs(); i++)
            if (OP_Node *in = getInput(i))
                v += static_cast<TestNode *>(in)->result;
        unlockInputs();
        result = v;
        if (keepsData)
            cacheData(new double(v), ctx);
        return 0;
    }
    int cookBypassed(OP_Context &ctx) override
    {
        bypassCooks++;
        OP_Node *in = getInput(0);
        if (in && in->cook(ctx))
            result = static_cast<TestNode *>(in)->result;
        cacheData(new double(result), ctx);
        return 0;
    }
    int freeCachedData(void *d) override
    {
        delete static_cast<double *>(d);
        frees++;
        return 1;
    }
    void destroyCookedData() override { destroyed++; }
    // Whether the file the node read changed on disk since.
    int fileChanged(float) override { return fileIsNewer; }
    int fileIsNewer = 0;
    int cookCalls = 0, bypassCooks = 0, frees = 0, destroyed = 0;
    // The time and data type of every cook's context, in order.
    std::vector<float> cookTimes;
    std::vector<int> cookTypes;
    bool failCooks = false;
    // The text of the error a failing cook adds (empty: code 2 of "OP"),
    // or a record added as it is, without printing.
    std::string failText;
    bool failsQuietly = false;
    // The text of a warning every cook adds (empty: none).
    std::string warnText;
    // A cook whose value parameter reads above this fails (after reading it).
    double failsAbove = 1e30;
    bool leavesScopeOpen = false;
    // Without it the node keeps no cached data, so its cache asks for a
    // cook every time.
    bool keepsData = true;
    double result = 0;
    float evalVariableValue(int index) override
    {
        return index == 1 ? (float)getUniqueId() : 0.0f;
    }
    using OP_Node::evalVariableValue;
    void clearCache() override
    {
        cacheClears++;
        OP_Node::clearCache();
    }
    void inputChanged(int i) override { inputChanges.push_back(i); }
    int cacheClears = 0;
    std::vector<int> inputChanges;
};

inline OP_Node *makeTestNode(OP_Network *net, const char *name,
                             OP_OperatorType *type)
{
    return new TestNode(net, name, type);
}

class TestNetwork : public OP_Network {
public:
    TestNetwork(OP_Network *parent, const char *name, OP_OperatorType *type,
                OP_OperatorTable *table)
        : OP_Network(parent, name, type, table)
    {
    }
};

// The family's table, built once per process (installers are idempotent).
inline OP_OperatorTable *testTable()
{
    static OP_OperatorTable *table = [] {
        OP_OperatorTable *t = new OP_OperatorTable("Test", "test");
        t->addOperator(new OP_OperatorType("const", "Constant", makeTestNode,
                                           constTemplates(), 0, 0,
                                           testVariables()));
        t->addOperator(new OP_OperatorType("add", "Add", makeTestNode,
                                           constTemplates(), 1, 9999,
                                           testVariables()));
        t->addOperator(new OP_OperatorType("time", "Time", makeTestNode,
                                           constTemplates(), 0, 1,
                                           testVariables()));
        t->addOperator(new OP_OperatorType(
            "subnet", "Subnet",
            [](OP_Network *net, const char *name,
               OP_OperatorType *type) -> OP_Node * {
                return new TestNetwork(net, name, type, testTable());
            },
            nullptr, 0, 4));
        t->setDefaultOperator("const");
        return t;
    }();
    return table;
}

// A current root network of the test family with a child network "obj";
// the process-wide root, channel manager and error state are reset after
// each test.
class OpRootFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        kvtest::wireModules();
        root = std::make_unique<OP_RootNetwork>("root", 1.0f);
        root->setOperatorTable(testTable());
        OPsetRootNetwork(root.get());
        obj = static_cast<OP_Network *>(root->createNode("subnet", "obj"));
        EXPRerrorNumber = 0;
        UTgetErrorManager()->clearErrors();
    }
    void TearDown() override
    {
        OPsetRootNetwork(nullptr);
        root.reset();
        kvtest::resetModules();
    }

    std::unique_ptr<OP_RootNetwork> root;
    OP_Network *obj = nullptr;
};

class OpFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        kvtest::wireModules();
        manager = std::make_unique<CMD_Manager>("kelvo");
        manager->makeCurrent();
        manager->setOutputStream(&out);
        manager->setErrorStream(&err);
        OPsetRootManager(manager.get());
        root = std::make_unique<TestNetwork>(nullptr, "root", nullptr,
                                             testTable());
        OPsetRootNode(root.get());
        OPsetRootManager(manager.get());
        net = static_cast<OP_Network *>(root->createNode("subnet", "obj"));
        EXPRerrorNumber = 0;
        UTgetErrorManager()->clearErrors();
    }
    void TearDown() override
    {
        root.reset();
        OPsetRootNode(nullptr);
        OPsetRootManager(nullptr);
        manager.reset();
        kvtest::resetModules();
    }

    TestNode *make(const char *type, const char *name = nullptr,
                   OP_Network *in = nullptr)
    {
        return static_cast<TestNode *>((in ? in : net)->createNode(type, name));
    }

    std::ostringstream out, err;
    std::unique_ptr<CMD_Manager> manager;
    std::unique_ptr<TestNetwork> root;
    OP_Network *net = nullptr;
};

// Records the events a node sends to its interests.
struct EventLog {
    EventLog() = default;
    EventLog(const EventLog &) = delete;
    // A subscriber removes its interests before it goes away.
    ~EventLog()
    {
        for (int id = 0; id <= OP_Node::getHighestId(); id++)
            if (OP_Node *n = OP_Node::lookupNode(id))
                n->getInterests().removeInterest(this, callback);
    }
    std::vector<std::pair<int, intptr_t>> events;
    static void callback(OP_Node *, void *data, int event, intptr_t ed)
    {
        static_cast<EventLog *>(data)->events.push_back({event, ed});
    }
    std::vector<int> numbers() const
    {
        std::vector<int> v;
        for (auto &e : events)
            v.push_back(e.first);
        return v;
    }
};

} // namespace optest
