// The drawing layer's primitive passes against the plainest GL that draws
// the same thing, on one context of Mesa's software rasteriser under a
// private X server:
// - a mesh primitive of 10^6 triangles, shaded and in wireframe, vs
//   glDrawArrays of the same triangles (with their normals) and of the
//   same row, column and diagonal lines from vertex buffers;
// - 10,000 cubic NURB surfaces of 4 x 4 control points at level 1 in a
//   detail that keeps their caches, shaded, vs one vertex buffer of their
//   cached triangles (the counter "rebuilds" counts cache evaluations
//   after the first frame);
// - 10,000 spheres shaded and a system of 10^5 particles, vs instanced
//   draws of one sphere and one streak;
// - a pick click (7 x 7 pixels, GL selection) on the mesh primitive with
//   its pick cache;
// - the shaded mesh, surfaces and spheres replayed from a scene look's
//   display list, as a viewport draws a detail that stays unchanged;
// - the growth of the mesh passes' own work with the mesh: meshes of 10^4
//   to 10^6 points (rows = columns) drawn shaded and in wireframe with
//   every vertex operation going to a sink that only reads its values (no
//   vertex reaches GL), so that the time is the walk over the mesh and the
//   emitters alone; the exponent of t = a + b n^k fitted over the sizes
//   and the slope of log t over log n are reported (1 for a walk that
//   grows as the mesh).
#include "bench/bench_growth.h"
#include "bench/bench_window.h"
#include "bench/bench_xvfb.h"
#include "geo/GEO_PrimPart.h"
#include "geo/GEO_TransformPrim.h"
#include "gr/GR_DetailRender.h"
#include "gr/GR_DisplayOption.h"
#include "gr/GR_PickCache.h"
#include "gr/GR_Prims.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/cache/GU_SurfaceCache.h"
#include "render/RE_OGLRender.h"
#include "render/RE_VertexSink.h"
#include "render/RE_Window.h"
#include "util/UT_Env.h"
#include "viewer/UI3D_Scene.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <functional>
#include <memory>
#include <vector>

namespace {

const int theW = 640, theH = 480;
// The mesh: 501 rows of 1001 points, two triangles a cell.
const int theMeshRows = 501, theMeshCols = 1001;
const long theMeshTriangles = 2L * (theMeshRows - 1) * (theMeshCols - 1);
const int theSurfaces = 10000, theSpheres = 10000, theParticles = 100000;
// Spheres at level 1 have 20 segments.
const int theSphereSegments = 20;

GLuint makeBuffer(const std::vector<float> &data)
{
    GLuint b = 0;
    glGenBuffers(1, &b);
    glBindBuffer(GL_ARRAY_BUFFER, b);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return b;
}

GLuint compileProgram(const char *vertexSource)
{
    GLuint vs = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(vs, 1, &vertexSource, nullptr);
    glCompileShader(vs);
    const char *fragment = "#version 130\nvoid main() { gl_FragColor = gl_Color; }\n";
    GLuint fs = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(fs, 1, &fragment, nullptr);
    glCompileShader(fs);
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glBindAttribLocation(p, 0, "pos");
    glBindAttribLocation(p, 1, "inst");
    glBindAttribLocation(p, 2, "vel");
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    glDeleteShader(vs);
    glDeleteShader(fs);
    return ok ? p : 0;
}

// A mesh of rows x cols points in d, point (r, c) at (c, r) and slightly
// off the plane, with point normals.
GU_PrimMesh *bumpyMesh(GU_Detail &d, int rows, int cols)
{
    GU_PrimMesh *m = GU_PrimMesh::build(&d, rows, cols, 3, 0, 0, 1);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            (*m)(unsigned(r), unsigned(c))
                .getPt()
                ->setPos(UT_Vector4(float(c), float(r), 0.01f * std::sin(0.1f * float(r + c)), 1));
    d.computeNormals(0, nullptr, nullptr);
    return m;
}

struct Scene {
    BenchXvfb x;
    RE_OGLRender *render = nullptr;
    RE_Window *window = nullptr;
    GR_DisplayOption dopt;
    GR_DetailRender dr;

    GU_Detail mesh, surfaces, spheres, particles;
    GLuint meshTriangles = 0, meshLines = 0, surfaceTriangles = 0;
    GLsizei meshTriangleVertices = 0, meshLineVertices = 0, surfaceTriangleVertices = 0;
    GLuint sphereBuffer = 0, sphereInstances = 0, streakInstances = 0;
    GLsizei sphereVertices = 0;
    GLuint sphereProgram = 0, streakProgram = 0;
    float blur = 0;

    Scene()
    {
        if (!x.ok())
            return;
        benchOpenWindow(render, window, theW, theH);
        render->applyViewport(0, theW - 1, 0, theH - 1);
        buildMesh();
        buildSurfaces();
        buildSpheres();
        buildParticles();
    }

    // The mesh spans the unit square's 0..1000 x 0..500 picture.
    void buildMesh()
    {
        GU_PrimMesh *m = bumpyMesh(mesh, theMeshRows, theMeshCols);
        const int n = mesh.findNormalAttribute(GEO_POINT_DICT);
        auto add = [&](std::vector<float> &out, int r, int c, bool normal) {
            const GEO_Point *pt = (*m)(unsigned(r), unsigned(c)).getPt();
            const UT_Vector4 &p = pt->getPos();
            out.insert(out.end(), {p.x(), p.y(), p.z()});
            if (normal) {
                const float *nv = pt->getData().floatAt(n);
                out.insert(out.end(), {nv[0], nv[1], nv[2]});
            }
        };
        std::vector<float> tri, lines;
        tri.reserve(size_t(theMeshTriangles) * 18);
        for (int r = 0; r + 1 < theMeshRows; r++)
            for (int c = 0; c + 1 < theMeshCols; c++) {
                const int corners[6][2] = {{r, c},     {r, c + 1},     {r + 1, c + 1},
                                           {r, c},     {r + 1, c + 1}, {r + 1, c}};
                for (const auto &v : corners)
                    add(tri, v[0], v[1], true);
                // The cell's diagonal.
                add(lines, r, c, false);
                add(lines, r + 1, c + 1, false);
            }
        for (int r = 0; r < theMeshRows; r++)
            for (int c = 0; c + 1 < theMeshCols; c++) {
                add(lines, r, c, false);
                add(lines, r, c + 1, false);
            }
        for (int c = 0; c < theMeshCols; c++)
            for (int r = 0; r + 1 < theMeshRows; r++) {
                add(lines, r, c, false);
                add(lines, r + 1, c, false);
            }
        meshTriangles = makeBuffer(tri);
        meshTriangleVertices = GLsizei(tri.size() / 6);
        meshLines = makeBuffer(lines);
        meshLineVertices = GLsizei(lines.size() / 3);
    }

    // 100 x 100 bumps of one unit each, their caches kept by the detail.
    void buildSurfaces()
    {
        surfaces.setCacheFlags(surfaces.cacheFlags() | unsigned(GU_FLAG_CACHES_ON));
        for (int s = 0; s < theSurfaces; s++) {
            GU_PrimNURBMesh *p = GU_PrimNURBMesh::build(&surfaces, 4, 4, 4, 4, 0, 0, 1, 1, 4, 1);
            const float ox = float(s % 100), oy = float(s / 100);
            for (int r = 0; r < 4; r++)
                for (int c = 0; c < 4; c++)
                    (*p)(unsigned(r), unsigned(c))
                        .getPt()
                        ->setPos(UT_Vector4(ox + float(c) / 3.0f, oy + float(r) / 3.0f,
                                            (r == 1 || r == 2) && (c == 1 || c == 2) ? 0.3f : 0.0f,
                                            1));
        }
    }

    // The anchor's triangles: every surface's cached grid, two triangles a
    // cell, with the cached normals. Built after the first drawing.
    void buildSurfaceBuffer()
    {
        GU_DisplayAttribOffsets offsets;
        std::vector<float> tri;
        for (unsigned i = 0; i < surfaces.numPrimitives(); i++) {
            GU_SurfaceCache *cache = GRgetSurfaceCache(surfaces.primitive(i), &offsets, 1.0f, 1);
            if (!cache)
                continue;
            int nu = 0, nv = 0;
            cache->getSampleCounts(0, 0, &nu, &nv);
            const std::vector<UT_Vector4> &p = cache->positions();
            const std::vector<UT_Vector3> &n = cache->normals();
            auto add = [&](int r, int c) {
                const size_t k = size_t(r * nu + c);
                tri.insert(tri.end(), {p[k].x(), p[k].y(), p[k].z(), n[k].x(), n[k].y(), n[k].z()});
            };
            for (int r = 0; r + 1 < nv; r++)
                for (int c = 0; c + 1 < nu; c++) {
                    add(r + 1, c);
                    add(r, c);
                    add(r + 1, c + 1);
                    add(r, c);
                    add(r, c + 1);
                    add(r + 1, c + 1);
                }
        }
        surfaceTriangles = makeBuffer(tri);
        surfaceTriangleVertices = GLsizei(tri.size() / 6);
    }

    int surfaceEvaluations()
    {
        GU_DisplayAttribOffsets offsets;
        int total = 0;
        for (unsigned i = 0; i < surfaces.numPrimitives(); i++)
            if (GU_SurfaceCache *c = GRgetSurfaceCache(surfaces.primitive(i), &offsets, 1.0f, 1))
                total += c->getEvaluationCount();
        return total;
    }

    // 100 x 100 spheres of radius 0.4, and the anchor's one sphere as
    // triangles with an instance offset each.
    void buildSpheres()
    {
        std::vector<float> inst;
        for (int s = 0; s < theSpheres; s++) {
            GEO_TransformPrim *p =
                static_cast<GEO_TransformPrim *>(spheres.appendPrimitive(GEOPRIMSPHERE));
            GEO_Point *c = spheres.appendPoint();
            const float x = float(s % 100), y = float(s / 100);
            c->setPos(UT_Vector4(x, y, 0, 1));
            p->getVertex(0).setPt(c);
            p->setAxes(UT_Vector3(0.4f, 0, 0), UT_Vector3(0, 0.4f, 0), UT_Vector3(0, 0, 0.4f));
            inst.insert(inst.end(), {x, y, 0, 0.4f});
        }
        const int seg = theSphereSegments;
        std::vector<float> tri;
        auto at = [&](int i, int j) {
            const double y = std::cos(double(i) * M_PI / double(seg - 1));
            const double r = std::sqrt(std::max(0.0, 1.0 - y * y));
            const double a = double(j % seg) * 2.0 * M_PI / double(seg);
            tri.insert(tri.end(), {float(std::sin(a) * r), float(y), float(std::cos(a) * r)});
        };
        for (int i = 0; i + 1 < seg; i++)
            for (int j = 0; j < seg; j++) {
                at(i, j), at(i + 1, j), at(i + 1, j + 1);
                at(i, j), at(i + 1, j + 1), at(i, j + 1);
            }
        sphereBuffer = makeBuffer(tri);
        sphereVertices = GLsizei(tri.size() / 3);
        sphereInstances = makeBuffer(inst);
        sphereProgram = compileProgram(
            "#version 130\n"
            "in vec3 pos; in vec4 inst;\n"
            "void main() {\n"
            "  gl_FrontColor = gl_Color;\n"
            "  gl_Position = gl_ModelViewProjectionMatrix * vec4(inst.xyz + inst.w * pos, 1.0);\n"
            "}\n");
    }

    // One system of 10^5 moving particles over the 100 x 100 field, and the
    // anchor's streak: two vertices (tail, head) per instance.
    void buildParticles()
    {
        const int v = particles.addAttribute("v", 12, GB_ATTRIB_VECTOR, nullptr, GEO_POINT_DICT);
        GEO_PrimPart *part = static_cast<GEO_PrimPart *>(particles.appendPrimitive(GEOPRIMPART));
        blur = part->getRenderAttribs().blur;
        std::vector<float> inst;
        for (int i = 0; i < theParticles; i++) {
            GEO_Point *pt = particles.appendPoint();
            const float x = float(i % 316) * 0.316f, y = float(i / 316) * 0.316f;
            const float vel[3] = {3.0f * std::sin(float(i)), 3.0f * std::cos(float(i)), 0};
            pt->setPos(UT_Vector4(x, y, 0, 1));
            float *d = pt->getData().floatAt(v);
            d[0] = vel[0], d[1] = vel[1], d[2] = vel[2];
            part->appendParticle(pt);
            inst.insert(inst.end(), {x, y, 0, vel[0], vel[1], vel[2]});
        }
        streakInstances = makeBuffer(inst);
        streakProgram = compileProgram(
            "#version 130\n"
            "in float pos; in vec3 inst; in vec3 vel;\n"
            "uniform float blur; uniform vec3 colour;\n"
            "void main() {\n"
            "  gl_FrontColor = vec4(colour, pos > 0.5 ? 1.0 : 0.25);\n"
            "  vec3 p = pos > 0.5 ? inst : inst - blur * vel;\n"
            "  gl_Position = gl_ModelViewProjectionMatrix * vec4(p, 1.0);\n"
            "}\n");
    }

    void look(float w, float h)
    {
        render->applyViewport(0, theW - 1, 0, theH - 1);
        render->ortho(-0.5f, w, -0.5f, h, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
};

Scene &scene()
{
    static Scene s; // its X server ends at exit
    return s;
}

#define NEED_SCENE(s)                                                                              \
    Scene &s = scene();                                                                            \
    if (!s.render) {                                                                               \
        state.SkipWithError("no X server");                                                        \
        return;                                                                                    \
    }

void frame(benchmark::State &state, const std::function<void()> &draw)
{
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw();
        glFinish();
    }
}

// Positions (and normals, when stride is 6) of a buffer, drawn.
void drawBuffer(GLuint buffer, GLenum mode, GLsizei count, int stride)
{
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, GLsizei(stride * sizeof(float)), nullptr);
    if (stride == 6) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, GLsizei(stride * sizeof(float)),
                        reinterpret_cast<const void *>(3 * sizeof(float)));
    }
    glDrawArrays(mode, 0, count);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// -- The mesh primitive ------------------------------------------------------

// One frame an iteration of a drawing over a picture of w x h units that
// draws the given number of items.
void BM_Draw(benchmark::State &state, void (*draw)(Scene &), float w, float h, long items)
{
    NEED_SCENE(s);
    s.look(w, h);
    frame(state, [&] { draw(s); });
    state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK_CAPTURE(BM_Draw, MeshShaded, [](Scene &s) {
    s.dr.drawShaded(&s.mesh, s.render, 1.0f, nullptr, &s.dopt, 0, nullptr, 1);
}, theMeshCols, theMeshRows, theMeshTriangles)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Draw, MeshShadedVBO, [](Scene &s) {
    drawBuffer(s.meshTriangles, GL_TRIANGLES, s.meshTriangleVertices, 6);
}, theMeshCols, theMeshRows, theMeshTriangles)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Draw, MeshWire, [](Scene &s) {
    s.dr.drawWire(&s.mesh, s.render, 1.0f, &s.dopt, 0, 1);
}, theMeshCols, theMeshRows, theMeshTriangles)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Draw, MeshWireVBO, [](Scene &s) {
    drawBuffer(s.meshLines, GL_LINES, s.meshLineVertices, 3);
}, theMeshCols, theMeshRows, theMeshTriangles)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Draw, SpheresShaded, [](Scene &s) {
    s.dr.drawShaded(&s.spheres, s.render, 1.0f, nullptr, &s.dopt, 0, nullptr, 1);
}, 100, 100, theSpheres)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_Draw, ParticlesWire, [](Scene &s) {
    s.dr.drawWire(&s.particles, s.render, 1.0f, &s.dopt, 0, 1);
}, 100, 100, theParticles)->Unit(benchmark::kMillisecond)->Iterations(10);

// The shaded drawing of a detail replayed from a scene look's display list,
// made at the look's third render of the unchanged detail.
void BM_SceneList(benchmark::State &state, GU_Detail Scene::*detail, float w, float h, long items)
{
    NEED_SCENE(s);
    s.look(w, h);
    GR_ViewState view;
    static_cast<GR_DisplayOption &>(view) = s.dopt;
    view.setDisplayMode(2);
    UI3D_Detail look;
    look.setDetail(&(s.*detail));
    look.setDrawView(&view);
    for (int i = 0; i < 3; i++)
        look.render(s.render, 0, 0, theW, theH, nullptr);
    if (look.getListCount() != 1) {
        state.SkipWithError("no display list made");
        return;
    }
    frame(state, [&] { look.render(s.render, 0, 0, theW, theH, nullptr); });
    look.dropDisplayLists();
    state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK_CAPTURE(BM_SceneList, Mesh, &Scene::mesh, theMeshCols, theMeshRows, theMeshTriangles)
    ->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_SceneList, Surfaces, &Scene::surfaces, 100, 100, theSurfaces)
    ->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_SceneList, Spheres, &Scene::spheres, 100, 100, theSpheres)
    ->Unit(benchmark::kMillisecond)->Iterations(10);

// A click at the middle of the picture: a 7 x 7 pixel selection pass with
// the pick cache kept between clicks.
void BM_MeshPickClick(benchmark::State &state)
{
    NEED_SCENE(s);
    GR_PickCache cache;
    GR_DisplayOption dopt;
    dopt.pickMask = GR_PICK_PRIMS;
    std::vector<unsigned> hits(64);
    int found = 0;
    for (auto _ : state) {
        s.render->applyViewport(0, theW - 1, 0, theH - 1);
        s.render->beginPick(nullptr, 4096, theW / 2 - 3, theH / 2 - 3, 7, 7);
        GLint vp[4] = {0, 0, theW, theH};
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPickMatrix(theW / 2, theH / 2, 7, 7, vp);
        glOrtho(-0.5, theMeshCols, -0.5, theMeshRows, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        s.dr.pick(&s.mesh, s.render, 1.0f, &dopt, 1, &cache);
        found = s.render->endPickRecords(hits.data(), int(hits.size()));
    }
    state.counters["hits"] = found;
    state.SetItemsProcessed(state.iterations() * theMeshTriangles);
}
BENCHMARK(BM_MeshPickClick)->Unit(benchmark::kMillisecond)->Iterations(10);

// -- NURB surfaces -----------------------------------------------------------

void BM_SurfacesShaded(benchmark::State &state)
{
    NEED_SCENE(s);
    s.look(100, 100);
    // The first frame builds the caches; later ones must not.
    s.dr.drawShaded(&s.surfaces, s.render, 1.0f, nullptr, &s.dopt, 0, nullptr, 1);
    const int before = s.surfaceEvaluations();
    frame(state,
          [&] { s.dr.drawShaded(&s.surfaces, s.render, 1.0f, nullptr, &s.dopt, 0, nullptr, 1); });
    state.counters["rebuilds"] = s.surfaceEvaluations() - before;
    state.SetItemsProcessed(state.iterations() * theSurfaces);
}
BENCHMARK(BM_SurfacesShaded)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SurfacesVBO(benchmark::State &state)
{
    NEED_SCENE(s);
    s.look(100, 100);
    if (!s.surfaceTriangles) {
        s.dr.drawShaded(&s.surfaces, s.render, 1.0f, nullptr, &s.dopt, 0, nullptr, 1);
        s.buildSurfaceBuffer();
    }
    frame(state, [&] { drawBuffer(s.surfaceTriangles, GL_TRIANGLES, s.surfaceTriangleVertices, 6); });
    state.counters["triangles"] = s.surfaceTriangleVertices / 3;
    state.SetItemsProcessed(state.iterations() * theSurfaces);
}
BENCHMARK(BM_SurfacesVBO)->Unit(benchmark::kMillisecond)->Iterations(10);

// -- Spheres and particles ---------------------------------------------------

void BM_SpheresInstanced(benchmark::State &state)
{
    NEED_SCENE(s);
    if (!s.sphereProgram) {
        state.SkipWithError("no shader");
        return;
    }
    s.look(100, 100);
    frame(state, [&] {
        glUseProgram(s.sphereProgram);
        glBindBuffer(GL_ARRAY_BUFFER, s.sphereBuffer);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, s.sphereInstances);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        glVertexAttribDivisor(1, 1);
        glDrawArraysInstanced(GL_TRIANGLES, 0, s.sphereVertices, theSpheres);
        glVertexAttribDivisor(1, 0);
        glDisableVertexAttribArray(1);
        glDisableVertexAttribArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glUseProgram(0);
    });
    state.SetItemsProcessed(state.iterations() * theSpheres);
}
BENCHMARK(BM_SpheresInstanced)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ParticlesInstanced(benchmark::State &state)
{
    NEED_SCENE(s);
    if (!s.streakProgram) {
        state.SkipWithError("no shader");
        return;
    }
    s.look(100, 100);
    // The two ends of a streak, tail first.
    static const float ends[2] = {0, 1};
    GLuint endBuffer = makeBuffer(std::vector<float>(ends, ends + 2));
    const UT_Color &c = s.dopt.color(GR_WIREFRAME);
    float rgb[3];
    c.getRGB(&rgb[0], &rgb[1], &rgb[2]);
    frame(state, [&] {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(s.streakProgram);
        glUniform1f(glGetUniformLocation(s.streakProgram, "blur"), s.blur);
        glUniform3fv(glGetUniformLocation(s.streakProgram, "colour"), 1, rgb);
        glBindBuffer(GL_ARRAY_BUFFER, endBuffer);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, s.streakInstances);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glVertexAttribDivisor(1, 1);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                              reinterpret_cast<const void *>(3 * sizeof(float)));
        glVertexAttribDivisor(2, 1);
        glDrawArraysInstanced(GL_LINES, 0, 2, theParticles);
        glVertexAttribDivisor(1, 0);
        glVertexAttribDivisor(2, 0);
        glDisableVertexAttribArray(2);
        glDisableVertexAttribArray(1);
        glDisableVertexAttribArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glUseProgram(0);
        glDisable(GL_BLEND);
    });
    glDeleteBuffers(1, &endBuffer);
    state.SetItemsProcessed(state.iterations() * theParticles);
}
BENCHMARK(BM_ParticlesInstanced)->Unit(benchmark::kMillisecond)->Iterations(10);

// -- The growth of the mesh passes' own work ------------------------------

// A vertex sink that only reads the values it is given.
float theSunk = 0;
void sink2sv(const short *v) { theSunk += float(v[0]); }
void sink2iv(const int *v) { theSunk += float(v[0]); }
void sink3sv(const short *v) { theSunk += float(v[2]); }
void sink3iv(const int *v) { theSunk += float(v[2]); }
void sinkFv(const float *v) { theSunk += v[0]; }
void sink3fv(const float *v) { theSunk += v[0] + v[1] + v[2]; }
void sink2s(short a, short) { theSunk += float(a); }
void sink2i(int a, int) { theSunk += float(a); }
void sink2f(float a, float) { theSunk += a; }
void sink3s(short a, short, short) { theSunk += float(a); }
void sink3i(int a, int, int) { theSunk += float(a); }
void sink3f(float a, float, float) { theSunk += a; }
RE_VertexSink theReadingSink = {sink2sv, sink2iv, sink3sv, sink3iv, sinkFv,  sink3fv, sink2s,
                                sink2i,  sink2f,  sink3s,  sink3i,  sink3f,  sink3sv, sink3fv,
                                sinkFv,  sink3fv, sinkFv,  sink3fv, sinkFv};

void meshGrowth(benchmark::State &state, bool shaded)
{
    NEED_SCENE(s);
    const int sides[] = {100, 178, 316, 562, 1000};
    std::vector<double> n, ms;
    for (auto _ : state) {
        n.clear();
        ms.clear();
        for (int side : sides) {
            GU_Detail d;
            bumpyMesh(d, side, side);
            s.look(float(side), float(side));
            RE_VertexSink *saved = s.render->getVertexSink();
            s.render->setVertexSink(&theReadingSink);
            std::vector<double> runs;
            for (int k = 0; k < 5; k++) {
                const auto t0 = std::chrono::steady_clock::now();
                if (shaded)
                    s.dr.drawShaded(&d, s.render, 1.0f, nullptr, &s.dopt, 0, nullptr, 1);
                else
                    s.dr.drawWire(&d, s.render, 1.0f, &s.dopt, 0, 1);
                runs.push_back(std::chrono::duration<double, std::milli>(
                                   std::chrono::steady_clock::now() - t0)
                                   .count());
            }
            s.render->setVertexSink(saved);
            glFinish();
            std::sort(runs.begin(), runs.end());
            n.push_back(double(side) * side);
            ms.push_back(runs[runs.size() / 2]);
        }
    }
    for (size_t i = 0; i < n.size(); i++)
        state.counters["ms_" + std::to_string(long(n[i]))] = ms[i];
    state.counters["exponent"] = bench_growth::fitExponent(n, ms);
    state.counters["log_slope"] = bench_growth::logSlope(n, ms);
    benchmark::DoNotOptimize(theSunk);
}

void BM_MeshShadedGrowth(benchmark::State &state) { meshGrowth(state, true); }
void BM_MeshWireGrowth(benchmark::State &state) { meshGrowth(state, false); }
BENCHMARK(BM_MeshShadedGrowth)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MeshWireGrowth)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
