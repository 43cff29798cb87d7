// Time groups: membership, travel limits, moving keys, shifting the group,
// listing and loading.
#include "ch/CH_TimeGroup.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Manager.h"
#include "ch/CH_Segment.h"
#include "tests/ch/ChTestFixture.h"
#include "util/UT_String.h"

namespace {

// A collection with a parent and a name, as node collections have.
class TreeCollection : public CH_Collection {
public:
    TreeCollection(CH_Manager *m, const char *name, CH_Collection *parent)
        : CH_Collection(m), myTreeName(name, 1), myTreeParent(parent)
    {
    }
    CH_Collection *getParent() const override { return myTreeParent; }
    const UT_String &getName() const override { return myTreeName; }

private:
    UT_String myTreeName;
    CH_Collection *myTreeParent;
};

}  // namespace

class CH_TimeGroupTest : public ChTestFixture {
protected:
    void SetUp() override
    {
        ChTestFixture::SetUp();
        myCollection = new CH_Collection(manager());
    }
    void TearDown() override
    {
        delete myGroup;  // before the segments go
        delete myCollection;
        ChTestFixture::TearDown();
    }

    // A channel of count segments of one second each, values 0, 1, 2 ...
    // at the keys.
    CH_Channel *makeChannel(const char *name, int count,
                            CH_Collection *owner = nullptr)
    {
        CH_Collection *c = owner ? owner : myCollection;
        CH_Channel *ch = c->addChannel(name);
        for (int i = 0; i < count; ++i) {
            CH_Segment *s = new CH_Segment("linear()", ch, 1.0f);
            s->setInValue((float)i, 0);
            s->setOutValue((float)(i + 1), 0);
            ch->appendSegment(s);
        }
        return ch;
    }

    std::vector<float> keys(CH_Channel *ch) const
    {
        std::vector<float> out;
        for (unsigned i = 0; i < ch->getNSegments(); ++i)
            out.push_back(ch->getStart() + ch->getSegment(i)->getStart());
        if (ch->getNSegments())
            out.push_back(ch->getStart() +
                          ch->getSegment(ch->getNSegments() - 1)->getEnd());
        return out;
    }

    // A channel of segments of the given lengths, and the keys of members
    // (by index) added to g in that order: the last key as the out key of
    // the last segment, every other as the in key of its segment.
    CH_Channel *channelWithKeys(const std::string &name,
                                const std::vector<float> &lengths,
                                const std::vector<int> &members, CH_TimeGroup &g)
    {
        CH_Channel *ch = myCollection->addChannel(name.c_str());
        for (float len : lengths)
            ch->appendSegment(new CH_Segment("linear()", ch, len));
        const int last = (int)lengths.size();
        for (int key : members)
            g.addKey(ch->getSegment(unsigned(key < last ? key : last - 1)),
                     key < last ? 0 : 1, 1, 0);
        return ch;
    }

    CH_TimeGroup *group()
    {
        if (!myGroup)
            myGroup = new CH_TimeGroup("g", 0.0f);
        return myGroup;
    }

    CH_Collection *myCollection = nullptr;
    CH_TimeGroup *myGroup = nullptr;
};

#define EXPECT_KEYS(ch, ...)                                          \
    do {                                                              \
        std::vector<float> expect = {__VA_ARGS__};                    \
        std::vector<float> got = keys(ch);                            \
        ASSERT_EQ(got.size(), expect.size());                         \
        for (size_t i_ = 0; i_ < got.size(); ++i_)                    \
            EXPECT_NEAR(got[i_], expect[i_], 1e-5) << "key " << i_;   \
    } while (0)

// ---------------------------------------------------------------------
// Membership.

TEST_F(CH_TimeGroupTest, AddingTheSameKeyTwiceKeepsOneMember)
{
    CH_Channel *ch = makeChannel("tx", 2);
    CH_Segment *a = ch->getSegment(0), *b = ch->getSegment(1);
    CH_TimeGroup *g = group();
    g->addKey(b, 0, 1, 0);
    g->addKey(b, 0, 1, 0);
    EXPECT_EQ(g->getNumMembers(), 1);
    EXPECT_EQ(b->getInTimeGroup(), g);
    // The same key seen from the segment before it.
    g->addKey(a, 1, 1, 1);
    EXPECT_EQ(g->getNumMembers(), 1);
    EXPECT_EQ(a->getOutTimeGroup(), nullptr);
    EXPECT_EQ(g->findKey(a, 1, 1), 0);
    EXPECT_EQ(g->findKey(a, 1, 0), -1);
    // Without neighbour matching it is a second member.
    g->addKey(a, 1, 1, 0);
    EXPECT_EQ(g->getNumMembers(), 2);
    ASSERT_EQ(g->getNumChannelRecords(), 1);
    EXPECT_EQ(g->getChannelRecord(0)->count, 2);

    g->addKey(nullptr, 0, 1, 1);
    EXPECT_EQ(g->getNumMembers(), 2);
    EXPECT_EQ(g->findKey(nullptr, 0, 1), -1);
}

TEST_F(CH_TimeGroupTest, RemovingTheLastMemberOfAChannelDropsItsRecord)
{
    CH_Channel *tx = makeChannel("tx", 2), *ty = makeChannel("ty", 2);
    CH_TimeGroup *g = group();
    g->addKey(tx->getSegment(1), 0, 1, 0);
    g->addKey(ty->getSegment(1), 0, 1, 0);
    g->addKey(ty->getSegment(0), 0, 1, 0);
    EXPECT_EQ(g->getNumChannelRecords(), 2);
    EXPECT_EQ(g->findChannel(ty), 1);

    UT_PtrArray chans;
    g->getChannels(chans);
    ASSERT_EQ(chans.count(), 2u);
    EXPECT_EQ(chans[0], ty);  // last record first
    EXPECT_EQ(chans[1], tx);

    g->removeKey(tx->getSegment(1), 0, 1);
    EXPECT_EQ(tx->getSegment(1)->getInTimeGroup(), nullptr);
    EXPECT_EQ(g->getNumChannelRecords(), 1);
    EXPECT_EQ(g->findChannel(tx), -1);
    // A key that is not a member changes nothing.
    g->removeKey(tx->getSegment(0), 0, 1);
    EXPECT_EQ(g->getNumMembers(), 2);
    g->removeKey(ty->getSegment(1), 0, 0);
    EXPECT_EQ(g->getChannelRecord(0)->count, 1);
    // Without clearing, the back pointer stays.
    EXPECT_EQ(ty->getSegment(1)->getInTimeGroup(), g);
    ty->getSegment(1)->setInTimeGroup(nullptr, 0);
}

TEST_F(CH_TimeGroupTest, MembersOfAChannelStayInTimeOrder)
{
    CH_Channel *ch = makeChannel("tx", 4);
    CH_TimeGroup *g = group();
    g->addKey(ch->getSegment(3), 0, 1, 0);
    g->addKey(ch->getSegment(1), 0, 1, 0);
    g->addKey(ch->getSegment(2), 0, 1, 0);
    ASSERT_EQ(g->getNumMembers(), 3);
    EXPECT_EQ(g->getMember(0)->segment, ch->getSegment(1));
    EXPECT_EQ(g->getMember(1)->segment, ch->getSegment(2));
    EXPECT_EQ(g->getMember(2)->segment, ch->getSegment(3));

    g->reverseOrder();
    EXPECT_EQ(g->getMember(0)->segment, ch->getSegment(3));
    g->reverseOrder();  // once only
    EXPECT_EQ(g->getMember(0)->segment, ch->getSegment(3));
    EXPECT_TRUE(g->getFlags() & CH_TimeGroup::FLAG_REVERSED);
}

TEST_F(CH_TimeGroupTest, GroupAndSegmentLifetimes)
{
    CH_Channel *ch = makeChannel("tx", 3);
    CH_TimeGroup *g = group();
    g->addKey(ch->getSegment(1), 0, 1, 0);
    g->addKey(ch->getSegment(2), 1, 1, 0);
    // A segment deleted by its channel leaves the group.
    ch->destroySegment(ch->getSegment(1));
    EXPECT_EQ(g->getNumMembers(), 1);
    // Clearing the group forgets every back pointer.
    CH_Segment *last = ch->getSegment(ch->getNSegments() - 1);
    ASSERT_EQ(last->getOutTimeGroup(), g);
    g->clear();
    EXPECT_EQ(g->getNumMembers(), 0);
    EXPECT_EQ(g->getNumChannelRecords(), 0);
    EXPECT_EQ(last->getOutTimeGroup(), nullptr);

    // A key moving to another group leaves the first one.
    CH_TimeGroup other("h", 0.0f);
    g->addKey(last, 1, 1, 0);
    other.addKey(last, 1, 1, 0);
    EXPECT_EQ(last->getOutTimeGroup(), &other);
    EXPECT_EQ(g->getNumMembers(), 0);
    other.clear();
}

// ---------------------------------------------------------------------
// Travel limits and moving keys.

TEST_F(CH_TimeGroupTest, TravelLimits)
{
    CH_Channel *ch = makeChannel("tx", 3);  // keys 0 1 2 3
    CH_Segment *s0 = ch->getSegment(0), *s1 = ch->getSegment(1),
               *s2 = ch->getSegment(2);
    CH_TimeGroup *g = group();
    g->addKey(s1, 0, 1, 0);  // key 1 alone
    EXPECT_FLOAT_EQ(g->travelLimit(s1, 0, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(g->travelLimit(s1, 0, 2.0f), 1.0f);
    EXPECT_FLOAT_EQ(g->travelLimit(s1, 0, -0.5f), -0.5f);
    EXPECT_FLOAT_EQ(g->travelLimit(s1, 0, -3.0f), -1.0f);

    g->addKey(s2, 0, 1, 0);  // keys 1 and 2 move together
    EXPECT_FLOAT_EQ(g->travelLimit(s1, 0, 1.5f), 1.5f);
    EXPECT_FLOAT_EQ(g->travelLimit(s2, 0, 1.5f), 1.0f);
    EXPECT_FLOAT_EQ(g->travelLimit(s2, 0, -1.5f), -1.5f);
    EXPECT_FLOAT_EQ(g->travelLimit(s2, 0, -3.0f), -2.0f);

    // The channel's last key may move later without limit, earlier only
    // to the previous key.
    g->addKey(s2, 1, 1, 0);
    EXPECT_FLOAT_EQ(g->travelLimit(s2, 1, 5.0f), 5.0f);
    // The first key has nothing before it.
    EXPECT_FLOAT_EQ(g->travelLimit(s0, 0, -5.0f), -5.0f);
}

TEST_F(CH_TimeGroupTest, MoveKeyClampsUnlessFree)
{
    CH_Channel *ch = makeChannel("tx", 2);
    CH_Segment *s1 = ch->getSegment(1);
    CH_TimeGroup *g = group();
    EXPECT_EQ(g->moveKey(s1, 0, 0.000005f, 0), 0);
    EXPECT_EQ(g->moveKey(s1, 0, 5.0f, 0), 1);  // clamped to 1
    EXPECT_KEYS(ch, 0, 2, 2);
    EXPECT_EQ(g->moveKey(s1, 0, 0.5f, 0), 0);  // no room left
    EXPECT_EQ(g->moveKey(s1, 0, -0.5f, 0), 1);
    EXPECT_KEYS(ch, 0, 1.5, 2);
    // The last key moves freely later.
    EXPECT_EQ(g->moveKey(s1, 1, 3.0f, 0), 1);
    EXPECT_KEYS(ch, 0, 1.5, 5);
    EXPECT_EQ(g->moveKey(s1, 1, -10.0f, 0), 1);
    EXPECT_KEYS(ch, 0, 1.5, 1.5);
}

// ---------------------------------------------------------------------
// Shifting.

TEST_F(CH_TimeGroupTest, TinyShiftChangesNothing)
{
    CH_Channel *ch = makeChannel("tx", 2);
    CH_TimeGroup *g = group();
    g->addKey(ch->getSegment(1), 0, 1, 0);
    EXPECT_EQ(g->shift(0.000005f, 1), 0);
    EXPECT_EQ(g->shift(-0.000005f, 0), 0);
    EXPECT_EQ(g->getOffset(), 0.0f);
    EXPECT_KEYS(ch, 0, 1, 2);
}

// A shift or a group time that is not a finite number (a synth's
// "tmgshift -t nan") changes nothing: keys and the group's time stay.
TEST_F(CH_TimeGroupTest, NonFiniteShiftChangesNothing)
{
    const float amounts[] = {std::nanf(""), INFINITY, -INFINITY};
    CH_TimeGroup *g = group();
    g->setOffset(0.5f);
    CH_Channel *ch = makeChannel("tx", 2);
    g->addKey(ch->getSegment(1), 0, 1, 0);
    for (float dt : amounts) {
        for (int clamp = 0; clamp < 2; ++clamp) {
            SCOPED_TRACE(testing::Message() << "shift " << dt << " clamp " << clamp);
            EXPECT_EQ(g->shift(dt, clamp), 0);
            g->setOffset(dt);
            EXPECT_EQ(g->getOffset(), 0.5f);
            EXPECT_KEYS(ch, 0, 1, 2);
        }
    }
}

TEST_F(CH_TimeGroupTest, ShiftStopsAtTheNextKeyOutsideTheGroup)
{
    for (int clamp : {1, 0}) {
        CH_Channel *ch = makeChannel(clamp ? "a" : "b", 2);
        CH_TimeGroup g("g", 0.0f);
        g.addKey(ch->getSegment(1), 0, 1, 0);
        ch->setChanged(0, 0);
        EXPECT_EQ(g.shift(2.0f, clamp), 1);
        EXPECT_KEYS(ch, 0, 2, 2);
        EXPECT_FLOAT_EQ(ch->getSegment(0)->getLength(), 2.0f);
        EXPECT_FLOAT_EQ(ch->getSegment(1)->getLength(), 0.0f);
        EXPECT_TRUE(ch->isChanged());
        EXPECT_FLOAT_EQ(g.getOffset(), clamp ? 1.0f : 2.0f);
        g.clear();
    }
}

// A clamped shift of runs of member keys goes as far as the smallest gap
// between a run and the key outside the group beyond it, in the direction
// of the shift; a run that reaches the channel's last key has no limit
// later. Keys at 0, 1, 1.5, 3.5, 4.5, 7.5, 7.75; members are named by key
// index, each as the start of its segment or as the end of the one before.
TEST_F(CH_TimeGroupTest, ClampedShiftOfRunsStopsAtTheNearestOutsideKey)
{
    const float lengths[] = {1, 0.5f, 2, 1, 3, 0.25f};
    const struct {
        const char *name;
        std::vector<int> members;
        float dt, moved;
    } cases[] = {
        {"two runs later", {1, 2, 4}, 10, 2},
        {"two runs earlier", {1, 2, 4}, -10, -1},
        {"run to the last key later", {5, 6}, 10, 10},
        {"run to the last key earlier", {5, 6}, -10, -3},
        {"long run later", {1, 2, 3, 4}, 10, 3},
        {"long run earlier", {1, 2, 3, 4}, -10, -1},
        {"short shift inside the gaps", {1, 2, 3, 4}, 0.5f, 0.5f},
        // The scan of the key at 1 ends at the channel's first segment,
        // one second on: the first key's freedom does not carry it further.
        {"whole channel earlier", {0, 1, 2, 3, 4, 5, 6}, -10, -1},
        {"first keys earlier", {0, 1}, -10, -1},
        {"first key and a later one earlier", {0, 2}, -10, -0.5f},
        {"first key alone later", {0}, 10, 1},
    };
    for (int asEnd : {0, 1}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (asEnd ? ", ends" : ", starts"));
            CH_Channel *ch = myCollection->addChannel("runs");
            for (float len : lengths)
                ch->appendSegment(new CH_Segment("linear()", ch, len));
            CH_TimeGroup g("g", 0.0f);
            const int last = (int)ch->getNSegments();
            for (int k : c.members) {
                // The first key is only a start, the last only an end.
                const bool end = k == last || (asEnd && k > 0);
                g.addKey(ch->getSegment(unsigned(end ? k - 1 : k)), end ? 1 : 0, 1, 0);
            }
            EXPECT_EQ(g.shift(c.dt, 1), 1);
            EXPECT_FLOAT_EQ(g.getOffset(), c.moved);
            g.clear();
            myCollection->deleteChannel(ch);
        }
    }
}

TEST_F(CH_TimeGroupTest, ShiftOfTwoInnerKeysWithAndWithoutClamp)
{
    CH_Channel *a = makeChannel("a", 3), *b = makeChannel("b", 3);
    CH_TimeGroup ga("ga", 0.0f), gb("gb", 0.0f);
    for (int i : {1, 2}) {
        ga.addKey(a->getSegment(i), 0, 1, 0);
        gb.addKey(b->getSegment(i), 0, 1, 0);
    }
    EXPECT_EQ(ga.shift(1.5f, 1), 1);
    EXPECT_KEYS(a, 0, 2, 3, 3);
    EXPECT_FLOAT_EQ(ga.getOffset(), 1.0f);

    EXPECT_EQ(gb.shift(1.5f, 0), 1);
    EXPECT_KEYS(b, 0, 2.5, 3, 3);
    EXPECT_FLOAT_EQ(gb.getOffset(), 1.5f);

    // And back: earlier moves go in list order.
    EXPECT_EQ(ga.shift(-1.0f, 1), 1);
    EXPECT_KEYS(a, 0, 1, 2, 3);
    ga.clear();
    gb.clear();
}

TEST_F(CH_TimeGroupTest, ShiftingTheFirstKeyEarlierMovesTheChannelStart)
{
    CH_Channel *ch = makeChannel("tx", 2);
    CH_TimeGroup *g = group();
    g->addKey(ch->getSegment(0), 0, 1, 0);
    EXPECT_EQ(g->shift(-0.5f, 1), 1);
    EXPECT_FLOAT_EQ(ch->getStart(), -0.5f);
    EXPECT_FLOAT_EQ(ch->getSegment(0)->getLength(), 1.5f);
    EXPECT_KEYS(ch, -0.5, 1, 2);
}

TEST_F(CH_TimeGroupTest, RefusedShiftAndEmptyGroup)
{
    CH_Channel *ch = makeChannel("tx", 2);
    CH_TimeGroup *g = group();
    ch->changeSegmentLength(ch->getSegment(1), 0.0f, 2, 0);  // keys 0 1 1
    g->addKey(ch->getSegment(1), 0, 1, 0);
    EXPECT_EQ(g->shift(1.0f, 1), 0);  // no room: refused
    EXPECT_EQ(g->getOffset(), 0.0f);
    EXPECT_KEYS(ch, 0, 1, 1);

    CH_TimeGroup empty("e", 2.0f);
    EXPECT_EQ(empty.shift(1.0f, 1), 1);
    EXPECT_FLOAT_EQ(empty.getOffset(), 3.0f);
    // Two finite shifts whose sum passes the float range ("tmgshift -t
    // 3e38" twice) leave the group's time at the first: never infinite.
    CH_TimeGroup far("f", 0.0f);
    EXPECT_EQ(far.shift(3e38f, 0), 1);
    EXPECT_EQ(far.shift(3e38f, 0), 1);
    EXPECT_EQ(far.getOffset(), 3e38f);
}

// A key outside the group at the same time as a member (segments of no
// length between them) holds a clamped shift: it is not a member seen from
// another segment, and pushing it would move keys the group does not hold.
TEST_F(CH_TimeGroupTest, KeyOutsideTheGroupAtTheSameTimeHoldsTheShift)
{
    struct Case {
        const char *name;
        std::vector<float> lengths;
        std::vector<int> members;  // key indices; the last key is the out key
        float dt;
        std::vector<float> keys;   // the keys, unchanged
    } cases[] = {
        {"later: key 2 sits on member key 1", {0, 0, 1}, {0, 1}, 0.5f, {0, 0, 0, 1}},
        {"later: the last key sits on member key 1", {0, 0}, {0, 1}, 0.25f, {0, 0, 0}},
        {"earlier: key 1 sits on member key 2", {1, 0, 0}, {2, 3}, -0.5f, {0, 1, 1, 1}},
    };
    int n = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        CH_TimeGroup g("g", 0.0f);
        CH_Channel *ch = channelWithKeys("c" + std::to_string(n++), k.lengths,
                                         k.members, g);
        EXPECT_EQ(g.shift(k.dt, 1), 0);
        EXPECT_EQ(g.getOffset(), 0.0f);
        std::vector<float> got = keys(ch);
        ASSERT_EQ(got.size(), k.keys.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], k.keys[i], 1e-6) << "key " << i;
        g.clear();
    }
}

// Shifts of mixed groups over channels with segments of no length: the key
// times, offset and answer come from a transcription of the shift rules
// (member order, travel limits, moving each key) written from their
// description alone. Keys are named by index; the last key joins as the out
// key of the last segment, every other as the in key of its segment, and
// they join in the order listed.
TEST_F(CH_TimeGroupTest, ShiftsMatchAnIndependentTranscription)
{
    struct Case {
        std::vector<float> lengths;
        std::vector<int> members;
        float dt;
        int clamp, result;
        float offset;
        std::vector<float> keys;
    } cases[] = {
        {{0.25f, 1.0f, 0.0f, 0.0f}, {0, 2, 3, 4, 1}, 0.25f, 1, 1, 0.25f, {0.25f, 0.5f, 1.5f, 1.75f, 2.0f}},
        {{0.0f, 0.25f, 0.0f, 2.0f, 1.0f}, {4}, 0.25f, 0, 1, 0.25f, {0.0f, 0.0f, 0.25f, 0.25f, 2.5f, 3.25f}},
        {{2.0f, 1.0f, 0.0f, 0.25f, 0.0f, 2.0f}, {1, 2, 3, 6, 5, 0, 4}, 0.75f, 0, 1, 0.75f, {0.75f, 2.75f, 3.75f, 3.75f, 4.0f, 4.0f, 6.0f}},
        {{0.0f, 2.0f, 0.0f, 2.0f}, {4}, -0.75f, 1, 1, -0.75f, {0.0f, 0.0f, 2.0f, 2.0f, 3.25f}},
        {{1.0f, 2.0f, 1.0f, 0.5f}, {1, 4, 2}, 0.75f, 1, 1, 0.75f, {0.0f, 1.75f, 3.75f, 4.0f, 5.25f}},
        {{1.0f, 0.5f, 1.0f, 0.5f, 2.0f, 0.0f}, {4}, 10.0f, 1, 1, 2.0f, {0.0f, 1.0f, 1.5f, 2.5f, 5.0f, 5.0f, 5.0f}},
        {{1.0f, 1.0f, 0.0f}, {2}, -1.5f, 1, 1, -1.0f, {0.0f, 1.0f, 1.0f, 2.0f}},
        {{1.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.0f}, {5}, -1.5f, 1, 1, -1.0f, {0.0f, 1.0f, 1.0f, 1.0f, 1.5f, 1.5f, 2.5f}},
        {{0.5f, 0.0f, 1.0f, 0.5f, 0.25f}, {0, 3, 5, 4, 1}, 0.75f, 1, 0, 0.0f, {0.0f, 0.5f, 0.5f, 1.5f, 2.0f, 2.25f}},
        {{1.0f, 0.0f, 0.25f, 1.0f, 1.0f}, {2, 1, 3, 5, 4}, -10.0f, 1, 1, -1.0f, {0.0f, 0.0f, 0.0f, 0.25f, 1.25f, 2.25f}},
        {{0.25f, 0.0f, 0.25f}, {1, 2}, 0.75f, 1, 1, 0.25f, {0.0f, 0.5f, 0.5f, 0.5f}},
        {{0.25f, 0.5f, 0.5f, 0.0f, 0.25f, 1.0f}, {2, 4, 5, 6, 0}, -0.25f, 1, 0, 0.0f, {0.0f, 0.25f, 0.75f, 1.25f, 1.25f, 1.5f, 2.5f}},
        {{1.0f, 1.0f, 0.0f, 1.0f, 1.0f}, {1}, 0.25f, 1, 1, 0.25f, {0.0f, 1.25f, 2.0f, 2.0f, 3.0f, 4.0f}},
        {{0.0f, 0.5f, 2.0f}, {0}, 0.25f, 0, 0, 0.25f, {0.0f, 0.0f, 0.5f, 2.5f}},
        {{2.0f, 0.0f, 0.0f, 0.25f}, {3, 1, 2, 4, 0}, -1.5f, 0, 1, -1.5f, {-1.5f, 0.5f, 2.0f, 2.0f, 2.0f}},
        {{1.0f, 1.0f}, {1, 2}, 0.25f, 0, 1, 0.25f, {0.0f, 1.25f, 2.25f}},
        {{0.5f, 1.0f, 0.25f, 2.0f}, {1}, 1.5f, 0, 1, 1.5f, {0.0f, 1.5f, 1.5f, 1.75f, 3.75f}},
        {{0.5f, 0.0f, 0.5f, 2.0f, 0.5f, 0.25f}, {6, 1, 4}, 1.5f, 0, 1, 1.5f, {0.0f, 0.5f, 0.5f, 1.0f, 3.5f, 3.5f, 5.25f}},
        {{1.0f, 0.25f, 0.25f}, {2, 3, 0, 1}, -1.5f, 1, 1, -1.0f, {-1.0f, 0.0f, 0.25f, 0.5f}},
        {{2.0f, 0.5f, 1.0f}, {2, 0, 3}, 0.25f, 1, 1, 0.25f, {0.25f, 2.0f, 2.75f, 3.75f}},
        {{0.5f, 0.25f, 1.0f}, {3}, 1.5f, 0, 1, 1.5f, {0.0f, 0.5f, 0.75f, 3.25f}},
        {{0.25f, 1.0f, 0.25f, 1.0f, 0.5f}, {5}, -10.0f, 1, 1, -0.5f, {0.0f, 0.25f, 1.25f, 1.5f, 2.5f, 2.5f}},
        {{0.25f, 0.25f}, {0}, -0.75f, 0, 1, -0.75f, {-0.75f, 0.25f, 0.5f}},
        {{2.0f, 1.0f, 0.5f, 0.25f, 2.0f, 2.0f}, {0, 6}, 0.25f, 1, 1, 0.25f, {0.25f, 2.0f, 3.0f, 3.5f, 3.75f, 5.75f, 8.0f}},
        {{0.25f, 0.0f, 0.5f}, {2, 3}, -0.75f, 1, 0, 0.0f, {0.0f, 0.25f, 0.25f, 0.75f}},
        {{1.0f, 0.25f, 0.0f, 0.5f, 1.0f, 2.0f}, {4, 3, 6, 1, 2, 0, 5}, 10.0f, 0, 1, 10.0f, {4.75f, 4.75f, 4.75f, 4.75f, 4.75f, 4.75f, 14.75f}},
        {{0.25f, 0.25f, 1.0f}, {0}, -1.5f, 0, 1, -1.5f, {-1.5f, 0.25f, 0.5f, 1.5f}},
        {{0.0f, 0.25f, 0.25f, 0.5f, 0.0f, 0.0f}, {3, 4, 0, 5, 1}, 1.5f, 1, 0, 0.0f, {0.0f, 0.0f, 0.25f, 0.5f, 1.0f, 1.0f, 1.0f}},
        {{2.0f, 2.0f, 1.0f, 2.0f, 0.25f}, {4, 2, 1, 3, 0, 5}, -0.25f, 1, 1, -0.25f, {-0.25f, 1.75f, 3.75f, 4.75f, 6.75f, 7.0f}},
        {{0.0f, 0.25f, 1.0f, 0.0f}, {2, 0}, -0.75f, 0, 1, -0.75f, {-0.75f, 0.0f, 0.0f, 1.25f, 1.25f}},
        {{0.25f, 1.0f, 0.25f, 0.0f}, {3, 1, 2, 0}, -0.75f, 1, 1, -0.25f, {-0.25f, 0.0f, 1.0f, 1.25f, 1.5f}},
        {{1.0f, 0.25f, 0.5f, 0.5f}, {2}, -0.25f, 1, 1, -0.25f, {0.0f, 1.0f, 1.0f, 1.75f, 2.25f}},
        {{0.0f, 1.0f, 0.5f, 2.0f, 2.0f}, {4, 0, 5}, 0.75f, 0, 1, 0.75f, {0.0f, 0.0f, 1.0f, 1.5f, 4.25f, 6.25f}},
        {{0.5f, 0.0f, 0.25f, 0.5f}, {3, 2}, 10.0f, 1, 1, 0.5f, {0.0f, 0.5f, 1.0f, 1.25f, 1.25f}},
        {{0.0f, 0.5f, 0.0f, 0.25f}, {0, 2, 4, 3}, 1.5f, 0, 1, 1.5f, {0.0f, 0.0f, 0.75f, 0.75f, 2.25f}},
        {{0.5f, 0.0f}, {0, 1}, -10.0f, 0, 1, -10.0f, {-10.0f, -9.5f, 0.5f}},
        {{2.0f, 0.25f}, {0}, 1.5f, 0, 1, 1.5f, {1.5f, 2.0f, 2.25f}},
        {{0.5f, 0.5f, 2.0f}, {2, 1}, -0.75f, 1, 1, -0.5f, {0.0f, 0.0f, 0.5f, 3.0f}},
        {{0.5f, 0.0f}, {0}, -0.75f, 0, 1, -0.75f, {-0.75f, 0.5f, 0.5f}},
        {{0.0f, 1.0f, 1.0f, 2.0f, 1.0f}, {2, 1, 4, 3, 0}, -0.75f, 1, 0, 0.0f, {0.0f, 0.0f, 1.0f, 2.0f, 4.0f, 5.0f}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE("case " + std::to_string(n));
        CH_TimeGroup g("g", 0.0f);
        CH_Channel *ch = channelWithKeys("t" + std::to_string(n++), c.lengths,
                                         c.members, g);
        EXPECT_EQ(g.shift(c.dt, c.clamp), c.result);
        EXPECT_NEAR(g.getOffset(), c.offset, 1e-5);
        std::vector<float> got = keys(ch);
        ASSERT_EQ(got.size(), c.keys.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.keys[i], 1e-4) << "key " << i;
        g.clear();
        myCollection->deleteChannel(ch);
    }
}

TEST_F(CH_TimeGroupTest, ShiftMovesKeysInSeveralChannels)
{
    CH_Channel *tx = makeChannel("tx", 2), *ty = makeChannel("ty", 3);
    CH_TimeGroup *g = group();
    g->addKey(tx->getSegment(1), 0, 1, 0);
    g->addKey(ty->getSegment(1), 0, 1, 0);
    EXPECT_EQ(g->shift(0.25f, 1), 1);
    EXPECT_KEYS(tx, 0, 1.25, 2);
    EXPECT_KEYS(ty, 0, 1.25, 2, 3);
}

// ---------------------------------------------------------------------
// Listing.

TEST_F(CH_TimeGroupTest, BriefListingPrintsChannelPaths)
{
    TreeCollection root(manager(), "", nullptr);
    TreeCollection obj(manager(), "obj", &root);
    TreeCollection geo(manager(), "geo1", &obj);
    CH_Channel *tx = makeChannel("tx", 1, &geo);
    CH_TimeGroup g("g", 0.0f);
    std::ostringstream empty;
    g.list(empty, 1);
    g.list(empty, 0);
    EXPECT_EQ(empty.str(), "");

    g.addKey(tx->getSegment(0), 0, 1, 0);
    std::ostringstream os;
    g.list(os, 1);
    EXPECT_EQ(os.str(), "\n/obj/geo1/tx");
    g.clear();
}

TEST_F(CH_TimeGroupTest, FullListingShowsEachKey)
{
    CH_Channel *tx = makeChannel("tx", 2);
    tx->getSegment(1)->setExpression("cubic()");
    CH_TimeGroup *g = group();
    g->addKey(tx->getSegment(1), 0, 1, 0);
    g->addKey(tx->getSegment(1), 1, 1, 0);
    std::ostringstream os;
    g->list(os, 0);
    std::string expect = "\nKeys:\t\t   Frame     Time    Value    Slope "
                         "   Accel Function\n\t"
                         "\n/tx\t      61        1        1        0 "
                         "       1 cubic()"
                         "\n/tx\t     121        2        2        0 "
                         "       1 ";
    EXPECT_EQ(os.str(), expect);
}

// ---------------------------------------------------------------------
// Loading.

TEST_F(CH_TimeGroupTest, LoadTextAndBinary)
{
    CH_Channel *ch = makeChannel("tx", 2);
    CH_TimeGroup *g = group();
    g->addKey(ch->getSegment(1), 0, 1, 0);

    std::istringstream is("shot 2.5 trailing\nnext");
    EXPECT_EQ(g->load(is, 0), 1);
    EXPECT_STREQ(g->getName(), "shot");
    EXPECT_FLOAT_EQ(g->getOffset(), 2.5f);
    EXPECT_EQ(g->getNumMembers(), 0);  // cleared first
    EXPECT_EQ(ch->getSegment(1)->getInTimeGroup(), nullptr);
    std::string rest;
    is >> rest;
    EXPECT_EQ(rest, "next");

    std::string bytes;
    bytes += '\0';
    bytes += '\3';
    bytes += "abc";
    float f = -1.25f;
    uint32_t v;
    std::memcpy(&v, &f, 4);
    for (int i = 3; i >= 0; --i)
        bytes += (char)((v >> (8 * i)) & 0xFF);
    std::istringstream bs(bytes, std::ios::in | std::ios::binary);
    EXPECT_EQ(g->load(bs, 1), 1);
    EXPECT_STREQ(g->getName(), "abc");
    EXPECT_FLOAT_EQ(g->getOffset(), -1.25f);

    // A truncated binary offset fails; a long text line is cut.
    std::istringstream shortBin(std::string("\0\1x\0", 4),
                                std::ios::in | std::ios::binary);
    EXPECT_EQ(g->load(shortBin, 1), 0);
    std::istringstream longLine("n 0." + std::string(300, '7') + "\n");
    EXPECT_EQ(g->load(longLine, 0), 1);
    EXPECT_FLOAT_EQ(g->getOffset(), 0.7777778f);
}

// A group time that is not a finite number is no time, wherever it comes
// from: a file's "nan" or a number past the float range (text or binary)
// reads as 0, and a new group given one ("tmgadd -t nan") starts at 0.
// Taken as it stands, it would leave the group where no shift reaches it.
TEST_F(CH_TimeGroupTest, NonFiniteGroupTimeReadsAsZero)
{
    CH_TimeGroup *g = group();
    const char *texts[] = {"g nan\n", "g inf\n", "g -1e39\n", "g 1e300\n"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        g->setOffset(2.5f);
        std::istringstream is(text);
        EXPECT_EQ(g->load(is, 0), 1);
        EXPECT_EQ(g->getOffset(), 0.0f);
    }
    const float values[] = {std::nanf(""), INFINITY, -INFINITY};
    for (float f : values) {
        SCOPED_TRACE(f);
        std::string bytes("\0\1g", 3);
        uint32_t v;
        std::memcpy(&v, &f, 4);
        for (int i = 3; i >= 0; --i)
            bytes += (char)((v >> (8 * i)) & 0xFF);
        std::istringstream bs(bytes, std::ios::in | std::ios::binary);
        g->setOffset(2.5f);
        EXPECT_EQ(g->load(bs, 1), 1);
        EXPECT_EQ(g->getOffset(), 0.0f);
        CH_TimeGroup made("m", f);
        EXPECT_EQ(made.getOffset(), 0.0f);
    }
}
