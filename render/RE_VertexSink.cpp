/*
 * Supplies two interchangeable tables of vertex functions and the tessellator that draws concave
 * polygons. The immediate table passes each call straight to GL. The recording table writes
 * colours, normals and texture coordinates into the shared tessellator's current record, and a
 * position completes that record and opens the next. A caller resets the tessellator, sends the
 * outline through the recording sink, then calls drawPolygon, which has GLU split the outline and
 * replays the result with the stored vertices. The outline stays recorded until the next reset.
 */
#include "render/RE_VertexSink.h"
#include "render/RE_OGLFont.h"

#include "render/RE_OGLRender.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <stdint.h>
#include <string.h>

// Immediate sink ---------------------------------------------------------------

static void iv2sv(const short *v) { glVertex2sv(v); }
static void iv2iv(const int *v) { glVertex2iv(v); }
static void iv3sv(const short *v) { glVertex3sv(v); }
static void iv3iv(const int *v) { glVertex3iv(v); }
static void iv2fv(const float *v) { glVertex2fv(v); }
static void iv3fv(const float *v) { glVertex3fv(v); }
static void iv2s(short x, short y) { glVertex2s(x, y); }
static void iv2i(int x, int y) { glVertex2i(x, y); }
static void iv2f(float x, float y) { glVertex2f(x, y); }
static void iv3s(short x, short y, short z) { glVertex3s(x, y, z); }
static void iv3i(int x, int y, int z) { glVertex3i(x, y, z); }
static void iv3f(float x, float y, float z) { glVertex3f(x, y, z); }
// Colours given by vertices change the current colour behind the
// renderer's colour calls.
static void ic3sv(const short *v) { glColor3sv(v); REforgetCurrentColor(); }
static void ic3fv(const float *v) { glColor3fv(v); REforgetCurrentColor(); }
static void ic4fv(const float *v) { glColor4fv(v); REforgetCurrentColor(); }
static void in3fv(const float *v) { glNormal3fv(v); }
static void it2fv(const float *v) { glTexCoord2fv(v); }
static void it3fv(const float *v) { glTexCoord3fv(v); }
static void it4fv(const float *v) { glTexCoord4fv(v); }

RE_VertexSink *REgetImmediateSink()
{
    // Entries match the struct's fields by position alone, and several share a signature
    // (vertex2sv and vertex3sv do), so two swapped names would still compile.
    static RE_VertexSink theSink = {iv2sv, iv2iv, iv3sv, iv3iv, iv2fv,
                                    iv3fv, iv2s,  iv2i,  iv2f,  iv3s,
                                    iv3i,  iv3f,  ic3sv, ic3fv, ic4fv,
                                    in3fv, it2fv, it3fv, it4fv};
    return &theSink;
}

// Recording sink ---------------------------------------------------------------

static void rpos(float x, float y, float z)
{
    // All recording vertex entries end here. The position closes the record, so attributes must be
    // sent before the vertex they belong to, as in GL; the two-coordinate forms pass z as 0.
    REgetTessellator()->addPosition(x, y, z);
}
static void rv2sv(const short *v) { rpos(v[0], v[1], 0); }
static void rv2iv(const int *v) { rpos(float(v[0]), float(v[1]), 0); }
static void rv3sv(const short *v) { rpos(v[0], v[1], v[2]); }
static void rv3iv(const int *v) { rpos(float(v[0]), float(v[1]), float(v[2])); }
static void rv2fv(const float *v) { rpos(v[0], v[1], 0); }
static void rv3fv(const float *v) { rpos(v[0], v[1], v[2]); }
static void rv2s(short x, short y) { rpos(x, y, 0); }
static void rv2i(int x, int y) { rpos(float(x), float(y), 0); }
static void rv2f(float x, float y) { rpos(x, y, 0); }
static void rv3s(short x, short y, short z) { rpos(x, y, z); }
static void rv3i(int x, int y, int z) { rpos(float(x), float(y), float(z)); }
static void rv3f(float x, float y, float z) { rpos(x, y, z); }
static void rc3sv(const short *v)
{
    RE_TessVertex &t = REgetTessellator()->current();
    // The factor is about 1/32767, so 32767 becomes 1.0 and 16384 about 0.5, the float range
    // glColor3fv takes.
    for (int i = 0; i < 3; i++)
        t.color[i] = v[i] * 3.051851e-5f;
    t.colorCount = 3;
}
static void rc3fv(const float *v)
{
    RE_TessVertex &t = REgetTessellator()->current();
    for (int i = 0; i < 3; i++)
        t.color[i] = v[i];
    t.colorCount = 3;
}
static void rc4fv(const float *v)
{
    RE_TessVertex &t = REgetTessellator()->current();
    for (int i = 0; i < 4; i++)
        t.color[i] = v[i];
    t.colorCount = 4;
}
static void rn3fv(const float *v)
{
    RE_TessVertex &t = REgetTessellator()->current();
    for (int i = 0; i < 3; i++)
        t.normal[i] = v[i];
    t.hasNormal = 1;
}
static void rtex(const float *v)
{
    RE_TessVertex &t = REgetTessellator()->current();
    t.tex[0] = v[0];
    t.tex[1] = v[1];
    t.texCount = 2;
}

RE_VertexSink *REgetRecordingSink()
{
    static RE_VertexSink theSink = {rv2sv, rv2iv, rv3sv, rv3iv, rv2fv,
                                    rv3fv, rv2s,  rv2i,  rv2f,  rv3s,
                                    rv3i,  rv3f,  rc3sv, rc3fv, rc4fv,
                                    rn3fv, rtex,  rtex,  rtex};
    return &theSink;
}

// Tessellator ------------------------------------------------------------------

#ifndef CALLBACK
#define CALLBACK
#endif

static void CALLBACK tessBegin(GLenum type)
{
    REgetTessellator()->addCommand(0, int(type));
}
static void CALLBACK tessVertex(void *data)
{
    // The pointer is no address: drawPolygon passes the vertex index cast to a pointer, and it is
    // turned back here, so vertex 0 arrives as null.
    REgetTessellator()->addCommand(1, int(reinterpret_cast<intptr_t>(data)));
}
static void CALLBACK tessEnd() { REgetTessellator()->addCommand(2, 0); }

typedef void(CALLBACK *TessFn)();

RE_Tessellator::RE_Tessellator() : myTess(nullptr), myCount(0)
{
    RE_TextBatch::flushPending();
    GLUtesselator *t = gluNewTess();
    myTess = t;
    if (t)
    {
        gluTessCallback(t, GLU_TESS_BEGIN, reinterpret_cast<TessFn>(tessBegin));
        gluTessCallback(t, GLU_TESS_VERTEX,
                        reinterpret_cast<TessFn>(tessVertex));
        gluTessCallback(t, GLU_TESS_END, reinterpret_cast<TessFn>(tessEnd));
    }
    myVertices.resize(128);
    myCommands.reserve(128);
    countHeld();
    reset();
}

size_t RE_Tessellator::bytes() const
{
    return myVertices.capacity() * sizeof(RE_TessVertex) +
           myCommands.capacity() * sizeof(RE_TessCommand) +
           myCoords.capacity() * sizeof(double);
}

void RE_Tessellator::countHeld() { myHeld.set(int64_t(bytes())); }

RE_Tessellator::~RE_Tessellator()
{
    RE_TextBatch::flushPending();
    if (myTess)
        gluDeleteTess(static_cast<GLUtesselator *>(myTess));
}

void RE_Tessellator::reset()
{
    myCount = 0;
    myCommands.clear();
    RE_TessVertex &v = myVertices[0];
    v.hasNormal = v.colorCount = v.texCount = 0;
}

// The reference is good until the next addPosition, which may move the buffer as it grows.
RE_TessVertex &RE_Tessellator::current() { return myVertices[size_t(myCount)]; }

void RE_Tessellator::addPosition(float x, float y, float z)
{
    RE_TessVertex &v = myVertices[size_t(myCount)];
    v.pos[0] = x;
    v.pos[1] = y;
    v.pos[2] = z;
    myCount++;
    // The buffer doubles when full (it starts at 128 records).
    if (size_t(myCount) >= myVertices.size())
    {
        // One open record past the last finished one must exist for current. The 128th vertex
        // raises myCount to 128, equal to the size, so the buffer grows to 256 and record 128 can
        // be opened.
        myVertices.resize(2 * myVertices.size());
        countHeld();
    }
    // Records are reused between polygons, so flags left set would give this vertex the normal or
    // colour of an earlier outline.
    RE_TessVertex &n = myVertices[size_t(myCount)];
    n.hasNormal = n.colorCount = n.texCount = 0;
}

void RE_Tessellator::emit(int i) const
{
    RE_TextBatch::flushPending();
    if (i < 0 || i >= myCount)
        return;
    const RE_TessVertex &v = myVertices[size_t(i)];
    if (v.hasNormal)
        glNormal3fv(v.normal);
    if (v.colorCount == 3)
        glColor3fv(v.color);
    else if (v.colorCount == 4)
        glColor4fv(v.color);
    if (v.colorCount == 3 || v.colorCount == 4)
        REforgetCurrentColor();
    switch (v.texCount)
    {
    case 1: glTexCoord1f(v.tex[0]); break;
    case 2: glTexCoord2fv(v.tex); break;
    case 3: glTexCoord3fv(v.tex); break;
    case 4: glTexCoord4fv(v.tex); break;
    }
    // The position goes last because glVertex takes the normal, colour and texture coordinates
    // current at that moment.
    glVertex3fv(v.pos);
}

int RE_Tessellator::drawPolygon()
{
    RE_TextBatch::flushPending();
    if (myCount == 3)
    {
        glBegin(GL_TRIANGLES);
        for (int i = 0; i < 3; i++)
            emit(i);
        glEnd();
        return 0;
    }
    // Degenerate outlines: two or more coordinates the same everywhere.
    int same[3] = {1, 1, 1};
    // For example (0,0,0), (1,0,0), (2,0,0), (3,0,0) agree in y and z, so the sum is 2 and nothing
    // is drawn; a square at z = 0 has a sum of 1 and goes on.
    for (int i = 0; i + 1 < myCount; i++)
        for (int c = 0; c < 3; c++)
            if (myVertices[size_t(i)].pos[c] != myVertices[size_t(i + 1)].pos[c])
                same[c] = 0;
    if (same[0] + same[1] + same[2] >= 2 || myCount < 3 || !myTess)
        return 0;
    GLUtesselator *t = static_cast<GLUtesselator *>(myTess);
    myCommands.clear();
    // Sized before the polygon starts: GLU holds pointers into myCoords, and growing it inside the
    // loop would leave them dangling.
    if (myCoords.size() < size_t(myCount) * 3)
    {
        myCoords.resize(myVertices.size() * 3);
        countHeld();
    }
    int passed = 0;
    gluBeginPolygon(t);
    // Starting from the last vertex also catches an outline closed by repeating its first point:
    // for A B C D A the first A is skipped, B C D A are passed, and the result is 4.
    const RE_TessVertex *prev = &myVertices[size_t(myCount - 1)];
    for (int i = 0; i < myCount; i++)
    {
        const RE_TessVertex &v = myVertices[size_t(i)];
        if (v.pos[0] == prev->pos[0] && v.pos[1] == prev->pos[1] &&
            v.pos[2] == prev->pos[2])
            continue;
        GLdouble *c = &myCoords[size_t(i) * 3];
        c[0] = v.pos[0];
        c[1] = v.pos[1];
        c[2] = v.pos[2];
        gluTessVertex(t, c, reinterpret_cast<void *>(intptr_t(i)));
        prev = &v;
        passed++;
    }
    gluEndPolygon(t);
    // The callbacks only recorded, so GL gets the primitives here, after GLU has finished; emit
    // finds each vertex and its attributes again by index.
    for (const RE_TessCommand &c : myCommands)
    {
        if (c.op == 0)
            glBegin(GLenum(c.arg));
        else if (c.op == 1)
            emit(c.arg);
        else
            glEnd();
    }
    return passed;
}

RE_Tessellator *REgetTessellator()
{
    // Made on first use and held by a plain pointer, so its destructor does not run at program
    // exit.
    static RE_Tessellator *theTess = nullptr;
    if (!theTess)
        theTess = new RE_Tessellator();
    return theTess;
}
