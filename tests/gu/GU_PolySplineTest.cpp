// Spline polygons over faces: point counts of the span walk per basis,
// positions against numpy's Bezier, B-spline, Catmull-Rom and Hermite
// forms, even resampling against shapely, and what the replacement keeps.
#include "gu/poly/GU_PolySpline.h"

#include "geo/GB_Attribute.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "tests/sop/PatchRef.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <sstream>
#include <vector>

namespace {

class GU_PolySplineTest : public ::testing::Test {
protected:
    void SetUp() override { UTgetErrorManager()->clearErrors(); }
};

GEO_PrimPoly *
splineFace(GU_Detail &d, const std::vector<UT_Vector3> &pts, bool closed)
{
    auto *poly = static_cast<GEO_PrimPoly *>(d.appendPrimitive(GEOPRIMPOLY));
    for (const UT_Vector3 &p : pts) {
        GEO_Point *pt = d.appendPoint();
        pt->setPos(UT_Vector4(p.x(), p.y(), p.z(), 1));
        poly->appendVertex(pt);
    }
    if (closed)
        poly->close();
    return poly;
}

const std::vector<UT_Vector3> splineFourOpen = {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 0}};
const std::vector<UT_Vector3> splineSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const std::vector<UT_Vector3> splineFiveOpen = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}};

TEST_F(GU_PolySplineTest, SpanWalkGivesThePointCounts)
{
    struct Case {
        const char *name;
        const std::vector<UT_Vector3> *pts;
        bool closed;
        int basis, S, first;
        int size;  // control sequence size
        int count; // points of the spline polygon; 0: none, the face is deleted
    };
    const Case cases[] = {
        {"Bezier on 4 vertices, S 10", &splineFourOpen, false, GU_SPLINE_BEZIER, 10, 1, 4, 11},
        {"linear on 4 vertices, S 10", &splineFourOpen, false, GU_SPLINE_LINEAR, 10, 1, 4, 31},
        {"linear on 4 vertices, S 1", &splineFourOpen, false, GU_SPLINE_LINEAR, 1, 1, 4, 4},
        {"closed splineSquare Cardinal, S 4", &splineSquare, true, GU_SPLINE_CARDINAL, 4, 1, 4, 16},
        {"first count 3 on 5 vertices", &splineFiveOpen, false, GU_SPLINE_CARDINAL, 4, 3, 7, 17},
        {"Cardinal with S 1 accepts no span", &splineFourOpen, false, GU_SPLINE_CARDINAL, 1, 1, 4, 0},
        {"degree 2 on 5 vertices", &splineFiveOpen, false, GU_SPLINE_QUADRATIC, 5, 1, 5, 11},
        {"B-spline on 5 vertices", &splineFiveOpen, false, GU_SPLINE_BSPLINE, 3, 1, 5, 7},
        {"smooth Bezier on 5 vertices", &splineFiveOpen, false, GU_SPLINE_SMOOTH_BEZIER, 4, 1, 5, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        splineFace(d, *c.pts, c.closed);
        GU_PolySplineParms parms;
        parms.basis = c.basis;
        parms.sampleDivisions = c.S;
        parms.firstCount = c.first;
        parms.divisionMethod = GU_SPLINE_DIVIDE_STANDARD;
        GU_PolySplineCVs cvs(static_cast<GEO_Face *>(d.primitive(0)), parms);
        EXPECT_EQ(cvs.size(), c.size);
        d.polySpline(parms, nullptr);
        if (c.count == 0) {
            // No span: the face goes with its points and nothing replaces it
            // (a polygon made anyway would hold a vertex with no placed point).
            EXPECT_EQ(d.numPrimitives(), 0u);
            EXPECT_EQ(d.numPoints(), 0u);
            continue;
        }
        ASSERT_EQ(d.numPrimitives(), 1u);
        const GEO_Primitive *out = d.primitive(0);
        EXPECT_EQ(out->getVertexCount(), c.count);
        EXPECT_EQ(static_cast<const GEO_Face *>(out)->isClosed(), c.closed ? 1 : 0);
        // The source's points went with it.
        EXPECT_EQ(d.numPoints(), unsigned(c.count));
    }
}

TEST_F(GU_PolySplineTest, FirstCountThreeRepeatsVertexZeroAndTheCurveStartsThere)
{
    GU_Detail d;
    GEO_PrimPoly *poly = splineFace(d, splineFiveOpen, false);
    GU_PolySplineParms parms;
    parms.firstCount = 3;
    GU_PolySplineCVs cvs(poly, parms);
    ASSERT_EQ(cvs.size(), 7);
    const std::vector<int> expected = {0, 0, 0, 1, 2, 3, 4};
    for (int k = 0; k < 7; k++)
        EXPECT_EQ(cvs.vertex(k), &poly->getVertex(unsigned(expected[size_t(k)]))) << k;
    parms.basis = GU_SPLINE_CARDINAL;
    parms.sampleDivisions = 4;
    d.polySpline(parms, nullptr);
    // The first span starts and ends on vertex 0, the second runs from
    // vertex 0 to vertex 1.
    const GEO_Primitive *out = d.primitive(0);
    ASSERT_EQ(out->getVertexCount(), 17);
    EXPECT_EQ(out->getVertex(0).getPos(), UT_Vector4(0, 0, 0, 1));
    EXPECT_EQ(out->getVertex(4).getPos(), UT_Vector4(0, 0, 0, 1));
    EXPECT_EQ(out->getVertex(8).getPos(), UT_Vector4(1, 1, 0, 1));
}

TEST_F(GU_PolySplineTest, PositionsEqualNumpyForms)
{
    const std::vector<UT_Vector3> seven = {{0, 0, 0}, {1, 2, 0}, {2, 1, 1}, {3, 3, 0},
                                           {4, 0, 2}, {5, 1, 0}, {6, 0, 0}};
    struct Case {
        const char *id;
        int basis;
        const char *name;
        int S;
        float tension;
        // The closed square instead of the open seven vertices.
        bool closed = false;
    };
    const Case cases[] = {
        // Around a closed face the last Cardinal span reaches back to
        // vertex 0 and its end sample is the polygon's first vertex.
        {"carclosed", GU_SPLINE_CARDINAL, "cardinal", 4, 1, true},
        {"bez", GU_SPLINE_BEZIER, "bezier", 6, 1},
        {"bsp", GU_SPLINE_BSPLINE, "bspline", 5, 1},
        {"car", GU_SPLINE_CARDINAL, "cardinal", 4, 1},
        {"car4", GU_SPLINE_CARDINAL, "cardinal", 4, 4},
        {"bsp2", GU_SPLINE_BSPLINE, "bspline", 3, 2},
        {"lin", GU_SPLINE_LINEAR, "linear", 3, 1},
        {"quad", GU_SPLINE_QUADRATIC, "degree2", 5, 1},
        {"sbez", GU_SPLINE_SPECIAL_BEZIER, "specialbezier", 4, 1},
        {"sbez2", GU_SPLINE_SPECIAL_BEZIER, "specialbezier", 3, 2},
        {"smooth", GU_SPLINE_SMOOTH_BEZIER, "smoothbezier", 4, 1},
    };
    std::ostringstream in;
    in.precision(9);
    for (const Case &c : cases) {
        const std::vector<UT_Vector3> &pts = c.closed ? splineSquare : seven;
        in << "spline " << c.id << " " << c.name << " " << c.S << " " << 1.0f / c.tension << " "
           << pts.size() << (c.closed ? " 1" : "") << "\n";
        for (const UT_Vector3 &p : pts)
            in << p.x() << " " << p.y() << " " << p.z() << "\n";
    }
    soptest::RefRows ref;
    ASSERT_TRUE(soptest::runPatchRef(in.str(), ref));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        GU_Detail d;
        splineFace(d, c.closed ? splineSquare : seven, c.closed);
        GU_PolySplineParms parms;
        parms.basis = c.basis;
        parms.sampleDivisions = c.S;
        parms.inverseTension = 1.0f / c.tension;
        d.polySpline(parms, nullptr);
        ASSERT_EQ(d.numPrimitives(), 1u);
        const GEO_Primitive *out = d.primitive(0);
        const auto &rows = ref[c.id];
        ASSERT_EQ(size_t(out->getVertexCount()), rows.size());
        for (const auto &r : rows) {
            const UT_Vector4 &p = out->getVertex(unsigned(r[0])).getPos();
            EXPECT_NEAR(p.x(), r[1], 2e-5) << r[0];
            EXPECT_NEAR(p.y(), r[2], 2e-5) << r[0];
            EXPECT_NEAR(p.z(), r[3], 2e-5) << r[0];
            EXPECT_EQ(p.w(), 1.0f);
        }
    }
}

// Each sample's attributes blend linearly, by the sample's parameter,
// between the two vertices the basis names for its span (Bezier kinds:
// the span's ends; B-spline and Cardinal: its middle pair; degree 2 and
// smooth Bezier: its first and third; linear: its two), vertex values
// from the vertices and point values from their points. Vertex k of the
// open seven-vertex face carries k, its point 10 k; two divisions a span,
// worked by hand from each basis's span walk.
TEST_F(GU_PolySplineTest, AttributesBlendBetweenTheBasisPair)
{
    const std::vector<UT_Vector3> seven = {{0, 0, 0}, {1, 2, 0}, {2, 1, 1}, {3, 3, 0},
                                           {4, 0, 2}, {5, 1, 0}, {6, 0, 0}};
    struct Case {
        const char *name;
        int basis;
        std::vector<float> blend; // of the vertex numbers, per output vertex
    };
    const Case cases[] = {
        {"Bezier", GU_SPLINE_BEZIER, {0, 1.5f, 3, 4.5f, 6}},
        {"special Bezier", GU_SPLINE_SPECIAL_BEZIER, {0, 1.5f, 3, 4.5f, 6}},
        {"smooth Bezier", GU_SPLINE_SMOOTH_BEZIER, {0, 1, 2, 3, 4}},
        {"degree 2", GU_SPLINE_QUADRATIC, {0, 1, 2, 3, 4, 5, 6}},
        {"B-spline", GU_SPLINE_BSPLINE, {1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f, 5}},
        {"Cardinal", GU_SPLINE_CARDINAL, {1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f, 5}},
        {"linear", GU_SPLINE_LINEAR,
         {0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f, 5, 5.5f, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GEO_PrimPoly *face = splineFace(d, seven, false);
        const float zero = 0;
        const int pa = d.pointAttribs().addAttribute("a", 4, GB_ATTRIB_FLOAT, &zero);
        const int va = d.vertexAttribs().addAttribute("v", 4, GB_ATTRIB_FLOAT, &zero);
        ASSERT_GE(pa, 0);
        ASSERT_GE(va, 0);
        for (unsigned k = 0; k < 7; k++) {
            GEO_Vertex &v = face->getVertex(k);
            *v.getData().floatAt(va) = float(k);
            *v.getPt()->getData().floatAt(pa) = 10.0f * float(k);
        }
        GU_PolySplineParms parms;
        parms.basis = c.basis;
        parms.sampleDivisions = 2;
        parms.divisionMethod = GU_SPLINE_DIVIDE_STANDARD;
        d.polySpline(parms, nullptr);
        ASSERT_EQ(d.numPrimitives(), 1u);
        const GEO_Primitive *out = d.primitive(0);
        ASSERT_EQ(size_t(out->getVertexCount()), c.blend.size());
        for (unsigned k = 0; k < c.blend.size(); k++) {
            const GEO_Vertex &v = out->getVertex(k);
            EXPECT_NEAR(*v.getData().floatAt(va), c.blend[k], 1e-5) << k;
            EXPECT_NEAR(*v.getPt()->getData().floatAt(pa), 10 * c.blend[k], 1e-4) << k;
        }
    }
}

// The samplers, worked by hand from the three forms: S + 1 samples at
// t = m / S into the vertices from the first index on, w made 1, and one
// sample fewer when the segment closes the curve (the vertex after the
// last sample keeps its point where it was).
TEST_F(GU_PolySplineTest, SamplersWriteTheirFormsAndStopShortWhenClosing)
{
    const UT_Vector4 far(9, 9, 9, 1);
    struct Case {
        const char *name;
        int sampler; // 0 Hermite, 1 quadratic, 2 linear
        int closing;
        std::vector<UT_Vector3> want; // vertices 1 to 3 (vertex 0 and 4 stay)
        bool lastWritten;
    };
    const Case cases[] = {
        // P0 0, P1 (1,0,0), T0 (0,1,0), T1 (0,-1,0): at t = 1/2 the weights
        // are 1/2, 1/2, 1/8, -1/8.
        {"Hermite", 0, 0, {{0, 0, 0}, {0.5f, 0.25f, 0}, {1, 0, 0}}, true},
        // (0,0,0), (1,2,0), (2,0,0): the middle sample 1/4 P0 + 1/2 P1 + 1/4 P2.
        {"quadratic", 1, 0, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, true},
        {"linear", 2, 0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, true},
        {"linear, closing", 2, 1, {{0, 0, 0}, {1, 0, 0}}, false},
        {"Hermite, closing", 0, 1, {{0, 0, 0}, {0.5f, 0.25f, 0}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GEO_PrimPoly *poly = GU_PrimPoly::build(&d, 5, 1, 1);
        ASSERT_NE(poly, nullptr);
        for (unsigned v = 0; v < 5; v++)
            poly->getVertex(v).getPt()->setPos(far);
        const GU_PolySplineBlend none;
        // w 2 at the ends: the samples still get w 1.
        const UT_Vector4 zero(0, 0, 0, 2), one(1, 0, 0, 2);
        switch (c.sampler) {
        case 0:
            GUpolySplineHermite(zero, one, UT_Vector4(0, 1, 0, 0), UT_Vector4(0, -1, 0, 0), 2.0f,
                                poly, 1, c.closing, none);
            break;
        case 1:
            GUpolySplineQuadraticSamples(zero, UT_Vector4(1, 2, 0, 2), UT_Vector4(2, 0, 0, 2),
                                         2.0f, poly, 1, c.closing, none);
            break;
        default:
            GUpolySplineLinearSamples(zero, UT_Vector4(2, 0, 0, 2), 2.0f, poly, 1, c.closing,
                                      none);
            break;
        }
        EXPECT_EQ(poly->getVertex(0).getPos(), far);
        for (size_t m = 0; m < c.want.size(); m++) {
            const UT_Vector4 &p = poly->getVertex(unsigned(1 + m)).getPos();
            EXPECT_NEAR(p.x(), c.want[m].x(), 1e-6) << m;
            EXPECT_NEAR(p.y(), c.want[m].y(), 1e-6) << m;
            EXPECT_NEAR(p.z(), c.want[m].z(), 1e-6) << m;
            EXPECT_EQ(p.w(), 1.0f) << m;
        }
        if (!c.lastWritten) {
            EXPECT_EQ(poly->getVertex(3).getPos(), far);
        }
        EXPECT_EQ(poly->getVertex(4).getPos(), far);
    }
}

TEST_F(GU_PolySplineTest, EvenResamplingCounts)
{
    // An open linear polygon of total length 10 along x, sampled once per
    // span, then resampled.
    const std::vector<UT_Vector3> line = {{0, 0, 0}, {4, 0, 0}, {10, 0, 0}};
    struct Case {
        const char *name;
        int method, divisions;
        float segment;
        int count;
        float spacing;
    };
    const Case cases[] = {
        {"10 divisions, no segment length", GU_SPLINE_DIVIDE_LENGTH, 10, 0, 11, 1.0f},
        {"segment 3 over 10 divisions", GU_SPLINE_DIVIDE_LENGTH, 10, 3, 4, 3.0f},
        {"segment 0.5 with 4 divisions", GU_SPLINE_DIVIDE_LENGTH, 4, 0.5f, 4, 0.5f},
        {"even X, 5 divisions", GU_SPLINE_DIVIDE_X, 5, 0, 6, 2.0f},
        {"even Y of a horizontal line", GU_SPLINE_DIVIDE_Y, 10, 0.5f, 1, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        splineFace(d, line, false);
        GU_PolySplineParms parms;
        parms.basis = GU_SPLINE_LINEAR;
        parms.sampleDivisions = 1;
        parms.divisionMethod = c.method;
        parms.outputDivisions = c.divisions;
        parms.segmentLength = c.segment;
        d.polySpline(parms, nullptr);
        ASSERT_EQ(d.numPrimitives(), 1u);
        const GEO_Primitive *out = d.primitive(0);
        ASSERT_EQ(out->getVertexCount(), c.count);
        EXPECT_EQ(d.numPoints(), unsigned(c.count));
        for (int v = 0; v < c.count; v++)
            EXPECT_NEAR(out->getVertex(unsigned(v)).getPos().x(), v * c.spacing, 1e-4) << v;
    }
}

TEST_F(GU_PolySplineTest, EvenResamplingOfClosedAndShortWalks)
{
    // Values worked by hand from the resampling steps. A closed unit
    // square (L = 4) with 8 divisions and no segment length gives c = d = 8
    // points s = 0.5 apart, the closing edge included and vertex 0 not
    // repeated. An open line of length 10 with segment 2.6 gives
    // c = (int)(10 / 2.6 + 0.25) + 1 = 5, but the walk places only 0, 2.6,
    // 5.2 and 7.8: the fifth point is left where the walk ended (10), a
    // departure kept on purpose, since a point never placed would sit at
    // the origin, away from the curve.
    struct Case {
        const char *name;
        std::vector<UT_Vector3> face;
        bool closed;
        int divisions;
        float segment;
        std::vector<UT_Vector3> want;
    };
    const Case cases[] = {
        {"closed square, 8 divisions",
         splineSquare,
         true,
         8,
         0.0f,
         {{0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}, {1, 0.5f, 0}, {1, 1, 0}, {0.5f, 1, 0},
          {0, 1, 0}, {0, 0.5f, 0}}},
        {"open line, segment 2.6",
         {{0, 0, 0}, {10, 0, 0}},
         false,
         0,
         2.6f,
         {{0, 0, 0}, {2.6f, 0, 0}, {5.2f, 0, 0}, {7.8f, 0, 0}, {10, 0, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        splineFace(d, c.face, c.closed);
        GU_PolySplineParms parms;
        parms.basis = GU_SPLINE_LINEAR;
        parms.closure = 2;
        parms.sampleDivisions = 1;
        parms.divisionMethod = GU_SPLINE_DIVIDE_LENGTH;
        parms.outputDivisions = c.divisions;
        parms.segmentLength = c.segment;
        d.polySpline(parms, nullptr);
        ASSERT_EQ(d.numPrimitives(), 1u);
        const GEO_Primitive *out = d.primitive(0);
        EXPECT_EQ(static_cast<const GEO_Face *>(out)->isClosed() != 0, c.closed);
        ASSERT_EQ(out->getVertexCount(), int(c.want.size()));
        for (size_t v = 0; v < c.want.size(); v++) {
            const UT_Vector4 &p = out->getVertex(unsigned(v)).getPos();
            EXPECT_NEAR(p.x(), c.want[v].x(), 1e-4) << v;
            EXPECT_NEAR(p.y(), c.want[v].y(), 1e-4) << v;
            EXPECT_EQ(p.w(), 1.0f) << v;
        }
    }
}

TEST_F(GU_PolySplineTest, EvenLengthEqualsShapelyInterpolate)
{
    const std::vector<UT_Vector3> bent = {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {0, 7, 0}};
    GU_Detail d;
    splineFace(d, bent, false);
    GU_PolySplineParms parms;
    parms.basis = GU_SPLINE_LINEAR;
    parms.sampleDivisions = 1;
    parms.divisionMethod = GU_SPLINE_DIVIDE_LENGTH;
    parms.outputDivisions = 0;
    parms.segmentLength = 0.75f;
    std::ostringstream in;
    // Length 3 + 4 + sqrt(18): (int)(L / 0.75 + 0.25) + 1 points.
    const double L = 7.0 + std::sqrt(18.0);
    const int count = int(L / 0.75 + 0.25) + 1;
    in << "even e 0.75 " << count << " 4\n0 0\n3 0\n3 4\n0 7\n";
    soptest::RefRows ref;
    ASSERT_TRUE(soptest::runPatchRef(in.str(), ref));
    d.polySpline(parms, nullptr);
    const GEO_Primitive *out = d.primitive(0);
    ASSERT_EQ(out->getVertexCount(), count);
    for (const auto &r : ref["e"]) {
        const UT_Vector4 &p = out->getVertex(unsigned(r[0])).getPos();
        EXPECT_NEAR(p.x(), r[1], 1e-4) << r[0];
        EXPECT_NEAR(p.y(), r[2], 1e-4) << r[0];
    }
}

TEST_F(GU_PolySplineTest, ResultsTakeTheSourcesGroupsAndUnbuiltFacesGo)
{
    GU_Detail d;
    splineFace(d, splineFourOpen, false);
    GEO_PrimPoly *two = splineFace(d, {{0, 0, 0}, {1, 0, 0}}, false);
    GB_PrimitiveGroup *mine = d.primitiveGroups().newGroup("mine", 0);
    mine->add(d.primitive(0));
    mine->add(two);
    GU_PolySplineParms parms;
    parms.basis = GU_SPLINE_BEZIER;
    parms.sampleDivisions = 4;
    parms.divisionMethod = GU_SPLINE_DIVIDE_LENGTH;
    parms.outputDivisions = 6;
    parms.segmentLength = 0;
    d.polySpline(parms, nullptr);
    // The two-point face has no Bezier span and is deleted with nothing in
    // its place; the other became a resampled polygon of 7 points in its
    // group.
    ASSERT_EQ(d.numPrimitives(), 1u);
    EXPECT_EQ(d.primitive(0)->getVertexCount(), 7);
    EXPECT_TRUE(mine->contains(d.primitive(0)));
    EXPECT_EQ(d.numPoints(), 7u);
    EXPECT_EQ(d.primitiveGroups().find("__gu__polysplinegroup__"), nullptr);
    EXPECT_EQ(d.pointGroups().find("__gu__polyspline_delgroup__"), nullptr);
}

TEST_F(GU_PolySplineTest, HugeCountsLeaveTheFace)
{
    // A departure kept on purpose: the counts come from synth parameters,
    // so a spline or a resampling whose point count passes the point bound
    // is refused before anything is allocated (the face stays, or the
    // unresampled spline stands), where the plain steps would allocate
    // without limit.
    struct Case {
        const char *name;
        int S, method, divisions;
        float segment;
    };
    const Case cases[] = {
        {"sample divisions", 1 << 30, GU_SPLINE_DIVIDE_STANDARD, 10, 0},
        {"output divisions", 4, GU_SPLINE_DIVIDE_LENGTH, 1 << 30, 0},
        {"tiny segments over a long line", 4, GU_SPLINE_DIVIDE_LENGTH, 0, 1e-9f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        splineFace(d, {{0, 0, 0}, {1e6f, 0, 0}, {2e6f, 0, 0}, {3e6f, 0, 0}}, false);
        GU_PolySplineParms parms;
        parms.basis = GU_SPLINE_LINEAR;
        parms.sampleDivisions = c.S;
        parms.divisionMethod = c.method;
        parms.outputDivisions = c.divisions;
        parms.segmentLength = c.segment;
        d.polySpline(parms, nullptr);
        ASSERT_EQ(d.numPrimitives(), 1u);
        EXPECT_LE(d.numPoints(), unsigned(GU_SPLINE_MAX_POINTS));
    }
}

} // namespace

// The span walk over every basis, open and closed faces, end counts 0 to
// 3 and division counts 1 to 3, against tests/gu/spline_walk_ref.py (the
// walk's stopping, wrapping and closing rules transcribed on their own):
// the accepted spans and the closing flag of the counting pass, and the
// point count of the polygon the driver leaves.
TEST_F(GU_PolySplineTest, SpanWalkEqualsTheTranscribedRules)
{
    struct Case {
        std::string id;
        int basis, n, closed, first, last, S;
    };
    std::vector<Case> cases;
    std::ostringstream in;
    for (int basis = GU_SPLINE_BEZIER; basis <= GU_SPLINE_LINEAR; basis++)
        for (int n = 2; n <= 7; n++)
            for (int closed = 0; closed < 2; closed++)
                for (int first = 0; first <= 3; first++)
                    for (int last = 0; last <= 3; last++)
                        for (int S = 1; S <= 3; S++) {
                            if (n + first + last - 2 < 1)
                                continue;
                            Case c{"w" + std::to_string(cases.size()), basis, n, closed,
                                   first, last, S};
                            in << "walk " << c.id << " " << basis << " " << n << " " << closed
                               << " " << first << " " << last << " " << S << "\n";
                            cases.push_back(c);
                        }
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("in.txt"), in.str()));
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/gu/spline_walk_ref.py' '" + dir.file("in.txt") + "' '" +
                                 dir.file("out.txt") + "'"),
              0);
    std::string out;
    ASSERT_TRUE(kvtest::readFile(dir.file("out.txt"), out));
    std::istringstream lines(out);
    std::map<std::string, std::vector<int>> ref;
    std::string id;
    int spans, closing, count;
    while (lines >> id >> spans >> closing >> count)
        ref[id] = {spans, closing, count};
    ASSERT_EQ(ref.size(), cases.size());
    const std::vector<UT_Vector3> seven = {{0, 0, 0}, {1, 2, 0}, {2, 1, 1}, {3, 3, 0},
                                           {4, 0, 2}, {5, 1, 0}, {6, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "basis " << c.basis << " n " << c.n << " closed "
                                          << c.closed << " first " << c.first << " last "
                                          << c.last << " S " << c.S);
        const std::vector<int> &want = ref[c.id];
        GU_Detail d;
        const std::vector<UT_Vector3> pts(seven.begin(), seven.begin() + c.n);
        GEO_PrimPoly *face = splineFace(d, pts, c.closed != 0);
        GU_PolySplineParms parms;
        parms.basis = c.basis;
        parms.closure = 2;
        parms.sampleDivisions = c.S;
        parms.firstCount = c.first;
        parms.lastCount = c.last;
        parms.divisionMethod = GU_SPLINE_DIVIDE_STANDARD;
        GU_PolySplineCVs cvs(face, parms);
        const int step = c.basis <= GU_SPLINE_SPECIAL_BEZIER ? 3
                         : c.basis <= GU_SPLINE_QUADRATIC   ? 2
                                                            : 1;
        int got = 0, closingFlag = 0;
        GU_PolySplineSpan span;
        for (int i = 0; i < cvs.size(); i += step) {
            if (GUpolySplineNextSegment(parms, cvs, i, closingFlag, span))
                break;
            got++;
        }
        EXPECT_EQ(got, want[0]);
        EXPECT_EQ(closingFlag, want[1]);
        d.polySpline(parms, nullptr);
        if (want[0] == 0) {
            // No accepted span: the face goes and nothing replaces it (the
            // one-point polygon of the count would hold a point no sample
            // ever places, left at the origin).
            EXPECT_EQ(d.numPrimitives(), 0u);
            continue;
        }
        ASSERT_EQ(d.numPrimitives(), 1u);
        EXPECT_EQ(d.primitive(0)->getVertexCount(), want[2]);
    }
}
