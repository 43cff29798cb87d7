// Speed of the point search tree: building over 1,000,000 points and
// 100,000 nearest-point queries, beside nanoflann's k-d tree doing the
// same job.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "math/UT_PointTree.h"

#if __has_include(<nanoflann.hpp>)
#include <nanoflann.hpp>
// All the benchmarks draw on one lazily built data set, so both trees index the same points and
// answer the same queries. The build benchmarks make and destroy a tree in every pass, while the
// query benchmarks build theirs once before the timed loop. The benchmark argument, 5 or 10, goes
// to both libraries as their build parameter. Without the nanoflann header its half drops out and
// the rest still compiles.
#define KV_HAVE_NANOFLANN 1
#endif

namespace {

const int thePoints = 1000000;
const int theQueries = 100000;

// The fixed seed repeats the same data in each run of a build. Points and queries come from one
// generator in turn, so changing thePoints changes the queries too.
struct Data {
    UT_PtrArray items;
    UT_ValArray<UT_Vector3> points;
    std::vector<float> flat;
    std::vector<UT_Vector3> queries;
    Data()
    {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(-100, 100);
        items.resize(thePoints);
        points.resize(thePoints);
        for (int i = 0; i < thePoints; i++) {
            UT_Vector3 p(u(rng), u(rng), u(rng));
            // The item is the point's index stored as a pointer value, not an address, and must
            // not be dereferenced; point 0 becomes a null pointer.
            items.append(reinterpret_cast<void *>(intptr_t(i)));
            points.append(p);
            flat.push_back(p.x());
            flat.push_back(p.y());
            flat.push_back(p.z());
        }
        for (int i = 0; i < theQueries; i++)
            queries.emplace_back(u(rng), u(rng), u(rng));
    }
};

const Data &data()
{
    static Data d;
    return d;
}

void BM_PointTreeBuild(benchmark::State &state)
{
    const Data &d = data();
    for (auto _ : state) {
        UT_PointTree tree;
        tree.build(d.items, d.points, int(state.range(0)));
        benchmark::DoNotOptimize(tree.getNodeCount());
    }
}
BENCHMARK(BM_PointTreeBuild)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_PointTreeNearest(benchmark::State &state)
{
    const Data &d = data();
    UT_PointTree tree;
    tree.build(d.items, d.points, int(state.range(0)));
    for (auto _ : state) {
        // Summing the indices keeps the searches from being optimised away. The total can approach
        // 100,000 x 999,999, about 10^11, too big for a 32-bit int.
        long sum = 0;
        for (const UT_Vector3 &q : d.queries)
            sum += long(reinterpret_cast<intptr_t>(
                tree.findClosest(q, 1e30f, nullptr, nullptr)));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PointTreeNearest)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

#ifdef KV_HAVE_NANOFLANN
// Lets nanoflann read the flat array without a copy, so the vector must outlive the index.
// Coordinate 1 of point 2 is v[2 * 3 + 1] = v[7].
struct Cloud {
    const std::vector<float> &v;
    size_t kdtree_get_point_count() const { return v.size() / 3; }
    float kdtree_get_pt(size_t i, size_t dim) const { return v[i * 3 + dim]; }
    // Returning false makes nanoflann compute the bounding box itself.
    template <class B> bool kdtree_get_bbox(B &) const { return false; }
};
typedef nanoflann::KDTreeSingleIndexAdaptor<
    nanoflann::L2_Simple_Adaptor<float, Cloud>, Cloud, 3>
    Flann;

void BM_NanoflannBuild(benchmark::State &state)
{
    Cloud c{data().flat};
    for (auto _ : state) {
        Flann index(3, c, nanoflann::KDTreeSingleIndexAdaptorParams(
                              size_t(state.range(0))));
        benchmark::DoNotOptimize(&index);
    }
}
BENCHMARK(BM_NanoflannBuild)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_NanoflannNearest(benchmark::State &state)
{
    const Data &d = data();
    Cloud c{d.flat};
    Flann index(3, c,
                nanoflann::KDTreeSingleIndexAdaptorParams(size_t(state.range(0))));
    for (auto _ : state) {
        long sum = 0;
        for (const UT_Vector3 &q : d.queries) {
            float p[3] = {q.x(), q.y(), q.z()};
            size_t idx;
            float dist;
            nanoflann::KNNResultSet<float> rs(1);
            // Needed for each query: it points the result set at idx and dist and clears the
            // previous match.
            rs.init(&idx, &dist);
            index.findNeighbors(rs, p, nanoflann::SearchParams());
            sum += long(idx);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_NanoflannNearest)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
