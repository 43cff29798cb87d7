// Speed of the geometry primitives' evaluation: NURB basis functions
// against a plain Cox-de Boor evaluation written here as the yardstick,
// bilinear evaluation of a 100 x 100 grid hull, and sphere and tube
// positions.
#include <benchmark/benchmark.h>

#include "geo/GB_Basis.h"
#include "geo/GEO_Detail.h"
#include "geo/GEO_PrimMesh.h"
#include "geo/GEO_TransformPrim.h"

#include <random>
#include <vector>

namespace {

// A detail that can build the three primitive kinds measured here. The hull and shape benchmarks
// cast what appendPrimitive returns to a concrete class, so a new kind needs a case in
// newPrimitive before it can be benchmarked; other types give a null pointer.
class BenchDetail : public GEO_Detail {
public:
    // Clears while the object is still a BenchDetail; once this body ends, virtual calls reach
    // only GEO_Detail's versions.
    ~BenchDetail() override { clear(); }
    GEO_Primitive *newPrimitive(unsigned type) override
    {
        switch (type) {
        case GEOPRIMMESH:
            return new GEO_PrimMesh(this);
        case GEOPRIMSPHERE:
            return new GEO_PrimSphere(this);
        case GEOPRIMTUBE:
            return new GEO_PrimTube(this);
        default:
            return nullptr;
        }
    }
};

std::vector<float> cubicKnots()
{
    // A clamped cubic with 64 spans of uneven length.
    std::vector<float> k{0, 0, 0};
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(0.5f, 1.5f);
    float v = 0;
    // The first pass pushes 0, which makes the fourth equal knot at the start. The 65 values
    // pushed here bound the 64 spans, and with three more at each end the vector holds 71 knots.
    for (int i = 0; i <= 64; i++) {
        k.push_back(v);
        v += d(rng);
    }
    // Taken from the vector because v has already moved one step past the last knot pushed.
    float end = k.back();
    for (int i = 0; i < 3; i++)
        k.push_back(end);
    return k;
}

// The fixed seed gives every benchmark the same parameters for the same knots, so their timings
// compare like with like.
std::vector<float> params(const std::vector<float> &k, int n)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(k.front(), k.back());
    std::vector<float> u(static_cast<size_t>(n));
    for (float &x : u)
        x = d(rng);
    return u;
}

// The textbook triangular Cox-de Boor evaluation of the p non-zero
// functions on span i, with its own binary span search.
struct PlainCoxDeBoor {
    // A reference, so the knot vector must outlive this object.
    const std::vector<float> &k;
    int p; // degree
    // Returns i with k[i] <= u < k[i + 1]. With 71 knots and degree 3, n is 66 and results run
    // from 3 to 66. A parameter at or past the end takes the last span, since no later non-empty
    // one exists.
    int findSpan(float u) const
    {
        int n = int(k.size()) - p - 2;
        if (u >= k[size_t(n + 1)])
            return n;
        int lo = p, hi = n + 1;
        // Keeps u below k[hi] and, for u inside the domain, k[lo] <= u. The 64 spans halve to one
        // in six steps.
        while (hi - lo > 1) {
            int mid = (lo + hi) / 2;
            if (u < k[size_t(mid)])
                hi = mid;
            else
                lo = mid;
        }
        return lo;
    }
    // Fills N[0] to N[p], raising the degree by one per pass of j and updating N in place. N needs
    // p + 1 entries, and the work arrays, used from index 1, limit p to 11. With whole-number
    // knots around i and u = k[i], degree 3 gives 1/6, 2/3, 1/6, 0.
    void basis(int i, float u, float *N) const
    {
        float left[12], right[12];
        N[0] = 1;
        for (int j = 1; j <= p; j++) {
            left[j] = u - k[size_t(i + 1 - j)];
            right[j] = k[size_t(i + j)] - u;
            float saved = 0;
            for (int r = 0; r < j; r++) {
                // The divisor is k[i + r + 1] - k[i + 1 - j + r], an interval that contains span
                // i, so it is above zero whenever that span is not empty.
                float t = N[r] / (right[r + 1] + left[j - r]);
                N[r] = saved + right[r + 1] * t;
                // The share of this term that belongs to the next function, added on the next pass
                // of r or stored as N[j].
                saved = left[j - r] * t;
            }
            N[j] = saved;
        }
    }
};

const int theEvals = 1000000;

void BM_NURBCubicBasis(benchmark::State &state)
{
    std::vector<float> k = cubicKnots();
    // The 4 is the order, which matches degree 3 in PlainCoxDeBoor.
    GB_NURBBasis b(k.data(), int(k.size()), 4);
    std::vector<float> u = params(k, 4096);
    float v[GB_Basis::theMaxOrder];
    for (auto _ : state) {
        int span = 0;
        for (int i = 0; i < theEvals; i++) {
            // The mask cycles through the 4096 parameters; it works because that count is a power
            // of two.
            float x = u[size_t(i & 4095)];
            span = b.findSpanHinted(x, 0);
            b.evalBasis(x, span, 0, v);
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * theEvals);
}
BENCHMARK(BM_NURBCubicBasis)->Unit(benchmark::kMillisecond);

void BM_NURBCubicBasisKnownSpan(benchmark::State &state)
{
    std::vector<float> k = cubicKnots();
    GB_NURBBasis b(k.data(), int(k.size()), 4);
    std::vector<float> u = params(k, 4096);
    // Spans are found before timing starts, so the loop measures the basis functions without the
    // search.
    std::vector<int> spans;
    for (float x : u)
        spans.push_back(b.getSpan(x, -1));
    float v[GB_Basis::theMaxOrder];
    for (auto _ : state) {
        for (int i = 0; i < theEvals; i++) {
            b.evalBasis(u[size_t(i & 4095)], spans[size_t(i & 4095)], 0, v);
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * theEvals);
}
BENCHMARK(BM_NURBCubicBasisKnownSpan)->Unit(benchmark::kMillisecond);

void BM_PlainCoxDeBoor(benchmark::State &state)
{
    std::vector<float> k = cubicKnots();
    PlainCoxDeBoor c{k, 3};
    std::vector<float> u = params(k, 4096);
    float v[12];
    for (auto _ : state) {
        for (int i = 0; i < theEvals; i++) {
            float x = u[size_t(i & 4095)];
            c.basis(c.findSpan(x), x, v);
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * theEvals);
}
BENCHMARK(BM_PlainCoxDeBoor)->Unit(benchmark::kMillisecond);

void BM_PlainCoxDeBoorKnownSpan(benchmark::State &state)
{
    std::vector<float> k = cubicKnots();
    PlainCoxDeBoor c{k, 3};
    std::vector<float> u = params(k, 4096);
    std::vector<int> spans;
    for (float x : u)
        spans.push_back(c.findSpan(x));
    float v[12];
    for (auto _ : state) {
        for (int i = 0; i < theEvals; i++) {
            c.basis(spans[size_t(i & 4095)], u[size_t(i & 4095)], v);
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * theEvals);
}
BENCHMARK(BM_PlainCoxDeBoorKnownSpan)->Unit(benchmark::kMillisecond);

void BM_HullGrid100(benchmark::State &state)
{
    BenchDetail d;
    auto *m = static_cast<GEO_PrimMesh *>(d.appendPrimitive(GEOPRIMMESH));
    m->setSize(100, 100);
    for (unsigned r = 0; r < 100; r++)
        for (unsigned c = 0; c < 100; c++) {
            GEO_Point *p = d.appendPoint();
            p->setPos(UT_Vector4(float(c), float(r), float((r * c) % 7), 1));
            (*m)(r, c).setPt(p);
        }
    UT_Vector4 pos;
    for (auto _ : state) {
        for (int i = 0; i < 100; i++)
            for (int j = 0; j < 100; j++) {
                // Both arguments step from 0.005 to 98.015 by 0.99, so none is a whole number.
                m->evaluate(float(j) * 0.99f + 0.005f, float(i) * 0.99f + 0.005f, pos, 0, 0);
                benchmark::DoNotOptimize(pos);
            }
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_HullGrid100);

// Type must be one that newPrimitive builds as a GEO_TransformPrim, because the result is cast
// without a check.
template <unsigned Type>
void BM_ShapeEvaluate(benchmark::State &state)
{
    BenchDetail d;
    auto *t = static_cast<GEO_TransformPrim *>(d.appendPrimitive(Type));
    t->getVertex(0).setPt(d.appendPoint());
    // Unequal lengths and a second axis not perpendicular to the third give a general transform
    // instead of a plain unit shape.
    t->setAxes(UT_Vector3(2, 0, 0), UT_Vector3(0, 1, 0.5f), UT_Vector3(0, 0, 3));
    UT_Vector4 pos;
    for (auto _ : state) {
        for (int i = 0; i < 100; i++)
            for (int j = 0; j < 100; j++) {
                t->evaluate(pos, float(j) * 0.01f, float(i) * 0.01f, 0, 0);
                benchmark::DoNotOptimize(pos);
            }
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK_TEMPLATE(BM_ShapeEvaluate, GEOPRIMSPHERE)->Name("BM_SphereEvaluate");
BENCHMARK_TEMPLATE(BM_ShapeEvaluate, GEOPRIMTUBE)->Name("BM_TubeEvaluate");

} // namespace

BENCHMARK_MAIN();
