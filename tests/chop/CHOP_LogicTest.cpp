// The Logic operator in a project built by commands: its layout, the
// conversions, pre-operations and channel combinations against a Python
// transcription, combining inputs, live channel names, the slice-by-slice
// cook equal to the whole clip, scripts run as synth content at most a
// fixed number of times a cook, Cook Every Frame's registration, and its
// saved entry (counts checked, unknown versions read nothing).
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chop/CHOP_Delay.h"
#include "chop/CHOP_Envelope.h"
#include "chop/CHOP_Logic.h"
#include "cmd/CMD_Manager.h"
#include "tests/chop/CHOP_OpFixture.h"
#include "tests/chop/CHOP_PollWatch.h"
#include "util/UT_Budget.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"

namespace {

class CHOP_LogicTest : public kvtest::ChopOpFixture {};

TEST(CHOP_LogicLayout, MatchesTheTable)
{
    const unsigned M = PRM_WORD_MENU, FI = PRM_WORD_FILE;
    const char *combine = "off;and;or;xor;nand;nor;eqv;first;last";
    kvtest::expectChopLayout(
        CHOPgetLogicTemplates(),
        {7, 5},
        {{"convert", M, 1, "1", "nonzero;pos;bound"},
         {"preop", M, 1, "0", "off;invert;toggle;radio;radio2;rise;fall"},
         {"chanop", M, 1, "0", combine},
         {"chopop", M, 1, "0", combine},
         {"match", M, 1, "0", "index;name"},
         {"align", M, 1, "0", nullptr},
         {"bound", PRM_WORD_MINMAX, 2, "0,1", nullptr},
         {"scriptoffon", FI, 1, "", nullptr},
         {"scripton", FI, 1, "", nullptr},
         {"scriptonoff", FI, 1, "", nullptr},
         {"scriptoff", FI, 1, "", nullptr},
         {"cookalways", PRM_WORD_TOGGLE, 1, "0", nullptr}});
    EXPECT_FLOAT_EQ(CHOPgetLogicTemplates()[7].getDefault(1)->getFloat(), 1);
}

TEST_F(CHOP_LogicTest, OperationsMatchTheTranscription)
{
    // Three channels: a rises and falls, b pulses, c turns on late; values
    // exercise the conversions (negative, just inside the bounds).
    const std::vector<float> a = {0, 0.5f, 0.5f, 0, 1, -3, 1.000005f, 0, 0, 1, 1, 0};
    const std::vector<float> b = {0, 0.5f, 0, 1, 0, 0, 2, 0, 1, 1, 0, 0};
    const std::vector<float> c = {0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 0};
    source("in", {"a", "b", "c"}, {a, b, c});
    ASSERT_EQ(runErrors("opadd logic lg\nopwire in -0 lg"), "");
    auto *lg = dynamic_cast<CHOP_Logic *>(node("lg"));
    kvtest::ChopRefCases ref;
    const char *converts[] = {"nonzero", "pos", "bound"};
    const char *preops[] = {"off", "invert", "toggle", "radio", "radio2", "rise", "fall"};
    const char *combines[] = {"off", "and", "or", "xor", "nand", "nor", "eqv", "first", "last"};
    struct Case {
        int convert, preop, chanop;
    } cases[] = {
        {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {1, 4, 0},
        {1, 5, 0}, {1, 6, 0}, {1, 0, 1}, {1, 0, 2}, {1, 0, 3}, {1, 0, 4}, {1, 0, 5},
        {1, 0, 6}, {1, 0, 7}, {1, 0, 8}, {0, 2, 7}, {2, 5, 3},
    };
    for (const Case &k : cases) {
        const std::string what = std::string(converts[k.convert]) + " " + preops[k.preop] + " " +
                                 combines[k.chanop];
        SCOPED_TRACE(what);
        // Bounds given upside down behave as 0 .. 1.
        ASSERT_EQ(runErrors("opparm lg bound 1 0 convert " + std::to_string(k.convert) + " preop " +
                      std::to_string(k.preop) + " chanop " + std::to_string(k.chanop)),
                  "");
        const int flag = lg->getAlternation();
        const CL_Clip *clip = cook("lg");
        ASSERT_NE(clip, nullptr) << errors("lg");
        std::string got = "[";
        for (int t = 0; t < clip->getNumTracks(); t++)
            got += (t ? "," : "") + ref.list(samples(clip, t));
        ref.add("logic", what,
                "\"channels\":[" + ref.list(a) + "," + ref.list(b) + "," + ref.list(c) +
                    "],\"convert\":\"" + converts[k.convert] + "\",\"preop\":\"" +
                    preops[k.preop] + "\",\"chanop\":\"" + combines[k.chanop] +
                    "\",\"bounds\":[1,0],\"flag\":" + std::to_string(flag),
                got + "]");
    }
    EXPECT_TRUE(ref.check(dir));
}

TEST_F(CHOP_LogicTest, WorkedCasesInputsAndLiveNames)
{
    // Toggle 0,1,1,0,1 -> 0,1,1,1,0; Last Two On over a, b, c, a.
    source("t", {"x"}, {{0, 1, 1, 0, 1}});
    ASSERT_EQ(runErrors("opadd logic lg\nopwire t -0 lg\nopparm lg preop 2"), "");
    EXPECT_EQ(samples(cook("lg"), 0), (std::vector<float>{0, 1, 1, 1, 0}));
    source("abc", {"a", "b", "c"},
           {{0, 1, 1, 1, 1, 1, 0, 1}, {0, 0, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 1, 1, 1}});
    auto *lg = dynamic_cast<CHOP_Logic *>(node("lg"));
    ASSERT_EQ(runErrors("opwire abc -0 lg\nopparm lg preop 4"), "");
    ASSERT_EQ(lg->getAlternation(), 0);
    const CL_Clip *clip = cook("lg");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(samples(clip, 0), (std::vector<float>{0, 1, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(samples(clip, 1), (std::vector<float>{0, 0, 1, 1, 1, 1, 1, 0}));
    EXPECT_EQ(samples(clip, 2), (std::vector<float>{0, 0, 0, 1, 1, 1, 1, 1}));
    // Four turn-ons flipped the flag back; it is never reset by a cook.
    EXPECT_EQ(lg->getAlternation(), 0);

    // Two inputs combined: Or per channel; by name the partner is the
    // channel of the same name.
    source("p", {"x", "y"}, {{0, 1, 0, 0}, {0, 0, 0, 1}});
    source("q", {"y", "x"}, {{0, 0, 1, 0}, {1, 0, 0, 0}});
    ASSERT_EQ(runErrors("opwire p -0 lg\nopwire q -1 lg\nopparm lg preop 0 chopop 2"), "");
    clip = cook("lg");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(samples(clip, 0), (std::vector<float>{0, 1, 1, 0}));
    EXPECT_EQ(samples(clip, 1), (std::vector<float>{1, 0, 0, 1}));
    ASSERT_EQ(runErrors("opparm lg match 1"), "");
    clip = cook("lg");
    EXPECT_EQ(samples(clip, 0), (std::vector<float>{1, 1, 0, 0}));
    EXPECT_EQ(samples(clip, 1), (std::vector<float>{0, 0, 1, 1}));

    // Live names: every channel of every input, repeats numbered.
    source("r", {"tx", "ty"}, {{1}, {1}});
    source("s", {"tx"}, {{1}});
    ASSERT_EQ(runErrors("opwire r -0 lg\nopwire s -1 lg\nopparm lg chopop 0 match 0"), "");
    std::vector<std::string> names;
    OP_Context ctx(0);
    lg->getLiveChannels(names, ctx);
    EXPECT_EQ(names, (std::vector<std::string>{"tx", "ty", "tx1"}));
    names.clear();
    ASSERT_EQ(runErrors("opparm lg chanop 1"), "");
    lg->getLiveChannels(names, ctx);
    EXPECT_EQ(names, (std::vector<std::string>{"tx", "tx1"}));
}

// The pre-operations poll the cook's interrupt on the first of every
// 65536 samples of each channel; an interrupt skips the rest of the cook
// and leaves the output as it was.
TEST_F(CHOP_LogicTest, PreOperationsPollTheRequestsInterrupt)
{
    std::vector<float> x(100000, 0.0f), y(100000, 1.0f);
    source("in", {"x", "y"}, {x, y});
    ASSERT_EQ(runErrors("opadd logic lg\nopwire in -0 lg"), "");
    auto *lg = dynamic_cast<CHOP_Logic *>(node("lg"));
    UT_Interrupt own;
    own.setEnabled(1, 0);
    kvtest::pollLabel() = "Performing Logic Operation(s)";
    own.setCallback(kvtest::countLabelPolls);
    struct Case {
        int preop;
        int polls;
    } cases[] = {{0, 0}, {1, 4}, {5, 4}, {3, 2}, {4, 2}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.preop);
        ASSERT_EQ(runErrors("opparm lg preop " + std::to_string(k.preop)), "");
        kvtest::labelPolls() = -1;
        kvtest::raiseOnOpen() = false;
        OP_Context request(0);
        request.interrupt = &own;
        const CL_Clip *clip = lg->getCookedClip(&request);
        ASSERT_NE(clip, nullptr);
        // The opening of the operation polls once itself.
        EXPECT_EQ(kvtest::labelPolls() - 1, k.polls);
        if (k.preop == 0)
            continue;
        // Interrupted at the first poll: the last cook's output stays.
        const std::vector<float> before = samples(clip, 1);
        ASSERT_EQ(runErrors("opparm lg preop 0"), "");
        ASSERT_EQ(runErrors("opparm lg preop " + std::to_string(k.preop)), "");
        kvtest::raiseOnOpen() = true;
        OP_Context again(0);
        again.interrupt = &own;
        lg->getCookedClip(&again);
        EXPECT_TRUE(lg->flags().word & OP_FLAG_INTERRUPTED);
        EXPECT_EQ(own.getDepth(), 0);
        EXPECT_EQ(samples(lg->getClip(), 1), before);
    }
    own.setCallback(nullptr);
    kvtest::raiseOnOpen() = false;
    kvtest::pollLabel() = nullptr;
}

// Radio Button and Last Two On store each channel's value at the end of the
// range as its previous value. Storing it only for the channels examined at
// each sample (those after the selection keep older values) would make a
// range cooked in slices differ from the same range cooked whole: when a
// and b turn on together at the last sample of a slice, b is not examined
// there and keeps "off" as its previous value, so at the next slice's first
// sample it would count as turning on and take the selection, although it
// did not turn on again (whole, a keeps it). The fixture below has that at
// sample 2; the random channels many more such meetings.
TEST_F(CHOP_LogicTest, SlicesEqualTheWholeClip)
{
    std::vector<float> a, b;
    unsigned s = 7;
    for (int i = 0; i < 600; i++) {
        s = s * 1103515245u + 12345u;
        a.push_back((float)((s >> 16) % 3) - 0.5f);
        b.push_back((s >> 20) % 5 == 0 ? 1.0f : 0.0f);
    }
    // a and b on together at sample 2, b staying on: Radio Button gives a
    // alone from sample 2 on (worked by hand from the rule).
    const std::vector<float> meetA = {0, 0, 1, 1, 1, 1}, meetB = {0, 0, 1, 1, 1, 1};
    struct Case {
        const char *parms;
        bool meet;
    } cases[] = {{"preop 2 chanop 0", false}, {"preop 5 chanop 3", false},
                 {"preop 0 chanop 7", false}, {"preop 3 chanop 0", false},
                 {"preop 4 chanop 0", false}, {"preop 3 chanop 0", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.parms) + (c.meet ? " (meeting)" : " (random)"));
        const size_t count = c.meet ? meetA.size() : a.size();
        if (c.meet)
            source("in", {"a", "b"}, {meetA, meetB});
        else
            source("in", {"a", "b"}, {a, b});
        ASSERT_EQ(runErrors(std::string("opadd logic lg\nopwire in -0 lg\nopparm lg ") +
                            c.parms),
                  "");
        const CL_Clip *clip = cook("lg");
        ASSERT_NE(clip, nullptr);
        std::vector<std::vector<float>> whole;
        for (int t = 0; t < clip->getNumTracks(); t++)
            whole.push_back(samples(clip, t));
        if (c.meet) {
            ASSERT_EQ(whole.size(), 2u);
            EXPECT_EQ(whole[0], (std::vector<float>{0, 0, 1, 1, 1, 1}));
            EXPECT_EQ(whole[1], (std::vector<float>{0, 0, 0, 0, 0, 0}));
        }
        const auto got = cookSlicedTracks("lg", (int)count, 0.0f);
        ASSERT_EQ(got.size(), whole.size());
        for (size_t t = 0; t < whole.size(); t++) {
            SCOPED_TRACE(t);
            ASSERT_EQ(whole[t].size(), count);
            ASSERT_EQ(got[t].second.size(), count);
            for (size_t i = 0; i < count; i++)
                ASSERT_EQ(got[t].second[i], whole[t][i]) << i;
        }
        ASSERT_EQ(runErrors("oprm lg"), "");
    }
}

// An unscoped channel makes no output channel, so it is not live either:
// listed, it would name the sliced output track that holds the next
// channel's values.
TEST_F(CHOP_LogicTest, UnscopedChannelsAreNotLive)
{
    source("in", {"ty", "tx"}, {std::vector<float>(40, 1.0f), std::vector<float>(40, 0.0f)});
    ASSERT_EQ(runErrors("opadd logic lg\nopwire in -0 lg\nopparm lg scope tx"), "");
    auto *lg = dynamic_cast<CHOP_Logic *>(node("lg"));
    std::vector<std::string> names;
    OP_Context ctx(0);
    lg->getLiveChannels(names, ctx);
    EXPECT_EQ(names, (std::vector<std::string>{"tx"}));
    const auto got = cookSliced("lg", 30);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got.count("tx"), 1u);
    for (size_t i = 0; i < 30; i++)
        EXPECT_EQ(got.at("tx")[i], 0.0f) << i;
}

TEST_F(CHOP_LogicTest, ScriptsRunAsSynthContentUpToACap)
{
    std::vector<float> x(1500, 0.0f);
    for (int i = 0; i < 10; i++)
        x[(size_t)i] = 1;
    source("in", {"a"}, {x});
    ASSERT_EQ(runErrors("opadd logic lg\nopwire in -0 lg\nopparm lg scripton 'set -g LOGICI = $I'"), "");
    auto *lg = dynamic_cast<CHOP_Logic *>(node("lg"));
    ASSERT_NE(cook("lg"), nullptr);
    // Once per on sample.
    EXPECT_EQ(lg->getScriptRuns(), 10);
    // A script may not delete nodes while the Logic cooks.
    ASSERT_EQ(runErrors("opparm lg scripton 'oprm in'"), "");
    cook("lg");
    EXPECT_NE(node("in"), nullptr);
    // Past the cap the rest are skipped with a warning: a script run per
    // sample of a long clip would otherwise hold the frame with commands.
    ASSERT_EQ(runErrors("opparm lg scripton '' scriptoff 'set -g LOGICJ = 1'"), "");
    ASSERT_NE(cook("lg"), nullptr);
    EXPECT_EQ(lg->getScriptRuns(), CHOP_LOGIC_SCRIPT_CAP);
    EXPECT_NE(errors("lg").find("skipped"), std::string::npos) << errors("lg");
}

// A Logic operator in a track network running a line of 66 refused
// commands on every rise of a square wave: the refusals are counted and
// told once, and the scripts stop once the cook's frame budget is used up.
TEST_F(CHOP_LogicTest, ScriptsAreHeldToTheFramesBudgetAndRefusalsAreCheap)
{
    std::vector<float> x(1500, 0.0f);
    for (size_t i = 0; i < x.size(); i += 2)
        x[i] = 1;
    source("in", {"a"}, {x});
    std::string line;
    for (int i = 0; i < 66; i++)
        line += (i ? "; " : "") + std::string("oprm in");
    ASSERT_EQ(runErrors("opadd logic lg\nopwire in -0 lg\nopparm lg scriptoffon '" +
                        line + "'"),
              "");
    auto *lg = dynamic_cast<CHOP_Logic *>(node("lg"));
    CMD_Manager *m = director->getCommandManager();
    std::ostringstream told;
    std::ostream *savedErr = m->setErrorStream(&told);
    m->startFrame();
    const long long before = m->getRefusedCount();
    // The refusals are the node's error: it cooks to no clip.
    cook("lg");
    // Every off-to-on step: the first sample has no step before it.
    EXPECT_EQ(lg->getScriptRuns(), 749);
    EXPECT_EQ(m->getRefusedCount() - before, 749 * 66);
    EXPECT_EQ(told.str(),
              "Error:  oprm: not allowed while an expression is evaluated\n");
    EXPECT_NE(node("in"), nullptr);

    // Scripts that take their time stop once the frame's tenth of a
    // second is spent, not after 749 pauses.
    ASSERT_EQ(runErrors("opparm lg scriptoffon 'sleep 20'"), "");
    m->getCookBudget().setLimits(0, 0.1);
    m->startFrame();
    cook("lg", 1.0f);
    m->getCookBudget().setLimits(UT_FrameBudget::DEFAULT_EVALUATIONS,
                                 UT_FrameBudget::DEFAULT_SECONDS);
    m->setErrorStream(savedErr);
    EXPECT_GT(lg->getScriptRuns(), 0);
    EXPECT_LT(lg->getScriptRuns(), 100);
    EXPECT_NE(errors("lg").find("Stopped: the frame's cooks used up their "
                                "budget"),
              std::string::npos)
        << errors("lg");
}

TEST_F(CHOP_LogicTest, CookEveryFrameRegistration)
{
    source("in", {"a"}, {{1}});
    const int before = UTgetPlayState()->getCallbackCount();
    ASSERT_EQ(runErrors("opadd logic lg\nopwire in -0 lg"), "");
    // A new node is registered until its first cook reads the toggle.
    EXPECT_EQ(UTgetPlayState()->getCallbackCount(), before + 1);
    cook("lg");
    EXPECT_EQ(UTgetPlayState()->getCallbackCount(), before);
    ASSERT_EQ(runErrors("opparm lg cookalways 1"), "");
    EXPECT_EQ(UTgetPlayState()->getCallbackCount(), before + 1);
    const int cooks = node("lg")->getCookCount();
    UTgetPlayState()->setFrame(5);
    UTgetPlayState()->setFrame(6);
    EXPECT_GT(node("lg")->getCookCount(), cooks);
    ASSERT_EQ(runErrors("oprm lg"), "");
    EXPECT_EQ(UTgetPlayState()->getCallbackCount(), before);
}

TEST_F(CHOP_LogicTest, SavedEntry)
{
    source("in", {"a"}, {{1}});
    ASSERT_EQ(runErrors("opadd logic lg\nopwire in -0 lg"), "");
    auto *lg = dynamic_cast<CHOP_Logic *>(node("lg"));
    auto load = [&](const std::string &body, int binary) {
        std::istringstream in(body);
        UTgetErrorManager()->clearErrors();
        lg->getErrorManager().clearErrors();
        return lg->loadEntry(in, binary, binary ? "blogic" : "logic", (long long)body.size(), "");
    };
    const std::string clip = "{ rate = 30 tracklength = 2 tracks = 1 { name = a data = 1 0 } }";
    // Version 2: range, byte, grid 2 samples x 1 row x 2 columns, two
    // cells (one present with three state bytes), selections.
    EXPECT_LT(load("2 0 2 1  2 1 2 0 1 2  1 3 1 1 9  0  2  2 5 65535  1 3  1 " + clip, 0),
              UT_SEVERITY_ERROR);
    EXPECT_EQ(lg->getGrid().columns, 2);
    EXPECT_EQ(lg->getGrid().cells[0].previous, 1);
    EXPECT_EQ(lg->getGrid().cells[0].toggle, 1);
    EXPECT_EQ(lg->getAlternation(), 1);
    EXPECT_FLOAT_EQ((*lg->getClip()->getTrack(0))(0), 1);
    // Binary: version 3 with its flag 0 carries nothing more; a grid cut
    // short fails.
    std::ostringstream bin;
    auto w = [&](int32_t v) { UTwrite(bin, &v, 1); };
    w(3);
    w(0);
    EXPECT_LT(load(bin.str(), 1), UT_SEVERITY_ERROR);
    EXPECT_EQ(lg->getGrid().columns, 2);
    bin.str("");
    w(3);
    w(1);
    w(0);
    w(2);
    bin.put(1);
    for (int32_t v : {2, 1, 1, 0, 0, 1})
        w(v);
    w(1);
    EXPECT_GE(load(bin.str(), 1), UT_SEVERITY_ERROR);
    // Counts beyond what the entry holds are refused before allocating.
    const char *bad[] = {
        "2 0 2 1  2 1 1000000 0 0 1000000",      // cells past the bytes left
        "2 0 2 1  2000000000 4 4 0 0 16",        // samples x cells past the budget
        "2 0 2 1  2 1 1 0 0 2",                  // cell count not rows x columns
        "2 0 2 1  2 1 1 0 0 1  1 2000000000 1",  // state bytes past the end
        "2 0 2 1  2 1 1 0 0 1  0  1 900000000",  // selection past the end
    };
    for (const char *b : bad) {
        SCOPED_TRACE(b);
        EXPECT_GE(load(b, 0), UT_SEVERITY_ERROR);
    }
    testing::internal::CaptureStderr();
    load("7 1 2 3", 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CHOP_Logic: Unknown version 7"),
              std::string::npos);
}

} // namespace

namespace {

// Binary saved forms written by tests/chop/slice_state_fixtures.py with
// Python's struct from the published layouts.
TEST_F(CHOP_LogicTest, BinaryFormsWrittenByPythonLoad)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/chop/slice_state_fixtures.py' '" + dir.file("") + "'"),
              0);
    source("in", {"a"}, {{1, 0}});
    ASSERT_EQ(runErrors("opadd logic lg\nopadd delay d\nopadd envelope en\n"
                  "opwire in -0 lg\nopwire in -0 d\nopwire in -0 en"),
              "");
    auto load = [&](const char *nodeName, const char *file, const char *entry) {
        std::ifstream f(dir.file(file), std::ios::binary);
        std::stringstream body;
        body << f.rdbuf();
        const std::string s = body.str();
        std::istringstream in(s);
        UTgetErrorManager()->clearErrors();
        CHOP_Node *n = node(nodeName);
        n->getErrorManager().clearErrors();
        return n->loadEntry(in, 1, entry, (long long)s.size(), "");
    };
    auto checkClip = [&](const char *nodeName) {
        const CL_Clip *clip = node(nodeName)->getClip();
        ASSERT_NE(clip, nullptr);
        ASSERT_NE(clip->getTrack("a"), nullptr);
        EXPECT_FLOAT_EQ(clip->getRate(), 30);
        EXPECT_EQ(samples(clip, 0), (std::vector<float>{1.5f, -2}));
    };
    EXPECT_LT(load("d", "delay.btsslope", "btsslope"), UT_SEVERITY_ERROR) << errors("d");
    auto *ds = dynamic_cast<CHOP_DelayState *>(
        dynamic_cast<CHOP_Delay *>(node("d"))->getState(0));
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(ds->getName(), "a");
    EXPECT_EQ(ds->unused[1], 8);
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ds->history[k]->getMode(), 3);
        EXPECT_EQ(ds->history[k]->getCapacity(), 3);
        EXPECT_FLOAT_EQ(ds->history[k]->getSlot(2), 3.0f * (float)k + 3);
    }
    checkClip("d");

    EXPECT_LT(load("en", "envelope.btsenvlp", "btsenvlp"), UT_SEVERITY_ERROR) << errors("en");
    auto *es = dynamic_cast<CHOP_EnvelopeState *>(
        dynamic_cast<CHOP_Envelope *>(node("en"))->getState(0));
    ASSERT_NE(es, nullptr);
    EXPECT_FLOAT_EQ(es->k, 0.5f);
    EXPECT_FLOAT_EQ(es->b, 0.125f);
    checkClip("en");

    auto *lg = dynamic_cast<CHOP_Logic *>(node("lg"));
    EXPECT_LT(load("lg", "logic.blogic", "blogic"), UT_SEVERITY_ERROR) << errors("lg");
    EXPECT_EQ(lg->getGrid().samples, 2);
    EXPECT_EQ(lg->getGrid().columns, 2);
    EXPECT_EQ(lg->getGrid().combineChops, 1);
    EXPECT_EQ(lg->getGrid().cells[0].previous, 1);
    EXPECT_EQ(lg->getGrid().cells[0].toggle, 1);
    EXPECT_EQ(lg->getAlternation(), 1);
    checkClip("lg");
}

} // namespace

// An output track takes its source track's rules (extend left and right,
// default), sliced as well as whole. Sliced, it keeps the live channel's
// name rather than the source's: the live names are made unique (tx, tx1)
// and the slice states are found by them, which two output tracks both
// renamed tx would break.
TEST_F(CHOP_LogicTest, OutputTracksTakeTheSourceRules)
{
    // The clip file of a source "in", written with the rules.
    source("in", {"x"}, {std::vector<float>(40, 0.0f)});
    const std::string path = dir.file("in.clip");
    {
        std::ofstream out(path);
        out << "{ rate = 30 start = 0 tracklength = 40 tracks = 1\n"
               "{ name = x lefttype = cycle righttype = mirror default = 0.5 data =";
        for (int i = 0; i < 40; i++)
            out << " " << (i % 3 == 0 ? 1 : 0);
        out << " }\n}\n";
    }
    ASSERT_EQ(runErrors("opparm in file ''\nopparm in file '" + path +
                        "'\nopadd logic lg\nopwire in -0 lg"),
              "");
    const CL_Clip *clip = cook("lg");
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->getNumTracks(), 1);
    EXPECT_EQ(clip->getTrack(0)->getLeftExtend(), CL_EXTEND_CYCLE);
    EXPECT_EQ(clip->getTrack(0)->getRightExtend(), CL_EXTEND_MIRROR);

    CH_Manager *m = OPgetRootManager();
    m->setRange(0, 2);
    m->setFramesPerSecond(30);
    ASSERT_EQ(runErrors("opparm lg timeslice 1"), "");
    UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    for (int f = 1; f <= 5; f++) {
        SCOPED_TRACE(f);
        const float t = (f - 1) / 30.0f;
        m->setEvaluateTime(t);
        UTgetPlayState()->setFrame((float)f);
        clip = cook("lg", t);
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->getNumTracks(), 1);
        EXPECT_EQ(clip->getTrack(0)->getLeftExtend(), CL_EXTEND_CYCLE);
        EXPECT_EQ(clip->getTrack(0)->getRightExtend(), CL_EXTEND_MIRROR);
        EXPECT_FLOAT_EQ(clip->getTrack(0)->getDefault(), 0.5f);
    }
    UTgetPlayState()->setState(UT_PlayState::STOPPED);
    ASSERT_EQ(runErrors("opparm lg timeslice 0"), "");
}

// The scripts see the sample's I, V and C: Off To On runs where a channel
// turns on (a at samples 1 and 4, b at 3; the first sample counts as its
// own previous), channel by channel, so the last run is b's at sample 3.
// A text reading I is evaluated again for every sample it runs at.
TEST_F(CHOP_LogicTest, ScriptsSeeTheSampleAndChannel)
{
    source("in", {"a", "b"}, {{0, 1, 1, 0, 1, 0}, {0, 0, 0, 1, 0, 0}});
    ASSERT_EQ(runErrors("opadd logic lg\nopwire in -0 lg\n"
                        "opparm lg scriptoffon 'set -g LOGICS = $C.$I.$V.$NC'"),
              "");
    auto *lg = dynamic_cast<CHOP_Logic *>(node("lg"));
    ASSERT_NE(cook("lg"), nullptr);
    EXPECT_EQ(lg->getScriptRuns(), 3);
    // The scripts run as synth content: their globals are the synth's.
    const char *v = CMDgetManager()->getSynthVariable("LOGICS");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "1.3.1.2");
}
