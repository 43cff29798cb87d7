// Animated parameter values: channels of the node's collection, pending
// values, keys, ranges, exports, command words and saved forms.
#include "tests/prm/PrmTestFixture.h"

#include <cfloat>
#include <memory>
#include <vector>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_Manager.h"
#include "ch/CH_Segment.h"
#include "prm/PRM_Animated.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Template.h"
#include "util/UT_PtrArray.h"

namespace {

PRM_Name theTName("t", "Translate");
PRM_Name thePName("p", "Param");
PRM_Name theBigName("w", "Weights");
PRM_Default theFrameDefault(0.0f, "$F");
PRM_Range theUnit(PRM_RANGE_RESTRICTED, 0.0f, PRM_RANGE_RESTRICTED, 1.0f);

PRM_Template theT(PRM_TYPE_FLOAT | PRM_VEC_XYZW, 3, &theTName);
PRM_Name theSName("s", "Scale");
PRM_Template theT2(PRM_TYPE_FLOAT | PRM_VEC_XYZW, 2, &theTName);
PRM_Template theS2(PRM_TYPE_FLOAT | PRM_VEC_XYZW, 2, &theSName);
PRM_Template theFrame(PRM_TYPE_FLOAT, 1, &thePName, &theFrameDefault);
PRM_Template theClamped(PRM_TYPE_FLOAT, 1, &thePName, nullptr, nullptr,
                        &theUnit);
PRM_Template theBig(PRM_TYPE_FLOAT, 40, &theBigName);

float theExportSet = 0.0f;

// An export that supplies 100 + its index and takes every value set.
float
exportHook(int index, float, int *status, int *enabled, float *value)
{
    if (value) {
        theExportSet = *value;
        return 1.0f;
    }
    if (status)
        *status = 1;
    *enabled = 1;
    return 100.0f + (float)index;
}

class PRM_AnimatedTest : public PrmTestFixture {
public:
    static std::string messages()
    {
        UT_String text;
        UTgetErrorManager()->getErrorMessages(text, 0, 0);
        return str(text);
    }
    float eval(PRM_Animated &a, float time, int i)
    {
        float v = 0.0f;
        a.evalFloat(nullptr, time, v, i);
        return v;
    }
};

TEST_F(PRM_AnimatedTest, PendingValueUntilTheTimeMoves)
{
    myManager->setRange(0.0f, 2.0f);
    PRM_Animated t(&theT, myCollection);
    t.addChannel(0, nullptr);
    CH_Channel *tx = myCollection->getChannel("tx");
    ASSERT_NE(nullptr, tx);
    EXPECT_EQ(tx, t.getChannel(0));
    EXPECT_EQ(0.0f, tx->getStart());
    EXPECT_GT(tx->getLength(), 1.5f);

    t.setFloat(1.0f, 5.0f, 0, 0, 0);
    EXPECT_TRUE(t.isPending(0));
    EXPECT_EQ(5.0f, eval(t, 1.0f, 0));
    EXPECT_EQ(4, t.getKeyState(1.0f, 0));
    EXPECT_TRUE(t.isTimeDependent());
    EXPECT_EQ(0.0f, eval(t, 1.5f, 0));
    EXPECT_FALSE(t.isPending(0));

    // Keyed before the time moves: a key at 1 with the value 5.
    t.setFloat(1.0f, 5.0f, 0, 0, 0);
    t.setKey(1.0f, 0, 0, nullptr, nullptr);
    EXPECT_FALSE(t.isPending(0));
    EXPECT_TRUE(tx->isKeyAt(1.0f));
    EXPECT_FLOAT_EQ(5.0f, eval(t, 1.0f, 0));

    // Removing the value's channels takes them out of the collection.
    t.removeAllChannels();
    EXPECT_EQ(nullptr, myCollection->getChannel("tx"));
}

TEST_F(PRM_AnimatedTest, DefaultExpressionMakesAChannel)
{
    PRM_Animated p(&theFrame, myCollection);
    ASSERT_NE(nullptr, p.getChannel(0));
    EXPECT_FLOAT_EQ(61.0f, eval(p, 1.0f, 0));
    p.removeAllChannels();
    EXPECT_EQ(nullptr, p.getChannel(0));
    p.revertToDefaults();
    EXPECT_NE(nullptr, p.getChannel(0));
    PRM_Animated loose(&theFrame, nullptr);
    EXPECT_EQ(nullptr, loose.getChannel(0));
}

TEST_F(PRM_AnimatedTest, RangesAndTinyValues)
{
    PRM_Animated p(&theClamped, myCollection);
    p.addChannel(0, "1.7");
    EXPECT_EQ(1.0f, eval(p, 0.5f, 0));
    EXPECT_FLOAT_EQ(1.7f, myCollection->evalChannel(p.getChannel(0), 0.5f));

    PRM_Animated t(&theT, nullptr);
    struct { float in, out; } cases[] = {
        {0.000005f, 0.0f}, {-0.00002f, -0.00002f}, {-0.000009f, 0.0f}};
    for (auto &c : cases) {
        t.setFloat(0, c.in, 0, 1, 0);
        EXPECT_EQ(c.out, eval(t, 0, 1)) << c.in;
    }
}

TEST_F(PRM_AnimatedTest, LockedSegmentIgnoresSetting)
{
    PRM_Animated p(&theClamped, myCollection);
    p.addChannel(0, "lock(0.25)");
    float before = p.getStoredValue(0);
    p.setFloat(0.5f, 0.75f, 0, 0, 0);
    EXPECT_EQ(before, p.getStoredValue(0));
    EXPECT_FALSE(p.isPending(0));
}

TEST_F(PRM_AnimatedTest, TextFormWithHeader)
{
    // Channels of the value's names are made after the value: making it
    // reverts it to its defaults, which deletes them.
    // A number deletes the channel of its own component: sx here, so that
    // tx, a channel of another parameter, can be attached.
    PRM_Animated t(&theS2, myCollection);
    myCollection->addChannel("tx");
    std::istringstream in("[ 1 3 0.5 ] ( 1 tx )");
    t.load(in, 0);
    EXPECT_EQ(1, t.getNameFlags());
    EXPECT_EQ(3u, t.getPendingMask());
    EXPECT_EQ(0.5f, t.getLastTime());
    EXPECT_EQ(1.0f, t.getStoredValue(0));
    EXPECT_EQ(myCollection->getChannel("tx"), t.getChannel(1));
    EXPECT_EQ(0, severity()) << messages();

    struct Case {
        const char *text;
        float first;
        int code;
    } cases[] = {
        {"[ ] ( 4 5 )", 4.0f, 0},
        {"[ 2 ] ( 4 5 )", 4.0f, 0},
        {"[ 1 2 3 x ( 4 5 )", 0.0f, 9},   // the header is not closed
        {"[ 1 2 3 ( 4 5 )", 4.0f, 0},     // warning 0, "(" taken next
        {"( 6 )", 6.0f, 2},
        {"( 6 7 8 )", 6.0f, 3},
        {"( [ nosuch 2.5 ] 1 )", 2.5f, 4},
        {"( [ tx 2.5 1 )", 2.5f, 0},
        {"7 8", 0.0f, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        clearErrors();
        PRM_Animated a(&theT2, myCollection);
        std::istringstream is(c.text);
        a.load(is, 0);
        EXPECT_EQ(c.first, a.getStoredValue(0));
        if (c.code) {
            EXPECT_TRUE(hasMessage("PRM", c.code));
        }
    }
    clearErrors();
    PRM_Animated loose(&theT2, nullptr);
    std::istringstream is("( tx 1 )");
    loose.load(is, 0);
    EXPECT_TRUE(hasMessage("PRM", 14));
}

TEST_F(PRM_AnimatedTest, BinaryForm)
{
    PRM_Animated t(&theT, myCollection);
    myCollection->addChannel("ty");
    std::string data = packet(PK_ANIMATED, 3, be32(2) + be32(4) + beFloat(1.5f)) +
                       packet(PK_ANIMATED, 2, beFloat(3.25f)) +
                       packet(PK_ANIMATED, 1, savedString("ty") + beFloat(-1.0f)) +
                       packet(PK_ANIMATED, 2, beFloat(9.0f)) +
                       packet(PK_ANIMATED, 0, "");
    std::istringstream in(data);
    t.load(in, 1);
    EXPECT_EQ(0, severity()) << messages();
    EXPECT_EQ(2, t.getNameFlags());
    EXPECT_EQ(4u, t.getPendingMask());
    EXPECT_EQ(3.25f, t.getStoredValue(0));
    EXPECT_EQ(-1.0f, t.getStoredValue(1));
    EXPECT_EQ(myCollection->getChannel("ty"), t.getChannel(1));
    EXPECT_EQ(9.0f, t.getStoredValue(2));

    clearErrors();
    PRM_Animated u(&theT, myCollection);
    std::string bad = packet(PK_ANIMATED, 1, savedString("nosuch") + beFloat(2.0f)) +
                      packet(PK_ANIMATED, 7, "") +
                      packet(PK_ANIMATED, 0, "");
    std::istringstream in2(bad);
    u.load(in2, 1);
    EXPECT_TRUE(hasMessage("PRM", 4));
    EXPECT_TRUE(hasMessage("Common", 8));
    EXPECT_TRUE(hasMessage("PRM", 2));
    EXPECT_EQ(2.0f, u.getStoredValue(0));
}

TEST_F(PRM_AnimatedTest, ChannelsMoveBetweenValuesOfOneOwner)
{
    auto *a = new PRM_Animated(&theT, myCollection);
    a->addChannel(0, nullptr);
    // Made without a collection: reverting to its defaults would delete
    // the channels of its names from the collection.
    PRM_Animated b(&theT, nullptr);
    b.setOwner(myCollection);
    EXPECT_EQ(3, b.copyValue(*a));
    delete a;  // no longer owns the channel
    ASSERT_NE(nullptr, myCollection->getChannel("tx"));
    EXPECT_EQ(myCollection->getChannel("tx"), b.getChannel(0));

    auto *c = new PRM_Animated(&theT, myCollection);
    c->addChannel(1, nullptr);
    ASSERT_NE(nullptr, myCollection->getChannel("ty"));
    delete c;
    EXPECT_EQ(nullptr, myCollection->getChannel("ty"));
}

TEST_F(PRM_AnimatedTest, DeletedChannelsLeaveNoSlotBehind)
{
    PRM_Animated t(&theT, myCollection);
    t.addChannel(0, nullptr);
    PRM_Animated s(&theS2, myCollection);
    const char *words[] = {"tx", "tx"};
    s.setFromWords(2, words, 0, 0);
    ASSERT_EQ(t.getChannel(0), s.getChannel(0));
    ASSERT_EQ(t.getChannel(0), s.getChannel(1));
    t.removeChannel(0);
    EXPECT_EQ(nullptr, myCollection->getChannel("tx"));
    EXPECT_EQ(nullptr, s.getChannel(0));
    EXPECT_EQ(nullptr, s.getChannel(1));
    EXPECT_EQ(0.0f, eval(s, 0.5f, 1));

    // Within one value: reverting the first component deletes the channel
    // of its token, which the second component held.
    PRM_Animated u(&theT2, myCollection);
    myCollection->addChannel("tx");
    const char *attach[] = {"tx", "tx"};
    u.setFromWords(2, attach, 0, 0);
    ASSERT_NE(nullptr, u.getChannel(1));
    u.revertToDefault(0);
    EXPECT_EQ(nullptr, myCollection->getChannel("tx"));
    EXPECT_EQ(nullptr, u.getChannel(1));
    EXPECT_EQ(0.0f, eval(u, 0.5f, 1));

    // A value that held a channel is loaded again and then destroyed: the
    // channel's deletion must not reach it any more.
    PRM_Animated w(&theT, myCollection);
    w.addChannel(0, nullptr);
    for (int binary = 0; binary < 2; binary++) {
        SCOPED_TRACE(binary);
        auto held = std::make_unique<PRM_Animated>(&theS2, myCollection);
        const char *again[] = {"tx"};
        held->setFromWords(1, again, 0, 0);
        ASSERT_EQ(w.getChannel(0), held->getChannel(0));
        std::istringstream in(binary ? std::string() : "( 1 2 )");
        held->load(in, binary);
        EXPECT_EQ(nullptr, held->getChannel(0));
        held.reset();
    }
    w.removeChannel(0);
    EXPECT_EQ(nullptr, myCollection->getChannel("tx"));
}

// More than 32 components: the warning is printed, yet components from
// 32 on can still hold a pending value. With no pending bit for them, a
// value set between keys would be stored and then overwritten by the
// channel at the very next evaluation at the same time: the user's value
// would be lost at once. Only the saved mask, which has 32 bits, leaves
// them out.
TEST_F(PRM_AnimatedTest, ManyComponentsKeepTheirOwnPendingState)
{
    testing::internal::CaptureStderr();
    PRM_Animated w(&theBig, myCollection);
    EXPECT_EQ("Programming error:  Animated parameter cannot have a vector "
              "size larger than 32\r\nCore dump imminent\r\n",
              testing::internal::GetCapturedStderr());
    for (int i = 0; i < 40; ++i)
        w.setFloat(0, (float)i, 0, i, 0);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ((float)i, eval(w, 0, i));
    w.addChannel(35, nullptr);
    ASSERT_NE(nullptr, w.getChannel(35));
    w.setFloat(1.0f, 77.0f, 0, 35, 0);
    EXPECT_TRUE(w.isPending(35));
    EXPECT_FALSE(w.isPending(3));
    EXPECT_EQ(0u, w.getPendingMask());
    EXPECT_EQ(77.0f, eval(w, 1.0f, 35));
    eval(w, 1.5f, 35);
    EXPECT_FALSE(w.isPending(35));
}

TEST_F(PRM_AnimatedTest, ExportHookSuppliesAndTakesValues)
{
    PRMsetExportHook(exportHook);
    PRM_Animated t(&theT, myCollection);
    EXPECT_EQ(1, t.setOverride(1, 4, "chop1/x"));
    EXPECT_EQ(0, t.setOverride(1, 4, "chop1/x"));
    EXPECT_EQ(104.0f, eval(t, 0.3f, 1));
    EXPECT_TRUE(t.isTimeDependent());
    UT_String expr;
    t.getExpression(0.3f, expr, 1);
    EXPECT_EQ("Override", str(expr));
    t.setFloat(0, 5.0f, 0, 1, 0);
    EXPECT_EQ(5.0f, theExportSet);
    EXPECT_EQ(0.0f, t.getStoredValue(1));
    EXPECT_EQ(1, t.suspendOverride(1, 1) == 0 ? 1 : 0);
    EXPECT_EQ(0.0f, eval(t, 0.3f, 1));
    PRMsetExportHook(nullptr);
}

TEST_F(PRM_AnimatedTest, SettingFromWords)
{
    PRM_Animated t(&theT, myCollection);
    myCollection->addChannel("ty");
    const char *words[] = {"(", "1.5", "ty", "nosuch", ")", "rest"};
    EXPECT_EQ(5, t.setFromWords(6, words, 0, 0));
    EXPECT_EQ(1.5f, t.getStoredValue(0));
    EXPECT_EQ(myCollection->getChannel("ty"), t.getChannel(1));
    EXPECT_EQ(nullptr, t.getChannel(2));
    EXPECT_TRUE(hasMessage("PRM", 4));
}

// A collection in a chain of named parents; the topmost has no parent.
class NamedCollection : public CH_Collection {
public:
    NamedCollection(CH_Manager *m, const char *name, CH_Collection *parent)
        : CH_Collection(m), myParent(parent)
    {
        setName(name);
    }
    CH_Collection *getParent() const override { return myParent; }

private:
    CH_Collection *myParent;
};

// Keys by pattern: the channel's path has one collection level per "/"
// of the pattern (the topmost collection gives an empty name), and the
// pattern is a list of wildcard patterns split at commas or blanks.
TEST_F(PRM_AnimatedTest, KeysByPathPattern)
{
    NamedCollection root(myManager, "root", nullptr);
    NamedCollection obj(myManager, "obj", &root);
    NamedCollection geo(myManager, "geo1", &obj);
    const struct {
        const char *pattern;
        bool keyed;
    } cases[] = {
        {"tx", true},         {"t?", true},          {"TX", false},
        {"ty", false},        {"geo1/tx", true},     {"*/tx", true},
        {"obj/geo1/tx", true}, {"/obj/geo1/tx", true}, {"root/obj/geo1/tx", false},
        {"a/b/c/d/tx", false}, {"ty, tx", true},      {"ty tz", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        PRM_Animated t(&theT, &geo);
        t.addChannel(0, nullptr);
        UT_PtrArray collected;
        t.setKey(0.5f, 1, 0, c.pattern, &collected);
        EXPECT_EQ(c.keyed ? 1u : 0u, collected.count());
        t.removeAllChannels();
    }
}

} // namespace

// The next and previous key over the components' channels: the nearest
// key of any channel the other way than time, or of the one component
// asked for; the time itself without channels.
TEST_F(PRM_AnimatedTest, NextAndPreviousKeyAcrossComponents)
{
    myManager->setRange(0.0f, 2.0f);
    PRM_Animated t(&theT, myCollection);
    EXPECT_EQ(0.7f, t.findNextKeyTime(0.7f, -1));
    EXPECT_EQ(0.7f, t.findPrevKeyTime(0.7f, -1));
    t.addChannel(0, nullptr);
    t.addChannel(1, nullptr);
    const float end = myManager->getGlobalEnd();
    const struct {
        float time;
        int component;
    } keys[] = {{0.5f, 0}, {1.5f, 0}, {1.0f, 1}};
    for (const auto &k : keys) {
        t.setFloat(k.time, 1.0f + k.time, 0, k.component, 0);
        t.setKey(k.time, 0, k.component, nullptr, nullptr);
    }
    const struct {
        const char *what;
        float time;
        int component;
        float next, prev;
    } cases[] = {
        {"all, between the first keys", 0.7f, -1, 1.0f, 0.5f},
        {"all, between the last keys", 1.2f, -1, 1.5f, 1.0f},
        {"tx alone", 0.7f, 0, 1.5f, 0.5f},
        {"a component past the vector", 0.7f, 3, 0.7f, 0.7f},
        // The channels were made over the global range, keyed at both
        // ends; with no key that way, the earliest start or latest end.
        {"past the last key", 2.5f, -1, 0.0f, end},
        {"before the first key", -0.5f, -1, 0.0f, end},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(c.next, t.findNextKeyTime(c.time, c.component));
        EXPECT_FLOAT_EQ(c.prev, t.findPrevKeyTime(c.time, c.component));
    }
}

// A collection with a parent network and children of its own.
class TreeCollection : public CH_Collection {
public:
    TreeCollection(CH_Manager *m, TreeCollection *parent) : CH_Collection(m), myUp(parent)
    {
        if (parent)
            parent->myBelow.push_back(this);
    }
    CH_Collection *getParentNetworkCollection() const override { return myUp; }
    int getChildCollections(UT_PtrArray &out, int onlyScoped) const override
    {
        int n = 0;
        for (TreeCollection *c : myBelow)
            if (!onlyScoped || c->isScoped()) {
                out.append(c);
                n++;
            }
        return n;
    }

private:
    TreeCollection *myUp;
    std::vector<TreeCollection *> myBelow;
};

// Scoping one parameter's channels takes every other channel and
// collection of its network out of the scope and marks the owner; taking
// them out of it again leaves the collections as they are.
TEST_F(PRM_AnimatedTest, ChannelScopeOfOneParameter)
{
    TreeCollection net(myManager, nullptr), mine(myManager, &net),
        other(myManager, &net), below(myManager, &other), inside(myManager, &mine);
    PRM_Animated t(&theT, &mine), u(&theT, &below);
    t.addChannel(0, nullptr);
    t.addChannel(1, nullptr);
    u.addChannel(2, nullptr);
    CH_Channel *theirs = u.getChannel(2);
    ASSERT_NE(theirs, nullptr);
    ASSERT_NE(t.getChannel(0), nullptr);
    ASSERT_NE(t.getChannel(1), nullptr);
    theirs->setScopeFlags(theirs->getScopeMask());
    other.setScope(1, 1);

    t.setChannelScope(1);
    EXPECT_TRUE(t.getChannel(0)->isScoped());
    EXPECT_TRUE(t.getChannel(1)->isScoped());
    EXPECT_FALSE(theirs->isScoped());
    EXPECT_FALSE(other.isScoped());
    EXPECT_FALSE(below.isScoped());
    EXPECT_TRUE(mine.isScoped());
    EXPECT_TRUE(inside.isScoped());

    t.setChannelScope(0);
    EXPECT_FALSE(t.getChannel(0)->isScoped());
    EXPECT_FALSE(t.getChannel(1)->isScoped());
    EXPECT_TRUE(mine.isScoped());
}

// Key states, from the state of the component: no channel, or a channel
// that takes a value at that time without a key (at a key) 1; a channel
// without a pending value 2; a pending value at the time it was set 4,
// at any other time 2. The states of a value are the OR of its
// components'.
TEST_F(PRM_AnimatedTest, KeyStatesFollowChannelAndPendingValue)
{
    myManager->setRange(0.0f, 2.0f);
    PRM_Animated t(&theT, myCollection);
    t.addChannel(0, nullptr);
    struct Case {
        const char *what;
        float time;
        int component, state;
    };
    const Case before[] = {
        {"no channel", 1.0f, 1, 1},
        {"at the key at the start", 0.0f, 0, 1},
        {"between keys, nothing pending", 1.0f, 0, 2},
    };
    for (const Case &c : before) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.state, t.getKeyState(c.time, c.component));
    }
    EXPECT_EQ(1 | 2, t.getKeyStates(1.0f));
    t.setFloat(1.0f, 5.0f, 0, 0, 0);
    ASSERT_TRUE(t.isPending(0));
    const Case pending[] = {
        {"pending, at the time it was set", 1.0f, 0, 4},
        {"pending, asked at another time", 1.5f, 0, 2},
        {"pending, within 0.00001 of it", 1.000004f, 0, 4},
    };
    for (const Case &c : pending) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.state, t.getKeyState(c.time, c.component));
    }
    EXPECT_EQ(1 | 4, t.getKeyStates(1.0f));
}

// A value set past the end of its channel is pending; keying it there
// makes a key at that time whose value is the one set, at the end of the
// segment that now reaches it.
TEST_F(PRM_AnimatedTest, KeyPastTheEndOfTheChannel)
{
    myManager->setRange(0.0f, 2.0f);
    PRM_Animated t(&theT, myCollection);
    t.addChannel(0, nullptr);
    CH_Channel *tx = t.getChannel(0);
    ASSERT_NE(nullptr, tx);
    t.setFloat(3.0f, 5.0f, 0, 0, 0);
    ASSERT_TRUE(t.isPending(0));
    EXPECT_EQ(4, t.getKeyState(3.0f, 0));
    t.setKey(3.0f, 0, 0, nullptr, nullptr);
    EXPECT_FALSE(t.isPending(0));
    EXPECT_TRUE(tx->isKeyAt(3.0f));
    EXPECT_FLOAT_EQ(3.0f, tx->getStart() + tx->getLength());
    EXPECT_FLOAT_EQ(5.0f, eval(t, 3.0f, 0));
    // The key at the old end keeps its value.
    EXPECT_FLOAT_EQ(0.0f, eval(t, 2.0f, 0));
}

float theExportStatus = 0;

// An export whose status says constant (0) or animated (1).
float
statusHook(int, float, int *status, int *enabled, float *value)
{
    if (value)
        return 0.0f;
    if (status)
        *status = (int)theExportStatus;
    *enabled = 1;
    return 2.0f;
}

// Time dependence with exports: an export in force counts while its status
// is unknown (-1) or animated (1), and one reported constant hides the
// component's own channel; a suspended export lets the channel count.
TEST_F(PRM_AnimatedTest, ExportsDecideTimeDependence)
{
    PRMsetExportHook(statusHook);
    PRM_Animated t(&theT, myCollection);
    t.addChannel(0, "$T");
    eval(t, 0.5f, 0); // the channel learns its dependence when evaluated
    ASSERT_TRUE(t.getChannel(0)->isTimeDependent());
    t.setOverride(0, 3, nullptr);
    struct Case {
        const char *what;
        int status; // what the export reports on evaluation, -1: none yet
        int suspended;
        int dependent;
    } cases[] = {
        {"status unknown", -1, 0, 1},
        {"reported animated", 1, 0, 1},
        {"reported constant", 0, 0, 0},
        {"suspended", 0, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t.setOverride(0, 3, nullptr); // status back to unknown
        t.suspendOverride(0, c.suspended);
        if (c.status >= 0) {
            theExportStatus = (float)c.status;
            eval(t, 0.5f, 0);
        }
        EXPECT_EQ(c.dependent, t.isTimeDependent());
    }
    PRMsetExportHook(nullptr);
}

// A text that is not a number becomes the expression of the channel's
// segment at that time, a channel made for it when there is none; the
// component then follows it.
TEST_F(PRM_AnimatedTest, TextSetsTheSegmentExpression)
{
    myManager->setRange(0.0f, 2.0f);
    PRM_Animated t(&theT, myCollection);
    t.setString(1.0f, UT_String("3+4"), 0, 2, 0);
    ASSERT_NE(nullptr, t.getChannel(2));
    EXPECT_EQ(myCollection->getChannel("tz"), t.getChannel(2));
    EXPECT_FLOAT_EQ(7.0f, eval(t, 1.0f, 2));
    UT_String expr;
    t.getExpression(1.0f, expr, 2);
    EXPECT_EQ("3+4", str(expr));
    // A number goes to the channel as a value.
    t.setString(1.0f, UT_String("0.25"), 0, 1, 0);
    EXPECT_EQ(nullptr, t.getChannel(1));
    EXPECT_EQ(0.25f, eval(t, 1.0f, 1));
}
