// The Joystick operator on a fake backend: the source list and how a saved
// source finds its joystick again, axes, buttons and hats, the dead zone,
// failures, and the saved entry.
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Joystick.h"
#include "input/UT_Joystick.h"
#include "tests/chop/CHOP_OpFixture.h"

namespace {

// Joysticks whose states the test sets; what the operator asked is noted.
struct FakeJoysticks {
    std::vector<std::string> names;
    std::vector<UT_JoystickState> states;
    std::vector<int> opened;
    std::vector<int> deadZones;
    bool failPoll = false;
    bool failDeadZone = false;
};

class FakeDevice : public UT_JoystickDevice {
public:
    FakeDevice(FakeJoysticks &f, int i) : myFake(f), myIndex(i) {}
    int setDeadZone(int z) override
    {
        myFake.deadZones.push_back(z);
        return myFake.failDeadZone ? 0 : 1;
    }
    int poll(UT_JoystickState &out) override
    {
        if (myFake.failPoll)
            return 0;
        out = myFake.states[(size_t)myIndex];
        return 1;
    }

private:
    FakeJoysticks &myFake;
    int myIndex;
};

class FakeBackend : public UT_JoystickBackend {
public:
    explicit FakeBackend(FakeJoysticks &f) : myFake(f) {}
    void listDevices(std::vector<std::string> &names) override { names = myFake.names; }
    std::unique_ptr<UT_JoystickDevice> open(int i) override
    {
        if (i < 0 || i >= (int)myFake.names.size())
            return nullptr;
        myFake.opened.push_back(i);
        return std::make_unique<FakeDevice>(myFake, i);
    }

private:
    FakeJoysticks &myFake;
};

UT_JoystickState centred()
{
    UT_JoystickState s;
    std::memset(&s, 0, sizeof s);
    for (int &a : s.axes)
        a = 5000;
    for (uint32_t &h : s.hats)
        h = UT_JOY_HAT_CENTRED;
    return s;
}

class CHOP_JoystickTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        fake.names = {"Pad A", "Pad B"};
        fake.states = {centred(), centred()};
        UTsetJoystickBackend(std::make_unique<FakeBackend>(fake));
    }
    void TearDown() override
    {
        ChopOpFixture::TearDown();
        UTsetJoystickBackend(nullptr);
    }
    float value(const char *name, float t = 0)
    {
        const CL_Clip *c = cook("js", t);
        const CL_Track *tr = c ? c->getTrack(name) : nullptr;
        return tr ? (*tr)(0) : NAN;
    }
    std::string source()
    {
        UT_String s;
        node("js")->evalString(s, "source", 0, 0.0f);
        return s.buffer() ? s.buffer() : "";
    }

    FakeJoysticks fake;
};

TEST_F(CHOP_JoystickTest, Layout)
{
    kvtest::expectChopLayout("joystick", {12, 4},
        {{"source", PRM_WORD_STRING, 1, "", nullptr},
         {"xaxis", PRM_WORD_STRING, 1, "xaxis", ""},
         {"yaxis", PRM_WORD_STRING, 1, "yaxis", ""},
         {"zaxis", PRM_WORD_STRING, 1, "zaxis", ""},
         {"xrot", PRM_WORD_STRING, 1, "xrot", ""},
         {"yrot", PRM_WORD_STRING, 1, "yrot", ""},
         {"zrot", PRM_WORD_STRING, 1, "zrot", ""},
         {"slider0", PRM_WORD_STRING, 1, "slider1", ""},
         {"slider1", PRM_WORD_STRING, 1, "slider2", ""},
         {"buttonarray", PRM_WORD_STRING, 1, "b[1-6]", ""},
         {"povarrray", PRM_WORD_STRING, 1, "p1", ""},
         {"axisdeadzone", PRM_WORD_FLOAT, 1, "0.07", ""},
         {"rate", PRM_WORD_FLOAT, 1, "60", ""},
         {"left", PRM_WORD_MENU, 1, "0", nullptr},
         {"right", PRM_WORD_MENU, 1, "0", nullptr},
         {"defval", PRM_WORD_FLOAT, 1, "0", ""}});
}

TEST_F(CHOP_JoystickTest, SourcesAreListedAndFoundAgain)
{
    run("opadd joystick js");
    EXPECT_EQ(CHOP_Joystick::getDeviceNames(),
              (std::vector<std::string>{"1 - Pad A", "2 - Pad B"}));
    EXPECT_EQ(source(), "1 - Pad A");
    PRM_Name items[8];
    CHOPjoystickSourceMenu(node("js"), items, 8, 0, 0);
    EXPECT_STREQ(items[1].getToken(), "2 - Pad B");
    EXPECT_EQ(items[2].getToken(), nullptr);
    // The new node opens the first joystick but records no open source, so
    // its first cook opens the device again for what "source" holds then.
    EXPECT_EQ(fake.opened, (std::vector<int>{0}));
    value("xaxis");
    EXPECT_EQ(fake.opened, (std::vector<int>{0, 0}));

    // A source saved as "1 - Pad B" finds pad B, now listed second, by the
    // text after the first "-"; the parameter keeps what was saved.
    fake.states[1].axes[0] = 10000;
    run("opparm js source '1 - Pad B'");
    EXPECT_FLOAT_EQ(value("xaxis"), 1.0f);
    EXPECT_EQ(fake.opened.back(), 1);
    // A source that matches nothing falls back on the first joystick.
    run("opparm js source 'Wheel'");
    EXPECT_FLOAT_EQ(value("xaxis", 1.0f / 60), 0.5f);
    EXPECT_EQ(source(), "1 - Pad A");
    // The same source again keeps the open device.
    const size_t opens = fake.opened.size();
    value("xaxis", 2.0f / 60);
    EXPECT_EQ(fake.opened.size(), opens);
}

TEST_F(CHOP_JoystickTest, AxesButtonsAndHats)
{
    run("opadd joystick js");
    EXPECT_EQ(names(cook("js")),
              (std::vector<std::string>{"xaxis", "yaxis", "zaxis", "xrot", "yrot", "zrot",
                                        "slider1", "slider2", "b1", "b2", "b3", "b4", "b5",
                                        "b6", "p1_X", "p1_Y"}));
    // Centred: 0.5 and 0.5; Y and the sliders run the other way.
    EXPECT_FLOAT_EQ(value("xaxis"), 0.5f);
    EXPECT_FLOAT_EQ(value("yaxis"), 0.5f);
    UT_JoystickState &s = fake.states[0];
    s.axes[1] = 0;      // pushed fully forward
    s.axes[6] = 2500;
    s.axes[3] = 10000;
    s.buttons[2] = 0x80;
    EXPECT_FLOAT_EQ(value("yaxis", 1.0f / 60), 1.0f);
    EXPECT_FLOAT_EQ(value("slider1", 1.0f / 60), 0.75f);
    EXPECT_FLOAT_EQ(value("xrot", 1.0f / 60), 1.0f);
    EXPECT_EQ(value("b3", 1.0f / 60), 1.0f);
    EXPECT_EQ(value("b2", 1.0f / 60), 0.0f);

    // Names ending in a number take that button; 33 and above are
    // skipped; a name without digits takes its position.
    s.buttons[31] = 0x80;
    run("opparm js buttonarray 'fire b40 third b32'");
    EXPECT_EQ(names(cook("js", 2.0f / 60)).size(), 8u + 3u + 2u);
    EXPECT_EQ(value("fire", 2.0f / 60), 0.0f);
    EXPECT_EQ(value("third", 2.0f / 60), 1.0f);
    EXPECT_EQ(value("b32", 2.0f / 60), 1.0f);
    EXPECT_TRUE(std::isnan(value("b40", 2.0f / 60)));
    // A pattern of far more names than any device has buttons stops at
    // the node's channel limit with a warning.
    run("opparm js buttonarray 'x[1-99999]b1'");
    EXPECT_EQ(cook("js", 2.5f / 60)->getNumTracks(), CHOP_JOYSTICK_MAX_CHANNELS);
    EXPECT_NE(errors("js").find("the rest are left out"), std::string::npos);
    run("opparm js buttonarray 'b[1-6]'");

    // Hat directions (hundredths of a degree) and their channels.
    const struct {
        uint32_t dir;
        float x, y;
    } hats[] = {{UT_JOY_HAT_CENTRED, 0.5f, 0.5f}, {0, 0.5f, 1}, {4500, 1, 1},
                {9000, 1, 0.5f},  {13500, 1, 0}, {18000, 0.5f, 0}, {22500, 0, 0},
                {27000, 0, 0.5f}, {31500, 0, 1}, {36000, 0.5f, 1}, {0x0000FFFF, 0.5f, 0.5f},
                // The ends of each quadrant: an exact compass direction is
                // on an axis, one hundredth past it already in the quadrant.
                {1, 1, 1},        {8999, 1, 1},  {9001, 1, 0},  {17999, 1, 0},
                {18001, 0, 0},    {26999, 0, 0}, {27001, 0, 1}, {35999, 0, 1}};
    float t = 3.0f / 60;
    for (const auto &h : hats) {
        SCOPED_TRACE(h.dir);
        s.hats[0] = h.dir;
        EXPECT_FLOAT_EQ(value("p1_X", t), h.x);
        EXPECT_FLOAT_EQ(value("p1_Y", t), h.y);
        t += 1.0f / 60;
    }
}

// The axis and slider channels take "left", "right" and, with either set
// to "default", "defval"; the button and hat channels keep what a new
// track of a clip has.
TEST_F(CHOP_JoystickTest, OnlyTheAxesTakeTheExtendSettings)
{
    run("opadd joystick js");
    run("opparm js left default right cycle defval 0.3");
    const CL_Clip *c = cook("js");
    ASSERT_NE(c, nullptr);
    CL_Clip fresh;
    const CL_Track *plain = fresh.addTrack("plain");
    ASSERT_NE(plain, nullptr);
    const struct {
        const char *track;
        bool axis;
    } cases[] = {{"xaxis", true}, {"yaxis", true}, {"slider2", true},
                 {"b1", false},   {"b6", false},   {"p1_X", false}, {"p1_Y", false}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.track);
        const CL_Track *t = c->getTrack(k.track);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getLeftExtend(), k.axis ? int(CL_EXTEND_DEFAULT) : plain->getLeftExtend());
        EXPECT_EQ(t->getRightExtend(), k.axis ? int(CL_EXTEND_CYCLE) : plain->getRightExtend());
        EXPECT_FLOAT_EQ(t->getDefault(), k.axis ? 0.3f : plain->getDefault());
    }
    // Every cook starts from an empty clip: once neither side is
    // "default", the axes' default value is a new track's again.
    run("opparm js left hold right hold");
    c = cook("js", 1.0f / 60);
    const CL_Track *x = c->getTrack("xaxis");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->getLeftExtend(), plain->getLeftExtend());
    EXPECT_FLOAT_EQ(x->getDefault(), plain->getDefault());
}

TEST_F(CHOP_JoystickTest, DeadZoneChangesWithoutReopening)
{
    run("opadd joystick js");
    cook("js");
    ASSERT_FALSE(fake.deadZones.empty());
    EXPECT_EQ(fake.deadZones.back(), 700);
    const size_t opens = fake.opened.size();
    run("opparm js axisdeadzone 0.25");
    cook("js", 1.0f / 60);
    EXPECT_EQ(fake.deadZones.back(), 2500);
    EXPECT_EQ(fake.opened.size(), opens);

    // A device that refuses the dead zone is still opened and read; a
    // refused change says so on the error stream.
    fake.failDeadZone = true;
    fake.states[1].axes[0] = 10000;
    run("opparm js source '2 - Pad B'");
    EXPECT_FLOAT_EQ(value("xaxis", 2.0f / 60), 1.0f);
    EXPECT_EQ(fake.opened.back(), 1);
    std::ostringstream err;
    std::streambuf *old = std::cerr.rdbuf(err.rdbuf());
    run("opparm js axisdeadzone 0.5");
    const float x = value("xaxis", 3.0f / 60);
    std::cerr.rdbuf(old);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_EQ(err.str(), "Unable to set joystick deadzone value.\n");
}

TEST_F(CHOP_JoystickTest, NoJoystickAndFailures)
{
    fake.names.clear();
    run("opadd joystick js");
    // The new node says so before it has cooked.
    EXPECT_NE(errors("js").find("No joysticks were found attached to the computer."),
              std::string::npos);
    const CL_Clip *c = cook("js");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getNumTracks(), 0);
    EXPECT_NE(errors("js").find("No joysticks were found attached to the computer."),
              std::string::npos);
    run("oprm js");

    // A device that cannot be read: warning 129, no channels, and the
    // device is opened again at the next cook.
    fake.names = {"Pad A"};
    run("opadd joystick js");
    fake.failPoll = true;
    c = cook("js");
    EXPECT_EQ(c->getNumTracks(), 0);
    EXPECT_NE(errors("js").find("DirectInput joystick error."), std::string::npos);
    EXPECT_FALSE(dynamic_cast<CHOP_Joystick *>(node("js"))->isDeviceOpen());
    fake.failPoll = false;
    // It is not time-dependent then: it waits for a cook something else
    // asks for.
    OP_Context later(1.0f / 60);
    EXPECT_FALSE(node("js")->needToCook(later));
    run("opparm js rate 30");
    EXPECT_FLOAT_EQ(value("xaxis", 1.0f / 60), 0.5f);
}

TEST_F(CHOP_JoystickTest, SavedEntry)
{
    run("opadd joystick js");
    auto *js = dynamic_cast<CHOP_Joystick *>(node("js"));
    std::ostringstream err;
    std::streambuf *old = std::cerr.rdbuf(err.rdbuf());
    // The version is decimal text, or a big-endian 32-bit integer in the
    // binary section.
    const struct {
        const char *entry;
        int binary;
        std::string bytes;
    } unknown[] = {{"joystick", 0, "3\n"},
                   {"bjoystick", 1, std::string("\0\0\0\3", 4)}};
    for (const auto &u : unknown) {
        SCOPED_TRACE(u.entry);
        err.str("");
        std::istringstream in(u.bytes);
        js->loadEntry(in, u.binary, u.entry, (long long)u.bytes.size(), nullptr);
        EXPECT_EQ(err.str(), "CHOP_Joystick: Unknown version 3\n");
    }
    std::cerr.rdbuf(old);
    std::istringstream v1("1\n{ rate = 60 start = 0 tracklength = 1 tracks = 1\n"
                          "{ name = xaxis data = 0.25 }\n}\n");
    js->loadEntry(v1, 0, "joystick", -1, nullptr);
    EXPECT_EQ(js->getClip()->getNumTracks(), 1);
}

} // namespace
