/*
 * Copies colour pixels between the back buffer and one renderbuffer-backed frame buffer object.
 * Storing first gets a buffer of exactly the requested size, then blits into its origin and marks
 * the picture kept; restoring runs the same blit the other way. The kept flag and the recorded
 * size decide whether a restore may draw.
 */
#include "render/RE_FrameStore.h"
#include "render/RE_OGLFont.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace {

// Blits between the default frame buffer's back buffer and fbo, with the
// scissor test off (it would clip the blit) and every binding put back.
void blit(unsigned readFbo, unsigned drawFbo, int sx, int sy, int dx, int dy,
          int w, int h)
{
    // Batched glyph quads are drawn while the caller's bindings still hold, so text already issued
    // is part of what gets copied.
    RE_TextBatch::flushPending();
    GLint oldRead = 0, oldDraw = 0, oldReadBuffer = 0, oldDrawBuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &oldRead);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &oldDraw);
    glGetIntegerv(GL_READ_BUFFER, &oldReadBuffer);
    glGetIntegerv(GL_DRAW_BUFFER, &oldDrawBuffer);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (scissor)
        glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo);
    if (readFbo == 0)
        glReadBuffer(GL_BACK);
    else
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    if (drawFbo == 0)
        glDrawBuffer(GL_BACK);
    else
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glBlitFramebuffer(sx, sy, sx + w, sy + h, dx, dy, dx + w, dy + h,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(oldRead));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(oldDraw));
    // Read and draw buffer choices belong to the bound frame buffer, so they go back only after
    // the old bindings do.
    glReadBuffer(GLenum(oldReadBuffer));
    glDrawBuffer(GLenum(oldDrawBuffer));
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
}

} // namespace

RE_FrameStore::~RE_FrameStore() { release(); }

void RE_FrameStore::release()
{
    RE_TextBatch::flushPending();
    if (myFbo)
        glDeleteFramebuffers(1, &myFbo);
    if (myColor)
        glDeleteRenderbuffers(1, &myColor);
    // Zeroed names make a second release, such as the destructor's, delete nothing.
    myFbo = myColor = 0;
    myW = myH = 0;
    myKept = 0;
}

int RE_FrameStore::ensure(int w, int h)
{
    RE_TextBatch::flushPending();
    // Only an exact match is reused: going from 300 × 100 to 200 × 100 makes new buffers.
    if (myFbo && w == myW && h == myH)
        return 1;
    release();
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (w > maxSize || h > maxSize)
        return 0;
    GLint oldDraw = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &oldDraw);
    glGenFramebuffers(1, &myFbo);
    glGenRenderbuffers(1, &myColor);
    glBindRenderbuffer(GL_RENDERBUFFER, myColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, myFbo);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                              GL_RENDERBUFFER, myColor);
    const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(oldDraw));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        release();
        return 0;
    }
    myW = w;
    myH = h;
    return 1;
}

int RE_FrameStore::store(int x, int y, int w, int h)
{
    // A failed store also drops the earlier picture, so a later restore answers 0 instead of
    // drawing an outdated one.
    if (w <= 0 || h <= 0 || !ensure(w, h)) {
        myKept = 0;
        return 0;
    }
    blit(0, myFbo, x, y, 0, 0, w, h);
    myKept = 1;
    return 1;
}

int RE_FrameStore::restore(int x, int y, int w, int h)
{
    // Only the size must match: a picture stored from (10, 20) may go back at (50, 60).
    if (!myKept || w != myW || h != myH)
        return 0;
    blit(myFbo, 0, 0, 0, x, y, w, h);
    return 1;
}
