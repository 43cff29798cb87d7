#include "GeoTestDetail.h"

#include "geo/GB_Group.h"
#include "geo/GD_PrimPoly.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_PrimBezierMesh.h"
#include "math/UT_BoundingBox.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

namespace {

const char *theBezRef = "tests/geo/data/bezier_surface_reference.txt";

// The test detail, making Bezier surfaces as well.
class BezSurfDetail : public TestDetail {
public:
    ~BezSurfDetail() override { clear(); }
    GEO_Primitive *newPrimitive(unsigned type) override
    {
        if (type == GEOPRIMBEZSURF)
            return new GEO_PrimBezierMesh(this);
        return TestDetail::newPrimitive(type);
    }
};

struct BezSurfSpec {
    int uOrder = 4, vOrder = 4;
    std::vector<float> uBreaks = {0, 1}, vBreaks = {0, 1};
    int wrapU = 0, wrapV = 0;
};

int bezLineCount(int order, int breaks, int wrapped)
{
    int d = order - 1;
    return d * (breaks - 1) + (wrapped ? 0 : 1);
}

GEO_PrimBezierMesh *makeBezSurf(BezSurfDetail &d, const BezSurfSpec &s,
                            const std::function<UT_Vector4(int, int)> &pos)
{
    auto *m = static_cast<GEO_PrimBezierMesh *>(d.appendPrimitive(GEOPRIMBEZSURF));
    int cols = bezLineCount(s.uOrder, int(s.uBreaks.size()), s.wrapU);
    int rows = bezLineCount(s.vOrder, int(s.vBreaks.size()), s.wrapV);
    m->setSize(rows, cols);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            GEO_Point *p = d.appendPoint();
            p->setPos(pos(r, c));
            (*m)(unsigned(r), unsigned(c)).setPt(p);
        }
    if (s.wrapU)
        m->GEO_Hull::wrapU();
    if (s.wrapV)
        m->GEO_Hull::wrapV();
    m->setUBasis(new GB_BezierBasis(s.uBreaks.data(), int(s.uBreaks.size()), s.uOrder));
    m->setVBasis(new GB_BezierBasis(s.vBreaks.data(), int(s.vBreaks.size()), s.vOrder));
    m->checkRational(1);
    return m;
}

// A bumpy grid, with weights when rational.
std::function<UT_Vector4(int, int)> bezBumpy(int rational, unsigned seed = 1)
{
    return [=](int r, int c) {
        float z = 0.3f * float(((r * 7 + c * 3 + int(seed)) % 5)) - 0.5f;
        float w = rational ? 1.0f + 0.25f * float((r + 2 * c + int(seed)) % 4) : 1.0f;
        return UT_Vector4(float(c) + 0.1f * float(r % 3), float(r) + 0.05f * float(c % 2), z, w);
    };
}

std::vector<UT_Vector4> bezGrid(const GEO_PrimBezierMesh &m)
{
    std::vector<UT_Vector4> out;
    for (unsigned r = 0; r < m.getNumRows(); r++)
        for (unsigned c = 0; c < m.getNumCols(); c++)
            out.push_back(m(r, c).getPos());
    return out;
}

void bezNear3(const UT_Vector4 &a, const UT_Vector4 &b, float tol)
{
    EXPECT_NEAR(a.x(), b.x(), tol);
    EXPECT_NEAR(a.y(), b.y(), tol);
    EXPECT_NEAR(a.z(), b.z(), tol);
}

// Surface points over the domain (a 7 x 5 lattice of parameters).
std::vector<UT_Vector4> bezSamples(const GEO_PrimBezierMesh &m)
{
    float u0, u1, v0, v1;
    m.getUDomain(u0, u1);
    m.getVDomain(v0, v1);
    std::vector<UT_Vector4> out;
    for (int i = 0; i <= 6; i++)
        for (int j = 0; j <= 4; j++) {
            UT_Vector4 p;
            m.evaluateSpline(u0 + (u1 - u0) * float(i) / 6, v0 + (v1 - v0) * float(j) / 4, p);
            out.push_back(p);
        }
    return out;
}

void bezSameSamples(const std::vector<UT_Vector4> &a, const std::vector<UT_Vector4> &b,
                       float tol)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++) {
        SCOPED_TRACE(i);
        bezNear3(a[i], b[i], tol);
    }
}

// The reference surfaces, their evaluations, splits and raises.
struct BezSurfRef {
    BezSurfSpec spec;
    int rational = 0;
    std::vector<UT_Vector4> pts;
    int cols = 0;
};

std::map<int, BezSurfRef> loadBezSurfRefs()
{
    std::map<int, BezSurfRef> out;
    for (const auto &r : kvtest::loadTaggedRecords(theBezRef, "surf")) {
        BezSurfRef &b = out[int(r[0])];
        b.spec.uOrder = int(r[1]);
        b.spec.vOrder = int(r[2]);
        b.cols = int(r[3]);
        b.rational = int(r[5]);
    }
    for (const auto &r : kvtest::loadTaggedRecords(theBezRef, "ub"))
        out[int(r[0])].spec.uBreaks.assign(r.begin() + 1, r.end());
    for (const auto &r : kvtest::loadTaggedRecords(theBezRef, "vb"))
        out[int(r[0])].spec.vBreaks.assign(r.begin() + 1, r.end());
    for (const auto &r : kvtest::loadTaggedRecords(theBezRef, "pts"))
        for (size_t i = 1; i + 3 < r.size(); i += 4)
            out[int(r[0])].pts.emplace_back(float(r[i]), float(r[i + 1]), float(r[i + 2]),
                                            float(r[i + 3]));
    return out;
}

GEO_PrimBezierMesh *buildBezSurfRef(BezSurfDetail &d, const BezSurfRef &b)
{
    return makeBezSurf(d, b.spec, [&](int r, int c) { return b.pts[size_t(r * b.cols + c)]; });
}

// -- Evaluation -------------------------------------------------------------------------------------

TEST(GEO_PrimBezierMeshTest, EvaluationMatchesReference)
{
    std::map<int, BezSurfRef> refs = loadBezSurfRefs();
    ASSERT_EQ(refs.size(), 3u);
    for (const auto &r : kvtest::loadTaggedRecords(theBezRef, "eval")) {
        int id = int(r[0]), du = int(r[3]), dv = int(r[4]);
        SCOPED_TRACE(::testing::Message()
                     << "surface " << id << " u " << r[1] << " v " << r[2] << " rate " << du
                     << dv);
        BezSurfDetail d;
        GEO_PrimBezierMesh *m = buildBezSurfRef(d, refs.at(id));
        ASSERT_FALSE(m->isDegenerate());
        UT_Vector4 p;
        ASSERT_EQ(m->evaluateSpline(float(r[1]), float(r[2]), p, du, dv), 0);
        float tol = 2e-4f * float(1 + 4 * (du + dv));
        EXPECT_NEAR(p.x(), r[5], tol);
        EXPECT_NEAR(p.y(), r[6], tol);
        EXPECT_NEAR(p.z(), r[7], tol);
    }
}

// Basis values: the last breakpoint uses the last span at t = 1, just past
// it the values are zero, and just before the first there is no span.
TEST(GEO_PrimBezierMeshTest, BasisAtTheDomainEnds)
{
    BezSurfDetail d;
    BezSurfSpec s;
    s.uBreaks = {0, 1, 2};
    GEO_PrimBezierMesh *m = makeBezSurf(d, s, bezBumpy(0));
    float N[11];
    int first = -1;
    ASSERT_EQ(m->computeUBasis(2, N, first, 0, -1), 0);
    EXPECT_EQ(first, 3);
    EXPECT_FLOAT_EQ(N[3], 1);
    EXPECT_FLOAT_EQ(N[0], 0);
    ASSERT_EQ(m->computeUBasis(2 + 2e-5f, N, first, 0, -1), 0);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(N[i], 0);
    EXPECT_EQ(m->computeUBasis(-2e-5f, N, first, 0, -1), -1);
}

// Values and rates of change of the cubic Bernstein functions are those of
// the span's local parameter t, not of u: with breakpoints 0, 2, 5 the
// parameter u = 3.5 lies in span 1 at t = 0.5, where (worked by hand)
// B = 1/8 3/8 3/8 1/8, dB/dt = 3 (-1/4, -1/4, 1/4, 1/4) and
// d2B/dt2 = 3 -3 -3 3. A span hint is used as given; one past the last
// breakpoint writes zeros and starts at the last patch.
TEST(GEO_PrimBezierMeshTest, BasisRatesFollowTheLocalParameter)
{
    BezSurfDetail d;
    BezSurfSpec s;
    s.uBreaks = {0, 2, 5};
    GEO_PrimBezierMesh *m = makeBezSurf(d, s, bezBumpy(0));
    const float want[3][4] = {{0.125f, 0.375f, 0.375f, 0.125f},
                              {-0.75f, -0.75f, 0.75f, 0.75f},
                              {3, -3, -3, 3}};
    std::vector<float> uT(11 * 11, -9), vT(11 * 11, -9);
    int firstRow = -1, firstCol = -1;
    ASSERT_EQ(m->computeBasisTables(3.5f, 0.5f, uT.data(), vT.data(), firstRow, firstCol, 2, 0,
                                    -1, -1),
              0);
    EXPECT_EQ(firstCol, 3);
    EXPECT_EQ(firstRow, 0);
    for (int r = 0; r < 3; r++)
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE(testing::Message() << "rate " << r << " function " << i);
            EXPECT_NEAR(uT[size_t(r * 11 + i)], want[r][i], 1e-5);
        }
    float N[11];
    int first = -1;
    ASSERT_EQ(m->computeUBasis(3.5f, N, first, 1, 1), 0);
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(N[i], want[1][i], 1e-5) << i;
    ASSERT_EQ(m->computeUBasis(3.5f, N, first, 0, 3), 0);
    EXPECT_EQ(first, 3);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(N[i], 0) << i;
}

// Every bulk evaluation equals point evaluation within rounding, over a
// table of open, wrapped and rational surfaces; the last grid sample is
// the far corner exactly.
TEST(GEO_PrimBezierMeshTest, BulkEvaluationMatchesPoints)
{
    struct Case {
        int uOrder, vOrder;
        std::vector<float> ub, vb;
        int wrapU, wrapV, rational;
    } cases[] = {
        {4, 4, {0, 1}, {0, 1}, 0, 0, 0},
        {4, 3, {0, 0.4f, 2}, {0, 1, 1.5f}, 0, 0, 1},
        {3, 4, {0, 1, 2, 3}, {-1, 0.5f}, 1, 0, 0},
        {4, 2, {0, 1, 2}, {0, 1, 2, 3}, 0, 1, 1},
        {5, 4, {0, 0.3f, 1}, {0, 2}, 0, 0, 0},
    };
    int id = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << id++);
        BezSurfDetail d;
        GB_AttribOffsetList list(GB_DICT_POINT, 0);
        int off = d.pointAttribs().addAttribute("tint", 3 * sizeof(float), GB_ATTRIB_FLOAT, nullptr);
        ASSERT_GE(off, 0);
        d.pointAttribs().getFloatOffsets(list);
        BezSurfSpec s{k.uOrder, k.vOrder, k.ub, k.vb, k.wrapU, k.wrapV};
        GEO_PrimBezierMesh *m = makeBezSurf(d, s, bezBumpy(k.rational, unsigned(id)));
        for (unsigned r = 0; r < m->getNumRows(); r++)
            for (unsigned c = 0; c < m->getNumCols(); c++) {
                float *t = (*m)(r, c).getPt()->getData().floatAt(off);
                t[0] = float(r);
                t[1] = float(c);
                t[2] = float(r * c);
            }
        float u0, u1, v0, v1;
        m->getUDomain(u0, u1);
        m->getVDomain(v0, v1);
        const unsigned nu = 23, nv = 17;
        for (int du : {0, 1}) {
            if (k.rational && du)
                continue;
            std::vector<UT_Vector4> out(nu * nv);
            ASSERT_EQ(m->evaluateMesh(u0, u1, nu, v0, v1, nv, out.data(), du, 0), 0);
            for (unsigned i = 0; i < nu; i++)
                for (unsigned j = 0; j < nv; j++) {
                    float u = i == nu - 1 ? u1 : u0 + (u1 - u0) * float(i) / float(nu - 1);
                    float v = j == nv - 1 ? v1 : v0 + (v1 - v0) * float(j) / float(nv - 1);
                    UT_Vector4 p;
                    ASSERT_EQ(m->evaluateSpline(u, v, p, du, 0), 0);
                    SCOPED_TRACE(::testing::Message() << "du " << du << " i " << i << " j " << j);
                    bezNear3(out[i * nv + j], p, 3e-4f * (1 + 3 * du));
                }
            UT_Vector4 corner;
            m->evaluateSpline(u1, v1, corner, du, 0);
            EXPECT_EQ(out.back().x(), corner.x());
            EXPECT_EQ(out.back().y(), corner.y());
            EXPECT_EQ(out.back().z(), corner.z());
        }
        // With attributes.
        std::vector<UT_Vector4> out(nu * nv);
        std::unique_ptr<GB_AttributeData[]> vals(new GB_AttributeData[nu * nv]);
        int size = d.pointAttribs().getDataSize();
        for (unsigned i = 0; i < nu * nv; i++)
            vals[i].reallocate(size);
        ASSERT_EQ(m->evaluateMesh(u0, u1, nu, v0, v1, nv, out.data(), vals.get(), list), 0);
        for (unsigned i = 0; i < nu; i += 5)
            for (unsigned j = 0; j < nv; j += 4) {
                float u = u0 + (u1 - u0) * float(i) / float(nu - 1);
                float v = v0 + (v1 - v0) * float(j) / float(nv - 1);
                UT_Vector4 p;
                GB_AttributeData a;
                a.reallocate(size);
                ASSERT_EQ(m->evaluateSplineWithAttributes(u, v, p, a, list), 0);
                bezNear3(out[i * nv + j], p, 3e-4f);
                for (int q = 0; q < 3; q++)
                    EXPECT_NEAR(vals[i * nv + j].floatAt(off)[q], a.floatAt(off)[q], 1e-3f);
            }
        // Breakpoint lattices and iso-curves, differenced and direct.
        int spans = -1;
        int nb = m->getLastVBreakpoint();
        std::vector<UT_Vector4> lat(2000);
        int rows = m->evaluateBreakpointMesh(0, m->getLastUBreakpoint(), 0, nb, 6, 5,
                                             lat.data(), spans);
        ASSERT_GT(rows, 0);
        int iso = -1;
        std::vector<UT_Vector4> curves(2000);
        ASSERT_GE(m->evaluateUIsoparms(0, m->getLastUBreakpoint(), 0, nb, 7, curves.data(),
                                       iso),
                  0);
        // Every lattice sample: uDivisions + 1 rows per U span and
        // vDivisions + 1 columns per V span, plus the closing row and
        // column of an open direction.
        {
            const GB_Basis *ub = m->getUBasis(), *vb = m->getVBasis();
            int uSpans = ub->getLength() - 1, vSpans = vb->getLength() - 1;
            int R = uSpans * 7 + (k.wrapU ? 0 : 1), L = vSpans * 6 + (k.wrapV ? 0 : 1);
            ASSERT_EQ(rows, R);
            auto at = [](const GB_Basis *b, int i, int per) {
                int s = i / per;
                if (s >= b->getLength() - 1)
                    return b->getKnot(b->getLength() - 1);
                return b->getKnot(s) +
                       (b->getKnot(s + 1) - b->getKnot(s)) * float(i % per) / float(per);
            };
            for (int i = 0; i < R; i++)
                for (int j = 0; j < L; j++) {
                    UT_Vector4 p;
                    ASSERT_EQ(m->evaluateSpline(at(ub, i, 7), at(vb, j, 6), p), 0);
                    SCOPED_TRACE(::testing::Message() << "lattice " << i << " " << j);
                    bezNear3(lat[size_t(i * L + j)], p, 3e-4f);
                }
        }
        // The first sample of each is the domain corner.
        UT_Vector4 c00;
        m->evaluateSpline(u0, v0, c00);
        bezNear3(lat[0], c00, 1e-4f);
        bezNear3(curves[0], c00, 1e-4f);
        // evaluateDomain is the grid over the whole domain.
        std::vector<UT_Vector4> whole(nu * nv), again(nu * nv);
        ASSERT_EQ(m->evaluateDomain(nu, nv, whole.data()), 0);
        ASSERT_EQ(m->evaluateMesh(u0, u1, nu, v0, v1, nv, again.data()), 0);
        for (unsigned i = 0; i < nu * nv; i++)
            bezNear3(whole[i], again[i], 0);
    }
}

// A Bezier surface lays its iso-curves out by span index whatever start
// position the caller names: span i starts at column m * i of a row, on the
// exact path and the differenced one alike, and so does a differenced
// lattice's V span j (column (vDivisions + 1) * j). Asked with position 0
// from the second span on, the first sample of each row is at m * 1. Left
// to choose, the exact iso-curves count the spans of their first curve (2)
// and the differenced ones every span of the basis (3), plus the closing
// sample, per row.
TEST(GEO_PrimBezierMeshTest, IsoparmsAndLatticesPlaceSpansByIndex)
{
    BezSurfDetail d;
    BezSurfSpec s;
    s.uBreaks = {0, 1, 2, 3};
    s.vBreaks = {0, 1, 2, 3};
    GEO_PrimBezierMesh *m = makeBezSurf(d, s, bezBumpy(0, 3));
    // The sample at index at is the surface point at (u, v).
    auto expectAt = [&](const std::vector<UT_Vector4> &out, int at, float u, float v) {
        SCOPED_TRACE(::testing::Message() << "index " << at << " at " << u << ", " << v);
        UT_Vector4 p;
        ASSERT_EQ(m->evaluateSpline(u, v, p), 0);
        bezNear3(out[size_t(at)], p, 1e-4f);
    };
    const struct {
        unsigned div;
        int spans;
    } cases[] = {{2, 2}, {6, 3}};
    for (const auto &c : cases) {
        const unsigned div = c.div;
        SCOPED_TRACE(::testing::Message() << "divisions " << div);
        const int per = int(div) + 1, R = c.spans * per + 1;
        std::vector<UT_Vector4> out(size_t(4 * R), UT_Vector4(9, 9, 9, 9));
        int spans = -1;
        // U curves over spans 1..2 at V breakpoints 0..1.
        ASSERT_EQ(m->evaluateUIsoparms(1, 3, 0, 1, div, out.data(), spans, 0), 1);
        EXPECT_EQ(spans, c.spans);
        expectAt(out, per, 1, 0);
        expectAt(out, 2 * per, 2, 0);
        expectAt(out, R + per, 1, 1);
        expectAt(out, R + 3 * per, 3, 1);
        // V curves over spans 1..2 at U breakpoints 0..1.
        std::fill(out.begin(), out.end(), UT_Vector4(9, 9, 9, 9));
        spans = -1;
        ASSERT_EQ(m->evaluateVIsoparms(0, 1, 1, 3, div, out.data(), spans, 0), 1);
        expectAt(out, per, 0, 1);
        expectAt(out, R + 2 * per, 1, 2);
    }
    // A differenced lattice (5 x 5 divisions above the orders' 4 x 4) over
    // V spans 1..2.
    const int per = 6, L = 3 * per + 1;
    std::vector<UT_Vector4> lat(size_t(8 * L), UT_Vector4(9, 9, 9, 9));
    int vSpans = -1;
    ASSERT_EQ(m->evaluateBreakpointMesh(0, 1, 1, 3, 5, 5, lat.data(), vSpans, 0), per + 1);
    expectAt(lat, per, 0, 1);
    expectAt(lat, 3 * per, 0, 3);
    expectAt(lat, per * L + 2 * per, 1, 2);
}

// Differenced iso-curves (divisions 5 above the cubic order 4) over a
// range that ends before it starts: a reversed across range writes only
// the closing curve, at the range's end breakpoint, and answers 0 (the
// count is vLast - vFirst, and 0 when vFirst >= vLast); a reversed along
// range writes in each row only the closing sample at the end breakpoint,
// placed at m * uFirst, and the count is that of the across range.
// Control points in thirds over the breakpoints 0, 1, 2 give x = u and
// y = v (linear precision), so the expected samples are worked by hand.
TEST(GEO_PrimBezierMeshTest, ReversedIsoparmRangesHoldNoSpan)
{
    BezSurfDetail d;
    BezSurfSpec s;
    s.uBreaks = {0, 1, 2};
    s.vBreaks = {0, 1, 2};
    GEO_PrimBezierMesh *m = makeBezSurf(
        d, s, [](int r, int c) { return UT_Vector4(float(c) / 3, float(r) / 3, 0, 1); });
    const int per = 6, R = 2 * per + 1;
    auto expectUV = [](const UT_Vector4 &p, float u, float v) {
        EXPECT_NEAR(p.x(), u, 1e-5f);
        EXPECT_NEAR(p.y(), v, 1e-5f);
        EXPECT_NEAR(p.z(), 0, 1e-6f);
    };
    const UT_Vector4 unset(9, 9, 9, 9);
    struct Case {
        const char *name;
        int alongU, first, last, crossFirst, crossLast, count;
        // The (row, column) samples written and where they lie: the fixed
        // parameter, and for a reversed along range the one sample.
        float fixed;
        int closingOnly;
    } cases[] = {
        {"U curves, V range 2..1", 1, 0, 2, 2, 1, 0, 1, 0},
        {"V curves, U range 2..1", 0, 0, 2, 2, 1, 0, 1, 0},
        {"U curves, U range 2..1", 1, 2, 1, 0, 1, 1, 0, 1},
        {"V curves, V range 2..1", 0, 2, 1, 0, 1, 1, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UT_Vector4> out(size_t(3 * R), unset);
        int spans = -1;
        const int got =
            c.alongU ? m->evaluateUIsoparms(c.first, c.last, c.crossFirst, c.crossLast, 5,
                                            out.data(), spans)
                     : m->evaluateVIsoparms(c.crossFirst, c.crossLast, c.first, c.last, 5,
                                            out.data(), spans);
        ASSERT_EQ(got, c.count);
        // Along / across parameters of a sample: the along one is the
        // running parameter, the across one fixed per row.
        auto at = [&](int row, int col, float along, float across) {
            SCOPED_TRACE(::testing::Message() << "row " << row << " col " << col);
            const UT_Vector4 &p = out[size_t(row * R + col)];
            if (c.alongU)
                expectUV(p, along, across);
            else
                expectUV(p, across, along);
        };
        if (!c.closingOnly) {
            // One row: the whole curve at the across range's end.
            for (int k = 0; k < R; k++)
                at(0, k, float(k) / per, c.fixed);
            EXPECT_EQ(out[size_t(R)].x(), 9);
        } else {
            // Rows at across breakpoints 0 and 1, each with only the
            // closing sample at the along end (1) in column m * 2.
            for (int row = 0; row < 2; row++) {
                at(row, 2 * per, 1, float(row));
                EXPECT_EQ(out[size_t(row * R)].x(), 9);
            }
            EXPECT_EQ(out[size_t(2 * R + 2 * per)].x(), 9);
        }
    }
}

// A differenced grid (above orders x breakpoint counts) that starts before
// the first breakpoint starts at that breakpoint, its steps taken from
// there. Control points evenly spaced along each direction give a surface
// linear in (u, v) (Bernstein linear precision): on breakpoints [0, 2] x
// [0, 3] the 9 x 9 samples from the raised start lie on eighths of
// [0, 1] x [0, 1].
TEST(GEO_PrimBezierMeshTest, GridsStartingBeforeTheDomainAreRaisedToIt)
{
    BezSurfDetail d;
    BezSurfSpec s;
    s.uBreaks = {0, 2};
    s.vBreaks = {0, 3};
    GEO_PrimBezierMesh *m = makeBezSurf(
        d, s, [](int r, int c) { return UT_Vector4(2 * float(c) / 3, float(r), 0, 1); });
    struct Case {
        float uFrom, vFrom;
    } cases[] = {{-0.5f, 0}, {0, -1}, {-2, -0.25f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.uFrom << ", " << c.vFrom);
        std::vector<UT_Vector4> grid(81, UT_Vector4(9, 9, 9, 9));
        ASSERT_EQ(m->evaluateMesh(c.uFrom, 1, 9, c.vFrom, 1, 9, grid.data(), 0, 0), 0);
        for (int iu = 0; iu < 9; iu++)
            for (int iv = 0; iv < 9; iv++) {
                const UT_Vector4 &p = grid[size_t(iu * 9 + iv)];
                SCOPED_TRACE(::testing::Message() << iu << " " << iv);
                EXPECT_NEAR(p.x(), iu / 8.0f, 1e-5f);
                EXPECT_NEAR(p.y(), iv / 8.0f, 1e-5f);
                EXPECT_NEAR(p.z(), 0, 1e-6f);
            }
    }
}

// A forward-differenced grid block steps by the requested grid step, not
// by 1/m of the span's local parameter. Stepping by 1/m from a block that
// starts inside a span runs past the span: over the span [0, 1] a block
// from u = 0.5 with step 0.1 holds m = 5 samples, and 1/m steps would put
// them at 0.5, 0.7, 0.9, 1.1, 1.3, off the surface and out of order with
// the next block at 1.0 (a plainly wrong result). Stepping by the grid
// step keeps every sample where the even grid puts it, as the exact path
// does. Control points in thirds give x = u and y = v (linear precision),
// so the reference is the grid itself; 6 x 11 = 66 samples exceed
// 4 * 4 * 2 * 2 = 64 and take the differenced path.
TEST(GEO_PrimBezierMeshTest, GridBlocksStepByTheGridStep)
{
    BezSurfDetail d;
    BezSurfSpec s;
    GEO_PrimBezierMesh *m = makeBezSurf(
        d, s, [](int r, int c) { return UT_Vector4(float(c) / 3, float(r) / 3, 0, 1); });
    const unsigned nu = 6, nv = 11;
    std::vector<UT_Vector4> grid(nu * nv, UT_Vector4(9, 9, 9, 9));
    ASSERT_EQ(m->evaluateMesh(0.5f, 1, nu, 0, 1, nv, grid.data(), 0, 0), 0);
    for (unsigned i = 0; i < nu; i++)
        for (unsigned j = 0; j < nv; j++) {
            SCOPED_TRACE(::testing::Message() << i << " " << j);
            const UT_Vector4 &p = grid[i * nv + j];
            EXPECT_NEAR(p.x(), 0.5f + 0.1f * float(i), 1e-5f);
            EXPECT_NEAR(p.y(), 0.1f * float(j), 1e-5f);
        }
}

// Grids above the threshold (13 x 13 = 169 > 4 * 4 * 3 * 3 = 144) over a
// range of no length or one that runs backwards keep every sample on the
// even grid from uFrom to uTo, as the point-by-point grid does. The block
// walk would leave the range: with a zero range its step of 1.0 puts row i
// at u + i (past uTo and soon past the domain), and with a reversed range
// the forward differences step by +1/m from uFrom, away from uTo (plainly
// wrong results); the samples stay where the point-by-point grid puts
// them instead. Control points in thirds over breakpoints 0, 1, 2 give
// x = u and y = v.
TEST(GEO_PrimBezierMeshTest, ZeroAndReversedGridRangesStayOnTheGrid)
{
    BezSurfDetail d;
    BezSurfSpec s;
    s.uBreaks = {0, 1, 2};
    s.vBreaks = {0, 1, 2};
    GEO_PrimBezierMesh *m = makeBezSurf(
        d, s, [](int r, int c) { return UT_Vector4(float(c) / 3, float(r) / 3, 0, 1); });
    const unsigned n = 13;
    struct Case {
        const char *name;
        float uFrom, uTo, vFrom, vTo;
    } cases[] = {
        {"zero u range", 0.5f, 0.5f, 0, 2},
        {"zero v range", 0, 2, 1.25f, 1.25f},
        {"reversed u range", 1.5f, 0.5f, 0, 2},
        {"reversed v range", 0, 2, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UT_Vector4> grid(n * n, UT_Vector4(9, 9, 9, 9));
        ASSERT_EQ(m->evaluateMesh(c.uFrom, c.uTo, n, c.vFrom, c.vTo, n, grid.data(), 0, 0), 0);
        for (unsigned i = 0; i < n; i++)
            for (unsigned j = 0; j < n; j++) {
                SCOPED_TRACE(::testing::Message() << i << " " << j);
                const float u = c.uFrom + (c.uTo - c.uFrom) * float(i) / float(n - 1);
                const float v = c.vFrom + (c.vTo - c.vFrom) * float(j) / float(n - 1);
                const UT_Vector4 &p = grid[i * n + j];
                EXPECT_NEAR(p.x(), u, 1e-5f);
                EXPECT_NEAR(p.y(), v, 1e-5f);
            }
    }
}

// Rates of change of a rational surface are those of the rational
// surface: the grid's differenced path hands them to the exact evaluation
// (quotient rule). Differencing the weighted control points and dividing
// x, y and z by w afterwards, as for positions, would give dX/du / w, which
// is not the rate of change of X / w wherever w varies (a plainly wrong
// result). Reference: central differences of exact positions, scaled to
// the span's local parameter (span length 0.4 for u in [0, 0.4]).
TEST(GEO_PrimBezierMeshTest, RationalGridRatesAreThoseOfTheRationalSurface)
{
    BezSurfDetail d;
    BezSurfSpec s{4, 3, {0, 0.4f, 2}, {0, 1, 1.5f}, 0, 0};
    GEO_PrimBezierMesh *m = makeBezSurf(d, s, bezBumpy(1, 2));
    const unsigned nu = 23, nv = 17;
    std::vector<UT_Vector4> out(nu * nv);
    ASSERT_EQ(m->evaluateMesh(0, 0.4f, nu, 0, 1, nv, out.data(), 1, 0), 0);
    const double h = 1e-3;
    for (unsigned i = 1; i + 1 < nu; i += 5)
        for (unsigned j = 0; j < nv; j += 4) {
            SCOPED_TRACE(::testing::Message() << i << " " << j);
            const float u = 0.4f * float(i) / float(nu - 1), v = float(j) / float(nv - 1);
            UT_Vector4 a, b;
            ASSERT_EQ(m->evaluateSpline(float(u + h), v, a), 0);
            ASSERT_EQ(m->evaluateSpline(float(u - h), v, b), 0);
            const UT_Vector4 &got = out[i * nv + j];
            for (int q = 0; q < 3; q++)
                EXPECT_NEAR(got[q], (a[q] - b[q]) / (2 * h) * 0.4, 2e-2) << q;
        }
}

// -- Queries and grid edits -----------------------------------------------------------------------

TEST(GEO_PrimBezierMeshTest, BreakpointsAndVertexRanges)
{
    BezSurfDetail d;
    BezSurfSpec s;
    s.uBreaks = {0, 1, 2};
    GEO_PrimBezierMesh *m = makeBezSurf(d, s, bezBumpy(0));
    ASSERT_EQ(m->getNumCols(), 7u);
    ASSERT_FALSE(m->isDegenerate());
    struct Case {
        int col, uFirst, uLast;
    } cases[] = {{3, 0, 2}, {4, 1, 2}, {6, 1, 2}, {0, 0, 1}, {2, 0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.col);
        int a, b, e, f;
        ASSERT_EQ(m->getVertexKnotRange(0, c.col, a, b, e, f), 0);
        EXPECT_EQ(a, c.uFirst);
        EXPECT_EQ(b, c.uLast);
    }
    int a, b, e, f;
    EXPECT_EQ(m->getVertexKnotRange(0, 7, a, b, e, f), -1);
    EXPECT_EQ(m->getVertexBreakpointRange(2, 0, a, b, e, f), -1);
    ASSERT_EQ(m->getVertexBreakpointRange(3, 0, a, b, e, f), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(e, 0);
    UT_Vector4 p;
    ASSERT_EQ(m->evaluateBreakpoint(1, 1, p), 0);
    bezNear3(p, (*m)(3, 3).getPos(), 0);
    // An index outside the breakpoints is refused: taken modulo the count,
    // it would answer the point of some unrelated breakpoint as a success.
    for (auto idx : {std::pair<int, int>{-1, 0}, {3, 0}, {0, 2}, {0, -5}})
        EXPECT_EQ(m->evaluateBreakpoint(idx.first, idx.second, p), -1);
    // Wrapped in U: the last breakpoint is column 0, and column 0 acts on
    // every span.
    BezSurfDetail w;
    BezSurfSpec ws;
    ws.uBreaks = {0, 1, 2, 3};
    ws.wrapU = 1;
    GEO_PrimBezierMesh *wm = makeBezSurf(w, ws, bezBumpy(0));
    ASSERT_EQ(wm->getNumCols(), 9u);
    ASSERT_FALSE(wm->isDegenerate());
    ASSERT_EQ(wm->evaluateBreakpoint(3, 0, p), 0);
    bezNear3(p, (*wm)(0, 0).getPos(), 0);
    ASSERT_EQ(wm->getVertexKnotRange(0, 0, a, b, e, f), 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 3);
}

// A direction needs two breakpoints or more; the column count follows
// the order, the breakpoint count and the wrap flag. The counting rule
// alone would take one breakpoint and one column as valid: a direction
// with no segment between two breakpoints and a domain of no length, which
// spans no surface, so the basis refuses it and the surface is degenerate.
TEST(GEO_PrimBezierMeshTest, CountingRuleDecidesDegeneracy)
{
    struct Case {
        int order;
        std::vector<float> breaks;
        int wrapped, degenerate;
    };
    const Case cases[] = {
        {4, {0, 1, 2}, 0, 0}, {4, {0, 1, 2}, 1, 0}, {2, {0, 1, 3}, 0, 0},
        {2, {0, 1, 3}, 1, 0}, {4, {0}, 0, 1},        {2, {0}, 0, 1},
        {3, {0}, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "order " << c.order << " breaks "
                                        << c.breaks.size() << " wrapped " << c.wrapped);
        BezSurfDetail d;
        BezSurfSpec s;
        s.uOrder = c.order;
        s.uBreaks = c.breaks;
        s.wrapU = c.wrapped;
        GEO_PrimBezierMesh *m = makeBezSurf(d, s, bezBumpy(0));
        EXPECT_EQ(m->isDegenerate(), c.degenerate);
    }
}

TEST(GEO_PrimBezierMeshTest, GridEditsKeepTheBreakpointsInStep)
{
    BezSurfDetail d;
    GEO_PrimBezierMesh *m = makeBezSurf(d, BezSurfSpec(), bezBumpy(0));
    ASSERT_EQ(m->insertCol(4), 4);
    EXPECT_EQ(m->getUBasis()->getLength(), 2);
    ASSERT_EQ(m->insertCol(5), 5);
    EXPECT_EQ(m->getUBasis()->getLength(), 2);
    ASSERT_EQ(m->insertCol(6), 6);
    EXPECT_EQ(m->getUBasis()->getLength(), 3);
    EXPECT_FALSE(m->isDegenerate());
    ASSERT_EQ(m->deleteCol(6), 0);
    EXPECT_EQ(m->getUBasis()->getLength(), 3);
    ASSERT_EQ(m->deleteCol(5), 0);
    ASSERT_EQ(m->deleteCol(4), 0);
    EXPECT_EQ(m->getUBasis()->getLength(), 2);
    EXPECT_FALSE(m->isDegenerate());
    EXPECT_EQ(m->deleteCol(40), -1);
    // Transposing twice gives back the surface; one wrap flag changes sides.
    BezSurfDetail t;
    BezSurfSpec s;
    s.uOrder = 3;
    s.uBreaks = {0, 1, 2};
    s.vBreaks = {0, 0.5f, 2};
    s.wrapU = 1;
    GEO_PrimBezierMesh *tm = makeBezSurf(t, s, bezBumpy(1));
    std::vector<UT_Vector4> before = bezSamples(*tm);
    std::vector<UT_Vector4> pts = bezGrid(*tm);
    tm->transpose();
    EXPECT_FALSE(tm->isWrappedU());
    EXPECT_TRUE(tm->isWrappedV());
    EXPECT_EQ(tm->getUOrder(), 4);
    UT_Vector4 p, q;
    tm->evaluateSpline(0.7f, 0.3f, p);
    tm->transpose();
    tm->evaluateSpline(0.3f, 0.7f, q);
    bezNear3(p, q, 1e-5f);
    bezSameSamples(bezSamples(*tm), before, 0);
    EXPECT_EQ(bezGrid(*tm).size(), pts.size());
    // Reversing U keeps the surface, mirrored in u.
    tm->reverseU();
    tm->evaluateSpline(2 - 0.7f, 0.3f, q);
    tm->reverseU();
    tm->evaluateSpline(0.7f, 0.3f, p);
    bezNear3(p, q, 1e-4f);
}

TEST(GEO_PrimBezierMeshTest, DomainBoxCoversTheShapingControlPoints)
{
    BezSurfDetail d;
    BezSurfSpec s;
    s.uBreaks = {0, 1, 2};
    GEO_PrimBezierMesh *m = makeBezSurf(d, s, [](int r, int c) {
        return UT_Vector4(float(c), float(r), float(c * 10 + r), 1);
    });
    UT_BoundingBox box;
    float ur[2] = {1, 2}, vr[2] = {0, 1};
    m->getDomainBBox(ur, vr, box);
    EXPECT_FLOAT_EQ(box.xmin, 3);
    EXPECT_FLOAT_EQ(box.xmax, 6);
    float ur2[2] = {0.5f, 1.5f};
    m->getDomainBBox(ur2, vr, box);
    EXPECT_FLOAT_EQ(box.xmin, 0);
    EXPECT_FLOAT_EQ(box.xmax, 6);
    // A bound outside the breakpoints is taken at the nearest end.
    // Each bound outside the breakpoints is reported on the error stream
    // by its name and value, and the box is still made.
    float ur3[2] = {-5, 9};
    float vr3[2] = {0, 1.5f};
    testing::internal::CaptureStderr();
    m->getDomainBBox(ur3, vr3, box);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "out of range for u.min = -5\nout of range for u.max = 9\n"
              "out of range for v.max = 1.5\n");
    EXPECT_FLOAT_EQ(box.xmin, 0);
    EXPECT_FLOAT_EQ(box.xmax, 6);
    EXPECT_FLOAT_EQ(box.ymax, 3);

    // Wrapped in U (9 columns, breakpoints 0..3): a rectangle reaching the
    // last column takes in column 0, which closes the last span.
    BezSurfDetail w;
    BezSurfSpec ws;
    ws.uBreaks = {0, 1, 2, 3};
    ws.wrapU = 1;
    GEO_PrimBezierMesh *wm = makeBezSurf(w, ws, [](int r, int c) {
        return UT_Vector4(float(c), float(r), float(c * 10 + r), 1);
    });
    float last[2] = {2.5f, 3}, middle[2] = {1, 2};
    wm->getDomainBBox(last, vr, box);
    EXPECT_FLOAT_EQ(box.xmin, 0);
    EXPECT_FLOAT_EQ(box.xmax, 8);
    wm->getDomainBBox(middle, vr, box);
    EXPECT_FLOAT_EQ(box.xmin, 3);
    EXPECT_FLOAT_EQ(box.xmax, 6);
}

// -- Subdivision, refinement, order raising --------------------------------------------------------

TEST(GEO_PrimBezierMeshTest, SubdivisionMatchesReferenceAndKeepsTheShape)
{
    std::map<int, BezSurfRef> refs = loadBezSurfRefs();
    for (const auto &r : kvtest::loadTaggedRecords(theBezRef, "split")) {
        int id = int(r[0]);
        SCOPED_TRACE(id);
        BezSurfDetail d;
        GEO_PrimBezierMesh *m = buildBezSurfRef(d, refs.at(id));
        std::vector<UT_Vector4> before = bezSamples(*m);
        int rational = m->isRational();
        ASSERT_GT(m->subdivideU(float(r[1])), 0);
        EXPECT_EQ(m->isRational(), rational);
        int cols = int(r[2]);
        ASSERT_EQ(int(m->getNumCols()), cols);
        std::vector<UT_Vector4> g = bezGrid(*m);
        for (size_t i = 0; i < g.size(); i++) {
            SCOPED_TRACE(i);
            UT_Vector4 want = UT_Vector4(float(r[3 + 4 * i]), float(r[4 + 4 * i]),
                                         float(r[5 + 4 * i]), float(r[6 + 4 * i]));
            bezNear3(g[i], want, 2e-5f);
            EXPECT_NEAR(g[i].w(), want.w(), 2e-5f);
        }
        bezSameSamples(bezSamples(*m), before, 1e-4f);
    }
    // On {0, 1}: 7 columns, breakpoint 1; refused on a breakpoint or
    // outside; quadratic and quartic columns land where the triangle says.
    BezSurfDetail d;
    GEO_PrimBezierMesh *m = makeBezSurf(d, BezSurfSpec(), bezBumpy(1));
    std::vector<UT_Vector4> before = bezSamples(*m);
    EXPECT_EQ(m->subdivideU(0.5f), 1);
    EXPECT_EQ(m->getNumCols(), 7u);
    EXPECT_EQ(m->getUBasis()->knots(), (std::vector<float>{0, 0.5f, 1}));
    bezSameSamples(bezSamples(*m), before, 1e-5f);
    std::vector<UT_Vector4> pts = bezGrid(*m);
    EXPECT_EQ(m->subdivideU(1), -1);
    EXPECT_EQ(m->subdivideU(0.5f), -1);
    EXPECT_EQ(m->subdivideU(1.5f), -1);
    std::vector<UT_Vector4> after = bezGrid(*m);
    for (size_t i = 0; i < pts.size(); i++)
        bezNear3(after[i], pts[i], 0);
    for (int order : {3, 5, 2}) {
        SCOPED_TRACE(order);
        BezSurfDetail q;
        BezSurfSpec s;
        s.uOrder = order;
        s.vOrder = 3;
        s.uBreaks = {0, 1, 2};
        s.wrapU = 1;
        GEO_PrimBezierMesh *qm = makeBezSurf(q, s, bezBumpy(1));
        std::vector<UT_Vector4> b = bezSamples(*qm);
        // The closing span too.
        EXPECT_EQ(qm->subdivideU(1.25f), 2);
        EXPECT_EQ(qm->subdivideU(0.5f), 1);
        EXPECT_FALSE(qm->isDegenerate());
        bezSameSamples(bezSamples(*qm), b, 1e-4f);
    }
}

TEST(GEO_PrimBezierMeshTest, RefiningToAColumnCount)
{
    BezSurfDetail d;
    GEO_PrimBezierMesh *m = makeBezSurf(d, BezSurfSpec(), bezBumpy(0));
    std::vector<UT_Vector4> before = bezSamples(*m);
    EXPECT_EQ(m->refineColumns(9, -1, -1), -1);
    EXPECT_EQ(m->refineColumns(3, -1, -1), -1);
    EXPECT_EQ(m->refineColumns(4, -1, -1), 0);
    ASSERT_EQ(m->refineColumns(10, -1, -1), 0);
    EXPECT_EQ(m->getUBasis()->knots(), (std::vector<float>{0, 0.25f, 0.5f, 1}));
    EXPECT_EQ(m->getNumCols(), 10u);
    ASSERT_EQ(m->refineRows(-3, -1, -1), 0);
    EXPECT_EQ(m->getNumRows(), 7u);
    bezSameSamples(bezSamples(*m), before, 1e-5f);
    // The spans searched run from first to last, last moving on with every
    // breakpoint inserted: on {0, 1, 3, 4} the spans 0 .. 0 and then 0 .. 1
    // are halved, never the widest span [1, 3]; an empty range refuses.
    BezSurfDetail r;
    BezSurfSpec rs;
    rs.uBreaks = {0, 1, 3, 4};
    GEO_PrimBezierMesh *rm = makeBezSurf(r, rs, bezBumpy(0));
    ASSERT_EQ(rm->getNumCols(), 10u);
    EXPECT_EQ(rm->refineColumns(-3, 1, 1), -1);
    EXPECT_EQ(rm->getUBasis()->knots(), rs.uBreaks);
    ASSERT_EQ(rm->refineColumns(-6, 0, 1), 0);
    EXPECT_EQ(rm->getUBasis()->knots(), (std::vector<float>{0, 0.25f, 0.5f, 1, 3, 4}));
    EXPECT_EQ(rm->getNumCols(), 16u);
}

// Moving a control vertex keeps the evaluation cache current on every span
// the vertex shapes: one on a breakpoint column shapes the spans at both
// sides. (Refreshing only the one block of records that starts at the
// vertex's span, as a plain reading of the rule has it, would leave the
// records of the span before it stale: here the left span's would keep
// z = 0.) The flat bicubic z = 0 over two spans in u gets the vertex of row
// 1, column 3 lifted by 1; the surface rises there by the Bernstein weights
// 3 v (1 - v)^2 in v and u^3 (left span) or (2 - u)^3 (right span) in u.
TEST(GEO_PrimBezierMeshTest, MovingAVertexRefreshesTheCache)
{
    BezSurfDetail d;
    BezSurfSpec s;
    s.uBreaks = {0, 1, 2};
    GEO_PrimBezierMesh *m =
        makeBezSurf(d, s, [](int r, int c) { return UT_Vector4(float(c), float(r), 0, 1); });
    ASSERT_EQ(m->rebuildCachedPoints(1), 0);
    ASSERT_EQ(m->cachedPoints().getCols(), 7u);
    ASSERT_EQ(m->setPosition(1, 3, UT_Vector4(3, 1, 1, 1)), 0);
    const GEO_CachedPointMatrix &cache = m->cachedPoints();
    int lifted = 0;
    for (unsigned r = 0; r < cache.getRows(); r++)
        for (unsigned c = 0; c < cache.getCols(); c++) {
            SCOPED_TRACE(testing::Message() << "record " << r << ", " << c);
            const GEO_CachedPoint &cp = cache(r, c);
            double u = cp.u, v = cp.v;
            double wu = u <= 1 ? u * u * u : (2 - u) * (2 - u) * (2 - u);
            double want = 3 * v * (1 - v) * (1 - v) * wu;
            EXPECT_NEAR(cp.pos.z(), want, 1e-5);
            lifted += want > 1e-3;
        }
    EXPECT_GE(lifted, 4);
    EXPECT_EQ(m->updateCachedPoints(4, 0), -1);
}

TEST(GEO_PrimBezierMeshTest, RaisingTheOrderKeepsTheShape)
{
    // One-span cubic to order 5: P0, (P0 + 3 P1) / 4, (P1 + P2) / 2,
    // (3 P2 + P3) / 4, P3.
    BezSurfDetail d;
    BezSurfSpec s;
    s.vOrder = 2;
    GEO_PrimBezierMesh *m = makeBezSurf(d, s, [](int r, int c) {
        float x[4] = {0, 4, 8, 20};
        return UT_Vector4(x[c], float(r), 0, 1);
    });
    EXPECT_EQ(m->elevateUOrder(3), -1);
    ASSERT_EQ(m->elevateUOrder(5), 0);
    ASSERT_EQ(m->getNumCols(), 5u);
    float want[5] = {0, 3, 6, 11, 20};
    for (unsigned c = 0; c < 5; c++)
        EXPECT_FLOAT_EQ((*m)(0, c).getPos().x(), want[c]);
    EXPECT_EQ(m->elevateUOrder(20), 0);
    EXPECT_EQ(m->getUOrder(), 11);
    EXPECT_FALSE(m->isDegenerate());
    // Against the reference, rational and several spans included.
    std::map<int, BezSurfRef> refs = loadBezSurfRefs();
    for (const auto &r : kvtest::loadTaggedRecords(theBezRef, "raise")) {
        int id = int(r[0]);
        SCOPED_TRACE(id);
        BezSurfDetail e;
        GEO_PrimBezierMesh *rm = buildBezSurfRef(e, refs.at(id));
        std::vector<UT_Vector4> before = bezSamples(*rm);
        ASSERT_EQ(rm->elevateVOrder(int(r[1])), 0);
        ASSERT_EQ(int(rm->getNumRows()), int(r[2]));
        std::vector<UT_Vector4> g = bezGrid(*rm);
        for (size_t i = 0; i < g.size(); i++) {
            SCOPED_TRACE(i);
            bezNear3(g[i], UT_Vector4(float(r[3 + 4 * i]), float(r[4 + 4 * i]),
                                         float(r[5 + 4 * i]), 1),
                        2e-5f);
            EXPECT_NEAR(g[i].w(), r[6 + 4 * i], 2e-5f);
        }
        bezSameSamples(bezSamples(*rm), before, 1e-4f);
    }
    // A single column has no span: raising only sets the order.
    BezSurfDetail one;
    BezSurfSpec os;
    os.uBreaks = {0};
    GEO_PrimBezierMesh *om = makeBezSurf(one, os, bezBumpy(0));
    ASSERT_EQ(om->getNumCols(), 1u);
    EXPECT_EQ(om->elevateUOrder(6), 0);
    EXPECT_EQ(om->getUOrder(), 6);
    EXPECT_EQ(om->getNumCols(), 1u);
    EXPECT_EQ(om->getUBasis()->knots(), os.uBreaks);
    // A wrapped direction keeps its closing span.
    BezSurfDetail w;
    BezSurfSpec ws;
    ws.uOrder = 3;
    ws.uBreaks = {0, 1, 2};
    ws.wrapU = 1;
    GEO_PrimBezierMesh *wm = makeBezSurf(w, ws, bezBumpy(1));
    std::vector<UT_Vector4> before = bezSamples(*wm);
    ASSERT_EQ(wm->elevateUOrder(4), 0);
    EXPECT_EQ(wm->getNumCols(), 6u);
    EXPECT_FALSE(wm->isDegenerate());
    bezSameSamples(bezSamples(*wm), before, 1e-4f);
}

// The edits that carry attributes blend the listed floats with the very
// weights of the positions (homogenised with them on a rational surface).
// Each control vertex starts with a "tint" equal to its position, so after
// every edit the tint of each control vertex must still equal its position;
// an unblended or unweighted tint would keep a stale or skewed value.
// refineColumns picks the vertex floats when there are any, else the point
// floats.
TEST(GEO_PrimBezierMeshTest, CarriedAttributesFollowThePositions)
{
    const struct {
        const char *edit;
        int vertexTint;
        int rational;
    } cases[] = {
        {"subdivide", 0, 0}, {"subdivide", 1, 1}, {"raise", 0, 1},
        {"raise", 1, 0},     {"refine", 0, 1},    {"refine", 1, 1},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.edit << " vertex " << k.vertexTint << " rational "
                                        << k.rational);
        BezSurfDetail d;
        GEO_ElemAttribDict &dict = k.vertexTint
                                       ? static_cast<GEO_ElemAttribDict &>(d.vertexAttribs())
                                       : static_cast<GEO_ElemAttribDict &>(d.pointAttribs());
        int off = dict.addAttribute("tint", 3 * sizeof(float), GB_ATTRIB_FLOAT, nullptr);
        ASSERT_GE(off, 0);
        GB_AttribOffsetList list(k.vertexTint ? GB_DICT_VERTEX : GB_DICT_POINT, 0);
        dict.getFloatOffsets(list);
        BezSurfSpec s;
        s.uBreaks = {0, 1, 2};
        GEO_PrimBezierMesh *m = makeBezSurf(d, s, bezBumpy(k.rational));
        auto tintOf = [&](unsigned r, unsigned c) {
            GEO_Vertex &vx = (*m)(r, c);
            return k.vertexTint ? vx.getData().floatAt(off) : vx.getPt()->getData().floatAt(off);
        };
        for (unsigned r = 0; r < m->getNumRows(); r++)
            for (unsigned c = 0; c < m->getNumCols(); c++) {
                const UT_Vector4 &P = (*m)(r, c).getPos();
                float *t = tintOf(r, c);
                t[0] = P.x();
                t[1] = P.y();
                t[2] = P.z();
            }
        std::string edit = k.edit;
        if (edit == "subdivide") {
            ASSERT_EQ(m->subdivideU(0.3f, list), 1);
            ASSERT_EQ(m->getNumCols(), 10u);
        } else if (edit == "raise") {
            ASSERT_EQ(m->elevateUOrder(6, list), 0);
            ASSERT_EQ(m->getNumCols(), 11u);
        } else {
            ASSERT_EQ(m->refineColumns(13, -1, -1), 0);
            ASSERT_EQ(m->getNumCols(), 13u);
        }
        for (unsigned r = 0; r < m->getNumRows(); r++)
            for (unsigned c = 0; c < m->getNumCols(); c++) {
                SCOPED_TRACE(testing::Message() << r << ", " << c);
                const UT_Vector4 &P = (*m)(r, c).getPos();
                const float *t = tintOf(r, c);
                EXPECT_NEAR(t[0], P.x(), 2e-5f);
                EXPECT_NEAR(t[1], P.y(), 2e-5f);
                EXPECT_NEAR(t[2], P.z(), 2e-5f);
            }
    }
}

TEST(GEO_PrimBezierMeshTest, ReparameterizingKeepsTheDomain)
{
    BezSurfDetail d;
    BezSurfSpec s;
    s.uBreaks = {1, 1.2f, 3};
    GEO_PrimBezierMesh *m = makeBezSurf(d, s, [](int r, int c) {
        return UT_Vector4(float(c), float(r), 0, 1);
    });
    m->reparameterizeU(1);
    EXPECT_NEAR(m->getUBasis()->getKnot(1), 2, 1e-5f);
    EXPECT_FLOAT_EQ(m->getUBasis()->getKnot(2), 3);
    m->reparameterizeU(0);
    EXPECT_NEAR(m->getUBasis()->getKnot(1), 2, 1e-5f);
    // Columns at x = c * c: the column steps are 1, 3, 5, 7, 9, 11, the
    // first span holding the first three. Chord length puts b(1) at
    // 9 / 36 of the domain, centripetal at (1 + sqrt 3 + sqrt 5) over the
    // sum of the six square roots (worked by hand).
    const struct {
        int kind;
        float b1;
    } spaced[] = {{1, 1.5f}, {2, 1.7132724f}};
    for (const auto &c : spaced) {
        SCOPED_TRACE(c.kind);
        BezSurfDetail q;
        GEO_PrimBezierMesh *sq = makeBezSurf(q, s, [](int r, int col) {
            return UT_Vector4(float(col * col), float(r), 0, 1);
        });
        sq->reparameterizeU(c.kind);
        EXPECT_NEAR(sq->getUBasis()->getKnot(1), c.b1, 1e-5f);
        EXPECT_FLOAT_EQ(sq->getUBasis()->getKnot(0), 1);
        EXPECT_FLOAT_EQ(sq->getUBasis()->getKnot(2), 3);
    }
    // A wrapped direction measures the closing step too, from the last
    // column back to column 0: x = c * c over six columns gives the steps
    // 1, 3, 5, 7, 9 and 25, the first span holding the first three (worked
    // by hand).
    const struct {
        int kind;
        float b1;
    } closing[] = {{1, 1.36f}, {2, 1.6363725f}};
    for (const auto &c : closing) {
        SCOPED_TRACE(testing::Message() << "wrapped " << c.kind);
        BezSurfDetail q;
        BezSurfSpec ws = s;
        ws.wrapU = 1;
        GEO_PrimBezierMesh *wq = makeBezSurf(q, ws, [](int r, int col) {
            return UT_Vector4(float(col * col), float(r), 0, 1);
        });
        ASSERT_EQ(wq->getNumCols(), 6u);
        wq->reparameterizeU(c.kind);
        EXPECT_NEAR(wq->getUBasis()->getKnot(1), c.b1, 1e-5f);
        EXPECT_FLOAT_EQ(wq->getUBasis()->getKnot(0), 1);
        EXPECT_FLOAT_EQ(wq->getUBasis()->getKnot(2), 3);
    }
    // Coinciding columns leave the breakpoints alone.
    BezSurfDetail e;
    GEO_PrimBezierMesh *flat = makeBezSurf(e, s, [](int r, int) {
        return UT_Vector4(0, float(r), 0, 1);
    });
    flat->reparameterizeU(2);
    EXPECT_EQ(flat->getUBasis()->knots(), s.uBreaks);
}

// -- Wrapping, joining, extraction ----------------------------------------------------------------

TEST(GEO_PrimBezierMeshTest, WrappingAndOpening)
{
    BezSurfDetail d;
    GEO_PrimBezierMesh *m = makeBezSurf(d, BezSurfSpec(), bezBumpy(0));
    std::vector<UT_Vector4> pts = bezGrid(*m);
    m->wrapU(0, 1);
    ASSERT_TRUE(m->isWrappedU());
    ASSERT_EQ(m->getNumCols(), 6u);
    EXPECT_EQ(m->getUBasis()->knots(), (std::vector<float>{0, 1, 2}));
    EXPECT_FALSE(m->isDegenerate());
    // The closing columns lie a third and two thirds of the way back.
    UT_Vector4 a = (*m)(1, 3).getPos(), b = (*m)(1, 0).getPos(), q = (*m)(1, 4).getPos();
    EXPECT_NEAR(q.x(), a.x() + (b.x() - a.x()) / 3, 1e-5f);
    m->openU(0, 1);
    EXPECT_FALSE(m->isWrappedU());
    EXPECT_EQ(m->getUBasis()->knots(), (std::vector<float>{0, 1}));
    std::vector<UT_Vector4> back = bezGrid(*m);
    ASSERT_EQ(back.size(), pts.size());
    for (size_t i = 0; i < pts.size(); i++)
        bezNear3(back[i], pts[i], 0);
    // Rounded closing leaves along the end direction; order 2 adds nothing.
    m->wrapU(1, 1);
    EXPECT_EQ(m->getNumCols(), 6u);
    EXPECT_FALSE(m->isDegenerate());
    // Opening without removing the controls keeps the two closing columns:
    // six columns on one span, which no longer fit (degenerate).
    m->openU(0, 0);
    EXPECT_FALSE(m->isWrappedU());
    EXPECT_EQ(m->getNumCols(), 6u);
    EXPECT_EQ(m->getUBasis()->knots(), (std::vector<float>{0, 1}));
    EXPECT_TRUE(m->isDegenerate());
    BezSurfDetail l;
    BezSurfSpec ls;
    ls.uOrder = 2;
    ls.uBreaks = {0, 1, 2};
    GEO_PrimBezierMesh *lm = makeBezSurf(l, ls, bezBumpy(0));
    lm->wrapU(0, 1);
    EXPECT_EQ(lm->getNumCols(), 3u);
    EXPECT_FALSE(lm->isDegenerate());
    // Unwrapping keeps the shape: a seventh column on column 0's points.
    BezSurfDetail u;
    BezSurfSpec us;
    us.uBreaks = {0, 1, 2, 3};
    us.wrapU = 1;
    us.vOrder = 2;
    GEO_PrimBezierMesh *um = makeBezSurf(u, us, bezBumpy(1));
    std::vector<UT_Vector4> before = bezSamples(*um);
    ASSERT_EQ(um->unwrapU(0), 0);
    EXPECT_EQ(um->getNumCols(), 10u);
    EXPECT_FALSE(um->isWrappedU());
    EXPECT_EQ((*um)(0, 9).getPt(), (*um)(0, 0).getPt());
    bezSameSamples(bezSamples(*um), before, 1e-5f);
    EXPECT_EQ(um->unwrapU(0), -1);
}

// Closing a direction adds a span as long as the first one, whatever the
// last one is; the closing columns come only with addControls (k - 2 = 2
// of them for a bicubic), and the existing columns stay where they were.
TEST(GEO_PrimBezierMeshTest, ClosingAddsASpanAsLongAsTheFirst)
{
    const struct {
        int rounded, addControls;
        unsigned cols;
    } cases[] = {{0, 0, 7}, {1, 0, 7}, {0, 1, 9}, {1, 1, 9}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "rounded " << c.rounded << " add " << c.addControls);
        BezSurfDetail d;
        BezSurfSpec s;
        s.uBreaks = {0, 1, 3};
        GEO_PrimBezierMesh *m = makeBezSurf(d, s, bezBumpy(0));
        ASSERT_EQ(m->getNumCols(), 7u);
        std::vector<UT_Vector4> before;
        for (unsigned r = 0; r < m->getNumRows(); r++)
            for (unsigned col = 0; col < 7; col++)
                before.push_back((*m)(r, col).getPos());
        m->wrapU(c.rounded, c.addControls);
        EXPECT_TRUE(m->isWrappedU());
        EXPECT_EQ(m->getUBasis()->knots(), (std::vector<float>{0, 1, 3, 4}));
        EXPECT_EQ(m->getNumCols(), c.cols);
        size_t i = 0;
        for (unsigned r = 0; r < m->getNumRows(); r++)
            for (unsigned col = 0; col < 7; col++)
                bezNear3((*m)(r, col).getPos(), before[i++], 0);
        // Closing again changes nothing.
        m->wrapU(c.rounded, c.addControls);
        EXPECT_EQ(m->getNumCols(), c.cols);
        EXPECT_EQ(m->getUBasis()->getLength(), 4);
    }
}

TEST(GEO_PrimBezierMeshTest, RoundedClosingLeavesAlongTheEndDirections)
{
    // Columns (0,0), (1,1), (2,1), (3,0) in x, y, row r at z = r: the gap
    // from the last column to column 0 is 3, so d = 3 / (order - 1) = 1;
    // the closing columns are A = PL + unit(PL - PL-1) and
    // B = P0 + unit(P0 - P1), worked by hand.
    BezSurfDetail d;
    const float cx[4] = {0, 1, 2, 3}, cy[4] = {0, 1, 1, 0};
    GEO_PrimBezierMesh *m = makeBezSurf(d, BezSurfSpec(), [&](int r, int c) {
        return UT_Vector4(cx[c], cy[c], float(r), 1);
    });
    m->wrapU(1, 1);
    ASSERT_TRUE(m->isWrappedU());
    ASSERT_EQ(m->getNumCols(), 6u);
    const float h = float(std::sqrt(0.5));
    for (unsigned r = 0; r < m->getNumRows(); r++) {
        SCOPED_TRACE(r);
        const UT_Vector4 &a = (*m)(r, 4).getPos(), &b = (*m)(r, 5).getPos();
        EXPECT_NEAR(a.x(), 3 + h, 1e-6f);
        EXPECT_NEAR(a.y(), -h, 1e-6f);
        EXPECT_NEAR(a.z(), float(r), 1e-6f);
        EXPECT_NEAR(b.x(), -h, 1e-6f);
        EXPECT_NEAR(b.y(), -h, 1e-6f);
        EXPECT_NEAR(b.z(), float(r), 1e-6f);
    }
}

TEST(GEO_PrimBezierMeshTest, AttachJoinsFittingSurfaces)
{
    struct Case {
        int blend;
        float tangent;
        unsigned cols;
    } cases[] = {{0, 0, 10}, {1, 1, 7}, {1, 0.5f, 13}};
    for (const Case &k : cases) {
        SCOPED_TRACE(::testing::Message() << "blend " << k.blend << " tangent " << k.tangent);
        BezSurfDetail d;
        GEO_PrimBezierMesh *a = makeBezSurf(d, BezSurfSpec(), bezBumpy(0));
        GEO_PrimBezierMesh *b =
            makeBezSurf(d, BezSurfSpec(), [](int r, int c) { return UT_Vector4(float(c + 6), float(r), 0, 1); });
        UT_Vector4 start, end;
        a->evaluateSpline(0, 0.5f, start);
        b->evaluateSpline(1, 0.5f, end);
        ASSERT_EQ(a->attachU(b, k.blend, 0.5f, k.tangent, 0, nullptr), 0);
        EXPECT_EQ(a->getNumCols(), k.cols);
        ASSERT_FALSE(a->isDegenerate());
        float u0, u1;
        a->getUDomain(u0, u1);
        UT_Vector4 p;
        a->evaluateSpline(u0, 0.5f, p);
        bezNear3(p, start, 1e-4f);
        a->evaluateSpline(u1, 0.5f, p);
        bezNear3(p, end, 1e-4f);
        // The copy made for the split is gone again.
        EXPECT_EQ(d.primitives().entries(), 2u);
    }
    BezSurfDetail d;
    GEO_PrimBezierMesh *a = makeBezSurf(d, BezSurfSpec(), bezBumpy(0));
    BezSurfSpec q;
    q.uOrder = 3;
    q.vOrder = 3;
    GEO_PrimBezierMesh *quad = makeBezSurf(d, q, bezBumpy(0));
    BezSurfSpec tall;
    tall.vBreaks = {0, 1, 2};
    GEO_PrimBezierMesh *t = makeBezSurf(d, tall, bezBumpy(0));
    BezSurfSpec wrapped;
    wrapped.uBreaks = {0, 1, 2};
    wrapped.wrapU = 1;
    GEO_PrimBezierMesh *w = makeBezSurf(d, wrapped, bezBumpy(0));
    std::vector<UT_Vector4> pts = bezGrid(*a);
    EXPECT_EQ(a->attachU(quad, 0, 0.5f, 0, 0, nullptr), -1);
    EXPECT_EQ(a->attachU(t, 1, 0.5f, 0.5f, 0, nullptr), -1);
    EXPECT_EQ(a->attachU(w, 1, 0.5f, 0.5f, 0, nullptr), -1);
    EXPECT_EQ(bezGrid(*a).size(), pts.size());
    // Along V: rows join.
    GEO_PrimBezierMesh *b = makeBezSurf(d, BezSurfSpec(), bezBumpy(0));
    ASSERT_EQ(a->attachV(b, 0, 0.5f, 0, 0, nullptr), 0);
    EXPECT_EQ(a->getNumRows(), 10u);
}

TEST(GEO_PrimBezierMeshTest, AttachCarriesTheOthersTrimProfilesAlong)
{
    // Two bicubics over u in [0, 1]; the second has a trim triangle. After
    // the plain join the second surface's span is u in [2, 3] of the first
    // (a unit span bridges the gap), so the triangle moves by 3 - 1 = 2 in
    // u and keeps its v.
    BezSurfDetail d;
    GEO_PrimBezierMesh *a = makeBezSurf(d, BezSurfSpec(), bezBumpy(0));
    GEO_PrimBezierMesh *b =
        makeBezSurf(d, BezSurfSpec(), [](int r, int c) { return UT_Vector4(float(c + 6), float(r), 0, 1); });
    ASSERT_TRUE(GD_PrimPoly::build(b->profiles(1), 3, 1, 1));
    const UT_Vector3 tri[3] = {{0.25f, 0.5f, 0}, {0.75f, 0.5f, 0}, {0.5f, 0.75f, 0}};
    for (unsigned i = 0; i < 3; i++)
        b->profiles(1)->setProfilePoint(i, tri[i]);
    ASSERT_EQ(a->attachU(b, 0, 0.5f, 0, 0, nullptr), 0);
    EXPECT_FLOAT_EQ(a->getUBasis()->getKnot(a->getUBasis()->getLength() - 1), 3);
    const GEO_Profiles *p = a->getProfiles();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->numProfilePoints(), 3u);
    for (unsigned i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(p->getProfilePoint(i).x(), tri[i].x() + 2);
        EXPECT_FLOAT_EQ(p->getProfilePoint(i).y(), tri[i].y());
    }
}

TEST(GEO_PrimBezierMeshTest, ExtractCutsOutARectangle)
{
    BezSurfDetail d;
    BezSurfSpec s;
    s.vBreaks = {0, 1, 2};
    GEO_PrimBezierMesh *m = makeBezSurf(d, s, bezBumpy(1));
    unsigned points = d.numPoints();
    GEO_PrimBezierMesh *c = m->extract(0.25f, 0.75f, 0, 2);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->getNumCols(), 4u);
    EXPECT_EQ(c->getUBasis()->knots(), (std::vector<float>{0.25f, 0.75f}));
    for (float u : {0.25f, 0.4f, 0.75f})
        for (float v : {0.0f, 0.9f, 2.0f}) {
            UT_Vector4 p, q;
            m->evaluateSpline(u, v, p);
            c->evaluateSpline(u, v, q);
            bezNear3(p, q, 1e-4f);
        }
    // Only the piece's own points stay behind.
    EXPECT_EQ(d.numPoints(), points + c->getNumRows() * c->getNumCols());
    GEO_PrimBezierMesh *both = m->extract(0.1f, 0.9f, 0.5f, 1.5f);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->getVBasis()->knots(), (std::vector<float>{0.5f, 1, 1.5f}));
    EXPECT_EQ(both->getNumRows(), 7u);
    GEO_PrimBezierMesh *whole = m->extract(0, 1, 0, 2);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->getNumCols(), m->getNumCols());
    EXPECT_FALSE(m->extract(0.5f, 0.5f, 0, 2));
    EXPECT_FALSE(m->extract(0.5f, 0.2f, 0, 2));
    EXPECT_FALSE(m->extract(0, 1.5f, 0, 2));
    // A wrapped surface taken to its end is unwrapped first.
    BezSurfDetail w;
    BezSurfSpec ws;
    ws.uBreaks = {0, 1, 2};
    ws.wrapU = 1;
    GEO_PrimBezierMesh *wm = makeBezSurf(w, ws, bezBumpy(0));
    GEO_PrimBezierMesh *piece = wm->extract(1.5f, 2, 0, 1);
    ASSERT_TRUE(piece);
    EXPECT_FALSE(piece->isWrappedU());
    EXPECT_EQ(piece->getNumCols(), 4u);
    UT_Vector4 p, q;
    wm->evaluateSpline(1.75f, 0.5f, p);
    piece->evaluateSpline(1.75f, 0.5f, q);
    bezNear3(p, q, 1e-4f);

    // Rational and wrapped in both directions, cut inside each domain (not
    // at an end, so neither direction is unwrapped first): the cut-out is
    // open, has the breakpoints of the rectangle and (order - 1) columns
    // (rows) a span plus one, and takes the source's shape there.
    BezSurfDetail r;
    BezSurfSpec rs;
    rs.uBreaks = {0, 1, 2, 3};
    rs.vBreaks = {0, 1, 2};
    rs.vOrder = 3;
    rs.wrapU = rs.wrapV = 1;
    GEO_PrimBezierMesh *rm = makeBezSurf(r, rs, bezBumpy(1));
    GEO_PrimBezierMesh *inner = rm->extract(0.5f, 2.25f, 0.25f, 1.5f);
    ASSERT_TRUE(inner);
    EXPECT_FALSE(inner->isWrappedU());
    EXPECT_FALSE(inner->isWrappedV());
    EXPECT_EQ(inner->getUBasis()->knots(), (std::vector<float>{0.5f, 1, 2, 2.25f}));
    EXPECT_EQ(inner->getVBasis()->knots(), (std::vector<float>{0.25f, 1, 1.5f}));
    EXPECT_EQ(inner->getNumCols(), 10u);
    EXPECT_EQ(inner->getNumRows(), 5u);
    EXPECT_FALSE(inner->isDegenerate());
    for (float u : {0.5f, 0.8f, 1.0f, 1.6f, 2.25f})
        for (float v : {0.25f, 0.7f, 1.5f}) {
            SCOPED_TRACE(::testing::Message() << u << ", " << v);
            rm->evaluateSpline(u, v, p);
            inner->evaluateSpline(u, v, q);
            bezNear3(p, q, 1e-4f);
        }
}

// -- Direct manipulation ---------------------------------------------------------------------------

TEST(GEO_PrimBezierMeshTest, IsoparmAndPointMovesAreExact)
{
    struct Case {
        float u, insert, share;
        int result;
        int wrapped; // breakpoints {0, 1, 2} wrapped in U, else {0, 1}
    } cases[] = {{0, 0, -1, 0, 0}, {0.5f, 1, -1, 3, 0}, {0.5f, 0, -1, 1, 0},
                 {0.4f, 0, 2, 1, 0}, {0.8f, 0, 0.3f, 2, 0}, {1, 0, -1, 3, 0},
                 // A share of 0 off a breakpoint: column c alone carries the move.
                 {0.5f, 0, 0, 1, 0}, {0.9f, 0, 0, 2, 0},
                 // The closing span of a wrapped direction moves column 5 and
                 // column 0 (its end); its end breakpoint is column 0.
                 {1.8f, 0, -1, 5, 1}, {1.95f, 0, 2, 5, 1}, {2, 0, -1, 0, 1},
                 {1.5f, 1, -1, 6, 1}};
    for (int rational : {0, 1})
        for (const Case &k : cases) {
            SCOPED_TRACE(::testing::Message() << "u " << k.u << " insert " << k.insert
                                              << " share " << k.share << " rational "
                                              << rational << " wrapped " << k.wrapped);
            BezSurfDetail d;
            BezSurfSpec spec;
            if (k.wrapped) {
                spec.uBreaks = {0, 1, 2};
                spec.wrapU = 1;
            }
            GEO_PrimBezierMesh *m = makeBezSurf(d, spec, bezBumpy(rational));
            std::vector<UT_Vector4> before;
            for (float v : {0.0f, 0.3f, 1.0f}) {
                UT_Vector4 p;
                m->evaluateSpline(k.u, v, p);
                before.push_back(p);
            }
            UT_Vector3 delta(0.5f, -1, 2);
            ASSERT_EQ(m->moveUIsoparm(k.u, delta, nullptr, k.insert, k.share), k.result);
            int i = 0;
            for (float v : {0.0f, 0.3f, 1.0f}) {
                UT_Vector4 p;
                m->evaluateSpline(k.u, v, p);
                bezNear3(p, before[size_t(i++)] + UT_Vector4(0.5f, -1, 2, 0), 2e-4f);
            }
            UT_Vector4 p0, p1;
            m->evaluateSpline(k.u, 0.6f, p0);
            ASSERT_EQ(m->moveSurfacePoint(k.u, 0.6f, delta, nullptr, 0, 0, -1, -1), 0);
            m->evaluateSpline(k.u, 0.6f, p1);
            bezNear3(p1, p0 + UT_Vector4(0.5f, -1, 2, 0), 2e-4f);
        }
    BezSurfDetail d;
    GEO_PrimBezierMesh *m = makeBezSurf(d, BezSurfSpec(), bezBumpy(1));
    std::vector<UT_Vector4> pts = bezGrid(*m);
    EXPECT_EQ(m->moveUIsoparm(1.5f, UT_Vector3(1, 1, 1), nullptr, 0, -1), -1);
    EXPECT_EQ(m->moveSurfacePoint(0.5f, -0.1f, UT_Vector3(1, 1, 1), nullptr, 0, 0, -1, -1), -1);
    std::vector<UT_Vector4> after = bezGrid(*m);
    for (size_t i = 0; i < pts.size(); i++)
        bezNear3(after[i], pts[i], 0);
    // Surface points, with and without insertion.
    for (float ins : {0.0f, 1.0f}) {
        SCOPED_TRACE(ins);
        BezSurfDetail e;
        GEO_PrimBezierMesh *s = makeBezSurf(e, BezSurfSpec(), bezBumpy(1));
        UT_Vector4 p0, p1;
        s->evaluateSpline(0.4f, 0.7f, p0);
        ASSERT_EQ(s->moveSurfacePoint(0.4f, 0.7f, UT_Vector3(1, 2, 3), nullptr, ins, ins, -1, -1), 0);
        s->evaluateSpline(0.4f, 0.7f, p1);
        bezNear3(p1, p0 + UT_Vector4(1, 2, 3, 0), 2e-4f);
        if (ins > 0) {
            EXPECT_EQ(s->getNumCols(), 7u);
            EXPECT_EQ(s->getNumRows(), 7u);
        }
    }
}

// How far each column moves off a breakpoint, worked by hand from the
// cubic Bernstein weights of a single span (N1(u) = 3u(1-u)^2,
// N2(u) = 3u^2(1-u)): the share t goes to column c + 1, and both are scaled
// by 1 / ((1 - t) N(c) + t N(c + 1)).
TEST(GEO_PrimBezierMeshTest, IsoparmMovesSplitByTheShare)
{
    struct Case {
        float u, share;
        float col1, col2; // multiples of delta for columns 1 and 2
    } cases[] = {
        // Negative share: t from the column parameters 1/3 and 2/3, so 0.5;
        // N1 = N2 = 0.375 and each column moves by 0.5 / 0.375.
        {0.5f, -1, 0.5f / 0.375f, 0.5f / 0.375f},
        // A share above 1 is 1: column 2 alone moves, by 1 / N2(0.4).
        {0.4f, 2, 0, 1 / 0.288f},
        // A share of 0.25 at u = 0.5.
        {0.5f, 0.25f, 0.75f / 0.375f, 0.25f / 0.375f},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(::testing::Message() << "u " << k.u << " share " << k.share);
        BezSurfDetail d;
        GEO_PrimBezierMesh *m = makeBezSurf(d, BezSurfSpec(), bezBumpy(0));
        std::vector<UT_Vector4> before = bezGrid(*m);
        ASSERT_EQ(m->moveUIsoparm(k.u, UT_Vector3(0, 0, 1), nullptr, 0, k.share), 1);
        std::vector<UT_Vector4> after = bezGrid(*m);
        for (unsigned r = 0; r < 4; r++)
            for (unsigned c = 0; c < 4; c++) {
                size_t i = r * 4 + c;
                float want = c == 1 ? k.col1 : c == 2 ? k.col2 : 0;
                EXPECT_NEAR(after[i].z() - before[i].z(), want, 1e-4f) << r << "," << c;
                EXPECT_EQ(after[i].w(), before[i].w());
            }
    }
}

TEST(GEO_PrimBezierMeshTest, BreakpointMoves)
{
    BezSurfDetail d;
    BezSurfSpec s;
    s.uBreaks = {0, 1, 2};
    s.vBreaks = {0, 1, 2};
    GEO_PrimBezierMesh *m = makeBezSurf(d, s, bezBumpy(0));
    std::vector<UT_Vector4> pts = bezGrid(*m);
    std::vector<int> us, vs;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            us.push_back(i);
            vs.push_back(j);
        }
    GB_PointGroup *moved = d.pointGroups().newGroup("moved", 1);
    ASSERT_EQ(m->moveBreakpoints(us, vs, UT_Vector3(1, 0, 0), 0, moved), 0);
    EXPECT_EQ(moved->entries(), 49u);
    std::vector<UT_Vector4> g = bezGrid(*m);
    for (size_t i = 0; i < g.size(); i++)
        EXPECT_FLOAT_EQ(g[i].x(), pts[i].x() + 1);
    us.pop_back();
    vs.pop_back();
    ASSERT_EQ(m->moveBreakpoints(us, vs, UT_Vector3(0, 0, 1), 0, nullptr), 0);
    g = bezGrid(*m);
    int changed = 0;
    for (size_t i = 0; i < g.size(); i++)
        changed += g[i].z() != pts[i].z();
    EXPECT_EQ(changed, 8);
    EXPECT_EQ(m->moveBreakpoints({0}, {0, 1}, UT_Vector3(1, 1, 1), 0, nullptr), -1);
    // A negative index is refused rather than wrapped onto another vertex.
    EXPECT_EQ(m->moveBreakpoints({-1}, {0}, UT_Vector3(1, 1, 1), 0, nullptr), -1);
    // Indices past the last breakpoint are taken modulo the grid: index 3
    // of a bicubic is column 9 mod 7 = 2, row 1 is row 3.
    g = bezGrid(*m);
    ASSERT_EQ(m->moveBreakpoints({3}, {1}, UT_Vector3(0, 1, 0), 0, nullptr), 0);
    std::vector<UT_Vector4> h = bezGrid(*m);
    for (size_t i = 0; i < h.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(h[i].y(), g[i].y() + (i == 3 * 7 + 2 ? 1 : 0));
    }
    // The last breakpoint of a wrapped direction is column 0.
    BezSurfDetail w;
    BezSurfSpec ws;
    ws.uBreaks = {0, 1, 2};
    ws.wrapU = 1;
    GEO_PrimBezierMesh *wm = makeBezSurf(w, ws, bezBumpy(0));
    UT_Vector4 before = (*wm)(0, 0).getPos();
    UT_Matrix4 scale(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    ASSERT_EQ(wm->transformBreakpoints({2}, {0}, scale, 0, nullptr), 0);
    bezNear3((*wm)(0, 0).getPos(), before * 2, 1e-6f);
    // Both ends of a wrapped seam (breakpoints 0 and 2) name column 0. The
    // seam is one control point: moving it once per name would carry it by
    // twice the asked vector (and scale it twice), so it moves once.
    std::vector<UT_Vector4> wg = bezGrid(*wm);
    ASSERT_EQ(wm->moveBreakpoints({0, 2}, {1, 1}, UT_Vector3(0, 0, 1), 0, nullptr), 0);
    std::vector<UT_Vector4> wh = bezGrid(*wm);
    const size_t seam = size_t(3) * wm->getNumCols();
    for (size_t i = 0; i < wh.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(wh[i].z(), wg[i].z() + (i == seam ? 1 : 0));
    }
    ASSERT_EQ(wm->transformBreakpoints({0, 2}, {1, 1}, scale, 0, nullptr), 0);
    bezNear3(bezGrid(*wm)[seam], wh[seam] * 2, 1e-5f);
}

// -- Rational state on failure, records ------------------------------------------------------------

// Every failing edit leaves the points, weights and rational flag as they
// were.
TEST(GEO_PrimBezierMeshTest, FailuresLeaveRationalSurfacesAlone)
{
    BezSurfDetail d;
    GEO_PrimBezierMesh *m = makeBezSurf(d, BezSurfSpec(), bezBumpy(1));
    ASSERT_TRUE(m->isRational());
    std::vector<UT_Vector4> pts = bezGrid(*m);
    std::vector<UT_Vector4> out(400);
    std::vector<std::function<int()>> failing = {
        [&] { return m->subdivideU(3); },
        [&] { return m->subdivideV(0); },
        [&] { return m->refineColumns(9, -1, -1); },
        [&] { return m->elevateUOrder(2); },
        // A grid small enough to be evaluated point by point, from before
        // the first breakpoint.
        [&] { return m->evaluateMesh(-1, 1, 4, 0, 1, 4, out.data()) < 0 ? -1 : 0; },
        [&] { return m->moveVIsoparm(2, UT_Vector3(1, 0, 0), nullptr, 0, -1); },
    };
    for (size_t i = 0; i < failing.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(failing[i](), -1);
        EXPECT_TRUE(m->isRational());
        std::vector<UT_Vector4> g = bezGrid(*m);
        ASSERT_EQ(g.size(), pts.size());
        for (size_t j = 0; j < g.size(); j++) {
            bezNear3(g[j], pts[j], 0);
            EXPECT_EQ(g[j].w(), pts[j].w());
        }
    }
}

// A move that would divide by a vanishing basis weight (a column of
// near-zero weights) refuses and moves nothing.
TEST(GEO_PrimBezierMeshTest, MovesRefuseVanishingWeights)
{
    BezSurfDetail d;
    GEO_PrimBezierMesh *m = makeBezSurf(d, BezSurfSpec(), [](int r, int c) {
        return UT_Vector4(float(c), float(r), 0, c == 1 ? 1e-7f : 1.0f);
    });
    ASSERT_TRUE(m->isRational());
    std::vector<UT_Vector4> pts = bezGrid(*m);
    EXPECT_EQ(m->moveUIsoparm(0.3f, UT_Vector3(1, 0, 0), nullptr, 0, 2), -1);
    EXPECT_EQ(m->moveSurfacePoint(0.3f, 0.5f, UT_Vector3(1, 0, 0), nullptr, 0, 0, 2, 0.5f), -1);
    std::vector<UT_Vector4> g = bezGrid(*m);
    for (size_t i = 0; i < g.size(); i++)
        bezNear3(g[i], pts[i], 0);
}

TEST(GEO_PrimBezierMeshTest, RecordsLoadInAllThreeForms)
{
    for (const char *f : {"bezier.kvg", "bezier.bgeo", "bezier.bkvg"}) {
        SCOPED_TRACE(f);
        BezSurfDetail d;
        ASSERT_EQ(d.load((kvtest::sourceDir() + "/tests/geo/data/" + f).c_str()), 0);
        ASSERT_EQ(d.numPrimitives(), 2u);
        auto *open = dynamic_cast<GEO_PrimBezierMesh *>(d.primitive(0));
        auto *wrapped = dynamic_cast<GEO_PrimBezierMesh *>(d.primitive(1));
        ASSERT_TRUE(open && wrapped);
        EXPECT_EQ(open->getUBasis()->knots(), (std::vector<float>{0, 0.5f, 2}));
        EXPECT_EQ(open->getVOrder(), 3);
        EXPECT_TRUE(open->isRational());
        EXPECT_FALSE(open->isDegenerate());
        EXPECT_TRUE(wrapped->isWrappedU());
        EXPECT_EQ(wrapped->getUBasis()->knots(), (std::vector<float>{0, 1, 2}));
        EXPECT_FALSE(wrapped->isDegenerate());
        UT_Vector4 p;
        ASSERT_EQ(open->evaluateBreakpoint(1, 1, p), 0);
        EXPECT_FLOAT_EQ(p.x(), 3);
        EXPECT_FLOAT_EQ(p.y(), 2);
    }
    // Breakpoints that do not increase, or are not finite, fail the load
    // (kept, they give spans of no length whose evaluation divides by
    // zero); so does a column count that does not fit the order.
    for (const char *rec : {"BezierMesh 4 2 open open quad Bezier 4 use 0 0 Bezier 2 use 0 1",
                            "BezierMesh 4 2 open open quad Bezier 4 use 0 inf Bezier 2",
                            "BezierMesh 5 2 open open quad Bezier 4 Bezier 2"}) {
        SCOPED_TRACE(rec);
        std::ostringstream os;
        os << "PGEO V5\nNPoints 10 NPrims 1\nNPointGroups 0 NPrimGroups 0\n"
           << "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n";
        for (int i = 0; i < 10; i++)
            os << i << " 0 0 1\n";
        os << rec;
        for (int i = 0; i < 8; i++)
            os << " " << i;
        os << "\nProfiles: none\nbeginExtra\nendExtra\n";
        BezSurfDetail d;
        std::istringstream is(os.str());
        EXPECT_LT(d.load(is), 0);
    }
}

} // namespace

namespace {

// The detail's weight check brings the rational flag of curves and Bezier
// surfaces back in line with their points' weights.
TEST(GEO_PrimBezierMeshTest, DetailWeightCheckVisitsSplines)
{
    BezSurfDetail d;
    GEO_PrimBezierMesh *m = makeBezSurf(d, BezSurfSpec(), bezBumpy(0));
    ASSERT_FALSE(m->isRational());
    (*m)(1, 1).getPt()->getPos().w() = 3;
    d.checkSplineWeights();
    EXPECT_TRUE(m->isRational());
    (*m)(1, 1).getPt()->getPos().w() = 1;
    d.checkSplineWeights();
    EXPECT_FALSE(m->isRational());
}

} // namespace

namespace {

// A NURB surface joins only NURB surfaces: a Bezier surface of the same
// orders and row count is refused, in either direction and with or without
// blending, before anything changes (the join operator makes its surfaces
// of one type first).
TEST(GEO_PrimBezierMeshTest, NURBSurfaceRefusesABezierSurface)
{
    BezSurfDetail d;
    // The NURB surface: a 4 x 4 bicubic on [0, 1] x [0, 1].
    auto *n = static_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
    n->setSize(4, 4);
    for (unsigned r = 0; r < 4; r++)
        for (unsigned c = 0; c < 4; c++) {
            GEO_Point *p = d.appendPoint();
            p->setPos(UT_Vector4(float(c) - 4, float(r), 0, 1));
            (*n)(r, c).setPt(p);
        }
    std::vector<float> k = {0, 0, 0, 0, 1, 1, 1, 1};
    n->setUBasis(new GB_NURBBasis(k.data(), 8, 4, 1));
    n->setVBasis(new GB_NURBBasis(k.data(), 8, 4, 1));
    BezSurfSpec one;
    GEO_PrimBezierMesh *b1 = makeBezSurf(d, one, bezBumpy(0));
    ASSERT_EQ(b1->getNumRows(), n->getNumRows());
    ASSERT_EQ(b1->getNumCols(), n->getNumCols());
    const unsigned prims = d.numPrimitives(), points = d.numPoints();
    const struct {
        int alongU, blend;
        float tangent;
    } cases[] = {{1, 0, 0}, {1, 1, 0.5f}, {0, 0, 0}, {0, 1, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "alongU " << c.alongU << " blend " << c.blend);
        EXPECT_EQ(c.alongU ? n->attachU(b1, c.blend, 0.5f, c.tangent, 0, nullptr)
                           : n->attachV(b1, c.blend, 0.5f, c.tangent, 0, nullptr),
                  -1);
        EXPECT_EQ(d.numPrimitives(), prims);
        EXPECT_EQ(d.numPoints(), points);
        EXPECT_EQ(n->getNumCols(), 4u);
        EXPECT_EQ(n->getNumRows(), 4u);
        EXPECT_EQ(n->getUBasis()->knots(), k);
        EXPECT_EQ(n->getVBasis()->knots(), k);
    }
}

} // namespace
