// Circles, superquadric glyphs and the view-axes gnomon read back from a
// 128 x 128 window under the tests' X server and compared with an
// independent picture: the shape placed by the same matrix, projected with
// numpy through the same camera and filled or stroked with Pillow
// (tests/gr/quadric_pixel_ref.py). Discs agree to an intersection over
// union of 0.97; strokes lie within a pixel of the reference's and it
// within a pixel of theirs.
#include "geo/GEO_PrimMetaBall.h"
#include "geo/GEO_TransformPrim.h"
#include "gr/GR_DetailRender.h"
#include "gr/GR_DisplayOption.h"
#include "gr/GR_Guides.h"
#include "gr/GR_Install.h"
#include "gr/GR_Prims.h"
#include "gr/GR_Render.h"
#include "gr/GR_ViewState.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "gu/GU_Detail.h"
#include "tests/render/RE_TestContext.h"
#include "tests/support/KvTestSupport.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

const int theSide = 128;

class GR_QuadricPixelTest : public kvtest::RenderContextTest {
protected:
    static void SetUpTestSuite() { openWindow(theSide); }
    void SetUp() override
    {
        kvtest::RenderContextTest::SetUp();
        if (IsSkipped())
            return;
        if (!kvtest::haveProgram("/usr/bin/python3"))
            GTEST_SKIP() << "no python3";
        GRresetState();
        theRender->applyViewport(0, theSide - 1, 0, theSide - 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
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
    // A primitive of the type on a new centre point at c with the axes
    // (rows of the placing matrix) given.
    GEO_TransformPrim *placed(unsigned type, const UT_Vector3 &x, const UT_Vector3 &y,
                              const UT_Vector3 &z, const UT_Vector3 &c)
    {
        auto *p = static_cast<GEO_TransformPrim *>(gdp.appendPrimitive(type));
        GEO_Point *centre = gdp.appendPoint();
        centre->setPos(UT_Vector4(c.x(), c.y(), c.z(), 1));
        p->getVertex(0).setPt(centre);
        p->setAxes(x, y, z);
        matrix.str("");
        for (const UT_Vector3 &row : {x, y, z, c})
            matrix << row.x() << " " << row.y() << " " << row.z() << "\n";
        return p;
    }
    // What was drawn (any colour but black) and the reference's picture of
    // the head line with the placing matrix, both bottom row first.
    static std::vector<bool> drawnPixels()
    {
        glFinish();
        std::vector<unsigned char> px(size_t(4 * theSide * theSide));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, theSide, theSide, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        std::vector<bool> on(size_t(theSide * theSide));
        for (size_t i = 0; i < on.size(); i++)
            on[i] = px[4 * i] || px[4 * i + 1] || px[4 * i + 2];
        return on;
    }
    // The reference's picture; the segment ends it lists go to ends.
    std::vector<bool> referencePixels(const std::string &head,
                                      std::vector<std::pair<double, double>> *ends = nullptr) const
    {
        kvtest::ScratchDir dir;
        kvtest::writeFile(dir.file("shape.txt"), head + "\n" + matrix.str());
        std::string out;
        EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/gr/quadric_pixel_ref.py' '" +
                                         dir.file("shape.txt") + "'",
                                     &out),
                  0);
        std::vector<bool> on;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string word;
            double x = 0, y = 0;
            if (line.compare(0, 4, "end ") == 0 && (words >> word >> x >> y)) {
                if (ends)
                    ends->emplace_back(x, y);
                continue;
            }
            for (char ch : line)
                on.push_back(ch == '1');
        }
        EXPECT_EQ(on.size(), size_t(theSide * theSide));
        if (on.size() != size_t(theSide * theSide))
            on.clear();
        return on;
    }
    double iou(const std::string &head) const
    {
        const std::vector<bool> gl = drawnPixels(), ref = referencePixels(head);
        int both = 0, either = 0;
        for (size_t i = 0; i < ref.size(); i++) {
            both += gl[i] && ref[i];
            either += gl[i] || ref[i];
        }
        EXPECT_GT(both, 200);
        return either ? double(both) / either : 0.0;
    }
    // The shares of drawn pixels within a pixel of the reference's strokes
    // and of the reference's within a pixel of the drawn ones.
    void expectStrokesAgree(const std::string &head) const
    {
        const std::vector<bool> gl = drawnPixels(), ref = referencePixels(head);
        ASSERT_FALSE(ref.empty());
        auto near = [](const std::vector<bool> &img, int x, int y) {
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    const int u = x + dx, v = y + dy;
                    if (u >= 0 && v >= 0 && u < theSide && v < theSide &&
                        img[size_t(v * theSide + u)])
                        return true;
                }
            return false;
        };
        int drawn = 0, drawnNear = 0, refs = 0, refsNear = 0;
        for (int y = 0; y < theSide; y++)
            for (int x = 0; x < theSide; x++) {
                const size_t i = size_t(y * theSide + x);
                drawn += gl[i];
                drawnNear += gl[i] && near(ref, x, y);
                refs += ref[i];
                refsNear += ref[i] && near(gl, x, y);
            }
        EXPECT_GT(drawn, 100);
        EXPECT_GE(double(drawnNear) / std::max(drawn, 1), 0.97);
        EXPECT_GE(double(refsNear) / std::max(refs, 1), 0.97);
    }

    GU_Detail gdp;
    GR_DisplayOption dopt;
    std::ostringstream matrix;
};

TEST_F(GR_QuadricPixelTest, TiltedCircleFillsItsProjectedDisc)
{
    // An ellipse of radii 2 and 1.2 turned 40 degrees about x, off centre.
    const float c = std::cos(0.7f), s = std::sin(0.7f);
    placed(GEOPRIMCIRCLE, UT_Vector3(2, 0, 0), UT_Vector3(0, 1.2f * c, 1.2f * s),
           UT_Vector3(0, -s, c), UT_Vector3(0.3f, -0.4f, 0.5f));
    theRender->setColorRGB(1, 0, 0);
    GR_DetailRender().drawShadedPlain(&gdp, theRender, 7.0f, &dopt);
    EXPECT_GE(iou("disc"), 0.97);
}

TEST_F(GR_QuadricPixelTest, CircleOutlineFollowsItsProjectedEllipse)
{
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    placed(GEOPRIMCIRCLE, UT_Vector3(1.8f * c, 1.8f * s, 0), UT_Vector3(-s, c, 0),
           UT_Vector3(0, 0, 1), UT_Vector3(-0.2f, 0.3f, 0));
    dopt.color(GR_WIREFRAME) = UT_Color(UT_Color::RGB, 1, 1, 1);
    GR_DetailRender().drawWire(&gdp, theRender, 7.0f, &dopt, 0, 1);
    expectStrokesAgree("ring");
}

TEST_F(GR_QuadricPixelTest, SuperquadricGlyphFollowsTheSignedPowerForm)
{
    struct Case {
        float exy, ez;
    } cases[] = {{1, 1}, {0.5f, 2.0f}, {2.5f, 0.7f}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.exy) + " " + std::to_string(k.ez));
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gdp.clear();
        // Turned so that all three lines show, scaled and moved.
        const float c = std::cos(0.6f), s = std::sin(0.6f);
        auto *sq = static_cast<GEO_PrimMetaSQuad *>(
            placed(GEOPRIMMETASQUAD, UT_Vector3(1.8f * c, 0, -1.8f * s),
                   UT_Vector3(0.9f * s * s, 1.8f * c, 0.9f * s * c),
                   UT_Vector3(s * c, -s, c * c), UT_Vector3(0.2f, -0.1f, 0)));
        sq->setXYExponent(k.exy);
        sq->setZExponent(k.ez);
        dopt.setDecoration(GR_A_PRIM_HULLS, 3);
        GR_Render calls(theRender);
        GU_DisplayAttribOffsets offsets;
        int counter = 0;
        GRdrawMetaSQuadHullUnlit(sq, &calls, &offsets, &dopt, 1.0f, counter);
        expectStrokesAgree("squad " + std::to_string(k.exy) + " " + std::to_string(k.ez));
    }
}

TEST_F(GR_QuadricPixelTest, GnomonAxesFollowTheViewRotation)
{
    GR_ViewState view;
    view.rotate(1, 35.0f);
    view.rotate(0, -20.0f);
    view.updateView();
    const float *rot = view.block().rotation.data();
    matrix.str("");
    for (int k = 0; k < 3; k++)
        matrix << rot[4 * k] << " " << rot[4 * k + 1] << " " << rot[4 * k + 2] << "\n";
    matrix << "0 0 0\n";
    GRresetGuides();
    GR_Render calls(theRender);
    view.drawViewAxes(&calls, theSide, theSide);
    const std::vector<bool> gl = drawnPixels();
    std::vector<std::pair<double, double>> ends;
    const std::vector<bool> ref = referencePixels(
        "gnomon " + std::to_string(theSide) + " " + std::to_string(theSide), &ends);
    ASSERT_FALSE(ref.empty());
    ASSERT_EQ(ends.size(), 3u);
    auto near = [](const std::vector<bool> &img, int x, int y) {
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                const int u = x + dx, v = y + dy;
                if (u >= 0 && v >= 0 && u < theSide && v < theSide && img[size_t(v * theSide + u)])
                    return true;
            }
        return false;
    };
    // Every axis segment is drawn; what is drawn away from the segments is
    // only the axis letters, written from each segment's end.
    int refs = 0, refsNear = 0, stray = 0, drawn = 0;
    for (int y = 0; y < theSide; y++)
        for (int x = 0; x < theSide; x++) {
            const size_t i = size_t(y * theSide + x);
            refs += ref[i];
            refsNear += ref[i] && near(gl, x, y);
            if (!gl[i])
                continue;
            drawn++;
            if (near(ref, x, y))
                continue;
            bool letter = false;
            for (const auto &e : ends)
                letter |= x >= e.first - 2 && x <= e.first + 14 && y >= e.second - 4 &&
                          y <= e.second + 16;
            stray += !letter;
        }
    EXPECT_GT(refs, 20);
    EXPECT_GE(double(refsNear) / std::max(refs, 1), 0.97);
    EXPECT_EQ(stray, 0) << "of " << drawn << " drawn pixels";
}

} // namespace
