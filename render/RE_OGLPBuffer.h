// An off-screen GL pixel buffer with a GL context of its own, for drawing
// that no window shows. The buffer is made through GLX 1.3 frame-buffer
// configurations that can draw into pixel buffers; its context can share
// display lists and textures with the context current at its creation.
//
// makeCurrent remembers the drawable and context that were current and
// restoreCurrent returns to them. Nested makeCurrent calls do not stack:
// each first returns to the remembered pair, so one restoreCurrent always
// returns to the context that was current before the first call.
#pragma once

#include "sys/SYS_Display.h"

// Whether name is a whole space-separated token of the extensions text.
// A null, empty or spaced name is never one.
bool REhasExtensionToken(const char *extensions, const char *name);

// Whether name is a token of the GLX extension string of the application
// render's display or, failing that, of the current context's GL extension
// string.
bool REhasGLXExtension(const char *name);

// Chooses a format for a pixel buffer on the application render's display:
// 1 and *format, or 0. A failed query writes "ABORT A" to the error
// stream.
int REchoosePbufferFormat(int colourBits, int alphaBits, int depthBits,
                          int drawToPbuffer, int *format);

class RE_OGLPBuffer
{
public:
    RE_OGLPBuffer();
    ~RE_OGLPBuffer();
    RE_OGLPBuffer(const RE_OGLPBuffer &) = delete;
    RE_OGLPBuffer &operator=(const RE_OGLPBuffer &) = delete;

    // True when the display offers pixel buffers: GLX 1.3 or the
    // GLX_SGIX_pbuffer and GLX_SGIX_fbconfig extensions.
    static bool loadExtensions();

    // Makes the buffer and its context; non-zero when they were made.
    // Needs a current drawable (answers 0 without one). With shareLists
    // the new context shares lists and textures with the current one; a
    // context that cannot share is not made.
    int create(int width, int height, int colourBits, int alphaBits,
               int depthBits, int shareLists);
    int isValid() const { return myValid; }
    void makeCurrent();
    void restoreCurrent();
    // Frees the buffer and its context (restoring first); every field
    // becomes 0.
    void destroy();

    int getWidth() const { return myWidth; }
    int getHeight() const { return myHeight; }
    int getAlphaBits() const { return myAlphaBits; }
    SYS_GLContext getContext() const { return myContext; }
    SYS_PbufferId getDrawable() const { return myBuffer; }
    // The drawable restoreCurrent returns to (0 when none is remembered).
    SYS_WindowId getSavedDrawable() const { return mySavedDrawable; }
    // Forgets the remembered pair (its window is going away).
    void forgetSaved()
    {
        mySavedDrawable = 0;
        mySavedContext = nullptr;
    }

private:
    void clearFields();

    int myWidth, myHeight;
    int myColourBits, myAlphaBits, myDepthBits;
    int myShareLists;
    SYS_Display *myDisplay;
    SYS_PbufferId myBuffer;
    SYS_GLContext myContext;
    int myValid;
    SYS_WindowId mySavedDrawable;
    SYS_GLContext mySavedContext;
};
