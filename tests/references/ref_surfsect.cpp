// Reference intersection curves for tests/gu/GU_PatchIntersectTest.cpp,
// written to the path in argv[1]: the two bicubic Bezier patches of that
// test (a height field over the unit square and a wall standing across
// it) intersected by GeomAPI_IntSS, each curve sampled at 201 points:
//   curve <index> <count>
//   pt x y z
#include <GeomAPI_IntSS.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_Curve.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include <cstdio>

int
main(int argc, char **argv)
{
    if (argc < 2)
        return 1;
    FILE *out = std::fopen(argv[1], "w");
    if (!out)
        return 1;
    const float wavy[4][4] = {
        {0.0f, 0.2f, -0.1f, 0.1f},
        {0.1f, 0.3f, 0.2f, -0.1f},
        {-0.1f, 0.25f, 0.3f, 0.1f},
        {0.0f, -0.1f, 0.2f, 0.1f},
    };
    const float xs[4] = {0.45f, 0.6f, 0.35f, 0.5f};
    // Poles (u index, v index): u runs along a row's columns.
    TColgp_Array2OfPnt a(1, 4, 1, 4), b(1, 4, 1, 4);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            a(c + 1, r + 1) = gp_Pnt(c / 3.0f, r / 3.0f, wavy[r][c]);
            b(c + 1, r + 1) =
                gp_Pnt(xs[r] + 0.05f * float(c), -0.2f + 1.4f * r / 3.0f, -1 + 2 * c / 3.0f);
        }
    Handle(Geom_BezierSurface) sa = new Geom_BezierSurface(a);
    Handle(Geom_BezierSurface) sb = new Geom_BezierSurface(b);
    GeomAPI_IntSS inter(sa, sb, 1e-7);
    if (!inter.IsDone()) {
        std::fclose(out);
        return 1;
    }
    for (int i = 1; i <= inter.NbLines(); i++) {
        Handle(Geom_Curve) c = inter.Line(i);
        const int n = 201;
        std::fprintf(out, "curve %d %d\n", i, n);
        double t0 = c->FirstParameter(), t1 = c->LastParameter();
        for (int k = 0; k < n; k++) {
            gp_Pnt p = c->Value(t0 + (t1 - t0) * k / (n - 1));
            std::fprintf(out, "pt %.9g %.9g %.9g\n", p.X(), p.Y(), p.Z());
        }
    }
    std::fclose(out);
    return 0;
}
