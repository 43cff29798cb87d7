// Spline surfaces to polygons: a 64 x 64-span bicubic sampled at 13 samples
// per span, plain and with a circular trim hole, beside the GLU NURBS
// tessellator in its tessellator mode at the same sampling (the hole given
// to it as the sampled loop, piecewise linear), whose output is stored into
// arrays sized outside the timed loop. Ours builds into a fresh detail and,
// as a recook does, into the same detail again; every row reports the
// triangles it stands for, so that both sides are seen to make the same
// cells. The sampling alone counts its heap calls per sample.
#include "bench/bench_alloc_counter.h"
#include "bench/bench_memory.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimSplineSurface.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#ifdef KV_HAVE_GLU
#include <GL/glu.h>
#endif

namespace {

const int theSpans = 64;
const int thePerSpan = 13;
const float theHoleRadius = 0.25f * theSpans;

float heightAt(int r, int c)
{
    return 0.3f * std::sin(0.7f * float(c)) * std::cos(0.5f * float(r));
}

// The surface in the detail's text form, with a hole of radius 16 about the
// centre when trimmed (the domain outline kept, a rational circle cut).
std::string surfaceText(int trimmed)
{
    int n = theSpans + 3;
    std::ostringstream s;
    s << "PGEO V5\nNPoints " << n * n << " NPrims 1\nNPointGroups 0 NPrimGroups 0\n"
      << "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n";
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++)
            s << float(c) * theSpans / float(n - 1) << " " << float(r) * theSpans / float(n - 1)
              << " " << heightAt(r, c) << " 1\n";
    s << "NURBMesh " << n << " " << n << " open open quad";
    for (int dir = 0; dir < 2; dir++) {
        s << " NURB 4 end";
        for (int i = 0; i <= theSpans; i++)
            s << " " << i;
    }
    for (int i = 0; i < n * n; i++)
        s << " " << i;
    s << "\n";
    if (!trimmed) {
        s << "Profiles: none\n";
    } else {
        const float c = 0.5f * theSpans, r = theHoleRadius, w = float(M_SQRT1_2);
        s << "Profiles: NPoints 13 NPrims 2 NLoops 2\nNPointGroups 0 NPrimGroups 0\n"
          << "TrimLevel 0\n0 0 1\n" << theSpans << " 0 1\n" << theSpans << " " << theSpans
          << " 1\n0 " << theSpans << " 1\n";
        const float pts[9][3] = {{1, 0, 1}, {1, 1, w},  {0, 1, 1},  {-1, 1, w}, {-1, 0, 1},
                                 {-1, -1, w}, {0, -1, 1}, {1, -1, w}, {1, 0, 1}};
        for (const auto &p : pts)
            s << c + r * p[0] << " " << c + r * p[1] << " " << p[2] << "\n";
        s << "Poly 4 < 0 1 2 3\n"
          << "NURBCurve 9 : NURB 3 end 0 0.25 0.25 0.5 0.5 0.75 0.75 1 4 5 6 7 8 9 10 11 12\n"
          << "TrimRegion 1 0 0 4\nTrimRegion 1 1 1 0\n";
    }
    s << "beginExtra\nendExtra\n";
    return s.str();
}

struct Scene {
    GU_Detail detail;
    GEO_PrimNURBMesh *surface = nullptr;
    std::unique_ptr<GU_SplineSurface> utility;

    explicit Scene(int trimmed)
    {
        std::istringstream is(surfaceText(trimmed));
        if (detail.load(is) == 0 && detail.numPrimitives() == 1)
            surface = dynamic_cast<GEO_PrimNURBMesh *>(detail.primitive(0));
        if (surface)
            utility.reset(new GU_SplineSurface(surface));
    }
};

GU_ConvertParms polygonParms()
{
    GU_ConvertParms p;
    p.toType = GEOPRIMPOLY;
    p.useDivisions = 1;
    p.lodU.divisions = thePerSpan - 1;
    p.lodV.divisions = thePerSpan - 1;
    p.lodTrim.divisions = 1;
    return p;
}

// The surface of a detail holding it as its first primitive, as the
// conversion's interface, or null.
GU_SplineSurface *surfaceOf(GU_Detail &d)
{
    GEO_Primitive *prim = d.numPrimitives() ? d.primitive(0) : nullptr;
    GU_Primitive *gu = prim ? GUprimitive(prim) : nullptr;
    return gu ? dynamic_cast<GU_SplineSurface *>(gu) : nullptr;
}

// What the conversion made beside the surface: polygons, their vertices and
// the triangles they stand for (n - 2 per polygon of n vertices).
void countResult(benchmark::State &state, const GU_Detail &d)
{
    long long polygons = 0, vertices = 0, triangles = 0;
    for (unsigned i = 1; i < d.numPrimitives(); i++) {
        long long n = d.primitive(i)->getVertexCount();
        polygons++;
        vertices += n;
        triangles += n >= 3 ? n - 2 : 0;
    }
    state.counters["polygons"] = double(polygons);
    state.counters["vertices"] = double(vertices);
    state.counters["triangles"] = double(triangles);
    state.counters["points"] = double(d.numPoints());
}

// The timed bodies, kept out of line so that an instruction count can be
// taken of them alone (callgrind --toggle-collect).
__attribute__((noinline)) GEO_Primitive *convertOnce(GU_SplineSurface *s)
{
    GU_ConvertParms p = polygonParms();
    return s ? s->convertNew(p) : nullptr;
}

__attribute__((noinline)) GEO_Primitive *recookOnce(GU_Detail &d, const GU_Detail &input)
{
    d.stashAll();
    d.copy(input, 0);
    GEO_Primitive *made = convertOnce(surfaceOf(d));
    d.destroyStashed();
    return made;
}

// Into a fresh detail: every iteration converts the surface in a new
// detail holding only the surface; making and destroying that detail is
// not timed.
void convertFresh(benchmark::State &state, int trimmed)
{
    Scene scene(trimmed);
    if (!scene.surface) {
        state.SkipWithError("no surface");
        return;
    }
    // One untimed conversion first: the pool's memory is touched once, as
    // it would be in a running player, and no timed pass pays the page
    // faults of a first touch.
    std::unique_ptr<GU_Detail> d(new GU_Detail);
    d->copy(scene.detail, 0);
    convertOnce(surfaceOf(*d));
    long faults = bench_memory::minorFaults();
    for (auto _ : state) {
        state.PauseTiming();
        d.reset();
        d.reset(new GU_Detail);
        d->copy(scene.detail, 0);
        GU_SplineSurface *s = surfaceOf(*d);
        state.ResumeTiming();
        benchmark::DoNotOptimize(convertOnce(s));
    }
    bench_memory::countFaults(state, faults);
    if (d)
        countResult(state, *d);
}

// Rebuilt in place, as an operator's recook does: the last result's
// elements are stashed, the input surface copied back in and converted,
// and what the conversion did not reuse destroyed. All of it is timed.
void convertRecook(benchmark::State &state, int trimmed)
{
    Scene scene(trimmed);
    if (!scene.surface) {
        state.SkipWithError("no surface");
        return;
    }
    GU_Detail d;
    // The first cook, untimed: every timed pass is a recook.
    recookOnce(d, scene.detail);
    long faults = bench_memory::minorFaults();
    for (auto _ : state)
        benchmark::DoNotOptimize(recookOnce(d, scene.detail));
    bench_memory::countFaults(state, faults);
    countResult(state, d);
}

// The heavy rows run for 2 s (20 or more iterations); with KV_BENCH_FIXED=n
// set they run a fixed n iterations instead (3 for any other value), for
// instruction counts under callgrind: the difference of two counts is the
// cost of the passes between them, without the set-up and warm-up.
void heavy(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond);
    if (const char *fixed = std::getenv("KV_BENCH_FIXED")) {
        int n = std::atoi(fixed);
        b->Iterations(n > 0 && n < 1000 ? n : 3);
    } else {
        b->MinTime(2.0);
    }
}

void BM_ConvertToPolygons(benchmark::State &state) { convertFresh(state, 0); }
void BM_ConvertToPolygonsRecook(benchmark::State &state) { convertRecook(state, 0); }
void BM_ConvertTrimmedToPolygons(benchmark::State &state) { convertFresh(state, 1); }
void BM_ConvertTrimmedToPolygonsRecook(benchmark::State &state) { convertRecook(state, 1); }
BENCHMARK(BM_ConvertToPolygons)->Apply(heavy);
BENCHMARK(BM_ConvertToPolygonsRecook)->Apply(heavy);
BENCHMARK(BM_ConvertTrimmedToPolygons)->Apply(heavy);
BENCHMARK(BM_ConvertTrimmedToPolygonsRecook)->Apply(heavy);

// The regular sampling alone, with its heap calls per sample.
void BM_SamplePositions(benchmark::State &state)
{
    Scene scene(0);
    if (!scene.utility) {
        state.SkipWithError("no surface");
        return;
    }
    GU_ConvertParms p = polygonParms();
    std::vector<UT_Vector4> positions;
    int columns = 0, rows = 0;
    scene.utility->samplePositions(p, positions, columns, rows);
    long long samples = 0, before = kvbench::allocations().load();
    for (auto _ : state) {
        scene.utility->samplePositions(p, positions, columns, rows);
        samples += (long long)columns * rows;
    }
    long long calls = kvbench::allocations().load() - before;
    state.counters["samples"] = double(columns) * rows;
    state.counters["allocs/sample"] = samples ? double(calls) / double(samples) : 0;
}
BENCHMARK(BM_SamplePositions)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_GLU
// What the tessellator hands over, stored as it comes into arrays sized
// before the timed loop: the vertex positions and, per primitive, its GL
// type and first vertex. Past the room it only counts.
struct GluSink {
    std::vector<GLfloat> xyz;
    std::vector<GLenum> types;
    std::vector<long long> starts;
    long long vertices = 0, primitives = 0;

    void reserve(long long v, long long p)
    {
        xyz.assign(size_t(v) * 3, 0.0f);
        types.assign(size_t(p), 0);
        starts.assign(size_t(p), 0);
    }
    void restart() { vertices = primitives = 0; }
    // Triangles of the primitives stored: a list gives one per three
    // vertices, strips and fans one per vertex after the first two.
    long long triangles() const
    {
        long long t = 0;
        long long stored = std::min<long long>(primitives, (long long)types.size());
        for (long long i = 0; i < stored; i++) {
            long long end = i + 1 < stored ? starts[size_t(i + 1)] : vertices;
            long long n = end - starts[size_t(i)];
            t += types[size_t(i)] == GL_TRIANGLES ? n / 3 : (n >= 3 ? n - 2 : 0);
        }
        return t;
    }
};

void GLAPIENTRY gluBeginCb(GLenum type, void *data)
{
    auto *s = static_cast<GluSink *>(data);
    if (size_t(s->primitives) < s->types.size()) {
        s->types[size_t(s->primitives)] = type;
        s->starts[size_t(s->primitives)] = s->vertices;
    }
    s->primitives++;
}
void GLAPIENTRY gluVertexCb(GLfloat *v, void *data)
{
    auto *s = static_cast<GluSink *>(data);
    size_t at = size_t(s->vertices) * 3;
    if (at + 3 <= s->xyz.size()) {
        s->xyz[at] = v[0];
        s->xyz[at + 1] = v[1];
        s->xyz[at + 2] = v[2];
    }
    s->vertices++;
}
void GLAPIENTRY gluEndCb(void *) {}

void gluTessellate(benchmark::State &state, int trimmed)
{
    int n = theSpans + 3;
    std::vector<GLfloat> ctl;
    for (int c = 0; c < n; c++)
        for (int r = 0; r < n; r++) {
            ctl.push_back(float(c) * theSpans / float(n - 1));
            ctl.push_back(float(r) * theSpans / float(n - 1));
            ctl.push_back(heightAt(r, c));
        }
    std::vector<GLfloat> knots(3, 0.0f);
    for (int i = 0; i <= theSpans; i++)
        knots.push_back(float(i));
    knots.insert(knots.end(), 3, float(theSpans));
    // The hole as the loop the trimmed conversion samples: steps of about
    // twice the cell size over the level of detail, clockwise.
    std::vector<GLfloat> hole;
    const float c = 0.5f * theSpans, step = 2.0f / thePerSpan;
    int count = int(std::ceil(2 * M_PI * theHoleRadius / step));
    for (int i = 0; i <= count; i++) {
        double a = -2 * M_PI * (i % count) / count;
        hole.push_back(float(c + theHoleRadius * std::cos(a)));
        hole.push_back(float(c + theHoleRadius * std::sin(a)));
    }
    const float s = float(theSpans);
    GLfloat outer[] = {0, 0, s, 0, s, s, 0, s, 0, 0};

    GLUnurbs *nobj = gluNewNurbsRenderer();
    gluNurbsProperty(nobj, GLU_NURBS_MODE, GLU_NURBS_TESSELLATOR);
    gluNurbsProperty(nobj, GLU_SAMPLING_METHOD, GLU_DOMAIN_DISTANCE);
    gluNurbsProperty(nobj, GLU_U_STEP, float(thePerSpan));
    gluNurbsProperty(nobj, GLU_V_STEP, float(thePerSpan));
    gluNurbsProperty(nobj, GLU_AUTO_LOAD_MATRIX, GL_FALSE);
    gluNurbsProperty(nobj, GLU_CULLING, GL_FALSE);
    GluSink sink;
    gluNurbsCallbackData(nobj, &sink);
    gluNurbsCallback(nobj, GLU_NURBS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(gluBeginCb));
    gluNurbsCallback(nobj, GLU_NURBS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(gluVertexCb));
    gluNurbsCallback(nobj, GLU_NURBS_END_DATA, reinterpret_cast<_GLUfuncptr>(gluEndCb));
    auto run = [&]() {
        sink.restart();
        gluBeginSurface(nobj);
        gluNurbsSurface(nobj, GLint(knots.size()), knots.data(), GLint(knots.size()), knots.data(),
                        n * 3, 3, ctl.data(), 4, 4, GL_MAP2_VERTEX_3);
        if (trimmed) {
            gluBeginTrim(nobj);
            gluPwlCurve(nobj, 5, outer, 2, GLU_MAP1_TRIM_2);
            gluEndTrim(nobj);
            gluBeginTrim(nobj);
            gluPwlCurve(nobj, GLint(hole.size() / 2), hole.data(), 2, GLU_MAP1_TRIM_2);
            gluEndTrim(nobj);
        }
        gluEndSurface(nobj);
    };
    // One untimed pass counts the output, so that the timed ones store
    // into arrays of their final size.
    run();
    sink.reserve(sink.vertices, sink.primitives);
    run();
    long faults = bench_memory::minorFaults();
    for (auto _ : state) {
        run();
        benchmark::DoNotOptimize(sink.xyz.data());
    }
    bench_memory::countFaults(state, faults);
    gluDeleteNurbsRenderer(nobj);
    state.counters["vertices"] = double(sink.vertices);
    state.counters["primitives"] = double(sink.primitives);
    state.counters["triangles"] = double(sink.triangles());
}

void BM_GluTessellate(benchmark::State &state) { gluTessellate(state, 0); }
void BM_GluTessellateTrimmed(benchmark::State &state) { gluTessellate(state, 1); }
BENCHMARK(BM_GluTessellate)->Apply(heavy);
BENCHMARK(BM_GluTessellateTrimmed)->Apply(heavy);
#endif

} // namespace

BENCHMARK_MAIN();
