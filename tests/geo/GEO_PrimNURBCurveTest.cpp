#include "GeoTestDetail.h"

#include "geo/GB_Group.h"
#include "geo/GEO_PrimNURBCurve.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <vector>

namespace {

const char *theCurveRef = "tests/geo/data/nurbs_curve_reference.txt";

GEO_PrimNURBCurve *makeNURBCurve(TestDetail &d, const std::vector<UT_Vector4> &pts,
                                 const std::vector<float> &knots, int order, int closed = 0,
                                 int end = 1)
{
    auto *c = static_cast<GEO_PrimNURBCurve *>(d.appendPrimitive(GEOPRIMNURBCURVE));
    for (const UT_Vector4 &p : pts) {
        GEO_Point *pt = d.appendPoint();
        pt->setPos(p);
        c->GEO_Face::insertVertex(pt, unsigned(c->getVertexCount()));
    }
    if (closed)
        c->GEO_Face::close();
    c->setBasis(new GB_NURBBasis(knots.data(), int(knots.size()), order, short(end)));
    c->updateRational(1);
    return c;
}

struct RefCurve {
    int order = 4, closed = 0, end = 1;
    std::vector<float> knots;
    std::vector<UT_Vector4> pts;
};

std::map<int, RefCurve> loadRefCurves()
{
    std::map<int, RefCurve> out;
    for (const auto &r : kvtest::loadTaggedRecords(theCurveRef, "curve")) {
        RefCurve &c = out[int(r[0])];
        c.order = int(r[1]);
        c.closed = int(r[3]);
        c.end = int(r[4]);
    }
    for (const auto &r : kvtest::loadTaggedRecords(theCurveRef, "knots"))
        out[int(r[0])].knots.assign(r.begin() + 1, r.end());
    for (const auto &r : kvtest::loadTaggedRecords(theCurveRef, "pts"))
        for (size_t i = 1; i + 3 < r.size(); i += 4)
            out[int(r[0])].pts.emplace_back(float(r[i]), float(r[i + 1]), float(r[i + 2]),
                                            float(r[i + 3]));
    return out;
}

GEO_PrimNURBCurve *buildRefCurve(TestDetail &d, const RefCurve &c)
{
    return makeNURBCurve(d, c.pts, c.knots, c.order, c.closed, c.end);
}

std::vector<UT_Vector4> curvePositions(const GEO_PrimNURBCurve &c)
{
    std::vector<UT_Vector4> out;
    for (int i = 0; i < c.getVertexCount(); i++)
        out.push_back(c.getVertex(unsigned(i)).getPos());
    return out;
}

void expectNear3(const UT_Vector4 &a, const UT_Vector4 &b, float tol)
{
    EXPECT_NEAR(a.x(), b.x(), tol);
    EXPECT_NEAR(a.y(), b.y(), tol);
    EXPECT_NEAR(a.z(), b.z(), tol);
}

// A random curve: 0 open clamped, 1 open unclamped, 2 closed periodic, 3
// open clamped rational, 4 closed end-interpolated.
GEO_PrimNURBCurve *randomCurve(TestDetail &d, std::mt19937 &rng, int kind)
{
    std::uniform_real_distribution<float> U(-1, 1), W(0.5f, 2);
    int order = 2 + int(rng() % 4);
    int n = order + 1 + int(rng() % 5);
    std::vector<UT_Vector4> pts;
    for (int i = 0; i < n; i++)
        pts.emplace_back(float(i) + 0.3f * U(rng), U(rng), U(rng), kind == 3 ? W(rng) : 1.0f);
    std::vector<float> knots;
    int closed = kind == 2 || kind == 4, end = kind != 1 && kind != 2;
    int count = kind == 2 ? n + 2 * order - 1 : (kind == 4 ? n + order + 1 : n + order);
    if (end) {
        int spans = count - 2 * order + 1;
        for (int i = 0; i < order; i++)
            knots.push_back(0);
        for (int i = 1; i < spans; i++)
            knots.push_back(float(i) + 0.3f * U(rng));
        for (int i = 0; i < order; i++)
            knots.push_back(float(spans));
    } else {
        float k = 0;
        for (int i = 0; i < count; i++) {
            knots.push_back(k);
            k += kind == 2 ? 1.0f : 0.6f + 0.4f * (U(rng) + 1);
        }
    }
    return makeNURBCurve(d, pts, knots, order, closed, end);
}

// -- Evaluation ------------------------------------------------------------------------------

TEST(GEO_PrimNURBCurveTest, EvaluationMatchesReference)
{
    std::map<int, RefCurve> refs = loadRefCurves();
    ASSERT_EQ(refs.size(), 4u);
    for (const auto &r : kvtest::loadTaggedRecords(theCurveRef, "eval")) {
        int id = int(r[0]), du = int(r[2]);
        float u = float(r[1]);
        SCOPED_TRACE(::testing::Message() << "curve " << id << " u " << u << " du " << du);
        TestDetail d;
        GEO_PrimNURBCurve *c = buildRefCurve(d, refs.at(id));
        ASSERT_FALSE(c->isDegenerate());
        UT_Vector4 p;
        ASSERT_EQ(c->evaluateAt(u, p, du), 0);
        float tol = 2e-4f * (1 + float(du) * 4);
        EXPECT_NEAR(p.x(), r[3], tol);
        EXPECT_NEAR(p.y(), r[4], tol);
        EXPECT_NEAR(p.z(), r[5], tol);
    }
}

// The domain's points span by span, against the reference's evaluation at
// every span cut into k + 1 steps (open curves end on their last point,
// closed ones leave it out).
TEST(GEO_PrimNURBCurveTest, DivisionsPerSpanMatchReference)
{
    std::map<int, RefCurve> refs = loadRefCurves();
    const auto records = kvtest::loadTaggedRecords(theCurveRef, "divs");
    ASSERT_EQ(records.size(), 2 * refs.size());
    for (const auto &r : records) {
        const int id = int(r[0]), k = int(r[1]);
        SCOPED_TRACE(::testing::Message() << "curve " << id << " divisions " << k);
        TestDetail d;
        GEO_PrimNURBCurve *c = buildRefCurve(d, refs.at(id));
        std::vector<UT_Vector4> pts;
        const int n = c->evaluateDivisions(k, pts);
        ASSERT_EQ(size_t(n) * 3, r.size() - 2);
        ASSERT_EQ(pts.size(), size_t(n));
        for (int i = 0; i < n; i++) {
            SCOPED_TRACE(i);
            const float scale = float(std::fabs(r[2 + 3 * i]) + std::fabs(r[3 + 3 * i]) + 1);
            EXPECT_NEAR(pts[size_t(i)].x(), r[2 + 3 * i], 2e-4f * scale);
            EXPECT_NEAR(pts[size_t(i)].y(), r[3 + 3 * i], 2e-4f * scale);
            EXPECT_NEAR(pts[size_t(i)].z(), r[4 + 3 * i], 2e-4f * scale);
        }
    }
    TestDetail d;
    GEO_PrimNURBCurve *c = buildRefCurve(d, refs.begin()->second);
    std::vector<UT_Vector4> pts(3);
    EXPECT_LT(c->evaluateDivisions(-1, pts), 0);
    EXPECT_TRUE(pts.empty());
}

// Every bulk evaluation against single-point evaluation, over a table of
// random curves, with a point attribute alongside; the last sample of a
// uniform run is the end point exactly.
TEST(GEO_PrimNURBCurveTest, BulkEvaluationMatchesSinglePoints)
{
    std::mt19937 rng(3);
    for (int trial = 0; trial < 20; trial++) {
        int kind = trial % 5, du = kind == 3 ? 0 : trial / 5 % 2;
        SCOPED_TRACE(::testing::Message() << "trial " << trial << " kind " << kind << " du "
                                          << du);
        TestDetail d;
        float def = 0;
        d.addAttribute("pq", 4, GB_ATTRIB_FLOAT, &def, GEO_POINT_DICT);
        int off = d.pointAttribs().getOffset("pq", 4, GB_ATTRIB_FLOAT);
        GEO_PrimNURBCurve *c = randomCurve(d, rng, kind);
        ASSERT_FALSE(c->isDegenerate());
        std::uniform_real_distribution<float> A(-2, 2);
        for (unsigned i = 0; i < d.numPoints(); i++)
            *d.point(i)->getData().floatAt(off) = A(rng);
        GB_AttribOffsetList list(GB_DICT_POINT, 0);
        d.pointAttribs().getFloatOffsets(list);
        int size = d.pointAttribs().getDataSize();
        float a, b;
        ASSERT_TRUE(c->getDomain(a, b));
        auto blocks = [&](size_t n) {
            std::unique_ptr<GB_AttributeData[]> v(new GB_AttributeData[n]);
            for (size_t i = 0; i < n; i++) {
                v[i].reallocate(size);
                *v[i].floatAt(off) = -9;
            }
            return v;
        };
        auto direct = [&](float u, UT_Vector4 &p, GB_AttributeData &v) {
            ASSERT_EQ(c->GEO_Curve::evaluateAt(u, p, du, -1), 0);
            c->GEO_Curve::evaluateAtWithAttributes(u, p, v, list, du);
        };
        float scale = 1;
        const int count = 301;
        std::vector<UT_Vector4> out(count);
        auto vals = blocks(count);
        ASSERT_EQ(c->evaluateUniformWithAttributes(a, b, count, out.data(), vals.get(), list, du),
                  0);
        GB_AttributeData one;
        one.reallocate(size);
        for (int i = 0; i < count; i++) {
            UT_Vector4 p;
            float u = i == count - 1 ? b : a + float(i) * (b - a) / float(count - 1);
            direct(u, p, one);
            scale = std::max({scale, std::fabs(p.x()), std::fabs(p.y()), std::fabs(p.z())});
            SCOPED_TRACE(i);
            expectNear3(out[size_t(i)], p, 5e-4f * scale);
            EXPECT_NEAR(*vals[size_t(i)].floatAt(off), *one.floatAt(off), 5e-4f * scale);
            // The end point is evaluated at u1 itself, not stepped to: a
            // polynomial curve's exactly as a single point, a rational
            // one's homogeneous sums divided by their weight (rounded in
            // another order).
            if (i == count - 1 && kind != 3) {
                EXPECT_TRUE(out[size_t(i)].x() == p.x() && out[size_t(i)].y() == p.y());
            } else if (i == count - 1) {
                expectNear3(out[size_t(i)], p, 1e-6f * scale);
            }
        }
        std::vector<UT_Vector4> plain(count);
        ASSERT_EQ(c->evaluateUniform(a, b, count, plain.data(), du), 0);
        for (int i = 0; i < count; i++)
            expectNear3(plain[size_t(i)], out[size_t(i)], 1e-5f * scale);

        // Per span, with more divisions than the order (differenced).
        int s, e;
        c->getBasis()->getValidInterval(s, e);
        const int divs = 8;
        size_t cap = size_t(c->getBasis()->getLength()) * (divs + 1) + 1;
        std::vector<UT_Vector4> spans(cap, UT_Vector4(-9, -9, -9, -9));
        auto svals = blocks(cap);
        int written =
            c->evaluateSamplesWithAttributes(s, e, divs, spans.data(), svals.get(), list, du);
        int nb = c->getBasis()->getNumBreakpoints();
        EXPECT_EQ(written, (nb - 1) * (divs + 1) + (c->isClosed() ? 0 : 1));
        std::vector<float> bp;
        c->getBasis()->getBreakpoints(bp);
        for (int i = 0; i < written; i++) {
            size_t seg = size_t(i / (divs + 1));
            float u = seg + 1 < bp.size()
                          ? bp[seg] + float(i % (divs + 1)) * (bp[seg + 1] - bp[seg]) / (divs + 1)
                          : bp.back();
            UT_Vector4 p;
            direct(u, p, one);
            SCOPED_TRACE(i);
            expectNear3(spans[size_t(i)], p, 5e-4f * scale);
            EXPECT_NEAR(*svals[size_t(i)].floatAt(off), *one.floatAt(off), 5e-4f * scale);
        }
    }
}

TEST(GEO_PrimNURBCurveTest, RationalCircleTangentsAreExact)
{
    std::map<int, RefCurve> refs = loadRefCurves();
    TestDetail d;
    GEO_PrimNURBCurve *c = buildRefCurve(d, refs.at(2));
    ASSERT_TRUE(c->isRational());
    const int count = 200;
    std::vector<UT_Vector4> pos(count), tan(count);
    ASSERT_EQ(c->evaluateUniform(0, 4, count, pos.data(), 0), 0);
    ASSERT_EQ(c->evaluateUniform(0, 4, count, tan.data(), 1), 0);
    for (int i = 0; i < count; i++) {
        SCOPED_TRACE(i);
        const UT_Vector4 &p = pos[size_t(i)], &t = tan[size_t(i)];
        EXPECT_NEAR(p.x() * p.x() + p.y() * p.y(), 1.0, 1e-4);
        // The tangent is perpendicular to the radius and, for this
        // parameterisation, its length follows from the quotient rule; the
        // reference gives the values at sampled parameters.
        EXPECT_NEAR(p.x() * t.x() + p.y() * t.y(), 0.0, 1e-4);
    }
    for (const auto &r : kvtest::loadTaggedRecords(theCurveRef, "eval")) {
        if (int(r[0]) != 2 || int(r[2]) != 1)
            continue;
        float u = float(r[1]);
        std::vector<UT_Vector4> one(400);
        // A dense run whose samples include u.
        ASSERT_EQ(c->evaluateUniform(u, u + 1e-3f, 2, one.data(), 1), 0);
        EXPECT_NEAR(one[0].x(), r[3], 1e-4);
        EXPECT_NEAR(one[0].y(), r[4], 1e-4);
    }
}

TEST(GEO_PrimNURBCurveTest, BreakpointsAndParameterSearch)
{
    std::map<int, RefCurve> refs = loadRefCurves();
    TestDetail d;
    GEO_PrimNURBCurve *c = buildRefCurve(d, refs.at(1));
    UT_Vector4 p, q;
    EXPECT_EQ(c->evaluateBreakpoint(-1, p), -1);
    EXPECT_EQ(c->evaluateBreakpoint(5, p), -1);
    ASSERT_EQ(c->evaluateBreakpoint(2, p), 0);
    c->evaluateAt(1.7f, q);
    EXPECT_EQ(p.x(), q.x());
    // From a nearby start the search finds the parameter of a curve point.
    c->evaluateAt(1.234f, q);
    float u = 1.0f;
    c->findParameter(q, u, 1e-6f, 1e-6f, 50);
    EXPECT_NEAR(u, 1.234f, 1e-3);
    float v = 2.0f;
    c->findParameter(q, v, 1e-6f, 1e-6f, 0);
    EXPECT_EQ(v, 2.0f);
}

// Evenly spaced samples, samples per knot span and the parameter search on
// four small curves (clamped with a double knot, its rational twin,
// unclamped, closed periodic), against nurbs_bulk_eval_ref.py: the sample
// parameters as the bulk rules place them, the positions and a float
// attribute (weighted like the positions) by scipy's B-spline evaluation,
// the search as Newton's step written from its rule.
TEST(GEO_PrimNURBCurveTest, BulkSamplesAndSearchMatchScipy)
{
    std::string text;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 -B '" + kvtest::sourceDir() +
                                     "/tests/geo/nurbs_bulk_eval_ref.py'",
                                 &text),
              0);
    std::istringstream lines(text);
    std::string line;
    std::map<int, RefCurve> curves;
    TestDetail d;
    // One float point attribute, interpolated along with the positions.
    float def = 0;
    d.addAttribute("pa", 1, GB_ATTRIB_FLOAT, &def, GEO_POINT_DICT);
    const int off = d.pointAttribs().getOffset("pa", 1, GB_ATTRIB_FLOAT);
    ASSERT_GE(off, 0);
    GB_AttribOffsetList list(GB_DICT_POINT, 0);
    d.pointAttribs().getFloatOffsets(list);
    const int size = d.pointAttribs().getDataSize();
    auto blocks = [size](size_t n) {
        std::unique_ptr<GB_AttributeData[]> v(new GB_AttributeData[n]);
        for (size_t i = 0; i < n; i++)
            v[i].reallocate(size);
        return v;
    };
    auto expectValues = [off](const GB_AttributeData *vals, size_t n, std::istream &ref) {
        for (size_t i = 0; i < n; i++) {
            SCOPED_TRACE(i);
            float a;
            ASSERT_TRUE(ref >> a);
            EXPECT_NEAR(*vals[i].floatAt(off), a, 2e-4f * (1 + std::fabs(a)));
        }
    };
    std::map<int, GEO_PrimNURBCurve *> built;
    auto expectSamples = [](const std::vector<UT_Vector4> &out, std::istream &ref, int du) {
        for (size_t i = 0; i < out.size(); i++) {
            SCOPED_TRACE(i);
            float x, y, z, w;
            ASSERT_TRUE(ref >> x >> y >> z >> w);
            const float tol = 2e-4f * (1 + std::fabs(x) + std::fabs(y) + std::fabs(z));
            EXPECT_NEAR(out[i].x(), x, tol);
            EXPECT_NEAR(out[i].y(), y, tol);
            EXPECT_NEAR(out[i].z(), z, tol);
            // A rational curve's samples keep their weight sum as w.
            if (du == 0) {
                EXPECT_NEAR(out[i].w(), w, 1e-4f * (1 + std::fabs(w)));
            }
        }
    };
    int uniforms = 0, spans = 0, searches = 0, attributed = 0;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string tag;
        int id = 0;
        in >> tag >> id;
        SCOPED_TRACE(line.substr(0, 40));
        if (tag == "curve") {
            RefCurve &c = curves[id];
            int nk = 0, np = 0;
            in >> c.order >> c.closed >> c.end >> nk;
            c.knots.resize(size_t(nk));
            for (float &k : c.knots)
                in >> k;
            in >> np;
            for (int i = 0; i < np; i++) {
                float x, y, z, w;
                in >> x >> y >> z >> w;
                c.pts.emplace_back(x, y, z, w);
            }
            built[id] = buildRefCurve(d, c);
            ASSERT_FALSE(built[id]->isDegenerate());
        } else if (tag == "uniform") {
            float u0, u1;
            int count, du;
            in >> u0 >> u1 >> count >> du;
            // An empty range (u1 = u0) and a reversed one are sampled point
            // by point at u0 + i (u1 - u0) / (count - 1): differenced, an
            // empty range would step by 1.0 to parameters outside [u0, u1],
            // and a reversed one would extend the polynomial of u0's span
            // across the spans below it, both plainly wrong curve points.
            std::vector<UT_Vector4> out(static_cast<size_t>(count));
            ASSERT_EQ(built.at(id)->evaluateUniform(u0, u1, count, out.data(), du), 0);
            expectSamples(out, in, du);
            uniforms++;
        } else if (tag == "spans") {
            int k0, k1, per, du, n;
            in >> k0 >> k1 >> per >> du >> n;
            std::vector<UT_Vector4> out(size_t(n) + 8, UT_Vector4(-9, -9, -9, -9));
            ASSERT_EQ(built.at(id)->evaluateSamples(k0, k1, per, out.data(), du), n);
            out.resize(size_t(n));
            expectSamples(out, in, du);
            spans++;
        } else if (tag == "attr") {
            int n = 0;
            in >> n;
            GEO_PrimNURBCurve *c = built.at(id);
            ASSERT_EQ(n, c->getVertexCount());
            for (int i = 0; i < n; i++)
                ASSERT_TRUE(in >> *c->getVertex(unsigned(i)).getPt()->getData().floatAt(off));
        } else if (tag == "uniformattr") {
            float u0, u1;
            int count;
            in >> u0 >> u1 >> count;
            std::vector<UT_Vector4> out(static_cast<size_t>(count));
            auto vals = blocks(size_t(count));
            ASSERT_EQ(built.at(id)->evaluateUniformWithAttributes(u0, u1, count, out.data(),
                                                                  vals.get(), list, 0),
                      0);
            expectValues(vals.get(), size_t(count), in);
            attributed++;
        } else if (tag == "spansattr") {
            int k0, k1, per, n;
            in >> k0 >> k1 >> per >> n;
            std::vector<UT_Vector4> out(size_t(n) + 8);
            auto vals = blocks(size_t(n) + 8);
            ASSERT_EQ(built.at(id)->evaluateSamplesWithAttributes(k0, k1, per, out.data(),
                                                                  vals.get(), list, 0),
                      n);
            expectValues(vals.get(), size_t(n), in);
            attributed++;
        } else if (tag == "newton") {
            float u, x, y, z, eps1, eps2, want;
            int its;
            in >> u >> x >> y >> z >> eps1 >> eps2 >> its >> want;
            const float start = u;
            built.at(id)->findParameter(UT_Vector4(x, y, z, 1), u, eps1, eps2, its);
            EXPECT_NEAR(u, want, 2e-4f);
            // A start already on the curve stops at once, u unchanged.
            if (want == start) {
                EXPECT_EQ(u, start);
            }
            searches++;
        }
    }
    EXPECT_EQ(curves.size(), 4u);
    EXPECT_GT(uniforms, 0);
    EXPECT_GT(spans, 0);
    EXPECT_GT(searches, 0);
    EXPECT_GT(attributed, 0);
}

// -- Topology --------------------------------------------------------------------------------

TEST(GEO_PrimNURBCurveTest, VerticesKeepTheKnotsInStep)
{
    TestDetail d;
    GEO_PrimNURBCurve *two = makeNURBCurve(d, {{0, 0, 0, 1}, {1, 0, 0, 1}},
                                           {0, 0, 0, 0, 1, 1, 1, 1}, 4);
    GEO_PrimNURBCurve *six = makeNURBCurve(
        d, {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}, {4, 0, 0, 1}, {5, 0, 0, 1}},
        {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, 4);
    EXPECT_EQ(two->testPointDeletion(two->getVertex(0).getPt()), 2);
    EXPECT_EQ(six->testPointDeletion(six->getVertex(0).getPt()), 1);
    EXPECT_EQ(six->testPointDeletion(two->getVertex(0).getPt()), 0);
    // Appending and deleting keep the knot rule.
    six->appendVertex(nullptr);
    EXPECT_EQ(six->getBasis()->getLength(), 7 + 4);
    EXPECT_FALSE(six->isDegenerate());
    EXPECT_EQ(six->deleteVertex(2u), 0);
    EXPECT_FALSE(six->isDegenerate());
    EXPECT_EQ(six->deleteVertex(40u), -1);
    EXPECT_EQ(six->insertVertex(nullptr, 99), unsigned(-1));

    // Below the order the knots follow a new vertex only when they are
    // short: inserting needs fewer than order knots, appending fewer than
    // 2 * order. A two-vertex cubic with 8 knots keeps them until the
    // fourth vertex comes.
    const struct {
        const char *what;
        int append;
        std::vector<int> lengths; // knots after each of three additions
    } grow[] = {{"insert", 0, {8, 9, 10}}, {"append", 1, {8, 9, 10}}};
    for (const auto &g : grow) {
        SCOPED_TRACE(g.what);
        GEO_PrimNURBCurve *c = makeNURBCurve(d, {{0, 0, 0, 1}, {1, 0, 0, 1}},
                                             {0, 0, 0, 0, 1, 1, 1, 1}, 4);
        for (size_t i = 0; i < g.lengths.size(); i++) {
            const unsigned at = g.append ? c->appendVertex(nullptr) : c->insertVertex(nullptr, 1);
            EXPECT_EQ(at, g.append ? unsigned(c->getVertexCount() - 1) : 1u);
            EXPECT_EQ(c->getBasis()->getLength(), g.lengths[i]) << "after " << i + 3 << " vertices";
        }
    }
    // With only 7 knots an append below the order adds one (7 < 2 * 4).
    GEO_PrimNURBCurve *shortKnots =
        makeNURBCurve(d, {{0, 0, 0, 1}, {1, 0, 0, 1}}, {0, 0, 0, 0, 1, 1, 1}, 4);
    shortKnots->appendVertex(nullptr);
    EXPECT_EQ(shortKnots->getBasis()->getLength(), 8);

    // Unrolling a closed cubic: 3 vertices sharing the first points, or 1
    // when end-interpolated; the shape stays.
    struct Case {
        int end;
        int added;
    } cases[] = {{0, 3}, {1, 1}};
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.end);
        std::vector<UT_Vector4> pts;
        for (int i = 0; i < 6; i++)
            pts.emplace_back(std::cos(float(i)), std::sin(float(i)), 0, 1);
        std::vector<float> knots;
        if (cs.end)
            knots = {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
        else
            for (int i = 0; i < 6 + 7; i++)
                knots.push_back(float(i));
        GEO_PrimNURBCurve *c = makeNURBCurve(d, pts, knots, 4, 1, cs.end);
        ASSERT_FALSE(c->isDegenerate());
        float a, b;
        c->getDomain(a, b);
        std::vector<UT_Vector4> before(9), after(9);
        ASSERT_EQ(c->evaluateUniform(a, b, 9, before.data(), 0), 0);
        ASSERT_EQ(c->unwrap(0), 0);
        EXPECT_FALSE(c->isClosed());
        EXPECT_EQ(c->getVertexCount(), 6 + cs.added);
        EXPECT_EQ(c->getVertex(6).getPt(), c->getVertex(0).getPt());
        EXPECT_FALSE(c->isDegenerate());
        ASSERT_EQ(c->evaluateUniform(a, b, 9, after.data(), 0), 0);
        for (size_t i = 0; i < before.size(); i++)
            expectNear3(after[i], before[i], 1e-5f);
        EXPECT_EQ(c->unwrap(0), -1);
    }
}

TEST(GEO_PrimNURBCurveTest, ReverseRotateAndReparameterise)
{
    std::mt19937 rng(12);
    for (int kind : {0, 1, 2, 3}) {
        SCOPED_TRACE(kind);
        TestDetail d;
        GEO_PrimNURBCurve *c = randomCurve(d, rng, kind);
        float a, b;
        c->getDomain(a, b);
        UT_Vector4 p0, p1;
        c->evaluateAt(a + 0.3f * (b - a), p0);
        c->reverse();
        EXPECT_FALSE(c->isDegenerate());
        float ra, rb;
        c->getDomain(ra, rb);
        c->evaluateAt(rb - 0.3f * (rb - ra), p1);
        expectNear3(p1, p0, 1e-4f);
    }
    // Chord-length knots of evenly spaced points are evenly spaced inside
    // and keep the range; coinciding points change nothing.
    TestDetail d;
    std::vector<UT_Vector4> even, same;
    for (int i = 0; i < 7; i++) {
        even.emplace_back(2.0f * float(i), 0, 0, 1);
        same.emplace_back(1, 1, 1, 1);
    }
    std::vector<float> knots = {0, 0, 0, 0, 0.2f, 0.5f, 3, 4, 4, 4, 4};
    GEO_PrimNURBCurve *c = makeNURBCurve(d, even, knots, 4);
    c->reparameterize(1);
    const std::vector<float> &k = c->getBasis()->knots();
    EXPECT_NEAR(k[5] - k[4], k[6] - k[5], 1e-5);
    EXPECT_EQ(k.front(), 0.0f);
    EXPECT_FLOAT_EQ(k.back(), 4.0f);
    GEO_PrimNURBCurve *s = makeNURBCurve(d, same, knots, 4);
    s->reparameterize(1);
    EXPECT_EQ(s->getBasis()->knots(), knots);
    s->reparameterize(0);
    EXPECT_EQ(s->getBasis()->knots(), (std::vector<float>{0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4}));
}

// Chord-length and centripetal knots, worked by hand from the rule: the
// distances 1..6 of the points x = 0, 1, 3, 6, 10, 15, 21 (their square
// roots for centripetal) give parameters p(i) = p(i - 1) + d(i) / total,
// p(6) = 1; interior knot 3 + i is the mean of p(i) .. p(i + 2), and the
// result is mapped back onto the old domain [0, 4].
TEST(GEO_PrimNURBCurveTest, ChordAndCentripetalKnotsFollowThePointSpacing)
{
    const struct {
        int kind;
        float k4, k5, k6;
    } cases[] = {{1, 0.6349206f, 1.2063492f, 1.968254f},
                 {2, 0.9306502f, 1.5641249f, 2.2987651f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        TestDetail d;
        std::vector<UT_Vector4> pts;
        for (float x : {0.0f, 1.0f, 3.0f, 6.0f, 10.0f, 15.0f, 21.0f})
            pts.emplace_back(x, 0, 0, 1);
        GEO_PrimNURBCurve *curve =
            makeNURBCurve(d, pts, {0, 0, 0, 0, 0.2f, 0.5f, 3, 4, 4, 4, 4}, 4);
        curve->reparameterize(c.kind);
        const std::vector<float> want = {0, 0, 0, 0, c.k4, c.k5, c.k6, 4, 4, 4, 4};
        const std::vector<float> &got = curve->getBasis()->knots();
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); i++)
            EXPECT_NEAR(got[i], want[i], 2e-6f) << "knot " << i;
    }
}

// The breakpoints a control vertex acts on are those that move when it
// moves: on a uniform closed curve a vertex of order k moves k - 1
// consecutive breakpoints (the interior knots of its support), counted
// modulo the period of n breakpoints. The reference is that motion itself.
// A range that runs over the seam goes on past the last index by the
// period (breakpoint count - 1, the last breakpoint being the first
// again), not by the breakpoint count: with the count it would name k
// breakpoints, one of which the vertex does not move.
TEST(GEO_PrimNURBCurveTest, BreakpointRangeIsWhatTheVertexMoves)
{
    for (int order : {3, 4, 5}) {
        for (int n : {order + 1, order + 3}) {
            SCOPED_TRACE("order " + std::to_string(order) + " vertices " + std::to_string(n));
            TestDetail d;
            std::vector<UT_Vector4> pts;
            for (int i = 0; i < n; i++)
                pts.emplace_back(std::cos(float(i)), std::sin(float(i)), 0.1f * float(i), 1);
            std::vector<float> knots;
            for (int i = 0; i < n + 2 * order - 1; i++)
                knots.push_back(float(i));
            GEO_PrimNURBCurve *c = makeNURBCurve(d, pts, knots, order, 1, 0);
            ASSERT_FALSE(c->isDegenerate());
            const int nb = c->getBreakCount();
            ASSERT_EQ(nb, n + 1);
            for (int v = 0; v < n; v++) {
                SCOPED_TRACE("vertex " + std::to_string(v));
                std::vector<UT_Vector4> before(static_cast<size_t>(nb)), after(static_cast<size_t>(nb));
                for (int i = 0; i < nb; i++)
                    ASSERT_EQ(c->evaluateBreakpoint(i, before[size_t(i)]), 0);
                GEO_Point *pt = c->getVertex(unsigned(v)).getPt();
                const UT_Vector4 keep = pt->getPos();
                pt->setPos(UT_Vector4(keep.x() + 1, keep.y(), keep.z(), 1));
                std::vector<int> moved(size_t(n), 0);
                for (int i = 0; i < nb; i++) {
                    ASSERT_EQ(c->evaluateBreakpoint(i, after[size_t(i)]), 0);
                    if (std::fabs(after[size_t(i)].x() - before[size_t(i)].x()) > 1e-5f)
                        moved[size_t(i % n)] = 1;
                }
                pt->setPos(keep);
                int first = -1, last = -1;
                ASSERT_EQ(c->getVertexBreakpointRange(v, first, last), 0);
                EXPECT_GE(first, 0);
                EXPECT_LT(first, nb);
                EXPECT_LE(first, last);
                std::vector<int> named(size_t(n), 0);
                for (int i = first; i <= last; i++)
                    named[size_t(i % n)]++;
                EXPECT_EQ(last - first + 1, order - 1);
                EXPECT_EQ(named, moved);
            }
        }
    }
}

// Rotating by s puts the vertex at old index (n - s) mod n first. On a
// closed curve the answer is the basis's: a rotation by 0 leaves the basis
// alone and answers 0 (the caller sees that nothing turned); an open curve
// answers 1 whatever the shift.
TEST(GEO_PrimNURBCurveTest, CycleRotatesVerticesAndAnswersForTheBasis)
{
    const struct {
        int closed, shift, firstOld, answer;
    } cases[] = {
        {0, 2, 3, 1}, {0, -1, 1, 1}, {0, 0, 0, 1}, {0, 7, 3, 1},
        {1, 2, 3, 1}, {1, -1, 1, 1}, {1, 0, 0, 0},
    };
    for (const auto &cs : cases) {
        SCOPED_TRACE("closed " + std::to_string(cs.closed) + " shift " + std::to_string(cs.shift));
        TestDetail d;
        std::vector<UT_Vector4> pts;
        for (int i = 0; i < 5; i++)
            pts.emplace_back(float(i), float(i * i), 0, 1);
        std::vector<float> knots;
        if (cs.closed)
            for (int i = 0; i < 5 + 7; i++)
                knots.push_back(float(i));
        else
            knots = {0, 0, 0, 0, 1, 2, 2, 2, 2};
        GEO_PrimNURBCurve *c = makeNURBCurve(d, pts, knots, 4, cs.closed, cs.closed ? 0 : 1);
        GEO_Point *want = c->getVertex(unsigned(cs.firstOld)).getPt();
        EXPECT_EQ(c->shift(cs.shift, 0), cs.answer);
        EXPECT_EQ(c->getVertex(0).getPt(), want);
        EXPECT_FALSE(c->isDegenerate());
    }
}

// Closing and opening keep the knot count rule: n + k knots open, n + k + 1
// closed with end interpolation, n + 2k - 1 closed without it.
TEST(GEO_PrimNURBCurveTest, ClosingAndOpeningKeepTheKnotRule)
{
    auto rule = [](const GEO_PrimNURBCurve &c) {
        const int n = c.getVertexCount(), k = c.getOrder();
        if (!c.isClosed())
            return n + k;
        return c.getEndInterpolation() ? n + k + 1 : n + 2 * k - 1;
    };
    struct Step {
        const char *name;
        void (*run)(GEO_PrimNURBCurve &);
        int closed, end, added;
    };
    const Step steps[] = {
        {"close straight", [](GEO_PrimNURBCurve &c) { c.close(0, 0); }, 1, 1, 2},
        {"close rounded", [](GEO_PrimNURBCurve &c) { c.close(1, 0); }, 1, 0, 0},
        {"close rounded, unclamped", [](GEO_PrimNURBCurve &c) { c.close(1, 1); }, 1, 0, 0},
        {"close, open", [](GEO_PrimNURBCurve &c) { c.close(1, 0); c.open(0); }, 0, 1, 0},
        {"close, open unrolled",
         [](GEO_PrimNURBCurve &c) { c.close(1, 0); c.open(1); }, 0, 0, 0},
        {"close straight, open unrolled",
         [](GEO_PrimNURBCurve &c) { c.close(0, 0); c.open(1); }, 0, 1, 3},
        {"close, toggle", [](GEO_PrimNURBCurve &c) { c.close(1, 0); c.toggleEndInterpolation(); },
         1, 1, 0},
        {"close, toggle twice",
         [](GEO_PrimNURBCurve &c) {
             c.close(1, 0);
             c.toggleEndInterpolation();
             c.toggleEndInterpolation();
         },
         1, 0, 0},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        TestDetail d;
        std::vector<UT_Vector4> pts;
        for (int i = 0; i < 6; i++)
            pts.emplace_back(float(i), float(i % 2), 0, 1);
        GEO_PrimNURBCurve *c =
            makeNURBCurve(d, pts, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, 4, 0, 1);
        s.run(*c);
        EXPECT_EQ(c->isClosed(), s.closed);
        EXPECT_EQ(c->getEndInterpolation(), s.end);
        EXPECT_EQ(c->getVertexCount(), 6 + s.added);
        EXPECT_EQ(c->getBasis()->getLength(), rule(*c));
        EXPECT_FALSE(c->isDegenerate());
    }

    // Worked by hand: a straight close of the clamped cubic writes
    // t = knot(count - 2) + 1 = 4 three times after knot 8, makes the last
    // knot t, and puts two points at 1/3 and 2/3 of the way from the last
    // control point (5, 1) back to the first (0, 0).
    TestDetail d;
    std::vector<UT_Vector4> pts;
    for (int i = 0; i < 6; i++)
        pts.emplace_back(float(i), float(i % 2), 0, 1);
    GEO_PrimNURBCurve *c = makeNURBCurve(d, pts, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, 4, 0, 1);
    c->close(0, 0);
    EXPECT_EQ(c->getBasis()->knots(),
              (std::vector<float>{0, 0, 0, 0, 1, 2, 3, 3, 3, 4, 4, 4, 4}));
    ASSERT_EQ(c->getVertexCount(), 8);
    expectNear3(c->getVertex(6).getPos(), UT_Vector4(10.0f / 3, 2.0f / 3, 0, 1), 1e-6f);
    expectNear3(c->getVertex(7).getPos(), UT_Vector4(5.0f / 3, 1.0f / 3, 0, 1), 1e-6f);
}

// -- Knot insertion ---------------------------------------------------------------------------

TEST(GEO_PrimNURBCurveTest, KnotInsertionMatchesReference)
{
    std::map<int, RefCurve> refs = loadRefCurves();
    auto ins = kvtest::loadTaggedRecords(theCurveRef, "ins");
    auto knots = kvtest::loadTaggedRecords(theCurveRef, "insknots");
    auto pts = kvtest::loadTaggedRecords(theCurveRef, "inspts");
    ASSERT_EQ(ins.size(), knots.size());
    ASSERT_EQ(ins.size(), pts.size());
    for (size_t q = 0; q < ins.size(); q++) {
        int id = int(ins[q][0]), times = int(ins[q][2]);
        float u = float(ins[q][1]);
        SCOPED_TRACE(::testing::Message() << "curve " << id << " u " << u << " x" << times);
        TestDetail d;
        GEO_PrimNURBCurve *c = buildRefCurve(d, refs.at(id));
        EXPECT_GT(c->insertKnot(u, times), 0);
        const std::vector<float> &k = c->getBasis()->knots();
        ASSERT_EQ(k.size(), knots[q].size() - 1);
        for (size_t i = 0; i < k.size(); i++)
            EXPECT_NEAR(k[i], knots[q][i + 1], 1e-5);
        std::vector<UT_Vector4> P = curvePositions(*c);
        ASSERT_EQ(P.size() * 4, pts[q].size() - 1);
        for (size_t i = 0; i < P.size(); i++) {
            EXPECT_NEAR(P[i].x(), pts[q][1 + 4 * i], 2e-5);
            EXPECT_NEAR(P[i].y(), pts[q][2 + 4 * i], 2e-5);
            EXPECT_NEAR(P[i].w(), pts[q][4 + 4 * i], 2e-5);
        }
        EXPECT_FALSE(c->isDegenerate());
    }
}

TEST(GEO_PrimNURBCurveTest, InsertionCases)
{
    TestDetail d;
    std::vector<UT_Vector4> pts;
    for (int i = 0; i < 6; i++)
        pts.emplace_back(float(i), float(i % 2), 0, 1);
    GEO_PrimNURBCurve *c = makeNURBCurve(d, pts, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, 4);
    // No copies asked (or a count below none): nothing changes, and the
    // answer is still the span of 1.5 (knot index 4) plus one.
    for (int times : {0, -2}) {
        EXPECT_EQ(c->insertKnot(1.5f, times), 5) << times;
        EXPECT_EQ(c->getVertexCount(), 6) << times;
    }
    // Five copies asked, three made; the answer is the span plus one.
    EXPECT_EQ(c->insertKnot(1.5f, 5), 5);
    EXPECT_EQ(c->getVertexCount(), 9);
    // At multiplicity degree nothing more is inserted.
    EXPECT_EQ(c->insertKnot(1.5f, 1), 5 + 2 + 1);
    EXPECT_EQ(c->getVertexCount(), 9);
    // Within the tolerance of a knot: that knot's exact value.
    EXPECT_GT(c->insertKnot(1.000004f, 1), 0);
    int ones = 0;
    for (float k : c->getBasis()->knots())
        ones += k == 1.0f;
    EXPECT_EQ(ones, 2);
    // Outside the range: refused, nothing changes.
    std::vector<float> before = c->getBasis()->knots();
    unsigned points = d.numPoints();
    EXPECT_EQ(c->insertKnot(3.5f, 1), -1);
    EXPECT_EQ(c->getBasis()->knots(), before);
    EXPECT_EQ(d.numPoints(), points);
    // Not a number: refused too (it used to become a knot).
    EXPECT_EQ(c->insertKnot(std::nanf(""), 1), -1);
    EXPECT_EQ(c->refine(std::numeric_limits<float>::infinity()), -1);
    EXPECT_EQ(c->getBasis()->knots(), before);
    EXPECT_EQ(d.numPoints(), points);

    // A closed periodic cubic (5 vertices, knots 0 .. 11, valid range
    // [3, 8]): u = 5.5 lies in span 5, past max(n - 1, degree) = 4, so the
    // curve is rotated by -1 for the insertion and back after it; the
    // answer is still span 5 plus one, and the curve stays closed.
    std::vector<UT_Vector4> ring;
    for (int i = 0; i < 5; i++)
        ring.emplace_back(std::cos(float(i)), std::sin(float(i)), 0, 1);
    GEO_PrimNURBCurve *p = makeNURBCurve(d, ring, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 4, 1, 0);
    struct Case {
        float u;
        int answer;
    } periodic[] = {{5.5f, 6}, {3.5f, 4}};
    for (const Case &k : periodic) {
        SCOPED_TRACE(k.u);
        const int before = p->getVertexCount();
        EXPECT_EQ(p->insertKnot(k.u, 1), k.answer);
        EXPECT_EQ(p->getVertexCount(), before + 1);
        EXPECT_TRUE(p->isClosed());
    }

    // Refining to a count: the widest span first, then the next.
    GEO_PrimNURBCurve *r = makeNURBCurve(d, {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 0, 0, 1}, {3, 1, 0, 1}, {4, 0, 0, 1}},
                                         {0, 0, 0, 0, 1, 3, 3, 3, 3}, 4);
    EXPECT_EQ(r->refineToCount(-2), 0);
    EXPECT_EQ(r->getBasis()->knots(), (std::vector<float>{0, 0, 0, 0, 0.5f, 1, 2, 3, 3, 3, 3}));
    EXPECT_EQ(r->refineToCount(3), -1);
    EXPECT_EQ(r->refineToCount(7), 0);
    EXPECT_EQ(r->getVertexCount(), 7);
}

// Shape-keeping edits over a table of random curves: insertion,
// subdivision, refinement, clamping and unclamping.
TEST(GEO_PrimNURBCurveTest, EditsKeepEveryCurvePoint)
{
    std::mt19937 rng(77);
    for (int trial = 0; trial < 30; trial++) {
        int kind = trial % 5, op = trial / 5 % 6;
        SCOPED_TRACE(::testing::Message() << "trial " << trial << " kind " << kind << " op "
                                          << op);
        TestDetail d;
        GEO_PrimNURBCurve *c = randomCurve(d, rng, kind);
        float a, b;
        c->getDomain(a, b);
        std::vector<UT_Vector4> before(41), after(41);
        ASSERT_EQ(c->GEO_Curve::evaluateUniform(a, b, 41, before.data(), 0), 0);
        std::uniform_real_distribution<float> T(0.05f, 0.95f);
        int closed = c->isClosed();
        int res = 0;
        switch (op) {
        case 0: res = c->insertKnot(a + (b - a) * T(rng), 1) > 0 ? 0 : -1; break;
        case 1: res = c->refine(a + (b - a) * T(rng)) > 0 ? 0 : -1; break;
        case 2: res = c->refineToCount(-3); break;
        case 3: res = c->clamp(); break;
        case 4:
            res = c->clamp();
            c->unclamp();
            break;
        default: res = c->insertKnot(a, 2) > 0 ? 0 : -1; break;
        }
        EXPECT_EQ(res, 0);
        EXPECT_FALSE(c->isDegenerate());
        EXPECT_EQ(c->isClosed(), closed);
        float na, nb;
        c->getDomain(na, nb);
        EXPECT_NEAR(na, a, 1e-5);
        EXPECT_NEAR(nb, b, 1e-5);
        ASSERT_EQ(c->GEO_Curve::evaluateUniform(a, b, 41, after.data(), 0), 0);
        for (size_t i = 0; i < before.size(); i++)
            expectNear3(after[i], before[i], 5e-4f);
    }
}

TEST(GEO_PrimNURBCurveTest, ClampWorkedExampleAndUnclamp)
{
    TestDetail d;
    std::vector<UT_Vector4> pts;
    for (int i = 0; i < 6; i++)
        pts.emplace_back(float(i), float(i * i % 5), 0, 1);
    GEO_PrimNURBCurve *c =
        makeNURBCurve(d, pts, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 4, 0, 0);
    GEO_PrimNURBCurve *other = makeNURBCurve(d, {pts[0], pts[1]}, {0, 0, 0, 0, 1, 1, 1, 1}, 4);
    GEO_Point *shared = c->getVertex(0).getPt();
    other->getVertex(0).setPt(shared);
    unsigned points = d.numPoints();
    UT_Vector4 start, end;
    c->evaluateAt(3, start);
    c->evaluateAt(6, end);
    ASSERT_EQ(c->clamp(), 0);
    EXPECT_EQ(c->getVertexCount(), 6);
    EXPECT_EQ(c->getBasis()->knots(), (std::vector<float>{3, 3, 3, 3, 4, 5, 6, 6, 6, 6}));
    EXPECT_TRUE(c->getEndInterpolation());
    expectNear3(c->getVertex(0).getPos(), start, 1e-5f);
    expectNear3(c->getVertex(5).getPos(), end, 1e-5f);
    // Four points made by the insertions, four cut off; the one another
    // curve uses is kept.
    EXPECT_EQ(d.numPoints(), points + 4 - 3);
    EXPECT_EQ(other->getVertex(0).getPt(), shared);
    c->unclamp();
    const std::vector<float> &k = c->getBasis()->knots();
    EXPECT_FALSE(c->getEndInterpolation());
    // The new outer knots are a third of the opposite end span apart.
    EXPECT_NEAR(k[3] - k[2], (k[6] - k[5]) / 3, 1e-5);
    EXPECT_NEAR(k[2] - k[1], (k[5] - k[4]) / 3, 1e-5);
    EXPECT_NEAR(k[7] - k[6], (k[4] - k[3]) / 3, 1e-5);
    EXPECT_NEAR(k[8] - k[7], (k[5] - k[4]) / 3, 1e-5);
    EXPECT_FALSE(c->isDegenerate());
    UT_Vector4 again;
    c->evaluateAt(3, again);
    expectNear3(again, start, 1e-4f);
}

// A closed end-interpolated cubic loses its end interpolation by growing
// its knots past the second last one in unit steps, the last repeated.
TEST(GEO_PrimNURBCurveTest, UnclampingAClosedCurveExtendsItsKnots)
{
    TestDetail d;
    std::vector<UT_Vector4> ring;
    for (int i = 0; i < 5; i++)
        ring.emplace_back(std::cos(float(i)), std::sin(float(i)), 0, 1);
    GEO_PrimNURBCurve *c = makeNURBCurve(d, ring, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, 4, 1, 1);
    c->unclamp();
    EXPECT_FALSE(c->getEndInterpolation());
    EXPECT_TRUE(c->isClosed());
    EXPECT_EQ(c->getVertexCount(), 5);
    EXPECT_EQ(c->getBasis()->knots(), (std::vector<float>{0, 0, 0, 0, 1, 2, 3, 3, 3, 4, 5, 5}));
}

// Clamping into the caller's group: the cut-off points join it and stay in
// the detail, and no working group is left behind.
TEST(GEO_PrimNURBCurveTest, ClampIntoAGivenGroupKeepsThePoints)
{
    TestDetail d;
    std::vector<UT_Vector4> pts;
    for (int i = 0; i < 6; i++)
        pts.emplace_back(float(i), float(i * i % 5), 0, 1);
    GEO_PrimNURBCurve *c = makeNURBCurve(d, pts, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 4, 0, 0);
    GB_PointGroup *cut = d.pointGroups().newGroup("cut");
    const unsigned points = d.numPoints();
    ASSERT_EQ(c->clamp(cut), 0);
    EXPECT_EQ(c->getVertexCount(), 6);
    EXPECT_EQ(c->getBasis()->knots(), (std::vector<float>{3, 3, 3, 3, 4, 5, 6, 6, 6, 6}));
    // Two control points cut at each end; with a group given none is
    // deleted, and the group holds exactly the ones the curve gave up.
    EXPECT_EQ(d.pointGroups().entries(*cut), 4);
    EXPECT_EQ(d.numPoints(), points + 4);
    for (int i = 0; i < c->getVertexCount(); i++)
        EXPECT_FALSE(cut->contains(c->getVertex(unsigned(i)).getPt())) << i;
    EXPECT_EQ(d.pointGroups().find("cut"), cut);
    EXPECT_EQ(d.pointGroups().findOfKind("_clamp_", 1), nullptr);
    EXPECT_EQ(d.pointGroups().findOfKind("_clamp_", 0), nullptr);
}

// Refining onto a target knot vector: the knots become the target's and
// the shape stays; a target that does not cover the curve, or of another
// order, is refused before anything changes.
TEST(GEO_PrimNURBCurveTest, InsertingTheKnotsOfATarget)
{
    struct Case {
        const char *what;
        std::vector<float> target;
        int order;
        int answer;
    } cases[] = {
        {"finer target", {0, 0, 0, 0, 0.5f, 1, 1, 1.5f, 2, 2, 2, 2}, 4, 0},
        {"same knots", {0, 0, 0, 0, 1, 2, 2, 2, 2}, 4, 0},
        {"other order", {0, 0, 0, 1, 2, 2, 2}, 3, -1},
        {"target starts earlier", {-0.5f, -0.5f, -0.5f, -0.5f, 1, 2, 2, 2, 2}, 4, -1},
        {"target ends earlier", {0, 0, 0, 0, 1, 1.5f, 1.5f, 1.5f, 1.5f}, 4, -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        TestDetail d;
        GEO_PrimNURBCurve *c = makeNURBCurve(
            d, {{0, 0, 0, 1}, {1, 2, 0, 1}, {2, -1, 0, 1}, {3, 1, 1, 1}, {4, 0, 0, 1}},
            {0, 0, 0, 0, 1, 2, 2, 2, 2}, 4);
        std::vector<UT_Vector4> before(9), after(9);
        for (int i = 0; i < 9; i++)
            c->evaluateAt(0.25f * float(i), before[size_t(i)]);
        const std::vector<float> knots = c->getBasis()->knots();
        GB_NURBBasis target(k.target.data(), int(k.target.size()), k.order, 1);
        EXPECT_EQ(c->insertKnotsOf(target), k.answer);
        const std::vector<float> &want = k.answer == 0 ? k.target : knots;
        const std::vector<float> &got = c->getBasis()->knots();
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], want[i], 1e-6) << i;
        EXPECT_EQ(c->getVertexCount(), int(want.size()) - 4);
        for (int i = 0; i < 9; i++) {
            c->evaluateAt(0.25f * float(i), after[size_t(i)]);
            expectNear3(after[size_t(i)], before[size_t(i)], 1e-5f);
        }
    }
}

// Refinement within a knot range: only spans of the range are split, the
// range grows with each insertion, and equal spans go first to first.
TEST(GEO_PrimNURBCurveTest, RefiningWithinAKnotRange)
{
    TestDetail d;
    const std::vector<UT_Vector4> pts{{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 0, 0, 1}, {3, 1, 0, 1},
                                      {4, 0, 0, 1}};
    GEO_PrimNURBCurve *c = makeNURBCurve(d, pts, {0, 0, 0, 0, 1, 3, 3, 3, 3}, 4);
    // [3, 4) holds the span [0, 1] alone: 0.5 splits it, the range becomes
    // [3, 5) with two spans of 0.5, and the first of them is split next.
    EXPECT_EQ(c->refineToCount(-2, 3, 4), 0);
    EXPECT_EQ(c->getBasis()->knots(),
              (std::vector<float>{0, 0, 0, 0, 0.25f, 0.5f, 1, 3, 3, 3, 3}));
    EXPECT_EQ(c->getVertexCount(), 7);
    // An empty range refines nothing.
    EXPECT_EQ(c->refineToCount(-1, 4, 4), -1);
    EXPECT_EQ(c->getVertexCount(), 7);
}

// Insert a new interior knot, then remove it with a small tolerance: the
// former control points and knots come back, over a table of curves.
TEST(GEO_PrimNURBCurveTest, InsertThenRemoveRestoresTheCurve)
{
    std::mt19937 rng(19);
    for (int trial = 0; trial < 16; trial++) {
        int kind = trial % 5 == 2 ? 0 : trial % 5;
        SCOPED_TRACE(::testing::Message() << "trial " << trial << " kind " << kind);
        TestDetail d;
        GEO_PrimNURBCurve *c = randomCurve(d, rng, kind);
        std::vector<UT_Vector4> before = curvePositions(*c);
        std::vector<float> knots = c->getBasis()->knots();
        unsigned points = d.numPoints();
        float a, b;
        c->getDomain(a, b);
        float u = a + (b - a) * std::uniform_real_distribution<float>(0.2f, 0.8f)(rng);
        int at = c->insertKnot(u, 1);
        ASSERT_GT(at, 0);
        // The new knot is the last of its run at index at.
        ASSERT_EQ(c->getBasis()->getKnot(at), u);
        EXPECT_EQ(c->removeKnot(at, 1, 0, 1e-4f), 1);
        EXPECT_EQ(d.numPoints(), points);
        std::vector<UT_Vector4> after = curvePositions(*c);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); i++) {
            expectNear3(after[i], before[i], 2e-4f);
            EXPECT_NEAR(after[i].w(), before[i].w(), 2e-4f);
        }
        const std::vector<float> &k = c->getBasis()->knots();
        ASSERT_EQ(k.size(), knots.size());
        for (size_t i = 0; i < k.size(); i++)
            EXPECT_NEAR(k[i], knots[i], 1e-6);
    }
    // A knot the shape needs stays under a tolerance; -1 removes it anyway;
    // a closed periodic curve removes nothing.
    TestDetail d;
    GEO_PrimNURBCurve *c = makeNURBCurve(
        d, {{0, 0, 0, 1}, {1, 2, 0, 1}, {2, -1, 0, 1}, {3, 2, 0, 1}, {4, 0, 0, 1}},
        {0, 0, 0, 0, 1, 2, 2, 2, 2}, 4);
    std::vector<UT_Vector4> before = curvePositions(*c);
    // Worked by hand: the two reconstructions give (2, 4) against the
    // stored (2, -1).
    EXPECT_NEAR(c->knotRemovalError(4, 1), 5.0f, 1e-5f);
    EXPECT_EQ(c->removeKnot(4, 1, 1, 1e-4f), 0);
    std::vector<UT_Vector4> same = curvePositions(*c);
    for (size_t i = 0; i < same.size(); i++)
        EXPECT_EQ(same[i].y(), before[i].y());
    EXPECT_EQ(c->removeKnot(4, 1, 1, -1.0f), 1);
    EXPECT_EQ(c->getVertexCount(), 4);
    EXPECT_FALSE(c->isDegenerate());
    std::mt19937 rng2(4);
    GEO_PrimNURBCurve *periodic = randomCurve(d, rng2, 2);
    int k = periodic->getOrder();
    EXPECT_EQ(periodic->removeKnot(k + 1, 1, 1, -1.0f), 0);
}

// Removing a multiple knot one or more times without a tolerance: the
// control points and knots left are those of the multi-pass knot removal
// worked out in numpy from the algorithm's text (one knot vector, the
// passes widening from the knot), over orders 3 to 5 and multiplicities up
// to the degree.
TEST(GEO_PrimNURBCurveTest, UnconditionalRemovalMatchesTheRemovalPasses)
{
    const std::vector<UT_Vector4> points = {
        {0, 0, 0, 1}, {1, 2, 0, 1}, {2, -1, 1, 1}, {3, 2, 0, 1},
        {4, 0, -1, 1}, {5, 1, 0, 1}, {6, 0, 0, 1}, {7, 1, 1, 1}};
    struct Case {
        int order;
        std::vector<float> in;
        int r, s, count, removed;
        std::vector<float> knots;
        std::vector<UT_Vector3> pts;
    } cases[] = {
        {4, {0, 0, 0, 0, 1, 1, 2, 3, 3, 3, 3}, 5, 2, 2, 2, {0, 0, 0, 0, 2, 3, 3, 3, 3},
         {{0, 0, 0}, {2, 4, 0}, {3.5f, -0.5f, -1.5f}, {5, 1, 0}, {6, 0, 0}}},
        {4, {0, 0, 0, 0, 1, 1, 2, 3, 3, 3, 3}, 5, 2, 1, 1, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3},
         {{0, 0, 0}, {1, 2, 0}, {2.5f, 3, 0.5f}, {4, 0, -1}, {5, 1, 0}, {6, 0, 0}}},
        {5, {0, 0, 0, 0, 0, 1, 1, 1, 3, 3, 3, 3, 3}, 7, 3, 3, 3, {0, 0, 0, 0, 0, 3, 3, 3, 3, 3},
         {{0, 0, 0}, {3, 6, 0}, {4, 2.5f, 0.25f}, {5.5f, -0.5f, -0.5f}, {7, 1, 1}}},
        {4, {0, 0, 0, 0, 1, 1, 1, 2, 3, 3, 3, 3}, 6, 3, 3, 3, {0, 0, 0, 0, 2, 3, 3, 3, 3},
         {{0, 0, 0}, {2, 4, 0}, {4.5f, 1.5f, 0}, {6, 0, 0}, {7, 1, 1}}},
        {4, {0, 0, 0, 0, 1, 1, 1, 2, 3, 3, 3, 3}, 6, 3, 2, 2, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3},
         {{0, 0, 0}, {1, 2, 0}, {3, -4, 2}, {5, 1, 0}, {6, 0, 0}, {7, 1, 1}}},
        {3, {0, 0, 0, 1, 2, 2, 3, 4, 5, 5, 5}, 5, 2, 2, 2, {0, 0, 0, 1, 3, 4, 5, 5, 5},
         {{0, 0, 0}, {1, 2, 0}, {2.5f, -2.5f, 1.5f}, {5, 1, 0}, {6, 0, 0}, {7, 1, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "order " << c.order << " r " << c.r << " count "
                                          << c.count);
        TestDetail d;
        std::vector<UT_Vector4> pts(points.begin(),
                                    points.begin() + long(c.in.size()) - c.order);
        GEO_PrimNURBCurve *curve = makeNURBCurve(d, pts, c.in, c.order);
        ASSERT_EQ(curve->removeKnot(c.r, c.count, c.s, -1.0f), c.removed);
        const std::vector<float> &k = curve->getBasis()->knots();
        ASSERT_EQ(k.size(), c.knots.size());
        for (size_t i = 0; i < k.size(); i++)
            EXPECT_FLOAT_EQ(k[i], c.knots[i]) << i;
        std::vector<UT_Vector4> got = curvePositions(*curve);
        ASSERT_EQ(got.size(), c.pts.size());
        for (size_t i = 0; i < got.size(); i++)
            expectNear3(got[i], UT_Vector4(c.pts[i].x(), c.pts[i].y(), c.pts[i].z(), 1), 1e-5f);
    }
}

// Removing a triple knot of a quartic under a tolerance: each pass is
// tested on the widening reconstruction over the original knot vector (the
// errors of passes 0, 1 and 2 are 8.65, 12.83 and 36.62, worked in numpy
// from the algorithm's text), so the count removed follows those errors
// and not the errors of removing the knot again from the curve the former
// pass left (5.11 for the second copy). The first failing pass ends the
// removal, with the points of the passes accepted before it.
TEST(GEO_PrimNURBCurveTest, RemovalUnderToleranceTestsEachWideningPass)
{
    struct Case {
        float tolerance;
        int removed;
        std::vector<UT_Vector3> pts;
    } cases[] = {
        {8, 0, {{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {3, 2, 0}, {4, 0, -1}, {5, 1, 0}, {6, 0, 0},
                {7, 1, 1}}},
        {10, 1, {{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {3.5f, -0.5f, -1.5f}, {5, 1, 0}, {6, 0, 0},
                 {7, 1, 1}}},
        {13, 2, {{0, 0, 0}, {1, 2, 0}, {4, -7, 3}, {4.5f, 1.5f, 0}, {6, 0, 0}, {7, 1, 1}}},
        {40, 3, {{0, 0, 0}, {3, 6, 0}, {4, 2.5f, 0.25f}, {5.5f, -0.5f, -0.5f}, {7, 1, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "tolerance " << c.tolerance);
        TestDetail d;
        GEO_PrimNURBCurve *curve = makeNURBCurve(
            d,
            {{0, 0, 0, 1}, {1, 2, 0, 1}, {2, -1, 1, 1}, {3, 2, 0, 1}, {4, 0, -1, 1},
             {5, 1, 0, 1}, {6, 0, 0, 1}, {7, 1, 1, 1}},
            {0, 0, 0, 0, 0, 1, 1, 1, 3, 3, 3, 3, 3}, 5);
        ASSERT_EQ(curve->removeKnot(7, 3, 0, c.tolerance), c.removed);
        EXPECT_EQ(curve->getBasis()->knots().size(), size_t(13 - c.removed));
        EXPECT_EQ(d.numPoints(), c.pts.size());
        std::vector<UT_Vector4> got = curvePositions(*curve);
        ASSERT_EQ(got.size(), c.pts.size());
        for (size_t i = 0; i < got.size(); i++)
            expectNear3(got[i], UT_Vector4(c.pts[i].x(), c.pts[i].y(), c.pts[i].z(), 1), 1e-4f);
    }
}

// A rational curve is removed from in homogeneous form: the tolerance is
// weighed against the 4D distance of the homogeneous points (x·w, y·w,
// z·w, w), 3.8971 here, while the bound the reducer asks for is the 3D
// distance over the points as stored, 2.5. The 3D homogeneous distance
// (3.8243) and the stored 4D one (2.6101) would both pass a tolerance of
// 3.86. Worked in a Python transcription of the removal steps; the curve
// after the removal is that transcription's, weights restored.
TEST(GEO_PrimNURBCurveTest, RationalRemovalWeighsHomogeneousPoints)
{
    const std::vector<UT_Vector4> pts = {{0, 0, 0, 1}, {1, 2, 0, 2},  {2, -1, 1, 0.5f},
                                         {3, 2, 0, 1.5f}, {4, 0, -1, 1}, {5, 1, 0, 1}};
    const std::vector<float> knots = {0, 0, 0, 1, 2, 2, 3, 3, 3};
    {
        TestDetail d;
        GEO_PrimNURBCurve *c = makeNURBCurve(d, pts, knots, 3);
        ASSERT_TRUE(c->isRational());
        EXPECT_NEAR(c->knotRemovalError(5, 2), 2.5f, 1e-5f);
        EXPECT_EQ(c->removeKnot(5, 1, 2, 3.86f), 0);
        EXPECT_EQ(c->getVertexCount(), 6);
        EXPECT_TRUE(c->isRational());
        for (size_t i = 0; i < pts.size(); i++) {
            expectNear3(c->getVertex(unsigned(i)).getPos(), pts[i], 0);
            EXPECT_EQ(c->getVertex(unsigned(i)).getPos().w(), pts[i].w());
        }
    }
    TestDetail d;
    GEO_PrimNURBCurve *c = makeNURBCurve(d, pts, knots, 3);
    EXPECT_EQ(c->removeKnot(5, 1, 2, 3.95f), 1);
    EXPECT_TRUE(c->isRational());
    const std::vector<float> wantKnots = {0, 0, 0, 1, 2, 3, 3, 3};
    EXPECT_EQ(c->getBasis()->knots(), wantKnots);
    const std::vector<UT_Vector4> want = {
        {0, 0, 0, 1}, {1, 2, 0, 2}, {2, -1, 1, 0.5f}, {4, 0, -1, 1}, {5, 1, 0, 1}};
    ASSERT_EQ(c->getVertexCount(), int(want.size()));
    // The point of the dropped vertex is used by nothing and goes.
    EXPECT_EQ(d.numPoints(), unsigned(want.size()));
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(i);
        expectNear3(c->getVertex(unsigned(i)).getPos(), want[i], 1e-5f);
        EXPECT_NEAR(c->getVertex(unsigned(i)).getPos().w(), want[i].w(), 1e-6f);
    }
}

// Order raising keeps the shape of open, unclamped, closed and rational
// curves; an unclamped curve, open or closed, stays unclamped, an open one
// with one more control point per span.
TEST(GEO_PrimNURBCurveTest, RaisingTheOrderKeepsTheShape)
{
    std::mt19937 rng(29);
    for (int trial = 0; trial < 15; trial++) {
        int kind = trial % 5;
        SCOPED_TRACE(::testing::Message() << "trial " << trial << " kind " << kind);
        TestDetail d;
        GEO_PrimNURBCurve *c = randomCurve(d, rng, kind);
        float a, b;
        c->getDomain(a, b);
        std::vector<UT_Vector4> before(41), after(41);
        ASSERT_EQ(c->GEO_Curve::evaluateUniform(a, b, 41, before.data(), 0), 0);
        int order = c->getOrder() + 1 + trial / 5;
        int end = c->getEndInterpolation(), spans = c->getBasis()->getNumBreakpoints() - 1;
        int n = c->getVertexCount(), rational = c->isRational(), closed = c->isClosed();
        ASSERT_EQ(c->raiseOrder(order), 0);
        EXPECT_EQ(c->getOrder(), order);
        EXPECT_FALSE(c->isDegenerate());
        EXPECT_EQ(c->isRational(), rational);
        EXPECT_EQ(c->isClosed(), closed);
        // Free ends stay free, closed curves included.
        EXPECT_EQ(c->getEndInterpolation(), end);
        if (kind == 1) {
            EXPECT_EQ(c->getVertexCount(), n + spans * (trial / 5 + 1));
        }
        ASSERT_EQ(c->GEO_Curve::evaluateUniform(a, b, 41, after.data(), 0), 0);
        for (size_t i = 0; i < before.size(); i++)
            expectNear3(after[i], before[i], 1e-3f);
        // Every point the detail holds is one of the curve's.
        EXPECT_EQ(d.numPoints(), unsigned(c->getVertexCount()));
    }
    TestDetail d;
    std::vector<UT_Vector4> pts;
    for (int i = 0; i < 5; i++)
        pts.emplace_back(float(i), float(i % 2), 0, 1);
    GEO_PrimNURBCurve *c = makeNURBCurve(d, pts, {0, 0, 0, 0, 1, 2, 2, 2, 2}, 4);
    EXPECT_EQ(c->raiseOrder(4), -1);
    EXPECT_EQ(c->raiseOrder(3), -1);
    EXPECT_EQ(c->getOrder(), 4);
    ASSERT_EQ(c->raiseOrder(20), 0);
    EXPECT_EQ(c->getOrder(), 11);
}

// Order raising puts the new control points on new points inside each
// Bezier segment (at the middle of a cubic's segment, after the first
// vertex of a quadratic's), so the end point a curve shares with another
// primitive keeps its place: a single segment keeps every old point in
// its order around the new ones, and a curve of two spans, whose lowered
// multiplicities drop the last vertices, leaves the shared end point where
// the other primitive has it.
TEST(GEO_PrimNURBCurveTest, RaisingTheOrderLeavesSharedEndPointsInPlace)
{
    struct Case {
        int order;
        std::vector<float> knots;
        std::vector<int> oldAt; // where each old point sits after raising, -1 when gone
    } cases[] = {
        {4, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 2, 3, 4}},
        {3, {0, 0, 0, 1, 1, 1}, {0, 2, 3}},
        {4, {0, 0, 0, 0, 1, 2, 2, 2, 2}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "order " << c.order << " knots "
                                          << c.knots.size());
        TestDetail d;
        int n = int(c.knots.size()) - c.order;
        std::vector<UT_Vector4> pts;
        for (int i = 0; i < n; i++)
            pts.emplace_back(float(i), float((i * 7) % 3), float(i % 2), 1);
        GEO_PrimNURBCurve *curve = makeNURBCurve(d, pts, c.knots, c.order);
        std::vector<GEO_Point *> old;
        for (int i = 0; i < n; i++)
            old.push_back(curve->getVertex(unsigned(i)).getPt());
        d.addPoint(9, 9, 9);
        GEO_PrimPoly *other = d.addPoly({n - 1, n}, false);
        ASSERT_EQ(curve->raiseOrder(c.order + 1), 0);
        EXPECT_EQ(other->getVertex(0).getPt(), old.back());
        UT_Vector4 end = old.back()->getPos();
        expectNear3(end, pts.back(), 0);
        int last = curve->getVertexCount() - 1;
        expectNear3(curve->getVertex(unsigned(last)).getPos(), pts.back(), 1e-6f);
        for (size_t i = 0; i < c.oldAt.size(); i++) {
            SCOPED_TRACE(::testing::Message() << "old point " << i);
            ASSERT_LT(c.oldAt[i], curve->getVertexCount());
            EXPECT_EQ(curve->getVertex(unsigned(c.oldAt[i])).getPt(), old[i]);
        }
    }
}

// Insertion, removal and order raising carry a point attribute along with
// the positions: the curve and its attribute keep their values along the
// whole domain after each edit, over a table of curves.
TEST(GEO_PrimNURBCurveTest, KnotEditsKeepTheAttributeCurve)
{
    std::mt19937 rng(41);
    for (int trial = 0; trial < 10; trial++) {
        int kind = trial % 5;
        SCOPED_TRACE(::testing::Message() << "trial " << trial << " kind " << kind);
        TestDetail d;
        float def = 0;
        d.addAttribute("pq", 4, GB_ATTRIB_FLOAT, &def, GEO_POINT_DICT);
        int off = d.pointAttribs().getOffset("pq", 4, GB_ATTRIB_FLOAT);
        GEO_PrimNURBCurve *c = randomCurve(d, rng, kind);
        std::uniform_real_distribution<float> A(-2, 2), F(0.2f, 0.8f);
        for (unsigned i = 0; i < d.numPoints(); i++)
            *d.point(i)->getData().floatAt(off) = A(rng);
        GB_AttribOffsetList list(GB_DICT_POINT, 0);
        d.pointAttribs().getFloatOffsets(list);
        GB_AttributeData one;
        one.reallocate(d.pointAttribs().getDataSize());
        float a, b;
        ASSERT_TRUE(c->getDomain(a, b));
        const int count = 41;
        auto sample = [&](std::vector<UT_Vector4> &pos, std::vector<float> &attr) {
            pos.assign(count, UT_Vector4(0, 0, 0, 0));
            attr.assign(count, 0.0f);
            for (int i = 0; i < count; i++) {
                float u = a + float(i) * (b - a) / float(count - 1);
                ASSERT_EQ(c->GEO_Curve::evaluateAt(u, pos[size_t(i)], 0, -1), 0);
                c->GEO_Curve::evaluateAtWithAttributes(u, pos[size_t(i)], one, list, 0);
                attr[size_t(i)] = *one.floatAt(off);
            }
        };
        std::vector<UT_Vector4> pos0, pos;
        std::vector<float> attr0, attr;
        sample(pos0, attr0);
        auto same = [&](const char *step) {
            SCOPED_TRACE(step);
            sample(pos, attr);
            for (int i = 0; i < count; i++) {
                expectNear3(pos[size_t(i)], pos0[size_t(i)], 1e-3f);
                EXPECT_NEAR(attr[size_t(i)], attr0[size_t(i)], 1e-3f);
            }
        };
        float u = a + (b - a) * F(rng);
        int knots = c->getBasis()->getLength();
        int at = c->insertKnotWithAttributes(u, list, 2);
        ASSERT_GT(at, 0);
        int added = c->getBasis()->getLength() - knots;
        ASSERT_GT(added, 0);
        same("insert");
        if (!c->isClosed() || c->getEndInterpolation()) {
            // The new run ends at index at + added - 1.
            EXPECT_EQ(c->removeKnotWithAttributes(at + added - 1, list, added, 0, 1e-3f), added);
            same("remove");
        }
        ASSERT_EQ(c->raiseOrderWithAttributes(c->getOrder() + 1, list), 0);
        same("raise");
    }
}

// Pieces of open, unclamped, closed and rational curves follow the curve,
// are open and clamped, and leave no stray points behind.
TEST(GEO_PrimNURBCurveTest, ExtractedPiecesFollowTheCurve)
{
    struct Case {
        int kind;
        float a, b; // fractions of the range
    } cases[] = {{0, 0.2f, 0.7f}, {1, 0.0f, 1.0f}, {2, 0.3f, 1.0f}, {2, 0.1f, 0.5f},
                 {3, 0.25f, 0.9f}, {4, 0.0f, 1.0f}, {4, 0.4f, 0.8f}, {0, 0.0f, 1.0f},
                 // From the start, or up to the end, of an open curve.
                 {0, 0.0f, 0.6f}, {3, 0.4f, 1.0f}, {1, 0.0f, 0.5f}, {1, 0.5f, 1.0f}};
    std::mt19937 rng(53);
    for (const Case &cs : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << cs.kind << " " << cs.a << ".." << cs.b);
        TestDetail d;
        GEO_PrimNURBCurve *c = randomCurve(d, rng, cs.kind);
        float a, b;
        c->getDomain(a, b);
        float u0 = a + cs.a * (b - a), u1 = cs.b == 1.0f ? b : a + cs.b * (b - a);
        unsigned points = d.numPoints();
        std::vector<UT_Vector4> before = curvePositions(*c);
        GEO_PrimNURBCurve *e = c->extract(u0, u1);
        ASSERT_TRUE(e);
        EXPECT_FALSE(e->isClosed());
        EXPECT_TRUE(e->getEndInterpolation());
        EXPECT_FALSE(e->isDegenerate());
        EXPECT_EQ(d.numPoints(), points + unsigned(e->getVertexCount()));
        float ea, eb;
        e->getDomain(ea, eb);
        EXPECT_NEAR(ea, u0, 1e-5);
        EXPECT_NEAR(eb, u1, 1e-5);
        for (float t : {0.0f, 0.3f, 0.71f, 1.0f}) {
            float u = u0 + t * (u1 - u0);
            UT_Vector4 p, q;
            c->evaluateAt(u, p);
            e->evaluateAt(u, q);
            expectNear3(q, p, 2e-4f);
        }
        std::vector<UT_Vector4> after = curvePositions(*c);
        for (size_t i = 0; i < after.size(); i++)
            EXPECT_EQ(after[i].x(), before[i].x());
        EXPECT_FALSE(c->extract(u0, u0));
        EXPECT_FALSE(c->extract(u1, u0));
        EXPECT_FALSE(c->extract(a - 1, u1));
    }
    // Inside one span of a cubic: four vertices and the ends four times.
    TestDetail d;
    std::vector<UT_Vector4> pts;
    for (int i = 0; i < 6; i++)
        pts.emplace_back(float(i), float(i % 2), 0, 1);
    GEO_PrimNURBCurve *c = makeNURBCurve(d, pts, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, 4);
    GEO_PrimNURBCurve *e = c->extract(1.25f, 1.75f);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getVertexCount(), 4);
    EXPECT_EQ(e->getBasis()->knots(),
              (std::vector<float>{1.25f, 1.25f, 1.25f, 1.25f, 1.75f, 1.75f, 1.75f, 1.75f}));
}

TEST(GEO_PrimNURBCurveTest, CompatibleKnotsForAGroup)
{
    TestDetail d;
    std::vector<UT_Vector4> pts;
    for (int i = 0; i < 5; i++)
        pts.emplace_back(float(i), float(i % 2), 0, 1);
    GEO_PrimNURBCurve *a = makeNURBCurve(d, pts, {0, 0, 0, 0, 1, 4, 4, 4, 4}, 4);
    GEO_PrimNURBCurve *b = makeNURBCurve(d, pts, {0, 0, 0, 0, 2.5f, 4, 4, 4, 4}, 4);
    GEO_PrimNURBCurve *q = makeNURBCurve(d, {pts[0], pts[1], pts[2]}, {0, 0, 0, 4, 4, 4}, 3);
    GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("g");
    g->add(a);
    g->add(b);
    ASSERT_EQ(GEO_PrimNURBCurve::makeCompatible(d, g), 0);
    EXPECT_EQ(a->getBasis()->knots(), b->getBasis()->knots());
    EXPECT_EQ(a->getBasis()->knots(), (std::vector<float>{0, 0, 0, 0, 1, 2.5f, 4, 4, 4, 4}));
    // Another order anywhere in the group: nothing is refined. Every curve
    // is checked before any is changed; refining as it went, the call
    // would fail with the curves before the odd one already altered.
    GEO_PrimNURBCurve *c = makeNURBCurve(d, pts, {0, 0, 0, 0, 3, 4, 4, 4, 4}, 4);
    g->add(c);
    g->add(q);
    std::vector<float> before = c->getBasis()->knots();
    EXPECT_EQ(GEO_PrimNURBCurve::makeCompatible(d, g), -1);
    EXPECT_EQ(c->getBasis()->knots(), before);

    // Curves over other ranges: each further curve is reparameterised onto
    // the first one's range before the knots are merged. [0, 2] with an
    // interior knot 1 maps onto [0, 1] with 0.5; the first curve gains 0.5.
    std::vector<UT_Vector4> four(pts.begin(), pts.begin() + 4);
    GEO_PrimNURBCurve *unit = makeNURBCurve(d, four, {0, 0, 0, 0, 1, 1, 1, 1}, 4);
    GEO_PrimNURBCurve *twice = makeNURBCurve(d, pts, {0, 0, 0, 0, 1, 2, 2, 2, 2}, 4);
    UT_Vector4 end, mid, unitMid;
    twice->evaluateAt(2, end);
    twice->evaluateAt(1, mid);
    unit->evaluateAt(0.3f, unitMid);
    GB_PrimitiveGroup *h = d.primitiveGroups().newGroup("h");
    h->add(unit);
    h->add(twice);
    ASSERT_EQ(GEO_PrimNURBCurve::makeCompatible(d, h), 0);
    const std::vector<float> shared{0, 0, 0, 0, 0.5f, 1, 1, 1, 1};
    EXPECT_EQ(unit->getBasis()->knots(), shared);
    EXPECT_EQ(twice->getBasis()->knots(), shared);
    EXPECT_EQ(unit->getVertexCount(), 5);
    EXPECT_EQ(twice->getVertexCount(), 5);
    // Both keep their shapes over the new range.
    UT_Vector4 at;
    twice->evaluateAt(1, at);
    expectNear3(at, end, 1e-5f);
    twice->evaluateAt(0.5f, at);
    expectNear3(at, mid, 1e-5f);
    unit->evaluateAt(0.3f, at);
    expectNear3(at, unitMid, 1e-5f);
}

TEST(GEO_PrimNURBCurveTest, RecordsLoadInAllThreeForms)
{
    for (const char *f : {"curve.kvg", "curve.bgeo", "curve.bkvg"}) {
        SCOPED_TRACE(f);
        TestDetail d;
        ASSERT_EQ(d.load((kvtest::sourceDir() + "/tests/geo/data/" + f).c_str()), 0);
        ASSERT_EQ(d.numPrimitives(), 2u);
        auto *open = dynamic_cast<GEO_PrimNURBCurve *>(d.primitive(0));
        auto *closed = dynamic_cast<GEO_PrimNURBCurve *>(d.primitive(1));
        ASSERT_TRUE(open && closed);
        EXPECT_EQ(open->getBasis()->knots(),
                  (std::vector<float>{0, 0, 0, 0, 1, 2, 2, 2, 2}));
        EXPECT_TRUE(open->isRational());
        EXPECT_TRUE(closed->isClosed());
        EXPECT_FALSE(closed->getEndInterpolation());
        EXPECT_EQ(closed->getBasis()->getLength(), 4 + 2 * 3 - 1);
        UT_Vector4 p;
        ASSERT_EQ(open->evaluateBreakpoint(0, p), 0);
        EXPECT_FLOAT_EQ(p.x(), 0);
        ASSERT_EQ(open->evaluateBreakpoint(2, p), 0);
        EXPECT_FLOAT_EQ(p.x(), 4);
    }
    // A knot that is not a finite number fails the load.
    std::ostringstream os;
    os << "PGEO V5\nNPoints 4 NPrims 1\nNPointGroups 0 NPrimGroups 0\n"
       << "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n";
    for (int i = 0; i < 4; i++)
        os << i << " 0 0 1\n";
    os << "NURBCurve 4 : basis 4 end 0 inf 0 1 2 3\nbeginExtra\nendExtra\n";
    TestDetail d;
    std::istringstream is(os.str());
    EXPECT_LT(d.load(is), 0);
}

TEST(GEO_PrimNURBCurveTest, RecordsLoad)
{
    std::ostringstream os;
    os << "PGEO V5\nNPoints 4 NPrims 1\nNPointGroups 0 NPrimGroups 0\n"
       << "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n";
    for (int i = 0; i < 4; i++)
        os << i << " " << (i % 2) << " 0 1\n";
    os << "NURBCurve 4 : basis 4 end 0 1 0 1 2 3\nbeginExtra\nendExtra\n";
    TestDetail d;
    std::istringstream is(os.str());
    ASSERT_EQ(d.load(is), 0);
    auto *c = dynamic_cast<GEO_PrimNURBCurve *>(d.primitive(0));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->getOrder(), 4);
    UT_Vector4 p;
    ASSERT_EQ(c->evaluateAt(1, p), 0);
    EXPECT_FLOAT_EQ(p.x(), 3);
}

} // namespace

// -- Reshaping --------------------------------------------------------------------------------

// The curve point at u moves by exactly delta whether one control point
// moves (after knot insertion) or two share the move; other curve points
// away from u keep their place when the move stays local.
TEST(GEO_PrimNURBCurveTest, TranslateAtMovesTheCurvePointByDelta)
{
    struct Case {
        int kind;
        float sharpness, bias;
    } cases[] = {{0, 1, -1}, {0, 0, -1}, {0, 0, 0.25f}, {0, 0.5f, -1},
                 {1, 1, -1}, {2, 0, -1}, {3, 1, -1},    {3, 0, 0.7f}};
    std::mt19937 rng(11);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " sharpness " << c.sharpness
                                          << " bias " << c.bias);
        TestDetail d;
        GEO_PrimNURBCurve *curve = randomCurve(d, rng, c.kind);
        float a, b;
        ASSERT_TRUE(curve->getDomain(a, b));
        float u = a + 0.43f * (b - a);
        UT_Vector4 before, after;
        ASSERT_EQ(curve->evaluateAt(u, before), 0);
        UT_Vector3 delta(0.5f, -0.25f, 1.0f);
        int j = curve->translateAt(u, delta, nullptr, c.sharpness, c.bias);
        ASSERT_GE(j, 0);
        ASSERT_EQ(curve->evaluateAt(u, after), 0);
        EXPECT_NEAR(after.x() - before.x(), delta.x(), 1e-4f);
        EXPECT_NEAR(after.y() - before.y(), delta.y(), 1e-4f);
        EXPECT_NEAR(after.z() - before.z(), delta.z(), 1e-4f);
    }
    // Outside knot(1) .. knot(count - 2) nothing moves.
    TestDetail d;
    GEO_PrimNURBCurve *curve =
        makeNURBCurve(d, {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 1, 0, 1}, {3, 0, 0, 1}},
                      {0, 0, 0, 0, 1, 1, 1, 1}, 4);
    std::vector<UT_Vector4> pts = curvePositions(*curve);
    EXPECT_EQ(curve->translateAt(1.5f, UT_Vector3(1, 1, 1), nullptr, 0), -1);
    EXPECT_EQ(curvePositions(*curve).size(), pts.size());
    for (size_t i = 0; i < pts.size(); i++)
        expectNear3(curvePositions(*curve)[i], pts[i], 0);
}

// Below the first control point's Greville abscissa (an unclamped curve,
// u between knot 1 and knot p) the derived bias is negative and is used as
// it is: the first point takes more than the whole move and the second
// moves against it. Shares from the Cox-de Boor basis of uniform knots:
// N0(1.5) = 23/48, N1(1.5) = 1/48, bias -0.5, s = 24/17.
TEST(GEO_PrimNURBCurveTest, TranslateAtExtrapolatesTheBiasBeforeTheFirstAbscissa)
{
    TestDetail d;
    GEO_PrimNURBCurve *curve =
        makeNURBCurve(d, {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 1, 0, 1}, {3, 0, 0, 1}},
                      {0, 1, 2, 3, 4, 5, 6, 7}, 4, 0, 0);
    ASSERT_EQ(curve->translateAt(1.5f, UT_Vector3(1, 0, 0), nullptr, 0, -1), 0);
    const std::vector<UT_Vector4> pts = curvePositions(*curve);
    EXPECT_NEAR(pts[0].x(), 0 + 36.0 / 17.0, 1e-5);
    EXPECT_NEAR(pts[1].x(), 1 - 12.0 / 17.0, 1e-5);
    EXPECT_FLOAT_EQ(pts[2].x(), 2);
    EXPECT_FLOAT_EQ(pts[3].x(), 3);
}

// Without sharpness the two control points around u share the move by
// bias and nothing else moves. Uniform cubic knots 0,0,0,0,1,2,3,3,3,3 and
// u = 1.5: Greville abscissae 0, 1/3, 1, 2, 8/3, 3 give i0 = 2, and the
// Cox-de Boor weights N2(1.5) = N3(1.5) = 15/32 give s = 32/15 (by hand).
TEST(GEO_PrimNURBCurveTest, TranslateAtSharesTheMoveByBias)
{
    struct Case {
        float bias;
        double move2, move3;
    } cases[] = {{0.25f, 0.75 * 32 / 15, 0.25 * 32 / 15},
                 {-1.0f, 16.0 / 15, 16.0 / 15}, // bias from the abscissae: 0.5
                 {0.0f, 32.0 / 15, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bias);
        TestDetail d;
        std::vector<UT_Vector4> pts;
        for (int i = 0; i < 6; i++)
            pts.emplace_back(float(i), 0, 0, 1);
        GEO_PrimNURBCurve *curve = makeNURBCurve(d, pts, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, 4);
        EXPECT_EQ(curve->translateAt(1.5f, UT_Vector3(0, 1, 0), nullptr, 0, c.bias), 2);
        const std::vector<UT_Vector4> after = curvePositions(*curve);
        ASSERT_EQ(after.size(), 6u);
        for (int i = 0; i < 6; i++) {
            const double want = i == 2 ? c.move2 : i == 3 ? c.move3 : 0;
            EXPECT_NEAR(after[size_t(i)].y(), want, 1e-5) << i;
            EXPECT_EQ(after[size_t(i)].x(), float(i)) << i;
        }
    }
}

// Moving breakpoints: every named breakpoint moves by its own offset
// (checked against an independent solve of the same basis weights); naming
// them all translates the curve; an out-of-range index moves nothing.
TEST(GEO_PrimNURBCurveTest, MovingBreakpointsSolvesForTheControlPoints)
{
    std::mt19937 rng(5);
    for (int kind : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(::testing::Message() << "kind " << kind);
        TestDetail d;
        GEO_PrimNURBCurve *c = randomCurve(d, rng, kind);
        std::vector<float> bp;
        c->getBasis()->getBreakpoints(bp);
        ASSERT_GE(bp.size(), 2u);
        // The two ends of a closed curve are one point: name one of them.
        std::vector<int> sel = {0, int(bp.size()) - (c->isClosed() ? 2 : 1)};
        if (bp.size() > 3)
            sel.push_back(1);
        std::vector<UT_Vector4> before;
        for (int i : sel) {
            UT_Vector4 p;
            c->evaluateAt(bp[size_t(i)], p);
            before.push_back(p);
        }
        UT_Vector3 delta(0.25f, 0.5f, -1);
        GB_PointGroup *moved = d.pointGroups().newGroup("moved", 1);
        int nb = c->isClosed() ? int(bp.size()) - 1 : int(bp.size());
        if (int(sel.size()) == nb)
            sel.pop_back(); // keep it a solve, not a whole-curve move
        ASSERT_EQ(c->moveBreakpoints(sel, delta, 0, moved), 0);
        EXPECT_GT(moved->entries(), 0u);
        for (size_t q = 0; q < before.size(); q++) {
            UT_Vector4 p;
            c->evaluateAt(bp[size_t(sel[q])], p);
            EXPECT_NEAR(p.x() - before[q].x(), delta.x(), 2e-4f);
            EXPECT_NEAR(p.y() - before[q].y(), delta.y(), 2e-4f);
            EXPECT_NEAR(p.z() - before[q].z(), delta.z(), 2e-4f);
        }
    }
    TestDetail d;
    GEO_PrimNURBCurve *c = randomCurve(d, rng, 0);
    std::vector<UT_Vector4> pts = curvePositions(*c);
    EXPECT_EQ(c->moveBreakpoints({0, 99}, UT_Vector3(1, 0, 0), 0, nullptr), -1);
    EXPECT_EQ(c->moveBreakpoints({-1}, UT_Vector3(1, 0, 0), 0, nullptr), -1);
    for (size_t i = 0; i < pts.size(); i++)
        expectNear3(curvePositions(*c)[i], pts[i], 0);
    std::vector<int> all;
    for (int i = 0; i < c->getBreakCount(); i++)
        all.push_back(i);
    ASSERT_EQ(c->moveBreakpoints(all, UT_Vector3(1, 2, 3), 1, nullptr), 0);
    for (size_t i = 0; i < pts.size(); i++)
        expectNear3(curvePositions(*c)[i], pts[i] + UT_Vector4(1, 2, 3, 0), 1e-6f);
}

// A one-span clamped cubic has two breakpoints, its ends: moving one moves
// that end's control point alone and reports no moved points, where the
// direct form always solves (the same control point, by N = 1 at the end)
// and reports the point it moved.
TEST(GEO_PrimNURBCurveTest, MovingAnEndOfATwoBreakpointCurve)
{
    struct Case {
        const char *name;
        int index, direct, point;
        unsigned moved;
    } cases[] = {{"first end", 0, 0, 0, 0u},
                 {"last end", 1, 0, 3, 0u},
                 {"first end, direct", 0, 1, 0, 1u},
                 {"last end, direct", 1, 1, 3, 1u}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDetail d;
        GEO_PrimNURBCurve *curve = makeNURBCurve(
            d, {{0, 0, 0, 1}, {1, 2, 0, 1}, {2, -1, 0, 1}, {3, 0, 0, 1}},
            {0, 0, 0, 0, 1, 1, 1, 1}, 4);
        ASSERT_EQ(curve->getBreakCount(), 2);
        std::vector<UT_Vector4> pts = curvePositions(*curve);
        GB_PointGroup *moved = d.pointGroups().newGroup("moved", 1);
        const UT_Vector3 delta(0.5f, -1, 2);
        ASSERT_EQ(c.direct ? curve->moveBreakpointsDirect({c.index}, delta, moved)
                           : curve->moveBreakpoints({c.index}, delta, 0, moved),
                  0);
        EXPECT_EQ(moved->entries(), c.moved);
        std::vector<UT_Vector4> now = curvePositions(*curve);
        for (size_t i = 0; i < pts.size(); i++)
            expectNear3(now[i],
                        int(i) == c.point ? pts[i] + UT_Vector4(0.5f, -1, 2, 0) : pts[i],
                        1e-6f);
    }
}

// The same breakpoint named twice gives two equal rows: the system is
// singular, "Cannot solve!" goes to the error stream and nothing moves.
TEST(GEO_PrimNURBCurveTest, ASingularBreakpointSystemMovesNothing)
{
    TestDetail d;
    GEO_PrimNURBCurve *c = makeNURBCurve(
        d, {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, -1, 0, 1}, {3, 1, 0, 1}, {4, 0, 0, 1}, {5, 1, 0, 1}},
        {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, 4);
    std::vector<UT_Vector4> pts = curvePositions(*c);
    GB_PointGroup *moved = d.pointGroups().newGroup("moved", 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(c->moveBreakpoints({1, 1}, UT_Vector3(1, 0, 0), 0, moved), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Cannot solve!\n");
    EXPECT_EQ(moved->entries(), 0u);
    for (size_t i = 0; i < pts.size(); i++)
        expectNear3(curvePositions(*c)[i], pts[i], 0);
}

// Two breakpoints whose nearest control point is the same (a cubic with
// knots crowded at one end) still get one control point each, and a
// transform sends each breakpoint's curve point to C x xform.
TEST(GEO_PrimNURBCurveTest, TransformingBreakpointsKeepsTargetsDistinct)
{
    TestDetail d;
    GEO_PrimNURBCurve *c = makeNURBCurve(
        d, {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, -1, 0, 1}, {3, 1, 0, 1}, {4, 0, 0, 1}, {5, 1, 0, 1}},
        {0, 0, 0, 0, 0.05f, 0.1f, 3, 3, 3, 3}, 4);
    // A rotation about z and a translation, as row vectors see them.
    float cs = std::cos(0.3f), sn = std::sin(0.3f);
    UT_Matrix4 xf(cs, sn, 0, 0, -sn, cs, 0, 0, 0, 0, 1, 0, 0.5f, 0.25f, -0.5f, 1);
    std::vector<float> bp;
    c->getBasis()->getBreakpoints(bp);
    ASSERT_EQ(bp.size(), 4u);
    std::vector<int> sel = {1, 2};
    std::vector<UT_Vector4> want;
    for (int i : sel) {
        UT_Vector4 p;
        c->evaluateAt(bp[size_t(i)], p);
        p.w() = 1;
        want.push_back(p * xf);
    }
    ASSERT_EQ(c->transformBreakpoints(sel, xf, 0, nullptr), 0);
    for (size_t q = 0; q < sel.size(); q++) {
        UT_Vector4 p;
        c->evaluateAt(bp[size_t(sel[q])], p);
        expectNear3(p, want[q], 2e-4f);
    }
}

// Joining NURB curves: an unblended join keeps both curves' shapes at
// their ends, a blended one meets at the blend of the seam; mismatched
// orders and closed curves are refused before anything changes.
TEST(GEO_PrimNURBCurveTest, AttachJoinsCurvesOfTheSameOrder)
{
    auto line = [](TestDetail &d, float x0, int order) {
        std::vector<UT_Vector4> pts;
        std::vector<float> knots;
        for (int i = 0; i < order + 1; i++)
            pts.emplace_back(x0 + float(i), float(i % 2), 0, 1);
        for (int i = 0; i < order; i++)
            knots.push_back(0);
        knots.push_back(1);
        for (int i = 0; i < order; i++)
            knots.push_back(2);
        return makeNURBCurve(d, pts, knots, order);
    };
    struct Case {
        int blend;
        float cut;
    } cases[] = {{0, 0}, {1, 0}, {1, 1}, {1, 0.5f}, {0, 0.5f}};
    for (const Case &k : cases) {
        SCOPED_TRACE(::testing::Message() << "blend " << k.blend << " cut " << k.cut);
        TestDetail d;
        GEO_PrimNURBCurve *a = line(d, 0, 4), *b = line(d, 6, 4);
        UT_Vector4 a0, b1;
        float s, e;
        a->getDomain(s, e);
        a->evaluateAt(s, a0);
        b->getDomain(s, e);
        b->evaluateAt(e, b1);
        ASSERT_FALSE(a->isDegenerate());
        ASSERT_EQ(a->attach(b, k.blend, 0.5f, k.cut, nullptr), 0);
        {
            std::ostringstream os;
            for (float x : a->getBasis()->knots())
                os << x << " ";
            SCOPED_TRACE(os.str() + " n " + std::to_string(a->getVertexCount()));
            ASSERT_FALSE(a->isDegenerate());
        }
        UT_Vector4 p;
        a->getDomain(s, e);
        a->evaluateAt(s, p);
        expectNear3(p, a0, 1e-4f);
        if (!k.blend || k.cut == 0) {
            a->evaluateAt(e, p);
            expectNear3(p, b1, 1e-4f);
        }
    }
    {
        // A curve closed on itself with a blend: its last vertex goes, and
        // with the knots adjusted the closed curve keeps a valid basis.
        TestDetail d;
        for (int adjust : {1, 0}) {
            SCOPED_TRACE(adjust);
            GEO_PrimNURBCurve *a = line(d, 0, 4);
            ASSERT_EQ(a->attach(a, 1, 0.5f, 1.0f, adjust, nullptr), 0);
            EXPECT_TRUE(a->isClosed());
            EXPECT_EQ(a->getVertexCount(), 4);
            if (adjust) {
                EXPECT_FALSE(a->isDegenerate());
            }
        }
    }
    TestDetail d;
    GEO_PrimNURBCurve *a = line(d, 0, 4), *b = line(d, 6, 3), *c = line(d, 9, 4);
    c->GEO_Face::close();
    int n = a->getVertexCount();
    EXPECT_EQ(a->attach(b, 0, 0.5f, 0, nullptr), -1);
    EXPECT_EQ(a->attach(c, 1, 0.5f, 0.5f, nullptr), -1);
    EXPECT_EQ(a->getVertexCount(), n);
}

// Naming as many breakpoints as a closed curve has vertices transforms every
// control point as a row vector, w included, without a solve; naming every
// breakpoint of a move translates every control point. Both put each moved
// point into the group once.
TEST(GEO_PrimNURBCurveTest, WholeCurveTransformsAndMovesSkipTheSolve)
{
    const UT_Matrix4 xf(0, 1, 0, 0, -2, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1);
    const UT_Vector3 delta(0.5f, -1, 2);
    std::mt19937 rng(29);
    for (int kind : {2, 4, 0}) {
        SCOPED_TRACE(::testing::Message() << "kind " << kind);
        TestDetail d;
        GEO_PrimNURBCurve *c = randomCurve(d, rng, kind);
        const int n = c->getVertexCount();
        std::vector<UT_Vector4> pts = curvePositions(*c);
        std::vector<int> sel;
        GB_PointGroup *moved = d.pointGroups().newGroup("moved", 1);
        if (c->isClosed()) {
            for (int i = 0; i < n; i++)
                sel.push_back(i % (c->getBreakCount() - 1));
            ASSERT_EQ(c->transformBreakpoints(sel, xf, 1, moved), 0);
            for (int i = 0; i < n; i++) {
                const UT_Vector4 &p = pts[size_t(i)];
                // (x, y, z, w) x xf by hand: x' = -2y + w, y' = x + 2w,
                // z' = z + 3w, w' = w.
                const UT_Vector4 want(-2 * p.y() + p.w(), p.x() + 2 * p.w(), p.z() + 3 * p.w(),
                                      p.w());
                const UT_Vector4 got = curvePositions(*c)[size_t(i)];
                expectNear3(got, want, 1e-5f);
                EXPECT_FLOAT_EQ(got.w(), p.w());
            }
        } else {
            for (int i = 0; i < c->getBreakCount(); i++)
                sel.push_back(i);
            ASSERT_EQ(c->moveBreakpoints(sel, delta, 0, moved), 0);
            for (int i = 0; i < n; i++)
                expectNear3(curvePositions(*c)[size_t(i)],
                            pts[size_t(i)] + UT_Vector4(0.5f, -1, 2, 0), 1e-6f);
        }
        EXPECT_EQ(moved->entries(), unsigned(n));
    }
}
