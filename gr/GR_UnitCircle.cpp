/*
 * Computes the points of circles, half circles and discs, and replays them from display lists held
 * in one static table. A draw request has its indices brought into range, gets a point count and a
 * table row from levelOf, and is then either emitted directly or looked up, recorded on first use
 * and called. readyLists has to run before the table is read there, because it drops entries that
 * belong to another share group. The transform helpers push matrices and leave the popping to the
 * caller.
 */
#include "gr/GR_UnitCircle.h"

#include <cmath>

#include "geo/GEO_TransformPrim.h"
#include "math/UT_Matrix4.h"
#include "gr/GR_Render.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Server.h"
#include "render/RE_VertexSink.h"

namespace {

// The list of every shape: 7 detail levels x 3 planes x 3 arc kinds x
// 2 fills; -1 until made (main thread only).
const int theLevels = 7, thePlanes = 3, theArcs = 3, theFills = 2;
// Wider than the unsigned list numbers, so that -1 cannot collide with one.
long long theLists[theLevels][thePlanes][theArcs][theFills];
// Needed because static storage starts as zeros, and a 0 in the table would read as a list already
// made.
bool theListsReady = false;
// The share group the lists were compiled in: lists live in the contexts
// of one share group and go with them, so a list made in another group
// (or one since destroyed) is never called.
SYS_GLContext theListsGroup = nullptr;

// Returns at once while the group is unchanged; the first use, a reset or a new group refills the
// whole table with -1.
void readyLists()
{
    const SYS_GLContext group = REgetSharedContext();
    if (theListsReady && group == theListsGroup)
        return;
    theListsGroup = group;
    for (auto &a : theLists)
        for (auto &b : a)
            for (auto &c : b)
                for (long long &d : c)
                    d = -1;
    theListsReady = true;
}

// Gives the point count n and the table row d (0 to 6). A lod of 0.5 gives 10 and 0, 2.5 gives 30
// and 2, and 6 or more gives 120 and 6.
void levelOf(float lod, int &n, int &d)
{
    // Written as a negation so that NaN also lands on the coarsest level instead of reaching the
    // int conversions.
    if (!(lod >= 1.0f)) {
        n = 10;
        d = 0;
    } else if (lod >= 6.0f) {
        n = 120;
        d = 6;
    } else {
        n = 10 * int(lod + 1.0f);
        d = int(lod);
    }
}

void emitShape(GR_Render *r, int n, int plane, int arc, int filled)
{
    static const float normals[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    if (filled)
        r->beginPolygon(0);
    else
        r->beginClosedLine();
    RE_VertexSink *sink = r->ogl()->getVertexSink();
    // A half circle includes both ends, so n points span n - 1 steps: 20 degrees each for n = 10.
    // A full circle leaves its last edge to the closing of the shape: 36 degrees each for n = 10.
    const float step = arc ? float(M_PI / (n - 1)) : float(2.0 * M_PI / n);
    float t = 0.0f;
    for (int k = 0; k < n; k++, t += step) {
        // The last point of a half circle lies on the diameter exactly.
        const float a = (arc && k == n - 1) ? float(M_PI) : t;
        const float c = std::cos(a), s = std::sin(a);
        float p[3];
        if (plane == 0) {
            p[0] = c;
            p[1] = s;
            p[2] = 0;
        } else if (plane == 1) {
            p[0] = 0;
            p[1] = s;
            p[2] = c;
        } else {
            p[0] = s;
            p[1] = 0;
            p[2] = c;
        }
        // The normal goes before the vertex because GL attaches the current normal to a vertex
        // when it arrives.
        if (filled)
            sink->normal3fv(normals[plane]);
        sink->vertex3fv(p);
    }
    if (filled)
        r->endPolygon();
    else
        r->endClosedLine();
}

} // namespace

int GRcirclePointCount(float lod)
{
    int n = 0, d = 0;
    levelOf(lod, n, d);
    return n;
}

void GRdrawUnitCircle(RE_OGLRender *r, float lod, int plane, int arc,
                      int filled)
{
    if (!r)
        return;
    // A temporary wrapper is enough, since the lists live in the static table and both overloads
    // share them.
    GR_Render calls(r);
    GRdrawUnitCircle(&calls, lod, plane, arc, filled);
}

void GRdrawUnitCircle(GR_Render *r, float lod, int plane, int arc, int filled)
{
    if (!r)
        return;
    // Out-of-range values fall back to 0, which keeps the table index below within bounds.
    plane = plane < 0 || plane > 2 ? 0 : plane;
    arc = arc < 0 || arc > 2 ? 0 : arc;
    filled = filled ? 1 : 0;
    int n = 0, d = 0;
    levelOf(lod, n, d);
    // Inside another list being compiled no list can be made: the shape
    // goes into that list. With lists off it is drawn as it is.
    if (r->drawsImmediately()) {
        emitShape(r, n, plane, arc, filled);
        return;
    }
    readyLists();
    // A reference, so the number stored after recording stays in the table for the next draw.
    long long &list = theLists[d][plane][arc][filled];
    if (list >= 0) {
        r->callList(unsigned(list));
        return;
    }
    list = (long long)r->newList();
    emitShape(r, n, plane, arc, filled);
    r->endList();
    r->callList(unsigned(list));
}

void GRdrawCircleXY(RE_OGLRender *r, float lod) { GRdrawUnitCircle(r, lod, 0, 0, 0); }
void GRdrawCircleXY(GR_Render *r, float lod) { GRdrawUnitCircle(r, lod, 0, 0, 0); }
void GRdrawCircleYZ(RE_OGLRender *r, float lod) { GRdrawUnitCircle(r, lod, 1, 0, 0); }
void GRdrawCircleYZ(GR_Render *r, float lod) { GRdrawUnitCircle(r, lod, 1, 0, 0); }
void GRdrawCircleZX(RE_OGLRender *r, float lod) { GRdrawUnitCircle(r, lod, 2, 0, 0); }
void GRdrawCircleZX(GR_Render *r, float lod) { GRdrawUnitCircle(r, lod, 2, 0, 0); }
void GRdrawHalfCircleXY(RE_OGLRender *r, float lod) { GRdrawUnitCircle(r, lod, 0, 1, 0); }
void GRdrawHalfCircleXY(GR_Render *r, float lod) { GRdrawUnitCircle(r, lod, 0, 1, 0); }
void GRdrawHalfCircleYZ(RE_OGLRender *r, float lod) { GRdrawUnitCircle(r, lod, 1, 1, 0); }
void GRdrawHalfCircleYZ(GR_Render *r, float lod) { GRdrawUnitCircle(r, lod, 1, 1, 0); }
// Arc kind 2 emits the same points as kind 1 but has its own table slot.
void GRdrawHalfCircleZX(RE_OGLRender *r, float lod) { GRdrawUnitCircle(r, lod, 2, 2, 0); }
void GRdrawHalfCircleZX(GR_Render *r, float lod) { GRdrawUnitCircle(r, lod, 2, 2, 0); }
void GRdrawDiscXY(RE_OGLRender *r, float lod) { GRdrawUnitCircle(r, lod, 0, 0, 1); }
void GRdrawDiscXY(GR_Render *r, float lod) { GRdrawUnitCircle(r, lod, 0, 0, 1); }
void GRdrawDiscYZ(RE_OGLRender *r, float lod) { GRdrawUnitCircle(r, lod, 1, 0, 1); }
void GRdrawDiscYZ(GR_Render *r, float lod) { GRdrawUnitCircle(r, lod, 1, 0, 1); }
void GRdrawDiscZX(RE_OGLRender *r, float lod) { GRdrawUnitCircle(r, lod, 2, 0, 1); }
void GRdrawDiscZX(GR_Render *r, float lod) { GRdrawUnitCircle(r, lod, 2, 0, 1); }

void GRapplyPrimitiveTransform(RE_OGLRender *r, const GEO_Primitive *prim)
{
    GR_Render calls(r);
    GRapplyPrimitiveTransform(&calls, prim);
}

void GRapplyPrimitiveTransform(GR_Render *r, const GEO_Primitive *prim)
{
    // Pushed before the type check, so the caller's pop balances even when the primitive is null
    // or not a GEO_TransformPrim.
    r->pushMatrix();
    const GEO_TransformPrim *t = dynamic_cast<const GEO_TransformPrim *>(prim);
    if (!t)
        return;
    UT_Matrix4 m;
    t->getTransform4(m);
    r->multMatrix(m.data());
}

void GRapplyTransform(RE_OGLRender *r, float tx, float ty, float tz,
                      float rx, float ry, float rz, float sx, float sy,
                      float sz, int pushBeforeScale)
{
    const float toDegrees = 57.29577951308232f;
    r->pushMatrix(0);
    r->translate(tx, ty, tz);
    r->rotate(rx * toDegrees, 'x');
    r->rotate(ry * toDegrees, 'y');
    r->rotate(rz * toDegrees, 'z');
    // The extra push keeps the unscaled frame beneath: one pop removes the scale, the second
    // removes the translation and rotation.
    if (pushBeforeScale)
        r->pushMatrix(0);
    r->scale(sx, sy, sz);
}

int GRgetUnitCircleListCount()
{
    // Before the first fill or after a reset the table holds zeros or old numbers, which the test
    // below would count.
    if (!theListsReady)
        return 0;
    int n = 0;
    for (auto &a : theLists)
        for (auto &b : a)
            for (auto &c : b)
                for (long long d : c)
                    n += d >= 0;
    return n;
}

// Clears only the flag and the group; the next draw that goes through a list refills the table.
void GRresetUnitCircleLists()
{
    theListsReady = false;
    theListsGroup = nullptr;
}
