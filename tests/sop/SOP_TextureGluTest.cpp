// The texture operator's projection from a camera against GLU: the matrix
// gluPerspective builds for the camera's field of view, applied by
// gluProject with a unit viewport, gives the same (u, v) as the detail's
// perspective projection with the operator's matrix. GLU needs a current
// GL context: the test runs on a private X server.
#include <cmath>
#include <vector>

#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_TextureCamera.h"
#include "math/UT_Matrix4.h"
#include "sop/SOP_CameraView.h"
#include "sop/SOP_Texture.h"
#include "tests/render/RE_TestContext.h"
#include "util/UT_Interrupt.h"

#include <GL/glu.h>

namespace {

class SOP_TextureGluTest : public kvtest::RenderContextTest {};

const UT_Vector4 thePoints[] = {
    {0, 0, -5, 1}, {0.7f, -0.3f, -4, 1}, {-1.2f, 0.9f, -9, 1}, {2, 1.5f, -30, 1}};

// Projects the four points through the operator's matrix of view and
// compares their (u, v) with gluProject through GL's current projection
// matrix and a unit viewport.
void expectMatchesGlu(const OP_CameraView &view)
{
    GU_TextureCamera cam;
    SOP_Texture::projection(view, cam.xform);
    cam.nearZ = view.nearClip;
    cam.farZ = view.farClip;

    GU_Detail d;
    GEO_PrimPoly *poly = GU_PrimPoly::build(&d, 4, 0, 1);
    ASSERT_NE(poly, nullptr);
    for (unsigned i = 0; i < 4; i++)
        poly->getVertex(i).getPt()->setPos(thePoints[i]);
    d.applyTexture(GU_Detail::GU_TEXTURE_PERSPECTIVE, 2, nullptr, 0, 0, &cam, 0,
                   UTgetInterrupt());
    const int offset = d.findTextureAttribute(GEO_POINT_DICT, 0);
    ASSERT_GE(offset, 0);

    GLdouble proj[16], model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glGetDoublev(GL_PROJECTION_MATRIX, proj);
    const GLint viewport[4] = {0, 0, 1, 1};
    for (unsigned i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        GLdouble u, v, z;
        ASSERT_EQ(gluProject(thePoints[i].x(), thePoints[i].y(), thePoints[i].z(), model,
                             proj, viewport, &u, &v, &z),
                  GL_TRUE);
        const float *uv = d.point(i)->getData().floatAt(offset);
        EXPECT_NEAR(uv[0], u, 2e-5);
        EXPECT_NEAR(uv[1], v, 2e-5);
    }
}

TEST_F(SOP_TextureGluTest, CameraCoordinatesMatchGluPerspective)
{
    struct Case {
        const char *name;
        float focal, aperture, nearZ, farZ;
    } cases[] = {
        {"normal lens", 50, 44.1f, 0.001f, 1000},
        {"wide lens", 18, 36, 0.1f, 500},
        {"long lens", 200, 41.4214f, 1, 10000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OP_CameraView view;
        view.focal = c.focal;
        view.aperture = c.aperture;
        view.nearClip = c.nearZ;
        view.farClip = c.farZ;
        const double fovy = 2 * std::atan(0.5 * c.aperture / c.focal) * 180 / M_PI;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(fovy, 1.0, c.nearZ, c.farZ);
        expectMatchesGlu(view);
    }
}

// Off-centre windows and orthographic views: the window edges at unit
// distance are L = 2h(left - 0.5) and so on with h = 0.5 w / (focal /
// aperture); GLU's glFrustum with those edges at the near distance, or
// glOrtho with them, gives the (u, v) the detail's projection must give.
TEST_F(SOP_TextureGluTest, WindowsAndOrthographicViewsMatchGlu)
{
    struct Case {
        const char *name;
        int ortho;
        float width, left, right, bottom, top;
    } cases[] = {
        {"perspective, window shifted right", 0, 1, 0.25f, 1.25f, 0, 1},
        {"perspective, narrow window low", 0, 1, 0.1f, 0.6f, -0.3f, 0.5f},
        {"orthographic 6 wide, shifted", 1, 6, 0.25f, 1.25f, 0, 1},
        {"orthographic 2 wide, low", 1, 2, 0, 1, -0.2f, 0.8f},
    };
    const float focal = 35, aperture = 41.4214f, nearZ = 0.5f, farZ = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OP_CameraView view;
        view.focal = focal;
        view.aperture = aperture;
        view.nearClip = nearZ;
        view.farClip = farZ;
        view.projection = c.ortho ? OP_CameraView::ORTHOGRAPHIC : OP_CameraView::PERSPECTIVE;
        view.orthoWidth = c.width;
        view.winLeft = c.left;
        view.winRight = c.right;
        view.winBottom = c.bottom;
        view.winTop = c.top;
        const double h = 0.5 * c.width / (double(focal) / aperture);
        const double l = 2 * h * (c.left - 0.5), r = 2 * h * (c.right - 0.5);
        const double b = 2 * h * (c.bottom - 0.5), t = 2 * h * (c.top - 0.5);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        if (c.ortho)
            glOrtho(l, r, b, t, nearZ, farZ);
        else
            glFrustum(l * nearZ, r * nearZ, b * nearZ, t * nearZ, nearZ, farZ);
        expectMatchesGlu(view);
    }
}

} // namespace
