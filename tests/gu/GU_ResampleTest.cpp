// Resampling of polygons into even segments: along the face against
// shapely's LineString.interpolate, by chord against a numpy transcription
// of the sphere-segment crossing, edge by edge, and the attribute carry.
#include "GU_CurveFitSupport.h"

#include "geo/GB_Attribute.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/poly/GU_Resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

GEO_PrimPoly *polyline(GU_Detail &d, const std::vector<UT_Vector3> &pts, int closed)
{
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, int(pts.size()), closed ? 0 : 1, 1);
    for (size_t i = 0; i < pts.size(); i++)
        p->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(pts[i].x(), pts[i].y(), pts[i].z(), 1));
    return p;
}

std::string points(const std::vector<UT_Vector3> &pts)
{
    std::ostringstream os;
    os.precision(9);
    os << pts.size();
    for (const UT_Vector3 &p : pts)
        os << " " << p.x() << " " << p.y() << " " << p.z();
    return os.str();
}

void expectVertices(const GEO_PrimPoly *p, const std::vector<double> &ref)
{
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(size_t(p->getVertexCount()) * 3, ref.size());
    for (int i = 0; i < p->getVertexCount(); i++) {
        const UT_Vector4 &q = p->getVertex(unsigned(i)).getPos();
        EXPECT_NEAR(q.x(), ref[size_t(3 * i)], 1e-5) << i;
        EXPECT_NEAR(q.y(), ref[size_t(3 * i + 1)], 1e-5) << i;
        EXPECT_NEAR(q.z(), ref[size_t(3 * i + 2)], 1e-5) << i;
    }
}

const std::vector<UT_Vector3> theLine = {{0, 0, 0}, {0.4f, 0, 0}, {1, 0, 0}};
const std::vector<UT_Vector3> theSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const std::vector<UT_Vector3> theZigzag = {{0, 0, 0}, {1, 0.8f, 0}, {2, 0, 0}, {3, 0.8f, 0},
                                           {4, 0, 0}};

TEST(GU_ResampleTest, EvenLengthsAlongTheFaceMatchShapely)
{
    struct Case {
        const char *what;
        const std::vector<UT_Vector3> *pts;
        int closed;
        float length;
        int segments, keepLast;
    } cases[] = {
        {"length 0.3", &theLine, 0, 0.3f, -1, 0},
        {"length 0.3, last kept", &theLine, 0, 0.3f, -1, 1},
        {"two segments", &theLine, 0, 0.3f, 2, 1},
        {"closed square, four segments", &theSquare, 1, 1.0f, 4, 0},
        {"closed square, no limit", &theSquare, 1, 1.0f, -1, 0},
        {"zig-zag", &theZigzag, 0, 0.7f, -1, 1},
    };
    std::ostringstream req;
    for (const Case &c : cases)
        req << "arc " << c.closed << " " << c.length << " " << c.segments << " " << c.keepLast
            << " " << points(*c.pts) << "\n";
    std::vector<std::vector<double>> ref = gufit::runReference(req.str(), "surface_edit_ref.py");
    ASSERT_EQ(ref.size(), sizeof(cases) / sizeof(cases[0]));
    for (size_t i = 0; i < ref.size(); i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GEO_PrimPoly *src = polyline(d, *c.pts, c.closed);
        GU_ResampleParms parms;
        parms.length = c.length;
        parms.segments = c.segments;
        parms.keepLast = c.keepLast;
        GEO_PrimPoly *out = parms.resample(*src, nullptr);
        expectVertices(out, ref[i]);
        EXPECT_EQ(out->isClosed(), src->isClosed());
    }
}

TEST(GU_ResampleTest, ChordsAreTheLengthApartInAStraightLine)
{
    std::ostringstream req;
    req << "chord 0.9 -1 " << points(theZigzag) << "\n";
    req << "chord 1.3 3 " << points(theZigzag) << "\n";
    // A chord length is the radius of the distance sphere: a negative one
    // (the operator's uncounted segments give one) spaces the points as
    // its size does.
    req << "chord -0.9 -1 " << points(theZigzag) << "\n";
    std::vector<std::vector<double>> ref = gufit::runReference(req.str(), "surface_edit_ref.py");
    ASSERT_EQ(ref.size(), 3u);
    const float lengths[] = {0.9f, 1.3f, -0.9f};
    const int limits[] = {-1, 3, -1};
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        GU_Detail d;
        GEO_PrimPoly *src = polyline(d, theZigzag, 0);
        GU_ResampleParms parms;
        parms.chord = 1;
        parms.length = lengths[k];
        parms.segments = limits[k];
        GEO_PrimPoly *out = parms.resample(*src, nullptr);
        ASSERT_NE(out, nullptr);
        expectVertices(out, ref[size_t(k)]);
        for (int i = 1; i < out->getVertexCount(); i++)
            EXPECT_NEAR(std::sqrt(GUresampleDistance2(out->getVertex(unsigned(i)).getPos(),
                                                      out->getVertex(unsigned(i - 1)).getPos())),
                        std::fabs(lengths[k]), 1e-5);
    }
}

TEST(GU_ResampleTest, AxisMethodsEdgesAndFailures)
{
    // Method x on the diagonal to (2, 2): every 0.5 in x.
    {
        GU_Detail d;
        GEO_PrimPoly *src = polyline(d, {{0, 0, 0}, {2, 2, 0}}, 0);
        GU_ResampleParms parms;
        parms.method = GU_RESAMPLE_X;
        parms.length = 0.5f;
        parms.segments = -1;
        EXPECT_NEAR(parms.measure(*src), 2.0f, 1e-6f);
        GEO_PrimPoly *out = parms.resample(*src, nullptr);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->getVertexCount(), 5);
        for (int i = 0; i < 5; i++) {
            EXPECT_NEAR(out->getVertex(unsigned(i)).getPos().x(), 0.5f * float(i), 1e-5f);
            EXPECT_NEAR(out->getVertex(unsigned(i)).getPos().y(), 0.5f * float(i), 1e-5f);
        }
    }
    // Method x on a path that turns back in x, worked by hand: along the
    // face every 0.6 of travel in x counts, turns included; by chord a new
    // point lies 0.6 in x from the last one, so the stretch back towards x
    // = 0.2 (never 0.6 away) gets none and the first reach of x = 1.2 on
    // the last segment takes the larger solution of its two.
    {
        const std::vector<UT_Vector3> back = {{0, 0, 0}, {1, 0, 0}, {0.2f, 1, 0}, {1.4f, 1, 0}};
        const struct {
            const char *what;
            int chord;
            std::vector<UT_Vector3> want;
        } cases[] = {
            {"along the face", 0,
             {{0, 0, 0}, {0.6f, 0, 0}, {0.8f, 0.25f, 0}, {0.2f, 1, 0}, {0.8f, 1, 0}, {1.4f, 1, 0}}},
            {"by chord", 1, {{0, 0, 0}, {0.6f, 0, 0}, {1.2f, 1, 0}}},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            GU_Detail d;
            GEO_PrimPoly *src = polyline(d, back, 0);
            GU_ResampleParms parms;
            parms.method = GU_RESAMPLE_X;
            parms.chord = c.chord;
            parms.length = 0.6f;
            parms.segments = -1;
            GEO_PrimPoly *out = parms.resample(*src, nullptr);
            ASSERT_NE(out, nullptr);
            ASSERT_EQ(out->getVertexCount(), int(c.want.size()));
            for (size_t i = 0; i < c.want.size(); i++) {
                SCOPED_TRACE(i);
                const UT_Vector4 &q = out->getVertex(unsigned(i)).getPos();
                EXPECT_NEAR(q.x(), c.want[i].x(), 1e-5f);
                EXPECT_NEAR(q.y(), c.want[i].y(), 1e-5f);
            }
        }
    }
    // Edge mode: a fixed count per edge, or the edge's length over the
    // piece length truncated.
    struct EdgeCase {
        const char *what;
        float length;
        int segments;
        std::vector<float> xs;
    } edges[] = {
        {"three per edge", -1, 3, {0, 0.4f / 3, 0.8f / 3, 0.4f, 0.6f, 0.8f, 1}},
        {"length 0.4", 0.4f, -1, {0, 0.4f, 1}},
        {"length 0.25 at most 2", 0.25f, 2, {0, 0.4f, 0.7f, 1}},
        {"length 0.1 at most 2", 0.1f, 2, {0, 0.2f, 0.4f, 0.7f, 1}},
    };
    for (const EdgeCase &c : edges) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GEO_PrimPoly *src = polyline(d, theLine, 0);
        GU_ResampleParms parms;
        parms.length = c.length;
        parms.segments = c.segments;
        GEO_PrimPoly *out = parms.resampleEdges(*src, nullptr);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->getVertexCount(), int(c.xs.size()));
        for (size_t i = 0; i < c.xs.size(); i++)
            EXPECT_NEAR(out->getVertex(unsigned(i)).getPos().x(), c.xs[i], 1e-5f) << i;
    }
    // No new polygon: a zero length, fewer than two vertices. The last three
    // rows are kept departures: a negative length would place points
    // backwards without end (a hang), a length that would make millions of
    // points is refused before allocating them, and a length that is not a
    // number gives no point anywhere sound.
    struct Fail {
        const char *what;
        std::vector<UT_Vector3> pts;
        float length;
    } fails[] = {
        {"zero length", theLine, 0.0f},
        {"negative length", theLine, -0.2f},
        {"one vertex", {{0, 0, 0}}, 0.1f},
        {"too many points", theLine, 1e-7f},
        {"not a number", theLine, NAN},
    };
    for (const Fail &f : fails) {
        SCOPED_TRACE(f.what);
        GU_Detail d;
        GEO_PrimPoly *src = polyline(d, f.pts, 0);
        GU_ResampleParms parms;
        parms.length = f.length;
        parms.segments = -1;
        EXPECT_EQ(parms.resample(*src, nullptr), nullptr);
        EXPECT_EQ(d.numPrimitives(), 1u);
    }
}

// Piece counts are the measure over the length in float (both are floats),
// truncated, capped by a limit of at least 1, and at least 1. References are
// numpy float32 quotients; the first two rows fall one short when the same
// floats are divided in double.
TEST(GU_ResampleTest, PieceCountsAreFloatQuotients)
{
    struct Case {
        float m, length;
        int limit, pieces;
    } cases[] = {
        {0.7f, 0.1f, -1, 7},
        {19.98f, 0.06f, -1, 333},
        {1.0f, 0.4f, -1, 2},
        {1.0f, 0.3f, 2, 2},
        {0.05f, 0.1f, -1, 1},
        {5.0f, 1.0f, 0, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.m) + " / " + std::to_string(c.length));
        EXPECT_EQ(GUresampleSegments(c.m, c.length, c.limit), c.pieces);
    }
    // As a user meets it: the edge of 0.7 from 0.3 to 1 in x, at a piece
    // length of 0.1, splits into 7 pieces (3 on the first edge).
    GU_Detail d;
    GEO_PrimPoly *src = polyline(d, {{0, 0, 0}, {0.3f, 0, 0}, {1, 0, 0}}, 0);
    GU_ResampleParms parms;
    parms.method = GU_RESAMPLE_X;
    parms.length = 0.1f;
    parms.segments = -1;
    GEO_PrimPoly *out = parms.resampleEdges(*src, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->getVertexCount(), 3 + 7 + 1);
}

// A colour ramp along the face is read at each new point's own place.
TEST(GU_ResampleTest, PointValuesFollowThePoints)
{
    GU_Detail d;
    const float zero[3] = {0, 0, 0};
    int cd = d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
    GEO_PrimPoly *src = polyline(d, theLine, 0);
    ASSERT_GE(cd, 0);
    for (int i = 0; i < src->getVertexCount(); i++) {
        GEO_Point *pt = src->getVertex(unsigned(i)).getPt();
        float *c = pt->getData().floatAt(cd);
        c[0] = pt->getPos().x();
        c[1] = 1 - pt->getPos().x();
        c[2] = 0.5f;
    }
    GU_ResampleParms parms;
    parms.length = 0.15f;
    parms.segments = -1;
    GEO_PrimPoly *out = parms.resample(*src, nullptr);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->getVertexCount(), 7);
    for (int i = 0; i < out->getVertexCount(); i++) {
        GEO_Point *pt = out->getVertex(unsigned(i)).getPt();
        const float *c = pt->getData().floatAt(cd);
        EXPECT_NEAR(c[0], pt->getPos().x(), 1e-5f) << i;
        EXPECT_NEAR(c[1], 1 - pt->getPos().x(), 1e-5f) << i;
        EXPECT_NEAR(c[2], 0.5f, 1e-6f);
    }
}

} // namespace
