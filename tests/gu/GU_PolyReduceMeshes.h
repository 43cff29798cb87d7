// Triangle meshes of the reduction tests, benches and fuzz targets.
#pragma once

#include <cmath>

#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"

namespace gu_reduce_test {

inline void triangle(GU_Detail &d, int a, int b, int c, int base)
{
    GEO_PrimPoly *t = GU_PrimPoly::build(&d, 3, 0, 0);
    t->getVertex(0).setPt(d.point(unsigned(base + a)));
    t->getVertex(1).setPt(d.point(unsigned(base + b)));
    t->getVertex(2).setPt(d.point(unsigned(base + c)));
}

// A closed sphere of triangles: two poles and rows - 1 rings of cols points.
inline void uvSphere(GU_Detail &d, int rows, int cols, float radius)
{
    const int base = int(d.numPoints());
    const double pi = 3.14159265358979323846;
    d.appendPoint()->setPos(UT_Vector4(0, radius, 0, 1));
    for (int r = 1; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            const double th = pi * r / rows, ph = 2 * pi * c / cols;
            d.appendPoint()->setPos(UT_Vector4(float(radius * std::sin(th) * std::cos(ph)),
                                               float(radius * std::cos(th)),
                                               float(radius * std::sin(th) * std::sin(ph)), 1));
        }
    d.appendPoint()->setPos(UT_Vector4(0, -radius, 0, 1));
    const int south = (rows - 1) * cols + 1;
    auto ring = [&](int r, int c) { return 1 + (r - 1) * cols + (c % cols); };
    for (int c = 0; c < cols; c++)
        triangle(d, 0, ring(1, c + 1), ring(1, c), base);
    for (int r = 1; r + 1 < rows; r++)
        for (int c = 0; c < cols; c++) {
            triangle(d, ring(r, c), ring(r, c + 1), ring(r + 1, c + 1), base);
            triangle(d, ring(r, c), ring(r + 1, c + 1), ring(r + 1, c), base);
        }
    for (int c = 0; c < cols; c++)
        triangle(d, south, ring(rows - 1, c), ring(rows - 1, c + 1), base);
}

// The point number of column c on the ring nearest the equator.
inline int equatorPoint(int rows, int cols, int c) { return 1 + (rows / 2 - 1) * cols + c; }

// An open grid of nx x ny cells, two triangles each, sx by sy in x and z at
// x offset x0, with a height bump of amplitude bump.
inline void rectangle(GU_Detail &d, int nx, int ny, float sx, float sy, float bump = 0,
                      float x0 = 0)
{
    const int base = int(d.numPoints());
    for (int j = 0; j <= ny; j++)
        for (int i = 0; i <= nx; i++) {
            const float x = sx * i / nx, z = sy * j / ny;
            const float y = bump * std::sin(3.0f * x + 1.0f) * std::cos(2.0f * z + 0.5f);
            d.appendPoint()->setPos(UT_Vector4(x0 + x, y, z, 1));
        }
    auto at = [&](int i, int j) { return j * (nx + 1) + i; };
    for (int j = 0; j < ny; j++)
        for (int i = 0; i < nx; i++) {
            triangle(d, at(i, j), at(i + 1, j), at(i + 1, j + 1), base);
            triangle(d, at(i, j), at(i + 1, j + 1), at(i, j + 1), base);
        }
}

} // namespace gu_reduce_test
