#include "geo/GB_Attribute.h"
#include "geo/GB_BasisMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

TEST(GB_BasisMatrixTest, CoefficientTable)
{
    EXPECT_FLOAT_EQ(GB_BasisMatrix::coefficient(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(GB_BasisMatrix::coefficient(1, 3), 1.0f / 6.0f);
    EXPECT_FLOAT_EQ(GB_BasisMatrix::coefficient(2, 3), 1.0f);
    EXPECT_NEAR(GB_BasisMatrix::coefficient(2, 4), 0.5833333, 1e-7);
    EXPECT_NEAR(GB_BasisMatrix::coefficient(3, 4), 1.5, 1e-7);
    EXPECT_NEAR(GB_BasisMatrix::coefficient(3, 9), 0.0500165, 1e-7);
    EXPECT_EQ(GB_BasisMatrix::coefficient(3, 2), 0.0f);
}

// The whole table against k! S(j, k) / j! with the Stirling numbers from
// their explicit sum S(j, k) = (1/k!) sum_i (-1)^i C(k, i) (k - i)^j, and
// the matrices of several orders and steps against F(k, j) h^j. The
// sample tests cannot see the last columns: a step below 1 scales them by
// h^j, so a wrong entry there moves no sample past the rounding.
TEST(GB_BasisMatrixTest, WholeTableAndMatricesFollowTheStirlingNumbers)
{
    double fact[12];
    fact[0] = 1;
    for (int i = 1; i < 12; i++)
        fact[i] = fact[i - 1] * i;
    auto F = [&](int k, int j) {
        if (k == 0)
            return j == 0 ? 1.0 : 0.0;
        if (k > j)
            return 0.0;
        double s = 0;
        for (int i = 0; i <= k; i++)
            s += (i % 2 ? -1 : 1) * fact[k] / (fact[i] * fact[k - i]) * std::pow(k - i, j);
        return s / fact[j];
    };
    for (int k = 0; k < 11; k++)
        for (int j = 0; j < 11; j++) {
            SCOPED_TRACE(::testing::Message() << "F(" << k << ", " << j << ")");
            const double want = F(k, j);
            EXPECT_NEAR(GB_BasisMatrix::coefficient(k, j), want, 1e-6 * std::fabs(want));
        }
    const struct {
        int order;
        float step;
    } cases[] = {{3, 0.5f}, {4, 1.5f}, {7, 0.7f}, {11, 2.0f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "order " << c.order << " step " << c.step);
        GB_BasisMatrix m(c.order, c.step, c.order, c.step / 2);
        EXPECT_EQ(m.matrixU(0, 0), 1.0f);
        for (int k = 1; k < c.order; k++)
            for (int j = k; j < c.order; j++) {
                const double u = F(k, j) * std::pow(double(c.step), j);
                const double v = F(k, j) * std::pow(double(c.step) / 2, j);
                EXPECT_NEAR(m.matrixU(k, j), u, 1e-6 * std::fabs(u)) << k << ", " << j;
                EXPECT_NEAR(m.matrixV(k, j), v, 1e-6 * std::fabs(v)) << k << ", " << j;
            }
    }
}

TEST(GB_BasisMatrixTest, ComputeCachesAndClampsOrders)
{
    GB_BasisMatrix m(4, 0.25f, 0, 0);
    EXPECT_EQ(m.orderU(), 4);
    EXPECT_FLOAT_EQ(m.matrixU(1, 3), 0.25f * 0.25f * 0.25f / 6);
    m.compute(12, 0.5f, 1, 0.5f);
    EXPECT_EQ(m.orderU(), 11);
    EXPECT_EQ(m.orderV(), 1);
    m.compute(3, 0.5f, 3, 0.125f);
    EXPECT_EQ(m.orderV(), 3);
    EXPECT_FLOAT_EQ(m.matrixV(2, 2), 0.125f * 0.125f);
    // Curve callers pass no V order: the V matrix stays as it was, while
    // the order and step asked for are stored as the U ones are.
    m.compute(3, 0.5f, 0, 9.0f);
    EXPECT_EQ(m.orderV(), 0);
    EXPECT_EQ(m.stepV(), 9.0f);
    EXPECT_FLOAT_EQ(m.matrixV(2, 2), 0.125f * 0.125f);
    EXPECT_FLOAT_EQ(m.matrixV(1, 2), 0.125f * 0.125f / 2);
    // A single V term writes only M(0, 0) = 1; the rest of V stays.
    m.compute(3, 0.5f, 1, 9.0f);
    EXPECT_EQ(m.orderV(), 1);
    EXPECT_EQ(m.stepV(), 9.0f);
    EXPECT_EQ(m.matrixV(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(m.matrixV(2, 2), 0.125f * 0.125f);
    // A V order above the largest is stored as 11.
    m.compute(3, 0.5f, 12, 0.25f);
    EXPECT_EQ(m.orderV(), 11);
    EXPECT_FLOAT_EQ(m.matrixV(10, 10), std::pow(0.25f, 10.0f));
}

// A single V term after a three-term V call: the patch is constant along V
// and only the (i, 0) rates may take part.
TEST(GB_BasisMatrixTest, SingleVTermIgnoresAnEarlierVOrder)
{
    GB_BasisMatrix m(2, 0.5f, 3, 0.25f);
    std::vector<UT_Vector4> rates(121, UT_Vector4(0, 0, 0, 0));
    rates[0].assign(1, 0, 0, 1);
    rates[11].assign(2, 0, 0, 0);
    // Rates along V that a stale V matrix would pick up.
    rates[1].assign(100, 0, 0, 0);
    rates[2].assign(100, 0, 0, 0);
    m.compute(2, 0.5f, 1, 1.0f);
    std::vector<UT_Vector4> out(6, UT_Vector4(-1, -1, -1, -1));
    m.evalSurface(3, 2, 0, 0, 2, rates.data(), out.data());
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 2; b++)
            EXPECT_FLOAT_EQ(out[size_t(a * 2 + b)].x(), 1 + 2 * 0.5f * float(a));
}

// A sample count below 2 (zero and negative too) writes the first sample
// only, the span's start point; the slot after it is left alone.
TEST(GB_BasisMatrixTest, CountsBelowTwoWriteTheFirstSampleOnly)
{
    GB_BasisMatrix m(2, 0.5f);
    const UT_Vector4 rates[2] = {UT_Vector4(3, 4, 5, 1), UT_Vector4(1, 0, 0, 0)};
    const float coef[6] = {3, 4, 5, 1, 0, 0};
    for (int n : {1, 0, -3}) {
        SCOPED_TRACE(n);
        UT_Vector4 out[3] = {UT_Vector4(-1, -1, -1, -1), UT_Vector4(-1, -1, -1, -1),
                             UT_Vector4(-1, -1, -1, -1)};
        m.evalCurve(n, 1, rates, out);
        EXPECT_EQ(out[0].x(), -1.0f);
        EXPECT_EQ(out[1].x(), 3.0f);
        EXPECT_EQ(out[1].y(), 4.0f);
        EXPECT_EQ(out[1].w(), 1.0f);
        EXPECT_EQ(out[2].x(), -1.0f);

        UT_Vector3 out3[2] = {UT_Vector3(-1, -1, -1), UT_Vector3(-1, -1, -1)};
        m.forwardDifference(n, 0, coef, out3);
        EXPECT_EQ(out3[0].x(), 3.0f);
        EXPECT_EQ(out3[0].z(), 5.0f);
        EXPECT_EQ(out3[1].x(), -1.0f);
    }
}

// Forward differencing against the polynomial evaluated directly, for a
// table of orders and steps.
TEST(GB_BasisMatrixTest, CurveSamplesMatchThePolynomial)
{
    struct Case {
        int order;
        float step;
        int count;
    } cases[] = {{1, 0.5f, 4}, {2, 0.25f, 5}, {3, 0.1f, 11}, {4, 0.25f, 5}, {4, 0.5f, 4},
                 {6, 0.2f, 6}, {11, 0.1f, 11}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.order);
        // f(t) = sum a_j t^j with a_j = 1 / (j + 1), so f^(j)(0) = j! a_j.
        std::vector<double> a(size_t(c.order));
        for (int j = 0; j < c.order; j++)
            a[size_t(j)] = 1.0 / (j + 1) * (j % 2 ? -1 : 1);
        std::vector<UT_Vector4> rates(size_t(c.order));
        double fact = 1;
        for (int j = 0; j < c.order; j++) {
            if (j)
                fact *= j;
            float v = float(fact * a[size_t(j)]);
            rates[size_t(j)].assign(v, 2 * v, 0, j == 0 ? 1.0f : 0.0f);
        }
        GB_BasisMatrix m(c.order, c.step);
        std::vector<UT_Vector4> out(size_t(c.count + 2));
        m.evalCurve(c.count, 2, rates.data(), out.data());
        std::vector<float> coef(size_t(3 * c.order));
        for (int j = 0; j < c.order; j++)
            for (int k = 0; k < 3; k++)
                coef[size_t(3 * j + k)] = rates[size_t(j)][k];
        std::vector<UT_Vector3> out3(size_t(c.count));
        m.forwardDifference(c.count, 0, coef.data(), out3.data());
        for (int s = 0; s < c.count; s++) {
            double t = s * double(c.step), f = 0;
            for (int j = c.order; j-- > 0;)
                f = f * t + a[size_t(j)];
            EXPECT_NEAR(out[size_t(s + 2)].x(), f, 2e-5) << "sample " << s;
            EXPECT_NEAR(out[size_t(s + 2)].y(), 2 * f, 4e-5);
            EXPECT_EQ(out[size_t(s + 2)].w(), 1.0f);
            EXPECT_NEAR(out3[size_t(s)].x(), f, 2e-5);
        }
    }
}

TEST(GB_BasisMatrixTest, CubicExamples)
{
    GB_BasisMatrix m(4, 0.25f);
    float line[12] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    UT_Vector3 out[5];
    m.forwardDifference(5, 0, line, out);
    for (int i = 0; i < 5; i++)
        EXPECT_FLOAT_EQ(out[i].x(), 0.25f * float(i));
    m.compute(4, 0.5f);
    float cube[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0};
    m.forwardDifference(4, 0, cube, out);
    EXPECT_FLOAT_EQ(out[1].x(), 0.125f);
    EXPECT_FLOAT_EQ(out[2].x(), 1.0f);
    EXPECT_FLOAT_EQ(out[3].x(), 3.375f);
    // One sample writes only the first slot.
    out[1].assign(9, 9, 9);
    m.forwardDifference(1, 0, cube, out);
    EXPECT_EQ(out[1].x(), 9.0f);
}

TEST(GB_BasisMatrixTest, SurfaceSamplesLandAtTheirSlots)
{
    // f(u, v) = 1 + 2u + 3v + 4uv: rates (0,0) 1, (1,0) 2, (0,1) 3, (1,1) 4.
    std::vector<UT_Vector4> rates(121, UT_Vector4(0, 0, 0, 0));
    rates[0].assign(1, 0, 0, 1);
    rates[11].assign(2, 0, 0, 0);
    rates[1].assign(3, 0, 0, 0);
    rates[12].assign(4, 0, 0, 0);
    GB_BasisMatrix m(2, 0.5f, 2, 0.25f);
    std::vector<UT_Vector4> out(60, UT_Vector4(-1, -1, -1, -1));
    m.evalSurface(3, 2, 1, 5, 10, rates.data(), out.data());
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 2; b++) {
            float u = 0.5f * a, v = 0.25f * b;
            EXPECT_FLOAT_EQ(out[size_t((1 + a) * 10 + 5 + b)].x(), 1 + 2 * u + 3 * v + 4 * u * v);
        }
    EXPECT_EQ(out[14].x(), -1.0f);
    EXPECT_EQ(out[17].x(), -1.0f);
}

// A bicubic-by-quadratic patch: every sample equals the polynomial, so the
// mixed differences of both directions are combined in the right order.
TEST(GB_BasisMatrixTest, SurfaceSamplesMatchTheBivariatePolynomial)
{
    // f(u, v) = sum a[k][l] u^k v^l; the mixed rate (k, l) is k! l! a[k][l].
    const double a[4][3] = {{0.5, -1, 2}, {1, 0.25, -0.5}, {-2, 1.5, 1}, {0.75, -1, 0.5}};
    const double fact[4] = {1, 1, 2, 6};
    std::vector<UT_Vector4> rates(121, UT_Vector4(0, 0, 0, 0));
    for (int k = 0; k < 4; k++)
        for (int l = 0; l < 3; l++)
            rates[size_t(k * 11 + l)].assign(float(fact[k] * fact[l] * a[k][l]), 0, 0, 0);
    // A value block steps along with a second polynomial: g = f with the
    // coefficients mirrored in u.
    GB_AttribOffsetList list(GB_DICT_POINT, 0);
    list.append(0);
    std::unique_ptr<GB_AttributeData[]> rateValues(new GB_AttributeData[121]);
    for (int i = 0; i < 121; i++) {
        rateValues[i].reallocate(4);
        *rateValues[i].floatAt(0) = 0;
    }
    for (int k = 0; k < 4; k++)
        for (int l = 0; l < 3; l++)
            *rateValues[k * 11 + l].floatAt(0) = float(fact[k] * fact[l] * a[3 - k][l]);
    const float hu = 0.2f, hv = 0.3f;
    const int nu = 6, nv = 4;
    GB_BasisMatrix m(4, hu, 3, hv);
    std::vector<UT_Vector4> out(size_t(nu * nv)), withValues(size_t(nu * nv));
    std::unique_ptr<GB_AttributeData[]> values(new GB_AttributeData[nu * nv]);
    for (int i = 0; i < nu * nv; i++)
        values[i].reallocate(4);
    m.evalSurface(nu, nv, 0, 0, nv, rates.data(), out.data());
    m.evalSurfaceAttribs(nu, nv, 0, 0, nv, rates.data(), withValues.data(), rateValues.get(),
                         values.get(), list, 4);
    for (int i = 0; i < nu; i++)
        for (int j = 0; j < nv; j++) {
            SCOPED_TRACE(i * 10 + j);
            const double u = i * double(hu), v = j * double(hv);
            double f = 0, g = 0;
            for (int k = 0; k < 4; k++)
                for (int l = 0; l < 3; l++) {
                    f += a[k][l] * std::pow(u, k) * std::pow(v, l);
                    g += a[3 - k][l] * std::pow(u, k) * std::pow(v, l);
                }
            EXPECT_NEAR(out[size_t(i * nv + j)].x(), f, 1e-4);
            EXPECT_NEAR(withValues[size_t(i * nv + j)].x(), f, 1e-4);
            EXPECT_NEAR(*values[i * nv + j].floatAt(0), g, 1e-4);
        }
}

TEST(GB_BasisMatrixTest, AttributesAreSteppedWithThePositions)
{
    GB_AttribOffsetList list(GB_DICT_POINT, 0);
    list.append(4);
    GB_AttributeData rateAttr[2], outAttr[3];
    for (auto &b : rateAttr)
        b.reallocate(8);
    for (auto &b : outAttr)
        b.reallocate(8);
    *rateAttr[0].intAt(0) = 77;
    *rateAttr[0].floatAt(4) = 1;
    *rateAttr[1].intAt(0) = 5;
    *rateAttr[1].floatAt(4) = 2;
    UT_Vector4 rates[2] = {UT_Vector4(0, 0, 0, 1), UT_Vector4(1, 0, 0, 0)};
    UT_Vector4 out[3];
    GB_BasisMatrix m(2, 0.5f);
    m.evalCurveAttribs(3, 0, rates, out, rateAttr, outAttr, list, 8);
    for (int s = 0; s < 3; s++) {
        EXPECT_FLOAT_EQ(out[s].x(), 0.5f * float(s));
        EXPECT_FLOAT_EQ(*outAttr[s].floatAt(4), 1 + float(s));
        EXPECT_EQ(*outAttr[s].intAt(0), 77);
    }
    // No samples asked still gives the first, with its values.
    UT_Vector4 one[3] = {UT_Vector4(-1, -1, -1, -1), UT_Vector4(-1, -1, -1, -1),
                         UT_Vector4(-1, -1, -1, -1)};
    *outAttr[1].floatAt(4) = -1;
    *outAttr[2].floatAt(4) = -1;
    m.evalCurveAttribs(0, 1, rates, one, rateAttr, outAttr, list, 8);
    EXPECT_EQ(one[1].x(), 0.0f);
    EXPECT_EQ(one[1].w(), 1.0f);
    EXPECT_EQ(*outAttr[1].floatAt(4), 1.0f);
    EXPECT_EQ(one[2].x(), -1.0f);
    EXPECT_EQ(*outAttr[2].floatAt(4), -1.0f);
}

// The curve and surface forms share the value blocks of a thread: a curve
// run first must not leave the surface's blocks unallocated.
TEST(GB_BasisMatrixTest, CurveThenSurfaceValueBlocks)
{
    GB_AttribOffsetList list(GB_DICT_POINT, 0);
    list.append(0);
    const int size = 12;
    std::vector<UT_Vector4> rates(121, UT_Vector4(0, 0, 0, 0));
    rates[0].assign(1, 0, 0, 1);
    rates[11].assign(2, 0, 0, 0);
    rates[1].assign(3, 0, 0, 0);
    std::unique_ptr<GB_AttributeData[]> ra(new GB_AttributeData[121]), out(new GB_AttributeData[6]);
    for (int i = 0; i < 121; i++) {
        ra[i].reallocate(size);
        *ra[i].floatAt(0) = 0;
    }
    *ra[0].floatAt(0) = 1;
    *ra[11].floatAt(0) = 2;
    *ra[1].floatAt(0) = 3;
    for (int i = 0; i < 6; i++)
        out[i].reallocate(size);
    std::vector<UT_Vector4> pos(6);
    GB_BasisMatrix m(2, 0.5f, 2, 0.25f);
    m.evalCurveAttribs(3, 0, rates.data(), pos.data(), ra.get(), out.get(), list, size);
    m.evalSurfaceAttribs(3, 2, 0, 0, 2, rates.data(), pos.data(), ra.get(), out.get(), list, size);
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 2; b++) {
            float u = 0.5f * float(a), v = 0.25f * float(b);
            EXPECT_FLOAT_EQ(*out[a * 2 + b].floatAt(0), 1 + 2 * u + 3 * v);
            EXPECT_FLOAT_EQ(pos[size_t(a * 2 + b)].x(), 1 + 2 * u + 3 * v);
        }
}

// A surface run with smaller value blocks between two curve runs with
// larger ones must leave the curve's blocks large enough (the sanitized
// build sees a copy past a shrunk block).
TEST(GB_BasisMatrixTest, SurfaceBetweenCurvesKeepsTheCurveBlocksLarge)
{
    GB_AttribOffsetList list(GB_DICT_POINT, 0);
    list.append(60);
    // Sizes of their own pool slot classes, so that the freed blocks of
    // this test sit in no slab the pool tests count.
    const int big = 100, small = 70;
    std::vector<UT_Vector4> rates(121, UT_Vector4(0, 0, 0, 0));
    rates[0].assign(1, 0, 0, 1);
    rates[1].assign(2, 0, 0, 0);
    std::unique_ptr<GB_AttributeData[]> ra(new GB_AttributeData[121]), out(new GB_AttributeData[6]);
    auto fill = [&](int size) {
        for (int i = 0; i < 121; i++) {
            ra[i].reallocate(size);
            std::memset(ra[i].data(), 0, size_t(size));
        }
        for (int i = 0; i < 6; i++)
            out[i].reallocate(size);
    };
    std::vector<UT_Vector4> pos(6);
    GB_BasisMatrix m(2, 0.5f, 2, 0.25f);
    fill(big);
    *ra[0].floatAt(60) = 1;
    *ra[1].floatAt(60) = 2;
    m.evalCurveAttribs(3, 0, rates.data(), pos.data(), ra.get(), out.get(), list, big);
    GB_AttribOffsetList near(GB_DICT_POINT, 0);
    near.append(0);
    fill(small);
    m.evalSurfaceAttribs(3, 2, 0, 0, 2, rates.data(), pos.data(), ra.get(), out.get(), near,
                         small);
    fill(big);
    *ra[0].floatAt(60) = 1;
    *ra[1].floatAt(60) = 2;
    m.evalCurveAttribs(3, 0, rates.data(), pos.data(), ra.get(), out.get(), list, big);
    for (int s = 0; s < 3; s++)
        EXPECT_FLOAT_EQ(*out[s].floatAt(60), 1 + 2 * 0.5f * float(s));
}

} // namespace
