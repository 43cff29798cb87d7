// The control panels' commands as golden transcripts: controlpanel's
// messages, listing and replay, values that are no number; snapshot's
// numbered names created anew; transport's cases; the play range that
// follows the segment state; the transport expression functions; the
// mapper values of resetframe, the material cooks of cookmaterial, the
// commands that are accepted and do nothing, and viewer gadgets that
// enableviewer turns off and on.
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "cmd/CMD_Args.h"
#include "cmd/CMD_Manager.h"
#include "io/VFS_Open.h"
#include "input/UT_MidiBeatState.h"
#include "op/OP_Director.h"
#include "op/OP_Node.h"
#include "panels/chop/CHOP_KnobPanel.h"
#include "panels/chop/CHOP_SegmentState.h"
#include "panels/GAD_Commands.h"
#include "panels/GAD_Panel.h"
#include "panels/chop/CHOP_Viewer.h"
#include "panels/GAD_PlayerView.h"
#include "panels/GAD_ViewerItem.h"
#include "tests/cop/CopTestFixture.h"
#include "tests/panels/PanelFixture.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"
#include "tests/viewer/DM_DialogEnv.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "viewer/JEDI_View.h"
#include "tests/support/KvWiredTree.h"
#include "ui/UI_Value.h"
#include "util/UT_Budget.h"

namespace {

std::vector<std::string> theFrangeLines;

void recordFrange(CMD_Args &args)
{
    std::string line = "frange";
    for (int i = 1; i < args.argc(); i++)
        line += std::string(" ") + args.argv(i);
    theFrangeLines.push_back(line);
}

class GAD_CommandsTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        ASSERT_NE(net, nullptr);
        cmd = director->getCommandManager();
        ASSERT_NE(cmd, nullptr);
        // The panel list's first use installs the commands.
        GAD_PanelList::getInstance();
        theFrangeLines.clear();
    }
    // Runs line; out and err are what it printed.
    void run(const std::string &line)
    {
        std::ostringstream o, e;
        cmd->execute(line.c_str(), 0, &o, &e, 1);
        out = o.str();
        err = e.str();
    }
    CHOP_KnobPanel *knob(const char *name, const std::vector<std::string> &chans)
    {
        auto *k = dynamic_cast<CHOP_KnobPanel *>(net->createNode("knob", name));
        EXPECT_NE(k, nullptr);
        for (const std::string &c : chans) {
            auto d = k->getGadgetList()->newDesc();
            d->name = c;
            d->range.min = -10;
            d->range.max = 10;
            k->getGadgetList()->append(std::move(d));
        }
        OP_Context ctx(0);
        k->getCookedClip(&ctx);
        return k;
    }

    OP_Network *net = nullptr;
    CMD_Manager *cmd = nullptr;
    std::string out, err;
};

} // namespace

TEST_F(GAD_CommandsTest, ControlpanelMessagesAndValues)
{
    CHOP_KnobPanel *k = knob("k1", {"a", "b"});
    const struct {
        const char *line;
        const char *out, *err;
    } cases[] = {
        {"controlpanel -q -o /nothing", "", ""},
        {"controlpanel -o /nothing", "", "No CHOPs found. \n"},
        {"controlpanel -c /nothing", "", "No CHOPs found. \n"},
        {"controlpanel -s /nothing a 1", "", "No CHOPs match path. \n"},
        {"controlpanel -l /nothing", "", "No CHOPs match path. \n"},
        {"controlpanel -s /ch/ch1/k1 s1 0.5", "",
         "CHOP k1 does not contain gadget s1\n"},
        // Text that does not begin with a number is the value 0.
        {"controlpanel -s /ch/ch1/k1 a 3", "", ""},
        {"controlpanel -s /ch/ch1/k1 a half", "", ""},
        {"controlpanel -s /ch/ch1/k* b 2.5", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        run(c.line);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
    }
    EXPECT_FLOAT_EQ(k->getChannelValue(0), 0.0f) << "no number sets 0";
    EXPECT_FLOAT_EQ(k->getChannelValue(1), 2.5f);

    // The value is decimal text: its leading decimal number, else 0. Words
    // a C conversion would also take (not-a-number, infinity, hexadecimal)
    // begin with no decimal number and set 0, so no gadget is given a value
    // that is not a number.
    const struct {
        const char *text;
        float value;
    } values[] = {
        {"nan", 0.0f},    {"-inf", 0.0f},      {"infinity", 0.0f},
        {"0x8", 0.0f},    {"-2.5e0x", -2.5f},  {"7.25abc", 7.25f},
        {".5", 0.5f},     {"1e", 1.0f},        {"+4.", 4.0f},
        {"-.", 0.0f},     {"3e-1", 0.3f},
    };
    for (const auto &v : values) {
        SCOPED_TRACE(v.text);
        k->setChannelValue(0, 9.0f, 0);
        run(std::string("controlpanel -s /ch/ch1/k1 a ") + v.text);
        EXPECT_EQ(err, "");
        EXPECT_FLOAT_EQ(k->getChannelValue(0), v.value);
    }
}

// A synth asking for a window for each of 7,000 panel operators gets the
// most panel windows and one message for the rest; windows the memory
// budget cannot hold are refused with the budget's words. Each window holds
// a native window and a GL context: 7,000 of them would exhaust the
// display server or the GL driver.
TEST_F(GAD_CommandsTest, ControlpanelOpensNoMoreWindowsThanTheLimits)
{
    for (int i = 0; i < 7000; i++)
        ASSERT_NE(net->createNode("button", ("b" + std::to_string(i)).c_str()),
                  nullptr);
    GAD_PanelList *list = GAD_PanelList::getInstance();
    run("controlpanel -o /ch/ch1/b*");
    EXPECT_EQ(list->getCount(), int(GAD_MAX_PANEL_WINDOWS));
    EXPECT_EQ(err, "controlpanel: " +
                       std::to_string(7000 - GAD_MAX_PANEL_WINDOWS) +
                       " panels not opened: at most " +
                       std::to_string(GAD_MAX_PANEL_WINDOWS) +
                       " panels are open in windows of their own\n");
    // Those open stay open and are opened again; -c closes them all.
    run("controlpanel -o /ch/ch1/b1");
    EXPECT_EQ(err, "");
    run("controlpanel -c /ch/ch1/b*");
    EXPECT_EQ(err, "");
    list->closeAll();

    const int64_t saved = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(GAD_Panel::windowBytes(0, 0) / 2);
    run("controlpanel -o /ch/ch1/b2 /ch/ch1/b3");
    UT_MemoryBudget::setLimit(saved);
    EXPECT_EQ(list->getCount(), 0);
    EXPECT_EQ(err.compare(0, 51, "controlpanel: 1 panel not opened: Not enough memory"), 0)
        << err;
}

// The nodes of -o, -c, -s and -l collect in one list, so that a later
// option also visits what an earlier one matched; -d opens placed panels.
TEST_F(GAD_CommandsTest, ControlpanelOptionsShareTheirNodes)
{
    CHOP_KnobPanel *k1 = knob("k1", {"a"});
    CHOP_KnobPanel *k2 = knob("k2", {"c"});
    GAD_PanelList *list = GAD_PanelList::getInstance();
    run("controlpanel -d -o /ch/ch1/k1");
    EXPECT_EQ(err, "");
    GAD_Panel *p1 = list->findPanel(k1);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1->getKind(), 5);
    EXPECT_EQ(p1->isOpen(), 1);

    // -c closes the panel -o opened as well as its own match.
    run("controlpanel -o /ch/ch1/k2 -c /ch/ch1/k1");
    EXPECT_EQ(err, "");
    GAD_Panel *p2 = list->findPanel(k2);
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(p2->getKind(), 1);
    EXPECT_EQ(p1->isOpen(), 0);
    EXPECT_EQ(p2->isOpen(), 0);

    // -s with a pattern that matches nothing still sets the gadget of the
    // node -c matched, and reports nothing missing.
    run("controlpanel -c /ch/ch1/k1 -s /nothing a 4");
    EXPECT_EQ(err, "");
    EXPECT_FLOAT_EQ(k1->getChannelValue(0), 4.0f);
    list->closeAll();
}

// snapshot names what it cannot find and saves nothing.
TEST_F(GAD_CommandsTest, SnapshotReportsWhatItCannotFind)
{
    knob("k1", {"a"});
    const struct {
        const char *line, *err;
    } cases[] = {
        {"snapshot -v /nothing -f x.tif", "Unable to find CHOP /nothing\n"},
        {"snapshot -v /ch/ch1 -f x.tif", "/ch/ch1 does not appear to be a CHOP. \n"},
        {"snapshot -v /ch/ch1/k1 -f x.tif", " No view gadgets match the path \n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        run(c.line);
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, c.err);
    }
}

TEST_F(GAD_CommandsTest, ListedValuesReplayAsCommands)
{
    CHOP_KnobPanel *k1 = knob("k1", {"a", "b"});
    CHOP_KnobPanel *k2 = knob("k2", {"c"});
    const float values[] = {0.1f, -7.333333f, 1.0f / 3.0f};
    k1->setChannelValue(0, values[0], 0);
    k1->setChannelValue(1, values[1], 0);
    k2->setChannelValue(0, values[2], 0);
    run("controlpanel -l /ch/ch1/*");
    const std::string listing = out;
    EXPECT_EQ(listing.rfind("controlpanel -s /ch/ch1/k1 a 0.100000001\n", 0),
              0u)
        << listing;
    k1->setChannelValue(0, 5, 0);
    k1->setChannelValue(1, 5, 0);
    k2->setChannelValue(0, 5, 0);
    std::istringstream lines(listing);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        run(line);
        EXPECT_EQ(err, "") << line;
        n++;
    }
    EXPECT_EQ(n, 3);
    EXPECT_EQ(k1->getChannelValue(0), values[0]);
    EXPECT_EQ(k1->getChannelValue(1), values[1]);
    EXPECT_EQ(k2->getChannelValue(0), values[2]);
}

TEST_F(GAD_CommandsTest, TransportSetsAndPrintsItsValues)
{
    UI_Value &button = GADtransportButtonValue();
    UI_Value &mode = GADtransportModeValue();
    const struct {
        const char *line;
        const char *out, *err;
        int button, mode;
    } cases[] = {
        {"transport", "transport -p stop\ntransport -s live\n", "", 3, 0},
        {"transport -p play", "", "", 4, 0},
        {"transport -p play", "", "", 4, 0},
        {"transport -p fast", "transport -p play\ntransport -s live\n",
         "Invalid option fast\n", 4, 0},
        {"transport -p stop -s fast", "", "", 3, 0},
        {"transport -s fast", "transport -p stop\ntransport -s live\n",
         "Invalid option fast\n", 3, 0},
        {"transport -s record", "", "", 3, 2},
        {"transport -p outtime -s sequence", "", "", 5, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        run(c.line);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(button.getInt(), c.button);
        EXPECT_EQ(mode.getInt(), c.mode);
    }
}

TEST_F(GAD_CommandsTest, PlayRangeFollowsTheSegmentState)
{
    cmd->installCommand("frange", "", recordFrange, CMD_SYNTH_ALLOWED);
    CH_Manager *ch = OPgetRootManager();
    ch->setRange(10.0f, 20.0f);
    ch->setFramesPerSecondKeepFrames(30);
    ch->setFrameCount(301);
    ASSERT_FLOAT_EQ(ch->getGlobalStart(), 10.0f);
    ASSERT_FLOAT_EQ(ch->getGlobalEnd(), 20.0f);
    UT_MidiBeatState *beat = UTgetMidiBeatState();
    const float tempo = beat->getBeatsPerMinute();
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    CHOP_SegmentList list;
    state.setList(&list);
    const struct {
        int mode;
        float bpm;
        bool segment;
        const char *line;
    } cases[] = {
        {2, 120.0f, false, "frange 181 601"}, // two bars of preroll
        // Without a positive tempo there is no preroll: a bar of 240 / 0
        // (or a negative) seconds would move the start to minus infinity
        // (or forwards past the end) and give no usable range.
        {2, 0.0f, false, "frange 301 601"},
        {2, -5.0f, true, "frange 31 91"},
        {0, 120.0f, false, "frange 301 601"},
        {3, 120.0f, false, "frange 271 631"}, // no entries: t itself
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        theFrangeLines.clear();
        beat->setBeatsPerMinute(c.bpm);
        state.setMode(c.mode);
        CHOP_Segment *s = nullptr;
        if (c.segment) {
            s = list.addEntry();
            s->inTime = 1.0f;
            s->length = 2.0f;
        }
        state.setSegment(s);
        GADsetPlayRange(0, 0, 0);
        ASSERT_EQ(theFrangeLines.size(), 1u);
        EXPECT_EQ(theFrangeLines[0], c.line);
        list.clear();
    }
    theFrangeLines.clear();
    GADsetPlayRange(1, 1.0f, 2.0f);
    EXPECT_EQ(theFrangeLines, std::vector<std::string>{"frange 31 61"});
    beat->setBeatsPerMinute(tempo);
    state.setMode(0);
    state.setList(nullptr);
}

TEST_F(GAD_CommandsTest, SequenceBoundariesNearerThanAFrameAndAHalfCountOnce)
{
    OPgetRootManager()->setFramesPerSecond(30);
    CHOP_SegmentState &state = CHOP_SegmentState::getInstance();
    CHOP_SegmentList list;
    state.setList(&list);
    state.setMode(CHOP_SegmentState::MODE_SEQUENCE);
    const float spans[][2] = {{0.0f, 4.0f}, {4.02f, 8.0f}, {12.0f, 14.0f}};
    for (const auto &sp : spans) {
        CHOP_Segment *s = list.addEntry();
        s->sequence = 1;
        s->inTime = sp[0];
        s->length = sp[1] - sp[0];
    }
    const struct {
        float t;
        int backwards;
        float expected;
    } cases[] = {
        {2.0f, 0, 4.0f},  // 4.02 is within 1.5 frames of 4: not taken
        {4.0f, 0, 8.0f},  // 4.02 is within 1.5 frames of t
        {9.0f, 1, 8.0f},  {6.0f, 1, 4.0f}, {13.0f, 0, 14.0f},
        {20.0f, 0, 20.0f}, // no candidate: t
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_FLOAT_EQ(GADfindSegmentTime(c.t, c.backwards), c.expected);
    }
    state.setMode(0);
    state.setList(nullptr);
}

TEST_F(GAD_CommandsTest, TransportFunctionsFollowTheValuesEveryFrame)
{
    auto *c = dynamic_cast<CHOP_Node *>(net->createNode("constant", "c"));
    ASSERT_NE(c, nullptr);
    c->setString(UT_String("v"), "name0", 0, 0.0f);
    std::ostringstream o, e;
    cmd->execute("chadd /ch/ch1/c value0", 0, &o, &e, 1);
    cmd->execute("chkey -t 0 -F 'transport_play() * 10 + transport_state()' "
                 "/ch/ch1/c/value0",
                 0, &o, &e, 1);
    ASSERT_EQ(e.str(), "");
    OP_Context t0(0), t1(1.0f / 30.0f);
    const CL_Clip *clip = c->getCookedClip(&t0);
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ((*clip->getTrack(0))(0), 30.0f);
    run("transport -p play -s record");
    clip = c->getCookedClip(&t1);
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ((*clip->getTrack(0))(0), 42.0f);
}

TEST_F(GAD_CommandsTest, SnapshotNamesSkipEveryExistingNameAndCreateAnew)
{
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("shot1.tif"), "x"));
    // A name that exists but cannot be read is skipped too: -i promises not
    // to overwrite, and an unreadable file is still someone's file (taking
    // its name would replace it, or fail to write the picture at all).
    ASSERT_TRUE(kvtest::writeFile(dir.file("shot2.tif"), "x"));
    ASSERT_EQ(chmod(dir.file("shot2.tif").c_str(), 0), 0);
    // A dot in a folder's name is no suffix: numbering before it would put
    // the picture in another folder (shot.d/take -> shot1.d/take).
    ASSERT_EQ(mkdir(dir.file("shot.d").c_str(), 0755), 0);
    const struct {
        std::string file;
        int first;
        std::string expected;
    } cases[] = {
        {dir.file("shot.tif"), 1, dir.file("shot3.tif")},
        {dir.file("shot.tif"), 1, dir.file("shot4.tif")}, // 3 now exists
        {dir.file("shot.tif"), 10, dir.file("shot10.tif")},
        {dir.file("shot007.tif"), 1, dir.file("shot7.tif")},
        {dir.file("plain"), 1, dir.file("plain1")},
        {dir.file("shot.d/take"), 1, dir.file("shot.d/take1")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        std::string file = c.file, error;
        ASSERT_TRUE(GADnextSnapshotName(file, c.first, VFS_Access(), error))
            << error;
        EXPECT_EQ(file, c.expected);
        struct stat st;
        EXPECT_EQ(stat(c.expected.c_str(), &st), 0);
    }
}

namespace {

std::vector<std::string> theTriggers;

void noteTrigger(int index, int jump, int loop)
{
    theTriggers.push_back(std::to_string(index) + " " + std::to_string(jump) +
                          " " + std::to_string(loop));
}

} // namespace

TEST_F(GAD_CommandsTest, SegmentTriggersTheCurrentListsEntry)
{
    theTriggers.clear();
    run("segment -i 3 -l");
    EXPECT_EQ(err, "") << "no current list: nothing happens";
    GADsetSegmentTrigger(noteTrigger);
    run("segment -i 3 -l");
    run("segment -l -j -i 1");
    run("segment -j");
    GADsetSegmentTrigger(nullptr);
    EXPECT_EQ(theTriggers, (std::vector<std::string>{"3 0 1", "1 1 1"}));
}

namespace {

std::vector<std::string> theStatusLines;

// A material generator whose image changes every frame.
class TimedGen : public coptest::TestGen {
public:
    using coptest::TestGen::TestGen;
    void updateTimeDependence(OP_Context &) override
    {
        flags().timeDependent = 1;
    }
    // The number of sources the material offers; from the time
    // laterFrom on (when set), laterSources.
    int isMaterial() override
    {
        return laterFrom >= 0 && OPgetRootManager()->getEvaluateTime() >= laterFrom
                   ? laterSources
                   : sources;
    }
    int sources = 1;
    float laterFrom = -1;
    int laterSources = 1;
};

// The time-dependent test generator /comp/img1/mat (its type registered
// with the composite table on first use), or null.
TimedGen *addMaterial(OP_Director *director)
{
    OP_OperatorTable *table = COPgetOperatorTable();
    if (!table->getOperatorType("testtimedgen"))
        kvtest::addTestType(table, new OP_OperatorType(
            "testtimedgen", "testtimedgen", coptest::make<TimedGen>,
            COP_Node::getBaseTemplateChain(), 0, 0,
            COP_Node::getBaseVariableChain(), 0));
    auto *comp = dynamic_cast<OP_Network *>(
        director->getManager(OP_MANAGER_COMP)->createNode("comp", "img1"));
    return comp ? dynamic_cast<TimedGen *>(comp->createNode("testtimedgen", "mat")) : nullptr;
}

void recordStatus(CMD_Args &args)
{
    std::string line;
    for (int i = 1; i < args.argc(); i++)
        line += (i > 1 ? " " : "") + std::string(args.argv(i));
    theStatusLines.push_back(line);
}

} // namespace

TEST_F(GAD_CommandsTest, EveryPanelCommandIsInstalledWithItsOptions)
{
    const struct {
        const char *name, *options;
    } commands[] = {
        {"dualmonitor", ""},
        {"enableviewer", ""},
        {"controlpanel", "o:c:e:l:s:::w::qd"},
        {"snapshot", "r::iv:f:s:"},
        {"transport", "s:p:"},
        {"segment", "i:jl"},
        {"cookmaterial", "vsm:"},
        {"resetframe", "e:f:"},
        {"l4", ""},
    };
    for (const auto &c : commands) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(cmd->findCommand(c.name, 1), 0);
        const char *options = cmd->getCommandOptions(c.name);
        EXPECT_STREQ(options ? options : "", c.options);
    }
    // Accepted, silent, and no option letter of theirs stops a script.
    for (const char *line : {"dualmonitor -on second", "dualmonitor -off",
                             "l4", "l4 -x anything"}) {
        SCOPED_TRACE(line);
        run(line);
        EXPECT_EQ(out + err, "");
    }
}

TEST_F(GAD_CommandsTest, ResetframeSetsTheMapperValues)
{
    UI_Queue queue(64);
    UI_Manager manager(&queue, nullptr);
    UI_Value *tie = manager.findValue("mididevice.tiebeats", 1);
    UI_Value *frame = manager.findValue("mididevice.resetframe", 1);
    ASSERT_TRUE(tie && frame);
    const struct {
        const char *line;
        int tie, frame;
        const char *err;
    } cases[] = {
        {"resetframe -e 1 -f 20", 1, 20, ""},
        {"resetframe -f -3", 1, -3, ""},
        {"resetframe -e 0", 0, -3, ""},
        {"resetframe -e x -f 7", 0, 7,
         "Value x for mididevice.tiebeats is not a number\n"},
        {"resetframe", 0, 7, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        run(c.line);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(tie->getInt(), c.tie);
        EXPECT_EQ(frame->getInt(), c.frame);
    }
    UI_Object::setGlobals(nullptr, nullptr, nullptr);
}

TEST_F(GAD_CommandsTest, CookmaterialCooksEachFrameAndRestoresTheTime)
{
    TimedGen *gen = addMaterial(director.get());
    ASSERT_NE(gen, nullptr);
    gen->width = gen->height = 4;
    gen->setFrameRange(2, 4);
    cmd->installCommand("status", "", recordStatus, CMD_SYNTH_ALLOWED);
    CH_Manager *ch = OPgetRootManager();
    ch->setFramesPerSecond(30);
    ch->setEvaluateTime(0.5f);
    const std::string verbose =
        "Cook material /comp/img1/mat: (frame 2/4) (source 0/1)\n"
        "Cook material /comp/img1/mat: (frame 3/4) (source 0/1)\n"
        "Cook material /comp/img1/mat: (frame 4/4) (source 0/1)\n";
    const struct {
        const char *line;
        std::string out, err;
        std::vector<int> frames; // cooked, in order
        std::vector<std::string> statusLines;
    } cases[] = {
        {"cookmaterial -m 1 -v /comp/img1/mat",
         "Cook material /comp/img1/mat: (frame 2/2) (source 0/1)\n", "", {2},
         {}},
        {"cookmaterial -v /comp/img1/m*", verbose, "", {2, 3, 4}, {}},
        {"cookmaterial -s -m 2 /comp/img1/mat",
         "",
         "",
         {2, 3},
         {"Cook material /comp/img1/mat: (frame 2/3) (source 0/1)",
          "Cook material /comp/img1/mat: (frame 3/3) (source 0/1)"}},
        {"cookmaterial -m 0 -v /comp/img1/mat", "", "", {}, {}},
        {"cookmaterial /ch/ch1 /nothing", "", "cookmaterial: not a cop:/ch/ch1\n",
         {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        gen->touch();
        gen->requests.clear();
        theStatusLines.clear();
        run(c.line);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
        std::vector<int> frames;
        for (const coptest::Request &r : gen->requests)
            frames.push_back(r.frame);
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(theStatusLines, c.statusLines);
        EXPECT_FLOAT_EQ(ch->getEvaluateTime(), 0.5f);
    }

    // Every source a material offers is cooked at every frame; a COP that
    // answers none still has one.
    gen->setFrameRange(2, 3);
    const struct {
        int sources;
        const char *out;
    } sourceCases[] = {
        {2, "Cook material /comp/img1/mat: (frame 2/3) (source 0/2)\n"
            "Cook material /comp/img1/mat: (frame 2/3) (source 1/2)\n"
            "Cook material /comp/img1/mat: (frame 3/3) (source 0/2)\n"
            "Cook material /comp/img1/mat: (frame 3/3) (source 1/2)\n"},
        {0, "Cook material /comp/img1/mat: (frame 2/3) (source 0/1)\n"
            "Cook material /comp/img1/mat: (frame 3/3) (source 0/1)\n"},
    };
    for (const auto &c : sourceCases) {
        SCOPED_TRACE(c.sources);
        gen->sources = c.sources;
        run("cookmaterial -v /comp/img1/mat");
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, "");
        EXPECT_FLOAT_EQ(ch->getEvaluateTime(), 0.5f);
    }
    gen->sources = 1;

    // The source count is asked at each frame's time: a material that
    // offers a second source from frame 3 on (time 2/30) cooks it there.
    gen->laterFrom = 1.5f / 30.0f;
    gen->laterSources = 2;
    run("cookmaterial -v /comp/img1/mat");
    EXPECT_EQ(out, "Cook material /comp/img1/mat: (frame 2/3) (source 0/1)\n"
                   "Cook material /comp/img1/mat: (frame 3/3) (source 0/2)\n"
                   "Cook material /comp/img1/mat: (frame 3/3) (source 1/2)\n");
    EXPECT_FLOAT_EQ(ch->getEvaluateTime(), 0.5f);
    gen->laterFrom = -1;

    // Relative patterns start from the current network, as the other
    // commands' paths do; the messages still give the full path.
    OP_Node *comp = OPgetRootNode()->findNode("/comp/img1");
    ASSERT_NE(comp, nullptr);
    director->setCurrentNetwork(comp);
    gen->touch();
    gen->requests.clear();
    run("cookmaterial -v mat");
    director->setCurrentNetwork(OPgetRootNode());
    EXPECT_EQ(out, "Cook material /comp/img1/mat: (frame 2/3) (source 0/1)\n"
                   "Cook material /comp/img1/mat: (frame 3/3) (source 0/1)\n");
    EXPECT_EQ(err, "");
    EXPECT_EQ(gen->requests.size(), 2u);

    // Synth content with a long range of tiny textures (they fit the
    // memory budget) stops at its time budget, and the time still comes
    // back.
    gen->setFrameRange(1, 2000000);
    cmd->setBudget(CMD_SYNTH, {0, 0.05});
    cmd->setTrustLevel(CMD_SYNTH);
    gen->requests.clear();
    run("cookmaterial /comp/img1/mat");
    cmd->setTrustLevel(CMD_TRUSTED);
    EXPECT_NE(err.find("time budget"), std::string::npos) << err;
    EXPECT_GT(gen->requests.size(), 0u);
    EXPECT_LT(gen->requests.size(), 2000000u);
    EXPECT_FLOAT_EQ(ch->getEvaluateTime(), 0.5f);
}

namespace {

class GAD_EnableViewerTest : public paneltest::PanelFixture {
protected:
    void SetUp() override
    {
        paneltest::PanelFixture::SetUp();
        dialogEnv = std::make_unique<DM_DialogEnv>(errors);
        GAD_PanelList::getInstance();
    }
    void TearDown() override
    {
        dialogEnv.reset();
        paneltest::PanelFixture::TearDown();
    }
    // A panel showing the viewer operator name; its view's own gadgets.
    UI_Feel *viewerGadgets(const char *name, std::unique_ptr<GAD_Panel> &panel)
    {
        auto *v = dynamic_cast<CHOP_Viewer *>(net->createNode("viewer", name));
        EXPECT_NE(v, nullptr);
        if (!v)
            return nullptr;
        paneltest::TestPanel *root =
            make((std::string("root_") + name).c_str(), 300.0f, 200.0f, 4);
        root->setInput(0, v);
        panel = GAD_Panel::openInHost(root, nullptr);
        GAD_PlayerView *view = GADfindPlayerView(v);
        EXPECT_NE(view, nullptr);
        // Without a display nothing opens the view: opened as a shown
        // panel window would open it.
        if (view && view->getView() && view->getView()->getPaneFeel())
            view->getView()->getPaneFeel()->setOpen(1);
        // A panel's view has no status line: its tool's hint is kept as a
        // "DM" message of the error manager, which the next command would
        // print with its own words. The tests read each command's own.
        UTgetErrorManager()->clearErrors();
        return view && view->getView() ? view->getView()->getExtraGadget()
                                       : nullptr;
    }
    std::ostringstream errors;
    std::unique_ptr<DM_DialogEnv> dialogEnv;
};

} // namespace

TEST_F(GAD_EnableViewerTest, GadgetsOfTheNamedViewerFollowTheFlag)
{
    std::unique_ptr<GAD_Panel> p1, p2;
    UI_Feel *one = viewerGadgets("viewer", p1);
    UI_Feel *two = viewerGadgets("viewer2", p2);
    ASSERT_TRUE(one && two);
    CMD_Manager *cmd = director->getCommandManager();
    const struct {
        const char *line;
        bool one, two;
    } cases[] = {
        {"enableviewer -off", false, true}, // the default path
        {"enableviewer", true, true},
        {"enableviewer -off /ch/panel/viewer2", true, false},
        {"enableviewer /ch/panel/viewer2 -on", true, true},
        {"enableviewer -off /ch/panel/viewer2 /ch/panel/viewer", false, true},
        {"enableviewer -off /ch/panel/viewer3", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        std::ostringstream o, e;
        cmd->execute(c.line, 0, &o, &e, 1);
        EXPECT_EQ(o.str() + e.str(), "");
        EXPECT_EQ(bool(one->isEnabled()), c.one);
        EXPECT_EQ(bool(two->isEnabled()), c.two);
    }
}

// A numbered snapshot reserves its name by creating the file empty; a view
// that cannot save (no viewport without a display) reports "Unable to save"
// and takes the reserved file away again, at the user's trust and at a
// synth's in its scratch folder. Files that were there stay.
TEST_F(GAD_EnableViewerTest, AFailedNumberedSnapshotLeavesNoFile)
{
    std::unique_ptr<GAD_Panel> panel;
    ASSERT_NE(viewerGadgets("viewer", panel), nullptr);
    CMD_Manager *cmd = director->getCommandManager();
    cmd->installCommand("status", "", recordStatus, CMD_SYNTH_ALLOWED);
    kvtest::ScratchDir dir;
    const std::string scratch = cmd->getSynthScratchDir();
    ASSERT_FALSE(scratch.empty());
    auto exists = [](const std::string &path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    };
    const struct {
        const char *what;
        bool synth;
        std::string name;    // as the command names it
        std::string folder;  // where it lands
    } cases[] = {
        {"the user", false, dir.file("shot.tif"), dir.path()},
        {"a synth", true, "shot.tif", scratch},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(kvtest::writeFile(c.folder + "/shot1.tif", "x"));
        theStatusLines.clear();
        std::ostringstream out, err;
        {
            CMD_ContentScope content(*cmd, c.synth);
            cmd->execute(("snapshot -v /ch/panel/viewer -i -f " + c.name).c_str(), 0, &out,
                         &err, 1);
        }
        ASSERT_EQ(theStatusLines.size(), 1u) << err.str();
        EXPECT_EQ(theStatusLines[0].rfind("Unable to save viewer /ch/panel/viewer to ", 0), 0u)
            << theStatusLines[0];
        EXPECT_NE(theStatusLines[0].find("shot2.tif"), std::string::npos) << theStatusLines[0];
        EXPECT_FALSE(exists(c.folder + "/shot2.tif"));
        EXPECT_TRUE(exists(c.folder + "/shot1.tif"));
    }
}

// Every frame of every source a material cook makes leaves a texture of its
// own: cookmaterial weighs width x height x the count of frames against the
// memory budget before its first cook. A material of a billion pixels, or
// one whose hundreds of frames each fit but not together, cooks nothing and
// says why; a run that fits cooks every frame.
TEST_F(GAD_CommandsTest, CookmaterialWeighsItsTexturesBeforeTheFirstCook)
{
    TimedGen *gen = addMaterial(director.get());
    ASSERT_NE(gen, nullptr);
    const int64_t saved = UT_MemoryBudget::getLimit();
    UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + (64 << 20));
    const struct {
        int side, frames;
        bool cooks;
    } cases[] = {{32767, 1, false}, {1024, 256, false}, {256, 10, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.side << " x " << c.side << ", " << c.frames);
        gen->width = gen->height = c.side;
        gen->setFrameRange(1, c.frames);
        gen->touch();
        gen->requests.clear();
        run("cookmaterial /comp/img1/mat");
        EXPECT_EQ(gen->requests.size(), c.cooks ? size_t(c.frames) : 0u);
        EXPECT_EQ(err.find("textures of") != std::string::npos, !c.cooks) << err;
    }
    // A material whose sources grow past the weighed run at a later frame
    // is weighed again there, and stops before cooking what the budget
    // cannot hold.
    gen->width = gen->height = 256;
    gen->setFrameRange(1, 10);
    gen->laterFrom = 1e-4f;  // after frame 1 (time 0), before frame 2
    gen->laterSources = 1000;
    gen->touch();
    gen->requests.clear();
    run("cookmaterial /comp/img1/mat");
    gen->laterFrom = -1;
    EXPECT_EQ(gen->requests.size(), 1u);
    EXPECT_NE(err.find("textures of"), std::string::npos) << err;
    UT_MemoryBudget::setLimit(saved);
}
