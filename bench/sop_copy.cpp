// Copies placed at template points.
//
// - An 82-point sphere (two poles, eight rings of ten points, 90 polygons
//   between them) copied onto 10^4 template points by the copier, into a
//   destination reused from run to run, beside a plain C++ loop doing the
//   same work into preallocated flat arrays, in two forms:
//     /0 polygons kept: the destination keeps the copies' polygons from
//        the run before (the copier's fast path when the source's polygons
//        are unchanged), so ours writes the moved points and checks the
//        first copy's polygons against the source; the loop writes the
//        same moved points.
//     /1 polygons built: the destination's record of the last run is
//        forgotten before each run (outside the timing), so ours writes
//        the moved points and builds the 90 polygons of every copy into
//        the primitives it already holds; the loop writes the same points
//        and every copy's 90 polygons as vertex counts, closed flags and
//        point numbers offset by the copy's first point.
//   Budget: 2 x the loop. The copier's warm runs count their heap calls
//   ("allocs" per run: 0 wanted).
// - Per frame: the copy operator cooked in a project, a box (24 points,
//   six quadrilaterals, a texture coordinate on each vertex) copied onto
//   the 1000 points of a line whose end moves with time, one frame per
//   run, beside a plain C++ loop doing the same work into preallocated
//   flat arrays: the end of the line from the time, the line's points, and
//   per template point the box's points moved onto it by the copy's
//   matrix, its polygons as vertex counts, closed flags and point numbers
//   offset by the copy's first point, and its vertices' texture
//   coordinates. Budget: 1 ms. The frames count their heap calls ("allocs"
//   per frame).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_project.h"
#include "app/AP_Install.h"
#include "bench/bench_alloc_counter.h"
#include "cmd/CMD_Manager.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/deform/GU_Copier.h"
#include "gu/GU_Detail.h"
#include "op/OP_Director.h"
#include "sop/SOP_Node.h"

namespace {

constexpr int theTemplatePoints = 10000;

// Two poles and eight rings of ten points; quadrilaterals between rings,
// triangles at the poles.
void sphere(GU_Detail &d)
{
    const int rings = 8, segs = 10;
    d.appendPoint()->setPos(UT_Vector4(0, 1, 0, 1));
    for (int r = 0; r < rings; r++) {
        const float phi = float(M_PI) * float(r + 1) / float(rings + 1);
        for (int s = 0; s < segs; s++) {
            const float th = 2.0f * float(M_PI) * float(s) / float(segs);
            d.appendPoint()->setPos(UT_Vector4(std::sin(phi) * std::cos(th), std::cos(phi),
                                               std::sin(phi) * std::sin(th), 1));
        }
    }
    d.appendPoint()->setPos(UT_Vector4(0, -1, 0, 1));
    auto poly = [&](std::initializer_list<int> pts) {
        auto *p = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
        for (int i : pts)
            p->appendVertex(d.point(unsigned(i)));
        p->close();
    };
    const int last = 1 + rings * segs;
    for (int s = 0; s < segs; s++) {
        const int n = (s + 1) % segs;
        poly({0, 1 + n, 1 + s});
        for (int r = 0; r + 1 < rings; r++)
            poly({1 + r * segs + s, 1 + r * segs + n, 1 + (r + 1) * segs + n,
                  1 + (r + 1) * segs + s});
        poly({last, 1 + (rings - 1) * segs + s, 1 + (rings - 1) * segs + n});
    }
}

void templatePoints(GU_Detail &d)
{
    for (int i = 0; i < theTemplatePoints; i++)
        d.appendPoint()->setPos(UT_Vector4(float(i % 100), float(i / 100), 0.5f, 1));
}

// Each copy: a fixed turn and scale, then the move to its point.
int place(UT_Matrix4 &m, int, const GEO_Point *p, int, void *)
{
    m.identity();
    m(0, 0) = 0.5f;
    m(0, 2) = 0.1f;
    m(1, 1) = 0.5f;
    m(2, 0) = -0.1f;
    m(2, 2) = 0.5f;
    m(3, 0) = p->getPos().x();
    m(3, 1) = p->getPos().y();
    m(3, 2) = p->getPos().z();
    return 1;
}

void BM_CopySphereOntoPoints(benchmark::State &state)
{
    const bool build = state.range(0) != 0;
    GU_Detail src, tpl, dst;
    sphere(src);
    templatePoints(tpl);
    auto run = [&] {
        GU_Copier copier;
        copier.setSource(&src, nullptr);
        copier.setTemplate(&tpl, nullptr);
        copier.setTransformCallback(place);
        copier.copy(&dst, 1, nullptr, nullptr);
    };
    run(); // the destination's elements are made once
    long long allocs = 0;
    for (auto _ : state) {
        if (build) {
            state.PauseTiming();
            dst.copyRecord() = GU_Detail::CopyRecord();
            state.ResumeTiming();
        }
        const long long before = kvbench::allocations().load();
        run();
        allocs += kvbench::allocations().load() - before;
        benchmark::DoNotOptimize(dst.point(81)->getPos());
    }
    state.counters["allocs"] = double(allocs) / double(state.iterations());
    state.counters["points"] = double(dst.numPoints());
    state.counters["polygons"] = double(dst.numPrimitives());
    state.SetItemsProcessed(state.iterations() * theTemplatePoints * 82);
}
BENCHMARK(BM_CopySphereOntoPoints)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same points written by hand into a preallocated array; with /1 also
// every copy's polygons into preallocated arrays of vertex counts, closed
// flags and point numbers.
void BM_CopyPlainLoop(benchmark::State &state)
{
    const bool build = state.range(0) != 0;
    GU_Detail src, tpl;
    sphere(src);
    templatePoints(tpl);
    const size_t np = src.numPoints(), nq = src.numPrimitives();
    std::vector<float> in(np * 3), at(size_t(theTemplatePoints) * 3);
    for (unsigned i = 0; i < np; i++)
        for (int k = 0; k < 3; k++)
            in[i * 3 + unsigned(k)] = src.point(i)->getPos()(k);
    for (unsigned i = 0; i < unsigned(theTemplatePoints); i++)
        for (int k = 0; k < 3; k++)
            at[i * 3 + unsigned(k)] = tpl.point(i)->getPos()(k);
    // The source's polygons as flat lists.
    std::vector<unsigned> srcCounts, srcPoints;
    std::vector<unsigned char> srcClosed;
    for (unsigned j = 0; j < nq; j++) {
        const GEO_Primitive *p = src.primitive(j);
        srcCounts.push_back(unsigned(p->getVertexCount()));
        srcClosed.push_back(static_cast<const GEO_PrimPoly *>(p)->isClosed() ? 1 : 0);
        for (int k = 0; k < p->getVertexCount(); k++)
            srcPoints.push_back(unsigned(p->getVertex(unsigned(k)).getPt()->getNum()));
    }
    const size_t copies = size_t(theTemplatePoints);
    std::vector<float> out(copies * np * 4);
    std::vector<unsigned> counts(copies * nq), points(copies * srcPoints.size());
    std::vector<unsigned char> closed(copies * nq);
    for (auto _ : state) {
        float *o = out.data();
        unsigned *c = counts.data(), *v = points.data();
        unsigned char *cl = closed.data();
        for (size_t t = 0; t < copies; t++) {
            const float tx = at[t * 3], ty = at[t * 3 + 1], tz = at[t * 3 + 2];
            for (size_t i = 0; i < np; i++, o += 4) {
                const float x = in[i * 3], y = in[i * 3 + 1], z = in[i * 3 + 2];
                o[0] = x * 0.5f + z * -0.1f + tx;
                o[1] = y * 0.5f + ty;
                o[2] = x * 0.1f + z * 0.5f + tz;
                o[3] = 1.0f;
            }
            if (!build)
                continue;
            const unsigned first = unsigned(t * np);
            for (size_t j = 0; j < nq; j++) {
                *c++ = srcCounts[j];
                *cl++ = srcClosed[j];
            }
            for (unsigned p : srcPoints)
                *v++ = first + p;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(points.data());
        benchmark::DoNotOptimize(counts.data());
        benchmark::DoNotOptimize(closed.data());
    }
    state.SetItemsProcessed(state.iterations() * theTemplatePoints * 82);
}
BENCHMARK(BM_CopyPlainLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

struct Project : BenchProject {
    Project()
    {
        run("opcf /obj\nopadd geo geo1\nopcf /obj/geo1\n"
            "opadd box box1\nopparm box1 size 0.1 0.1 0.1\n"
            "opadd line tpl\nopparm tpl points 1000 pb 10 0 0\n"
            "chadd /obj/geo1/tpl pby\n"
            "chkey -t 0 -F 'sin($T*90)' /obj/geo1/tpl/pby\n"
            "opadd copy copy1\nopwire box1 -0 copy1\nopwire tpl -1 copy1\n"
            "opparm copy1 nml 0\n");
    }
};

void BM_CopyOperatorFrame(benchmark::State &state)
{
    Project project;
    auto *copy = dynamic_cast<SOP_Node *>(project.director->findNode("/obj/geo1/copy1"));
    if (!copy) {
        state.SkipWithError("no copy node");
        return;
    }
    float t = 0.0f;
    // The first frame makes the output's elements; the runs count the
    // heap calls of the frames after it.
    {
        OP_Context first(t);
        copy->getCookedGeo(first);
    }
    size_t points = 0;
    long long allocs = 0;
    for (auto _ : state) {
        t += 1.0f / 24.0f;
        OP_Context ctx(t);
        const long long before = kvbench::allocations().load();
        GU_Detail *d = copy->getCookedGeo(ctx);
        allocs += kvbench::allocations().load() - before;
        points = d ? d->numPoints() : 0;
        benchmark::DoNotOptimize(d);
    }
    state.counters["points"] = double(points);
    state.counters["allocs"] = double(allocs) / double(state.iterations());
    if (points == 0)
        state.SkipWithError("the copy cooked nothing");
}
BENCHMARK(BM_CopyOperatorFrame)->Unit(benchmark::kMicrosecond);

// The frame's work by hand: the box as the project's box node cooks it
// (read once, outside the timing), the line's end from the time, its 1000
// points, and every copy's points, polygons and texture coordinates into
// preallocated arrays.
void BM_CopyOperatorFrameLoop(benchmark::State &state)
{
    Project project;
    auto *box = dynamic_cast<SOP_Node *>(project.director->findNode("/obj/geo1/box1"));
    OP_Context ctx(0.0f);
    GU_Detail *b = box ? box->getCookedGeo(ctx) : nullptr;
    const int uv = b ? b->findAttribute("uv", 12, GB_ATTRIB_FLOAT, GEO_VERTEX_DICT) : -1;
    if (!b || uv < 0 || b->numPoints() == 0) {
        state.SkipWithError("no box with texture coordinates");
        return;
    }
    const size_t np = b->numPoints(), nq = b->numPrimitives();
    std::vector<float> in(np * 3);
    for (unsigned i = 0; i < np; i++)
        for (int k = 0; k < 3; k++)
            in[i * 3 + unsigned(k)] = b->point(i)->getPos()(k);
    std::vector<unsigned> srcCounts, srcPoints;
    std::vector<unsigned char> srcClosed;
    std::vector<float> srcUv;
    for (unsigned j = 0; j < nq; j++) {
        const GEO_Primitive *p = b->primitive(j);
        srcCounts.push_back(unsigned(p->getVertexCount()));
        srcClosed.push_back(static_cast<const GEO_PrimPoly *>(p)->isClosed() ? 1 : 0);
        for (int k = 0; k < p->getVertexCount(); k++) {
            const GEO_Vertex &v = p->getVertex(unsigned(k));
            srcPoints.push_back(unsigned(v.getPt()->getNum()));
            const float *f = v.getData().floatAt(uv);
            srcUv.insert(srcUv.end(), f, f + 3);
        }
    }
    const size_t copies = 1000, nv = srcPoints.size();
    std::vector<float> at(copies * 3), out(copies * np * 4), uvs(copies * nv * 3);
    std::vector<unsigned> counts(copies * nq), points(copies * nv);
    std::vector<unsigned char> closed(copies * nq);
    // The copy's turn and scale (none by default, but a matrix all the same).
    volatile float unitScale = 1.0f;
    float t = 0.0f;
    for (auto _ : state) {
        t += 1.0f / 24.0f;
        const float s = unitScale;
        const float ex = 10.0f, ey = std::sin(t * 90.0f * float(M_PI) / 180.0f), ez = 0.0f;
        for (size_t i = 0; i < copies; i++) {
            const float u = float(i) / float(copies - 1);
            at[i * 3] = ex * u;
            at[i * 3 + 1] = ey * u;
            at[i * 3 + 2] = ez * u;
        }
        float *o = out.data(), *w = uvs.data();
        unsigned *c = counts.data(), *v = points.data();
        unsigned char *cl = closed.data();
        for (size_t k = 0; k < copies; k++) {
            const float tx = at[k * 3], ty = at[k * 3 + 1], tz = at[k * 3 + 2];
            for (size_t i = 0; i < np; i++, o += 4) {
                const float x = in[i * 3], y = in[i * 3 + 1], z = in[i * 3 + 2];
                o[0] = x * s + tx;
                o[1] = y * s + ty;
                o[2] = z * s + tz;
                o[3] = 1.0f;
            }
            const unsigned first = unsigned(k * np);
            for (size_t j = 0; j < nq; j++) {
                *c++ = srcCounts[j];
                *cl++ = srcClosed[j];
            }
            for (unsigned p : srcPoints)
                *v++ = first + p;
            std::memcpy(w, srcUv.data(), nv * 3 * sizeof(float));
            w += nv * 3;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(uvs.data());
        benchmark::DoNotOptimize(points.data());
        benchmark::DoNotOptimize(counts.data());
        benchmark::DoNotOptimize(closed.data());
    }
    state.counters["points"] = double(copies * np);
}
BENCHMARK(BM_CopyOperatorFrameLoop)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
