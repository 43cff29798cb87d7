#include "render/RE_OGLPBuffer.h"

#include "render/RE_OGLRender.h"
#include "render/RE_Server.h"

#include <GL/gl.h>
#include <stdio.h>
#include <string.h>

namespace {

SYS_Display *appDisplay()
{
    RE_OGLRender *r = REgetAppRender();
    RE_Server *s = r ? r->getServer() : nullptr;
    return s ? s->getDisplay() : nullptr;
}

} // namespace

bool REhasExtensionToken(const char *extensions, const char *name)
{
    if (!extensions || !name || !*name || strchr(name, ' '))
        return false;
    const size_t n = strlen(name);
    // An occurrence counts only as a whole token: at the start or after a
    // space, and followed by a space or the end.
    for (const char *p = strstr(extensions, name); p;
         p = strstr(p + 1, name))
    {
        const bool starts = p == extensions || p[-1] == ' ';
        const bool ends = p[n] == ' ' || p[n] == '\0';
        if (starts && ends)
            return true;
    }
    return false;
}

bool REhasGLXExtension(const char *name)
{
    if (REhasExtensionToken(SYSglxExtensions(appDisplay()), name))
        return true;
    // GL_EXTENSIONS needs a current context.
    if (!SYSgetCurrentContext())
        return false;
    return REhasExtensionToken(
        reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS)), name);
}

int REchoosePbufferFormat(int colourBits, int alphaBits, int depthBits,
                          int drawToPbuffer, int *format)
{
    const int answer = SYSchoosePbufferFormat(
        appDisplay(), colourBits, alphaBits, depthBits, drawToPbuffer, format);
    if (answer < 0)
    {
        fputs("ABORT A\n", stderr);
        return 0;
    }
    return answer;
}

bool RE_OGLPBuffer::loadExtensions()
{
    SYS_Display *d = appDisplay();
    if (!d)
        return false;
    return SYShasGLX13(d) || (REhasGLXExtension("GLX_SGIX_pbuffer") &&
                              REhasGLXExtension("GLX_SGIX_fbconfig"));
}

RE_OGLPBuffer::RE_OGLPBuffer() { clearFields(); }

RE_OGLPBuffer::~RE_OGLPBuffer() { destroy(); }

void RE_OGLPBuffer::clearFields()
{
    myWidth = myHeight = 0;
    myColourBits = myAlphaBits = myDepthBits = 0;
    myShareLists = 0;
    myDisplay = nullptr;
    myBuffer = 0;
    myContext = nullptr;
    myValid = 0;
    mySavedDrawable = 0;
    mySavedContext = nullptr;
}

int RE_OGLPBuffer::create(int width, int height, int colourBits,
                          int alphaBits, int depthBits, int shareLists)
{
    // A buffer that is still alive is freed first, so that nothing leaks.
    destroy();
    myWidth = width;
    myHeight = height;
    myColourBits = colourBits;
    myAlphaBits = alphaBits;
    myDepthBits = depthBits;
    myShareLists = shareLists;
    SYS_Display *d = appDisplay();
    if (!d || !SYSgetCurrentDrawable())
        return 0;
    int format = 0;
    if (!REchoosePbufferFormat(colourBits, alphaBits, depthBits, 1, &format))
    {
        // A driver without alpha in its pixel buffers gets one without
        // (the alpha bits asked for stay recorded).
        if (!REchoosePbufferFormat(colourBits, 0, depthBits, 1, &format))
            return 0;
    }
    SYS_PbufferId buffer = SYScreatePbuffer(d, format, width, height);
    if (!buffer)
        return 0;
    SYS_GLContext share = shareLists ? SYSgetCurrentContext() : nullptr;
    // Lists are shared only with a context of the same connection; with
    // another one (or none) current, sharing fails.
    const bool canShare = !shareLists || (share && SYScurrentContextIsOn(d));
    SYS_GLContext context =
        canShare ? SYScreateGLContextChecked(d, format, share) : nullptr;
    if (!context)
    {
        // Without its context (also when sharing failed) the buffer is of
        // no use: a buffer whose lists are not shared would draw without
        // the drawing context's textures and lists.
        SYSdestroyPbuffer(d, buffer);
        clearFields();
        return 0;
    }
    myDisplay = d;
    myBuffer = buffer;
    myContext = context;
    myValid = 1;
    return 1;
}

void RE_OGLPBuffer::makeCurrent()
{
    if (!myValid)
        return;
    restoreCurrent();
    mySavedDrawable = SYSgetCurrentDrawable();
    mySavedContext = SYSgetCurrentContext();
    REforgetCurrentColor();
    SYSmakeCurrent(myDisplay, myBuffer, myContext);
}

void RE_OGLPBuffer::restoreCurrent()
{
    if (!mySavedContext && !mySavedDrawable)
        return;
    REforgetCurrentColor();
    SYSmakeCurrent(myDisplay ? myDisplay : appDisplay(), mySavedDrawable,
                   mySavedContext);
    mySavedDrawable = 0;
    mySavedContext = nullptr;
}

void RE_OGLPBuffer::destroy()
{
    if (myValid)
    {
        restoreCurrent();
        // A context still current on this thread is released before it
        // goes.
        if (SYSgetCurrentContext() == myContext)
            SYSmakeCurrent(myDisplay, 0, nullptr);
        SYSdestroyGLContext(myDisplay, myContext);
        SYSdestroyPbuffer(myDisplay, myBuffer);
    }
    clearFields();
}
