#include "tests/op/OpTestFamily.h"

#include <cmath>

#include "op/OP_Context.h"

using namespace optest;

class OP_NodeTest : public OpFixture {};

TEST_F(OP_NodeTest, IdentifiersAreNeverReused)
{
    TestNode *a = make("const");
    int id = a->getUniqueId();
    EXPECT_EQ(OP_Node::lookupNode(id), a);
    unsigned serial = OP_Node::getNodeTableSerial();
    net->destroyNode(a);
    EXPECT_NE(OP_Node::getNodeTableSerial(), serial);
    EXPECT_EQ(OP_Node::lookupNode(id), nullptr);
    TestNode *b = make("const");
    EXPECT_GT(b->getUniqueId(), id);
    EXPECT_EQ(OP_Node::lookupNode(b->getUniqueId() + 1), nullptr);
    EXPECT_EQ(OP_Node::lookupNode(-1), nullptr);
}

TEST_F(OP_NodeTest, ConstructionDefaults)
{
    TestNode *n = make("const");
    EXPECT_EQ(n->getChangeVersion(), 1u);
    EXPECT_EQ(n->getCookedVersion(), 0u);
    EXPECT_TRUE(n->getExposed());
    EXPECT_EQ(n->flags().useDataCache, 1);
    EXPECT_FLOAT_EQ(n->getColor().getValue(0), 0.7f);
    EXPECT_EQ(n->getParent(), net);
    EXPECT_EQ(n->getMinInputs(), 0);
    EXPECT_EQ(make("add")->getMaxInputs(), 9999);
    UT_String path;
    n->getFullPath(path);
    EXPECT_STREQ(path.buffer(), "/obj/const1");
    EXPECT_EQ(n->getParentTableId(), testTable()->getSerial());
    EXPECT_STREQ(n->getParentName(), "obj");
    EXPECT_STREQ(root->getParentChildLabel(), "DIR");
}

TEST_F(OP_NodeTest, ContextDefaultsCopiesAndFrames)
{
    OP_Context c;
    EXPECT_EQ(c.time, 0.0f);
    EXPECT_EQ(c.filter, 1);
    EXPECT_EQ(c.imageParm2, -1);
    EXPECT_EQ(c.deep, -1);
    EXPECT_EQ(c.flags, (uint32_t)OP_CONTEXT_TIMEDEP);
    int payload = 0;
    c.data = &payload;
    c.version = 7;
    OP_Context copy(c);
    EXPECT_EQ(copy.data, nullptr);
    EXPECT_EQ(copy.version, 0);
    copy.copyDataFrom(c);
    EXPECT_EQ(copy.data, &payload);

    manager->setFramesPerSecond(24.0f);
    struct Case {
        float time;
        int frame;
        float floatFrame;
    } cases[] = {{0.0f, 1, 1.0f}, {1.0f / 48.0f, 2, 1.5f},
                 {1.0f, 25, 25.0f}, {-1.0f / 48.0f, 1, 0.5f}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.time);
        OP_Context t(k.time);
        EXPECT_EQ(t.getFrame(), k.frame);
        EXPECT_FLOAT_EQ(t.getFloatFrame(), k.floatFrame);
    }
    OP_Context f;
    f.setFrame(25);
    EXPECT_FLOAT_EQ(f.time, 1.0f);
    f.setFloatFrame(13.0f);
    EXPECT_FLOAT_EQ(f.time, 0.5f);
}

TEST_F(OP_NodeTest, NodeReferencesCompareThePathText)
{
    TestNode *a = make("const", "ab");
    TestNode *b = make("const", "ba");
    // Stand-in for path lookup: the network finds children by name.
    struct Finder : TestNode {
        using TestNode::TestNode;
        OP_Node *findNode(const char *path, OP_Node *) override
        {
            return getParent()->findChild(path);
        }
    };
    Finder *from = new Finder(net, "from", testTable()->getOperatorType("const"));
    net->addNode(from);
    // "ab" and "ba" differ, but a sum weighted by position may collide for
    // other pairs; the reference must keep the text.
    OP_NodeRef ref;
    EXPECT_EQ(ref.resolve("ab", from), a);
    EXPECT_EQ(ref.resolve("ba", from), b);
    EXPECT_EQ(ref.resolve("ab", from), a);
    // Two texts with equal weighted hashes are told apart.
    EXPECT_EQ(OPpathHash("ad"), OPpathHash("cc"));
    TestNode *ad = make("const", "ad");
    TestNode *cc = make("const", "cc");
    EXPECT_EQ(ref.resolve("ad", from), ad);
    EXPECT_EQ(ref.resolve("cc", from), cc);
    net->destroyNode(cc);
    EXPECT_EQ(ref.resolve("cc", from), nullptr);

    OP_NodeParmRef pref;
    pref.resolve("ab", from);
    pref.parmIndex = 3;
    pref.resolve("ab", from);
    EXPECT_EQ(pref.parmIndex, 3);
    pref.resolve("ad", from);
    EXPECT_EQ(pref.parmIndex, -2);

    OP_ParmIndexCache cache;
    EXPECT_EQ(cache.lookup(a, "label"), 2);
    EXPECT_EQ(cache.lookup(a, "value"), 0);
    EXPECT_EQ(cache.lookup(a, "nope"), -1);
}

TEST_F(OP_NodeTest, FindChildMatchingWrapsAfterTheGivenNode)
{
    TestNode *b1 = make("const", "box1");
    TestNode *b2 = make("add", "box2");
    TestNode *b3 = make("const", "box3");
    make("const", "sphere1");
    EXPECT_EQ(net->findChildMatching("box*", nullptr, nullptr, 1), b1);
    EXPECT_EQ(net->findChildMatching("box*", b1, nullptr, 1), b2);
    EXPECT_EQ(net->findChildMatching("box*", b3, nullptr, 1), b1);
    EXPECT_EQ(net->findChildMatching("box*", b1, "const", 1), b3);
    EXPECT_EQ(net->findChildMatching("BOX*", nullptr, nullptr, 1), nullptr);
    EXPECT_EQ(net->findChildMatching("BOX*", nullptr, nullptr, 0), b1);
    EXPECT_EQ(net->findChildMatching("cone*, sph*", nullptr, nullptr, 1)
                  ->getName()
                  .buffer(),
              std::string("sphere1"));
}

TEST_F(OP_NodeTest, FamilyRootAndSubnets)
{
    OP_Network *sub = static_cast<OP_Network *>(net->createNode("subnet"));
    TestNode *inner = make("const", "in", sub);
    EXPECT_EQ(inner->getFamilyRoot(), root.get());
    EXPECT_TRUE(inner->isInsideSubnet());
    EXPECT_TRUE(sub->isSubnetOfFamily());
    EXPECT_EQ(root->getFamilyRoot(), nullptr);
}

TEST_F(OP_NodeTest, RootPointerIsClearedWhenTheRootDies)
{
    auto other = std::make_unique<TestNetwork>(nullptr, "r2", nullptr,
                                               testTable());
    OPsetRootNode(other.get());
    other.reset();
    EXPECT_EQ(OPgetRootNode(), nullptr);
    OPsetRootNode(root.get());
    OPsetRootManager(manager.get());
}
