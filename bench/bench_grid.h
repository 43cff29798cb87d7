// What the benchmarks over waved triangle grids share: a detail whose
// (rows + 1) x (cols + 1) points, row by row, take their position from a
// function of (row, column), with every quad split into two triangles.
#pragma once

#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"

#include <memory>

template <typename PositionFn>
std::unique_ptr<GU_Detail> benchTriangleGrid(int rows, int cols, PositionFn position)
{
    auto d = std::make_unique<GU_Detail>();
    for (int r = 0; r <= rows; r++)
        for (int c = 0; c <= cols; c++)
            d->appendPoint()->setPos(position(r, c));
    const int n = cols + 1;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            const int q[4] = {r * n + c, r * n + c + 1, (r + 1) * n + c + 1, (r + 1) * n + c};
            for (int t = 0; t < 2; t++) {
                GEO_PrimPoly *p = GU_PrimPoly::build(d.get(), 3, 0, 0);
                const int idx[3] = {q[0], q[1 + t], q[2 + t]};
                for (int k = 0; k < 3; k++)
                    p->getVertex(unsigned(k)).setPt(d->point(unsigned(idx[k])));
            }
        }
    return d;
}
