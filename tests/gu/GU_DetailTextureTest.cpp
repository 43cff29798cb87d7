// Texture projection: the projections against numpy formulas on a small
// set of points, the repairs across seams and poles, and scaling and
// rotating existing coordinates.

#include "gu/GU_Detail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GEO_PrimMesh.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_TextureCamera.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Interrupt.h"

namespace {

const float thePi = 3.14159265358979f;

// An open polyline through the given points, so that the bounding box of
// the primitives is that of the points.
GEO_PrimPoly *
polyline(GU_Detail &d, const std::vector<UT_Vector3> &pos)
{
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, int(pos.size()), 1, 1);
    for (size_t i = 0; i < pos.size(); i++)
        p->getVertex(unsigned(i)).getPt()->setPos(
            UT_Vector4(pos[i].x(), pos[i].y(), pos[i].z(), 1));
    return p;
}

const float *
pointUV(const GU_Detail &d, unsigned i, int layer = 0)
{
    return d.point(i)->getData().floatAt(d.findTextureAttribute(GEO_POINT_DICT, layer));
}

TEST(GU_DetailTextureTest, ProjectionsMatchTheFormulas)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // Points of a lopsided box, none on an axis through the centre.
    std::vector<UT_Vector3> pos;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 2; k++)
                pos.emplace_back(0.3f + 1.1f * float(i), -0.7f + 0.9f * float(j) + 0.05f * float(i),
                                 0.2f + 1.7f * float(k) - 0.1f * float(j));
    GU_TextureCamera cam;
    const float m[16] = {1.2f, 0.1f, 0.0f, 0.0f, 0.0f, 0.9f, 0.2f, 0.0f,
                         0.1f, 0.0f, 1.0f, 0.5f, 0.3f, -0.2f, 0.4f, 1.0f};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            cam.xform(r, c) = m[r * 4 + c];
    cam.nearZ = 0.5f;
    cam.farZ = 2.5f;

    std::ostringstream in;
    in.precision(9);
    in << "camera";
    for (float v : m)
        in << " " << v;
    in << " " << cam.nearZ << " " << cam.farZ << "\n";
    for (const UT_Vector3 &p : pos)
        in << p.x() << " " << p.y() << " " << p.z() << "\n";
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("in.txt"), in.str()));
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                 "/tests/gu/texture_ref.py' '" + dir.file("in.txt") + "' '" +
                                 dir.file("out.txt") + "'"),
              0);
    std::string out;
    ASSERT_TRUE(kvtest::readFile(dir.file("out.txt"), out));
    std::istringstream lines(out);

    int compared = 0, outside = 0;
    for (int proj : {0, 1, 2, 9})
        for (int axis = 0; axis < 3; axis++) {
            SCOPED_TRACE("projection " + std::to_string(proj) + " axis " + std::to_string(axis));
            GU_Detail d;
            polyline(d, pos);
            d.applyTexture(proj, axis, nullptr, 0, 0, &cam, 0, UTgetInterrupt());
            for (unsigned i = 0; i < pos.size(); i++) {
                int pp, pa;
                float u, v, w;
                ASSERT_TRUE(lines >> pp >> pa >> u >> v >> w);
                ASSERT_EQ(pp, proj);
                ASSERT_EQ(pa, axis);
                const float *f = pointUV(d, i);
                EXPECT_NEAR(f[0], u, 2e-5) << "point " << i;
                EXPECT_NEAR(f[1], v, 2e-5) << "point " << i;
                EXPECT_NEAR(f[2], w, 2e-5) << "point " << i;
                compared++;
                outside += proj == 9 && u == 0 && v == 0 && w == 0;
            }
        }
    EXPECT_EQ(compared, 4 * 3 * 24);
    // The camera's depth range cuts some points and keeps others.
    EXPECT_GT(outside, 0);
    EXPECT_LT(outside, 3 * 24);
}

TEST(GU_DetailTextureTest, SmallCases)
{
    // Orthographic along z of a flat 2 x 4 plane fills the unit square.
    {
        GU_Detail d;
        polyline(d, {{1, 1, 0}, {3, 1, 0}, {3, 5, 0}, {1, 5, 0}, {2, 3, 0}});
        d.applyTexture(GU_Detail::GU_TEXTURE_ORTHO, 2, nullptr, -1, 0, nullptr, 0,
                       UTgetInterrupt());
        const float want[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 0}};
        for (unsigned i = 0; i < 5; i++)
            for (int k = 0; k < 3; k++)
                EXPECT_FLOAT_EQ(pointUV(d, i)[k], want[i][k]) << i << " " << k;
    }
    // The default camera: (0.5, 0.5, 2) maps to (0.75, 0.75, 2); behind it
    // to zeros.
    {
        GU_Detail d;
        polyline(d, {{0.5f, 0.5f, 2}, {1, 1, -1}});
        d.applyTexture(GU_Detail::GU_TEXTURE_PERSPECTIVE, 2, nullptr, 0, 0, nullptr, 0,
                       UTgetInterrupt());
        EXPECT_FLOAT_EQ(pointUV(d, 0)[0], 0.75f);
        EXPECT_FLOAT_EQ(pointUV(d, 0)[1], 0.75f);
        EXPECT_FLOAT_EQ(pointUV(d, 0)[2], 2);
        EXPECT_FLOAT_EQ(pointUV(d, 1)[0], 0);
        EXPECT_FLOAT_EQ(pointUV(d, 1)[2], 0);
    }
    // Cylindrical on the axis gives u = 0; polar at the very centre stays
    // finite.
    {
        GU_Detail d;
        polyline(d, {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 0}});
        d.applyTexture(GU_Detail::GU_TEXTURE_CYLINDRICAL, 2, nullptr, 0, 0, nullptr, 0,
                       UTgetInterrupt());
        EXPECT_FLOAT_EQ(pointUV(d, 0)[0], 0);
        EXPECT_FLOAT_EQ(pointUV(d, 1)[0], 0);
        d.applyTexture(GU_Detail::GU_TEXTURE_POLAR, 2, nullptr, 0, 0, nullptr, 0, UTgetInterrupt());
        for (int k = 0; k < 3; k++)
            EXPECT_TRUE(std::isfinite(pointUV(d, 4)[k]));
    }
    // "Modify Source" makes no attribute.
    {
        GU_Detail d;
        polyline(d, {{0, 0, 0}, {1, 1, 1}});
        d.applyTexture(GU_Detail::GU_TEXTURE_MODIFY, 2, nullptr, 0, 0, nullptr, 0,
                       UTgetInterrupt());
        EXPECT_LT(d.findTextureAttribute(GEO_POINT_DICT, 0), 0);
        EXPECT_LT(d.findTextureAttribute(GEO_VERTEX_DICT, 0), 0);
    }
}

TEST(GU_DetailTextureTest, PolarPoleTakesItsNeighboursU)
{
    GU_Detail d;
    // A closed face whose first point sits straight above the centre.
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, 4, 0, 1);
    const UT_Vector3 pos[4] = {{0, 0, 1}, {1, 0.5f, -1}, {-1, 1, -1}, {0, -1, -1}};
    for (unsigned i = 0; i < 4; i++)
        p->getVertex(i).getPt()->setPos(UT_Vector4(pos[i].x(), pos[i].y(), pos[i].z(), 1));
    d.applyTexture(GU_Detail::GU_TEXTURE_POLAR, 2, nullptr, 1, 0, nullptr, 0, UTgetInterrupt());
    int off = d.findTextureAttribute(GEO_VERTEX_DICT, 0);
    ASSERT_GE(off, 0);
    float u0 = p->getVertex(0).getData().floatAt(off)[0];
    float u1 = p->getVertex(1).getData().floatAt(off)[0];
    EXPECT_FLOAT_EQ(u0, u1);
    EXPECT_NE(u0, 100.0f);
}

TEST(GU_DetailTextureTest, CylindricalOnAClosedTubeEndsNearOne)
{
    GU_Detail d;
    const int n = 8;
    auto *m = static_cast<GEO_PrimMesh *>(d.appendPrimitive(GEOPRIMMESH));
    m->setSize(2, n);
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < n; c++) {
            float t = 2 * thePi * float(c) / float(n);
            GEO_Point *p = d.appendPoint();
            p->setPos(UT_Vector4(std::sin(t), std::cos(t), float(r), 1));
            (*m)(unsigned(r), unsigned(c)).setPt(p);
        }
    m->wrapU();
    d.applyTexture(GU_Detail::GU_TEXTURE_CYLINDRICAL, 2, nullptr, -1, 0, nullptr, 0,
                   UTgetInterrupt());
    // Vertex texture by nature: the tube is unrolled so its seam has
    // vertices of its own, and the last column continues past 1.
    int off = d.findTextureAttribute(GEO_VERTEX_DICT, 0);
    ASSERT_GE(off, 0);
    ASSERT_EQ(m->getNumCols(), unsigned(n + 1));
    EXPECT_FALSE(m->isWrappedU());
    for (unsigned r = 0; r < 2; r++) {
        EXPECT_NEAR((*m)(r, 0).getData().floatAt(off)[0], 0, 1e-5);
        EXPECT_NEAR((*m)(r, unsigned(n)).getData().floatAt(off)[0], 1, 1e-5);
        for (unsigned c = 1; c <= unsigned(n); c++) {
            float a = (*m)(r, c - 1).getData().floatAt(off)[0];
            float b = (*m)(r, c).getData().floatAt(off)[0];
            EXPECT_NEAR(b - a, 1.0f / n, 1e-5) << c;
        }
    }
}

TEST(GU_DetailTextureTest, FaceProjectionLaysTheFaceFlat)
{
    GU_Detail d;
    // A tilted square: the face texture keeps its shape and puts it in a
    // plane of constant w. The turns that do this are +a about X and -b
    // about Y: composed as a plain reading with row vectors would, they
    // leave the square tilted, and its w would vary across it.
    UT_Vector3 a(0, 0, 0), e1(0.6f, 0.8f, 0), e2(0, 0.28f, 0.96f);
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, 4, 0, 1);
    UT_Vector3 corners[4] = {a, a + e1, a + e1 + e2, a + e2};
    for (unsigned i = 0; i < 4; i++)
        p->getVertex(i).getPt()->setPos(
            UT_Vector4(corners[i].x(), corners[i].y(), corners[i].z(), 1));
    d.applyTexture(GU_Detail::GU_TEXTURE_FACE, 2, nullptr, -1, 0, nullptr, 0, UTgetInterrupt());
    int off = d.findTextureAttribute(GEO_VERTEX_DICT, 0);
    ASSERT_GE(off, 0);
    const float *t[4];
    for (unsigned i = 0; i < 4; i++)
        t[i] = p->getVertex(i).getData().floatAt(off);
    for (unsigned i = 1; i < 4; i++)
        EXPECT_NEAR(t[i][2], t[0][2], 1e-5);
    for (unsigned i = 0; i < 4; i++) {
        const float *s = t[i], *q = t[(i + 1) % 4];
        float len = std::hypot(q[0] - s[0], q[1] - s[1]);
        EXPECT_NEAR(len, 1, 1e-5) << i;
    }
}

TEST(GU_DetailTextureTest, RowsAndColumnsOfFacesAndFaceSeams)
{
    // Rows and columns of a face: vertex i of n gets (i / (n - 1), 0.5, 0),
    // a lone vertex (0, 0.5, 0).
    struct RowCase {
        int n;
        std::vector<float> u;
    } rows[] = {{4, {0, 1.0f / 3, 2.0f / 3, 1}}, {2, {0, 1}}, {1, {0}}};
    for (const RowCase &c : rows) {
        SCOPED_TRACE(c.n);
        GU_Detail d;
        std::vector<UT_Vector3> pos;
        for (int i = 0; i < c.n; i++)
            pos.emplace_back(float(i), float(i * i), 0.5f);
        GEO_PrimPoly *p = polyline(d, pos);
        d.applyTexture(GU_Detail::GU_TEXTURE_ROWCOL, 2, nullptr, 1, 0, nullptr, 0,
                       UTgetInterrupt());
        int off = d.findTextureAttribute(GEO_VERTEX_DICT, 0);
        ASSERT_GE(off, 0);
        for (unsigned i = 0; i < unsigned(c.n); i++) {
            const float *f = p->getVertex(i).getData().floatAt(off);
            EXPECT_FLOAT_EQ(f[0], c.u[i]) << i;
            EXPECT_FLOAT_EQ(f[1], 0.5f) << i;
            EXPECT_FLOAT_EQ(f[2], 0) << i;
        }
    }

    // A cylindrical quad across the seam (angles -0.2 and +0.2 about +y,
    // u = angle / 2 pi): with the face repair the side past the seam moves
    // up by one, so that the face's u runs on; without it, it stays near 0.
    // A second quad opposite keeps the bounding box centred on the axis.
    struct SeamCase {
        int fixFaces;
        float uPast;
    } seams[] = {{1, 1 + 0.2f / (2 * thePi)}, {0, 0.2f / (2 * thePi)}};
    for (const SeamCase &c : seams) {
        SCOPED_TRACE(c.fixFaces);
        GU_Detail d;
        const float s = std::sin(0.2f), k = std::cos(0.2f);
        GEO_PrimPoly *across = GU_PrimPoly::build(&d, 4, 0, 1);
        GEO_PrimPoly *opposite = GU_PrimPoly::build(&d, 4, 0, 1);
        const UT_Vector3 a[4] = {{-s, k, 0}, {s, k, 0}, {s, k, 1}, {-s, k, 1}};
        for (unsigned i = 0; i < 4; i++) {
            across->getVertex(i).getPt()->setPos(UT_Vector4(a[i].x(), a[i].y(), a[i].z(), 1));
            opposite->getVertex(i).getPt()->setPos(UT_Vector4(a[i].x(), -a[i].y(), a[i].z(), 1));
        }
        d.applyTexture(GU_Detail::GU_TEXTURE_CYLINDRICAL, 2, nullptr, 1, c.fixFaces, nullptr, 0,
                       UTgetInterrupt());
        int off = d.findTextureAttribute(GEO_VERTEX_DICT, 0);
        ASSERT_GE(off, 0);
        const float before = 1 - 0.2f / (2 * thePi);
        for (unsigned i : {0u, 3u})
            EXPECT_NEAR(across->getVertex(i).getData().floatAt(off)[0], before, 1e-5) << i;
        for (unsigned i : {1u, 2u})
            EXPECT_NEAR(across->getVertex(i).getData().floatAt(off)[0], c.uPast, 1e-5) << i;
        // The opposite quad lies far from the seam and keeps its u.
        EXPECT_NEAR(opposite->getVertex(0).getData().floatAt(off)[0], 0.5f + 0.2f / (2 * thePi),
                    1e-5);
    }
}

TEST(GU_DetailTextureTest, ScaleAndRotate)
{
    GU_Detail d;
    polyline(d, {{0, 0, 0}, {2, 0, 0}, {2, 4, 1}});
    GEO_PrimPoly *other = polyline(d, {{10, 10, 10}, {11, 10, 10}});
    d.applyTexture(GU_Detail::GU_TEXTURE_ORTHO, 2, nullptr, 0, 0, nullptr, 0, UTgetInterrupt());
    std::vector<std::vector<float>> before;
    for (unsigned i = 0; i < d.numPoints(); i++)
        before.push_back({pointUV(d, i)[0], pointUV(d, i)[1], pointUV(d, i)[2]});
    GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("g");
    g->add(d.primitive(0));
    d.scaleTexture(2, 1, 3, -1, 0.5f, 0, g, 0);
    for (unsigned i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(pointUV(d, i)[0], before[i][0] * 2 + 1);
        EXPECT_FLOAT_EQ(pointUV(d, i)[1], before[i][1] * 3 - 1);
        EXPECT_FLOAT_EQ(pointUV(d, i)[2], before[i][2] * 0.5f);
    }
    // Points outside the group are left alone.
    for (int k = 0; k < 3; k++)
        EXPECT_FLOAT_EQ(pointUV(d, 3)[k], before[3][k]);
    (void)other;

    float u = pointUV(d, 1)[0], v = pointUV(d, 1)[1];
    d.rotateTexture(thePi / 2, nullptr, 0);
    EXPECT_NEAR(pointUV(d, 1)[0], v, 1e-5);
    EXPECT_NEAR(pointUV(d, 1)[1], -u, 1e-5);
    EXPECT_EQ(d.pointGroups().find("__rottexture__"), nullptr);
    EXPECT_EQ(d.pointGroups().find("__scaletexture__"), nullptr);
}

// Scaling and rotating with a group gather its points in a working group of
// their own: a file's group that happens to carry the same name keeps its
// members and lives on.
TEST(GU_DetailTextureTest, ScaleAndRotateKeepAFilesGroupOfTheSameName)
{
    for (const char *name : {"__scaletexture__", "__rottexture__"}) {
        SCOPED_TRACE(name);
        GU_Detail d;
        polyline(d, {{0, 0, 0}, {2, 0, 0}, {2, 4, 1}});
        polyline(d, {{10, 10, 10}, {11, 10, 10}});
        d.applyTexture(GU_Detail::GU_TEXTURE_ORTHO, 2, nullptr, 0, 0, nullptr, 0,
                       UTgetInterrupt());
        GB_PointGroup *files = d.pointGroups().newGroup(name);
        files->add(d.point(4));
        GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("g");
        g->add(d.primitive(0));
        const float u4 = pointUV(d, 4)[0], u1 = pointUV(d, 1)[0];
        if (std::string(name) == "__scaletexture__")
            d.scaleTexture(2, 1, 1, 0, 1, 0, g, 0);
        else
            d.rotateTexture(thePi, g, 0);
        EXPECT_NEAR(pointUV(d, 1)[0], name[2] == 's' ? u1 * 2 + 1 : -u1, 1e-5);
        EXPECT_FLOAT_EQ(pointUV(d, 4)[0], u4);
        ASSERT_EQ(d.pointGroups().find(name), files);
        EXPECT_EQ(files->entries(), 1);
        EXPECT_TRUE(files->contains(d.point(4)));
        EXPECT_FALSE(files->contains(d.point(1)));
    }
}

TEST(GU_DetailTextureTest, SplineCurvesTakeTheirParametricTextures)
{
    // Uniform, averaged-knot and chord-length textures of a two-segment
    // cubic whose last leg is long: all run from the domain's start to its
    // end; the chord texture bunches the inner vertices towards the start.
    std::vector<std::vector<float>> got;
    for (int proj : {GU_Detail::GU_TEXTURE_UNIFORM_SPLINE, GU_Detail::GU_TEXTURE_AVERAGE_SPLINE,
                     GU_Detail::GU_TEXTURE_ARCLEN_SPLINE}) {
        SCOPED_TRACE(proj);
        GU_Detail d;
        GEO_PrimBezierCurve *c = GU_PrimBezierCurve::build(&d, 7, 4, 0, 1);
        ASSERT_NE(c, nullptr);
        const float xs[7] = {0, 1, 2, 3, 4, 5, 30};
        for (unsigned i = 0; i < 7; i++)
            c->getVertex(i).getPt()->setPos(UT_Vector4(xs[i], 0, 0, 1));
        d.applyTexture(proj, 2, nullptr, 1, 0, nullptr, 0, UTgetInterrupt());
        int off = d.findTextureAttribute(GEO_VERTEX_DICT, 0);
        ASSERT_GE(off, 0);
        float lo, hi;
        c->getDomain(lo, hi);
        std::vector<float> u;
        for (unsigned i = 0; i < 7; i++)
            u.push_back(c->getVertex(i).getData().floatAt(off)[0]);
        EXPECT_NEAR(u.front(), lo, 1e-5);
        EXPECT_NEAR(u.back(), hi, 1e-5);
        for (size_t i = 1; i < u.size(); i++)
            EXPECT_GE(u[i], u[i - 1]);
        got.push_back(u);
    }
    EXPECT_LT(got[2][3], got[0][3]);
}

TEST(GU_DetailTextureTest, SplineSurfacesTakeTheirParametricTextures)
{
    // Each spline texture runs from the domain's start along the rows
    // (never back, and never by half the domain) and down the columns: the seam repair of a surface closed
    // in U measures against half its domain (six knot units here, so
    // neighbours lie 0.75 apart), not against half a unit.
    for (int proj : {GU_Detail::GU_TEXTURE_UNIFORM_SPLINE, GU_Detail::GU_TEXTURE_AVERAGE_SPLINE,
                     GU_Detail::GU_TEXTURE_ARCLEN_SPLINE}) {
        for (int kind : {0, 1, 2}) {
            SCOPED_TRACE(::testing::Message() << "projection " << proj << " kind " << kind);
            GU_Detail d;
            GEO_SplineSurface *s;
            if (kind == 0)
                s = GU_PrimNURBMesh::build(&d, 4, 6, 4, 4, 1, 0, 0, 1);
            else if (kind == 1)
                s = GU_PrimNURBMesh::build(&d, 4, 6, 4, 4);
            else
                s = GU_PrimBezierMesh::build(&d, 4, 7, 4, 4);
            ASSERT_NE(s, nullptr);
            for (unsigned r = 0; r < s->getNumRows(); r++)
                for (unsigned c = 0; c < s->getNumCols(); c++)
                    (*s)(r, c).getPt()->setPos(
                        UT_Vector4(std::cos(0.9f * float(c)) * (2 + float(c)),
                                   std::sin(0.9f * float(c)) * (2 + float(c)), float(r), 1));
            d.applyTexture(proj, 2, nullptr, 1, 0, nullptr, 0, UTgetInterrupt());
            int off = d.findTextureAttribute(GEO_VERTEX_DICT, 0);
            ASSERT_GE(off, 0);
            float u0, u1, v0, v1;
            s->getUDomain(u0, u1);
            s->getVDomain(v0, v1);
            const float *first = (*s)(0, 0).getData().floatAt(off);
            EXPECT_NEAR(first[0], u0, 1e-4f);
            EXPECT_NEAR(first[1], v0, 1e-4f);
            for (unsigned r = 0; r < s->getNumRows(); r++)
                for (unsigned c = 1; c < s->getNumCols(); c++) {
                    const float *a = (*s)(r, c - 1).getData().floatAt(off);
                    const float *b = (*s)(r, c).getData().floatAt(off);
                    EXPECT_GE(b[0], a[0]) << r << " " << c;
                    EXPECT_LE(b[0], u1 + 1e-4f);
                    EXPECT_LT(b[0] - a[0], 0.5f * (u1 - u0));
                    EXPECT_FLOAT_EQ(b[1], a[1]);
                }
            const float *bottom = (*s)(s->getNumRows() - 1, 0).getData().floatAt(off);
            EXPECT_NEAR(bottom[1], v1, 1e-4f);
        }
    }
}

} // namespace

// The pole repair of a mesh: rows first, then columns. A pole row is all
// markers, so its first and last vertices find a marker beside them in the
// row and take 0; its other vertices then take u from the ring next to
// them. The ring's u (atan2(x, -y) / 2 pi + 0.5 about z) spans less than
// 0.5, so the seam repair after it moves nothing.
TEST(GU_DetailTextureTest, PolarPoleRowsOfAMesh)
{
    GU_Detail d;
    auto *m = static_cast<GEO_PrimMesh *>(d.appendPrimitive(GEOPRIMMESH));
    m->setSize(3, 4);
    const float phi[4] = {-0.4f, -0.6f, -0.8f, -1.0f};
    for (unsigned r = 0; r < 3; r++)
        for (unsigned c = 0; c < 4; c++) {
            GEO_Point *p = d.appendPoint();
            if (r == 1)
                p->setPos(UT_Vector4(std::sin(phi[c]), -std::cos(phi[c]), 0, 1));
            else
                p->setPos(UT_Vector4(0, 0, r == 0 ? 1.0f : -1.0f, 1));
            (*m)(r, c).setPt(p);
        }
    // Centres the bounding box on the z axis through the poles.
    polyline(d, {{-1, -1, 0}, {1, 1, 0}});
    d.applyTexture(GU_Detail::GU_TEXTURE_POLAR, 2, nullptr, 1, 0, nullptr, 0, UTgetInterrupt());
    int off = d.findTextureAttribute(GEO_VERTEX_DICT, 0);
    ASSERT_GE(off, 0);
    for (unsigned c = 0; c < 4; c++) {
        SCOPED_TRACE(c);
        const float ring = phi[c] / (2 * thePi) + 0.5f;
        const float pole = c == 0 || c == 3 ? 0.0f : ring;
        EXPECT_NEAR((*m)(1, c).getData().floatAt(off)[0], ring, 1e-5);
        EXPECT_NEAR((*m)(0, c).getData().floatAt(off)[0], pole, 1e-5);
        EXPECT_NEAR((*m)(2, c).getData().floatAt(off)[0], pole, 1e-5);
    }
}
