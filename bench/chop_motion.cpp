// Channel operators that follow motion over time. A network of 50
// time-sliced or per-frame Timing, Trigger, Spring, Slope, Speed, Shift,
// Record, Switch and Transform operators cooked once a frame at 60 frames
// a second, with the heap calls of a warm frame counted. Spring, Speed and
// Slope over 64 channels of 10^6 samples beside plain loops of the same
// arithmetic over float arrays and beside scipy.signal.lfilter,
// numpy.cumsum and numpy.diff in a python3 child that times itself.
// Transform of 10^6 samples of nine channels beside Eigen building,
// multiplying and decomposing the same matrices, with the heap calls of a
// warm cook counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#ifdef KV_HAVE_EIGEN
#include <Eigen/Geometry>
#endif

#include "bench/bench_alloc_counter.h"
#include "bench/bench_chop_project.h"
#include "clip/CL_Clip.h"
#include "input/UT_PlayState.h"
#include "util/UT_Budget.h"
#include "util/UT_String.h"

namespace {

// The transport playing at 60 frames a second over a loop of 6000 frames:
// step() moves to the next frame and cooks the nodes there; false when one
// fails. Stopped again when it goes.
struct FramePlayer {
    FramePlayer()
    {
        m->setFramesPerSecond(60);
        m->setRange(0, 1000);
        UTgetPlayState()->setState(UT_PlayState::PLAY_FORWARD);
    }
    ~FramePlayer() { UTgetPlayState()->setState(UT_PlayState::STOPPED); }
    bool step(const std::vector<CHOP_Node *> &nodes, int tracks = 0)
    {
        const int f = frame++ % 6000;
        const float t = f / 60.0f;
        m->setEvaluateTime(t);
        UTgetPlayState()->setFrame((float)(f + 1));
        OP_Context ctx(t);
        for (CHOP_Node *n : nodes) {
            const CL_Clip *c = n ? n->getCookedClip(&ctx) : nullptr;
            if (!c || c->getNumTracks() < tracks)
                return false;
        }
        return true;
    }
    CH_Manager *m = OPgetRootManager();
    int frame = 0;
};

// Five chains of ten: a Timing drives a Trigger, whose envelopes a Spring
// follows; its Slope and the Speed of that pass through a Shift into a
// Record of the newest second; a Switch picks the record or the spring;
// beside them a Trigger of its own makes a "tx" channel that a Spring
// follows and a Transform moves and turns.
void BM_MotionNetworkPerFrame(benchmark::State &state)
{
    BenchChopProject p;
    FramePlayer player;
    std::vector<CHOP_Node *> ends;
    std::string errors;
    for (int c = 0; c < 5; c++) {
        const std::string k = std::to_string(c);
        errors += p.run("opcf /ch/ch1");
        errors += p.run("opadd timing tm" + k + "\nopparm tm" + k +
                        " period 0.5 multiples 2 shape 1");
        errors += p.run("opadd trigger tg" + k + "\nopwire tm" + k + " -0 tg" + k +
                        "\nopparm tg" + k + " timeslice 1 threshup 0.5 attack 0.1 decay 0.1");
        errors += p.run("opadd spring sp" + k + "\nopwire tg" + k + " -0 sp" + k +
                        "\nopparm sp" + k + " timeslice 1 springk 200 dampingk 4");
        errors += p.run("opadd slope sl" + k + "\nopwire sp" + k + " -0 sl" + k +
                        "\nopparm sl" + k + " timeslice 1");
        errors += p.run("opadd speed sd" + k + "\nopwire sl" + k + " -0 sd" + k +
                        "\nopparm sd" + k + " timeslice 1");
        errors += p.run("opadd shift sh" + k + "\nopwire sd" + k + " -0 sh" + k +
                        "\nopparm sh" + k + " start 0.5");
        errors += p.run("opadd record rc" + k + "\nopwire sh" + k + " -0 rc" + k +
                        "\nopparm rc" + k + " record 1 output 4 segment 0 1");
        errors += p.run("opadd switch sw" + k + "\nopwire rc" + k + " -0 sw" + k +
                        "\nopwire sp" + k + " -1 sw" + k + "\nopparm sw" + k + " index 0");
        errors += p.run("opadd trigger et" + k + "\nopparm et" + k +
                        " timeslice 1 channame tx attack 0.2 decay 0.3");
        errors += p.run("opadd transform xf" + k + "\nopwire et" + k + " -0 xf" + k +
                        "\nopparm xf" + k + " trans 1 0 0 rotate 0 30 10");
        ends.push_back(static_cast<CHOP_Node *>(p.net->findChild(("sw" + k).c_str())));
        ends.push_back(static_cast<CHOP_Node *>(p.net->findChild(("xf" + k).c_str())));
    }
    if (!errors.empty() || p.net->nChildren() != 50) {
        state.SkipWithError(("the network was not built: " + errors).c_str());
        return;
    }
    // Two seconds warm the nodes: their slices, states and the record's
    // second are made.
    for (int i = 0; i < 120; i++)
        if (!player.step(ends)) {
            state.SkipWithError("a node of the network failed to cook");
            return;
        }
    const long long before = kvbench::allocations().load();
    long long frames = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(player.step(ends));
        frames++;
    }
    const long long calls = kvbench::allocations().load() - before;
    state.counters["nodes"] = 50;
    state.counters["allocs/frame"] = frames ? (double)calls / (double)frames : 0.0;
}
BENCHMARK(BM_MotionNetworkPerFrame)->Unit(benchmark::kMicrosecond);

// One Timing of 100000 channels cooked a frame at a time: the channels and
// their states follow the live names every frame, so matching them must
// not grow with the square of the count.
void BM_TimingWideFrame(benchmark::State &state)
{
    BenchChopProject p;
    FramePlayer player;
    std::string errors = p.run("opcf /ch/ch1");
    errors += p.run("opadd timing tm\nopparm tm multiples 100000 rate 60");
    const std::vector<CHOP_Node *> tm = {static_cast<CHOP_Node *>(p.net->findChild("tm"))};
    if (!errors.empty() || !player.step(tm, 100000)) {
        state.SkipWithError(("the timing did not cook 100000 channels: " + errors).c_str());
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(player.step(tm, 100000));
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_TimingWideFrame)->Unit(benchmark::kMillisecond);

constexpr int theChannels = 64;
constexpr int theSamples = 1000000;
constexpr double theRate = 60;

// A network whose node "op" reads a Constant of channels x samples ramps
// (value 1 at rate 60); the memory budget is raised for the run.
struct Network {
    Network(int channels, const std::string &op, const std::string &parms,
            const std::string &names = "")
        : saved(UT_MemoryBudget::getLimit())
    {
        UT_MemoryBudget::setLimit(int64_t(4) << 30);
        p.run("opcf /ch/ch1");
        p.run("opadd constant w\nopparm w units samples rate " + std::to_string(theRate) +
              " end " + std::to_string(theSamples - 1) + " name0 '" +
              (names.empty() ? "c[1-" + std::to_string(channels) + "]" : names) +
              "' value0 1 single 0");
        p.run("opadd " + op + " op\nopwire w -0 op\nopparm op " + parms);
        node = static_cast<CHOP_Node *>(p.net->findChild("op"));
        OP_Context ctx(0);
        CHOP_Node *source = static_cast<CHOP_Node *>(p.net->findChild("w"));
        const CL_Clip *in = source ? source->getCookedClip(&ctx) : nullptr;
        if (!in || in->getNumTracks() != channels || in->getTrackLength() != theSamples)
            why = "the source did not cook " + std::to_string(channels) + " x 10^6 samples";
    }
    ~Network() { UT_MemoryBudget::setLimit(saved); }
    // Cooks the operator once; false (and the state skipped) when it
    // fails or makes fewer than samples samples.
    bool cook(benchmark::State &state, double samples)
    {
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            return false;
        }
        // A parameter change cooks the operator again, its input stays
        // cooked.
        node->opChanged(OP_PARM_CHANGED);
        OP_Context ctx(0);
        const CL_Clip *out = node->getCookedClip(&ctx);
        if (!out || (double)out->getNumTracks() * out->getTrackLength() < samples) {
            UT_String text;
            node->getErrorManager().getErrorMessages(text);
            why = "the operator failed: " + std::string(text.buffer() ? text.buffer() : "");
            state.SkipWithError(why.c_str());
            return false;
        }
        return true;
    }
    // Times warm cooks; the heap calls of each go to the counter.
    void run(benchmark::State &state, int channels)
    {
        const double made = (double)channels * theSamples;
        if (!cook(state, made))
            return;
        const long long before = kvbench::allocations().load();
        for (auto _ : state)
            if (!cook(state, made))
                return;
        const long long calls = kvbench::allocations().load() - before;
        state.counters["allocs/cook"] = (double)calls / (double)state.iterations();
        state.SetItemsProcessed(state.iterations() * int64_t(channels) * theSamples);
    }
    BenchChopProject p;
    CHOP_Node *node = nullptr;
    int64_t saved;
    std::string why;
};

void BM_SpringOp64x1M(benchmark::State &state)
{
    Network n(theChannels, "spring", "springk 100 mass 1 dampingk 1");
    n.run(state, theChannels);
}
BENCHMARK(BM_SpringOp64x1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SpeedOp64x1M(benchmark::State &state)
{
    Network n(theChannels, "speed", "order 0");
    n.run(state, theChannels);
}
BENCHMARK(BM_SpeedOp64x1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SlopeOp64x1M(benchmark::State &state)
{
    Network n(theChannels, "slope", "type 0 method 1");
    n.run(state, theChannels);
}
BENCHMARK(BM_SlopeOp64x1M)->Unit(benchmark::kMillisecond)->Iterations(3);

// The plain loops: input and output float arrays made before timing, the
// same arithmetic as the operators per sample.
struct Plain {
    Plain()
        : in(theChannels, std::vector<float>(theSamples, 1.0f)),
          out(theChannels, std::vector<float>(theSamples))
    {
    }
    std::vector<std::vector<float>> in, out;
};

void BM_PlainSpring64x1M(benchmark::State &state)
{
    Plain d;
    // The constants come from memory the compiler cannot see through, as
    // the operator's parameters do: a mass of 1 is not folded away.
    volatile float parms[4] = {100, 1, 1, (float)(1 / theRate)};
    const float k = parms[0], mass = parms[1], damp = parms[2], dt = parms[3];
    for (auto _ : state) {
        for (int c = 0; c < theChannels; c++) {
            const float *xs = d.in[(size_t)c].data();
            float *ys = d.out[(size_t)c].data();
            float x = 0, p = 0;
            for (int i = 0; i < theSamples; i++) {
                const float v = (x - p) / dt;
                const float f = k * xs[i] - v * damp - x * k;
                const float next = (f / mass * dt + v) * dt + x;
                p = x;
                x = next;
                ys[i] = next;
            }
        }
        benchmark::DoNotOptimize(d.out[0].data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(theChannels) * theSamples);
}
BENCHMARK(BM_PlainSpring64x1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainSpeed64x1M(benchmark::State &state)
{
    Plain d;
    const double delta = 1 / theRate;
    for (auto _ : state) {
        for (int c = 0; c < theChannels; c++) {
            const float *xs = d.in[(size_t)c].data();
            float *ys = d.out[(size_t)c].data();
            double a = 0;
            for (int i = 0; i < theSamples; i++) {
                ys[i] = (float)a;
                a += xs[i] * delta;
            }
        }
        benchmark::DoNotOptimize(d.out[0].data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(theChannels) * theSamples);
}
BENCHMARK(BM_PlainSpeed64x1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainSlope64x1M(benchmark::State &state)
{
    Plain d;
    const double scale = theRate;
    for (auto _ : state) {
        for (int c = 0; c < theChannels; c++) {
            const float *xs = d.in[(size_t)c].data();
            float *ys = d.out[(size_t)c].data();
            for (int i = 0; i + 1 < theSamples; i++)
                ys[i] = (float)((xs[i + 1] - xs[i]) * scale);
            ys[theSamples - 1] = 0;
        }
        benchmark::DoNotOptimize(d.out[0].data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(theChannels) * theSamples);
}
BENCHMARK(BM_PlainSlope64x1M)->Unit(benchmark::kMillisecond)->Iterations(3);

// One numpy or scipy call over the same 64 x 10^6 float32 samples in a
// python3 child that times itself (the arrays made before the clock
// starts); the reported time is its own.
void python(benchmark::State &state, const std::string &setup, const std::string &work)
{
    const std::string cmd =
        "/usr/bin/python3 -c \"import time,numpy as np;from scipy.signal import lfilter;"
        "x=np.ones((" + std::to_string(theChannels) + "," + std::to_string(theSamples) +
        "),np.float32);" + setup + ";t=time.perf_counter();" + work +
        ";print(time.perf_counter()-t)\"";
    for (auto _ : state) {
        FILE *f = popen(cmd.c_str(), "r");
        double seconds = -1;
        if (f) {
            if (std::fscanf(f, "%lf", &seconds) != 1)
                seconds = -1;
            pclose(f);
        }
        if (seconds < 0) {
            state.SkipWithError("python3 with numpy and scipy did not answer");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(theChannels) * theSamples);
}

void BM_ScipyLfilterSpring64x1M(benchmark::State &state)
{
    // The spring's step as a second-order filter (k 100, mass 1, damping
    // 1, dt 1/60), along each channel, float32 in and out.
    python(state,
           "dt=1/60.0;k=100.0;m=1.0;d=1.0;g=np.float32(dt*dt/m*k);"
           "a=np.array([1,-(2-dt*d/m-dt*dt*k/m),-(dt*d/m-1)],np.float32);"
           "b=np.array([g],np.float32);y=np.empty_like(x)",
           "y[:]=lfilter(b,a,x,axis=1)");
}
BENCHMARK(BM_ScipyLfilterSpring64x1M)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

void BM_NumpyCumsumSpeed64x1M(benchmark::State &state)
{
    python(state, "y=np.empty_like(x)", "np.cumsum(x,axis=1,out=y);y*=np.float32(1/60.0)");
}
BENCHMARK(BM_NumpyCumsumSpeed64x1M)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

void BM_NumpyDiffSlope64x1M(benchmark::State &state)
{
    python(state, "y=np.empty_like(x)",
           "y[:,:-1]=np.diff(x,axis=1);y[:,:-1]*=np.float32(60);y[:,-1]=0");
}
BENCHMARK(BM_NumpyDiffSlope64x1M)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// Transform: 10^6 samples of one set of nine channels (translate, rotate
// in degrees, scale), each sample's matrix built, multiplied by the
// parameters' matrix and decomposed again.
constexpr int theTransformSamples = 1000000;

// A Wave of nine channels (translate, rotate in degrees, scale) of 10^6
// samples and a Transform "op" reading it; the memory budget is raised for
// the run.
struct TransformNetwork {
    TransformNetwork() : saved(UT_MemoryBudget::getLimit())
    {
        UT_MemoryBudget::setLimit(int64_t(1) << 30);
        p.run("opcf /ch/ch1");
        p.run("opadd wave w\nopparm w units samples rate 1000000 end " +
              std::to_string(theTransformSamples - 1) +
              " channelname 'tx ty tz rx ry rz sx sy sz' period 0.25 phase '$C * 0.1' "
              "amp 40 offset 50");
        p.run("opadd transform op\nopwire w -0 op\nopparm op trans 1 2 3 rotate 10 20 30 "
              "scale 1 2 1");
        node = static_cast<CHOP_Node *>(p.net->findChild("op"));
        wave = static_cast<CHOP_Node *>(p.net->findChild("w"));
    }
    ~TransformNetwork() { UT_MemoryBudget::setLimit(saved); }
    // The wave's clip, or null (and the state skipped).
    const CL_Clip *input(benchmark::State &state)
    {
        OP_Context ctx(0);
        const CL_Clip *in = wave ? wave->getCookedClip(&ctx) : nullptr;
        if (!in || in->getNumTracks() != 9 || in->getTrackLength() != theTransformSamples) {
            state.SkipWithError("the wave did not cook 9 x 10^6 samples");
            return nullptr;
        }
        return in;
    }
    BenchChopProject p;
    CHOP_Node *node = nullptr, *wave = nullptr;
    int64_t saved;
};

void BM_TransformOp1Mx9(benchmark::State &state)
{
    TransformNetwork n;
    if (!n.input(state))
        return;
    OP_Context ctx(0);
    const CL_Clip *out = n.node ? n.node->getCookedClip(&ctx) : nullptr;
    if (!out || out->getNumTracks() != 9 || out->getTrackLength() != theTransformSamples) {
        UT_String text;
        if (n.node)
            n.node->getErrorManager().getErrorMessages(text);
        state.SkipWithError(("the transform did not cook 9 x 10^6 samples: " +
                             std::string(text.buffer() ? text.buffer() : ""))
                                .c_str());
        return;
    }
    const long long before = kvbench::allocations().load();
    for (auto _ : state) {
        n.node->opChanged(OP_PARM_CHANGED);
        benchmark::DoNotOptimize(n.node->getCookedClip(&ctx));
    }
    const long long calls = kvbench::allocations().load() - before;
    state.counters["allocs/cook"] = (double)calls / (double)state.iterations();
    state.SetItemsProcessed(state.iterations() * int64_t(theTransformSamples));
}
BENCHMARK(BM_TransformOp1Mx9)->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef KV_HAVE_EIGEN
// Eigen on the same values: a translate, rotate (x, y, z about fixed
// axes, as the default order) and scale transform per sample multiplied
// by the parameters' transform, then split again into translation, scale
// (column lengths) and Euler angles, into nine float arrays.
void BM_EigenTransform1Mx9(benchmark::State &state)
{
    const int n = theTransformSamples;
    TransformNetwork net;
    const CL_Clip *in = net.input(state);
    if (!in)
        return;
    std::vector<std::vector<float>> ch(9);
    for (int c = 0; c < 9; c++)
        ch[(size_t)c].assign(in->getTrack(c)->getData(), in->getTrack(c)->getData() + n);
    std::vector<std::vector<float>> out(9, std::vector<float>((size_t)n));
    const float rad = (float)(M_PI / 180);
    auto build = [&](const float *v) {
        Eigen::Affine3f a = Eigen::Affine3f::Identity();
        a.translate(Eigen::Vector3f(v[0], v[1], v[2]));
        a.rotate(Eigen::AngleAxisf(v[5] * rad, Eigen::Vector3f::UnitZ()) *
                 Eigen::AngleAxisf(v[4] * rad, Eigen::Vector3f::UnitY()) *
                 Eigen::AngleAxisf(v[3] * rad, Eigen::Vector3f::UnitX()));
        a.scale(Eigen::Vector3f(v[6], v[7], v[8]));
        return a;
    };
    const float parms[9] = {1, 2, 3, 10, 20, 30, 1, 2, 1};
    const Eigen::Affine3f M = build(parms);
    for (auto _ : state) {
        for (int i = 0; i < n; i++) {
            float v[9];
            for (int c = 0; c < 9; c++)
                v[c] = ch[(size_t)c][(size_t)i];
            const Eigen::Affine3f r = M * build(v);
            const Eigen::Matrix3f l = r.linear();
            const Eigen::Vector3f s(l.col(0).norm(), l.col(1).norm(), l.col(2).norm());
            const Eigen::Matrix3f rot = l * s.cwiseInverse().asDiagonal();
            const Eigen::Vector3f e = rot.eulerAngles(2, 1, 0);
            const Eigen::Vector3f t = r.translation();
            const float o[9] = {t[0], t[1], t[2], e[2] / rad, e[1] / rad, e[0] / rad,
                                s[0], s[1], s[2]};
            for (int c = 0; c < 9; c++)
                out[(size_t)c][(size_t)i] = o[c];
        }
        benchmark::DoNotOptimize(out[0].data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_EigenTransform1Mx9)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

} // namespace

BENCHMARK_MAIN();
