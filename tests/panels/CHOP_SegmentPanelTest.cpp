// The segment, slider, time-line and transport panel operators in a wired
// project: the commands their inputs run (golden transcripts through
// recording commands), the slider's MIDI mirror and its notices, the
// time line's output, the saved sections, and each type's parameter
// layout.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ch/CH_Manager.h"
#include "clip/CL_Clip.h"
#include "cmd/CMD_Args.h"
#include "cmd/CMD_Manager.h"
#include "input/UT_MidiBeatChange.h"
#include "input/UT_MidiBeatState.h"
#include "op/OP_Director.h"
#include "op/OP_Node.h"
#include "op/OP_OperatorType.h"
#include "panels/chop/CHOP_SegmentPanel.h"
#include "panels/chop/CHOP_SegmentState.h"
#include "panels/chop/CHOP_SliderPanel.h"
#include "panels/chop/CHOP_TimeLinePanel.h"
#include "panels/chop/CHOP_TransportPanel.h"
#include "panels/GAD_Description.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Template.h"
#include "tests/support/KvWiredTree.h"

namespace {

// The lines the recording commands saw, in a canonical form.
std::ostringstream theTranscript;

// Stands in for the real segment and transport commands. It walks a fixed list of options, so a
// line comes out in the order l, j, s, p, i however the panel typed it; an option without an
// argument prints as its letter alone, as in "segment -l -j -i 1".
void recordLine(CMD_Args &args)
{
    theTranscript << args.argv(0);
    for (const char *opt : {"l", "j", "s", "p", "i"})
        if (args.found(opt[0])) {
            theTranscript << " -" << opt;
            if (args.argp(opt[0]))
                theTranscript << " " << args.argp(opt[0]);
        }
    theTranscript << "\n";
}

// The network whose "s" the deleting segment command removes.
OP_Network *theDeletingNet = nullptr;

// Records first and deletes second, so the line is in the transcript even though the node that ran
// the command is gone on return. With no network set it only records.
void deleteSegmentNode(CMD_Args &args)
{
    recordLine(args);
    if (theDeletingNet)
        theDeletingNet->destroyNode(theDeletingNet->findChild("s"));
}

// Flattens each MIDI notice to ten ints so that tests can compare it with a plain vector. The
// order is slider, button, panel, bank, listen, tap, tempo, live, fromPanel, deviceChanged; index
// 3 is therefore the bank field, and expected rows must keep this order.
struct NoticeLog {
    // The listener gets its object back as an untyped pointer, so data must be the NoticeLog
    // address that was passed to addListener.
    static void note(void *data, const void *event)
    {
        const auto *c = static_cast<const UT_MidiBeatChange *>(event);
        static_cast<NoticeLog *>(data)->records.push_back(
            {c->slider, c->button, c->panel, c->bank, c->listen, c->tap,
             c->tempo, c->live, c->fromPanel, c->deviceChanged});
    }
    std::vector<std::vector<int>> records;
};

// Gives each test a channel network, recording versions of the two commands, an empty transcript
// and a log listening to the MIDI state. The helpers build input nodes and sliders, cook them and
// read back what ran.
class CHOP_SegmentPanelTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        ASSERT_NE(net, nullptr);
        CMD_Manager *cmd = CMDgetManager();
        // Installing under a name takes that name over, which the deleting test relies on; doing
        // it in every SetUp also puts the plain recorder back after that test. In the option
        // string, i takes a value while j and l are bare flags.
        cmd->installCommand("segment", "i:jl", recordLine, CMD_SYNTH_ALLOWED);
        cmd->installCommand("transport", "s:p:", recordLine,
                            CMD_SYNTH_ALLOWED);
        // The transcript is shared by the whole test program, so lines left unread by an earlier
        // test would otherwise show up in this one.
        theTranscript.str("");
        beat = UTgetMidiBeatState();
        // Set before the listener joins, so a notice this might send cannot land in the log.
        beat->setMapMode(0);
        beat->addListener(&log, NoticeLog::note);
    }
    void TearDown() override
    {
        // The listener entry points into this fixture. It has to go before the fixture does, or a
        // later notice would write to a destroyed log.
        beat->removeListener(&log, NoticeLog::note);
        beat->setMapMode(0);
        kvtest::WiredTree::TearDown();
    }
    // A constant with one channel per value, named a, b, c ...
    CHOP_Node *constant(const char *name, const std::vector<float> &values)
    {
        auto *c = dynamic_cast<CHOP_Node *>(net->createNode("constant", name));
        setValues(c, values);
        return c;
    }
    // Writes one name and value pair per entry: {0, 1} gives name0 "a" with value0 0, and name1
    // "b" with value1 1. Pairs past the end of the list are not touched, so a shorter list does
    // not remove channels set by an earlier call.
    static void setValues(CHOP_Node *c, const std::vector<float> &values)
    {
        for (size_t i = 0; i < values.size(); i++) {
            const std::string n = std::to_string(i);
            c->setString(UT_String(std::string(1, char('a' + i)).c_str()),
                         ("name" + n).c_str(), 0, 0.0f);
            c->setFloat(("value" + n).c_str(), values[i], 0, 0.0f);
        }
    }
    // Asks for the node's clip at time t, which is what makes it cook; the clip itself is dropped,
    // since callers look at the side effects or call getClip().
    static void cook(CHOP_Node *n, float t = 0)
    {
        OP_Context ctx(t);
        n->getCookedClip(&ctx);
    }
    // Reading also empties the transcript, so each check covers just what ran since the previous
    // call.
    static std::string transcript()
    {
        std::string s = theTranscript.str();
        theTranscript.str("");
        return s;
    }
    // Builds a slider panel with one gadget per channel name, each ranging from 0 to 2. That range
    // sets the MIDI values expected later: a slider value of 1.5 becomes 1.5 / 2 = 0.75.
    CHOP_SliderPanel *slider(const char *name,
                             const std::vector<std::string> &channels)
    {
        auto *s = dynamic_cast<CHOP_SliderPanel *>(net->createNode("slider", name));
        // An EXPECT because gtest's fatal ASSERT macros return void and do not compile in a
        // function that returns a value.
        EXPECT_NE(s, nullptr);
        for (const std::string &c : channels) {
            auto d = s->getGadgetList()->newDesc();
            d->name = c;
            d->range.min = 0;
            d->range.max = 2;
            // The list takes the description over, so its fields are filled in before this move.
            s->getGadgetList()->append(std::move(d));
        }
        return s;
    }

    OP_Network *net = nullptr;
    UT_MidiBeatState *beat = nullptr;
    NoticeLog log;
};

} // namespace

TEST_F(CHOP_SegmentPanelTest, InputChannelsTriggerSegmentsOncePerChange)
{
    auto *seg = dynamic_cast<CHOP_SegmentPanel *>(net->createNode("segment", "s"));
    ASSERT_NE(seg, nullptr);
    // Three entries make 0 to 2 the segment numbers that can run; channel 3 in the last step
    // points past them.
    for (int i = 0; i < 3; i++)
        seg->getList().addEntry();
    CHOP_Node *in = constant("in", {0, 1, 1});
    seg->setInput(0, in);
    const struct {
        std::vector<float> values;
        int loopJump;
        const char *expected;
    } steps[] = {
        {{0, 1, 1}, 0, "segment -i 2\n"},
        {{0, 1, 1}, 0, ""},
        {{0, 0, 0}, 0, ""},
        {{0, 1, 0}, 0, "segment -i 1\n"},
        {{0, 0, 0}, 1, ""},
        {{0, 1, 0}, 1, "segment -l -j -i 1\n"},
        {{0, 0, 0, 1}, 0, ""}, // no fourth entry: nothing runs
    };
    // The steps share one node, and each is judged against the input the previous one left, so
    // their order matters. From rest, {0, 1, 1} raises channels 1 and 2 together and runs only the
    // later, "-i 2"; the same input again runs nothing, and a fall to zero runs nothing but lets
    // channel 1 trigger afresh.
    for (const auto &s : steps) {
        SCOPED_TRACE(s.expected);
        setValues(in, s.values);
        // One table value drives both switches, which add -l and -j to the command. Turning them
        // on while the inputs are at zero runs nothing by itself.
        seg->setInt("loop", s.loopJump, 0, 0.0f);
        seg->setInt("jump", s.loopJump, 0, 0.0f);
        cook(seg);
        EXPECT_EQ(transcript(), s.expected);
    }
    // The selection follows the input channel even when no segment has that number, so it is 3
    // although the last step ran no command.
    EXPECT_EQ(seg->getLastSelected(), 3);
    // The shared state holds a bare pointer to this panel's list. Destroying the panel must reset
    // it to null, or other users of the state would read a freed list.
    EXPECT_EQ(CHOP_SegmentState::getInstance().getList(), &seg->getList());
    net->destroyNode(seg);
    EXPECT_EQ(CHOP_SegmentState::getInstance().getList(), nullptr);
}

TEST_F(CHOP_SegmentPanelTest, SegmentCommandThatDeletesTheNodeEndsItsCook)
{
    // A synth's segment scripts, run by the command, may delete the node
    // that triggered them: its cook touches nothing of it afterwards (the
    // sanitizers would see it).
    auto *seg = dynamic_cast<CHOP_SegmentPanel *>(net->createNode("segment", "s"));
    ASSERT_NE(seg, nullptr);
    seg->getList().addEntry();
    seg->getList().addEntry();
    seg->setInput(0, constant("in", {0, 1}));
    // Replaces the recorder for this test, so the command destroys "s" while that node's own cook
    // is still on the stack.
    CMDgetManager()->installCommand("segment", "i:jl", deleteSegmentNode,
                                    CMD_SYNTH_ALLOWED);
    theDeletingNet = net;
    // After this call seg points to a destroyed node, so the checks below look the node up by name
    // through the network.
    cook(seg);
    theDeletingNet = nullptr;
    EXPECT_EQ(transcript(), "segment -i 1\n");
    EXPECT_EQ(net->findChild("s"), nullptr);
    EXPECT_EQ(CHOP_SegmentState::getInstance().getList(), nullptr);
}

TEST_F(CHOP_SegmentPanelTest, SegmentOutputShowsARecordOrOneEmptySample)
{
    auto *seg = dynamic_cast<CHOP_SegmentPanel *>(net->createNode("segment", "s"));
    CHOP_Segment *e = seg->getList().addEntry();
    e->name = "take";
    CL_Clip recorded(4);
    recorded.addTrack("x");
    recorded.addTrack("y");
    // The record is filed under the path "/ch/ch1/k", the key that showchop must match.
    e->records.emplace_back(
        new CHOP_SegmentData(nullptr, recorded, "/ch/ch1/k", 4));
    // A record shows only when showdata is on and both the segment name and the path match. The
    // second case meets all three and returns the recorded 2 tracks of 4 samples; the others fail
    // on the switch, the path and the name in turn, and give no tracks.
    const struct {
        int showdata;
        const char *seg, *chop;
        int tracks, length;
    } cases[] = {
        {0, "", "", 0, 1},
        {1, "take", "/ch/ch1/k", 2, 4},
        {1, "take", "/ch/ch1/other", 0, 1},
        {1, "none", "/ch/ch1/k", 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chop);
        seg->setInt("showdata", c.showdata, 0, 0.0f);
        seg->setString(UT_String(c.seg), "showseg", 0, 0.0f);
        seg->setString(UT_String(c.chop), "showchop", 0, 0.0f);
        cook(seg);
        EXPECT_EQ(seg->getClip()->getNumTracks(), c.tracks);
        if (c.tracks) {
            EXPECT_EQ(seg->getClip()->getTrackLength(), c.length);
        }
    }
    GAD_Description d;
    // The parameter counts buttons from one and the description from zero, so a range of 3 to 7 is
    // reported as 2 to 6.
    seg->setInt("buttonrange", 3, 0, 0.0f);
    seg->setInt("buttonrange", 7, 1, 0.0f);
    ASSERT_EQ(seg->getGadgetInfo(&d, 0), 1);
    EXPECT_EQ(d.type, GAD_TYPE_SEGMENT);
    EXPECT_EQ(d.segment.list, &seg->getList());
    EXPECT_EQ(d.segment.buttonLow, 2);
    EXPECT_EQ(d.segment.buttonHigh, 6);
    EXPECT_EQ(d.segment.presetsPerRow, 3);
}

TEST_F(CHOP_SegmentPanelTest, TransportInputsRunModeAndPlayCommands)
{
    auto *tr = dynamic_cast<CHOP_TransportPanel *>(
        net->createNode("transport", "t"));
    ASSERT_NE(tr, nullptr);
    // One channel more than the modes that have a command, so that the fifth can be shown to run
    // nothing.
    CHOP_Node *modes = constant("modes", {0, 0, 0, 0, 0});
    CHOP_Node *plays = constant("plays", {0, 0, 0, 0, 0, 0});
    tr->setInput(0, modes);
    tr->setInput(1, plays);
    cook(tr);
    EXPECT_EQ(transcript(), "");
    // Channel 4 has no command behind it but is still remembered as the last mode.
    setValues(modes, {0, 0, 0, 0, 1});
    cook(tr);
    EXPECT_EQ(transcript(), "") << "a fifth mode channel runs nothing";
    EXPECT_EQ(tr->getLastMode(), 4);
    // Both inputs change before a single cook. Mode channel 2 gives "record" and play channel 5
    // gives "outtime", with the mode command running before the play command.
    setValues(modes, {0, 0, 1, 0, 0});
    setValues(plays, {0, 0, 0, 0, 0, 1});
    cook(tr);
    EXPECT_EQ(transcript(), "transport -s record\ntransport -p outtime\n");
    // With the inputs held, a further cook repeats neither command.
    cook(tr);
    EXPECT_EQ(transcript(), "");
    EXPECT_EQ(tr->getClip()->getTrackLength(), 1);
}

TEST_F(CHOP_SegmentPanelTest, SavedTransportSectionSetsTheMode)
{
    auto *tr = dynamic_cast<CHOP_TransportPanel *>(
        net->createNode("transport", "t"));
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    // The first number says whether the second is to be applied. The mode lives in shared state
    // and carries over between cases: "1 3" sets 3, "0 2" leaves it, "1 7" is refused with a
    // warning and also leaves 3, "1 1" sets 1, and empty text keeps 1 without a warning.
    const struct {
        const char *text;
        int mode;
        bool warns;
    } cases[] = {
        {"1 3", 3, false}, {"0 2", 3, false}, {"1 7", 3, true},
        {"1 1", 1, false}, {"", 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Clears what an earlier case reported, so the warning from "1 7" cannot count against the
        // next one.
        tr->getErrorManager().clearErrors();
        std::istringstream in(c.text);
        const int severity = tr->loadTransportSection(in, 0);
        EXPECT_EQ(state.getMode(), c.mode);
        EXPECT_EQ(severity > 0, c.warns);
    }
    // The state is a singleton that outlives the test, so the mode goes back to 0 for those that
    // follow.
    state.setMode(0);
}

TEST_F(CHOP_SegmentPanelTest, SavedSegmentSectionLoadsTheList)
{
    auto *seg = dynamic_cast<CHOP_SegmentPanel *>(net->createNode("segment", "s"));
    const std::string body = "1 1 2 0 1 a 0 1 0 UT_Color RGB 0 0 0 0 ";
    std::istringstream in(body);
    // The loader is told the section's length in bytes as well as given the stream; 0 means it
    // read without complaint.
    EXPECT_EQ(seg->loadEntry(in, 0, "gadsegment", (long long)body.size(), ""),
              0);
    ASSERT_EQ(seg->getList().entries(), 2);
    EXPECT_EQ(seg->getList().getEntry(1)->name, "a");
    // This section starts with 0 where the first started with 1. It loads no entries but still
    // empties the list, which goes from 2 to 0.
    std::istringstream other("0 1 1 1 b");
    seg->loadEntry(other, 0, "gadsegment", 9, "");
    EXPECT_EQ(seg->getList().entries(), 0);
    // The text stops in the middle of the colour. The load reports an error, yet the entry it had
    // begun stays in the list.
    std::istringstream damaged("1 1 1 4 c UT_Color RGB 0 0");
    EXPECT_GT(seg->loadEntry(damaged, 0, "gadsegment", 27, ""), 0);
    EXPECT_EQ(seg->getList().entries(), 1);
}

TEST_F(CHOP_SegmentPanelTest, SlidersMirrorNumberedChannelsIntoMidiSlots)
{
    // Two names that map to a MIDI slot, s12 and s1, mixed with two that only look similar.
    CHOP_SliderPanel *s = slider("sl", {"s12", "s1a", "slider1", "s1"});
    cook(s);
    // What a first cook sends: bank and fromPanel are 1, and slider, button and panel hold -2. In
    // map mode 0 no slider notice follows it.
    const std::vector<int> republish = {-2, -2, -2, 1, 0, 0, 0, 0, 1, 0};
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0], republish);
    log.records.clear();

    const struct {
        int mapMode;
        int index;
        float value;
        float slot11; // -1: slot 11 not written
        std::vector<std::vector<int>> notices;
    } cases[] = {
        {0, 0, 1.0f, -1, {}},
        {2, 0, 1.0f, -1, {}},
        {1, 1, 1.0f, -1, {}}, // s1a takes no part
        {1, 2, 1.0f, -1, {}}, // nor slider1
        {1, 0, 1.5f, 0.75f, {{11, -2, -2, 0, 0, 0, 0, 0, 1, 0}}},
    };
    // The case that writes comes last because slot 11 keeps its value afterwards, while the
    // earlier rows expect it unwritten. Only map mode 1 mirrors a single change: s12 at 1.5 in the
    // range 0 to 2 puts 0.75 in slot 11 and sends one notice naming slider 11.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mapMode * 10 + c.index);
        // The mode changes before the log is cleared, so a notice caused by the switch is not
        // counted against the slider.
        beat->setMapMode(c.mapMode);
        log.records.clear();
        // The quiet flag does not hold back the MIDI notice, as the last row shows.
        s->setChannelValue(c.index, c.value, CHOP_SET_QUIET);
        float v = -1;
        // A slot without a value is turned into -1 to match the table, whatever the failed call
        // left in v.
        if (!beat->getOutputValue(11, &v))
            v = -1;
        EXPECT_FLOAT_EQ(v, c.slot11);
        EXPECT_EQ(log.records, c.notices);
        EXPECT_EQ(CHOP_SliderPanel::midiSlot("s12"), 11);
    }
    // "s" then decimal digits only, the number minus one, however many
    // digits spell it.
    const struct {
        const char *name;
        int slot;
    } slots[] = {{"s", -1},          {"s1a", -1},          {"slider1", -1},
                 {"s0", -1},         {"s-1", -1},          {"S1", -1},
                 {"s96", 95},        {"s0000000012", 11},  {"s000000000001", 0}};
    // Leading zeros add nothing: "s0000000012" is 12 - 1 = 11. "s0" comes to -1, the same answer
    // as a name that is no slot at all.
    for (const auto &c : slots) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CHOP_SliderPanel::midiSlot(c.name), c.slot);
    }
    // A number past every int still names no slot the state keeps.
    EXPECT_GT(CHOP_SliderPanel::midiSlot("s99999999999999999999"), 95);
}

TEST_F(CHOP_SegmentPanelTest, AFirstCookMakesEverySliderRepublish)
{
    CHOP_SliderPanel *a = slider("a", {"s1"});
    CHOP_SliderPanel *b = slider("b", {"s2"});
    cook(a);
    // Set while the map mode is still 0, so this value is not mirrored now and can reach slot 0
    // only through the republish that b asks for.
    a->setChannelValue(0, 0.5f, CHOP_SET_QUIET);
    beat->setMapMode(2);
    log.records.clear();
    // In map mode 2 a single change is not mirrored, but a republish is. The request from b makes
    // a write 0.5 / 2 = 0.25 to slot 0, and b write 0 to slot 1.
    cook(b); // b's first cook
    float va = -1, vb = -1;
    EXPECT_EQ(beat->getOutputValue(0, &va), 1);
    // vb starts at -1, so reading 0 shows that the slot was really written.
    EXPECT_EQ(beat->getOutputValue(1, &vb), 1);
    EXPECT_FLOAT_EQ(va, 0.25f);
    EXPECT_FLOAT_EQ(vb, 0.0f);
    // The request, then both panels' republish notices.
    const std::vector<int> several = {-1, -2, -2, 0, 0, 0, 0, 0, 1, 0};
    ASSERT_EQ(log.records.size(), 3u);
    // Index 3 is the bank field; 1 there marks the request, which has to come before the answers.
    EXPECT_EQ(log.records[0][3], 1);
    EXPECT_EQ(log.records[1], several);
    EXPECT_EQ(log.records[2], several);
    // A later time, so that this is a new cook and not a repeat of the first one.
    cook(b, 1.0f);
    EXPECT_EQ(log.records.size(), 3u) << "only the first cook asks";
}

TEST_F(CHOP_SegmentPanelTest, SliderIsASlideBarWithItsOwnBlock)
{
    CHOP_SliderPanel *s = slider("sl", {"s1"});
    cook(s);
    // With clamping off, 5.0 is above the range's maximum of 2 and the call still returns 1. Once
    // the clamps are on, the same call returns 2 and the channel holds the limit, 2.0.
    EXPECT_EQ(s->setChannelValue(0, 5.0f, CHOP_SET_QUIET), 1);
    auto *d0 = s->getGadgetList()->getDesc(0);
    d0->range.clampLowOn = d0->range.clampHighOn = 1;
    d0->range.clampLow = 0;
    d0->range.clampHigh = 2;
    EXPECT_EQ(s->setChannelValue(0, 5.0f, CHOP_SET_QUIET), 2);
    EXPECT_FLOAT_EQ(s->getChannelValue(0), 2.0f);
    EXPECT_EQ(s->interpolatesWhenRecording(), 1);
    // None of these slider settings is set in the test, so the values checked are those a new node
    // starts with.
    GAD_Description d;
    ASSERT_EQ(s->getGadgetInfo(&d, 0), 1);
    EXPECT_EQ(d.type, GAD_TYPE_SLIDER);
    EXPECT_FLOAT_EQ(d.slider.backColor[2], 0.4f);
    EXPECT_FLOAT_EQ(d.slider.thumbRatio[0], 0.8f);
    EXPECT_EQ(d.slider.direction, 1);
}

TEST_F(CHOP_SegmentPanelTest, TimeLineOutputFollowsTheFrameRate)
{
    auto *tl = dynamic_cast<CHOP_TimeLinePanel *>(net->createNode("timeline", "tl"));
    ASSERT_NE(tl, nullptr);
    for (float fps : {24.0f, 60.0f}) {
        SCOPED_TRACE(fps);
        // The rate belongs to the root manager and not to the panel; the output clip has to pick
        // it up from there.
        OPgetRootManager()->setFramesPerSecond(fps);
        // Forced, so the clip is rebuilt after the rate change whether or not the node would have
        // noticed it.
        tl->forceCook();
        EXPECT_EQ(tl->getClip()->getTrackLength(), 1);
        EXPECT_FLOAT_EQ(tl->getClip()->getRate(), fps);
    }
    EXPECT_STREQ(tl->getStateEntryName(), "timeline");
    GAD_Description d;
    ASSERT_EQ(tl->getGadgetInfo(&d, 0), 1);
    EXPECT_EQ(d.type, GAD_TYPE_TIMELINE);
    EXPECT_EQ(d.timeline.showBeats, 1);
}

TEST_F(CHOP_SegmentPanelTest, ParameterLayoutsFollowTheirTables)
{
    // Own parameters of each type, in order, with their vector sizes;
    // the common pages follow.
    const struct {
        const char *type;
        std::vector<std::pair<const char *, int>> parms;
    } types[] = {
        {"segment",
         {{"look", 1}, {"updateleds", 1}, {"buttonrange", 2},
          {"livebetween", 1}, {"jump", 1}, {"loop", 1}, {"presetsrow", 1},
          {"segmentsrow", 1}, {"showdata", 1}, {"showseg", 1},
          {"showchop", 1}}},
        {"slider",
         {{"dir", 1}, {"range", 2}, {"clower", 1}, {"clowerv", 1},
          {"cupper", 1}, {"cupperv", 1}, {"labellen", 1}, {"valuelen", 1},
          {"precision", 2}, {"rulercol", 3}, {"stripecol", 3},
          {"backcol", 3}, {"script", 1}, {"hotkey", 1}, {"keymouse", 1},
          {"imgswitcher", 2}, {"baseimage", 1}, {"basenet", 1},
          {"basenode", 1}, {"basefile", 1}, {"thumbimage", 1},
          {"thumbnet", 1}, {"thumbnode", 1}, {"thumbfile", 1},
          {"thumbalpha", 1}, {"thumbratio", 2}}},
        {"timeline", {{"showbeats", 1}, {"showseconds", 1}}},
        {"transport",
         {{"tlook", 1}, {"copnet", 1}, {"playon", 1}, {"playoff", 1},
          {"modeon", 1}, {"modeoff", 1}}},
    };
    for (const auto &t : types) {
        SCOPED_TRACE(t.type);
        OP_Node *n = net->createNode(t.type, (std::string(t.type) + "x").c_str());
        ASSERT_NE(n, nullptr);
        PRM_ParmList *list = n->getParmList();
        // The place of the first own parameter is looked up and not assumed to be 0; the checks
        // that follow are relative to it.
        const int first = list->getParmIndex(t.parms[0].first);
        ASSERT_GE(first, 0);
        for (size_t i = 0; i < t.parms.size(); i++) {
            // The parameters must sit next to each other in table order, so one inserted, dropped
            // or moved shifts an index and fails here under its name.
            EXPECT_EQ(list->getParmIndex(t.parms[i].first), first + int(i))
                << t.parms[i].first;
            PRM_Parm *p = list->getParmPtr(first + int(i));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->getTemplate()->getVectorSize(), t.parms[i].second)
                << t.parms[i].first;
        }
        // The common pages start with "title", so it must come straight after the last own
        // parameter. For the time line that is first + 2; an extra parameter at the end of a
        // type's own block would push it further.
        EXPECT_EQ(list->getParmIndex("title"), first + int(t.parms.size()));
    }
    // The older tokens are still read.
    OP_Node *s = net->createNode("segment", "old");
    // An old token resolves to the index of its replacement. Two failed lookups would also be
    // equal, but the loop above has already found livebetween and basefile.
    EXPECT_EQ(s->getParmList()->getParmIndex("liveoutside"),
              s->getParmList()->getParmIndex("livebetween"));
    OP_Node *sl = net->createNode("slider", "old2");
    EXPECT_EQ(sl->getParmList()->getParmIndex("backimage"),
              sl->getParmList()->getParmIndex("basefile"));
}

// The generated COP menus of the slider and the transport lead with "none"
// and a separator, as the COP-network menu does; the knob's (another
// operator's page) lists the operators alone.
TEST_F(CHOP_SegmentPanelTest, CopMenusLeadWithNoneAndASeparator)
{
    OP_Network *comps = director->getManager(OP_MANAGER_COMP);
    auto *img = dynamic_cast<OP_Network *>(comps->createNode("comp", "img1"));
    ASSERT_NE(img, nullptr);
    ASSERT_NE(img->createNode("ramp", "r1"), nullptr);
    ASSERT_NE(img->createNode("ramp", "r2"), nullptr);
    // A network hidden from the lists: the child-menu builder leaves it
    // out of the COP-network menus.
    OP_Node *hidden = comps->createNode("comp", "hidden1");
    ASSERT_NE(hidden, nullptr);
    hidden->setExposed(0);
    using V = std::vector<std::string>;
    // Reads a parameter's menu as "token|label" strings. The array ends at an item with a null
    // token, and a null label is written as empty text, which is why the separator reads
    // "_separator_|". An unknown parameter or one without a menu gives an empty list.
    auto listed = [](OP_Node *n, const char *token) {
        V out;
        const int i = n->getParmList()->getParmIndex(token);
        const PRM_ChoiceList *menu =
            i < 0 ? nullptr : n->getParmList()->getParmPtr(i)->getTemplate()->getChoiceListPtr();
        if (!menu)
            return out;
        // Starts as null and the loop tests for it, so a menu that fills in nothing is read as
        // empty.
        PRM_Name *items = nullptr;
        menu->getChoiceNames(items, n);
        for (int k = 0; items && items[k].getToken(); k++)
            out.push_back(std::string(items[k].getToken()) + "|" +
                          (items[k].getLabel() ? items[k].getLabel() : ""));
        return out;
    };
    const V lead = {"|none", "_separator_|"};
    V withOps = lead;
    withOps.insert(withOps.end(), {"r1|r1", "r2|r2"});
    const struct {
        const char *type, *menu, *network;
        V unset, set; // the network parameter empty / naming img1
    } cases[] = {
        {"slider", "basenet", nullptr, {"|none", "_separator_|", "img1|img1"}, {}},
        {"slider", "basenode", "basenet", lead, withOps},
        {"slider", "thumbnode", "thumbnet", lead, withOps},
        {"transport", "copnet", nullptr, {"|none", "_separator_|", "img1|img1"}, {}},
        {"transport", "playon", "copnet", lead, withOps},
        {"transport", "playoff", "copnet", lead, withOps},
        {"transport", "modeon", "copnet", lead, withOps},
        {"transport", "modeoff", "copnet", lead, withOps},
        {"knob", "basenode", "basenet", {}, {"r1|r1", "r2|r2"}},
    };
    // Each case reads the menu with the network parameter empty, then again with it naming img1.
    // For the slider's basenode that goes from the two lead items to those two plus r1 and r2; for
    // the knob, from nothing to r1 and r2.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.menu);
        // The node name joins type and menu, as in "sliderbasenode", so each case has a new node
        // whose network parameter is still unset.
        OP_Node *n = net->createNode(c.type, (std::string(c.type) + c.menu).c_str());
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(listed(n, c.menu), c.unset);
        // Menus that list the networks themselves depend on no other parameter, so they have no
        // second state to check.
        if (!c.network)
            continue;
        n->setString(UT_String("img1"), c.network, 0, 0.0f);
        EXPECT_EQ(listed(n, c.menu), c.set);
    }
}
