/*
 * Sends one vertex at a time to the render's sink, through function pointers chosen beforehand
 * from the attributes that exist. GRsetVertexFuncs turns the attribute offsets into one function
 * for the colour slot and one for the shaded slot; drawing code fetches these and calls them for
 * each vertex with the same offsets. An offset of 0 or more means the attribute is present, and
 * the chosen specialised function reads it without testing again. The two slots, the last colour
 * sent and the position-only switch are shared static state, so a choice stays in force until it
 * is set, restored or reset.
 */
#include "gr/GR_VertexEmit.h"

#include <algorithm>

#include "geo/GEO_Point.h"
#include "gu/cache/GU_DisplayAttribs.h"
#include "render/RE_OGLRender.h"
#include "render/RE_VertexSink.h"

namespace {

// Where a value comes from.
enum Source { NONE = 0, POINT = 1, VERTEX = 2 };

// The family's process-wide state (main thread only).
float theLast[4] = {-1, -1, -1, -1};
// Read only while a shaded function is being chosen; the emitters themselves do not look at it.
int thePositionOnly = 0;

// Reads through the point the vertex refers to, so vertices that share a point get the same value.
// The offset must belong to a present attribute.
const float *pointValue(const GEO_Vertex *v, int offset)
{
    return v->getPt()->getData().floatAt(offset);
}

// Reads the vertex's own data, which may differ between vertices that share a point.
const float *vertexValue(const GEO_Vertex *v, int offset)
{
    return v->getData().floatAt(offset);
}

// Called last by every emitter: in GL the position completes the vertex, and colour, normal or
// texture coordinate sent after it would apply to the next one. Only x, y and z are sent, without
// a division by w.
void sendPosition(RE_VertexSink *sink, const GEO_Vertex *v)
{
    const UT_Vector4 &p = v->getPos();
    const float xyz[3] = {p.x(), p.y(), p.z()};
    sink->vertex3fv(xyz);
}

// Sends an RGB colour, or skips one equal to the last sent.
void sendColor3(RE_VertexSink *sink, const float *c, bool skip)
{
    if (skip) {
        if (c[0] == theLast[0] && c[1] == theLast[1] && c[2] == theLast[2])
            return;
        theLast[0] = c[0];
        theLast[1] = c[1];
        theLast[2] = c[2];
        // No clamped alpha equals -1, so a later RGBA colour with the same RGB is still sent.
        theLast[3] = -1;
    }
    sink->color3fv(c);
}

void sendColor4(RE_OGLRender *r, RE_VertexSink *sink, const float *rgb,
                float alpha, bool skip)
{
    float a = r->getMaterialAlpha() * alpha;
    // Material alpha scales the attribute and the product is held to 0..1: 0.5 times 0.5 gives
    // 0.25, and 1 times 1.5 gives 1.
    a = std::min(std::max(a, 0.0f), 1.0f);
    const float c[4] = {rgb[0], rgb[1], rgb[2], a};
    if (skip) {
        // Compares the final alpha, so a change of material alpha alone is enough to send the
        // colour again.
        if (std::equal(c, c + 4, theLast))
            return;
        std::copy(c, c + 4, theLast);
    }
    sink->color4fv(c);
}

// One member of the family: which colour, alpha, texture coordinate and
// normal it sends, fixed at compile time.
template <int CD, int ALPHA, int UV, bool NORMAL, bool SKIP>
void emit(RE_OGLRender *r, const GEO_Vertex *v,
          const GU_DisplayAttribOffsets *o)
{
    // The template arguments are constants, so each instance has its branches settled at compile
    // time. An instance may only be used with offsets that are present for its sources; the
    // choosing functions below check that.
    RE_VertexSink *sink = r->getVertexSink();
    if (UV == POINT)
        sink->texCoord3fv(pointValue(v, o->pointUv));
    else if (UV == VERTEX)
        sink->texCoord3fv(vertexValue(v, o->vertexUv));
    if (CD != NONE) {
        const float *rgb = CD == POINT ? pointValue(v, o->pointCd)
                                       : vertexValue(v, o->vertexCd);
        if (ALPHA == NONE)
            sendColor3(sink, rgb, SKIP);
        else
            sendColor4(r, sink, rgb,
                       *(ALPHA == POINT ? pointValue(v, o->pointAlpha)
                                        : vertexValue(v, o->vertexAlpha)),
                       SKIP);
    }
    if (NORMAL)
        sink->normal3fv(pointValue(v, o->pointN));
    sendPosition(sink, v);
}

// Two identical position-only members, one for each slot.
void emitPositionColorSlot(RE_OGLRender *r, const GEO_Vertex *v,
                           const GU_DisplayAttribOffsets *)
{
    sendPosition(r->getVertexSink(), v);
}

void emitPositionShadedSlot(RE_OGLRender *r, const GEO_Vertex *v,
                            const GU_DisplayAttribOffsets *)
{
    sendPosition(r->getVertexSink(), v);
}

// Tests the offsets at each vertex instead of relying on the choice. Vertex texture coordinates
// win over point ones, while for colour and alpha the point value wins.
void emitGeneral(RE_OGLRender *r, const GEO_Vertex *v,
                 const GU_DisplayAttribOffsets *o)
{
    RE_VertexSink *sink = r->getVertexSink();
    if (o->vertexUv >= 0)
        sink->texCoord3fv(vertexValue(v, o->vertexUv));
    else if (o->pointUv >= 0)
        sink->texCoord3fv(pointValue(v, o->pointUv));
    const float *rgb = o->pointCd >= 0    ? pointValue(v, o->pointCd)
                       : o->vertexCd >= 0 ? vertexValue(v, o->vertexCd)
                                          : nullptr;
    const float *alpha = o->pointAlpha >= 0    ? pointValue(v, o->pointAlpha)
                         : o->vertexAlpha >= 0 ? vertexValue(v, o->vertexAlpha)
                                               : nullptr;
    // With neither colour nor alpha nothing is sent and the current colour stays. Alpha without
    // colour is combined with the material's diffuse colour. Repeats are not skipped here, so
    // theLast is left alone.
    if (rgb && !alpha)
        sink->color3fv(rgb);
    else if (alpha)
        sendColor4(r, sink, rgb ? rgb : r->getMaterialDiffuse(), *alpha,
                   false);
    if (o->pointN >= 0)
        sink->normal3fv(pointValue(v, o->pointN));
    sendPosition(sink, v);
}

// Both slots start with a position-only function, so a getter returns something callable before
// any choice is made.
GR_VertexFunc theColorFunc = emitPositionColorSlot;
GR_VertexFunc theShadedFunc = emitPositionShadedSlot;

struct Named {
    GR_VertexFunc fn;
    const char *name;
};

// The members whose values each vertex alone decides, with where their
// texture coordinate and colour come from (the normal and the position
// come from the point).
struct Sourced {
    GR_VertexFunc fn;
    GR_VertexSources sources;
};
// Skipping members are left out because their output depends on the vertex before, alpha members
// because they also read the material, and emitGeneral because its sources vary with the offsets.
// Mind the order: the template lists colour, alpha, texture coordinate, while the sources list
// texture coordinate, colour, normal.
const Sourced theSourced[] = {
    {emitPositionColorSlot, {NONE, NONE, false}},
    {emitPositionShadedSlot, {NONE, NONE, false}},
    {emit<POINT, NONE, NONE, false, false>, {NONE, POINT, false}},
    {emit<VERTEX, NONE, NONE, false, false>, {NONE, VERTEX, false}},
    {emit<NONE, NONE, NONE, true, false>, {NONE, NONE, true}},
    {emit<NONE, NONE, POINT, true, false>, {POINT, NONE, true}},
    {emit<NONE, NONE, VERTEX, true, false>, {VERTEX, NONE, true}},
    {emit<POINT, NONE, NONE, true, false>, {NONE, POINT, true}},
    {emit<VERTEX, NONE, NONE, true, false>, {NONE, VERTEX, true}},
};
// The table stores Source values directly in GR_VertexSources, so the two sets of numbers have to
// agree.
static_assert(int(POINT) == GR_VERTEX_FROM_POINT && int(VERTEX) == GR_VERTEX_FROM_VERTEX,
              "the sources of the emitters keep the values of their query");

// The members by name (the choosing code below picks among them).
const Named theNames[] = {
    {emitPositionColorSlot, "position"},
    {emitPositionShadedSlot, "position"},
    {emit<POINT, NONE, NONE, false, false>, "pointCd"},
    {emit<POINT, NONE, NONE, false, true>, "pointCd skip"},
    {emit<VERTEX, NONE, NONE, false, false>, "vertexCd"},
    {emit<VERTEX, NONE, NONE, false, true>, "vertexCd skip"},
    {emit<NONE, NONE, NONE, true, false>, "N"},
    {emit<NONE, NONE, POINT, true, false>, "pointUv N"},
    {emit<NONE, NONE, VERTEX, true, false>, "vertexUv N"},
    {emit<POINT, NONE, NONE, true, false>, "pointCd N"},
    {emit<POINT, NONE, NONE, true, true>, "pointCd N skip"},
    {emit<VERTEX, NONE, NONE, true, false>, "vertexCd N"},
    {emit<VERTEX, NONE, NONE, true, true>, "vertexCd N skip"},
    {emit<POINT, POINT, NONE, true, false>, "pointCd pointAlpha N"},
    {emit<POINT, POINT, NONE, true, true>, "pointCd pointAlpha N skip"},
    {emit<POINT, VERTEX, NONE, true, false>, "pointCd vertexAlpha N"},
    {emit<POINT, VERTEX, NONE, true, true>, "pointCd vertexAlpha N skip"},
    {emit<VERTEX, VERTEX, NONE, true, false>, "vertexCd vertexAlpha N"},
    {emit<VERTEX, VERTEX, NONE, true, true>, "vertexCd vertexAlpha N skip"},
    {emit<VERTEX, POINT, NONE, true, false>, "vertexCd pointAlpha N"},
    {emit<VERTEX, POINT, NONE, true, true>, "vertexCd pointAlpha N skip"},
    {emitGeneral, "general"},
};

// Turns the run-time skip flag into one of two compiled instances; both send a normal and no
// texture coordinate.
template <int CD, int ALPHA>
GR_VertexFunc colourNormal(bool skip)
{
    return skip ? emit<CD, ALPHA, NONE, true, true>
                : emit<CD, ALPHA, NONE, true, false>;
}

// Point colour wins over vertex colour. Alpha, normals and texture coordinates play no part in
// this slot.
GR_VertexFunc chooseColor(bool skip, const GU_DisplayAttribOffsets &o)
{
    if (o.pointCd >= 0)
        return skip ? emit<POINT, NONE, NONE, false, true>
                    : emit<POINT, NONE, NONE, false, false>;
    if (o.vertexCd >= 0)
        return skip ? emit<VERTEX, NONE, NONE, false, true>
                    : emit<VERTEX, NONE, NONE, false, false>;
    return emitPositionColorSlot;
}

GR_VertexFunc chooseShaded(bool skip, const GU_DisplayAttribOffsets &o)
{
    // Comes before every attribute test, so the switch overrides them all.
    if (thePositionOnly)
        return emitPositionShadedSlot;
    const bool n = o.pointN >= 0, puv = o.pointUv >= 0, vuv = o.vertexUv >= 0;
    const bool colour = o.pointCd >= 0 || o.vertexCd >= 0;
    const bool alpha = o.pointAlpha >= 0 || o.vertexAlpha >= 0;
    if (n && !puv && !vuv) {
        if (o.pointCd >= 0) {
            // When both alphas exist, the one from the same source as the colour is taken: point
            // alpha with point colour, vertex alpha with vertex colour.
            if (o.pointAlpha >= 0)
                return colourNormal<POINT, POINT>(skip);
            if (o.vertexAlpha >= 0)
                return colourNormal<POINT, VERTEX>(skip);
            return colourNormal<POINT, NONE>(skip);
        }
        if (o.vertexCd >= 0) {
            if (o.vertexAlpha >= 0)
                return colourNormal<VERTEX, VERTEX>(skip);
            if (o.pointAlpha >= 0)
                return colourNormal<VERTEX, POINT>(skip);
            return colourNormal<VERTEX, NONE>(skip);
        }
        return emit<NONE, NONE, NONE, true, false>;
    }
    if (n && !puv && vuv && !colour && !alpha)
        return emit<NONE, NONE, VERTEX, true, false>;
    if (n && puv && !colour && !alpha)
        return emit<NONE, NONE, POINT, true, false>;
    // Reached without normals, or with texture coordinates alongside colour or alpha. Point colour
    // alone, for example, ends here, and the skip flag then has no effect.
    return emitGeneral;
}

void forgetLastColor()
{
    // No colour within 0..1 matches -1, so the next one is sent. Three components suffice, since
    // both comparisons include them.
    theLast[0] = theLast[1] = theLast[2] = -1;
}

} // namespace

GR_VertexFunc GRgetColorVertexFunc() { return theColorFunc; }
GR_VertexFunc GRgetShadedVertexFunc() { return theShadedFunc; }

// Leaves the shaded slot as it is. The last colour is forgotten first, because the render's
// current colour may have changed since it was recorded.
void GRsetColorVertexFunc(int skipRepeats,
                          const GU_DisplayAttribOffsets &offsets)
{
    forgetLastColor();
    theColorFunc = chooseColor(skipRepeats != 0, offsets);
}

void GRsetVertexFuncs(int skipRepeats, const GU_DisplayAttribOffsets &offsets)
{
    // Also forgets the last colour, which serves both slots.
    GRsetColorVertexFunc(skipRepeats, offsets);
    theShadedFunc = chooseShaded(skipRepeats != 0, offsets);
}

void GRresetColorVertexFunc() { theColorFunc = emitPositionColorSlot; }
void GRresetShadedVertexFunc() { theShadedFunc = emitPositionShadedSlot; }

// Puts back a pair saved from the two getters; a null stands for the position-only function of its
// slot.
void GRrestoreVertexFuncs(GR_VertexFunc color, GR_VertexFunc shaded)
{
    theColorFunc = color ? color : emitPositionColorSlot;
    theShadedFunc = shaded ? shaded : emitPositionShadedSlot;
}

// Takes effect at the next GRsetVertexFuncs; a shaded function already chosen stays, and the
// colour slot is not affected.
void GRsetPositionOnly(int on) { thePositionOnly = on; }
int GRgetPositionOnly() { return thePositionOnly; }

// Returns a string literal, so the caller frees nothing. The two position-only functions share one
// name, which therefore does not tell the slots apart. A new function needs a row in theNames to
// be found.
const char *GRvertexFuncName(GR_VertexFunc f)
{
    for (const Named &n : theNames)
        if (n.fn == f)
            return n.name;
    return "";
}

// On false, out is left untouched, so the caller must check the result before reading it.
bool GRvertexFuncSources(GR_VertexFunc f, GR_VertexSources &out)
{
    for (const Sourced &s : theSourced)
        if (s.fn == f) {
            out = s.sources;
            return true;
        }
    return false;
}

// Goes further than the two single resets: it also clears the position-only switch and all four
// components of the last colour.
void GRresetVertexFuncs()
{
    GRresetColorVertexFunc();
    GRresetShadedVertexFunc();
    thePositionOnly = 0;
    theLast[0] = theLast[1] = theLast[2] = theLast[3] = -1;
}
