// Reference for joining two cubic NURB curves end to start: OpenCASCADE's
// GeomConvert_CompCurveToBSplineCurve concatenates them; the joined shape is
// written as points sampled uniformly over its parameter range.
// Output: "sample i x y z" lines (401 of them).
#include <GeomConvert_CompCurveToBSplineCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Pnt.hxx>

#include <cstdio>
#include <vector>

namespace {

Handle(Geom_BSplineCurve) curve(const std::vector<gp_Pnt> &pts, const std::vector<double> &knots,
                                const std::vector<int> &mults)
{
    TColgp_Array1OfPnt poles(1, int(pts.size()));
    for (size_t i = 0; i < pts.size(); i++)
        poles.SetValue(int(i) + 1, pts[i]);
    TColStd_Array1OfReal k(1, int(knots.size()));
    TColStd_Array1OfInteger m(1, int(mults.size()));
    for (size_t i = 0; i < knots.size(); i++) {
        k.SetValue(int(i) + 1, knots[i]);
        m.SetValue(int(i) + 1, mults[i]);
    }
    return new Geom_BSplineCurve(poles, k, m, 3);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 1;
    // The same curves as tests/gu/GU_JoinTest.cpp.
    Handle(Geom_BSplineCurve) a =
        curve({gp_Pnt(0, 0, 0), gp_Pnt(1, 1, 0), gp_Pnt(2, -1, 0), gp_Pnt(3, 0, 0)}, {0, 1},
              {4, 4});
    Handle(Geom_BSplineCurve) b = curve({gp_Pnt(3, 0, 0), gp_Pnt(4, 1, 1), gp_Pnt(5, 0, 2),
                                         gp_Pnt(6, -1, 0), gp_Pnt(7, 0, 0)},
                                        {0, 0.5, 1}, {4, 1, 4});
    GeomConvert_CompCurveToBSplineCurve comp(a);
    if (!comp.Add(b, 1e-6))
        return 2;
    Handle(Geom_BSplineCurve) j = comp.BSplineCurve();
    FILE *f = std::fopen(argv[1], "w");
    if (!f)
        return 3;
    std::fprintf(f, "# GeomConvert_CompCurveToBSplineCurve of two cubic curves\n");
    const double t0 = j->FirstParameter(), t1 = j->LastParameter();
    for (int i = 0; i <= 400; i++) {
        gp_Pnt p = j->Value(t0 + (t1 - t0) * i / 400.0);
        std::fprintf(f, "sample %d %.9g %.9g %.9g\n", i, p.X(), p.Y(), p.Z());
    }
    std::fclose(f);
    return 0;
}
