// Tearing down networks and projects that hold Export operators: nothing
// is cooked or exported while nodes go, whichever node goes first.
#include <string>

#include <gtest/gtest.h>

#include "chop/CHOP_Export.h"
#include "op/OP_Director.h"
#include "tests/support/KvWiredTree.h"

namespace {

class CHOP_ExportTest : public kvtest::WiredTree {
protected:
    // An exporter binding the parameter "amp" of a Wave operator, the
    // target made after the exporter (in its network or in another one) so
    // that networks, which free their children last first, free the target
    // before the exporter.
    void build(bool targetInOtherNetwork)
    {
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        ASSERT_NE(net, nullptr);
        source = net->createNode("constant", "constant1");
        exporter = dynamic_cast<CHOP_Export *>(net->createNode("export", "export1"));
        ASSERT_NE(exporter, nullptr);
        OP_Network *targetNet = net;
        if (targetInOtherNetwork)
            targetNet = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch2"));
        ASSERT_NE(targetNet, nullptr);
        target = targetNet->createNode("wave", "wave1");
        ASSERT_NE(target, nullptr);
        source->setString(UT_String("amp"), "name0", 0, 0);
        source->setFloat("value0", 3.0f, 0, 0);
        exporter->setInput(0, source);
        exporter->setString(UT_String("ch"), "editor", 0, 0);
        exporter->setString(UT_String(targetNet->getName().buffer()), "net", 0, 0);
        exporter->setString(UT_String("wave1"), "node", 0, 0);
        exporter->setString(UT_String("amp"), "path", 0, 0);
        exporter->setExportFlag(1);
        ASSERT_FLOAT_EQ(target->evalFloat("amp", 0, 0), 3.0f);
        ASSERT_EQ(exporter->getBindings().size(), 1u);
        // The last cook is the source's: a teardown that cooks the
        // exporter leaves the exporter's label.
        source->setFloat("value0", 4.0f, 0, 0);
        OP_Context ctx(0);
        source->cook(ctx);
        ASSERT_STREQ(OP_Node::getLastCookLabel(), "Cooking OP: constant1");
    }

    OP_Network *net = nullptr;
    OP_Node *source = nullptr;
    CHOP_Export *exporter = nullptr;
    OP_Node *target = nullptr;
};

TEST_F(CHOP_ExportTest, DestroyingTheProjectCooksAndExportsNothing)
{
    for (bool otherNetwork : {false, true}) {
        SCOPED_TRACE(otherNetwork);
        build(otherNetwork);
        OPsetRootNetwork(nullptr);
        director.reset();
        EXPECT_STREQ(OP_Node::getLastCookLabel(), "Cooking OP: constant1");
        director = std::make_unique<OP_Director>("director");
        OPsetRootNetwork(director.get());
    }
}

TEST_F(CHOP_ExportTest, DestroyingANetworkCooksNothingAndReleasesTheTarget)
{
    build(false);
    OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
    ASSERT_TRUE(ch->destroyNode(net));
    EXPECT_STREQ(OP_Node::getLastCookLabel(), "Cooking OP: constant1");

    // The target outlives the exporter's network: it reads its own value
    // again.
    build(true);
    OP_Node *wave = target;
    ASSERT_TRUE(ch->destroyNode(net));
    EXPECT_STREQ(OP_Node::getLastCookLabel(), "Cooking OP: constant1");
    EXPECT_FLOAT_EQ(wave->evalFloat("amp", 0, 0), 1.0f);
}

} // namespace
