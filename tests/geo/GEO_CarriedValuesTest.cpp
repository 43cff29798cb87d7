#include "GeoTestDetail.h"

#include "geo/GEO_PrimBezierCurve.h"
#include "geo/GEO_PrimBezierMesh.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The test detail, making Bezier curves and surfaces as well.
class CarriedDetail : public TestDetail {
public:
    ~CarriedDetail() override { clear(); }
    GEO_Primitive *newPrimitive(unsigned type) override
    {
        if (type == GEOPRIMBEZSURF)
            return new GEO_PrimBezierMesh(this);
        if (type == GEOPRIMBEZCURVE)
            return new GEO_PrimBezierCurve(this);
        return TestDetail::newPrimitive(type);
    }
};

enum class Shape { NURBCurve, BezierCurve, NURBMesh, BezierMesh, PolyMesh };
enum class Op { Raise, Insert };

struct CarriedCase {
    const char *name;
    Shape shape;
    Op op;
    float param;  // the new order, or the parameter inserted
    int alongU;
};

// Control values per vertex: position, point colour, vertex uv.
const int theWidth = 9;

bool isMesh(Shape s)
{
    return s == Shape::NURBMesh || s == Shape::BezierMesh || s == Shape::PolyMesh;
}
bool isBezier(Shape s) { return s == Shape::BezierCurve || s == Shape::BezierMesh; }

// A detail with a point colour and a vertex uv, both varying over the
// control points, and one primitive of the case's shape:
// NURB: U order 3, knots 0 0 0 1 2 3 3 3 (5 columns); V order 2, knots
// 0 0 1 2 3 3 (4 rows). Bezier: U order 4, breakpoints 0 1 2 (7 columns);
// V order 2, breakpoints 0 1 2 3 (4 rows). A polygon mesh is linear both
// ways: order 2, knots 0 0 1 2 3 4 4 (5 columns). Curves are the first row.
struct CarriedFixture {
    CarriedDetail d;
    int cd = -1, uv = -1;
    GEO_Primitive *prim = nullptr;
    int uOrder = 0, vOrder = 2;
    std::vector<float> uKnots, vKnots;

    explicit CarriedFixture(Shape s)
    {
        const float zero[3] = {0, 0, 0};
        d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
        d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, zero, GEO_VERTEX_DICT);
        cd = d.pointAttribs().getOffset("Cd", 12, GB_ATTRIB_FLOAT);
        uv = d.vertexAttribs().getOffset("uv", 12, GB_ATTRIB_FLOAT);
        const bool bez = isBezier(s);
        uOrder = bez ? 4 : 3;
        uKnots = bez ? std::vector<float>{0, 1, 2} : std::vector<float>{0, 0, 0, 1, 2, 3, 3, 3};
        if (s == Shape::PolyMesh) {
            uOrder = 2;
            uKnots = {0, 0, 1, 2, 3, 4, 4};
        }
        vKnots = bez ? std::vector<float>{0, 1, 2, 3} : std::vector<float>{0, 0, 1, 2, 3, 3};
        const int cols = bez ? 7 : 5, rows = isMesh(s) ? 4 : 1;
        auto place = [&](GEO_Vertex &v, int r, int c) {
            GEO_Point *p = v.getPt() ? v.getPt() : d.appendPoint();
            p->setPos(UT_Vector4(float(c), float(r) + 0.3f * std::sin(float(c)),
                                 0.2f * float(c * r), 1));
            float *col = p->getData().floatAt(cd);
            col[0] = 0.1f * float(c * c);
            col[1] = 1.0f - 0.2f * float(r) - 0.05f * float(c);
            col[2] = float((c + 2 * r) % 3);
            v.setPt(p);
            float *t = v.getData().floatAt(uv);
            t[0] = float(c) / float(cols - 1);
            t[1] = float(r) / 3.0f + 0.01f * float(c);
            t[2] = 0.5f;
        };
        if (!isMesh(s)) {
            auto *f = static_cast<GEO_Face *>(
                d.appendPrimitive(bez ? GEOPRIMBEZCURVE : GEOPRIMNURBCURVE));
            for (int c = 0; c < cols; c++) {
                GEO_Point *p = d.appendPoint();
                f->GEO_Face::insertVertex(p, unsigned(c));
                place(f->getVertex(unsigned(c)), 0, c);
            }
            auto *curve = static_cast<GEO_Curve *>(f);
            if (bez)
                curve->setBasis(new GB_BezierBasis(uKnots.data(), int(uKnots.size()), uOrder));
            else
                curve->setBasis(
                    new GB_NURBBasis(uKnots.data(), int(uKnots.size()), uOrder, 1));
            prim = f;
            return;
        }
        auto *h = static_cast<GEO_Hull *>(d.appendPrimitive(
            s == Shape::PolyMesh ? GEOPRIMMESH : (bez ? GEOPRIMBEZSURF : GEOPRIMNURBSURF)));
        h->setSize(unsigned(rows), unsigned(cols));
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < cols; c++)
                place((*h)(unsigned(r), unsigned(c)), r, c);
        if (bez) {
            auto *m = static_cast<GEO_PrimBezierMesh *>(h);
            m->setUBasis(new GB_BezierBasis(uKnots.data(), int(uKnots.size()), uOrder));
            m->setVBasis(new GB_BezierBasis(vKnots.data(), int(vKnots.size()), vOrder));
        } else if (s == Shape::NURBMesh) {
            auto *m = static_cast<GEO_PrimNURBMesh *>(h);
            m->setUBasis(new GB_NURBBasis(uKnots.data(), int(uKnots.size()), uOrder, 1));
            m->setVBasis(new GB_NURBBasis(vKnots.data(), int(vKnots.size()), vOrder, 1));
        }
        prim = h;
    }

    // The control grid, row by row: rows, cols and theWidth values each.
    std::vector<float> grid(int &rows, int &cols) const
    {
        std::vector<const GEO_Vertex *> vs;
        if (auto *h = dynamic_cast<const GEO_Hull *>(prim)) {
            rows = int(h->getNumRows());
            cols = int(h->getNumCols());
            for (int r = 0; r < rows; r++)
                for (int c = 0; c < cols; c++)
                    vs.push_back(&h->getVertex(unsigned(r), unsigned(c)));
        } else {
            auto *f = static_cast<const GEO_Face *>(prim);
            rows = 1;
            cols = int(f->getVertexCount());
            for (int c = 0; c < cols; c++)
                vs.push_back(&f->getVertex(unsigned(c)));
        }
        std::vector<float> out;
        for (const GEO_Vertex *v : vs) {
            const UT_Vector4 &p = v->getPos();
            const float *col = v->getPt()->getData().floatAt(cd);
            const float *t = v->getData().floatAt(uv);
            for (float x : {p.x(), p.y(), p.z(), col[0], col[1], col[2], t[0], t[1], t[2]})
                out.push_back(x);
        }
        return out;
    }

    // The operation as the geometry utilities call it: with the list of
    // the detail's float vertex values, since the detail has some.
    int run(const CarriedCase &c)
    {
        GB_AttribOffsetList vl(GB_DICT_VERTEX, 0);
        d.vertexAttribs().getFloatOffsets(vl);
        const int order = int(c.param);
        switch (c.shape) {
        case Shape::NURBCurve: {
            auto *n = static_cast<GEO_PrimNURBCurve *>(prim);
            return c.op == Op::Raise ? n->raiseOrderWithAttributes(order, vl)
                                     : (n->insertKnotWithAttributes(c.param, vl, 1) < 0 ? -1 : 0);
        }
        case Shape::BezierCurve: {
            auto *b = static_cast<GEO_PrimBezierCurve *>(prim);
            return c.op == Op::Raise ? b->raiseOrder(order, vl)
                                     : (b->insertVertexAtRealWithAttributes(c.param, vl) < 0 ? -1
                                                                                            : 0);
        }
        case Shape::NURBMesh:
        case Shape::BezierMesh:
        case Shape::PolyMesh: {
            auto *h = static_cast<GEO_Hull *>(prim);
            if (c.op == Op::Insert)
                return (c.alongU ? h->refineU(c.param, vl, 1) : h->refineV(c.param, vl, 1)) < 0
                           ? -1
                           : 0;
            if (c.shape == Shape::NURBMesh) {
                auto *m = static_cast<GEO_PrimNURBMesh *>(h);
                return c.alongU ? m->elevateUOrder(order, vl) : m->elevateVOrder(order, vl);
            }
            auto *m = static_cast<GEO_PrimBezierMesh *>(h);
            return c.alongU ? m->elevateUOrder(order, vl) : m->elevateVOrder(order, vl);
        }
        }
        return -1;
    }

    // The case's header and control grid in the reference's input form.
    void describe(const CarriedCase &c, std::ostream &os) const
    {
        os << "case " << c.name << " " << (isMesh(c.shape) ? "mesh" : "curve") << " "
           << (isBezier(c.shape) ? "bezier" : "nurb") << " "
           << (c.op == Op::Raise ? "raise" : "insert") << " " << c.param << " " << c.alongU
           << "\norder " << uOrder << " " << vOrder << "\nuknots";
        for (float k : uKnots)
            os << " " << k;
        os << "\n";
        if (isMesh(c.shape)) {
            os << "vknots";
            for (float k : vKnots)
                os << " " << k;
            os << "\n";
        }
        int rows, cols;
        const std::vector<float> g = grid(rows, cols);
        os << "size " << rows << " " << cols << "\n";
        os.precision(9);
        for (size_t i = 0; i < g.size(); i += theWidth) {
            os << "cv";
            for (int e = 0; e < theWidth; e++)
                os << " " << g[i + size_t(e)];
            os << "\n";
        }
    }
};

const CarriedCase theCases[] = {
    {"nurbcurve_raise", Shape::NURBCurve, Op::Raise, 5, 1},
    {"nurbcurve_insert", Shape::NURBCurve, Op::Insert, 1.5f, 1},
    {"bezcurve_raise", Shape::BezierCurve, Op::Raise, 5, 1},
    {"bezcurve_insert", Shape::BezierCurve, Op::Insert, 0.4f, 1},
    {"nurbmesh_raise_u", Shape::NURBMesh, Op::Raise, 5, 1},
    {"nurbmesh_raise_v", Shape::NURBMesh, Op::Raise, 3, 0},
    {"nurbmesh_insert_u", Shape::NURBMesh, Op::Insert, 1.5f, 1},
    {"nurbmesh_insert_v", Shape::NURBMesh, Op::Insert, 0.5f, 0},
    {"bezmesh_raise_u", Shape::BezierMesh, Op::Raise, 5, 1},
    {"bezmesh_raise_v", Shape::BezierMesh, Op::Raise, 3, 0},
    {"bezmesh_insert_u", Shape::BezierMesh, Op::Insert, 0.4f, 1},
    {"bezmesh_insert_v", Shape::BezierMesh, Op::Insert, 1.5f, 0},
    {"polymesh_insert_u", Shape::PolyMesh, Op::Insert, 2.25f, 1},
    {"polymesh_insert_v", Shape::PolyMesh, Op::Insert, 0.5f, 0},
};

} // namespace

// Raising an order or inserting a knot (a column or row of a polygon mesh)
// with the vertex values of a detail that has point values too forms the
// point colours of the new and moved control points like their positions:
// every control row (position, point colour, vertex uv) against the same
// spline refitted in the new basis by scipy. The operations are handed the
// vertex values only; the point values go along because leaving them out
// changes the colours the spline carries (see the test below).
TEST(GEO_CarriedValuesTest, RaiseAndInsertFormPointAndVertexValues)
{
    std::ostringstream in;
    std::vector<std::vector<float>> got(std::size(theCases));
    std::vector<int> gotRows(std::size(theCases)), gotCols(std::size(theCases));
    for (size_t i = 0; i < std::size(theCases); i++) {
        const CarriedCase &c = theCases[i];
        SCOPED_TRACE(c.name);
        CarriedFixture f(c.shape);
        f.describe(c, in);
        ASSERT_EQ(f.run(c), 0);
        got[i] = f.grid(gotRows[i], gotCols[i]);
    }
    kvtest::ScratchDir scratch;
    ASSERT_TRUE(kvtest::writeFile(scratch.file("in.txt"), in.str()));
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/geo/carried_values_ref.py' '" + scratch.file("in.txt") +
                                 "' '" + scratch.file("out.txt") + "'"),
              0);
    std::string text;
    ASSERT_TRUE(kvtest::readFile(scratch.file("out.txt"), text));
    std::istringstream ref(text);
    for (size_t i = 0; i < std::size(theCases); i++) {
        SCOPED_TRACE(theCases[i].name);
        std::string word, name;
        int rows = 0, cols = 0;
        ASSERT_TRUE(ref >> word >> name >> rows >> cols);
        ASSERT_EQ(name, theCases[i].name);
        ASSERT_EQ(gotRows[i], rows);
        ASSERT_EQ(gotCols[i], cols);
        const char *what[theWidth] = {"x", "y", "z", "Cd.r", "Cd.g", "Cd.b", "u", "v", "w"};
        for (int k = 0; k < rows * cols; k++) {
            ASSERT_TRUE(ref >> word);
            for (int e = 0; e < theWidth; e++) {
                double want;
                ASSERT_TRUE(ref >> want);
                EXPECT_NEAR(got[i][size_t(k * theWidth + e)], want, 2e-5)
                    << "control point " << k << " " << what[e];
            }
        }
    }
}

// Why knot insertion carries the point values too, also when it is handed
// only the detail's vertex values (the order that lists the vertex values
// when there are any, the point values only otherwise): inserting a knot
// keeps the spline as it was, and that must hold for every value it
// carries. With only the vertex values carried, the control points the
// insertion moves keep their old point colours and the new ones take a
// neighbour's copy, so the colour along the curve or surface changes
// (on this fixture by up to 1.0 along the NURB curve and 1.6 over the
// NURB surface, in colours between 0 and 2): lost data. Here the point colour evaluated over the unit square is the same
// before and after each insertion, as are the position and the vertex uv.
TEST(GEO_CarriedValuesTest, InsertionKeepsThePointColourAlongTheSpline)
{
    for (const CarriedCase &c : theCases) {
        if (c.op != Op::Insert || c.shape == Shape::PolyMesh)
            continue;
        SCOPED_TRACE(c.name);
        CarriedFixture f(c.shape);
        GB_AttribOffsetList pl(GB_DICT_POINT, 0), vl(GB_DICT_VERTEX, 0);
        ASSERT_GT(f.d.pointAttribs().getFloatOffsets(pl), 0);
        ASSERT_GT(f.d.vertexAttribs().getFloatOffsets(vl), 0);
        const int steps = 6;
        const int vSteps = isMesh(c.shape) ? steps : 0;
        // x, y, z, then Cd, then uv, at every sample.
        auto sample = [&]() {
            std::vector<float> out;
            GB_AttributeData pv, vv;
            pv.reallocate(f.d.pointAttribs().getDataSize());
            vv.reallocate(f.d.vertexAttribs().getDataSize());
            for (int j = 0; j <= vSteps; j++)
                for (int i = 0; i <= steps; i++) {
                    const float u = float(i) / steps, v = float(j) / steps;
                    UT_Vector4 pos, unused;
                    f.prim->evaluateWithAttributes(pos, pv, pl, u, v, 0, 0);
                    f.prim->evaluateWithAttributes(unused, vv, vl, u, v, 0, 0);
                    const float *cd = pv.floatAt(f.cd);
                    const float *uv = vv.floatAt(f.uv);
                    for (float x : {pos.x(), pos.y(), pos.z(), cd[0], cd[1], cd[2], uv[0], uv[1],
                                    uv[2]})
                        out.push_back(x);
                }
            return out;
        };
        const std::vector<float> before = sample();
        ASSERT_EQ(f.run(c), 0);
        const std::vector<float> after = sample();
        ASSERT_EQ(before.size(), after.size());
        const char *what[theWidth] = {"x", "y", "z", "Cd.r", "Cd.g", "Cd.b", "u", "v", "w"};
        for (size_t k = 0; k < before.size(); k++)
            EXPECT_NEAR(after[k], before[k], 2e-5)
                << "sample " << k / theWidth << " " << what[k % theWidth];
    }
}
