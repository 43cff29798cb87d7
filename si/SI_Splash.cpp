/*
 * Shows a picture window centred in the area computed by the window placement, at most once a
 * process. SIshowSplash loads the picture, copies its pixels to a plain RGBA buffer, and passes
 * that through SIsplashRows and SIsplashRect to get the rows and rectangle for the system window.
 * The window is kept in a file-wide pointer, which SIcloseSplash clears.
 */
#include "si/SI_Splash.h"

#include "img/IMG_Raster.h"
#include "io/UT_SearchPath.h"
#include "render/RE_Window.h"
#include "si/SI_WinPlacement.h"
#include "sys/SYS_Display.h"
#include "util/UT_Env.h"
#include "util/UT_Interrupt.h"

#include <memory>

namespace {

SYS_PictureWindow *theSplash = nullptr;
// The splash is had once a process: the first call takes it, whether or
// not that call ends with a window, and every later call shows nothing.
bool theSplashTaken = false;

} // namespace

// Drops alpha and swaps red and blue, keeping the row order. A null picture or a size of 0 or less
// leaves out empty.
void SIsplashRows(const unsigned char *rgba, int width, int height,
                  std::vector<unsigned char> &out)
{
    out.clear();
    if (!rgba || width <= 0 || height <= 0)
        return;
    // Rounds each row up to a multiple of 4 bytes: width 5 needs 15 and gets 16, width 4 stays at
    // 12. The padding bytes stay 0.
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    out.assign(stride * size_t(height), 0);
    for (int row = 0; row < height; ++row) {
        const unsigned char *src = rgba + size_t(row) * size_t(width) * 4;
        unsigned char *dst = out.data() + size_t(row) * stride;
        for (int col = 0; col < width; ++col, src += 4, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
}

// area is x, y, width, height. For 0, 0, 1000, 800, a 400 by 300 picture and a frame of 2, the
// result is 300, 250, 404, 304. A picture larger than the area gives a negative offset from its
// corner.
void SIsplashRect(const float area[4], int pictureWidth, int pictureHeight,
                  int frameWidth, int rect[4])
{
    rect[0] = int(area[0] + (area[2] - float(pictureWidth)) * 0.5f);
    rect[1] = int(area[1] + (area[3] - float(pictureHeight)) * 0.5f);
    rect[2] = pictureWidth + 2 * frameWidth;
    rect[3] = pictureHeight + 2 * frameWidth;
}

void SIshowSplash(const char *title)
{
    if (REgetPluginHostWindow() || theSplashTaken)
        return;
    // Set ahead of the checks below, so a failed attempt is not repeated. A call under a plugin
    // host returns earlier and does not use up the turn.
    theSplashTaken = true;
    if (!UTgetEnv("KFS"))
        return;
    float area[4];
    SI_WinPlacement::getInstance().computePlacement(
        &area[0], &area[1], &area[2], &area[3], 0, 0, -1, 1);

    char path[UT_PATH_BUFSIZE];
    if (!UTfindPathFile("Map/PanelLogo.tif", path))
        return;
    auto picture = std::make_unique<IMG_Raster>();
    if (!picture->load(path, 2, 0, 0, UTgetInterrupt()))
        return;
    const int w = picture->getXres(), h = picture->getYres();
    if (w <= 0 || h <= 0)
        return;
    std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const UT_RGBA *p = picture->getPixel(short(x), short(y));
            unsigned char *d = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            // A pixel the raster does not return becomes opaque black.
            d[0] = p ? p->r : 0;
            d[1] = p ? p->g : 0;
            d[2] = p ? p->b : 0;
            d[3] = p ? p->a : 255;
        }
    picture.reset();
    std::vector<unsigned char> rows;
    SIsplashRows(rgba.data(), w, h, rows);
    int rect[4];
    SIsplashRect(area, w, h, SI_SPLASH_FRAME, rect);
    theSplash = SYSshowPictureWindow(rect[0], rect[1], rect[2], rect[3],
                                     title, rows.data(), w, h);
}

void SIcloseSplash()
{
    SYSclosePictureWindow(theSplash);
    // theSplashTaken stays set, so a closed splash does not come back.
    theSplash = nullptr;
}

unsigned long SIsplashWindow() { return SYSpictureWindowId(theSplash); }
