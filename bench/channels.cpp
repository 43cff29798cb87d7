// Animated parameters per frame: 10,000 channels mixing linear, cubic,
// bezier, spline and free expression segments, each evaluated at the
// frame's time through its collection's evaluation entry. A spline-heavy
// case compares the kept spline fit with a fit on every evaluation.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "ch/CH_Channel.h"
#include "ch/CH_Collection.h"
#include "ch/CH_CurveFunctions.h"
#include "ch/CH_Install.h"
#include "ch/CH_Manager.h"
#include "ch/CH_Segment.h"
#include "expr/EXPR.h"
#include "util/UT_ErrorManager.h"
#include "math/UT_Noise.h"

namespace {

const int theCollections = 100;
const int theChannelsEach = 100;  // 10,000 parameters
const int theSegments = 8;
const float theSegmentLength = 0.5f;  // 4 seconds of animation

struct Scene {
    CH_Manager *manager = nullptr;
    std::vector<CH_Collection *> collections;

    ~Scene()
    {
        for (CH_Collection *c : collections)
            delete c;
        delete manager;
    }
};

// The shapes of the mixed scene, chosen per segment; spline segments come
// in runs of two so that their fits span more than one segment.
const char *const theMixedShapes[] = {
    "linear()", "cubic()",   "bezier()", "spline()",
    "spline()", "sin($T*90)*$IV", "cubic()", "linear()",
};

void
buildChannel(CH_Channel *ch, unsigned &seed, const char *const *shapes)
{
    float value = UTnoiseDraw(seed) * 10.0f;
    for (int s = 0; s < theSegments; s++) {
        CH_Segment *seg = new CH_Segment(shapes[s], ch, theSegmentLength);
        ch->appendSegment(seg);
        float next = UTnoiseDraw(seed) * 10.0f;
        seg->setInValue(value, 1);
        seg->setOutValue(next, 0);
        seg->setInSlope(UTnoiseDraw(seed) * 4.0f - 2.0f, 1);
        seg->setOutSlope(UTnoiseDraw(seed) * 4.0f - 2.0f, 0);
        seg->setInAcceleration(0.1f + UTnoiseDraw(seed) * 0.3f, 1);
        seg->setOutAcceleration(0.1f + UTnoiseDraw(seed) * 0.3f, 0);
        value = next;
    }
}

Scene *
buildScene(const char *const *shapes)
{
    Scene *scene = new Scene;
    CHinstall();
    scene->manager = new CH_Manager(1);
    scene->manager->makeCurrent();
    unsigned seed = 4711;
    for (int c = 0; c < theCollections; c++) {
        CH_Collection *coll = new CH_Collection(scene->manager);
        char name[32];
        std::snprintf(name, sizeof(name), "node%d", c);
        coll->setName(name);
        for (int k = 0; k < theChannelsEach; k++) {
            std::snprintf(name, sizeof(name), "p%d", k);
            buildChannel(coll->addChannel(name), seed, shapes);
        }
        scene->collections.push_back(coll);
    }
    return scene;
}

float
evaluateFrame(Scene &scene, float time)
{
    float sum = 0;
    for (CH_Collection *coll : scene.collections) {
        unsigned n = coll->getChannelCount();
        for (unsigned i = 0; i < n; i++)
            sum += coll->evalChannel(coll->getChannelAt(i), time);
    }
    return sum;
}

// Time per frame of 10,000 mixed parameters.
void
BM_MixedParametersPerFrame(benchmark::State &state)
{
    Scene *scene = buildScene(theMixedShapes);
    const float fps = scene->manager->getFramesPerSecond();
    int frame = 0;
    evaluateFrame(*scene, 0);  // compile every expression once
    for (auto _ : state) {
        float t = (float)(frame % 240) / fps;
        benchmark::DoNotOptimize(evaluateFrame(*scene, t));
        frame++;
    }
    state.counters["params"] = theCollections * theChannelsEach;
    state.counters["errors"] = UTgetErrorManager()->getNumErrors();
    UTgetErrorManager()->clearErrors();
    delete scene;
}
BENCHMARK(BM_MixedParametersPerFrame)->Unit(benchmark::kMillisecond);

// One channel of 32 spline segments sampled densely: with the kept fit
// (state.range(0) == 0) or with a fit forced on every evaluation.
void
BM_SplineRun(benchmark::State &state)
{
    const bool refit = state.range(0) != 0;
    CHinstall();
    CH_Manager *mgr = new CH_Manager(1);
    mgr->makeCurrent();
    CH_Collection *coll = new CH_Collection(mgr);
    CH_Channel *ch = coll->addChannel("spl");
    unsigned seed = 99;
    for (int s = 0; s < 32; s++) {
        CH_Segment *seg = new CH_Segment("spline()", ch, 0.25f);
        ch->appendSegment(seg);
        seg->setInValue(UTnoiseDraw(seed) * 10.0f, 1);
    }
    ch->getSegment(31)->setOutValue(1.0f, 0);
    const int samples = 1000;
    const float step = ch->getLength() / samples;
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < samples; i++) {
            if (refit)
                CHinvalidateSplineFit();
            sum += coll->evalChannel(ch, i * step);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * samples);
    delete coll;
    delete mgr;
}
BENCHMARK(BM_SplineRun)->Arg(0)->Arg(1)->ArgNames({"refit"});

// The all-spline scene: every channel one run of 8 spline segments.
const char *const theSplineShapes[] = {
    "spline()", "spline()", "spline()", "spline()",
    "spline()", "spline()", "spline()", "spline()",
};

void
BM_SplineParametersPerFrame(benchmark::State &state)
{
    Scene *scene = buildScene(theSplineShapes);
    const float fps = scene->manager->getFramesPerSecond();
    int frame = 0;
    evaluateFrame(*scene, 0);  // first fit of every run
    const unsigned fits = CHgetSplineFitCount();
    for (auto _ : state) {
        float t = (float)(frame % 240) / fps;
        benchmark::DoNotOptimize(evaluateFrame(*scene, t));
        frame++;
    }
    state.counters["params"] = theCollections * theChannelsEach;
    // Refits per frame once every run was fitted: 0 while keys stay put.
    state.counters["refits/frame"] =
        (double)(CHgetSplineFitCount() - fits) / (double)state.iterations();
    delete scene;
}
BENCHMARK(BM_SplineParametersPerFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
