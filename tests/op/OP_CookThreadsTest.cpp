// Cooks of composite, channel and surface networks on two threads at once:
// each thread cooks its own networks at its own frames, and two threads
// cook different nodes that read one shared channel at different times.
// Every cook reads its time and interrupt from the request it is given, so
// the results are the closed forms of the parameters' expressions at the
// thread's own time, whatever the other thread does (run under the thread
// sanitizer by `make tsan`).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Node.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "cmd/CMD_Manager.h"
#include "cop/COP_Node.h"
#include "gu/GU_Detail.h"
#include "img/IMG_Raster.h"
#include "op/OP_Context.h"
#include "op/OP_Director.h"
#include "op/OP_Network.h"
#include "sop/SOP_Node.h"
#include "tests/support/KvWiredTree.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

namespace {

// Frames each thread cooks (a different frame every pass, so every pass
// cooks the time-dependent nodes again).
constexpr int thePasses = 12;
constexpr double thePi = 3.14159265358979323846;

// Samples of the wave operators: one second at 60 samples a second (the
// end sample is excluded).
constexpr int theSamples = 60;

class OP_CookThreadsTest : public kvtest::WiredTree {
protected:
    void SetUp() override
    {
        kvtest::WiredTree::SetUp();
        fps = 24.0;  // the project's default rate
    }
    void run(const std::string &lines)
    {
        std::ostringstream out, err;
        std::istringstream in(lines);
        std::string line;
        CMD_Manager *m = director->getCommandManager();
        while (std::getline(in, line)) {
            m->execute(line.c_str(), 0, &out, &err, 1);
            ASSERT_EQ(err.str(), "") << line;
        }
    }
    // An expression on a parameter component (chadd then a key at 0).
    void expression(const std::string &path, const std::string &parm,
                    const std::string &text)
    {
        run("chadd " + path + " " + parm + "\nchkey -t 0 -F '" + text + "' " +
            path + "/" + parm);
    }
    // The per-thread networks of thread k: a composite network (a colour
    // of the thread, plus a fixed colour), a channel network
    // (a sine whose amplitude follows time) and a geometry object (a grid
    // whose centre follows time).
    void buildOwn(int k)
    {
        const std::string K = std::to_string(k);
        const std::string img = "/comp/img" + K, ch = "/ch/ch" + K,
                          geo = "/obj/geo" + K;
        run("opcf /comp\nopadd comp img" + K + "\nopcf " + img +
            "\nopadd color a\nopadd color b\nopadd plus p"
            "\nopwire a -0 p\nopwire b -1 p"
            "\nopparm a size 5 3 length 100 color " +
            std::to_string((10 + 20 * k) / 255.0) + " 0.25 0 1" +
            "\nopparm b size 5 3 length 100 color 0.0392156863 0.0784313725 0.117647059 1");
        run("opcf /ch\nopadd ch ch" + K + "\nopcf " + ch +
            "\nopadd wave w\nopparm w wavetype 1 end 1");
        expression(ch + "/w", "amp", "1 + $T + " + K);
        run("opcf /obj\nopadd geo geo" + K + "\nopcf " + geo +
            "\nopadd grid g\nopparm g size 2 1 rows 3 cols 4");
        expression(geo + "/g", "tx", "$T * 2 + " + K);
    }
    COP_Node *cop(int k)
    {
        return COPcast(findNode("/comp/img" + std::to_string(k) + "/p"));
    }
    CHOP_Node *chop(const std::string &path)
    {
        return dynamic_cast<CHOP_Node *>(findNode(path));
    }
    SOP_Node *sop(const std::string &path)
    {
        return dynamic_cast<SOP_Node *>(findNode(path));
    }
    OP_Node *findNode(const std::string &path)
    {
        return director->findNode(path.c_str());
    }

    // Checks of one cook against the closed forms; a failure is kept as
    // text, for the main thread to report.
    static void checkImage(COP_Node *n, int frame, int k, UT_Interrupt *boss,
                           std::vector<std::string> &bad)
    {
        OP_Context ctx;
        ctx.setFrame(frame);
        ctx.type = OP_DATA_IMAGE;
        ctx.xres = 5;
        ctx.yres = 3;
        ctx.interrupt = boss;
        if (!n->cook(ctx)) {
            bad.push_back("image cook failed at frame " + std::to_string(frame));
            return;
        }
        const auto *r = static_cast<const IMG_Raster *>(n->findCachedData(ctx));
        if (!r || r->getXres() != 5 || r->getYres() != 3) {
            bad.push_back("no 5x3 image at frame " + std::to_string(frame));
            return;
        }
        // Plus adds the premultiplied channels, clamped: red is 10 plus 20
        // per thread, plus 10.
        const int want[4] = {std::min(255, 20 * k + 20), 64 + 20, 30, 255};
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 5; x++) {
                const UT_RGBA *p = r->getPixel((short)x, (short)y);
                const int got[4] = {p->r, p->g, p->b, p->a};
                for (int c = 0; c < 4; c++)
                    if (got[c] != want[c]) {
                        bad.push_back("pixel " + std::to_string(x) + "," +
                                      std::to_string(y) + " channel " +
                                      std::to_string(c) + " at frame " +
                                      std::to_string(frame) + ": " +
                                      std::to_string(got[c]) + " not " +
                                      std::to_string(want[c]));
                        return;
                    }
            }
    }
    // A sine of period one second, amplitude amp, 60 samples a second.
    // global < 0: the request serves its own time.
    static void checkWave(CHOP_Node *n, double time, double amp,
                          UT_Interrupt *boss, std::vector<std::string> &bad,
                          double global = -1)
    {
        OP_Context ctx((float)time);
        ctx.interrupt = boss;
        if (global >= 0)
            ctx.setGlobalTime((float)global);
        const CL_Clip *clip = n->getCookedClip(&ctx);
        if (!clip || clip->getNumTracks() != 1 ||
            clip->getTrackLength() != theSamples) {
            bad.push_back("no clip of one track at " + std::to_string(time));
            return;
        }
        const CL_Track &t = *clip->getTrack(0);
        for (int i = 0; i < theSamples; i++) {
            const double want = amp * std::sin(2 * thePi * i / 60.0);
            if (std::fabs(t(i) - want) > 1e-4 * (1 + std::fabs(amp))) {
                bad.push_back("sample " + std::to_string(i) + " at " +
                              std::to_string(time) + ": " +
                              std::to_string(t(i)) + " not " +
                              std::to_string(want));
                return;
            }
        }
    }
    // A 4 x 3 grid of size 2 x 1 in XY centred on (cx, 0, 0).
    static void checkGrid(SOP_Node *n, double time, double cx,
                          UT_Interrupt *boss, std::vector<std::string> &bad)
    {
        OP_Context ctx((float)time);
        ctx.interrupt = boss;
        const GU_Detail *d = n->getCookedGeo(ctx);
        if (!d || d->numPoints() != 12) {
            bad.push_back("no grid of 12 points at " + std::to_string(time));
            return;
        }
        double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
        for (unsigned i = 0; i < d->numPoints(); i++) {
            const UT_Vector4 p = d->point(i)->getPos();
            for (int a = 0; a < 3; a++) {
                lo[a] = std::min(lo[a], double(p[a]));
                hi[a] = std::max(hi[a], double(p[a]));
            }
        }
        const double wantLo[3] = {cx - 1, -0.5, 0}, wantHi[3] = {cx + 1, 0.5, 0};
        for (int a = 0; a < 3; a++)
            if (std::fabs(lo[a] - wantLo[a]) > 1e-4 ||
                std::fabs(hi[a] - wantHi[a]) > 1e-4) {
                bad.push_back("grid axis " + std::to_string(a) + " at " +
                              std::to_string(time) + ": " + std::to_string(lo[a]) +
                              ".." + std::to_string(hi[a]));
                return;
            }
    }

    // Runs work(1) on a thread of its own and work(0) on this one at the
    // same time, then reports what each thread found wrong.
    static void onTwoThreads(const std::function<void(int)> &work,
                             const std::vector<std::string> (&bad)[2])
    {
        std::thread other(work, 1);
        work(0);
        other.join();
        for (int k = 0; k < 2; k++) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(bad[k].empty()) << bad[k].front();
        }
    }

    double fps = 24.0;
};

// Each thread cooks its own composite, channel and geometry networks, at
// frames the other thread does not use.
TEST_F(OP_CookThreadsTest, EachThreadCooksItsOwnNetworks)
{
    buildOwn(0);
    buildOwn(1);
    std::vector<std::string> bad[2];
    auto work = [&](int k) {
        UT_Interrupt boss;
        for (int pass = 0; pass < thePasses; pass++) {
            const int frame = 1 + 2 * pass + k;  // thread 0 odd, 1 even
            const double time = (frame - 1) / fps;
            checkImage(cop(k), frame, k, &boss, bad[k]);
            checkWave(chop("/ch/ch" + std::to_string(k) + "/w"), time,
                      1 + time + k, &boss, bad[k]);
            checkGrid(sop("/obj/geo" + std::to_string(k) + "/g"), time,
                      2 * time + k, &boss, bad[k]);
        }
    };
    ASSERT_NE(cop(0), nullptr);
    ASSERT_NE(chop("/ch/ch1/w"), nullptr);
    ASSERT_NE(sop("/obj/geo1/g"), nullptr);
    onTwoThreads(work, bad);
}

// Each thread asks its own channel network at one fixed time for frames of
// its own: the wave cooks at its thread's global time (its amplitude is
// 1 + $T + k there), not at the time asked nor at the other thread's.
TEST_F(OP_CookThreadsTest, EachThreadCooksAtItsOwnGlobalTime)
{
    buildOwn(0);
    buildOwn(1);
    std::vector<std::string> bad[2];
    auto work = [&](int k) {
        UT_Interrupt boss;
        CHOP_Node *w = chop("/ch/ch" + std::to_string(k) + "/w");
        for (int pass = 0; pass < 4 * thePasses; pass++) {
            const double global = (1 + 2 * pass + k) / fps;
            checkWave(w, 10.0, 1 + global + k, &boss, bad[k], global);
        }
    };
    ASSERT_NE(chop("/ch/ch1/w"), nullptr);
    onTwoThreads(work, bad);
}

// Two threads cook different nodes that both read one channel of a third
// node (an expression of time) at their own times: a wave's amplitude on
// one, a grid's centre on the other.
TEST_F(OP_CookThreadsTest, ThreadsReadASharedChannelAtTheirOwnTimes)
{
    run("opcf /ch\nopadd ch shared\nopcf /ch/shared\nopadd wave src"
        "\nopadd wave w\nopparm w wavetype 1 end 1"
        "\nopcf /obj\nopadd geo geos\nopcf /obj/geos\nopadd grid g"
        "\nopparm g size 2 1 rows 3 cols 4");
    expression("/ch/shared/src", "offset", "$T * 4");
    expression("/ch/shared/w", "amp", "ch(\"../src/offset\") + 1");
    expression("/obj/geos/g", "tx", "ch(\"/ch/shared/src/offset\") - 3");
    CHOP_Node *w = chop("/ch/shared/w");
    SOP_Node *g = sop("/obj/geos/g");
    ASSERT_NE(w, nullptr);
    ASSERT_NE(g, nullptr);
    std::vector<std::string> bad[2];
    auto wave = [&] {
        UT_Interrupt boss;
        for (int pass = 0; pass < 4 * thePasses; pass++) {
            const double time = 0.25 * pass;
            checkWave(w, time, 4 * time + 1, &boss, bad[0]);
        }
    };
    auto grid = [&] {
        UT_Interrupt boss;
        for (int pass = 0; pass < 4 * thePasses; pass++) {
            const double time = 0.125 + 0.5 * pass;
            checkGrid(g, time, 4 * time - 3, &boss, bad[1]);
        }
    };
    onTwoThreads([&](int k) { k ? grid() : wave(); }, bad);
}

// Each thread's grid is placed by pic() of its own thread's image, looked
// up at a place that moves with time (so that every evaluation looks it up
// again): the lookup's texture map and the image it reads are the
// evaluating thread's own, whatever the other thread looks up meanwhile.
TEST_F(OP_CookThreadsTest, ThreadsLookUpImagesOfTheirOwn)
{
    for (int k = 0; k < 2; k++) {
        buildOwn(k);
        const std::string K = std::to_string(k);
        expression("/obj/geo" + K + "/g", "ty",
                   "pic(\"/comp/img" + K + "/p\", 0.1 + 0.01 * $T, 0.5, D_CR) + $T");
    }
    std::vector<std::string> bad[2];
    auto work = [&](int k) {
        UT_Interrupt boss;
        SOP_Node *g = sop("/obj/geo" + std::to_string(k) + "/g");
        if (!g) {
            bad[k].push_back("no grid");
            return;
        }
        // Red of thread k's image: 10 + 20 k of the first colour plus 10.
        const double red = (20.0 * k + 20.0) / 255.0;
        // Cooks now and then; the evaluations in between are the lookups
        // alone, as fast as they come.
        for (int pass = 0; pass < 4000; pass++) {
            const double time = (1 + 2 * (pass % 96) + k) / fps;
            double got;
            if (pass % 400 == 0) {
                OP_Context ctx((float)time);
                ctx.interrupt = &boss;
                const GU_Detail *d = g->getCookedGeo(ctx);
                if (!d || d->numPoints() != 12) {
                    bad[k].push_back("no grid at " + std::to_string(time));
                    return;
                }
                double lo = 1e30, hi = -1e30;
                for (unsigned i = 0; i < d->numPoints(); i++) {
                    lo = std::min(lo, double(d->point(i)->getPos().y()));
                    hi = std::max(hi, double(d->point(i)->getPos().y()));
                }
                got = 0.5 * (lo + hi);
            } else {
                got = g->evalFloat("t", 1, (float)time);
            }
            if (std::fabs(got - (red + time)) > 1e-3) {
                bad[k].push_back("centre " + std::to_string(got) + " not " +
                                 std::to_string(red + time) + " at " + std::to_string(time));
                return;
            }
        }
    };
    onTwoThreads(work, bad);
}

// Each request carries a frame budget of its own: a wave that runs an
// expression per sample (10,000 samples a cook) stops on thread 0, whose
// budget is 5,000 evaluations, with its own budget's error, while on
// thread 1 the same network under a budget of 20,000 cooks whole at every
// frame. Neither counts against the other, nor against the budget of the
// process's frames.
TEST_F(OP_CookThreadsTest, EachRequestStopsOnItsOwnBudget)
{
    for (int k = 0; k < 2; k++) {
        const std::string K = std::to_string(k);
        run("opcf /ch\nopadd ch b" + K + "\nopcf /ch/b" + K +
            "\nopadd wave w\nopparm w wavetype 7 rate 1000");
        expression("/ch/b" + K + "/w", "exprs", "$I * 2 + $T");
    }
    CHOP_Node *waves[2] = {chop("/ch/b0/w"), chop("/ch/b1/w")};
    ASSERT_NE(waves[0], nullptr);
    ASSERT_NE(waves[1], nullptr);
    UT_FrameBudget &process = CH_Manager::getCurrent()->getCookBudget();
    process.start(0.0);
    const int64_t limits[2] = {5000, 20000};
    std::vector<std::string> bad[2];
    auto work = [&](int k) {
        UT_Interrupt boss;
        UT_FrameBudget budget;
        budget.setLimits(limits[k], 0.0);
        const std::string own =
            "budget of " + std::to_string(limits[k]) + " evaluations";
        for (int pass = 0; pass < thePasses; pass++) {
            const float time = 0.5f * float(pass + 1);
            OP_Context ctx(time);
            ctx.interrupt = &boss;
            ctx.budget = &budget;
            const CL_Clip *clip = waves[k]->getCookedClip(&ctx);
            UT_String text;
            waves[k]->getErrorManager().getErrorMessages(text);
            const std::string errors = text.buffer() ? text.buffer() : "";
            const std::string at = " at " + std::to_string(time);
            if (k == 0) {
                if (clip || errors.find(own) == std::string::npos)
                    bad[k].push_back("not stopped by its budget" + at + ": " + errors);
            } else if (!clip || clip->getNumTracks() != 1 ||
                       clip->getTrackLength() < 10000) {
                bad[k].push_back("no whole clip" + at + ": " + errors);
            } else if (std::fabs((*clip->getTrack(0))(7) - (14.0f + time)) > 1e-4f) {
                bad[k].push_back("sample 7" + at);
            }
            // The frame's evaluations: the whole cook's samples; none past
            // the limit where the cook was refused (it weighs its work
            // before it runs any).
            if (budget.getEvaluations() < (k == 0 ? 0 : 10000) ||
                budget.getEvaluations() > limits[k])
                bad[k].push_back(std::to_string(budget.getEvaluations()) +
                                 " evaluations" + at);
        }
    };
    onTwoThreads(work, bad);
    EXPECT_EQ(process.getEvaluations(), 0);
}

} // namespace
