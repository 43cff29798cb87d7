// A snapshot taken from the snapshot window's settings: the command built
// from them ("snapshot -r 1280 720 -v <viewer> -f <file>.jpg") run through
// the project's command interpreter, which draws the viewer of the default
// synth, made 1280x720 (its camera 16:9 on a screen 740 pixels high),
// reads its pixels back and writes the JPEG. The
// player runs in process on a private X server. Beside it, the viewer
// drawn the same way, glReadPixels of the same 1280x720 pixels and libjpeg
// writing them (RGB, quality 75).
#include "bench/bench_xvfb.h"

#include "app/AP_Install.h"
#include "app/AP_SynthPack.h"
#include "app/opui/OPUI_Snapshot.h"
#include "app/PLAY_Application.h"
#include "cmd/CMD_Manager.h"
#include "io/VFS_Archive.h"
#include "io/VFS_Entry.h"
#include "op/OP_Director.h"
#include "op/OP_Node.h"
#include "panels/GAD_PlayerView.h"
#include "render/RE_OGLRender.h"
#include "ui/UI_GeneratorThread.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"
#include "util/UT_Env.h"
#include "viewer/DM_Viewport.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const int theW = 1280, theH = 720;
const char theViewer[] = "/ch/panel/viewer1";

// The player with the default synth loaded, its viewer grown to 1280x720.
struct Player {
    BenchXvfb x{"1600x740x24"};
    std::unique_ptr<RE_OGLRender> render;
    std::unique_ptr<UI_Queue> queue;
    std::unique_ptr<UI_Manager> manager;
    std::unique_ptr<NT_EventGenerator> gen;
    std::unique_ptr<PLAY_Application> player;
    std::string kvs, dir, why;
    DM_Viewport *viewport = nullptr;

    Player()
    {
        UTsetEnv("KELVO_PATH", KV_SOURCE_DIR "/data");
        APinstallModules();
        if (!x.ok()) {
            why = "no Xvfb";
            return;
        }
        char tmpl[] = "/tmp/kvbench_snap.XXXXXX";
        if (!mkdtemp(tmpl)) {
            why = "no scratch folder";
            return;
        }
        dir = tmpl;
        UTsetEnv("HOME", dir.c_str());
        AP_Members members;
        std::string bytes;
        if (!APreadSynthFolder(KV_SOURCE_DIR "/data/synths/default", members, why))
            return;
        kvs = dir + "/default.kvs";
        if (!APwriteArchive(members, VFS_TYPE_SETTING, kvs + ".tmp", bytes)) {
            why = "cannot write the synth";
            return;
        }
        std::ofstream(kvs, std::ios::binary) << bytes;
        render.reset(new RE_OGLRender(nullptr));
        render->makeAppRender();
        queue.reset(new UI_Queue(0));
        manager.reset(new UI_Manager(queue.get(), render.get()));
        UI_Object::setGlobals(manager.get(), queue.get(), render.get());
        gen.reset(new NT_EventGenerator());
        queue->addGenerator(gen.get());
        player.reset(new PLAY_Application());
        std::string arg0 = "kelvoplayer", arg1 = kvs;
        char *argv[] = {&arg0[0], &arg1[0], nullptr};
        player->initApplication(manager.get(), 2, argv);
        player->bindValues(manager.get());
        pass(20);
        // The viewer's size is in panel units of two pixels.
        // The camera gives the viewer its shape: 16:9 at the screen's height
        // less the menu bar is 1280x720.
        std::string grow = std::string("opparm ") + theViewer +
                           " size 640 360; opparm /obj/cam1 res 1280 720";
        if (CMD_Manager *cmd = player->getCommands())
            cmd->execute(grow.c_str());
        pass(20);
        OP_Node *root = OPgetRootNode();
        OP_Node *chop = root ? root->findNode(theViewer) : nullptr;
        GAD_PlayerView *view = chop ? GADfindPlayerView(chop) : nullptr;
        viewport = view ? view->getViewport() : nullptr;
        if (!viewport)
            why = "the default synth shows no viewer";
    }
    void pass(int n)
    {
        for (int i = 0; i < n; i++)
            queue->deliverPass();
    }
    ~Player()
    {
        if (!dir.empty()) {
            std::remove(kvs.c_str());
            for (const char *f : {"/snap.jpg", "/direct.jpg"})
                std::remove((dir + f).c_str());
        }
    }
};

Player &player()
{
    static Player p; // made once, as the program makes its player
    return p;
}

void BM_SnapshotFromSettings(benchmark::State &state)
{
    Player &p = player();
    if (!p.viewport) {
        state.SkipWithError(p.why.c_str());
        return;
    }
    OPUI_Snapshot *snap = OPUIgetSnapshot();
    const std::string file = p.dir + "/snap.jpg";
    snap->value("sp.pathname")->setValue(file.c_str());
    snap->value("sp.specifyres")->setValue(1);
    snap->value("sp.resx")->setValue(theW);
    snap->value("sp.resy")->setValue(theH);
    snap->value("sp.specifyviewer")->setValue(1);
    snap->value("sp.viewername")->setValue(theViewer);
    snap->value("sp.autoincrement")->setValue(0);
    state.SetLabel(snap->buildCommand(0));
    for (auto _ : state)
        snap->takeSnapshot(0);
    struct stat st = {};
    if (stat(file.c_str(), &st) != 0 || st.st_size == 0)
        state.SkipWithError("no snapshot was written");
    state.counters["viewer_w"] = p.viewport->getWidth();
    state.counters["viewer_h"] = p.viewport->getHeight();
    state.SetBytesProcessed(state.iterations() * int64_t(theW) * theH * 3);
}
BENCHMARK(BM_SnapshotFromSettings)->Unit(benchmark::kMillisecond);

void BM_ReadPixelsLibjpeg(benchmark::State &state)
{
    Player &p = player();
    if (!p.viewport) {
        state.SkipWithError(p.why.c_str());
        return;
    }
    const int w = p.viewport->getWidth(), h = p.viewport->getHeight();
    std::vector<unsigned char> px(size_t(w) * size_t(h) * 3);
    const std::string path = p.dir + "/direct.jpg";
    RE_OGLRender *r = p.render.get();
    for (auto _ : state) {
        int x = 0, y = 0;
        if (!p.viewport->beginDrawing(r, &x, &y)) {
            state.SkipWithError("the viewer cannot draw");
            return;
        }
        p.viewport->draw(r, x, y);
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, w, h, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        p.viewport->endDrawing(r);
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f) {
            state.SkipWithError("cannot write");
            return;
        }
        jpeg_compress_struct c;
        jpeg_error_mgr err;
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        jpeg_stdio_dest(&c, f);
        c.image_width = JDIMENSION(w);
        c.image_height = JDIMENSION(h);
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 75, FALSE);
        jpeg_start_compress(&c, TRUE);
        while (c.next_scanline < c.image_height) {
            // The file's top row is the viewer's top: the last row read.
            JSAMPROW row = &px[size_t(h - 1 - int(c.next_scanline)) * size_t(w) * 3];
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        std::fclose(f);
    }
    state.counters["viewer_w"] = w;
    state.counters["viewer_h"] = h;
    state.SetBytesProcessed(state.iterations() * int64_t(w) * h * 3);
}
BENCHMARK(BM_ReadPixelsLibjpeg)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
