// A warm cook of a channel operator (the second cook and later, inputs of
// unchanged size) makes no heap call on the cooking thread, and gives the
// samples of the cook before it.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Filter.h"
#include "chop/CHOP_Node.h"
#include "cmd/CMD_Manager.h"
#include "input/UT_PlayState.h"
#include "clip/CL_Clip.h"
#include "op/OP_Director.h"
#include "tests/support/KvAllocCounter.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_Budget.h"

namespace {

class CHOP_WarmCookTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = dynamic_cast<OP_Network *>(ch->createNode("ch", "ch1"));
        ASSERT_NE(net, nullptr);
    }
    CHOP_Node *make(const char *type, const std::string &name)
    {
        return dynamic_cast<CHOP_Node *>(net->createNode(type, name.c_str()));
    }
    // A wave of three channels of samples samples, in sample units.
    CHOP_Node *wave(const std::string &name, int samples)
    {
        CHOP_Node *w = make("wave", name);
        if (!w)
            return nullptr;
        w->setString(UT_String("c[0-2]"), "channelname", 0, 0);
        w->setInt("units", 1, 0, 0);
        w->setFloat("start", 0, 0, 0);
        w->setFloat("end", (float)(samples - 1), 0, 0);
        w->setFloat("period", 37, 0, 0);
        return w;
    }
    static std::vector<std::vector<float>> samples(const CL_Clip *clip)
    {
        std::vector<std::vector<float>> out;
        for (int i = 0; clip && i < clip->getNumTracks(); i++) {
            const CL_Track *t = clip->getTrack(i);
            out.emplace_back(t->getData(), t->getData() + t->getLength());
        }
        return out;
    }
    // The heap calls of the cooking thread during one forced cook.
    static long warmCookCalls(CHOP_Node *n)
    {
        return kvtest::threadHeapCalls([n] { n->forceCook(); });
    }
    OP_Network *net = nullptr;
};

struct WarmCase {
    const char *label;
    const char *type;
    std::function<void(CHOP_Node *)> setup;
    // A wave of one channel feeds the second input.
    bool control = false;
    // The samples of the input waves.
    int samples = 1000;
};

TEST_F(CHOP_WarmCookTest, CommonOperatorsMakeNoHeapCallOnAWarmCook)
{
    const auto none = [](CHOP_Node *) {};
    const auto filter = [](int type, float width) {
        return [type, width](CHOP_Node *n) {
            n->setInt("type", type, 0, 0);
            n->setInt("units", 1, 0, 0);
            n->setFloat("width", width, 0, 0);
        };
    };
    const auto text = [](const char *parm, const char *value) {
        return [parm, value](CHOP_Node *n) { n->setString(UT_String(value), parm, 0, 0); };
    };
    // Both inputs' waves give a channel of one name.
    const auto keepOne = [](int rule) {
        return [rule](CHOP_Node *n) {
            if (auto *k = dynamic_cast<CHOP_Node *>(n->getInput(1)))
                k->setString(UT_String("chan1"), "channelname", 0, 0);
            n->setInt("duplicate", rule, 0, 0);
        };
    };
    const std::vector<WarmCase> cases = {
        // Kernels longer than the direct limit go through the transform.
        {"filter gauss 301 taps", "filter", filter(CHOP_FILTER_GAUSS, 301)},
        {"filter gauss 9 taps", "filter", filter(CHOP_FILTER_GAUSS, 9)},
        {"filter half gauss 129 taps", "filter", filter(CHOP_FILTER_HALFGAUSS, 129)},
        {"filter box", "filter", filter(CHOP_FILTER_BOX, 9)},
        {"filter edge", "filter", filter(CHOP_FILTER_EDGE, 5)},
        {"filter despike", "filter", filter(CHOP_FILTER_DESPIKE, 5)},
        {"null", "null", none},
        {"math", "math", none},
        // Tracks longer than one polled span are combined span by span.
        {"math of long tracks", "math",
         [](CHOP_Node *n) { n->setInt("chopop", 1, 0, 0); }, true, 70000},
        // A constant of one sample is fitted to the wave's range.
        {"math of unequal inputs", "math",
         [](CHOP_Node *n) {
             const std::string name = std::string(n->getName().buffer()) + "k";
             OP_Node *k = n->getParent()->createNode("constant", name.c_str());
             n->setInput(1, k);
             n->setInt("chopop", 1, 0, 0);
         }},
        {"merge", "merge", none},
        // The names the duplicate rules compare, kept between cooks.
        {"merge keep first", "merge", keepOne(1), true},
        {"merge keep last", "merge", keepOne(2), true},
        {"reorder", "reorder", text("numpattern", "2 0 1")},
        {"delete", "delete", text("delscope", "c1")},
        {"rename", "rename", text("renameto", "d*")},
        {"constant", "constant", none},
        {"logic", "logic", none},
        {"warp", "warp", none, true},
        {"lag", "lag", none},
        {"limit", "limit", none},
        {"shift", "shift", none},
        {"trim", "trim", none},
        {"resample", "resample", none},
        {"envelope", "envelope", none},
        {"slope", "slope", none},
        {"select", "select", none},
        {"speed", "speed", none},
        {"spring", "spring", none},
        {"count", "count", none},
        {"delay", "delay", none},
        {"area", "area", none},
        {"extend", "extend", none},
        {"stretch", "stretch", none},
        {"noise", "noise", none},
        {"wave", "wave", none},
        {"pulse", "pulse", none},
        // The blend weights of the gaps between pulses.
        {"pulse linear", "pulse", [](CHOP_Node *n) { n->setInt("interp", 1, 0, 0); }},
        {"pulse ease in ease out", "pulse", [](CHOP_Node *n) { n->setInt("interp", 4, 0, 0); }},
        {"switch", "switch", none},
        {"transform", "transform", none},
        {"shuffle", "shuffle", none},
        {"feedback", "feedback", none},
        {"oscillator", "oscillator", none},
        {"spline bezier", "spline", none},
        {"spline cubic", "spline", [](CHOP_Node *n) { n->setInt("type", 1, 0, 0); }},
        {"cycle", "cycle", [](CHOP_Node *n) { n->setFloat("after", 2, 0, 0); }},
        {"pitch", "pitch", none},
        // Bands below the input's Nyquist frequency.
        {"pitch bands", "pitch",
         [](CHOP_Node *n) {
             n->setInt("mode", 1, 0, 0);
             n->setFloat("prange", 2, 0, 0);
             n->setFloat("prange", 20, 1, 0);
         }},
        {"trigger", "trigger", none},
        // Tails past twice the input's length, mixed back in or kept.
        {"trigger long release mixed", "trigger",
         [](CHOP_Node *n) {
             n->setFloat("release", 30.0f, 0, 0);
             n->setInt("remainder", 2, 0, 0);
         }},
        {"trigger long release extended", "trigger",
         [](CHOP_Node *n) {
             n->setFloat("release", 30.0f, 0, 0);
             n->setInt("remainder", 1, 0, 0);
         }},
        {"sequence", "sequence", none, true},
        {"event", "event", none},
        // The bin width message: the error records of every cook.
        {"spectrum", "spectrum", none},
        // The node pattern expansion of the path.
        {"export", "export", text("path", "t?")},
        // The data channels of the wave made for this case.
        {"fetch", "fetch",
         [](CHOP_Node *n) {
             n->setString(UT_String("ch"), "editor", 0, 0);
             n->setString(UT_String("ch1"), "net", 0, 0);
             n->setString(UT_String((std::string(n->getName().buffer()) + "w").c_str()), "node", 0, 0);
             n->setInt("data", 1, 0, 0);
         },
        },
        // A source path longer than a string holds without the heap.
        {"fetch long path", "fetch",
         [](CHOP_Node *n) {
             const std::string source = std::string(n->getName().buffer()) + "_a_long_source_name";
             OP_Node *w = n->getParent()->createNode("wave", source.c_str());
             ASSERT_NE(w, nullptr);
             n->setString(UT_String("ch"), "editor", 0, 0);
             n->setString(UT_String("ch1"), "net", 0, 0);
             n->setString(UT_String(source.c_str()), "node", 0, 0);
             n->setString(UT_String("chan*"), "path", 0, 0);
             n->setInt("data", 1, 0, 0);
         },
        },
        {"voicesync", "voicesync", none, true},
        // At 8 kHz the voiced library teaches a cycle, so each voice track
        // is analysed for cycles too.
        {"voicesync 8 kHz", "voicesync",
         [](CHOP_Node *n) {
             for (int i = 0; i < 2; i++)
                 if (auto *w = dynamic_cast<CHOP_Node *>(n->getInput(i))) {
                     w->setFloat("rate", 8000, 0, 0);
                     w->setFloat("period", 53, 0, 0);
                 }
         },
         true},
    };
    for (const WarmCase &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string p = std::string("n") + std::to_string(&c - cases.data());
        CHOP_Node *src = wave(p + "w", c.samples);
        CHOP_Node *n = make(c.type, p);
        ASSERT_NE(src, nullptr);
        ASSERT_NE(n, nullptr);
        n->setInput(0, src);
        if (c.control) {
            CHOP_Node *k = wave(p + "k", c.samples);
            ASSERT_NE(k, nullptr);
            k->setString(UT_String("r"), "channelname", 0, 0);
            n->setInput(1, k);
        }
        c.setup(n);
        // Each case's cooks are a frame of their own, as the player's
        // frames are: the cook budget counts the seconds of a frame's
        // cooks, and the cases' cooks at one time, one after the other,
        // added up to a frame's seconds on a loaded machine.
        CH_Manager::getCurrent()->getCookBudget().start(0.0);
        OP_Context ctx(0);
        CL_Clip *clip = n->getCookedClip(&ctx);
        ASSERT_NE(clip, nullptr);
        ASSERT_GT(clip->getNumTracks(), 0);
        const auto first = samples(clip);
        n->forceCook();
        EXPECT_EQ(warmCookCalls(n), 0);
        EXPECT_EQ(samples(n->getClip()), first);
    }
}

// A network cooked once a frame, its waves' phase following the time: the
// frames after the first make no heap call on the cooking thread.
TEST_F(CHOP_WarmCookTest, NetworkCookedPerFrameMakesNoHeapCall)
{
    CMD_Manager *cmd = director->getCommandManager();
    CHOP_Node *all = make("merge", "all");
    ASSERT_NE(all, nullptr);
    for (int m = 0; m < 2; m++) {
        CHOP_Node *merge = make("merge", "m" + std::to_string(m));
        ASSERT_NE(merge, nullptr);
        for (int k = 0; k < 4; k++) {
            const std::string name = "g" + std::to_string(m * 4 + k);
            CHOP_Node *g = make(k % 2 ? "wave" : "constant", name);
            ASSERT_NE(g, nullptr);
            if (k % 2) {
                g->setFloat("end", 0.1f, 0, 0);
                cmd->execute(("chadd /ch/ch1/" + name + " phase").c_str());
                cmd->execute(("chkey -t 0 -F '$T' /ch/ch1/" + name + "/phase").c_str());
            }
            merge->setInput(k, g);
        }
        all->setInput(m, merge);
    }
    auto frame = [&](int f) {
        const float t = f / 60.0f;
        cmd->setEvaluateTime(t);
        OP_Context ctx(t);
        return all->getCookedClip(&ctx);
    };
    ASSERT_NE(frame(1), nullptr);
    ASSERT_NE(frame(2), nullptr);
#ifndef KV_NO_MALLOC_COUNT
    kvtest::allocationCount = 0;
    kvtest::allocationThreadOnly = true;
    kvtest::countThisThread(true);
    kvtest::allocationCounting = true;
#endif
    const CL_Clip *clip = frame(3);
#ifndef KV_NO_MALLOC_COUNT
    kvtest::allocationCounting = false;
    kvtest::countThisThread(false);
    kvtest::allocationThreadOnly = false;
    EXPECT_EQ(kvtest::allocationCount, 0);
#endif
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getNumTracks(), 8);
}

// A chain of time-sliced operators (noise, delay, envelope, logic, delay)
// cooked once a frame while playing: the frames after the first few make
// no heap call on the cooking thread.
TEST_F(CHOP_WarmCookTest, SlicedChainCookedPerFrameMakesNoHeapCall)
{
    CMD_Manager *cmd = director->getCommandManager();
    CH_Manager *m = OPgetRootManager();
    m->setFramesPerSecond(60);
    m->setRange(0, 100);
    UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    for (const char *line :
         {"opcf /ch/ch1", "opadd noise n", "opparm n timeslice 1 rate 60 channelname 'a b c'",
          "opadd delay d", "opwire n -0 d",
          "opparm d timeslice 1 numcopies 2 delay1 0.25 delay2 0.5 gain2 -0.5",
          "opadd envelope e", "opwire d -0 e", "opparm e timeslice 1 width 0.2",
          "opadd logic l", "opwire e -0 l",
          "opparm l timeslice 1 preop 2 convert 2 bound 0.3 2", "opadd delay f",
          "opwire l -0 f", "opparm f timeslice 1 delay1 0.1"})
        cmd->execute(line);
    auto *end = dynamic_cast<CHOP_Node *>(net->findChild("f"));
    ASSERT_NE(end, nullptr);
    auto frame = [&](int f) {
        const float t = f / 60.0f;
        m->setEvaluateTime(t);
        UTgetPlayState()->setFrame((float)(f + 1));
        OP_Context ctx(t);
        return end->getCookedClip(&ctx);
    };
    for (int f = 0; f < 8; f++)
        ASSERT_NE(frame(f), nullptr);
    // Frames 8 .. 11, then frames after the play head went back to an
    // earlier frame, where the slices start again: once such a restart
    // has been seen, the next ones reuse the running states and tracks.
    const int counted[][2] = {{8, 12}, {20, 140}, {20, 140}, {140, 900}};
    for (int f = 12; f < 140; f++)
        ASSERT_NE(frame(f), nullptr);
    for (int f = 20; f < 140; f++)
        ASSERT_NE(frame(f), nullptr);
    for (const auto &span : counted) {
        SCOPED_TRACE(span[0]);
        long calls = 0;
        for (int f = span[0]; f < span[1]; f++) {
#ifndef KV_NO_MALLOC_COUNT
            kvtest::allocationCount = 0;
            kvtest::allocationThreadOnly = true;
            kvtest::countThisThread(true);
            kvtest::allocationCounting = true;
#endif
            const CL_Clip *clip = frame(f);
#ifndef KV_NO_MALLOC_COUNT
            kvtest::allocationCounting = false;
            kvtest::countThisThread(false);
            kvtest::allocationThreadOnly = false;
            if (kvtest::allocationCount)
                ADD_FAILURE() << "frame " << f << ": " << kvtest::allocationCount;
            calls += kvtest::allocationCount;
#endif
            ASSERT_NE(clip, nullptr);
            EXPECT_EQ(clip->getNumTracks(), 3);
        }
        EXPECT_EQ(calls, 0);
    }
    UTgetPlayState()->setState(UT_PlayState::STOPPED);
}

// Time-sliced operators whose slices start again when the play head is
// rewound: the channel states of the restart are reset in place, so a
// restart once warm makes no heap call, and the frames after it are those
// of a node that never played before, bit for bit.
TEST_F(CHOP_WarmCookTest, RewoundSlicesMatchAFreshNodeWithoutHeapCalls)
{
    CMD_Manager *cmd = director->getCommandManager();
    CH_Manager *m = OPgetRootManager();
    m->setFramesPerSecond(60);
    m->setRange(0, 100);
    struct Case {
        const char *label;
        // Commands making the chain, "%" standing for the chain's prefix;
        // the chain ends at the node named %end.
        std::vector<std::string> lines;
        // The states restart in place (the filter's streaming filters are
        // made anew).
        bool inPlace = true;
    };
    const auto single = [](const char *type, const char *parms) {
        return std::vector<std::string>{
            "opadd wave %w", "opparm %w channelname 'a b' period 0.37 rate 60",
            std::string("opadd ") + type + " %end", "opwire %w -0 %end",
            std::string("opparm %end timeslice 1 ") + parms};
    };
    const std::vector<Case> cases = {
        {"noise delay envelope logic delay",
         {"opadd noise %n", "opparm %n timeslice 1 rate 60 channelname 'a b c'",
          "opadd delay %d", "opwire %n -0 %d",
          "opparm %d timeslice 1 numcopies 2 delay1 0.25 delay2 0.5 gain2 -0.5",
          "opadd envelope %e", "opwire %d -0 %e", "opparm %e timeslice 1 width 0.2",
          "opadd logic %l", "opwire %e -0 %l",
          "opparm %l timeslice 1 preop 2 convert 2 bound 0.3 2", "opadd delay %end",
          "opwire %l -0 %end", "opparm %end timeslice 1 delay1 0.1"}},
        {"noise", {"opadd noise %end", "opparm %end timeslice 1 rate 60 channelname 'a b'"}},
        {"delay", single("delay", "numcopies 3 delay1 0.05 delay2 0.2 delay3 0.4 gain3 0.5")},
        {"envelope", single("envelope", "width 0.1")},
        {"logic", single("logic", "preop 2 convert 2 bound 0.3 2")},
        {"lag", single("lag", "lag 0.2 0.3")},
        {"limit", single("limit", "type 1 max 0.4")},
        {"count", single("count", "")},
        {"slope", single("slope", "")},
        {"speed", single("speed", "")},
        {"spring", single("spring", "springk 200 dampingk 4")},
        {"area", single("area", "")},
        {"hold",
         {"opadd wave %w", "opparm %w channelname 'a b' period 0.37 rate 60", "opadd wave %c",
          "opparm %c channelname c period 0.23 rate 60", "opadd hold %end",
          "opwire %w -0 %end", "opwire %c -1 %end", "opparm %end timeslice 1"}},
        {"filter", single("filter", "width 0.1"), false},
        {"trigger", single("trigger", "threshup 0.5 attack 0.1 decay 0.1")},
        {"oscillator", single("oscillator", "")},
        {"timing", {"opadd timing %end", "opparm %end timeslice 1"}},
    };
    auto make = [&](const Case &c, const std::string &prefix) {
        cmd->execute("opcf /ch/ch1");
        for (std::string line : c.lines) {
            for (size_t at; (at = line.find('%')) != std::string::npos;)
                line.replace(at, 1, prefix);
            cmd->execute(line.c_str());
        }
        return dynamic_cast<CHOP_Node *>(net->findChild((prefix + "end").c_str()));
    };
    auto cook = [&](CHOP_Node *end, int f) {
        const float t = f / 60.0f;
        m->setEvaluateTime(t);
        UTgetPlayState()->setFrame((float)(f + 1));
        OP_Context ctx(t);
        return end->getCookedClip(&ctx);
    };
    // Plays frames 0 .. 49 after rewinding to frame 0; the samples of each.
    auto play = [&](CHOP_Node *end, long *restartCalls) {
        std::vector<std::vector<std::vector<float>>> out;
        UTgetPlayState()->setState(UT_PlayState::REWOUND);
#ifndef KV_NO_MALLOC_COUNT
        kvtest::allocationCount = 0;
        kvtest::allocationThreadOnly = true;
        kvtest::countThisThread(true);
        kvtest::allocationCounting = true;
#endif
        cook(end, 0);
#ifndef KV_NO_MALLOC_COUNT
        kvtest::allocationCounting = false;
        kvtest::countThisThread(false);
        kvtest::allocationThreadOnly = false;
        if (restartCalls)
            *restartCalls = kvtest::allocationCount;
#else
        (void)restartCalls;
#endif
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
        for (int f = 0; f < 50; f++)
            out.push_back(samples(cook(end, f)));
        return out;
    };
    int made = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string p = "r" + std::to_string(made++);
        CHOP_Node *kept = make(c, p + "k");
        ASSERT_NE(kept, nullptr);
        play(kept, nullptr);
        const auto second = play(kept, nullptr);
        long calls = -1;
        const auto third = play(kept, &calls);
        CHOP_Node *fresh = make(c, p + "f");
        ASSERT_NE(fresh, nullptr);
        const auto expected = play(fresh, nullptr);
        ASSERT_EQ(expected.size(), 50u);
        ASSERT_FALSE(expected.back().empty());
        EXPECT_EQ(second, expected);
        EXPECT_EQ(third, expected);
#ifndef KV_NO_MALLOC_COUNT
        if (c.inPlace) {
            EXPECT_EQ(calls, 0);
        }
#endif
        // Slicing switched off lets the states of its slices go.
        auto *sliced = dynamic_cast<CHOP_TimeSlice *>(kept);
        ASSERT_NE(sliced, nullptr);
        EXPECT_GT(sliced->getNumStates(), 0);
        kept->setInt("timeslice", 0, 0, 0);
        cook(kept, 0);
        EXPECT_EQ(sliced->getNumSpareStates(), 0);
    }
    UTgetPlayState()->setState(UT_PlayState::STOPPED);
}

// Operators that keep their working buffers between cooks, cooked again
// after a change of input length and of a parameter: the result is the one
// of a node cooked for the first time with them.
TEST_F(CHOP_WarmCookTest, KeptBuffersAfterAChangeMatchAFreshNode)
{
    struct Case {
        const char *type;
        std::function<void(CHOP_Node *, int)> setup; // step 0, 1, 2
        bool second;
    };
    const std::vector<Case> cases = {
        {"spline", [](CHOP_Node *n, int s) { n->setFloat("tolerance", 0.05f * (s + 1), 0, 0); },
         false},
        {"cycle",
         [](CHOP_Node *n, int s) {
             n->setFloat("after", 1.5f + s, 0, 0);
             n->setInt("blendmethod", s, 0, 0);
         },
         false},
        {"pitch", [](CHOP_Node *n, int s) { n->setFloat("freqres", 3.0f + s, 0, 0); }, false},
        {"trigger", [](CHOP_Node *n, int s) { n->setFloat("release", 0.1f * s, 0, 0); }, false},
        // A release longer than the input, each remainder in turn.
        {"trigger",
         [](CHOP_Node *n, int s) {
             n->setFloat("release", 30.0f, 0, 0);
             n->setInt("remainder", (s + 1) % 3, 0, 0);
         },
         false},
        {"sequence", [](CHOP_Node *n, int s) { n->setFloat("blendregion", 0.05f * s, 0, 0); },
         true},
    };
    const int lengths[] = {900, 400, 1300};
    int made = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const std::string p = std::string("k") + std::to_string(made++);
        CHOP_Node *src = wave(p + "w", lengths[0]);
        CHOP_Node *kept = make(c.type, p);
        ASSERT_NE(kept, nullptr);
        kept->setInput(0, src);
        if (c.second)
            kept->setInput(1, wave(p + "v", 300));
        OP_Context ctx(0);
        for (int s = 0; s < 3; s++) {
            SCOPED_TRACE(s);
            src->setFloat("end", float(lengths[s] - 1), 0, 0);
            c.setup(kept, s);
            const auto got = samples(kept->getCookedClip(&ctx));

            const std::string f = p + "f" + std::to_string(s);
            CHOP_Node *fresh = make(c.type, f);
            ASSERT_NE(fresh, nullptr);
            fresh->setInput(0, wave(f + "w", lengths[s]));
            if (c.second)
                fresh->setInput(1, wave(f + "v", 300));
            c.setup(fresh, s);
            const auto expected = samples(fresh->getCookedClip(&ctx));
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(got, expected);
        }
    }
}

// The filters' kept buffers serve another width and length: the result is
// the one of a node cooked for the first time with them.
TEST_F(CHOP_WarmCookTest, FilterAfterAChangeOfWidthAndLengthMatchesAFreshNode)
{
    struct Step {
        int type;
        float width;
        int length;
    };
    const Step steps[] = {{CHOP_FILTER_GAUSS, 301, 1000}, {CHOP_FILTER_GAUSS, 129, 400},
                          {CHOP_FILTER_GAUSS, 9, 1200},   {CHOP_FILTER_BOX, 33, 700},
                          {CHOP_FILTER_GAUSS, 517, 1500}};
    CHOP_Node *src = wave("src", 1000);
    CHOP_Node *n = make("filter", "kept");
    ASSERT_NE(src, nullptr);
    ASSERT_NE(n, nullptr);
    n->setInput(0, src);
    n->setInt("units", 1, 0, 0);
    OP_Context ctx(0);
    int i = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(i);
        src->setFloat("end", float(s.length - 1), 0, 0);
        n->setInt("type", s.type, 0, 0);
        n->setFloat("width", s.width, 0, 0);
        const auto got = samples(n->getCookedClip(&ctx));

        CHOP_Node *fsrc = wave("fsrc" + std::to_string(i), s.length);
        CHOP_Node *fresh = make("filter", "fresh" + std::to_string(i));
        ASSERT_NE(fresh, nullptr);
        fresh->setInput(0, fsrc);
        fresh->setInt("units", 1, 0, 0);
        fresh->setInt("type", s.type, 0, 0);
        fresh->setFloat("width", s.width, 0, 0);
        const auto expected = samples(fresh->getCookedClip(&ctx));
        ASSERT_EQ(expected.size(), 3u);
        EXPECT_EQ(expected[0].size(), size_t(s.length));
        EXPECT_EQ(got, expected);
        i++;
    }
}

// Voice Sync keeps its library models while what they are built from is
// unchanged: a library changed in place (same length, so its tracks keep
// their storage) or a changed setting gives a fresh node's result.
TEST_F(CHOP_WarmCookTest, VoiceSyncAfterALibraryChangeMatchesAFreshNode)
{
    struct Step {
        float libraryPeriod;
        int quality;
    };
    const Step steps[] = {{53, 2}, {53, 2}, {21, 2}, {21, 0}, {9, 4}};
    // Waves at 8 kHz: a voice and an unvoiced library of two phonemes,
    // scored without the on/off conversion.
    auto audio = [&](const std::string &name, int samples, float period) {
        CHOP_Node *w = wave(name, samples);
        if (w) {
            w->setFloat("rate", 8000, 0, 0);
            w->setFloat("period", period, 0, 0);
        }
        return w;
    };
    auto voiceSync = [&](const std::string &name, CHOP_Node *voice, CHOP_Node *library,
                         int quality) {
        CHOP_Node *n = make("voicesync", name);
        if (!n)
            return n;
        library->setString(UT_String("ss ff"), "channelname", 0, 0);
        n->setInput(0, voice);
        n->setInput(2, library);
        n->setInt("convert", 0, 0, 0);
        n->setString(UT_String(""), "silencename", 0, 0);
        n->setInt("quality", quality, 0, 0);
        return n;
    };
    CHOP_Node *library = audio("library", 600, steps[0].libraryPeriod);
    ASSERT_NE(library, nullptr);
    CHOP_Node *kept = voiceSync("kept", audio("voice", 2400, 7), library, steps[0].quality);
    ASSERT_NE(kept, nullptr);
    OP_Context ctx(0);
    std::vector<std::vector<float>> previous;
    int changes = 0;
    int i = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(i);
        library->setFloat("period", s.libraryPeriod, 0, 0);
        kept->setInt("quality", s.quality, 0, 0);
        const auto got = samples(kept->getCookedClip(&ctx));

        const std::string f = "fresh" + std::to_string(i);
        CHOP_Node *fresh = voiceSync(f, audio(f + "v", 2400, 7),
                                     audio(f + "l", 600, s.libraryPeriod), s.quality);
        ASSERT_NE(fresh, nullptr);
        const auto expected = samples(fresh->getCookedClip(&ctx));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(got, expected);
        changes += i > 0 && expected != previous;
        previous = expected;
        i++;
    }
    // The steps after the first repeat give other scores each time.
    EXPECT_EQ(changes, 3);
}

} // namespace

// An exporting operator cooked again drives the same components: its
// export pass, run after every cook, makes no heap call either.
TEST_F(CHOP_WarmCookTest, ExportingOperatorMakesNoHeapCallOnAWarmCook)
{
    // Objects whose translates the exporter's tracks name.
    for (int i = 0; i < 3; i++)
        ASSERT_NE(objects->createNode("geo", ("g" + std::to_string(i)).c_str()), nullptr);
    CHOP_Node *src = make("constant", "src");
    ASSERT_NE(src, nullptr);
    src->setString(UT_String("g0:tx g1:ty g2:tz"), "name0", 0, 0);
    src->setFloat("value0", 2.5f, 0, 0);
    src->setExportFlag(1);
    auto driven = [&] {
        int n = 0;
        for (int i = 0; i < 3; i++)
            n += objects->findChild(("g" + std::to_string(i)).c_str())->evalFloat("t", i, 0) == 2.5f;
        return n;
    };
    OP_Context ctx(0);
    ASSERT_NE(src->getCookedClip(&ctx), nullptr);
    ASSERT_EQ(driven(), 3);
    src->forceCook();
    EXPECT_EQ(warmCookCalls(src), 0);
    EXPECT_EQ(driven(), 3);
}

// The Export operator's bindings, made again at each of its cooks, cost no
// heap call once made.
TEST_F(CHOP_WarmCookTest, ExportOperatorMakesNoHeapCallOnAWarmCook)
{
    CHOP_Node *target = wave("target", 10);
    CHOP_Node *src = make("constant", "values");
    CHOP_Node *exporter = make("export", "binder");
    ASSERT_NE(target, nullptr);
    ASSERT_NE(src, nullptr);
    ASSERT_NE(exporter, nullptr);
    src->setString(UT_String("amp"), "name0", 0, 0);
    src->setFloat("value0", 3.0f, 0, 0);
    exporter->setInput(0, src);
    exporter->setString(UT_String("ch"), "editor", 0, 0);
    exporter->setString(UT_String("ch1"), "net", 0, 0);
    exporter->setString(UT_String("target"), "node", 0, 0);
    exporter->setString(UT_String("amp"), "path", 0, 0);
    exporter->setExportFlag(1);
    OP_Context ctx(0);
    ASSERT_NE(exporter->getCookedClip(&ctx), nullptr);
    ASSERT_FLOAT_EQ(target->evalFloat("amp", 0, 0), 3.0f);
    exporter->forceCook();
    EXPECT_EQ(warmCookCalls(exporter), 0);
    EXPECT_FLOAT_EQ(target->evalFloat("amp", 0, 0), 3.0f);
}

