#include "tests/op/OpTestFamily.h"

#include <sstream>

#include "ch/CH_Manager.h"
#include "op/OP_IndirectInput.h"
#include "op/OP_Input.h"
#include "op/OP_NodeFlags.h"
#include "op/OP_OperatorType.h"
#include "util/UT_Error.h"

using namespace optest;

class OP_InputTest : public OpFixture {};

TEST_F(OP_InputTest, ReadPathsAreMadeAbsoluteAndResolveLater)
{
    OP_Network *model = static_cast<OP_Network *>(net->createNode("subnet", "model"));
    TestNode *user = make("add", "user", model);
    std::istringstream in("inputs\n{\n0 geo1\n1 \"/obj/other\"\n}\n");
    user->loadInputs(in, "user");
    ASSERT_EQ(user->nInputs(), 2);
    EXPECT_STREQ(user->getInputObject(0, 0)->getPath(), "/obj/model/geo1");
    EXPECT_EQ(user->getInput(0), nullptr);  // not there yet
    EXPECT_FALSE(user->getInputObject(0, 0)->isEmpty());
    TestNode *geo1 = make("const", "geo1", model);
    EXPECT_EQ(user->getInput(0), geo1);  // resolves without re-reading
    EXPECT_EQ(geo1->getOutputs().size(), 1u);

    // A node of the root network: the root's path is "/".
    TestNode *top = make("add", "top", root.get());
    std::istringstream in2("{ 0 geo1 }\n");
    top->loadInputs(in2, "top");
    EXPECT_STREQ(top->getInputObject(0, 0)->getPath(), "/geo1");
}

TEST_F(OP_InputTest, InputsBlockErrors)
{
    TestNode *n = make("add");
    struct Case {
        const char *text;
        const char *family;
        int code;
    } cases[] = {{"inputs [\n", "Common", 11},
                 {"{ x geo1 }\n", "Common", 12},
                 // A slot the type does not have is an invalid slot.
                 {"{ 20000 geo1 }\n", "OP", 2},
                 {"{ 9999 geo1 }\n", "OP", 2},
                 {"{ -1 geo1 }\n", "OP", 2}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        UTgetErrorManager()->clearErrors();
        std::istringstream in(k.text);
        n->loadInputs(in, "lbl");
        EXPECT_GE(UTfindError(k.family, k.code), 0);
    }
}

// A block the stream ends in before its "}" is a damaged load, reported as
// the end of the stream by the check that meets it: the block's own between
// records, the text's inside one. A whole block reports nothing.
TEST_F(OP_InputTest, AnInputsBlockCutShortIsReported)
{
    TestNode *n = make("add");
    struct Case {
        const char *text;
        const char *label;  // of the end-of-stream error; null: no error
        int inputs;         // kept: the ones read before the end
    } cases[] = {{"inputs\n{\n0\tgeo1\n1\tgeo2\n}\n", nullptr, 2},
                 {"inputs\n{\n0\tgeo1\n1\tgeo2\n", "OP Input load", 2},
                 {"inputs\n{\n", "OP Input load", 0},
                 {"inputs\n{\n0\tgeo1\n1", "String Load (ASCII)", 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        UTgetErrorManager()->clearErrors();
        std::istringstream in(k.text);
        n->loadInputs(in, "lbl");
        UT_ErrorManager *errors = UTgetErrorManager();
        std::string label;
        for (int i = 0; i < errors->getNumErrors(); ++i) {
            const UT_Error *e = errors->getError(i);
            if (e->getCode() == UT_ERR_END_OF_STREAM && e->getArgument())
                label = e->getArgument();
        }
        EXPECT_EQ(label, k.label ? k.label : "");
        EXPECT_EQ(UTgetErrorSeverity() >= UT_SEVERITY_ERROR, k.label != nullptr);
        EXPECT_EQ(n->nInputs(), k.inputs);
    }
    UTgetErrorManager()->clearErrors();
}

TEST_F(OP_InputTest, ClearingTheLastInputRemovesEmptySlots)
{
    TestNode *a = make("const");
    TestNode *c = make("const");
    TestNode *m = make("add");
    m->setInput(0, a);
    m->setInput(2, c);
    EXPECT_EQ(m->nInputs(), 3);
    EXPECT_EQ(m->nConnectedInputs(), 2);
    EXPECT_EQ(m->getInputIndex(c), 2);
    m->setInput(2, nullptr);
    EXPECT_EQ(m->nInputs(), 1);
    EXPECT_EQ(c->getOutputs().size(), 0u);
    EXPECT_EQ(OP_Node::getInputLabel(2), std::string("Source 3"));
    // A constant takes no inputs: the slot cannot be made. A slot past the
    // type's most inputs and a negative slot are both invalid slots:
    // "Not enough sources specified", on every way of wiring.
    UTgetErrorManager()->clearErrors();
    EXPECT_GE(a->setInput(0, c), 2);
    EXPECT_GE(a->getErrorManager().findError("OP", 2), 0);
    EXPECT_LT(a->getErrorManager().findError("OP", 3), 0);
    EXPECT_GE(m->setInputPath(-1, "/obj/x"), 2);
    EXPECT_GE(m->getErrorManager().findError("OP", 2), 0);
    EXPECT_LT(m->getErrorManager().findError("OP", 1), 0);
    EXPECT_GE(m->setInputIndirect(-1, nullptr), 2);
    EXPECT_GE(m->getErrorManager().findError("OP", 2), 0);
}

TEST_F(OP_InputTest, DeletingAPassThroughNodeRewiresAroundIt)
{
    TestNode *a = make("const", "A");
    TestNode *b = make("add", "B");
    TestNode *c = make("add", "C");
    b->setInput(0, a);
    c->setInput(0, b);
    net->destroyNode(b);
    EXPECT_EQ(c->getInput(0), a);
    EXPECT_EQ(a->getOutputs().size(), 1u);
    EXPECT_EQ(a->getOutputs()[0], c);
    // Deleting the source of a last input drops the slot.
    net->destroyNode(a);
    EXPECT_EQ(c->nInputs(), 0);
}

TEST_F(OP_InputTest, ADeletedNodeGivesUpTheVariablesItOwns)
{
    TestNode *a = make("const", "A");
    TestNode *b = make("const", "B");
    CH_Manager *m = OPgetRootManager();
    ASSERT_NE(m, nullptr);
    void *owner = a;
    ASSERT_EQ(m->setVariable("speed", 1.0f, &owner), 1);
    void *other = b;
    EXPECT_EQ(m->setVariable("speed", 2.0f, &other), -1);  // a owns it
    net->destroyNode(a);
    other = b;
    EXPECT_EQ(m->setVariable("speed", 3.0f, &other), 1);
    EXPECT_EQ(m->findNamedVariable("speed")->owner, (void *)b);
}

// Every node that a deletion touches gives up the variables it owns; a node
// the deletion does not reach keeps its own.
TEST_F(OP_InputTest, NodesTouchedByADeletionGiveUpTheirVariables)
{
    TestNode *a = make("const", "A");
    TestNode *b = make("add", "B");
    TestNode *c = make("add", "C");
    TestNode *apart = make("const", "apart");
    b->setInput(0, a);
    c->setInput(0, b);
    CH_Manager *m = OPgetRootManager();
    ASSERT_NE(m, nullptr);
    struct Owned {
        const char *name;
        OP_Node *owner;
        bool released;
    } owned[] = {{"up", a, true}, {"down", c, true}, {"gone", b, true},
                 {"far", apart, false}};
    for (const Owned &o : owned) {
        void *owner = o.owner;
        ASSERT_EQ(m->setVariable(o.name, 1.0f, &owner), 1) << o.name;
    }
    net->destroyNode(b);
    for (const Owned &o : owned) {
        SCOPED_TRACE(o.name);
        void *expected = o.released ? nullptr : (void *)o.owner;
        EXPECT_EQ(m->findNamedVariable(o.name)->owner, expected);
    }
}

// A deleted node's inputs are visited through the network's connector to
// the node wired into the network; an input that only names a node by a
// pending path reaches nothing and resolves nothing.
TEST_F(OP_InputTest, ADeletionReachesTheNodeBehindAConnector)
{
    TestNode *outside = make("const", "outside");
    TestNode *named = make("const", "named");
    OP_Network *sub = static_cast<OP_Network *>(net->createNode("subnet", "sub"));
    TestNode *inner = make("add", "inner", sub);
    sub->createDefaultIndirectInputs();
    ASSERT_EQ(sub->setInput(0, outside), 0);
    inner->setInputIndirect(0, sub->getIndirectInput(0));
    ASSERT_EQ(inner->getInput(0), outside);
    ASSERT_EQ(inner->setInputPath(1, "/obj/named"), 0);
    ASSERT_NE(inner->getInputObject(1, 0), nullptr);
    ASSERT_STREQ(inner->getInputObject(1, 0)->getPath(), "/obj/named");
    CH_Manager *m = OPgetRootManager();
    ASSERT_NE(m, nullptr);
    const struct {
        const char *name;
        TestNode *owner;
        bool reached;
    } owned[] = {{"behind", outside, true}, {"pending", named, false}};
    for (const auto &o : owned) {
        o.owner->clearChangeFlags();
        void *owner = o.owner;
        ASSERT_EQ(m->setVariable(o.name, 1.0f, &owner), 1) << o.name;
    }
    sub->destroyNode(inner);
    for (const auto &o : owned) {
        SCOPED_TRACE(o.name);
        EXPECT_EQ(m->findNamedVariable(o.name)->owner,
                  o.reached ? nullptr : (void *)o.owner);
        EXPECT_EQ((o.owner->flags().word & OP_MARK_INPUTS) != 0, o.reached);
    }
    EXPECT_EQ(named->getOutputs().size(), 0u);
}

TEST_F(OP_InputTest, IndirectInputsFollowTheNetworksInputs)
{
    TestNode *outside = make("const", "outside");
    OP_Network *sub = static_cast<OP_Network *>(net->createNode("subnet", "sub"));
    // The subnet type takes no inputs in the test family; wire through a
    // node that takes some instead.
    TestNode *inner = make("add", "inner", sub);
    sub->createDefaultIndirectInputs();
    OP_IndirectInput *conn = sub->getIndirectInput(0);
    ASSERT_NE(conn, nullptr);
    unsigned id = conn->getId();
    EXPECT_EQ(id, OP_IndirectInput::getLastId());
    inner->setInputIndirect(0, conn);
    EXPECT_EQ(inner->getIndirectInputIndex(conn), 0);
    EXPECT_EQ(inner->getInput(0), nullptr);  // the subnet has no input 0
    EXPECT_TRUE(inner->getInputObject(0, 0)->isEmpty());
    (void)outside;

    // Outside a subnetwork of the family the connection is refused.
    TestNode *plain = make("add", "plain", root.get());
    UTgetErrorManager()->clearErrors();
    plain->setInputIndirect(0, conn);
    EXPECT_GE(plain->getErrorManager().findError("OP", 24), 0);

    // Paths in brackets name connectors by identifier or position.
    std::string byId = "[" + std::to_string(conn->getId()) + "]";
    EXPECT_EQ(sub->findIndirectInput(byId.c_str()), conn);
    EXPECT_EQ(sub->findIndirectInput("(0)"), conn);
    EXPECT_EQ(sub->findIndirectInput("(5)"), nullptr);
    TestNode *reader = make("add", "reader", sub);
    std::istringstream in("{ 0 (0) }\n");
    reader->loadInputs(in, "reader");
    reader->getInputObject(0, 0)->getIndirect();
    EXPECT_EQ(reader->getIndirectInputIndex(conn), 0);
    EXPECT_EQ(conn->getOutputs().size(), 2u);
    conn->disconnectOutputs();
    EXPECT_EQ(reader->nInputs(), 0);
}

TEST_F(OP_InputTest, IndirectInputSavedForms)
{
    // ok: the loader's result, whether the stream is still good; refused:
    // the record was rejected with an error. A line with too few numbers is
    // refused while the stream it came from reads on.
    struct Case {
        std::string text;
        int binary;
        int ok, refused, index;
        float x, y;
        unsigned id;
    } cases[] = {
        {"2 1.5 -3 1 40\n", 0, 1, 0, 2, 1.5f, -3.0f, 40},
        {"0 4 5\n", 0, 1, 0, 0, 4.0f, 5.0f, 0},
        {"0 4 5", 0, 1, 0, 0, 4.0f, 5.0f, 0},  // the last line of a file
        {"1 2\n0 4 5\n", 0, 1, 1, -1, 0, 0, 0},
        {std::string("\x00\x03\x3f\x80\x00\x00\x40\x00\x00\x00\x00\x01"
                     "\x00\x00\x01\x00", 16),
         1, 1, 0, 3, 1.0f, 2.0f, 256},
        {std::string("\x00\x03\x3f", 3), 1, 0, 1, -1, 0, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        UTgetErrorManager()->clearErrors();
        OP_IndirectInput c;
        std::istringstream in(k.text);
        EXPECT_EQ(c.load(in, k.binary) ? 1 : 0, k.ok);
        if (k.refused) {
            EXPECT_GE(UTgetErrorSeverity(), UT_SEVERITY_ERROR);
            continue;
        }
        EXPECT_LT(UTgetErrorSeverity(), UT_SEVERITY_WARNING);
        EXPECT_EQ(c.getInputIndex(), k.index);
        EXPECT_FLOAT_EQ(c.getX(), k.x);
        EXPECT_FLOAT_EQ(c.getY(), k.y);
        EXPECT_GE(OP_IndirectInput::getLastId(), k.id);
        if (k.id) {
            EXPECT_EQ(c.getId(), k.id);
        } else {
            unsigned id = c.getId();  // given on first request
            EXPECT_EQ(id, OP_IndirectInput::getLastId());
        }
    }
    UTgetErrorManager()->clearErrors();
    OP_IndirectInput bad;
    std::istringstream two("1 2\n");
    bad.load(two, 0);
    int at = UTfindError("Common", 14);
    ASSERT_GE(at, 0);
    EXPECT_STREQ(UTgetErrorManager()->getError(at)->getArgument(),
                 "Invalid format in indirect input: 1 2");
}

namespace {
// A type whose empty input slots are removed (packed inputs); it is not in
// the family's table, its nodes are made and added by hand.
OP_OperatorType &packedType()
{
    static OP_OperatorType type("packed", "Packed", makeTestNode, constTemplates(), 0, 9999,
                                testVariables(), OP_TYPE_PACKED_INPUTS);
    return type;
}
} // namespace

// Dangling inputs (a path that names no node) are dropped from the end:
// worked by hand for the slots [A, nope1, B, nope2, nope3]. The scan from the
// last slot disconnects nope3 and nope2 and removes the empty slots after
// each, B stops the removal, nope1 is disconnected in place: [A, -, B]. A
// type with packed inputs then removes every empty slot: [A, B].
TEST_F(OP_InputTest, DanglingInputsAreDroppedFromTheEnd)
{
    TestNode *a = make("const", "A");
    TestNode *b = make("const", "B");
    const struct {
        bool packed;
        int slots;
    } cases[] = {{false, 3}, {true, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.packed);
        TestNode *m = c.packed ? new TestNode(net, "packed1", &packedType()) : make("add");
        if (c.packed)
            net->addNode(m);
        m->setInput(0, a);
        m->setInputPath(1, "/obj/nope1");
        m->setInput(2, b);
        m->setInputPath(3, "/obj/nope2");
        m->setInputPath(4, "/obj/nope3");
        ASSERT_EQ(m->nInputs(), 5);
        EXPECT_EQ(m->nConnectedInputs(), 5);  // a pending path is not empty
        m->removeDanglingInputs();
        ASSERT_EQ(m->nInputs(), c.slots);
        EXPECT_EQ(m->nConnectedInputs(), 2);
        EXPECT_EQ(m->getInput(0), a);
        EXPECT_EQ(m->getInput(c.slots - 1), b);
        EXPECT_EQ(m->getInputIndex(b), c.slots - 1);
        if (!c.packed) {
            EXPECT_STREQ(m->getInputObject(1, 0)->getPath(), "");
        }
    }
}

// A deleted source leaves its slot: the last slot goes (that one only),
// another stays empty, or with packed inputs every empty slot goes and the
// later inputs move down. Worked by hand for C wired [X, B, Y].
TEST_F(OP_InputTest, DeletedSourcesLeaveTheirSlots)
{
    const struct {
        const char *name;
        bool packed;
        bool deleteLast;  // delete Y instead of B
        int slots;
        int x, y;  // where X and Y are then (-1: gone)
    } cases[] = {
        {"middle", false, false, 3, 0, 2},
        {"middle packed", true, false, 2, 0, 1},
        {"last", false, true, 2, 0, -1},
        {"last packed", true, true, 1, 0, -1},
    };
    int k = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string n = std::to_string(k++);
        TestNode *x = make("const", ("X" + n).c_str());
        TestNode *b = make("add", ("B" + n).c_str());  // no input: nothing passes through
        TestNode *y = make("const", ("Y" + n).c_str());
        TestNode *m = c.packed ? new TestNode(net, ("C" + n).c_str(), &packedType())
                               : make("add", ("C" + n).c_str());
        if (c.packed)
            net->addNode(m);
        m->setInput(0, x);
        m->setInput(1, b);
        m->setInput(2, y);
        if (c.deleteLast)
            m->setInput(1, nullptr);  // keeps the slot, or packs it away
        EventLog log;
        m->getInterests().addInterest(&log, EventLog::callback);
        net->destroyNode(c.deleteLast ? y : b);
        EXPECT_EQ(m->nInputs(), c.slots);
        EXPECT_EQ(m->getInputIndex(x), c.x);
        EXPECT_EQ(c.y < 0 ? -1 : m->getInputIndex(y), c.y);
        const int slot = c.deleteLast ? (c.packed ? 1 : 2) : 1;
        bool told = false;
        for (const auto &e : log.events)
            told = told || (e.first == OP_INPUT_CHANGED && e.second == slot);
        EXPECT_TRUE(told) << "event 11 with the slot " << slot;
    }
}

// A connector given another input of the same network keeps its outputs
// and tells each the index of its input that uses it; given another
// network, the inputs that used it are set to nothing.
TEST_F(OP_InputTest, ConnectorsMovedToAnotherSource)
{
    OP_Network *sub = static_cast<OP_Network *>(net->createNode("subnet", "sub"));
    OP_Network *other = static_cast<OP_Network *>(net->createNode("subnet", "other"));
    TestNode *inner = make("add", "inner", sub);
    sub->createDefaultIndirectInputs();
    OP_IndirectInput *conn = sub->getIndirectInput(0);
    ASSERT_NE(conn, nullptr);
    TestNode *a = make("const", "a", sub);
    inner->setInput(0, a);
    inner->setInputIndirect(1, conn);
    EventLog log;
    inner->getInterests().addInterest(&log, EventLog::callback);
    conn->setSource(sub, 1);
    EXPECT_EQ(log.events, (std::vector<std::pair<int, intptr_t>>{{OP_INPUT_CHANGED, 1}}));
    EXPECT_EQ(inner->getIndirectInputIndex(conn), 1);
    log.events.clear();
    conn->setSource(sub, 1);  // unchanged: nothing
    EXPECT_TRUE(log.events.empty());
    conn->setSource(other, 0);
    EXPECT_EQ(inner->getIndirectInputIndex(conn), -1);
    EXPECT_EQ(inner->nInputs(), 1);  // the cleared last slot goes
    EXPECT_EQ(inner->getInput(0), a);
    EXPECT_TRUE(conn->getOutputs().empty());
    EXPECT_EQ(conn->getNetwork(), other);
    EXPECT_EQ(conn->getInputIndex(), 0);
}

// A binary input record is its reference as a length and bytes; a record
// the stream ends inside is reported as a failed read, a whole one as read.
TEST_F(OP_InputTest, BinaryInputRecordsCutShortFail)
{
    TestNode *n = make("add", "n");
    struct Case {
        std::string bytes;
        int ok;
        const char *path;
    } cases[] = {
        {std::string("\x00\x05/obj/", 7), 1, "/obj/"},
        {std::string("\x00\x00", 2), 1, ""},
        {std::string("\x00\x09/obj/", 7), 0, ""},
        {std::string("\x00", 1), 0, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.ok);
        SCOPED_TRACE(k.path);
        UTgetErrorManager()->clearErrors();
        OP_Input in(n);
        std::istringstream is(k.bytes);
        EXPECT_EQ(in.load(is, 1, "OP Input load"), k.ok);
        EXPECT_STREQ(in.getPath() ? in.getPath() : "", k.path);
    }
    UTgetErrorManager()->clearErrors();
}

// A connector passing a wave on tells each output's listeners of it (event
// 12 with -1) on every pass, also when the wave had reached that output
// before, as the node's own outputs and dependents do.
TEST_F(OP_InputTest, ConnectorsAnnounceEveryPassOfAWave)
{
    TestNode *outside = make("const", "outside");
    OP_Network *sub = static_cast<OP_Network *>(net->createNode("subnet", "sub"));
    TestNode *inner = make("add", "inner", sub);
    sub->createDefaultIndirectInputs();
    OP_IndirectInput *conn = sub->getIndirectInput(0);
    ASSERT_NE(conn, nullptr);
    inner->setInputIndirect(0, conn);
    EventLog log;
    inner->getInterests().addInterest(&log, EventLog::callback);
    const uint64_t serial = OP_Node::nextChangeSerial();
    struct Case {
        int event;
    } cases[] = {{OP_PARM_CHANGED}, {OP_PARM_CHANGED}, {OP_INPUT_REFERENCE}};
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        SCOPED_TRACE(i);
        log.events.clear();
        conn->propagateOutputs(outside, cases[i].event, serial, nullptr);
        EXPECT_EQ(log.events,
                  (std::vector<std::pair<int, intptr_t>>{{OP_INPUT_REFERENCE, -1}}));
    }
}
