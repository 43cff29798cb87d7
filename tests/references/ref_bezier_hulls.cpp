// Reference answers for the exact ray and closest-point tests of the
// Bezier hulls (tests/gu/GU_BezierHullTest.cpp), written to the path in
// argv[1]. The surface is a bicubic B-spline of 7 × 7 poles at (c, r,
// 0.3·sin(0.7c)·cos(0.5r)) with clamped uniform knots 0 .. 4 in both
// directions (u along c, v along r):
//   ray ox oy oz dx dy dz t
//     the nearest crossing of GeomAPI_IntCS of the line with the surface
//     (its parameter along the unit direction, t >= 0), or -1 for none;
//   near px py pz d
//     the distance from the point to the surface (GeomAPI_ProjectPointOnSurf);
//   pair a0x a0y a0z .. a3z b0x .. b3z d
//     two cubic Bezier curves and their nearest distance
//     (GeomAPI_ExtremaCurveCurve), -1 when it finds none.
#include <GeomAPI_ExtremaCurveCurve.hxx>
#include <GeomAPI_IntCS.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <Geom_Line.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include <cmath>
#include <cstdio>

int
main(int argc, char **argv)
{
    if (argc < 2)
        return 1;
    FILE *out = std::fopen(argv[1], "w");
    if (!out)
        return 1;
    const int n = 7;
    TColgp_Array2OfPnt poles(1, n, 1, n);
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            float z = 0.3f * std::sin(0.7f * float(c)) * std::cos(0.5f * float(r));
            poles(c + 1, r + 1) = gp_Pnt(c, r, z);
        }
    TColStd_Array1OfReal knots(1, 5);
    TColStd_Array1OfInteger mults(1, 5);
    for (int i = 0; i < 5; i++) {
        knots(i + 1) = i;
        mults(i + 1) = i == 0 || i == 4 ? 4 : 1;
    }
    Handle(Geom_BSplineSurface) s = new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3);
    // Rays: straight down over a lattice, and tilted ones.
    for (int i = 0; i < 24; i++) {
        float ox = 0.2f + float((i * 37) % 58) / 10.0f;
        float oy = 0.3f + float((i * 23) % 55) / 10.0f;
        float oz = 2;
        float dx = i % 3 == 0 ? 0.0f : 0.15f * float(i % 5 - 2);
        float dy = i % 4 == 0 ? 0.0f : 0.1f * float(i % 3 - 1);
        float dz = -1;
        double len = std::sqrt(double(dx) * dx + double(dy) * dy + double(dz) * dz);
        gp_Dir dir(dx / len, dy / len, dz / len);
        Handle(Geom_Line) line = new Geom_Line(gp_Pnt(ox, oy, oz), dir);
        GeomAPI_IntCS cs(line, s);
        double best = -1;
        if (cs.IsDone())
            for (int k = 1; k <= cs.NbPoints(); k++) {
                gp_Pnt p = cs.Point(k);
                double t = (p.X() - ox) * dir.X() + (p.Y() - oy) * dir.Y() + (p.Z() - oz) * dir.Z();
                if (t >= 0 && (best < 0 || t < best))
                    best = t;
            }
        std::fprintf(out, "ray %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", ox, oy, oz, dx, dy, dz,
                     best);
    }
    for (int i = 0; i < 24; i++) {
        float px = -0.5f + float((i * 41) % 70) / 10.0f;
        float py = -0.5f + float((i * 29) % 70) / 10.0f;
        float pz = -1.0f + float((i * 13) % 20) / 10.0f;
        GeomAPI_ProjectPointOnSurf proj(gp_Pnt(px, py, pz), s);
        double d = proj.NbPoints() > 0 ? proj.LowerDistance() : -1;
        std::fprintf(out, "near %.9g %.9g %.9g %.9g\n", px, py, pz, d);
    }
    for (int i = 0; i < 8; i++) {
        float v[24];
        for (int k = 0; k < 24; k++)
            v[k] = float(((i * 131 + k * 71) % 97) - 48) / 24.0f;
        TColgp_Array1OfPnt a(1, 4), b(1, 4);
        for (int k = 0; k < 4; k++) {
            a(k + 1) = gp_Pnt(v[3 * k], v[3 * k + 1], v[3 * k + 2]);
            b(k + 1) = gp_Pnt(v[12 + 3 * k], v[12 + 3 * k + 1], v[12 + 3 * k + 2]);
        }
        Handle(Geom_BezierCurve) ca = new Geom_BezierCurve(a), cb = new Geom_BezierCurve(b);
        GeomAPI_ExtremaCurveCurve ex(ca, cb);
        double d = ex.NbExtrema() > 0 ? ex.LowerDistance() : -1;
        std::fprintf(out, "pair");
        for (int k = 0; k < 24; k++)
            std::fprintf(out, " %.9g", v[k]);
        std::fprintf(out, " %.9g\n", d);
    }
    std::fclose(out);
    return 0;
}
