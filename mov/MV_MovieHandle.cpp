/*
 * Forwards playback calls to the cache entry that load() finds; the handle itself keeps only that
 * pointer, the placement fields and a drawing buffer. The pointer is null until a load succeeds
 * and again after close(), so the methods that use it test it first. getFrame() and displayFrame()
 * both fetch through the entry, and the latter repacks the pixels for the renderer.
 */
#include "mov/MV_MovieHandle.h"

#include <string>

#include "img/IMG_MovieDecoder.h"
#include "mov/MV_MovieCache.h"
#include "render/RE_OGLRender.h"
#include "util/UT_Exit.h"
#include "util/UT_FileUtil.h"
#include "util/UT_PerfMonitor.h"
#include "util/UT_String.h"

namespace {

// Times a movie operation as a "qt" event while the performance monitor
// records events.
class MVperfEvent
{
public:
    MVperfEvent(const char *name, const char *detail)
    {
        UT_PerfMonitor *pm = UTgetPerfMonitor();
        const int want = UT_PerfMonitor::FLAG_ENABLED | (1 << 8);
        // Comparing with want demands both bits; a plain nonzero test would pass with just one of
        // them set.
        if (pm && (pm->getFlags() & want) == want)
        {
            myMonitor = pm;
            pm->startEvent("qt", name ? name : "", detail, 0);
        }
    }
    ~MVperfEvent()
    {
        // Tests the pointer kept at the start, not the flags again, so a started event is stopped
        // even if recording is switched off in between.
        if (myMonitor)
            myMonitor->stopEvent(1);
    }

private:
    UT_PerfMonitor *myMonitor = nullptr;
};

} // namespace

void MVinitMovieLibrary()
{
    IMGinitMovieLibrary();
}

int MV_MovieHandle::load(const char *name, int width, int height,
                         const char *keyText, int alpha, int publish,
                         const VFS_Access &access, UT_Interrupt *interrupt)
{
    MVperfEvent event(name, "load");
    // Cached movies stay open for the life of the process and are closed
    // as it exits (static destructors do not run then).
    UTaddExitCallback(MVcloseMoviesAtExit, nullptr);
    // Cleared before the checks, so a load that fails does not leave the handle on its previous
    // movie.
    myEntry = nullptr;
    if (!name)
        return -1;
    const char *entryName = MVstripDotPrefix(name);
    if (!*entryName)
        return -1;
    // For "./a\b.mov" entryName is "a\b.mov" while path becomes "a/b.mov". The cache gets both:
    // the full path made from path, and entryName with its backslashes and variables as given.
    UT_String path(entryName, 1);
    path.substitute("\\", "/");
    path.expandVariables(access.expansionLookup());
    std::string full = UTgetFullPath(path.buffer());
    MVgetMovieCache().startLibrary();
    myEntry = MVgetMovieCache().findOrOpen(full.c_str(), entryName, width,
                                           height, keyText, alpha, publish,
                                           access, interrupt);
    return myEntry ? 0 : -1;
}

void MV_MovieHandle::seek(float seconds)
{
    if (myEntry)
        myEntry->seek(seconds);
}

void MV_MovieHandle::rewind()
{
    if (myEntry)
        myEntry->rewind();
}

void MV_MovieHandle::step(int count)
{
    if (myEntry)
        myEntry->step(count);
}

void MV_MovieHandle::setRange(int on, float start, float end)
{
    if (myEntry)
        myEntry->setRange(on, start, end);
}

void MV_MovieHandle::setExtendMode(int mode)
{
    if (myEntry)
        myEntry->setExtendMode(mode);
}

float MV_MovieHandle::currentTime(int raw) const
{
    return myEntry ? myEntry->currentTime(raw) : 0.0f;
}

void MV_MovieHandle::getRange(float &start, float &end) const
{
    // Without an entry start and end keep the caller's values, so a caller sets them first, as
    // MVrandomAccessSeconds() does with 0.
    if (myEntry)
        myEntry->getRange(start, end);
}

const unsigned char *MV_MovieHandle::getFrame(int &width, int &height,
                                              UT_Interrupt *interrupt)
{
    if (!myEntry)
        return nullptr;
    MVperfEvent event(myEntry->getName().c_str(), "getframe");
    return myEntry->getFrame(width, height, interrupt);
}

void MV_MovieHandle::displayFrame(int x, int y, int w, int h)
{
    if (!myEntry)
        return;
    MVperfEvent event(myEntry->getName().c_str(), "displayframe");
    RE_OGLRender *r = REgetCurrentRender();
    if (!r)
        return;
    // Drawn as 3-byte pixels whatever the entry keeps.
    int fw = 0, fh = 0;
    // Passes no interrupt, so a draw is not stopped halfway through decoding.
    const unsigned char *pixels = myEntry->getFrame(fw, fh);
    if (!pixels || fw < 1 || fh < 1)
        return;
    int bpp = myEntry->getBytesPerPixel();
    int rowBytes = IMGmovieRowBytes(fw, bpp);
    // Source rows are padded and tight ones are not: at 5 by 2 with 3 bytes a pixel, the source
    // takes 2 * 16 = 32 bytes and the copy 2 * 15 = 30. The buffer is kept between draws and
    // refilled only when this size changes.
    size_t tight = size_t(fw) * 3 * fh;
    if (myPacked.size() != tight)
        myPacked.assign(tight, 0);
    for (int row = 0; row < fh; row++)
    {
        const unsigned char *src = pixels + size_t(row) * rowBytes;
        unsigned char *dst = myPacked.data() + size_t(row) * fw * 3;
        // src moves on by the entry's pixel size and dst by 3, which drops the alpha byte of a
        // 4-byte pixel. Channel and row order stay as they are.
        for (int i = 0; i < fw; i++, src += bpp, dst += 3)
        {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
    r->drawImageScaled(short(x), short(y), short(w), short(h), fw, fh,
                       myPacked.data(), myTranslateX, myTranslateY,
                       myScaleX, myScaleY);
}

int MV_MovieHandle::isIdentity() const
{
    return myTranslateX == 0.0f && myTranslateY == 0.0f &&
           myScaleX == 1.0f && myScaleY == 1.0f;
}

int MV_MovieHandle::getWidth() const
{
    return myEntry ? myEntry->getFrameWidth() : 0;
}

void MV_MovieHandle::getComingFrameSize(int &width, int &height) const
{
    width = height = 0;
    if (myEntry)
        myEntry->getComingFrameSize(width, height);
}

int MV_MovieHandle::getHeight() const
{
    return myEntry ? myEntry->getFrameHeight() : 0;
}

int MV_MovieHandle::getAlpha() const
{
    return myEntry ? myEntry->getAlpha() : 0;
}

const char *MV_MovieHandle::getName() const
{
    return myEntry ? myEntry->getName().c_str() : nullptr;
}

float MVmovieTimeByName(const char *name, int raw)
{
    name = MVstripDotPrefix(name);
    if (!name || !*name)
        return 0.0f;
    // An unknown name answers 0 just as a movie standing at time 0 does, so a caller cannot tell
    // the two apart.
    const MV_MovieEntry *e = MVgetMovieCache().findPublished(name);
    return e ? e->currentTime(raw) : 0.0f;
}
