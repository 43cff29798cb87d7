/*
 * Checks the channel collection that a node hands out through getChannels(). The early tests ask
 * it for names, paths, children and local variables and compare the answers with the node tree.
 * The later ones register a Watch as an interest on a node, cause a channel event and examine what
 * the node was told. Bit 0x10 of the channel's flags is set only while the node is being notified,
 * so the Watch callbacks sample it at delivery; reading it after the call can only show that it
 * was cleared.
 */
#include "tests/op/OpTestFamily.h"

#include "ch/CH_Channel.h"
#include "op/OP_NodeChannelCollection.h"

#include <cstdint>
#include <utility>
#include <vector>

using namespace optest;

class OP_NodeChannelCollectionTest : public OpFixture {};

TEST_F(OP_NodeChannelCollectionTest, TreeAnswersComeFromTheNodes)
{
    TestNode *a = make("const", "a");
    TestNode *b = make("const", "b");
    CH_Collection *col = net->getChannels();
    EXPECT_STREQ(col->getName().buffer(), "obj");
    UT_String path;
    a->getChannels()->getFullPath(path);
    EXPECT_STREQ(path.buffer(), "/obj/a");
    EXPECT_EQ(a->getChannels()->getParent(), col);
    EXPECT_EQ(col->findChildCollection("b"), b->getChannels());
    EXPECT_EQ(col->findChildCollection("zz"), nullptr);
    EXPECT_EQ(a->getChannels()->getManager(), manager.get());

    UT_PtrArray all;
    // The return value is the number of entries put in the array. A second argument of 0 lists all
    // children; 1, used further down, keeps those in scope.
    EXPECT_EQ(col->getChildCollections(all, 0), 2);
    EXPECT_EQ(all[0], b->getChannels());  // last child first
    EXPECT_EQ(all[1], a->getChannels());
    UT_PtrArray names;
    col->getChildNames(names, 0);
    EXPECT_STREQ((const char *)names[0], "b");

    // Only collections in scope are listed, whether or not they hold
    // channels: a (in scope, no channel) and c (in scope, a channel) are,
    // b (out of scope, a channel) and d (out of scope, none) are not.
    TestNode *c = make("const", "c");
    TestNode *dd = make("const", "d");
    ASSERT_NE(b->getOrCreateChannel("value"), nullptr);
    ASSERT_NE(c->getOrCreateChannel("value"), nullptr);
    a->getChannels()->setScope(1, 0);
    b->getChannels()->setScope(0, 0);
    c->getChannels()->setScope(1, 0);
    dd->getChannels()->setScope(0, 0);
    UT_PtrArray scoped, scopedNames;
    // An ASSERT rather than an EXPECT, because the entries are indexed next and a short list must
    // end the test first.
    ASSERT_EQ(col->getChildCollections(scoped, 1), 2);
    EXPECT_EQ(scoped[0], c->getChannels());
    EXPECT_EQ(scoped[1], a->getChannels());
    ASSERT_EQ(col->getChildNames(scopedNames, 1), 2);
    EXPECT_STREQ((const char *)scopedNames[0], "c");
    EXPECT_STREQ((const char *)scopedNames[1], "a");

    // A collection built with no node behind it still has to answer: a placeholder name, no
    // children and a variable value of zero.
    OP_NodeChannelCollection detached(nullptr, nullptr);
    EXPECT_STREQ(detached.getName().buffer(), "no_name");
    UT_PtrArray none;
    EXPECT_EQ(detached.getChildCollections(none, 0), 0);
    EXPECT_FLOAT_EQ(detached.getVariableValue(2, 1), 0.0f);
}

TEST_F(OP_NodeChannelCollectionTest, LocalVariablesAskTheNode)
{
    TestNode *a = make("const");
    // Starts at a value the lookup must overwrite, so the 2 checked below has to come from
    // findVariable.
    int table = -1;
    const CH_LocalVariable *v = a->getChannels()->findVariable("ID", &table);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(table, 2);
    // The table number and the id found by the lookup together select the variable. Here it is the
    // node's unique id, read as a float and then as text.
    EXPECT_FLOAT_EQ(a->getChannels()->getVariableValue(2, v->id),
                    (float)a->getUniqueId());
    UT_String s;
    a->getChannels()->getVariableString(2, v->id, s);
    EXPECT_STREQ(s.buffer(), std::to_string(a->getUniqueId()).c_str());
}

TEST_F(OP_NodeChannelCollectionTest, ChannelEventsBecomeNodeEvents)
{
    TestNode *a = make("const");
    CH_Channel *bound = a->getOrCreateChannel("value");
    // Unlike "value", this channel is bound to no parameter, so the same event 3 takes another
    // route and names the channel in its data.
    CH_Channel *free = a->getOrCreateChannel("spare");
    ASSERT_TRUE(bound && free);
    struct Watch {
        CH_Channel *channel;
        // seen and data grow together: entry i of each describes the same event, with the flag bit
        // held as it was during delivery.
        std::vector<std::pair<int, bool>> seen;
        std::vector<intptr_t> data;
        static void cb(OP_Node *, void *d, int e, intptr_t value)
        {
            Watch *w = static_cast<Watch *>(d);
            w->seen.push_back({e, (w->channel->getFlags() & 0x10) != 0});
            w->data.push_back(value);
        }
    };
    // Node events 15, 14, 23, 17 and 19 with the data each carries: 0, -1,
    // the unbound channel itself.
    struct Case {
        int channelEvent;
        CH_Channel *channel;
        int nodeEvent;  // -1: none
        intptr_t data;
    } cases[] = {{1, bound, OP_PARM_CHANNELS, 0},
                 {2, bound, OP_PARM_CHANNELS, 0},
                 {3, bound, OP_PARM_CHANGED, -1},
                 {3, free, OP_CHANNEL_UNBOUND, (intptr_t)free},
                 {4, bound, OP_UI_MOVED, 0},
                 {5, bound, OP_GROUPLIST_CHANGED, -1},
                 {6, bound, -1, 0},
                 {0, bound, -1, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.channelEvent);
        Watch w{k.channel, {}, {}};
        a->getInterests().addInterest(&w, Watch::cb);
        a->getChannels()->channelChanged(k.channelEvent, k.channel);
        // Removed before the ASSERT further down, which can leave the test early; w is local to
        // this pass and the node must not keep a pointer to it.
        a->getInterests().removeInterest(&w, Watch::cb);
        // Holds for channel events 6 and 0 too, which send the node nothing.
        EXPECT_FALSE(k.channel->getFlags() & 0x10);
        if (k.nodeEvent < 0) {
            EXPECT_TRUE(w.seen.empty());
            continue;
        }
        ASSERT_EQ(w.seen.size(), 1u);
        EXPECT_EQ(w.seen[0].first, k.nodeEvent);
        EXPECT_EQ(w.data[0], k.data);
        EXPECT_TRUE(w.seen[0].second);  // notifying during the call
    }
    // Without a channel, event 3 is a plain parameter change.
    Watch w{bound, {}, {}};
    a->getInterests().addInterest(&w, Watch::cb);
    // The watch still names a real channel because its callback reads that channel's flags; only
    // the call passes none.
    a->getChannels()->channelChanged(3, nullptr);
    a->getInterests().removeInterest(&w, Watch::cb);
    ASSERT_EQ(w.data.size(), 1u);
    EXPECT_EQ(w.seen[0].first, OP_PARM_CHANGED);
    EXPECT_EQ(w.data[0], -1);
}

TEST_F(OP_NodeChannelCollectionTest, ChangingAChannelSendsItsNodeOneEvent)
{
    // A change made on the channel itself (not a call into the collection)
    // reaches the owning node once, with the notifying bit set only while
    // the node hears it; a second node hears nothing.
    TestNode *a = make("const", "a");
    TestNode *b = make("const", "b");
    CH_Channel *c = a->getOrCreateChannel("value");
    ASSERT_NE(c, nullptr);
    struct Watch {
        CH_Channel *channel;
        std::vector<std::pair<int, bool>> seen;
        static void cb(OP_Node *, void *d, int e, intptr_t)
        {
            Watch *w = static_cast<Watch *>(d);
            w->seen.push_back({e, (w->channel->getFlags() & 0x10) != 0});
        }
    };
    // Both watches look at the same channel but listen on different nodes, so an entry in wb would
    // mean the event reached the wrong node.
    Watch wa{c, {}}, wb{c, {}};
    a->getInterests().addInterest(&wa, Watch::cb);
    b->getInterests().addInterest(&wb, Watch::cb);
    // Picks whichever of 0 and 1 is not the current type, so the call is a real change whatever
    // the channel started with.
    c->setLeftType(c->getLeftType() == 0 ? 1 : 0);  // event 3: times/segments
    a->getInterests().removeInterest(&wa, Watch::cb);
    b->getInterests().removeInterest(&wb, Watch::cb);
    int changed = 0;
    // Only OP_PARM_CHANGED is counted; events of other kinds on the owning node do not fail the
    // test.
    for (const auto &e : wa.seen)
        if (e.first == OP_PARM_CHANGED) {
            changed++;
            EXPECT_TRUE(e.second);
        }
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(wb.seen.empty());
    EXPECT_FALSE(c->getFlags() & 0x10);
}
