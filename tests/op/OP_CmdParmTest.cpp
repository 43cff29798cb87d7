// The parameter, ramp, variable and wiring commands as scripts.
#include "tests/op/OpCommandFixture.h"

#include "math/UT_Ramp.h"
#include "op/OP_IndirectInput.h"
#include "op/OP_Input.h"

using namespace optest;

// Command scripts are run against a small tree of test nodes, and the resulting parameters, wires,
// variables or ramp keys are then read straight from the objects. run() returns what a script
// prints, while err holds the error text of the latest run, so it is checked before the next
// script starts. The tests are stateful: later scripts build on nodes, wires and keys left by
// earlier ones, and their order matters. Relative node names resolve in the current network, which
// some tests switch with setCurrentNetwork().
class OP_CmdParmTest : public OpCommandFixture {};

TEST_F(OP_CmdParmTest, SetParameters)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("const", "b");
    // One command sets several parameters: each name is followed by its values, so value takes 5
    // and t takes 1 2 3, which puts 3 at index 2. The pattern * reaches both nodes.
    run("opparm * value 5 t 1 2 3");
    EXPECT_EQ(err, "");
    for (TestNode *n : {a, b}) {
        EXPECT_FLOAT_EQ(n->evalFloat("value", 0, 0.0f), 5.0f);
        EXPECT_FLOAT_EQ(n->evalFloat("t", 2, 0.0f), 3.0f);
    }
    run("opparm b value 7");
    EXPECT_FLOAT_EQ(a->evalFloat("value", 0, 0.0f), 5.0f);
    EXPECT_FLOAT_EQ(b->evalFloat("value", 0, 0.0f), 7.0f);

    struct Case {
        const char *script;
        const char *err;
    } cases[] = {
        {"opparm nomatch value 1", "Can't find nomatch\n"},
        {"opparm -q nomatch value 1", ""},
        {"opparm", "opparm:  Invalid usage\n"},
        {"opparm -c a nothing", "Cannot find parameter nothing\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        // Failures go to err alone; the printed output stays empty even for a refused command.
        EXPECT_EQ(run(c.script), "");
        EXPECT_EQ(err, c.err);
    }
}

TEST_F(OP_CmdParmTest, WireAndUnwire)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("add", "b");
    TestNode *c = make("add", "c");
    TestNode *t = make("time", "t");  // takes one input
    make("const", "k"); // takes none
    struct Case {
        const char *script;
        const char *err;
    } cases[] = {
        // A one-input destination ignores the number and takes input 0.
        {"opwire a -3 t", ""},
        {"opwire a -1 b", ""},
        // The number is used for the first destination only.
        {"opwire a -0 c b", "Input number must be specified for wiring to b\n"},
        {"opwire a -0 k", "Node: k only accepts 0 inputs:0 is out of range\n"},
        {"opwire a -0 zz", "Error wiring zz\n"},
        {"opwire a", "Current location is not a network, no nodes to wire\n"},
        {"opwire /elsewhere/a -0 c",
         "opwire: Error: network /elsewhere not found.\n"},
        {"opwire /obj/s/a -0 c", "opwire: Error: network /obj/s not found.\n"},
        {"opwire ../a -0 c",
         "opwire: ../a The operator must be a member of the current "
         "network\n"},
        {"opwire", "opwire:  Invalid usage\n"},
    };
    // The cases share the same nodes, and the wires they make are checked after the loop. A
    // command that fails partway keeps what it had done: "-0 c b" wires input 0 of c before it
    // stops at b.
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.script);
        run(cs.script);
        EXPECT_EQ(err, cs.err);
    }
    EXPECT_EQ(t->getInput(0), a);
    EXPECT_EQ(b->getInput(1), a);
    EXPECT_EQ(c->getInput(0), a);
    // With -i the source is an input of the current network itself, which the root cannot offer.
    root->setCurrentNetwork(root.get());
    run("opwire -i 0 -0 c");
    EXPECT_EQ(err, "The current folder is must be a sub-net or macro for "
                   "indirect inputs.\n");
    // The scripts below name c and b relative to obj, so it has to be current again.
    root->setCurrentNetwork(obj);

    // Numbers 0, 2 and -1: inputs 2, 1 and 0 in that order.
    c->setInput(1, a);
    c->setInput(2, a);
    // Forget the changes made by the wiring above, so that only those of opunwire are compared.
    c->inputChanges.clear();
    run("opunwire c 0 2 -1");
    EXPECT_EQ(err, "");
    EXPECT_EQ(c->nConnectedInputs(), 0);
    std::vector<int> order;
    // Consecutive repeats are folded, so an input that reports more than one change counts once: 2
    // 2 1 0 becomes 2 1 0.
    for (int i : c->inputChanges)
        if (order.empty() || order.back() != i)
            order.push_back(i);
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));

    // Numbers past an int are still taken as 16-bit values: 2^31 + 1 is
    // input 1, and the most negative int made positive (2^31) is input 0.
    c->setInput(0, a);
    c->setInput(1, a);
    // In hex the two values are 0x80000001 and 0x80000000, whose low 16 bits are 1 and 0.
    run("opunwire c 2147483649 -2147483648");
    EXPECT_EQ(err, "");
    EXPECT_EQ(c->nConnectedInputs(), 0);

    run("opunwire c");
    EXPECT_EQ(err, "Not unwiring any inputs\n");
    run("opunwire zz 0");
    EXPECT_EQ(err, "zz not found\n");
    // More numbers than the table holds: the rest are ignored.
    std::string many = "opunwire b";
    for (int i = 0; i < 1500; i++)
        many += " " + std::to_string(i % 3);
    run(many);
    EXPECT_EQ(err, "");
    // The only wire of b is at input 1, the second number in the list, so it goes well before the
    // table is full. Repeated numbers for inputs already free raise no error.
    EXPECT_EQ(b->nConnectedInputs(), 0);
}

TEST_F(OP_CmdParmTest, WireIndirectInputs)
{
    OP_Network *s = static_cast<OP_Network *>(obj->createNode("subnet", "s"));
    TestNode *in = make("add", "in", s);
    root->setCurrentNetwork(s);
    // Input 1 of the subnet feeds input 0 of the node inside it.
    run("opwire -i 1 -0 in");
    EXPECT_EQ(err, "");
    // The source here is an indirect input rather than a node, so it is reached through the input
    // object, and its index is that of the subnet's input.
    OP_Input *slot = in->getInputObject(0, 0);
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(slot->getIndirect(), nullptr);
    EXPECT_EQ(slot->getIndirect()->getInputIndex(), 1);
    run("opwire -i 4 -0 in");
    EXPECT_EQ(err, "Indirect index must be between 0 and 3\n");
    // The -1 after -i is read as the index, not as a destination input number, and so meets the
    // range check.
    run("opwire -i -1 -0 in");
    EXPECT_EQ(err, "Indirect index must be between 0 and 3\n");
}

TEST_F(OP_CmdParmTest, WiringAnIndirectInputAgainReusesItsConnector)
{
    // Wiring from an input's connector again finds it rather than adding
    // a connector each time.
    static OP_OperatorType twoInputs(
        "subnet2", "Subnet2",
        [](OP_Network *net, const char *name,
           OP_OperatorType *type) -> OP_Node * {
            return new TestNetwork(net, name, type, testTable());
        },
        (PRM_Template *)nullptr, 0, 2);
    // The operator type is static because the nodes made from it belong to the fixture's tree,
    // which outlives this function body.
    OP_Network *s = static_cast<OP_Network *>(twoInputs.create(obj, "s2"));
    obj->addNode(s);
    TestNode *a = make("add", "a", s);
    TestNode *b = make("add", "b", s);
    root->setCurrentNetwork(s);
    run("opwire -i 0 -0 a");
    run("opwire -i 0 -0 b");
    run("opwire -i 1 -1 a");
    EXPECT_EQ(err, "");
    // Three wirings used two different indices, so two connectors are expected.
    ASSERT_EQ(s->nIndirectInputs(), 2);
    OP_IndirectInput *first = a->getInputObject(0, 0)->getIndirect();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getInputIndex(), 0);
    // Comparing pointers shows that a and b share one connector, not two with equal indices.
    EXPECT_EQ(b->getInputObject(0, 0)->getIndirect(), first);
    ASSERT_NE(a->getInputObject(1, 0)->getIndirect(), nullptr);
    EXPECT_EQ(a->getInputObject(1, 0)->getIndirect()->getInputIndex(), 1);

    // A network that takes more inputs than it makes connectors for: an
    // index without a connector wires nothing (and never a path named by
    // the index).
    static OP_OperatorType sixInputs(
        "subnet6", "Subnet6",
        [](OP_Network *net, const char *name,
           OP_OperatorType *type) -> OP_Node * {
            return new TestNetwork(net, name, type, testTable());
        },
        (PRM_Template *)nullptr, 0, 6);
    OP_Network *s6 = static_cast<OP_Network *>(sixInputs.create(obj, "s6"));
    obj->addNode(s6);
    TestNode *c = make("add", "c", s6);
    // A node named like the index: if 5 were looked up as a path, this node would be wired to c
    // and the checks below would fail.
    make("add", "5", s6);
    root->setCurrentNetwork(s6);
    // Index 5 is within the six inputs of the type, so only the lack of a connector stops the
    // wiring.
    run("opwire -i 5 -0 c");
    EXPECT_EQ(c->getInput(0), nullptr);
    EXPECT_EQ(c->getInputObject(0, 0), nullptr);
}

TEST_F(OP_CmdParmTest, NamedVariables)
{
    EXPECT_EQ(run("paramset"), "\n");
    run("paramset speed 2.5");
    EXPECT_EQ(err, "");
    EXPECT_FLOAT_EQ(mgr->findNamedVariable("speed")->value, 2.5f);
    // Each variable prints as a name and value line, and an empty line ends the list, which is why
    // an empty list prints just a newline.
    EXPECT_EQ(run("paramset"), "speed 2.5\n\n");
    // A variable that a node owns warns and still changes.
    TestNode *a = make("const", "a");
    void *owner = a;
    static_cast<CH_Manager *>(mgr)->setVariable("gain", 1.0f, &owner);
    run("paramset gain 3");
    EXPECT_EQ(err, "Warning (Unstable Value): param is set by /obj/a\n");
    EXPECT_FLOAT_EQ(mgr->findNamedVariable("gain")->value, 3.0f);
    // A name without a value is refused; it does not query the variable.
    run("paramset gain");
    EXPECT_EQ(err, "paramset:  Invalid usage\n");
}

namespace {
UT_Ramp theRamp;
UT_Ramp *rampOf(OP_Node *n)
{
    // Only the node named r has a ramp; null for others leads to the "does not have a ramp" error.
    return n && !strcmp(n->getName().buffer(), "r") ? &theRamp : nullptr;
}
} // namespace

TEST_F(OP_CmdParmTest, RampKeys)
{
    OPsetRampAccessor(rampOf);
    TestNode *r = make("const", "r");
    make("const", "plain");
    // The node hears of every change of its ramp (a parameter change),
    // and of nothing when the command changes nothing.
    EventLog log;
    r->getInterests().addInterest(&log, EventLog::callback);
    // The ramp is shared static data, so it is emptied first. Keys added directly to it send r no
    // event, which leaves the single event expected below to the command.
    theRamp.clear();
    const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    theRamp.addKey(0.0f, black);
    theRamp.addKey(1.0f, white);
    run("opramp r 0.5 1 0 0 1");
    ASSERT_EQ(theRamp.getNodeCount(), 3);
    EXPECT_EQ(log.numbers(), std::vector<int>{OP_PARM_CHANGED});
    static_assert(OP_PARM_CHANGED == 14, "a ramp edit is announced as event 14");
    log.events.clear();
    // The nearest key is the last one, at 1, so the deletion is refused and no event is sent.
    run("opramp -r r 0.999995");
    EXPECT_EQ(err, "Can't delete first or last key in ramp\n");
    EXPECT_TRUE(log.events.empty());
    // 0.0005 from the key: the key is recoloured, no key added.
    run("opramp r 0.5005 0 1 0 1");
    ASSERT_EQ(theRamp.getNodeCount(), 3);
    EXPECT_FLOAT_EQ(theRamp.getKeys()[1].rgba[1], 1.0f);
    EXPECT_FLOAT_EQ(theRamp.getKeys()[1].rgba[0], 0.0f);
    struct Case {
        const char *script;
        const char *err;
        int keys;
    } cases[] = {
        {"opramp -r r 0", "Can't delete first or last key in ramp\n", 3},
        {"opramp -r r 1.5", "Can't delete first or last key in ramp\n", 3},
        {"opramp -r plain 0.5", "Operator plain does not have a ramp\n", 3},
        {"opramp -r zz 0.5", "Can't find operator zz\n", 3},
        {"opramp r 0.5", "opramp:  Invalid usage\n", 3},
        {"matramp -r r 0.45", "", 2},
    };
    // Only the final case removes a key: 0.45 is nearest to the middle key at 0.5. The refused
    // ones before it must leave all three.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        run(c.script);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(theRamp.getNodeCount(), c.keys);
    }
    // Of two keys equally near the position the later one goes.
    theRamp.clear();
    for (float p : {0.0f, 0.25f, 0.75f, 1.0f})
        theRamp.addKey(p, white);
    // 0.25 and 0.75 are both exactly 0.25 away, with no rounding in float, so this is a true tie
    // and 0.75 goes.
    run("opramp -r r 0.5");
    EXPECT_EQ(err, "");
    ASSERT_EQ(theRamp.getNodeCount(), 3);
    EXPECT_FLOAT_EQ(theRamp.getKeys()[1].pos, 0.25f);
    EXPECT_FLOAT_EQ(theRamp.getKeys()[2].pos, 1.0f);
    // An empty ramp has no key to delete.
    theRamp.clear();
    run("opramp -r r 0.5");
    EXPECT_EQ(err, "");
    EXPECT_EQ(theRamp.getNodeCount(), 0);
    // The log is local while r lives on in the fixture, so the interest must go before the log
    // does.
    r->getInterests().removeInterest(&log, EventLog::callback);
    // The accessor is set outside the fixture, so it is reset here to keep this ramp from later
    // tests.
    OPsetRampAccessor(nullptr);
}
