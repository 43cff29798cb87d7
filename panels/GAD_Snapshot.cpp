#include "panels/GAD_Snapshot.h"

#include "cmd/CMD_Manager.h"
#include "img/IMG_File.h"
#include "img/IMG_Raster.h"
#include "io/VFS_Open.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"
#include "viewer/DM_Viewport.h"

#include <cstdio>
#include <istream>
#include <vector>

namespace {

struct MarkImage {
    int loaded = 0;
    std::vector<unsigned char> bits;
};

} // namespace

const unsigned char *GADgetMarkImage()
{
    static MarkImage theMark;
    if (!theMark.loaded) {
        theMark.loaded = 1;
        std::unique_ptr<std::istream> in = vfsOpenRead(
            "Gad015/mark.bits", VFS_Purpose::RESOURCE, VFS_Access::trusted());
        if (in) {
            // One byte more than the mark holds tells a longer file apart.
            std::vector<unsigned char> bits(GAD_MARK_BYTES + 1);
            in->read(reinterpret_cast<char *>(bits.data()),
                     std::streamsize(bits.size()));
            if (in->gcount() == GAD_MARK_BYTES) {
                bits.resize(GAD_MARK_BYTES);
                theMark.bits.swap(bits);
            }
        }
    }
    return theMark.bits.empty() ? nullptr : theMark.bits.data();
}

void GADblendMark(IMG_Raster &raster, const unsigned char *mask)
{
    const int w = raster.getXres(), h = raster.getYres();
    if (w <= 0 || h <= 0 || raster.getDepth() != 0)
        return;
    // Every channel becomes int(c * 0.78 + m * 0.22) with the mark's m of 0
    // or 255, which for bytes is (78 c + 22 m) / 100 in whole numbers.
    // The mark's column of pixel x is x * GAD_MARK_WIDTH / w: column c
    // covers the pixels from first[c] up to first[c + 1].
    int first[GAD_MARK_WIDTH + 1];
    for (int c = 0; c <= GAD_MARK_WIDTH; c++)
        first[c] = int(((long long)c * w + GAD_MARK_WIDTH - 1) / GAD_MARK_WIDTH);
    for (int y = 0; y < h; y++) {
        const int row = int((long long)y * GAD_MARK_HEIGHT / h);
        const unsigned char *bits = mask ? mask + row * (GAD_MARK_WIDTH / 8)
                                         : nullptr;
        // A row's pixels lie side by side from its first one.
        UT_RGBA *line = raster.getPixel(0, short(y));
        if (!line)
            return;
        unsigned char *c = reinterpret_cast<unsigned char *>(line);
        // Runs of columns with the same mark bit are blended in one pass.
        int col = 0;
        while (col < GAD_MARK_WIDTH) {
            const bool on = bits && (bits[col >> 3] & (0x80 >> (col & 7)));
            int end = col + 1;
            while (end < GAD_MARK_WIDTH &&
                   (bits && (bits[end >> 3] & (0x80 >> (end & 7)))) == on)
                end++;
            const unsigned add = on ? 22u * 255u : 0u;
            unsigned char *p = c + 4 * size_t(first[col]);
            unsigned char *stop = c + 4 * size_t(first[end]);
            for (; p < stop; p++)
                *p = static_cast<unsigned char>((78u * *p + add) / 100u);
            col = end;
        }
    }
}

int GADfinishSnapshot(IMG_Raster &capture, std::unique_ptr<IMG_Raster> &scaled,
                      int width, int height, const char *path,
                      const IMG_Raster **used)
{
    IMG_Raster *image = &capture;
    const int w = capture.getXres(), h = capture.getYres();
    if ((width > 0 || height > 0) && (width != w || height != h)) {
        if (width < 1 || height < 1 || width > 32767 || height > 32767 ||
            !IMGisSizeAllowed(width, height))
            return 0;
        // The scaled picture is weighed against the synth's memory budget
        // before it is made: a snapshot of 32767 x 32767 would take
        // gigabytes and hold the player.
        const double bytes =
            double(width) * double(height) * double(capture.getBytesPerPixel());
        const double held = scaled ? double(scaled->getXres()) * scaled->getYres() *
                                         scaled->getBytesPerPixel()
                                   : 0.0;
        if (!UT_MemoryBudget::allows(bytes, held)) {
            std::fprintf(stderr, "Snapshot of %d x %d: %s\n", width, height,
                         UT_MemoryBudget::refusal(bytes).c_str());
            return 0;
        }
        if (!scaled)
            scaled.reset(new IMG_Raster(short(width), short(height)));
        scaled->resize(&capture, short(width), short(height), 1, 0.0f, 1,
                       0.0f);
        image = scaled.get();
    }
    GADblendMark(*image, GADgetMarkImage());
    if (used)
        *used = image;
    if (!path || !*path)
        return 0;
    // Written at the trust of the commands running: a synth's snapshot
    // reaches only its scratch folder.
    return image->save(CMDdataAccess(), path, UTgetInterrupt());
}

int GADcaptureViewport(DM_Viewport *viewport, std::unique_ptr<IMG_Raster> &capture)
{
    RE_OGLRender *r = REgetAppRender();
    int x = 0, y = 0;
    if (!viewport || !r || !viewport->beginDrawing(r, &x, &y))
        return 0;
    viewport->updatePixelRect();
    const int w = viewport->getWidth(), h = viewport->getHeight();
    if (!IMGisSizeAllowed(w, h) || w > 32767 || h > 32767) {
        viewport->endDrawing(r);
        return 0;
    }
    if (!capture)
        capture.reset(new IMG_Raster(short(w), short(h)));
    else if (capture->getXres() != w || capture->getYres() != h)
        capture->setSize(short(w), short(h));
    // Drawn again now into the buffer being drawn (never the picture on
    // screen, which may be covered) and read before anything else draws.
    // A pane drawn off screen is read from its own window, at its origin.
    viewport->draw(r, x, y);
    r->flush(1);
    RE_Window *own = viewport->getOffScreenWindow();
    if (own)
        r->pushContext(own);
    const int read = capture->getPixels() &&
                     (!own || r->getCurrentWindow() == own) &&
                     r->readDrawnPixels(short(own ? 0 : x), short(own ? 0 : y),
                                        short(w), short(h), capture->getPixels());
    if (own)
        r->popContext();
    viewport->endDrawing(r);
    return read;
}
