#include "gu/GU_PrimSplineSurface.h"
#include "gu/spline/GU_SurfaceTess.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/ray/GU_RayInfo.h"
#include "tests/gu/GU_TestSplineSurfaces.h"
#include "tests/gu/GuPollWatch.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// An open NURB surface of the given order with clamped uniform knots over
// [0, spansU] x [0, spansV]; control point (r, c) from pos.
GEO_PrimNURBMesh *scBuild(GU_Detail &d, int spansU, int spansV,
                          const std::function<UT_Vector4(int, int)> &pos, int order = 4)
{
    auto *m = dynamic_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
    if (!m)
        return nullptr;
    int cols = spansU + order - 1, rows = spansV + order - 1;
    if (GU_SplineSurface::buildGrid(m, rows, cols, GEO_HULL_QUAD, 0, 0, 1) < 0)
        return nullptr;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            (*m)(unsigned(r), unsigned(c)).getPt()->setPos(pos(r, c));
    auto knots = [order](int spans) {
        std::vector<float> k(size_t(order - 1), 0.0f);
        for (int i = 0; i <= spans; i++)
            k.push_back(float(i));
        k.insert(k.end(), size_t(order - 1), float(spans));
        return k;
    };
    std::vector<float> ku = knots(spansU), kv = knots(spansV);
    m->setUBasis(new GB_NURBBasis(ku.data(), int(ku.size()), order));
    m->setVBasis(new GB_NURBBasis(kv.data(), int(kv.size()), order));
    return m->isDegenerate() ? nullptr : m;
}

// A wavy height field: x and y follow the control grid.
UT_Vector4 scWavy(int r, int c)
{
    return UT_Vector4(float(c), float(r), float(std::sin(0.9 * c) * std::cos(0.6 * r)), 1);
}

// The flat bicubic patch x = u, y = v over the unit square with the given
// profile section (empty: none), read from the text form.
std::string scFlatPatchText(const std::string &profiles)
{
    std::ostringstream s;
    s << "PGEO V5\nNPoints 16 NPrims 1\nNPointGroups 0 NPrimGroups 0\n"
         "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n";
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            s << c / 3.0 << " " << r / 3.0 << " 0 1\n";
    s << "NURBMesh 4 4 open open quad NURB 4 end 0.0 1.0 NURB 4 end 0.0 1.0";
    for (int i = 0; i < 16; i++)
        s << " " << i;
    s << "\n" << (profiles.empty() ? std::string("Profiles: none\n") : profiles)
      << "beginExtra\nendExtra\n";
    return s.str();
}

// Profiles: the domain outline kept, a circle of radius 0.25 about the
// centre cut away.
const char *const theCircleHole =
    "Profiles: NPoints 13 NPrims 2 NLoops 2\nNPointGroups 0 NPrimGroups 0\nTrimLevel 0\n"
    "0 0 1\n1 0 1\n1 1 1\n0 1 1\n"
    "0.75 0.5 1\n0.75 0.75 0.7071067811865476\n0.5 0.75 1\n0.25 0.75 0.7071067811865476\n"
    "0.25 0.5 1\n0.25 0.25 0.7071067811865476\n0.5 0.25 1\n0.75 0.25 0.7071067811865476\n"
    "0.75 0.5 1\n"
    "Poly 4 < 0 1 2 3\n"
    "NURBCurve 9 : NURB 3 end 0 0.25 0.25 0.5 0.5 0.75 0.75 1 4 5 6 7 8 9 10 11 12\n"
    "TrimRegion 1 0 0 4\nTrimRegion 1 1 1 0\n";

// Loops that never reach the domain: a square around it kept, and with
// hole set a second square between the two cut away.
std::string scOuterSquares(int hole)
{
    std::string s = std::string("Profiles: NPoints ") + (hole ? "8 NPrims 2 NLoops 2" : "4 NPrims 1 NLoops 1") +
                    "\nNPointGroups 0 NPrimGroups 0\nTrimLevel 0\n-2 -2 1\n3 -2 1\n3 3 1\n-2 3 1\n";
    if (hole)
        s += "-1 -1 1\n2 -1 1\n2 2 1\n-1 2 1\n";
    s += "Poly 4 < 0 1 2 3\n";
    if (hole)
        s += "Poly 4 < 4 5 6 7\n";
    s += "TrimRegion 1 0 0 4\n";
    if (hole)
        s += "TrimRegion 1 1 4 0\n";
    return s;
}

GEO_PrimNURBMesh *scLoad(GU_Detail &d, const std::string &text)
{
    std::istringstream is(text);
    if (d.load(is) != 0 || d.numPrimitives() != 1)
        return nullptr;
    return dynamic_cast<GEO_PrimNURBMesh *>(d.primitive(0));
}

GU_ConvertParms scParms(int toType, float lodU = 1, float lodV = 1)
{
    GU_ConvertParms p;
    p.toType = toType;
    p.lodU.lod = lodU;
    p.lodV.lod = lodV;
    return p;
}

// Signed area in x, y of a polygon (counter-clockwise positive).
double scPolyArea(const GEO_PrimPoly &p)
{
    double a = 0;
    int n = p.getVertexCount();
    for (int i = 0; i < n; i++) {
        const UT_Vector4 &q = p.getVertex(unsigned(i)).getPt()->getPos();
        const UT_Vector4 &w = p.getVertex(unsigned((i + 1) % n)).getPt()->getPos();
        a += double(q.x()) * w.y() - double(w.x()) * q.y();
    }
    return a / 2;
}

} // namespace

// Samples per span follow the level of detail, shrunk for surfaces of many
// spans, or the division counts; the counts come from the reference script.
TEST(GU_SplineSurfaceConvertTest, SampledMeshSizesFollowTheLevelOfDetail)
{
    struct Case {
        int spansU, spansV;
        float lodU, lodV;
        int divisions;
    } cases[] = {
        {1, 1, 1, 1, 0},       // 13 per span: 14 x 14
        {8, 8, 1, 1, 0},       // 81 nodes: 8 per span
        {2, 3, 3, 5, 1},       // counts 3 and 5: 4 and 6 per span
        {6, 6, 1, 0.25f, 0},   // exactly 49 nodes: no shrinking
        {12, 2, 2.5f, 1, 0},
        {1, 1, 0, 0, 1},       // division count 0: the breakpoints only
    };
    std::ostringstream in;
    for (const Case &c : cases)
        in << c.spansU << " " << c.spansV << " " << (c.divisions ? int(c.lodU) : c.lodU) << " "
           << (c.divisions ? int(c.lodV) : c.lodV) << " " << c.divisions << " 0\n";
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("in.txt"), in.str()));
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/surface_convert_ref.py' counts '" +
                                     dir.file("in.txt") + "'",
                                 &out),
              0);
    std::istringstream ref(out);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.spansU) + "x" + std::to_string(c.spansV));
        int columns = 0, rows = 0;
        ASSERT_TRUE(ref >> columns >> rows);
        GU_Detail d;
        GEO_PrimNURBMesh *m = scBuild(d, c.spansU, c.spansV, scWavy);
        ASSERT_TRUE(m);
        GU_SplineSurface s(m);
        GU_ConvertParms p = scParms(GEOPRIMMESH);
        p.useDivisions = c.divisions;
        if (c.divisions) {
            p.lodU.divisions = int(c.lodU);
            p.lodV.divisions = int(c.lodV);
        } else {
            p.lodU.lod = c.lodU;
            p.lodV.lod = c.lodV;
        }
        auto *mesh = dynamic_cast<GU_PrimMesh *>(s.convertNew(p));
        ASSERT_TRUE(mesh);
        EXPECT_EQ(int(mesh->getNumCols()), columns);
        EXPECT_EQ(int(mesh->getNumRows()), rows);
        // Every mesh point lies on the surface at its lattice parameters.
        int spansPerU = (columns - 1) / c.spansU, spansPerV = (rows - 1) / c.spansV;
        for (unsigned r = 0; r < mesh->getNumRows(); r += 3) {
            for (unsigned col = 0; col < mesh->getNumCols(); col += 2) {
                UT_Vector4 want;
                ASSERT_EQ(m->evaluateSpline(float(col) / float(spansPerU),
                                            float(r) / float(spansPerV), want),
                          0);
                const UT_Vector4 &got = (*mesh)(r, col).getPt()->getPos();
                EXPECT_NEAR(got.x(), want.x(), 1e-4);
                EXPECT_NEAR(got.y(), want.y(), 1e-4);
                EXPECT_NEAR(got.z(), want.z(), 1e-4);
            }
        }
    }
}

TEST(GU_SplineSurfaceConvertTest, HullTargetsAndRefusals)
{
    GU_Detail d;
    GEO_PrimNURBMesh *m = scBuild(d, 2, 3, scWavy);
    ASSERT_TRUE(m);
    GU_SplineSurface s(m);
    unsigned points = d.numPoints(), prims = d.numPrimitives();

    // The hull flag: exactly the control grid, on points of its own.
    GU_ConvertParms hull = scParms(GEOPRIMMESH);
    hull.hull = 1;
    auto *mesh = dynamic_cast<GU_PrimMesh *>(s.convertNew(hull));
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->getNumRows(), m->getNumRows());
    ASSERT_EQ(mesh->getNumCols(), m->getNumCols());
    for (unsigned r = 0; r < m->getNumRows(); r++)
        for (unsigned c = 0; c < m->getNumCols(); c++) {
            EXPECT_NE((*mesh)(r, c).getPt(), (*m)(r, c).getPt());
            EXPECT_EQ((*mesh)(r, c).getPt()->getPos().z(), (*m)(r, c).getPt()->getPos().z());
        }
    d.deletePrimitive(mesh, 1);
    ASSERT_EQ(d.numPoints(), points);

    // Polygons of the hull: one quad per grid cell.
    GU_ConvertParms hullPolys = scParms(GEOPRIMPOLY);
    hullPolys.hull = 1;
    ASSERT_TRUE(s.convertNew(hullPolys));
    EXPECT_EQ(d.numPrimitives(), prims + (m->getNumRows() - 1) * (m->getNumCols() - 1));

    // Refusals leave the detail as it was.
    struct Refusal {
        const char *name;
        GU_ConvertParms parms;
    } refusals[] = {
        {"polygons and mesh at once", scParms(GEOPRIMPOLY | GEOPRIMMESH)},
        {"a curve target", scParms(0x2)},
        {"level 0", scParms(GEOPRIMMESH, 0, 1)},
        {"negative level", scParms(GEOPRIMPOLY, 1, -2)},
        {"not a number", scParms(GEOPRIMMESH, std::nanf(""), 1)},
        {"a huge level", scParms(GEOPRIMMESH, 1e9f, 1e9f)},
        {"a level past the sample budget", scParms(GEOPRIMMESH, 2000, 2000)},
    };
    // A connectivity outside the known styles: no polygons, and no mesh
    // or points left behind.
    GU_ConvertParms unknownStyle = scParms(GEOPRIMPOLY);
    unknownStyle.surfaceType = 9;
    GU_ConvertParms hugeCounts = scParms(GEOPRIMPOLY);
    hugeCounts.useDivisions = 1;
    hugeCounts.lodU.divisions = 2000000000;
    hugeCounts.lodV.divisions = 2000000000;
    GU_ConvertParms negativeCounts = hugeCounts;
    negativeCounts.lodU.divisions = -5;
    negativeCounts.lodV.divisions = 3;
    unsigned n0 = d.numPrimitives(), p0 = d.numPoints();
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        GU_ConvertParms p = r.parms;
        EXPECT_EQ(s.convertNew(p), nullptr);
        EXPECT_EQ(d.numPrimitives(), n0);
        EXPECT_EQ(d.numPoints(), p0);
    }
    EXPECT_EQ(s.convertNew(unknownStyle), nullptr);
    EXPECT_EQ(d.numPrimitives(), n0);
    EXPECT_EQ(d.numPoints(), p0);
    EXPECT_EQ(s.convertNew(hugeCounts), nullptr);
    EXPECT_EQ(s.convertNew(negativeCounts), nullptr);
    EXPECT_EQ(d.numPrimitives(), n0);
}

// A trimmed surface: the mesh target ignores the trims, the polygon
// target keeps the part of the domain the loops keep.
TEST(GU_SplineSurfaceConvertTest, TrimmedPolygonsCoverTheKeptDomain)
{
    {
        GU_Detail d;
        GEO_PrimNURBMesh *m = scLoad(d, scFlatPatchText(theCircleHole));
        ASSERT_TRUE(m);
        ASSERT_TRUE(m->hasProfiles());
        GU_SplineSurface s(m);
        GU_ConvertParms mp = scParms(GEOPRIMMESH);
        auto *mesh = dynamic_cast<GU_PrimMesh *>(s.convertNew(mp));
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->getNumRows(), 14u);
        EXPECT_EQ(mesh->getNumCols(), 14u);
        d.deletePrimitive(mesh, 1);

        unsigned before = d.numPrimitives();
        GU_ConvertParms pp = scParms(GEOPRIMPOLY);
        GEO_Primitive *first = s.convertNew(pp);
        ASSERT_TRUE(first);
        EXPECT_EQ(first, d.primitive(before));
        // Every polygon turns counter-clockwise; together they cover the
        // square minus the disk, without overlaps (the union from shapely
        // equals the sum).
        std::ostringstream polys;
        polys.precision(9);
        double sum = 0;
        for (unsigned i = before; i < d.numPrimitives(); i++) {
            auto *p = dynamic_cast<GEO_PrimPoly *>(d.primitive(i));
            ASSERT_TRUE(p);
            ASSERT_TRUE(p->isClosed());
            double a = scPolyArea(*p);
            EXPECT_GT(a, -1e-9);
            sum += a;
            polys << p->getVertexCount();
            for (int k = 0; k < p->getVertexCount(); k++) {
                const UT_Vector4 &q = p->getVertex(unsigned(k)).getPt()->getPos();
                polys << " " << q.x() << " " << q.y();
            }
            polys << "\n";
        }
        // The hole's outline is a polygon inscribed in the circle, its
        // points half a step to a step apart: at trim level 1 over 13 x 13
        // cells of the unit square the step is 2 / 13. Each chord of half
        // length h loses at most 2/3 of its sagitta times its length.
        const double kept = 1 - M_PI / 16;
        const double r = 0.25, h = 1.0 / 13;
        const double chordLoss = 2.0 / 3.0 * (r - std::sqrt(r * r - h * h)) * 2 * M_PI * r;
        EXPECT_GE(sum, kept - 1e-4);
        EXPECT_LE(sum, kept + chordLoss);
        kvtest::ScratchDir dir;
        ASSERT_TRUE(kvtest::writeFile(dir.file("polys.txt"), polys.str()));
        std::string out;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/gu/surface_convert_ref.py' area '" +
                                         dir.file("polys.txt") + "'",
                                     &out),
                  0);
        double unionArea = 0, total = 0;
        std::istringstream(out) >> unionArea >> total;
        EXPECT_NEAR(unionArea, sum, 1e-5);
        EXPECT_NEAR(unionArea, total, 1e-5);
    }
    // Loops that never reach the domain: kept whole (converted as
    // untrimmed, one quad per sample cell) or cut away whole (nothing).
    for (int backwards : {0, 1}) {
        SCOPED_TRACE(backwards ? "cut away" : "kept");
        GU_Detail d;
        GEO_PrimNURBMesh *m = scLoad(d, scFlatPatchText(scOuterSquares(backwards)));
        ASSERT_TRUE(m);
        GU_SplineSurface s(m);
        unsigned points = d.numPoints();
        GU_ConvertParms pp = scParms(GEOPRIMPOLY);
        GEO_Primitive *made = s.convertNew(pp);
        if (backwards) {
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(d.numPrimitives(), 1u);
            EXPECT_EQ(d.numPoints(), points);
        } else {
            EXPECT_TRUE(made);
            EXPECT_EQ(d.numPrimitives(), 1u + 13 * 13);
        }
    }
}

// A trim loop is walked in its own (u, v): on a patch over [0, 2] x [0, 1]
// (x = u, y = v) a loop keeping the rectangle [0.25, 1.75] x [0.1, 0.4]
// gives polygons inside that rectangle covering its area. The tessellator
// locates a loop point's u among the values of its first direction and is
// given the domain U first, so the conversion hands it the U breakpoints
// first; handing it the V breakpoints first would locate every u among the
// V values and cut the wrong cells wherever the two domains differ.
TEST(GU_SplineSurfaceConvertTest, TrimsFollowTheirOwnCoordinatesOnAWideDomain)
{
    std::ostringstream t;
    t << "PGEO V5\nNPoints 16 NPrims 1\nNPointGroups 0 NPrimGroups 0\n"
         "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n";
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            t << 2 * c / 3.0 << " " << r / 3.0 << " 0 1\n";
    t << "NURBMesh 4 4 open open quad NURB 4 end 0.0 2.0 NURB 4 end 0.0 1.0";
    for (int i = 0; i < 16; i++)
        t << " " << i;
    t << "\nProfiles: NPoints 4 NPrims 1 NLoops 1\nNPointGroups 0 NPrimGroups 0\nTrimLevel 0\n"
         "0.25 0.1 1\n1.75 0.1 1\n1.75 0.4 1\n0.25 0.4 1\n"
         "Poly 4 < 0 1 2 3\nTrimRegion 1 0 0 4\nbeginExtra\nendExtra\n";
    GU_Detail d;
    GEO_PrimNURBMesh *m = scLoad(d, t.str());
    ASSERT_TRUE(m);
    ASSERT_TRUE(m->hasProfiles());
    GU_SplineSurface s(m);
    const unsigned before = d.numPrimitives();
    GU_ConvertParms pp = scParms(GEOPRIMPOLY);
    ASSERT_TRUE(s.convertNew(pp));
    double sum = 0;
    for (unsigned i = before; i < d.numPrimitives(); i++) {
        auto *p = dynamic_cast<GEO_PrimPoly *>(d.primitive(i));
        ASSERT_TRUE(p);
        sum += scPolyArea(*p);
        for (int k = 0; k < p->getVertexCount(); k++) {
            const UT_Vector4 &q = p->getVertex(unsigned(k)).getPt()->getPos();
            EXPECT_GE(q.x(), 0.25f - 1e-4f);
            EXPECT_LE(q.x(), 1.75f + 1e-4f);
            EXPECT_GE(q.y(), 0.1f - 1e-4f);
            EXPECT_LE(q.y(), 0.4f + 1e-4f);
        }
    }
    EXPECT_NEAR(sum, 1.5 * 0.3, 1e-4);
}

// Attributes travel: an existing "N" gets the surface normal, vertex
// values reach the trimmed polygons, and no helper attribute stays.
TEST(GU_SplineSurfaceConvertTest, AttributesAndNormalsTravel)
{
    for (int run = 0; run < 4; run++) {
        int trimmed = run & 1, cls = run & 2 ? GEO_POINT_DICT : GEO_VERTEX_DICT;
        SCOPED_TRACE(std::string(trimmed ? "trimmed" : "sampled") +
                     (cls == GEO_POINT_DICT ? ", point values" : ", vertex values"));
        GU_Detail d;
        GEO_PrimNURBMesh *m = scLoad(d, scFlatPatchText(trimmed ? theCircleHole : ""));
        ASSERT_TRUE(m);
        // Tilt the patch so that its normal is not an axis: z = 0.5 x.
        for (unsigned r = 0; r < 4; r++)
            for (unsigned c = 0; c < 4; c++) {
                GEO_Point *pt = (*m)(r, c).getPt();
                UT_Vector4 p = pt->getPos();
                p.z() = 0.5f * p.x();
                pt->setPos(p);
            }
        const float zero[3] = {0, 0, 0};
        int nOff = d.addAttribute("N", 12, GB_ATTRIB_VECTOR, zero, cls);
        int cdOff = d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, cls);
        ASSERT_GE(nOff, 0);
        ASSERT_GE(cdOff, 0);
        // Cd = (u, v, 1) at the control vertices: linear, so the sampled
        // value is the parameter.
        for (unsigned r = 0; r < 4; r++)
            for (unsigned c = 0; c < 4; c++) {
                GEO_Vertex &vx = (*m)(r, c);
                float *cd = (cls == GEO_POINT_DICT ? vx.getPt()->getData() : vx.getData())
                                .floatAt(cdOff);
                cd[0] = float(c) / 3;
                cd[1] = float(r) / 3;
                cd[2] = 1;
            }
        GU_SplineSurface s(m);
        unsigned before = d.numPrimitives();
        GU_ConvertParms pp = scParms(GEOPRIMPOLY);
        ASSERT_TRUE(s.convertNew(pp));
        ASSERT_GT(d.numPrimitives(), before);
        const double len = std::sqrt(1.25);
        int checked = 0;
        for (unsigned i = before; i < d.numPrimitives(); i++) {
            const GEO_Primitive *p = d.primitive(i);
            for (int k = 0; k < p->getVertexCount(); k++) {
                const GEO_Vertex &vx = p->getVertex(unsigned(k));
                const GB_AttributeData &data =
                    cls == GEO_POINT_DICT ? vx.getPt()->getData() : vx.getData();
                const float *n = data.floatAt(nOff);
                const float *cd = data.floatAt(cdOff);
                const UT_Vector4 &q = vx.getPt()->getPos();
                EXPECT_NEAR(std::fabs(n[0]), 0.5 / len, 1e-4);
                EXPECT_NEAR(n[1], 0, 1e-4);
                EXPECT_NEAR(std::fabs(n[2]), 1 / len, 1e-4);
                EXPECT_NEAR(cd[0], q.x(), 1e-4);
                EXPECT_NEAR(cd[1], q.y(), 1e-4);
                EXPECT_NEAR(cd[2], 1, 1e-5);
                checked++;
            }
        }
        EXPECT_GT(checked, 100);
        // A trimmed conversion carrying vertex values leaves on every point
        // it made the sample index the point stands for (one point per
        // sample, so no two points share one); no other conversion adds it.
        const int idx = d.findAttribute("_gu_idx_", 4, GB_ATTRIB_INTERNAL, GEO_POINT_DICT);
        if (trimmed && cls == GEO_VERTEX_DICT) {
            ASSERT_GE(idx, 0);
            std::map<int, const GEO_Point *> owner;
            for (unsigned i = before; i < d.numPrimitives(); i++) {
                const GEO_Primitive *p = d.primitive(i);
                for (int k = 0; k < p->getVertexCount(); k++) {
                    const GEO_Point *pt = p->getVertex(unsigned(k)).getPt();
                    const int sample = *pt->getData().intAt(idx);
                    EXPECT_GE(sample, 0);
                    auto it = owner.emplace(sample, pt).first;
                    EXPECT_EQ(it->second, pt) << "sample " << sample;
                }
            }
            EXPECT_GT(owner.size(), 100u);
        } else {
            EXPECT_LT(idx, 0);
        }
    }
}

// The polygons face the way the surface does: on a tilted, bumped bicubic
// patch, converted untrimmed, trimmed to a disk and trimmed around a hole,
// every polygon's Newell normal agrees with the surface normal at its
// centre (the reference evaluates the patch from its Bernstein form), and
// the "N" the polygons carry agrees with the polygon's own normal.
TEST(GU_SplineSurfaceConvertTest, PolygonsFaceAsTheSurfaceDoes)
{
    const char *const disk =
        "Profiles: NPoints 9 NPrims 1 NLoops 1\nNPointGroups 0 NPrimGroups 0\nTrimLevel 0\n"
        "0.75 0.5 1\n0.75 0.75 0.7071067811865476\n0.5 0.75 1\n0.25 0.75 0.7071067811865476\n"
        "0.25 0.5 1\n0.25 0.25 0.7071067811865476\n0.5 0.25 1\n0.75 0.25 0.7071067811865476\n"
        "0.75 0.5 1\n"
        "NURBCurve 9 : NURB 3 end 0 0.25 0.25 0.5 0.5 0.75 0.75 1 0 1 2 3 4 5 6 7 8\n"
        "TrimRegion 1 0 0 1\n";
    struct Case {
        const char *name;
        const char *profiles;
        int normalClass;
    } cases[] = {
        {"untrimmed", "", GEO_POINT_DICT},
        {"trimmed to a disk", disk, GEO_POINT_DICT},
        {"trimmed around a hole", theCircleHole, GEO_VERTEX_DICT},
    };
    const UT_Vector3 o(-0.4f, 0.2f, 0.3f), a(1.2f, 0.3f, 0.5f), b(-0.2f, 1.0f, 0.4f);
    UT_Vector3 n(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(),
                 a.x() * b.y() - a.y() * b.x());
    n *= 1.0f / std::sqrt(n.x() * n.x() + n.y() * n.y() + n.z() * n.z());
    const float heights[16] = {0.0f, 0.3f,  -0.2f, 0.1f, 0.4f,  -0.5f, 0.6f, 0.0f,
                               -0.3f, 0.5f, -0.4f, 0.2f, 0.1f, 0.0f,  0.3f, -0.2f};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GEO_PrimNURBMesh *m = scLoad(d, scFlatPatchText(c.profiles));
        ASSERT_TRUE(m);
        std::ostringstream in;
        in.precision(9);
        for (const UT_Vector3 &v : {o, a, b})
            in << v.x() << " " << v.y() << " " << v.z() << " ";
        in << "\n";
        for (unsigned r = 0; r < 4; r++)
            for (unsigned col = 0; col < 4; col++) {
                const float h = heights[r * 4 + col];
                const UT_Vector3 p = o + float(col) / 3.0f * a + float(r) / 3.0f * b + h * n;
                (*m)(r, col).getPt()->setPos(UT_Vector4(p.x(), p.y(), p.z(), 1));
                in << h << " ";
            }
        in << "\n";
        const float zero[3] = {0, 0, 0};
        const int nOff = d.addAttribute("N", 12, GB_ATTRIB_VECTOR, zero, c.normalClass);
        ASSERT_GE(nOff, 0);
        GU_SplineSurface s(m);
        const unsigned before = d.numPrimitives();
        GU_ConvertParms pp = scParms(GEOPRIMPOLY);
        ASSERT_TRUE(s.convertNew(pp));
        const unsigned count = d.numPrimitives() - before;
        ASSERT_GT(count, 20u);
        int carriedAgree = 0, carried = 0;
        for (unsigned i = before; i < d.numPrimitives(); i++) {
            auto *p = dynamic_cast<GEO_PrimPoly *>(d.primitive(i));
            ASSERT_TRUE(p);
            in << p->getVertexCount();
            const UT_Vector3 own = p->computeNormal();
            for (int k = 0; k < p->getVertexCount(); k++) {
                const GEO_Vertex &vx = p->getVertex(unsigned(k));
                const UT_Vector4 &q = vx.getPt()->getPos();
                in << " " << q.x() << " " << q.y() << " " << q.z();
                const float *nv = (c.normalClass == GEO_POINT_DICT ? vx.getPt()->getData()
                                                                   : vx.getData())
                                      .floatAt(nOff);
                carried++;
                if (nv[0] * own.x() + nv[1] * own.y() + nv[2] * own.z() > 0.5f)
                    carriedAgree++;
            }
            in << "\n";
        }
        EXPECT_EQ(carriedAgree, carried);
        kvtest::ScratchDir dir;
        ASSERT_TRUE(kvtest::writeFile(dir.file("facing.txt"), in.str()));
        std::string out;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/gu/surface_convert_ref.py' facing '" +
                                         dir.file("facing.txt") + "'",
                                     &out),
                  0);
        std::istringstream cosines(out);
        double cosine = 0, least = 2;
        unsigned read = 0, away = 0;
        while (cosines >> cosine) {
            read++;
            least = std::min(least, cosine);
            if (cosine < 0.8)
                away++;
        }
        EXPECT_EQ(read, count);
        EXPECT_EQ(away, 0u) << "least cosine " << least;
    }
}

// The outline rules: a point repeating the previous one within 1e-5 in u
// and v is dropped when it is a trim-loop point and replaces the previous
// vertex otherwise; a closing repeat of the first point removes the last
// vertex when the last is a loop point, else vertex 0.
TEST(GU_SplineSurfaceConvertTest, OutlineRepeatsFollowTheSampleKind)
{
    const GU_TessSampleKind L = GU_TESS_LOOP, X = GU_TESS_CROSSING, G = GU_TESS_GRID;
    struct Pt {
        float u, v;
        GU_TessSampleKind kind;
    };
    struct Case {
        const char *name;
        std::vector<Pt> outline;
        std::vector<int> kept;  // outline indices of the polygon's vertices
    } cases[] = {
        {"no repeats", {{0, 0, G}, {1, 0, X}, {1, 1, L}}, {0, 1, 2}},
        {"repeated loop point dropped", {{0, 0, G}, {1, 0, L}, {1, 5e-6f, L}, {1, 1, G}}, {0, 1, 3}},
        {"repeated crossing replaces", {{0, 0, G}, {1, 0, L}, {1, 5e-6f, X}, {1, 1, G}}, {0, 2, 3}},
        {"repeated grid point replaces", {{0, 0, L}, {1, 0, X}, {1, 0, G}, {1, 1, L}}, {0, 2, 3}},
        {"apart by 2e-5 kept", {{0, 0, G}, {1, 0, L}, {1, 2e-5f, L}, {1, 1, G}}, {0, 1, 2, 3}},
        {"closing loop point removed", {{0, 0, G}, {1, 0, X}, {1, 1, X}, {0, 0, L}}, {0, 1, 2}},
        {"closing crossing removes the first", {{0, 0, L}, {1, 0, X}, {1, 1, X}, {0, 0, X}}, {1, 2, 3}},
        {"one point alone", {{0, 0, L}}, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GEO_PrimNURBMesh *m = scLoad(d, scFlatPatchText(""));
        ASSERT_TRUE(m);
        GU_SurfaceTessSampler sampler(&d, m, 1);
        // Each sample is evaluated at its own x = 0.1 i, so that the
        // polygon's points tell which outline records stayed.
        std::vector<int> index;
        for (size_t i = 0; i < c.outline.size(); i++)
            index.push_back(sampler.addSample(0.1f * float(i), 0.5f, c.outline[i].kind));
        GU_TessPolyOutput out(&sampler);
        out.clear();
        out.beginPolygon();
        for (size_t i = 0; i < c.outline.size(); i++)
            out.addPolygonPoint({c.outline[i].u, c.outline[i].v, index[i]});
        out.endPolygon();
        auto *poly = dynamic_cast<GEO_PrimPoly *>(out.firstPolygon());
        ASSERT_TRUE(poly);
        ASSERT_EQ(poly->getVertexCount(), int(c.kept.size()));
        for (size_t k = 0; k < c.kept.size(); k++) {
            const UT_Vector4 &q = poly->getVertex(unsigned(k)).getPt()->getPos();
            EXPECT_NEAR(q.x(), 0.1 * c.kept[k], 1e-5) << k;
        }
    }
}

// Without accuracy the ray meets the surface's bounding box: the box's
// entry point and face normal, not the surface point. The accurate query
// meets the surface itself.
TEST(GU_SplineSurfaceConvertTest, QuickRayTestAnswersWithTheBox)
{
    GU_Detail d;
    // Flat at z = 0 but one control point lifted to z = 1: the box reaches
    // up to 1 while the surface under (0.1, 0.1) stays near 0.
    GEO_PrimNURBMesh *m = scBuild(d, 1, 1, [](int r, int c) {
        return UT_Vector4(float(c) / 3, float(r) / 3, r == 3 && c == 3 ? 1.0f : 0.0f, 1);
    });
    ASSERT_TRUE(m);
    GU_SplineSurface s(m);
    struct Case {
        const char *name;
        UT_Vector3 org, dir;
        float tmax;
        int accurate, hit;
        float dist;
        UT_Vector3 nml;
    } cases[] = {
        {"down onto the top", {0.1f, 0.1f, 3}, {0, 0, -1}, 100, 0, 1, 2, {0, 0, 1}},
        {"sideways into x", {-2, 0.5f, 0.5f}, {1, 0, 0}, 100, 0, 1, 2, {1, 0, 0}},
        {"stopped short", {0.1f, 0.1f, 3}, {0, 0, -1}, 1.5f, 0, 0, 0, {0, 0, 0}},
        {"beside the box", {2, 2, 3}, {0, 0, -1}, 100, 0, 0, 0, {0, 0, 0}},
        // The surface under (0.1, 0.1) lies 1e-6 above z = 0.
        {"accurate meets the surface", {0.1f, 0.1f, 3}, {0, 0, -1}, 100, 1, 1, 3, {0, 0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        float dist = -1;
        UT_Vector3 pos(9, 9, 9), nml(9, 9, 9);
        ASSERT_EQ(s.intersectRay(c.org, c.dir, c.tmax, 0.01f, &dist, &pos, &nml, c.accurate),
                  c.hit);
        if (!c.hit)
            continue;
        EXPECT_NEAR(dist, c.dist, 1e-5);
        UT_Vector3 want = c.org + c.dist * c.dir;
        EXPECT_NEAR(pos.x(), want.x(), 1e-5);
        EXPECT_NEAR(pos.y(), want.y(), 1e-5);
        EXPECT_NEAR(pos.z(), want.z(), 1e-5);
        // The surface's own normal tilts by its slope there (3e-5).
        double ntol = c.accurate ? 1e-4 : 1e-6;
        EXPECT_NEAR(std::fabs(nml.x()), c.nml.x(), ntol);
        EXPECT_NEAR(std::fabs(nml.z()), c.nml.z(), ntol);
    }
    // Null outputs are allowed.
    EXPECT_EQ(s.intersectRay({0.1f, 0.1f, 3}, {0, 0, -1}, 100, 0.01f, nullptr, nullptr, nullptr),
              1);
}

// The accurate ray test keeps to the trims unless its last argument says
// to ignore them, both when it subdivides the patches (accurate 1) and
// when it meets them with the ray as a segment (accurate 2); the ray's
// direction need not be of unit length, the distance is in its units.
TEST(GU_SplineSurfaceConvertTest, AccurateRayTestKeepsOrIgnoresTheTrims)
{
    GU_Detail d;
    GEO_PrimNURBMesh *m = scLoad(d, scFlatPatchText(theCircleHole));
    ASSERT_TRUE(m);
    GU_SplineSurface s(m);
    struct Case {
        UT_Vector3 org, dir;
        int accurate, ignoreTrims, hit;
        float dist, x, y;
    } cases[] = {
        {{0.5f, 0.5f, 3}, {0, 0, -1}, 1, 0, 0, 0, 0, 0},
        {{0.5f, 0.5f, 3}, {0, 0, -1}, 1, 1, 1, 3, 0.5f, 0.5f},
        {{0.5f, 0.5f, 3}, {0, 0, -1}, 2, 0, 0, 0, 0, 0},
        {{0.5f, 0.5f, 3}, {0, 0, -1}, 2, 1, 1, 3, 0.5f, 0.5f},
        {{0.1f, 0.1f, 3}, {0, 0, -1}, 1, 0, 1, 3, 0.1f, 0.1f},
        {{0.1f, 0.1f, 3}, {0, 0, -1}, 2, 0, 1, 3, 0.1f, 0.1f},
        // Down and sideways, 1.5 units down per step: z = 0 at 2 steps.
        {{0.1f, 0.2f, 3}, {0.1f, 0.05f, -1.5f}, 1, 0, 1, 2, 0.3f, 0.3f},
        {{0.1f, 0.2f, 3}, {0.1f, 0.05f, -1.5f}, 2, 0, 1, 2, 0.3f, 0.3f},
        {{0.5f, 0.5f, 3}, {0, 0, -0.25f}, 1, 1, 1, 12, 0.5f, 0.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "(" << c.org.x() << ", " << c.org.y() << ") along z " << c.dir.z()
                     << " accurate " << c.accurate << " ignoring trims " << c.ignoreTrims);
        float dist = -1, u = -1, v = -1;
        UT_Vector3 pos(9, 9, 9);
        ASSERT_EQ(s.intersectRay(c.org, c.dir, 100, 0.01f, &dist, &pos, nullptr, c.accurate, &u,
                                 &v, c.ignoreTrims),
                  c.hit);
        if (!c.hit)
            continue;
        // The patch is x = u, y = v at z = 0.
        EXPECT_NEAR(dist, c.dist, 1e-4);
        EXPECT_NEAR(u, c.x, 1e-4);
        EXPECT_NEAR(v, c.y, 1e-4);
        EXPECT_NEAR(pos.x(), c.x, 1e-4);
        EXPECT_NEAR(pos.y(), c.y, 1e-4);
        EXPECT_NEAR(pos.z(), 0, 1e-4);
    }
}

// Polygons of a sampled surface are made from the samples directly; they
// must equal, bit for bit, the mesh target converted to polygons (points
// in the same order at the same positions and values, the same polygons,
// vertices, values and groups), for every connectivity, wrap and kind of
// carried values.
TEST(GU_SplineSurfaceConvertTest, SampledPolygonsEqualTheMeshConverted)
{
    struct Wrap {
        int u, v;
    };
    const Wrap wraps[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const int styles[] = {GEO_HULL_ROWS, GEO_HULL_COLS, GEO_HULL_ROWCOL,
                          GEO_HULL_TRI,  GEO_HULL_QUAD, GEO_HULL_ALTTRI};
    // One surface of 3 x 2 spans in a detail, with a primitive value, a
    // group holding it, and Cd as point or vertex values (kind 1, 2).
    auto make = [](GU_Detail &d, const Wrap &w, int kind) -> GEO_SplineSurface * {
        GU_PrimNURBMesh *m = GU_PrimNURBMesh::build(&d, 5, 6, 4, 3, w.u, w.v, !w.u, !w.v);
        if (!m)
            return nullptr;
        std::mt19937 rng(7);
        GUrandomGrid(m, rng, true);
        const float zero[3] = {0, 0, 0};
        int prim = d.addAttribute("id", 4, GB_ATTRIB_FLOAT, zero, GEO_PRIMITIVE_DICT);
        *m->getData().floatAt(prim) = 42;
        d.primitiveGroups().newGroup("surf", 0)->add(m);
        if (kind) {
            int cls = kind == 1 ? GEO_POINT_DICT : GEO_VERTEX_DICT;
            int off = d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, cls);
            for (unsigned r = 0; r < m->getNumRows(); r++)
                for (unsigned c = 0; c < m->getNumCols(); c++) {
                    GEO_Vertex &vx = (*m)(r, c);
                    float *cd = (kind == 1 ? vx.getPt()->getData() : vx.getData()).floatAt(off);
                    cd[0] = float(r);
                    cd[1] = float(c);
                    cd[2] = float(r * c);
                }
        }
        return m;
    };
    auto sameBytes = [](const GB_AttributeData &a, const GB_AttributeData &b, int size) {
        return size <= 0 || (a.data() && b.data() && std::memcmp(a.data(), b.data(), size_t(size)) == 0);
    };
    for (const Wrap &w : wraps)
        for (int style : styles)
            for (int kind = 0; kind < 3; kind++) {
                SCOPED_TRACE("wrap " + std::to_string(w.u) + std::to_string(w.v) + ", style " +
                             std::to_string(style) + ", values " + std::to_string(kind));
                GU_Detail direct, viaMesh;
                GEO_SplineSurface *a = make(direct, w, kind), *b = make(viaMesh, w, kind);
                ASSERT_TRUE(a && b);
                GU_ConvertParms pp = scParms(GEOPRIMPOLY, 0.5f, 0.4f);
                pp.surfaceType = style;
                pp.keepGroups = 1;
                GEO_Primitive *first = GU_SplineSurface(a).convertNew(pp);
                ASSERT_TRUE(first);
                EXPECT_EQ(first, direct.primitive(1));
                GU_ConvertParms mp = pp;
                mp.toType = GEOPRIMMESH;
                auto *mesh = dynamic_cast<GU_PrimMesh *>(GU_SplineSurface(b).convertNew(mp));
                ASSERT_TRUE(mesh);
                GU_ConvertParms mpp = pp;
                ASSERT_TRUE(mesh->convert(mpp, nullptr));

                ASSERT_EQ(direct.numPoints(), viaMesh.numPoints());
                ASSERT_EQ(direct.numPrimitives(), viaMesh.numPrimitives());
                ASSERT_GT(direct.numPrimitives(), 1u);
                const int pointSize = direct.pointAttribs().getDataSize();
                const int vertexSize = direct.vertexAttribs().getDataSize();
                const int primSize = direct.primitiveAttribs().getDataSize();
                for (unsigned i = 0; i < direct.numPoints(); i++) {
                    const GEO_Point *p = direct.point(i), *q = viaMesh.point(i);
                    ASSERT_EQ(std::memcmp(&p->getPos(), &q->getPos(), sizeof(UT_Vector4)), 0) << i;
                    ASSERT_TRUE(sameBytes(p->getData(), q->getData(), pointSize)) << i;
                }
                const GB_PrimitiveGroup *ga = direct.primitiveGroups().find("surf");
                const GB_PrimitiveGroup *gb = viaMesh.primitiveGroups().find("surf");
                ASSERT_TRUE(ga && gb);
                for (unsigned i = 1; i < direct.numPrimitives(); i++) {
                    auto *p = dynamic_cast<const GEO_PrimPoly *>(direct.primitive(i));
                    auto *q = dynamic_cast<const GEO_PrimPoly *>(viaMesh.primitive(i));
                    ASSERT_TRUE(p && q) << i;
                    ASSERT_EQ(p->getVertexCount(), q->getVertexCount()) << i;
                    EXPECT_EQ(p->isClosed(), q->isClosed()) << i;
                    EXPECT_TRUE(sameBytes(p->getData(), q->getData(), primSize)) << i;
                    EXPECT_EQ(ga->contains(p), gb->contains(q)) << i;
                    EXPECT_TRUE(ga->contains(p)) << i;
                    for (int k = 0; k < p->getVertexCount(); k++) {
                        const GEO_Vertex &u = p->getVertex(unsigned(k)), &v = q->getVertex(unsigned(k));
                        ASSERT_EQ(u.getPt()->getNum(), v.getPt()->getNum()) << i << " " << k;
                        ASSERT_TRUE(sameBytes(u.getData(), v.getData(), vertexSize)) << i << " " << k;
                    }
                }
            }
}

// An interrupted conversion to polygons answers null and leaves the detail
// as it was, whether it stops among the points or among the polygons.
TEST(GU_SplineSurfaceConvertTest, InterruptedPolygonsLeaveNothing)
{
    // 4 x 4 spans at 13 samples each: 53 x 53 points, polled every 256
    // points (11 polls) and then every 256 polygons.
    for (int stopAt : {3, 15}) {
        SCOPED_TRACE("stopped at poll " + std::to_string(stopAt));
        GU_Detail d;
        GEO_PrimNURBMesh *m = scBuild(d, 4, 4, scWavy);
        ASSERT_TRUE(m);
        unsigned points = d.numPoints(), prims = d.numPrimitives();
        UT_Interrupt *intr = UTgetInterrupt();
        int depth = intr->getDepth();
        gutest::watchPolls(stopAt);
        GU_ConvertParms pp = scParms(GEOPRIMPOLY);
        pp.interrupt = intr;
        GEO_Primitive *made = GU_SplineSurface(m).convertNew(pp);
        int polls = gutest::polls();
        gutest::stopWatchingPolls();
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(polls, stopAt);
        EXPECT_EQ(intr->getDepth(), depth);
        EXPECT_EQ(d.numPoints(), points);
        EXPECT_EQ(d.numPrimitives(), prims);
    }
}

// Display divisions, worked by hand: factor = 54 / count x lod, less 1 above
// 5; n = max(2, trunc((count - 1) x factor)); a wrapped direction drops
// one division and ends one division short of its last knot.
TEST(GU_SplineSurfaceConvertTest, DisplayDivisions)
{
    GU_Detail d;
    GEO_PrimNURBMesh *m = scBuild(d, 1, 2, scWavy); // 4 columns, 5 rows
    ASSERT_TRUE(m);
    ASSERT_EQ(m->getNumCols(), 4u);
    ASSERT_EQ(m->getNumRows(), 5u);
    GU_SplineSurface s(m);
    struct Case {
        float lodU, lodV;
        int nU, nV;
    } cases[] = {
        {1.0f, 0.5f, 37, 17}, // 13.5 - 1 = 12.5 -> 37; 5.4 - 1 = 4.4 -> 17
        {0.1f, 0.1f, 4, 4},   // 1.35 -> trunc 4.05; 1.08 -> trunc 4.32
        {0.01f, 0.05f, 2, 2}, // 0.405 and 2.16 -> at least 2
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lodU);
        float u0 = -1, u1 = -1, v0 = -1, v1 = -1;
        int nU = 0, nV = 0;
        s.getDisplayDivisions(c.lodU, c.lodV, &u0, &u1, &nU, &v0, &v1, &nV);
        EXPECT_EQ(nU, c.nU);
        EXPECT_EQ(nV, c.nV);
        EXPECT_EQ(u0, 0.0f);
        EXPECT_EQ(u1, 1.0f);
        EXPECT_EQ(v0, 0.0f);
        EXPECT_EQ(v1, 2.0f);
    }

    // Wrapped in U over 6 columns: 9 - 1 = 8 -> 40, less one: 39 divisions
    // ending 1/39 of the range before the last knot.
    GU_PrimNURBMesh *w = GU_PrimNURBMesh::build(&d, 5, 6, 4, 3, 1, 0, 0, 1);
    ASSERT_TRUE(w);
    int first = 0, last = 0;
    w->getUBasis()->getValidInterval(first, last);
    const float a = w->getUBasis()->getKnot(first), e = w->getUBasis()->getKnot(last);
    float u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    int nU = 0, nV = 0;
    GU_SplineSurface(w).getDisplayDivisions(1.0f, 1.0f, &u0, &u1, &nU, &v0, &v1, &nV);
    EXPECT_EQ(nU, 39);
    EXPECT_EQ(nV, 39); // 5 rows, open: 10.8 - 1 = 9.8 -> trunc 39.2
    EXPECT_EQ(u0, a);
    EXPECT_NEAR(u1, e - (e - a) / 39.0f, 1e-6);
}

// Profiles: ten nested rings of 64 vertices about the centre, radii 0.04
// to 0.4, alternating in orientation from the counter-clockwise outermost.
std::string scNestedRings()
{
    std::ostringstream s;
    s << "Profiles: NPoints 640 NPrims 10 NLoops 10\nNPointGroups 0 NPrimGroups 0\nTrimLevel 0\n";
    for (int i = 0; i < 10; i++) {
        const bool clockwise = i % 2 == 0;
        for (int k = 0; k < 64; k++) {
            const double a = 2 * M_PI * k / 64 * (clockwise ? -1 : 1), r = 0.04 * (i + 1);
            s << 0.5 + r * std::cos(a) << " " << 0.5 + r * std::sin(a) << " 1\n";
        }
    }
    for (int i = 0; i < 10; i++) {
        s << "Poly 64 <";
        for (int k = 0; k < 64; k++)
            s << " " << 64 * i + k;
        s << "\n";
    }
    for (int i = 0; i < 10; i++)
        s << "TrimRegion 1 " << i << " 0 64\n";
    return s.str();
}

// A ray query that keeps to the trims builds the surface's loop tree for
// the first hit it offers on it, polling the query's interrupt: a synth's profiles
// whose tree takes seconds stop with the query. Between the rings of radii
// 0.04 (clockwise) and 0.08 the surface is kept, between 0.08 and 0.12
// (clockwise) it is not.
TEST(GU_SplineSurfaceConvertTest, HitsKeptByTheTrimsPollTheQuerysInterrupt)
{
    GU_Detail d;
    GEO_PrimNURBMesh *m = scLoad(d, scFlatPatchText(scNestedRings()));
    ASSERT_TRUE(m);
    const struct Case {
        float r;
        int kept;
    } cases[] = {{0.06f, 1}, {0.1f, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.r);
        int kept = -1;
        const int polls = gutest::pollsOf(0, [&](UT_Interrupt *intr) {
            GU_RayInfo info;
            info.init(1e18f, 0, GU_FIND_NEAREST, 0.1f, 0);
            info.myInterrupt = intr;
            kept = info.insertHit(1, 0.5f + c.r, 0.5f, 0, m);
        });
        EXPECT_EQ(kept, c.kept);
        EXPECT_GT(polls, 0);
    }
}

// One query builds a trimmed surface's loop tree once, on its first hit,
// and tests every later hit on that surface against it: as many polls as a
// single hit's build, however many hits are offered. The nested rings keep
// a point whose number of rings around it is odd (the outermost, radius
// 0.4, is counter-clockwise): radius 0.06 lies inside 9 rings, 0.1 inside
// 8, 0.14 inside 7, 0.02 inside 10 and 0.45 inside none. A hit on another
// surface builds that one's tree: the circle hole cuts away (0.56, 0.5),
// which the rings keep.
TEST(GU_SplineSurfaceConvertTest, AQueryBuildsEachSurfacesTrimTreeOnce)
{
    GU_Detail d, other;
    GEO_PrimNURBMesh *rings = scLoad(d, scFlatPatchText(scNestedRings()));
    GEO_PrimNURBMesh *hole = scLoad(other, scFlatPatchText(theCircleHole));
    ASSERT_TRUE(rings && hole);
    const int one = gutest::pollsOf(0, [&](UT_Interrupt *intr) {
        GU_RayInfo info;
        info.init(1e18f, 0, GU_FIND_ALL, 0.1f, 0);
        info.myInterrupt = intr;
        EXPECT_EQ(info.insertHit(1, 0.56f, 0.5f, 0, rings), 1);
    });
    ASSERT_GT(one, 0);
    const struct Hit {
        const GEO_PrimNURBMesh *prim;
        float r;
        int kept;
    } sameSurface[] = {{rings, 0.06f, 1}, {rings, 0.1f, 0},  {rings, 0.14f, 1},
                       {rings, 0.02f, 0}, {rings, 0.45f, 0}, {rings, 0.06f, 1}},
      twoSurfaces[] = {{rings, 0.06f, 1}, {hole, 0.06f, 0}, {rings, 0.06f, 1}, {hole, 0.4f, 1}};
    struct Case {
        const char *name;
        const Hit *hits;
        int count;
    } cases[] = {{"one surface", sameSurface, 6}, {"two surfaces", twoSurfaces, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int polls = gutest::pollsOf(0, [&](UT_Interrupt *intr) {
            GU_RayInfo info;
            info.init(1e18f, 0, GU_FIND_ALL, 0.1f, 0);
            info.myInterrupt = intr;
            for (int i = 0; i < c.count; i++) {
                SCOPED_TRACE(i);
                const Hit &h = c.hits[i];
                EXPECT_EQ(info.insertHit(float(i + 1), 0.5f + h.r, 0.5f, 0, h.prim), h.kept);
            }
        });
        if (c.hits == sameSurface) {
            EXPECT_EQ(polls, one);
        } else {
            // The rings are built again after the hole: twice in all.
            EXPECT_GE(polls, 2 * one);
        }
    }
}

// A rational surface's samples are Euclidean points whose fourth value is
// what the weighted blend leaves there (sum of N w^2 over sum of N w, up to
// 1.39 on this patch), not a weight of theirs. The points the conversions
// make take x, y and z of the sample and w 1: a mesh or polygon point's w
// is its weight when the mesh is turned back into a spline surface, so the
// blend's leftover would make that surface rational with weights no one
// gave it. The positions are the rational patch's (numpy); every point of
// the sampled mesh, the sampled polygons and the trimmed polygons has w 1.
TEST(GU_SplineSurfaceConvertTest, RationalSurfacesGivePlainPoints)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    auto weigh = [](GEO_PrimNURBMesh *m) {
        const float w[2][2] = {{3.0f, 0.5f}, {0.5f, 2.0f}};
        for (unsigned r = 1; r < 3; r++)
            for (unsigned c = 1; c < 3; c++) {
                GEO_Point *pt = (*m)(r, c).getPt();
                UT_Vector4 p = pt->getPos();
                p.w() = w[r - 1][c - 1];
                pt->setPos(p);
            }
        m->checkRational(1);
    };
    GU_Detail d;
    GEO_PrimNURBMesh *m = scBuild(d, 1, 1, scWavy);
    ASSERT_TRUE(m);
    weigh(m);
    ASSERT_TRUE(m->isRational());
    GU_SplineSurface s(m);
    GU_ConvertParms mp = scParms(GEOPRIMMESH);
    auto *mesh = dynamic_cast<GU_PrimMesh *>(s.convertNew(mp));
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->getNumRows(), 14u);
    ASSERT_EQ(mesh->getNumCols(), 14u);

    std::ostringstream in;
    in.precision(9);
    for (unsigned r = 0; r < 4; r++)
        for (unsigned c = 0; c < 4; c++) {
            const UT_Vector4 &p = (*m)(r, c).getPt()->getPos();
            in << p.x() << " " << p.y() << " " << p.z() << " " << p.w() << "\n";
        }
    for (unsigned r = 0; r < 14; r++)
        for (unsigned c = 0; c < 14; c++)
            in << c / 13.0 << " " << r / 13.0 << "\n";
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("rational.txt"), in.str()));
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/surface_convert_ref.py' rational '" +
                                     dir.file("rational.txt") + "'",
                                 &out),
              0);
    std::istringstream ref(out);
    for (unsigned r = 0; r < 14; r++)
        for (unsigned c = 0; c < 14; c++) {
            double x, y, z;
            ASSERT_TRUE(ref >> x >> y >> z);
            const UT_Vector4 &p = (*mesh)(r, c).getPt()->getPos();
            EXPECT_NEAR(p.x(), x, 1e-4) << r << " " << c;
            EXPECT_NEAR(p.y(), y, 1e-4) << r << " " << c;
            EXPECT_NEAR(p.z(), z, 1e-4) << r << " " << c;
            EXPECT_EQ(p.w(), 1.0f) << r << " " << c;
        }

    auto newPointsArePlain = [&](GU_Detail &g, unsigned firstPrim) {
        int seen = 0;
        for (unsigned i = firstPrim; i < g.numPrimitives(); i++) {
            const GEO_Primitive *p = g.primitive(i);
            for (int k = 0; k < p->getVertexCount(); k++, seen++)
                EXPECT_EQ(p->getVertex(unsigned(k)).getPt()->getPos().w(), 1.0f);
        }
        return seen;
    };
    const unsigned before = d.numPrimitives();
    GU_ConvertParms pp = scParms(GEOPRIMPOLY);
    ASSERT_TRUE(s.convertNew(pp));
    EXPECT_GT(newPointsArePlain(d, before), 13 * 13 * 4 - 1);

    GU_Detail t;
    GEO_PrimNURBMesh *trimmed = scLoad(t, scFlatPatchText(theCircleHole));
    ASSERT_TRUE(trimmed);
    weigh(trimmed);
    ASSERT_TRUE(trimmed->isRational());
    GU_SplineSurface ts(trimmed);
    const unsigned tBefore = t.numPrimitives();
    GU_ConvertParms tp = scParms(GEOPRIMPOLY);
    ASSERT_TRUE(ts.convertNew(tp));
    EXPECT_GT(newPointsArePlain(t, tBefore), 100);
}
