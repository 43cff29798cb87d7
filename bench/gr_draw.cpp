// Drawing a detail of 10^6 triangles through the geometry drawing layer,
// shaded and in wireframe, beside glDrawArrays of the same triangles and
// of their edges from vertex buffers on the same context (Mesa's software
// rasteriser under a private X server); and the same detail drawn shaded by
// a scene look from the display list it makes.
#include "bench/bench_window.h"
#include "bench/bench_xvfb.h"
#include "geo/GEO_PrimPoly.h"
#include "gr/GR_DetailRender.h"
#include "gr/GR_DisplayOption.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "util/UT_Env.h"
#include "viewer/UI3D_Scene.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>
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
