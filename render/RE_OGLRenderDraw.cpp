// Drawing primitives, shapes, polygons and pixel transfers of the render.
#include "render/RE_OGLRender.h"
#include "render/RE_OGLFont.h"
#include "render/RE_PortTimer.h"
#include "render/RE_VertexSink.h"
#include "render/RE_Window.h"
#include "math/UT_Raster.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Env.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

// While strings are kept by the text batch, a primitive is held until its
// end: its extent is known then, and the strings it may cover are drawn
// before it.
void RE_OGLRender::beginPrimitive(unsigned mode)
{
    if (myTextBatch && !myTextBatch->isEmpty())
    {
        myTextBatch->holdPrimitive(mode);
        myHeldSink = mySink;
        mySink = REgetHoldingSink();
        return;
    }
    RE_TextBatch::flushPending();
    glBegin(GLenum(mode));
    colorVertices();
}

void RE_OGLRender::endPrimitive()
{
    if (myHeldSink)
    {
        mySink = myHeldSink;
        myHeldSink = nullptr;
        myTextBatch->drawHeld();
        return;
    }
    glEnd();
}

int RE_OGLRender::canDrawArrays() const
{
    return mySink == REgetImmediateSink() && !(myTextBatch && !myTextBatch->isEmpty()) &&
           !(myFlags & 1) && !isPicking();
}

void RE_OGLRender::drawTriangleStrips(const RE_StripArrays &a)
{
    if (a.strips <= 0 || a.opCount <= 0)
        return;
    RE_TextBatch::flushPending();
    // The colour each strip's begin would set.
    colorVertices();
    const GLsizei stride = GLsizei(sizeof(float)) * a.floats;
    const float *at = a.values;
    for (int i = 0; i < a.opCount; i++)
        switch (a.ops[i]) {
        case RE_StripArrays::TEX3:
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(3, GL_FLOAT, stride, at);
            at += 3;
            break;
        case RE_StripArrays::COLOR3:
        case RE_StripArrays::COLOR4: {
            const int n = a.ops[i] == RE_StripArrays::COLOR3 ? 3 : 4;
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(n, GL_FLOAT, stride, at);
            at += n;
            break;
        }
        case RE_StripArrays::NORMAL3:
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, stride, at);
            at += 3;
            break;
        default:
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(3, GL_FLOAT, stride, at);
            at += 3;
            break;
        }
    size_t first = 0;
    for (int s = 0; s < a.strips; first += a.counts[s++])
        if (a.counts[s] > 0)
            glDrawElements(GL_TRIANGLE_STRIP, GLsizei(a.counts[s]), GL_UNSIGNED_INT,
                           a.indices + first);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    // Strips sent vertex by vertex leave the last vertex's values current;
    // after arrays they are not defined: they are set.
    if (first == 0)
        return;
    const float *last = a.values + size_t(a.indices[first - 1]) * size_t(a.floats);
    for (int i = 0; i < a.opCount; i++)
        switch (a.ops[i]) {
        case RE_StripArrays::TEX3:
            glTexCoord3fv(last);
            last += 3;
            break;
        case RE_StripArrays::COLOR3:
            glColor3fv(last);
            REforgetCurrentColor();
            last += 3;
            break;
        case RE_StripArrays::COLOR4:
            glColor4fv(last);
            REforgetCurrentColor();
            last += 4;
            break;
        case RE_StripArrays::NORMAL3:
            glNormal3fv(last);
            last += 3;
            break;
        default:
            last += 3;
            break;
        }
}

void RE_OGLRender::beginLine() { beginPrimitive(GL_LINE_STRIP); }
void RE_OGLRender::endLine() { endPrimitive(); }
void RE_OGLRender::beginLines() { beginPrimitive(GL_LINES); }
void RE_OGLRender::endLines() { endPrimitive(); }
void RE_OGLRender::beginClosedLine() { beginPrimitive(GL_LINE_LOOP); }
void RE_OGLRender::endClosedLine() { endPrimitive(); }
void RE_OGLRender::beginPoints() { beginPrimitive(GL_POINTS); }
void RE_OGLRender::endPoints() { endPrimitive(); }
void RE_OGLRender::beginTriangles() { beginPrimitive(GL_TRIANGLES); }
void RE_OGLRender::endTriangles() { endPrimitive(); }
void RE_OGLRender::beginTriangleFan() { beginPrimitive(GL_TRIANGLE_FAN); }
void RE_OGLRender::endTriangleFan() { endPrimitive(); }
void RE_OGLRender::beginTriangleStrip() { beginPrimitive(GL_TRIANGLE_STRIP); }
void RE_OGLRender::endTriangleStrip() { endPrimitive(); }
void RE_OGLRender::beginQuads() { beginPrimitive(GL_QUADS); }
void RE_OGLRender::endQuads() { endPrimitive(); }
void RE_OGLRender::beginQuadStrip() { beginPrimitive(GL_QUAD_STRIP); }
void RE_OGLRender::endQuadStrip() { endPrimitive(); }

void RE_OGLRender::beginPolygon(int concave)
{
    if (concave)
    {
        RE_TextBatch::flushPending();
        if (!(myFlags & 1))
        {
            myFlags |= 1;
            mySink = REgetRecordingSink();
        }
        REgetTessellator()->reset();
        return;
    }
    if (myFlags & 1)
    {
        myFlags &= ~1;
        mySink = REgetImmediateSink();
    }
    beginPrimitive(GL_POLYGON);
}

void RE_OGLRender::endPolygon()
{
    if (myFlags & 1)
    {
        RE_TextBatch::flushPending();
        REgetTessellator()->drawPolygon();
        myFlags &= ~1;
        mySink = REgetImmediateSink();
        return;
    }
    endPrimitive();
}

void RE_OGLRender::move2(float x, float y) { move3(x, y, 0); }

void RE_OGLRender::move3(float x, float y, float z)
{
    myPen[0] = x;
    myPen[1] = y;
    myPen[2] = z;
}

void RE_OGLRender::moveRel2(float dx, float dy) { moveRel3(dx, dy, 0); }

void RE_OGLRender::moveRel3(float dx, float dy, float dz)
{
    myPen[0] += dx;
    myPen[1] += dy;
    myPen[2] += dz;
}

void RE_OGLRender::draw2(float x, float y)
{
    RE_TextBatch::flushPending();
    glBegin(GL_LINES);
    colorVertices();
    glVertex2f(myPen[0], myPen[1]);
    glVertex2f(x, y);
    glEnd();
    move3(x, y, 0);
}

void RE_OGLRender::draw3(float x, float y, float z)
{
    RE_TextBatch::flushPending();
    glBegin(GL_LINES);
    colorVertices();
    glVertex3fv(myPen);
    glVertex3f(x, y, z);
    glEnd();
    move3(x, y, z);
}

void RE_OGLRender::drawRel2(float dx, float dy)
{
    draw2(myPen[0] + dx, myPen[1] + dy);
}

void RE_OGLRender::drawRel3(float dx, float dy, float dz)
{
    draw3(myPen[0] + dx, myPen[1] + dy, myPen[2] + dz);
}

// Kept strings a rectangle may cover are drawn before it.
void RE_OGLRender::underText(float x1, float y1, float x2, float y2)
{
    if (myTextBatch && !myTextBatch->isEmpty())
        myTextBatch->flushUnder(x1, y1, x2, y2);
}

// The four edges of an outline through (x1, y1) and (x2, y2), as wide as
// a line is drawn.
void RE_OGLRender::outlineOverText(float x1, float y1, float x2, float y2)
{
    if (!myTextBatch || myTextBatch->isEmpty())
        return;
    const float m = REstrokeReach();
    myTextBatch->flushUnder(x1 - m, y1 - m, x2 + m, y1 + m);
    myTextBatch->flushUnder(x1 - m, y2 - m, x2 + m, y2 + m);
    myTextBatch->flushUnder(x1 - m, y1 - m, x1 + m, y2 + m);
    myTextBatch->flushUnder(x2 - m, y1 - m, x2 + m, y2 + m);
}

// The rectangle a rectangle call draws (filled or outlined by mode), its
// vertices coloured as every primitive's are (colorVertices()).
void RE_OGLRender::drawRectangle(unsigned mode, float x1, float y1, float x2,
                                 float y2)
{
    glBegin(GLenum(mode));
    colorVertices();
    glVertex2f(x1, y1);
    glVertex2f(x2, y1);
    glVertex2f(x2, y2);
    glVertex2f(x1, y2);
    glEnd();
}

void RE_OGLRender::drawRectOutline(short x1, short y1, short x2, short y2)
{
    outlineOverText(x1 + 0.5f, y1 + 0.5f, x2 + 0.5f, y2 + 0.5f);
    drawRectangle(GL_LINE_LOOP, x1 + 0.5f, y1 + 0.5f, x2 + 0.5f, y2 + 0.5f);
}

void RE_OGLRender::drawRectOutlineF(float x1, float y1, float x2, float y2)
{
    outlineOverText(x1, y1, x2, y2);
    drawRectangle(GL_LINE_LOOP, x1, y1, x2, y2);
}

void RE_OGLRender::fillRect(short x1, short y1, short x2, short y2)
{
    underText(x1, y1, x2 + 1.0f, y2 + 1.0f);
    drawRectangle(GL_POLYGON, x1, y1, short(x2 + 1), short(y2 + 1));
}

void RE_OGLRender::fillRectF(float x1, float y1, float x2, float y2)
{
    underText(x1, y1, x2, y2);
    drawRectangle(GL_POLYGON, x1, y1, x2, y2);
}

static void diskAt(void *q, float x, float y, double inner, double outer)
{
    RE_TextBatch::flushPending();
    int moved = x != 0 || y != 0;
    if (moved)
    {
        glPushMatrix();
        glTranslatef(x, y, 0);
    }
    gluDisk(static_cast<GLUquadric *>(q), inner, outer, 32, 1);
    if (moved)
        glPopMatrix();
}

static void partialAt(void *q, float x, float y, double inner, double outer,
                      short a1, short a2)
{
    RE_TextBatch::flushPending();
    int span = a1 - a2;
    while (span > 3600)
        span -= 3600;
    while (span < -3600)
        span += 3600;
    int moved = x != 0 || y != 0;
    if (moved)
    {
        glPushMatrix();
        glTranslatef(x, y, 0);
    }
    gluPartialDisk(static_cast<GLUquadric *>(q), inner, outer, 32, 1,
                   (900 - a1) * 0.1, span * 0.1);
    if (moved)
        glPopMatrix();
}

void RE_OGLRender::circle(float x, float y, float r)
{
    if (r > 0)
        diskAt(myLineQuadric, x, y, r, r);
}

void RE_OGLRender::disk(float x, float y, float r)
{
    if (r > 0)
        diskAt(myFillQuadric, x, y, 0, r);
}

void RE_OGLRender::arc(float x, float y, float r, short a1, short a2)
{
    if (r > 0)
        partialAt(myLineQuadric, x, y, r, r, a1, a2);
}

void RE_OGLRender::pie(float x, float y, float r, short a1, short a2)
{
    if (r > 0)
        partialAt(myFillQuadric, x, y, 0, r, a1, a2);
}

RE_Nurbs RE_OGLRender::newNurbs()
{
    RE_TextBatch::flushPending();
    return gluNewNurbsRenderer();
}

void RE_OGLRender::deleteNurbs(RE_Nurbs n)
{
    RE_TextBatch::flushPending();
    if (n)
        gluDeleteNurbsRenderer(static_cast<GLUnurbs *>(n));
}

void RE_OGLRender::beginSurface(RE_Nurbs n)
{
    RE_TextBatch::flushPending();
    gluBeginSurface(static_cast<GLUnurbs *>(n));
}

void RE_OGLRender::endSurface(RE_Nurbs n)
{
    RE_TextBatch::flushPending();
    gluEndSurface(static_cast<GLUnurbs *>(n));
}

void RE_OGLRender::beginTrim(RE_Nurbs n)
{
    RE_TextBatch::flushPending();
    gluBeginTrim(static_cast<GLUnurbs *>(n));
}
void RE_OGLRender::endTrim(RE_Nurbs n)
{
    RE_TextBatch::flushPending();
    gluEndTrim(static_cast<GLUnurbs *>(n));
}

void RE_OGLRender::nurbsSurface(int sKnotCount, float *sKnots, int tKnotCount,
                                float *tKnots, int sCount, float *cv,
                                int sOrder, int tOrder, int rational,
                                RE_Nurbs n)
{
    RE_TextBatch::flushPending();
    int tStride = rational ? 4 : 3;
    gluNurbsSurface(static_cast<GLUnurbs *>(n), sKnotCount, sKnots,
                    tKnotCount, tKnots, tStride * sCount, tStride, cv, sOrder,
                    tOrder, rational ? GL_MAP2_VERTEX_4 : GL_MAP2_VERTEX_3);
}

void RE_OGLRender::setNurbsProperties(int autoNormal, float tolerance,
                                      RE_Nurbs n)
{
    RE_TextBatch::flushPending();
    if (autoNormal)
        glEnable(GL_AUTO_NORMAL);
    else
        glDisable(GL_AUTO_NORMAL);
    if (n)
    {
        gluNurbsProperty(static_cast<GLUnurbs *>(n), GLU_SAMPLING_TOLERANCE,
                         tolerance);
        gluNurbsProperty(static_cast<GLUnurbs *>(n), GLU_DISPLAY_MODE,
                         GLU_FILL);
    }
}

void RE_OGLRender::pwlCurve(int count, float *points, RE_Nurbs n)
{
    RE_TextBatch::flushPending();
    gluPwlCurve(static_cast<GLUnurbs *>(n), count, points, 2,
                GLU_MAP1_TRIM_2);
}

void RE_OGLRender::nurbsTrimCurve(int knotCount, float *knots, int order,
                                  float *cv, int rational, RE_Nurbs n)
{
    RE_TextBatch::flushPending();
    gluNurbsCurve(static_cast<GLUnurbs *>(n), knotCount, knots,
                  rational ? 3 : 2, cv, order,
                  rational ? GLU_MAP1_TRIM_3 : GLU_MAP1_TRIM_2);
}

// Pixel transfers -------------------------------------------------------------

void RE_OGLRender::setPixelZoom(short z)
{
    RE_TextBatch::flushPending();
    glPixelZoom(z, z);
    myPixelZoom = z >= 1 ? z : 1;
}

void RE_OGLRender::drawPixels(short xs, short ys, short ws, short hs,
                              const unsigned char *rgba, short rowLength)
{
    RE_TextBatch::flushPending();
    if (!rgba)
        return;
    int x = xs, y = ys, w = ws, h = hs, z = myPixelZoom;
    // A row length of 0 (or less) is the image's own width: the rows a
    // clipped image drops and the pixels of each row it keeps are stepped
    // over at that width, never at the clipped one.
    int row = rowLength > 0 ? rowLength : w;
    int vx0, vx1, vy0, vy1;
    queryViewport(&vx0, &vx1, &vy0, &vy1);
    if (myOverlayCurrent)
    {
        // The full overlay maps the covered window's coordinates onto its
        // viewport: its pixels start at the overlay's origin there.
        vx0 += myOverlayX;
        vx1 += myOverlayX;
        vy0 += myOverlayY;
        vy1 += myOverlayY;
    }
    // Rows and pixels are stepped over as GL reads them: a pixel of the
    // draw-pixels format is 3 or 4 bytes, and each row starts at the
    // unpack alignment.
    const size_t pixel = myDrawPixelsFormat == GL_RGB ? 3 : 4;
    GLint align = 1;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
    if (align < 1)
        align = 1;
    const size_t stride =
        (size_t(row) * pixel + size_t(align) - 1) / size_t(align) * size_t(align);
    const unsigned char *data = rgba;
    // Bottom.
    if (y < vy0 && y + h * z > vy0)
    {
        int s = (vy0 - y + z - 1) / z;
        data += size_t(s) * stride;
        h -= s;
        y = vy0 + (s * z - (vy0 - y));
    }
    // Top. An image starting on the viewport's top row is cut too: it keeps
    // that one row, as an image a row lower keeps two; left whole it would
    // cover the window above the viewport (another pane) by its full height.
    if (y <= vy1 && y + h * z > vy1 + 1)
        h = (vy1 - y) / z + 1;
    // Left.
    if (x < vx0 && x + w * z > vx0)
    {
        int s = (vx0 - x + z - 1) / z;
        data += size_t(s) * pixel;
        w -= s;
        x = vx0 + (s * z - (vx0 - x));
    }
    // Right, likewise from the viewport's last column.
    if (x <= vx1 && x + w * z > vx1 + 1)
        w = (vx1 - x) / z + 1;
    if (y + h * z <= vy0 || x + w * z <= vx0 || y > vy1 || x > vx1 ||
        h < 1 || w < 1)
        return;
    glPushAttrib(0);
    if (myRGBA)
    {
        GLint prevRow = 0;
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &prevRow);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, row == w ? 0 : row);
        placeRasterAt(short(x), short(y));
        glDrawPixels(w, h, GLenum(myDrawPixelsFormat), GL_UNSIGNED_BYTE, data);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, prevRow);
    }
    else
    {
        if (myRowBuffer.size() < size_t(w))
            myRowBuffer.resize(size_t(w));
        for (int r = 0; r < h; r++)
        {
            const unsigned char *p = data + size_t(r) * stride;
            for (size_t c = 0; c < size_t(w); c++, p += pixel)
                myRowBuffer[c] = short(
                    myCurrentWindow
                        ? myCurrentWindow->nearestIndex(unsigned(p[0]) << 8,
                                                        unsigned(p[1]) << 8,
                                                        unsigned(p[2]) << 8)
                        : 0);
            // A zoomed row is z pixels tall: the next one starts above it.
            placeRasterAt(short(x), short(y + r * z));
            glDrawPixels(w, 1, GL_COLOR_INDEX, GL_SHORT, myRowBuffer.data());
        }
    }
    glPopAttrib();
    myDither = glIsEnabled(GL_DITHER);
}

void RE_OGLRender::drawRaster(short x, short y, short w, short h,
                              const UT_Raster &r)
{
    if (w > r.getXres())
        w = r.getXres();
    if (h > r.getYres())
        h = r.getYres();
    drawPixels(x, y, w, h, static_cast<const unsigned char *>(r.getPixels()),
               r.getXres());
}

static void copyBuffers(RE_OGLRender *r, int fromBack, short x, short y,
                        short w, short h)
{
    RE_TextBatch::flushPending();
    if (x < 0)
    {
        w = short(w + x);
        x = 0;
    }
    if (y < 0)
    {
        h = short(h + y);
        y = 0;
    }
    // Cut to nothing: GL would take the negative size as an error.
    if (w < 1 || h < 1)
        return;
    r->pushNoDither(0);
    glReadBuffer(fromBack ? GL_BACK : GL_FRONT);
    int prev = r->getDrawBuffer();
    r->forceDrawBuffer(fromBack ? 1 : 2);
    glRasterPos2i(x, y);
    glCopyPixels(x, y, w, h, GL_COLOR);
    r->forceDrawBuffer(prev);
    r->popNoDither();
}

void RE_OGLRender::copyToFront(short x, short y, short w, short h)
{
    RE_PortTimer t("copyToFront");
    if (myDrawPlane == 0 && (myBufferMode & 2) && w >= 1 && h >= 1)
        copyBuffers(this, 1, x, y, w, h);
}

void RE_OGLRender::copyToBack(short x, short y, short w, short h)
{
    RE_PortTimer t("copyToBack");
    if (myDrawPlane == 0 && (myBufferMode & 2) && w != 0 && h != 0)
        copyBuffers(this, 0, x, y, w, h);
}

void RE_OGLRender::drawImageScaled(short x, short y, short dstW, short dstH,
                                   int srcW, int srcH, unsigned char *bgr,
                                   float panX, float panY, float zoomX,
                                   float zoomY)
{
    RE_TextBatch::flushPending();
    static int theNoScale = -1;
    if (theNoScale < 0)
        theNoScale = UTgetEnv("KELVO_RASTER_NOSCALE") != nullptr;
    if (!bgr || srcW <= 0 || srcH <= 0)
        return;
    GLint prevAlign = 2;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &prevAlign);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (theNoScale)
    {
        glRasterPos2i(0, 0);
        glPixelZoom(1, 1);
        myPixelZoom = 1;
        glDrawPixels(srcW, srcH, GL_BGR, GL_UNSIGNED_BYTE, bgr);
        glPixelStorei(GL_UNPACK_ALIGNMENT, prevAlign);
        return;
    }
    if (dstW <= 0 || dstH <= 0)
    {
        glPixelStorei(GL_UNPACK_ALIGNMENT, prevAlign);
        return;
    }
    float zx = float(dstW) / float(srcW) * zoomX;
    float zy = float(dstH) / float(srcH) * zoomY;
    float ox = panX + 0.5f - zoomX * 0.5f;
    float oy = panY + 0.5f - zoomY * 0.5f;
    int skipCols = 0, skipRows = 0, cols = srcW, rows = srcH;
    // Pan and zoom come from the movie's settings: a zoom that is not a
    // positive number or a corner that is not finite places nothing (and
    // would make the counts below meaningless).
    if (!(zx > 0) || !(zy > 0) || !isfinite(zx) || !isfinite(zy) ||
        !isfinite(ox) || !isfinite(oy))
    {
        glPixelStorei(GL_UNPACK_ALIGNMENT, prevAlign);
        return;
    }
    // Counts of image pixels, limited to the image before they become
    // integers: a far pan or a tiny zoom gives counts beyond any int.
    auto count = [](double n, int limit) {
        return n <= 0 ? 0 : n >= limit ? limit : int(n);
    };
    if (ox < 0)
    {
        skipCols = count(ceil(-ox * dstW / zx), srcW);
        ox = 0;
    }
    if (oy < 0)
    {
        skipRows = count(ceil(-oy * dstH / zy), srcH);
        oy = 0;
    }
    if (ox > 1)
        ox = 1;
    if (oy > 1)
        oy = 1;
    cols = srcW - skipCols;
    rows = srcH - skipRows;
    int maxCols = count(floor((1.0f - ox) * dstW / zx), srcW);
    int maxRows = count(floor((1.0f - oy) * dstH / zy), srcH);
    if (cols > maxCols)
        cols = maxCols;
    if (rows > maxRows)
        rows = maxRows;
    // Even column counts. A count rounded up takes one column more than the
    // kept part of a row: with columns skipped that column lies inside the
    // row and repeats the last kept one; with none skipped it would lie past
    // the row (past the caller's image at the last one), so the count
    // rounds down instead.
    const int kept = srcW - skipCols;
    if (cols & 1)
        cols++;
    if (cols > srcW)
        cols = srcW & ~1;
    if (cols < 1 || rows < 1)
    {
        glPixelStorei(GL_UNPACK_ALIGNMENT, prevAlign);
        return;
    }
    if (skipCols > 0)
        for (int r = 0; r < srcH; r++)
        {
            unsigned char *row = bgr + size_t(r) * size_t(srcW) * 3;
            const int moved = cols < kept ? cols : kept;
            memmove(row, row + size_t(skipCols) * 3, size_t(moved) * 3);
            if (cols > moved)
                memcpy(row + size_t(moved) * 3, row + size_t(moved - 1) * 3, 3);
        }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, srcW);
    glRasterPos2f(x + dstW * ox, y + dstH * oy);
    glPixelZoom(zx, zy);
    glDrawPixels(cols, rows, GL_BGR, GL_UNSIGNED_BYTE,
                 bgr + size_t(skipRows) * size_t(srcW) * 3);
    // The zoom is left at 1, and so is the zoom the clipping of later
    // images reckons with.
    glPixelZoom(1, 1);
    myPixelZoom = 1;
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, prevAlign);
}

void RE_OGLRender::setDrawPixelsMode(int mode)
{
    if (mode == 1)
        myDrawPixelsFormat = GL_RGBA;
    else if (mode == 2)
        myDrawPixelsFormat = GL_RGB;
    else if (mode == 0)
    {
        myDrawPixelsFormat = GL_RGBA;
        UTprintError(
            "Warning, GL_ABGR_EXT not supported -- images will look bad\n");
    }
}

int RE_OGLRender::getDrawPixelsMode() const
{
    if (myDrawPixelsFormat == GL_RGBA)
        return 1;
    if (myDrawPixelsFormat == GL_RGB)
        return 2;
    UTprintError("RE_OGLRender: Bad drawPixelsMode (%d)\n",
                 myDrawPixelsFormat);
    return 0;
}

void RE_OGLRender::getRasterPosition(short *x, short *y)
{
    GLfloat p[4] = {0, 0, 0, 0};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, p);
    if (x) *x = short(p[0]);
    if (y) *y = short(p[1]);
}
