// Extrusion of a 100 x 100 grid of quads (10^4 faces on shared points)
// with the default straight profile, caps and quadrilateral sides, beside a
// plain loop that makes the same points and faces (each face's two rows,
// its reversed front and its back, as position and index arrays).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_Extrude.h"
#include "gu/GU_PrimPoly.h"
#include "util/UT_ErrorManager.h"

namespace {

constexpr int theSide = 100;

void
gridFaces(GU_Detail &d)
{
    std::vector<GEO_Point *> pts;
    for (int j = 0; j <= theSide; j++)
        for (int i = 0; i <= theSide; i++) {
            pts.push_back(d.appendPoint());
            pts.back()->setPos(UT_Vector4(float(i), float(j), 0, 1));
        }
    auto at = [&](int i, int j) { return pts[size_t(j * (theSide + 1) + i)]; };
    for (int j = 0; j < theSide; j++)
        for (int i = 0; i < theSide; i++) {
            GEO_PrimPoly *p = GU_PrimPoly::build(&d, 4, 0, 0);
            p->getVertex(0).setPt(at(i, j));
            p->getVertex(1).setPt(at(i + 1, j));
            p->getVertex(2).setPt(at(i + 1, j + 1));
            p->getVertex(3).setPt(at(i, j + 1));
        }
}

void
BM_PolyExtrudeGrid(benchmark::State &state)
{
    GU_Detail grid;
    gridFaces(grid);
    GU_Detail work;
    for (auto _ : state) {
        state.PauseTiming();
        work.copy(grid, 0);
        state.ResumeTiming();
        GU_ExtrudeParms p;
        p.frontType = 1;
        p.backType = 1;
        p.makeSides = 1;
        p.sideType = 4;
        work.polyExtrude(p);
        benchmark::DoNotOptimize(work.numPrimitives());
    }
    UTgetErrorManager()->clearErrors();
    state.SetItemsProcessed(state.iterations() * theSide * theSide);
}
BENCHMARK(BM_PolyExtrudeGrid)->Unit(benchmark::kMillisecond);

// The same output by a plain loop: per face, 8 side points (two rows of
// its 4 corners, the second one unit along the normal), 4 + 4 cap points,
// 4 side quads and 2 caps as vertex indices.
void
BM_PlainLoopGrid(benchmark::State &state)
{
    struct P {
        float x, y, z;
    };
    std::vector<P> corners;
    for (int j = 0; j < theSide; j++)
        for (int i = 0; i < theSide; i++) {
            const float x = float(i), y = float(j);
            corners.insert(corners.end(), {{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0},
                                           {x, y + 1, 0}});
        }
    const size_t faces = size_t(theSide) * theSide;
    std::vector<P> out(faces * 16);
    std::vector<int> index(faces * (16 + 8));
    for (auto _ : state) {
        P *o = out.data();
        int *ix = index.data();
        int base = 0;
        for (size_t f = 0; f < faces; f++) {
            const P *c = &corners[f * 4];
            // The face normal by Newell's sum, made unit.
            float nx = 0, ny = 0, nz = 0;
            for (int k = 0; k < 4; k++) {
                const P &a = c[k], &b = c[(k + 1) & 3];
                nx += (a.z + b.z) * (b.y - a.y);
                ny += (a.x + b.x) * (b.z - a.z);
                nz += (a.y + b.y) * (b.x - a.x);
            }
            const float l = std::sqrt(nx * nx + ny * ny + nz * nz);
            nx /= l;
            ny /= l;
            nz /= l;
            for (int k = 0; k < 4; k++)
                *o++ = c[k];
            for (int k = 0; k < 4; k++)
                *o++ = {c[k].x + nx, c[k].y + ny, c[k].z + nz};
            for (int k = 0; k < 4; k++)
                *o++ = c[k];
            for (int k = 0; k < 4; k++)
                *o++ = {c[k].x + nx, c[k].y + ny, c[k].z + nz};
            for (int k = 0; k < 4; k++) {
                const int k1 = (k + 1) & 3;
                *ix++ = base + k;
                *ix++ = base + k1;
                *ix++ = base + 4 + k1;
                *ix++ = base + 4 + k;
            }
            *ix++ = base + 8;
            *ix++ = base + 11;
            *ix++ = base + 10;
            *ix++ = base + 9;
            for (int k = 0; k < 4; k++)
                *ix++ = base + 12 + k;
            base += 16;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(index.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * theSide * theSide);
}
BENCHMARK(BM_PlainLoopGrid)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
