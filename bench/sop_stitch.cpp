// The polystitch operator against its quad-edge stitch alone: a 100 x 100
// grid of quadrilaterals cut in two halves across a crack narrower than the
// tolerance. Both sides start from a copy of the input (the operator's
// cook copies its input), so the difference is what the operator adds.
// A third row stitches two long chains (two strips of 10^4 quads across a
// crack), where the closest-point queries are the whole cost.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_objects.h"
#include "geo/GB_Group.h"
#include "gu/poly/GQ_Detail.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "obj/OBJ_Node.h"
#include "op/OP_OperatorType.h"
#include "sop/SOP_Node.h"
#include "sop/SOP_Table.h"

namespace {

const int kSide = 100;

// Two grids of 50 x 100 quads, the second shifted by 0.0005 in x.
void
crackedGrid(GU_Detail &d)
{
    d.clear();
    for (int half = 0; half < 2; half++) {
        const int first = int(d.numPoints());
        const int cols = kSide / 2 + 1;
        for (int r = 0; r <= kSide; r++)
            for (int c = 0; c < cols; c++) {
                const float x = float(half * (kSide / 2) + c) / kSide + (half ? 0.0005f : 0.0f);
                d.appendPoint()->setPos(UT_Vector4(x, float(r) / kSide, 0, 1));
            }
        for (int r = 0; r < kSide; r++)
            for (int c = 0; c + 1 < cols; c++) {
                GEO_PrimPoly *p = GU_PrimPoly::build(&d, 4, 0, 0);
                const int a = first + r * cols + c;
                const int ids[4] = {a, a + 1, a + cols + 1, a + cols};
                for (int k = 0; k < 4; k++)
                    p->getVertex(unsigned(k)).setPt(d.point(unsigned(ids[k])));
            }
    }
}

class CrackSource : public SOP_Node {
public:
    CrackSource(OP_Network *net, const char *name, OP_OperatorType *type)
        : SOP_Node(net, name, type)
    {
    }
    int cookGeometry(OP_Context &) override
    {
        crackedGrid(*gdp);
        return 0;
    }
};

void
addCrackSource()
{
    OP_OperatorTable *t = SOPgetOperatorTable();
    if (t->getOperatorType("benchcrack"))
        return;
    t->addOperator(new OP_OperatorType(
        "benchcrack", "Bench crack",
        [](OP_Network *net, const char *name, OP_OperatorType *type) -> OP_Node * {
            return new CrackSource(net, name, type);
        },
        static_cast<PRM_Template *>(nullptr), 0, 0, static_cast<const OP_LocalVariable *>(nullptr),
        OP_TYPE_SORT_FIRST));
}

void
BM_PolystitchOperator(benchmark::State &state)
{
    BenchObjectProject project;
    addCrackSource();
    auto *geo = dynamic_cast<OP_Network *>(project.objects->createNode("geo", "geo1"));
    auto *src = static_cast<SOP_Node *>(geo->createNode("benchcrack", "crack"));
    auto *stitch = static_cast<SOP_Node *>(geo->createNode("polystitch", "stitch"));
    stitch->setInput(0, src);
    OP_Context ctx(0.0f);
    src->getCookedGeo(ctx);
    int k = 0;
    for (auto _ : state) {
        // A changed tolerance (both within reach of the crack) cooks again.
        stitch->setFloat("tol3d", (k++ & 1) ? 0.002f : 0.0021f, 0, 0.0f);
        GU_Detail *out = stitch->getCookedGeo(ctx);
        benchmark::DoNotOptimize(out);
    }
    state.counters["points"] = double(stitch->getOutputDetail()->numPoints());
}

void
BM_PolystitchGQAlone(benchmark::State &state)
{
    GU_Detail input, work;
    crackedGrid(input);
    for (auto _ : state) {
        work.copy(input, 0);
        GQ_Detail gq(&work, nullptr, -1.0f);
        GQ_StitchParms parms;
        parms.tolerance = 0.002f;
        parms.findCorners = 0;
        gq.stitch(parms);
        benchmark::DoNotOptimize(work.numPoints());
    }
    state.counters["points"] = double(work.numPoints());
}

const int kLong = 10000;

// Two strips of kLong x 1 quads, the upper one lifted by 0.0005 over the
// lower: their facing sides are chains of kLong + 1 points each.
void
crackedStrips(GU_Detail &d)
{
    d.clear();
    for (int strip = 0; strip < 2; strip++) {
        const int first = int(d.numPoints());
        const int cols = kLong + 1;
        for (int r = 0; r < 2; r++)
            for (int c = 0; c < cols; c++) {
                const float y = float(strip + r) + (strip ? 0.0005f : 0.0f);
                d.appendPoint()->setPos(UT_Vector4(float(c) / 100.0f, y, 0, 1));
            }
        for (int c = 0; c + 1 < cols; c++) {
            GEO_PrimPoly *p = GU_PrimPoly::build(&d, 4, 0, 0);
            const int ids[4] = {first + c, first + c + 1, first + cols + c + 1, first + cols + c};
            for (int k = 0; k < 4; k++)
                p->getVertex(unsigned(k)).setPt(d.point(unsigned(ids[k])));
        }
    }
}

void
BM_PolystitchLongChains(benchmark::State &state)
{
    GU_Detail input, work;
    crackedStrips(input);
    for (auto _ : state) {
        work.copy(input, 0);
        GQ_Detail gq(&work, nullptr, -1.0f);
        GQ_StitchParms parms;
        parms.tolerance = 0.002f;
        gq.stitch(parms);
        benchmark::DoNotOptimize(work.numPoints());
    }
    state.counters["points"] = double(work.numPoints());
    // Both sides of the crack end on y = 1: 2 (kLong + 1) points.
    int onCrack = 0;
    for (unsigned i = 0; i < work.numPoints(); i++)
        onCrack += work.point(i)->getPos().y() == 1.0f;
    state.counters["onCrack"] = onCrack;
}

BENCHMARK(BM_PolystitchOperator)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolystitchGQAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolystitchLongChains)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
