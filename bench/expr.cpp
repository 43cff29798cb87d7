// Typical parameter expressions compiled and evaluated by the expression
// language, next to muParser's bytecode evaluator when it is installed.
//
// $F and $T are the channel manager's own frame and time variables, read
// from the channel context each evaluation is handed (as a channel
// evaluation hands it to its segments' expressions), made for a time that
// moves on by one frame (1/60 s) before every evaluation, as when one
// expression is sampled over time (nothing process-wide changes with it);
// the time runs through ten seconds and starts over, so that the values
// stay those of a real scene however long the benchmark runs.
// muParser gets the same expressions with plain double variables F and T
// that take the same values (T is the same float time, widened), a sind()
// function for sines in degrees and a fit() function of five arguments.
// A second set of rows evaluates at a time that stays put, as when many
// expressions are evaluated for one frame; a third moves the time along
// the frame grid through negative times, as a scene that starts before
// zero plays.
#include "ch/CH_EvalContext.h"
#include "ch/CH_Install.h"
#include "ch/CH_Manager.h"
#include "expr/EXPR.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#ifdef KV_HAVE_MUPARSER
#include <muParser.h>
#endif

namespace {

// The evaluation times of one pass: ten seconds of frames from 0.37 s.
enum { PASS_FRAMES = 600 };
struct Times {
    float t[PASS_FRAMES];
    Times()
    {
        for (int i = 0; i < PASS_FRAMES; i++)
            t[i] = 0.37f + (float)i / 60.0f;
    }
};
const Times theTimes;

// Times on the frame grid from -5 s to 5 s.
struct GridTimes {
    float t[PASS_FRAMES];
    GridTimes()
    {
        for (int i = 0; i < PASS_FRAMES; i++)
            t[i] = (float)(i - PASS_FRAMES / 2) / 60.0f;
    }
};
const GridTimes theGridTimes;

struct Case {
    const char *label;
    const char *ours;
    const char *theirs;
};

const Case theCases[] = {
    {"sine", "sin($F*3)*2+1", "sind(F*3)*2+1"},
    {"fit", "fit($T,0,1,0,10)", "fit(T,0,1,0,10)"},
    {"poly6", "1+2*$T+3*$T^2+4*$T^3+5*$T^4+6*$T^5",
     "1+2*T+3*T^2+4*T^3+5*T^4+6*T^5"},
    {"range", "($F>=10)*($F<20)*5+if($T>0.5,1,-1)",
     "(F>=10)*(F<20)*5+((T>0.5)?1:-1)"},
    // The cost of reading a variable whose value moves with time.
    {"frame", "$F+0", "F+0"},
    {"time", "$T+0", "T+0"},
};
const int theCaseCount = (int)(sizeof(theCases) / sizeof(theCases[0]));

CH_Manager *theManager = nullptr;

void
setUp()
{
    if (theManager)
        return;
    // Installs the expression language and the channel functions and
    // makes the manager current.
    CHinstall();
    theManager = new CH_Manager(1);
    theManager->makeCurrent();
    theManager->setEvaluateTime(0.37f);
}

void
BM_ExprCompile(benchmark::State &state)
{
    setUp();
    const Case &c = theCases[state.range(0)];
    EXPR_Expression *e = EXPRnewExpression();
    for (auto _ : state)
    {
        // Setting the source drops the program; the evaluation compiles.
        EXPRsetSource(e, c.ours);
        EXPRclearError();
        benchmark::DoNotOptimize(EXPRevalFloat(e));
    }
    if (EXPRerrorNumber)
        state.SkipWithError(EXPRerrorTexts[EXPRerrorNumber]);
    EXPRfreeExpression(e);
    state.SetLabel(c.label);
}

// The case's expression, compiled by a first evaluation.
EXPR_Expression *
compiledCase(benchmark::State &state, const Case &c)
{
    setUp();
    EXPR_Expression *e = EXPRnewExpression();
    EXPRsetSource(e, c.ours);
    EXPRclearError();
    EXPRevalFloat(e);
    if (EXPRerrorNumber)
        state.SkipWithError(EXPRerrorTexts[EXPRerrorNumber]);
    return e;
}

// Evaluations with the time moving on by a frame before each, handed in
// the evaluation's context; with General, for a context that runs every
// program through the general walk.
template <bool General>
void
evalOverTime(benchmark::State &state)
{
    const Case &c = theCases[state.range(0)];
    EXPR_Expression *e = compiledCase(state, c);
    int frame = 0;
    for (auto _ : state)
    {
        if (++frame == PASS_FRAMES)
            frame = 0;
        CH_EvalContext ctx(theTimes.t[frame], theManager, nullptr);
        ctx.fastPath = !General;
        benchmark::DoNotOptimize(EXPRevalFloat(e, ctx));
    }
    EXPRfreeExpression(e);
    state.SetLabel(c.label);
}

void
BM_ExprEval(benchmark::State &state)
{
    evalOverTime<false>(state);
}

// Time moving by whole frames, half of them before zero.
void
BM_ExprEvalGrid(benchmark::State &state)
{
    const Case &c = theCases[state.range(0)];
    EXPR_Expression *e = compiledCase(state, c);
    int frame = 0;
    for (auto _ : state)
    {
        if (++frame == PASS_FRAMES)
            frame = 0;
        const CH_EvalContext ctx(theGridTimes.t[frame], theManager, nullptr);
        benchmark::DoNotOptimize(EXPRevalFloat(e, ctx));
    }
    EXPRfreeExpression(e);
    state.SetLabel(c.label);
}

// Evaluations at one time: $F is computed once and then read directly.
void
BM_ExprEvalFixedTime(benchmark::State &state)
{
    const Case &c = theCases[state.range(0)];
    EXPR_Expression *e = compiledCase(state, c);
    for (auto _ : state)
        benchmark::DoNotOptimize(EXPRevalFloat(e));
    EXPRfreeExpression(e);
    state.SetLabel(c.label);
}

// The same evaluations through the general walk only (the flat form of
// float programs switched off), for comparison.
void
BM_ExprEvalGeneral(benchmark::State &state)
{
    evalOverTime<true>(state);
}

BENCHMARK(BM_ExprCompile)->DenseRange(0, theCaseCount - 1);
BENCHMARK(BM_ExprEval)->DenseRange(0, theCaseCount - 1);
BENCHMARK(BM_ExprEvalGrid)->DenseRange(4, theCaseCount - 1);
BENCHMARK(BM_ExprEvalFixedTime)->DenseRange(0, theCaseCount - 1);
BENCHMARK(BM_ExprEvalGeneral)->DenseRange(0, theCaseCount - 1);

#ifdef KV_HAVE_MUPARSER

double
sind(double x)
{
    return std::sin(x * 0.017453292519943295);
}

double
fit(double v, double omin, double omax, double nmin, double nmax)
{
    if (omin == omax)
        return nmin;
    if (omin < omax ? v <= omin : v >= omin)
        return nmin;
    if (omin < omax ? v >= omax : v <= omax)
        return nmax;
    return nmin + (v - omin) / (omax - omin) * (nmax - nmin);
}

// The fixed time of the manager (0.37 s, a float) and its frame.
double theMuTime = 0.37f;
double theMuFrame = std::floor(theMuTime * 60.0 + 1.5);

void
defineAll(mu::Parser &p)
{
    p.DefineVar("F", &theMuFrame);
    p.DefineVar("T", &theMuTime);
    p.DefineFun("sind", sind);
    p.DefineFun("fit", fit);
}

void
BM_MuParserCompile(benchmark::State &state)
{
    const Case &c = theCases[state.range(0)];
    mu::Parser p;
    defineAll(p);
    for (auto _ : state)
    {
        // muParser builds its bytecode on the first evaluation.
        p.SetExpr(c.theirs);
        benchmark::DoNotOptimize(p.Eval());
    }
    state.SetLabel(c.label);
}

void
BM_MuParserEval(benchmark::State &state)
{
    const Case &c = theCases[state.range(0)];
    mu::Parser p;
    defineAll(p);
    p.SetExpr(c.theirs);
    p.Eval();
    int frame = 0;
    for (auto _ : state)
    {
        if (++frame == PASS_FRAMES)
            frame = 0;
        theMuTime = theTimes.t[frame];
        theMuFrame = std::floor(theMuTime * 60.0 + 1.5);
        benchmark::DoNotOptimize(p.Eval());
    }
    theMuTime = 0.37f;
    theMuFrame = std::floor(theMuTime * 60.0 + 1.5);
    state.SetLabel(c.label);
}

void
BM_MuParserEvalGrid(benchmark::State &state)
{
    const Case &c = theCases[state.range(0)];
    mu::Parser p;
    defineAll(p);
    p.SetExpr(c.theirs);
    p.Eval();
    int frame = 0;
    for (auto _ : state)
    {
        if (++frame == PASS_FRAMES)
            frame = 0;
        theMuTime = theGridTimes.t[frame];
        theMuFrame = std::floor(theMuTime * 60.0 + 1.5);
        benchmark::DoNotOptimize(p.Eval());
    }
    theMuTime = 0.37f;
    theMuFrame = std::floor(theMuTime * 60.0 + 1.5);
    state.SetLabel(c.label);
}

void
BM_MuParserEvalFixedTime(benchmark::State &state)
{
    const Case &c = theCases[state.range(0)];
    mu::Parser p;
    defineAll(p);
    p.SetExpr(c.theirs);
    p.Eval();
    for (auto _ : state)
        benchmark::DoNotOptimize(p.Eval());
    state.SetLabel(c.label);
}

BENCHMARK(BM_MuParserCompile)->DenseRange(0, theCaseCount - 1);
BENCHMARK(BM_MuParserEval)->DenseRange(0, theCaseCount - 1);
BENCHMARK(BM_MuParserEvalGrid)->DenseRange(4, theCaseCount - 1);
BENCHMARK(BM_MuParserEvalFixedTime)->DenseRange(0, theCaseCount - 1);

#endif

} // namespace

BENCHMARK_MAIN();
