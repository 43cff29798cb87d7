// Spheres, tubes, metaballs and meta superquadrics: unit shapes drawn in
// the primitive's own frame. Spheres and tubes draw as surfaces (wire or
// tessellated); metaballs and superquadrics only as hull glyphs, their
// surfaces being drawn for the whole detail by the metaball drawing. The
// pick forms add the handles that move and shape these primitives.
#include "gr/GR_Prims.h"

#include <cmath>
#include <vector>

#include "geo/GEO_PrimMetaBall.h"
#include "geo/GEO_TransformPrim.h"
#include "gr/GR_DrawUtil.h"
#include "gr/GR_Render.h"
#include "gr/GR_UnitCircle.h"
#include "render/RE_Server.h"

namespace {

// One slot for each index that sphereLevel can return, 0 to 6. A new detail step there needs
// another slot here, and wider arrays in SphereLists.
const int theSphereLevels = 7;
// The sphere lists of one share group, by detail index; 0 until built.
struct SphereLists {
    // The share group that the ids belong to. List ids mean nothing in another group, so
    // sphereSurface compares this before it uses any of them.
    SYS_GLContext group = nullptr;
    unsigned ids[theSphereLevels] = {0, 0, 0, 0, 0, 0, 0};
    int built[theSphereLevels] = {0, 0, 0, 0, 0, 0, 0};
};
// Holds one group at a time. Drawing in another group replaces the whole record, and each detail
// level is then compiled again on its next use there.
SphereLists theSphereLists;
// Counts compilations, not lists now held: a change of share group leaves it as it is, and only
// GRresetSphereLists sets it back to 0.
int theSphereListsMade = 0;

// Tube circles of 20, 40 and 120 points in the XZ plane, made once.
const std::vector<float> &tubeCircle(int which)
{
    static std::vector<float> tables[3];
    static const int counts[3] = {20, 40, 120};
    std::vector<float> &t = tables[which];
    // Filled on first use and not changed afterwards, so the returned reference stays valid for
    // callers. The first point is not repeated at the end; GRdrawTubeSide closes the ring itself.
    if (t.empty()) {
        const int n = counts[which];
        for (int k = 0; k < n; k++) {
            // For the 20-point circle, k = 5 gives a quarter turn, which is the point (0, 0, 1).
            const double a = double(k) * 2.0 * M_PI / double(n);
            t.push_back(float(std::cos(a)));
            t.push_back(0.0f);
            t.push_back(float(std::sin(a)));
        }
    }
    return t;
}

// Ordered in pairs: entries 2 * axis and 2 * axis + 1 are the minus and plus ends of that axis.
// The axis line loops and the handle names rely on this order.
const float theAxisEnds[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};

// Spheres, tubes and metas hang on the point of vertex 0, so each draw and pick form asks this
// before it touches the transform or the colour. Vertex 0 itself must exist.
int hasCentre(const GEO_Primitive *prim)
{
    return prim->getVertex(0).getPt() != nullptr;
}

void vertex(RE_VertexSink *sink, float x, float y, float z)
{
    const float v[3] = {x, y, z};
    sink->vertex3fv(v);
}

// Opens and closes its own line, so it must not be called between another begin and end. This also
// lets callers push a new pick name for each line.
void line(GR_Render *r, const float *a, const float *b)
{
    RE_VertexSink *sink = r->ogl()->getVertexSink();
    r->beginLine();
    sink->vertex3fv(a);
    sink->vertex3fv(b);
    r->endLine();
}

// Segments and detail index of a tessellated sphere (a level that is not
// a number draws as the lowest).
void sphereLevel(float lod, int &segments, int &index)
{
    if (!(lod >= 1.0f)) {
        segments = 10;
        index = 0;
    } else if (lod >= 6.0f) {
        // Testing both ends first means the integer conversions below see only levels from 1 up to
        // 6, so the index stays inside the list arrays.
        segments = 120;
        index = 6;
    } else {
        // Level 2.7 gives 10 * int(3.7) = 30 segments and index 2. Segments grow by 10 a level
        // here, then jump to 120 at level 6.
        segments = 10 * int(lod + 1.0f);
        index = int(lod);
    }
}

void sphereBands(GR_Render *r, int segments)
{
    RE_VertexSink *sink = r->ogl()->getVertexSink();
    // The rings run from pole to pole, so there is one band fewer than segments: 10 segments give
    // 9 bands of 20 degrees each.
    const double step = M_PI / double(segments - 1);
    for (int i = 0; i < segments - 1; i++) {
        const float y0 = float(std::cos(double(i) * step));
        // Uses the same expression that the next band uses for its upper edge, so neighbouring
        // bands share exact coordinates and no gap opens between them.
        const float y1 = float(std::cos(double(i + 1) * step));
        // Radius of the ring at height y0, from x*x + z*z = 1 - y*y. The max keeps the square root
        // from ever seeing a negative number.
        const float r0 = std::sqrt(std::max(0.0f, 1.0f - y0 * y0));
        const float r1 = std::sqrt(std::max(0.0f, 1.0f - y1 * y1));
        r->beginTriangleStrip();
        for (int j = 0; j <= segments; j++) {
            // The last column reuses angle 0 instead of computing a full turn, whose sine would
            // not be exactly zero. The strip therefore closes on the very points it began with.
            const double a = j == segments ? 0.0 : double(j) * 2.0 * M_PI / double(segments);
            const float s = float(std::sin(a)), c = float(std::cos(a));
            // On a unit sphere about the origin a point is its own normal, so each array is sent
            // twice, first as the normal and then as the vertex.
            const float p0[3] = {s * r0, y0, c * r0}, p1[3] = {s * r1, y1, c * r1};
            sink->normal3fv(p0);
            sink->vertex3fv(p0);
            sink->normal3fv(p1);
            sink->vertex3fv(p1);
        }
        r->endTriangleStrip();
    }
}

void sphereOutline(const GEO_Primitive *prim, GR_Render *r, float lod)
{
    GRapplyPrimitiveTransform(r, prim);
    GRdrawCircleXY(r, lod);
    GRdrawCircleYZ(r, lod);
    GRdrawCircleZX(r, lod);
    r->popMatrix();
}

void sphereSurface(const GEO_Primitive *prim, GR_Render *r, float lod)
{
    GRapplyPrimitiveTransform(r, prim);
    int segments = 10, index = 0;
    sphereLevel(lod, segments, index);
    // Immediate drawing neither reads nor fills the list cache. Otherwise a list holds only the
    // unit sphere's bands, without transform or colour, so one list serves every sphere of that
    // detail level.
    if (r->drawsImmediately()) {
        sphereBands(r, segments);
    } else {
        // Lists live in the share group that compiled them.
        const SYS_GLContext group = REgetSharedContext();
        if (group != theSphereLists.group)
            theSphereLists = SphereLists{group, {}, {}};
        if (!theSphereLists.built[index]) {
            theSphereLists.ids[index] = r->newList();
            sphereBands(r, segments);
            r->endList();
            // Set only after the list is closed. Later spheres of this level skip the compilation
            // and go straight to the call below.
            theSphereLists.built[index] = 1;
            theSphereListsMade++;
        }
        r->callList(theSphereLists.ids[index]);
    }
    r->popMatrix();
}

// The tube's "tubeCapt" values, or null.
const float *tubeCapture(const GEO_Primitive *prim, const GU_DisplayAttribOffsets *offsets)
{
    // Needs four floats, as tubeOutline reads them: the heights of the bottom and top caps, then
    // the top radii in X and Z. Null offsets or a negative offset mean an ordinary tube.
    return offsets && offsets->primTubeCapt >= 0 ? prim->getData().floatAt(offsets->primTubeCapt)
                                                 : nullptr;
}

// An unchecked cast: the caller must already know that the primitive is a tube.
const GEO_PrimTube *tubeOf(const GEO_Primitive *prim)
{
    return static_cast<const GEO_PrimTube *>(prim);
}

void tubeOutline(const GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                 GR_DisplayOption *dopt, float lod)
{
    const GEO_PrimTube *tube = tubeOf(prim);
    const float *capt = tubeCapture(prim, offsets);
    const float taper = tube->getTaper();
    // Capture values replace the taper and may make the top an ellipse. Without them both top
    // radii are the taper, the bottom radius being 1.
    const float tx = capt ? capt[2] : taper, tz = capt ? capt[3] : taper;
    GRapplyPrimitiveTransform(r, prim);
    r->pushColor();
    // The auxiliary colour covers only the straight lines. It is popped before the circles, which
    // take the colour that was current on entry.
    r->setColor(dopt->auxColor(), 1.0f);
    RE_VertexSink *sink = r->ogl()->getVertexSink();
    // A closed tube gets two crossing outlines that also run over both ends. With taper 0.5 the
    // first goes (-1, -0.5), (-0.5, 0.5), (0.5, 0.5), (1, -0.5) in X and Y. An open tube gets just
    // its four side lines.
    if (tube->isClosed()) {
        r->beginClosedLine();
        vertex(sink, -1, -0.5f, 0);
        vertex(sink, -tx, 0.5f, 0);
        vertex(sink, tx, 0.5f, 0);
        vertex(sink, 1, -0.5f, 0);
        r->endClosedLine();
        r->beginClosedLine();
        vertex(sink, 0, -0.5f, -1);
        vertex(sink, 0, 0.5f, -tz);
        vertex(sink, 0, 0.5f, tz);
        vertex(sink, 0, -0.5f, 1);
        r->endClosedLine();
    } else {
        // Each row is one side line: the bottom point in the first three numbers and the top point
        // in the last three, hence e and e + 3 below.
        const float ends[4][6] = {{-1, -0.5f, 0, -tx, 0.5f, 0},
                                  {1, -0.5f, 0, tx, 0.5f, 0},
                                  {0, -0.5f, -1, 0, 0.5f, -tz},
                                  {0, -0.5f, 1, 0, 0.5f, tz}};
        for (const float *e : ends)
            line(r, e, e + 3);
    }
    r->popColor();
    r->translate(0, -0.5f, 0);
    GRdrawCircleZX(r, lod);
    if (capt) {
        // The bottom cap has a frame of its own, so that its flip and height do not reach the top
        // circle. The negative Y scale mirrors the half circles downwards.
        r->pushMatrix();
        r->scale(1, -capt[0], 1);
        GRdrawHalfCircleXY(r, lod);
        GRdrawHalfCircleYZ(r, lod);
        r->popMatrix();
        // The frame is at the bottom, Y = -0.5. The scale leaves Y alone, so the move by 1 after
        // it lands exactly on the top at 0.5, with the top radii already applied.
        r->scale(capt[2], 1, capt[3]);
        r->translate(0, 1, 0);
        GRdrawCircleZX(r, lod);
        // Comes after the move, so the cap height stretches about the centre of the top circle and
        // does not shift the circle itself.
        r->scale(1, capt[1], 1);
        GRdrawHalfCircleXY(r, lod);
        GRdrawHalfCircleYZ(r, lod);
    } else {
        r->scale(taper, 1, taper);
        r->translate(0, 1, 0);
        GRdrawCircleZX(r, lod);
    }
    r->popMatrix();
}

void tubeSurface(const GEO_Primitive *prim, GR_Render *r, float lod)
{
    // Levels below 0.5 use 20 points, those below 3 use 40 and the rest 120. A level that is not a
    // number fails both tests and gets 120, unlike in sphereLevel.
    const int which = lod < 0.5f ? 0 : lod < 3.0f ? 1 : 2;
    const std::vector<float> &table = tubeCircle(which);
    GRapplyPrimitiveTransform(r, prim);
    GRdrawTubeSide(r, table.data(), int(table.size()), tubeOf(prim)->getTaper(),
                   tubeOf(prim)->isClosed());
    r->popMatrix();
}

// The primitive's own colour around a surface drawing (with colour
// material for the filled forms).
template <typename F>
void withSurfaceColour(const GEO_Primitive *prim, GR_Render *r,
                       const GU_DisplayAttribOffsets *offsets, int filled, F draw)
{
    // Remembers whether a colour was really pushed, so that the steps after the drawing undo
    // exactly what was done before it, in reverse order.
    const int pushed = GRpushCentreColor(prim, r, offsets);
    if (pushed && filled)
        r->enableColorMaterial();
    draw();
    if (pushed && filled)
        r->disableColorMaterial();
    if (pushed)
        r->popColor();
}

// The ring and two profiles of a superquadric.
float signedPower(float u, float e)
{
    // The power of a negative number with a fractional exponent is not a number, so the size is
    // raised alone and the sign put back. For u = -0.5 and e = 2 this gives -0.25; e = 1 gives u
    // back, which is a plain circle.
    const float m = std::pow(std::fabs(u), e);
    return u < 0 ? -m : m;
}

void metaBallGlyph(const GEO_Primitive *prim, GR_Render *r, GR_DisplayOption *dopt, float lod)
{
    GRapplyPrimitiveTransform(r, prim);
    r->pushColor();
    r->setColor(dopt->auxColor(), 1.0f);
    for (int axis = 0; axis < 3; axis++)
        line(r, theAxisEnds[2 * axis], theAxisEnds[2 * axis + 1]);
    GRdrawCircleXY(r, lod);
    GRdrawCircleYZ(r, lod);
    GRdrawCircleZX(r, lod);
    r->popColor();
    r->popMatrix();
}

void squadGlyph(const GEO_Primitive *prim, GR_Render *r, GR_DisplayOption *dopt)
{
    const GEO_PrimMetaSQuad *sq = static_cast<const GEO_PrimMetaSQuad *>(prim);
    GRapplyPrimitiveTransform(r, prim);
    r->pushColor();
    r->setColor(dopt->auxColor(), 1.0f);
    GRdrawSuperquadricGlyph(r, sq->getXYExponent(), sq->getZExponent());
    r->popColor();
    r->popMatrix();
}

int squadHullShown(const GR_DisplayOption *dopt, float lod)
{
    // The level must reach 0.375: 0.37 * 8 is 2.96, which truncates to 2 and hides the hull, while
    // 0.375 * 8 is 3 and shows it.
    return GRhullsShown(dopt) && int(lod * 8.0f) >= 3;
}

// The flag is passed on as it is: false turns lighting off and true allows it again. The earlier
// state is not saved, so callers leave with lighting allowed whatever it was before.
void unlit(GR_Render *r, bool on)
{
    r->allowLighting(on ? 1 : 0);
}

// Handles, then the glyph under (0x20, number), of a metaball or
// superquadric whose hull is shown.
template <typename Glyph>
void pickMeta(GEO_Primitive *prim, GR_Render *r, GR_DisplayOption *dopt, Glyph glyph)
{
    // With hulls hidden there is nothing on screen to grab, so the handles go away together with
    // the glyph.
    if (!hasCentre(prim) || !GRhullsShown(dopt))
        return;
    if (dopt->pickMask & (GR_PICK_HANDLE_POINTS | GR_PICK_HANDLE_LINES)) {
        // The handles are unit coordinates and need the primitive's frame. It is popped before the
        // glyph, because the glyph applies the same transform itself.
        GRapplyPrimitiveTransform(r, prim);
        GRpickAxisHandles(prim, r, dopt);
        r->popMatrix();
    }
    if (dopt->pickMask & GR_PICK_PRIMS)
        GRwithNames(r, GR_PICK_PRIMS, unsigned(prim->getNum()), glyph);
}

} // namespace

// Expects the primitive's transform to be on the matrix stack already, as the handles are drawn at
// the ends of the unit axes.
void GRpickAxisHandles(GEO_Primitive *prim, GR_Render *r, const GR_DisplayOption *dopt)
{
    const unsigned num = unsigned(prim->getNum());
    if (dopt->pickMask & GR_PICK_HANDLE_POINTS)
        GRwithNames(r, GR_PICK_HANDLE_POINTS, num, [&] {
            // Plus ends get the even names and minus ends the odd ones: theAxisEnds[0] is -X and
            // is named 1, theAxisEnds[1] is +X and is named 0.
            static const unsigned names[6] = {1, 0, 3, 2, 5, 4};
            for (int k = 0; k < 6; k++) {
                // OpenGL does not allow the name stack to change between begin and end, so each
                // point has a begin and end of its own inside its name.
                r->pushName(names[k]);
                r->beginPoints();
                r->ogl()->getVertexSink()->vertex3fv(theAxisEnds[k]);
                r->endPoints();
                r->popName();
            }
        });
    if (dopt->pickMask & GR_PICK_HANDLE_LINES)
        GRwithNames(r, GR_PICK_HANDLE_LINES, num, [&] {
            for (int axis = 0; axis < 3; axis++) {
                r->pushName(unsigned(axis));
                line(r, theAxisEnds[2 * axis], theAxisEnds[2 * axis + 1]);
                r->popName();
            }
        });
}

void GRdrawSuperquadricGlyph(GR_Render *r, float exponentXY, float exponentZ)
{
    RE_VertexSink *sink = r->ogl()->getVertexSink();
    r->beginClosedLine();
    for (int k = 0; k < 30; k++) {
        // Thirty points over 29 steps, from -pi to +pi: the last point falls on the first, so the
        // closing segment has no length.
        const double a = -M_PI + double(k) * 2.0 * M_PI / 29.0;
        vertex(sink, signedPower(float(std::cos(a)), exponentXY),
               signedPower(float(std::sin(a)), exponentXY), 0);
    }
    r->endClosedLine();
    float hx[15], hz[15];
    for (int k = 0; k < 15; k++) {
        // Runs from the top through -1 on the horizontal axis to the bottom: k = 0 gives (0, 1), k
        // = 7 gives (-1, 0) and k = 14 gives (0, -1). Only this half is computed; the loops below
        // mirror it.
        const double a = M_PI / 2.0 + double(k) * M_PI / 14.0;
        hx[k] = signedPower(float(std::cos(a)), exponentZ);
        hz[k] = signedPower(float(std::sin(a)), exponentZ);
    }
    r->beginClosedLine();
    for (int k = 0; k < 15; k++)
        vertex(sink, hx[k], 0, hz[k]);
    // Walks back up in reverse with the sign flipped, so the outline goes on from the bottom where
    // the first half ended instead of jumping to the top.
    for (int k = 14; k >= 0; k--)
        vertex(sink, -hx[k], 0, hz[k]);
    r->endClosedLine();
    r->beginClosedLine();
    for (int k = 0; k < 15; k++)
        vertex(sink, 0, -hx[k], hz[k]);
    for (int k = 14; k >= 0; k--)
        vertex(sink, 0, hx[k], hz[k]);
    r->endClosedLine();
}

// Draws in the current frame, from Y = -0.5 to 0.5, with the top ring scaled by the taper. Only X
// and Z of the points are read, so their Y does not matter.
void GRdrawTubeSide(GR_Render *r, const float *points, int count, float taper, int caps)
{
    // The count is in floats, not points: the 60 floats of the smallest tube circle give 62 / 3 =
    // 20 points. The array must hold 3 * n floats. An empty one gives 0 and returns before the
    // modulo below could divide by zero.
    const int n = (count + 2) / 3;
    if (n < 1)
        return;
    RE_VertexSink *sink = r->ogl()->getVertexSink();
    r->beginTriangleStrip();
    // One step more than there are points; k % n returns to point 0 and closes the side.
    for (int k = 0; k <= n; k++) {
        const float *p = points + 3 * (k % n);
        const float nrm[3] = {p[0], 0, p[2]};
        sink->normal3fv(nrm);
        vertex(sink, p[0], -0.5f, p[2]);
        sink->normal3fv(nrm);
        vertex(sink, taper * p[0], 0.5f, taper * p[2]);
    }
    r->endTriangleStrip();
    if (!caps)
        return;
    static const float down[3] = {0, -1, 0}, up[3] = {0, 1, 0};
    r->beginPolygon(0);
    for (int k = 0; k < n; k++) {
        sink->normal3fv(down);
        vertex(sink, points[3 * k], -0.5f, points[3 * k + 2]);
    }
    r->endPolygon();
    // The top cap faces up: with the bottom's normal it would be lit as if
    // seen from inside the tube, dark under a light above it.
    r->beginPolygon(0);
    for (int k = 0; k < n; k++) {
        sink->normal3fv(up);
        vertex(sink, taper * points[3 * k], 0.5f, taper * points[3 * k + 2]);
    }
    r->endPolygon();
}

// A wire sphere passes 0 for filled, so its colour is set without colour material.
void GRdrawSphereWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                      GR_DisplayOption *, float lod, int &)
{
    if (hasCentre(prim))
        withSurfaceColour(prim, r, offsets, 0, [&] { sphereOutline(prim, r, lod); });
}

void GRdrawSphereShaded(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                        GR_DisplayOption *, float lod, int &)
{
    if (hasCentre(prim))
        withSurfaceColour(prim, r, offsets, 1, [&] { sphereSurface(prim, r, lod); });
}

void GRpickSphereWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *,
                      GR_DisplayOption *dopt, float lod, int &)
{
    if (hasCentre(prim) && (dopt->pickMask & GR_PICK_PRIMS))
        GRwithNames(r, GR_PICK_PRIMS, unsigned(prim->getNum()),
                    [&] { sphereOutline(prim, r, lod); });
}

void GRpickSphereShaded(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *,
                        GR_DisplayOption *dopt, float lod, int &)
{
    // Shaded spheres can be picked only while the highlighted-pick flag is set as well; the wire
    // form asks for no such flag.
    if (hasCentre(prim) && (dopt->pickMask & GR_PICK_PRIMS) &&
        (dopt->furtherFlags & GR_FURTHER_PICK_HIGHLIGHTED))
        GRwithNames(r, GR_PICK_PRIMS, unsigned(prim->getNum()),
                    [&] { sphereSurface(prim, r, lod); });
}

void GRdrawTubeWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                    GR_DisplayOption *dopt, float lod, int &)
{
    if (hasCentre(prim))
        withSurfaceColour(prim, r, offsets, 0,
                          [&] { tubeOutline(prim, r, offsets, dopt, lod); });
}

void GRdrawTubeShaded(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                      GR_DisplayOption *, float lod, int &)
{
    // A capture tube is a region, not a surface: not shaded.
    if (hasCentre(prim) && !tubeCapture(prim, offsets))
        withSurfaceColour(prim, r, offsets, 1, [&] { tubeSurface(prim, r, lod); });
}

void GRpickTubeHandles(GEO_Primitive *prim, GR_Render *r, const GR_DisplayOption *dopt)
{
    // Handle positions follow the taper alone; capture values are not consulted. As with the axis
    // handles, the caller must have applied the primitive's transform.
    const float t = tubeOf(prim)->getTaper();
    const unsigned num = unsigned(prim->getNum());
    const float pts[10][3] = {{t, 0.5f, 0},    {-t, 0.5f, 0},    {0, 0.5f, t},  {0, 0.5f, -t},
                              {0, 0.5f, 0},    {1, -0.5f, 0},    {-1, -0.5f, 0}, {0, -0.5f, 1},
                              {0, -0.5f, -1},  {0, -0.5f, 0}};
    if (dopt->pickMask & GR_PICK_HANDLE_POINTS)
        GRwithNames(r, GR_PICK_HANDLE_POINTS, num, [&] {
            // Named by index: 0-3 the top ends, 4 the top centre, 5-8 the
            // bottom ends, 9 the bottom centre; drawn bottom first.
            static const unsigned order[10] = {6, 5, 8, 7, 9, 1, 0, 3, 2, 4};
            for (unsigned k : order) {
                r->pushName(k);
                r->beginPoints();
                r->ogl()->getVertexSink()->vertex3fv(pts[k]);
                r->endPoints();
                r->popName();
            }
        });
    if (dopt->pickMask & GR_PICK_HANDLE_LINES)
        GRwithNames(r, GR_PICK_HANDLE_LINES, num, [&] {
            // Names 0 and 1 are the bottom diameters, 4 and 5 the top ones, and 6 to 9 the sides;
            // 2 and 3 are not given out. The other two numbers index pts: {6, 6, 1} joins the
            // bottom and top at -X.
            const struct {
                unsigned name;
                int a, b;
            } lines[8] = {{0, 6, 5}, {1, 8, 7}, {4, 1, 0}, {5, 3, 2},
                          {6, 6, 1}, {7, 5, 0}, {8, 8, 3}, {9, 7, 2}};
            for (const auto &l : lines) {
                r->pushName(l.name);
                line(r, pts[l.a], pts[l.b]);
                r->popName();
            }
        });
}

namespace {

void pickTube(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
              GR_DisplayOption *dopt, float lod, int filled)
{
    if (!hasCentre(prim))
        return;
    // Handles do not depend on the filled test below, so a capture tube still offers them in a
    // shaded view.
    if (dopt->pickMask & (GR_PICK_HANDLE_POINTS | GR_PICK_HANDLE_LINES)) {
        GRapplyPrimitiveTransform(r, prim);
        GRpickTubeHandles(prim, r, dopt);
        r->popMatrix();
    }
    // A capture tube has no tessellated surface to pick: shaded views do
    // not draw it.
    if ((dopt->pickMask & GR_PICK_PRIMS) && !(filled && tubeCapture(prim, offsets)))
        GRwithNames(r, GR_PICK_PRIMS, unsigned(prim->getNum()), [&] {
            if (filled)
                tubeSurface(prim, r, lod);
            else
                tubeOutline(prim, r, offsets, dopt, lod);
        });
}

} // namespace

void GRpickTubeWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                    GR_DisplayOption *dopt, float lod, int &)
{
    pickTube(prim, r, offsets, dopt, lod, 0);
}

void GRpickTubeShaded(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *offsets,
                      GR_DisplayOption *dopt, float lod, int &)
{
    pickTube(prim, r, offsets, dopt, lod, 1);
}

void GRdrawMetaBallHull(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *,
                        GR_DisplayOption *dopt, float lod, int &)
{
    if (hasCentre(prim) && GRhullsShown(dopt))
        metaBallGlyph(prim, r, dopt, lod);
}

void GRdrawMetaBallHullUnlit(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *,
                             GR_DisplayOption *dopt, float lod, int &)
{
    if (!hasCentre(prim) || !GRhullsShown(dopt))
        return;
    unlit(r, false);
    metaBallGlyph(prim, r, dopt, lod);
    unlit(r, true);
}

void GRdrawMetaSQuadHull(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *,
                         GR_DisplayOption *dopt, float lod, int &)
{
    if (hasCentre(prim) && squadHullShown(dopt, lod))
        squadGlyph(prim, r, dopt);
}

void GRdrawMetaSQuadHullUnlit(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *,
                              GR_DisplayOption *dopt, float, int &)
{
    // No level test here, unlike the lit form: the unlit superquadric glyph is drawn at every
    // level while hulls are shown.
    if (!hasCentre(prim) || !GRhullsShown(dopt))
        return;
    unlit(r, false);
    squadGlyph(prim, r, dopt);
    unlit(r, true);
}

void GRpickMetaBallWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *,
                        GR_DisplayOption *dopt, float lod, int &)
{
    pickMeta(prim, r, dopt, [&] { metaBallGlyph(prim, r, dopt, lod); });
}

void GRpickMetaBallShaded(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *,
                          GR_DisplayOption *dopt, float lod, int &)
{
    pickMeta(prim, r, dopt, [&] {
        unlit(r, false);
        metaBallGlyph(prim, r, dopt, lod);
        unlit(r, true);
    });
}

void GRpickMetaSQuadWire(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *,
                         GR_DisplayOption *dopt, float lod, int &)
{
    pickMeta(prim, r, dopt, [&] {
        // The level test sits inside the glyph, so below 0.375 the handles can still be picked
        // although no hull is drawn.
        if (squadHullShown(dopt, lod))
            squadGlyph(prim, r, dopt);
    });
}

void GRpickMetaSQuadShaded(GEO_Primitive *prim, GR_Render *r, const GU_DisplayAttribOffsets *,
                           GR_DisplayOption *dopt, float, int &)
{
    pickMeta(prim, r, dopt, [&] {
        unlit(r, false);
        squadGlyph(prim, r, dopt);
        unlit(r, true);
    });
}

int GRgetSphereListCount()
{
    return theSphereListsMade;
}

void GRresetSphereLists()
{
    // Only the records are dropped; no list is deleted here. The next sphere drawn through lists
    // compiles its level again.
    theSphereLists = SphereLists();
    theSphereListsMade = 0;
}
