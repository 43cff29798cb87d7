// Reference answers of the surfaces built from curves (tests/gu/
// GU_CurveSurfaceReferenceTest.cpp) from OpenCASCADE, on inputs the test
// builds the same way:
// - Coons: four cubic Bezier boundaries around (0,0)-(3,2), filled by
//   GeomFill_BSplineCurves in the Coons style. Lines "coons <fu> <fv> x y z"
//   sample the surface at fractions fu, fv of its own domain (11 x 11).
// - Revolve: the cubic Bezier quarter circle of radius 2 lifted 0.5 off the
//   Y axis, turned a full circle by Geom_SurfaceOfRevolution about +Y.
//   Lines "revolve <t> <angle> x y z" for t = 0, 0.25 .. 1 and angles
//   k pi / 12.
// - Skin: four open cubic sections (five poles each, knots 0 0 0 0 .5 1 1 1 1)
//   lofted as BRepOffsetAPI_ThruSections lofts a smooth shell (its surface
//   step, without the topology: GeomFill_SectionGenerator and GeomFill_AppSurf
//   with degrees 2 .. 8, C2, chord-length parameters and its criteria
//   weights; the packaged topology headers are incomplete). Lines
//   "skin_section <k> x y z ..." hold 21 points of the loft along the
//   iso-line through section k (found by projecting the section's middle
//   onto the loft), "skin_middle <k> x y z ..." 21 points along the iso-line
//   halfway (in the loft's own V) between sections k and k + 1.
#include <Approx_ParametrizationType.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomFill_AppSurf.hxx>
#include <GeomFill_BSplineCurves.hxx>
#include <GeomFill_Line.hxx>
#include <GeomFill_SectionGenerator.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Surface.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <Precision.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Ax1.hxx>
#include <gp_Pnt.hxx>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct P3 {
    double x, y, z;
};

Handle(Geom_BSplineCurve) bspline(const std::vector<P3> &poles, const std::vector<double> &knots,
                                  const std::vector<int> &mults)
{
    TColgp_Array1OfPnt p(1, int(poles.size()));
    for (size_t i = 0; i < poles.size(); i++)
        p.SetValue(int(i) + 1, gp_Pnt(poles[i].x, poles[i].y, poles[i].z));
    TColStd_Array1OfReal k(1, int(knots.size()));
    TColStd_Array1OfInteger m(1, int(mults.size()));
    for (size_t i = 0; i < knots.size(); i++) {
        k.SetValue(int(i) + 1, knots[i]);
        m.SetValue(int(i) + 1, mults[i]);
    }
    int degree = -1;
    for (int v : mults)
        degree = std::max(degree, v);
    return new Geom_BSplineCurve(p, k, m, degree - 1);
}

Handle(Geom_BSplineCurve) bezier(const std::vector<P3> &poles)
{
    return bspline(poles, {0, 1}, {int(poles.size()), int(poles.size())});
}

void point(FILE *f, const gp_Pnt &p) { std::fprintf(f, " %.9g %.9g %.9g", p.X(), p.Y(), p.Z()); }

// Section i of the skin: the test's sectionPoints(i, 1 + 0.2 i), in float
// as the test computes it.
std::vector<P3> section(int i)
{
    std::vector<P3> pts;
    const float scale = 1.0f + 0.2f * float(i);
    for (int j = 0; j < 5; j++)
        pts.push_back({double(float(j) * scale + 0.3f * float(i * i)),
                       double(0.4f * std::sin(float(i + j))),
                       double(1.5f * float(i) + 0.1f * float(j))});
    return pts;
}

void coons(FILE *f)
{
    Handle(Geom_BSplineCurve) c1 = bezier({{0, 0, 0}, {1, 0, 0.5}, {2, 0, -0.3}, {3, 0, 0}});
    Handle(Geom_BSplineCurve) c2 = bezier({{3, 0, 0}, {3.4, 0.7, 0.2}, {3.2, 1.4, -0.4}, {3, 2, 0}});
    Handle(Geom_BSplineCurve) c3 = bezier({{3, 2, 0}, {2, 2.3, 0.6}, {1, 1.8, 0.1}, {0, 2, 0}});
    Handle(Geom_BSplineCurve) c4 = bezier({{0, 2, 0}, {-0.3, 1.3, 0.3}, {0.2, 0.6, -0.2}, {0, 0, 0}});
    GeomFill_BSplineCurves fill(c1, c2, c3, c4, GeomFill_CoonsStyle);
    Handle(Geom_BSplineSurface) s = fill.Surface();
    double u0, u1, v0, v1;
    s->Bounds(u0, u1, v0, v1);
    for (int i = 0; i <= 10; i++)
        for (int j = 0; j <= 10; j++) {
            const double fu = i / 10.0, fv = j / 10.0;
            std::fprintf(f, "coons %g %g", fu, fv);
            point(f, s->Value(u0 + fu * (u1 - u0), v0 + fv * (v1 - v0)));
            std::fprintf(f, "\n");
        }
}

void revolve(FILE *f)
{
    const double k = double(0.5522847f * 2.0f);
    Handle(Geom_BSplineCurve) profile =
        bezier({{2.5, 0, 0}, {2.5, k, 0}, {0.5 + k, 2, 0}, {0.5, 2, 0}});
    Handle(Geom_SurfaceOfRevolution) s =
        new Geom_SurfaceOfRevolution(profile, gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 0)));
    for (int ti = 0; ti <= 4; ti++)
        for (int a = 0; a <= 24; a++) {
            const double t = ti / 4.0, angle = a * M_PI / 12.0;
            std::fprintf(f, "revolve %g %.12g", t, angle);
            point(f, s->Value(angle, t));
            std::fprintf(f, "\n");
        }
}

void skin(FILE *f)
{
    std::vector<Handle(Geom_BSplineCurve)> curves;
    GeomFill_SectionGenerator sections;
    for (int i = 0; i < 4; i++) {
        curves.push_back(bspline(section(i), {0, 0.5, 1}, {4, 1, 4}));
        sections.AddCurve(curves.back());
    }
    sections.Perform(Precision::PConfusion());
    Handle(GeomFill_Line) lofted = new GeomFill_Line(4);
    GeomFill_AppSurf approx(2, 8, Precision::Confusion(), Precision::PConfusion(), 0);
    approx.SetContinuity(GeomAbs_C2);
    approx.SetParType(Approx_ChordLength);
    approx.SetCriteriumWeight(0.4, 0.2, 0.4);
    approx.Perform(lofted, sections, Standard_False);
    if (!approx.IsDone())
        return;
    Handle(Geom_Surface) s = new Geom_BSplineSurface(
        approx.SurfPoles(), approx.SurfWeights(), approx.SurfUKnots(), approx.SurfVKnots(),
        approx.SurfUMults(), approx.SurfVMults(), approx.UDegree(), approx.VDegree());
    double u0, u1, v0, v1;
    s->Bounds(u0, u1, v0, v1);
    // The loft's own parameters of the sections: their middles projected.
    std::vector<double> uAt(4), vAt(4);
    for (int i = 0; i < 4; i++) {
        GeomAPI_ProjectPointOnSurf proj(curves[size_t(i)]->Value(0.5), s);
        proj.LowerDistanceParameters(uAt[size_t(i)], vAt[size_t(i)]);
    }
    // Along V or along U: which parameter moves across the sections.
    const bool acrossV = std::fabs(vAt[3] - vAt[0]) > std::fabs(uAt[3] - uAt[0]);
    auto line = [&](const char *tag, int k, double across) {
        std::fprintf(f, "%s %d", tag, k);
        for (int j = 0; j <= 20; j++) {
            const double fa = j / 20.0;
            point(f, acrossV ? s->Value(u0 + fa * (u1 - u0), across)
                             : s->Value(across, v0 + fa * (v1 - v0)));
        }
        std::fprintf(f, "\n");
    };
    const std::vector<double> &at = acrossV ? vAt : uAt;
    for (int i = 0; i < 4; i++)
        line("skin_section", i, at[size_t(i)]);
    for (int i = 0; i < 3; i++)
        line("skin_middle", i, 0.5 * (at[size_t(i)] + at[size_t(i + 1)]));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    FILE *f = std::fopen(argv[1], "w");
    if (!f)
        return 1;
    coons(f);
    revolve(f);
    skin(f);
    std::fclose(f);
    return 0;
}
