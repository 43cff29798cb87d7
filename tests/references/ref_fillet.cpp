// Reference for the circular fillet of two box faces: OpenCASCADE's
// BRepFilletAPI_MakeFillet rounds the edge of a 2 x 2 x 2 box where its top
// face (z = 2) meets its side face (x = 2) with radius 0.5. The fillet face
// is sampled across the edge (the direction in which it turns) at y = 1.
// Output: "radius R", then "arc i x y z" lines (401 of them) in order from
// one face to the other.
#include <BRepAdaptor_Surface.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <GeomAbs_SurfaceType.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Pnt.hxx>

#include <cmath>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 1;
    // The same box, edge and radius as tests/gu/GU_FilletTest.cpp.
    const double R = 0.5;
    TopoDS_Shape box = BRepPrimAPI_MakeBox(2.0, 2.0, 2.0).Shape();
    BRepFilletAPI_MakeFillet fillet(box);
    // Every edge is met once per face that holds it: the map keeps one of
    // each.
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(box, TopAbs_EDGE, edges);
    int found = 0;
    for (int k = 1; k <= edges.Extent(); k++) {
        const TopoDS_Edge &edge = TopoDS::Edge(edges(k));
        int onEdge = 0;
        for (TopExp_Explorer v(edge, TopAbs_VERTEX); v.More(); v.Next()) {
            gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(v.Current()));
            onEdge += std::fabs(p.X() - 2) < 1e-9 && std::fabs(p.Z() - 2) < 1e-9;
        }
        if (onEdge == 2) {
            fillet.Add(R, edge);
            found++;
        }
    }
    if (found != 1)
        return 2;
    fillet.Build();
    if (!fillet.IsDone())
        return 3;
    TopoDS_Shape rounded = fillet.Shape();
    // The one face that is not a plane is the fillet.
    TopoDS_Face face;
    int curved = 0;
    for (TopExp_Explorer f(rounded, TopAbs_FACE); f.More(); f.Next()) {
        BRepAdaptor_Surface s(TopoDS::Face(f.Current()));
        if (s.GetType() != GeomAbs_Plane) {
            face = TopoDS::Face(f.Current());
            curved++;
        }
    }
    if (curved != 1)
        return 4;
    BRepAdaptor_Surface s(face);
    double u0, u1, v0, v1;
    BRepTools::UVBounds(face, u0, u1, v0, v1);
    // The parameter that turns is the one whose ends differ in x and z.
    const gp_Pnt a = s.Value(u0, 0.5 * (v0 + v1)), b = s.Value(u1, 0.5 * (v0 + v1));
    const bool turnsInU = std::hypot(a.X() - b.X(), a.Z() - b.Z()) > 1e-3;
    FILE *out = std::fopen(argv[1], "w");
    if (!out)
        return 5;
    std::fprintf(out, "# BRepFilletAPI_MakeFillet of the edge x = 2, z = 2 of a 2 x 2 x 2 box\n");
    std::fprintf(out, "radius %.9g\n", R);
    for (int i = 0; i <= 400; i++) {
        const double t = i / 400.0;
        gp_Pnt p;
        if (turnsInU) {
            // The fixed parameter is chosen so that the sample lies at y = 1.
            double lo = v0, hi = v1;
            for (int k = 0; k < 80; k++) {
                const double mid = 0.5 * (lo + hi);
                const double y = s.Value(u0 + (u1 - u0) * t, mid).Y();
                const double ylo = s.Value(u0 + (u1 - u0) * t, lo).Y();
                if ((y - 1.0) * (ylo - 1.0) <= 0)
                    hi = mid;
                else
                    lo = mid;
            }
            p = s.Value(u0 + (u1 - u0) * t, 0.5 * (lo + hi));
        } else {
            double lo = u0, hi = u1;
            for (int k = 0; k < 80; k++) {
                const double mid = 0.5 * (lo + hi);
                const double y = s.Value(mid, v0 + (v1 - v0) * t).Y();
                const double ylo = s.Value(lo, v0 + (v1 - v0) * t).Y();
                if ((y - 1.0) * (ylo - 1.0) <= 0)
                    hi = mid;
                else
                    lo = mid;
            }
            p = s.Value(0.5 * (lo + hi), v0 + (v1 - v0) * t);
        }
        std::fprintf(out, "arc %d %.9g %.9g %.9g\n", i, p.X(), p.Y(), p.Z());
    }
    std::fclose(out);
    return 0;
}
