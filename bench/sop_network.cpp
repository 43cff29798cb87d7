// Surface operators that pass geometry along a network: the transform
// operator on a 1001 x 1001 point grid of quadrilaterals against a plain
// row-vector 4 x 4 loop over the same positions (its output allocated
// outside the loop), the grid turned with the normals a drawing keeps
// against the same turn of positions and normals over flat arrays, and one frame of torus → transform → vertex → switch
// on a 100 x 100 torus, counting the switch's heap calls.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_alloc_counter.h"
#include "bench/bench_objects.h"
#include "geo/GB_Attribute.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "gu/gen/GU_GridParms.h"
#include "math/UT_Matrix4.h"
#include "obj/OBJ_Node.h"
#include "op/OP_OperatorType.h"
#include "op/OP_Xform.h"
#include "sop/SOP_Node.h"
#include "sop/SOP_Table.h"

namespace {

const int kGrid = 1001; // points per side: 1000 x 1000 polygons

void
grid(GU_Detail &d)
{
    GU_GridParms p;
    p.rows = kGrid;
    p.cols = kGrid;
    p.xsize = 10;
    p.ysize = 10;
    d.clear();
    d.buildGrid(p, 0);
}

// The grid as a surface operator (cooked once, then cached).
class GridSource : public SOP_Node {
public:
    GridSource(OP_Network *net, const char *name, OP_OperatorType *type)
        : SOP_Node(net, name, type)
    {
    }
    int cookGeometry(OP_Context &) override
    {
        grid(*gdp);
        return 0;
    }
};

void
addGridSource()
{
    OP_OperatorTable *t = SOPgetOperatorTable();
    if (t->getOperatorType("benchgrid"))
        return;
    t->addOperator(new OP_OperatorType(
        "benchgrid", "Bench grid",
        [](OP_Network *net, const char *name, OP_OperatorType *type) -> OP_Node * {
            return new GridSource(net, name, type);
        },
        static_cast<PRM_Template *>(nullptr), 0, 0, static_cast<const OP_LocalVariable *>(nullptr),
        OP_TYPE_SORT_FIRST));
}

// The grid source cooked, and a transform operator reading it.
struct GridThroughTransform {
    BenchObjectProject project;
    SOP_Node *src = nullptr, *xf = nullptr;
    OP_Context ctx{0.0f};
    GridThroughTransform()
    {
        addGridSource();
        auto *geo = dynamic_cast<OP_Network *>(project.objects->createNode("geo", "geo1"));
        src = static_cast<SOP_Node *>(geo->createNode("benchgrid", "grid"));
        xf = static_cast<SOP_Node *>(geo->createNode("xform", "xform1"));
        xf->setInput(0, src);
        src->getCookedGeo(ctx);
    }
};

// Position x y z through m, a row vector: out gets the moved x y z.
inline void
moveRow(const UT_Matrix4 &m, float x, float y, float z, float *out)
{
    out[0] = x * m(0, 0) + y * m(1, 0) + z * m(2, 0) + m(3, 0);
    out[1] = x * m(0, 1) + y * m(1, 1) + z * m(2, 1) + m(3, 1);
    out[2] = x * m(0, 2) + y * m(1, 2) + z * m(2, 2) + m(3, 2);
}

// A changed rotation each iteration makes the operator cook again.
void
BM_TransformOperatorGrid(benchmark::State &state)
{
    GridThroughTransform g;
    g.xf->setFloat("t", 1.0f, 0, 0.0f);
    g.xf->setFloat("s", 2.0f, 1, 0.0f);
    int k = 0;
    for (auto _ : state) {
        g.xf->setFloat("r", (k++ & 1) ? 30.0f : 31.0f, 1, 0.0f);
        GU_Detail *out = g.xf->getCookedGeo(g.ctx);
        benchmark::DoNotOptimize(out);
    }
    state.counters["points"] = double(g.xf->getOutputDetail()->numPoints());
}

// The grid turned about y by a rotation that changes at every iteration,
// with the normals a drawing keeps in the shown output ("internalN", made
// after the first cook as a viewport does): the operator moves the points
// and turns the normals it kept of its input.
void
BM_TransformOperatorGridTurned(benchmark::State &state)
{
    GridThroughTransform g;
    g.xf->getCookedGeo(g.ctx)->computeNormals(1, nullptr, nullptr);
    int k = 0;
    for (auto _ : state) {
        g.xf->setFloat("r", float(6 * (k++ % 60)), 1, 0.0f);
        GU_Detail *out = g.xf->getCookedGeo(g.ctx);
        benchmark::DoNotOptimize(out);
    }
    state.counters["points"] = double(g.xf->getOutputDetail()->numPoints());
}

// The same turn over flat arrays: each position moved and each normal
// turned and made unit length again.
void
BM_TurnPlainLoop(benchmark::State &state)
{
    GU_Detail input;
    grid(input);
    input.computeNormals(1, nullptr, nullptr);
    const int offset = input.findAttribute("internalN", 12, GB_ATTRIB_INTERNAL, GEO_POINT_DICT);
    const size_t n = input.numPoints();
    std::vector<float> in(n * 3), normals(n * 3), out(n * 3), outNormals(n * 3);
    for (unsigned i = 0; i < n; i++)
        for (int c = 0; c < 3; c++) {
            in[size_t(i) * 3 + c] = input.point(i)->getPos()(c);
            normals[size_t(i) * 3 + c] = input.point(i)->getData().floatAt(offset)[c];
        }
    int k = 0;
    for (auto _ : state) {
        UT_Matrix4 m;
        OPbuildXform(0, 0, 0.0f, 0.0f, 0.0f, 0.0f, float(6 * (k++ % 60)), 0.0f, 1.0f, 1.0f,
                     1.0f, 0.0f, 0.0f, 0.0f, m);
        for (size_t i = 0; i < n; i++) {
            moveRow(m, in[i * 3], in[i * 3 + 1], in[i * 3 + 2], &out[i * 3]);
            const float a = normals[i * 3], b = normals[i * 3 + 1], c = normals[i * 3 + 2];
            float v[3] = {a * m(0, 0) + b * m(1, 0) + c * m(2, 0),
                          a * m(0, 1) + b * m(1, 1) + c * m(2, 1),
                          a * m(0, 2) + b * m(1, 2) + c * m(2, 2)};
            const float s = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
            const float r = s > 0.0f ? 1.0f / std::sqrt(s) : 1.0f;
            for (int j = 0; j < 3; j++)
                outNormals[i * 3 + size_t(j)] = v[j] * r;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(outNormals.data());
        benchmark::ClobberMemory();
    }
    state.counters["points"] = double(n);
}

// The same transform, built the same way, applied to the grid's positions
// as a plain loop of row vectors into an output array.
void
BM_TransformPlainLoop(benchmark::State &state)
{
    GU_Detail input;
    grid(input);
    std::vector<float> in(size_t(input.numPoints()) * 3), out(in.size());
    for (unsigned i = 0; i < input.numPoints(); i++)
        for (int c = 0; c < 3; c++)
            in[size_t(i) * 3 + c] = input.point(i)->getPos()(c);
    int k = 0;
    for (auto _ : state) {
        UT_Matrix4 m;
        OPbuildXform(0, 0, 1.0f, 0.0f, 0.0f, 0.0f, (k++ & 1) ? 30.0f : 31.0f, 0.0f, 1.0f, 2.0f,
                     1.0f, 0.0f, 0.0f, 0.0f, m);
        const size_t n = in.size() / 3;
        for (size_t i = 0; i < n; i++) {
            moveRow(m, in[i * 3], in[i * 3 + 1], in[i * 3 + 2], &out[i * 3]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["points"] = double(input.numPoints());
}

// One frame of torus (100 x 100, changed radius) → transform → vertex (Add
// Color) → switch; the switch's own cooks are counted for heap calls. The
// argument is how much of the chain a frame asks for (1 the torus alone
// ... 4 the whole chain), to show what each operator adds.
void
BM_TorusChainFrame(benchmark::State &state)
{
    BenchObjectProject project;
    auto *geo = dynamic_cast<OP_Network *>(project.objects->createNode("geo", "geo1"));
    auto *torus = static_cast<SOP_Node *>(geo->createNode("torus", "torus1"));
    auto *xf = static_cast<SOP_Node *>(geo->createNode("xform", "xform1"));
    auto *vtx = static_cast<SOP_Node *>(geo->createNode("vertex", "vertex1"));
    auto *sw = static_cast<SOP_Node *>(geo->createNode("switch", "switch1"));
    torus->setInt("rows", 100, 0, 0.0f);
    torus->setInt("cols", 100, 0, 0.0f);
    torus->setInt("type", 0, 0, 0.0f);
    xf->setInput(0, torus);
    vtx->setInput(0, xf);
    sw->setInput(0, vtx);
    vtx->setInt("doclr", 1, 0, 0.0f);
    // The frame changes the torus and the transform.
    int frame = 0;
    long long switchAllocations = 0;
    long long cooks = 0;
    for (auto _ : state) {
        const float t = float(frame++) / 60.0f;
        torus->setFloat("rad", 1.0f + 0.001f * float(frame & 63), 0, 0.0f);
        xf->setFloat("r", float(frame & 255), 1, 0.0f);
        OP_Context ctx(t);
        SOP_Node *chain[] = {torus, xf, vtx, sw};
        const int depth = int(state.range(0));
        if (depth < 4) {
            benchmark::DoNotOptimize(chain[depth - 1]->getCookedGeo(ctx));
            continue;
        }
        vtx->getCookedGeo(ctx);
        const long long before = kvbench::allocations().load();
        GU_Detail *out = sw->getCookedGeo(ctx);
        switchAllocations += kvbench::allocations().load() - before;
        cooks++;
        benchmark::DoNotOptimize(out);
    }
    state.counters["points"] = double(sw->getOutputDetail()->numPoints());
    state.counters["switch_allocs_per_cook"] = cooks ? double(switchAllocations) / double(cooks) : 0;
}

BENCHMARK(BM_TransformOperatorGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformPlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformOperatorGridTurned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurnPlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TorusChainFrame)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
