// The point operator on a 1000 x 1000 grid (the grid builder's polygons):
// Position $TX, $TY + 0.1*sin($TX), $TZ (sines in degrees, as the
// expression language takes them) and Color Add with its default $CR, $CG,
// $CB, cooked in a project as a synth runs it with its input unchanged, so
// a cook is the per-point evaluation alone. Beside it, on the same points:
// - a plain C++ loop writing the same positions and colours from the
//   grid's positions in a flat array of x, y, z floats into flat arrays of
//   positions and colours, the yardstick;
// - the same loop reading and writing through the detail's point records,
//   our storage's own cost;
// - muParser's bytecode evaluating the same four expressions per point
//   with its variables bound to the point's values, over the flat arrays
//   (when installed);
// - numpy doing the same arithmetic on arrays, in a python3 child that
//   times itself (reported).
// The counter "allocs" is the heap calls of one warm cook of the operator
// (an unchanged input is not copied again), "points" the points edited.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_project.h"
#include "app/AP_Install.h"
#include "bench/bench_alloc_counter.h"
#include "cmd/CMD_Manager.h"
#include "gu/GU_Detail.h"
#include "gu/gen/GU_GridParms.h"
#include "op/OP_Director.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Node.h"
#include "sop/SOP_Table.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

#ifdef KV_HAVE_MUPARSER
#include <muParser.h>
#endif

namespace {

const int SIDE = 1000;
const double RAD_PER_DEG = 0.017453292519943295;

void buildGrid(GU_Detail &d)
{
    GU_GridParms parms;
    parms.rows = SIDE;
    parms.cols = SIDE;
    parms.xsize = 10.0f;
    parms.ysize = 10.0f;
    d.buildGrid(parms, GEOPRIMPOLY);
}

// The grid as an operator, so that the point operator reads it as input.
class GridSource : public SOP_Node {
public:
    GridSource(OP_Network *net, const char *name, OP_OperatorType *type)
        : SOP_Node(net, name, type)
    {
    }
    int cookGeometry(OP_Context &) override
    {
        gdp->clear();
        buildGrid(*gdp);
        return 0;
    }
};

struct Project : BenchProject {
    Project()
    {
        OP_OperatorTable *t = SOPgetOperatorTable();
        if (!t->getOperatorType("benchgrid"))
            t->addOperator(new OP_OperatorType(
                "benchgrid", "Bench grid",
                [](OP_Network *net, const char *name, OP_OperatorType *type) -> OP_Node * {
                    return new GridSource(net, name, type);
                },
                static_cast<PRM_Template *>(nullptr), 0, 0,
                static_cast<const OP_LocalVariable *>(nullptr), 0));
        run("opcf /obj\nopadd geo geo1\nopcf /obj/geo1\n"
            "opadd benchgrid grid1\nopadd point point1\nopwire grid1 -0 point1\n"
            "opparm point1 doclr 1\n"
            "chadd /obj/geo1/point1 ty\n"
            "chkey -t 0 -F '$TY + 0.1*sin($TX)' /obj/geo1/point1/ty\n");
        // The row times the evaluation, not the frame's budget: on a
        // loaded machine the first cook of 10^6 points may pass it.
        if (UT_FrameBudget *budget = UTgetInterrupt()->getBudget())
            budget->setLimits(0, 0);
    }
    SOP_Node *sop(const char *path) { return dynamic_cast<SOP_Node *>(director->findNode(path)); }
};

// The largest distance of the detail's y from the reference formula.
double worstY(const GU_Detail &src, const GU_Detail &out)
{
    double worst = 0;
    for (unsigned i = 0; i < out.numPoints(); i++) {
        const UT_Vector4 &a = src.point(i)->getPos();
        const double want = a.y() + 0.1 * std::sin(a.x() * RAD_PER_DEG);
        worst = std::max(worst, std::fabs(out.point(i)->getPos().y() - want));
    }
    return worst;
}

void BM_PointSop(benchmark::State &state)
{
    Project p;
    SOP_Node *grid = p.sop("/obj/geo1/grid1"), *point = p.sop("/obj/geo1/point1");
    if (!grid || !point) {
        state.SkipWithError("the project did not load");
        return;
    }
    OP_Context ctx(0.0f);
    GU_Detail *d = point->getCookedGeo(ctx);
    GU_Detail *in = grid->getCookedGeo(ctx);
    if (!d || !in || d->numPoints() != unsigned(SIDE * SIDE)) {
        state.SkipWithError("the point operator did not cook");
        return;
    }
    const double error = worstY(*in, *d);
    long long allocs = 0;
    for (auto _ : state) {
        point->opChanged(OP_PARM_CHANGED, 0);
        const long long before = kvbench::allocations().load();
        d = point->getCookedGeo(ctx);
        allocs = kvbench::allocations().load() - before;
        benchmark::DoNotOptimize(d);
    }
    state.counters["allocs"] = double(allocs);
    state.counters["points"] = double(d ? d->numPoints() : 0);
    state.counters["error"] = error;
}
BENCHMARK(BM_PointSop)->Unit(benchmark::kMillisecond);

const GU_Detail &gridDetail()
{
    static GU_Detail d;
    if (!d.numPoints()) {
        buildGrid(d);
        const float white[3] = {1, 1, 1};
        d.pointAttribs().addAttribute("Cd", 12, GB_ATTRIB_FLOAT, white);
    }
    return d;
}

// The loop through the detail: the source's positions read and the
// output's positions and colours written in their point records.
void BM_LoopThroughDetail(benchmark::State &state)
{
    const GU_Detail &src = gridDetail();
    GU_Detail out;
    out.copy(src, 0);
    const int cd = out.pointAttribs().getOffset("Cd", 12, GB_ATTRIB_FLOAT);
    const unsigned n = out.numPoints();
    for (auto _ : state) {
        for (unsigned i = 0; i < n; i++) {
            const UT_Vector4 &a = src.point(i)->getPos();
            GEO_Point *p = out.point(i);
            UT_Vector4 v = p->getPos();
            v.x() = a.x();
            v.y() = (float)(a.y() + 0.1 * std::sin(a.x() * RAD_PER_DEG));
            v.z() = a.z();
            p->setPos(v);
            float *c = p->getData().floatAt(cd);
            c[0] = c[1] = c[2] = 1.0f;
        }
        benchmark::ClobberMemory();
    }
    state.counters["error"] = worstY(src, out);
}
BENCHMARK(BM_LoopThroughDetail)->Unit(benchmark::kMillisecond);

// The grid's positions in a flat array of x, y, z floats (made outside the
// timing), and the output's positions and colours in flat arrays kept from
// round to round.
struct FlatGrid {
    std::vector<float> in, pos, colour;
    FlatGrid()
    {
        const GU_Detail &src = gridDetail();
        in.reserve(size_t(src.numPoints()) * 3);
        for (unsigned i = 0; i < src.numPoints(); i++)
            for (int k = 0; k < 3; k++)
                in.push_back(src.point(i)->getPos()(k));
        pos.assign(in.size(), 0.0f);
        colour.assign(in.size(), 0.0f);
    }
    // The largest distance of the output's y from the reference formula.
    double worstY() const
    {
        double worst = 0;
        for (size_t i = 0; i < in.size(); i += 3) {
            const double want = in[i + 1] + 0.1 * std::sin(in[i] * RAD_PER_DEG);
            worst = std::max(worst, std::fabs(pos[i + 1] - want));
        }
        return worst;
    }
};

void BM_FlatLoop(benchmark::State &state)
{
    FlatGrid g;
    for (auto _ : state) {
        const float *a = g.in.data();
        float *p = g.pos.data(), *c = g.colour.data();
        for (size_t i = 0, n = g.in.size(); i < n; i += 3) {
            p[i] = a[i];
            p[i + 1] = (float)(a[i + 1] + 0.1 * std::sin(a[i] * RAD_PER_DEG));
            p[i + 2] = a[i + 2];
            c[i] = c[i + 1] = c[i + 2] = 1.0f;
        }
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(c);
        benchmark::ClobberMemory();
    }
    state.counters["error"] = g.worstY();
}
BENCHMARK(BM_FlatLoop)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_MUPARSER
double sind(double x) { return std::sin(x * RAD_PER_DEG); }

void BM_MuParser(benchmark::State &state)
{
    FlatGrid g;
    double TX = 0, TY = 0, TZ = 0, CR = 1, CG = 1, CB = 1;
    const char *exprs[6] = {"TX", "TY + 0.1*sin(TX)", "TZ", "CR", "CG", "CB"};
    mu::Parser parsers[6];
    for (int k = 0; k < 6; k++) {
        mu::Parser &m = parsers[k];
        m.DefineVar("TX", &TX);
        m.DefineVar("TY", &TY);
        m.DefineVar("TZ", &TZ);
        m.DefineVar("CR", &CR);
        m.DefineVar("CG", &CG);
        m.DefineVar("CB", &CB);
        m.DefineFun("sin", sind);
        m.SetExpr(exprs[k]);
        m.Eval();
    }
    for (auto _ : state) {
        const float *a = g.in.data();
        float *p = g.pos.data(), *c = g.colour.data();
        for (size_t i = 0, n = g.in.size(); i < n; i += 3) {
            TX = a[i];
            TY = a[i + 1];
            TZ = a[i + 2];
            p[i] = (float)parsers[0].Eval();
            p[i + 1] = (float)parsers[1].Eval();
            p[i + 2] = (float)parsers[2].Eval();
            c[i + 2] = (float)parsers[5].Eval();
            c[i + 1] = (float)parsers[4].Eval();
            c[i] = (float)parsers[3].Eval();
        }
        benchmark::ClobberMemory();
    }
    state.counters["error"] = g.worstY();
}
BENCHMARK(BM_MuParser)->Unit(benchmark::kMillisecond);
#endif

// numpy on arrays of the grid's positions, in a python3 child that times
// only the arithmetic.
void BM_NumpyChild(benchmark::State &state)
{
    const std::string cmd =
        "/usr/bin/python3 -c \"import time,numpy as np;n=" + std::to_string(SIDE) +
        ";g=np.linspace(-5,5,n,dtype=np.float32);x,y=np.meshgrid(g,g);"
        "x=x.ravel();y=y.ravel();z=np.zeros_like(x);P=np.empty((x.size,3),np.float32);"
        "C=np.empty((x.size,3),np.float32);t=time.perf_counter();"
        "P[:,0]=x;P[:,1]=y+0.1*np.sin(np.radians(x));P[:,2]=z;C[:]=1;"
        "print(time.perf_counter()-t)\"";
    for (auto _ : state) {
        FILE *p = popen(cmd.c_str(), "r");
        double seconds = -1;
        if (p) {
            if (std::fscanf(p, "%lf", &seconds) != 1)
                seconds = -1;
            pclose(p);
        }
        if (seconds < 0) {
            state.SkipWithError("python3 with numpy did not answer");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_NumpyChild)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
