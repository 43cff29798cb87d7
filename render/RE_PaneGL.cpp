#include "render/RE_PaneGL.h"
#include "render/RE_OGLFont.h"

#include "render/RE_Light.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"

#include <GL/gl.h>
#include <algorithm>

int RElightsToGL(const std::vector<RE_Light *> &lights, const RE_Light *head,
                 int openCones)
{
    RE_TextBatch::flushPending();
    int slot = 0;
    for (const RE_Light *l : lights) {
        if (!l || (l->getKind() & RE_Light::AMBIENT) || slot >= 8)
            continue;
        const GLenum gl = GLenum(GL_LIGHT0 + slot++);
        const float *c = l->getColor();
        const float colour[4] = {c[0], c[1], c[2], 1};
        const float none[4] = {0, 0, 0, 1};
        glLightfv(gl, GL_AMBIENT, none);
        glLightfv(gl, GL_DIFFUSE, colour);
        glLightfv(gl, GL_SPECULAR, colour);
        glLightf(gl, GL_CONSTANT_ATTENUATION, 1);
        glLightf(gl, GL_LINEAR_ATTENUATION, 0);
        glLightf(gl, GL_QUADRATIC_ATTENUATION, 0);
        const float *p = l->getPosition(), *d = l->getDirection();
        float at[4] = {p[0], p[1], p[2], 1};
        if (l->getKind() & RE_Light::INFINITE) {
            // A GL position of w 0 is the direction towards the light: the
            // head light's direction is already that; another light shines
            // along its direction (or from its place towards the origin).
            const int aimed = d[0] != 0 || d[1] != 0 || d[2] != 0;
            for (int i = 0; i < 3; i++)
                at[i] = l == head ? d[i] : aimed ? -d[i] : p[i];
            at[3] = 0;
        }
        glLightfv(gl, GL_POSITION, at);
        if (!openCones && (l->getKind() & RE_Light::SPOT) &&
            !(l->getKind() & RE_Light::INFINITE)) {
            glLightfv(gl, GL_SPOT_DIRECTION, d);
            glLightf(gl, GL_SPOT_CUTOFF,
                     std::clamp(l->getConeAngle() * 0.5f + l->getConeDelta(), 0.0f, 90.0f));
            glLightf(gl, GL_SPOT_EXPONENT, std::clamp(l->getRolloff(), 0.0f, 128.0f));
        } else {
            glLightf(gl, GL_SPOT_CUTOFF, 180);
        }
        glEnable(gl);
    }
    return slot;
}

void REselectModelView()
{
    RE_TextBatch::flushPending();
    glMatrixMode(GL_MODELVIEW);
}

void REpushTransform(const float *m)
{
    RE_TextBatch::flushPending();
    glPushMatrix();
    glMultMatrixf(m);
}

void REpopTransform()
{
    RE_TextBatch::flushPending();
    glPopMatrix();
}

void REclearPane(int x, int y, int w, int h, float r, float g, float b)
{
    RE_TextBatch::flushPending();
    GLint box[4] = {0, 0, 0, 0};
    const GLboolean scissored = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, box);
    int x0 = x, y0 = y, x1 = x + w, y1 = y + h;
    if (scissored) {
        // Inside the clip already set: the overlap of both.
        x0 = std::max(x0, int(box[0]));
        y0 = std::max(y0, int(box[1]));
        x1 = std::min(x1, int(box[0] + box[2]));
        y1 = std::min(y1, int(box[1] + box[3]));
    }
    // The software renderer clears a whole buffer itself but draws a clear
    // inside a scissor box as a quad with shaders of its own, compiled the
    // first time. So the depth is cleared whole (each pane clears its depth
    // before it draws, and only the pane drawing reads it), and the colour
    // is a flat unlit polygon over the box, drawn as the interface's own
    // rectangles are: its colour reaches the buffer as the clear's did, and
    // only the box is covered.
    // A box over the whole of an on-screen window is cleared whole, which
    // the renderer does without shaders.
    const RE_OGLRender *render = REgetCurrentRender();
    const RE_Window *window = render ? render->getCurrentWindow() : nullptr;
    const int whole = window && !window->getInfo().offScreen && x0 <= 0 &&
                      y0 <= 0 && x1 >= window->getWidth() &&
                      y1 >= window->getHeight();
    glClearColor(r, g, b, 1.0f);
    if (scissored)
        glDisable(GL_SCISSOR_TEST);
    glClear(whole ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_DEPTH_BUFFER_BIT);
    if (!whole && x1 > x0 && y1 > y0) {
        glPushAttrib(GL_ENABLE_BIT | GL_VIEWPORT_BIT | GL_CURRENT_BIT |
                     GL_POLYGON_BIT | GL_TRANSFORM_BIT);
        for (int i = 0; i < 6; i++)
            glDisable(GLenum(GL_CLIP_PLANE0 + i));
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_COLOR_LOGIC_OP);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_LIGHTING);
        glDisable(GL_FOG);
        glDisable(GL_TEXTURE_1D);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        glDisable(GL_POLYGON_STIPPLE);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_MULTISAMPLE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glViewport(x0, y0, x1 - x0, y1 - y0);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glBegin(GL_POLYGON);
        glColor4f(r, g, b, 1.0f);
        glVertex2f(-1, -1);
        glVertex2f(1, -1);
        glVertex2f(1, 1);
        glVertex2f(-1, 1);
        glEnd();
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glPopAttrib();
    }
    if (scissored)
        glEnable(GL_SCISSOR_TEST);
}

void REclearColor(float r, float g, float b)
{
    RE_TextBatch::flushPending();
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void REpushPixelSpace(int w, int h)
{
    RE_TextBatch::flushPending();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void REpopPixelSpace()
{
    RE_TextBatch::flushPending();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void REpushWindowState()
{
    RE_TextBatch::flushPending();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
}

void REpopWindowState()
{
    RE_TextBatch::flushPending();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    // The popped attributes hold the current colour.
    REforgetCurrentColor();
}

void REcoverPane(RE_OGLRender *render, int w, int h, float r, float g,
                 float b, float fade, int inset)
{
    if (inset < 0)
        inset = 0;
    if (2 * inset >= w || 2 * inset >= h)
        return;
    RE_TextBatch::flushPending();
    REpushPixelSpace(w, h);
    const int depth = render->getDepthTest();
    render->setDepthTest(0);
    const int blending = render->getBlending();
    GLint src = GL_ONE, dst = GL_ZERO;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    if (fade < 1) {
        render->setBlending(1);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glColor4f(r, g, b, fade < 1 ? fade : 1.0f);
    REforgetCurrentColor();
    glRectf(float(inset), float(inset), float(w - inset), float(h - inset));
    glBlendFunc(GLenum(src), GLenum(dst));
    render->setBlending(blending);
    render->setDepthTest(depth);
    REpopPixelSpace();
}
