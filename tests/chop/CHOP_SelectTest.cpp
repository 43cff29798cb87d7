// The Select operator: sources by network and node name or by input,
// selection order and duplicates, From/To renaming, sharing the source's
// clip when nothing changes, and a missing source.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_Select.h"
#include "clip/CL_Clip.h"
#include "op/OP_Director.h"
#include "prm/PRM_Name.h"
#include "util/UT_ErrorSeverity.h"
#include "tests/support/KvWiredTree.h"

namespace {

class CHOP_SelectTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        panel = dynamic_cast<OP_Network *>(ch->createNode("ch", "panel"));
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        ASSERT_NE(panel, nullptr);
        out = dynamic_cast<CHOP_Node *>(panel->createNode("constant", "out"));
        ASSERT_NE(out, nullptr);
        out->setString(UT_String("a1 a2 b1 b"), "name0", 0, 0);
        out->setFloat("value0", 4, 0, 0);
        select = dynamic_cast<CHOP_Select *>(net->createNode("select", "select1"));
        ASSERT_NE(select, nullptr);
    }
    CL_Clip *cook(CHOP_Node *node = nullptr)
    {
        OP_Context ctx(0);
        return (node ? node : select)->getCookedClip(&ctx);
    }
    std::vector<std::string> names(const CL_Clip *clip)
    {
        std::vector<std::string> v;
        for (int i = 0; clip && i < clip->getNumTracks(); i++)
            v.push_back(clip->getTrack(i)->getName());
        return v;
    }
    OP_Network *panel = nullptr, *net = nullptr;
    CHOP_Node *out = nullptr;
    CHOP_Select *select = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(CHOP_SelectTest, DefaultsShareTheSourceAfterTheFirstCook)
{
    CL_Clip *clip = cook();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(names(clip), (Names{"a1", "a2", "b1", "b"}));
    EXPECT_FALSE(select->isSharingClip());
    EXPECT_TRUE(select->isPassingThrough());
    // The reference input is the source found by name, not a wire.
    EXPECT_EQ(select->getReferenceInput(0), out);
    EXPECT_EQ(select->getNumReferenceInputs(), 1);
    select->forceCook();
    clip = cook();
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(select->isSharingClip());
    EXPECT_EQ(clip, out->getClip());
    // A change of the source's values shows at once; a change of the
    // selection goes back to an own copy.
    out->setFloat("value0", 6, 0, 0);
    clip = cook();
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ((*clip->getTrack(0))(0), 6);
    select->setString(UT_String("b*"), "path", 0, 0);
    clip = cook();
    ASSERT_NE(clip, nullptr);
    EXPECT_FALSE(select->isSharingClip());
    EXPECT_EQ(names(clip), (Names{"b1", "b"}));
    EXPECT_EQ(names(out->getClip()), (Names{"a1", "a2", "b1", "b"}));

    // Returning to the own clip with no node resets the caches: the next
    // cook builds afresh into the own clip (and only the one after shares
    // again) rather than sharing at once on what was cached before.
    select->setString(UT_String("*"), "path", 0, 0);
    cook();
    select->forceCook();
    ASSERT_NE(cook(), nullptr);
    ASSERT_TRUE(select->isSharingClip());
    select->shareInputClip(nullptr, nullptr);
    EXPECT_FALSE(select->isSharingClip());
    EXPECT_FALSE(select->isPassingThrough());
    select->forceCook();
    clip = cook();
    ASSERT_NE(clip, nullptr);
    EXPECT_FALSE(select->isSharingClip());
    EXPECT_EQ(names(clip), (Names{"a1", "a2", "b1", "b"}));
    EXPECT_TRUE(select->isPassingThrough());
    select->forceCook();
    cook();
    EXPECT_TRUE(select->isSharingClip());
}

TEST_F(CHOP_SelectTest, SelectionAndRenaming)
{
    struct Case {
        const char *path, *from, *to;
        Names want;
    } cases[] = {
        {"b a1", "*", "", {"b", "a1"}},
        {"a* a1", "*", "", {"a1", "a2", "a3"}},
        {"*", "*", "x y z", {"x", "y", "z", "x1"}},
        {"a* b?", "a* b*", "x* y*", {"x1", "x2", "y1"}},
        {"a1", "q*", "x*", {"a1"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.path + std::string(" / ") + k.to);
        select->setString(UT_String(k.path), "path", 0, 0);
        select->setString(UT_String(k.from), "renamefrom", 0, 0);
        select->setString(UT_String(k.to), "renameto", 0, 0);
        CL_Clip *clip = cook();
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(names(clip), k.want);
        EXPECT_FALSE(select->isPassingThrough());
    }
}

TEST_F(CHOP_SelectTest, InputAndMissingSources)
{
    select->setString(UT_String("nosuch"), "net", 0, 0);
    CL_Clip *clip = cook();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getNumTracks(), 0);
    UT_String text;
    select->getErrorManager().getErrorMessages(text);
    EXPECT_NE(std::string(text.buffer() ? text.buffer() : "")
                  .find("The specified path nosuch/out is invalid."),
              std::string::npos)
        << (text.buffer() ? text.buffer() : "");
    // The cook succeeds with a warning, and the node stays time-dependent
    // so that it looks for the source again at the next frame.
    EXPECT_EQ(select->getErrorManager().getSeverity(), UT_SEVERITY_WARNING);
    EXPECT_TRUE(select->flags().timeDependent);

    // Without a source the channel menu is empty.
    PRM_Name items[8];
    CHOPselectChannelMenu(select, items, 8, 0, 0);
    EXPECT_EQ(items[0].getToken(), nullptr);

    // A wired input replaces the path.
    auto *wave = dynamic_cast<CHOP_Node *>(net->createNode("wave", "wave1"));
    ASSERT_NE(wave, nullptr);
    select->setInput(0, wave);
    clip = cook();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(names(clip), Names{"chan1"});
    EXPECT_EQ(clip->getTrackLength(), 600);
    // The channel menu lists "*" and the source's channels; a short buffer
    // is never overrun.
    CHOPselectChannelMenu(select, items, 8, 0, 0);
    EXPECT_STREQ(items[0].getToken(), "*");
    EXPECT_STREQ(items[1].getToken(), "chan1");
    EXPECT_EQ(items[2].getToken(), nullptr);
    wave->setString(UT_String("c[1-20]"), "channelname", 0, 0);
    CHOPselectChannelMenu(select, items, 4, 0, 0);
    EXPECT_STREQ(items[2].getToken(), "c2");
    EXPECT_EQ(items[3].getToken(), nullptr);
}

// A To word with a bracket left open fails for the channel with error 15
// and the next From/To pair renames it.
TEST_F(CHOP_SelectTest, ABracketErrorSkipsToTheNextPair)
{
    select->setString(UT_String("a1"), "path", 0, 0);
    select->setString(UT_String("a* a*"), "renamefrom", 0, 0);
    select->setString(UT_String("x*(1 y*"), "renameto", 0, 0);
    cook();
    EXPECT_EQ(names(select->getClip()), Names{"y1"});
    UT_String text;
    select->getErrorManager().getErrorMessages(text);
    EXPECT_NE(std::string(text.buffer() ? text.buffer() : "").find("Missing right bracket in 1."),
              std::string::npos)
        << (text.buffer() ? text.buffer() : "");
}

} // namespace

namespace {

// The tokens of a generated menu, up to its end item.
std::vector<std::string>
selMenu(void (*gen)(void *, PRM_Name *, int, int, int), void *owner)
{
    std::vector<PRM_Name> items(16);
    gen(owner, items.data(), int(items.size()), 0, 0);
    std::vector<std::string> v;
    for (const PRM_Name &n : items) {
        if (!n.getToken())
            break;
        v.push_back(n.getToken());
    }
    return v;
}

} // namespace

TEST_F(CHOP_SelectTest, NetworkAndNodeMenusAndTheNodeAlias)
{
    // The networks under "ch", then the nodes of the one CHOP Net names.
    Names nets = selMenu(CHOPselectNetMenu, select);
    std::sort(nets.begin(), nets.end());
    EXPECT_EQ(nets, (Names{"ch1", "panel"}));
    EXPECT_EQ(selMenu(CHOPselectChopMenu, select), (Names{"out"}));
    select->setString(UT_String("nowhere"), "net", 0, 0);
    EXPECT_TRUE(selMenu(CHOPselectChopMenu, select).empty());
    select->setString(UT_String("ch1"), "net", 0, 0);
    EXPECT_EQ(selMenu(CHOPselectChopMenu, select), (Names{"select1"}));
    // The CHOP parameter answers to "node" as well.
    auto *other = dynamic_cast<CHOP_Node *>(panel->createNode("constant", "other"));
    ASSERT_NE(other, nullptr);
    other->setString(UT_String("z"), "name0", 0, 0);
    select->setString(UT_String("panel"), "net", 0, 0);
    select->setString(UT_String("other"), "node", 0, 0);
    UT_String chop;
    select->evalString(chop, "chop", 0, 0.0f);
    EXPECT_STREQ(chop.buffer(), "other");
    EXPECT_EQ(names(cook()), (Names{"z"}));
}
