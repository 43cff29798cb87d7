// Extrusion of a 100 x 100 grid of quads (10^4 faces on shared points)
// with the default straight profile, caps and quadrilateral sides, beside a
// plain loop that makes the same sides and caps in the same kind of detail,
// and the raw arrays of the same positions and vertex lists as a floor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/poly/GU_Extrude.h"
#include "gu/GU_PrimMesh.h"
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
    std::unique_ptr<GU_Detail> work;
    for (auto _ : state) {
        // A fresh copy of the grid for each run, made outside the timing.
        state.PauseTiming();
        work.reset();
        work = std::make_unique<GU_Detail>();
        work->copy(grid, 0);
        state.ResumeTiming();
        GU_ExtrudeParms p;
        p.frontType = 1;
        p.backType = 1;
        p.makeSides = 1;
        p.sideType = 4;
        work->polyExtrude(p);
        benchmark::DoNotOptimize(work->numPrimitives());
    }
    UTgetErrorManager()->clearErrors();
    state.SetItemsProcessed(state.iterations() * theSide * theSide);
}
BENCHMARK(BM_PolyExtrudeGrid)->Unit(benchmark::kMillisecond);

// The same output by a plain loop over the faces into the same kind of
// detail: per face a 2 x 4 quadrilateral mesh on new points (the face and
// its copy one unit along the normal), a reversed front and a back polygon
// on new points; then the faces go.
void
BM_PlainLoopGrid(benchmark::State &state)
{
    GU_Detail grid;
    gridFaces(grid);
    std::unique_ptr<GU_Detail> work;
    for (auto _ : state) {
        state.PauseTiming();
        work.reset();
        work = std::make_unique<GU_Detail>();
        work->copy(grid, 0);
        state.ResumeTiming();
        GU_Detail &d = *work;
        const unsigned faces = d.numPrimitives();
        for (unsigned f = 0; f < faces; f++) {
            const GEO_Primitive *face = d.primitive(f);
            const UT_Vector3 n = face->computeNormal();
            UT_Vector4 c[4];
            for (int k = 0; k < 4; k++)
                c[k] = face->getVertex(unsigned(k)).getPos();
            const UT_Vector4 off(n.x(), n.y(), n.z(), 0);
            GU_PrimMesh *mesh = GU_PrimMesh::build(&d, 2, 4, GEO_HULL_QUAD, 1, 0, 1);
            GEO_PrimPoly *front = GU_PrimPoly::build(&d, 4, 0, 1);
            GEO_PrimPoly *back = GU_PrimPoly::build(&d, 4, 0, 1);
            for (int k = 0; k < 4; k++) {
                mesh->getVertex(0, unsigned(k)).getPt()->setPos(c[k]);
                mesh->getVertex(1, unsigned(k)).getPt()->setPos(c[k] + off);
                front->getVertex(unsigned(k)).getPt()->setPos(c[(4 - k) & 3]);
                back->getVertex(unsigned(k)).getPt()->setPos(c[k] + off);
            }
        }
        GB_PrimitiveGroup *sources = d.primitiveGroups().newGroup("sources", 1);
        for (unsigned f = 0; f < faces; f++)
            sources->add(d.primitive(f));
        d.deletePrimitives(*sources, 0);
        d.primitiveGroups().destroyGroup(sources);
        d.removeUnusedPoints();
        benchmark::DoNotOptimize(d.numPrimitives());
    }
    state.SetItemsProcessed(state.iterations() * theSide * theSide);
}
BENCHMARK(BM_PlainLoopGrid)->Unit(benchmark::kMillisecond);

// A lower bound: the same positions and vertex lists written to flat
// arrays allocated once (no detail, no elements), per face 16 points, 4
// side quads and 2 caps.
void
BM_RawArraysGrid(benchmark::State &state)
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
    std::vector<int> index(faces * 24);
    for (auto _ : state) {
        P *o = out.data();
        int *ix = index.data();
        int base = 0;
        for (size_t f = 0; f < faces; f++) {
            const P *c = &corners[f * 4];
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
            for (int r = 0; r < 2; r++) {
                for (int k = 0; k < 4; k++)
                    *o++ = c[k];
                for (int k = 0; k < 4; k++)
                    *o++ = {c[k].x + nx, c[k].y + ny, c[k].z + nz};
            }
            for (int k = 0; k < 4; k++) {
                const int k1 = (k + 1) & 3;
                *ix++ = base + k;
                *ix++ = base + k1;
                *ix++ = base + 4 + k1;
                *ix++ = base + 4 + k;
            }
            for (int k = 0; k < 4; k++)
                *ix++ = base + 8 + ((4 - k) & 3);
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
BENCHMARK(BM_RawArraysGrid)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
