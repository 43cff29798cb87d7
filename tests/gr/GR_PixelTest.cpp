// Shaded primitives read back from a 128 x 128 window under the tests' X
// server and compared with an independent picture: the same points
// projected with numpy through the same camera and filled with Pillow.
// The coverage of the two agrees to an intersection over union of 0.97
// (edges may differ by a pixel).
#include "geo/GEO_TransformPrim.h"
#include "gr/GR_DetailRender.h"
#include "gr/GR_DisplayOption.h"
#include "gr/GR_Install.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "tests/render/RE_TestContext.h"
#include "tests/support/KvTestSupport.h"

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
    // Draws the detail shaded in red at the level of detail and gives the intersection over union
    // of its covered pixels with the reference script's for the input.
    double iouWithReference(const std::string &input, float lod)
    {
        theRender->setColorRGB(1, 0, 0);
        GR_DetailRender().drawShadedPlain(&gdp, theRender, lod, &dopt);
        glFinish();
        std::vector<unsigned char> px(size_t(4 * theSize * theSize));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, theSize, theSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());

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
        std::vector<std::string> rows;
        for (std::string line; std::getline(is, line);)
            rows.push_back(line);
        EXPECT_EQ(rows.size(), size_t(theSize));
        if (rows.size() != size_t(theSize))
            return 0;
        int both = 0, either = 0;
        for (int y = 0; y < theSize; y++)
            for (int x = 0; x < theSize; x++) {
                const bool gl = px[size_t(4 * (y * theSize + x))] > 0;
                const bool ref = rows[size_t(y)][size_t(x)] == '1';
                both += gl && ref;
                either += gl || ref;
            }
        EXPECT_GT(both, 200) << "the shape covers a fair part of the picture";
        return either ? double(both) / double(either) : 0.0;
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
    EXPECT_GE(iouWithReference(in.str(), 1.0f), 0.97);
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
    EXPECT_GE(iouWithReference("sphere 0.5 -0.3 0.2 1.2\n", 7.0f), 0.97);
}

} // namespace
