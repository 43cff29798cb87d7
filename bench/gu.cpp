// Speed of the utility detail: point normals of a 1000 x 1000 grid of
// quads, as polygons and as one mesh, against a plain loop over flat arrays
// doing the same sums, and ray tests against 10,000 triangles one by one
// against a plain Moller-Trumbore loop over a flat array.
#include <benchmark/benchmark.h>

#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimPoly.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Quads along each side: 1,000,000 quads over 1001 x 1001 = 1,002,001 points.
const int theGrid = 1000;

// A gently waved grid of quads over shared points, built once.
struct Grid {
    // The detail and the flat arrays hold the same points in the same order, which lets one set of
    // point numbers serve both.
    GU_Detail detail;
    std::vector<float> pos;  // 3 floats per point
    std::vector<int> quads;  // 4 point numbers per quad
    Grid()
    {
        int n = theGrid + 1;
        // Points go in row by row, so point (r, c) has number r * n + c. The quads below and the
        // mesh built from pos both depend on this order.
        for (int r = 0; r < n; r++)
            for (int c = 0; c < n; c++) {
                float x = float(c), y = float(r), z = 0.3f * std::sin(0.1f * x) * std::cos(0.07f * y);
                detail.appendPoint()->setPos(UT_Vector4(x, y, z, 1));
                pos.insert(pos.end(), {x, y, z});
            }
        for (int r = 0; r < theGrid; r++)
            for (int c = 0; c < theGrid; c++) {
                // Corners go round the quad's edge, not across it: for r = 0, c = 0 they are
                // points 0, 1, 1002 and 1001.
                int q[4] = {r * n + c, r * n + c + 1, (r + 1) * n + c + 1, (r + 1) * n + c};
                GEO_PrimPoly *p = GU_PrimPoly::build(&detail, 4, 0, 0);
                for (int k = 0; k < 4; k++) {
                    p->getVertex(unsigned(k)).setPt(detail.point(unsigned(q[k])));
                    quads.push_back(q[k]);
                }
            }
    }
};

// Built at the first call and kept until the program ends. Callers fetch it ahead of their timed
// loop, so the building is not measured.
Grid &grid()
{
    static std::unique_ptr<Grid> g(new Grid);
    return *g;
}

void BM_ComputeNormals(benchmark::State &state)
{
    Grid &g = grid();
    for (auto _ : state)
        benchmark::DoNotOptimize(g.detail.computeNormals(0, nullptr, nullptr));
    state.SetItemsProcessed(state.iterations() * int64_t(theGrid) * theGrid);
    state.SetLabel("items = quads");
}
BENCHMARK(BM_ComputeNormals)->Unit(benchmark::kMillisecond);

// The same points as one mesh of 1001 x 1001 (the grid a Grid operator of
// type mesh makes, and what a deformer of it recomputes every frame): the
// same quads and sums as BM_FlatArrayNormals.
struct MeshGrid {
    GU_Detail detail;
    MeshGrid()
    {
        const int n = theGrid + 1;
        GU_PrimMesh *m = GU_PrimMesh::build(&detail, n, n, GEO_HULL_QUAD, 0, 0, 1);
        // Reading the positions through grid() builds the polygon grid first if no one has asked
        // for it yet, and gives the mesh exactly the same points.
        const std::vector<float> &pos = grid().pos;
        for (int r = 0; r < n; r++)
            for (int c = 0; c < n; c++) {
                // Three floats per point: r = 1, c = 2 is point 1003, whose x is at index 3009.
                const float *p = &pos[size_t(r * n + c) * 3];
                (*m)(unsigned(r), unsigned(c)).getPt()->setPos(UT_Vector4(p[0], p[1], p[2], 1));
            }
    }
};

void BM_ComputeMeshNormals(benchmark::State &state)
{
    static std::unique_ptr<MeshGrid> g(new MeshGrid);
    for (auto _ : state)
        benchmark::DoNotOptimize(g->detail.computeNormals(0, nullptr, nullptr));
    state.SetItemsProcessed(state.iterations() * int64_t(theGrid) * theGrid);
    state.SetLabel("items = quads");
}
BENCHMARK(BM_ComputeMeshNormals)->Unit(benchmark::kMillisecond);

// The same sums over flat arrays: zero, add each quad's unit Newell normal
// to its four points, normalise.
void BM_FlatArrayNormals(benchmark::State &state)
{
    Grid &g = grid();
    size_t npts = g.pos.size() / 3;
    std::vector<float> nml(npts * 3);
    const float *P = g.pos.data();
    for (auto _ : state) {
        // The quads add into this array, so sums left from the previous round must be cleared
        // first.
        std::memset(nml.data(), 0, nml.size() * sizeof(float));
        for (size_t q = 0; q < g.quads.size(); q += 4) {
            const int *v = &g.quads[q];
            float nx = 0, ny = 0, nz = 0;
            // Sums over the four edges, with & 3 joining corner 3 back to corner 0. A flat unit
            // quad (0,0), (1,0), (1,1), (0,1) gives nz = -2: the length is twice the area, and
            // this sign convention points it down the z axis.
            for (int k = 0; k < 4; k++) {
                const float *a = P + 3 * v[k], *b = P + 3 * v[(k + 1) & 3];
                nx += (a[2] + b[2]) * (b[1] - a[1]);
                ny += (a[0] + b[0]) * (b[2] - a[2]);
                nz += (a[1] + b[1]) * (b[0] - a[0]);
            }
            float l = std::sqrt(nx * nx + ny * ny + nz * nz);
            // A quad of no area has a zero sum; it is left at zero, which avoids the division and
            // adds nothing to its points.
            if (l > 0) {
                nx /= l;
                ny /= l;
                nz /= l;
            }
            // Adding the unit normal rather than the raw sum gives every quad of nonzero area the
            // same weight at a point, whatever its size.
            for (int k = 0; k < 4; k++) {
                float *o = &nml[size_t(v[k]) * 3];
                o[0] += nx;
                o[1] += ny;
                o[2] += nz;
            }
        }
        // Runs only after all quads are added, since a point inside the grid collects from four of
        // them. Where those nearly agree, the sum has length about 4, s is about 16 and k about
        // 0.25.
        for (size_t i = 0; i < npts; i++) {
            float *o = &nml[i * 3];
            float s = o[0] * o[0] + o[1] * o[1] + o[2] * o[2];
            // The bound is the smallest normal float: points whose sum is zero or vanishingly
            // small keep it, and those already of unit length need no scaling.
            if (s > 1.17549435e-38f && s != 1.0f) {
                float k = 1.0f / std::sqrt(s);
                o[0] *= k;
                o[1] *= k;
                o[2] *= k;
            }
        }
        benchmark::DoNotOptimize(nml.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(theGrid) * theGrid);
    state.SetLabel("items = quads");
}
BENCHMARK(BM_FlatArrayNormals)->Unit(benchmark::kMillisecond);

// -- Rays against 10,000 triangles one by one ------------------------------

const int theTriangles = 10000;

// The triangles are kept twice, as primitives in the detail and as flat corner positions, in the
// same order. The pointers in tris refer to primitives of detail, so they are good only while it
// keeps them.
struct Soup {
    GU_Detail detail;
    std::vector<GU_PrimPoly *> tris;
    std::vector<float> flat; // 9 floats per triangle
    std::vector<UT_Vector3> origins, dirs;
    Soup()
    {
        // The fixed seed repeats the same sequence of random numbers from run to run, which keeps
        // timings comparable.
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> U(-1, 1);
        for (int i = 0; i < theTriangles; i++) {
            // Centres lie within 10 of the origin on each axis and corners within 1 of their
            // centre, so the whole set fits in a cube reaching from -11 to 11.
            float cx = 10 * U(rng), cy = 10 * U(rng), cz = 10 * U(rng);
            auto *p = static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&detail, 3, 0, 1));
            for (int k = 0; k < 3; k++) {
                float x = cx + U(rng), y = cy + U(rng), z = cz + U(rng);
                p->getVertex(unsigned(k)).getPt()->setPos(UT_Vector4(x, y, z, 1));
                flat.insert(flat.end(), {x, y, z});
            }
            tris.push_back(p);
        }
        // Origins reach out to 30 on each axis, so many rays start outside the triangles' cube.
        // The directions are not normalised.
        for (int i = 0; i < 64; i++) {
            origins.emplace_back(30 * U(rng), 30 * U(rng), 30 * U(rng));
            dirs.emplace_back(U(rng), U(rng), U(rng));
        }
    }
};

Soup &soup()
{
    static std::unique_ptr<Soup> s(new Soup);
    return *s;
}

void BM_RayTrianglesOneByOne(benchmark::State &state)
{
    Soup &s = soup();
    size_t r = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        // Origin and direction share an index, so the 64 rays are used in turn and then repeat.
        // The flat loop below takes them in the same order.
        const UT_Vector3 &o = s.origins[r % s.origins.size()];
        const UT_Vector3 &d = s.dirs[r % s.dirs.size()];
        r++;
        // Each triangle is tested even after a hit, with no nearest hit kept, so every round does
        // the full count of tests reported.
        for (GU_PrimPoly *p : s.tris) {
            float t;
            hits += p->intersectRay(o, d, 1e30f, 0, &t, nullptr, nullptr);
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * theTriangles);
    state.SetLabel("items = ray-triangle tests");
}
BENCHMARK(BM_RayTrianglesOneByOne)->Unit(benchmark::kMicrosecond);

void BM_FlatMollerTrumbore(benchmark::State &state)
{
    Soup &s = soup();
    size_t r = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        const UT_Vector3 &o = s.origins[r % s.origins.size()];
        const UT_Vector3 &d = s.dirs[r % s.dirs.size()];
        r++;
        for (size_t i = 0; i < s.flat.size(); i += 9) {
            const float *p0 = &s.flat[i], *p1 = p0 + 3, *p2 = p0 + 6;
            float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
            float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
            float pv[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2],
                           d[0] * e2[1] - d[1] * e2[0]};
            // The determinant nears zero when the ray runs parallel to the triangle's plane or the
            // triangle has no area; such cases are skipped before the division by it.
            float det = e1[0] * pv[0] + e1[1] * pv[1] + e1[2] * pv[2];
            if (std::fabs(det) < 1e-12f)
                continue;
            float inv = 1 / det;
            float sv[3] = {o[0] - p0[0], o[1] - p0[1], o[2] - p0[2]};
            // The weight of corner p1 at the crossing. Testing it here spares the second cross
            // product for rays that already miss.
            float u = (sv[0] * pv[0] + sv[1] * pv[1] + sv[2] * pv[2]) * inv;
            if (u < 0 || u > 1)
                continue;
            float qv[3] = {sv[1] * e1[2] - sv[2] * e1[1], sv[2] * e1[0] - sv[0] * e1[2],
                           sv[0] * e1[1] - sv[1] * e1[0]};
            float v = (d[0] * qv[0] + d[1] * qv[1] + d[2] * qv[2]) * inv;
            // v is the weight of p2, and p0 takes what remains, so the sum may not pass 1: u = 0.7
            // with v = 0.5 are each in range but lie beyond the edge from p1 to p2.
            if (v < 0 || u + v > 1)
                continue;
            // Distance along the ray in lengths of d. A crossing behind the origin has t below 0
            // and adds nothing.
            float t = (e2[0] * qv[0] + e2[1] * qv[1] + e2[2] * qv[2]) * inv;
            hits += t >= 0;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * theTriangles);
    state.SetLabel("items = ray-triangle tests");
}
BENCHMARK(BM_FlatMollerTrumbore)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
