// Reference answers of the knot insertion, knot removal, segment and order
// raising tests (tests/gu/GU_SurfaceEditTest.cpp) from OpenCASCADE's
// Geom_BSplineCurve, on the same cubic: control points (i, sin(1.3 i),
// 0.25 (i mod 3)) for i = 0 .. 5 over the knots 0 0 0 0 1 2 3 3 3 3, and a
// nine-point one over 0 0 0 0 1 2 3 4 5 6 6 6 6.
//
// Lines: "knots <case> k..." (the flat knot sequence after the insertions),
// "removed <passes> <knot count>", "segment <a> <b> x y z ..." (the piece
// sampled at 9 even parameters of its own range), "raise x y z ..." (the
// order-5 curve at 13 even parameters of 0 .. 3).
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pnt.hxx>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

Handle(Geom_BSplineCurve) curve(int n, const std::vector<double> &knots,
                                const std::vector<int> &mults)
{
    TColgp_Array1OfPnt poles(1, n);
    for (int i = 0; i < n; i++)
        poles.SetValue(i + 1, gp_Pnt(double(i), double(std::sin(1.3f * float(i))),
                                     0.25 * double(i % 3)));
    TColStd_Array1OfReal k(1, int(knots.size()));
    TColStd_Array1OfInteger m(1, int(mults.size()));
    for (size_t i = 0; i < knots.size(); i++) {
        k.SetValue(int(i) + 1, knots[i]);
        m.SetValue(int(i) + 1, mults[i]);
    }
    return new Geom_BSplineCurve(poles, k, m, 3);
}

Handle(Geom_BSplineCurve) sixPoints() { return curve(6, {0, 1, 2, 3}, {4, 1, 1, 4}); }
Handle(Geom_BSplineCurve) ninePoints()
{
    return curve(9, {0, 1, 2, 3, 4, 5, 6}, {4, 1, 1, 1, 1, 1, 4});
}

void printKnots(FILE *f, const char *name, const Handle(Geom_BSplineCurve) & c)
{
    TColStd_Array1OfReal seq(1, c->NbPoles() + c->Degree() + 1);
    c->KnotSequence(seq);
    std::fprintf(f, "knots %s", name);
    for (int i = seq.Lower(); i <= seq.Upper(); i++)
        std::fprintf(f, " %.9g", seq(i));
    std::fprintf(f, "\n");
}

void printSamples(FILE *f, const Handle(Geom_BSplineCurve) & c, double a, double b, int n)
{
    for (int i = 0; i < n; i++) {
        gp_Pnt p = c->Value(a + (b - a) * i / (n - 1));
        std::fprintf(f, " %.9g %.9g %.9g", p.X(), p.Y(), p.Z());
    }
    std::fprintf(f, "\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    FILE *f = std::fopen(argv[1], "w");
    if (!f)
        return 1;
    struct Case {
        const char *name;
        std::vector<double> values;
        int times;
    } cases[] = {
        {"one", {0.75}, 1},
        {"three", {0.75, 1.5, 2.25}, 1},
        {"twice", {1.5}, 2},
        {"existing", {1.0}, 1},
    };
    for (const Case &c : cases) {
        Handle(Geom_BSplineCurve) g = sixPoints();
        for (double v : c.values)
            g->InsertKnot(v, c.times, 1e-7, Standard_True);
        printKnots(f, c.name, g);
    }
    // 1.5 inserted three times, then removed one copy per pass.
    for (int passes = 1; passes <= 3; passes++) {
        Handle(Geom_BSplineCurve) g = sixPoints();
        g->InsertKnot(1.5, 3, 1e-7, Standard_True);
        int index = 0;
        for (int i = 1; i <= g->NbKnots(); i++)
            if (std::fabs(g->Knot(i) - 1.5) < 1e-9)
                index = i;
        int m = g->Multiplicity(index);
        g->RemoveKnot(index, m - passes, 1e-4);
        std::fprintf(f, "removed %d %d\n", passes, g->NbPoles() + g->Degree() + 1);
    }
    const double segments[][2] = {{1.5, 3.0}, {0.0, 1.5}, {3.0, 6.0}, {1.0, 5.0}, {1.0, 2.0}};
    for (const auto &s : segments) {
        Handle(Geom_BSplineCurve) g = ninePoints();
        g->Segment(s[0], s[1]);
        std::fprintf(f, "segment %g %g", s[0], s[1]);
        printSamples(f, g, g->FirstParameter(), g->LastParameter(), 9);
    }
    {
        Handle(Geom_BSplineCurve) g = sixPoints();
        g->IncreaseDegree(4);
        std::fprintf(f, "raise");
        printSamples(f, g, 0, 3, 13);
    }
    std::fclose(f);
    return 0;
}
