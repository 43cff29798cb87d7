// Viewport picking and drawing under a private X server (Mesa's software
// rasteriser): the adaptive selection pick of a viewport over a detail of
// 10^6 triangles beside colour-ID picking of the same triangles into a
// framebuffer object read back at one pixel, and the redraw of the four
// standard views of a box per frame.
//
// The pick is measured three ways: the viewport's own detail look (each
// triangle named, what lies outside the pick volume left out through the
// look's tree of primitive bounds, kept between picks), the same with the
// tree rebuilt for every pick, the drawing layer's pick without a tree
// (every triangle tested against the volume), and the whole detail sent
// to GL's selection under one name as the viewport did before.
#include "bench/bench_window.h"
#include "bench/bench_xvfb.h"
#include "geo/GEO_PrimPoly.h"
#include "gr/GR_DetailRender.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "ui/UI_Queue.h"
#include "util/UT_Env.h"
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_Viewport.h"
#include "viewer/UI3D_Scene.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

const int theW = 640, theH = 480;
const int theCols = 1000, theRows = 500;
const long theTriangles = 2L * theCols * theRows;

// Draws one detail in plain shading; picks it whole under one name, or
// (culled) through the drawing layer's pick without a tree.
class BenchDetail : public UI3D_Detail {
public:
    explicit BenchDetail(GR_DisplayOption *dopt, int culled = 0) : myDopt(dopt), myCulled(culled) {}
    void render(RE_OGLRender *r, int, int, int, int, void *) override
    {
        myRender.drawShadedPlain(getDetail(), r, 1.0f, myDopt);
    }
    void drawPick(RE_OGLRender *r, int x, int y, int w, int h, void *) override
    {
        if (myCulled) {
            myRender.pick(getDetail(), r, 1.0f, myDopt, 1, nullptr);
            return;
        }
        r->pushPickName(1);
        render(r, x, y, w, h, nullptr);
        r->popPickName();
    }

private:
    GR_DisplayOption *myDopt;
    int myCulled;
    GR_DetailRender myRender;
};

class BenchViewport : public DM_Viewport {
public:
    BenchViewport(DM_SceneManager *s, const char *name, int type, RE_Window *w)
        : DM_Viewport(s, name, type, 0), myWindow(w)
    {
        flags().set(UI_FEEL_OPEN, 1);
    }
    int beginDrawing(RE_OGLRender *r, int *x, int *y) override
    {
        r->setContext(myWindow, 1);
        *x = *y = 0;
        return 1;
    }
    void endDrawing(RE_OGLRender *) override {}

private:
    RE_Window *myWindow;
};

void buildGrid(GU_Detail &gdp)
{
    for (int r = 0; r <= theRows; r++)
        for (int c = 0; c <= theCols; c++)
            gdp.appendPoint()->setPos(UT_Vector4(2.0f * c / theCols - 1.0f,
                                                 1.5f * r / theRows - 0.75f, 0, 1));
    auto pt = [&](int c, int r) { return gdp.point(unsigned(r * (theCols + 1) + c)); };
    auto add = [&](GEO_Point *a, GEO_Point *b, GEO_Point *c) {
        GEO_PrimPoly *p = GU_PrimPoly::build(&gdp, 3, 0, 0);
        p->getVertex(0).setPt(a);
        p->getVertex(1).setPt(b);
        p->getVertex(2).setPt(c);
    };
    for (int r = 0; r < theRows; r++)
        for (int c = 0; c < theCols; c++) {
            add(pt(c, r), pt(c + 1, r), pt(c + 1, r + 1));
            add(pt(c, r), pt(c + 1, r + 1), pt(c, r + 1));
        }
}

// A unit box of six quadrilaterals.
void buildBox(GU_Detail &gdp)
{
    for (int i = 0; i < 8; i++)
        gdp.appendPoint()->setPos(UT_Vector4(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f,
                                             i & 4 ? 0.5f : -0.5f, 1));
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto &f : faces) {
        GEO_PrimPoly *p = GU_PrimPoly::build(&gdp, 4, 0, 0);
        for (int k = 0; k < 4; k++)
            p->getVertex(unsigned(k)).setPt(gdp.point(unsigned(f[k])));
    }
}

struct Scene {
    BenchXvfb x;
    RE_OGLRender *render = nullptr;
    RE_Window *window = nullptr;
    UI_Queue queue{4096};
    DM_SceneManager scene;
    std::unique_ptr<BenchViewport> viewport;
    GU_Detail grid;
    std::unique_ptr<BenchDetail> gridLook;
    std::unique_ptr<BenchDetail> culledLook;
    std::unique_ptr<UI3D_Detail> treeLook;
    std::unique_ptr<UI_Feel> gridChild;
    GLuint fbo = 0, colour = 0, depth = 0;

    Scene()
    {
        if (!x.ok())
            return;
        benchOpenWindow(render, window, theW, theH);
        UI_Object::setGlobals(nullptr, &queue, render);
        viewport.reset(new BenchViewport(&scene, "persp1", DM_VIEW_PERSPECTIVE, window));
        viewport->setPixelRect(0, 0, theW, theH);
        GR_ViewState &vs = viewport->getViewState();
        vs.block().t.assign(0, 0, 3);
        vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
        buildGrid(grid);
        vs.pickMask = GR_PICK_PRIMS;
        gridLook.reset(new BenchDetail(&vs));
        gridLook->setDetail(&grid);
        culledLook.reset(new BenchDetail(&vs, 1));
        culledLook->setDetail(&grid);
        treeLook.reset(new UI3D_Detail());
        treeLook->setDetail(&grid);
        gridChild.reset(viewport->addLook(gridLook.get()));
        gridChild->flags().set(UI_FEEL_OPEN, 1);

        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, theW, theH);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, theW, theH);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
};

Scene &scene()
{
    static Scene s; // its X server ends at exit
    return s;
}

enum BenchPickKind { PICK_TREE, PICK_TREE_REBUILT, PICK_CULLED, PICK_WHOLE };

// One adaptive pick: at the centre of the pane the grid covers the
// pointer (the first box holds one whole-detail hit, or the few triangles
// under it); beside the grid every box is tried and nothing is found.
void BM_ViewportAdaptivePick(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.render) {
        state.SkipWithError("no X server");
        return;
    }
    const int kind = int(state.range(0));
    UI3D_Detail *look = kind == PICK_WHOLE    ? s.gridLook.get()
                        : kind == PICK_CULLED ? s.culledLook.get()
                                              : s.treeLook.get();
    s.gridChild->setLook(look);
    UI_Event e;
    e.state.x = int16_t(state.range(1) ? 8 : theW / 2);
    e.state.y = int16_t(theH / 2);
    int hits = 0;
    if (kind == PICK_TREE) {
        // The tree is kept between picks: the first builds it.
        unsigned *buffer = nullptr;
        UI_Look *found = nullptr;
        s.viewport->pickDetail(&e, 1, &buffer, &found);
    }
    for (auto _ : state) {
        if (kind == PICK_TREE_REBUILT)
            s.treeLook->invalidate();
        unsigned *buffer = nullptr;
        UI_Look *found = nullptr;
        hits = s.viewport->pickDetail(&e, 1, &buffer, &found);
        benchmark::DoNotOptimize(buffer);
    }
    s.gridChild->setLook(s.gridLook.get());
    state.counters["hits"] = hits;
    state.counters["tries"] = double(s.viewport->lastPickSizes().size());
    state.SetItemsProcessed(state.iterations() * theTriangles);
}
BENCHMARK(BM_ViewportAdaptivePick)
    ->ArgNames({"kind", "beside"})
    ->Args({PICK_TREE, 0})
    ->Args({PICK_TREE, 1})
    ->Args({PICK_TREE_REBUILT, 0})
    ->Args({PICK_CULLED, 0})
    ->Args({PICK_CULLED, 1})
    ->Args({PICK_WHOLE, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The yardstick: the same triangles drawn by the same drawing layer into a
// framebuffer object, scissored to the same 7-pixel box, and the pixel
// under the pointer read back (its colour names the object).
void BM_ColourIdPick(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.render) {
        state.SkipWithError("no X server");
        return;
    }
    GR_ViewState &vs = s.viewport->getViewState();
    unsigned char px[4] = {0, 0, 0, 0};
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
        glViewport(0, 0, theW, theH);
        glEnable(GL_SCISSOR_TEST);
        glScissor(theW / 2 - 3, theH / 2 - 3, 7, 7);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        vs.setupProjection(*s.render, theW, theH);
        s.gridLook->render(s.render, 0, 0, theW, theH, nullptr);
        glReadPixels(theW / 2, theH / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    state.counters["hit"] = (px[0] | px[1] | px[2]) != 0;
    state.SetItemsProcessed(state.iterations() * theTriangles);
}
BENCHMARK(BM_ColourIdPick)->Unit(benchmark::kMillisecond)->Iterations(5);

// The four standard views of a box, each drawn through its passes, per
// frame.
void BM_FourViewRedraw(benchmark::State &state)
{
    Scene &s = scene();
    if (!s.render) {
        state.SkipWithError("no X server");
        return;
    }
    DM_SceneManager scene;
    GU_Detail box;
    buildBox(box);
    const int types[4] = {DM_VIEW_TOP, DM_VIEW_PERSPECTIVE, DM_VIEW_FRONT, DM_VIEW_RIGHT};
    std::vector<std::unique_ptr<BenchViewport>> views;
    std::vector<std::unique_ptr<BenchDetail>> looks;
    std::vector<std::unique_ptr<UI_Feel>> children;
    for (int q = 0; q < 4; q++) {
        views.emplace_back(new BenchViewport(&scene, "view", types[q], s.window));
        BenchViewport &v = *views.back();
        v.setPixelRect(0, 0, theW / 2, theH / 2);
        GR_ViewState &vs = v.getViewState();
        vs.block().t.assign(0, 0, 3);
        vs.block().orthoWidth = 3;
        vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
        looks.emplace_back(new BenchDetail(&vs));
        looks.back()->setDetail(&box);
        children.emplace_back(v.addLook(looks.back().get()));
        children.back()->flags().set(UI_FEEL_OPEN, 1);
    }
    s.render->setContext(s.window, 1);
    for (auto _ : state) {
        for (int q = 0; q < 4; q++)
            views[size_t(q)]->draw(s.render, (q & 1) * theW / 2, (q < 2) * theH / 2);
        glFinish();
    }
    // The pane children go before their viewports.
    children.clear();
}
BENCHMARK(BM_FourViewRedraw)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
