// Drawing a detail of 10^6 triangles through the geometry drawing layer,
// shaded and in wireframe, beside glDrawArrays of the same triangles and
// of their edges from vertex buffers on the same context (Mesa's software
// rasteriser under a private X server); the same detail drawn shaded by
// a scene look from the display list it makes; and the draw of a mesh of
// 10^6 points after a cook that wrote only its points (its kept arrays
// take the points' positions and normals again, the strips dropped before
// GL) beside the same take from flat arrays.
#include "bench/bench_window.h"
#include "bench/bench_xvfb.h"
#include "geo/GEO_PrimPoly.h"
#include "gr/GR_DetailRender.h"
#include "gr/GR_DisplayOption.h"
#include "gr/GR_MeshArrays.h"
#include "gr/GR_Render.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimPoly.h"
#include "render/RE_OGLRender.h"
#include "render/RE_VertexSink.h"
#include "render/RE_Window.h"
#include "util/UT_Env.h"
#include "viewer/UI3D_Scene.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace {

// A grid of 1000 x 500 cells, two triangles a cell; and a small one of
// 250 x 200 cells (10^5 triangles) over the same picture.
const int theCols = 1000, theRows = 500;
const long theTriangles = 2L * theCols * theRows;
const int theSmallCols = 250, theSmallRows = 200;
const long theSmallTriangles = 2L * theSmallCols * theSmallRows;

struct Scene
{
    BenchXvfb x;
    RE_OGLRender *render = nullptr;
    RE_Window *window = nullptr;
    GU_Detail gdp, small;
    GR_DisplayOption dopt;
    GR_DetailRender dr;
    GLuint triangleBuffer = 0, lineBuffer = 0;
    GLsizei triangleVertices = 0, lineVertices = 0;

    Scene()
    {
        if (!x.ok())
            return;
        benchOpenWindow(render, window, 640, 480);
        render->applyViewport(0, 639, 0, 479);
        render->ortho(0, float(theCols), 0, float(theRows), -1, 1);
        build();
        buildSmall();
    }

    void buildSmall()
    {
        const float sx = float(theCols) / theSmallCols, sy = float(theRows) / theSmallRows;
        for (int r = 0; r <= theSmallRows; r++)
            for (int c = 0; c <= theSmallCols; c++)
                small.appendPoint()->setPos(UT_Vector4(sx * float(c), sy * float(r), 0, 1));
        auto pt = [this](int c, int r) { return small.point(unsigned(r * (theSmallCols + 1) + c)); };
        auto add = [&](GEO_Point *a, GEO_Point *b, GEO_Point *c) {
            GEO_PrimPoly *p = GU_PrimPoly::build(&small, 3, 0, 0);
            p->getVertex(0).setPt(a);
            p->getVertex(1).setPt(b);
            p->getVertex(2).setPt(c);
        };
        for (int r = 0; r < theSmallRows; r++)
            for (int c = 0; c < theSmallCols; c++) {
                add(pt(c, r), pt(c + 1, r), pt(c + 1, r + 1));
                add(pt(c, r), pt(c + 1, r + 1), pt(c, r + 1));
            }
        small.computeNormals(0, nullptr, nullptr);
    }

    void build()
    {
        for (int r = 0; r <= theRows; r++)
            for (int c = 0; c <= theCols; c++)
                gdp.appendPoint()->setPos(UT_Vector4(float(c), float(r), 0, 1));
        auto pt = [this](int c, int r) { return gdp.point(unsigned(r * (theCols + 1) + c)); };
        std::vector<float> tri, lines;
        tri.reserve(size_t(theTriangles) * 9);
        lines.reserve(size_t(theTriangles) * 18);
        auto add = [&](GEO_Point *a, GEO_Point *b, GEO_Point *c) {
            GEO_PrimPoly *p = GU_PrimPoly::build(&gdp, 3, 0, 0);
            p->getVertex(0).setPt(a);
            p->getVertex(1).setPt(b);
            p->getVertex(2).setPt(c);
            GEO_Point *v[3] = {a, b, c};
            for (int i = 0; i < 3; i++)
                for (int k = 0; k < 3; k++)
                    tri.push_back(v[i]->getPos()[k]);
            for (int e = 0; e < 3; e++)
                for (GEO_Point *q : {v[e], v[(e + 1) % 3]})
                    for (int k = 0; k < 3; k++)
                        lines.push_back(q->getPos()[k]);
        };
        for (int r = 0; r < theRows; r++)
            for (int c = 0; c < theCols; c++) {
                add(pt(c, r), pt(c + 1, r), pt(c + 1, r + 1));
                add(pt(c, r), pt(c + 1, r + 1), pt(c, r + 1));
            }
        // Real normals, so that the shaded pass does not compute them.
        gdp.computeNormals(0, nullptr, nullptr);
        glGenBuffers(1, &triangleBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, triangleBuffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(tri.size() * sizeof(float)), tri.data(),
                     GL_STATIC_DRAW);
        triangleVertices = GLsizei(tri.size() / 3);
        glGenBuffers(1, &lineBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, lineBuffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(lines.size() * sizeof(float)), lines.data(),
                     GL_STATIC_DRAW);
        lineVertices = GLsizei(lines.size() / 3);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
};

Scene &scene()
{
    static Scene s; // its X server ends at exit
    return s;
}

// A mesh of 1000 x 1000 points with the drawing's normals, turned a little
// by each cook, which writes only its points.
struct MovedMesh {
    GU_Detail gdp;
    GU_PrimMesh *mesh = nullptr;
    static const unsigned theSide = 1000;
    MovedMesh()
    {
        mesh = GU_PrimMesh::build(&gdp, int(theSide), int(theSide), GEO_HULL_QUAD, 0, 0, 1);
        for (unsigned r = 0; r < theSide; r++)
            for (unsigned c = 0; c < theSide; c++) {
                const float u = float(c) / (theSide - 1), v = float(r) / (theSide - 1);
                (*mesh)(r, c).getPt()->setPos(
                    UT_Vector4(4 * u - 2, 4 * v - 2, 0.3f * std::sin(6 * u) * std::cos(5 * v), 1));
            }
        gdp.computeNormals(0, nullptr, nullptr);
    }
};

// Render calls whose strips go nowhere: a draw times only what the player
// does before GL.
class StripsDropped : public GR_Render {
public:
    using GR_Render::GR_Render;
    void drawTriangleStrips(const RE_StripArrays &a) override { floats = a.floats; }
    // The floats a vertex of the last strips sent.
    int floats = 0;
};

// The floats a vertex of the arrays the shaded draw keeps for MovedMesh
// (normal and position), the layout BM_MeshPointTakeLoop writes.
const int theTakeFloats = 6;

// The draw of the mesh after a cook that wrote only its points: the
// arrays its draw keeps take the points' positions and normals again.
void BM_MeshPointTake(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.render) {
        state.SkipWithError("no X server");
        return;
    }
    MovedMesh m;
    GR_DetailRender dr;
    StripsDropped r(s.render);
    GR_DisplayOption dopt;
    dr.drawShaded(&m.gdp, &r, 1.0f, nullptr, &dopt, 0.0f, nullptr, 1, GRreadHighlight(&m.gdp));
    for (auto _ : state) {
        m.gdp.bumpCookCount();
        m.gdp.noteWritten(GU_Detail::GU_WROTE_POINTS);
        dr.drawShaded(&m.gdp, &r, 1.0f, nullptr, &dopt, 0.0f, nullptr, 1,
                      GRreadHighlight(&m.gdp));
    }
    if (dr.meshArrays().lastTake() != 1)
        state.SkipWithError("the arrays did not take the point values");
    else if (r.floats != theTakeFloats)
        state.SkipWithError("the arrays' layout is not the one the loop writes");
    state.SetItemsProcessed(state.iterations() * MovedMesh::theSide * MovedMesh::theSide);
}
BENCHMARK(BM_MeshPointTake)->Unit(benchmark::kMillisecond);

// The same take from flat arrays of positions and normals (point by point
// along the rows) into arrays of six floats a vertex, column by column.
void BM_MeshPointTakeLoop(benchmark::State &state)
{
    const unsigned side = MovedMesh::theSide;
    const size_t n = size_t(side) * side;
    std::vector<float> pos(n * 3), nml(n * 3), out(n * theTakeFloats);
    for (size_t i = 0; i < n * 3; i++) {
        pos[i] = float(i % 97) * 0.01f;
        nml[i] = float(i % 89) * 0.01f;
    }
    for (auto _ : state) {
        for (unsigned r = 0; r < side; r++)
            for (unsigned c = 0; c < side; c++) {
                const size_t i = (size_t(r) * side + c) * 3;
                float *o = out.data() + (size_t(c) * side + r) * theTakeFloats;
                o[0] = nml[i];
                o[1] = nml[i + 1];
                o[2] = nml[i + 2];
                o[3] = pos[i];
                o[4] = pos[i + 1];
                o[5] = pos[i + 2];
            }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MeshPointTakeLoop)->Unit(benchmark::kMillisecond);

// Argument 1: the small grid.
void BM_GRDrawShaded(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.render) {
        state.SkipWithError("no X server");
        return;
    }
    GU_Detail &gdp = state.range(0) ? s.small : s.gdp;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        s.dr.drawShaded(&gdp, s.render, 1.0f, nullptr, &s.dopt, 0.0f, nullptr, 1);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * (state.range(0) ? theSmallTriangles : theTriangles));
}
BENCHMARK(BM_GRDrawShaded)->ArgName("small")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GRDrawWire(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.render) {
        state.SkipWithError("no X server");
        return;
    }
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        s.dr.drawWire(&s.gdp, s.render, 1.0f, &s.dopt, 0, 1);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * theTriangles);
}
BENCHMARK(BM_GRDrawWire)->Unit(benchmark::kMillisecond)->Iterations(3);

// The shaded draw of BM_GRDrawShaded replayed from the scene look's display
// list, made at the look's third render of the unchanged detail (argument
// 1: the small grid).
void BM_SceneLookFromList(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.render) {
        state.SkipWithError("no X server");
        return;
    }
    GR_ViewState view;
    static_cast<GR_DisplayOption &>(view) = s.dopt;
    view.setDisplayMode(2);
    UI3D_Detail look;
    look.setDetail(state.range(0) ? &s.small : &s.gdp);
    look.setDrawView(&view);
    for (int i = 0; i < 3; i++)
        look.render(s.render, 0, 0, 640, 480, nullptr);
    if (look.getListCount() != 1) {
        state.SkipWithError("no display list made");
        return;
    }
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        look.render(s.render, 0, 0, 640, 480, nullptr);
        glFinish();
    }
    look.dropDisplayLists();
    state.SetItemsProcessed(state.iterations() * (state.range(0) ? theSmallTriangles : theTriangles));
}
BENCHMARK(BM_SceneLookFromList)->ArgName("small")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The yardsticks: the same triangles, and their edges as separate lines,
// from vertex buffers.
void drawBuffer(Scene &s, GLuint buffer, GLenum mode, GLsizei count)
{
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glDrawArrays(mode, 0, count);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    (void)s;
}

void BM_VBOTriangles(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.render) {
        state.SkipWithError("no X server");
        return;
    }
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawBuffer(s, s.triangleBuffer, GL_TRIANGLES, s.triangleVertices);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * theTriangles);
}
BENCHMARK(BM_VBOTriangles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_VBOLines(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.render) {
        state.SkipWithError("no X server");
        return;
    }
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawBuffer(s, s.lineBuffer, GL_LINES, s.lineVertices);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * theTriangles);
}
BENCHMARK(BM_VBOLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor of any drawing through GL's immediate mode, which the layer's
// vertex emitters use: the same triangles (with their normals) and edges
// sent by bare glBegin/glEnd loops.
void BM_ImmediateTriangles(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.render) {
        state.SkipWithError("no X server");
        return;
    }
    const int n = s.gdp.findNormalAttribute(GEO_POINT_DICT);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBegin(GL_TRIANGLES);
        for (unsigned i = 0; i < s.gdp.numPrimitives(); i++) {
            const GEO_Primitive *p = s.gdp.primitive(i);
            for (unsigned v = 3; v-- > 0;) {
                const GEO_Point *pt = p->getVertex(v).getPt();
                glNormal3fv(pt->getData().floatAt(n));
                glVertex3fv(pt->getPos().data());
            }
        }
        glEnd();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * theTriangles);
}
BENCHMARK(BM_ImmediateTriangles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImmediateLines(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.render) {
        state.SkipWithError("no X server");
        return;
    }
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBegin(GL_LINES);
        for (unsigned i = 0; i < s.gdp.numPrimitives(); i++) {
            const GEO_Primitive *p = s.gdp.primitive(i);
            for (unsigned e = 0; e < 3; e++) {
                glVertex3fv(p->getVertex(e).getPt()->getPos().data());
                glVertex3fv(p->getVertex((e + 1) % 3).getPt()->getPos().data());
            }
        }
        glEnd();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * theTriangles);
}
BENCHMARK(BM_ImmediateLines)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
