#include "gu/GU_PrimSplineSurface.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_PrimBezierMesh.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_Scratch.h"
#include "gu/GU_Detail.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A NURB surface of cols x rows vertices with the given orders, clamped
// knots with random interior spacing, random control points and weights
// (all 1 unless rational).
GEO_PrimNURBMesh *ipRandomSurface(GU_Detail &d, std::mt19937 &rng, int cols, int rows, int ou,
                                  int ov, int rational)
{
    auto *m = dynamic_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
    if (!m || GU_SplineSurface::buildGrid(m, rows, cols, GEO_HULL_QUAD, 0, 0, 1) < 0)
        return nullptr;
    std::uniform_real_distribution<float> pos(-2, 2), weight(0.5f, 2), step(0.3f, 1.5f);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            (*m)(unsigned(r), unsigned(c))
                .getPt()
                ->setPos(UT_Vector4(float(c) + 0.3f * pos(rng), float(r) + 0.3f * pos(rng),
                                    pos(rng), rational ? weight(rng) : 1));
    auto knots = [&](int n, int order) {
        std::vector<float> k(size_t(order), 0.0f);
        float x = 0;
        for (int i = 0; i < n - order; i++)
            k.push_back(x += step(rng));
        k.insert(k.end(), size_t(order), x + step(rng));
        return k;
    };
    std::vector<float> ku = knots(cols, ou), kv = knots(rows, ov);
    m->setUBasis(new GB_NURBBasis(ku.data(), int(ku.size()), ou));
    m->setVBasis(new GB_NURBBasis(kv.data(), int(kv.size()), ov));
    m->checkRational(1);
    return m->isDegenerate() ? nullptr : m;
}

void ipDescribe(std::ostream &os, const GEO_PrimNURBMesh &m)
{
    os << "surface " << m.getUOrder() << " " << m.getVOrder() << " " << m.getNumCols() << " "
       << m.getNumRows() << "\nuknots";
    for (float k : m.getUBasis()->knots())
        os << " " << k;
    os << "\nvknots";
    for (float k : m.getVBasis()->knots())
        os << " " << k;
    os << "\n";
    for (unsigned r = 0; r < m.getNumRows(); r++)
        for (unsigned c = 0; c < m.getNumCols(); c++) {
            const UT_Vector4 &p = m(r, c).getPt()->getPos();
            os << "cv " << p.x() << " " << p.y() << " " << p.z() << " " << p.w() << "\n";
        }
}

} // namespace

// Every isoparm is the surface along its line: points of the curves of
// constant u and of constant v against scipy's tensor product of the
// surface, for random rational and non-rational surfaces.
TEST(GU_IsoparmTest, IsoparmsLieOnTheSurface)
{
    std::mt19937 rng(20261215);
    struct Case {
        int cols, rows, ou, ov, rational;
    } cases[] = {{5, 7, 4, 4, 0}, {6, 4, 3, 4, 1}, {4, 4, 2, 3, 1}, {8, 6, 4, 2, 0}};
    std::ostringstream in;
    in.precision(9);
    std::vector<UT_Vector4> got;
    std::vector<std::string> names;
    const float fixed[] = {0, 0.37f, 1};
    for (const Case &c : cases) {
        GU_Detail d;
        GEO_PrimNURBMesh *m = ipRandomSurface(d, rng, c.cols, c.rows, c.ou, c.ov, c.rational);
        ASSERT_TRUE(m);
        GU_SplineSurface s(m);
        ipDescribe(in, *m);
        float u0 = m->getUBasis()->knots().front(), u1 = m->getUBasis()->knots().back();
        float v0 = m->getVBasis()->knots().front(), v1 = m->getVBasis()->knots().back();
        for (float t : fixed) {
            for (int alongV : {1, 0}) {
                auto *curve = dynamic_cast<GEO_Curve *>(alongV ? s.extractUIsoparm(t, nullptr)
                                                              : s.extractVIsoparm(t, nullptr));
                ASSERT_TRUE(curve);
                ASSERT_EQ(curve->getVertexCount(), alongV ? c.rows : c.cols);
                EXPECT_EQ(curve->isRational(), c.rational);
                float x = alongV ? u0 + t * (u1 - u0) : v0 + t * (v1 - v0);
                float a = alongV ? v0 : u0, b = alongV ? v1 : u1;
                for (int k = 0; k <= 8; k++) {
                    float r = a + (b - a) * float(k) / 8;
                    UT_Vector4 p;
                    ASSERT_EQ(curve->evaluateAt(r, p), 0);
                    got.push_back(p);
                    in << "at " << (alongV ? x : r) << " " << (alongV ? r : x) << "\n";
                    names.push_back(std::to_string(c.cols) + "x" + std::to_string(c.rows) +
                                    (alongV ? " u=" : " v=") + std::to_string(t) + " at " +
                                    std::to_string(r));
                }
            }
        }
    }
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("in.txt"), in.str()));
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/isoparm_ref.py' '" + dir.file("in.txt") + "'",
                                 &out),
              0);
    std::istringstream ref(out);
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(names[i]);
        double x, y, z;
        ASSERT_TRUE(ref >> x >> y >> z);
        EXPECT_NEAR(got[i].x(), x, 2e-4);
        EXPECT_NEAR(got[i].y(), y, 2e-4);
        EXPECT_NEAR(got[i].z(), z, 2e-4);
    }
}

// Bezier surfaces of several patches: their isoparms are Bezier curves of
// the surface's order along the other direction, on the surface. The
// reference is the same scipy tensor product, each breakpoint given as a
// knot of the order's multiplicity at the ends and one less inside (the
// B-spline form of a piecewise Bezier basis).
TEST(GU_IsoparmTest, BezierIsoparmsLieOnTheSurface)
{
    std::mt19937 rng(424242);
    std::uniform_real_distribution<float> pos(-2, 2);
    const int ou = 4, ov = 3;
    const std::vector<float> bu = {0.0f, 0.7f, 2.1f}, bv = {0.5f, 1.5f, 1.8f, 3.0f};
    const int cols = int(bu.size() - 1) * (ou - 1) + 1, rows = int(bv.size() - 1) * (ov - 1) + 1;
    GU_Detail d;
    auto *m = dynamic_cast<GEO_PrimBezierMesh *>(d.appendPrimitive(GEOPRIMBEZSURF));
    ASSERT_TRUE(m);
    ASSERT_EQ(GU_SplineSurface::buildGrid(m, rows, cols, GEO_HULL_QUAD, 0, 0, 1), 0);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            (*m)(unsigned(r), unsigned(c))
                .getPt()
                ->setPos(UT_Vector4(float(c) + 0.3f * pos(rng), float(r) + 0.3f * pos(rng),
                                    pos(rng), 1));
    m->setUBasis(new GB_BezierBasis(bu.data(), int(bu.size()), ou));
    m->setVBasis(new GB_BezierBasis(bv.data(), int(bv.size()), ov));
    ASSERT_FALSE(m->isDegenerate());
    auto knots = [](const std::vector<float> &b, int order) {
        std::ostringstream os;
        for (size_t i = 0; i < b.size(); i++)
            for (int k = 0; k < (i == 0 || i + 1 == b.size() ? order : order - 1); k++)
                os << " " << b[i];
        return os.str();
    };
    std::ostringstream in;
    in.precision(9);
    in << "surface " << ou << " " << ov << " " << cols << " " << rows << "\nuknots"
       << knots(bu, ou) << "\nvknots" << knots(bv, ov) << "\n";
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            const UT_Vector4 &p = (*m)(unsigned(r), unsigned(c)).getPt()->getPos();
            in << "cv " << p.x() << " " << p.y() << " " << p.z() << " " << p.w() << "\n";
        }
    GU_SplineSurface s(m);
    std::vector<UT_Vector4> got;
    std::vector<std::string> names;
    for (float t : {0.0f, 0.41f, 0.5f, 1.0f}) {
        for (int alongV : {1, 0}) {
            auto *curve = dynamic_cast<GEO_Curve *>(alongV ? s.extractUIsoparm(t, nullptr)
                                                          : s.extractVIsoparm(t, nullptr));
            ASSERT_TRUE(curve);
            ASSERT_EQ(curve->getVertexCount(), alongV ? rows : cols);
            // The unit domain spans the breakpoints of the fixed direction.
            const std::vector<float> &fb = alongV ? bu : bv, &rb = alongV ? bv : bu;
            float x = fb.front() + t * (fb.back() - fb.front());
            for (int k = 0; k <= 8; k++) {
                float r = rb.front() + (rb.back() - rb.front()) * float(k) / 8;
                UT_Vector4 p;
                ASSERT_EQ(curve->evaluateAt(r, p), 0);
                got.push_back(p);
                in << "at " << (alongV ? x : r) << " " << (alongV ? r : x) << "\n";
                names.push_back(std::string(alongV ? "u=" : "v=") + std::to_string(t) + " at " +
                                std::to_string(r));
            }
        }
    }
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("in.txt"), in.str()));
    std::string out;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/isoparm_ref.py' '" + dir.file("in.txt") + "'",
                                 &out),
              0);
    std::istringstream ref(out);
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(names[i]);
        double x, y, z;
        ASSERT_TRUE(ref >> x >> y >> z);
        EXPECT_NEAR(got[i].x(), x, 2e-4);
        EXPECT_NEAR(got[i].y(), y, 2e-4);
        EXPECT_NEAR(got[i].z(), z, 2e-4);
    }
}

// Parameters outside the unit domain give the end isoparms; with a
// destination detail no attributes travel and the curve lands there,
// without one the point attributes are blended like the positions.
TEST(GU_IsoparmTest, EndsDestinationsAndAttributes)
{
    std::mt19937 rng(7);
    GU_Detail d;
    GEO_PrimNURBMesh *m = ipRandomSurface(d, rng, 7, 5, 4, 3, 0);
    ASSERT_TRUE(m);
    // Cd holds the control point's own position, so that a blended value
    // equals the blended position.
    const float zero[3] = {0, 0, 0};
    int cd = d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
    ASSERT_GE(cd, 0);
    for (unsigned r = 0; r < 5; r++)
        for (unsigned c = 0; c < 7; c++) {
            GEO_Point *pt = (*m)(r, c).getPt();
            float *f = pt->getData().floatAt(cd);
            f[0] = pt->getPos().x();
            f[1] = pt->getPos().y();
            f[2] = pt->getPos().z();
        }
    GU_SplineSurface s(m);
    struct End {
        float t;
        int alongV, lastIndex;
    } ends[] = {{-0.5f, 1, 0}, {2, 1, 6}, {-3, 0, 0}, {1.5f, 0, 4}};
    for (const End &e : ends) {
        SCOPED_TRACE(e.t);
        auto *c = dynamic_cast<GEO_Curve *>(e.alongV ? s.extractUIsoparm(e.t, nullptr)
                                                    : s.extractVIsoparm(e.t, nullptr));
        ASSERT_TRUE(c);
        ASSERT_EQ(c->getVertexCount(), e.alongV ? 5 : 7);
        // A clamped end isoparm is the boundary row or column of control points.
        for (int i = 0; i < c->getVertexCount(); i++) {
            const GEO_Point *pt = c->getVertex(unsigned(i)).getPt();
            const UT_Vector4 &want = e.alongV ? (*m)(unsigned(i), unsigned(e.lastIndex)).getPos()
                                              : (*m)(unsigned(e.lastIndex), unsigned(i)).getPos();
            EXPECT_NEAR(pt->getPos().x(), want.x(), 1e-5);
            EXPECT_NEAR(pt->getPos().z(), want.z(), 1e-5);
            const float *f = pt->getData().floatAt(cd);
            EXPECT_NEAR(f[0], pt->getPos().x(), 1e-5);
            EXPECT_NEAR(f[2], pt->getPos().z(), 1e-5);
        }
    }
    // Interior isoparms carry blended point values.
    auto *mid = dynamic_cast<GEO_Curve *>(s.extractVIsoparm(0.4f, nullptr));
    ASSERT_TRUE(mid);
    for (int i = 0; i < mid->getVertexCount(); i++) {
        const GEO_Point *pt = mid->getVertex(unsigned(i)).getPt();
        EXPECT_NEAR(pt->getData().floatAt(cd)[1], pt->getPos().y(), 1e-5);
    }
    // Another detail receives positions only.
    GU_Detail other;
    unsigned here = d.numPrimitives();
    auto *far = dynamic_cast<GEO_Curve *>(s.extractUIsoparm(0.5f, &other));
    ASSERT_TRUE(far);
    EXPECT_EQ(far->getDetail(), &other);
    EXPECT_EQ(other.numPrimitives(), 1u);
    EXPECT_EQ(other.numPoints(), 5u);
    EXPECT_EQ(other.findAttribute("Cd", 12, GB_ATTRIB_FLOAT, GEO_POINT_DICT), -1);
    EXPECT_EQ(d.numPrimitives(), here);
}

// Float vertex attributes travel before point ones: the curve's vertices
// get the blended vertex values, its new points keep the point defaults.
TEST(GU_IsoparmTest, VertexAttributesTravelBeforePointOnes)
{
    std::mt19937 rng(11);
    GU_Detail d;
    GEO_PrimNURBMesh *m = ipRandomSurface(d, rng, 6, 5, 3, 4, 0);
    ASSERT_TRUE(m);
    const float zero[3] = {0, 0, 0};
    const int cd = d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
    const int uv = d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, zero, GEO_VERTEX_DICT);
    ASSERT_GE(cd, 0);
    ASSERT_GE(uv, 0);
    for (unsigned r = 0; r < 5; r++)
        for (unsigned c = 0; c < 6; c++) {
            GEO_Vertex &v = (*m)(r, c);
            float *fv = v.getData().floatAt(uv);
            float *fp = v.getPt()->getData().floatAt(cd);
            for (int k = 0; k < 3; k++)
                fv[k] = fp[k] = v.getPos()[k];
        }
    GU_SplineSurface s(m);
    for (int alongV : {1, 0}) {
        SCOPED_TRACE(alongV);
        auto *c = dynamic_cast<GEO_Curve *>(alongV ? s.extractUIsoparm(0.3f, nullptr)
                                                   : s.extractVIsoparm(0.6f, nullptr));
        ASSERT_TRUE(c);
        ASSERT_EQ(c->getVertexCount(), alongV ? 5 : 6);
        for (int i = 0; i < c->getVertexCount(); i++) {
            const GEO_Vertex &v = c->getVertex(unsigned(i));
            for (int k = 0; k < 3; k++) {
                EXPECT_NEAR(v.getData().floatAt(uv)[k], v.getPos()[k], 1e-5);
                EXPECT_EQ(v.getPt()->getData().floatAt(cd)[k], 0.0f);
            }
        }
    }
}

// The attribute scratch of isoparm building: its block count and its
// common block size only grow. Worked by hand from the reservation rule
// (sizes far enough apart that the allocator's rounding cannot hide a
// block left short): 1000 then 100 keeps 1000; six blocks at 100 give the
// two new ones the common 1000; 3000 for three resizes every block of the
// six; a negative count does nothing.
TEST(GU_IsoparmTest, AttributeScratchOnlyGrows)
{
    std::mt19937 rng(5);
    GU_Detail d;
    GEO_PrimNURBMesh *m = ipRandomSurface(d, rng, 5, 4, 3, 3, 0);
    ASSERT_TRUE(m);
    GU_SplineSurface s(m);
    struct Step {
        int count, size;
        size_t wantCount, wantBytes;
    } steps[] = {{4, 1000, 4, 1000}, {4, 100, 4, 1000}, {6, 100, 6, 1000},
                   {3, 3000, 6, 3000}, {-1, 5000, 6, 3000}};
    for (const Step &st : steps) {
        SCOPED_TRACE(testing::Message() << st.count << " x " << st.size);
        s.reserveAttribScratch(st.count, st.size);
        GEO_ScratchList<GB_AttributeData> held(&d.valueScratch());
        ASSERT_EQ(held->size(), st.wantCount);
        for (const GB_AttributeData &b : *held) {
            ASSERT_NE(b.data(), nullptr);
            EXPECT_GE(GBpoolCapacity(b.data()), st.wantBytes);
        }
    }
}
