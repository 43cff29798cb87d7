// A viewport snapshot of 1280x720 written by the snapshot dialog (draw into
// the back buffer, read back, write through the image library) and by a
// panel view's snapshot (the same, with its mark blended in) against the
// same pixels read with glReadPixels and written directly by libtiff with
// the same layout (RGBA, LZW, 16 KB strips) or by libjpeg (RGB, quality 75);
// and the dialog's resample of the snapshot to 320x240 against Pillow's
// resize of the same raster (run once by pillow_resize.py, its median time
// reported as the counter pillow_ms).
#include "bench/bench_xvfb.h"

#include "img/IMG_Raster.h"
#include "sys/SYS_Process.h"

#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "ui/UI_Queue.h"
#include "panels/GAD_Snapshot.h"
#include "viewer/DM_SavePic.h"
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_Viewport.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <jpeglib.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Four rows time a snapshot of one viewport and a fifth times a resample alone. The snapshot rows
// share a Setup, built on the first call of setup(), which owns the display, renderer, window,
// viewport and output directory. Each iteration has PictureViewport paint the same bytes into the
// back buffer, so the rows differ in how pixels are read back, processed and encoded. A Setup that
// failed shows as a null vp or an empty dir, which must be tested before the timed loop. The
// resample row needs no display and fills its own raster with the same byte formula.
const int theW = 1280, theH = 720;

// Draws a fixed picture over its pane, as a scene's redraw would.
class PictureViewport : public DM_Viewport {
public:
    // The window is kept as a plain pointer and must outlive the viewport. The buffer holds four
    // bytes per pixel, tightly packed.
    PictureViewport(DM_SceneManager *s, RE_Window *w)
        : DM_Viewport(s, "persp1", DM_VIEW_PERSPECTIVE, 0), myWindow(w),
          myPixels(size_t(theW) * theH * 4)
    {
        setPixelRect(0, 0, theW, theH);
        flags().set(UI_FEEL_OPEN, 1);
        // Each byte depends on its index alone, so the picture is the same in every run. The low
        // byte of i * 7 repeats every 256 bytes and a row is 5120 bytes, or 20 repeats, so without
        // the shifted term all rows would be equal. At i = 2048 the product's low byte is 0 and
        // the shift gives 1, so the byte is 1.
        for (size_t i = 0; i < myPixels.size(); i++)
            myPixels[i] = (unsigned char)((i * 7) ^ (i >> 11));
    }
    int beginDrawing(RE_OGLRender *r, int *x, int *y) override
    {
        // The GL calls in draw() and drawAndRead() act on the current context, so this has to come
        // before them.
        r->setContext(myWindow, 1);
        *x = *y = 0;
        return 1;
    }
    void endDrawing(RE_OGLRender *) override {}
    void draw(RE_OGLRender *, int, int) override
    {
        glDrawBuffer(GL_BACK);
        glViewport(0, 0, theW, theH);
        // With both matrices at identity, the raster position (-1, -1) is the lower left corner of
        // the viewport. A leftover matrix could move it out of the clip volume, and glDrawPixels
        // then draws nothing.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glRasterPos2f(-1, -1);
        glDrawPixels(theW, theH, GL_RGBA, GL_UNSIGNED_BYTE, myPixels.data());
    }

private:
    RE_Window *myWindow;
    std::vector<unsigned char> myPixels;
};

// Members are destroyed in reverse order: the viewport and scene go before the window they draw
// to, the window before the renderer, and the display last. Keep the declarations in this order.
struct Setup {
    BenchXvfb x{"1600x900x24"};
    std::unique_ptr<RE_OGLRender> render;
    std::unique_ptr<RE_Window> window;
    UI_Queue queue{256};
    std::unique_ptr<DM_SceneManager> scene;
    std::unique_ptr<PictureViewport> vp;
    std::string dir;

    Setup()
    {
        // Without a display, vp stays null and dir stays empty.
        if (!x.ok())
            return;
        render.reset(new RE_OGLRender(nullptr));
        render->makeAppRender();
        RE_WindowInfo info;
        info.setTitle("snapshot bench");
        window.reset(new RE_Window(render->getServer(), info));
        window->setGeometry(10, 10, theW, theH);
        window->open();
        render->setContext(window.get(), 1);
        UI_Object::setGlobals(nullptr, &queue, render.get());
        scene.reset(new DM_SceneManager());
        vp.reset(new PictureViewport(scene.get(), window.get()));
        // mkdtemp writes the chosen name over the X's, so the template must be a writable array.
        // If it fails, dir stays empty.
        char tmpl[] = "/tmp/kvbench.XXXXXX";
        if (mkdtemp(tmpl))
            dir = tmpl;
    }
};

Setup &setup()
{
    // Built on first use and then shared, so rows that need no display never start one. Callers
    // fetch it before their loop, which keeps the building out of the timing.
    static Setup s;
    return s;
}

void dialogSnapshot(benchmark::State &state, const char *name)
{
    Setup &s = setup();
    if (!s.vp || s.dir.empty()) {
        state.SkipWithError("no display");
        return;
    }
    DM_SavePic dialog;
    dialog.pathValue().setValue((s.dir + "/" + name).c_str());
    for (auto _ : state)
        if (!dialog.takeSnapshot(s.vp.get()))
            state.SkipWithError(dialog.messageValue().getString());
    state.SetBytesProcessed(state.iterations() * int64_t(theW) * theH * 4);
}
void BM_DialogSnapshotTif(benchmark::State &state) { dialogSnapshot(state, "dialog.tif"); }
BENCHMARK(BM_DialogSnapshotTif)->Unit(benchmark::kMillisecond);
void BM_DialogSnapshotJpg(benchmark::State &state) { dialogSnapshot(state, "dialog.jpg"); }
BENCHMARK(BM_DialogSnapshotJpg)->Unit(benchmark::kMillisecond);

// The panel view's snapshot of the same viewport: drawn again, read back,
// the mark blended in, written through the image library (the format by
// the name) at the viewport's size.
void panelSnapshot(benchmark::State &state, const char *name)
{
    Setup &s = setup();
    if (!s.vp || s.dir.empty()) {
        state.SkipWithError("no display");
        return;
    }
    const std::string path = s.dir + "/" + name;
    std::unique_ptr<IMG_Raster> capture, scaled;
    for (auto _ : state) {
        // The || stops at a failed capture, so *capture is dereferenced only after a successful
        // one. The pointer used is filled for the call's sake and not read here.
        const IMG_Raster *used = nullptr;
        if (!GADcaptureViewport(s.vp.get(), capture) ||
            !GADfinishSnapshot(*capture, scaled, 0, 0, path.c_str(), &used)) {
            state.SkipWithError("the snapshot was not written");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(theW) * theH * 4);
}
void BM_PanelSnapTif(benchmark::State &state) { panelSnapshot(state, "panel.tif"); }
BENCHMARK(BM_PanelSnapTif)->Unit(benchmark::kMillisecond);
void BM_PanelSnapJpg(benchmark::State &state) { panelSnapshot(state, "panel.jpg"); }
BENCHMARK(BM_PanelSnapJpg)->Unit(benchmark::kMillisecond);

// The anchors' work before their library: the viewport drawn again into
// the back buffer, then its pixels read in the format given.
void drawAndRead(Setup &s, GLenum format, std::vector<unsigned char> &px)
{
    // px must already hold theW * theH pixels of the given format, as glReadPixels does no bounds
    // check.
    int x = 0, y = 0;
    s.vp->beginDrawing(s.render.get(), &x, &y);
    s.vp->draw(s.render.get(), x, y);
    glFinish();
    // The buffers are sized without row padding. At this width the default alignment of 4 would
    // add none (1280 * 3 = 3840), but a width of 1281 gives 3843 bytes, padded to 3844, and would
    // overrun an RGB buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, theW, theH, format, GL_UNSIGNED_BYTE, px.data());
}

void BM_ReadPixelsLibtiff(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.vp || s.dir.empty()) {
        state.SkipWithError("no display");
        return;
    }
    std::vector<unsigned char> px(size_t(theW) * theH * 4);
    const std::string path = s.dir + "/direct.tif";
    for (auto _ : state) {
        drawAndRead(s, GL_RGBA, px);
        TIFF *tif = TIFFOpen(path.c_str(), "w");
        if (!tif) {
            state.SkipWithError("cannot write");
            return;
        }
        // TIFFSetField is variadic, so no prototype converts the values; the casts give each tag
        // the type the library expects.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(theW));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(theH));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(4));
        // RGB accounts for three samples, so the fourth has to be declared as an extra one.
        const uint16_t extra[1] = {EXTRASAMPLE_ASSOCALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
        // glReadPixels returns the bottom row first. This tag says so in the file, and the rows
        // can be written in order without a flip.
        TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_BOTLEFT));
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
        // A row is 5120 bytes, so a strip takes 16384 / 5120 = 3 rows. The fallback to 1 matters
        // for rows longer than 16384 bytes, where the division gives 0.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(16384 / (theW * 4) > 0 ? 16384 / (theW * 4) : 1));
        for (int row = 0; row < theH; row++)
            TIFFWriteScanline(tif, &px[size_t(row) * theW * 4], uint32_t(row), 0);
        TIFFClose(tif);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(theW) * theH * 4);
}
BENCHMARK(BM_ReadPixelsLibtiff)->Unit(benchmark::kMillisecond);

void BM_ReadPixelsLibjpeg(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.vp || s.dir.empty()) {
        state.SkipWithError("no display");
        return;
    }
    std::vector<unsigned char> px(size_t(theW) * theH * 3);
    const std::string path = s.dir + "/direct.jpg";
    for (auto _ : state) {
        drawAndRead(s, GL_RGB, px);
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f) {
            state.SkipWithError("cannot write");
            return;
        }
        jpeg_compress_struct c;
        jpeg_error_mgr err;
        // The error manager must be in place before jpeg_create_compress, which may already report
        // through it. The standard one ends the process on a fatal error.
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        jpeg_stdio_dest(&c, f);
        c.image_width = theW;
        c.image_height = theH;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        // The defaults depend on in_color_space, so it is set before this call. The quality comes
        // after it, because the defaults load their own quantization tables.
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 75, FALSE);
        jpeg_start_compress(&c, TRUE);
        while (c.next_scanline < c.image_height) {
            // The file's top row is the pane's top: the last row read.
            JSAMPROW row = &px[size_t(theH - 1 - c.next_scanline) * theW * 3];
            jpeg_write_scanlines(&c, &row, 1);
        }
        // Finishing flushes the library's buffer into f, so it must precede fclose, which the
        // library leaves to the caller.
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        std::fclose(f);
    }
    // Counted at four bytes per pixel although three are read here, so that the rate compares
    // directly with the other snapshot rows.
    state.SetBytesProcessed(state.iterations() * int64_t(theW) * theH * 4);
}
BENCHMARK(BM_ReadPixelsLibjpeg)->Unit(benchmark::kMillisecond);

// The dialog's resample: the same call on the same 1280x720 picture.
void BM_SnapshotResample(benchmark::State &state)
{
    IMG_Raster src(theW, theH), dest(320, 240);
    unsigned char *px = reinterpret_cast<unsigned char *>(src.getRaster());
    for (size_t i = 0; i < size_t(theW) * theH * 4; i++)
        px[i] = (unsigned char)((i * 7) ^ (i >> 11));
    for (auto _ : state) {
        dest.resize(&src, 320, 240, 1, 0.0f, 1, 0.0f);
        benchmark::DoNotOptimize(dest.getRaster());
    }
    // Pillow on the same bytes.
    char tmpl[] = "/tmp/kvbench.XXXXXX";
    // The timed loop is over by now. A failure from here on costs the row its pillow_ms counter,
    // not its own result.
    if (!mkdtemp(tmpl))
        return;
    const std::string raw = std::string(tmpl) + "/picture.rgba";
    if (FILE *f = std::fopen(raw.c_str(), "wb")) {
        std::fwrite(px, 1, size_t(theW) * theH * 4, f);
        std::fclose(f);
    }
    const std::string script = std::string(KV_BENCH_DIR) + "/pillow_resize.py";
    const std::string w = std::to_string(theW), h = std::to_string(theH);
    const char *argv[] = {"/usr/bin/python3", script.c_str(), raw.c_str(), w.c_str(), h.c_str(),
                          "320", "240", "50", nullptr};
    int fds[2];
    if (SYScreatePipe(fds) == 0) {
        SYS_SpawnOptions opt;
        opt.stdinFd = SYS_STREAM_NULL;
        opt.stdoutFd = fds[1];
        opt.stderrFd = SYS_STREAM_NULL;
        const long pid = SYSspawn(const_cast<char *const *>(argv), opt);
        // The parent must drop its copy of the write end, or the fgets loop would never see end of
        // file after the child exits.
        SYScloseFd(fds[1]);
        // Once SYSfdopen succeeds, fclose closes the descriptor as well; otherwise it is closed by
        // hand in the else branch.
        if (FILE *out = pid >= 0 ? SYSfdopen(fds[0], "rb") : nullptr) {
            char line[128];
            double ms = 0;
            while (std::fgets(line, sizeof(line), out))
                if (std::sscanf(line, "KVPIL ms %lf", &ms) == 1)
                    state.counters["pillow_ms"] = ms;
            std::fclose(out);
        } else {
            SYScloseFd(fds[0]);
        }
        int code = 0;
        // The wait comes after the pipe is drained, since a child blocked on a full pipe would
        // never exit.
        if (pid >= 0)
            SYSwaitProcess(pid, &code);
    }
    // rmdir removes only an empty directory, so the raster file goes first.
    std::remove(raw.c_str());
    rmdir(tmpl);
}
BENCHMARK(BM_SnapshotResample)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
