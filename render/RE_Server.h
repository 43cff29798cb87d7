// The display server: the render's link to the X server. It measures the
// screen, changes and lists display modes, makes GL contexts current,
// copies and swaps them, and redirects pointer input of the full-screen
// overlay window to the window beneath it. Visual objects hold one
// pixel-format choice per visual type with its GL contexts and colour maps.
#pragma once

#include <stddef.h>

#include "sys/SYS_Display.h"

#include <mutex>
#include <vector>

class RE_Window;
class RE_WindowInfo;

class RE_ServerBase
{
public:
    virtual ~RE_ServerBase() {}
    virtual int init() { return 1; }
    virtual void flush() {}
    virtual void beginWait() {}
    virtual void endWait() {}
};

class RE_Server : public RE_ServerBase
{
public:
    RE_Server();
    ~RE_Server() override;

    int init() override;
    void flush() override;
    void beginWait() override {}
    void endWait() override {}
    virtual int getWorkAreaWidth() const { return myWorkWidth; }
    virtual int getWorkAreaHeight() const { return myWorkHeight; }
    virtual int getScreenWidth() const { return myScreenWidth; }
    virtual int getScreenHeight() const { return myScreenHeight; }
    virtual int getWidthMM() const { return myWidthMM; }
    virtual int getHeightMM() const { return myHeightMM; }
    virtual int makeCurrent(SYS_WindowId drawable, SYS_GLContext context);
    virtual void copyContext(SYS_WindowId drawable, SYS_GLContext source,
                             SYS_GLContext destination);
    virtual void swapBuffers(RE_Window *w);
    virtual SYS_WindowId getCurrentDC() const;
    virtual void flush2() { flush(); }
    virtual void setDisplayMode(int width, int height, int depth);
    virtual int listDisplayModes(int **widths, int **heights, int **depths);
    virtual int isWindowAt(SYS_WindowId w, int x, int y);

    int getColorDepth() const { return myDepth; }
    SYS_Display *getDisplay() const { return myDisplay; }

    // Pointer redirect from the overlay window to the window beneath.
    void setRedirect(SYS_WindowId source, SYS_WindowId target);
    void clearRedirect(SYS_WindowId source);
    // Rewrites a pointer event on the source window for the target window.
    int redirectMessage(SYS_InputEvent *e) const;
    SYS_WindowId getRedirectTarget() const
    {
        std::lock_guard<std::mutex> lock(myRedirectLock);
        return myRedirectTarget;
    }

    static unsigned getSwapCount();

private:
    SYS_Display *myDisplay;
    // The redirect is set by the interface thread and read by the input
    // thread that rewrites events.
    mutable std::mutex myRedirectLock;
    SYS_WindowId myRedirectSource;
    SYS_WindowId myRedirectTarget;
    int myDepth;
    int myWorkWidth, myWorkHeight;
    int myWidthMM, myHeightMM;
    int myScreenWidth, myScreenHeight;
    int myRedirectActive;
};

// Pixel formats ---------------------------------------------------------------

// The formats of the display for windows and for bitmaps, read once.
const std::vector<SYS_PixelFormat> &REgetPixelFormats(SYS_Display *d,
                                                      int bitmaps);
// The one format of that id (all zero when there is none).
SYS_PixelFormat REpixelFormat(SYS_Display *d, int id);
// The choice over a table (a pure function): the server's own choice when
// it matches and neither override is set, else the first matching format
// of the wanted kind (hardware, or software when soft is set), else under
// hard the first matching software format. The environment words are
// passed in. Window formats must have overlay planes when overlaySupported
// is set and the table has a window format with them; a table without any
// (every Mesa server) cannot meet that and the requirement falls away.
// 0 when nothing matches.
// The full-screen modes offered to the user out of the modes a display
// lists, in its order: those of 24 bits per pixel or more, each width,
// height and depth once, sorted by width, then height, then depth.
std::vector<SYS_DisplayMode>
REkeepDisplayModes(const std::vector<SYS_DisplayMode> &modes);

int REchoosePixelFormatFrom(const std::vector<SYS_PixelFormat> &table,
                            int serverChoice, int rgba, int dbl, int bitmap,
                            int colorBits, int overlaySupported, int soft,
                            int hard, int *hardMessage);
int REchoosePixelFormat(SYS_Display *d, int rgba, int dbl, int bitmap,
                        int colorBits, int alpha);

// Visual objects -------------------------------------------------------------

class RE_Visual
{
public:
    explicit RE_Visual(int type);
    virtual ~RE_Visual();

    virtual SYS_GLContext getMainContext() const { return myMainContext; }
    virtual SYS_GLContext getLayerContext() const { return myLayerContext; }
    virtual SYS_GLContext getBitmapContext();
    virtual int isType(int type) const { return myType == type; }
    virtual void setColorMapEntry(int, int, int, int, int) {}
    virtual void flush();

    int getType() const { return myType; }
    int isRGBA() const { return myType == 1 || myType == 3 || myType == 6; }
    // The format a window of this visual needs (chosen before the native
    // window exists); 0 when none matches.
    int chooseWindowFormat(SYS_Display *d, const RE_WindowInfo &info,
                           unsigned long *visualId);
    // Creates the contexts for a window that now exists and builds the
    // colour maps. Answers 1 when a main context exists afterwards.
    int setup(RE_Server *server, SYS_WindowId window,
              const RE_WindowInfo &info);

    int nearestIndex(int overlay, unsigned r, unsigned g, unsigned b) const;
    void getColorMapEntry(int overlay, int index, unsigned short *r,
                          unsigned short *g, unsigned short *b) const;
    int getCubeLevels(int overlay) const { return overlay ? myCube[1] : myCube[0]; }
    int getColorCount(int overlay) const
    {
        return overlay ? myOverlayCount : myMainCount;
    }
    int getFormat() const { return myFormat; }
    // Whether the colour cube and maps were built by a window's set-up.
    int hasColorCube() const { return myMapsBuilt; }
    // The first window that asks draws with the main context itself, so
    // that a process of one window makes one context; every later window
    // (also one asking after the first was closed, which would find the
    // first one's state in it) is answered 0 and makes a context of its
    // own that shares with the main one. 1 for the window that took it.
    int takeMainContext(const void *window);
    // Whether a window took the main context.
    int isMainContextTaken() const { return myMainTaken; }
    // The window that took the main context is closed: it no longer draws
    // with it (the context stays, and stays taken).
    void releaseMainContext(const void *window);

private:
    void buildColorMaps();

    int myType;
    int myCube[3];
    unsigned short myGreyRamp[16];
    unsigned short myMainMap[3][256];
    unsigned short myOverlayMap[3][16];
    int myMainCount, myOverlayCount, myOverlayBase;
    SYS_GLContext myMainContext, myLayerContext, myBitmapContext;
    SYS_Display *myDisplay;
    int myFormat;
    int myMapsBuilt;
    int myMainTaken = 0;
    const void *myMainTaker = nullptr;
};

// The process-wide context that every RGBA context shares lists with.
SYS_GLContext REgetSharedContext();
void REdeleteSharedContext(SYS_Display *d);
// Counts the shared contexts made so far. Lists built while another count
// held belong to a context group that is gone (its display was closed) and
// must be built again before they are called.
unsigned REgetSharedContextGeneration();

// Monitors.
struct RE_MonitorRecord
{
    int left, right, top, bottom;
    long handle;
};
class RE_MonitorList
{
public:
    int count() const { return int(myRecords.size()); }
    const RE_MonitorRecord *get(int i) const
    {
        return i >= 0 && i < count() ? &myRecords[size_t(i)] : nullptr;
    }
    void refresh();
    void add(int left, int right, int top, int bottom, long handle);
    void clear() { myRecords.clear(); }

private:
    std::vector<RE_MonitorRecord> myRecords;
};
RE_MonitorList *REgetMonitors();

// The plug-in host's client rectangle, else the desktop work area: left,
// top, right, bottom.
void REgetWorkArea(int rect[4]);
