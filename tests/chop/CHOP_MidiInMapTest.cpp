// The MIDI In Map operator: its channels from the name patterns, the beat
// state's values, the change check and its go-live notice, the saved
// section and the parameter layout. The beat state is process-wide and
// keeps what earlier tests stored, so the values these tests set live in
// sliders and buttons 41 to 48.
#include <sstream>

#include "chop/CHOP_MidiInMap.h"
#include "input/UT_MidiBeatChange.h"
#include "input/UT_MidiBeatState.h"
#include "tests/chop/CHOP_OpFixture.h"

namespace {

class CHOP_MidiInMapTest : public kvtest::ChopOpFixture {
protected:
    void TearDown() override
    {
        UTgetMidiBeatState()->removeListener(this, record);
        ChopOpFixture::TearDown();
    }
    // A listener that keeps the notices it is sent.
    static void record(void *listener, const void *event)
    {
        static_cast<CHOP_MidiInMapTest *>(listener)->notices.push_back(
            *static_cast<const UT_MidiBeatChange *>(event));
    }
    void listen() { UTgetMidiBeatState()->addListener(this, record); }
    static void notify(int slider, int button, int fromPanel = 0)
    {
        UT_MidiBeatChange c{slider, button, UT_MIDIBEAT_NONE, 0, 0, 0, 0, 0, fromPanel, 0};
        UTgetMidiBeatState()->notifyListeners(&c, nullptr);
    }
    std::vector<UT_MidiBeatChange> notices;
};

TEST_F(CHOP_MidiInMapTest, ChannelsFollowThePatterns)
{
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    run("opadd midiinmap m");
    // The defaults: s1 to s16 and b1 to b16 of one sample, each the beat
    // state's value once it has one, else 0.
    const CL_Clip *clip = cook("m");
    ASSERT_NE(clip, nullptr);
    std::vector<std::string> want;
    for (const char *kind : {"s", "b"})
        for (int i = 1; i <= 16; i++)
            want.push_back(kind + std::to_string(i));
    EXPECT_EQ(names(clip), want);
    EXPECT_EQ(clip->getTrackLength(), 1);
    for (int i = 0; i < 16; i++) {
        float v = 0;
        const float s = beat->getOutputValue(i, &v) ? v : 0.0f;
        EXPECT_EQ(samples(clip, i)[0], s) << i;
        const float b = beat->getLatestButtonValue(i, &v) ? v : 0.0f;
        EXPECT_EQ(samples(clip, 16 + i)[0], b) << i;
    }

    // Sliders read the output table, which the mapper's sliders and the
    // slider panels write; a button panel's b41 (the mapped table) is
    // not slider 41.
    beat->setOutputValue(40, 0.25f);
    beat->setOutputValue(42, 0.75f);
    beat->setMappedValue(40, 0.5f);
    beat->setButtonValue(41, 1.0f);
    beat->setBank(3);
    struct Case {
        const char *what;
        const char *sliders, *buttons, *bank;
        int transpose;
        std::vector<std::string> names;
        std::vector<float> values; // sample 0 of each, or the samples of m
    } cases[] = {
        {"index order", "s43 s41", "", "", 0, {"s41", "s43"}, {0.25f, 0.75f}},
        {"other letters and s97 are ignored", "x5 s97 s41 s0", "b42", "", 0, {"s41", "b42"},
         {0.25f, 1.0f}},
        {"bank", "s41", "", "bk", 0, {"s41", "bk"}, {0.25f, 3.0f}},
        {"transposed", "s41 s43", "b42", "bk", 1, {"m"}, {0.25f, 0.75f, 1.0f, 3.0f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run(std::string("opparm m sliders '") + c.sliders + "' buttons '" + c.buttons +
            "' bank '" + c.bank + "' transpose " + std::to_string(c.transpose));
        clip = cook("m");
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(names(clip), c.names);
        std::vector<float> got;
        if (c.transpose)
            got = samples(clip, 0);
        else
            for (int i = 0; i < clip->getNumTracks(); i++)
                got.push_back(samples(clip, i)[0]);
        EXPECT_EQ(got, c.values);
    }
    // The defaults transposed: one channel m of 32 samples.
    run("opparm m sliders 's[1-16]' buttons 'b[1-16]' bank '' transpose 1");
    clip = cook("m");
    EXPECT_EQ(names(clip), std::vector<std::string>({"m"}));
    EXPECT_EQ(clip->getTrackLength(), 32);

    run("opparm m rate 0");
    cook("m");
    EXPECT_NE(errors("m").find("Sample rate is zero."), std::string::npos);

    // A zero rate meeting a new layout leaves no channels; once the rate is
    // valid again the layout is made, though the patterns did not change.
    run("opparm m rate 60 transpose 0");
    cook("m");
    run("opparm m rate 0 sliders 's[1-2]' buttons ''");
    EXPECT_EQ(cook("m"), nullptr);
    run("opparm m rate 60");
    clip = cook("m");
    ASSERT_NE(clip, nullptr) << errors("m");
    EXPECT_EQ(names(clip), std::vector<std::string>({"s1", "s2"}));
}

TEST_F(CHOP_MidiInMapTest, ChangesRecookAndGoLive)
{
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    beat->setOutputValue(43, 0.5f);
    run("opadd midiinmap m");
    run("opparm m sliders 's44'");
    auto *m = dynamic_cast<CHOP_MidiInMap *>(node("m"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(samples(cook("m"), "s44")[0], 0.5f);
    listen();
    struct Case {
        const char *what;
        float value;
        int fromPanel;
        bool goLive;
        float output;
    } cases[] = {
        {"the same value", 0.5f, 0, false, 0.5f},
        {"a new value", 0.125f, 0, true, 0.125f},
        {"from a panel: passed over", 0.375f, 1, false, 0.125f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        notices.clear();
        beat->setOutputValue(43, c.value);
        notify(43, UT_MIDIBEAT_NONE, c.fromPanel);
        // The node does not hear its own notice; the test's listener does.
        ASSERT_EQ(notices.size(), c.goLive ? 2u : 1u);
        if (c.goLive) {
            const UT_MidiBeatChange &g = notices[0];
            EXPECT_EQ(g.slider, -2);
            EXPECT_EQ(g.button, -2);
            EXPECT_EQ(g.panel, -2);
            EXPECT_EQ(g.live, 1);
            EXPECT_EQ(g.bank + g.listen + g.tap + g.tempo + g.fromPanel + g.deviceChanged, 0);
        }
        EXPECT_EQ(samples(cook("m"), "s44")[0], c.output);
    }
    // "golive" off: the recook comes without a notice.
    run("opparm m golive 0");
    notices.clear();
    beat->setOutputValue(43, 0.625f);
    notify(-1, UT_MIDIBEAT_NONE);
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(samples(cook("m"), "s44")[0], 0.625f);
}

// The bank, listen and tap channels follow the sliders and buttons, take
// the beat state's numbers, and a notice that one of them changed recooks
// the node (with the go-live notice) only when that one has a channel.
TEST_F(CHOP_MidiInMapTest, BankListenAndTapChannelsAndTheirNotices)
{
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    const int bank = beat->getBank(), listenState = beat->getListen(), tap = beat->getTap();
    beat->setBank(2);
    beat->setListen(1);
    beat->setTap(1);
    run("opadd midiinmap m");
    run("opparm m sliders 's41' buttons '' bank 'bk' listen '' tap 'tp'");
    const CL_Clip *clip = cook("m");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(names(clip), std::vector<std::string>({"s41", "bk", "tp"}));
    EXPECT_EQ(samples(clip, "bk")[0], 2.0f);
    EXPECT_EQ(samples(clip, "tp")[0], 1.0f);
    listen();
    struct Case {
        const char *what;
        int word; // 3 bank, 4 listen, 5 tap
        bool heard;
    } cases[] = {{"bank named", 3, true}, {"listen unnamed", 4, false}, {"tap named", 5, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        notices.clear();
        UT_MidiBeatChange n{UT_MIDIBEAT_NONE, UT_MIDIBEAT_NONE, UT_MIDIBEAT_NONE, 0, 0, 0, 0, 0, 0, 0};
        n.bank = c.word == 3;
        n.listen = c.word == 4;
        n.tap = c.word == 5;
        UTgetMidiBeatState()->notifyListeners(&n, nullptr);
        // The test's listener hears the notice itself, and the go-live one.
        ASSERT_EQ(notices.size(), c.heard ? 2u : 1u);
        if (c.heard) {
            EXPECT_EQ(notices[0].live, 1);
        }
    }
    beat->setBank(bank);
    beat->setListen(listenState);
    beat->setTap(tap);
}

TEST_F(CHOP_MidiInMapTest, KeptQuirkTheChangeCheckUsesPatternOrder)
{
    // Outputs are in slider-index order (s45, s46) while the map numbers
    // follow the pattern (s46 is 0, s45 is 1): the check of slider 45
    // compares its value with the output of s46.
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    beat->setOutputValue(44, 0.1f);
    beat->setOutputValue(45, 0.9f);
    run("opadd midiinmap m");
    run("opparm m sliders 's46 s45' buttons '' golive 0");
    auto *m = dynamic_cast<CHOP_MidiInMap *>(node("m"));
    const CL_Clip *clip = cook("m");
    EXPECT_EQ(names(clip), std::vector<std::string>({"s45", "s46"}));
    EXPECT_EQ(m->getSliderMap(45), 0);
    EXPECT_EQ(m->getSliderMap(44), 1);
    // s45 takes s46's value: compared with output 1 (s46, 0.9), no change
    // is found, so the node keeps its old output.
    beat->setOutputValue(44, 0.9f);
    notify(44, UT_MIDIBEAT_NONE);
    EXPECT_EQ(samples(m->getClip(), "s45")[0], 0.1f);
}

TEST_F(CHOP_MidiInMapTest, SavedSectionKeepsItsValues)
{
    run("opadd midiinmap m");
    run("opparm m sliders 's47 s48' buttons 'b47'");
    auto *m = dynamic_cast<CHOP_MidiInMap *>(node("m"));
    const std::string body = "1 { rate = 60 start = 0 tracklength = 1 tracks = 3\n"
                             "{ name = s47 data = 4 }\n{ name = s48 data = 5 }\n"
                             "{ name = b47 data = 4 }\n}\n";
    std::istringstream is(body);
    m->loadEntry(is, 0, "midiinmap", (long long)body.size(), "");
    // Sliders 47 and 48 have no value in the beat state (the output table
    // keeps changed flags): the loaded ones stay. Button values keep no
    // changed flags, so button 47 always has one, the 0 it starts with,
    // and the cook shows it in place of the loaded 4.
    const CL_Clip *clip = cook("m");
    EXPECT_EQ(names(clip), std::vector<std::string>({"s47", "s48", "b47"}));
    EXPECT_EQ(samples(clip, "s47")[0], 4.0f);
    EXPECT_EQ(samples(clip, "s48")[0], 5.0f);
    EXPECT_EQ(samples(clip, "b47")[0], 0.0f);
    // Then each store of button 47, into either table, shows once its
    // writer tells the listeners.
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    const struct {
        char table;
        float v;
    } stores[] = {{'b', 0.5f}, {'m', 1.0f}, {'b', 0.0f}};
    for (const auto &st : stores) {
        SCOPED_TRACE(st.table);
        if (st.table == 'm')
            beat->setMappedValue(46, st.v);
        else
            beat->setButtonValue(46, st.v);
        notify(UT_MIDIBEAT_NONE, 46);
        EXPECT_EQ(samples(cook("m"), "b47")[0], st.v);
        EXPECT_EQ(samples(m->getClip(), "s47")[0], 4.0f);
    }
    // Another version reads nothing and says nothing.
    std::istringstream other("2 1 2 3");
    testing::internal::CaptureStderr();
    m->loadEntry(other, 0, "midiinmap", 7, "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A new layout keeps the values the replaced channels showed, read in the
// form those channels have: one sample per channel, or the samples of m.
// After a load the form is the saved one, which is the node's "transpose".
// Reading the old channels by the new toggle instead would keep one value
// of three when the toggle flips (sample 0 of m, or s47 alone), and the
// lost ones would show 0 or s47's value until the beat state sets them.
TEST_F(CHOP_MidiInMapTest, NewLayoutKeepsTheValuesInTheirForm)
{
    struct Case {
        const char *what;
        int savedTranspose;
        const char *clip;
        std::vector<int> toggles;  // "transpose" set before each cook
    } cases[] = {
        {"a transposed node loaded", 1,
         "1 { rate = 60 start = 0 tracklength = 3 tracks = 1\n"
         "{ name = m data = 4 5 6 }\n}\n",
         {1}},
        {"loaded, then flat", 1,
         "1 { rate = 60 start = 0 tracklength = 3 tracks = 1\n"
         "{ name = m data = 4 5 6 }\n}\n",
         {1, 0}},
        {"a flat node loaded, then transposed and flat again", 0,
         "1 { rate = 60 start = 0 tracklength = 1 tracks = 3\n"
         "{ name = s47 data = 4 }\n{ name = s48 data = 5 }\n"
         "{ name = b48 data = 6 }\n}\n",
         {0, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run("opadd midiinmap m");
        run("opparm m sliders 's47 s48' buttons 'b48' transpose " +
            std::to_string(c.savedTranspose));
        auto *m = dynamic_cast<CHOP_MidiInMap *>(node("m"));
        ASSERT_NE(m, nullptr);
        const std::string body = c.clip;
        std::istringstream is(body);
        m->loadEntry(is, 0, "midiinmap", (long long)body.size(), "");
        for (int t : c.toggles) {
            SCOPED_TRACE(t);
            run("opparm m transpose " + std::to_string(t));
            const CL_Clip *clip = cook("m");
            ASSERT_NE(clip, nullptr);
            // The sliders keep the loaded values (the output table has no
            // value for them); button 48 inherits 6 at the layout change,
            // but a button read always answers (no changed flags), so the
            // cook sets the button table's 0 over it.
            if (t) {
                EXPECT_EQ(names(clip), std::vector<std::string>({"m"}));
                EXPECT_EQ(samples(clip, 0), std::vector<float>({4, 5, 0}));
            } else {
                EXPECT_EQ(names(clip), std::vector<std::string>({"s47", "s48", "b48"}));
                EXPECT_EQ(samples(clip, "s47")[0], 4.0f);
                EXPECT_EQ(samples(clip, "s48")[0], 5.0f);
                EXPECT_EQ(samples(clip, "b48")[0], 0.0f);
            }
        }
        run("oprm m");
    }
}

TEST_F(CHOP_MidiInMapTest, ParameterLayout)
{
    const char *extend = "hold;slope;cycle;mirror;default";
    kvtest::expectChopLayout("midiinmap", {7, 4},
                             {{"sliders", PRM_WORD_STRING, 1, "s[1-16]", ""},
                              {"buttons", PRM_WORD_STRING, 1, "b[1-16]", ""},
                              {"bank", PRM_WORD_STRING, 1, "", ""},
                              {"listen", PRM_WORD_STRING, 1, "", ""},
                              {"tap", PRM_WORD_STRING, 1, "", ""},
                              {"transpose", PRM_WORD_TOGGLE, 1, "0", ""},
                              {"golive", PRM_WORD_TOGGLE, 1, "1", ""},
                              {"rate", PRM_WORD_FLOAT, 1, "60", ""},
                              {"left", PRM_WORD_MENU, 1, "0", extend},
                              {"right", PRM_WORD_MENU, 1, "0", extend},
                              {"defval", PRM_WORD_FLOAT, 1, "0", ""}});
}

} // namespace
