// The Keyboard operator fed key records through the input-event hub: its
// channels against a Python transcription of the key orders, the channel
// types, the modifier filter, rebuilds and the saved entry.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "chop/CHOP_Keyboard.h"
#include "input/UT_InputEvents.h"
#include "input/UT_InputRecord.h"
#include "tests/chop/CHOP_OpFixture.h"

namespace {

class CHOP_KeyboardTest : public kvtest::ChopOpFixture {
protected:
    void SetUp() override
    {
        ChopOpFixture::SetUp();
        run("opadd keyboard kb");
        kb = dynamic_cast<CHOP_Keyboard *>(node("kb"));
        ASSERT_NE(kb, nullptr);
    }
    void key(int code, int down, int flags = 0)
    {
        UI_HubRecord r = {};
        r.kind = code;
        r.flags = flags | (down ? UT_INPUT_KEY_DOWN : 0);
        UTgetInputEvents()->dispatch(&r, UT_INPUT_RECORDS);
    }
    void press(int code, int flags = 0)
    {
        key(code, 1, flags);
        key(code, 0, flags);
    }
    float value(int channel, float t = 0)
    {
        const CL_Clip *c = cook("kb", t);
        return c && channel < c->getNumTracks() ? (*c->getTrack(channel))(0) : NAN;
    }

    CHOP_Keyboard *kb = nullptr;
};

TEST_F(CHOP_KeyboardTest, Layout)
{
    kvtest::expectChopLayout("keyboard", {6, 4},
        {{"firstkey", PRM_WORD_MENU, 1, "1", nullptr},
         {"modifiers", PRM_WORD_MENU, 1, "0", "ignore;none;ctrl"},
         {"number", PRM_WORD_INT, 1, "1", ""},
         {"order", PRM_WORD_MENU, 1, "0", "qwerty;alphabetic;1qaz"},
         {"channelnames", PRM_WORD_MENU, 1, "0", "key;number"},
         {"channeltype", PRM_WORD_MENU, 1, "0", "moment;toggle;count;pulse;time"},
         {"rate", PRM_WORD_FLOAT, 1, "60", ""},
         {"left", PRM_WORD_MENU, 1, "0", nullptr},
         {"right", PRM_WORD_MENU, 1, "0", nullptr},
         {"defval", PRM_WORD_FLOAT, 1, "0", ""}});
    // The key menu: 49 keys, item i is key i + 1.
    OP_OperatorType *op = CHOPNET_Node::getChildTable()->getOperatorType("keyboard");
    const std::string menu = kvtest::chopMenuItems(op->getTemplates()[1]);
    EXPECT_EQ(menu.substr(0, 12), "key0;key1;ke");
    EXPECT_NE(menu.find("keyComma;keyPeriod;keypad0;"), std::string::npos);
    EXPECT_EQ(menu.substr(menu.size() - 20), "keypad9;keypadperiod");
}

TEST_F(CHOP_KeyboardTest, ChannelsFollowTheKeyOrders)
{
    // Each case: order, first key (menu token, and the label the reference
    // reads), count.
    const struct {
        const char *order;
        const char *token;
        const char *label;
        int n;
    } cases[] = {
        {"qwerty", "key1", "1", 4},         {"qwerty", "keyM", "M", 5},
        {"qwerty", "keyQ", "Q", 3},         {"qwerty", "keypad5", "Keypad 5", 6},
        {"1qaz", "key1", "1", 4},           {"1qaz", "keyP", "P", 5},
        {"1qaz", "keyComma", ",", 7},       {"alphabetic", "key8", "8", 4},
        {"alphabetic", "keypad9", "Keypad 9", 4}, {"alphabetic", "keyZ", "Z", 3},
    };
    kvtest::ChopRefCases refs;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.order) + " " + c.label);
        run(std::string("opparm kb order ") + c.order + " firstkey " + c.token + " number " +
            std::to_string(c.n));
        const std::vector<std::string> got = names(cook("kb"));
        EXPECT_EQ((int)got.size(), c.n);
        refs.add("keys", std::string(c.order) + " " + c.label,
                 std::string("\"order\":\"") + c.order + "\",\"first\":\"" + c.label +
                     "\",\"n\":" + std::to_string(c.n),
                 kvtest::ChopRefCases::list(got));
    }
    std::string report;
    EXPECT_TRUE(refs.check(dir, "keyboard_orders_ref.py", &report)) << report;

    // By channel number; more keys than the table holds give 50.
    run("opparm kb order qwerty firstkey key1 channelnames number number 60");
    const std::vector<std::string> got = names(cook("kb"));
    ASSERT_EQ(got.size(), 50u);
    EXPECT_EQ(got[0], "k1");
    EXPECT_EQ(got[49], "k50");
}

TEST_F(CHOP_KeyboardTest, KeysPastTheOrderNeverRespond)
{
    // From Keypad 9 alphabetically: keypad 9, keypad period, then no key.
    run("opparm kb order alphabetic firstkey keypad9 number 4");
    cook("kb");
    EXPECT_EQ(kb->getKey(0), 48);
    EXPECT_EQ(kb->getKey(1), 49);
    EXPECT_EQ(kb->getKey(2), 0);
    press(49);
    EXPECT_EQ(value(1), 0.0f);
    key(49, 1);
    EXPECT_EQ(value(1), 1.0f);
    key(0, 1); // a pointer record is no key
    EXPECT_EQ(value(2), 0.0f);
}

TEST_F(CHOP_KeyboardTest, ChannelTypes)
{
    // Each step: "d" presses, "u" releases key "1" (code 2); the value after
    // each step.
    const struct {
        const char *type;
        const char *steps;
        std::vector<float> want;
    } cases[] = {
        {"moment", "dudu", {1, 0, 1, 0}},
        {"toggle", "dudu", {1, 1, 0, 0}},
        {"count", "ddud", {1, 2, 2, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        run(std::string("opparm kb channeltype ") + c.type);
        cook("kb");
        std::vector<float> got;
        for (const char *s = c.steps; *s; s++) {
            key(2, *s == 'd');
            got.push_back(value(0));
        }
        EXPECT_EQ(got, c.want);
        // A rebuild starts every channel at 0 again.
        run("opparm kb number 2");
        EXPECT_EQ(value(0), 0.0f);
        run("opparm kb number 1");
    }
}

TEST_F(CHOP_KeyboardTest, ModifierFilter)
{
    // Modifier menu, flags of the press, whether the channel went to 1.
    const struct {
        const char *mods;
        int flags;
        bool taken;
    } cases[] = {
        {"ignore", 0, true},           {"ignore", UT_INPUT_CTRL, true},
        {"none", 0, true},             {"none", UT_INPUT_CTRL, false},
        {"ctrl", 0, false},            {"ctrl", UT_INPUT_CTRL, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mods) + " flags " + std::to_string(c.flags));
        run(std::string("opparm kb modifiers ") + c.mods);
        cook("kb");
        key(2, 1, c.flags);
        EXPECT_EQ(value(0), c.taken ? 1.0f : 0.0f);
        key(2, 0, c.flags);
        key(2, 0, 0);
    }
}

TEST_F(CHOP_KeyboardTest, LockedNodeIgnoresKeys)
{
    // Any lock state, hard or soft, makes the key callback ignore events.
    const struct {
        const char *lock;
        int answer;
    } cases[] = {{"off", 1}, {"hard", 0}, {"soft", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lock);
        run("opset -l off kb");
        cook("kb");
        run(std::string("opset -l ") + c.lock + " kb");
        UI_HubRecord r = {};
        r.kind = 2;
        r.flags = UT_INPUT_KEY_DOWN;
        EXPECT_EQ(CHOP_Keyboard::keyCallback(0, kb, &r, 0, 0, 0), c.answer);
        r.flags = 0;
        CHOP_Keyboard::keyCallback(0, kb, &r, 0, 0, 0);
    }
}

// A rate within 0.00001 of 0 is CHOP error 2: the clip has no channels and
// no key answers until a cook with a rate builds them; then the channels
// take that rate, start 0 and one sample.
TEST_F(CHOP_KeyboardTest, AZeroRateBuildsNoChannels)
{
    run("opparm kb number 3 channeltype count");
    for (const char *rate : {"0", "0.000009"}) {
        SCOPED_TRACE(rate);
        run(std::string("opparm kb rate ") + rate);
        cook("kb");
        EXPECT_NE(errors("kb").find("Sample rate is zero."), std::string::npos) << errors("kb");
        EXPECT_EQ(kb->getOwnClip()->getNumTracks(), 0);
        EXPECT_EQ(kb->getKey(0), 0);
        EXPECT_EQ(kb->keyEvent(1, 2, 0, 0), 0);
    }
    run("opparm kb rate 30");
    const CL_Clip *c = cook("kb");
    ASSERT_NE(c, nullptr) << errors("kb");
    EXPECT_EQ(names(c), (std::vector<std::string>{"k1", "k2", "k3"}));
    EXPECT_EQ(c->getRate(), 30.0f);
    EXPECT_EQ(c->getStart(), 0.0f);
    EXPECT_EQ(c->getTrackLength(), 1);
    EXPECT_EQ(kb->keyEvent(1, 3, 0, 0), 1);
    EXPECT_EQ(value(1), 1.0f);
}

// Every channel takes the extend rules of "left" and "right"; the default
// value only when one of them is "default" (4).
TEST_F(CHOP_KeyboardTest, ChannelsTakeTheExtendRules)
{
    const struct {
        const char *left, *right;
        int l, r;
        bool takesDefault;
    } cases[] = {
        {"cycle", "default", 2, 4, true},
        {"default", "mirror", 4, 3, true},
        {"slope", "hold", 1, 0, false},
    };
    run("opparm kb number 2");
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.left) + " " + c.right);
        run("opparm kb left default right default defval 1");
        cook("kb");
        run(std::string("opparm kb left ") + c.left + " right " + c.right + " defval 2.5");
        const CL_Clip *clip = cook("kb");
        ASSERT_NE(clip, nullptr) << errors("kb");
        ASSERT_EQ(clip->getNumTracks(), 2);
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(clip->getTrack(i)->getLeftExtend(), c.l) << i;
            EXPECT_EQ(clip->getTrack(i)->getRightExtend(), c.r) << i;
            // Without "default" the value given before stays.
            EXPECT_EQ(clip->getTrack(i)->getDefault(), c.takesDefault ? 2.5f : 1.0f) << i;
        }
    }
}

TEST_F(CHOP_KeyboardTest, PulseShowsOneUntilTheNextCook)
{
    run("opparm kb channeltype pulse");
    cook("kb");
    press(2);
    OP_Context now(0);
    EXPECT_TRUE(kb->needToCook(now));
    EXPECT_EQ(value(0), 1.0f);
    EXPECT_EQ(value(0, 1.0f / 30), 0.0f);
    EXPECT_EQ(value(0, 2.0f / 30), 0.0f);
}

TEST_F(CHOP_KeyboardTest, TimeCountsTheHeldTimeInTheNodesUnits)
{
    CH_Manager *m = OPgetRootManager();
    m->setRange(0, 10);
    m->setFramesPerSecond(30);
    // Units: frames 1 a frame, samples rate / fps, seconds 1 / fps.
    const struct {
        const char *units;
        float step;
    } cases[] = {{"seconds", 1.0f / 30}, {"frames", 1.0f}, {"samples", 2.0f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.units);
        run(std::string("opparm kb channeltype time units ") + c.units);
        cook("kb", 0);
        key(2, 1);
        std::vector<float> got;
        for (int f = 1; f <= 4; f++)
            got.push_back(value(0, f / 30.0f));
        EXPECT_NEAR(got[0], 0.0f, 1e-6);
        for (int f = 1; f < 4; f++)
            EXPECT_NEAR(got[(size_t)f], f * c.step, 1e-5) << "frame " << f;
        key(2, 0);
        EXPECT_EQ(value(0, 5.0f / 30), 0.0f);
    }
}

TEST_F(CHOP_KeyboardTest, SavedEntryRestoresCountedValues)
{
    run("opparm kb channeltype count number 2");
    // Built first key 2, naming 0, order 0; keys 2 3 then the end.
    std::istringstream in("1\n{ rate = 60 start = 0 tracklength = 1 tracks = 2\n"
                          "{ name = k1 data = 3 }\n{ name = k2 data = 7 }\n}\n2 0 0 2 3 0\n");
    kb->loadEntry(in, 0, "keyboard", -1, nullptr);
    EXPECT_EQ(value(0), 3.0f);
    EXPECT_EQ(value(1), 7.0f);
    press(3);
    EXPECT_EQ(value(1), 8.0f);

    // Codes are stored as saved until a 0: one that names no key (77)
    // never responds, and the key after it still answers its channel.
    run("opparm kb number 3");
    std::istringstream odd("1\n{ rate = 60 start = 0 tracklength = 1 tracks = 3\n"
                           "{ name = k1 data = 3 }\n{ name = k2 data = 7 }\n"
                           "{ name = k3 data = 5 }\n}\n2 0 0 2 77 3 0\n");
    kb->loadEntry(odd, 0, "keyboard", -1, nullptr);
    EXPECT_EQ(kb->getKey(0), 2);
    EXPECT_EQ(kb->getKey(1), 77);
    EXPECT_EQ(kb->getKey(2), 3);
    EXPECT_EQ(kb->getKey(3), 0);
    press(3);
    EXPECT_EQ(value(2), 6.0f);
    EXPECT_EQ(value(1), 7.0f);
    // Fifty codes without a 0 fill the table; the rest is not read.
    std::string full = "1\n{ rate = 60 start = 0 tracklength = 1 tracks = 3\n"
                       "{ name = k1 data = 0 }\n{ name = k2 data = 0 }\n"
                       "{ name = k3 data = 0 }\n}\n2 0 0";
    for (int i = 0; i < 52; i++)
        full += " 5";
    std::istringstream many(full + "\n");
    kb->loadEntry(many, 0, "keyboard", -1, nullptr);
    EXPECT_EQ(kb->getKey(49), 5);
    EXPECT_EQ(kb->getKey(50), 0);
    // An unknown version reads nothing.
    std::istringstream v2("2\n");
    kb->loadEntry(v2, 0, "keyboard", -1, nullptr);
    EXPECT_EQ(kb->getKey(0), 0);
}

// Big-endian 32-bit words and the packets (length, class, code, body) of a
// binary clip.
std::string keyWord(long long v)
{
    std::string s;
    for (int i = 3; i >= 0; i--)
        s += char((v >> (8 * i)) & 0xff);
    return s;
}

std::string keyPacket(int classId, int code, const std::string &body = "")
{
    const std::string head = keyWord(8 + (long long)body.size());
    return head + char(classId >> 8) + char(classId & 0xff) + char(code >> 8) +
           char(code & 0xff) + body;
}

std::string keyFloat(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return keyWord(u);
}

// The binary section "bkeyboard": the version, the clip and the built
// values and key codes, all as big-endian words. The text section's name
// does not stand for it.
TEST_F(CHOP_KeyboardTest, BinarySavedEntryRestoresCountedValues)
{
    run("opparm kb channeltype count number 2");
    const int clipClass = 15, trackClass = 16;
    auto track = [&](const char *name, float v) {
        return keyPacket(trackClass, 1, std::string("\0\2", 2) + name) +
               keyPacket(trackClass, 2, keyFloat(v)) + keyPacket(trackClass, 0);
    };
    const std::string clip = keyWord(0x62636C70) + keyPacket(clipClass, 1, keyFloat(60)) +
                             keyPacket(clipClass, 3, keyWord(1)) +
                             keyPacket(clipClass, 5, keyWord(2) + track("k1", 4) + track("k2", 9)) +
                             keyPacket(clipClass, 0);
    const std::string body = keyWord(1) + clip + keyWord(2) + keyWord(0) + keyWord(0) + keyWord(2) +
                             keyWord(3) + keyWord(0);
    std::istringstream in(body);
    kb->loadEntry(in, 1, "bkeyboard", (long long)body.size(), nullptr);
    EXPECT_EQ(kb->getKey(0), 2);
    EXPECT_EQ(kb->getKey(1), 3);
    EXPECT_EQ(kb->getKey(2), 0);
    EXPECT_EQ(value(0), 4.0f);
    EXPECT_EQ(value(1), 9.0f);
    press(3);
    EXPECT_EQ(value(1), 10.0f);
}

} // namespace
