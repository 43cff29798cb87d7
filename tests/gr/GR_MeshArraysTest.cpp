// Large meshes filled from the arrays their renderer keeps: the pixels and
// the current colour, normal and texture coordinates a draw leaves are
// those of the same mesh sent vertex by vertex, whether the arrays were
// read through the emitter, kept, or took the points' values again after
// a cook that wrote only points; a cook that wrote more, or said nothing,
// has them read again.
#include "gr/GR_DetailRender.h"
#include "gr/GR_DisplayOption.h"
#include "gr/GR_Install.h"
#include "gr/GR_MeshArrays.h"
#include "gr/GR_Render.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "tests/render/RE_TestContext.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const int theSize = 96;

// The render calls of the drawing layer, sending every vertex itself.
class VertexByVertex : public GR_Render {
public:
    using GR_Render::GR_Render;
    int canDrawArrays() const override { return 0; }
};

// What a draw left: the window's pixels and the current values.
struct Picture {
    std::vector<unsigned char> pixels;
    float color[4] = {}, normal[3] = {}, tex[4] = {};
};

class GR_MeshArraysTest : public kvtest::RenderContextTest {
protected:
    static void SetUpTestSuite() { openWindow(theSize); }
    void SetUp() override
    {
        kvtest::RenderContextTest::SetUp();
        if (IsSkipped())
            return;
        GRresetState();
        theRender->applyViewport(0, theSize - 1, 0, theSize - 1);
    }
    void TearDown() override
    {
        glDisable(GL_LIGHTING);
        glDisable(GL_LIGHT0);
        if (theX->ok())
            GRresetState();
        kvtest::RenderContextTest::TearDown();
    }
    // A lit view of the mesh, drawn shaded through r by dr.
    static Picture draw(GR_DetailRender &dr, GR_Render &r, GU_Detail &gdp)
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(40.0, 1.0, 1.0, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0.5, -1, 5, 0, 0, 0, 0, 1, 0);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
        // The same current values before each draw.
        glColor4f(0.3f, 0.6f, 0.9f, 1);
        glNormal3f(0, 0, 1);
        glTexCoord4f(0, 0, 0, 1);
        GR_DisplayOption dopt;
        dr.drawShaded(&gdp, &r, 1.0f, nullptr, &dopt, 0.0f, nullptr, 1, GRreadHighlight(&gdp));
        Picture p;
        glGetFloatv(GL_CURRENT_COLOR, p.color);
        glGetFloatv(GL_CURRENT_NORMAL, p.normal);
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, p.tex);
        glFinish();
        p.pixels.resize(size_t(theSize) * theSize * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, theSize, theSize, GL_RGBA, GL_UNSIGNED_BYTE, p.pixels.data());
        glDisable(GL_DEPTH_TEST);
        return p;
    }
    static void expectSame(const Picture &a, const Picture &b)
    {
        int lit = 0;
        for (size_t i = 0; i < b.pixels.size(); i += 4)
            lit += b.pixels[i] || b.pixels[i + 1] || b.pixels[i + 2];
        EXPECT_GT(lit, theSize * theSize / 8) << "the mesh covers a fair part of the picture";
        EXPECT_TRUE(a.pixels == b.pixels);
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(a.color[k], b.color[k]) << "colour " << k;
            EXPECT_EQ(a.tex[k], b.tex[k]) << "texture coordinate " << k;
        }
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(a.normal[k], b.normal[k]) << "normal " << k;
    }
};

// Where a mesh keeps colours and texture coordinates besides its normals.
enum Values { NORMALS, POINT_UV, VERTEX_UV, POINT_CD, VERTEX_CD };

// A bumpy 40 x 45 mesh (turned by angle about y) with normals and the
// values asked for, which vary with the turn too (those of the vertices
// only when vertexValuesToo).
void bumps(GU_Detail &gdp, GU_PrimMesh *&mesh, Values values, int wrap, float angle,
           bool vertexValuesToo = true)
{
    const unsigned rows = 40, cols = 45;
    if (!mesh) {
        mesh = GU_PrimMesh::build(&gdp, int(rows), int(cols), GEO_HULL_QUAD, wrap, 0, 1);
        const float zero[3] = {0, 0, 0};
        if (values == POINT_UV)
            gdp.addAttribute("uv", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
        if (values == VERTEX_UV)
            gdp.addAttribute("uv", 12, GB_ATTRIB_FLOAT, zero, GEO_VERTEX_DICT);
        if (values == POINT_CD)
            gdp.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
        if (values == VERTEX_CD)
            gdp.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, GEO_VERTEX_DICT);
    }
    const float c = std::cos(angle), s = std::sin(angle);
    const int pointValues = gdp.findAttribute(values == POINT_UV ? "uv" : "Cd", 12,
                                              GB_ATTRIB_FLOAT, GEO_POINT_DICT);
    const int vertexValues = gdp.findAttribute(values == VERTEX_UV ? "uv" : "Cd", 12,
                                               GB_ATTRIB_FLOAT, GEO_VERTEX_DICT);
    for (unsigned r = 0; r < rows; r++)
        for (unsigned k = 0; k < cols; k++) {
            const float u = float(k) / (cols - 1), v = float(r) / (rows - 1);
            const float x = 2.4f * u - 1.2f, y = 2.4f * v - 1.2f;
            const float z = 0.3f * std::sin(6 * u + angle) * std::cos(5 * v);
            GEO_Vertex &vx = (*mesh)(r, k);
            vx.getPt()->setPos(UT_Vector4(c * x + s * z, y, -s * x + c * z, 1));
            const float value[3] = {u, v, 0.5f + 0.5f * s};
            if (pointValues >= 0)
                std::copy(value, value + 3, vx.getPt()->getData().floatAt(pointValues));
            if (vertexValues >= 0 && vertexValuesToo)
                std::copy(value, value + 3, vx.getData().floatAt(vertexValues));
        }
    gdp.computeNormals(0, nullptr, nullptr);
}

TEST_F(GR_MeshArraysTest, ArraysDrawWhatTheVerticesDraw)
{
    struct Case {
        const char *name;
        Values values;
        int wrap;
    } cases[] = {{"normals", NORMALS, 0},           {"point uv", POINT_UV, 0},
                 {"vertex uv", VERTEX_UV, 0},       {"point Cd", POINT_CD, 0},
                 {"vertex Cd", VERTEX_CD, 0},       {"wrapped, point Cd", POINT_CD, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail gdp;
        GU_PrimMesh *mesh = nullptr;
        bumps(gdp, mesh, c.values, c.wrap, 0.2f);
        GR_DetailRender arrays, vertices;
        GR_Render direct(theRender);
        VertexByVertex oneByOne(theRender);
        // Each step: what the node's cook did to the mesh, and how the
        // arrays are expected to take their values (GR_MeshArrays::lastTake).
        struct Step {
            const char *what;
            int take;
        } steps[] = {{"first draw", 0},
                     {"unchanged", 2},
                     {"points moved, only points written", 1},
                     {"points moved again", 1},
                     {"points moved, everything written", 0},
                     {"points moved, nothing said", 0},
                     {"unchanged again", 2}};
        float angle = 0.2f;
        for (const Step &s : steps) {
            SCOPED_TRACE(s.what);
            const std::string what = s.what;
            if (what.compare(0, 12, "points moved") == 0) {
                angle += 0.15f;
                gdp.bumpCookCount();
                const bool onlyPoints = what.find("only points") != std::string::npos ||
                                        what.find("again") != std::string::npos;
                bumps(gdp, mesh, c.values, c.wrap, angle, !onlyPoints);
                if (onlyPoints)
                    gdp.noteWritten(GU_Detail::GU_WROTE_POINTS);
                else if (what.find("everything") != std::string::npos)
                    gdp.noteWritten(GU_Detail::GU_WROTE_ALL);
            }
            const Picture fromArrays = draw(arrays, direct, gdp);
            EXPECT_EQ(arrays.meshArrays().lastTake(), s.take);
            const Picture sent = draw(vertices, oneByOne, gdp);
            expectSame(fromArrays, sent);
        }
    }
}

} // namespace
