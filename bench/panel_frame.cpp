// A control panel of 200 gadgets in a window on a private X server (Mesa's
// llvmpipe draws), run on one core:
//   - one frame: the 200 channels (50 sliders, 50 buttons, 50 knobs, 50
//     menus) take new values, the panel shows them and the window's
//     drawing is finished; beside it Dear ImGui building and drawing 200
//     such widgets (sliders, buttons, knobs drawn as the usual arc
//     widget, closed combo boxes) into a window of the same size;
//   - the panel's own share of that frame: the values shown by a panel
//     without a window;
//   - rebuilding that panel (a parameter change that asks for a rebuild),
//     with its layout kept, with a quarter of it moved, with all of it
//     moved; beside them the window cleared and shown with nothing drawn;
//   - one value of a 500-gadget panel changing per frame;
//   - recording the channels of 100 panel operators into the current
//     segment, one frame of time per iteration; counted: heap calls once
//     warm, per frame;
//   - 100 buttons naming one image file: the panel built, the file opened
//     how many times (counted by inotify).
// Aims: a frame under 2 ms and at most twice ImGui's, a rebuild under
// 16 ms, one changed value of 500 under 1 ms, a recorded frame under
// 0.5 ms with no heap call, one read.
#include "bench/bench_alloc_counter.h"
#include "bench/bench_xvfb.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <sched.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#if KV_HAVE_IMGUI
#include <imgui.h>
#include <backends/imgui_impl_opengl2.h>
#endif

#include "app/AP_Install.h"
#include "ch/CH_Manager.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Track.h"
#include "cmd/CMD_Manager.h"
#include "img/IMG_Raster.h"
#include "io/VFS_Install.h"
#include "op/CHOPNET_Node.h"
#include "op/OP_Director.h"
#include "panels/chop/CHOP_Panel.h"
#include "panels/chop/CHOP_SegmentState.h"
#include "panels/GAD_ChannelDesc.h"
#include "panels/GAD_ImageLook.h"
#include "panels/GAD_Install.h"
#include "panels/GAD_Item.h"
#include "panels/GAD_Panel.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Window.h"
#include "util/UT_Env.h"
#include "util/UT_ErrorManager.h"

namespace {

const int theWidth = 800, theHeight = 600;
// The size of the panel's window as the panel laid itself out (0 until a
// panel row has measured it); ImGui draws into a window of that size, so
// that both sides of the full-redraw row fill the same pixels.
int thePanelWindow[2] = {0, 0};

// The server, the application render, a UI manager and a project with one
// channel network "/ch/panel".
struct Scene
{
    BenchXvfb x{"1280x1024x24"};
    std::unique_ptr<RE_OGLRender> render;
    std::unique_ptr<UI_Queue> queue;
    std::unique_ptr<UI_Manager> manager;
    std::unique_ptr<OP_Director> director;
    OP_Network *net = nullptr;

    Scene()
    {
        if (!x.ok())
            return;
        UTsetEnv("KELVO_PATH",
                 KV_SOURCE_DIR "/data/config;" KV_SOURCE_DIR "/data");
        VFSinstall();
        static const bool wired = (APinstallModules(), true);
        (void)wired;
        render = std::make_unique<RE_OGLRender>(nullptr);
        render->makeAppRender();
        queue = std::make_unique<UI_Queue>(4096);
        manager = std::make_unique<UI_Manager>(queue.get(), render.get());
        UI_Object::setGlobals(manager.get(), queue.get(), render.get());
        director = std::make_unique<OP_Director>("director");
        OPsetRootNetwork(director.get());
        OPsetRootNode(director.get());
        OPsetRootManager(director->getCommandManager());
        director->getCommandManager()->makeCurrent();
        OP_Network *ch = director->getManager(OP_MANAGER_CHANNELS);
        net = static_cast<OP_Network *>(ch->createNode("ch", "panel"));
    }
    ~Scene()
    {
        if (!director)
            return;
        GADresetState();
        OPsetRootNetwork(nullptr);
        director.reset();
        OPsetRootNode(nullptr);
        OPsetRootManager(nullptr);
        CH_Manager::clearCurrent();
        UTgetErrorManager()->clearErrors();
        manager.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        queue.reset();
        render.reset();
    }
    bool ok() const { return net != nullptr; }
    void pump(int passes)
    {
        for (int i = 0; i < passes; i++)
        {
            queue->deliverPass();
            queue->processEvents(0);
        }
    }
    // A panel operator of type with count channels in a w x h area.
    CHOP_Panel *bank(const char *type, const std::string &name, int count,
                     float w, float h, int perRow)
    {
        auto *p = CHOP_Panel::cast(net->createNode(type, name.c_str()));
        if (!p)
            return nullptr;
        p->setFloat("size", w, 0, 0);
        p->setFloat("size", h, 1, 0);
        p->setInt("gadperrow", perRow, 0, 0);
        p->setInt("absoffset", 0, 0, 0); // laid out by its container
        for (int i = 0; i < count; i++)
        {
            auto d = p->getGadgetList()->newDesc();
            d->name = name + "_" + std::to_string(i);
            d->label = "g" + std::to_string(i);
            d->range.min = 0;
            d->range.max = 10;
            p->getGadgetList()->append(std::move(d));
        }
        return p;
    }
    // The root container of a panel of rows x columns one-channel
    // operators in a width x height area, a quarter of the rows of each
    // kind (sliders, buttons, knobs, menus); banks holds the operators,
    // kind by kind.
    OP_Node *panelGrid(std::vector<CHOP_Panel *> &banks, int rows, int columns,
                       float width, float height)
    {
        OP_Node *root = net ? net->createNode("container", "root") : nullptr;
        if (!root)
            return nullptr;
        root->setFloat("size", width, 0, 0);
        root->setFloat("size", height, 1, 0);
        root->setInt("gadperrow", 1, 0, 0);
        const char *types[] = {"slider", "button", "knob", "menu"};
        const float w = width / float(columns), h = height / float(rows);
        for (int r = 0; r < rows; r++)
        {
            const int b = r * 4 / rows;
            OP_Node *row = net->createNode("container", ("row" + std::to_string(r)).c_str());
            if (!row)
                return nullptr;
            row->setFloat("size", width, 0, 0);
            row->setFloat("size", h, 1, 0);
            row->setInt("gadperrow", columns, 0, 0);
            row->setInt("absoffset", 0, 0, 0);
            for (int i = 0; i < columns; i++)
            {
                CHOP_Panel *p = bank(types[b], types[b] + std::to_string(r * columns + i),
                                     1, w, h, 1);
                if (!p)
                    return nullptr;
                if (b == 3)
                    p->setString(UT_String("one two three four"), "menuitems", 0, 0);
                row->setInput(i, p);
                banks.push_back(p);
            }
            root->setInput(r, row);
        }
        return root;
    }
    // The 200-gadget panel: 20 rows of 10, five rows of each kind.
    OP_Node *panel200(std::vector<CHOP_Panel *> &banks)
    {
        return panelGrid(banks, 20, 10, theWidth, theHeight);
    }
};

// One core for the display benchmarks, as the aims are stated.
void pinToOneCore()
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
    sched_setaffinity(0, sizeof(one), &one);
}

// A value that moves every frame, different for every channel.
float moving(long frame, int channel, int kind)
{
    switch (kind)
    {
    case 1: // buttons: on and off
        return float(((frame + channel) / 3) & 1);
    case 3: // menus: four items
        return float(((frame + channel) / 5) & 3);
    default:
        return 5.0f + 5.0f * std::sin(0.1f * float(frame) + 0.3f * float(channel));
    }
}

// A panel of gadgets opened in a window of its own and shown; null (the
// benchmark skipped) without an X server or a window.
GAD_Panel *openPanel(benchmark::State &state, Scene &s, OP_Node *root)
{
    if (!s.ok())
    {
        state.SkipWithError("no X server");
        return nullptr;
    }
    GAD_Panel *panel =
        root ? GAD_PanelList::getInstance()->openPanel(root, GAD_PANEL_WINDOW) : nullptr;
    if (!panel || !panel->getWindow())
    {
        state.SkipWithError("no panel window");
        return nullptr;
    }
    panel->setOpen(1, 0, 0);
    panel->getWindow()->setOpen(1);
    s.pump(20);
    return panel;
}

// The 200-gadget panel opened in a window of its own and shown; null (the
// benchmark skipped) without an X server or a window.
GAD_Panel *openPanel200(benchmark::State &state, Scene &s,
                        std::vector<CHOP_Panel *> &banks, OP_Node *&root)
{
    root = s.panel200(banks);
    return openPanel(state, s, root);
}

// The 200-gadget panel in its window, on one core; panel is null (the
// benchmark skipped) without an X server or a window.
struct Panel200
{
    // Pinned before the server starts: it runs on the same core.
    struct Pinned
    {
        Pinned() { pinToOneCore(); }
    } pinned;
    Scene s;
    std::vector<CHOP_Panel *> banks;
    OP_Node *root = nullptr;
    GAD_Panel *panel = nullptr;
    explicit Panel200(benchmark::State &state)
        : panel(openPanel200(state, s, banks, root))
    {
    }
};

// 200 moving values shown in the panel's window, frame by frame; with
// fullRedraw the whole window is drawn every frame (what an immediate-mode
// toolkit does), for the comparison with ImGui.
void runPanelFrames(benchmark::State &state, bool fullRedraw)
{
    Panel200 p(state);
    if (!p.panel)
        return;
    Scene &s = p.s;
    std::vector<CHOP_Panel *> &banks = p.banks;
    GAD_Panel *panel = p.panel;
    long frame = 0;
    for (auto _ : state)
    {
        frame++;
        for (size_t i = 0; i < banks.size(); i++)
            banks[i]->setChannelValue(0, moving(frame, int(i), int(i / 50)),
                                      CHOP_SET_QUIET);
        s.pump(1);
        if (fullRedraw)
            panel->getWindow()->redrawNow();
        s.render->flush(1);
    }
    thePanelWindow[0] = panel->getWindow()->getWidth();
    thePanelWindow[1] = panel->getWindow()->getHeight();
    state.counters["window_w"] = thePanelWindow[0];
    state.counters["window_h"] = thePanelWindow[1];
    if (fullRedraw)
        return;
    state.counters["gadgets"] = 200;
    state.counters["items"] = panel->getItemCount();
}

void BM_PanelFrame200(benchmark::State &state) { runPanelFrames(state, false); }
BENCHMARK(BM_PanelFrame200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanelFullRedraw200(benchmark::State &state) { runPanelFrames(state, true); }
BENCHMARK(BM_PanelFullRedraw200)->Unit(benchmark::kMillisecond)->UseRealTime();

// One value of a 500-gadget panel (25 rows of 20) changing per frame, a
// different gadget every frame: the panel shows it and the window's
// drawing is finished. Only that gadget needs drawing again.
void BM_PanelOneValue500(benchmark::State &state)
{
    pinToOneCore();
    Scene s;
    std::vector<CHOP_Panel *> banks;
    GAD_Panel *panel = openPanel(state, s, s.panelGrid(banks, 25, 20, 1000, 750));
    if (!panel)
        return;
    s.render->flush(1);
    long frame = 0;
    for (auto _ : state)
    {
        frame++;
        const int i = int(frame % long(banks.size()));
        banks[size_t(i)]->setChannelValue(0, moving(frame, i, i * 4 / int(banks.size())),
                                          CHOP_SET_QUIET);
        s.pump(1);
        s.render->flush(1);
    }
    state.counters["gadgets"] = double(banks.size());
    state.counters["items"] = panel->getItemCount();
}
BENCHMARK(BM_PanelOneValue500)->Unit(benchmark::kMillisecond)->UseRealTime();

// The panel's own share of a frame: the same 200 values shown by the
// gadgets of a panel with no window (nothing is drawn or copied).
void BM_PanelValuesOnly200(benchmark::State &state)
{
    pinToOneCore();
    Scene s;
    if (!s.ok())
    {
        state.SkipWithError("no X server");
        return;
    }
    std::vector<CHOP_Panel *> banks;
    OP_Node *root = s.panel200(banks);
    auto panel = GAD_Panel::openInHost(root, nullptr);
    s.pump(5);
    long frame = 0;
    for (auto _ : state)
    {
        frame++;
        for (size_t i = 0; i < banks.size(); i++)
            banks[i]->setChannelValue(0, moving(frame, int(i), int(i / 50)),
                                      CHOP_SET_QUIET);
        s.pump(1);
    }
    state.counters["items"] = panel->getItemCount();
    panel.reset();
}
BENCHMARK(BM_PanelValuesOnly200)->Unit(benchmark::kMillisecond);

#if KV_HAVE_IMGUI
// A knob as ImGui programs usually draw one: an invisible button, a filled
// circle and a line for the value.
bool imguiKnob(const char *id, float *v, float lo, float hi)
{
    const float radius = 14.0f;
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton(id, ImVec2(radius * 2, radius * 2));
    bool changed = false;
    if (ImGui::IsItemActive() && ImGui::GetIO().MouseDelta.x != 0.0f)
    {
        *v = std::min(hi, std::max(lo, *v + ImGui::GetIO().MouseDelta.x * 0.05f));
        changed = true;
    }
    const float a = 3.141592f * (0.75f + 1.5f * (*v - lo) / (hi - lo));
    ImDrawList *dl = ImGui::GetWindowDrawList();
    const ImVec2 c(p.x + radius, p.y + radius);
    dl->AddCircleFilled(c, radius, IM_COL32(70, 70, 80, 255), 24);
    dl->AddLine(c, ImVec2(c.x + std::cos(a) * radius * 0.8f,
                          c.y + std::sin(a) * radius * 0.8f),
                IM_COL32(240, 240, 240, 255), 2.0f);
    return changed;
}

// The size of the 200-gadget panel's window: measured by a panel row run
// before in this process, else by opening the panel once here (a run of
// the ImGui row alone, as bench/rows.py runs it).
bool measurePanelWindow(benchmark::State &state)
{
    if (thePanelWindow[0] > 0)
        return true;
    Panel200 p(state);
    if (!p.panel)
        return false;
    thePanelWindow[0] = p.panel->getWindow()->getWidth();
    thePanelWindow[1] = p.panel->getWindow()->getHeight();
    return thePanelWindow[0] > 0 && thePanelWindow[1] > 0;
}

void BM_ImGuiFrame200(benchmark::State &state)
{
    if (!measurePanelWindow(state))
        return;
    pinToOneCore();
    BenchXvfb x("1280x1024x24");
    if (!x.ok())
    {
        state.SkipWithError("no X server");
        return;
    }
    auto render = std::make_unique<RE_OGLRender>(nullptr);
    render->makeAppRender();
    RE_WindowInfo info;
    auto window = std::make_unique<RE_Window>(render->getServer(), info);
    const int W = thePanelWindow[0], H = thePanelWindow[1];
    window->setGeometry(0, 0, W, H);
    window->open();
    render->setContext(window.get(), 1);
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(float(W), float(H));
    ImGui_ImplOpenGL2_Init();
    float values[200] = {};
    const char *items[] = {"one", "two", "three", "four"};
    int choices[50] = {};
    long frame = 0;
    for (auto _ : state)
    {
        frame++;
        for (int i = 0; i < 50; i++)
        {
            values[i] = moving(frame, i, 0);
            values[100 + i] = moving(frame, i, 2);
            choices[i] = int(moving(frame, i, 3));
        }
        ImGui_ImplOpenGL2_NewFrame();
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("panel", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        char id[32];
        ImGui::Columns(2, nullptr, false);
        for (int i = 0; i < 50; i++)
        {
            std::snprintf(id, sizeof(id), "s%d", i);
            ImGui::SetNextItemWidth(300);
            ImGui::SliderFloat(id, &values[i], 0.0f, 10.0f);
        }
        ImGui::NextColumn();
        for (int i = 0; i < 50; i++)
        {
            std::snprintf(id, sizeof(id), "b%d", i);
            if (i % 10)
                ImGui::SameLine();
            ImGui::Button(id, ImVec2(30, 20));
        }
        for (int i = 0; i < 50; i++)
        {
            std::snprintf(id, sizeof(id), "k%d", i);
            if (i % 10)
                ImGui::SameLine();
            imguiKnob(id, &values[100 + i], 0.0f, 10.0f);
        }
        for (int i = 0; i < 50; i++)
        {
            std::snprintf(id, sizeof(id), "##m%d", i);
            if (i % 5)
                ImGui::SameLine();
            ImGui::SetNextItemWidth(70);
            ImGui::Combo(id, &choices[i], items, 4);
        }
        ImGui::Columns(1);
        ImGui::End();
        ImGui::Render();
        glViewport(0, 0, W, H);
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
        render->swapBuffers();
        glFinish();
    }
    state.counters["gadgets"] = 200;
    state.counters["vertices"] = ImGui::GetDrawData()->TotalVtxCount;
    state.counters["window_w"] = W;
    state.counters["window_h"] = H;
    ImGui_ImplOpenGL2_Shutdown();
    ImGui::DestroyContext();
    window.reset();
    render.reset();
}
BENCHMARK(BM_ImGuiFrame200)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

void BM_PanelRebuild200(benchmark::State &state)
{
    Panel200 p(state);
    if (!p.panel)
        return;
    for (auto _ : state)
    {
        p.panel->setPanelOp(p.root);
        p.s.pump(1);
        p.s.render->flush(1);
    }
    state.counters["items"] = p.panel->getItemCount();
    state.counters["kept"] = double(p.panel->getReuseCount()) /
                             double(std::max(1, p.panel->getBuildCount()));
}
BENCHMARK(BM_PanelRebuild200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same panel rebuilt with its layout changed every iteration, a menu
// that shows or hides part of it in the usual way: input `input` of the
// node at `row` (-1: the root container) taken out and put back in turn.
// The last gadget of row 15 leaves a gap in its row, the rest staying in
// place; row 0 taken out of the root makes the other 19 rows share the
// panel's height, so every gadget moves (then all of the window is drawn
// again). Counted: the share of the window's pixels drawn per rebuild.
void runChangedLayout(benchmark::State &state, int row, int input)
{
    Panel200 p(state);
    if (!p.panel)
        return;
    Scene &s = p.s;
    GAD_Panel *panel = p.panel;
    OP_Node *parent = row < 0 ? p.root : p.root->getInput(row);
    OP_Node *hidden = parent->getInput(input);
    UI_Window *w = panel->getWindow();
    s.render->flush(1);
    const long long drawnBefore = w->getDrawnPixels();
    long long rebuilds = 0;
    for (auto _ : state)
    {
        parent->setInput(input, (rebuilds & 1) ? hidden : nullptr);
        panel->setPanelOp(p.root);
        s.pump(1);
        s.render->flush(1);
        rebuilds++;
    }
    parent->setInput(input, hidden);
    state.counters["items"] = panel->getItemCount();
    state.counters["drawn_share"] =
        double(w->getDrawnPixels() - drawnBefore) /
        (double(w->getWidth()) * double(w->getHeight()) *
         double(std::max(1LL, rebuilds)));
}

void BM_PanelRebuildChangedLayout200(benchmark::State &state) { runChangedLayout(state, 15, 9); }
BENCHMARK(BM_PanelRebuildChangedLayout200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanelRebuildAllMoved200(benchmark::State &state) { runChangedLayout(state, -1, 0); }
BENCHMARK(BM_PanelRebuildAllMoved200)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the renderer costs with nothing to draw: the 200-gadget panel's
// window cleared in its back buffer and the whole of it shown.
void BM_PanelWindowFloor200(benchmark::State &state)
{
    Panel200 p(state);
    if (!p.panel)
        return;
    RE_OGLRender *r = p.s.render.get();
    UI_Window *w = p.panel->getWindow();
    for (auto _ : state)
    {
        int x = 0, y = 0;
        if (!w->beginDrawing(r, &x, &y))
        {
            state.SkipWithError("window not drawable");
            break;
        }
        const int previous = r->getDrawBuffer();
        r->setDrawBuffer(2);
        glClearColor(0.3f, 0.3f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        r->copyToFront(short(x), short(y), short(w->getWidth()),
                       short(w->getHeight()));
        r->setDrawBuffer(previous);
        w->endDrawing(r);
        r->flush(1);
    }
    state.counters["window_w"] = w->getWidth();
    state.counters["window_h"] = w->getHeight();
}
BENCHMARK(BM_PanelWindowFloor200)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 slider panel operators of one channel each, recorded into a segment
// of 100 s at 30 samples a second, one frame further every iteration.
void BM_SegmentRecord100(benchmark::State &state)
{
    Scene s;
    if (!s.ok())
    {
        state.SkipWithError("no X server");
        return;
    }
    CH_Manager *ch = OPgetRootManager();
    ch->setFramesPerSecond(30);
    std::vector<CHOP_Panel *> nodes;
    for (int i = 0; i < 100; i++)
    {
        CHOP_Panel *p = s.bank(i % 2 ? "button" : "slider",
                               "r" + std::to_string(i), 1, 100, 30, 1);
        if (!p)
        {
            state.SkipWithError("no panel operator");
            return;
        }
        OP_Context ctx(0);
        p->getCookedClip(&ctx);
        nodes.push_back(p);
    }
    CHOP_SegmentList list;
    CHOP_Segment *segment = list.addEntry();
    segment->inTime = 0.0f;
    segment->length = 100.0f;
    CHOP_SegmentState &segments = CHOP_SegmentState::getInstance();
    segments.setList(&list);
    segments.setSegment(segment);
    segments.setMode(CHOP_SegmentState::MODE_RECORD);
    long frame = 0;
    auto recordFrame = [&]() {
        const float t = float(frame % 2900) / 30.0f;
        for (size_t i = 0; i < nodes.size(); i++)
        {
            nodes[i]->getClip()->getTrack(0)->constant(moving(frame, int(i), 0));
            segments.record(nodes[i], t);
        }
        frame++;
    };
    // Warm: every node has its record.
    for (int i = 0; i < 3; i++)
        recordFrame();
    const long long before = kvbench::allocations().load();
    long long frames = 0;
    for (auto _ : state)
    {
        recordFrame();
        frames++;
    }
    state.counters["allocs_per_frame"] =
        double(kvbench::allocations().load() - before) / double(frames ? frames : 1);
    state.counters["records"] = double(segment->records.size());
    segments.setMode(CHOP_SegmentState::MODE_OFF);
    segments.setSegment(nullptr);
    segments.setList(nullptr);
}
BENCHMARK(BM_SegmentRecord100)->Unit(benchmark::kMicrosecond);

// 100 buttons whose on and off images name one file: the panel built and
// drawn; the file's opens counted.
void BM_ButtonsOneImage100(benchmark::State &state)
{
    Scene s;
    if (!s.ok())
    {
        state.SkipWithError("no X server");
        return;
    }
    char dir[] = "/tmp/kvbench_image_XXXXXX";
    if (!mkdtemp(dir))
    {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string file = std::string(dir) + "/face.tif";
    {
        IMG_Raster picture(32, 16);
        if (!picture.save(file.c_str()))
        {
            state.SkipWithError("image not written");
            return;
        }
    }
    CHOP_Panel *buttons = s.bank("button", "b", 100, theWidth, theHeight, 10);
    if (!buttons)
    {
        state.SkipWithError("no button operator");
        return;
    }
    buttons->setInt("blook", 15, 0, 0); // custom images
    buttons->setInt("onimagesrc", 1, 0, 0);
    buttons->setInt("offimagesrc", 1, 0, 0);
    buttons->setString(UT_String(file.c_str()), "onfilename", 0, 0);
    buttons->setString(UT_String(file.c_str()), "offfilename", 0, 0);
    const int watch = inotify_init1(IN_NONBLOCK);
    const int wd = watch >= 0 ? inotify_add_watch(watch, file.c_str(), IN_OPEN) : -1;
    long long opens = 0, builds = 0;
    auto countOpens = [&]() {
        alignas(inotify_event) char buf[4096];
        ssize_t n;
        while (watch >= 0 && (n = read(watch, buf, sizeof(buf))) > 0)
            for (char *p = buf; p < buf + n;)
            {
                auto *e = reinterpret_cast<inotify_event *>(p);
                if (e->mask & IN_OPEN)
                    opens++;
                p += sizeof(inotify_event) + e->len;
            }
    };
    for (auto _ : state)
    {
        GAD_PanelList::getInstance();
        auto panel = GAD_Panel::openInHost(buttons, nullptr);
        benchmark::DoNotOptimize(panel->getItemCount());
        state.PauseTiming();
        countOpens();
        builds++;
        state.counters["cache_entries"] = GADimageCacheSize();
        panel.reset();
        state.ResumeTiming();
    }
    countOpens();
    state.counters["opens_per_build"] = double(opens) / double(builds ? builds : 1);
    if (wd >= 0)
        inotify_rm_watch(watch, wd);
    if (watch >= 0)
        close(watch);
    unlink(file.c_str());
    rmdir(dir);
}
BENCHMARK(BM_ButtonsOneImage100)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
