// The channel operator framework in a project loaded through the director:
// the table, the Constant, units and positions, exports, the expression
// functions and the commands.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Constant.h"
#include "chop/CHOP_Export.h"
#include "chop/CHOP_Expr.h"
#include "chop/CHOP_Interactive.h"
#include "chop/CHOP_Math.h"
#include "chop/CHOP_Merge.h"
#include "chop/CHOP_Node.h"
#include "op/OP_Group.h"
#include "chop/CHOP_Parms.h"
#include "chop/CHOP_Placeholder.h"
#include "chop/CHOP_Rename.h"
#include "chop/CHOP_Table.h"
#include "chop/CHOP_TimeSlice.h"
#include "clip/CL_Clip.h"
#include "cmd/CMD_Manager.h"
#include "math/UT_Matrix4.h"
#include "op/CHOPNET_Node.h"
#include "op/OP_ExportTable.h"
#include "op/OP_Context.h"
#include "op/OP_Director.h"
#include "op/OP_NodeFlags.h"
#include "op/OP_OperatorType.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "prm/PRM_Template.h"
#include "tests/chop/CHOP_PollWatch.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_Pattern.h"
#include "util/UT_Endian.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_PerfMonitor.h"

namespace {

class CHOP_NodeTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        ASSERT_NE(net, nullptr);
    }
    CHOP_Node *make(const char *type, const char *name)
    {
        return dynamic_cast<CHOP_Node *>(net->createNode(type, name));
    }
    CL_Clip *cook(CHOP_Node *n, float t = 0)
    {
        OP_Context ctx(t);
        return n->getCookedClip(&ctx);
    }
    // A Constant whose channels (the expanded names) hold value, with its
    // export flag on.
    CHOP_Node *exporting(const char *name, const char *names, float value)
    {
        CHOP_Node *c = make("constant", name);
        c->setString(UT_String(names), "name0", 0, 0);
        c->setFloat("value0", value, 0, 0);
        c->setExportFlag(1);
        return c;
    }
    std::string run(const char *line, std::string *err = nullptr)
    {
        std::ostringstream out, e;
        director->getCommandManager()->execute(line, 0, &out, &e, 1);
        if (err)
            *err = e.str();
        return out.str();
    }
    OP_Network *net = nullptr;
};

TEST_F(CHOP_NodeTest, TableHoldsEveryTypeOnceAndEachCooksAsItself)
{
    OP_OperatorTable *table = CHOPNET_Node::getChildTable();
    EXPECT_EQ(CHOPgetTypeCount(), 78);
    for (const char *name : {"area", "constant", "merge", "wave", "qel",
                             "midiout", "audioin", "winamp", "handle", "joystick"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(table->getOperatorType(name), nullptr);
    }
    const OP_OperatorType *qel = table->getOperatorType("qel");
    EXPECT_EQ(qel->getMinInputs(), 0);
    EXPECT_EQ(qel->getMaxInputs(), 9999);

    // Every row has a constructor and parameters, and the installed type
    // of its name is the row's: no row stands in for another's type.
    // The player's pack is checked the same way, less the Viewer Panel,
    // which the control panels make (and their tests check).
    std::vector<const CHOP_TypeRow *> all;
    for (const CHOP_TypeRow *r = CHOPgetTypeRows(); r->name; r++)
        all.push_back(r);
    const std::vector<CHOP_TypeRow> pack = CHOPgetPlayerTypeRows();
    for (const CHOP_TypeRow &r : pack)
        if (std::string(r.name) != "viewer")
            all.push_back(&r);
    std::set<std::string> names;
    for (const CHOP_TypeRow *r : all) {
        SCOPED_TRACE(r->name);
        EXPECT_TRUE(names.insert(r->name).second);
        ASSERT_NE(r->ctor, nullptr);
        ASSERT_NE(r->templates, nullptr);
        const OP_OperatorType *type = table->getOperatorType(r->name);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->getMinInputs(), r->minInputs);
        EXPECT_EQ(type->getMaxInputs(), r->maxInputs);
        CHOP_Node *node = make(r->name, (std::string(r->name) + "1").c_str());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(dynamic_cast<CHOP_Placeholder *>(node), nullptr);
    }
    EXPECT_EQ((int)names.size(), CHOPgetTypeCount() + 8);

    // A node made without a type name is a Merge.
    OP_Node *dflt = net->createNode(nullptr, "m1");
    ASSERT_NE(dflt, nullptr);
    EXPECT_STREQ(dflt->getOperator()->getName().buffer(), "merge");
}

// The family's rows as the table lists them: name, label, input limits,
// flag word (2 generator, 4 packed inputs) and the node class a type's
// node derives from (N node, T time-sliced, I interactive).
TEST_F(CHOP_NodeTest, TableRowsKeepTheirNamesLabelsLimitsFlagsAndBases)
{
    struct Row {
        const char *name, *label;
        int minInputs, maxInputs;
        unsigned flags;
        char base;
    } rows[] = {
        {"area", "Area", 1, 3, 0u, 'T'},
        {"attribute", "Attribute", 1, 1, 0u, 'N'},
        {"audioin", "Audio In", 0, 0, 2u, 'I'},
        {"band", "Band EQ", 1, 2, 0u, 'T'},
        {"beat", "Beat", 0, 0, 2u, 'I'},
        {"blend", "Blend", 2, 9999, 4u, 'N'},
        {"clock", "Clock", 0, 1, 2u, 'N'},
        {"comp", "Composite", 2, 3, 0u, 'N'},
        {"constant", "Constant", 0, 2, 2u, 'N'},
        {"copy", "Copy", 2, 2, 0u, 'T'},
        {"count", "Count", 1, 3, 0u, 'T'},
        {"cycle", "Cycle", 1, 1, 0u, 'N'},
        {"delay", "Delay", 1, 1, 0u, 'T'},
        {"delete", "Delete", 1, 2, 0u, 'N'},
        {"envelope", "Envelope", 1, 1, 0u, 'T'},
        {"event", "Event", 1, 1, 0u, 'N'},
        {"export", "Export", 1, 2, 4u, 'N'},
        {"express", "Expression", 1, 9999, 4u, 'N'},
        {"extend", "Extend", 1, 1, 0u, 'N'},
        {"fan", "Fan", 1, 1, 0u, 'N'},
        {"feedback", "Feedback", 0, 2, 0u, 'N'},
        {"fetch", "Fetch", 0, 0, 2u, 'N'},
        {"fglove", "FifthGlove", 0, 0, 2u, 'N'},
        {"file", "File", 0, 0, 2u, 'N'},
        {"filter", "Filter", 1, 1, 0u, 'T'},
        {"function", "Function", 1, 2, 0u, 'N'},
        {"geometry", "Geometry", 0, 0, 2u, 'N'},
        {"gesture", "Gesture", 2, 2, 0u, 'T'},
        {"hold", "Hold", 2, 2, 0u, 'T'},
        {"interp", "Interpolate", 1, 9999, 4u, 'N'},
        {"keyboard", "Keyboard", 0, 0, 2u, 'N'},
        {"lag", "Lag", 1, 1, 0u, 'T'},
        {"limit", "Limit", 1, 1, 0u, 'T'},
        {"logic", "Logic", 1, 9999, 4u, 'I'},
        {"lookup", "Lookup", 2, 2, 0u, 'N'},
        {"math", "Math", 1, 9999, 4u, 'N'},
        {"merge", "Merge", 1, 9999, 4u, 'N'},
        {"midiin", "MIDI In", 0, 0, 2u, 'I'},
        {"midiinmap", "MIDI In Map", 0, 0, 2u, 'N'},
        {"midiout", "MIDI Out", 1, 1, 0u, 'T'},
        {"minibird", "Mini Bird", 0, 1, 2u, 'N'},
        {"mouse", "Mouse", 0, 0, 2u, 'I'},
        {"noise", "Noise", 0, 1, 2u, 'I'},
        {"null", "Null", 1, 1, 0u, 'N'},
        {"object", "Object", 0, 2, 2u, 'N'},
        {"oscillator", "Oscillator", 1, 3, 0u, 'T'},
        {"para", "Parametric EQ", 1, 3, 0u, 'T'},
        {"pass", "Pass Filter", 1, 2, 0u, 'T'},
        {"perform", "Perform", 0, 0, 2u, 'N'},
        {"phoneme", "Phoneme", 0, 1, 2u, 'N'},
        {"pick", "Pick", 0, 2, 2u, 'N'},
        {"pipein", "Pipe In", 0, 0, 2u, 'N'},
        {"pipeout", "Pipe Out", 1, 1, 0u, 'T'},
        {"pitch", "Pitch", 1, 1, 0u, 'T'},
        {"pulse", "Pulse", 0, 1, 2u, 'N'},
        {"record", "Record", 1, 2, 0u, 'T'},
        {"rename", "Rename", 1, 2, 0u, 'N'},
        {"reorder", "Reorder", 1, 2, 0u, 'N'},
        {"resample", "Resample", 1, 2, 0u, 'T'},
        {"select", "Select", 0, 1, 2u, 'N'},
        {"sequence", "Sequence", 1, 9999, 4u, 'N'},
        {"shift", "Shift", 1, 2, 0u, 'N'},
        {"shuffle", "Shuffle", 1, 1, 0u, 'N'},
        {"spectrum", "Spectrum", 1, 1, 0u, 'T'},
        {"speed", "Speed", 1, 3, 0u, 'T'},
        {"slope", "Slope", 1, 1, 0u, 'T'},
        {"spline", "Spline", 1, 1, 0u, 'N'},
        {"spring", "Spring", 1, 1, 0u, 'T'},
        {"stretch", "Stretch", 1, 2, 0u, 'N'},
        {"subnet", "Sub-Network", 0, 4, 2u, 'N'},
        {"switch", "Switch", 1, 9999, 4u, 'N'},
        {"timing", "Timing", 0, 1, 2u, 'I'},
        {"transform", "Transform", 1, 1, 0u, 'N'},
        {"trigger", "Trigger", 0, 1, 0u, 'T'},
        {"trim", "Trim", 1, 2, 0u, 'T'},
        {"qel", "QEL", 0, 9999, 2u, 'N'},
        {"warp", "Warp", 2, 2, 0u, 'N'},
        {"wave", "Wave", 0, 0, 2u, 'N'},
        {"voicesplit", "Voice Split", 1, 1, 0u, 'N'},
        {"button", "Button Panel", 0, 1, 2u, 'I'},
        {"knob", "Knob Panel", 0, 2, 2u, 'I'},
        {"menu", "Menu Panel", 0, 1, 2u, 'I'},
        {"movie", "Movie Panel", 0, 1, 2u, 'I'},
        {"segment", "Segment Panel", 0, 1, 2u, 'I'},
        {"slider", "Slider Panel", 0, 2, 2u, 'I'},
        {"timeline", "TimeLine Panel", 0, 0, 2u, 'I'},
        {"transport", "Transport Panel", 0, 2, 2u, 'I'},
        {"container", "Container Panel", 0, 9999, 0u, 'I'},
        {"folder", "Folder Panel", 0, 9999, 0u, 'I'},
    };
    OP_OperatorTable *table = CHOPNET_Node::getChildTable();
    ASSERT_NE(table, nullptr);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const OP_OperatorType *type = table->getOperatorType(r.name);
        ASSERT_NE(type, nullptr);
        EXPECT_STREQ(type->getLabel().buffer(), r.label);
        EXPECT_EQ(type->getMinInputs(), r.minInputs);
        EXPECT_EQ(type->getMaxInputs(), r.maxInputs);
        EXPECT_EQ(type->getFlags(), r.flags);
        CHOP_Node *node = make(r.name, (std::string(r.name) + "_row").c_str());
        ASSERT_NE(node, nullptr);
        const bool sliced = dynamic_cast<CHOP_TimeSlice *>(node) != nullptr;
        const bool interactive = dynamic_cast<CHOP_Interactive *>(node) != nullptr;
        EXPECT_EQ(sliced, r.base != 'N');
        EXPECT_EQ(interactive, r.base == 'I');
    }
}

TEST_F(CHOP_NodeTest, ConstantMakesChannelsFromExpandedNames)
{
    CHOP_Node *c = make("constant", "constant1");
    ASSERT_NE(c, nullptr);
    CL_Clip *clip = cook(c);
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getNumTracks(), 1);
    EXPECT_STREQ(clip->getTrack(0)->getName(), "chan1");
    EXPECT_EQ(clip->getTrackLength(), 1);
    EXPECT_FLOAT_EQ(clip->getRate(), 60.0f);

    c->setString(UT_String("t[xyz]"), "name0", 0, 0);
    c->setFloat("value0", 2.0f, 0, 0);
    c->setString(UT_String("tx"), "name1", 0, 0);
    clip = cook(c);
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getNumTracks(), 4);
    const char *names[] = {"tx", "ty", "tz"};
    for (int i = 0; i < 3; i++) {
        EXPECT_STREQ(clip->getTrack(i)->getName(), names[i]);
        EXPECT_FLOAT_EQ((*clip->getTrack(i))(0), 2.0f);
    }
    // The second pair naming tx gets a name the clip makes unique.
    EXPECT_STRNE(clip->getTrack(3)->getName(), "tx");

    // Samples 10 to 3 are swapped into 3..10.
    c->setInt("single", 0, 0, 0);
    c->setInt("units", 1, 0, 0);
    c->setFloat("start", 10, 0, 0);
    c->setFloat("end", 3, 0, 0);
    clip = cook(c);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getTrackLength(), 8);
    EXPECT_FLOAT_EQ(clip->getStart(), 3.0f);

    // Rate zero fails; a range past the sample budget fails clearly.
    c->setFloat("end", 2e9f, 0, 0);
    EXPECT_EQ(cook(c), nullptr);
    c->setFloat("end", 3, 0, 0);
    c->setFloat("rate", 0, 0, 0);
    EXPECT_EQ(cook(c), nullptr);
    // Rates within 1e-5 of zero count as zero ("CHOP" 2); one past it cooks.
    const struct {
        float rate;
        bool fails;
    } rates[] = {{1e-6f, true}, {-1e-6f, true}, {2e-5f, false}};
    for (const auto &r : rates) {
        SCOPED_TRACE(r.rate);
        c->setFloat("rate", r.rate, 0, 0);
        clip = cook(c);
        EXPECT_EQ(clip == nullptr, r.fails);
        EXPECT_EQ(c->getErrorManager().findError("CHOP", CHOP_ERR_ZERO_RATE) >= 0, r.fails);
    }
}

// Every channel of the Constant takes the Extend Left and Extend Right
// menus (hold 0, slope 1, cycle 2, mirror 3, default 4), and the Default
// Value only when either side extends by the default value: outside its
// one sample such a channel then reads the Default Value.
TEST_F(CHOP_NodeTest, ConstantChannelsTakeTheExtendsAndDefault)
{
    CHOP_Node *c = make("constant", "constant1");
    ASSERT_NE(c, nullptr);
    c->setString(UT_String("t[xy]"), "name0", 0, 0);
    c->setFloat("value0", 2.0f, 0, 0);
    c->setFloat("defval", 3.0f, 0, 0);
    const struct {
        int left, right;
        float wantDefault, before, after; // samples at -5 and 5
    } cases[] = {
        {4, 0, 3.0f, 3.0f, 2.0f},
        {0, 4, 3.0f, 2.0f, 3.0f},
        {1, 2, 0.0f, 2.0f, 2.0f},
        {0, 0, 0.0f, 2.0f, 2.0f},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(::testing::Message() << k.left << " " << k.right);
        c->setInt("left", k.left, 0, 0);
        c->setInt("right", k.right, 0, 0);
        CL_Clip *clip = cook(c);
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->getNumTracks(), 2);
        for (int i = 0; i < 2; i++) {
            const CL_Track *t = clip->getTrack(i);
            EXPECT_EQ(t->getLeftExtend(), k.left);
            EXPECT_EQ(t->getRightExtend(), k.right);
            EXPECT_FLOAT_EQ(t->getDefault(), k.wantDefault);
            EXPECT_FLOAT_EQ(t->evaluateSingle(-5), k.before);
            EXPECT_FLOAT_EQ(t->evaluateSingle(5), k.after);
        }
    }
}

// A channel operator cooks at the global time of the frame its request
// serves, whatever time the request names, and the request gets its own
// time back; a bypassed node shares its input cooked at that global time.
// The project's evaluate time is not what a cook reads. value0 is $T * 2,
// so the sample is twice the time the Constant cooked at.
TEST_F(CHOP_NodeTest, CooksAtTheGlobalTimeOfTheFrameItsRequestServes)
{
    CHOP_Node *c = make("constant", "constant1");
    ASSERT_NE(c, nullptr);
    run("chadd /ch/ch1/constant1 value0");
    run("chkey -t 0 -F '$T * 2' /ch/ch1/constant1/value0");
    CHOP_Node *null = make("null", "null1");
    ASSERT_NE(null, nullptr);
    null->setInput(0, c);
    null->setBypass(1);
    director->getCommandManager()->setEvaluateTime(9.0f);

    const float none = -1.0f;  // the request names no frame
    struct Case {
        const char *what;
        CHOP_Node *node;
        float time, global, want;
    } cases[] = {
        {"asked at 1 for the frame at 0.5", c, 1.0f, 0.5f, 1.0f},
        // Asked at the same time for another frame, it cooks again.
        {"asked at 1 for the frame at 0.75", c, 1.0f, 0.75f, 1.5f},
        {"bypassed, asked at 2 for the frame at 0.75", null, 2.0f, 0.75f, 1.5f},
        {"bypassed, asked at 2 for its own time", null, 2.0f, none, 4.0f},
        {"asked at 1 for its own time", c, 1.0f, none, 2.0f},
        {"asked at 1 for the frame at 0.25", c, 1.0f, 0.25f, 0.5f},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        OP_Context ctx(k.time);
        if (k.global != none)
            ctx.setGlobalTime(k.global);
        const CL_Clip *clip = k.node->getCookedClip(&ctx);
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->getNumTracks(), 1);
        EXPECT_FLOAT_EQ((*clip->getTrack(0))(0), k.want);
        EXPECT_EQ(ctx.time, k.time);
        if (k.node == null) {
            EXPECT_EQ(clip, c->getClip());
        }
    }
}

// An input whose Unload toggle is on gives up its samples once the node
// that reads it has cooked, and cooks again when next asked; one without
// the toggle keeps them, and so does one whose clip the reader shows as
// its own (a bypassed reader shares its first input's clip).
TEST_F(CHOP_NodeTest, UnloadingInputsReleaseTheirClipAfterTheReaderCooks)
{
    struct Case {
        const char *what;
        const char *reader;
        int unload, bypass;
        bool released;
    } cases[] = {
        {"unload on", "math", 1, 0, true},
        {"unload off", "math", 0, 0, false},
        {"reader shows the input's clip", "null", 1, 1, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        CHOP_Node *c = exporting("source", "chan1 chan2", 3.0f);
        ASSERT_NE(c, nullptr);
        c->setExportFlag(0);
        c->setInt("unload", k.unload, 0, 0);
        CHOP_Node *r = make(k.reader, "reader");
        ASSERT_NE(r, nullptr);
        r->setInput(0, c);
        r->setBypass(k.bypass);
        const CL_Clip *out = cook(r);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->getNumTracks(), 2);
        EXPECT_FLOAT_EQ((*out->getTrack(1))(0), 3.0f);
        EXPECT_EQ(c->getClip()->getNumTracks(), k.released ? 0 : 2);
        // Asked again, the input cooks its samples back.
        const CL_Clip *again = cook(c);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->getNumTracks(), 2);
        net->destroyNode(r);
        net->destroyNode(c);
    }
}

// A bypassed node shows its first input's clip itself; once bypass is off
// its next cook writes its own clip again and the input's samples stay as
// the input made them.
TEST_F(CHOP_NodeTest, BypassSharesTheFirstInputsClipUntilTheNextOwnCook)
{
    CHOP_Node *a = exporting("a", "chan1", 2.0f);
    CHOP_Node *b = exporting("b", "chan1", 3.0f);
    a->setExportFlag(0);
    b->setExportFlag(0);
    CHOP_Node *m = make("math", "math1");
    ASSERT_NE(m, nullptr);
    m->setInput(0, a);
    m->setInput(1, b);
    m->setInt("chopop", CHOP_COMBINE_ADD, 0, 0);
    m->setBypass(1);
    const CL_Clip *shown = cook(m);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown, a->getClip());
    m->setBypass(0);
    const CL_Clip *own = cook(m);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, a->getClip());
    ASSERT_EQ(own->getNumTracks(), 1);
    EXPECT_FLOAT_EQ((*own->getTrack(0))(0), 5.0f);
    ASSERT_EQ(a->getClip()->getNumTracks(), 1);
    EXPECT_FLOAT_EQ((*a->getClip()->getTrack(0))(0), 2.0f);
}

// Cooking at the global time, a channel operator makes the same data for
// every time it is asked at for one frame, so it cooks once per frame:
// requests at 50 times and a Fetch that evaluates one of its parameters
// over 100 samples (cooking it at each sample's time) cook the
// time-dependent Constant once, and once more when the frame moves.
TEST_F(CHOP_NodeTest, AskedAtManyTimesForOneFrameCooksOnce)
{
    CHOP_Node *c = make("constant", "constant1");
    ASSERT_NE(c, nullptr);
    run("chadd /ch/ch1/constant1 value0");
    run("chkey -t 0 -F '$T * 2' /ch/ch1/constant1/value0");
    CHOP_Node *fetch = make("fetch", "fetch1");
    ASSERT_NE(fetch, nullptr);
    // value1 is a plain parameter: Fetch cooks its node at each sample.
    run("opparm /ch/ch1/constant1 value1 3");
    run("opparm /ch/ch1/fetch1 editor ch net ch1 node constant1 path value1 range user "
        "units seconds start 0 end 1 sample override rate 100");

    struct Case {
        const char *what;
        float global;
        int cooks;  // the Constant's cooks so far
    } cases[] = {
        {"first frame", 0.5f, 1},
        {"the same frame again", 0.5f, 1},
        {"the next frame", 0.75f, 2},
    };
    const int before = c->getCookCount();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        for (int i = 0; i < 50; i++) {
            OP_Context ctx(0.01f * float(i));
            ctx.setGlobalTime(k.global);
            const CL_Clip *clip = c->getCookedClip(&ctx);
            ASSERT_NE(clip, nullptr);
            EXPECT_FLOAT_EQ((*clip->getTrack(0))(0), 2 * k.global);
        }
        OP_Context ctx(k.global);
        const CL_Clip *fetched = fetch->getCookedClip(&ctx);
        ASSERT_NE(fetched, nullptr);
        ASSERT_EQ(fetched->getNumTracks(), 1);
        ASSERT_EQ(fetched->getTrackLength(), 100);
        EXPECT_FLOAT_EQ((*fetched->getTrack(0))(50), 3.0f);
        EXPECT_EQ(c->getCookCount() - before, k.cooks);
    }
}

// What a cook asks of a channel operator carries the global time of its
// frame: an object asked at 1 s for the frame at 0.5 s reads its tx from
// the channel a Constant exports and its ty through chop() of that channel,
// both at 1 s from the Constant cooked at 0.5 s ($T * 2: 1).
TEST_F(CHOP_NodeTest, ExportsAndChannelFunctionsCookAtTheFramesGlobalTime)
{
    OP_Node *geo = objects->createNode("geo", "geo1");
    ASSERT_NE(geo, nullptr);
    CHOP_Node *c = make("constant", "constant1");
    ASSERT_NE(c, nullptr);
    c->setString(UT_String("geo1:tx"), "name0", 0, 0);
    run("chadd /ch/ch1/constant1 value0");
    run("chkey -t 0 -F '$T * 2' /ch/ch1/constant1/value0");
    c->setExportFlag(1);
    run("chadd /obj/geo1 ty");
    run("chkey -t 0 -F 'chop(\"/ch/ch1/constant1/geo1:tx\")' /obj/geo1/ty");

    OP_Context ctx(1.0f);
    ctx.setGlobalTime(0.5f);
    const UT_DMatrix4 &w = geo->getWorldTransform(ctx);
    EXPECT_FLOAT_EQ((float)w(3, 0), 1.0f);
    EXPECT_FLOAT_EQ((float)w(3, 1), 1.0f);
}

// Snapshot copies the input's channels from First Channel on, clears the
// names of the pairs past them and takes the input's rate; a trigger on the
// second input makes the constants follow the first input's channels
// relatively and, when released, writes the movement into the values.
TEST_F(CHOP_NodeTest, ConstantSnapshotAndFollow)
{
    CHOP_Node *src = make("constant", "src");
    const char *chans[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; i++) {
        src->setString(UT_String(chans[i]), ("name" + std::to_string(i)).c_str(), 0, 0);
        src->setFloat(("value" + std::to_string(i)).c_str(), 10.0f + i, 0, 0);
    }
    src->setFloat("rate", 30, 0, 0);
    auto *c = dynamic_cast<CHOP_Constant *>(make("constant", "constant1"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->snapshot(0), 0); // no input: nothing happens
    c->setInput(0, src);
    c->setString(UT_String("zz"), "name7", 0, 0);
    c->setFloat("first", 2, 0, 0);
    EXPECT_EQ(c->snapshot(0), 1);
    for (int i = 0; i < 40; i++) {
        SCOPED_TRACE(i);
        UT_String name;
        c->evalString(name, ("name" + std::to_string(i)).c_str(), 0, 0);
        EXPECT_STREQ(name.buffer() ? name.buffer() : "", i < 3 ? chans[i + 2] : "");
        if (i < 3) {
            EXPECT_FLOAT_EQ(c->evalFloat(("value" + std::to_string(i)).c_str(), 0, 0),
                            12.0f + i);
        }
    }
    EXPECT_FLOAT_EQ(c->evalFloat("rate", 0, 0), 30.0f);

    // Follow: pair 0 names "c" (input 10 + 2 = 12 at the anchor).
    CHOP_Node *trig = make("constant", "trig");
    c->setInput(1, trig);
    c->setInt("current", 0, 0, 0);
    struct Step {
        float trigger, input, wantOut, wantValue;
    } steps[] = {
        {0, 12.0f, 12.0f, 12.0f},   // trigger off: the value itself
        {1, 12.0f, 12.0f, 12.0f},   // anchor taken: offset 0
        {1, 12.5f, 12.5f, 12.0f},   // the input rose by 0.5: so does the output
        {1, 12.75f, 12.75f, 12.0f}, // and on
        {0, 12.75f, 12.75f, 12.75f}, // released: the value grew by 0.75
        {0, 20.0f, 12.75f, 12.75f}, // no longer following
    };
    for (const Step &k : steps) {
        SCOPED_TRACE(::testing::Message() << k.trigger << " " << k.input);
        trig->setFloat("value0", k.trigger, 0, 0);
        src->setFloat("value2", k.input, 0, 0);
        CL_Clip *out = cook(c);
        ASSERT_NE(out, nullptr);
        ASSERT_GE(out->getNumTracks(), 1);
        EXPECT_FLOAT_EQ((*out->getTrack(0))(0), k.wantOut);
        EXPECT_FLOAT_EQ(c->evalFloat("value0", 0, 0), k.wantValue);
    }

    // With Active Needs Current on, a trigger follows only while the node
    // is current: not current, the output keeps the value as the input
    // moves; made current, the next cook takes the anchor (offset 0) and
    // the one after follows the input's rise.
    c->setInt("current", 1, 0, 0);
    c->setCurrent(0);
    struct CurrentStep {
        int current;
        float input, wantOut;
    } currentSteps[] = {
        {0, 13.0f, 12.75f},
        {0, 14.0f, 12.75f},
        {1, 14.0f, 12.75f},
        {1, 14.5f, 13.25f},
    };
    trig->setFloat("value0", 1, 0, 0);
    for (const CurrentStep &k : currentSteps) {
        SCOPED_TRACE(::testing::Message() << "current " << k.current << " " << k.input);
        c->setCurrent(k.current);
        src->setFloat("value2", k.input, 0, 0);
        CL_Clip *out = cook(c);
        ASSERT_NE(out, nullptr);
        EXPECT_FLOAT_EQ((*out->getTrack(0))(0), k.wantOut);
    }

    // The snapshot's start is the time it was taken: one second in,
    // whatever the input's rate. The sample index is converted back at the
    // rate the snapshot takes on; at the node's earlier rate (30) a 60 Hz
    // input would give a start of 2 seconds.
    CHOP_Node *fast = make("constant", "fast");
    fast->setString(UT_String("a"), "name0", 0, 0);
    fast->setFloat("rate", 60, 0, 0);
    auto *s = dynamic_cast<CHOP_Constant *>(make("constant", "snapper"));
    ASSERT_NE(s, nullptr);
    s->setFloat("rate", 30, 0, 0);
    s->setInt("units", 2, 0, 0); // seconds
    ASSERT_NE(cook(s), nullptr);
    s->setInput(0, fast);
    EXPECT_EQ(s->snapshot(1.0f), 1);
    EXPECT_FLOAT_EQ(s->evalFloat("rate", 0, 1.0f), 60.0f);
    EXPECT_FLOAT_EQ(s->evalFloat("start", 0, 1.0f), 1.0f);
}

// The Scope menu lists "*", then every channel of the inputs, as they
// cook now, once, in numeric order.
TEST_F(CHOP_NodeTest, ScopeMenuListsTheInputsChannels)
{
    CHOP_Node *a = make("constant", "constant1");
    a->setString(UT_String("t[xy]"), "name0", 0, 0);
    a->setString(UT_String("chan10"), "name1", 0, 0);
    a->setString(UT_String("chan2"), "name2", 0, 0);
    CHOP_Node *b = make("constant", "constant2");
    b->setString(UT_String("t[yx]"), "name0", 0, 0);
    CHOP_Node *m = make("merge", "merge1");
    m->setInput(0, a);
    m->setInput(1, b);
    PRM_Name items[16];
    CHOPscopeMenu(m, items, 16, 0, 0);
    std::vector<std::string> got;
    for (int i = 0; items[i].getToken(); i++)
        got.push_back(items[i].getToken());
    EXPECT_EQ(got, (std::vector<std::string>{"*", "chan2", "chan10", "tx", "ty"}));
    // Room for the first item and two names.
    CHOPscopeMenu(m, items, 4, 0, 0);
    got.clear();
    for (int i = 0; items[i].getToken(); i++)
        got.push_back(items[i].getToken());
    EXPECT_EQ(got, (std::vector<std::string>{"*", "chan2", "chan10"}));
}

// The node path menus: the OP menu lists "none", a separator and the
// root's children; the Net menu "none", "*", a separator and the networks
// inside the root's child the owner names (nothing after the separator for
// "*" or a missing name); the Node menu the nodes inside that network.
TEST_F(CHOP_NodeTest, NodePathMenusFollowTheOwnersRoots)
{
    OP_Network *objects = director->getManager(OP_MANAGER_OBJECTS);
    OP_Node *geo1 = objects->createNode("geo", "geo1");
    ASSERT_NE(geo1, nullptr);
    ASSERT_NE(objects->createNode("geo", "geo2"), nullptr);
    std::vector<std::string> insideGeo1;
    for (int i = 0; i < geo1->nChildren(); i++)
        insideGeo1.push_back(geo1->getChild(i)->getName().buffer());
    CHOP_Node *e = make("export", "export1");
    ASSERT_NE(e, nullptr);
    auto list = [&](void (*menu)(void *, PRM_Name *, int, int, int)) {
        PRM_Name items[64];
        menu(e, items, 64, 0, 0);
        std::vector<std::string> got;
        for (int i = 0; items[i].getToken(); i++)
            got.push_back(items[i].getToken());
        return got;
    };
    std::vector<std::string> op = {"none", "_separator_"};
    OP_Node *root = OPgetRootNode();
    ASSERT_NE(root, nullptr);
    for (int i = 0; i < root->nChildren(); i++)
        op.push_back(root->getChild(i)->getName().buffer());
    EXPECT_EQ(list(CHOPopMenu), op);
    EXPECT_NE(std::find(op.begin(), op.end(), "obj"), op.end());

    e->setString(UT_String("obj"), "editor", 0, 0);
    EXPECT_EQ(list(CHOPnetMenu),
              (std::vector<std::string>{"none", "*", "_separator_", "geo1", "geo2"}));
    e->setString(UT_String("geo1"), "net", 0, 0);
    std::vector<std::string> node = {"none", "*", "_separator_"};
    node.insert(node.end(), insideGeo1.begin(), insideGeo1.end());
    EXPECT_EQ(list(CHOPnodeMenu), node);
    const std::vector<std::string> bare = {"none", "*", "_separator_"};
    for (const char *editor : {"*", "nosuch", ""}) {
        SCOPED_TRACE(editor);
        e->setString(UT_String(editor), "editor", 0, 0);
        EXPECT_EQ(list(CHOPnetMenu), bare);
        EXPECT_EQ(list(CHOPnodeMenu), bare);
    }
    e->setString(UT_String("obj"), "editor", 0, 0);
    e->setString(UT_String("*"), "net", 0, 0);
    EXPECT_EQ(list(CHOPnodeMenu), bare);

    // A hidden child is listed only while it is the parameter's value.
    OP_Node *geo2 = objects->findChild("geo2");
    ASSERT_NE(geo2, nullptr);
    geo2->setExposed(0);
    e->setString(UT_String("geo1"), "net", 0, 0);
    EXPECT_EQ(list(CHOPnetMenu), (std::vector<std::string>{"none", "*", "_separator_", "geo1"}));
    e->setString(UT_String("geo2"), "net", 0, 0);
    EXPECT_EQ(list(CHOPnetMenu),
              (std::vector<std::string>{"none", "*", "_separator_", "geo1", "geo2"}));
    geo2->setExposed(1);
}

TEST_F(CHOP_NodeTest, UnitsAndPositions)
{
    CHOP_Node *c = make("constant", "constant1");
    ASSERT_NE(cook(c), nullptr);
    c->getClip()->setRate(30);
    const float fps = CHOPgetFrameRate();
    EXPECT_FLOAT_EQ(c->toSampleIndex(1.5f, CHOP_UNITS_SECONDS, 0), 45.0f);
    EXPECT_FLOAT_EQ(c->toSampleIndex(1.5f, CHOP_UNITS_SECONDS, 1), 44.0f);
    EXPECT_FLOAT_EQ(c->toSampleIndex(7, CHOP_UNITS_SAMPLES, 0), 7.0f);
    EXPECT_NEAR(c->toSampleIndex(fps + 1, CHOP_UNITS_FRAMES, 0), 30.0f, 1e-4);
    EXPECT_NEAR(c->fromSampleIndex(45, CHOP_UNITS_SECONDS, 0), 1.5f, 1e-6);
    EXPECT_NEAR(c->fromSampleIndex(30, CHOP_UNITS_FRAMES, 0), fps + 1, 1e-4);

    // Positions round to 1/10000 of a sample (units: samples, absolute).
    c->setInt("units", CHOP_UNITS_SAMPLES, 0, 0);
    OP_Context ctx(0);
    struct Case {
        float value;
        int relativeTo;
        float expected;
    } cases[] = {
        {2.00004f, CHOP_REL_ABSOLUTE, 2.0f},
        {2.00005f, CHOP_REL_ABSOLUTE, 2.0001f},
        {5.0f, CHOP_REL_INPUT, 5.0f}, // own clip starts at 0
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.value);
        EXPECT_NEAR(c->getStartIndex(k.value, ctx, k.relativeTo, -1),
                    k.expected, 1e-6);
    }
    // Relative to the current time: 1 s at rate 30 plus the value.
    ctx.time = 1.0f;
    EXPECT_NEAR(c->getStartIndex(3, ctx, CHOP_REL_CURRENT, -1), 33.0f, 1e-4);
    // The end of the own clip (one sample at 0) relative: 0 + value.
    EXPECT_NEAR(c->getEndIndex(4, ctx, CHOP_REL_INPUT, -1), 4.0f, 1e-4);

    // Clamped ranges: from .. to within the clip, swapped when reversed;
    // by time, each range starts where the one answered before ended.
    CL_Clip clip(10);
    clip.setRate(10);
    clip.setStart(5);
    struct Range {
        float time, from, to;
        int useTime, start, end;
    } ranges[] = {
        {0, 7.4f, 12.6f, 0, 2, 8},
        {0, 30, 3, 0, 0, 9},
        {0.3f, 0, 0, 1, 9, 3},  // after the range that ended at 9
        {0.55f, 0, 0, 1, 3, 6}, // floor(5.5 + 0.5)
        {2.0f, 0, 0, 1, 6, 9},
    };
    for (const Range &k : ranges) {
        SCOPED_TRACE(k.time + k.from);
        int start = -7, end = -7, last = -7;
        c->getClampedRange(k.time, start, end, last, k.from, k.to, k.useTime, &clip);
        EXPECT_EQ(last, 9);
        EXPECT_EQ(start, k.start);
        EXPECT_EQ(end, k.end);
    }
}

// A length in units counts samples from the index of 0, not from frame 1
// or from the clip's start: frames f / fps x rate, seconds v x rate (the
// end offset of an index plays no part), samples as given; units -1 reads
// the node's Units menu. Values worked by hand at 24 frames per second.
TEST_F(CHOP_NodeTest, LengthsInUnitsCountSamplesFromZero)
{
    CH_Manager *m = OPgetRootManager();
    const float oldFps = m->getFramesPerSecond();
    m->setFramesPerSecond(24);
    CHOP_Node *c = make("constant", "constant1");
    ASSERT_NE(cook(c), nullptr);
    // A fractional start, which a length must not depend on.
    c->getClip()->setStart(2.5f);
    struct Case {
        float rate, value;
        int units;
        double samples;
    } cases[] = {
        {30, 24, CHOP_UNITS_FRAMES, 30},       // one second, not frame 24's index 28.75
        {30, 0.5f, CHOP_UNITS_FRAMES, 0.625},  // half a frame
        {30, -12, CHOP_UNITS_FRAMES, -15},     // a negative length
        {44100, 6, CHOP_UNITS_FRAMES, 11025},  // a quarter second of audio
        {30, 1.5f, CHOP_UNITS_SECONDS, 45},    // not the end index 44
        {44100, 0.25f, CHOP_UNITS_SECONDS, 11025},
        {30, 7, CHOP_UNITS_SAMPLES, 7},
        {44100, -3.5f, CHOP_UNITS_SAMPLES, -3.5},
        {30, 3, 99, 0},                        // an unknown unit converts to nothing
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.rate) + " " + std::to_string(k.value) + " " +
                     std::to_string(k.units));
        c->getClip()->setRate(k.rate);
        EXPECT_DOUBLE_EQ(c->toSampleLength(k.value, k.units), k.samples);
    }
    // Without units the node's Units menu decides.
    c->getClip()->setRate(30);
    c->setInt("units", CHOP_UNITS_SECONDS, 0, 0);
    EXPECT_DOUBLE_EQ(c->toSampleLength(2), 60.0);
    c->setInt("units", CHOP_UNITS_FRAMES, 0, 0);
    EXPECT_DOUBLE_EQ(c->toSampleLength(2), 2.5);
    m->setFramesPerSecond(oldFps);
}

// Positions against the current time and against an input's clip, worked
// by hand from the rules: at 2 s and 30 samples a second the current time
// is sample 60; frames count from 1, and a position in frames relative to
// something gets one frame (rate / fps samples) added, so 0 frames is the
// current time itself. An input's start is brought to this node's rate.
TEST_F(CHOP_NodeTest, StartPositionsFromTheCurrentTimeAndTheInput)
{
    CHOP_Node *in = make("constant", "source");
    CHOP_Node *m = make("math", "positioned");
    ASSERT_NE(m, nullptr);
    m->setInput(0, in);
    ASSERT_NE(cook(m, 2.0f), nullptr);
    const double fps = CHOPgetFrameRate();
    m->getClip()->setRate(30);
    struct Case {
        const char *name;
        int units;
        float value;
        int relativeTo;
        double expected;
    } cases[] = {
        {"0 frames from now", CHOP_UNITS_FRAMES, 0, CHOP_REL_CURRENT, 60},
        {"1 frame from now", CHOP_UNITS_FRAMES, 1, CHOP_REL_CURRENT, 60 + 30 / fps},
        {"0 samples from now", CHOP_UNITS_SAMPLES, 0, CHOP_REL_CURRENT, 60},
        // The input starts at sample 10 of 60 a second: sample 5 at 30.
        {"the input's start", CHOP_UNITS_SAMPLES, 99, CHOP_REL_ABSOLUTE, 5},
        {"3 samples after it", CHOP_UNITS_SAMPLES, 3, CHOP_REL_INPUT, 8},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        m->setInt("units", k.units, 0, 0);
        in->getClip()->setRate(60);
        in->getClip()->setStart(10);
        OP_Context ctx(2.0f);
        EXPECT_NEAR(m->getStartIndex(k.value, ctx, k.relativeTo, 0), k.expected, 1e-3);
    }
    // End positions anchor on the input's last sample: 21 samples from 10
    // end at sample 30 of 60 a second, sample 15 at this node's 30.
    struct EndCase {
        const char *name;
        float value;
        int relativeTo;
        double expected;
    } ends[] = {
        {"the input's end", 99, CHOP_REL_ABSOLUTE, 15},
        {"3 samples after it", 3, CHOP_REL_INPUT, 18},
        {"2 samples before now", -2, CHOP_REL_CURRENT, 58},
    };
    m->setInt("units", CHOP_UNITS_SAMPLES, 0, 0);
    for (const EndCase &k : ends) {
        SCOPED_TRACE(k.name);
        in->getClip()->setRate(60);
        in->getClip()->setStart(10);
        in->getClip()->setTrackLength(21);
        OP_Context ctx(2.0f);
        EXPECT_NEAR(m->getEndIndex(k.value, ctx, k.relativeTo, 0), k.expected, 1e-3);
    }
}

// The input a position anchors on counts from 0 and the search walks down
// from it to the first input, which is included: asked for the second
// input, a node uses it when it is connected and else the first. Only the
// requested input's own clip replaces an absolute value. Worked by hand at
// 30 samples a second: the first input, 21 samples from 10 at 60 a second,
// spans samples 5 .. 15; the second, 3 samples from 4 at 10 a second,
// spans 12 .. 18.
TEST_F(CHOP_NodeTest, PositionsAnchorOnTheNearestConnectedInputAtOrBelow)
{
    CHOP_Node *first = make("constant", "first");
    CHOP_Node *second = make("constant", "second");
    CHOP_Node *m = make("math", "positioned");
    ASSERT_NE(m, nullptr);
    m->setInput(0, first);
    m->setInput(1, second);
    cook(m);
    ASSERT_NE(first->getClip(), nullptr);
    ASSERT_NE(second->getClip(), nullptr);
    m->setInt("units", CHOP_UNITS_SAMPLES, 0, 0);
    struct Case {
        const char *name;
        int input;
        bool secondWired, end;
        float value;
        int relativeTo;
        double expected;
    } cases[] = {
        {"second: start + 3", 1, true, false, 3, CHOP_REL_INPUT, 15},
        {"second: end + 3", 1, true, true, 3, CHOP_REL_INPUT, 21},
        {"second: its own start", 1, true, false, 99, CHOP_REL_ABSOLUTE, 12},
        {"second missing: first's start + 3", 1, false, false, 3, CHOP_REL_INPUT, 8},
        {"second missing: first's end + 3", 1, false, true, 3, CHOP_REL_INPUT, 18},
        {"second missing: the value", 1, false, false, 99, CHOP_REL_ABSOLUTE, 99},
        {"first: start + 3", 0, true, false, 3, CHOP_REL_INPUT, 8},
        {"first: its own end", 0, true, true, 99, CHOP_REL_ABSOLUTE, 15},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        m->setInput(1, k.secondWired ? second : nullptr);
        first->getClip()->setRate(60);
        first->getClip()->setStart(10);
        first->getClip()->setTrackLength(21);
        second->getClip()->setRate(10);
        second->getClip()->setStart(4);
        second->getClip()->setTrackLength(3);
        m->getClip()->setRate(30);
        OP_Context ctx(0);
        const float got = k.end ? m->getEndIndex(k.value, ctx, k.relativeTo, k.input)
                                : m->getStartIndex(k.value, ctx, k.relativeTo, k.input);
        EXPECT_NEAR(got, k.expected, 1e-3);
    }
}

// The output rate by Sample Rate Match: the first input's, the largest or
// the smallest over the inputs, or the first input's with error 1 when a
// later one differs; with no inputs (or a rate of 0) the frames per second.
TEST_F(CHOP_NodeTest, OutputRateFollowsSampleRateMatch)
{
    const float fps = CHOPgetFrameRate();
    CHOP_Node *slow = make("constant", "slow");
    CHOP_Node *fast = make("constant", "fast");
    slow->setFloat("rate", 30, 0, 0);
    fast->setFloat("rate", 60, 0, 0);
    ASSERT_NE(cook(slow), nullptr);
    ASSERT_NE(cook(fast), nullptr);
    CHOP_Node *m = make("math", "rated");
    ASSERT_NE(m, nullptr);
    struct Case {
        const char *what;
        int mode;
        std::vector<CHOP_Node *> inputs;
        float rate;
        bool error;
    } cases[] = {
        {"max without inputs", CHOP_RATE_MAX, {}, fps, false},
        {"min without inputs", CHOP_RATE_MIN, {}, fps, false},
        {"first", CHOP_RATE_FIRST, {fast, slow}, 60, false},
        {"max", CHOP_RATE_MAX, {slow, fast}, 60, false},
        {"min", CHOP_RATE_MIN, {fast, slow}, 30, false},
        {"err with 30 and 60", CHOP_RATE_ERROR, {slow, fast}, 30, true},
        {"err with equal rates", CHOP_RATE_ERROR, {slow, slow}, 30, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        for (int i = m->nInputs(); i-- > 0;)
            m->setInput(i, nullptr);
        for (size_t i = 0; i < k.inputs.size(); i++)
            m->setInput((int)i, k.inputs[i]);
        m->setInt("srselect", k.mode, 0, 0);
        UTgetErrorManager()->clearErrors();
        m->getErrorManager().clearErrors();
        EXPECT_FLOAT_EQ(m->getOutputRate(), k.rate);
        m->stealGlobalErrors();
        EXPECT_EQ(m->getErrorManager().findError("CHOP", CHOP_ERR_RATES_DIFFER) >= 0, k.error);
        m->getErrorManager().clearErrors();
    }
}

// A Scope is first expanded into names, bracket by bracket (numeric
// ranges give every number, letter sets every letter), and a channel is
// scoped when its name matches one of them.
TEST_F(CHOP_NodeTest, ScopeExpandsBracketPatternsBeforeMatching)
{
    CHOP_Node *c = make("constant", "constant1");
    CL_Clip clip(1);
    struct Case {
        const char *scope;
        std::vector<std::string> scoped;
    } cases[] = {
        {"chan[1-12]", {"chan1", "chan2", "chan3", "chan11", "chan12"}},
        {"chan[1-12:5]", {"chan1", "chan11"}},
        {"t?", {"tx", "ty"}},
        {"t[xy],rx", {"tx", "ty", "rx"}},
        {"[a-c]x", {}},          // a letter set lists its letters only: ax and cx
        {"*", {"chan1", "chan2", "chan3", "chan11", "chan12", "tx", "ty", "rx", "bx"}},
    };
    for (const char *name : {"chan1", "chan2", "chan3", "chan11", "chan12", "tx", "ty", "rx", "bx"})
        clip.addTrack(name);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.scope);
        c->setString(UT_String(k.scope), "scope", 0, 0);
        std::vector<std::string> got;
        for (int i = 0; i < clip.getNumTracks(); i++)
            if (c->isTrackScoped(clip.getTrack(i)))
                got.push_back(clip.getTrack(i)->getName());
        EXPECT_EQ(got, k.scoped);
    }
}

TEST_F(CHOP_NodeTest, ExportFlagDrivesParametersAndReleasesThem)
{
    OP_Node *geo = objects->createNode("geo", "geo1");
    ASSERT_NE(geo, nullptr);
    geo->setFloat("t", 0.25f, 0, 0);
    CHOP_Node *c = exporting("constant1", "geo1:t[xyz]", 2.0f);
    EXPECT_FLOAT_EQ(geo->evalFloat("t", 0, 0), 2.0f);
    EXPECT_FLOAT_EQ(geo->evalFloat("t", 2, 0), 2.0f);

    // A second exporter to the same parameters turns the first off.
    CHOP_Node *d = exporting("constant2", "geo1:tx", 5.0f);
    EXPECT_EQ(c->getExportFlag(), 0);
    EXPECT_FLOAT_EQ(geo->evalFloat("t", 0, 0), 5.0f);

    std::string out = run("checkexport");
    EXPECT_EQ(out, "0/1 exported CHOP channel(s) do not resolve.\n");

    d->setExportFlag(0);
    EXPECT_FLOAT_EQ(geo->evalFloat("t", 0, 0), 0.25f);
}

// A cook request that carries the export-request bit (a load or a paste
// sends it) binds the node's exports again even when the node needs no
// cook; a plain request for the clip leaves the bindings as they are.
TEST_F(CHOP_NodeTest, ExportRequestOfACookRebindsTheExports)
{
    OP_Node *geo = objects->createNode("geo", "geo1");
    ASSERT_NE(geo, nullptr);
    geo->setFloat("t", 0.25f, 0, 0);
    CHOP_Node *c = exporting("constant1", "geo1:tx", 2.0f);
    ASSERT_FLOAT_EQ(geo->evalFloat("t", 0, 0), 2.0f);
    struct Case {
        const char *what;
        uint32_t flags;
        float value;
    } cases[] = {
        {"plain request", 0, 0.25f},
        {"export request", OP_CONTEXT_OVERRIDE, 2.0f},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // The bindings go while the node stays cooked and its flag on.
        OP_ExportTable::get().unexportSource(c, 0);
        OP_ExportTable::get().notifyChangedNodes();
        ASSERT_FLOAT_EQ(geo->evalFloat("t", 0, 0), 0.25f);
        OP_Context ctx(c->evalTimeNow());
        ctx.flags = k.flags;
        ASSERT_NE(c->getCookedClip(&ctx), nullptr);
        EXPECT_FLOAT_EQ(geo->evalFloat("t", 0, 0), k.value);
    }
}

// Deleting an exporting node releases what it drove: the parameter goes
// back to its own value.
TEST_F(CHOP_NodeTest, DeletingAnExporterReleasesItsParameters)
{
    OP_Node *geo = objects->createNode("geo", "geo1");
    ASSERT_NE(geo, nullptr);
    geo->setFloat("t", 0.25f, 1, 0);
    CHOP_Node *c = exporting("constant1", "geo1:ty", 2.0f);
    ASSERT_FLOAT_EQ(geo->evalFloat("t", 1, 0), 2.0f);
    net->destroyNode(c);
    EXPECT_FLOAT_EQ(geo->evalFloat("t", 1, 0), 0.25f);
}

// An exporting node cooks at once when one of its own parameters changes,
// so that what it exports follows before anything pulls its clip; a node
// that does not export, or one whose network holds change events, waits
// to be asked.
TEST_F(CHOP_NodeTest, AnExportingNodeCooksAtOnceWhenItChanges)
{
    OP_Node *geo = objects->createNode("geo", "geo1");
    ASSERT_NE(geo, nullptr);
    struct Case {
        const char *what;
        bool exportFlag, held, cooksAtOnce;
    } cases[] = {
        {"exporting", true, false, true},
        {"not exporting", false, false, false},
        {"network holding change events", true, true, false},
    };
    float value = 3.0f;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        CHOP_Node *c = exporting("constant1", "geo1:tx", 1.0f);
        ASSERT_NE(c, nullptr);
        if (!k.exportFlag)
            c->setExportFlag(0);
        if (k.held)
            net->holdChangeEvents(1, 0);
        const int before = c->getCookCount();
        c->setFloat("value0", value, 0, 0);
        EXPECT_EQ(c->getCookCount() > before, k.cooksAtOnce);
        if (k.cooksAtOnce) {
            EXPECT_FLOAT_EQ(geo->evalFloat("t", 0, 0), value);
        }
        if (k.held)
            net->holdChangeEvents(0, 0);
        net->destroyNode(c);
        value += 1.0f;
    }
}

// The colour a node shows: audio before export before display, as RGB.
TEST_F(CHOP_NodeTest, NodeColourFollowsTheFlagsInTurn)
{
    struct Case {
        int audio, exportFlag, display;
        int coloured;
        float rgb[3];
    } cases[] = {
        {1, 1, 1, 1, {0.0f, 0.5f, 0.5f}},
        {0, 1, 1, 1, {0.75f, 0.4f, 0.0f}},
        {0, 0, 1, 1, {0.333f, 0.5f, 1.0f}},
        {0, 0, 0, 0, {-1, -1, -1}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.audio * 100 + k.exportFlag * 10 + k.display);
        CHOP_Node *c = make("constant", "coloured");
        ASSERT_NE(c, nullptr);
        // Through the flag letters, as the flag commands set them.
        c->setFlag('a', k.audio);
        c->setFlag('o', k.exportFlag);
        c->setDisplay(k.display);
        float rgb[3] = {-1, -1, -1};
        EXPECT_EQ(c->getNodeColor(rgb), k.coloured);
        for (int i = 0; i < 3; i++)
            EXPECT_FLOAT_EQ(rgb[i], k.rgb[i]);
        net->destroyNode(c);
    }
}

// A track with an explicit target in the export map drives that target
// instead of the parameter its name gives: an absolute target from the
// top network, any other through the Export Prefix. Setting or clearing
// an entry moves the binding at once.
TEST_F(CHOP_NodeTest, ExportMapTargetsReplaceTheTrackNames)
{
    OP_Node *geo = objects->createNode("geo", "geo1");
    ASSERT_NE(geo, nullptr);
    geo->setFloat("t", 0.5f, 1, 0);
    CHOP_Node *c = exporting("constant1", "geo1:t[xy]", 2.0f);
    ASSERT_FLOAT_EQ(geo->evalFloat("t", 1, 0), 2.0f);
    struct Case {
        const char *name;
        const char *target;
        int component; // of r
    };
    const Case cases[] = {
        {"absolute", "/obj/geo1/rz", 2},
        {"through the prefix", "geo1:rx", 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        c->setExportMapEntry(1, 1, k.target);
        EXPECT_FLOAT_EQ(geo->evalFloat("r", k.component, 0), 2.0f);
        EXPECT_FLOAT_EQ(geo->evalFloat("t", 1, 0), 0.5f); // ty: its own again
        EXPECT_FLOAT_EQ(geo->evalFloat("t", 0, 0), 2.0f); // tx: by its name
        c->setExportMapEntry(1, 0, nullptr);
        EXPECT_FLOAT_EQ(geo->evalFloat("r", k.component, 0), 0.0f);
        EXPECT_FLOAT_EQ(geo->evalFloat("t", 1, 0), 2.0f);
    }
}

// With cook times and the channel operators' switches on, a clip longer
// than 50 samples and each export update leave one event in the log.
TEST_F(CHOP_NodeTest, PerformanceMonitorLogsLongClipsAndExports)
{
    UT_PerfMonitor *perf = UTgetPerfMonitor();
    const int oldFlags = perf->getFlags();
    perf->clear();
    CHOP_Node *c = make("constant", "constant1");
    c->setInt("single", 0, 0, 0);
    c->setInt("units", CHOP_UNITS_SAMPLES, 0, 0);
    c->setFloat("start", 0, 0, 0);
    struct Case {
        const char *label;
        int flags;
        float end;
        int longEvents;
        int exportEvents;
    } cases[] = {
        {"51 samples", 0x79, 50, 1, 1},
        {"50 samples", 0x79, 49, 0, 1},
        {"long switch off", 0x39, 50, 0, 1},
        {"cook times off", 0x69, 50, 0, 0},
        {"monitor off", 0x78, 50, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        c->setFloat("end", k.end, 0, 0);
        perf->setFlags(k.flags | UT_PerfMonitor::FLAG_HOLD);
        ASSERT_NE(cook(c), nullptr);
        int longs = 0, exports = 0;
        for (int i = 0; i < perf->getHistoryCount(); i++) {
            const UT_PerfEvent *e = perf->getHistoryEntry(i);
            if (!e->getCategory())
                continue;
            const bool isLong = !std::strcmp(e->getCategory(), "long");
            const bool isExport = !std::strcmp(e->getCategory(), "  export");
            if (!isLong && !isExport)
                continue;
            EXPECT_STREQ(e->getName(), "constant");
            EXPECT_STREQ(e->getDetail(), "/ch/ch1/constant1");
            if (isLong) {
                EXPECT_EQ(e->getValue(), (int)k.end + 1);
            }
            longs += isLong;
            exports += isExport;
        }
        EXPECT_EQ(longs, k.longEvents);
        EXPECT_EQ(exports, k.exportEvents);
        perf->clear();
    }
    perf->setFlags(oldFlags);
}

// A group of channel operators switches its members' export and audio
// flags through the family's second and third switches; a member outside
// the group keeps its own.
TEST_F(CHOP_NodeTest, GroupSwitchesTheExportFlagOfItsMembers)
{
    OP_Node *geo = objects->createNode("geo", "geo1");
    ASSERT_NE(geo, nullptr);
    CHOP_Node *c = make("constant", "constant1");
    c->setString(UT_String("geo1:tx"), "name0", 0, 0);
    c->setFloat("value0", 3.0f, 0, 0);
    CHOP_Node *d = make("constant", "constant2");
    CHOP_Node *outside = make("constant", "constant3");
    OP_Network *net = c->getParent();
    OP_Group *g = net->getGroupList().createGroup("exporters");
    g->addNode(c);
    g->addNode(d);
    g->setMembersThirdFamilyFlag(1);
    EXPECT_EQ(c->getExportFlag(), 1);
    EXPECT_EQ(d->getExportFlag(), 1);
    EXPECT_EQ(outside->getExportFlag(), 0);
    EXPECT_FLOAT_EQ(geo->evalFloat("t", 0, 0), 3.0f);
    EXPECT_EQ(c->getThirdFamilyFlag(), 1);
    EXPECT_EQ(c->setSecondFamilyFlag(1), 1);
    EXPECT_EQ(c->getAudioFlag(), 1);
    EXPECT_EQ(c->getSecondFamilyFlag(), 1);
    g->setMembersThirdFamilyFlag(0);
    EXPECT_EQ(c->getExportFlag(), 0);
    EXPECT_EQ(d->getExportFlag(), 0);
    // Channel operators have no first switch.
    EXPECT_EQ(c->setFirstFamilyFlag(1), 0);
    EXPECT_EQ(c->getFirstFamilyFlag(), 0);
}

TEST_F(CHOP_NodeTest, ExportEnableInputSwitchesTheBindings)
{
    OP_Node *geo = objects->createNode("geo", "geo1");
    ASSERT_NE(geo, nullptr);
    geo->setFloat("t", 0.5f, 0, 0);
    CHOP_Node *c = make("constant", "constant1");
    c->setString(UT_String("tx"), "name0", 0, 0);
    c->setFloat("value0", 2.0f, 0, 0);
    CHOP_Node *gate = make("constant", "gate");
    gate->setFloat("value0", 0.0f, 0, 0);
    CHOP_Node *e = make("export", "export1");
    ASSERT_NE(e, nullptr);
    e->setInput(0, c);
    e->setInput(1, gate);
    e->setExportFlag(1);
    struct Case {
        float gate;
        float want;
    } cases[] = {{0.0f, 0.5f}, {1.0f, 2.0f}, {-1.0f, 0.5f}, {0.25f, 2.0f}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.gate);
        gate->setFloat("value0", k.gate, 0, 0);
        EXPECT_FLOAT_EQ(geo->evalFloat("t", 0, 0), k.want);
    }
    // Without the second input every binding is on.
    e->setInput(1, nullptr);
    gate->setFloat("value0", 0.0f, 0, 0);
    OP_Context ctx(0);
    e->getCookedClip(&ctx);
    EXPECT_FLOAT_EQ(geo->evalFloat("t", 0, 0), 2.0f);
}

TEST_F(CHOP_NodeTest, ExportOperatorBindsByPattern)
{
    OP_Node *geo = objects->createNode("geo", "geo1");
    ASSERT_NE(geo, nullptr);
    CHOP_Node *c = make("constant", "constant1");
    c->setString(UT_String("t[xyz]"), "name0", 0, 0);
    c->setFloat("value0", 2.0f, 0, 0);
    CHOP_Node *e = make("export", "export1");
    ASSERT_NE(e, nullptr);
    e->setInput(0, c);
    e->setString(UT_String("t?"), "path", 0, 0);
    e->setExportFlag(1);
    for (int k = 0; k < 3; k++)
        EXPECT_FLOAT_EQ(geo->evalFloat("t", k, 0), 2.0f);
    // The output is the input's clip, shared: one reference each.
    EXPECT_EQ(e->getClip(), c->getClip());
    EXPECT_EQ(c->getOwnClip()->getReferenceCount(), 2);
    EXPECT_EQ(e->getOwnClip()->getReferenceCount(), 1);

    // One track for three components: all use track 0.
    c->setString(UT_String("a"), "name0", 0, 0);
    c->setFloat("value0", 4.0f, 0, 0);
    OP_Context ctx(0);
    e->getCookedClip(&ctx);
    auto *ex = dynamic_cast<CHOP_Export *>(e);
    ASSERT_NE(ex, nullptr);
    ASSERT_EQ(ex->getBindings().size(), 3u);
    for (const CHOP_Export::Binding &b : ex->getBindings())
        EXPECT_EQ(b.track, 0);
    EXPECT_FLOAT_EQ(geo->evalFloat("t", 1, 0), 4.0f);

    // Channels matching nothing bind nothing; export off restores.
    e->setString(UT_String("zz"), "channels", 0, 0);
    e->getCookedClip(&ctx);
    EXPECT_TRUE(ex->getBindings().empty());
    e->setExportFlag(0);
    EXPECT_FLOAT_EQ(geo->evalFloat("t", 1, 0), 0.0f);

    // Back to its own clip (a copy of what it showed) when the input goes.
    e->setInput(0, nullptr);
    e->getCookedClip(&ctx);
    EXPECT_EQ(e->getClip(), e->getOwnClip());
    EXPECT_EQ(e->getClip()->getNumTracks(), 1);
    EXPECT_EQ(c->getOwnClip()->getReferenceCount(), 1);
    EXPECT_EQ(e->getOwnClip()->getReferenceCount(), 1);
}

// Components outnumbering tracks take them in turn (0, 1, 0); the
// parameters the Path words reach become references of the exporter, so it
// hears when they change.
TEST_F(CHOP_NodeTest, ExportPairsComponentsWithTracksInTurn)
{
    OP_Node *geo = objects->createNode("geo", "geo1");
    ASSERT_NE(geo, nullptr);
    CHOP_Node *c = make("constant", "constant1");
    c->setString(UT_String("a b"), "name0", 0, 0);
    c->setFloat("value0", 2.0f, 0, 0);
    CHOP_Node *e = make("export", "export1");
    ASSERT_NE(e, nullptr);
    e->setInput(0, c);
    e->setString(UT_String("t?"), "path", 0, 0);
    auto *ex = dynamic_cast<CHOP_Export *>(e);
    ASSERT_NE(ex, nullptr);
    OP_Context ctx(0);
    ASSERT_NE(e->getCookedClip(&ctx), nullptr);
    const std::vector<CHOP_Export::Binding> &b = ex->getBindings();
    ASSERT_EQ(b.size(), 3u);
    const int wantTrack[] = {0, 1, 0};
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(OP_Node::lookupNode(b[size_t(k)].nodeId), geo);
        EXPECT_EQ(b[size_t(k)].component, k);
        EXPECT_EQ(b[size_t(k)].track, wantTrack[k]);
    }
    // One parameter (t) matched: one reference.
    EXPECT_EQ(e->getActiveRefCount(), 1);

    // Net "*" reaches every object and ignores Node; "t*" matches only the
    // float components (tx, ty, tz of t), never the ordinal parameters.
    OP_Node *geo2 = objects->createNode("geo", "geo2");
    ASSERT_NE(geo2, nullptr);
    e->setString(UT_String("*"), "net", 0, 0);
    e->setString(UT_String("nosuch"), "node", 0, 0);
    e->setString(UT_String("t*"), "path", 0, 0);
    ASSERT_NE(e->getCookedClip(&ctx), nullptr);
    int onGeo = 0, onGeo2 = 0;
    for (const CHOP_Export::Binding &k : ex->getBindings()) {
        OP_Node *n = OP_Node::lookupNode(k.nodeId);
        onGeo += n == geo;
        onGeo2 += n == geo2;
        PRM_Parm *parm = n ? n->getParmList()->getParmPtr(k.parm) : nullptr;
        ASSERT_NE(parm, nullptr);
        EXPECT_EQ(parm->getTemplate()->getValueClass(), PRM_TYPE_FLOAT);
    }
    EXPECT_GT(onGeo, 0);
    EXPECT_EQ(onGeo, onGeo2);
}

// OP "none" leaves the target path empty, so the Path words name the
// Export node's own float parameters (its graph colour, r g b); a second
// input without tracks gives bindings without an enable track.
TEST_F(CHOP_NodeTest, ExportWithoutTargetPathBindsItsOwnParameters)
{
    CHOP_Node *c = make("constant", "constant1");
    c->setString(UT_String("a"), "name0", 0, 0);
    CHOP_Node *empty = make("constant", "empty");
    empty->setString(UT_String(""), "name0", 0, 0);
    CHOP_Node *e = make("export", "export1");
    ASSERT_NE(e, nullptr);
    e->setInput(0, c);
    e->setInput(1, empty);
    e->setString(UT_String("none"), "editor", 0, 0);
    e->setString(UT_String("gcolor?"), "path", 0, 0);
    auto *ex = dynamic_cast<CHOP_Export *>(e);
    ASSERT_NE(ex, nullptr);
    OP_Context ctx(0);
    ASSERT_NE(e->getCookedClip(&ctx), nullptr);
    OP_Context gctx(0);
    const CL_Clip *gate = empty->getCookedClip(&gctx);
    ASSERT_NE(gate, nullptr);
    ASSERT_EQ(gate->getNumTracks(), 0);
    const std::vector<CHOP_Export::Binding> &b = ex->getBindings();
    ASSERT_EQ(b.size(), 3u);
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(OP_Node::lookupNode(b[size_t(k)].nodeId), e);
        EXPECT_EQ(b[size_t(k)].component, k);
        EXPECT_EQ(b[size_t(k)].track, 0);
    }
    EXPECT_EQ(ex->hasEnableTrack(), 0);
    EXPECT_EQ(ex->getExportEnableTrack(), nullptr);
}

// Each Channels word lists the tracks it matches, in word order, so a
// track matched by two words takes two places in the turn: with tracks
// (a, b) the words "b a b" give the list (1, 0, 1), and the components tx,
// ty, tz take tracks 1, 0, 1 (worked by hand from the pairing k mod M).
// OP, Net and Node are read at time 0: a Net of "geo`$F`" names geo1 at
// every cook time.
TEST_F(CHOP_NodeTest, ExportListsRepeatedWordsAndReadsTheTargetAtTimeZero)
{
    OP_Node *geo1 = objects->createNode("geo", "geo1");
    OP_Node *geo5 = objects->createNode("geo", "geo5");
    ASSERT_NE(geo1, nullptr);
    ASSERT_NE(geo5, nullptr);
    CHOP_Node *c = make("constant", "constant1");
    c->setString(UT_String("a b"), "name0", 0, 0);
    CHOP_Node *e = make("export", "export1");
    ASSERT_NE(e, nullptr);
    e->setInput(0, c);
    e->setString(UT_String("t?"), "path", 0, 0);
    auto *ex = dynamic_cast<CHOP_Export *>(e);
    ASSERT_NE(ex, nullptr);
    struct Case {
        const char *channels;
        std::vector<int> tracks; // of the components tx, ty, tz
    } cases[] = {
        {"b a b", {1, 0, 1}},
        {"a a", {0, 0, 0}},
        {"* a", {0, 1, 0}},
        {"b", {1, 1, 1}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.channels);
        e->setString(UT_String(k.channels), "channels", 0, 0);
        OP_Context ctx(0);
        ASSERT_NE(e->getCookedClip(&ctx), nullptr);
        const std::vector<CHOP_Export::Binding> &b = ex->getBindings();
        ASSERT_EQ(b.size(), 3u);
        for (size_t i = 0; i < 3; i++) {
            EXPECT_EQ(b[i].component, int(i));
            EXPECT_EQ(b[i].track, k.tracks[i]) << i;
        }
    }

    e->setString(UT_String("*"), "channels", 0, 0);
    e->setString(UT_String("geo`$F`"), "net", 0, 0);
    // Frame 5 lies at time 4 / fps; the target stays the one of frame 1.
    const float t = 4.0f / CHgetManager()->getSamplesPerSec();
    OP_Context ctx(t);
    ASSERT_NE(e->getCookedClip(&ctx), nullptr);
    ASSERT_EQ(ex->getBindings().size(), 3u);
    for (const CHOP_Export::Binding &b : ex->getBindings())
        EXPECT_EQ(OP_Node::lookupNode(b.nodeId), geo1);
}

// Bindings are applied one after another, so when two bindings name the
// same component the later one holds it, whatever their tracks. With
// tracks a = 2 and b = 5, Channels "b a" lists (1, 0) and Path "tx t?"
// matches tx, tx, ty, tz: the bindings are tx<-b, tx<-a, ty<-b, tz<-a
// (k mod 2), so tx reads a's 2 (worked by hand from the pairing), not the
// value of the higher track.
TEST_F(CHOP_NodeTest, ExportLaterBindingHoldsARepeatedComponent)
{
    OP_Node *geo = objects->createNode("geo", "geo1");
    ASSERT_NE(geo, nullptr);
    CHOP_Node *c = make("constant", "constant1");
    c->setString(UT_String("a"), "name0", 0, 0);
    c->setFloat("value0", 2.0f, 0, 0);
    c->setString(UT_String("b"), "name1", 0, 0);
    c->setFloat("value1", 5.0f, 0, 0);
    CHOP_Node *e = make("export", "export1");
    ASSERT_NE(e, nullptr);
    e->setInput(0, c);
    e->setString(UT_String("b a"), "channels", 0, 0);
    e->setString(UT_String("tx t?"), "path", 0, 0);
    e->setExportFlag(1);
    auto *ex = dynamic_cast<CHOP_Export *>(e);
    ASSERT_NE(ex, nullptr);
    ASSERT_EQ(ex->getBindings().size(), 4u);
    const float want[] = {2.0f, 5.0f, 2.0f};
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(geo->evalFloat("t", k, 0), want[k]);
    }
}

TEST_F(CHOP_NodeTest, MergeAlignsAndHandlesDuplicates)
{
    auto constant = [&](const char *name, const char *channels, float start,
                        float end) {
        CHOP_Node *c = make("constant", name);
        c->setString(UT_String(channels), "name0", 0, 0);
        c->setInt("single", 0, 0, 0);
        c->setFloat("rate", 10, 0, 0);
        c->setFloat("start", start, 0, 0);
        c->setFloat("end", end, 0, 0);
        return c;
    };
    // 0 .. 1 s and 0.5 .. 2 s at 10 samples a second (the end is the
    // sample before End x rate).
    CHOP_Node *a = constant("a", "t[xy]", 0, 1.1f);
    CHOP_Node *b = constant("b", "tx", 0.5f, 2.1f);
    CHOP_Node *m = make("merge", "merge1");
    m->setInput(0, a);
    m->setInput(1, b);
    struct Case {
        int align;
        int dup;
        int length;
        std::vector<std::string> names;
    } cases[] = {
        {1, CHOP_DUP_UNIQUE, 21, {"tx", "ty", "tx1"}},
        {8, CHOP_DUP_UNIQUE, 6, {"tx", "ty", "tx1"}},
        // Keeping the first of each name drops b: the range is a's.
        {1, CHOP_DUP_FIRST, 11, {"tx", "ty"}},
        {1, CHOP_DUP_LAST, 21, {"ty", "tx"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.align * 10 + k.dup);
        // Both menus are read at time 1.
        m->setInt("align", k.align, 0, 1);
        m->setInt("duplicate", k.dup, 0, 1);
        CL_Clip *clip = cook(m);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->getTrackLength(), k.length);
        std::vector<std::string> names;
        for (int i = 0; i < clip->getNumTracks(); i++)
            names.push_back(clip->getTrack(i)->getName());
        EXPECT_EQ(names, k.names);
    }
    // Scope: unmatched channels are left out.
    m->setString(UT_String("ty"), "scope", 0, 0);
    CL_Clip *clip = cook(m);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getNumTracks(), 1);
}

// Inputs of different rates meet at the node's output rate: Sample Rate
// Match is "max" by default, so 0 .. 1 s at 30 a second and 0.5 .. 2 s at
// 60 a second, extended to their minimum and maximum, give 0 .. 2 s at 60
// a second: samples 0 .. 120, both channels resampled onto them.
TEST_F(CHOP_NodeTest, MergeOfDifferentRatesUsesTheOutputRate)
{
    auto constant = [&](const char *name, const char *channel, float rate,
                        float start, float end) {
        CHOP_Node *c = make("constant", name);
        c->setString(UT_String(channel), "name0", 0, 0);
        c->setInt("single", 0, 0, 0);
        c->setFloat("rate", rate, 0, 0);
        c->setFloat("start", start, 0, 0);
        c->setFloat("end", end, 0, 0);
        return c;
    };
    CHOP_Node *a = constant("a", "tx", 30, 0, 1.02f);
    CHOP_Node *b = constant("b", "ty", 60, 0.5f, 2.01f);
    CHOP_Node *m = make("merge", "merge1");
    m->setInput(0, a);
    m->setInput(1, b);
    m->setInt("align", 1, 0, 1); // Extend to Min/Max
    CL_Clip *clip = cook(m);
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ(clip->getRate(), 60);
    EXPECT_NEAR(clip->getStart(), 0, 1e-4);
    EXPECT_EQ(clip->getTrackLength(), 121);
    ASSERT_EQ(clip->getNumTracks(), 2);
    EXPECT_STREQ(clip->getTrack(0)->getName(), "tx");
    EXPECT_STREQ(clip->getTrack(1)->getName(), "ty");
}

// Every input's rotation triples whose three channels were merged survive,
// not only those of the last input that has any.
TEST_F(CHOP_NodeTest, MergeKeepsTheRotationTriplesOfEveryInput)
{
    auto rotations = [&](const char *name, const char *channels) {
        CHOP_Node *c = make("constant", (std::string(name) + "_c").c_str());
        c->setString(UT_String(channels), "name0", 0, 0);
        CHOP_Node *a = make("attribute", name);
        a->setInput(0, c);
        a->setString(UT_String("*"), "scope", 0, 0);
        a->setInt("slerp", 2, 0, 0); // Append
        return a;
    };
    CHOP_Node *a = rotations("a", "l_r[xyz]");
    CHOP_Node *b = rotations("b", "r_r[xyz]");
    CHOP_Node *plain = make("constant", "plain");
    plain->setString(UT_String("tx"), "name0", 0, 0);
    CHOP_Node *m = make("merge", "merge1");
    m->setInput(0, a);
    m->setInput(1, b);
    m->setInput(2, plain);
    CL_Clip *clip = cook(m);
    ASSERT_NE(clip, nullptr);
    std::vector<std::string> got;
    for (int t = 0; t < clip->getNumRotations(); t++) {
        int x = -1, y = -1, z = -1;
        clip->getRotation(t, x, y, z);
        got.push_back(std::string(clip->getTrack(x)->getName()) + " " +
                      clip->getTrack(y)->getName() + " " + clip->getTrack(z)->getName());
    }
    EXPECT_EQ(got, (std::vector<std::string>{"l_rx l_ry l_rz", "r_rx r_ry r_rz"}));
    // A triple whose channels were not all merged is dropped.
    m->setString(UT_String("l_* r_rx r_ry tx"), "scope", 0, 0);
    clip = cook(m);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getNumRotations(), 1);
}

TEST_F(CHOP_NodeTest, RenameByPatternsAndByInput)
{
    CHOP_Node *c = make("constant", "constant1");
    CHOP_Node *r = make("rename", "rename1");
    r->setInput(0, c);
    struct Case {
        const char *channels, *from, *to;
        std::vector<std::string> names;
        bool noEffect;
    } cases[] = {
        {"t[xyz]", "*", "", {"tx", "ty", "tz"}, true},
        {"t[xyz]", "t?", "r?", {"rx", "ry", "rz"}, false},
        {"x1y2", "x*y*", "*(1)_*(0)", {"2_1"}, false},
        {"x1y2", "x*y*", "a*b*", {"a1b2"}, false},
        {"t[xyz]", "*", "chan", {"chan", "ty", "tz"}, false},
        {"t[xyzw]", "*", "a b c", {"a", "b", "c", "tw"}, false},
        {"a1 b2", "a* b*", "x*", {"x1", "x2"}, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.from) + " -> " + k.to);
        c->setString(UT_String(k.channels), "name0", 0, 0);
        r->setString(UT_String(k.from), "renamefrom", 0, 0);
        r->setString(UT_String(k.to), "renameto", 0, 0);
        CL_Clip *clip = cook(r);
        ASSERT_NE(clip, nullptr);
        std::vector<std::string> names;
        for (int i = 0; i < clip->getNumTracks(); i++)
            names.push_back(clip->getTrack(i)->getName());
        EXPECT_EQ(names, k.names);
        EXPECT_EQ(r->getErrorManager().getSeverity() == UT_SEVERITY_WARNING,
                  k.noEffect);
    }
    // A missing bracket fails the cook with error 15, naming the text after
    // the "(". The same failing patterns cook again the same way: a failed
    // cook keeps no names to reuse (its output is shorter than its input,
    // so reusing them would name tracks that have no stored name).
    c->setString(UT_String("t[xyz]"), "name0", 0, 0);
    r->setString(UT_String("*"), "renamefrom", 0, 0);
    r->setString(UT_String("n*(2"), "renameto", 0, 0);
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(cook(r), nullptr);
        const UT_ErrorManager &errors = r->getErrorManager();
        const int at = errors.findError("CHOP", 15);
        ASSERT_GE(at, 0);
        EXPECT_STREQ(errors.getError(at)->getArgument(), "2");
        EXPECT_EQ(r->getClip()->getNumTracks(), 0);
    }
    // Only the tracks before the failing one are in the output.
    r->setString(UT_String("tx tz"), "renamefrom", 0, 0);
    r->setString(UT_String("a n*(2"), "renameto", 0, 0);
    EXPECT_EQ(cook(r), nullptr);
    ASSERT_EQ(r->getClip()->getNumTracks(), 2);
    EXPECT_STREQ(r->getClip()->getTrack(0)->getName(), "a");
    EXPECT_STREQ(r->getClip()->getTrack(1)->getName(), "ty");

    // Names from a second input, in order, for the scoped channels.
    CHOP_Node *n = make("constant", "names");
    n->setString(UT_String("p[ab]"), "name0", 0, 0);
    r->setInput(1, n);
    CL_Clip *clip = cook(r);
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getNumTracks(), 3);
    EXPECT_STREQ(clip->getTrack(0)->getName(), "pa");
    EXPECT_STREQ(clip->getTrack(1)->getName(), "pb");
    EXPECT_STREQ(clip->getTrack(2)->getName(), "tz");
}

// Names from the second input go, in order, to the scoped channels only;
// From and To are not read; a taken name is made unique by the clip.
TEST_F(CHOP_NodeTest, RenameFromInputSkipsUnscopedAndKeepsNamesUnique)
{
    CHOP_Node *c = make("constant", "constant1");
    c->setString(UT_String("t[xyz]"), "name0", 0, 0);
    CHOP_Node *n = make("constant", "names");
    n->setString(UT_String("ty pb"), "name0", 0, 0);
    CHOP_Node *r = make("rename", "rename1");
    r->setInput(0, c);
    r->setInput(1, n);
    r->setString(UT_String("tx tz"), "scope", 0, 0);
    r->setString(UT_String("*"), "renamefrom", 0, 0);
    r->setString(UT_String("zz"), "renameto", 0, 0);
    CL_Clip *clip = cook(r);
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getNumTracks(), 3);
    // tx takes "ty"; the unscoped ty keeps its name but it is taken now;
    // tz takes the second name.
    EXPECT_STREQ(clip->getTrack(0)->getName(), "ty");
    EXPECT_STRNE(clip->getTrack(1)->getName(), "ty");
    EXPECT_STRNE(clip->getTrack(1)->getName(), "zz");
    EXPECT_STREQ(clip->getTrack(2)->getName(), "pb");
    EXPECT_LT(r->getErrorManager().findError("CHOP", 30), 0);
}

TEST_F(CHOP_NodeTest, RenameReusesItsNamesUntilSomethingChanges)
{
    CHOP_Node *c = make("constant", "constant1");
    c->setString(UT_String("t[xyz]"), "name0", 0, 0);
    auto *r = dynamic_cast<CHOP_Rename *>(make("rename", "rename1"));
    ASSERT_NE(r, nullptr);
    r->setInput(0, c);
    r->setString(UT_String("t?"), "renamefrom", 0, 0);
    r->setString(UT_String("r?"), "renameto", 0, 0);
    auto names = [](const CL_Clip *clip) {
        std::vector<std::string> v;
        for (int i = 0; clip && i < clip->getNumTracks(); i++)
            v.push_back(clip->getTrack(i)->getName());
        return v;
    };
    using Names = std::vector<std::string>;
    struct Step {
        const char *label;
        std::function<void()> change;
        bool cached;
        Names want;
    } steps[] = {
        {"first cook", [] {}, false, {"rx", "ry", "rz"}},
        {"new values only", [&] { c->setFloat("value0", 3, 0, 0); }, true, {"rx", "ry", "rz"}},
        {"new input names", [&] { c->setString(UT_String("t[xy]"), "name0", 0, 0); }, false, {"rx", "ry"}},
        {"new To", [&] { r->setString(UT_String("s?"), "renameto", 0, 0); }, false, {"sx", "sy"}},
        {"new scope", [&] { r->setString(UT_String("tx"), "scope", 0, 0); }, false, {"sx", "ty"}},
        {"values again", [&] { c->setFloat("value0", 4, 0, 0); }, true, {"sx", "ty"}},
    };
    for (Step &k : steps) {
        SCOPED_TRACE(k.label);
        k.change();
        CL_Clip *clip = cook(r);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(r->usedNameCache(), k.cached);
        EXPECT_EQ(names(clip), k.want);
    }
    EXPECT_FLOAT_EQ((*r->getClip()->getTrack(1))(0), 4);
}

// The rotation triples of the input stay on the same channels under their
// new names, on a full cook and on one that reuses the names alike: a
// triple looked up by the old names would be lost once its channels are
// renamed.
TEST_F(CHOP_NodeTest, RenameKeepsRotationTriplesOnTheRenamedChannels)
{
    CHOP_Node *c = make("constant", "constant1");
    c->setString(UT_String("r[xyz] tx"), "name0", 0, 0);
    CHOP_Node *a = make("attribute", "attribute1");
    a->setInput(0, c);
    a->setString(UT_String("r?"), "scope", 0, 0);
    a->setInt("slerp", 2, 0, 0); // Append
    auto *r = dynamic_cast<CHOP_Rename *>(make("rename", "rename1"));
    ASSERT_NE(r, nullptr);
    r->setInput(0, a);
    r->setString(UT_String("r?"), "renamefrom", 0, 0);
    r->setString(UT_String("q?"), "renameto", 0, 0);
    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "names reused" : "full cook");
        if (cached)
            c->setFloat("value0", 2, 0, 0);
        CL_Clip *clip = cook(r);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(r->usedNameCache(), cached);
        ASSERT_EQ(clip->getNumRotations(), 1);
        int x = -1, y = -1, z = -1;
        clip->getRotation(0, x, y, z);
        EXPECT_EQ(std::string(clip->getTrack(x)->getName()) + " " + clip->getTrack(y)->getName() +
                      " " + clip->getTrack(z)->getName(),
                  "qx qy qz");
    }
}

// The substitution over a grid of names and patterns whose captures are
// unambiguous (digit runs between letters, single characters), checked by
// fnmatch and a regular-expression oracle (tests/chop/rename_ref.py).
TEST(CHOP_RenameOracleTest, SubstitutionMatchesOracle)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    const char *names[] = {"x1y2", "x10y7", "xy", "ax3b4c5", "tx", "q9", "abc", "a12b"};
    const char *froms[] = {"x*y*", "a*b*c*", "t?", "*", "x*", "???", "a??b", "a?*"};
    const char *tos[] = {"*(1)_*(0)", "a*b*", "r?", "n*", "*(2)-*", "lit", "**",
                         "?(2)?(0)?", "???", "?*?(5)", "*(0)?"};
    kvtest::ScratchDir dir;
    std::ofstream out(dir.file("rename.txt"));
    for (const char *name : names)
        for (const char *from : froms)
            for (const char *to : tos) {
                std::string result = to;
                const bool match = UTmultiMatch(name, from, 1, ", ", nullptr);
                if (match) {
                    ASSERT_EQ(CHOPsubstituteName(result, name, from), 1);
                }
                out << name << "\t" << from << "\t" << to << "\t"
                    << (match ? result : std::string("-")) << "\n";
            }
    out.close();
    std::string report;
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/chop/rename_ref.py' '" +
                                     dir.file("rename.txt") + "'",
                                 &report),
              0)
        << report;
}

TEST_F(CHOP_NodeTest, MathCombinesInputs)
{
    auto constant = [&](const char *name, const char *channels, float value) {
        CHOP_Node *c = make("constant", name);
        c->setString(UT_String(channels), "name0", 0, 0);
        c->setFloat("value0", value, 0, 0);
        return c;
    };
    CHOP_Node *a = constant("a", "c[xyz]", 2);
    a->setString(UT_String("cz"), "name1", 0, 0);
    a->setFloat("value1", 7, 0, 0);
    CHOP_Node *b = constant("b", "d[xy]", 3);
    CHOP_Node *m = make("math", "math1");
    m->setInput(0, a);
    m->setInput(1, b);

    // Add, matched by number: four channels (a's second pair adds a cz
    // made unique); the fourth is a's fourth (7) plus b's second.
    m->setInt("chopop", CHOP_COMBINE_ADD, 0, 0);
    CL_Clip *clip = cook(m);
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getNumTracks(), 4);
    EXPECT_FLOAT_EQ((*clip->getTrack(0))(0), 5);
    EXPECT_FLOAT_EQ((*clip->getTrack(3))(0), 10);

    // Divide by a zero channel keeps the dividend times 1e-10.
    b->setFloat("value0", 0, 0, 0);
    m->setInt("chopop", CHOP_COMBINE_DIV, 0, 0);
    clip = cook(m);
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ((*clip->getTrack(0))(0), 2e-10f);

    // One input: unary operations and the mult-add.
    m->setInput(1, nullptr);
    struct Case {
        int preop;
        float value, expected;
    } cases[] = {{5, 0, 0}, {5, 4, 0.25f}, {3, -4, 2}, {1, 3, -3}, {2, -3, 3},
                 {4, -3, 9}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.preop);
        a->setFloat("value0", k.value, 0, 0);
        m->setInt("preop", k.preop, 0, 0);
        clip = cook(m);
        ASSERT_NE(clip, nullptr);
        EXPECT_FLOAT_EQ((*clip->getTrack(0))(0), k.expected);
    }
    m->setInt("preop", 0, 0, 0);
    a->setFloat("value0", 2, 0, 0);
    m->setFloat("preoff", 1, 0, 0);
    m->setFloat("gain", 3, 0, 0);
    m->setFloat("postoff", 0.5f, 0, 0);
    clip = cook(m);
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ((*clip->getTrack(0))(0), (2 + 1) * 3 + 0.5f);
    // Combine channels: scoped cy and cz only, named after cy.
    m->setFloat("preoff", 0, 0, 0);
    m->setFloat("gain", 1, 0, 0);
    m->setFloat("postoff", 0, 0, 0);
    m->setInt("chanop", CHOP_COMBINE_ADD, 0, 0);
    m->setString(UT_String("cy cz"), "scope", 0, 0);
    clip = cook(m);
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getNumTracks(), 1);
    EXPECT_STREQ(clip->getTrack(0)->getName(), "cy");
    EXPECT_FLOAT_EQ((*clip->getTrack(0))(0), 4);

    // Without per-sample parameters the step is one map k x + b, and a k
    // within 1e-5 of 1 or a b within 1e-5 of 0 counts as exactly that.
    m->setInt("chanop", CHOP_COMBINE_OFF, 0, 0);
    m->setString(UT_String("*"), "scope", 0, 0);
    a->setFloat("value0", 1000, 0, 0);
    struct Map {
        float gain, postoff, expected;
    } maps[] = {{1.000008f, 2, 1002}, {2, 5e-6f, 2000}, {0, 3, 3}, {2, 1, 2001}};
    for (const Map &k : maps) {
        SCOPED_TRACE(k.gain);
        m->setFloat("gain", k.gain, 0, 0);
        m->setFloat("postoff", k.postoff, 0, 0);
        clip = cook(m);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ((*clip->getTrack(0))(0), k.expected);
    }
}

// Combined, the second and later inputs add only their scoped channels;
// the first input's channel is always there.
TEST_F(CHOP_NodeTest, MathCombinesOnlyScopedChannelsOfLaterInputs)
{
    auto constant = [&](const char *name, float x, float y) {
        CHOP_Node *c = make("constant", name);
        c->setString(UT_String("a"), "name0", 0, 0);
        c->setFloat("value0", x, 0, 0);
        c->setString(UT_String("b"), "name1", 0, 0);
        c->setFloat("value1", y, 0, 0);
        return c;
    };
    CHOP_Node *m = make("math", "math1");
    m->setInput(0, constant("c1", 1, 2));
    m->setInput(1, constant("c2", 10, 20));
    m->setInput(2, constant("c3", 100, 200));
    m->setString(UT_String("a"), "scope", 0, 0);
    m->setFloat("gain", 2, 0, 0);
    for (int match : {0, 1}) {
        SCOPED_TRACE(match);
        m->setInt("match", match, 0, 0);
        m->setInt("chopop", CHOP_COMBINE_ADD, 0, 0);
        CL_Clip *clip = cook(m);
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->getNumTracks(), 2);
        EXPECT_FLOAT_EQ((*clip->getTrack(0))(0), 2 * 111.0f);
        // b of the first input alone, and unscoped: no gain.
        EXPECT_FLOAT_EQ((*clip->getTrack(1))(0), 2.0f);
    }
}

// Math and Merge work under an operation of the request's interrupt: the
// sample loops of Math poll it on their first sample and every 65536th
// after it, and once after each post-op track. Raised as the operation
// opens, Math keeps the output it had and Merge makes none.
TEST_F(CHOP_NodeTest, MathAndMergeWorkUnderTheRequestsInterrupt)
{
    // 100000 samples: the loops poll at samples 0 and 65536.
    CHOP_Node *a = make("constant", "a");
    a->setString(UT_String("tx"), "name0", 0, 0);
    a->setFloat("value0", 2, 0, 0);
    a->setInt("single", 0, 0, 0);
    a->setFloat("rate", 1000, 0, 0);
    a->setFloat("end", 100, 0, 0);
    ASSERT_NE(cook(a), nullptr);
    ASSERT_EQ(cook(a)->getTrackLength(), 100000);
    CHOP_Node *m = make("math", "math1");
    CHOP_Node *g = make("merge", "merge1");
    m->setInput(0, a);
    g->setInput(0, a);
    struct Case {
        const char *what;
        CHOP_Node *node;
        const char *label;
        int postop;
        int polls; // after the operation's opening poll
    } cases[] = {
        {"math mult-add", m, "Performing Math Operation(s)", 0, 2},
        {"math post-op and mult-add", m, "Performing Math Operation(s)", 1, 2 + 1 + 2},
        {"merge", g, "Merging Channels", 0, 0},
    };
    UT_Interrupt own;
    own.setEnabled(1, 0);
    own.setCallback(kvtest::countLabelPolls);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        kvtest::pollLabel() = k.label;
        if (k.node == m) {
            m->setFloat("gain", 3, 0, 0);
            m->setInt("postop", k.postop, 0, 0);
        }
        for (bool raise : {false, true}) {
            kvtest::labelPolls() = -1;
            kvtest::raiseOnOpen() = raise;
            k.node->setFloat("align", 0, 0, 1);
            OP_Context request(raise ? 1.0f : 0.0f);
            request.interrupt = &own;
            CL_Clip *clip = k.node->getCookedClip(&request);
            if (!raise) {
                ASSERT_NE(clip, nullptr);
                ASSERT_EQ(clip->getNumTracks(), 1);
                EXPECT_EQ(kvtest::labelPolls() - 1, k.polls);
                continue;
            }
            EXPECT_EQ(kvtest::labelPolls(), 0) << "opened";
            EXPECT_TRUE(k.node->flags().word & OP_FLAG_INTERRUPTED);
            EXPECT_EQ(own.getDepth(), 0);
            const CL_Clip *kept = k.node->getClip();
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(kept->getNumTracks(), k.node == m ? 1 : 0);
        }
    }
    own.setCallback(nullptr);
    kvtest::raiseOnOpen() = false;
    kvtest::pollLabel() = nullptr;
}

// A scope refused because the request's interrupt is raised as it opens
// is opened all the same: every operator closes it, so that the
// interrupt's depth is back at 0 after the cook and later long operations
// of the request are not stopped by a scope left open.
const char *theRefusedLabel = nullptr;
bool theRefusedSeen = false;
void refuseOpened(UT_Interrupt *me, int code, const char *label)
{
    if (code == UT_INTERRUPT_PUSH && label && std::strcmp(label, theRefusedLabel) == 0) {
        theRefusedSeen = true;
        me->interrupt(0);
    }
}
TEST_F(CHOP_NodeTest, ScopesRefusedByARaisedInterruptAreClosed)
{
    CHOP_Node *a = make("constant", "a");
    a->setString(UT_String("tx ty tz"), "name0", 0, 0);
    a->setInt("single", 0, 0, 0);
    a->setFloat("end", 1, 0, 0);
    ASSERT_NE(cook(a), nullptr);
    struct Case {
        const char *type;
        const char *label;
        int inputs; // how many times a feeds the node
        const char *menu = nullptr; // a menu set to 1 first
    } cases[] = {
        {"fetch", "Fetching Channels", 0},
        {"express", "Evaluating Expression(s)", 1},
        {"fan", "Fanning Out Channels", 1},
        {"fan", "Fanning In Channels", 1, "fanop"},
        {"copy", "Stamping Data", 2},
        {"envelope", "Calculating Envelope", 1},
        {"delete", "Deleting Channels", 1},
        {"cycle", "Cycling Channels", 1},
        {"comp", "Compositing Channels", 2},
        {"noise", "Generating Noise", 0},
        {"object", "Comparing Objects", 2},
        {"oscillator", "Processing Pitch", 1},
        {"para", "Filtering Data", 1},
    };
    UT_Interrupt own;
    own.setEnabled(1, 0);
    own.setCallback(refuseOpened);
    int serial = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        CHOP_Node *n = make(k.type, (std::string(k.type) + std::to_string(++serial)).c_str());
        ASSERT_NE(n, nullptr);
        for (int i = 0; i < k.inputs; i++)
            n->setInput(i, a);
        if (k.menu)
            n->setInt(k.menu, 1, 0, 0);
        theRefusedLabel = k.label;
        theRefusedSeen = false;
        OP_Context request(0.0f);
        request.interrupt = &own;
        n->getCookedClip(&request);
        EXPECT_TRUE(theRefusedSeen);
        EXPECT_EQ(own.getDepth(), 0);
        own.opEnd(0);
    }
    own.setCallback(nullptr);
}

TEST_F(CHOP_NodeTest, ExpressionFunctions)
{
    CHOP_Node *c = make("constant", "constant1");
    c->setString(UT_String("t[xyz]"), "name0", 0, 0);
    c->setFloat("value0", 2.0f, 0, 0);
    EXPECT_EQ(run("echo `chop(\"/ch/ch1/constant1/tx\")`"), "2\n");
    EXPECT_EQ(run("echo `chopcf(\"/ch/ch1/constant1\", 2.9, 1)`"), "2\n");
    EXPECT_EQ(run("echo `chopn(\"/ch/ch1/constant1\")`"), "3\n");
    EXPECT_EQ(run("echo `chopr(\"/ch/ch1/constant1\")`"), "60\n");
    EXPECT_EQ(run("echo `chopcf(\"/ch/ch1/constant1\", 3, 1)`"), "0\n");
    c->setFloat("value0", 3.0f, 0, 0);
    EXPECT_EQ(run("echo `chop(\"/ch/ch1/constant1/ty\")`"), "3\n");

    // Outside a channel operator the input functions give 0 and error 4.
    UTgetErrorManager()->clearErrors();
    EXPECT_EQ(run("echo `icn(0)`"), "0\n");
    EXPECT_EQ(run("echo `chop(\"/ch/ch1/constant1/nope\")`"), "0\n");
}

// "oc" reads the evaluating node's present clip, which a node holding an
// error does not offer: the answer is then 0, not the last cook's sample.
TEST_F(CHOP_NodeTest, OwnOutputFunctionGivesNothingWhileTheNodeHoldsAnError)
{
    CHOP_Node *probe = make("constant", "probe");
    ASSERT_NE(probe, nullptr);
    probe->setString(UT_String("a"), "name0", 0, 0);
    probe->setFloat("value0", 5.0f, 0, 0);
    ASSERT_EQ(run("echo `chop(\"/ch/ch1/probe/a\")`"), "5\n");
    probe->setString(UT_String("oc(0, 0)"), "value0", 0, 0);
    EXPECT_EQ(probe->evalFloat("value0", 0, 0.0f), 5.0f);
    probe->getErrorManager().addError("CHOP", 8, "probe");
    EXPECT_EQ(probe->evalFloat("value0", 0, 0.0f), 0.0f);
}

// The channel functions look their node up for the evaluating node, which
// then depends on the name of every node the path passes through by name:
// run by a command, the current network; in a parameter, the parameter's
// node. A node the path does not pass gets nothing.
TEST_F(CHOP_NodeTest, ChannelFunctionsMakeTheEvaluatingNodeDependOnTheNodeTheyRead)
{
    CHOP_Node *c = make("constant", "constant1");
    ASSERT_NE(c, nullptr);
    c->setString(UT_String("t[xyz]"), "name0", 0, 0);
    CHOP_Node *other = make("constant", "constant2");
    CHOP_Node *probe = make("constant", "probe");
    ASSERT_TRUE(other && probe);
    run("opcf /ch/ch1");
    const char *const track = "\"/ch/ch1/constant1/tx\"";
    const char *const node = "\"/ch/ch1/constant1\"";
    const std::string exprs[] = {
        std::string("chop(") + track + ")",      std::string("chopstr(") + track + ")",
        std::string("chopf(") + track + ", 1)",  std::string("chopt(") + track + ", 0)",
        std::string("chopi(") + track + ", 0)",  std::string("chopn(") + node + ")",
        std::string("chops(") + node + ")",      std::string("chope(") + node + ")",
        std::string("chopl(") + node + ")",      std::string("chopr(") + node + ")",
        std::string("chopcf(") + node + ", 0, 1)", std::string("chopct(") + node + ", 0, 0)",
        std::string("chopci(") + node + ", 0, 0)",
    };
    for (const std::string &expr : exprs) {
        SCOPED_TRACE(expr);
        net->deleteExtraInputs();
        probe->deleteExtraInputs();
        run(("echo `" + expr + "`").c_str());
        EXPECT_TRUE(net->hasExtraInput(c, OP_DEP_NAME, nullptr));
        EXPECT_EQ(net->findExtraInput(other), nullptr);
        EXPECT_EQ(probe->findExtraInput(c), nullptr);

        net->deleteExtraInputs();
        probe->setString(UT_String(expr.c_str()), "value0", 0, 0);
        probe->evalFloat("value0", 0, 0.0f);
        EXPECT_TRUE(probe->hasExtraInput(c, OP_DEP_NAME, nullptr));
        EXPECT_TRUE(probe->hasExtraInput(net, OP_DEP_NAME, nullptr));
        EXPECT_EQ(probe->findExtraInput(other), nullptr);
        EXPECT_EQ(net->findExtraInput(c), nullptr);
    }
}

TEST_F(CHOP_NodeTest, CommandTranscripts)
{
    EXPECT_EQ(run("timeslice"),
              "Usage: timeslice [-m <slice_size>] [-d on|off] [-c smart|always]\n");
    EXPECT_EQ(run("timeslice -m 2.5"), "");
    EXPECT_FLOAT_EQ(CHOPsliceSettings().sliceFrames, 2.0f);
    EXPECT_EQ(run("timeslice -c SMART"), "");
    EXPECT_EQ(CHOPsliceSettings().smartChanges, 1);
    EXPECT_NE(run("timeslice -c fast"), "");
    EXPECT_EQ(run("timeslice -m 30 -c fast"), "");
    EXPECT_FLOAT_EQ(CHOPsliceSettings().sliceFrames, 30.0f);
    // -d takes "on" or "off" in any case; -c "smart" or "always", which end
    // the command, but only after -m, whatever order they are written in;
    // anything else is not recognised and alone brings the usage line.
    {
        const std::string usage =
            "Usage: timeslice [-m <slice_size>] [-d on|off] [-c smart|always]\n";
        struct Case {
            const char *line;
            bool usage;
            int display, smart;
            float frames;
        } cases[] = {
            {"timeslice -d OFF", false, 0, 1, 30},
            {"timeslice -d On", false, 1, 1, 30},
            {"timeslice -d maybe", true, 1, 1, 30},
            {"timeslice -c always", false, 1, 0, 30},
            {"timeslice -c smart -m 7", false, 1, 1, 7},
            {"timeslice -d maybe -c fast", true, 1, 1, 7},
            {"timeslice -d off -c Always -m 12", false, 0, 0, 12},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.line);
            EXPECT_EQ(run(c.line), c.usage ? usage : std::string());
            EXPECT_EQ(CHOPsliceSettings().displayOn, c.display);
            EXPECT_EQ(CHOPsliceSettings().smartChanges, c.smart);
            EXPECT_FLOAT_EQ(CHOPsliceSettings().sliceFrames, c.frames);
        }
        run("timeslice -m 30 -d on -c smart");
    }
    // Sizes are stored as read, whatever they are; the slice engine keeps
    // itself safe from them.
    std::string err;
    for (const auto &c : std::vector<std::pair<const char *, float>>{
             {"0", 0.0f}, {"-5", -5.0f}, {"abc", 0.0f}, {"7frames", 7.0f}}) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(run((std::string("timeslice -m ") + c.first).c_str(), &err), "");
        EXPECT_EQ(err, "");
        EXPECT_FLOAT_EQ(CHOPsliceSettings().sliceFrames, c.second);
    }
    run("timeslice -m 60");

    CHOP_Node *c = make("constant", "constant1");
    c->setString(UT_String("t[xyz]"), "name0", 0, 0);
    EXPECT_EQ(run("exportmap -l /ch/ch1/constant1"),
              "exportmap -c /ch/ch1/constant1 tx\n"
              "exportmap -c /ch/ch1/constant1 ty\n"
              "exportmap -c /ch/ch1/constant1 tz\n");
    run("exportmap -s /ch/ch1/constant1 ty /obj/geo1/ry");
    EXPECT_EQ(run("exportmap -l /ch/ch1/constant1"),
              "exportmap -c /ch/ch1/constant1 tx\n"
              "exportmap -s /ch/ch1/constant1 ty /obj/geo1/ry\n"
              "exportmap -c /ch/ch1/constant1 tz\n");
    run("exportmap -s /ch/ch1/constant1 nope x", &err);
    EXPECT_NE(err.find("Cannot find channel nope"), std::string::npos);
    // A node that is not a channel operator is not found.
    run("exportmap -l /obj", &err);
    EXPECT_NE(err.find("Cannot find node /obj"), std::string::npos);

    c->setExportFlag(1);
    EXPECT_EQ(run("checkexport"),
              "Exported channel /ch/ch1/constant1/tx does not resolve to any parameter.\n"
              "Exported channel /ch/ch1/constant1/ty does not resolve to any parameter.\n"
              "Exported channel /ch/ch1/constant1/tz does not resolve to any parameter.\n"
              "3/3 exported CHOP channel(s) do not resolve.\n");
}

// "checkexport" walks every channel network below "ch" depth first, in
// the order of the children, skips nodes whose export flag is off, and
// counts every track of the exporting ones.
TEST_F(CHOP_NodeTest, CheckexportWalksEveryNetworkInOrder)
{
    // Nothing exporting: only the closing line, with 0 of 0.
    EXPECT_EQ(run("checkexport"), "0/0 exported CHOP channel(s) do not resolve.\n");
    exporting("a", "x", 1.0f);
    make("constant", "off")->setString(UT_String("y"), "name0", 0, 0);
    OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
    auto *second = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch2"));
    ASSERT_NE(second, nullptr);
    auto *b = dynamic_cast<CHOP_Node *>(second->createNode("constant", "b"));
    ASSERT_NE(b, nullptr);
    b->setString(UT_String("t[xy]"), "name0", 0, 0);
    b->setExportFlag(1);
    EXPECT_EQ(run("checkexport"),
              "Exported channel /ch/ch1/a/x does not resolve to any parameter.\n"
              "Exported channel /ch/ch2/b/tx does not resolve to any parameter.\n"
              "Exported channel /ch/ch2/b/ty does not resolve to any parameter.\n"
              "3/3 exported CHOP channel(s) do not resolve.\n");
}

// Each failing option of "exportmap" names what is missing on the error
// stream and ends the command; the usage follows only when no earlier
// option did anything. -c clears an entry and ends the command.
TEST_F(CHOP_NodeTest, ExportmapErrorsAndClearing)
{
    CHOP_Node *c = make("constant", "constant1");
    c->setString(UT_String("t[xyz]"), "name0", 0, 0);
    const std::string node = "/ch/ch1/constant1";
    struct Case {
        const char *line;
        const char *err; // the first line of the error stream
        bool usage;
    } cases[] = {
        {"exportmap -l nowhere", "Cannot find node nowhere", true},
        {"exportmap -s nowhere tx a", "Cannot find node nowhere", true},
        {"exportmap -c /ch/ch1/constant1 nope", "Cannot find channel nope", true},
        {"exportmap -s /ch/ch1/constant1 nope a", "Cannot find channel nope", true},
        // -s set an entry first: no usage after the failing -c.
        {"exportmap -s /ch/ch1/constant1 tx /obj/a -c /ch/ch1/constant1 nope",
         "Cannot find channel nope", false},
        {"exportmap", "exportmap:  Invalid usage", true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.line);
        std::string err;
        EXPECT_EQ(run(k.line, &err), "");
        EXPECT_EQ(err.substr(0, err.find('\n')), k.err);
        EXPECT_EQ(err.find("Invalid usage") != std::string::npos, k.usage) << err;
    }
    // The -s of the fifth line kept its effect; -c clears it, without usage.
    const char *target = nullptr;
    c->getExportMapEntry(0, target);
    ASSERT_NE(target, nullptr);
    EXPECT_STREQ(target, "/obj/a");
    std::string err;
    EXPECT_EQ(run("exportmap -c /ch/ch1/constant1 tx", &err), "");
    EXPECT_EQ(err, "");
    target = nullptr;
    c->getExportMapEntry(0, target);
    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(run(("exportmap -l " + node).c_str()).substr(0, 33),
              "exportmap -c /ch/ch1/constant1 tx");
    // A relative name is looked up from the current network and listed
    // as it was given.
    run("opcf /ch/ch1");
    EXPECT_EQ(run("exportmap -s constant1 tz /obj/b"), "");
    EXPECT_EQ(run("exportmap -l constant1"),
              "exportmap -c constant1 tx\n"
              "exportmap -c constant1 ty\n"
              "exportmap -s constant1 tz /obj/b\n");
}

// The family entry: versions 0 to 4 load; others fail with the node's
// error; truncated entries never read past their end.
TEST_F(CHOP_NodeTest, FamilyEntryLoads)
{
    CHOP_Node *c = make("constant", "constant1");
    auto word = [](std::string &s, int32_t v) {
        std::ostringstream os;
        UTwrite(os, &v, 1);
        s += os.str();
    };
    std::string good;
    word(good, 4);  // version
    word(good, 1);  // notes version
    word(good, 0);  // no notes
    word(good, 0);  // has record
    word(good, 0);  // record changed
    word(good, 1);  // in slice mode
    word(good, 0);  // no export map
    // A later version carries the same fields first.
    std::string later = good;
    later[3] = '\x09';
    struct Case {
        const char *label;
        std::string body;
        bool ok;
    } cases[] = {
        {"v4", good, true},
        {"v9", later, true},
        {"truncated", good.substr(0, 10), false},
        {"empty", "", false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        c->getErrorManager().clearErrors();
        std::istringstream is(k.body);
        const int sev = c->loadEntry(is, 1, "bchop", (long long)k.body.size(), "");
        EXPECT_EQ(sev < UT_SEVERITY_ERROR, k.ok);
    }
    // A map naming one high track alone keeps that one entry: the stored
    // track number sizes nothing.
    std::string sparse = good.substr(0, good.size() - 4);
    word(sparse, 1);       // has a map
    word(sparse, 1);       // one entry
    word(sparse, 1 << 20); // track
    word(sparse, 0);       // no explicit target
    c->getErrorManager().clearErrors();
    std::istringstream sparseIn(sparse);
    EXPECT_LT(c->loadEntry(sparseIn, 1, "bchop", (long long)sparse.size(), ""),
              UT_SEVERITY_ERROR);
    const char *target = nullptr;
    EXPECT_EQ(c->getExportMapEntry(1 << 20, target), 0);
    EXPECT_EQ(c->getExportMapEntry((1 << 20) + 1, target), 0);
    EXPECT_TRUE(c->hasExportMap());
    std::istringstream text("2 1 2 \"late\" 2.0 \"first\" 1.0 0 0");
    c->getErrorManager().clearErrors();
    EXPECT_LT(c->loadEntry(text, 0, "chop", -1, ""), UT_SEVERITY_ERROR);
    ASSERT_EQ(c->getNoteCount(), 2);
    EXPECT_EQ(c->getNoteText(0), "first");

    // The entry's name gives its form, not the archive's flag: "chop" holds
    // decimal words and "bchop" binary ones in either kind of archive.
    const struct {
        const char *entry;
        int callerBinary;
        std::string body;
        int notes;
    } forms[] = {
        {"chop", 1, "1 1 1 \"one\" 3.0", 1},
        {"bchop", 0, good, 0},
    };
    for (const auto &f : forms) {
        SCOPED_TRACE(::testing::Message() << f.entry << " read by a caller saying " << f.callerBinary);
        c->getErrorManager().clearErrors();
        std::istringstream is(f.body);
        EXPECT_LT(c->loadEntry(is, f.callerBinary, f.entry, (long long)f.body.size(), ""),
                  UT_SEVERITY_ERROR);
        EXPECT_EQ(c->getNoteCount(), f.notes);
    }
}

// A scope refused because the request's interrupt is raised as it opens
// is opened all the same: the analysing and reshaping operators close it,
// so that the interrupt's depth is back at 0 after the cook and later long
// operations of the request are not stopped by a scope left open.
const char *theAnalysisLabel = nullptr;
bool theAnalysisRefused = false;
void refuseAnalysis(UT_Interrupt *me, int code, const char *label)
{
    if (code == UT_INTERRUPT_PUSH && label && std::strcmp(label, theAnalysisLabel) == 0) {
        theAnalysisRefused = true;
        me->interrupt(0);
    }
}
TEST_F(CHOP_NodeTest, AnalysisScopesRefusedByARaisedInterruptAreClosed)
{
    CHOP_Node *a = make("wave", "tone");
    ASSERT_NE(cook(a), nullptr);
    struct Case {
        const char *type;
        const char *label;
        const char *menu = nullptr; // a menu set to 1 first
    } cases[] = {
        {"pitch", "Detecting Pitch"},
        {"slope", "Finding Slopes"},
        {"spectrum", "Performing Spectral Transform"},
        {"resample", "Resampling Channels"},
        {"sequence", "Sequencing Channels"},
        {"shuffle", "Swapping Channels and Samples", "method"},
        {"qel", "Executing QEL"},
    };
    UT_Interrupt own;
    own.setEnabled(1, 0);
    own.setCallback(refuseAnalysis);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        CHOP_Node *n = make(k.type, (std::string(k.type) + "_refused").c_str());
        ASSERT_NE(n, nullptr);
        n->setInput(0, a);
        if (k.menu)
            n->setInt(k.menu, 1, 0, 0);
        theAnalysisLabel = k.label;
        theAnalysisRefused = false;
        OP_Context request(0.0f);
        request.interrupt = &own;
        n->getCookedClip(&request);
        EXPECT_TRUE(theAnalysisRefused);
        EXPECT_EQ(own.getDepth(), 0);
        own.opEnd(0);
    }
    own.setCallback(nullptr);
}

// The slice range of a node that is not sliced is its clip's samples: a
// start beyond the int range saturates at either end (and so does the end
// summed from it) instead of reaching an unchecked conversion.
class CHOP_NodeRangeTest : public kvtest::ChopOpFixture {};

TEST_F(CHOP_NodeRangeTest, SliceRangeOfFarStartsSaturates)
{
    const struct {
        float start;
        int first, last;
    } cases[] = {
        {5, 5, 8},
        {-2, -2, 1},
        {3e9f, INT_MAX, INT_MAX},
        {-3e9f, INT_MIN, INT_MIN},
        {1e30f, INT_MAX, INT_MAX},
        // 2147483520 is the largest float below 2^31: its end, 3 further,
        // still fits.
        {2147483520.0f, 2147483520, 2147483523},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        source("in", {"a"}, {{0, 1, 2, 3}}, 30, c.start);
        ASSERT_NE(cook("in"), nullptr) << errors("in");
        int first = 0, last = 0;
        EXPECT_EQ(node("in")->getSliceRange(first, last, 0), 1);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

} // namespace
