// The Tablet operator on a fake packet source: packets dispatched through
// the input-event hub as the main loop dispatches them, the channel values
// of positions, tilt, rotation and buttons, the pen choice by cursor, the
// Active modes and the source's lifetime.
#include <cmath>
#include <string>
#include <vector>

#include "chop/CHOP_Tablet.h"
#include "input/UT_InputEvents.h"
#include "op/OP_NodeFlags.h"
#include "tests/chop/CHOP_OpFixture.h"

namespace {

struct FakeTablet {
    int opens = 0;
    int closes = 0;
    bool present = true;
    UT_TabletAxis axes[UT_TABLET_AXES];
};

class FakeBackend : public UT_TabletBackend {
public:
    explicit FakeBackend(FakeTablet &f) : myFake(f) {}
    int open() override
    {
        if (!myFake.present)
            return 0;
        myFake.opens++;
        return 1;
    }
    void close() override { myFake.closes++; }
    UT_TabletAxis getAxis(int a) override { return myFake.axes[a]; }

private:
    FakeTablet &myFake;
};

UT_TabletPacket packet(uint32_t cursor, int32_t x = 0, int32_t y = 0)
{
    UT_TabletPacket p = {};
    p.cursor = cursor;
    p.x = x;
    p.y = y;
    p.altitude = 900;
    return p;
}

class CHOP_TabletTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        fake.axes[UT_TABLET_AXIS_X] = {0, 2000, 0, 0};
        fake.axes[UT_TABLET_AXIS_Y] = {-100, 100, 0, 0};
        fake.axes[UT_TABLET_AXIS_Z] = {0, 0, 0, 0};
        fake.axes[UT_TABLET_AXIS_TANGENT] = {0, 1000, 0, 0};
        UTsetTabletBackend(std::make_unique<FakeBackend>(fake));
        UTgetInputEvents()->setPlaying(0);
    }
    void TearDown() override
    {
        ChopOpFixture::TearDown();
        UTsetTabletBackend(nullptr);
    }
    void send(const UT_TabletPacket &p)
    {
        UTgetInputEvents()->dispatch(&p, UT_INPUT_TABLET_PACKET);
    }
    float value(const char *name, float t = 0)
    {
        const CL_Clip *c = cook("tb", t);
        const CL_Track *tr = c ? c->getTrack(name) : nullptr;
        return tr ? (*tr)(0) : NAN;
    }

    FakeTablet fake;
};

TEST_F(CHOP_TabletTest, Layout)
{
    std::vector<kvtest::ChopParmRow> rows = {
        {"pen1", PRM_WORD_SWITCHER, 2, nullptr, nullptr},
        {"xcoord", PRM_WORD_STRING, 1, "tx", ""},
        {"ycoord", PRM_WORD_STRING, 1, "ty", ""},
        {"pressure", PRM_WORD_STRING, 1, "", ""},
        {"xtilt", PRM_WORD_STRING, 1, "", ""},
        {"ytilt", PRM_WORD_STRING, 1, "", ""},
        {"tanPressure", PRM_WORD_STRING, 1, "", ""},
        {"zcoord", PRM_WORD_STRING, 1, "", ""},
        {"rotation", PRM_WORD_STRING, 1, "", ""},
        {"button1", PRM_WORD_STRING, 1, "", ""},
        {"button2", PRM_WORD_STRING, 1, "", ""},
        {"button3", PRM_WORD_STRING, 1, "", ""},
        {"button4", PRM_WORD_STRING, 1, "", ""},
        {"button5", PRM_WORD_STRING, 1, "", ""},
        {"pen2", PRM_WORD_SWITCHER, 2, nullptr, nullptr},
        {"xcoord2", PRM_WORD_STRING, 1, "", ""},
        {"ycoord2", PRM_WORD_STRING, 1, "", ""},
        {"pressure2", PRM_WORD_STRING, 1, "", ""},
        {"xtilt2", PRM_WORD_STRING, 1, "", ""},
        {"ytilt2", PRM_WORD_STRING, 1, "", ""},
        {"tanPressure2", PRM_WORD_STRING, 1, "", ""},
        {"zcoord2", PRM_WORD_STRING, 1, "", ""},
        {"rotation2", PRM_WORD_STRING, 1, "", ""},
        {"button21", PRM_WORD_STRING, 1, "", ""},
        {"button22", PRM_WORD_STRING, 1, "", ""},
        {"button23", PRM_WORD_STRING, 1, "", ""},
        {"button24", PRM_WORD_STRING, 1, "", ""},
        {"button25", PRM_WORD_STRING, 1, "", ""},
        {"active", PRM_WORD_MENU, 1, "1", "off;on;play"},
        {"rate", PRM_WORD_FLOAT, 1, "60", ""},
        {"left", PRM_WORD_MENU, 1, "0", nullptr},
        {"right", PRM_WORD_MENU, 1, "0", nullptr},
        {"defval", PRM_WORD_FLOAT, 1, "0", ""}};
    kvtest::expectChopLayout("tablet", {1, 1, 5}, rows);
}

TEST_F(CHOP_TabletTest, ChannelValuesOfAPacket)
{
    run("opadd tablet tb\nopparm tb pressure pr xtilt xt ytilt yt tanPressure fw zcoord tw "
        "rotation rot button1 b1 button2 b2");
    // Nothing seen yet: every channel 0.
    EXPECT_EQ(names(cook("tb")), (std::vector<std::string>{"tx", "ty", "pr", "xt", "yt", "fw",
                                                          "tw", "rot", "b1", "b2"}));
    send(packet(1, 2000, 100));
    // The first packet goes to pen 2; pen 1 reads its empty packet now.
    EXPECT_EQ(value("tx"), -1.0f);

    // Packet fields and the channel's value.
    const struct {
        const char *what;
        UT_TabletPacket p;
        const char *channel;
        float want;
    } cases[] = {
        {"middle x", {1, 0, 1000, 0, 0, 0, 0, 0, 900, 0}, "tx", 0},
        {"x minimum", {1, 0, 0, 0, 0, 0, 0, 0, 900, 0}, "tx", -1},
        {"y maximum", {1, 0, 0, 100, 0, 0, 0, 0, 900, 0}, "ty", 1},
        {"y minimum", {1, 0, 0, -100, 0, 0, 0, 0, 900, 0}, "ty", -1},
        {"pressure", {1, 0, 0, 0, 0, 512, 0, 0, 900, 0}, "pr", 0.5f},
        {"upright x tilt", {1, 0, 0, 0, 0, 0, 0, 900, 900, 0}, "xt", 0},
        {"east x tilt", {1, 0, 0, 0, 0, 0, 0, 900, 600, 0}, "xt", 300.0f / 640},
        {"east y tilt", {1, 0, 0, 0, 0, 0, 0, 900, 600, 0}, "yt", 0},
        {"north y tilt", {1, 0, 0, 0, 0, 0, 0, 0, 260, 0}, "yt", 1},
        {"finger wheel", {1, 0, 0, 0, 0, 0, 750, 0, 900, 0}, "fw", 0.5f},
        // An axis without a range (the device reports max equal to min)
        // reads 0: the scaling would divide by zero and put an infinity or
        // NaN into the channel.
        {"thumb wheel", {1, 0, 0, 0, 55, 0, 0, 0, 900, 0}, "tw", 0},
        {"twist 900", {1, 0, 0, 0, 0, 0, 0, 0, 900, 900}, "rot", -0.5f},
        {"twist 2700", {1, 0, 0, 0, 0, 0, 0, 0, 900, 2700}, "rot", 0.5f},
        {"tip down", {1, 0x20000, 0, 0, 0, 0, 0, 0, 900, 0}, "b1", 1},
        {"tip stays", {1, 0, 0, 0, 0, 0, 0, 0, 900, 0}, "b1", 1},
        {"barrel down", {1, 0x20001, 0, 0, 0, 0, 0, 0, 900, 0}, "b2", 1},
        {"tip up", {1, 0x10000, 0, 0, 0, 0, 0, 0, 900, 0}, "b1", 0},
    };
    float t = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        send(c.p);
        t += 1.0f / 60;
        EXPECT_NEAR(value(c.channel, t), c.want, 1e-5);
    }
}

TEST_F(CHOP_TabletTest, PenChoiceByCursor)
{
    run("opadd tablet tb\nopparm tb xcoord2 tx2");
    auto *tb = dynamic_cast<CHOP_Tablet *>(node("tb"));
    // cursor, and which pen (0 or 1) kept it.
    const struct {
        uint32_t cursor;
        int pen;
    } steps[] = {{1, 1}, {1, 0}, {2, 1}, {2, 0}, {2, 0}, {3, 1}, {3, 1},
                   {1, 1}, {1, 0}};
    int32_t x = 0;
    for (const auto &s : steps) {
        SCOPED_TRACE("cursor " + std::to_string(s.cursor) + " x " + std::to_string(x));
        send(packet(s.cursor, ++x));
        EXPECT_EQ(tb->getPenPacket(s.pen).x, x);
        EXPECT_NE(tb->getPenPacket(1 - s.pen).x, x);
    }
}

// The cursor a packet is compared with is that of the packet before it,
// whichever node kept it: a node made after packets came, or one that was
// off or locked while they came, picks the pen as every other node does.
TEST_F(CHOP_TabletTest, PenChoiceSeesEveryPacket)
{
    run("opadd tablet tb\nopparm tb xcoord2 tx2");
    auto *tb = dynamic_cast<CHOP_Tablet *>(node("tb"));
    // The first packet of the process follows no cursor 1: pen 2 keeps it.
    send(packet(1, 1));
    send(packet(1, 2));
    ASSERT_EQ(tb->getPenPacket(0).x, 2);
    ASSERT_EQ(tb->getPenPacket(1).x, 1);

    // Made now: the packet before its first one came from cursor 1.
    run("opadd tablet tb2");
    auto *tb2 = dynamic_cast<CHOP_Tablet *>(node("tb2"));
    send(packet(1, 3));
    EXPECT_EQ(tb2->getPenPacket(0).x, 3);
    EXPECT_EQ(tb2->getPenPacket(1).x, 0);

    // Off while cursor 2 moves, then on: the next cursor 2 packet follows
    // the one before it onto pen 1.
    run("opparm tb active off");
    cook("tb");
    send(packet(2, 4));
    send(packet(2, 5));
    run("opparm tb active on");
    cook("tb", 1.0f / 60);
    send(packet(2, 6));
    EXPECT_EQ(tb->getPenPacket(0).x, 6);
    EXPECT_EQ(tb->getPenPacket(1).x, 1);

    // The same while locked.
    tb->setLockState(OP_HARD_LOCK, 0);
    send(packet(1, 7));
    send(packet(1, 8));
    tb->setLockState(OP_UNLOCKED, 0);
    send(packet(1, 9));
    EXPECT_EQ(tb->getPenPacket(0).x, 9);
    EXPECT_EQ(tb->getPenPacket(1).x, 1);
}

// A locked node, hard or soft, ignores packets: the callback answers 0,
// the pens keep what they had, so the next cook shows the packet before.
TEST_F(CHOP_TabletTest, LockedNodeIgnoresPackets)
{
    run("opadd tablet tb");
    auto *tb = dynamic_cast<CHOP_Tablet *>(node("tb"));
    ASSERT_NE(tb, nullptr);
    cook("tb");
    send(packet(1, 500));
    send(packet(1, 500));
    ASSERT_EQ(tb->getPenPacket(0).x, 500);
    const int32_t pen2 = tb->getPenPacket(1).x;
    const struct {
        const char *name;
        int lock;
    } locks[] = {{"hard", OP_HARD_LOCK}, {"soft", OP_SOFT_LOCK}};
    for (const auto &l : locks) {
        SCOPED_TRACE(l.name);
        cook("tb");
        tb->setLockState(l.lock, 0);
        const UT_TabletPacket p = packet(1, 1500);
        EXPECT_EQ(CHOP_Tablet::packetCallback(0, tb, &p, 0, 0, 0), 0);
        send(p);
        EXPECT_EQ(tb->getPenPacket(0).x, 500);
        EXPECT_EQ(tb->getPenPacket(1).x, pen2);
        tb->setLockState(OP_UNLOCKED, 0);
        EXPECT_EQ(value("tx"), 2 * 500.0f / 2000 - 1);
    }
    // Unlocked, the same packet is kept.
    send(packet(1, 1500));
    EXPECT_EQ(tb->getPenPacket(0).x, 1500);
}

TEST_F(CHOP_TabletTest, ActiveModesAndRecooks)
{
    run("opadd tablet tb");
    auto *tb = dynamic_cast<CHOP_Tablet *>(node("tb"));
    cook("tb");
    OP_Context now(0);
    send(packet(1, 2000));
    EXPECT_TRUE(tb->needToCook(now));
    cook("tb");
    UTgetInputEvents()->setPlaying(1);
    send(packet(1, 2000));
    EXPECT_FALSE(tb->needToCook(now));
    UTgetInputEvents()->setPlaying(0);
    EXPECT_FLOAT_EQ(value("tx", 1.0f / 60), 1.0f);

    // Off: packets are not kept.
    run("opparm tb active off");
    cook("tb", 2.0f / 60);
    send(packet(1, 0));
    EXPECT_FLOAT_EQ(value("tx", 3.0f / 60), 1.0f);
}

// A sample rate of zero (within 0.00001) stops the cook with the error;
// otherwise every channel takes the extend types, the default value when
// either is Default Value, and the node is time-dependent unless Off.
TEST_F(CHOP_TabletTest, RateExtendsAndTimeDependence)
{
    run("opadd tablet tb\nopparm tb pressure pr");
    for (const char *rate : {"0", "0.000009", "-0.000009"}) {
        SCOPED_TRACE(rate);
        run(std::string("opparm tb rate ") + rate);
        EXPECT_EQ(cook("tb"), nullptr);
        EXPECT_NE(errors("tb").find("Sample rate is zero."), std::string::npos) << errors("tb");
    }
    const struct {
        const char *parms;
        int left, right;
        float defval;
        bool timeDependent;
    } cases[] = {
        {"rate 30 left default right cycle defval 3.5", 4, 2, 3.5f, true},
        {"left slope right default defval -2", 1, 4, -2.0f, true},
        {"left mirror right hold defval 7 active off", 3, 0, 0.0f, false},
        {"active play", 3, 0, 0.0f, true},
    };
    float t = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.parms);
        run(std::string("opparm tb ") + c.parms);
        t += 1.0f / 60;
        const CL_Clip *clip = cook("tb", t);
        ASSERT_NE(clip, nullptr) << errors("tb");
        ASSERT_EQ(clip->getNumTracks(), 3);
        for (int k = 0; k < clip->getNumTracks(); k++) {
            const CL_Track *tr = clip->getTrack(k);
            EXPECT_EQ(tr->getLeftExtend(), c.left);
            EXPECT_EQ(tr->getRightExtend(), c.right);
            EXPECT_EQ(tr->getDefault(), c.defval);
        }
        EXPECT_EQ((bool)node("tb")->flags().timeDependent, c.timeDependent);
    }
}

TEST_F(CHOP_TabletTest, TheLastNodeClosesTheSource)
{
    run("opadd tablet tb\nopadd tablet tb2");
    EXPECT_EQ(fake.opens, 1);
    EXPECT_TRUE(CHOP_Tablet::isSourceOpen());
    run("oprm tb");
    EXPECT_EQ(fake.closes, 0);
    run("oprm tb2");
    EXPECT_EQ(fake.closes, 1);
    EXPECT_FALSE(CHOP_Tablet::isSourceOpen());
    run("opadd tablet tb");
    EXPECT_EQ(fake.opens, 2);
    run("oprm tb");

    // Without a tablet the channels read 0 and each cook tries again.
    fake.present = false;
    run("opadd tablet tb");
    EXPECT_EQ(value("tx"), 0.0f);
    EXPECT_FALSE(CHOP_Tablet::isSourceOpen());
    fake.present = true;
    run("opparm tb rate 30");
    cook("tb");
    EXPECT_TRUE(CHOP_Tablet::isSourceOpen());
}

} // namespace
