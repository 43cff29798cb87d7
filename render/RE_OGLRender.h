// The render library's drawing context: the one object through which all
// OpenGL drawing goes. It owns the display server, knows the current render
// window, caches the GL state it changes so that redundant GL calls are
// skipped, and keeps its own stacks for colours, line attributes,
// stipples, saved projections, current windows and draw planes.
#pragma once

#include <stddef.h>

#include "render/RE_Server.h"
#include "sys/SYS_Display.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <stdint.h>
#include <vector>

class RE_Window;
class RE_Visual;
class RE_OGLFont;
class RE_TextBatch;
class RE_Cursor;
class RE_OverlayWindow;
struct RE_VertexSink;
class RE_Tessellator;
struct RE_StripArrays;
class UT_Color;
class UT_Raster;
class RE_OGLMaterial;
class RE_Light;
struct RE_LightState;

typedef void *RE_Nurbs;


// Codes of setDepthFunc and of the blend factors of setBlendFunc that the
// spotlight passes use (the source and destination tables differ).
enum RE_DepthFuncCode { RE_DEPTH_LESS = 1, RE_DEPTH_EQUAL = 2 };
enum RE_BlendSrcCode { RE_BLEND_SRC_DST_COLOR = 1, RE_BLEND_SRC_ONE = 8 };
enum RE_BlendDstCode { RE_BLEND_DST_ONE = 0, RE_BLEND_DST_ZERO = 7 };
static_assert(RE_DEPTH_EQUAL == 2 && RE_BLEND_SRC_ONE == 8 &&
                  RE_BLEND_DST_ZERO == 7,
              "depth and blend codes keep their stored values");

class RE_OGLRender
{
public:
    explicit RE_OGLRender(void *pluginBlock = nullptr);
    virtual ~RE_OGLRender();
    RE_OGLRender(const RE_OGLRender &) = delete;
    RE_OGLRender &operator=(const RE_OGLRender &) = delete;

    // Records this render as the application render (the one the UI and
    // the fonts use) and clears its text fonts.
    void makeAppRender();
    void makeCurrentRender();

    RE_Server *getServer() const { return myServer; }
    void setContext(RE_Window *w, int force = 0);
    RE_Window *getCurrentWindow() const { return myCurrentWindow; }
    void pushContext(RE_Window *w);
    void pushContextById(SYS_WindowId w);
    void popContext();
    void setContextById(SYS_WindowId w, int force = 0);
    void initContextState();
    void readState();
    void loadExtensions();
    void *getExtensionProc(int bit) const;
    int getExtensionBits() const { return myExtensionBits; }
    int getScreenWidth() const;
    int getScreenHeight() const;
    // The work area's size; any thread (the input thread changes it).
    int getWorkWidth() const
    {
        return myScreenWidth.load(std::memory_order_acquire);
    }
    int getWorkHeight() const
    {
        return myScreenHeight.load(std::memory_order_acquire);
    }
    void refreshScreenSize();
    // The desktop's work area changed (input thread): the server's metrics
    // and the screen size are read again, and windows whose maximum size
    // was the old work area follow the new one. Embedded in a page, where
    // the work area is the host window, the main window takes its new size.
    void workAreaChanged();
    int getBufferMode() const { return myBufferMode; }
    int getWindowType() const;
    int getPixelsPerUnit() const { return myPixelsPerUnit; }
    int isRGBAMode() const { return myRGBA; }
    int getDrawPlane() const { return myDrawPlane; }
    void clearDepth();
    void flush(int finish);
    void swapBuffers();
    // Whether the current window's back buffer was swapped away and does
    // not hold the window's picture again yet (RE_Window::isBackUndefined).
    int isBackUndefined() const;
    void setBackUndefined(int on);

    // Windows and visuals.
    RE_Visual *getVisual(int type);
    // Whether a visual of that type was asked for (without making one).
    int hasVisual(int type) const;
    int resolveVisualType(int windowType);
    void registerWindow(RE_Window *w);
    void unregisterWindow(RE_Window *w);
    RE_Window *findWindow(SYS_WindowId w) const;
    // The same for the input thread (the registry is locked).
    RE_Window *findWindowLocked(SYS_WindowId w) const;
    // Runs the window procedure of the registered window w (input thread)
    // while holding the registry, so that the window cannot leave the
    // registry, and be destroyed, during the call. 0 when none is.
    int callWindowProc(SYS_WindowId w, const SYS_InputEvent &e) const;
    int getWindowCount() const { return int(myWindows.size()); }
    void setDisplayMode(int w, int h, int depth);
    int listDisplayModes(int **w, int **h, int **d);
    static void deleteSharedContext();

    // Cached state.
    int setDepthTest(int on, int clear = 0);
    int getDepthTest() const { return myDepthTest; }
    void setDepthFunc(int f);
    int getDepthFunc() const { return myDepthFunc; }
    void enableColorWrite();
    void disableColorWrite();
    void readColorWrite();
    int isColorWrite() const { return myColorWrite; }
    void enableDepthWrite();
    void disableDepthWrite();
    void readDepthWrite();
    int isDepthWrite() const { return myDepthWrite; }
    void pushNoDither(int keep = 0);
    void popNoDither();
    int getDither() const { return myDither; }
    int setDrawBuffer(int mode);
    void forceDrawBuffer(int mode);
    int getDrawBuffer() const { return myDrawBuffer; }
    void setBackfaceCulling(int on);
    void setPolygonOffset(float factor, float units);
    void enablePolygonOffsetFill(int on);
    void readPolygonOffset();
    void getPolygonOffset(float *factor, float *units) const
    {
        *factor = myOffsetFactor;
        *units = myOffsetUnits;
    }
    void setBlending(int on);
    int getBlending() const { return myBlending; }
    void setBlendFunc(int src, int dst);
    void getBlendFunc(int *src, int *dst);
    void setTransparency(int transparent, int setDepthWrite);
    void setAlphaTest(int on);
    int getAlphaTest() const { return myAlphaTest; }
    void setDepthFog(int on);
    void setFogParams(int mode, float density, float start, float end,
                      const float rgb[3], float alpha);
    void fogOff();
    void enableColorMaterial();
    void disableColorMaterial();
    void enableMultisample();
    void disableMultisample();
    void enableLogicOp();
    void disableLogicOp();
    void setLogicInvert();
    void setLogicXor();
    void setShading(int mode);
    int isSmoothShading();
    int getFlags() const { return myFlags; }
    int getLighting() const { return myLightingEnabled; }
    int getScissorTest() const { return myScissorTest; }
    int getTexture2D() const { return myTexture2D; }
    int getFog() const { return myFog; }
    int getColorMaterial() const { return myColorMaterial; }

    // Matrices, viewport, scissor.
    void setMatrixMode(int mode);
    int getMatrixMode() const;
    int getCachedMatrixModeEnum() const { return myMatrixMode; }
    void loadMatrix(const float m[16]);
    void multMatrix(const float m[16]);
    void getMatrix(float m[16]);
    void getMatrixByMode(int mode, float m[16]);
    void loadIdentity();
    void translate(float x, float y, float z);
    void scale(float x, float y, float z);
    void rotate(float degrees, char axis);
    void pushMatrix(int alsoProjection = 1);
    void popMatrix(int alsoProjection = 1);
    void ortho2D(float l, float r, float b, float t);
    void ortho(float l, float r, float b, float t, float n, float f);
    void frustum(float l, float r, float b, float t, float n, float f);
    void perspective(float fovy, float aspect, float n, float f);
    void applyViewport(short x1, short x2, short y1, short y2);
    void queryViewport(int *x1, int *x2, int *y1, int *y2);
    void pushViewport();
    void popViewport();
    void setScissor(int x1, int x2, int y1, int y2);
    void intersectScissor(int x1, int x2, int y1, int y2);
    void getScissor(int *x1, int *x2, int *y1, int *y2);
    void disableScissor();
    int unproject(short x, short y, float *nearXYZ, float *farXYZ);
    int unprojectWith(short x, short y, int vx1, int vx2, int vy1, int vy2,
                      const float mv[16], const float pr[16], float *nearXYZ,
                      float *farXYZ);
    int project(float x, float y, float z, short *wx, short *wy);
    int projectWith(float x, float y, float z, int vx1, int vx2, int vy1,
                    int vy2, const float mv[16], const float pr[16],
                    short *wx, short *wy);

    // Colours and line attributes.
    void setColor(const UT_Color &c, float alpha = 1.0f);
    void setColorRGB(float r, float g, float b, float alpha = 1.0f);
    void setColorIndex(int index);
    void setAlpha(float a);
    void getColor(UT_Color &c) const;
    int getColorIndex();
    void pushColor();
    void popColor();
    int getColorDepth() const { return myColorDepth; }
    void pushLineStyle(int style);
    void popLineStyle();
    void setLineStipple(unsigned short pattern);
    void pushLineWidth(float w);
    void popLineWidth();
    float getLineWidth() const { return myLineWidths[myLineWidthDepth]; }
    float getMaxLineWidth();
    void setLineSmoothing(int mask);
    void reapplyLineSmoothing();
    void setLineSmoothingAllowed(int on) { mySmoothAllowed = short(on); }
    int isLineSmoothingActive() const { return mySmoothActive; }
    void pushPolygonStipple(int pattern);
    void popPolygonStipple();

    // Selection.
    void beginPick(void *tag, int bufferWords, short x, short y, short w,
                   short h);
    void setPickName(unsigned name);
    void pushPickName(unsigned name);
    void popPickName();
    int isPicking() const { return (myFlags & 4) != 0; }
    int endPick(unsigned *out);
    // The same, keeping OpenGL's hit records as they are (name count,
    // minimum and maximum depth, names), at most words of them.
    int endPickRecords(unsigned *out, int words);

    // Display lists.
    unsigned newList();
    unsigned newListId(unsigned list);
    void endList();
    void callList(unsigned list);
    void deleteList(unsigned list);
    unsigned genLists(int n);
    void deleteLists(unsigned first, int n);
    int isCompiling() const { return myCompiling != 0; }
    // The display-list nesting: lists begun and not yet ended.
    int getCompileDepth() const { return myCompileDepth; }
    // Display lists switched off (KELVO_DISPLAYLIST_OFF set when the render
    // was made): the drawing layer then draws everything immediately.
    int areDisplayListsOff() const { return myListsOff; }
    void setDisplayListsOff(int off) { myListsOff = off ? 1 : 0; }

    // GL errors.
    int getGLError();
    int getLastGLError() const { return myLastError; }
    void clearGLErrors();
    void printGLError(const char *label);
    void reportGLErrors(const char *label);

    // Primitives.
    void beginLine();
    void endLine();
    void beginLines();
    void endLines();
    void beginClosedLine();
    void endClosedLine();
    void beginPoints();
    void endPoints();
    void beginTriangles();
    void endTriangles();
    void beginTriangleFan();
    void endTriangleFan();
    void beginTriangleStrip();
    void endTriangleStrip();
    void beginQuads();
    void endQuads();
    void beginQuadStrip();
    void endQuadStrip();
    void beginPolygon(int concave);
    void endPolygon();
    // Whether drawTriangleStrips reaches GL: vertices go straight to it
    // (no sink of a test or of the tessellator in between, no text batch
    // holding primitives back) and the render is not picking.
    int canDrawArrays() const;
    // The strips drawn from the arrays with the calls that draw arrays, to
    // the same pixels and with the same current colour, normal and texture
    // coordinates afterwards as a begin, the operations of each vertex and
    // an end for every strip. Only when canDrawArrays.
    void drawTriangleStrips(const RE_StripArrays &a);
    RE_VertexSink *getVertexSink() const { return mySink; }
    // Replaces the current sink (a recording sink of a test); the next
    // beginPolygon or endPolygon sets its own again.
    void setVertexSink(RE_VertexSink *sink) { mySink = sink; }

    void move2(float x, float y);
    void move3(float x, float y, float z);
    void moveRel2(float dx, float dy);
    void moveRel3(float dx, float dy, float dz);
    void draw2(float x, float y);
    void draw3(float x, float y, float z);
    void drawRel2(float dx, float dy);
    void drawRel3(float dx, float dy, float dz);
    void move2s(short x, short y) { move2(x, y); }
    void draw2s(short x, short y) { draw2(x, y); }

    void drawRectOutline(short x1, short y1, short x2, short y2);
    void drawRectOutlineF(float x1, float y1, float x2, float y2);
    void fillRect(short x1, short y1, short x2, short y2);
    void fillRectF(float x1, float y1, float x2, float y2);
    void circle(float x, float y, float r);
    void disk(float x, float y, float r);
    void arc(float x, float y, float r, short a1, short a2);
    void pie(float x, float y, float r, short a1, short a2);

    RE_Nurbs newNurbs();
    void deleteNurbs(RE_Nurbs n);
    void beginSurface(RE_Nurbs n);
    void endSurface(RE_Nurbs n);
    void beginTrim(RE_Nurbs n);
    void endTrim(RE_Nurbs n);
    void nurbsSurface(int sKnotCount, float *sKnots, int tKnotCount,
                      float *tKnots, int sCount, float *cv, int sOrder,
                      int tOrder, int rational, RE_Nurbs n);
    void setNurbsProperties(int autoNormal, float tolerance, RE_Nurbs n);
    void pwlCurve(int count, float *points, RE_Nurbs n);
    void nurbsTrimCurve(int knotCount, float *knots, int order, float *cv,
                        int rational, RE_Nurbs n);

    void setPixelZoom(short z);
    short getPixelZoom() const { return myPixelZoom; }
    void drawPixels(short x, short y, short w, short h,
                    const unsigned char *rgba, short rowLength);
    void drawRaster(short x, short y, short w, short h, const UT_Raster &r);
    void copyToFront(short x, short y, short w, short h);
    void copyToBack(short x, short y, short w, short h);
    void drawImageScaled(short x, short y, short dstW, short dstH, int srcW,
                         int srcH, unsigned char *bgr, float panX,
                         float panY, float zoomX, float zoomY);
    void setDrawPixelsMode(int mode);
    int getDrawPixelsMode() const;
    void getRasterPosition(short *x, short *y);

    // Draw planes and the full-screen overlay. The plane stack holds
    // MAX_PLANE_DEPTH entries above its bottom one: a push past them is
    // refused (answers 0, nothing changes) and its pop then only takes
    // the refusal back, so that the caller's pushes and pops stay paired.
    enum { MAX_PLANE_DEPTH = 255 };
    int pushOverlay(int full, int overlay, int saveState);
    void popOverlay();
    int getPlaneDepth() const { return myPlaneTop; }
    int setOverlayPlanes(int on);
    static int isOverlaySupported();
    int setSwapOverlay(int on);
    void saveBackground(short x, short y, short w, short h);
    void eraseOverlayArea(short x, short y, short w, short h);
    void readFrontBuffer(short x, short y, short w, short h, UT_Raster &r);
    // Reads w by h RGBA pixels (8 bits a channel, rows bottom first, no
    // padding) at (x, y) of what the current context draws into: the colour
    // attachment of a bound frame-buffer object, else the window's back
    // buffer. 0 (nothing read) for a single-buffered window without one,
    // whose only buffer is the one on screen.
    int readDrawnPixels(short x, short y, short w, short h, void *rgba);
    void hideFullOverlay();
    // 1 while the full-screen overlay is shown over a region for a pop-up.
    int isFullOverlayShown() const { return myOverlayShown; }
    void getFullOverlayOrigin(short *x, short *y) const;
    void createOverlayWindow();
    RE_OverlayWindow *getOverlayWindow() const { return myOverlayWindow; }
    size_t getSavedBackgroundCapacity() const { return mySavedCapacity; }

    // Fonts and text.
    RE_OGLFont *findFont(const char *face, float points);
    void setDefaultFontName(const char *face, float points);
    void setFont(RE_OGLFont *f);
    RE_OGLFont *getFont() const { return myFont; }
    RE_OGLFont *getDefaultFont();
    void putString(const char *text);
    // Strings drawn between beginTextBatch and endTextBatch (which nest)
    // may be kept and drawn together (see RE_TextBatch); endTextBatch
    // draws what is kept.
    void beginTextBatch();
    void endTextBatch();
    RE_TextBatch *getTextBatch() { return myTextBatch.get(); }
    void putChar(char c);
    void setTextPosition(short x, short y) { setTextPosition3f(x, y, 0); }
    void setTextPosition2f(float x, float y) { setTextPosition3f(x, y, 0); }
    void setTextPosition3s(short x, short y, short z)
    {
        setTextPosition3f(x, y, z);
    }
    void setTextPosition3f(float x, float y, float z);
    void getTextPosition(float *x, float *y, float *z) const;
    void moveTextPosition(float dx);

    // Texture numbers. Without texture objects (before the first window's
    // set-up) display lists stand in for them.
    static int genTextureId(int n);
    static void bindTextureId(int id, int forLoading);
    static void deleteTextureIds(int id, int n);
    static int usesTextureObjects();
    // 0 turns 2-D texturing off; otherwise on and the texture bound.
    void bindTexture(int id);
    // The texture matrix maps the share s by t of the bound texture over
    // texture coordinates 0 to 1 (1 and 1: the whole texture), inset by
    // insetS and insetT at both ends.
    void setTextureShare(float s, float t, float insetS = 0.0f, float insetT = 0.0f);
    // Registers the image library's texture callbacks (first window).
    void initTextureSupport();

    // The process-wide material stack (256 entries).
    void pushMaterial(RE_OGLMaterial *m);
    void popMaterial();
    void applyMaterial(RE_OGLMaterial *m);
    float getMaterialAlpha() const;
    const float *getMaterialDiffuse() const;
    void releaseAppliedMaterials();
    // A material that goes while still listed as applied (deleted by its
    // owner, or a local one leaving its scope) leaves the list first, so
    // that the next release does not reach it.
    static void forgetAppliedMaterial(const RE_OGLMaterial *m);
    static int getMaterialDepth();
    // The stack, the applied list and the depth-write stack emptied
    // (tests only; the default material is kept).
    static void resetMaterialState();

    // Lights. Ambient lights sum into the light-model ambient colour and
    // enter no list (addLight answers -1 for them).
    int addLight(RE_Light *light);
    void removeLight(int index);
    void removeAllLights();
    int getNumLights() const;
    RE_Light *getLight(int index) const;
    void setLightColors(int white);
    void setLighting(int on);
    // Unlit drawing inside lit drawing: 0 suspends lighting, 1 resumes it.
    void allowLighting(int allow);
    // Lighting word: bit 0 on, bit 1 suspended.
    int getLightingWord() const;
    const float *getLightAmbient() const;
    void setLightProjection(int on, RE_Light *light, int useShadowMap);

    // Spotlight passes. A viewport that shows projected textures and
    // spotlights draws its scene once for each such light, lit by that
    // light alone with the light's cone (passArg 0) or its projected map
    // (passArg 1) laid over it from the light, on the second texture unit
    // so that the surfaces keep their own textures on the first.
    // setSpotLight (1, ...) begins such a pass and (0, ...) ends it; the
    // light of the pass in progress is getSpotLight (null: none).
    void setSpotLight(int on, RE_Light *light, int passArg);
    RE_Light *getSpotLight() const { return mySpotLight; }
    int getSpotPassArg() const { return mySpotPassArg; }
    // Turns the projection of the pass in progress off (1) and on again
    // (0) while the light that owes nothing to it is drawn.
    void suspendSpotProjection(int suspend);
    // While set, spot passes light without projecting anything.
    void setSpotTexturesSuppressed(int on) { mySpotSuppressed = on ? 1 : 0; }
    int areSpotTexturesSuppressed() const { return mySpotSuppressed; }
    // The state of the pass drawn after the spotlight passes, which the
    // framebuffer's light multiplies into.
    void setSpotLights(int on) { mySpotLights = on ? 1 : 0; }
    int getSpotLights() const { return mySpotLights; }
    // Blending held on (1) or let go and switched off (0): while locked,
    // setBlending, setBlendFunc, the blending of setTransparency and that
    // of line smoothing leave GL's blending as it is. The blend function
    // of a lock is set before it.
    void lockBlend(int on);
    int isBlendLocked() const { return myBlendLocked; }

    // Cursors.
    RE_Cursor *getCursor(const char *name);
    static int setCursorsHidden(int hidden);

    // Counters of GL calls made for cached state (enables, modes, masks).
    static unsigned long getStateCallCount();
    static void resetStateCallCount();

    // The version of GL of the first window opened in the process.
    static int getGLMajor();
    static int getGLMinor();

private:
    // Stores a new work-area size (the previous one is kept).
    void publishScreenSize(short w, short h);
    friend class RE_OverlayWindow;
    void setEnable(int &cache, unsigned cap, int on);
    void applyLineSmoothing(float w);
    void applyColorEntry();
    // Gives the vertices of the primitive just begun the current colour
    // when the renderer knows it (see RE_OGLRender.cpp).
    void colorVertices();
    void drawRectangle(unsigned mode, float x1, float y1, float x2, float y2);
    void setDrawPlaneFromWindow();
    void narrowPick(float &l, float &r, float &b, float &t);
    void loadProjection(const float m[16]);
    void showFullOverlay(short x, short y, short w, short h);
    void placeRasterAt(short x, short y);

    struct ColorEntry
    {
        unsigned short r, g, b, a;
        short index;
    };

    RE_Server *myServer;
    RE_Window *myCurrentWindow;
    RE_Window *myWindowStack[5];
    short myWindowDepth;
    std::vector<RE_Visual *> myVisuals;
    std::vector<RE_Window *> myWindows;
    mutable std::mutex myWindowsLock;
    RE_OverlayWindow *myOverlayWindow;
    short myBufferMode;
    short myDrawPlane;
    short myOverlayPlane;
    int myRGBA;

    // Published with release once the windows follow a new size, so that a
    // thread that sees the new size sees their new limits too.
    std::atomic<short> myScreenWidth, myScreenHeight;
    short myPrevScreenWidth, myPrevScreenHeight;
    short myPixelsPerUnit;

    int myColorMaterial, myFog, myDepthTest, myDither, myLightingEnabled,
        myScissorTest, myTexture2D, myBlending, myAlphaTest, myLineSmooth,
        myOffsetPoint, myOffsetLine, myOffsetFill;
    int myDrawBuffer;
    int myMatrixMode;
    int myDepthFunc;
    int myColorWrite, myDepthWrite;
    float myOffsetFactor, myOffsetUnits;
    int myViewport[4];
    int myViewportValid;
    int myScissor[4];
    int myScissorValid;
    int myMaxClipPlanes;
    int myExtensionBits;
    std::vector<void *> myExtensionProcs;
    int myFlags;
    int myLastError;
    RE_Light *mySpotLight = nullptr;
    int mySpotPassArg = 0;
    int mySpotProjected = 0;
    int mySpotSuppressed = 0;
    int mySpotLights = 0;
    int myBlendLocked = 0;

    ColorEntry myColors[33];
    short myColorDepth;
    float myLineWidths[7];
    short myLineWidthDepth;
    unsigned short myLineStipples[7];
    short myLineStippleDepth;
    // Entry 0 is the unstippled bottom and is never filled: pushes fill
    // entries 1 to 7.
    unsigned short myPolygonStipples[8];
    short myPolygonStippleDepth;
    float myProjections[32][16];
    short myProjectionDepth;
    short mySmoothAllowed, mySmoothRequested, mySmoothActive;
    short myCompileDepth;
    uint8_t myCompiling;
    uint8_t myListsOff;
    float myPen[3];
    float myTextPos[3];
    float myPick[4];
    std::vector<unsigned> mySelectBuffer;
    void *myPickTag;
    short myPixelZoom;
    int myDrawPixelsFormat;
    std::vector<unsigned char> mySaved;
    size_t mySavedCapacity;
    short mySavedW, mySavedH;
    std::vector<short> myRowBuffer;
    void *myFillQuadric;
    void *myLineQuadric;
    RE_VertexSink *mySink;
    float myFogNear, myFogFar;

    // Draw planes: bit 0 full overlay, bit 1 overlay, bit 2 save state.
    uint8_t myPlanes[MAX_PLANE_DEPTH + 1];
    short myPlaneTop;
    float myTextureShareS = 1.0f, myTextureShareT = 1.0f;
    float myTextureInsetS = 0.0f, myTextureInsetT = 0.0f;
    // Pushes refused past the top and not yet popped.
    int myPlanesRefused = 0;
    short myOverlayShown;
    short myOverlayCurrent;
    short myOverlayX, myOverlayY, myOverlayW, myOverlayH;

    RE_OGLFont *myFont;
    RE_OGLFont *myDefaultFont;
    std::unique_ptr<RE_TextBatch> myTextBatch;
    RE_VertexSink *myHeldSink = nullptr;
    void underText(float x1, float y1, float x2, float y2);
    void outlineOverText(float x1, float y1, float x2, float y2);
    void beginPrimitive(unsigned mode);
    void endPrimitive();

    // Light list, GL light slots, light-model ambient and lighting word;
    // made on first use.
    mutable std::unique_ptr<RE_LightState> myLights;
    RE_LightState &lights() const;
};

RE_OGLRender *REgetAppRender();
RE_OGLRender *REgetCurrentRender();

// The current GL colour may have changed by another road than the
// renderer's colour calls (per-vertex colours, a display list, a popped
// attribute, another context): the renderer stops giving its primitives'
// vertices the colour it last set until it sets one again.
void REforgetCurrentColor();
double REgetUIScale();
// What the program says when it cannot reach an X server: the value of
// DISPLAY (null or empty: not set) and how to give it one.
std::string REserverFailureText(const char *display);
// Pixels per UI unit for a work area of the given size (pure function).
int REcomputePixelsPerUnit(int wPixels, int hPixels, int wMM, int hMM,
                           double uiScale);
