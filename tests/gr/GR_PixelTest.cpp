// Primitives of every kind read back from a 128 x 128 window under the
// tests' X server and compared with an independent picture: the same
// points projected with numpy through the same camera and filled or
// stroked with Pillow. Filled coverage agrees to an intersection over
// union of 0.97 (edges may differ by a pixel); strokes lie within a pixel
// of the reference's, and it within a pixel of theirs.
#include "geo/GD_Curve.h"
#include "geo/GD_PrimPoly.h"
#include "geo/GD_TrimRegion.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_PrimPart.h"
#include "geo/GEO_TransformPrim.h"
#include "gr/GR_DetailRender.h"
#include "gr/GR_DisplayOption.h"
#include "gr/GR_Guides.h"
#include "gr/GR_Install.h"
#include "gr/GR_Prims.h"
#include "gr/GR_Render.h"
#include "gr/GR_ViewState.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_Tri.h"
#include "tests/gr/GR_DrawFixture.h"
#include "tests/render/RE_TestContext.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Env.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const int theSize = 128;

class GR_PixelTest : public kvtest::RenderContextTest {
protected:
    static void SetUpTestSuite() { openWindow(theSize); }
    void SetUp() override
    {
        kvtest::RenderContextTest::SetUp();
        if (IsSkipped())
            return;
        if (!kvtest::haveProgram("/usr/bin/python3"))
            GTEST_SKIP() << "no python3";
        GRresetState();
        theRender->applyViewport(0, theSize - 1, 0, theSize - 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The camera the reference script uses.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, 1.0, 1.0, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0, 0, 6, 0, 0, 0, 0, 1, 0);
    }
    void TearDown() override
    {
        if (theX->ok())
            GRresetState();
        kvtest::RenderContextTest::TearDown();
    }
    // The pixels drawn so far (any colour but black), read from the back
    // buffer, the bottom row first.
    static std::vector<bool> drawnPixels()
    {
        glFinish();
        std::vector<unsigned char> px(size_t(4 * theSize * theSize));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, theSize, theSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        std::vector<bool> on(size_t(theSize * theSize));
        for (size_t i = 0; i < on.size(); i++)
            on[i] = px[4 * i] || px[4 * i + 1] || px[4 * i + 2];
        return on;
    }
    // The reference script's picture of the input, the bottom row first;
    // empty when it failed.
    static std::vector<bool> referencePixels(const std::string &input)
    {
        kvtest::ScratchDir dir;
        {
            std::ofstream os(dir.file("shape.txt"));
            os << input;
        }
        std::string out;
        EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/gr/pixel_ref.py' '" + dir.file("shape.txt") + "'",
                                     &out),
                  0);
        std::istringstream is(out);
        std::vector<bool> on;
        int rows = 0;
        for (std::string line; std::getline(is, line); rows++)
            for (char c : line)
                on.push_back(c == '1');
        EXPECT_EQ(rows, theSize);
        if (on.size() != size_t(theSize * theSize))
            on.clear();
        return on;
    }
    // The intersection over union of what was drawn with the reference's
    // filled picture of the input.
    static double iouWithReference(const std::string &input)
    {
        const std::vector<bool> gl = drawnPixels(), ref = referencePixels(input);
        if (ref.empty())
            return 0;
        int both = 0, either = 0;
        for (size_t i = 0; i < ref.size(); i++) {
            both += gl[i] && ref[i];
            either += gl[i] || ref[i];
        }
        EXPECT_GT(both, 200) << "the shape covers a fair part of the picture";
        return either ? double(both) / double(either) : 0.0;
    }
    // Strokes: the share of the drawn pixels within a pixel of the
    // reference's strokes, and of the reference's within a pixel of the
    // drawn ones.
    struct StrokeMatch {
        double drawnNearReference = 0, referenceNearDrawn = 0;
        int drawn = 0;
    };
    static StrokeMatch strokeMatch(const std::string &input)
    {
        const std::vector<bool> gl = drawnPixels(), ref = referencePixels(input);
        StrokeMatch m;
        if (ref.empty())
            return m;
        auto near = [](const std::vector<bool> &img, int x, int y) {
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    const int u = x + dx, v = y + dy;
                    if (u >= 0 && v >= 0 && u < theSize && v < theSize &&
                        img[size_t(v * theSize + u)])
                        return true;
                }
            return false;
        };
        int glNear = 0, refCount = 0, refNear = 0;
        for (int y = 0; y < theSize; y++)
            for (int x = 0; x < theSize; x++) {
                const size_t i = size_t(y * theSize + x);
                if (gl[i]) {
                    m.drawn++;
                    glNear += near(ref, x, y);
                }
                if (ref[i]) {
                    refCount++;
                    refNear += near(gl, x, y);
                }
            }
        m.drawnNearReference = m.drawn ? double(glNear) / m.drawn : 0;
        m.referenceNearDrawn = refCount ? double(refNear) / refCount : 0;
        return m;
    }
    // Draws the detail shaded in red at the level of detail.
    void drawShaded(float lod)
    {
        theRender->setColorRGB(1, 0, 0);
        GR_DetailRender().drawShadedPlain(&gdp, theRender, lod, &dopt);
    }
    // Draws the detail's outlines in white at the level of detail.
    void drawWire(float lod)
    {
        dopt.color(GR_WIREFRAME) = UT_Color(UT_Color::RGB, 1, 1, 1);
        GR_DetailRender().drawWire(&gdp, theRender, lod, &dopt, 0, 1);
    }
    // The window position of a point under the current camera.
    static void windowPosition(double x, double y, double z, double &wx, double &wy)
    {
        GLdouble mv[16], pr[16], wz;
        GLint vp[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, mv);
        glGetDoublev(GL_PROJECTION_MATRIX, pr);
        glGetIntegerv(GL_VIEWPORT, vp);
        gluProject(x, y, z, mv, pr, vp, &wx, &wy, &wz);
    }
    static void writePoint(std::ostream &os, const UT_Vector4 &p)
    {
        os << p.x() << " " << p.y() << " " << p.z() << "\n";
    }

    GU_Detail gdp;
    GR_DisplayOption dopt;
};

TEST_F(GR_PixelTest, ShadedMeshCoversItsProjectedQuadrilaterals)
{
    // A 4 x 5 quadrilateral mesh, gently bent in depth and turned a little
    // so that its outline is no rectangle.
    const int rows = 4, cols = 5;
    GU_PrimMesh *m = GU_PrimMesh::build(&gdp, rows, cols, 4, 0, 0, 1);
    std::ostringstream in;
    in.precision(9);
    in << "mesh " << rows << " " << cols << "\n";
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            const float x = -1.6f + 0.8f * float(c) + 0.15f * float(r);
            const float y = -1.2f + 0.8f * float(r) + 0.1f * float(c);
            const float z = 0.3f * std::sin(float(r + c));
            (*m)(unsigned(r), unsigned(c)).getPt()->setPos(UT_Vector4(x, y, z, 1));
            in << x << " " << y << " " << z << "\n";
        }
    // Filled without normals too (else it would show its outline).
    dopt.fillOnly = 1;
    drawShaded(1.0f);
    EXPECT_GE(iouWithReference(in.str()), 0.97);
}

TEST_F(GR_PixelTest, ShadedSphereCoversItsProjectedSilhouette)
{
    // A sphere of radius 1.2 off the axis: its silhouette is the circle
    // where the eye's cone touches it.
    GEO_TransformPrim *s = static_cast<GEO_TransformPrim *>(gdp.appendPrimitive(GEOPRIMSPHERE));
    GEO_Point *centre = gdp.appendPoint();
    centre->setPos(UT_Vector4(0.5f, -0.3f, 0.2f, 1));
    s->getVertex(0).setPt(centre);
    s->setAxes(UT_Vector3(1.2f, 0, 0), UT_Vector3(0, 1.2f, 0), UT_Vector3(0, 0, 1.2f));
    // At level 7 its outline is a polygon of 120 sides.
    drawShaded(7.0f);
    EXPECT_GE(iouWithReference("sphere 0.5 -0.3 0.2 1.2\n"), 0.97);
}

TEST_F(GR_PixelTest, FilledFansAndStripsCoverTheirImpliedTriangles)
{
    // A fan whose rim folds back over itself and a strip bent into an arc:
    // the triangles the vertex order implies, nothing else.
    const std::vector<UT_Vector3> fanPts = {
        {-0.2f, -0.3f, 0}, {1.8f, -0.6f, 0.2f}, {1.5f, 1.2f, -0.3f}, {-0.4f, 1.9f, 0},
        {-1.9f, 0.6f, 0.4f}, {-1.2f, -1.5f, 0}, {0.6f, -1.9f, -0.2f}};
    std::vector<UT_Vector3> stripPts;
    for (int i = 0; i < 10; i++) {
        const float a = 0.35f * float(i / 2), r = (i % 2) ? 2.0f : 1.3f;
        stripPts.push_back(UT_Vector3(r * std::cos(a) - 0.6f, r * std::sin(a) - 0.9f, 0.1f * float(i)));
    }
    struct Case {
        const char *kind;
        const std::vector<UT_Vector3> *pts;
    } cases[] = {{"fan", &fanPts}, {"strip", &stripPts}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        gdp.clear();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const int n = int(c.pts->size());
        GEO_Primitive *p = std::string(c.kind) == "fan"
                               ? static_cast<GEO_Primitive *>(GU_PrimTriFan::build(&gdp, n, 1))
                               : static_cast<GEO_Primitive *>(GU_PrimTriStrip::build(&gdp, n, 1));
        std::ostringstream in;
        in.precision(9);
        in << c.kind << " " << n << "\n";
        for (int i = 0; i < n; i++) {
            const UT_Vector3 &q = (*c.pts)[size_t(i)];
            p->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(q.x(), q.y(), q.z(), 1));
            writePoint(in, UT_Vector4(q.x(), q.y(), q.z(), 1));
        }
        dopt.fillOnly = 1;
        drawShaded(1.0f);
        EXPECT_GE(iouWithReference(in.str()), 0.97);
    }
}

TEST_F(GR_PixelTest, ShadedTubeCoversItsTaperedCappedSolid)
{
    // A closed tube of taper 0.6, tilted and stretched by its matrix, seen
    // from off its axis so that both the side and a cap show.
    GEO_PrimTube *tube = static_cast<GEO_PrimTube *>(gdp.appendPrimitive(GEOPRIMTUBE));
    GEO_Point *centre = gdp.appendPoint();
    const UT_Vector3 c(0.3f, 0.2f, -0.4f), x(1.1f, 0.3f, 0), y(-0.5f, 2.2f, 0.9f), z(0, -0.3f, 1.0f);
    centre->setPos(UT_Vector4(c.x(), c.y(), c.z(), 1));
    tube->getVertex(0).setPt(centre);
    tube->setAxes(x, y, z);
    tube->setTaper(0.6f);
    tube->setClosed(1);
    std::ostringstream in;
    in.precision(9);
    in << "tube 0.6\n";
    for (const UT_Vector3 &v : {x, y, z, c})
        writePoint(in, UT_Vector4(v.x(), v.y(), v.z(), 1));
    drawShaded(7.0f);
    EXPECT_GE(iouWithReference(in.str()), 0.97);
}

TEST_F(GR_PixelTest, LoneMetaballFillsTheDiscWhereItsDensityMeetsOne)
{
    // Weight 2 of the first kernel: the surface lies where the kernel is
    // one half, inside the ball's radius of influence.
    GEO_Primitive *ball = gdp.appendPrimitive(GEOPRIMMETABALL);
    GEO_Point *centre = gdp.appendPoint();
    centre->setPos(UT_Vector4(-0.4f, 0.3f, 0.5f, 1));
    ball->getVertex(0).setPt(centre);
    static_cast<GEO_TransformPrim *>(ball)->setAxes(UT_Vector3(2.2f, 0, 0), UT_Vector3(0, 2.2f, 0),
                                                    UT_Vector3(0, 0, 2.2f));
    drawShaded(4.0f);
    EXPECT_GE(iouWithReference("ball -0.4 0.3 0.5 2.2 2\n"), 0.97);
}

TEST_F(GR_PixelTest, TrimmedSurfaceFillsOnlyInsideItsLoop)
{
    // A flat patch, tilted, trimmed by a counter-clockwise loop that leaves
    // the domain on one side: what remains is the loop's part of the
    // domain.
    const UT_Vector3 o(-1.8f, -1.5f, -0.5f), a(3.4f, 0.4f, 0.6f), b(0.3f, 3.0f, -0.4f);
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&gdp, 2, 2, 2, 2, 0, 0, 1, 1, 4, 1);
    for (int r = 0; r < 2; r++)
        for (int col = 0; col < 2; col++) {
            const UT_Vector3 p = o + float(col) * a + float(r) * b;
            (*s)(unsigned(r), unsigned(col)).getPt()->setPos(UT_Vector4(p.x(), p.y(), p.z(), 1));
        }
    const std::vector<float> loop = {0.15f, 0.1f, 0.8f, 0.2f, 1.3f, 0.55f, 0.7f, 0.9f, 0.3f, 0.6f};
    GEO_Profiles *profiles = s->profiles(1);
    const int n = int(loop.size() / 2);
    GD_PrimPoly *trim = GD_PrimPoly::build(profiles, n, 1, 1);
    for (int i = 0; i < n; i++)
        trim->getPoint(unsigned(i))->setPos(UT_Vector3(loop[size_t(2 * i)], loop[size_t(2 * i + 1)], 1));
    profiles->newTrimRegion(0)->appendCurve(trim, 0.0f, float(n));
    std::ostringstream in;
    in.precision(9);
    in << "trimmed\n";
    for (const UT_Vector3 &v : {o, a, b})
        writePoint(in, UT_Vector4(v.x(), v.y(), v.z(), 1));
    for (int i = 0; i < n; i++)
        in << loop[size_t(2 * i)] << " " << loop[size_t(2 * i + 1)] << "\n";
    // The fill alone, without the trim curves over it.
    dopt.setDecoration(GR_A_PROFILES, 0);
    drawShaded(2.0f);
    EXPECT_GE(iouWithReference(in.str()), 0.97);
}

TEST_F(GR_PixelTest, LitTrimmedSurfaceShowsItsKeptPartAsTheUntrimmedFillShowsItself)
{
    // The player's road: the shaded draw, lit two-sided by a light at the
    // eye with no ambient, so that a face shows only where the normal sent
    // with it points to the side it is seen from. The same tilted patch in
    // 3 x 3 spans (inside cells give strips, cut cells triangles), trimmed
    // keeping what the loop encloses and what it leaves out; the patch
    // untrimmed first, as the yardstick of the side it shows.
    const UT_Vector3 o(-1.8f, -1.5f, -0.5f), a(3.4f, 0.4f, 0.6f), b(0.3f, 3.0f, -0.4f);
    const std::vector<float> loop = {0.15f, 0.1f, 0.8f, 0.2f, 1.3f, 0.55f, 0.7f, 0.9f, 0.3f, 0.6f};
    const int n = int(loop.size() / 2);
    struct Case {
        const char *name;
        const char *kind; // the reference's picture
        int trim;         // 0 none, 1 keep inside, 2 keep outside
    } cases[] = {{"untrimmed", "mesh", 0}, {"keep inside", "trimmed", 1},
                 {"keep outside", "trimmedout", 2}};
    const float eyeLight[4] = {0, 0, 1, 0}, white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gdp.clear();
        GRresetState();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&gdp, 4, 4, 2, 2, 0, 0, 1, 1, 4, 1);
        ASSERT_NE(s, nullptr);
        std::ostringstream in;
        in.precision(9);
        in << c.kind << (c.trim ? "\n" : " 4 4\n");
        for (int r = 0; r < 4; r++)
            for (int col = 0; col < 4; col++) {
                const UT_Vector3 p = o + float(col) / 3.0f * a + float(r) / 3.0f * b;
                (*s)(unsigned(r), unsigned(col)).getPt()->setPos(UT_Vector4(p.x(), p.y(), p.z(), 1));
                if (!c.trim)
                    writePoint(in, UT_Vector4(p.x(), p.y(), p.z(), 1));
            }
        if (c.trim) {
            // The loop is given in the unit square, laid over the domain.
            GEO_Profiles *profiles = s->profiles(1);
            float box[4];
            profiles->getDomainBox(box);
            GD_PrimPoly *curve = GD_PrimPoly::build(profiles, n, 1, 1);
            for (int i = 0; i < n; i++)
                curve->getPoint(unsigned(i))->setPos(
                    UT_Vector3(box[0] + loop[size_t(2 * i)] * (box[1] - box[0]),
                               box[2] + loop[size_t(2 * i + 1)] * (box[3] - box[2]), 1));
            // Keeping the outside: the domain, less the loop run backwards.
            if (c.trim == 2)
                profiles->addDomainRegion(0.0f, 1);
            profiles->newTrimRegion(0)->appendCurve(curve, c.trim == 1 ? 0.0f : float(n),
                                                    c.trim == 1 ? float(n) : 0.0f);
            for (const UT_Vector3 &v : {o, a, b})
                writePoint(in, UT_Vector4(v.x(), v.y(), v.z(), 1));
            for (int i = 0; i < n; i++)
                in << loop[size_t(2 * i)] << " " << loop[size_t(2 * i + 1)] << "\n";
        }
        grtest::lightOne(theRender, eyeLight, white, black);
        dopt.setDecoration(GR_A_PROFILES, 0);
        GR_DetailRender().drawShaded(&gdp, theRender, 2.0f, nullptr, &dopt, 0.0f, nullptr, 1);
        glDisable(GL_LIGHT0);
        theRender->setLighting(0);
        EXPECT_GE(iouWithReference(in.str()), 0.97);
    }
}

TEST_F(GR_PixelTest, NurbTrimCurveIsStrokedOnlyWhereItLiesOnTheSurface)
{
    // A closed NURB trim curve of order 4 round the middle of a tilted flat
    // patch, its valid knots starting after the first three: drawn on the
    // patch by itself, and over the lit fill as the shaded pass draws it
    // (what the trim curves add to the fill alone), its dots lie on the
    // curve and nowhere else on the surface. At level 2 the curve's spans
    // are sampled by differences, at level 0.25 point by point: the spans
    // before the valid knots made the first draw nothing and the second a
    // stroke from the domain's corner.
    const UT_Vector3 o(-1.8f, -1.5f, -0.5f), a(3.4f, 0.4f, 0.6f), b(0.3f, 3.0f, -0.4f);
    const int order = 4, n = 8;
    std::vector<float> cvs;
    for (int i = 0; i < n; i++) {
        const double t = 2 * M_PI * i / n;
        cvs.push_back(float(0.5 + 0.32 * std::cos(t)));
        cvs.push_back(float(0.5 + 0.3 * std::sin(t)));
    }
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&gdp, 4, 4, 2, 2, 0, 0, 1, 1, 4, 1);
    ASSERT_NE(s, nullptr);
    for (int r = 0; r < 4; r++)
        for (int col = 0; col < 4; col++) {
            const UT_Vector3 p = o + float(col) / 3.0f * a + float(r) / 3.0f * b;
            (*s)(unsigned(r), unsigned(col)).getPt()->setPos(UT_Vector4(p.x(), p.y(), p.z(), 1));
        }
    GEO_Profiles *profiles = s->profiles(1);
    float box[4];
    profiles->getDomainBox(box);
    GD_PrimNURBCurve *curve = GD_PrimNURBCurve::build(profiles, n, order, 1, 0, 1);
    ASSERT_NE(curve, nullptr);
    int k0 = 0, k1 = 0;
    curve->getParameterRange(k0, k1);
    ASSERT_EQ(k0, order - 1);
    for (int i = 0; i < n; i++)
        curve->getPoint(unsigned(i))->setPos(
            UT_Vector3(box[0] + cvs[size_t(2 * i)] * (box[1] - box[0]),
                       box[2] + cvs[size_t(2 * i + 1)] * (box[3] - box[2]), 1));
    std::ostringstream in;
    in.precision(9);
    in << "trimcurve " << order << "\n";
    for (const UT_Vector3 &v : {o, a, b})
        writePoint(in, UT_Vector4(v.x(), v.y(), v.z(), 1));
    for (int i = 0; i < n; i++)
        in << cvs[size_t(2 * i)] << " " << cvs[size_t(2 * i + 1)] << "\n";

    // The whole picture, bottom row first, as RGB.
    auto picture = [] {
        glFinish();
        std::vector<unsigned char> px(size_t(4 * theSize * theSize));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, theSize, theSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    };
    const float eyeLight[4] = {0, 0, 1, 0}, white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
    auto shaded = [&](int profilesShown, float lod) {
        GRresetState();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        grtest::lightOne(theRender, eyeLight, white, black);
        dopt.setDecoration(GR_A_PROFILES, profilesShown);
        GR_DetailRender().drawShaded(&gdp, theRender, lod, nullptr, &dopt, 0.0f, nullptr, 1);
        glDisable(GL_LIGHT0);
        theRender->setLighting(0);
        return picture();
    };
    struct Case {
        const char *name;
        int overFill;
        float lod;
    } cases[] = {{"the trim curves alone, level 2", 0, 2.0f},
                 {"the trim curves alone, level 0.25", 0, 0.25f},
                 {"over the lit fill, level 2", 1, 2.0f},
                 {"over the lit fill, level 0.25", 1, 0.25f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> strokes;
        if (c.overFill) {
            // What the trim curves change of the fill, white on black.
            const std::vector<unsigned char> fill = shaded(0, c.lod), both = shaded(3, c.lod);
            strokes.assign(both.size(), 0);
            for (size_t i = 0; i + 3 < both.size(); i += 4)
                if (both[i] != fill[i] || both[i + 1] != fill[i + 1] || both[i + 2] != fill[i + 2])
                    strokes[i] = strokes[i + 1] = strokes[i + 2] = 255;
        } else {
            GRresetState();
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            GR_Render r(theRender);
            theRender->setColorRGB(1, 1, 1);
            GRdrawSurfaceTrimCurves(&r, s, c.lod);
            strokes = picture();
        }
        // Shown in the window, for the stroke comparison to read back.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glRasterPos2f(-1, -1);
        glDrawPixels(theSize, theSize, GL_RGBA, GL_UNSIGNED_BYTE, strokes.data());
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        const StrokeMatch m = strokeMatch(in.str());
        EXPECT_GT(m.drawn, 40);
        EXPECT_GE(m.drawnNearReference, 0.97);
        // Dotted: some of the curve's pixels are gaps.
        EXPECT_GE(m.referenceNearDrawn, 0.3);
    }
}

TEST_F(GR_PixelTest, CurveOutlineFollowsItsSpline)
{
    const int count = 7;
    GU_PrimNURBCurve *curve = GU_PrimNURBCurve::build(&gdp, count, 4, 0, 1, 1);
    std::ostringstream in;
    in.precision(9);
    in << "curve 4\n";
    for (float k : curve->getBasis()->knots())
        in << k << " ";
    in << "\n";
    for (int i = 0; i < count; i++) {
        const UT_Vector4 p(-2.0f + 0.65f * float(i), 1.6f * std::sin(1.3f * float(i)),
                           0.3f * float(i % 3), 1);
        curve->getVertex(unsigned(i)).getPt()->setPos(p);
        writePoint(in, p);
    }
    drawWire(6.0f);
    const StrokeMatch m = strokeMatch(in.str());
    EXPECT_GT(m.drawn, 100);
    EXPECT_GE(m.drawnNearReference, 0.97);
    EXPECT_GE(m.referenceNearDrawn, 0.97);
}

TEST_F(GR_PixelTest, ParticlesStreakBackAlongTheirVelocityOrRestAsDots)
{
    const int v = gdp.addAttribute("v", 12, GB_ATTRIB_VECTOR, nullptr, GEO_POINT_DICT);
    GEO_PrimPart *part = static_cast<GEO_PrimPart *>(gdp.appendPrimitive(GEOPRIMPART));
    const float blur = part->getRenderAttribs().blur;
    struct Particle {
        UT_Vector3 p, v;
    } particles[] = {{{-1.5f, -1, 0}, {30, 0, 0}},       {{1.2f, 1.4f, 0.5f}, {-10, 25, 15}},
                     {{0.5f, -1.8f, -1}, {0, 0, 0}},       {{-1, 1.5f, 0}, {0, 0.000005f, 0}},
                     {{1.9f, -0.5f, 0.2f}, {12, -40, 0}}, {{-0.2f, 0.1f, 1}, {0, 20, -60}}};
    std::ostringstream in;
    in.precision(9);
    in << "parts " << blur << "\n";
    for (const Particle &q : particles) {
        GEO_Point *pt = gdp.appendPoint();
        pt->setPos(UT_Vector4(q.p.x(), q.p.y(), q.p.z(), 1));
        float *d = pt->getData().floatAt(v);
        for (int k = 0; k < 3; k++)
            d[k] = q.v[k];
        part->appendParticle(pt);
        in << q.p.x() << " " << q.p.y() << " " << q.p.z() << " " << q.v.x() << " " << q.v.y()
           << " " << q.v.z() << "\n";
    }
    drawWire(1.0f);
    const StrokeMatch m = strokeMatch(in.str());
    EXPECT_GT(m.drawn, 40);
    EXPECT_GE(m.drawnNearReference, 0.97);
    EXPECT_GE(m.referenceNearDrawn, 0.97);
}

TEST_F(GR_PixelTest, SafeAreaRectanglesFollowTheFourByThreeFrame)
{
    // A wide and a tall viewport inside the window. The rectangles are
    // dashed: every drawn pixel lies on the reference's solid ones, which
    // the dashes cover in part.
    struct Case {
        int x0, x1, y0, y1;
    } cases[] = {{0, 127, 10, 109}, {20, 109, 0, 127}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 - c.x0 + 1 << "x" << c.y1 - c.y0 + 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        theRender->applyViewport(c.x0, c.x1, c.y0, c.y1);
        GR_ViewState view;
        view.color(GR_GUIDE1) = UT_Color(UT_Color::RGB, 1, 1, 0);
        GR_Render r(theRender);
        view.drawSafeArea(&r);
        theRender->applyViewport(0, theSize - 1, 0, theSize - 1);
        std::ostringstream in;
        in << "safe " << c.x0 << " " << c.x1 << " " << c.y0 << " " << c.y1 << "\n";
        const StrokeMatch m = strokeMatch(in.str());
        EXPECT_GT(m.drawn, 150);
        EXPECT_GE(m.drawnNearReference, 0.97);
        EXPECT_GE(m.referenceNearDrawn, 0.4);
    }
}

TEST_F(GR_PixelTest, HiddenLinesVanishBehindTheFilledSurfaceInFront)
{
    // A large quadrilateral behind a smaller one that covers part of its
    // lower edge. With hidden-line removal the surfaces are filled first
    // (pushed back by the polygon offset, so that their own outlines stay
    // on top), then the outlines drawn at less-or-equal depth: the part of
    // the back outline behind the front surface must not show, and the
    // front surface is filled in the hidden-line fill colour.
    const float pts[8][3] = {{-1.8f, -1.4f, -1}, {1.6f, -1.5f, -1}, {1.7f, 1.5f, -1},
                             {-1.5f, 1.6f, -1},  {-0.6f, -2.0f, 0.8f}, {0.9f, -1.9f, 0.8f},
                             {0.8f, 0.3f, 0.8f}, {-0.7f, 0.4f, 0.8f}};
    std::ostringstream in;
    in.precision(9);
    in << "hidden\n";
    for (int q = 0; q < 2; q++) {
        GEO_PrimPoly *poly = GU_PrimPoly::build(&gdp, 4, 0, 1);
        for (int i = 0; i < 4; i++) {
            const float *v = pts[4 * q + i];
            const UT_Vector4 p(v[0], v[1], v[2], 1);
            poly->getVertex(unsigned(i)).getPt()->setPos(p);
            writePoint(in, p);
        }
    }
    // The pixel at the middle of the front surface, away from its edges.
    double wx, wy;
    windowPosition(0.1, -0.8, 0.8, wx, wy);
    auto middle = [&] {
        unsigned char px[4] = {0, 0, 0, 0};
        glFinish();
        glReadBuffer(GL_BACK);
        glReadPixels(int(wx), int(wy), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return std::vector<int>{px[0], px[1], px[2]};
    };
    // The same in a view that lit the detail (lighting on, no light): the
    // draw sets its own colours, unlit.
    for (int lit = 0; lit < 2; lit++) {
        SCOPED_TRACE(lit ? "lit view" : "unlit view");
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        theRender->setLighting(lit);
        dopt.wordB &= ~GR_B_GHOST_FILL;
        dopt.color(GR_WIREFRAME) = UT_Color(UT_Color::RGB, 1, 1, 1);
        dopt.color(GR_BACKGROUND) = UT_Color(UT_Color::RGB, 0, 0, 0);
        GR_DetailRender().drawWire(&gdp, theRender, 1.0f, &dopt, 1, 1);
        const StrokeMatch m = strokeMatch(in.str());
        EXPECT_GT(m.drawn, 200);
        EXPECT_GE(m.drawnNearReference, 0.97);
        EXPECT_GE(m.referenceNearDrawn, 0.97);
        EXPECT_EQ(middle(), (std::vector<int>{0, 0, 0}));

        // The fill colours: "Invisible" fills in the background colour,
        // "Ghost Fill" of a detail without materials in grey 0.3.
        struct Case {
            const char *name;
            uint32_t ghost;
            std::vector<int> rgb;
        } cases[] = {{"invisible", 0, {0, 0, 128}}, {"ghost", GR_B_GHOST_FILL, {77, 77, 77}}};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            dopt.color(GR_BACKGROUND) = UT_Color(UT_Color::RGB, 0, 0, 128.0f / 255.0f);
            dopt.wordB = (dopt.wordB & ~GR_B_GHOST_FILL) | c.ghost;
            GR_DetailRender().drawWire(&gdp, theRender, 1.0f, &dopt, 1, 1);
            const std::vector<int> got = middle();
            ASSERT_EQ(got.size(), 3u);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(got[size_t(k)], c.rgb[size_t(k)], 1) << k;
        }
        theRender->setLighting(0);
    }
    glDisable(GL_DEPTH_TEST);
}

TEST_F(GR_PixelTest, PointMarkersAreCentredGlyphsLargerForTheSelection)
{
    // Three points, one far back and one highlighted. Every marker is one
    // glyph of the "Symbol" font drawn at the point's projected position:
    // its lit pixels gather round the projection (their centre within a
    // pixel of it), the far point's marker is as large as the near one's,
    // and the highlighted point's marker (size 8) is larger than the
    // others (size 3).
    const float pts[3][3] = {{-1.5f, 1.0f, 0}, {1.2f, -0.8f, 0}, {0.3f, 0.9f, -20.0f}};
    for (const auto &v : pts)
        gdp.appendPoint()->setPos(UT_Vector4(v[0], v[1], v[2], 1));
    GB_PointGroup *hi = gdp.pointGroups().newGroup("hi");
    hi->add(gdp.point(1));
    // The player's bitmap fonts.
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
    // Markers for the highlighted points and for the others (restrict and
    // marker bits 0 and 1 of their fields).
    dopt.wordA = 3u | (3u << GR_A_POINT_MARKERS);
    dopt.color(GR_POINT) = UT_Color(UT_Color::RGB, 1, 1, 0);
    GR_Render r(theRender);
    GR_DetailRender().drawPointMarkers(&gdp, &r, &dopt, UT_Color(UT_Color::RGB, 0, 1, 1),
                                       "Symbol", 8.0f, hi);
    const std::vector<bool> on = drawnPixels();
    UTunsetEnv("KELVO_PATH");
    double px[3], py[3];
    for (int i = 0; i < 3; i++)
        windowPosition(pts[i][0], pts[i][1], pts[i][2], px[i], py[i]);
    int count[3] = {0, 0, 0}, stray = 0;
    double sx[3] = {0, 0, 0}, sy[3] = {0, 0, 0};
    for (int y = 0; y < theSize; y++)
        for (int x = 0; x < theSize; x++) {
            if (!on[size_t(y * theSize + x)])
                continue;
            int owner = -1;
            for (int i = 0; i < 3; i++)
                if (std::fabs(x + 0.5 - px[i]) <= 10 && std::fabs(y + 0.5 - py[i]) <= 10)
                    owner = i;
            if (owner < 0) {
                stray++;
                continue;
            }
            count[owner]++;
            sx[owner] += x + 0.5;
            sy[owner] += y + 0.5;
        }
    EXPECT_EQ(stray, 0);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        ASSERT_GT(count[i], 0);
        EXPECT_NEAR(sx[i] / count[i], px[i], 1.0);
        EXPECT_NEAR(sy[i] / count[i], py[i], 1.0);
    }
    EXPECT_EQ(count[2], count[0]);
    EXPECT_GT(count[1], count[0]);
}

} // namespace
