// The QEL runtime, running the function library's own ops, against a plain
// C++ loop doing the same maths per point (d = P.k; P += N*(d*s) where
// d > 0, else P -= N*s) over 10^6 points in batches of 256 (one pass of
// each is compared before timing); and the load-time costs: reading and optimising a
// 2,000-line program, a program of many symbols, and a second instance on a
// cached code.
#include "qel/QEL_Code.h"
#include "qel/QEL_Context.h"
#include "qel/QEL_DataSegment.h"
#include "qel/QEL_Instance.h"
#include "qel/QEL_Library.h"

#include <benchmark/benchmark.h>
#ifdef KV_HAVE_MUPARSER
#include <muParser.h>
#endif

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPoints = 1000000;
constexpr int kBatch = 256;

// A family context whose globals are the point position and normal, with
// the function library's own ops (as every family registers them).
class PointContext : public QEL_Context {
public:
    PointContext() : QEL_Context("Sop")
    {
        static const bool installed = (QELinstallLibrary(), true);
        (void)installed;
        addOpGroups(QEL_GROUP_ALL);
    }
    void declareGlobals(QEL_Code &code) override
    {
        code.getData().addSymbol("P", QEL_TYPE_VECTOR, QEL_STORE_GVARIABLE, nullptr, false);
        code.getData().addSymbol("N", QEL_TYPE_VECTOR, QEL_STORE_GVARIABLE, nullptr, false);
    }
};

const char *const theProgram =
    "_decl k vector parm 0.3 0.5 0.7\n_decl s float parm 0.25\n"
    "_decl zero float const 0\n_decl d float local\n_decl c int local\n"
    "_decl t vector local\n"
    "dot d P k\nlt c zero d\n"
    "if :else c\nset t N\nmul t d\nmul t s\nadd P t\n"
    ":else\nelse :end c\nset t N\nmul t s\nsub P t\n:end\nendel c\n";

struct Points {
    std::vector<float> P, N;
    Points() : P(3 * kPoints), N(3 * kPoints)
    {
        for (int i = 0; i < 3 * kPoints; i++) {
            P[i] = (float)((i * 7919LL) % 2001 - 1000) * 0.001f;
            N[i] = (float)((i * 104729LL) % 2001 - 1000) * 0.001f;
        }
    }
};

// The plain loop's maths over every point, once.
void plainPass(std::vector<float> &P, const std::vector<float> &N)
{
    const float k[3] = {0.3f, 0.5f, 0.7f}, s = 0.25f;
    for (int i = 0; i < kPoints; i++) {
        float *p = P.data() + 3 * i;
        const float *nn = N.data() + 3 * i;
        float d = (float)((double)p[0] * k[0] + (double)p[1] * k[1] + (double)p[2] * k[2]);
        if (0 < d)
            for (int j = 0; j < 3; j++)
                p[j] += nn[j] * d * s;
        else
            for (int j = 0; j < 3; j++)
                p[j] -= nn[j] * s;
    }
}

void BM_QelPerPoint(benchmark::State &state)
{
    QELsetVaryingSize(kBatch);
    PointContext ctx;
    QEL_Code *code = ctx.adoptCode(std::make_unique<QEL_Code>(ctx));
    if (!code->loadText(theProgram)) {
        state.SkipWithError("program did not load");
        return;
    }
    static const char *const writable[] = {"P", nullptr};
    const char *argv[] = {"bench"};
    std::unique_ptr<QEL_Instance> inst(code->createInstance(1, argv, nullptr, writable, kBatch));
    Points pts;
    QEL_Mask mask(kBatch);
    QEL_DataSegment *seg = inst->getData();
    int p = seg->findSymbol("P"), n = seg->findSymbol("N");
    auto pass = [&]() {
        for (int b = 0; b < kPoints; b += kBatch) {
            int count = std::min(kBatch, kPoints - b);
            mask.setCount(count);
            mask.clear();
            seg->beginRun(true);
            seg->allocOutputs();
            seg->setValue(p, pts.P.data() + 3 * b);
            seg->setValue(n, pts.N.data() + 3 * b);
            inst->execute(mask);
            seg->freeOutputs();
            seg->endRun(true);
        }
    };
    // The library's ops must do the loop's work: one pass of each agrees.
    std::vector<float> expected = pts.P;
    plainPass(expected, pts.N);
    pass();
    for (size_t i = 0; i < expected.size(); i++)
        if (std::fabs(expected[i] - pts.P[i]) > 1e-5f) {
            state.SkipWithError("the program's result differs from the plain loop's");
            return;
        }
    for (auto _ : state) {
        pass();
        benchmark::DoNotOptimize(pts.P.data());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)kPoints);
}
BENCHMARK(BM_QelPerPoint)->Unit(benchmark::kMillisecond);

void BM_PlainLoop(benchmark::State &state)
{
    Points pts;
    for (auto _ : state) {
        plainPass(pts.P, pts.N);
        benchmark::DoNotOptimize(pts.P.data());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)kPoints);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_MUPARSER
// The same maths per point with muParser: one expression list giving the
// three new components.
void BM_MuParserPerPoint(benchmark::State &state)
{
    Points pts;
    double px, py, pz, nx, ny, nz;
    mu::Parser parser;
    parser.DefineVar("px", &px);
    parser.DefineVar("py", &py);
    parser.DefineVar("pz", &pz);
    parser.DefineVar("nx", &nx);
    parser.DefineVar("ny", &ny);
    parser.DefineVar("nz", &nz);
    double d = 0;
    parser.DefineVar("d", &d);
    parser.SetExpr("d = px*0.3 + py*0.5 + pz*0.7,"
                   "d > 0 ? px + nx*d*0.25 : px - nx*0.25,"
                   "d > 0 ? py + ny*d*0.25 : py - ny*0.25,"
                   "d > 0 ? pz + nz*d*0.25 : pz - nz*0.25");
    for (auto _ : state) {
        float *P = pts.P.data();
        const float *N = pts.N.data();
        for (int i = 0; i < kPoints; i++) {
            float *p = P + 3 * i;
            px = p[0], py = p[1], pz = p[2];
            nx = N[3 * i], ny = N[3 * i + 1], nz = N[3 * i + 2];
            int num = 0;
            const double *r = parser.Eval(num);
            p[0] = (float)r[1], p[1] = (float)r[2], p[2] = (float)r[3];
        }
        benchmark::DoNotOptimize(P);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)kPoints);
}
BENCHMARK(BM_MuParserPerPoint)->Unit(benchmark::kMillisecond);
#endif

std::string longProgram()
{
    std::string text = "_decl k float parm 2\n_decl one float const 1\n_decl c int local\n";
    for (int i = 0; i < 8; i++)
        text += "_decl x" + std::to_string(i) + " float local\n";
    for (int i = 0; i < 2000; i++) {
        std::string x = "x" + std::to_string(i % 8), y = "x" + std::to_string((i + 3) % 8);
        if (i % 50 == 10)
            text += "lt c " + x + " k\nif :e" + std::to_string(i) + " c\n";
        text += (i % 3 ? "add " + x + " " + y : "set " + x + " k") + "\n";
        if (i % 50 == 30)
            text += ":e" + std::to_string(i - 20) + "\nendif c\n";
    }
    text += "set@FF x0 x1\n";
    return text;
}

void BM_ReadProgram(benchmark::State &state)
{
    QELsetVaryingSize(kBatch);
    PointContext ctx;
    std::string text = longProgram();
    for (auto _ : state) {
        QEL_Code code(ctx);
        benchmark::DoNotOptimize(code.loadText(text.c_str()));
    }
}
BENCHMARK(BM_ReadProgram)->Unit(benchmark::kMillisecond);

void BM_OptimiseProgram(benchmark::State &state)
{
    QELsetVaryingSize(kBatch);
    PointContext ctx;
    QEL_Code code(ctx);
    code.loadText(longProgram().c_str());
    static const char *const writable[] = {"x0", nullptr};
    int k = 0;
    for (auto _ : state) {
        // A new parameter value each time: a new compiled code to optimise.
        std::string v = std::to_string(++k);
        const char *argv[] = {"b", "k", v.c_str()};
        std::unique_ptr<QEL_Instance> inst(code.createInstance(3, argv, nullptr, writable, 256));
        benchmark::DoNotOptimize(inst.get());
    }
}
BENCHMARK(BM_OptimiseProgram)->Unit(benchmark::kMillisecond);

void BM_SecondInstance(benchmark::State &state)
{
    QELsetVaryingSize(kBatch);
    PointContext ctx;
    QEL_Code code(ctx);
    code.loadText(longProgram().c_str());
    static const char *const writable[] = {"x0", nullptr};
    const char *argv[] = {"b", "k", "3"};
    std::unique_ptr<QEL_Instance> first(code.createInstance(3, argv, nullptr, writable, 256));
    for (auto _ : state) {
        std::unique_ptr<QEL_Instance> inst(code.createInstance(3, argv, nullptr, writable, 256));
        benchmark::DoNotOptimize(inst.get());
    }
}
BENCHMARK(BM_SecondInstance)->Unit(benchmark::kMicrosecond);

// Reads the program and makes an instance writing the one symbol, once per
// iteration.
void readAndOptimise(benchmark::State &state, QEL_Context &ctx, const std::string &text,
                     const char *written)
{
    const char *const writable[] = {written, nullptr};
    const char *argv[] = {"b"};
    for (auto _ : state) {
        QEL_Code code(ctx);
        code.loadText(text.c_str());
        std::unique_ptr<QEL_Instance> inst(code.createInstance(1, argv, nullptr, writable, 256));
        benchmark::DoNotOptimize(inst.get());
    }
}

// Reading and optimising a program of n locals, each set and added once:
// the time grows with n, not with its square.
void BM_ProgramOfManySymbols(benchmark::State &state)
{
    QELsetVaryingSize(kBatch);
    PointContext ctx;
    const int n = (int)state.range(0);
    std::string text = "_decl k float parm 2\n";
    for (int i = 0; i < n; i++)
        text += "_decl x" + std::to_string(i) + " float local\n";
    for (int i = 0; i < n; i++) {
        text += "set x" + std::to_string(i) + " k\n";
        if (i)
            text += "add x" + std::to_string(i) + " x" + std::to_string(i - 1) + "\n";
    }
    text += "set@FF x0 x" + std::to_string(n - 1) + "\n";
    readAndOptimise(state, ctx, text, "x0");
    state.SetComplexityN(n);
}
BENCHMARK(BM_ProgramOfManySymbols)->Arg(5000)->Arg(20000)->Arg(80000)
    ->Unit(benchmark::kMillisecond)->Complexity();

// Reading and optimising a program of n two-way branches (range 1) or n
// empty one-way branches (range 0) over one condition.
void BM_ProgramOfManyBranches(benchmark::State &state)
{
    QELsetVaryingSize(kBatch);
    PointContext ctx;
    const int n = (int)state.range(0);
    const bool bodies = state.range(1) != 0;
    std::string text = "_decl k float parm 2\n_decl x float local\n_decl c int local\n"
                       "_decl zero float const 0\nset x P\nlt c zero x\n";
    for (int i = 0; i < n; i++) {
        std::string l = std::to_string(i);
        text += bodies ? "if :a" + l + " c\nadd x k\n:a" + l + "\nelse :b" + l +
                             " c\nsub x k\n:b" + l + "\nendel c\n"
                       : "if :a" + l + " c\n:a" + l + "\nendif c\n";
    }
    readAndOptimise(state, ctx, text, "x");
}
BENCHMARK(BM_ProgramOfManyBranches)->Args({10000, 0})->Args({40000, 0})
    ->Args({10000, 1})->Args({40000, 1})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
