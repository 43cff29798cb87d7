// The QEL surface operator running "P += N * amp" over 10^6 points:
//  - the "qel" operator's whole cook (what the last run wrote put back
//    from the values saved from its input, which does not cook again, the
//    program loaded from its cache, bound and run in chunks of 256);
//  - QELrunGeoProgram alone on a detail, the same program and points
//    (the operator's overhead is the difference);
//  - a plain C++ loop doing the same arithmetic on the same positions and
//    normals in flat arrays of x, y, z floats, writing the new positions
//    into an array of their own, the yardstick;
//  - the same loop reading the normals and reading and writing the
//    positions through the detail's point records, our storage's own cost;
//  - muParser's bytecode evaluating the three component expressions per
//    point over the flat arrays (when muParser is installed).
// The input points carry a normal attribute and no primitives.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/AP_Install.h"
#include "cmd/CMD_Manager.h"
#include "geo/GEO_AttribDict.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "qel/QEL_Code.h"
#include "qel/QEL_GeoBinding.h"
#include "qel/QEL_Instance.h"
#include "sop/SOP_Node.h"
#include "sop/SOP_Table.h"
#include "sys/SYS_LargeBlock.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"
#include "util/UT_FileUtil.h"

#ifdef KV_HAVE_MUPARSER
#include <muParser.h>
#endif

namespace {

constexpr int kPoints = 1000000;
constexpr float kAmp = 0.5f;

const char *const theProgram = "_decl amp float parm 0\n"
                               "_decl d vector local\n"
                               "set d N\n"
                               "mul d amp\n"
                               "add P d\n"
                               "set N N\n";

// 10^6 points on a 1000 x 1000 lattice with unit normals leaning by row.
void fillPoints(GU_Detail &gdp)
{
    const int n = gdp.addNormalAttribute(GEO_POINT_DICT);
    for (int i = 0; i < kPoints; i++) {
        GEO_Point *p = gdp.appendPoint();
        p->setPos(UT_Vector4((float)(i % 1000), (float)(i / 1000), 0.0f, 1.0f));
        float *nv = p->getData().floatAt(n);
        const float s = (float)(i % 7) / 7.0f;
        nv[0] = s;
        nv[1] = 0.0f;
        nv[2] = 1.0f - s;
    }
}

// The operator's input: the points, made once.
class BenchPoints : public SOP_Node {
public:
    BenchPoints(OP_Network *net, const char *name, OP_OperatorType *type)
        : SOP_Node(net, name, type)
    {
    }
    int cookGeometry(OP_Context &) override
    {
        gdp->clear();
        fillPoints(*gdp);
        return 0;
    }
};

// A project holding /obj/geo1 with the points and a "qel" node on them
// whose script names the program file in the temporary folder.
struct Project {
    Project()
    {
        APinstallModules();
        director = std::make_unique<OP_Director>("director");
        OPsetRootNetwork(director.get());
        OPsetRootNode(director.get());
        OPsetRootManager(director->getCommandManager());
        OP_OperatorTable *table = SOPgetOperatorTable();
        if (!table->getOperatorType("benchpoints"))
            table->addOperator(new OP_OperatorType(
                "benchpoints", "Bench points",
                [](OP_Network *net, const char *name, OP_OperatorType *type) -> OP_Node * {
                    return new BenchPoints(net, name, type);
                },
                static_cast<PRM_Template *>(nullptr), 0, 0,
                static_cast<const OP_LocalVariable *>(nullptr), 0u));
        const char *tmp = UTgetTempDirectory();
        program = std::string(tmp ? tmp : "/tmp") + "/bench_qel_push";
        std::ofstream(program + ".qel") << theProgram;
        OP_Network *objects = director->getManager(OP_MANAGER_OBJECTS);
        auto *geo = static_cast<OP_Network *>(objects->createNode("geo", "geo1"));
        points = static_cast<SOP_Node *>(geo->createNode("benchpoints", "points1"));
        qel = static_cast<SOP_Node *>(geo->createNode("qel", "qel1"));
        qel->setInput(0, points);
        const std::string script = program + " amp " + std::to_string(kAmp);
        qel->setString(UT_String(script.c_str()), "script", 0, 0.0f);
    }
    ~Project()
    {
        std::remove((program + ".qel").c_str());
        OPsetRootNetwork(nullptr);
        director.reset();
        OPsetRootNode(nullptr);
        OPsetRootManager(nullptr);
    }
    std::unique_ptr<OP_Director> director;
    std::string program;
    SOP_Node *points = nullptr;
    SOP_Node *qel = nullptr;
};

void BM_QelOperatorCook(benchmark::State &state)
{
    Project project;
    // The row times the cook, not the frame's budget, which a cook of
    // 10^6 points may pass on a loaded machine.
    if (UT_FrameBudget *budget = UTgetInterrupt()->getBudget())
        budget->setLimits(0, 0);
    OP_Context ctx(0.0f);
    if (!project.qel->getCookedGeo(ctx)) {
        state.SkipWithError("the qel node does not cook");
        return;
    }
    // A cook stopped on its way (by the frame's memory budget, say) would
    // be timed as a short one: the row times whole cooks only.
    int stopped = 0;
    for (auto _ : state) {
        // Each cook is a frame of its own.
        if (UT_FrameBudget *budget = UTgetInterrupt()->getBudget())
            budget->start(0.0);
        project.qel->opChanged(OP_PARM_CHANGED, 0);
        benchmark::DoNotOptimize(project.qel->getCookedGeo(ctx));
        stopped += project.qel->getErrorManager().getNumErrors() > 0;
    }
    if (stopped) {
        state.SkipWithError("a cook of the qel node ended with an error");
        return;
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_QelOperatorCook)->Unit(benchmark::kMillisecond);

void BM_QelRunGeoProgramAlone(benchmark::State &state)
{
    QELsetVaryingSize(256);
    QEL_Context *ctx = QELgetSopContext();
    GU_Detail gdp;
    fillPoints(gdp);
    auto code = std::make_unique<QEL_Code>(*ctx);
    code->loadText(theProgram);
    code->setName("bench_push_alone");
    QEL_Code *c = ctx->adoptCode(std::move(code));
    const std::string amp = std::to_string(kAmp);
    const char *argv[] = {"bench_push_alone", "amp", amp.c_str()};
    std::unique_ptr<QEL_GlobalDecls> decls = QELmakeAttribDecls(gdp, 222);
    std::unique_ptr<QEL_Instance> inst(
        c->createInstance(3, argv, decls.get(), QELgetGeoWritableGlobals(), 256));
    if (!inst) {
        state.SkipWithError("the program does not load");
        return;
    }
    QEL_GeoData data;
    QEL_AttribBinding attribs(222);
    data.bindInstance(inst.get());
    attribs.match(gdp, *inst);
    for (auto _ : state)
        QELrunGeoProgram(*inst, data, attribs, gdp, nullptr, 0.0f, 1.0f, 1.0f / 24);
    inst.reset();
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_QelRunGeoProgramAlone)->Unit(benchmark::kMillisecond);

// The points' positions and normals in flat arrays of x, y, z floats,
// made outside the timing from the same detail, and the array of the
// positions written (kept from round to round, as the operator keeps its
// output): the input stays as it is, as the operator's does. The arrays
// are large blocks backed by huge pages where the system gives them, as
// the detail's own records are: on small pages the loop's time moved by
// more than twice from one process to the next with the pages it was given.
struct FlatPoints {
    std::vector<float, SYS_LargeBlockAllocator<float>> P, N, out;
    FlatPoints()
    {
        GU_Detail gdp;
        fillPoints(gdp);
        const int n = gdp.findNormalAttribute(GEO_POINT_DICT);
        P.reserve(size_t(kPoints) * 3);
        N.reserve(size_t(kPoints) * 3);
        for (unsigned i = 0; i < gdp.numPoints(); i++) {
            const GEO_Point *p = gdp.point(i);
            const float *nv = p->getData().floatAt(n);
            for (int k = 0; k < 3; k++) {
                P.push_back(p->getPos()(k));
                N.push_back(nv[k]);
            }
        }
        out.assign(P.size(), 0.0f);
    }
};

void BM_LoopThroughDetail(benchmark::State &state)
{
    GU_Detail gdp;
    fillPoints(gdp);
    const int n = gdp.findNormalAttribute(GEO_POINT_DICT);
    for (auto _ : state) {
        for (unsigned i = 0; i < gdp.numPoints(); i++) {
            GEO_Point *p = gdp.point(i);
            UT_Vector4 &pos = p->getPos();
            const float *nv = p->getData().floatAt(n);
            pos.x() += nv[0] * kAmp;
            pos.y() += nv[1] * kAmp;
            pos.z() += nv[2] * kAmp;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_LoopThroughDetail)->Unit(benchmark::kMillisecond);

void BM_FlatLoop(benchmark::State &state)
{
    FlatPoints pts;
    for (auto _ : state) {
        const float *P = pts.P.data(), *N = pts.N.data();
        float *out = pts.out.data();
        for (size_t i = 0, n = pts.P.size(); i < n; i++)
            out[i] = P[i] + N[i] * kAmp;
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_FlatLoop)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_MUPARSER
void BM_MuParser(benchmark::State &state)
{
    FlatPoints pts;
    double PX = 0, PY = 0, PZ = 0, NX = 0, NY = 0, NZ = 0, AMP = kAmp;
    const char *exprs[3] = {"PX + NX * amp", "PY + NY * amp", "PZ + NZ * amp"};
    mu::Parser parsers[3];
    for (int k = 0; k < 3; k++) {
        mu::Parser &m = parsers[k];
        m.DefineVar("PX", &PX);
        m.DefineVar("PY", &PY);
        m.DefineVar("PZ", &PZ);
        m.DefineVar("NX", &NX);
        m.DefineVar("NY", &NY);
        m.DefineVar("NZ", &NZ);
        m.DefineVar("amp", &AMP);
        m.SetExpr(exprs[k]);
        m.Eval();
    }
    for (auto _ : state) {
        const float *P = pts.P.data(), *N = pts.N.data();
        float *out = pts.out.data();
        for (size_t i = 0, n = pts.P.size(); i < n; i += 3) {
            PX = P[i];
            PY = P[i + 1];
            PZ = P[i + 2];
            NX = N[i];
            NY = N[i + 1];
            NZ = N[i + 2];
            out[i] = (float)parsers[0].Eval();
            out[i + 1] = (float)parsers[1].Eval();
            out[i + 2] = (float)parsers[2].Eval();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_MuParser)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
