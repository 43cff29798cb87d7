// The budgets every channel operator shares: the synth's memory budget over
// the clips all nodes hold, and the frame's budget of evaluations that
// per-sample expressions and noise harmonics count against. The budgets are
// set small here, so that the hostile shapes (many large generators, a
// run-length file expanding to a huge clip, an expression run per sample,
// many harmonics) are refused without allocating or running much.
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "cmd/CMD_Manager.h"
#include "input/UT_PlayState.h"
#include "op/OP_Director.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_Budget.h"

namespace {

// Sets the budgets for one test and restores them after.
struct BudgetScope {
    explicit BudgetScope(int64_t extraBytes, int64_t evaluations = 0)
        : frame(CH_Manager::getCurrent()->getCookBudget()),
          savedLimit(UT_MemoryBudget::getLimit()),
          savedEvaluations(frame.getEvaluationLimit()),
          savedSeconds(frame.getSecondsLimit())
    {
        UT_MemoryBudget::setLimit(UT_MemoryBudget::getHeld() + extraBytes);
        // The peak of earlier tests in the process is not this test's.
        UT_MemoryBudget::resetPeakHeld();
        if (evaluations > 0)
            frame.setLimits(evaluations, 0.0);
        frame.start(0.0);
    }
    ~BudgetScope()
    {
        UT_MemoryBudget::setLimit(savedLimit);
        frame.setLimits(savedEvaluations, savedSeconds);
        frame.start(0.0);
    }
    UT_FrameBudget &frame;
    int64_t savedLimit;
    int64_t savedEvaluations;
    double savedSeconds;
};

class CHOP_BudgetTest : public kvtest::WiredTree {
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
    static CL_Clip *cook(CHOP_Node *node)
    {
        OP_Context ctx(0);
        return node->getCookedClip(&ctx);
    }
    static std::string errors(CHOP_Node *node)
    {
        UT_String text;
        node->getErrorManager().getErrorMessages(text);
        return text.buffer() ? text.buffer() : "";
    }
    void run(const char *line)
    {
        std::ostringstream out, err;
        director->getCommandManager()->execute(line, 0, &out, &err, 1);
        EXPECT_EQ(err.str(), "") << line;
    }
    // A wave of 4M samples, cooked (null when it fails).
    CHOP_Node *longWave()
    {
        CHOP_Node *wave = make("wave", "long1");
        if (!wave)
            return nullptr;
        wave->setFloat("rate", 419430.4f, 0, 0);
        EXPECT_NE(cook(wave), nullptr) << errors(wave);
        return cook(wave) ? wave : nullptr;
    }
    // Cooks node in a new frame of frame: the cook ends within half a second
    // of this thread's processor time (longer in the slower sanitized builds)
    // and offers no clip. Answers the node's errors.
    static std::string expectStoppedInTime(CHOP_Node *node, UT_FrameBudget &frame)
    {
        frame.start(0.0);
        const double started = kvtest::threadSeconds();
        CL_Clip *clip = cook(node);
        const double seconds = kvtest::threadSeconds() - started;
        EXPECT_LT(seconds, 0.5 * KV_SLOW_BUILD_FACTOR);
        EXPECT_EQ(clip, nullptr);
        return errors(node);
    }
    // A refused node keeps no samples at all, free tracks included.
    static void expectRefused(CHOP_Node *node, const char *text)
    {
        EXPECT_EQ(cook(node), nullptr);
        EXPECT_NE(errors(node).find(text), std::string::npos) << errors(node);
        EXPECT_EQ(node->getOwnClip()->getNumTracks(), 0);
        EXPECT_EQ(node->getOwnClip()->getHeldBytes(), 0);
    }
    kvtest::ScratchDir dir;
    OP_Network *net = nullptr;
};

// Eight generators, each well under the per-node sample budget, share the
// synth's memory budget: those past it are refused, the others keep their
// clips, and a refused node cooks again once memory is given back.
TEST_F(CHOP_BudgetTest, GeneratorsShareOneMemoryBudget)
{
    // 100,000 samples (400 kB) a node, and as much scratch while it
    // cooks; room for three.
    BudgetScope budget(1700000);
    std::vector<CHOP_Node *> waves;
    for (int i = 0; i < 8; i++) {
        CHOP_Node *w = make("wave", ("wave" + std::to_string(i)).c_str());
        ASSERT_NE(w, nullptr);
        w->setFloat("rate", 10000, 0, 0);
        waves.push_back(w);
    }
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        if (i < 3) {
            CL_Clip *clip = cook(waves[(size_t)i]);
            ASSERT_NE(clip, nullptr);
            EXPECT_EQ(clip->getTrackLength(), 100000);
        } else {
            expectRefused(waves[(size_t)i], "memory budget");
        }
    }
    EXPECT_LE(UT_MemoryBudget::getHeld(), UT_MemoryBudget::getLimit());
    // A node that already holds its clip may cook it again in place.
    waves[0]->setFloat("amp", 2, 0, 0);
    ASSERT_NE(cook(waves[0]), nullptr);
    // Deleting a holder gives its bytes back to the others.
    net->destroyNode(waves[1]);
    waves[7]->setFloat("amp", 3, 0, 0);
    ASSERT_NE(cook(waves[7]), nullptr);
}

// A 60-byte run-length clip expands to far more samples than its size: every
// File operator reading it counts the expansion against the one budget.
TEST_F(CHOP_BudgetTest, RunLengthFilesShareOneMemoryBudget)
{
    const std::string path = dir.file("rle.clip");
    {
        std::ofstream out(path);
        out << "{ tracklength = 200000 tracks = 1 { data_rle = @200000 0.5 } }\n";
    }
    BudgetScope budget(2000000); // two clips of 800 kB
    std::vector<CHOP_Node *> files;
    for (int i = 0; i < 4; i++) {
        CHOP_Node *f = make("file", ("file" + std::to_string(i)).c_str());
        ASSERT_NE(f, nullptr);
        f->setString(UT_String(path.c_str()), "file", 0, 0);
        files.push_back(f);
    }
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        if (i < 2) {
            CL_Clip *clip = cook(files[(size_t)i]);
            ASSERT_NE(clip, nullptr);
            EXPECT_EQ(clip->getTrackLength(), 200000);
            EXPECT_FLOAT_EQ((*clip->getTrack(0))(199999), 0.5f);
        } else {
            expectRefused(files[(size_t)i], "File not found.");
        }
    }
    EXPECT_LE(UT_MemoryBudget::getPeakHeld(), UT_MemoryBudget::getLimit());
}

// Work counted per sample stops once the frame's evaluations are used up:
// an expression run per sample, per-sample parameters, harmonics of noise.
// The player goes on: the next frame has a budget of its own.
TEST_F(CHOP_BudgetTest, PerSampleWorkStopsAtTheFrameBudget)
{
    BudgetScope budget(int64_t(1) << 30, 50000);
    CHOP_Node *wave = make("wave", "wave1");
    ASSERT_NE(wave, nullptr);
    wave->setInt("wavetype", 7, 0, 0);
    run("chadd /ch/ch1/wave1 exprs");
    run("chkey -t 0 -F '$I * 2' /ch/ch1/wave1/exprs");
    wave->setFloat("rate", 100000, 0, 0); // a million samples
    expectRefused(wave, "budget of 50000 evaluations");
    EXPECT_LE(budget.frame.getEvaluations(), 50000 + 8);

    director->getCommandManager()->startFrame();
    wave->setFloat("rate", 100, 0, 0); // 1,000 samples
    CL_Clip *clip = cook(wave);
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ((*clip->getTrack(0))(7), 14.0f);

    // A per-sample amplitude of a plain shape counts too.
    director->getCommandManager()->startFrame();
    wave->setInt("wavetype", 0, 0, 0);
    run("chadd /ch/ch1/wave1 amp");
    run("chkey -t 0 -F '$I' /ch/ch1/wave1/amp");
    wave->setFloat("rate", 100000, 0, 0);
    expectRefused(wave, "budget of 50000 evaluations");

    struct Case {
        const char *label;
        int function;
        int harmonics;
    } cases[] = {
        {"harmonic summation", 2, 15},
        {"sparse octaves", 0, 15},
    };
    // A fetched parameter is evaluated (its node cooked) at every sample
    // of a Start/End range.
    director->getCommandManager()->startFrame();
    ASSERT_NE(make("constant", "constant1"), nullptr);
    CHOP_Node *fetch = make("fetch", "fetch1");
    ASSERT_NE(fetch, nullptr);
    run("opparm /ch/ch1/fetch1 editor ch net ch1 node constant1 path value0 range user "
        "units seconds start 0 end 10 sample override rate 100000");
    expectRefused(fetch, "budget of 50000 evaluations");
    director->getCommandManager()->startFrame();
    fetch->setFloat("rate", 100, 0, 0); // samples 0 to 999
    clip = cook(fetch);
    ASSERT_NE(clip, nullptr) << errors(fetch);
    EXPECT_EQ(clip->getTrackLength(), 1000);

    CHOP_Node *noise = make("noise", "noise1");
    ASSERT_NE(noise, nullptr);
    noise->setFloat("rate", 600, 0, 0); // 6,000 samples x 16 = 96,000
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        director->getCommandManager()->startFrame();
        noise->setInt("function", k.function, 0, 0);
        noise->setInt("harmon", k.harmonics, 0, 0);
        expectRefused(noise, "budget of 50000 evaluations");
        // Fewer harmonics fit the next frame.
        director->getCommandManager()->startFrame();
        noise->setInt("harmon", 2, 0, 0);
        ASSERT_NE(cook(noise), nullptr);
    }
}

// The input range functions scan every sample of the channel: an
// Expression running icmax at each of 20000 samples reads 400 million,
// which counted as 20000 evaluations would pass a budget of a million.
// The scans count their samples and the cook stops in time; a short
// input fits.
TEST_F(CHOP_BudgetTest, InputRangeScansCountTheirSamples)
{
    BudgetScope budget(int64_t(1) << 30, 1000000);
    CHOP_Node *wave = make("wave", "wave1");
    CHOP_Node *expr = make("express", "expr1");
    ASSERT_NE(wave, nullptr);
    ASSERT_NE(expr, nullptr);
    expr->setInput(0, wave);
    run("chadd /ch/ch1/expr1 expr0");
    run("chkey -t 0 -F 'icmax(0, 0)' /ch/ch1/expr1/expr0");
    wave->setFloat("rate", 2000, 0, 0); // 20,000 samples
    ASSERT_NE(cook(wave), nullptr) << errors(wave);
    EXPECT_NE(expectStoppedInTime(expr, budget.frame).find("budget of 1000000 evaluations"),
              std::string::npos)
        << errors(expr);

    director->getCommandManager()->startFrame();
    wave->setFloat("rate", 20, 0, 0); // 200 samples
    ASSERT_NE(cook(wave), nullptr) << errors(wave);
    CL_Clip *clip = cook(expr);
    ASSERT_NE(clip, nullptr) << errors(expr);
    EXPECT_EQ(clip->getTrackLength(), 200);
    EXPECT_FLOAT_EQ((*clip->getTrack(0))(0), 1.0f);
}

// Matching channels against name patterns is work of the frame: a
// hundred thousand wildcard words over two thousand channels (a Scope, a
// Select's names) stop at the budget with its error, where every channel
// was compared with every word unseen by it; a range of as many plain
// names is looked up, a unit of work a channel or name, and fits. The
// same patterns over the same channels are refused at once in the next
// frame; changed patterns cook again.
TEST_F(CHOP_BudgetTest, ChannelPatternsStopAtTheFrameBudget)
{
    BudgetScope budget(int64_t(1) << 30, 1000000);
    CHOP_Node *many = make("constant", "many");
    ASSERT_NE(many, nullptr);
    many->setString(UT_String("c[1-2000]"), "name0", 0, 0);
    struct Case {
        const char *type;
        const char *parm;
        int tracksKept; // with the plain names c1 to c5 and the range
    } cases[] = {
        {"extend", "scope", 2000},
        {"select", "path", 5},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.type);
        director->getCommandManager()->startFrame();
        CHOP_Node *node = make(k.type, k.type);
        ASSERT_NE(node, nullptr);
        node->setInput(0, many);
        node->setString(UT_String("zz*[0-99999]"), k.parm, 0, 0);
        expectRefused(node, "budget of 1000000 evaluations");
        // Stopped within the channel or word that passed the budget.
        EXPECT_LE(budget.frame.getEvaluations(), 1000000 + 100000 + 8);
        // Patterns that took the whole budget are refused again at once
        // while neither they nor the channels change (a Scope over a
        // source that cooks every frame spent every frame's budget anew).
        director->getCommandManager()->startFrame();
        node->setParmsChanged();
        expectRefused(node, "budget of 1000000 evaluations");
        EXPECT_LT(budget.frame.getEvaluations(), 1000);

        director->getCommandManager()->startFrame();
        node->setString(UT_String("c[1-5] zz[0-99999]"), k.parm, 0, 0);
        CL_Clip *clip = cook(node);
        ASSERT_NE(clip, nullptr) << errors(node);
        EXPECT_EQ(clip->getNumTracks(), k.tracksKept);
        // Its expansion: a unit a name and one for 16 bytes of them.
        EXPECT_LE(budget.frame.getEvaluations(), 100005 + 800000 / 16 + 2 * 2000 + 8);
    }

    // Expanding a Scope is work too: a range of 200,000 names over a
    // single channel passes a budget of 100,000 evaluations, and a cook
    // that finds the budget used up expands nothing.
    director->getCommandManager()->startFrame();
    budget.frame.setLimits(100000, 0.0);
    CHOP_Node *one = make("constant", "one");
    CHOP_Node *wide = make("extend", "wide");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(wide, nullptr);
    wide->setInput(0, one);
    wide->setString(UT_String("zz[0-199999]"), "scope", 0, 0);
    expectRefused(wide, "budget of 100000 evaluations");
    EXPECT_LE(budget.frame.getEvaluations(), 200000 + 200000 * 9 / 16 + 8);
}

// A wildcard word compares up to the product of its length and a name's:
// a Scope of 4002 characters ("*", 4000 a's, "b") against 100 channels
// whose names are 8001 characters long compared 16 million characters a
// channel, 1.2 s a cook, and was charged 251 units a channel, far under a
// budget of a million. The match now charges what it compared, and the
// cook stops at the budget.
TEST_F(CHOP_BudgetTest, LongWildcardsChargeWhatTheyCompare)
{
    BudgetScope budget(int64_t(1) << 30, 1000000);
    director->getCommandManager()->startFrame();
    CHOP_Node *names = make("constant", "longnames");
    CHOP_Node *node = make("extend", "scoped");
    ASSERT_NE(names, nullptr);
    ASSERT_NE(node, nullptr);
    names->setString(UT_String((std::string(8000, 'a') + "[1-100]").c_str()), "name0", 0, 0);
    node->setInput(0, names);
    node->setString(UT_String(("*" + std::string(4000, 'a') + "b").c_str()), "scope", 0, 0);
    expectRefused(node, "budget of 1000000 evaluations");
}

// The operators whose own parameters are channel name patterns match every
// channel against them: a pattern of 4002 characters against 100 names of
// 8001 characters compared 16 million characters a channel, over a second
// a cook, and charged nothing. The matches are charged now, and the cook
// stops at the budget with its message.
TEST_F(CHOP_BudgetTest, NamePatternParametersChargeWhatTheyCompare)
{
    struct Case {
        const char *type, *pattern, *other, *otherValue, *menu;
        int menuValue;
    } cases[] = {
        {"delete", "delscope", nullptr, nullptr, nullptr, 0},
        {"rename", "renamefrom", "renameto", "x*", nullptr, 0},
        {"reorder", "charpattern", nullptr, nullptr, "method", 1},
        {"cycle", "stepscope", nullptr, nullptr, nullptr, 0},
        // From a spectrum: the suffix follows a star.
        {"spectrum", "magsuffix", nullptr, nullptr, "convert", 1},
    };
    const std::string wild = "*" + std::string(4000, 'a') + "b";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        BudgetScope budget(int64_t(1) << 30, 1000000);
        director->getCommandManager()->startFrame();
        CHOP_Node *names = make("constant", (std::string("names_") + c.type).c_str());
        CHOP_Node *node = make(c.type, c.type);
        ASSERT_NE(names, nullptr);
        ASSERT_NE(node, nullptr);
        names->setString(UT_String((std::string(8000, 'a') + "[1-100]").c_str()), "name0", 0, 0);
        node->setInput(0, names);
        if (c.menu)
            node->setInt(c.menu, c.menuValue, 0, 0);
        if (c.other)
            node->setString(UT_String(c.otherValue), c.other, 0, 0);
        node->setString(UT_String(wild.c_str()), c.pattern, 0, 0);
        expectRefused(node, "budget of 1000000 evaluations");
        // Stopped where the budget ran out: not a whole cook's worth of
        // 100 channels at a million units each.
        EXPECT_LE(budget.frame.getEvaluations(), 2 * 1000000);
    }
}

} // namespace

// Channel operators under a synth's extreme numbers: a pass count that
// would hold the frame for minutes stops at the frame's seconds with the
// budget's error, and extreme finite constants give finite samples or a
// refusal, never NaN, infinity or an undefined conversion.
TEST_F(CHOP_BudgetTest, ExtremeFiniteNumbersStayBoundedAndFinite)
{
    BudgetScope budget(64 << 20);
    budget.frame.setLimits(0, 0.05);
    budget.frame.start(0.0);
    CHOP_Node *wave = make("wave", "wave1");
    ASSERT_NE(wave, nullptr);
    wave->setFloat("rate", 1000, 0, 0);

    CHOP_Node *despike = make("filter", "despike1");
    ASSERT_NE(despike, nullptr);
    despike->setInput(0, wave);
    despike->setInt("type", 6, 0, 0);
    despike->setInt("passes", 1000000000, 0, 0);
    EXPECT_EQ(cook(despike), nullptr);
    EXPECT_NE(errors(despike).find("budget"), std::string::npos) << errors(despike);

    struct Case {
        const char *type;
        const char *parm;
        float value;
    } cases[] = {
        {"spring", "springk", 3e38f}, {"spring", "dampingk", 3e38f},
        {"spring", "mass", 1e-30f},   {"cycle", "blendregion", 1e9f},
        {"cycle", "blendregion", -1e9f}, {"cycle", "before", 3e38f},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.parm);
        budget.frame.start(0.0);
        CHOP_Node *node = make(c.type, (std::string(c.type) + std::to_string(n++)).c_str());
        ASSERT_NE(node, nullptr);
        node->setInput(0, wave);
        node->setFloat(c.parm, c.value, 0, 0);
        if (CL_Clip *clip = cook(node)) {
            for (int t = 0; t < clip->getNumTracks(); t++)
                for (int i = 0; i < clip->getTrackLength(); i++)
                    ASSERT_TRUE(std::isfinite(clip->getTrack(t)->getData()[i])) << "sample " << i;
        } else {
            EXPECT_NE(errors(node), "");
        }
    }
}

// Extreme finite shapes of the channel family: the pitch of a spectrum of
// millions of samples at the finest resolution (each block a transform of
// half a million samples), many pitch bands, a spectrum of the whole input,
// a lag and a spring of extreme constants on a long input. Every cook ends
// within the frame's real budget (the test's is 0.05 s) and every sample
// that comes out is finite.
TEST_F(CHOP_BudgetTest, ExtremeShapesEndWithinTheirBoundWithFiniteSamples)
{
    BudgetScope budget(256 << 20);
    CHOP_Node *wave = longWave();
    ASSERT_NE(wave, nullptr);
    budget.frame.setLimits(0, 0.05);
    struct Case {
        const char *what;
        const char *type;
        std::vector<std::pair<const char *, float>> parms;
    };
    const Case cases[] = {
        {"pitch at the finest resolution", "pitch", {{"freqres", 1}}},
        {"pitch without smoothing", "pitch", {{"freqres", 1}, {"smoothpitch", 0}, {"minlevel", 0}}},
        {"pitch in a million bands", "pitch", {{"mode", 1}, {"division", 1e6f}}},
        {"spectrum of the whole input", "spectrum", {}},
        {"spring of extreme constants", "spring", {{"springk", 3e38f}, {"mass", 1e-30f}}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CHOP_Node *node = make(c.type, (std::string(c.type) + "x" + std::to_string(n++)).c_str());
        ASSERT_NE(node, nullptr);
        node->setInput(0, wave);
        for (const auto &p : c.parms)
            node->setFloat(p.first, p.second, 0, 0);
        budget.frame.start(0.0);
        // The work the cook did, in this thread's processor time (which a
        // loaded machine does not stretch), against the frame's real budget
        // (longer in the slower sanitized builds).
        const double started = kvtest::threadSeconds();
        CL_Clip *clip = cook(node);
        const double seconds = kvtest::threadSeconds() - started;
        EXPECT_LT(seconds, UT_FrameBudget::DEFAULT_SECONDS);
        if (clip) {
            for (int t = 0; t < clip->getNumTracks(); t++)
                for (int i = 0; i < clip->getTrackLength(); i++)
                    ASSERT_TRUE(std::isfinite(clip->getTrack(t)->getData()[i])) << "sample " << i;
        } else {
            EXPECT_NE(errors(node), "");
        }
        net->destroyNode(node);
    }
}

// A lag whose times read the sample index evaluates them at every sample:
// on a long input that work is polled like any other loop, so the cook
// ends within the frame's budget (the test's is 0.05 s) with the budget's
// error instead of running on for seconds.
TEST_F(CHOP_BudgetTest, PerSampleLagTimesStopAtTheFrameBudget)
{
    BudgetScope budget(256 << 20);
    CHOP_Node *wave = longWave();
    ASSERT_NE(wave, nullptr);
    CHOP_Node *lag = make("lag", "lag1");
    ASSERT_NE(lag, nullptr);
    lag->setInput(0, wave);
    for (const char *parm : {"lag1", "lag2", "overshoot1", "overshoot2"}) {
        run((std::string("chadd /ch/ch1/lag1 ") + parm).c_str());
        run((std::string("chkey -t 0 -F '$I * 0 + 0.25' /ch/ch1/lag1/") + parm).c_str());
    }
    budget.frame.setLimits(0, 0.05);
    for (const char *method : {"value", "mag"}) {
        SCOPED_TRACE(method);
        lag->setString(UT_String(method), "lagmethod", 0, 0);
        EXPECT_NE(expectStoppedInTime(lag, budget.frame), "");
    }
}

// Echoes and stamps whose work a synth sets by its counts: a hundred
// echoes at no delay over the long wave are 4e8 multiply-adds, and a
// template triggering every 42 samples of it with a copy of 4194 samples is
// 4e8 additions. Both loops poll the cook's interrupt, so the cook ends
// within the frame's budget (the test's is 0.05 s) with its error instead of
// running on.
TEST_F(CHOP_BudgetTest, LongEchoesAndStampsStopAtTheFrameBudget)
{
    BudgetScope budget(256 << 20);
    CHOP_Node *wave = longWave();
    ASSERT_NE(wave, nullptr);
    CHOP_Node *para = make("para", "para1");
    ASSERT_NE(para, nullptr);
    para->setInput(0, wave);
    para->setInt("filteron", 0, 0, 0);
    para->setInt("echoon", 1, 0, 0);
    para->setInt("postnum", 100, 0, 0);
    para->setFloat("postdelay", 0, 0, 0);

    CHOP_Node *fast = make("wave", "fast1");
    CHOP_Node *copy = make("wave", "copy1");
    ASSERT_NE(fast, nullptr);
    ASSERT_NE(copy, nullptr);
    fast->setFloat("rate", 419430.4f, 0, 0);
    fast->setFloat("period", 0.0001f, 0, 0);
    copy->setFloat("rate", 419430.4f, 0, 0);
    copy->setFloat("end", 0.01f, 0, 0);
    CHOP_Node *stamp = make("copy", "stamp1");
    ASSERT_NE(stamp, nullptr);
    stamp->setInput(0, fast);
    stamp->setInput(1, copy);
    stamp->setFloat("threshold", 0.5f, 0, 0);
    ASSERT_NE(cook(fast), nullptr) << errors(fast);
    ASSERT_NE(cook(copy), nullptr) << errors(copy);

    budget.frame.setLimits(0, 0.05);
    for (CHOP_Node *node : {para, stamp}) {
        SCOPED_TRACE(node->getName());
        const std::string text = expectStoppedInTime(node, budget.frame);
        EXPECT_NE(text.find("budget"), std::string::npos) << text;
    }
}

// Time-sliced, the echo streams every tap through every sample of the
// slice: a million echoes over a slice of 1470 samples are refused with
// the budget's error before they run.
TEST_F(CHOP_BudgetTest, SlicedEchoCountsAreChargedBeforeTheyRun)
{
    BudgetScope budget(256 << 20);
    CHOP_Node *wave = make("wave", "audio1");
    ASSERT_NE(wave, nullptr);
    wave->setFloat("rate", 44100, 0, 0);
    CHOP_Node *para = make("para", "para1");
    ASSERT_NE(para, nullptr);
    para->setInput(0, wave);
    para->setInt("filteron", 0, 0, 0);
    para->setInt("echoon", 1, 0, 0);
    para->setInt("postnum", 1000000, 0, 0);
    para->setFloat("postdelay", 0, 0, 0);
    CH_Manager *m = CH_Manager::getCurrent();
    m->setRange(0, 10);
    m->setFramesPerSecond(30);
    para->setInt("timeslice", 1, 0, 0);
    UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    const double started = kvtest::threadSeconds();
    bool refused = false;
    for (int f = 1; f <= 3 && !refused; f++) {
        const float t = (f - 1) / 30.0f;
        m->setEvaluateTime(t);
        UTgetPlayState()->setFrame((float)f);
        budget.frame.start(t);
        OP_Context ctx(t);
        refused = para->getCookedClip(&ctx) == nullptr;
    }
    const double seconds = kvtest::threadSeconds() - started;
    UTgetPlayState()->setState(UT_PlayState::STOPPED);
    EXPECT_TRUE(refused);
    EXPECT_NE(errors(para).find("budget"), std::string::npos) << errors(para);
    EXPECT_LT(seconds, 0.5 * KV_SLOW_BUILD_FACTOR);
}
