// Typical parameter expressions compiled and evaluated by the expression
// language, next to muParser's bytecode evaluator when it is installed.
//
// The frame and time variables $F and $T come from a small variable type
// registered here (the channel manager's own variable type is not needed
// for this): it accepts the names F and T and reads two globals when the
// evaluator converts the cell to a float; it names the globals' addresses
// so that float programs read them directly. muParser gets the same
// expressions with plain variables F and T, a sind() function for sines in
// degrees and a fit() function of five arguments.
#include "expr/EXPR.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#ifdef KV_HAVE_MUPARSER
#include <muParser.h>
#endif

namespace {

float theFrame = 1.0f;
float theTime = 0.37f;

EXPR_Value *
benchVarFromText(const char *name)
{
    float *where = nullptr;
    if (!strcmp(name, "F"))
        where = &theFrame;
    else if (!strcmp(name, "T"))
        where = &theTime;
    else
        return nullptr;
    EXPR_Value *cell = EXPRnewValue(EXPR_TYPE_GLOBALVAR);
    cell->data.p = where;
    return cell;
}

int
benchVarConvertTo(EXPR_Value *dest, EXPR_Value *src)
{
    if (EXPRtypeId(dest) != EXPR_TYPE_FLOAT || !src->data.p)
        return -1;
    dest->data.f = *(const float *)src->data.p;
    return 0;
}

// The conversion reads nothing but the float the cell points at.
const float *
benchVarAddress(const EXPR_Value *cell)
{
    return (const float *)cell->data.p;
}

EXPR_Type theBenchVarType = {EXPR_TYPE_GLOBALVAR, "globalVar", nullptr,
                             nullptr, benchVarFromText, benchVarConvertTo,
                             nullptr, nullptr, nullptr, "", nullptr,
                             benchVarAddress};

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
};

void
setUp()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    EXPRinitStandard();
    EXPRaddVariableType(&theBenchVarType, 0);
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

void
BM_ExprEval(benchmark::State &state)
{
    setUp();
    const Case &c = theCases[state.range(0)];
    EXPR_Expression *e = EXPRnewExpression();
    EXPRsetSource(e, c.ours);
    EXPRclearError();
    EXPRevalFloat(e);
    if (EXPRerrorNumber)
        state.SkipWithError(EXPRerrorTexts[EXPRerrorNumber]);
    theFrame = 1.0f;
    for (auto _ : state)
    {
        theFrame += 1.0f;
        benchmark::DoNotOptimize(EXPRevalFloat(e));
    }
    EXPRfreeExpression(e);
    state.SetLabel(c.label);
}

// The same evaluations through the general walk only (the flat form of
// float programs switched off), for comparison.
void
BM_ExprEvalGeneral(benchmark::State &state)
{
    int old = EXPRsetFastPath(0);
    BM_ExprEval(state);
    EXPRsetFastPath(old);
}

BENCHMARK(BM_ExprCompile)->DenseRange(0, 3);
BENCHMARK(BM_ExprEval)->DenseRange(0, 3);
BENCHMARK(BM_ExprEvalGeneral)->DenseRange(0, 3);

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

double theMuFrame = 1.0;
double theMuTime = 0.37;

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
    theMuFrame = 1.0;
    for (auto _ : state)
    {
        theMuFrame += 1.0;
        benchmark::DoNotOptimize(p.Eval());
    }
    state.SetLabel(c.label);
}

BENCHMARK(BM_MuParserCompile)->DenseRange(0, 3);
BENCHMARK(BM_MuParserEval)->DenseRange(0, 3);

#endif

} // namespace

BENCHMARK_MAIN();
