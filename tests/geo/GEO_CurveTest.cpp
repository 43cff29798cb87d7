#include "GeoTestDetail.h"

#include "geo/GEO_Curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

// A NURB curve over the curve base, for testing it without the curve
// classes of the utility layer.
class TestCurve : public GEO_Curve {
public:
    explicit TestCurve(GEO_Detail *d, unsigned nodeCapacity = 0) : GEO_Curve(d, nodeCapacity) {}
    unsigned getTypeId() const override { return GEOPRIMNURBCURVE; }
    GB_NURBBasis *nurb() const { return static_cast<GB_NURBBasis *>(getBasis()); }
    int computeBasisRates(float u, float *table, int &first, int du, int) const override
    {
        int span = nurb()->getSpan(u, -1);
        if (span < 0)
            return -1;
        nurb()->evalBasisRates(u, span, du, table);
        first = span - getOrder() + 1;
        return 0;
    }
    int computeBasis(float u, float *values, int &first, int du, int) const override
    {
        int span = nurb()->getSpan(u, -1);
        if (span < 0)
            return -1;
        nurb()->evalBasis(u, span, du, values);
        first = span - getOrder() + 1;
        return 0;
    }
    GB_Basis *newBasis() const override { return new GB_NURBBasis(8, 4); }
    int getVertexPosition(int i, UT_Vector4 &out) const override
    {
        out = getVertex(unsigned(i)).getPos();
        return 0;
    }
    int refineToCount(int, int, int) override { return -1; }
    int translateAt(float, const UT_Vector3 &, const GB_AttribOffsetList *, float) override
    {
        return -1;
    }
    int attach(GEO_Face *, int, float, float, GB_PointGroup *) override { return -1; }
    GD_Primitive *buildTrimCurve(GD_Detail *, int) const override { return nullptr; }
};

class CurveDetail : public TestDetail {
public:
    ~CurveDetail() override { clear(); }
    GEO_Primitive *newPrimitive(unsigned type) override
    {
        if (type == GEOPRIMNURBCURVE)
            return new TestCurve(this, nodeCapacity);
        return TestDetail::newPrimitive(type);
    }
    unsigned nodeCapacity = 0;
};

TestCurve *makeCurve(CurveDetail &d, std::vector<UT_Vector4> pts, std::vector<float> knots,
                     int order)
{
    auto *c = static_cast<TestCurve *>(d.appendPrimitive(GEOPRIMNURBCURVE));
    for (const UT_Vector4 &p : pts) {
        GEO_Point *pt = d.appendPoint();
        pt->setPos(p);
        c->appendVertex(pt);
    }
    c->setBasis(new GB_NURBBasis(knots.data(), int(knots.size()), order));
    c->updateRational(1);
    return c;
}

// A clamped cubic over five points that rise to y = 1 at x = 1 and 2.
TestCurve *bumpCurve(CurveDetail &d)
{
    return makeCurve(d, {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 1, 0, 1}, {3, 0, 0, 1}, {4, 0, 0, 1}},
                     {0, 0, 0, 0, 1, 2, 2, 2, 2}, 4);
}

// The rational quadratic quarter of the unit circle from (1, 0) to (0, 1).
TestCurve *quarterCircle(CurveDetail &d)
{
    const float h = std::sqrt(0.5f);
    return makeCurve(d, {{1, 0, 0, 1}, {1, 1, 0, h}, {0, 1, 0, 1}}, {0, 0, 0, 1, 1, 1}, 3);
}

TEST(GEO_CurveTest, ClampedCubicEndsAtItsLastPoint)
{
    CurveDetail d;
    TestCurve *c = makeCurve(d, {{0, 0, 0, 1}, {1, 2, 0, 1}, {3, 2, 0, 1}, {4, 0, 1, 1}},
                             {0, 0, 0, 0, 1, 1, 1, 1}, 4);
    EXPECT_FALSE(c->isDegenerate());
    UT_Vector4 p;
    EXPECT_EQ(c->evaluate(p, 1.0f, 0, 0, 0), 0);
    EXPECT_EQ(p, UT_Vector4(4, 0, 1, 1));
    c->evaluate(p, 0.0f, 0, 0, 0);
    EXPECT_EQ(p, UT_Vector4(0, 0, 0, 1));
    EXPECT_FLOAT_EQ(c->realToUnit(-3), 0);
    EXPECT_FLOAT_EQ(c->unitToReal(0.5f), 0.5f);
    // Uniform samples end exactly at the last parameter.
    UT_Vector4 s[5];
    EXPECT_EQ(c->evaluateUniform(0, 1, 5, s, 0), 0);
    EXPECT_EQ(s[4], UT_Vector4(4, 0, 1, 1));
    float len = c->arcLength(0, 1, 64);
    EXPECT_GT(len, 5.0f);
    EXPECT_LT(len, 7.0f);
}

TEST(GEO_CurveTest, RationalCircleArcTangentsFollowTheQuotientRule)
{
    CurveDetail d;
    TestCurve *c = quarterCircle(d);
    ASSERT_TRUE(c->isRational());
    for (double u : {0.0, 0.1, 0.25, 0.5, 0.8, 1.0}) {
        SCOPED_TRACE(u);
        // The analytic rational quadratic in double precision.
        double B[3] = {(1 - u) * (1 - u), 2 * u * (1 - u), u * u};
        double dB[3] = {-2 * (1 - u), 2 - 4 * u, 2 * u};
        double P[3][2] = {{1, 0}, {1, 1}, {0, 1}}, w[3] = {1, std::sqrt(0.5), 1};
        double A[2] = {0, 0}, dA[2] = {0, 0}, Wt = 0, dW = 0;
        for (int i = 0; i < 3; i++) {
            Wt += B[i] * w[i];
            dW += dB[i] * w[i];
            for (int k = 0; k < 2; k++) {
                A[k] += B[i] * w[i] * P[i][k];
                dA[k] += dB[i] * w[i] * P[i][k];
            }
        }
        UT_Vector4 p, t;
        c->evaluateAt(float(u), p, 0);
        c->evaluateAt(float(u), t, 1);
        EXPECT_NEAR(p.x(), A[0] / Wt, 1e-5);
        EXPECT_NEAR(p.y(), A[1] / Wt, 1e-5);
        EXPECT_NEAR(p.x() * p.x() + p.y() * p.y(), 1.0, 1e-5);
        for (int k = 0; k < 2; k++)
            EXPECT_NEAR(t[k], (dA[k] * Wt - A[k] * dW) / (Wt * Wt), 1e-4);
        // The tangent of a circle is perpendicular to its radius.
        EXPECT_NEAR(p.x() * t.x() + p.y() * t.y(), 0.0, 1e-4);
    }
    // Curvature of the unit circle is 1, pointing to the centre.
    UT_Vector3 k;
    ASSERT_EQ(c->evaluateCurvature(0.5f, k), 0);
    EXPECT_NEAR(std::sqrt(k.x() * k.x() + k.y() * k.y()), 1.0, 1e-3);
    EXPECT_LT(k.x(), 0);
}

// Values carried along a rational curve follow the same quotient rule as
// the positions: a vertex value equal to each control point's (x, y) has
// the rates of change of the circle itself.
TEST(GEO_CurveTest, RationalRatesOfCarriedValuesFollowTheQuotientRule)
{
    CurveDetail d;
    TestCurve *c = quarterCircle(d);
    ASSERT_TRUE(c->isRational());
    float def[2] = {0, 0};
    d.addAttribute("xy", 8, GB_ATTRIB_FLOAT, def, GEO_VERTEX_DICT);
    int xy = d.vertexAttribs().getOffset("xy", 8, GB_ATTRIB_FLOAT);
    const double P[3][2] = {{1, 0}, {1, 1}, {0, 1}}, w[3] = {1, std::sqrt(0.5), 1};
    for (unsigned i = 0; i < 3; i++) {
        c->getVertex(i).getData().floatAt(xy)[0] = float(P[i][0]);
        c->getVertex(i).getData().floatAt(xy)[1] = float(P[i][1]);
    }
    GB_AttribOffsetList list(GB_DICT_VERTEX, 0);
    d.vertexAttribs().getFloatOffsets(list);
    GB_AttributeData vals;
    vals.reallocate(d.vertexAttribs().getAllocSize());
    for (double u : {0.0, 0.3, 0.5, 0.9}) {
        SCOPED_TRACE(u);
        // The analytic rational quadratic: C = A / W, C' = (A' W - A W') / W^2,
        // C'' = (A'' - 2 W' C' - W'' C) / W.
        double B[3] = {(1 - u) * (1 - u), 2 * u * (1 - u), u * u};
        double dB[3] = {-2 * (1 - u), 2 - 4 * u, 2 * u};
        double ddB[3] = {2, -4, 2};
        double A[2] = {}, dA[2] = {}, ddA[2] = {}, Wt = 0, dW = 0, ddW = 0;
        for (int i = 0; i < 3; i++) {
            Wt += B[i] * w[i];
            dW += dB[i] * w[i];
            ddW += ddB[i] * w[i];
            for (int k = 0; k < 2; k++) {
                A[k] += B[i] * w[i] * P[i][k];
                dA[k] += dB[i] * w[i] * P[i][k];
                ddA[k] += ddB[i] * w[i] * P[i][k];
            }
        }
        for (int k = 0; k < 2; k++) {
            double C = A[k] / Wt, dC = (dA[k] * Wt - A[k] * dW) / (Wt * Wt);
            double ddC = (ddA[k] - 2 * dW * dC - ddW * C) / Wt;
            const double want[3] = {C, dC, ddC};
            for (int du = 0; du < 3; du++) {
                SCOPED_TRACE(du);
                UT_Vector4 out;
                EXPECT_EQ(c->evaluateAtWithAttributes(float(u), out, vals, list, du), 0);
                EXPECT_NEAR(vals.floatAt(xy)[k], want[du], 1e-4);
                EXPECT_NEAR(out[k], want[du], 1e-4);
            }
        }
    }
}

// Uniform and per-span samples of a rational curve's rate of change are the
// curve's own tangents (quotient rule), as evaluateAt gives them. Evaluating
// the homogenised control points and dividing x, y and z by the sample's w
// would give A'/W' instead, the ratio of the two derivatives: on this
// quarter circle (1, -2.414) at u = 0 where the tangent is (0, 1.414), and
// a division by zero wherever W' = 0. So the bulk samples keep the
// quotient rule.
TEST(GEO_CurveTest, RationalBulkRatesAreTheCurveTangents)
{
    CurveDetail d;
    TestCurve *c = quarterCircle(d);
    ASSERT_TRUE(c->isRational());
    auto tangent = [](double u, int k) {
        // C' = (A' W - A W') / W^2 of the analytic rational quadratic.
        double B[3] = {(1 - u) * (1 - u), 2 * u * (1 - u), u * u};
        double dB[3] = {-2 * (1 - u), 2 - 4 * u, 2 * u};
        double P[3][2] = {{1, 0}, {1, 1}, {0, 1}}, w[3] = {1, std::sqrt(0.5), 1};
        double A = 0, dA = 0, Wt = 0, dW = 0;
        for (int i = 0; i < 3; i++) {
            Wt += B[i] * w[i];
            dW += dB[i] * w[i];
            A += B[i] * w[i] * P[i][k];
            dA += dB[i] * w[i] * P[i][k];
        }
        return (dA * Wt - A * dW) / (Wt * Wt);
    };
    UT_Vector4 uniform[5];
    ASSERT_EQ(c->evaluateUniform(0, 1, 5, uniform, 1), 0);
    UT_Vector4 spans[5];
    // Knot indices 2 .. 3 span the domain [0, 1]: 4 samples and the end.
    ASSERT_EQ(c->evaluateSamples(2, 3, 3, spans, 1), 5);
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        double u = 0.25 * i;
        for (int k = 0; k < 2; k++) {
            EXPECT_NEAR(uniform[i][k], tangent(u, k), 1e-4);
            EXPECT_NEAR(spans[i][k], tangent(u, k), 1e-4);
        }
    }
}

TEST(GEO_CurveTest, RecordsReadTheBasis)
{
    struct Case {
        const char *rec;
        int ok;
    } cases[] = {
        {"NURBCurve 4 : basis 4 end 0 1 0 1 2 3", 1},
        {"NURBCurve 4 : basis 4 end 0 5 0 1 2 3", 1},
        {"NURBCurve 4 : basis 4 wrong 0 1 0 1 2 3", 0},
        {"NURBCurve 4 : basis 4 noend 0 1 2 3 4 5 0 1 2 3", 1},
        {"NURBCurve 2 : basis 4 end 0 1 0 1", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rec);
        std::ostringstream os;
        os << "PGEO V5\nNPoints 4 NPrims 1\nNPointGroups 0 NPrimGroups 0\n"
           << "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n";
        for (int i = 0; i < 4; i++)
            os << i << " 0 0 " << (i == 1 ? 2 : 1) << "\n";
        os << c.rec << "\nbeginExtra\nendExtra\n";
        CurveDetail d;
        std::istringstream is(os.str());
        int r = d.load(is);
        EXPECT_EQ(r == 0, bool(c.ok));
        if (r == 0) {
            auto *curve = static_cast<TestCurve *>(d.primitive(0));
            EXPECT_TRUE(curve->isRational());
            EXPECT_EQ(curve->getOrder(), 4);
        }
    }
}

TEST(GEO_CurveTest, WeightsAndReversal)
{
    CurveDetail d;
    TestCurve *c = makeCurve(d, {{0, 0, 0, 1}, {1, 0, 0, 1 + 1e-6f}, {2, 0, 0, 1}, {3, 0, 0, 1},
                                 {4, 0, 0, 1}},
                             {0, 0, 0, 0, 1, 2, 2, 2, 2}, 4);
    EXPECT_FALSE(c->isDegenerate());
    EXPECT_FALSE(c->isRational());
    EXPECT_FLOAT_EQ(c->getWeight(1), 1.0f);
    EXPECT_EQ(c->setWeight(0, 2), -1);
    EXPECT_EQ(c->setWeight(1, 2), 0);
    EXPECT_TRUE(c->isRational());
    EXPECT_EQ(c->setWeight(2, -1), 0);
    EXPECT_FLOAT_EQ(c->getWeight(2), 1.1920929e-07f);
    float uLo, uHi, vLo, vHi;
    EXPECT_EQ(c->getParameterCell(1.5f, 0, uLo, uHi, vLo, vHi), 1);
    EXPECT_FLOAT_EQ(uLo, 1);
    EXPECT_FLOAT_EQ(uHi, 2);
    EXPECT_EQ(c->getBreakCount(), 3);
    c->reverse();
    EXPECT_EQ(c->getVertex(0).getPos().x(), 4);
    TestCurve *e = makeCurve(d, {{0, 0, 0, 1}}, {0, 0, 1, 1}, 4);
    EXPECT_TRUE(e->isDegenerate());
}

TEST(GEO_CurveTest, SamplesNodesAndTextures)
{
    CurveDetail d;
    TestCurve *c = makeCurve(d, {{0, 0, 0, 2}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1},
                                 {4, 0, 0, 2}},
                             {0, 0, 0, 0, 1, 2, 2, 2, 2}, 4);
    UT_Vector4 s[8];
    EXPECT_EQ(c->evaluateSamples(3, 5, 1, s, 0), 5);
    UT_Vector4 p;
    c->evaluateAt(1.5f, p);
    EXPECT_EQ(s[3], p);
    EXPECT_FLOAT_EQ(c->sampleParameter(3, 0, 1, 3), 1.5f);
    EXPECT_EQ(c->rebuildNodes(1), 0);
    ASSERT_EQ(c->getNodeCount(), 5);
    EXPECT_FLOAT_EQ(c->node(0).u, 0);
    EXPECT_EQ(c->node(0).pos, UT_Vector4(0, 0, 0, 2));
    auto *copy = static_cast<TestCurve *>(c->copy(0));
    EXPECT_EQ(copy->getNodeCount(), 5);
    c->normalizeWeights();
    EXPECT_FLOAT_EQ(c->getWeight(0), 1);
    EXPECT_FLOAT_EQ(c->getWeight(2), 0.5f);
    float def[3] = {0, 0, 0};
    d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, def, GEO_VERTEX_DICT);
    int uv = d.vertexAttribs().getOffset("uv", 12, GB_ATTRIB_FLOAT);
    EXPECT_EQ(c->setUniformTexture(uv, 0), uv);
    EXPECT_FLOAT_EQ(c->getVertex(2).getData().floatAt(uv)[0], 1.0f);
    EXPECT_EQ(c->setGrevilleTexture(uv, 0), uv);
    EXPECT_FLOAT_EQ(c->getVertex(4).getData().floatAt(uv)[0], 2.0f);
    // Attribute values carried along uniform samples.
    GB_AttribOffsetList list(GB_DICT_VERTEX, 0);
    d.vertexAttribs().getFloatOffsets(list);
    GB_AttributeData vals[3];
    for (GB_AttributeData &v : vals)
        v.reallocate(d.vertexAttribs().getAllocSize());
    UT_Vector4 out[3];
    EXPECT_EQ(c->evaluateUniformWithAttributes(0, 2, 3, out, vals, list, 0), 0);
    EXPECT_NEAR(vals[2].floatAt(uv)[0], 2.0f, 1e-5);
    EXPECT_NEAR(vals[0].floatAt(uv)[0], 0.0f, 1e-5);
}

TEST(GEO_CurveTest, AttachJoinsCurves)
{
    CurveDetail d;
    TestCurve *a = makeCurve(d, {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}},
                             {0, 0, 0, 0, 1, 1, 1, 1}, 4);
    TestCurve *b = makeCurve(d, {{6, 0, 0, 1}, {7, 0, 0, 1}, {8, 0, 0, 1}, {9, 0, 0, 1}},
                             {0, 0, 0, 0, 1, 1, 1, 1}, 4);
    EXPECT_EQ(a->attachCurve(b, 0, 0.5f, 0, 0, nullptr), 0);
    ASSERT_EQ(a->getVertexCount(), 10);
    EXPECT_FALSE(a->isDegenerate());
    EXPECT_FLOAT_EQ(a->getVertex(4).getPos().x(), 4);
    EXPECT_FLOAT_EQ(a->getVertex(5).getPos().x(), 5);
    EXPECT_FLOAT_EQ(a->getVertex(9).getPos().x(), 9);
    TestCurve *c = makeCurve(d, {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}},
                             {0, 0, 0, 0, 1, 1, 1, 1}, 4);
    TestCurve *e = makeCurve(d, {{5, 0, 0, 1}, {7, 0, 0, 1}, {8, 0, 0, 1}, {9, 0, 0, 1}},
                             {0, 0, 0, 0, 1, 1, 1, 1}, 4);
    EXPECT_EQ(c->attachCurve(e, 1, 0.5f, 0, 1, nullptr), 0);
    ASSERT_EQ(c->getVertexCount(), 7);
    EXPECT_FLOAT_EQ(c->getVertex(3).getPos().x(), 4);
    EXPECT_FALSE(c->isDegenerate());
    // The blended join still ends on the second curve's last point.
    const GB_Basis *cb = c->getBasis();
    UT_Vector4 end;
    EXPECT_EQ(c->evaluateAt(cb->getKnot(cb->getLength() - 4), end), 0);
    EXPECT_NEAR(end.x(), 9.0f, 1e-5);
    EXPECT_EQ(c->attachCurve(d.addPoly({0, 1}), 0, 0.5f, 0, 0, nullptr), -1);
}

// End weights 2 and 4 differ: with c = (2 / 4)^(1/5) (n the vertex count,
// not n - 1) every interior weight w(i) becomes w(i) c^i / 2 and both ends
// 1 (numpy from the formula: 1.3058258, 0.18946457, 0.32987698).
TEST(GEO_CurveTest, UnequalEndWeightsNormaliseByThePowerOfTheirRatio)
{
    CurveDetail d;
    TestCurve *c = makeCurve(d, {{0, 0, 0, 2}, {1, 0, 0, 3}, {2, 0, 0, 0.5f}, {3, 0, 0, 1},
                                 {4, 0, 0, 4}},
                             {0, 0, 0, 0, 1, 2, 2, 2, 2}, 4);
    c->normalizeWeights();
    const float want[5] = {1, 1.3058258f, 0.18946457f, 0.32987698f, 1};
    for (unsigned i = 0; i < 5; i++)
        EXPECT_NEAR(c->getWeight(i), want[i], 1e-6) << "vertex " << i;
}

// Joining with a gap and a tangent: for order 4 the two gap vertices sit
// at S = A + t h unit(A - before A) and E = B + t h unit(B - after B), h
// half the distance from A to B (numpy: (3.7905694, 0, 0) and
// (5.2094306, 1, 0) for t = 0.5). A blended join moves A to bias A +
// (1 - bias) B.
TEST(GEO_CurveTest, JoinsPlaceTheirGapAndSeamByTangentAndBias)
{
    CurveDetail d;
    TestCurve *a = makeCurve(d, {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}},
                             {0, 0, 0, 0, 1, 1, 1, 1}, 4);
    TestCurve *b = makeCurve(d, {{6, 1, 0, 1}, {7, 1, 0, 1}, {8, 1, 0, 1}, {9, 1, 0, 1}},
                             {0, 0, 0, 0, 1, 1, 1, 1}, 4);
    ASSERT_EQ(a->attachCurve(b, 0, 0.5f, 0.5f, 0, nullptr), 0);
    ASSERT_EQ(a->getVertexCount(), 10);
    struct Case {
        unsigned vertex;
        UT_Vector4 pos;
    } cases[] = {{3, {3, 0, 0, 1}},
                 {4, {3.7905694f, 0, 0, 1}},
                 {5, {5.2094306f, 1, 0, 1}},
                 {6, {6, 1, 0, 1}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vertex);
        const UT_Vector4 p = a->getVertex(c.vertex).getPos();
        for (int k = 0; k < 4; k++)
            EXPECT_NEAR(p[k], c.pos[k], 1e-5) << "component " << k;
    }
    TestCurve *e = makeCurve(d, {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}},
                             {0, 0, 0, 0, 1, 1, 1, 1}, 4);
    TestCurve *f = makeCurve(d, {{5, 0, 0, 1}, {7, 0, 0, 1}, {8, 0, 0, 1}, {9, 0, 0, 1}},
                             {0, 0, 0, 0, 1, 1, 1, 1}, 4);
    ASSERT_EQ(e->attachCurve(f, 1, 0.25f, 0, 1, nullptr), 0);
    EXPECT_NEAR(e->getVertex(3).getPos().x(), 0.25f * 3 + 0.75f * 5, 1e-6);
}

// Arc length on a straight clamped cubic whose control points run evenly
// from x = 0 to 3 over [0, 1]: the sampled chords add up to 3; an empty
// range is 0, a reversed or out-of-domain one -1.
TEST(GEO_CurveTest, ArcLengthSumsTheChordsOfItsRange)
{
    CurveDetail d;
    TestCurve *c = makeCurve(d, {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}},
                             {0, 0, 0, 0, 1, 1, 1, 1}, 4);
    struct Case {
        float u0, u1;
        int divisions;
        float want;
    } cases[] = {{0, 1, 8, 3}, {0, 1, 0, 3}, {0.5f, 0.5f, 4, 0}, {0.5f, 0.500005f, 4, 0},
                 {0.7f, 0.2f, 4, -1}, {0, 1.5f, 4, -1}, {-0.5f, 1, 4, -1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.u0 << " .. " << k.u1);
        EXPECT_NEAR(c->arcLength(k.u0, k.u1, k.divisions), k.want, 1e-5);
    }
}

TEST(GEO_CurveTest, NodeArrayCapacityAndCount)
{
    CurveDetail d;
    d.nodeCapacity = 3;
    TestCurve *c = bumpCurve(d);
    // A curve made with room for nodes has zeroed records and none in use.
    EXPECT_EQ(c->getNodeCapacity(), 3);
    EXPECT_EQ(c->getNodeCount(), 0);
    EXPECT_EQ(c->node(2).pos, UT_Vector4(0, 0, 0, 0));
    EXPECT_EQ(c->refreshNodes(0, 0), 0);
    EXPECT_EQ(c->getNodeCount(), 0);

    // Rebuilding without resizing fills what fits; resizing gives one node
    // per vertex.
    EXPECT_EQ(c->refreshNodes(0, 1), 0);
    EXPECT_EQ(c->getNodeCapacity(), 3);
    EXPECT_EQ(c->getNodeCount(), 3);
    UT_Vector4 p;
    c->evaluateAt(c->node(2).u, p);
    EXPECT_EQ(c->node(2).pos, p);
    EXPECT_EQ(c->refreshNodes(1, 0), 0);
    EXPECT_EQ(c->getNodeCapacity(), 5);
    EXPECT_EQ(c->getNodeCount(), 5);
    EXPECT_FLOAT_EQ(c->node(4).u, 2);
    EXPECT_EQ(c->node(4).pos, UT_Vector4(4, 0, 0, 1));

    // A moved point shows in the nodes after a refresh of the positions.
    c->getVertex(4).getPt()->setPos(UT_Vector4(4, 5, 0, 1));
    EXPECT_EQ(c->refreshNodePositions(), 0);
    EXPECT_EQ(c->node(4).pos, UT_Vector4(4, 5, 0, 1));

    // The copy of a curve with nodes gets its own; a node past the array is
    // refused.
    auto *copy = static_cast<TestCurve *>(c->copy(0));
    EXPECT_EQ(copy->getNodeCount(), 5);
    EXPECT_EQ(c->updateNode(5), -1);

    // A curve with no vertices frees its array on a resizing rebuild.
    d.nodeCapacity = 2;
    TestCurve *e = makeCurve(d, {}, {0, 0, 0, 0, 1, 1, 1, 1}, 4);
    EXPECT_EQ(e->rebuildNodes(1), 0);
    EXPECT_EQ(e->getNodeCapacity(), 0);
    EXPECT_EQ(e->getNodeCount(), 0);
}

TEST(GEO_CurveTest, WeightChangesMoveTheNodes)
{
    CurveDetail d;
    d.nodeCapacity = 5;
    TestCurve *c = bumpCurve(d);
    ASSERT_EQ(c->rebuildNodes(0), 0);
    ASSERT_FLOAT_EQ(c->node(2).u, 1);
    EXPECT_NEAR(c->node(2).pos.y(), 0.75f, 1e-6);

    // Weight 4 on vertex 2 pulls the curve at u = 1 (basis 0.25, 0.5,
    // 0.25 on vertices 1 to 3) to x = 2, y = 3.6 / 4 = 0.9.
    ASSERT_EQ(c->setWeight(2, 4), 0);
    EXPECT_TRUE(c->isRational());
    EXPECT_NEAR(c->node(2).pos.x(), 2.0f, 1e-5);
    EXPECT_NEAR(c->node(2).pos.y(), 0.9f, 1e-5);

    // Back to equal weights: the nodes return to the plain curve.
    ASSERT_EQ(c->setWeight(2, 1), 0);
    EXPECT_FALSE(c->isRational());
    EXPECT_NEAR(c->node(2).pos.y(), 0.75f, 1e-5);
}

TEST(GEO_CurveTest, ChordTextureFollowsTheControlPolygon)
{
    CurveDetail d;
    float def[3] = {0, 0, 0};
    d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, def, GEO_VERTEX_DICT);
    int uv = d.vertexAttribs().getOffset("uv", 12, GB_ATTRIB_FLOAT);
    auto texture = [&](TestCurve *c) {
        std::vector<float> u;
        for (int i = 0; i < c->getVertexCount(); i++)
            u.push_back(c->getVertex(unsigned(i)).getData().floatAt(uv)[0]);
        return u;
    };
    // Evenly spaced control points on uniform knots: chord lengths agree
    // with the uniform parameters.
    TestCurve *even = makeCurve(d, {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1},
                                    {4, 0, 0, 1}},
                                {0, 0, 0, 0, 1, 2, 2, 2, 2}, 4);
    EXPECT_EQ(even->setChordTexture(uv, 0), uv);
    std::vector<float> chord = texture(even);
    even->setUniformTexture(uv, 0);
    std::vector<float> uniform = texture(even);
    for (size_t i = 0; i < chord.size(); i++)
        EXPECT_NEAR(chord[i], uniform[i], 1e-5) << i;

    // A long last leg pulls the inner parameters towards the start; the
    // ends stay on the domain's ends and the order is kept.
    TestCurve *uneven = makeCurve(d, {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1},
                                      {20, 0, 0, 1}},
                                  {0, 0, 0, 0, 1, 2, 2, 2, 2}, 4);
    EXPECT_EQ(uneven->setChordTexture(uv, 0), uv);
    std::vector<float> u = texture(uneven);
    EXPECT_NEAR(u.front(), 0, 1e-5);
    EXPECT_NEAR(u.back(), 2, 1e-5);
    for (size_t i = 1; i < u.size(); i++)
        EXPECT_GT(u[i], u[i - 1]);
    EXPECT_LT(u[2], 1.0f);

    TestCurve *one = makeCurve(d, {{0, 0, 0, 1}}, {0, 0, 1, 1}, 2);
    EXPECT_EQ(one->setChordTexture(uv, 0), -1);
}

} // namespace

// Worked by hand for the cubic Bezier span at t = 0.5: D1 = (4.5, 0, 0),
// D2 = (0, -12, 0), so D1 x D2 points down z and the curvature vector is
// D2 / |D1|^2 (D1 . D2 = 0).
TEST(GEO_CurveTest, BinormalCurvatureCellsAndBounds)
{
    CurveDetail d;
    TestCurve *c = makeCurve(d, {{0, 0, 0, 1}, {1, 2, 0, 1}, {3, 2, 0, 1}, {4, 0, 0, 1}},
                             {0, 0, 0, 0, 1, 1, 1, 1}, 4);
    UT_Vector3 b, k;
    ASSERT_EQ(c->evaluateBinormal(0.5f, b), 0);
    EXPECT_NEAR(b.z(), -1, 1e-6);
    ASSERT_EQ(c->evaluateCurvature(0.5f, k), 0);
    EXPECT_NEAR(k.y(), -12.0 / 20.25, 1e-5);
    float lo, hi, vlo, vhi;
    EXPECT_EQ(c->getParameterCell(-0.1f, 0.3f, lo, hi, vlo, vhi), 0);
    EXPECT_EQ(c->getParameterCell(1.1f, 0.3f, lo, hi, vlo, vhi), 0);
    EXPECT_FLOAT_EQ(vlo, 0.3f);
    EXPECT_EQ(c->arcLength(0.5f, 0.2f, 4), -1.0f);
    EXPECT_EQ(c->arcLength(0.5f, 0.5f, 4), 0.0f);
    EXPECT_EQ(c->arcLength(-0.5f, 0.5f, 4), -1.0f);
    EXPECT_EQ(c->setWeight(0, 2), -1);
    EXPECT_EQ(c->setWeight(3, 2), -1);
    EXPECT_EQ(c->setWeight(1, 0), 0);
    EXPECT_FLOAT_EQ(c->getWeight(1), 1.1920929e-07f);
}
